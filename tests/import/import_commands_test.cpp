// The two import commands a user runs by hand: files picked in the file dialog (the analyser's files
// on a card or in any folder) and the other applications' files chosen in the import wizard. Which
// converter each file reaches and with which path and name, the collections made and kept, what the
// user is told, where an import stops and what it remembers. Converters are stand-ins registered for
// the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/data_capture.h"
#include "platform/command_edge.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

enum class CommandOutcome { document, null, reportedNull, noLoggingData, storageFailure, fileFailure };

// The name has to fit in the 11 bytes before the type byte of a field descriptor, and the width in
// one byte.
struct Column {
    std::string name;
    int width;
};

// A dBASE table of character fields: each record gives one text per column.
std::string MakeTable(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& records)
{
    // Starts at 1 for the deletion flag in front of each record: one column of width 8 gives
    // records of 9 bytes.
    int recordLength = 1;
    for (const Column& c : columns)
        recordLength += c.width;
    // A 32-byte header, 32 bytes for each column and the closing 0x0D. One column gives 65, which
    // is the offset of the first record.
    const int headerLength = 32 + 32 * static_cast<int>(columns.size()) + 1;
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[1] = 99;
    bytes[2] = 1;
    bytes[3] = 1;
    // Least significant byte first, whatever the byte order of the machine, as the dBASE header
    // wants it. The two lengths below are split into low and high byte in the same way.
    const auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, static_cast<std::uint32_t>(records.size()));
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    for (const Column& c : columns) {
        std::string field(32, '\0');
        // Replaces as many zero bytes as the name has characters, so the descriptor stays 32 bytes
        // long and the name is followed by zeros.
        field.replace(0, c.name.size(), c.name);
        field[11] = 'C';
        field[16] = static_cast<char>(c.width);
        bytes += field;
    }
    bytes += '\x0D';
    for (const auto& record : records) {
        // A blank marks a live record; an asterisk here would mark a deleted one.
        bytes += ' ';
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string text = i < record.size() ? record[i] : "";
            // Pads short text with blanks and cuts long text, so every record has exactly the
            // length stated in the header. A record with fewer texts than columns gets blank
            // fields.
            text.resize(static_cast<std::size_t>(columns[i].width), ' ');
            bytes += text;
        }
    }
    return bytes + '\x1A';
}

// Repeats one value in one field. The width matters to the tests: "DOSE" in the default width
// reads back with four trailing blanks, and the category checks depend on that padding. With 0
// records just the header and the end mark remain.
std::string TableOf(const std::string& field, const std::string& value, int records, int width = 8)
{
    return MakeTable({{field, width}}, std::vector<std::vector<std::string>>(records, {value}));
}

class ImportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDataCapture::Register(); // as the program's start-up does
        m_project = std::make_unique<CMainDoc>();
        // m_project owns the document and TearDown() destroys it, so the document must not delete
        // itself.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        m_bucket = m_project->GetProjectRoot()->GetMeasurementBucket();
        // Takes the place of opening a window: the name of each node shown is noted, in order, and
        // the call reports success.
        CTreeItem::s_showFrame = [this](CTreeItem& node) {
            m_opened.push_back(node.GetName());
            return true;
        };
    }
    void TearDown() override
    {
        // A key registered several times in a test stands here several times, and a test may have
        // removed one itself, so Unregister() has to accept a key that is already gone.
        for (const std::string& key : m_registered)
            ConverterRegistry::Unregister(key);
        CDataCapture::s_pickFiles = nullptr;
        CDataCapture::s_runImportWizard = nullptr;
        CTreeItem::s_showFrame = nullptr;
        // The global pointers are cleared while the project still exists, so nothing can reach it
        // through them once it is destroyed below.
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
    }

    // A stand-in converter; outcomes[i] is the outcome of its i-th call (the last one repeats).
    void Register(const std::string& key, std::vector<CommandOutcome> outcomes = {CommandOutcome::document})
    {
        m_registered.push_back(key);
        // Shared, because the registry may copy the callable and all copies have to count on
        // together. Registering a key again starts a new count at 0, which lets a test change the
        // outcomes halfway.
        auto calls = std::make_shared<std::size_t>(0);
        ConverterRegistry::Register(key, [this, key, outcomes, calls](ConvertRequest& request) -> CInstrumentDoc* {
            // The copy is taken before any flag is set, so m_requests shows what the import passed
            // in, not what the converter answered.
            m_requests.push_back(request);
            m_keys.push_back(key);
            // With two outcomes, calls 0, 1 and 2 take entries 0, 1 and 1. The list must not be
            // empty when the converter is called, since size() - 1 would wrap around.
            const CommandOutcome outcome = outcomes[std::min(*calls, outcomes.size() - 1)];
            ++*calls;
            switch (outcome) {
            case CommandOutcome::null:
                return nullptr;
            case CommandOutcome::reportedNull:
                platform::CurrentPrompts().MessageBox("Selected standard is not supported", {}, platform::MB_OK);
                // Tells the import that the converter has already shown a message of its own.
                request.reported = true;
                return nullptr;
            case CommandOutcome::noLoggingData:
                request.noLoggingData = true;
                return nullptr;
            case CommandOutcome::storageFailure:
                // A document is made in the collection before the throw, so a test can see whether
                // the import removes a half-filled collection.
                new CTotalDoc(2, request.collection, "half made");
                throw CStorageStatusException(platform::StorageCode(0x80030070));
            case CommandOutcome::fileFailure:
                throw platform::FileException(platform::FileException::fileNotFound, ENOENT, request.path);
            case CommandOutcome::document:
                break;
            }
            // The name shows which file and record a document came from: "B.S1#0" for a picked
            // file, "dose.dbf#3" for the third record of a table.
            return new CTotalDoc(2, request.collection, request.name + "#" + std::to_string(request.record));
        });
    }
    fs::path Put(const std::string& relative, const std::string& bytes = "data")
    {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        testenv::WriteFileBytes(path, bytes);
        return path;
    }
    bool Pick(const std::vector<fs::path>& paths)
    {
        std::vector<std::string> texts;
        for (const fs::path& p : paths)
            texts.push_back(p.string());
        // Uses the fixture's own m_capture, so that LastPickedFolder() can be asked afterwards.
        // Choose() makes a new CDataCapture for each call.
        return m_capture.ImportPicked(m_bucket, true, texts);
    }
    // In these tests application 0 takes the QM 4810 .NDM files, 1 the Tabulator, 2 the Dose
    // Tabulator and 3 Witness. The category matters for the Tabulator, where 1 means overall
    // records. Each name in the list has to be closed by a tab.
    bool Choose(int application, const std::string& list, int category = 0)
    {
        CDataCapture::WizardChoice choice;
        choice.application = application;
        choice.category = category;
        choice.folder = m_dir.path().string();
        choice.list = list;
        CDataCapture capture;
        return capture.ImportChosen(m_bucket, true, choice);
    }
    std::vector<std::string> Collections() const
    {
        // Takes just the direct children of the bucket, in tree order, so the documents inside the
        // collections do not appear.
        std::vector<std::string> names;
        for (CTreeItem* node = m_bucket->GetFirstChild(); node; node = node->GetNextSibling())
            names.push_back(node->GetName());
        return names;
    }
    std::vector<unsigned> Bitmaps() const
    {
        std::vector<unsigned> ids;
        for (CTreeItem* node = m_bucket->GetFirstChild(); node; node = node->GetNextSibling())
            ids.push_back(node->GetImageId());
        return ids;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        auto asked = m_prompts.AskedSoFar();
        // Starts at m_seen, so a test sees the messages since its last ClearMessages(). The record
        // kept by m_prompts is not emptied.
        for (std::size_t i = m_seen; i < asked.size(); ++i)
            texts.push_back(asked[i].text);
        return texts;
    }
    void ClearMessages() { m_seen = m_prompts.AskedSoFar().size(); }

    platform::ScriptedPrompts m_prompts;
    // Declared after m_prompts so that it is destroyed first: the scripted prompts are still alive
    // when the scope that installed them ends.
    platform::ScopedPrompts m_scoped{m_prompts};
    testenv::TempDir m_dir;
    std::unique_ptr<CMainDoc> m_project;
    CMeasurementBucket* m_bucket = nullptr;
    CDataCapture m_capture;
    std::vector<std::string> m_registered;
    std::vector<std::string> m_keys;
    std::vector<ConvertRequest> m_requests;
    std::vector<std::string> m_opened;
    std::size_t m_seen = 0;
};

} // namespace

// ---- picked files ----

