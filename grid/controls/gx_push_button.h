// The push button cell (a button labelled with the choice list that tells the grid when it is
// clicked) and the bitmap cell (a picture from the "Dao bitmap user attribute" variant, or the
// cell's text when there is none).
#pragma once

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"

extern const CGXControlClass GXControlClassCGXPushbutton, GXControlClassCGXDaoBitmap;

class CGXPushbutton : public CGXControl {
public:
    explicit CGXPushbutton(CGXGridCore* grid);
    // Uses a button made elsewhere (not owned).
    CGXPushbutton(CGXGridCore* grid, CGXButton* button) : CGXControl(grid), m_pButton(button) {}
    const char* GetControlClass() const override { return "CGXPushbutton"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXPushbutton; }
    void Init(ROWCOL row, ROWCOL col) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void DrawCurrentCellFrame(platform::DrawingContext&, const GXRect&) override {}
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standardStyle) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    CGXButton* Button() const { return m_pButton; }

private:
    CGXButton* m_pButton;
};

// What a grid that keeps the pictures of its bitmap cells offers them. The bitmap cell asks a grid
// that derives from this for the picture it keeps for a cell, then offers it the picture it drew;
// on any other grid it draws the picture each time and keeps nothing.
class CGXCellImageHooks {
public:
    virtual ~CGXCellImageHooks() = default;
    // The picture kept for (row, col); false and none when there is none.
    virtual bool GetCellImageRowCol(ROWCOL row, ROWCOL col, GXDIBBlock& image) = 0;
    // The picture drawn for (row, col); true when the cell is to free it, false when the grid keeps it.
    virtual bool StoreCellImageRowCol(ROWCOL row, ROWCOL col, const GXDIBBlock& image) = 0;
};

class CGXDaoBitmap : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    const char* GetControlClass() const override { return "CGXDaoBitmap"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXDaoBitmap; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standardStyle) override;
};
