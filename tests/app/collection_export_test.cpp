// The table of a measurement collection: columns chosen from the measurements' results, one row per
// measurement, both file formats as python3-xlrd and LibreOffice read them, the command's enabling and
// its messages when the file cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/excel.h"
#include "app/locale_settings.h"
#include "app/main_app.h"
#include "app/tab_file.h"
#include "platform/command_target.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "project/collection_export.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/app/export_helpers.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_env.h"
#include "values/number.h"
#include "values/time_locale.h"

namespace fs = std::filesystem;
using exporttest::Cells;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Runs the export command on a new project under a fixed locale, with scripted prompts in place of
// dialogs. A test fills a collection, answers the file question through RunExport and then
// compares the file written and the messages shown.
class CollectionExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is pinned before ReadLocaleSettings runs; the other way round, the expected
        // texts such as "61.0" would depend on the machine's own decimal separator.
        platform::LocaleRecord r;
        r.decimalSeparator = ".";
        platform::PinLocaleRecord(r);
        ReadLocaleSettings();            // names with percentages use its decimal separator
        OverrideTimeLocale(&m_notation); // "dd.MM.yyyy", "HH:mm:ss"
        platform::SetCurrentPrompts(&m_prompts);
        m_project = std::make_unique<CMainDoc>();
        // The fixture's unique_ptr owns the project, so the document must not delete itself as
        // well.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
    }
    void TearDown() override
    {
        // The application's pointers to the project are cleared before the project is destroyed,
        // so that nothing reaches it through them afterwards.
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        platform::SetCurrentPrompts(nullptr);
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
        // Read again after the unpinning, so that later tests do not inherit the pinned separator.
        ReadLocaleSettings();
    }

    CZRViewCollection* NewCollection(const std::string& name)
    {
        return new CZRViewCollection(m_project->GetProjectRoot()->GetMeasurementBucket(), name, 307, 307);
    }
    // A totals measurement with its own header (start time and location text, instrument code).
    CInstrumentData& AddMeasurement(CZRViewCollection* collection, const std::string& name,
                                    std::int32_t instrumentCode = 0, bool withStart = true)
    {
        auto* doc = new CTotalDoc(3, collection, name);
        auto* header = new CMeasurementInfo;
        header->InstrumentCode = instrumentCode;
        // Without a start time the date and time columns show a single space, as the "Night" row
        // expects.
        if (withStart)
            header->SetTime(17, CZRTime(2026, 6, 1, 22, 15, 30, 0));
        // A tab kept as it is would split the field in the tab file and shift the rest of the row;
        // the tests expect "Gate 4" with a space in its place.
        header->SetText(16, "Gate\t4");
        doc->SetMeasurementInfo(header);
        return *doc->GetInstrumentData();
    }
    static void Total(CInstrumentData& data, const CParamDef& def, double value)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed but runs on.
        ASSERT_NE(data.AddTotalNumber(def, std::make_unique<CNumber>(value)), nullptr);
    }
    // The command as the user runs it, answering the file question with path.
    bool RunExport(CZRViewCollection* collection, const std::string& path)
    {
        // The answer has to be scripted before the command runs, since the command asks its file
        // question while running.
        m_prompts.AnswerSaveFile(platform::SaveChoice{path, 1, false});
        return ExportCollectionToSpreadsheet(*collection);
    }
    std::vector<std::string> Messages() const
    {
        // Collects the messages of the whole test so far and leaves out the file questions. The
        // counts the tests compare are therefore running totals, not those of the last export.
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            if (asked.kind == platform::ScriptedPrompts::Kind::Message)
                texts.push_back(asked.text);
        return texts;
    }

    // This and the prompts are handed out by address in SetUp, so they must outlive the test body
    // until TearDown takes them back.
    TimeLocale m_notation;
    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
};

