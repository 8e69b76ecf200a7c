// The Tabulator's and the Dose Tabulator's tables through the import of other applications' data
// (the import dump tool): records become collections, values tables become profiles with their pause,
// overload and exclude markers, and the main tables' results become totals. Tables are written by
// Debian's python3-dbf (tests/tools/dose_tables.py) from the table layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "import/convert_3713.h"
#include "import/convert_tabulator.h"
#include "tests/support/test_env.h"

// Checks the parsing of exposure times and the lookup of values tables by direct calls, then, if
// both IMPORT_DUMP and DOSE_TABLES are defined, runs whole imports as child processes. For those
// the fixture hands a JSON spec to the table writer, runs the dump tool on the main table and
// returns its printed text. The tests search that text for fragments, so they rest on the exact
// layout and number format of the dump. Fields that a spec leaves out take the writer's defaults,
// which is where dates such as 2021-03-04 come from.
TEST(TabulatorTables, ExposureTimeText)
{
    // Text with an h is hours and minutes, the minutes being optional: "1h30" is 3600 + 1800 =
    // 5400 and "2h" is 7200. A bare number is minutes, so "90" is 90 * 60 = 5400 as well, and
    // empty text is 0.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {{"1h30", 5400}, {"90", 5400}, {"0h45", 2700}, {"2h", 7200}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TabulatorExposureSeconds(c.text), c.seconds) << c.text;
}

TEST(DoseTabulatorTables, ValuesTableNames)
{
    testenv::TempDir dir;
    std::filesystem::create_directories(dir / "values");
    // The file lies on disk in small letters while the record names it in capitals, so a lookup
    // that joined the two texts unchanged would miss it on a case-sensitive file system.
    testenv::WriteFileBytes(dir / "values" / "v1.dbf", "x");
    const std::string folder = dir.path().string();
    // The blanks that pad the name in the record are dropped, and the answer carries the name as
    // it is on disk, not as the record spells it.
    EXPECT_EQ(CConvert3713::ValuesTablePath(folder, "V1.DBF      "), (dir / "values" / "v1.dbf").string());
    // Blank text, a step to the parent folder, either kind of slash and a drive prefix each give
    // an empty path. The name has to be a plain file name in the values folder.
    for (const char* refused : {"", "   ", "..", "../V1.DBF", "SUB/V1.DBF", "SUB\\V1.DBF", "C:V1.DBF"})
        EXPECT_EQ(CConvert3713::ValuesTablePath(folder, refused), "") << refused;
}

#if defined(IMPORT_DUMP) && defined(DOSE_TABLES)

namespace fs = std::filesystem;

namespace {

// A plain substring search, so a part that ends in a newline also pins the end of a number:
// "number 12\n" is not found in "number 120". A part without the newline matches longer numbers
// too, as is wanted for 33.33333333333333.
bool TablesHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Counts the places where the part begins. The search goes on one character after each hit, so
// overlapping hits count separately ("aa" in "aaa" gives 2).
std::size_t TablesCount(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each call of Dump() works in a temporary folder of its own, so a test can dump several specs in
// turn without one seeing the tables of another.
class DoseTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asks the same interpreter, by its full path, that Dump() uses to write the tables. A
        // skip in SetUp() also keeps the test body from running, so a machine without the module
        // reports skipped tests, not failed ones.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3-dbf is not installed (scripts/setup installs it)";
    }

