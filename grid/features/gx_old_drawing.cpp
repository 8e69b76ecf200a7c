// Old-way drawing of a block of cells and joined background fills.
#include "grid/features/gx_old_drawing.h"

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"

namespace {

// r and c are positions within the block, not grid rows and columns; those are in ctx.row and
// ctx.col.
GXRect CellRect(const GXDrawingContext& ctx, ROWCOL r, ROWCOL c)
{
    return {ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c], ctx.rowY[r] + ctx.rowHeight[r]};
}

bool Empty(const GXDrawingContext& ctx, ROWCOL r, ROWCOL c)
{
    return ctx.rowHeight[r] <= 0 || ctx.colWidth[c] <= 0;
}

} // namespace

CGXBrush GXDrawnBrush(const CGXBrush& brush, bool color)
{
    if (color)
        return brush;
    if (brush.GetStyle() == 0)
        return CGXBrush(0, 0xFFFFFF, 0).SetBkColor(0);
    // Works on a copy, so the brush held by the style keeps its colours and the pattern style is
    // carried over.
    CGXBrush converted = brush;
    converted.SetColor(0).SetBkColor(0xFFFFFF);
    return converted;
}

bool CGXGridOldDrawingImp::DrawCellsOldStyle(CGXGridCore* grid, GXDrawingContext& ctx)
{
    CGXGridParam* param = grid->GetParam();
    // False means nothing was drawn. After the first old-style drawing the flag below keeps this
    // path on, even if the parameter is switched off later.
    if (!(param && param->m_bOldDrawing) && !m_bDrawnOldStyle)
        return false;
    m_bDrawnOldStyle = true;
    platform::DrawingContext& dc = *ctx.dc;
    const bool printing = grid->IsPrinting();
    const CGXLibraryState* state = GXGetLibraryState();
    const bool oldHost = state && state->m_bNotNT && !state->m_bWin4;
    // Rows are not clipped when recording a metafile outside printing, nor when printing on a host
    // with m_bNotNT set and m_bWin4 not set.
    const bool clipRows = !(dc.IsMetafile() && !printing) && !(printing && oldHost);
    ROWCOL curRow = 0, curCol = 0;
    const bool hasCurrent = grid->GetCurrentCell(curRow, curCol);

    // Cleared on every call, so that a control and rectangle left from an earlier drawing are not
    // framed again.
    ctx.currentControl = nullptr;
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        if (ctx.rowHeight[r] <= 0)
            continue;
        int saved = 0;
        if (clipRows) {
            saved = dc.SaveDC();
            dc.IntersectClipRect({ctx.colX.empty() ? 0 : ctx.colX[0], ctx.rowY[r],
                                  ctx.nCols ? ctx.colX[ctx.nCols - 1] + ctx.colWidth[ctx.nCols - 1] : 0,
                                  ctx.rowY[r] + ctx.rowHeight[r]});
        }
        for (ROWCOL c = 0; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            const CGXStyle* style = ctx.styles[k];
            if (!style || Empty(ctx, r, c))
                continue;
            // Each cell fills its own background; the controls leave it to the drawing here.
            const GXRect rect = CellRect(ctx, r, c);
            grid->FillBrushRect(dc, rect, GXDrawnBrush(style->GetInterior(), ctx.color));
            grid->DrawItem(dc, ctx.row[r], ctx.col[c], rect, *style);
            if (hasCurrent && ctx.row[r] == curRow && ctx.col[c] == curCol) {
                CGXControl* control = grid->GetRegisteredControl(style->GetControl());
                // Only an inactive control is remembered. Its frame has to wait until the cells
                // and borders are done, or they would paint over it.
                if (control && !control->IsActive()) {
                    ctx.currentControl = control;
                    ctx.currentRect = grid->SubtractBorders(rect, *style, true);
                }
            }
        }
        // Clip rectangles only ever intersect, so without the restore the next row would be
        // clipped to this one and vanish. Zero means that nothing was saved.
        if (saved)
            dc.RestoreDC(saved);
    }
    // Borders are drawn also where the grid lines are not shown.
    for (ROWCOL c = 0; c < ctx.nCols; ++c)
        if (ctx.colWidth[c] > 0)
            grid->DrawLinesOfRow(ctx, c, false);
    for (ROWCOL r = 0; r < ctx.nRows; ++r)
        if (ctx.rowHeight[r] > 0)
            grid->DrawLinesOfRow(ctx, r, true);
    if (ctx.currentControl && !ctx.currentRect.IsEmpty())
        ctx.currentControl->DrawCurrentCellFrame(dc, ctx.currentRect);
    // Inverting comes last because it works on what is already on the screen; anything painted
    // later would show uninverted.
    if (ctx.drawSelection)
        for (ROWCOL r = 0; r < ctx.nRows; ++r)
            for (ROWCOL c = 0; c < ctx.nCols; ++c)
                if (ctx.flags[ctx.Index(r, c)] & GX_CF_SELECTED)
                    grid->DrawInvertCell(dc, ctx.row[r], ctx.col[c], CellRect(ctx, r, c));
    return true;
}

