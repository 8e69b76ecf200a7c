// The text view and its grid window: the total's table, cursor hints from the profile (not a spectrum),
// the copy text, the report's picture and text, the header click and right click, Delete on a read-only
// table, and screenshots in a total frame and a profile frame.
#include <gtest/gtest.h>

#include <QTest>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/export_to.h"
#include "app/grid_printout.h"
#include "project/print_items.h"
#include "app/report_document.h"
#include "app/ui/print_pipeline.h"
#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "views/ui/print_devices.h"
#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/range.h"
#include "views/ui/split_frames.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "values/time_locale.h"
#include "graph/graph_history.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/param_select.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/spectrum_view.h"
#include "project/view_settings.h"

namespace {

using namespace viewstest;

// The sample project's total: LAeq 61.0 and LAFmax 79.5 (A, fast).
CTotalDoc* NewSampleTotal()
{
    auto* data = new CInstrumentData(3);
    data->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.0));
    data->AddTotalNumber(CParamDef(17, 2, 1), std::make_unique<CNumber>(79.5));
    return new CTotalDoc(nullptr, nullptr, data, "Night totals");
}

// Counts the paint events of a widget and joins their regions.
struct PaintSpy : QObject {
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

class TextViewTest : public ::testing::Test {
    testenv::KeepValue<decltype(CProfileTextView::s_runMenu)> m_keepMenu{CProfileTextView::s_runMenu};
    testenv::KeepValue<decltype(CProfileTextView::s_openWithShell)> m_keepShell{CProfileTextView::s_openWithShell};

protected:
    void SetUp() override
    {
        for (const char* section : {"Doc1", "Doc3", "General"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        OverrideTimeLocale(&m_notation);
    }
    void TearDown() override
    {
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
    }
    static std::unique_ptr<CProfileTextView> Open(platform::Document& doc, bool show = true)
    {
        auto view = std::make_unique<CProfileTextView>();
        view->resize(700, 200);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        if (show) {
            view->show();
            QApplication::processEvents();
        }
        return view;
    }
    static std::string Cell(CProfileTextView& view, ROWCOL row, ROWCOL col)
    {
        return view.GetGridWnd().LookupStyleRowCol(row, col).GetValue();
    }
    static QPoint CellCentre(CZRGXGridWnd& grid, ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid.CalcRectFromRowCol(row, col);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    static void Click(QWidget& w, QPoint at, Qt::MouseButton button)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
    }
    TimeLocale m_notation;
};

} // namespace

TEST_F(TextViewTest, SampleTotalOpensWithNameOverUnitAndCopiesFiveLines)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    EXPECT_EQ(view->GetReportTag(), "103");
    ASSERT_EQ(grid.GetColCount(), 3u);
    ASSERT_EQ(grid.GetRowCount(), 3u);
    const std::string name = CParamDef(15, 2, 1).GetName();
    EXPECT_EQ(Cell(*view, 0, 2), name + "\r\n[dB]");
    EXPECT_EQ(Cell(*view, 1, 1), "Value");
    EXPECT_EQ(Cell(*view, 2, 1), "Time");
    EXPECT_EQ(Cell(*view, 3, 1), "Date");
    EXPECT_EQ(Cell(*view, 1, 2), "61.0");
    EXPECT_EQ(Cell(*view, 1, 3), "79.5");
    EXPECT_EQ(grid.LookupStyleRowCol(1, 2).GetHorizontalAlignment(), 2u);
    EXPECT_EQ(grid.LookupStyleRowCol(1, 1).GetHorizontalAlignment(), 0u);
    EXPECT_GT(grid.GetRowHeight(0), grid.GetRowHeight(1)); // two lines in the header

    QApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(57634, platform::CN_COMMAND, nullptr));
    const std::string copied = QApplication::clipboard()->text().toStdString();
    const std::string maxName = CParamDef(17, 2, 1).GetName();
    EXPECT_EQ(copied, "\t" + name + "\t" + maxName +
                          "\t\r\n\t[dB]\t[dB]\t\r\nValue\t61.0\t79.5\t\r\nTime\t\t\t\r\n"
                          "Date\t\t\t\r\n");
}

