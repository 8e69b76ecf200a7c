// Sizes of rows and columns, their storage relative to the font units, and where cells lie.
#include <algorithm>
#include <utility>

#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_hide_cells.h"
#include "grid/features/gx_long_operation.h"

// Stored sizes are pixels times (1000 / unit). For units above 1000 pixels (a high zoom, a fine
// printer) that factor is 0, so it is taken as at least 1 and reads never divide by zero.
int CGXGridCore::RowFactor() const
{
    // With a unit of 15 the factor is 1000 / 15 = 66, so a stored height of 1200 reads as 18
    // pixels; with a unit of 30 the factor is 33 and the same value reads as 36. The inner max
    // keeps a unit of 0 from dividing by zero.
    return std::max(1, 1000 / std::max(1, GetRowHeightUnit()));
}

int CGXGridCore::ColFactor() const
{
    return std::max(1, 1000 / std::max(1, GetColWidthUnit()));
}

// Units below 1 are raised to 1. A change of unit changes the pixel size of lines whose stored
// size stays the same, so the remembered last visible row and column no longer hold and are
// forgotten.
void CGXGridCore::SetSizeUnits(int rowUnit, int colUnit)
{
    m_nRowUnit = std::max(1, rowUnit);
    m_nColUnit = std::max(1, colUnit);
    ForgetLastVisible();
}

void CGXGridCore::UpdateFontMetrics()
{
    // These fallbacks stay in force when there is no standard style, font or window, or when a
    // measurement yields a size that is not above 0.
    int rowUnit = 15, colUnit = 10;
    const CGXStyle* standard = nullptr;
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    if (map && map->LookupStyle(map->m_wStyleStandard, standard) && standard && standard->GetFontPtr() &&
        m_pGridWnd) {
        // The units are measured in the grid's own context with the zoomed font, as a paint
        // measures them; a window without such a context measures the font itself.
        if (platform::DrawingContext* dc = GetGridDC()) {
            // GetZoomedFont hands back the font to restore; it has to be selected again after
            // measuring, or later drawing in this context would go on with the zoomed one.
            const platform::Font old = GetZoomedFont(*dc, *standard->GetFontPtr());
            int measuredCol = 0, measuredRow = 0;
            GetFontMetrics(*dc, measuredCol, measuredRow);
            dc->SelectFont(old);
            // Both measures are taken or neither, so the row unit and the column unit come from
            // the same font.
            if (measuredRow > 0 && measuredCol > 0) {
                rowUnit = measuredRow;
                colUnit = measuredCol;
            }
        } else {
            GXTextMetrics tm;
            if (m_pGridWnd->GetFontMetrics(*standard->GetFontPtr(), GetZoom(), tm) && tm.lineHeight > 0 &&
                tm.aveCharWidth > 0) {
                rowUnit = tm.lineHeight;
                // A variable pitch font gets one and a half times its average width, in whole
                // numbers: 7 becomes 7 * 3 / 2 = 10.
                colUnit = tm.variablePitch ? tm.aveCharWidth * 3 / 2 : tm.aveCharWidth;
            }
        }
    }
    SetSizeUnits(rowUnit, colUnit);
}

// The rules are tried in order: a hidden row, then a header row left out of printing, then the
// row's own stored height or the default, and last the clip to the room beside the frozen rows.
// Callers can take 0 to mean that the row occupies no space, whichever rule gave it.
int CGXGridCore::GetRowHeight(ROWCOL row)
{
    if (IsRowHidden(row))
        return 0;
    if (row == 0 && m_bPrinting && m_pParam && m_pParam->GetProperties() &&
        !m_pParam->GetProperties()->m_bPrintColHeaders)
        return 0;
    std::int32_t stored = 0;
    int height =
        m_pParam && m_pParam->m_RowHeights.Lookup(row, stored) ? stored / RowFactor() : GetDefaultRowHeight();
    ROWCOL frozen = GetFrozenRows();
    // The test for row > frozen also ends the recursion: the GetRowsHeight call below asks for the
    // frozen rows alone, and those skip this branch.
    if (m_bClipRowHeight && row > frozen && m_pGridWnd && m_pGridWnd->IsWindowVisible()) {
        const int gridHeight = GetGridRect().Height();
        int area = gridHeight - GetRowsHeight(0, frozen, gridHeight);
        // In a grid 300 pixels high with 40 pixels of frozen rows, a row of 400 is cut to 260.
        // When the frozen rows fill the grid the area is 0 or less, and scrollable rows get height
        // 0.
        height = std::min(height, std::max(0, area));
    }
    return height;
}

// Follows the same order of rules as GetRowHeight; here it is the row headers' print setting that
// decides whether column 0 has a width while printing.
int CGXGridCore::GetColWidth(ROWCOL col)
{
    if (IsColHidden(col))
        return 0;
    if (col == 0 && m_bPrinting && m_pParam && m_pParam->GetProperties() &&
        !m_pParam->GetProperties()->m_bPrintRowHeaders)
        return 0;
    std::int32_t stored = 0;
    int width =
        m_pParam && m_pParam->m_ColWidths.Lookup(col, stored) ? stored / ColFactor() : GetDefaultColWidth();
    ROWCOL frozen = GetFrozenCols();
    if (m_bClipColWidth && col > frozen && m_pGridWnd && m_pGridWnd->IsWindowVisible()) {
        const int gridWidth = GetGridRect().Width();
        int area = gridWidth - GetColsWidth(0, frozen, gridWidth);
        width = std::min(width, std::max(0, area));
    }
    return width;
}

