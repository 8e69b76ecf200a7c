// Painting of the grid: the paint entry (direct or through an off-screen context), the block
// drawing of displayed cells with background runs, cells drawn by their controls, borders and grid
// lines, the area past the last row and column, the selection and the current cell's frame.
#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/drawing_context.h"

using platform::DrawingContext;

namespace {

bool IsPrinter(const DrawingContext& dc)
{
    return dc.GetDeviceKind() == platform::DeviceKind::Printer;
}

// Restores the drawing state when a block drawing ends, also by an exception.
struct DrawingScope {
    CGXGridCore* grid;
    int& nesting;
    GXDrawingContext*& slot;
    GXDrawingContext* previous;
    DrawingScope(CGXGridCore* g, int& n, GXDrawingContext*& s, GXDrawingContext* ctx)
        : grid(g), nesting(n), slot(s), previous(s)
    {
        ++nesting;
        slot = ctx;
    }
    ~DrawingScope()
    {
        slot = previous;
        --nesting;
    }
};

} // namespace

platform::Font GXPlatformFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    platform::Font f(lf.lfHeight, lf.lfWeight, lf.lfItalic != 0, lf.lfFaceName);
    f.underline = lf.lfUnderline != 0;
    f.strikeOut = lf.lfStrikeOut != 0;
    f.escapement = lf.lfEscapement;
    f.orientation = lf.lfOrientation;
    return f;
}

bool CGXGridCore::SetBufferedDrawing(bool buffered)
{
    const bool old = m_bBufferedDrawing;
    m_bBufferedDrawing = buffered;
    return old;
}

void CGXGridCore::LoadFont(DrawingContext& dc, const CGXStyle& style)
{
    if (const CGXFont* font = style.GetFontPtr())
        dc.SelectFont(GXPlatformFont(*font, GetZoom()));
}

void CGXGridCore::OnGridDraw(DrawingContext& dc)
{
    if (!m_pParam || m_pParam->m_bLockUpdate || !m_bInitDone)
        return;
    platform::Rect clipBox;
    dc.GetClipBox(clipBox);
    if (clipBox.IsEmpty())
        return;
    if (m_bPrinting) {
        m_bPaintPending = true;
        return;
    }
    GXRect clip = GXFromRect(clipBox);
    const GXRect grid = GetGridRect();
    clip = {std::max(clip.left, grid.left), std::max(clip.top, grid.top), std::min(clip.right, grid.right),
            std::min(clip.bottom, grid.bottom)};

    FreeObjectCache();
    m_excludeRects.clear();
    struct ExcludeReset {
        std::vector<GXRect>& rects;
        ~ExcludeReset() { rects.clear(); }
    };

    DrawingContext* target = &dc;
    std::unique_ptr<DrawingContext> memory;
    if (m_bBufferedDrawing) {
        memory = dc.CreateCompatible(clipBox.Width(), clipBox.Height());
        if (memory) {
            memory->SetViewportOrg(-clipBox.left, -clipBox.top);
            memory->SetBrushOrg(clipBox.left % 8, clipBox.top % 8);
            // What lies outside the grid keeps the window's background.
            GXPatBlt(*memory, clipBox, 0xFFFFFF);
            target = memory.get();
        }
    }
    const int saved = target->SaveDC();
    try {
        LoadFont(*target, GetStandardStyle());
        if (!clip.IsEmpty()) {
            if (m_bGridRectSet && !memory) {
                // A one-pixel black frame just outside the grid rectangle.
                GXPatBltXY(*target, grid.left - 1, grid.top - 1, grid.Width() + 2, 1, 0);
                GXPatBltXY(*target, grid.left - 1, grid.bottom, grid.Width() + 2, 1, 0);
                GXPatBltXY(*target, grid.left - 1, grid.top, 1, grid.Height(), 0);
                GXPatBltXY(*target, grid.right, grid.top, 1, grid.Height(), 0);
            }
            target->IntersectClipRect(GXToRect(grid));
            ROWCOL r1 = CalcClientRowFromPt(clip.top), c1 = CalcClientColFromPt(clip.left);
            ROWCOL r2 = CalcClientRowFromPt(clip.bottom - 1), c2 = CalcClientColFromPt(clip.right - 1);
            if (r1 != GX_INVALID && c1 != GX_INVALID) {
                if (r2 == GX_INVALID)
                    r2 = std::max(r1, GetClientRow(std::min(GetRowCount(), GetLastVisibleRow())));
                if (c2 == GX_INVALID)
                    c2 = std::max(c1, GetClientCol(std::min(GetColCount(), GetLastVisibleCol())));
                OnDrawTopLeftBottomRight(r1, c1, r2, c2, *target);
            } else {
                // Nothing but the area past the last row or column.
                GXPatBlt(*target, GXToRect(clip), ColorOf(4, IsPrinter(*target)));
            }
            if (m_bGridRectSet && memory) {
                GXPatBltXY(*target, grid.left, grid.bottom - 1, grid.Width(), 1, 0);
                GXPatBltXY(*target, grid.right - 1, grid.top, 1, grid.Height(), 0);
            }
        }
    } catch (...) {
        target->RestoreDC(saved);
        m_excludeRects.clear();
        throw;
    }
    target->RestoreDC(saved);
    if (memory) {
        const int windowSaved = dc.SaveDC();
        for (const GXRect& r : m_excludeRects)
            dc.ExcludeClipRect(GXToRect(r));
        dc.BitBlt(clipBox.left, clipBox.top, clipBox.Width(), clipBox.Height(), *memory, clipBox.left,
                  clipBox.top, platform::SRCCOPY);
        dc.RestoreDC(windowSaved);
    }
    m_excludeRects.clear();
}

