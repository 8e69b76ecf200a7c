// The selection frame's hot zones, the mouse cursors the grid chooses, the zoom and the front ends
// of hiding, fitting and tracking, on a headless grid with a fake window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "grid_test_util.h"
#include "platform/cursor.h"
#include "platform/dib.h"
#include "platform/sys_colors.h"

namespace {

// Probes a headless grid at pixel positions and checks what is hit, which cursor appears and how
// rows and columns are sized, hidden and tracked. The fake window supplies the client area and
// font metrics, counts invalidations and records the cursors, so the tests read the grid's
// reactions there. The fixture's grid has a switch that allows or refuses tracking, while two
// tests build a plain core, once without features and once with recording fakes attached. Points
// are derived from cell rectangles, and these must be fetched again for cells that a change of
// widths, heights or scrolling has moved.
class TrackingWindow : public CGXGridWindow {
public:
    GXRect client{0, 0, 600, 300};
    int invalidations = 0;
    bool inactiveView = false;
    std::vector<platform::Cursor> cursors;
    // A test may change these, but the grid takes them over when it next updates its font metrics.
    GXTextMetrics metrics{15, 10, false};

    GXRect GetClientRect() const override { return client; }
    void Invalidate(const GXRect*, bool) override { ++invalidations; }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    // The window keeps no scroll state, so tests that scroll rely on the top row held by the grid
    // itself.
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // The font grows with the zoom, as a real one does.
    bool GetFontMetrics(const CGXFont&, int zoom, GXTextMetrics& out) const override
    {
        out = metrics;
        // Integer division drops the fraction: a height of 15 at 50 % gives 7, which the zoom test
        // expects.
        out.lineHeight = metrics.lineHeight * zoom / 100;
        out.aveCharWidth = metrics.aveCharWidth * zoom / 100;
        return true;
    }
    // Kept in order of arrival, so the last entry is the cursor now showing.
    void SetCursor(const platform::Cursor& cursor) override { cursors.push_back(cursor); }
    bool IsInactiveView() const override { return inactiveView; }
};

// A grid whose boundaries may be tracked or not, as a derived grid decides.
class TrackGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // The plain core refuses tracking while no resize feature is installed. These overrides answer
    // instead, so boundary cursors can be tested without that feature.
    bool canTrack = true;
    bool CanTrackColWidth(ROWCOL) override { return canTrack; }
    bool CanTrackRowHeight(ROWCOL) override { return canTrack; }
};

// Either the resource id or the system cursor is set and the other is 0: the default is a system
// cursor, the grid's own cursors are resources.
constexpr platform::Cursor kDefault{0, platform::IDC_ARROW};

} // namespace

class GridTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the font metrics and base styles are set up while the grid is built
        // and initialised.
        grid_test::PinGridEnvironment();
        grid = std::make_unique<TrackGrid>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(6, 0);
    }
    CGXGridParam& Param() { return *grid->GetParam(); }
    int Hit(int x, int y)
    {
        ROWCOL row = 0, col = 0;
        // Row and column are dropped here; tests that need them call HitTest themselves.
        return grid->HitTest(x, y, row, col, nullptr);
    }
    platform::Cursor CursorAt(int x, int y)
    {
        // Cleared first, so that the result belongs to this call and not to an earlier one. If the
        // grid sets no cursor, an empty one is returned.
        wnd.cursors.clear();
        // The grid must report the message as handled even where it shows just the default cursor.
        EXPECT_TRUE(grid->OnGridSetCursor(x, y));
        return wnd.cursors.empty() ? platform::Cursor{} : wnd.cursors.back();
    }
    // Comes before the grid in the class so that it is destroyed after it.
    TrackingWindow wnd;
    std::unique_ptr<TrackGrid> grid;
};

