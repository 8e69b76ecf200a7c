// The frequency-analysis module's files: the totals file and the profile, report and distribution
// files beside it, converted through the import-dump tool; damaged and hostile files; the distribution
// blocks. Files are written by the synthetic writer (tests/tools/frequency_file.h) from the block
// layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import/convert_qm4943.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "tests/support/project_in_memory.h"
#include "tests/support/test_env.h"
#include "tests/tools/frequency_file.h"
#include "values/statistic.h"

namespace fs = std::filesystem;
using FrequencyOptions = frequencyfile::Options;

namespace {

// Checks the frequency-analysis converter at three levels: a distribution block decoded by a
// direct call, a conversion into an in-memory project, and whole file sets run through the
// import-dump tool as a separate process. For the tool tests, byte strings go to a temporary
// directory, the tool's standard output comes back as text, and helpers cut out one document's
// section or the messages and look for exact lines there. One in-memory test uses a derived
// converter that logs the order of the steps. Everything after the distribution test needs
// IMPORT_DUMP, the macro that also supplies the tool's path. Damaged input is made by patching or
// cutting finished bytes, so the offsets here must follow the writer's layout.
TEST(FrequencyAnalysisDistributions, UnusableClassLayoutsGiveTheEmptyDistribution)
{
    // A layout is usable when 0 <= first <= last < classes. With 10 classes, 3 to 5 passes, while
    // a last of 10 fails because the highest index is 9.
    const struct {
        int classes, first, last;
        bool usable;
    } cases[] = {
        {10, 0, 9, true},  {10, 3, 5, true},   {10, 0, 10, false}, {10, -1, 4, false},
        {10, 6, 5, false}, {0, 0, 0, false},  {-5, 0, 2, false},
    };
    for (const auto& c : cases) {
        CConvertQM4943 convert;
        // The counters of a layout that runs past the array are still inside the block here.
        std::string block = frequencyfile::StatData(0, c.classes, c.first, std::max(c.last, c.first));
        // Bytes 20 and 21 hold the last class, low byte first. The writer was given max(last,
        // first), so the case 6 to 5 is written as 6 to 6 and then patched back to 5; the
        // replacement keeps the block's length.
        block.replace(20, 2, std::string{static_cast<char>(c.last & 0xFF), static_cast<char>((c.last >> 8) & 0xFF)});
        CStatistic out;
        EXPECT_EQ(convert.DecodeStatData(block, out), c.usable) << c.classes << " " << c.first << " " << c.last;
        if (!c.usable) {
            // A refusal must also leave the output without classes, so that a caller storing it
            // anyway holds an empty distribution.
            EXPECT_EQ(out.GetClassCount(), 0);
            continue;
        }
        ASSERT_EQ(out.GetClassCount(), c.classes);
        // The written counters are the class index plus one: with the layout 3 to 5, class 3 reads
        // 4. A decoder that put the counters at class 0 instead of at first would fail here and in
        // the check for class 0 below.
        EXPECT_EQ(out.GetClassCountAt(c.first), static_cast<std::uint32_t>(c.first + 1));
        if (c.first > 0) {
            EXPECT_EQ(out.GetClassCountAt(0), 0u);
        }
    }
    // Counters that would lie past the block's bytes.
    CConvertQM4943 convert;
    CStatistic out;
    const std::string block = frequencyfile::StatData(0);
    // One missing byte is enough for refusal, as the final counter is then incomplete. The 23-byte
    // cut still contains the last-class word at bytes 20 and 21, so the decoder has to compare the
    // layout with the length before it reads counters.
    EXPECT_FALSE(convert.DecodeStatData(block.substr(0, block.size() - 1), out));
    EXPECT_FALSE(convert.DecodeStatData(block.substr(0, 23), out));
}

#ifdef IMPORT_DUMP
// What the import-dump tool prints for the first file, the others lying beside it.
std::string FrequencyDumpOf(const std::map<std::string, std::string>& files,
                            const std::string& first = "M.TOM", bool reopen = false)
{
    testenv::TempDir dir;
    // The file under test is the first path on the command line; the others follow in the map's
    // sorted order.
    std::string command = std::string(IMPORT_DUMP) + (reopen ? " --reopen " : " ") + (dir.path() / first).string();
    for (const auto& [name, bytes] : files) {
        testenv::WriteFileBytes(dir.path() / name, bytes);
        if (name != first)
            command += " " + (dir.path() / name).string();
    }
    command += " > " + (dir.path() / "out.txt").string();
    // A refused file still ends the tool with status 0, so refusals are recognised by the printed
    // messages and not by the exit status. Being an EXPECT, a failure here lets the function go on
    // and return whatever was printed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

// Returns the line that holds the start text and the deeper-indented lines below it, or an empty
// string when the text is absent. A search in the result therefore can't match a line of a
// neighbouring document.
std::string FrequencySection(const std::string& dump, const std::string& start)
{
    std::size_t at = dump.find(start);
    if (at == std::string::npos)
        return {};
    // When the match is on the first line, rfind gives npos, and adding 1 wraps it to 0, the right
    // line start.
    const std::size_t lineStart = dump.rfind('\n', at) + 1;
    // This equals the line's indentation only if the start text begins at the first non-blank
    // character, so callers pass text such as "document ..." and not a part from the middle of a
    // line.
    const std::size_t indent = at - lineStart;
    std::size_t end = dump.find('\n', at);
    while (end != std::string::npos && end + 1 < dump.size()) {
        std::size_t next = end + 1;
        std::size_t blanks = 0;
        while (next + blanks < dump.size() && dump[next + blanks] == ' ')
            ++blanks;
        // A line indented as far as the heading or less belongs to the next item. An empty line
        // has 0 blanks and ends the section too.
        if (blanks <= indent)
            break;
        end = dump.find('\n', next);
    }
    // The closing newline is kept, which lets callers end a search text with a newline even for
    // the section's last line.
    return dump.substr(lineStart, end == std::string::npos ? std::string::npos : end + 1 - lineStart);
}

bool FrequencyHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Messages(const std::string& dump)
{
    // Without the heading, find gives npos and substr throws std::out_of_range. The test then
    // fails, where an empty result would let a check that no message is present pass unnoticed.
    return dump.substr(dump.find("messages\n"));
}

// Builds the four files of one measurement from the same options, so that the interval in the
// totals file agrees with the profile's columns: below 1000 ms the sub-second list is written. The
// defaults give 4 records but 2 distribution blocks, leaving the last two report records without
// one.
std::map<std::string, std::string> Family(const FrequencyOptions& o, int records = 4, int prsBlocks = 2)
{
    return {{"M.TOM", frequencyfile::Tom(o)},
            {"M.TOP", frequencyfile::Profile(o, o.intervalMs < 1000 ? o.subSecond : o.profile, records)},
            {"M.PRP", frequencyfile::Profile(o, o.report, records)},
            {"M.PRS", frequencyfile::Prs(prsBlocks)}};
}

// A converter built on this one that records each step it is asked for, then takes the step as given.
class RecordingConverter : public CConvertQM4943 {
public:
    // Each override adds its entry before it calls the base operation, so a step stands ahead of
    // the steps it triggers: "Convert M" comes before "ReadTotals".
    std::vector<std::string> calls;

    void ReadTotals(CInstrumentData* data) override
    {
        calls.push_back("ReadTotals");
        CConvertQM4943::ReadTotals(data);
    }
    CInstrumentDoc* ConvertProfile(std::int32_t kind, CZRViewCollection* collection, const std::string& path,
                                   const std::string& name, bool isReport, std::int32_t& recordCount) override
    {
        // The name is recorded without the path, which keeps the expected list independent of the
        // test's directory.
        calls.push_back("ConvertProfile " + name);
        return CConvertQM4943::ConvertProfile(kind, collection, path, name, isReport, recordCount);
    }
    CInstrumentDoc* Convert(CZRViewCollection* collection, CMeasurementInfo* info, std::string path,
                            std::string name) override
    {
        calls.push_back("Convert " + name);
        return CConvertQM4943::Convert(collection, info, path, name);
    }
    CInstrumentDoc* ConvertTopFile(CZRViewCollection* collection, const std::string& path,
                                   const std::string& name) override
    {
        calls.push_back("ConvertTopFile " + name);
        return CConvertQM4943::ConvertTopFile(collection, path, name);
    }
    CInstrumentDoc* ConvertPrpFile(CZRViewCollection* collection, const std::string& path,
                                   const std::string& name) override
    {
        calls.push_back("ConvertPrpFile " + name);
        return CConvertQM4943::ConvertPrpFile(collection, path, name);
    }
    bool ConvertPrsFile(CInstrumentDoc* doc, const std::string& path, const std::string& name,
                        std::int32_t recordCount) override
    {
        // The record count is part of the entry to show that the number found in the report
        // reaches this step: 3 records written give "ConvertPrsFile M.prs 3".
        calls.push_back("ConvertPrsFile " + name + " " + std::to_string(recordCount));
        return CConvertQM4943::ConvertPrsFile(doc, path, name, recordCount);
    }
    std::int64_t FindPrsStatistics(const std::string& path) override
    {
        calls.push_back("FindPrsStatistics");
        return CConvertQM4943::FindPrsStatistics(path);
    }
};

class FrequencyAnalysisSteps : public ProjectInMemoryTest {};

TEST_F(FrequencyAnalysisSteps, EveryStepOfAConversionIsTheConvertersOwnOperation)
{
    // The totals file is skipped because ConvertFile receives its bytes separately; its siblings
    // must already lie in the directory when the conversion looks for them.
    for (const auto& [name, bytes] : Family(FrequencyOptions(), 3))
        if (name != "M.TOM")
            testenv::WriteFileBytes(m_dir.path() / name, bytes);
    RecordingConverter recording;
    CConvertQM4943& converter = recording;
    CInstrumentDoc* doc =
        ConvertFile("M.TOM", frequencyfile::Tom(FrequencyOptions()),
                    [&](CZRViewCollection* collection, CMeasurementInfo* info, const std::string& path) {
                        // The name goes in without an extension. The converter forms "M.top",
                        // "M.prp" and "M.prs" from it, although the files on disk have upper-case
                        // extensions.
                        return converter.Convert(collection, info, path, "M");
                    });
    ASSERT_NE(doc, nullptr);
    // The exact order is part of the contract: totals first, then the profile, then the report.
    // The distribution file is searched once before ConvertPrsFile is entered and once more after
    // it.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"Convert M", "ReadTotals", "ConvertTopFile M.top",
                                                         "ConvertProfile M.top", "ConvertPrpFile M.prp",
                                                         "ConvertProfile M.prp", "FindPrsStatistics",
                                                         "ConvertPrsFile M.prs 3", "FindPrsStatistics"}));
}

