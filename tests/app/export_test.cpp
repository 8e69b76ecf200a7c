// The table exporters: worksheet records byte for byte and as python3-xlrd and LibreOffice read them,
// tab files as plain python3 and LibreOffice read them, universal-file-format lines, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/excel.h"
#include "app/export_to.h"
#include "app/locale_settings.h"
#include "app/tab_file.h"
#include "app/uff_file.h"
#include "platform/locale_record.h"
#include "tests/app/export_helpers.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_env.h"
#include "values/time_locale.h"

using exporttest::Cells;
using exporttest::ReadRecords;
using exporttest::XlrdCells;

namespace {

// Fixes the decimal separator for a scope. The destructor takes the pin back even when a failed
// ASSERT leaves the test early, so later tests do not inherit it.
struct PinnedLocale {
    explicit PinnedLocale(const std::string& decimal)
    {
        platform::LocaleRecord r;
        r.decimalSeparator = decimal;
        platform::PinLocaleRecord(r);
    }
    ~PinnedLocale() { platform::UnpinLocaleRecord(); }
};

// Building from numbers keeps zero bytes, at which a string made from a plain literal would end.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Low byte first; the caller must make sure that at + 1 is inside the data.
std::uint16_t U16(const std::string& data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) |
                                      static_cast<std::uint8_t>(data[at + 1]) << 8);
}

// Starts with the last of the eight bytes, as the lowest comes first in the file: six zero bytes,
// then 02 40, give 0x4002000000000000, which is 2.25.
double F64(const std::string& data, std::size_t at)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<std::uint8_t>(data[at + i]);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A cell record as our own walk reads it.
struct CellRecord {
    // 2 for an integer, 3 for a number, 4 for a text: the types CellRecords lets through.
    std::uint16_t type;
    int row, column;
    std::string attributes; // the three attribute bytes
    std::string value;      // the bytes after them
};

// Keeps the order of the file, so the tests can index cells in the order they were written.
// Records under 7 bytes are skipped, because row, column and attributes would not fit and the
// reads would run past the data.
std::vector<CellRecord> CellRecords(const std::string& bytes)
{
    std::vector<CellRecord> cells;
    for (const auto& r : ReadRecords(bytes))
        if (r.type >= 2 && r.type <= 4 && r.data.size() >= 7)
            cells.push_back({r.type, U16(r.data, 0), U16(r.data, 2), r.data.substr(4, 3), r.data.substr(7)});
    return cells;
}

// The DIMENSIONS record's four numbers.
std::vector<int> Dimensions(const std::string& bytes)
{
    // The numbers are first row, row after the last, first column and column after the last: {0,
    // 3, 0, 9} spans rows 0 to 2 and columns 0 to 8. Without such a record the result is empty and
    // equals no expected list.
    for (const auto& r : ReadRecords(bytes))
        if (r.type == 0x0000 && r.data.size() == 8)
            return {U16(r.data, 0), U16(r.data, 2), U16(r.data, 4), U16(r.data, 6)};
    return {};
}

// Every test gets a new fixture and so a folder of its own, which lets tests count the folder's
// entries to find leftover temporary files.
class ExportTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A failed open is reported but does not end the test; the writer's later calls still run.
    void Open(CExportTo& writer, const std::string& name)
    {
        platform::FileException error(platform::FileException::none);
        EXPECT_TRUE(writer.Open(Path(name), error)) << error.what();
    }

    testenv::TempDir dir;
};

} // namespace

// ---- Worksheet

TEST_F(ExportTest, EmptyWorksheetIsTheHeadAndEof)
{
    // The head as the format lays it out, written out here from its records.
    const std::string expected =
        Bytes({0x09, 0, 4, 0, 7, 0, 0x10, 0}) +                                   // BOF
        Bytes({0x31, 0, 18, 0, 200, 0, 0, 0, 13}) + "MS Sans Serif" +             // FONT
        Bytes({0x45, 0, 2, 0, 0xFF, 0x7F}) + Bytes({0x1F, 0, 2, 0, 4, 0}) +       // colour, count
        Bytes({0x1E, 0, 8, 0, 7}) + "General" + Bytes({0x1E, 0, 2, 0, 1}) + "0" + // FORMAT
        Bytes({0x1E, 0, 4, 0, 3}) + "0.0" + Bytes({0x1E, 0, 6, 0, 5}) + "#,##0" + //
        Bytes({0x43, 0, 4, 0, 0, 0, 0, 0, 0x43, 0, 4, 0, 0, 0, 1, 0}) +           // XF
        Bytes({0x43, 0, 4, 0, 0, 0, 2, 0, 0x43, 0, 4, 0, 0, 0, 3, 0}) +           //
        Bytes({0x00, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0}) + Bytes({0x0A, 0, 0, 0});  // DIMENSIONS, EOF
    // Guards the list above against typing errors: 122 bytes up to and including DIMENSIONS, then
    // 4 for EOF.
    ASSERT_EQ(expected.size(), 126u);
    EXPECT_EQ(CExcel::Head(), expected.substr(0, 122));

    CExcel sheet;
    Open(sheet, "empty.xls");
    sheet.Close();
    // With no cell written, DIMENSIONS keeps the head's values 0, 1, 0, 1, so the file is just the
    // head followed by EOF.
    EXPECT_EQ(testenv::ReadFileBytes(Path("empty.xls")), expected);
    EXPECT_TRUE(XlrdCells(Path("empty.xls")).empty());
}

