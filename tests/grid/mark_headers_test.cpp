// Header marking headless: which header cells look pressed for the current cell, and the headers
// repainted when the current cell moves.
#include <gtest/gtest.h>

#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

class MarkHeaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCoveredCells();
        grid.InstallMarkEditHeader();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(10, 0);
        grid.SetColCount(8, 0);
    }
    bool Pressed(ROWCOL row, ROWCOL col)
    {
        return grid.m_pMarkEditHeaderImp->GetHeaderPressedState(&grid, nullptr, row, col);
    }
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(MarkHeaders, TheHeadersOfTheCurrentCellLookPressedAsThePropertiesAsk)
{
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(0, 3, 0, 5, 0, 0));
    CGXProperties& properties = *grid.GetParam()->GetProperties();
    struct Case {
        bool markRow, markCol;
        std::uint16_t special;
        ROWCOL row, col;
        bool pressed;
    } cases[] = {
        {true, true, 0, 3, 0, true},   // the current row's header
        {true, true, 0, 0, 4, true},   // the current column's header
        {true, true, 0, 2, 0, false},  // another row
        {true, true, 0, 0, 6, false},  // another column
        {true, true, 0, 0, 3, true},   // a covered header over the current column
        {false, true, 0, 3, 0, false}, // row headers not marked
        {true, false, 0, 0, 4, false}, // column headers not marked
        {true, true, 1, 3, 0, false},  // special modes leave the row header alone
        {true, true, 2, 0, 4, true},   // but not the column header
    };
    ASSERT_TRUE(grid.SetCurrentCell(3, 4, 0));
    for (const Case& c : cases) {
        properties.m_bMarkRowHeader = c.markRow;
        properties.m_bMarkColHeader = c.markCol;
        grid.GetParam()->SetSpecialMode(c.special);
        EXPECT_EQ(Pressed(c.row, c.col), c.pressed) << c.row << "," << c.col;
    }
    grid.GetParam()->SetSpecialMode(0);
    properties.m_bMarkRowHeader = properties.m_bMarkColHeader = true;
    // No current cell, or one in the headers: nothing is pressed.
    grid.SetCurrentCellState(false, 0, 0);
    EXPECT_FALSE(Pressed(3, 0));
    grid.SetCurrentCellState(true, 0, 4);
    EXPECT_FALSE(Pressed(0, 4));
}

TEST_F(MarkHeaders, MovingTheCurrentCellRepaintsTheHeadersItLeavesAndReaches)
{
    ASSERT_TRUE(grid.SetCurrentCell(3, 4, 0));
    const int before = wnd.invalidations;
    ASSERT_TRUE(grid.SetCurrentCell(5, 2, GX_INVALIDATE));
    // The old and new cell, and each cell's row and column headers.
    EXPECT_EQ(wnd.invalidations - before, 6);
    const int withMarks = wnd.invalidations - before;
    grid.m_pMarkEditHeaderImp = nullptr;
    const int again = wnd.invalidations;
    ASSERT_TRUE(grid.SetCurrentCell(3, 3, GX_INVALIDATE));
    EXPECT_EQ(withMarks - (wnd.invalidations - again), 4) << "four header repaints fewer without marking";
}

// A grid that notes each repainted range and whether the header marking was under way.
class RedrawLog : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    struct Entry {
        CGXRange range;
        bool marking;
    };
    std::vector<Entry> entries;
    void RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags, bool hint) override
    {
        entries.push_back({CGXRange(top, left, bottom, right), m_bMarkingHeaders});
        CGXGridCore::RedrawRowCol(top, left, bottom, right, flags, hint);
    }
};

TEST(MarkHeadersFlag, TheGridIsMarkingOnlyWhileTheHeadersAreRepainted)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    RedrawLog grid{&wnd};
    grid.InstallMarkEditHeader();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10, 0);
    grid.SetColCount(8, 0);
    ASSERT_TRUE(grid.SetCurrentCell(3, 4, 0));
    grid.entries.clear();
    ASSERT_TRUE(grid.SetCurrentCell(5, 2, GX_INVALIDATE));
    int headers = 0;
    for (const RedrawLog::Entry& e : grid.entries) {
        const bool header = e.range.left == 0 || e.range.top == 0;
        EXPECT_EQ(e.marking, header) << e.range.top << "," << e.range.left;
        headers += header;
    }
    EXPECT_EQ(headers, 4) << "the row and column headers of both cells";
    EXPECT_FALSE(grid.m_bMarkingHeaders);
}

} // namespace
