// The grid core's front ends to its optional features: each forwards to the implementation installed
// in its slot, with the grid first and the other arguments unchanged, or answers its neutral result
// when the slot is empty. Also the core's own notification defaults that the features call back and
// the hooks that reach the data store's computed cells.
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_hide_cells.h"
#include "platform/command_target.h"
#include "platform/messages.h"

// Puts the object at the head of m_implList, so a walk from the front meets the latest addition
// first. Null is skipped and leaves no entry. There is no test for duplicates, so the same object
// must not be handed over twice.
void CGXGridCore::AddAutoDeleteObject(CGXNoObject* object)
{
    if (object)
        m_implList.emplace_front(object);
}

// Sorting.

void CGXGridCore::SortRows(CGXRange range, CGXSortInfoArray& info, int flags)
{
    // The range is the method's own copy, but info is the caller's array and reaches the
    // implementation by non-const reference, so it may come back changed. With no sort installed
    // nothing happens, and the void result gives the caller no sign of that.
    if (m_pSortImp)
        m_pSortImp->SortRows(this, range, info, flags);
}

bool CGXGridCore::MoveDataRows(const std::vector<ROWCOL>& order, const CGXRange& range, int flags,
                               int cmdType)
{
    return m_pSortImp && m_pSortImp->MoveDataRows(this, order, range, flags, cmdType);
}

bool CGXGridCore::StoreMoveDataRows(const std::vector<ROWCOL>& order, const CGXRange& range)
{
    return m_pSortImp && m_pSortImp->StoreMoveDataRows(this, order, range);
}

// The repaint and the hint to other views are two separate steps. The first depends on the sort
// slot, the second on SendsHint alone, so a hint can go out even when no sort is installed here.
void CGXGridCore::UpdateMoveDataRows(const CGXRange& range, int flags, bool createHint)
{
    if (m_pSortImp)
        m_pSortImp->UpdateMoveDataRows(this, range, flags, createHint);
    // m_pUpdateHintImp is used without a null test of its own, so SendsHint must answer false
    // whenever that slot is empty. Keep the two together if this condition is changed.
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintMoveDataRows(this, range, flags);
}

// Without a sort feature keys is left exactly as the caller passed it and is not cleared. A caller
// that reuses one vector for several rows must empty it itself if it needs to tell old keys from
// new ones.
void CGXGridCore::GetRowSortKeys(ROWCOL row, const CGXSortInfoArray& info, std::vector<std::string>& keys)
{
    if (m_pSortImp)
        m_pSortImp->GetSortKeysRow(this, row, info, keys);
}

void CGXGridCore::SortCols(CGXRange range, CGXSortInfoArray& info, int flags)
{
    if (m_pSortImp)
        m_pSortImp->SortCols(this, range, info, flags);
}

bool CGXGridCore::MoveDataCols(const std::vector<ROWCOL>& order, const CGXRange& range, int flags,
                               int cmdType)
{
    return m_pSortImp && m_pSortImp->MoveDataCols(this, order, range, flags, cmdType);
}

bool CGXGridCore::StoreMoveDataCols(const std::vector<ROWCOL>& order, const CGXRange& range)
{
    return m_pSortImp && m_pSortImp->StoreMoveDataCols(this, order, range);
}

// Column counterpart of UpdateMoveDataRows, with the same order: the local update comes first,
// then the hint, and the hint does not depend on the sort slot.
void CGXGridCore::UpdateMoveDataCols(const CGXRange& range, int flags, bool createHint)
{
    if (m_pSortImp)
        m_pSortImp->UpdateMoveDataCols(this, range, flags, createHint);
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintMoveDataCols(this, range, flags);
}

void CGXGridCore::GetColSortKeys(ROWCOL col, const CGXSortInfoArray& info, std::vector<std::string>& keys)
{
    if (m_pSortImp)
        m_pSortImp->GetSortKeysCol(this, col, info, keys);
}

// An empty slot leaves the keys in the order in which they came, so the caller then works on with
// an unsorted array and is not told.
void CGXGridCore::SortKeys(CGXSortKeyArray& keys)
{
    if (m_pSortImp)
        m_pSortImp->SortKeys(this, keys);
}

// The control supplies the key, so a control type can sort its cells by something other than their
// stored text. For a null control, text keeps whatever it held before the call.
void CGXGridCore::GetSortKey(CGXControl* control, ROWCOL row, ROWCOL col, const CGXSortInfo& info,
                             const CGXStyle& style, std::string& text)
{
    if (control)
        control->GetSortKey(row, col, info, style, text);
}

// The plain key is the cell's value as text. Position and sort info are ignored, so under this
// default two cells with equal values get equal keys wherever they stand.
void CGXControl::GetSortKey(ROWCOL, ROWCOL, const CGXSortInfo&, const CGXStyle& style, std::string& text)
{
    text = style.GetValue();
}

// Moving rows and columns, and dragging selected ones.

bool CGXGridCore::MoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, int cmdType)
{
    // The && tests the slot before the call, so false has two meanings: no move feature is
    // installed, or the feature itself answered false. The other bool front ends written this way
    // share that ambiguity.
    return m_pMoveRowsColsImp && m_pMoveRowsColsImp->MoveRows(this, first, last, dest, flags, cmdType);
}

bool CGXGridCore::MoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, int cmdType)
{
    return m_pMoveRowsColsImp && m_pMoveRowsColsImp->MoveCols(this, first, last, dest, flags, cmdType);
}

bool CGXGridCore::StoreMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved)
{
    return m_pMoveRowsColsImp && m_pMoveRowsColsImp->StoreMoveRows(this, first, last, dest, alreadyMoved);
}

bool CGXGridCore::StoreMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved)
{
    return m_pMoveRowsColsImp && m_pMoveRowsColsImp->StoreMoveCols(this, first, last, dest, alreadyMoved);
}

// createHint is handed on to the implementation and the core sends no hint itself, unlike
// UpdateMoveDataRows. Adding a hint here as well could tell the other views of the same move
// twice.
void CGXGridCore::UpdateMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, bool createHint)
{
    if (m_pMoveRowsColsImp)
        m_pMoveRowsColsImp->UpdateMoveRows(this, first, last, dest, flags, createHint);
}