// The default is stored in the same scaled form as single rows, so it follows the font unit too.
// Without a parameter object 1200 stands in, which is 18 pixels at a unit of 15.
int CGXGridCore::GetDefaultRowHeight()
{
    return (m_pParam ? m_pParam->m_nDefaultRowHeight : 1200) / RowFactor();
}

int CGXGridCore::GetDefaultColWidth()
{
    return (m_pParam ? m_pParam->m_nDefaultColWidth : 10000) / ColFactor();
}

// A negative size removes the row's own entry, so that the row takes the default again, while 0 is
// stored as a real size. The result tells that the value was stored, not that it differs from the
// one before.
bool CGXGridCore::StoreRowHeight(ROWCOL row, int pixels)
{
    if (!m_pParam)
        return false;
    if (pixels < 0)
        m_pParam->m_RowHeights.RemoveKey(row);
    else
        m_pParam->m_RowHeights.SetAt(row, pixels * RowFactor());
    SetModifiedFlag(true);
    return true;
}

bool CGXGridCore::StoreColWidth(ROWCOL col, int pixels)
{
    if (!m_pParam)
        return false;
    if (pixels < 0)
        m_pParam->m_ColWidths.RemoveKey(col);
    else
        m_pParam->m_ColWidths.SetAt(col, pixels * ColFactor());
    SetModifiedFlag(true);
    return true;
}

// Sizes below 1 are refused, yet the default can still read as 0 later: 1 pixel at a unit of 15 is
// stored as 66, and at a unit of 10 the factor is 100, so 66 / 100 gives 0. The searches for runs
// without height allow for that.
bool CGXGridCore::StoreDefaultRowHeight(int pixels)
{
    if (pixels < 1 || !m_pParam)
        return false;
    m_pParam->m_nDefaultRowHeight = pixels * RowFactor();
    SetModifiedFlag(true);
    return true;
}

bool CGXGridCore::StoreDefaultColWidth(int pixels)
{
    if (pixels < 1 || !m_pParam)
        return false;
    m_pParam->m_nDefaultColWidth = pixels * ColFactor();
    SetModifiedFlag(true);
    return true;
}

// Reads the size map directly instead of calling GetRowHeight, so hidden or clipped rows give
// their stored height and not 0. Rows without an entry give the default height.
void CGXGridCore::CopyRowHeights(ROWCOL first, ROWCOL last, std::vector<int>& sizes)
{
    sizes.clear();
    // The test r >= first ends the loop should ++r wrap round, and the break below stops at
    // GX_INVALID before the increment.
    for (ROWCOL r = first; r <= last && r >= first; ++r) {
        std::int32_t stored = -1;
        sizes.push_back(m_pParam && m_pParam->m_RowHeights.Lookup(r, stored) ? stored / RowFactor()
                                                                             : GetDefaultRowHeight());
        if (r == GX_INVALID)
            break;
    }
}

void CGXGridCore::CopyColWidths(ROWCOL first, ROWCOL last, std::vector<int>& sizes)
{
    sizes.clear();
    for (ROWCOL c = first; c <= last && c >= first; ++c) {
        std::int32_t stored = -1;
        sizes.push_back(m_pParam && m_pParam->m_ColWidths.Lookup(c, stored) ? stored / ColFactor()
                                                                            : GetDefaultColWidth());
        if (c == GX_INVALID)
            break;
    }
}

// Stores new heights for first to last, then updates the display, then records the undo command. A
// given sizes array takes the place of size and must hold last - first + 1 entries, the first one
// for row first. A negative size returns a row to the default.
bool CGXGridCore::SetRowHeight(ROWCOL first, ROWCOL last, int size, const int* sizes, int flags, int cmdType)
{
    // A last of 0 means the single row first: (5, 0) changes row 5 alone.
    if (last == 0)
        last = first;
    if (last < first)
        return false;
    CGXLongOperation longOp;
    std::vector<int> old;
    // The old sizes must be copied before the loop below overwrites them. They are the unclipped
    // stored sizes, which suit an undo, while shown holds what was really displayed, with 0 for
    // hidden rows.
    CopyRowHeights(first, last, old);
    // The pixel sizes the lines had let the window scroll what stays instead of repainting it.
    std::vector<int> shown;
    for (ROWCOL i = first; m_pOptimizedUpdateImp && i <= last && i >= first; ++i)
        shown.push_back(GetRowHeight(i));
    bool changed = false;
    for (ROWCOL r = first; r <= last; ++r) {
        // The |= evaluates the call whatever changed already holds, so one successful store does
        // not keep later rows from being stored.
        changed |= StoreRowHeight(r, sizes ? sizes[r - first] : size);
        longOp.NeedMessages();
        if (r == GX_INVALID)
            break;
    }
    if (!changed)
        return false;
    DelayFloatCells(CGXRange().SetRows(first, last));
    UpdateChangedRowHeights(first, last, shown.empty() ? old.data() : shown.data(), flags, true);
    // This has to follow the update above: the pointer passed there may point into old, and
    // std::move gives its contents away.
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetRowHeightCmd(first, last, std::move(old), cmdType), cmdType);
    // An undo or redo shows the first row it changed.
    if (cmdType == 2 || cmdType == 3)
        ShowUndoneCell(first, GetLeftCol(), false);
    return true;
}

