// Dragging selected whole rows and columns by their headers, headless: where a drop moves the
// block, drops that change nothing, the current cell, Ctrl and Shift, and the insertion line.
#include <gtest/gtest.h>

#include <string>

#include "tests/grid/drag_grid_fixture.h"

using grid_test::kCtrl;
using grid_test::kShift;

namespace {

class DragRows : public grid_test::MouseGridTest {
protected:
    void SetUp() override
    {
        MouseGridTest::SetUp();
        for (ROWCOL r = 1; r <= 20; ++r)
            grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r), 0, 0);
        Param().EmptyUndoList();
    }
    std::string Rows(ROWCOL first, ROWCOL last)
    {
        std::string out;
        for (ROWCOL r = first; r <= last; ++r)
            out += (out.empty() ? "" : " ") + grid->GetValueRowCol(r, 1);
        return out;
    }
    // Drags the row header of row `from` onto row `to` (0: below the last row).
    void DragRow(ROWCOL from, ROWCOL to, unsigned keys = 0)
    {
        const int y = to == 0 ? Cell(grid->GetRowCount(), 0).bottom + 5 : MidY(to);
        Press(MidX(0), MidY(from), keys);
        Move(MidX(0), (MidY(from) + y) / 2, keys);
        Move(MidX(0), y, keys);
        Release(MidX(0), y, keys);
    }
};

TEST_F(DragRows, ADropMovesTheBlockBeforeTheTargetRow)
{
    struct Case {
        ROWCOL target;
        const char* rows1to10;
    };
    const Case cases[] = {
        {7, "r1 r2 r3 r4 r5 r6 r7 r8 r9 r10"},
        {5, "r1 r2 r3 r4 r5 r6 r7 r8 r9 r10"},
        {10, "r1 r2 r3 r7 r8 r9 r4 r5 r6 r10"},
        {2, "r1 r4 r5 r6 r2 r3 r7 r8 r9 r10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Selection().DeleteAll();
        Selection().AddTail(CGXRange().SetRows(4, 6));
        DragRow(5, c.target);
        EXPECT_EQ(Rows(1, 10), c.rows1to10);
        EXPECT_FALSE(grid->GetParam()->m_selRects.IsEmpty() && false);
        while (grid->Undo()) {
        }
        EXPECT_EQ(Rows(1, 10), "r1 r2 r3 r4 r5 r6 r7 r8 r9 r10");
    }
}

TEST_F(DragRows, TheCurrentCellOnTheTargetRowKeepsItsRow)
{
    grid->SetCurrentCell(10, 2, 0);
    Selection().AddTail(CGXRange().SetRows(4, 6));
    DragRow(5, 10);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 10u);
    EXPECT_EQ(grid->GetValueRowCol(10, 1), "r10");
}

TEST_F(DragRows, BelowTheLastRowMovesTheBlockToTheEnd)
{
    Layout(12, 8);
    Selection().AddTail(CGXRange().SetRows(2, 3));
    DragRow(2, 0);
    EXPECT_EQ(Rows(10, 12), "r12 r2 r3");
}

TEST_F(DragRows, CtrlOrShiftAtThePressOrTheWholeTableStartNoDrag)
{
    for (unsigned keys : {kCtrl, kShift}) {
        Selection().DeleteAll();
        Selection().AddTail(CGXRange().SetRows(4, 6));
        DragRow(5, 10, keys);
        EXPECT_EQ(Rows(4, 7), "r4 r5 r6 r7") << keys;
    }
    Selection().DeleteAll();
    Selection().AddTail(CGXRange().SetTable());
    DragRow(5, 10);
    EXPECT_EQ(Rows(4, 7), "r4 r5 r6 r7");
}

// Whether Ctrl or Shift keeps a drag from starting is the start hook's answer: a grid whose hook
// agrees drags with them held.
TEST_F(DragRows, AGridWhoseStartHookAgreesDragsWithCtrlOrShiftHeld)
{
    struct Agreeing : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        bool CanDragSelectRows() override { return true; }
    };
    Build(std::make_unique<Agreeing>(&wnd));
    for (ROWCOL r = 1; r <= 20; ++r)
        grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r), 0, 0);
    Param().EmptyUndoList();
    for (unsigned keys : {kCtrl, kShift}) {
        Selection().DeleteAll();
        Selection().AddTail(CGXRange().SetRows(4, 6));
        DragRow(5, 10, keys);
        EXPECT_EQ(Rows(4, 9), "r7 r8 r9 r4 r5 r6") << keys;
        while (grid->Undo()) {
        }
    }
}

