// The logging module's extended files: the record walk, the store selections, and what files written
// by the synthetic writer (tests/tools/logging_ext_file.h) become through the import-dump tool: gaps,
// fast samples, markers, totals, damaged and hostile files, and a project saved and opened again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "import/convert_qm4942_ext.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/history.h"
#include "values/number.h"
#include "tests/support/project_in_memory.h"
#include "tests/support/test_env.h"
#include "tests/tools/logging_ext_file.h"
#include "tests/tools/wave_file.h"

namespace fs = std::filesystem;
using loggingext::Options;

namespace {

// This is a plain search without patterns, so blanks, quotes and line ends in the expected text
// count. Callers use them to pin the indentation, the end of a number or the order of neighbouring
// lines.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

#ifdef IMPORT_DUMP
// The bytes go to a temporary folder under the name M.S1D, and what the tool prints is returned as
// text. The name must stay, because the section helpers and the expected messages below search for
// it. With reopen set, the tool prints the project after it was saved and opened again.
std::string DumpOf(const std::string& bytes, bool reopen = false)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "M.S1D", bytes);
    const std::string command = std::string(IMPORT_DUMP) + (reopen ? " --reopen " : " ") +
                                (dir.path() / "M.S1D").string() + " > " + (dir.path() / "out.txt").string();
    // The tool must exit with 0 for refused files too, so refusal has to be read from the dump's
    // text. A crash in the tool shows here as a failed expectation.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

// The lines of a dump from the one holding start up to the next line as little indented.
std::string Section(const std::string& dump, const std::string& start)
{
    const std::size_t at = dump.find(start);
    if (at == std::string::npos)
        return {};
    // On the first line rfind finds no line end and returns npos, and npos + 1 wraps to 0, which
    // is the right start.
    const std::size_t lineStart = dump.rfind('\n', at) + 1;
    // The characters before the match are taken as the line's indentation, so start has to be the
    // first text on its line.
    const std::size_t indent = at - lineStart;
    std::size_t end = dump.find('\n', at);
    // Each round looks at the line after end and takes it in only when it is indented deeper than
    // the first. With the match at column 2, lines with 4 blanks stay, and the next line with 2
    // blanks, or an empty one, stops the walk.
    while (end != std::string::npos && end + 1 < dump.size()) {
        std::size_t blanks = 0;
        while (end + 1 + blanks < dump.size() && dump[end + 1 + blanks] == ' ')
            ++blanks;
        if (blanks <= indent)
            break;
        end = dump.find('\n', end + 1);
    }
    // The line end of the last line kept is included, so expected texts ending in a line end also
    // match at the end of a section. Without a final line end the rest of the dump is returned.
    return dump.substr(lineStart, end == std::string::npos ? std::string::npos : end + 1 - lineStart);
}

// The closing quote after the name keeps the fast document from matching, and the class tells this
// document from the totals, which have the same title. The result is empty when the dump has no
// such document.
std::string Profile(const std::string& dump)
{
    return Section(dump, "document \"M.S1D\" class CProfileDoc");
}
std::string Fast(const std::string& dump)
{
    return Section(dump, "document \"M.S1D - Fast Logged\"");
}
std::string Totals(const std::string& dump)
{
    return Section(dump, "document \"M.S1D\" class CTotalDoc");
}
#endif

} // namespace

TEST(ExtendedLoggingWalk, HeaderLinesGiveNamesLengthsAndVersions)
{
    const std::string meas400(400, '\0');
    // One window of bytes and what the walk must make of it. The last three values are compared
    // only when the walk succeeds; version and size stay 0 when the window has no CMeasPar record.
    struct Case {
        std::string window;
        bool walks;
        std::int32_t version;
        std::uint32_t measSize;
        std::int32_t layout;
    };
    // A record is a line with name, version and length, followed by that many bytes. Here the
    // length 4 covers the four zeros, and this record closes the walk.
    const std::string e = "E 1 4\n0000";
    // In the third window the walk steps over the 3 bytes "abc" and then accepts several blanks
    // before 400. The calibration record selects layout 3 with 104 bytes and 2 with 64, and 2 is
    // also the result without such a record.
    const std::vector<Case> cases = {
        {"ZR6150 QM4942 1 2 \nCMeasPar 9 400\n" + meas400 + e, true, 9, 400, 2},
        {"ZR6150 QM4942 1 2 \nCMeasPar 15 400\n" + meas400 + e, true, 15, 400, 2},
        // Walked from the start without the header line; an unknown record is stepped over.
        {"XYZ 1 3\nabcCMeasPar 15   400\n" + meas400 + e, true, 15, 400, 2},
        {"CCalibrationSetup 1 104\n" + std::string(104, '\0') + e, true, 0, 0, 3},
        {"CCalibrationSetup 1 64\n" + std::string(64, '\0') + e, true, 0, 0, 2},
        // The length's digits up to the first other character.
        {"CMeasPar 15 400x\n" + meas400 + e, true, 15, 400, 2},
        // A header line over 50 characters, a length that begins with no digit, a length of 0.
        {std::string(60, 'N') + " 1 4\n0000" + e, false, 0, 0, 2},
        {"CMeasPar 15 x400\n" + meas400 + e, false, 0, 0, 2},
        {"CMeasPar 15 0\n" + e, false, 0, 0, 2},
    };
    for (const Case& c : cases) {
        CConvertQM4942Ext x;
        EXPECT_EQ(x.ParseBlocks(c.window, static_cast<std::uint32_t>(c.window.size())), c.walks) << c.window.substr(0, 40);
        // After a failed walk nothing is promised about the values, so they are not compared.
        if (!c.walks)
            continue;
        EXPECT_EQ(x.GetMeasParVersion(), c.version);
        EXPECT_EQ(x.RecordSize(CConvertQM4942Ext::rMeasPar), c.measSize);
        EXPECT_EQ(x.CalibrationLayout(), c.layout);
        EXPECT_TRUE(x.HasRecord(CConvertQM4942Ext::rE));
    }
    // "E" ends the walk though records follow it; a record cut by the window holds what is there.
    const std::string after = "E 1 4\n0000AUX 1 40\n" + std::string(40, '\0');
    // One converter does both walks below. The second must forget the records of the first, which
    // is why the last check expects no "E" although the first window had one.
    CConvertQM4942Ext x;
    ASSERT_TRUE(x.ParseBlocks(after, static_cast<std::uint32_t>(after.size())));
    EXPECT_FALSE(x.HasRecord(CConvertQM4942Ext::rAux));
    const std::string cut = "AUX 1 40\n" + std::string(10, '\0');
    ASSERT_TRUE(x.ParseBlocks(cut, static_cast<std::uint32_t>(cut.size())));
    // The line announces 40 bytes but only 10 follow, and the size reported is the 10 that can be
    // read.
    EXPECT_EQ(x.RecordSize(CConvertQM4942Ext::rAux), 10u);
    EXPECT_FALSE(x.HasRecord(CConvertQM4942Ext::rE));
}

