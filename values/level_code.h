// 16-bit level codes: levels in hundredths of a dB with 301 codes per doubling of power, and their
// fast conversion to and from power ratios through one table of mantissas (no logarithm, no power).
#pragma once

#include <bit>
#include <cstdint>

// Codes per factor 2 of power ratio (one step is taken as 0.01 dB).
inline constexpr int LEVEL_CODES_PER_OCTAVE = 301;
// The range a conversion from a power ratio yields: +-108 octaves.
inline constexpr std::int16_t LEVEL_CODE_MIN = -32508;
inline constexpr std::int16_t LEVEL_CODE_MAX = 32508;

// Mantissa table: entry k is round(16384 * 10^(k/1000)) for k = 0 to 300, so 16384 (bit 14) stands for
// 1.0 and entry 300 (32690) for just below 2.0.
inline constexpr int LEVEL_CODE_MANTISSA_COUNT = 301;
extern const std::int16_t g_levelCodeMantissa[LEVEL_CODE_MANTISSA_COUNT];

// Power ratio of a level code: 2^q * entry(r) / 16384 with q = floor(code / 301), r = code - 301 q.
// Inline: sums over long series call it once per level.
inline double LevelCodeToRatio(std::int16_t code)
{
    int q = code / LEVEL_CODES_PER_OCTAVE;
    int r = code % LEVEL_CODES_PER_OCTAVE;
    if (r < 0) { // division rounds toward minus infinity
        r += LEVEL_CODES_PER_OCTAVE;
        --q;
    }
    // mantissa × 2^(q − 14) with the mantissa in [2^14, 2^15): built directly from its bits.
    const auto fraction = static_cast<std::uint64_t>(g_levelCodeMantissa[r] - 0x4000) << 38;
    return std::bit_cast<double>((static_cast<std::uint64_t>(q + 1023) << 52) | fraction);
}

// Level code of a power ratio (its magnitude). The mantissa is truncated to 14 fraction bits, the
// nearer of the two enclosing table entries is taken (ties upward, possibly into the next octave), and
// exponents outside -108..107 clamp to LEVEL_CODE_MIN or LEVEL_CODE_MAX. Zero and denormal ratios give
// LEVEL_CODE_MIN; infinite and not-a-number ratios give LEVEL_CODE_MAX.
std::int16_t RatioToLevelCode(double ratio);
