// The push button cell (a button labelled with the choice list that tells the grid when it is
// clicked) and the bitmap cell (a picture from the "Dao bitmap user attribute" variant, or the
// cell's text when there is none).
#pragma once

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_control.h"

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
              const CGXStyle* standard) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    CGXButton* Button() const { return m_pButton; }

private:
    CGXButton* m_pButton;
};

class CGXDaoBitmap : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    const char* GetControlClass() const override { return "CGXDaoBitmap"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXDaoBitmap; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
};
