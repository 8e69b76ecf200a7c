// Keyboard and mouse of the grid: keys go to the current cell's control first, then move the current
// cell or start and end editing; a press makes a cell current and a drag follows the rows below.
#include <algorithm>
#include <string>
#include <utility>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "platform/encoding.h"
#include "platform/messages.h"

namespace {
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;

// The length of the UTF-8 character a byte starts: 1 for ASCII, 2 to 4 for a lead byte, 0 for a
// byte that starts none.
std::size_t Utf8Length(unsigned char lead)
{
    return lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

// Whether byte may follow the bytes begun of a UTF-8 character: the second byte's range keeps out
// overlong forms, surrogates and code points beyond U+10FFFF.
bool ContinuesUtf8(const std::string& begun, unsigned char byte)
{
    if (begun.size() == 1)
        switch (static_cast<unsigned char>(begun[0])) {
        case 0xE0:
            return byte >= 0xA0 && byte <= 0xBF;
        case 0xED:
            return byte >= 0x80 && byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90 && byte <= 0xBF;
        case 0xF4:
            return byte >= 0x80 && byte <= 0x8F;
        default:
            break;
        }
    return byte >= 0x80 && byte <= 0xBF;
}
} // namespace

bool CGXGridCore::ProcessKeys(GXWindowHandle sender, unsigned message, unsigned key, unsigned repeat,
                              unsigned flags)
{
    // While the mouse is tracked every key is swallowed; Esc cancels the tracking through the
    // window's cancel-mode message, which the plug-ins see as well.
    if (m_bTracking || (m_pGridWnd && m_pGridWnd->HasCapture())) {
        if (key == 27 && message == GX_WM_KEYDOWN) {
            if (m_pGridWnd)
                m_pGridWnd->SendMessage(platform::WM_CANCELMODE, 0, 0);
            // A window that passes no messages on (or a grid without one) cancels here.
            if (m_bTracking || (m_pGridWnd && m_pGridWnd->HasCapture()))
                OnGridCancelMode();
        }
        return true;
    }
    ROWCOL row = 0, col = 0;
    if (IsGridWindow(sender) && GetCurrentCell(row, col)) {
        if (CGXControl* control = GetCurrentCellControl()) {
            if (!control->IsInitCell(row, col))
                control->Init(row, col);
            // A character beyond ASCII comes from the window whole, as its code point.
            const bool codePoint = message == GX_WM_CHAR && key >= 0x80;
            const bool handled =
                control->ProcessKeys(message, key, repeat, codePoint ? flags | GX_KEYDATA_CODEPOINT : flags);
            if (handled) {
                ScrollCellInView(row, col, GX_UPDATENOW, false);
                UpdateNow();
                return true;
            }
        }
    }
    switch (message) {
    case GX_WM_KEYDOWN:
        return OnGridKeyDown(key, repeat, flags);
    case GX_WM_KEYUP:
        return OnGridKeyUp(key, repeat, flags);
    case GX_WM_DEADCHAR:
        return OnGridDeadChar(key, repeat, flags);
    case GX_WM_SYSKEYDOWN:
        return OnGridSysKeyDown(key, repeat, flags);
    case GX_WM_SYSKEYUP:
        return OnGridSysKeyUp(key, repeat, flags);
    case GX_WM_SYSCHAR:
        return OnGridSysChar(key, repeat, flags);
    case GX_WM_SYSDEADCHAR:
        return OnGridSysDeadChar(key, repeat, flags);
    case GX_WM_CHAR:
        break;
    default:
        return false;
    }
    // The grid window's characters are whole (a character beyond ASCII as its code point); the
    // editors of the cells hand theirs on as UTF-8 bytes, one message each. The bytes of a
    // character wait for the rest, and the whole goes on as one text. A byte that cannot continue
    // the waiting character ends it (its bytes are dropped) and is read afresh; a byte that starts
    // no character goes on alone as before.
    if (key > 0xFF || (key >= 0x80 && IsGridWindow(sender))) {
        m_pendingChar.clear();
        if (key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF))
            return false;
        std::string text;
        platform::AppendUtf8(text, static_cast<char32_t>(key));
        return OnGridDoubleByteChar(text, repeat, flags);
    }
    const auto byte = static_cast<unsigned char>(key);
    if (!m_pendingChar.empty()) {
        if (ContinuesUtf8(m_pendingChar, byte)) {
            m_pendingChar += static_cast<char>(byte);
            if (m_pendingChar.size() < Utf8Length(static_cast<unsigned char>(m_pendingChar[0])))
                return true;
            return OnGridDoubleByteChar(std::exchange(m_pendingChar, std::string()), repeat, flags);
        }
        m_pendingChar.clear();
    }
    if (Utf8Length(byte) > 1) {
        m_pendingChar.assign(1, static_cast<char>(byte));
        return true;
    }
    return OnGridChar(std::string(1, static_cast<char>(byte)), repeat, flags);
}

