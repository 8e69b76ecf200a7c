// The length of a wave file with the canonical 44-byte header, in whole seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Channel count (16-bit at byte 22), sample rate (32-bit at 24), bits per sample (16-bit at 34,
// divided by 8 to bytes) and data size (32-bit at 40): data size / (bytes per sample x channels x
// sample rate), an integer division. A file that cannot be opened or holds less than the header, and a
// header with a channel count, sample rate or sample width of 0, give 0.
std::int32_t GetWaveFileDuration(const std::string& path);
// The same from the first bytes of a file (only the first 44 are looked at).
std::int32_t GetWaveDuration(const std::uint8_t* header, std::size_t size);
