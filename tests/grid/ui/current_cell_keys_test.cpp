// The current cell moved by keys on a shown grid: hidden rows and columns are never entered, the last
// ones included.
#include <gtest/gtest.h>

#include <utility>

#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

using Cell = std::pair<ROWCOL, ROWCOL>;

class CurrentCellKeys : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(10, 6); }
    // With no current cell this gives the GX_INVALID pair, so a move that loses the current cell
    // fails the comparison instead of passing for cell 0,0.
    Cell Current() const
    {
        ROWCOL r = 0, c = 0;
        return grid->GetCurrentCell(r, c) ? Cell{r, c} : Cell{GX_INVALID, GX_INVALID};
    }
};

TEST_F(CurrentCellKeys, HiddenLastRowsAndColumnsAreNeverEntered)
{
    // Of ten rows and six columns, 8 and 5 are now the last visible ones, the furthest any key
    // below may reach.
    ASSERT_TRUE(grid->HideRows(9, 10));
    ASSERT_TRUE(grid->HideCols(6, 6));
    struct Case {
        Cell from;
        int key;
        Qt::KeyboardModifiers mods;
        Cell to;
    };
    const Case cases[] = {
        {{8, 2}, Qt::Key_Down, Qt::NoModifier, {8, 2}},
        {{1, 2}, Qt::Key_Down, Qt::ControlModifier, {8, 2}},
        {{3, 5}, Qt::Key_Right, Qt::NoModifier, {3, 5}},
        {{3, 1}, Qt::Key_Right, Qt::ControlModifier, {3, 5}},
        {{1, 1}, Qt::Key_PageDown, Qt::NoModifier, {8, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from.first << "," << c.from.second);
        // Each case sets its own start, so its result doesn't depend on where the previous key
        // left the current cell.
        ASSERT_TRUE(grid->SetCurrentCell(c.from.first, c.from.second, 0));
        Key(c.key, c.mods);
        EXPECT_EQ(Current(), c.to);
    }
}

} // namespace