TEST_F(GridTracking, SelectionFrameEdgesAndFillCorner)
{
    // Cells 2..4 x 2..3 selected; points 1 pixel inside a cell's edges, or its middle.
    Param().m_selRects.AddTail(CGXRange(2, 2, 4, 3));
    enum Where { Left, Right, Top, Bottom, BottomRight, Middle };
    auto at = [&](ROWCOL row, ROWCOL col, Where where) {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        switch (where) {
        case Left:
            return std::make_pair(r.left + 1, my);
        case Right:
            // Right and bottom are exclusive bounds: the last pixel is right - 1, so right - 2
            // lies one pixel inside it, just as left + 1 does on the other side.
            return std::make_pair(r.right - 2, my);
        case Top:
            return std::make_pair(mx, r.top + 1);
        case Bottom:
            return std::make_pair(mx, r.bottom - 2);
        case BottomRight:
            return std::make_pair(r.right - 2, r.bottom - 2);
        default:
            return std::make_pair(mx, my);
        }
    };
    struct Case {
        ROWCOL row, col;
        Where where;
        int dragOnly, withFill; // codes with the drag switch alone, and with the fill handle on
    } cases[] = {
        {2, 2, Left, GX_HITSELEDGE, GX_HITSELEDGE},
        {3, 3, Right, GX_HITSELEDGE, GX_HITSELEDGE},
        {2, 3, Top, GX_HITSELEDGE, GX_HITSELEDGE},
        {4, 2, Bottom, GX_HITSELEDGE, GX_HITSELEDGE},
        {4, 3, BottomRight, GX_HITSELEDGE, GX_HITFILLHANDLE},
        {3, 2, Right, GX_HITCELL, GX_HITCELL},             // an inner column edge
        {3, 3, Top, GX_HITCELL, GX_HITCELL},               // an inner row edge
        {3, 2, Middle, GX_HITCELL, GX_HITCELL},            // inside
        {5, 2, Top, GX_HITCELL, GX_HITCELL},               // outside the selection
        {3, 2, BottomRight, GX_HITCELL, GX_HITCELL},       // the corner of an inner cell
        {3, 3, BottomRight, GX_HITSELEDGE, GX_HITSELEDGE}, // on the right edge, not the range's corner
        {4, 2, BottomRight, GX_HITSELEDGE, GX_HITSELEDGE}, // on the bottom edge, not the corner
    };
    // Each case sets both switches anew for its three checks, since the grid is shared by the
    // whole loop. Cell (4, 3) at its bottom right gives a plain cell with both off, an edge with
    // dragging alone and the fill handle in fill mode.
    for (const Case& c : cases) {
        const auto [x, y] = at(c.row, c.col, c.where);
        grid->m_bDragSelection = false;
        Param().m_nFillHandleMode = 0;
        EXPECT_EQ(Hit(x, y), GX_HITCELL) << "both switches off: " << c.row << "," << c.col;
        grid->m_bDragSelection = true;
        EXPECT_EQ(Hit(x, y), c.dragOnly) << c.row << "," << c.col << " where " << c.where;
        grid->m_bDragSelection = false;
        // Fill mode alone is enough to make the edges live: with dragging off, the left side of
        // cell (2, 2) still counts as a selection edge.
        Param().m_nFillHandleMode = 1;
        EXPECT_EQ(Hit(x, y), c.withFill) << c.row << "," << c.col << " where " << c.where;
    }
}

TEST_F(GridTracking, WholeRowsHaveNoColumnEdgesAndTheWholeTableOnlyItsCorner)
{
    grid->m_bDragSelection = true;
    // Whole rows have no left or right side to grab, just a top and a bottom.
    Param().m_selRects.AddTail(CGXRange().SetRows(3, 4));
    const GXRect first = grid->CalcRectFromRowCol(3, 1);
    // Taken at half height to stay clear of the row's top edge, which does count; the next point
    // is at half width for the same reason.
    EXPECT_EQ(Hit(first.left + 1, (first.top + first.bottom) / 2), GX_HITCELL);
    EXPECT_EQ(Hit((first.left + first.right) / 2, first.top + 1), GX_HITSELEDGE);

    // The row range has to go first, or its edges would still answer beside the table's.
    Param().m_selRects.DeleteAll();
    Param().m_selRects.AddTail(CGXRange().SetTable());
    const GXRect corner = grid->CalcRectFromRowCol(0, 0), cell = grid->CalcRectFromRowCol(1, 1);
    // The table's one hot spot is at the top left of header cell (0, 0); the same spot in cell (1,
    // 1) is an ordinary cell.
    EXPECT_EQ(Hit(corner.left + 1, corner.top + 1), GX_HITSELEDGE);
    EXPECT_EQ(Hit(cell.left + 1, cell.top + 1), GX_HITCELL);
}

