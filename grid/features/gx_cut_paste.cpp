/*
 * Runs the clipboard commands of a grid by choosing between three routes: the control of the
 * current cell, a direct move or copy of cells inside the grid, and data on the system clipboard.
 * Copy and Cut note the affected ranges in m_copiedRanges of the parameter object, and Cut may set
 * m_bCutPending there; Paste reads both to pick its route. Clearing works block by block inside a
 * transaction and recalculates after the commit. The install functions at the end create the
 * feature objects and hook them into the grid's fields, which must happen before the grid can use
 * them.
 */
#include "grid/features/gx_cut_paste.h"

#include <cstring>
#include <new>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_data_exchange.h"
#include "grid/features/gx_direct_moves.h"
#include "grid/features/gx_long_operation.h"
#include "platform/byte_stream.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {

using platform::Archive;

// A missing string resource yields an empty string, so callers can pass the result on without a
// null check.
std::string Text(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// The selection's ranges, or the current cell when withCurrent and the selection is empty.
bool Ranges(CGXGridCore* grid, CGXRangeList& list, bool withCurrent)
{
    // The list is filled from the selection first; the current cell is added only if that left it
    // empty. False means there is nothing to work on.
    grid->CopyRangeList(list, false);
    ROWCOL row = 0, col = 0;
    if (list.IsEmpty() && withCurrent && grid->GetCurrentCell(row, col))
        list.AddTail(CGXRange(row, col, row, col));
    return !list.IsEmpty();
}

// Replaces each range by what GXExpandToCells makes of it. The results are gathered in a second
// list because the input can't be emptied while it is being walked.
void ExpandAll(CGXGridCore* grid, CGXRangeList& list)
{
    CGXRangeList expanded;
    for (const CGXRange& r : list)
        expanded.AddTail(GXExpandToCells(grid, r));
    list = CGXRangeList();
    for (const CGXRange& r : expanded)
        list.AddTail(r);
}

bool HasSelection(CGXGridCore* grid)
{
    return grid->GetParam() && !grid->GetParam()->m_selRects.IsEmpty();
}

// The direct-paste condition: copied ranges wait for a direct move or may be copied directly.
bool DirectPasteReady(const CGXGridParam& p)
{
    // While a cut is pending only m_bDirectCut counts; otherwise only m_bDirectCopy does. With
    // direct copy on, direct cut off and a cut pending, the answer is therefore false.
    return !p.m_copiedRanges.IsEmpty() && ((p.m_bDirectCut && p.m_bCutPending) || (p.m_bDirectCopy && !p.m_bCutPending));
}

// Returns the bytes of the pointer value itself, not of the object it points to (8 bytes where
// pointers are 64 bits wide). Paste only compares them for equality and never turns them back into
// a pointer.
std::string AddressBytes(const void* p)
{
    std::string bytes(sizeof p, '\0');
    std::memcpy(bytes.data(), &p, sizeof p);
    return bytes;
}

} // namespace

// ---- cut and paste -------------------------------------------------------------------------------

bool CGXGridCutPasteImp::CanCopy(CGXGridCore* grid)
{
    if (HasSelection(grid))
        return true;
    CGXControl* control = grid->GetCurrentCellControl();
    return control && control->CanCopy();
}

// Empties the clipboard, then lets the current cell's control copy if nothing is selected or the
// cell is active. If the control declines, the ranges are copied instead. m_copiedRanges is
// refilled on the way, so a later direct paste works from this copy.
bool CGXGridCutPasteImp::Copy(CGXGridCore* grid)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = grid->GetParam();
    if (!clipboard || !param || !clipboard->Empty())
        return false;
    bool result = false;
    grid->CopyRangeList(param->m_copiedRanges, false);
    CGXControl* control = grid->GetCurrentCellControl();
    // When an active control copies its own text, m_copiedRanges may still hold the selection. The
    // direct-copy mark is not written on this route, so Paste does not mistake the control's text
    // for copied cells.
    if ((param->m_copiedRanges.IsEmpty() || grid->IsActiveCurrentCell()) && control && control->Copy()) {
        result = true;
    } else if (!param->m_copiedRanges.IsEmpty() || Ranges(grid, param->m_copiedRanges, true)) {
        CGXLongOperation op;
        ExpandAll(grid, param->m_copiedRanges);
        result = CopyRangesToClipboard(grid, param->m_copiedRanges);
    }
    if (param->m_bCutPending) {
        param->m_bCutPending = false; // a copy cancels a pending direct move
        grid->Redraw(GX_UPDATENOW);
    }
    return result;
}

