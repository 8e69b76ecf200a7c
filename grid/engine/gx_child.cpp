/*
 * Handles the press, repeat, click and painting of the small buttons inside a grid cell. A mouse
 * press sets the pressed and mouse-down flags, moves switch the pressed flag as the pointer leaves
 * and returns, and mouse release or cancel clears both. Painting only reads these flags. A click
 * is a call to the control's OnClickedButton, made on release by plain buttons and at the press
 * and while held by arrow buttons. Hit testing, invalidating and painting share one rectangle,
 * which must be set before messages arrive.
 */
#include "grid/engine/gx_child.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "platform/clock.h"
#include "platform/draw_edge.h"
#include "platform/drawing_context.h"

using platform::DrawingContext;
using platform::Rect;

namespace {

constexpr unsigned kSpace = 32;
constexpr std::uint32_t kBlack = 0x000000;

void SolidFill(DrawingContext& dc, int x, int y, int width, int height)
{
    GXPatBltXY(dc, x, y, width, height, kBlack);
}

} // namespace

// ---- CGXChild ----

bool CGXChild::HitTest(int x, int y) const
{
    // Buttons that share an edge never both claim a point: with left 10 and right 20, x from 10 to
    // 19 hits and 20 belongs to the neighbour. An empty rectangle is never hit.
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

bool CGXChild::IsFocusChild() const
{
    return m_pComposite && m_pComposite->GetFocusChild() == this;
}

void CGXChild::Refresh()
{
    if (CGXGridWindow* wnd = m_pComposite ? m_pComposite->GridWnd() : nullptr)
        wnd->Invalidate(&m_rect, true);
}

bool CGXChild::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    switch (message) {
    case 0x100:
        return OnGridKeyDown(key, repeat, flags);
    case 0x101:
        return OnGridKeyUp(key, repeat, flags);
    case 0x102: {
        if (flags & GX_KEYDATA_CODEPOINT)
            return OnGridChar(GXCharacterText(key, flags), repeat, flags & ~GX_KEYDATA_CODEPOINT);
        // m_doubleByte outlives the call, so a character split over two messages can be joined. A
        // true result with empty text ends as handled without reaching a handler.
        std::string text;
        if (GXGetDoubleByteChar(key, text, m_doubleByte))
            return text.empty() || OnGridDoubleByteChar(text, repeat, flags);
        return OnGridChar(text, repeat, flags);
    }
    case 0x103:
        return OnGridDeadChar(key, repeat, flags);
    case 0x104:
        return OnGridSysKeyDown(key, repeat, flags);
    case 0x105:
        return OnGridSysKeyUp(key, repeat, flags);
    case 0x106:
        return OnGridSysChar(std::string(1, static_cast<char>(key)), repeat, flags);
    case 0x107:
        return OnGridSysDeadChar(key, repeat, flags);
    default:
        return false;
    }
}

// ---- CGXButton ----

void CGXButton::RefreshIfAllowed()
{
    if (m_bCanPress)
        Refresh();
}

