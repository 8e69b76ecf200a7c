/*
 * Draws a cell's number as a horizontal bar between two bounds and keeps values stored through the
 * control inside them. The style supplies everything: attribute 51025 is the lower bound, 51026
 * the upper one and 51027 the caption format. Draw turns the value into pixels with BarWidth,
 * paints the bar and the empty rest, then draws the caption in up to two passes so that it
 * contrasts with both. StoreStyle clamps before the base class stores, while SetProgressValue
 * passes its number to the grid unchecked.
 */
#include "grid/controls/gx_progress_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/draw_edge.h"
#include "platform/drawing_context.h"

const CGXControlClass GXControlClassCGXProgressCtrl{"CGXProgressCtrl", &GXControlClassCGXControl};

namespace {

// Picks the style to read an attribute from: the first one wins if it includes the attribute, then
// the other, and null means neither does. Both pointers may be null.
const CGXStyle* WithAttribute(const CGXStyle* style, const CGXStyle* other, unsigned id)
{
    if (style && style->GetIncludeUserAttribute(id))
        return style;
    if (other && other->GetIncludeUserAttribute(id))
        return other;
    return nullptr;
}

// Reads leading digits and ignores what follows, so "12.7" gives 12, and empty or non-numeric text
// gives 0.
long NumberOf(const std::string& text)
{
    return std::atol(text.c_str());
}

// A missing attribute counts as 0. A style with neither bound therefore has equal bounds, which
// BarWidth treats as an empty bar.
long AttributeNumber(const CGXStyle& style, unsigned id)
{
    return style.GetIncludeUserAttribute(id) ? NumberOf(style.GetUserAttribute(id).GetValue()) : 0;
}

} // namespace

void CGXProgressCtrl::RegisterUserAttributes(CGXStylesMap& map)
{
    map.AddUserAttribute(51026);
    map.AddUserAttribute(51025);
    map.AddUserAttribute(51027);
}

// Applies a style holding just the value and value type 1 to a one-cell range, with an immediate
// update.
bool CGXProgressCtrl::SetProgressValue(CGXGridCore* grid, ROWCOL row, ROWCOL col, long value)
{
    CGXStyle number;
    number.SetValue(std::to_string(value));
    number.SetValueType(1);
    return grid->SetStyleRange(CGXRange(row, col, row, col), &number, 0, 0, nullptr, GX_UPDATENOW, 0);
}

// Divides the distance from the lower bound by the units per pixel. With bounds 0 and 120 in a 60
// pixel cell the scale is 2, so 30 gives 15 pixels. A value below the lower bound gives 0; one
// above the upper bound gives more than the cell's width (150 gives 75), which Draw cuts off.
int CGXProgressCtrl::BarWidth(long value, long lower, long upper, int cellWidth)
{
    if (upper == lower || cellWidth <= 0)
        return 0; // no scale: an empty bar
    // The bounds become doubles before the subtraction, so a very wide span cannot overflow a
    // long.
    const double scale = (static_cast<double>(upper) - static_cast<double>(lower)) / cellWidth;
    const double width = (static_cast<double>(std::max(value, lower)) - static_cast<double>(lower)) / scale;
    // Reversed bounds make the scale negative and end here. The negated test also catches a NaN,
    // which arises when two huge bounds round to the same double.
    if (!(width > 0))
        return 0;
    // Capped before the cast, because converting a double outside the range of int is undefined.
    return width >= 1e9 ? 1000000000 : static_cast<int>(width);
}

// Parses the format by hand, so that snprintf sees nothing but a conversion rebuilt here for a
// long. For example, "%5d of 100%%" with 42 becomes "   42 of 100%".
std::string CGXProgressCtrl::FormatCaption(const std::string& format, long value)
{
    // The caption is a format with at most one conversion of a whole number ("%ld", "%d", "%3i",
    // "%-6.3lx" ...) and "%%"; any other conversion leaves the text as it stands.
    std::string out;
    // Set by the first conversion; a second one makes the function give back the format unchanged.
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            ++j;
        // Takes at most five digits for the width and for the precision. A sixth digit is left at
        // j, is no conversion letter, and so rejects the format.
        const auto digits = [&](std::size_t from) {
            std::size_t end = from;
            while (end < format.size() && end - from < 5 &&
                   std::isdigit(static_cast<unsigned char>(format[end])))
                ++end;
            return end;
        };
        j = digits(j);
        if (j < format.size() && format[j] == '.')
            j = digits(j + 1);
        // Length letters are skipped and left out of the rebuilt conversion, since the argument is
        // a long whatever the format says.
        std::size_t k = j;
        while (k < format.size() && (format[k] == 'l' || format[k] == 'h'))
            ++k;
        if (used || k >= format.size() ||
            std::string_view("dixXuo").find(format[k]) == std::string_view::npos)
            return format;
        // From "%-6.3hx" this keeps "%-6.3" and adds "l" and "x", giving "%-6.3lx".
        const std::string spec = format.substr(i, j - i) + "l" + format[k];
        char buffer[64];
        // Output is limited to 63 characters, however large the width asked for.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
        out += buffer;
        used = true;
        i = k;
    }
    return out;
}

// Leaves the text empty when the format is missing or empty, which Draw takes as having no
// caption.
void CGXProgressCtrl::GetCaption(std::string& text, ROWCOL, ROWCOL, const CGXStyle& style)
{
    text.clear();
    if (!style.GetIncludeUserAttribute(51027))
        return;
    const std::string& format = style.GetUserAttribute(51027).GetValue();
    if (!format.empty())
        text = FormatCaption(format, NumberOf(style.GetValue()));
}

