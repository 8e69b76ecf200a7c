/*
 * Turns changes made in one grid into CGXGridHint messages and replays them in the other views.
 * Each Hint... method builds a hint with Make, fills the fields its id needs and passes it to
 * Send, which broadcasts it through the grid's UpdateAllViews. On the receiving side OnHint checks
 * the hint and its view id, then switches on the hint id and calls the matching grid method. The
 * hint's fields are shared by many ids with a different meaning for each, so a sender and its case
 * in OnHint must be changed together. InstallUpdateHint attaches the object to a grid.
 */
#include "grid/features/gx_update_hint.h"

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"

// Supplies the run-time class information that the IsKindOf test in OnHint needs to recognise a
// hint among other objects sent to views.
IMPLEMENT_ARCHIVE_DYNAMIC(CGXGridHint, platform::ArchiveObject)

namespace {

// Starts a hint with what they all need: the id that selects the case in OnHint, the sender's view
// id that receivers compare with their own, and the flags. The other fields keep what the
// constructor gives them until the caller sets those its id uses.
CGXGridHint Make(CGXGridCore* grid, std::uint32_t id, int flags)
{
    CGXGridHint hint(id, grid->GetViewID());
    hint.flags = flags;
    return hint;
}

// A zoom reaches the panes of the sender's splitter window, or every view when the grid shares it.
bool FollowsZoom(CGXGridCore* grid, const CGXGridHint& hint)
{
    // The setting is read from the receiving grid, and it is tested first, so a grid with this
    // setting follows the zoom even when it has no window or lies outside a splitter.
    if (grid->GetParam()->m_bZoomAllViews)
        return true;
    // A grid without a window yields null here instead of a call through a null pointer.
    const GXWindowHandle splitter = grid->GridWnd() ? grid->GridWnd()->GetSplitterWindow() : nullptr;
    // The null test matters: a sender outside a splitter puts null into vptr, and two nulls would
    // otherwise count as the same splitter.
    return splitter && splitter == hint.vptr;
}

// The splitter window that the sender is a pane of (none when it is not).
const void* SplitterOf(CGXGridCore* grid)
{
    // The result only serves as an identity in the hint's vptr. FollowsZoom compares it with the
    // receiver's splitter and does not use it to reach a window.
    return grid->GridWnd() ? grid->GridWnd()->GetSplitterWindow() : nullptr;
}

} // namespace

// The hint is a local variable of the calling method and is passed by address, as are the arrays
// and ranges its vptr may refer to. Receivers must therefore finish with them during the call and
// keep no pointer. HintTransferCurrentCell also depends on this, since it reads the answer as soon
// as Send returns.
bool CGXGridUpdateHintImp::Send(CGXGridCore* grid, CGXGridHint& hint)
{
    // The first argument names the sender's own view, which has already carried out the operation
    // and is not to repeat it.
    grid->UpdateAllViews(grid->GetHintView(), 0, &hint);
    // The result says that the hint was sent, not that a view accepted it.
    return true;
}

