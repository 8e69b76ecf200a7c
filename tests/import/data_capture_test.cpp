// The RS-232 import over a download folder and its list: which kind each name is, the collections it
// makes, which files it deletes and keeps, what the user is told, where it stops. Converters are
// stand-ins registered for the test; the import-dump tool is run as every converter's test runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/data_capture.h"
#include "platform/command_target.h"
#include "platform/compound_file_storage.h"
#include "platform/compound_file_stream.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/range.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/tools/import_dump_text.h"
#include "values/number.h"

namespace fs = std::filesystem;

namespace {

// What a stand-in converter does with its file.
enum class Outcome { document, null, reportedNull, storageFailure, streamFailure };

class DataCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown() can tell whether an import changed the working directory and did
        // not change it back.
        m_startFolder = fs::current_path();
        m_project = std::make_unique<CMainDoc>();
        // The unique_ptr owns the project, so the document must not delete itself as well.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        // The fatal assertion leaves SetUp() here on failure, before m_bucket is taken from a
        // project that was not set up.
        ASSERT_TRUE(m_project->OnNewDocument());
        m_bucket = m_project->GetProjectRoot()->GetMeasurementBucket();
        // Stands in for opening a window: it notes the node's name in m_opened, in the order of
        // opening, and answers that the frame was shown. It captures the fixture, so it must not
        // stay installed after the test.
        CTreeItem::s_showFrame = [this](CTreeItem& node) {
            m_opened.push_back(node.GetName());
            return true;
        };
        // One level below the temporary folder, so that a test can place files outside the
        // download folder and still have them removed with m_dir.
        m_download = m_dir.path() / "download";
        fs::create_directories(m_download);
        // The program's own converters, put back after the stand-ins of a test.
        for (int kind = 0; !CDataCapture::KindTest(kind).empty(); ++kind)
            if (const ConverterEntry* entry = ConverterRegistry::Find(CDataCapture::KindTest(kind)))
                m_saved.emplace_back(std::string(CDataCapture::KindTest(kind)), *entry);
    }
    void TearDown() override
    {
        for (const std::string& test : m_registered)
            ConverterRegistry::Unregister(test);
        // Also brings back a converter that a test unregistered itself without noting it in
        // m_registered.
        for (const auto& [test, entry] : m_saved)
            ConverterRegistry::Register(test, entry);
        // The hooks are static and their lambdas capture the fixture; a later test would otherwise
        // call into a destroyed object.
        CTreeItem::s_showFrame = nullptr;
        CDataCapture::s_runTransferWizard = nullptr;
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        // Frees the tree too, so m_bucket and the nodes below it must not be used from here on.
        m_project.reset();
        // The fixture reports a changed working directory but does not restore it.
        EXPECT_EQ(fs::current_path(), m_startFolder);
    }

    // A stand-in for the kind: a total document named after the file (or the given outcome), recording
    // what it was handed.
    void Register(const std::string& test, Outcome outcome = Outcome::document)
    {
        m_registered.push_back(test);
        ConverterRegistry::Register(test, [this, outcome](ConvertRequest& request) -> CInstrumentDoc* {
            // A copy taken before the outcome is played, so later changes to the request, such as
            // the reported flag, do not show in it. The pointers in the copy may outlive what they
            // point to; tests compare them with null and go no further.
            m_requests.push_back(request);
            switch (outcome) {
            case Outcome::null:
                return nullptr;
            // Fails like the null outcome but has already told the user. The reported flag is what
            // keeps the import from adding its own "Unexpected file format" message.
            case Outcome::reportedNull:
                platform::CurrentPrompts().MessageBox("own message", {}, platform::MB_OK);
                request.reported = true;
                return nullptr;
            case Outcome::storageFailure:
                // The document is put under the collection and its pointer dropped before the
                // throw, so the import has a collection that is already filled to get rid of.
                new CTotalDoc(2, request.collection, "half made");
                throw CStorageStatusException(platform::StorageCode(0x80030070));
            case Outcome::streamFailure: {
                // A stream of the project's storage that cannot grow raises the file exception.
                auto* doc = new CTotalDoc(2, request.collection, "half made");
                std::shared_ptr<platform::CompoundStream> stream;
                platform::CompoundStorage* root = m_project->GetRootStorage();
                // Without a root storage or a stream the failure cannot be provoked. The test is
                // then marked as failed, and a document is returned so that the import can still
                // run to its end.
                if (!root ||
                    platform::StorageFailed(root->CreateStream(
                        "Grown",
                        platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_CREATE,
                        &stream))) {
                    ADD_FAILURE() << "no stream to write";
                    return doc;
                }
                // Moves to offset 2147483648 (1 shifted left by 31), so that the one-byte write
                // below would need the stream to grow past 2 GiB. That write is the one that
                // raises the exception; the return after it is reached only if it does not.
                stream->Seek(std::uint64_t(1) << 31);
                stream->Write("x", 1);
                return doc;
            }
            case Outcome::document:
                break;
            }
            // Reached by the document outcome alone, since the other cases return or throw. The
            // document carries request.name, which is how tests recognise in m_opened and
            // FirstVisible() which file a result came from.
            auto* doc = new CTotalDoc(2, request.collection, request.name);
            // The value tells whether the import handed over an opened file: 1 if it did, 0 if
            // request.file was null.
            doc->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 3),
                                                     std::make_unique<CNumber>(request.file ? 1.0 : 0.0));
            // Some kinds get no shared header, the overall files for example, so the pointer has
            // to be checked.
            if (request.info)
                request.info->SetText(fnInstrument, "stand-in");
            return doc;
        });
    }
    // The name may hold a subfolder, as in "sub/IN.ALL", but that folder must exist already.
    void Put(const std::string& name, const std::string& bytes = "data")
    {
        testenv::WriteFileBytes(m_download / name, bytes);
    }
    // Runs the import on the download folder without the transfer wizard. A name in the list
    // counts only with a blank after it, so "6105.ALL " converts one file and "6105.ALL" none.
    bool Import(const std::string& list)
    {
        CDataCapture capture;
        return capture.ImportDownloaded(m_bucket, true, m_download.string(), list);
    }
    // The names of the bucket's direct children in tree order. Duplicates are kept, because two
    // collections of one meter may share a name.
    std::vector<std::string> Collections() const
    {
        std::vector<std::string> names;
        for (CTreeItem* node = m_bucket->GetFirstChild(); node; node = node->GetNextSibling())
            names.push_back(node->GetName());
        return names;
    }
    // The texts of the prompts so far in the order they were shown, so a test can compare the
    // whole list and notice an extra message.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            texts.push_back(asked.text);
        return texts;
    }
    bool Left(const std::string& name) const { return fs::exists(m_download / name); }
    // Finds the node at the top of the tree view by comparing item handles. It looks at the
    // documents inside the collections and then at the bucket itself; if a collection's own node
    // is at the top, the answer is null.
    CTreeItem* FirstVisible() const
    {
        auto& tree = m_bucket->GetTreeManager()->GetTreeControl();
        auto handle = tree.GetFirstVisibleItem();
        for (CTreeItem* node = m_bucket->GetFirstChild(); node; node = node->GetNextSibling())
            for (CTreeItem* child = node->GetFirstChild(); child; child = child->GetNextSibling())
                if (child->GetItemHandle() == handle)
                    return child;
        return m_bucket->GetItemHandle() == handle ? m_bucket : nullptr;
    }

    platform::ScriptedPrompts m_prompts;
    // Declared after m_prompts because members are destroyed in reverse order: the prompts are
    // uninstalled before the object they refer to goes.
    platform::ScopedPrompts m_scoped{m_prompts};
    testenv::TempDir m_dir;
    fs::path m_download;
    fs::path m_startFolder;
    std::unique_ptr<CMainDoc> m_project;
    // Belongs to the project's tree; valid until TearDown() resets m_project.
    CMeasurementBucket* m_bucket = nullptr;
    std::vector<std::string> m_registered;
    // The program's own converters by test text. SetUp() fills it by counting kinds up from 0
    // until KindTest() gives an empty text, so an empty text must not occur in the middle of the
    // kinds.
    std::vector<std::pair<std::string, ConverterEntry>> m_saved;
    std::vector<ConvertRequest> m_requests;
    std::vector<std::string> m_opened;
};

} // namespace

