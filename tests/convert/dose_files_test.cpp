// The dose meters' files converted as the imports convert them, through the import dump tool: the
// 8322/8323 memory images, the 8310's memory dump and the ".NDM" export files. Files are written by
// tests/tools/dose_files.h from their layouts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/convert_832x.h"
#include "convert/convert_8310.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "tests/support/test_env.h"
#include "tests/tools/dose_files.h"
#include "tests/values/numpy_helper.h"

namespace {

using dosefiles::Image832X;

// The search is plain text over the whole dump, so callers add a trailing newline or the next word
// wherever a longer number could match a shorter one.
bool Has(const std::string& dump, const std::string& part)
{
    return dump.find(part) != std::string::npos;
}

// The search moves on by one character after each hit, so overlapping matches count as well.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The shortest text that reads back as the same double, as the dump prints numbers.
std::string Num(double v)
{
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room. It writes no terminating zero, which is why the string is built from the end pointer.
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// The dump line of a total number.
std::string Total(const std::string& identity, double value)
{
    // The closing newline pins the whole number: without it an expected 5 would also be found in a
    // line that ends in 50.
    return "param " + identity + " kind 2 sub-kind 5 number " + Num(value) + "\n";
}

// The words of the result table that give these levels.
std::uint16_t Word(double level)
{
    // One step is 1/320 dB, so 69.6 dB becomes 69.6 * 320 = 22272. Rounding is needed because
    // 0.003125 has no exact binary form and a bare cast could land one word too low. Sixteen bits
    // reach up to about 204.8 dB.
    return static_cast<std::uint16_t>(std::lround(level / 0.003125));
}

// The level that the import is expected to give for a table word. Tests compare the dump's digits
// exactly, so they must expect this value and not the level they started from.
double Entry(double level)
{
    // The product has to be taken in float before widening: 22272 steps give 69.59999847412109,
    // while the same product in double would print as 69.6 or very near it.
    return static_cast<double>(static_cast<float>(Word(level)) * 0.003125f);
}

} // namespace

TEST(DoseMeterRules, SinglePrecisionHelpers)
{
    // The first percentile of N = 100 tenths of a percent, and the over-range test of raw profile levels.
    EXPECT_EQ(CConvert832X::PercentileOf(100), 10.000000149011612);
    EXPECT_EQ(CConvert832X::PercentileOf(0), 0.0);
    // Levels are in tenths of a dB and limits in whole dB. The upper limit itself already counts
    // as above (1400 against 140), while the lower limit itself is still inside (700 against 70)
    // and only 699 falls below.
    const struct {
        int tenths, low, high;
        bool above, below;
    } levels[] = {{1400, 70, 140, true, false}, {1399, 70, 140, false, false}, {700, 70, 140, false, false},
                  {699, 70, 140, false, true},  {1200, 50, 120, true, false},  {299, 30, 100, false, true}};
    for (const auto& c : levels) {
        EXPECT_EQ(CConvert832X::AboveRange(c.tenths, c.high), c.above) << c.tenths;
        EXPECT_EQ(CConvert832X::BelowRange(c.tenths, c.low), c.below) << c.tenths;
    }
    // Result entries: the word times 0.003125 in single precision, then widened.
    EXPECT_EQ(Entry(69.6), 69.59999847412109);
    // Two-digit years turn over between 94 and 95: 95 to 99 belong to the 1900s, while 0 and 94
    // belong to the 2000s.
    const struct {
        int year, full;
    } years[] = {{94, 2094}, {95, 1995}, {0, 2000}, {99, 1999}};
    for (const auto& y : years)
        EXPECT_EQ(CConvert832X::FullYear(y.year), y.full);
    // The text is 20 * log10(sum): 10 gives 20 dB and 1000 gives 60 dB. Zero and negative sums
    // have no logarithm and read as 0.00 dB.
    const struct {
        long long sum;
        const char* text;
    } sums[] = {{0, "0.00 dB"}, {10, "20.00 dB"}, {-5, "0.00 dB"}, {1000, "60.00 dB"}};
    for (const auto& s : sums)
        EXPECT_EQ(CConvert832X::SumText(s.sum), s.text);
    std::string text;
    int seconds = 0;
    EXPECT_TRUE(CConvert832X::LookupLogRate(10, text, seconds));
    EXPECT_EQ(text, "60 minute(s)");
    EXPECT_EQ(seconds, 3600);
    EXPECT_TRUE(CConvert832X::LookupLogRate(4, text, seconds));
    EXPECT_EQ(text, "30 second(s)");
    // The preset of -1 shows that a failed lookup leaves the caller's seconds untouched; index 11
    // is the first one past the table's last entry tried above, 10.
    seconds = -1;
    EXPECT_FALSE(CConvert832X::LookupLogRate(11, text, seconds));
    EXPECT_EQ(seconds, -1);
    // Codes 0 and 7 come back unchanged, while the others are translated to a different parameter
    // number. The image tests rely on this: display code 1 yields parameter 17, 4 yields 35 and 5
    // yields 14.
    const struct {
        int code, id;
    } codes[] = {{1, 17}, {2, 15}, {3, 16}, {4, 35}, {5, 14}, {20, 79}, {24, 83}, {0, 0}, {7, 7}};
    for (const auto& c : codes)
        EXPECT_EQ(MapDisplayCodeToParamId(static_cast<std::uint8_t>(c.code)), c.id);
}

// Numbers are printed with the width and decimals asked for, whatever their size; a negative width
// aligns left.
TEST(DoseMeterRules, NumbersTakeTheWidthAndDecimalsAsked)
{
    CConvert8310 convert;
    // A width smaller than the text does not cut it, as 7.5 in width 1 shows. The long rows, 100
    // characters wide and 25 decimals, make sure that the result is not limited by a short buffer.
    const struct {
        double value;
        int width, decimals;
        std::string text;
    } cases[] = {{7, 3, 0, "  7"},
                 {7, -5, 0, "7    "},
                 {7.5, 1, 1, "7.5"},
                 {7, 100, 0, std::string(99, ' ') + "7"},
                 {0.5, 1, 25, "0.5" + std::string(24, '0')}};
    for (const auto& c : cases)
        EXPECT_EQ(convert.FormatNumber(c.value, c.width, c.decimals), c.text) << c.width << " " << c.decimals;
}

// Covers the two number forms of the export file, its six-byte reals and its stamps in seconds,
// together with the criterion codes. Plain calls are enough here, so no import has to run.
TEST(DoseMeterRules, SixByteRealsAndStamps)
{
    // Byte 0 is the exponent, with 0x81 standing for 1.0, and the top bit of byte 5 is the sign.
    // An exponent of 0 means zero whatever the other bytes hold. The last row is written as a
    // product because the scale constant is not exactly 2 to the power -39: the result lies about
    // 9e-13 above 1.5.
    const struct {
        std::array<std::uint8_t, 6> bytes;
        double value;
    } reals[] = {{{0x81, 0, 0, 0, 0, 0}, 1.0},
                 {{0x82, 0, 0, 0, 0, 0x80}, -2.0},
                 {{0x00, 1, 2, 3, 4, 0xFF}, 0.0},
                 {{0x80, 0, 0, 0, 0, 0}, 0.5},
                 {{0x81, 0, 0, 0, 0, 0x40}, 1.0 + 4294967296.0 * 64 * 1.818989403549165e-12}};
    for (const auto& r : reals)
        EXPECT_EQ(CConvertQM4810::RealOf(r.bytes.data()), r.value) << r.value;
    // Seconds count from 1978-01-01 and fractions are dropped, so 86399.9 is still 23:59:59.
    // Negative values stand at the start. 315360000 is 3650 days; the ten years from 1978 to 1987
    // have 3652 because of two leap days, which gives 30 December 1987.
    const struct {
        double seconds;
        int year, month, day, h, m, s;
    } stamps[] = {{315360000.0, 1987, 12, 30, 0, 0, 0},
                  {0.0, 1978, 1, 1, 0, 0, 0},
                  {-5.0, 1978, 1, 1, 0, 0, 0},
                  {86399.9, 1978, 1, 1, 23, 59, 59},
                  {63072000.0 + 59 * 86400.0, 1980, 2, 29, 0, 0, 0},
                  {999999999.0, 2009, 9, 9, 1, 46, 39}};
    // Above the last stamp the time of day stands at its end (the date lies beyond what a time holds).
    EXPECT_EQ(CConvertQM4810::SecondsToTimeOfDay(5648745600.0).GetTotalSeconds(), 86399);
    for (const auto& c : stamps) {
        const CZRTime t = CConvertQM4810::SecondsToDateTime(c.seconds);
        EXPECT_EQ(t.GetYear(), c.year) << c.seconds;
        EXPECT_EQ(t.GetMonth(), c.month) << c.seconds;
        EXPECT_EQ(t.GetDay(), c.day) << c.seconds;
        EXPECT_EQ(t.GetHour(), c.h) << c.seconds;
        EXPECT_EQ(t.GetMinute(), c.m) << c.seconds;
        EXPECT_EQ(t.GetSecond(), c.s) << c.seconds;
    }
    // The codes do not follow the order of the levels: 5 means 87 dB, between codes 3 and 4. Codes
    // outside 1 to 5 must report false, and their level is not looked at.
    const struct {
        int code;
        bool known;
        double level;
    } criteria[] = {{1, true, 80.0}, {2, true, 84.0}, {3, true, 85.0}, {4, true, 90.0},
                    {5, true, 87.0}, {0, false, 0},   {6, false, 0}};
    for (const auto& c : criteria) {
        double level = 0;
        EXPECT_EQ(CBaseConvert8310::CriterionLevel(c.code, level), c.known) << c.code;
        if (c.known) {
            EXPECT_EQ(level, c.level);
        }
    }
}

#ifdef IMPORT_DUMP

namespace {

// Writes the file and dumps what the import makes of it; options go before the file.
std::string DumpBytes(const std::string& name, const std::string& bytes, const std::string& options = {})
{
    // The input and the dump share a temporary folder that lives until the function returns, so
    // the output has to be read into the returned string before that.
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir / name, bytes);
    // The file's name matters, since its extension is part of what the tests vary: the same image
    // is dumped as .D22 for the 8322 and as .D23 for the 8323.
    const std::string command = std::string(IMPORT_DUMP) + " " + options + " " + (dir / name).string() +
                                " > " + (dir / "out.txt").string();
    // A refused file is expected to end with status 0 too, so this only catches a tool that fails
    // to run. Whether anything was imported is told by Converted. EXPECT is used because ASSERT
    // cannot leave a function that returns a value.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testenv::ReadFileBytes(dir / "out.txt");
}

// A refused file still gives a dump, possibly with messages, but without a collection line. That
// line is therefore the sign of success.
bool Converted(const std::string& dump)
{
    return Has(dump, "collection ");
}

// An image whose result table holds a distinct level in every entry used.
Image832X Image()
{
    // Distinct levels make a read from the wrong entry visible. Entries 16 to 19 form two pairs:
    // exchange rate 3 takes 40.0 and 50.0 from entries 16 and 18, exchange rate 4 takes 45.0 and
    // 55.0 from entries 17 and 19. A 0 here leaves the entry as the image has it.
    Image832X image;
    const double levels[] = {101.0, 85.5, 0,     84.0, 130.0, 83.0, 12.5, 0,    60.0, 70.0,
                             80.0,  90.0, 100.0, 0,    0,     0,    40.0, 45.0, 50.0, 55.0};
    for (int i = 0; i < 20; ++i)
        if (levels[i] != 0)
            image.SetResult(i, Word(levels[i]));
    // 0x3B sets bits 0, 1, 3, 4 and 5, one for each of the five quantities named.
    image.functionFlags = 0x3B; // LMax, Leq, Lav, Lpk, Lepd
    return image;
}

} // namespace

