// The grid library's own bitmap resources, drawn by the library itself: the drop-down arrow (20028)
// of the combo-box buttons, the check boxes (20024 tick, 20025 cross, 20026 flat) and the radio
// buttons (20019), the money cell's calculator (20036) and the calculator's Enter glyph (20037). Resource
// loading falls back to these when the program has none.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "grid/engine/gx_platform_hooks.h"

// A packed DIB (header, colour table, bits) of one of the library's bitmaps, or nothing.
std::optional<std::vector<std::uint8_t>> GXGridBitmapResource(const GXResourceName& resource);
