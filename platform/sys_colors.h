// The system colours by index (COLOR_WINDOW 5, COLOR_BTNFACE 15, ...), as 0x00BBGGRR values. The
// table holds the classic desktop scheme; tests and the window side may set entries.
#pragma once

#include <cstdint>

namespace platform {

constexpr int kSysColorCount = 31;

// The colour of index; 0 for indexes outside the table.
std::uint32_t GetSysColor(int index);
// Sets one entry (ignored outside the table).
void SetSysColor(int index, std::uint32_t color);
// Puts the classic values back.
void ResetSysColors();

} // namespace platform
