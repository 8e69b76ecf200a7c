/*
 * Tests the statistics pane, which draws a level distribution with its cumulative curve, and the
 * three property pages behind it. A StatisticsNode supplies a document with made-up distributions,
 * the fixture's Open puts a shown view on it, and the tests then send hints, keys, clicks or sheet
 * results and read back the model, the axis limits and the legend. The page tests drive the dialog
 * pages without a document. Stored profile settings and static hooks outlive a single test, so
 * they are cleared or put back, and a node has to outlive the views attached to it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/graph_statistics.h"
#include "platform/prompts.h"
#include "platform/qt/property_sheet.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/views/views_test_helpers.h"
#include "tests/views/ui/plot_cursor.h"
#include "values/history.h"
#include "values/statistic.h"
#include "values/time_locale.h"
#include "graph/data_set.h"
#include "views/ui/history_sheet.h"
#include "views/ui/stat_axis_properties.h"
#include "views/ui/stat_legend.h"
#include "views/ui/stat_ln_properties.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"
#include "values/spectrum.h"

namespace {

using namespace viewstest;

// The default band -327 selects the broadband distribution, whose fourth argument is 2. Any other
// band switches that argument to 4, so Distribution(30) becomes CParamDef(22, 2, 3, 4, 30).
CParamDef Distribution(std::int32_t band = -327)
{
    return CParamDef(22, 2, 3, band == -327 ? 2 : 4, band);
}

// Builds a bell-shaped distribution from a formula, so the tests need no measured data. The width
// is in tenths of a dB: 5 means 0.5 dB classes, and 160 of them from 20 dB reach 20 + 160 x 0.5 =
// 100 dB, the axis end the tests expect.
CStatistic Stat(double lower, std::uint8_t width, std::int32_t classes, double centre)
{
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(classes));
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < classes; ++i) {
        // The bell scales with the number of classes. With 160 classes the divisor is 20, so for
        // centre 70 class 70 counts 1000 and class 90 counts 1000 x exp(-1), cut to 367. The
        // outermost classes are cut to 0.
        const double x = (i - centre) / (classes / 8.0);
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(1000.0 * std::exp(-x * x));
        total += counts[static_cast<std::size_t>(i)];
    }
    // The total handed over is the sum of the counts after cutting, so it agrees with the classes
    // exactly. It is roughly 35000 for 160 classes, far inside the 32-bit range it is cast to.
    return CStatistic(0, 0, static_cast<std::int32_t>(total), lower, 1.0, counts, width);
}

// A measurement node: 600 samples at 1 s, a total broadband distribution of 0.5 dB classes from 20 dB,
// optionally third-octave spectra with a distribution of band 30.
struct StatisticsNode {
    // Handed to the document in the constructor and not deleted here. Tests may still add
    // distributions through it, as long as they do so before opening the view that should show
    // them.
    CInstrumentData* data = nullptr;
    CProfileDoc* doc = nullptr;
    explicit StatisticsNode(bool spectra = false)
    {
        data = new CInstrumentData(1);
        AddRegularTime(*data, kStart2024, 1.0, 600);
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 110.0);
        AddTotal(*data, CParamDef(28), 600.0);
        data->AddTotalStatistic(Distribution(), std::make_unique<CStatistic>(Stat(20.0, 5, 160, 70.0)));
        if (spectra) {
            data->AddParam(CParamDef(15, 2, 1, 4, -327), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
            // Ten tenths make 1 dB classes, so band 30 covers 40 to 70 dB. Its lower end of 40
            // differs from the broadband 20, which lets a test tell from the axis minimum alone
            // which distribution is bound.
            data->AddTotalStatistic(Distribution(30), std::make_unique<CStatistic>(Stat(40.0, 10, 30, 10.0)));
        }
        doc = new CProfileDoc(nullptr, nullptr, data, "Night");
    }
    // Views must be gone by now. The tests declare the node before their views, and locals are
    // destroyed in reverse order, so the views go first.
    ~StatisticsNode() { delete doc; }
};

// A spectrum pane as the statistics view sees it: a history view that says it is one.
class FakeSpectrumView : public CHistoryView {
public:
    bool IsSpectrumView() const override { return true; }
    // Asked for its band (hint 0x8000000), it sends m_band.
    void OnUpdate(platform::View*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        if (hint != kHintSendBand || !GetDocument())
            return;
        // A single band travels as a range with equal ends. The range lives on the stack, so a
        // receiver has to take the value during the call and must not keep the pointer.
        CRange range(m_band, m_band);
        // Passing itself as the sender matters twice: the update is not sent back to this view,
        // and the receiver can ask the sender whether it is a spectrum view.
        GetDocument()->UpdateAllViews(this, kHintCursor, &range);
    }
    std::int32_t m_band = 100;
};

// Keeps tests independent of each other: the profile sections the pane uses are emptied before and
// after each test, and the static menu hook is put back afterwards.
class StatisticsViewTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        Clear();
        // A test may install a lambda that captures its own locals by reference. Left in place,
        // the static hook would refer to variables that no longer exist.
        CHistoryView::s_runMenu = m_savedMenu;
    }
    static void Clear()
    {
        // A null entry name together with a null value drops the whole section, so a colour or
        // grid default saved by one test cannot become the starting value of the next.
        for (const char* section : {"General", "Graphs", "Stat", "LnValues"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    // Opens a pane in the order the tests rely on: size, document, initial update, then show. The
    // caller owns the view and must let it go before the node.
    static std::unique_ptr<CStatisticsView> Open(CProfileDoc& doc, int w = 900, int h = 500)
    {
        auto view = std::make_unique<CStatisticsView>();
        view->resize(w, h);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        view->show();
        // Lets the pending show and paint events run, so that results of drawing, such as the
        // number of Ln rows drawn, can be checked right after opening.
        QApplication::processEvents();
        return view;
    }
    // Read when the fixture is constructed, before the test body can replace the hook.
    std::function<unsigned(QMenu&, QPoint)> m_savedMenu = CHistoryView::s_runMenu;
};

TEST_F(StatisticsViewTest, OpensOnTheTotalDistribution)
{
    StatisticsNode node;
    auto view = Open(*node.doc);
    CGraphStatistics* graph = view->GetStatGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(view->GetViewId(), "102");
    // Two items, the level curve and the cumulative curve, which is why only the first two of the
    // four legend boxes are in use.
    EXPECT_EQ(view->GetDisplayDoc().GetDataItems().size(), 2u);
    EXPECT_EQ(view->GetDisplayDoc().GetSettings().reservedFlag, 1) << "the data shown, the cursor is switched on";
    EXPECT_EQ(graph->GetScreenTitle().substr(0, 9), "Based on ");
    EXPECT_NE(graph->GetScreenTitle().find("Class width: 0.5 dB"), std::string::npos);
    EXPECT_EQ(graph->GetPrintTitle().substr(0, graph->GetScreenTitle().size()), graph->GetScreenTitle());
    EXPECT_EQ(view->GetLegendBox(0)->text(), "Level");
    EXPECT_EQ(view->GetLegendBox(1)->text(), "Cumulative");
    EXPECT_TRUE(view->GetLegendBox(0)->isChecked());
    EXPECT_FALSE(view->GetLegendBox(2)->isVisible());
    EXPECT_FALSE(view->GetLegendBox(3)->isVisible());
    // Axis 3 carries the levels and axis 2 the percentages. The level limits follow from the
    // classes: 20 dB at the bottom and 20 + 160 x 0.5 = 100 dB at the top.
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 20.0);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMax(3), 100.0);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMax(2), 100.0);
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.width(), 900);
    EXPECT_GT(graph->m_nLnRowsDrawn, 0) << "the Ln list is written beside the plot";

    // The cursor moved in this view: nobody else hears of it.
    struct Counter : platform::DocumentView {
        int hints = 0;
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
        {
            hints += hint == 32;
        }
    } other;
    // Joins only after the pane has opened, so hints sent during opening are not counted.
    node.doc->AddView(&other);
    view->OnKeyDown(CDisplayDoc::VK_RIGHT, 1, 0);
    view->OnKeyUp(CDisplayDoc::VK_RIGHT, 1, 0);
    EXPECT_EQ(other.hints, 0);
    // The cursor counts classes from 0 to 159. Class 80 begins at 20 + 80 x 0.5 = 60 dB.
    EXPECT_EQ(view->GetStatModel().m_nCursor, 80);
    EXPECT_TRUE(node.doc->IsModified());
    // The document holds a plain pointer to this local, so it has to be taken out before the local
    // goes out of scope.
    node.doc->RemoveView(&other);
}

TEST_F(StatisticsViewTest, FollowsTheSpectrumCursorAndRebindsOnlyOnANewBand)
{
    StatisticsNode node(true);
    auto view = Open(*node.doc);
    FakeSpectrumView spectrum;
    spectrum.AttachDocument(node.doc);
    CStatisticsModel& model = view->GetStatModel();
    // No spectrum pane was attached while the view opened, so nobody sent this band: 100 is where
    // the pane starts by itself, on the broadband distribution.
    EXPECT_EQ(model.m_nBand, 100);
    // Counted from here on, so the checks do not depend on how many binds opening the pane takes.
    const std::int64_t binds = model.m_nBinds;
    CRange band30(30, 30);
    node.doc->UpdateAllViews(&spectrum, 32, &band30);
    EXPECT_EQ(model.m_nBinds, binds + 1);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 40.0) << "band 30's distribution";
    node.doc->UpdateAllViews(&spectrum, 32, &band30);
    EXPECT_EQ(model.m_nBinds, binds + 1) << "the same band binds nothing";
    // A curve switched off in the legend stays off across a rebind.
    view->GetLegendBox(1)->click();
    // The cumulative curve is the last data item and belongs to legend box 1. The flag is read
    // from the curve itself, because a rebind could keep the box and still show the curve again.
    EXPECT_EQ(dynamic_cast<CDataSet*>(view->GetDisplayDoc().GetDataItems().back())->m_bShown, 0);
    CRange band31(31, 31);
    node.doc->UpdateAllViews(&spectrum, 32, &band31);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 20.0) << "no distribution of band 31: broadband";
    EXPECT_FALSE(view->GetLegendBox(1)->isChecked());
    EXPECT_EQ(dynamic_cast<CDataSet*>(view->GetDisplayDoc().GetDataItems().back())->m_bShown, 0);
    CRange a(100, 100);
    node.doc->UpdateAllViews(&spectrum, 32, &band30);
    node.doc->UpdateAllViews(&spectrum, 32, &a);
    // Four binds since the baseline: band 30, band 31, band 30 again and then 100. The repeated
    // band 30 added none, while band 31 counts although it falls back to broadband.
    EXPECT_EQ(model.m_nBinds, binds + 4);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 20.0);
    EXPECT_EQ(model.m_nFirstVisible, 0) << "the window was chosen again";
    EXPECT_EQ(model.m_nLastVisible, 159);

    // A profile view's cursor moves no total.
    CHistoryView profile;
    profile.AttachDocument(node.doc);
    CRange sample(10, 10);
    // The same hint and kind of range as from the spectrum pane, here with sample 10. Only the
    // sender differs, so this shows that a sample index is not taken for a band.
    node.doc->UpdateAllViews(&profile, 32, &sample);
    EXPECT_EQ(model.m_nBinds, binds + 4);
    profile.AttachDocument(nullptr);

    // A statistics pane opened after the spectrum pane asks for the band it missed.
    spectrum.m_band = 30;
    auto late = Open(*node.doc);
    EXPECT_EQ(late->GetStatModel().m_nBand, 30);
    EXPECT_DOUBLE_EQ(late->GetDisplayDoc().GetAxisMin(3), 40.0);
    late.reset();
    spectrum.AttachDocument(nullptr);
}

// The two panes together: third-octave totals 13..43 with A and C values, distributions broadband
// and of band 30.
TEST_F(StatisticsViewTest, SpectrumAndStatisticsPanesTogether)
{
    StatisticsNode node;
    // Added before either pane opens. Only band 30 gets its own distribution, so its neighbour 31
    // can show the fallback to broadband.
    node.data->AddTotalStatistic(Distribution(30), std::make_unique<CStatistic>(Stat(40.0, 10, 30, 10.0)));
    for (std::int32_t id : {15, 17}) {
        CSpectrum spectrum(4, 13);
        // Bar i stands for band 13 + i, so 31 values reach band 43 and band 30 is bar 30 - 13 =
        // 17.
        for (std::int32_t i = 0; i < 31; ++i)
            spectrum.SetAt(i, 50.0 + id + 10.0 * std::sin(i * 0.4));
        node.data->AddData(CParamDef(id, 1, 3, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                           std::make_unique<CSpectrum>(spectrum));
    }
    AddTotal(*node.data, CParamDef(15, 2, 3, 2, -327), 71.0);
    AddTotal(*node.data, CParamDef(15, 4, 3, 2, -327), 75.0);
    auto spectrum = std::make_unique<CSpectrumView>();
    spectrum->resize(900, 400);
    spectrum->AttachDocument(node.doc);
    spectrum->OnInitialUpdate();
    auto view = Open(*node.doc);
    CStatisticsModel& model = view->GetStatModel();
    EXPECT_EQ(model.m_nBand, 100) << "the spectrum cursor starts on \"A\"";
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 20.0);
    // Sends whole key strokes, down and up, straight to the spectrum pane's handlers. That pane is
    // never shown, so real key events and focus are avoided.
    auto press = [&](unsigned key, int times) {
        for (int i = 0; i < times; ++i) {
            spectrum->OnKeyDown(key, 1, 0);
            spectrum->OnKeyUp(key, 1, 0);
        }
    };
    // "A" is bar 32; band 30 is bar 17.
    press(CDisplayDoc::VK_LEFT, 15);
    EXPECT_EQ(model.m_nBand, 30);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 40.0) << "band 30's distribution";
    press(CDisplayDoc::VK_RIGHT, 1);
    EXPECT_EQ(model.m_nBand, 31);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 20.0) << "none stored for band 31: broadband";
    // Cursor and window are moved away from their opening values on purpose. Otherwise the check
    // for a newly chosen window would pass even if nothing had been chosen again.
    view->GetDisplayDoc().SetIndexRange(0, 0, 5, 5);
    model.m_nFirstVisible = 10;
    // Band 31 is bar 18, so fourteen steps to the right lead back to bar 32.
    press(CDisplayDoc::VK_RIGHT, 14);
    EXPECT_EQ(model.m_nBand, 100);
    EXPECT_EQ(model.m_nFirstVisible, 0) << "back on \"A\": the window is chosen again";
    EXPECT_EQ(model.m_nLastVisible, 159);
    view.reset();
    spectrum.reset();
}

TEST_F(StatisticsViewTest, MarkerRestrictionForKindsWithoutTotals)
{
    StatisticsNode node;
    auto view = Open(*node.doc);
    CMarkerList list;
    CMarkerSettings settings = list.GetSettings();
    settings.SetName("Night");
    list.SetSettings(settings);
    list.AddTail(CRange(10, 20));
    // The restriction travels as the hint's object. The list is a local of the sender, so the view
    // has to keep its own copy, which the last check looks for.
    node.doc->UpdateAllViews(nullptr, CStatisticsView::kHintRestriction, &list);
    QApplication::processEvents();
    view->repaint();
    const std::string print = view->GetStatGraph()->GetPrintTitle();
    EXPECT_EQ(print.substr(print.size() - 7), "  Night");
    EXPECT_NE(view->GetStatModel().GetRestriction(), &list) << "a copy";
}

TEST_F(StatisticsViewTest, MenusAndRecords)
{
    StatisticsNode node;
    std::vector<std::string> items;
    // Stands in for the popup menu: it notes each entry, marks disabled ones with "(off)", leaves
    // out separators and returns 0, so no command is carried out.
    CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                items.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        return 0;
    };
    {
        auto view = Open(*node.doc);
        view->ShowContextMenu(QPoint(10, 10));
        // Nothing is zoomed yet, so zooming out and unzooming are disabled.
        EXPECT_EQ(items, (std::vector<std::string>{"Zoom &in", "Zoom &out (off)", "&Unzoom (off)",
                                                   "&Export to Spreadsheet...", "&Properties"}));
        // The hook appends to the same list, so it is emptied before the second menu.
        items.clear();
        view->ShowStatSelectionMenu(QPoint(0, 0));
        EXPECT_EQ(items, (std::vector<std::string>{"&Zoom range"}));
        // Three settings that differ from those of a fresh pane. The closing brace destroys the
        // view, and the record is expected in the document after that.
        view->GetDisplayDoc().SetIndexRange(0, 0, 33, 33);
        view->GetStatModel().m_nLevelMode = CStatisticsModel::levelUser;
        view->GetStatModel().m_userRange = {40.0, 70.0};
    }
    ASSERT_EQ(node.doc->GetViewSettings().size(), 1u) << "one record, the view's own";
    EXPECT_EQ(node.doc->GetViewSettings()[0]->m_strName, "CStatisticsView");
    EXPECT_EQ(node.doc->GetViewSettings()[0]->m_values[0], 33);
    // A second pane on the same document must start from the stored record: cursor 33 and a level
    // axis from 40 instead of 20.
    auto view = Open(*node.doc);
    EXPECT_EQ(view->GetStatModel().m_nCursor, 33);
    EXPECT_EQ(view->GetStatModel().m_nLevelMode, CStatisticsModel::levelUser);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 40.0);
}

TEST_F(StatisticsViewTest, SheetResultsRebindOrApply)
{
    StatisticsNode node;
    auto view = Open(*node.doc);
    CStatisticsView::SheetResult r;
    r.levelColor = 12;
    r.cumulativeColor = 2;
    // The percentages start as a copy of those in force, so the first call changes none of them
    // and any later bind comes from a deliberate change.
    const auto& p = view->GetStatModel().m_lnPercent;
    std::copy(p.begin(), p.end(), r.percent);
    r.levelMode = CStatisticsModel::levelUser;
    r.userLevel = {50.0, 60.0};
    r.userPercent = {0.0, 50.0};
    r.percentMode = 1;
    r.grid = 0;
    EXPECT_EQ(view->ApplySheet(r), 4) << "nothing to bind again";
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMin(3), 50.0);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMax(2), 50.0);
    EXPECT_EQ(view->GetDisplayDoc().GetGridLines(), 0);
    // The window begins at the class of the new lower limit: (50 - 20) / 0.5 = 60.
    EXPECT_EQ(view->GetStatModel().m_nFirstVisible, 60);
    r.cumulativeColor = 9;
    r.legendSaveDefault = 1;
    r.axisSaveDefault = 1;
    // The answer tells how far the change reaches: 4 came back for ranges, percentage mode and
    // grid, 128 comes back once a curve colour or an Ln percentage differs.
    EXPECT_EQ(view->ApplySheet(r), 128);
    // The fallback values 0 and 1 differ from the expected 9 and 0, so an entry that was never
    // written would fail the check.
    EXPECT_EQ(GetMainApp().GetProfileInt("Stat", "Color1", 0, false, true), 9);
    EXPECT_EQ(GetMainApp().GetProfileInt("Graphs", "Statistics grid", 1, false, true), 0);
    r.percent[3] = 55.0;
    // Saving as default is switched off, which leaves the changed percentage as the only
    // difference from the previous call.
    r.legendSaveDefault = r.axisSaveDefault = 0;
    EXPECT_EQ(view->ApplySheet(r), 128);
    EXPECT_EQ(view->GetStatModel().m_lnPercent[3], 55.0);
}

TEST_F(StatisticsViewTest, PropertiesFromADoubleClick)
{
    StatisticsNode node;
    auto view = Open(*node.doc);
    int startPage = -1, focus = -1;
    // Runs while the sheet is open and has to close it, since the double click does not return
    // before that. Pages count from 0: axis, legend, Ln.
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        startPage = sheet.GetActiveIndex();
        focus = sheet.m_nFocusId;
        EXPECT_EQ(sheet.windowTitle(), "Statistic");
        sheet.SetActivePage(2);
        // Field 1079 holds the fourth percentage, index 3 in the model.
        sheet.GetPage(2)->SetDlgItemText(1079, "55");
        sheet.PressOK();
    };
    view->OnLButtonDblClk(0, QPoint(400, 200)); // in the plot
    EXPECT_EQ(startPage, 1) << "the Legend page";
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(view->GetStatModel().m_lnPercent[3], 55.0);
    // The Ln levels are compared after a repaint, against the level the statistic itself gives for
    // 55 percent.
    view->repaint();
    EXPECT_DOUBLE_EQ(view->GetStatModel().m_lnLevels[3],
                     view->GetStatModel().GetStatistic()->GetLevelAtPercent(55.0));

    // From the percentage axis: the Axis page, the focus on the first percentage control in use.
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        startPage = sheet.GetActiveIndex();
        focus = sheet.m_nFocusId;
        sheet.PressCancel();
    };
    view->OnLButtonDblClk(0, QPoint(10, 200));
    EXPECT_EQ(startPage, 0);
    EXPECT_EQ(focus, 1211);
    // With a user-defined percentage range the edits are open, so the focus goes to the lower
    // limit, 1076, instead of the mode buttons, 1211.
    view->GetStatModel().m_nPercentMode = CStatisticsModel::percentUser;
    view->OnLButtonDblClk(0, QPoint(10, 200));
    EXPECT_EQ(focus, 1076);
    // The answer says how the sheet ended.
    EXPECT_FALSE(view->ShowProperties(0, 0));
    CHistorySheet::s_whileOpen = [](CHistorySheet& sheet) { sheet.PressOK(); };
    EXPECT_TRUE(view->ShowProperties(0, 0));
    // The hook is static and would otherwise stay installed for later tests.
    CHistorySheet::s_whileOpen = nullptr;
}

// ---- the pages ----

template <class Page> void Build(Page& page)
{
    page.BuildControls();
    page.OnInitDialog();
}

QString StatisticsText(platform::Dialog& page, int id)
{
    return page.GetDlgItemText(id);
}

TEST_F(StatisticsViewTest, LnPage)
{
    CStatLnProperties page;
    const double values[7] = {1, 5, 10, 50, 90, 95, 99.9};
    std::copy(values, values + 7, page.m_dPercent);
    Build(page);
    EXPECT_EQ(StatisticsText(page, 1063), "1.0");
    EXPECT_EQ(StatisticsText(page, 1065), "5");
    EXPECT_EQ(StatisticsText(page, 1082), "99.9");
    // The last percentage already stands at the upper end, so a step up leaves it at 99.9.
    page.OnSpinDelta(6, 1);
    EXPECT_EQ(page.m_dPercent[6], 99.9);
    page.SetDlgItemText(1063, "0.5");
    // A full step down from 0.5 would pass the lower end, so the value stops at 0.1.
    page.OnSpinDelta(0, -1);
    EXPECT_EQ(page.m_dPercent[0], 0.1);
    EXPECT_EQ(StatisticsText(page, 1063), "0.1");
    // The up arrow beside fractile 2 steps it by one.
    page.GetSpin(1)->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(page.m_dPercent[1], 6.0);

    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // The answer is queued before the call that asks, because the message comes up inside
    // UpdateData.
    prompts.AnswerMessage(platform::IDOK);
    page.SetDlgItemText(1080, "100");
    EXPECT_FALSE(page.UpdateData(true)) << "outside 0.1 .. 99.9";
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(page.m_dPercent[4], 90.0) << "the stored value is kept";
}

TEST_F(StatisticsViewTest, AxisPage)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    CStatAxisProperties page;
    // The user range differs from the show-all range, so the text 20.0 below proves that mode 0
    // displays the show-all value and not the stored 19.0.
    page.m_dUserLevelMin = 19.0;
    page.m_dUserLevelMax = 129.0;
    page.m_dShowAllMin = 20.0;
    page.m_dShowAllMax = 100.0;
    page.m_dUserPercentMax = 100.0;
    page.m_dStandardPercentMax = 100.0;
    page.m_nLevelMode = 0;
    page.m_nPercentMode = 0;
    Build(page);
    EXPECT_EQ(StatisticsText(page, 1075), "20.0");
    EXPECT_EQ(StatisticsText(page, 1078), "100");
    EXPECT_FALSE(page.GetDlgItem(1075)->isEnabled());
    EXPECT_FALSE(page.GetSpin(1674)->isEnabled());

    // User defined: the edits open, the spins stop at their ends.
    page.RadioGroup(1212)->buttons().at(2)->setChecked(true);
    // Qt's setChecked emits no clicked signal, so the handler for a mode change is called by hand.
    page.OnRangeMode();
    EXPECT_TRUE(page.GetDlgItem(1075)->isEnabled());
    EXPECT_EQ(page.m_nLevelMode, 2);
    page.SetDlgItemText(1077, "199.5");
    // A step up from 199.5 is held at 200.0.
    page.StepValue(1675, 1);
    EXPECT_EQ(page.m_dUserLevelMax, 200.0);

    struct Case {
        const char* min;
        const char* max;
        int percentMode;
        const char* pmin;
        const char* pmax;
        const char* message; // none: accepted
    };
    for (const Case& c : {Case{"130", "120", 0, "0", "100", "Range: Max must be greater than Min"},
                          Case{"20", "120", 1, "50", "50", "Percentage: Max must be greater than Min"},
                          Case{"-131", "120", 0, "0", "100", "Please enter a number between -130 and 199."},
                          Case{"-130", "120", 1, "0", "100", nullptr}}) {
        SCOPED_TRACE(c.min);
        page.RadioGroup(1211)->buttons().at(c.percentMode)->setChecked(true);
        page.OnRangeMode();
        page.SetDlgItemText(1075, c.min);
        page.SetDlgItemText(1077, c.max);
        page.SetDlgItemText(1076, c.pmin);
        page.SetDlgItemText(1078, c.pmax);
        // Counted after the mode change, so only messages from leaving the page are compared.
        const std::size_t before = prompts.AskedSoFar().size();
        prompts.AnswerMessage(platform::IDOK);
        EXPECT_EQ(page.OnKillActive(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(prompts.AskedSoFar().size(), before + 1);
            EXPECT_EQ(prompts.AskedSoFar().back().text, c.message);
        }
    }
    EXPECT_EQ(page.m_dUserLevelMin, -130.0);
}

// A click on a range button reads the edits of the modes in force first: a refused value keeps both
// modes and the edits as they were.
TEST_F(StatisticsViewTest, AxisPageReadsTheEditsOfTheModesInForceBeforeTheNewMode)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    platform::PropertySheet sheet("Statistic");
    CStatAxisProperties page;
    page.m_dUserLevelMin = 30.0;
    page.m_dUserLevelMax = 120.0;
    // The autoscale range differs from the user range and from the typed text, so a mode change
    // that went through by mistake would show in the edit.
    page.m_dAutoscaleMin = 40.0;
    page.m_dAutoscaleMax = 90.0;
    page.m_dStandardPercentMax = 100.0;
    page.m_nLevelMode = 2;
    page.m_nPercentMode = 0;
    sheet.AddPage(&page);
    sheet.SetActivePage(0);
    sheet.show();
    // Real key and mouse events follow, so the window has to be on screen first.
    ASSERT_TRUE(testenv::WaitForWindowExposed(&sheet));
    auto* min = qobject_cast<QLineEdit*>(page.GetDlgItem(1075));
    ASSERT_TRUE(min && min->isEnabled());
    min->selectAll();
    QTest::keyClicks(min, "abc");
    prompts.AnswerMessage(platform::IDOK);
    auto* autoscale = qobject_cast<QAbstractButton*>(page.GetDlgItem(1173));
    // The click lands near the left edge, on the button's mark, because Qt reacts only within a
    // radio button's click area and the middle of a wide control may lie outside it.
    QTest::mouseClick(autoscale, Qt::LeftButton, {}, QPoint(6, autoscale->height() / 2));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Please enter a number.");
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(page.GetDlgItem(1174))->isChecked());
    EXPECT_FALSE(autoscale->isChecked());
    EXPECT_EQ(page.m_nLevelMode, 2);
    EXPECT_TRUE(min->isEnabled());
    // The refused text stays for the user to correct. Neither 30.0 nor the autoscale 40.0 replaces
    // it.
    EXPECT_EQ(min->text(), "abc");
    sheet.hide();
}

TEST_F(StatisticsViewTest, LegendPage)
{
    CStatLegend page;
    page.m_nLevelColor = 12;
    page.m_nCumulativeColor = 2;
    Build(page);
    auto* level = dynamic_cast<QComboBox*>(page.GetDlgItem(1356));
    ASSERT_NE(level, nullptr);
    // The list index is the colour number itself: colour 12 selects entry 12, and choosing entry 4
    // stores 4.
    EXPECT_EQ(level->count(), 15);
    EXPECT_EQ(level->currentIndex(), 12);
    dynamic_cast<QComboBox*>(page.GetDlgItem(1355))->setCurrentIndex(4);
    EXPECT_TRUE(page.UpdateData(true));
    EXPECT_EQ(page.m_nCumulativeColor, 4);
}

// Screenshots for the record, written only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(StatisticsViewTest, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    const std::filesystem::path out(folder);
    TimeLocale notation;
    // Only a pointer to the local is handed over, so the override is taken back at the end, while
    // the object still exists.
    OverrideTimeLocale(&notation);
    StatisticsNode node;
    auto view = Open(*node.doc, 1000, 560);
    view->grab().save(QString::fromStdString((out / "statistics-pane.png").string()));
    CStatAxisProperties axis;
    CStatLegend legend;
    CStatLnProperties ln;
    axis.m_dShowAllMin = 20.0;
    axis.m_dShowAllMax = 100.0;
    axis.m_dStandardPercentMax = axis.m_dUserPercentMax = 100.0;
    axis.m_nLevelMode = axis.m_nPercentMode = 0;
    axis.m_bGrid = 1;
    legend.m_nLevelColor = 12;
    legend.m_nCumulativeColor = 2;
    double ln7[7];
    GetLnSettings(ln7);
    std::copy(ln7, ln7 + 7, ln.m_dPercent);
    platform::PropertySheet sheet(QString::fromStdString(LoadResourceString(342)));
    sheet.AddPage(&axis);
    sheet.AddPage(&legend);
    sheet.AddPage(&ln);
    // DoModal blocks until the sheet closes, so the work is queued beforehand and runs in the
    // sheet's own event loop. It must end with PressCancel, or DoModal would not return.
    QTimer::singleShot(0, [&] {
        const char* names[] = {"statistics-axis.png", "statistics-legend.png", "statistics-ln.png"};
        for (int i = 0; i < 3; ++i) {
            sheet.SetActivePage(i);
            // Lets the newly activated page lay out and paint before its picture is taken.
            QApplication::processEvents();
            sheet.grab().save(QString::fromStdString((out / names[i]).string()));
        }
        sheet.PressCancel();
    });
    sheet.DoModal();
    OverrideTimeLocale(nullptr);
}

} // namespace

// Stands outside the unnamed namespace, whose fixture and helpers remain visible in this source
// file.
TEST_F(StatisticsViewTest, TheCursorIsTheCrossOverThePlotOnly)
{
    StatisticsNode node;
    auto view = Open(*node.doc);
    ExpectTheCrossOnlyOverThePlot(*view);
}
