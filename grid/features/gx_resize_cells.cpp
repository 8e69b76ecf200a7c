// Resizing rows and columns with the mouse, and the size a cell's content needs.
#include "grid/features/gx_resize_cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_wait_cursor.h"
#include "platform/string_table.h"
#include "platform/drawing_context.h"
#include "platform/gdi.h"

namespace {

// These two codes are the values StartTracking accepts. kCols means a column's width is changing,
// so positions are compared along x; kRows means a row's height is changing, along y.
constexpr int kRows = 1, kCols = 2;
// How far the moving line stays inside the grid's right (bottom) edge.
constexpr int kEdgeGap = 7;

// Without a parameter object no bit is set, so each option tested on the result reads as zero.
std::uint16_t Flags(const CGXGridParam* param, int direction)
{
    if (!param)
        return 0;
    return direction == kCols ? param->m_wAllowTrackColWidth : param->m_wAllowTrackRowHeight;
}

// A missing parameter or property object counts as lines shown. StartTracking uses the answer to
// decide whether the moving line gets its own window.
bool GridLinesShown(const CGXGridParam* param, int direction)
{
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!properties)
        return true;
    return direction == kCols ? properties->m_bDisplayVertLines : properties->m_bDisplayHorzLines;
}

// Whether a column (row) lies in a whole-column (whole-row) range or the table of the selection.
bool InSelectedLines(const CGXRangeList& selection, int direction, ROWCOL index, bool& table)
{
    // The loop runs through the whole selection instead of stopping at the first match, so a table
    // range later in the list is still reported. Callers look at table before they treat the match
    // as separate ranges.
    table = false;
    bool found = false;
    for (const CGXRange& r : selection) {
        if (!r.IsValid())
            continue;
        if (r.IsTable()) {
            table = true;
            found = true;
        } else if (direction == kCols && r.IsCols() && r.left <= index && index <= r.right) {
            found = true;
        } else if (direction == kRows && r.IsRows() && r.top <= index && index <= r.bottom) {
            found = true;
        }
    }
    return found;
}

// The whole-line ranges of the selection in one direction, as first and last (first at least 1).
std::vector<std::pair<ROWCOL, ROWCOL>> SelectedLines(const CGXRangeList& selection, int direction)
{
    // The ranges are copied out in selection order, so callers can change the grid while walking
    // them. Raising the first line to 1 keeps the outermost header line out: a range of columns 0
    // to 3 becomes 1 to 3.
    std::vector<std::pair<ROWCOL, ROWCOL>> lines;
    for (const CGXRange& r : selection) {
        if (!r.IsValid())
            continue;
        if (direction == kCols && r.IsCols())
            lines.emplace_back(std::max<ROWCOL>(r.left, 1), r.right);
        else if (direction == kRows && r.IsRows())
            lines.emplace_back(std::max<ROWCOL>(r.top, 1), r.bottom);
    }
    return lines;
}

bool LineHidden(CGXGridCore* grid, int direction, ROWCOL index)
{
    return direction == kCols ? grid->IsColHidden(index) : grid->IsRowHidden(index);
}

bool HideLines(CGXGridCore* grid, int direction, ROWCOL first, ROWCOL last, bool hide)
{
    return direction == kCols ? grid->HideCols(first, last, hide) : grid->HideRows(first, last, hide);
}

bool SetLineSize(CGXGridCore* grid, int direction, ROWCOL first, ROWCOL last, int size, int flags)
{
    return direction == kCols ? grid->SetColWidth(first, last, size, nullptr, flags)
                              : grid->SetRowHeight(first, last, size, nullptr, flags);
}

// Where the displayed rows (columns) end, from start, at most at limit.
int DisplayedEnd(CGXGridCore* grid, bool rows, int start, int limit)
{
    // Here i counts displayed positions while line is the row or column shown there; the two
    // differ once the grid is scrolled.
    const ROWCOL count = rows ? grid->GetRowCount() : grid->GetColCount();
    int pos = start;
    const ROWCOL frozen = rows ? grid->GetFrozenRows() : grid->GetFrozenCols();
    for (ROWCOL i = 0; pos < limit; ++i) {
        const ROWCOL line = rows ? grid->GetRow(i) : grid->GetCol(i);
        // Displayed positions past the last line end the sum, so a grid with few rows gives an end
        // above the limit.
        if (line > count || line == GX_INVALID)
            break;
        const int size = rows ? grid->GetRowHeight(line) : grid->GetColWidth(line);
        // A run of lines without size past the frozen lines is passed at once.
        if (size == 0 && i > frozen)
            i += (rows ? grid->LastOfZeroHeightRows(line, count) : grid->LastOfZeroWidthCols(line, count)) -
                 line;
        pos += size;
    }
    // The last line added may reach beyond the limit, for instance 290 plus 20 against a limit of
    // 300, so the sum is cut back.
    return std::min(pos, limit);
}

} // namespace

// The size comes from how far the line has moved, not from the mouse, so the limits applied to the
// line also limit the size. With a start size of 80 and a line moved from 180 to 200 the result is
// 100.
int CGXGridUserResizeCellsImp::SizeFromLine(const GXRect& line) const
{
    const int offset =
        m_state.direction == kCols ? line.left - m_state.startLine.left : line.top - m_state.startLine.top;
    return m_state.startSize + offset;
}

