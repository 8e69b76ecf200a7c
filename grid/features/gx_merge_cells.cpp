#include "grid/features/gx_merge_cells.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_range_pools.h"
#include "grid/features/gx_style_compare.h"

namespace {

unsigned Kind(CGXGridCore* grid)
{
    return grid->GetMergeCellsMode() & 3;
}

// Open ends (whole rows, columns or table) completed, the far ends kept to the table.
CGXRange Completed(CGXGridCore* grid, const CGXRange& range)
{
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
    r.bottom = std::min(r.bottom, rows);
    r.right = std::min(r.right, cols);
    return r;
}

// Where the cell at index at of a line array lies in a span: the span's first and last index.
inline bool SpanInLine(const std::vector<std::uint32_t>& v, std::uint32_t at, std::uint32_t& start, std::uint32_t& end)
{
    if (at >= v.size() || v[at] == 0xFFFFFFFFu)
        return false;
    start = v[at];
    std::size_t k = at;
    while (k + 1 < v.size() && v[k + 1] == start)
        ++k;
    end = static_cast<std::uint32_t>(k);
    return true;
}

// The same over a line array with the run runFrom..runTo stored over it: as the array reads with
// runFrom written over the run's entries.
inline bool SpanInLineWithRun(const std::vector<std::uint32_t>* v, std::uint32_t runFrom, std::uint32_t runTo,
                              std::uint32_t at, std::uint32_t& start, std::uint32_t& end)
{
    if (at >= runFrom && at <= runTo) {
        start = runFrom;
        end = runTo;
    } else if (!v || !SpanInLine(*v, at, start, end)) {
        return false;
    } else if (at > runTo || std::uint64_t{end} + 1 < runFrom) {
        return true; // the run lies outside the span
    } else if (start != runFrom) {
        end = runFrom - 1; // the run ends the span before it
        return true;
    } else {
        end = runTo; // the span goes on into the run
    }
    // Entries after the run that hold its start go on with it.
    while (v && std::size_t{end} + 1 < v->size() && (*v)[end + 1] == runFrom)
        ++end;
    return true;
}

// The spans of two cells of one line (a row across, a column down) in a pool of the plain class
// whose other direction holds nothing, as GetSpanCellsRowCol finds them, the line's array read
// once, with the line's pending run runFrom..runTo stored over it (runTo 0: none); false (nothing
// written) where the pool has to be asked itself. plainClass: the caller knows the pool's class.
bool SpansAlongLine(const CGXSpanCellPool& pool, bool plainClass, bool horizontal, ROWCOL line, ROWCOL first,
                    ROWCOL second, CGXRange& a, CGXRange& b, bool& inA, bool& inB, ROWCOL runFrom,
                    ROWCOL runTo)
{
    constexpr ROWCOL kFirstNegative = 0x80000000u;
    if (!(plainClass || typeid(pool) == typeid(CGXSpanCellPool)) || line >= kFirstNegative ||
        first >= kFirstNegative || second >= kFirstNegative)
        return false;
    const CGXDWordArrayPtrArray& along = horizontal ? pool.m_startCols : pool.m_startRows;
    const CGXDWordArrayPtrArray& across = horizontal ? pool.m_startRows : pool.m_startCols;
    if (!across.Elements().empty())
        return false;
    inA = inB = false;
    const std::vector<std::uint32_t>* v = along.GetAt(line);
    if (runTo != 0) {
        if (horizontal) {
            inA = SpanInLineWithRun(v, runFrom, runTo, first, a.left, a.right);
            inB = SpanInLineWithRun(v, runFrom, runTo, second, b.left, b.right);
        } else {
            inA = SpanInLineWithRun(v, runFrom, runTo, first, a.top, a.bottom);
            inB = SpanInLineWithRun(v, runFrom, runTo, second, b.top, b.bottom);
        }
        return true;
    }
    if (!v)
        return true;
    if (horizontal) {
        inA = SpanInLine(*v, first, a.left, a.right);
        inB = SpanInLine(*v, second, b.left, b.right);
    } else {
        inA = SpanInLine(*v, first, a.top, a.bottom);
        inB = SpanInLine(*v, second, b.top, b.bottom);
    }
    return true;
}

// Whether anyone could see the stores of an evaluation one by one: each is redrawn or told to the
// other views, or queues floating cells.
bool StoresSeen(CGXGridCore* grid, const CGXGridParam& param)
{
    const bool shown =
        !grid->IsDrawing() && (!param.m_bLockUpdate || (grid->GetHintSwitch() && grid->m_pUpdateHintImp));
    const bool floats =
        grid->m_pFloatCellsImp && (typeid(*grid->m_pFloatCellsImp) != typeid(CGXGridFloatCellsImp) ||
                                   grid->GetFloatCellsMode() == GX_FLOAT_DELAYED);
    return shown || floats;
}

} // namespace

