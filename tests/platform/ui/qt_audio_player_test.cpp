// The player on Qt Multimedia's output: the length it reports for wave files sox wrote, what it makes
// of damaged files, and the samples it hands the output, widened where the output cannot take them.
#include "platform/qt/qt_audio_player.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace platform;

namespace {

// The shell runs the second lookup only if the first succeeds, so the status is 0 just when both
// programs are on the path; where either is missing the sox test is skipped, not failed.
bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

// Gives what the command wrote to its standard output. If the pipe cannot be opened the result is
// empty, and the std::stoll calls that parse it then throw instead of comparing a made-up number.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        // fgets hands over at most 255 characters at a time, so a longer line is joined from
        // several passes.
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

} // namespace

// The expected length is worked out from soxi's sample count and rate, not from the seconds in the
// table, so any rounding sox does when it cuts the tone cannot disturb the check. The division
// drops the fraction: 9,876 samples at 8,000 a second are 1,234.5 ms and must be reported as 1234.
TEST(QtAudioPlayer, TheReportedLengthIsSoxsForEveryKindOfWaveFile)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testenv::TempDir dir;
    struct Case {
        const char* name;
        const char* options; // sox's output options
        // Text, not a number, because it is pasted into the sox command as it stands.
        const char* seconds;
    } cases[] = {
        {"mono8", "-r 8000 -c 1 -b 8 -e unsigned-integer", "1.2345"},
        {"stereo16", "-r 44100 -c 2 -b 16", "2.3456"},
        {"float32", "-r 48000 -c 2 -b 32 -e floating-point", "0.777"},
        {"mono16-11k", "-r 11025 -c 1 -b 16", "61.5"},
        {"int32", "-r 22050 -c 1 -b 32 -e signed-integer", "3.01"},
        {"stereo24", "-r 48000 -c 2 -b 24", "1.5"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".wav")).string();
        // The quotes keep a folder name with spaces in one argument. A failing sox ends the whole
        // test here, before soxi is asked about a file that may not exist.
        ASSERT_EQ(std::system(("sox -n " + std::string(c.options) + " '" + path + "' synth " + c.seconds +
                               " sine 440 2>/dev/null").c_str()), 0) << c.name;
        const long long samples = std::stoll(Output("soxi -s '" + path + "'"));
        const long long rate = std::stoll(Output("soxi -r '" + path + "'"));
        // A new player for each file, so nothing remembered from the file before can help or spoil
        // the result.
        auto player = MakeQtAudioPlayer();
        ASSERT_EQ(player->Open(path), WaveError::none) << c.name;
        EXPECT_EQ(player->LengthMs(), samples * 1000 / rate) << c.name;
        EXPECT_EQ(static_cast<long long>(player->Info().Frames()), samples) << c.name;
    }
}

// Each row pairs what a header claims with the bytes that really follow it. In cut.wav 16,000
// bytes are claimed and 8,001 are there: 4,000 whole two-byte frames and one odd byte, so 500 ms.
// In lying.wav 1,600 bytes make 800 frames, so 100 ms.
TEST(QtAudioPlayer, DamagedFilesAreRefusedOrPlayOnlyTheDataThereIs)
{
    testenv::TempDir dir;
    // 1 s of 16-bit mono at 8,000 samples a second.
    auto header = [](std::uint32_t dataBytes, std::uint16_t channels = 1) {
        std::string h = "RIFF";
        // Writes the low byte first whatever the byte order of the machine, as RIFF files want it:
        // 16000, which is 0x3E80, goes out as 80 3E 00 00.
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
        auto u16 = [&](std::uint16_t v) { h += static_cast<char>(v); h += static_cast<char>(v >> 8); };
        // The RIFF size counts what follows its own eight bytes: 4 for WAVE, 24 for the format
        // chunk and 8 for the head of the data chunk, which is 36, and then the data.
        u32(36 + dataBytes);
        h += "WAVEfmt ";
        // In order: size of the format chunk, integer PCM, channels, rate, bytes a second, bytes a
        // frame, bits a sample. With zero channels the bytes a frame are zero too, so a length
        // worked out before the channels are checked would divide by zero.
        u32(16); u16(1); u16(channels); u32(8000); u32(8000u * 2 * channels); u16(static_cast<std::uint16_t>(2 * channels)); u16(16);
        h += "data";
        u32(dataBytes);
        return h;
    };
    // The length and the truncated flag are compared only in rows whose error is none. The bytes
    // of no-fmt.wav are given with their count, 24, because they contain zeros at which a plain C
    // string would end.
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
            // The range the player will read has to lie inside the file, even where the header
            // claims far more data than there is.
            EXPECT_LE(player->Info().dataOffset + player->Info().dataBytes, c.bytes.size()) << c.name;
        }
    }
    auto player = MakeQtAudioPlayer();
    EXPECT_EQ(player->Open((dir / "missing.wav").string()), WaveError::cannotOpen);
    // On POSIX systems a folder can be opened for reading and fails only when it is read, so it is
    // a case of its own beside the missing file.
    EXPECT_EQ(player->Open(dir.path().string()), WaveError::cannotOpen) << "a folder";
    // Both opens before this failed, so the player has no file and Play has to report that by
    // returning false.
    EXPECT_FALSE(player->Play(0, -1, [] {})) << "nothing open";
}

