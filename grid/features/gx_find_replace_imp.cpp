/*
 * Finds and replaces text along one column of a grid, starting at the current cell and going down
 * or up. Dialog notifications enter at OnFindReplace, which passes each on to a search or replace
 * entry point of the grid. Those entry points write the text, direction and case choice into one
 * state shared by the whole process, and the walking and cell methods read them back from there,
 * so Store has to run first. A walk composes each cell's style once and lends it to the state
 * while the cell's control works, taking it back even when an exception passes through.
 */
#include "grid/features/gx_find_replace_imp.h"

#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_long_operation.h"
#include "platform/exceptions.h"
#include "platform/string_table.h"

namespace {

std::string Text(unsigned id)
{
    const std::string* s = platform::FindResourceString(id);
    return s ? *s : std::string();
}

// Also guards the clamping in OnShowFindReplaceDialog: with a row count of 0 it would give row 0
// as the current cell.
bool HasCells(CGXGridCore* grid)
{
    return grid->GetRowCount() > 0 && grid->GetColCount() > 0;
}

void Store(const std::string& find, bool matchCase)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    state.strFind = find;
    state.bCase = matchCase;
    // The cell search compares against strFindUpper, not strFind, so the search form is prepared
    // once both fields are in place.
    state.PrepareFindString();
}

// Progress of a search: adds 100 per row and, when the status is due, shows the share of the rows
// to search and answers a confirmed cancel.
bool Cancelled(CGXLongOperation& op, long long& sum, long long rows)
{
    // Counted on each call, even when no status is due, so the share stays right. With 50 rows to
    // search, the tenth call makes sum 1000 and shows 1000 / 50 = 20 percent.
    sum += 100;
    if (!op.StatusDue())
        return false;
    op.SetPercentDone(static_cast<int>(rows > 0 ? std::min<long long>(sum / rows, 100) : 100));
    bool cancelled = false;
    return op.DoMessages(cancelled) && cancelled;
}

// The display text of a cell through its control, with the search's composed style when one is set.
std::string CellText(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state, ROWCOL row,
                     ROWCOL col, const CGXStyle*& style, CGXStyle*& composed)
{
    style = state.pStyle;
    // Stays null when the style is borrowed from the state. Otherwise the caller has to recycle
    // it, and only after its last use of style, which then points to the same object.
    composed = nullptr;
    if (!style) {
        composed = grid->CreateStyle();
        grid->ComposeStyleRowCol(row, col, composed);
        style = composed;
    }
    std::string text;
    control->GetControlText(text, row, col, nullptr, *style);
    return text;
}

} // namespace

GXFindReplaceDialogCreator& GXGetFindReplaceDialogCreator()
{
    // Holds an empty function until one is assigned through the returned reference;
    // OpenFindReplaceDialog tests for that.
    static GXFindReplaceDialogCreator creator;
    return creator;
}

void GXFindReplaceForgetGrid(CGXGridCore* grid)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    // The grid searched need not be the dialog's owner, so this reference is dropped before the
    // owner test can return.
    if (state.pActiveGrid == grid)
        state.pActiveGrid = nullptr;
    if (!grid || state.pOwner != grid)
        return;
    // The state lets go first: the dialog's closing notice then finds nothing of this grid.
    auto* dialog = static_cast<CGXFindReplaceDialog*>(state.pFindReplaceDlg);
    state.pOwner = nullptr;
    state.pFindReplaceDlg = nullptr;
    if (dialog)
        dialog->Close();
}

std::string GXFoldCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// For example, text "aXbx", search form "X" and replacement "xx" without case: the folded copy
// "AXBX" has hits at 1 and 3, the result is "axxbxx" and count is 2.
std::string GXReplaceFolded(const std::string& text, const std::string& searchForm, const std::string& replacement,
                            bool caseSensitive, int& count)
{
    count = 0;
    // An empty form would be found at every position without moving pos on, and the loop would not
    // end.
    if (searchForm.empty())
        return text;
    const std::string copy = caseSensitive ? text : GXFoldCase(text);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = copy.find(searchForm, pos);
        if (hit == std::string::npos)
            break;
        // Positions come from the folded copy but the characters from the text itself, which works
        // because folding keeps the length.
        out.append(text, pos, hit - pos);
        out += replacement;
        pos = hit + searchForm.size();
        ++count;
    }
    // After a hit at the very end pos equals the length, which append accepts and adds nothing.
    out.append(text, pos, std::string::npos);
    return out;
}

