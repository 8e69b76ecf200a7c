// dBASE tables: written by an independent writer (Debian's python3-dbf) and read back field for field;
// tables built here byte by byte for the field conversions and for damaged and hostile headers.
#include <gtest/gtest.h>

#include <cmath>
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
    OpenTable(table, MakeTable(fields, {" 19800615", " 19810102", " 1999ab01", "         ", " 19991301"}));
    const CZRTime first(1980, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), CZRTime(1981, 1, 2, 0, 0, 0, 0));
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
    table.NextRecord();
    EXPECT_EQ(table.GetFieldDate("DAY"), first);
    // A month 13 is no date (the calendar would make it January of the next year).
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

namespace {

// The record bytes of record n (1-based) of the table file as it is on disk now.
std::string RecordOnDisk(const fs::path& path, std::uint32_t n)
{
    CdBase reader; // a reader beside the writer, as another program reads the table
    if (!reader.Open(path.string()) || n > reader.GetRecordCount())
        return "(none)";
    reader.GoToRecord(n);
    std::string bytes(1, reader.GetDeletionFlag());
    for (const CdBase::Field& f : reader.GetFields())
        bytes += reader.GetFieldText(f.name);
    return bytes;
}

const std::vector<FieldSpec> kWritten = {
    {"NAME", 'C', 6}, {"LEVEL", 'N', 8, 2}, {"FLAG", 'L', 1}, {"DAY", 'D', 8}, {"NOTE", 'M', 10}};

std::string Blank(std::size_t n)
{
    return std::string(n, ' ');
}

} // namespace

TEST_F(DBaseTest, EachFieldTypeIsWrittenInItsFormAndOnlyWhereItFits)
{
    const fs::path path = m_dir / "write.dbf";
    const std::string record1 = " ABC   " + Blank(8) + "F" + "20000101" + "0000000001";
    testenv::WriteFileBytes(path, MakeTable(kWritten, {record1}));
    CdBase table;
    ASSERT_TRUE(table.OpenForWriting(path.string()));
    ASSERT_TRUE(table.IsWritable());
    const struct {
        int length, decimals;
        double value;
        const char* text; // null: refused
    } numbers[] = {
        {8, 2, 12.5, "   12.50"},     {8, 2, -3.0, "   -3.00"},  {8, 2, -99.9, "-99.9   "},
        {8, 2, 99999.99, "99999.99"}, {8, 2, 123456.7, nullptr}, {8, 2, std::nan(""), nullptr},
        {8, 2, HUGE_VAL, nullptr},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.value);
        const std::string before = table.GetFieldText("LEVEL");
        EXPECT_EQ(table.SetFieldDouble("LEVEL", n.value), n.text != nullptr);
        EXPECT_EQ(table.GetFieldText("LEVEL"), n.text ? std::string(n.text) : before);
    }
    EXPECT_TRUE(table.SetFieldText("name", "\u00fc\u00f8 long text"));
    EXPECT_EQ(table.GetFieldText("NAME"), "\u00fc\u00f8 lon"); // OEM bytes, cut to the field
    EXPECT_TRUE(table.SetFieldBool("FLAG", true));
    EXPECT_TRUE(table.IsFieldTrue("FLAG"));
    EXPECT_TRUE(table.SetFieldDate("DAY", CZRTime(1999, 12, 31, 0, 0, 0, 0)));
    EXPECT_EQ(table.GetFieldDate("DAY"), CZRTime(1999, 12, 31, 0, 0, 0, 0));
    EXPECT_EQ(table.GetFieldText("DAY"), "19991231");
    // Memo fields, fields of another type and fields the table lacks are left alone.
    EXPECT_FALSE(table.SetFieldText("NOTE", "x"));
    EXPECT_FALSE(table.SetFieldDouble("NAME", 1.0));
    EXPECT_FALSE(table.SetFieldBool("LEVEL", true));
    EXPECT_FALSE(table.SetFieldDate("NAME", CZRTime(1999, 12, 31, 0, 0, 0, 0)));
    EXPECT_FALSE(table.SetFieldText("NOFIELD", "x"));
    EXPECT_EQ(table.GetFieldText("NOTE"), "0000000001");
    EXPECT_TRUE(table.IsRecordModified());
    // Not written before the record is left or the table closed.
    EXPECT_EQ(RecordOnDisk(path, 1), record1);
    table.Close();
    EXPECT_EQ(RecordOnDisk(path, 1),
              std::string(" ") + "\u00fc\u00f8 lon" + "99999.99" + "T" + "19991231" + "0000000001");
    EXPECT_EQ(fs::file_size(path), MakeTable(kWritten, {record1}).size());

    // A table opened for reading writes nothing.
    CdBase reader;
    ASSERT_TRUE(reader.Open(path.string()));
    EXPECT_FALSE(reader.IsWritable());
    EXPECT_FALSE(reader.SetFieldText("NAME", "x"));
    EXPECT_FALSE(reader.AppendRecord());
    EXPECT_FALSE(reader.RemoveLastRecord());
    EXPECT_FALSE(reader.IsRecordModified());
}

