/*
 * Keeps rectangles of cells that act as one covering, each held twice: in the parameter object's
 * list and in a pool that finds the covering of a given cell quickly. Changes go through
 * SetCovering, which stores the new extent in both places, redraws, tells the other views and
 * records a command with the old extent. Running that command enters SetCovering again, so undoing
 * a change can record its own reverse. Removing rows or columns first drops or shortens the
 * coverings they touch, as one transaction. List and pool must agree at all times, so a failed
 * store puts the old state back or rebuilds the pool.
 */
#include "grid/features/gx_covered_cells.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_command_factory.h"
#include "platform/string_table.h"

namespace {

// An id without a resource gives an empty string, so callers need no null check.
std::string Text(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// Both ends are inclusive, so one shared cell is enough: (1,1)-(2,2) meets (2,2)-(3,3) but not
// (3,1)-(4,2).
bool Meets(const CGXRange& a, const CGXRange& b)
{
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

// The covering that starts exactly at (top, left), or end().
CGXRangeList::Position StartingAt(CGXRangeList& list, ROWCOL top, ROWCOL left)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const CGXRange& r) { return r.top == top && r.left == left; });
}

} // namespace

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetCoveredCellsCmd(const CGXRange& range, bool replace,
                                                                        int)
{
    return std::make_unique<CGXSetCoveredCellsCmd>(range, replace);
}

// Copies the covering into the caller's range and returns its address, so the result stays valid
// when the pool is changed later. On null the caller's range is left as it was.
CGXRange* CGXGridCoveredCellsImp::GetCoveredCellsRowCol(CGXGridCore* grid, ROWCOL row, ROWCOL col,
                                                        CGXRange& range)
{
    CGXGridParam* param = grid->GetParam();
    // The empty list is tested before the pool, so a grid without coverings does not get a pool
    // just for being asked.
    if (row >= GX_COVERLIMIT || col >= GX_COVERLIMIT || !param || param->m_coveredCells.IsEmpty())
        return nullptr;
    // A parameter object given to the grid after installing (or loaded) gets its pool here.
    if (!param->m_pCoveredCellPool)
        param->CreateCoveredCellPool();
    if (!param->m_pCoveredCellPool)
        return nullptr;
    const CGXRange* covering = param->m_pCoveredCellPool->Lookup(row, col);
    if (!covering)
        return nullptr;
    range = *covering;
    return &range;
}

