// The grid core's object, rows and columns, current cell and scrolling: the grid rectangle, the
// document's modified flag, frozen rows left out by a pane, first and last moves that look for an
// enabled cell, pages through the key scroll, the scroll bars' positions read as they were written,
// and an active edit hidden when its cell scrolls away.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "platform/document.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// A grid whose disabled cells, hidden rows and key scrolls the tests set and watch.
class Grid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // Cells listed here are disabled without any style being touched. The grid is not told of a
    // change; it learns of it at its next question.
    std::set<std::pair<ROWCOL, ROWCOL>> disabled;
    std::set<ROWCOL> hiddenRows;
    std::vector<std::pair<int, ROWCOL>> keyScrolls;
    int setCurrentCalls = 0;

    // Answers from the set alone and never looks at the cell's style.
    bool IsCellEnabled(ROWCOL row, ROWCOL col) override { return !disabled.count({row, col}); }
    bool IsRowHidden(ROWCOL row) override { return hiddenRows.count(row) != 0; }
    bool ScrollForMove(int direction, ROWCOL count) override
    {
        // Recorded before the base scrolls, so the count is the one asked for, even where the base
        // moves less.
        keyScrolls.emplace_back(direction, count);
        return CGXGridCore::ScrollForMove(direction, count);
    }
    // The kept lines and the changing mark a move leaves in force when it sets the current cell.
    std::vector<ROWCOL> keptAtSet, keptAfterSet;
    bool changingAtSet = false;
    bool CurrentCellChanging() const { return m_bCurrentCellChanging; }
    bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags) override
    {
        // The marks are copied on both sides of the base call, since a scroll within it uses the
        // same members and must restore them.
        keptAtSet = {m_nKeepRow1, m_nKeepRow2, m_nKeepCol1, m_nKeepCol2};
        changingAtSet = m_bCurrentCellChanging;
        ++setCurrentCalls;
        const bool set = CGXGridCore::SetCurrentCell(row, col, flags);
        keptAfterSet = {m_nKeepRow1, m_nKeepRow2, m_nKeepCol1, m_nKeepCol2};
        return set;
    }
};

// A control that may be made active and counts how often it is hidden.
class EditLike : public CGXControl {
public:
    using CGXControl::CGXControl;
    bool active = false;
    int hides = 0;
    int refreshes = 0;
    bool modified = false;
    bool GetModify() const override { return modified; }
    // Activation is reduced to a flag: what the tests see is whether the grid asked for it, and
    // they may also set it by hand.
    void SetActive(bool on) override { active = on; }
    bool IsActive() const override { return active; }
    void Hide() override { ++hides; }
    void Refresh() override
    {
        ++refreshes;
        CGXControl::Refresh();
    }
};

class GridCoreAudit : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    // The initial update comes before the counts are set. Grids made here share the fixture's
    // window, so what one writes to the bars replaces what another wrote.
    std::unique_ptr<Grid> MakeGrid(ROWCOL rows, ROWCOL cols)
    {
        auto grid = std::make_unique<Grid>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(rows, 0);
        grid->SetColCount(cols, 0);
        return grid;
    }
    EditLike* AddEdit(Grid& grid)
    {
        auto* edit = new EditLike(&grid);
        // Registered under 52512, the control serves the cells of these grids without any style
        // being set: the tests below find it bound to whichever cell is current.
        grid.RegisterControl(52512, edit, true);
        return edit;
    }
    grid_test::FakeWindow wnd;
};

} // namespace

TEST_F(GridCoreAudit, GridRectangleTurnedOverIsEmptyAndAnExplicitOneOutlivesItsArgument)
{
    auto grid = MakeGrid(10, 5);
    const GXRect explicitRect{10, 10, 300, 150};
    grid->SetGridRect(true, &explicitRect);
    EXPECT_EQ(grid->GetGridRect(), explicitRect);
    grid->SetGridRect(false);
    EXPECT_EQ(grid->GetGridRect(), wnd.client);
    // No rectangle is passed this time, so the grid must use the copy it kept from the first call,
    // not the client area in force just now.
    grid->SetGridRect(true); // the stored rectangle again
    EXPECT_EQ(grid->GetGridRect(), explicitRect);
    // The left edge lies at 300 and the right one at 10. Such a rectangle is reported as empty
    // instead of being turned round; below, the client area is turned over vertically.
    const GXRect turned{300, 10, 10, 150};
    grid->SetGridRect(true, &turned);
    EXPECT_EQ(grid->GetGridRect(), GXRect{});
    wnd.client = {0, 50, 400, 20};
    grid->SetGridRect(false);
    EXPECT_EQ(grid->GetGridRect(), GXRect{});
}