    // Writes the tables of the JSON spec and dumps the import of the main table as KIND (renamed to
    // AS when given).
    std::string Dump(const std::string& kind, const std::string& spec, const std::string& as = {})
    {
        testenv::TempDir dir;
        testenv::WriteFileBytes(dir / "spec.json", spec);
        // The shell does not expand the result of $(cat ...) again inside double quotes, so the
        // quotes and backslashes of the JSON reach the script unchanged as one argument.
        const std::string write = "/usr/bin/python3 -W ignore " + std::string(DOSE_TABLES) + " " +
                                  dir.path().string() + " \"$(cat " + (dir / "spec.json").string() + ")\"";
        EXPECT_EQ(std::system(write.c_str()), 0) << write;
        // Both Tabulator kinds read TAB.DBF. These names have to agree with what the table writer
        // creates, or the dump tool is given a path that does not exist.
        std::string table = kind == "dose-tabulator" ? "DOSE.DBF" : "TAB.DBF";
        if (!as.empty()) {
            // Changes only the name on disk after the writer is done. This is how a test gets a
            // main table in small letters.
            fs::rename(dir / table, dir / as);
            table = as;
        }
        const std::string dump = std::string(IMPORT_DUMP) + " --app " + kind + " " + (dir / table).string() + " > " +
                                 (dir / "out.txt").string();
        // A failed run is recorded without ending the test, and whatever the tool had printed is
        // still returned and shown by the checks that follow.
        EXPECT_EQ(std::system(dump.c_str()), 0) << dump;
        return testenv::ReadFileBytes(dir / "out.txt");
    }
};

} // namespace

TEST_F(DoseTables, DoseTabulatorProfileWithPause)
{
    // Two rows, at 10:00 and 10:02, become three samples a minute apart. The missing 10:01 is a
    // sample of its own with -327 for its levels and the Pause marker. The 19.9 of the last row
    // also comes out as -327, while the 91 beside it is kept.
    const std::string out = Dump("dose-tabulator", R"({"kind": "dose",
        "records": [{"LOCATN_ID": "Press 4   "}],
        "values": {"v1.dbf": [["10:00:00", 80.0, 90.0, 110.0, "T", "T"], ["10:02:00", 19.9, 91.0, 111.0, "F", "F", "T"]]}})");
    // The durations fit together: three samples of 60 s give the 180 of param 28, the end time is
    // the last stamp 10:02 plus 60 s, and one paused minute gives 60 / 180 = 33.33 percent in
    // param 25. LOCATN_ID loses its padding in field 2, whereas field 3 keeps the blanks after its
    // text.
    for (const std::string& part : {
             std::string("collection \"DOSE.DBF\" bitmap 346 346"),
             std::string("document \"Press 4/History\" class CProfileDoc kind 10"),
             std::string("field 2 text \"Press 4\""), std::string("field 3 text \"Ann       \""),
             std::string("field 53 text \"80.0 dB\""), std::string("field 54 text \"3 \""),
             std::string("field 10 text \"Slow\""), std::string("field 13 text \"L\""),
             std::string("field 17 time 2021-03-04 10:00:00.000"), std::string("field 18 time 2021-03-04 10:03:00.000"),
             std::string("field 57 span 120.0\n"),
             std::string("param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 3\n      0 2021-03-04 10:00:00.000\n"
                         "      1 2021-03-04 10:01:00.000\n      2 2021-03-04 10:02:00.000\n"),
             std::string("param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 80\n      1 -327\n"
                         "      2 -327\n"),
             std::string("param (17,2,2,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 90\n      1 -327\n"
                         "      2 91\n"),
             std::string("param (14,6,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n"),
             std::string("param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 60\n      1 60\n"
                         "      2 60\n"),
             std::string("markers 0 \"Pause\" 1\n      range 1 1 \"\"\n"),
             std::string("markers 1 \"Overload\" 1\n      range 0 0 \"\"\n"),
             std::string("markers 3 \"Exclude\" 1\n      range 2 2 \"\"\n"),
             std::string("param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 180\n"),
             std::string("param (25,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 33.33333333333333"),
             std::string("param (14,6,1,2,-327,-327,-327) kind 2 sub-kind 5 number 130.5\n"),
             std::string("param (36,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 12\n"),
             std::string("param (37,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 40\n"),
             std::string("param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 28800\n"),
             std::string("param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 85.5\n")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;
    // The main table's 85.5 is expected under param 15 here. Param 35 carries it only when the
    // exchange rate is 4, as in the next test.
    EXPECT_FALSE(TablesHas(out, "param (35,")) << out;
}

TEST_F(DoseTables, DoseTabulatorValuesTables)
{
    // An empty values table gives one sample at midnight with no values.
    std::string out = Dump("dose-tabulator", R"({"records": [{}], "values": {"v1.dbf": []}})");
    // The values table exists, though without rows, so the record still becomes a profile. A table
    // that cannot be found leads to a total document instead.
    EXPECT_TRUE(TablesHas(
        out, "param (2,0,0,2,-327,-327,-327) kind 1 sub-kind 4 history 1\n      0 2021-03-04 00:00:00.000\n"))
        << out;
    EXPECT_TRUE(TablesHas(out, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 1\n      0 -327\n"))
        << out;

    // No values table, or a name that leaves the values folder: the total document with the main
    // table's times; an exchange rate of 4 gives the average level, a detector without S is Fast.
    for (const char* name : {"V2.DBF", "../DOSE.DBF", "..", "VALUES/V.DBF"}) {
        // The end 09:59 lies before the start 10:00, so the end is raised to the start and the
        // elapsed time is 0. V.DBF really is among the values tables: a lookup that merely cut the
        // folder from "VALUES/V.DBF" would find it and give a profile.
        out = Dump("dose-tabulator", std::string(R"({"records": [{"P_DATAFILE": ")") + name +
                                         R"(", "EXCHNGRATE": "4", "INS_DETECT": "f", "END_TIME": "09:59:00",
                                         "OVR_MAX": -1.0}], "values": {"v1.dbf": [["10:00:00", 80, 90, 110]], "V.DBF": [["10:00:00", 80, 90, 110]]}})");
        EXPECT_FALSE(TablesHas(out, "class CProfileDoc")) << name << "\n" << out;
        for (const std::string& part : {
                 // The 3 in the third place of params 17 and 35 goes with the Fast detector. The
                 // profile test above, which is Slow, has a 2 there for param 17.
                 std::string("document \"Total\" class CTotalDoc kind 9"),
                 std::string("param (2,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2021-03-04 10:00:00.000"),
                 std::string("param (3,0,0,2,-327,-327,-327) kind 2 sub-kind 4 time 2021-03-04 10:00:00.000"),
                 std::string("param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"),
                 std::string("param (17,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number -327\n"),
                 std::string("param (35,2,3,2,-327,-327,-327) kind 2 sub-kind 5 number 85.5\n")})
            EXPECT_TRUE(TablesHas(out, part)) << name << " " << part << "\n" << out;
        // With 0 s elapsed the share would be a division by zero, so the parameter is left out
        // altogether and not stored as 0 or -327.
        EXPECT_FALSE(TablesHas(out, "param (25,")) << "no pause share of no elapsed time";
        EXPECT_FALSE(TablesHas(out, "param (32,")) << out;
    }

    // Three records: three collections.
    out = Dump("dose-tabulator", R"({"records": [{}, {"LOCATN_ID": "B"}, {"LOCATN_ID": "C"}],
        "values": {"v1.dbf": [["10:00:00", 80, 90, 110]]}})");
    // All three records read the same default values table v1.dbf, and each still gets its own
    // collection.
    EXPECT_EQ(TablesCount(out, "collection \"DOSE.DBF\""), 3u) << out;
    EXPECT_TRUE(TablesHas(out, "document \"C/History\""));
}