TEST_F(ExportTest, WorksheetCellsByteForByteAndAsXlrdReadsThem)
{
    CExcel sheet;
    Open(sheet, "cells.xls");
    sheet.WriteHeader("Time");
    sheet.WriteHeader("L\xC2\xB0 \xE2\x82\xAC \xE2\x9C\x93"); // "L° € ✓": ✓ is not in Windows-1252
    sheet.WriteInt(-70000);
    sheet.WriteShort(42);
    sheet.WriteShort(-1);
    // 2.25 and 65.25 are exact in binary, so they are true ties at one decimal. Rounding half to
    // even would give 2.2 and 65.2 instead of 2.3 and 65.3.
    sheet.WriteDouble(2.25, 1);
    sheet.WriteDouble(-0.0, 2);
    // Zero decimals still keep one: 0.5 stays 0.5 and does not become 0 or 1.
    sheet.WriteFloat(0.5f, 0);
    // A special level has no number, so it goes out as the text "+++", while an ordinary level is
    // a rounded number.
    sheet.WriteLevel(CdBValue(DB_OVER_RANGE), 1);
    sheet.WriteLevel(CdBValue(65.25), 1);
    EXPECT_TRUE(sheet.EndRow());
    // A tab inside a text starts a new cell, but a tab at the end adds none. An empty text still
    // takes one empty cell, so the following columns do not shift.
    sheet.WriteText("a\t\tb");
    sheet.WriteText("x\t");
    sheet.WriteText("");
    sheet.WriteText(std::string(300, 'y'));
    sheet.WriteDouble(std::nan(""), 2);
    sheet.WriteDouble(-std::numeric_limits<double>::infinity(), 2);
    sheet.WriteDouble(1e306, 3); // scaled for rounding it overflows: written as it is
    EXPECT_TRUE(sheet.EndRow());
    sheet.Close();

    const std::string bytes = testenv::ReadFileBytes(Path("cells.xls"));
    const auto cells = CellRecords(bytes);
    // The two headers, the eight cells of the first data row, then nine: three from "a<TAB><TAB>b"
    // and one from each of the six other calls.
    ASSERT_EQ(cells.size(), 2u + 8u + 9u);
    // Headers in row 0, data from row 1.
    EXPECT_EQ(cells[1].type, 4);
    EXPECT_EQ(cells[1].row, 0);
    EXPECT_EQ(cells[1].column, 1);
    EXPECT_EQ(cells[1].attributes, Bytes({0, 0, 1}));
    // A count byte, then one byte per character: six in all, with the degree sign as B0, the euro
    // sign as 80 and the unknown check mark as "?".
    EXPECT_EQ(cells[1].value, Bytes({6}) + "L\xB0 \x80 ?");
    // WriteInt: NUMBER, right-aligned.
    EXPECT_EQ(cells[2].type, 3);
    EXPECT_EQ(cells[2].attributes, Bytes({0, 0, 3}));
    EXPECT_EQ(F64(cells[2].value, 0), -70000.0);
    // A positive short: INTEGER; a negative one: NUMBER like WriteInt.
    EXPECT_EQ(cells[3].type, 2);
    EXPECT_EQ(cells[3].attributes, Bytes({0, 0, 0}));
    // The value is two bytes without a sign, which is why -1 needs the NUMBER record checked next.
    EXPECT_EQ(cells[3].value, Bytes({42, 0}));
    EXPECT_EQ(cells[4].type, 3);
    EXPECT_EQ(cells[4].attributes, Bytes({0, 0, 3}));
    EXPECT_EQ(F64(cells[4].value, 0), -1.0);
    // Doubles: rounded half away from zero, centred; negative zero written as +0.0.
    EXPECT_EQ(cells[5].attributes, Bytes({0, 0, 2}));
    EXPECT_EQ(F64(cells[5].value, 0), 2.3);
    // Compares bytes because 0.0 == -0.0 holds, so a comparison of doubles would not notice a sign
    // left in.
    EXPECT_EQ(cells[6].value, std::string(8, '\0'));
    // Index 2 is column 0 of row 1, so index 7 is column 5.
    EXPECT_EQ(cells[7].column, 5);
    // Row 2: three labels from "a<TAB><TAB>b", one from "x<TAB>", one empty, one cut at 255 bytes.
    EXPECT_EQ(cells[10].row, 2);
    EXPECT_EQ(cells[10].value, Bytes({1}) + "a");
    EXPECT_EQ(cells[11].value, Bytes({0}));
    EXPECT_EQ(cells[12].value, Bytes({1}) + "b");
    EXPECT_EQ(cells[13].column, 3);
    EXPECT_EQ(cells[14].value, Bytes({0}));
    // The count is a single byte, so 255 characters is the longest text a label can hold, and the
    // other 45 are dropped.
    EXPECT_EQ(cells[15].value, Bytes({static_cast<char>(255)}) + std::string(255, 'y'));
    EXPECT_EQ(Dimensions(bytes), (std::vector<int>{0, 3, 0, 9}));
    EXPECT_EQ(ReadRecords(bytes).back().type, 0x000A);

    const Cells expected = {
        {{0, 0}, "s:Time"},     {{0, 1}, "s:L\xC2\xB0 \xE2\x82\xAC ?"},
        {{1, 0}, "n:-70000.0"}, {{1, 1}, "n:42.0"},
        {{1, 2}, "n:-1.0"},     {{1, 3}, "n:2.3"},
        {{1, 4}, "n:0.0"},      {{1, 5}, "n:0.5"},
        {{1, 6}, "s:+++"},      {{1, 7}, "n:65.3"},
        {{2, 0}, "s:a"},        {{2, 1}, "s:"},
        {{2, 2}, "s:b"},        {{2, 3}, "s:x"},
        {{2, 4}, "s:"},         {{2, 5}, "s:" + std::string(255, 'y')},
        {{2, 6}, "s:nan"},      {{2, 7}, "s:-inf"},
        {{2, 8}, "n:1e+306"},
    };
    // Empty labels come back as "s:" because xlrd reports them as text cells, not as empty ones.
    // The values that are not finite numbers appear as text.
    EXPECT_EQ(XlrdCells(Path("cells.xls")), expected);
}