// The order of the kinds decides where several tests could match: "A.SIX.TOM" also contains ".SI"
// but goes to ".TOM". The match depends on letter case, so "job1.tom" has no kind. A bare ".TOM"
// has none either, while a bare ".D22" does.
TEST(DownloadKinds, EachNameGoesToTheFirstKindWhoseTestPasses)
{
    const struct {
        const char* name;
        const char* test; // "" for none
        const char* collection;
        unsigned bitmap;
    } cases[] = {
        {"JOB1.TOM", ".TOM", "6150", 307},
        {".TOM", "", "", 0},
        {"job1.tom", "", "", 0},
        {"LOG.S1", ".S3", "6150", 307},
        {"LOG.S3D", ".S3", "6150", 307},
        {"A.M33", ".M33", "6118", 307},
        {"A.M36", ".M36", "6117-\xC3\x96ST", 307},
        {"R.SI", ".SI", "6150", 307},
        {"6105.ALL", ".ALL", "6105", 138},
        {"6105.L_R", ".L_R", "6105", 138},
        {"8310.DSE", "8310.DSE", "8310", 346},
        {".D22", ".D22", "8322", 730},
        {"X.D23", ".D23", "8323", 731},
        {"M.821", ".821", "6104", 373},
        {"F.FFT", ".FFT", "6150", 307},
        {"A.SIX.TOM", ".TOM", "6150", 307},
        {"README", "", "", 0},
    };
    for (const auto& c : cases) {
        // For a name without a kind, KindOfName() still gives a value the three lookups accept;
        // they answer with empty texts and bitmap 0.
        const int kind = CDataCapture::KindOfName(c.name);
        EXPECT_EQ(CDataCapture::KindTest(kind), c.test) << c.name;
        EXPECT_EQ(CDataCapture::KindCollectionName(kind), c.collection) << c.name;
        EXPECT_EQ(CDataCapture::KindBitmap(kind), c.bitmap) << c.name;
    }
}

