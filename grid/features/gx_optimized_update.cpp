#include "grid/features/gx_optimized_update.h"

#include <algorithm>
#include <cstdlib>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"

// One of the two directions: rows run down the window, columns across it. Positions along the
// direction are y for rows and x for columns.
struct GXUpdateAxis {
    CGXGridCore* g;
    bool rows;

    ROWCOL Count() const { return rows ? g->GetRowCount() : g->GetColCount(); }
    ROWCOL Frozen() const { return rows ? g->GetFrozenRows() : g->GetFrozenCols(); }
    ROWCOL& Start() const { return rows ? g->m_nTopRow : g->m_nLeftCol; }
    int Sizes(ROWCOL first, ROWCOL last, int maximum) const
    {
        return rows ? g->GetRowsHeight(first, last, maximum) : g->GetColsWidth(first, last, maximum);
    }
    bool Numbered() const
    {
        const CGXGridParam* p = g->GetParam();
        return p && (rows ? p->m_bNumberedRowHeaders : p->m_bNumberedColHeaders);
    }
    int Lo(const GXRect& r) const { return rows ? r.top : r.left; }
    int Hi(const GXRect& r) const { return rows ? r.bottom : r.right; }
    void SetLo(GXRect& r, int v) const { (rows ? r.top : r.left) = v; }
    void SetHi(GXRect& r, int v) const { (rows ? r.bottom : r.right) = v; }
    int Length(const GXRect& r) const { return Hi(r) - Lo(r); }

    // Frozen lines changed, or floating or merged cells that may now span differently: everything is
    // redrawn as it stands, before anything else is looked at.
    bool RedrawsAtOnce(ROWCOL first) const
    {
        return first <= Frozen() || g->GetFloatCellsMode() != 0 || g->GetMergeCellsMode() != 0;
    }
    // The drawing of the lines depends on more than their own cells: redraw everything.
    bool NeedsFullRedraw(ROWCOL first) const
    {
        const CGXGridParam* p = g->GetParam();
        return RedrawsAtOnce(first) || g->IsPrinting() || (p && !p->m_coveredCells.IsEmpty());
    }
    // The part of the grid rectangle where the scrolling lines show.
    GXRect ScrollArea() const
    {
        GXRect area = g->GetGridRect();
        SetLo(area, std::min(Hi(area), Lo(area) + Sizes(0, Frozen(), Length(area) + 1)));
        return area;
    }
    // Where a line at or after the start line begins in the window (past the area's end when it
    // does not show).
    int PosOf(ROWCOL line, const GXRect& area) const
    {
        if (line <= Start())
            return Lo(area);
        return Lo(area) + Sizes(Start(), line - 1, Length(area) + 1);
    }
    void Invalidate(const GXRect& r) const
    {
        if (!r.IsEmpty())
            g->Invalidate(&r, false);
    }
    void Scroll(int by, const GXRect& clip) const
    {
        if (!g->m_pGridWnd)
            return;
        g->m_pGridWnd->ScrollWindow(rows ? 0 : by, rows ? by : 0, clip);
        RepaintCurrentCell();
    }
    // The current cell is drawn together with its control, which moved to its new line: paint it
    // where it now lies.
    void RepaintCurrentCell() const
    {
        if (g->m_bCurrentCell)
            Invalidate(g->CalcRectFromRowCol(g->m_nCurrentRow, g->m_nCurrentCol));
    }
    // The numbers of the headers from a position to the area's end changed.
    void RenumberHeadersFrom(int pos, const GXRect& area) const
    {
        if (!Numbered())
            return;
        GXRect band = area;
        SetLo(band, std::max(pos, Lo(area)));
        const GXRect grid = g->GetGridRect();
        const int depth = rows ? g->GetColsWidth(0, 0) : g->GetRowsHeight(0, 0);
        if (rows) {
            band.left = grid.left;
            band.right = std::min(grid.right, grid.left + depth);
        } else {
            band.top = grid.top;
            band.bottom = std::min(grid.bottom, grid.top + depth);
        }
        Invalidate(band);
    }
    void Finish(int flags) const
    {
        if (flags & GX_UPDATENOW)
            g->UpdateNow();
    }
    bool Drawable() const { return g->m_bInitDone && g->m_pGridWnd; }

    void Insert(ROWCOL first, ROWCOL count, int flags) const
    {
        if (count == 0)
            return;
        if (RedrawsAtOnce(first)) {
            g->Redraw(flags);
            return;
        }
        if (first < Start() && first > Frozen())
            Start() += count; // the same lines stay on the screen
        if (NeedsFullRedraw(first)) {
            g->Redraw(flags);
            return;
        }
        if (!(flags & 7) || !Drawable())
            return;
        const GXRect area = ScrollArea();
        if (first < Start()) {
            RenumberHeadersFrom(Lo(area), area);
            RepaintCurrentCell();
            return Finish(flags);
        }
        const int pos = PosOf(first, area);
        if (pos >= Hi(area))
            return; // below (right of) the window
        GXRect rest = area;
        SetLo(rest, pos);
        const int added = Sizes(first, first + count - 1, Length(rest) + 1);
        const bool atEnd = first + count - 1 >= Count();
        if ((flags & 1) || !(flags & 6) || added >= Length(rest) || atEnd) {
            Invalidate(rest);
        } else {
            Scroll(added, rest);
            GXRect strip = rest;
            SetHi(strip, pos + added);
            Invalidate(strip);
            RenumberHeadersFrom(pos + added, area);
        }
        Finish(flags);
    }

