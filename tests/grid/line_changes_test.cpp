// Inserted and removed rows and columns headless: the data store's own undo log is handed its
// information and recording mode, the selection frame is locked for the time of the change, the
// status line tells what runs and is refreshed while cells are stored; a full redraw of the grid,
// and merged runs that the moved lines cut, merged again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_merge_cells.h"
#include "platform/clock.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// A data store with an undo log of its own: while recording, each removal or insertion becomes a
// piece of information that GetDataUndoInfo hands out. It tells what it is asked, and can refuse
// to remove or let time pass while it stores.
class LoggingData : public CGXData {
public:
    std::vector<std::string> calls;
    int mode = 0;
    bool refuseRemoval = false;
    bool askRefresh = true;
    platform::ManualClock* clock = nullptr;
    std::vector<std::unique_ptr<std::string>> made;

    int SetDataUndoMode(int m) override
    {
        calls.push_back("mode " + std::to_string(m));
        return std::exchange(mode, m);
    }
    void* GetDataUndoInfo() override
    {
        if (!pending)
            return nullptr;
        calls.push_back("get " + *pending);
        return std::exchange(pending, nullptr);
    }
    bool ApplyDataUndoInfo(void* info, bool undo, bool first) override
    {
        calls.push_back(std::string("apply ") + *static_cast<std::string*>(info) + (undo ? " undo" : "") +
                        (first ? " first" : " second"));
        return first && askRefresh;
    }
    void FreeDataUndoInfo(void* info) override
    {
        calls.push_back("free " + *static_cast<std::string*>(info));
    }
    bool IsCellChangedByData(ROWCOL row, ROWCOL col) override
    {
        calls.push_back("changed? " + std::to_string(row) + "," + std::to_string(col));
        return CGXData::IsCellChangedByData(row, col);
    }
    bool StoreRemoveRows(ROWCOL from, ROWCOL to) override
    {
        if (refuseRemoval) {
            Record("refused");
            return false;
        }
        Record("removed " + std::to_string(from) + "-" + std::to_string(to));
        return CGXData::StoreRemoveRows(from, to);
    }
    bool StoreInsertRows(ROWCOL row, ROWCOL count) override
    {
        Record("inserted " + std::to_string(row) + "+" + std::to_string(count));
        return CGXData::StoreInsertRows(row, count);
    }
    bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind) override
    {
        if (clock)
            clock->Advance(2000);
        return CGXData::StoreStyleRowCol(row, col, style, modifyType, kind);
    }
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) const override
    {
        if (clock)
            clock->Advance(2000);
        return CGXData::GetStyleRowCol(row, col, style, modifyType, kind);
    }

private:
    // What the store changes while recording is kept as one piece of information.
    void Record(const std::string& what)
    {
        calls.push_back(what + (mode ? " (recorded)" : ""));
        if (mode) {
            made.push_back(std::make_unique<std::string>(what));
            pending = made.back().get();
        }
    }
    std::string* pending = nullptr;
};

// A selection frame that tells when it is locked and unlocked.
class FrameLocks : public CGXAbstractGridExcelLikeFrameImp {
public:
    std::vector<std::string> locks;
    bool locked = false;
    void DrawFramePiece(CGXGridCore*, platform::DrawingContext&, const GXRect&, const CGXRange&,
                        unsigned) override
    {
    }
    void DrawSelectionFrame(CGXGridCore*, platform::DrawingContext*, unsigned) override {}
    void UpdateSelectionFrame(CGXGridCore*, platform::DrawingContext*, unsigned) override {}
    void RedrawSelectionFrame(CGXGridCore*, platform::DrawingContext*, unsigned) override {}
    bool LockSelectionFrame(CGXGridCore* grid, bool lock, bool) override
    {
        locks.push_back(std::string(lock ? "lock" : "unlock") + " with " +
                        std::to_string(grid->GetRowCount()) + " rows");
        return std::exchange(locked, lock);
    }
};

class LineChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCommandFactory();
        grid.SetParam(nullptr, true);
        grid.GetParam()->SetData(&data, false);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(8, 0);
        grid.SetColCount(3, 0);
        grid.SetValueRange(CGXRange(3, 1, 4, 3), "x");
        grid.GetParam()->EmptyUndoList();
        data.GetDataUndoInfo(); // what laying out the grid recorded
        data.calls.clear();
    }
    void TearDown() override { grid.GetParam()->EmptyUndoList(), grid.GetParam()->EmptyRedoList(); }

    LoggingData data;
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