TEST_F(DBaseTest, RecordsAreWrittenBackBeforeAnotherIsReadAndAppendedOrRemovedAtTheEnd)
{
    const fs::path path = m_dir / "grow.dbf";
    const std::string r1 = " A     " + Blank(8) + "F" + Blank(8) + Blank(10);
    const std::string r2 = " B     " + Blank(8) + "T" + Blank(8) + Blank(10);
    testenv::WriteFileBytes(path, MakeTable(kWritten, {r1, r2}) + '\x1A');
    CdBase table;
    ASSERT_TRUE(table.OpenForWriting(path.string()));
    ASSERT_TRUE(table.SetFieldText("NAME", "A1"));
    table.GoToRecord(2);
    EXPECT_FALSE(table.IsRecordModified());
    EXPECT_EQ(RecordOnDisk(path, 1), " A1    " + Blank(8) + "F" + Blank(8) + Blank(10));
    ASSERT_TRUE(table.SetFieldText("NAME", "B1"));
    EXPECT_FALSE(table.NextRecord()); // at the end nothing is read, nothing written
    EXPECT_TRUE(table.IsRecordModified());

    // An appended record of blanks becomes current and counts in the header at once.
    ASSERT_TRUE(table.AppendRecord());
    EXPECT_EQ(RecordOnDisk(path, 2), " B1    " + Blank(8) + "T" + Blank(8) + Blank(10));
    EXPECT_EQ(table.GetRecordCount(), 3u);
    EXPECT_EQ(table.GetCurrentRecord(), 3u);
    EXPECT_EQ(RecordOnDisk(path, 3), Blank(1 + 6 + 8 + 1 + 8 + 10));
    ASSERT_TRUE(table.SetFieldDouble("LEVEL", 7.25));
    ASSERT_TRUE(table.AppendRecord());
    ASSERT_TRUE(table.SetFieldText("NAME", "GONE"));
    // The last record goes with its changes, and the file ends after the record before it.
    ASSERT_TRUE(table.RemoveLastRecord());
    EXPECT_EQ(table.GetRecordCount(), 3u);
    EXPECT_EQ(table.GetCurrentRecord(), 3u);
    EXPECT_EQ(table.GetFieldText("LEVEL"), "    7.25");
    table.Close();
    EXPECT_EQ(fs::file_size(path), MakeTable(kWritten, {r1, r1, r1}).size());
    CdBase reader;
    ASSERT_TRUE(reader.Open(path.string()));
    EXPECT_EQ(reader.GetRecordCount(), 3u);
    EXPECT_EQ(RecordOnDisk(path, 3), " " + Blank(6) + "    7.25" + Blank(1 + 8 + 10));

    // Down to no record at all: none is current, and nothing more can be removed.
    ASSERT_TRUE(table.OpenForWriting(path.string()));
    while (table.GetRecordCount() > 0)
        ASSERT_TRUE(table.RemoveLastRecord());
    EXPECT_EQ(table.GetCurrentRecord(), 0u);
    EXPECT_FALSE(table.RemoveLastRecord());
    EXPECT_FALSE(table.SetFieldText("NAME", "x"));
    table.Close();
    EXPECT_EQ(fs::file_size(path), MakeTable(kWritten, {}).size());

    if (std::string why = PythonDbfAvailable(); !why.empty())
        GTEST_SKIP() << why;
    // What was written reads back in an independent reader (a table without memo fields, which need a
    // memo file beside it).
    const fs::path plain = m_dir / "plain.dbf";
    testenv::WriteFileBytes(
        plain, MakeTable({{"NAME", 'C', 6}, {"LEVEL", 'N', 8, 2}, {"FLAG", 'L', 1}, {"DAY", 'D', 8}}, {}));
    ASSERT_TRUE(table.OpenForWriting(plain.string()));
    ASSERT_TRUE(table.AppendRecord());
    ASSERT_TRUE(table.SetFieldText("NAME", "Z"));
    ASSERT_TRUE(table.SetFieldDouble("LEVEL", -12.5));
    ASSERT_TRUE(table.SetFieldBool("FLAG", true));
    ASSERT_TRUE(table.SetFieldDate("DAY", CZRTime(2004, 2, 29, 0, 0, 0, 0)));
    table.Close();
    const fs::path script = m_dir / "read.py";
    std::ofstream(script) << "import sys, warnings\n"
                             "warnings.simplefilter('ignore')\n"
                             "import dbf\n"
                             "t = dbf.Table(sys.argv[1])\n"
                             "t.open(dbf.READ_ONLY)\n"
                             "r = t[0]\n"
                             "print(len(t), r.name.strip(), r.level, r.flag, r.day)\n";
    const fs::path out = m_dir / "read.txt";
    const std::string command = "/usr/bin/python3 -W ignore " + script.string() + " " + plain.string() +
                                " > " + out.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(testenv::ReadFileBytes(out), "1 Z -12.5 True 2004-02-29\n");
}

