/*
 * Drives the property sheet of a history view from inside: a callback set in
 * CHistorySheet::s_whileOpen works the controls of the open sheet and then ends it, after which
 * the test checks the view's model, the hints the document sent and the stored defaults. Controls
 * are addressed by their numeric ids, as a user's clicks and typing would reach them. The fixture
 * clears the stored settings around each test and answers message boxes from a script. A few tests
 * create pages without a history view, to check how flags and units shape the controls.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_history.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/values/values_test_util.h"
#include "tests/views/views_test_helpers.h"
#include "values/time_locale.h"
#include "views/ui/history_properties.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/param_select.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/view_properties.h"

namespace {

// A key press and release sent to a widget.
void PressKey(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack and
    // both are handled before the function returns.
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

using namespace viewstest;

// A measurement node: 600 samples at 1 s with levels 15 and 17 under a tree parent (so that a
// sibling can be given).
struct Node {
    // The destructor deletes only this pointer; doc is constructed under it and data is handed to
    // doc. The tests declare their Node before the view, so the view is destroyed while the
    // document still exists.
    CTreeItem* parent = new CTreeItem();
    CInstrumentData* data = nullptr;
    CProfileDoc* doc = nullptr;
    explicit Node(bool fft = false, std::int32_t samples = 600)
    {
        data = new CInstrumentData(1);
        AddRegularTime(*data, kStart2024, 1.0, samples);
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 110.0);
        // Parameter 84 is the total that the FFT scaling test also adds to its data; the
        // screenshot test sets the flag to get the extra scaling page.
        if (fft)
            AddTotal(*data, CParamDef(84), 1.0);
        for (std::int32_t id : {15, 17}) {
            std::vector<double> v(static_cast<std::size_t>(samples));
            // Level 15 swings between 60 and 70 and level 17 between 62 and 72, with a period of
            // about 251 samples, so the curves overlap but are never equal at the same index.
            for (std::int32_t i = 0; i < samples; ++i)
                v[static_cast<std::size_t>(i)] = 50.0 + id + 5.0 * std::sin(i / 40.0);
            AddSeries(*data, Level(id), v);
        }
        doc = new CProfileDoc(parent, nullptr, data, "Night");
    }
    ~Node() { delete parent; }
};

// Added to the document as one more view, it keeps the hints in the order they arrive, so a test
// can compare the exact sequence as well as look for one value.
struct HintCounter : platform::DocumentView {
    std::vector<std::intptr_t> hints;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        hints.push_back(hint);
    }
};

class SheetTest : public ::testing::Test {
protected:
    platform::ScriptedPrompts prompts;
    // Refers to prompts and must stay declared after it: members are destroyed in reverse order,
    // so the scope ends while the scripted prompts still exist.
    platform::ScopedPrompts use{prompts};
    values_test::ScopedLocale locale{values_test::Locale24()};
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        // Some tests set the hook themselves with a lambda that captures their locals by
        // reference. Those locals are gone by now, so the hook must not stay set for the next
        // test.
        CHistorySheet::s_whileOpen = nullptr;
        Clear();
    }
    static void Clear()
    {
        // A null key stands for the whole section, as in the Windows profile functions. Without
        // this, defaults saved by one test would become the starting values of the next.
        for (const char* section : {"Doc0", "Doc1", "General", "Graphs"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    // The order matters: the view needs its size and document before the initial update, and the
    // events are processed after show so that layout is done before a test asks for pixel
    // positions.
    static std::unique_ptr<CHistoryView> Open(CProfileDoc& doc)
    {
        auto view = std::make_unique<CHistoryView>();
        view->resize(900, 500);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Runs ShowProperties with `act` on the open sheet; the hints the document sent afterwards.
    template <class Act>
    static std::vector<std::intptr_t> Run(CHistoryView& view, CProfileDoc& doc, int page, int focus, Act act)
    {
        // The counter is local, so it has to leave the document again before this function
        // returns.
        HintCounter counter;
        doc.AddView(&counter);
        // The hook holds act by reference and is therefore cleared right after ShowProperties. The
        // callbacks end the sheet themselves, with OK, Cancel, Escape or close.
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) { act(sheet); };
        view.ShowProperties(page, focus);
        CHistorySheet::s_whileOpen = nullptr;
        doc.RemoveView(&counter);
        return counter.hints;
    }
    // Returns the first page of the type, or null if there is none. CParamSelect serves both
    // Legend and Export, and Legend comes first, so this finds Legend; the export test takes the
    // active page instead.
    template <class T> static T* PageOf(CHistorySheet& sheet)
    {
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            if (auto* page = dynamic_cast<T*>(sheet.GetPage(i)))
                return page;
        return nullptr;
    }
    // The id must belong to a button, since the cast result is used unchecked. click() runs the
    // connected handlers before it returns, and does nothing on a disabled button.
    static void Click(platform::Dialog* page, int id)
    {
        qobject_cast<QAbstractButton*>(page->GetDlgItem(id))->click();
    }
    // The sheet may still be open afterwards: a page that refuses its values keeps it up, which
    // the user range test relies on.
    static void Ok(CHistorySheet& sheet) { sheet.Button(platform::IDOK)->click(); }
};

TEST_F(SheetTest, PagesStartPageAndFocusFromTheLevelAxis)
{
    Node node;
    auto view = Open(*node.doc);
    // A focus request of 1 on page 0 turns into a control id by range mode: 0 gives 1175, 1 gives
    // 1176 and 2 gives 1076, the lower edit of the user range. Without the request, or on another
    // page, the id is 0. Page 9 does not exist and falls back to page 0.
    struct Case {
        int page, focus, yMode;
        int activeIndex;
        int focusId;
    } cases[] = {{0, 1, 0, 0, 1175}, {0, 1, 1, 0, 1176}, {0, 1, 2, 0, 1076}, {0, 0, 2, 0, 0},
                 {1, 0, 0, 1, 0},    {3, 1, 0, 3, 0},    {9, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        view->GetModel().m_nYMode = c.yMode;
        // The values of -1 match no expected result, so a callback that never ran would fail the
        // checks.
        int active = -1, focusId = -1, focusedId = -1;
        QStringList titles;
        Run(*view, *node.doc, c.page, c.focus, [&](CHistorySheet& sheet) {
            active = sheet.GetActiveIndex();
            focusId = sheet.m_nFocusId;
            QWidget* focused = sheet.focusWidget();
            // The controls carry their dialog id in the dynamic property ctrlId; a widget without
            // that property reads as 0.
            focusedId = focused ? focused->property("ctrlId").toInt() : 0;
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                titles << sheet.GetPage(i)->GetCaption();
            sheet.Button(platform::IDCANCEL)->click();
        });
        EXPECT_EQ(titles, (QStringList{"Axis", "Legend", "Markers", "Export"}));
        EXPECT_EQ(active, c.activeIndex) << c.page;
        EXPECT_EQ(focusId, c.focusId) << c.page << " " << c.yMode;
        // With no id requested, the widget that Qt focuses by itself is left unchecked.
        if (c.focusId) {
            EXPECT_EQ(focusedId, c.focusId);
        }
    }
}

TEST_F(SheetTest, DoubleClickOnTheLevelAxisFocusesTheRangeMode)
{
    Node node;
    auto view = Open(*node.doc);
    view->GetModel().m_nYMode = 1;
    const platform::Rect r = view->GraphRect();
    QPoint leftAxis(-1, -1), plot(-1, -1);
    // Walks from the left edge at half height to the first pixel that hits the left axis, so the
    // test needs no fixed axis width. If there is none, x stays -1 and the assertion below stops
    // the test.
    for (int x = 0; x < r.right && leftAxis.x() < 0; ++x)
        if (view->GetGraph()->HitTest(x, (r.top + r.bottom) / 2, r) == CGraph::regionLeftAxis)
            leftAxis = QPoint(x, (r.top + r.bottom) / 2);
    plot = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_GE(leftAxis.x(), 0);
    // With range mode 1 the axis must open page 0 with 1176 focused. The plot opens page 1, and
    // its 0 means that the focus is not compared.
    for (auto [point, wantPage, wantFocus] : {std::tuple{leftAxis, 0, 1176}, std::tuple{plot, 1, 0}}) {
        int page = -1, focus = -1;
        // Set directly because the double click, not Run, opens the sheet.
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            page = sheet.GetActiveIndex();
            focus = sheet.focusWidget() ? sheet.focusWidget()->property("ctrlId").toInt() : 0;
            sheet.Button(platform::IDCANCEL)->click();
        };
        view->OnLButtonDblClk(0, point);
        EXPECT_EQ(page, wantPage);
        if (wantFocus) {
            EXPECT_EQ(focus, wantFocus);
        }
    }
}

// The hints are compared as whole vectors, so a second, superfluous hint would fail as surely as a
// wrong one.
TEST_F(SheetTest, ColourOnlyRebindsGridOnlyReappliesRanges)
{
    Node node;
    auto view = Open(*node.doc);
    // Nothing changed: hint 4.
    EXPECT_EQ(Run(*view, *node.doc, 0, 0, [](CHistorySheet& s) { Ok(s); }), (std::vector<std::intptr_t>{4}));

    // Only a colour, chosen on the Legend page: hint 128.
    auto hints = Run(*view, *node.doc, 1, 0, [](CHistorySheet& sheet) {
        auto* box = qobject_cast<QComboBox*>(PageOf<CParamSelect>(sheet)->GetDlgItem(1814));
        box->setCurrentIndex(13);
        // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so
        // the signal is sent by hand to reach the page's handler.
        emit box->activated(13);
        Ok(sheet);
    });
    EXPECT_EQ(hints, (std::vector<std::intptr_t>{128}));
    EXPECT_EQ(view->GetModel().m_slots[0].color, GetStandardColor(13));

    // Only the grid: the ranges are applied again and hint 4 goes out.
    const int grid = view->GetModel().m_bGrid;
    hints = Run(*view, *node.doc, 0, 0, [](CHistorySheet& sheet) {
        // The click toggles the check box, so the test compares with the value saved before and
        // works whichever way the grid starts.
        Click(PageOf<CHistoryProperties>(sheet), 1152);
        Ok(sheet);
    });
    EXPECT_EQ(hints, (std::vector<std::intptr_t>{4}));
    EXPECT_NE(view->GetModel().m_bGrid, grid);
    EXPECT_EQ(view->GetDisplayDoc().GetGridLines(), view->GetModel().m_bGrid);
}

TEST_F(SheetTest, UserRangeMustGrowAndAutoscaleNeedsALegend)
{
    Node node;
    auto view = Open(*node.doc);
    // The answer must be ready before the sheet opens, because the message box appears in the
    // middle of the first OK.
    prompts.AnswerMessage(platform::IDOK);
    bool stayed = false;
    Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        auto* axis = PageOf<CHistoryProperties>(sheet);
        // Choosing the user range is what enables the two level edits.
        Click(axis, 1177);
        auto* low = qobject_cast<QLineEdit*>(axis->GetDlgItem(1076));
        auto* high = qobject_cast<QLineEdit*>(axis->GetDlgItem(1078));
        EXPECT_TRUE(low->isEnabled());
        low->setText("20");
        high->setText("20");
        // 20 is not greater than 20, so this OK is refused and the sheet stays visible. The same
        // sheet then accepts 20..20.1, which shows that the smallest growth in the first decimal
        // is enough.
        Ok(sheet);
        stayed = sheet.isVisible();
        high->setText("20.1");
        Ok(sheet);
    });
    EXPECT_TRUE(stayed) << "20..20 is refused";
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Range: Max must be greater than Min");
    EXPECT_EQ(view->GetModel().m_nYMode, 2);
    EXPECT_DOUBLE_EQ(view->GetModel().m_userRange.min, 20.0);
    EXPECT_DOUBLE_EQ(view->GetModel().m_userRange.max, 20.1);
    EXPECT_DOUBLE_EQ(view->GetDisplayDoc().GetAxisMax(2), 20.1);

    // The spin buttons step the user range by 1 dB within their limits.
    Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        auto* axis = PageOf<CHistoryProperties>(sheet);
        // Starting from 20..20.1, a delta of 1 makes the upper level 21.1 and a delta of -1 makes
        // the lower one 19.0. Cancel then discards both.
        axis->OnSpin(1671, 1);
        axis->OnSpin(1670, -1);
        EXPECT_EQ(axis->GetDlgItemText(1078), "21.1");
        EXPECT_EQ(axis->GetDlgItemText(1076), "19.0");
        sheet.Button(platform::IDCANCEL)->click();
    });

    // Autoscale while every parameter leaves the legend: Instrument Range.
    auto hints = Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        Click(PageOf<CHistoryProperties>(sheet), 1176);
        sheet.SetActivePage(1);
        auto* legend = PageOf<CParamSelect>(sheet);
        // Removing the whole selection empties the legend while autoscale is still chosen on the
        // other page; the conflict is settled when the sheet ends with OK.
        legend->ChosenList()->selectAll();
        legend->OnRemove();
        Ok(sheet);
    });
    // The mode was 2 before this sheet and 1 was clicked in it, so 0 can only come from the
    // fallback.
    EXPECT_EQ(view->GetModel().m_nYMode, 0);
    EXPECT_EQ(hints, (std::vector<std::intptr_t>{128}));
    EXPECT_EQ(view->GetModel().m_slots[0].def, CParamDef(1, 0, 0, 2, -327, -327.0, -327.0));
}

// A level that cannot be read when another range mode is chosen: the message, and only the radio
// groups are read, so the user range's edits and spin buttons stay as they were.
TEST_F(SheetTest, AnUnreadableLevelLeavesTheRangeControlsAsTheyWere)
{
    Node node;
    auto view = Open(*node.doc);
    prompts.AnswerMessage(platform::IDOK);
    Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        auto* axis = PageOf<CHistoryProperties>(sheet);
        // The user range comes first so that its edits and spin buttons are enabled, which is the
        // state that must survive the failed change.
        Click(axis, 1177);
        auto* low = qobject_cast<QLineEdit*>(axis->GetDlgItem(1076));
        low->selectAll();
        // The keys pass through the edit's own input handling, which setText would bypass; the
        // selection makes them replace the old level.
        QTest::keyClicks(low, "abc");
        Click(axis, 1176);
        EXPECT_EQ(axis->m_nYMode, 1) << "the radio groups are read";
        // The controls are found by object name, "ctrl" followed by the id. Had the change to
        // autoscale gone through, they would be disabled.
        for (const char* name : {"ctrl1076", "ctrl1078", "ctrl1670", "ctrl1671"}) {
            auto* control = axis->findChild<QWidget*>(name);
            ASSERT_TRUE(control) << name;
            EXPECT_TRUE(control->isEnabled()) << name;
        }
        EXPECT_EQ(low->text(), "abc");
        sheet.Button(platform::IDCANCEL)->click();
    });
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Please enter a number.");
}

TEST_F(SheetTest, ShowPropertiesAnswersWhetherTheSheetEndedWithOk)
{
    Node node;
    auto view = Open(*node.doc);
    for (auto [button, ok] : {std::pair{platform::IDOK, true}, std::pair{platform::IDCANCEL, false}}) {
        // Run drops the result of ShowProperties, so the hook is set here directly. Nothing is
        // edited, which shows that the answer depends on the closing button and not on a change.
        CHistorySheet::s_whileOpen = [button](CHistorySheet& sheet) { sheet.Button(button)->click(); };
        EXPECT_EQ(view->ShowProperties(0, 0), ok) << button;
    }
}

TEST_F(SheetTest, UserTimesBeforeTheDataStartAtTheData)
{
    Node node;
    auto view = Open(*node.doc);
    Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        auto* axis = PageOf<CHistoryProperties>(sheet);
        Click(axis, 1174);
        // Reads the click into the members first. Otherwise UpdateData(false) below would write
        // the old mode back over the chosen one together with the new times.
        ASSERT_TRUE(axis->UpdateData(true));
        // One day before the first sample, so the start is clamped to index 0. The end, 99.5 s
        // after the first sample at one sample per second, falls back to index 99.
        axis->m_userFrom = CZRTime(kStart2024 - 86400.0);
        axis->m_userTo = CZRTime(kStart2024 + 99.5);
        axis->UpdateData(false);
        Ok(sheet);
    });
    EXPECT_EQ(view->GetModel().m_nXMode, 2);
    EXPECT_EQ(view->GetModel().m_nZoomFirst, 0);
    EXPECT_EQ(view->GetModel().m_nZoomLast, 99);
    std::int32_t first = -1, last = -1;
    view->GetGraph()->GetVisibleRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 99);
}

TEST_F(SheetTest, ExportPageListAndDefaults)
{
    Node node;
    auto view = Open(*node.doc);
    Run(*view, *node.doc, 3, 0, [&](CHistorySheet& sheet) {
        // Page 3 is asked for, and the cast of the active page proves that it opened; PageOf would
        // return the Legend page, which has the same type.
        auto* exportPage = dynamic_cast<CParamSelect*>(sheet.GetActivePage());
        ASSERT_NE(exportPage, nullptr);
        EXPECT_EQ(exportPage->GetCaption(), "Export");
        EXPECT_EQ(exportPage->m_nFlags, 518);
        ASSERT_EQ(exportPage->ChosenList()->count(), 3); // start time and the two levels
        exportPage->ChosenList()->item(0)->setSelected(true);
        exportPage->OnRemove();
        // "Save as default" is clicked after the removal, so the stored list is the shortened one
        // with the two levels, equal to what OK puts into the model.
        Click(exportPage, 1209);
        Ok(sheet);
    });
    ASSERT_EQ(view->GetModel().m_exportList.size(), 2u);
    EXPECT_EQ(view->GetModel().m_exportList[0], Level(15));
    auto stored = LoadParamDefList(DocSection(view->GetDocKind()), "ExpoToSpread PDefs");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, view->GetModel().m_exportList);
}

// The Axis page's "Save as default" stores the step and grid flags and the default level range: a
// record of no view of its own (empty name) with the mode and that mode's range.
TEST_F(SheetTest, AxisDefaultsAreStoredAsARecordWithoutAName)
{
    Node node;
    auto view = Open(*node.doc);
    Run(*view, *node.doc, 0, 0, [&](CHistorySheet& sheet) {
        auto* axis = PageOf<CHistoryProperties>(sheet);
        Click(axis, 1177);
        qobject_cast<QLineEdit*>(axis->GetDlgItem(1076))->setText("35");
        qobject_cast<QLineEdit*>(axis->GetDlgItem(1078))->setText("95.5");
        Click(axis, 1152); // grid off
        // Has to follow the edits and the grid click, because it stores what the page shows at
        // that moment.
        Click(axis, 1209);
        Ok(sheet);
    });
    CMainApp& app = GetMainApp();
    // The fallback given is 1, so a result of 0 proves that the value was really stored.
    EXPECT_EQ(app.GetProfileInt("Graphs", "Profile grid", 1, false, true), 0);
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    ASSERT_TRUE(app.GetProfileBinary("General", "YRange", bytes, size, false, true));
    // The record starts with a name of its own, so that an empty name afterwards can only come
    // from the stored bytes.
    CExtraViewSettings record("not read");
    ASSERT_TRUE(ReadExtraViewSettings(bytes.get(), size, record));
    EXPECT_EQ(record.m_strName, "");
    EXPECT_EQ(record.m_nMode, 2);
    EXPECT_DOUBLE_EQ(record.m_dValue1, 35.0);
    EXPECT_DOUBLE_EQ(record.m_dValue2, 95.5);
}

TEST_F(SheetTest, FFTScalingReachesTheSiblings)
{
    // A project with a collection of two measurements: a profile of FFT data and a total.
    auto project = std::make_unique<CMainDoc>();
    // The unique_ptr owns the project, so the document must not delete itself.
    project->m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = project.get();
    SetOpenAttachedFileList(project.get());
    ASSERT_TRUE(project->OnNewDocument());
    auto* collection =
        new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Harbour", 307, 307);
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    auto* sibling = new CTotalDoc(3, collection, "Totals");
    CInstrumentData& data = *profile->GetInstrumentData();
    AddRegularTime(data, kStart2024, 1.0, 100);
    AddTotal(data, CParamDef(84), 1.0);
    AddSeries(data, Level(15), std::vector<double>(100, 60.0));
    {
        // The inner block destroys the view before the project that its document belongs to.
        auto view = Open(*profile);
        auto hints = Run(*view, *profile, 0, 0, [&](CHistorySheet& sheet) {
            auto* scaling = PageOf<CScalingProperties>(sheet);
            ASSERT_NE(scaling, nullptr);
            // The scaling page is the last one, after the usual four.
            sheet.SetActivePage(sheet.GetPageCount() - 1);
            auto* combo = qobject_cast<QComboBox*>(scaling->GetDlgItem(1477));
            ASSERT_EQ(combo->count(), 6);
            EXPECT_EQ(combo->itemText(5), "PSD");
            combo->setCurrentIndex(2);
            emit combo->activated(2);
            // The handler takes the choice over at once, before OK passes it on to the documents.
            EXPECT_EQ(scaling->m_nScaling, 2);
            // isVisibleTo asks whether the control would show once its page does, so the answer
            // does not depend on what is on screen.
            EXPECT_FALSE(scaling->GetDlgItem(1488)->isVisibleTo(scaling)) << "no vibration data";
            Ok(sheet);
        });
        EXPECT_EQ(profile->GetScaling(), 2);
        EXPECT_EQ(sibling->GetScaling(), 2);
        // Searched for instead of compared as a whole, since the change may send other hints too.
        EXPECT_NE(std::find(hints.begin(), hints.end(), std::intptr_t(0x10000000)), hints.end());
        EXPECT_EQ(view->GetDisplayDoc().GetLinear(2), 1);
    }
    // The application's pointers to the project are cleared before it is destroyed, so that they
    // never refer to a deleted project.
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
    project.reset();
}

TEST_F(SheetTest, AxisPageFlagsAndEngineeringLevels)
{
    CFFTUnits units;
    units.SetScaling(0, 0, 1, 2, 1); // vibration in engineering units
    CHistoryProperties page;
    page.m_nYMode = 1;
    page.m_dAutoMin = 40.0;
    page.m_dAutoMax = 80.0;
    page.m_bStepAllowed = 0;
    page.m_bDoseAvailable = 0;
    // The page keeps a pointer, so units is declared first and outlives it.
    page.m_pFFTUnits = &units;
    ASSERT_TRUE(page.Create());
    // The two flags act differently: a step that is not allowed leaves its control visible but
    // disabled, while a missing dose hides its control.
    EXPECT_FALSE(page.GetDlgItem(1151)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(1153)->isVisibleTo(&page));
    EXPECT_FALSE(page.GetDlgItem(1076)->isEnabled());
    // In mode 1 the edits are disabled but still show the automatic range, here 40.0 as the
    // minimum.
    EXPECT_EQ(page.GetDlgItemText(1076), "40.0");
    // The statics 1522 and 1523 show the two levels converted to engineering units, so for 40 and
    // 80 dB they must differ.
    const QString low = page.GetDlgItemText(1522);
    EXPECT_TRUE(low.endsWith(QString::fromStdString(units.GetUnitText()))) << low.toStdString();
    EXPECT_NE(low, page.GetDlgItemText(1523));
    // In dB the statics stay empty.
    units.SetScaling(0, 0, 1, 2, 0);
    // The page looks the units up again through its pointer, so a refresh is enough after the
    // scaling has changed.
    page.UpdateData(false);
    EXPECT_EQ(page.GetDlgItemText(1522), "");
}

TEST_F(SheetTest, ScalingTextsAndViewPage)
{
    // A text matching no entry maps to 0, to 2 for "Show data as".
    EXPECT_EQ(CScalingProperties::ValueOfText(1477, "Peak to Peak"), 3);
    EXPECT_EQ(CScalingProperties::ValueOfText(1477, "bogus"), 0);
    EXPECT_EQ(CScalingProperties::ValueOfText(1491, "Engineering"), 1);
    EXPECT_EQ(CScalingProperties::ValueOfText(1483, "US/UK"), 1);
    EXPECT_EQ(CScalingProperties::ValueOfText(1488, "Velocity"), 1);
    EXPECT_EQ(CScalingProperties::ValueOfText(1488, "bogus"), 2);

    CScalingProperties scaling;
    EXPECT_EQ(scaling.m_nShowDataAs, 2);
    // The flags are set before Create, which decides from them which groups of controls are shown.
    scaling.m_bShowUnits = 1;
    scaling.m_bShowReference = 1;
    scaling.m_dOffsetLevel = 1.0;
    ASSERT_TRUE(scaling.Create());
    EXPECT_TRUE(scaling.GetDlgItem(1488)->isVisibleTo(&scaling));
    EXPECT_TRUE(scaling.GetDlgItem(1803)->isVisibleTo(&scaling));
    EXPECT_EQ(qobject_cast<QComboBox*>(scaling.GetDlgItem(1488))->currentText(), "Acceleration");
    scaling.OnSpin(-1); // the up arrow of the inverted spin
    // One step is 0.1, so 1.0 becomes 1.1. The sign is opposite to the Axis page, where a positive
    // delta raises the level.
    EXPECT_DOUBLE_EQ(scaling.m_dOffsetLevel, 1.1);

    // The View page keeps all three zoom kinds, in its one group "Save".
    CViewProperties view;
    view.m_nZoom = 2;
    ASSERT_TRUE(view.Create());
    QStringList groups;
    for (const QGroupBox* box : view.findChildren<QGroupBox*>())
        groups << box->title();
    EXPECT_EQ(groups, QStringList{"Save"});
    EXPECT_EQ(view.RadioGroup(1326)->buttons().size(), 3);
    // The ids do not run in the order of the values: zoom 2 checks 1524, and clicking 1664 reads
    // back as 1.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(view.GetDlgItem(1524))->isChecked());
    qobject_cast<QAbstractButton*>(view.GetDlgItem(1664))->click();
    ASSERT_TRUE(view.UpdateData(true));
    EXPECT_EQ(view.m_nZoom, 1);
}

TEST_F(SheetTest, CancelEscapeAndCloseKeepEverythingAndRestoreCursorSets)
{
    Node node;
    auto view = Open(*node.doc);
    CProfileModel& model = view->GetModel();
    // Slot 1 follows the spectrum cursor (as in a spectrum measurement).
    DataSetSlot& slot = model.m_slots[1];
    // The slot is made to follow the cursor, with the band of its definition equal to the model's
    // band index, both 25, so the legend lists it as "(cursor)".
    slot.bFollowCursor = 1;
    slot.nSavedWeighting = 2;
    slot.nSavedBandType = 4;
    slot.def = CParamDef(17, 2, 3, 4, 25, -327.0, -327.0);
    model.m_nBandIndex = 25;
    // A copy taken before the first sheet. The model is not reset between the three ways, so
    // whatever one of them changed would also show in the rounds after it.
    const auto before = model.m_slots;
    enum Way { Cancel, Escape, Close };
    for (Way way : {Cancel, Escape, Close}) {
        bool cursorShown = false;
        auto hints = Run(*view, *node.doc, 1, 0, [&](CHistorySheet& sheet) {
            auto* legend = PageOf<CParamSelect>(sheet);
            // Read before the removal below, while the list still has both entries.
            cursorShown = legend->ChosenList()->count() == 2 &&
                          legend->ChosenList()->item(1)->text().contains("(cursor)");
            legend->ChosenList()->selectAll();
            legend->OnRemove();
            switch (way) {
            case Cancel:
                sheet.Button(platform::IDCANCEL)->click();
                break;
            case Escape:
                // The key goes to the list and not to the sheet, so it must travel up from the
                // focused child to end the sheet.
                PressKey(legend->ChosenList(), Qt::Key_Escape);
                break;
            case Close:
                sheet.close();
                break;
            }
        });
        EXPECT_TRUE(cursorShown) << way;
        // Leaving without OK must send no hint at all, not even the 4 that an unchanged OK sends.
        EXPECT_TRUE(hints.empty()) << way;
        EXPECT_EQ(model.m_slots[1].bFollowCursor, 1) << way;
        EXPECT_EQ(model.m_slots[1].def, before[1].def) << way;
        EXPECT_EQ(model.m_slots[0].def, before[0].def) << way;
    }
}

// Screenshots of each page, written only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(SheetTest, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    const std::filesystem::path out(folder);
    TimeLocale notation;
    // notation is local, so the override is taken back at the end of the test.
    OverrideTimeLocale(&notation);
    // The FFT data adds the scaling page, the fifth of the file names below.
    Node node(true);
    auto view = Open(*node.doc);
    Run(*view, *node.doc, 0, 1, [&](CHistorySheet& sheet) {
        const char* names[] = {"sheet-axis.png", "sheet-legend.png", "sheet-markers.png", "sheet-export.png",
                               "sheet-scaling.png"};
        for (int i = 0; i < sheet.GetPageCount() && i < 5; ++i) {
            sheet.SetActivePage(i);
            if (i == 1) {
                auto* legend = PageOf<CParamSelect>(sheet);
                // Selecting a group fills the page, so the picture does not show an empty
                // parameter list.
                legend->GroupList()->setCurrentRow(0);
            }
            // Lets layout and painting catch up with the page change before the sheet is grabbed.
            QApplication::processEvents();
            sheet.grab().save(QString::fromStdString((out / names[i]).string()));
        }
        sheet.Button(platform::IDCANCEL)->click();
    });
    CScalingProperties scaling;
    scaling.m_bShowUnits = 1;
    scaling.m_bShowReference = 1;
    CHistorySheet sheet(QString("Spectrum"));
    // The page lives on the stack and is declared before the sheet, so it is destroyed after it.
    sheet.AddPage(&scaling);
    CHistorySheet::s_whileOpen = [&](CHistorySheet& s) {
        s.grab().save(QString::fromStdString((out / "sheet-scaling-vibration.png").string()));
        s.Button(platform::IDCANCEL)->click();
    };
    sheet.DoModal();
    CViewProperties page;
    page.m_nZoom = 2;
    platform::PropertySheet options("Options");
    options.AddPage(&page);
    // The hook belongs to CHistorySheet and this is a plain property sheet, so a zero timer does
    // its work. It is queued before DoModal and fires once the event loop of the sheet runs.
    QTimer::singleShot(0, [&] {
        options.grab().save(QString::fromStdString((out / "options-view.png").string()));
        options.Button(platform::IDCANCEL)->click();
    });
    options.DoModal();
    OverrideTimeLocale(nullptr);
}

} // namespace
