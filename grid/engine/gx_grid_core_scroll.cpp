// Scrolling the grid by rows and columns, bringing cells into view and the scaled scroll bars.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"

namespace {
// Scroll bars hold positions up to this.
constexpr ROWCOL kMaxScrollPos = 32767;

void AddOnce(std::vector<CGXRange>& ranges, const CGXRange& range)
{
    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end())
        ranges.push_back(range);
}
} // namespace

std::vector<CGXRange> CGXGridCore::MergedAcrossFrozenEdge(bool rows)
{
    std::vector<CGXRange> across;
    if ((GetMergeCellsMode() & 3) == 0 || !m_pMergeCellsImp)
        return across;
    // The lines shown along the edge: the frozen ones and those from the first scrolled one to the
    // last one shown.
    const ROWCOL edge = rows ? GetFrozenRows() : GetFrozenCols();
    const ROWCOL frozen = rows ? GetFrozenCols() : GetFrozenRows();
    const ROWCOL first = rows ? m_nLeftCol : m_nTopRow;
    const ROWCOL last = rows ? GetLastVisibleCol() : GetLastVisibleRow();
    auto note = [&](ROWCOL line) {
        CGXRange range;
        if (rows ? GetMergedCellsRowCol(edge, line, range) && range.bottom > edge
                 : GetMergedCellsRowCol(line, edge, range) && range.right > edge)
            AddOnce(across, range);
    };
    for (ROWCOL line = 0; line <= frozen; ++line)
        note(line);
    for (ROWCOL line = std::max(first, frozen + 1); line <= last && line != GX_INVALID; ++line) {
        note(line);
        if (line == last)
            break;
    }
    return across;
}

void CGXGridCore::RepaintMergedAcrossFrozenEdge(const std::vector<CGXRange>& across)
{
    if (!m_pGridWnd || !m_bInitDone)
        return;
    for (const CGXRange& range : across) {
        const GXRect rect = CalcRectFromRowColEx(range.top, range.left, range.bottom, range.right);
        if (rect.IsEmpty())
            continue;
        m_pGridWnd->Invalidate(&rect, true);
        UpdateNow();
    }
}

void CGXGridCore::SetScrollBarMode(int bar, int mode, bool now)
{
    if (bar == GX_SB_VERT || bar == GX_SB_BOTH)
        m_nVScrollMode = mode;
    if (bar == GX_SB_HORZ || bar == GX_SB_BOTH)
        m_nHScrollMode = mode;
    if (!now || !m_pGridWnd)
        return;
    if (mode == 0)
        m_pGridWnd->ShowScrollBar(bar, false);
    else if (mode & 1)
        m_pGridWnd->ShowScrollBar(bar, true);
    else if (mode & 2)
        UpdateScrollbars();
}

// The bar holds rows (columns) divided by the scale: positions are written as row ÷ scale and read
// as position × scale, the range's two ends alike, so that what a bar reports is what was written.
void CGXGridCore::SetScrollRange(int bar, ROWCOL min, ROWCOL max, bool)
{
    const int mode = IsScrollBarActive(bar);
    if (mode == 0 || !m_pGridWnd)
        return;
    ROWCOL& scale = bar == GX_SB_VERT ? m_nVScrollScale : m_nHScrollScale;
    ROWCOL page = 0;
    if (mode & 8) {
        // The thumb shows the visible part: the range runs to the count.
        const ROWCOL count = bar == GX_SB_VERT ? GetRowCount() : GetColCount();
        page = count >= max ? count - max + 1 : 0;
        max = count;
    }
    // The scale comes from the end the bar is given, so that no value it sees passes 32767.
    scale = max / kMaxScrollPos + 1;
    page /= scale;
    max /= scale;
    min /= scale;
    if (max < min) {
        min = max;
        page = 1;
    }
    m_pGridWnd->SetScrollRange(bar, static_cast<int>(min), static_cast<int>(max), static_cast<int>(page));
    m_bScrollRangeWritten = true;
}

ROWCOL CGXGridCore::SetScrollPos(int bar, ROWCOL pos, bool)
{
    if (!m_pGridWnd)
        return 0;
    ROWCOL scale = GetScrollScale(bar);
    // A scale from an older, smaller range could give more than a bar holds: keep to its limit.
    int old = m_pGridWnd->SetScrollPos(
        bar, static_cast<int>(std::min(kMaxScrollPos, pos < scale ? 0 : pos / scale)));
    return static_cast<ROWCOL>(std::max(0, old)) * scale;
}

