// The mouse of the grid: a press of any button on a cell makes it current and starts tracking it;
// moves and the release reach the button's hit notification; double clicks go to the cell's bound
// control or the grid's notification; cancel mode ends whatever is tracked.
#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"

namespace {
constexpr unsigned MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;
enum Button : unsigned { kLeft, kMiddle, kRight };
constexpr unsigned kButtonFlag[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
// The other buttons whose being down cancels a press.
constexpr unsigned kOtherButtons[] = {MK_MBUTTON | MK_RBUTTON, MK_LBUTTON | MK_RBUTTON,
                                      MK_LBUTTON | MK_MBUTTON};

// Whether the click notification of the last middle or right release took the click: such a
// release counts as handled only then, so that a window can pass a click no cell took on.
bool g_releaseTaken = true;

// A cell inside a covered range stands for the range's top-left (covering) cell.
void ToCoveringCell(CGXGridCore& grid, ROWCOL& row, ROWCOL& col)
{
    CGXRange covered;
    if (grid.GetCoveredCellsRowCol(row, col, covered)) {
        row = covered.top;
        col = covered.left;
    }
}
} // namespace

bool CGXGridCore::PressPrologue(unsigned button, unsigned flags)
{
    if (!m_bInitDone)
        return false;
    m_bGridActive = true;
    m_nMouseFlags = flags;
    if ((m_pGridWnd && m_pGridWnd->HasCapture()) || (flags & kOtherButtons[button])) {
        OnGridCancelMode();
        return false;
    }
    UpdateNow();
    return true;
}

bool CGXGridCore::CallHit(unsigned button, ROWCOL row, ROWCOL col, int x, int y, unsigned keyFlags,
                          unsigned hitFlags)
{
    switch (button) {
    case kLeft:
        return OnLButtonHitRowCol(m_nPressRow, m_nPressCol, row, col, x, y, keyFlags, hitFlags);
    case kMiddle:
        return OnMButtonHitRowCol(m_nPressRow, m_nPressCol, row, col, x, y, keyFlags, hitFlags);
    default:
        return OnRButtonHitRowCol(m_nPressRow, m_nPressCol, row, col, x, y, keyFlags, hitFlags);
    }
}

bool CGXGridCore::TrackButton(unsigned button, unsigned flags, int x, int y, int hit, ROWCOL row, ROWCOL col)
{
    if (hit != GX_HITCELL && hit != GX_HITHEADER)
        return false;
    // A press inside a covered range counts on the covering cell when its control asks for that.
    {
        ROWCOL coverRow = row, coverCol = col;
        ToCoveringCell(*this, coverRow, coverCol);
        if (coverRow != row || coverCol != col)
            if (CGXControl* control = GetControl(coverRow, coverCol);
                control && control->UseCoveringCellOnClick()) {
                row = coverRow;
                col = coverCol;
            }
    }
    m_nPressRow = m_nTrackRow = row;
    m_nPressCol = m_nTrackCol = col;
    m_nHitState = 1 | ((flags & MK_CONTROL) ? 0x80 : 0);
    if (IsCurrentCell(row, col))
        if (CGXControl* control = GetCurrentCellControl(); control && control->IsInitCell(row, col))
            m_nHitState |= 0x100;
    m_nMouseFlags = kButtonFlag[button];
    m_bTracking = true;
    if (button == kLeft && m_pUserSelectRangeImp)
        m_pUserSelectRangeImp->OnStartSelection(this, row, col, flags, platform::Point{x, y});
    const bool goOn = CallHit(button, row, col, x, y, flags, m_nHitState | 0x44u);
    if (!m_bTracking)
        return true; // ended while the notification ran
    if (goOn) {
        // A left drag scrolls by itself past the cells (rows and columns not frozen).
        if (button == kLeft && m_pAutoScrollPlugin && m_pGridWnd && !m_pGridWnd->HasCapture())
            AutoScroll(false, !IsFrozenRow(row), !IsFrozenCol(col));
        if (m_pGridWnd && !m_pGridWnd->HasCapture())
            m_pGridWnd->SetCapture();
    } else {
        OnGridCancelMode();
    }
    return true;
}

bool CGXGridCore::OnGridLButtonDown(unsigned flags, int x, int y)
{
    if (!PressPrologue(kLeft, flags))
        return m_bInitDone;
    ROWCOL row = 0, col = 0;
    int hit = HitTest(x, y, row, col, nullptr);
    if (hit == GX_HITSELEDGE)
        hit = GX_HITCELL;
    if (hit == GX_HITFILLHANDLE) {
        // The fill handle's drag, when filling is on.
        if (m_pParam && m_pParam->m_nFillHandleMode != 0 && m_pExcelLikeFillImp &&
            m_pExcelLikeFillImp->StartFill(this, platform::Point{x, y}, flags, hit, row, col) && m_pGridWnd &&
            !m_pGridWnd->HasCapture())
            m_pGridWnd->SetCapture();
        return true;
    }
    // A boundary of a row or column: the resize feature tracks it.
    if ((hit == GX_HITCOLBORDER || hit == GX_HITROWBORDER || hit == GX_HITHIDDENCOL ||
         hit == GX_HITHIDDENROW) &&
        m_pUserResizeCellsImp) {
        m_pUserResizeCellsImp->OnResizeButtonDown(this, x, y, hit, row, col);
        return true;
    }
    // Dragging selected rows or columns may start here (not on the corner cell).
    if ((hit == GX_HITCELL || hit == GX_HITHEADER) && (row != 0 || col != 0) && m_pUserDragSelectRangeImp &&
        m_pUserDragSelectRangeImp->OnDragButtonDown(this, platform::Point{x, y}, flags, hit, row, col))
        return true;
    return TrackButton(kLeft, flags, x, y, hit, row, col);
}

bool CGXGridCore::OnGridMButtonDown(unsigned flags, int x, int y)
{
    if (!PressPrologue(kMiddle, flags))
        return m_bInitDone;
    ROWCOL row = 0, col = 0;
    const int hit = HitTest(x, y, row, col, nullptr);
    return TrackButton(kMiddle, flags, x, y, hit, row, col);
}

bool CGXGridCore::OnGridRButtonDown(unsigned flags, int x, int y)
{
    if (!PressPrologue(kRight, flags))
        return m_bInitDone;
    ROWCOL row = 0, col = 0;
    const int hit = HitTest(x, y, row, col, nullptr);
    return TrackButton(kRight, flags, x, y, hit, row, col);
}

namespace {
// The hit notification's common part; button 0 left, 1 middle, 2 right.
template <class Down, class Up, class Clicked>
bool HitRowCol(CGXGridCore& grid, CGXGridParam* param, bool& movedOff, bool& moveRefused, unsigned button,
               ROWCOL row, ROWCOL col, unsigned keyFlags, unsigned hitFlags, Down down, Up up,
               Clicked clicked)
{
    const bool overPressed = (hitFlags & 0x40) != 0;
    auto boundControl = [&](ROWCOL r, ROWCOL c) -> CGXControl* {
        if (!grid.IsCurrentCell(r, c))
            return nullptr;
        CGXControl* control = grid.GetCurrentCellControl();
        return control && control->IsInitCell(r, c) ? control : nullptr;
    };
    if (hitFlags & 4) {
        // A press on the bound current cell keeps it (for the left button only while the current
        // cell's frame shows); header cells are never made current.
        const bool keep = (hitFlags & 0x100) && (button != 0 || !(param && param->m_bHideCurrentCellFrame));
        bool refused = false;
        if (!keep && row > grid.GetHeaderRows() && col > grid.GetHeaderCols()) {
            moveRefused = false;
            const int flags = button == 0 && (hitFlags & 0x80) ? (GX_SMART | GX_CC_KEEPSELECTION) : GX_SMART;
            refused = !grid.SetCurrentCell(row, col, flags) || moveRefused;
        }
        if (refused || row > grid.GetRowCount() || col > grid.GetColCount())
            return false;
        if (CGXControl* control = boundControl(row, col))
            down(control);
        movedOff = false;
    } else if (hitFlags & 0x10) {
        if (CGXControl* control = boundControl(row, col))
            up(control);
        else
            clicked();
        if (!movedOff && grid.IsCurrentCell(row, col)) {
            if (grid.ScrollCellInView(row, col, GX_UPDATENOW, false))
                if (CGXControl* control = grid.GetCurrentCellControl())
                    control->Refresh();
        } else if (param && param->IsSpecialMode(3)) {
            if (!grid.SetCurrentCell(row, col, GX_SMART))
                return false;
        }
    } else if ((hitFlags & 8) && !overPressed) {
        movedOff = true;
    }
    return true;
}
} // namespace

bool CGXGridCore::OnLButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                     int y, unsigned keyFlags, unsigned hitFlags)
{
    // Cells inside a covered range are their covering cell here: its control gets the mouse.
    ToCoveringCell(*this, row, col);
    ToCoveringCell(*this, pressedRow, pressedCol);
    if ((hitFlags & 8) && IsCurrentCell(pressedRow, pressedCol))
        if (CGXControl* control = GetCurrentCellControl();
            control && control->IsInitCell(pressedRow, pressedCol))
            control->OnMouseMove(keyFlags, x, y);
    return HitRowCol(
        *this, m_pParam, m_bMovedOff, m_bMoveRefused, kLeft, row, col, keyFlags, hitFlags,
        [&](CGXControl* c) { c->OnLButtonDown(keyFlags, x, y); },
        [&](CGXControl* c) { c->OnLButtonUp(keyFlags, x, y); },
        [&] { OnLButtonClickedRowCol(row, col, keyFlags, x, y); });
}

