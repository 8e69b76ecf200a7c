// The splash screen's picture: an uncompressed 8-bit "BM" bitmap file with a full 256-colour table,
// read as it lies in the file (14-byte file header, 40-byte information header, colour table, bits).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct SplashBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows; the file's sign says bottom-up (positive) or top-down
    bool bottomUp = true;
    std::array<std::uint32_t, 256> colors{}; // 0x00RRGGBB
    std::vector<std::uint8_t> bits;          // rows of ((width + 3) & ~3) bytes in file order
};

// None when the bytes are not such a bitmap: a wrong type, bit count, compression, size or offset,
// or fewer bits than the picture needs.
std::optional<SplashBitmap> ParseSplashBitmap(std::string_view file);