// Puts a folder of stub programs first on PATH for the life of the object.
class StubPath {
public:
    StubPath()
    {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        // The stub folder stands first, so a stub wins over an installed program of the same name,
        // while the rest of PATH stays reachable.
        setenv("PATH", (m_dir.path().string() + ":" + m_old).c_str(), 1);
    }
    ~StubPath() { setenv("PATH", m_old.c_str(), 1); }
    void Add(const std::string& name, const std::string& body)
    {
        const auto file = m_dir / name;
        testenv::WriteFileBytes(file, "#!/bin/sh\n" + body + "\n");
        // Without the execute bit the search along PATH would pass the stub over.
        chmod(file.c_str(), 0755);
    }

private:
    testenv::TempDir m_dir;
    std::string m_old;
};

// Cuts the empty fields at each row's end, so that padding does not count in a comparison: {"a",
// "", "b", "", ""} becomes {"a", "", "b"}. A field holding one space is not empty and stays, and a
// row of empty fields becomes an empty row.
Rows WithoutTrailingEmptyFields(Rows rows)
{
    for (auto& row : rows)
        while (!row.empty() && row.back().empty())
            row.pop_back();
    return rows;
}

// Tab-file lines (split at CR LF) as cells.
Rows TabRows(const std::string& bytes)
{
    Rows rows;
    std::size_t at = 0;
    // A final CR LF adds no row, because the position then equals the size and the loop ends.
    // "a\tb\r\n\r\n" gives {"a", "b"} and one empty row.
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // Empty fields are kept, a last one after a closing tab too: "x\t" gives "x" and "".
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // The split turns an empty line into one empty cell; it is stored as a row without cells
        // instead, so that empty() tells it apart.
        rows.push_back(line.empty() ? std::vector<std::string>{} : cells);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return rows;
}

} // namespace