// Works as SetRowHeight does, including the meaning of a last of 0, of a negative size and of the
// sizes array, which is indexed from first.
bool CGXGridCore::SetColWidth(ROWCOL first, ROWCOL last, int size, const int* sizes, int flags, int cmdType)
{
    if (last == 0)
        last = first;
    if (last < first)
        return false;
    CGXLongOperation longOp;
    std::vector<int> old;
    CopyColWidths(first, last, old);
    // The pixel sizes the lines had let the window scroll what stays instead of repainting it.
    std::vector<int> shown;
    for (ROWCOL i = first; m_pOptimizedUpdateImp && i <= last && i >= first; ++i)
        shown.push_back(GetColWidth(i));
    bool changed = false;
    for (ROWCOL c = first; c <= last; ++c) {
        changed |= StoreColWidth(c, sizes ? sizes[c - first] : size);
        longOp.NeedMessages();
        if (c == GX_INVALID)
            break;
    }
    if (!changed)
        return false;
    DelayFloatCells(CGXRange().SetCols(first, last));
    UpdateChangedColWidths(first, last, shown.empty() ? old.data() : shown.data(), flags, true);
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetColWidthCmd(first, last, std::move(old), cmdType), cmdType);
    // An undo or redo brings the first changed column into view and keeps the present top row.
    if (cmdType == 2 || cmdType == 3)
        ShowUndoneCell(GetTopRow(), first, false);
    return true;
}

bool CGXGridCore::SetDefaultRowHeight(int size, int flags, int cmdType)
{
    // Read before the store, since the undo command needs the earlier default. It is kept in
    // pixels, the form this method takes as size.
    const int old = GetDefaultRowHeight();
    if (!StoreDefaultRowHeight(size))
        return false;
    DelayMergeCells(CGXRange().SetTable());
    DelayFloatCells(CGXRange().SetTable());
    // No earlier sizes are passed on this path, so whatever receives oldSizes has to cope with
    // null.
    UpdateChangedRowHeights(1, GetRowCount(), nullptr, flags, true);
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetDefaultRowHeightCmd(old, cmdType), cmdType);
    return true;
}

bool CGXGridCore::SetDefaultColWidth(int size, int flags, int cmdType)
{
    // As with the rows, the earlier default is taken in pixels before the store replaces it.
    const int old = GetDefaultColWidth();
    if (!StoreDefaultColWidth(size))
        return false;
    DelayMergeCells(CGXRange().SetTable());
    DelayFloatCells(CGXRange().SetTable());
    UpdateChangedColWidths(1, GetColCount(), nullptr, flags, true);
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetDefaultColWidthCmd(old, cmdType), cmdType);
    return true;
}

void CGXGridCore::UpdateChangedRowHeights(ROWCOL first, ROWCOL last, const int* oldSizes, int flags,
                                          bool createHint)
{
    // This comes first, because the remembered last visible row was worked out with the old
    // heights and the drawing and scrollbar steps below may ask for it.
    ForgetLastVisible();
    if (m_bCurrentCell && GetRowHeight(first) == 0 && m_nCurrentRow >= first && m_nCurrentRow <= last)
        ResetCurrentCell(true);
    // The lock holds back drawing and scrollbars here, but the hint below lies outside this test
    // and can still go out.
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateChangedRowHeights(this, first, last, oldSizes, flags);
        else
            Redraw(flags, createHint);
        if (flags & 7)
            UpdateScrollbars();
    }
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintChangedRowHeights(this, first, last, oldSizes, flags);
}

// The column side of UpdateChangedRowHeights, with the same order: forget the remembered edge,
// reset a current cell that lost its width, draw unless locked, then send the hint.
void CGXGridCore::UpdateChangedColWidths(ROWCOL first, ROWCOL last, const int* oldSizes, int flags,
                                         bool createHint)
{
    ForgetLastVisible();
    if (m_bCurrentCell && GetColWidth(first) == 0 && m_nCurrentCol >= first && m_nCurrentCol <= last)
        ResetCurrentCell(true);
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateChangedColWidths(this, first, last, oldSizes, flags);
        else
            Redraw(flags, createHint);
        if (flags & 7)
            UpdateScrollbars();
    }
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintChangedColWidths(this, first, last, oldSizes, flags);
}