// Fills the block with the standard background, then covers equal neighbours with larger
// rectangles. It changes ctx.flags: cells filled here lose GX_CF_BACKGROUND, so this has to run
// before the cells are drawn.
void CGXGridOldDrawingImp::FillJoinedBackgrounds(CGXGridCore* grid, GXDrawingContext& ctx)
{
    CGXGridParam* param = grid->GetParam();
    // An empty block has to leave here, since the first and last entries of the position arrays
    // are read below.
    if ((param && param->m_bOldDrawing) || ctx.nRows == 0 || ctx.nCols == 0)
        return;
    platform::DrawingContext& dc = *ctx.dc;
    const CGXBrush background = GXDrawnBrush(grid->GetStandardStyle().GetInterior(), ctx.color);
    // The area past the last row and column is the grid's own drawing; the block is filled here.
    const GXRect block{ctx.colX[0], ctx.rowY[0], ctx.colX[ctx.nCols - 1] + ctx.colWidth[ctx.nCols - 1],
                       ctx.rowY[ctx.nRows - 1] + ctx.rowHeight[ctx.nRows - 1]};
    grid->FillBrushRect(dc, block, background);

    // A cell joins a run of brush when it has a size, is not spanned and paints that brush.
    auto joins = [&](ROWCOL r, ROWCOL c, const CGXBrush& brush) {
        const std::size_t k = ctx.Index(r, c);
        if (ctx.flags[k] & GX_CF_SPANNED)
            return false;
        // A hidden cell has no area to paint, so it lets a run pass whatever its brush is. Two
        // equal columns with a hidden one between them still become one rectangle.
        if (Empty(ctx, r, c))
            return true;
        return (ctx.flags[k] & GX_CF_BACKGROUND) && ctx.styles[k] && ctx.styles[k]->GetInterior() == brush;
    };
    std::vector<bool> done(ctx.flags.size(), false);
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        for (ROWCOL c = 0; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            if (done[k] || Empty(ctx, r, c) || !(ctx.flags[k] & GX_CF_BACKGROUND) || !ctx.styles[k] ||
                (ctx.flags[k] & GX_CF_SPANNED))
                continue;
            const CGXBrush brush = ctx.styles[k]->GetInterior();
            // Grows to the right first, then down only while the full width of the next row joins.
            // If three cells match in one row but just two below them, the rectangle stays one row
            // high and the two start a run of their own.
            ROWCOL right = c + 1;
            while (right < ctx.nCols && !done[ctx.Index(r, right)] && joins(r, right, brush))
                ++right;
            ROWCOL bottom = r + 1;
            for (; bottom < ctx.nRows; ++bottom) {
                bool all = true;
                // Cells taken by an earlier rectangle stop the growth, so no cell is counted into
                // two of them.
                for (ROWCOL j = c; j < right && all; ++j)
                    all = !done[ctx.Index(bottom, j)] && joins(bottom, j, brush);
                if (!all)
                    break;
            }
            for (ROWCOL i = r; i < bottom; ++i)
                for (ROWCOL j = c; j < right; ++j)
                    done[ctx.Index(i, j)] = true;
            const bool single = right - c == 1 && bottom - r == 1;
            if (single)
                continue; // painted by the grid with the cell
            for (ROWCOL i = r; i < bottom; ++i)
                for (ROWCOL j = c; j < right; ++j)
                    ctx.flags[ctx.Index(i, j)] &= ~GX_CF_BACKGROUND;
            // Brushes are compared as the styles hold them and converted only for the fill, so in
            // black and white two colours that draw alike still form separate rectangles.
            grid->FillBrushRect(dc,
                                {ctx.colX[c], ctx.rowY[r], ctx.colX[right - 1] + ctx.colWidth[right - 1],
                                 ctx.rowY[bottom - 1] + ctx.rowHeight[bottom - 1]},
                                GXDrawnBrush(brush, ctx.color));
        }
    }
}

void CGXGridCore::InstallOldDrawing()
{
    CGXGridCore& grid = *this;
    // A second call keeps the existing object. Each grid has its own, because the object remembers
    // whether that grid has drawn the old way.
    if (grid.m_pOldDrawingImp)
        return;
    auto* imp = new CGXGridOldDrawingImp;
    grid.AddAutoDeleteObject(imp);
    grid.m_pOldDrawingImp = imp;
}
