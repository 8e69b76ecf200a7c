/*
 * Draws a covered block, a merged run or a floated run as one cell. The three parts share the
 * drawing context: PrepareSpannedCell writes a style pointer and a flag word for the shown cells
 * of a span, and DrawSpannedCell then relies on those flags to decide which cell paints, so
 * marking has to come first. DrawSpannedCell paints no frame for the current cell; it leaves the
 * control and rectangle in the context. EvalSpansInPanes works apart from the matrix and has the
 * grid recompute merged and floated cells pane by pane. The grid core gets the object through
 * InstallDrawSpannedCells.
 */
#include "grid/features/gx_span_drawing.h"

#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"

namespace {

// The span of a cell and whether it is a covering; none for a cell that spans nothing.
bool FindSpan(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange& span, bool& covered)
{
    // The order of the lookups is the precedence: a covering wins over a merged run, and a merged
    // run over a floated one. The span is reset to the single cell before each lookup so that a
    // failed one leaves nothing behind in it.
    covered = false;
    span = CGXRange(row, col, row, col);
    if (grid->GetCoveredCellsRowCol(row, col, span)) {
        covered = true;
    } else {
        span = CGXRange(row, col, row, col);
        bool found = false;
        if (grid->GetMergeCellsMode() != 0)
            found = grid->GetMergedCellsRowCol(row, col, span, -1) != nullptr;
        if (!found) {
            span = CGXRange(row, col, row, col);
            if (grid->GetFloatCellsMode() != 0)
                found = grid->GetFloatedCellsRowCol(row, col, span) != nullptr;
        }
        if (!found)
            return false;
    }
    // A range of one cell counts as no span, so such a cell is drawn as an ordinary one.
    return span.top != span.bottom || span.left != span.right;
}

bool ActiveCurrent(CGXGridCore* grid, ROWCOL row, ROWCOL col)
{
    // Being current is not enough: the control must exist and be active, that is, in use for
    // editing.
    if (!grid->IsCurrentCell(row, col))
        return false;
    CGXControl* control = grid->GetCurrentCellControl();
    return control && control->IsActive();
}

} // namespace