// The table's own header control is registered by its name, so the grid's styles map knows it; the
// column header is not marked.
TEST_F(TextViewTest, TheHeaderControlIsRegisteredByName)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    ASSERT_NE(grid.GetParam(), nullptr);
    ASSERT_NE(grid.GetParam()->GetStylesMap(), nullptr);
    const auto& names = grid.GetParam()->GetStylesMap()->m_controlNames;
    const auto header = names.find(CZRGXGridWnd::kHeaderControl);
    ASSERT_NE(header, names.end());
    EXPECT_EQ(header->second, "Header");
    EXPECT_FALSE(grid.GetParam()->GetProperties()->m_bMarkColHeader);
}

TEST_F(TextViewTest, ReportItemTaggedTextFindsTheHiddenViewAndPrintsIt)
{
    InstallPrintDevices();
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    CProfileTextView hidden;
    hidden.resize(700, 200);
    hidden.AttachDocument(doc.get());
    // Never shown and never updated: the report gives it its initial update.
    CZRGridBaseView* found = FindGridReportView(doc.get(), "103");
    ASSERT_EQ(found, &hidden);
    EXPECT_EQ(FindGridReportView(doc.get(), "104"), nullptr);
    std::string text;
    ASSERT_TRUE(found->GetTableText(text));
    EXPECT_NE(text.find("Value\t61.0\t79.5\t\r\n"), std::string::npos);
    std::vector<platform::Picture> pages;
    ASSERT_TRUE(found->RenderTableMetafile(pages));
    EXPECT_EQ(pages.size(), 1u);
    CGridPrintout* printout = found->GetPrintout();
    ASSERT_NE(printout, nullptr);
    // A second request reuses the printout, emptied first.
    ASSERT_TRUE(found->PreparePrintout());
    EXPECT_EQ(found->GetPrintout(), printout);
    EXPECT_EQ(printout->m_strTitle, "Night totals");
    EXPECT_EQ(printout->m_nColumns, 3);
    EXPECT_EQ(printout->m_nHeaderRows, 2);
    EXPECT_EQ(printout->m_nFixedColumns, 1);
    EXPECT_EQ(printout->m_rows.size(), 5u);
    EXPECT_EQ(printout->m_alignments, (std::vector<std::int32_t>{0, 1, 1}));
    ASSERT_TRUE(found->PreparePrintout());
    EXPECT_EQ(printout->m_rows.size(), 5u);

    // Through the report: the text item's caption, the table, and as pictures one picture block.
    CPrintTextItem item("Night totals Text", doc.get());
    ReportDocument asText;
    BuildReport({&item}, asText, true);
    EXPECT_NE(asText.PlainText().find("Night totals Text \r\n"), std::string::npos) << asText.PlainText();
    EXPECT_NE(asText.PlainText().find("Value\t61.0\t79.5\t\r\n"), std::string::npos);
    ReportDocument asPictures;
    BuildReport({&item}, asPictures, false);
    EXPECT_EQ(
        std::count_if(asPictures.Blocks().begin(), asPictures.Blocks().end(),
                      [](const ReportBlock& block) { return block.kind == ReportBlock::Kind::Picture; }),
        1);
    CPrintTextItem tone("Night totals Tone Text", doc.get());
    ReportDocument none;
    BuildReport({&tone}, none, true);
    EXPECT_TRUE(none.PlainText().empty()) << "no tone text view in this document";
}

// A tabular view with the tree's report tag "104": the tree item prints its table, a text item does not.
TEST_F(TextViewTest, TheTreeItemPrintsTheViewTaggedForTheTree)
{
    struct TreeTextView : CProfileTextView {
        TreeTextView() { m_strReportTag = "104"; }
    };
    InstallPrintDevices();
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    TreeTextView tree;
    tree.resize(700, 200);
    tree.AttachDocument(doc.get());
    CPrintTreeItem item("Night totals Tree", doc.get());
    EXPECT_EQ(item.GetViewId(), "104");
    ReportDocument printed;
    BuildReport({&item}, printed, true);
    EXPECT_NE(printed.PlainText().find("Night totals Tree \r\n"), std::string::npos) << printed.PlainText();
    EXPECT_NE(printed.PlainText().find("Value\t61.0\t79.5\t\r\n"), std::string::npos);
    CPrintTextItem text("Night totals Text", doc.get());
    ReportDocument none;
    BuildReport({&text}, none, true);
    EXPECT_TRUE(none.PlainText().empty()) << "no text table tagged \"103\" in this document";
}