ROWCOL CGXGridCore::GetScrollPos(int bar) const
{
    if (!m_pGridWnd)
        return 0;
    return static_cast<ROWCOL>(std::max(0, m_pGridWnd->GetScrollPos(bar))) * GetScrollScale(bar);
}

void CGXGridCore::GetScrollRange(int bar, ROWCOL& min, ROWCOL& max) const
{
    int lo = 0, hi = 0;
    if (m_pGridWnd)
        m_pGridWnd->GetScrollRange(bar, lo, hi);
    ROWCOL scale = GetScrollScale(bar);
    min = static_cast<ROWCOL>(std::max(0, lo)) * scale;
    max = static_cast<ROWCOL>(std::max(0, hi)) * scale;
}

bool CGXGridCore::LockScrollbars(bool lock)
{
    bool old = m_bScrollbarsLocked;
    m_bScrollbarsLocked = lock;
    if (!lock)
        UpdateScrollbars();
    return old;
}

void CGXGridCore::UpdateScrollbars(bool redraw, bool onlyIfCountsChanged)
{
    if (!m_bInitDone || m_bUpdatingScrollbars || m_bScrollbarsLocked ||
        (m_pParam && m_pParam->m_bLockUpdate) || !m_pGridWnd)
        return;
    // A hidden pane of a splitter window waits for its first current cell.
    if (!m_bSplitterUpdate && !m_pGridWnd->IsWindowVisible() && GetSplitterParent())
        return;
    if (m_bPrinting) {
        m_pGridWnd->ShowScrollBar(GX_SB_BOTH, false);
        return;
    }
    if ((m_nVScrollMode == 0 && m_nHScrollMode == 0) || m_pGridWnd->GetClientRect().IsEmpty())
        return;
    const ROWCOL rows = m_nVScrollMode ? GetRowCount() : 0, cols = m_nHScrollMode ? GetColCount() : 0;
    if (onlyIfCountsChanged && rows == m_nScrollbarRows && cols == m_nScrollbarCols)
        return;
    ForgetLastVisible();
    GXRect grid = GetGridRect();
    // Highest top row: the last rows that still fill the area below the frozen ones.
    const ROWCOL frozenRows = GetFrozenRows();
    int area = grid.Height() - GetRowsHeight(0, frozenRows);
    ROWCOL highestRow = rows;
    std::int64_t sum = 0;
    for (ROWCOL r = rows; r > frozenRows; --r) {
        const int height = GetRowHeight(r);
        if (height == 0)
            r = FirstOfZeroHeightRows(r, frozenRows + 1); // hidden rows take no room
        sum += height;
        if (sum > area)
            break;
        highestRow = r;
    }
    const ROWCOL frozenCols = GetFrozenCols();
    area = grid.Width() - GetColsWidth(0, frozenCols);
    ROWCOL highestCol = cols;
    sum = 0;
    for (ROWCOL c = cols; c > frozenCols; --c) {
        const int width = GetColWidth(c);
        if (width == 0)
            c = FirstOfZeroWidthCols(c, frozenCols + 1);
        sum += width;
        if (sum > area)
            break;
        highestCol = c;
    }
    // Mode bit 8: the top row (left column) never stays past the last one that fills the grid.
    if ((m_nVScrollMode & 8) && m_nTopRow > std::max(highestRow, frozenRows + 1))
        SetTopRow(std::max(highestRow, frozenRows + 1), GX_UPDATENOW);
    if ((m_nHScrollMode & 8) && m_nLeftCol > std::max(highestCol, frozenCols + 1))
        SetLeftCol(std::max(highestCol, frozenCols + 1), GX_UPDATENOW);
    m_bUpdatingScrollbars = true;
    const bool vShown = m_bVScrollShown, hShown = m_bHScrollShown;
    auto handle = [&](int bar, int mode, ROWCOL first, ROWCOL highest, ROWCOL pos, bool& shown) {
        if (mode == 0) {
            m_pGridWnd->ShowScrollBar(bar, false);
            shown = false;
            return;
        }
        const bool show = (mode & 1) || first < pos || first < highest;
        if ((mode & 3) && !show) {
            m_pGridWnd->ShowScrollBar(bar, false);
            shown = false;
            return;
        }
        SetScrollRange(bar, first, std::max(first, highest));
        SetScrollPos(bar, pos);
        if (mode & 3) {
            m_pGridWnd->ShowScrollBar(bar, true);
            shown = true;
        }
    };
    handle(GX_SB_VERT, m_nVScrollMode, frozenRows + 1, highestRow, m_nTopRow, m_bVScrollShown);
    handle(GX_SB_HORZ, m_nHScrollMode, frozenCols + 1, highestCol, m_nLeftCol, m_bHScrollShown);
    if (!redraw && (vShown != m_bVScrollShown || hShown != m_bHScrollShown)) {
        // No remains of a bar that came or went may stay on the screen.
        UpdateNow();
        const GXRect client = m_pGridWnd->GetClientRect();
        GXRect bottom = client, right = client;
        bottom.top = client.bottom - 2 * platform::GetSystemMetrics(platform::SM_CYHSCROLL);
        right.left = client.right - 2 * platform::GetSystemMetrics(platform::SM_CXVSCROLL);
        Invalidate(&bottom, true);
        Invalidate(&right, true);
        UpdateNow();
    }
    if (m_nVScrollMode & 3 ? m_bVScrollShown : m_nVScrollMode != 0)
        SetScrollPos(GX_SB_VERT, m_nTopRow);
    if (m_nHScrollMode & 3 ? m_bHScrollShown : m_nHScrollMode != 0)
        SetScrollPos(GX_SB_HORZ, m_nLeftCol);
    m_bUpdatingScrollbars = false;
    m_nScrollbarRows = rows;
    m_nScrollbarCols = cols;
}