TEST_F(ExportTest, WorksheetHeaderRowsAndDimensions)
{
    CExcel sheet;
    Open(sheet, "headers.xls");
    // Zero header rows puts the headers in row 1, the current row, and not in row 0. The EndRow
    // after them is therefore needed, or the data would not start below them.
    sheet.SetHeaderRows(0);
    for (const char* h : {"A", "B", "C"})
        sheet.WriteHeader(h);
    EXPECT_TRUE(sheet.EndRow());
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c)
            sheet.WriteInt(r * 10 + c);
        EXPECT_TRUE(sheet.EndRow());
    }
    sheet.Close();
    const std::string bytes = testenv::ReadFileBytes(Path("headers.xls"));
    // Row 0 stays empty but is inside the range: headers in row 1 and five data rows in 2 to 6
    // give an end of 7.
    EXPECT_EQ(Dimensions(bytes), (std::vector<int>{0, 7, 0, 3}));
    Cells expected = {{{1, 0}, "s:A"}, {{1, 1}, "s:B"}, {{1, 2}, "s:C"}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            expected[{r + 2, c}] = "n:" + std::to_string(r * 10 + c) + ".0";
    EXPECT_EQ(XlrdCells(Path("headers.xls")), expected);
}

TEST_F(ExportTest, WorksheetStopsAtTheLastRowAndColumn)
{
    // More rows than a sheet holds: the rows past the last are dropped, none overwrites an earlier one.
    CExcel sheet;
    Open(sheet, "full.xls");
    std::vector<bool> answers;
    // 70000 is past the sheet's 16384 rows and also past 65536, so a row number kept in 16 bits
    // and wrapping would show up as overwritten early rows.
    for (int r = 1; r <= 70000; ++r) {
        sheet.WriteInt(r);
        answers.push_back(sheet.EndRow());
    }
    // A row of 300 cells keeps the columns up to 255 only (row 70001 is beyond the sheet: nothing).
    sheet.Close();
    // Data starts in row 1, so the answer at index i belongs to the move to row i + 2. EndRow
    // returns false from the first row that does not exist.
    EXPECT_TRUE(answers[16381]);  // moved to row 16383
    EXPECT_FALSE(answers[16382]); // moved to row 16384
    EXPECT_FALSE(answers.back());

    const std::string bytes = testenv::ReadFileBytes(Path("full.xls"));
    const auto cells = CellRecords(bytes);
    ASSERT_EQ(cells.size(), 16383u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Row and value both count up from 1, so one comparison per cell finds a lost, repeated or
        // misplaced row.
        ASSERT_EQ(cells[i].row, static_cast<int>(i) + 1);
        ASSERT_EQ(F64(cells[i].value, 0), static_cast<double>(i + 1));
    }
    EXPECT_EQ(Dimensions(bytes), (std::vector<int>{0, 16384, 0, 1}));
    const Cells read = XlrdCells(Path("full.xls"));
    EXPECT_EQ(read.size(), 16383u);
    EXPECT_EQ(read.at({16383, 0}), "n:16383.0");

    // The cells go to row 1 and the headers to row 0, each cut at 256 columns, which makes 512
    // records.
    CExcel wide;
    Open(wide, "wide.xls");
    for (int c = 0; c < 300; ++c)
        wide.WriteText("c" + std::to_string(c));
    for (int c = 0; c < 300; ++c)
        wide.WriteHeader("h");
    // Unlike a tab file, the worksheet keeps the cells of a row that no EndRow has finished.
    wide.Close();
    const std::string wideBytes = testenv::ReadFileBytes(Path("wide.xls"));
    EXPECT_EQ(CellRecords(wideBytes).size(), 512u);
    EXPECT_EQ(Dimensions(wideBytes), (std::vector<int>{0, 2, 0, 256}));
    const Cells wideRead = XlrdCells(Path("wide.xls"));
    EXPECT_EQ(wideRead.size(), 512u);
    EXPECT_EQ(wideRead.at({1, 255}), "s:c255");
}