TEST_F(GridTracking, TheCurrentCellFramesItselfInSelectionFrameMode)
{
    Param().m_nFillHandleMode = 1;
    // Moves the current cell without adding a range to the selection list, so any frame found here
    // belongs to the current cell.
    grid->SetCurrentCell(6, 4);
    const GXRect r = grid->CalcRectFromRowCol(6, 4);
    EXPECT_EQ(Hit(r.right - 2, r.bottom - 2), GX_HITCELL) << "the current cell is kept out";
    Param().SetSelectionFrameMode(1);
    EXPECT_EQ(Hit(r.right - 2, r.bottom - 2), GX_HITFILLHANDLE);
    // The fill handle sits at the bottom right corner alone; the opposite corner is an ordinary
    // edge.
    EXPECT_EQ(Hit(r.left + 1, r.top + 1), GX_HITSELEDGE);
}

TEST_F(GridTracking, CursorsFollowTheHitCodes)
{
    // Fetched before column 3 and row 5 are hidden. They stay valid to the end because column 2
    // and row 2 lie ahead of the hidden ones and do not move.
    const GXRect header = grid->CalcRectFromRowCol(0, 2), rowHeader = grid->CalcRectFromRowCol(2, 0);
    const GXRect data = grid->CalcRectFromRowCol(2, 2);
    const int headerY = (header.top + header.bottom) / 2, rowHeaderX = (rowHeader.left + rowHeader.right) / 2;
    // Near its right side a column header shows the resize cursor, in its middle the selection
    // cursor; row headers do the same along their bottom.
    EXPECT_EQ(CursorAt(header.right - 2, headerY), (platform::Cursor{20190, 0}));
    EXPECT_EQ(CursorAt(rowHeaderX, rowHeader.bottom - 2), (platform::Cursor{20191, 0}));
    EXPECT_EQ(CursorAt((header.left + header.right) / 2, headerY), (platform::Cursor{20195, 0}));
    EXPECT_EQ(CursorAt(rowHeaderX, (rowHeader.top + rowHeader.bottom) / 2), (platform::Cursor{20196, 0}));
    // Well away from the cell's sides and with no selection, so nothing but the default applies.
    EXPECT_EQ(CursorAt(data.left + 10, data.top + 5), kDefault);
    EXPECT_EQ(CursorAt(5000, 5), kDefault) << "outside the grid";

    // The grid may refuse tracking: the boundary shows the default cursor.
    grid->canTrack = false;
    EXPECT_EQ(CursorAt(header.right - 2, headerY), kDefault);
    grid->canTrack = true;

    // Hidden columns and rows are pulled open.
    grid->SetColWidth(3, 3, 0);
    grid->SetRowHeight(5, 5, 0);
    const GXRect afterCol = grid->CalcRectFromRowCol(0, 4), afterRow = grid->CalcRectFromRowCol(6, 0);
    // Three pixels past the shared boundary pulls the hidden column open, while two pixels before
    // it would resize column 2.
    EXPECT_EQ(CursorAt(afterCol.left + 3, headerY), (platform::Cursor{20192, 0}));
    EXPECT_EQ(CursorAt(rowHeaderX, afterRow.top + 3), (platform::Cursor{20193, 0}));

    // The selection frame and its fill corner.
    grid->m_bDragSelection = true;
    Param().m_nFillHandleMode = 1;
    Param().m_selRects.AddTail(CGXRange(2, 2, 2, 2));
    // The side of the selected cell gives the drag cursor; its bottom right corner, below, gives
    // the fill cursor instead.
    EXPECT_EQ(CursorAt(data.left + 1, data.top + 8), (platform::Cursor{20194, 0}));
    EXPECT_EQ(CursorAt(data.right - 2, data.bottom - 2), (platform::Cursor{20209, 0}));
}