void OpenFindReplaceDialog(bool findOnly, const std::string& preset, CGXGridCore* owner)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    if (auto* open = static_cast<CGXFindReplaceDialog*>(state.pFindReplaceDlg)) {
        // An open dialog of the same kind is only brought forward: the preset and the owner passed
        // in are ignored.
        if (state.bFindOnly == findOnly) {
            open->Activate();
            return;
        }
        open->Close();
        // Cleared here as well, so the closed dialog is forgotten even if its closing notice did
        // not reset the pointer. The recorded owner stays and gets the new dialog.
        state.pFindReplaceDlg = nullptr;
    } else {
        state.pOwner = owner;
    }
    if (!state.pOwner)
        state.pOwner = owner;
    // The search has no whole-word setting, so the dialog is told to hide that choice.
    unsigned flags = GX_FR_HIDEWHOLEWORD;
    if (state.bNext)
        flags |= GX_FR_DOWN;
    if (state.bCase)
        flags |= GX_FR_MATCHCASE;
    CGXFindReplaceDialog* dialog = nullptr;
    if (const GXFindReplaceDialogCreator& create = GXGetFindReplaceDialogCreator())
        dialog = create(findOnly, preset, state.strReplace, flags, state.pOwner);
    // Stored even when null, so after a failed creation the next call tries again instead of
    // activating a dialog that does not exist.
    state.pFindReplaceDlg = dialog;
    if (dialog)
        state.bFindOnly = findOnly;
}

void CGXGridFindReplaceImp::OnShowFindReplaceDialog(CGXGridCore* grid, bool findOnly)
{
    if (!HasCells(grid))
        return;
    CGXFindReplaceState& state = GXGetFindReplaceState();
    // From now on OnFindReplace sends the dialog's notifications to this grid, even if the open
    // dialog belongs to another one.
    state.pActiveGrid = grid;
    ROWCOL row = 0, col = 0;
    // The searches start from the current cell and give up without one. If there is none, the top
    // left visible cell is taken, held between 1 and the counts: with 10 rows, a top row of 0
    // becomes 1.
    if (grid->GetCurrentCell(row, col)) {
        grid->ScrollCellInView(row, col, GX_UPDATENOW);
    } else {
        const ROWCOL top = std::min(std::max<ROWCOL>(grid->GetTopRow(), 1), grid->GetRowCount());
        const ROWCOL left = std::min(std::max<ROWCOL>(grid->GetLeftCol(), 1), grid->GetColCount());
        grid->SetCurrentCell(top, left, GX_UPDATENOW | GX_SCROLLINVIEW | GX_CC_NOFOCUS);
    }
    // Selected text in the current cell goes before the text last searched for.
    std::string preset;
    grid->GetCurrentCellSelectedText(preset);
    if (preset.empty())
        preset = state.strFind;

    OpenFindReplaceDialog(findOnly, preset, grid);
}

void CGXGridFindReplaceImp::OnFindReplace(CGXGridCore* grid, void* dialog)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    // The dialog notifies its owner, but the search belongs to the grid that asked last. In that
    // grid this test fails, so the notification is not passed on again.
    if (state.pActiveGrid && state.pActiveGrid != grid) {
        state.pActiveGrid->OnFindReplace(dialog);
        return;
    }
    auto* dlg = static_cast<CGXFindReplaceDialog*>(dialog);
    if (!dlg)
        return;
    const unsigned flags = dlg->GetFlags();
    if (flags & GX_FR_DIALOGTERM) {
        // The owner stays: a dialog of the other kind that replaces this one belongs to it too.
        if (state.pFindReplaceDlg == dialog)
            state.pFindReplaceDlg = nullptr;
    } else if (flags & GX_FR_FINDNEXT) {
        grid->OnFindNext(dlg->GetFindString(), (flags & GX_FR_DOWN) != 0, (flags & GX_FR_MATCHCASE) != 0);
    } else if (flags & GX_FR_REPLACE) {
        grid->OnReplaceSel(dlg->GetFindString(), (flags & GX_FR_DOWN) != 0, (flags & GX_FR_MATCHCASE) != 0,
                           dlg->GetReplaceString());
    } else if (flags & GX_FR_REPLACEALL) {
        // Makes OnReplaceAll run as one transaction, which a cancelled run can roll back.
        state.bTransaction = true;
        grid->OnReplaceAll(dlg->GetFindString(), dlg->GetReplaceString(), (flags & GX_FR_MATCHCASE) != 0);
    }
}

bool CGXGridFindReplaceImp::OnFindNext(CGXGridCore* grid, const std::string& text, bool next, bool matchCase)
{
    if (!HasCells(grid))
        return false;
    Store(text, matchCase);
    // FindNext takes no direction; it reads this one from the state, so it has to be set before
    // the call.
    GXGetFindReplaceState().bNext = next;
    return grid->FindNext(true);
}