bool CGXGridCore::ScrollGrid(int direction, ROWCOL count)
{
    if (direction != GX_UP && direction != GX_DOWN && direction != GX_LEFT && direction != GX_RIGHT)
        return false;
    // While the grid scrolls, the strip it paints keeps the drawing objects and the styles of the
    // old top row and left column. Both are let go when the scroll ends, also by an exception.
    // A scroll within a move of the current cell gives the move its own kept lines back.
    struct KeepWhileScrolling {
        CGXGridCore& grid;
        const ROWCOL row1, row2, col1, col2;
        explicit KeepWhileScrolling(CGXGridCore& g)
            : grid(g), row1(g.m_nKeepRow1), row2(g.m_nKeepRow2), col1(g.m_nKeepCol1), col2(g.m_nKeepCol2)
        {
            grid.m_bKeepGDIObjects = true;
            grid.m_nKeepRow1 = grid.m_nKeepRow2 = grid.m_nTopRow;
            grid.m_nKeepCol1 = grid.m_nKeepCol2 = grid.m_nLeftCol;
        }
        ~KeepWhileScrolling()
        {
            grid.m_bKeepGDIObjects = false;
            grid.m_nKeepRow1 = row1;
            grid.m_nKeepRow2 = row2;
            grid.m_nKeepCol1 = col1;
            grid.m_nKeepCol2 = col2;
        }
        KeepWhileScrolling(const KeepWhileScrolling&) = delete;
        KeepWhileScrolling& operator=(const KeepWhileScrolling&) = delete;
    } keep(*this);
    if (direction == GX_UP || direction == GX_DOWN)
        return ScrollRows(direction, count);
    return ScrollCols(direction, count);
}

bool CGXGridCore::DoScroll(int direction, ROWCOL count)
{
    const bool scrolled = ScrollGrid(direction, count);
    if (SendsHint(true))
        m_pUpdateHintImp->HintSyncScroll(this, direction);
    return scrolled;
}

bool CGXGridCore::HideControlScrolledAway(bool vertical, int delta, const GXRect& area)
{
    CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr;
    if (!control || !control->IsActive() ||
        (vertical ? m_nCurrentRow <= GetFrozenRows() : m_nCurrentCol <= GetFrozenCols()))
        return false;
    // The cell's own top-left corner, not that of a block it spans.
    const GXRect cell = CalcRectFromRowColEx(m_nCurrentRow, m_nCurrentCol, m_nCurrentRow, m_nCurrentCol);
    // The part of the area whose pixels stay on the screen, before the move.
    const int from = vertical ? area.top : area.left, to = vertical ? area.bottom : area.right;
    const int keepFrom = delta < 0 ? from - delta : from, keepTo = delta > 0 ? to - delta : to;
    const int corner = vertical ? cell.top : cell.left;
    if (!cell.IsEmpty() && corner >= keepFrom && corner < keepTo)
        return false;
    control->Hide();
    // A covered block may stay partly in view under the frozen rows or columns: its editor shows
    // there once the block is painted again.
    CGXRange block;
    return GetCoveredCellsRowCol(m_nCurrentRow, m_nCurrentCol, block) != nullptr;
}