// Changes list and pool together, without redraw or undo. To remove, only top and left select the
// covering, which must start exactly there. False also covers requests that would change nothing,
// so callers record no command for them.
bool CGXGridCoveredCellsImp::StoreCoveredCellsRowCol(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                                     ROWCOL right, bool set)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || bottom >= GX_COVERLIMIT || right >= GX_COVERLIMIT)
        return false;
    if (param->m_bLockReadOnly && (grid->IsReadOnly() || grid->GetStandardStyle().GetReadOnly()))
        return false;
    if (!param->m_pCoveredCellPool)
        param->CreateCoveredCellPool();
    if (!param->m_pCoveredCellPool)
        return false;
    CGXRangeList& list = param->m_coveredCells;
    CGXCoveredCellPool& pool = *param->m_pCoveredCellPool;
    try {
        const auto at = StartingAt(list, top, left);
        if (!set) {
            if (at == list.end())
                return false;
            // Clears the stored extent, not the caller's, which is usually a single cell on
            // removal. This must come before DeleteAt, after which the position is no longer
            // valid.
            pool.SetRange(at->top, at->left, at->bottom, at->right, nullptr);
            list.DeleteAt(at);
            return true;
        }
        // However many rows a covering spans, the pool's budget of row runs bounds its memory.
        if (top > bottom || left > right || (top == bottom && left == right))
            return false;
        // With a covering at (3,3)-(5,5), a wish for (1,1)-(4,4) expands to (1,1)-(5,5) and is
        // refused. Shrinking (2,2)-(6,5) to (2,2)-(4,5) fails the same way.
        const CGXRange wanted(top, left, bottom, right);
        // A covering that sticks out of the range (also the one being shrunk) widens it: refused.
        if (!(ExpandRangeToCoveredCells(grid, wanted) == wanted))
            return false;
        // Coverings wholly inside the range are refused as well: the list and the pool would
        // disagree about their cells.
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it != at && Meets(*it, wanted))
                return false;
        // After the tests above, a covering that starts here can only be equal to the wanted range
        // or smaller, so this branch only enlarges.
        if (at != list.end()) {
            if (*at == wanted)
                return false;
            const CGXRange old = *at;
            // The pool's cells hold the covering itself: the old extent is cleared before the
            // new one is stored (the list entry keeps its place).
            pool.SetRange(old.top, old.left, old.bottom, old.right, nullptr);
            // The pool may refuse the new extent. The list entry is still the old one then, so the
            // old cells are stored again to match it.
            if (!pool.SetRange(top, left, bottom, right, &wanted)) {
                pool.SetRange(old.top, old.left, old.bottom, old.right, &old);
                return false;
            }
            *at = wanted;
            return true;
        }
        // The pool goes first because it can refuse; the list is then still unchanged. If AddTail
        // runs out of memory, the handler below rebuilds the pool.
        if (!pool.SetRange(top, left, bottom, right, &wanted))
            return false;
        list.AddTail(wanted);
        return true;
    } catch (const std::bad_alloc&) {
        // The exception may have come between the pool's change and the list's, so the pool's
        // contents cannot be relied on here.
        param->RebuildCoveredCellPool();
        return false;
    }
}

// Returns the smallest range found by widening until no covering crosses its edge. Ranges that are
// not plain cells come back unchanged.
CGXRange CGXGridCoveredCellsImp::ExpandRangeToCoveredCells(CGXGridCore* grid, const CGXRange& range)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_coveredCells.IsEmpty() || !range.IsCells())
        return range;
    CGXRange result = range;
    // One pass is not enough, as widening can reach a covering already passed. Take (1,1)-(2,3)
    // with the list (3,3)-(3,5), (2,2)-(4,2): the first pass only meets the second entry and gives
    // (1,1)-(4,3), the next meets the first entry and gives (1,1)-(4,5). The range only grows, so
    // the loop ends.
    for (bool widened = true; widened;) {
        widened = false;
        for (const CGXRange& covering : param->m_coveredCells) {
            if (!Meets(covering, result))
                continue;
            CGXRange next;
            next.UnionRange(result, covering);
            if (!(next == result)) {
                result = next;
                widened = true;
            }
        }
    }
    return result;
}

// Passes no replace, so an existing covering can be enlarged or removed here but not shrunk.
bool CGXGridCoveredCellsImp::SetCoveredCellsRowCol(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                                   ROWCOL right, int flags, int cmdType)
{
    return SetCovering(grid, top, left, bottom, right, flags, cmdType, false);
}

