// Update hints between the views of one document: which views take a hint (view ids), what a
// receiving view repeats, and the hints that covered and merged cells send.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_hint.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_update_hint.h"
#include "grid/features/gx_user_select.h"
#include "grid/features/gx_sheet_frame.h"
#include "grid/features/gx_sort_info.h"
#include "platform/document.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// A view of the document that shows one grid and records the hint ids it is told.
class HintGridView : public platform::DocumentView {
public:
    explicit HintGridView(platform::Document* doc) : grid(&wnd, doc) {}
    void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        if (object && object->IsKindOf(ARCHIVE_CLASS(CGXGridHint)))
            ids.push_back(static_cast<CGXGridHint*>(object)->m_id);
        grid.OnGridUpdate(sender, hint, object);
    }
    grid_test::FakeWindow wnd;
    CGXGridCore grid;
    std::vector<std::uint32_t> ids;
};

// Two grids in one document, each shown in two views: views "1a" and "1b" share grid 1's data
// (view id 1), "2a" and "2b" grid 2's (view id 2).
class HintViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        for (int i = 0; i < 4; ++i) {
            views.push_back(std::make_unique<HintGridView>(&doc));
            CGXGridCore& g = views.back()->grid;
            if (i % 2 == 1)
                g.SetParam(views[i - 1]->grid.GetParam(), false);
            g.InstallCommandFactory();
            g.InstallCoveredCells();
            g.InstallMergeCells();
            g.InstallUpdateHint();
            g.OnGridInitialUpdate();
            g.SetViewID(i / 2 + 1);
            g.SetHintView(views.back().get());
            g.SetHintSwitch(true);
            doc.AddView(views.back().get());
        }
        for (int i = 0; i < 4; i += 2) {
            views[i]->grid.SetRowCount(20, 0);
            views[i]->grid.SetColCount(8, 0);
        }
        for (auto& v : views) {
            v->grid.SetCurrentCell(9, 2, 0);
            v->ids.clear();
        }
    }
    void TearDown() override
    {
        for (auto& v : views)
            doc.RemoveView(v.get());
    }
    CGXGridCore& G(int i) { return views[i]->grid; }
    // The current rows of the four views, "1a 1b 2a 2b".
    std::string CurrentRows()
    {
        std::string out;
        for (auto& v : views) {
            ROWCOL r = 0, c = 0;
            out += (out.empty() ? "" : " ") + (v->grid.GetCurrentCell(r, c) ? std::to_string(r) : "-");
        }
        return out;
    }

    platform::Document doc;
    std::vector<std::unique_ptr<HintGridView>> views;
};

TEST_F(HintViews, AHintIsTakenOnlyByTheViewsOfItsViewId)
{
    // Rows 2 to 4 removed: a view that takes the hint moves its current cell from row 9 to row 6.
    struct Case {
        std::int32_t viewId;
        const char* rows;
    } cases[] = {{2, "9 9 6 6"}, {1, "6 6 9 9"}, {GX_ALLVIEWS, "6 6 6 6"}, {3, "9 9 9 9"}};
    for (const Case& c : cases) {
        TearDown();
        views.clear();
        SetUp();
        CGXGridHint hint(gxHintUpdateRemoveRows, c.viewId);
        hint.nRow1 = 2;
        hint.nRow2 = 4;
        for (auto& v : views)
            v->grid.OnGridUpdate(nullptr, 0, &hint);
        EXPECT_EQ(CurrentRows(), c.rows) << c.viewId;
    }
}