void CGXGridCore::PlaceControlAfterScroll(bool place)
{
    if (!place || !m_pGridWnd || !m_bInitDone || !m_bCurrentCell)
        return;
    const GXRect block = CalcCoveredRectFromRowCol(m_nCurrentRow, m_nCurrentCol);
    if (!block.IsEmpty())
        m_pGridWnd->Invalidate(&block, true);
}

bool CGXGridCore::ScrollRows(int direction, ROWCOL count)
{
    ForgetLastVisible();
    GXRect grid = GetGridRect();
    const ROWCOL frozen = GetFrozenRows(), rows = GetRowCount();
    GXRect area = grid;
    area.top = grid.top + GetRowsHeight(0, frozen);
    const ROWCOL top = m_nTopRow;
    ROWCOL newTop = top;
    if (direction == GX_UP) {
        newTop = top - std::min(count, top - (frozen + 1));
        if (newTop > frozen + 1 && GetRowHeight(newTop - 1) == 0)
            newTop = FirstOfZeroHeightRows(newTop - 1, frozen + 1);
    } else {
        PrepareRowCol(rows, 0);
        ROWCOL highest = rows;
        int sum = 0;
        for (ROWCOL r = rows; r > frozen; --r) {
            const int size = GetRowHeight(r);
            if (size == 0)
                r = FirstOfZeroHeightRows(r, frozen + 1);
            sum += size;
            if (sum > area.Height())
                break;
            highest = r;
        }
        highest = std::max(highest, frozen + 1);
        if (top >= highest)
            return false;
        count = std::min(count, highest - top);
        // Hidden rows at the end of the rows scrolled out go along with them.
        if (count < highest - top && GetRowHeight(top + count - 1) == 0)
            count = std::min<ROWCOL>(highest - top, LastOfZeroHeightRows(top + count - 1, highest) + 2 - top);
        newTop = top + count;
    }
    if (newTop == top)
        return false;
    ReservedFeatureB9();
    if (!OnTopRowChange(newTop))
        return false;
    // A running fill takes its frame off the screen before the cells move under it.
    if ((m_nMouseAction & GX_MOUSEACTION_FILL) && m_pExcelLikeFillImp) {
        m_pExcelLikeFillImp->EraseFillFrame(this);
        if (m_pGridWnd)
            m_pGridWnd->UpdateWindow();
    }
    // The selection frame is taken away where it was and drawn again where it goes.
    DrawSelectionFrame(nullptr);
    // A merged block across the frozen edge would be torn by moving the window contents: it is
    // painted again after the scroll.
    const std::vector<CGXRange> across = MergedAcrossFrozenEdge(true);
    int dy = direction == GX_UP ? GetRowsHeight(newTop, top - 1, area.Height() + 1)
                                : -GetRowsHeight(top, newTop - 1, area.Height() + 1);
    const bool placeControl =
        HideControlScrolledAway(true, std::abs(dy) < area.Height() ? dy : area.Height(), area);
    m_nTopRow = newTop;
    ForgetLastVisible();
    if (m_pGridWnd && m_bInitDone) {
        if (dy != 0 && std::abs(dy) < area.Height()) {
            m_pGridWnd->ScrollWindow(0, dy, area);
            ScrolledOverlays(0, dy);
            GXRect strip = area;
            if (dy > 0)
                strip.bottom = area.top + dy;
            else
                strip.top = area.bottom + dy;
            m_pGridWnd->Invalidate(&strip, true);
        } else {
            m_pGridWnd->Invalidate(&area, true);
            // Every row of the scrolling part is another one now: a row's insertion line goes.
            ReplacedScrollingPart(true);
        }
    }
    PlaceControlAfterScroll(placeControl);
    DrawSelectionFrame(nullptr);
    SetScrollPos(GX_SB_VERT, newTop);
    if (direction == GX_UP && (m_nVScrollMode & 2) && newTop == frozen + 1)
        UpdateScrollbars();
    OnTopRowChanged();
    if (!m_bDeferScrollUpdate)
        UpdateNow();
    RepaintMergedAcrossFrozenEdge(across);
    return true;
}

