#include "app/option_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::int32_t LnDefaultStored(std::int32_t factor, int index)
{
    // The default percentage times the factor (a factor of 0 counting as 1), as the store's 32 bits.
    const auto scale = static_cast<std::uint32_t>(factor == 0 ? 1 : factor);
    return static_cast<std::int32_t>(scale * static_cast<std::uint32_t>(kLnDefaults[static_cast<std::size_t>(index)]));
}

double LnPercent(std::int32_t stored, std::int32_t factor)
{
    // The stored value counts as unsigned; a factor of 0 counts as 1.
    return static_cast<double>(static_cast<std::uint32_t>(stored)) / (factor == 0 ? 1 : factor);
}

std::int32_t LnStored(double percent)
{
    // Ten times the percentage, truncated toward zero; held within the stored integer's range so
    // that the conversion stays defined.
    const double tenths = std::trunc(percent * kLnSavedFactor);
    if (!(tenths >= std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (tenths > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(tenths);
}

} // namespace options