TEST_F(HintViews, AnOperationInOneViewIsRepeatedByTheOtherViewOfTheSameGrid)
{
    ASSERT_TRUE(G(2).RemoveRows(2, 4));
    // Grid 2's other view stores its edit first and then moves its current cell; grid 1's views hear
    // the hints and leave theirs alone.
    const std::vector<std::uint32_t> removal{gxHintTransferCurrentCell, gxHintUpdateRemoveRows};
    EXPECT_EQ(CurrentRows(), "9 9 6 6");
    EXPECT_TRUE(views[2]->ids.empty()) << "the sender is not told";
    EXPECT_EQ(views[3]->ids, removal);
    EXPECT_EQ(views[0]->ids, removal);

    // Hints repeat only the display part: the receiving view sends nothing on.
    views[0]->ids.clear();
    views[3]->ids.clear();
    ASSERT_TRUE(G(3).InsertRows(1, 2));
    EXPECT_EQ(CurrentRows(), "9 9 8 8");
    EXPECT_EQ(views[2]->ids, (std::vector<std::uint32_t>{gxHintTransferCurrentCell, gxHintUpdateInsertRows}));
    EXPECT_TRUE(views[3]->ids.empty());

    // Without the hint switch nothing leaves the view.
    for (auto& v : views)
        v->ids.clear();
    G(3).SetHintSwitch(false);
    ASSERT_TRUE(G(3).InsertRows(1, 1));
    EXPECT_EQ(CurrentRows(), "9 9 8 9");
    for (auto& v : views)
        EXPECT_TRUE(v->ids.empty());
}

TEST_F(HintViews, CoveredAndMergedCellsTellTheOtherViews)
{
    // A covering over the current cell of the other view moves that view's current cell to the
    // covering's top-left cell.
    ASSERT_TRUE(G(2).SetCoveredCellsRowCol(8, 1, 10, 3));
    EXPECT_EQ(views[3]->ids, std::vector<std::uint32_t>{gxHintUpdateCoveredCellsRowCol});
    EXPECT_EQ(CurrentRows(), "9 9 8 8");

    // A merge that grows at once tells the others what to redraw.
    G(0).SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    ASSERT_TRUE(G(0).SetStyleRange(CGXRange(1, 1, 1, 4), merge));
    views[1]->ids.clear();
    for (ROWCOL c = 1; c <= 3; ++c)
        G(0).SetValueRange(CGXRange(1, c, 1, c), "A", 0, 0);
    const std::vector<std::uint32_t>& told = views[1]->ids;
    EXPECT_NE(std::find(told.begin(), told.end(), gxHintRedrawMergedCells), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), gxHintUpdateStyleRange), told.end());
    CGXRange span;
    ASSERT_TRUE(G(1).m_pMergeCellsImp->GetMergedCellsRowCol(&G(1), 1, 2, span, 0)) << "shared by the views";
    EXPECT_EQ(span.right, 3u);
}

