// The program's millisecond wait of the instrument exchanges.
#pragma once

#include <cstdint>

// Waits until the tick count (the current platform clock) has moved on by milliseconds, counted as
// an unsigned difference so that the wrap-around of the count does not cut the wait short. It
// sleeps instead of spinning and processes no window messages.
void BusyWait(std::uint32_t milliseconds);