void CGXButton::DrawFace(DrawingContext& dc, bool focusLook, bool pressedLook, bool text)
{
    Rect r{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
    GXPatBlt(dc, r, GXGetSysColor(15));
    GXDrawEdge(dc, r, pressedLook ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, false);
    if (!text)
        return;
    Rect inner{m_rect.left + 1, m_rect.top + 1, m_rect.right - 2, m_rect.bottom - 2};
    if (pressedLook)
        inner.Offset(1, 1);
    GXGetDrawingAndFormatting()->DrawButtonText(dc, inner, focusLook, m_strText, 16);
}

void CGXButton::Draw(DrawingContext& dc, bool focused)
{
    // The pressed look needs the focus too, so a button whose flag is set is still painted raised
    // while another child has the focus.
    const bool focusLook = focused && IsFocusChild();
    DrawFace(dc, focusLook, focusLook && m_bPressed, true);
}

bool CGXButton::OnLButtonDown(unsigned, int, int)
{
    m_bPressed = m_bMouseDown = true;
    RefreshIfAllowed();
    if (m_pComposite && m_pComposite->IsActive())
        if (CGXGridWindow* wnd = m_pComposite->GridWnd())
            wnd->UpdateWindow();
    return true;
}

bool CGXButton::OnMouseMove(unsigned, int x, int y)
{
    // m_bMouseDown stays set when the pointer leaves, so dragging back over the button presses it
    // again. Only a change of state refreshes.
    if (m_bMouseDown) {
        const bool over = HitTest(x, y);
        if (over != m_bPressed) {
            m_bPressed = over;
            RefreshIfAllowed();
        }
    }
    return true;
}

bool CGXButton::OnLButtonUp(unsigned, int x, int y)
{
    // Releasing outside drops the press without a click. OnClickedButton runs while the button
    // still counts as pressed, and the button must outlive that call, since the flags are cleared
    // after it.
    if (m_bPressed && HitTest(x, y) && m_pComposite)
        m_pComposite->OnClickedButton(this);
    m_bPressed = m_bMouseDown = false;
    RefreshIfAllowed();
    return true;
}

bool CGXButton::OnGridKeyDown(unsigned key, unsigned, unsigned)
{
    if (key != kSpace)
        return false;
    m_bPressed = true;
    RefreshIfAllowed();
    return true;
}

bool CGXButton::OnGridKeyUp(unsigned key, unsigned, unsigned)
{
    // A space release counts only after a press; if OnGridCancelMode cleared it in between, the
    // release is left unhandled and nothing is clicked.
    if (key != kSpace || !m_bPressed)
        return false;
    if (m_pComposite)
        m_pComposite->OnClickedButton(this);
    m_bPressed = false;
    RefreshIfAllowed();
    return true;
}

void CGXButton::OnGridCancelMode()
{
    // The press is dropped without a click, so a later release finds nothing to click. This
    // refreshes even when redraw on change is off.
    if (m_bPressed || m_bMouseDown) {
        m_bPressed = m_bMouseDown = false;
        Refresh();
    }
}

// ---- CGXArrowButton ----

bool CGXArrowButton::OnLButtonDown(unsigned flags, int x, int y)
{
    CGXButton::OnLButtonDown(flags, x, y);
    m_nLastTick = platform::CurrentClock().TickCount();
    m_nInterval = 500;
    if (m_pComposite)
        m_pComposite->OnClickedButton(this);
    return true;
}

// Steps again while held, but only when a mouse move arrives, as no timer runs here. The base call
// first settles whether the pointer is still over the button.
bool CGXArrowButton::OnMouseMove(unsigned flags, int x, int y)
{
    CGXButton::OnMouseMove(flags, x, y);
    if (m_bPressed && HitTest(x, y)) {
        const std::uint32_t now = platform::CurrentClock().TickCount();
        // Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 gives
        // 32. A late call steps once, however many intervals have passed.
        if (now - m_nLastTick >= m_nInterval) {
            // The 500 ms wait drops to 150 after the first repeat, then 20 more repeats take off 5
            // ms each until it reaches 50, where it stays.
            if (m_nInterval > 150)
                m_nInterval = 150;
            else if (m_nInterval > 50)
                m_nInterval -= 5;
            m_nLastTick = now;
            if (m_pComposite)
                m_pComposite->OnClickedButton(this);
        }
    }
    return true;
}

// The base method is not called, because it would click again on release although the press has
// already stepped.
bool CGXArrowButton::OnLButtonUp(unsigned, int, int)
{
    m_bPressed = false;
    m_bMouseDown = false;
    RefreshIfAllowed();
    return true;
}

namespace {

// The glyph's left edge and its rows (x offset, width) from the first row's y.
void DrawArrow(DrawingContext& dc, const GXRect& r, bool pressed, bool up)
{
    const int h = r.bottom - r.top;
    if (h < 5)
        return;
    const int width = h < 8 ? 5 : 7;
    const int x = r.left + std::max((r.right - r.left - width) / 2, 0) + (pressed ? 1 : 0);
    int y = up ? (h < 8 ? r.top + (h - 3) / 2 : r.top + (h - 5) / 2)
               : (h < 8 ? r.top + (h - 2) / 2 : r.top + (h - 4) / 2);
    if (pressed)
        ++y;
    struct Row {
        int dx, w;
    };
    static const Row upRows[] = {{3, 1}, {2, 3}, {1, 5}, {0, 7}};
    static const Row downRows[] = {{0, 7}, {1, 5}, {2, 3}, {3, 1}};
    const Row* rows = up ? upRows : downRows;
    // Below height 8 only the first three rows are used: the up arrow loses its 7 wide base, the
    // down arrow its 1 wide tip.
    const int count = h > 7 ? 4 : 3;
    for (int i = 0; i < count; ++i)
        if (y + i < r.bottom)
            SolidFill(dc, x + rows[i].dx, y + i, rows[i].w, 1);
}

} // namespace

void CGXUpArrowButton::Draw(DrawingContext& dc, bool focused)
{
    if (!focused)
        return;
    const bool focusLook = IsFocusChild();
    const bool pressed = focusLook && m_bPressed;
    DrawFace(dc, focusLook, pressed, false);
    DrawArrow(dc, m_rect, pressed, true);
}

void CGXDownArrowButton::Draw(DrawingContext& dc, bool focused)
{
    if (!focused)
        return;
    const bool focusLook = IsFocusChild();
    const bool pressed = focusLook && m_bPressed;
    DrawFace(dc, focusLook, pressed, false);
    DrawArrow(dc, m_rect, pressed, false);
}

void CGXHotSpotButton::Draw(DrawingContext& dc, bool focused)
{
    if (!focused)
        return;
    const bool focusLook = IsFocusChild();
    const bool pressed = focusLook && m_bPressed;
    DrawFace(dc, focusLook, pressed, false);
    const int x = m_rect.left + (pressed ? 1 : 0), y = m_rect.top + (pressed ? 1 : 0);
    // A lower button keeps the bare face. The lowest glyph row is y + 10, which when pressed is
    // m_rect.top + 11, the last row of a 12 high button.
    if (m_rect.bottom - m_rect.top < 12)
        return;
    SolidFill(dc, x + 3, y + 3, 6, 2);
    SolidFill(dc, x + 6, y + 4, 3, 3);
    static const int widths[] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i)
        SolidFill(dc, x + 4 + i, y + 7 + i, widths[i], 1);
}