// Succeeds if at least one of the two formats was written. The mark for direct pasting is extra
// and does not affect the result.
bool CGXGridCutPasteImp::CopyRangesToClipboard(CGXGridCore* grid, const CGXRangeList& list)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = grid->GetParam();
    if (!clipboard)
        return false;
    CGXLongOperation op;
    bool result = false;
    // Flag 0x08 asks for text and 0x10 for styles. The call stands before "|| result" so that it
    // runs even when the other format has already succeeded.
    if (grid->m_nClipboardFlags & 0x08)
        result = grid->CopyTextToClipboard(list) || result;
    if (grid->m_nClipboardFlags & 0x10)
        result = grid->CopyStylesToClipboard(list, 0) || result;
    // The mark names the parameter object the cells came from. Paste compares it with its own to
    // find out whether the clipboard still holds a copy from this grid's data.
    if (param && (param->m_bDirectCopy || param->m_bDirectCut))
        clipboard->SetData(kGXDirectCopyFormat, AddressBytes(param));
    return result;
}

bool CGXGridCutPasteImp::PutTextOnClipboard(CGXGridCore* grid, const CGXRangeList& list)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    platform::MemoryStream file;
    // CF_TEXT data ends with a null character, which ToString does not supply here, so it is
    // appended.
    return clipboard && grid->CopyTextToFile(file, list) && clipboard->SetData("CF_TEXT", file.ToString() + '\0');
}

bool CGXGridCutPasteImp::PutStylesOnClipboard(CGXGridCore* grid, const CGXRangeList& list, unsigned flags)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    const std::string& format = GXGetLibraryState()->m_sStyleClipboardFormatName;
    if (!clipboard || format.empty())
        return false;
    platform::MemoryStream file;
    bool written = false;
    {
        // The archive lives in its own block and is flushed there, so that all bytes have reached
        // the stream before it is read below.
        Archive ar(file, Archive::store);
        written = grid->CopyStylesToArchive(ar, list, flags);
        ar.Flush();
    }
    return written && clipboard->SetData(format, file.ToString());
}

bool CGXGridCutPasteImp::CanCut(CGXGridCore* grid)
{
    if (grid->IsReadOnly())
        return false;
    if (HasSelection(grid))
        return true;
    CGXControl* control = grid->GetCurrentCellControl();
    return control && control->CanCut();
}

// Tries the control first, then a direct cut, then a real cut through the clipboard. A direct cut
// removes nothing yet: the cells stay where they are until PasteDirect moves them.
bool CGXGridCutPasteImp::Cut(CGXGridCore* grid)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = grid->GetParam();
    if (!clipboard || !param || !clipboard->Empty())
        return false;
    CGXLongOperation op;
    CGXRangeList list;
    CGXControl* control = grid->GetCurrentCellControl();
    if ((!Ranges(grid, list, false) || grid->IsActiveCurrentCell()) && control && control->Cut())
        return true;
    if (param->m_bDirectCut) {
        Copy(grid);
        // This must follow Copy, which fills m_copiedRanges and also resets m_bCutPending. Set
        // earlier, the flag would be lost. It stays false if Copy left no ranges, as when the
        // control did the copying.
        param->m_bCutPending = !param->m_copiedRanges.IsEmpty();
        grid->Redraw(GX_UPDATENOW);
        return true;
    }
    if (!Ranges(grid, param->m_copiedRanges, true))
        return false;
    ExpandAll(grid, param->m_copiedRanges);
    // The style flag is passed on so that styles are cleared only if the clipboard was also asked
    // to hold them.
    return CutRanges(grid, param->m_copiedRanges, grid->m_nClipboardFlags & 0x10);
}

bool CGXGridCutPasteImp::CutRanges(CGXGridCore* grid, const CGXRangeList& list, unsigned flags)
{
    grid->BeginTrans(Text(20150));
    // The clear closes the transaction; the rollback undoes only a cut whose copy failed.
    const bool result = CopyRangesToClipboard(grid, list) && grid->ClearCells(list, flags != 0);
    grid->Rollback();
    return result;
}

