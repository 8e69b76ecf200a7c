#include "values/level_math.h"

#include <limits>

namespace {

constexpr double DB_NO_LEVEL = -327.0;
constexpr double DB_NOT_DEFINED = -326.0;
constexpr double DB_OVER = 327.0;

// A double truncated toward zero into 32 bits; values beyond the range (and not-a-number) saturate
// instead of being undefined.
std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

double RoundToDecimals(double value, int decimals)
{
    const double p = std::pow(10.0, decimals);
    const double rounded = value > 0 ? std::floor(value * p + 0.5) / p : std::ceil(value * p - 0.5) / p;
    // Zero and the small negative numbers that round to it give +0, which prints without a sign.
    return rounded == 0.0 ? 0.0 : rounded;
}

std::int32_t RoundToInteger(double value)
{
    if (value > 0)
        return TruncateToInt32(std::floor(value + 0.5));
    return TruncateToInt32(std::ceil(value - 0.5));
}

double EnergyToLevel(double energy, double reference, bool useTable)
{
    if (!useTable)
        return 10.0 * std::log10(energy / reference);
    return RatioToLevelCode(energy / reference) * 0.01;
}

bool IsSpecialLevel(double level)
{
    return std::isnan(level) || level == DB_NOT_DEFINED || level == DB_NO_LEVEL || level == DB_OVER;
}

double ClampLevelOffset(double level, int offsetHundredths)
{
    if (IsSpecialLevel(level))
        return level;
    const double r = level + offsetHundredths * 0.01;
    if (r >= DB_OVER)
        return DB_OVER;
    if (r > DB_NOT_DEFINED)
        return r;
    return DB_NO_LEVEL;
}
