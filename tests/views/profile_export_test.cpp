/*
 * Runs complete profile exports into a temporary folder and compares what lands on disk, as
 * tab-separated text and as a worksheet. The fixture pins the decimal separator and the time
 * notation around each test, so the expected texts do not depend on the machine's settings.
 * Scripted prompts stand in for dialogs: answers are queued before an export starts, and the
 * messages and progress displays are read back after it. Small helpers split the text into lines
 * and cells and attach marker lists to the data. Later tests cover sheet and disk limits, failed
 * writes and windows far larger than the data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/excel.h"
#include "graph/fft_units.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/level_math.h"
#include "platform/encoding.h"
#include "platform/locale_record.h"
#include "values/time_locale.h"
#include "app/tab_file.h"
#include "platform/prompts.h"
#include "project/marker_list.h"
#include "project/measurement_info.h"
#include "tests/app/export_helpers.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_env.h"
#include "values/zr_time.h"
#include "views/profile_export.h"
#include "views/profile_model.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;

// Dates as dd.MM.yyyy, times as HH:mm:ss, the decimal point a point.
class ProfileExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        OverrideTimeLocale(&m_notation);
    }
    // The override was given the address of a fixture member, so it is taken back here, before
    // that member is destroyed.
    void TearDown() override
    {
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
    }
    TimeLocale m_notation;
};

// Accepts both CR LF and plain LF. Empty lines inside the text are kept, while the line end after
// the last row adds no extra entry, so line counts are header lines plus samples.
std::vector<std::string> ExportLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A line with n tabs gives n + 1 cells, so empty cells survive, including one at the end. For the
// last cell the tab position is npos and the length becomes a huge unsigned number, which substr
// limits to the rest of the line.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return cells;
        start = tab + 1;
    }
}

// Attaches a marker list under the given category; its name becomes the column header. Ranges
// include both ends and are added in the order given, which the test with unordered ranges relies
// on. The data take over ownership of the list.
void AddMarkers(CInstrumentData& data, MarkerID id, const std::string& name,
                const std::vector<std::pair<int, int>>& ranges)
{
    auto list = std::make_unique<CMarkerList>();
    CMarkerSettings settings = list->GetSettings();
    settings.SetName(name);
    list->SetSettings(settings);
    for (auto [s, e] : ranges)
        list->AddTail(CRange(s, e));
    data.SetMarkerList(id, std::move(list));
}

// Five samples at 0.5 s: start time, a level with a short series, a percentage, a yes/no column, an
// identity the data lack and the none identity; markers of categories 0, 1 and 3 (1 is skipped since
// the data hold parameter 27).
struct ExportFixture {
    Data data = NewData();
    std::vector<CParamDef> columns;
    ExportFixture()
    {
        AddRegularTime(*data, kStart2024, 0.5, 5);
        // One value short of the five time samples, so the last row has an empty cell here. -327
        // is written as "---" and 327 as "+++".
        AddSeries(*data, Level(15), {50.04, -327.0, 327.0, 61.0});
        AddSeries(*data, CParamDef(25), {-327.0, 327.0, 55.55, -326.0, 12.0});
        // In this column -1 reads "Yes", -2 "No" and -5 an empty cell; other values stay numbers,
        // such as "3.0".
        AddSeries(*data, CParamDef(23), {-1.0, -2.0, 3.0, -5.0, 0.0});
        AddSeries(*data, CParamDef(27), {0, 0, 0, 0, 0});
        AddMarkers(*data, 0, "Overload", {{1, 2}});
        AddMarkers(*data, 1, "Pause", {{0, 4}});
        // The second range runs past the last sample, 4, and marks just rows 3 and 4.
        AddMarkers(*data, 3, "Event", {{0, 0}, {3, 9}});
        // Six identities give five data columns: the start time fills two, date and time, while
        // Level(99) and the none identity add nothing.
        columns = {CParamDef(2), Level(15), CParamDef(25), CParamDef(23), Level(99), NoneParamDef()};
    }
};

TEST_F(ProfileExport, TextRowsColumnsAndEmptyCells)
{
    ExportFixture f;
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    const std::string path = (dir / "profile.txt").string();
    ProfileExportOptions options;
    ASSERT_EQ(ExportProfileToFile(*f.data, nullptr, f.columns, 0, 4, path, options),
              ProfileExportResult::written);
    const auto lines = ExportLines(testenv::ReadFileBytes(path));
    // Without measurement information there are no leading lines: one line of column headers and
    // five samples.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Start date\tStart time\t" + Level(15).GetName() + "\t" + CParamDef(25).GetName() +
                            "\t" + CParamDef(23).GetName() + "\tOverload\tEvent");
    // 2024-03-01 00:00 UTC is 01:00 in the tests' time zone. Numbers with 0 decimals keep the tab
    // file's one decimal; a missing value is an empty cell, so every row keeps its columns.
    const std::vector<std::vector<std::string>> expected = {
        {"01.03.2024", "01:00:00.000", "50.0", "---", "Yes", "0", "1"},
        {"01.03.2024", "01:00:00.500", "---", "+++", "No", "1", "0"},
        {"01.03.2024", "01:00:01.000", "+++", "55.6", "3.0", "1", "0"},
        {"01.03.2024", "01:00:01.500", "61.0", "---", "", "0", "1"},
        {"01.03.2024", "01:00:02.000", "", "12.0", "0.0", "0", "1"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(Cells(lines[r + 1]), expected[r]) << "row " << r;
    // One progress display, ending at 100.
    ASSERT_EQ(prompts.Progresses().size(), 1u);
    EXPECT_EQ(prompts.Progresses()[0].position, 100);
    EXPECT_EQ(prompts.Progresses()[0].upper, 100);
}

// FFT levels: the view's dB offset, the line correction of a column's band (none for band -327); the
// headers of ids 15 and 111 carry the unit; engineering display writes values, special levels stay.
TEST_F(ProfileExport, FFTLevelsTakeOffsetsUnitsAndEngineeringValues)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 3);
    const CParamDef broad(15, 2, 3, 2, -327, -327.0, -327.0);
    const CParamDef line(15, 2, 3, 2, 40, 400.0, 400.0);
    AddSeries(*data, broad, {50.04, -327.0, 327.0});
    AddSeries(*data, line, {60.0, 61.5, -326.0});
    CFFTLineCorrection corrections;
    corrections.Build(0, 100.0, 1, FFT_CONVERSION_TO_VELOCITY, 0);
    // The line column has band 40, so entry 40 is the correction its cells must take. It is in
    // hundredths of a dB, like the offset of 29, and the two are added.
    const std::int32_t lineCode = corrections.GetCorrections()[40];
    // With a correction of zero the test would pass even if the export left it out.
    ASSERT_GT(std::abs(lineCode), 0);
    ASSERT_LT(std::abs(lineCode), 5000) << "a correction the test can see";
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    testenv::TempDir dir;
    for (int mode : {0, 1}) {
        CFFTUnits units;
        units.SetScaling(0, 0, 0, 2, mode);
        ProfileExportOptions options;
        options.fft = true;
        options.dBOffset = 0.29; // 29 hundredths, though 0.29 x 100 is a little below 29
        options.units = &units;
        options.lineCorrection = &corrections;
        const std::string path = (dir / ("fft" + std::to_string(mode) + ".txt")).string();
        ASSERT_EQ(ExportProfileToFile(*data, nullptr, {broad, line}, 0, 2, path, options),
                  ProfileExportResult::written);
        // Converted to UTF-8 because the header texts it is compared with are UTF-8.
        const auto lines =
            ExportLines(platform::AnsiToUtf8(testenv::ReadFileBytes(path))); // text files are ANSI
        ASSERT_EQ(lines.size(), 4u) << mode;
        const std::string unit =
            mode == 1 ? " [" + units.GetUnitText() + "]" : " [dB " + units.GetUnitText() + "]";
        EXPECT_EQ(Cells(lines[0]), (std::vector<std::string>{broad.GetName() + unit, line.GetName() + unit}));
        // Computes the expected cell from a level and its total offset in hundredths of a dB. Mode
        // 0 gives the level text, mode 1 the engineering value.
        auto cell = [&](double v, std::int32_t offset) {
            v = ClampLevelOffset(v, offset);
            std::ostringstream level;
            level << CdBValue(v);
            // Values at or beyond these bounds are special levels and keep their level text in
            // engineering mode too.
            if (mode == 0 || !(v > -326.0 && v < 327.0))
                return level.str();
            std::string text;
            // Rounds to whole hundredths, the form LevelToValue takes: 50.04 with an offset of
            // 0.29 is 50.33 and becomes 5033.
            FormatNumberF(units.LevelToValue(static_cast<std::int16_t>(std::trunc(v * 100.0 + 0.5))), 5, 2,
                          text);
            return text;
        };
        // Special levels are written out as literals, so an offset that shifted them would show up
        // as a number.
        const std::vector<std::vector<std::string>> expected = {
            {cell(50.04, 29), cell(60.0, 29 + lineCode)},
            {"---", cell(61.5, 29 + lineCode)},
            {"+++", "---"},
        };
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(Cells(lines[r + 1]), expected[r]) << "mode " << mode << " row " << r;
    }
}

TEST_F(ProfileExport, HeaderLinesAndWorksheetReadByXlrd)
{
    ExportFixture f;
    CMeasurementInfo* info = new CMeasurementInfo();
    info->SetText(fnInstrument, "Meter 6118");
    std::vector<std::string> infoLines;
    std::vector<std::int32_t> layout;
    info->GetInfoRows(infoLines, layout);
    // The first two information rows are left out of the text file, so at least three are needed
    // for any header line to appear.
    ASSERT_GE(infoLines.size(), 3u);
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);

    const std::string text = (dir / "profile.txt").string();
    ProfileExportOptions options;
    ASSERT_EQ(ExportProfileToFile(*f.data, info, f.columns, 0, 4, text, options),
              ProfileExportResult::written);
    const auto lines = ExportLines(testenv::ReadFileBytes(text));
    const std::size_t headerLines = infoLines.size() - 2;
    // The header lines, an empty line, the column headers and five samples.
    ASSERT_EQ(lines.size(), headerLines + 1 + 1 + 5);
    for (std::size_t k = 0; k < headerLines; ++k)
        EXPECT_EQ(lines[k], infoLines[k + 2]);
    EXPECT_EQ(lines[headerLines], "");
    EXPECT_EQ(lines[headerLines + 1].substr(0, 10), "Start date");

    options.worksheet = true;
    const std::string sheet = (dir / "profile.xls").string();
    ASSERT_EQ(ExportProfileToFile(*f.data, info, f.columns, 0, 4, sheet, options),
              ProfileExportResult::written);
    // Released after the second export, since both exports read from it.
    info->ExternalRelease();
    const exporttest::Cells cells = exporttest::XlrdCells(sheet);
    // One row lower than in the text file, where the column headers stand at index
    // infoLines.size() - 1.
    const int headerRow = static_cast<int>(infoLines.size()); // after the lines and the empty row
    EXPECT_EQ(cells.at({headerRow, 0}), "s:Start date");
    EXPECT_EQ(cells.at({headerRow, 6}), "s:Event");
    // The prefix tells the cell type: "n:" a number, "s:" a text. Levels are stored as numbers
    // rounded to one decimal, but special levels and yes/no values as texts.
    EXPECT_EQ(cells.at({headerRow + 1, 2}), "n:50.0");
    EXPECT_EQ(cells.at({headerRow + 1, 3}), "s:---");
    EXPECT_EQ(cells.at({headerRow + 1, 4}), "s:Yes");
    EXPECT_EQ(cells.at({headerRow + 3, 3}), "n:55.6");
    EXPECT_EQ(cells.at({headerRow + 4, 4}), "s:") << "a missing value is an empty cell";
    EXPECT_EQ(cells.at({headerRow + 5, 2}), "s:") << "past the series' end";
    EXPECT_EQ(cells.at({headerRow + 2, 5}), "n:1.0");
    EXPECT_EQ(cells.count({headerRow, 7}), 0u) << "no further column";

    // LibreOffice reads both files to the same cells.
    const auto read = exporttest::LibreOfficeRowsOf({{text, "Text - txt - csv (StarCalc):9,34,1"}, {sheet, ""}});
    const auto& fromText = read[0];
    const auto& fromSheet = read[1];
    // The checks above have already run by now; only the comparison through LibreOffice is
    // skipped.
    if (fromText.empty() || fromSheet.empty())
        GTEST_SKIP() << "LibreOffice headless is not available";
    ASSERT_GE(fromSheet.size(), static_cast<std::size_t>(headerRow + 6));
    EXPECT_EQ(fromSheet[static_cast<std::size_t>(headerRow)][0], "Start date");
    EXPECT_EQ(fromSheet[static_cast<std::size_t>(headerRow + 3)][3], "55.6");
    EXPECT_EQ(fromText[headerLines + 1][6], "Event");
    EXPECT_EQ(fromText[headerLines + 4][3], "55.6");
}

TEST_F(ProfileExport, SheetRowMessageCountsHeaderRows)
{
    // No header: row 0 empty, row 1 column headers, data from row 2 to the last row 16383.
    EXPECT_FALSE(ProfileRowsExceedSheet(2, 16382));
    // The last data row is the first row plus the sample count minus one: 2 + 16382 - 1 = 16383
    // still fits, and one more sample does not. Starting at row 30 lowers the limit to 16354
    // samples.
    EXPECT_TRUE(ProfileRowsExceedSheet(2, 16383));
    EXPECT_FALSE(ProfileRowsExceedSheet(30, 16354));
    EXPECT_TRUE(ProfileRowsExceedSheet(30, 16355)) << "rows below 16384 dropped for the header rows";

    testenv::TempDir dir;
    for (std::int32_t samples : {16382, 16383}) {
        Data data = NewData();
        AddRegularTime(*data, kStart2024, 1.0, samples);
        AddSeries(*data, Level(15), std::vector<double>(static_cast<std::size_t>(samples), 40.0));
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scope(prompts);
        ProfileExportOptions options;
        options.worksheet = true;
        prompts.AnswerMessage(platform::IDYES); // the size warning
        const std::string path = (dir / "rows.xls").string();
        ExportProfileToFile(*data, nullptr, {Level(15)}, 0, samples - 1, path, options);
        // The size warning is recorded among the messages as well, so only those with the row
        // limit text are counted.
        int rowMessages = 0;
        for (const auto& asked : prompts.AskedSoFar())
            if (asked.text.find("bigger than Excel") != std::string::npos) {
                ++rowMessages;
                EXPECT_EQ(asked.style, unsigned{platform::MB_OK}) << "an OK button and no icon";
            }
        EXPECT_EQ(rowMessages, samples > 16382 ? 1 : 0) << samples;
    }
}

TEST_F(ProfileExport, SpaceWarningsAndWriteFailures)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 100000);
    // 100000 rows are enough to bring up the size question that the last two cases answer.
    AddSeries(*data, Level(15), std::vector<double>(100000, 40.0));
    testenv::TempDir dir;
    const std::string path = (dir / "big.txt").string();
    struct Case {
        const char* what;
        std::uint64_t freeBytes;
        // Left empty where the message has just an OK button and so needs no choice.
        std::optional<int> answer;
        ProfileExportResult result;
        const char* message;
        unsigned style; // its buttons and icon
    };
    const Case cases[] = {
        {"no room", 1000, std::nullopt, ProfileExportResult::stopped, "Not enough free space",
         platform::MB_OK | platform::MB_ICONSTOP},
        {"warned, declined", UINT64_MAX, platform::IDNO, ProfileExportResult::stopped, "kilobytes - Do you",
         platform::MB_YESNO},
        {"warned, accepted", UINT64_MAX, platform::IDYES, ProfileExportResult::written, "kilobytes - Do you",
         platform::MB_YESNO},
    };
    const std::string old(1200000, 'o'); // an earlier export of the same name
    for (const Case& c : cases) {
        // Written anew for each case, because an accepted export replaces it.
        testenv::WriteFileBytes(path, old);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scope(prompts);
        if (c.answer)
            prompts.AnswerMessage(*c.answer);
        ProfileExportOptions options;
        // Stands in for the query of the real disk, so the outcome does not depend on the machine.
        // The captured case outlives the options, which end with this pass of the loop.
        options.freeSpace = [&c](const std::string&) { return c.freeBytes; };
        EXPECT_EQ(ExportProfileToFile(*data, nullptr, {CParamDef(2), Level(15)}, 0, 99999, path, options),
                  c.result)
            << c.what;
        const auto asked = prompts.AskedSoFar();
        bool found = false;
        for (const auto& a : asked)
            if (a.text.find(c.message) != std::string::npos) {
                found = true;
                EXPECT_EQ(a.style, c.style) << c.what;
            }
        EXPECT_TRUE(found) << c.what;
        // Only a complete export replaces the old file; nothing else is left in the folder.
        const std::string now = testenv::ReadFileBytes(path);
        // A written file has one header line and 100000 samples. The other branch compares inside
        // EXPECT_TRUE, so a mismatch does not print more than a megabyte of text.
        if (c.result == ProfileExportResult::written)
            EXPECT_EQ(ExportLines(now).size(), 100001u) << c.what;
        else
            EXPECT_TRUE(now == old) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    }

    // A disk that fills up: the append failure names the file and the old file stays.
    testenv::WriteFileBytes(path, old);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    prompts.AnswerMessage(platform::IDYES);
    ProfileExportOptions options;
    // Reports unlimited room, so the export gets past the space check and fails while writing.
    options.freeSpace = [](const std::string&) { return UINT64_MAX; };
    {
        // Larger than the old file but well below the new one: each row takes about 30 bytes, some
        // 3 MB in all, so writing stops partway. The block lifts the limit before the results are
        // checked.
        testenv::FileSizeLimit full(1300000);
        EXPECT_EQ(ExportProfileToFile(*data, nullptr, {CParamDef(2), Level(15)}, 0, 99999, path, options),
                  ProfileExportResult::failed);
    }
    const auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().text.find("Appending data to " + path + " failed."), std::string::npos)
        << asked.back().text;
    EXPECT_TRUE(testenv::ReadFileBytes(path) == old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A pipe is refused by name before anything is asked or written.
    testenv::MakePipe(dir / "pipe");
    // A fresh recorder, so the count of one covers this call alone, without the messages of the
    // export before.
    platform::ScriptedPrompts refused;
    platform::ScopedPrompts refusedScope(refused);
    EXPECT_EQ(ExportProfileToFile(*data, nullptr, {Level(15)}, 0, 99999, (dir / "pipe").string(), options),
              ProfileExportResult::openFailed);
    ASSERT_EQ(refused.AskedSoFar().size(), 1u);
    EXPECT_EQ(refused.AskedSoFar()[0].text, (dir / "pipe").string() + " is not a regular file and cannot be written.");
}

TEST_F(ProfileExport, AHugeWindowWithMarkersReachesTheSizeCheckWithoutMemoryPerRow)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 3);
    AddSeries(*data, Level(15), {40, 41, 42});
    AddMarkers(*data, 0, "Overload", {{1, 2}});
    // This range covers every row of the window. One byte per row and marker column would already
    // take about 4 GB.
    AddMarkers(*data, 4, "Wide", {{0, INT32_MAX}});
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    ProfileExportOptions options;
    // 1 MiB, far less than two billion rows need, so the export stops at the space check without
    // writing them.
    options.freeSpace = [](const std::string&) { return std::uint64_t(1) << 20; };
    // The last index is INT32_MAX - 1, so the number of rows, INT32_MAX, still fits in 32 bits.
    EXPECT_EQ(ExportProfileToFile(*data, nullptr, {Level(15)}, 0, INT32_MAX - 1, (dir / "huge.txt").string(),
                                  options),
              ProfileExportResult::stopped);
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_NE(prompts.AskedSoFar().back().text.find("Not enough free space"), std::string::npos);
}

TEST_F(ProfileExport, OneSampleShowsFullProgressAndUnorderedMarkersStillMark)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 3);
    AddSeries(*data, Level(15), {40, 41, 42});
    // Overlapping ranges out of order (as lists with attached files may hold them).
    AddMarkers(*data, 4, "Mixed", {{2, 2}, {0, 1}, {1, 2}});
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    const std::string path = (dir / "one.txt").string();
    // First and last sample are the same, the smallest window: one row, and the progress must
    // still end at 100.
    ASSERT_EQ(ExportProfileToFile(*data, nullptr, {Level(15)}, 1, 1, path, {}), ProfileExportResult::written);
    ASSERT_EQ(prompts.Progresses().size(), 1u);
    EXPECT_EQ(prompts.Progresses()[0].position, 100);
    const auto lines = ExportLines(testenv::ReadFileBytes(path));
    ASSERT_EQ(lines.size(), 2u);
    // Sample 1 lies in both {0, 1} and {1, 2}, yet the cell is 1: overlaps do not add up. A search
    // that stopped at {2, 2}, the first range in the list, would write 0.
    EXPECT_EQ(lines[1], "41.0\t1");
}

} // namespace