TEST(DoseMeterImages, DamagedImagesMakeNothing)
{
    // The undamaged image has to convert first; otherwise the refusals below would prove nothing
    // about the damage. Its dump also serves as the reference for the images with surplus bytes.
    const std::string good = DumpBytes("RUN.D22", Image().Bytes());
    ASSERT_TRUE(Converted(good)) << good;
    // Each case changes one thing in an image that otherwise converts, so a refusal can only come
    // from that change.
    const struct {
        const char* what;
        void (*damage)(Image832X&);
    } cases[] = {
        {"a bad checksum in the last complete block", [](Image832X& i) { i.spoiledChecksums = {5}; }},
        {"a bad checksum in the header block", [](Image832X& i) { i.spoiledChecksums = {1}; }},
        {"the meter's error flag", [](Image832X& i) { i.errorBlocks = {3}; }},
        {"no header", [](Image832X& i) { i.withHeader = false; }},
        {"an exchange rate of 7", [](Image832X& i) { i.exchange = 7; }},
        {"a month 13 start", [](Image832X& i) { i.start[1] = 13; }},
        {"a second display code without a first", [](Image832X& i) { i.h = 2; }},
        {"a log-rate index of 11", [](Image832X& i) { i.logRate = 11; }},
    };
    for (const auto& c : cases) {
        // A fresh image for each case keeps one kind of damage from carrying over into the next.
        Image832X image = Image();
        c.damage(image);
        for (const char* name : {"RUN.D22", "RUN.D23"}) {
            const std::string dump = DumpBytes(name, image.Bytes());
            EXPECT_FALSE(Converted(dump)) << c.what << " " << name << "\n" << dump;
        }
    }
    // The bytes after the last complete block are ignored.
    Image832X trailing = Image();
    // 100 bytes are less than a block of 268, so they cannot form another block. The dump must be
    // equal to the undamaged one, not merely converted.
    trailing.trailingBytes = 100;
    EXPECT_EQ(DumpBytes("RUN.D22", trailing.Bytes()), good);
    // So is a block cut short, whatever it held.
    std::string cut = Image().Bytes();
    // The longer image supplies a real sixth block, at offset 5 * 268 = 1340. Only 267 of its 268
    // bytes are appended, so its profile samples must leave no trace in the dump.
    Image832X longer = Image();
    longer.profile.assign(10, Image832X::Sample(800));
    cut += longer.Bytes().substr(5 * 268, 267);
    EXPECT_EQ(DumpBytes("RUN.D22", cut), good);
}

