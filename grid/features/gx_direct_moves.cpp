#include "grid/features/gx_direct_moves.h"

#include <algorithm>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_covered_cells.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_range_pools.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {

std::string Text(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// The block of the source's size whose top-left cell is (row, col); false when it leaves the
// numbers a grid can have.
bool Destination(const CGXRange& source, std::uint32_t row, std::uint32_t col, CGXRange& dest)
{
    const std::uint64_t bottom = std::uint64_t(row) + (source.bottom - source.top);
    const std::uint64_t right = std::uint64_t(col) + (source.right - source.left);
    if (source.bottom < source.top || source.right < source.left || bottom > 0xFFFFFFFEu || right > 0xFFFFFFFEu)
        return false;
    dest = CGXRange(row, col, static_cast<std::uint32_t>(bottom), static_cast<std::uint32_t>(right));
    return true;
}

// Moving a block back: the source starts where the block went, the destination is where it was.
class CGXMoveCellsCmd : public CGXCommand {
public:
    CGXMoveCellsCmd(const CGXRange& source, std::uint32_t row, std::uint32_t col,
                    std::unique_ptr<CGXDataUndoMoveCellsInfo> info)
        : m_source(source), m_nDestRow(row), m_nDestCol(col), m_pInfo(std::move(info))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        CGXRange back;
        if (!Destination(m_source, m_nDestRow, m_nDestCol, back))
            return false;
        return CGXGridDirectCopyMoveCellsImp::MoveCells(grid, back, m_source.top, m_source.left, std::move(m_pInfo),
                                                        GX_INVALIDATE, mode);
    }
    std::string GetName() const override { return Text(20179); }

private:
    CGXRange m_source;
    std::uint32_t m_nDestRow, m_nDestCol;
    std::unique_ptr<CGXDataUndoMoveCellsInfo> m_pInfo;
};

// Moving rows (columns) back.
class CGXMoveLinesCmd : public CGXCommand {
public:
    CGXMoveLinesCmd(bool rows, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
        : m_bRows(rows), m_nFirst(first), m_nLast(last), m_nDest(dest)
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->MoveRows(m_nFirst, m_nLast, m_nDest, GX_INVALIDATE, mode)
                       : grid->MoveCols(m_nFirst, m_nLast, m_nDest, GX_INVALIDATE, mode);
    }
    std::string GetName() const override { return Text(m_bRows ? 20162 : 20163); }

private:
    bool m_bRows;
    std::uint32_t m_nFirst, m_nLast, m_nDest;
};