bool CGXDrawSpannedCellsImp::PrepareSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t r,
                                                std::uint32_t c)
{
    const std::size_t k = ctx.Index(r, c);
    // Each span is laid out once, at the first of its cells to be prepared; the loops below mark
    // the others, which then end here.
    if (ctx.flags[k] & GX_CF_SPANNED)
        return true; // marked by the span's first cell
    const ROWCOL row = ctx.row[r], col = ctx.col[c];
    CGXRange span;
    bool covered = false;
    if (!FindSpan(grid, row, col, span, covered))
        return false;
    // The current cell being edited keeps its own area in a merged or floated run.
    if (!covered && ActiveCurrent(grid, row, col))
        return false;
    // The matrix keeps the address of this style, not a copy, so the reference has to stay valid
    // until the cells are drawn.
    const CGXStyle& style = grid->LookupStyleRowCol(span.top, span.left);
    const bool linesRightBottom = grid->GetParam()->m_bLinesAtRightBottom;
    const unsigned kind = covered ? GX_CF_COVERED : GX_CF_MERGEDORFLOATED;
    bool first = true;
    // Rows above r are not visited, but columns start again at 0: when the active cell was left
    // out at the start of a merged run, the rows below still have cells to the left of c to mark.
    for (ROWCOL rr = r; rr < ctx.nRows; ++rr) {
        const ROWCOL y = ctx.row[rr];
        if (y < span.top || y > span.bottom)
            continue;
        // Cells outside the span are skipped and do not end the loop, because the matrix can jump
        // from the last frozen column to a far scrolled one.
        for (ROWCOL cc = 0; cc < ctx.nCols; ++cc) {
            const ROWCOL x = ctx.col[cc];
            if (x < span.left || x > span.right)
                continue;
            const std::size_t j = ctx.Index(rr, cc);
            // A cell already marked keeps its marking.
            if ((ctx.flags[j] & GX_CF_SPANNED) && j != k)
                continue;
            if (!covered && ActiveCurrent(grid, y, x))
                continue;
            // Only the first cell marked lacks the follower bit. For a covering with four shown
            // cells the words start as 0x00C0 once and 0x01C0 three times; for a merged run as
            // 0x0040 and 0x0140.
            unsigned f = kind | (first ? 0u : GX_CF_SPANFOLLOWER);
            // The span's outer edges keep the borders of the cells along them; a cell carrying one
            // keeps its own style so that its border is drawn with its own pen.
            const bool edge = x == span.left || x == span.right || y == span.top || y == span.bottom;
            const CGXStyle& own =
                !edge || (y == span.top && x == span.left) ? style : grid->LookupStyleRowCol(y, x);
            // Borders count only on the side where the cell touches the outer edge. A cell in the
            // left column that is neither first nor last in height can get the left flag alone;
            // its other borders fall inside the span and are dropped.
            if (edge) {
                if (x == span.left && own.GetIncludeBorder(0))
                    f |= GX_CF_BORDERLEFT;
                if (x == span.right && own.GetIncludeBorder(1))
                    f |= GX_CF_BORDERRIGHT;
                if (y == span.top && own.GetIncludeBorder(2))
                    f |= GX_CF_BORDERTOP;
                if (y == span.bottom && own.GetIncludeBorder(3))
                    f |= GX_CF_BORDERBOTTOM;
            }
            const CGXStyle* cellStyle =
                f & (GX_CF_BORDERLEFT | GX_CF_BORDERRIGHT | GX_CF_BORDERTOP | GX_CF_BORDERBOTTOM) ? &own
                                                                                                  : &style;
            // The grid lines on the span's outer edges stay where no border replaces them; those
            // inside it go.
            if (x == (linesRightBottom ? span.right : span.left) &&
                !(f & (linesRightBottom ? GX_CF_BORDERRIGHT : GX_CF_BORDERLEFT)))
                f |= GX_CF_VERTLINE;
            // With lines at the right and bottom, a span over rows 2 to 4 gets its horizontal line
            // only from the cells of row 4, and there only if no bottom border was flagged.
            if (y == (linesRightBottom ? span.bottom : span.top) &&
                !(f & (linesRightBottom ? GX_CF_BORDERBOTTOM : GX_CF_BORDERTOP)))
                f |= GX_CF_HORZLINE;
            // The flag word is replaced, not added to, so whatever bits the cell had before are
            // gone.
            ctx.styles[j] = cellStyle;
            ctx.flags[j] = f;
            first = false;
        }
    }
    return true;
}