TEST(DoseMeterImages, OverallResultsOf8322)
{
    Image832X image = Image();
    image.start = {94, 3, 4, 10, 0, 0};
    // The sums appear as level texts: 10 gives 20 * log10(10) = 20.00 dB and 0 gives 0.00 dB.
    image.sumA = 10;
    image.sumB = 0;
    // One second of overload in three elapsed seconds gives a share of 33, a whole percent rather
    // than 33.33.
    image.overload = {0, 0, 1, 0};
    image.elapsed = {0, 0, 3, 0};
    // Index 10 is 60 minutes, so parameter 4 is expected as 3600 seconds even though the image has
    // no profile.
    image.logRate = 10;
    const std::string three = DumpBytes("RUN.D22", image.Bytes());
    for (const std::string& part :
         {std::string("document \""), std::string("class CTotalDoc kind 24 "),
          std::string("header instrument-kind 7 application-kind 16"),
          std::string("field 0 text \"Noise Dose Meter Type 8322\""),
          std::string("field 1 text \"Dose Measurement\""),
          // 2094 lies beyond the times the program holds.
          std::string("field 17 time 1970-01-01 00:59:59.000"), std::string("field 30 text \"123456\""),
          std::string("field 31 text \"10000300007\""), std::string("field 36 text \"100\""),
          std::string("field 115 text \"20.00 dB\""), std::string("field 116 text \"0.00 dB\""),
          std::string("field 119 text \"04-03-21 10:30:00\""), std::string("field 121 span 1.0\n"),
          std::string("field 16 span 3.0\n"), std::string("field 21 text \"70-140 dB\""),
          std::string("field 124 text \"3\""), std::string("field 126 text \"C\""),
          std::string("field 127 text \"A\""), std::string("field 128 text \"80\""),
          std::string("field 129 text \"255\""), std::string("field 132 text \"Slow\""),
          Total("(37,0,0,2,-327,-327,-327)", Entry(50.0)), Total("(36,0,0,2,-327,-327,-327)", Entry(40.0)),
          Total("(32,0,0,2,-327,-327,-327)", Entry(12.5)), Total("(14,4,1,2,-327,-327,-327)", Entry(130.0)),
          Total("(17,2,2,2,-327,-327,-327)", Entry(101.0)), Total("(15,2,1,2,-327,-327,-327)", Entry(85.5)),
          Total("(21,2,1,2,-327,-327,-327)", Entry(83.0)), Total("(9,0,0,2,-327,-327,-327)", 69.75),
          Total("(10,0,0,2,-327,-327,-327)", 140.25), Total("(4,0,0,2,-327,-327,-327)", 3600),
          Total("(27,0,0,2,-327,-327,-327)", 33), Total("(28,0,0,2,-327,-327,-327)", 3),
          Total("(39,0,0,2,-327,-327,-327)", 3)})
        EXPECT_TRUE(Has(three, part)) << part << "\n" << three;
    // The image's flags include Lav, so it is the exchange rate and not the flag that keeps
    // parameter 35 out.
    EXPECT_FALSE(Has(three, "param (35,")) << "no average level with exchange rate 3";
    EXPECT_FALSE(Has(three, "field 55 ")) << "no log rate without a profile";

    // The other exchange rate moves parameters 37 and 36 to their neighbouring table entries, 50.0
    // to 55.0 and 40.0 to 45.0. It also brings in the average level, 84.0, and drops the daily
    // exposure level.
    image.exchange = 4;
    // Year 95 is read as 1995, a time the program can hold, so field 17 now shows the real start.
    image.start = {95, 3, 4, 10, 0, 0};
    // The weightings show up in the identities as well as in the texts. For parameter 17 the
    // second number goes from 2 (A) to 4 (C) and the third from 2 (Slow) to 3 (Fast). For the peak
    // the second number goes from 4 (C) to 6 (L).
    image.rmsWeighting = 1;
    image.peakWeighting = 0;
    image.timeWeighting = 1;
    // With no elapsed time the overload share would divide by zero, so the parameter has to be
    // absent and not 0.
    image.elapsed = {0, 0, 0, 0};
    const std::string four = DumpBytes("RUN.D22", image.Bytes());
    for (const std::string& part :
         {std::string("field 17 time 1995-03-04 10:00:00.000"),
          Total("(37,0,0,2,-327,-327,-327)", Entry(55.0)), Total("(36,0,0,2,-327,-327,-327)", Entry(45.0)),
          Total("(35,2,3,2,-327,-327,-327)", Entry(84.0)), Total("(14,6,1,2,-327,-327,-327)", Entry(130.0)),
          Total("(17,4,3,2,-327,-327,-327)", Entry(101.0)), std::string("field 126 text \"L\""),
          std::string("field 127 text \"C\""), std::string("field 132 text \"Fast\"")})
        EXPECT_TRUE(Has(four, part)) << part << "\n" << four;
    EXPECT_FALSE(Has(four, "param (21,")) << "no daily exposure level with exchange rate 4";
    EXPECT_FALSE(Has(four, "param (27,")) << "no overload share without elapsed time";
    // A display code of the average level keeps the average level out.
    image.g = 4;
    EXPECT_FALSE(Has(DumpBytes("RUN.D22", image.Bytes()), "param (35,"));
}