inline CGXSpanCellPool* CGXGridMergeCellsImp::Pool(CGXGridCore* grid, bool horizontal) const
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return nullptr;
    return horizontal ? param->m_pMergedPool1.get() : param->m_pMergedPool2.get();
}

bool CGXGridMergeCellsImp::CanMergeCell(CGXGridCore* grid, const CGXStyle& style, ROWCOL row, ROWCOL col,
                                        const CGXStyle&, int direction)
{
    const unsigned mode = grid->GetMergeCellsMode();
    if ((mode & 3) == GX_MERGE_DELAYED && (grid->IsRowHidden(row) || grid->IsColHidden(col)))
        return true;
    if ((mode & 3) == 0 || !style.Includes(GX_MERGECELL))
        return false;
    const unsigned value = style.GetMergeCell();
    const bool allowed = direction == 0 ? (value & GX_MERGE_HORZ) && !(mode & GX_MERGE_NOHORZ)
                                        : (value & GX_MERGE_VERT) && !(mode & GX_MERGE_NOVERT);
    if (!allowed)
        return false;
    CGXRange covered;
    if (grid->GetCoveredCellsRowCol(row, col, covered))
        return false;
    if (CGXControl* control = grid->GetRegisteredControl(style.GetControl()))
        return control->CanMergeCell(row, col, style, direction);
    return style.Includes(GX_VALUE) && !style.GetValue().empty();
}

bool CGXGridMergeCellsImp::CanMergeCells(CGXGridCore*, const CGXStyle& style, const CGXStyle& other)
{
    if (!style.Includes(GX_MERGECELL) || !other.Includes(GX_MERGECELL))
        return false;
    if ((style.GetMergeCell() & GX_MERGE_COMPVALUE) && (other.GetMergeCell() & GX_MERGE_COMPVALUE))
        return style.GetValue() == other.GetValue();
    return style.IsSubSet(other) && other.IsSubSet(style);
}

CGXRange* CGXGridMergeCellsImp::GetMergedCellsRowCol(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange& range,
                                                     int direction)
{
    if (m_pendingRuns)
        StoreRuns(grid);
    if (Kind(grid) == 0)
        return nullptr;
    range = CGXRange(row, col, row, col);
    bool found = false;
    if (direction != 1)
        if (CGXSpanCellPool* pool = Pool(grid, true))
            found = pool->GetSpanCellsRowCol(row, col, range) || found;
    if (direction != 0)
        if (CGXSpanCellPool* pool = Pool(grid, false))
            found = pool->GetSpanCellsRowCol(row, col, range) || found;
    return found ? &range : nullptr;
}

CGXRange CGXAbstractGridMergeCellsImp::ExpandRangeToMergedCells(CGXGridCore*, const CGXRange& range)
{
    return range;
}

CGXRange CGXGridMergeCellsImp::ExpandRangeToMergedCells(CGXGridCore* grid, const CGXRange& range)
{
    CGXRange out = range;
    if (Kind(grid) == 0 || !range.IsCells() || range.top > range.bottom || range.left > range.right)
        return out;
    for (ROWCOL row = range.top;; ++row) {
        for (ROWCOL col = range.left;; ++col) {
            CGXRange span;
            if (GetMergedCellsRowCol(grid, row, col, span, 0)) {
                out.UnionRange(out, span);
                col = std::max(col, span.right);
            }
            if (col >= range.right)
                break;
        }
        if (row >= range.bottom)
            break;
    }
    const CGXRange across = out;
    for (ROWCOL col = across.left;; ++col) {
        for (ROWCOL row = across.top;; ++row) {
            CGXRange span;
            if (GetMergedCellsRowCol(grid, row, col, span, 1)) {
                out.UnionRange(out, span);
                row = std::max(row, span.bottom);
            }
            if (row >= across.bottom)
                break;
        }
        if (col >= across.right)
            break;
    }
    return out;
}

void CGXGridMergeCellsImp::SetMergeCellsMode(CGXGridCore* grid, unsigned mode, bool redraw)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || (mode & 3) == 3 || param->m_wMergeCellsMode == mode)
        return;
    param->m_wMergeCellsMode = static_cast<std::uint16_t>(mode);
    param->m_pMergeDelayed.reset();
    param->m_pMergedPool1.reset();
    param->m_pMergedPool2.reset();
    if ((mode & 3) != 0) {
        param->m_pMergedPool1 = std::make_unique<CGXSpanCellPool>();
        param->m_pMergedPool2 = std::make_unique<CGXSpanCellPool>();
    }
    if ((mode & 3) == GX_MERGE_DELAYED) {
        param->m_pMergeDelayed = std::make_unique<CGXDelayedRangePool>();
        DelayMergeCells(grid, CGXRange().SetTable(), GX_INVALID, GX_INVALID);
    }
    if (redraw)
        grid->Redraw(GX_UPDATENOW, true);
}

