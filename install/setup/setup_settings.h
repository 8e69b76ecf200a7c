// The kit's settings file SETUP.INI read the way the setup reads a profile: sections and keys in any
// letter case, the first occurrence wins, values trimmed and freed of enclosing quotes, and cut to the
// 29 characters the setup keeps of a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// The characters of a value the setup keeps.
inline constexpr std::size_t kProfileValueChars = 29;
// Settings files longer than this are not read.
inline constexpr std::size_t kMaxSetupIniBytes = std::size_t(16) << 20;

// Reads the kit's file at path whole into *text: false when it cannot be opened for reading, is no
// plain file, is longer than limit bytes or cannot be read to its end. The setup's settings and its
// script are both read through it.
bool ReadKitFile(const std::filesystem::path& path, std::size_t limit, std::string* text);

// The value of key in section of a profile text; none when the section or the key is missing.
std::optional<std::string> FindProfileString(std::string_view text, std::string_view section,
                                             std::string_view key);
// The value, or fallback when the key is missing; cut to kProfileValueChars.
std::string ProfileString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view fallback);

// A decimal byte count: its leading digits, 0 without any, at most the largest 32-bit value.
std::uint32_t DecimalCount(std::string_view text);
// A number in C notation (decimal, "0x" hexadecimal, leading "0" octal), as far as it reads; 0 when it
// does not start with a number; at most the largest 32-bit value.
std::uint32_t CNumber(std::string_view text);

std::string UpperAscii(std::string_view text);

} // namespace install