// Writes a provisional size during the drag; the caller has to repaint. A hidden line has to be
// unhidden first to show any size, and negative sizes are stored as 0. PutBackStartSize is the
// counterpart that undoes this.
void CGXGridUserResizeCellsImp::StoreSize(CGXGridCore* grid, int size)
{
    if (m_state.direction == kCols) {
        if (size > 0 && grid->IsColHidden(m_state.col))
            grid->StoreHideCol(m_state.col, false);
        grid->StoreColWidth(m_state.col, std::max(size, 0));
    } else {
        if (size > 0 && grid->IsRowHidden(m_state.row))
            grid->StoreHideRow(m_state.row, false);
        grid->StoreRowHeight(m_state.row, std::max(size, 0));
    }
}

// Undoes StoreSize from what StartTracking saved. A line that had no size entry of its own loses
// the provisional one instead of getting the start size written, so it doesn't end up with an
// explicit entry just because it was dragged.
void CGXGridUserResizeCellsImp::PutBackStartSize(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    if (m_state.direction == kCols) {
        if (m_state.hadEntry)
            grid->StoreColWidth(m_state.col, m_state.startSize);
        else
            param->m_ColWidths.RemoveKey(m_state.col);
        if (m_state.wasHidden && !grid->IsColHidden(m_state.col))
            grid->StoreHideCol(m_state.col, true);
    } else {
        if (m_state.hadEntry)
            grid->StoreRowHeight(m_state.row, m_state.startSize);
        else
            param->m_RowHeights.RemoveKey(m_state.row);
        if (m_state.wasHidden && !grid->IsRowHidden(m_state.row))
            grid->StoreHideRow(m_state.row, true);
    }
}

// The header part of the tracked column (row), from its near edge to the grid's far edge.
void CGXGridUserResizeCellsImp::InvalidateHeaderPart(CGXGridCore* grid)
{
    // All that lies beyond the near edge shifts when the size changes, so the part extends to the
    // grid's far edge and not just over the tracked line.
    const GXRect g = grid->GetGridRect();
    GXRect part;
    if (m_state.direction == kCols) {
        const int headerBottom = g.top + grid->GetRowsHeight(0, grid->GetHeaderRows(), g.Height());
        part = {m_state.fixedLine.left, g.top, g.right, std::min(headerBottom, g.bottom)};
    } else {
        const int headerRight = g.left + grid->GetColsWidth(0, grid->GetHeaderCols(), g.Width());
        part = {g.left, m_state.fixedLine.top, std::min(headerRight, g.right), g.bottom};
    }
    if (!part.IsEmpty() && grid->GridWnd())
        grid->GridWnd()->Invalidate(&part, false);
}

// The overlay and the line window are independent, and either, both or neither may be in use. Back
// at its starting place the overlay gets an empty rectangle, so nothing is drawn there.
void CGXGridUserResizeCellsImp::ShowLine(CGXGridCore* grid, const GXRect& line)
{
    if (m_state.invertLine)
        grid->SetOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE, line == m_state.startLine ? GXRect{} : line);
    if (m_state.dragLine && grid->m_pDragLineWnd) {
        grid->m_pDragLineWnd->MoveWindow(line);
        grid->m_pDragLineWnd->UpdateWindow();
    }
}

bool CGXGridUserResizeCellsImp::OnResizeButtonDown(CGXGridCore* grid, int, int, int hit, ROWCOL row,
                                                   ROWCOL col)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    bool started = false;
    // The grip of a hidden line counts like a visible boundary, so a hidden column or row can be
    // dragged open again.
    if ((hit == GX_HITCOLBORDER || hit == GX_HITHIDDENCOL) && param->IsEnableTrackColWidth(1 | 2))
        started = grid->StartTracking(row, col, kCols);
    else if ((hit == GX_HITROWBORDER || hit == GX_HITHIDDENROW) && param->IsEnableTrackRowHeight(1 | 2))
        started = grid->StartTracking(row, col, kRows);
    else
        return false;
    // Capture lets the window receive the moves and the release even when the mouse leaves it. It
    // is taken only if tracking really began.
    if (started && grid->GridWnd() && !grid->GridWnd()->HasCapture())
        grid->GridWnd()->SetCapture();
    // A press on a resizable boundary counts as handled even when StartTracking refused it.
    return true;
}

