// The 6118 meter's result files converted as the RS-232 import converts them, through the import dump
// tool; the files are built here from the block layout (tests/tools/meter_6118_file.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/main_app.h"
#include "tests/support/test_env.h"
#include "tests/tools/meter_6118_file.h"
#include "tests/tools/wave_file.h"

#if defined(IMPORT_DUMP)

namespace {

using M6118Block = meter6118::Block;
using M6118Data = meter6118::Data;

// Runs the import tool on the bytes, written to a folder of their own, and returns what it
// printed. The name matters because the tool repeats it in its messages and document titles. The
// command goes to the shell unquoted, so a name must hold no blanks. A failing exit status is
// recorded as a test failure, but the output is still read and returned.
std::string Dump(const std::string& name, const std::string& bytes, const std::string& options = "")
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir / name, bytes);
    const std::string command = std::string(IMPORT_DUMP) + " " + options + " " + (dir / name).string() + " > " +
                                (dir / "dump.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testenv::ReadFileBytes(dir / "dump.txt");
}

bool DumpHas(const std::string& dump, const std::string& text)
{
    return dump.find(text) != std::string::npos;
}

// Compares the whole dump, not a part of it: one extra line, such as a document made before the
// error was found, gives false. A true result therefore also says that nothing was converted.
bool Refused(const std::string& dump, const std::string& name)
{
    return dump == "messages\n  \"Unexpected file format in file: " + name + "\"\n";
}