TEST(DoseMeterImages, PercentilesAndDistributionsOf8323)
{
    Image832X image = Image();
    image.percentileFlags = 0x1F;
    // The percentiles are tenths of a percent, so 100 stands for 10 % and 10 for 1 %. Their levels
    // come, in the same order, from result entries 8 to 12.
    image.percentiles = {100, 500, 900, 950, 10};
    // The five levels probe the limits 69.75 and 140.25 of the 70-140 range. 69.6 lies below and
    // is stored as -327, 140.3 lies above and is stored as 327, while 140.2, 75.0 and 69.8 are
    // inside and keep their value.
    image.SetResult(8, Word(69.6));
    image.SetResult(9, Word(140.3));
    image.SetResult(10, Word(140.2));
    image.SetResult(11, Word(75.0));
    image.SetResult(12, Word(69.8));
    image.exchange = 5;
    image.functionFlags = 0x13; // no Lav flag: the 8323 adds it all the same for exchange rates above 3
    image.distributionCount = 60;
    // Class 0 collects what lies below the range and class 142 what lies above, expected as "below
    // 1 above 4". Classes 1 to 141 cover the range itself: 141 classes of 0.5 dB are 70.5 dB,
    // exactly from 69.75 to 140.25.
    image.classes[0] = 1;
    image.classes[1] = 2;
    // 0x12345 is 74565 and 0x10007 is 65543. Both are above 65535, so a count that loses its upper
    // half shows a different number in the dump.
    image.classes[22] = 0x12345;
    image.classes[86] = 0x10007;
    image.classes[141] = 3;
    image.classes[142] = 4;
    // 255 is expected as the text "Disabled" in field 128, where the 8322 test has a number.
    image.threshold = 255;
    const std::string dump = DumpBytes("RUN.D23", image.Bytes());
    for (const std::string& part :
         {std::string("class CTotalDoc kind 26 "), std::string("field 0 text \"Noise Dose Meter Type 8323\""),
          Total("(22,1,2,2,-327,10.000000149011612,-327)", -327.0),
          Total("(22,1,2,2,-327," + Num(500 * double(0.1f)) + ",-327)", 327.0),
          Total("(22,1,2,2,-327," + Num(900 * double(0.1f)) + ",-327)", Entry(140.2)),
          Total("(22,1,2,2,-327," + Num(950 * double(0.1f)) + ",-327)", Entry(75.0)),
          Total("(22,1,2,2,-327," + Num(10 * double(0.1f)) + ",-327)", Entry(69.8)),
          Total("(35,0,0,2,-327,-327,-327)", Entry(84.0)), std::string("field 128 text \"Disabled\""),
          std::string("field 129 text \"85 dB\""), std::string("field 130 text \"Disabled\""),
          std::string("field 131 text \"Disabled\""),
          std::string("param (78,0,0,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 1 above 4 total 60 "
                      "lower 69.75 upper 140.25 width 5 classes 2 0"),
          std::string("param (22,2,2,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 1 above 4 total 60 "
                      "lower 70 upper 140.5 width 5 classes 2 0")})
        EXPECT_TRUE(Has(dump, part)) << part << "\n" << dump;
    // Classes straddling the records come whole, and the last class inside the range is class 141.
    EXPECT_TRUE(Has(dump, " 74565 ")) << dump;
    EXPECT_TRUE(Has(dump, " 65543 ")) << dump;
    // The newline makes this the last class listed, so the 4 of class 142 appears only in the
    // "above" count.
    EXPECT_TRUE(Has(dump, " 3\n")) << dump;
    EXPECT_FALSE(Has(dump, "class CProfileDoc")) << "no samples, no profile";
    EXPECT_FALSE(Has(dump, "field 125 ")) << dump;

    // Reading the distribution leaves no file behind in the DOS drive's temporary folder.
    testenv::TempDir drive;
    // Both spellings are made because they are two folders where file names are case-sensitive.
    // They must also exist for the check at the end, as is_empty raises an error for a missing
    // path.
    std::filesystem::create_directories(drive / "temp");
    std::filesystem::create_directories(drive / "TEMP");
    // The setting stands before the program's name, so the shell applies it to this one command
    // only. DumpBytes puts its options after the name, which is why the command is built by hand
    // here.
    const std::string withDrive = "PHONARA_DRIVE_C=" + drive.path().string() + " ";
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir / "RUN.D23", image.Bytes());
    ASSERT_EQ(
        std::system((withDrive + IMPORT_DUMP + " " + (dir / "RUN.D23").string() + " > /dev/null").c_str()),
        0);
    for (const char* folder : {"temp", "TEMP"})
        EXPECT_TRUE(std::filesystem::is_empty(drive / folder)) << folder;
}