TEST_F(GridCoreAudit, ModifiedFlagReachesTheDocumentOnlyWithTheHintSwitch)
{
    platform::Document doc;
    Grid grid(&wnd, &doc);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(5, 0);
    EXPECT_FALSE(doc.IsModified()) << "the switch is off after construction";
    // The first row count was set with the switch off and left the document untouched. The next
    // change, with the switch on, reaches it.
    grid.SetHintSwitch(true);
    grid.SetRowCount(6, 0);
    EXPECT_TRUE(doc.IsModified());
    grid.SetModifiedFlag(false);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(GridCoreAudit, APaneThatLeavesFrozenRowsOutSeesNoneUntilPrinting)
{
    auto grid = MakeGrid(100, 10);
    grid->SetFrozenRows(2, 0);
    grid->SetFrozenCols(1, 0);
    grid->ShowFrozenRowsCols(false, true);
    EXPECT_EQ(grid->GetFrozenRows(), 0u);
    EXPECT_EQ(grid->GetFrozenCols(), 1u);
    // The pane hides the frozen rows from its own getter; the parameter object keeps the real
    // count.
    EXPECT_EQ(grid->GetParam()->m_nFrozenRows, 2u);
    // Row 1 can be the top row because this view sees no frozen rows. Once they are shown again it
    // must move on to 2 + 1 = 3.
    EXPECT_TRUE(grid->SetTopRow(1, GX_INVALIDATE));
    EXPECT_EQ(grid->GetTopRow(), 1u);
    grid->ShowFrozenRowsCols(true, true);
    EXPECT_EQ(grid->GetFrozenRows(), 2u);
    EXPECT_EQ(grid->GetTopRow(), 3u) << "the frozen rows shown again do not overlap the scrolled part";
}

TEST_F(GridCoreAudit, TopRowStaysBelowTheFrozenRowsWhileUpdatesAreBatched)
{
    auto grid = MakeGrid(100, 10);
    grid->SetFrozenRows(3, 0);
    grid->GetParam()->m_bLockUpdate = true;
    // Row 1 is asked for and row 4 is the answer, the first one below three frozen rows. The limit
    // holds although the lock holds drawing back.
    EXPECT_TRUE(grid->SetTopRow(1, GX_INVALIDATE));
    EXPECT_EQ(grid->GetTopRow(), 4u);
    grid->GetParam()->m_bLockUpdate = false;
}

TEST_F(GridCoreAudit, FirstAndLastMovesLookForAnEnabledCell)
{
    auto grid = MakeGrid(50, 10);
    // Row 1 and row 50 of column 3, and columns 1 and 10 of row 20, are disabled.
    grid->disabled = {{1, 3}, {2, 3}, {50, 3}, {20, 1}, {20, 10}, {1, 1}, {50, 10}};
    struct {
        ROWCOL row, col;
        int direction;
        ROWCOL wantRow, wantCol;
    } cases[] = {
        {20, 3, GX_TOP, 3, 3},        {20, 3, GX_BOTTOM, 49, 3}, {20, 5, GX_MOSTLEFT, 20, 2},
        {20, 5, GX_MOSTRIGHT, 20, 9}, {20, 5, GX_TOPLEFT, 2, 1}, {20, 5, GX_BOTTOMRIGHT, 49, 10},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(grid->SetCurrentCell(c.row, c.col, GX_INVALIDATE));
        EXPECT_TRUE(grid->MoveCurrentCell(c.direction));
        ROWCOL row = 0, col = 0;
        ASSERT_TRUE(grid->GetCurrentCell(row, col));
        EXPECT_EQ(row, c.wantRow) << c.direction;
        EXPECT_EQ(col, c.wantCol) << c.direction;
    }
    // Nothing enabled in the column: the row stays where it was.
    for (ROWCOL r = 1; r <= 50; ++r)
        grid->disabled.insert({r, 4});
    // Row 20 has to stay enabled, since otherwise it could not become the current cell from which
    // the move starts.
    grid->disabled.erase({20, 4});
    ASSERT_TRUE(grid->SetCurrentCell(20, 4, GX_INVALIDATE));
    // The move reports success although no enabled cell was found and the row is the same.
    EXPECT_TRUE(grid->MoveCurrentCell(GX_TOP));
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 20u);
}

