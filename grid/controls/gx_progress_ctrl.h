// The progress bar cell: the value drawn as a bar between a lower and an upper bound, with an
// optional caption; values stored through it stay within the bounds.
#pragma once

#include <string>

#include "grid/engine/gx_control.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXProgressCtrl;

class CGXProgressCtrl : public CGXControl {
public:
    explicit CGXProgressCtrl(CGXGridCore* grid) : CGXControl(grid) {}
    const char* GetControlClass() const override { return "CGXProgressCtrl"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXProgressCtrl; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override;

    // The caption attribute formatted with the value.
    virtual void GetCaption(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle& style);
    // The bar's colour (the text colour) or the empty part's (the interior colour).
    virtual std::uint32_t GetBarColor(bool bar, const CGXStyle& style);
    // The caption's colour over the bar (the interior colour) or over the empty part (the text colour).
    virtual std::uint32_t GetCaptionColor(bool overBar, const CGXStyle& style);

    static void RegisterUserAttributes(CGXStylesMap& map);
    static bool SetProgressValue(CGXGridCore* grid, ROWCOL row, ROWCOL col, long value);
    // Value units per pixel of the last cell drawn.
    double Scale() const { return m_scale; }
    // The bar's width in pixels for a value (0 for equal bounds).
    static int BarWidth(long value, long lower, long upper, int cellWidth);
    // The caption format applied to the value; only one conversion of a whole number is used,
    // anything else gives the format's text as it stands.
    static std::string FormatCaption(const std::string& format, long value);

private:
    double m_scale = 1.0;
};