int DumpCount(const std::string& dump, const std::string& text)
{
    int n = 0;
    // Each search starts one byte after the last hit, so the same hit is not counted twice.
    for (std::size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
        ++n;
    return n;
}

// An overall file of the given module with its shared blocks and the module blocks given.
std::string Overall(const std::string& module, const meter6118::Setup& setup, std::vector<M6118Block> more,
                    M6118Data basic = meter6118::Timing(23, 80, 1600))
{
    // The file holds the shared set-up blocks first, then mBasic, then the module's own blocks in
    // the order given.
    std::vector<M6118Block> blocks = setup.Blocks();
    blocks.push_back({"mBasic", basic.bytes});
    blocks.insert(blocks.end(), more.begin(), more.end());
    return meter6118::File(module, blocks);
}

TEST(Meter6118Directory, WhichDirectoriesAreComplete)
{
    // The good file is shown to convert before any case runs. The first five cases only append to
    // it, so a refusal there can come from nothing but the added tail.
    meter6118::Setup setup;
    const std::string good = Overall("QM4834", setup, {});
    EXPECT_TRUE(DumpHas(Dump("A.M34", good), "document \"A.M34\" class CTotalDoc kind 15"));

    // An entry is followed by its data, and the stated length leads to the next entry. A stated 40
    // over the 3 bytes "abc" therefore points past the end of the file. A length of 0 is accepted
    // for a last mLog but not for a last mSpare.
    const struct {
        const char* what;
        std::string bytes;
        bool converts;
    } cases[] = {
        {"a last entry mLog of length 0", good + meter6118::Entry({"mLog", ""}), true},
        {"a last entry of another name and length 0", good + meter6118::Entry({"mSpare", "", 0, 0}), false},
        {"a block longer than the file", good + meter6118::Entry({"mDect1", "abc", 0, 40}), false},
        {"an entry without a blank in its name", good + std::string(60, 'x'), false},
        {"a length without its line end", good + "mDect1          12345678" + std::string(30, '9'), false},
        {"no line end in the first 30 bytes", std::string(40, 'Z') + good, false},
        {"fewer than 30 bytes", "ZR6118,QM4834,1,2,\ncSetup ", false},
        {"no serial-number block", meter6118::File("QM4834", {{"cSetup", setup.cSetup.bytes},
                                                              {"cInitial", setup.cInitial.bytes},
                                                              {"mSetup", setup.mSetup.bytes},
                                                              {"mBasic", meter6118::Timing(23, 0, 0).bytes}}),
         false},
        {"a set-up block cut short", Overall("QM4834", setup, {}).substr(0, 0) +
                                         meter6118::File("QM4834", {{"cSetup", setup.cSetup.bytes},
                                                                    {"cInitial", setup.cInitial.bytes},
                                                                    {"SerialNo", setup.serial.bytes},
                                                                    {"mSetup", setup.mSetup.bytes.substr(0, 20)},
                                                                    {"mBasic", meter6118::Timing(23, 0, 0).bytes}}),
         false},
    };
    for (const auto& c : cases) {
        const std::string dump = Dump("D.M34", c.bytes);
        EXPECT_EQ(!Refused(dump, "D.M34"), c.converts) << c.what << "\n" << dump.substr(0, 300);
    }
}

// A length is the decimal value of the text before its line end, wherever the digits stand in the
// field; a length that would step back is refused.
TEST(Meter6118Directory, LengthFieldsReadAsDecimalValues)
{
    meter6118::Setup setup;
    const struct {
        const char* text;
        bool converts;
    } cases[] = {
        {"      22", true}, {"22      ", true}, {"   22   ", true}, {"\t22", true},
        {"+22", true},      {"-22", false},     {"  x22", false},   {"        ", false},
    };
    for (const auto& c : cases) {
        // Each accepted text reads as 22, the true size of cSetup, so the next entry is found
        // where it stands. Leading blanks, a tab and a plus sign are skipped as in usual number
        // parsing; a text with no digits at its start gives no length.
        std::vector<M6118Block> blocks = setup.Blocks();
        blocks[0].text = c.text; // cSetup, 22 bytes
        blocks.push_back({"mBasic", meter6118::Timing(23, 80, 1600).bytes});
        const std::string dump = Dump("R.M34", meter6118::File("QM4834", blocks));
        EXPECT_EQ(!Refused(dump, "R.M34"), c.converts) << "\"" << c.text << "\"\n" << dump.substr(0, 300);
        if (c.converts) {
            EXPECT_TRUE(DumpHas(dump, "field 36 text \" 94.0 dB\"\n")) << c.text; // read from the block
        }
    }
}

// Packed dates: a year up to 1970 or a day or month of 0 or above 127 gives no time; every other
// date is carried by the calendar into the next month, day or hour.
TEST(Meter6118Header, PackedDatesBeyondTheirRangesAreCarried)
{
    // The six numbers are day, month, year, hour, minute and second. 31 February 2023 becomes 3
    // March, and 23:61:60 runs on to 00:02:00 of the next day, so 4 March. Day 127 of January 2024
    // passes the 31 + 29 + 31 + 30 = 121 days up to the end of April and lands on 6 May.
    struct Case {
        const char* what;
        int calibration[6];
        int start[6];
        const char* calibrationTime; // nullptr: no field 35
        const char* startTime;       // nullptr: no field 17
    } cases[] = {
        {"month 13",
         {5, 13, 2020, 9, 30, 0},
         {5, 3, 2024, 14, 22, 33},
         "2021-01-05 09:30:00.000",
         "2024-03-05 14:22:33.000"},
        {"hour 25",
         {1, 2, 2024, 9, 30, 0},
         {5, 3, 2024, 25, 22, 33},
         "2024-02-01 09:30:00.000",
         "2024-03-06 01:22:33.000"},
        {"day 31 of February, minute 61, second 60",
         {31, 2, 2023, 23, 61, 60},
         {127, 1, 2024, 0, 0, 0},
         "2023-03-04 00:02:00.000",
         "2024-05-06 00:00:00.000"},
        {"day 0, month 128", {0, 2, 2024, 9, 30, 0}, {5, 128, 2024, 14, 22, 33}, nullptr, nullptr},
        {"day 128, year 1970", {128, 2, 2024, 9, 30, 0}, {5, 3, 1970, 14, 22, 33}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        meter6118::Setup setup;
        const int* k = c.calibration;
        // The calibration date stands at byte 12 of cSetup and the start time at byte 12 of the
        // timing block: the same offset in two different blocks.
        setup.cSetup.Packed(12, k[0], k[1], k[2], k[3], k[4], k[5]);
        M6118Data timing = meter6118::Timing(23, 80, 1600);
        const int* t = c.start;
        timing.Packed(12, t[0], t[1], t[2], t[3], t[4], t[5]);
        const std::string dump = Dump("T.M34", Overall("QM4834", setup, {}, timing));
        // An unusable date costs only its own field. The document must still be made, or the
        // checks for absent fields below would pass on a refused file.
        ASSERT_TRUE(DumpHas(dump, "document \"T.M34\"")) << c.what << "\n" << dump;
        if (c.calibrationTime)
            EXPECT_TRUE(DumpHas(dump, std::string("field 35 time ") + c.calibrationTime + "\n"))
                << c.what << "\n"
                << dump;
        else
            EXPECT_FALSE(DumpHas(dump, "field 35 ")) << c.what << "\n" << dump;
        if (c.startTime) {
            EXPECT_TRUE(DumpHas(dump, std::string("field 17 time ") + c.startTime + "\n")) << c.what << "\n"
                                                                                           << dump;
            // The start time is stored twice, as field 17 and as a parameter of its own, and both
            // must carry the same adjusted time.
            EXPECT_TRUE(DumpHas(dump, std::string("param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time ") +
                                          c.startTime + "\n"))
                << c.what << "\n"
                << dump;
        } else {
            EXPECT_FALSE(DumpHas(dump, "field 17 ")) << c.what << "\n" << dump;
        }
    }
}

TEST(Meter6118Header, SerialNumbersRangeAndTiming)
{
    meter6118::Setup setup;
    // Both serial numbers are set to 0. One field is then left out and the other shows "0", so the
    // two zeros are not treated alike.
    setup.serial.U32(0, 0);
    setup.cInitial.U32(0, 0);
    setup.mSetup.U8(0, 7); // no range index: the corrections alone
    // The corrections are tenths of a decibel: 15 and 20 give 1.5 + 2.0 = 3.5 dB. With no range
    // added, that is the lower end of field 21, and the upper end lies 80 dB above it.
    setup.cSetup.U16(0, 15).U16(8, 20).Packed(12, 1, 1, 1970, 0, 0, 0);
    const std::string dump = Dump("H.M34", Overall("QM4834", setup, {}));
    EXPECT_FALSE(DumpHas(dump, "field 30 "));
    EXPECT_TRUE(DumpHas(dump, "field 31 text \"0\"\n"));
    EXPECT_TRUE(DumpHas(dump, "field 21 text \" 3.5-83.5 dB\"\n")) << dump;
    EXPECT_FALSE(DumpHas(dump, "field 35 ")); // a calibration in 1970 is not stored
    // Overload 80 of 1600 counts: 5 percent of the 10 s measured.
    EXPECT_TRUE(DumpHas(dump, "param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"));
    // Elapsed time is counted in steps of 1/160 s, so 1600 counts are 10 s. The end time is the
    // start plus this: 14:22:33 becomes 14:22:43.
    EXPECT_TRUE(DumpHas(dump, "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 10\n"));
    EXPECT_TRUE(DumpHas(dump, "field 18 time 2024-03-05 14:22:43.000\n"));

    // Nothing elapsed: no overload share.
    const std::string none = Dump("Z.M34", Overall("QM4834", meter6118::Setup(), {}, meter6118::Timing(23, 80, 0)));
    // The share is a quotient with the elapsed count below the line, so an elapsed 0 must be
    // caught before dividing.
    EXPECT_FALSE(DumpHas(none, "param (27,")) << none;
}

TEST(Meter6118Overall, ModuleDetectorsPeaksAndDistribution)
{
    meter6118::Setup setup;
    // The 14 levels differ by one tenth each, so a value read from the wrong offset shows up. A
    // level is its tenths plus the range base of 40 dB: 300 gives 30.0 + 40 = 70, and the last,
    // 313 at byte 26, gives 71.3.
    M6118Data dect1(50);
    for (int i = 0; i < 14; ++i)
        dect1.U16(2 * i, 300 + i);
    dect1.F32(28, 2.5f).F32(38, -1.0f).F32(42, 0.5f).F32(46, -0.5f);
    M6118Data peak(6);
    peak.U32(0, 12).U16(4, 1000);
    M6118Data dect2(16);
    dect2.U16(0, 10000).U16(2, -10000).U16(4, -5).U16(6, 0);
    // Seven bytes of header come first: 10 classes, of which 4 to 6 are stored. Their counts 1, 2
    // and 3 follow, two bytes each, then 16 bytes with the counts below (4), above (5) and in
    // total (15 = 4 + 5 + 1 + 2 + 3) and the lower limit 300, which is 30.0 dB. Ten classes of 0.5
    // dB reach up to 35. Classes that are not stored are filled with 0.
    M6118Data stat(7 + 3 * 2 + 16);
    stat.U16(0, 10).U16(2, 4).U16(4, 6).U8(6, 0).U16(7, 1).U16(9, 2).U16(11, 3);
    stat.U32(13, 4).U32(17, 5).U32(21, 15).U16(25, 300).U16(27, 0x0105);
    const std::string both = Overall("QM4835", setup,
                                     {{"Note", "ZR6118,QM4836"}, {"mDect1", dect1.bytes}, {"mDect2Peak", peak.bytes},
                                      {"mDect2", dect2.bytes}, {"mBBStat", stat.bytes}});
    const std::string dump = Dump("B.M35", both);
    EXPECT_TRUE(DumpHas(dump, "collection \"6118\""));
    // C3 96 is the UTF-8 form of the letter Ö, so the text must reach the dump as UTF-8. The
    // collection is still called 6118.
    EXPECT_TRUE(DumpHas(dump, "field 0 text \"6117-\xC3\x96ST\"\n")) << dump.substr(0, 400);
    EXPECT_TRUE(DumpHas(dump, "application-kind 13"));
    // Detector 1 A-weighted: every level, the sound exposure and the second dose at 42; the negative
    // floats are left out.
    EXPECT_TRUE(DumpHas(dump, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 70\n"));
    EXPECT_TRUE(DumpHas(dump, "param (16,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 71.3\n"));
    EXPECT_TRUE(DumpHas(dump, "param (32,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 2.5\n"));
    EXPECT_TRUE(DumpHas(dump, "param (112,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number 0.5\n"));
    EXPECT_FALSE(DumpHas(dump, "param (36,"));
    EXPECT_FALSE(DumpHas(dump, "param (112,2,2,"));
    // Peaks: the count and a level of 100 dB above the peak base of 43 dB.
    EXPECT_TRUE(DumpHas(dump, "param (11,4,0,2,-327,-327,-327) kind 2 sub-kind 5 number 12\n"));
    EXPECT_TRUE(DumpHas(dump, "param (14,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 143\n"));
    // Detector 2: 10000 and -10000 are not defined (absent), -5 is no value, 0 the base.
    EXPECT_FALSE(DumpHas(dump, "param (15,4,1,2,"));
    EXPECT_FALSE(DumpHas(dump, "param (15,4,4,2,"));
    // -327 is the number kept for "no value". It differs from a quantity that is not defined,
    // which gets no parameter at all.
    EXPECT_TRUE(DumpHas(dump, "param (17,4,4,2,-327,-327,-327) kind 2 sub-kind 5 number -327\n"));
    EXPECT_TRUE(DumpHas(dump, "param (18,4,4,2,-327,-327,-327) kind 2 sub-kind 5 number 40\n"));
    EXPECT_TRUE(
        DumpHas(dump, "param (22,2,3,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 4 above 5 total 15 "
                      "lower 30 upper 35 width 5 classes 0 0 0 0 1 2 3 0 0 0\n"))
        << dump;
    // The distribution is also offered as a function, under the same descriptor but with -1 in the
    // place after the fourth number.
    EXPECT_TRUE(DumpHas(dump, "param (22,2,3,2,-327,-1,-327) kind 2 sub-kind 5 function"));

    // A C-weighted detector 1 with a band-filter free file: no A-only values, the second doses stay.
    setup.mSetup.U8(31, 2);
    const std::string c = Dump("C.M34", Overall("QM4834", setup, {{"mDect1", dect1.bytes}}));
    for (const char* absent : {"param (20,", "param (35,", "param (21,", "param (16,", "param (32,", "param (36,"})
        EXPECT_FALSE(DumpHas(c, absent)) << absent;
    EXPECT_TRUE(DumpHas(c, "param (112,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number 0.5\n"));
    EXPECT_TRUE(DumpHas(c, "application-kind 12"));
    EXPECT_TRUE(DumpHas(c, "field 0 text \"6118\""));

    // A band filter (byte 4, the 20 Hz band) in a third-octave file: detector 1 in band 13.
    setup.mSetup.U8(31, 4).U8(53, 0);
    const std::string band = Dump("F.M34", Overall("QM4834", setup, {{"mDect1", dect1.bytes}}));
    EXPECT_TRUE(DumpHas(band, "param (15,1,1,4,13,-327,-327) kind 2 sub-kind 5 number 70\n")) << band;
    EXPECT_TRUE(DumpHas(band, "field 12 text \"20.0Hz\"\n"));

    // Class ranges outside the block add no distribution.
    for (const auto& [i0, i1] : {std::pair{6, 4}, std::pair{4, 10}, std::pair{-1, 2}}) {
        // Ten classes allow the indexes 0 to 9, with the first not above the last. 6 to 4 runs
        // backwards, 10 is one past the end and -1 lies before the start. Only the distribution is
        // dropped; the document must still be made.
        M6118Data bad = stat;
        bad.U16(2, i0).U16(4, i1);
        const std::string d = Dump("S.M34", Overall("QM4834", meter6118::Setup(), {{"mBBStat", bad.bytes}}));
        EXPECT_TRUE(DumpHas(d, "document \"S.M34\"")) << i0 << " " << i1;
        EXPECT_FALSE(DumpHas(d, "sub-kind 2 statistic")) << i0 << " " << i1;
    }
    // The full block takes 7 + 6 + 16 = 29 bytes. At 28 the last field is incomplete, and nothing
    // of the distribution may be shown.
    M6118Data cut = stat;
    cut.bytes.resize(7 + 6 + 15);
    EXPECT_FALSE(
        DumpHas(Dump("T.M34", Overall("QM4834", meter6118::Setup(), {{"mBBStat", cut.bytes}})), "statistic"));
}

TEST(Meter6118Spectrum, OctaveAndThirdOctaveBands)
{
    // Three tables of 29 bands start at bytes 4, 62 and 120. Each is 58 bytes long and runs from
    // band 41 down to band 13, so band 13 of the first table stands at 4 + 2 * 28 = 60. The third
    // table ends at byte 178, the size of the block.
    M6118Data spectrum(178);
    for (int n = 13; n <= 41; ++n) {
        spectrum.U16(4 + 2 * (41 - n), 10000);
        spectrum.U16(62 + 2 * (41 - n), 10000);
        spectrum.U16(120 + 2 * (41 - n), n == 30 ? -1 : 10000);
    }
    // The number of values is three tables times the bands shown: 9 octaves (5 to 13) give 27, 29
    // third octaves (13 to 41) give 87. The level 10000 is an ordinary one here: 1000.0 + 40 =
    // 1040, unlike in the detector blocks, where it means not defined.
    const struct {
        int bandwidth;
        int values;
        const char* equivalent;
        const char* minimum;
    } cases[] = {
        {1, 27, "param (15,1,1,3,5,-327,-327) kind 2 sub-kind 5 number 1040\n",
         "param (18,1,3,3,13,-327,-327) kind 2 sub-kind 5 number -327\n"},
        {0, 87, "param (15,1,1,4,13,-327,-327) kind 2 sub-kind 5 number 1040\n",
         "param (18,1,3,4,41,-327,-327) kind 2 sub-kind 5 number -327\n"},
        {2, 87, "param (15,1,1,2,41,-327,-327) kind 2 sub-kind 5 number 1040\n",
         "param (18,1,3,2,13,-327,-327) kind 2 sub-kind 5 number -327\n"},
    };
    for (const auto& c : cases) {
        meter6118::Setup setup;
        // Byte 53 is the bandwidth under test. The other bytes are the same in each case, so the
        // texts of fields 109, 110 and 112 must not depend on the bandwidth.
        setup.mSetup.U8(53, static_cast<unsigned>(c.bandwidth)).U8(69, 32).U8(70, 4).U8(71, 3).U8(72, 0).U8(77, 1);
        const std::string dump = Dump("O.M32", Overall("QM4832", setup, {{"mSpectrum", spectrum.bytes}}));
        // The 6 added to the band values are the single numbers the document holds besides its
        // spectra. Each of the three tables also gives one function.
        EXPECT_EQ(DumpCount(dump, "kind 2 sub-kind 5 number"), c.values + 6) << c.bandwidth << "\n" << dump;
        EXPECT_EQ(DumpCount(dump, "kind 2 sub-kind 6 function"), 3) << c.bandwidth;
        EXPECT_TRUE(DumpHas(dump, c.equivalent)) << c.bandwidth;
        EXPECT_TRUE(DumpHas(dump, c.minimum)) << c.bandwidth;
        EXPECT_TRUE(DumpHas(dump, "application-kind 10"));
        EXPECT_TRUE(DumpHas(dump, "field 109 text \"3\"\n"));
        EXPECT_TRUE(DumpHas(dump, "field 110 text \"Optimized 0.5 dB\"\n"));
        EXPECT_TRUE(DumpHas(dump, "field 112 text \"20-12.5kHz\"\n")) << dump.substr(0, 1200);
    }
}

// ---- logging files ----

std::string Records(meter6118::Logging& file, const std::vector<std::pair<std::uint8_t, std::vector<std::uint32_t>>>& rows)
{
    for (const auto& [flags, values] : rows)
        file.Add(flags, values);
    return file.Bytes();
}

TEST(Meter6118Logging, RecordCountFromTheFileLength)
{
    // A record is one flag byte plus three values of 2 bytes, 7 in all, and 2 further bytes follow
    // every tenth record. The file therefore ends with 2 bytes behind record 100. Cutting 1 or 2
    // bytes loses no record; the third cut byte belongs to record 100, which leaves 99 whole ones.
    const struct {
        std::size_t cut;
        int records;
    } cases[] = {{0, 100}, {1, 100}, {2, 100}, {3, 99}};
    for (const auto& c : cases) {
        meter6118::Logging file;
        file.quantities = {{17, 2}, {2, 2}, {32, 2}}; // records of 7 bytes
        for (int k = 0; k < 100; ++k)
            file.Add(0, {static_cast<std::uint32_t>(k), 1, 2});
        std::string bytes = file.Bytes();
        bytes.resize(bytes.size() - c.cut);
        const std::string dump = Dump("N.M33", bytes);
        EXPECT_TRUE(DumpHas(dump, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number " +
                                      std::to_string(c.records) + "\n"))
            << c.cut;
    }
}

TEST(Meter6118Logging, TheProgressStepsOncePerRecordAndAHeldFileIsInUse)
{
    meter6118::Logging file;
    file.quantities = {{17, 2}, {2, 2}, {32, 2}};
    for (int k = 0; k < 25; ++k)
        file.Add(0, {static_cast<std::uint32_t>(k), 1, 2});
    const std::string bytes = file.Bytes();
    const std::string dump = Dump("P.M33", bytes, "--progress");
    // 25 records give the range 0..24, and one step per record leaves the position at 25, one past
    // the last index. The dump also tells that the progress display was closed again.
    EXPECT_TRUE(DumpHas(
        dump, "messages\n  \"Opening P.M33:\"\nprogress \"Opening P.M33:\" range 0..24 at 25 closed\n"))
        << dump.substr(dump.find("messages"));
    // No record, no progress.
    meter6118::Logging empty;
    EXPECT_FALSE(DumpHas(Dump("E.M33", Records(empty, {}), "--progress"), "progress"));

    // Another process holds the file: the message says so, and nothing else is shown or made.
    EXPECT_EQ(Dump("H.M33", bytes, "--held"), "messages\n  \"File already in use: H.M33\"\n");
    EXPECT_EQ(Dump("H.M34", Overall("QM4834", meter6118::Setup(), {}), "--held"),
              "messages\n  \"File already in use: H.M34\"\n");
}

TEST(Meter6118Logging, DistributionMarkersPeaksAndOverloads)
{
    meter6118::Logging file;
    file.setup.mSetup.U8(0, 2); // range base and lower limit 20 dB
    // The interval is given in milliseconds: four records of 500 ms make up the 2 s of the overall
    // timing.
    file.setup.mSetup.U32(54, 500);
    file.overAll = meter6118::Timing(63, 0, 2 * 160); // 2 s: the last interval is 0.5 s
    file.quantities = {{17, 2}, {35, 2}, {30, 4}, {9, 2}};
    // Negative levels are masked to 16 bits because the rows take 32-bit values while the quantity
    // is 2 bytes wide. The levels 0 and -3 count in the first class, -6 counts as below, and 805
    // is 20 + 80.5 = 100.5 dB, the upper limit, and counts as above. That makes 2 + 1 + 1 = 4.
    const std::string bytes = Records(file, {{0x05, {0, 8775, 80, 10000}},
                                             {0x00, {static_cast<std::uint32_t>(-3 & 0xFFFF), 0, 40, 7}},
                                             {0x40, {static_cast<std::uint32_t>(-6 & 0xFFFF), 0, 0, 0xFFFF}},
                                             {0xA0, {805, 0, 80, 0}}});
    // The peaks start 3 dB above the range base, at 23 dB, which is what a stored 0 gives. 8775
    // would give 877.5 + 23 = 900.5 dB and becomes -327.
    const std::string dump = Dump("L.M33", bytes);
    EXPECT_TRUE(DumpHas(dump, "statistic below 1 above 1 total 4 lower 20 upper 100.5 width 5 classes 2 0 0"))
        << dump;
    // The peak level decoding to 900.5 dB is no value.
    EXPECT_TRUE(DumpHas(
        dump, "param (14,4,1,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 -327\n      1 23\n"));
    // 80/160 s of 0.5 s is 100 percent.
    EXPECT_TRUE(
        DumpHas(dump, "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 100\n      1 50\n"
                      "      2 0\n      3 100\n"))
        << dump;
    // 10000 is not defined and leaves its entry unset (0), -1 is no value.
    EXPECT_TRUE(
        DumpHas(dump, "param (18,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 0\n      1 20.7\n"
                      "      2 -327\n      3 20\n"));
    // Bit 0x40 of record 2 gives the overload marker. The 0x05 of record 0 is two bits, 0x01 for
    // Exclude and 0x04 for Specific 2, so one record can open several markers. The 0xA0 of the
    // last record must add neither marker 6 nor 7.
    EXPECT_TRUE(DumpHas(dump, "markers 1 \"Overload\" 1\n      range 2 2 \"\"\n"));
    EXPECT_TRUE(DumpHas(dump, "markers 3 \"Exclude\" 1\n      range 0 0 \"\"\n"));
    EXPECT_TRUE(DumpHas(dump, "markers 5 \"Specific 2\" 1\n      range 0 0 \"\"\n"));
    EXPECT_FALSE(DumpHas(dump, "markers 6 ") || DumpHas(dump, "markers 7 "));

    // An interval of 0 stores no overload share: the entries stay unset (0).
    meter6118::Logging still;
    still.setup.mSetup.U32(54, 0);
    still.overAll = meter6118::Timing(63, 0, 0);
    still.quantities = {{30, 4}};
    const std::string zero = Dump("Z.M33", Records(still, {{0, {80}}, {0, {80}}}));
    EXPECT_TRUE(
        DumpHas(zero, "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 2\n      0 0\n      1 0\n"))
        << zero;
}

TEST(Meter6118Logging, FlaggedRecordsOfACutFileGiveTheRangesOfTheWholeRecords)
{
    meter6118::Logging file;
    file.quantities = {{17, 2}};
    // Neighbouring records with the same flag join into one range. Records 0 to 11 and 21 to 29
    // are excluded, 12 to 20 overloaded. The ranges run across the extra bytes behind records 9
    // and 19, which must not be taken for flags.
    for (int k = 0; k < 30; ++k)
        file.Add(k < 12 || k > 20 ? 0x01 : 0x40, {static_cast<std::uint32_t>(k)});
    std::string bytes = file.Bytes();
    // Two of the three bytes cut are those behind record 29, the third is its last data byte. Only
    // records 0 to 28 are whole, so the last range ends at 28 and not at 29.
    bytes.resize(bytes.size() - 3); // the last record is cut (behind it lie 2 bytes after every tenth)
    const std::string dump = Dump("C.M33", bytes);
    EXPECT_TRUE(DumpHas(dump, "markers 1 \"Overload\" 1\n      range 12 20 \"\"\n")) << dump;
    EXPECT_TRUE(DumpHas(dump, "markers 3 \"Exclude\" 2\n      range 0 11 \"\"\n      range 21 28 \"\"\n"))
        << dump;
}

TEST(Meter6118Logging, OverallResultsAndVersions)
{
    meter6118::Logging file;
    // Levels use the base of 40 dB and the peak that of 43: 500 gives 90, 600 gives 100, 800 gives
    // 120, while the peak 700 gives 70 + 43 = 113.
    file.overAll.U16(23, 500).U16(39, 600).U32(55, 3).U16(59, 700).U16(61, 800);
    const std::string v2 = Dump("V.M33", Records(file, {}));
    EXPECT_TRUE(DumpHas(v2, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 90\n"));
    EXPECT_TRUE(DumpHas(v2, "param (15,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 100\n"));
    EXPECT_TRUE(DumpHas(v2, "param (20,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number 120\n"));
    EXPECT_TRUE(DumpHas(v2, "param (14,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 113\n"));
    EXPECT_TRUE(DumpHas(v2, "param (11,4,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"));
    // No whole record: the overall document alone.
    EXPECT_FALSE(DumpHas(v2, "CProfileDoc"));
    // The same bytes are written again under version 1. The value at byte 61 is still there but
    // must not be read, so parameter 20 disappears.
    file.overAllVersion = 1;
    EXPECT_FALSE(DumpHas(Dump("W.M33", Records(file, {})), "param (20,"));
}

TEST(Meter6118Logging, LoggingSetUpsThatCannotBeRead)
{
    // The widths of the quantities add up to the record length and place each value. A list that
    // breaks the limits would shift everything read after it, so the whole file is refused instead
    // of one column. Twelve quantities are the most a file may have, and a level needs 2 bytes.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> quantities;
    } cases[] = {
        {"thirteen quantities", std::vector<std::pair<int, int>>(13, {17, 2})},
        {"an index past the table", {{36, 2}}},
        {"a count narrower than its value", {{31, 2}}},
        {"a level narrower than its value", {{17, 1}}},
    };
    for (const auto& c : cases) {
        meter6118::Logging file;
        file.quantities = c.quantities;
        const std::string dump = Dump("Q.M33", Records(file, {{0, {1}}, {0, {2}}}));
        EXPECT_TRUE(Refused(dump, "Q.M33")) << c.what << "\n" << dump.substr(0, 300);
    }
}

TEST(Meter6118Logging, RecordingsAttachedWhenARecordSaysSoundWasRecorded)
{
    testenv::TempDir recorder;
    CMainApp& app = GetMainApp();
    // The tool is a process of its own and learns the recording folder only from the stored
    // settings, so they must be written before it runs.
    app.WriteProfileString("SoundRecorder", "RecordingPath", (recorder.path().string() + "/").c_str(), true, false);
    // The start of the recording is read from its name, 14:22:35. With records of 1 s, 2 s after
    // the start and 5 s of sound cover records 2 to 6, the range expected below.
    const std::filesystem::path wave = recorder.path() / "ZR20240305142235.wav"; // 2 s after the start, 5 s long
    testenv::WriteFileBytes(wave, wavefile::Bytes(5));
    struct Case {
        std::uint8_t flags; // of the first record
        int asked, storage;
        std::string answer, question, range;
    };
    const std::string locked = "  sound file path locked \"" + recorder.path().string() + "/\"\n";
    const std::string attached = "      range 2 6 \"\" file \"ZR20240305142235.wav\" \"" + wave.string() + "\" embedded ";
    // A stored Embed of 0 gives "embedded 1" and a stored 1 gives "embedded 0". In the third case
    // nothing was asked before, so the question appears, and its answer 0 wins over the stored 1.
    // The last case has no sound bit: no marker is made and no question is put, although none was
    // asked yet.
    const Case cases[] = {
        {0x04, 1, 0, "1", "", attached + "1"},
        {0x04, 1, 1, "0", "", attached + "0"},
        {0x04, 0, 1, "0", locked, attached + "1"},
        {0x01, 0, 0, "0", "", ""},
    };
    for (const Case& c : cases) {
        // Both settings are written anew for each case, because an import that puts the question
        // changes them for the next one.
        app.WriteProfileInt("Path", "ASKEDFORPATH", c.asked, false, true);
        app.WriteProfileInt("Path", "Embed", c.storage, false, true);
        meter6118::Logging file;
        std::vector<std::pair<std::uint8_t, std::vector<std::uint32_t>>> rows(20, {0, {500}});
        // Only the first record carries the flag, yet the marker starts at record 2: the flag
        // starts the search for recordings, and the time in the file name sets the place.
        rows[0].first = c.flags;
        testenv::TempDir dir;
        testenv::WriteFileBytes(dir / "S.M33", Records(file, rows));
        const std::string command = std::string(IMPORT_DUMP) + " --sound-answer " + c.answer + " " +
                                    (dir / "S.M33").string() + " > " + (dir / "dump.txt").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string dump = testenv::ReadFileBytes(dir / "dump.txt");
        const std::string trace = std::to_string(c.flags) + " asked " + std::to_string(c.asked);
        EXPECT_EQ(DumpHas(dump, "markers 13 "), !c.range.empty()) << trace << "\n" << dump;
        if (!c.range.empty()) {
            EXPECT_TRUE(DumpHas(dump, c.range)) << trace << "\n" << dump;
        }
        EXPECT_EQ(DumpHas(dump, "sound file path"), !c.question.empty()) << trace;
        if (!c.question.empty()) {
            EXPECT_TRUE(DumpHas(dump, c.question)) << trace;
            // Once the question was put, the tool has stored that it was, so the next import does
            // not ask again.
            EXPECT_EQ(app.GetProfileInt("Path", "ASKEDFORPATH", 0, false, true), 1);
        }
    }
}

#ifdef METER_M33
TEST(Meter6118Logging, TheWritersFilesAndTheirDamage)
{
    testenv::TempDir dir;
    const struct {
        const char* damage;
        bool converts;
    } cases[] = {{"", true}, {"cut", false}, {"no-serial", false}, {"zero-length", false}, {"narrow", false},
                 {"many", false}};
    // Each pass writes the same path again, with 1000 records at 250 ms. The undamaged file must
    // show both numbers, the interval as 0.25 s.
    for (const auto& c : cases) {
        const std::string file = (dir / "W.M33").string();
        const std::string command = std::string(METER_M33) + " " + file + " 1000 250 " + c.damage;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string dump = Dump("W.M33", testenv::ReadFileBytes(file));
        EXPECT_EQ(!Refused(dump, "W.M33"), c.converts) << c.damage;
        if (c.converts) {
            EXPECT_TRUE(DumpHas(dump, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1000\n"));
            EXPECT_TRUE(DumpHas(dump, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0.25\n"));
        }
    }
}
#endif

TEST(Meter6118Header, GpsTextFromTheGpsBlock)
{
    M6118Data gps(45);
    // Latitude takes bytes 15 to 23 and longitude 24 to 32: degrees, minutes, seconds as a float,
    // then the letter. Precision stands at 37 and altitude at 41. 59.96 seconds print as 60.0 with
    // no carry into the minutes, and 'w' comes out as W while 'x', which names no hemisphere,
    // stays as it is.
    gps.Packed(0, 3, 4, 2024, 10, 20, 30).U16(15, 52).U16(17, 7).F32(19, 3.25f).U8(23, 'x');
    gps.U16(24, 13).U16(26, 24).F32(28, 59.96f).U8(32, 'w').F32(37, 2.5f).F32(41, 123.5f);
    const std::string dump = Dump("G.M34", Overall("QM4834", meter6118::Setup(), {{"GPS", gps.bytes}}));
    // The literal is split after the degree sign because a hex escape takes in every hex digit
    // that follows: \xB0 and 07 in one literal would be read as a single, too large character.
    const std::string latitude = "Latitude:   52\xC2\xB0"
                                 "07'03.2'' x";
    EXPECT_TRUE(DumpHas(dump, latitude)) << dump;
    EXPECT_TRUE(DumpHas(dump, "Longitude:   13\xC2\xB0"
                              "24'60.0'' W"))
        << dump;
    EXPECT_TRUE(DumpHas(dump, "Altitude:   123.5 m")) << dump;
    EXPECT_TRUE(DumpHas(dump, "Precision:     2.5 m")) << dump;
    // A receiver without a fix (no date): no text.
    M6118Data unset(45);
    EXPECT_FALSE(DumpHas(Dump("H.M34", Overall("QM4834", meter6118::Setup(), {{"GPS", unset.bytes}})),
                         "GPS Information"));
}

} // namespace

#endif

// The conversion entries as a caller meets them: each reads the file it is given, and a subclass can
// replace the directory reader and the entries.
#include "convert/convert_6118.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/param_def.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"

namespace {

// Watches the converter from a subclass. ReadBlockNames notes the length it is given and then does
// the normal work, so conversions still succeed. ConvertQM4832 replaces the entry completely: it
// keeps the path, opens nothing and returns null.
class TracedConverter : public CConvert6118 {
public:
    bool ReadBlockNames(std::uint32_t length) override
    {
        lengths.push_back(length);
        return CConvert6118::ReadBlockNames(length);
    }
    CInstrumentDoc* ConvertQM4832(CZRViewCollection*, CMeasurementInfo*, const std::string& path,
                                  const std::string&) override
    {
        replacedPath = path;
        return nullptr;
    }
    std::vector<std::uint32_t> lengths;
    std::string replacedPath;
};

TEST(Meter6118Members, EntriesReadTheirFileAndCanBeReplaced)
{
    CMainDoc project;
    // The project lives on the stack, so the document must not delete itself when it is closed.
    project.m_bAutoDelete = false;
    // The application and the attached-file list now point to this local project. Both pointers
    // are reset at the end, before the project goes out of scope.
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    ASSERT_TRUE(project.OnNewDocument());
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    testenv::TempDir dir;
    std::vector<meter6118::Block> blocks = meter6118::Setup().Blocks();
    blocks.push_back({"mBasic", meter6118::Timing(23, 80, 1600).bytes});
    const std::string bytes = meter6118::File("QM4834", blocks);
    const std::string path = (dir / "A.M34").string();
    testenv::WriteFileBytes(dir / "A.M34", bytes);

    TracedConverter traced;
    // The calls go through a reference to the base class, so the replaced methods are reached only
    // if they are virtual.
    CConvert6118& converter = traced;
    auto* collection = new CZRViewCollection(bucket, "6118", 307, 307);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    EXPECT_NE(converter.ConvertQM4834(collection, info, path, "A"), nullptr);
    // The list must hold exactly one entry: the directory was read once, with the length of the
    // whole file.
    EXPECT_EQ(traced.lengths, std::vector<std::uint32_t>{static_cast<std::uint32_t>(bytes.size())});
    // The path names a QM4834 file, but the replacement never opens it; the null and the noted
    // path show that it ran.
    EXPECT_EQ(converter.ConvertQM4832(collection, info, path, "A"), nullptr);
    EXPECT_EQ(traced.replacedPath, path);
    // A file that is not there: nothing, and no word of a file in use.
    EXPECT_EQ(converter.ConvertQM4833(collection, info, (dir / "none.M33").string(), "B"), nullptr);
    EXPECT_FALSE(converter.InUseShown());
    collection->OnDelete();

    // Floats are big-endian singles handed back as doubles.
    static_assert(std::is_same_v<decltype(converter.GetFloat(std::string_view(), 0)), double>);
    // These four bytes are the single nearest to pi. Widening a float to double is exact, so the
    // two sides can be compared without a tolerance.
    EXPECT_EQ(converter.GetFloat(std::string("\x40\x49\x0f\xdb", 4), 0),
              static_cast<double>(3.14159274101257324f));

    // The GPS text and the level distribution are read where the caller says.
    meter6118::Data gps(48);
    // Each field stands 3 bytes later than in a GPS block read from its start, and the same 3 is
    // passed as the offset. An offset that was ignored would give other degrees and minutes.
    gps.Packed(3, 3, 4, 2024, 10, 20, 30).U16(18, 52).U16(20, 7).F32(22, 3.25f).U8(26, 'S');
    gps.U16(27, 13).U16(29, 24).F32(31, 59.5f).U8(35, 'e').F32(40, 2.5f).F32(44, 123.5f);
    CMeasurementInfo gpsInfo;
    converter.FormatGpsText(&gpsInfo, gps.bytes, 3);
    EXPECT_NE(gpsInfo.GetText(2).find("Latitude:   52\xC2\xB0"
                                      "07'03.2'' S\r\n"),
              std::string::npos)
        << gpsInfo.GetText(2);

    meter6118::Data stat(7 + 3 * 2 + 16);
    stat.U16(0, 10).U16(2, 4).U16(4, 6).U8(6, 0).U16(7, 1).U16(9, 2).U16(11, 3);
    stat.U32(13, 4).U32(17, 5).U32(21, 15).U16(25, 300).U16(27, 0x0105);
    std::vector<meter6118::Block> withStat = blocks;
    withStat.push_back({"mBBStat", stat.bytes});
    // The content is set from memory here, without a path. ReadBlockNames has to follow, since
    // Offset6118 can only tell where mBBStat lies once the directory of this content was read.
    converter.SetFile(meter6118::File("QM4834", withStat));
    const std::uint32_t length = static_cast<std::uint32_t>(CConvert6118::kContentBytes);
    ASSERT_TRUE(converter.ReadBlockNames(length));
    CInstrumentData data;
    const CParamDef def(22, 2, 3, 2, -327);
    // The factor 0.1 turns the stored tenths into decibels. The total is looked up with the same
    // definition the block was read under.
    ASSERT_TRUE(traced.ReadStatisticBlock(&data, def, traced.Offset6118(CConvert6118::mBBStat), 0.1));
    EXPECT_NE(data.FindExact(def, CParamDesc::pkTotal, CParamDesc::pskStatistic), nullptr);
    // Not at a distribution: its class range does not hold.
    EXPECT_FALSE(traced.ReadStatisticBlock(&data, CParamDef(22, 2, 2, 2, -327),
                                           traced.Offset6118(CConvert6118::cSetup), 0.1));

    // The global pointers are cleared while the project still exists, so later tests do not find a
    // destroyed one.
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}

} // namespace