// The file is larger than a signed 32-bit number can count, and its length must still be exact.
// 0x7FFFFFFC bytes of data are 536,870,911 frames of four bytes; times 1,000 that no longer fits
// in 32 bits, and divided by 48,000 it gives 11,184,810 ms.
TEST(QtAudioPlayer, ATwoGigabyteRecordingOpensAtOnceWithoutReadingIt)
{
    testenv::TempDir dir;
    const std::string path = (dir / "big.wav").string();
    const std::uint64_t dataBytes = 0x80000000ull; // 2 GiB of 48 kHz stereo 16-bit: 11,184.81 s
    {
        std::string h = "RIFF";
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
        auto u16 = [&](std::uint16_t v) { h += static_cast<char>(v); h += static_cast<char>(v >> 8); };
        // The RIFF size claims more than the file holds, yet the test wants truncated to be false:
        // the flag has to follow the data chunk, not this field.
        u32(0xFFFFFFFFu);
        h += "WAVEfmt ";
        u32(16); u16(1); u16(2); u32(48000); u32(192000); u16(4); u16(16);
        h += "data";
        // One frame of four bytes less than what follows the header, so the file ends with bytes
        // that belong to no chunk and must not be counted in the length.
        u32(static_cast<std::uint32_t>(dataBytes - 4));
        // The stream closes at the end of this block, so the 44 header bytes are written before
        // the file is grown and opened.
        std::ofstream out(path, std::ios::binary);
        out.write(h.data(), static_cast<std::streamsize>(h.size()));
    }
    std::filesystem::resize_file(path, 44 + dataBytes); // sparse: nothing is written
    QElapsedTimer timer;
    timer.start();
    auto player = MakeQtAudioPlayer();
    ASSERT_EQ(player->Open(path), WaveError::none);
    // Ample time for reading a header, but far too little on ordinary disks for going through 2
    // GiB.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(player->LengthMs(), static_cast<std::int64_t>((dataBytes - 4) / 4 * 1000 / 48000));
    EXPECT_FALSE(player->Info().truncated);
    if (!QtAudioOutputAvailable()) { // without an output nothing starts, and nothing hangs
        EXPECT_FALSE(player->Play(1000, 2000, [] {}));
    }
}

namespace {

// A wave file of integer PCM (format 1) or floating point (3) holding the given sample bytes.
std::string WaveBytes(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      const std::string& data)
{
    // The two sizes written here follow from the data given, so unlike the headers of the damaged
    // files this one claims exactly what is there.
    std::string h = "RIFF";
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&](std::uint16_t v) {
        h += static_cast<char>(v);
        h += static_cast<char>(v >> 8);
    };
    // Bytes of one frame, with the bits divided in whole numbers: 24-bit stereo gives 2 * 3 = 6,
    // while 12-bit mono gives 1.
    const std::uint16_t block = static_cast<std::uint16_t>(channels * (bits / 8));
    u32(static_cast<std::uint32_t>(36 + data.size()));
    h += "WAVEfmt ";
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    h += "data";
    u32(static_cast<std::uint32_t>(data.size()));
    return h + data;
}

// Little-endian bytes of each value, `bytes` bytes each.
std::string Samples(std::initializer_list<std::int64_t> values, int bytes)
{
    std::string out;
    for (std::int64_t v : values)
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
    return out;
}

// Everything the stream gives the output, read in pieces of odd sizes as an output may ask.
QByteArray ReadAll(QIODevice& stream)
{
    QByteArray all;
    // Most of these sizes are no multiple of a sample or a frame, so a stream that widens samples
    // must keep its place in the middle of one from one read to the next.
    const int pieces[] = {5, 3, 64, 1, 7};
    // The limit on the number of reads turns a stream that never reports its end into a failed
    // comparison instead of a test that hangs.
    for (int i = 0; !stream.atEnd() && i < 10000; ++i)
        all += stream.read(pieces[i % 5]);
    return all;
}