// Collects everything the drag needs in a local State and commits it only after all refusals are
// passed, so a refused call leaves m_state as it was. The sizes and flags saved here are what
// PutBackStartSize later restores.
bool CGXGridUserResizeCellsImp::StartTracking(CGXGridCore* grid, ROWCOL row, ROWCOL col, int direction)
{
    CGXGridParam* param = grid->GetParam();
    // A second start during a drag is refused, since it would overwrite the saved size the running
    // drag needs for its undo.
    if (!param || m_bTracking || (direction != kRows && direction != kCols))
        return false;
    const std::uint16_t flags = Flags(param, direction);
    if (direction == kCols) {
        // Bit 8 locks the header columns: with GetHeaderCols() at 1, columns 0 and 1 are refused
        // and column 2 is accepted.
        if ((flags & 8) && col <= grid->GetHeaderCols())
            return false;
        // The OnTrackColWidth callback is asked last, so it sees only columns that exist and that
        // CanTrackColWidth permits.
        if (col > grid->GetColCount() || !grid->CanTrackColWidth(col) || !grid->OnTrackColWidth(col))
            return false;
        // A column drag is tied to row 0, whatever row was passed in; the redraw at the end of
        // this method therefore touches just the header cell.
        row = 0;
    } else {
        if ((flags & 8) && row <= grid->GetHeaderRows())
            return false;
        if (row > grid->GetRowCount() || !grid->CanTrackRowHeight(row) || !grid->OnTrackRowHeight(row))
            return false;
        col = 0;
    }
    const GXRect g = grid->GetGridRect();
    State s;
    s.direction = direction;
    s.row = row;
    s.col = col;
    // Live resizing changes the cells themselves while the mouse moves, so it switches off the
    // four other kinds of feedback. Of the bits below, 128 turns its feature on, while 16, 32 and
    // 64 turn theirs off.
    s.live = (flags & 256) != 0;
    s.headerFeedback = (flags & 128) && !s.live;
    s.dragLine = GridLinesShown(param, direction) && !(flags & 32) && !s.live;
    s.invertLine = !(flags & 64) && !s.live;
    s.startRedraw = !(flags & 16) && !s.live;
    std::int32_t stored = 0;
    // With the grid lines at the right and bottom of the cells the cell's edges lie one pixel up and left.
    const int lineShift = param->m_bLinesAtRightBottom ? 1 : 0;
    if (direction == kCols) {
        // These three values must be read before any provisional size is stored, because
        // afterwards the grid would report the dragged size and not the original one.
        s.startSize = grid->GetColWidth(col);
        s.hadEntry = param->m_ColWidths.Lookup(col, stored);
        s.wasHidden = grid->IsColHidden(col);
        // The column's near edge: where its displayed index starts.
        const ROWCOL client = grid->GetClientCol(col);
        const int left = grid->CalcLeftOfClientCol(client) - lineShift;
        int top = g.top;
        // With header feedback the header cells show the new size themselves, so the line starts
        // below them and doesn't cross them.
        if (s.headerFeedback)
            top = std::min(g.bottom, g.top + grid->GetRowsHeight(0, grid->GetHeaderRows(), g.Height()));
        const int bottom = DisplayedEnd(grid, true, g.top, g.bottom);
        // The fixed line marks the near edge and the start line the far edge, each one pixel
        // thick. With left at 100 and a width of 60 they lie at 100 and 160. Taking the larger of
        // top and bottom keeps the rectangles from turning over when the displayed rows end above
        // top.
        s.fixedLine = {left, top, left + 1, std::max(top, bottom)};
        s.startLine = {left + s.startSize, top, left + s.startSize + 1, std::max(top, bottom)};
    } else {
        s.startSize = grid->GetRowHeight(row);
        s.hadEntry = param->m_RowHeights.Lookup(row, stored);
        s.wasHidden = grid->IsRowHidden(row);
        const ROWCOL client = grid->GetClientRow(row);
        const int top = grid->CalcTopOfClientRow(client) - lineShift;
        int left = g.left;
        if (s.headerFeedback)
            left = std::min(g.right, g.left + grid->GetColsWidth(0, grid->GetHeaderCols(), g.Width()));
        const int right = DisplayedEnd(grid, false, g.left, g.right);
        s.fixedLine = {left, top, std::max(left, right), top + 1};
        s.startLine = {left, top + s.startSize, std::max(left, right), top + s.startSize + 1};
    }
    // Starting from the same place gives an offset of zero, so a release without a move leaves the
    // size alone.
    s.currentLine = s.startLine;
    m_state = s;
    m_bTracking = true;
    if (s.dragLine) {
        // The moving line's window: made once, a grid line of the tracking colour.
        if (!grid->m_pDragLineWnd) {
            grid->m_pDragLineWnd = std::make_unique<CGXDragLineWnd>(grid);
            grid->m_pDragLineWnd->Create();
        }
        CGXDragLineWnd& wnd = *grid->m_pDragLineWnd;
        wnd.m_nLineKind = direction == kRows ? 2 : 1;
        wnd.m_nDrawArgument = 0;
        wnd.m_nDrawFlags = 1;
        // The window is put in place before it is shown, so it doesn't appear first at another
        // position.
        wnd.MoveWindow(s.startLine);
        wnd.ShowWindow(true);
        wnd.UpdateWindow();
    }
    if (s.startRedraw)
        grid->RedrawRowCol(row, col, row, col, GX_INVALIDATE);
    return true;
}

bool CGXGridUserResizeCellsImp::OnResizeMouseMove(CGXGridCore* grid, int x, int y)
{
    if (!m_bTracking)
        return false;
    // The size is measured from the near edge to the mouse: with the edge at 100 and the mouse at
    // 175 it is 75. Where exactly the boundary was grabbed is not taken into account.
    const int size = m_state.direction == kCols ? x - m_state.fixedLine.left : y - m_state.fixedLine.top;
    grid->MoveTracking(m_state.row, m_state.col, m_state.direction, size);
    return true;
}

