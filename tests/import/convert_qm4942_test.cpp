// The logging module's files: distribution records and class records, the documents a file without
// logging and a logged file become (through the import-dump tool), damaged and hostile files, and the
// companion totals set beside the functions they come from. Files are written by the synthetic writer
// (tests/tools/logging_file.h) from the block layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/convert_qm4942.h"
#include "import/data_capture.h"
#include "import/dbase.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/project_in_memory.h"
#include "tests/support/test_env.h"
#include "tests/tools/import_dump_text.h"
#include "tests/tools/logging_file.h"
#include "derived/level_functions.h"
#include "values/statistic.h"
#include "derived/statistic_functions.h"

namespace fs = std::filesystem;
using LoggingOptions = loggingfile::Options;

namespace {

// A distribution record: n classes, i0..i1 stored with counts 100 + i, below 7, above 8, total 9.
std::string Record(int n, int i0, int i1, bool wide, int lowerWord = 3000, int widthWord = 100)
{
    // An i1 below i0 stores no class, so a pair such as 6..5 or 0..-1 leaves only the fixed 24
    // bytes. The header words still carry the indexes as given, which lets the tests build records
    // with unusable ones.
    const int stored = i1 >= i0 ? i1 - i0 + 1 : 0;
    // The counts take two bytes each, or four when wide. Classes 5..7 give s = 6 and a record of
    // 30 bytes, or s = 12 and 36 bytes when wide. Everything after the counts moves by s.
    const int s = 2 * stored * (wide ? 2 : 1);
    std::string d(24 + std::max(s, 0), '\0');
    loggingfile::Put16(d, 0, n);
    loggingfile::Put16(d, 2, i0);
    loggingfile::Put16(d, 4, i1);
    loggingfile::Put16(d, 6, wide ? 1 : 0);
    for (int c = 0; c < stored; ++c) {
        if (wide)
            loggingfile::Put32(d, 8 + 4 * c, 100 + i0 + c);
        else
            loggingfile::Put16(d, 8 + 2 * c, 100 + i0 + c);
    }
    // The three outside counts always take four bytes each, whatever the width of the class
    // counts. Their fixed values 7, 8 and 9 are not the sum of the classes, so a decoder that
    // recomputed the total instead of reading it would fail the tests.
    loggingfile::Put32(d, 8 + s, 7);
    loggingfile::Put32(d, 12 + s, 8);
    loggingfile::Put32(d, 16 + s, 9);
    loggingfile::Put16(d, 20 + s, lowerWord);
    loggingfile::Put16(d, 22 + s, widthWord);
    return d;
}

#ifdef IMPORT_DUMP
// What the import-dump tool prints for the file.
std::string LoggingDumpOf(const std::string& bytes, const std::string& name = "M.S3", bool reopen = false)
{
    // The file and the captured output both live in this directory, so the dump must be read into
    // the returned string before dir goes out of scope.
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / name, bytes);
    const std::string command = std::string(IMPORT_DUMP) + (reopen ? " --reopen " : " ") +
                                (dir.path() / name).string() + " > " + (dir.path() / "out.txt").string();
    // A failing tool is reported but does not stop the helper, which then returns whatever output
    // there is. The caller's own checks still run on that text.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

// The part of a dump from the line that starts with start (after blanks) up to the next line as
// little indented as it.
std::string LoggingSection(const std::string& dump, const std::string& start)
{
    std::size_t at = dump.find(start);
    // A missing line gives an empty string. A caller that only checks for absent text needs a
    // positive check beside it, because nothing is found in an empty section.
    if (at == std::string::npos)
        return {};
    // When no newline comes before the match, rfind gives npos and adding 1 wraps to 0, so the
    // first line of the dump works too.
    const std::size_t lineStart = dump.rfind('\n', at) + 1;
    // Everything between the line start and the match counts as indentation, so start has to be
    // the first text on its line.
    const std::size_t indent = at - lineStart;
    std::size_t end = dump.find('\n', at);
    // Each pass looks at one following line and takes it in while it is indented deeper than the
    // first. With a document line at 2 blanks, its fields at 4 and its history elements at 6
    // belong to it, and the next line at 2 ends it. An empty line has no blanks and ends the
    // section as well.
    while (end != std::string::npos && end + 1 < dump.size()) {
        std::size_t next = end + 1;
        std::size_t blanks = 0;
        while (next + blanks < dump.size() && dump[next + blanks] == ' ')
            ++blanks;
        if (blanks <= indent)
            break;
        end = dump.find('\n', next);
    }
    // The section keeps its last newline, so patterns ending in "\n" also match on its final line.
    return dump.substr(lineStart, end == std::string::npos ? std::string::npos : end + 1 - lineStart);
}

// The file name is part of the searched line, so this finds something only in dumps made under the
// default name M.S3.
std::string LoggingProfile(const std::string& dump)
{
    return LoggingSection(dump, "document \"M.S3\" class CProfileDoc");
}

std::string Companion(const std::string& dump)
{
    return LoggingSection(dump, "document \"M.S3\" class CTotalDoc");
}

// This is a plain substring test: "number 9" would also match "number 90". Patterns that must pin
// down a whole value therefore end in "\n", and those that stop earlier deliberately accept any
// continuation.
bool LoggingHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
#endif

} // namespace