TEST_F(ImportCommandsTest, APickedFileReachesItsKindsConverterByItsOwnPath)
{
    // Profile and intensity files lose their last extension in the name ("Noise.Prof.TOM" becomes
    // "Noise.Prof"), while logging and FFT files keep theirs. The .s1 kinds share the .S3
    // converter, and the extended flag is set for names ending in d.
    const struct {
        const char* relative;
        const char* key;
        const char* name; // what the converter is handed as the name
        bool extended;
    } cases[] = {
        {"card/Job1.tom", ".TOM", "Job1", false},
        {"card/Noise.Prof.TOM", ".TOM", "Noise.Prof", false},
        {"card/Log.s1", ".S3", "Log.s1", false},
        {"card/Ext.s1d", ".S3", "Ext.s1d", true},
        {"card/RUN.S3D", ".S3", "RUN.S3D", true},
        {"card/Wall.stp", ".SI", "Wall", false},
        {"card/band.fft", ".FFT", "band.fft", false},
        // The kind is tested on the whole path: a folder named like a logging file counts.
        {"Day.S1/note.txt", ".S3", "note.txt", false},
    };
    for (const char* key : {".TOM", ".S3", ".SI", ".FFT"})
        Register(key);
    for (const auto& c : cases) {
        // The recorded calls are emptied for each case so that index 0 is this file's request. The
        // collections are left to pile up and are counted after the loop.
        m_requests.clear();
        m_keys.clear();
        const fs::path path = Put(c.relative);
        EXPECT_TRUE(Pick({path})) << c.relative;
        ASSERT_EQ(m_requests.size(), 1u) << c.relative;
        EXPECT_EQ(m_keys[0], c.key) << c.relative;
        EXPECT_EQ(m_requests[0].path, path.string()) << c.relative;
        EXPECT_EQ(m_requests[0].name, c.name) << c.relative;
        EXPECT_EQ(m_requests[0].extended, c.extended) << c.relative;
        EXPECT_NE(m_requests[0].info, nullptr) << c.relative;
    }
    // One collection for each case, all with the same name, so equal names are neither merged nor
    // numbered.
    EXPECT_EQ(Collections(), std::vector<std::string>(std::size(cases), "6150"));
    EXPECT_EQ(Bitmaps(), std::vector<unsigned>(std::size(cases), 307u));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ImportCommandsTest, AFileOfNoAnalyserKindIsNamedAndTheOthersStillImport)
{
    Register(".TOM");
    const fs::path top = Put("card/JOB1.TOP");
    const fs::path tom = Put("card/JOB1.TOM");
    // The answer is true because one file was converted, even though the first was refused.
    EXPECT_TRUE(Pick({top, tom}));
    EXPECT_EQ(Collections(), std::vector<std::string>{"6150"});
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Cannot open JOB1.TOP. File must have extension .s1*, .s3*, .tom or *.stp"});
}

