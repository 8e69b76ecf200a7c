// Message numbers, key codes, flags and standard command ids that the windows and commands keep.
// The numbers are those the program's stored settings, tests and handlers rely on.
#pragma once

#include <cstdint>

#include "platform/prompts.h"

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Window messages.
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_MOVE = 0x0003;
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_KILLFOCUS = 0x0008;
constexpr unsigned WM_PAINT = 0x000F;
// WM_CLOSE only asks, and a handler may refuse by leaving the window alone; WM_DESTROY tells of a
// window already going.
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_SYSCOLORCHANGE = 0x0015;
// The non-client presses lie 0x160 below their client counterparts: 0x00A1 for 0x0201, 0x00A4 for
// 0x0204, 0x00A7 for 0x0207.
constexpr unsigned WM_NCLBUTTONDOWN = 0x00A1;
constexpr unsigned WM_NCRBUTTONDOWN = 0x00A4;
constexpr unsigned WM_NCMBUTTONDOWN = 0x00A7;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
// Carries a character code where WM_KEYDOWN carries a virtual key, and the two ranges overlap:
// 0x2E is '.' here but VK_DELETE there.
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
// The command id travels in the low 16 bits of wParam, so a command id must not exceed 0xFFFF.
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;
constexpr unsigned WM_MBUTTONUP = 0x0208;
// Private messages start here; a lower number could collide with a system message.
constexpr unsigned WM_USER = 0x0400;
// The numbering starts over from here, so look through both runs before adding a message: two
// equal values in one switch do not compile.
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_SHOWWINDOW = 0x0018;
constexpr unsigned WM_CTLCOLOR = 0x0019;
constexpr unsigned WM_WININICHANGE = 0x001A;
constexpr unsigned WM_CANCELMODE = 0x001F;
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_MOUSEACTIVATE = 0x0021;
constexpr unsigned WM_NCPAINT = 0x0085;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_DEADCHAR = 0x0103;
// The system key messages are the plain ones plus 4: WM_KEYUP 0x0101 gives 0x0105, WM_DEADCHAR
// 0x0103 gives 0x0107.
constexpr unsigned WM_SYSKEYUP = 0x0105;
constexpr unsigned WM_SYSCHAR = 0x0106;
constexpr unsigned WM_SYSDEADCHAR = 0x0107;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;
// Hit-test code of the client area, mouse-activation answers, dialog codes and window style bits.
constexpr unsigned HTCLIENT = 1;
constexpr int MA_ACTIVATE = 1;
constexpr int MA_ACTIVATEANDEAT = 2;
// These answers are separate values, not bits: 4 is not to be combined with 1 or 2.
constexpr int MA_NOACTIVATEANDEAT = 4;
// Bits to be joined with OR: arrows and characters together give 0x0081.
constexpr unsigned DLGC_WANTARROWS = 0x0001;
constexpr unsigned DLGC_WANTTAB = 0x0002;
constexpr unsigned DLGC_WANTCHARS = 0x0080;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_CHILD = 0x40000000;

// WM_SIZE size types.
constexpr unsigned SIZE_RESTORED = 0;
constexpr unsigned SIZE_MINIMIZED = 1;
constexpr unsigned SIZE_MAXIMIZED = 2;

// Key state flags of mouse messages.
constexpr unsigned MK_LBUTTON = 0x0001;
// Several can be set at once, so test with &: a left drag with Ctrl held gives 0x0009, which
// equals neither flag.
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;

// Virtual-key codes.
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_MENU = 0x12;
constexpr unsigned VK_PAUSE = 0x13;
constexpr unsigned VK_CAPITAL = 0x14;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SPACE = 0x20;
// The navigation keys run without a gap from 0x21 to VK_DOWN 0x28, so one range test covers them;
// VK_INSERT and VK_DELETE lie outside it.
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_INSERT = 0x2D;
constexpr unsigned VK_DELETE = 0x2E;
// The other digits follow by addition: keypad 5 is VK_NUMPAD0 + 5 = 0x65, and 9 ends at 0x69, just
// below VK_MULTIPLY.
constexpr unsigned VK_NUMPAD0 = 0x60;
constexpr unsigned VK_MULTIPLY = 0x6A;
constexpr unsigned VK_ADD = 0x6B;
constexpr unsigned VK_SUBTRACT = 0x6D;
constexpr unsigned VK_DECIMAL = 0x6E;
constexpr unsigned VK_DIVIDE = 0x6F;
// Fn is VK_F1 + n - 1: F12 is 0x7B, and F24 comes to 0x87.
constexpr unsigned VK_F1 = 0x70;
constexpr unsigned VK_F24 = 0x87;
constexpr unsigned VK_NUMLOCK = 0x90;
constexpr unsigned VK_SCROLL = 0x91;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// Not the WM_SIZE numbering: 2 means minimized here but is SIZE_MAXIMIZED there, so one must not
// be passed for the other.
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWDEFAULT = 10;