namespace {

// The run of hidden lines around line n in one direction, as far as the bit array tells it; n when
// the line's bit is clear or it is a header line (whose own rules the array does not hold).
ROWCOL HiddenRunEdge(const std::vector<std::uint8_t>& bits, ROWCOL n, ROWCOL headers, bool down, ROWCOL limit)
{
    if (n <= headers || !GXGetHiddenBit(bits, n))
        return n;
    return down ? GXHiddenRunStart(bits, n, std::max(limit, headers + 1)) : GXHiddenRunEnd(bits, n, limit);
}

// Lines taking a default size of 0 run to the nearest line that the size map gives a size above 0:
// from `from` towards `limit` (up when limit >= from), the line just before that sized line, or
// `limit` when there is none. One pass over the map, taken only when the map holds fewer entries
// than the run could be long; else `from`, and the caller goes on line by line.
ROWCOL DefaultZeroRunEdge(const CGXMapDWordToLong& sizes, int factor, ROWCOL from, ROWCOL limit)
{
    const bool up = limit >= from;
    const ROWCOL span = up ? limit - from : from - limit;
    // With as many entries as lines in the span, a pass over the map would cost no less than
    // walking the lines, so the answer is left to the caller's steps.
    if (span == 0 || static_cast<ROWCOL>(sizes.GetCount()) >= span)
        return from;
    ROWCOL edge = limit;
    GXPOSITION pos = sizes.GetStartPosition();
    while (pos) {
        std::uint32_t key = 0;
        std::int32_t value = 0;
        sizes.GetNextAssoc(pos, key, value);
        // An entry whose size divides down to 0 pixels does not end the run: a stored 50 at a
        // factor of 66 still has no height.
        if (value / factor <= 0)
            continue;
        // The strict comparison with from keeps key - 1 and key + 1 from passing it, so the result
        // lies between from and limit.
        if (up && key > from && key <= edge)
            edge = key - 1;
        else if (!up && key < from && key >= edge)
            edge = key + 1;
    }
    return edge;
}

// Lines from `from` towards `limit` that have no size without being hidden, told in one step: those
// that take a default size of 0 up to the nearest line with a size of its own, and scrollable lines
// that the clip leaves no room (`clippedAway` tells, asked only for a scrollable line). The farthest
// line of that run; `from` when neither rule applies.
template <class ClippedAway>
ROWCOL ZeroRunEdge(ROWCOL from, ROWCOL limit, ROWCOL frozen, ClippedAway&& clippedAway, int defaultSize,
                   const CGXMapDWordToLong& sizes, int factor)
{
    if (from == limit)
        return from;
    // The clip does not touch frozen lines, so a run going down ends at the first scrollable line:
    // from 50 with 2 frozen lines and a limit of 0 the answer is 3.
    if (from > frozen && clippedAway())
        return limit > from ? limit : std::max(limit, frozen + 1);
    // With a default above 0, lines without an entry have a size, so there is no long run to skip
    // here.
    if (defaultSize != 0)
        return from;
    return DefaultZeroRunEdge(sizes, factor, from, limit);
}

} // namespace

// Returns the lowest row, not below floor, from which the rows up to row have no height; a row
// that has a height, or lies below floor, comes back unchanged. With rows 5 to 7 hidden, row 4
// stored as 0 and row 3 at 20 pixels, a start at 7 jumps to 5, steps to 4 and ends there.
ROWCOL CGXGridCore::FirstOfZeroHeightRows(ROWCOL row, ROWCOL floor)
{
    if (row < floor || GetRowHeight(row) != 0)
        return row;
    const ROWCOL frozen = GetFrozenRows();
    // Whether the frozen lines leave the scrollable ones of a shown window no room: measured once,
    // on the first question.
    int clipped = -1;
    auto clippedAway = [&] {
        if (clipped < 0) {
            const int whole = GetGridRect().Height();
            clipped = m_bClipRowHeight && m_pGridWnd && m_pGridWnd->IsWindowVisible() &&
                      whole - GetRowsHeight(0, frozen, whole) <= 0;
        }
        return clipped == 1;
    };
    ROWCOL start = row;
    // Runs of different kinds can adjoin, such as hidden rows next to rows of size 0, so both
    // jumps are tried again after each single step.
    for (;;) {
        if (m_pHideCellsImp && m_pParam)
            start =
                std::max(floor, HiddenRunEdge(m_pParam->m_abHiddenRows, start, GetHeaderRows(), true, floor));
        if (m_pParam)
            start = std::min(start, ZeroRunEdge(start, floor, frozen, clippedAway, GetDefaultRowHeight(),
                                                m_pParam->m_RowHeights, RowFactor()));
        // GetRowHeight has the final say on the next row, so cases the jumps do not know, such as
        // a header row left out of printing, are covered too. The floor test comes first and keeps
        // start - 1 from going below it.
        if (start <= floor || GetRowHeight(start - 1) != 0)
            return start;
        --start;
    }
}

// The counterpart of FirstOfZeroHeightRows towards higher rows, up to ceiling. The height sums and
// the hit tests rely on it to pass a long run in one step instead of asking for each row.
ROWCOL CGXGridCore::LastOfZeroHeightRows(ROWCOL row, ROWCOL ceiling)
{
    if (row > ceiling || GetRowHeight(row) != 0)
        return row;
    const ROWCOL frozen = GetFrozenRows();
    // Whether the frozen lines leave the scrollable ones of a shown window no room: measured once,
    // on the first question.
    int clipped = -1;
    auto clippedAway = [&] {
        if (clipped < 0) {
            // GetRowsHeight may call LastOfZeroHeightRows in turn, but with the last frozen row as
            // ceiling. No row in that call is scrollable, so this question is not asked again and
            // the recursion ends.
            const int whole = GetGridRect().Height();
            clipped = m_bClipRowHeight && m_pGridWnd && m_pGridWnd->IsWindowVisible() &&
                      whole - GetRowsHeight(0, frozen, whole) <= 0;
        }
        return clipped == 1;
    };
    ROWCOL end = row;
    for (;;) {
        if (m_pHideCellsImp && m_pParam)
            end = std::min(ceiling,
                           HiddenRunEdge(m_pParam->m_abHiddenRows, end, GetHeaderRows(), false, ceiling));
        if (m_pParam)
            end = std::max(end, ZeroRunEdge(end, ceiling, frozen, clippedAway, GetDefaultRowHeight(),
                                            m_pParam->m_RowHeights, RowFactor()));
        if (end >= ceiling || GetRowHeight(end + 1) != 0)
            return end;
        ++end;
    }
}

