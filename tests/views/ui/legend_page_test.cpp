#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/utilities.h"
#include "platform/prompts.h"
#include "project/param_desc.h"
#include "tests/views/views_test_helpers.h"
#include "views/ui/history_sheet.h"
#include "views/ui/param_select.h"

namespace {

// A key press and release sent to a widget.
void LegendPressKey(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

using namespace viewstest;

CParamDef Def(std::int32_t id, std::int32_t fw = 0, std::int32_t tw = 0, double pct = -327.0)
{
    return CParamDef(id, fw, tw, 2, -327, pct, -327.0);
}

// Histories of 15 (A, C), 17, 18, 14 (A) and the Ln numbers L10, L90.
Data LegendData()
{
    Data data = NewData();
    for (const CParamDef& def : {Def(15, 2, 3), Def(15, 4, 3), Def(17, 2, 3), Def(18, 2, 3), Def(14, 2, 3),
                                 Def(22, 2, 3, 10.0), Def(22, 2, 3, 90.0)})
        data->AddParam(def, CParamDesc::pkHistory, CParamDesc::pskNumber);
    return data;
}

struct Legend : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use{prompts};
    Data data = LegendData();
    CParamSelect page{data.get()};
    void Open() { ASSERT_TRUE(page.Create()); }
    QListWidget* Groups() { return page.GroupList(); }
    QListWidget* Members() { return page.MemberList(); }
    QListWidget* Chosen() { return page.ChosenList(); }
    bool Enabled(int id) { return page.GetDlgItem(id)->isEnabled(); }
    void Click(int id) { qobject_cast<QAbstractButton*>(page.GetDlgItem(id))->click(); }
    QStringList ChosenTexts()
    {
        QStringList out;
        for (int i = 0; i < Chosen()->count(); ++i)
            out << Chosen()->item(i)->text();
        return out;
    }
    void SelectChosen(std::initializer_list<int> rows)
    {
        Chosen()->clearSelection();
        for (int row : rows)
            Chosen()->item(row)->setSelected(true);
    }
};

QString Name(const CParamDef& def)
{
    return QString::fromStdString(def.GetName());
}

TEST_F(Legend, OpensOnTheFirstGroupWithoutFillerOrLimitText)
{
    page.m_chosen = {Def(15, 2, 3), CParamDef(1, 0, 0, 2, -327, -327.0, -327.0), Def(17, 2, 3)};
    Open();
    EXPECT_EQ(ChosenTexts(), (QStringList{Name(Def(15, 2, 3)), Name(Def(17, 2, 3))}))
        << "the filler is never shown";
    EXPECT_EQ(page.GetDlgItemText(1360), "");
    ASSERT_EQ(Groups()->count(), 5); // 15, 17, 18, 14 and the Ln numbers
    EXPECT_EQ(Groups()->currentRow(), 0);
    ASSERT_EQ(Members()->count(), 2);
    // The first member not yet chosen is selected; the chosen one is grey.
    EXPECT_TRUE(page.IsMemberChosen(0));
    EXPECT_FALSE(Members()->item(0)->isSelected());
    EXPECT_TRUE(Members()->item(1)->isSelected());
    EXPECT_TRUE(Enabled(1298));
    EXPECT_FALSE(Enabled(1286));
    // A chosen member cannot stay selected.
    Members()->item(0)->setSelected(true);
    EXPECT_FALSE(Members()->item(0)->isSelected());
    // Hidden extras of other owners.
    EXPECT_FALSE(page.GetDlgItem(1469)->isVisibleTo(&page));
    EXPECT_FALSE(page.GetDlgItem(1814)->isVisibleTo(&page));
}

TEST_F(Legend, LimitRefusesWholeAddsWithMessage234)
{
    page.m_nLimit = 4;
    page.m_chosen = {Def(15, 2, 3), Def(17, 2, 3), Def(18, 2, 3)};
    prompts.AnswerMessage(platform::IDOK);
    Open();
    EXPECT_EQ(page.GetDlgItemText(1360), "Max 4");
    // A double click on the group of two members (one already chosen) is refused whole.
    emit Groups()->itemDoubleClicked(Groups()->item(0));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "More than 4 parameters selected.");
    EXPECT_EQ(Chosen()->count(), 3);
    // One selected member fits.
    Click(1298);
    EXPECT_EQ(Chosen()->count(), 4);
    EXPECT_EQ(ChosenTexts().last(), Name(Def(15, 4, 3)));
    EXPECT_FALSE(Enabled(1298)) << "the limit is reached";
}

TEST_F(Legend, AddingSkipsChosenTextsRemoveUpDownAndApply)
{
    Open();
    // Double click on a group adds all its members once.
    Groups()->setCurrentRow(0);
    emit Groups()->itemDoubleClicked(Groups()->item(0));
    EXPECT_EQ(ChosenTexts(), (QStringList{Name(Def(15, 2, 3)), Name(Def(15, 4, 3))}));
    Click(1298); // nothing selected any more: Add is disabled, nothing changes
    EXPECT_EQ(Chosen()->count(), 2);
    Groups()->setCurrentRow(1);
    Click(1298);
    EXPECT_EQ(Chosen()->count(), 3);

    // Up and Down states.
    SelectChosen({0});
    EXPECT_FALSE(Enabled(1300));
    EXPECT_TRUE(Enabled(1301));
    SelectChosen({2});
    EXPECT_TRUE(Enabled(1300));
    EXPECT_FALSE(Enabled(1301));
    Click(1300);
    EXPECT_EQ(ChosenTexts()[1], Name(Def(17, 2, 3)));
    EXPECT_TRUE(Chosen()->item(1)->isSelected());
    Click(1301);
    EXPECT_EQ(ChosenTexts()[2], Name(Def(17, 2, 3)));

    // Remove makes the member black again.
    Groups()->setCurrentRow(0);
    EXPECT_TRUE(page.IsMemberChosen(0));
    SelectChosen({0});
    Click(1286);
    EXPECT_FALSE(page.IsMemberChosen(0));
    EXPECT_FALSE(Enabled(1286));

    page.m_bActivated = true;
    page.OnApply();
    ASSERT_EQ(page.m_chosen.size(), 2u);
    EXPECT_EQ(page.m_chosen[0], Def(15, 4, 3));
    EXPECT_EQ(page.m_chosen[1], Def(17, 2, 3));
}