// Two files with the same collection name are not merged. The overall file is deleted after its
// conversion, while the logged file stays in the folder.
TEST_F(DataCaptureTest, OverallAndLoggedFilesOfOneMeterBecomeTwoCollections)
{
    Register(".ALL");
    Register(".L_R");
    Put("6105.ALL");
    Put("6105.L_R");
    EXPECT_TRUE(Import("6105.ALL 6105.L_R "));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6105", "6105"}));
    EXPECT_FALSE(Left("6105.ALL"));
    EXPECT_TRUE(Left("6105.L_R"));
    ASSERT_EQ(m_requests.size(), 2u);
    // The overall file is opened by the import and has no shared header; the logged file gets one.
    EXPECT_TRUE(m_requests[0].file != nullptr);
    EXPECT_EQ(m_requests[0].info, nullptr);
    EXPECT_EQ(m_requests[1].file, nullptr);
    EXPECT_NE(m_requests[1].info, nullptr);
    EXPECT_EQ(m_requests[1].path, (m_download / "6105.L_R").string());
    // Only the last result is opened at the end, and it is scrolled into view.
    EXPECT_EQ(m_opened, (std::vector<std::string>{"6105.L_R"}));
    ASSERT_NE(FirstVisible(), nullptr);
    EXPECT_EQ(FirstVisible()->GetName(), "6105.L_R");
    EXPECT_TRUE(Messages().empty());
    const std::string dump = importdump::Dump(m_bucket);
    EXPECT_NE(dump.find("collection \"6105\" bitmap 138 138\n  header none\n  document \"6105.ALL\""),
              std::string::npos)
        << dump;
}

// "6105.ALL" fails for want of the closing blank and "  " because its first name is empty. The
// lists run against one bucket, so anything wrongly converted would still show in the next round.
TEST_F(DataCaptureTest, ListsWithoutACompleteNameConvertNothing)
{
    Register(".ALL");
    Put("6105.ALL");
    for (const char* list : {"", "6105.ALL", "  "}) {
        EXPECT_FALSE(Import(list)) << list;
        EXPECT_TRUE(Collections().empty());
        EXPECT_TRUE(Left("6105.ALL"));
        EXPECT_TRUE(m_opened.empty());
    }
}

// Two blanks in a row leave an empty name between them, which ends the list as its end does: the names
// after it are not converted, and what was converted before it is opened. (The transfer wizard lists
// only the plain names it fetched, each with its blank, so its lists hold no empty name.)
TEST_F(DataCaptureTest, AnEmptyNameInTheListEndsTheImport)
{
    Register(".ALL");
    Register(".OVL");
    Put("6105.ALL");
    Put("6117.OVL");
    EXPECT_TRUE(Import("6105.ALL  6117.OVL "));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6105"}));
    EXPECT_FALSE(Left("6105.ALL"));
    EXPECT_TRUE(Left("6117.OVL"));
    EXPECT_EQ(m_opened, (std::vector<std::string>{"6105.ALL"}));
}