// The column form of FirstOfZeroHeightRows: jump over hidden columns, jump over columns without a
// size, then let GetColWidth decide about the next one.
ROWCOL CGXGridCore::FirstOfZeroWidthCols(ROWCOL col, ROWCOL floor)
{
    if (col < floor || GetColWidth(col) != 0)
        return col;
    const ROWCOL frozen = GetFrozenCols();
    // Whether the frozen lines leave the scrollable ones of a shown window no room: measured once,
    // on the first question.
    int clipped = -1;
    auto clippedAway = [&] {
        if (clipped < 0) {
            const int whole = GetGridRect().Width();
            clipped = m_bClipColWidth && m_pGridWnd && m_pGridWnd->IsWindowVisible() &&
                      whole - GetColsWidth(0, frozen, whole) <= 0;
        }
        return clipped == 1;
    };
    ROWCOL start = col;
    for (;;) {
        if (m_pHideCellsImp && m_pParam)
            start =
                std::max(floor, HiddenRunEdge(m_pParam->m_abHiddenCols, start, GetHeaderCols(), true, floor));
        if (m_pParam)
            start = std::min(start, ZeroRunEdge(start, floor, frozen, clippedAway, GetDefaultColWidth(),
                                                m_pParam->m_ColWidths, ColFactor()));
        if (start <= floor || GetColWidth(start - 1) != 0)
            return start;
        --start;
    }
}

// The column form of LastOfZeroHeightRows. A column that has a width, or lies past ceiling, is
// returned as it is, so callers may add the distance to the result without a further test.
ROWCOL CGXGridCore::LastOfZeroWidthCols(ROWCOL col, ROWCOL ceiling)
{
    if (col > ceiling || GetColWidth(col) != 0)
        return col;
    const ROWCOL frozen = GetFrozenCols();
    // Whether the frozen lines leave the scrollable ones of a shown window no room: measured once,
    // on the first question.
    int clipped = -1;
    auto clippedAway = [&] {
        if (clipped < 0) {
            const int whole = GetGridRect().Width();
            clipped = m_bClipColWidth && m_pGridWnd && m_pGridWnd->IsWindowVisible() &&
                      whole - GetColsWidth(0, frozen, whole) <= 0;
        }
        return clipped == 1;
    };
    ROWCOL end = col;
    for (;;) {
        if (m_pHideCellsImp && m_pParam)
            end = std::min(ceiling,
                           HiddenRunEdge(m_pParam->m_abHiddenCols, end, GetHeaderCols(), false, ceiling));
        if (m_pParam)
            end = std::max(end, ZeroRunEdge(end, ceiling, frozen, clippedAway, GetDefaultColWidth(),
                                            m_pParam->m_ColWidths, ColFactor()));
        if (end >= ceiling || GetColWidth(end + 1) != 0)
            return end;
        ++end;
    }
}

// A maximum of 0 means no limit. Otherwise the sum stops with the first row that takes it past the
// maximum, so the result can be larger: rows of 20 with a maximum of 50 give 60.
int CGXGridCore::GetRowsHeight(ROWCOL first, ROWCOL last, int maximum)
{
    int sum = 0;
    for (ROWCOL r = first; r <= last; ++r) {
        const int height = GetRowHeight(r);
        if (height == 0)
            r = LastOfZeroHeightRows(r, last); // a run of hidden rows adds nothing
        sum += height;
        if ((maximum && sum > maximum) || r == GX_INVALID || r == last)
            break;
    }
    return sum;
}

int CGXGridCore::GetColsWidth(ROWCOL first, ROWCOL last, int maximum)
{
    int sum = 0;
    for (ROWCOL c = first; c <= last; ++c) {
        const int width = GetColWidth(c);
        // A run of columns without width is passed whole. The jump ends at last at the furthest,
        // where the test below leaves the loop.
        if (width == 0)
            c = LastOfZeroWidthCols(c, last);
        sum += width;
        if ((maximum && sum > maximum) || c == GX_INVALID || c == last)
            break;
    }
    return sum;
}

// Takes displayed indices, not row numbers: GetRow maps the frozen rows to themselves and the
// later indices to the rows from the top row on. With 2 frozen rows and top row 50, index 3 is row
// 50. The sum ends early at the grid's last row.
int CGXGridCore::GetClientRowsHeight(ROWCOL first, ROWCOL last, int maximum)
{
    int sum = 0;
    const ROWCOL count = GetRowCount();
    const ROWCOL frozen = GetFrozenRows();
    for (ROWCOL i = first; i <= last; ++i) {
        ROWCOL row = GetRow(i);
        if (row > count)
            break;
        const int height = GetRowHeight(row);
        // Past the frozen rows client rows follow each other: a hidden run is passed whole.
        if (height == 0 && i > frozen) {
            const ROWCOL end = LastOfZeroHeightRows(row, count);
            // The run is found among row numbers and may reach beyond last, so the jump is cut to
            // stay within it. At index 3 with row 50, a run to row 59 and a last of 8, min(9, 5)
            // moves i to 8 and the loop ends.
            i += std::min<ROWCOL>(end - row, last - i);
        }
        sum += height;
        if ((maximum && sum > maximum) || i == GX_INVALID || i == last)
            break;
    }
    return sum;
}

int CGXGridCore::GetClientColsWidth(ROWCOL first, ROWCOL last, int maximum)
{
    int sum = 0;
    const ROWCOL count = GetColCount();
    const ROWCOL frozen = GetFrozenCols();
    for (ROWCOL i = first; i <= last; ++i) {
        ROWCOL col = GetCol(i);
        if (col > count)
            break;
        const int width = GetColWidth(col);
        // Frozen columns are taken singly, because a run that goes on past the last frozen column
        // may enter columns that are scrolled away and not displayed next.
        if (width == 0 && i > frozen) {
            const ROWCOL end = LastOfZeroWidthCols(col, count);
            i += std::min<ROWCOL>(end - col, last - i);
        }
        sum += width;
        if ((maximum && sum > maximum) || i == GX_INVALID || i == last)
            break;
    }
    return sum;
}