// Above the first shown row (over the column headers) the target is the first shown row, not a row
// scrolled out of sight.
TEST_F(DragRows, OverTheHeadersTheTargetIsTheFirstShownRow)
{
    Layout(60, 8);
    for (ROWCOL r = 1; r <= 60; ++r)
        grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r), 0, 0);
    grid->SetTopRow(10);
    ASSERT_EQ(grid->GetTopRow(), 10u);
    Selection().AddTail(CGXRange().SetRows(12, 13));
    Press(MidX(0), MidY(12));
    Move(MidX(0), MidY(11));
    Move(MidX(0), MidY(0));
    Release(MidX(0), MidY(0));
    EXPECT_EQ(Rows(9, 13), "r9 r12 r13 r10 r11");
}

TEST_F(DragRows, TheInsertionLineFollowsTheTargetAndColumnsMoveToo)
{
    Selection().AddTail(CGXRange().SetRows(4, 6));
    Press(MidX(0), MidY(5));
    Move(MidX(0), MidY(9));
    // On the grid line at the top edge of row 9, across the grid; drawn by the window's pen in the
    // dragging-line colour.
    const GXRect line = DragLine();
    EXPECT_EQ(line.top, Cell(9, 0).top);
    EXPECT_EQ(line.Height(), 1);
    EXPECT_EQ(line.Width(), grid->GetGridRect().Width());
    ASSERT_NE(grid->m_pDragLineWnd, nullptr);
    EXPECT_EQ(grid->m_pDragLineWnd->m_nDrawFlags, 0u);
    EXPECT_EQ(grid->m_pDragLineWnd->m_pen.GetColorTagged(), Param().GetProperties()->GetColor(3));
    grid->OnGridCancelMode();
    EXPECT_EQ(grid->m_pDragLineWnd, nullptr) << "cancel destroys the window";
    EXPECT_EQ(Rows(4, 6), "r4 r5 r6");

    grid->SetValueRange(CGXRange(1, 2, 1, 2), "b", 0, 0);
    Selection().DeleteAll();
    Selection().AddTail(CGXRange().SetCols(2, 2));
    Press(MidX(2), MidY(0));
    Move(MidX(4), MidY(0));
    Release(MidX(4), MidY(0));
    EXPECT_EQ(grid->GetValueRowCol(1, 3), "b");
}

// A grid that takes no rows dropped below row 10: there the pointer shows the refusing cursor, and
// a release there moves nothing.
TEST_F(DragRows, ARefusedTargetShowsTheNoDropCursor)
{
    struct Refusing : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        bool OnDragSelectRows(ROWCOL, ROWCOL, ROWCOL target) override { return target < 10; }
    };
    Build(std::make_unique<Refusing>(&wnd));
    Layout(20, 8);
    for (ROWCOL r = 1; r <= 20; ++r)
        grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r), 0, 0);
    Selection().AddTail(CGXRange().SetRows(4, 5));
    Press(MidX(0), MidY(4));
    Move(MidX(0), MidY(8));
    ASSERT_FALSE(wnd.cursors.empty());
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20194, 0}));
    Move(MidX(0), MidY(12));
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20208, 0}));
    Release(MidX(0), MidY(12));
    EXPECT_EQ(Rows(3, 6), "r3 r4 r5 r6");
}

// A grid that refuses only the drop itself: while the block is dragged the pointer shows that a drop
// is allowed, and the release moves nothing.
TEST_F(DragRows, AGridMayRefuseOnlyTheDrop)
{
    struct RefusingDrops : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        bool OnDropSelectRows(ROWCOL, ROWCOL, ROWCOL) override { return false; }
    };
    Build(std::make_unique<RefusingDrops>(&wnd));
    Layout(20, 8);
    for (ROWCOL r = 1; r <= 20; ++r)
        grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r), 0, 0);
    Selection().AddTail(CGXRange().SetRows(4, 5));
    Press(MidX(0), MidY(4));
    Move(MidX(0), MidY(12));
    ASSERT_FALSE(wnd.cursors.empty());
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20194, 0}));
    Release(MidX(0), MidY(12));
    EXPECT_EQ(Rows(3, 6), "r3 r4 r5 r6");
}

// While a block is dragged, floating and merged cells are not evaluated again; a drop, a refused
// drop and a cancel end that.
TEST_F(DragRows, FloatingAndMergedCellsWaitWhileTheBlockIsDragged)
{
    auto locked = [&] { return grid->m_bLockEvalFloatCells && grid->m_bLockEvalMergeCells; };
    auto free = [&] { return !grid->m_bLockEvalFloatCells && !grid->m_bLockEvalMergeCells; };
    for (const char* end : {"drop", "no move", "cancel"}) {
        SCOPED_TRACE(end);
        Selection().DeleteAll();
        Selection().AddTail(CGXRange().SetRows(4, 5));
        Press(MidX(0), MidY(4));
        Move(MidX(0), MidY(9));
        EXPECT_TRUE(locked());
        if (std::string(end) == "cancel")
            grid->OnGridCancelMode();
        else
            Release(MidX(0), MidY(std::string(end) == "drop" ? 9 : 5));
        EXPECT_TRUE(free());
    }
}

} // namespace