// The row, column and direction passed in are ignored; the values saved in m_state decide which
// line is tracked. The requested size is limited, turned into a line position, and then shown in
// the way the State flags select.
void CGXGridUserResizeCellsImp::MoveTracking(CGXGridCore* grid, ROWCOL, ROWCOL, int, int size)
{
    if (!m_bTracking)
        return;
    CGXGridParam* param = grid->GetParam();
    // Set before any limit or refusal, so it records that the mouse moved and not that the size
    // changed. EndTracking applies nothing without it.
    m_state.moved = true;
    const bool cols = m_state.direction == kCols;
    size = std::max(size, param ? (cols ? param->m_nMinTrackColWidth : param->m_nMinTrackRowHeight) : 0);
    // When the callback refuses, the line and the size stay at the last accepted position.
    if (cols ? !grid->OnTrackColWidthMove(m_state.col, size) : !grid->OnTrackRowHeightMove(m_state.row, size))
        return;
    const GXRect g = grid->GetGridRect();
    GXRect line = m_state.currentLine;
    if (cols) {
        // With the grid's right edge at 500 the line stops at 493, so a column starting at 100
        // gets at most 393. The maximum keeps the upper bound from falling below the lower one
        // when the column begins inside that gap, which std::clamp does not permit.
        const int limit = std::max(m_state.fixedLine.left, g.right - kEdgeGap);
        const int pos = std::clamp(m_state.fixedLine.left + size, m_state.fixedLine.left, limit);
        line.left = pos;
        line.right = pos + 1;
    } else {
        const int limit = std::max(m_state.fixedLine.top, g.bottom - kEdgeGap);
        const int pos = std::clamp(m_state.fixedLine.top + size, m_state.fixedLine.top, limit);
        line.top = pos;
        line.bottom = pos + 1;
    }
    // Moves that leave the line in place, such as those beyond a limit, cost no painting and store
    // nothing.
    if (line == m_state.currentLine)
        return;
    m_state.currentLine = line;
    ShowLine(grid, line);
    const int newSize = SizeFromLine(line);
    if (m_state.live) {
        // The old size has to be read before StoreSize replaces it, because the update call below
        // is given it.
        const int old = cols ? grid->GetColWidth(m_state.col) : grid->GetRowHeight(m_state.row);
        StoreSize(grid, newSize);
        if (cols)
            grid->UpdateChangedColWidths(m_state.col, m_state.col, &old, GX_UPDATENOW, true);
        else
            grid->UpdateChangedRowHeights(m_state.row, m_state.row, &old, GX_UPDATENOW, true);
    } else if (m_state.headerFeedback) {
        // The header rows show the new size at once; the cells keep the old one until the release.
        StoreSize(grid, newSize);
        InvalidateHeaderPart(grid);
        // The paint must happen right here, while the provisional size is stored. If it were left
        // for later, the header would be drawn after PutBackStartSize and show the old size.
        if (grid->GridWnd())
            grid->GridWnd()->UpdateWindow();
        PutBackStartSize(grid);
    }
}

bool CGXGridUserResizeCellsImp::OnResizeButtonUp(CGXGridCore* grid, int x, int y)
{
    if (!m_bTracking)
        return false;
    const int size = m_state.direction == kCols ? x - m_state.fixedLine.left : y - m_state.fixedLine.top;
    // Tracking is over by the time the capture is released, so a CancelTracking call set off by
    // the loss of capture would return at once.
    grid->EndTracking(m_state.row, m_state.col, m_state.direction, size);
    if (grid->GridWnd() && grid->GridWnd()->HasCapture())
        grid->GridWnd()->ReleaseCapture();
    return true;
}