TEST_F(TextViewTest, FollowsTheProfileCursorNotASpectrumsAndRepaintsItsRows)
{
    auto* data = new CInstrumentData(1);
    AddRegularTime(*data, kStart2024, 1.0, 10);
    AddSeries(*data, Level(15), {40, 41, 42, 43, 44, 45, 46, 47, 48, 49});
    CProfileDoc doc(nullptr, nullptr, data, "Night");
    auto view = Open(doc);
    EXPECT_EQ(view->GetCells().m_nCursor, 4); // the middle of 0 .. 9
    EXPECT_EQ(Cell(*view, 1, 3), "44.0");     // start time, then the level
    CHistoryView profile;
    CSpectrumView spectrum;
    CRange seven(7, 7);

    PaintSpy spy;
    view->GetGridWnd().installEventFilter(&spy);
    QApplication::processEvents();
    spy.paints = 0;
    spy.region = QRegion();
    view->OnUpdate(&spectrum, 32, &seven);
    view->OnUpdate(nullptr, 32, &seven);
    QApplication::processEvents();
    EXPECT_EQ(view->GetCells().m_nCursor, 4);
    EXPECT_EQ(spy.paints, 0);

    const std::int64_t before = view->GetRowRefreshes();
    view->OnUpdate(&profile, 32, &seven);
    QApplication::processEvents();
    EXPECT_EQ(view->GetCells().m_nCursor, 7);
    EXPECT_EQ(Cell(*view, 1, 3), "47.0");
    EXPECT_EQ(view->GetRowRefreshes() - before, 4 * 3); // the header row and three data rows, three columns
    EXPECT_GE(spy.paints, 1);
    const GXRect header = view->GetGridWnd().CalcRectFromRowCol(0, 2);
    const GXRect last = view->GetGridWnd().CalcRectFromRowCol(3, 2);
    EXPECT_LE(spy.region.boundingRect().top(), header.top);
    EXPECT_LE(spy.region.boundingRect().bottom(), last.bottom);
    view->GetGridWnd().removeEventFilter(&spy);

    // Without a cursor index the hints are ignored.
    view->GetCells().m_nCursor = -1;
    view->OnUpdate(&profile, 32, &seven);
    EXPECT_EQ(view->GetCells().m_nCursor, -1);
}

TEST_F(TextViewTest, GridRowMapHeaderClickAndRightClickToMenu371)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    EXPECT_EQ(grid.GetRowMap(), (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_EQ(grid.GetRowMapEntry(0), -1);
    EXPECT_EQ(grid.GetRowMapEntry(3), 2);
    EXPECT_EQ(grid.GetRowMapEntry(4), -1);

    // A header click selects the column and redraws the whole window, with no current cell moved.
    PaintSpy spy;
    grid.installEventFilter(&spy);
    QApplication::processEvents();
    spy.paints = 0;
    spy.region = QRegion();
    Click(grid, CellCentre(grid, 0, 3), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetSelectedColumn(), view->GetColumnId(2));
    EXPECT_GE(spy.paints, 1);
    EXPECT_TRUE(spy.region.contains(QPoint(CellCentre(grid, 0, 1))));
    EXPECT_EQ(grid.GetRowMap(), (std::vector<int>{-1, 0, 1, 2}));
    grid.removeEventFilter(&spy);

    // A right click on a header reaches the view, which opens menu 371. The grid's point goes to
    // the screen from the view's window (the grid lies below the view's top strip).
    std::vector<unsigned> items;
    int menus = 0;
    QPoint at;
    CProfileTextView::s_runMenu = [&](QMenu& menu, QPoint global) -> unsigned {
        ++menus;
        at = global;
        for (QAction* a : menu.actions())
            items.push_back(a->data().toUInt());
        return 0;
    };
    ASSERT_GT(grid.y(), 0);
    Click(grid, CellCentre(grid, 0, 2), Qt::RightButton);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(items, (std::vector<unsigned>{33061, 33076}));
    EXPECT_EQ(at, view->mapToGlobal(CellCentre(grid, 0, 2)));
    // A right click on a data cell is the row object's: the same menu, at the same kind of point.
    Click(grid, CellCentre(grid, 2, 2), Qt::RightButton);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(at, view->mapToGlobal(CellCentre(grid, 2, 2)));

    // Delete on a data cell of the read-only table does nothing and keeps the text.
    ASSERT_TRUE(grid.SetCurrentCell(1, 2));
    EXPECT_FALSE(grid.ProcessKeys(grid.GridWnd()->GetHandle(), GX_WM_KEYDOWN, 0x2E, 1, 0));
    EXPECT_EQ(Cell(*view, 1, 2), "61.0");
}

TEST_F(TextViewTest, ExportWritesTheTableAndOpensOnlyWhatItWrote)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc, false);
    std::vector<std::string> opened;
    CProfileTextView::s_openWithShell = [&](const std::string& path) { opened.push_back(path); };
    const testenv::TempDir folder;
    const std::string path = (folder / "night.txt").string();
    view->ExportTo(path, true);
    std::ifstream in(path, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(body.find("\r\nValue\t61.0\t79.5\r\nTime\t\t\r\n"), std::string::npos) << body;
    EXPECT_EQ(opened, (std::vector<std::string>{path}));
    // A path the writer cannot create is reported and nothing is opened.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use{prompts};
    view->ExportTo((folder / "missing" / "x.txt").string(), true);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar().size(), 1u);
    CProfileTextView::s_openWithShell = nullptr;
}

