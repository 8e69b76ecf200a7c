// Radio button cells: one button per line of the choice list, the value the selected button's
// index. The plain kind stacks the buttons and writes every change into the cell; the kind with
// active state can lay them out side by side (attribute "RadioButton: Alignment" 1) and keeps the
// change in a working style until the grid stores the cell.
#pragma once

#include <string>
#include <vector>

#include "grid/engine/gx_control.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXRadioButton, GXControlClassCGXRadioButtonEx;

namespace gx_radio {
// The items of a choice list: split at every run of CR and LF (empty lines give none).
std::vector<std::string> Items(const std::string& choices);
// The selected index of a value: its leading decimal integer, -1 for an empty value.
int SelectedIndex(const CGXStyle& style);
// Line height (at least 12) and horizontal button cell width (at least 12) of the selected font.
int LineHeight(platform::DrawingContext& dc);
// The selected index of a value text: its leading decimal integer, -1 for an empty text.
int SelectedIndex(const std::string& value);
// One button in a line rectangle; the 3D button is copied from the shared bitmap selected into
// bitmapDC (nothing is drawn without one).
void DrawRadioButton(platform::DrawingContext& dc, int left, int top, int right, int bottom, bool selected,
                     bool draw3d, const platform::DrawingContext* bitmapDC);
// The layouts of a value text's selection; answer the item count (0 when the 3D bitmap cannot be
// loaded or selected into a memory context).
int DrawRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                     const std::string& value, const std::string& choices, bool draw3d);
int DrawRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                         const std::string& value, const std::string& choices, bool draw3d);
int HitTestRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                        const std::string& choices, platform::Point point);
int HitTestRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                            const std::string& choices, platform::Point point);
} // namespace gx_radio

class CGXRadioButton : public CGXControl {
public:
    CGXRadioButton(CGXGridCore* grid, bool draw3d) : CGXControl(grid), m_bDraw3d(draw3d) {}
    const char* GetControlClass() const override { return "CGXRadioButton"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXRadioButton; }
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    // The space bar selects the next button (after the last, the first), when the base does not
    // take the key.
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;
    int ItemCount() const { return m_nCount; }

    // The drawing and hit-test routines of the buttons (not virtual).
    void DrawRadioButton(platform::DrawingContext& dc, int left, int top, int right, int bottom, bool selected,
                         bool draw3d, const platform::DrawingContext* bitmapDC)
    {
        gx_radio::DrawRadioButton(dc, left, top, right, bottom, selected, draw3d, bitmapDC);
    }
    int DrawRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                         const std::string& value, const std::string& choices, bool draw3d)
    {
        return gx_radio::DrawRadioButtons(dc, left, top, right, bottom, value, choices, draw3d);
    }
    int DrawRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                             const std::string& value, const std::string& choices, bool draw3d)
    {
        return gx_radio::DrawRadioButtonsHorz(dc, left, top, right, bottom, value, choices, draw3d);
    }
    int HitTestRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                            const std::string& choices, platform::Point point)
    {
        return gx_radio::HitTestRadioButtons(dc, left, top, right, bottom, choices, point);
    }
    int HitTestRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                                const std::string& choices, platform::Point point)
    {
        return gx_radio::HitTestRadioButtonsHorz(dc, left, top, right, bottom, choices, point);
    }

private:
    int m_nCount = 0;
    bool m_bDraw3d;
};

class CGXRadioButtonEx : public CGXControl {
public:
    CGXRadioButtonEx(CGXGridCore* grid, bool draw3d) : CGXControl(grid), m_bDraw3d(draw3d) {}
    const char* GetControlClass() const override { return "CGXRadioButtonEx"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXRadioButtonEx; }
    static void AddUserAttributes(CGXStylesMap& map);
    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    // The space bar as in CGXRadioButton; Delete while active empties the value and the grid's own
    // handling follows.
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;
    bool UseCoveringCellOnClick() override { return true; }
    int ItemCount() const { return m_nCount; }

    // The drawing and hit-test routines of the buttons (not virtual).
    void DrawRadioButton(platform::DrawingContext& dc, int left, int top, int right, int bottom, bool selected,
                         bool draw3d, const platform::DrawingContext* bitmapDC)
    {
        gx_radio::DrawRadioButton(dc, left, top, right, bottom, selected, draw3d, bitmapDC);
    }
    int DrawRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                         const std::string& value, const std::string& choices, bool draw3d)
    {
        return gx_radio::DrawRadioButtons(dc, left, top, right, bottom, value, choices, draw3d);
    }
    int DrawRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                             const std::string& value, const std::string& choices, bool draw3d)
    {
        return gx_radio::DrawRadioButtonsHorz(dc, left, top, right, bottom, value, choices, draw3d);
    }
    int HitTestRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                            const std::string& choices, platform::Point point)
    {
        return gx_radio::HitTestRadioButtons(dc, left, top, right, bottom, choices, point);
    }
    int HitTestRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                                const std::string& choices, platform::Point point)
    {
        return gx_radio::HitTestRadioButtonsHorz(dc, left, top, right, bottom, choices, point);
    }

private:
    void Changed(const std::string& value);
    bool m_bActive = false;
    bool m_bModified = false;
    int m_nCount = 0;
    bool m_bDraw3d;
};
