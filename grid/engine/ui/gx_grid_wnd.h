// The grid window on Qt: a widget that owns a grid core, paints it through the drawing context,
// turns keys, characters and mouse events into the core's handlers, and carries two scroll bars
// whose actions scroll the core. The in-place edit box of the edit cell is a child line edit.
#pragma once

#include <QScrollBar>
#include <QWidget>

#include <optional>

#include "grid/engine/gx_grid_core.h"
#include "platform/print_info.h"
#include "platform/qt/window.h"
#include "platform/window_classes.h"

class CGXGridWnd : public platform::WindowOf<QWidget>, public CGXGridCore {
public:
    explicit CGXGridWnd(QWidget* parent = nullptr);
    ~CGXGridWnd() override;
    // A context measuring text as the window draws it (for controls that lay out their cell).
    std::unique_ptr<platform::DrawingContext> CreateGridClientDC() override;

    // Private messages of the grid window.
    static constexpr unsigned GX_WM_QUERYPARAMFLAG = 0x0790; // answers the parameter object's query flag
    static constexpr unsigned GX_WM_TABNAME = 0x0791;        // wParam: the sheet name's key
    static constexpr unsigned GX_WM_VALIDATEGRID = 0x0792;   // wParam: skip; answers 1 when refused
    static constexpr unsigned GX_WM_NAVIGATE = 0x07A3;       // wParam: kind, lParam: record
    static constexpr unsigned GX_WM_PAINTRECT = 0x07CB;      // wParam: a rectangle or none
    // The window style bit that asks for the sunken frame drawn around the window.
    static constexpr std::uint32_t GX_WS_FRAME = 0x00000200;
    // The first pane id of a splitter window.
    static constexpr unsigned kFirstPaneId = 0xE900;

    // Places the window under a parent with a child id and a window style (WS_CHILD added).
    bool Create(std::uint32_t style, const QRect& rect, QWidget* parent, unsigned id);
    // Sets the scroll-bar modes from the window style (mode 10 for each bar the style has, 12 for both
    // inside a splitter) and runs the initial update.
    void Initialize();
    // Builds the parameter object (when none is set), registers the header, static and edit cells and
    // lays the grid out for the window's size.
    virtual void OnInitialUpdate();
    // Printing the grid: each step goes to the grid's print feature (nothing without it).
    virtual void OnBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info);
    virtual void OnEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info);
    virtual void OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info);
    // The window class "CGXGridWnd" (class style CS_GLOBALCLASS | CS_DBLCLKS) whose windows are made by
    // name; registering again answers the name.
    static const char* RegisterWndClass(std::uintptr_t instance = platform::kModuleInstance);
    static void UnregisterWndClass(std::uintptr_t instance = platform::kModuleInstance);
    // True for a grid window made by its class name (the window goes when it is destroyed).
    bool IsAutoCreated() const;
    // Destroys the window: WM_DESTROY, hidden; a window made by its class name is deleted.
    void DestroyWindow();
    // The warning sound the grid and its cells give (MessageBeep with the sound's type).
    virtual void MessageBeep(unsigned type);
    std::uint32_t GetStyle() const { return m_dwStyle; }
    void SetStyle(std::uint32_t style) { m_dwStyle = style; }
    unsigned GetDlgCtrlID() const { return m_nID; }
    // The pane index inside a splitter: the child id less the first pane id.
    int GetPaneIndex() const { return static_cast<int>(m_nID) - static_cast<int>(kFirstPaneId); }
    // Dialog data exchange: saving asks whether the current cell may be left and stores it; false
    // (and the focus on the grid) when it may not. Loading does nothing.
    bool DoDataExchange(bool saving);
    // The user's input is pre-translated first (cell tip, current cell's control), then every
    // message goes to the plug-ins and then to the grid's handlers (tests send them here).
    platform::LRESULT WindowProc(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;
    // Draws the frame of style bit 0x200 (or the border flag) around the window into its parent's
    // context, in the parent's coordinates; the WM_NCPAINT message does it with wParam the context.
    void DrawFrame(platform::DrawingContext& parentDc);
    bool m_bDisplayBorder = false;
    // The warnings shown so far (tests read them; each is also shown in a message box unless
    // message boxes are switched off).
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    void SetShowMessageBoxes(bool show) { m_bShowMessageBoxes = show; }
    QScrollBar* VScrollBar() const { return m_vBar; }
    QScrollBar* HScrollBar() const { return m_hBar; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnSize(unsigned type, int cx, int cy) override;
    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    void OnRButtonDown(unsigned flags, QPoint point) override;
    void OnRButtonUp(unsigned flags, QPoint point) override;
    void OnMButtonDown(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnTimer(unsigned id) override;
    bool focusNextPrevChild(bool) override { return false; }
    // Sends a mouse message with the point packed as x | y << 16; answers whether the grid handled it.
    bool SendMouse(unsigned msg, unsigned flags, QPoint point);
    // The input of the grid's child windows (the in-place editor) is pre-translated too.
    void childEvent(QChildEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class Window;
    friend class CGXEditBoxQt;
    friend class CGXCurrencyEditBoxQt;
    friend class CGXListBoxQt;
    friend class CGXGridCombo;
    friend class Window;
    void OnScrollAction(int bar, int action);
    // A button pressed in the window first asks the grid, as the mouse-activation message, whether
    // the press activates the window; true when the answer eats the press.
    bool PressEatenByActivation(const QMouseEvent& e);
    // The mouse messages of the map (a press first takes the focus unless it lies in the grid).
    platform::LRESULT OnMouseMessage(unsigned msg, unsigned flags, int x, int y);
    void OnFocusChanged(QWidget* old, QWidget* now);
    // Runs a handler; an exception is reported and never leaves the event handler.
    template <class F> void Guard(const char* where, F&& f, bool cancelMode = false);
    void LayoutBars();
    // The square where the vertical and the horizontal bar meet; empty unless both are shown.
    QRect BarCorner() const;
    // Watches a child window and its children for pre-translation.
    void WatchChild(QObject* child);

    std::unique_ptr<Window> m_window;
    QScrollBar* m_vBar = nullptr;
    QScrollBar* m_hBar = nullptr;
    std::vector<std::string> m_warnings;
    bool m_bShowMessageBoxes = true;
    bool m_bPainting = false;
    bool m_bDestroying = false;
    // The grid's answer to the last mouse message sent through SendMouse.
    bool m_bMouseHandled = false;
    bool m_bSizing = false;
    // The last point a mouse message of the window carried (client pixels).
    int m_nLastMouseX = 0, m_nLastMouseY = 0;
    bool m_bMouseSeen = false;
    Qt::KeyboardModifiers m_modifiers;
    std::uint32_t m_dwStyle = 0;
    unsigned m_nID = 0;
    QMetaObject::Connection m_focusConnection;
};

// The library's start-up: the control factory, the style clipboard format "Grid Styles %08x" and
// the window class names; run once before the first grid window.
void GXInit(unsigned version = 1536, int reserved1 = 0, int reserved2 = 0);
// Long grid operations show their status in the main frame, pump messages and see ESC (GXInit).
void GXInstallLongOperationHooks();
// The style clipboard format's name after start-up (empty before).
const std::string& GXGetStyleClipboardFormatName();