std::uint32_t CGXGridCore::ColorOf(int index, bool printing) const
{
    if (index == 4 && printing)
        return 0xFFFFFF;
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    return GXColorToRGB(properties ? properties->GetColor(index) : (index == 4 ? 0xFFFFFFu : 0u));
}

void CGXGridCore::OnDrawTopLeftBottomRight(ROWCOL rowFrom, ROWCOL colFrom, ROWCOL rowTo, ROWCOL colTo,
                                           DrawingContext& dc)
{
    GXDrawingContext ctx;
    ctx.dc = &dc;
    platform::Rect clipBox;
    dc.GetClipBox(clipBox);
    ctx.clip = GXFromRect(clipBox);
    ctx.topRow = GetTopRow();
    ctx.leftCol = GetLeftCol();
    ctx.frozenRows = GetFrozenRows();
    ctx.frozenCols = GetFrozenCols();
    ctx.headerRows = GetHeaderRows();
    ctx.headerCols = GetHeaderCols();
    const bool printer = IsPrinter(dc);
    CGXProperties* properties = m_pParam->GetProperties();
    ctx.color = !(printer && properties && properties->m_bPrinting && properties->m_bBlackWhite);
    ctx.drawSelection = !m_bPrinting && !m_pParam->m_selRects.IsEmpty();
    const CGXStyle& standard = GetStandardStyle();
    ctx.standardBackground = ctx.color ? standard.GetInterior().GetColor() : 0xFFFFFF;

    // Row and column arrays, cut where the counts end.
    const ROWCOL rowCount = GetRowCount(), colCount = GetColCount();
    const GXRect first = CalcRectFromClientRowCol(rowFrom, colFrom);
    const GXRect grid = GetGridRect();
    int y = first.top;
    for (ROWCOL i = rowFrom; i <= rowTo; ++i) {
        const ROWCOL row = GetRow(i);
        if (row > rowCount || y >= grid.bottom)
            break;
        const int h = GetRowHeight(row);
        ctx.row.push_back(row);
        ctx.rowY.push_back(y);
        ctx.rowHeight.push_back(h);
        y += h;
        if (i == rowTo)
            break;
    }
    int x = first.left;
    for (ROWCOL i = colFrom; i <= colTo; ++i) {
        const ROWCOL col = GetCol(i);
        if (col > colCount || x >= grid.right)
            break;
        const int w = GetColWidth(col);
        ctx.col.push_back(col);
        ctx.colX.push_back(x);
        ctx.colWidth.push_back(w);
        x += w;
        if (i == colTo)
            break;
    }
    ctx.nRows = static_cast<ROWCOL>(ctx.row.size());
    ctx.nCols = static_cast<ROWCOL>(ctx.col.size());
    const bool lastRowInBlock = ctx.nRows > 0 && ctx.row.back() == rowCount;
    const bool lastColInBlock = ctx.nCols > 0 && ctx.col.back() == colCount;
    ctx.row.push_back(ctx.nRows > 0 && ctx.row.back() < rowCount ? GetRow(rowFrom + ctx.nRows) : 0);
    ctx.col.push_back(ctx.nCols > 0 && ctx.col.back() < colCount ? GetCol(colFrom + ctx.nCols) : 0);
    const int blockRight = x, blockBottom = y;

    DrawingScope scope(this, m_nDrawingNesting, m_pDrawCtx, &ctx);

    ROWCOL curRow = 0, curCol = 0;
    const bool hasCurrent = GetCurrentCell(curRow, curCol);
    const bool linesRightBottom = m_pParam->m_bLinesAtRightBottom;
    const bool horzLines =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    const bool vertLines =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    if (hasCurrent && !m_bKeepCurrentCellStyle &&
        std::find(ctx.row.begin(), ctx.row.end() - 1, curRow) != ctx.row.end() - 1)
        FreeCurrentCellStyle();

    // Cell preparation.
    ctx.styles.assign(static_cast<std::size_t>(ctx.nRows) * ctx.nCols, nullptr);
    ctx.flags.assign(ctx.styles.size(), 0);
    const ROWCOL lastFrozenRow = ctx.frozenRows > ctx.headerRows ? ctx.frozenRows : 0;
    const ROWCOL lastFrozenCol = ctx.frozenCols > ctx.headerCols ? ctx.frozenCols : 0;
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        for (ROWCOL c = 0; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            const CGXStyle& style = LookupStyleRowCol(ctx.row[r], ctx.col[c]);
            ctx.styles[k] = &style;
            if (ctx.rowHeight[r] > 0 && ctx.colWidth[c] > 0) {
                unsigned f = 0;
                if (!(style.GetInterior() == standard.GetInterior()))
                    f |= GX_CF_BACKGROUND;
                const bool bl = style.GetIncludeBorder(0), br = style.GetIncludeBorder(1),
                           bt = style.GetIncludeBorder(2), bb = style.GetIncludeBorder(3);
                f |= (bl ? GX_CF_BORDERLEFT : 0) | (br ? GX_CF_BORDERRIGHT : 0) | (bt ? GX_CF_BORDERTOP : 0) |
                     (bb ? GX_CF_BORDERBOTTOM : 0);
                if (!(linesRightBottom ? br : bl)) {
                    f |= GX_CF_VERTLINE;
                    if (lastFrozenCol && ctx.col[c] == lastFrozenCol)
                        f |= GX_CF_FROZENCOL;
                }
                if (!(linesRightBottom ? bb : bt)) {
                    f |= GX_CF_HORZLINE;
                    if (lastFrozenRow && ctx.row[r] == lastFrozenRow)
                        f |= GX_CF_FROZENROW;
                }
                if (ctx.drawSelection && m_pParam->m_selRects.IsCellInList(ctx.row[r], ctx.col[c]))
                    f |= GX_CF_SELECTED;
                ctx.flags[k] = f;
            }
        }
    }

    // Row by row: background runs, cells, the current cell's frame, horizontal lines.
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        if (ctx.rowHeight[r] <= 0)
            continue;
        DrawBackgroundRuns(ctx, r);
        ctx.currentControl = nullptr;
        for (ROWCOL c = 0; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            const GXRect rect{ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c],
                              ctx.rowY[r] + ctx.rowHeight[r]};
            if (!ctx.styles[k] || rect.IsEmpty())
                continue;
            m_bDrawBackground = (ctx.flags[k] & GX_CF_BACKGROUND) != 0;
            DrawItem(dc, ctx.row[r], ctx.col[c], rect, *ctx.styles[k]);
            m_bDrawBackground = false;
            if (hasCurrent && ctx.row[r] == curRow && ctx.col[c] == curCol) {
                CGXControl* control = GetRegisteredControl(ctx.styles[k]->GetControl());
                if (control && !control->IsActive()) {
                    ctx.currentControl = control;
                    ctx.currentRect = SubtractBorders(rect, *ctx.styles[k], true);
                }
            }
        }
        if (ctx.currentControl && !ctx.currentRect.IsEmpty())
            ctx.currentControl->DrawCurrentCellFrame(dc, ctx.currentRect);
        if (horzLines)
            DrawLinesOfRow(ctx, r, true);
    }

    // The area right of the last column and below the last row.
    if (!m_pParam->m_bOldDrawing) {
        const std::uint32_t past = ColorOf(4, printer);
        if (lastColInBlock && blockRight < grid.right) {
            GXPatBltXY(dc, blockRight, grid.top, grid.right - blockRight, grid.Height() + 5, past);
            if (vertLines && !linesRightBottom)
                GXPatBltXY(dc, blockRight, grid.top, 1, std::min(blockBottom + 1, grid.bottom) - grid.top,
                           ctx.color ? ColorOf(0, printer) : 0);
        }
        if (lastRowInBlock && blockBottom < grid.bottom) {
            GXPatBltXY(dc, grid.left, blockBottom, std::min(blockRight, grid.right) - grid.left + 1,
                       grid.bottom - blockBottom, past);
            if (horzLines && !linesRightBottom)
                GXPatBltXY(dc, grid.left, blockBottom, std::min(blockRight + 1, grid.right) - grid.left, 1,
                           ctx.color ? ColorOf(0, printer) : 0);
        }
    }
    if (vertLines)
        for (ROWCOL c = 0; c < ctx.nCols; ++c)
            if (ctx.colWidth[c] > 0)
                DrawLinesOfRow(ctx, c, false);
    if (ctx.drawSelection)
        for (ROWCOL r = 0; r < ctx.nRows; ++r)
            for (ROWCOL c = 0; c < ctx.nCols; ++c)
                if (ctx.flags[ctx.Index(r, c)] & GX_CF_SELECTED)
                    DrawInvertCell(dc, ctx.row[r], ctx.col[c],
                                   {ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c],
                                    ctx.rowY[r] + ctx.rowHeight[r]});
}