class CGXMoveRowsCmd final : public CGXMoveLinesCmd {
public:
    CGXMoveRowsCmd(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
        : CGXMoveLinesCmd(true, first, last, dest)
    {
    }
};

class CGXMoveColsCmd final : public CGXMoveLinesCmd {
public:
    CGXMoveColsCmd(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
        : CGXMoveLinesCmd(false, first, last, dest)
    {
    }
};

void QueueSpans(CGXGridParam& param, const CGXRange& range)
{
    for (CGXDelayedRangePool* pool : {param.m_pFloatDelayedScreen.get(), param.m_pMergeDelayed.get()})
        if (pool)
            pool->DelayRange(range);
}

} // namespace

std::uint32_t GXMovedLine(std::uint32_t r, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    const std::uint32_t n = last - first + 1;
    const std::uint32_t f = first < dest ? dest + n : dest; // where the block is inserted
    if (r >= first && r <= last)
        return f <= r ? r + f - first : r + f - last - 1;
    if (r > last && r < f)
        return r - n; // the rows the block passes move up; the row at f stays
    if (r >= f && r < first)
        return r + n;
    return r;
}

// ---- direct copy and move ----------------------------------------------------------------------

bool CGXGridDirectCopyMoveCellsImp::CopyCellsInData(CGXGridCore* grid, const CGXRange& range,
                                                    std::uint32_t row, std::uint32_t col, int flags)
{
    CGXData* data = grid->GetData();
    return !data || data->StoreCopyCells(range, row, col, static_cast<std::uint32_t>(flags));
}

bool CGXGridDirectCopyMoveCellsImp::MoveCellsInData(CGXGridCore* grid, const CGXRange& range,
                                                    std::uint32_t row, std::uint32_t col,
                                                    std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo,
                                                    bool createUndo, int)
{
    CGXData* data = grid->GetData();
    return !data || data->MoveCells(range, row, col, undoInfo, createUndo);
}

bool CGXGridDirectCopyMoveCellsImp::CopyCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row,
                                                std::uint32_t col, int flags, int cmdType)
{
    CGXRange dest;
    if (grid->IsReadOnly() || !Destination(range, row, col, dest))
        return false;
    // Inside a caller's transaction (a paste of several ranges, say) the copy joins it: closing it
    // here would leave the copy's step, and the caller's later ones, outside the caller's one step.
    const CGXGridParam* owner = grid->GetParam();
    const bool ownTrans = !owner || owner->m_nUndoCounter == 0;
    if (ownTrans)
        grid->BeginTrans(Text(20178));
    CGXLongOperation op;
    op.SetStatusText(Text(20178));
    op.SetCanRollback(true);
    std::vector<std::unique_ptr<CGXStyle>> kept;
    bool keep = grid->RecordsUndo(cmdType);
    if (keep) {
        const std::uint64_t rows = std::uint64_t(dest.bottom) - dest.top + 1;
        const std::uint64_t cols = std::uint64_t(dest.right) - dest.left + 1;
        if (rows * cols > 2147483646u || rows > 32767 || cols > 32767) {
            const int answer =
                platform::CurrentPrompts().MessageBox(Text(20082), "Phonara", platform::MB_OKCANCEL);
            if (answer != platform::IDOK) {
                if (ownTrans)
                    grid->Rollback();
                return false;
            }
            keep = false;
        } else {
            kept = grid->GetStyleRangeCopy(dest, grid->m_nStylePasteKind, nullptr);
        }
    }
    grid->FreeObjectCache();
    if (CGXData* data = grid->GetData())
        data->OnComputedRangeStored(dest);
    // A store with an undo log of its own records the copy while undo is kept.
    const int oldUndoMode = grid->SetDataUndoMode(keep ? 1 : 0);
    const bool ok = CopyCellsInData(grid, range, row, col, flags);
    grid->SetDataUndoMode(oldUndoMode);
    if (ok) {
        if (ownTrans)
            grid->CommitTrans();
        if (CGXGridParam* param = grid->GetParam())
            QueueSpans(*param, dest);
        grid->SetModifiedFlag(true);
        // The command takes the store's undo information with the kept styles.
        if (keep && grid->m_pCommandFactory)
            grid->AddCommand(grid->m_pCommandFactory->CreateSetStyleRangeCmd(dest, grid->m_nStylePasteKind, std::move(kept),
                                                                              nullptr, cmdType),
                             cmdType);
    } else {
        kept.clear();
        grid->FreeDataUndoInfo(grid->GetDataUndoInfo());
        if (ownTrans)
            grid->Rollback();
    }
    grid->UpdateComputedCells(false);
    grid->Redraw(flags, true);
    return ok;
}

bool CGXGridDirectCopyMoveCellsImp::MoveCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row,
                                                std::uint32_t col, int flags, int cmdType)
{
    return MoveCells(grid, range, row, col, nullptr, flags, cmdType);
}

bool CGXGridDirectCopyMoveCellsImp::MoveCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t row,
                                              std::uint32_t col, std::unique_ptr<CGXDataUndoMoveCellsInfo> info,
                                              int flags, int cmdType)
{
    CGXData* data = grid->GetData();
    CGXRange dest;
    if (grid->IsReadOnly() || !data || !Destination(range, row, col, dest))
        return false;
    CGXLongOperation op;
    op.SetStatusText(Text(20179));
    // The store hears of the destination, then of the source (not while the grid holds its notices back).
    grid->OnComputedRangeStored(dest);
    grid->OnComputedRangeStored(range);
    grid->FreeObjectCache();
    const bool createUndo = grid->RecordsUndo(cmdType);
    CGXAbstractGridDirectCopyMoveCellsImp* imp = grid->m_pDirectCopyMoveCellsImp;
    const bool ok = imp ? imp->MoveCellsInData(grid, range, row, col, info, createUndo, cmdType)
                        : data->MoveCells(range, row, col, info, createUndo);
    if (ok) {
        if (CGXGridParam* param = grid->GetParam()) {
            QueueSpans(*param, dest);
            QueueSpans(*param, range);
        }
        grid->SetModifiedFlag(true);
        if (createUndo && grid->m_pCommandFactory)
            grid->AddCommand(
                grid->m_pCommandFactory->CreateMoveCellsCmd(range, row, col, std::move(info), cmdType),
                cmdType);
    }
    grid->UpdateComputedCells(false);
    grid->Redraw(flags, true);
    return ok;
}

// ---- moving rows and columns ---------------------------------------------------------------------