TEST_F(GridTracking, HeaderCursorsNeedTheSelectionKindAndStepAsideForDragging)
{
    const GXRect colHeader = grid->CalcRectFromRowCol(0, 3), rowHeader = grid->CalcRectFromRowCol(4, 0);
    // The middles of the headers keep clear of the resize boundaries, whose cursors would hide the
    // result.
    const int cx = (colHeader.left + colHeader.right) / 2, cy = (colHeader.top + colHeader.bottom) / 2;
    const int rx = (rowHeader.left + rowHeader.right) / 2, ry = (rowHeader.top + rowHeader.bottom) / 2;
    struct Case {
        std::uint16_t selection;
        bool rowSelected, colSelected, moveRows, moveCols;
        // The expected resource ids; 0 stands for no grid cursor at that header.
        unsigned rowCursor, colCursor;
    } cases[] = {
        {255, false, false, true, true, 20196, 20195},
        {1, false, false, true, true, 20196, 0}, // whole rows only
        {2, false, false, true, true, 0, 20195}, // whole columns only
        {255, true, true, true, true, 0, 0},     // selected: they may be dragged
        {255, true, true, false, false, 20196, 20195},
    };
    // Each round sets the switches and the selection completely, so nothing carries over. The last
    // two cases differ just in the move switches: a selected header gives up its cursor when it
    // can be dragged and keeps it when it cannot.
    for (const Case& c : cases) {
        Param().EnableSelection(c.selection);
        Param().EnableMoveRows(c.moveRows);
        Param().EnableMoveCols(c.moveCols);
        Param().m_selRects.DeleteAll();
        if (c.rowSelected)
            Param().m_selRects.AddTail(CGXRange().SetRows(4, 4));
        if (c.colSelected)
            Param().m_selRects.AddTail(CGXRange().SetCols(3, 3));
        const platform::Cursor row = CursorAt(rx, ry), col = CursorAt(cx, cy);
        EXPECT_EQ(row.resourceId, c.rowCursor) << "selection " << c.selection;
        EXPECT_EQ(col.resourceId, c.colCursor) << "selection " << c.selection;
    }
}

TEST_F(GridTracking, ForcedCursorAndInactiveViews)
{
    const GXRect header = grid->CalcRectFromRowCol(0, 2);
    const int x = (header.left + header.right) / 2, y = (header.top + header.bottom) / 2;
    wnd.cursors.clear();
    // Takes effect without a mouse message and holds until it is set to 0, whatever lies under the
    // mouse.
    grid->SetForcedCursor(20194);
    ASSERT_FALSE(wnd.cursors.empty()) << "set at once";
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20194, 0}));
    EXPECT_EQ(CursorAt(x, y), (platform::Cursor{20194, 0})) << "wins over the header";
    grid->SetForcedCursor(0);
    EXPECT_EQ(CursorAt(x, y), (platform::Cursor{20195, 0}));

    wnd.inactiveView = true;
    EXPECT_EQ(CursorAt(x, y), (platform::Cursor{20195, 0})) << "only when kept to the active view";
    // An inactive view alone changes nothing, nor does this flag in an active view. Both together
    // reduce the cursor to the default.
    Param().m_bActiveViewOnly = true;
    EXPECT_EQ(CursorAt(x, y), kDefault);
    wnd.inactiveView = false;
    EXPECT_EQ(CursorAt(x, y), (platform::Cursor{20195, 0}));
}

TEST_F(GridTracking, AMissingCursorResourceFallsBackToItsSystemCursor)
{
    wnd.cursors.clear();
    // The first argument is the wanted resource, the second the system cursor used when that
    // resource does not exist.
    EXPECT_TRUE(grid->SetGridCursor(20300, platform::IDC_SIZENS));
    ASSERT_EQ(wnd.cursors.size(), 1u);
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{0, platform::IDC_SIZENS}));
    EXPECT_TRUE(grid->SetGridCursor(20301, 1));
    EXPECT_EQ(wnd.cursors.back(), kDefault) << "an unknown system cursor gives the arrow";
    // This resource exists, so the system cursor passed with it is ignored.
    EXPECT_TRUE(grid->SetGridCursor(20191, platform::IDC_SIZEWE));
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20191, 0}));
}