    void Remove(ROWCOL first, ROWCOL last, const int* oldSizes, int flags) const
    {
        const ROWCOL removed = last - first + 1;
        const ROWCOL count = Count();
        const ROWCOL start = Start();
        if (RedrawsAtOnce(first) || flags == GX_INVALIDATE) {
            // Only a start line that no longer exists moves: past the remaining lines the window
            // would show none of them.
            if (count == 0)
                Start() = 1;
            else if (start > count)
                Start() = std::max(count, Frozen() + 1);
            g->Redraw(flags);
            return;
        }
        bool whole = NeedsFullRedraw(first);
        // The start line follows the lines that stay: it moves up by the lines removed before it.
        if (count == 0) {
            Start() = 1;
            whole = true;
        } else if (last < start && first > Frozen()) {
            Start() = start - removed;
        } else if (start > count) {
            Start() = std::max(count, Frozen() + 1);
            whole = true;
        } else if (first < start && first > Frozen()) {
            Start() = first;
        }
        if (whole) {
            g->Redraw(flags);
            return;
        }
        if (!(flags & 7) || !Drawable())
            return;
        const GXRect area = ScrollArea();
        if (last < start) {
            RenumberHeadersFrom(Lo(area), area);
            RepaintCurrentCell();
            return Finish(flags);
        }
        const int pos = first <= Start() ? Lo(area) : PosOf(first, area);
        if (pos >= Hi(area))
            return;
        GXRect rest = area;
        SetLo(rest, pos);
        int gone = -1;
        if (oldSizes && first >= start) {
            gone = 0;
            for (ROWCOL i = 0; i < removed && gone <= Length(rest); ++i)
                gone += std::max(oldSizes[i], 0);
        }
        if (gone >= 0 && gone < Length(rest) && (flags & 6)) {
            if (gone > 0) {
                Scroll(-gone, rest);
                GXRect strip = rest;
                SetLo(strip, Hi(rest) - gone);
                Invalidate(strip);
            }
            RenumberHeadersFrom(pos, area);
        } else {
            Invalidate(rest);
        }
        Finish(flags);
    }

    void Resize(ROWCOL first, ROWCOL last, const int* oldSizes, int flags) const
    {
        if (NeedsFullRedraw(first) || !oldSizes || first > last) {
            g->Redraw(flags);
            return;
        }
        if (!(flags & 7) || !Drawable())
            return;
        const ROWCOL start = Start();
        if (last < start)
            return; // before the window: what shows stays where it is
        if (first < start) {
            g->Redraw(flags);
            return;
        }
        // The current cell's control is sized to its cell: a full redraw places it anew.
        const ROWCOL current = rows ? g->m_nCurrentRow : g->m_nCurrentCol;
        if (g->m_bCurrentCell && current >= first && current <= last) {
            g->Redraw(flags);
            return;
        }
        const GXRect area = ScrollArea();
        const int pos = PosOf(first, area);
        if (pos >= Hi(area))
            return;
        const int limit = Hi(area) - pos + 1;
        const int now = Sizes(first, last, limit);
        int before = 0;
        for (ROWCOL i = 0; i <= last - first && before <= limit; ++i)
            before += std::max(oldSizes[i], 0);
        GXRect rest = area;
        SetLo(rest, pos);
        GXRect clip = area;
        SetLo(clip, pos + std::min(now, before));
        const int by = now - before;
        if (by != 0 && !clip.IsEmpty() && std::abs(by) < Length(clip)) {
            Scroll(by, clip);
            GXRect changed = rest;
            SetHi(changed, std::min(Hi(area), pos + now));
            Invalidate(changed);
            if (by < 0) {
                GXRect strip = area;
                SetLo(strip, Hi(area) + by);
                Invalidate(strip);
            }
        } else if (by == 0) {
            GXRect changed = rest;
            SetHi(changed, std::min(Hi(area), pos + now));
            Invalidate(changed);
        } else {
            Invalidate(rest);
        }
        Finish(flags);
    }
};

void CGXGridOptimizedUpdateImp::UpdateInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags)
{
    GXUpdateAxis{grid, true}.Insert(first, count, flags);
}

void CGXGridOptimizedUpdateImp::UpdateInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags)
{
    GXUpdateAxis{grid, false}.Insert(first, count, flags);
}

void CGXGridOptimizedUpdateImp::UpdateRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                 const int* oldHeights, int flags)
{
    GXUpdateAxis{grid, true}.Remove(first, last, oldHeights, flags);
}

void CGXGridOptimizedUpdateImp::UpdateRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                 const int* oldWidths, int flags)
{
    GXUpdateAxis{grid, false}.Remove(first, last, oldWidths, flags);
}

void CGXGridOptimizedUpdateImp::UpdateChangedRowHeights(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                        const int* oldHeights, int flags)
{
    GXUpdateAxis{grid, true}.Resize(first, last, oldHeights, flags);
}

void CGXGridOptimizedUpdateImp::UpdateChangedColWidths(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                       const int* oldWidths, int flags)
{
    GXUpdateAxis{grid, false}.Resize(first, last, oldWidths, flags);
}

void CGXGridCore::InstallOptimizedUpdate()
{
    if (m_pOptimizedUpdateImp)
        return;
    auto* imp = new CGXGridOptimizedUpdateImp;
    m_pOptimizedUpdateImp = imp;
    AddAutoDeleteObject(imp);
}