bool CGXGridMoveRowsColsImp::StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                           std::uint32_t dest, bool alreadyMoved)
{
    const ROWCOL count = grid->GetRowCount();
    if (first == dest || last < first || first < 1 || last > count || dest < 1 ||
        std::uint64_t(dest) + (last - first) > count)
        return false;
    // A caller whose store has moved the data itself says so: the rest still follows the lines.
    CGXData* data = grid->GetData();
    const bool moved = data && data->StoreMoveRows(first, last, dest);
    if (!moved && !alreadyMoved)
        return false;
    grid->SetModifiedFlag(true);
    if (grid->m_pHideCellsImp)
        grid->m_pHideCellsImp->StoreMoveRows(grid, first, last, dest);
    if (CGXGridParam* param = grid->GetParam()) {
        param->m_RowHeights.Move(first, last, dest);
        param->m_selRects.MoveRows(first, last, dest, count);
        param->m_coveredCells.MoveRows(first, last, dest, count);
        param->RebuildCoveredCellPool();
        // Floating text and horizontal merged blocks lie within their rows and move with them; a vertical
        // block may span rows of other values once rows move, so those are built again from the smaller row.
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            param->ForEachSpanCellPool([&](CGXSpanCellPool* pool) {
                if (pool == param->m_pMergedPool2.get())
                    spans->DropRowsFrom(pool, std::min(first, dest));
                else
                    spans->MoveRows(pool, first, last, dest);
            });
        grid->DelayMergeCells(CGXRange().SetRows(std::min(first, dest), count));
        grid->DelayFloatCells(CGXRange().SetRows(std::min(first, dest), count));
    }
    return true;
}

bool CGXGridMoveRowsColsImp::StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                           std::uint32_t dest, bool alreadyMoved)
{
    const ROWCOL count = grid->GetColCount();
    if (first == dest || last < first || first < 1 || last > count || dest < 1 ||
        std::uint64_t(dest) + (last - first) > count)
        return false;
    // A caller whose store has moved the data itself says so: the rest still follows the lines.
    CGXData* data = grid->GetData();
    const bool moved = data && data->StoreMoveCols(first, last, dest);
    if (!moved && !alreadyMoved)
        return false;
    grid->SetModifiedFlag(true);
    if (grid->m_pHideCellsImp)
        grid->m_pHideCellsImp->StoreMoveCols(grid, first, last, dest);
    if (CGXGridParam* param = grid->GetParam()) {
        param->m_ColWidths.Move(first, last, dest);
        param->m_selRects.MoveCols(first, last, dest, count);
        param->m_coveredCells.MoveCols(first, last, dest, count);
        param->RebuildCoveredCellPool();
        // Every span along or across the moved columns is built again from the smaller column rightwards:
        // floating text and vertical blocks as for rows, and horizontal blocks too, which a column moved
        // out of a run would otherwise leave over a cell of another value.
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            param->ForEachSpanCellPool([&](CGXSpanCellPool* pool) { spans->DropColsFrom(pool, std::min(first, dest)); });
        grid->DelayMergeCells(CGXRange().SetCols(std::min(first, dest), count));
        grid->DelayFloatCells(CGXRange().SetCols(std::min(first, dest), count));
    }
    return true;
}

void CGXGridMoveRowsColsImp::UpdateMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                            std::uint32_t dest, int flags, bool createHint)
{
    if (grid->m_bCurrentCell)
        grid->MoveCurrentCellWithRowCol(GXMovedLine(grid->m_nCurrentRow, first, last, dest), grid->m_nCurrentCol);
    grid->ForgetLastVisible();
    CGXGridParam* param = grid->GetParam();
    if (param && !param->m_selRects.IsEmpty())
        grid->UpdateSelectionFrame(nullptr);
    if (!param || !param->m_bLockUpdate)
        grid->Redraw(flags);
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintMoveRows(grid, first, last, dest, flags);
}

void CGXGridMoveRowsColsImp::UpdateMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                            std::uint32_t dest, int flags, bool createHint)
{
    if (grid->m_bCurrentCell)
        grid->MoveCurrentCellWithRowCol(grid->m_nCurrentRow, GXMovedLine(grid->m_nCurrentCol, first, last, dest));
    grid->ForgetLastVisible();
    CGXGridParam* param = grid->GetParam();
    if (param && !param->m_selRects.IsEmpty())
        grid->UpdateSelectionFrame(nullptr);
    if (!param || !param->m_bLockUpdate)
        grid->Redraw(flags);
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintMoveCols(grid, first, last, dest, flags);
}