bool CGXDrawSpannedCellsImp::DrawSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t r,
                                             std::uint32_t c, unsigned f)
{
    const std::size_t k = ctx.Index(r, c);
    // False leaves the cell to the caller. From here on the answer is true even when nothing is
    // painted, since the cell belongs to a span.
    if (!ctx.styles[k] || !(f & GX_CF_SPANNED))
        return false;
    const ROWCOL row = ctx.row[r], col = ctx.col[c];
    CGXRange span;
    bool covered = false;
    // The matrix does not store the span's range, so it is looked up again.
    if (!FindSpan(grid, row, col, span, covered))
        return true;
    // The span is drawn in its top-left cell's style; a first shown cell further in may hold its own
    // style for a border along the span's edge.
    // A later cell of the span draws nothing; being the current cell, it frames the whole span.
    const bool follower = (f & GX_CF_SPANFOLLOWER) != 0;
    CGXControl* currentControl =
        follower && grid->IsCurrentCell(row, col) ? grid->GetCurrentCellControl() : nullptr;
    // A follower matters only as the current cell with an inactive control; an active control gets
    // no frame here.
    if (follower && (!currentControl || currentControl->IsActive()))
        return true;
    const CGXStyle& style =
        row == span.top && col == span.left ? *ctx.styles[k] : grid->LookupStyleRowCol(span.top, span.left);
    CGXControl* control = grid->GetRegisteredControl(style.GetControl());
    if (!control)
        return true;

    // The span's rectangle: its cells in the matrix, widened by the parts outside the matrix.
    int left = ctx.colX[c], top = ctx.rowY[r], right = left, bottom = top;
    // The shown part runs from this cell over neighbouring matrix columns and ends at the first
    // one outside the span.
    for (ROWCOL cc = c; cc < ctx.nCols && ctx.col[cc] <= span.right && ctx.col[cc] >= span.left; ++cc)
        right = ctx.colX[cc] + ctx.colWidth[cc];
    for (ROWCOL rr = r; rr < ctx.nRows && ctx.row[rr] <= span.bottom && ctx.row[rr] >= span.top; ++rr)
        bottom = ctx.rowY[rr] + ctx.rowHeight[rr];
    // Twice the grid's size, and never below 2, is the limit passed to the width and height sums:
    // a grid 800 wide gives 1600.
    const GXRect gridRect = grid->GetGridRect();
    const int maxW = std::max(1, gridRect.Width()) * 2, maxH = std::max(1, gridRect.Height()) * 2;
    // For a span over columns 2 to 6 whose first shown column is 4, the left edge moves out by the
    // widths of columns 2 and 3. A follower thus reaches the same left edge as the cell that
    // draws.
    if (col > span.left)
        left -= grid->GetColsWidth(span.left, col - 1, maxW);
    if (row > span.top)
        top -= grid->GetRowsHeight(span.top, row - 1, maxH);
    ROWCOL lastCol = col, lastRow = row;
    for (ROWCOL cc = c; cc < ctx.nCols && ctx.col[cc] <= span.right && ctx.col[cc] >= span.left; ++cc)
        lastCol = ctx.col[cc];
    for (ROWCOL rr = r; rr < ctx.nRows && ctx.row[rr] <= span.bottom && ctx.row[rr] >= span.top; ++rr)
        lastRow = ctx.row[rr];
    // If that span is shown only up to column 5, the width of column 6 is added on the right.
    if (lastCol < span.right)
        right += grid->GetColsWidth(lastCol + 1, span.right, maxW);
    if (lastRow < span.bottom)
        bottom += grid->GetRowsHeight(lastRow + 1, span.bottom, maxH);
    const GXRect rect{left, top, right, bottom};
    if (rect.IsEmpty())
        return true;
    // The follower only records the frame for the whole span; the span itself is painted by its
    // first marked cell.
    if (follower) {
        ctx.currentControl = currentControl;
        ctx.currentRect = grid->SubtractBorders(rect, style, true);
        return true;
    }

    // The pane of the first cell: frozen part or scrolling part, across and down.
    GXRect pane = gridRect;
    const bool frozenRow = ctx.frozenRows > 0 && row <= ctx.frozenRows;
    const bool frozenCol = ctx.frozenCols > 0 && col <= ctx.frozenCols;
    // Matrix index of the first row past the frozen ones, or nRows if none is shown.
    const ROWCOL firstScrollRow = [&] {
        for (ROWCOL rr = 0; rr < ctx.nRows; ++rr)
            if (ctx.row[rr] > ctx.frozenRows)
                return rr;
        return ctx.nRows;
    }();
    const ROWCOL firstScrollCol = [&] {
        for (ROWCOL cc = 0; cc < ctx.nCols; ++cc)
            if (ctx.col[cc] > ctx.frozenCols)
                return cc;
        return ctx.nCols;
    }();
    // With 2 frozen rows and matrix rows 0, 1, 2, 9, 10 the index is 3. A span beginning in row 1
    // is cut off at the top of row 9, and one beginning in row 9 may not paint above it, where its
    // scrolled-out part would cover the frozen rows.
    if (frozenRow && firstScrollRow < ctx.nRows)
        pane.bottom = ctx.rowY[firstScrollRow];
    else if (!frozenRow && firstScrollRow < ctx.nRows)
        pane.top = std::max(pane.top, ctx.rowY[firstScrollRow]);
    if (frozenCol && firstScrollCol < ctx.nCols)
        pane.right = ctx.colX[firstScrollCol];
    else if (!frozenCol && firstScrollCol < ctx.nCols)
        pane.left = std::max(pane.left, ctx.colX[firstScrollCol]);

    platform::DrawingContext& dc = *ctx.dc;
    // The clip must be undone after the span, or it would also cut the cells drawn next.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect({pane.left, pane.top, pane.right, pane.bottom});
    grid->DrawCellBackground(dc, rect, style);
    // The content is that of the top-left cell, even when that cell is scrolled out of view.
    grid->DrawItem(dc, span.top, span.left, rect, style);
    dc.RestoreDC(saved);
    if (grid->IsCurrentCell(span.top, span.left) && !control->IsActive()) {
        ctx.currentControl = control;
        ctx.currentRect = grid->SubtractBorders(rect, style, true);
    }
    return true;
}

