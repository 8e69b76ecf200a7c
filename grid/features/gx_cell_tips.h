// Cell tips: whether a cell's content shows completely, and where a tip that shows it whole would
// lie. A control owns its tip object; no part of the program shows tips yet (nothing hovers).
#pragma once

#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"

// Clipping reasons: the content is wider (1) or taller (2) than the visible cell, leaves the grid
// window's client area across (4) or down (8), leaves the screen across (16) or down (32).
inline constexpr unsigned GX_TIP_WIDER = 1, GX_TIP_TALLER = 2, GX_TIP_CLIENT_X = 4, GX_TIP_CLIENT_Y = 8,
                          GX_TIP_SCREEN_X = 16, GX_TIP_SCREEN_Y = 32;

// What a tip window is given: its kind (1 text, 2 bitmap), its place in screen pixels, the text
// and where it starts inside the window.
class CGXCellTipWnd {
public:
    int m_nKind = 1;
    GXRect m_rect;
    std::string m_text;
    CGXFont m_font;
    GXRect m_textRect;
    bool m_bPlaced = false;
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

// Gives a control a tip object when it has none.
void GXEnableCellTip(CGXControl& control);