bool CGXGridCore::ScrollCols(int direction, ROWCOL count)
{
    ForgetLastVisible();
    GXRect grid = GetGridRect();
    const ROWCOL frozen = GetFrozenCols(), cols = GetColCount();
    GXRect area = grid;
    area.left = grid.left + GetColsWidth(0, frozen);
    const ROWCOL left = m_nLeftCol;
    ROWCOL newLeft = left;
    if (direction == GX_LEFT) {
        newLeft = left - std::min(count, left - (frozen + 1));
        if (newLeft > frozen + 1 && GetColWidth(newLeft - 1) == 0)
            newLeft = FirstOfZeroWidthCols(newLeft - 1, frozen + 1);
    } else {
        PrepareRowCol(0, cols);
        ROWCOL highest = cols;
        int sum = 0;
        for (ROWCOL c = cols; c > frozen; --c) {
            const int size = GetColWidth(c);
            if (size == 0)
                c = FirstOfZeroWidthCols(c, frozen + 1);
            sum += size;
            if (sum > area.Width())
                break;
            highest = c;
        }
        highest = std::max(highest, frozen + 1);
        if (left >= highest)
            return false;
        count = std::min(count, highest - left);
        if (count < highest - left && GetColWidth(left + count - 1) == 0)
            count =
                std::min<ROWCOL>(highest - left, LastOfZeroWidthCols(left + count - 1, highest) + 2 - left);
        newLeft = left + count;
    }
    if (newLeft == left)
        return false;
    ReservedFeatureB9();
    if (!OnLeftColChange(newLeft))
        return false;
    // A running fill takes its frame off the screen before the cells move under it.
    if ((m_nMouseAction & GX_MOUSEACTION_FILL) && m_pExcelLikeFillImp) {
        m_pExcelLikeFillImp->EraseFillFrame(this);
        if (m_pGridWnd)
            m_pGridWnd->UpdateWindow();
    }
    DrawSelectionFrame(nullptr);
    const std::vector<CGXRange> across = MergedAcrossFrozenEdge(false);
    int dx = direction == GX_LEFT ? GetColsWidth(newLeft, left - 1, area.Width() + 1)
                                  : -GetColsWidth(left, newLeft - 1, area.Width() + 1);
    const bool placeControl =
        HideControlScrolledAway(false, std::abs(dx) < area.Width() ? dx : area.Width(), area);
    m_nLeftCol = newLeft;
    ForgetLastVisible();
    if (m_pGridWnd && m_bInitDone) {
        if (dx != 0 && std::abs(dx) < area.Width()) {
            m_pGridWnd->ScrollWindow(dx, 0, area);
            ScrolledOverlays(dx, 0);
            GXRect strip = area;
            if (dx > 0)
                strip.right = area.left + dx;
            else
                strip.left = area.right + dx;
            m_pGridWnd->Invalidate(&strip, true);
        } else {
            m_pGridWnd->Invalidate(&area, true);
            ReplacedScrollingPart(false);
        }
    }
    PlaceControlAfterScroll(placeControl);
    DrawSelectionFrame(nullptr);
    SetScrollPos(GX_SB_HORZ, newLeft);
    if (direction == GX_LEFT && (m_nHScrollMode & 2) && newLeft == frozen + 1)
        UpdateScrollbars();
    OnLeftColChanged();
    if (!m_bDeferScrollUpdate)
        UpdateNow();
    RepaintMergedAcrossFrozenEdge(across);
    return true;
}