// A table opened for writing is shared with no other writer, and still with every reader.
TEST_F(DBaseTest, OnlyOneWriterOpensATableAndReadersAlwaysDo)
{
    const fs::path path = m_dir / "shared.dbf";
    testenv::WriteFileBytes(path, MakeTable(kWritten, {" A     " + Blank(8) + "F" + Blank(8) + Blank(10)}));
    CdBase writer, second, reader;
    ASSERT_TRUE(writer.OpenForWriting(path.string()));
    EXPECT_FALSE(second.OpenForWriting(path.string()));
    EXPECT_FALSE(second.IsOpen());
    ASSERT_TRUE(reader.Open(path.string()));
    EXPECT_EQ(reader.GetFieldText("NAME"), "A     ");
    writer.Close();
    EXPECT_TRUE(second.OpenForWriting(path.string()));
    // A table its reader opened is opened again for writing, under the same path too.
    ASSERT_TRUE(reader.OpenForWriting(path.string()) == false); // the second writer holds it
    second.Close();
    ASSERT_TRUE(reader.OpenForWriting(path.string()));
    EXPECT_TRUE(reader.IsWritable());
    // What is not a table is not opened for writing either, and stays as it was.
    const fs::path text = m_dir / "notes.dbf";
    testenv::WriteFileBytes(text, "not a table");
    EXPECT_FALSE(writer.OpenForWriting(text.string()));
    EXPECT_EQ(testenv::ReadFileBytes(text), "not a table");
    EXPECT_FALSE(writer.OpenForWriting((m_dir / "missing.dbf").string()));
    EXPECT_FALSE(fs::exists(m_dir / "missing.dbf"));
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
