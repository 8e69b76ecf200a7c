// The analyser's block files: the container walk, the module identification and common header fields,
// the GPS text, level and clock conversions, bounds of the readers and the conversion error text.
// Buffers are built here from the container's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "convert/convert_6150.h"
#include "values/level_math.h"
#include "tests/support/test_env.h"
#include "project/measurement_info.h"

namespace {

// One block: "NAME rest<blanks>LENGTH{\n" (the length right-aligned in the ten characters before the
// brace), the data, four closing bytes.
std::string Block(const std::string& name, const std::string& data, const std::string& rest = "x")
{
    // Ten digits plus the terminator fit with room to spare, since %10zu pads to ten characters
    // and only widens for a size of more than ten digits.
    char length[16];
    std::snprintf(length, sizeof length, "%10zu", data.size());
    return name + " " + rest + " " + length + "{\n" + data + "}\r\n\n";
}

// Masking each byte makes negative values come out in two's complement: -2650 is 0xF5A6 and
// becomes the bytes A6 F5.
std::string Le16(int v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Low byte first, so 4711 (0x1267) becomes 67 12 00 00. The wide parameter lets a caller pass the
// full unsigned 32-bit range as well as negative values.
std::string Le32(std::int64_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// Copies the float's bytes in host order, so the result agrees with the little-endian integer
// helpers only on a little-endian host.
std::string Float(float f)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &f, 4);
    return out;
}

// Data of n bytes with values put at offsets.
struct Data {
    explicit Data(std::size_t n) : bytes(n, '\0') {}
    // Overwrites in place and returns the object so that fields can be chained. The value must fit
    // within n: an offset beyond the end throws, and a value crossing the end would lengthen the
    // data and so change the block length under test.
    Data& At(std::size_t offset, const std::string& value)
    {
        bytes.replace(offset, value.size(), value);
        return *this;
    }
    std::string bytes;
};

// Each test gets a fresh converter with no blocks. The limit of -8301 is in hundredths of a dB; a
// raw level at or below it reads as the missing level -327.0.
class Convert6150Test : public ::testing::Test {
protected:
    CConvert6150 m_convert{-8301};
};

} // namespace