namespace {
// The pressed cell's bound control hears the moves of the button that pressed it.
void MoveToPressedControl(CGXGridCore& grid, ROWCOL pressedRow, ROWCOL pressedCol, unsigned keyFlags, int x,
                          int y, unsigned hitFlags)
{
    if (!(hitFlags & 8) || !grid.IsCurrentCell(pressedRow, pressedCol))
        return;
    if (CGXControl* control = grid.GetCurrentCellControl();
        control && control->IsInitCell(pressedRow, pressedCol))
        control->OnMouseMove(keyFlags, x, y);
}
} // namespace

bool CGXGridCore::OnMButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                     int y, unsigned keyFlags, unsigned hitFlags)
{
    ToCoveringCell(*this, row, col);
    ToCoveringCell(*this, pressedRow, pressedCol);
    MoveToPressedControl(*this, pressedRow, pressedCol, keyFlags, x, y, hitFlags);
    // The bound current cell's control takes the press and the release (it passes a click inside
    // the cell on to the grid's notification); other cells' releases go to the notification.
    return HitRowCol(
        *this, m_pParam, m_bMovedOff, m_bMoveRefused, kMiddle, row, col, keyFlags, hitFlags,
        [&](CGXControl* c) { c->OnMButtonDown(keyFlags, x, y); },
        [&](CGXControl* c) { g_releaseTaken = c->OnMButtonUp(keyFlags, x, y); },
        [&] { g_releaseTaken = OnMButtonClickedRowCol(row, col, keyFlags, x, y); });
}