TEST(DoseMeterImages, ProfileOf8323)
{
    Image832X image = Image();
    image.logRate = 5; // one minute
    image.g = 1;
    // One sample for each outcome: 850 is a plain 85 dB; 1400 reaches the upper limit and is
    // marked as overload; 699 is below 70 dB and is marked as underrange. The paused 900 is
    // replaced by -326, whereas the 900 with the overload flag keeps its 90 and is only marked.
    image.profile = {Image832X::Sample(850), Image832X::Sample(1400), Image832X::Sample(699),
                     Image832X::Sample(900, true), Image832X::Sample(900, false, true)};
    // The image stores the number of samples apart from the samples themselves, so the two have to
    // be kept in step by hand.
    image.samples = static_cast<std::uint16_t>(image.profile.size());
    const std::string one = DumpBytes("RUN.D23", image.Bytes());
    for (const std::string& part :
         {std::string("class CProfileDoc kind 27 bitmap 136 136"),
          std::string("field 55 text \"1 minute(s)\""), std::string("field 125 text \"1 minute(s)\""),
          std::string("field 130 text \"LMax\""), Total("(12,0,0,2,-327,-327,-327)", 5),
          Total("(4,0,0,2,-327,-327,-327)", 60),
          std::string("param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 5\n"
                      "      0 2021-03-04 10:00:00.000\n      1 2021-03-04 10:01:00.000\n"),
          std::string("      4 2021-03-04 10:04:00.000\n"),
          std::string("param (17,2,2,2,-327,-327,-327) kind 1 sub-kind 5 history 5\n      0 85\n      1 140\n"
                      "      2 69.9\n      3 -326\n      4 90\n"),
          std::string("markers 0 \"Pause\" 1\n      range 3 3 \"\"\n"),
          std::string("markers 1 \"Overload\" 2\n      range 1 1 \"\"\n      range 4 4 \"\"\n"),
          std::string("markers 2 \"Underange\" 1\n      range 2 2 \"\"\n")})
        EXPECT_TRUE(Has(one, part)) << part << "\n" << one;

    // Two quantities alternate sample by sample; an odd count leaves the last one out.
    image.g = 2;
    // Code 5 is parameter 14, the peak, so the odd-numbered samples go there and the even-numbered
    // ones to parameter 15.
    image.h = 5;
    // Seven samples make three pairs, and the 830 is left over. Markers count pairs and not
    // samples: the pause flag of the first sample and the overload flag of the second both mark
    // position 0. The pause replaces only its own quantity, so the peak keeps 120.
    image.profile = {Image832X::Sample(800, true), Image832X::Sample(1200, false, true),
                     Image832X::Sample(810),       Image832X::Sample(1210),
                     Image832X::Sample(820),       Image832X::Sample(1220),
                     Image832X::Sample(830)};
    image.samples = 7;
    const std::string two = DumpBytes("RUN.D23", image.Bytes());
    for (const std::string& part :
         {Total("(12,0,0,2,-327,-327,-327)", 3), std::string("field 131 text \"Lpk(MaxP)\""),
          std::string(
              "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 -326\n      1 81\n"
              "      2 82\n"),
          std::string(
              "param (14,4,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 120\n      1 121\n"
              "      2 122\n"),
          std::string("markers 0 \"Pause\" 1\n      range 0 0 \"\"\n"),
          std::string("markers 1 \"Overload\" 1\n      range 0 0 \"\"\n")})
        EXPECT_TRUE(Has(two, part)) << part << "\n" << two;

    // No first display code: the profile document keeps its first totals and the overall one is shown.
    image.g = 0;
    // The second code has to be cleared as well, since an image with a second code and no first is
    // refused.
    image.h = 0;
    const std::string none = DumpBytes("RUN.D23", image.Bytes());
    EXPECT_TRUE(Has(none, "class CProfileDoc kind 27")) << none;
    EXPECT_FALSE(Has(none, "kind 1 sub-kind")) << none;
    // Parameter 39 is expected twice, once in the profile document and once in the overall one,
    // which shows that the profile document still received its first totals.
    EXPECT_EQ(Count(none, "param (39,"), 2u) << none;

    // A sample count with no profile record: the import opens the overall results, not an empty profile.
    image.g = 1;
    // The count claims four samples while the profile has none, so the choice of the opened
    // document cannot rest on the count alone.
    image.samples = 4;
    image.profile.clear();
    // The option adds the line naming the opened document, which the two checks after this look
    // for.
    const std::string empty = DumpBytes("RUN.D23", image.Bytes(), "--opened");
    EXPECT_TRUE(Has(empty, "class CProfileDoc kind 27")) << empty;
    EXPECT_TRUE(Has(empty, "\nopened CTotalDoc ")) << empty;
    EXPECT_FALSE(Has(empty, "opened CProfileDoc")) << empty;
}

namespace {

using dosefiles::Minute;

// 2021-03-06 04:06:40 in the tests' time zone: the dump's records lie on 6 March 2021.
const std::string kNow = "--now 1615000000";

// The dump's records carry only hours and minutes and their date comes from the clock, so the time
// is pinned; otherwise the expected dates would change from day to day.
std::string DumpOf(const dosefiles::Dump8310& dump)
{
    return DumpBytes("8310.DSE", dump.Bytes(), kNow);
}

// The export file has its own stamp, so no pinned time is needed here.
std::string NdmOf(const dosefiles::Ndm& file)
{
    return DumpBytes("SHIFT.NDM", file.Bytes(), "--app qm4810");
}

// A value as the export file's six-byte real gives it back.
double R(double v)
{
    // The round trip is not exact, as the scale of the six-byte real is slightly off a power of
    // two. Expected numbers therefore go through the same conversion before they are compared
    // digit by digit.
    return CConvertQM4810::RealOf(dosefiles::Real(v).data());
}

std::vector<Minute> Minutes(std::initializer_list<Minute> list)
{
    return std::vector<Minute>(list);
}

} // namespace

