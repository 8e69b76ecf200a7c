// The current cell: keeping it, moving it by direction and validating the cell that is left.
#include <algorithm>
#include <string>
#include <utility>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"

bool CGXGridCore::GetCurrentCell(ROWCOL& row, ROWCOL& col, bool whilePrinting)
{
    row = m_nCurrentRow;
    col = m_nCurrentCol;
    if (m_bCurrentCell && (m_nCurrentRow > GetRowCount() || m_nCurrentCol > GetColCount()))
        m_bCurrentCell = false;
    return m_bCurrentCell && (whilePrinting || !m_bPrinting);
}

bool CGXGridCore::IsCurrentCell(ROWCOL row, ROWCOL col, bool whilePrinting) const
{
    return m_bCurrentCell && (whilePrinting || !m_bPrinting) && (row == GX_INVALID || row == m_nCurrentRow) &&
           (col == GX_INVALID || col == m_nCurrentCol) && m_nCurrentRow <= GetRowCount() &&
           m_nCurrentCol <= GetColCount();
}

void CGXGridCore::SetCurrentCellState(bool exists, ROWCOL row, ROWCOL col)
{
    if (!exists || row != m_nCurrentRow || col != m_nCurrentCol)
        FreeCurrentCellStyle();
    m_bCurrentCell = exists;
    if (!exists)
        return;
    m_nCurrentRow = row;
    m_nCurrentCol = col;
    if (m_pParam) {
        m_pParam->m_nRememberedRow = row;
        m_pParam->m_nRememberedCol = col;
    }
}

void CGXGridCore::ResetCurrentCell(bool store)
{
    if (!m_bCurrentCell)
        return;
    CGXControl* control = GetCurrentCellControl();
    if (store && CanSelectCurrentCell(false, m_nCurrentRow, m_nCurrentCol, m_nCurrentRow, m_nCurrentCol) &&
        control && control->GetModify())
        control->Store();
    if (control)
        control->Reset();
}

bool CGXGridCore::TransferCurrentCell(bool store, int flags, bool createHint)
{
    // The other views of the grid store (or drop) their edits too, and each may refuse; that holds
    // even when this view has no current cell of its own.
    const auto withOtherViews = [&](bool result) {
        if (SendsHint(createHint) && !m_pUpdateHintImp->HintTransferCurrentCell(this, store, flags))
            return false;
        return result;
    };
    if (!m_bCurrentCell || m_nCurrentRow > GetRowCount() || m_nCurrentCol > GetColCount())
        return withOtherViews(true);
    CGXControl* control = GetCurrentCellControl();
    bool result = true;
    if (control) {
        if (store) {
            // Storing on behalf of another view moves nothing there again.
            if (control->IsActive())
                result =
                    SetCurrentCell(m_nCurrentRow, m_nCurrentCol, flags | (createHint ? 0 : GX_CC_NOHINT));
        } else {
            if (control->IsActive())
                result = control->OnCancelEditing();
            control->Init(m_nCurrentRow, m_nCurrentCol);
            control->Refresh();
            control->OnEndEditing();
        }
    }
    if (!m_bCurrentCellChanging)
        FreeCurrentCellStyle();
    return withOtherViews(result);
}

namespace {
bool IsStyleEnabled(const CGXStyle& style)
{
    return !(style.Includes(GX_ENABLED) && !style.GetEnabled());
}
} // namespace

void CGXGridCore::HideCurrentCell()
{
    if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
        control->Hide();
}

bool CGXGridCore::ScrollForMove(int direction, ROWCOL count)
{
    return DoScroll(direction, count);
}

bool CGXGridCore::CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL, ROWCOL)
{
    if (selecting)
        return row <= GetRowCount() && col <= GetColCount() && IsCellEnabled(row, col) &&
               IsStyleEnabled(LookupStyleRowCol(row, col));
    m_sWarningText.clear();
    CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr;
    if (control && control->GetModify())
        return control->OnValidate();
    return true;
}

void CGXGridCore::OnInitCurrentCell(ROWCOL row, ROWCOL col)
{
    OnGridActivated();
    if (row != m_nLastInitRow || col != m_nLastInitCol)
        OnMovedCurrentCell(row, col);
    m_nLastInitRow = row;
    m_nLastInitCol = col;
}