// Each import command makes its own dispatcher, which may be held and destroyed through a base; the
// commands answer nothing (what was made is asked for after).
TEST(DataCapture, ItsDestructorIsVirtualAndTheCommandsAnswerNothing)
{
    EXPECT_TRUE(std::has_virtual_destructor_v<CDataCapture>);
    // The null pointer is never followed: decltype does not evaluate its operand, so the calls
    // below are only checked for their type.
    CDataCapture* capture = nullptr;
    EXPECT_TRUE(std::is_void_v<decltype(capture->ImportViaRS232(nullptr, true))>);
    EXPECT_TRUE(std::is_void_v<decltype(capture->ImportFromPCCard(nullptr, true))>);
    EXPECT_TRUE(std::is_void_v<decltype(capture->ImportFromApplications(nullptr, true))>);
}

// One list holds a silent failure, a failure the converter reported and a success, which shows
// that a failed conversion does not stop the names after it.
TEST_F(DataCaptureTest, AFailedConversionLeavesNoCollectionKeepsItsFileAndNamesIt)
{
    Register(".M32", Outcome::null);
    Register(".M33", Outcome::reportedNull);
    Register(".M34");
    Put("A.M32");
    Put("B.M33");
    Put("C.M34");
    EXPECT_TRUE(Import("A.M32 B.M33 C.M34 "));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6118"}));
    EXPECT_TRUE(Left("A.M32"));
    EXPECT_TRUE(Left("B.M33"));
    EXPECT_FALSE(Left("C.M34"));
    // A converter that told the user itself gets no second message.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Unexpected file format in file: A.M32", "own message"}));
    EXPECT_EQ(m_opened, (std::vector<std::string>{"C.M34"}));
}

TEST_F(DataCaptureTest, AStorageFailureEndsTheImportWithItsName)
{
    Register(".M33", Outcome::storageFailure);
    Register(".M34");
    Put("A.M34");
    Put("B.M33");
    Put("C.M34");
    Import("A.M34 B.M33 C.M34 ");
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6118"}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Not enough memory. Cannot import B.M33"}));
    EXPECT_FALSE(Left("A.M34"));
    EXPECT_TRUE(Left("B.M33"));
    EXPECT_TRUE(Left("C.M34"));
    // Two requests, for A.M34 and B.M33, show that the converter for C.M34 was not called.
    EXPECT_EQ(m_requests.size(), 2u);
    // The MEASUREMENTS node is shown instead of the earlier result.
    EXPECT_EQ(m_opened, (std::vector<std::string>{m_bucket->GetName()}));
    EXPECT_EQ(FirstVisible(), m_bucket);
}

// A file exception while a downloaded file is converted ends the command with the exception's message:
// the half-built collection goes, what was converted before stays, and the later files stay where they are.
TEST_F(DataCaptureTest, AFileExceptionEndsTheCommandWithoutTheHalfBuiltCollection)
{
    Register(".M33", Outcome::streamFailure);
    Register(".M34");
    Put("A.M34");
    Put("B.M33");
    Put("C.M34");
    // The test goes through the menu command instead of Import(), because it is the command that
    // ends with the exception's message. The wizard hook supplies the folder and list that a
    // transfer would have produced.
    CDataCapture::Register();
    CDataCapture::s_runTransferWizard = [this](CDataCapture::Download& download) {
        download.folder = m_download.string();
        download.list = "A.M34 B.M33 C.M34 ";
        return true;
    };
    EXPECT_TRUE(m_bucket->OnCmdMsg(CMeasurementBucket::ID_IMPORT_RS232, platform::CN_COMMAND, nullptr));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6118"}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("\"Grown\" could not be used"), std::string::npos) << Messages()[0];
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_FALSE(Left("A.M34"));
    EXPECT_TRUE(Left("B.M33"));
    EXPECT_TRUE(Left("C.M34"));
    EXPECT_TRUE(m_opened.empty()) << "the import ended before its end";
}