void CGXGridCore::UpdateMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, bool createHint)
{
    if (m_pMoveRowsColsImp)
        m_pMoveRowsColsImp->UpdateMoveCols(this, first, last, dest, flags, createHint);
}

// The core keeps no drag state in these four methods. Start, move, drop and cancel go to the same
// slot, so whatever has to be remembered between mouse messages belongs to the implementation.
bool CGXGridCore::DragSelectStart(unsigned flags, int x, int y)
{
    return m_pUserDragSelectRangeImp && m_pUserDragSelectRangeImp->StartDragRowsCols(this, flags, x, y);
}

bool CGXGridCore::DragSelectMove(unsigned flags, int x, int y)
{
    return m_pUserDragSelectRangeImp && m_pUserDragSelectRangeImp->MoveDragRowsCols(this, flags, x, y);
}

bool CGXGridCore::DragSelectEnd(unsigned flags, int x, int y)
{
    return m_pUserDragSelectRangeImp && m_pUserDragSelectRangeImp->DropRowsCols(this, flags, x, y);
}

void CGXGridCore::DragSelectCancel()
{
    if (m_pUserDragSelectRangeImp)
        m_pUserDragSelectRangeImp->CancelDragRowsCols(this);
}

// Refuses the drag while Ctrl or Shift is held. Without a window there is no key state to ask for,
// so the inner condition is false and the answer is true. For example, with a window and Shift
// down the second test gives true, and the negation turns it into false.
bool CGXGridCore::CanDragSelectRows()
{
    return !(m_pGridWnd &&
             (m_pGridWnd->IsKeyDown(platform::VK_CONTROL) || m_pGridWnd->IsKeyDown(platform::VK_SHIFT)));
}

bool CGXGridCore::CanDragSelectCols()
{
    return !(m_pGridWnd &&
             (m_pGridWnd->IsKeyDown(platform::VK_CONTROL) || m_pGridWnd->IsKeyDown(platform::VK_SHIFT)));
}

// The freeze menu.

bool CGXGridCore::CanFreezeCols()
{
    return m_pFreezeMenuHelperImp && m_pFreezeMenuHelperImp->CanFreezeCols(this);
}

bool CGXGridCore::CanUnfreezeCols()
{
    return m_pFreezeMenuHelperImp && m_pFreezeMenuHelperImp->CanUnfreezeCols(this);
}

// Returns nothing and does not ask CanFreezeCols first. A menu handler that wants the check has to
// make that call itself, or rely on the implementation to do it.
void CGXGridCore::FreezeCols()
{
    if (m_pFreezeMenuHelperImp)
        m_pFreezeMenuHelperImp->FreezeCols(this);
}

void CGXGridCore::UnfreezeCols()
{
    if (m_pFreezeMenuHelperImp)
        m_pFreezeMenuHelperImp->UnfreezeCols(this);
}

bool CGXGridCore::CanFreezeRows()
{
    return m_pFreezeMenuHelperImp && m_pFreezeMenuHelperImp->CanFreezeRows(this);
}

bool CGXGridCore::CanUnfreezeRows()
{
    return m_pFreezeMenuHelperImp && m_pFreezeMenuHelperImp->CanUnfreezeRows(this);
}

void CGXGridCore::FreezeRows()
{
    if (m_pFreezeMenuHelperImp)
        m_pFreezeMenuHelperImp->FreezeRows(this);
}

void CGXGridCore::UnfreezeRows()
{
    if (m_pFreezeMenuHelperImp)
        m_pFreezeMenuHelperImp->UnfreezeRows(this);
}

// Selection, the selection frame and the fill handle.

void CGXGridCore::SelectRange(const CGXRange& range, bool select, bool redraw)
{
    // With this slot empty the call has no effect. SetSelection, in contrast, has a fallback that
    // works directly on m_selRects, so it can still clear or change the selection without the
    // feature.
    if (m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->SelectRange(this, range, select, redraw);
}

bool CGXGridCore::OnLButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    return m_pUserSelectRangeImp && m_pUserSelectRangeImp->OnClickedRowCol(this, row, col, flags, x, y);
}

// The double click goes to the sort slot, not to the selection slot that takes the single click. A
// grid with selection but no sort therefore answers false here, while its single clicks still
// reach the selection feature.
bool CGXGridCore::OnLButtonDblClkRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    return m_pSortImp && m_pSortImp->OnHeaderDblClk(this, row, col, flags, x, y);
}

void CGXGridCore::DrawSelectionFrameRect(platform::DrawingContext& dc, const GXRect& rect,
                                         const CGXRange& range, unsigned flags)
{
    if (m_pExcelLikeFrameImp)
        m_pExcelLikeFrameImp->DrawFramePiece(this, dc, rect, range, flags);
}

bool CGXGridCore::StoreSelectRange(const CGXRange& range, bool select)
{
    return m_pUserSelectRangeImp && m_pUserSelectRangeImp->StoreSelectRange(this, range, select);
}

void CGXGridCore::UpdateSelectRange(const CGXRange& range, const CGXRangeList* oldList, bool createHint)
{
    if (m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->UpdateSelectRange(this, range, oldList, createHint);
}

void CGXGridCore::UpdateChangedSelection(const CGXRange* oldRange, const CGXRange* newRange, bool allRows,
                                         bool allCols)
{
    if (m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->UpdateChangedSelection(this, oldRange, newRange, allRows, allCols);
}

void CGXGridCore::RedrawSelection(bool createHint)
{
    if (m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->RedrawSelection(this, createHint);
}

// Default for the selection feature's callback: it passes the change on to OnSelectionChanged and
// then answers true whatever happened there. Code that overrides OnSelectionChanged alone is still
// reached through this path.
bool CGXGridCore::OnSelectionNotify(const CGXRange* range, int what, int flags)
{
    OnSelectionChanged(range, what, flags);
    return true;
}

void CGXGridCore::FillCells(const CGXRange& target, const CGXRange& source)
{
    // The argument order changes here. The grid's method takes target before source, while the
    // implementation takes source before target. Both are CGXRange, so the compiler would not
    // notice if they were swapped by mistake.
    if (m_pExcelLikeFillImp)
        m_pExcelLikeFillImp->FillCells(this, source, target);
}

void CGXGridCore::SelectFilledRange(const CGXRange& range)
{
    if (m_pExcelLikeFillImp)
        m_pExcelLikeFillImp->SelectFilledRange(this, range);
}

// Covered, floating, merged and spanned cells.

bool CGXGridCore::SetCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags,
                                        int cmdType)
{
    return m_pCoveredCellsImp &&
           m_pCoveredCellsImp->SetCoveredCellsRowCol(this, top, left, bottom, right, flags, cmdType);
}

// A non-null result means that the cell belongs to a covered range, and callers such as
// IsCellChangedByData then read the answer from range. An implementation must therefore fill range
// whenever it returns a pointer. Null also stands for an empty slot.
CGXRange* CGXGridCore::GetCoveredCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range)
{
    return m_pCoveredCellsImp ? m_pCoveredCellsImp->GetCoveredCellsRowCol(this, row, col, range) : nullptr;
}

bool CGXGridCore::StoreCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, bool set)
{
    return m_pCoveredCellsImp &&
           m_pCoveredCellsImp->StoreCoveredCellsRowCol(this, top, left, bottom, right, set);
}

