/*
 * Checks a bitmap file held in memory and copies its colours and pixel rows into a SplashBitmap.
 * The length is tested before any field is read, then the header fields, then the room for the
 * rows; the first mismatch returns nothing. The rows stay in file order and bottomUp tells which
 * way they run.
 */
#include "app/splash_bitmap.h"

#include <cstdlib>

namespace {
std::uint32_t U32(std::string_view d, std::size_t at)
{
    // Puts the value together byte by byte, lowest first, so neither alignment nor the machine's
    // byte order matters. There is no bounds check: the caller must ensure that four bytes exist
    // at the position.
    return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}
std::uint16_t U16(std::string_view d, std::size_t at)
{
    return static_cast<std::uint16_t>(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}
} // namespace

std::optional<SplashBitmap> ParseSplashBitmap(std::string_view file)
{
    constexpr std::size_t kFileHeader = 14, kInfo = 40, kTable = 256 * 4;
    // The least size is 14 + 40 + 1024 = 1078 bytes, which covers every fixed position read below.
    if (file.size() < kFileHeader + kInfo + kTable || U16(file, 0) != 0x4D42)
        return std::nullopt;
    const std::uint32_t fileSize = U32(file, 2);
    const std::uint32_t offBits = U32(file, 10);
    const std::uint32_t infoSize = U32(file, 14);
    const auto width = static_cast<std::int32_t>(U32(file, 18));
    const auto height = static_cast<std::int32_t>(U32(file, 22));
    const std::uint16_t planes = U16(file, 26);
    const std::uint16_t bitCount = U16(file, 28);
    const std::uint32_t compression = U32(file, 30);
    const std::uint32_t colorsUsed = U32(file, 46);
    // The bits follow the 256-entry colour table directly; the file's size names where they end.
    if (infoSize != kInfo || planes != 1 || bitCount != 8 || compression != 0 ||
        (colorsUsed != 0 && colorsUsed != 256))
        return std::nullopt;
    if (offBits != kFileHeader + kInfo + kTable || fileSize < offBits || fileSize > file.size())
        return std::nullopt;
    // A splash window of more than 4096 pixels either way is no splash.
    if (width <= 0 || width > 4096 || height == 0 || height < -4096 || height > 4096)
        return std::nullopt;
    SplashBitmap bmp;
    bmp.width = width;
    // The height was limited to 4096 either way, so abs cannot overflow.
    bmp.height = std::abs(height);
    bmp.bottomUp = height > 0;
    // Rows are padded to a multiple of four bytes: a width of 5 takes 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t(3);
    const std::size_t needed = stride * static_cast<std::size_t>(bmp.height);
    // fileSize is at least offBits by now, so the unsigned subtraction cannot wrap.
    if (fileSize - offBits < needed)
        return std::nullopt;
    for (std::size_t i = 0; i < 256; ++i) {
        std::size_t at = kFileHeader + kInfo + i * 4; // blue, green, red, reserved
        bmp.colors[i] = std::uint32_t(std::uint8_t(file[at + 2])) << 16 |
                        std::uint32_t(std::uint8_t(file[at + 1])) << 8 | std::uint8_t(file[at]);
    }
    bmp.bits.assign(file.begin() + offBits, file.begin() + offBits + needed);
    return bmp;
}