// Brings the line to the release point, removes the feedback, undoes provisional sizes, asks the
// end callback, and only then applies the result: as the default size, to the selected ranges, or
// to the single line.
void CGXGridUserResizeCellsImp::EndTracking(CGXGridCore* grid, ROWCOL, ROWCOL, int, int size)
{
    if (!m_bTracking)
        return;
    // The release may come at a point no move reported, so one more step is made. A plain click
    // skips it and so cannot resize.
    if (m_state.moved)
        MoveTracking(grid, m_state.row, m_state.col, m_state.direction, size);
    // With m_bTracking cleared below, a callback could start a new drag and overwrite m_state, so
    // the rest works on a copy.
    const State s = m_state;
    grid->m_pDragLineWnd.reset();
    m_bTracking = false;
    grid->ClearOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE);
    // The original size is restored first so that the real change below goes from the size before
    // the drag to the final one, not from a provisional value.
    if (s.live || s.headerFeedback) {
        PutBackStartSize(grid);
        if (s.headerFeedback)
            InvalidateHeaderPart(grid);
    }
    CGXGridParam* param = grid->GetParam();
    const bool cols = s.direction == kCols;
    const ROWCOL index = cols ? s.col : s.row;
    const int newSize = SizeFromLine(s.currentLine);
    const int offset =
        std::abs(cols ? s.currentLine.left - s.startLine.left : s.currentLine.top - s.startLine.top);
    // The callback is asked even if the offset turns out too small or nothing moved, so it is told
    // of the end of each drag that is not cancelled.
    const bool agreed =
        cols ? grid->OnTrackColWidthEnd(index, newSize) : grid->OnTrackRowHeightEnd(index, newSize);
    // In live mode the cells were already updated during the moves, so invalidating is enough;
    // otherwise the new size is shown at once.
    const int flags = s.live ? GX_INVALIDATE : GX_UPDATENOW;
    // A shift of one pixel counts as an unsteady click: from 180 to 181 the offset is 1 and the
    // line is merely redrawn, while 182 resizes.
    if (param && agreed && offset > 1 && s.moved) {
        const std::uint16_t lineFlags = Flags(param, s.direction);
        bool table = false;
        if (index != 0 && (lineFlags & 1)) {
            if (cols)
                grid->SetDefaultColWidth(newSize, flags);
            else
                grid->SetDefaultRowHeight(newSize, flags);
        } else if (InSelectedLines(param->m_selRects, s.direction, index, table)) {
            // A selected table covers the lines of both directions, so the default size is changed
            // instead of each line in turn.
            if (table) {
                if (cols)
                    grid->SetDefaultColWidth(newSize, flags);
                else
                    grid->SetDefaultRowHeight(newSize, flags);
            } else {
                const auto lines = SelectedLines(param->m_selRects, s.direction);
                const CGXWaitCursor wait;
                for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                    // A size below 1 hides the ranges rather than giving them a zero size, as it
                    // does for a single line further down.
                    if (newSize < 1)
                        HideLines(grid, s.direction, it->first, it->second, true);
                    else
                        SetLineSize(grid, s.direction, it->first, it->second, newSize, flags);
                }
            }
        } else if (newSize < 1) {
            HideLines(grid, s.direction, index, index, true);
        } else {
            // A hidden line is first brought back with size 0 and then grown by SetLineSize.
            // Without the zero its former size would return for a moment before the dragged one.
            if (LineHidden(grid, s.direction, index)) {
                if (cols && param->IsEnableUnhideCols()) {
                    grid->StoreColWidth(index, 0);
                    grid->HideCols(index, index, false);
                } else if (cols) {
                    grid->StoreHideCol(index, false);
                    grid->StoreColWidth(index, 0);
                } else {
                    grid->StoreHideRow(index, false);
                    grid->StoreRowHeight(index, 0);
                }
            }
            SetLineSize(grid, s.direction, index, index, newSize, flags);
        }
    } else if (cols) {
        grid->RedrawRowCol(0, index, grid->GetRowCount(), index, GX_INVALIDATE);
    } else {
        grid->RedrawRowCol(index, 0, index, grid->GetColCount(), GX_INVALIDATE);
    }
    if (grid->GridWnd())
        grid->GridWnd()->UpdateWindow();
    // The resized row (column) is brought into view: a larger size may have pushed it out.
    if (cols)
        grid->ScrollCellInView(grid->GetTopRow(), index);
    else
        grid->ScrollCellInView(index, grid->GetLeftCol());
    grid->UpdateScrollbars();
    // The active cell may have moved or changed its extent with the resized line, so its control
    // is refreshed once scrolling is done.
    if (grid->GridWnd() && grid->GridWnd()->HasFocus() && grid->IsActiveCurrentCell()) {
        if (CGXControl* control = grid->GetCurrentCellControl())
            control->Refresh();
    }
}

// Ends the drag without asking the end callback and without applying a size. It does nothing when
// no drag is running, so it may be called at any time.
void CGXGridUserResizeCellsImp::CancelTracking(CGXGridCore* grid)
{
    if (!m_bTracking)
        return;
    // Cleared before the capture is released at the end, so a nested call returns immediately.
    m_bTracking = false;
    grid->m_pDragLineWnd.reset();
    grid->ClearOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE);
    const bool cols = m_state.direction == kCols;
    // Only these two modes stored provisional sizes. Header feedback painted nothing but the
    // header, so that part is enough to repaint, while live mode also moved the cells and needs
    // the full update.
    if (m_state.live || m_state.headerFeedback) {
        PutBackStartSize(grid);
        if (m_state.headerFeedback)
            InvalidateHeaderPart(grid);
        else if (cols)
            grid->UpdateChangedColWidths(m_state.col, m_state.col, nullptr, GX_INVALIDATE, true);
        else
            grid->UpdateChangedRowHeights(m_state.row, m_state.row, nullptr, GX_INVALIDATE, true);
    } else if (m_state.startRedraw) {
        if (cols)
            grid->RedrawRowCol(0, m_state.col, grid->GetRowCount(), m_state.col, GX_INVALIDATE);
        else
            grid->RedrawRowCol(m_state.row, 0, m_state.row, grid->GetColCount(), GX_INVALIDATE);
    }
    if (grid->GridWnd() && grid->GridWnd()->HasCapture())
        grid->GridWnd()->ReleaseCapture();
}