void CGXGridCore::UpdateCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags,
                                           bool createHint)
{
    if (m_pCoveredCellsImp)
        m_pCoveredCellsImp->UpdateCoveredCellsRowCol(this, top, left, bottom, right, flags, createHint);
}

// With no covered-cells feature the range comes back as it was given, so callers can use the
// result without checking whether the feature exists. ExpandFloatedCells and ExpandMergedCells
// follow the same rule.
CGXRange CGXGridCore::ExpandCoveredCells(const CGXRange& range)
{
    return m_pCoveredCellsImp ? m_pCoveredCellsImp->ExpandRangeToCoveredCells(this, range) : range;
}

bool CGXGridCore::CanFloatCell(CGXControl* control, ROWCOL row, ROWCOL col, const CGXStyle& style, bool flag)
{
    return m_pFloatCellsImp && m_pFloatCellsImp->CanFloatCell(this, control, row, col, style, flag);
}

bool CGXGridCore::CanMergeCell(const CGXStyle& style, ROWCOL row, ROWCOL col, const CGXStyle& other,
                               int direction)
{
    return m_pMergeCellsImp && m_pMergeCellsImp->CanMergeCell(this, style, row, col, other, direction);
}

bool CGXGridCore::CanMergeStyles(const CGXStyle& style, const CGXStyle& other)
{
    return m_pMergeCellsImp && m_pMergeCellsImp->CanMergeCells(this, style, other);
}

// Finds the one range that a cell is shown as part of, in fixed precedence: covered cells win over
// merged ones, and merged ones over floated ones. The first hit ends the search, so a cell that is
// both covered and merged reports its covered range. Null means that the cell stands alone.
CGXRange* CGXGridCore::GetCellRangeRowCol(ROWCOL row, ROWCOL col, CGXRange& range)
{
    if (CGXRange* covered = GetCoveredCellsRowCol(row, col, range))
        return covered;
    // The mode is tested before the lookup, so a grid with merging switched off skips the search
    // even if the feature is installed. Without parameters the mode reads as 0, which skips it
    // too.
    if (GetMergeCellsMode() != 0)
        if (CGXRange* merged = GetMergedCellsRowCol(row, col, range, -1))
            return merged;
    // This is the last candidate, so its result is returned directly, null included. That is why
    // the merged branch needs its own null test and this one does not.
    if (GetFloatCellsMode() != 0)
        return GetFloatedCellsRowCol(row, col, range);
    return nullptr;
}

bool CGXGridCore::EvalSpannedCells(const CGXRange& range, ROWCOL frozenRows, ROWCOL frozenCols, ROWCOL topRow,
                                   ROWCOL leftCol, ROWCOL lastRow, ROWCOL lastCol, unsigned flags)
{
    // Spans are evaluated for the panes described by the frozen counts and the first and last
    // visible lines. The final argument of the implementation is optional for this caller, which
    // passes null there.
    return m_pDrawSpannedCellsImp &&
           m_pDrawSpannedCellsImp->EvalSpansInPanes(this, range, frozenRows, frozenCols, topRow, leftCol,
                                                    lastRow, lastCol, flags, nullptr);
}

// Find and replace.

bool CGXGridCore::OnFindNext(const std::string& text, bool next, bool matchCase)
{
    return m_pFindReplaceImp && m_pFindReplaceImp->OnFindNext(this, text, next, matchCase);
}

void CGXGridCore::OnReplaceSel(const std::string& find, bool next, bool matchCase, const std::string& replace)
{
    if (m_pFindReplaceImp)
        m_pFindReplaceImp->OnReplaceSel(this, find, next, matchCase, replace);
}

void CGXGridCore::OnReplaceAll(const std::string& find, const std::string& replace, bool matchCase)
{
    if (m_pFindReplaceImp)
        m_pFindReplaceImp->OnReplaceAll(this, find, replace, matchCase);
}

// The default answer to a failed search is a beep, with no message box, and the searched text is
// ignored. A grid without a window stays silent.
void CGXGridCore::OnTextNotFound(const std::string&)
{
    if (m_pGridWnd)
        m_pGridWnd->MessageBeep(0);
}

void CGXGridCore::OnShowFindReplaceDialog(bool findOnly)
{
    if (m_pFindReplaceImp)
        m_pFindReplaceImp->OnShowFindReplaceDialog(this, findOnly);
}

void CGXGridCore::OnFindReplace(void* dialog)
{
    if (m_pFindReplaceImp)
        m_pFindReplaceImp->OnFindReplace(this, dialog);
}

bool CGXGridCore::FindNext(bool select)
{
    return m_pFindReplaceImp && m_pFindReplaceImp->FindNext(this, select);
}

// row and col are references passed on to the implementation, so it can report a position through
// them. With an empty slot they keep the caller's values, so read them as a hit only after a true
// result.
bool CGXGridCore::FindText(ROWCOL& row, ROWCOL& col, bool select)
{
    return m_pFindReplaceImp && m_pFindReplaceImp->FindText(this, row, col, select);
}

void CGXGridCore::OnFindNextRow(ROWCOL) {}

// Undo and redo.

