/*
 * Moves the single selected block of whole columns or rows next to the headers and freezes it
 * there, and later takes both steps back. Freeze serves both directions and records in the
 * parameter object where the block went, how long it is and where it came from. The unfreeze
 * methods read that record, so it has to stay unchanged between the two commands. Freezing, and
 * unfreezing columns, run in one transaction with the update lock set; UnfreezeRows works without
 * either.
 */
#include "grid/features/gx_freeze_menu.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_wait_cursor.h"
#include "platform/string_table.h"

namespace {

std::string Text(unsigned id)
{
    // An id without a string gives an empty text, so the transaction still opens, just without a
    // label.
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// The one block of selected whole columns (rows), or false.
bool SelectedBlock(CGXGridCore* grid, bool cols, ROWCOL& first, ROWCOL& last)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    std::vector<ROWCOL> firsts, lasts;
    // The count passed in bounds the arrays: each firsts[i]..lasts[i] is one run. Columns 2..4 and
    // 7 selected give two runs and are refused, while 2..4 alone gives first 2 and last 4.
    const bool any = cols ? param->m_selRects.GetColArray(grid->GetColCount(), firsts, lasts, true)
                          : param->m_selRects.GetRowArray(grid->GetRowCount(), firsts, lasts, true);
    if (!any || firsts.size() != 1)
        return false;
    first = firsts[0];
    last = lasts[0];
    return true;
}

// Moves a block inside the open transaction: the move's own transaction would otherwise close it
// (a transaction opened inside another is not counted), so the count is raised for its commit.
bool MoveJoined(CGXGridCore* grid, bool cols, ROWCOL first, ROWCOL last, ROWCOL dest)
{
    // With the counter at 1 it is raised to 2, and the move's own commit brings it back to 1,
    // leaving the outer transaction open. If the counter is still above 1 afterwards, nothing was
    // committed and the raise is taken back here.
    CGXGridParam* param = grid->GetParam();
    const bool open = param && param->m_nUndoCounter != 0;
    if (open)
        ++param->m_nUndoCounter;
    const bool moved =
        cols ? grid->MoveCols(first, last, dest, GX_UPDATENOW, 0) : grid->MoveRows(first, last, dest, GX_UPDATENOW, 0);
    if (open && param->m_nUndoCounter > 1)
        --param->m_nUndoCounter; // the move opened no transaction of its own
    return moved;
}

// The parameter object has room for one recorded block in each direction, so a second freeze has
// to wait until the first is undone.
bool CanFreeze(CGXGridCore* grid, bool cols)
{
    ROWCOL first = 0, last = 0;
    return (cols ? grid->GetFrozenCols() : grid->GetFrozenRows()) == 0 && SelectedBlock(grid, cols, first, last);
}

void Freeze(CGXGridCore* grid, bool cols)
{
    CGXGridParam* param = grid->GetParam();
    ROWCOL first = 0, last = 0;
    if (!param || !CanFreeze(grid, cols) || !SelectedBlock(grid, cols, first, last))
        return;
    const ROWCOL count = cols ? grid->GetColCount() : grid->GetRowCount();
    // The block goes to the first place after the headers. With 1 header column dest is 2, so a
    // selection of 1..3 is trimmed to 2..3; a selection of header columns alone ends with first
    // above last and nothing happens.
    const ROWCOL dest = (cols ? grid->GetHeaderCols() : grid->GetHeaderRows()) + 1;
    first = std::max(first, dest);
    last = std::min(last, count);
    if (first > last)
        return;
    const CGXWaitCursor wait;
    grid->BeginTrans(Text(cols ? 20168 : 20169));
    // The earlier lock state is kept and put back, so a lock already set by the caller outlives
    // this command.
    const bool lock = std::exchange(param->m_bLockUpdate, true);
    // The block's bounds are already copied into first and last, so the selection can go before
    // the move.
    grid->SetSelection(nullptr);
    // A block already at dest needs no move. When the move fails, the lock is restored and the
    // transaction rolled back before the record is touched.
    if (first != dest && !MoveJoined(grid, cols, first, last, dest)) {
        param->m_bLockUpdate = lock;
        grid->Rollback();
        return;
    }
    // Columns 5..6 moved to 1 are recorded as to 1, count 2 and from 5, and 2 columns are frozen.
    const ROWCOL frozen = last - first + 1;
    (cols ? param->m_nFreezeColsTo : param->m_nFreezeRowsTo) = dest;
    (cols ? param->m_nFreezeColsCount : param->m_nFreezeRowsCount) = frozen;
    (cols ? param->m_nFreezeColsFrom : param->m_nFreezeRowsFrom) = first;
    if (cols)
        grid->SetFrozenCols(frozen, 0, GX_UPDATENOW);
    else
        grid->SetFrozenRows(frozen, 0, GX_UPDATENOW);
    param->m_bLockUpdate = lock;
    grid->Redraw(GX_UPDATENOW);
    grid->CommitTrans();
}

} // namespace