TEST_F(FrequencyAnalysisSteps, ProfileSeriesFollowTheColumnCodes)
{
    CConvertQM4943 converter;
    // This conversion has no sibling files; it only supplies the instrument data that the series
    // are created in.
    CInstrumentDoc* doc =
        ConvertFile("M.TOM", frequencyfile::Tom(FrequencyOptions()),
                    [&](CZRViewCollection* collection, CMeasurementInfo* info, const std::string& path) {
                        return converter.Convert(collection, info, path, "M");
                    });
    ASSERT_NE(doc, nullptr);
    CInstrumentData* data = doc->GetInstrumentData();
    // LAeq, flags, a 90 % percentile, the start time, an unknown code, the time of LAmax.
    const CConvertQM4943::ListColumn list[] = {{1, 2, 0}, {19, 1, 0}, {44, 2, 9000},
                                               {55, 4, 0}, {56, 2, 0}, {20, 4, 0}};
    // The expected codes stand in list order. Codes 19 and 56 make no series, 55 makes one only in
    // a report, and 44 gives way when distributions are present. The last case passes a column
    // count of 1, so the five further entries must be ignored.
    const struct {
        std::int32_t columns;
        bool isReport, hasStatistics;
        std::vector<std::int32_t> made;
    } cases[] = {
        {6, false, false, {1, 44, 20}},
        {6, true, false, {1, 44, 55, 20}},
        {6, true, true, {1, 55, 20}},
        {1, true, false, {1}},
    };
    for (const auto& c : cases) {
        // One converter serves all the cases, so each call has to forget the series of the call
        // before. Otherwise the last case would still find 55 and 20 from the third.
        ASSERT_TRUE(converter.CreateProfileSeries(data, c.columns, list, c.isReport, c.hasStatistics));
        std::vector<std::int32_t> made;
        for (const auto& column : list)
            if (converter.ProfileSeries(column.code))
                made.push_back(column.code);
        EXPECT_EQ(made, c.made) << c.columns << c.isReport << c.hasStatistics;
    }
    CConvertQM4943 fresh;
    ASSERT_TRUE(fresh.CreateProfileSeries(data, 6, list, true, false));
    const CParamDesc* start = fresh.ProfileSeries(55);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetDef().ParamID, 2);
    EXPECT_EQ(start->GetKind(), 1);
    EXPECT_EQ(start->GetSubKind(), CParamDesc::pskDateTime);
    const CParamDesc* level = fresh.ProfileSeries(1);
    ASSERT_NE(level, nullptr);
    // The numbers 15, 2 and 1 are the start of the identifier that the dump tests look for as
    // "param (15,2,1,...".
    EXPECT_EQ(level->GetDef().ParamID, 15);
    EXPECT_EQ(level->GetDef().FreqWeighting, 2);
    EXPECT_EQ(level->GetDef().TimeWeighting, 1);
    EXPECT_EQ(level->GetSubKind(), CParamDesc::pskNumber);
}

