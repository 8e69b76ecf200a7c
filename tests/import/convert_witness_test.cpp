// The Witness tables of the analyser's logging modules through the import-dump tool: the module and
// header of the main table, one result set as a total document, several as a profile with markers and a
// companion, tables that lack records or end early. Tables are written by Debian's python3-dbf
// (tests/tools/witness_tables.py) from the table layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/convert_qm4942.h"
#include "import/convert_witness.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

TEST(WitnessRange, LimitsOfTheRangeText)
{
    const struct {
        const char* text;
        double lower, upper;
        bool hasUpper;
    } cases[] = {
        {"30-120 dB", 30, 120, true}, {"50-140dB", 50, 14, true}, // the upper limit ends two characters before 'd'
        {"30-120", 30, 0, false},     {"30", 30, 0, false},       {"30-d", 30, 0, false},
        {"d-120 dB", 0, 0, false},
    };
    for (const auto& c : cases) {
        double lower = -1, upper = -1;
        bool hasUpper = true;
        ParseWitnessRange(c.text, lower, upper, hasUpper);
        EXPECT_EQ(lower, c.lower) << c.text;
        EXPECT_EQ(hasUpper, c.hasUpper) << c.text;
        if (c.hasUpper) {
            EXPECT_EQ(upper, c.upper) << c.text;
        }
    }
}

// A converter derived from the logging module's converter supplies its own conversion of a table record.
TEST(WitnessRange, ATableRecordIsConvertedByTheDerivedConverter)
{
    struct Derived : CConvertQM4942 {
        std::uint32_t asked = 0;
        CInstrumentDoc* ConvertTables(CZRViewCollection*, const std::string&, std::uint32_t record,
                                      CMeasurementInfo*) override
        {
            asked = record;
            return nullptr;
        }
    } derived;
    CConvertQM4942& converter = derived;
    EXPECT_EQ(converter.ConvertTables(nullptr, "W.DBF", 7, nullptr), nullptr);
    EXPECT_EQ(derived.asked, 7u);
}

#ifdef IMPORT_DUMP
std::string PythonDbfMissing()
{
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        return "python3-dbf is not installed (scripts/setup installs it)";
    return {};
}