bool CGXGridCore::OnGridKeyDown(unsigned key, unsigned repeat, unsigned keyData)
{
    CGXGridWindow* wnd = m_pGridWnd;
    const bool ctrl = wnd && wnd->IsKeyDown(VK_CONTROL), shift = wnd && wnd->IsKeyDown(VK_SHIFT),
               alt = wnd && wnd->IsKeyDown(VK_MENU);
    const ROWCOL count = repeat == 0 ? 1 : repeat;
    ROWCOL row = 0, col = 0;
    const bool current = GetCurrentCell(row, col);
    switch (key) {
    case 8:
        if (!ctrl)
            return false;
        Redo();
        UpdateNow();
        return true;
    case 9:
        if (TransferCurrentCell(true, GX_INVALIDATE, true))
            MoveCurrentCell(shift ? GX_LEFT : GX_RIGHT, 1, true);
        UpdateNow();
        return true;
    case 27:
        if (m_pParam && m_pParam->m_bHighlight[3]) {
            m_pParam->m_bHighlight[3] = false;
            Redraw(GX_INVALIDATE, true);
        }
        if (current) {
            if (CGXControl* control = GetCurrentCellControl()) {
                if (control->OnCancelEditing()) {
                    control->Init(row, col);
                    control->Refresh();
                    control->OnEndEditing();
                } else {
                    control->Refresh();
                }
            }
            ScrollCellInView(row, col, GX_UPDATENOW, false);
        }
        if (m_pParam && !m_pParam->m_bHideCurrentCellFrame)
            SetSelection(nullptr);
        UpdateNow();
        return true;
    case 33:
    case 34:
        MoveCurrentCellEx(key == 33 ? GX_MOSTTOP_PAGE : GX_MOSTBOTTOM_PAGE, count);
        UpdateNow();
        return true;
    case 35:
    case 36:
        if (!ctrl)
            return false;
        MoveCurrentCellEx(key == 35 ? GX_BOTTOMRIGHT : GX_TOPLEFT, 1);
        UpdateNow();
        return true;
    case 37:
    case 38:
    case 39:
    case 40: {
        static const int plain[] = {GX_LEFT, GX_UP, GX_RIGHT, GX_DOWN};
        static const int withCtrl[] = {GX_MOSTLEFT, GX_TOP, GX_MOSTRIGHT, GX_BOTTOM};
        const bool moved = MoveCurrentCellEx((ctrl ? withCtrl : plain)[key - 37], count);
        UpdateNow();
        // Holding the key on scrolls by itself, faster and faster.
        if (moved && m_bKeyboardAutoScroll && !m_bAutoScrollKeyboard) {
            m_bAutoScrollKeyboard = true;
            m_nAutoScrollKey = key;
            m_nAutoScrollKeyData = keyData;
            AutoScroll(false, false, false);
            if (!m_bAutoScroll)
                m_bAutoScrollKeyboard = false;
        }
        return true;
    }
    case 45:
        if (ctrl) {
            if (CanCopy())
                Copy();
        } else if (shift) {
            if (CanPaste())
                Paste();
        } else {
            return false;
        }
        UpdateNow();
        return true;
    case 46:
        if (!shift) {
            CGXControl* control = current ? GetCurrentCellControl() : nullptr;
            if (control && !control->IsActive() && CanClear() && control->OnDeleteCell())
                Clear(ctrl);
        } else if (CanCut()) {
            Cut();
        }
        UpdateNow();
        return true;
    case 113: {
        CGXControl* control = current ? GetCurrentCellControl() : nullptr;
        if (control) {
            if (!control->IsActive()) {
                TransferCurrentCell(false, GX_UPDATENOW, true);
                if (!control->IsInitCell(row, col))
                    control->Init(row, col);
                if (!control->IsReadOnly() && control->OnStartEditing()) {
                    control->SetActive(true);
                    control->Refresh();
                }
            } else {
                TransferCurrentCell(true, GX_UPDATENOW, true);
            }
            UpdateNow();
            return true;
        }
        [[fallthrough]];
    }
    case 13:
        if (alt || ctrl || shift)
            return false;
        if (TransferCurrentCell(true, GX_INVALIDATE, true) && m_pParam && m_pParam->m_wEnterDirection != 0)
            MoveCurrentCellEx(m_pParam->m_wEnterDirection, 1);
        UpdateNow();
        return true;
    default:
        return false;
    }
}

