// Updates after inserting, removing and resizing lines, headless: which part of the window scrolls,
// what is repainted, and where the first scrolling row (column) goes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Records every invalidated rectangle (nullopt for the whole window) and every scroll.
class RecordingWindow : public grid_test::FakeWindow {
public:
    // One recorded scroll: the shift in pixels, positive dx to the right and positive dy
    // downwards, and a copy of the rectangle it was limited to.
    struct Scroll {
        int dx, dy;
        GXRect clip;
    };
    // Both lists grow in call order and are compared by exact size in several tests, so one
    // needless repaint or scroll fails them.
    std::vector<std::optional<GXRect>> dirty;
    std::vector<Scroll> scrolls;
    void Invalidate(const GXRect* rect, bool) override
    {
        // The rectangle is copied, since the caller's own may be gone by the time a test looks at
        // it.
        dirty.push_back(rect ? std::optional<GXRect>(*rect) : std::nullopt);
    }
    void ScrollWindow(int dx, int dy, const GXRect& clip) override { scrolls.push_back({dx, dy, clip}); }
    // Forgets what the preparation of a test caused, such as the repaint from SetTopRow, so that
    // the expectations see the tested change alone.
    void Clear()
    {
        dirty.clear();
        scrolls.clear();
    }
    // True as soon as one recorded call had no rectangle, even if partial ones came with it; false
    // if nothing was recorded.
    bool WholeWindow() const
    {
        for (const auto& r : dirty)
            if (!r)
                return true;
        return false;
    }
};

// A grid of 100 rows and 30 columns in an 800 x 300 window, headers without numbers.
struct Shown {
    Shown()
    {
        grid_test::PinGridEnvironment();
        wnd.client = {0, 0, 800, 300};
        grid.InstallCoveredCells();
        grid.InstallOptimizedUpdate();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(100, 0);
        grid.SetColCount(30, 0);
        // With numbers in the headers, lines moved by an insertion would need their headers
        // painted again, and the tests that expect an empty dirty list would fail. The one test
        // about numbers turns them back on.
        grid.GetParam()->m_bNumberedRowHeaders = false;
        grid.GetParam()->m_bNumberedColHeaders = false;
    }
    // Gives the position at the time of the call, so a test that needs the place of a line before
    // a change has to ask first.
    int RowTop(ROWCOL row) { return grid.CalcRectFromRowCol(row, 0).top; }
    int ColLeft(ROWCOL col) { return grid.CalcRectFromRowCol(0, col).left; }
    // The window has to stay declared before the grid: the grid is built with its address, and
    // members are destroyed in reverse order, so the window outlives it.
    RecordingWindow wnd;
    CGXGridCore grid{&wnd};
};

class OptimizedUpdate : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // Replaces grid and window together, so the cases of a loop share no state; references into
    // the earlier grid are dead afterwards.
    void Fresh() { shown = std::make_unique<Shown>(); }
    int RowTop(ROWCOL row) { return shown->RowTop(row); }
    int ColLeft(ROWCOL col) { return shown->ColLeft(col); }
    std::unique_ptr<Shown> shown;
};

