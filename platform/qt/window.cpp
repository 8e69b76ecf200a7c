/*
 * Holds what windows share whatever their Qt base class: the default dispatch of numbered messages
 * and the translation of Qt's buttons, keys and cursor ids into the program's codes. WindowOf
 * calls the translations from its event overrides and passes the results to the handlers.
 */
#include "platform/qt/window.h"

#include "platform/command_edge.h"

namespace platform {

LRESULT MessageHandlers::WindowProc(unsigned msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        // The command's edge: what a command throws ends it with one message, and the program goes on.
        return RunAtCommandEdge([&] { return OnCommand(wp, lp); }) ? 1 : 0;
    case WM_TIMER:
        OnTimer(static_cast<unsigned>(wp));
        return 0;
    default:
        // WindowOf handles WM_CLOSE itself before it calls this default.
        return OnMessage(msg, wp, lp);
    }
}

QEvent::Type PostedMessageEventType()
{
    // Registered once and kept, because each registerEventType call hands out another number, and
    // the posted event and the window's event() must agree on it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Qt leaves the released button out of a release event's buttons, so letting go of the left button
// with Shift held gives MK_SHIFT alone.
unsigned KeyFlagsFromQt(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Works from the character key Qt reports, not from the physical position, so both characters of a
// punctuation key lead to one code. A result of 0 means no code: keyPressEvent then skips
// OnKeyDown and tries OnChar with the typed text.
unsigned VirtualKeyFromQt(const QKeyEvent& event)
{
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Qt reports letters by their capital's code with or without Shift, so C gives 0x41 + 2 =
    // 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    // The 5 of the main row gives 0x35, the 5 of the keypad VK_NUMPAD0 + 5.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, so both must map to the same code.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    // Outside the keypad the asterisk has no code, so it arrives through OnChar only.
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : 0;
    // The main plus shares its code with the equal sign below, as the two sit on one key.
    case Qt::Key_Plus:
        return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    // The other punctuation keys, by the key that types the character on the reference keyboard
    // (each key with its shifted character).
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    // Shifted digits end here too: Shift+1 reported as an exclamation mark gives 0, not 0x31.
    default:
        return 0;
    }
}

Qt::CursorShape CursorShapeFromId(int idc)
{
    switch (idc) {
    case IDC_IBEAM:
        return Qt::IBeamCursor;
    case IDC_WAIT:
        return Qt::WaitCursor;
    case IDC_CROSS:
        return Qt::CrossCursor;
    case IDC_SIZEWE:
        return Qt::SizeHorCursor;
    case IDC_SIZENS:
        return Qt::SizeVerCursor;
    case IDC_SIZEALL:
        return Qt::SizeAllCursor;
    case IDC_NO:
        return Qt::ForbiddenCursor;
    case IDC_HAND:
        return Qt::PointingHandCursor;
    // An unknown id gives the arrow, so the caller gets a usable shape for whatever it passes.
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace platform