bool CGXGridCutPasteImp::CanPaste(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    // A read-only grid refuses here only if m_bLockReadOnly is set as well.
    if (!param || (grid->IsReadOnly() && param->m_bLockReadOnly))
        return false;
    if (DirectPasteReady(*param))
        return true;
    CGXControl* control = grid->GetCurrentCellControl();
    if (control && control->CanPaste())
        return true;
    return IsPasteDataAvailable(grid);
}

bool CGXGridCutPasteImp::IsPasteDataAvailable(CGXGridCore*)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    if (!clipboard)
        return false;
    const std::string& format = GXGetLibraryState()->m_sStyleClipboardFormatName;
    // The style format name may be empty, and is then not asked for.
    return clipboard->IsFormatAvailable("CF_TEXT") || clipboard->IsFormatAvailable("CF_OEMTEXT") ||
           (!format.empty() && clipboard->IsFormatAvailable(format));
}

// Offers the paste to the current cell's control first, then tries a direct paste, and last reads
// the clipboard data. The target is the selection or, without one, the current cell.
bool CGXGridCutPasteImp::Paste(CGXGridCore* grid)
{
    if (!CanPaste(grid))
        return false;
    CGXRangeList list;
    if (!Ranges(grid, list, true))
        return false;
    CGXControl* control = grid->GetCurrentCellControl();
    if (control && control->CanPaste() && control->Paste())
        return true;
    // Several target ranges are refused only at this point, after the control has had its chance,
    // because the remaining routes need one top-left cell to start from.
    if (list.GetCount() >= 2) {
        GXShowGridMessage(20153);
        return false;
    }
    const CGXRange target = GXExpandToCells(grid, list.GetHead());
    CGXGridParam& param = *grid->GetParam();
    if (DirectPasteReady(param)) {
        // A pending cut goes straight to the direct route without a look at the clipboard. A
        // direct copy needs the mark: if something else has been put on the clipboard since, the
        // mark is gone or differs and the newer data is pasted instead.
        if (param.m_bDirectCut && param.m_bCutPending)
            return PasteDirect(grid, target);
        CGXControlClipboard* clipboard = GXGetControlClipboard();
        const std::optional<std::string> mark = clipboard ? clipboard->GetData(kGXDirectCopyFormat) : std::nullopt;
        if (mark && *mark == AddressBytes(&param))
            return PasteDirect(grid, target);
    }
    return PasteClipboardData(grid, target);
}

bool CGXGridCutPasteImp::DropCells(CGXGridCore* grid, void* drop)
{
    return drop && PasteDirect(grid, *static_cast<const CGXRange*>(drop));
}

