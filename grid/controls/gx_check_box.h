// Check box cells: the value drawn as a check box (with the choice list as its label) and toggled by
// the mouse or the space bar. The plain kind writes every toggle into the cell; the kind with
// modify state keeps the toggled value in a working style until the grid stores the cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "platform/drawing_context.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXCheckBox, GXControlClassCGXCheckBoxEx;

class CGXCheckBox : public CGXControl {
public:
    CGXCheckBox(CGXGridCore* grid, bool draw3d, unsigned screenBitmap = 0, unsigned printBitmap = 0);
    const char* GetControlClass() const override { return "CGXCheckBox"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXCheckBox; }
    static void AddUserAttributes(CGXStylesMap& map);

    // State word: 1 current cell, 2 disabled or pressed, 4 checked, 8 unchecked (neither:
    // indeterminate).
    virtual unsigned GetState(ROWCOL row, ROWCOL col, const CGXStyle& style);
    virtual void DrawCheckBox(platform::DrawingContext& dc, const platform::Rect& rect, unsigned state,
                              unsigned alignment, const std::string& label);
    virtual platform::Rect CalcBoxRect(platform::DrawingContext& dc, const platform::Rect& rect,
                                       const std::string& label, unsigned alignment);
    virtual std::uint32_t MapBitmapColor(std::uint32_t color, bool printSet);
    virtual bool LoadBitmaps();

    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool OnMouseMove(unsigned flags, int x, int y) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    // The space bar toggles, when the base does not take the key.
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;
    void OnClickedButton(CGXChild* child) override;
    void OnGridSysColorChange() override;
    void OnGridCancelMode() override;

    // The texts of a style: "1" and "0" unless its attributes say otherwise.
    static std::string CheckedText(const CGXStyle& style);
    static std::string UncheckedText(const CGXStyle& style);
    // The value after a toggle of value.
    static std::string Toggled(const std::string& value, const CGXStyle& style);
    static unsigned Alignment(const CGXStyle& style);
    bool IsPressed() const { return m_bPressed; }
    const platform::Rect& BoxRect() const { return m_rectBox; }

protected:
    bool ReadOnlyForToggle(const CGXStyle& style);
    // The box of the bound cell as drawing places it.
    platform::Rect BoxOfBoundCell(const CGXStyle& style);
    bool InBox(int x, int y) const;
    // Whether the pointer is over the cell in which the left button went down.
    bool OverPressedCell(int x, int y);

    bool m_bDraw3d;
    GXDIBBlock m_screenBitmap, m_printBitmap;
    // The five images of each set as images the drawing copies from, made on first use.
    std::unique_ptr<platform::DrawingContext> m_images[2][5];
    unsigned m_nScreenBitmap, m_nPrintBitmap;
    int m_nBoxSize = 13;
    bool m_bPressed = false;
    platform::Rect m_rectBox{};
};

class CGXCheckBoxEx : public CGXCheckBox {
public:
    using CGXCheckBox::CGXCheckBox;
    const char* GetControlClass() const override { return "CGXCheckBoxEx"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXCheckBoxEx; }
    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;
    void OnClickedButton(CGXChild* child) override;

private:
    void Changed(const std::string& value);
    bool m_bActive = false;
    bool m_bModified = false;
};
