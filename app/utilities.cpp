#include "app/utilities.h"

#include <cmath>

#include "values/level_code.h"

double RoundToDecimals(double value, int decimals)
{
    const double p = std::pow(10.0, decimals);
    if (value > 0)
        return std::floor(value * p + 0.5) / p;
    return std::ceil(value * p - 0.5) / p;
}

std::int32_t RoundToInteger(double value)
{
    if (value > 0)
        return static_cast<std::int32_t>(std::floor(value + 0.5));
    return static_cast<std::int32_t>(std::ceil(value - 0.5));
}

namespace {

// level * 100 + 0.5 truncated toward zero, then taken as a signed 16-bit code (its low 16 bits).
std::int16_t LevelToCode(double level)
{
    const double hundredths = level * 100.0 + 0.5;
    // Beyond the 64-bit range (and for not-a-number) there is no integer to take; such levels give code 0.
    if (!(std::fabs(hundredths) < 9.2e18))
        return 0;
    const auto wide = static_cast<std::int64_t>(hundredths);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(wide));
}

} // namespace

double LevelToEnergy(double level, double reference, bool useTable)
{
    if (!useTable)
        return reference * std::pow(10.0, level * 0.1);
    return reference * LevelCodeToRatio(LevelToCode(level));
}

double EnergyToLevel(double energy, double reference, bool useTable)
{
    if (!useTable)
        return 10.0 * std::log10(energy / reference);
    return RatioToLevelCode(energy / reference) * 0.01;
}