void CGXGridCore::DrawBackgroundRuns(GXDrawingContext& ctx, ROWCOL r)
{
    if (m_pParam->m_bOldDrawing)
        return;
    for (ROWCOL c = 0; c < ctx.nCols; ++c)
        ctx.flags[ctx.Index(r, c)] |= GX_CF_BACKGROUND;
    ROWCOL c = 0;
    while (c < ctx.nCols) {
        const std::size_t k = ctx.Index(r, c);
        if (!ctx.styles[k]) {
            ++c;
            continue;
        }
        const CGXBrush& brush = ctx.styles[k]->GetInterior();
        ROWCOL end = c + 1;
        while (end < ctx.nCols) {
            const std::size_t j = ctx.Index(r, end);
            if ((ctx.flags[j] & GX_CF_SPANNED) || (ctx.styles[j] && !(ctx.styles[j]->GetInterior() == brush)))
                break;
            ctx.flags[j] &= ~GX_CF_BACKGROUND;
            ++end;
        }
        if (end - c >= 2) {
            ctx.flags[k] &= ~GX_CF_BACKGROUND;
            CGXBrush fill = brush;
            if (!ctx.color)
                fill =
                    fill.GetStyle() == 0 ? CGXBrush(0, 0xFFFFFF, 0) : fill.SetColor(0).SetBkColor(0xFFFFFF);
            FillBrushRect(*ctx.dc,
                          {ctx.colX[c], ctx.rowY[r], ctx.colX[end - 1] + ctx.colWidth[end - 1],
                           ctx.rowY[r] + ctx.rowHeight[r]},
                          fill);
        }
        c = end;
    }
}