TEST_F(DataCaptureTest, AFileThatDoesNotOpenEndsTheImportThere)
{
    Register(".D22");
    Put("A.D22");
    Put("C.D22");
    Import("A.D22 B.D22 C.D22 ");
    EXPECT_EQ(Collections(), (std::vector<std::string>{"8322"}));
    EXPECT_FALSE(Left("A.D22"));
    EXPECT_TRUE(Left("C.D22"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Cannot open file: B.D22"}));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(DataCaptureTest, AKindWithoutConverterIsReportedAndKept)
{
    Register(".ALL");
    ConverterRegistry::Unregister(".D22");
    Put("X.D22");
    Put("6105.ALL");
    EXPECT_TRUE(Import("X.D22 6105.ALL "));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No converter for files of this kind yet: X.D22"}));
    EXPECT_TRUE(Left("X.D22"));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6105"}));
}

// The first five names end in ".ALL", which has a converter here, so it is the check of the name
// and not a missing kind that must stop them. OUT.ALL and sub/IN.ALL really exist, so a name let
// through would delete a file the test can miss.
TEST_F(DataCaptureTest, NamesThatLeaveTheDownloadFolderAreSkipped)
{
    Register(".ALL");
    testenv::WriteFileBytes(m_dir.path() / "OUT.ALL", "outside");
    fs::create_directories(m_download / "sub");
    Put("sub/IN.ALL");
    Put("OK.ALL");
    Import("../OUT.ALL sub/IN.ALL sub\\IN.ALL C:OUT.ALL \x01X.ALL .. OK.ALL ");
    EXPECT_TRUE(fs::exists(m_dir.path() / "OUT.ALL"));
    EXPECT_TRUE(Left("sub/IN.ALL"));
    EXPECT_FALSE(Left("OK.ALL"));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6105"}));
    const auto messages = Messages();
    // One message for each of the six refused names; OK.ALL, the seventh, is converted without
    // one.
    ASSERT_EQ(messages.size(), 6u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Skipped a name that is not a plain file name: ../OUT.ALL");
}

// The companions are written in mixed letter case and still have to go with JOB1.TOM. The request
// carries the name without its extension, "JOB1", and LOG.S1D reaches the ".S3" converter marked
// as extended.
TEST_F(DataCaptureTest, FrequencyAnalysisFilesGoWithTheirCompanions)
{
    Register(".TOM");
    Register(".S3");
    for (const char* name : {"JOB1.TOM", "JOB1.top", "JOB1.PRS", "job1.prp", "LOG.S1D"})
        Put(name);
    EXPECT_TRUE(Import("JOB1.TOM LOG.S1D "));
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[0].name, "JOB1");
    EXPECT_TRUE(m_requests[1].extended);
    EXPECT_TRUE(fs::is_empty(m_download));
}

TEST_F(DataCaptureTest, AMeasurementWithDotsInItsNameTakesOnlyItsOwnCompanionsAway)
{
    // "B.C.TOM" goes with "B.C.TOP", "B.C.PRS" and "B.C.PRP"; the files of "B.TOM", downloaded beside
    // it and not converted, stay.
    Register(".TOM");
    for (const char* name : {"B.C.TOM", "B.C.TOP", "B.C.PRS", "b.c.prp", "B.TOM", "B.TOP", "B.PRS", "B.PRP"})
        Put(name);
    // Only the last extension may be cut off. Cutting "B.C.TOM" at its first dot would give "B"
    // and take away the companions of the other measurement.
    EXPECT_TRUE(Import("B.C.TOM "));
    ASSERT_EQ(m_requests.size(), 1u);
    for (const char* name : {"B.C.TOM", "B.C.TOP", "B.C.PRS", "b.c.prp"})
        EXPECT_FALSE(Left(name)) << name;
    for (const char* name : {"B.TOM", "B.TOP", "B.PRS", "B.PRP"})
        EXPECT_TRUE(Left(name)) << name;
}

// The folder holds five files and the converter names two of them in jobFiles, yet the whole
// folder has to be gone afterwards.
TEST_F(DataCaptureTest, AJobFolderIsRemovedByItsPathAfterItsConversion)
{
    Register(".SI");
    const fs::path job = m_download / "HALL.SI";
    fs::create_directories(job);
    for (const char* name : {"HALL.STP", "tree.srf", "result.dat", "SEG1.DAT", "SEG2.DAT"})
        testenv::WriteFileBytes(job / name, "x");
    m_registered.push_back(".SI");
    ConverterRegistry::Register(".SI", [](ConvertRequest& request) -> CInstrumentDoc* {
        request.jobFiles = "SEG1.DAT SEG2.DAT ../../escape ";
        return new CTotalDoc(22, request.collection, "Hall");
    });
    testenv::WriteFileBytes(m_dir.path() / "escape", "kept");
    EXPECT_TRUE(Import("HALL.SI "));
    EXPECT_FALSE(fs::exists(job));
    EXPECT_TRUE(fs::exists(m_dir.path() / "escape"));
    // A job is opened at once and is not the last result opened at the end.
    EXPECT_EQ(m_opened, (std::vector<std::string>{"Hall"}));
}

#ifdef IMPORT_DUMP
// Needs no fixture, as the tool runs in a process of its own with the program's converters. Three
// bytes are not a valid .OVL file, so the dump holds the message and no collection, and the tool
// still exits with 0.
TEST(ImportDumpTool, PrintsWhatTheImportMadeAndTheMessages)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir / "X.OVL", "abc");
    const std::string command =
        std::string(IMPORT_DUMP) + " " + (dir / "X.OVL").string() + " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(testenv::ReadFileBytes(dir / "out.txt"), "messages\n  \"Unexpected file format in file: X.OVL\"\n");
    // The file given stays where it was.
    EXPECT_TRUE(fs::exists(dir / "X.OVL"));
}
#endif