void CGXGridCore::DisplayWarningText()
{
    if (!m_sWarningText.empty()) {
        const std::string text = m_sWarningText;
        m_sWarningText.clear();
        const GXWindowHandle focus = BeginModalInterruption();
        if (m_pGridWnd)
            m_pGridWnd->ShowMessage(text);
        EndModalInterruption(focus);
    }
    m_sWarningText.clear();
}

GXWindowHandle CGXGridCore::BeginModalInterruption()
{
    m_bValidating = true;
    // Keys typed ahead would reach the box or the next cell.
    const GXWindowHandle focus = m_pGridWnd ? m_pGridWnd->GetFocusWindow() : nullptr;
    if (focus)
        m_pGridWnd->DiscardPendingKeys(focus);
    if (m_bCurrentCell)
        ScrollCellInView(m_nCurrentRow, m_nCurrentCol, GX_UPDATENOW, false);
    return focus;
}

void CGXGridCore::EndModalInterruption(GXWindowHandle focus)
{
    m_bMoveRefused = true;
    // The box took the focus: it goes back where it was.
    if (m_pGridWnd && m_pGridWnd->IsLiveVisibleWindow(focus)) {
        m_pGridWnd->SetFocusTo(focus);
        if (m_pGridWnd->IsGridOrChild(focus))
            m_bGridActive = true;
    }
    m_bValidating = false;
}