// Three measurements hold different results, and the table must have a column for each result that
// occurs in one of them. A row whose measurement lacks the result gets a single space there, so
// all rows stay as wide as the header.
TEST_F(CollectionExportTest, ColumnsFollowTheResultsAndEveryRowFillsThem)
{
    CZRViewCollection* collection = NewCollection("Harbour");
    CInstrumentData& day = AddMeasurement(collection, "Day");
    Total(day, CParamDef(15, 2, 1), 61.04); // Leq, A-weighted: found by the any-band pattern
    Total(day, CParamDef(17, 2, 2), 80.0);  // LMax
    Total(day, CParamDef(18, 2, 2), 40.26); // LMin
    Total(day, CParamDef(14, 3, 0), 95.5);  // Lpk
    // The percentages are added as 90 and 10 here and 50 in the next measurement, yet the header
    // has them ascending: L10.0, L50.0, L90.0.
    Total(day, CParamDef(22, 90.0, 2, 1, 2, -327), 45.0);
    Total(day, CParamDef(22, 10.0, 2, 1, 2, -327), 65.0);
    Total(day, CParamDef(26), -1.0); // overloads: "Yes"
    CInstrumentData& night = AddMeasurement(collection, "Night", 0, false);
    Total(night, CParamDef(17, 2, 2), DB_NO_VALUE); // a special level shows its text
    Total(night, CParamDef(22, 50.0, 2, 1, 2, -327), 50.0);
    Total(night, CParamDef(26), -2.0); // "No"
    CInstrumentData& third = AddMeasurement(collection, "Third");
    // Only -1 and -2 come out as words in this test; 4 is expected as the number "4.0".
    Total(third, CParamDef(26), 4.0);

    // The first heading is two spaces, by which the header row is found in the worksheet below.
    // Columns 4 to 8 stay empty strings in these rows, unlike a missing result, which is a single
    // space.
    const std::vector<std::string> header = {
        "  ",   "Start date", "Start time", "Elapsed Time:", "Bandwidth:", "Range:", "Time",  "RMS",  "Peak",
        "LMax", "LMin",       "Lpk(MaxP)",  "Leq",           "Overloads",  "L10.0",  "L50.0", "L90.0"};
    const std::string xls = (m_dir / "harbour.xls").string();
    const std::string txt = (m_dir / "harbour.txt").string();
    // The same collection is written twice, and the path's extension alone decides between
    // worksheet and tab file.
    ASSERT_TRUE(RunExport(collection, xls));
    ASSERT_TRUE(RunExport(collection, txt));
    EXPECT_TRUE(Messages().empty());

    // The tab file: the header line, the header row's own empty line, one line per measurement.
    const std::string bytes = testenv::ReadFileBytes(txt);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const Rows tab = TabRows(bytes);
    ASSERT_EQ(tab.size(), 5u);
    EXPECT_EQ(tab[0], header);
    EXPECT_TRUE(tab[1].empty());
    const std::string date = "01.06.2026", time = "22:15:30";
    // Levels are rounded to one decimal: 61.04 gives "61.0" and 40.26 gives "40.3".
    EXPECT_EQ(tab[2], (std::vector<std::string>{"Day", date, time, "Gate 4", "", "", "", "", "", "80.0",
                                                "40.3", "95.5", "61.0", "Yes", "65.0", " ", "45.0"}));
    EXPECT_EQ(tab[3], (std::vector<std::string>{"Night", " ", " ", "Gate 4", "", "", "", "", "", "---", " ",
                                                " ", " ", "No", " ", "50.0", " "}));
    EXPECT_EQ(tab[4], (std::vector<std::string>{"Third", date, time, "Gate 4", "", "", "", "", "", " ", " ",
                                                " ", " ", "4.0", " ", " ", " "}));

    // The worksheet as xlrd reads it: the same table, numbers as numbers.
    const Cells cells = exporttest::XlrdCells(xls);
    // Cells are keyed by row and column, and their values start with "s:" for text or "n:" for a
    // number. The header row is searched for by its first cell, so rows above it do not matter.
    int headerRow = -1;
    for (const auto& [at, value] : cells)
        if (at.second == 0 && value == "s:  ")
            headerRow = at.first;
    ASSERT_GE(headerRow, 0);
    for (std::size_t c = 0; c < header.size(); ++c)
        EXPECT_EQ(cells.at({headerRow, int(c)}), "s:" + header[c]) << c;
    const int first = headerRow + 1;
    EXPECT_EQ(cells.at({first, 0}), "s:Day");
    EXPECT_EQ(cells.at({first, 3}), "s:Gate 4");
    EXPECT_EQ(cells.at({first, 9}), "n:80.0");
    EXPECT_EQ(cells.at({first, 10}), "n:40.3");
    EXPECT_EQ(cells.at({first, 12}), "n:61.0");
    EXPECT_EQ(cells.at({first, 13}), "s:Yes");
    EXPECT_EQ(cells.at({first, 15}), "s: ");
    EXPECT_EQ(cells.at({first, 16}), "n:45.0");
    EXPECT_EQ(cells.at({first + 1, 1}), "s: ");
    EXPECT_EQ(cells.at({first + 1, 9}), "s:---");
    EXPECT_EQ(cells.at({first + 1, 15}), "n:50.0");
    EXPECT_EQ(cells.at({first + 2, 13}), "n:4.0");
    for (int row = first; row < first + 3; ++row) // every row as wide as the header, nothing beyond
        for (int c = 0; c <= int(header.size()); ++c)
            EXPECT_EQ(cells.count({row, c}), c < int(header.size()) ? 1u : 0u) << row << "," << c;
    // The cells are ordered by row first, so the last key shows that nothing stands below the
    // third measurement.
    EXPECT_EQ(cells.rbegin()->first.first, first + 2);

    // LibreOffice reads both files to the same rows (dates and times aside).
    const auto read = exporttest::LibreOfficeRowsOf({{xls, ""}, {txt, "Text - txt - csv (StarCalc):9,34,1"}});
    Rows fromSheet = WithoutTrailingEmptyFields(read[0]);
    Rows fromTab = WithoutTrailingEmptyFields(read[1]);
    // Empty rows above the worksheet's header and the tab file's empty line after its header are
    // removed, which leaves the header and three measurements in both.
    while (!fromSheet.empty() && fromSheet.front().empty())
        fromSheet.erase(fromSheet.begin());
    fromTab.erase(std::remove(fromTab.begin(), fromTab.end(), std::vector<std::string>{}), fromTab.end());
    ASSERT_EQ(fromSheet.size(), 4u);
    ASSERT_EQ(fromTab.size(), 4u);
    for (auto* rows : {&fromSheet, &fromTab}) {
        EXPECT_EQ((*rows)[0], header);
        EXPECT_EQ((*rows)[1][0], "Day");
        // Compared from column 9 on, which leaves out the dates and times. LibreOffice gives the
        // numbers without a trailing zero, so 80.0 reads "80" and 61.0 reads "61".
        EXPECT_EQ(std::vector<std::string>((*rows)[1].begin() + 9, (*rows)[1].end()),
                  (std::vector<std::string>{"80", "40.3", "95.5", "61", "Yes", "65", " ", "45"}));
        EXPECT_EQ(std::vector<std::string>((*rows)[2].begin() + 9, (*rows)[2].end()),
                  (std::vector<std::string>{"---", " ", " ", " ", "No", " ", "50", " "}));
    }
}