// Lines of a displayed row (horizontal) or column (vertical): two passes, the near edges then the
// far ones; adjacent cells with the same pen are joined into one run.
void CGXGridCore::DrawLinesOfRow(GXDrawingContext& ctx, ROWCOL index, bool horizontal)
{
    DrawingContext& dc = *ctx.dc;
    const bool printer = IsPrinter(dc);
    const bool linesRightBottom = m_pParam->m_bLinesAtRightBottom;
    const unsigned lineStyle = m_pParam->m_wGridLineStyle & 7;
    const ROWCOL n = horizontal ? ctx.nCols : ctx.nRows;
    auto flagsAt = [&](ROWCOL i) -> unsigned& {
        return horizontal ? ctx.flags[ctx.Index(index, i)] : ctx.flags[ctx.Index(i, index)];
    };
    auto styleAt = [&](ROWCOL i) {
        return horizontal ? ctx.styles[ctx.Index(index, i)] : ctx.styles[ctx.Index(i, index)];
    };
    auto cellRect = [&](ROWCOL i) -> GXRect {
        const ROWCOL r = horizontal ? index : i, c = horizontal ? i : index;
        return {ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c], ctx.rowY[r] + ctx.rowHeight[r]};
    };
    const unsigned lineFlag = horizontal ? GX_CF_HORZLINE : GX_CF_VERTLINE;
    const unsigned frozenFlag = horizontal ? GX_CF_FROZENROW : GX_CF_FROZENCOL;
    bool frozen = false;
    for (int pass = 0; pass < 2; ++pass) {
        const int side = horizontal ? (pass == 0 ? 2 : 3) : (pass == 0 ? 0 : 1);
        const unsigned borderFlag = 1u << side;
        const bool gridSide = (pass == 1) == linesRightBottom;
        ROWCOL i = 0;
        while (i < n) {
            const unsigned f = flagsAt(i);
            const CGXStyle* style = styleAt(i);
            const GXRect rect = cellRect(i);
            if (!style || rect.IsEmpty()) {
                ++i;
                continue;
            }
            if (f & borderFlag) {
                const CGXPen pen = style->GetBorders(side);
                GXRect run = rect;
                ROWCOL j = i + 1;
                while (j < n && (flagsAt(j) & borderFlag) && styleAt(j) &&
                       styleAt(j)->GetBorders(side) == pen) {
                    const GXRect next = cellRect(j);
                    (horizontal ? run.right : run.bottom) = horizontal ? next.right : next.bottom;
                    flagsAt(j) &= ~borderFlag;
                    ++j;
                }
                CGXBrush interior = style->GetInterior();
                DrawBorder(pen, run, side, dc, &interior);
                i = j;
                continue;
            }
            const bool frozenEdge = pass == 1 && (f & frozenFlag);
            if (((f & lineFlag) && gridSide) || frozenEdge) {
                if (f & frozenFlag)
                    frozen = true;
                GXRect run = rect;
                ROWCOL j = i + 1;
                while (j < n && !(flagsAt(j) & borderFlag) && styleAt(j) &&
                       (((flagsAt(j) & lineFlag) && gridSide) || (pass == 1 && (flagsAt(j) & frozenFlag)))) {
                    const GXRect next = cellRect(j);
                    (horizontal ? run.right : run.bottom) = horizontal ? next.right : next.bottom;
                    ++j;
                }
                const int colorIndex = frozenEdge ? 1 : 0;
                if (lineStyle != 0 || frozenEdge) {
                    const std::uint32_t color =
                        ctx.color ? m_pParam->GetProperties()->GetColor(colorIndex) : 0;
                    CGXPen pen(lineStyle, 1, color);
                    CGXBrush interior = style->GetInterior();
                    DrawBorder(pen, run, side, dc, &interior);
                } else {
                    if (horizontal)
                        DrawGridLine(dc, run.left, gridSide && linesRightBottom ? run.bottom - 1 : run.top,
                                     run.Width(), 1, 2, index, 0);
                    else
                        DrawGridLine(dc, gridSide && linesRightBottom ? run.right - 1 : run.left, run.top, 1,
                                     run.Height(), 1, index, 0);
                }
                i = j;
                continue;
            }
            ++i;
        }
    }
    (void)frozen;
    (void)printer;
}