bool CGXGridCore::SetCurrentCell(ROWCOL row, ROWCOL col, int flags)
{
    struct Setting {
        bool& flag;
        const bool old = std::exchange(flag, true);
        ~Setting() { flag = old; }
    } setting{m_bSettingCurrentCell};
    m_bSplitterUpdate = true;
    // Where the grid remembers its current cell, the other views move theirs along: without
    // scrolling, taking the focus, touching the selection or telling the others again.
    const auto moved = [&] {
        if (m_pParam && m_pParam->m_bRememberCurrentCell && !(flags & GX_CC_NOHINT) && SendsHint(true))
            m_pUpdateHintImp->HintSetCurrentCell(this, row, col,
                                                 (flags & ~GX_SCROLLINVIEW) | GX_CC_NOFOCUS | GX_CC_NOHINT |
                                                     GX_CC_KEEPSELECTION);
        return true;
    };
    PrepareRowCol(row, col);
    // A cell inside a covered range stands for the covering cell.
    CGXRange covered;
    if (row != GX_INVALID && col != GX_INVALID && GetCoveredCellsRowCol(row, col, covered)) {
        row = covered.top;
        col = covered.left;
    }
    const bool hadOld = m_bCurrentCell;
    const ROWCOL oldRow = m_nCurrentRow, oldCol = m_nCurrentCol;
    CGXControl* oldControl = hadOld ? GetCurrentCellControl() : nullptr;
    const bool storeSame = hadOld && oldRow == row && oldCol == col && oldControl && oldControl->IsActive();
    // The kind of move tells the header marking which headers change: 1 the column's only (same
    // row), 2 the row's only (same column), -1 none (same cell), 0 both.
    int moveKind = 0;
    if (hadOld && oldControl && oldRow > GetHeaderRows() && oldCol > GetHeaderCols())
        moveKind = oldRow == row ? (oldCol == col ? -1 : 1) : (oldCol == col ? 2 : 0);
    if (hadOld && ((oldRow != row || oldCol != col) || storeSame)) {
        const bool wasActive = oldControl && oldControl->IsActive();
        // What the user typed, to be given back when the cell cannot be left after all.
        std::string typed;
        const bool hasTyped =
            oldControl && oldControl->IsInitCell(oldRow, oldCol) && oldControl->GetCurrentText(typed);
        const GXWindowHandle focus = m_pGridWnd ? m_pGridWnd->GetFocusWindow() : nullptr;
        m_bValidating = true;
        m_bFocusLost = false;
        if (wasActive)
            DiscardKeysTypedAhead();
        // A refusal: the focus goes back (unless a warning takes it), the warning is shown once.
        const auto refuse = [&] {
            RestoreFocusAfterValidation(focus, wasActive);
            DisplayWarningText();
            m_bMoveRefused = true;
            if (oldControl)
                oldControl->Refresh();
            m_bValidating = false;
            return false;
        };
        // The edit could not end here (a failed store, or the control said no): the cell stays
        // current with its control bound, active and modified, holding what the user typed.
        const auto keepEditing = [&](bool stored) {
            RestoreFocusAfterValidation(focus, wasActive);
            DisplayWarningText();
            m_bMoveRefused = true;
            oldControl->Init(oldRow, oldCol);
            oldControl->SetActive(true);
            oldControl->SetModify(true);
            if (hasTyped)
                oldControl->SetCurrentText(typed);
            if (stored)
                RedrawRowCol(oldRow, oldCol, oldRow, oldCol, (flags & 7) | GX_INVALIDATE);
            else
                oldControl->Refresh();
            m_bValidating = false;
            return false;
        };
        if (!CanSelectCurrentCell(false, row, col, oldRow, oldCol))
            return refuse();
        // The data store's computed cells start afresh; those the stored value changes are
        // computed and shown again.
        ResetComputedCells();
        bool wasStored = false;
        if (oldControl && oldControl->GetModify()) {
            const bool bound = oldControl->IsInitCell(oldRow, oldCol);
            const bool keep = m_bCurrentCellChanging;
            m_bCurrentCellChanging = true;
            bool stored = false;
            try {
                stored = oldControl->Store();
            } catch (...) {
                m_bCurrentCellChanging = keep;
                m_bValidating = false;
                throw;
            }
            m_bCurrentCellChanging = keep;
            wasStored = stored;
            if (stored && bound) {
                UpdateComputedCells(false);
                RefreshChangedCells();
            }
            if (!stored) {
                if (m_sWarningText.empty() && GetComputedCellsError(m_sWarningText))
                    ResetComputedCells();
                return keepEditing(false);
            }
        }
        // A control bound to the cell has its say on the edit that ends here.
        if (oldControl && oldControl->IsInitCell(oldRow, oldCol) && !oldControl->OnCanceledEditing())
            return keepEditing(wasStored);
        if (m_sWarningText.empty() && GetComputedCellsError(m_sWarningText))
            ResetComputedCells();
        // The focus went elsewhere while the cell was validated: the move counts as refused.
        m_bMoveRefused = m_bFocusLost;
        bool agreed = true;
        if (oldControl) {
            oldControl->Hide();
            oldControl->SetActive(false);
            agreed = oldControl->OnLeftCell(row, col);
        }
        DisplayWarningText();
        m_bValidating = false;
        // The cell that is left is drawn, and its headers unmarked, as no longer current.
        if (!storeSame)
            m_bCurrentCell = false;
        if (agreed) {
            // A cell left with its edit stored is drawn anew as the grid holds it; one left without a
            // store is drawn afresh by its control. The cell that stays current is drawn below.
            if (wasStored || !oldControl || storeSame)
                RedrawRowCol(oldRow, oldCol, oldRow, oldCol, (flags & 7) | GX_INVALIDATE);
            else
                oldControl->Refresh();
            DrawHeaderMark(oldRow, oldCol, moveKind, flags & 7);
        }
        if (oldControl)
            oldControl->Reset();
        FreeCurrentCellStyle();
        if (storeSame) {
            // The cell whose edit was stored stays current, bound to its control again, and is
            // brought into view; where nothing scrolls its control is drawn afresh.
            SetCurrentCellState(true, row, col);
            CGXControl* control = GetCurrentCellControl();
            if (control)
                control->Init(row, col);
            if (!ScrollCellInView(row, col, flags, false) && control)
                control->Refresh();
            if (flags & (GX_UPDATENOW | GX_SMART))
                UpdateNow();
            moved();
            FollowWithSelection(row, col, flags, m_pParam && m_pParam->m_selRects.IsCellInList(row, col));
            return true;
        }
        m_bCurrentCell = false;
    }
    if (row > GetRowCount() || col > GetColCount()) {
        // A cell whose control was left stays left (this is how a caller leaves the current cell);
        // one without a control was never left.
        if (hadOld && !oldControl)
            SetCurrentCellState(true, oldRow, oldCol);
        return false;
    }
    // The current cell entered again (its control not active) is not asked again.
    const bool sameCell = hadOld && oldRow == row && oldCol == col;
    if (!sameCell && !CanSelectCurrentCell(true, row, col, oldRow, oldCol)) {
        // The cell that was left becomes current again, marked and bound, when it still may.
        if (hadOld && CanSelectCurrentCell(true, oldRow, oldCol, oldRow, oldCol)) {
            SetCurrentCellState(true, oldRow, oldCol);
            if (moveKind != -1)
                DrawHeaderMark(oldRow, oldCol, moveKind, flags & 7);
            if (CGXControl* control = GetCurrentCellControl()) {
                control->Init(oldRow, oldCol);
                control->Refresh();
            }
            RedrawRowCol(oldRow, oldCol, oldRow, oldCol, flags & 7);
        }
        return false;
    }
    const bool inSelection = m_pParam && m_pParam->m_selRects.IsCellInList(row, col);
    const bool locked = m_pParam && m_pParam->m_bLockUpdate;
    SetCurrentCellState(true, row, col);
    if (moveKind != -1)
        DrawHeaderMark(row, col, moveKind, flags & 7);
    if (CGXControl* control = GetCurrentCellControl()) {
        // While updates are locked the cell is only bound to its control.
        // The focus the grid takes here is no activation of the grid: its focus handlers stay out.
        if (!locked && m_pGridWnd && !(flags & GX_CC_NOFOCUS) && m_pGridWnd->IsWindowVisible()) {
            struct FocusGuard {
                bool& lock;
                const bool was = lock;
                ~FocusGuard() { lock = was; }
            } guard{m_bLockFocus};
            m_bLockFocus = true;
            m_pGridWnd->SetFocus();
        }
        control->Init(row, col);
        if (!locked && (flags & GX_CC_ACTIVATE))
            control->SetActive(true);
    }
    if (!locked) {
        if (!GetCurrentCellControl())
            OnInitCurrentCell(row, col);
        // The cell entered shows its current-cell look whatever the redraw flags, unless the
        // current-cell frame mode leaves it to the caller.
        const bool drawEntered = !(m_pParam && m_pParam->m_wCurrentCellFrameMode == 1);
        RedrawRowCol(row, col, row, col, drawEntered ? (flags & 7) | GX_INVALIDATE : flags & 7);
        if (flags & GX_SCROLLINVIEW)
            ScrollCellInView(row, col, flags, false);
    }
    if (flags & (GX_UPDATENOW | GX_SMART))
        UpdateNow();
    moved();
    FollowWithSelection(row, col, flags, inSelection);
    return true;
}