// A context of five rows whose order reverses under column 1; its row object declines right clicks
// and double clicks.
namespace {
struct SortObject : CGridObject {
    int row = 0;
    int GetColorIndex(int) override { return 1; }
    int GetAlignment(int) override { return 1; }
    std::string GetText(int column) override { return std::to_string(column * 100 + row); }
    std::string GetEditText(int) override { return {}; }
    bool CanEdit(int) override { return false; }
    bool ValidateText(int, const std::string&) override { return false; }
    bool OnRightClick(int, unsigned, int, int) override { return false; }
    bool OnDoubleClick(int, unsigned, int, int) override { return false; }
    bool OnDeleteKey() override { return true; }
    void OnCurrentCellMoved(int) override {}
};
struct SortContext : CGridContext {
    SortObject object;
    int selected = -2;
    int GetColumnId(int index) override { return index < 2 ? index : -1; }
    CGridObject* GetRowObject(int row) override
    {
        if (row < 0 || row > 4)
            return nullptr;
        object.row = row;
        return &object;
    }
    bool CompareRows(int a, int b, int column) override { return column == 1 ? a > b : a < b; }
    bool OnKeyLeftRight(bool) override { return false; }
    void OnColumnSelected(int column) override { selected = column; }
};
} // namespace

// The header click sorts the rows by the selected column.
TEST(ZRGXGridWnd, HeaderClickSortsByTheSelectedColumn)
{
    SortContext context;
    CZRGXGridWnd grid(&context);
    grid.resize(400, 200);
    grid.Initialize();
    grid.SetColCount(2);
    grid.SetRowCount(5);
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.LookupStyleRowCol(1, 2).GetValue(), "100");
    EXPECT_EQ(grid.LookupStyleRowCol(1, 2).GetInterior().GetColor(), CZRGXGridWnd::ColorOfIndex(1));
    EXPECT_TRUE(grid.OnLButtonClickedRowCol(0, 2, 0, 0, 0));
    EXPECT_EQ(context.selected, 1);
    EXPECT_EQ(grid.GetRowMap(), (std::vector<int>{-1, 4, 3, 2, 1, 0}));
    grid.FreeObjectCache();
    EXPECT_EQ(grid.LookupStyleRowCol(1, 2).GetValue(), "104");
    // With a current cell, the click moves it to row 1 of its column.
    ASSERT_TRUE(grid.SetCurrentCell(4, 1));
    EXPECT_TRUE(grid.OnLButtonClickedRowCol(0, 1, 0, 0, 0));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(col, 1u);
    // Delete goes to the row object, which takes it.
    EXPECT_TRUE(grid.ProcessKeys(grid.GridWnd()->GetHandle(), GX_WM_KEYDOWN, 0x2E, 1, 0));
    // The header column and cells without a column id keep the engine's style.
    EXPECT_EQ(grid.LookupStyleRowCol(1, 0).GetValue(), "1");
}

