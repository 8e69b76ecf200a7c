// dBASE tables: written by an independent writer (Debian's python3-dbf) and read back field for field;
// tables built here byte by byte for the field conversions and for damaged and hostile headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/dbase.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

struct FieldSpec {
    std::string name; // up to 11 bytes
    char type;
    int length;
    int decimals = 0;
};

// A table in the dBASE III layout: header, descriptors, the 0x0D end mark, records (each a deletion
// flag and the field bytes as given).
std::string MakeTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                      int recordLength = -1)
{
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    if (recordLength < 0) {
        recordLength = 1;
        for (const FieldSpec& f : fields)
            recordLength += f.length;
    }
    std::string bytes(32, '\0');
    bytes[0] = 3;
    const auto count = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(count >> (8 * i));
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    for (const FieldSpec& f : fields) {
        std::string d(32, '\0');
        d.replace(0, std::min<std::size_t>(f.name.size(), 11), f.name.substr(0, 11));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        bytes += d;
    }
    bytes += '\x0D';
    for (const std::string& r : records)
        bytes += r;
    return bytes;
}

std::string Pad(const std::string& text, std::size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string PythonDbfAvailable()
{
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        return "python3-dbf is not installed (scripts/setup installs it)";
    return {};
}

// Writes TABLE with python3-dbf: records i = 0 .. count-1 with NAME "R%05d", LEVEL i * 0.5, DAY
// 2000+i%20 - 1+i%12 - 1+i%28, FLAG i even, DOSE "DOSE"; every seventh record deleted.
void WriteWithPythonDbf(const fs::path& table, int count)
{
    const fs::path script = table.parent_path() / "write.py";
    std::ofstream(script)
        << "import sys, datetime, warnings\n"
           "warnings.simplefilter('ignore')\n"
           "import dbf\n"
           "t = dbf.Table(sys.argv[1], 'NAME C(10); LEVEL N(8,1); DAY D; FLAG L; DOSE C(8)',"
           " dbf_type='db3', codepage='cp850')\n"
           "t.open(dbf.READ_WRITE)\n"
           "n = int(sys.argv[2])\n"
           "for i in range(n):\n"
           "    t.append(('R%05d' % i, i * 0.5, datetime.date(2000 + i % 20, 1 + i % 12, 1 + i % 28),"
           " i % 2 == 0, 'DOSE'))\n"
           "for i in range(0, n, 7):\n"
           "    dbf.delete(t[i])\n"
           "t.close()\n";
    const std::string command = "/usr/bin/python3 -W ignore " + script.string() + " " + table.string() + " " +
                                std::to_string(count) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class DBaseTest : public ::testing::Test {
protected:
    // Opens a table built here (through the file reader, as the importers open tables).
    void OpenTable(CdBase& table, const std::string& bytes)
    {
        const fs::path path = m_dir / ("t" + std::to_string(m_next++) + ".dbf");
        testenv::WriteFileBytes(path, bytes);
        ASSERT_TRUE(table.Open(path.string()));
    }
    testenv::TempDir m_dir;
    int m_next = 0;
};

} // namespace

TEST_F(DBaseTest, TablesWrittenByAnIndependentWriterReadBackFieldForField)
{
    if (std::string why = PythonDbfAvailable(); !why.empty())
        GTEST_SKIP() << why;
    for (int count : {0, 1, 10000}) {
        SCOPED_TRACE(count);
        const fs::path path = m_dir / ("written" + std::to_string(count) + ".dbf");
        WriteWithPythonDbf(path, count);
        CdBase table;
        ASSERT_TRUE(table.Open(path.string()));
        ASSERT_EQ(table.GetRecordCount(), static_cast<std::uint32_t>(count));
        ASSERT_EQ(table.GetFields().size(), 5u);
        EXPECT_EQ(table.GetCurrentRecord(), count ? 1u : 0u);
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                ASSERT_TRUE(table.NextRecord());
            }
            char name[16];
            std::snprintf(name, sizeof name, "R%05d", i);
            ASSERT_EQ(table.GetFieldText("name"), Pad(name, 10)) << i;
            ASSERT_DOUBLE_EQ(table.GetFieldDouble("LEVEL"), i * 0.5) << i;
            const CZRTime day = table.GetFieldDate("DAY");
            ASSERT_EQ(day.GetYear(), 2000 + i % 20);
            ASSERT_EQ(day.GetMonth(), 1 + i % 12);
            ASSERT_EQ(day.GetDay(), 1 + i % 28);
            ASSERT_EQ(day.GetHour(), 0);
            ASSERT_EQ(table.IsFieldTrue("FLAG"), i % 2 == 0) << i;
            ASSERT_EQ(table.GetFieldText("DOSE"), "DOSE    ");
            ASSERT_EQ(table.GetDeletionFlag() == '*', i % 7 == 0) << i;
        }
        EXPECT_TRUE(table.IsLastRecord());
        EXPECT_FALSE(table.NextRecord());
        if (count) {
            EXPECT_EQ(table.GetCurrentRecord(), static_cast<std::uint32_t>(count));
            EXPECT_TRUE(table.FindRecord("LEVEL", 0));
            EXPECT_EQ(table.GetCurrentRecord(), 1u);
            // Not found: the last record stays current.
            EXPECT_FALSE(table.FindRecord("LEVEL", -5));
            EXPECT_EQ(table.GetCurrentRecord(), static_cast<std::uint32_t>(count));
            if (count > 2) {
                EXPECT_TRUE(table.FindRecord("LEVEL", 1)); // 1.0 on the third record
                EXPECT_EQ(table.GetCurrentRecord(), 3u);
            }
        } else {
            EXPECT_EQ(table.GetFieldText("NAME"), "");
            EXPECT_FALSE(table.FindRecord("LEVEL", 0));
        }
    }
}