bool CGXGridCoveredCellsImp::SetCovering(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                         ROWCOL right, int flags, int cmdType, bool replace)
{
    if (top >= GX_COVERLIMIT || left >= GX_COVERLIMIT)
        return false;
    CGXRange found;
    const CGXRange* old = GetCoveredCellsRowCol(grid, top, left, found);
    // Without a covering the old extent is the cell itself, which as a recorded range means
    // "remove". A covering that only passes over this cell also fills these values, but the store
    // then refuses the change before they are used.
    const ROWCOL oldBottom = old ? old->bottom : top, oldRight = old ? old->right : left;
    const bool startsHere = old && old->top == top && old->left == left;
    const bool set = !(bottom == top && right == left);
    // A changed extent is recorded as "remove, then set the old one": the store refuses to
    // shrink a covering in place, so a plain set could never undo an enlargement.
    const bool changesExtent = startsHere && set && (oldBottom != bottom || oldRight != right);
    // Removing first is what makes shrinking possible. If the new extent is refused, the old
    // covering is set again. The covering moves to the end of the list on this path.
    if (replace && changesExtent) {
        if (!StoreCoveredCellsRowCol(grid, top, left, top, left, false))
            return false;
        if (!StoreCoveredCellsRowCol(grid, top, left, bottom, right, true)) {
            StoreCoveredCellsRowCol(grid, top, left, oldBottom, oldRight, true);
            return false;
        }
    } else if (!StoreCoveredCellsRowCol(grid, top, left, bottom, right, set)) {
        return false;
    }
    // Spans the old and the new extent, since cells that are no longer covered need painting too:
    // going from (2,2)-(4,5) to (2,2)-(6,3) redraws (2,2)-(6,5).
    CGXRange redraw(top, left, std::max(bottom, oldBottom), std::max(right, oldRight));
    grid->DelayFloatCells(redraw);
    grid->DelayMergeCells(redraw);
    grid->UpdateCoveredCellsRowCol(redraw.top, redraw.left, redraw.bottom, redraw.right, flags, true);
    // Reached only when the store succeeded. A new covering at (2,2) records (2,2)-(2,2), which
    // removes it when run.
    if (grid->RecordsUndo(cmdType)) {
        grid->AddCommand(grid->m_pCommandFactory->CreateSetCoveredCellsCmd(
                             CGXRange(top, left, oldBottom, oldRight), changesExtent, cmdType),
                         cmdType);
        if (cmdType == 2 || cmdType == 3)
            grid->SetCurrentCell(top, left, flags);
    }
    return true;
}

void CGXGridCoveredCellsImp::UpdateCoveredCellsRowCol(CGXGridCore* grid, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                                      ROWCOL right, int flags, bool createHint)
{
    // This view redraws first (unless its redraw is locked), then the other views are told.
    CGXGridParam* param = grid->GetParam();
    // The lock holds back this view's redraw and cell move only; the hint below is still sent.
    if (param && !param->m_bLockUpdate) {
        CGXRange found;
        ROWCOL row = 0, col = 0, lastRow = bottom, lastCol = right;
        if (const CGXRange* covering = GetCoveredCellsRowCol(grid, top, left, found)) {
            // The current cell may not stay on a hidden part of a covering: with (2,2)-(4,5)
            // covered, a current cell at (3,3) moves to (2,2).
            if (grid->GetCurrentCell(row, col) && (row != covering->top || col != covering->left) &&
                covering->IsCellInRange(row, col))
                grid->SetCurrentCell(covering->top, covering->left,
                                     flags | GX_SCROLLINVIEW | (createHint ? 0 : GX_CC_NOHINT));
            lastRow = std::max(bottom, covering->bottom);
            lastCol = std::max(right, covering->right);
        }
        grid->RedrawRowCol(top, left, lastRow, lastCol, flags);
    }
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintCoveredCells(grid, CGXRange(top, left, bottom, right), flags);
}

bool CGXGridCoveredCellsImp::AdjustForRemovedRows(CGXGridCore* grid, ROWCOL first, ROWCOL last, int& flags,
                                                  int cmdType)
{
    return AdjustForRemoved(grid, first, last, flags, cmdType, true);
}

bool CGXGridCoveredCellsImp::AdjustForRemovedCols(CGXGridCore* grid, ROWCOL first, ROWCOL last, int& flags,
                                                  int cmdType)
{
    return AdjustForRemoved(grid, first, last, flags, cmdType, false);
}