TEST_F(ExportTest, WorksheetWithoutCloseLeavesTheOldFile)
{
    testenv::WriteFileBytes(Path("unclosed.xls"), "old");
    {
        CExcel sheet;
        Open(sheet, "unclosed.xls");
        sheet.WriteInt(1);
        sheet.EndRow();
    } // destroyed without Close
    EXPECT_EQ(testenv::ReadFileBytes(Path("unclosed.xls")), "old");
    // The old file is the only entry, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    CExcel never;
    never.Close(); // not open: nothing
}

// ---- Tab file

TEST_F(ExportTest, TabFileLinesHeaderAndNumbers)
{
    // Must stay in force for the whole test, because the second file below also expects a point in
    // 123456.50.
    PinnedLocale locale(".");
    CTabFile tab;
    Open(tab, "table.txt");
    tab.SetHeaderRows(0);
    for (const char* h : {"A", "B", "C"})
        tab.WriteHeader(h);
    tab.WriteDouble(2.25, 1);
    tab.WriteDouble(-2.25, 1);
    // Both lengths match the finished lines with CR LF: 5 + 2 for the header and 8 + 2 for
    // "2.3<TAB>-2.3".
    EXPECT_EQ(tab.GetHeaderLength(), 7u);
    EXPECT_EQ(tab.GetLineLength(), 10u);
    EXPECT_TRUE(tab.EndRow());
    tab.WriteDouble(2.26, 0);
    tab.WriteInt(-12);
    tab.WriteLevel(CdBValue(DB_NO_VALUE), 1);
    // Every CR and LF becomes a blank of its own, so the text stays one field on one line: two
    // blanks after "two", one after "lines".
    tab.WriteText("two\r\nlines\n");
    tab.WriteShort(-3);
    EXPECT_TRUE(tab.EndRow());
    tab.WriteText("\xC2\xB0"
                  "C \xE2\x82\xAC \xE2\x9C\x93"); // "°C € ✓"
    tab.WriteDouble(std::nan(""), 1);
    // Drops the degree text and the nan before it as well, since a tab line reaches the file only
    // through EndRow.
    tab.WriteText("left out: no EndRow follows");
    tab.Close();
    EXPECT_EQ(testenv::ReadFileBytes(Path("table.txt")), "A\tB\tC\r\n"
                                                         "2.3\t-2.3\r\n"
                                                         "2.3\t-12\t---\ttwo  lines \t-3\r\n");

    // Plain python3 reads it: CR LF lines, Windows-1252, tab-separated.
    CTabFile more;
    Open(more, "plain.txt");
    // Without a call of SetHeaderRows the header does not appear in this file.
    more.WriteHeader("never written");
    more.WriteText("\xC2\xB0"
                   "C \xE2\x82\xAC \xE2\x9C\x93");
    more.WriteDouble(123456.5, 2);
    more.EndRow();
    more.Close();
    int code = 0;
    // Equal counts of LF and CR LF mean that no line feed stands alone. The text ends in CR LF, so
    // the split leaves an empty last piece, which [:-1] removes. A failed assert makes the exit
    // code nonzero.
    const std::string rows = exporttest::RunPython(dir.path(), R"(import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), data
for line in data.decode("cp1252").split("\r\n")[:-1]:
    print("|".join(line.split("\t")))
)",
                                                   {Path("plain.txt")}, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rows, "\xC2\xB0"
                    "C \xE2\x82\xAC ?|123456.50\n");
}

TEST_F(ExportTest, TabFileUsesTheLocalesDecimalSeparatorAndTimeTexts)
{
    PinnedLocale locale(",");
    TimeLocale notation;
    notation.timeFormat = "HH:mm:ss";
    notation.shortDateFormat = "dd.MM.yyyy";
    OverrideTimeLocale(&notation);
    CTabFile tab;
    Open(tab, "locale.txt");
    tab.WriteDouble(1234.5, 2);
    // A tie is expected to come out as 0,2 here, while WriteDouble turns 2.25 into 2.3: the two
    // methods do not round ties alike.
    tab.WriteFloat(0.25f, 0);
    // The 500 milliseconds must neither appear in the text nor round it up to 13:45:31.
    const CZRTime time(2026, 12, 12, 13, 45, 30, 500);
    tab.WriteTime(time);
    tab.WriteDate(time);
    tab.EndRow();
    tab.Close();
    // Takes the override back before notation goes out of scope, so that later tests do not see
    // it.
    OverrideTimeLocale(nullptr);
    EXPECT_EQ(testenv::ReadFileBytes(Path("locale.txt")), "1234,50\t0,2\t13:45:30\t12.12.2026\r\n");
}