// The first measurement has instrument code 2 and no result of parameter 19, and the exposure
// columns appear. The second brings one, which adds the LTm3 column but does not take the exposure
// columns away.
TEST_F(CollectionExportTest, SoundLevelMeterWithoutTm3AndTm5GetsExposureAndOverloadColumns)
{
    CZRViewCollection* collection = NewCollection("Meter");
    CInstrumentData& first = AddMeasurement(collection, "First", 2);
    Total(first, CParamDef(21, 2, 0), 85.04);
    Total(first, CParamDef(23), 3725.4); // seconds
    Total(first, CParamDef(27), 3.0);
    Total(first, CParamDef(24), 1.0);
    Total(first, CParamDef(35, 2, 1), 70.0); // Lav without an exchange rate: 3
    CInstrumentData& second = AddMeasurement(collection, "Second");
    Total(second, CParamDef(35, 2, 1), 72.0);
    Total(second, CParamDef(34), 5.0);
    Total(second, CParamDef(19, 2, 1), 66.0); // too late to keep the exposure columns away

    // The extension is in capitals here and must still give a tab file.
    const std::string path = (m_dir / "meter.TXT").string();
    ASSERT_TRUE(RunExport(collection, path));
    const Rows tab = TabRows(testenv::ReadFileBytes(path));
    ASSERT_GE(tab.size(), 4u);
    // The comparison starts at column 12, where the columns of this collection's own results
    // begin. Row 1 is the empty line after the header, so the measurements are rows 2 and 3.
    EXPECT_EQ(std::vector<std::string>(tab[0].begin() + 12, tab[0].end()),
              (std::vector<std::string>{"Lav", "Exchange Rate", "LTm3", "Lepd", "Daily Exposure", "Overload",
                                        "Pauses"}))
        << ::testing::PrintToString(tab[0]);
    // 3725.4 seconds are 3600 + 120 + 5.4, shown as "1:02:05" without the fraction. The exchange
    // rate "3" is filled in because the measurement has none, whereas the next row shows its
    // stored 5.0.
    EXPECT_EQ(std::vector<std::string>(tab[2].begin() + 12, tab[2].end()),
              (std::vector<std::string>{"70.0", "3", " ", "85.0", "1:02:05", "3.0", "1.0"}));
    EXPECT_EQ(std::vector<std::string>(tab[3].begin() + 12, tab[3].end()),
              (std::vector<std::string>{"72.0", "5.0", "66.0", " ", " ", " ", " "}));
}