using LineCalls = std::vector<std::string>;

TEST_F(LineChanges, TheStoresUndoLogGoesWithTheRemovedCellsAndComesBackWithTheirUndo)
{
    ASSERT_TRUE(grid.RemoveRows(3, 4));
    EXPECT_EQ(data.calls,
              (LineCalls{"mode 1", "removed 3-4 (recorded)", "mode 0", "get removed 3-4", "changed? 1,1"}))
        << "recorded while removing, kept with the cells' styles, the changed cells refreshed";

    data.calls.clear();
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(data.calls,
              (LineCalls{"apply removed 3-4 undo first", "mode 1", "inserted 3+2 (recorded)", "mode 0",
                         "apply removed 3-4 undo second", "get inserted 3+2", "changed? 1,1"}))
        << "handed back around the insertion, whose own information goes with the redo command; the refresh "
           "it asked for";
    EXPECT_EQ(grid.GetValueRowCol(4, 2), "x");

    // Asked for no refresh, the insertion refreshes nothing.
    ASSERT_TRUE(grid.RemoveRows(3, 4));
    data.askRefresh = false;
    data.calls.clear();
    ASSERT_TRUE(grid.Undo());
    const LineCalls tail(std::find(data.calls.begin(), data.calls.end(), "apply removed 3-4 undo second"),
                         data.calls.end());
    EXPECT_EQ(tail, (LineCalls{"apply removed 3-4 undo second", "get inserted 3+2"}));
}