bool Told(const std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(HintViews, ZoomRecalculationFrameLockAndSortsReachTheOtherViewOfTheGrid)
{
    // The zoom: set (hint 20) and updated (hint 19); the properties that hold it are shared, and
    // so is the zoom itself (plain windows, not panes of one splitter).
    G(0).GetParam()->m_bZoomAllViews = true;
    G(0).SetZoom(150);
    EXPECT_TRUE(Told(views[1]->ids, gxHintSetZoom));
    EXPECT_TRUE(Told(views[1]->ids, gxHintUpdateZoom));
    EXPECT_EQ(G(1).GetZoom(), 150);
    EXPECT_EQ(G(2).GetZoom(), 100) << "another grid keeps its zoom";

    views[1]->ids.clear();
    EXPECT_TRUE(G(0).Recalc());
    EXPECT_EQ(views[1]->ids, std::vector<std::uint32_t>{gxHintRecalc});
    views[0]->ids.clear();
    CGXGridHint recalc(gxHintRecalc, GX_ALLVIEWS);
    G(1).OnGridUpdate(nullptr, 0, &recalc);
    EXPECT_TRUE(views[0]->ids.empty()) << "a view repeating a hint sends none";

    // The selection frame's lock (hint 30): the other view's frame is locked as well.
    for (int i : {0, 1}) {
        G(i).InstallExcelLikeFrame();
    }
    views[1]->ids.clear();
    {
        CGXLockSelectionFrame lock(&G(0));
    }
    EXPECT_TRUE(views[1]->ids.empty()) << "without the frame setting nothing is told";
    G(0).GetParam()->m_bSelectionFrame = true;
    EXPECT_FALSE(G(0).LockSelectionFrame(true));
    EXPECT_EQ(views[1]->ids, std::vector<std::uint32_t>{gxHintLockSelectionFrame});
    EXPECT_TRUE(G(1).LockSelectionFrame(false, false, false)) << "locked by the hint";

    // Sorting rows (hint 31) and columns (hint 32): the other view redraws the range.
    for (int i : {0, 1})
        G(i).InstallSort();
    G(0).SetValueRange(CGXRange(1, 1, 1, 1), "b");
    G(0).SetValueRange(CGXRange(2, 1, 2, 1), "a");
    views[1]->ids.clear();
    ASSERT_TRUE(G(0).MoveDataRows({1, 0}, CGXRange(1, 1, 2, 8)));
    EXPECT_TRUE(Told(views[1]->ids, gxHintUpdateMoveDataRows));
    EXPECT_EQ(G(1).GetValueRowCol(1, 1), "a");
    views[1]->ids.clear();
    ASSERT_TRUE(G(0).MoveDataCols({1, 0}, CGXRange(1, 1, 20, 2)));
    EXPECT_TRUE(Told(views[1]->ids, gxHintUpdateMoveDataCols));
}

// Without the optimized update, a new row height or column width redraws the whole view and tells
// the other views of the grid so, before it tells them the sizes that changed; a view that takes
// the sizes redraws without telling anyone again.
TEST_F(HintViews, ANewSizeRedrawsTheOtherViewsBeforeTheyTakeTheSizes)
{
    struct Case {
        const char* what;
        std::function<bool()> change;
        std::uint32_t sizes;
    } cases[] = {
        {"row", [this] { return G(0).SetRowHeight(3, 4, 30); }, gxHintUpdateChangedRowHeights},
        {"column", [this] { return G(0).SetColWidth(2, 2, 90); }, gxHintUpdateChangedColWidths},
        {"default row", [this] { return G(0).SetDefaultRowHeight(25); }, gxHintUpdateChangedRowHeights},
        {"default column", [this] { return G(0).SetDefaultColWidth(70); }, gxHintUpdateChangedColWidths}};
    for (const Case& c : cases) {
        views[0]->ids.clear();
        views[1]->ids.clear();
        ASSERT_TRUE(c.change()) << c.what;
        const std::vector<std::uint32_t>& told = views[1]->ids;
        const auto redraw = std::find(told.begin(), told.end(), gxHintRedraw);
        EXPECT_EQ(std::count(told.begin(), told.end(), gxHintRedraw), 1) << c.what;
        EXPECT_TRUE(views[0]->ids.empty()) << c.what;
        EXPECT_LT(redraw, std::find(told.begin(), told.end(), c.sizes)) << c.what;
        EXPECT_EQ(G(1).GetRowHeight(3), G(0).GetRowHeight(3)) << c.what;
        EXPECT_EQ(G(1).GetColWidth(2), G(0).GetColWidth(2)) << c.what;
    }
}

// A transaction rolled back is recalculated like an undo: the other view of the grid hears it.
TEST_F(HintViews, ARollbackRecalculatesInTheOtherViewAsAnUndoDoes)
{
    for (bool rollback : {false, true}) {
        G(0).BeginTrans("Heights");
        ASSERT_TRUE(G(0).SetRowHeight(3, 3, 40));
        G(0).CommitTrans();
        if (rollback) {
            G(0).BeginTrans("Heights");
            ASSERT_TRUE(G(0).SetRowHeight(3, 3, 60));
        }
        views[1]->ids.clear();
        if (rollback)
            G(0).Rollback();
        else
            ASSERT_TRUE(G(0).Undo());
        EXPECT_TRUE(Told(views[1]->ids, gxHintRecalc)) << rollback;
        EXPECT_EQ(G(1).GetRowHeight(3), rollback ? 40 : G(1).GetDefaultRowHeight()) << rollback;
    }
}

// Replace All and clearing cells end with a recalculation that the other view of the grid hears.
TEST_F(HintViews, ReplaceAllAndClearingCellsRecalculateInTheOtherView)
{
    G(0).InstallFindReplace();
    G(0).InstallClearCells();
    G(0).SetValueRange(CGXRange(9, 2, 9, 2), "alpha");
    G(0).SetValueRange(CGXRange(12, 2, 12, 2), "gamma");
    views[1]->ids.clear();
    G(0).OnReplaceAll("a", "o", false);
    EXPECT_TRUE(Told(views[1]->ids, gxHintRecalc));

    views[1]->ids.clear();
    CGXRangeList cells;
    cells.AddTail(CGXRange(12, 2, 12, 2));
    ASSERT_TRUE(G(0).ClearCells(cells, false));
    EXPECT_EQ(G(1).GetValueRowCol(12, 2), "");
    EXPECT_TRUE(Told(views[1]->ids, gxHintRecalc));
}

// A pane of a two-pane splitter: the other pane scrolls with it.
class HintPaneWindow : public grid_test::FakeWindow {
public:
    bool IsSplitterPane() const override { return true; }
    GXWindowHandle GetSplitterNeighbour(bool vertical) const override
    {
        return vertical ? rowNeighbour : colNeighbour;
    }
    GXWindowHandle rowNeighbour = nullptr, colNeighbour = nullptr;
};

TEST(HintPanes, ScrollingOnePaneVerticallyScrollsThePaneBesideIt)
{
    grid_test::PinGridEnvironment();
    platform::Document doc;
    struct PaneView : platform::DocumentView {
        explicit PaneView(platform::Document* d) : grid(&wnd, d) {}
        void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                              platform::ArchiveObject* o) override
        {
            grid.OnGridUpdate(sender, hint, o);
        }
        HintPaneWindow wnd;
        CGXGridCore grid;
    } left(&doc), right(&doc), alone(&doc);
    for (PaneView* v : {&left, &right, &alone}) {
        if (v != &left)
            v->grid.SetParam(left.grid.GetParam(), false);
        v->grid.InstallUpdateHint();
        v->grid.OnGridInitialUpdate();
        v->grid.SetHintView(v);
        v->grid.SetHintSwitch(true);
        doc.AddView(v);
    }
    left.grid.SetRowCount(200, 0);
    left.wnd.rowNeighbour = right.wnd.GetHandle();
    right.wnd.rowNeighbour = left.wnd.GetHandle();
    ASSERT_TRUE(left.grid.SetTopRow(40, GX_UPDATENOW));
    EXPECT_EQ(right.grid.GetTopRow(), 40u);
    EXPECT_EQ(alone.grid.GetTopRow(), 1u) << "only the pane named in the hint follows";
    ASSERT_TRUE(right.grid.SetTopRow(7, GX_UPDATENOW));
    EXPECT_EQ(left.grid.GetTopRow(), 7u);
    // A pane without a neighbour sends nothing.
    alone.grid.SetTopRow(90, GX_UPDATENOW);
    EXPECT_EQ(left.grid.GetTopRow(), 7u);
    for (PaneView* v : {&left, &right, &alone})
        doc.RemoveView(v);
}

