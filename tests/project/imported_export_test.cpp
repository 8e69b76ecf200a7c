// The table of a collection the import made: overall files of the 6105 and 6117 meters, written as the
// meters write them, taken through the import of downloaded files and exported as a tab file. The
// columns and cells come from what the converters stored, not from identities made up for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/locale_settings.h"
#include "app/main_app.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "project/collection_export.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/imported_measurements.h"
#include "tests/support/test_env.h"
#include "values/time_locale.h"

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Each test runs against a fresh project document registered as the application's open one, with
// pinned locale settings and scripted prompts instead of dialogs. Import turns file text into a
// collection in that project; Export writes the collection to a file and splits it back into
// cells, so a test compares plain strings.
class ImportedExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record has to be pinned before ReadLocaleSettings runs, so that the expected "51.0"
        // doesn't depend on the decimal separator of the host.
        platform::LocaleRecord r;
        r.decimalSeparator = ".";
        platform::PinLocaleRecord(r);
        ReadLocaleSettings();
        OverrideTimeLocale(&m_notation); // "dd.MM.yyyy", "HH:mm:ss"
        platform::SetCurrentPrompts(&m_prompts);
        m_project = std::make_unique<CMainDoc>();
        // The unique_ptr owns the document, so the document must not also delete itself.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
    }
    void TearDown() override
    {
        // The global pointers are cleared while the document still exists, so nothing reaches a
        // destroyed project through them. The prompts and time notation are members of the
        // fixture, and their registrations must likewise end before it goes.
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        platform::SetCurrentPrompts(nullptr);
        OverrideTimeLocale(nullptr);
        // Unpinning comes before the second read; otherwise the pinned separator would stay in the
        // settings for later tests.
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
    }

    // The file downloaded and imported; the collection the import made of it.
    CZRViewCollection* Import(const std::string& name, const std::string& text)
    {
        // Downloads get a folder of their own, apart from the exported file, which goes directly
        // into m_dir.
        const fs::path download = m_dir / "download";
        fs::create_directories(download);
        testenv::WriteFileBytes(download / name, text);
        // The cast gives null if the import's result is not a collection, so callers assert on it
        // before dereferencing.
        return dynamic_cast<CZRViewCollection*>(
            testenv::ImportDownloaded(m_project->GetProjectRoot()->GetMeasurementBucket(), download, {name}));
    }
    Rows Export(CZRViewCollection& collection, const std::string& file)
    {
        const std::string path = (m_dir / file).string();
        // The answer is scripted before the export starts, because the export asks for its target
        // file while it runs.
        m_prompts.AnswerSaveFile(platform::SaveChoice{path, 1, false});
        // EXPECT, since the ASSERT macros return without a value and can't be used in a function
        // that returns Rows.
        EXPECT_TRUE(ExportCollectionToSpreadsheet(collection));
        // CR LF lines, tab-separated cells.
        const std::string bytes = testenv::ReadFileBytes(path);
        Rows rows;
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t end = bytes.find("\r\n", at);
            // A last line without CR LF still counts as a row; "at" then passes the end of the
            // bytes and the loop stops. A closing CR LF adds no extra row.
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(at, end - at);
            std::vector<std::string> cells;
            // A blank line becomes a row with no cells, not one empty cell. Otherwise empty cells
            // are kept: "a\t\tb" gives "a", "", "b", so cell positions match the header's columns.
            if (!line.empty())
                for (std::size_t start = 0;;) {
                    const std::size_t tab = line.find('\t', start);
                    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                    if (tab == std::string::npos)
                        break;
                    start = tab + 1;
                }
            rows.push_back(cells);
            at = end + 2;
        }
        return rows;
    }

    TimeLocale m_notation;
    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
};