// Returns true only if it changed coverings, and then leaves the transaction open for the caller,
// which adds the removal itself. Only command type 0 is handled.
bool CGXGridCoveredCellsImp::AdjustForRemoved(CGXGridCore* grid, ROWCOL first, ROWCOL last, int& flags,
                                              int cmdType, bool rows)
{
    CGXGridParam* param = grid->GetParam();
    if (cmdType != 0 || !param || first > last)
        return false;
    // The changes, decided before any is made (each change alters the list).
    std::vector<CGXRange> removed, cut;
    // When rows 5 to 7 go, a covering over rows 6 to 9 starts among them and is removed, and one
    // over 3 to 6 is cut to 3 to 4. One over 2 to 9 is in neither group.
    for (const CGXRange& r : param->m_coveredCells) {
        const ROWCOL start = rows ? r.top : r.left, end = rows ? r.bottom : r.right;
        if (start >= first && start <= last)
            removed.push_back(r);
        else if (start < first && end >= first && end <= last) {
            // Here start is less than first, so first is at least 1 and first - 1 cannot wrap
            // around.
            CGXRange shorter = r;
            (rows ? shorter.bottom : shorter.right) = first - 1;
            cut.push_back(shorter);
        }
    }
    if (removed.empty() && cut.empty())
        return false;
    // The former lock value is kept and put back, so a lock set by the caller survives.
    const bool lock = std::exchange(param->m_bLockUpdate, true);
    grid->BeginTrans(Text(rows ? 20145 : 20146));
    for (const CGXRange& r : removed)
        SetCovering(grid, r.top, r.left, r.top, r.left, flags, 0, false);
    for (const CGXRange& r : cut) {
        // Removed and set again in two recorded steps, because the store does not shrink in place.
        // A remainder of one cell, such as rows 4 to 6 in one column cut to row 4, stays removed.
        SetCovering(grid, r.top, r.left, r.top, r.left, flags, 0, false);
        if (!(r.top == r.bottom && r.left == r.right))
            SetCovering(grid, r.top, r.left, r.bottom, r.right, flags, 0, false);
    }
    param->m_bLockUpdate = lock;
    // The single redraws were held back, so the caller gets the flag for a full one.
    flags = GX_INVALIDATE;
    return true;
}

std::string CGXSetCoveredCellsCmd::GetName() const
{
    // Loaded at the first call and kept for the life of the program.
    static const std::string name = Text(20166);
    return name;
}

// The mode is passed on as the command type, which lets the run record its own reverse.
bool CGXSetCoveredCellsCmd::Execute(CGXGridCore* grid, int mode)
{
    // The cast also gives null for another implementation of the interface; that one is reached
    // through the grid's general call, which cannot pass m_bReplace.
    auto* imp = dynamic_cast<CGXGridCoveredCellsImp*>(grid->m_pCoveredCellsImp);
    if (!imp)
        return grid->SetCoveredCellsRowCol(m_range.top, m_range.left, m_range.bottom, m_range.right,
                                           GX_INVALIDATE, mode);
    return imp->SetCovering(grid, m_range.top, m_range.left, m_range.bottom, m_range.right, GX_INVALIDATE, mode,
                            m_bReplace);
}

// May be called again: the implementation and the pool are created only if absent.
void CGXGridCore::InstallCoveredCells()
{
    if (!m_pCoveredCellsImp) {
        auto* imp = new CGXGridCoveredCellsImp;
        m_pCoveredCellsImp = imp;
        AddAutoDeleteObject(imp);
    }
    // Comes before CreateCoveredCellPool, so that the library's pool creator is in place when a
    // pool is requested.
    GXGetLibraryState()->InstallCoveredCellPool();
    if (CGXGridParam* param = GetParam(); param && !param->m_pCoveredCellPool)
        param->CreateCoveredCellPool();
    InstallDrawSpannedCells();
}

CGXCoveredCellPool* CGXCoveredCellPoolImp::CreatePool(CGXGridParam&)
{
    // The caller receives a bare pointer and has to take ownership of it.
    return new CGXCoveredCellPool;
}

void CGXCoveredCellPoolImp::RebuildPool(CGXGridParam& param)
{
    param.RebuildCoveredCellPool();
}

void CGXLibraryState::InstallCoveredCellPool()
{
    InstallFeature(m_pCoveredCellPoolImp, [] { return new CGXCoveredCellPoolImp; });
}
