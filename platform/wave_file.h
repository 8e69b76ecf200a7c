// Wave files as playback reads them: the RIFF chunks walked within the file, the format of the
// sound data and where the data lie. A header that promises more data than the file holds gives only
// the data the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct WaveInfo {
    std::uint16_t format = 0; // 1 integer PCM, 3 floating point
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t blockAlign = 0;    // bytes per frame (all channels)
    std::uint64_t dataOffset = 0;    // first byte of the sound data
    std::uint64_t dataBytes = 0;     // whole frames the file holds
    std::uint64_t declaredBytes = 0; // what the header says
    bool truncated = false;          // the file ends before the data the header declares

    std::uint64_t Frames() const { return blockAlign ? dataBytes / blockAlign : 0; }
    // Milliseconds of sound (rounded down).
    std::int64_t LengthMs() const;
    // The byte offset into the data of a time in milliseconds (whole frames, at most dataBytes).
    std::uint64_t ByteAtMs(std::int64_t ms) const;
};

enum class WaveError { none, cannotOpen, notWave, badFormat, noData };

// Reads the header of the file at path. The chunk walk looks only at the first 64 KiB.
WaveError ReadWaveInfo(const std::string& path, WaveInfo& info);
// The same over bytes in memory (fileSize: the whole file's size, which may exceed size).
WaveError ParseWaveHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize, WaveInfo& info);

} // namespace platform