bool CGXGridCore::OnRButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                     int y, unsigned keyFlags, unsigned hitFlags)
{
    ToCoveringCell(*this, row, col);
    ToCoveringCell(*this, pressedRow, pressedCol);
    MoveToPressedControl(*this, pressedRow, pressedCol, keyFlags, x, y, hitFlags);
    return HitRowCol(
        *this, m_pParam, m_bMovedOff, m_bMoveRefused, kRight, row, col, keyFlags, hitFlags,
        [&](CGXControl* c) { c->OnRButtonDown(keyFlags, x, y); },
        [&](CGXControl* c) { g_releaseTaken = c->OnRButtonUp(keyFlags, x, y); },
        [&] { g_releaseTaken = OnRButtonClickedRowCol(row, col, keyFlags, x, y); });
}

bool CGXGridCore::OnGridMouseMove(unsigned flags, int x, int y)
{
    if (!m_bInitDone)
        return false;
    if (m_bCellTips && m_pCellTips && !(m_pGridWnd && m_pGridWnd->HasCapture()))
        m_pCellTips->OnMouseMove(this, flags, x, y);
    // The point is kept inside the grid, the frame height away from its right and bottom edges.
    const GXRect grid = GetGridRect();
    const int cx = std::clamp(x, grid.left, std::max(grid.left, grid.right - m_nFrameY));
    const int cy = std::clamp(y, grid.top, std::max(grid.top, grid.bottom - m_nFrameY));
    if (m_pUserDragSelectRangeImp &&
        m_pUserDragSelectRangeImp->OnDragMouseMove(this, platform::Point{cx, cy}))
        return true;
    if ((m_nMouseAction & GX_MOUSEACTION_FILL) && m_pExcelLikeFillImp) {
        // The fill handle's drag: the cell under the point, the count plus one past the end.
        const ROWCOL r = CalcClientRowFromPt(cy), c = CalcClientColFromPt(cx);
        const ROWCOL row = r == GX_INVALID ? GetRowCount() : std::min(GetRow(r), GetRowCount());
        const ROWCOL col = c == GX_INVALID ? GetColCount() : std::min(GetCol(c), GetColCount());
        m_pExcelLikeFillImp->OnFillMouseMove(this, platform::Point{cx, cy}, row, col);
        return true;
    }
    if (!m_bTracking) {
        // Not tracking: a resize may take the move; else the cursor follows the point.
        if (m_pUserResizeCellsImp && m_pUserResizeCellsImp->OnResizeMouseMove(this, x, y))
            return true;
        bool inside = x >= grid.left && x < grid.right && y >= grid.top && y < grid.bottom;
        if (!inside || m_bCursorFromGrid) {
            OnGridSetCursor(x, y);
        } else {
            const ROWCOL r = CalcClientRowFromPt(y), c = CalcClientColFromPt(x);
            ROWCOL row = r == GX_INVALID ? 0 : GetRow(r), col = c == GX_INVALID ? 0 : GetCol(c);
            if (r != GX_INVALID && c != GX_INVALID)
                ToCoveringCell(*this, row, col);
            CGXControl* control = r == GX_INVALID || c == GX_INVALID ? nullptr : GetControl(row, col);
            if (!control || !control->OnMouseMoveOver(row, col, flags, x, y))
                OnGridSetCursor(x, y);
        }
        return false;
    }
    if (!m_pGridWnd || !m_pGridWnd->HasCapture())
        return false;
    // Rows or columns removed under the drag until none is left: the drag has nothing to reach.
    if (GetRowCount() <= GetHeaderRows() || GetColCount() <= GetHeaderCols()) {
        OnGridCancelMode();
        return true;
    }
    // The cell under the point, clipped to the data rows and columns.
    const ROWCOL r = CalcClientRowFromPt(cy), c = CalcClientColFromPt(cx);
    ROWCOL row =
        std::max(r == GX_INVALID ? GetRowCount() : std::min(GetRow(r), GetRowCount()), GetHeaderRows() + 1);
    ROWCOL col =
        std::max(c == GX_INVALID ? GetColCount() : std::min(GetCol(c), GetColCount()), GetHeaderCols() + 1);
    unsigned hit = 8u | m_nHitState;
    if (row == m_nPressRow && col == m_nPressCol)
        hit |= 0x40;
    else if (m_nTrackRow == m_nPressRow && m_nTrackCol == m_nPressCol)
        hit |= 0x20;
    const unsigned button = (m_nMouseFlags & MK_LBUTTON)   ? kLeft
                            : (m_nMouseFlags & MK_MBUTTON) ? kMiddle
                                                           : kRight;
    CallHit(button, row, col, x, y, flags, hit);
    const bool filled = button == kLeft && m_pParam && m_pParam->m_nFillHandleMode != 0 &&
                        m_pExcelLikeFillImp &&
                        m_pExcelLikeFillImp->OnFillMouseMove(this, platform::Point{cx, cy}, row, col);
    if (!filled && (row != m_nTrackRow || col != m_nTrackCol)) {
        if (button == kLeft && m_pUserSelectRangeImp)
            m_pUserSelectRangeImp->OnMoveSelection(this, row, col);
        m_nTrackRow = row;
        m_nTrackCol = col;
    }
    return true;
}

