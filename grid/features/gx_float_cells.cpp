/*
 * Works out how far the text of a cell runs over the cells to its right and keeps those spans in a
 * pool. In immediate mode an evaluation covers the whole range asked for; in delayed mode
 * DelayFloatCells first records which cells are out of date, and only those are evaluated. For
 * each visible cell the evaluation decides which spans it can affect, measures the text against
 * the column widths, and stores and redraws a span that changed. Styles and text widths are cached
 * per row and dropped when the run ends, so they do not outlive later edits of the cells.
 */
#include "grid/features/gx_float_cells.h"

#include <algorithm>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_range_pools.h"
#include "grid/features/gx_resize_cells.h"
#include "platform/drawing_context.h"

namespace {

// Room the static cells leave on both sides of their text.
constexpr int kTextMargins = 4;

// Open ends completed to the table's cells after the header rows and columns.
CGXRange Completed(CGXGridCore* grid, const CGXRange& range)
{
    // Rows 3 to 5 of a grid with 10 columns and a header column count of 0 become columns 1 to 10.
    // A range wholly outside the table comes out inverted, for example rows 12 to 10, and callers
    // have to test for that.
    CGXRange r = range;
    const ROWCOL rows = grid->GetRowCount(), cols = grid->GetColCount();
    if (range.IsRows() || range.IsTable()) {
        r.left = 0;
        r.right = cols;
    }
    if (range.IsCols() || range.IsTable()) {
        r.top = 0;
        r.bottom = rows;
    }
    r.rtType = CGXRange::cells;
    r.top = std::max(r.top, grid->GetHeaderRows() + 1);
    r.left = std::max(r.left, grid->GetHeaderCols() + 1);
    r.bottom = std::min(r.bottom, rows);
    r.right = std::min(r.right, cols);
    return r;
}

void Widen(CGXRange* changed, ROWCOL row, ROWCOL left, ROWCOL right)
{
    if (!changed)
        return;
    const CGXRange span(row, left, row, right);
    // A range that is not valid yet takes the span as it is; a union with it would mix in
    // meaningless bounds.
    if (changed->IsValid())
        changed->UnionRange(*changed, span);
    else
        *changed = span;
}

} // namespace

CGXSpanCellPool* CGXGridFloatCellsImp::Pool(CGXGridCore* grid) const
{
    return grid->GetFloatedCellsPool();
}

CGXDelayedRangePool* CGXGridFloatCellsImp::DelayedPool(CGXGridCore* grid) const
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return nullptr;
    // Printing uses its own pool when there is one and otherwise falls back to the screen's.
    if (grid->IsPrinting() && param->m_pFloatDelayedPrinter)
        return param->m_pFloatDelayedPrinter.get();
    return param->m_pFloatDelayedScreen.get();
}

void CGXGridFloatCellsImp::SetFloatCellsMode(CGXGridCore* grid, unsigned mode, bool redraw)
{
    CGXGridParam* param = grid->GetParam();
    // Setting the same mode again keeps the pools and the spans in them.
    if (!param || param->m_wFloatCellsMode == mode)
        return;
    param->m_wFloatCellsMode = static_cast<std::uint16_t>(mode);
    // Spans worked out under the former mode are discarded before pools for the new one are made.
    param->m_pFloatedScreen.reset();
    param->m_pFloatDelayedScreen.reset();
    // Modes other than delayed and immediate keep no pools.
    if (mode == GX_FLOAT_DELAYED || mode == GX_FLOAT_IMMEDIATE)
        param->m_pFloatedScreen = std::make_unique<CGXSpanCellPool>();
    if (mode == GX_FLOAT_DELAYED) {
        param->m_pFloatDelayedScreen = std::make_unique<CGXDelayedRangePool>();
        // Nothing is evaluated yet in the new pool, so the whole table is marked. This has to
        // follow the change of mode, since DelayFloatCells does nothing outside delayed mode.
        DelayFloatCells(grid, CGXRange().SetTable(), GX_INVALID);
    }
    if (redraw)
        grid->Redraw(GX_UPDATENOW, true);
}