TEST(FrequencyAnalysisFiles, TotalsFileOfTwoThousandBytesConvertsOneMoreIsRefused)
{
    const FrequencyOptions o;
    const std::string fits = FrequencyDumpOf({{"M.TOM", frequencyfile::TomOfSize(o, 2000)}});
    // The boundary is only tested if the writer really produces the size it was asked for.
    ASSERT_EQ(frequencyfile::TomOfSize(o, 2000).size(), 2000u);
    EXPECT_TRUE(FrequencyHas(fits, "document \"M.tom\" class CTotalDoc kind 0")) << fits;
    EXPECT_TRUE(FrequencyHas(fits, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 41.5")) << fits;

    const std::string over = FrequencyDumpOf({{"M.TOM", frequencyfile::TomOfSize(o, 2001)}});
    // A refused totals file leaves no collection behind at all, not an empty one. The message
    // gives the file name as it was passed, while the document of an accepted file is called
    // "M.tom".
    EXPECT_FALSE(FrequencyHas(over, "collection")) << over;
    EXPECT_TRUE(FrequencyHas(over, "\"Unexpected file format in file: M.TOM\"")) << over;
}

TEST(FrequencyAnalysisFiles, TotalsSetUpAndTotalDistribution)
{
    FrequencyOptions o;
    o.cal24 = 98; // level offset 9300: upper (9300 - 301) / 100
    o.weighting = 1;
    o.statistics = 4; // (22, W, F)
    const std::string dump = FrequencyDumpOf({{"M.TOM", frequencyfile::Tom(o)}});
    const std::string tom = FrequencySection(dump, "document \"M.tom\"");
    // These values agree with each other: 22:13:20 plus the span of 600 s is 22:23:20, and the
    // upper limit of 89.99 checked below reads 90.0 with one decimal.
    for (const char* line : {
             "field 12 text \"A L\"", "field 11 text \"Fast\"", "field 13 text \"L\"", "field 10 text \"S F I\"",
             "field 19 text \"Broad band\"", "field 21 text \"-20.0-90.0 dB\"", "field 16 span 600.0",
             "field 17 time 2023-11-14 22:13:20.000", "field 18 time 2023-11-14 22:23:20.000"})
        EXPECT_TRUE(FrequencyHas(dump, line)) << line << "\n" << dump;
    // The three (22,6,3) lines differ in their sixth number: 10 is the 10 % percentile, -327 the
    // distribution itself, and -1 a function. All three must exist side by side in the totals.
    for (const char* line : {
             "param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 89.99",
             "param (6,6,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"L\"",
             // Levels with the offset, the overload without it, counts as they stand.
             "param (17,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number 45.5",
             "param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1.5",
             "param (11,2,0,2,-327,-327,-327) kind 2 sub-kind 5 number 17",
             "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 600",
             // The percentile column's percentage is its word / 100.
             "param (22,6,3,2,-327,10,-327) kind 2 sub-kind 5 number 84.5",
             "param (22,6,3,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 2 above 3 total 60 lower 30",
             "param (22,6,3,2,-327,-1,-327) kind 2 sub-kind 5 function"})
        EXPECT_TRUE(FrequencyHas(tom, line)) << line << "\n" << tom;
}

TEST(FrequencyAnalysisFiles, LoggingIntervalChoosesTheProfileColumnList)
{
    // Each case also names a parameter of the other list that must be absent; without that check,
    // a converter creating the series of both lists would pass.
    const struct {
        int intervalMs;
        const char* present;
        const char* absent;
    } cases[] = {
        {1000, "param (17,2,3,2,-327,-327,-327) kind 1", "param (14,2,1,2,-327,-327,-327) kind 1"},
        {500, "param (14,2,1,2,-327,-327,-327) kind 1", "param (17,2,3,2,-327,-327,-327) kind 1"},
    };
    for (const auto& c : cases) {
        FrequencyOptions o;
        o.intervalMs = c.intervalMs;
        const std::string top = FrequencySection(FrequencyDumpOf(Family(o)), "document \"M.top\"");
        EXPECT_TRUE(FrequencyHas(top, c.present)) << c.intervalMs << "\n" << top;
        EXPECT_FALSE(FrequencyHas(top, c.absent)) << c.intervalMs << "\n" << top;
    }
}

TEST(FrequencyAnalysisFiles, ProfileAndReportWithMarkersAndDistributions)
{
    const std::string dump = FrequencyDumpOf(Family(FrequencyOptions()));
    // The class, kind and bitmaps are part of the start text, so a document of the wrong type
    // gives an empty section and stops the test at the assertions below.
    const std::string top =
        FrequencySection(dump, "document \"M.top\" class CProfileDoc kind 1 bitmap 136 136");
    const std::string prp =
        FrequencySection(dump, "document \"M.prp\" class CProfileDoc kind 2 bitmap 309 309");
    ASSERT_FALSE(top.empty()) << dump;
    ASSERT_FALSE(prp.empty()) << dump;
    EXPECT_TRUE(FrequencyHas(top, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4"));
    // The newline ends the number: without it, "number 1" would also match 10 or 1.5.
    EXPECT_TRUE(FrequencyHas(top, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    EXPECT_TRUE(FrequencyHas(top, "param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    EXPECT_TRUE(FrequencyHas(
        top, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 41\n      1 41.1\n"));
    // Flag 0x02 goes to the exclude list in a profile; flag 0x04 to the first user list, named.
    EXPECT_TRUE(FrequencyHas(top, "markers 3 \"Exclude\" 1\n      range 2 3 \"\"\n")) << top;
    EXPECT_TRUE(FrequencyHas(top, "markers 4 \"Dog\" 1\n      range 3 3 \"\"\n")) << top;
    // List 0 is the pause list, as the report shows below. In a profile, flag 0x02 must not create
    // it.
    EXPECT_FALSE(FrequencyHas(top, "markers 0 ")) << top;

    EXPECT_FALSE(FrequencyHas(prp, "param (4,0,0")) << prp;
    EXPECT_TRUE(FrequencyHas(prp, "param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"));
    // In a report, flag 0x02 is a pause when the record counts pauses, else an exclusion.
    EXPECT_TRUE(FrequencyHas(prp, "markers 0 \"Pause\" 1\n      range 3 3 \"\"\n")) << prp;
    // Records 2 and 3 carry flag 0x02 in both files. The profile joins them into the single range
    // 2 to 3, while the report splits them: record 3 counts a pause, record 2 does not.
    EXPECT_TRUE(FrequencyHas(prp, "markers 3 \"Exclude\" 1\n      range 2 2 \"\"\n")) << prp;
    EXPECT_TRUE(FrequencyHas(prp, "param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 4\n"
                                  "      0 2023-11-14 22:13:20.000\n      1 2023-11-14 22:14:20.000\n"));
    // The distributions replace the percentile columns; records without a block get the empty one.
    EXPECT_FALSE(FrequencyHas(prp, "param (22,2,2,2,-327,10,-327)")) << prp;
    // The totals can be checked by hand. Record 0 has the classes 1 to 10, with the sum 55, plus 2
    // below and 3 above, which gives 60. In record 1 each class is one higher, so 65 + 5 = 70.
    EXPECT_TRUE(FrequencyHas(
        prp, "param (22,2,2,2,-327,-327,-327) kind 1 sub-kind 2 history 4\n"
             "      0 below 2 above 3 total 60 lower 30 upper 31 width 1 classes 1 2 3 4 5 6 7 8 9 10\n"
             "      1 below 2 above 3 total 70 lower 30 upper 31 width 1 classes 2 3 4 5 6 7 8 9 10 11\n"
             "      2 below 0 above 0 total 0 lower 0 upper 0 width 0 classes\n"
             "      3 below 0 above 0 total 0 lower 0 upper 0 width 0 classes\n"))
        << prp;
    EXPECT_TRUE(FrequencyHas(prp, "param (22,2,2,2,-327,-1,-327) kind 1 sub-kind 5 function")) << prp;
    // Having fewer distribution blocks than records is accepted without a message.
    EXPECT_FALSE(FrequencyHas(Messages(dump), "Unexpected")) << dump;

    // Without the distribution file the percentile column is a series of its own.
    auto family = Family(FrequencyOptions());
    family.erase("M.PRS");
    const std::string plain = FrequencySection(FrequencyDumpOf(family), "document \"M.prp\"");
    EXPECT_TRUE(
        FrequencyHas(plain, "param (22,2,2,2,-327,10,-327) kind 1 sub-kind 5 history 4\n      0 84\n"))
        << plain;
    EXPECT_FALSE(FrequencyHas(plain, "sub-kind 2")) << plain;
}

TEST(FrequencyAnalysisFiles, SiblingsAreFoundInEitherLetterCaseAndSurviveASave)
{
    const FrequencyOptions o;
    // "M.Prp" differs from "m.TOM" in its stem as well as its extension, so matching the extension
    // alone would not find it on a case-sensitive file system. The expected document is still
    // "m.prp", named after the totals file and not after the name on disk.
    const std::map<std::string, std::string> lower = {{"m.TOM", frequencyfile::Tom(o)},
                                                      {"m.top", frequencyfile::Profile(o, o.profile, 3)},
                                                      {"M.Prp", frequencyfile::Profile(o, o.report, 3)},
                                                      {"m.prs", frequencyfile::Prs(3)}};
    const std::string dump = FrequencyDumpOf(lower, "m.TOM");
    EXPECT_TRUE(FrequencyHas(dump, "document \"m.top\" class CProfileDoc")) << dump;
    EXPECT_TRUE(FrequencyHas(dump, "document \"m.prp\" class CProfileDoc")) << dump;
    EXPECT_TRUE(FrequencyHas(dump, "      2 below 2 above 3 total 80")) << dump;
    // The dump taken with the reopen option must equal the direct one in full, which also covers
    // values not listed above.
    EXPECT_EQ(FrequencyDumpOf(lower, "m.TOM", true), dump);
}

TEST(FrequencyAnalysisFiles, DamagedProfileFilesAreReportedAndTheTotalsStay)
{
    const FrequencyOptions o;
    const std::string good = frequencyfile::Profile(o, o.report, 4);
    std::string noModule = good;
    // The replacement has the same six-byte length, so every later offset stays valid and the
    // header is the only damage.
    noModule.replace(0, 6, "XX6150");
    std::string zeroSize = good;
    const std::size_t p = good.find("CProfileData");
    // The record size is a two-byte word 26 bytes after the start of the class name. With size 0
    // no record count can be derived. The cut case below keeps p + 27 bytes, which leaves just the
    // first byte of this word.
    zeroSize.replace(p + 26, 2, std::string(2, '\0'));
    std::string noStatData = frequencyfile::Prs(2);
    // The substitute differs in letter case but has the same 9 characters. The block offsets
    // therefore hold, and the loop ends because the case-sensitive search no longer finds a
    // replaced name.
    for (std::size_t at; (at = noStatData.find("CStatData")) != std::string::npos;)
        noStatData.replace(at, 9, "CStatDaTa");
    // The report member tells whether the report document must survive. Bad distributions cost
    // only the distributions, while a damaged report header costs the whole report.
    const struct {
        const char* what;
        std::string prp, prs;
        bool report;
        const char* message;
    } cases[] = {
        {"no module header", noModule, frequencyfile::Prs(2), false, "Unexpected file format in file: M.PRP"},
        {"record size 0", zeroSize, frequencyfile::Prs(2), false, "Unexpected file format in file: M.PRP"},
        {"header cut before the size word", good.substr(0, p + 27), "", false,
         "Unexpected file format in file: M.PRP"},
        {"no distributions", good, noStatData, true, "Unexpected file format in file: M.PRS"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> files = {{"M.TOM", frequencyfile::Tom(o)}, {"M.PRP", c.prp}};
        // An empty string means that no distribution file is written, not that an empty one is.
        if (!c.prs.empty())
            files["M.PRS"] = c.prs;
        const std::string dump = FrequencyDumpOf(files);
        EXPECT_TRUE(FrequencyHas(dump, "document \"M.tom\"")) << c.what << "\n" << dump;
        EXPECT_EQ(FrequencyHas(dump, "document \"M.prp\""), c.report) << c.what << "\n" << dump;
        EXPECT_TRUE(FrequencyHas(Messages(dump), c.message)) << c.what << "\n" << dump;
    }
    // A missing profile file is silent.
    EXPECT_FALSE(FrequencyHas(Messages(FrequencyDumpOf({{"M.TOM", frequencyfile::Tom(o)}})), "Unexpected"));
}

TEST(FrequencyAnalysisFiles, RecordCountsAndColumnsStayInsideTheBytesHeld)
{
    FrequencyOptions o;
    // Column codes without a parameter (56 and above, 0, 54) and a size that is none of 1, 2 and 4
    // take their bytes and make no series.
    o.profile = {{0, 2}, {200, 4}, {255, 1}, {54, 2}, {1, 3}, {1, 2}};
    // The length field 0: the rest of the file; one that claims more than the file holds: what it holds.
    for (long lengthField : {0L, 99999999L}) {
        std::map<std::string, std::string> files = {{"M.TOM", frequencyfile::Tom(o)},
                                                    {"M.TOP", frequencyfile::Profile(o, o.profile, 3, lengthField)}};
        const std::string top = FrequencySection(FrequencyDumpOf(files), "document \"M.top\"");
        EXPECT_TRUE(FrequencyHas(top, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"))
            << lengthField << top;
        EXPECT_TRUE(
            FrequencyHas(top, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 41\n"))
            << lengthField << top;
        // The first and the last match coincide, so exactly one number series exists. The check
        // above has already shown that it is the level, so the case where neither is found can't
        // slip through.
        EXPECT_EQ(top.find("kind 1 sub-kind 5 history"), top.rfind("kind 1 sub-kind 5 history")) << top;
    }
    // A totals column list that claims more columns than its block holds.
    FrequencyOptions many;
    many.totals = {{1, 2}, {55, 4}, {57, 4}};
    std::string tom = frequencyfile::Tom(many);
    const std::size_t list = tom.find("CTotalMeasLogList");
    const std::size_t data = tom.find("{\n", list) + 2;
    // With both bytes at 0x7F, the count word reads 32639 in either byte order, against the three
    // columns set above. The level in the first column must still come out as 41.5.
    tom[data + 2] = '\x7F';
    tom[data + 3] = '\x7F';
    const std::string dump = FrequencyDumpOf({{"M.TOM", tom}});
    EXPECT_TRUE(FrequencyHas(dump, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 41.5")) << dump;
}
#endif

} // namespace