void CGXGridMergeCellsImp::DelayMergeCells(CGXGridCore* grid, const CGXRange& range, ROWCOL lastRow,
                                           ROWCOL lastCol)
{
    CGXGridParam* param = grid->GetParam();
    if (Kind(grid) != GX_MERGE_DELAYED || !param || !param->m_pMergeDelayed)
        return;
    CGXRange r = Completed(grid, range);
    if (r.top > r.bottom || r.left > r.right)
        return;
    // Hidden lines next to the range take part in its neighbours' merging.
    while (r.top > 0 && grid->IsRowHidden(r.top - 1))
        --r.top;
    while (r.bottom < grid->GetRowCount() && grid->IsRowHidden(r.bottom + 1))
        ++r.bottom;
    while (r.left > 0 && grid->IsColHidden(r.left - 1))
        --r.left;
    while (r.right < grid->GetColCount() && grid->IsColHidden(r.right + 1))
        ++r.right;
    param->m_pMergeDelayed->DelayRange(r);
    if (lastRow != GX_INVALID)
        param->m_pMergeDelayed->LimitRows(lastRow);
    if (lastCol != GX_INVALID)
        param->m_pMergeDelayed->LimitCols(lastCol);
}

bool CGXGridMergeCellsImp::EvalMergeCells(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                                          bool direct)
{
    const unsigned kind = Kind(grid);
    CGXGridParam* param = grid->GetParam();
    if (kind == 0 || !param || grid->m_bLockEvalMergeCells)
        return false;
    const CGXRange r = Completed(grid, range);
    if (r.top > r.bottom || r.left > r.right)
        return false;
    // An evaluation started from inside another stores the runs that one keeps pending first.
    if (m_pendingRuns)
        StoreRuns(grid);
    std::vector<ROWCOL> firsts, lasts;
    if (kind == GX_MERGE_DELAYED &&
        !(param->m_pMergeDelayed && param->m_pMergeDelayed->GetRowsToEvaluate(r, firsts, lasts)))
        return false;
    const bool lock = param->m_bLockUpdate;
    if (!noLock)
        param->m_bLockUpdate = true;
    auto endCaching = [this] {
        m_rowStyles.clear();
        for (std::vector<CachedCell>& cells : m_window)
            cells.clear();
        m_columns.clear();
        m_vertStores.clear();
        m_runsDown.clear();
        m_bDeferRuns = false;
        m_windowWidth = 0;
        m_bCaching = false;
    };
    bool any = false;
    try {
        // The window reaches kWindowLeft columns left of the range and one right of it, at most
        // kWindowCols columns; the pairs evaluated seldom reach further.
        constexpr ROWCOL kWindowLeft = 256, kWindowCols = 4096;
        m_windowFirstCol = r.left - std::min(r.left, kWindowLeft);
        const std::size_t width =
            std::min<std::size_t>(std::size_t(r.right) + 2 - m_windowFirstCol, kWindowCols);
        for (std::vector<CachedCell>& cells : m_window)
            cells.resize(width);
        m_windowWidth = width;
        m_bKeepCanMerge = typeid(*this) == typeid(CGXGridMergeCellsImp);
        m_bByColumn = grid->ReadsStoredCellStyles();
        m_columns.clear();
        m_columns.resize(m_bByColumn ? width : 0);
        m_horzStores = 0;
        m_vertStores.assign(width, 0);
        m_runAcross = PendingRun();
        m_runsDown.assign(width, PendingRun());
        m_pendingRuns = 0;
        m_bDeferRuns = m_bKeepCanMerge && grid->m_pMergeCellsImp == this && !StoresSeen(grid, *param);
        for (std::uint32_t& plainRowOf : m_plainRowOf)
            plainRowOf = GX_INVALID;
        m_bCaching = true;
        for (ROWCOL row = r.top;; ++row) {
            m_evalRow = row;
            for (std::uint64_t d = 0; d < 3; ++d)
                m_windowRows[d] = m_window[(row + 2 + d) % 3].data(); // rows row - 1 .. row + 1
            ROWCOL from = r.left, to = r.right;
            if (kind == GX_MERGE_DELAYED) {
                from = firsts[row - r.top];
                to = lasts[row - r.top];
            }
            if (from <= to && (kind == GX_MERGE_DELAYED || !grid->IsRowHidden(row)))
                for (ROWCOL col = from;; ++col) {
                    if (kind == GX_MERGE_DELAYED || !grid->IsColHidden(col))
                        any = EvalMergeCell(grid, row, col, changed, direct) || any;
                    if (col == to)
                        break;
                }
            // The rows above this one are not asked for again.
            m_rowStyles.erase(m_rowStyles.begin(), m_rowStyles.lower_bound(static_cast<std::uint64_t>(row) << 32));
            if (row == r.bottom)
                break;
        }
        StoreRuns(grid);
    } catch (...) {
        StoreRuns(grid);
        endCaching();
        param->m_bLockUpdate = lock;
        throw;
    }
    endCaching();
    param->m_bLockUpdate = lock;
    return any;
}

