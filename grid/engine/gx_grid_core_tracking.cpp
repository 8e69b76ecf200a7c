// Tracking row and column boundaries, hidden rows and columns, fitting sizes to the contents, the
// zoom, the selection frame's hot zones and the mouse cursor. Hiding, fitting and tracking are
// front ends of installed features; without them nothing is hidden, fitted or tracked.
#include <algorithm>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "platform/cursor.h"
#include "platform/drawing_context.h"

// ---- hiding, fitting and tracking ----

bool CGXGridCore::IsRowHidden(ROWCOL row)
{
    // The null test comes first in the chain, so without the feature the call is skipped and the
    // answer is false.
    return m_pHideCellsImp && m_pHideCellsImp->IsRowHidden(this, row);
}

bool CGXGridCore::IsColHidden(ROWCOL col)
{
    return m_pHideCellsImp && m_pHideCellsImp->IsColHidden(this, col);
}

bool CGXGridCore::HideRows(ROWCOL first, ROWCOL last, bool hide, const bool* hideFlags, int flags,
                           int cmdType)
{
    return m_pHideCellsImp && m_pHideCellsImp->HideRows(this, first, last, hide, hideFlags, flags, cmdType);
}

bool CGXGridCore::HideCols(ROWCOL first, ROWCOL last, bool hide, const bool* hideFlags, int flags,
                           int cmdType)
{
    return m_pHideCellsImp && m_pHideCellsImp->HideCols(this, first, last, hide, hideFlags, flags, cmdType);
}

bool CGXGridCore::StoreHideRow(ROWCOL row, bool hide)
{
    return m_pHideCellsImp && m_pHideCellsImp->StoreHideRow(this, row, hide);
}

bool CGXGridCore::StoreHideCol(ROWCOL col, bool hide)
{
    return m_pHideCellsImp && m_pHideCellsImp->StoreHideCol(this, col, hide);
}

bool CGXGridCore::ResizeRowHeightsToFit(const CGXRange& range, bool resizeCovered, int flags)
{
    return m_pResizeToFitImp && m_pResizeToFitImp->ResizeRowHeightsToFit(this, range, resizeCovered, flags);
}

bool CGXGridCore::ResizeColWidthsToFit(const CGXRange& range, bool resizeCovered, int flags)
{
    return m_pResizeToFitImp && m_pResizeToFitImp->ResizeColWidthsToFit(this, range, resizeCovered, flags);
}

// Passes on the feature's own answer, or false without one. MoveTracking, EndTracking and
// CancelTracking have no result, so without the feature a caller gets no sign that nothing
// happened.
bool CGXGridCore::StartTracking(ROWCOL row, ROWCOL col, int direction)
{
    return m_pUserResizeCellsImp && m_pUserResizeCellsImp->StartTracking(this, row, col, direction);
}

void CGXGridCore::MoveTracking(ROWCOL row, ROWCOL col, int direction, int size)
{
    if (m_pUserResizeCellsImp)
        m_pUserResizeCellsImp->MoveTracking(this, row, col, direction, size);
}

void CGXGridCore::EndTracking(ROWCOL row, ROWCOL col, int direction, int size)
{
    if (m_pUserResizeCellsImp)
        m_pUserResizeCellsImp->EndTracking(this, row, col, direction, size);
}

void CGXGridCore::CancelTracking()
{
    if (m_pUserResizeCellsImp)
        m_pUserResizeCellsImp->CancelTracking(this);
}

// The column is ignored, so one answer holds for the whole grid. OnGridSetCursor asks here before
// it shows a sizing cursor.
bool CGXGridCore::CanTrackColWidth(ROWCOL)
{
    return m_pUserResizeCellsImp != nullptr;
}

bool CGXGridCore::CanTrackRowHeight(ROWCOL)
{
    return m_pUserResizeCellsImp != nullptr;
}

// ---- the selection frame ----