// Splits the copied ranges into row and column intervals and moves or copies every combination of
// them, packed together from the target's top-left cell. Having nothing ready for a direct paste
// counts as success, so DropCells also returns true then.
bool CGXGridCutPasteImp::PasteDirect(CGXGridCore* grid, const CGXRange& target)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !DirectPasteReady(*param))
        return true;
    std::vector<ROWCOL> rowFirsts, rowLasts, colFirsts, colLasts;
    param->m_copiedRanges.GetRowArray(grid->GetRowCount(), rowFirsts, rowLasts, false);
    param->m_copiedRanges.GetColArray(grid->GetColCount(), colFirsts, colLasts, false);
    const bool move = param->m_bCutPending;
    const bool several = param->m_copiedRanges.GetCount() > 1;
    CGXLongOperation op;
    op.SetStatusText(Text(move ? 20179 : 20178));
    bool transaction = false, locked = false;
    const bool oldLock = param->m_bLockUpdate;
    // Several ranges mean several move or copy calls; the transaction makes them one undo step and
    // lets a failure part way be taken back.
    if (several) {
        grid->BeginTrans(Text(move ? 20179 : 20178));
        transaction = true;
    }
    // Updates are held back while blocks are transferred, and one redraw follows at the end. The
    // earlier lock state is kept in oldLock because the lock may already have been on.
    if (move || several) {
        param->m_bLockUpdate = true;
        locked = true;
    }
    ROWCOL curRow = 0, curCol = 0;
    const bool hasCurrent = grid->GetCurrentCell(curRow, curCol);
    bool currentInside = false;
    bool ok = true;
    try {
        // Gaps between the source intervals are closed. With target.top 10 and source rows 2-3 and
        // 7-7, the first block lands on rows 10-11, destRow becomes 12, and row 7 lands on row 12.
        std::uint64_t destRow = target.top;
        for (std::size_t i = 0; i < rowFirsts.size() && ok; ++i) {
            std::uint64_t destCol = target.left;
            for (std::size_t j = 0; j < colFirsts.size() && ok; ++j) {
                const CGXRange source(rowFirsts[i], colFirsts[j], rowLasts[i], colLasts[j]);
                // h and w are extents minus one: rows 2-3 give h = 1. That makes destRow + h the
                // last destination row.
                const std::uint64_t h = std::uint64_t(rowLasts[i]) - rowFirsts[i];
                const std::uint64_t w = std::uint64_t(colLasts[j]) - colFirsts[j];
                // The sums are done in 64 bits so that they cannot wrap. A destRow of 0xFFFFFFF0
                // with h = 0x20 gives 0x100000010 and is refused, where 32 bits would give row
                // 0x10.
                if (destRow + h > 0xFFFFFFFEu || destCol + w > 0xFFFFFFFEu) {
                    ok = false;
                    break;
                }
                ok = move ? grid->MoveCellsTo(source, static_cast<ROWCOL>(destRow), static_cast<ROWCOL>(destCol),
                                              GX_UPDATENOW, 0)
                          : grid->CopyCellsTo(source, static_cast<ROWCOL>(destRow), static_cast<ROWCOL>(destCol),
                                              GX_UPDATENOW, 0);
                // Remembers whether the current cell lies in a destination block, since its
                // contents may then have changed and it has to be set again below.
                if (hasCurrent && curRow >= destRow && curRow <= destRow + h && curCol >= destCol &&
                    curCol <= destCol + w)
                    currentInside = true;
                destCol += w + 1;
            }
            destRow += std::uint64_t(rowLasts[i]) - rowFirsts[i] + 1;
        }
    } catch (const std::exception& e) {
        // A failure is reported as one: the open transaction is undone and the grid redrawn.
        if (transaction)
            grid->Rollback();
        if (locked)
            param->m_bLockUpdate = oldLock;
        grid->Redraw(GX_UPDATENOW);
        if (dynamic_cast<const platform::MemoryException*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
            GXShowGridMessage(20149);
        return false;
    }
    if (transaction) {
        if (ok)
            grid->CommitTrans();
        else
            grid->Rollback();
    }
    // A move can be pasted once: the pending flag and the ranges are dropped. After a copy they
    // stay, so the same cells can be pasted directly again.
    if (move) {
        param->m_bCutPending = false;
        param->m_copiedRanges.DeleteAll();
    }
    if (locked) {
        // The other views of the grid show the moved cells too.
        param->m_bLockUpdate = oldLock;
        grid->Redraw(GX_UPDATENOW, true);
    }
    if (currentInside) {
        // Its text may float differently now.
        grid->DelayFloatCells(CGXRange(curRow, curCol, curRow, curCol));
        grid->SetCurrentCell(curRow, curCol, 10);
    }
    return ok;
}

// Prefers the style format and uses text only if styles are not wanted or not on the clipboard.
// Once the style format is chosen there is no falling back to text, even if reading it fails.
bool CGXGridCutPasteImp::PasteClipboardData(CGXGridCore* grid, const CGXRange& range)
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    if (!clipboard)
        return false;
    CGXRange target = range;
    // Keeps the paste out of the header cells. If GetHeaderRows() returns 1, a target top of 0
    // becomes 2.
    target.top = std::max(target.top, grid->GetHeaderRows() + 1);
    target.left = std::max(target.left, grid->GetHeaderCols() + 1);
    const std::uint32_t flags = grid->m_nClipboardFlags;
    const std::string& format = GXGetLibraryState()->m_sStyleClipboardFormatName;
    if ((flags & 0x10) && !format.empty() && clipboard->IsFormatAvailable(format)) {
        const std::optional<std::string> bytes = clipboard->GetData(format);
        if (!bytes)
            return false;
        platform::MemoryStream file(*bytes);
        try {
            Archive ar(file, Archive::load);
            return grid->PasteStylesFromArchive(ar, target, !(flags & 0x100));
        } catch (const platform::ArchiveException&) {
            GXShowGridMessage(62100); // data of another program that this grid cannot read
            return false;
        } catch (const platform::MemoryException&) {
            GXShowGridMessage(20149);
            return false;
        }
    }
    if (!(flags & 0x08))
        return false;
    std::optional<std::string> text = clipboard->GetData("CF_TEXT");
    if (!text)
        text = clipboard->GetData("CF_OEMTEXT");
    if (!text)
        return false;
    return grid->PasteTextFromBuffer(text->data(), text->size(), target);
}