bool CGXGridUserResizeCellsImp::OnResizeDblClk(CGXGridCore* grid, int hit, ROWCOL row, ROWCOL col)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    // Only a visible line's boundary takes a double click (the grip of a hidden line is for dragging
    // it out again); a double click the resizing refuses is not handled, so it goes on to the view.
    int direction = 0;
    ROWCOL index = 0, count = 0;
    if (hit == GX_HITCOLBORDER && param->IsEnableTrackColWidth(1 | 2)) {
        // If tracking is enabled with 1, the double click is accepted on column 0 alone; the row
        // branch below follows the same rule.
        if (!grid->CanTrackColWidth(col) || (col != 0 && param->IsEnableTrackColWidth(1)))
            return false;
        direction = kCols;
        index = col;
        count = grid->GetColCount();
    } else if (hit == GX_HITROWBORDER && param->IsEnableTrackRowHeight(1 | 2)) {
        if (!grid->CanTrackRowHeight(row) || (row != 0 && param->IsEnableTrackRowHeight(1)))
            return false;
        direction = kRows;
        index = row;
        count = grid->GetRowCount();
    } else {
        return false;
    }
    auto canResize = [&](ROWCOL i) {
        return direction == kCols ? grid->CanTrackColWidth(i) : grid->CanTrackRowHeight(i);
    };
    const bool hidden = LineHidden(grid, direction, index);
    // The hidden run may begin at the boundary's own line or just after it. With columns 3 to 5
    // hidden, a double click on the boundary of column 2 starts at 3, extends to 5 and shows all
    // three. The comparison with count keeps index + 1 inside the grid.
    if (hidden || (index < count && LineHidden(grid, direction, index + 1))) {
        // The run of hidden lines next to the boundary is shown again.
        ROWCOL first = hidden ? index : index + 1, last = first;
        while (first > 1 && LineHidden(grid, direction, first - 1) && canResize(first - 1))
            --first;
        while (last < count && LineHidden(grid, direction, last + 1) && canResize(last + 1))
            ++last;
        HideLines(grid, direction, first, last, false);
        return true;
    }
    bool table = false;
    if (index == 0 || !InSelectedLines(param->m_selRects, direction, index, table)) {
        SetLineSize(grid, direction, index, index, -1, GX_UPDATENOW);
        return true;
    }
    // With a table selected the double click is taken as handled but changes nothing.
    if (table)
        return true;
    const auto lines = SelectedLines(param->m_selRects, direction);
    const CGXWaitCursor wait;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // The first line decides for its whole range: if columns 4 to 6 are selected and 4 is
        // hidden, all three are shown and no size is set on this double click.
        if (LineHidden(grid, direction, it->first))
            HideLines(grid, direction, it->first, it->second, false);
        else
            SetLineSize(grid, direction, it->first, it->second, -1, GX_UPDATENOW);
    }
    return true;
}

// ---- the size of a cell's content ----

namespace {
// Splits at CR, LF or the pair CR LF. The result has at least one entry, since the text after the
// last break is added even when empty: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string> OwnLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Stepping over the LF makes the pair count as one break; otherwise it would produce
            // an extra empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}
} // namespace