// Decodes records built by Record and checks each decoded member. The returned length matters as
// much as the contents, because a reader of consecutive records finds the next one by it.
TEST(LoggingFileDistributions, RecordsGiveTheirClassesLengthWidthAndLowerLimit)
{
    // With the factor 0.01 the lower word 3000 gives 30.0 and -8300 gives -83.0, but -8301 gives
    // the no-value mark -327. The width word is divided by 10 and loses its remainder, so 50 and
    // 55 both give 5.
    const struct {
        int n, i0, i1;
        bool wide;
        int lowerWord, widthWord;
        std::uint32_t length;
        int width;
        double lower;
    } cases[] = {
        {20, 5, 7, false, 3000, 50, 30, 5, 30.0},   {20, 5, 7, true, 3000, 50, 36, 5, 30.0},
        {20, 5, 7, false, 3000, 55, 30, 5, 30.0},   {20, 5, 7, false, -8301, 100, 30, 10, -327.0},
        {20, 0, 19, false, -8300, 100, 64, 10, -83.0},
        // Storing no class: the counts and limits follow the four header words.
        {10, 6, 5, false, 3000, 100, 24, 10, 30.0},   {10, 0, -1, true, 3000, 100, 24, 10, 30.0},
    };
    for (const auto& c : cases) {
        CConvertQM4942 convert;
        // Two bytes in front make the record start at offset 2. This shows that the length is
        // counted from the record's start and not from the start of the buffer.
        const std::string bytes = "xx" + Record(c.n, c.i0, c.i1, c.wide, c.lowerWord, c.widthWord);
        CStatistic out;
        bool known = false;
        std::uint32_t length = 0;
        EXPECT_EQ(convert.DecodeStatistic(bytes, 2, 0.01, out, &known, &length), c.length) << c.i1;
        EXPECT_TRUE(known);
        EXPECT_EQ(length, c.length);
        ASSERT_EQ(out.GetClassCount(), c.n);
        // Classes outside i0..i1 are not stored but must still exist with count 0. With 20 classes
        // and 5..7 stored, classes 5, 6 and 7 hold 105, 106 and 107.
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(out.GetClassCountAt(i), i >= c.i0 && i <= c.i1 ? 100u + i : 0u) << i;
        EXPECT_EQ(out.m_below, 7);
        EXPECT_EQ(out.m_above, 8);
        EXPECT_EQ(out.m_total, 9);
        EXPECT_EQ(out.m_classWidth, c.width);
        EXPECT_DOUBLE_EQ(out.m_lowerLimit, c.lower);
    }
}

// Unusable indexes are a result and not an exception: a total is left out, while a history still
// gets an element so that it stays in step with the other histories.
TEST(LoggingFileDistributions, UnusableClassIndexesGiveNoTotalAndAnEmptyElement)
{
    // Being unusable and having an unknown length are separate. The length is known when i0 is not
    // negative and i1 is at least i0 - 1: 11..10 stores no class and still has a length, although
    // 11 lies past the 10 classes, while 6..4 and a start of -1 give none.
    const struct {
        int n, i0, i1;
        bool lengthKnown;
    } cases[] = {{0, 0, 0, true},    {-5, 0, 2, true}, {10, 3, 10, true},
                 {10, -1, 2, false}, {10, 11, 10, true}, {10, 6, 4, false}};
    for (const auto& c : cases) {
        CConvertQM4942 convert;
        const std::string bytes = Record(c.n, c.i0, c.i1, false);
        CInstrumentData data;
        EXPECT_EQ(convert.ReadStatistic(&data, 0, bytes, 0, 0.01, CParamDef(22, 2, 2), true, nullptr, 0), nullptr)
            << c.n << " " << c.i0 << " " << c.i1;
        CParamDesc* history = data.AddParam(CParamDef(22, 2, 3), CParamDesc::pkHistory, CParamDesc::pskStatistic);
        // Called for a history with index -1, the reader returns the same history it was given and
        // adds one element to it, here a distribution with no classes.
        EXPECT_EQ(convert.ReadStatistic(&data, 0, bytes, 0, 0.01, CParamDef(), false, history, -1), history);
        CHistory<CStatistic>* elements = nullptr;
        ASSERT_TRUE(data.GetHistoryStatistic(CParamDef(22, 2, 3), elements));
        ASSERT_EQ(elements->GetSize(), 1);
        EXPECT_EQ(elements->GetAt(0).GetClassCount(), 0);
        CStatistic out;
        bool known = true;
        std::uint32_t length = 0;
        // The return value is 0 for all of these records, so only the known flag tells whether a
        // caller could step over the record.
        EXPECT_EQ(convert.DecodeStatistic(bytes, 0, 0.01, out, &known, &length), 0u);
        EXPECT_EQ(known, c.lengthKnown);
    }
    // A record whose counts run past the bytes is refused.
    CConvertQM4942 convert;
    CStatistic out;
    // The whole record has 24 + 40 = 64 bytes, with its counts in bytes 8 to 47. Cutting at 40
    // leaves valid indexes but loses the last four counts, which makes this a format error rather
    // than an empty result.
    const std::string cut = Record(20, 0, 19, false).substr(0, 40);
    EXPECT_THROW(convert.DecodeStatistic(cut, 0, 0.01, out), ConvertFormatError);
}

namespace {

// A table of class records: MEAS_ID, SEQ_NUMBER, BAND, CLASS, COUNTER (numeric fields of 6 digits).
std::string ClassTable(const std::vector<std::array<int, 5>>& records)
{
    const char* names[5] = {"MEAS_ID", "SEQ_NUMBER", "BAND", "CLASS", "COUNTER"};
    // The dBASE header is 32 bytes, then 32 for each field, then one end byte: 193 here. Each
    // record is 31 bytes, a deletion mark and five fields of 6 digits.
    const int headerLength = 32 + 32 * 5 + 1;
    const int recordLength = 1 + 6 * 5;
    std::string out(headerLength, '\0');
    out[0] = 0x03;
    loggingfile::Put32(out, 4, static_cast<std::int64_t>(records.size()));
    loggingfile::Put16(out, 8, headerLength);
    loggingfile::Put16(out, 10, recordLength);
    for (int f = 0; f < 5; ++f) {
        const std::size_t at = 32 + 32 * f;
        // The string starts out zero-filled, so each name is ended by the zeros after it. The
        // longest, SEQ_NUMBER, has 10 characters and stays clear of the type byte at offset 11.
        out.replace(at, std::string(names[f]).size(), names[f]);
        out[at + 11] = 'N';
        out[at + 16] = 6;
    }
    out[headerLength - 1] = 0x0D;
    for (const auto& r : records) {
        // A blank in front marks the record as not deleted.
        out += ' ';
        for (int v : r) {
            char field[16];
            // The width 6 is a minimum, so a value of more than six characters would lengthen the
            // field and shift every later record. The values used stay far below that.
            std::snprintf(field, sizeof field, "%6d", v);
            out += field;
        }
    }
    return out + '\x1A';
}

} // namespace