TEST_F(LineChanges, TheStoresUndoLogIsFreedWhenNothingKeepsIt)
{
    const struct Case {
        const char* what;
        ROWCOL first, last;
        int cmdType;
        bool refuse;
        bool removed;
        LineCalls calls;
    } cases[] = {
        {"no undo recorded", 3, 4, 1, false, true, {"mode 0", "removed 3-4", "mode 0"}},
        {"cells' styles not kept",
         5,
         5,
         0,
         false,
         true,
         {"mode 1", "removed 5-5 (recorded)", "mode 0", "get removed 5-5", "free removed 5-5",
          "changed? 1,1"}},
        {"the store refuses",
         3,
         4,
         0,
         true,
         false,
         {"mode 1", "refused (recorded)", "mode 0", "get refused", "free refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.GetParam()->m_wRemoveRowsFlags = c.first == 5 ? 1 : 3;
        data.refuseRemoval = c.refuse;
        data.calls.clear();
        EXPECT_EQ(grid.RemoveRows(c.first, c.last, GX_INVALIDATE, c.cmdType), c.removed);
        EXPECT_EQ(data.calls, c.calls);
    }
    // An insertion the store refuses frees what it was handed.
    data.calls.clear();
    std::string info = "kept";
    grid.GetParam()->m_bLockReadOnly = true;
    grid.GetParam()->m_bReadOnly = true;
    EXPECT_FALSE(grid.InsertRows(2, 1, nullptr, nullptr, nullptr, 0, GX_INVALIDATE, 2, &info));
    EXPECT_EQ(data.calls, (LineCalls{"apply kept undo first", "mode 1", "mode 0", "free kept"}));
}

TEST_F(LineChanges, TheSelectionFrameIsLockedWhileLinesAreInsertedOrRemoved)
{
    FrameLocks frame;
    grid.m_pExcelLikeFrameImp = &frame;
    ASSERT_TRUE(grid.InsertRows(2, 2));
    ASSERT_TRUE(grid.RemoveCols(1, 1));
    ASSERT_TRUE(grid.InsertCols(1, 1));
    ASSERT_TRUE(grid.RemoveRows(2, 3));
    grid.m_pExcelLikeFrameImp = nullptr;
    EXPECT_EQ(frame.locks, (LineCalls{"lock with 8 rows", "unlock with 10 rows", "lock with 10 rows",
                                      "unlock with 10 rows", "lock with 10 rows", "unlock with 10 rows",
                                      "lock with 10 rows", "unlock with 8 rows"}));
}

// The status line, on a manual clock that the store moves on by a second for each style it
// stores and each removal.
class LineChangesShown : public LineChanges {
protected:
    void SetUp() override
    {
        LineChanges::SetUp();
        GXGetLibraryState()->LoadResourceStrings();
        GXGetLibraryState()->InstallLongOperation();
        GXGetLongOperationHooks().status = [this](const std::string& text) {
            return statuses.push_back(text), true;
        };
        data.clock = &clock;
    }
    void TearDown() override
    {
        GXGetLongOperationHooks() = {};
        GXGetLibraryState()->m_pLongOperationImp = nullptr; // the other tests run without it
        LineChanges::TearDown();
    }

    platform::ManualClock clock{5000};
    platform::ScopedClock useClock{clock};
    std::vector<std::string> statuses;
};

TEST_F(LineChangesShown, StoringInsertedCellsKeepsTheStatusLineGoing)
{
    CGXStyle a, b;
    a.SetValue("a");
    b.SetValue("b");
    // Rows 2 and 3 with cells in columns 1 and 2, and a row style for row 3.
    const CGXStyle* cells[] = {nullptr, &a, &b, nullptr, &b, nullptr};
    const CGXStyle* rowStyles[] = {nullptr, &a};
    ASSERT_TRUE(grid.InsertRows(2, 2, nullptr, cells, rowStyles, 3, GX_INVALIDATE, 1));
    EXPECT_EQ(statuses.size(), 5u) << "once for each stored style, then \"Done.\"";
    EXPECT_EQ(grid.GetValueRowCol(3, 1), "b");
    statuses.clear();
    const CGXStyle* colCells[] = {nullptr, nullptr, &a, &b};
    ASSERT_TRUE(grid.InsertCols(2, 2, nullptr, colCells, nullptr, 2, GX_INVALIDATE, 1));
    EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(LineChangesShown, ARemovalSaysWhatItRemoves)
{
    // Collecting the removed cells for undo takes its time.
    ASSERT_TRUE(grid.RemoveRows(6, 7));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front().rfind("Removing rows ...", 0), 0u) << statuses.front();
    statuses.clear();
    ASSERT_TRUE(grid.RemoveCols(2, 2));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front().rfind("Removing columns ...", 0), 0u) << statuses.front();
}

// A full redraw: nothing for no flags or while updates are locked; otherwise the first scrolled
// line kept within the table, the visible merged cells evaluated, the whole window invalidated and
// the scroll bars set for the table as it is now.
class FullRedraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallMergeCells();
        grid.OnGridInitialUpdate();
        grid.SetScrollBarMode(GX_SB_VERT, 1, true);
        grid.SetRowCount(100, 0);
        grid.SetColCount(6, 0);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        CGXStyle merge;
        merge.SetMergeCell(GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        // Changed while hidden, the run waits for its evaluation.
        wnd.visible = false;
        grid.SetStyleRange(CGXRange(1, 1, 3, 1), merge);
        grid.SetValueRange(CGXRange(1, 1, 3, 1), "A");
        wnd.visible = true;
        grid.SetTopRow(60, 0);
        grid.UpdateScrollbars();
    }
    std::string Span()
    {
        CGXRange r;
        if (!grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, 1, 1, r, 1))
            return "-";
        return std::to_string(r.top) + ".." + std::to_string(r.bottom);
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(FullRedraw, NothingWithoutFlagsOrWhileUpdatesAreLocked)
{
    ASSERT_TRUE(grid.GetData()->StoreRowCount(40));
    grid.Redraw(0);
    grid.GetParam()->m_bLockUpdate = true;
    grid.Redraw(GX_INVALIDATE);
    grid.GetParam()->m_bLockUpdate = false;
    EXPECT_EQ(wnd.invalidations, 0);
    EXPECT_EQ(grid.GetTopRow(), 60u);
    EXPECT_EQ(Span(), "-");
}

TEST_F(FullRedraw, ItKeepsTheTopRowInTheTableEvaluatesWhatIsShownAndErases)
{
    const int highestBefore = wnd.max[GX_SB_VERT];
    grid.SetLeftCol(6, 0);
    ASSERT_TRUE(grid.GetData()->StoreRowCount(40));
    ASSERT_TRUE(grid.GetData()->StoreColCount(3));
    grid.Redraw(GX_INVALIDATE);
    EXPECT_EQ(grid.GetTopRow(), 40u) << "past the last row";
    EXPECT_EQ(grid.GetLeftCol(), 3u);
    EXPECT_EQ(wnd.invalidations, 1);
    EXPECT_TRUE(wnd.erased);
    EXPECT_LT(wnd.max[GX_SB_VERT], highestBefore) << "the scroll bar follows the shorter table";
    grid.SetTopLeftRowCol(1, 1, 0);
    grid.Redraw(GX_INVALIDATE);
    EXPECT_EQ(Span(), "1..3") << "the merged run now shown is evaluated";
}

// Without a window that moves what it shows, an insertion or removal redraws the grid: the merged
// runs the moved lines cut are evaluated again where they are shown, as a rebuild (merging
// switched off and on) evaluates them.
class MovedRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        wnd.client = {0, 0, 1000, 400};
        grid.InstallCommandFactory();
        grid.InstallMergeCells();
        grid.InstallMoveRowsCols();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(30, 0);
        grid.SetColCount(9, 0);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        CGXStyle merge;
        merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        grid.SetStyleRange(CGXRange().SetTable(), merge);
        grid.SetValueRange(CGXRange(2, 2, 6, 2), "A");
        grid.SetValueRange(CGXRange(9, 3, 9, 7), "H");
        grid.GetParam()->EmptyUndoList();
    }
    // The merged blocks as they are stored ("t,l,b,r" once each), nothing evaluated.
    std::string Blocks()
    {
        std::string out;
        for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
            for (ROWCOL c = 1; c <= grid.GetColCount(); ++c) {
                CGXRange m;
                if (grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, r, c, m, -1) && m.top == r &&
                    m.left == c)
                    out += std::to_string(m.top) + "," + std::to_string(m.left) + "," +
                           std::to_string(m.bottom) + "," + std::to_string(m.right) + " ";
            }
        return out;
    }
    std::string Rebuilt()
    {
        grid.SetMergeCellsMode(GX_MERGE_DISABLED, false);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        grid.Redraw(GX_INVALIDATE);
        return Blocks();
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(MovedRuns, TheMovedPartOfARunIsMergedAgainAsARebuildMergesIt)
{
    const struct Case {
        const char* what;
        std::function<bool(CGXGridCore&)> change;
        const char* blocks;
    } cases[] = {
        {"a row inserted", [](CGXGridCore& g) { return g.InsertRows(4, 1); }, "2,2,3,2 5,2,7,2 10,3,10,7 "},
        {"a column inserted", [](CGXGridCore& g) { return g.InsertCols(5, 1); }, "2,2,6,2 9,3,9,4 9,6,9,8 "},
        {"a row removed", [](CGXGridCore& g) { return g.RemoveRows(3, 3); }, "2,2,5,2 8,3,8,7 "},
        {"a column removed", [](CGXGridCore& g) { return g.RemoveCols(4, 4); }, "2,2,6,2 9,3,9,6 "},
        // An empty row moved into the vertical run splits it; a row of the run moved away shortens it.
        {"a row moved into a run", [](CGXGridCore& g) { return g.MoveRows(7, 7, 4); }, "2,2,3,2 5,2,7,2 9,3,9,7 "},
        {"a row moved out of a run", [](CGXGridCore& g) { return g.MoveRows(4, 4, 8); }, "2,2,5,2 9,3,9,7 "},
        // A column moved out of the horizontal run, and an empty one moved into it.
        {"a column moved out of a run", [](CGXGridCore& g) { return g.MoveCols(5, 5, 9); }, "2,2,6,2 9,3,9,6 "},
        {"a column moved into a run", [](CGXGridCore& g) { return g.MoveCols(8, 8, 4); }, "2,2,6,2 9,5,9,8 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.Redraw(GX_INVALIDATE);
        ASSERT_EQ(Blocks(), "2,2,6,2 9,3,9,7 ");
        ASSERT_TRUE(c.change(grid));
        EXPECT_EQ(Blocks(), c.blocks);
        EXPECT_EQ(Rebuilt(), c.blocks);
        ASSERT_TRUE(grid.Undo());
        grid.GetParam()->EmptyRedoList();
    }
}

} // namespace
// The cells handed to an insertion are stored with the grid's own kind for whole cells, rows and
// columns alike (the transposed layout for columns).
TEST(InsertedCells, AreStoredWithTheGridsStoreKind)
{
    grid_test::PinGridEnvironment();
    class KindData : public CGXData {
    public:
        std::vector<std::string> stored;
        bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType,
                              int kind) override
        {
            stored.push_back(std::to_string(row) + "," + std::to_string(col) + " kind " +
                             std::to_string(kind));
            return CGXData::StoreStyleRowCol(row, col, style, modifyType, kind);
        }
    } data;
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    grid.SetParam(nullptr, true);
    grid.GetParam()->SetData(&data, false);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(2, 0);
    grid.SetColCount(2, 0);
    grid.m_nStylePasteKind = 3;
    CGXStyle cell;
    cell.SetValue("a");
    const CGXStyle* const cells[] = {nullptr, &cell, nullptr, &cell};
    data.stored.clear();
    ASSERT_TRUE(grid.InsertRows(1, 2, nullptr, cells, nullptr, 2, 0, 1));
    EXPECT_EQ(data.stored, (std::vector<std::string>{"1,1 kind 3", "2,1 kind 3"}));
    data.stored.clear();
    ASSERT_TRUE(grid.InsertCols(1, 2, nullptr, cells, nullptr, 2, 0, 1));
    EXPECT_EQ(data.stored, (std::vector<std::string>{"0,2 kind 3", "1,2 kind 3"}));
}