// Only the number of the first scrolling line changes: with row 20 on top, 3 rows inserted at 5
// make it 23, and removing rows 5 to 8 makes it 16. Columns follow the same rule from 10, to 12
// and 7.
TEST_F(OptimizedUpdate, LinesAddedOrRemovedBeforeTheWindowKeepTheSameLinesOnTheScreen)
{
    struct Case {
        const char* what;
        bool rows, insert;
        ROWCOL first, n, topAfter;
    } cases[] = {
        {"3 rows inserted above", true, true, 5, 3, 23},
        {"4 rows removed above", true, false, 5, 4, 16},
        {"2 columns inserted left", false, true, 3, 2, 12},
        {"3 columns removed left", false, false, 2, 3, 7},
    };
    for (const Case& c : cases) {
        Fresh();
        ASSERT_TRUE(shown->grid.SetTopRow(20, 0));
        ASSERT_TRUE(shown->grid.SetLeftCol(10, 0));
        shown->wnd.Clear();
        // Insertion takes a count but removal takes an inclusive last line, hence first + n - 1: 4
        // rows from 5 are rows 5 to 8.
        if (c.rows && c.insert)
            ASSERT_TRUE(shown->grid.InsertRows(c.first, c.n, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
        else if (c.rows)
            ASSERT_TRUE(shown->grid.RemoveRows(c.first, c.first + c.n - 1, GX_UPDATENOW, 0));
        else if (c.insert)
            ASSERT_TRUE(shown->grid.InsertCols(c.first, c.n, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
        else
            ASSERT_TRUE(shown->grid.RemoveCols(c.first, c.first + c.n - 1, GX_UPDATENOW, 0));
        EXPECT_EQ(c.rows ? shown->grid.GetTopRow() : shown->grid.GetLeftCol(), c.topAfter) << c.what;
        EXPECT_TRUE(shown->wnd.dirty.empty()) << c.what;
        EXPECT_TRUE(shown->wnd.scrolls.empty()) << c.what;
    }
}

// With floating or merged cells on, lines added or removed before the window redraw everything at
// once and leave the first scrolling line as it is; only one past the remaining lines moves.
TEST_F(OptimizedUpdate, WithSpanningCellsOnAChangeBeforeTheWindowRedrawsAllAndKeepsTheTopRow)
{
    struct Case {
        const char* what;
        bool merged, insert;
        // Here both ends are given, and the insertion derives its count from them: 5 to 7 is 3
        // rows. The last case leaves 14 of 100 rows, so a top row of 20 no longer exists and
        // becomes 14.
        ROWCOL first, last, topAfter;
    } cases[] = {
        {"3 rows inserted above, merged cells", true, true, 5, 7, 20},
        {"4 rows removed above, merged cells", true, false, 5, 8, 20},
        {"3 rows inserted above, floating cells", false, true, 5, 7, 20},
        {"4 rows removed above, floating cells", false, false, 5, 8, 20},
        {"the top row removed with the rest, merged cells", true, false, 15, 100, 14},
    };
    for (const Case& c : cases) {
        Fresh();
        // Taken anew in each round, because Fresh has just replaced the grid that owned the
        // previous parameters.
        CGXGridParam& param = *shown->grid.GetParam();
        (c.merged ? param.m_wMergeCellsMode : param.m_wFloatCellsMode) = 1;
        ASSERT_TRUE(shown->grid.SetTopRow(20, 0));
        shown->wnd.Clear();
        if (c.insert)
            ASSERT_TRUE(shown->grid.InsertRows(c.first, c.last - c.first + 1, nullptr, nullptr, nullptr, 0,
                                               GX_UPDATENOW, 0));
        else
            ASSERT_TRUE(shown->grid.RemoveRows(c.first, c.last, GX_UPDATENOW, 0));
        EXPECT_EQ(shown->grid.GetTopRow(), c.topAfter) << c.what;
        EXPECT_TRUE(shown->wnd.WholeWindow()) << c.what;
        EXPECT_TRUE(shown->wnd.scrolls.empty()) << c.what;
    }
}

TEST_F(OptimizedUpdate, NumberedHeadersBelowAnInsertionAreRepaintedButTheCellsAreNot)
{
    shown->grid.GetParam()->m_bNumberedRowHeaders = true;
    ASSERT_TRUE(shown->grid.SetTopRow(20, 0));
    shown->wnd.Clear();
    ASSERT_TRUE(shown->grid.InsertRows(5, 3, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
    ASSERT_EQ(shown->wnd.dirty.size(), 1u);
    // Asserted rather than expected, since reading through an empty optional below would be
    // undefined.
    ASSERT_TRUE(shown->wnd.dirty[0]);
    EXPECT_EQ(shown->wnd.dirty[0]->left, shown->grid.GetGridRect().left);
    // The strip is exactly as wide as column 0, the row headers; anything wider would mean that
    // cells were repainted too.
    EXPECT_EQ(shown->wnd.dirty[0]->right, shown->grid.GetGridRect().left + shown->grid.GetColWidth(0));
    EXPECT_TRUE(shown->wnd.scrolls.empty());
}

TEST_F(OptimizedUpdate, RowsInsertedInTheWindowScrollTheRestDownAndPaintOnlyTheNewRows)
{
    // Read before the insertion: the old top of row 4 is where the first new row appears and where
    // the scrolled area begins.
    const int top = RowTop(4);
    shown->wnd.Clear();
    ASSERT_TRUE(shown->grid.InsertRows(4, 2, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
    // Rows 4 and 5 are the new ones by now, so their heights add up to the distance the old rows
    // moved.
    const int added = shown->grid.GetRowHeight(4) + shown->grid.GetRowHeight(5);
    ASSERT_EQ(shown->wnd.scrolls.size(), 1u);
    EXPECT_EQ(shown->wnd.scrolls[0].dx, 0);
    EXPECT_EQ(shown->wnd.scrolls[0].dy, added);
    EXPECT_EQ(shown->wnd.scrolls[0].clip.top, top);
    EXPECT_EQ(shown->wnd.scrolls[0].clip.bottom, shown->grid.GetGridRect().bottom);
    ASSERT_EQ(shown->wnd.dirty.size(), 1u);
    ASSERT_TRUE(shown->wnd.dirty[0]);
    EXPECT_EQ(shown->wnd.dirty[0]->top, top);
    EXPECT_EQ(shown->wnd.dirty[0]->bottom, top + added);
}

// Columns removed scroll the rest left; so do they in a view that another view of its grid tells of
// the removal, with the widths the columns had.
TEST_F(OptimizedUpdate, ColumnsRemovedInTheWindowScrollTheRestLeftAndPaintTheUncoveredStrip)
{
    for (bool told : {false, true}) {
        Fresh();
        const int left = ColLeft(3);
        // Widths and position must be read before the removal; afterwards 3 and 4 are the numbers
        // of the columns that followed.
        const int widths[] = {shown->grid.GetColWidth(3), shown->grid.GetColWidth(4)};
        const int gone = widths[0] + widths[1];
        shown->wnd.Clear();
        if (told) {
            // The told view takes two steps: the columns leave the stored data first, then the
            // update works out the scroll from the widths passed in, as the grid no longer has
            // those columns.
            ASSERT_TRUE(shown->grid.StoreRemoveCols(3, 4, false));
            shown->grid.UpdateRemoveCols(3, 4, widths, GX_UPDATENOW, false);
        } else {
            ASSERT_TRUE(shown->grid.RemoveCols(3, 4, GX_UPDATENOW, 0));
        }
        ASSERT_EQ(shown->wnd.scrolls.size(), 1u) << (told ? "told" : "");
        EXPECT_EQ(shown->wnd.scrolls[0].dx, -gone);
        EXPECT_EQ(shown->wnd.scrolls[0].dy, 0);
        EXPECT_EQ(shown->wnd.scrolls[0].clip.left, left);
        ASSERT_EQ(shown->wnd.dirty.size(), 1u);
        ASSERT_TRUE(shown->wnd.dirty[0]);
        // Everything right of the gap moves left by the removed width, which uncovers a strip of
        // that same width at the right edge.
        EXPECT_EQ(shown->wnd.dirty[0]->left, shown->grid.GetGridRect().right - gone);
        EXPECT_EQ(shown->wnd.dirty[0]->right, shown->grid.GetGridRect().right);
    }
}

// A resized row scrolls the rows after it by the difference and repaints itself; so does a view
// that another view of its grid tells of the new size, with the old size it is told.
TEST_F(OptimizedUpdate, ResizedRowsScrollWhatFollowsByTheDifference)
{
    struct Case {
        int height;
        bool told;
    } cases[] = {{40, false}, {8, false}, {40, true}};
    for (const Case& c : cases) {
        Fresh();
        const int top = RowTop(3);
        const int before = shown->grid.GetRowHeight(3);
        shown->wnd.Clear();
        if (c.told) {
            ASSERT_TRUE(shown->grid.StoreRowHeight(3, c.height));
            shown->grid.UpdateChangedRowHeights(3, 3, &before, GX_UPDATENOW, false);
        } else {
            ASSERT_TRUE(shown->grid.SetRowHeight(3, 3, c.height, nullptr, GX_UPDATENOW, 0));
        }
        // The height is read back instead of trusting the requested one, so the expectations
        // follow whatever the grid stored.
        const int now = shown->grid.GetRowHeight(3);
        ASSERT_EQ(shown->wnd.scrolls.size(), 1u) << c.height << (c.told ? " told" : "");
        EXPECT_EQ(shown->wnd.scrolls[0].dy, now - before);
        // The smaller height marks where the scrolled area starts, in both directions. Growing
        // from 20 to 40 would scroll by 20 from top + 20; shrinking from 20 to 8 would scroll by
        // -12 from top + 8.
        EXPECT_EQ(shown->wnd.scrolls[0].clip.top, top + std::min(now, before));
        EXPECT_FALSE(shown->wnd.WholeWindow());
        ASSERT_FALSE(shown->wnd.dirty.empty());
        // Only the first rectangle is checked, the resized row at its new height; further ones may
        // follow it.
        EXPECT_EQ(shown->wnd.dirty[0]->top, top);
        EXPECT_EQ(shown->wnd.dirty[0]->bottom, top + now);
    }
}

TEST_F(OptimizedUpdate, FrozenRowsSpannedCellsAndTheEndOfTheTableRepaintInsteadOfScrolling)
{
    // A failure message prints these as plain numbers, from 0 for kFrozen to 4 for kAllRemoved.
    enum Setup { kFrozen, kCovered, kMerged, kAtEnd, kAllRemoved };
    for (Setup s : {kFrozen, kCovered, kMerged, kAtEnd, kAllRemoved}) {
        Fresh();
        if (s == kFrozen) {
            ASSERT_TRUE(shown->grid.SetFrozenRows(3, 0, 0));
        }
        if (s == kCovered) {
            // The covered block lies below the insertion at row 2, so it is among the rows that
            // would have to move.
            ASSERT_TRUE(shown->grid.SetCoveredCellsRowCol(20, 2, 22, 3, 0, 0));
        }
        if (s == kMerged)
            shown->grid.GetParam()->m_wMergeCellsMode = 1;
        shown->wnd.Clear();
        if (s == kAtEnd) {
            shown->grid.SetRowCount(5, 0);
            // Cleared a second time, because changing the row count may itself repaint. Row 6 is
            // then just past the last of 5 rows, so no row below the insertion could scroll.
            shown->wnd.Clear();
            ASSERT_TRUE(shown->grid.InsertRows(6, 2, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
        } else if (s == kAllRemoved) {
            ASSERT_TRUE(shown->grid.SetTopRow(50, 0));
            shown->wnd.Clear();
            ASSERT_TRUE(shown->grid.RemoveRows(1, 100, GX_UPDATENOW, 0));
            // With no rows left the top row goes back to 1, not to 0, which is the header row.
            EXPECT_EQ(shown->grid.GetTopRow(), 1u);
        } else {
            ASSERT_TRUE(shown->grid.InsertRows(2, 2, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0));
        }
        EXPECT_TRUE(shown->wnd.scrolls.empty()) << s;
        EXPECT_FALSE(shown->wnd.dirty.empty()) << s;
        // An insertion at the end has to repaint something, but not necessarily the whole window.
        if (s != kAtEnd) {
            EXPECT_TRUE(shown->wnd.WholeWindow()) << s;
        }
    }
}

// Removing rows 60 to 100 takes the top row 80 with it and leaves 59 rows, so row 59 becomes the
// top one. What was on the screen is gone, hence the full repaint.
TEST_F(OptimizedUpdate, ATopRowPastTheRemainingRowsBecomesTheLastRow)
{
    ASSERT_TRUE(shown->grid.SetTopRow(80, 0));
    shown->wnd.Clear();
    ASSERT_TRUE(shown->grid.RemoveRows(60, 100, GX_UPDATENOW, 0));
    EXPECT_EQ(shown->grid.GetTopRow(), 59u);
    EXPECT_TRUE(shown->wnd.WholeWindow());
}

} // namespace