TEST_F(ExportTest, TabFileHeaderComesOnceAfterManyRows)
{
    // The row counter does not wrap at 65,536 rows and bring the header row round again.
    PinnedLocale locale(".");
    CTabFile tab;
    Open(tab, "long.txt");
    // The header line comes after two data rows, as the expected start 0, 1, H, 2 shows.
    tab.SetHeaderRows(2);
    tab.WriteHeader("H");
    for (int r = 0; r < 70000; ++r) {
        // Comes after the header line has gone out but before row 65536, so a counter that wrapped
        // would bring "late" into the file.
        if (r == 60000)
            tab.WriteHeader("late");
        tab.WriteInt(r);
        tab.EndRow();
    }
    tab.Close();
    const std::string text = testenv::ReadFileBytes(Path("long.txt"));
    EXPECT_EQ(text.substr(0, 12), "0\r\n1\r\nH\r\n2\r\n");
    EXPECT_EQ(text.find("late"), std::string::npos);
    // 70000 data rows and one header line make 70001 lines, and the counter stands one beyond
    // them.
    EXPECT_EQ(tab.GetCurrentRow(), 70002u);
}

// ---- Universal file format lines

TEST_F(ExportTest, UffLinesOnlyTextAndSpecialLevels)
{
    CUFFFile uff;
    Open(uff, "lines.uff");
    // Each text is a whole line with its own CR LF. Numbers, times, headers and ordinary levels
    // write nothing, a special level writes its sign as a line, and EndRow adds nothing.
    uff.WriteText("    -1");
    uff.WriteDouble(1.5, 2);
    uff.WriteInt(7);
    uff.WriteShort(7);
    uff.WriteHeader("h");
    uff.WriteTime(CZRTime(2026, 1, 1, 0, 0, 0, 0));
    uff.WriteLevel(CdBValue(55.0), 1);
    uff.WriteLevel(CdBValue(DB_UNDEFINED), 1);
    EXPECT_TRUE(uff.EndRow());
    uff.WriteText("RI45\xC2\xB0,c");
    uff.Close();
    EXPECT_EQ(testenv::ReadFileBytes(Path("lines.uff")), "    -1\r\n---\r\nRI45\xB0,c\r\n");
}

namespace {

// A number as the universal file format's E13.5 field writes it, without its leading blank.
std::string UffNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5E", value);
    return (value < 0 ? "" : " ") + std::string(buffer);
}

std::string RightAligned(const std::string& text, std::size_t width)
{
    // The comparison keeps the unsigned subtraction from wrapping; a text that is too long is
    // returned uncut.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string I(int value, std::size_t width)
{
    return RightAligned(std::to_string(value), width);
}

// 1X then nA1: a blank and the text filled with blanks to n characters.
std::string A(const std::string& text, std::size_t width)
{
    // The text must not be longer than width, because the number of blanks is unsigned. The result
    // is width + 1 characters long.
    return " " + text + std::string(width - text.size(), ' ');
}

} // namespace

