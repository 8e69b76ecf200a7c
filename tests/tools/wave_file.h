// Wave files for the tests: mono 8-bit samples at 100 Hz with the canonical 44-byte header.
#pragma once

#include <cstdint>
#include <string>

namespace wavefile {

// A recording lasting the seconds given; its samples follow a fixed pattern.
inline std::string Bytes(int seconds)
{
    std::string bytes(44, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t size = 100u * static_cast<std::uint32_t>(seconds);
    bytes.replace(0, 4, "RIFF");
    put(4, 36 + size, 4);
    bytes.replace(8, 8, "WAVEfmt ");
    put(16, 16, 4);
    put(20, 1, 2);   // plain samples
    put(22, 1, 2);   // one channel
    put(24, 100, 4); // samples a second
    put(28, 100, 4); // bytes a second
    put(32, 1, 2);
    put(34, 8, 2);   // bits a sample
    bytes.replace(36, 4, "data");
    put(40, size, 4);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 7);
    return bytes;
}

} // namespace wavefile