TEST_F(DBaseTest, FieldTextsConvertAsTheImportersExpect)
{
    const std::vector<FieldSpec> fields = {
        {"KIND", 'C', 8},  {"TIME", 'C', 8}, {"SHORT", 'C', 5}, {"VALUE", 'N', 6, 1}, {"EMPTY", 'N', 6, 1},
        {"COUNT", 'N', 6}, {"FLAG", 'L', 1}, {"DAY", 'D', 8},   {"TEXTDAY", 'C', 8},  {"OEM", 'C', 4},
    };
    const std::string record = std::string(" ") + "DOSE    " + "12:34:56" + "1:2:3" + "  12.5" + "      " +
                               "  -42x" + "T" + "19991231" + "20050607" + std::string("\x81\x9B\x00Z", 4);
    CdBase table;
    OpenTable(table, MakeTable(fields, {record}));
    EXPECT_EQ(table.GetFieldText("KIND"), "DOSE    ");
    EXPECT_EQ(table.GetFieldTime("TIME"), 12 * 3600 + 34 * 60 + 56);
    EXPECT_EQ(table.GetFieldTime("SHORT"), 0);
    double value = -1;
    EXPECT_TRUE(table.GetFieldDoubleIfSet("VALUE", value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    value = -1;
    EXPECT_FALSE(table.GetFieldDoubleIfSet("EMPTY", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(table.GetFieldInt("COUNT"), -42);
    EXPECT_TRUE(table.IsFieldTrue("FLAG"));
    EXPECT_FALSE(table.IsFieldTrue("KIND"));
    EXPECT_EQ(table.GetFieldDate("DAY"), CZRTime(1999, 12, 31, 0, 0, 0, 0));
    // A valid date in a text field, and a field that is not there, give the first day of 1980.
    EXPECT_EQ(table.GetFieldDate("TEXTDAY"), CZRTime(1980, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(table.GetFieldDate("NODAY"), CZRTime(1980, 1, 1, 0, 0, 0, 0));
    // OEM bytes become their characters; a zero byte ends nothing.
    EXPECT_EQ(table.GetFieldText("OEM"), std::string("ü") + "ø" + std::string(1, '\0') + "Z");
    // Unknown fields give their empty values.
    EXPECT_EQ(table.FindField("NOFIELD"), CdBase::kNoField);
    EXPECT_EQ(table.GetFieldText("NOFIELD"), "");
    EXPECT_EQ(table.GetFieldInt("NOFIELD"), 0);
    EXPECT_EQ(table.GetFieldTime("NOFIELD"), 0);
    EXPECT_FALSE(table.GetFieldDoubleIfSet("NOFIELD", value));
}

TEST_F(DBaseTest, DatesUpToTheYear1980GiveItsFirstDay)
{
    const std::vector<FieldSpec> fields = {{"DAY", 'D', 8}};
    CdBase table;
    OpenTable(table, MakeTable(fields, {" 19800615", " 19810102", " 1999ab01", "         "}));
    const CZRTime first(1980, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), CZRTime(1981, 1, 2, 0, 0, 0, 0));
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
}

TEST_F(DBaseTest, FieldNamesAreFoundInUpperCaseByTheirFirstTenCharacters)
{
    const std::vector<FieldSpec> fields = {{"APPL_ID", 'N', 4}, {"LONGNAME123", 'C', 2}, {"lower", 'C', 2}};
    CdBase table;
    OpenTable(table, MakeTable(fields, {"    7abcd"}));
    EXPECT_EQ(table.FindField("appl_id"), 0);
    EXPECT_EQ(table.FindField("LONGNAME12"), 1);
    EXPECT_EQ(table.FindField("LONGNAME123"), CdBase::kNoField);
    // Stored names are not converted: a lower-case stored name is never found.
    EXPECT_EQ(table.FindField("lower"), CdBase::kNoField);
    EXPECT_EQ(table.GetFieldInt("APPL_ID"), 7);

    // A name that repeats is the first field of that name, whichever field was looked up before.
    const std::vector<FieldSpec> twice = {{"A", 'C', 1}, {"B", 'C', 1}, {"B", 'C', 1}, {"A", 'C', 1}};
    CdBase repeated;
    OpenTable(repeated, MakeTable(twice, {" 1234"}));
    for (const char* name : {"A", "B", "B", "A", "A", "B"})
        EXPECT_EQ(repeated.GetFieldText(name), std::string(name) == "A" ? "1" : "2") << name;
}

TEST_F(DBaseTest, OpeningTheSamePathAgainOnlyRewinds)
{
    const std::vector<FieldSpec> fields = {{"N", 'N', 2}};
    const fs::path path = m_dir / "Table.dbf";
    testenv::WriteFileBytes(path, MakeTable(fields, {"  1", "  2", "  3"}));
    CdBase table;
    ASSERT_TRUE(table.Open(path.string()));
    table.GoToRecord(3);
    // Changed on disk: a rewind does not read the header again.
    testenv::WriteFileBytes(path, MakeTable(fields, {"  9"}));
    std::string other = path.string();
    other.replace(other.size() - 9, 9, "TABLE.DBF");
    ASSERT_TRUE(table.Open(other));
    EXPECT_EQ(table.GetCurrentRecord(), 1u);
    EXPECT_EQ(table.GetRecordCount(), 3u);
    table.GoToRecord(0);
    table.GoToRecord(4);
    EXPECT_EQ(table.GetCurrentRecord(), 1u);
}

TEST_F(DBaseTest, ARecordCutShortByAnotherProgramLeavesTheCurrentOneWhole)
{
    const std::vector<FieldSpec> fields = {{"N", 'C', 8}};
    std::vector<std::string> records;
    for (int i = 1; i <= 10000; ++i)
        records.push_back(" " + Pad(std::to_string(i), 8));
    const fs::path path = m_dir / "shrinking.dbf";
    const std::string bytes = MakeTable(fields, records);
    testenv::WriteFileBytes(path, bytes);
    CdBase table;
    ASSERT_TRUE(table.Open(path.string()));
    ASSERT_EQ(table.GetRecordCount(), 10000u);
    // Another program cuts the file in the middle of record 8001, well past what was read so far.
    const std::size_t headerLength = 32 + 32 + 1;
    fs::resize_file(path, headerLength + 8000 * 9 + 4);
    table.GoToRecord(8001);
    EXPECT_EQ(table.GetCurrentRecord(), 1u);
    EXPECT_EQ(table.GetFieldText("N"), Pad("1", 8));
    EXPECT_EQ(table.GetDeletionFlag(), ' ');
    table.GoToRecord(7999);
    EXPECT_EQ(table.GetCurrentRecord(), 7999u);
    EXPECT_EQ(table.GetFieldText("N"), Pad("7999", 8));
}

TEST_F(DBaseTest, DamagedAndHostileHeadersAreRefusedOrCappedByTheFile)
{
    const std::vector<FieldSpec> one = {{"N", 'N', 2}};
    auto header = [](std::uint32_t records, std::uint16_t headerLength, std::uint16_t recordLength) {
        std::string h(32, '\0');
        for (int i = 0; i < 4; ++i)
            h[4 + i] = static_cast<char>(records >> (8 * i));
        h[8] = static_cast<char>(headerLength);
        h[9] = static_cast<char>(headerLength >> 8);
        h[10] = static_cast<char>(recordLength);
        h[11] = static_cast<char>(recordLength >> 8);
        return h;
    };
    struct Refused {
        const char* what;
        std::string bytes;
    };
    const Refused refused[] = {
        {"three bytes", "abc"},
        {"header length below 33", header(0, 32, 3)},
        {"header length past the end", header(0, 65535, 3) + std::string(40, '\0')},
        {"record length 0", header(1, 65, 0) + std::string(40, '\0')},
    };
    for (const Refused& r : refused) {
        CdBase table;
        EXPECT_FALSE(table.OpenBytes("x.dbf", r.bytes)) << r.what;
        EXPECT_FALSE(table.IsOpen()) << r.what;
    }

    // 4·10^9 records claimed in 1 KiB: only the records the file holds are there.
    std::string huge = MakeTable(one, {});
    huge[4] = huge[5] = huge[6] = '\xEE';
    huge[7] = '\x00';
    huge.resize(1024, '7');
    CdBase table;
    ASSERT_TRUE(table.OpenBytes("huge.dbf", huge));
    EXPECT_EQ(table.GetRecordCount(), (1024u - 65u) / 3u);
    table.GoToRecord(table.GetRecordCount());
    EXPECT_EQ(table.GetFieldText("N"), "77");

    // More than 192 descriptors: the first 192 count. Fields ending past the record are left out.
    std::vector<FieldSpec> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({"F" + std::to_string(i), 'C', 1});
    ASSERT_TRUE(table.OpenBytes("many.dbf", MakeTable(many, {std::string(201, 'x')})));
    EXPECT_EQ(table.GetFields().size(), 192u);
    EXPECT_EQ(table.FindField("F191"), 191);
    ASSERT_TRUE(table.OpenBytes("short.dbf",
                                MakeTable({{"A", 'C', 2}, {"B", 'C', 5}, {"C", 'C', 0}}, {"   xx   "}, 4)));
    EXPECT_EQ(table.FindField("A"), 0);
    EXPECT_EQ(table.FindField("B"), CdBase::kNoField);
    EXPECT_EQ(table.GetFieldText("A"), "  ");
}

#ifdef IMPORT_DUMP
TEST_F(DBaseTest, TheDumpToolPrintsARecordFieldByField)
{
    const std::vector<FieldSpec> fields = {{"KIND", 'C', 8}, {"LEVEL", 'N', 5, 1}};
    const fs::path path = m_dir / "dump.dbf";
    testenv::WriteFileBytes(path, MakeTable(fields, {" DOSE     12.5", "*COMMON   -1.0"}));
    const fs::path out = m_dir / "out.txt";
    const std::string command =
        std::string(IMPORT_DUMP) + " --table " + path.string() + " 2 > " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(testenv::ReadFileBytes(out), "table records 2 fields 2\n"
                                           "  field \"KIND\" type C length 8 decimals 0 offset 1\n"
                                           "  field \"LEVEL\" type N length 5 decimals 1 offset 9\n"
                                           "record 2 deleted\n"
                                           "  KIND \"COMMON  \"\n"
                                           "  LEVEL \" -1.0\"\n");
}
#endif