// A scroll by direction (an auto-scroll step) reaches the pane that scrolls with it through the
// scroll pair sender, by the scroll's type: the grid's top row (left column) with flags 2.
TEST(HintPanes, AScrollStepTellsThePaneBesideItThroughTheScrollPair)
{
    grid_test::PinGridEnvironment();
    struct Senders : CGXGridUpdateHintImp {
        std::string told;
        bool HintSyncScroll(CGXGridCore* grid, int type) override
        {
            told += "pair " + std::to_string(type) + ";";
            return CGXGridUpdateHintImp::HintSyncScroll(grid, type);
        }
        bool HintTopRow(CGXGridCore* grid, std::uint32_t row, int flags) override
        {
            told += "top row;";
            return CGXGridUpdateHintImp::HintTopRow(grid, row, flags);
        }
        bool HintLeftCol(CGXGridCore* grid, std::uint32_t col, int flags) override
        {
            told += "left column;";
            return CGXGridUpdateHintImp::HintLeftCol(grid, col, flags);
        }
    };
    platform::Document doc;
    struct PaneView : platform::DocumentView {
        explicit PaneView(platform::Document* d) : grid(&wnd, d) {}
        void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                              platform::ArchiveObject* o) override
        {
            if (o && o->IsKindOf(ARCHIVE_CLASS(CGXGridHint))) {
                const auto& h = *static_cast<CGXGridHint*>(o);
                seen += std::to_string(h.m_id) + " row " + std::to_string(h.nRow1) + " col " +
                        std::to_string(h.nCol1) + " flags " + std::to_string(h.flags) + ";";
            }
            grid.OnGridUpdate(sender, hint, o);
        }
        HintPaneWindow wnd;
        CGXGridCore grid;
        std::string seen;
    } left(&doc), right(&doc);
    auto* senders = new Senders;
    left.grid.m_pUpdateHintImp = senders;
    left.grid.AddAutoDeleteObject(senders);
    right.grid.InstallUpdateHint();
    for (PaneView* v : {&left, &right}) {
        if (v == &right)
            v->grid.SetParam(left.grid.GetParam(), false);
        v->grid.OnGridInitialUpdate();
        v->grid.SetHintView(v);
        v->grid.SetHintSwitch(true);
        doc.AddView(v);
    }
    left.grid.SetRowCount(200, 0);
    left.grid.SetColCount(60, 0);
    left.wnd.rowNeighbour = right.wnd.GetHandle();
    left.wnd.colNeighbour = right.wnd.GetHandle();
    right.seen.clear();
    EXPECT_TRUE(left.grid.DoScroll(GX_DOWN, 5));
    EXPECT_TRUE(left.grid.DoScroll(GX_RIGHT, 4));
    EXPECT_EQ(senders->told, "pair 3;pair 4;");
    EXPECT_EQ(right.seen, std::to_string(gxHintSyncTopRow) + " row 6 col 0 flags 2;" +
                              std::to_string(gxHintSyncLeftCol) + " row 0 col 5 flags 2;");
    EXPECT_EQ(right.grid.GetTopRow(), 6u);
    EXPECT_EQ(right.grid.GetLeftCol(), 5u);
    // Outside a splitter nothing is sent.
    left.wnd.rowNeighbour = nullptr;
    right.seen.clear();
    left.grid.DoScroll(GX_UP, 2);
    EXPECT_EQ(right.seen, "");
    for (PaneView* v : {&left, &right})
        doc.RemoveView(v);
}