void CGXGridFloatCellsImp::DelayFloatCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t lastCol)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || grid->GetFloatCellsMode() != GX_FLOAT_DELAYED)
        return;
    const CGXRange r = Completed(grid, range);
    if (r.top > r.bottom || r.left > r.right)
        return;
    // A change made outside printing puts both the screen's and the printer's spans out of date;
    // during printing only the printer's pool is marked.
    for (CGXDelayedRangePool* pool : {grid->IsPrinting() ? nullptr : param->m_pFloatDelayedScreen.get(),
                                      param->m_pFloatDelayedPrinter.get()}) {
        if (!pool)
            continue;
        pool->DelayRange(r);
        // GX_INVALID stands for no column limit.
        if (lastCol != GX_INVALID)
            pool->LimitCols(lastCol);
    }
}

bool CGXGridFloatCellsImp::EvalFloatCells(CGXGridCore* grid, const CGXRange& range, bool noLock,
                                          CGXRange* changed, bool direct)
{
    if (!grid->GetParam() || grid->m_bLockEvalFloatCells)
        return false;
    switch (grid->GetFloatCellsMode()) {
    case GX_FLOAT_DELAYED:
        return EvalFloatCellsDelayed(grid, range, noLock, changed, direct);
    case GX_FLOAT_IMMEDIATE:
        return EvalFloatCellsImmediate(grid, range, noLock, changed, direct);
    default:
        return false;
    }
}

bool CGXGridFloatCellsImp::EvalFloatCellsImmediate(CGXGridCore* grid, const CGXRange& range, bool noLock,
                                                   CGXRange* changed, bool direct)
{
    const CGXRange r = Completed(grid, range);
    if (!grid->GetParam() || r.top > r.bottom || r.left > r.right)
        return false;
    // Without column lists each row is evaluated over its full width.
    return EvalRows(grid, r, nullptr, nullptr, noLock, changed, direct);
}

bool CGXGridFloatCellsImp::EvalFloatCellsDelayed(CGXGridCore* grid, const CGXRange& range, bool noLock,
                                                 CGXRange* changed, bool direct)
{
    const CGXRange r = Completed(grid, range);
    if (!grid->GetParam() || r.top > r.bottom || r.left > r.right)
        return false;
    // One first and one last column per row, index 0 belonging to r.top: with r.top 5, row 7 is at
    // index 2.
    std::vector<ROWCOL> firsts, lasts;
    CGXDelayedRangePool* pool = DelayedPool(grid);
    if (!pool || !pool->GetRowsToEvaluate(r, firsts, lasts))
        return false;
    return EvalRows(grid, r, &firsts, &lasts, noLock, changed, direct);
}