bool CGXGridFreezeMenuHelperImp::CanFreezeCols(CGXGridCore* grid)
{
    return CanFreeze(grid, true);
}

bool CGXGridFreezeMenuHelperImp::CanUnfreezeCols(CGXGridCore* grid)
{
    return grid->GetFrozenCols() > 0;
}

void CGXGridFreezeMenuHelperImp::FreezeCols(CGXGridCore* grid)
{
    Freeze(grid, true);
}

void CGXGridFreezeMenuHelperImp::UnfreezeCols(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || grid->GetFrozenCols() == 0)
        return;
    const bool lock = std::exchange(param->m_bLockUpdate, true);
    grid->BeginTrans(Text(20168));
    const ROWCOL to = param->m_nFreezeColsTo, n = param->m_nFreezeColsCount, from = param->m_nFreezeColsFrom;
    // The move back is made only if the block has a length, did change place and both places still
    // lie within the grid. For to 1, count 2 and from 5 the grid needs at least 6 columns.
    // Otherwise only the freezing is removed.
    if (n > 0 && to != from && to + n - 1 <= grid->GetColCount() && from + n - 1 <= grid->GetColCount())
        MoveJoined(grid, true, to, to + n - 1, from);
    grid->SetFrozenCols(0, 0, GX_UPDATENOW);
    param->m_bLockUpdate = lock;
    grid->Redraw(GX_UPDATENOW);
    grid->CommitTrans();
}

bool CGXGridFreezeMenuHelperImp::CanFreezeRows(CGXGridCore* grid)
{
    return CanFreeze(grid, false);
}

bool CGXGridFreezeMenuHelperImp::CanUnfreezeRows(CGXGridCore* grid)
{
    return grid->GetFrozenRows() > 0;
}

void CGXGridFreezeMenuHelperImp::FreezeRows(CGXGridCore* grid)
{
    Freeze(grid, false);
}

void CGXGridFreezeMenuHelperImp::UnfreezeRows(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || grid->GetFrozenRows() == 0)
        return;
    // The record is copied before the freezing is removed, so the move below works from the values
    // as they stood at the start.
    const ROWCOL to = param->m_nFreezeRowsTo, n = param->m_nFreezeRowsCount, from = param->m_nFreezeRowsFrom;
    grid->SetFrozenRows(0, 0, GX_UPDATENOW);
    if (n > 0 && to != from && to + n - 1 <= grid->GetRowCount() && from + n - 1 <= grid->GetRowCount())
        grid->MoveRows(to, to + n - 1, from, GX_UPDATENOW, 0);
}

void CGXGridCore::InstallFreezeMenuHelper()
{
    // A second call finds the pointer set and does nothing, so the helper is created and
    // registered once.
    if (!m_pFreezeMenuHelperImp) {
        auto* imp = new CGXGridFreezeMenuHelperImp;
        m_pFreezeMenuHelperImp = imp;
        AddAutoDeleteObject(imp);
    }
}
