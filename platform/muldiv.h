// MulDiv: a * b / c through a 64-bit product, rounded half away from zero; -1 when c is 0 or the
// result does not fit into 32 bits (the value the callers test for).
#pragma once

#include <cstdint>
#include <limits>

namespace platform {

constexpr std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::uint64_t p =
        product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    const std::uint64_t d = denominator < 0
                                ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(denominator))
                                : static_cast<std::uint64_t>(denominator);
    const std::uint64_t q = (p + d / 2) / d;
    if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1u : 0u))
        return -1;
    return negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(q))
                    : static_cast<std::int32_t>(q);
}

} // namespace platform

// Callers outside the platform layer name it unqualified.
using platform::MulDiv;
