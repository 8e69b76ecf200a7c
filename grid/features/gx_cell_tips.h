// Cell tips: whether a cell's content shows completely, where a tip that shows it whole lies, and
// the tip windows. A control owns its tip object; nothing in the program asks for a tip (nothing
// hovers), so no tip is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "platform/gdi.h"

// Clipping reasons: the content is wider (1) or taller (2) than the visible cell, leaves the grid
// window's client area across (4) or down (8), leaves the screen across (16) or down (32).
inline constexpr unsigned GX_TIP_WIDER = 1, GX_TIP_TALLER = 2, GX_TIP_CLIENT_X = 4, GX_TIP_CLIENT_Y = 8,
                          GX_TIP_SCREEN_X = 16, GX_TIP_SCREEN_Y = 32;

// What a tip window hands its owner: its painting and the messages of its message map (mouse moves,
// the three buttons pressed, characters; points in the tip's client pixels).
class CGXTipWindowOwner {
public:
    virtual ~CGXTipWindowOwner() = default;
    virtual void OnTipPaint(platform::DrawingContext& dc, const GXRect& client) = 0;
    virtual void OnTipMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// The window system's side of a tip: a top-level tool window over the desktop without a frame,
// which never takes the activation or the focus. It starts hidden; rectangles are in screen pixels.
class CGXTipWindow {
public:
    virtual ~CGXTipWindow() = default;
    // Moves the window without activating it and without redrawing it.
    virtual void Move(const GXRect& screen) = 0;
    virtual GXRect GetWindowRect() const = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void Invalidate() = 0;
    // Paints what is invalid at once.
    virtual void UpdateWindow() = 0;
};

// Makes the window of a tip for its owner; the window side sets it (none headless).
std::function<std::unique_ptr<CGXTipWindow>(CGXTipWindowOwner*)>& GXTipWindowHook();

// A tip window: a window over the desktop laid over a cell, which hands the mouse moves, presses and
// characters it receives to the grid window as if it were not there. It is created once, filled and
// placed for a cell (`CGXCellTipStatic::InitCellTip`), shown and hidden.
class CGXCellTipWnd : public CGXTipWindowOwner {
public:
    CGXCellTipWnd(CGXGridCore* grid, int kind);
    ~CGXCellTipWnd() override;

    // Creates the hidden window (nothing headless); false when it exists or cannot be made.
    virtual bool CreateTipWindow();
    // A hidden window is shown and painted at once; true.
    virtual bool ShowTip();
    // A shown window is hidden; true.
    virtual bool HideTip();
    // The message's point from the tip's client pixels to the grid window's, then to the grid window.
    virtual void ForwardMouseMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The message unchanged to the grid window.
    virtual void ForwardMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // Places the window (screen pixels) without activating or redrawing it.
    void MoveWindow(const GXRect& screen);
    GXRect GetWindowRect() const { return m_rect; }
    bool IsWindowVisible() const { return m_pWnd && m_pWnd->IsVisible(); }
    CGXTipWindow* GetWindow() const { return m_pWnd.get(); }

    void OnTipMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

    CGXGridCore* m_pGrid;
    int m_nKind; // 1 text, 2 bitmap
    // Where the window lay when it was last shown (the window system restores what it covered).
    GXRect m_rcSaved;

protected:
    std::unique_ptr<CGXTipWindow> m_pWnd;
    GXRect m_rect;
};

// The text tip: the display text in the cell's font on the tool-tip background.
class CGXTextCellTipWnd : public CGXCellTipWnd {
public:
    explicit CGXTextCellTipWnd(CGXGridCore* grid) : CGXCellTipWnd(grid, 1) {}
    bool CreateTipWindow() override;
    void OnTipPaint(platform::DrawingContext& dc, const GXRect& client) override;

    std::string m_text;
    CGXFont m_font;
    platform::Brush m_brBack;
    GXRect m_textRect; // in the window's client pixels
};

// The bitmap tip: the bitmap the cell's text names, whole.
class CGXStaticBitmapCellTipWnd : public CGXCellTipWnd {
public:
    explicit CGXStaticBitmapCellTipWnd(CGXGridCore* grid) : CGXCellTipWnd(grid, 2) {}
    bool CreateTipWindow() override;
    void OnTipPaint(platform::DrawingContext& dc, const GXRect& client) override;

    platform::Brush m_brBack;
    GXDIBBlock m_bitmap;
    GXRect m_bitmapRect; // in the window's client pixels
};

class CGXCellTipStatic : public CGXCellTipBase {
public:
    explicit CGXCellTipStatic(CGXControl* control) : m_pControl(control) {}
    bool NeedsCellTip(ROWCOL row, ROWCOL col, const std::string& text) override;
    int GetCellTipKind(ROWCOL row, ROWCOL col, const std::string& text) override;
    void InitCellTip(CGXCellTipWnd* tip, ROWCOL row, ROWCOL col, const CGXStyle& style) override;

    // The clipping reasons of a cell (0: it shows completely).
    unsigned NeedShowTip(ROWCOL row, ROWCOL col, const CGXStyle& style);
    int GetTipKind(ROWCOL row, ROWCOL col, const CGXStyle& style);

    // The measuring steps (window client pixels unless named screen).
    std::string GetTipText(ROWCOL row, ROWCOL col, const CGXStyle& style);
    platform::Size GetTipTextExtent(ROWCOL row, ROWCOL col, const CGXStyle& style);
    platform::Point GetTipTextPos(ROWCOL row, ROWCOL col, const CGXStyle& style);
    // Where the cell draws the bitmap its text names (screen); (0, 0) without the bitmap.
    platform::Point GetBitmapTipPos(ROWCOL row, ROWCOL col, const CGXStyle& style);
    GXRect GetCellScreenRect(ROWCOL row, ROWCOL col, const CGXStyle& style);
    GXRect GetTextScreenRect(ROWCOL row, ROWCOL col, const CGXStyle& style);
    unsigned OffScreenFlags(const GXRect& screenRect);
    unsigned NeedTextTip(ROWCOL row, ROWCOL col, const CGXStyle& style);
    unsigned NeedBitmapTip(ROWCOL row, ROWCOL col, const CGXStyle& style);

private:
    bool IsEditBased() const;
    platform::Size Measure(const std::string& text, const CGXStyle& style);
    GXRect ToScreen(const GXRect& client) const;
    platform::Size BitmapSize(const std::string& text) const;

    CGXControl* m_pControl;
};