bool CGXGridCore::RecordsUndo(int cmdType) const
{
    // All four conditions must hold: a command factory is installed, the command type is not 1,
    // the grid has parameters, and those parameters have undo enabled. For example, cmdType 1
    // gives false even with undo enabled. m_pParam is tested before it is used, so the order of
    // the last two matters.
    return m_pCommandFactory && cmdType != 1 && m_pParam && m_pParam->IsEnableUndo();
}

bool CGXGridCore::Undo()
{
    return m_pCommandFactory && m_pCommandFactory->Undo(this);
}

bool CGXGridCore::Redo()
{
    return m_pCommandFactory && m_pCommandFactory->Redo(this);
}

void CGXGridCore::BeginTrans(const std::string& text)
{
    if (m_pCommandFactory)
        m_pCommandFactory->BeginTrans(this, text);
}

void CGXGridCore::CommitTrans()
{
    if (m_pCommandFactory)
        m_pCommandFactory->CommitTrans(this);
}

void CGXGridCore::Rollback()
{
    if (m_pCommandFactory)
        m_pCommandFactory->Rollback(this);
}

// Serves both as a plain query and as a menu update handler. With a factory, the answer and the
// state of ui are left to it. Without one, the core disables the item itself so that it does not
// stay enabled with nothing behind it. A null ui is allowed on that path.
bool CGXGridCore::CanUndo(platform::CmdUI* ui)
{
    if (m_pCommandFactory)
        return m_pCommandFactory->OnUpdateEditUndo(this, ui);
    if (ui)
        ui->Enable(false);
    return false;
}

bool CGXGridCore::CanRedo(platform::CmdUI* ui)
{
    if (m_pCommandFactory)
        return m_pCommandFactory->OnUpdateEditRedo(this, ui);
    if (ui)
        ui->Enable(false);
    return false;
}

// Takes ownership of the command. With a factory it is moved on, and without one the unique_ptr
// parameter destroys it when the call is over, so the caller never has to clean up.
void CGXGridCore::AddCommand(std::unique_ptr<CGXCommand> command, int cmdType)
{
    if (m_pCommandFactory)
        m_pCommandFactory->AddCommand(this, std::move(command), cmdType);
}

void CGXGridCore::RemoveCommand(int cmdType)
{
    if (m_pCommandFactory)
        m_pCommandFactory->RemoveCommand(this, cmdType);
}

void CGXGridCore::ShowUndoneCell(ROWCOL row, ROWCOL col, bool makeCurrent)
{
    if (m_pCommandFactory)
        m_pCommandFactory->RestoreCurrentCell(this, row, col, makeCurrent);
}

// The result 0 is also what an empty slot gives, so it does not prove that a factory accepted the
// mode.
int CGXGridCore::SetDataUndoMode(int mode)
{
    return m_pCommandFactory ? m_pCommandFactory->EnableDataUndo(this, mode) : 0;
}

// The pointer is opaque to the core. It is meant to go back through ApplyDataUndoInfo or
// FreeDataUndoInfo to the same factory, since only that factory knows its type. With no factory
// the result is null, so there is nothing to release.
void* CGXGridCore::GetDataUndoInfo()
{
    return m_pCommandFactory ? m_pCommandFactory->GetDataUndoInfo(this) : nullptr;
}

bool CGXGridCore::ApplyDataUndoInfo(void* info, bool undo, bool refresh)
{
    return m_pCommandFactory && m_pCommandFactory->ExecuteDataUndoInfo(this, info, undo, refresh);
}

void CGXGridCore::FreeDataUndoInfo(void* info)
{
    if (m_pCommandFactory)
        m_pCommandFactory->DiscardDataUndoInfo(this, info);
}

bool CGXGridCore::ExecuteCommand(CGXCommand* command, int mode)
{
    return m_pCommandFactory && m_pCommandFactory->ExecuteCommand(this, command, mode);
}

// Clipboard, text and style exchange, direct copy and move, clearing.

bool CGXGridCore::CanCopy()
{
    return m_pCutPasteImp && m_pCutPasteImp->CanCopy(this);
}
bool CGXGridCore::Copy()
{
    return m_pCutPasteImp && m_pCutPasteImp->Copy(this);
}
bool CGXGridCore::CanCut()
{
    return m_pCutPasteImp && m_pCutPasteImp->CanCut(this);
}
bool CGXGridCore::Cut()
{
    return m_pCutPasteImp && m_pCutPasteImp->Cut(this);
}
bool CGXGridCore::CanPaste()
{
    return m_pCutPasteImp && m_pCutPasteImp->CanPaste(this);
}
bool CGXGridCore::Paste()
{
    return m_pCutPasteImp && m_pCutPasteImp->Paste(this);
}
bool CGXGridCore::CanClear()
{
    // Clearing has its own slot, apart from cut and paste. Clear and ClearCells therefore keep
    // working in a grid that has no clipboard feature, and CanClear answers for that slot alone.
    return m_pClearCellsImp && m_pClearCellsImp->CanClear(this);
}
bool CGXGridCore::Clear(bool ctrl)
{
    return m_pClearCellsImp && m_pClearCellsImp->Clear(this, ctrl);
}

bool CGXGridCore::IsClipboardDataAvailable()
{
    return m_pCutPasteImp && m_pCutPasteImp->IsPasteDataAvailable(this);
}

bool CGXGridCore::CopyCells(const CGXRangeList& list)
{
    return m_pCutPasteImp && m_pCutPasteImp->CopyRangesToClipboard(this, list);
}

bool CGXGridCore::CopyTextToFile(platform::ByteStream& file, const CGXRangeList& list)
{
    return m_pTextDataExchangeImp && m_pTextDataExchangeImp->WriteRangeText(this, file, list);
}

bool CGXGridCore::CopyStylesToArchive(platform::Archive& ar, const CGXRangeList& list, unsigned flags)
{
    return m_pStyleDataExchangeImp && m_pStyleDataExchangeImp->WriteRangeStyles(this, ar, list, flags);
}

// The result is written to style by reference. Check the return value first, because with an empty
// slot style is not touched and still holds the caller's earlier content.
bool CGXGridCore::GetStyleForCopy(ROWCOL row, ROWCOL col, CGXStyle& style, bool composed)
{
    return m_pStyleDataExchangeImp &&
           m_pStyleDataExchangeImp->GetCellCopyStyle(this, row, col, style, composed);
}