template <class T> std::vector<T> Values(const QByteArray& bytes)
{
    // Bytes left over after the last whole value are dropped by the division. They are copied, not
    // cast in place, because a byte array promises no alignment for T.
    std::vector<T> values(static_cast<std::size_t>(bytes.size()) / sizeof(T));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(T));
    return values;
}

const auto kTakesAll = [](const QAudioFormat&) { return true; };

// Stands in for an output device that takes just the listed formats. The list is copied into a
// vector held by the returned function, because the array behind an initializer_list is gone once
// the calling expression ends.
std::function<bool(const QAudioFormat&)> Takes(std::initializer_list<QAudioFormat::SampleFormat> formats)
{
    std::vector<QAudioFormat::SampleFormat> list(formats);
    return [list](const QAudioFormat& f) {
        return std::find(list.begin(), list.end(), f.sampleFormat()) != list.end();
    };
}

} // namespace

// A 24-bit recording opens, and what the output gets are its samples widened to 32 bits (or to floating
// point where the output takes only that), from the time asked to the time asked.
TEST(QtAudioPlayer, TwentyFourBitSamplesOpenAndGoOutWidened)
{
    testenv::TempDir dir;
    const std::string path = (dir / "24bit.wav").string();
    // Stereo at 1,000 samples a second: the extremes, one step from zero both ways, and a middle value.
    const std::vector<std::int32_t> file = {0x7FFFFF, -0x800000, 1, -1, 0x123456, -0x123456, 0, 0x400000};
    std::string data;
    for (std::int32_t v : file)
        data += Samples({v}, 3);
    testenv::WriteFileBytes(path, WaveBytes(1, 2, 1000, 24, data));
    auto player = MakeQtAudioPlayer();
    ASSERT_EQ(player->Open(path), WaveError::none);
    const WaveInfo& info = player->Info();
    EXPECT_EQ(info.Frames(), 4u);

    // Qt's sample formats have none of 24 bits, so even an output that takes everything needs
    // these samples widened.
    const std::optional<QAudioFormat> wide = PlaybackFormat(info, kTakesAll);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->sampleFormat(), QAudioFormat::Int32);
    EXPECT_EQ(wide->sampleRate(), 1000);
    EXPECT_EQ(wide->channelCount(), 2);
    // The stream's bounds are byte positions in the file, not in the data, and the end is the
    // first byte no longer played.
    const qint64 begin = static_cast<qint64>(info.dataOffset);
    const qint64 end = begin + static_cast<qint64>(info.dataBytes);
    auto stream = OpenPlaybackStream(path, info, begin, end, *wide);
    ASSERT_NE(stream, nullptr);
    std::vector<std::int32_t> expected;
    // The sample moves to the top three bytes: 0x7FFFFF becomes 0x7FFFFF00 and -1 becomes -256.
    // The shift is done unsigned because shifting a negative number left is not defined in every
    // C++ standard.
    for (std::int32_t v : file)
        expected.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8));
    EXPECT_EQ(Values<std::int32_t>(ReadAll(*stream)), expected);

    // The second and third frames only (as a play from 1 ms to 3 ms asks).
    stream = OpenPlaybackStream(path, info, begin + 6, begin + 18, *wide);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Values<std::int32_t>(ReadAll(*stream)),
              std::vector<std::int32_t>(expected.begin() + 2, expected.begin() + 6));

    const std::optional<QAudioFormat> real = PlaybackFormat(info, Takes({QAudioFormat::Float}));
    ASSERT_TRUE(real);
    stream = OpenPlaybackStream(path, info, begin, end, *real);
    ASSERT_NE(stream, nullptr);
    std::vector<float> floats;
    // Divided by 2 to the 23rd, so -0x800000 becomes -1.0 and 0x400000 becomes 0.5. A float holds
    // every 24-bit integer exactly, so the results can be compared without a tolerance.
    for (std::int32_t v : file)
        floats.push_back(static_cast<float>(v / 8388608.0));
    EXPECT_EQ(Values<float>(ReadAll(*stream)), floats);
}