TEST_F(CollectionExportTest, LowerCaseXlsIsAWorksheetAndThePathKeepsItsCase)
{
    CZRViewCollection* collection = NewCollection("Case");
    AddMeasurement(collection, "Only");
    const fs::path path = m_dir / "MixedCase.xls";
    ASSERT_TRUE(RunExport(collection, path.string()));
    ASSERT_TRUE(fs::exists(path));
    // On a file system that tells case apart, a path turned into capitals would have made this
    // second file.
    EXPECT_FALSE(fs::exists(m_dir / "MIXEDCASE.XLS"));
    // The first four bytes match the worksheet head, so the small-letter extension did choose the
    // worksheet format.
    EXPECT_EQ(testenv::ReadFileBytes(path).substr(0, 4), CExcel::Head().substr(0, 4));
}

// A folder that is there but takes no new file (the system's information folder): the file could not
// be created, and that is the reason said, not that it was not found.
TEST_F(CollectionExportTest, AFileItsFolderCannotTakeIsSaidNotCreated)
{
    if (!fs::is_directory("/proc"))
        GTEST_SKIP() << "no /proc here";
    CZRViewCollection* collection = NewCollection("Proc");
    AddMeasurement(collection, "Only");
    EXPECT_FALSE(RunExport(collection, "/proc/phonara-x.txt"));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "/proc/phonara-x.txt could not be created: its folder takes no new files."});
}

TEST_F(CollectionExportTest, FilesThatCannotBeWrittenAreReportedByName)
{
    CZRViewCollection* collection = NewCollection("Fail");
    AddMeasurement(collection, "Only");

    const std::string missing = (m_dir / "no such folder" / "t.xls").string();
    EXPECT_FALSE(RunExport(collection, missing));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], missing + " could not be created: its folder was not found.");

    // A full disk: the old file stays.
    const fs::path full = m_dir / "full.txt";
    testenv::WriteFileBytes(full, "old");
    {
        // Ten bytes are fewer than the header line needs, so the write fails part way. The block
        // ends the limit before the file is read back.
        testenv::FileSizeLimit limit(10);
        EXPECT_FALSE(RunExport(collection, full.string()));
    }
    // The limit holds for the settings the export remembers too: that they are not kept is said once.
    ASSERT_EQ(Messages().size(), 3u);
    // A search from position 0 that returns 0 is a test for the beginning only; the path that
    // follows differs from run to run.
    EXPECT_EQ(Messages()[1].rfind("Your settings are not kept: the file ", 0), 0u) << Messages()[1];
    EXPECT_EQ(Messages()[2], "Disk full while accessing " + full.string() + ".");
    // The old bytes are still there, so a failed export must not empty or shorten its target
    // beforehand.
    EXPECT_EQ(testenv::ReadFileBytes(full), "old");

    // A pipe, and a link to one, are refused without opening them.
    testenv::MakePipe(m_dir / "pipe.txt");
    // The link's .xls name takes the pipe through the worksheet format as well. Opening a pipe for
    // writing waits for a reader, so an export that opened it would hang the test.
    fs::create_symlink(m_dir / "pipe.txt", m_dir / "pipe.xls");
    for (const fs::path& pipe : {m_dir / "pipe.txt", m_dir / "pipe.xls"})
        EXPECT_FALSE(RunExport(collection, pipe.string())) << pipe;
    // Three messages from before and one for each pipe; the last names the link as chosen, not the
    // pipe it points to.
    ASSERT_EQ(Messages().size(), 5u);
    EXPECT_EQ(Messages()[4], (m_dir / "pipe.xls").string() + " is not a regular file and cannot be written.");

    // A cancelled question ends the command quietly.
    m_prompts.AnswerSaveFile(std::nullopt);
    EXPECT_FALSE(ExportCollectionToSpreadsheet(*collection));
    EXPECT_EQ(Messages().size(), 5u);
}