std::string CGXGridCore::GetCopyTextRowCol(ROWCOL row, ROWCOL col)
{
    return m_pTextDataExchangeImp ? m_pTextDataExchangeImp->GetCellCopyText(this, row, col) : std::string();
}

bool CGXGridCore::CutCells(const CGXRangeList& list, unsigned flags)
{
    return m_pCutPasteImp && m_pCutPasteImp->CutRanges(this, list, flags);
}

bool CGXGridCore::ClearCells(const CGXRangeList& list, bool styles)
{
    return m_pClearCellsImp && m_pClearCellsImp->ClearCells(this, list, styles);
}

bool CGXGridCore::PasteStylesFromArchive(platform::Archive& ar, const CGXRange& range, bool flag)
{
    return m_pStyleDataExchangeImp && m_pStyleDataExchangeImp->ReadPastedStyles(this, ar, range, flag);
}

bool CGXGridCore::PasteTextFromBuffer(const char* text, std::size_t length, const CGXRange& range)
{
    return m_pTextDataExchangeImp && m_pTextDataExchangeImp->PasteTextFromBuffer(this, text, length, range);
}

bool CGXGridCore::CalcBufferDimension(const char* text, std::size_t length, ROWCOL& rows, ROWCOL& cols)
{
    // Both counts are zeroed before the slot is tested, so a caller without the text feature sees
    // a block of 0 by 0 and not leftover numbers. The implementation also starts from zero.
    rows = cols = 0;
    return m_pTextDataExchangeImp && m_pTextDataExchangeImp->MeasureTextBlock(this, text, length, rows, cols);
}

bool CGXGridCore::PasteTextRowCol(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                  const CGXStyle* style)
{
    return m_pTextDataExchangeImp &&
           m_pTextDataExchangeImp->StorePastedCellText(this, row, col, text, flags, style);
}

bool CGXGridCore::DropCells(void* drop)
{
    return m_pCutPasteImp && m_pCutPasteImp->DropCells(this, drop);
}

bool CGXGridCore::PasteCellsFromClipboard(const CGXRangeList& list)
{
    // Just the first range of the list is used as the target, and further ranges are ignored. The
    // empty test must stay ahead of *list.begin(), since dereferencing the start of an empty list
    // is invalid.
    return m_pCutPasteImp && !list.IsEmpty() && m_pCutPasteImp->PasteClipboardData(this, *list.begin());
}

bool CGXGridCore::StoreCopyCells(const CGXRange& range, ROWCOL row, ROWCOL col, int flags)
{
    return m_pDirectCopyMoveCellsImp &&
           m_pDirectCopyMoveCellsImp->CopyCellsInData(this, range, row, col, flags);
}

// A move in the data alone, with no undo record kept. The caller's flags are not used: the
// implementation gets 0 in their place.
bool CGXGridCore::StoreMoveCells(const CGXRange& range, ROWCOL row, ROWCOL col, int)
{
    // The lambda lets a local variable be declared inside the && expression. It runs only when the
    // slot is filled, so the call inside it needs no further null test.
    return m_pDirectCopyMoveCellsImp && [&] {
        // The implementation takes a named unique_ptr for undo information. This one starts empty
        // and dies with the lambda, so anything left in it is freed right after the move.
        std::unique_ptr<CGXDataUndoMoveCellsInfo> none;
        return m_pDirectCopyMoveCellsImp->MoveCellsInData(this, range, row, col, none, false, 0);
    }();
}

bool CGXGridCore::CopyCellsTo(const CGXRange& range, ROWCOL row, ROWCOL col, int flags, int cmdType)
{
    return m_pDirectCopyMoveCellsImp &&
           m_pDirectCopyMoveCellsImp->CopyCellsTo(this, range, row, col, flags, cmdType);
}

bool CGXGridCore::MoveCellsTo(const CGXRange& range, ROWCOL row, ROWCOL col, int flags, int cmdType)
{
    return m_pDirectCopyMoveCellsImp &&
           m_pDirectCopyMoveCellsImp->MoveCellsTo(this, range, row, col, flags, cmdType);
}

bool CGXGridCore::OnPasteDiffRange()
{
    return m_pCutPasteImp && m_pCutPasteImp->ConfirmSizeMismatch(this);
}

// Printing.

void CGXGridCore::OnGridBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    if (m_pPrintImp)
        m_pPrintImp->OnGridBeginPrinting(this, dc, info);
}

void CGXGridCore::OnGridEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    if (m_pPrintImp)
        m_pPrintImp->OnGridEndPrinting(this, dc, info);
}

void CGXGridCore::OnGridPrint(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    if (m_pPrintImp)
        m_pPrintImp->OnGridPrint(this, dc, info);
}

// The data store's computed-cell hooks.

bool CGXGridCore::IsCellChangedByData(ROWCOL row, ROWCOL col)
{
    CGXData* data = GetData();
    if (!data)
        return false;
    // The data store is asked about the top left cell of a covered range, whichever of its cells
    // was given. For example, if rows 2 to 4 and columns 3 to 5 are covered, a question about row
    // 4, column 5 becomes one about row 2, column 3.
    CGXRange covered;
    if (GetCoveredCellsRowCol(row, col, covered)) {
        row = covered.top;
        col = covered.left;
    }
    return data->IsCellChangedByData(row, col);
}

void CGXGridCore::OnComputedCellShown(ROWCOL row, ROWCOL col, bool flag)
{
    if (CGXData* data = GetData())
        data->OnComputedCellShown(row, col, flag);
}

void CGXGridCore::OnComputedRangeStored(const CGXRange& range)
{
    // While m_bLockDataHook is set, the store is not told of stored ranges. Of the computed-cell
    // hooks here only this one checks the lock; the others reach the store regardless.
    if (m_bLockDataHook)
        return;
    if (CGXData* data = GetData())
        data->OnComputedRangeStored(range);
}

void CGXGridCore::UpdateComputedCells(bool flag)
{
    if (CGXData* data = GetData())
        data->UpdateComputedCells(flag);
}

void CGXGridCore::ResetComputedCells()
{
    if (CGXData* data = GetData())
        data->ResetComputedCells();
}