TEST_F(ExportTest, UffDataset58ParsesByThePublishedLayout)
{
    // Seven pairs, so that the last line is only partly filled: 3, 3 and 1. The values include a
    // negative one and exponents of either sign.
    const std::vector<std::pair<double, double>> bands = {
        {25, 1e-12}, {31.5, 2.5e-9}, {40, 1e-6}, {50, 0.000123}, {63, 3.2}, {80, -4.5e-3}, {100, 7.0}};
    CUFFFile uff;
    Open(uff, "map.uff");
    uff.WriteText("    -1");
    uff.WriteText("    58");
    uff.WriteText("ZidUzo");
    uff.WriteText("Zerant Phonara Version 1.0");
    uff.WriteText("12-DEC-26 13:45:30 00:01:00  " + UffNumber(0.5) + " " + UffNumber(0.25) + " A  10 " +
                  UffNumber(1e-12));
    uff.WriteText("Wall\\R1,C2");
    uff.WriteText("NONE");
    // The widths add up to 80, and the script below cuts this line at the same columns.
    uff.WriteText(I(12, 5) + I(0, 10) + I(0, 5) + I(0, 10) + A("NONE", 10) + I(1, 10) + I(0, 4) +
                  A("NONE", 10) + I(0, 10) + I(0, 4));
    // Gives the number of pairs, which the script compares with the numbers it finds. The zero in
    // the third field goes with value lines that carry a frequency beside every value.
    uff.WriteText(I(2, 10) + I(static_cast<int>(bands.size()), 10) + I(0, 10) + " " + UffNumber(0) + " " +
                  UffNumber(0) + " " + UffNumber(0));
    const std::string noAxis = I(0, 10) + I(0, 5) + I(0, 5) + I(0, 5);
    // The numbers take 25 columns, so with the blank the name starts at column 26 and the unit at
    // 47, where the script looks for them.
    uff.WriteText(I(18, 10) + I(0, 5) + I(0, 5) + I(0, 5) + A("Frequency", 20) + " Hz");
    uff.WriteText(I(15, 10) + I(0, 5) + I(0, 5) + I(0, 5) + A("Intensity", 20) + A("W/m^2", 20));
    uff.WriteText(noAxis + A("NONE", 20) + " NONE");
    uff.WriteText(noAxis + A("NONE", 20) + " NONE");
    std::string line;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        line += " " + UffNumber(bands[i].first) + " " + UffNumber(bands[i].second);
        // Three pairs are six fields of 13, or 78 characters. The second condition writes out the
        // short last line, here 26 characters for the seventh pair.
        if (i % 3 == 2 || i + 1 == bands.size()) {
            uff.WriteText(line);
            line.clear();
        }
    }
    uff.WriteText("    -1");
    uff.Close();

    // Parsed field by field from the published layout of dataset 58.
    int code = 0;
    // The script cuts by column and not at blanks, so a field shifted by one character fails to
    // parse or to compare. It prints the count, then each pair with repr, which keeps the exact
    // double.
    const std::string parsed = exporttest::RunPython(dir.path(), R"(import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"\n") == data.count(b"\r\n"), "lines end in CR LF"
lines = data.decode("cp1252").split("\r\n")
assert lines[-1] == "", "a line break ends the file"
lines = lines[:-1]
def I(text, width, count):
    return [int(text[i * width:(i + 1) * width]) for i in range(count)]
def E13(text, count):
    return [float(text[i * 13:(i + 1) * 13]) for i in range(count)]
assert lines[0] == "    -1" and lines[1] == "    58", lines[:2]
ids = lines[2:7]
assert all(len(l) <= 80 for l in ids)
r6 = lines[7]
assert (int(r6[0:5]), int(r6[5:15]), int(r6[15:20]), int(r6[20:30])) == (12, 0, 0, 0)
assert r6[30] == " " and r6[31:41].strip() == "NONE" and int(r6[41:51]) == 1 and int(r6[51:55]) == 0
assert r6[55] == " " and r6[56:66].strip() == "NONE" and int(r6[66:76]) == 0 and int(r6[76:80]) == 0
r7 = lines[8]
ordinate, count, spacing = I(r7, 10, 3)
start, increment, zvalue = E13(r7[30:], 3)
assert (ordinate, spacing, start, increment, zvalue) == (2, 0, 0.0, 0.0, 0.0)
labels = []
for l in lines[9:13]:
    I(l, 10, 1); I(l[10:], 5, 3)
    labels.append((l[26:46].strip(), l[47:67].strip()))
assert labels[0] == ("Frequency", "Hz") and labels[1] == ("Intensity", "W/m^2"), labels
values = []
for l in lines[13:-1]:
    assert len(l) % 13 == 0 and len(l) <= 78, l
    values += E13(l, len(l) // 13)
assert lines[-1] == "    -1"
assert len(values) == 2 * count
print(count)
for f, v in zip(values[0::2], values[1::2]):
    print(repr(f), repr(v))
)",
                                                     {Path("map.uff")}, code);
    EXPECT_EQ(code, 0) << parsed;
    std::istringstream in(parsed);
    std::size_t count = 0;
    in >> count;
    // Ends the test on a wrong count, since the loop below would then read pairs that are not
    // there.
    ASSERT_EQ(count, bands.size()) << parsed;
    for (const auto& [f, v] : bands) {
        double frequency = 0, value = 0;
        in >> frequency >> value;
        // The file holds only five decimals, so the expected value is taken from the same rounded
        // text. Both sides parse the same decimal number and may be compared exactly.
        EXPECT_EQ(frequency, std::strtod(UffNumber(f).c_str(), nullptr));
        EXPECT_EQ(value, std::strtod(UffNumber(v).c_str(), nullptr));
    }
}

// ---- Opening, failures and the writer by type

TEST_F(ExportTest, OpenFailureNamesTheFileAndWritesNothing)
{
    const std::string missing = Path("no/such/folder/t.txt");
    CTabFile tab;
    CExcel sheet;
    CUFFFile uff;
    for (CExportTo* writer :
         {static_cast<CExportTo*>(&tab), static_cast<CExportTo*>(&sheet), static_cast<CExportTo*>(&uff)}) {
        platform::FileException error(platform::FileException::none);
        EXPECT_FALSE(writer->Open(missing, error));
        // A missing folder on the way is reported with the same cause as a missing file.
        EXPECT_EQ(error.m_cause, platform::FileException::fileNotFound);
        EXPECT_EQ(error.m_strFileName, missing);
        writer->Close(); // nothing open: nothing happens
        // WriteText and EndRow stand together because the test leaves open which of them raises.
        EXPECT_THROW(
            {
                writer->WriteText("x");
                writer->EndRow();
            },
            platform::FileException);
    }
    platform::FileException error(platform::FileException::none);
    EXPECT_FALSE(tab.Open(dir.path().string(), error)); // a folder
    EXPECT_NE(error.m_cause, platform::FileException::none);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // With a name the constructor opens at once and raises when it cannot.
    EXPECT_THROW(CTabFile{missing}, platform::FileException);
    {
        CUFFFile direct(Path("direct.uff"));
        direct.WriteText("line");
        direct.Close();
    }
    EXPECT_EQ(testenv::ReadFileBytes(Path("direct.uff")), "line\r\n");
}