TEST(DoseDump, SizeAndRecords)
{
    dosefiles::Dump8310 dump;
    dump.minutes = Minutes({{10, 0, 1}, {10, 1, 1}});
    ASSERT_TRUE(Converted(DumpOf(dump)));
    // 19985 is the size that converts. One byte less, one byte more and an empty file are all
    // refused.
    for (std::size_t size : {std::size_t(19984), std::size_t(19986), std::size_t(20000), std::size_t(20001),
                             std::size_t(30000), std::size_t(0)}) {
        dump.size = size;
        EXPECT_FALSE(Converted(DumpOf(dump))) << size;
    }
    // A dump without records makes nothing.
    dump.size = 19985;
    // The size is the accepted one again, so the refusal can only come from the missing records.
    dump.minutes.clear();
    EXPECT_FALSE(Converted(DumpOf(dump)));
    // A record area without an end stops before the daily exposure time.
    dump.fillRecordArea = true;
    const std::string full = DumpOf(dump);
    // Record clocks begin at byte 558 and lie 13 bytes apart. After 1,487 records the position is
    // 558 + 1487 * 13 = 19889; another record would run over the daily exposure time at byte
    // 19893.
    EXPECT_TRUE(Has(full, Total("(12,0,0,2,-327,-327,-327)", 1487))) << full.substr(0, 3000);
}

TEST(DoseDump, ProfileClockAndPauses)
{
    dosefiles::Dump8310 dump;
    dump.detector = 1;
    dump.peakWeighting = 1;
    // The four minutes cross midnight, so the last two must take the next day's date. The elapsed
    // time is 4 * 60 = 240 seconds, and the single pause minute leaves 180. Levels 199 and 200
    // stand on either side of the 20 dB limit: the first becomes -327, the second stays 20.
    dump.minutes = Minutes({{23, 58, 1, 700, 1000, 199}, {23, 59, 2}, {0, 0, 1, 710, 1010, 200}, {0, 1, 2}});
    const std::string out = DumpOf(dump);
    for (const std::string& part :
         {std::string("collection \"8310\" bitmap 346 346"),
          std::string("header instrument-kind 4 application-kind 7"),
          std::string("field 0 text \"Noise Dose Meter Type 8310\""), std::string("field 10 text \"Fast\""),
          std::string("field 13 text \"L\""), std::string("field 55 text \"60 sec.\""),
          std::string("field 56 text \"  7\""), std::string("field 17 time 2021-03-06 23:58:00.000"),
          std::string("field 18 time 2021-03-07 00:02:00.000"), std::string("field 57 span 180.0\n"),
          std::string("field 16 span 240.0\n"), std::string("field 52 text \"85.0 dB\""),
          std::string("document \"History\" class CProfileDoc kind 10 bitmap 136 136"),
          std::string("document \"Total\" class CTotalDoc kind 9"),
          std::string(
              "param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 4\n      0 2021-03-06 23:58:00.000\n"
              "      1 2021-03-06 23:59:00.000\n      2 2021-03-07 00:00:00.000\n"
              "      3 2021-03-07 00:01:00.000\n"),
          // The last record's state 2 is no pause; a level below 20 dB is none.
          std::string(
              "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 -327\n      1 -326\n"
              "      2 20\n      3 " +
              Num(600 * 0.1) + "\n"),
          std::string("param (17,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n"),
          std::string("param (14,6,1,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n"),
          std::string("param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 60\n      1 60\n"
                      "      2 60\n      3 60\n"),
          std::string("markers 0 \"Pause\" 1\n      range 1 1 \"\"\n")})
        EXPECT_TRUE(Has(out, part)) << part << "\n" << out.substr(0, 4000);

    // Without pauses there is no duration series.
    dump.minutes = Minutes({{10, 0, 1}, {10, 1, 1}});
    // "kind 1" restricts the check to the series; a total with the same identity would not make it
    // fail.
    EXPECT_FALSE(Has(DumpOf(dump), "param (28,0,0,2,-327,-327,-327) kind 1"));
}

// The source's date and clock reach the family's base through the members' out arguments.
TEST(DoseDump, StartDateAndClockComeBackThroughTheirArguments)
{
    dosefiles::Dump8310 dump;
    dump.minutes = Minutes({{23, 59, 1}, {0, 0, 1}});
    dump.exposureHours = 7;
    dump.exposureMinutes = 45;
    const std::string bytes = dump.Bytes();
    // The deleter closes the stream on every way out of the test, including a failed ASSERT, and a
    // tmpfile is removed when it is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    CConvert8310 converter;
    // After the write the stream stands at its end, so ReadDump has to go back to the start by
    // itself to get the full size.
    ASSERT_EQ(converter.ReadDump(file.get()), CConvert8310::kDumpSize);
    // The calls go through the base class, so they take the same route as the family's shared
    // code.
    CBaseConvert8310& source = converter;
    const struct {
        // The first two positions are the clocks of records 0 and 1, 13 bytes apart; the third is
        // the daily exposure time. 23:59 is 86340 seconds and 7:45 is 27900.
        std::size_t position;
        std::int32_t seconds;
    } clocks[] = {{558, 23 * 3600 + 59 * 60}, {558 + 13, 0}, {19893, 7 * 3600 + 45 * 60}};
    for (const auto& row : clocks) {
        // The span starts out non-zero so that a ReadClock which leaves its argument alone is
        // caught, above all in the row that expects 0.
        CZRTimeSpan clock(1, 1, 1, 1, 0);
        source.ReadClock(clock, row.position);
        EXPECT_EQ(clock.GetTotalSeconds(), row.seconds) << row.position;
    }
    // 2021-03-06 04:06:40 in the tests' time zone.
    platform::ManualClock pinned(0, 1615000000LL * 1000);
    // The clock has to be in place before ReadStartDate is called, because the date is taken from
    // it. The expected value is midnight: the time of day, 04:06:40, is dropped.
    platform::ScopedClock scoped(pinned);
    CZRTime date;
    source.ReadStartDate(date);
    EXPECT_EQ(date, CZRTime(2021, 3, 6, 0, 0, 0, 0));
}