// A true result needs both a data store and its own report of an error. With no store the answer
// is false and text is left alone, so read text only after true.
bool CGXGridCore::GetComputedCellsError(std::string& text)
{
    CGXData* data = GetData();
    return data && data->GetComputedCellsError(text);
}

// Selection helpers.

void CGXGridCore::RedrawRangeChange(CGXRangeList::Position pos, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                    ROWCOL right, bool createHint)
{
    if (m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->RedrawRangeChange(this, pos, top, left, bottom, right, createHint);
}

// A null pos means that the whole selection is to go, and any other pos names the entry to change
// in place. The selection feature handles both if installed. The rest is a fallback that edits
// m_selRects directly, and of its two branches only the clearing one redraws.
void CGXGridCore::SetSelection(CGXRangeList::Position* pos, ROWCOL top, ROWCOL left, ROWCOL bottom,
                               ROWCOL right)
{
    if (m_pUserSelectRangeImp) {
        m_pUserSelectRangeImp->SetSelection(this, pos, top, left, bottom, right);
        return;
    }
    if (!m_pParam)
        return;
    if (!pos) {
        // The cells that showed the selection are drawn again without it.
        for (const CGXRange& range : m_pParam->m_selRects)
            if (range.IsValid())
                RedrawRange(range, GX_INVALIDATE);
        // The list must be emptied after the loop above, because the loop reads from it which
        // cells to redraw. Entries that are not valid are skipped there but are removed here with
        // the rest.
        m_pParam->m_selRects.DeleteAll();
    } else
        (*pos)->SetCells(top, left, bottom, right);
}

// Fills list with the selected ranges and, on request, the current cell as a last range of one
// cell. The old content is dropped first, so list must not be the grid's own m_selRects, which
// would be emptied before it is read. False means that nothing was collected.
bool CGXGridCore::CopyRangeList(CGXRangeList& list, bool addCurrentCell)
{
    list.DeleteAll();
    if (!m_pParam)
        return false;
    for (const CGXRange& range : m_pParam->m_selRects)
        list.AddTail(range);
    ROWCOL row = 0, col = 0;
    // The current cell is added only when asked for, when its frame is hidden, and when there is
    // one. For a current cell at row 4, column 2 the range added is (4, 2, 4, 2). It is not
    // compared with the ranges already copied, so the cell can appear twice.
    if (addCurrentCell && m_pParam->m_bHideCurrentCellFrame && GetCurrentCell(row, col))
        list.AddTail(CGXRange(row, col, row, col));
    return !list.IsEmpty();
}

// The two vectors run in parallel: entry i of firsts and entry i of lasts bound one run of
// columns. The selection has priority, and the current cell is used only if the selection yields
// no columns.
bool CGXGridCore::GetSelectedCols(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                                  bool includeCurrent)
{
    firsts.clear();
    lasts.clear();
    if (m_pParam && m_pParam->m_selRects.GetColArray(GetColCount(), firsts, lasts, false))
        return true;
    ROWCOL row = 0, col = 0;
    if (includeCurrent && GetCurrentCell(row, col)) {
        // The current cell becomes a run of one column, so a cell in column 5 gives firsts {5} and
        // lasts {5}. assign replaces the whole content, so nothing from the failed lookup above
        // remains.
        firsts.assign(1, col);
        lasts.assign(1, col);
        return true;
    }
    return false;
}

// Row counterpart of GetSelectedCols, with the same priority of selection over current cell. A
// true result comes with runs of rows, bounded pairwise by the two vectors.
bool CGXGridCore::GetSelectedRows(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                                  bool includeCurrent)
{
    firsts.clear();
    lasts.clear();
    if (m_pParam && m_pParam->m_selRects.GetRowArray(GetRowCount(), firsts, lasts, false))
        return true;
    ROWCOL row = 0, col = 0;
    if (includeCurrent && GetCurrentCell(row, col)) {
        firsts.assign(1, row);
        lasts.assign(1, row);
        return true;
    }
    return false;
}

void CGXGridCore::DrawSelectionFrame(platform::DrawingContext* dc, unsigned flags)
{
    if (m_pExcelLikeFrameImp)
        m_pExcelLikeFrameImp->DrawSelectionFrame(this, dc, flags);
}

void CGXGridCore::UpdateSelectionFrame(platform::DrawingContext* dc, unsigned flags)
{
    // Unlike DrawSelectionFrame and RefreshSelectionFrame, this one also requires
    // m_bSelectionFrame. With the frame switched off an update does nothing, while the other two
    // still reach the implementation.
    if (m_pExcelLikeFrameImp && m_pParam && m_pParam->m_bSelectionFrame)
        m_pExcelLikeFrameImp->UpdateSelectionFrame(this, dc, flags);
}

void CGXGridCore::RefreshSelectionFrame(platform::DrawingContext* dc, unsigned flags)
{
    if (m_pExcelLikeFrameImp)
        m_pExcelLikeFrameImp->RedrawSelectionFrame(this, dc, flags);
}

bool CGXGridCore::LockSelectionFrame(bool lock, bool redraw, bool createHint)
{
    // The former lock state is kept so that it can be returned after the hint has gone out. It is
    // false when no frame feature is installed, and a caller can pass it back later to restore the
    // state.
    const bool old = m_pExcelLikeFrameImp && m_pExcelLikeFrameImp->LockSelectionFrame(this, lock, redraw);
    // The other views hear of it only while the frame is drawn at all.
    if (SendsHint(createHint) && m_pExcelLikeFrameImp && m_pParam && m_pParam->m_bSelectionFrame)
        m_pUpdateHintImp->HintLockSelectionFrame(this, lock, redraw);
    return old;
}

// Locks the frame for the lifetime of the object and remembers the state before. The grid pointer
// is used at once and again in the destructor, so it must not be null and the grid must outlive
// this object.
CGXLockSelectionFrame::CGXLockSelectionFrame(CGXGridCore* grid)
    : m_pGrid(grid), m_bOldLock(grid->LockSelectionFrame(true, true))
{
}

// Restores the remembered state and does not simply unlock, which makes nesting work. An outer
// lock remembers false and an inner one true; the inner destructor passes true, so the frame stays
// locked until the outer one passes false.
CGXLockSelectionFrame::~CGXLockSelectionFrame()
{
    m_pGrid->LockSelectionFrame(m_bOldLock, true);
}

// Replaces the pointer in the slot without deleting the former plugin. With autoDelete the new one
// also enters m_implList; without it the caller must keep the plugin alive for as long as the grid
// may use it. A null plugin empties the slot and adds nothing to the list.
void CGXGridCore::SetFillHandlePlugin(CGXAbstractGridExcelLikeFillImp* plugin, bool autoDelete)
{
    m_pExcelLikeFillImp = plugin;
    if (autoDelete)
        AddAutoDeleteObject(plugin);
}

// Wraps the range in a list of one and uses CopyCells, so a single range and a multiple selection
// take the same path.
bool CGXGridCore::CopyCellsRange(const CGXRange& range)
{
    CGXRangeList list;
    list.AddTail(range);
    return CopyCells(list);
}

bool CGXGridCore::CutCellsRange(const CGXRange& range, unsigned flags)
{
    CGXRangeList list;
    list.AddTail(range);
    return CutCells(list, flags);
}

void CGXGridCore::DelayFloatCells(const CGXRange& range, ROWCOL maxRowCol)
{
    if (m_pFloatCellsImp)
        m_pFloatCellsImp->DelayFloatCells(this, range, maxRowCol);
}

bool CGXGridCore::EvalFloatCells(const CGXRange& range, bool noLock, CGXRange* changed, bool direct)
{
    return m_pFloatCellsImp && m_pFloatCellsImp->EvalFloatCells(this, range, noLock, changed, direct);
}

void CGXGridCore::RedrawFloatedCells(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags,
                                     bool sendHint)
{
    if (m_pFloatCellsImp)
        m_pFloatCellsImp->RedrawFloatedCells(this, top, left, bottom, right, flags, sendHint);
}

void CGXGridCore::RedrawMergedCells(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags,
                                    bool sendHint)
{
    if (m_pMergeCellsImp)
        m_pMergeCellsImp->RedrawMergedCells(this, top, left, bottom, right, flags, sendHint);
}

void CGXGridCore::DelayMergeCells(const CGXRange& range, ROWCOL lastRow, ROWCOL lastCol)
{
    if (m_pMergeCellsImp)
        m_pMergeCellsImp->DelayMergeCells(this, range, lastRow, lastCol);
}

// Reads 0 when the grid has no parameters, which GetCellRangeRowCol treats as switched off. The
// mode lives in the parameters, not in the floating feature.
unsigned CGXGridCore::GetFloatCellsMode() const
{
    return m_pParam ? m_pParam->m_wFloatCellsMode : 0;
}

unsigned CGXGridCore::GetMergeCellsMode() const
{
    return m_pParam ? m_pParam->m_wMergeCellsMode : 0;
}

// The core does not write m_wFloatCellsMode itself here but leaves the change to the feature. With
// an empty slot the call has no effect, and GetFloatCellsMode goes on giving the old value.
void CGXGridCore::SetFloatCellsMode(unsigned mode, bool redraw)
{
    if (m_pFloatCellsImp)
        m_pFloatCellsImp->SetFloatCellsMode(this, mode, redraw);
}

void CGXGridCore::SetMergeCellsMode(unsigned mode, bool redraw)
{
    if (m_pMergeCellsImp)
        m_pMergeCellsImp->SetMergeCellsMode(this, mode, redraw);
}

bool CGXGridCore::EvalMergeCells(const CGXRange& range, bool noLock, CGXRange* changed, bool direct)
{
    return m_pMergeCellsImp && m_pMergeCellsImp->EvalMergeCells(this, range, noLock, changed, direct);
}

void CGXGridCore::GetCurrentCellSelectedText(std::string& text)
{
    // Cleared before any test, so a grid with no current cell, or with no control for it, gives an
    // empty text and not the caller's old one.
    text.clear();
    if (!IsCurrentCell())
        return;
    if (CGXControl* control = GetCurrentCellControl())
        control->GetSelectedText(text);
}

// The find/replace state.

void CGXFindReplaceState::PrepareFindString()
{
    // The copy is made in both cases, so strFindUpper can be used whether or not case matters.
    // With bCase set it equals strFind. The method must run again after strFind or bCase changes,
    // or a search would use the old string.
    strFindUpper = strFind;
    // Only the letters a to z are raised; digits, signs and other bytes stay as they are. "Item
    // 7b" becomes "ITEM 7B": for e, 101 - 97 + 65 gives 69, which is E. Text compared with this
    // string must be raised by the same rule.
    if (!bCase)
        for (char& c : strFindUpper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
}

// One state for the whole program, built on the first call and returned by reference. A change
// made through one grid is thus seen by any other grid that uses this state. The language makes
// the construction thread safe, but not later access to the members.
CGXFindReplaceState& GXGetFindReplaceState()
{
    static CGXFindReplaceState state;
    return state;
}

// The undo feature's optional creators: none unless an implementation makes them.

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateBlockCmd(const std::string&)
{
    // Null means that this factory has no such command. Code that calls a creator must therefore
    // test the result before use, as AddCellStyleCmd does.
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateRemoveRowsCmd(std::uint32_t, std::uint32_t, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateRemoveColsCmd(std::uint32_t, std::uint32_t, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateInsertRowsCmd(
    std::uint32_t, std::uint32_t, std::vector<int>, std::vector<std::unique_ptr<CGXStyle>>,
    std::vector<std::unique_ptr<CGXStyle>>, std::uint32_t, int, void*)
{
    // The sizes and styles come in by value, so styles moved into the call are destroyed when it
    // is over, although no command was made from them. A caller cannot take them back after a null
    // result.
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateInsertColsCmd(
    std::uint32_t, std::uint32_t, std::vector<int>, std::vector<std::unique_ptr<CGXStyle>>,
    std::vector<std::unique_ptr<CGXStyle>>, std::uint32_t, int, void*)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetRowHeightCmd(std::uint32_t, std::uint32_t,
                                                                             std::vector<int>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetColWidthCmd(std::uint32_t, std::uint32_t,
                                                                            std::vector<int>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateHideRowsCmd(std::uint32_t, std::uint32_t,
                                                                         std::vector<GXLineRun>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateHideColsCmd(std::uint32_t, std::uint32_t,
                                                                         std::vector<GXLineRun>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateMoveRowsCmd(std::uint32_t, std::uint32_t,
                                                                         std::uint32_t, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateMoveColsCmd(std::uint32_t, std::uint32_t,
                                                                         std::uint32_t, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetCoveredCellsCmd(const CGXRange&, bool, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateMoveDataRowsCmd(const CGXRange&,
                                                                             std::vector<std::uint32_t>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateMoveDataColsCmd(const CGXRange&,
                                                                             std::vector<std::uint32_t>, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand>
CGXAbstractCommandFactory::CreateMoveCellsCmd(const CGXRange&, std::uint32_t, std::uint32_t,
                                              std::unique_ptr<CGXDataUndoMoveCellsInfo>, int)
{
    // The undo information is owned by the parameter and is destroyed with it, so after a null
    // result it is gone.
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetDefaultRowHeightCmd(int, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetDefaultColWidthCmd(int, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateSetRangeNameCmd(const std::string&, bool,
                                                                             const CGXRange&, int)
{
    return nullptr;
}

std::unique_ptr<CGXCommand> CGXAbstractCommandFactory::CreateDeleteRangeNameCmd(const std::string&,
                                                                                const CGXRange&,
                                                                                std::unique_ptr<CGXNoObject>,
                                                                                int)
{
    return nullptr;
}

// Records the former style of one cell by way of the range command, so no separate command for
// single cells is needed. Row 3, column 5 becomes the range (3, 5, 3, 5) with a vector of one
// style. former may be null, and the vector then holds one null entry.
void CGXAbstractCommandFactory::AddCellStyleCmd(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                                int kind, std::unique_ptr<CGXStyle> former, int cmdType)
{
    std::vector<std::unique_ptr<CGXStyle>> styles;
    // The style has to be moved in with push_back, because a unique_ptr cannot be copied and so
    // cannot come from an initializer list.
    styles.push_back(std::move(former));
    // If the creator makes no command, nothing is recorded and former is lost with the vector.
    // Otherwise the command goes through the grid, and so to the factory installed there.
    if (std::unique_ptr<CGXCommand> command =
            CreateSetStyleRangeCmd(CGXRange(row, col, row, col), kind, std::move(styles), nullptr, cmdType))
        grid->AddCommand(std::move(command), cmdType);
}

// The default answers true without adding a style, so both vectors stay as the caller passed them.
// A caller must not take true as a sign that they hold something.
bool CGXAbstractCommandFactory::GetRemoveRowsUndoInfo(CGXGridCore*, std::uint32_t, std::uint32_t,
                                                      std::uint32_t, std::vector<std::unique_ptr<CGXStyle>>&,
                                                      std::vector<std::unique_ptr<CGXStyle>>&)
{
    return true;
}

bool CGXAbstractCommandFactory::GetRemoveColsUndoInfo(CGXGridCore*, std::uint32_t, std::uint32_t,
                                                      std::uint32_t, std::vector<std::unique_ptr<CGXStyle>>&,
                                                      std::vector<std::unique_ptr<CGXStyle>>&)
{
    return true;
}

// Gives a borrowed pointer to one of two pools that belong to the parameters, so it must not be
// deleted or kept beyond them. It can be null without parameters, and also when the chosen pool
// has not been created.
CGXSpanCellPool* CGXGridCore::GetFloatedCellsPool() const
{
    if (!m_pParam)
        return nullptr;
    // The screen's ranges float with the screen's widths: a printout never uses them.
    return IsPrinting() ? m_pParam->m_pFloatedPrinter.get() : m_pParam->m_pFloatedScreen.get();
}

bool CGXGridCore::UpdateFloatedCellsRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags)
{
    return m_pFloatCellsImp &&
           m_pFloatCellsImp->UpdateFloatedCellsRange(this, top, left, bottom, right, flags);
}

CGXRange* CGXGridCore::GetFloatedCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range)
{
    return m_pFloatCellsImp ? m_pFloatCellsImp->GetFloatedCellsRowCol(this, row, col, range) : nullptr;
}

CGXRange CGXGridCore::ExpandFloatedCells(const CGXRange& range)
{
    return m_pFloatCellsImp ? m_pFloatCellsImp->ExpandRangeToFloatedCells(this, range) : range;
}

bool CGXGridCore::UpdateMergedCellsRange(int direction, ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                         int flags)
{
    return m_pMergeCellsImp &&
           m_pMergeCellsImp->UpdateMergedCellsRange(this, direction, top, left, bottom, right, flags);
}

// The direction is passed on as it is. GetCellRangeRowCol calls this with -1, so an implementation
// has to accept that value besides the directions used by UpdateMergedCellsRange.
CGXRange* CGXGridCore::GetMergedCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range, int direction)
{
    return m_pMergeCellsImp ? m_pMergeCellsImp->GetMergedCellsRowCol(this, row, col, range, direction)
                            : nullptr;
}

CGXRange CGXGridCore::ExpandMergedCells(const CGXRange& range)
{
    return m_pMergeCellsImp ? m_pMergeCellsImp->ExpandRangeToMergedCells(this, range) : range;
}

bool CGXGridCore::FindTextInCell(CGXControl* control, const CGXFindReplaceState& state, ROWCOL row,
                                 ROWCOL col, bool current, bool select)
{
    return m_pFindReplaceImp &&
           m_pFindReplaceImp->FindTextInCell(this, control, state, row, col, current, select);
}

// Goes to the cut and paste slot, not to the text exchange slot that serves CopyTextToFile. A grid
// with text exchange alone can write text to a stream but answers false here.
bool CGXGridCore::CopyTextToClipboard(const CGXRangeList& list)
{
    return m_pCutPasteImp && m_pCutPasteImp->PutTextOnClipboard(this, list);
}

bool CGXGridCore::CopyStylesToClipboard(const CGXRangeList& list, unsigned flags)
{
    return m_pCutPasteImp && m_pCutPasteImp->PutStylesOnClipboard(this, list, flags);
}

// With no implementation installed nothing is filled here, and the void result does not tell the
// caller, so a caller that needs a background must not count on one.
void CGXGridCore::DrawOldBackground(GXDrawingContext& ctx)
{
    if (m_pOldDrawingImp)
        m_pOldDrawingImp->FillJoinedBackgrounds(this, ctx);
}