// Needs a range that is not inverted, since both loops end only on reaching their last row or
// column. The callers return early for any other range.
bool CGXGridFloatCellsImp::EvalRows(CGXGridCore* grid, const CGXRange& r, const std::vector<ROWCOL>* firsts,
                                    const std::vector<ROWCOL>* lasts, bool noLock, CGXRange* changed,
                                    bool direct)
{
    CGXGridParam* param = grid->GetParam();
    // The earlier lock state is restored at the end, so a run inside an already locked update does
    // not unlock it. While locked, RedrawFloatedCells draws nothing in this grid.
    const bool lock = param->m_bLockUpdate;
    if (!noLock)
        param->m_bLockUpdate = true;
    bool any = false;
    // Runs on the normal way out and on an exception alike; otherwise the grid would stay locked
    // and keep its device context.
    auto finish = [&] {
        m_rowStyles.clear();
        m_cacheRow = 0xFFFFFFFFu;
        m_widths.clear();
        m_widthRow = 0xFFFFFFFFu;
        param->m_bLockUpdate = lock;
        grid->ReleaseGridDC();
    };
    try {
        for (ROWCOL row = r.top;; ++row) {
            ROWCOL from = r.left, to = r.right;
            if (firsts && lasts) {
                from = (*firsts)[row - r.top];
                to = (*lasts)[row - r.top];
            }
            // A first column behind the last one means that the row has nothing to evaluate. It
            // must not enter the loop, which stops only when col equals to.
            if (from <= to && !grid->IsRowHidden(row))
                for (ROWCOL col = from;; ++col) {
                    // The evaluation stands before any, so it still runs after an earlier cell has
                    // changed.
                    if (!grid->IsColHidden(col))
                        any = EvalFloatCell(grid, row, col, changed, direct) || any;
                    if (col == to)
                        break;
                }
            // Keeps the styles of one row at a time, which bounds the memory on large ranges.
            m_rowStyles.clear();
            m_cacheRow = 0xFFFFFFFFu;
            if (row == r.bottom)
                break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return any;
}

const CGXStyle& CGXGridFloatCellsImp::StyleOf(CGXGridCore* grid, ROWCOL row, ROWCOL col, bool direct)
{
    if (grid->IsCurrentCell(row, col)) {
        // The text being typed floats at once.
        CGXStyle& style = m_scratch[m_nextScratch];
        m_nextScratch = (m_nextScratch + 1) % 3;
        style.Free();
        grid->ComposeStyleRowCol(row, col, &style, true);
        if (CGXControl* control = grid->GetCurrentCellControl(); control && control->IsInitCell(row, col))
            control->TransferValueToStyle(row, col, style);
        return style;
    }
    if (direct)
        return grid->LookupStyleRowCol(row, col);
    if (m_cacheRow != row) {
        m_rowStyles.clear();
        m_cacheRow = row;
    }
    // Each style is an object of its own on the heap, so references to it stay good while further
    // columns are added. They end when the row's styles are cleared.
    std::unique_ptr<CGXStyle>& slot = m_rowStyles[col];
    if (!slot) {
        slot = std::make_unique<CGXStyle>();
        grid->ComposeStyleRowCol(row, col, slot.get(), true);
    }
    return *slot;
}

// Measured once per column within a row; later requests for the same cell in that row get the
// cached width.
int CGXGridFloatCellsImp::TextWidth(CGXGridCore* grid, CGXControl* control, ROWCOL row, ROWCOL col,
                                    const CGXStyle& style)
{
    if (m_widthRow != row) {
        m_widths.clear();
        m_widthRow = row;
    }
    if (auto it = m_widths.find(col); it != m_widths.end())
        return it->second;
    // Without a device context the width stays 0, which any column can hold, so the text does not
    // float.
    int width = 0;
    if (platform::DrawingContext* dc = grid->GetGridDC()) {
        if (grid->m_pCalcSizeImp) {
            width = control->CalcSize(*dc, row, col, style, &grid->GetStandardStyle(), false).cx;
        } else {
            std::string text;
            control->GetControlText(text, row, col, nullptr, style);
            // The font has to be loaded before measuring and the old one put back after, because
            // the context is shared. An extent of 56 gives a width of 60 with the margins.
            std::optional<platform::Font> old = grid->LoadFont(*dc, style);
            width = dc->GetTextExtent(text).cx + kTextMargins;
            if (old)
                dc->SelectFont(*old);
        }
    }
    m_widths[col] = width;
    return width;
}

// source asks whether the text of the cell may run out of it; otherwise the question is whether
// the cell lets text from its left run over it.
bool CGXGridFloatCellsImp::CanFloatCell(CGXGridCore* grid, CGXControl* control, ROWCOL row, ROWCOL col,
                                        const CGXStyle& style, bool source)
{
    if (grid->GetFloatCellsMode() == GX_FLOAT_DISABLED || !control)
        return false;
    CGXRange found;
    // Covered and merged cells already belong to a larger span, so they neither float nor get
    // flooded.
    if (grid->GetCoveredCellsRowCol(row, col, found))
        return false;
    if ((grid->GetMergeCellsMode() & 3) && grid->GetMergedCellsRowCol(row, col, found, -1))
        return false;
    if (!source) {
        // Text never floats out of the frozen columns.
        if (col == grid->GetFrozenCols() + 1)
            return false;
        // The style has to contain the attribute and have it on; an attribute left open counts as
        // no.
        return style.Includes(GX_FLOODCELL) && style.GetFloodCell() &&
               control->CanFloatCell(row, col, style, false);
    }
    return style.Includes(GX_FLOATCELL) && style.GetFloatCell() &&
           control->CanFloatCell(row, col, style, true);
}

bool CGXGridFloatCellsImp::CanStaticCellFloat(CGXGridCore*, CGXControl*, ROWCOL, ROWCOL,
                                              const CGXStyle& style, bool source)
{
    // A cell can be flooded only while it is empty and can float only while it has a value, so the
    // same cell does not do both.
    const bool empty = !style.Includes(GX_VALUE) || style.GetValue().empty();
    if (!source)
        return empty;
    // Text turned by its font does not run along the row, so it stays in its cell.
    if (const CGXFont* font = style.GetFontPtr();
        font && font->GetIncludeOrientation() && font->GetOrientation() != 0)
        return false;
    return !empty;
}

CGXRange* CGXGridFloatCellsImp::GetFloatedCellsRowCol(CGXGridCore* grid, ROWCOL row, ROWCOL col,
                                                      CGXRange& range)
{
    // Set to the cell alone first, so that callers ignoring the result, such as EvalFloatSpan,
    // start from a single cell.
    range = CGXRange(row, col, row, col);
    if (grid->GetFloatCellsMode() == GX_FLOAT_DISABLED)
        return nullptr;
    CGXSpanCellPool* pool = Pool(grid);
    return pool && pool->GetSpanCellsRowCol(row, col, range) ? &range : nullptr;
}

bool CGXGridFloatCellsImp::EvalFloatCell(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange* changed,
                                         bool direct)
{
    if (grid->GetFloatCellsMode() == GX_FLOAT_DISABLED || row <= grid->GetHeaderRows() ||
        col <= grid->GetHeaderCols() || row > grid->GetRowCount() || col > grid->GetColCount())
        return false;
    const CGXStyle& style = StyleOf(grid, row, col, direct);
    const bool floats =
        grid->CanFloatCell(grid->GetRegisteredControl(style.GetControl()), row, col, style, true);
    // The span reaching the left neighbour, when the neighbour is a cell of the table.
    const bool hasLeft = col - 1 > grid->GetHeaderCols();
    ROWCOL left = col - 1;
    CGXRange found;
    // For column 5 with a span from 2 to 4 beside it, left becomes 2. Without a span it is the
    // neighbour itself, whose text may now start to flow into this cell.
    if (hasLeft && GetFloatedCellsRowCol(grid, row, col - 1, found))
        left = found.left;
    bool any = false;
    // The order frees cells before they are claimed. A cell that floats first makes the left span
    // shrink away from it and then stores its own; a cell that does not float first gives up its
    // span so that the left text can take the room.
    if (floats) {
        if (hasLeft)
            any = EvalFloatSpan(grid, row, left, changed, direct) || any;
        any = EvalFloatSpan(grid, row, col, changed, direct) || any;
    } else {
        any = EvalFloatSpan(grid, row, col, changed, direct) || any;
        if (hasLeft)
            any = EvalFloatSpan(grid, row, left, changed, direct) || any;
    }
    return any;
}

bool CGXGridFloatCellsImp::EvalFloatSpan(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange* changed,
                                         bool direct)
{
    CGXRange a(row, col, row, col);
    // Whichever cell of a span is passed, the work is done from the span's first cell, which holds
    // the text.
    GetFloatedCellsRowCol(grid, row, col, a);
    const ROWCOL start = a.left;
    const CGXStyle& style = StyleOf(grid, row, start, direct);
    CGXControl* control = grid->GetRegisteredControl(style.GetControl());
    ROWCOL end = start;
    if (grid->CanFloatCell(control, row, start, style, true)) {
        int width = TextWidth(grid, control, row, start, style);
        const ROWCOL cols = grid->GetColCount();
        // A text 150 wide over columns of 60, 50 and 70: 90 remain after the first, 40 after the
        // second, and the third holds the rest, so end is start + 2. A neighbour that refuses the
        // text ends the span earlier.
        while (end < cols && end - start < GX_COVERLIMIT) {
            const int here = grid->GetColWidth(end);
            if (here >= width)
                break;
            const CGXStyle& next = StyleOf(grid, row, end + 1, direct);
            if (!grid->CanFloatCell(grid->GetRegisteredControl(next.GetControl()), row, end + 1, next, false))
                break;
            width -= here;
            ++end;
        }
    }
    // The stored span already ends here, so nothing is written or redrawn.
    if (end == a.right)
        return false;
    if (!grid->UpdateFloatedCellsRange(row, start, row, end, GX_INVALIDATE))
        return false;
    // Reaches to the farther of both ends: a span shrinking from column 6 to 4 reports up to 6,
    // since the cells it left have changed too.
    Widen(changed, row, start, std::max(end, a.right));
    return true;
}

// A range of a single cell means that no span is wanted, and a stored one is removed.
bool CGXGridFloatCellsImp::UpdateFloatedCellsRange(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                                   ROWCOL right, int flags)
{
    CGXSpanCellPool* pool = Pool(grid);
    if (!pool || grid->GetFloatCellsMode() == GX_FLOAT_DISABLED || bottom >= GX_COVERLIMIT ||
        right >= GX_COVERLIMIT)
        return false;
    CGXRange old(top, left, top, left);
    // A span that merely passes over this cell does not count as the old one; it has to start
    // here.
    const bool inOld = pool->GetSpanCellsRowCol(top, left, old) && old.top == top && old.left == left;
    const bool set = !(bottom == top && right == left);
    if (!inOld && !set)
        return false;
    // The old span is taken out before the new one goes in. If the new one is refused, the old one
    // is put back, so a failure leaves the pool as it was.
    if (inOld && !StoreFloatedSpan(grid, old.top, old.left, old.bottom, old.right, false))
        return false;
    if (set && !StoreFloatedSpan(grid, top, left, bottom, right, true)) {
        if (inOld)
            StoreFloatedSpan(grid, old.top, old.left, old.bottom, old.right, true);
        return false;
    }
    // An evaluation started from within drawing must not ask for another redraw.
    if (!grid->IsDrawing())
        RedrawFloatedCells(grid, top, left, old.bottom, old.right, flags, true);
    return true;
}

bool CGXGridFloatCellsImp::StoreFloatedSpan(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                            ROWCOL right, bool set)
{
    CGXSpanCellPool* pool = Pool(grid);
    if (!pool || grid->GetFloatCellsMode() == GX_FLOAT_DISABLED)
        return false;
    return pool->SetSpanCellsRowCol(top, left, bottom, right, set);
}

void CGXGridFloatCellsImp::RedrawFloatedCells(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                              ROWCOL right, int flags, bool sendHint)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    CGXRange now(top, left, top, left);
    GetFloatedCellsRowCol(grid, top, left, now);
    // bottom and right give the old extent and now the stored one. The larger of both is redrawn,
    // so cells that a shrunken span has left are painted again.
    const CGXRange shown(top, left, std::max(bottom, now.bottom), std::max(right, now.right));
    // The redraw waits while updates are locked; the other views hear of the change at once.
    if (!param->m_bLockUpdate)
        grid->RedrawRowCol(shown.top, shown.left, shown.bottom, shown.right, flags);
    // The other views widen the range by the shared span themselves.
    if (sendHint && grid->GetHintSwitch() && grid->m_pUpdateHintImp)
        grid->m_pUpdateHintImp->HintFloatedCells(grid, CGXRange(top, left, bottom, right), flags);
}

// Without the floating feature there are no spans to include, so the range comes back unchanged.
CGXRange CGXAbstractGridFloatCellsImp::ExpandRangeToFloatedCells(CGXGridCore*, const CGXRange& range)
{
    return range;
}

CGXRange CGXGridFloatCellsImp::ExpandRangeToFloatedCells(CGXGridCore* grid, const CGXRange& range)
{
    CGXRange out = range;
    if (grid->GetFloatCellsMode() == GX_FLOAT_DISABLED || !range.IsCells())
        return out;
    for (ROWCOL row = range.top; row <= range.bottom; ++row) {
        for (ROWCOL col = range.left; col <= range.right; ++col) {
            CGXRange span;
            if (GetFloatedCellsRowCol(grid, row, col, span)) {
                // Only out grows; the loops keep to the original range. Columns 3 to 4 touching a
                // span from 2 to 6 give 2 to 6, and the added cells are not searched in turn.
                out.UnionRange(out, span);
                col = span.right;
            }
            // Leaving before ++col keeps the counter from stepping past the end when the range
            // reaches the highest column number; the row loop does the same.
            if (col >= range.right)
                break;
        }
        if (row >= range.bottom)
            break;
    }
    return out;
}

void CGXGridCore::InstallFloatCells()
{
    // The object is created once and owned by the grid's auto-delete list. The installations below
    // run on every call: the two pools hold the spans and the marks for delayed evaluation, and
    // the size calculation is what TextWidth prefers.
    if (!m_pFloatCellsImp) {
        auto* imp = new CGXGridFloatCellsImp;
        m_pFloatCellsImp = imp;
        AddAutoDeleteObject(imp);
    }
    GXGetLibraryState()->InstallSpanCellPool();
    GXGetLibraryState()->InstallDelayedRangePool();
    InstallDrawSpannedCells();
    InstallCalcSize();
}