void CGXGridMergeCellsImp::ComposeCachedCell(CGXGridCore* grid, ROWCOL row, ROWCOL col, CachedCell& cell)
{
    cell.row = GX_INVALID;
    cell.canMerge[0] = cell.canMerge[1] = -1;
    cell.settledAt[0] = cell.settledAt[1] = 0;
    cell.fromColumn = ComposeFromColumn(grid, row, col, cell);
    if (!cell.fromColumn) {
        cell.style.Free();
        grid->ComposeStyleRowCol(row, col, &cell.style, true);
    }
    cell.row = row;
}

inline CGXGridMergeCellsImp::CachedCell* CGXGridMergeCellsImp::CachedCellOf(CGXGridCore* grid, ROWCOL row,
                                                                            ROWCOL col, bool direct)
{
    // Past the rows next to the one evaluated or left of the window both wrap to large values.
    const std::uint64_t d = std::uint64_t{row} + 1 - m_evalRow, k = std::uint64_t{col} - m_windowFirstCol;
    if (direct || d > 2 || k >= m_windowWidth)
        return nullptr;
    CachedCell& cell = m_windowRows[d][k];
    if (cell.row != row)
        ComposeCachedCell(grid, row, col, cell);
    return &cell;
}

bool CGXGridMergeCellsImp::ComposeFromColumn(CGXGridCore* grid, ROWCOL row, ROWCOL col, CachedCell& cell)
{
    if (!m_bByColumn || !grid->TakesColumnStyle(row, col))
        return false;
    const unsigned slot = row % 3;
    if (m_plainRowOf[slot] != row) {
        m_plainRowOf[slot] = GX_INVALID;
        CGXStyle rowStyle;
        m_plainRow[slot] = !grid->GetStyleRowCol(row, 0, rowStyle, gxCopy, -1) || rowStyle.GetIncludeFlags() == 0;
        m_plainRowOf[slot] = row;
    }
    if (!m_plainRow[slot])
        return false;
    const CGXData* data = grid->GetData();
    const CGXStyle* own = data ? data->StoredCellStyle(row, col) : nullptr;
    constexpr std::uint32_t kOwn = (1u << GX_VALUE) | (1u << GX_MERGECELL);
    if (own && (own->GetIncludeFlags() & ~kOwn) != 0)
        return false;
    ColumnStyle& column = m_columns[col - m_windowFirstCol];
    if (!column.known) {
        column.known = true;
        column.alike = grid->ComposeColumnStyle(col, &column.style);
    }
    if (!column.alike)
        return false;
    CGXStyle& style = cell.style;
    if (cell.fromColumn) {
        // The entry holds this column's composition already (of a row before): what a cell's own
        // style adds goes back to the column's unless this cell's own sets it again below.
        if (!(own && own->Includes(GX_VALUE))) {
            style.SetValue(column.style.GetValue());
            style.SetValueType(column.style.GetValueType());
            style.SetIncludeBit(GX_VALUE, column.style.Includes(GX_VALUE));
        }
        if (!(own && own->Includes(GX_MERGECELL))) {
            style.SetMergeCell(column.style.GetMergeCell());
            style.SetIncludeBit(GX_MERGECELL, column.style.Includes(GX_MERGECELL));
        }
    } else {
        style.Free();
        style = column.style;
    }
    if (own && own->Includes(GX_VALUE)) {
        style.SetValue(own->GetValue());
        style.SetValueType(own->GetValueType());
    }
    if (own && own->Includes(GX_MERGECELL))
        style.SetMergeCell(own->GetMergeCell());
    return true;
}

bool CGXGridMergeCellsImp::CellCanMerge(CGXGridCore* grid, CachedCell* cell, const CGXStyle& style, ROWCOL row,
                                        ROWCOL col, int direction)
{
    if (!cell || !m_bKeepCanMerge)
        return grid->CanMergeCell(style, row, col, style, direction);
    if (cell->canMerge[direction] < 0)
        cell->canMerge[direction] = grid->CanMergeCell(style, row, col, style, direction) ? 1 : 0;
    return cell->canMerge[direction] != 0;
}

const CGXStyle& CGXGridMergeCellsImp::StyleOf(CGXGridCore* grid, ROWCOL row, ROWCOL col, bool direct)
{
    if (direct || !m_bCaching) {
        // Outside an evaluation: composed into one of two scratch styles (a pair).
        CGXStyle& style = m_scratch[m_nextScratch];
        m_nextScratch ^= 1;
        style.Free();
        grid->ComposeStyleRowCol(row, col, &style, true);
        return style;
    }
    std::unique_ptr<CGXStyle>& slot = m_rowStyles[(static_cast<std::uint64_t>(row) << 32) | col];
    if (!slot) {
        slot = std::make_unique<CGXStyle>();
        grid->ComposeStyleRowCol(row, col, slot.get(), true);
    }
    return *slot;
}

