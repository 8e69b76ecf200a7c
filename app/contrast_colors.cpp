/*
 * Converts a COLORREF to hue, lightness and saturation, and picks a text or grey colour by
 * comparing the background's lightness with 0.5.
 */
#include "app/contrast_colors.h"

#include <algorithm>

HLS RGBToHLS(std::uint32_t color)
{
    const double r = (color & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
                 b = ((color >> 16) & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    HLS hls;
    hls.lightness = (mx + mn) / 2;
    // Greys keep hue and saturation 0; returning here also keeps the divisors below from being
    // zero.
    if (mx == mn)
        return hls;
    const double d = mx - mn;
    hls.saturation = hls.lightness > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (r == mx)
        hls.hue = (g - b) / d;
    else if (g == mx)
        hls.hue = (b - r) / d + 2;
    else
        hls.hue = (r - g) / d + 4;
    // From sixths of the circle to degrees: pure blue gives 4, so 240. A red with more blue than
    // green is negative and wraps, -30 to 330.
    hls.hue *= 60;
    if (hls.hue < 0)
        hls.hue += 360;
    return hls;
}

std::uint32_t GetContrastTextColor(std::uint32_t background)
{
    return RGBToHLS(background).lightness >= 0.5 ? 0x000000 : 0xFFFFFF;
}

std::uint32_t GetContrastGrayColor(std::uint32_t background)
{
    return RGBToHLS(background).lightness >= 0.5 ? 0x606060 : 0xA0A0A0;
}
