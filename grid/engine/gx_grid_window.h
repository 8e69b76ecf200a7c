// What the grid core asks of the window that shows it: the client area, invalidation, the scroll
// bars and the metrics of a font. The core holds the window through this interface only, so that it
// runs headless (tests give it a fake window) as well as inside the Qt grid window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class CGXFont;
class CGXDropDownList;
class CGXDropDownOwner;
enum class GXDropDownKind;
namespace platform {
struct Cursor;
class DrawingContext;
} // namespace platform

struct GXRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const GXRect&, const GXRect&) = default;
};

// Line height (text height plus external leading), average character width and the pitch flag
// (set for variable-pitch fonts).
struct GXTextMetrics {
    int lineHeight = 0;
    int aveCharWidth = 0;
    bool variablePitch = false;
};

// A window as the window side knows it (a widget); null for none. The core only compares handles
// and asks the grid window about them.
using GXWindowHandle = const void*;

// The in-place edit box of the edit cell, as the grid core sees it: a single window whose layout
// (single or multi-line, alignment, read-only, length limit) is switched in place. Positions count
// characters of the text, not bytes.
class CGXEditBox {
public:
    virtual ~CGXEditBox() = default;
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual int GetTextLength() const = 0;
    virtual void GetSel(int& start, int& end) const = 0;
    virtual void SetSel(int start, int end) = 0; // end -1: to the end of the text
    virtual void ReplaceSel(const std::string& text) = 0;
    virtual void LimitText(int maximum) = 0; // 0: no limit
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual bool GetModify() const = 0;
    virtual void SetModify(bool modified) = 0;
    // alignment 0 left, 1 centre, 2 right.
    virtual void SetLayout(bool multiLine, int alignment) = 0;
    virtual void SetCellFont(const CGXFont& font, int zoom) = 0;
    virtual void SetBackColor(unsigned color) = 0;
    virtual void Move(const GXRect& rect) = 0;
    // Shows only a part of the window (grid-window coordinates): what lies outside it is not drawn;
    // the window's whole rectangle shows all of it.
    virtual void ShowOnly(const GXRect&) {}
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() const = 0;
    // Line of a character position and the number of lines.
    virtual int LineFromChar(int) const { return 0; }
    virtual int GetLineCount() const { return 1; }
    // The box's window (none without a window system).
    virtual GXWindowHandle GetHandle() const { return nullptr; }
};

// The list window of the list-box cell: lines, the selected line, placement. Selections the user
// makes reach the current cell's control; programmatic ones do not.
class CGXListWindow {
public:
    virtual ~CGXListWindow() = default;
    virtual void ResetContent() = 0;
    virtual void AddString(const std::string& text) = 0;
    // Selects the first line from the top that begins with text (letter case ignored); its index
    // or -1 (then nothing is selected).
    virtual int SelectString(const std::string& text) = 0;
    virtual int GetCurSel() const = 0;
    virtual void SetCurSel(int index) = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetText(int index) const = 0;
    // Selects the line under a point of the window as a click of the user does; its index or -1.
    virtual int ClickAt(int x, int y) = 0;
    virtual void SetCellFont(const CGXFont& font, int zoom) = 0;
    virtual void SetBackColor(unsigned color) = 0;
    virtual void Move(const GXRect& rect) = 0;
    // Shows only a part of the window, as the edit box's.
    virtual void ShowOnly(const GXRect&) {}
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() const = 0;
    // The window's own text, which a list does not show: setting it selects no line.
    virtual void SetWindowText(const std::string& text) { m_windowText = text; }
    virtual std::string GetWindowText() const { return m_windowText; }
    // The list's window (none without a window system).
    virtual GXWindowHandle GetHandle() const { return nullptr; }

private:
    std::string m_windowText;
};

// What paints a plain child window of the grid window (its WM_PAINT).
class CGXChildWindowOwner {
public:
    virtual ~CGXChildWindowOwner() = default;
    // client: the child's client area, (0, 0) at its top-left pixel.
    virtual void OnChildPaint(platform::DrawingContext& dc, const GXRect& client) = 0;
};

// A plain child window of the grid window, without a frame, that its owner paints; it takes no
// focus and no mouse input. Positions are the grid window's client coordinates.
class CGXChildWindow {
public:
    virtual ~CGXChildWindow() = default;
    virtual void Move(const GXRect& rect) = 0;
    virtual GXRect GetRect() const = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    // Paints what is due at once.
    virtual void UpdateWindow() = 0;
    virtual GXWindowHandle GetHandle() const = 0;
};

// Scroll-bar ids.
inline constexpr int GX_SB_HORZ = 0, GX_SB_VERT = 1, GX_SB_BOTH = 3;

class CGXGridWindow {
public:
    virtual ~CGXGridWindow() = default;
    virtual GXRect GetClientRect() const = 0;
    virtual bool IsWindowVisible() const { return true; }
    // Invalidates a rectangle of the client area (all of it when rect is null).
    virtual void Invalidate(const GXRect* rect, bool erase) = 0;
    virtual void UpdateWindow() {}
    // Moves the client area's pixels by dx, dy inside clip (children move along).
    virtual void ScrollWindow(int dx, int dy, const GXRect& clip) = 0;
    virtual void SetScrollRange(int bar, int min, int max, int page) = 0;
    // Writes a position and answers the old one.
    virtual int SetScrollPos(int bar, int pos) = 0;
    virtual int GetScrollPos(int bar) const = 0;
    virtual void GetScrollRange(int bar, int& min, int& max) const = 0;
    virtual void ShowScrollBar(int bar, bool show) = 0;
    // The metrics of a font at a zoom percent; false when the font cannot be measured.
    virtual bool GetFontMetrics(const CGXFont& font, int zoom, GXTextMetrics& metrics) const = 0;

