// Multiply and divide in 64 bits, rounding to the nearest with halves away from zero; -1 when the
// divisor is 0 or the result does not fit an int.
#pragma once

#include <climits>
#include <cstdint>

inline int MulDiv(int value, int mul, int div)
{
    if (div == 0)
        return -1;
    std::int64_t p = static_cast<std::int64_t>(value) * mul;
    std::int64_t d = div;
    if (d < 0) {
        p = -p;
        d = -d;
    }
    std::int64_t q = (p >= 0 ? p + d / 2 : p - d / 2) / d;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}