// Wizard buttons' results (the message-box answers IDOK ... IDNO are in platform/prompts.h).
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// Standard command ids of the framework.
constexpr unsigned ID_FILE_NEW = 0xE100;
constexpr unsigned ID_FILE_OPEN = 0xE101;
constexpr unsigned ID_FILE_CLOSE = 0xE102;
constexpr unsigned ID_FILE_SAVE = 0xE103;
constexpr unsigned ID_FILE_SAVE_AS = 0xE104;
constexpr unsigned ID_FILE_PAGE_SETUP = 0xE105;
constexpr unsigned ID_FILE_PRINT_SETUP = 0xE106;
constexpr unsigned ID_FILE_PRINT = 0xE107;
constexpr unsigned ID_FILE_PRINT_PREVIEW = 0xE109;
// The recent-file ids are consecutive up to ID_FILE_MRU_FILE4, so id - ID_FILE_MRU_FILE1 gives a
// zero-based position: 0xE112 gives 2.
constexpr unsigned ID_FILE_MRU_FILE1 = 0xE110;
constexpr unsigned ID_FILE_MRU_FILE4 = 0xE113;
constexpr unsigned ID_EDIT_CLEAR = 0xE120;
constexpr unsigned ID_EDIT_COPY = 0xE122;
constexpr unsigned ID_EDIT_CUT = 0xE123;
constexpr unsigned ID_EDIT_PASTE = 0xE125;
constexpr unsigned ID_EDIT_UNDO = 0xE12B;
constexpr unsigned ID_WINDOW_NEW = 0xE130;
constexpr unsigned ID_WINDOW_ARRANGE = 0xE131;
constexpr unsigned ID_WINDOW_CASCADE = 0xE132;
constexpr unsigned ID_WINDOW_TILE_HORZ = 0xE133;
constexpr unsigned ID_WINDOW_TILE_VERT = 0xE134;
constexpr unsigned ID_APP_ABOUT = 0xE140;
constexpr unsigned ID_APP_EXIT = 0xE141;
constexpr unsigned ID_HELP_INDEX = 0xE142;
constexpr unsigned ID_HELP_FINDER = 0xE143;
constexpr unsigned ID_HELP_USING = 0xE144;
constexpr unsigned ID_CONTEXT_HELP = 0xE145;
constexpr unsigned ID_HELP = 0xE146;
constexpr unsigned ID_DEFAULT_HELP = 0xE147;
constexpr unsigned ID_NEXT_PANE = 0xE150;
constexpr unsigned ID_PREV_PANE = 0xE151;
constexpr unsigned ID_INDICATOR_CAPS = 0xE701;
constexpr unsigned ID_INDICATOR_NUM = 0xE702;
constexpr unsigned ID_INDICATOR_SCRL = 0xE703;
constexpr unsigned ID_VIEW_TOOLBAR = 0xE800;
constexpr unsigned ID_VIEW_STATUS_BAR = 0xE801;
// Equal to ID_VIEW_TOOLBAR, as the next is to ID_VIEW_STATUS_BAR: a bar's window id doubles as its
// command id, so one switch cannot hold both names.
constexpr unsigned AFX_IDW_TOOLBAR = 0xE800;
constexpr unsigned AFX_IDW_STATUS_BAR = 0xE801;
constexpr unsigned AFX_IDS_IDLEMESSAGE = 0xE001;

// Cursor shapes.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
// The numbers jump from 32515 to 32644 and skip 32647, so a gapless table cannot be indexed by the
// distance from IDC_ARROW.
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;

} // namespace platform