bool CGXGridFindReplaceImp::FindNext(CGXGridCore* grid, bool select)
{
    ROWCOL row = 0, col = 0;
    if (!grid->GetCurrentCell(row, col))
        return false;
    CGXFindReplaceState& state = GXGetFindReplaceState();
    CGXLongOperation op;
    // FindText works out its progress from this row.
    grid->m_nFindStartRow = row;
    bool found = false;
    // The current cell's control gets the first try, and the walk over the other rows begins only
    // when it finds nothing.
    if (CGXControl* control = grid->GetControl(row, col))
        found = control->FindText(state, row, col, false, select);
    if (!found)
        found = grid->FindText(row, col, select);
    if (!found && select)
        grid->OnTextNotFound(state.strFind);
    return found;
}

// row is both input and result: the search begins one row beyond it, and on a hit it holds the row
// found. Going up from row 1 gives 0, which ends the loop at once.
bool CGXGridFindReplaceImp::FindText(CGXGridCore* grid, std::uint32_t& row, std::uint32_t& col, bool select)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    const bool down = state.bNext;
    row = down ? row + 1 : row - 1;
    CGXLongOperation op;
    op.SetStatusText(Text(20157));
    const ROWCOL count = grid->GetRowCount();
    // From row 10 of 50 this gives 40 rows going down and 10 going up.
    const long long rows = down ? static_cast<long long>(count) - grid->m_nFindStartRow
                                : static_cast<long long>(grid->m_nFindStartRow);
    long long sum = 0;
    while (row >= 1 && row <= count) {
        if (Cancelled(op, sum, rows)) {
            // Marks that false comes from a cancel and not from reaching the end of the column.
            grid->m_bFindCanceled = true;
            return false;
        }
        CGXStyle* style = grid->CreateStyle();
        grid->ComposeStyleRowCol(row, col, style);
        bool found = false;
        // Only a style that explicitly disables the cell skips it; one that leaves the setting
        // open is searched.
        if (!(style->Includes(GX_ENABLED) && !style->GetEnabled())) {
            if (CGXControl* control = grid->GetRegisteredControl(style->GetControl())) {
                state.pStyle = style;
                try {
                    found = control->FindText(state, row, col, false, select);
                } catch (...) {
                    // The state outlives this call. A pointer left here would make CellText read
                    // later cells with a style that is already recycled.
                    state.pStyle = nullptr;
                    grid->RecycleStyle(style);
                    throw;
                }
                state.pStyle = nullptr;
            }
        }
        grid->RecycleStyle(style);
        if (found)
            return true;
        row = down ? row + 1 : row - 1;
        grid->OnFindNextRow(row);
    }
    return false;
}

bool CGXGridFindReplaceImp::FindTextInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                                           std::uint32_t row, std::uint32_t col, bool current, bool select)
{
    // Unless current is set, the current cell does not match, so a search starting there moves on
    // instead of finding it again.
    if (!current && grid->IsCurrentCell(row, col))
        return false;
    // An empty form would match in every cell.
    if (state.strFindUpper.empty())
        return false;
    const CGXStyle* style = nullptr;
    CGXStyle* composed = nullptr;
    std::string text = CellText(grid, control, state, row, col, style, composed);
    // The text is a copy by now and style is not used again, so the composed style can go.
    if (composed)
        grid->RecycleStyle(composed);
    if (!state.bCase)
        text = GXFoldCase(std::move(text));
    const bool found = text.find(state.strFindUpper) != std::string::npos;
    if (found && select)
        grid->SetCurrentCell(row, col, GX_UPDATENOW | GX_SCROLLINVIEW);
    return found;
}

void CGXGridFindReplaceImp::OnReplaceSel(CGXGridCore* grid, const std::string& find, bool next, bool matchCase,
                                         const std::string& replace)
{
    ROWCOL row = 0, col = 0;
    if (!HasCells(grid) || !grid->GetCurrentCell(row, col))
        return;
    CGXFindReplaceState& state = GXGetFindReplaceState();
    Store(find, matchCase);
    state.strReplace = replace;
    state.bNext = next;
    CGXLongOperation op;
    grid->m_nFindStartRow = row;
    bool found = false;
    CGXControl* control = grid->GetControl(row, col);
    // Only a match in the current cell is replaced. Without one, this call just moves to the next
    // match, which a further call can then replace.
    if (control && control->FindText(state, row, col, true, true)) {
        control->ReplaceSel(replace);
        control = grid->GetControl(row, col);
        // Probes for another match in the same cell without selecting, and selects it only if
        // there is one; otherwise the walk continues from this row.
        if (control && control->FindText(state, row, col, true, false)) {
            control->FindText(state, row, col, true, true);
            found = true;
        } else {
            found = grid->FindText(row, col, true);
        }
    } else {
        found = grid->FindText(row, col, true);
    }
    if (!found)
        grid->OnTextNotFound(state.strFind);
}

