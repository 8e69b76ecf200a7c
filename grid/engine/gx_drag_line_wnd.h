// The drag-line window: a small child window of the grid window laid over a line that a mouse
// gesture moves (the boundary a resize drags, the place where dragged rows or columns would go). It
// paints itself: with draw flags through the grid's line drawing, without them one line with its
// pen from its top-left to its bottom-right pixel.
#pragma once

#include <memory>

#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_window.h"

class CGXGridCore;

class CGXDragLineWnd : public CGXChildWindowOwner {
public:
    explicit CGXDragLineWnd(CGXGridCore* grid) : m_pGrid(grid) {}
    ~CGXDragLineWnd() override;
    CGXDragLineWnd(const CGXDragLineWnd&) = delete;
    CGXDragLineWnd& operator=(const CGXDragLineWnd&) = delete;

    // Makes the window: an invisible child of the grid window at (0, 0), 1 x 1, id 0. Without a
    // window system the object keeps the place and the visibility alone.
    void Create();
    void DestroyWindow();
    // rect: in the grid window's client coordinates.
    void MoveWindow(const GXRect& rect);
    void ShowWindow(bool show);
    // Paints the shown window at once.
    void UpdateWindow();
    GXRect GetWindowRect() const { return m_rect; }
    bool IsWindowVisible() const { return m_bVisible; }
    // The window on screen (none headless).
    GXWindowHandle GetHandle() const { return m_pWnd ? m_pWnd->GetHandle() : nullptr; }

    // WM_PAINT: the client area is the window's rectangle from (0, 0).
    virtual void OnPaint(platform::DrawingContext& dc);

    CGXGridCore* m_pGrid;
    CGXPen m_pen;
    int m_nLineKind = 0;       // the grid's line direction: 1 vertical, 2 horizontal
    int m_nDrawArgument = 0;   // passed to the grid's line drawing
    unsigned m_nDrawFlags = 0; // the grid's line-drawing flags; 0: the pen draws

protected:
    void OnChildPaint(platform::DrawingContext& dc, const GXRect&) override { OnPaint(dc); }

private:
    std::unique_ptr<CGXChildWindow> m_pWnd;
    GXRect m_rect{};
    bool m_bVisible = false;
};