TEST_F(GridCoreAudit, AMoveThatChangesNothingDoesNotSetTheCellAgain)
{
    auto grid = MakeGrid(10, 5);
    // Column 5 is the last one, so both moves to the right end where they began. They succeed, but
    // without entering the cell anew.
    ASSERT_TRUE(grid->SetCurrentCell(3, 5, GX_INVALIDATE));
    grid->setCurrentCalls = 0;
    EXPECT_TRUE(grid->MoveCurrentCell(GX_RIGHT));
    EXPECT_TRUE(grid->MoveCurrentCell(GX_MOSTRIGHT));
    EXPECT_EQ(grid->setCurrentCalls, 0);
    EXPECT_TRUE(grid->MoveCurrentCell(GX_LEFT));
    EXPECT_EQ(grid->setCurrentCalls, 1);
}

TEST_F(GridCoreAudit, PagesScrollThroughTheKeyScroll)
{
    auto grid = MakeGrid(1000, 5);
    ASSERT_TRUE(grid->SetCurrentCell(3, 1, GX_INVALIDATE));
    EXPECT_TRUE(grid->MoveCurrentCell(GX_MOSTBOTTOM_PAGE));
    ASSERT_EQ(grid->keyScrolls.size(), 1u);
    EXPECT_EQ(grid->keyScrolls[0].first, GX_DOWN);
    // The page length depends on the window, so it is read from the recorded scroll. Top row and
    // current row move by the same amount, and the cell keeps its place in the window.
    const ROWCOL page = grid->keyScrolls[0].second;
    EXPECT_EQ(grid->GetTopRow(), 1 + page);
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 3 + page);
    EXPECT_TRUE(grid->MoveCurrentCell(GX_MOSTTOP_PAGE));
    ASSERT_EQ(grid->keyScrolls.size(), 2u);
    EXPECT_EQ(grid->keyScrolls[1].first, GX_UP);
    EXPECT_EQ(grid->GetTopRow(), 1u);
    // Ctrl+Home from a data column scrolls the columns back first.
    auto wide = MakeGrid(10, 200);
    ASSERT_TRUE(wide->SetCurrentCell(2, 150, GX_SCROLLINVIEW));
    EXPECT_GT(wide->GetLeftCol(), 1u);
    EXPECT_TRUE(wide->MoveCurrentCell(GX_MOSTLEFT));
    ASSERT_FALSE(wide->keyScrolls.empty());
    // The count is the way from column 150 back to column 1.
    EXPECT_EQ(wide->keyScrolls[0], std::make_pair(GX_LEFT, ROWCOL{149}));
    EXPECT_EQ(wide->GetLeftCol(), 1u);
}

TEST_F(GridCoreAudit, MovingUpFromTheTopRowIntoTheFrozenRows)
{
    for (bool limit : {true, false}) {
        auto grid = MakeGrid(1000, 5);
        grid->SetFrozenRows(2, 0);
        // With the limit the cell moves through the rows in order, here 100 to 99. Without it, a
        // step up from the top row jumps straight to frozen row 2, though rows 3 to 99 lie
        // between.
        grid->GetParam()->m_bMoveLimit = limit;
        ASSERT_TRUE(grid->SetTopRow(100, GX_INVALIDATE));
        ASSERT_TRUE(grid->SetCurrentCell(100, 1, GX_INVALIDATE));
        if (limit) {
            // The rows above the top row come first; the move that reaches a frozen row scrolls the
            // scrolled part back by the rows it passed.
            EXPECT_TRUE(grid->MoveCurrentCell(GX_UP));
            ROWCOL row = 0, col = 0;
            grid->GetCurrentCell(row, col);
            EXPECT_EQ(row, 99u);
            // 99 - 97 = 2 is a frozen row, so the scrolled part goes back to its first row, 3.
            EXPECT_TRUE(grid->MoveCurrentCell(GX_UP, 97));
            grid->GetCurrentCell(row, col);
            EXPECT_EQ(row, 2u);
            EXPECT_EQ(grid->GetTopRow(), 3u);
        } else {
            EXPECT_TRUE(grid->MoveCurrentCell(GX_UP));
            ROWCOL row = 0, col = 0;
            grid->GetCurrentCell(row, col);
            EXPECT_EQ(row, 2u) << "the top row leads into the last frozen row";
        }
    }
}