bool CGXGridCore::ButtonUp(unsigned button, unsigned flags, int x, int y)
{
    m_bAutoScrollStop = true;
    if (!m_bInitDone || !m_pGridWnd || !m_pGridWnd->HasCapture())
        return false;
    const GXRect grid = GetGridRect();
    x = std::clamp(x, std::max(0, grid.left), std::max(grid.left, grid.right - m_nFrameY));
    y = std::clamp(y, std::max(0, grid.top), std::max(grid.top, grid.bottom - m_nFrameY));
    if (button == kLeft && m_pUserDragSelectRangeImp &&
        m_pUserDragSelectRangeImp->OnDragButtonUp(this, platform::Point{x, y}))
        return true;
    if (button == kLeft && m_pUserResizeCellsImp && m_pUserResizeCellsImp->IsTracking(this)) {
        m_pUserResizeCellsImp->OnResizeButtonUp(this, x, y);
        return true;
    }
    if (button == kLeft && (m_nMouseAction & GX_MOUSEACTION_FILL) && m_pExcelLikeFillImp) {
        m_pGridWnd->ReleaseCapture();
        m_pExcelLikeFillImp->EndFill(this, platform::Point{x, y});
        m_nMouseAction &= ~GX_MOUSEACTION_FILL;
        return true;
    }
    if (!m_bTracking || !(m_nMouseFlags & kButtonFlag[button]))
        return false;
    m_pGridWnd->ReleaseCapture();
    if (button == kLeft) {
        if (m_pParam && m_pParam->m_nFillHandleMode != 0 && m_pExcelLikeFillImp)
            m_pExcelLikeFillImp->EndFill(this, platform::Point{x, y});
        if (m_pUserSelectRangeImp)
            m_pUserSelectRangeImp->OnEndSelection(this, flags, x, y);
    }
    const ROWCOL r = CalcClientRowFromPt(y), c = CalcClientColFromPt(x);
    const ROWCOL row = r == GX_INVALID ? GetRowCount() : std::min(GetRow(r), GetRowCount());
    const ROWCOL col = c == GX_INVALID ? GetColCount() : std::min(GetCol(c), GetColCount());
    unsigned hit = 0x10u | m_nHitState;
    if (row == m_nPressRow && col == m_nPressCol)
        hit |= 0x40;
    else if (m_nTrackRow == m_nPressRow && m_nTrackCol == m_nPressCol)
        hit |= 0x20;
    // The tracking ends before the notification runs (it may show a message box).
    m_bTracking = false;
    m_nHitState = 0;
    g_releaseTaken = true;
    CallHit(button, row, col, x, y, flags, hit);
    return button == kLeft || g_releaseTaken;
}