TEST_F(Legend, ColourBoxesChangeOnlyBySelection)
{
    page.m_bShowColors = 1;
    for (int i = 0; i < 4; ++i)
        page.m_nColor[i] = i;
    Open();
    auto* box = qobject_cast<QComboBox*>(page.GetDlgItem(1815));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisibleTo(&page));
    EXPECT_EQ(box->count(), 15);
    EXPECT_EQ(box->currentIndex(), 1);
    // Tabbing through the boxes changes nothing.
    page.GetDlgItem(1814)->setFocus();
    LegendPressKey(page.GetDlgItem(1814), Qt::Key_Tab);
    for (bool chosen : page.m_bColorSelected)
        EXPECT_FALSE(chosen);
    // A selection does.
    box->setCurrentIndex(12);
    emit box->activated(12);
    EXPECT_TRUE(page.m_bColorSelected[1]);
    ASSERT_TRUE(page.UpdateData(true));
    EXPECT_EQ(page.m_nColor[1], 12);
}

TEST_F(Legend, EmptyMeasurementAllowsOnlyReorderingAndRemoving)
{
    Data empty = NewData();
    CParamSelect other(empty.get());
    other.m_chosen = {Def(15, 2, 3), Def(17, 2, 3)};
    ASSERT_TRUE(other.Create());
    EXPECT_EQ(other.GroupList()->count(), 0);
    EXPECT_FALSE(other.GetDlgItem(1298)->isEnabled());
    other.ChosenList()->item(1)->setSelected(true);
    EXPECT_TRUE(other.GetDlgItem(1300)->isEnabled());
    EXPECT_TRUE(other.GetDlgItem(1286)->isEnabled());
}

// A chosen list read from damaged settings shows and comes back whole.
TEST_F(Legend, DamagedChosenListComesBackWhole)
{
    page.m_chosen = {CParamDef(65535, -7, 99999, 77, -2147483647 - 1, std::nan(""), 1e300),
                     CParamDef(15, 2, 3, 12, 0x7FFFFFFF, 1e308, -327.0), Def(17, 2, 3)};
    Open();
    ASSERT_EQ(Chosen()->count(), 3);
    page.m_bActivated = true;
    page.OnApply();
    ASSERT_EQ(page.m_chosen.size(), 3u);
    EXPECT_EQ(page.m_chosen[0].ParamID, 65535);
    EXPECT_EQ(page.m_chosen[0].Band, -2147483647 - 1);
    EXPECT_TRUE(std::isnan(page.m_chosen[0].Percentile));
    EXPECT_EQ(page.m_chosen[1], CParamDef(15, 2, 3, 12, 0x7FFFFFFF, 1e308, -327.0));
    EXPECT_EQ(page.m_chosen[2], Def(17, 2, 3));
}

// The page in a sheet ends by OK, Cancel, Escape and the close button; only OK changes the list.
TEST_F(Legend, SheetEndsFourWays)
{
    enum Way { Ok, Cancel, Escape, Close };
    for (Way way : {Ok, Cancel, Escape, Close}) {
        CParamSelect legend(data.get());
        legend.m_chosen = {Def(17, 2, 3)};
        CHistorySheet sheet(337u);
        sheet.AddPage(&legend);
        CHistorySheet::s_whileOpen = [&](CHistorySheet& s) {
            legend.ChosenList()->item(0)->setSelected(true);
            legend.OnRemove();
            switch (way) {
            case Ok:
                s.Button(platform::IDOK)->click();
                break;
            case Cancel:
                s.Button(platform::IDCANCEL)->click();
                break;
            case Escape:
                LegendPressKey(legend.ChosenList(), Qt::Key_Escape);
                break;
            case Close:
                s.close();
                break;
            }
        };
        const int result = sheet.DoModal();
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_EQ(result, way == Ok ? platform::IDOK : platform::IDCANCEL) << way;
        EXPECT_EQ(legend.m_chosen.empty(), way == Ok) << way;
    }
}

} // namespace

// In surface map mode a group is chosen as a whole: the chosen list is disabled, and the boxes move by
// 20 pixels: "Save as default" to the right keeping its right edge, the group list wider on its
// right, the chosen list wider on its left.
TEST_F(Legend, SurfaceMapModeMovesTheBoxesByTwentyPixels)
{
    Open();
    CParamSelect map(data.get());
    map.m_nFlags = 0x100;
    ASSERT_TRUE(map.Create());
    const std::pair<int, QRect> expected[] = {
        {1209, page.GetDlgItem(1209)->geometry().adjusted(20, 0, 0, 0)},
        {1288, page.GetDlgItem(1288)->geometry().adjusted(0, 0, 20, 0)},
        {1284, page.GetDlgItem(1284)->geometry().adjusted(-20, 0, 0, 0)},
    };
    for (const auto& [id, rect] : expected)
        EXPECT_EQ(map.GetDlgItem(id)->geometry(), rect) << id;
    EXPECT_FALSE(map.GetDlgItem(1284)->isEnabled());
    EXPECT_FALSE(map.GetDlgItem(1302)->isVisibleTo(&map));
}
