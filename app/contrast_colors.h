// Colour arithmetic for readable colours on a coloured background.
#pragma once

#include <cstdint>

struct HLS {
    double hue = 0;        // degrees, 0..360
    double lightness = 0;  // 0..1
    double saturation = 0; // 0..1
};

// colour: a COLORREF (red in the low byte).
HLS RGBToHLS(std::uint32_t color);
// Black on a background of lightness 0.5 or more, else white.
std::uint32_t GetContrastTextColor(std::uint32_t background);
// 0x606060 on a background of lightness 0.5 or more, else 0xA0A0A0.
std::uint32_t GetContrastGrayColor(std::uint32_t background);