inline std::uint64_t* CGXGridMergeCellsImp::LineStores(bool horizontal, ROWCOL line)
{
    if (horizontal)
        return &m_horzStores;
    if (line < m_windowFirstCol || line - m_windowFirstCol >= m_vertStores.size())
        return nullptr;
    return &m_vertStores[line - m_windowFirstCol];
}

inline CGXGridMergeCellsImp::PendingRun* CGXGridMergeCellsImp::RunSlot(bool horizontal, ROWCOL line)
{
    if (horizontal)
        return &m_runAcross;
    if (line < m_windowFirstCol || line - m_windowFirstCol >= m_runsDown.size())
        return nullptr;
    return &m_runsDown[line - m_windowFirstCol];
}

inline CGXGridMergeCellsImp::PendingRun& CGXGridMergeCellsImp::RunSlotOf(bool horizontal,
                                                                         const std::uint64_t* lineStores)
{
    return horizontal ? m_runAcross : m_runsDown[static_cast<std::size_t>(lineStores - m_vertStores.data())];
}

inline CGXGridMergeCellsImp::PendingRun* CGXGridMergeCellsImp::RunOf(bool horizontal, ROWCOL line)
{
    PendingRun* run = RunSlot(horizontal, line);
    return run && run->active && run->line == line ? run : nullptr;
}

// One pair of neighbours along a row (horizontal: line is the row, first and second columns) or a
// column (line is the column, first and second rows): joined when both may merge and match, else
// split at their boundary.
[[gnu::always_inline]] inline bool CGXGridMergeCellsImp::EvalMergePair(CGXGridCore* grid, bool horizontal,
                                                                       ROWCOL line, ROWCOL first,
                                                                       ROWCOL second, CGXRange* changed,
                                                                       bool direct)
{
    CGXSpanCellPool* pool = Pool(grid, horizontal);
    if (!pool)
        return false;
    const int dir = horizontal ? 0 : 1;
    CachedCell* cellA = CachedCellOf(grid, horizontal ? line : first, horizontal ? first : line, direct);
    // A pair settled by its last evaluation, with no store in its line since, would make no store:
    // it is not evaluated again.
    const bool plainPool = m_bKeepCanMerge && typeid(*pool) == typeid(CGXSpanCellPool);
    std::uint64_t* lineStores = plainPool && cellA ? LineStores(horizontal, line) : nullptr;
    if (lineStores && cellA->settledSecond[dir] == second && cellA->settledAt[dir] == *lineStores + 1)
        return false;
    return EvalUnsettledPair(grid, horizontal, line, first, second, changed, direct, *pool, cellA,
                             lineStores);
}

[[gnu::always_inline]] inline bool CGXGridMergeCellsImp::EvalMergePairH(CGXGridCore* grid, ROWCOL row,
                                                                        ROWCOL left, ROWCOL right,
                                                                        CGXRange* changed, bool direct)
{
    return EvalMergePair(grid, true, row, left, right, changed, direct);
}

[[gnu::always_inline]] inline bool CGXGridMergeCellsImp::EvalMergePairV(CGXGridCore* grid, ROWCOL col,
                                                                        ROWCOL upper, ROWCOL lower,
                                                                        CGXRange* changed, bool direct)
{
    return EvalMergePair(grid, false, col, upper, lower, changed, direct);
}