// An export over a file marked immutable names the mark, as a project's save does, not a denied
// access; the file stays as it was.
TEST_F(CollectionExportTest, AnExportOverAFileMarkedImmutableSaysSo)
{
    CZRViewCollection* collection = NewCollection("Marked");
    AddMeasurement(collection, "Only");
    const fs::path file = m_dir / "marked.txt";
    testenv::WriteFileBytes(file, "old");
    const auto mark = [&](int flag) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // Only the immutable bit is replaced and the file's other flags are kept; mark(0)
        // therefore takes the mark off again.
        flags = (flags & ~FS_IMMUTABLE_FL) | flag;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    if (!mark(FS_IMMUTABLE_FL))
        GTEST_SKIP()
            << "no file can be marked immutable here: run as root on a file system that keeps the mark";
    const bool exported = RunExport(collection, file.string());
    // The mark comes off before the first check: an ASSERT that left the test earlier would leave
    // a file that the temporary folder cannot delete.
    mark(0);
    EXPECT_FALSE(exported);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              file.string() +
                  " cannot be written: it is marked immutable or append-only, so it cannot be changed.");
    EXPECT_EQ(testenv::ReadFileBytes(file), "old");
}

TEST_F(CollectionExportTest, OpenedWithTheDesktopsApplicationOnlyWhenAskedAndWritten)
{
    CZRViewCollection* collection = NewCollection("Open");
    AddMeasurement(collection, "Only");
    StubPath stubs;
    // Stands in for the desktop's lookup, so the test does not depend on an installed spreadsheet
    // program.
    stubs.Add("xdg-mime", "echo 'sheets.desktop'");
    const fs::path opened = m_dir / "opened";
    // Appends its argument without a line end. The file then equals the path only if the program
    // was called once, with the space in "Open Table.xls" kept in one argument.
    stubs.Add("xdg-open", "printf '%s' \"$1\" >> " + exporttest::Quote(opened.string()));

    const std::string path = (m_dir / "Open Table.xls").string();
    m_prompts.AnswerSaveFile(platform::SaveChoice{path, 2, true});
    ASSERT_TRUE(ExportCollectionToSpreadsheet(*collection));
    EXPECT_EQ(testenv::ReadFileBytes(opened), path);

    // Removed so that another opening would bring it back. Neither a written file without the wish
    // to open it nor a failed export with that wish may do so.
    fs::remove(opened);
    m_prompts.AnswerSaveFile(platform::SaveChoice{path, 2, false});
    ASSERT_TRUE(ExportCollectionToSpreadsheet(*collection));
    m_prompts.AnswerSaveFile(platform::SaveChoice{(m_dir / "none" / "t.xls").string(), 2, true});
    EXPECT_FALSE(ExportCollectionToSpreadsheet(*collection));
    EXPECT_FALSE(fs::exists(opened));
}

TEST_F(CollectionExportTest, CommandEnabledOnlyForTotalsMeasurements)
{
    // Asks the collection through its command update handler, as a menu does, and returns the
    // enabled state that handler leaves.
    auto enabled = [](CZRViewCollection* c) {
        platform::CmdUI ui(CZRViewCollection::ID_EXPORT);
        c->OnCmdMsg(CZRViewCollection::ID_EXPORT, platform::CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_bEnabled;
    };
    CZRViewCollection* empty = NewCollection("Empty");
    EXPECT_FALSE(enabled(empty));
    CZRViewCollection* totals = NewCollection("Totals");
    AddMeasurement(totals, "A");
    new CTotalDoc(8, totals, "B");
    EXPECT_TRUE(enabled(totals));
    // The document joins the collection passed to its constructor. One profile among the totals
    // measurements is enough to disable the command.
    new CProfileDoc(1, totals, "Profile", 136, 136);
    EXPECT_FALSE(enabled(totals));
}