TEST(DoseDump, DoseSumsAgainstNumpy)
{
    if (!values_test::NumpyAvailable())
        GTEST_SKIP() << values_test::kNoNumpy;
    // Each exchange rate is paired with a different criterion code, and C repeats the level that
    // the code stands for, since numpy needs the level and not the code.
    const struct {
        int exchange, criterion;
        double C;
    } cases[] = {{3, 3, 85.0}, {4, 4, 90.0}, {5, 1, 80.0}};
    for (const auto& c : cases) {
        dosefiles::Dump8310 dump;
        dump.exchange = static_cast<std::uint8_t>(c.exchange);
        dump.criterion = static_cast<std::uint8_t>(c.criterion);
        std::vector<double> input{double(c.exchange), c.C};
        for (int i = 0; i < 6; ++i) {
            // The levels are 800, 837, 874, 611, 948 and 985 tenths. The dip at the fourth keeps
            // the series from simply rising.
            const int tenths = 800 + 37 * i - (i == 3 ? 300 : 0);
            // The third minute has the pause state, yet its level goes to numpy like the others,
            // so the sums are expected to include it.
            dump.minutes.push_back(Minute{9, i, std::uint8_t(i == 2 ? 2 : 1), 900, 1100, tenths});
            input.push_back(tenths);
        }
        // The slice ends at -1 because the last record does not count, which leaves five minutes.
        // Each adds 100/480 percent at the criterion level, and the second result scales the dose
        // to 480 minutes, here by 96. The two divisors differ on purpose: for exchange rate 4 the
        // dose uses 4 / log10(2) = 13.29 and the average 40 / 3 = 13.33.
        const std::vector<double> expected =
            values_test::Numpy("v = np.fromfile(sys.argv[1])\nq, C, L = v[0], v[1], v[2:-1] * 0.1\n"
                               "k = 10.0 if q == 3 else q / np.log10(2.0)\n"
                               "p36 = np.sum(10 ** ((L - C) / k) * (100.0 / 480.0))\n"
                               "lav = (10 * q / 3) * np.log10(np.sum(10 ** (3 * L / (10 * q))) / len(L))\n"
                               "np.array([p36, p36 * 480 / len(L), lav]).tofile(sys.argv[2])",
                               input);
        const std::string out = DumpOf(dump);
        {
            auto value = [&](const std::string& identity) {
                const std::string head = "param " + identity + " kind 2 sub-kind 5 number ";
                const std::size_t at = out.find(head);
                // A missing line gives NaN, which fails every EXPECT_NEAR, so an absent parameter
                // cannot pass as a number.
                return at == std::string::npos ? std::nan("")
                                               : std::strtod(out.c_str() + at + head.size(), nullptr);
            };
            // The doses are compared relative to their size, since they grow exponentially with
            // the level. The average further down is a level in dB and takes an absolute
            // tolerance.
            EXPECT_NEAR(value("(36,0,0,2,-327,-327,-327)"), expected[0], 1e-9 * expected[0]) << c.exchange;
            EXPECT_NEAR(value("(37,0,0,2,-327,-327,-327)"), expected[1], 1e-9 * expected[1]) << c.exchange;
            const std::string average =
                c.exchange == 3 ? "(15,2,1,2,-327,-327,-327)" : "(35,2,2,2,-327,-327,-327)";
            EXPECT_NEAR(value(average), expected[2], 1e-9) << c.exchange;
            EXPECT_TRUE(Has(out, Total("(38,0,0,2,-327,-327,-327)", c.C))) << out;
            EXPECT_EQ(Has(out, "param (32,"), c.exchange == 3);
            EXPECT_EQ(Has(out, "param (21,2,1,"), c.exchange == 3);
        }
    }
}