TEST_F(ImportCommandsTest, AFailedFileIsToldByNameAndOnlyTheLastPickedResultIsOpened)
{
    // Three files, the last failing: two collections, nothing opened, the third's folder remembered.
    Register(".S3", {CommandOutcome::document, CommandOutcome::document, CommandOutcome::null});
    // C.S1 lies in a folder of its own, so the remembered folder shows which of the three files
    // set it: the last one tried, although it failed.
    const fs::path a = Put("one/A.S1"), b = Put("one/B.S1"), c = Put("two/C.S1");
    EXPECT_TRUE(Pick({a, b, c}));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6150", "6150"}));
    // The documents of A and B are not opened in place of the failed last one.
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(m_capture.LastPickedFolder(), (m_dir.path() / "two").string() + "/");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unexpected file format in file: C.S1"});

    // A name in small letters is told as its kind was tested: in capitals.
    ClearMessages();
    Register(".S3", {CommandOutcome::null});
    // False, as nothing at all was converted. Above, two good files out of three were enough for
    // true.
    EXPECT_FALSE(Pick({Put("two/small.s1")}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unexpected file format in file: SMALL.S1"});

    // When the last one converts, only it is opened.
    ClearMessages();
    m_opened.clear();
    Register(".S3");
    EXPECT_TRUE(Pick({a, b}));
    // A.S1 is converted as well but is not opened.
    EXPECT_EQ(m_opened, std::vector<std::string>{"B.S1#0"});
}

TEST_F(ImportCommandsTest, WhatTheUserIsToldAfterAFailedFileDependsOnHowItFailed)
{
    const struct {
        CommandOutcome outcome;
        std::vector<std::string> messages;
    } cases[] = {
        {CommandOutcome::null, {"Unexpected file format in file: X.S1D"}},
        {CommandOutcome::noLoggingData, {"No Logging or Event Logging Data in file: X.S1D"}},
        // The converter's own message, then the import's.
        {CommandOutcome::reportedNull,
         {"Selected standard is not supported", "Unexpected file format in file: X.S1D"}},
    };
    // Y.TOM comes after the failing file and converts, so Pick() is true in each case. This also
    // shows that none of these failures ends the import.
    const fs::path x = Put("X.S1D");
    const fs::path y = Put("Y.TOM");
    Register(".TOM");
    for (const auto& c : cases) {
        ClearMessages();
        // The noLoggingData flag replaces the text about the file format. The reported flag does
        // not silence the import, so two messages follow each other there.
        Register(".S3", {c.outcome});
        EXPECT_TRUE(Pick({x, y}));
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(ImportCommandsTest, AStorageFailureEndsThePickedImportWithTheNodeInView)
{
    // The third outcome is never reached: the second call throws and C.S1 is not handed to a
    // converter, hence two requests.
    Register(".S3", {CommandOutcome::document, CommandOutcome::storageFailure, CommandOutcome::document});
    const fs::path a = Put("A.S1"), b = Put("dir/B.S1"), c = Put("C.S1");
    EXPECT_TRUE(Pick({a, b, c}));
    // The collection of B.S1 goes together with its half-made document, while that of A.S1 stays.
    EXPECT_EQ(Collections(), std::vector<std::string>{"6150"});
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import B.S1"});
    // The bucket itself is shown, not the document of A.S1.
    EXPECT_EQ(m_opened, std::vector<std::string>{m_bucket->GetName()});
    // The folder of the file that failed is remembered, not that of the last file in the list.
    EXPECT_EQ(m_capture.LastPickedFolder(), (m_dir.path() / "dir").string() + "/");

    ClearMessages();
    Register(".S3", {CommandOutcome::storageFailure});
    EXPECT_FALSE(Pick({Put("dir/small.s3")}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import SMALL.S3"});
}

TEST_F(ImportCommandsTest, PickedThingsThatAreNoReadableFilesAreNamedAndSkipped)
{
    Register(".S3");
    // Registering and then removing the key makes sure that no .FFT converter is left, so Band.FFT
    // has a known kind without a converter. The empty outcome list is never used.
    Register(".FFT", {});
    const fs::path folder = m_dir.path() / "Folder.S1";
    fs::create_directories(folder);
    const fs::path fifo = m_dir.path() / "Pipe.S1";
    // Opening a pipe for reading would wait for a writer, so an import that did not check the file
    // type first would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path locked = Put("Locked.S1");
    fs::permissions(locked, fs::perms::none);
    // Root can read the file despite its permissions. The expected messages and the number of
    // requests therefore differ: 2 with Locked.S1 converted, otherwise 1.
    const bool root = geteuid() == 0;
    const fs::path good = Put("Good.S1");
    ConverterRegistry::Unregister(".FFT");
    const fs::path fft = Put("Band.FFT");
    EXPECT_TRUE(Pick({folder, fifo, locked, fft, good}));
    std::vector<std::string> expected = {"This is not a file that can be imported: Folder.S1",
                                         "This is not a file that can be imported: Pipe.S1"};
    if (!root)
        expected.push_back("Cannot open file: Locked.S1");
    expected.push_back("No converter for files of this kind yet: Band.FFT");
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(m_requests.size(), root ? 2u : 1u);
    EXPECT_EQ(m_requests.back().name, "Good.S1");
}

TEST_F(ImportCommandsTest, TheCommandKeepsTheFolderAndFilterTheUserLeftAndNothingWhenCancelled)
{
    CMainApp& app = GetMainApp();
    app.WriteProfileString("PC-CARD", "Path", m_dir.path().c_str(), true, false);
    app.WriteProfileInt("PC-CARD", "Filetype", 3, true, false);
    // Set to 1 so that the check below can see the command put it back to 0, which it does even
    // when the dialog is cancelled.
    app.WriteProfileInt("Path", "ASKEDFORPATH", 1, false, true);
    Register(".S3");
    const fs::path a = Put("card/A.S1");
    CDataCapture::PickRequest asked;
    bool answer = false;
    // The request is copied before the hook changes it, so asked holds what the command offered.
    // The answer is captured by reference, so the same hook first cancels and later accepts.
    CDataCapture::s_pickFiles = [&](CDataCapture::PickRequest& request) {
        asked = request;
        request.filterIndex = 1;
        request.paths = {a.string()};
        return answer;
    };

    // Cancelled after changing the filter: nothing is imported, the old settings stay.
    EXPECT_FALSE(m_bucket->ImportFromPCCard(true));
    EXPECT_EQ(asked.title, "Open 6150 File");
    EXPECT_EQ(asked.folder, m_dir.path().string());
    EXPECT_EQ(asked.filterIndex, 3);
    EXPECT_EQ(asked.filter,
              "Sound Analysis Files (*.s1*)|*.s1*|Sound Analysis Files (*.s3*)|*.s3*|"
              "Noise Profile Files (*.tom)|*.tom|All Noise Profile Files (*.tom, *.top, *.prp, *.prs)|"
              "*.tom;*.top;*.prp;*.prs|FFT files (*.fft)|*.fft|Sound Intensity Files (*.stp)|*.stp|"
              "All Files (*.*)|*.*||");
    EXPECT_EQ(app.GetProfileInt("Path", "ASKEDFORPATH", 1, false, true), 0);
    // The hook had set the filter to 1, yet the stored value is still 3: a cancelled dialog must
    // not write its changes back.
    EXPECT_EQ(app.GetProfileInt("PC-CARD", "Filetype", 0, true, false), 3);
    EXPECT_TRUE(Collections().empty());

    answer = true;
    EXPECT_TRUE(m_bucket->ImportFromPCCard(true));
    EXPECT_EQ(Collections(), std::vector<std::string>{"6150"});
    EXPECT_EQ(app.GetProfileInt("PC-CARD", "Filetype", 0, true, false), 1);
    // The folder of the picked file is stored with a closing slash and replaces the one written at
    // the start.
    EXPECT_EQ(app.GetProfileString("PC-CARD", "Path", "", true, false), (m_dir.path() / "card").string() + "/");

    // A remembered folder that is gone: the dialog starts in the user's home folder.
    app.WriteProfileString("PC-CARD", "Path", "/no/such/folder", true, false);
    answer = false;
    m_bucket->ImportFromPCCard(true);
    // Appending an empty name adds the closing slash that the offered folder is expected to have.
    EXPECT_EQ(fs::path(asked.folder), fs::path(std::getenv("HOME")) / "");
}

// ---- the other applications' files ----

TEST_F(ImportCommandsTest, EachRecordOfADoseTableBecomesACollectionAndTheLastIsOpened)
{
    Register("3713");
    const fs::path table = Put("dose.dbf", TableOf("CATEGORY", "DOSE", 3));
    // The table may not be written by us and another program may hold it open: it is only read.
    fs::permissions(table, fs::perms::owner_read | fs::perms::group_read);
    // Keeps the table open for the whole import, so a demand for exclusive access would show up as
    // a failure.
    std::FILE* held = std::fopen(table.c_str(), "rb");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(Choose(2, "dose.dbf\t"));
    std::fclose(held);
    EXPECT_EQ(Collections(), std::vector<std::string>(3, "DOSE.DBF"));
    EXPECT_EQ(Bitmaps(), std::vector<unsigned>(3, 346u));
    ASSERT_EQ(m_requests.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Table records count from 1. A request with record 0 concerns a whole file, as with
        // picked files.
        EXPECT_EQ(m_requests[i].record, i + 1);
        // The converter gets the path as spelled on disk, though the collection is named in
        // capitals.
        EXPECT_EQ(m_requests[i].path, (m_dir.path() / "dose.dbf").string());
        EXPECT_NE(m_requests[i].info, nullptr);
    }
    // Three documents are made, one for each record, and just the last is opened.
    EXPECT_EQ(m_opened, std::vector<std::string>{"dose.dbf#3"});
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ImportCommandsTest, ATableIsCheckedBeforeItsRecordsAreConverted)
{
    // The field is compared with its padding and its case: "COMMON" in a field of 8 fits, but the
    // two extra blanks of a field of 10 do not. Dose and Witness tables that fail are refused. A
    // Tabulator table with a wrong id is reported and still converted, so three records give three
    // collections along with a message.
    const struct {
        const char* what;
        int application;
        std::string table;
        std::vector<std::string> messages; // %1 stands for the path
        std::size_t collections;
    } cases[] = {
        {"Witness category without its padding in a wider field", 3, TableOf("CATEGORY", "COMMON", 2, 10),
         {"%1 is not a valid 3712 datafile"}, 0},
        {"Witness table", 3, TableOf("CATEGORY", "COMMON", 2), {}, 2},
        {"Dose category in lower case", 2, TableOf("CATEGORY", "dose", 2), {"%1 is not a valid 3713 datafile"}, 0},
        {"Tabulator table of another application: told, converted all the same", 1,
         TableOf("APPL_ID", "3713", 3, 4), {"%1 is not a valid 3711 datafile."}, 3},
        {"Tabulator id in a wider field", 1, TableOf("APPL_ID", "3711", 1, 6), {"%1 is not a valid 3711 datafile."}, 1},
        // No record: the field that tells the table's kind is empty.
        {"Dose table without records", 2, TableOf("CATEGORY", "DOSE", 0), {"%1 is not a valid 3713 datafile"}, 0},
        {"Witness table without records", 3, TableOf("CATEGORY", "COMMON", 0), {"%1 is not a valid 3712 datafile"},
         0},
        {"no table at all (Dose)", 2, "plain text, no table", {"Could not open file: %1"}, 0},
        {"no table at all (Tabulator)", 1, "plain text, no table", {"Could not open file: %1"}, 0},
    };
    Register("3711 LOGGED");
    Register("3713");
    Register("3712");
    for (const auto& c : cases) {
        ClearMessages();
        // Deleting a node takes it out of the bucket, so the first child changes each time until
        // none is left. Each case then counts its own collections alone.
        while (CTreeItem* node = m_bucket->GetFirstChild())
            delete node;
        const fs::path path = Put("T.DBF", c.table);
        // The answer is not checked, since some cases convert and others do not; messages and
        // collections tell them apart.
        Choose(c.application, "T.DBF\t");
        std::vector<std::string> expected;
        for (std::string text : c.messages)
            expected.push_back(text.replace(text.find("%1"), 2, path.string()));
        EXPECT_EQ(Messages(), expected) << c.what;
        EXPECT_EQ(Collections().size(), c.collections) << c.what;
        // Where nothing was made, nothing may be opened either.
        if (c.collections == 0) {
            EXPECT_TRUE(m_opened.empty()) << c.what;
        }
        m_opened.clear();
    }
}

TEST_F(ImportCommandsTest, AChosenFileIsNamedInCapitalsAsItsKindIsTested)
{
    Register("3711 LOGGED");
    Register("3713");
    const std::string folder = m_dir.path().string();
    Put("bad.dbf", TableOf("CATEGORY", "COMMON", 1));
    Put("none.dbf", "plain text, no table");
    // The first file has the wrong category and the second is no table, and each gets its own
    // message: a refused table does not stop the list.
    Choose(2, "bad.dbf\tnone.dbf\t");
    EXPECT_EQ(Messages(), (std::vector<std::string>{folder + "/BAD.DBF is not a valid 3713 datafile",
                                                    "Could not open file: " + folder + "/NONE.DBF"}));
    EXPECT_TRUE(Collections().empty());

    // The file itself is read by the name chosen.
    ClearMessages();
    Put("tab.dbf", TableOf("APPL_ID", "3713", 1, 4));
    Choose(1, "tab.dbf\t");
    EXPECT_EQ(Messages(), std::vector<std::string>{folder + "/TAB.DBF is not a valid 3711 datafile."});
    ASSERT_EQ(m_requests.size(), 1u);
    // Capitals are for the message; a path in capitals would not open the file on a case-sensitive
    // file system.
    EXPECT_EQ(m_requests[0].path, folder + "/tab.dbf");

    // A storage failure names a Witness table by its name, the others by the path, both in capitals.
    ClearMessages();
    Put("w.dbf", TableOf("CATEGORY", "COMMON", 1));
    Register("3712", {CommandOutcome::storageFailure});
    Choose(3, "w.dbf\t");
    Register("3711 LOGGED", {CommandOutcome::storageFailure});
    Choose(1, "tab.dbf\t");
    // The Tabulator table has the id 3713, so the warning comes first and conversion is still
    // tried, which then gives the storage failure.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Not enough memory. Cannot import W.DBF",
                                                    folder + "/TAB.DBF is not a valid 3711 datafile.",
                                                    "Not enough memory. Cannot import " + folder + "/TAB.DBF"}));
}

TEST_F(ImportCommandsTest, TabulatorOverallRecordsAreOneCollectionWithoutASharedHeader)
{
    Register("3711 OVERALL");
    Register("3711 LOGGED");
    Put("ovl.dbf", TableOf("APPL_ID", "3711", 4, 4));
    // Category 1 selects the overall converter. Four records lead to one call for the whole table,
    // so the record is 0 and there is no shared info.
    EXPECT_TRUE(Choose(1, "ovl.dbf\t", 1));
    EXPECT_EQ(Collections(), std::vector<std::string>{"OVL.DBF"});
    EXPECT_EQ(Bitmaps(), std::vector<unsigned>{138u});
    ASSERT_EQ(m_keys, std::vector<std::string>{"3711 OVERALL"});
    EXPECT_EQ(m_requests[0].info, nullptr);
    EXPECT_EQ(m_requests[0].record, 0u);
    EXPECT_EQ(m_opened, std::vector<std::string>{"ovl.dbf#0"});
}

TEST_F(ImportCommandsTest, StorageFailuresEndAWitnessTableButOtherTablesEndTheImport)
{
    Put("W1.DBF", TableOf("CATEGORY", "COMMON", 3));
    Put("W2.DBF", TableOf("CATEGORY", "COMMON", 1));
    // The calls run on across the tables: W1 record 1 makes a document, record 2 fails, and the
    // third outcome goes to record 1 of W2, because record 3 of W1 is not tried.
    Register("3712", {CommandOutcome::document, CommandOutcome::storageFailure, CommandOutcome::document});
    EXPECT_TRUE(Choose(3, "W1.DBF\tW2.DBF\t"));
    // The third record of W1 is skipped; W2 still converts and is opened at the end.
    EXPECT_EQ(Collections(), (std::vector<std::string>{"W1.DBF", "W2.DBF"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import W1.DBF"});
    // The bucket is shown at the failure, then the result of the last table at the normal end.
    EXPECT_EQ(m_opened, (std::vector<std::string>{m_bucket->GetName(), "W2.DBF#1"}));

    ClearMessages();
    m_opened.clear();
    Put("T1.DBF", TableOf("APPL_ID", "3711", 2, 4));
    Put("T2.DBF", TableOf("APPL_ID", "3711", 1, 4));
    Register("3711 LOGGED",
             {CommandOutcome::document, CommandOutcome::storageFailure, CommandOutcome::document});
    // The failure at record 2 of T1 ends everything. T2 gets no collection even though the next
    // outcome would be a document, but the finished first record of T1 stays.
    Choose(1, "T1.DBF\tT2.DBF\t");
    const std::string t1 = (m_dir.path() / "T1.DBF").string();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import " + t1});
    EXPECT_EQ(Collections(), (std::vector<std::string>{"W1.DBF", "W2.DBF", "T1.DBF"}));
    EXPECT_EQ(m_opened, std::vector<std::string>{m_bucket->GetName()});
}

TEST_F(ImportCommandsTest, TheListIsReadNameByNameUpToItsLastTab)
{
    Register(".NDM");
    Put("a.ndm");
    Put("B.NDM");
    Put("C.DBF", TableOf("CATEGORY", "DOSE", 1));
    // The QM 4810 files only; a table chosen there is not converted, a name without its tab neither.
    EXPECT_TRUE(Choose(0, "a.ndm\tC.DBF\tB.NDM"));
    EXPECT_EQ(Collections(), std::vector<std::string>{"QM 4810/A.NDM"});
    EXPECT_EQ(Bitmaps(), std::vector<unsigned>{346u});
    EXPECT_EQ(m_opened, std::vector<std::string>{"a.ndm#0"});
    // Names that leave the folder are not followed.
    ClearMessages();
    EXPECT_FALSE(Choose(0, "../x.ndm\t"));
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(ImportCommandsTest, AChosenNameWithABackslashIsAFileOfTheFolder)
{
    Register("3713");
    // On this platform a backslash is an ordinary character in a file name, so this is one file in
    // the folder, not y.dbf in a folder x.
    Put("x\\y.dbf", TableOf("CATEGORY", "DOSE", 1));
    // This file really exists, which shows that the name is refused for its slash and not because
    // nothing was found.
    Put("sub/z.dbf", TableOf("CATEGORY", "DOSE", 1));
    EXPECT_TRUE(Choose(2, "x\\y.dbf\tsub/z.dbf\t..\t"));
    EXPECT_EQ(Collections(), std::vector<std::string>{"X\\Y.DBF"});
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].path, (m_dir.path() / "x\\y.dbf").string());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Skipped a name that is not a plain file name: sub/z.dbf",
                                                    "Skipped a name that is not a plain file name: .."}));
}

// An export file that cannot be opened is named and ends the import: the files after it stay as they are.
TEST_F(ImportCommandsTest, AnExportFileThatCannotBeOpenedEndsTheImport)
{
    Register(".NDM");
    // A folder with the name of an export file exists but cannot be read as a file.
    fs::create_directory(m_dir.path() / "A.NDM");
    Put("B.NDM");
    EXPECT_FALSE(Choose(0, "A.NDM\tB.NDM\t"));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages().front().find("A.NDM"), std::string::npos);
    EXPECT_TRUE(Collections().empty()) << "B.NDM is not converted";
}

// An export file its converter cannot read (gone after the check) throws the file exception: the new
// collection goes, the command ends with the exception's message, and the later files stay unconverted.
TEST_F(ImportCommandsTest, AFileExceptionOfTheExportConverterEndsTheCommand)
{
    // The second outcome throws the file exception for B.NDM. The third would be a document, so a
    // C.NDM that was tried would show up as a third collection.
    Register(".NDM", {CommandOutcome::document, CommandOutcome::fileFailure, CommandOutcome::document});
    Put("A.NDM");
    Put("B.NDM");
    Put("C.NDM");
    // The choice is made through the wizard hook so that the whole command runs, which is the
    // level where the exception is caught.
    CDataCapture::s_runImportWizard = [this](CDataCapture::WizardChoice& choice) {
        choice.application = 0;
        choice.folder = m_dir.path().string();
        choice.list = "A.NDM\tB.NDM\tC.NDM\t";
        return true;
    };
    // ImportChosen() lets the exception through, and RunAtCommandEdge() turns it into the single
    // message checked below. The answer is true although the import broke off.
    EXPECT_TRUE(platform::RunAtCommandEdge([this] { return m_bucket->ImportFromApplications(true); }));
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(Collections(), std::vector<std::string>{"QM 4810/A.NDM"});
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages().front().find("B.NDM"), std::string::npos) << Messages().front();
    EXPECT_TRUE(m_opened.empty()) << "the import ended before its end";
}