bool CGXGridMergeCellsImp::EvalMergeCell(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange* changed,
                                         bool direct)
{
    const unsigned mode = grid->GetMergeCellsMode();
    if ((mode & 3) == 0)
        return false;
    const bool delayed = (mode & 3) == GX_MERGE_DELAYED;
    const ROWCOL rows = grid->GetRowCount(), cols = grid->GetColCount();
    if (row > rows || col > cols)
        return false;
    bool any = false;
    if (!(mode & GX_MERGE_NOHORZ)) {
        if (col > 0) {
            m_change = CGXRange();
            ROWCOL s = col - 1;
            while (delayed && s > 0 && grid->IsColHidden(s))
                --s;
            if (EvalMergePairH(grid, row, s, col, changed, direct)) {
                any = true;
                for (ROWCOL left = m_change.left; m_change.IsValid() && left > 0;) {
                    m_change = CGXRange();
                    if (!EvalMergePairH(grid, row, left - 1, left, changed, direct) || !m_change.IsValid())
                        break;
                    left = m_change.left;
                }
            }
        }
        if (col < cols) {
            m_change = CGXRange();
            ROWCOL s = col + 1;
            while (delayed && s < cols && grid->IsColHidden(s))
                ++s;
            if (EvalMergePairH(grid, row, col, s, changed, direct)) {
                any = true;
                for (ROWCOL right = m_change.right; m_change.IsValid() && right < cols;) {
                    m_change = CGXRange();
                    if (!EvalMergePairH(grid, row, right, right + 1, changed, direct) || !m_change.IsValid())
                        break;
                    right = m_change.right;
                }
            }
        }
    }
    if (!(mode & GX_MERGE_NOVERT)) {
        if (row > 0) {
            m_change = CGXRange();
            ROWCOL p = row - 1;
            while (delayed && p > 0 && grid->IsRowHidden(p))
                --p;
            if (EvalMergePairV(grid, col, p, row, changed, direct)) {
                any = true;
                for (ROWCOL top = m_change.top; m_change.IsValid() && top > 0;) {
                    m_change = CGXRange();
                    if (!EvalMergePairV(grid, col, top - 1, top, changed, direct) || !m_change.IsValid())
                        break;
                    top = m_change.top;
                }
            }
        }
        if (row < rows) {
            m_change = CGXRange();
            ROWCOL q = row + 1;
            while (delayed && q < rows && grid->IsRowHidden(q))
                ++q;
            any = EvalMergePairV(grid, col, row, q, changed, direct) || any;
        }
    }
    return any;
}

bool CGXGridMergeCellsImp::EvalUnsettledPair(CGXGridCore* grid, bool horizontal, ROWCOL line, ROWCOL first,
                                             ROWCOL second, CGXRange* changed, bool direct,
                                             CGXSpanCellPool& poolRef, CachedCell* cellA,
                                             std::uint64_t* lineStores)
{
    CGXSpanCellPool* pool = &poolRef;
    const int dir = horizontal ? 0 : 1;
    const ROWCOL ra = horizontal ? line : first, ca = horizontal ? first : line;
    const ROWCOL rb = horizontal ? line : second, cb = horizontal ? second : line;
    CGXRange a, b;
    a.top = a.bottom = ra;
    a.left = a.right = ca;
    b.top = b.bottom = rb;
    b.left = b.right = cb;
    a.rtType = b.rtType = CGXRange::cells;
    a.m_bValid = b.m_bValid = 1;
    PendingRun* run = nullptr;
    if (m_pendingRuns) {
        if (lineStores) {
            PendingRun& slot = RunSlotOf(horizontal, lineStores);
            run = slot.active && slot.line == line ? &slot : nullptr;
        } else {
            run = RunOf(horizontal, line);
        }
    }
    bool inA, inB;
    // A line's count of stores is kept only for a pool of the plain class.
    const bool alongLine = SpansAlongLine(*pool, lineStores != nullptr, horizontal, line, first, second, a, b,
                                          inA, inB, run ? run->from : 0, run ? run->to : 0);
    if (!alongLine) {
        if (run)
            StoreRun(grid, horizontal, *run);
        run = nullptr;
        inA = pool->GetSpanCellsRowCol(ra, ca, a);
        inB = pool->GetSpanCellsRowCol(rb, cb, b);
    }
    // Along the direction: start and end of each span.
    auto start = [&](const CGXRange& r) { return horizontal ? r.left : r.top; };
    auto end = [&](const CGXRange& r) { return horizontal ? r.right : r.bottom; };
    bool refused = false;
    auto store = [&](ROWCOL from, ROWCOL to) {
        const bool stored = horizontal ? grid->UpdateMergedCellsRange(dir, line, from, line, to, GX_SMART)
                                       : grid->UpdateMergedCellsRange(dir, from, line, to, line, GX_SMART);
        refused = refused || !stored;
        return stored;
    };
    // Settled: nothing to store, or joined into one span by stores that all took place (both
    // cells then lie in the span stored last, which ends where it ends for both).
    auto settle = [&] {
        if (lineStores && !refused) {
            cellA->settledSecond[dir] = second;
            cellA->settledAt[dir] = *lineStores + 1;
        }
    };
    const CGXStyle& styleA = cellA ? cellA->style : StyleOf(grid, ra, ca, direct);
    // A cell's answer once kept is read here; CellCanMerge asks for it the first time.
    const auto kept = [&](const CachedCell* cell) { return cell && m_bKeepCanMerge && cell->canMerge[dir] >= 0; };
    const bool canA = kept(cellA) ? cellA->canMerge[dir] != 0 : CellCanMerge(grid, cellA, styleA, ra, ca, dir);
    CachedCell* cellB = CachedCellOf(grid, rb, cb, direct);
    const CGXStyle& styleB = cellB ? cellB->style : StyleOf(grid, rb, cb, direct);
    const bool canB = kept(cellB) ? cellB->canMerge[dir] != 0 : CellCanMerge(grid, cellB, styleB, rb, cb, dir);
    // Queued evaluation looks through hidden cells: a hidden cell of the pair counts as merging.
    const bool hiddenShortcut = horizontal && Kind(grid) == GX_MERGE_DELAYED &&
                                (grid->IsRowHidden(line) || grid->IsColHidden(first) || grid->IsColHidden(second));
    bool did = false;
    if (canA && canB && (hiddenShortcut || grid->CanMergeStyles(styleA, styleB))) {
        if (end(a) == end(b)) {
            settle();
            return false;
        }
        // A run that starts here or grows by the next cell is kept pending where no one sees its
        // stores one by one, and counts as stored. A run read from outside since the spans were
        // read here is in its pool now and grows there.
        PendingRun* slot = m_bDeferRuns && alongLine && lineStores && !inB && second == first + 1 &&
                                   end(a) == first && second < GX_COVERLIMIT &&
                                   (inA ? run && run->active && start(a) == run->from : true)
                               ? &RunSlotOf(horizontal, lineStores)
                               : nullptr;
        if (slot) {
            if (!inA) {
                if (slot->active)
                    StoreRun(grid, horizontal, *slot); // the run it held ends
                slot->active = true;
                ++m_pendingRuns;
                slot->line = line;
                slot->from = first;
                slot->pool = pool;
            }
            slot->to = second;
            ++*lineStores; // as UpdateMergedCellsRange counts it
            m_change.rtType = CGXRange::cells;
            m_change.top = horizontal ? line : slot->from;
            m_change.left = horizontal ? slot->from : line;
            m_change.bottom = horizontal ? line : second;
            m_change.right = horizontal ? second : line;
            m_change.m_bValid = 1;
            did = true;
            settle();
        } else {
            if (inB)
                did = store(start(b), start(b)) || did;
            did = store(start(a), end(b)) || did;
            settle();
        }
    } else {
        bool stores = false;
        if (inA && end(a) >= second) {
            stores = true;
            did = store(start(a), start(a)) || did;
            if (start(a) < first)
                did = store(start(a), first) || did;
        }
        if (inB && start(b) <= first) {
            if (!(inA && end(b) == end(a))) {
                stores = true;
                did = store(start(b), start(b)) || did;
            }
            if (end(b) > second) {
                stores = true;
                did = store(second, end(b)) || did;
            }
        }
        if (!stores)
            settle();
    }
    if (did && changed) {
        CGXRange span(a.top, a.left, b.bottom, b.right);
        if (changed->IsValid())
            changed->UnionRange(*changed, span);
        else
            *changed = span;
    }
    return did;
}

