/*
 * Keeps the place and visibility of a line in its own members and mirrors them to a child window
 * when there is one. Before Create and after DestroyWindow, moving and showing change the members
 * alone. Painting takes its size from the stored rectangle, so MoveWindow has to come before a
 * useful paint.
 */
#include "grid/engine/gx_drag_line_wnd.h"

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "platform/drawing_context.h"

CGXDragLineWnd::~CGXDragLineWnd() = default;

void CGXDragLineWnd::Create()
{
    m_rect = {0, 0, 1, 1};
    m_bVisible = false;
    // Without a grid or its window m_pWnd stays null, which the other methods test before use.
    CGXGridWindow* parent = m_pGrid ? m_pGrid->GridWnd() : nullptr;
    m_pWnd = parent ? parent->CreateChildWindow(this, m_rect, 0) : nullptr;
}

void CGXDragLineWnd::DestroyWindow()
{
    m_pWnd.reset();
    m_bVisible = false;
}

void CGXDragLineWnd::MoveWindow(const GXRect& rect)
{
    m_rect = rect;
    if (m_pWnd)
        m_pWnd->Move(rect);
}

void CGXDragLineWnd::ShowWindow(bool show)
{
    m_bVisible = show;
    if (m_pWnd)
        m_pWnd->Show(show);
}

void CGXDragLineWnd::UpdateWindow()
{
    if (m_pWnd && m_bVisible)
        m_pWnd->UpdateWindow();
}

void CGXDragLineWnd::OnPaint(platform::DrawingContext& dc)
{
    const int width = m_rect.Width(), height = m_rect.Height();
    if (width <= 0 || height <= 0)
        return;
    if (m_nDrawFlags != 0) {
        // Flags without a grid draw nothing; the pen does not step in.
        if (m_pGrid)
            m_pGrid->DrawGridLine(dc, 0, 0, width, height, m_nLineKind, static_cast<ROWCOL>(m_nDrawArgument),
                                  m_nDrawFlags);
        return;
    }
    const GXLOGPEN lp = m_pen.GetLogPen();
    const std::uint32_t color = GXColorToRGB(lp.lopnColor);
    const platform::Pen old = dc.SelectPen(platform::Pen(lp.lopnStyle, lp.lopnWidth, color));
    dc.MoveTo(0, 0);
    dc.LineTo(width - 1, height - 1);
    // The line ends on the bottom-right pixel itself.
    dc.SetPixel(width - 1, height - 1, color);
    dc.SelectPen(old);
}