void CGXGridCore::FollowWithSelection(ROWCOL row, ROWCOL col, int flags, bool inSelection)
{
    // Without a current-cell frame the selection follows the current cell.
    if (m_pParam && m_pParam->m_bHideCurrentCellFrame && !(flags & GX_CC_KEEPSELECTION) && !inSelection) {
        SetSelection(nullptr);
        if (row > GetHeaderRows() && col > GetHeaderCols())
            SelectRange(CGXRange(row, col, row, col));
    }
}

bool CGXGridCore::FindNextCell(int direction, ROWCOL& row, ROWCOL& col)
{
    const ROWCOL rows = GetRowCount(), cols = GetColCount();
    const ROWCOL firstRow = GetHeaderRows() + 1, firstCol = GetHeaderCols() + 1;
    // The nearest enabled cell, looked for over at most the cells of the row or column.
    ROWCOL r = row, c = col;
    for (;;) {
        if (r < firstRow || c < firstCol || r > rows || c > cols)
            return false;
        // Hidden rows (columns) are passed as one run; a hidden last one is never found.
        if ((direction == GX_UP || direction == GX_DOWN) && r != rows && GetRowHeight(r) == 0) {
            r = direction == GX_UP ? FirstOfZeroHeightRows(r, firstRow) : LastOfZeroHeightRows(r, rows - 1);
        } else if (direction != GX_UP && direction != GX_DOWN && c != cols && GetColWidth(c) == 0) {
            c = direction == GX_LEFT ? FirstOfZeroWidthCols(c, firstCol) : LastOfZeroWidthCols(c, cols - 1);
        } else if (IsCellEnabled(r, c) &&
                   (direction == GX_UP || direction == GX_DOWN ? GetRowHeight(r) > 0 : GetColWidth(c) > 0) &&
                   IsStyleEnabled(LookupStyleRowCol(r, c))) {
            row = r;
            col = c;
            return true;
        }
        switch (direction) {
        case GX_UP:
            --r;
            break;
        case GX_DOWN:
            ++r;
            break;
        case GX_LEFT:
            --c;
            break;
        default:
            ++c;
            break;
        }
    }
}