namespace {

// Before a move in normal mode: every covering whose first row (column) changes its number gets, with
// undo on, two undo records, its whole extent and its top-left cell alone, so that undoing the move
// gives back coverings that the move cut at the end of the table. Then the whole grid is redrawn.
void RecordMovedCoverings(CGXGridCore* grid, bool rows, std::uint32_t first, std::uint32_t last,
                          std::uint32_t dest, int& flags)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !grid->m_pCoveredCellsImp)
        return;
    const bool undo = grid->RecordsUndo(0);
    bool any = false;
    for (const CGXRange& r : param->m_coveredCells) {
        const std::uint32_t start = rows ? r.top : r.left;
        if (GXMovedLine(start, first, last, dest) == start)
            continue;
        if (undo) {
            CGXAbstractCommandFactory* factory = grid->m_pCommandFactory;
            grid->AddCommand(factory->CreateSetCoveredCellsCmd(r, true, 0), 0);
            grid->AddCommand(
                factory->CreateSetCoveredCellsCmd(CGXRange(r.top, r.left, r.top, r.left), false, 0), 0);
        }
        any = true;
    }
    if (any)
        flags = (flags & ~7) | GX_INVALIDATE;
}

} // namespace

std::unique_ptr<CGXCommand>
CGXCommandFactory::CreateMoveCellsCmd(const CGXRange& source, std::uint32_t row, std::uint32_t col,
                                      std::unique_ptr<CGXDataUndoMoveCellsInfo> info, int)
{
    return std::make_unique<CGXMoveCellsCmd>(source, row, col, std::move(info));
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateMoveRowsCmd(std::uint32_t first, std::uint32_t last,
                                                                 std::uint32_t dest, int)
{
    return std::make_unique<CGXMoveRowsCmd>(first, last, dest);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateMoveColsCmd(std::uint32_t first, std::uint32_t last,
                                                                 std::uint32_t dest, int)
{
    return std::make_unique<CGXMoveColsCmd>(first, last, dest);
}

bool CGXGridMoveRowsColsImp::MoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                      std::uint32_t dest, int flags, int cmdType)
{
    if (!grid->TransferCurrentCell())
        return false;
    // The selection frame stays where it is while the rows move; it goes to their new place at the end.
    CGXLockSelectionFrame frameLock(grid);
    if (cmdType == 0)
        grid->BeginTrans(Text(20162));
    if (cmdType == 0 && first != dest)
        RecordMovedCoverings(grid, true, first, last, dest, flags);
    const int oldUndoMode = grid->SetDataUndoMode(grid->RecordsUndo(cmdType) ? 1 : 0);
    const bool moved = grid->StoreMoveRows(first, last, dest);
    grid->SetDataUndoMode(oldUndoMode);
    if (moved) {
        grid->UpdateMoveRows(first, last, dest, flags, true);
        if (grid->RecordsUndo(cmdType))
            grid->AddCommand(
                grid->m_pCommandFactory->CreateMoveRowsCmd(dest, dest + (last - first), first, cmdType),
                cmdType);
        // Undone or redone, the block is shown where it went.
        if (cmdType == 2 || cmdType == 3)
            grid->ShowUndoneCell(dest, grid->GetLeftCol(), false);
        if (cmdType == 0)
            grid->CommitTrans();
        return true;
    }
    grid->FreeDataUndoInfo(grid->GetDataUndoInfo());
    if (cmdType == 0)
        grid->Rollback();
    return false;
}

bool CGXGridMoveRowsColsImp::MoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                      std::uint32_t dest, int flags, int cmdType)
{
    if (!grid->TransferCurrentCell())
        return false;
    // The selection frame stays where it is while the columns move; it goes to their new place at the end.
    CGXLockSelectionFrame frameLock(grid);
    if (cmdType == 0)
        grid->BeginTrans(Text(20163));
    if (cmdType == 0 && first != dest)
        RecordMovedCoverings(grid, false, first, last, dest, flags);
    const int oldUndoMode = grid->SetDataUndoMode(grid->RecordsUndo(cmdType) ? 1 : 0);
    const bool moved = grid->StoreMoveCols(first, last, dest);
    grid->SetDataUndoMode(oldUndoMode);
    if (moved) {
        grid->UpdateMoveCols(first, last, dest, flags, true);
        if (grid->RecordsUndo(cmdType))
            grid->AddCommand(
                grid->m_pCommandFactory->CreateMoveColsCmd(dest, dest + (last - first), first, cmdType),
                cmdType);
        if (cmdType == 2 || cmdType == 3)
            grid->ShowUndoneCell(grid->GetTopRow(), dest, false);
        if (cmdType == 0)
            grid->CommitTrans();
        return true;
    }
    grid->FreeDataUndoInfo(grid->GetDataUndoInfo());
    if (cmdType == 0)
        grid->Rollback();
    return false;
}