void CGXGridCore::DrawItem(DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect,
                           const CGXStyle& style)
{
    CGXControl* control = GetRegisteredControl(style.GetControl());
    if (!control)
        return;
    if (IsCurrentCell(row, col) && !control->IsInitCell(row, col))
        control->Init(row, col);
    control->Draw(dc, rect, row, col, style, &GetStandardStyle());
}

void CGXGridCore::DrawInvertCell(DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect)
{
    const bool current = IsCurrentCell(row, col);
    if (!current || m_bInvertCurrentCell)
        dc.InvertRect(GXToRect(rect));
    m_bInvertCurrentCell = false;
}

void CGXGridCore::DrawGridLine(DrawingContext& dc, int x, int y, int width, int height, int direction, ROWCOL,
                               unsigned flags)
{
    const bool printer = IsPrinter(dc);
    const bool color = !(m_pDrawCtx && !m_pDrawCtx->color);
    const platform::Rect r{x, y, x + width, y + height};
    if (flags & 8 || (!(flags & 2) && !(flags & 1) && (flags & 4))) {
        dc.InvertRect(r);
    } else if (flags & 2) {
        GXPatBlt(dc, r, color ? ColorOf(0, printer) : 0);
        const platform::Pen old = dc.SelectPen(platform::Pen(static_cast<std::uint32_t>(m_nTrackingPenStyle),
                                                             1, color ? ColorOf(3, printer) : 0));
        const int oldMode = dc.SetBkMode(platform::OPAQUE);
        dc.MoveTo(x, y);
        if (direction == 1)
            dc.LineTo(x, y + height);
        else
            dc.LineTo(x + width, y);
        dc.SetBkMode(oldMode);
        dc.SelectPen(old);
    } else if (flags & 1) {
        GXPatBlt(dc, r, color ? ColorOf(2, printer) : 0);
    } else if (printer) {
        dc.FillRect(r, platform::Brush(color ? ColorOf(0, printer) : 0));
    } else {
        GXPatBlt(dc, r, color ? ColorOf(0, printer) : 0);
    }
}