// Only OK counts as consent; any other result of the message box means no.
bool CGXGridCutPasteImp::ConfirmSizeMismatch(CGXGridCore*)
{
    return platform::CurrentPrompts().MessageBox(Text(20175), "Phonara", platform::MB_OKCANCEL) ==
           platform::IDOK;
}

// ---- clearing --------------------------------------------------------------------------------------

bool CGXGridClearCellsImp::CanClear(CGXGridCore* grid)
{
    ROWCOL row = 0, col = 0;
    return !grid->IsReadOnly() && (HasSelection(grid) || grid->GetCurrentCell(row, col));
}

bool CGXGridClearCellsImp::Clear(CGXGridCore* grid, bool styles)
{
    CGXLongOperation op;
    CGXRangeList list;
    return Ranges(grid, list, true) && ClearCells(grid, list, styles);
}

// Clears every combination of the row and column intervals, either by removing stored styles or by
// emptying each cell's text. It returns true only if all blocks were done; a false result may
// still leave some of them cleared.
bool CGXGridClearCellsImp::ClearCells(CGXGridCore* grid, const CGXRangeList& list, bool styles)
{
    grid->BeginTrans(Text(20180));
    CGXLongOperation op;
    op.SetStatusText(Text(20180));
    op.SetCanRollback(true);
    // Two row intervals and three column intervals give six blocks.
    const GXBlockIntervals b = GXCollectIntervals(grid, list);
    bool ok = true, cancelled = false;
    CGXStyle* style = grid->CreateStyle();
    // The earlier hook state is noted so that each exit restores it, instead of unlocking hooks
    // that a caller had locked.
    const bool hooksLocked = grid->AreDataHooksLocked();
    try {
        for (std::size_t i = 0; i < b.rowFirsts.size() && ok && !cancelled; ++i)
            for (std::size_t j = 0; j < b.colFirsts.size() && ok && !cancelled; ++j) {
                const CGXRange block(b.rowFirsts[i], b.colFirsts[j], b.rowLasts[i], b.colLasts[j]);
                // The store hears of the block once, not of each cell cleared in it.
                grid->OnComputedRangeStored(block);
                grid->LockDataHooks(true);
                if (styles) {
                    // Counted in 64 bits, as 70000 rows by 70000 columns are 4,900,000,000 cells,
                    // more than 32 bits hold. Rows 2-4 and columns 1-2 give 3 * 2 = 6 entries.
                    const std::uint64_t cells = (std::uint64_t(block.bottom) - block.top + 1) *
                                                (std::uint64_t(block.right) - block.left + 1);
                    // A null entry removes the cell's stored style.
                    std::vector<std::unique_ptr<CGXStyle>> none(static_cast<std::size_t>(cells));
                    ok = grid->SetStyleRange(block, nullptr, gxRemove, 0, &none, GX_UPDATENOW, 0);
                } else {
                    // The counters are wider than ROWCOL so that the loop also ends when the last
                    // row or column is the largest 32-bit value; a 32-bit counter would wrap to 0
                    // and go on.
                    for (std::uint64_t r = block.top; r <= block.bottom && ok; ++r)
                        for (std::uint64_t c = block.left; c <= block.right && ok; ++c) {
                            // One style object serves all cells, so it is emptied first; otherwise
                            // attributes of the previous cell could remain in it.
                            style->Free();
                            grid->ComposeStyleRowCol(static_cast<ROWCOL>(r), static_cast<ROWCOL>(c), style, true);
                            CGXControl* control = grid->GetRegisteredControl(style->GetControl());
                            std::string text;
                            // The control's text decides whether a cell is empty; the style's
                            // value stands in if there is no control or it supplies no text.
                            if (!control || !control->GetControlText(text, static_cast<ROWCOL>(r),
                                                                     static_cast<ROWCOL>(c), nullptr, *style))
                                text = style->GetValue();
                            // Cells that are already empty are skipped, so nothing is written for
                            // them.
                            if (text.empty())
                                continue;
                            // With a control the text is emptied through the grid's control-text
                            // call, otherwise the cell's value is overwritten with an empty
                            // string.
                            ok = control ? grid->SetControlTextRowCol(static_cast<ROWCOL>(r), static_cast<ROWCOL>(c),
                                                                      std::string(), GX_INVALIDATE, style)
                                         : grid->SetValueRange(CGXRange(static_cast<ROWCOL>(r), static_cast<ROWCOL>(c),
                                                                        static_cast<ROWCOL>(r), static_cast<ROWCOL>(c)),
                                                               std::string(), gxOverride, GX_INVALIDATE);
                        }
                }
                // Restored after each block, so that the announcement of the next block is made
                // under the caller's hook state.
                grid->LockDataHooks(hooksLocked);
                bool userCancel = false;
                // A cancel is noticed only between blocks, so the block at hand is always finished
                // or has failed by then.
                cancelled = op.DoMessages(userCancel) && userCancel;
            }
    } catch (...) {
        // The hooks, the borrowed style and the transaction are all put back before the exception
        // travels on.
        grid->LockDataHooks(hooksLocked);
        grid->RecycleStyle(style);
        grid->Rollback();
        throw;
    }
    grid->RecycleStyle(style);
    if (!ok || cancelled) {
        // Blocks already cleared are taken back only if the user cancelled and the rollback was
        // confirmed. After a failure, or a cancel without that confirmation, they are committed
        // and the function still returns false.
        if (cancelled && op.GetRollbackConfirmedState())
            grid->Rollback();
        else
            grid->CommitTrans();
        return false;
    }
    grid->CommitTrans();
    // Recalculated without a redraw of its own (the cleared cells redrew themselves); the grid's
    // other views hear it.
    grid->Recalc(true, false, true);
    return true;
}