TEST_F(HintViews, HintsThatAreNoGridHintsOrCarryUnknownIdsAreIgnored)
{
    platform::ArchiveObject other;
    G(1).OnGridUpdate(nullptr, 0, &other);
    G(1).OnGridUpdate(nullptr, 0, nullptr);
    for (std::uint32_t id : {0u, 37u, 0xFFFFFFFFu}) {
        CGXGridHint hint(id, GX_ALLVIEWS);
        hint.nRow1 = 1;
        hint.nRow2 = 5;
        G(1).OnGridUpdate(nullptr, 0, &hint);
    }
    EXPECT_EQ(CurrentRows(), "9 9 9 9");
}

// A grid that overrides the receiving end hears every hint that a view passes to the grid.
TEST(HintReceiver, AViewsUpdateHandlerReachesTheOverriddenReceivingEnd)
{
    grid_test::PinGridEnvironment();
    struct Receiving : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<std::intptr_t> heard;
        void OnHintUpdate(platform::DocumentView* sender, std::intptr_t hint,
                          platform::ArchiveObject* object) override
        {
            heard.push_back(hint);
            CGXGridCore::OnHintUpdate(sender, hint, object);
        }
    };
    grid_test::FakeWindow wnd;
    Receiving grid(&wnd);
    grid.OnGridInitialUpdate();
    CGXGridHint hint(gxHintUpdateRemoveRows, GX_ALLVIEWS);
    grid.OnGridUpdate(nullptr, 7, &hint);
    grid.OnGridUpdate(nullptr, 9, nullptr);
    EXPECT_EQ(grid.heard, (std::vector<std::intptr_t>{7, 9}));
}