TEST_F(GridCoreAudit, LeavingTheCurrentCellForNoCellLeavesNone)
{
    auto grid = MakeGrid(10, 5);
    AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE));
    // The call returns false although it did what was asked: no cell has become current.
    EXPECT_FALSE(grid->SetCurrentCell(GX_INVALID, GX_INVALID, GX_INVALIDATE));
    ROWCOL row = 0, col = 0;
    EXPECT_FALSE(grid->GetCurrentCell(row, col));
}

TEST_F(GridCoreAudit, AnActiveEditIsHiddenWhenItsCellScrollsAwayOrTheFrozenRowsChange)
{
    auto grid = MakeGrid(1000, 5);
    EditLike* edit = AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(5, 1, GX_INVALIDATE | GX_CC_ACTIVATE));
    ASSERT_TRUE(edit->active);
    // Hides counted while the cell was entered are of no interest; from here on scrolling alone is
    // measured.
    edit->hides = 0;
    EXPECT_TRUE(grid->ScrollGrid(GX_DOWN, 2));
    EXPECT_EQ(edit->hides, 0) << "row 5 stays on the screen";
    // The first scroll made row 3 the top row, with row 5 still below it. Three more rows make it
    // row 6, and the cell is gone.
    EXPECT_TRUE(grid->ScrollGrid(GX_DOWN, 3));
    EXPECT_EQ(edit->hides, 1) << "row 5 left the screen";
    // Back to row 1 with the control's cell in view, so the hide counted next comes from the
    // change of the frozen rows and not from a scroll.
    grid->ScrollGrid(GX_UP, 5);
    edit->hides = 0;
    grid->SetFrozenRows(1, 0);
    EXPECT_EQ(edit->hides, 1);
}

TEST_F(GridCoreAudit, ScrollingDownTakesTheHiddenRowsThatWouldScrollOutAlong)
{
    auto grid = MakeGrid(100, 5);
    grid->hiddenRows = {2, 3, 4, 5};
    ASSERT_TRUE(grid->ScrollGrid(GX_DOWN, 1));
    // Top row 2 is itself hidden, so the first row on the screen is 6. The next scroll has to take
    // rows 2 to 5 along with row 6, which makes 7 the top row.
    EXPECT_EQ(grid->GetTopRow(), 2u);
    ASSERT_TRUE(grid->ScrollGrid(GX_DOWN, 1));
    EXPECT_EQ(grid->GetTopRow(), 7u) << "row 6, the first shown row, scrolled out";
    ASSERT_TRUE(grid->ScrollGrid(GX_UP, 1));
    EXPECT_EQ(grid->GetTopRow(), 2u) << "up over the whole hidden block";
}

TEST_F(GridCoreAudit, TheThumbScrollsOnlyOverAShownRow)
{
    auto grid = MakeGrid(100, 5);
    grid->SetScrollBarMode(GX_SB_VERT, 1, true);
    grid->UpdateScrollbars();
    // With a scale of 1 the thumb's positions are plain row numbers, which the positions used
    // below rely on.
    ASSERT_EQ(grid->GetScrollScale(GX_SB_VERT), 1u);
    grid->hiddenRows = {2, 3, 4, 5};
    ASSERT_TRUE(grid->ScrollGrid(GX_DOWN, 1));
    ASSERT_EQ(grid->GetTopRow(), 2u);
    grid->OnGridVScroll(GX_SB_THUMBPOSITION, 5);
    EXPECT_EQ(grid->GetTopRow(), 2u) << "only hidden rows lie between";
    grid->OnGridVScroll(GX_SB_THUMBPOSITION, 6);
    EXPECT_EQ(grid->GetTopRow(), 2u);
    // Between top row 2 and row 7 lies row 6, which is shown, so this position scrolls. Positions
    // 5 and 6 would have pushed out hidden rows alone.
    grid->OnGridVScroll(GX_SB_THUMBPOSITION, 7);
    EXPECT_EQ(grid->GetTopRow(), 7u);
    grid->OnGridVScroll(GX_SB_THUMBPOSITION, 1);
    EXPECT_EQ(grid->GetTopRow(), 1u);
}