TEST(ExtendedLoggingWalk, StoreSelectionsPutEachLevelIntoItsList)
{
    // kList[level][sel1][sel2]: 0 none, 1 profile logging, 2 second logging, 3 both.
    constexpr int kList[3][4][4] = {
        {{3, 1, 1, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 2, 2, 1}},
        {{3, 3, 1, 1}, {3, 3, 1, 1}, {2, 2, 0, 1}, {2, 2, 2, 1}},
        {{3, 3, 3, 1}, {3, 3, 3, 1}, {3, 3, 3, 1}, {2, 2, 2, 1}},
    };
    // All 48 combinations are compared. As a check when changing the table: sel2 of 3 gives 1 in
    // every row, and sel1 of 3 with any other sel2 gives 2, whatever the level.
    for (int level = 0; level < 3; ++level)
        for (int sel1 = 0; sel1 < 4; ++sel1)
            for (int sel2 = 0; sel2 < 4; ++sel2)
                EXPECT_EQ(CConvertQM4942Ext::Classify(level, sel1, sel2), kList[level][sel1][sel2])
                    << level << " " << sel1 << " " << sel2;
    // The class is a set of bits: 1 puts a parameter into list 0, profile logging, and 2 into list
    // 1, second logging, so 3 is in both and 0 in neither.
    EXPECT_TRUE(CConvertQM4942Ext::IsListed(3, 0) && CConvertQM4942Ext::IsListed(3, 1));
    EXPECT_TRUE(CConvertQM4942Ext::IsListed(1, 0) && !CConvertQM4942Ext::IsListed(1, 1));
    EXPECT_TRUE(!CConvertQM4942Ext::IsListed(2, 0) && CConvertQM4942Ext::IsListed(2, 1));
    EXPECT_FALSE(CConvertQM4942Ext::IsListed(0, 0) || CConvertQM4942Ext::IsListed(0, 1));
}