// Writes the tables with the writer's options and dumps what the import of the main table makes.
std::string WitnessDump(const std::vector<std::string>& options)
{
    testenv::TempDir dir;
    std::string command = "/usr/bin/python3 -W ignore " + std::string(WITNESS_TABLES) + " " + dir.path().string();
    for (const std::string& o : options)
        command += " '" + o + "'";
    EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    const std::string dump = std::string(IMPORT_DUMP) + " --witness " + (dir.path() / "W.DBF").string() + " > " +
                             (dir.path() / "out.txt").string();
    EXPECT_EQ(std::system(dump.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

bool WitnessHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::size_t WitnessCount(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class WitnessTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = PythonDbfMissing(); !why.empty())
            GTEST_SKIP() << why;
    }
};

TEST_F(WitnessTables, ModuleHeaderAndSingleResult)
{
    const struct {
        const char* version;
        const char* kind;
    } modules[] = {{"qm=QM4950 2.0", "application-kind 8"},
                   {"qm=QM4941 2.0", "application-kind 4"},
                   {"qm=QM4942 QM4941", "application-kind 5"}};
    for (const auto& m : modules)
        EXPECT_TRUE(WitnessHas(WitnessDump({m.version}), m.kind)) << m.version;
    const std::string unknown = WitnessDump({"qm=QM4999"});
    EXPECT_FALSE(WitnessHas(unknown, "collection")) << unknown;
    EXPECT_TRUE(WitnessHas(unknown, "messages\n")) << unknown;
    EXPECT_EQ(unknown.substr(unknown.find("messages\n")), "messages\n");

    const std::string dump = WitnessDump({"input=N", "range=30-120 dB"});
    for (const char* part : {
             "field 32 text \"Digital\"", "field 33 text \"200 V\"", "field 34 text \"Frontal\"",
             "field 38 text \"Used\"", "field 10 text \"S F I\"", "field 19 text \"1/1 Octave\"",
             "field 35 time 1999-05-04 09:30:00.000", "field 17 time 2021-03-04 10:00:00.000",
             "document \"Total\" class CTotalDoc kind 15",
             "param (9,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 30\n",
             "param (10,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 120\n",
             "param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number 60\n",
             "param (16,2,1,2,-327,-327,-327) kind 2 sub-kind 5 function number 63.01029995663981\n",
             "param (17,2,2,2,-327,-327,-327) kind 2 sub-kind 5 number 70\n",
             "param (22,2,3,2,-327,-327,-327) kind 2 sub-kind 2 statistic below 1 above 5 total 15 lower 30 upper 33",
             // Octave bands from 31.5 Hz with their distributions.
             "param (15,4,1,3,5,-327,-327) kind 2 sub-kind 5 number 40\n",
             "param (22,4,2,3,13,-327,-327) kind 2 sub-kind 2 statistic below 1 above 5 total 15 lower 20"})
        EXPECT_TRUE(WitnessHas(dump, part)) << part << "\n" << dump.substr(0, 3000);
    EXPECT_EQ(WitnessCount(dump, "param (15,4,1,3,"), 10u) << "nine bands and the spectrum";
    // A calibration date in 1980 gives no calibration time.
    EXPECT_FALSE(WitnessHas(WitnessDump({"calib=1980-06-01"}), "field 35 "));
}

TEST_F(WitnessTables, ThirdOctavesStartAtSixteenHertz)
{
    const std::string dump = WitnessDump({"octave3=T"});
    EXPECT_TRUE(WitnessHas(dump, "field 19 text \"1/3 Octave\""));
    EXPECT_EQ(WitnessCount(dump, "kind 2 sub-kind 5 number") -
                  WitnessCount(WitnessDump({}), "kind 2 sub-kind 5 number"),
              63u)
        << "30 bands of three totals instead of 9";
    EXPECT_TRUE(WitnessHas(dump, "param (15,4,1,4,12,-327,-327) kind 2 sub-kind 5 number"))
        << dump.substr(0, 4000);
    EXPECT_TRUE(WitnessHas(dump, "param (17,4,2,4,41,-327,-327) kind 2 sub-kind 5 number"));
    EXPECT_FALSE(WitnessHas(dump, "param (15,4,1,4,42,"));
}

TEST_F(WitnessTables, LoggedResultSets)
{
    const std::string two = WitnessDump({"n=2", "T=2", "overloads=0,0.5"});
    EXPECT_TRUE(WitnessHas(two, "document \"Profile\" class CProfileDoc kind 14 bitmap 136 136"))
        << two.substr(0, 3000);
    EXPECT_TRUE(WitnessHas(two, "document \"Total\" class CTotalDoc kind 15"));
    EXPECT_FALSE(WitnessHas(two, "param (19,")) << "no 3-second maxima for 2-second sets";
    EXPECT_FALSE(WitnessHas(two, "param (20,"));
    EXPECT_TRUE(WitnessHas(
        two, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 2\n      0 60\n      1 61\n"));
    EXPECT_TRUE(WitnessHas(two, "markers 1 \"Overload\" 1\n      range 1 1 \"\"\n")) << two;
    EXPECT_FALSE(WitnessHas(two, "markers 0 ")) << "the overload alone marks no pause";
    EXPECT_TRUE(WitnessHas(two, "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4\n"));
    EXPECT_TRUE(WitnessHas(two,
                           "param (22,2,3,2,-327,-327,-327) kind 1 sub-kind 2 history 2\n"
                           "      0 below 1 above 5 total 15 lower 30 upper 33 width 10 classes 2 3 4\n"
                           "      1 below 1 above 5 total 16 lower 30 upper 33 width 10 classes 3 3 4\n"));

    const std::string four = WitnessDump({"n=2", "T=4"});
    EXPECT_TRUE(WitnessHas(four, "param (19,2,2,2,-327,-327,-327) kind 1 sub-kind 5 history 2"));
    EXPECT_FALSE(WitnessHas(four, "param (20,"));

    // Three sets announced, two in the table and then another measurement's: the third stays unset.
    const std::string short3 = WitnessDump({"n=3", "records=2", "T=6", "foreign=1", "pauses=1", "excluded=0,1"});
    EXPECT_TRUE(WitnessHas(
        short3, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 60\n      1 61\n"
                "      2 0\n"))
        << short3.substr(0, 4000);
    EXPECT_TRUE(WitnessHas(short3, "param (20,2,2,2,-327,-327,-327) kind 1 sub-kind 5 history 3"));
    EXPECT_TRUE(WitnessHas(short3, "markers 0 \"Pause\" 1\n      range 0 0 \"\"\n"));
    EXPECT_TRUE(WitnessHas(short3, "markers 3 \"Exclude\" 1\n      range 1 1 \"\"\n"));
    EXPECT_FALSE(WitnessHas(short3, " 99\n")) << "nothing of the other measurement";

    // The totals leave out the sets marked as excluded: three sets of 2 s, the second excluded.
    const std::string excluded = WitnessDump({"n=3", "T=2", "excluded=0,1,0"});
    EXPECT_TRUE(WitnessHas(excluded, "markers 3 \"Exclude\" 1\n      range 1 1 \"\"\n"))
        << excluded.substr(0, 4000);
    const std::string companion = excluded.substr(excluded.find("document \"Total\""));
    EXPECT_TRUE(WitnessHas(companion, "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4\n"))
        << companion;
    // LAeq of 60 and 62 dB over equal times (to the hundredth the level table gives); the 61 dB of the
    // excluded set does not count (all three would give 61.08).
    const double leq = 10 * std::log10((std::pow(10.0, 6.0) + std::pow(10.0, 6.2)) / 2);
    const std::size_t at = companion.find("param (15,2,1,2,-327,-327,-327) kind 2 sub-kind 5 number ");
    ASSERT_NE(at, std::string::npos) << companion;
    EXPECT_NEAR(std::stod(companion.substr(at + 57)), leq, 0.01);
    // Without exclusions every set counts.
    const std::string all = WitnessDump({"n=3", "T=2"});
    EXPECT_TRUE(WitnessHas(all.substr(all.find("document \"Total\"")),
                           "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 6\n"));

    // More sets announced than the table holds records: the histories are as long as the table's record
    // count (here another measurement's record and two of this one's).
    const std::string many = WitnessDump({"n=100000", "records=2"});
    EXPECT_TRUE(WitnessHas(many, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"))
        << many.substr(0, 3000);
    const std::string huge = WitnessDump({"n=2000000000", "records=4"});
    EXPECT_TRUE(WitnessHas(huge, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 5\n"))
        << huge.substr(0, 3000);
    // Fewer sets announced than the table's records: all of them, the last unset.
    const std::string three = WitnessDump({"n=3", "records=2"});
    EXPECT_TRUE(WitnessHas(
        three, "param (15,2,1,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n      0 60\n      1 61\n"
               "      2 0\n"))
        << three.substr(0, 4000);
    // No sets at all takes the logged path with nothing in it.
    const std::string none = WitnessDump({"n=0"});
    EXPECT_TRUE(WitnessHas(none, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 0\n"))
        << none.substr(0, 3000);
}

// The profile lists every band's levels before the band distributions, and those before their Ln.
TEST_F(WitnessTables, BandDistributionsFollowEveryBandsLevels)
{
    const std::string dump = WitnessDump({"n=3", "T=4"});
    const std::string profile = dump.substr(0, dump.find("document \"Total\""));
    std::vector<std::size_t> order;
    for (const char* part : {"param (17,4,2,3,12,", "param (15,4,1,3,13,", "param (18,4,2,3,13,",
                             "param (17,4,2,3,13,", "param (22,4,2,3,5,", "param (22,4,2,3,13,",
                             "param (22,4,2,3,-100,"}) {
        order.push_back(profile.find(part));
        EXPECT_NE(order.back(), std::string::npos) << part << "\n" << profile.substr(0, 3000);
    }
    for (std::size_t k = 1; k < order.size(); ++k)
        EXPECT_LT(order[k - 1], order[k]) << k;
}

TEST_F(WitnessTables, MeasurementMissingFromTheResultTable)
{
    const std::string dump = WitnessDump({"records=0"});
    EXPECT_FALSE(WitnessHas(dump, "collection")) << dump;
    EXPECT_TRUE(WitnessHas(dump, "\"cr.dbf was not found or is corrupt.\"")) << dump;
}

TEST_F(WitnessTables, ResultTableNamesStayInTheValuesFolder)
{
    // Trimmed and found whatever the letter case.
    EXPECT_TRUE(WitnessHas(WitnessDump({"crname=  CR.dbf"}), "collection")) << "CR.DBF on disk";
    // A name that leaves the values folder is not opened, though a table of that name lies there.
    for (const char* name : {"../cr.dbf", "..\\cr.dbf", "../values"}) {
        testenv::TempDir dir;
        const std::string write = "/usr/bin/python3 -W ignore " + std::string(WITNESS_TABLES) + " " +
                                  dir.path().string() + " 'crname=" + name + "' 2>/dev/null";
        ASSERT_EQ(std::system(write.c_str()), 0) << write;
        std::filesystem::copy_file(dir / "values" / "CR.DBF", dir / "cr.dbf");
        const std::string dump = std::string(IMPORT_DUMP) + " --witness " + (dir / "W.DBF").string() + " > " +
                                 (dir / "out.txt").string();
        ASSERT_EQ(std::system(dump.c_str()), 0);
        const std::string out = testenv::ReadFileBytes(dir / "out.txt");
        EXPECT_FALSE(WitnessHas(out, "collection")) << name << "\n" << out;
        EXPECT_TRUE(WitnessHas(out, "was not found or is corrupt.")) << name << "\n" << out;
    }
}
#endif

} // namespace