TEST_F(GridCoreAudit, ThumbPositionsReadBackAsTheScrollPositionsWritten)
{
    struct {
        ROWCOL rows, frozen, top;
    } cases[] = {{1000, 0, 500}, {1000, 3, 500}, {100000, 0, 4001}, {100000, 3, 50001}, {1000000, 5, 777777}};
    for (const auto& c : cases) {
        auto grid = MakeGrid(c.rows, 5);
        grid->SetFrozenRows(c.frozen, 0);
        grid->SetScrollBarMode(GX_SB_VERT, 1, true);
        grid->UpdateScrollbars();
        // The bar holds at most 32767, so a large grid counts its positions in groups of this many
        // rows.
        const ROWCOL scale = grid->GetScrollScale(GX_SB_VERT);
        ASSERT_TRUE(grid->SetTopRow(c.top, GX_UPDATENOW));
        ASSERT_EQ(grid->GetTopRow(), c.top);
        const ROWCOL reported = grid->GetScrollPos(GX_SB_VERT);
        // Integer division rounds down to a whole group: at a scale of 4, row 4001 would be
        // reported as 4000.
        EXPECT_EQ(reported, c.top / scale * scale) << c.rows << " " << c.frozen;
        // The window hands the thumb's position back unchanged: the grid shows what the bar says.
        grid->OnGridVScroll(GX_SB_THUMBPOSITION, wnd.pos[GX_SB_VERT]);
        // Rounding down could end among the frozen rows, so the first row below them is the lower
        // limit.
        EXPECT_EQ(grid->GetTopRow(), std::max(reported, c.frozen + 1)) << c.rows << " " << c.frozen;
        // The thumb at the start of its range shows the first scrollable row.
        grid->OnGridVScroll(GX_SB_THUMBPOSITION, wnd.min[GX_SB_VERT]);
        EXPECT_EQ(grid->GetTopRow(), c.frozen + 1) << c.rows << " " << c.frozen;
        EXPECT_LE(wnd.max[GX_SB_VERT], 32767);
    }
}

TEST_F(GridCoreAudit, AThumbSizedBarNeverSeesMoreThanItHolds)
{
    // Nearly every row hidden: the last rows that fill the window start near the top, while the
    // range of a thumb-sized bar runs to the row count.
    auto grid = MakeGrid(100000, 5);
    for (ROWCOL r = 11; r <= 100000; ++r)
        grid->hiddenRows.insert(r);
    grid->SetScrollBarMode(GX_SB_VERT, 1 | 8, true);
    grid->UpdateScrollbars();
    EXPECT_LE(wnd.max[GX_SB_VERT], 32767);
    // 100000 rows cannot fit a range of 32767 one by one, so the scale must follow the range that
    // is really written, not the few shown rows.
    EXPECT_GT(grid->GetScrollScale(GX_SB_VERT), 1u);
}

TEST_F(GridCoreAudit, ScrollBarsUpdateOnlyForChangedCountsWhenAsked)
{
    auto grid = MakeGrid(1000, 5);
    grid->SetScrollBarMode(GX_SB_VERT, 1, true);
    grid->UpdateScrollbars();
    // A mark that no real update would write: if it is still there afterwards, the bar was left
    // alone.
    wnd.max[GX_SB_VERT] = -1;
    grid->UpdateScrollbars(true, true);
    EXPECT_EQ(wnd.max[GX_SB_VERT], -1) << "same counts: nothing written";
    // Under the lock the new row count does not reach the bar by itself, so the change is left for
    // the explicit update to notice.
    grid->GetParam()->m_bLockUpdate = true;
    grid->SetRowCount(2000, 0);
    grid->GetParam()->m_bLockUpdate = false;
    grid->UpdateScrollbars(true, true);
    EXPECT_GT(wnd.max[GX_SB_VERT], 0);
}