bool CGXGridCore::OnGridLButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(kLeft, flags, x, y);
}

bool CGXGridCore::OnGridMButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(kMiddle, flags, x, y);
}

bool CGXGridCore::OnGridRButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(kRight, flags, x, y);
}

bool CGXGridCore::ButtonDblClk(unsigned button, unsigned flags, int x, int y)
{
    if (!PressPrologue(button, flags))
        return m_bInitDone;
    ROWCOL row = 0, col = 0;
    int hit = HitTest(x, y, row, col, nullptr);
    if (hit == GX_HITSELEDGE)
        hit = GX_HITCELL;
    if (hit != GX_HITCELL && hit != GX_HITHEADER) {
        // A double click on a boundary restores the size or shows hidden rows and columns.
        return button == kLeft && m_pUserResizeCellsImp &&
               m_pUserResizeCellsImp->OnResizeDblClk(this, hit, row, col);
    }
    const ROWCOL hitRow = row, hitCol = col;
    ToCoveringCell(*this, row, col);
    // The cell becomes current first (header cells never do); then its bound control, else the
    // grid's notification, gets the double click; when neither takes it, it counts as a new press.
    auto boundControl = [&]() -> CGXControl* {
        if (!IsCurrentCell(row, col))
            return nullptr;
        CGXControl* control = GetCurrentCellControl();
        return control && control->IsInitCell(row, col) ? control : nullptr;
    };
    if (!boundControl() && row > GetHeaderRows() && col > GetHeaderCols())
        SetCurrentCell(row, col, GX_UPDATENOW | GX_SCROLLINVIEW);
    bool handled = false;
    CGXControl* control = boundControl();
    switch (button) {
    case kLeft:
        handled =
            control ? control->OnLButtonDblClk(flags, x, y) : OnLButtonDblClkRowCol(row, col, flags, x, y);
        break;
    case kMiddle:
        handled = OnMButtonDblClkRowCol(row, col, flags, x, y);
        break;
    default:
        handled = OnRButtonDblClkRowCol(row, col, flags, x, y);
        break;
    }
    if (handled)
        return true;
    return TrackButton(button, flags, x, y, hit, hitRow, hitCol);
}

bool CGXGridCore::OnGridLButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(kLeft, flags, x, y);
}

bool CGXGridCore::OnGridMButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(kMiddle, flags, x, y);
}

bool CGXGridCore::OnGridRButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(kRight, flags, x, y);
}

bool CGXGridCore::OnGridCancelMode()
{
    if (!m_bInitDone)
        return true;
    if (m_pUserResizeCellsImp && m_pUserResizeCellsImp->IsTracking(this)) {
        CancelTracking();
    } else if (m_nMouseAction & GX_MOUSEACTION_FILL) {
        m_nMouseAction &= ~GX_MOUSEACTION_FILL;
        ClearOverlay(GX_OVERLAY_FILLFRAME);
    } else if (m_bTracking) {
        SetSelection(nullptr);
        m_bTracking = false;
        // A selection drag that ends here no longer holds floating and merging back.
        m_bLockEvalFloatCells = m_bLockEvalMergeCells = false;
        m_nHitState = 0;
        if (m_pParam && m_pParam->IsSpecialMode(3))
            SetCurrentCell(GX_INVALID, GX_INVALID, GX_UPDATENOW | GX_SCROLLINVIEW);
    } else {
        DragSelectCancel();
    }
    if (m_pParam && m_pParam->m_bHighlight[3]) {
        m_pParam->m_bHighlight[3] = false;
        Redraw(GX_INVALIDATE, true);
    }
    SetForcedCursor(0);
    if (m_pGridWnd && m_pGridWnd->HasCapture())
        m_pGridWnd->ReleaseCapture();
    if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
        control->OnGridCancelMode();
    return true;
}