bool CGXGridCore::OnGridChar(const std::string& text, unsigned, unsigned)
{
    if (text.size() != 1)
        return false;
    switch (static_cast<unsigned char>(text[0])) {
    case 3:
        if (CanCopy())
            Copy();
        return true;
    case 18:
        Redo();
        return true;
    case 22:
        if (CanPaste())
            Paste();
        return true;
    case 24:
        if (CanCut())
            Cut();
        return true;
    case 26:
        Undo();
        return true;
    case 9:
    case 13:
    case 127:
        return true;
    default:
        return false;
    }
}

bool CGXGridCore::OnGridSysKeyDown(unsigned key, unsigned, unsigned)
{
    if (key == 8 && m_pGridWnd && m_pGridWnd->IsKeyDown(VK_MENU)) {
        Undo();
        return true;
    }
    return false;
}

bool CGXGridCore::HitTest(int x, int y, ROWCOL& row, ROWCOL& col)
{
    const GXRect grid = GetGridRect();
    if (x < grid.left || y < grid.top || x >= grid.right || y >= grid.bottom)
        return false;
    const ROWCOL r = CalcClientRowFromPt(y), c = CalcClientColFromPt(x);
    if (r == GX_INVALID || c == GX_INVALID)
        return false;
    row = GetRow(r);
    col = GetCol(c);
    return row <= GetRowCount() && col <= GetColCount();
}

int CGXGridCore::HitTest(int x, int y, ROWCOL& row, ROWCOL& col, GXRect* cellRect)
{
    constexpr int m = kHitMargin;
    x = std::max(x, 0);
    y = std::max(y, 0);
    const GXRect grid = GetGridRect();
    if (x < grid.left || y < grid.top || x >= grid.right || y >= grid.bottom)
        return GX_HITNONE;
    const ROWCOL r = CalcClientRowFromPt(y), c = CalcClientColFromPt(x);
    // Below the last row (or right of the last column) by more than half the margin: one past the
    // count, and nothing hit.
    if (r == GX_INVALID || c == GX_INVALID) {
        if (r == GX_INVALID && y > m / 2 + 1)
            row = GetRowCount() + 1;
        if (c == GX_INVALID && x > m / 2 + 1)
            col = GetColCount() + 1;
        return GX_HITNONE;
    }
    row = GetRow(r);
    col = GetCol(c);
    if (row > GetRowCount() || col > GetColCount())
        return GX_HITNONE;
    const GXRect cell = CalcRectFromClientRowCol(r, c);
    if (cellRect)
        *cellRect = cell;
    const ROWCOL headerRows = GetHeaderRows(), headerCols = GetHeaderCols();
    CGXGridParam* param = m_pParam;
    // A boundary: the column or row itself at its far edge, the one before at its near edge (a
    // hidden one just past it is pulled open, code 7 or 8).
    auto boundary = [&](bool columns, int pos, int nearEdge, int farEdge, ROWCOL& index, ROWCOL client,
                        ROWCOL headers, int trackCode, int hiddenCode) {
        const bool noHeaderBoundary =
            columns ? param->IsEnableTrackColWidth(8) : param->IsEnableTrackRowHeight(8);
        if (pos >= farEdge - m / 2) {
            if (index <= headers && noHeaderBoundary)
                return 0;
            return trackCode;
        }
        if (pos < nearEdge + m / 2 && client > 0) {
            ROWCOL previous = columns ? GetCol(client - 1) : GetRow(client - 1);
            if (previous <= headers && noHeaderBoundary)
                return 0;
            auto size = [&](ROWCOL i) { return columns ? GetColWidth(i) : GetRowHeight(i); };
            if (pos > nearEdge + m / 4 && size(previous) == 0) {
                index = previous;
                return hiddenCode;
            }
            // Back over the run of lines without size before it, in one step.
            if (previous > 0 && size(previous) == 0) {
                const ROWCOL first =
                    columns ? FirstOfZeroWidthCols(previous, 0) : FirstOfZeroHeightRows(previous, 0);
                previous = first > 0 ? first - 1 : 0;
            }
            index = previous;
            return trackCode;
        }
        return 0;
    };
    if (param) {
        const bool trackCols =
            param->IsEnableTrackColWidth(1 | 2) && (row <= headerRows || param->IsEnableTrackColWidth(4));
        if (trackCols)
            if (int code = boundary(true, x, cell.left, cell.right, col, c, headerCols, GX_HITCOLBORDER,
                                    GX_HITHIDDENCOL))
                return code;
        const bool trackRows =
            param->IsEnableTrackRowHeight(1 | 2) && (col <= headerCols || param->IsEnableTrackRowHeight(4));
        if (trackRows)
            if (int code = boundary(false, y, cell.top, cell.bottom, row, r, headerRows, GX_HITROWBORDER,
                                    GX_HITHIDDENROW))
                return code;
    }
    if (int code = HitTestSelectionFrame(row, col, x, y, cell))
        return code;
    return row > headerRows && col > headerCols ? GX_HITCELL : GX_HITHEADER;
}