// While the core's hint switch is off, the updates hand nothing to the update-hint feature and
// the operations that answer a hint's result answer as without one; switched on, each is handed.
TEST(HintSwitch, UpdatesHandHintsOnlyWhileTheSwitchIsOn)
{
    grid_test::PinGridEnvironment();
    struct Counting : CGXGridUpdateHintImp {
        int handed = 0;
        bool HintRowCount(CGXGridCore*, std::uint32_t, int) override { return ++handed, true; }
        bool HintInsertRows(CGXGridCore*, std::uint32_t, std::uint32_t, int) override
        {
            return ++handed, true;
        }
        bool HintFrozenRows(CGXGridCore*, std::uint32_t, std::uint32_t, int) override
        {
            return ++handed, true;
        }
        bool HintChangedRowHeights(CGXGridCore*, std::uint32_t, std::uint32_t, const int*, int) override
        {
            return ++handed, true;
        }
        bool HintReadOnly(CGXGridCore*, bool) override { return ++handed, true; }
    };
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    auto* hints = new Counting;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.OnGridInitialUpdate();
    auto changes = [&] {
        grid.SetRowCount(grid.GetRowCount() + 5);
        grid.InsertRows(2, 1);
        grid.SetFrozenRows(grid.GetFrozenRows() + 1);
        grid.SetRowHeight(2, 3, 30);
        return grid.UpdateReadOnly(false, true);
    };
    EXPECT_FALSE(changes()) << "no hint answers";
    EXPECT_EQ(hints->handed, 0);
    grid.SetHintSwitch(true);
    EXPECT_TRUE(changes());
    EXPECT_EQ(hints->handed, 5);
}

// Coverings and selection changes hand their hints to the hint feature only while the switch is on.
TEST(HintSwitch, CoveringsAndSelectionsHandHintsOnlyWhileTheSwitchIsOn)
{
    grid_test::PinGridEnvironment();
    struct Recording : CGXGridUpdateHintImp {
        std::vector<std::string> handed;
        bool HintCoveredCells(CGXGridCore*, const CGXRange&, int) override
        {
            return handed.push_back("covered"), true;
        }
        bool HintChangedSelection(CGXGridCore*, const CGXRange*, const CGXRange*) override
        {
            return handed.push_back("changed selection"), true;
        }
        bool HintSelectionList(CGXGridCore*, const CGXRange&, const CGXRangeList*) override
        {
            return handed.push_back("selection list"), true;
        }
        bool HintSelectionReset(CGXGridCore*) override { return handed.push_back("selection reset"), true; }
    };
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    auto* hints = new Recording;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.InstallCoveredCells();
    grid.InstallUserSelectRange();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10);
    grid.SetColCount(10);
    auto changes = [&] {
        grid.SetCoveredCellsRowCol(2, 2, 3, 3);
        grid.SetCoveredCellsRowCol(2, 2, 2, 2);
        ROWCOL row = 5, col = 5;
        grid.m_pUserSelectRangeImp->OnStartSelection(&grid, row, col, 0, platform::Point{0, 0});
        grid.m_pUserSelectRangeImp->OnEndSelection(&grid, 0, 0, 0);
        grid.SelectRange(CGXRange(7, 7, 8, 8));
        grid.RedrawSelection(true);
    };
    changes();
    EXPECT_EQ(hints->handed, std::vector<std::string>{});
    grid.SetHintSwitch(true);
    changes();
    // The click and the selected range first reset the selection they replace.
    EXPECT_EQ(hints->handed,
              (std::vector<std::string>{"covered", "covered", "selection reset", "changed selection",
                                        "selection reset", "selection list", "selection reset"}));
}

