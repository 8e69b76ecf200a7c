// The 8310 noise dose meter: the hexadecimal memory dump it sends after "PC Dump", checked and stored
// as the binary file "8310.DSE" (every dump line also goes to the log "8310.log").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "comm/analyser6150.h"

namespace meter8310 {

inline constexpr std::size_t kDumpSize = 19985;   // 19,984 memory bytes and the check byte
inline constexpr std::size_t kBufferSize = 20000;

// Adds the bytes of one dump line to dump (never beyond kBufferSize): pairs of the digits 0-9 and
// A-F from the line's start; a pair holding any other character is skipped; a lone last digit is one
// byte.
void ScanDumpLine(std::string_view line, std::vector<std::uint8_t>& dump);
// Whether a dump has the right length and check byte.
enum class DumpCheck { Good, WrongLength, WrongSum };
DumpCheck CheckDump(const std::vector<std::uint8_t>& dump);

// Receives the dump into path, the log beside it: true when it was stored (any message has been shown).
bool Download8310(C6150Session& session, const std::filesystem::path& path);

} // namespace meter8310