// Records of the 6105's overall file, as the meter writes them.
std::string Overall6105()
{
    std::string text;
    // Record number, LEQ and MAX_L, the values that differ between the records. Only the first
    // record also has an L90 line, and only the last ends with "[EOF]" instead of ">".
    const char* records[][3] = {{"1", "51.0", "71.0"}, {"2", "52.0", "72.0"}};
    for (int i = 0; i < 2; ++i)
        text += std::string("INS_RANGE,30-110 dB\nDETECTOR,S\nPEAK,L\nWEIGHTING,A\nRECORD,") + records[i][0] +
                "\nDATE,20240305\nTIME,14:22:33\nELAPSED,0001:00:00\nPAUSES,2\nOVERLOAD,0\nLEQ," + records[i][1] +
                "\nMAX_L," + records[i][2] + "\nL10,55.0\n" + (i == 0 ? "L90,41.5\n" : "") + "TE,8h00\n" +
                (i == 1 ? "[EOF]" : ">") + "\n";
    return text;
}

} // namespace

// A sound level meter without Tm3 and Tm5: the exposure columns, "Overload" and "Pauses", and one
// column per percentile any record holds.
TEST_F(ImportedExportTest, OverallRecordsOfThe6105FillTheirColumns)
{
    CZRViewCollection* collection = Import("R.ALL", Overall6105());
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(CanExportCollection(*collection)); // records of overall results only
    const Rows rows = Export(*collection, "records.txt");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"  ", "Start date", "Start time", "Elapsed Time:", "Bandwidth:",
                                                 "Range:", "Time", "RMS", "Peak", "LMax", "LMin", "Lpk(MaxP)",
                                                 "Leq", "Lepd", "Daily Exposure", "Overload", "Pauses", "L10.0",
                                                 "L90.0"}));
    EXPECT_TRUE(rows[1].empty());
    // ELAPSED 0001:00:00 shows as "1:00:00" and TE 8h00 as "8:00:00" under "Daily Exposure".
    // Values the record lacks, such as LMin, show as a single space.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Record 1", "05.03.2024", "14:22:33", "1:00:00", "Broad band",
                                                 "30-110 dB", "Slow", "A", "L", "71.0", " ", " ", "51.0", " ",
                                                 "8:00:00", "0.0", "2.0", "55.0", "41.5"}));
    // The L90.0 column exists because of record 1; record 2 has no such value and keeps a blank
    // cell there.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"Record 2", "05.03.2024", "14:22:33", "1:00:00", "Broad band",
                                                 "30-110 dB", "Slow", "A", "L", "72.0", " ", " ", "52.0", " ",
                                                 "8:00:00", "0.0", "2.0", "55.0", " "}));
}

// The 6117's records: its peak, maximum, minimum and Leq, and "Overloads" as "Yes" or "No".
TEST_F(ImportedExportTest, RecordsOfThe6117ShowTheirOverloadsAsYesOrNo)
{
    // The four levels stand in the file as peak, maximum, minimum, Leq, while the table puts the
    // peak third: 101.00, 91.0, 41.0, 61.0 becomes "91.0", "41.0", "101.0", "61.0".
    const std::string text = "1\t6117\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t101.00\t91.0\t41.0\t61.0\n"
                             "2\t6117\t2024-03-05\t15:00:00\tF\tA\t70 140\t00:20:00\tY\t102.00\t92.0\t42.0\t62.0\n";
    CZRViewCollection* collection = Import("R.OVL", text);
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(CanExportCollection(*collection));
    const Rows rows = Export(*collection, "records.txt");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"  ", "Start date", "Start time", "Elapsed Time:", "Bandwidth:",
                                                 "Range:", "Time", "RMS", "Peak", "LMax", "LMin", "Lpk(MaxP)",
                                                 "Leq", "Overloads"}));
    // The sizes must hold before the iterators below step to cell 9, "LMax", the first of the five
    // result columns.
    ASSERT_EQ(rows[2].size(), rows[0].size());
    ASSERT_EQ(rows[3].size(), rows[0].size());
    EXPECT_EQ(rows[2][0], "Record 1");
    EXPECT_EQ(rows[2][2], "14:22:33");
    EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 9, rows[2].end()),
              (std::vector<std::string>{"91.0", "41.0", "101.0", "61.0", "No"}));
    EXPECT_EQ(std::vector<std::string>(rows[3].begin() + 9, rows[3].end()),
              (std::vector<std::string>{"92.0", "42.0", "102.0", "62.0", "Yes"}));
}