void CGXGridMergeCellsImp::StoreRun(CGXGridCore* grid, bool horizontal, PendingRun& run)
{
    if (!run.active)
        return;
    run.active = false;
    --m_pendingRuns;
    CGXSpanCellPool* pool = run.pool;
    if (Pool(grid, horizontal) != pool)
        return;
    // Its cells held no span when it began and nothing was stored in its line since: where the
    // line's array still says so, it is stored as a new span, as StoreInPool would.
    const CGXDWordArrayPtrArray& along = horizontal ? pool->m_startCols : pool->m_startRows;
    const CGXDWordArrayPtrArray& across = horizontal ? pool->m_startRows : pool->m_startCols;
    const std::vector<std::uint32_t>* v = along.GetAt(run.line);
    if (across.Elements().empty() && (!v || run.from >= v->size() || (*v)[run.from] == 0xFFFFFFFFu)) {
        horizontal ? pool->SetSpanCellsRowCol(run.line, run.from, run.line, run.to, true)
                   : pool->SetSpanCellsRowCol(run.from, run.line, run.to, run.line, true);
        return;
    }
    CGXRange old;
    horizontal ? StoreInPool(*pool, 0, run.line, run.from, run.line, run.to, old)
               : StoreInPool(*pool, 1, run.from, run.line, run.to, run.line, old);
}

void CGXGridMergeCellsImp::StoreRuns(CGXGridCore* grid)
{
    StoreRun(grid, true, m_runAcross);
    for (std::size_t k = 0; m_pendingRuns && k < m_runsDown.size(); ++k)
        StoreRun(grid, false, m_runsDown[k]);
}

inline void CGXGridMergeCellsImp::CountStore(int direction, ROWCOL left, ROWCOL right)
{
    // Every store asked for during an evaluation unsettles the pairs of its lines.
    if (direction == 0)
        ++m_horzStores;
    else
        for (ROWCOL col = std::max(left, m_windowFirstCol);
             col <= right && col - m_windowFirstCol < m_vertStores.size(); ++col)
            ++m_vertStores[col - m_windowFirstCol];
}