// With vertical set the present width is kept and the height is worked out; otherwise the present
// height is kept and the width is worked out. The control's borders are added to the result in
// either case.
platform::Size CGXCalcSizeImp::CalcSize(CGXGridCore* grid, CGXControl* control, platform::DrawingContext& dc,
                                        ROWCOL row, ROWCOL col, const CGXStyle& style, bool vertical)
{
    if (!grid || !control)
        return {0, 0};
    // The stored value when the parameter object sizes by value, else the text the cell shows.
    std::string text;
    const CGXGridParam* param = grid->GetParam();
    if (param && (param->m_wControlValue & 0x02))
        text = grid->GetValueRowCol(row, col);
    else
        control->GetControlText(text, row, col, nullptr, style);
    // A text that names a bitmap of the pool (outside edit cells): the bitmap's size.
    if (!dynamic_cast<CGXEditControl*>(control) && !text.empty()) {
        CGXDIBPool* pool = GXGetDIBPool();
        const GXDIBBlock block = pool ? pool->LookupDIB(text) : nullptr;
        // In a bitmap info header the width is at byte 4 and the height at byte 8, so 12 bytes are
        // needed to read both. The height is negative for bitmaps stored from the top down, hence
        // the absolute value. This path returns before a font is selected, so there is none to
        // restore.
        if (block && block->size() >= 12) {
            std::int32_t width = 0, height = 0;
            std::memcpy(&width, block->data() + 4, 4);
            std::memcpy(&height, block->data() + 8, 4);
            return control->AddBorders({std::max(0, width), std::abs(height)}, row, col, style);
        }
    }
    std::optional<platform::Font> oldFont = grid->LoadFont(dc, style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int lineHeight = tm.height + tm.externalLeading;
    platform::Size size{0, 0};
    // An empty cell still asks for one line and the widest character, so fitting doesn't collapse
    // it.
    if (text.empty()) {
        size = {tm.maxCharWidth, lineHeight + 1};
    } else {
        // The cell's area: its covered (merged, floated) range, less the control's insets.
        CGXRange range(row, col, row, col);
        CGXRange spanned;
        if (grid->GetCellRangeRowCol(row, col, spanned))
            range = spanned;
        const GXRect area =
            grid->CalcRectFromRowColEx(range.top, range.left, range.bottom, range.right, true);
        const GXRect inner = control->GetCellRect(row, col, &area, &style);
        // Insets wider than the cell would give a negative width, which is treated as no room.
        const int innerWidth = std::max(0, inner.Width());
        unsigned format = platform::DT_WORDBREAK | platform::DT_NOPREFIX | style.GetVerticalAlignment() |
                          style.GetHorizontalAlignment();
        int wrappedLines = 1, wrappedWidth = 0;
        if (style.GetWrapText()) {
            // DT_CALCRECT only measures: DrawText returns the height and adjusts the rectangle
            // without drawing. The width is at least 1 so that the wrapping has a column to work
            // with.
            platform::Rect calc{0, 0, std::max(innerWidth, 1), 0};
            const int height = dc.DrawText(text, calc, format | platform::DT_CALCRECT);
            // The height is rounded up to whole lines: 33 pixels at a line height of 16 give 3.
            // The count is held between 1 and 32, so very long text asks for no more than 32
            // lines.
            wrappedLines = lineHeight > 0 ? std::clamp((height + lineHeight - 1) / lineHeight, 1, 32) : 1;
            wrappedWidth = calc.Width();
        }
        if (vertical) {
            size.cx = innerWidth;
            // Three wrapped lines of 16 pixels need 49, including the extra pixel. Text that
            // doesn't wrap is given one line, even if it contains line breaks.
            size.cy = style.GetWrapText() ? lineHeight * wrappedLines + 1 : lineHeight + 1;
        } else {
            size.cy = inner.Height();
            // If the wrapped text already fits the present height, its wrapped width is enough.
            // Three lines of 16 in a height of 40 do not fit, so the width is taken from the
            // longest line between the text's own breaks.
            if (style.GetWrapText() && lineHeight * wrappedLines <= inner.Height()) {
                size.cx = wrappedWidth;
            } else {
                for (const std::string& line : OwnLines(text))
                    size.cx = std::max(size.cx, dc.GetTextExtent(line).cx);
            }
        }
    }
    // The context belongs to the caller, who may measure many cells with it, so the previous font
    // is selected again.
    if (oldFont)
        dc.SelectFont(*oldFont);
    return control->AddBorders(size, row, col, style);
}

void CGXGridCore::InstallUserResizeCells()
{
    CGXGridCore& grid = *this;
    // A repeated call keeps the existing object. The member is a plain pointer to the same object
    // that was handed to AddAutoDeleteObject.
    if (!grid.m_pUserResizeCellsImp) {
        auto* imp = new CGXGridUserResizeCellsImp;
        grid.AddAutoDeleteObject(imp);
        grid.m_pUserResizeCellsImp = imp;
    }
}

void CGXGridCore::InstallCalcSize()
{
    CGXGridCore& grid = *this;
    if (grid.m_pCalcSizeImp)
        return;
    auto* imp = new CGXCalcSizeImp;
    grid.AddAutoDeleteObject(imp);
    grid.m_pCalcSizeImp = imp;
}

// ---- resizing to fit ----

bool CGXGridResizeToFitImp::ResizeRowHeightsToFit(CGXGridCore* grid, const CGXRange& range,
                                                  bool resizeCovered, int flags)
{
    return Fit(grid, range, resizeCovered, flags, true);
}

bool CGXGridResizeToFitImp::ResizeColWidthsToFit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered,
                                                 int flags)
{
    return Fit(grid, range, resizeCovered, flags, false);
}