TEST_F(GridTracking, ZoomScalesTheUnitsAndRedrawsOnlyOnAChange)
{
    // Starting values at 100 %: the units are the font's line height and average width.
    ASSERT_EQ(grid->GetRowHeightUnit(), 15);
    ASSERT_EQ(grid->GetDefaultRowHeight(), 18);
    wnd.invalidations = 0;
    grid->SetZoom(200);
    EXPECT_EQ(grid->GetZoom(), 200);
    EXPECT_EQ(Param().GetProperties()->m_nZoom, 200);
    EXPECT_EQ(grid->GetRowHeightUnit(), 30);
    EXPECT_EQ(grid->GetColWidthUnit(), 20);
    // Both divisions truncate: 1000 / 30 is 33 and 1200 / 33 is 36. At 100 % the same sum gives
    // 1000 / 15 = 66 and 1200 / 66 = 18, the height checked at the start.
    EXPECT_EQ(grid->GetDefaultRowHeight(), 1200 / (1000 / 30));
    EXPECT_GT(wnd.invalidations, 0);
    wnd.invalidations = 0;
    grid->SetZoom(200);
    EXPECT_EQ(wnd.invalidations, 0) << "the same zoom redraws nothing";
    // The lock holds back the redraw and not the change: the units below still follow the new
    // zoom, 15 * 50 / 100 giving 7.
    Param().m_bLockUpdate = true;
    grid->SetZoom(50);
    EXPECT_EQ(wnd.invalidations, 0) << "locked";
    EXPECT_EQ(grid->GetRowHeightUnit(), 7);
    Param().m_bLockUpdate = false;

    // With the printer's metrics the screen keeps 100 %.
    Param().m_bPrinterMetrics = true;
    EXPECT_EQ(grid->GetZoom(), 100);
    // The units are stored values, so they stay at the 50 % size until the metrics are read again.
    grid->UpdateFontMetrics();
    EXPECT_EQ(grid->GetRowHeightUnit(), 15);
}

TEST_F(GridTracking, AVariablePitchFontWidensTheColumnUnit)
{
    wnd.metrics = GXTextMetrics{16, 7, true};
    grid->UpdateFontMetrics();
    // The product is formed before the division: 21 / 2 gives 10. Row heights are not widened and
    // keep the font's 16.
    EXPECT_EQ(grid->GetColWidthUnit(), 10) << "7 * 3 / 2";
    EXPECT_EQ(grid->GetRowHeightUnit(), 16);
    wnd.metrics.variablePitch = false;
    grid->UpdateFontMetrics();
    EXPECT_EQ(grid->GetColWidthUnit(), 7);
}

TEST_F(GridTracking, WithoutTheFeaturesNothingIsHiddenFittedOrTracked)
{
    // A plain core, because the fixture's grid answers the tracking questions itself. It shares
    // the fixture's window, so the cursor list is cleared before it is used below.
    CGXGridCore plain(&wnd);
    plain.OnGridInitialUpdate();
    plain.SetRowCount(5, 0);
    plain.SetColCount(5, 0);
    EXPECT_FALSE(plain.HideRows(2, 3));
    EXPECT_FALSE(plain.HideCols(2, 3));
    EXPECT_FALSE(plain.StoreHideRow(2, true));
    EXPECT_FALSE(plain.StoreHideCol(2, true));
    EXPECT_FALSE(plain.IsRowHidden(2));
    EXPECT_FALSE(plain.IsColHidden(2));
    EXPECT_GT(plain.GetRowHeight(2), 0);
    EXPECT_FALSE(plain.ResizeRowHeightsToFit(CGXRange().SetTable()));
    EXPECT_FALSE(plain.ResizeColWidthsToFit(CGXRange().SetTable()));
    EXPECT_FALSE(plain.CanTrackColWidth(1));
    EXPECT_FALSE(plain.CanTrackRowHeight(1));
    EXPECT_FALSE(plain.StartTracking(0, 2, 2));
    // Called although the start was refused: without a feature these do nothing, and the size 50
    // must not reach the column.
    plain.MoveTracking(0, 2, 2, 50);
    plain.EndTracking(0, 2, 2, 50);
    plain.CancelTracking();
    EXPECT_EQ(plain.GetColWidth(2), 100) << "nothing tracked";
    // The boundary is hit, but the grid shows its default cursor there.
    const GXRect header = plain.CalcRectFromRowCol(0, 2);
    wnd.cursors.clear();
    // The same spot shows the resize cursor on the fixture's grid; here tracking is refused, so
    // the default is shown.
    plain.OnGridSetCursor(header.right - 2, header.top + 3);
    ASSERT_FALSE(wnd.cursors.empty());
    EXPECT_EQ(wnd.cursors.back(), kDefault);
}