TEST(DoseDump, ZeroDivisorsAndUnknownCriterion)
{
    // Two records: one counts. An unknown criterion code gives no level and no dose.
    dosefiles::Dump8310 dump;
    dump.minutes = Minutes({{10, 0, 1}, {10, 1, 1}});
    dump.criterion = 9;
    dump.exposureHours = 0;
    dump.exposureMinutes = 0;
    std::string out = DumpOf(dump);
    EXPECT_TRUE(Has(out, "field 52 text \"---\"")) << out;
    for (const char* absent : {"param (38,", "param (36,", "param (37,", "param (21,"})
        EXPECT_FALSE(Has(out, absent)) << absent << "\n" << out;
    // The average needs only the records and the exchange rate, so it is still given when the
    // criterion is unknown.
    EXPECT_TRUE(Has(out, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5")) << out;
    // One record: no record counts, so nothing is averaged over the records.
    dump.criterion = 3;
    // The last record never counts, so a single one leaves nothing to average. The dose is a sum
    // and comes out as 0, while the values that divide by the number of records are left out.
    dump.minutes = Minutes({{10, 0, 1}});
    out = DumpOf(dump);
    EXPECT_TRUE(Has(out, Total("(36,0,0,2,-327,-327,-327)", 0))) << out;
    for (const char* absent : {"param (37,", "param (15,2,1,2,-327,-327,-327) kind 2", "param (32,",
                               "param (33,", "param (16,2,1,2,-327,-327,-327) kind 2"})
        EXPECT_FALSE(Has(out, absent)) << absent << "\n" << out;
    // No exchange rate: nothing is computed from the records.
    dump.exchange = 0;
    dump.minutes = Minutes({{10, 0, 1}, {10, 1, 1}, {10, 2, 1}});
    out = DumpOf(dump);
    for (const char* absent : {"param (36,", "param (37,", "param (15,2,1,2,-327,-327,-327) kind 2",
                               "param (35,2,2,2,-327,-327,-327) kind 2"})
        EXPECT_FALSE(Has(out, absent)) << absent << "\n" << out;
    // Leaving out the computed values does not empty the document: parameter 34 is still written,
    // as 0.
    EXPECT_TRUE(Has(out, Total("(34,0,0,2,-327,-327,-327)", 0))) << out;
    dump.exchange = 3;
    // Pause minutes before a measured one: the paused share of the elapsed time.
    dump.minutes = Minutes({{10, 0, 2}, {10, 1, 2}, {10, 2, 1}});
    // Overload is counted in sixteenths of a second, so 16 of them are one second. Against the 60
    // seconds measured that is about 1.67 %, while the pauses take 120 of the 180 elapsed seconds,
    // about 66.7 %.
    dump.overloadSixteenths = 16;
    out = DumpOf(dump);
    EXPECT_TRUE(Has(out, Total("(27,0,0,2,-327,-327,-327)", 16 * 0.0625 / 60 * 100))) << out;
    EXPECT_TRUE(Has(out, Total("(25,0,0,2,-327,-327,-327)", (180.0 - 60.0) / 180.0 * 100))) << out;
}

TEST(DoseExport, StampsTextsAndResults)
{
    dosefiles::Ndm file;
    // The two minutes lie on either side of midnight, so the second record must fall on 31
    // December although the stamp names the 30th.
    file.minutes = Minutes({{23, 59, 1, 700, 1000, 650}, {0, 0, 1, 710, 1010, 660}});
    file.stamp = 315360000.0;
    std::string out = NdmOf(file);
    for (const std::string& part :
         {std::string("collection \"QM 4810/SHIFT.NDM\" bitmap 346 346"),
          std::string("field 2 text \"Hall\\r\\nPress 4\""), std::string("field 32 text \"External\""),
          std::string("field 10 text \"Fast\""), std::string("field 17 time 1987-12-30 23:59:00.000"),
          std::string(
              "param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 2\n      0 1987-12-30 23:59:00.000\n"
              "      1 1987-12-31 00:00:00.000\n"),
          Total("(36,0,0,2,-327,-327,-327)", 50), Total("(37,0,0,2,-327,-327,-327)", 25),
          Total("(14,2,1,2,-327,-327,-327)", R(130.25)), Total("(15,2,1,2,-327,-327,-327)", R(85)),
          Total("(21,0,0,2,-327,-327,-327)", R(84)), Total("(23,0,0,2,-327,-327,-327)", 28800),
          Total("(38,0,0,2,-327,-327,-327)", 85),
          Total("(27,0,0,2,-327,-327,-327)", 16.0 * 0.0625 / 3540 * 100)})
        EXPECT_TRUE(Has(out, part)) << part << "\n" << out.substr(0, 4000);
    // The dump indents its messages by two spaces, so this text is present only if at least one
    // message follows the heading.
    EXPECT_FALSE(Has(out, "messages\n  ")) << out;

    // The stamp's bounds: the message names no file and nothing is made.
    for (double stamp : {315359999.0, 1000000001.0, 0.0}) {
        file.stamp = stamp;
        out = NdmOf(file);
        EXPECT_FALSE(Converted(out)) << stamp;
        EXPECT_TRUE(Has(out, "messages\n  \"The QM 4810 file is corrupt\"\n")) << out;
    }
    file.stamp = 999999999.0;
    EXPECT_TRUE(Converted(NdmOf(file)));

    // Empty texts, no calibration adjustment, exchange rate 4, no run time past the first minute.
    file.text1.clear();
    // The two texts are joined by a line break even when both are empty, so field 2 consists of
    // the break alone.
    file.text2.clear();
    file.calibration = 256.0;
    // With exchange rate 4 the file's level of 85 moves from parameter 15 to parameter 35, and
    // parameter 21 goes away.
    file.exchange = 4;
    // The overload share is taken over the run time less its first minute, which was 3540 seconds
    // above. 60 seconds leave 0, so the share must be absent and not divided.
    file.run = 60.0;
    out = NdmOf(file);
    for (const std::string& part :
         {std::string("field 2 text \"\\r\\n\""), std::string("field 37 text \"N.A.\""),
          Total("(35,2,3,2,-327,-327,-327)", R(85))})
        EXPECT_TRUE(Has(out, part)) << part << "\n" << out;
    for (const char* absent :
         {"param (27,", "param (15,2,1,2,-327,-327,-327) kind 2", "param (23,", "param (21,"})
        EXPECT_FALSE(Has(out, absent)) << absent;

    // A record area without an end holds 1,440 records.
    file.minutes.assign(1441, Minute{10, 0, 1});
    // The 1,441 records are one more than fits. Their clocks run through a whole day minute by
    // minute, and the surplus one wraps back to 0:00.
    for (std::size_t i = 0; i < file.minutes.size(); ++i) {
        file.minutes[i].hour = static_cast<int>(i / 60 % 24);
        file.minutes[i].minute = static_cast<int>(i % 60);
    }
    out = NdmOf(file);
    EXPECT_TRUE(Has(out, Total("(12,0,0,2,-327,-327,-327)", 1440))) << out.substr(0, 2000);

    // A file that does not open raises the file exception, naming the file, before anything is made.
    testenv::TempDir dir;
    const std::string missing = (dir / "GONE.NDM").string();
    try {
        // The null arguments are enough because the exception has to come before either is used.
        CConvertQM4810().Convert(nullptr, missing, nullptr);
        // Without this line a conversion that returned quietly would pass, since the checks below
        // run only in the handler.
        ADD_FAILURE() << "no exception";
    } catch (const platform::FileException& e) {
        EXPECT_EQ(e.m_strFileName, missing);
        EXPECT_EQ(e.m_cause, platform::FileException::fileNotFound);
    }
}

#endif
