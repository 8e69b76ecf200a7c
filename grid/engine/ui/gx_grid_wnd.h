// The grid window on Qt: a widget that owns a grid core, paints it through the drawing context,
// turns keys, characters and mouse events into the core's handlers, and carries two scroll bars
// whose actions scroll the core. The in-place edit box of the edit cell is a child line edit.
#pragma once

#include <QScrollBar>
#include <QWidget>

#include <optional>

#include "grid/engine/gx_grid_core.h"
#include "platform/qt/window.h"

class CGXGridWnd : public platform::WindowOf<QWidget>, public CGXGridCore {
public:
    explicit CGXGridWnd(QWidget* parent = nullptr);
    ~CGXGridWnd() override;

    // Builds the parameter object (when none is set), registers the header, static and edit cells and
    // lays the grid out for the window's size.
    void Initialize();
    // The warnings shown so far (tests read them; each is also shown in a message box unless
    // message boxes are switched off).
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    void SetShowMessageBoxes(bool show) { m_bShowMessageBoxes = show; }
    QScrollBar* VScrollBar() const { return m_vBar; }
    // The rectangle handed over by the paint-rectangle message (0x07CB), a copy of the caller's.
    const std::optional<GXRect>& GetPaintRect() const { return m_paintRect; }
    static constexpr unsigned GX_WM_PAINTRECT = 0x07CB;
    QScrollBar* HScrollBar() const { return m_hBar; }

protected:
    void paintEvent(QPaintEvent* e) override;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;
    void OnSize(unsigned type, int cx, int cy) override;
    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    void OnRButtonDown(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    void keyPressEvent(QKeyEvent* e) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    class Window;
    friend class CGXEditBoxQt;
    friend class Window;
    void OnScrollAction(int bar, int action);
    // Runs a handler; an exception is reported and never leaves the event handler.
    template <class F> void Guard(const char* where, F&& f, bool cancelMode = false);
    void LayoutBars();

    std::unique_ptr<Window> m_window;
    QScrollBar* m_vBar = nullptr;
    QScrollBar* m_hBar = nullptr;
    std::vector<std::string> m_warnings;
    bool m_bShowMessageBoxes = true;
    bool m_bPainting = false;
    Qt::KeyboardModifiers m_modifiers;
    std::optional<GXRect> m_paintRect;
};

// The library's start-up: the control factory, the style clipboard format "Grid Styles %08x" and
// the window class names; run once before the first grid window.
void GXInit(unsigned version = 1536, int reserved1 = 0, int reserved2 = 0);
// The style clipboard format's name after start-up (empty before).
const std::string& GXGetStyleClipboardFormatName();
