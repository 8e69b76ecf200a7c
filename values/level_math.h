// Number and level helpers the value layer and the whole program share: rounding half away from zero,
// level to energy and back (exactly or through the 16-bit level codes), the special-level test and a
// clamped level offset.
#pragma once

#include <cmath>
#include <cstdint>

#include "values/level_code.h"

// Numbers. Rounding is half away from zero; a result of zero is +0 (never printed "-0").
double RoundToDecimals(double value, int decimals);
// Values beyond the 32-bit range saturate; not-a-number gives 0.
std::int32_t RoundToInteger(double value);

// Levels. With useTable false: reference * 10^(level * 0.1) and 10 log10(energy / reference). With it
// set, through the 16-bit level codes (0.01 dB steps, 301 steps per doubling; see values/level_code.h).
// level * 100 + 0.5 truncated toward zero, then taken as a signed 16-bit code (its low 16 bits).
inline std::int16_t LevelToCode(double level)
{
    const double hundredths = level * 100.0 + 0.5;
    // Beyond the 64-bit range (and for not-a-number) there is no integer to take; such levels give code 0.
    if (!(std::fabs(hundredths) < 9.2e18))
        return 0;
    const auto wide = static_cast<std::int64_t>(hundredths);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(wide));
}

// w × 10^(L/10), exactly (the very doubles std::pow(10.0, 0.1 * L) gives: 60 dB is exactly 1e6) or
// through the level-code table. Inline: sums over long series call it once per level.
inline double LevelToEnergy(double level, double reference, bool useTable)
{
    if (!useTable)
        return reference * std::pow(10.0, level * 0.1);
    return reference * LevelCodeToRatio(LevelToCode(level));
}
double EnergyToLevel(double energy, double reference, bool useTable);
// True for the special levels -327, -326 and +327, and for not-a-number.
bool IsSpecialLevel(double level);
// level + offset / 100 dB, limited to the level range: 327 and above gives +327, -326 and below -327.
// A special level comes back unchanged.
double ClampLevelOffset(double level, int offsetHundredths);
