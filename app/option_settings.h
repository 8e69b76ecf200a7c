// How the option settings are kept in the settings store and shown on their pages: ports, bit-rate
// tables and the statistical percentages.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace options {

// A port is stored as its number (COM1 = 1); the page holds the 0-based index. A stored number that
// names no port (0, negative, above kMaxPort) gives the default, COM2.
inline constexpr std::int32_t kDefaultPort = 2;
inline constexpr std::int32_t kMaxPort = 256;
std::int32_t PortIndex(std::int32_t stored);
// The number stored for a page's index; an index that names no port stores the default.
std::int32_t StoredPort(std::int32_t index);

// The bit-rate tables, positions from 0.
inline constexpr std::array<std::int32_t, 5> kRatesA = {9600, 4800, 2400, 1200, 600};
inline constexpr std::array<std::int32_t, 5> kRatesB = {19200, 9600, 4800, 2400, 1200};
inline constexpr std::array<std::int32_t, 5> kRatesC = {115200, 38400, 19200, 9600, 4800};
inline constexpr std::array<std::int32_t, 9> kRatesM = {115200, 76800, 38400, 28800, 19200,
                                                        9600,   4800,  2400,  1200};
// The position of a stored rate in a table; 0 when the table does not hold it.
std::int32_t RatePosition(std::span<const std::int32_t> table, std::int32_t stored);
// The rate stored for a page's position; a position outside the table stores the table's first entry.
std::int32_t RateAt(std::span<const std::int32_t> table, std::int32_t position);

// The seven statistical percentages ("LnValues"): read as the stored value divided by "LnFactor",
// saved in tenths with "LnFactor" 10.
inline constexpr int kLnCount = 7;
inline constexpr std::array<double, kLnCount> kLnDefaults = {1, 5, 10, 50, 90, 95, 99};
inline constexpr std::int32_t kLnSavedFactor = 10;
// The percentage a stored value gives under a factor: the stored value (as unsigned) divided by the
// factor, a factor of 0 counting as 1. Values outside the page's limits are read as they are.
double LnPercent(std::int32_t stored, std::int32_t factor);
// The value read when "Ln" + index is not stored: the default percentage times the factor.
std::int32_t LnDefaultStored(std::int32_t factor, int index);
// The value stored for a percentage: ten times it, truncated toward zero.
std::int32_t LnStored(double percent);

} // namespace options