// Setting the top row or the left column hands the hint feature the new row (column) with the
// call's flags, and what the hint answers is what the call answers; a call that asks for no hint
// answers its own result.
TEST(HintSwitch, TheTopRowAndLeftColumnAnswerWhatTheirHintsAnswer)
{
    grid_test::PinGridEnvironment();
    struct Answering : CGXGridUpdateHintImp {
        bool answer = false;
        std::vector<std::string> told;
        bool HintTopRow(CGXGridCore*, std::uint32_t row, int flags) override
        {
            told.push_back("row " + std::to_string(row) + " flags " + std::to_string(flags));
            return answer;
        }
        bool HintLeftCol(CGXGridCore*, std::uint32_t col, int flags) override
        {
            told.push_back("col " + std::to_string(col) + " flags " + std::to_string(flags));
            return answer;
        }
    };
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    auto* hints = new Answering;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(200, 0);
    grid.SetColCount(60, 0);
    grid.SetHintSwitch(true);
    // (Invalidating sets the row at once and answers TRUE of itself; scrolling at once answers
    // whether the window scrolled.)
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        hints->answer = answer;
        hints->told.clear();
        EXPECT_EQ(grid.SetTopRow(40, GX_INVALIDATE), answer);
        EXPECT_EQ(grid.GetTopRow(), 40u);
        EXPECT_EQ(grid.SetLeftCol(answer ? 2 : 9, GX_UPDATENOW), answer);
        EXPECT_EQ(grid.SetTopLeftRowCol(answer ? 3 : 50, 1, GX_INVALIDATE), answer);
        const std::vector<std::string> told = {
            "row 40 flags 1", "col " + std::string(answer ? "2" : "9") + " flags 2",
            "row " + std::string(answer ? "3" : "50") + " flags 1", "col 1 flags 1"};
        EXPECT_EQ(hints->told, told);
        EXPECT_TRUE(grid.SetTopRow(7, GX_INVALIDATE, false)) << "no hint asked";
        EXPECT_EQ(hints->told.size(), 4u);
    }
}

} // namespace

// The hints of the row and column operations carry only the redraw flags (the low three bits).
TEST(HintSwitch, RowAndColumnHintsCarryOnlyTheRedrawFlags)
{
    grid_test::PinGridEnvironment();
    struct Flags : CGXGridUpdateHintImp {
        std::vector<int> seen;
        bool Note(int flags) { return seen.push_back(flags), true; }
        bool HintRowCount(CGXGridCore*, std::uint32_t, int f) override { return Note(f); }
        bool HintColCount(CGXGridCore*, std::uint32_t, int f) override { return Note(f); }
        bool HintInsertRows(CGXGridCore*, std::uint32_t, std::uint32_t, int f) override { return Note(f); }
        bool HintInsertCols(CGXGridCore*, std::uint32_t, std::uint32_t, int f) override { return Note(f); }
        bool HintRemoveRows(CGXGridCore*, std::uint32_t, std::uint32_t, const int*, int f) override
        {
            return Note(f);
        }
        bool HintRemoveCols(CGXGridCore*, std::uint32_t, std::uint32_t, const int*, int f) override
        {
            return Note(f);
        }
        bool HintFrozenRows(CGXGridCore*, std::uint32_t, std::uint32_t, int f) override { return Note(f); }
        bool HintFrozenCols(CGXGridCore*, std::uint32_t, std::uint32_t, int f) override { return Note(f); }
        bool HintTopRow(CGXGridCore*, std::uint32_t, int f) override { return Note(f); }
        bool HintLeftCol(CGXGridCore*, std::uint32_t, int f) override { return Note(f); }
    };
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    auto* hints = new Flags;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.OnGridInitialUpdate();
    grid.SetHintSwitch(true);
    const int flags = 0x1F9; // invalidate with bits above the redraw flags
    grid.SetRowCount(40, flags);
    grid.SetColCount(20, flags);
    grid.InsertRows(2, 1, nullptr, nullptr, nullptr, 0, flags);
    grid.InsertCols(2, 1, nullptr, nullptr, nullptr, 0, flags);
    grid.RemoveRows(3, 3, flags);
    grid.RemoveCols(3, 3, flags);
    grid.SetFrozenRows(1, 0, flags);
    grid.SetFrozenCols(1, 0, flags);
    grid.SetTopRow(5, flags);
    grid.SetLeftCol(4, flags);
    ASSERT_GE(hints->seen.size(), 10u);
    for (int seen : hints->seen)
        EXPECT_EQ(seen, 1);
}