TEST_F(DoseTables, TabulatorLoggedRecords)
{
    // Of the four rows in v1.dbf the leading paused one is dropped, so sample 0 is 10:00:01. Its
    // 19.9 becomes -327, sample 1 is paused and becomes -327 although its row holds 65.0, and
    // sample 2 is 68. Marker ranges count the samples that are left. PARAM2 and PARAM3 decide
    // which parameters the second and third value columns feed, hence the 95 in the key of param
    // 22.
    std::string out = Dump("tabulator-logged", R"({"kind": "tabulator",
        "records": [{"PARAM2": "LT5 A", "PARAM3": "L95"}, {"P_DATAFILE": "V2.DBF", "INS_RANGE": "50 dB"}, {}],
        "values": {"v1.dbf": [["10:00:00", 60.0, 61.0, 62.0, "T"], ["10:00:01", 19.9, 63.0, 64.0, "F", "T"],
                              ["10:00:02", 65.0, 66.0, 67.0, "T", "F", "T"], ["10:00:03", 68.0, 69.0, 70.0]],
                   "V2.DBF": [["23:59:59", 70.0], ["00:00:00", 71.0]]}})");
    EXPECT_EQ(TablesCount(out, "document \"Logged\" class CProfileDoc kind 4 bitmap 136 136"), 3u) << out;
    for (const std::string& part :
         {std::string("header instrument-kind 2 application-kind 1"),
          std::string("field 55 text \"1      sec.\""), std::string("field 12 text \"A\""),
          std::string("field 13 text \"L\""),
          // The first record is a pause: three rows.
          std::string("param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"),
          std::string(
              "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 -327\n      1 -327\n"
              "      2 68\n"),
          std::string("param (20,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 63\n"),
          std::string("param (22,2,3,2,-327,95,-327) kind 1 sub-kind 5 history 3\n      0 64\n"),
          std::string("markers 0 \"Pause\" 1\n      range 1 1 \"\"\n"),
          std::string("markers 1 \"Overload\" 1\n      range 0 0 \"\"\n"),
          std::string("markers 3 \"Exclude\" 1\n      range 1 1 \"\"\n"),
          std::string("field 17 time 2021-03-04 10:00:01.000"),
          // Over midnight the stamps go on on the next day.
          std::string("      1 2021-03-05 00:00:00.000\n"),
          // A range without an upper limit: the upper limit 0.
          std::string("param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;

    // A tenth-second interval: no stamps, a row's 100 ms each from the start date.
    out = Dump("tabulator-logged", R"({"kind": "tabulator", "records": [{"INS_RATE": "0.1"}],
        "values": {"v1.dbf": [["10:00:00", 60.0], ["10:00:00", 61.0], ["10:00:00", 62.0]]}})");
    // All rows carry the same 10:00:00, since the table's times have whole seconds. The length is
    // therefore worked out from the row count, 3 * 0.1 = 0.300 s, and the start is midnight of the
    // date.
    EXPECT_FALSE(TablesHas(out, "param (2,0,0,2,-327,-327,-327) kind 1")) << out;
    for (const std::string& part : {std::string("field 16 span 0.300"), std::string("field 17 time 2021-03-04 00:00:00.000"),
                                    std::string("param (13,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1\n")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;
    // Half a second: each row lasts its interval.
    out = Dump("tabulator-logged", R"({"kind": "tabulator", "records": [{"INS_RATE": "0.5"}],
        "values": {"v1.dbf": [["10:00:00", 60.0], ["10:00:00", 61.0], ["10:00:00", 62.0]]}})");
    // Three rows of 0.5 s last 1.5 s, so the end is midnight plus 1.5 s.
    for (const std::string& part : {std::string("field 16 span 1.500"), std::string("field 18 time 2021-03-04 00:00:01.500")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;

    // No values table, one outside the values folder, another category: nothing, the last with its
    // message.
    for (const char* name : {"NONE.DBF", "../TAB.DBF", "..\\\\TAB.DBF"}) {
        // The backslash name is escaped twice, once for C++ and once for JSON, and reaches the
        // table as ..\TAB.DBF. Both names with a parent step point at the main table, which
        // exists, so they must be refused for their form.
        out = Dump("tabulator-logged", std::string(R"({"kind": "tabulator", "records": [{"P_DATAFILE": ")") + name +
                                           R"("}], "values": {"v1.dbf": [["10:00:00", 60.0]]}})");
        EXPECT_FALSE(TablesHas(out, "collection ")) << name << "\n" << out;
    }
    // The category is padded with blanks to its full width of eight, and the import compares the
    // field with that padding.
    out = Dump("tabulator-logged", R"({"kind": "tabulator", "records": [{"CATEGORY": "OVERALL "}],
        "values": {"v1.dbf": [["10:00:00", 60.0]]}})");
    EXPECT_FALSE(TablesHas(out, "collection ")) << out;
    EXPECT_TRUE(TablesHas(out, "is not a valid 3711 datafile.")) << out;
}