int CGXGridCore::HitTestSelectionFrame(ROWCOL row, ROWCOL col, int x, int y, const GXRect& cell)
{
    if (!m_pParam || !(m_bDragSelection || m_pParam->m_nFillHandleMode != 0))
        return 0;
    constexpr int d = 4;
    // Each test looks at one side only, so the caller must pass the cell under the point. For a
    // cell with left 100 and right 160, x from 100 to 103 is near the left edge and x from 156 on
    // is near the right one.
    const bool nearLeft = x < cell.left + d, nearTop = y < cell.top + d;
    const bool nearRight = x >= cell.right - d, nearBottom = y >= cell.bottom - d;
    CGXRangeList& selection = m_pParam->m_selRects;
    // The whole table selected: only the top-left header cell reacts, at its left or top edge.
    if (selection.IsCellInList(0, 0)) {
        if (row == 0 && col == 0 && (nearLeft || nearTop))
            return GX_HITSELEDGE;
        return 0;
    }
    CGXRange range;
    // With its own frame hidden, the current cell answers by its own range even inside a larger
    // selected one. Otherwise a selected range must hold the cell, or there is no hit.
    if (IsCurrentCell(row, col) && m_pParam->m_bHideCurrentCellFrame) {
        // The current cell's own range, the whole block when the cell covers others.
        range = ExpandCoveredCells(CGXRange(row, col, row, col));
    } else {
        auto pos = selection.FindRange(row, col);
        if (pos == selection.end())
            return 0;
        range = *pos;
    }
    // Whole rows have no left or right edge to grab and whole columns no top or bottom one. A
    // table range has neither, so it ends in no hit.
    const bool columnEdges = !range.IsRows() && !range.IsTable();
    const bool rowEdges = !range.IsCols() && !range.IsTable();
    // For a range of rows 2 to 4 and columns 3 to 5, the bottom-right corner of cell (4, 5) sets
    // both flags and can give the fill handle. The same corner of cell (3, 5) sets only onRight,
    // as row 3 is not the range's last, and gives the edge.
    const bool onRight = columnEdges && nearRight && col == range.right;
    const bool onBottom = rowEdges && nearBottom && row == range.bottom;
    const bool onFrame = onRight || onBottom || (columnEdges && nearLeft && col == range.left) ||
                         (rowEdges && nearTop && row == range.top);
    if (!onFrame)
        return 0;
    // The fill handle is the range's own bottom-right corner, not the corner of every cell along
    // its right or bottom edge.
    if ((m_pParam->m_nFillHandleMode & 3) != 0 && onRight && onBottom)
        return GX_HITFILLHANDLE;
    // A mode with neither low bit set, such as 4, gets here even at the corner.
    return GX_HITSELEDGE;
}

// ---- cursors ----

namespace {

// The process-wide one-entry cache of the last cursor resource loaded.
struct CursorCache {
    unsigned id = 0;
    platform::CursorHandle handle;
};

CursorCache& LastCursor()
{
    static CursorCache cache;
    return cache;
}

// Only ranges of whole rows count; a block of cells that crosses the row doesn't make it selected.
bool RowSelected(const CGXRangeList& selection, ROWCOL row)
{
    return std::any_of(selection.begin(), selection.end(), [&](const CGXRange& r) {
        return r.IsValid() && r.IsRows() && r.top <= row && row <= r.bottom;
    });
}

bool ColSelected(const CGXRangeList& selection, ROWCOL col)
{
    return std::any_of(selection.begin(), selection.end(), [&](const CGXRange& r) {
        return r.IsValid() && r.IsCols() && r.left <= col && col <= r.right;
    });
}

} // namespace

// Falls back to systemCursor and then to the plain arrow if the resource can't be loaded. The
// cache is keyed by id alone, so a fallback is kept under the id too, and systemCursor has no
// effect while that id stays cached. Id 0 bypasses the cache and shows the grid's default cursor.
bool CGXGridCore::SetGridCursor(unsigned id, int systemCursor)
{
    if (id == 0) {
        platform::CursorHandle arrow = platform::LoadSystemCursor(m_nDefaultCursor);
        if (arrow && m_pGridWnd)
            m_pGridWnd->SetCursor(*arrow);
        return true;
    }
    CursorCache& cache = LastCursor();
    platform::CursorHandle previous;
    if (cache.id != id || !cache.handle) {
        platform::CursorHandle loaded = platform::LoadCursorResource(id);
        if (!loaded)
            loaded = platform::LoadSystemCursor(systemCursor);
        if (!loaded)
            loaded = platform::LoadSystemCursor(platform::IDC_ARROW);
        // The old handle is moved out first, since assigning over it could release a cursor the
        // window still shows.
        previous = std::move(cache.handle);
        cache.id = id;
        cache.handle = std::move(loaded);
    }
    if (m_pGridWnd)
        m_pGridWnd->SetCursor(*cache.handle);
    // The cursor loaded before is let go only now, after the switch.
    previous.reset();
    return true;
}

// A nonzero id overrides hit testing in OnGridSetCursor until 0 is set, which also shows the
// default cursor at once.
void CGXGridCore::SetForcedCursor(unsigned id)
{
    m_nForcedCursor = id;
    SetGridCursor(id, platform::IDC_ARROW);
}

