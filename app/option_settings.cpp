#include "app/option_settings.h"

#include <algorithm>
#include <cmath>

namespace options {

std::int32_t PortIndex(std::int32_t stored)
{
    if (stored < 1 || stored > kMaxPort)
        stored = kDefaultPort;
    return stored - 1;
}

std::int32_t StoredPort(std::int32_t index)
{
    if (index < 0 || index >= kMaxPort)
        return kDefaultPort;
    return index + 1;
}

std::int32_t RatePosition(std::span<const std::int32_t> table, std::int32_t stored)
{
    auto it = std::find(table.begin(), table.end(), stored);
    return it == table.end() ? 0 : static_cast<std::int32_t>(it - table.begin());
}

std::int32_t RateAt(std::span<const std::int32_t> table, std::int32_t position)
{
    if (position < 0 || static_cast<std::size_t>(position) >= table.size())
        position = 0;
    return table[static_cast<std::size_t>(position)];
}

double LnPercent(std::int32_t stored, std::int32_t factor, int index)
{
    const double fallback = kLnDefaults[static_cast<std::size_t>(index)];
    if (factor <= 0)
        return fallback;
    const double value = static_cast<double>(stored) / factor;
    if (!(value >= kLnMin && value <= kLnMax))
        return fallback;
    return value;
}

std::int32_t LnStored(double percent)
{
    // The page keeps its values within the limits; anything else is held there so that the
    // conversion stays defined.
    if (!(percent >= kLnMin))
        percent = kLnMin;
    if (percent > kLnMax)
        percent = kLnMax;
    return static_cast<std::int32_t>(std::trunc(percent * kLnSavedFactor));
}

} // namespace options