// ---- installation ----------------------------------------------------------------------------------

namespace {

// Creates a feature object only if the grid's field is still empty, so an object set earlier stays
// in use and repeated calls add nothing. The new object is also registered with the grid for
// automatic deletion; the field is not to be deleted separately.
template <class Field, class Make> void Install(CGXGridCore& grid, Field*& field, Make make)
{
    if (field)
        return;
    auto* object = make();
    field = object;
    grid.AddAutoDeleteObject(object);
}

} // namespace

// These features are installed together because cut and paste calls on the grid for text and style
// exchange, clearing, and moving or copying cells.
void GXInstallClipboardFeatures(CGXGridCore& grid)
{
    grid.InstallTextDataExchange();
    grid.InstallStyleDataExchange();
    grid.InstallCutPaste();
    grid.InstallClearCells();
    grid.InstallDirectCopyMoveCells();
    grid.InstallMoveRowsCols();
}

void CGXGridCore::InstallDirectCopyMoveCells()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pDirectCopyMoveCellsImp, [] { return new CGXGridDirectCopyMoveCellsImp; });
    // This goes to the library state rather than to the grid, and it is called even if the grid's
    // own field was already filled.
    GXGetLibraryState()->InstallDataCopyMoveCells();
}

void CGXGridCore::InstallTextDataExchange()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pTextDataExchangeImp, [] { return new CGXGridTextDataExchangeImp; });
}

void CGXGridCore::InstallStyleDataExchange()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pStyleDataExchangeImp, [] { return new CGXGridStyleDataExchangeImp; });
}

void CGXGridCore::InstallCutPaste()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pCutPasteImp, [] { return new CGXGridCutPasteImp; });
}

void CGXGridCore::InstallClearCells()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pClearCellsImp, [] { return new CGXGridClearCellsImp; });
}

void CGXGridCore::InstallMoveRowsCols()
{
    CGXGridCore& grid = *this;
    Install(grid, grid.m_pMoveRowsColsImp, [] { return new CGXGridMoveRowsColsImp; });
}
