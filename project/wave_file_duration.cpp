/*
 * Computes a wave file's length from its first 44 bytes: GetWaveFileDuration reads them and hands
 * the count it got to GetWaveDuration, which decodes the fields.
 */
#include "project/wave_file_duration.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr std::size_t kHeaderSize = 44;

// Little-endian: the bytes 44 AC give 0xAC44 = 44100. At most 4 bytes fit.
std::uint32_t Le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

std::int32_t GetWaveDuration(const std::uint8_t* header, std::size_t size)
{
    if (!header || size < kHeaderSize)
        return 0;
    const std::uint64_t channels = Le(header + 22, 2);
    const std::uint64_t rate = Le(header + 24, 4);
    const std::uint64_t bytesPerSample = Le(header + 34, 2) / 8;
    const std::uint64_t dataSize = Le(header + 40, 4);
    const std::uint64_t bytesPerSecond = bytesPerSample * channels * rate; // below 2^64: 13 + 16 + 32 bits
    if (bytesPerSecond == 0)
        return 0;
    // 16-bit stereo at 44100 Hz is 176400 bytes a second, so 1000000 bytes give 5.
    const std::uint64_t seconds = dataSize / bytesPerSecond;
    // At one byte a second the quotient could reach 4294967295, hence the cap.
    return seconds > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds);
}

std::int32_t GetWaveFileDuration(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return 0;
    std::uint8_t header[kHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, file.get());
    return GetWaveDuration(header, got);
}