TEST_F(GridCoreAudit, CellStylesOfInsertedRowsIncludingTheHeaderColumn)
{
    auto grid = MakeGrid(5, 3);
    CGXStyle header, cell, rowStyle;
    header.SetValue("h");
    cell.SetValue("c");
    rowStyle.SetValue("r");
    // Two rows of the columns 0..1; the second row has a row style.
    const CGXStyle* cells[] = {&header, &cell, nullptr, &cell};
    const CGXStyle* rows[] = {nullptr, &rowStyle};
    ASSERT_TRUE(grid->InsertRows(2, 2, nullptr, cells, rows, 2));
    EXPECT_EQ(grid->GetValueRowCol(2, 0), "h");
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "c");
    // The cell's own style wins over the row style given for the same row.
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "c");
    // This is the former row 2, pushed down by the two new ones and still empty.
    EXPECT_EQ(grid->GetValueRowCol(4, 1), "");
    CGXStyle stored;
    ASSERT_TRUE(grid->GetStyleRowCol(3, 0, stored, 0, -1));
    // The row style is kept under column 0; the cell entry there was null, so nothing has replaced
    // it.
    EXPECT_EQ(stored.GetValue(), "r");
}

TEST_F(GridCoreAudit, TheStandardStylesControlBecomesTheDefaultAtTheInitialUpdate)
{
    struct Factory : CGXControlFactory {
        std::vector<unsigned> asked;
        CGXControl* CreateControl(unsigned id, CGXGridCore* grid) override
        {
            asked.push_back(id);
            return new EditLike(grid);
        }
    };
    auto owned = std::make_unique<Factory>();
    // The plain pointer is taken before ownership moves into the library, and is good until the
    // factory is replaced at the end.
    Factory* factory = owned.get();
    GXSetControlFactory(std::move(owned));
    {
        // The inner block destroys the grid, and with it the use of its controls, before the
        // factory is removed.
        Grid grid(&wnd);
        grid.OnGridInitialUpdate();
        // The low 16 bits hold the control's number. The factory is asked once for it, and the
        // same control then answers for 0, the default, as well.
        const unsigned id = grid.GetStandardStyle().GetControl() & 0xFFFF;
        ASSERT_NE(id, 0u);
        ASSERT_EQ(factory->asked, std::vector<unsigned>{id});
        EXPECT_EQ(grid.GetRegisteredControl(0), grid.GetRegisteredControl(id));
        EXPECT_NE(dynamic_cast<EditLike*>(grid.GetRegisteredControl(0)), nullptr);
    }
    GXSetControlFactory(nullptr);
}

TEST_F(GridCoreAudit, MovesSkipCellsWhoseStyleDisablesThem)
{
    auto grid = MakeGrid(20, 5);
    CGXStyle disabled;
    disabled.SetEnabled(false);
    // The test grid's disabled set is empty and its IsCellEnabled does not read styles, so the
    // move must consult the cell's style itself to pass rows 5 and 6.
    grid->SetStyleRange(CGXRange(5, 1, 6, 1), disabled);
    ASSERT_TRUE(grid->SetCurrentCell(4, 1, GX_INVALIDATE));
    EXPECT_TRUE(grid->MoveCurrentCell(GX_DOWN));
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 7u);
    EXPECT_TRUE(grid->MoveCurrentCell(GX_UP));
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 4u);
}

TEST_F(GridCoreAudit, InsertingUnderTheUpdateLockMovesTheCurrentCellAndInvalidatesNothing)
{
    auto grid = MakeGrid(20, 5);
    ASSERT_TRUE(grid->SetCurrentCell(5, 2, GX_INVALIDATE));
    grid->GetParam()->m_bLockUpdate = true;
    // Setting the current cell may have invalidated something, so counting starts here. The flags
    // passed below ask for drawing, and the lock must win over them.
    wnd.invalidations = 0;
    EXPECT_TRUE(grid->InsertRows(3, 2, nullptr, nullptr, nullptr, 0, GX_INVALIDATE | GX_UPDATENOW));
    grid->GetParam()->m_bLockUpdate = false;
    EXPECT_EQ(wnd.invalidations, 0);
    EXPECT_EQ(grid->GetRowCount(), 22u);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    // Two rows inserted before row 3 push the current row from 5 to 7; the lock holds back
    // drawing, not this bookkeeping.
    EXPECT_EQ(row, 7u);
}

