/*
 * Checks the text table of the profile view without a window: a case fills an instrument data
 * object, binds a CProfileTextCells to it, sets the columns and compares the texts it gives for
 * the screen and for exports. Bind comes first because cell texts, FFT detection and the visible
 * columns are read from the bound data; BuildVisibleColumns follows the choice of columns because
 * m_visible holds indices into m_columns. GetCellText serves two paths, returning the screen text
 * or passing the cell to a CExportTo, and RecordingWriter makes the second path observable. The
 * fixture pins the locale and clears stored column lists, which are process-wide state. The last
 * parts cover the grid's row map, the check before an export is opened, and FFT units and level
 * corrections.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/excel.h"
#include "app/export_to.h"
#include "app/main_app.h"
#include "app/tab_file.h"
#include "graph/fft_units.h"
#include "values/level_math.h"
#include "platform/locale_record.h"
#include "project/param_desc.h"
#include "tests/app/export_helpers.h"
#include "tests/support/test_env.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/history.h"
#include "values/time_locale.h"
#include "views/grid_context.h"
#include "views/profile_model.h"
#include "views/profile_text_cells.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;

// Records the cell operations as "kind:content".
class RecordingWriter : public CExportTo {
public:
    bool Open(const std::string&, platform::FileException&) override { return true; }
    void WriteText(const std::string& text) override { calls.push_back("text:" + text); }
    void WriteDouble(double value, int decimals) override
    {
        // The stream's default format drops trailing zeros, so 4.0 with 0 decimals is recorded as
        // "number:4/0". It would print a negative zero as "-0", which lets the expected strings
        // tell the two zeros apart.
        std::ostringstream s;
        s << "number:" << value << "/" << decimals;
        calls.push_back(s.str());
    }
    void WriteInt(std::int32_t value) override { calls.push_back("int:" + std::to_string(value)); }
    void WriteLevel(const CdBValue& level, int decimals) override
    {
        // Records the bare level and not its display text, so a level of -327 appears as
        // "level:-327/1": turning special levels into "---" or "+++" is left to the writer.
        std::ostringstream s;
        s << "level:" << level.GetValue() << "/" << decimals;
        calls.push_back(s.str());
    }
    void WriteHeader(const std::string& text) override { calls.push_back("header:" + text); }
    void WriteTime(const CZRTime&) override { calls.push_back("time"); }
    void WriteDate(const CZRTime&) override { calls.push_back("date"); }
    bool EndRow() override
    {
        calls.push_back("end");
        return true;
    }
    std::vector<std::string> calls;
};

class ProfileTextCells : public ::testing::Test {
protected:
    // The expected texts contain "." as decimal separator, so the host's locale must not take
    // part. m_notation is handed over by address, which is why TearDown takes the override back
    // while the fixture still exists.
    void SetUp() override
    {
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        OverrideTimeLocale(&m_notation);
    }
    void TearDown() override
    {
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
        // A null key addresses the whole section, as in the Windows profile functions. Without
        // this, column lists stored under Doc1 and Doc16 by one test would be loaded as the
        // columns of a later one.
        GetMainApp().WriteProfileString("Doc1", nullptr, nullptr, false, true);
        GetMainApp().WriteProfileString("Doc16", nullptr, nullptr, false, true);
    }
    // Cells over data with the given columns (each shown).
    CProfileTextCells Cells(CInstrumentData& data, std::vector<CParamDef> columns, std::int32_t kind = 1)
    {
        CProfileTextCells cells;
        cells.Bind(&data, kind);
        // The columns are assigned directly instead of through LoadParamDefs, so no stored list
        // can change them. BuildVisibleColumns has to run after this assignment and after Bind, as
        // it weighs the columns against the data.
        cells.m_columns = std::move(columns);
        cells.BuildVisibleColumns();
        return cells;
    }
    TimeLocale m_notation;
};

// A parameter identity with both middle fields zero. The -327 in last place is the same value the
// FFT test passes to GetFFTLevelCorrection for an overall value, as opposed to a line of a
// spectrum.
CParamDef Plain(std::int32_t id)
{
    return CParamDef(id, 0, 0, 2, -327);
}

// Runs each case through both paths of GetCellText, since screen and export differ in padding and
// precision and in whether a number or a text is passed on.
TEST_F(ProfileTextCells, ValueRowTextsAndWhatTheExportReceives)
{
    std::string vibration, vibrationExport;
    // Parameter 116 shows its total of 100.0 as 0.1 in engineering notation. The export asks
    // FormatNumberF for more digits than the screen, so the two expected strings are built
    // separately, and the literal "100m" at the end of the test pins the shorter one.
    FormatNumberF(0.1, 3, 0, vibration);
    FormatNumberF(0.1, 5, 2, vibrationExport);
    // Numbers reach the writer already rounded: 3.5 is shown padded as "   4" and exported as 4
    // with 0 decimals, 12.125 becomes 12.13. A value of -0.001 rounds to a zero without sign in
    // both forms. Levels such as 61.04 go out unrounded with their decimals, and out-of-range
    // numbers such as 327.0 go out as text.
    struct Case {
        std::int32_t id;
        double value;
        std::string text;
        std::string exported;
    } cases[] = {
        {24, -1.0, "Yes", "text:Yes"},          {26, -2.0, "No", "text:No"},
        {76, 3.5, "   4", "number:4/0"},        {27, 12.125, " 12.13", "number:12.13/2"},
        {27, 0.0, "  0.00", "number:0/2"},      {27, -0.001, "  0.00", "number:0/2"},
        {25, 327.0, "+++", "text:+++"},         {36, -326.0, "---", "text:---"},
        {37, 12.25, "  12.3", "number:12.3/1"}, {32, 0.125, "  0.13", "number:0.13/2"},
        {34, 5.0, "   5", "number:5/0"},        {116, 100.0, vibration, "text:" + vibrationExport},
        {117, -326.0, "---", "text:---"},       {15, 61.04, "61.0", "level:61.04/1"},
        {15, -327.0, "---", "level:-327/1"},    {2, 5.0, "", "text:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Fresh data for each case, so a total from an earlier case can't influence how a later
        // parameter is shown.
        Data data = NewData();
        AddTotal(*data, Plain(c.id), c.value);
        CProfileTextCells cells;
        cells.Bind(data.get(), 1);
        // BuildVisibleColumns is not called here, which works because the column argument of
        // GetCellText is an index into m_columns and not into m_visible.
        cells.m_columns = {Plain(c.id)};
        RecordingWriter writer;
        EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), c.text);
        cells.GetCellText(0, 0, &writer, false);
        // Exactly one call per cell, even for the empty text of parameter 2. A cell that wrote
        // nothing would shift the rest of its row one column to the left in the exported file.
        ASSERT_EQ(writer.calls.size(), 1u);
        EXPECT_EQ(writer.calls[0], c.exported);
    }
    EXPECT_EQ(vibration, "100m");
}

// Level(15) has a history and a total, Level(17) a total alone, so the two columns show how the
// cursor chooses between them. A cursor of -1 means that no sample is chosen.
TEST_F(ProfileTextCells, CursorReadsTheHistoryAndOutsideItTheCellIsEmpty)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 4);
    AddSeries(*data, Level(15), {50.0, 51.0, 52.0, 53.0});
    AddTotal(*data, Level(15), 60.0);
    AddTotal(*data, Level(17), 70.0);
    CProfileTextCells cells = Cells(*data, {Level(15), Level(17)});
    // With four samples the middle is (0 + 3) / 2 = 1 in whole numbers, hence the second value,
    // 51.0.
    cells.InitCursor();
    EXPECT_EQ(cells.m_nCursor, 1); // the middle of 0 .. 3
    EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), "51.0");
    EXPECT_EQ(cells.GetCellText(0, 1, nullptr, true), "70.0"); // no history: the total
    cells.m_nCursor = -1;
    EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), "60.0");
    cells.m_nCursor = 9; // outside the history: nothing, not the total
    EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), "");
    EXPECT_EQ(cells.GetCellText(0, 1, nullptr, true), "70.0");
    // Labels.
    EXPECT_EQ(cells.GetCellText(0, CProfileTextCells::kLabelColumn, nullptr, true), "Value");
    // The rows are fixed: 0 holds values, 1 times and 2 dates. The other tests address cells by
    // these numbers.
    EXPECT_EQ(cells.GetCellText(1, CProfileTextCells::kLabelColumn, nullptr, true), "Time");
    EXPECT_EQ(cells.GetCellText(2, CProfileTextCells::kLabelColumn, nullptr, true), "Date");
}

// Covers the time and date rows, whose content depends on the column: start (2), end (3), or a
// maximum whose time is kept in a parameter of its own (30).
TEST_F(ProfileTextCells, TimesOfStartEndAndMaximum)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 4);
    data->AddTotalDateTime(Plain(3), std::make_unique<CDateTime>(kStart2024 + 4.0));
    // 3723 s is 1 h 2 min 3 s after the start. The date row is later compared with the date of the
    // start, so this moment has to fall on the same day.
    data->AddTotalDateTime(Plain(30), std::make_unique<CDateTime>(kStart2024 + 3723.0));
    AddTotal(*data, Level(17), 80.0);
    CProfileTextCells cells = Cells(*data, {Plain(2), Plain(3), Level(17), Plain(30)});
    // The time-of-maximum column is hidden: the "Max" column shows its time.
    EXPECT_EQ(cells.m_visible, (std::vector<int>{CProfileTextCells::kLabelColumn, 0, 1, 2}));
    // Expected texts come from CZRTime's own formatting under the overridden notation, so the test
    // checks which moment is shown and not how a time is written.
    const std::string date = CZRTime(kStart2024).Format("%x", 0);
    EXPECT_EQ(cells.GetCellText(1, 2, nullptr, true), CZRTime(kStart2024 + 3723.0).Format("%X", 0));
    EXPECT_EQ(cells.GetCellText(2, 2, nullptr, true), date);
    // Without a cursor the totals; with one the sample's interval.
    EXPECT_EQ(cells.GetCellText(1, 1, nullptr, true), CZRTime(kStart2024 + 4.0).Format("%X", 0));
    // Samples are 1.0 s apart, so sample 2 runs from start + 2.0 to start + 3.0. The start column
    // shows the first bound and the end column the second, in place of the total at start + 4.0.
    cells.m_nCursor = 2;
    EXPECT_EQ(cells.GetCellText(1, 0, nullptr, true), CZRTime(kStart2024 + 2.0).Format("%X", 0));
    EXPECT_EQ(cells.GetCellText(1, 1, nullptr, true), CZRTime(kStart2024 + 3.0).Format("%X", 0));
    EXPECT_EQ(cells.GetCellText(2, 0, nullptr, true), date);
    EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), "");
}

// Parameter 28 is the elapsed time and parameter 4 the log rate it falls back to. The fallback is
// shown with three decimals, the elapsed time of the whole measurement with none.
TEST_F(ProfileTextCells, ElapsedTimeFallsBackToTheLogRate)
{
    Data data = NewData();
    AddTotal(*data, Plain(4), 0.5);
    CProfileTextCells cells = Cells(*data, {Plain(28)});
    EXPECT_EQ(cells.GetCellText(1, 0, nullptr, true), CZRTimeSpan(0.5).Format("", 3));
    // A duration has no date, so the date row stays empty under this column.
    EXPECT_EQ(cells.GetCellText(2, 0, nullptr, true), "");
    // The whole measurement's elapsed time stands only where no sample is chosen.
    AddTotal(*data, Plain(28), 600.0);
    cells.m_nCursor = 1;
    EXPECT_EQ(cells.GetCellText(1, 0, nullptr, true), CZRTimeSpan(0.5).Format("", 3));
    cells.m_nCursor = -1;
    // The 600.0 s were added after Cells had run and still appear, since GetCellText looks the
    // totals up when it is called. New totals need no rebuilding as long as the set of visible
    // columns stays the same.
    EXPECT_EQ(cells.GetCellText(1, 0, nullptr, true), CZRTimeSpan(600.0).Format("", 0));
}

// Follows LoadParamDefs through its outcomes: nothing stored, a usable stored list, a damaged one
// and a value of the wrong type.
TEST_F(ProfileTextCells, DefaultColumnsAndKind16WithoutElapsedTime)
{
    Data data = NewData();
    AddTotal(*data, Level(15), 61.0);
    AddTotal(*data, Level(17), 79.5);
    AddTotal(*data, Plain(28), 3600.0);
    CProfileTextCells cells;
    cells.Bind(data.get(), 1);
    // Nothing is stored under this entry yet, so the defaults are built: 28, 15, 17 and 96.
    // Parameter 96 joins the list although the data lack it; hiding it is left to
    // BuildVisibleColumns.
    cells.LoadParamDefs(cells.m_strEntry);
    ASSERT_EQ(cells.m_columns.size(), 4u);
    EXPECT_EQ(cells.m_columns[0].ParamID, 28);
    EXPECT_EQ(cells.m_columns[1], Level(15)); // the found parameter's own identity
    EXPECT_EQ(cells.m_columns[2], Level(17));
    EXPECT_EQ(cells.m_columns[3], Plain(96));
    cells.BuildVisibleColumns();
    // "Tone Penalty" is hidden without its data.
    EXPECT_EQ(cells.m_visible, (std::vector<int>{CProfileTextCells::kLabelColumn, 0, 1, 2}));

    CProfileTextCells kind16;
    // Kind 20 uses the section Doc16, as the list written there further down is the one this
    // object loads. Its columns leave out parameter 28, both in the defaults and in a stored list.
    kind16.Bind(data.get(), 20);
    kind16.LoadParamDefs(kind16.m_strEntry);
    for (const CParamDef& def : kind16.m_columns)
        EXPECT_NE(def.ParamID, 28);
    // A stored list with "Elapsed time" loses it too.
    const auto bytes = WriteParamDefList({Plain(28), Level(15)});
    // The list is stored in the form WriteParamDefList gives it. A failed write would let the
    // defaults pass for the stored list, hence ASSERT.
    ASSERT_TRUE(GetMainApp().WriteProfileBinary("Doc16", "TextView PDefs", bytes.data(),
                                                static_cast<std::uint32_t>(bytes.size()), false, true));
    kind16.LoadParamDefs("TextView PDefs");
    EXPECT_EQ(kind16.m_columns, (std::vector<CParamDef>{Level(15)}));
    // A damaged stored list gives the defaults.
    const std::uint8_t bad[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    ASSERT_TRUE(GetMainApp().WriteProfileBinary("Doc1", "TextView PDefs", bad, sizeof bad, false, true));
    cells.LoadParamDefs("TextView PDefs");
    EXPECT_EQ(cells.m_columns.size(), 4u);
    // Only a binary value is a stored list: a number there (its four bytes read as a count of 0)
    // gives the defaults too.
    ASSERT_TRUE(GetMainApp().WriteProfileInt("Doc1", "TextView PDefs", 0, false, true));
    cells.LoadParamDefs("TextView PDefs");
    EXPECT_EQ(cells.m_columns.size(), 4u);
}

// Parameter 96 is a tone column. Having its own data is not enough to show it: parameter 110 must
// be there too.
TEST_F(ProfileTextCells, ToneColumnsFollowParameter110)
{
    Data data = NewData();
    AddTotal(*data, Level(15), 61.0);
    AddTotal(*data, Plain(96), 3.0);
    const std::vector<CParamDef> columns = {Level(15), Plain(96)};
    // Two entries are the label column and Level(15). With parameter 110 added, the same columns
    // give three.
    EXPECT_EQ(Cells(*data, columns).m_visible.size(), 2u); // no 110
    AddTotal(*data, Plain(110), 2.0);
    CProfileTextCells cells = Cells(*data, columns);
    EXPECT_EQ(cells.m_visible.size(), 3u);
    // Not exactly 1.0: the Properties sheet gets the tone columns set aside; they come back behind.
    std::vector<CParamDef> aside;
    // The tone columns leave the list offered for selection and are collected in aside, so the
    // caller must keep aside and return it to ApplySelection; otherwise they would be lost from
    // m_columns.
    EXPECT_EQ(cells.SelectableColumns(aside), (std::vector<CParamDef>{Level(15)}));
    EXPECT_EQ(aside, (std::vector<CParamDef>{Plain(96)}));
    // The new selection comes first in its own order and the columns set aside follow: 17, 15,
    // then 96.
    cells.ApplySelection({Level(17), Level(15)}, aside);
    EXPECT_EQ(cells.m_columns, (std::vector<CParamDef>{Level(17), Level(15), Plain(96)}));
}

// Compares a level column, which has a unit and is aligned right (2), with parameter 40, which has
// no unit and is aligned left (0).
TEST_F(ProfileTextCells, HeadersAndTableLines)
{
    Data data = NewData();
    AddTotal(*data, Level(15), 61.0);
    CProfileTextCells cells = Cells(*data, {Level(15), Plain(40)});
    const std::string name = Level(15).GetName();
    EXPECT_EQ(cells.GetColumnHeader(0, true), name + " [dB]");
    EXPECT_EQ(cells.GetColumnHeader(CProfileTextCells::kLabelColumn, true), "");
    EXPECT_EQ(cells.GetColumnAlignment(0), 2);
    EXPECT_EQ(cells.GetColumnAlignment(1), 0);
    std::vector<std::string> lines;
    std::vector<int> right;
    cells.FillTableLines(lines, right);
    // Two header lines, for names and units, and three data rows. A tab also ends the last field
    // of a line, so three visible columns give three tabs.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "\t" + name + "\t" + Plain(40).GetName() + "\t");
    EXPECT_EQ(lines[1], "\t[dB]\t\t");
    EXPECT_EQ(lines[2], "Value\t61.0\t\t");
    EXPECT_EQ(lines[3], "Time\t\t\t");
    EXPECT_EQ(lines[4], "Date\t\t\t");
    // One flag per visible column, the label column first: the 1 belongs to Level(15).
    EXPECT_EQ(right, (std::vector<int>{0, 1, 0}));
}

// Writes the same table as tab-separated text and as a worksheet and reads both back with code
// that shares nothing with the writers.
TEST_F(ProfileTextCells, ExportsReadBackByIndependentReaders)
{
    Data data = NewData();
    AddTotal(*data, Level(15), 61.0);
    AddTotal(*data, Level(17), 327.0); // a special level: the writer's display text
    AddTotal(*data, Plain(24), -1.0);
    CProfileTextCells cells = Cells(*data, {Level(15), Level(17), Plain(24)});
    const testenv::TempDir folder;
    const std::filesystem::path text = folder / "table.txt", sheet = folder / "table.xls";
    for (const auto& [path, worksheet] : {std::pair{text, false}, std::pair{sheet, true}}) {
        std::unique_ptr<CExportTo> writer;
        if (worksheet)
            writer = std::make_unique<CExcel>();
        else
            writer = std::make_unique<CTabFile>();
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(writer->Open(path.string(), error));
        cells.WriteExport(*writer, nullptr);
        // The file is read further down, so it has to be closed first for its whole content to be
        // on disk.
        writer->Close();
    }
    // Binary mode keeps the "\r\n" line ends as they are in the file, so they can be compared.
    std::ifstream in(text, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    const std::string header = "\t" + cells.GetColumnHeader(0, false) + "\t" +
                               cells.GetColumnHeader(1, false) + "\t" + cells.GetColumnHeader(2, false);
    // Tabs separate the fields here and none follows the last one, unlike the lines of
    // FillTableLines. Empty cells still get their tab, which keeps the columns aligned.
    EXPECT_EQ(body, header + "\r\nValue\t61.0\t+++\tYes\r\nTime\t\t\t\r\nDate\t\t\t\r\n");

    // Cells are keyed by row and column, and their text starts with "s:" for a string or "n:" for
    // a number. This shows that 61.0 is stored as a number, while "+++" and "Yes" are strings.
    const exporttest::Cells read = exporttest::XlrdCells(sheet);
    int row = -1;
    for (const auto& [at, cell] : read)
        if (cell == "s:Value")
            row = at.first;
    ASSERT_EQ(row, 1) << "the column headers in the sheet's first row, the data right below";
    EXPECT_EQ(read.at({row - 1, 1}), "s:" + cells.GetColumnHeader(0, false));
    EXPECT_EQ(read.at({row, 1}), "n:61.0");
    EXPECT_EQ(read.at({row, 2}), "s:+++");
    EXPECT_EQ(read.at({row, 3}), "s:Yes");
    EXPECT_EQ(read.at({row + 2, 0}), "s:Date");

    // An empty result means that the office program could not be run. Skipping at this point keeps
    // the checks already made above.
    const auto rows = exporttest::LibreOfficeRows(sheet, "");
    if (rows.empty())
        GTEST_SKIP() << "LibreOffice headless is not available";
    bool found = false;
    // The size is tested before the fields are read, as rows may be shorter. The number is shown
    // as "61" here, without the decimal zero.
    for (const auto& r : rows)
        found = found || (r.size() >= 4 && r[0] == "Value" && r[1] == "61" && r[2] == "+++" && r[3] == "Yes");
    EXPECT_TRUE(found);
}

// The row map's order: the identity for the base order, the context's order otherwise.
class ReverseContext : public CGridContext {
public:
    int GetColumnId(int) override { return -1; }
    CGridObject* GetRowObject(int) override { return nullptr; }
    // Strict in both directions, so a row compared with itself gives false, as a sort's comparison
    // must. A negative column keeps ascending order, others reverse it.
    bool CompareRows(int a, int b, int column) override { return column < 0 ? a < b : a > b; }
    bool OnKeyLeftRight(bool) override { return false; }
    void OnColumnSelected(int) override {}
};

TEST(GridRowMap, BuiltThenSortedBehindTheHeaderEntry)
{
    ReverseContext context;
    std::vector<int> map;
    BuildRowMap(map, 3, context, -1);
    EXPECT_EQ(map, (std::vector<int>{-1, 0, 1, 2}));
    // The -1 in front marks the header and must stay out of the sort: under this reversed order it
    // would otherwise end up last, as 2, 1, 0, -1.
    SortRowMap(map, context, 4);
    EXPECT_EQ(map, (std::vector<int>{-1, 2, 1, 0}));
    // No rows leaves the header entry alone, and the entries of the previous map are gone.
    BuildRowMap(map, 0, context, 4);
    EXPECT_EQ(map, (std::vector<int>{-1}));
}

} // namespace

TEST(ProfileTextExport, OnlyAnExistingRegularNonExecutableFileIsOpened)
{
    const testenv::TempDir folder;
    const std::filesystem::path plain = folder / "table.xls", program = folder / "table.sh";
    // The temporary stream is closed at the end of the statement, so the file exists with its
    // content before it is checked.
    std::ofstream(plain) << "x";
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(IsOpenableExport(plain.string()));
    EXPECT_FALSE(IsOpenableExport(program.string()));
    // A directory is refused although it exists, and a missing path gives false instead of an
    // exception.
    EXPECT_FALSE(IsOpenableExport(folder.path().string()));
    EXPECT_FALSE(IsOpenableExport((folder / "missing.xls").string()));
}

// Follows FFT data from detection to the cell: which totals switch the mode on, which stored entry
// is used and how a level becomes an engineering value.
TEST_F(ProfileTextCells, FftDataTakeTheirOwnEntryUnitsAndLevelCorrection)
{
    Data data = NewData();
    AddTotal(*data, Plain(84), 1.0);
    AddTotal(*data, Plain(87), 1.0); // vibration transducer
    AddTotal(*data, Plain(85), 2.0);
    AddTotal(*data, Level(15), 100.0);
    CProfileTextCells cells;
    cells.Bind(data.get(), 15);
    // DetectFFT needs the bound data and changes m_strEntry, so it has to run before a column list
    // is loaded. The separate entry keeps the columns chosen for FFT tables apart from those of
    // ordinary ones.
    cells.DetectFFT();
    EXPECT_EQ(cells.m_bFFT, 1);
    EXPECT_EQ(cells.m_bVibration, 1);
    EXPECT_EQ(cells.m_strEntry, "FFT TextView PDefs");
    cells.m_columns = {Level(15)};
    cells.BuildVisibleColumns();

    // Engineering units: the header's "dB" becomes the unit, the cell the engineering value.
    cells.m_fft.dBEng = 1;
    CFFTUnits units;
    // The last argument matches m_fft.dBEng, 1 here and 0 for the decibel header further down. The
    // units must be set up like those of the cells for the texts to agree.
    units.SetScaling(0, 0, 1, 2, 1);
    const std::string header = cells.GetColumnHeader(0, true);
    EXPECT_EQ(header.find("dB"), std::string::npos) << header;
    EXPECT_NE(header.find(units.GetUnitText()), std::string::npos) << header;
    // Rebuilds the cell's path step by step: add the correction to the total of 100.0 within the
    // level limits, turn the result into a code, convert that to a physical value and format it.
    // Leaving a step out would change the expected text.
    const double level = ClampLevelOffset(100.0, cells.GetFFTLevelCorrection(-327));
    std::string expected;
    FormatNumberF(units.LevelToValue(LevelToCode(level)), 3, 0, expected);
    EXPECT_EQ(cells.GetCellText(0, 0, nullptr, true), expected);
    // In dB the screen header keeps its "dB"; the export's header names the reference.
    cells.m_fft.dBEng = 0;
    EXPECT_EQ(cells.GetColumnHeader(0, true), Level(15).GetName() + " [dB]");
    units.SetScaling(0, 0, 1, 2, 0);
    EXPECT_EQ(cells.GetColumnHeader(0, false), Level(15).GetName() + " [dB " + units.GetUnitText() + "]");
    // Spectral densities add the line spacing to overall values only.
    cells.m_fft.scaling = 5;
    const std::int32_t density = cells.GetFFTLevelCorrection(-327) - cells.GetFFTLevelCorrection(0);
    CProfileTextCells plain;
    EXPECT_EQ(plain.GetFFTLevelCorrection(-327), 0);
    EXPECT_NE(density, 0);
}

TEST_F(ProfileTextCells, EnergyDensityTakesTheRecordLengthInWholeMilliseconds)
{
    // Without a record length from the zoom (parameter 89), parameter 90 gives it in whole ms.
    auto overall = [](double milliseconds) {
        Data data = NewData();
        AddTotal(*data, Plain(84), 1.0);
        AddTotal(*data, Plain(90), milliseconds);
        CProfileTextCells cells;
        cells.Bind(data.get(), 15);
        cells.DetectFFT();
        cells.m_fft.scaling = 4;
        return cells.GetFFTLevelCorrection(-327);
    };
    // The length is cut and not rounded: 2.9 ms counts as 2, whereas rounding would make it 3 and
    // so equal to the case below.
    EXPECT_EQ(overall(2.9), overall(2.0));
    EXPECT_NE(overall(3.0), overall(2.0));
}
