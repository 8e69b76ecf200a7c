// Packed device-independent bitmaps (BITMAPINFOHEADER, colour table, bits) read from untrusted
// bytes: a header of at least 40 bytes, sizes 1 to 32767, 1, 4, 8, 16, 24 or 32 bits per pixel,
// no compression, and colour table and bits inside the block; anything else is no bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

struct DibInfo {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows, positive
    bool bottomUp = true;    // a positive biHeight stores the bottom row first
    int bitCount = 0;
    std::uint32_t colorCount = 0; // entries of the colour table
    std::size_t headerSize = 0;
    std::size_t bitsOffset = 0;
    std::size_t stride = 0; // bytes per row, DWORD aligned
};

// biClrUsed when not 0, else 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0.
std::uint32_t DibColorCount(std::uint32_t clrUsed, int bitCount);

std::optional<DibInfo> ParseDib(const std::uint8_t* data, std::size_t size);

// The 0x00BBGGRR colour of pixel (x, y), y counted from the top row; x and y must lie inside.
std::uint32_t DibPixel(const DibInfo& info, const std::uint8_t* data, int x, int y);

} // namespace platform