bool CGXGridCore::ScrollCellInView(ROWCOL row, ROWCOL col, int flags, bool floatCell)
{
    GXRect grid = GetGridRect();
    const ROWCOL rows = GetRowCount(), cols = GetColCount();
    const ROWCOL oldTop = m_nTopRow, oldLeft = m_nLeftCol;
    const ROWCOL frozenRows = GetFrozenRows(), frozenCols = GetFrozenCols();
    // A frozen cell whose covered (or floated) range reaches into the scrolled part: that part's
    // first row or column is what must be shown.
    const auto reachIn = [&](const CGXRange& range, ROWCOL& r, ROWCOL& c) {
        if (r <= frozenRows && range.bottom > frozenRows)
            r = frozenRows + 1;
        if (c <= frozenCols && range.right > frozenCols)
            c = frozenCols + 1;
    };
    {
        const ROWCOL cellRow = row, cellCol = col;
        CGXRange range;
        if (GetCoveredCellsRowCol(cellRow, cellCol, range))
            reachIn(range, row, col);
        if (floatCell && GetFloatedCellsRowCol(cellRow, cellCol, range))
            reachIn(range, row, col);
    }
    if (row > frozenRows && row <= rows) {
        if (row < m_nTopRow) {
            SetTopRow(row, flags);
        } else {
            // Rows past the last one that fits need scrolling; that one only when it is cut.
            const ROWCOL lastFit = GetLastVisibleRow();
            if (row > lastFit ||
                (row == lastFit && CalcTopOfClientRow(GetClientRow(row)) + GetRowHeight(row) > grid.bottom)) {
                if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
                    control->OnGridWndMsg(GX_WM_VSCROLL);
                int sum = GetRowsHeight(0, frozenRows) + GetRowHeight(row);
                ROWCOL top = row;
                while (top - 1 > frozenRows && sum + GetRowHeight(top - 1) <= grid.Height()) {
                    const int height = GetRowHeight(top - 1);
                    top = height == 0 ? FirstOfZeroHeightRows(top - 1, frozenRows + 1) : top - 1;
                    sum += height;
                }
                SetTopRow(std::min(top, rows), flags);
            }
        }
    }
    if (col > frozenCols && col <= cols) {
        if (col < m_nLeftCol) {
            SetLeftCol(col, flags);
        } else {
            const ROWCOL lastFit = GetLastVisibleCol();
            if (col > lastFit ||
                (col == lastFit && CalcLeftOfClientCol(GetClientCol(col)) + GetColWidth(col) > grid.right)) {
                if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
                    control->OnGridWndMsg(GX_WM_HSCROLL);
                int sum = GetColsWidth(0, frozenCols) + GetColWidth(col);
                ROWCOL left = col;
                while (left - 1 > frozenCols && sum + GetColWidth(left - 1) <= grid.Width()) {
                    const int width = GetColWidth(left - 1);
                    left = width == 0 ? FirstOfZeroWidthCols(left - 1, frozenCols + 1) : left - 1;
                    sum += width;
                }
                SetLeftCol(std::min(left, cols), flags);
            }
        }
    }
    if (flags & (GX_UPDATENOW | GX_SMART))
        UpdateNow();
    return m_nTopRow != oldTop || m_nLeftCol != oldLeft;
}