// In the table, class 0 holds the counts below the range, class 400 those above it, and classes
// from 1 upward fill the distribution from index 0.
TEST(LoggingFileDistributions, ClassRecordsOfATableBecomeOneDistribution)
{
    CdBase table;
    ASSERT_TRUE(table.OpenBytes("T.DBF", ClassTable({{1, 1, 0, 0, 3},
                                                      {1, 1, 0, 1, 10},
                                                      {1, 1, 0, 2, 20},
                                                      {1, 1, 0, 9, 50}, // past the classes: skipped
                                                      {1, 1, 0, 400, 4},
                                                      {1, 2, 0, 0, 1}, // the next interval
                                                      {1, 2, 0, 1, 2},
                                                      {2, 1, 0, 0, 5}})));
    CInstrumentData data;
    // Record numbers start at 1. The number is passed by reference and moves past the records
    // used, so the next call can go on from it.
    std::uint32_t record = 1;
    CParamDesc* total = CConvertQM4942::ReadTableStatistic(&data, table, record, 1, 1, 0, 30.0, 1.0, 3, 0.01,
                                                           CParamDef(22, 2, 3), true, nullptr, 0);
    ASSERT_NE(total, nullptr);
    auto* s = dynamic_cast<CStatistic*>(total->GetData());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_below, 3);
    EXPECT_EQ(s->m_above, 4);
    // 3 + 10 + 20 + 50 + 4 = 87. The 50 belongs to class 9, which does not fit into three classes,
    // so the total exceeds what the other counts add up to.
    EXPECT_EQ(s->m_total, 87); // every counter counts, the skipped class's too
    ASSERT_EQ(s->GetClassCount(), 3);
    EXPECT_EQ(s->GetClassCountAt(0), 10u);
    EXPECT_EQ(s->GetClassCountAt(1), 20u);
    EXPECT_EQ(s->GetClassCountAt(2), 0u);
    EXPECT_EQ(s->m_classWidth, 10);
    EXPECT_EQ(record, 6u); // the first record of the next interval

    // The next interval stops at the next measurement; a distribution that would start at the table's
    // last record, or a record past the table, gives nothing.
    CParamDesc* history = data.AddParam(CParamDef(22, 2, 2), CParamDesc::pkHistory, CParamDesc::pskStatistic);
    // The call goes on with record 6 and takes records 6 and 7, 1 + 2 = 3 counts. Record 8 has
    // another MEAS_ID and ends the distribution. The width 0.5 is kept as 5, as 1.0 was kept as 10
    // above.
    EXPECT_EQ(CConvertQM4942::ReadTableStatistic(&data, table, record, 1, 2, 0, 30.0, 0.5, 3, 0.01, CParamDef(),
                                                 false, history, -1),
              history);
    EXPECT_EQ(record, 8u);
    CHistory<CStatistic>* elements = nullptr;
    ASSERT_TRUE(data.GetHistoryStatistic(CParamDef(22, 2, 2), elements));
    EXPECT_EQ(elements->GetAt(0).m_total, 3);
    EXPECT_EQ(elements->GetAt(0).m_classWidth, 5);
    // Record 8 does match the measurement and interval asked for, so the null result comes from
    // its place at the end of the table and not from a mismatch.
    std::uint32_t last = 8, past = 9;
    EXPECT_EQ(CConvertQM4942::ReadTableStatistic(&data, table, last, 2, 1, 0, 30.0, 1.0, 3, 0.01, CParamDef(22, 2, 4),
                                                 true, nullptr, 0),
              nullptr);
    EXPECT_EQ(CConvertQM4942::ReadTableStatistic(&data, table, past, 1, 1, 0, 30.0, 1.0, 3, 0.01, CParamDef(22, 2, 4),
                                                 true, nullptr, 0),
              nullptr);
}

#ifdef IMPORT_DUMP
// Runs the default options through the whole import and pins down the one document that results:
// header fields, detector totals, band values and the functions that depend on them.
TEST(LoggingFileImport, AFileWithoutLoggingBecomesATotalDocumentWithItsHeader)
{
    const std::string dump = LoggingDumpOf(loggingfile::Write(LoggingOptions{}));
    EXPECT_FALSE(LoggingHas(dump, "CProfileDoc"));
    EXPECT_TRUE(LoggingHas(dump, "  document \"M.S3\" class CTotalDoc kind 15"));
    EXPECT_TRUE(LoggingHas(dump, "    field 21 text \"51.0-131.0 dB\"\n"));
    EXPECT_TRUE(LoggingHas(dump, "    field 12 text \"A C\"\n"));
    EXPECT_TRUE(LoggingHas(dump, "    field 19 text \"1/3 Octave\"\n"));
    EXPECT_TRUE(LoggingHas(dump, "    field 16 span 5.0\n    field 17 time 2023-11-14 22:13:20.000\n"
                                 "    field 18 time 2023-11-14 22:13:25.000\n"));
    // No progress for a single block set.
    EXPECT_TRUE(LoggingHas(dump, "messages\n") && dump.substr(dump.find("messages\n")) == "messages\n");
    // The detector totals, A then C, and the exposure level right after the A equivalent level.
    EXPECT_TRUE(LoggingHas(dump,
                           "    param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 70.00999999999999\n"
                           "    param (16,2,1,2,-327,-327,-327) kind 2 sub-kind 5 function number"));
    // Counts how many of the 70 combinations of id, weighting and time index exist as plain
    // numbers. A function prints "function number" after its sub-kind, so it does not match and is
    // not counted.
    int detector = 0;
    for (int id : {11, 14, 15, 17, 18, 19, 20})
        for (int w : {2, 4})
            for (int t = 0; t <= 4; ++t)
                detector +=
                    LoggingHas(dump, "param (" + std::to_string(id) + "," + std::to_string(w) + "," +
                                         std::to_string(t) + ",2,-327,-327,-327) kind 2 sub-kind 5 number");
    EXPECT_EQ(detector, 32);
    // Band totals, distributions and their percentile functions, whole-spectrum functions.
    EXPECT_TRUE(LoggingHas(
        dump, "param (22,2,2,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 2 above 1 total 37 "
              "lower 30 upper 40 width 10 classes 1 2 3 4 5 6 7 1 2 3\n"));
    // The -1 in the sixth place marks the percentile function that belongs to the distribution. It
    // stands in for the percentage that is given when a value is asked for.
    EXPECT_TRUE(LoggingHas(dump, "param (22,2,2,2,-327,-1,-327) kind 2 sub-kind 5 function"));
    for (int band : {20, 21, 22}) {
        const std::string b = std::to_string(band);
        EXPECT_TRUE(LoggingHas(dump, "param (15,2,1,4," + b + ",-327,-327) kind 2 sub-kind 5 number")) << b;
        EXPECT_TRUE(LoggingHas(dump, "param (22,2,2,4," + b + ",-327,-327) kind 2 sub-kind 2 statistic"))
            << b;
        EXPECT_TRUE(LoggingHas(dump, "param (22,2,2,4," + b + ",-1,-327) kind 2 sub-kind 5 function")) << b;
    }
    // This function gathers one value per band into a spectrum, starting at band 20: 70, 71 and 72
    // are the values for bands 20, 21 and 22.
    EXPECT_TRUE(LoggingHas(
        dump, "param (17,2,2,4,-327,-327,-327) kind 2 sub-kind 6 function spectrum type 4 first 20 "
              "values 70 71 72\n"));
    // The same file converts to the same dump.
    EXPECT_EQ(LoggingDumpOf(loggingfile::Write(LoggingOptions{})), dump);
}