GXRect CGXGridCore::CalcGridLineRect(int direction, ROWCOL index)
{
    const GXRect grid = GetGridRect();
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    if (direction == 1) {
        const int x =
            grid.left + GetClientColsWidth(0, index > 0 ? index - 1 : 0, 0) * (index > 0) - (rb ? 1 : 0);
        const ROWCOL lastRow = GetClientRow(std::min(GetRowCount(), GetLastVisibleRow()));
        int length = std::min(GetClientRowsHeight(0, lastRow) + 1, grid.Height());
        if (!rb)
            length = std::min(length + 1, grid.Height());
        return {x, grid.top, x + 1, grid.top + length};
    }
    const int y =
        grid.top + GetClientRowsHeight(0, index > 0 ? index - 1 : 0, 0) * (index > 0) - (rb ? 1 : 0);
    const ROWCOL lastCol = GetClientCol(std::min(GetColCount(), GetLastVisibleCol()));
    int length = std::min(GetClientColsWidth(0, lastCol) + 1, grid.Width());
    if (!rb)
        length = std::min(length + 1, grid.Width());
    return {grid.left, y, grid.left + length, y + 1};
}

void CGXGridCore::FillBrushRect(DrawingContext& dc, const GXRect& rect, const CGXBrush& brush)
{
    const GXLOGBRUSH lb = brush.GetLogBrush();
    if (lb.lbStyle == 1) {
        GXPatBlt(dc, GXToRect(rect), brush.GetBkColor());
        return;
    }
    if (lb.lbStyle == 0) {
        GXPatBlt(dc, GXToRect(rect), GXColorToRGB(lb.lbColor));
        return;
    }
    platform::Brush b;
    b.style = static_cast<int>(lb.lbStyle);
    b.color = GXColorToRGB(lb.lbColor);
    b.hatch = static_cast<int>(lb.lbHatch);
    if (lb.lbStyle == 3) {
        if (const auto* bits = GXGetDrawingAndFormatting()->GetPatternBitmap(lb.lbHatch))
            b.pattern = *bits;
    }
    const auto oldBk = dc.SetBkColor(brush.GetBkColor());
    const auto oldText = dc.SetTextColor(brush.GetColor());
    const int oldMode = dc.SetBkMode(platform::OPAQUE);
    dc.FillRect(GXToRect(rect), b);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
}

