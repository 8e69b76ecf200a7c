// The freeze commands headless: the selected columns (rows) move to the edge and freeze, unfreezing
// moves them back, and what the menu tests answer for the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_long_operation.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

class FreezeGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        // Installs the commands, the clipboard features and the freeze helper before the initial
        // update and the filling, and gives the tests a 6 by 6 grid whose first row and first
        // column are labelled.
        grid.InstallCommandFactory();
        GXInstallClipboardFeatures(grid);
        grid.InstallFreezeMenuHelper();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(6, 0);
        grid.SetColCount(6, 0);
        for (ROWCOL i = 1; i <= 6; ++i) {
            grid.SetValueRange(CGXRange(1, i, 1, i), "c" + std::to_string(i), 0, 0);
            // Cell (1, 1) belongs to both labelled lines, so the first pass writes "c1" a second
            // time instead of "r1".
            grid.SetValueRange(CGXRange(i, 1, i, 1), i == 1 ? "c1" : "r" + std::to_string(i), 0, 0);
        }
        // Both lists are emptied so that the tests count their own steps and not the filling.
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }
    CGXGridParam& Param() { return *grid.GetParam(); }
    // Adds to the selection and does not replace it; a test that needs a fresh one empties the
    // list first.
    void Select(const CGXRange& range) { Param().m_selRects.AddTail(range); }
    std::string FirstRow()
    {
        std::string out;
        for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
            out += grid.GetValueRowCol(1, c) + " ";
        return out;
    }
    // Starts at row 2, because the cell in row 1 is already part of FirstRow.
    std::string FirstCol()
    {
        std::string out;
        for (ROWCOL r = 2; r <= grid.GetRowCount(); ++r)
            out += grid.GetValueRowCol(r, 1) + " ";
        return out;
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(FreezeGrid, FrozenColumnsMoveToTheEdgeAndUnfreezingPutsThemBackInOneUndoStep)
{
    const std::string before = FirstRow();
    Select(CGXRange().SetCols(4, 5));
    ASSERT_TRUE(grid.CanFreezeCols());
    grid.FreezeCols();
    // Columns 4 and 5 go in front in their own order and the others close up behind them. Two
    // columns moved, so two are frozen.
    EXPECT_EQ(FirstRow(), "c4 c5 c1 c2 c3 c6 ");
    EXPECT_EQ(grid.GetFrozenCols(), 2u);
    EXPECT_FALSE(grid.CanFreezeCols()) << "already frozen";
    EXPECT_TRUE(grid.CanUnfreezeCols());

    // Drops the freeze from the list, so the single entry counted below belongs to unfreezing,
    // which both moves the columns back and lifts the freeze.
    Param().EmptyUndoList();
    grid.UnfreezeCols();
    EXPECT_EQ(FirstRow(), before);
    EXPECT_EQ(grid.GetFrozenCols(), 0u);
    EXPECT_EQ(Param().GetUndoList().size(), 1u);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(FirstRow(), "c4 c5 c1 c2 c3 c6 ");
    EXPECT_EQ(grid.GetFrozenCols(), 2u);
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(FirstRow(), before);
}

TEST_F(FreezeGrid, FreezingIsUndoneAsOneStep)
{
    const std::string before = FirstRow();
    Select(CGXRange().SetCols(3, 4));
    grid.FreezeCols();
    // Moving the columns and freezing them are two changes but one entry, so a single undo reverts
    // both.
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(FirstRow(), before);
    EXPECT_EQ(grid.GetFrozenCols(), 0u);
}

TEST_F(FreezeGrid, OnlyOneBlockOfWholeLinesCanBeFrozen)
{
    // Blocks that touch count as one: columns 1 to 2 and 3 to 3 join to 1 to 3. With column 3 left
    // out between them they do not, and a range of cells is no whole column.
    const struct {
        const char* what;
        CGXRange first, second;
        bool can;
    } cases[] = {
        {"two separate column blocks", CGXRange().SetCols(1, 2), CGXRange().SetCols(4, 4), false},
        {"two touching column blocks", CGXRange().SetCols(1, 2), CGXRange().SetCols(3, 3), true},
        {"a block of cells", CGXRange(1, 1, 3, 3), CGXRange(1, 1, 3, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Param().m_selRects.DeleteAll();
        EXPECT_FALSE(grid.CanFreezeCols()) << "nothing selected";
        Select(c.first);
        Select(c.second);
        EXPECT_EQ(grid.CanFreezeCols(), c.can);
    }
}

TEST_F(FreezeGrid, FrozenRowsMoveToTheTopAndUnfreezingLeavesTwoUndoSteps)
{
    const std::string before = FirstCol();
    Select(CGXRange().SetRows(4, 5));
    ASSERT_TRUE(grid.CanFreezeRows());
    grid.FreezeRows();
    // Row 4 is now on top and left out of this string, so the string starts with "r5", followed by
    // the old row 1 and the rest.
    EXPECT_EQ(FirstCol(), "r5 c1 r2 r3 r6 ");
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "r4");
    EXPECT_EQ(grid.GetFrozenRows(), 2u);
    Param().EmptyUndoList();
    grid.UnfreezeRows();
    EXPECT_EQ(FirstCol(), before);
    EXPECT_EQ(grid.GetFrozenRows(), 0u);
    // Here moving back and unfreezing stay separate entries, unlike the columns, where they form
    // one.
    EXPECT_EQ(Param().GetUndoList().size(), 2u);
}

// Freezing moves and freezes under the wait cursor; a refused freeze shows none.
TEST_F(FreezeGrid, FreezingRunsUnderTheWaitCursor)
{
    // The hooks are process-wide and the new one refers to locals of this test, so the old set
    // must be put back before the test ends.
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    std::vector<std::string> events;
    // Takes a picture of the grid at both ends of the wait: unchanged at the start, already moved
    // and frozen at the end. So both steps lie inside it.
    GXGetLongOperationHooks().waitCursor = [&](bool on) {
        events.push_back((on ? "wait " : "wait ends ") + FirstRow() + std::to_string(grid.GetFrozenCols()) +
                         " " + std::to_string(grid.GetFrozenRows()));
    };
    Select(CGXRange().SetCols(4, 4));
    grid.FreezeCols();
    EXPECT_EQ(events,
              (std::vector<std::string>{"wait c1 c2 c3 c4 c5 c6 0 0", "wait ends c4 c1 c2 c3 c5 c6 1 0"}));
    events.clear();
    Select(CGXRange().SetRows(3, 3));
    grid.FreezeRows();
    // Row 3 is on top now, and its one label sits in the second column because column 4 was moved
    // in front before. The other cells are empty and leave their separating spaces.
    EXPECT_EQ(events, (std::vector<std::string>{"wait c4 c1 c2 c3 c5 c6 1 0", "wait ends  r3     1 1"}));
    events.clear();
    Select(CGXRange().SetCols(2, 2));
    grid.FreezeCols();
    EXPECT_TRUE(events.empty()) << "columns are frozen already";
    GXGetLongOperationHooks() = saved;
}

} // namespace