// A double click the grid handles stays with it even when no row object takes it (a declined double
// click is a new press); what the grid leaves, the grey area past the cells and a right click no row
// object took, reaches the parent window with the point packed as x | y << 16.
TEST(ZRGXGridWnd, OnlyClicksTheGridLeavesReachTheParent)
{
    struct Parent : platform::WindowOf<QWidget> {
        std::vector<std::pair<unsigned, platform::LPARAM>> got;
        platform::LRESULT OnMessage(unsigned msg, platform::WPARAM, platform::LPARAM lp) override
        {
            if (msg == platform::WM_LBUTTONDBLCLK || msg == platform::WM_RBUTTONUP)
                got.emplace_back(msg, lp);
            return 0;
        }
    } parent;
    parent.resize(400, 200);
    SortContext context;
    auto* grid = new CZRGXGridWnd(&context, &parent);
    grid->resize(400, 200);
    grid->Initialize();
    grid->SetColCount(2);
    grid->SetRowCount(5);
    parent.show();
    QApplication::processEvents();
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    const QPoint grey(cell.right + 40, inCell.y());
    ROWCOL row = 0, col = 0;
    ASSERT_EQ(grid->HitTest(grey.x(), grey.y(), row, col, nullptr), GX_HITNONE);
    const platform::LPARAM packed = grey.x() | (grey.y() << 16);
    const platform::LPARAM packedCell = inCell.x() | (inCell.y() << 16);
    using Got = std::vector<std::pair<unsigned, platform::LPARAM>>;
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, grey);
    QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, grey);
    EXPECT_EQ(parent.got, (Got{{platform::WM_LBUTTONDBLCLK, packed}, {platform::WM_RBUTTONUP, packed}}));
    parent.got.clear();
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, inCell);
    EXPECT_TRUE(parent.got.empty());
    // A right click on a cell whose row object declines it is no click the grid took.
    QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, inCell);
    EXPECT_EQ(parent.got, (Got{{platform::WM_RBUTTONUP, packedCell}}));
}

// Screenshots for the record, written only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST(TextViewFrames, ScreenshotsInATotalFrameAndAProfileFrame)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    const std::filesystem::path out(folder);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    const std::filesystem::path start = std::filesystem::current_path();
    app.WriteProfileString("General", nullptr, nullptr, false, true);
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    app.GetMainFrame()->resize(1100, 720);
    auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(),
                                       "Harbour, north gate", 307, 307);
    auto* total = new CTotalDoc(3, site, "Night totals");
    total->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.0));
    total->GetInstrumentData()->AddTotalNumber(CParamDef(17, 2, 1), std::make_unique<CNumber>(79.5));
    auto* profile = new CProfileDoc(1, site, "Night profile", 136, 136);
    CInstrumentData& data = *profile->GetInstrumentData();
    AddRegularTime(data, kStart2024, 1.0, 600);
    std::vector<double> v(600);
    for (int i = 0; i < 600; ++i)
        v[static_cast<std::size_t>(i)] = 45.0 + (i * 37 % 200) * 0.1;
    AddSeries(data, Level(15), v);
    AddTotal(data, Level(15), 55.2);
    AddTotal(data, Level(17), 64.9);
    data.AddTotalDateTime(CParamDef(30), std::make_unique<CDateTime>(kStart2024 + 321.0));

    auto open = [&](CTreeItem* node) -> CProfileTextView* {
        EXPECT_TRUE(node->Open());
        QApplication::processEvents();
        for (platform::DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<CProfileTextView*>(v))
                return view;
        return nullptr;
    };
    CProfileTextView* totalView = open(total);
    ASSERT_NE(totalView, nullptr);
    app.GetMainFrame()->MdiArea()->activeSubWindow()->showMaximized();
    QApplication::processEvents();
    app.GetMainFrame()->grab().save(QString::fromStdString((out / "text-view-total-frame.png").string()));
    CProfileTextView* profileText = open(profile);
    ASSERT_NE(profileText, nullptr);
    // The profile's cursor moves: the text view follows.
    CHistoryView* history = nullptr;
    for (platform::DocumentView* v : profile->GetViews())
        if (auto* h = dynamic_cast<CHistoryView*>(v))
            history = h;
    ASSERT_NE(history, nullptr);
    // The profile's own cursor moves (as the keys move it): it tells the text view.
    history->GetGraph()->SetCursorIndex(321);
    EXPECT_EQ(profileText->GetCells().m_nCursor, 321);
    app.GetMainFrame()->MdiArea()->activeSubWindow()->showMaximized();
    QApplication::processEvents();
    app.GetMainFrame()->grab().save(QString::fromStdString((out / "text-view-profile-frame.png").string()));
    app.GetMainFrame()->close();
    app.ExitInstance();
    std::filesystem::current_path(start);
}

