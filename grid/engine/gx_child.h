// Child parts of a cell control: small buttons and arrows drawn inside the cell that react to the
// mouse and the keys on their own. The control owns them, lays them out in the cell before every
// draw and mouse event, routes messages to the child under the mouse or to its focus child, and
// hears from them through OnClickedButton.
#pragma once

#include <cstdint>
#include <string>

#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_range.h"

namespace platform {
class DrawingContext;
}
class CGXControl;

class CGXChild {
public:
    explicit CGXChild(CGXControl* control) : m_pComposite(control) {}
    virtual ~CGXChild() = default;
    CGXChild(const CGXChild&) = delete;
    CGXChild& operator=(const CGXChild&) = delete;

    CGXControl* GetControl() const { return m_pComposite; }

    virtual void SetRect(const GXRect& rect) { m_rect = rect; }
    virtual GXRect GetRect() const { return m_rect; }
    // Right and bottom edges excluded.
    virtual bool HitTest(int x, int y) const;
    virtual bool IsFocusChild() const;
    virtual void SetText(const std::string& text) { m_strText = text; }
    virtual std::string GetText() const { return m_strText; }
    // focused: the cell is the current cell, the grid is not printing and its window has the focus.
    virtual void Draw(platform::DrawingContext& dc, bool focused) = 0;
    // Invalidates the rectangle in the grid window.
    virtual void Refresh();

    virtual bool OnMouseMove(unsigned, int, int) { return false; }
    virtual bool OnLButtonDown(unsigned, int, int) { return false; }
    virtual bool OnLButtonUp(unsigned, int, int) { return false; }
    virtual bool OnLButtonDblClk(unsigned, int, int) { return false; }
    virtual bool OnMButtonDown(unsigned, int, int) { return false; }
    virtual bool OnMButtonUp(unsigned, int, int) { return false; }
    virtual bool OnMButtonDblClk(unsigned, int, int) { return false; }
    virtual bool OnRButtonDown(unsigned, int, int) { return false; }
    virtual bool OnRButtonUp(unsigned, int, int) { return false; }
    virtual bool OnRButtonDblClk(unsigned, int, int) { return false; }
    virtual bool OnMouseMoveOver(ROWCOL, ROWCOL, unsigned, int, int) { return false; }

    // Key messages (0x100-0x107) to the key operations below; characters arrive whole.
    virtual bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags);
    virtual bool OnGridKeyDown(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridKeyUp(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridDoubleByteChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridDeadChar(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysKeyDown(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysKeyUp(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridSysDeadChar(unsigned, unsigned, unsigned) { return false; }
    virtual void OnGridWinIniChange(const std::string&) {}
    virtual void OnGridSysColorChange() {}
    virtual void OnGridCancelMode() {}

protected:
    CGXControl* m_pComposite;
    GXRect m_rect{};
    std::string m_strText;
    GXDoubleByteState m_doubleByte;
};

// A push button: pressed while the mouse is down on it (or the space bar is held), clicking its
// control when released over it.
class CGXButton : public CGXChild {
public:
    using CGXChild::CGXChild;

    bool IsPressed() const { return m_bPressed; }
    bool IsTracking() const { return m_bMouseDown; }
    void SetRedrawOnChange(bool redraw) { m_bCanPress = redraw; }

    void Draw(platform::DrawingContext& dc, bool focused) override;
    bool OnMouseMove(unsigned flags, int x, int y) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnGridCancelMode() override;

protected:
    // The face, edge and text of a button; the looks as Draw decides them.
    void DrawFace(platform::DrawingContext& dc, bool focusLook, bool pressedLook, bool text);
    // Refreshes only while redraw on change is set.
    void RefreshIfAllowed();

    bool m_bPressed = false;
    bool m_bMouseDown = false;
    bool m_bCanPress = true; // redraw on change
};

class CGXComboBoxButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    void Draw(platform::DrawingContext& dc, bool focused) override;
};

class CGXComboBoxWndButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    void Draw(platform::DrawingContext& dc, bool focused) override;
};

class CGXHotSpotButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    void Draw(platform::DrawingContext& dc, bool focused) override;
};

// A spin arrow that steps at the press and again while held: after 500 ms, then every 150, 145,
// ... ms down to 50.
class CGXArrowButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    bool OnMouseMove(unsigned flags, int x, int y) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;

    std::uint32_t GetInterval() const { return m_nInterval; }

protected:
    std::uint32_t m_nLastTick = 0;
    std::uint32_t m_nInterval = 0;
};

class CGXUpArrowButton : public CGXArrowButton {
public:
    using CGXArrowButton::CGXArrowButton;
    void Draw(platform::DrawingContext& dc, bool focused) override;
};

class CGXDownArrowButton : public CGXArrowButton {
public:
    using CGXArrowButton::CGXArrowButton;
    void Draw(platform::DrawingContext& dc, bool focused) override;
};

// The drop-down button's face for a control class ("CGXComboBox" or "CGXComboBoxWnd"), whose
// always-show-button option decides whether an unfocused cell shows it.
void GXDrawComboBoxButton(platform::DrawingContext& dc, CGXButton& button, bool focused,
                          const char* controlClass);