TEST_F(DoseTables, TabulatorOverallRecords)
{
    // "1h30" and "90" are both 5400 s, so the first record ends at 10:00 + 1:30 = 11:30 and lasts
    // 1.5 hours. MAX_L of 0.0 is stored as -327, but MIN_L of -99.9 is not stored at all. LEPD and
    // LEXD compete for param 21, and 70, the LEPD value, is expected.
    std::string out = Dump("tabulator-overall", R"({"kind": "tabulator", "records": [
        {"CATEGORY": "OVERALL ", "MAX_L": 0.0, "MIN_L": -99.9, "LEQ": 80.5, "LEPD": 70.0, "LEXD": 71.0, "L90": 50.0,
         "TE": "1h30", "INS_FILTER": "2kHz", "INS_DETECT": "S"},
        {"CATEGORY": "OVERALL ", "TE": "90", "INS_RANGE": "  50-140 dB"}]})");
    EXPECT_EQ(TablesCount(out, "class CTotalDoc kind 3"), 2u) << out;
    for (const std::string& part : {
             std::string("document \"Record 1\""), std::string("document \"Record 2\""),
             std::string("header instrument-kind 2 application-kind 2"), std::string("field 19 text \"1/1 Octave\""),
             std::string("field 17 time 2021-03-04 10:00:00.000"), std::string("field 18 time 2021-03-04 11:30:00.000"),
             std::string("param (17,1,2,3,11,-327,-327) kind 2 sub-kind 5 number -327\n"),
             std::string("param (15,1,1,3,11,-327,-327) kind 2 sub-kind 5 number 80.5\n"),
             std::string("param (21,1,1,3,11,-327,-327) kind 2 sub-kind 5 number 70\n"),
             std::string("param (22,1,2,3,11,90,-327) kind 2 sub-kind 5 number 50\n"),
             std::string("param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5400\n"),
             std::string("param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5400\n"),
             std::string("param (24,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 2\n"),
             std::string("param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1.5\n"),
             std::string("field 21 text \"50-140 dB\""),
             std::string("param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 140\n")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;
    EXPECT_FALSE(TablesHas(out, "param (18,")) << "-99.9 stores nothing";
    // Counted over the whole dump, this proves that the second record reads its bare minutes to
    // the same 5400 s.
    EXPECT_EQ(TablesCount(out, "param (23,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5400\n"), 2u);
    EXPECT_EQ(TablesCount(out, "param (21,"), 1u) << "one daily exposure level";

    // A range without an upper limit: the upper limit 0.
    out = Dump("tabulator-overall",
               R"({"kind": "tabulator", "records": [{"CATEGORY": "OVERALL ", "INS_RANGE": "50 dB"}]})");
    for (const std::string& part :
         {std::string("param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 50\n"),
          std::string("param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n")})
        EXPECT_TRUE(TablesHas(out, part)) << part << "\n" << out;
}

TEST_F(DoseTables, TabulatorCatalogueIsNamedInCapitalsInItsFolder)
{
    // A record of another category after the first: its message, nothing kept. The catalogue is named
    // alike by the import and the converter, whatever its case on disk.
    for (const char* kind : {"tabulator-overall", "tabulator-logged"}) {
        // Each kind meets one record that fits it and one that does not, in opposite order: the
        // overall import fails at its second record, the logged import at its first. Either way
        // the whole table is refused with a single message.
        const std::string out = Dump(
            kind, R"({"kind": "tabulator", "records": [{"CATEGORY": "OVERALL "}, {"CATEGORY": "LOGGED  "}]})",
            "tab.dbf");
        // The slash belongs to the searched text: it ties the check to the file name at the end of
        // a path, with the name in small letters on disk and in capitals in the message.
        EXPECT_FALSE(TablesHas(out, "/tab.dbf")) << kind << "\n" << out;
        EXPECT_EQ(TablesCount(out, "/TAB.DBF is not a valid 3711 datafile."), 1u) << kind << "\n" << out;
    }
    // An empty catalogue: the import's warning alone, once.
    const std::string out = Dump("tabulator-overall", R"({"kind": "tabulator", "records": []})", "tab.dbf");
    EXPECT_FALSE(TablesHas(out, "collection ")) << out;
    EXPECT_EQ(TablesCount(out, "/TAB.DBF is not a valid 3711 datafile."), 1u) << out;
}

#endif