TEST_F(TextViewTest, CursorKeptInTheViewRecordsSecondCursorField)
{
    auto* data = new CInstrumentData(1);
    AddRegularTime(*data, kStart2024, 1.0, 10);
    AddSeries(*data, Level(15), {40, 41, 42, 43, 44, 45, 46, 47, 48, 49});
    CProfileDoc doc(nullptr, nullptr, data, "Night");
    {
        auto view = Open(doc, false);
        view->GetCells().m_nCursor = 8;
        view->SaveViewSettings();
        ASSERT_EQ(doc.GetViewSettings().size(), 1u);
        const CViewSettings& record = *doc.GetViewSettings()[0];
        EXPECT_EQ(record.m_strName, "CProfileTextView");
        EXPECT_EQ(record.m_values, (std::array<std::int32_t, 5>{-1, 8, 0, -1, -1}));
        EXPECT_TRUE(doc.IsModified());
    }
    auto again = Open(doc, false);
    EXPECT_EQ(again->GetCells().m_nCursor, 8);
    EXPECT_EQ(Cell(*again, 1, 3), "48.0");
}

TEST_F(TextViewTest, PropertiesFromADoubleClickKeepToneColumnsBehindAndSaveTheList)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    CInstrumentData& data = *doc->GetInstrumentData();
    data.AddTotalNumber(CParamDef(96), std::make_unique<CNumber>(3.0));
    data.AddTotalNumber(CParamDef(110), std::make_unique<CNumber>(2.0)); // shown, but not exactly 1.0
    auto view = Open(*doc);
    ASSERT_EQ(view->GetCells().m_columns.size(), 3u);
    EXPECT_EQ(view->GetCells().m_visible.size(), 4u); // label, Leq, Max, Tone Penalty
    int opened = 0;
    std::vector<CParamDef> offered;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        ++opened;
        auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(0));
        ASSERT_NE(legend, nullptr);
        EXPECT_EQ(legend->m_nFlags, 514);
        offered = legend->m_chosen;
        if (auto* save = dynamic_cast<QCheckBox*>(legend->GetDlgItem(1209)))
            save->setChecked(true);
        sheet.PressOK();
    };
    CZRGXGridWnd& grid = view->GetGridWnd();
    const QPoint at = CellCentre(grid, 1, 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, grid.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&grid, &click);
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(offered, (std::vector<CParamDef>{CParamDef(15, 2, 1), CParamDef(17, 2, 1)}));
    const std::vector<CParamDef> expected = {CParamDef(15, 2, 1), CParamDef(17, 2, 1), CParamDef(96)};
    EXPECT_EQ(view->GetCells().m_columns, expected);
    EXPECT_EQ(LoadParamDefList(DocSection(view->GetDocKind()), "TextView PDefs"), expected);
    EXPECT_EQ(view->GetCells().m_visible.size(), 4u);
    GetMainApp().WriteProfileString(DocSection(view->GetDocKind()), nullptr, nullptr, false, true);
}