TEST_F(Convert6150Test, RawLevelsHonourTheMissingLimitAndTheUndefinedValue)
{
    // The rows sit on both sides of each boundary. -8301 is still missing while -8300 is a real
    // -83.00 dB, and 32699 is a real 326.99 dB while everything from 32700 up gives the undefined
    // level -326.0.
    const struct {
        std::int32_t raw;
        double level;
    } cases[] = {{-8302, -327.0}, {-8301, -327.0}, {-8300, -83.0}, {0, 0.0},
                 {32699, 326.99}, {32700, -326.0}, {40000, -326.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(m_convert.RawToLevel(c.raw), c.level) << c.raw;
    // The offset is in hundredths too: -8300 + 50 = -8250, or -82.5 dB.
    EXPECT_DOUBLE_EQ(m_convert.RawToLevelOffset(-8300, 50), -82.5);
    // The limit is tested on the raw value before the offset is added. The sum, -8251, would lie
    // above the limit, yet the level has to stay missing.
    EXPECT_DOUBLE_EQ(m_convert.RawToLevelOffset(-8301, 50), -327.0);
    // The text has one decimal and is padded on the left, so levels below 100 dB begin with a
    // blank.
    EXPECT_EQ(HundredthsToLevelText(9412), " 94.1 dB");
    EXPECT_DOUBLE_EQ(TenthsToValue(-15), -1.5);
}

TEST_F(Convert6150Test, BandValuesAreTheEnergyOutAndBackThroughTheCodeTable)
{
    // Every raw value, both low bits, references short and long, offsets that take the level to both
    // ends of the code range and beyond: the energy at the raised reference back to a level.
    for (double reference : {1.0, 0.5, 3.7, 1e-3, 7200.0, 0.1, 1e-250, 0.0})
        for (double offset : {0.0, 13398.0, -20000.0, 30000.0})
            for (std::int32_t raw = -70000; raw <= 70000; raw += 3) {
                // Clearing the low bit before halving keeps the division exact for negative
                // values: -3 becomes -4 and then -2, with the low bit 1 kept apart, whereas -3 / 2
                // would give -1. The odd step of the loop makes raw alternate between even and
                // odd.
                const double level = m_convert.RawToLevelOffset((raw & ~1) / 2, offset);
                // A missing level passes through untouched. Any other level goes to energy at the
                // raised reference and returns at the plain one, so an odd raw value gains
                // 10*log10((reference + 0.001) / reference) dB.
                const double want =
                    level == -327.0 ? level
                                    : EnergyToLevel(LevelToEnergy(level, reference + 0.001 * (raw & 1), true),
                                                    reference, true);
                const double got = m_convert.BandRawToLevel(raw, reference, 0, false, offset);
                // Compares bit patterns, because the value must match the long calculation exactly
                // and not just closely. It also accepts two identical NaNs, which == would reject,
                // and tells -0.0 from 0.0.
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << raw << " " << reference << " " << offset << ": " << got << " " << want;
            }
}

TEST_F(Convert6150Test, EnergySumsAndBandValuesBecomeLevels)
{
    double e = 0;
    // An energy sum is a 32-bit sample count followed directly by an 8-byte double. The level is
    // that of the mean energy: 1e7 / 10 = 1e6, which is 60 dB.
    std::string sum = Le32(10);
    double energy = 10 * 1e6; // ten samples of 60 dB
    sum.append(reinterpret_cast<const char*>(&energy), 8);
    EXPECT_NEAR(m_convert.EnergySumToLevel(sum, 0, 0), 60.0, 0.01);
    // The offset is in hundredths of a dB, so 150 raises the result by 1.5 dB.
    EXPECT_NEAR(m_convert.EnergySumToLevel(sum, 0, 150), 61.5, 0.01);
    // With a count of zero there is no mean to take, and the result must be the missing level, not
    // the outcome of a division by zero.
    std::string none = Le32(0) + std::string(reinterpret_cast<const char*>(&e), 8);
    EXPECT_EQ(m_convert.EnergySumToLevel(none, 0, 0), -327.0);
    // The low bit raises the reference by 0.001; the rest is the level in fiftieths.
    EXPECT_NEAR(m_convert.BandRawToLevel(2 * 6000, 1.0, 3, false, 0), 60.0, 0.01);
    EXPECT_NEAR(m_convert.BandRawToLevel(2 * 6000 + 1, 1.0, 3, false, 0), 60.0 + 10 * std::log10(1.001),
                0.01);
    // Half of the raw value is -9000, below the limit of -8301, so no level is calculated.
    EXPECT_EQ(m_convert.BandRawToLevel(2 * -9000, 1.0, 3, false, 0), -327.0);
}

TEST_F(Convert6150Test, TheInstrumentClockReadsAsLocalWallClock)
{
    // Counts up to and including 100000 s stand for an unset clock and give time zero; 100001 is
    // the first value taken as a real time.
    EXPECT_EQ(InstrumentSecondsToTime(0), 0.0);
    EXPECT_EQ(InstrumentSecondsToTime(100000), 0.0);
    // The test programs run with TZ=UTC: 100001 s is 2 January 1970, 03:46:41.
    const double t = InstrumentSecondsToTime(100001);
    // 100001 s is one day (86400) plus 13601 s, which is 3 h 46 min 41 s. The fields are checked
    // one by one because they are what depends on the time zone.
    const CZRTime time(t);
    EXPECT_EQ(time.GetYear(), 1970);
    EXPECT_EQ(time.GetMonth(), 1);
    EXPECT_EQ(time.GetDay(), 2);
    EXPECT_EQ(time.GetHour(), 3);
    EXPECT_EQ(time.GetMinute(), 46);
    EXPECT_EQ(time.GetSecond(), 41);
}

TEST_F(Convert6150Test, TheWalkFindsEachBlockAndEndsAtTheEndBlock)
{
    const std::string measPar(400, '\0');
    // The header runs to the first empty line, so the extra line in it must be skipped. The text
    // between a block's name and its length, here 17, becomes the measurement parameter version.
    const std::string file = "ZR6150 QM4942 1 2 \nheader line\n\n" + Block("CMeasPar", measPar, "17") +
                             Block("C6150SerialNo", Le32(4711)) + Block("CEOB", "") +
                             Block("CGPSData", Le32(0));
    ASSERT_TRUE(m_convert.ParseBlocks(file, static_cast<std::uint32_t>(file.size())));
    EXPECT_EQ(m_convert.GetMeasParVersion(), 17);
    // The header holds no brace, so the first one found belongs to the first block. Offsets count
    // from the start of the file and point at the data after the brace and line end.
    const std::size_t measParData = file.find("{\n") + 2;
    EXPECT_EQ(m_convert.BlockOffset(CConvert6150::bMeasPar), measParData);
    EXPECT_EQ(m_convert.BlockSize(CConvert6150::bMeasPar), 400u);
    EXPECT_EQ(m_convert.GetLong(file, m_convert.BlockOffset(CConvert6150::bSerialNo)), 4711);
    EXPECT_TRUE(m_convert.HasBlock(CConvert6150::bEob));
    // Without the 03 layout the walk stops at the end block although bytes follow.
    EXPECT_FALSE(m_convert.HasBlock(CConvert6150::bGpsData));

    // The 03 suffix selects the other layout but fills the same bMeasPar entry. In this layout the
    // walk goes on past the end block and finds the GPS data.
    const std::string file03 = Block("CMeasPar03", measPar) + Block("CEOB", "") + Block("CGPSData", Le32(0));
    ASSERT_TRUE(m_convert.ParseBlocks(file03, static_cast<std::uint32_t>(file03.size())));
    EXPECT_TRUE(m_convert.HasLayout03());
    EXPECT_EQ(m_convert.BlockOffset(CConvert6150::bMeasPar), file03.find("{\n") + 2);
    EXPECT_TRUE(m_convert.HasBlock(CConvert6150::bGpsData));
    // A second walk starts from nothing.
    ASSERT_TRUE(m_convert.ParseBlocks(Block("CEOB", ""), 30));
    EXPECT_FALSE(m_convert.HasBlock(CConvert6150::bMeasPar));
}

TEST_F(Convert6150Test, BlocksBeyond64KiBAreAddressed)
{
    // 70000 bytes exceed what 16 bits can count, so both this block's size and the offset of the
    // block after it fail if either is narrowed.
    const std::string big(70000, '\x11');
    const std::string file = Block("CProfileData", big) + Block("CBroadParam", Le32(99)) + Block("CEOB", "");
    ASSERT_TRUE(m_convert.ParseBlocks(file, static_cast<std::uint32_t>(file.size())));
    EXPECT_EQ(m_convert.BlockSize(CConvert6150::bProfileData), 70000u);
    // Makes sure the next block really starts beyond the 16-bit range; otherwise the read below
    // would prove nothing.
    ASSERT_GT(m_convert.BlockOffset(CConvert6150::bBroadParam), 65535u);
    EXPECT_EQ(m_convert.GetLong(file, m_convert.BlockOffset(CConvert6150::bBroadParam)), 99);
}

TEST_F(Convert6150Test, MalformedContainersAreFormatErrors)
{
    // Only a length that runs past the end is tolerated. The other rows must make the walk return
    // false.
    const struct {
        const char* what;
        std::string bytes;
        bool result;
    } cases[] = {
        {"no blank in the window", std::string(60, 'A'), false},
        {"no brace in the window", "CMeasPar 17 " + std::string(60, ' '), false},
        {"no line end after the length", "CMeasPar 1         10{", false},
        {"header without an empty line", "ZR6150 QM4942 1 2 \nCEOB x 0{\n", false},
        {"a length that runs past the end", "CMeasPar 1 99999999{\n" + std::string(10, '\0'), true},
        {"too short to hold a block", "CEOB", false},
        {"empty", "", false},
        {"a header and nothing after it", "ZR6150 QM4942 1 2 \n\n", false},
    };
    for (const auto& c : cases) {
        // A new converter for each row keeps blocks found in one row from affecting the next.
        CConvert6150 convert(-8301);
        EXPECT_EQ(convert.ParseBlocks(c.bytes, static_cast<std::uint32_t>(c.bytes.size())), c.result)
            << c.what;
    }
    // A block whose length runs past the end holds only the bytes that are there.
    CConvert6150 convert(-8301);
    const std::string cut = "CBroadParam 1   99999999{\n" + std::string(10, '\0');
    ASSERT_TRUE(convert.ParseBlocks(cut, static_cast<std::uint32_t>(cut.size())));
    EXPECT_EQ(convert.BlockSize(CConvert6150::bBroadParam), 10u);
    // Four bytes at offset 8 need bytes 8 to 11, but the block holds only 0 to 9.
    EXPECT_FALSE(convert.InBlock(CConvert6150::bBroadParam, 8, 4));
    // Readers never read past the bytes.
    EXPECT_THROW(convert.GetLong(cut, static_cast<std::uint32_t>(cut.size() - 3)), ConvertFormatError);
    // Adding the eight bytes of a double to this offset in 32 bits would wrap round to 7 and look
    // valid, so the bounds check must not overflow.
    EXPECT_THROW(convert.GetDouble(cut, 0xFFFFFFFFu), ConvertFormatError);
    EXPECT_EQ(convert.GetByte(cut, 0), 'C');
}

TEST_F(Convert6150Test, TheModuleHeaderDecidesTheApplicationAndTheCommonFields)
{
    // The QM4942 header is searched before the QM4959 one, wherever they stand.
    const std::string measPar = Data(400)
                                    .At(2, Le16(1))     // frontal
                                    .At(4, Le16(13550)) // peaks over
                                    .At(186, Le16(1))   // 200 V
                                    .At(190, Le16(1))   // AC
                                    .At(188, Le16(0))
                                    .At(210, Le16(1))
                                    .At(373, Le16(2))
                                    .bytes;
    // The block is exactly as long as its last field needs: offset 64 plus two bytes.
    const std::string calibration =
        Data(66).At(48, Le16(-2650)).At(50, Le32(100001)).At(54, Le16(9400)).At(64, Le16(0)).bytes;
    const std::string file = "ZR6150 QM4959 3 4 \nZR6150 QM4942 1 2 \n\n" + Block("CMeasPar", measPar, "16") +
                             Block("CCalibrationSetup", calibration) +
                             Block("CInitialCalibration", Le32(2345)) + Block("C6150SerialNo", Le32(0)) +
                             Block("CEOB", "");
    ASSERT_TRUE(m_convert.ParseBlocks(file, static_cast<std::uint32_t>(file.size())));
    CMeasurementInfo info;
    // Starts at a value the read is not expected to give, so that the 3 below shows it was
    // written.
    std::int32_t mode = -1;
    // Must follow ParseBlocks and be given the same bytes, because the fields are found through
    // the offsets that the walk recorded.
    ASSERT_TRUE(m_convert.ReadModuleId(file, &info, m_convert.GetMeasParVersion(), &mode));
    EXPECT_EQ(info.ApplicationCode, 5);
    EXPECT_EQ(info.InstrumentCode, 1);
    EXPECT_EQ(info.GetText(fnInstrument), "6150");
    EXPECT_EQ(info.GetText(fnApplication), "QM4942 version 1.2");
    EXPECT_EQ(info.GetText(fnInstrumentSerial), ""); // 0 is not stored
    EXPECT_EQ(info.GetText(fnMicrophoneSerial), "2345");
    EXPECT_EQ(info.GetText(fnInput), "AC  WBV");
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(info.GetText(fnPolarisationVoltage), "200 V");
    EXPECT_EQ(info.GetText(fnSICorrection), "Frontal");
    EXPECT_EQ(info.GetText(fnPeaksOver), "135.5 dB");
    EXPECT_EQ(info.GetText(fnCalibrationLevel), " 94.0 dB");
    EXPECT_EQ(info.GetText(fnSensitivity), "-26.5 dB");
    EXPECT_EQ(info.GetText(fnMicrophoneType), "Not used");
    CZRTime calibrated;
    ASSERT_TRUE(info.GetTime(fnCalibrationTime, calibrated));
    EXPECT_EQ(calibrated.GetTimeDouble(), InstrumentSecondsToTime(100001));
}

TEST_F(Convert6150Test, FieldsOfAbsentOrShortBlocksAreNotRead)
{
    // Only a module header and a measurement block too short for its fields: nothing is read outside.
    const std::string file =
        "ZR6150 QM4943 2 0 \n\n" + Block("CMeasPar", Data(3).bytes, "20") + Block("CEOB", "");
    ASSERT_TRUE(m_convert.ParseBlocks(file, static_cast<std::uint32_t>(file.size())));
    CMeasurementInfo info;
    ASSERT_TRUE(m_convert.ReadModuleId(file, &info, 20));
    EXPECT_EQ(info.ApplicationCode, 6);
    EXPECT_EQ(info.GetText(fnApplication), "QM4943 version 2.0");
    // Field numbers whose source blocks are absent or too short; their texts must stay empty.
    for (std::int32_t field : {30, 31, 32, 33, 34, 36, 37, 38}) {
        EXPECT_EQ(info.GetText(field), "") << field;
    }
    // The QM4943's peaks-over value sits at offset 2, which the three bytes do not hold either.
    EXPECT_EQ(info.GetText(fnPeaksOver), "");

    CMeasurementInfo none;
    // An unknown module number is refused, and the info must be left as it was.
    EXPECT_FALSE(m_convert.ReadModuleId("ZR6150 QM4999 1 0 \n\n", &none, 0));
    EXPECT_EQ(none.ApplicationCode, 0);
    EXPECT_EQ(none.GetText(fnInstrument), "");
}

TEST_F(Convert6150Test, TheGpsTextShowsTimePositionAltitudeAndPrecision)
{
    // The fields are packed without alignment: the one-byte hemisphere letter at 20 puts the
    // longitude at odd offsets. The altitude at 38 is the last field and ends the 42 bytes.
    auto gps = [](std::int32_t seconds, char north, char east) {
        return Data(42)
            .At(0, Le32(seconds))
            .At(12, Le16(52))
            .At(14, Le16(7))
            .At(16, Float(3.25f))
            .At(20, std::string(1, north))
            .At(21, Le16(13))
            .At(23, Le16(24))
            .At(25, Float(59.96f))
            .At(29, std::string(1, east))
            .At(34, Float(2.5f))
            .At(38, Float(123.5f))
            .bytes;
    };
    CMeasurementInfo info;
    // A time of zero means there is no position, so no text is stored even though the other fields
    // are filled.
    std::string none = gps(0, 'N', 'E');
    m_convert.FormatGpsText(&info, none, 0);
    EXPECT_EQ(info.GetText(fnLocation), "");

    std::string data = gps(100001, 'x', 'w');
    m_convert.FormatGpsText(&info, data, 0);
    const std::string text = info.GetText(fnLocation);
    EXPECT_EQ(text.substr(0, 19), "GPS Information\r\n\r\n");
    // %x and %X depend on the locale, so the expected text is made with the same format call.
    EXPECT_NE(text.find("\r\nTime:  " + CZRTime(InstrumentSecondsToTime(100001)).Format("%x %X", 0) + "\r\n"),
              std::string::npos);
    // The literal is split because a hex escape takes in every hex digit that follows, and the 07
    // would become part of \xB0. The two bytes are the degree sign in UTF-8. Minutes and seconds
    // are padded with zeros, and the letter x is shown unchanged.
    EXPECT_NE(text.find("\r\nLatitude:   52\xC2\xB0"
                        "07'03.2'' x\r\n"),
              std::string::npos)
        << text;
    // 59.96 rounds to 60.0 at one decimal while the minutes stay at 24. The lower-case w is shown
    // as W.
    EXPECT_NE(text.find("\r\nLongitude:   13\xC2\xB0"
                        "24'60.0'' W\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nAltitude:   123.5 m\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPrecision:     2.5 m\r\n"), std::string::npos) << text;
}

TEST(OpenToConvert, AFileHeldExclusivelyIsInUseAndReadersShare)
{
    testenv::TempDir dir;
    const std::string path = (dir / "A.M33").string();
    testenv::WriteFileBytes(dir / "A.M33", "abc");
    // Set to true first, so that the false below shows the call wrote it.
    bool inUse = true;
    int fd = OpenToConvert(path, &inUse);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(inUse);
    // Another reader still opens it.
    const int second = OpenToConvert(path, &inUse);
    EXPECT_GE(second, 0);
    ::close(second);
    ::close(fd);

    // A flock lock belongs to the open file description, so a second open in the same process
    // conflicts just as another program would. The readers had to be closed first, or the
    // exclusive lock could be refused.
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenToConvert(path, &inUse), -1);
    EXPECT_TRUE(inUse);
    ::close(writer);
    // Closing the writer released its lock, so the same path opens again.
    fd = OpenToConvert(path, &inUse);
    EXPECT_GE(fd, 0);
    ::close(fd);

    EXPECT_EQ(OpenToConvert((dir / "missing").string(), &inUse), -1);
    EXPECT_FALSE(inUse) << "a missing file is not in use";
}

TEST(ConvertErrorText, NamesTheFileWithoutItsFolder)
{
    EXPECT_EQ(ConvertErrorText("C:\\DATA\\A.S1", false, false), "Unexpected file format in file: A.S1");
    // Both flags are set here, and the file being in use takes precedence over the missing logging
    // data.
    EXPECT_EQ(ConvertErrorText("A.S1", true, true), "File already in use: A.S1");
    EXPECT_EQ(ConvertErrorText("X\\A.S3D", false, true), "No Logging or Event Logging Data in file: A.S3D");
    // Forward slashes separate folders just as backslashes do.
    EXPECT_EQ(ConvertErrorText("/tmp/download/M.TOP", false, false), "Unexpected file format in file: M.TOP");
}

TEST(SoundFileNames, CarryTheirStartTime)
{
    // The fourteen digits after ZR are year, month, day, hour, minute and second: 2024 03 05 14 22
    // 33.
    EXPECT_EQ(SoundFileStartTime("C:\\SND\\ZR20240305142233.Wav"), CZRTime(2024, 3, 5, 14, 22, 33, 0));
    // Too few digits give time zero, and so do fourteen characters that are not digits.
    EXPECT_EQ(SoundFileStartTime("ZR2024.wav").GetTime(), 0);
    EXPECT_EQ(SoundFileStartTime("ZRabcdefghijklmn.wav").GetTime(), 0);
}