TEST_F(GridCoreAudit, TheCurrentCellsControlMovesWithItsRow)
{
    auto grid = MakeGrid(20, 5);
    EditLike* edit = AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(5, 2, GX_INVALIDATE));
    ASSERT_TRUE(edit->IsInitCell(5, 2));
    ASSERT_TRUE(grid->InsertRows(2, 2));
    // The control's cell follows each change without a new SetCurrentCell: row 5 + 2 = 7, then 6
    // after one row above is removed, and column 2 + 3 = 5.
    EXPECT_TRUE(edit->IsInitCell(7, 2));
    ASSERT_TRUE(grid->RemoveRows(1, 1));
    EXPECT_TRUE(edit->IsInitCell(6, 2));
    ASSERT_TRUE(grid->InsertCols(1, 3));
    EXPECT_TRUE(edit->IsInitCell(6, 5));
}

TEST_F(GridCoreAudit, SelectionFollowsTheCurrentCellWithoutItsFrameAndRemovalsClearIt)
{
    auto grid = MakeGrid(20, 5);
    CGXGridParam* param = grid->GetParam();
    param->m_selRects.AddTail(CGXRange(2, 2, 4, 4));
    ASSERT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE));
    EXPECT_FALSE(param->m_selRects.IsEmpty()) << "the switch is off: the selection stays";
    param->m_bHideCurrentCellFrame = true;
    EXPECT_TRUE(grid->MoveCurrentCell(GX_DOWN)); // row 4: inside the selection
    EXPECT_FALSE(param->m_selRects.IsEmpty());
    EXPECT_TRUE(grid->MoveCurrentCell(GX_DOWN)); // row 5: outside
    EXPECT_TRUE(param->m_selRects.IsEmpty());
    param->m_bHideCurrentCellFrame = false;
    param->m_selRects.AddTail(CGXRange(8, 1, 9, 2));
    // The removed rows lie outside the selected rows 8 and 9, and the switch is off again, so it
    // is the removal itself that clears the selection.
    ASSERT_TRUE(grid->RemoveRows(15, 16));
    EXPECT_TRUE(param->m_selRects.IsEmpty());
}

// The current cell made current again goes through the entering steps: asked to, its control
// starts editing.
TEST_F(GridCoreAudit, TheCurrentCellMadeCurrentAgainStartsEditingWhenAsked)
{
    auto grid = MakeGrid(10, 5);
    EditLike* edit = AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE));
    ASSERT_FALSE(edit->active);
    // The same cell as before: a shortcut that returned early for an unchanged position would lose
    // the request to start editing.
    EXPECT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE | GX_CC_ACTIVATE));
    EXPECT_TRUE(edit->active);
}

// A cell that may not become current leaves the old one current, bound to its control again.
TEST_F(GridCoreAudit, ACellThatMayNotBecomeCurrentLeavesTheOldOneBoundToItsControl)
{
    auto grid = MakeGrid(10, 5);
    EditLike* edit = AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE));
    // Disabled after the old cell was entered. The attempt has already left that cell when it
    // fails, so the old one must be bound anew.
    grid->disabled.insert({4, 3});
    EXPECT_FALSE(grid->SetCurrentCell(4, 3, GX_INVALIDATE));
    EXPECT_TRUE(grid->IsCurrentCell(3, 3));
    EXPECT_TRUE(edit->IsInitCell(3, 3));
}

// While updates are locked a new current cell is only bound to its control: no editing starts.
TEST_F(GridCoreAudit, UnderTheUpdateLockANewCurrentCellIsOnlyBound)
{
    auto grid = MakeGrid(10, 5);
    EditLike* edit = AddEdit(*grid);
    grid->GetParam()->m_bLockUpdate = true;
    // The activation flag is passed all the same; binding goes ahead and the request to edit is
    // dropped.
    EXPECT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE | GX_CC_ACTIVATE));
    EXPECT_TRUE(edit->IsInitCell(3, 3));
    EXPECT_FALSE(edit->active);
}

