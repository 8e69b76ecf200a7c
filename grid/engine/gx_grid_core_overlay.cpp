// The overlays of mouse gestures: a tracked boundary and the dotted fill frame. They are state of the
// grid, painted after the cells, so a repaint of any region shows them as they are and a change
// repaints only where they were and where they go. Also how the drag-line window goes with a scroll.
#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"

namespace {
bool Meets(const GXRect& a, const GXRect& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}
} // namespace

void CGXGridCore::SetOverlay(int kind, const GXRect& rect)
{
    if (kind < 0 || kind >= GX_OVERLAY_COUNT)
        return;
    GXRect& overlay = m_overlays[kind];
    if (overlay == rect || (overlay.IsEmpty() && rect.IsEmpty()))
        return;
    const GXRect old = overlay;
    overlay = rect;
    if (!old.IsEmpty())
        Invalidate(&old, false);
    if (!rect.IsEmpty())
        Invalidate(&rect, false);
}

void CGXGridCore::DrawOverlays(platform::DrawingContext& dc, const GXRect& clip)
{
    if (const GXRect& r = m_overlays[GX_OVERLAY_TRACKLINE]; Meets(r, clip))
        dc.InvertRect(GXToRect(r));
    if (const GXRect& r = m_overlays[GX_OVERLAY_FILLFRAME]; Meets(r, clip)) {
        // Drawn twice: the rectangle and the rectangle one pixel inside it.
        dc.DrawFocusRect(GXToRect(r));
        if (r.Width() > 2 && r.Height() > 2)
            dc.DrawFocusRect(GXToRect(GXRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}));
    }
}

void CGXGridCore::ScrolledOverlays(int dx, int dy)
{
    for (const GXRect& r : m_overlays) {
        if (r.IsEmpty())
            continue;
        const GXRect moved{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        Invalidate(&moved, false);
        Invalidate(&r, false);
    }
    // A drag line across the scroll (the insertion line of dragged rows or columns) lies on the edge
    // of a row (column) and goes with it across the window; it is hidden when that edge leaves the
    // scrolling part.
    CGXDragLineWnd* wnd = m_pDragLineWnd.get();
    if (!wnd || !wnd->IsWindowVisible())
        return;
    const GXRect line = wnd->GetWindowRect();
    const GXRect g = GetGridRect();
    if (line.Width() > line.Height() && dy != 0) {
        const int first = g.top + GetRowsHeight(0, GetFrozenRows());
        const GXRect moved{line.left, line.top + dy, line.right, line.bottom + dy};
        if (moved.top + 1 < first || moved.top >= g.bottom) {
            wnd->ShowWindow(false);
        } else {
            wnd->MoveWindow(moved);
            wnd->UpdateWindow();
        }
    } else if (line.Height() > line.Width() && dx != 0) {
        const int first = g.left + GetColsWidth(0, GetFrozenCols());
        const GXRect moved{line.left + dx, line.top, line.right + dx, line.bottom};
        if (moved.left + 1 < first || moved.left >= g.right) {
            wnd->ShowWindow(false);
        } else {
            wnd->MoveWindow(moved);
            wnd->UpdateWindow();
        }
    }
}

void CGXGridCore::ReplacedScrollingPart(bool rows)
{
    CGXDragLineWnd* wnd = m_pDragLineWnd.get();
    if (!wnd || !wnd->IsWindowVisible())
        return;
    const GXRect line = wnd->GetWindowRect();
    if (rows ? line.Width() > line.Height() : line.Height() > line.Width())
        wnd->ShowWindow(false);
}