bool CGXGridCore::MoveCurrentCellEx(int direction, ROWCOL count)
{
    bool ok = m_pUserSelectRangeImp ? m_pUserSelectRangeImp->MoveCurrentCellEx(this, direction, count)
                                    : MoveCurrentCell(direction, count, true);
    m_bSelectionWork = false;
    return ok;
}

bool CGXGridCore::MoveCurrentCell(int direction, ROWCOL count, bool allowSelection)
{
    if (count < 1)
        count = 1;
    const ROWCOL rows = GetRowCount(), cols = GetColCount();
    const ROWCOL headerRows = GetHeaderRows(), headerCols = GetHeaderCols();
    const ROWCOL firstRow = std::min(headerRows + 1, std::max<ROWCOL>(rows, 1));
    const ROWCOL firstCol = std::min(headerCols + 1, std::max<ROWCOL>(cols, 1));
    if (rows < firstRow || cols < firstCol)
        return false;
    const bool hadCurrent = m_bCurrentCell;
    const ROWCOL startRow = std::clamp(m_nCurrentRow, firstRow, rows);
    const ROWCOL startCol = std::clamp(m_nCurrentCol, firstCol, cols);
    ROWCOL row = startRow, col = startCol;
    const ROWCOL frozenRows = GetFrozenRows(), frozenCols = GetFrozenCols();
    const bool moveLimit = !m_pParam || m_pParam->m_bMoveLimit;
    const bool wasRunning = m_bMoveRunning;
    m_bMoveRunning = true;
    // While the current cell moves, the cached styles of the rows and columns it passes outlive
    // the freeing of the caches, unless its control holds an edit or the current cell keeps its
    // style anyway; the current cell counts as changing meanwhile.
    struct KeepWhileMoving {
        CGXGridCore& grid;
        const bool changing = grid.m_bCurrentCellChanging;
        bool keep = false;
        ~KeepWhileMoving()
        {
            if (keep)
                grid.m_nKeepRow1 = grid.m_nKeepRow2 = grid.m_nKeepCol1 = grid.m_nKeepCol2 = 0;
            grid.m_bCurrentCellChanging = changing;
        }
        void Span(ROWCOL fromRow, ROWCOL fromCol, ROWCOL toRow, ROWCOL toCol)
        {
            if (!keep)
                return;
            grid.m_nKeepRow1 = std::min(fromRow, toRow);
            grid.m_nKeepRow2 = std::max(fromRow, toRow);
            grid.m_nKeepCol1 = std::min(fromCol, toCol);
            grid.m_nKeepCol2 = std::max(fromCol, toCol);
        }
    } moving{*this};
    if (hadCurrent && m_bCacheCurrentCellStyle && !m_bKeepCurrentCellStyle) {
        CGXControl* control = GetCurrentCellControl();
        if (!(control && control->GetModify())) {
            moving.keep = true;
            m_bCurrentCellChanging = true;
            moving.Span(startRow, startCol, startRow, startCol);
        }
    }
    // The search of a first or last move: the coordinate stays where it is when nothing is found.
    auto search = [&](int dir, ROWCOL r, ROWCOL c) {
        if (FindNextCell(dir, r, c)) {
            row = r;
            col = c;
            return true;
        }
        return false;
    };
    switch (direction) {
    case GX_UP:
    case GX_DOWN:
    case GX_LEFT:
    case GX_RIGHT: {
        for (ROWCOL i = 0; i < count; ++i) {
            ROWCOL r = row, c = col;
            if (direction == GX_UP) {
                if (r <= firstRow)
                    break;
                // With the limit off, the top row leads straight into the frozen rows.
                r = (!moveLimit && r == m_nTopRow && frozenRows >= firstRow) ? frozenRows : r - 1;
            } else if (direction == GX_DOWN) {
                if (r >= rows)
                    break;
                r = (r <= frozenRows && r + 1 > frozenRows && r + 1 < m_nTopRow) ? m_nTopRow : r + 1;
            } else if (direction == GX_LEFT) {
                if (c <= firstCol)
                    break;
                c = (!moveLimit && c == m_nLeftCol && frozenCols >= firstCol) ? frozenCols : c - 1;
            } else {
                if (c >= cols)
                    break;
                c = (c <= frozenCols && c + 1 > frozenCols && c + 1 < m_nLeftCol) ? m_nLeftCol : c + 1;
            }
            if (!FindNextCell(direction, r, c))
                break;
            row = r;
            col = c;
        }
        // A move from the scrolled part that ends on a frozen row (column) scrolls that part back
        // by the rows (columns) it passed.
        if (moveLimit && direction == GX_UP && startRow > frozenRows && row <= frozenRows)
            ScrollForMove(GX_UP, startRow - row);
        if (moveLimit && direction == GX_LEFT && startCol > frozenCols && col <= frozenCols)
            ScrollForMove(GX_LEFT, startCol - col);
        break;
    }
    case GX_MOSTBOTTOM_PAGE: {
        PrepareRowCol(rows, 0);
        if (m_nTopRow < rows) {
            ROWCOL bottom = CalcBottomRowFromRect(GetGridRect());
            ROWCOL n = bottom > m_nTopRow ? bottom - m_nTopRow : 1;
            bool visible = GetClientRow(row) > frozenRows;
            ScrollForMove(GX_DOWN, n);
            if (visible)
                row = std::min(rows, row + std::min(n, rows - row));
        }
        if (!search(GX_DOWN, row, col))
            search(GX_UP, row, col);
        break;
    }
    case GX_MOSTTOP_PAGE: {
        if (m_nTopRow <= frozenRows + 1) {
            PrepareRowCol(rows, 0);
            search(GX_DOWN, firstRow, col);
            break;
        }
        const int area = GetGridRect().Height() - GetRowsHeight(0, frozenRows);
        int sum = GetRowHeight(m_nTopRow);
        ROWCOL n = 0;
        for (ROWCOL r = m_nTopRow - 1; r >= 1 && sum < area; --r) {
            const int height = GetRowHeight(r);
            if (height == 0) {
                const ROWCOL first = FirstOfZeroHeightRows(r, 1);
                n += r - first;
                r = first;
            }
            sum += height;
            ++n;
        }
        n = std::max<ROWCOL>(n, 1);
        bool visible = GetClientRow(row) > frozenRows;
        ScrollForMove(GX_UP, n);
        if (visible)
            row = row > n ? std::max(firstRow, row - n) : firstRow;
        if (!search(GX_UP, row, col)) {
            PrepareRowCol(rows, 0);
            search(GX_DOWN, row, col);
        }
        break;
    }
    case GX_TOP:
        PrepareRowCol(rows, 0);
        search(GX_DOWN, firstRow, col);
        break;
    case GX_BOTTOM:
        PrepareRowCol(GX_INVALID - 1, 0);
        search(GX_UP, GetRowCount(), col);
        break;
    case GX_MOSTLEFT:
        if (col > headerCols)
            ScrollForMove(GX_LEFT, col - 1);
        PrepareRowCol(0, cols);
        search(GX_RIGHT, row, firstCol);
        break;
    case GX_MOSTRIGHT:
        PrepareRowCol(0, GX_INVALID - 1);
        search(GX_LEFT, row, GetColCount());
        break;
    case GX_TOPLEFT:
        PrepareRowCol(rows, cols);
        if (!search(GX_DOWN, firstRow, firstCol))
            search(GX_RIGHT, firstRow, firstCol);
        break;
    case GX_BOTTOMRIGHT:
        PrepareRowCol(GX_INVALID - 1, GX_INVALID - 1);
        if (!search(GX_UP, GetRowCount(), GetColCount()))
            search(GX_LEFT, GetRowCount(), GetColCount());
        break;
    default:
        m_bMoveRunning = wasRunning;
        return false;
    }
    bool result = true;
    if ((row != startRow && row > headerRows) || (col != startCol && col > headerCols) || !hadCurrent) {
        const bool replaceSelection = m_pParam && m_pParam->m_bHideCurrentCellFrame && allowSelection;
        if (replaceSelection && !m_pParam->m_selRects.IsEmpty() &&
            !m_pParam->m_selRects.IsCellInList(row, col)) {
            SetSelection(nullptr);
            Redraw(GX_INVALIDATE);
        }
        moving.Span(startRow, startCol, row, col);
        result = SetCurrentCell(
            row, col, GX_UPDATENOW | GX_SCROLLINVIEW | (replaceSelection ? 0 : GX_CC_KEEPSELECTION));
    }
    m_bMoveRunning = wasRunning;
    return result;
}