// ---- drop-down buttons ----

namespace {

// The drop-down arrow bitmap of the library's colour cache (resource 20028 in system colours).
const std::vector<std::uint8_t>& DropDownBitmap()
{
    return GXGetLibraryState()->m_bmpDropDownArrow;
}

bool DibSize(const std::vector<std::uint8_t>& dib, int& width, int& height)
{
    // A DIB header holds the width at byte 4 and the height at byte 8. A negative height marks a
    // top-down bitmap, so its absolute value is used.
    if (dib.size() < 12)
        return false;
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    width = w;
    height = h < 0 ? -h : h;
    return width > 0 && height > 0;
}

} // namespace

void GXDrawComboBoxButton(DrawingContext& dc, CGXButton& button, bool focused, const char* controlClass)
{
    CGXControl* control = button.GetControl();
    bool pressedLook = false;
    if (focused) {
        // A focused cell paints the button only while its control is inactive; a button without a
        // control is painted too.
        if (control && control->IsActive())
            return;
        pressedLook = button.IsFocusChild() && button.IsPressed();
    } else {
        const CGXControlClass kind{controlClass, nullptr};
        const bool always = control && control->IsKindOfControlClass(kind) && control->GetShowButtonAlways();
        if (!always)
            return;
    }
    const GXRect r = button.GetRect();
    Rect face{r.left, r.top, r.right, r.bottom};
    GXPatBlt(dc, face, GXGetSysColor(15));
    GXDrawEdge(dc, face, pressedLook ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, false);
    const std::vector<std::uint8_t>& bitmap = DropDownBitmap();
    int bw = 0, bh = 0;
    if (!DibSize(bitmap, bw, bh))
        return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = r.left + std::max((width - bw) / 2, 0) + (pressedLook ? 1 : 0);
    const int y = r.top + 2 + std::max((height - 4 - bh) / 2, 0) + (pressedLook ? 1 : 0);
    // With a 9 by 5 bitmap and a button height of 8, ch is 3 and the source starts at row 2, so
    // the lowest two image rows are cut off.
    const int cw = std::min(bw, width - 1), ch = std::min(bh, height - 5);
    if (cw <= 0 || ch <= 0)
        return;
    // The top rows of the bitmap: source rows count from the bottom.
    dc.StretchDIBits(x, y, cw, ch, 0, bh - ch, cw, ch, bitmap.data(), bitmap.size(), platform::SRCCOPY);
}

void CGXComboBoxButton::Draw(DrawingContext& dc, bool focused)
{
    GXDrawComboBoxButton(dc, *this, focused, "CGXComboBox");
}

void CGXComboBoxWndButton::Draw(DrawingContext& dc, bool focused)
{
    GXDrawComboBoxButton(dc, *this, focused, "CGXComboBoxWnd");
}