TEST(GridDropDownArrow, TheLibraryDrawsItsArrowInTheButtonColours)
{
    grid_test::PinGridEnvironment();
    platform::SetSysColor(18, 0x0000FF); // button text: red
    platform::SetSysColor(15, 0x00FF00); // button face: green
    CGXLibraryState* state = GXGetLibraryState();
    // The arrow bitmap is drawn from the colours current at this call, so it has to follow both
    // colour changes.
    state->UpdateSysColors();
    const std::vector<std::uint8_t>& arrow = state->m_bmpDropDownArrow;
    const auto info = platform::ParseDib(arrow.data(), arrow.size());
    // Must stop the test on failure, since the result is dereferenced from here on.
    ASSERT_TRUE(info);
    ASSERT_EQ(info->width, 7);
    ASSERT_EQ(info->height, 4);
    // The colour of each pixel, rows from the top: a triangle pointing down.
    auto colour = [&](int x, int y) { return platform::DibPixel(*info, arrow.data(), x, y); };
    // One character per pixel: X is the button text colour, a dot the button face.
    const char* rows[] = {"XXXXXXX", ".XXXXX.", "..XXX..", "...X..."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(colour(x, y), rows[y][x] == 'X' ? 0x0000FFu : 0x00FF00u) << x << "," << y;
    // Colours and arrow are shared by the process. Resetting the colours alone would leave the red
    // and green arrow in the library state.
    platform::ResetSysColors();
    state->UpdateSysColors();
}

namespace {

// Installed features that keep what they are told.
class FakeHide : public CGXAbstractGridHideCellsImp {
public:
    std::set<ROWCOL> rows, cols;
    std::vector<std::string> heard;
    // The sets are not shifted when rows or columns are inserted, removed or moved, so a test
    // using this fake must keep the layout fixed while something is hidden.
    void StoreRemoveRows(CGXGridCore*, ROWCOL, ROWCOL) override {}
    void StoreRemoveCols(CGXGridCore*, ROWCOL, ROWCOL) override {}
    void StoreInsertRows(CGXGridCore*, ROWCOL, ROWCOL) override {}
    void StoreInsertCols(CGXGridCore*, ROWCOL, ROWCOL) override {}
    void StoreMoveRows(CGXGridCore*, ROWCOL, ROWCOL, ROWCOL) override {}
    void StoreMoveCols(CGXGridCore*, ROWCOL, ROWCOL, ROWCOL) override {}
    bool HideRows(CGXGridCore*, ROWCOL first, ROWCOL last, bool hide, const bool*, int flags,
                  int cmd) override
    {
        // Records the range, the hide flag as 1 or 0, the update flags and the command, to show
        // that the grid passes them on unaltered.
        heard.push_back("rows " + std::to_string(first) + "-" + std::to_string(last) + " " +
                        std::to_string(hide) + " " + std::to_string(flags) + " " + std::to_string(cmd));
        // Goes through the single-row call with no grid, which is possible because that call
        // ignores its grid argument.
        for (ROWCOL r = first; r <= last; ++r)
            StoreHideRow(nullptr, r, hide);
        return true;
    }
    bool IsRowHidden(CGXGridCore*, ROWCOL row) override { return rows.count(row) > 0; }
    bool StoreHideRow(CGXGridCore*, ROWCOL row, bool hide) override
    {
        // The casts to void are needed because insert and erase return different types, which the
        // conditional operator cannot combine.
        hide ? (void)rows.insert(row) : (void)rows.erase(row);
        return true;
    }
    bool HideCols(CGXGridCore*, ROWCOL first, ROWCOL last, bool hide, const bool*, int, int) override
    {
        for (ROWCOL c = first; c <= last; ++c)
            StoreHideCol(nullptr, c, hide);
        return true;
    }
    bool IsColHidden(CGXGridCore*, ROWCOL col) override { return cols.count(col) > 0; }
    bool StoreHideCol(CGXGridCore*, ROWCOL col, bool hide) override
    {
        hide ? (void)cols.insert(col) : (void)cols.erase(col);
        return true;
    }
};

class FakeResize : public CGXAbstractGridUserResizeCellsImp, public CGXAbstractGridResizeToFitImp {
public:
    // One log serves both interfaces, so the order of calls is checked across tracking and
    // fitting.
    std::vector<std::string> heard;
    void Hear(const std::string& what, ROWCOL row, ROWCOL col, int direction, int size = 0)
    {
        heard.push_back(what + " " + std::to_string(row) + "," + std::to_string(col) + " " +
                        std::to_string(direction) + " " + std::to_string(size));
    }
    // The mouse handlers decline everything, which leaves tracking to the direct calls.
    bool OnResizeMouseMove(CGXGridCore*, int, int) override { return false; }
    bool OnResizeButtonDown(CGXGridCore*, int, int, int, ROWCOL, ROWCOL) override { return false; }
    bool OnResizeButtonUp(CGXGridCore*, int, int) override { return false; }
    bool OnResizeDblClk(CGXGridCore*, int, ROWCOL, ROWCOL) override { return false; }
    bool StartTracking(CGXGridCore*, ROWCOL row, ROWCOL col, int direction) override
    {
        Hear("start", row, col, direction);
        return true;
    }
    void MoveTracking(CGXGridCore*, ROWCOL row, ROWCOL col, int direction, int size) override
    {
        Hear("move", row, col, direction, size);
    }
    void CancelTracking(CGXGridCore*) override { heard.push_back("cancel"); }
    void EndTracking(CGXGridCore*, ROWCOL row, ROWCOL col, int direction, int size) override
    {
        Hear("end", row, col, direction, size);
    }
    bool IsTracking(const CGXGridCore*) const override { return false; }
    bool ResizeRowHeightsToFit(CGXGridCore*, const CGXRange& r, bool covered, int flags) override
    {
        // The fit calls reuse the log's fields: first and last row in place of row and column, the
        // flags in place of the direction, and size 0. Fitting rows 2 to 5 with flags 1 reads "fit
        // rows 2,5 1 0".
        Hear(covered ? "fit rows covered" : "fit rows", r.top, r.bottom, flags);
        return true;
    }
    bool ResizeColWidthsToFit(CGXGridCore*, const CGXRange& r, bool, int flags) override
    {
        Hear("fit cols", r.left, r.right, flags);
        return true;
    }
};

} // namespace

TEST_F(GridTracking, InstalledFeaturesHideFitAndTrack)
{
    CGXGridCore plain(&wnd);
    plain.OnGridInitialUpdate();
    plain.SetRowCount(10, 0);
    plain.SetColCount(6, 0);
    FakeHide hide;
    FakeResize resize;
    // The features are plain pointers set on the grid; one fake object serves both tracking and
    // fitting.
    plain.m_pHideCellsImp = &hide;
    plain.m_pUserResizeCellsImp = &resize;
    plain.m_pResizeToFitImp = &resize;

    // Hidden rows and columns take no room, and the hidden one is pulled open from beside it.
    EXPECT_TRUE(plain.HideRows(3, 4, true, nullptr, GX_UPDATENOW, 1));
    EXPECT_EQ(hide.heard, std::vector<std::string>{"rows 3-4 1 2 1"});
    EXPECT_TRUE(plain.IsRowHidden(4));
    EXPECT_EQ(plain.GetRowHeight(4), 0);
    // Rows 3 and 4 have height 0, so row 5 begins exactly where row 2 ends.
    EXPECT_EQ(plain.CalcRectFromRowCol(5, 1).top, plain.CalcRectFromRowCol(2, 1).bottom);
    // Stores the state without the hide command, and the width still becomes 0, as the grid asks
    // the feature whether the column is hidden.
    EXPECT_TRUE(plain.StoreHideCol(2, true));
    EXPECT_EQ(plain.GetColWidth(2), 0);
    const GXRect afterRow = plain.CalcRectFromRowCol(5, 0), afterCol = plain.CalcRectFromRowCol(0, 3);
    ROWCOL row = 0, col = 0;
    EXPECT_EQ(plain.HitTest(afterRow.left + 5, afterRow.top + 3, row, col, nullptr), GX_HITHIDDENROW);
    // The point lies in row 5, but the hit names row 4, the last hidden row before it, which is
    // the one to be pulled open.
    EXPECT_EQ(row, 4u);
    EXPECT_EQ(plain.HitTest(afterCol.left + 3, afterCol.top + 3, row, col, nullptr), GX_HITHIDDENCOL);
    EXPECT_EQ(col, 2u);
    EXPECT_TRUE(plain.HideRows(3, 4, false));
    EXPECT_GT(plain.GetRowHeight(4), 0);

    // Tracking is possible, and the boundary shows its cursor.
    EXPECT_TRUE(plain.CanTrackColWidth(1));
    EXPECT_TRUE(plain.CanTrackRowHeight(1));
    const GXRect header = plain.CalcRectFromRowCol(0, 1);
    wnd.cursors.clear();
    plain.OnGridSetCursor(header.right - 2, header.top + 3);
    EXPECT_EQ(wnd.cursors.back(), (platform::Cursor{20190, 0}));
    EXPECT_TRUE(plain.StartTracking(0, 1, 2));
    plain.MoveTracking(0, 1, 2, 70);
    plain.EndTracking(0, 1, 2, 80);
    plain.CancelTracking();
    EXPECT_TRUE(plain.ResizeRowHeightsToFit(CGXRange(2, 1, 5, 3), false, GX_INVALIDATE));
    // The flags are left to their default, which the log below shows as 1. Columns are taken from
    // the range's left and right, hence "1,3".
    EXPECT_TRUE(plain.ResizeColWidthsToFit(CGXRange(2, 1, 5, 3)));
    EXPECT_EQ(resize.heard, (std::vector<std::string>{"start 0,1 2 0", "move 0,1 2 70", "end 0,1 2 80",
                                                      "cancel", "fit rows 2,5 1 0", "fit cols 1,3 1 0"}));
}

TEST_F(GridTracking, BlockRectanglesFollowScrollingAndStopFarAway)
{
    const GXRect a = grid->CalcRectFromRowCol(2, 1), b = grid->CalcRectFromRowCol(4, 3);
    // The block reaches from the top left of its first cell to the bottom right of its last.
    const GXRect block{a.left, a.top, b.right, b.bottom};
    EXPECT_EQ(grid->CalcRectFromRowColEx(2, 1, 4, 3), block);
    EXPECT_EQ(grid->CalcRectFromRowColEx(4, 3, 2, 1), block) << "either order";

    // Rows 1..4 scrolled away under the top row 5.
    grid->SetTopRow(5, 0);
    EXPECT_TRUE(grid->CalcRectFromRowColEx(2, 1, 3, 1).IsEmpty());
    const GXRect from5 = grid->CalcRectFromRowCol(5, 1), to6 = grid->CalcRectFromRowCol(6, 1);
    // The block starts in a row that is scrolled away, so it is cut to its visible part, rows 5
    // and 6.
    EXPECT_EQ(grid->CalcRectFromRowColEx(2, 1, 6, 1),
              (GXRect{from5.left, from5.top, from5.right, to6.bottom}));

    // Two frozen rows: a block from a frozen row into the scrolled-away part ends at the frozen edge.
    grid->SetFrozenRows(2, 0, 0);
    grid->SetTopRow(6, 0);
    const GXRect frozen1 = grid->CalcRectFromRowCol(1, 1), frozen2 = grid->CalcRectFromRowCol(2, 1);
    // Rows 1 and 2 are frozen and visible, 3 and 4 are scrolled away above the top row 6, so just
    // the frozen part remains.
    EXPECT_EQ(grid->CalcRectFromRowColEx(1, 1, 4, 1),
              (GXRect{frozen1.left, frozen1.top, frozen1.right, frozen2.bottom}));

    // Far below the window: empty once the last visible row is known; sums stop at twice the
    // window's height unless unbounded.
    grid->SetFrozenRows(0, 0, 0);
    grid->SetRowCount(1000, 0);
    grid->SetTopRow(1, 0);
    // Gives row 1 a known height that equals the default, so that one row's height can stand for
    // all those above row 500.
    grid->SetRowHeight(1, 1, 18, nullptr, 0);
    const int height = grid->GetRowHeight(1);
    const GXRect unbounded = grid->CalcRectFromRowColEx(500, 1, 500, 1, true);
    // Rows 1 to 499 lie between the header and row 500: at 18 pixels each they add up to 8982.
    EXPECT_EQ(unbounded.top, wnd.client.top + grid->GetRowHeight(0) + 499 * height);
    // Must come before the last visible row is asked for. The sum stops soon after twice the
    // window's height: 2 * 300 plus one row of 18 allows at most 618.
    EXPECT_LE(grid->CalcRectFromRowColEx(500, 1, 500, 1).top,
              wnd.client.top + 2 * wnd.client.Height() + height);
    // Called for its side effect: once the last visible row is known, row 500 is recognised as out
    // of view and its rectangle is empty.
    grid->GetLastVisibleRow();
    EXPECT_TRUE(grid->CalcRectFromRowColEx(500, 1, 500, 1).IsEmpty());
    EXPECT_FALSE(grid->CalcCoveredRectFromRowCol(3, 2).IsEmpty());
    EXPECT_EQ(grid->CalcCoveredRectFromRowCol(3, 2), grid->CalcRectFromRowCol(3, 2)) << "nothing covered";
}