namespace {
// The scroll handling of one bar: rows (vertical) or columns (horizontal).
struct BarAxis {
    bool vertical;
    ROWCOL Count(CGXGridCore& g) const { return vertical ? g.GetRowCount() : g.GetColCount(); }
    ROWCOL Frozen(CGXGridCore& g) const { return vertical ? g.GetFrozenRows() : g.GetFrozenCols(); }
    ROWCOL First(CGXGridCore& g) const { return vertical ? g.GetTopRow() : g.GetLeftCol(); }
    int Size(CGXGridCore& g, ROWCOL i) const { return vertical ? g.GetRowHeight(i) : g.GetColWidth(i); }
    ROWCOL FirstOfZero(CGXGridCore& g, ROWCOL i) const
    {
        return vertical ? g.FirstOfZeroHeightRows(i, 1) : g.FirstOfZeroWidthCols(i, 1);
    }
    int Sizes(CGXGridCore& g, ROWCOL a, ROWCOL b, int maximum = 0) const
    {
        return vertical ? g.GetRowsHeight(a, b, maximum) : g.GetColsWidth(a, b, maximum);
    }
    int Extent(const GXRect& r) const { return vertical ? r.Height() : r.Width(); }
    ROWCOL LastFitting(CGXGridCore& g) const
    {
        return vertical ? g.CalcBottomRowFromRect(g.GetGridRect()) : g.CalcRightColFromRect(g.GetGridRect());
    }
    int Back() const { return vertical ? GX_UP : GX_LEFT; }
    int Forward() const { return vertical ? GX_DOWN : GX_RIGHT; }
};

bool HandleScroll(CGXGridCore& g, const BarAxis& axis, unsigned code, int position, ROWCOL scale)
{
    const ROWCOL count = axis.Count(g), frozen = axis.Frozen(g);
    if (count == 0 || frozen + 1 >= count)
        return false;
    const ROWCOL first = axis.First(g);
    // A thumb position stands for position × scale, as the core wrote it (below the first
    // scrollable row counts as that row).
    const ROWCOL pos = position < 0 ? 0 : static_cast<ROWCOL>(position);
    const std::uint64_t converted =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(pos) * scale, frozen + 1);
    const ROWCOL target = static_cast<ROWCOL>(std::min<std::uint64_t>(converted, count));
    switch (code) {
    case GX_SB_LINEUP:
        g.ScrollGrid(axis.Back(), 1);
        break;
    case GX_SB_LINEDOWN:
        g.ScrollGrid(axis.Forward(), 1);
        break;
    case GX_SB_PAGEUP:
        if (first >= 2) {
            const int area = axis.Extent(g.GetGridRect()) - axis.Sizes(g, 0, frozen);
            int sum = axis.Size(g, first);
            ROWCOL n = 0;
            for (ROWCOL r = first - 1; r >= 1 && sum < area; --r) {
                const int size = axis.Size(g, r);
                if (size == 0) {
                    const ROWCOL start = axis.FirstOfZero(g, r);
                    n += r - start;
                    r = start;
                }
                sum += size;
                ++n;
            }
            g.ScrollGrid(axis.Back(), std::max<ROWCOL>(n, 1));
        }
        break;
    case GX_SB_PAGEDOWN:
        if (first < count) {
            const ROWCOL last = axis.LastFitting(g);
            if (last >= first)
                g.ScrollGrid(axis.Forward(), std::max<ROWCOL>(last - first, 1));
        }
        break;
    case GX_SB_THUMBTRACK:
        if (g.GetParam() && !g.GetParam()->m_bThumbTrack)
            break;
        [[fallthrough]];
    case GX_SB_THUMBPOSITION:
        // Only a shown row (column) between the thumb's and the top one is worth a scroll.
        if (target == first || axis.Sizes(g, std::min(target, first), std::max(target, first) - 1, 1) == 0)
            break;
        if (target > first)
            g.ScrollGrid(axis.Forward(), target - first);
        else if (target < first)
            g.ScrollGrid(axis.Back(), first - target);
        break;
    case GX_SB_TOP:
        if (first > 1)
            g.ScrollGrid(axis.Back(), first - 1);
        break;
    case GX_SB_BOTTOM:
        if (count > first)
            g.ScrollGrid(axis.Forward(), count - first);
        break;
    default:
        break;
    }
    return true;
}
} // namespace

bool CGXGridCore::OnGridVScroll(unsigned code, int position, GXWindowHandle)
{
    if (code == GX_SB_ENDSCROLL)
        m_bAutoScrollStop = true;
    if (!m_bInitDone || m_nDrawingNesting > 0)
        return false;
    // The current cell's control hears the scroll first (a drop-down closes, an editor over the
    // frozen edge stores itself).
    if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
        control->OnGridWndMsg(GX_WM_VSCROLL);
    return HandleScroll(*this, BarAxis{true}, code, position, GetScrollScale(GX_SB_VERT));
}

bool CGXGridCore::OnGridHScroll(unsigned code, int position, GXWindowHandle)
{
    if (code == GX_SB_ENDSCROLL)
        m_bAutoScrollStop = true;
    if (!m_bInitDone || m_nDrawingNesting > 0)
        return false;
    // The current cell's control hears the scroll first (a drop-down closes, an editor over the
    // frozen edge stores itself).
    if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
        control->OnGridWndMsg(GX_WM_HSCROLL);
    return HandleScroll(*this, BarAxis{false}, code, position, GetScrollScale(GX_SB_HORZ));
}

void CGXGridCore::StartAutoScroll(bool capture, int direction, int speed)
{
    m_nAutoScrollDirection = direction;
    m_nAutoScrollSpeed = speed;
    m_bAutoScrollStop = false;
    m_bAutoScroll = true;
    if (!m_pGridWnd) {
        m_bAutoScroll = false;
        return;
    }
    if (capture)
        m_pGridWnd->SetCapture();
    if (!m_pGridWnd->SetTimer(GX_AUTOSCROLL_TIMER, 10)) {
        m_bAutoScroll = false;
        return;
    }
    m_pGridWnd->PostMessage(platform::WM_TIMER, GX_AUTOSCROLL_TIMER, 0);
}

void CGXGridCore::AutoScroll(bool capture, bool vertical, bool horizontal)
{
    m_bAutoScrollVert = vertical;
    m_bAutoScrollHorz = horizontal;
    m_bAutoScrollStart = true;
    StartAutoScroll(capture, -1, 0);
    if (!m_bAutoScroll)
        m_bAutoScrollStart = false;
}