TEST_F(ImportCommandsTest, AKindWithoutItsConverterIsNamedAndNothingIsMade)
{
    // The Dose Tabulator's tables without their converter.
    const ConverterEntry* registered = ConverterRegistry::Find("3713");
    // Copied before the key is removed, because the pointer from Find() refers to the registry's
    // own entry. Without a registration an empty entry stands in, which tests as false.
    const ConverterEntry kept = registered ? *registered : ConverterEntry();
    ConverterRegistry::Unregister("3713");
    Put("D.DBF", TableOf("CATEGORY", "DOSE", 2));
    EXPECT_FALSE(Choose(2, "D.DBF\t"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"No converter for files of this kind yet: D.DBF"});
    EXPECT_TRUE(Collections().empty());
    // The key was not registered through the fixture, so TearDown() does not deal with it and the
    // test has to put the entry back itself.
    if (kept)
        ConverterRegistry::Register("3713", kept);
}

TEST_F(ImportCommandsTest, WithoutTheWizardTheCommandSaysThereIsNothingToImport)
{
    EXPECT_FALSE(m_bucket->ImportFromApplications(true));
    EXPECT_EQ(Messages(), std::vector<std::string>{CDataCapture::kNothingToImport});
    ClearMessages();
    // A wizard that the user cancels is silent. The message above belongs to the case where no
    // wizard is set at all.
    CDataCapture::s_runImportWizard = [](CDataCapture::WizardChoice&) { return false; };
    EXPECT_FALSE(m_bucket->ImportFromApplications(true));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ImportCommandsTest, AStorageFailureOfAnyKindEndsTheImportInsteadOfEscapingTheCommand)
{
    // A frequency-analysis file, a job, a QM 4810 export file and a Dose Tabulator table: a storage
    // failure in any of their converters ends the import with the node in view.
    Register(".TOM", {CommandOutcome::storageFailure});
    Register(".SI", {CommandOutcome::storageFailure});
    const fs::path tom = Put("A.TOM"), stp = Put("B.STP"), later = Put("C.TOM");
    // A profile file and an intensity file each come first in turn. C.TOM has a converter too, so
    // a single request proves that the import stopped and did not run out of files it knows.
    for (const fs::path& first : {tom, stp}) {
        ClearMessages();
        m_requests.clear();
        EXPECT_FALSE(Pick({first, later}));
        EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import " +
                                                       first.filename().string()});
        EXPECT_EQ(m_requests.size(), 1u);
    }
    Register(".NDM", {CommandOutcome::storageFailure});
    Register("3713", {CommandOutcome::storageFailure});
    Put("D.NDM");
    Put("E.NDM");
    const fs::path dose = Put("F.DBF", TableOf("CATEGORY", "DOSE", 2));
    ClearMessages();
    m_requests.clear();
    EXPECT_FALSE(Choose(0, "D.NDM\tE.NDM\t"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import D.NDM"});
    ClearMessages();
    // The same table is named twice and has two records, so going on to either the next record or
    // the next file would add a request.
    EXPECT_FALSE(Choose(2, "F.DBF\tF.DBF\t"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory. Cannot import " + dose.string()});
    // One request for D.NDM and one for the first record of F.DBF.
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_TRUE(Collections().empty());
}