// The sum stops soon after twice the grid's height, so a far index gives a position beyond the
// grid and not its exact place. Index 0 is handled apart, since index - 1 has no meaning there.
int CGXGridCore::CalcTopOfClientRow(ROWCOL index)
{
    GXRect grid = GetGridRect();
    return grid.top + (index == 0 ? 0 : GetClientRowsHeight(0, index - 1, 2 * grid.Height()));
}

int CGXGridCore::CalcLeftOfClientCol(ROWCOL index)
{
    GXRect grid = GetGridRect();
    return grid.left + (index == 0 ? 0 : GetClientColsWidth(0, index - 1, 2 * grid.Width()));
}

// Returns a displayed index, not a row number; GetRow turns it into one. Points above the grid
// count as index 0, and points below the last row give GX_INVALID and leave edge unset.
ROWCOL CGXGridCore::CalcClientRowFromPt(int y, int* edge)
{
    GXRect grid = GetGridRect();
    if (y < grid.top) {
        if (edge)
            *edge = grid.top;
        return 0;
    }
    const ROWCOL count = GetRowCount();
    const ROWCOL frozen = GetFrozenRows();
    int top = grid.top;
    for (ROWCOL i = 0;; ++i) {
        ROWCOL row = GetRow(i);
        if (row > count || row == GX_INVALID)
            break;
        const int height = GetRowHeight(row);
        // Past the frozen rows a run of rows without height is passed in one step: none of them
        // but the grid's last row can hold the point.
        if (height == 0 && i > frozen) {
            const ROWCOL end = LastOfZeroHeightRows(row, count);
            i += end - row;
            row = end;
        }
        int bottom = top + height;
        // The bottom edge of the grid's last row still belongs to that row. With rows 0 to 2 of 20
        // pixels from 0, y = 60 gives index 2 and y = 61 gives GX_INVALID.
        bool last = GetRow(i + 1) > count;
        if (y < bottom || (last && y == bottom)) {
            if (edge)
                *edge = top;
            return i;
        }
        top = bottom;
    }
    return GX_INVALID;
}

// The column form of CalcClientRowFromPt, with the same treatment of points before the grid, on
// the last right edge and past the end.
ROWCOL CGXGridCore::CalcClientColFromPt(int x, int* edge)
{
    GXRect grid = GetGridRect();
    if (x < grid.left) {
        if (edge)
            *edge = grid.left;
        return 0;
    }
    const ROWCOL count = GetColCount();
    const ROWCOL frozen = GetFrozenCols();
    int left = grid.left;
    for (ROWCOL i = 0;; ++i) {
        ROWCOL col = GetCol(i);
        if (col > count || col == GX_INVALID)
            break;
        const int width = GetColWidth(col);
        // Both i and col move by the length of the run, so they keep naming the same column; left
        // stays as it is, because the run adds no width.
        if (width == 0 && i > frozen) {
            const ROWCOL end = LastOfZeroWidthCols(col, count);
            i += end - col;
            col = end;
        }
        int right = left + width;
        bool last = GetCol(i + 1) > count;
        if (x < right || (last && x == right)) {
            if (edge)
                *edge = left;
            return i;
        }
        left = right;
    }
    return GX_INVALID;
}

GXRect CGXGridCore::CalcRectFromClientRowCol(ROWCOL clientRow, ROWCOL clientCol)
{
    GXRect rect;
    rect.top = CalcTopOfClientRow(clientRow);
    rect.left = CalcLeftOfClientCol(clientCol);
    rect.bottom = rect.top + GetRowHeight(GetRow(clientRow));
    rect.right = rect.left + GetColWidth(GetCol(clientCol));
    // The cell is remembered as the starting point for CalcNextRectFromClientRowCol.
    m_nRectRow = clientRow;
    m_nRectCol = clientCol;
    m_rectLastCell = rect;
    return rect;
}

// Meant for walking cells towards higher rows and columns: going back, or having no remembered
// cell, leads to the full calculation. The remembered rectangle is not checked against the present
// sizes or scroll position, so it holds only while those stay the same.
GXRect CGXGridCore::CalcNextRectFromClientRowCol(ROWCOL clientRow, ROWCOL clientCol)
{
    if (m_nRectRow == GX_INVALID || m_nRectCol == GX_INVALID || clientRow < m_nRectRow ||
        clientCol < m_nRectCol)
        return CalcRectFromClientRowCol(clientRow, clientCol);
    const GXRect grid = GetGridRect();
    GXRect rect = m_rectLastCell;
    // Walking on from the last cell: its bottom (right) edge is the next row's (column's) top
    // (left); the sums stop where CalcTopOfClientRow's do, twice the grid's size from its edge.
    if (clientRow > m_nRectRow) {
        const int limit = 2 * grid.Height();
        // Going from index 3, which ends at 80, to index 6 adds the heights of 4 and 5; at 20
        // pixels each the new top is 120. For the next index the old bottom is the answer without
        // a sum.
        int top = rect.bottom;
        if (clientRow > m_nRectRow + 1 && top - grid.top <= limit)
            top += GetClientRowsHeight(m_nRectRow + 1, clientRow - 1, limit - (top - grid.top));
        rect.top = top;
        rect.bottom = top + GetRowHeight(GetRow(clientRow));
    }
    if (clientCol > m_nRectCol) {
        const int limit = 2 * grid.Width();
        int left = rect.right;
        if (clientCol > m_nRectCol + 1 && left - grid.left <= limit)
            left += GetClientColsWidth(m_nRectCol + 1, clientCol - 1, limit - (left - grid.left));
        rect.left = left;
        rect.right = left + GetColWidth(GetCol(clientCol));
    }
    m_nRectRow = clientRow;
    m_nRectCol = clientCol;
    m_rectLastCell = rect;
    return rect;
}