// The sizes of removed lines reach the update (and the window's scrolling) when the removal is
// recorded for undo, or when lines after it are moved up at once with the update lock off; they
// are the sizes the lines showed, whether or not the window's optimized update is installed.
TEST(RemovedLines, HandTheirShownSizesToTheUpdateWhenTheyAreKeptOrMovedUpAtOnce)
{
    grid_test::PinGridEnvironment();
    class SizesGrid : public CGXGridCore {
    public:
        using CGXGridCore::CGXGridCore;
        std::vector<int> sizes;
        bool given = false;
        void UpdateRemoveRows(ROWCOL first, ROWCOL last, const int* heights, int flags, bool hint) override
        {
            Take(first, last, heights);
            CGXGridCore::UpdateRemoveRows(first, last, heights, flags, hint);
        }
        void UpdateRemoveCols(ROWCOL first, ROWCOL last, const int* widths, int flags, bool hint) override
        {
            Take(first, last, widths);
            CGXGridCore::UpdateRemoveCols(first, last, widths, flags, hint);
        }
        void Take(ROWCOL first, ROWCOL last, const int* s)
        {
            given = s != nullptr;
            sizes = s ? std::vector<int>(s, s + (last - first + 1)) : std::vector<int>{};
        }
    };
    struct Case {
        const char* what;
        bool optimized;
        int flags;
        int undoType;
        bool lock;
        ROWCOL last;
        bool given;
    };
    const Case cases[] = {
        {"moved up at once", false, GX_UPDATENOW, 1, false, 3, true},
        {"moved up at once, optimized", true, GX_UPDATENOW, 1, false, 3, true},
        {"recorded for undo", false, GX_INVALIDATE, 0, false, 3, true},
        {"recorded for undo at the end", true, GX_SMART, 0, true, 6, true},
        {"scrolled, not at once", true, GX_SMART, 1, false, 3, false},
        {"at once and scrolled", true, GX_UPDATENOW | GX_SMART, 1, false, 3, false},
        {"at once, nothing after", true, GX_UPDATENOW, 1, false, 6, false},
        {"at once, updates locked", true, GX_UPDATENOW, 1, true, 3, false},
    };
    for (bool rows : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (rows ? " (rows)" : " (columns)"));
            grid_test::FakeWindow wnd;
            SizesGrid grid(&wnd);
            grid.InstallCommandFactory();
            if (c.optimized)
                grid.InstallOptimizedUpdate();
            grid.SetParam(nullptr, true);
            grid.OnGridInitialUpdate();
            grid.SetRowCount(6, 0);
            grid.SetColCount(6, 0);
            grid.SetRowHeight(2, 2, 30, nullptr, 0, 1);
            grid.SetColWidth(2, 2, 90, nullptr, 0, 1);
            const std::vector<int> shown = rows ? std::vector<int>{grid.GetRowHeight(2), grid.GetRowHeight(3)}
                                                : std::vector<int>{grid.GetColWidth(2), grid.GetColWidth(3)};
            const ROWCOL first = c.last - 1;
            const std::vector<int> expected =
                first == 2 ? shown
                           : std::vector<int>{rows ? grid.GetRowHeight(5) : grid.GetColWidth(5),
                                              rows ? grid.GetRowHeight(6) : grid.GetColWidth(6)};
            grid.GetParam()->m_bLockUpdate = c.lock;
            ASSERT_TRUE(rows ? grid.RemoveRows(first, c.last, c.flags, c.undoType)
                             : grid.RemoveCols(first, c.last, c.flags, c.undoType));
            EXPECT_EQ(grid.given, c.given);
            if (c.given) {
                EXPECT_EQ(grid.sizes, expected);
            }
            grid.GetParam()->m_bLockUpdate = false;
            grid.GetParam()->EmptyUndoList();
        }
}