// Compares the complete dump, so a change in its format shows here first. The text field checks
// the escaping of quotes and line ends; the numbers check that 40.5, -327.0 and 0.1 come out as
// 40.5, -327 and 0.1.
TEST_F(DataCaptureTest, TheDumpShowsHeaderParametersHistoriesAndMarkersWhole)
{
    m_registered.push_back(".M33");
    ConverterRegistry::Register(".M33", [](ConvertRequest& request) -> CInstrumentDoc* {
        request.info->InstrumentCode = 1;
        request.info->ApplicationCode = 5;
        request.info->SetText(fnInstrument, "6118");
        request.info->SetText(fnLocation, "a \"quoted\"\r\nplace");
        request.info->SetTime(fnStartTime, CZRTime(2024, 3, 5, 14, 22, 33, 250));
        auto* doc = new CProfileDoc(4, request.collection, "Profile", 136, 136);
        // Ties the filled header to the document; the request's info is used without a null check
        // because this kind gets a shared header.
        doc->SetMeasurementInfo(request.info);
        CInstrumentData& data = *doc->GetInstrumentData();
        // Three samples, matching the three history values set below and the "history 3" in the
        // expected text.
        data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3));
        CParamDesc* levels = data.AddParam(CParamDef(15, 2, 3), CParamDesc::pkHistory, CParamDesc::pskNumber);
        // The history has as many elements as the number of samples says.
        const double levels3[] = {40.5, -327.0, 0.1};
        for (int i = 0; i < 3; ++i)
            data.SetHistoryNumber(levels, levels3[i], i);
        auto markers = std::make_unique<CMarkerList>();
        markers->Insert(CRange(1, 2, "loud"));
        data.SetMarkerList(7, std::move(markers));
        return doc;
    });
    Put("A.M33");
    ASSERT_TRUE(Import("A.M33 "));
    // Parameters given with one or three numbers are printed with all seven: CParamDef(12) appears
    // as (12,0,0,2,-327,-327,-327), the rest being defaults.
    EXPECT_EQ(importdump::Dump(m_bucket), "collection \"6118\" bitmap 307 307\n"
                                          "  header instrument-kind 1 application-kind 5\n"
                                          "    field 0 text \"6118\"\n"
                                          "    field 2 text \"a \\\"quoted\\\"\\r\\nplace\"\n"
                                          "    field 17 time 2024-03-05 14:22:33.250\n"
                                          "  document \"Profile\" class CProfileDoc kind 4 bitmap 136 136\n"
                                          "    param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 3\n"
                                          "    param (15,2,3,2,-327,-327,-327) kind 1 sub-kind 5 history 3\n"
                                          "      0 40.5\n"
                                          "      1 -327\n"
                                          "      2 0.1\n"
                                          "    markers 7 \"\" 1\n"
                                          "      range 1 2 \"loud\"\n");
}
