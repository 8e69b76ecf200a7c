/*
 * Finds the format and the sound data of a RIFF wave file without loading the sound. ReadWaveInfo
 * reads a small first block and hands it to ParseWaveHeader, which walks the chunks and fills a
 * WaveInfo; a larger block is tried when the first does not settle the matter. The offsets and
 * sizes found are checked against the real file size, and the WaveInfo methods then turn frames
 * into milliseconds and back.
 */
#include "platform/wave_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {
constexpr std::size_t kHeaderLimit = 64u << 10;

// The top byte is widened to unsigned before its shift, since a value of 128 or more would reach
// the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
} // namespace

// Whole seconds and the rest are converted apart, which keeps the products small: 100000 frames at
// 44100 Hz give 2000 ms plus 11800 * 1000 / 44100 = 267 ms.
std::int64_t WaveInfo::LengthMs() const
{
    if (!sampleRate)
        return 0;
    const std::uint64_t frames = Frames();
    return static_cast<std::int64_t>(frames / sampleRate * 1000 + frames % sampleRate * 1000 / sampleRate);
}

// At 44100 Hz with 4-byte frames, 1500 ms is frame 44100 + 22050 = 66150, so byte 264600. Rounding
// happens in frames, before the multiplication, so channels never get out of step.
std::uint64_t WaveInfo::ByteAtMs(std::int64_t ms) const
{
    if (ms <= 0 || !sampleRate)
        return 0;
    const std::uint64_t m = static_cast<std::uint64_t>(ms);
    const std::uint64_t frame = m / 1000 * sampleRate + m % 1000 * sampleRate / 1000;
    return std::min(frame * blockAlign, dataBytes);
}

WaveError ParseWaveHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize, WaveInfo& info)
{
    info = WaveInfo{};
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WaveError::notWave;
    bool haveFormat = false;
    std::uint64_t pos = 12;
    // pos is 64 bits wide, so a huge chunk length moves it past size and ends the walk instead of
    // wrapping round.
    while (pos + 8 <= size) {
        const std::uint8_t* chunk = bytes + pos;
        const std::uint64_t length = Le32(chunk + 4);
        const std::uint64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || body + 16 > size)
                return WaveError::badFormat;
            const std::uint8_t* f = bytes + body;
            info.format = Le16(f);
            info.channels = Le16(f + 2);
            info.sampleRate = Le32(f + 4);
            info.blockAlign = Le16(f + 12);
            info.bitsPerSample = Le16(f + 14);
            // When these bytes lie outside the block the format stays 0xFFFE, which the data
            // chunk's check refuses.
            if (info.format == 0xFFFE && length >= 40 && body + 26 <= size)
                info.format = Le16(f + 24); // the sub-format's first two bytes
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return WaveError::badFormat;
            const bool pcm = info.format == 1 && (info.bitsPerSample == 8 || info.bitsPerSample == 16 ||
                                                  info.bitsPerSample == 24 || info.bitsPerSample == 32);
            const bool real = info.format == 3 && info.bitsPerSample == 32;
            // The exact blockAlign match (2 channels of 16 bits: 4) also rules out zero, which the
            // modulo below relies on.
            if ((!pcm && !real) || info.channels == 0 || info.channels > 8 || info.sampleRate == 0 ||
                info.sampleRate > 384000 || info.blockAlign != info.channels * (info.bitsPerSample / 8))
                return WaveError::badFormat;
            info.dataOffset = body;
            info.declaredBytes = length;
            const std::uint64_t held = fileSize > body ? fileSize - body : 0;
            info.truncated = held < length;
            const std::uint64_t bytesThere = std::min(held, length);
            // With 1000 bytes declared, 403 held and 4-byte frames, 400 remain.
            info.dataBytes = bytesThere - bytesThere % info.blockAlign;
            return info.dataBytes ? WaveError::none : WaveError::noData;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 6.
        pos = body + length + (length & 1);
    }
    return haveFormat ? WaveError::noData : WaveError::badFormat;
}

WaveError ReadWaveInfo(const std::string& path, WaveInfo& info)
{
    info = WaveInfo{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return WaveError::cannotOpen;
    struct stat st {};
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return WaveError::cannotOpen;
    // Nearly every header fits the first 4 KiB; a longer one (large text chunks) is read again whole.
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t first[4096];
    const std::size_t got = std::fread(first, 1, sizeof first, file.get());
    const WaveError error = ParseWaveHeader(first, got, size, info);
    // More bytes cannot change a missing RIFF signature, and a file already read to its end has no
    // more to give.
    if (error == WaveError::none || error == WaveError::notWave || size <= got)
        return error;
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderLimit)));
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return WaveError::cannotOpen;
    const std::size_t all = std::fread(head.data(), 1, head.size(), file.get());
    return ParseWaveHeader(head.data(), all, size, info);
}

} // namespace platform