// A double click that the grid uses itself stays the grid's: on the boundary between two headers it
// gives the column its default width and opens no sheet. Only what the grid leaves, the grey area past
// the cells, goes on to the view: a double click there opens Properties, a right click the menu.
TEST_F(TextViewTest, BoundaryDoubleClickSizesTheColumnOnlyAndTheGreyAreaReachesTheView)
{
    if (!GXGetControlFactory())
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    ASSERT_EQ(grid.GetColCount(), 3u);
    int sheets = 0, menus = 0;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        ++sheets;
        sheet.PressCancel();
    };
    CProfileTextView::s_runMenu = [&](QMenu&, QPoint) -> unsigned {
        ++menus;
        return 0;
    };
    auto hitAt = [&](QPoint at) {
        ROWCOL row = 0, col = 0;
        return grid.HitTest(at.x(), at.y(), row, col, nullptr);
    };

    // The boundary between the LAeq and the LAFmax header.
    const GXRect header = grid.CalcRectFromRowCol(0, 2);
    const QPoint boundary(header.right, (header.top + header.bottom) / 2);
    ASSERT_EQ(hitAt(boundary), GX_HITCOLBORDER);
    ASSERT_NE(grid.GetColWidth(2), grid.GetDefaultColWidth());
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, boundary);
    EXPECT_EQ(grid.GetColWidth(2), grid.GetDefaultColWidth());
    EXPECT_EQ(sheets, 0);

    const GXRect last = grid.CalcRectFromRowCol(3, grid.GetColCount());
    const QPoint grey(std::min(last.right + 30, grid.width() - 30), (last.top + last.bottom) / 2);
    ASSERT_LT(last.right + 5, grey.x());
    ASSERT_EQ(hitAt(grey), GX_HITNONE);
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, grey);
    EXPECT_EQ(sheets, 1);
    QTest::mouseClick(&grid, Qt::RightButton, Qt::NoModifier, grey);
    EXPECT_EQ(menus, 1);
    // A data cell's right click is its row object's: one menu, not a second one from the view.
    QTest::mouseClick(&grid, Qt::RightButton, Qt::NoModifier, CellCentre(grid, 2, 2));
    EXPECT_EQ(menus, 2);
    CHistorySheet::s_whileOpen = nullptr;
}

// The table shows the measurement; laying it out (on opening and again on a new scaling) is no change
// of the user's: Ctrl+Z and Alt+Backspace leave it as it was. A column the user widens afterwards is
// the user's, and Ctrl+Z takes it back.
TEST_F(TextViewTest, UndoKeysLeaveTheLaidOutTable)
{
    // The program sets up the grid library before any window: the grids have undo.
    if (!GXGetControlFactory())
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    ASSERT_EQ(grid.GetColCount(), 3u);
    ASSERT_EQ(grid.GetRowCount(), 3u);
    grid.setFocus();
    QApplication::processEvents();
    auto undoKeys = [&] {
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(&grid, Qt::Key_Backspace, Qt::AltModifier);
        }
        QApplication::processEvents();
    };
    auto expectLaidOut = [&](const char* when) {
        EXPECT_EQ(grid.GetColCount(), 3u) << when;
        EXPECT_EQ(grid.GetRowCount(), 3u) << when;
        EXPECT_EQ(Cell(*view, 1, 2), "61.0") << when;
        EXPECT_EQ(Cell(*view, 0, 2), CParamDef(15, 2, 1).GetName() + "\r\n[dB]") << when;
    };
    undoKeys();
    expectLaidOut("after opening");

    const int width = grid.GetColWidth(2);
    const GXRect header = grid.CalcRectFromRowCol(0, 2);
    const int y = (header.top + header.bottom) / 2;
    QTest::mousePress(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(header.right, y));
    QTest::mouseMove(&grid, QPoint(header.right + 20, y));
    QTest::mouseMove(&grid, QPoint(header.right + 40, y));
    QTest::mouseRelease(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(header.right + 40, y));
    QApplication::processEvents();
    ASSERT_EQ(grid.GetColWidth(2), width + 40);
    QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid.GetColWidth(2), width);
    expectLaidOut("after the user's width was taken back");

    view->OnUpdate(nullptr, CProfileTextView::kHintScaling, nullptr);
    undoKeys();
    expectLaidOut("after a new layout");
}