// One number m in the file decides which weightings the second detector, the spectrum and the
// statistics use. The parameters are filed under codes that go with the header letters: 2 for A, 4
// for C and 6 for L.
TEST(LoggingFileImport, TheWeightingCombinationSetsTheDetectorsSpectrumAndStatistics)
{
    const struct {
        int m;
        const char* detectors;
        const char* secondLetter;
        int w2;
        const char* spectrum; // header field 15, empty for none
        const char* statistics; // header field 13
        int sw, stw;
    } cases[] = {
        {0, "A C", "C", 4, "A", "A", 2, 2}, {5, "A C", "C", 4, "L", "C", 6, 4}, {7, "A L", "L", 6, "L", "A", 6, 2},
        {8, "A L", "L", 6, "A", "L", 2, 6}, {12, "A L", "L", 6, "", "", 2, 2},
    };
    for (const auto& c : cases) {
        LoggingOptions o;
        o.m = c.m;
        // One band is enough, since the spectrum check looks only at band 20.
        o.bands = 1;
        const std::string dump = LoggingDumpOf(loggingfile::Write(o));
        const std::string m = "m " + std::to_string(c.m);
        EXPECT_TRUE(LoggingHas(dump, std::string("field 12 text \"") + c.detectors + "\"")) << m;
        EXPECT_TRUE(LoggingHas(dump, "param (6," + std::to_string(c.w2) +
                                         ",0,2,-327,-327,-327) kind 2 sub-kind 3 text \"" + c.secondLetter +
                                         "\""))
            << m;
        // Combination 12 names neither a spectrum nor a statistics weighting, so both header
        // fields must be missing and not merely empty. Its band and distribution parameters still
        // exist, filed under code 2.
        EXPECT_EQ(LoggingHas(dump, "field 15 text"), *c.spectrum != 0) << m;
        EXPECT_EQ(LoggingHas(dump, "field 13 text"), *c.statistics != 0) << m;
        if (*c.spectrum) {
            EXPECT_TRUE(LoggingHas(dump, std::string("field 15 text \"") + c.spectrum + "\"")) << m;
            EXPECT_TRUE(LoggingHas(dump, std::string("field 13 text \"") + c.statistics + "\"")) << m;
        }
        EXPECT_TRUE(LoggingHas(dump, "param (15," + std::to_string(c.w2) + ",1,2,-327,-327,-327) kind 2"))
            << m;
        EXPECT_TRUE(LoggingHas(dump, "param (15," + std::to_string(c.sw) + ",1,4,20,-327,-327) kind 2")) << m;
        EXPECT_TRUE(
            LoggingHas(dump, "param (22," + std::to_string(c.stw) + ",2,2,-327,-327,-327) kind 2 sub-kind 2"))
            << m;
    }
}

