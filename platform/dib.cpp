/*
 * Turns a packed bitmap into colours in two steps: ParseDib checks the header against the block
 * size and derives the layout, then DibPixel uses that layout to find and convert one pixel.
 * DibPixel checks no bounds except the colour index, so it needs a DibInfo that ParseDib returned
 * for the same bytes. Nothing is kept between calls.
 */
#include "platform/dib.h"

#include <cstring>

namespace platform {

namespace {

// Assembles the value bytewise, lowest byte first, so p needs no alignment and the host's byte
// order does not matter.
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

std::uint32_t DibColorCount(std::uint32_t clrUsed, int bitCount)
{
    if (clrUsed != 0)
        return clrUsed;
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

std::optional<DibInfo> ParseDib(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 40)
        return std::nullopt;
    DibInfo info;
    info.headerSize = U32(data);
    if (info.headerSize < 40 || info.headerSize > size)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(U32(data + 4));
    const auto height = static_cast<std::int32_t>(U32(data + 8));
    const std::uint16_t planes = U16(data + 12);
    info.bitCount = U16(data + 14);
    const std::uint32_t compression = U32(data + 16);
    const std::uint32_t clrUsed = U32(data + 32);
    if (planes != 1 || compression != 0)
        return std::nullopt;
    switch (info.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    // These limits also keep the negation below from overflowing and the largest bitsSize, 131068
    // * 32767, under 2^32.
    if (width < 1 || width > 32767 || height == 0 || height < -32767 || height > 32767)
        return std::nullopt;
    info.width = width;
    info.height = height < 0 ? -height : height;
    info.bottomUp = height > 0;
    info.colorCount = DibColorCount(clrUsed, info.bitCount);
    // A table may be shorter than the depth allows: at 4 bits, 10 entries pass and 17 fail.
    if (info.bitCount <= 8 && (info.colorCount == 0 || info.colorCount > (1u << info.bitCount)))
        return std::nullopt;
    if (info.colorCount > 256)
        return std::nullopt;
    info.bitsOffset = info.headerSize + static_cast<std::size_t>(info.colorCount) * 4;
    // Rounds each row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, giving 16 bytes.
    info.stride = ((static_cast<std::size_t>(info.width) * info.bitCount + 31) / 32) * 4;
    const std::size_t bitsSize = info.stride * static_cast<std::size_t>(info.height);
    // The first test must come first, or the subtraction could wrap around.
    if (info.bitsOffset > size || bitsSize > size - info.bitsOffset)
        return std::nullopt;
    return info;
}

std::uint32_t DibPixel(const DibInfo& info, const std::uint8_t* data, int x, int y)
{
    const int row = info.bottomUp ? info.height - 1 - y : y;
    const std::uint8_t* line = data + info.bitsOffset + info.stride * static_cast<std::size_t>(row);
    auto fromTable = [&](std::uint32_t index) -> std::uint32_t {
        // Pixels can hold indexes past a short table; they come out black.
        if (index >= info.colorCount)
            return 0;
        const std::uint8_t* q = data + info.headerSize + index * 4; // blue, green, red, reserved
        return q[2] | (q[1] << 8) | (static_cast<std::uint32_t>(q[0]) << 16);
    };
    switch (info.bitCount) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        return fromTable((line[x / 8] >> (7 - x % 8)) & 1);
    case 4:
        return fromTable((line[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8:
        return fromTable(line[x]);
    case 16: {
        const std::uint16_t v = U16(line + 2 * x); // 5-5-5
        const std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top three bits below widens 0..31 to the full 0..255: 16 becomes 132, 31
        // becomes 255.
        return ((r << 3) | (r >> 2)) | (((g << 3) | (g >> 2)) << 8) | (((b << 3) | (b >> 2)) << 16);
    }
    case 24: {
        const std::uint8_t* p = line + 3 * x;
        return p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
    }
    // Only 32 bits remain here; the fourth byte is ignored.
    default: {
        const std::uint8_t* p = line + 4 * x;
        return p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
    }
    }
}

} // namespace platform