// This covers the overload that remembers the class for a parameter. The four cases take one value
// of each kind from the table above, for example level 1 with selections 2 and 0, which gives 2
// and so only the second list.
TEST(ExtendedLoggingWalk, AClassifiedParameterIsWrittenFromTheSetsOfItsList)
{
    CInstrumentData data;
    CConvertQM4942Ext converter;
    const struct {
        int level, sel1, sel2;
        bool profile, second;
    } cases[] = {
        {2, 0, 3, true, false}, {1, 2, 0, false, true}, {2, 0, 0, true, true}, {0, 1, 1, false, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The loop index goes into the definition so that the four parameters differ and each
        // keeps its own class.
        CParamDesc* p = data.AddParam(CParamDef(15, 2, 1, 3, static_cast<int>(i)), CParamDesc::pkHistory,
                                      CParamDesc::pskNumber);
        converter.Classify(p, c.level, c.sel1, c.sel2);
        EXPECT_EQ(converter.IsListed(p, 0), c.profile) << i;
        EXPECT_EQ(converter.IsListed(p, 1), c.second) << i;
    }
    // A parameter that was never classified must count as being in no list, and a null pointer is
    // accepted and answered the same way.
    CParamDesc* never = data.AddParam(CParamDef(17, 2, 2), CParamDesc::pkHistory, CParamDesc::pskNumber);
    EXPECT_FALSE(converter.IsListed(never, 0) || converter.IsListed(never, 1));
    EXPECT_FALSE(converter.IsListed(nullptr, 0));
}

TEST(ExtendedLoggingWalk, ADerivedConverterSuppliesItsOwnConversion)
{
    // Overriding one Convert hides the base's other overloads of that name, so the using
    // declaration brings them back into view.
    struct Derived : CConvertQM4942Ext {
        using CConvertQM4942Ext::Convert;
        std::string asked;
        CInstrumentDoc* Convert(CZRViewCollection*, CMeasurementInfo*, const std::string& path,
                                const std::string&, std::int32_t* noData) override
        {
            asked = path;
            *noData = 1;
            return nullptr;
        }
    } derived;
    // The call goes through a reference to the base, so it reaches the derived conversion only by
    // virtual dispatch. That is the way code knowing only the base would call it.
    CConvertQM4942Ext& converter = derived;
    std::int32_t noData = 0;
    EXPECT_EQ(converter.Convert(nullptr, nullptr, "A.S1D", "A", &noData), nullptr);
    EXPECT_EQ(derived.asked, "A.S1D");
    EXPECT_EQ(noData, 1);
}

#ifdef IMPORT_DUMP
TEST(ExtendedLoggingImport, ProfileLoggingOnlyHasNoSecondLoggingAndLowerModesAreRefused)
{
    Options o;
    std::string dump = DumpOf(loggingext::File(o));
    // Both lines stand in one expected text, so their order and the absence of anything between
    // them are checked too.
    EXPECT_TRUE(Has(dump, "    field 76 text \"Nothing\"\n    field 77 text \"Nothing\"\n"));
    EXPECT_FALSE(Has(dump, "field 74 "));
    EXPECT_TRUE(Has(dump, "    field 72 text \"All\"\n    field 73 text \"All\"\n"));
    o.mode = 1;
    dump = DumpOf(loggingext::File(o));
    // A refused file leaves no document of any kind in the dump, only the message checked next.
    EXPECT_FALSE(Has(dump, "document"));
    EXPECT_TRUE(Has(dump, "\"Unexpected file format in file: M.S1D\""));
}

TEST(ExtendedLoggingImport, NothingStoredGivesNoBroadbandOrSpectrumParameters)
{
    Options o;
    o.b1 = o.s1 = 3;
    const std::string profile = Profile(DumpOf(loggingext::File(o)));
    // This must hold before the absences below mean anything, since nothing can be found in an
    // empty section.
    ASSERT_FALSE(profile.empty());
    // The bracket and the comma enclose the number, so "(14," matches just that parameter and not
    // a longer number or another field of the definition.
    for (const char* id : {"(14,", "(15,", "(17,", "(18,", "(22,", "(11,"})
        EXPECT_FALSE(Has(profile, std::string("param ") + id)) << id;
    // This history does not depend on the selections, so it is still there with its 3 samples.
    EXPECT_TRUE(Has(profile, "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3"));
}

TEST(ExtendedLoggingImport, AGapBetweenSetsIsASampleOfItsOwnWithAPauseMarker)
{
    Options o;
    o.sets = 2;
    // Two sets of 5 s start 10 s apart: the first covers 0 to 5, the second 10 to 15. The 5 s
    // between them become sample 1, so two sets give three samples.
    o.step = 10;
    const std::string profile = Profile(DumpOf(loggingext::File(o)));
    EXPECT_TRUE(Has(profile, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"));
    EXPECT_TRUE(Has(profile, "param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 5\n      1 5\n      2 5\n"));
    // The writer gives set i the level 61 + i, here 61 and 62. The gap holds -326, the value for
    // no level, so that it cannot be taken for a measured 0.
    EXPECT_TRUE(Has(profile, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 61\n      1 -326\n      2 62\n"));
    // Counts and the overload are 0.0 in a gap.
    EXPECT_TRUE(Has(profile, "param (11,2,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 2\n      1 0\n      2 3\n"));
    EXPECT_TRUE(Has(profile, "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 0\n      1 0\n      2 0\n"));
    EXPECT_TRUE(Has(profile, "param (15,2,1,4,21,-327,-327) kind 1 sub-kind 5 history 3\n      0 61\n      1 -326\n      2 62\n"));
    // The marker covers just the gap, from sample 1 to sample 1.
    EXPECT_TRUE(Has(profile, "markers 0 \"Pause\" 1\n      range 1 1 \"\"\n"));
}

TEST(ExtendedLoggingImport, ABandDistributionStoringNoClassIsKeptAndLeavesTheNextBandsTheirOwn)
{
    Options o;
    o.sets = 2;
    o.emptyBandStat = 0;
    // Three neighbouring bands are checked, because a mistake in stepping over an empty
    // distribution would show in the bands behind it. The expected text stops after the count
    // below the classes, so the rest of the line is left open.
    const std::string profile = Profile(DumpOf(loggingext::File(o)));
    // The band storing no class keeps its counts outside the classes.
    for (int band : {20, 21, 22})
        EXPECT_TRUE(Has(profile, "param (22,2,2,4," + std::to_string(band) +
                                     ",-327,-327) kind 1 sub-kind 2 history 2\n      0 below 2"))
            << band;
}

TEST(ExtendedLoggingImport, TheBandLayoutComesFromTheSetUpWhateverTheFirstSetHolds)
{
    // The first set has no spectrum or band distributions; the later ones have them.
    for (int spectrum : {1, 2}) {
        Options o;
        o.sets = 3;
        o.spectrum = spectrum;
        // The copy keeps all other settings, so the first set differs from the later ones only in
        // the two kinds of band data.
        Options bare = o;
        bare.spectrum = 0;
        bare.octaveStat = false;
        // The file is put together by hand because the sets need different options. The set-up
        // comes from o, not from bare, and so announces bands that the first set does not hold.
        const std::string file = "ZR6150 QM4942 1 2 \n" + loggingext::Setup(o) + loggingext::Set(bare, 0) +
                                 loggingext::Set(o, 1) + loggingext::Set(o, 2);
        const std::string profile = Profile(DumpOf(file));
        SCOPED_TRACE(spectrum);
        // The history has a sample for the bare set too, with the level 0 instead of -326, since
        // the set was measured and is no gap. A layout taken from the first set would leave this
        // history out altogether.
        EXPECT_TRUE(Has(profile, "param (15,2,1,4,22,-327,-327) kind 1 sub-kind 5 history 3\n      0 0\n      1 63\n"
                                 "      2 64\n"))
            << profile;
        // The band distribution likewise counts all 3 sets, the one without band distributions
        // included.
        EXPECT_TRUE(Has(profile, "param (22,2,2,4,22,-327,-327) kind 1 sub-kind 2 history 3\n")) << profile;
    }
}

TEST(ExtendedLoggingImport, FastSamplesDivideTheirSet)
{
    Options o;
    // One set of 1 s with 10 fast samples gives samples of 0.1 s each, so sample i starts i times
    // 0.1 s after the set: sample 1 at .100 and sample 9 at .900.
    o.sets = 1;
    o.duration = 1;
    o.fast = 10;
    const std::string fast = Fast(DumpOf(loggingext::File(o)));
    ASSERT_TRUE(Has(fast, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 10\n"));
    EXPECT_TRUE(Has(fast, "param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 10\n      0 0.1\n      1 0.1\n"));
    EXPECT_TRUE(Has(fast, "      1 2023-11-14 22:13:20.100\n"));
    EXPECT_TRUE(Has(fast, "      9 2023-11-14 22:13:20.900\n"));
    EXPECT_TRUE(Has(fast, "param (22,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 10\n      0 60\n      1 60.1\n"));
    // Without fast logging there is no fast document; an old set-up has none either.
    o.fast = 0;
    EXPECT_TRUE(Fast(DumpOf(loggingext::File(o))).empty());
    // Fast samples are switched on again so that the set-up version alone explains the missing
    // document.
    o.fast = 10;
    o.version = 8;
    EXPECT_TRUE(Fast(DumpOf(loggingext::File(o))).empty());
}

TEST(ExtendedLoggingImport, MarkersOverloadsAndReportsFollowTheSetUpVersion)
{
    // The texts a set-up version must give and those it must not. Version 14 shows the reports as
    // events and leaves out marker 7; version 15 does the opposite.
    struct Case {
        int version;
        int overload;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {14, 0, {"markers 3 \"Exclude\" 1\n      range 1 1 \"# 8\"\n", "markers 8 \"Event\" 1\n      range 0 1 \"# 3\"\n"},
         {"\"# 7\"", "markers 1 "}},
        {15, 1, {"range 0 1 \"# 7\"", "markers 1 \"Overload\" 1\n      range 0 0 \"\"\n"}, {"\"# 3\""}},
    };
    for (const Case& c : cases) {
        Options o;
        o.version = c.version;
        // The overload is set only in the second case, for set 0, and is then expected as the
        // range 0 0. The blank after "markers 1" in the absent text keeps longer numbers such as
        // 13 from matching.
        o.overload[0] = c.overload;
        // Both sets carry the report number 3, and the two neighbouring samples are expected as
        // one range 0 1 named "# 3".
        o.reports = {{0, 3}, {1, 3}};
        o.markers = {{7, 14, 0, 1}, {8, 0, 1, 9}}; // the second ends past the last sample
        const std::string profile = Profile(DumpOf(loggingext::File(o)));
        for (const std::string& p : c.present)
            EXPECT_TRUE(Has(profile, p)) << c.version << p;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(Has(profile, a)) << c.version << a;
    }
}

TEST(ExtendedLoggingImport, TotalsComeFromTheHistories)
{
    Options o;
    o.sets = 2;
    const std::string totals = Totals(DumpOf(loggingext::File(o)));
    // The total duration is the sum of the two sets, 5 + 5 = 10.
    EXPECT_TRUE(Has(totals, "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 10\n"));
    // The averaged levels in this line and the next are functions, with no number of their own in
    // the dump, while the duration above and the level after them are plain numbers.
    EXPECT_TRUE(Has(totals, "param (16,2,1,2,-327,-327,-327) kind 2 sub-kind 5 function"));
    EXPECT_TRUE(Has(totals, "param (15,2,1,4,-327,-327,-327) kind 2 sub-kind 6 function"));
    EXPECT_TRUE(Has(totals, "param (17,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number 66\n"));
    // Without spectra no spectrum or band totals.
    o.s1 = 3;
    const std::string none = Totals(DumpOf(loggingext::File(o)));
    EXPECT_FALSE(Has(none, ",4,-327,"));
    EXPECT_FALSE(Has(none, "(15,2,1,4,20,"));
}

TEST(ExtendedLoggingImport, AProjectSavedAndOpenedAgainHoldsTheSameDocuments)
{
    // The first fixture keeps the defaults. The second combines gaps (3 sets 8 s apart), fast
    // samples and a marker; the others vary the band layout, the mode, the selections and the
    // reports.
    std::vector<Options> fixtures(4);
    fixtures[1].sets = 3;
    fixtures[1].step = 8;
    fixtures[1].fast = 4;
    fixtures[1].markers = {{1, 2, 0, 1}};
    fixtures[2].spectrum = 2;
    fixtures[2].thirdOctave = false;
    fixtures[2].m = 7;
    fixtures[3].useA = true;
    fixtures[3].mode = 3;
    fixtures[3].b2 = 1;
    fixtures[3].s2 = 2;
    fixtures[3].reports = {{1, 2}};
    for (const Options& o : fixtures) {
        const std::string bytes = loggingext::File(o);
        const std::string dump = DumpOf(bytes);
        // Without a document the dumps compared below would be equal just because they all hold
        // the same message.
        ASSERT_TRUE(Has(dump, "class CProfileDoc"));
        // A second import of the same bytes, in another temporary folder, must print the same
        // text. Only then can a difference after reopening be put down to saving and loading.
        EXPECT_EQ(DumpOf(bytes), dump);
        EXPECT_EQ(DumpOf(bytes, true), dump);
    }
}

TEST(ExtendedLoggingImport, DamagedAndHostileFilesGiveTheMessageOrWholeSets)
{
    const std::string refused = "\"Unexpected file format in file: M.S1D\"";
    Options o;
    o.badLength = 0;
    EXPECT_TRUE(Has(DumpOf(loggingext::File(o)), refused));
    o = Options{};
    // A file without a time record in its first set is told apart from a damaged one by a message
    // of its own.
    o.noTime = 0;
    EXPECT_TRUE(Has(DumpOf(loggingext::File(o)), "\"No Logging or Event Logging Data in file: M.S1D\""));
    // A later damaged set ends the data with the sets before it; a set without "E" runs on into the
    // next, whose records it takes (the time between them is a gap).
    o = Options{};
    // The damage lies in the set with index 1, so one whole set stands before it and one sample is
    // expected.
    o.longHeader = 1;
    EXPECT_TRUE(Has(Profile(DumpOf(loggingext::File(o))), "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    o = Options{};
    o.sets = 4;
    // Set 1 has no end record and merges with set 2, whose start time counts. That leaves set 0,
    // the gap where set 1 would lie, set 2 and set 3: four samples with a pause at index 1.
    o.noEnd = 1;
    const std::string profile = Profile(DumpOf(loggingext::File(o)));
    EXPECT_TRUE(Has(profile, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4\n"));
    EXPECT_TRUE(Has(profile, "markers 0 \"Pause\" 1\n      range 1 1 \"\"\n"));
    // Counts beyond their records are bounded by them.
    o = Options{};
    o.sets = 2;
    o.fast = 3;
    // Set 1 announces far more than its records hold, yet the result is 2 sets with 3 fast samples
    // each, 6 in all.
    o.hugeCounts = 1;
    EXPECT_TRUE(Has(Fast(DumpOf(loggingext::File(o))), "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 6\n"));
    // Cut anywhere: a message or a document, never a crash.
    o = Options{};
    o.fast = 2;
    o.markers = {{1, 0, 0, 1}};
    const std::string bytes = loggingext::File(o);
    // Each cut starts the tool anew, so only every 37th length is tried. The first is the empty
    // file, which must give a message as well.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 37) {
        const std::string dump = DumpOf(bytes.substr(0, cut));
        EXPECT_TRUE(Has(dump, "messages") || Has(dump, "document")) << cut;
    }
}

// A file cut short or damaged inside a record set: the whole sets before it are imported, the set
// gives no sample (its missing levels are no levels) and the file is said to be damaged; without one
// whole set the file is refused.
TEST(ExtendedLoggingImport, ASetCutShortIsLeftOutAndSaid)
{
    Options o;
    o.sets = 3;
    // The file is built from its parts so that the sizes of the parts give the offset of each cut.
    const std::string head = "ZR6150 QM4942 1 2 \n" + loggingext::Setup(o);
    const std::string sets[3] = {loggingext::Set(o, 0), loggingext::Set(o, 1), loggingext::Set(o, 2)};
    const std::string whole = head + sets[0] + sets[1] + sets[2];
    // This is the offset of the third set in the whole file. Positions found inside sets[2] are
    // added to it.
    const std::size_t third = head.size() + sets[0].size() + sets[1].size();
    const std::string said = "\"Unexpected file format in file: M.S1D\"";
    // Where a file is cut and what remains of it. The cut before the end record keeps all the
    // other records of the third set, and still the set does not count: only the end record
    // completes it.
    const struct Case {
        const char* name;
        std::size_t cut;
        int samples; // 0: refused
        bool damaged;
    } cases[] = {
        {"inside the first set's time record", head.size() + 20, 0, true},
        {"inside the third set's time record", third + 20, 2, true},
        {"inside the third set's broadband record", third + sets[2].find("BP ") + 30, 2, true},
        {"before the third set's end record", third + sets[2].find("E 1 4"), 2, true},
        {"whole", whole.size(), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dump = DumpOf(whole.substr(0, c.cut));
        // The message is expected exactly when the file is damaged, also beside a document that
        // was imported from the whole sets.
        EXPECT_EQ(Has(dump, said), c.damaged) << dump;
        const std::string profile = Profile(dump);
        if (c.samples == 0) {
            EXPECT_TRUE(profile.empty()) << profile;
            continue;
        }
        const std::string n = std::to_string(c.samples);
        EXPECT_TRUE(Has(profile, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number " + n + "\n"))
            << profile;
        // The whole history is spelled out: for 2 samples the lines "0 61" and "1 62" after a
        // count of 2. A sample left over from the cut set would change the count.
        std::string leq = "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history " + n + "\n";
        for (int i = 0; i < c.samples; ++i)
            leq += "      " + std::to_string(i) + " " + std::to_string(61 + i) + "\n";
        EXPECT_TRUE(Has(profile, leq)) << profile;
    }
}

// A set whose fast-sample record counts no sample (the count is a signed word) adds no fast sample;
// the other sets keep theirs.
TEST(ExtendedLoggingImport, AFastRecordCountingNoSampleAddsNone)
{
    // The values are the two that mean no sample and, as a comparison, the count the record had
    // anyway.
    for (int count : {0, -1, 2}) {
        SCOPED_TRACE(count);
        Options o;
        o.sets = 2;
        o.fast = 2;
        std::string second = loggingext::Set(o, 1);
        // The record's line is 6 characters long with its line end, so its data begins at the
        // offset found plus 6. The check below must stop the test first, since the writes need a
        // valid offset.
        const std::size_t at = second.find("I 1 6\n");
        ASSERT_NE(at, std::string::npos);
        // The count is stored with the low byte first. For -1 both bytes become 0xFF, which a
        // reader taking the word as unsigned would see as 65535.
        second[at + 6] = static_cast<char>(count & 0xFF);
        second[at + 7] = static_cast<char>((count >> 8) & 0xFF);
        const std::string file =
            "ZR6150 QM4942 1 2 \n" + loggingext::Setup(o) + loggingext::Set(o, 0) + second;
        const std::string fast = Fast(DumpOf(file));
        // Set 0 adds its 2 samples in each case, and set 1 adds 2 more only when its count is
        // positive.
        const std::string samples = std::to_string(count > 0 ? 4 : 2);
        EXPECT_TRUE(Has(fast, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number " + samples + "\n"))
            << fast;
        EXPECT_TRUE(Has(fast, "param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history " + samples + "\n"))
            << fast;
    }
}
#endif

namespace {

// The profile a file cut at the length becomes in a project in memory, or null when it is refused.
class ExtendedLoggingConvert : public ProjectInMemoryTest {
protected:
    CInstrumentDoc* Convert(const std::string& bytes)
    {
        return ConvertFile("M.S1D", bytes, [](CZRViewCollection* collection, CMeasurementInfo* info,
                                              const std::string& path) {
            // Each file gets a converter of its own, so no record or classification passes from
            // one cut to the next. The null pointer says that the caller does not ask whether the
            // data was missing.
            return CConvertQM4942Ext().Convert(collection, info, path, "M.S1D", nullptr);
        });
    }
};

} // namespace

// Cut anywhere, a file is refused or gives profile histories as long as the samples counted, each
// sample read from its set or a gap (a set cut short gives none).
TEST_F(ExtendedLoggingConvert, AFileCutAnywhereGivesEveryHistoryAsLongAsItsSamples)
{
    Options o;
    o.sets = 4;
    // A gap of 3 s before the set with index 2 makes a fifth sample whose duration differs from
    // the sets' 5 s.
    o.extraGap = {{2, 3}};
    o.spectrum = 2;
    o.fast = 2;
    const std::string bytes = loggingext::File(o);
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 300; cut < bytes.size(); cut += 11)
        cuts.push_back(cut);
    // The loop stays below the full length, so the whole file is added here; the exact values at
    // the end are checked for it alone.
    cuts.push_back(bytes.size());
    int unread = 0, profiles = 0;
    for (std::size_t cut : cuts) {
        CInstrumentDoc* doc = Convert(bytes.substr(0, cut));
        if (!doc)
            continue;
        ++profiles;
        CInstrumentData* data = doc->GetInstrumentData();
        const std::int32_t samples = data->GetSampleCount();
        CHistory<CNumber>* elapsed = nullptr;
        ASSERT_TRUE(data->GetHistoryNumber(CParamDef(28), elapsed)) << "cut at " << cut;
        ASSERT_EQ(elapsed->GetSize(), samples) << "cut at " << cut;
        for (const auto& param : data->GetParams()) {
            // Functions are computed and have no data of their own to measure, and parameters of
            // other kinds have no history.
            if (param->GetKind() != CParamDesc::pkHistory || param->GetFunction())
                continue;
            auto* h = dynamic_cast<CHistory<CNumber>*>(param->GetData());
            // Histories of other element types, such as distributions, give null here and are
            // passed over.
            if (!h)
                continue;
            ASSERT_EQ(h->GetSize(), samples) << "cut at " << cut << " param " << param->GetDef().ParamID;
        }
        // A set lasts 5 s and the gap 3 s, so a duration of 0 can only mean a sample that was
        // counted but never filled. The comparison adds 1 for each of them.
        for (std::int32_t i = 0; i < samples; ++i)
            unread += elapsed->GetAt(i) == 0.0;
        if (cut == bytes.size()) {
            // Two sets, the gap before the third, two sets: each read into every history.
            EXPECT_EQ(std::vector<double>(elapsed->GetData(), elapsed->GetData() + samples),
                      (std::vector<double>{5, 5, 3, 5, 5}));
            CHistory<CNumber>* leq = nullptr;
            ASSERT_TRUE(data->GetHistoryNumber(CParamDef(15, 2, 1), leq));
            for (std::int32_t i : {0, 1, 3, 4})
                EXPECT_GT(leq->GetAt(i), 0.0) << i;
            // Sample 2 is the gap and holds the value for no level, where the four samples around
            // it hold levels above 0.
            EXPECT_EQ(leq->GetAt(2), -326.0);
        }
    }
    // Refused cuts are skipped, so this makes sure that enough files did become a profile for the
    // checks in the loop to say something.
    EXPECT_GE(profiles, 4);
    EXPECT_EQ(unread, 0) << "a sample no set was read for";
}

#ifdef IMPORT_DUMP
namespace {

// "ZR" and the wall clock of the data's first sample plus the seconds given.
std::string RecordingName(int afterStart, const std::string& extension = ".Wav")
{
    const std::time_t t = static_cast<std::time_t>(loggingext::kFirstStart + afterStart);
    std::tm broken{};
    gmtime_r(&t, &broken);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "ZR%Y%m%d%H%M%S", &broken);
    return stamp + extension;
}

// This is the 64-bit FNV-1a sum, which must agree with the sum the tool prints for a recording.
// The product is meant to wrap around, and the bytes are read as unsigned so that values from 128
// up are not sign-extended.
std::string Fnv(const std::string& bytes)
{
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(hash);
}

// The folders for the sound tests, with the settings that lead the importer to two of them. The
// third is in no setting, so recordings there are reached only through the user's answer. The
// settings are written for the tool, a separate process, and so must be in place before it is run.
struct SoundFolders {
    testenv::TempDir root;
    // These initialisers use root, which therefore has to stay declared before them.
    fs::path recorder = root.path() / "recorder", attached = root.path() / "attached", other = root.path() / "other";
    SoundFolders()
    {
        for (const fs::path& p : {recorder, attached, other})
            fs::create_directories(p);
        // The path is stored with its closing slash, and the same slash appears in the folder that
        // the question shows.
        GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", (recorder.string() + "/").c_str(), true, false);
        GetMainApp().WriteProfileString("Path", "AttachedSoundFile", (attached.string() + "/").c_str(), false, true);
    }
};

// Works as DumpOf does, but can pass the tool a prepared answer to the question about the sound
// folder. The answer is a storage choice, alone or followed by a colon and a folder; an empty one
// leaves the option out.
std::string SoundDump(const Options& o, const std::string& answer = {}, bool reopen = false)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "M.S1D", loggingext::File(o));
    const std::string command = std::string(IMPORT_DUMP) + (answer.empty() ? "" : " --sound-answer '" + answer + "'") +
                                (reopen ? " --reopen " : " ") + (dir.path() / "M.S1D").string() + " > " +
                                (dir.path() / "out.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

Options SoundOptions()
{
    Options o;
    o.sets = 6; // 30 s of data
    // Without this flag the import does not look for recordings at all, unless a sound flag of a
    // marker category asks for it.
    o.soundRecorded = 1;
    return o;
}

} // namespace

TEST(ExtendedLoggingSounds, RecordingsFoundInEitherFolderAreAskedAboutOnlyOnce)
{
    SoundFolders folders;
    const std::string wave = wavefile::Bytes(10);
    struct Case {
        std::string where;     // "recorder" or "attached"
        int asked;             // "ASKEDFORPATH" before
        int storedStorage;     // "Embed" before
        std::string answer;    // the user's storage choice when asked
        std::string question;  // the question shown, empty when none
        int embedded;
    };
    // In each row the stored choice and the prepared answer contradict each other, so the result
    // shows which was used. The stored one counts when the user was asked before, otherwise the
    // answer does. Both have the same sense: 0 embeds the recording and 1 links it.
    const std::vector<Case> cases = {
        {"recorder", 1, 1, "0", "", 0},
        {"recorder", 1, 0, "1", "", 1},
        {"attached", 1, 1, "0", "", 0},
        {"recorder", 0, 1, "0", "sound file path locked \"" + folders.recorder.string() + "/\"", 1},
        {"attached", 0, 0, "1", "sound file path locked \"" + folders.attached.string() + "/\"", 0},
    };
    for (const Case& c : cases) {
        // The folders are emptied so that a recording from the case before is not found in the
        // other folder.
        for (const fs::path& p : {folders.recorder, folders.attached}) {
            fs::remove_all(p);
            fs::create_directories(p);
        }
        const fs::path folder = c.where == "recorder" ? folders.recorder : folders.attached;
        // The recording runs from second 2 to second 12, so it touches the 5 s samples 0, 1 and 2,
        // which is the range 0 2 expected below.
        testenv::WriteFileBytes(folder / RecordingName(2), wave);
        GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", c.asked, false, true);
        GetMainApp().WriteProfileInt("Path", "Embed", c.storedStorage, false, true);
        const std::string dump = SoundDump(SoundOptions(), c.answer);
        const std::string trace = c.where + " asked " + std::to_string(c.asked);
        EXPECT_TRUE(Has(Profile(dump), "    markers 13 ")) << trace;
        EXPECT_TRUE(Has(Profile(dump), "      range 0 2 \"\" file \"" + RecordingName(2) + "\" \"" +
                                           (folder / RecordingName(2)).string() + "\" embedded " +
                                           std::to_string(c.embedded))) << trace << "\n" << Profile(dump);
        // The shorter text matches each form of the question, so a case without one must show none
        // at all.
        EXPECT_EQ(Has(dump, "sound file path"), !c.question.empty()) << trace;
        if (!c.question.empty()) {
            EXPECT_TRUE(Has(dump, c.question)) << trace << "\n" << dump;
        }
        // Once a recording was found, the user counts as asked, whatever the setting was before.
        EXPECT_EQ(GetMainApp().GetProfileInt("Path", "ASKEDFORPATH", 0, false, true), 1) << trace;
    }
}

TEST(ExtendedLoggingSounds, OnlyRegularZrWaveFilesInsideTheDataAreAttached)
{
    SoundFolders folders;
    GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", 1, false, true);
    GetMainApp().WriteProfileInt("Path", "Embed", 1, false, true);
    const std::string wave = wavefile::Bytes(3);
    testenv::WriteFileBytes(folders.recorder / RecordingName(2, ".WAV"), wave);
    std::string lower = RecordingName(12, ".wav");
    // Upper and lower case are not told apart, neither in the first two letters nor in the
    // extension.
    lower[0] = 'z', lower[1] = 'r';
    testenv::WriteFileBytes(folders.recorder / lower, wave);
    fs::create_directories(folders.recorder / RecordingName(17));         // a folder
    testenv::WriteFileBytes(folders.recorder / RecordingName(22, ".txt"), wave);
    testenv::WriteFileBytes(folders.recorder / ("AB" + RecordingName(22).substr(2)), wave);
    testenv::WriteFileBytes(folders.recorder / RecordingName(-60), wave);  // before the data
    // It lasts 3 s from second 28 and would end at 31, after the 30 s of data.
    testenv::WriteFileBytes(folders.recorder / RecordingName(28), wave);   // ends after the data
    // The first recording covers the seconds 2 to 5, so one starting at second 3 overlaps it and
    // is left out.
    testenv::WriteFileBytes(folders.recorder / RecordingName(3), wave);    // starts inside the first
    // This file has no sound in it and is not attached, although its name and time would fit.
    testenv::WriteFileBytes(folders.recorder / RecordingName(7, ".Wav"), wavefile::Bytes(0));
    const std::string profile = Profile(SoundDump(SoundOptions()));
    EXPECT_TRUE(Has(profile, "    markers 13 \"")) << profile;
    // The text begins with the end of the marker's name and the count 2, so any further file
    // attached would fail here. The first recording ends at second 5, just where sample 0 ends,
    // and still belongs to sample 0 alone.
    EXPECT_TRUE(Has(profile, "\" 2\n      range 0 0 \"\" file \"" + RecordingName(2, ".WAV") + "\"")) << profile;
    EXPECT_TRUE(Has(profile, "      range 2 2 \"\" file \"" + lower + "\"")) << profile;

    // Nothing recorded: no search. Sound flags of categories that received no marker are cleared.
    Options quiet = SoundOptions();
    quiet.soundRecorded = 0;
    // Category 0 is flagged for sound, but no marker belongs to it yet, so the flag is dropped and
    // no search follows.
    quiet.soundCategories[0] = 1;
    EXPECT_FALSE(Has(SoundDump(quiet), "markers 13"));
    // Now the data has a marker of category 0, the flag stays and the recordings are found
    // although the set-up says that nothing was recorded.
    quiet.markers = {{1, 0, 1, 2}};
    EXPECT_TRUE(Has(SoundDump(quiet), "markers 13"));
    quiet.version = 14; // the flags are read from the set-up of version 15 on
    EXPECT_FALSE(Has(SoundDump(quiet), "markers 13"));
}

TEST(ExtendedLoggingSounds, WithoutRecordingsTheUserPicksTheFolderEveryTime)
{
    SoundFolders folders;
    // The stored choice would embed the recording, while the answer below starts with 1 and links
    // it, so the result shows that the answer was used.
    GetMainApp().WriteProfileInt("Path", "Embed", 0, false, true);
    testenv::WriteFileBytes(folders.other / RecordingName(2), wavefile::Bytes(10));
    for (int asked : {0, 1}) {
        GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", asked, false, true);
        const std::string dump = SoundDump(SoundOptions(), "1:" + folders.other.string());
        // The question is of the "open" kind, in which the user may choose a folder, and it
        // proposes the one set for attached files. It comes even when the user was asked before.
        EXPECT_TRUE(Has(dump, "  sound file path open \"" + folders.attached.string() + "/\"\n")) << dump;
        EXPECT_TRUE(Has(Profile(dump), "file \"" + RecordingName(2) + "\" \"" + (folders.other / RecordingName(2)).string() +
                                           "\" embedded 0")) << Profile(dump);
        // Unlike the case of recordings found in the set folders, the setting keeps the value it
        // had.
        EXPECT_EQ(GetMainApp().GetProfileInt("Path", "ASKEDFORPATH", 0, false, true), asked);
    }
    // The folder answered holds nothing either: the measurement stays without recordings.
    const std::string dump = SoundDump(SoundOptions(), "0");
    EXPECT_TRUE(Has(dump, "sound file path open"));
    EXPECT_FALSE(Has(dump, "markers 13"));
}

TEST(ExtendedLoggingSounds, AnEmbeddedRecordingIsKeptInTheProjectSavedAndOpenedAgain)
{
    SoundFolders folders;
    GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", 1, false, true);
    // With the question already answered, the stored 0 makes the tool embed the recording without
    // asking.
    GetMainApp().WriteProfileInt("Path", "Embed", 0, false, true);
    const std::string wave = wavefile::Bytes(10);
    const fs::path original = folders.recorder / RecordingName(2);
    testenv::WriteFileBytes(original, wave);
    const std::string reopened = Profile(SoundDump(SoundOptions(), {}, true));
    // Size and sum are compared after reopening, so the content itself must have come back and not
    // just the name.
    const std::string content = " bytes " + std::to_string(wave.size()) + " sum " + Fnv(wave) + "\n";
    EXPECT_TRUE(Has(reopened, "file \"" + RecordingName(2) + "\" \"")) << reopened;
    EXPECT_TRUE(Has(reopened, "embedded 1" + content)) << reopened;
    // The place of the embedded file is left open above; here it is only required not to be the
    // original one.
    EXPECT_FALSE(Has(reopened, original.string())) << reopened;
    // A linked one stays where it lies.
    GetMainApp().WriteProfileInt("Path", "Embed", 1, false, true);
    const std::string linked = Profile(SoundDump(SoundOptions(), {}, true));
    // For a linked recording the dump names the original path, and the content is read from there.
    EXPECT_TRUE(Has(linked, "\"" + original.string() + "\" embedded 0" + content)) << linked;
}
#endif