// Several block sets make two documents: a profile with one history element per set and a total
// document computed from those histories. Set numbers in the options count from 0.
TEST(LoggingFileImport, ALoggedFileBecomesAProfileAndACompanionTotalDocument)
{
    LoggingOptions o;
    o.sets = 3;
    o.pauseSets = {0};
    o.overloadSets = {1, 2};
    const std::string dump = LoggingDumpOf(loggingfile::Write(o));
    const std::string profile = LoggingProfile(dump);
    const std::string companion = Companion(dump);
    // Both sections must exist before they are searched, so a missing document stops the test here
    // with a clear cause.
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(companion.empty());
    // One collection, the profile first.
    EXPECT_LT(dump.find("class CProfileDoc kind 14 bitmap 136 136"), dump.find("class CTotalDoc kind 15"));
    // The first and last places found agree, so the dump does not mention a second collection.
    EXPECT_EQ(dump.find("collection"), dump.rfind("collection"));
    EXPECT_TRUE(LoggingHas(profile, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"));
    EXPECT_TRUE(LoggingHas(profile, "param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 3\n"
                                    "      0 2023-11-14 22:13:20.000\n      1 2023-11-14 22:13:25.000\n"
                                    "      2 2023-11-14 22:13:30.000\n"));
    EXPECT_TRUE(LoggingHas(
        profile, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n"
                 "      0 70.00999999999999\n      1 71.00999999999999\n      2 72.00999999999999\n"));
    EXPECT_TRUE(LoggingHas(profile, "param (22,2,2,4,22,-327,-327) kind 1 sub-kind 2 history 3\n"));
    EXPECT_TRUE(LoggingHas(
        profile, "param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2023-11-14 22:13:20.000\n"));
    // Consecutive overloaded sets join; a pause marks its set.
    EXPECT_TRUE(LoggingHas(profile, "    markers 0 \"Pause\" 1\n      range 0 0 \"\\x01\"\n"
                                    "    markers 1 \"Overload\" 1\n      range 1 2 \"\\x01\"\n"));
    // The end is one interval after the start of the last set: the sets start at :20, :25 and :30,
    // and 3 sets of 5 s end at :35. The last history time alone would give an end that is 5 s
    // early.
    EXPECT_TRUE(LoggingHas(dump, "    field 16 span 15.0\n    field 17 time 2023-11-14 22:13:20.000\n"
                                 "    field 18 time 2023-11-14 22:13:35.000\n"));
    // The companion's totals come from the histories.
    EXPECT_TRUE(LoggingHas(companion, "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 15\n"));
    EXPECT_TRUE(LoggingHas(companion,
                           "param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 6.666666666666667\n"));
    EXPECT_TRUE(LoggingHas(companion, "param (11,2,0,2,-327,-327,-327) kind 2 sub-kind 5 number 9\n"));
    // Id 17 takes the largest value over the sets and id 18 the smallest, so one is not just a
    // copy of the other's rule. The companion test further down compares them with CMaxFunction
    // and CMinFunction.
    EXPECT_TRUE(LoggingHas(companion, "param (17,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number 82\n"));
    EXPECT_TRUE(LoggingHas(companion, "param (18,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number 60\n"));
    EXPECT_TRUE(LoggingHas(companion, "param (16,2,1,2,-327,-327,-327) kind 2 sub-kind 5 function number"));
    EXPECT_TRUE(LoggingHas(companion, "param (22,2,2,4,20,-327,-327) kind 2 sub-kind 2 statistic"));
    EXPECT_TRUE(LoggingHas(companion, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"));
    EXPECT_TRUE(LoggingHas(dump, "messages\n  \"Opening M.S3:\"\n"));

    // A damaged second set leaves one element per history and says one set.
    o.damagedSet = 1;
    // Reading ends at the damaged set, so set 2 behind it is not used either and only set 0
    // remains. The result is still a profile with histories of one element, not a plain total
    // document.
    const std::string damaged = LoggingProfile(LoggingDumpOf(loggingfile::Write(o)));
    EXPECT_TRUE(LoggingHas(damaged, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    EXPECT_FALSE(LoggingHas(damaged, "history 3"));
    EXPECT_FALSE(LoggingHas(damaged, "history 2"));
    EXPECT_TRUE(LoggingHas(damaged, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 1\n"));
}

// Dumps each file once straight after conversion and once after saving and reopening the project.
// Equal text means that everything the dump prints survives storage.
TEST(LoggingFileImport, AProjectSavedAndOpenedAgainHoldsTheSameDocuments)
{
    LoggingOptions single;
    LoggingOptions logged;
    logged.sets = 4;
    logged.overloadSets = {1, 2};
    logged.pauseSets = {3};
    LoggingOptions vibration;
    vibration.version = 16;
    vibration.vibration = 2;
    vibration.sets = 2;
    for (const LoggingOptions& o : {single, logged, vibration}) {
        const std::string bytes = loggingfile::Write(o);
        const std::string dump = LoggingDumpOf(bytes);
        // Without this, a refused file would pass, since two dumps holding only the same message
        // are equal as well.
        ASSERT_TRUE(LoggingHas(dump, "class CTotalDoc")) << o.sets;
        EXPECT_EQ(LoggingDumpOf(bytes, "M.S3", true), dump) << o.sets << " " << o.vibration;
    }
}

// Interval 2 gives neither history, 4 gives only id 19, and 5 gives both 19 and 20. Comparing with
// EXPECT_EQ checks the absent cases as strictly as the present ones.
TEST(LoggingFileImport, TheIntervalDecidesTheClockMaximumHistories)
{
    for (int interval : {2, 4, 5}) {
        LoggingOptions o;
        o.sets = 2;
        o.interval = interval;
        const std::string dump = LoggingDumpOf(loggingfile::Write(o));
        const std::string profile = LoggingProfile(dump);
        const std::string companion = Companion(dump);
        const std::string at = "interval " + std::to_string(interval);
        EXPECT_EQ(LoggingHas(profile, "param (19,2,2,2,-327,-327,-327) kind 1"), interval >= 3) << at;
        EXPECT_EQ(LoggingHas(profile, "param (20,4,4,2,-327,-327,-327) kind 1"), interval >= 5) << at;
        // The companion is checked under a different time index from the profile, 3 instead of 2,
        // and the patterns stop early so that any form of the total counts.
        EXPECT_EQ(LoggingHas(companion, "param (19,2,3,2,"), interval >= 3) << at;
        EXPECT_EQ(LoggingHas(companion, "param (20,"), interval >= 5) << at;
    }
}

TEST(LoggingFileImport, VibrationModesHaveTheirOwnParameters)
{
    LoggingOptions o;
    o.version = 16;
    o.vibration = 2;
    o.sets = 3;
    o.missingAxisSets = {1};
    const std::string dump = LoggingDumpOf(loggingfile::Write(o));
    const std::string profile = LoggingProfile(dump);
    EXPECT_TRUE(LoggingHas(dump, "field 32 text \"AC  WBV\""));
    // Set 1 lacks an axis. The combined level then reads -326, while the axis itself, id 118
    // below, reads -327, so the two marks must stay distinct. The first element matches levels of
    // 100, 101 and 102 added as energies: 1 + 1.259 + 1.585 = 3.844, which is 5.85 above 100.
    EXPECT_TRUE(LoggingHas(profile, "param (121,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n"
                                    "      0 105.84762884451814\n      1 -326\n"));
    EXPECT_TRUE(LoggingHas(profile, "param (118,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n"
                                    "      0 99.99999999999999\n      1 -327\n"));
    EXPECT_TRUE(
        LoggingHas(profile, "param (124,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 112\n"));
    // In this mode the profile carries no sound levels or distributions at all, so code that
    // expects id 15 in every profile would fail here.
    EXPECT_FALSE(LoggingHas(profile, "param (15,"));
    EXPECT_FALSE(LoggingHas(profile, "param (22,"));
    EXPECT_TRUE(LoggingHas(profile, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"));
    const std::string companion = Companion(dump);
    // The companion of a logged file holds 0 here, while the profile above and the document
    // without logging below hold 5.
    EXPECT_TRUE(LoggingHas(companion, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"));
    EXPECT_TRUE(LoggingHas(companion, "param (121,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number"));
    EXPECT_TRUE(LoggingHas(companion, "param (124,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 112\n"));

    // Without logging: the combined level of a missing axis is not defined.
    o.sets = 1;
    // With a single set the missing axis has to move to set 0; the earlier choice of set 1 would
    // no longer touch anything.
    o.missingAxisSets = {0};
    const std::string single = LoggingDumpOf(loggingfile::Write(o));
    EXPECT_TRUE(LoggingHas(single, "param (121,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number -326\n"));
    EXPECT_TRUE(LoggingHas(single, "param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"));

    // Hand-arm vibration adds its two quantities to the detectors'.
    LoggingOptions hand;
    hand.version = 16;
    hand.vibration = 1;
    const std::string handDump = LoggingDumpOf(loggingfile::Write(hand));
    EXPECT_TRUE(LoggingHas(handDump, "field 32 text \"AC  HAV\""));
    EXPECT_TRUE(LoggingHas(handDump,
                           "param (116,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 73.00999999999999\n"));
    EXPECT_TRUE(LoggingHas(handDump, "param (117,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 83\n"));
    EXPECT_TRUE(LoggingHas(handDump, "param (15,2,1,2,-327,-327,-327) kind 2"));
}

// A record without classes is only 24 bytes long. Taking any other length for it would shift the
// start of the records for bands 21 and 22, so finding the right counts there shows that the
// reader stepped on correctly.
TEST(LoggingFileImport, ABandDistributionStoringNoClassIsKeptAndLeavesTheNextBandsTheirOwn)
{
    for (int sets : {1, 2}) {
        LoggingOptions o;
        o.sets = sets;
        o.emptyBandStat = 0;
        const std::string dump = LoggingDumpOf(loggingfile::Write(o));
        // The same distribution appears as a total without logging and as the first history
        // element with two sets. "below 2" is the stored count that a record read from the wrong
        // place would hardly show.
        const std::string kind =
            sets == 1 ? "kind 2 sub-kind 2 statistic below 2" : "kind 1 sub-kind 2 history 2\n      0 below 2";
        // The band storing no class keeps its counts outside the classes.
        for (int band : {20, 21, 22})
            EXPECT_TRUE(LoggingHas(dump, "param (22,2,2,4," + std::to_string(band) + ",-327,-327) " + kind))
                << sets << " " << band;
    }
}

TEST(LoggingFileImport, AnOverloadWithoutADurationHasNoValueAndNoMarker)
{
    LoggingOptions o;
    o.overloadDurationZero = true;
    o.overloadSets = {0, 1};
    // Without logging, the total is left out altogether, so there is no parameter that holds a
    // no-value mark.
    EXPECT_FALSE(LoggingHas(LoggingDumpOf(loggingfile::Write(o)), "param (27,"));
    o.sets = 2;
    const std::string dump = LoggingDumpOf(loggingfile::Write(o));
    // With logging, the history must keep one element per set, so the missing values are stored as
    // -327 instead of being left out.
    EXPECT_TRUE(LoggingHas(LoggingProfile(dump),
                           "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 2\n"
                           "      0 -327\n      1 -327\n"));
    EXPECT_FALSE(LoggingHas(dump, "\"Overload\""));
}

TEST(LoggingFileImport, DamagedAndHostileFilesGiveTheMessageOrAWholeDocument)
{
    // Compared with the entire dump, this also shows that a refused file leaves no document or
    // collection behind.
    const std::string refused = "messages\n  \"Unexpected file format in file: M.S3\"\n";
    // A negative band count is refused.
    LoggingOptions negative;
    negative.below1 = -1;
    EXPECT_EQ(LoggingDumpOf(loggingfile::Write(negative)), refused);
    // Without one of the required blocks nothing is made.
    std::string bytes = loggingfile::Write(LoggingOptions{});
    // The new name has the same 12 characters, so no offset or length in the file changes and only
    // the block's name no longer matches.
    bytes.replace(bytes.find("COctaveParam"), 12, "CXctaveParam");
    EXPECT_EQ(LoggingDumpOf(bytes), refused);
    // A main band count beyond the block's records is capped by them.
    LoggingOptions claimed;
    claimed.sets = 2;
    claimed.claimedMain = 30000;
    std::string dump = LoggingDumpOf(loggingfile::Write(claimed));
    // The file has three band records, 20 to 22, whatever count it claims. The checks on 23 and 19
    // below show that no band is added at either end.
    EXPECT_TRUE(
        LoggingHas(LoggingProfile(dump), "param (15,2,1,4,22,-327,-327) kind 1 sub-kind 5 history 2\n"));
    EXPECT_FALSE(LoggingHas(dump, "param (15,2,1,4,23,"));
    EXPECT_FALSE(LoggingHas(dump, "param (15,2,1,4,19,"));
    // A broadband record without classes: no total, no percentile function.
    LoggingOptions noClasses;
    noClasses.statN = 0;
    dump = LoggingDumpOf(loggingfile::Write(noClasses));
    // The pattern ends before the sixth place, so it covers both the distribution with -327 there
    // and its percentile function with -1.
    EXPECT_FALSE(LoggingHas(dump, "param (22,2,2,2,-327,"));
    EXPECT_TRUE(LoggingHas(dump, "param (22,2,2,4,20,-327,-327) kind 2 sub-kind 2 statistic"));
    // Indexes running down in a logged file: empty elements, and the companion has no distribution.
    LoggingOptions down;
    down.sets = 2;
    down.statN = 10;
    down.statI0 = 5;
    down.statI1 = 3;
    dump = LoggingDumpOf(loggingfile::Write(down));
    // Only the broadband history is cut out, because the band distributions in the same profile
    // are intact and do contain classes.
    const std::string elements =
        LoggingSection(LoggingProfile(dump), "param (22,2,2,2,-327,-327,-327) kind 1 sub-kind 2");
    EXPECT_TRUE(LoggingHas(elements, "history 2\n"));
    EXPECT_FALSE(LoggingHas(elements, "classes 1"));
    EXPECT_FALSE(
        LoggingHas(Companion(dump), "param (22,2,2,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 2"));
    // A set longer than the window read keeps what lies inside it: every band's levels, the first
    // bands' distributions; its end lies outside, so it is the only set.
    LoggingOptions big;
    big.sets = 2;
    big.bands = 31;
    big.classes = 300;
    big.wide = true;
    dump = LoggingDumpOf(loggingfile::Write(big));
    EXPECT_TRUE(
        LoggingHas(LoggingProfile(dump), "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    EXPECT_TRUE(
        LoggingHas(LoggingProfile(dump),
                   "param (15,2,1,4,50,-327,-327) kind 1 sub-kind 5 history 1\n      0 60.00999999999999\n"));
    // The classes repeat 1 to 7, so 300 of them give 42 x 28 + 21 = 1197, and the 2 below and 1
    // above make 1200. The upper limit is 30 + 300 x 1.0 = 330.
    EXPECT_TRUE(LoggingHas(LoggingProfile(dump),
                           "param (22,2,2,4,20,-327,-327) kind 1 sub-kind 2 history 1\n"
                           "      0 below 2 above 1 total 1200 lower 30 upper 330 width 10 classes 1 2 3"));
    // Band 50 is the last of the 31 bands. Its distribution lies outside the window, so it becomes
    // an empty element, though its level was still read.
    EXPECT_TRUE(LoggingHas(LoggingProfile(dump),
                           "param (22,2,2,4,50,-327,-327) kind 1 sub-kind 2 history 1\n"
                           "      0 below 0 above 0 total 0 lower 0 upper 0 width 0 classes\n"));
}
#endif

namespace {

// A project in memory whose MEASUREMENTS node takes the conversions.
class LoggingFileConvert : public ProjectInMemoryTest {
protected:
    // Converts the bytes as the import does: the result, or null when the file was refused (the
    // collection is then gone).
    CInstrumentDoc* Convert(const std::string& bytes, CZRViewCollection** made = nullptr)
    {
        // The conversion is passed as a function, so ConvertFile supplies the collection, the
        // measurement information and the path. The made argument, when given, passes the
        // collection back to the caller.
        return ConvertFile(
            "M.S3", bytes,
            [](CZRViewCollection* collection, CMeasurementInfo* info, const std::string& path) {
                return CConvertQM4942().Convert(collection, info, path, "M.S3");
            },
            made);
    }
};

} // namespace

TEST_F(LoggingFileConvert, TheImportOpensTheProfileAndDeletesTheDownloadedFile)
{
    // The import finds the converter through the registry by the file's extension, so it has to be
    // registered before ImportDownloaded runs.
    ConverterRegistry::Register(".S3", &ConvertLoggingFile);
    std::vector<std::string> opened;
    // The hook records which nodes are asked to show themselves. It is static and refers to the
    // local vector, so it must not outlive this test.
    CTreeItem::s_showFrame = [&](CTreeItem& node) {
        opened.push_back(std::string(node.GetRuntimeClass()->m_lpszClassName) + " " + node.GetName());
        return true;
    };
    const fs::path download = m_dir.path() / "download";
    fs::create_directories(download);
    LoggingOptions o;
    o.sets = 3;
    testenv::WriteFileBytes(download / "M.S3", loggingfile::Write(o));
    CDataCapture capture;
    // The name carries a trailing blank that the file on disk does not have, so the import must
    // drop it to find the file. This is an EXPECT so that a failure still reaches the reset of the
    // hook below.
    EXPECT_TRUE(capture.ImportDownloaded(m_bucket, true, download.string(), "M.S3 "));
    CTreeItem::s_showFrame = nullptr;
    // The companion is created too, but only the profile is opened.
    EXPECT_EQ(opened, (std::vector<std::string>{"CProfileDoc M.S3"}));
    EXPECT_TRUE(fs::is_empty(download));
}

TEST_F(LoggingFileConvert, TheProgressRunsOverTheCountedSets)
{
    // prompts is declared before scoped, so it is destroyed after it and stays valid for as long
    // as it is installed.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    LoggingOptions o;
    o.sets = 3;
    ASSERT_NE(Convert(loggingfile::Write(o)), nullptr);
    const auto progresses = prompts.Progresses();
    ASSERT_EQ(progresses.size(), 1u);
    // The range is counted in sets, 0 to 3. The position must reach the upper end and the progress
    // must be closed even though nobody answers it.
    EXPECT_EQ(progresses[0].lower, 0);
    EXPECT_EQ(progresses[0].upper, 3);
    EXPECT_EQ(progresses[0].position, 3);
    EXPECT_TRUE(progresses[0].closed);
}

TEST_F(LoggingFileConvert, ADerivedConverterSuppliesItsOwnConversion)
{
    struct Derived : CConvertQM4942 {
        std::string asked;
        CInstrumentDoc* Convert(CZRViewCollection*, CMeasurementInfo*, const std::string& path,
                                const std::string&) override
        {
            asked = path;
            return nullptr;
        }
    } derived;
    // Calling through the base reference shows that Convert is dispatched virtually. The null
    // arguments are fine because the override uses only the path.
    CConvertQM4942& converter = derived;
    EXPECT_EQ(converter.Convert(nullptr, nullptr, "A.S3", "A"), nullptr);
    EXPECT_EQ(derived.asked, "A.S3");
}

// Recomputes companion totals from the profile's stored histories with the function objects
// themselves, then checks some against values worked out independently.
TEST_F(LoggingFileConvert, CompanionTotalsAreTheFunctionsOverTheProfileHistories)
{
    LoggingOptions o;
    // The levels run 70 to 74 and start again at 70, so seven sets give 70, 71, 72, 73, 74, 70,
    // 71. Their energy average is near 71.81, and the tolerance of 0.02 used below leaves room for
    // the 0.01 the stored levels carry on top.
    o.sets = 7;
    o.overloadSets = {2, 3};
    CZRViewCollection* collection = nullptr;
    CInstrumentDoc* profile = Convert(loggingfile::Write(o), &collection);
    ASSERT_NE(profile, nullptr);
    // The companion has no link of its own to follow here: it is found as the node right after the
    // profile, so the order of the two documents matters.
    auto* companion = dynamic_cast<CTotalDoc*>(profile->GetNextSibling());
    ASSERT_NE(companion, nullptr);
    CInstrumentData* source = profile->GetInstrumentData();
    CInstrumentData* target = companion->GetInstrumentData();
    // Id 28 holds the duration of each set, which the averaging functions take as their second
    // history for weighting.
    CParamDesc* elapsed = source->FindExact(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
    auto history = [&](const CParamDef& def) {
        return source->FindExact(def, CParamDesc::pkHistory, CParamDesc::pskNumber);
    };
    auto total = [&](const CParamDef& def) {
        CNumber* n = nullptr;
        // A missing total gives -999 and a failed evaluation below gives -998. The two differ so
        // that a total missing on both sides cannot compare as equal.
        return target->GetTotalNumber(def, n) ? n->m_value : -999.0;
    };
    auto evaluate = [&](CFunction& f, CParamDesc* h, CParamDesc* second) {
        auto* n = dynamic_cast<CNumber*>(f.Evaluate(h, second, source, nullptr, nullptr));
        return n ? n->m_value : -998.0;
    };
    CDoseAddFunction dose(3);
    CMaxFunction most;
    CMinFunction least;
    COverloadAdd overload;
    // Exact equality is meant: the same function over the same stored values must give the same
    // bits, so even a change in the order of the additions could show up.
    EXPECT_EQ(total(CParamDef(15, 2, 1)), evaluate(dose, history(CParamDef(15, 2, 1)), elapsed));
    EXPECT_EQ(total(CParamDef(15, 4, 4)), evaluate(dose, history(CParamDef(15, 4, 4)), elapsed));
    EXPECT_EQ(total(CParamDef(15, 2, 1, 4, 21)), evaluate(dose, history(CParamDef(15, 2, 1, 4, 21)), elapsed));
    // Extremes do not depend on how long each set lasted, so no durations are passed.
    EXPECT_EQ(total(CParamDef(17, 4, 3)), evaluate(most, history(CParamDef(17, 4, 3)), nullptr));
    EXPECT_EQ(total(CParamDef(18, 2, 4)), evaluate(least, history(CParamDef(18, 2, 4)), nullptr));
    EXPECT_EQ(total(CParamDef(27)), evaluate(overload, history(CParamDef(27)), elapsed));
    // The energy average of 70..74 dB over equal durations, and the exposure level over 35 s.
    EXPECT_NEAR(total(CParamDef(15, 2, 1)), 10 * std::log10((1e7 + 1e7 * 1.2589254 + 1e7 * 1.5848932 +
                                                              1e7 * 1.9952623 + 1e7 * 2.5118864 + 1e7 + 1e7 * 1.2589254) / 7),
                0.02);
    CNumber* exposure = nullptr;
    ASSERT_TRUE(target->GetTotalNumber(CParamDef(16, 2, 1), exposure));
    // Seven sets of 5 s last 35 s, and 10 x log10(35) is about 15.44, so the exposure level lies
    // that far above the average level.
    EXPECT_NEAR(exposure->m_value, total(CParamDef(15, 2, 1)) + 10 * std::log10(35.0), 1e-9);
    // The distributions add up, and the percentile level reads from the sum.
    CStatistic* sum = nullptr;
    ASSERT_TRUE(target->GetTotalStatistic(CParamDef(22, 2, 2), sum));
    CHistory<CStatistic>* elements = nullptr;
    ASSERT_TRUE(source->GetHistoryStatistic(CParamDef(22, 2, 2), elements));
    std::int64_t counted = 0;
    for (int i = 0; i < elements->GetSize(); ++i)
        counted += elements->GetAt(i).m_total;
    // The stored totals add up as well, so counts outside the classes are not lost in the sum.
    EXPECT_EQ(sum->m_total, counted);
    CGetLnValue ln;
    const CParamDef l10(22, 10.0, 2, 2, 2, -327);
    // The function is stored once under the percentage -1. Asking for it with 10.0, as GetData
    // does below, makes it compute the 10 percent level from the summed distribution.
    CParamDesc* lnParam = target->FindExact(CParamDef(22, -1.0, 2, 2, 2, -327), CParamDesc::pkTotal,
                                            CParamDesc::pskNumber);
    ASSERT_NE(lnParam, nullptr);
    platform::ArchiveObject* value = nullptr;
    ASSERT_TRUE(target->GetData(l10, CParamDesc::pkTotal, CParamDesc::pskNumber, nullptr, value));
    auto* l10Value = dynamic_cast<CNumber*>(value);
    ASSERT_NE(l10Value, nullptr);
    EXPECT_EQ(l10Value->m_value, sum->GetLevelAtPercent(10.0));
}

// Tries cuts every 7 bytes, from an empty file to just short of the whole one. Whatever is
// converted must have histories of equal length, since a shorter one would assign its values to
// the wrong sets.
TEST_F(LoggingFileConvert, AFileCutAnywhereIsRefusedOrConvertedWhole)
{
    LoggingOptions o;
    o.sets = 3;
    o.bands = 2;
    o.classes = 3;
    const std::string bytes = loggingfile::Write(o);
    int converted = 0;
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        CInstrumentDoc* doc = Convert(bytes.substr(0, cut));
        // Counting the sets by their header lines agrees with parsing each set whole.
        CConvertQM4942 count;
        // This is where Convert has put the bytes, so the counting reads the same cut file that
        // was just converted.
        const std::string path = (m_dir.path() / "M.S3").string();
        // The check comes before refused files are passed over, so both ways of counting must
        // agree on those as well.
        EXPECT_EQ(count.CountSets(path, true), count.CountSets(path, false)) << "cut at " << cut;
        if (!doc)
            continue;
        ++converted;
        CInstrumentData* data = doc->GetInstrumentData();
        CNumber* sets = nullptr;
        if (!data->GetTotalNumber(CParamDef(12), sets))
            continue; // a total document of the first set
        for (const auto& param : data->GetParams()) {
            // Totals have no elements to count, and parameters computed by a function are left
            // out, so only stored histories are measured.
            if (param->GetKind() != CParamDesc::pkHistory || param->GetFunction())
                continue;
            platform::ArchiveObject* value = param->GetData();
            // The size stays at -1 for a history of any other type, which then fails the
            // comparison instead of being passed over unnoticed.
            std::int32_t size = -1;
            if (auto* h = dynamic_cast<CHistory<CNumber>*>(value))
                size = h->GetSize();
            else if (auto* t = dynamic_cast<CHistory<CDateTime>*>(value))
                size = t->GetSize();
            else if (auto* d = dynamic_cast<CHistory<CStatistic>*>(value))
                size = d->GetSize();
            EXPECT_EQ(size, static_cast<std::int32_t>(sets->m_value)) << "cut at " << cut;
        }
    }
    // Some cuts have to leave a usable file; if all were refused, the checks inside the loop would
    // never have run.
    EXPECT_GT(converted, 0);
}
