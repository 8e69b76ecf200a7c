// The hand-held meters' text files converted as the RS-232 import converts them, through the import
// dump tool. Every file is converted twice, with LF and with CR LF line ends, and both dumps must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert_6104.h"
#include "convert/convert_6105.h"
#include "convert/convert_6117.h"
#include "tests/support/test_env.h"

#if defined(IMPORT_DUMP) && defined(METER_TEXT)

namespace {

// Turns each line feed into CR LF. A carriage return already in the text stays as it is, so the
// input must use plain LF ends: "a\r\n" would come out as "a\r\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Runs the import dump tool on one file by way of the shell and returns what it printed. The
// output goes to dump.txt in the file's own folder, so a second run in the same folder overwrites
// the first dump, and the input itself must not have that name.
std::string RunDump(const std::filesystem::path& file)
{
    const std::filesystem::path out = file.parent_path() / "dump.txt";
    const std::string command = std::string(IMPORT_DUMP) + " " + file.string() + " > " + out.string();
    // A failed run is reported without stopping the test, since the fatal gtest checks cannot be
    // used in a function that returns a value. The caller then compares whatever the output file
    // holds.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testenv::ReadFileBytes(out);
}

// The dump of a file of that name and text; the CR LF form must give the same dump.
std::string TextDump(const std::string& name, const std::string& text)
{
    // Two folders let both forms of the file carry the same name. The dispatcher's message quotes
    // that name, so with different names the two dumps of a refused file could not be equal.
    testenv::TempDir lf, crlf;
    testenv::WriteFileBytes(lf / name, text);
    testenv::WriteFileBytes(crlf / name, WithCrLf(text));
    const std::string dump = RunDump(lf / name);
    // The LF dump is the one returned, so the checks a caller makes are on the LF form, and this
    // comparison is what extends them to the CR LF form.
    EXPECT_EQ(RunDump(crlf / name), dump) << "CR LF line ends change " << name;
    return dump;
}

// The dump of a file the meters' text writer made.
std::string DumpWritten(const std::string& kind, const std::string& name, int rows)
{
    // Here the writer tool makes both files itself, taking the kind, the path and the number of
    // rows as its arguments. The second file differs by the --crlf switch instead of passing
    // through WithCrLf.
    testenv::TempDir lf, crlf;
    // The loop runs over the addresses of the two folders, so comparing the pointer with &crlf
    // tells which of them is being filled.
    for (const auto* dir : {&lf, &crlf}) {
        const std::string command = std::string(METER_TEXT) + " " + kind + " " + (*dir / name).string() +
                                    " " + std::to_string(rows) + (dir == &crlf ? " --crlf" : "");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string dump = RunDump(lf / name);
    EXPECT_EQ(RunDump(crlf / name), dump) << "CR LF line ends change " << name;
    return dump;
}

// A plain substring search, not bound to whole lines. A caller who means an exact value has to end
// the text with a line feed: "number 5" is also found in "number 55", but "number 5\n" is not.
bool TextDumpHas(const std::string& dump, const std::string& line)
{
    return dump.find(line) != std::string::npos;
}

// Counts the places where the text starts. The search goes on one character after the last hit, so
// overlapping hits count separately: "aa" is found twice in "aaa".
int TextDumpCount(const std::string& dump, const std::string& text)
{
    int n = 0;
    for (std::size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
        ++n;
    return n;
}

// Nothing converted: no collection, only the dispatcher's message about the file.
void ExpectNothing(const std::string& dump, const std::string& name)
{
    // Compares the whole dump, so a collection or a second message left beside the expected one
    // fails the check too.
    EXPECT_EQ(dump, "messages\n  \"Unexpected file format in file: " + name + "\"\n");
}

// ---- 6117 and 6119 record files ----

const char kOvlRecord1[] =
    "1\t6117\t2024-03-05\t14:22:33\ts\tA\t70 140\t00:10:00\ty\t105.25\t-12,5\t0\t55.0\n";

// Pins the complete dump of two records that differ in nearly every field, so that a value taken
// from the wrong column or carried over from the first record shows up.
TEST(RecordFiles, EveryRecordBecomesAnOverallDocumentWithItsOwnHeader)
{
    // The second record has its model in quotes and slashes in its date, and both must read like
    // the plain forms. Its range is the single number 30, which becomes the limits 0 and 30 and
    // the range text "-30 dB".
    const std::string dump =
        TextDump("A.OVL", std::string(kOvlRecord1) +
                              "2\t\"6117\"\t2024/03/06\t08:00:00\tF\tC\t30\t01:00:00\tY\t90\t80\t0.0\t70\n");
    // The identities follow the settings of each record. With weighting A and detector s the
    // parameter numbered 17 is (17,2,2); with C and F it is (17,4,3). The one numbered 14 keeps
    // its 4 in both, as the peak weighting is C in both. The elapsed time 00:10:00 becomes 600
    // seconds and 01:00:00 becomes 3600. The level "-12,5" is stored as -125, and a level of zero
    // as -327, which stands where there is no value.
    EXPECT_EQ(dump, "collection \"6117\" bitmap 138 138\n"
                    "  header none\n"
                    "  document \"Record 1\" class CTotalDoc kind 8 bitmap 200 200\n"
                    "    header instrument-kind 3 application-kind 3\n"
                    "      field 0 text \"SLM Type 6117\"\n"
                    "      field 1 text \"Overall\"\n"
                    "      field 10 text \"Slow\"\n"
                    "      field 12 text \"A\"\n"
                    "      field 13 text \"C\"\n"
                    "      field 16 span 600.0\n"
                    "      field 17 time 2024-03-05 14:22:33.000\n"
                    "      field 19 text \"Broad band\"\n"
                    "      field 21 text \"70-140 dB\"\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 70\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 140\n"
                    "    param (6,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"A\"\n"
                    "    param (7,4,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"C\"\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-05 14:22:33.000\n"
                    "    param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 600\n"
                    "    param (26,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number -2\n"
                    "    param (14,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 105.25\n"
                    "    param (17,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number -125\n"
                    "    param (18,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number -327\n"
                    "    param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 55\n"
                    "  document \"Record 2\" class CTotalDoc kind 8 bitmap 200 200\n"
                    "    header instrument-kind 3 application-kind 3\n"
                    "      field 0 text \"SLM Type 6117\"\n"
                    "      field 1 text \"Overall\"\n"
                    "      field 10 text \"Fast\"\n"
                    "      field 12 text \"C\"\n"
                    "      field 13 text \"C\"\n"
                    "      field 16 span 3600.0\n"
                    "      field 17 time 2024-03-06 08:00:00.000\n"
                    "      field 19 text \"Broad band\"\n"
                    "      field 21 text \"-30 dB\"\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 30\n"
                    "    param (6,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"C\"\n"
                    "    param (7,4,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"C\"\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-06 08:00:00.000\n"
                    "    param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3600\n"
                    "    param (26,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number -1\n"
                    "    param (14,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 90\n"
                    "    param (17,4,3,2,-327,-327,-327) kind 2 sub-kind 5 number 80\n"
                    "    param (18,4,3,2,-327,-327,-327) kind 2 sub-kind 5 number -327\n"
                    "    param (15,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number 70\n"
                    "messages\n");
}

// Puts each text into the tenth field of a 6119 record and looks it up under the identity that
// begins with 14. The other three levels are 1 and have other identities, so they cannot satisfy
// the check by accident.
TEST(RecordFiles, LevelTextsReadAsTheMeterWritesThem)
{
    // A comma is passed over, so "-12,5" joins its digits to -125. Blanks and a trailing letter do
    // no harm, as " 7.5x " gives 7.5. An empty text and a zero in either form both give -327. The
    // minus sign survives a whole part of zero, as in "-0.5", and a second decimal point does not
    // make the text an error.
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"-12,5", "-125"}, {"0", "-327"}, {"0.0", "-327"},    {"105.25", "105.25"},
        {" 7.5x ", "7.5"}, {"", "-327"},  {"1.2.3", "1.002"}, {"-0.5", "-0.5"},
    };
    for (const auto& c : cases) {
        const std::string dump =
            TextDump("L.D19", "7\t6119\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t" +
                                  std::string(c.text) + "\t1\t1\t1\n");
        EXPECT_TRUE(TextDumpHas(dump, "param (14,4,1,2,-327,-327,-327) kind 2 sub-kind 5 number " +
                                          std::string(c.stored) + "\n"))
            << c.text << "\n"
            << dump;
        // The model number selects the header: a 6119 file gets instrument kind 8, where the 6117
        // file of the test above gets 3.
        EXPECT_TRUE(TextDumpHas(dump, "field 0 text \"SLM Type 6119\"")) << c.text;
        EXPECT_TRUE(TextDumpHas(dump, "header instrument-kind 8 application-kind 3")) << c.text;
    }
}

// Tells apart two ways a file can stop. A record of the other model ends the reading but keeps the
// documents made so far, while an error record throws those away as well.
TEST(RecordFiles, OnlyTheirOwnModelConvertsAndAnErrorRecordFailsTheWholeFile)
{
    // A 6117 record in a 6119 file ends the file there.
    const std::string mixed =
        TextDump("M.D19", "1\t6119\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t1\t1\t1\t1\n" +
                              std::string(kOvlRecord1) +
                              "3\t6119\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t1\t1\t1\t1\n");
    // Record 1 stands before the foreign record and stays. Record 3 is a valid 6119 record, but it
    // comes after the place where reading stopped.
    EXPECT_TRUE(TextDumpHas(mixed, "document \"Record 1\""));
    EXPECT_FALSE(TextDumpHas(mixed, "document \"Record 3\""));
    // The foreign record comes first here, so nothing was made before the stop and the file counts
    // as unconverted.
    ExpectNothing(TextDump("X.D19", kOvlRecord1), "X.D19");
    // The first record is complete and would convert alone; the FAIL record after it takes it
    // away.
    ExpectNothing(TextDump("E.OVL", std::string(kOvlRecord1) + "2\t6117\tFAIL\n"), "E.OVL");
    ExpectNothing(TextDump("N.OVL", "NO DATA\n"), "N.OVL");
    ExpectNothing(TextDump("Z.OVL", ""), "Z.OVL");
}

// Mixes a line of two fields, an empty line and a line of nothing but TABs with good records.
// Unlike a record of the other model, these do not end the file, so the records after them are
// still read.
TEST(RecordFiles, ShortAndEmptyLinesAreSkipped)
{
    const std::string dump =
        TextDump("S.OVL", std::string(kOvlRecord1) + "4\t6117\n\n\t\t\n" +
                              "2\t6117\t2024-03-06\t08:00:00\tF\tC\t30\t01:00:00\tY\t90\t80\t0.0\t70\n" +
                              "5\t6117\t2024-03-06\t08:00:00\tF\tC\t30\t01:00:00\tY\t90\t80\t0.0\t70");
    // Three documents are expected, from records 1, 2 and 5. Record 5 closes the file without a
    // line feed and must still count; record 4 has no more than its number and model and is
    // dropped.
    EXPECT_EQ(TextDumpCount(dump, "  document "), 3) << dump;
    EXPECT_TRUE(TextDumpHas(dump, "document \"Record 2\""));
    EXPECT_TRUE(TextDumpHas(dump, "document \"Record 5\""));
    EXPECT_FALSE(TextDumpHas(dump, "document \"Record 4\""));
    // Skipping a short line is no error in itself, but a file with no other line ends up without a
    // document and is refused.
    ExpectNothing(TextDump("T.OVL", "1\t6117\t2024-03-05\n"), "T.OVL");
    // A short line of another kind is no record of the meter's: a title line first ends the file there.
    ExpectNothing(TextDump("H.OVL", "No.\tModel\tDate\tTime\n" + std::string(kOvlRecord1)), "H.OVL");
}

// Each field loses a leading quote, a trailing quote and blanks at both ends; the last field ends at
// a TAB, a line feed or the end of the file; a line cut short of its thirteenth field makes no record.
TEST(RecordFiles, FieldsAreCutAsTheMeterQuotesAndEndsThem)
{
    // The quotes come off before the blanks. In the second case a blank stands before the opening
    // quote, so that quote is not the field's first character and stays: the weighting becomes a
    // quote followed by C. In the third case the quotes around "L " go first and the blank after L
    // then goes too. A field that is one single quote ends up empty, and the number "2 loses its
    // quote although no closing one follows.
    const struct {
        const char* line;
        const char* name;
        const char* weighting;
        const char* equivalent;
    } cases[] = {
        {"1\t6117\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t1\t2\t3\t55.5\n", "1", "A", "55.5"},
        {"\"2\t\"6117\"\t2024-03-05\t14:22:33\tS\t \"C\"\t70 140\t00:10:00\tN\t1\t2\t3\t\"44\"\t\n", "2",
         "\"C", "44"},
        {" 3 \t6117 \t2024-03-05\t14:22:33\tS\t\"L \"\t70 140\t00:10:00\tN\t1\t2\t3\t 33 \t", "3", "L", "33"},
        {"4\t6117\t2024-03-05\t14:22:33\tS\t\"\"\t70 140\t00:10:00\tN\t1\t2\t3\t22\t\t\t", "4", "", "22"},
        {"5\t6117\t2024-03-05\t14:22:33\tS\t\"\t70 140\t00:10:00\tN\t1\t2\t3\t11", "5", "", "11"},
    };
    for (const auto& c : cases) {
        const std::string dump = TextDump("Q.OVL", c.line);
        EXPECT_TRUE(TextDumpHas(dump, std::string("document \"Record ") + c.name + "\"")) << c.line << "\n"
                                                                                          << dump;
        // The dump writes a quote inside a text with a backslash before it. A weighting that
        // begins with a quote therefore needs the extra backslash in the expected line. Testing
        // the first character is fine for an empty weighting, where it is the terminating zero.
        EXPECT_TRUE(TextDumpHas(dump, std::string("param (6,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text ") +
                                          (*c.weighting == '"' ? "\"\\" : "\"") + c.weighting + "\"\n"))
            << c.line << "\n"
            << dump;
        // The identity is left out because its second number changes with the weighting. The
        // values 55.5, 44, 33, 22 and 11 differ from the range limits, the 600 seconds and the
        // levels 1, 2 and 3 of these lines, so a hit can come from the last field alone.
        EXPECT_TRUE(TextDumpHas(dump, std::string("sub-kind 5 number ") + c.equivalent + "\n"))
            << c.line << "\n"
            << dump;
    }
    // Every cut of a record short of its last field's first character makes nothing; a cut inside the
    // last field makes the record with what is there.
    const std::string record = "6\t6117\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t1\t2\t3\t58.25\n";
    // The index of the last field's first character, 55 for this record. A cut of length 55 ends
    // just after the twelfth TAB, and a cut of 56 is the first to hold a digit of the field.
    const std::size_t last = record.rfind('\t') + 1;
    // Steps by 7 while that does not pass the start of the last field, then by 1, so the cuts are
    // 0, 7 and so on up to 49 and then each length from 50 to 60. The boundary is tried at every
    // character, while the earlier part costs few runs; each cut runs the dump tool twice.
    for (std::size_t n = 0; n < record.size(); n += n + 7 <= last ? 7 : 1) {
        const std::string dump = TextDump("C.OVL", record.substr(0, n));
        // The expected answer flips exactly between 55 and 56. The longest cut, 60, is the whole
        // record without its line feed and still makes the document.
        EXPECT_EQ(TextDumpHas(dump, "document \"Record 6\""), n > last) << n << "\n" << dump;
    }
    // Ended by its twelfth TAB and a line feed, the line feed ends an empty thirteenth field: the record
    // is made with no equivalent level.
    const std::string empty = TextDump("C.OVL", record.substr(0, last) + "\n");
    EXPECT_TRUE(TextDumpHas(empty, "document \"Record 6\"")) << empty;
    EXPECT_TRUE(TextDumpHas(empty, "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number -327\n"))
        << empty;
}

// Guards against a date held over from the record before. Going down the list, the date first
// repeats, then changes in its month alone, its year alone and its day alone, and at last goes
// back to the first one.
TEST(RecordFiles, EveryRecordStartsOnItsOwnDate)
{
    const char* const dates[] = {"2024-03-05", "2024-03-05", "2024-04-05",
                                 "2025-04-05", "2025-04-06", "2024-03-05"};
    std::string text;
    int n = 0;
    for (const char* date : dates) {
        // The record number doubles as the last digit of the minute, which gives each record a
        // start time of its own. It has to stay a single digit, so the list can hold at most nine
        // dates in this form.
        const std::string number = std::to_string(++n);
        text +=
            number + "\t6117\t" + date + "\t08:0" + number + ":00\tS\tA\t70 140\t00:10:00\tN\t1\t2\t3\t4\n";
    }
    const std::string dump = TextDump("D.OVL", text);
    n = 0;
    for (const char* date : dates) {
        const std::string start = std::string(date) + " 08:0" + std::to_string(++n) + ":00.000\n";
        // The start is kept twice, as header field 17 and as a time parameter, and both have to
        // follow the record's own date.
        EXPECT_TRUE(TextDumpHas(dump, "      field 17 time " + start)) << start << dump;
        EXPECT_TRUE(TextDumpHas(dump, "sub-kind 4 time " + start)) << start << dump;
    }
}

// Hours, minutes and seconds are the numbers the C library reads from characters 0-1, 3-4 and 6-7.
TEST(RecordFiles, TimesAreReadFromTheirFixedCharacters)
{
    // The colons are not looked for. In "8:05:07" characters 3-4 are "5:" and character 6 is "7",
    // which still gives 08:05:07. In "1:2:3" characters 3-4 are ":3", which reads as 0, and
    // nothing stands at 6, so one hour or 3600 seconds remains. "12:3x:4" gives 12 hours, 3
    // minutes and 4 seconds, 43384 in all. Signs are read as well: "+1:-2:x3" is one hour less two
    // minutes, which is 00:58:00.
    const struct {
        const char* time;
        const char* elapsed;
        const char* start;
        const char* seconds;
    } cases[] = {
        {"14:22:33", "12:3x:4", "14:22:33", "43384"},
        {"8:05:07", "1:2:3", "08:05:07", "3600"},
        {"+1:-2:x3", "00:10:00", "00:58:00", "600"},
    };
    for (const auto& c : cases) {
        const std::string dump = TextDump("H.OVL", std::string("1\t6117\t2024-03-05\t") + c.time +
                                                       "\tS\tA\t70 140\t" + c.elapsed + "\tN\t1\t2\t3\t4\n");
        EXPECT_TRUE(TextDumpHas(dump, std::string("      field 17 time 2024-03-05 ") + c.start + ".000\n"))
            << c.time << "\n"
            << dump;
        EXPECT_TRUE(TextDumpHas(dump, std::string("      field 16 span ") + c.seconds + ".0\n"))
            << c.elapsed << "\n"
            << dump;
        // The elapsed seconds are kept both as the span in the header and as a number of the
        // document, so both are checked against the same value.
        EXPECT_TRUE(
            TextDumpHas(dump, std::string("param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number ") +
                                  c.seconds + "\n"))
            << c.elapsed << "\n"
            << dump;
    }
}

// The lines of one document's part of a dump: from its "document" line to the next document or the
// messages.
std::string DocumentPart(const std::string& dump, const std::string& name)
{
    // The closing quote belongs to the search text; without it "Record 1" would also find "Record
    // 14" or "Record 1400". The result is empty when the dump has no such document.
    const std::size_t from = dump.find("  document \"" + name + "\"");
    if (from == std::string::npos)
        return {};
    // Both end marks begin with the line feed before them, so the part comes out without its last
    // line feed whether another document or the messages follow. A record from the middle of a
    // large dump can therefore be compared directly with the same record dumped alone.
    std::size_t to = dump.find("\n  document ", from);
    if (to == std::string::npos)
        to = dump.find("\nmessages", from);
    return dump.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Converts 3000 records in one file and compares some of them with the document the same line
// gives in a file of its own. A value lost or overwritten as the storage grows would make the two
// differ.
TEST(RecordFiles, AFileOfThousandsOfRecordsConvertsEachAsAFileOfItAlone)
{
    // Enough records for their values to take the pool of large pages, more than one region of it.
    auto record = [](int i) {
        // Each field depends on the record number by a different cycle, so neighbouring records
        // differ. Record 1400, for example, starts at 14:10:33 with detector S, weighting C, the
        // flag Y and the levels 100.25, 90.5, 40 and 60.0. The minute runs from 10 to 59 and so
        // always has two digits.
        return std::to_string(i) + "\t6117\t2024-03-05\t14:" + std::to_string(10 + i % 50) + ":33\t" +
               (i % 3 == 0 ? "F" : "S") + "\t" + (i % 2 ? "A" : "C") + "\t70 140\t00:10:00\t" +
               (i % 7 ? "N" : "Y") + "\t" + std::to_string(100 + i % 20) + ".25\t" +
               std::to_string(90 + i % 10) + ".5\t40\t60." + std::to_string(i % 10) + "\n";
    };
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += record(i);
    const std::string dump = TextDump("P.OVL", text);
    EXPECT_EQ(TextDumpCount(dump, "  document \"Record "), 3000);
    // The first record, one from the middle and the last two are compared; the count above covers
    // the presence of the rest.
    for (int i : {1, 1400, 2999, 3000}) {
        const std::string name = "Record " + std::to_string(i);
        const std::string alone = DocumentPart(TextDump("R.OVL", record(i)), name);
        // A missing document gives an empty part. Without this check, a record missing from both
        // dumps would compare as equal.
        ASSERT_FALSE(alone.empty()) << name;
        EXPECT_EQ(DocumentPart(dump, name), alone) << name;
    }
}

// ---- 6105 overall results ----

std::string OverallRecord(const std::string& number, const std::string& weighting, const std::string& results,
                          const std::string& end)
{
    // INS_RANGE has to be the first line, because the reader refuses a record that begins with
    // anything else. The elapsed time 0001:02:03 is 3600 + 120 + 3 = 3723 seconds. The end mark
    // decides what comes next: after ">" another record is expected, after "[EOF]" the file is
    // finished.
    return "INS_RANGE,30-110 dB\nDETECTOR,S\nPEAK,L\nWEIGHTING," + weighting + "\nRECORD," + number +
           "\nDATE,20240305\nTIME,14:22:33\nELAPSED,0001:02:03\nPAUSES,2\nOVERLOAD,1\n" + results + end +
           "\n";
}

// Pins the full dump of a broad-band record and an octave-band record, and with it which result
// keys are stored, under which identity, and which are passed over.
TEST(OverallResults, EveryRecordBecomesADocumentAndTheResultKeysTheirTotals)
{
    // The value "---.-" stores L10 as -327, while "N.A." stores nothing for L90. L100, L0, LMAX
    // without an underscore and LAV4 leave no trace either. LAV5 stores two numbers, the 5 and its
    // level of 60. In the second record the quotes around 99.5 are dropped.
    const std::string dump = TextDump(
        "R.ALL",
        OverallRecord("1", "a",
                      "LEQ,55.5\nL10,---.-\nL90,N.A.\nL100,1\nLMAX,2\nL0,3\nTE,8h00\nLAV5,60\nLAV4,61\n",
                      ">") +
            OverallRecord("2", "2 kHz", "MAX_L,80\nMAX_P,\"99.5\"\nSEL,70\n", "[EOF]"));
    // The weighting "a" keeps its small letter as text but gives the same identity number, 2, as a
    // capital A. With "2 kHz" the header says "1/1 Octave", and the levels from MAX_L and SEL
    // carry the band index 11. The one from MAX_P carries no band: its identity has a 6, which
    // goes with the peak weighting L.
    EXPECT_EQ(dump, "collection \"6105\" bitmap 138 138\n"
                    "  header none\n"
                    "  document \"Record 1\" class CTotalDoc kind 3 bitmap 200 200\n"
                    "    header instrument-kind 2 application-kind 2\n"
                    "      field 0 text \"SLM Type 6105\"\n"
                    "      field 1 text \"Overall\"\n"
                    "      field 10 text \"Slow\"\n"
                    "      field 12 text \"a\"\n"
                    "      field 13 text \"L\"\n"
                    "      field 16 span 3723.0\n"
                    "      field 17 time 2024-03-05 14:22:33.000\n"
                    "      field 19 text \"Broad band\"\n"
                    "      field 21 text \"30-110 dB\"\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 30\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 110\n"
                    "    param (6,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"a\"\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-05 14:22:33.000\n"
                    "    param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3723\n"
                    "    param (24,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 2\n"
                    "    param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"
                    "    param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 55.5\n"
                    "    param (22,2,2,2,-327,10,-327) kind 2 sub-kind 5 number -327\n"
                    "    param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 28800\n"
                    "    param (34,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"
                    "    param (35,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 60\n"
                    "  document \"Record 2\" class CTotalDoc kind 3 bitmap 200 200\n"
                    "    header instrument-kind 2 application-kind 2\n"
                    "      field 0 text \"SLM Type 6105\"\n"
                    "      field 1 text \"Overall\"\n"
                    "      field 10 text \"Slow\"\n"
                    "      field 12 text \"2 kHz\"\n"
                    "      field 13 text \"L\"\n"
                    "      field 16 span 3723.0\n"
                    "      field 17 time 2024-03-05 14:22:33.000\n"
                    "      field 19 text \"1/1 Octave\"\n"
                    "      field 21 text \"30-110 dB\"\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 30\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 110\n"
                    "    param (6,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"2 kHz\"\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-05 14:22:33.000\n"
                    "    param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3723\n"
                    "    param (24,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 2\n"
                    "    param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"
                    "    param (17,1,2,3,11,-327,-327) kind 2 sub-kind 5 number 80\n"
                    "    param (14,6,1,2,-327,-327,-327) kind 2 sub-kind 5 number 99.5\n"
                    "    param (16,1,1,3,11,-327,-327) kind 2 sub-kind 5 number 70\n"
                    "messages\n");
}

// An exposure time of hours "h" minutes is read as a time span of hours, minutes and seconds: the
// whole seconds it gives are stored; a value without "h" stores nothing.
TEST(OverallResults, ExposureTimesAreReadAsTimeSpans)
{
    // The letter may be small or capital and the minutes may be left out: "8h" is 8 * 3600 = 28800
    // and "1H30" is 3600 + 1800 = 5400. "8.5h" is not taken as eight and a half hours; the number
    // stored for it is 8.
    const struct {
        const char* value;
        const char* stored; // null: nothing
    } cases[] = {{"8h00", "28800"}, {"8h", "28800"}, {"1H30", "5400"}, {"0h05", "300"},
                 {"8.5h", "8"},     {"8", nullptr}};
    for (const auto& c : cases) {
        const std::string dump =
            TextDump("E.ALL", OverallRecord("1", "A", std::string("TE,") + c.value + "\n", "[EOF]"));
        const std::string total = "param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number ";
        // Where nothing is to be stored, the check searches for the identity alone, so that an
        // entry with any value, even -327, fails it.
        if (c.stored)
            EXPECT_TRUE(TextDumpHas(dump, total + c.stored + "\n")) << c.value << "\n" << dump;
        else
            EXPECT_FALSE(TextDumpHas(dump, "param (23,")) << c.value << "\n" << dump;
    }
}

// Each of the first three files starts with a record that is good in itself, and the file is
// refused all the same: a later record that cannot begin discards the documents already made.
TEST(OverallResults, ARecordThatDoesNotBeginWithItsRangeFailsTheFile)
{
    // The record ends with ">", so the reader goes on to look for another one. That is what makes
    // the text appended below, or the end of the file, count as the start of a record.
    const std::string good = OverallRecord("1", "A", "LEQ,50\n", ">");
    ExpectNothing(TextDump("F.ALL", good + "INS_RANGE FAIL\n"), "F.ALL");
    ExpectNothing(TextDump("G.ALL", good + "garbage\n[EOF]\n"), "G.ALL");
    // Without its "[EOF]" line the file ends in a record that cannot begin.
    ExpectNothing(TextDump("H.ALL", good), "H.ALL");
    // The key is right but has no comma and no value after it, which is not enough to begin a
    // record.
    ExpectNothing(TextDump("I.ALL", "INS_RANGE\n"), "I.ALL");
    // A record cut after its header lines.
    ExpectNothing(TextDump("J.ALL", "INS_RANGE,30-110 dB\nDETECTOR,S\n"), "J.ALL");
}

// "kHz" without a number still counts as an octave band, so the identity keeps the 3 in its fourth
// place. The index after it is -327, where "2 kHz" gives 11.
TEST(OverallResults, AnOctaveBandThatNamesNoFrequencyHasNoBandIndex)
{
    const std::string dump = TextDump("Z.ALL", OverallRecord("1", "kHz", "LEQ,50\n", "[EOF]"));
    EXPECT_TRUE(TextDumpHas(dump, "field 19 text \"1/1 Octave\"\n")) << dump;
    EXPECT_TRUE(TextDumpHas(dump, "param (15,1,1,3,-327,-327,-327) kind 2 sub-kind 5 number 50\n")) << dump;
}

// The line readers of the overall file, the module file and the record files read an open file as a
// text-mode reader with a fixed buffer reads it: through the next line feed, at most 99 (249)
// characters, CR LF as LF.
TEST(OverallResults, TextLinesReadAsTheFileReaderReadsThem)
{
    testenv::TempDir dir;
    const std::string longLine(300, 'x');
    // Holds a CR LF end, a carriage return in the middle of a line that must be kept, a line
    // longer than either buffer, and a last line without an end.
    testenv::WriteFileBytes(dir / "L.ALL", "INS_RANGE,30-110 dB\r\nA\rB\n" + longLine + "\nlast");
    CConvert6104 module;
    // The readers differ in how they are called: two can be passed by their address, while the
    // module file's reader needs an object and goes through a lambda. Each is paired with the
    // number of characters it returns at most in one call.
    const struct {
        std::function<std::string(std::FILE*)> read;
        std::size_t most;
    } readers[] = {
        {&CConvert6105::ReadTextLine, 99},
        {[&](std::FILE* file) { return module.ReadTextLine(file); }, 99},
        {&CConvertRecordFile::ReadRecordLine, 249},
    };
    for (const auto& reader : readers) {
        std::vector<std::string> expected = {"INS_RANGE,30-110 dB\n", "A\rB\n"};
        // A long line comes back in pieces. The 300 characters make 99 + 99 + 99 + 3 for the
        // shorter limit and 249 + 51 for the longer one.
        for (std::size_t at = 0; at < longLine.size(); at += reader.most)
            expected.push_back(longLine.substr(at, reader.most));
        // The line feed arrives with the last piece, which has room for it in both cases. A line
        // whose length is an exact multiple of the limit would need another expectation.
        expected.back() += "\n";
        // At the end of the file a reader gives an empty text, and does so again on a further
        // call. An empty line in the file can still be told apart, since it holds its line feed.
        expected.insert(expected.end(), {"last", "", ""});
        // The file is opened anew for each reader, so each starts at the first line. On POSIX
        // systems the mode "r" converts nothing, so turning CR LF into LF is up to the reader.
        std::FILE* file = std::fopen((dir / "L.ALL").c_str(), "r");
        ASSERT_NE(file, nullptr);
        for (const std::string& line : expected)
            EXPECT_EQ(reader.read(file), line) << reader.most;
        std::fclose(file);
    }
}

// Runs fifty records from the writer tool. One record that cannot begin would fail the whole file,
// so finding the last document shows that the ones before it were accepted too.
TEST(OverallResults, ManyRecordsFromTheWriter)
{
    const std::string dump = DumpWritten("ALL", "W.ALL", 50);
    EXPECT_TRUE(TextDumpHas(dump, "document \"Record 50\""));
    EXPECT_TRUE(TextDumpHas(dump, "param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 28800"));
}

// ---- 6105 logged file ----

const char kLoggedHeader[] =
    "START_DATE,20240305\nLOG_INTERVAL,1.0\nDETECTOR,F\nWEIGHTING,A\nPEAK,L\nRANGE,30-110\n"
    "PARAM1,Leq\n";

// Walks a log of one-second steps over midnight, with gaps in the log, missing levels, a pause and
// an overload, and pins the whole dump.
TEST(LoggedFile, ColumnsTimeStampsMarkersAndTheDayAfterMidnight)
{
    // Four of the six rows are stored: the pause at the front and the short row at the end are
    // dropped. At 00:00:00 the clock is lower than in the row before, so the date moves on to 6
    // March. The P in the fourth column after the time marks row 2 as a pause, and its levels are
    // stored as -327 although the file has numbers there. The x in that column of row 1 makes no
    // pause marker, but the o after it makes an overload.
    const std::string dump = TextDump(
        "B.L_R", std::string(kLoggedHeader) + "PARAM2,L50\nPARAM3,MaxL\n"
                                              "23:59:50,p,1,1,p,\n" // a pause as the first row is dropped
                                              "23:59:50,50.0,45.0,60.0,,\n"
                                              "23:59:59,---.-,N.A.,55.0,x,o\n"
                                              "00:00:00,51.0,46.0,61.0,P,\n"
                                              "00:00:01,52.0,47.0,62.0,,\n"
                                              "short,row\n");
    // The row lengths are the differences between the time stamps: 9 seconds from 23:59:50 to
    // 23:59:59, then 1 and 1, and the last row gets the interval of 1. The span of 11 seconds runs
    // from the first stamp to the last, while the end time lies one interval further, at 00:00:02.
    EXPECT_EQ(dump, "collection \"6105\" bitmap 138 138\n"
                    "  header instrument-kind 2 application-kind 1\n"
                    "    field 0 text \"SLM Type 6105\"\n"
                    "    field 1 text \"Logged\"\n"
                    "    field 10 text \"Fast\"\n"
                    "    field 12 text \"A\"\n"
                    "    field 13 text \"L\"\n"
                    "    field 16 span 11.0\n"
                    "    field 17 time 2024-03-05 23:59:50.000\n"
                    "    field 18 time 2024-03-06 00:00:02.000\n"
                    "    field 19 text \"Broad band\"\n"
                    "    field 21 text \"30-110\"\n"
                    "    field 55 text \"1.0 sec.\"\n"
                    "  document \"Logged\" class CProfileDoc kind 4 bitmap 136 136\n"
                    "    param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"
                    "    param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"
                    "    param (5,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"F\"\n"
                    "    param (6,2,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"A\"\n"
                    "    param (7,6,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"L\"\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 30\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 110\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 4\n"
                    "      0 2024-03-05 23:59:50.000\n"
                    "      1 2024-03-05 23:59:59.000\n"
                    "      2 2024-03-06 00:00:00.000\n"
                    "      3 2024-03-06 00:00:01.000\n"
                    "    param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n"
                    "      0 50\n"
                    "      1 -327\n"
                    "      2 -327\n"
                    "      3 52\n"
                    "    param (22,2,3,2,-327,5,-327) kind 1 sub-kind 5 history 4\n"
                    "      0 45\n"
                    "      1 -327\n"
                    "      2 -327\n"
                    "      3 47\n"
                    "    param (17,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n"
                    "      0 60\n"
                    "      1 55\n"
                    "      2 -327\n"
                    "      3 62\n"
                    "    param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4\n"
                    "    param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n"
                    "      0 9\n"
                    "      1 1\n"
                    "      2 1\n"
                    "      3 1\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-05 23:59:50.000\n"
                    "    markers 0 \"Pause\" 1\n"
                    "      range 2 2 \"\"\n"
                    "    markers 1 \"Overload\" 1\n"
                    "      range 1 1 \"\"\n"
                    "messages\n");
}

// With a START_TIME line the column list stops at PARAM1, and the line after it is taken as the
// first row instead of as PARAM2.
TEST(LoggedFile, AStartTimeLineMeansOneColumnAndTheNextLineIsData)
{
    const std::string dump =
        TextDump("S.L_R", "START_DATE,20240305\nSTART_TIME,10:20:30\nLOG_INTERVAL,0.5\nDETECTOR,x\n"
                          "WEIGHTING,2\nPEAK,C\nRANGE,30-110\nPARAM1,Leq\n10:20:30,L5 50.0,1,1,,\n");
    // The weighting "2" is a band of 2 Hz with the index 1. The value "L5 50.0" starts with a
    // letter and is stored as -327; the number behind it is not picked out.
    EXPECT_TRUE(TextDumpHas(dump, "param (15,1,1,3,1,-327,-327) kind 1 sub-kind 5 history 1\n      0 -327\n"))
        << dump;
    // The L5 in the data row must not be taken for the name of a further column.
    EXPECT_FALSE(TextDumpHas(dump, "param (22"));
    EXPECT_TRUE(TextDumpHas(dump, "field 17 time 2024-03-05 10:20:30.000"));
    // Below a second: one interval per row, no time stamps.
    EXPECT_TRUE(TextDumpHas(dump, "field 16 span 0.5"));
    // Sub-kind 4 marks times and kind 1 marks a history, so this text would be found if the rows
    // had been given time stamps.
    EXPECT_FALSE(TextDumpHas(dump, "kind 1 sub-kind 4"));
    // Milliseconds keep their leading zeros.
    std::string fast =
        "START_DATE,20240305\nSTART_TIME,10:20:30\nLOG_INTERVAL,0.064\nDETECTOR,x\nWEIGHTING,2\n"
        "PEAK,C\nRANGE,30-110\nPARAM1,Leq\n10:20:30,50.0,1,1,,\n";
    EXPECT_TRUE(TextDumpHas(TextDump("F.L_R", fast), "field 16 span 0.064\n"));
}

// Uses 600 written rows of a tenth of a second. The length comes from the row count, 600 * 0.1 =
// 60 seconds, and the end time lies the same minute after midnight.
TEST(LoggedFile, TenthsOfASecondLastTheirRowsWithoutTimeStamps)
{
    const std::string dump = DumpWritten("L_R", "T.L_R", 600);
    // The dump holds a line for each row, so a failure prints just its first 800 characters, which
    // include the header.
    EXPECT_TRUE(TextDumpHas(dump, "field 16 span 60.0\n")) << dump.substr(0, 800);
    EXPECT_TRUE(TextDumpHas(dump, "field 18 time 2024-03-05 00:01:00.000\n"));
    // This number is 1 here, where the rows have no time stamps, and 0 in the dump of the
    // one-second log, which has them.
    EXPECT_TRUE(TextDumpHas(dump, "param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"));
    EXPECT_TRUE(TextDumpHas(dump, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 600\n"));
    EXPECT_FALSE(TextDumpHas(dump, "kind 1 sub-kind 4"));
    // Rows count from 0, so 599 is the last of the 600.
    EXPECT_TRUE(TextDumpHas(dump, "      599 49.9\n"));
}

TEST(LoggedFile, BandsAndHeaderEdges)
{
    // The band index goes up by one for each doubling of the frequency: 2 Hz has 1, 500 Hz has 9
    // and 2 kHz, two doublings higher, has 11. The blank before "kHz" makes no difference. A
    // weighting that is not a band is told by the second number instead, 4 for "c" and 6 for
    // "Lin".
    const struct {
        const char* weighting;
        const char* firstColumn;
    } bands[] = {
        {"2kHz", "(15,1,1,3,11,"},  {"2 kHz", "(15,1,1,3,11,"},
        {"500", "(15,1,1,3,9,"},    {"2,kHz", "(15,1,1,3,1,"}, // the value is "2" alone: 2 Hz
        {"c", "(15,4,1,2,-327,"},   {"Lin", "(15,6,1,2,-327,"},
        {"kHz", "(15,1,1,3,-327,"}, // an octave band that names no frequency
    };
    for (const auto& b : bands) {
        const std::string header = std::string(kLoggedHeader);
        std::string text = header;
        // The length 11 covers exactly "WEIGHTING,A" and leaves the line feed in place. The header
        // has no START_TIME line, so the reader has to find by itself that the row after PARAM1 is
        // no further column.
        text.replace(text.find("WEIGHTING,A"), 11, std::string("WEIGHTING,") + b.weighting);
        const std::string dump = TextDump("K.L_R", text + "12:00:00,50,1,1,,\n");
        EXPECT_TRUE(TextDumpHas(dump, std::string("param ") + b.firstColumn)) << b.weighting << "\n" << dump;
    }
    // A file has to begin with a START_DATE line that carries a date. The text NO DATA in its
    // place, or another key on the first line, refuses the file.
    ExpectNothing(TextDump("N.L_R", "START_DATE,NO DATA\n"), "N.L_R");
    ExpectNothing(TextDump("M.L_R", "LOG_INTERVAL,1.0\n"), "M.L_R");
    // A file cut after its first line still makes its document.
    EXPECT_TRUE(TextDumpHas(TextDump("C.L_R", "START_DATE,20240305\n"), "document \"Logged\""));
    // One row at a second: the start, 100 ms and the end come from the header.
    const std::string one = TextDump("O.L_R", std::string(kLoggedHeader) + "12:00:00,50,1,1,,\n");
    EXPECT_TRUE(TextDumpHas(one, "field 16 span 0.100\n")) << one;
}

// ---- 6104 module file ----

std::string ModuleFile(const std::string& when, const std::string& mode, const std::string& rows,
                       const std::string& base = "0")
{
    // The lines stand in a fixed order, with twelve of them before the first row. The count of 360
    // in the site line stays the same whatever rows are passed, so the tests below also show that
    // the stored row count comes from the rows themselves.
    return "export\n6104/QM4821\nSITE A, " + when +
           ", 360 VALUES\nR: 20-100\nW: A\nD: S\nRATE:00:00:10\nBASE:" + base +
           "\nx\nx\nCOLUMN MODE:  " + mode + "\nLpk Leq\n" + rows;
}

// Pins the whole dump for mode 3, which stores the first two of the four columns, with rows that
// are damaged, short, empty or cut off.
TEST(ModuleFile, HexLevelsAboveTheBaseOverloadsAndMarkerDigits)
{
    // A level is the hexadecimal number in tenths, added to the lower end of the range and the
    // base: 0C8 is 200, so 20 + 0 + 20 = 40, and 1F4 is 500 and gives 70. "*10" and "0G1" are not
    // numbers and count as 0, as do the missing columns after "00A". The empty line is a row too,
    // with both levels at 20. The last line has no line end and is not stored, which leaves six
    // rows.
    const std::string dump = TextDump("A.821", ModuleFile("2024-03-05 14:22:33", "3",
                                                          "0C8 1F4 000 000 2\n"
                                                          "*10 0G1 000 000 -\n"
                                                          "001 002 000 000*0\n"
                                                          "00A\n"
                                                          "\n"
                                                          "001 001 001 001 9\n"
                                                          "FFF FFF"));
    // Six rows at the rate of 10 seconds make the span of 60. The digit at the end of a row
    // selects the marker at its own number plus 2: 2 gives 4 and 9 gives 11, while 0 counts as ten
    // and gives 12. A star directly before the digit adds an overload, so row 2 has two markers.
    // The star in row 1 stands inside a level and makes none.
    EXPECT_EQ(dump, "collection \"6104\" bitmap 373 373\n"
                    "  header instrument-kind 2 application-kind 1\n"
                    "    field 0 text \"SLM Type 6104/ QM 4821\"\n"
                    "    field 1 text \"QM 4821\"\n"
                    "    field 10 text \"Slow\"\n"
                    "    field 12 text \"A\"\n"
                    "    field 13 text \"A\"\n"
                    "    field 16 span 60.0\n"
                    "    field 17 time 2024-03-05 14:22:33.000\n"
                    "    field 18 time 2024-03-05 14:23:33.000\n"
                    "    field 19 text \"Broad band\"\n"
                    "    field 21 text \"20-100 dB\"\n"
                    "    field 55 text \"00:00:10\"\n"
                    "  document \"SITE A\" class CProfileDoc kind 4 bitmap 136 136\n"
                    "    param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 20\n"
                    "    param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 100\n"
                    "    param (6,2,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"A\"\n"
                    "    param (7,2,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"A\"\n"
                    "    param (5,0,0,2,-327,-327,-327) kind 2 sub-kind 3 text \"S\"\n"
                    "    param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n"
                    "    param (4,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 10\n"
                    "    param (14,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 6\n"
                    "      0 40\n"
                    "      1 20\n"
                    "      2 20.1\n"
                    "      3 21\n"
                    "      4 20\n"
                    "      5 20.1\n"
                    "    param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 6\n"
                    "      0 70\n"
                    "      1 20\n"
                    "      2 20.2\n"
                    "      3 20\n"
                    "      4 20\n"
                    "      5 20.1\n"
                    "    param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 6\n"
                    "    param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2024-03-05 14:22:33.000\n"
                    "    markers 1 \"Overload\" 1\n"
                    "      range 2 2 \"\"\n"
                    "    markers 4 \"Specific 1\" 1\n"
                    "      range 0 0 \"\"\n"
                    "    markers 11 \"Marker 9\" 1\n"
                    "      range 5 5 \"\"\n"
                    "    markers 12 \"Marker 10\" 1\n"
                    "      range 2 2 \"\"\n"
                    "messages\n");
}

TEST(ModuleFile, YearsModesBaseAndRowCount)
{
    // The year takes four characters padded with blanks, and a short year gets its century added:
    // 96 becomes 1996 and 5 becomes 2005.
    const struct {
        const char* when;
        const char* start;
    } years[] = {
        {"  96-03-05 14:22:33", "1996-03-05 14:22:33"}, {"   5-03-05 14:22:33", "2005-03-05 14:22:33"},
        // 1985 reads as 2085, past what the program's 32-bit times hold.
    };
    for (const auto& y : years)
        EXPECT_TRUE(TextDumpHas(TextDump("Y.821", ModuleFile(y.when, "3", "000 000 000 000 -\n")),
                                std::string("field 17 time ") + y.start))
            << y.when;

    // The mode decides which level histories are stored, and in which order. Mode 1 stores four,
    // mode 4 leaves out the one numbered 14 and mode 9 keeps a single one. A mode that is no digit
    // stores none.
    const struct {
        const char* mode;
        const char* identities;
    } modes[] = {
        {"1", "(14,2,1 (17,2,2 (15,2,1 (18,2,2"},
        {"4", "(17,2,2 (15,2,1 (18,2,2"},
        {"9", "(18,2,2"},
        {"x", ""},
    };
    for (const auto& m : modes) {
        const std::string dump =
            TextDump("M.821", ModuleFile("2024-03-05 14:22:33", m.mode, "001 002 003 004 -\n"));
        std::string found;
        // Collects the identity of each level history in the order of the dump. From the mark of a
        // history it goes back to the "param " before it, skips those 6 characters and takes the
        // next 7, for example "(14,2,1".
        for (std::size_t at = dump.find("kind 1 sub-kind 5"); at != std::string::npos;
             at = dump.find("kind 1 sub-kind 5", at + 1)) {
            const std::size_t open = dump.rfind("param ", at) + 6;
            found += (found.empty() ? "" : " ") + dump.substr(open, 7);
        }
        EXPECT_EQ(found, m.identities) << "mode " << m.mode;
    }

    // The base may be negative, have a fraction and stand between blanks: 20 from the range, less
    // 12.5, plus 20.0 from 0C8 gives 27.5.
    const std::string base = TextDump("B.821", ModuleFile("2024-03-05 14:22:33", "6", "0C8 -\n", " -12.5 "));
    EXPECT_TRUE(TextDumpHas(base, "      0 27.5\n")) << base;

    // At 10 seconds a row, 360 rows last 3600 seconds, which puts the end exactly one hour after
    // the start.
    const std::string hour = DumpWritten("821", "H.821", 360);
    EXPECT_TRUE(TextDumpHas(hour, "field 16 span 3600.0\n"));
    EXPECT_TRUE(TextDumpHas(hour, "field 18 time 2024-03-05 15:22:33.000\n"));
    EXPECT_TRUE(TextDumpHas(hour, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 360\n"));
}

// The number before the slash in the second line has to be 6104. A site line that announces 000000
// values refuses the file as well, while a header that merely breaks off early does not.
TEST(ModuleFile, OtherModulesAndEmptyFilesAreRefused)
{
    ExpectNothing(TextDump("O.821", "export\n6105/QM4821\n"), "O.821");
    ExpectNothing(TextDump("E.821", "export\n6104/QM4821\nSITE, 000000 VALUES\n"), "E.821");
    ExpectNothing(TextDump("Z.821", ""), "Z.821");
    // Cut after its header: a document without rows.
    EXPECT_TRUE(TextDumpHas(TextDump("C.821", "export\n6104/QM4821\nSITE A, 2024-03-05 14:22:33\nR: 20"),
                            "document \"SITE A\""));
}

} // namespace

#endif

// Stands outside the condition on the two tools, as it calls the splitting function directly and
// needs neither of them; it is built even where the tests above are not.
TEST(LoggedFile, CommaFieldsFillTheOutputsUpToTheNullPointer)
{
    // The result is true when each output got a field. A comma at the end still opens an empty
    // last field, so "a,b," serves all three, while "a,b" leaves the third untouched. An empty
    // text counts as one empty field, and fields beyond the outputs are ignored.
    const struct {
        const char* text;
        bool served;
        std::vector<std::string> fields; // the three outputs after the split, each starting as "-"
    } cases[] = {
        {"a,b,c", true, {"a", "b", "c"}},
        {"a,,c,d", true, {"a", "", "c"}},
        {"a,b,", true, {"a", "b", ""}},
        {"a,b", false, {"a", "b", "-"}},
        {"", false, {"", "-", "-"}},
    };
    for (const auto& c : cases) {
        // Starting from "-" tells an output that was set to an empty text apart from one that was
        // not touched.
        std::string one = "-", two = "-", three = "-";
        // The null pointer ends the list of outputs and has to be passed on each call, whatever
        // their number: three outputs here, two further down.
        EXPECT_EQ(SplitCommaFields(c.text, &one, &two, &three, nullptr), c.served) << c.text;
        EXPECT_EQ((std::vector<std::string>{one, two, three}), c.fields) << c.text;
    }
    // A field keeps at most 31 characters; the rest of it is not a field of its own.
    std::string key, value;
    // Of the 40 characters the last 9 are dropped up to the comma, so the second output gets "v"
    // and not the rest of the key.
    EXPECT_TRUE(SplitCommaFields(std::string(40, 'k') + ",v", &key, &value, nullptr));
    EXPECT_EQ(key, std::string(31, 'k'));
    EXPECT_EQ(value, "v");
}