bool CGXGridCore::OnGridSetCursor(int x, int y)
{
    if (m_nForcedCursor != 0)
        return SetGridCursor(m_nForcedCursor, platform::IDC_ARROW);
    if (!m_pParam || (m_pParam->m_bActiveViewOnly && m_pGridWnd && m_pGridWnd->IsInactiveView()))
        return SetGridCursor(0);
    ROWCOL row = 0, col = 0;
    GXRect cell;
    switch (HitTest(x, y, row, col, &cell)) {
    case GX_HITCOLBORDER:
        if (CanTrackColWidth(col))
            return SetGridCursor(20190, platform::IDC_SIZEWE);
        break;
    case GX_HITROWBORDER:
        if (CanTrackRowHeight(row))
            return SetGridCursor(20191, platform::IDC_SIZENS);
        break;
    case GX_HITSELEDGE:
        return SetGridCursor(20194, platform::IDC_ARROW);
    case GX_HITFILLHANDLE:
        return SetGridCursor(20209, platform::IDC_ARROW);
    case GX_HITHIDDENCOL:
        return SetGridCursor(20192, platform::IDC_ARROW);
    case GX_HITHIDDENROW:
        return SetGridCursor(20193, platform::IDC_ARROW);
    case GX_HITHEADER: {
        const ROWCOL headerRows = GetHeaderRows(), headerCols = GetHeaderCols();
        const CGXRangeList& selection = m_pParam->m_selRects;
        // A row header gets the select cursor unless its row is already selected and rows may be
        // moved. With rows 3 to 5 selected and moving enabled, row 4 gets the default cursor and
        // row 7 gets 20196. Corner cells, inside both header areas, match neither branch.
        if (col <= headerCols && row > headerRows) {
            if (m_pParam->IsEnableSelection(1) &&
                !(m_pParam->IsEnableMoveRows() && RowSelected(selection, row)))
                return SetGridCursor(20196, platform::IDC_ARROW);
        } else if (row <= headerRows && col > headerCols) {
            if (m_pParam->IsEnableSelection(2) &&
                !(m_pParam->IsEnableMoveCols() && ColSelected(selection, col)))
                return SetGridCursor(20195, platform::IDC_ARROW);
        }
        break;
    }
    default:
        break;
    }
    return SetGridCursor(0);
}

// ---- zoom and font metrics ----

int CGXGridCore::GetZoom() const
{
    // Printing works at 100 without touching m_nZoom, so the stored zoom applies again once both
    // flags are off.
    if (m_bPrinting || (m_pParam && m_pParam->m_bPrinterMetrics))
        return 100;
    return m_nZoom;
}

void CGXGridCore::StoreZoom(int zoom, bool createHint)
{
    m_nZoom = zoom;
    if (m_pParam && m_pParam->GetProperties())
        m_pParam->GetProperties()->m_nZoom = zoom;
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintSetZoom(this, zoom);
}

void CGXGridCore::SetZoom(int zoom, int flags)
{
    // Read before StoreZoom, or UpdateZoom would compare the new zoom with itself and skip the
    // redraw. While printing, both reads give 100, so the new zoom is stored but not redrawn.
    const int old = GetZoom();
    StoreZoom(zoom, true);
    UpdateZoom(old, flags, true);
}

void CGXGridCore::UpdateZoom(int oldZoom, int flags, bool createHint)
{
    FreeObjectCache();
    UpdateFontMetrics();
    // Text widths change with the font's size.
    DelayFloatCells(CGXRange().SetTable());
    // The hint below goes out even when this view skips its own redraw because the zoom in effect
    // is the same or updates are locked.
    if (oldZoom != GetZoom() && !(m_pParam && m_pParam->m_bLockUpdate)) {
        Redraw(flags, false);
        if (flags & 7)
            UpdateScrollbars();
    }
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintZoom(this, oldZoom, flags);
}

void CGXGridCore::GetFontMetrics(platform::DrawingContext& dc, int& colUnit, int& rowUnit)
{
    const platform::TextMetrics tm = dc.GetTextMetrics();
    rowUnit = tm.height + tm.externalLeading;
    // In Win32 text metrics a set TMPF_FIXED_PITCH bit marks a variable-pitch font, despite its
    // name. Such a font gets half as much again, so an average width of 8 gives 12, and 7 gives 10
    // by integer division.
    colUnit = (tm.pitchAndFamily & platform::TMPF_FIXED_PITCH) ? tm.aveCharWidth * 3 / 2 : tm.aveCharWidth;
}