// Storing the edit of the active current cell keeps it current and bound, brings it into view
// whatever the flags, draws its control afresh where nothing scrolls, and lets the selection
// follow it where there is no current-cell frame.
TEST_F(GridCoreAudit, TheStoredActiveCurrentCellIsBroughtIntoViewAndDrawnAfresh)
{
    auto grid = MakeGrid(100, 5);
    EditLike* edit = AddEdit(*grid);
    ASSERT_TRUE(grid->SetCurrentCell(3, 3, GX_INVALIDATE));
    // Set on the control directly, without the grid, to reach the branch for an active control. It
    // is set again before each transfer below.
    edit->active = true;
    // Scrolls row 3 out of the window, so the transfer has something to bring back into view.
    ASSERT_TRUE(grid->SetTopRow(40, GX_INVALIDATE));
    ASSERT_TRUE(grid->TransferCurrentCell(true, GX_INVALIDATE));
    EXPECT_TRUE(grid->IsCurrentCell(3, 3));
    EXPECT_TRUE(edit->IsInitCell(3, 3));
    EXPECT_LE(grid->GetTopRow(), 3u);

    edit->active = true;
    edit->refreshes = 0;
    ASSERT_TRUE(grid->TransferCurrentCell(true, GX_INVALIDATE));
    // The cell is in view by now, so no scroll redraws it and the control has to be refreshed,
    // once.
    EXPECT_EQ(edit->refreshes, 1);

    CGXGridParam* param = grid->GetParam();
    param->m_bHideCurrentCellFrame = true;
    // Rows 7 and 8 do not contain the current cell (3, 3), so this selection has to give way.
    param->m_selRects.AddTail(CGXRange(7, 1, 8, 2));
    edit->active = true;
    ASSERT_TRUE(grid->TransferCurrentCell(true, GX_INVALIDATE));
    EXPECT_FALSE(param->m_selRects.IsCellInList(7, 1)) << "the selection elsewhere gives way to the cell";
}

// A move keeps the cached styles of the rows and columns it passes, also across a scroll on the
// way, and marks the current cell as changing, unless the control holds an edit or the current
// cell keeps its style anyway.
TEST_F(GridCoreAudit, AMoveKeepsTheCachedStylesOfTheLinesItPasses)
{
    struct Case {
        const char* what;
        int direction;
        ROWCOL count;
        bool modified, keepStyle, cacheStyle;
        // Order: first and last row, then first and last column. From (3, 2), two down keeps rows
        // 3 to 5 and column 2; one left keeps row 3 and columns 1 to 2. Zeros mean that nothing is
        // kept.
        std::vector<ROWCOL> kept;
    } cases[] = {
        {"down two", GX_DOWN, 2, false, false, true, {3, 5, 2, 2}},
        {"left one", GX_LEFT, 1, false, false, true, {3, 3, 1, 2}},
        {"down past the window, which scrolls", GX_DOWN, 60, false, false, true, {3, 63, 2, 2}},
        {"an edit held", GX_DOWN, 1, true, false, true, {0, 0, 0, 0}},
        {"the current cell's style kept", GX_DOWN, 1, false, true, true, {0, 0, 0, 0}},
        {"no current-cell style cache", GX_DOWN, 1, false, false, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto grid = MakeGrid(100, 5);
        EditLike* edit = AddEdit(*grid);
        ASSERT_TRUE(grid->SetCurrentCell(3, 2, GX_INVALIDATE));
        // Marked as modified after the cell was entered, so the move starts from a control that
        // holds an edit.
        edit->modified = c.modified;
        grid->m_bKeepCurrentCellStyle = c.keepStyle;
        grid->m_bCacheCurrentCellStyle = c.cacheStyle;
        grid->MoveCurrentCell(c.direction, c.count);
        EXPECT_EQ(grid->keptAtSet, c.kept);
        EXPECT_EQ(grid->keptAfterSet, c.kept) << "a scroll on the way gives the move its kept lines back";
        // The changing mark goes with the kept lines: it is set exactly in the cases that keep
        // some.
        EXPECT_EQ(grid->changingAtSet, c.kept[0] != 0);
        // The or of the four is zero only if each is zero: nothing of the move may stay behind, or
        // later drawing would go on using styles kept for it.
        EXPECT_EQ(grid->m_nKeepRow1 | grid->m_nKeepRow2 | grid->m_nKeepCol1 | grid->m_nKeepCol2, 0u);
        EXPECT_FALSE(grid->CurrentCellChanging());
    }
}