std::uint32_t CGXProgressCtrl::GetBarColor(bool bar, const CGXStyle& style)
{
    return bar ? style.GetTextColor() : style.GetInterior().GetColor();
}

// The reverse of GetBarColor: over one part the caption takes the other part's colour. An override
// of one usually needs a matching override of the other.
std::uint32_t CGXProgressCtrl::GetCaptionColor(bool overBar, const CGXStyle& style)
{
    return overBar ? style.GetInterior().GetColor() : style.GetTextColor();
}

void CGXProgressCtrl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                           const CGXStyle& style, const CGXStyle*)
{
    const long lower = AttributeNumber(style, 51025), upper = AttributeNumber(style, 51026);
    const int width = rect.right - rect.left;
    // Kept for Scale(), so it is overwritten by each cell drawn; a cell without width gives 1.0.
    m_scale = width > 0 ? (static_cast<double>(upper) - static_cast<double>(lower)) / width : 1.0;

    std::uint32_t barColor, emptyColor, captionOverBar, captionOverEmpty;
    if (IsBlackWhite()) {
        barColor = 0;
        emptyColor = 0xFFFFFF;
        captionOverBar = 0xFFFFFF;
        captionOverEmpty = 0;
    } else {
        barColor = GetBarColor(true, style);
        emptyColor = GetBarColor(false, style);
        captionOverBar = GetCaptionColor(true, style);
        captionOverEmpty = GetCaptionColor(false, style);
    }
    std::string caption;
    GetCaption(caption, row, col, style);
    const long value = NumberOf(style.GetValue());

    const int barWidth = BarWidth(value, lower, upper, width);
    // The bar is held within the cell, and bar.right becomes the border between the two parts that
    // the caption passes rely on.
    platform::Rect bar{rect.left, rect.top, rect.left + std::min(barWidth, std::max(width, 0)), rect.bottom};
    platform::Rect empty{bar.right, rect.top, rect.right, rect.bottom};
    GXPatBlt(dc, bar, barColor);
    GXPatBlt(dc, empty, emptyColor);
    if (barWidth > 1 && style.Includes(GX_DRAW3DFRAME)) {
        const unsigned frame = style.GetDraw3dFrame();
        if (frame == 1 || frame == 2) {
            // The edge is drawn from a copy, so bar stays intact for clipping the caption.
            platform::Rect edge = bar;
            GXDrawEdge(dc, edge, frame == 1 ? 5u : 10u, false);
        }
    }
    if (caption.empty())
        return;
    const platform::Font oldFont = LoadFont(dc, style);
    const platform::Size size = dc.GetTextExtent(caption);
    // A caption as wide as the cell or wider is left out altogether.
    if (size.cx < width) {
        const int x = rect.left + (width - size.cx) / 2;
        const int y = rect.top + (rect.bottom - rect.top - size.cy) / 2;
        const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
        const std::uint32_t oldColor = dc.SetTextColor(captionOverEmpty);
        bool first = false;
        // Take a 100 pixel cell and a 20 pixel caption, so x is 40. A bar of 30 needs this pass
        // alone, a bar of 70 the second alone and unclipped, and a bar of 50 needs both.
        if (x + size.cx >= bar.right) {
            dc.TextOut(x, y, caption);
            first = true;
        }
        // The second drawing is clipped to the bar on every context, printers and pictures too:
        // unclipped it would cover the caption's part over the empty area in the colour meant for
        // the bar (white on white when printing without colours), and that part would be lost.
        if (x < bar.right) {
            dc.SetTextColor(captionOverBar);
            // The context is saved just when a clip is about to be set, because restoring it is
            // what removes the clip.
            const int saved = first ? dc.SaveDC() : 0;
            if (first)
                dc.IntersectClipRect(bar);
            dc.TextOut(x, y, caption);
            if (saved)
                dc.RestoreDC(saved);
        }
        dc.SetTextColor(oldColor);
        dc.SetBkMode(oldMode);
    }
    dc.SelectFont(oldFont);
}

// Brings a value outside the bounds to the nearer one: with bounds 0 and 100, 130 is stored as
// "100". Styles without a value, and modify type 4, pass through untouched.
bool CGXProgressCtrl::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                 const CGXStyle* composed)
{
    if (style && modifyType != 4 && style->Includes(GX_VALUE)) {
        // The style being stored may carry new bounds itself, so it is asked before the composed
        // one. A bound found in neither counts as 0.
        const CGXStyle* lowerFrom = WithAttribute(style, composed, 51025);
        const CGXStyle* upperFrom = WithAttribute(style, composed, 51026);
        const long lower = lowerFrom ? AttributeNumber(*lowerFrom, 51025) : 0;
        const long upper = upperFrom ? AttributeNumber(*upperFrom, 51026) : 0;
        const long value = NumberOf(style->GetValue());
        if (value < lower || value > upper) {
            // The caller's style is const, so the clamped value goes into a copy that keeps its
            // other settings.
            CGXStyle copy(*style);
            copy.SetValue(std::to_string(value < lower ? lower : upper));
            copy.SetValueType(1);
            return CGXControl::StoreStyle(row, col, &copy, modifyType, kind, composed);
        }
    }
    return CGXControl::StoreStyle(row, col, style, modifyType, kind, composed);
}