void CGXGridUpdateHintImp::OnHint(CGXGridCore* grid, platform::DocumentView*, std::intptr_t,
                                  platform::ArchiveObject* object)
{
    // The order counts: null is ruled out before the class is asked for, and the class is
    // confirmed before the static_cast below. The parameter object is required because the zoom
    // cases read it without a further test.
    if (!object || !object->IsKindOf(ARCHIVE_CLASS(CGXGridHint)) || !grid->GetParam())
        return;
    auto& hint = static_cast<CGXGridHint&>(*object);
    // A hint sent with view id 3, for example, is dropped by a grid with id 4, while one sent with
    // GX_ALLVIEWS passes for both.
    if (hint.m_viewId != GX_ALLVIEWS && hint.m_viewId != grid->GetViewID())
        return;
    const int flags = hint.flags;
    const CGXRange& r = hint.range;
    switch (hint.m_id) {
    case gxHintRedraw:
        // The closing false, here and in the calls below that have one, tells the grid to do the
        // display work without sending a hint. With true, the views would keep answering each
        // other.
        grid->Redraw(flags, false);
        break;
    case gxHintRedrawRowCol:
        grid->RedrawRowCol(r.top, r.left, r.bottom, r.right, flags, false);
        break;
    case gxHintRedrawFloatedCells:
        grid->RedrawFloatedCells(r.top, r.left, r.bottom, r.right, flags, false);
        break;
    case gxHintRedrawMergedCells:
        grid->RedrawMergedCells(r.top, r.left, r.bottom, r.right, flags, false);
        break;
    case gxHintUpdateChangedRowCount:
        grid->UpdateChangedRowCount(hint.nRow1, flags, false);
        break;
    case gxHintUpdateChangedColCount:
        grid->UpdateChangedColCount(hint.nCol1, flags, false);
        break;
    case gxHintUpdateChangedRowHeights:
        // vptr is untyped, so the cast holds only because HintChangedRowHeights stored an int
        // array under this id. The array has the old sizes; the new ones are not in the hint.
        grid->UpdateChangedRowHeights(hint.nRow1, hint.nRow2, static_cast<const int*>(hint.vptr), flags, false);
        break;
    case gxHintUpdateChangedColWidths:
        grid->UpdateChangedColWidths(hint.nCol1, hint.nCol2, static_cast<const int*>(hint.vptr), flags, false);
        break;
    case gxHintUpdateInsertCols:
        // Insert hints carry a first index and a count, the count in the third field; the second
        // stays unused. Inserting 2 columns at 5 arrives as nCol1 = 5 and nCol3 = 2.
        grid->UpdateInsertCols(hint.nCol1, hint.nCol3, flags, false);
        break;
    case gxHintUpdateInsertRows:
        grid->UpdateInsertRows(hint.nRow1, hint.nRow3, flags, false);
        break;
    case gxHintUpdateRemoveCols:
        // Unlike an insert, a removal is described by its first and last index, and vptr brings
        // the old widths.
        grid->UpdateRemoveCols(hint.nCol1, hint.nCol2, static_cast<const int*>(hint.vptr), flags, false);
        break;
    case gxHintUpdateRemoveRows:
        grid->UpdateRemoveRows(hint.nRow1, hint.nRow2, static_cast<const int*>(hint.vptr), flags, false);
        break;
    case gxHintUpdateMoveCols:
        // First and last column of the moved block, then the destination.
        grid->UpdateMoveCols(hint.nCol1, hint.nCol2, hint.nCol3, flags, false);
        break;
    case gxHintUpdateMoveRows:
        grid->UpdateMoveRows(hint.nRow1, hint.nRow2, hint.nRow3, flags, false);
        break;
    case gxHintUpdateFrozenRows:
        grid->UpdateFrozenRows(hint.nRow1, hint.nRow2, flags, false);
        break;
    case gxHintUpdateFrozenCols:
        grid->UpdateFrozenCols(hint.nCol1, hint.nCol2, flags, false);
        break;
    case gxHintUpdateStyleRange:
        // lParam holds the kind that HintStyleRange stored from an int, so narrowing it back loses
        // nothing. The style is only borrowed for the call.
        grid->UpdateStyleRange(r, static_cast<const CGXStyle*>(hint.pStyle), hint.mt,
                               static_cast<int>(hint.lParam), flags, false);
        break;
    case gxHintUpdateCoveredCellsRowCol:
        grid->UpdateCoveredCellsRowCol(r.top, r.left, r.bottom, r.right, flags, false);
        break;
    case gxHintUpdateReadOnly:
        grid->UpdateReadOnly(hint.lResult != 0, false);
        break;
    case gxHintTransferCurrentCell:
        // The transfer stands on the left of && so that it runs in this view even when an earlier
        // view has already failed. With lResult starting at 1 and answers true, false, true, it
        // goes 1, 0, 0: one failure settles the result, yet all three views transfer their cell.
        hint.lResult = (grid->TransferCurrentCell(hint.lParam != 0, flags, false) && hint.lResult) ? 1 : 0;
        break;
    case gxHintSetCurrentCell:
        grid->SetCurrentCell(hint.nRow1, hint.nCol1, flags);
        break;
    case gxHintUpdateProperties:
        grid->UpdateProperties(flags, false);
        break;
    case gxHintUpdateStylesMap:
        grid->UpdateStylesMap(flags, false);
        break;
    case gxHintUpdateBaseStyle:
        // The mask brings the signed field back to an id from 0 to 65535, matching the mask in
        // HintBaseStyle.
        grid->UpdateBaseStyle(static_cast<unsigned>(hint.lResult & 0xFFFF), flags, false);
        break;
    case gxHintUpdateSelectRange: {
        // The changed range against the one it replaced (none for a new range).
        const auto* old = static_cast<const CGXRange*>(hint.vptr);
        // lResult tells whether the hint has a new range, since the range field itself cannot be
        // null. With 0, the grid gets a null new range and r is ignored.
        grid->UpdateChangedSelection(old, hint.lResult ? &r : nullptr, false, false);
        break;
    }
    case gxHintPrepareChangeSelection:
        grid->RedrawSelection(false);
        break;
    case gxHintUpdateSelectionList:
        // Here vptr is a whole list of ranges, not the single range of gxHintUpdateSelectRange, so
        // the two ids cannot share a case.
        grid->UpdateSelectRange(r, static_cast<const CGXRangeList*>(hint.vptr), false);
        break;
    case gxHintSetZoom:
        // The view id test alone is too wide for a zoom, so views outside the sender's splitter
        // are left out here unless they share the zoom.
        if (FollowsZoom(grid, hint))
            grid->StoreZoom(static_cast<int>(hint.lParam), false);
        break;
    case gxHintUpdateZoom:
        if (FollowsZoom(grid, hint))
            grid->UpdateZoom(static_cast<int>(hint.lParam), flags, false);
        break;
    case gxHintSyncTopRow:
        // Several panes can pass the view id test, but only the one whose window handle the sender
        // put into vptr may scroll. The window test comes first because the handle is read through
        // it.
        if (grid->GridWnd() && hint.vptr == grid->GridWnd()->GetHandle())
            grid->SetTopRow(hint.nRow1, flags, false);
        break;
    case gxHintSyncLeftCol:
        if (grid->GridWnd() && hint.vptr == grid->GridWnd()->GetHandle())
            grid->SetLeftCol(hint.nCol1, flags, false);
        break;
    case gxHintLockSelectionFrame:
        // lParam is the lock state and lResult the wish to redraw, as HintLockSelectionFrame packs
        // them.
        grid->LockSelectionFrame(hint.lParam != 0, hint.lResult != 0, false);
        break;
    case gxHintUpdateMoveDataRows:
        grid->UpdateMoveDataRows(r, flags, false);
        break;
    case gxHintUpdateMoveDataCols:
        grid->UpdateMoveDataCols(r, flags, false);
        break;
    case gxHintRecalc:
        grid->Recalc(hint.lParam != 0, false, false);
        break;
    default:
        // The title hint: the window-name hook it would call is not set in this system.
        break;
    }
}