// One routine serves both directions: the outer loop walks the lines being sized and the inner
// loop the cells across each, keeping the largest need. False means that nothing could be measured
// or that the user cancelled, in which case the changes are rolled back.
bool CGXGridResizeToFitImp::Fit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered, int flags,
                                bool rows)
{
    if (!grid || !range.IsValid() || grid->GetRowCount() == 0 || grid->GetColCount() == 0)
        return false;
    // The grid's current context is the fallback when no client context can be created; own keeps
    // a created one alive until the method returns.
    std::unique_ptr<platform::DrawingContext> own = grid->CreateGridClientDC();
    platform::DrawingContext* dc = own ? own.get() : grid->GetGridDC();
    if (!dc)
        return false;
    std::optional<platform::Font> oldFont = grid->LoadFont(*dc, grid->GetStandardStyle());
    CGXRange r = range;
    // The order matters: the range is first limited to the grid and then widened to take in
    // covered blocks it cuts through, so more lines than requested may be resized.
    r.ExpandRange(0, 0, grid->GetRowCount(), grid->GetColCount());
    r.bottom = std::min(r.bottom, grid->GetRowCount());
    r.right = std::min(r.right, grid->GetColCount());
    r = grid->ExpandCoveredCells(r);
    const std::string* name = platform::FindResourceString(rows ? 20172 : 20173);
    const std::string title = name ? *name : std::string(rows ? "Resizing Rows" : "Resizing Columns");
    CGXLongOperation op;
    op.SetStatusText(title);
    // From here on each way out passes through Rollback or CommitTrans, so the new sizes are kept
    // or dropped together.
    grid->BeginTrans(title);
    GXRect area = grid->GetGridRect();
    // A grid without a visible extent would limit each size to 0, so the parent's client area is
    // used, or failing that a very large one.
    if ((rows ? area.Height() : area.Width()) <= 0) {
        const CGXGridWindow* window = grid->GridWnd();
        if (!window || !window->GetParentOrTopChildClientRect(area))
            area = {0, 0, 32767, 32767};
    }
    const ROWCOL frozen = rows ? grid->GetFrozenRows() : grid->GetFrozenCols();
    const CGXStyle& standard = grid->GetStandardStyle();
    const ROWCOL first = rows ? r.top : r.left, last = rows ? r.bottom : r.right;
    const ROWCOL crossFirst = rows ? r.left : r.top, crossLast = rows ? r.right : r.bottom;
    bool cancelled = false;
    for (ROWCOL line = first; line <= last && !cancelled; ++line) {
        const int extent = rows ? area.Height() : area.Width();
        int largest = 0;
        // The limit keeps a line visible together with the frozen lines before it. With a height
        // of 400, rows 0 and 1 frozen and 20 each, row 5 may take 359 and row 1 may take 379. It
        // is recalculated for each line because earlier ones may have changed.
        if (line == 0)
            largest = extent - 1;
        else if (line > frozen)
            largest = extent - (rows ? grid->GetRowsHeight(0, frozen) : grid->GetColsWidth(0, frozen)) - 1;
        else
            largest =
                extent - (rows ? grid->GetRowsHeight(0, line - 1) : grid->GetColsWidth(0, line - 1)) - 1;
        largest = std::max(largest, 0);
        int needed = 0;
        for (ROWCOL cross = crossFirst; cross <= crossLast; ++cross) {
            const ROWCOL row = rows ? line : cross, col = rows ? cross : line;
            CGXRange covered;
            int less = 0;
            ROWCOL measuredRow = row, measuredCol = col; // a covered block: its covering cell
            if (grid->GetCoveredCellsRowCol(row, col, covered)) {
                const bool inside = covered.top >= r.top && covered.bottom <= r.bottom &&
                                    covered.left >= r.left && covered.right <= r.right;
                // A covered block is measured just once, for its last row (or column), and only if
                // it lies entirely inside the range. Its other cells are skipped.
                const bool counts = resizeCovered && inside &&
                                    (rows ? row == covered.bottom && col == covered.left
                                          : col == covered.right && row == covered.top);
                const ROWCOL skipTo = rows ? covered.right : covered.bottom;
                if (!counts) {
                    // Jumps to the end of the block so its remaining cells across are not looked
                    // up one by one.
                    cross = std::max(cross, skipTo);
                    if (cross == GX_INVALID || cross >= crossLast)
                        break;
                    continue;
                }
                // The lines of the block before the last already supply part of the room. For rows
                // 2 to 4 with rows 2 and 3 at 20 each, content of 70 leaves 30 for row 4.
                less = rows ? grid->GetRowsHeight(covered.top, covered.bottom - 1)
                            : grid->GetColsWidth(covered.left, covered.right - 1);
                measuredRow = covered.top;
                measuredCol = covered.left;
            }
            // Cells in a hidden column (row) can't be seen, so they don't enlarge the line.
            if (rows ? grid->GetColWidth(col) > 0 : grid->GetRowHeight(row) > 0) {
                CGXStyle style;
                grid->ComposeStyleRowCol(measuredRow, measuredCol, &style);
                if (CGXControl* control = grid->GetRegisteredControl(style.GetControl())) {
                    // The cell being edited is measured with the text its control holds.
                    control->TransferValueToStyle(measuredRow, measuredCol, style);
                    const platform::Size size =
                        control->CalcSize(*dc, measuredRow, measuredCol, style, &standard, rows);
                    needed = std::max(needed, (rows ? size.cy : size.cx) - less);
                }
            }
            bool cancel = false;
            // Messages are handled after each measured cell, so a long run can be cancelled in the
            // middle of a line; that line is then left without a new size.
            if (op.DoMessages(cancel) && cancel) {
                cancelled = true;
                break;
            }
            if (cross == GX_INVALID - 1)
                break;
        }
        if (cancelled)
            break;
        needed = std::min(needed, largest);
        const int present = rows ? grid->GetRowHeight(line) : grid->GetColWidth(line);
        // With bit 8 lines only grow: at a present size of 20 a need of 18 changes nothing.
        // Without it the line shrinks to 18, but a need of 0, as when no cell could be measured,
        // keeps the present size. Bit 8 is masked out before the flags are passed on.
        const bool set = (flags & 8) ? needed > present : needed != present && needed > 0;
        if (set) {
            if (rows)
                grid->SetRowHeight(line, line, needed, nullptr, flags & 7);
            else
                grid->SetColWidth(line, line, needed, nullptr, flags & 7);
        }
        if (line == GX_INVALID - 1)
            break;
    }
    if (oldFont)
        dc->SelectFont(*oldFont);
    if (cancelled) {
        grid->Rollback();
        return false;
    }
    grid->CommitTrans();
    return true;
}

void CGXGridCore::InstallResizeToFit()
{
    CGXGridCore& grid = *this;
    if (!grid.m_pResizeToFitImp) {
        auto* imp = new CGXGridResizeToFitImp;
        grid.AddAutoDeleteObject(imp);
        grid.m_pResizeToFitImp = imp;
    }
    // Fitting depends on measured cell sizes, so the measuring object is installed too, even if
    // the fitting object was already there.
    grid.InstallCalcSize();
}