// On a false result clientRow, clientCol and cell keep what they held, because they are written
// after both searches have succeeded.
bool CGXGridCore::CalcClientRowColFromPt(int x, int y, ROWCOL& clientRow, ROWCOL& clientCol, GXRect* cell)
{
    // Negative coordinates are refused here, although the searches below would answer them with
    // index 0 when they lie before the grid.
    if (x < 0 || y < 0)
        return false;
    int top = 0, left = 0;
    const ROWCOL r = CalcClientRowFromPt(y, &top), c = CalcClientColFromPt(x, &left);
    if (r == GX_INVALID || c == GX_INVALID)
        return false;
    clientRow = r;
    clientCol = c;
    if (cell)
        *cell = GXRect{left, top, left + GetColWidth(GetCol(c)), top + GetRowHeight(GetRow(r))};
    return true;
}

// Unlike CalcClientRowColFromPt, this gives the last displayed row or column for a point past the
// end, so it fails for negative coordinates alone.
bool CGXGridCore::CalcClientRowColFromPtEx(int x, int y, ROWCOL& clientRow, ROWCOL& clientCol)
{
    if (x < 0 || y < 0)
        return false;
    // Past the end: the displayed index of the last row (column) that lies on the screen.
    auto lastClient = [](ROWCOL found, ROWCOL count, ROWCOL frozen, ROWCOL first) -> ROWCOL {
        if (found != GX_INVALID)
            return found;
        // With 100 rows, 2 of them frozen, and top row 91, the last index is 2 + 1 + (100 - 91) =
        // 12. When nothing scrollable is left, the last frozen line is the answer, or the last
        // line if there are fewer.
        return count <= frozen || first > count ? std::min(count, frozen) : frozen + 1 + (count - first);
    };
    clientRow = lastClient(CalcClientRowFromPt(y), GetRowCount(), GetFrozenRows(), GetTopRow());
    clientCol = lastClient(CalcClientColFromPt(x), GetColCount(), GetFrozenCols(), GetLeftCol());
    return true;
}

GXRect CGXGridCore::CalcRectFromRowCol(ROWCOL row, ROWCOL col)
{
    if (row > GetRowCount() || col > GetColCount())
        return GXRect{};
    return CalcRectFromRange(CGXRange(row, col, row, col));
}

ROWCOL CGXGridCore::CalcBottomRowFromRect(const GXRect& rect, bool* pastEnd)
{
    // A rectangle's bottom lies one past its last pixel, hence the - 1: with rows of 20 pixels
    // from 0, a bottom of 40 tests y = 39 and finds index 1, not 2.
    ROWCOL index = CalcClientRowFromPt(rect.bottom - 1);
    if (pastEnd)
        *pastEnd = index == GX_INVALID;
    // When the rows end before the rectangle does, the grid's last row is returned; pastEnd lets
    // the caller tell that from a real hit.
    return index == GX_INVALID ? GetRowCount() : GetRow(index);
}

ROWCOL CGXGridCore::CalcRightColFromRect(const GXRect& rect, bool* pastEnd)
{
    ROWCOL index = CalcClientColFromPt(rect.right - 1);
    if (pastEnd)
        *pastEnd = index == GX_INVALID;
    return index == GX_INVALID ? GetColCount() : GetCol(index);
}

void CGXGridCore::CalcBottomRightFromRect(const GXRect& rect, ROWCOL& bottom, ROWCOL& right)
{
    bottom = CalcBottomRowFromRect(rect);
    right = CalcRightColFromRect(rect);
}

GXRect CGXGridCore::CalcRectBelowRow(ROWCOL row)
{
    GXRect rect = GetGridRect();
    // Row 0 is measured from the grid's own top; a scrolled-away row leaves the frozen rows above.
    int edge = rect.top + GetRowHeight(0);
    if (row > 0) {
        const ROWCOL frozen = GetFrozenRows();
        // GetClientRow gives 0 for a row that has scrolled away, which would place the edge near
        // the header, so this case is measured from the first scrollable row instead.
        if (row > frozen && row < GetTopRow())
            edge = CalcTopOfClientRow(frozen + 1);
        else
            edge = CalcTopOfClientRow(GetClientRow(row)) + GetRowHeight(row);
    }
    // A row beyond the grid gives an edge past its bottom; the min then leaves a rectangle of
    // height 0 and not a negative one.
    rect.top = std::min(edge, rect.bottom);
    return rect;
}

// The column form of CalcRectBelowRow: column 0 is measured from the grid's left, and a
// scrolled-away column leaves the frozen ones on the left out of the result.
GXRect CGXGridCore::CalcRectRightOfCol(ROWCOL col)
{
    GXRect rect = GetGridRect();
    int edge = rect.left + GetColWidth(0);
    if (col > 0) {
        const ROWCOL frozen = GetFrozenCols();
        if (col > frozen && col < GetLeftCol())
            edge = CalcLeftOfClientCol(frozen + 1);
        else
            edge = CalcLeftOfClientCol(GetClientCol(col)) + GetColWidth(col);
    }
    rect.left = std::min(edge, rect.right);
    return rect;
}