// Each kind of file goes out in its own format where the output takes it, else in the first wider one
// it takes; samples are never narrowed, so an output that takes only narrower ones cannot play the file.
TEST(QtAudioPlayer, SamplesTheOutputCannotTakeAreWidenedNeverNarrowed)
{
    using F = QAudioFormat;
    testenv::TempDir dir;
    struct Case {
        const char* name;
        std::uint16_t format, bits;
        std::string data;
        // Says which formats the output of this case takes; by leaving out the file's own format a
        // row forces the widening.
        std::function<bool(const QAudioFormat&)> takes;
        F::SampleFormat out;        // Unknown: not playable there
        // A double holds every value of the four formats exactly, so one list serves them all.
        // Eight bits are unsigned around 128, so 255 becomes (255 - 128) * 256 = 32512; 16 bits go
        // to 32 times 65,536; 32 bits go to floating point divided by 2 to the 31st, so 1073741824
        // becomes 0.5.
        std::vector<double> values; // what the output gets, as numbers
    } cases[] = {
        {"8 bits as they are", 1, 8, Samples({0, 128, 255}, 1), kTakesAll, F::UInt8, {0, 128, 255}},
        {"8 bits to 16",
         1,
         8,
         Samples({0, 128, 255}, 1),
         Takes({F::Int16, F::Float}),
         F::Int16,
         {-32768, 0, 32512}},
        {"16 bits as they are",
         1,
         16,
         Samples({-32768, 1, 32767}, 2),
         kTakesAll,
         F::Int16,
         {-32768, 1, 32767}},
        {"16 bits to 32",
         1,
         16,
         Samples({-32768, 1, 32767}, 2),
         Takes({F::UInt8, F::Int32}),
         F::Int32,
         {-2147483648.0, 65536, 2147418112.0}},
        {"32 bits as they are",
         1,
         32,
         Samples({-2147483648LL, 5, 2147483647}, 4),
         kTakesAll,
         F::Int32,
         {-2147483648.0, 5, 2147483647.0}},
        {"32 bits to floating point",
         1,
         32,
         Samples({-2147483648LL, 0, 1073741824}, 4),
         Takes({F::Float}),
         F::Float,
         {-1.0, 0.0, 0.5}},
        {"floating point as it is",
         3,
         32,
         Samples({0x3F000000, 0xBF800000}, 4),
         Takes({F::Int32, F::Float}),
         F::Float,
         {0.5, -1.0}},
        {"16 bits on an 8-bit output", 1, 16, Samples({1}, 2), Takes({F::UInt8}), F::Unknown, {}},
        {"floating point on an integer output",
         3,
         32,
         Samples({0}, 4),
         Takes({F::UInt8, F::Int16, F::Int32}),
         F::Unknown,
         {}},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".wav")).string();
        testenv::WriteFileBytes(path, WaveBytes(c.format, 1, 8000, c.bits, c.data));
        WaveInfo info;
        ASSERT_EQ(ReadWaveInfo(path, info), WaveError::none) << c.name;
        const std::optional<QAudioFormat> format = PlaybackFormat(info, c.takes);
        // No format at all is the right answer here, and without one there is no stream to open.
        if (c.out == F::Unknown) {
            EXPECT_FALSE(format) << c.name;
            continue;
        }
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(format->sampleFormat(), c.out) << c.name;
        auto stream = OpenPlaybackStream(path, info, static_cast<qint64>(info.dataOffset),
                                         static_cast<qint64>(info.dataOffset + info.dataBytes), *format);
        ASSERT_NE(stream, nullptr) << c.name;
        const QByteArray bytes = ReadAll(*stream);
        std::vector<double> got;
        switch (c.out) {
        case F::UInt8:
            // Read as unsigned, since a plain char may be signed and would turn 255 into -1.
            for (unsigned char v : bytes)
                got.push_back(v);
            break;
        case F::Int16:
            for (std::int16_t v : Values<std::int16_t>(bytes))
                got.push_back(v);
            break;
        case F::Int32:
            for (std::int32_t v : Values<std::int32_t>(bytes))
                got.push_back(v);
            break;
        // Only Float comes here, because the Unknown cases have already gone on to the next one.
        default:
            for (float v : Values<float>(bytes))
                got.push_back(v);
            break;
        }
        EXPECT_EQ(got, c.values) << c.name;
    }
    // Formats no output plays are refused when the file is opened, with the reason.
    auto player = MakeQtAudioPlayer();
    // One player takes both files in turn, so a refused open must not keep the next one from being
    // judged by itself.
    for (const auto& [name, format, bits] :
         {std::tuple{"12-bit.wav", 1, 12}, std::tuple{"double.wav", 3, 64}}) {
        const std::string path = (dir / name).string();
        testenv::WriteFileBytes(path, WaveBytes(static_cast<std::uint16_t>(format), 1, 8000,
                                                static_cast<std::uint16_t>(bits), std::string(64, '\1')));
        EXPECT_EQ(player->Open(path), WaveError::badFormat) << name;
    }
}