bool CGXDrawSpannedCellsImp::EvalSpansInPanes(CGXGridCore* grid, const CGXRange& range,
                                              std::uint32_t frozenRows, std::uint32_t frozenCols,
                                              std::uint32_t topRow, std::uint32_t leftCol,
                                              std::uint32_t lastRow, std::uint32_t lastCol, unsigned,
                                              CGXRange* changed)
{
    // Merged cells are evaluated only if one of the two low bits of the mode is set; floated cells
    // need any nonzero mode.
    if (!(grid->GetMergeCellsMode() & 3) && !grid->GetFloatCellsMode())
        return false;
    bool any = false;
    // Collects the results of all panes. The first valid range is copied into an invalid changed
    // range, later ones are united with it; changed may be null.
    auto note = [&](bool evaluated, const CGXRange& cells) {
        if (!evaluated)
            return;
        any = true;
        if (changed && cells.IsValid()) {
            if (changed->IsValid())
                changed->UnionRange(*changed, cells);
            else
                *changed = cells;
        }
    };
    // The four panes: frozen rows and columns, frozen rows, frozen columns, the scrolling part.
    const ROWCOL rowParts[2][2] = {{range.top, std::min(range.bottom, frozenRows)},
                                   {std::max(range.top, topRow), std::min(range.bottom, lastRow)}};
    // For columns 1 to 20 with 2 frozen, leftCol 10 and lastCol 15 the parts are 1 to 2 and 10 to
    // 15; the scrolled-out columns 3 to 9 are left alone.
    const ROWCOL colParts[2][2] = {{range.left, std::min(range.right, frozenCols)},
                                   {std::max(range.left, leftCol), std::min(range.right, lastCol)}};
    for (const auto& rows : rowParts)
        for (const auto& cols : colParts) {
            // A pane the range does not reach has its start after its end, for example 1 to 0
            // without frozen columns.
            if (rows[0] > rows[1] || cols[0] > cols[1])
                continue;
            const CGXRange part(rows[0], cols[0], rows[1], cols[1]);
            CGXRange cells;
            if (grid->GetMergeCellsMode() & 3)
                note(grid->EvalMergeCells(part, false, &cells), cells);
            // Cleared so that the range of the merge pass is not reported again for the floating
            // pass.
            cells = CGXRange();
            if (grid->GetFloatCellsMode())
                note(grid->EvalFloatCells(part, false, &cells), cells);
        }
    return any;
}

// Creates the drawing object on the first call; later calls change nothing. The member holds a
// plain pointer, while the object is registered with AddAutoDeleteObject.
void CGXGridCore::InstallDrawSpannedCells()
{
    if (m_pDrawSpannedCellsImp)
        return;
    auto* imp = new CGXDrawSpannedCellsImp;
    m_pDrawSpannedCellsImp = imp;
    AddAutoDeleteObject(imp);
}
