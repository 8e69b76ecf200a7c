/*
 * Drives the grid core, CGXGridCore, without a real window and checks both its own state and what
 * it passes to the window. The initial update comes before the row and column counts, because it
 * sets up the parameter object and data store that hold them. Tests that need another data class,
 * parameter object or overridden virtual build the grid by hand and set it up first. Expected
 * pixel values rest on the fake window's font metrics and size, so changing those defaults shifts
 * many numbers here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/exceptions.h"
#include "platform/window_classes.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

using grid_test::FakeWindow;

// GoogleTest builds a new fixture for each test, so a test may change the fake window's metrics or
// visibility without affecting the next one.
class GridCore : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    // A grid of rows x cols on the fake window, after its initial update.
    std::unique_ptr<CGXGridCore> MakeGrid(ROWCOL rows, ROWCOL cols)
    {
        auto grid = std::make_unique<CGXGridCore>(&wnd);
        // The counts can only be set after this call, since a new grid has no parameter object
        // yet.
        grid->OnGridInitialUpdate();
        grid->SetRowCount(rows, 0);
        grid->SetColCount(cols, 0);
        return grid;
    }
    // The grids keep a pointer to this window. As a fixture member it outlives the grids that are
    // local to a test body.
    FakeWindow wnd;
};

TEST_F(GridCore, InitialUpdateCreatesAndOwnsItsParts)
{
    CGXGridCore grid(&wnd);
    EXPECT_EQ(grid.GetGridWnd(), &wnd);
    EXPECT_FALSE(grid.IsInitialized());
    grid.OnGridInitialUpdate();
    // ASSERT stops the test here, because the lines below dereference the parameter object.
    ASSERT_NE(grid.GetParam(), nullptr);
    EXPECT_TRUE(grid.IsInitialized());
    EXPECT_NE(grid.GetParam()->GetProperties(), nullptr);
    EXPECT_NE(grid.GetParam()->GetData(), nullptr);
    CGXStylesMap* map = grid.GetParam()->GetStylesMap();
    ASSERT_NE(map, nullptr);
    const CGXStyle* style = nullptr;
    EXPECT_TRUE(map->LookupStyle(map->m_wStyleStandard, style));
    EXPECT_TRUE(map->LookupStyle(map->m_wStyleRowHeader, style));
    EXPECT_TRUE(map->LookupStyle(map->m_wStyleColHeader, style));
    EXPECT_EQ(grid.GetRowCount(), 0u);
}

// A data store of its own class, made by the initial update from the grid's data store class.
class TaggedData : public CGXData {
    // Together with the IMPLEMENT line below, this lets the test name the class as
    // ARCHIVE_CLASS(TaggedData), so the grid can make an instance from a class pointer alone.
    DECLARE_ARCHIVE_SERIAL(TaggedData)
public:
    // Only records the argument, so the test can compare it with the grid's parameter object.
    void InitParam(void* param) override { m_pInitParam = param; }
    void* m_pInitParam = nullptr;
};
IMPLEMENT_ARCHIVE_SERIAL(TaggedData, CGXData, 0)

TEST_F(GridCore, TheInitialUpdateNeedsTheLibrarysStartUp)
{
    // Without the grid's window classes (the library's start-up registers them) the initial
    // update is not supported and leaves the grid as it was.
    ASSERT_TRUE(platform::UnregisterWindowClass("GXWND"));
    CGXGridCore grid(&wnd);
    EXPECT_THROW(grid.OnGridInitialUpdate(), platform::NotSupportedException);
    EXPECT_FALSE(grid.IsInitialized());
    EXPECT_EQ(grid.GetParam(), nullptr);
    // The same grid is tried again after the failure, which shows that the refused update left
    // nothing half made. The checks above are EXPECTs, so the class is registered again even when
    // one of them fails.
    GXRegisterWindowClasses();
    grid.OnGridInitialUpdate();
    EXPECT_TRUE(grid.IsInitialized());
}

TEST_F(GridCore, TheInitialUpdateMakesTheDataStoreOfTheGridsDataClass)
{
    CGXGridCore grid(&wnd);
    EXPECT_EQ(grid.m_pDataClass, ARCHIVE_CLASS(CGXData));
    // The class must be replaced before the initial update, which is when the store is made.
    grid.m_pDataClass = ARCHIVE_CLASS(TaggedData);
    grid.OnGridInitialUpdate();
    auto* data = dynamic_cast<TaggedData*>(grid.GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_pInitParam, grid.GetParam());
    // A class that makes no data store is refused.
    CGXGridCore other(&wnd);
    // CGXStyle has an archive class too, but its objects are not data stores, so having an archive
    // class is not enough to be accepted.
    other.m_pDataClass = ARCHIVE_CLASS(CGXStyle);
    EXPECT_THROW(other.OnGridInitialUpdate(), platform::NotSupportedException);
}

// A style class of a grid's own, made by its CreateStyle.
class MarkedStyle : public CGXStyle {
    DECLARE_ARCHIVE_SERIAL(MarkedStyle)
public:
    // Copies made through the base class keep the derived type; an inherited Clone would not know
    // about MarkedStyle.
    CGXStyle* Clone() const override { return new MarkedStyle(*this); }
};
IMPLEMENT_ARCHIVE_SERIAL(MarkedStyle, CGXStyle, 0)

TEST_F(GridCore, TheNewStylesMapMakesItsStylesOfTheClassTheGridCreates)
{
    class MarkedGrid : public CGXGridCore {
    public:
        using CGXGridCore::CGXGridCore;
        // The initial update reaches this override because it runs after construction, when
        // virtual calls already go to the derived class.
        CGXStyle* CreateStyle() override { return new MarkedStyle; }
    } grid(&wnd);
    grid.OnGridInitialUpdate();
    // The grid learns its style class from what CreateStyle returns; nothing in the test sets
    // m_pStyleClass directly.
    EXPECT_EQ(grid.m_pStyleClass, ARCHIVE_CLASS(MarkedStyle));
    CGXStylesMap* map = grid.GetParam()->GetStylesMap();
    const CGXStyle* standard = nullptr;
    ASSERT_TRUE(map->LookupStyle(map->m_wStyleStandard, standard));
    EXPECT_NE(dynamic_cast<const MarkedStyle*>(standard), nullptr);
}

TEST_F(GridCore, SharedParameterObjectOutlivesGridsThatDoNotOwnIt)
{
    // Declared outside the inner block so that it is destroyed after both grids. They get it with
    // false, so neither deletes it.
    CGXGridParam param;
    {
        CGXGridCore a(&wnd), b(&wnd);
        a.SetParam(&param, false);
        b.SetParam(&param, false);
        a.OnGridInitialUpdate();
        // The second initial update finds a data store already in the shared parameter object and
        // must keep it; a new one would part the two grids.
        b.OnGridInitialUpdate();
        EXPECT_EQ(a.GetData(), b.GetData());
        // The row count lives in the shared data store, so 30 set through one grid is read through
        // the other, and is still there once both are gone.
        a.SetRowCount(30, 0);
        EXPECT_EQ(b.GetRowCount(), 30u);
    }
    EXPECT_EQ(param.GetData()->GetRowCount(), 30u);
}

TEST_F(GridCore, TopLeftNeverAboveFrozenAfterInitialUpdate)
{
    // Allocated with new because SetParam gets true below, which hands ownership to the grid.
    CGXGridParam* param = new CGXGridParam;
    param->m_nFrozenRows = 3;
    param->m_nFrozenCols = 2;
    CGXGridCore grid(&wnd);
    grid.SetParam(param, true);
    grid.OnGridInitialUpdate();
    // The first row that can scroll follows the frozen ones: 3 frozen rows give top row 4, and 2
    // frozen columns give left column 3.
    EXPECT_EQ(grid.GetTopRow(), 4u);
    EXPECT_EQ(grid.GetLeftCol(), 3u);
}

TEST_F(GridCore, StylePoolKeepsAtMostFiveHundred)
{
    CGXGridCore grid(&wnd);
    std::vector<CGXStyle*> styles;
    // One style more than the pool holds. All are created before any is recycled, so none of them
    // is a reused one.
    for (int i = 0; i < 501; ++i)
        styles.push_back(grid.CreateStyle());
    // Index 499 is the 500th style recycled, the last that still fits in the pool. Its value must
    // be gone when a style is handed out again.
    styles[499]->SetValue("kept");
    for (CGXStyle* style : styles)
        grid.RecycleStyle(style);
    // The 501st style recycled is deleted; the 500th is pooled without its attributes.
    EXPECT_EQ(grid.GetStylePoolSize(), 500u);
    // Taking a style removes it from the pool and gives it to the caller. The unique_ptr deletes
    // it rather than recycling it, so the pool stays at 499.
    std::unique_ptr<CGXStyle> reused(grid.CreateStyle());
    EXPECT_FALSE(reused->Includes(GX_VALUE));
    EXPECT_EQ(grid.GetStylePoolSize(), 499u);
}

TEST_F(GridCore, ComposedStylesComeFromAndReturnToTheGridsOwnPool)
{
    // A grid that keeps its own count of the styles it hands out and takes back.
    class CountingGrid : public CGXGridCore {
    public:
        using CGXGridCore::CGXGridCore;
        int created = 0, recycled = 0;
        CGXStyle* CreateStyle() override
        {
            // Counts and then forwards to the base, so the pool works as usual while the calls are
            // observed.
            ++created;
            return CGXGridCore::CreateStyle();
        }
        void RecycleStyle(CGXStyle* style) override
        {
            ++recycled;
            CGXGridCore::RecycleStyle(style);
        }
    };
    CountingGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(5, 0);
    grid.SetColCount(5, 0);
    // The initial update creates styles of its own through the same virtual, so both counts start
    // again just before the lookup.
    grid.created = grid.recycled = 0;
    grid.LookupStyleRowCol(3, 3);
    EXPECT_EQ(grid.created, 1);
    // The composed style stays in the grid's cache after the lookup and goes back to the pool only
    // when the cache is freed.
    grid.FreeObjectCache();
    EXPECT_EQ(grid.recycled, 1);
}

TEST_F(GridCore, SizesAreStoredRelativeToTheFontUnits)
{
    auto grid = MakeGrid(100, 10);
    EXPECT_EQ(grid->GetRowHeightUnit(), 15);
    grid->StoreRowHeight(5, 20);
    std::int32_t stored = 0;
    ASSERT_TRUE(grid->GetParam()->m_RowHeights.Lookup(5, stored));
    // With a row unit of 15 one pixel is 66 stored units, so 20 pixels are stored as 20 * 66 =
    // 1320, and 1320 / 66 reads back as 20.
    EXPECT_EQ(stored, 1320);
    EXPECT_EQ(grid->GetRowHeight(5), 20);
    EXPECT_EQ(grid->GetRowHeight(6), 18); // 1200 / 66
    EXPECT_EQ(grid->GetColWidth(1), 100); // 10000 / 100
    // A height of -1 drops the row's own entry, so the row falls back to the default height of 18.
    grid->StoreRowHeight(5, -1);
    EXPECT_EQ(grid->GetRowHeight(5), 18);
    // A default height of zero is refused, unlike the -1 above, which is a valid request for a
    // single row.
    EXPECT_FALSE(grid->StoreDefaultRowHeight(0));
}

TEST_F(GridCore, VariablePitchFontsWidenTheColumnUnit)
{
    // The metrics are set before the grid is made. The row unit takes the height 16 as it is,
    // while the true flag makes the column unit 10 instead of the plain width 7.
    wnd.metrics = {16, 7, true};
    auto grid = MakeGrid(10, 10);
    EXPECT_EQ(grid->GetRowHeightUnit(), 16);
    EXPECT_EQ(grid->GetColWidthUnit(), 10);
}

TEST_F(GridCore, UnitsOverAThousandPixelsStillRead)
{
    wnd.metrics = {1500, 1200, false};
    wnd.visible = false; // no clipping to the window
    auto grid = MakeGrid(10, 10);
    // The stored defaults 1200 and 10000 come back unchanged, so one pixel counts as one stored
    // unit here. A scale that shrank to zero for such large fonts would leave nothing to divide
    // by.
    EXPECT_EQ(grid->GetDefaultRowHeight(), 1200);
    grid->StoreRowHeight(2, 40);
    EXPECT_EQ(grid->GetRowHeight(2), 40);
    EXPECT_EQ(grid->GetColWidth(3), 10000);
}

TEST_F(GridCore, ScrollableRowNeverTallerThanTheArea)
{
    auto grid = MakeGrid(10, 10);
    grid->SetFrozenRows(1, 0, 0);
    grid->StoreRowHeight(1, 500);
    grid->StoreRowHeight(3, 500);
    // Row 1 is frozen and keeps its full 500 pixels even though the window is only 200 high; the
    // limit applies to rows that scroll.
    EXPECT_EQ(grid->GetRowHeight(1), 500);
    // The frozen row is made small again first, so that some area is left for row 3: 200 - 21 for
    // the header - 30 = 149 pixels.
    grid->StoreRowHeight(1, 30);
    EXPECT_EQ(grid->GetRowHeight(3), 200 - grid->GetRowHeight(0) - 30);
}

TEST_F(GridCore, InsertAndRemoveMoveTheCurrentCell)
{
    // countOrLast is a count for an insert and the last row for a removal. The current cell starts
    // at row 5, so inserting 2 rows at 3 gives 7 and removing rows 1 to 2 gives 3.
    struct Case {
        bool insert;
        ROWCOL first, countOrLast;
        bool exists;
        ROWCOL row;
    } cases[] = {
        {true, 3, 2, true, 7},   // two rows above row 5
        {true, 6, 2, true, 5},   // below it
        {false, 3, 6, false, 0}, // the block holds it
        {false, 1, 2, true, 3},  // above it
        {false, 6, 8, true, 5},
    };
    for (const Case& c : cases) {
        // Each case gets a new grid, so the current cell starts from row 5 every time.
        auto grid = MakeGrid(20, 5);
        ASSERT_TRUE(grid->SetCurrentCell(5, 2, 0));
        if (c.insert)
            ASSERT_TRUE(grid->InsertRows(c.first, c.countOrLast));
        else
            ASSERT_TRUE(grid->RemoveRows(c.first, c.countOrLast));
        ROWCOL row = 0, col = 0;
        EXPECT_EQ(grid->GetCurrentCell(row, col), c.exists) << c.first;
        if (c.exists) {
            EXPECT_EQ(row, c.row) << c.first;
            EXPECT_EQ(col, 2u);
        }
    }
}

TEST_F(GridCore, RowHeightsFollowInsertedAndRemovedRows)
{
    auto grid = MakeGrid(20, 5);
    grid->StoreRowHeight(10, 30);
    grid->InsertRows(2, 3);
    // The height belongs to the row and not to its number: 3 rows inserted above move row 10 to
    // 13, and removing 2 rows above moves it on to 11. The count ends at 20 + 3 - 2 = 21.
    EXPECT_EQ(grid->GetRowHeight(13), 30);
    grid->RemoveRows(1, 2);
    EXPECT_EQ(grid->GetRowHeight(11), 30);
    EXPECT_EQ(grid->GetRowCount(), 21u);
}

TEST_F(GridCore, CountsPastTheLimitAreRefused)
{
    auto grid = MakeGrid(10, 3);
    // 10 rows plus GX_MAXROWCOL - 5 would be 5 past the limit. The check has to hold without the
    // sum wrapping round to a small, valid looking count.
    EXPECT_FALSE(grid->InsertRows(5, GX_MAXROWCOL - 5));
    EXPECT_FALSE(grid->SetRowCount(GX_INVALID));
    EXPECT_EQ(grid->GetRowCount(), 10u);
    // Setting the count it already has succeeds; only impossible counts return false.
    EXPECT_TRUE(grid->SetRowCount(10));
    // The header row stays and removals keep to the rows that exist.
    EXPECT_TRUE(grid->RemoveRows(0, 50));
    EXPECT_EQ(grid->GetRowCount(), 0u);
    // With no rows left there is nothing to remove, which counts as failure. Inserting at row 0
    // fails as well, since it would move the header.
    EXPECT_FALSE(grid->RemoveRows(1, 2));
    EXPECT_FALSE(grid->InsertRows(0, 2));
}

// Huge row and column counts cost what is stored (heights, styles), not the count.
TEST_F(GridCore, HugeCountsCostWhatIsStored)
{
    auto grid = MakeGrid(20, 5);
    grid->StoreRowHeight(10, 30);
    ASSERT_TRUE(grid->SetValueRange(CGXRange(10, 2, 10, 2), "ten"));
    ASSERT_TRUE(grid->SetRowCount(0xFFFFFFF0u));
    ASSERT_TRUE(grid->SetColCount(0xFFFFFFF0u));
    // Places a value near the far corner, so the block operations below must move it by huge
    // distances without visiting the rows and columns between.
    ASSERT_TRUE(grid->SetValueRange(CGXRange(0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u), "far"));
    // Removes 0xFFFFFEF5 rows, so the far value moves from row 0xFFFFFF00 to row 11, just under
    // the value in row 10.
    EXPECT_TRUE(grid->RemoveRows(11, 0xFFFFFEFFu));
    EXPECT_EQ(grid->GetValueRowCol(11, 0xFFFFFF00u), "far");
    // Rows 10 and 11 move down by 0xFFFFFF00 to 0xFFFFFF0A and 0xFFFFFF0B. The new count,
    // 0xFFFFFFFB, still fits in 32 bits.
    EXPECT_TRUE(grid->InsertRows(5, 0xFFFFFF00u));
    EXPECT_EQ(grid->GetRowHeight(0xFFFFFF0Au), 30);
    EXPECT_EQ(grid->GetValueRowCol(0xFFFFFF0Au, 2), "ten");
    // Removes 0xFFFFFEFD columns, so the far value moves from column 0xFFFFFF00 to column 3.
    EXPECT_TRUE(grid->RemoveCols(3, 0xFFFFFEFFu));
    EXPECT_EQ(grid->GetValueRowCol(0xFFFFFF0Bu, 3), "far");
    EXPECT_TRUE(grid->SetRowCount(12));
    EXPECT_EQ(grid->GetRowCount(), 12u);
}

TEST_F(GridCore, TopRowIsClippedAndNeverAboveTheFrozenRows)
{
    auto grid = MakeGrid(50, 5);
    EXPECT_TRUE(grid->SetTopRow(0, GX_INVALIDATE));
    EXPECT_EQ(grid->GetTopRow(), 1u);
    // A direct set may put the last row on top, leaving space below it. ScrollGrid stops earlier,
    // where the last page fills the window.
    grid->SetTopRow(80, GX_INVALIDATE);
    EXPECT_EQ(grid->GetTopRow(), 50u);
    grid->SetFrozenRows(2, 0, 0);
    grid->SetTopRow(1, GX_INVALIDATE);
    EXPECT_EQ(grid->GetTopRow(), 3u);
}

TEST_F(GridCore, ClientRowsMapBothWays)
{
    auto grid = MakeGrid(100, 5);
    grid->SetFrozenRows(2, 0, 0);
    grid->SetTopRow(10, GX_INVALIDATE);
    struct {
        // Frozen rows keep their number. Scrolled rows follow them: row 10 is the top row and
        // takes client row 3 after the header and 2 frozen rows, and row 14 takes 14 - 10 + 3 = 7.
        ROWCOL row, client;
    } cases[] = {{0, 0}, {2, 2}, {10, 3}, {14, 7}, {GX_INVALID, GX_INVALID}};
    for (auto c : cases) {
        EXPECT_EQ(grid->GetClientRow(c.row), c.client) << c.row;
        EXPECT_EQ(grid->GetRow(c.client), c.row) << c.row;
    }
    // The header also has client row 0, so for another row 0 means that it is not displayed, while
    // GX_INVALID is kept for an invalid row.
    EXPECT_EQ(grid->GetClientRow(5), 0u); // scrolled away
}

TEST_F(GridCore, PointsMapToDisplayedRows)
{
    auto grid = MakeGrid(3, 3);
    const int h0 = grid->GetRowHeight(0); // rows of 18 pixels below the header
    // Points above the window count as the header instead of being refused.
    EXPECT_EQ(grid->CalcClientRowFromPt(-5), 0u);
    EXPECT_EQ(grid->CalcClientRowFromPt(h0 - 1), 0u);
    EXPECT_EQ(grid->CalcClientRowFromPt(h0), 1u);
    EXPECT_EQ(grid->CalcClientRowFromPt(h0 + 3 * 18 - 1), 3u);
    EXPECT_EQ(grid->CalcClientRowFromPt(h0 + 3 * 18), 3u); // on the last row's bottom edge
    EXPECT_EQ(grid->CalcClientRowFromPt(h0 + 3 * 18 + 1), GX_INVALID);
}

TEST_F(GridCore, RunningCellRectanglesMatchFreshOnes)
{
    // Two equal grids: one walks with the kept sums, the other sums from the top-left each time.
    auto walked = MakeGrid(100, 30), fresh = MakeGrid(100, 30);
    for (CGXGridCore* g : {walked.get(), fresh.get()}) {
        g->SetFrozenRows(2, 0, 0);
        g->SetTopRow(10, GX_INVALIDATE);
        g->StoreRowHeight(11, 40);
        g->StoreColWidth(2, 3);
    }
    // Forward steps continue, steps back start again, and a size change between two calls must not
    // leave stale sums behind.
    struct {
        // The order matters, because the walking grid carries its sums from one step to the next.
        ROWCOL row, col;
        bool resizeFirst;
    } steps[] = {{0, 0, false}, {0, 1, false}, {1, 1, false}, {4, 3, false},  {4, 3, false},
                 {2, 5, false}, {3, 6, true},  {9, 6, false}, {40, 25, false}};
    for (auto step : steps) {
        // Both grids get the same change. Row 12 is client row 5, below the step that follows, so
        // the later step to client row 9 is the one that must add the new height.
        if (step.resizeFirst)
            for (CGXGridCore* g : {walked.get(), fresh.get()})
                g->SetRowHeight(12, 12, 25, nullptr, 0, 1);
        EXPECT_EQ(walked->CalcNextRectFromClientRowCol(step.row, step.col),
                  fresh->CalcRectFromClientRowCol(step.row, step.col))
            << step.row << "," << step.col;
    }
}

TEST_F(GridCore, PointsFindCellsAndTheRectanglesBeyondThem)
{
    auto grid = MakeGrid(3, 2);
    const int h0 = grid->GetRowHeight(0), w0 = grid->GetColWidth(0), w = grid->GetColWidth(1);
    // Start values that are not valid answers in a grid of 3 rows and 2 columns, so outputs left
    // unwritten would fail the checks.
    ROWCOL r = 7, c = 7;
    GXRect cell;
    ASSERT_TRUE(grid->CalcClientRowColFromPt(w0 + w + 1, h0 + 18 + 2, r, c, &cell));
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(cell, grid->CalcRectFromClientRowCol(2, 2));
    // Negative coordinates and points past the last row or column.
    EXPECT_FALSE(grid->CalcClientRowColFromPt(-1, 5, r, c));
    EXPECT_FALSE(grid->CalcClientRowColFromPt(5, h0 + 3 * 18 + 1, r, c));
    EXPECT_FALSE(grid->CalcClientRowColFromPt(w0 + 2 * w + 1, 5, r, c));
    // The Ex form pulls points beyond the last row or column back to row 3 and column 2, but still
    // refuses negative coordinates.
    ASSERT_TRUE(grid->CalcClientRowColFromPtEx(w0 + 2 * w + 50, h0 + 3 * 18 + 50, r, c));
    EXPECT_EQ(r, 3u);
    EXPECT_EQ(c, 2u);
    EXPECT_FALSE(grid->CalcClientRowColFromPtEx(-1, 0, r, c));

    const GXRect whole = grid->GetGridRect();
    EXPECT_EQ(grid->CalcRectBelowRow(0).top, whole.top + h0);
    // The rectangle starts at the bottom edge of the given row: the header plus two rows of 18
    // pixels for row 2.
    EXPECT_EQ(grid->CalcRectBelowRow(2).top, whole.top + h0 + 2 * 18);
    EXPECT_EQ(grid->CalcRectBelowRow(2).bottom, whole.bottom);
    EXPECT_EQ(grid->CalcRectRightOfCol(1).left, whole.left + w0 + w);
    ROWCOL bottom = 0, right = 0;
    grid->CalcBottomRightFromRect(whole, bottom, right);
    EXPECT_EQ(bottom, 3u);
    EXPECT_EQ(right, 2u);
    bool past = false;
    // The window reaches below row 3, so the row stays at the last one and the flag reports the
    // space beyond it.
    EXPECT_EQ(grid->CalcBottomRowFromRectEx(whole, past), 3u);
    EXPECT_TRUE(past);
    // One pixel past the header column already reaches column 1. The flag was true from the call
    // above, so this also shows that it is written on both outcomes.
    EXPECT_EQ(grid->CalcRightColFromRectEx(GXRect{0, 0, w0 + 1, 10}, past), 1u);
    EXPECT_FALSE(past);
}

TEST_F(GridCore, ScrollBarsAreScaled)
{
    struct {
        // The scale is the smallest divisor that keeps the range within 32767: 100000 / 3 is 33333
        // and too large, while 100000 / 4 is 25000 and fits.
        ROWCOL rows, scale;
    } cases[] = {{1000, 1}, {100000, 4}, {1000000, 31}};
    for (auto c : cases) {
        auto grid = MakeGrid(c.rows, 20);
        grid->SetScrollBarMode(GX_SB_BOTH, 1, true);
        grid->UpdateScrollbars();
        EXPECT_EQ(grid->GetScrollScale(GX_SB_VERT), c.scale) << c.rows;
        EXPECT_LE(wnd.max[GX_SB_VERT], 32767);
    }
    auto grid = MakeGrid(100000, 20);
    grid->SetScrollBarMode(GX_SB_VERT, 1, true);
    grid->UpdateScrollbars();
    // Positions are divided by the scale of 4 and rounded down: 10 becomes 2 on the bar and reads
    // back as 2 * 4 = 8, so a round trip can lose up to 3 rows.
    grid->SetScrollPos(GX_SB_VERT, 10);
    EXPECT_EQ(wnd.pos[GX_SB_VERT], 2);
    EXPECT_EQ(grid->GetScrollPos(GX_SB_VERT), 8u);
    grid->SetScrollPos(GX_SB_VERT, 3);
    EXPECT_EQ(wnd.pos[GX_SB_VERT], 0);
}

TEST_F(GridCore, ScrollingStopsAtTheEnds)
{
    auto grid = MakeGrid(20, 5);
    // 200 pixels: the header (21) and 9 whole rows of 18 pixels; the highest top row is 12.
    EXPECT_FALSE(grid->ScrollGrid(GX_UP, 1));
    EXPECT_TRUE(grid->ScrollGrid(GX_DOWN, 3));
    EXPECT_EQ(grid->GetTopRow(), 4u);
    // The refused scroll up did not touch the window, so the only entry is the move down: 3 rows
    // of 18 pixels, negative because the content moves up.
    ASSERT_EQ(wnd.scrolledBy.size(), 1u);
    EXPECT_EQ(wnd.scrolledBy[0], -54);
    // A request past the end is cut to the rows that are left and still succeeds; only a scroll
    // that moves nothing returns false.
    EXPECT_TRUE(grid->ScrollGrid(GX_DOWN, 100));
    EXPECT_EQ(grid->GetTopRow(), 12u);
    EXPECT_FALSE(grid->ScrollGrid(GX_DOWN, 1));
    EXPECT_TRUE(grid->ScrollGrid(GX_UP, 100));
    EXPECT_EQ(grid->GetTopRow(), 1u);
}

TEST_F(GridCore, CellBelowTheWindowBecomesTheBottomRow)
{
    auto grid = MakeGrid(1000, 5);
    EXPECT_TRUE(grid->ScrollCellInView(50, 1));
    EXPECT_EQ(grid->GetTopRow(), 42u); // rows 42..50 fill 162 of the 179 pixels below the header
    EXPECT_FALSE(grid->ScrollCellInView(45, 1));
    // A cell above the view becomes the top row, whereas one below it becomes the bottom row, so
    // the grid scrolls no further than needed.
    EXPECT_TRUE(grid->ScrollCellInView(20, 1));
    EXPECT_EQ(grid->GetTopRow(), 20u);
}

TEST_F(GridCore, CurrentCellMovesByKeysAndPages)
{
    auto grid = MakeGrid(1000, 20);
    ASSERT_TRUE(grid->SetCurrentCell(1, 1));
    ROWCOL row = 0, col = 0;
    // The steps form one path, each starting from the cell the step before reached. Moves against
    // the grid's edge, such as GX_UP in row 1, leave the cell where it is.
    struct {
        int dir;
        ROWCOL row, col;
    } steps[] = {
        {GX_DOWN, 2, 1},
        {GX_RIGHT, 2, 2},
        {GX_UP, 1, 2},
        {GX_UP, 1, 2},
        {GX_LEFT, 1, 1},
        {GX_LEFT, 1, 1},
        {GX_BOTTOMRIGHT, 1000, 20},
        {GX_TOPLEFT, 1, 1},
        {GX_MOSTBOTTOM_PAGE, 10, 1},
        {GX_MOSTTOP_PAGE, 1, 1},
        {GX_BOTTOM, 1000, 1},
        {GX_MOSTRIGHT, 1000, 20},
    };
    for (auto s : steps) {
        grid->MoveCurrentCell(s.dir);
        ASSERT_TRUE(grid->GetCurrentCell(row, col));
        EXPECT_EQ(row, s.row) << s.dir;
        EXPECT_EQ(col, s.col) << s.dir;
    }
    // Nine whole rows fit below the header, so row 1000 is in view once 1000 - 9 + 1 = 992 is on
    // top.
    EXPECT_EQ(grid->GetTopRow(), 992u); // the last row in view
    // A row past the count is refused, and the current cell stays at its old place.
    EXPECT_FALSE(grid->SetCurrentCell(1001, 1));
    EXPECT_TRUE(grid->IsCurrentCell(1000, 20));
}

TEST_F(GridCore, DisabledCellsAreSkipped)
{
    struct Grid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        // Rows 3 and 4 are both disabled, so a move has to pass more than one row before it finds
        // a cell it can take.
        bool IsCellEnabled(ROWCOL row, ROWCOL) override { return row != 3 && row != 4; }
    } grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10, 0);
    grid.SetColCount(3, 0);
    ASSERT_TRUE(grid.SetCurrentCell(2, 1));
    // Naming a disabled cell directly fails and keeps the old cell. Only moves by direction look
    // further, from 2 to 5 and back.
    EXPECT_FALSE(grid.SetCurrentCell(3, 1));
    EXPECT_TRUE(grid.IsCurrentCell(2, 1));
    grid.MoveCurrentCell(GX_DOWN);
    EXPECT_TRUE(grid.IsCurrentCell(5, 1));
    grid.MoveCurrentCell(GX_UP);
    EXPECT_TRUE(grid.IsCurrentCell(2, 1));
}

TEST_F(GridCore, RefusedTopRowChangeLeavesWindowAndTopRow)
{
    struct Grid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        // Returning false vetoes the change. Scrolling and setting the top row both have to ask
        // here before they shift any pixels, as the empty scrolledBy list shows.
        bool OnTopRowChange(ROWCOL) override { return false; }
    } grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(100, 0);
    EXPECT_FALSE(grid.ScrollGrid(GX_DOWN, 5));
    EXPECT_FALSE(grid.SetTopRow(20, GX_INVALIDATE));
    EXPECT_EQ(grid.GetTopRow(), 1u);
    EXPECT_TRUE(wnd.scrolledBy.empty());
}

TEST_F(GridCore, ModeTwoBarShowsOnlyWhenRowsScroll)
{
    auto grid = MakeGrid(5, 2);
    grid->SetScrollBarMode(GX_SB_VERT, 2, false);
    grid->UpdateScrollbars();
    EXPECT_FALSE(wnd.shown[GX_SB_VERT]);
    // No UpdateScrollbars call follows, so the count change itself must refresh the bar. 5 rows
    // take 21 + 5 * 18 = 111 of the 200 pixels, while 100 rows do not fit.
    grid->SetRowCount(100, GX_INVALIDATE | GX_UPDATENOW);
    EXPECT_TRUE(wnd.shown[GX_SB_VERT]);
    grid->ScrollGrid(GX_DOWN, 10);
    EXPECT_EQ(grid->GetScrollPos(GX_SB_VERT), 11u);
    grid->SetRowCount(5, GX_INVALIDATE | GX_UPDATENOW);
    EXPECT_TRUE(wnd.shown[GX_SB_VERT]); // the top row lies below the rows left
    // Scrolling up must still work with only 5 rows, or the user could not get back to them. Once
    // row 1 is on top the bar is no longer needed.
    EXPECT_TRUE(grid->ScrollGrid(GX_UP, 100));
    EXPECT_EQ(grid->GetTopRow(), 1u);
    EXPECT_FALSE(wnd.shown[GX_SB_VERT]);
}

TEST_F(GridCore, ScrollsGoThroughTheGridsScrollGridAndUpdateTheWindowUnlessDeferred)
{
    struct Window : FakeWindow {
        int updates = 0;
        void UpdateWindow() override { ++updates; }
    } window;
    struct Grid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<std::pair<int, ROWCOL>> scrolls;
        // Records the call and forwards it, so the test sees that the scroll bar handler goes
        // through this virtual instead of moving the rows itself.
        bool ScrollGrid(int direction, ROWCOL count) override
        {
            scrolls.emplace_back(direction, count);
            return CGXGridCore::ScrollGrid(direction, count);
        }
        void Defer(bool on) { m_bDeferScrollUpdate = on; }
    } grid(&window);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(100, 0);
    grid.SetColCount(5, 0);
    for (const bool defer : {false, true}) {
        grid.Defer(defer);
        window.updates = 0;
        EXPECT_TRUE(grid.OnGridVScroll(GX_SB_LINEDOWN, 0));
        EXPECT_EQ(window.updates > 0, !defer) << defer;
    }
    // Both line steps moved the grid, from row 1 to 3: deferring holds back only the window's
    // repaint, not the scroll.
    EXPECT_EQ(grid.GetTopRow(), 3u);
    using Scroll = std::pair<int, ROWCOL>;
    EXPECT_EQ(grid.scrolls, (std::vector<Scroll>{{GX_DOWN, 1}, {GX_DOWN, 1}}));
}

TEST_F(GridCore, AHiddenSplitterPaneKeepsItsScrollBarsFromItsFirstCurrentCellOn)
{
    struct Pane : FakeWindow {
        bool inSplitter = true;
        int splitter = 0;
        GXWindowHandle GetSplitterWindow() const override { return inSplitter ? &splitter : nullptr; }
        // The parent that lends its bars: of a class the library state lists.
        GXWindowHandle GetParentWindow() const override { return inSplitter ? &splitter : nullptr; }
        std::string GetParentWindowClass() const override { return "CGXTabWnd"; }
    };
    GXGetLibraryState()->AddFrameClass("CGXTabWnd");
    struct {
        // Only a pane that is both in a splitter and hidden holds back its bars; being visible or
        // standing alone is enough for an update.
        bool inSplitter, visible, updated;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "splitter " << c.inSplitter << ", visible " << c.visible);
        Pane pane;
        pane.inSplitter = c.inSplitter;
        pane.visible = c.visible;
        CGXGridCore grid(&pane);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(100, 0);
        grid.SetColCount(5, 0);
        grid.SetScrollBarMode(GX_SB_VERT, 1);
        // -1 marks the range as not written. It is set right before UpdateScrollbars, so that
        // writes from the setup calls do not count.
        pane.max[GX_SB_VERT] = -1;
        grid.UpdateScrollbars();
        EXPECT_EQ(pane.max[GX_SB_VERT] != -1, c.updated);
        grid.SetCurrentCell(1, 1);
        // Marked again, because making a cell current may have updated the bars already.
        pane.max[GX_SB_VERT] = -1;
        grid.UpdateScrollbars();
        EXPECT_NE(pane.max[GX_SB_VERT], -1) << "once a cell was made current";
    }
}

namespace {

class DoubleClickGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // Returns take, which tells the grid whether the double click has been dealt with or should go
    // on as a press.
    bool OnLButtonDblClkRowCol(ROWCOL row, ROWCOL col, unsigned, int, int) override
    {
        heard.emplace_back(row, col);
        return take;
    }
    std::vector<std::pair<ROWCOL, ROWCOL>> heard;
    bool take = true;
};

} // namespace

TEST_F(GridCore, DoubleClicksMakeTheCellCurrentThenReachItsNotification)
{
    DoubleClickGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(20, 0);
    grid.SetColCount(5, 0);
    // Starts on another cell, so the check below proves that the double click moved the current
    // cell.
    grid.SetCurrentCell(1, 1, 0);
    const GXRect cell = grid.CalcRectFromRowCol(3, 2);
    const int x = (cell.left + cell.right) / 2, y = (cell.top + cell.bottom) / 2;
    EXPECT_TRUE(grid.OnGridLButtonDblClk(0, x, y));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{3}, ROWCOL{2}));
    EXPECT_EQ(grid.heard, (std::vector<std::pair<ROWCOL, ROWCOL>>{{3, 2}}));
    EXPECT_FALSE(grid.IsTracking()) << "taken: no press";
    // Declined, the double click is a new press.
    grid.take = false;
    EXPECT_TRUE(grid.OnGridLButtonDblClk(0, x, y));
    EXPECT_EQ(grid.heard.size(), 2u);
    EXPECT_TRUE(grid.IsTracking());
    // Ends the press begun by the declined double click, so the last one starts without a drag in
    // progress.
    grid.OnGridLButtonUp(0, x, y);
    EXPECT_FALSE(grid.OnGridLButtonDblClk(0, 5000, 10)) << "outside the grid";
}

TEST_F(GridCore, HitCodesTellCellsHeadersAndBoundaries)
{
    auto grid = MakeGrid(3, 6);
    ROWCOL row = 0, col = 0;
    // Each call also writes row and col, so the position checks belong to the hit just before
    // them.
    auto hit = [&](int x, int y) { return grid->HitTest(x, y, row, col, nullptr); };
    const GXRect data = grid->CalcRectFromRowCol(2, 2), header = grid->CalcRectFromRowCol(0, 2);
    const int midX = (data.left + data.right) / 2;
    EXPECT_EQ(hit(midX, (data.top + data.bottom) / 2), GX_HITCELL);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    EXPECT_EQ(hit(midX, (header.top + header.bottom) / 2), GX_HITHEADER);
    EXPECT_EQ(hit(data.right - 2, (data.top + data.bottom) / 2), GX_HITCELL) << "widths track in the header";
    EXPECT_EQ(hit(header.right - 2, header.top + 3), GX_HITCOLBORDER);
    EXPECT_EQ(col, ROWCOL{2});
    EXPECT_EQ(hit(header.left + 1, header.top + 3), GX_HITCOLBORDER)
        << "the near edge is the previous column's";
    EXPECT_EQ(col, ROWCOL{1});
    const GXRect rowHeader = grid->CalcRectFromRowCol(2, 0);
    EXPECT_EQ(hit(rowHeader.left + 5, rowHeader.bottom - 2), GX_HITROWBORDER);
    EXPECT_EQ(row, ROWCOL{2});
    // Below the last row: nothing, and the row one past the count.
    const GXRect last = grid->CalcRectFromRowCol(3, 2);
    EXPECT_EQ(hit(midX, last.bottom + 20), GX_HITNONE);
    EXPECT_EQ(row, ROWCOL{4});
    EXPECT_EQ(hit(-5, -5), GX_HITHEADER) << "negative coordinates count as 0";
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{0}, ROWCOL{0}));
    EXPECT_EQ(hit(5000, 10), GX_HITNONE) << "outside the window";

    // A hidden column is pulled open from just right of it; nearer the edge the column before it.
    grid->SetColWidth(3, 3, 0);
    ASSERT_EQ(grid->GetColWidth(3), 0);
    const GXRect after = grid->CalcRectFromRowCol(0, 4);
    // Two zones lie side by side right of the hidden column: 3 pixels in opens column 3, while 1
    // pixel in takes the border of column 2, the visible one before it.
    EXPECT_EQ(hit(after.left + 3, after.top + 3), GX_HITHIDDENCOL);
    EXPECT_EQ(col, ROWCOL{3});
    EXPECT_EQ(hit(after.left + 1, after.top + 3), GX_HITCOLBORDER);
    EXPECT_EQ(col, ROWCOL{2});

    // Bit 8 keeps the header column's boundary fixed.
    const GXRect corner = grid->CalcRectFromRowCol(0, 0);
    EXPECT_EQ(hit(corner.right - 2, corner.top + 3), GX_HITCOLBORDER);
    // The boundary must stay fixed from both sides, so the near edge of column 1 is checked as
    // well as the far edge of the header column.
    grid->GetParam()->EnableTrackColWidth(2 | 8);
    EXPECT_EQ(hit(corner.right - 2, corner.top + 3), GX_HITHEADER);
    const GXRect first = grid->CalcRectFromRowCol(0, 1);
    EXPECT_EQ(hit(first.left + 1, first.top + 3), GX_HITHEADER);
    // Bit 4 lets widths track everywhere.
    grid->GetParam()->EnableTrackColWidth(2 | 4);
    // The same point gave GX_HITCELL before. Its rectangle is still valid, because hiding column 3
    // does not move column 2.
    EXPECT_EQ(hit(data.right - 2, (data.top + data.bottom) / 2), GX_HITCOLBORDER);
}

TEST_F(GridCore, ADragWhoseRowsAreAllRemovedEnds)
{
    auto grid = MakeGrid(20, 5);
    const GXRect cell = grid->CalcRectFromRowCol(3, 2);
    ASSERT_TRUE(grid->OnGridLButtonDown(0, cell.left + 2, cell.top + 2));
    ASSERT_TRUE(grid->IsTracking());
    // The rows go away while the button is still down, so the row where the drag began no longer
    // exists at the next mouse move.
    grid->SetRowCount(0, 0);
    grid->OnGridMouseMove(0, cell.left + 2, cell.top + 40);
    EXPECT_FALSE(grid->IsTracking());
    // The move has already ended the drag, so the button release finds nothing to finish and
    // reports false.
    EXPECT_FALSE(grid->OnGridLButtonUp(0, cell.left + 2, cell.top + 2));
}

TEST_F(GridCore, AutoScrollWithoutATimerDoesNotRun)
{
    // Headless windows have no timers: the start is recorded and then cleared.
    auto grid = MakeGrid(50, 5);
    grid->StartAutoScroll(true, 4, 3);
    EXPECT_FALSE(grid->IsAutoScrolling());
    // The capture and the direction remain set even though no timer runs, so IsAutoScrolling is
    // the one that tells whether scrolling is active.
    EXPECT_TRUE(wnd.HasCapture());
    EXPECT_EQ(grid->GetAutoScrollDirection(), 4);
}