bool CGXGridMergeCellsImp::StoreInPool(CGXSpanCellPool& pool, int direction, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                       ROWCOL right, CGXRange& old)
{
    if (bottom >= GX_COVERLIMIT || right >= GX_COVERLIMIT)
        return false;
    old = CGXRange(top, left, top, left);
    bool inOld;
    // In a plain pool with nothing across the direction the span is read from its line's array.
    const bool oneLine = direction == 0 ? top == bottom : left == right;
    const bool plainLine = oneLine && typeid(pool) == typeid(CGXSpanCellPool) && top < 0x80000000u &&
                           left < 0x80000000u &&
                           (direction == 0 ? pool.m_startRows : pool.m_startCols).Elements().empty();
    const std::vector<std::uint32_t>* v = nullptr;
    if (plainLine) {
        v = direction == 0 ? pool.m_startCols.GetAt(top) : pool.m_startRows.GetAt(left);
        inOld = v && (direction == 0 ? SpanInLine(*v, left, old.left, old.right)
                                     : SpanInLine(*v, top, old.top, old.bottom));
    } else {
        inOld = pool.GetSpanCellsRowCol(top, left, old);
    }
    inOld = inOld && old.top == top && old.left == left;
    const bool set = !(bottom == top && right == left);
    if (!inOld && !set)
        return false;
    // A span of two or more cells of the line's array that starts where the new one does is overwritten
    // by storing the new one, which clears what the old one held past the new end: it is not removed
    // first, unless the cell after the new end holds the same start apart from the old span.
    bool overwrites = false;
    if (plainLine && set && inOld) {
        const std::uint32_t from = direction == 0 ? left : top, to = direction == 0 ? right : bottom;
        const std::uint32_t oldEnd = direction == 0 ? old.right : old.bottom;
        overwrites =
            oldEnd > from && (oldEnd > to || std::size_t{to} + 1 >= v->size() || (*v)[to + 1] != from);
    }
    const bool replaces = inOld && !overwrites;
    if (replaces && !pool.SetSpanCellsRowCol(old.top, old.left, old.bottom, old.right, false))
        return false;
    if (set && !pool.SetSpanCellsRowCol(top, left, bottom, right, true)) {
        if (replaces)
            pool.SetSpanCellsRowCol(old.top, old.left, old.bottom, old.right, true);
        return false;
    }
    return true;
}

bool CGXGridMergeCellsImp::UpdateMergedCellsRange(CGXGridCore* grid, int direction, ROWCOL top, ROWCOL left,
                                                  ROWCOL bottom, ROWCOL right, int flags)
{
    if (m_bCaching) {
        CountStore(direction, left, right);
        // A pending run of the line is stored first; a span over several lines stores them all.
        if (m_pendingRuns) {
            const bool oneLine = direction == 0 ? top == bottom : left == right;
            if (!oneLine)
                StoreRuns(grid);
            else if (PendingRun* run = RunOf(direction == 0, direction == 0 ? top : left))
                StoreRun(grid, direction == 0, *run);
        }
    }
    CGXSpanCellPool* pool = Pool(grid, direction == 0);
    CGXRange old;
    if (!pool || !StoreInPool(*pool, direction, top, left, bottom, right, old))
        return false;
    m_change = CGXRange(top, left, bottom, right);
    const CGXRange shown(top, left, std::max(bottom, old.bottom), std::max(right, old.right));
    grid->DelayFloatCells(shown);
    if (!grid->IsDrawing())
        RedrawMergedCells(grid, shown.top, shown.left, shown.bottom, shown.right, flags, true);
    return true;
}

void CGXGridMergeCellsImp::RedrawMergedCells(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                             int flags, bool sendHint)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    const bool hint = sendHint && grid->GetHintSwitch() && grid->m_pUpdateHintImp;
    if (param->m_bLockUpdate && !hint)
        return; // nothing to redraw and no view to tell
    CGXRange now(top, left, top, left);
    GetMergedCellsRowCol(grid, top, left, now, -1);
    const CGXRange shown(top, left, std::max(bottom, now.bottom), std::max(right, now.right));
    // The redraw waits while updates are locked; the other views hear of the change at once.
    if (!param->m_bLockUpdate)
        grid->RedrawRowCol(shown.top, shown.left, shown.bottom, shown.right, flags);
    // The other views widen the range by the shared span themselves.
    if (hint)
        grid->m_pUpdateHintImp->HintMergedCells(grid, CGXRange(top, left, bottom, right), flags);
}

void CGXGridCore::InstallMergeCells()
{
    if (!m_pMergeCellsImp) {
        auto* imp = new CGXGridMergeCellsImp;
        m_pMergeCellsImp = imp;
        AddAutoDeleteObject(imp);
    }
    InstallDrawSpannedCells();
    GXGetLibraryState()->InstallSpanCellPool();
    GXGetLibraryState()->InstallDelayedRangePool();
    GXInstallStyleCompareSubset();
}