// The chosen columns of a tabular view kept in the shared settings under its column mask: a save
// reads back whole, also the column of the mask's top bit, and only one-bit ids inside the mask count.
TEST(GridBaseView, VisibleColumnsReadBackForEveryBitOfTheMask)
{
    struct Table : CZRGridBaseView {
        int GetColumnMask() override { return static_cast<int>(0x80000003u); }
        bool FillTableLines(std::vector<std::string>&, std::vector<int>&) override { return true; }
        bool FillTableRows(std::vector<std::string>&) override { return true; }
        int GetColumnId(int) override { return -1; }
        CGridObject* GetRowObject(int) override { return nullptr; }
        std::vector<int>& Visible() { return m_visibleColumns; }
    };
    const char* section = "Table columns";
    const std::string entry = std::to_string(static_cast<int>(0x80000003u));
    Table saved;
    saved.Visible() = {2, static_cast<int>(0x80000000u), 1};
    saved.SaveVisibleColumns(section);
    Table loaded;
    EXPECT_TRUE(loaded.LoadVisibleColumns(section));
    EXPECT_EQ(loaded.Visible(), saved.Visible());

    GetMainApp().WriteProfileString(section, entry.c_str(), "0,4,3,-1,x,1,-2147483648", true, false);
    Table filtered;
    EXPECT_TRUE(filtered.LoadVisibleColumns(section));
    EXPECT_EQ(filtered.Visible(), (std::vector<int>{1, static_cast<int>(0x80000000u)}));

    GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
    Table none;
    EXPECT_FALSE(none.LoadVisibleColumns(section));
    EXPECT_TRUE(none.Visible().empty());
}

// Keys in the table are the grid's, Tab too (it moves the current cell); the view takes only the
// space bar before the grid. A keyboard request for the context menu opens it at the client point
// (-1, -1) taken to the screen.
TEST_F(TextViewTest, TabInTheTableIsTheGridsAndTheKeyboardMenuOpensAtTheCorner)
{
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    auto view = Open(*doc);
    auto other = Open(*doc);
    CZRGXGridWnd& grid = view->GetGridWnd();
    Click(grid, CellCentre(grid, 1, 2), Qt::LeftButton);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    ASSERT_EQ(col, 2u);
    QTest::keyClick(&grid, Qt::Key_Tab);
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(col, 3u);

    QPoint at(0, 0);
    int menus = 0;
    CProfileTextView::s_runMenu = [&](QMenu&, QPoint global) -> unsigned {
        ++menus;
        at = global;
        return 0;
    };
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(view.get(), &request);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(at, view->mapToGlobal(QPoint(-1, -1)));
}

// A view derived from the text view that gives its own headers and cell texts has them in the table,
// in the copy (and printout) text and in the export alike.
TEST_F(TextViewTest, ADerivedViewsOwnTextsReachTheCopyAndTheExport)
{
    struct OwnTexts : CProfileTextView {
        std::string GetColumnHeader(int columnId, bool) const override
        {
            return columnId < 0 ? std::string() : "N" + std::to_string(columnId) + " [u]";
        }
        std::string GetCellText(int row, int columnId, CExportTo* writer, bool screen) const override
        {
            if (columnId < 0)
                return CProfileTextView::GetCellText(row, columnId, writer, screen);
            const std::string text = "r" + std::to_string(row) + "c" + std::to_string(columnId);
            if (writer)
                writer->WriteText(text);
            return text;
        }
    };
    std::unique_ptr<CTotalDoc> doc(NewSampleTotal());
    OwnTexts view;
    view.AttachDocument(doc.get());
    view.OnInitialUpdate();
    EXPECT_EQ(Cell(view, 1, 2), "r0c0");
    std::string text;
    ASSERT_TRUE(view.GetTableText(text));
    EXPECT_EQ(text, "\tN0\tN1\t\r\n\t[u]\t[u]\t\r\nValue\tr0c0\tr0c1\t\r\nTime\tr1c0\tr1c1\t\r\n"
                    "Date\tr2c0\tr2c1\t\r\n");
    const testenv::TempDir folder;
    const std::string path = (folder / "own.txt").string();
    view.ExportTo(path, false);
    std::ifstream in(path, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(body.find("N0 [u]\tN1 [u]"), std::string::npos) << body;
    EXPECT_NE(body.find("Value\tr0c0\tr0c1\r\nTime\tr1c0\tr1c1\r\nDate\tr2c0\tr2c1"), std::string::npos)
        << body;
}
