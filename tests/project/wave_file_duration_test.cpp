// The length of a wave file from its canonical header.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "project/wave_file_duration.h"
#include "project_test_helpers.h"
#include "tests/support/test_env.h"

using namespace projecttest;

namespace {

// Builds the 44-byte header alone, with no samples behind it. Sums wrap at 32 bits: a dataSize of
// 0xFFFFFFFF makes the RIFF size 35. Bits divide as integers, so 4-bit samples give a byte rate of
// 0.
std::string Header(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t dataSize)
{
    return "RIFF" + U32(36 + dataSize) + "WAVEfmt " + U32(16) + U16(1) + U16(channels) + U32(rate) +
           U32(rate * channels * (bits / 8)) + U16(static_cast<std::uint16_t>(channels * (bits / 8))) +
           U16(bits) + "data" + U32(dataSize);
}

TEST(WaveFileDuration, WholeSecondsFromTheHeader)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t seconds;
    };
    // The first case is 1920000 bytes / (48000 * 2 * 2) = 10 seconds; 15999 / 8000 is cut to 1.
    // The largest size at one byte a second exceeds the signed range and is expected as INT32_MAX.
    const Case cases[] = {
        {"ten seconds of 16-bit stereo", Header(2, 48000, 16, 1920000), 10},
        {"cut to whole seconds", Header(1, 8000, 8, 15999), 1},
        {"less than a second", Header(1, 8000, 8, 7999), 0},
        {"data of the largest size", Header(1, 1, 8, 0xFFFFFFFF), INT32_MAX},
        {"no channels", Header(0, 48000, 16, 1000), 0},
        {"no sample rate", Header(2, 0, 16, 1000), 0},
        {"samples narrower than a byte", Header(2, 48000, 4, 1000), 0},
        {"a header cut short", Header(2, 48000, 16, 1920000).substr(0, 43), 0},
        {"empty", "", 0},
        {"widest fields", Header(0xFFFF, 0xFFFFFFFF, 0xFFF8, 0xFFFFFFFF), 0},
    };
    testenv::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetWaveDuration(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.seconds);
        const auto file = dir / "sound.wav";
        testenv::WriteFileBytes(file, c.bytes + std::string(100, '\0'));
        // The padding would complete a short header: the 43-byte one lacks only the top byte of
        // its data size, which is 0 anyway, so its file would read as ten seconds.
        if (c.bytes.size() >= 44) {
            EXPECT_EQ(GetWaveFileDuration(file.string()), c.seconds);
        }
    }
    EXPECT_EQ(GetWaveFileDuration((dir / "missing.wav").string()), 0);
    EXPECT_EQ(GetWaveFileDuration(dir.path().string()), 0); // a folder
}

} // namespace