void CGXGridFindReplaceImp::OnReplaceAll(CGXGridCore* grid, const std::string& find, const std::string& replace,
                                         bool matchCase)
{
    ROWCOL row = 0, col = 0;
    if (!HasCells(grid) || !grid->GetCurrentCell(row, col))
        return;
    CGXFindReplaceState& state = GXGetFindReplaceState();
    Store(find, matchCase);
    state.strReplace = replace;
    state.bNext = true;
    CGXLongOperation op;
    op.SetStatusText(Text(20155));
    // Claims the percentage display for this operation's level; after the loop it is released only
    // if this level still holds it.
    CGXLongOperation::s_nLevelForPercent = op.GetLevel();
    op.SetCanRollback(true);
    const bool transaction = state.bTransaction;
    if (transaction)
        grid->BeginTrans(Text(20156));
    grid->m_nFindStartRow = row;
    // An earlier cancelled search may have left this set, and the outcome below is decided by it.
    grid->m_bFindCanceled = false;
    const ROWCOL count = grid->GetRowCount();
    // The current row is replaced too, hence the + 1: from row 11 of 50 there are 40 rows. Rows
    // above it are not visited.
    const long long rows = static_cast<long long>(count) - row + 1;
    long long sum = 0;
    bool changed = false;
    for (ROWCOL r = row; r >= 1 && r <= count; ++r) {
        if (Cancelled(op, sum, rows)) {
            grid->m_bFindCanceled = true;
            break;
        }
        CGXStyle* style = grid->CreateStyle();
        grid->ComposeStyleRowCol(r, col, style);
        if (CGXControl* control = grid->GetRegisteredControl(style->GetControl())) {
            state.pStyle = style;
            try {
                // The call stands before changed; the other way round, the first success would
                // short-circuit the replacement in all later rows.
                changed = control->ReplaceAll(state, r, col) || changed;
            } catch (...) {
                state.pStyle = nullptr;
                grid->RecycleStyle(style);
                throw;
            }
            state.pStyle = nullptr;
        }
        grid->RecycleStyle(style);
        // Leaves at the largest row number, so ++r does not step beyond it.
        if (r == GX_MAXROWCOL)
            break;
    }
    if (CGXLongOperation::s_nLevelForPercent == op.GetLevel()) {
        op.SetPercentDone(-1);
        CGXLongOperation::s_nLevelForPercent = -1;
    }
    const bool cancelled = grid->m_bFindCanceled;
    // Without a transaction nothing can be undone, so the cancel is passed up as an exception and
    // the rows already replaced keep their new text.
    if (cancelled && !transaction)
        throw platform::UserException();
    // A cancel whose rollback was not confirmed commits the rows done so far; only a confirmed one
    // rolls them back.
    if (!cancelled || !op.GetRollbackConfirmedState()) {
        if (!changed)
            grid->OnTextNotFound(state.strFind);
        if (transaction)
            grid->CommitTrans();
    } else if (transaction) {
        grid->Rollback();
    }
    // Recalculated (the grid's other views hear it) and redrawn whole.
    grid->Recalc(true, true, true);
}

bool CGXGridFindReplaceImp::ReplaceAllInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                                             std::uint32_t row, std::uint32_t col)
{
    const CGXStyle* style = nullptr;
    CGXStyle* composed = nullptr;
    const std::string text = CellText(grid, control, state, row, col, style, composed);
    int count = 0;
    // An empty search form gives a count of 0, and the cell is then left unwritten.
    const std::string result = GXReplaceFolded(text, state.strFindUpper, state.strReplace, state.bCase, count);
    // Only a text the cell took counts as replaced.
    bool stored = false;
    try {
        stored = count > 0 && grid->SetControlTextRowCol(row, col, result, GX_UPDATENOW, style);
    } catch (...) {
        if (composed)
            grid->RecycleStyle(composed);
        throw;
    }
    // Recycled only now because style, passed to the store above, may be this same object.
    if (composed)
        grid->RecycleStyle(composed);
    return stored;
}

void CGXGridCore::InstallFindReplace()
{
    // A second call keeps the first object. The grid's auto-delete list takes ownership, so the
    // pointer here is only a reference.
    if (m_pFindReplaceImp)
        return;
    auto* imp = new CGXGridFindReplaceImp;
    m_pFindReplaceImp = imp;
    AddAutoDeleteObject(imp);
}