// Worked out on the first question and kept until it is reset to GX_INVALID. Code that changes
// sizes must therefore forget it, as the size updates above do through ForgetLastVisible.
ROWCOL CGXGridCore::GetLastVisibleRow()
{
    if (m_nLastVisibleRow == GX_INVALID)
        m_nLastVisibleRow = CalcBottomRowFromRect(GetGridRect());
    return m_nLastVisibleRow;
}

ROWCOL CGXGridCore::GetLastVisibleCol()
{
    if (m_nLastVisibleCol == GX_INVALID)
        m_nLastVisibleCol = CalcRightColFromRect(GetGridRect());
    return m_nLastVisibleCol;
}

// Accepts the corners in either order and returns an empty rectangle for a range that lies out of
// view. The scrolled-away parts are trimmed first, then the rest is measured in displayed indices.
GXRect CGXGridCore::CalcRectFromRowColEx(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, bool unbounded)
{
    if (top > bottom)
        std::swap(top, bottom);
    if (left > right)
        std::swap(left, right);
    const ROWCOL frozenRows = GetFrozenRows(), frozenCols = GetFrozenCols();
    const ROWCOL topRow = GetTopRow(), leftCol = GetLeftCol();
    // Wholly in the scrolled part and scrolled away before the top row (left column).
    if ((top > frozenRows && bottom < topRow) || (left > frozenCols && right < leftCol))
        return GXRect{};
    // A first row (column) that has scrolled away starts at the top row (left column).
    ROWCOL firstRow = GetClientRow(top), firstCol = GetClientCol(left);
    // With 2 frozen rows and top row 50, rows 40 to 60 begin at row 50, which is index 3. An index
    // of 0 for a row other than 0 is the sign that it has scrolled away.
    if (firstRow == 0 && top != 0)
        firstRow = GetClientRow(topRow);
    if (firstCol == 0 && left != 0)
        firstCol = GetClientCol(leftCol);
    // This shortcut uses the last visible row and column if they are already known and does not
    // work them out. It is left out for printing.
    if (!m_bPrinting && ((m_nLastVisibleRow != GX_INVALID && GetClientRow(m_nLastVisibleRow) < firstRow) ||
                         (m_nLastVisibleCol != GX_INVALID && GetClientCol(m_nLastVisibleCol) < firstCol)))
        return GXRect{};
    // A last row (column) that has scrolled away ends at the last frozen one.
    if (bottom > frozenRows && bottom < topRow)
        bottom = frozenRows;
    if (right > frozenCols && right < leftCol)
        right = frozenCols;
    // Taken after the trimming above, so bottom is displayed if it was scrolled away: with 2
    // frozen rows and top row 50, rows 1 to 30 end at row 2.
    const ROWCOL lastRow = GetClientRow(bottom), lastCol = GetClientCol(right);
    const GXRect grid = GetGridRect();
    // A maximum of 0 lifts the limit from the sums, so unbounded gives the true extent of a range
    // much larger than the grid.
    const int maxHeight = unbounded ? 0 : 2 * grid.Height(), maxWidth = unbounded ? 0 : 2 * grid.Width();
    GXRect rect;
    rect.top = grid.top + (firstRow == 0 ? 0 : GetClientRowsHeight(0, firstRow - 1, maxHeight));
    rect.left = grid.left + (firstCol == 0 ? 0 : GetClientColsWidth(0, firstCol - 1, maxWidth));
    rect.bottom = rect.top + (lastRow < firstRow ? 0 : GetClientRowsHeight(firstRow, lastRow, maxHeight));
    rect.right = rect.left + (lastCol < firstCol ? 0 : GetClientColsWidth(firstCol, lastCol, maxWidth));
    return rect;
}

GXRect CGXGridCore::CalcCoveredRect(const CGXRange& range)
{
    CGXRange r = ExpandCoveredCells(range);
    // A range of whole rows gets real column bounds here, since CalcRectFromRowColEx works with
    // four plain indices. A table range passes through both blocks and ends up with the whole
    // grid.
    if (r.IsRows() || r.IsTable()) {
        r.left = 0;
        r.right = GetColCount();
    }
    if (r.IsCols() || r.IsTable()) {
        r.top = 0;
        r.bottom = GetRowCount();
    }
    return CalcRectFromRowColEx(r.top, r.left, r.bottom, r.right);
}

GXRect CGXGridCore::CalcRectFromRange(const CGXRange& range)
{
    // The expansions are nested: floated cells first, then merged cells around that result, then
    // covered cells in CalcCoveredRect, so each one sees the range the one before has widened.
    return CalcCoveredRect(ExpandMergedCells(ExpandFloatedCells(range)));
}

// A cell within a covered range gets the rectangle of that whole range. Floated and merged cells
// are not looked at here, unlike in CalcRectFromRange.
GXRect CGXGridCore::CalcCoveredRectFromRowCol(ROWCOL row, ROWCOL col)
{
    CGXRange covered;
    if (GetCoveredCellsRowCol(row, col, covered))
        return CalcRectFromRowColEx(covered.top, covered.left, covered.bottom, covered.right);
    return CalcRectFromRowColEx(row, col, row, col);
}
