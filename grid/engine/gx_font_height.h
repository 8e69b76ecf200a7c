// The magnitude of a font height as a logical font gives it (negative: the character height).
#pragma once

#include <cstdint>

// The lowest integer, which has no positive counterpart, gives the highest.
inline std::int32_t GXFontHeightMagnitude(std::int32_t height)
{
    return height >= 0 ? height : height == INT32_MIN ? INT32_MAX : -height;
}