TEST_F(ExportTest, FullDiskRaisesWithTheFileNameAndKeepsTheOldFile)
{
    const std::string path = Path("table");
    // A failed ASSERT leaves only this lambda, so the other writers are still tried.
    auto run = [&](CExportTo& writer, bool bulk) {
        testenv::WriteFileBytes(path, "old");
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(writer.Open(path, error));
        try {
            // One row of 21 characters passes the limit of 20. In bulk even the worksheet, which
            // keeps only 16383 of the rows, has 344043 characters of text against 100000. The
            // limit object is destroyed on leaving the try block, before the checks and the next
            // run.
            testenv::FileSizeLimit full(bulk ? 100000 : 20);
            for (int r = 0; r < (bulk ? 100000 : 1); ++r) {
                writer.WriteText("some text for the row");
                writer.WriteDouble(1.5, 1);
                writer.EndRow();
            }
            writer.Close();
            // Reached only when neither the rows nor Close raised; Close counts, since the writer
            // may hold data back until then.
            ADD_FAILURE() << "a write to a full disk went unreported";
        } catch (const platform::FileException& e) {
            EXPECT_EQ(e.m_cause, platform::FileException::diskFull);
            EXPECT_EQ(e.m_strFileName, path);
        }
        // Gives up the new file after the error; only then are the old content and the absence of
        // a second entry checked.
        writer.Discard();
        EXPECT_EQ(testenv::ReadFileBytes(path), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    };
    for (bool bulk : {false, true}) {
        CTabFile tab;
        run(tab, bulk);
        CExcel sheet;
        run(sheet, bulk);
        CUFFFile uff;
        run(uff, bulk);
    }
}

// A file is replaced only by a complete new one; what is given up leaves the old file and no
// temporary file behind.
TEST_F(ExportTest, TheOldFileStaysUntilTheNewOneIsComplete)
{
    enum class End { close, discard, drop };
    const std::string path = Path("table.txt");
    for (End end : {End::close, End::discard, End::drop}) {
        testenv::WriteFileBytes(path, "old");
        // Sets known permissions, so that the check at the end of the loop can tell whether the
        // replacing file took them over.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
        {
            // The inner scope destroys the writer before the checks, which is all that happens in
            // the drop case.
            CTabFile tab;
            Open(tab, "table.txt");
            tab.WriteText("new");
            tab.EndRow();
            EXPECT_EQ(testenv::ReadFileBytes(path), "old"); // not yet replaced
            if (end == End::close)
                tab.Close();
            else if (end == End::discard)
                tab.Discard();
        }
        EXPECT_EQ(testenv::ReadFileBytes(path), end == End::close ? "new\r\n" : "old") << int(end);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << int(end);
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A link keeps pointing at the file it names, which gets the new content.
    std::filesystem::create_symlink(path, Path("link.txt"));
    CTabFile tab;
    Open(tab, "link.txt");
    tab.WriteText("linked");
    tab.EndRow();
    tab.Close();
    // Replacing the link itself would leave a regular file here and the old content in the target.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
    EXPECT_EQ(testenv::ReadFileBytes(path), "linked\r\n");
}

// A pipe, a device or a folder is refused at once by name: opening it could wait for ever.
TEST_F(ExportTest, DestinationsThatAreNotRegularFilesAreRefused)
{
    testenv::MakePipe(Path("pipe"));
    // A link to a pipe must be refused as well, so the kind of the target counts and not that of
    // the link.
    std::filesystem::create_symlink(Path("pipe"), Path("to-pipe"));
    std::vector<std::string> destinations = {Path("pipe"), Path("to-pipe"), dir.path().string()};
    if (std::filesystem::exists("/dev/full"))
        destinations.push_back("/dev/full");
    for (const std::string& destination : destinations) {
        CTabFile tab;
        CExcel sheet;
        CUFFFile uff;
        for (CExportTo* writer : {static_cast<CExportTo*>(&tab), static_cast<CExportTo*>(&sheet),
                                  static_cast<CExportTo*>(&uff)}) {
            platform::FileException error(platform::FileException::none);
            EXPECT_FALSE(writer->Open(destination, error)) << destination;
            EXPECT_EQ(error.m_cause, platform::FileException::invalidFile) << destination;
            EXPECT_EQ(error.m_strFileName, destination);
        }
    }
    // Just the pipe and the link: the refused opens created nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ExportWriter, AWorksheetForANameEndingInXlsWithoutRegardToCase)
{
    // Only the last three letters count, with or without a dot before them, so "/d/xls" and
    // "site.dataxls" give worksheets.
    for (const char* path :
         {"/d/Data.xls", "/d/DATA.XLS", "/d/a.b/x.Xls", "/d/xls", "/d/site.dataxls", "/d/SITE.DATAXLS"})
        EXPECT_NE(dynamic_cast<CExcel*>(CreateExportWriter(path).get()), nullptr) << path;
    // "xls" in a folder name or before a further letter does not count, and names shorter than
    // three characters, even an empty one, get the tab writer.
    for (const char* path : {"/d/Data.txt", "/d.xls/noext", "/d/a.xlsx", "/d/x{ls", "/d/xl", ""})
        EXPECT_NE(dynamic_cast<CTabFile*>(CreateExportWriter(path).get()), nullptr) << path;
}

TEST(ExportNumber, TextOfNumbers)
{
    EXPECT_EQ(FormatExportNumber(2.25, 1, "."), "2.3");
    EXPECT_EQ(FormatExportNumber(-2.25, 1, ","), "-2,3");
    EXPECT_EQ(FormatExportNumber(2.26, 0, "."), "2.3");
    // Fewer than one decimal counts as one, also for negative numbers of decimals.
    EXPECT_EQ(FormatExportNumber(2.0, -3, "."), "2.0");
    EXPECT_EQ(FormatExportNumber(std::numeric_limits<double>::infinity(), 2, "."), "inf");
    // One digit, the separator and 400 decimals make 402 characters.
    EXPECT_EQ(FormatExportNumber(1.5, 400, ".").size(), 402u); // more decimals than fit the scaling
}

// ---- LibreOffice reads both formats (one conversion per format: each takes seconds)

namespace {

std::vector<std::vector<std::string>>
ExportRowsWithoutTrailingEmptyFields(std::vector<std::vector<std::string>> rows)
{
    // The CSV may fill short rows with empty fields up to the widest row. Only those at the end
    // go: "a", "", "b", "" becomes "a", "", "b". A row with nothing but empty fields becomes an
    // empty row and is not removed.
    for (auto& row : rows)
        while (!row.empty() && row.back().empty())
            row.pop_back();
    return rows;
}

} // namespace

TEST_F(ExportTest, LibreOfficeReadsWorksheetAndTabFile)
{
    PinnedLocale locale(".");
    const std::string euroCheck = "\xE2\x82\xAC \xE2\x9C\x93"; // "€ ✓"
    CExcel sheet;
    Open(sheet, "office.xls");
    sheet.WriteHeader("Name");
    sheet.WriteHeader("L\xC2\xB0");
    sheet.WriteText("a\t\tb");
    sheet.WriteInt(-70000);
    sheet.WriteShort(-1);
    sheet.WriteShort(42);
    sheet.WriteDouble(2.25, 1);
    sheet.WriteDouble(-0.0, 2);
    sheet.WriteLevel(CdBValue(DB_OVER_RANGE), 1);
    sheet.EndRow();
    sheet.WriteText(euroCheck);
    sheet.WriteDouble(std::nan(""), 1);
    sheet.WriteText(std::string(300, 'y'));
    sheet.EndRow();
    sheet.Close();
    // Checked with xlrd first, so a failure in LibreOffice alone can be told from a wrong
    // worksheet.
    EXPECT_EQ(XlrdCells(Path("office.xls")), (Cells{{{0, 0}, "s:Name"},
                                                    {{0, 1}, "s:L\xC2\xB0"},
                                                    {{1, 0}, "s:a"},
                                                    {{1, 1}, "s:"},
                                                    {{1, 2}, "s:b"},
                                                    {{1, 3}, "n:-70000.0"},
                                                    {{1, 4}, "n:-1.0"},
                                                    {{1, 5}, "n:42.0"},
                                                    {{1, 6}, "n:2.3"},
                                                    {{1, 7}, "n:0.0"},
                                                    {{1, 8}, "s:+++"},
                                                    {{2, 0}, "s:\xE2\x82\xAC ?"},
                                                    {{2, 1}, "s:nan"},
                                                    {{2, 2}, "s:" + std::string(255, 'y')}}));
    // LibreOffice gives numbers as it displays them, so -70000 and 0 stand here where xlrd's repr
    // has -70000.0 and 0.0.
    EXPECT_EQ(ExportRowsWithoutTrailingEmptyFields(exporttest::LibreOfficeRows(Path("office.xls"), "")),
              (std::vector<std::vector<std::string>>{
                  {"Name", "L\xC2\xB0"},
                  {"a", "", "b", "-70000", "-1", "42", "2.3", "0", "+++"},
                  {"\xE2\x82\xAC ?", "nan", std::string(255, 'y')},
              }));

    CTabFile tab;
    Open(tab, "office.txt");
    tab.SetHeaderRows(0);
    tab.WriteHeader("Name");
    tab.WriteHeader("L\xC2\xB0");
    tab.WriteText("a");
    tab.WriteInt(-70000);
    tab.WriteDouble(2.25, 1);
    tab.WriteLevel(CdBValue(DB_OVER_RANGE), 1);
    // The line feed becomes a blank, so LibreOffice must find "two lines" in one field and no
    // additional row.
    tab.WriteText("two\nlines");
    tab.EndRow();
    tab.WriteText(euroCheck);
    tab.WriteDouble(std::nan(""), 1);
    tab.EndRow();
    tab.Close();
    // The tab file needs its import filter named: 9 and 34 are the character codes of the tab
    // between fields and of the double quote.
    EXPECT_EQ(ExportRowsWithoutTrailingEmptyFields(
                  exporttest::LibreOfficeRows(Path("office.txt"), "Text - txt - csv (StarCalc):9,34,1")),
              (std::vector<std::vector<std::string>>{
                  {"Name", "L\xC2\xB0"},
                  {"a", "-70000", "2.3", "+++", "two lines"},
                  {"\xE2\x82\xAC ?", "nan"},
              }));
}