bool CGXGridUpdateHintImp::HintReadOnly(CGXGridCore* grid, bool oldReadOnly)
{
    CGXGridHint hint = Make(grid, gxHintUpdateReadOnly, 0);
    // Carries the state before the change; the new state is not part of the hint.
    hint.lResult = oldReadOnly ? 1 : 0;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSetCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int flags)
{
    CGXGridHint hint = Make(grid, gxHintSetCurrentCell, flags);
    hint.nRow1 = row;
    hint.nCol1 = col;
    return Send(grid, hint);
}

// The one method here whose result comes from the receivers: lResult travels out as 1 and each
// receiving view may turn it to 0.
bool CGXGridUpdateHintImp::HintTransferCurrentCell(CGXGridCore* grid, bool store, int flags)
{
    CGXGridHint hint = Make(grid, gxHintTransferCurrentCell, flags);
    hint.lParam = store ? 1 : 0;
    // The neutral start for the AND in OnHint. Starting at 0 would report failure whatever the
    // views answered.
    hint.lResult = 1;
    Send(grid, hint);
    return hint.lResult != 0;
}

bool CGXGridUpdateHintImp::HintRowCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateChangedRowCount, flags);
    hint.nRow1 = firstChanged;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintColCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateChangedColCount, flags);
    hint.nCol1 = firstChanged;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintFrozenCols(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                          int flags)
{
    // The old counts are sent, not the new ones: frozen columns in the first field, header columns
    // in the second. HintFrozenRows uses the row fields in the same way.
    CGXGridHint hint = Make(grid, gxHintUpdateFrozenCols, flags);
    hint.nCol1 = oldFrozen;
    hint.nCol2 = oldHeader;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintFrozenRows(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                          int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateFrozenRows, flags);
    hint.nRow1 = oldFrozen;
    hint.nRow2 = oldHeader;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintTopRow(CGXGridCore* grid, std::uint32_t row, int flags)
{
    // True asks for the neighbour that shares the vertical position; HintLeftCol passes false for
    // the horizontal one.
    const GXWindowHandle pane = grid->GridWnd() ? grid->GridWnd()->GetSplitterNeighbour(true) : nullptr;
    // Without a linked pane no hint goes out, and false tells the caller so.
    if (!pane)
        return false;
    CGXGridHint hint = Make(grid, gxHintSyncTopRow, flags);
    hint.nRow1 = row;
    hint.vptr = pane;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintLeftCol(CGXGridCore* grid, std::uint32_t col, int flags)
{
    const GXWindowHandle pane = grid->GridWnd() ? grid->GridWnd()->GetSplitterNeighbour(false) : nullptr;
    if (!pane)
        return false;
    CGXGridHint hint = Make(grid, gxHintSyncLeftCol, flags);
    hint.nCol1 = col;
    hint.vptr = pane;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSyncScroll(CGXGridCore* grid, int scrollType)
{
    // Selects the neighbour, the hint id and the field to fill, so all three stay consistent.
    // GX_LEFT gives false, hence the horizontal neighbour, gxHintSyncLeftCol and nCol1.
    const bool vertical = scrollType == GX_UP || scrollType == GX_DOWN;
    // Types other than the four directions are refused here; otherwise they would be handled as
    // horizontal scrolls.
    if (!vertical && scrollType != GX_LEFT && scrollType != GX_RIGHT)
        return false;
    const GXWindowHandle pane = grid->GridWnd() ? grid->GridWnd()->GetSplitterNeighbour(vertical) : nullptr;
    if (!pane)
        return false;
    CGXGridHint hint = Make(grid, vertical ? gxHintSyncTopRow : gxHintSyncLeftCol, GX_UPDATENOW);
    // The position is read from the grid rather than passed in, so the grid must already hold its
    // new top row or left column when this is called.
    if (vertical)
        hint.nRow1 = grid->GetTopRow();
    else
        hint.nCol1 = grid->GetLeftCol();
    hint.vptr = pane;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintRecalc(CGXGridCore* grid, bool force)
{
    CGXGridHint hint = Make(grid, gxHintRecalc, 0);
    hint.lParam = force ? 1 : 0;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintChangedSelection(CGXGridCore* grid, const CGXRange* oldRange,
                                                const CGXRange* newRange)
{
    CGXGridHint hint = Make(grid, gxHintUpdateSelectRange, 0);
    // The new range is copied into the hint, while the old one below is only pointed to and must
    // outlive the call.
    if (newRange)
        hint.range = *newRange;
    hint.lResult = newRange ? 1 : 0;
    hint.vptr = oldRange;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSelectionReset(CGXGridCore* grid)
{
    CGXGridHint hint = Make(grid, gxHintPrepareChangeSelection, 0);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSelectionList(CGXGridCore* grid, const CGXRange& range,
                                             const CGXRangeList* oldList)
{
    CGXGridHint hint = Make(grid, gxHintUpdateSelectionList, 0);
    hint.range = range;
    hint.vptr = oldList;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintZoom(CGXGridCore* grid, int oldZoom, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateZoom, flags);
    // This hint carries the old zoom, whereas HintSetZoom carries the value that the receivers
    // store.
    hint.lParam = oldZoom;
    hint.vptr = SplitterOf(grid);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSetZoom(CGXGridCore* grid, int zoom)
{
    CGXGridHint hint = Make(grid, gxHintSetZoom, 0);
    hint.lParam = zoom;
    hint.vptr = SplitterOf(grid);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintLockSelectionFrame(CGXGridCore* grid, bool lock, bool redraw)
{
    CGXGridHint hint = Make(grid, gxHintLockSelectionFrame, 0);
    hint.lParam = lock ? 1 : 0;
    hint.lResult = redraw ? 1 : 0;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintMoveDataRows(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateMoveDataRows, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintMoveDataCols(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateMoveDataCols, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateInsertRows, flags);
    hint.nRow1 = first;
    hint.nRow3 = count;
    // The count is also put into lResult, but OnHint takes it from nRow3.
    hint.lResult = static_cast<std::int32_t>(count);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateInsertCols, flags);
    hint.nCol1 = first;
    hint.nCol3 = count;
    hint.lResult = static_cast<std::int32_t>(count);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintRedrawRowCol(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintRedrawRowCol, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintRedraw(CGXGridCore* grid, int flags)
{
    CGXGridHint hint = Make(grid, gxHintRedraw, flags);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintSheetName(CGXGridCore* grid, std::uintptr_t wParam)
{
    CGXGridHint hint = Make(grid, gxHintUpdateTitle, 0);
    hint.lParam = static_cast<std::intptr_t>(wParam);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintChangedRowHeights(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                 const int* oldSizes, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateChangedRowHeights, flags);
    hint.nRow1 = first;
    hint.nRow2 = last;
    hint.vptr = oldSizes;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintChangedColWidths(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                                const int* oldSizes, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateChangedColWidths, flags);
    hint.nCol1 = first;
    hint.nCol2 = last;
    hint.vptr = oldSizes;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintStyleRange(CGXGridCore* grid, const CGXRange& range, const CGXStyle* style,
                                          int modifyType, int kind, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateStyleRange, flags);
    hint.range = range;
    hint.pStyle = style;
    hint.mt = modifyType;
    hint.lParam = kind;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintStylesMap(CGXGridCore* grid, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateStylesMap, flags);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintProperties(CGXGridCore* grid, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateProperties, flags);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintBaseStyle(CGXGridCore* grid, unsigned id, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateBaseStyle, flags);
    // Keeps the low 16 bits, so 0x12345 would be sent as 0x2345.
    hint.lResult = static_cast<std::int32_t>(id & 0xFFFF);
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintCoveredCells(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateCoveredCellsRowCol, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintFloatedCells(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintRedrawFloatedCells, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintMergedCells(CGXGridCore* grid, const CGXRange& range, int flags)
{
    CGXGridHint hint = Make(grid, gxHintRedrawMergedCells, flags);
    hint.range = range;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                          const int* oldHeights, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateRemoveRows, flags);
    hint.nRow1 = first;
    hint.nRow2 = last;
    // Only the pointer is stored, so the caller must keep the array of old heights alive until
    // Send returns.
    hint.vptr = oldHeights;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                          const int* oldWidths, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateRemoveCols, flags);
    hint.nCol1 = first;
    hint.nCol2 = last;
    hint.vptr = oldWidths;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                        std::uint32_t dest, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateMoveRows, flags);
    hint.nRow1 = first;
    hint.nRow2 = last;
    // The destination goes into the third field, the one that holds the count in an insert hint.
    hint.nRow3 = dest;
    return Send(grid, hint);
}

bool CGXGridUpdateHintImp::HintMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                        std::uint32_t dest, int flags)
{
    CGXGridHint hint = Make(grid, gxHintUpdateMoveCols, flags);
    hint.nCol1 = first;
    hint.nCol2 = last;
    hint.nCol3 = dest;
    return Send(grid, hint);
}

void CGXGridCore::InstallUpdateHint()
{
    // Makes repeated calls harmless: the first object stays in use and no second one is
    // registered.
    if (m_pUpdateHintImp)
        return;
    auto* imp = new CGXGridUpdateHintImp;
    m_pUpdateHintImp = imp;
    // The grid's member is a plain pointer that nothing here deletes; the object's lifetime is
    // left to the auto-delete registration.
    AddAutoDeleteObject(imp);
}
