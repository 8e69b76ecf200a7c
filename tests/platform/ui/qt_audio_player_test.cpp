// The player on Qt Multimedia's output: the length it reports for wave files sox wrote, and what it
// makes of damaged files.
#include "platform/qt/qt_audio_player.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace platform;

namespace {

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

} // namespace

TEST(QtAudioPlayer, TheReportedLengthIsSoxsForEveryKindOfWaveFile)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testenv::TempDir dir;
    struct Case {
        const char* name;
        const char* options; // sox's output options
        const char* seconds;
    } cases[] = {
        {"mono8", "-r 8000 -c 1 -b 8 -e unsigned-integer", "1.2345"},
        {"stereo16", "-r 44100 -c 2 -b 16", "2.3456"},
        {"float32", "-r 48000 -c 2 -b 32 -e floating-point", "0.777"},
        {"mono16-11k", "-r 11025 -c 1 -b 16", "61.5"},
        {"int32", "-r 22050 -c 1 -b 32 -e signed-integer", "3.01"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".wav")).string();
        ASSERT_EQ(std::system(("sox -n " + std::string(c.options) + " '" + path + "' synth " + c.seconds +
                               " sine 440 2>/dev/null").c_str()), 0) << c.name;
        const long long samples = std::stoll(Output("soxi -s '" + path + "'"));
        const long long rate = std::stoll(Output("soxi -r '" + path + "'"));
        auto player = MakeQtAudioPlayer();
        ASSERT_EQ(player->Open(path), WaveError::none) << c.name;
        EXPECT_EQ(player->LengthMs(), samples * 1000 / rate) << c.name;
        EXPECT_EQ(static_cast<long long>(player->Info().Frames()), samples) << c.name;
    }
}

TEST(QtAudioPlayer, DamagedFilesAreRefusedOrPlayOnlyTheDataThereIs)
{
    testenv::TempDir dir;
    // 1 s of 16-bit mono at 8,000 samples a second.
    auto header = [](std::uint32_t dataBytes, std::uint16_t channels = 1) {
        std::string h = "RIFF";
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
        auto u16 = [&](std::uint16_t v) { h += static_cast<char>(v); h += static_cast<char>(v >> 8); };
        u32(36 + dataBytes);
        h += "WAVEfmt ";
        u32(16); u16(1); u16(channels); u32(8000); u32(8000u * 2 * channels); u16(static_cast<std::uint16_t>(2 * channels)); u16(16);
        h += "data";
        u32(dataBytes);
        return h;
    };
    struct Case {
        const char* name;
        std::string bytes;
        WaveError error;
        std::int64_t lengthMs;
        bool truncated;
    } cases[] = {
        {"whole.wav", header(16000) + std::string(16000, '\1'), WaveError::none, 1000, false},
        {"cut.wav", header(16000) + std::string(8001, '\1'), WaveError::none, 500, true},       // half the data
        {"lying.wav", header(0x7FFFFFF0) + std::string(1600, '\1'), WaveError::none, 100, true}, // 44 bytes lie
        {"header-only.wav", header(16000), WaveError::noData, 0, true},
        {"text.wav", "This is no sound at all, only words.", WaveError::notWave, 0, false},
        {"empty.wav", "", WaveError::notWave, 0, false},
        {"zero-channels.wav", header(16000, 0) + std::string(100, '\1'), WaveError::badFormat, 0, false},
        {"no-fmt.wav", std::string("RIFF\x10\0\0\0WAVEdata\4\0\0\0abcd", 24), WaveError::badFormat, 0, false},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        testenv::WriteFileBytes(path, c.bytes);
        auto player = MakeQtAudioPlayer();
        EXPECT_EQ(player->Open(path), c.error) << c.name;
        if (c.error == WaveError::none) {
            EXPECT_EQ(player->LengthMs(), c.lengthMs) << c.name;
            EXPECT_EQ(player->Info().truncated, c.truncated) << c.name;
            EXPECT_LE(player->Info().dataOffset + player->Info().dataBytes, c.bytes.size()) << c.name;
        }
    }
    auto player = MakeQtAudioPlayer();
    EXPECT_EQ(player->Open((dir / "missing.wav").string()), WaveError::cannotOpen);
    EXPECT_EQ(player->Open(dir.path().string()), WaveError::cannotOpen) << "a folder";
    EXPECT_FALSE(player->Play(0, -1, [] {})) << "nothing open";
}

TEST(QtAudioPlayer, ATwoGigabyteRecordingOpensAtOnceWithoutReadingIt)
{
    testenv::TempDir dir;
    const std::string path = (dir / "big.wav").string();
    const std::uint64_t dataBytes = 0x80000000ull; // 2 GiB of 48 kHz stereo 16-bit: 11,184.81 s
    {
        std::string h = "RIFF";
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
        auto u16 = [&](std::uint16_t v) { h += static_cast<char>(v); h += static_cast<char>(v >> 8); };
        u32(0xFFFFFFFFu);
        h += "WAVEfmt ";
        u32(16); u16(1); u16(2); u32(48000); u32(192000); u16(4); u16(16);
        h += "data";
        u32(static_cast<std::uint32_t>(dataBytes - 4));
        std::ofstream out(path, std::ios::binary);
        out.write(h.data(), static_cast<std::streamsize>(h.size()));
    }
    std::filesystem::resize_file(path, 44 + dataBytes); // sparse: nothing is written
    QElapsedTimer timer;
    timer.start();
    auto player = MakeQtAudioPlayer();
    ASSERT_EQ(player->Open(path), WaveError::none);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(player->LengthMs(), static_cast<std::int64_t>((dataBytes - 4) / 4 * 1000 / 48000));
    EXPECT_FALSE(player->Info().truncated);
    if (!QtAudioOutputAvailable()) { // without an output nothing starts, and nothing hangs
        EXPECT_FALSE(player->Play(1000, 2000, [] {}));
    }
}