// The merged and floated cells' hints carry the range their redraw was given, not the span it
// found there: the receiving views widen it by the shared span themselves. A floated span that
// grows is redrawn (and told) from its former extent.
TEST(HintSwitch, MergedAndFloatedHintsCarryTheRangeTheirRedrawWasGiven)
{
    grid_test::PinGridEnvironment();
    struct Ranges : CGXGridUpdateHintImp {
        std::string told;
        bool Note(const char* id, const CGXRange& r, int flags)
        {
            told += std::string(id) + " " + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                    std::to_string(r.bottom) + "," + std::to_string(r.right) + " flags " +
                    std::to_string(flags) + ";";
            return true;
        }
        bool HintMergedCells(CGXGridCore*, const CGXRange& r, int flags) override
        {
            return Note("29", r, flags);
        }
        bool HintFloatedCells(CGXGridCore*, const CGXRange& r, int flags) override
        {
            return Note("28", r, flags);
        }
    };
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    auto* hints = new Ranges;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.InstallMergeCells();
    grid.InstallFloatCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(4, 0);
    grid.SetColCount(6, 0);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE).SetValue("A");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 1, 4), merge));
    grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    grid.SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    ASSERT_TRUE(grid.EvalMergeCells(CGXRange().SetTable()));
    grid.SetHintSwitch(true);

    grid.RedrawMergedCells(1, 1, 1, 1, GX_INVALIDATE, true);
    EXPECT_EQ(hints->told, "29 1,1,1,1 flags 1;") << "the span reaches column 4";
    hints->told.clear();
    // (Evaluation held back, as while the user drags a selection: only these stores happen.)
    grid.m_bLockEvalFloatCells = true;
    ASSERT_TRUE(grid.UpdateFloatedCellsRange(3, 2, 3, 5, GX_UPDATENOW));
    ASSERT_TRUE(grid.UpdateFloatedCellsRange(3, 2, 3, 3, GX_UPDATENOW));
    grid.RedrawFloatedCells(3, 2, 3, 2, GX_INVALIDATE, true);
    EXPECT_EQ(hints->told, "28 3,2,3,2 flags 2;28 3,2,3,5 flags 2;28 3,2,3,2 flags 1;");
}

// A changed style range is redrawn in this view before the other views hear of it.
TEST(HintSwitch, AStyleRangeIsRedrawnBeforeItsHintGoes)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    struct Order : CGXGridUpdateHintImp {
        grid_test::FakeWindow* wnd = nullptr;
        int invalidationsAtHint = -1;
        bool HintStyleRange(CGXGridCore*, const CGXRange&, const CGXStyle*, int, int, int) override
        {
            invalidationsAtHint = wnd->invalidations;
            return true;
        }
    };
    CGXGridCore grid(&wnd);
    auto* hints = new Order;
    hints->wnd = &wnd;
    grid.m_pUpdateHintImp = hints;
    grid.AddAutoDeleteObject(hints);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10, 0);
    grid.SetColCount(4, 0);
    grid.SetHintSwitch(true);
    const int before = wnd.invalidations;
    ASSERT_TRUE(grid.SetValueRange(CGXRange(2, 2, 3, 3), "x", gxOverride, 0, GX_INVALIDATE));
    EXPECT_GT(wnd.invalidations, before);
    EXPECT_EQ(hints->invalidationsAtHint, wnd.invalidations) << "the hint went after the redraw";
}