void CGXGridCore::DrawBorder(const CGXPen& pen, const GXRect& rect, int side, DrawingContext& dc,
                             const CGXBrush* interior)
{
    if (pen.GetStyle() == 5)
        return;
    const int width = std::max<int>(1, static_cast<int>(pen.GetWidth()));
    GXRect strip = rect;
    switch (side) {
    case 0:
        strip.right = std::min(rect.right, rect.left + width);
        break;
    case 1:
        strip.left = std::max(rect.left, rect.right - width);
        break;
    case 2:
        strip.bottom = std::min(rect.bottom, rect.top + width);
        break;
    default:
        strip.top = std::max(rect.top, rect.bottom - width);
        break;
    }
    const bool blackWhite = m_pDrawCtx && !m_pDrawCtx->color;
    const std::uint32_t color = blackWhite ? 0 : GXColorToRGB(pen.GetColor());
    CGXBrush lineBrush;
    if (interior && pen.GetLineBrush(lineBrush, *interior, side >= 2, blackWhite)) {
        FillBrushRect(dc, strip, lineBrush);
        return;
    }
    if (width == 1 && pen.GetStyle() != 0) {
        const platform::Pen old = dc.SelectPen(platform::Pen(pen.GetStyle(), 1, color));
        switch (side) {
        case 0:
            dc.MoveTo(rect.left, rect.top);
            dc.LineTo(rect.left, rect.bottom - 1);
            break;
        case 1:
            dc.MoveTo(rect.right - 1, rect.top);
            dc.LineTo(rect.right - 1, rect.bottom - 1);
            break;
        case 2:
            dc.MoveTo(rect.left, rect.top);
            dc.LineTo(rect.right - 1, rect.top);
            break;
        default:
            dc.MoveTo(rect.left, rect.bottom - 1);
            dc.LineTo(rect.right - 1, rect.bottom - 1);
            break;
        }
        dc.SelectPen(old);
        return;
    }
    if (IsPrinter(dc))
        dc.FillRect(GXToRect(strip), platform::Brush(color));
    else
        GXPatBlt(dc, GXToRect(strip), color);
}

void CGXGridCore::DrawBorders(DrawingContext& dc, const GXRect& rect, const CGXStyle& style)
{
    CGXBrush interior = style.GetInterior();
    for (int side = 0; side < 4; ++side)
        if (style.GetIncludeBorder(side))
            DrawBorder(style.GetBorders(side), rect, side, dc, &interior);
}

GXRect CGXGridCore::SubtractBorders(const GXRect& rect, const CGXStyle& style, bool gridLines)
{
    GXRect r = rect;
    if (style.GetDraw3dFrame() == 1 || style.GetDraw3dFrame() == 2) {
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
    }
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    const bool vert =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    const bool horz =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    int* edges[4] = {&r.left, &r.right, &r.top, &r.bottom};
    const int dir[4] = {1, -1, 1, -1};
    for (int side = 0; side < 4; ++side) {
        if (style.GetIncludeBorder(side)) {
            const CGXPen pen = style.GetBorders(side);
            if (pen.GetStyle() != 5)
                *edges[side] += dir[side] * std::max<int>(1, static_cast<int>(pen.GetWidth()));
        } else if (gridLines) {
            const bool shown = side < 2 ? vert : horz;
            const bool lineSide = rb ? (side == 1 || side == 3) : (side == 0 || side == 2);
            if (shown && lineSide)
                *edges[side] += dir[side];
        }
    }
    return r;
}

void CGXGridCore::AddBorders(int& width, int& height, const CGXStyle& style)
{
    if (style.GetDraw3dFrame() == 1 || style.GetDraw3dFrame() == 2) {
        width += 2;
        height += 2;
    }
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    const bool vert =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    const bool horz =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    for (int side = 0; side < 4; ++side) {
        int& size = side < 2 ? width : height;
        if (style.GetIncludeBorder(side)) {
            const CGXPen pen = style.GetBorders(side);
            if (pen.GetStyle() != 5)
                size += std::max<int>(1, static_cast<int>(pen.GetWidth()));
        } else {
            const bool lineSide = rb ? (side == 1 || side == 3) : (side == 0 || side == 2);
            if (lineSide && (side < 2 ? vert : horz))
                size += 1;
        }
    }
}

void CGXGridCore::RedrawRange(const CGXRange& range, int flags)
{
    CGXRange r = range;
    if (r.IsRows() || r.IsTable()) {
        r.left = 0;
        r.right = GetColCount();
    }
    if (r.IsCols() || r.IsTable()) {
        r.top = 0;
        r.bottom = GetRowCount();
    }
    RedrawRowCol(r.top, r.left, r.bottom, r.right, flags);
}
