// Free helpers the whole program shares: rounding, levels and energies.
#pragma once

#include <cstdint>

// Numbers (rounded half away from zero).
double RoundToDecimals(double value, int decimals);
std::int32_t RoundToInteger(double value);

// Levels. With useTable false: reference * 10^(level / 10) and 10 log10(energy / reference). With it set,
// through the 16-bit level codes (0.01 dB steps, 301 steps per doubling; see values/level_code.h).
double LevelToEnergy(double level, double reference, bool useTable);
double EnergyToLevel(double energy, double reference, bool useTable);