    // Focus, modifier keys (0x10 Shift, 0x11 Ctrl, 0x12 Alt) and mouse capture.
    virtual bool HasFocus() const { return false; }
    virtual void SetFocus() {}
    virtual bool IsKeyDown(int) const { return false; }
    virtual bool HasCapture() const { return m_bCaptured; }
    virtual void ReleaseCapture() { m_bCaptured = false; }
    // Messages, focus and frames: captures the mouse; the grid window's own handle; whether a window
    // is the grid window or lies inside it; the window with the focus; the window style bits
    // (WS_VSCROLL 0x00200000, WS_HSCROLL 0x00100000, 0x200 border); whether the window is a view
    // pane, has a parent frame and that frame is maximised; whether a window lies in another parent
    // frame; the window rectangle in screen pixels; validation of the whole client area; the shared
    // scroll bar (child id 0xEA10 or 0xEA00) of a splitter parent.
    virtual void SetCapture() { m_bCaptured = true; }
    // Starts (or restarts) a timer that sends WM_TIMER with its id to the grid window every period;
    // false when none could be made (headless windows have no timers). Posts a message to the grid
    // window's queue.
    virtual bool SetTimer(unsigned, int) { return false; }
    virtual void PostMessage(unsigned, std::uintptr_t, std::intptr_t) {}
    // Sends a message to the grid window at once and answers its result (0 headless, where no
    // window handles messages).
    virtual std::intptr_t SendMessage(unsigned, std::uintptr_t, std::intptr_t) { return 0; }
    virtual void KillTimer(unsigned) {}
    // The mouse pointer in client coordinates; false when it is not known (headless).
    virtual bool GetCursorPos(int&, int&) const { return false; }
    virtual GXWindowHandle GetHandle() const { return this; }
    virtual bool IsGridOrChild(GXWindowHandle window) const { return window && window == GetHandle(); }
    virtual GXWindowHandle GetFocusWindow() const { return HasFocus() ? GetHandle() : nullptr; }
    // Whether a window still exists and is visible (its handle is only compared, never followed
    // when it is gone), and gives it the focus.
    virtual bool IsLiveVisibleWindow(GXWindowHandle window) const
    {
        return window && window == GetHandle() && IsWindowVisible();
    }
    virtual void SetFocusTo(GXWindowHandle window)
    {
        if (window == GetHandle())
            SetFocus();
    }
    // Discards the keyboard messages (256 to 264) still waiting for a window, so that keys typed
    // ahead do not reach what comes next; headless none wait.
    virtual void DiscardPendingKeys(GXWindowHandle) {}
    virtual std::uint32_t GetStyle() const { return 0; }
    virtual bool IsView() const { return false; }
    virtual bool HasParentFrame() const { return false; }
    virtual bool IsParentFrameMaximized() const { return false; }
    virtual bool IsInOtherFrame(GXWindowHandle) const { return false; }
    virtual GXRect GetWindowRect() const { return GetClientRect(); }
    // The client rectangle of the window's parent, else of its top child window; false when it has
    // neither.
    virtual bool GetParentOrTopChildClientRect(GXRect&) const { return false; }
    virtual void ValidateAll() {}
    virtual GXWindowHandle GetSplitterScrollBar(unsigned) const { return nullptr; }
    // The window's direct parent and the name of that parent's window class (none and empty without
    // a parent).
    virtual GXWindowHandle GetParentWindow() const { return nullptr; }
    virtual std::string GetParentWindowClass() const { return {}; }
    // Whether the window is a pane of a splitter window, and that splitter window (none when not).
    virtual bool IsSplitterPane() const { return false; }
    virtual GXWindowHandle GetSplitterWindow() const { return nullptr; }
    // The pane that scrolls with this one: for vertical scrolling the other pane of the same splitter
    // row, for horizontal scrolling the other pane of the same splitter column; none when the
    // splitter has no such pane.
    virtual GXWindowHandle GetSplitterNeighbour(bool) const { return nullptr; }
    // Shows a warning to the user (an OK box).
    virtual void ShowMessage(const std::string&) {}
    // Sounds the system's beep of a type (0 the default one).
    virtual void MessageBeep(unsigned) {}
    // An in-place edit box child of the window, hidden and empty; none headless.
    virtual std::unique_ptr<CGXEditBox> CreateEditBox(unsigned) { return nullptr; }
    // The list window of a list-box cell; none headless.
    virtual std::unique_ptr<CGXListWindow> CreateListBox(unsigned) { return nullptr; }
    // A hidden plain child window with a child id, painted by owner; none headless.
    virtual std::unique_ptr<CGXChildWindow> CreateChildWindow(CGXChildWindowOwner*, const GXRect&, unsigned)
    {
        return nullptr;
    }

    // A hidden popup list of a combo-box cell reporting to owner; none headless.
    virtual std::unique_ptr<CGXDropDownList> CreateDropDownList(CGXDropDownOwner* owner, GXDropDownKind kind);
    // The desktop's work area in screen pixels.
    virtual GXRect GetDesktopRect() const { return GXRect{0, 0, 1024, 768}; }
    // Shows a mouse cursor over the window.
    virtual void SetCursor(const platform::Cursor&) {}
    // True for a view that is not the application's active view or whose frame does not hold the
    // focus window (it then shows only its default cursor when cursors are kept to the active view).
    virtual bool IsInactiveView() const { return false; }

protected:
    // The capture of a window without a window system (headless).
    bool m_bCaptured = false;
};
