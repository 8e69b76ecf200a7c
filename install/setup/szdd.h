// Expansion of compressed distribution files ("SZDD": an LZ77 stream with a 4096-byte window behind a
// 14-byte header that names the expanded size).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace install {

// Whether the bytes begin with the compressed file's signature.
bool IsSzdd(std::span<const std::uint8_t> data);

// The expanded bytes; none with the reason in *error when the header is not one of a compressed file,
// names a size the data cannot hold, or the data ends before that size.
std::optional<std::vector<std::uint8_t>> ExpandSzdd(std::span<const std::uint8_t> data,
                                                    std::string* error = nullptr);

} // namespace install
