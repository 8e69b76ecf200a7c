// The project document and its compound file: new, save, open, the "Contents" layout, the summary
// information as other readers see it, attached files with their ".EMB" folder, and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/clock.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/project/project_test_helpers.h"
#include "tests/support/file_faults.h"
#include "tests/support/opened_files.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"
#include "values/time_locale.h"
#include "values/zr_time.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> StreamBytes(const fs::path& file, const std::string& stream)
{
    std::shared_ptr<platform::CompoundStorage> root;
    if (platform::StorageFailed(platform::OpenCompoundFile(file.string(), platform::STGM_READ, &root)))
        return {};
    std::shared_ptr<platform::CompoundStream> s;
    if (platform::StorageFailed(
            root->OpenStream(stream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &s)))
        return {};
    std::vector<std::uint8_t> bytes(s->GetLength());
    s->Read(bytes.data(), bytes.size());
    return bytes;
}

// A compound file with the given streams.
void WriteCompoundFile(const fs::path& file,
                       const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& streams)
{
    std::shared_ptr<platform::CompoundStorage> root;
    ASSERT_TRUE(platform::StorageSucceeded(platform::CreateCompoundFile(
        file.string(), platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_TRANSACTED, &root)));
    for (auto& [name, bytes] : streams) {
        std::shared_ptr<platform::CompoundStream> s;
        ASSERT_TRUE(platform::StorageSucceeded(root->CreateStream(
            name, platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &s)));
        s->Write(bytes.data(), bytes.size());
    }
    ASSERT_TRUE(platform::StorageSucceeded(root->Commit()));
}

// One line per node: depth, name, expanded flag.
std::string Outline(CTreeItem* node, int depth = 0)
{
    if (!node)
        return {};
    std::string text = std::string(depth * 2, ' ') + node->GetName() +
                       ((node->GetItemState(platform::TVIS_EXPANDED) != 0) ? " +" : "") + "\n";
    for (CTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        text += Outline(c, depth + 1);
    return text;
}

void PutDword(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutWord(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutString(std::vector<std::uint8_t>& out, const std::string& s)
{
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
void PutClass(std::vector<std::uint8_t>& out, std::uint16_t schema, const std::string& name)
{
    PutWord(out, 0xFFFF);
    PutWord(out, schema);
    PutWord(out, static_cast<std::uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}
void PutFramePosition(std::vector<std::uint8_t>& out)
{
    PutDword(out, 1);
    PutDword(out, 1);
    PutDword(out, 44);
    for (int i = 0; i < 10; ++i)
        PutDword(out, 0);
}

// The message of a file whose contents cannot be read.
std::string InvalidFormat(const fs::path& file)
{
    return LoadResourceString(61709) + "\n" + file.string() + " is damaged, or it is not a project file.";
}

class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCurrentPrompts(&m_prompts); }
    void TearDown() override
    {
        if (CMainDoc* open = GetMainApp().m_pOpenProject)
            open->OnCloseDocument();
        platform::SetCurrentPrompts(nullptr);
    }
    // A new project with rec.wav attached, saved at site: its copy is site's .EMB folder's rec.wav.
    void SaveWithARecording(CMainDoc& doc, const fs::path& site, int& id)
    {
        testenv::WriteFileBytes(m_dir / "rec.wav", "recording");
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        id = doc.AddAttachedFile(CAttachedFile("rec.wav", 0, 1, (m_dir / "rec.wav").string()));
        ASSERT_TRUE(doc.OnSaveDocument(site.string())) << ::testing::PrintToString(Messages());
        ASSERT_EQ(doc.FindAttachedFile(id)->GetLocation(),
                  (site.parent_path() / (site.stem().string() + ".EMB") / "rec.wav").string());
    }
    // A new project with a collection "Site A" (expanded MEASUREMENTS) and a summary.
    std::unique_ptr<CMainDoc> MakeProject()
    {
        auto doc = std::make_unique<CMainDoc>();
        doc->m_bAutoDelete = false;
        EXPECT_TRUE(doc->OnNewDocument());
        CProjectRoot* root = doc->GetProjectRoot();
        new CZRViewCollection(root->GetMeasurementBucket(), "Site A", 782, 782);
        new CZRViewCollection(root->GetMeasurementBucket(), "Site B", 307, 307);
        root->GetMeasurementBucket()->Expand(platform::TVE_EXPAND);
        CProjectProperties p = root->GetProperties();
        p.title = "Harbour survey";
        p.author = "Field team";
        p.subject = "Night noise";
        p.comments = "first line\r\n\r\nsecond line";
        root->ApplyProperties(p);
        return doc;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            if (asked.kind == platform::ScriptedPrompts::Kind::Message)
                texts.push_back(asked.text);
        return texts;
    }

    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
};

} // namespace

TEST_F(ProjectFileTest, ANewProjectHasItsRootWithTheMeasurementsNode)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    CProjectRoot* root = doc.GetProjectRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Outline(root), "Untitled +\n  Measurements\n");
    EXPECT_EQ(root->FindMeasurementBucket(), root->GetMeasurementBucket());
    EXPECT_EQ(root->GetSummaryInfo()->GetRevNum(), "0");
    EXPECT_EQ(root->GetSummaryInfo()->GetNumPages(), "1");
    EXPECT_EQ(root->GetSummaryInfo()->GetAppName(), CProjectRoot::ApplicationName());
    EXPECT_EQ(CMainDoc::GetProjectFlag(), 1);
    EXPECT_EQ(doc.GetTimeOffset(), CMainDoc::LocalTimeZoneOffset());
}

TEST_F(ProjectFileTest, SavingAndOpeningGivesTheSameTreeAndSummary)
{
    auto doc = MakeProject();
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetProjectRoot()->GetSummaryInfo()->GetRevNum(), "1");
    const std::string outline = Outline(doc->GetProjectRoot());
    EXPECT_EQ(outline, "Harbour survey +\n  Measurements +\n    Site A\n    Site B\n");
    doc.reset(); // the file is open for writing until then

    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument(file.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(reopened.IsModified());
    EXPECT_EQ(Outline(reopened.GetProjectRoot()), outline);
    CSummaryInfo* summary = reopened.GetProjectRoot()->GetSummaryInfo();
    EXPECT_EQ(summary->GetTitle(), "Harbour survey");
    EXPECT_EQ(summary->GetAuthor(), "Field team");
    EXPECT_EQ(summary->GetLastAuthor(), "Field team");
    EXPECT_EQ(summary->GetSubject(), "Night noise");
    EXPECT_EQ(summary->GetRevNum(), "1");
    auto rows = summary->GetTextRows();
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"first line", "second line"}));

    // A second save counts the revision on.
    ASSERT_TRUE(reopened.OnSaveDocument(file.string()));
    EXPECT_EQ(reopened.GetProjectRoot()->GetSummaryInfo()->GetRevNum(), "2");
}

TEST_F(ProjectFileTest, ContentsOfANewProjectHasTheStoredLayout)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    const fs::path file = m_dir / "empty.phn";
    ASSERT_TRUE(doc.OnSaveDocument(file.string()));

    std::vector<std::uint8_t> expected;
    PutDword(expected, 0);      // OLE items
    PutDword(expected, 3);      // version
    PutDword(expected, 0x3790); // magic
    PutDword(expected, 0);      // attached files
    PutDword(expected, static_cast<std::uint32_t>(CMainDoc::LocalTimeZoneOffset()));
    PutClass(expected, 3, "CProjectRoot"); // index 1, the root object 2, its observer 3
    PutDword(expected, 6);
    PutDword(expected, platform::TVIS_EXPANDED | platform::TVIS_EXPANDEDONCE);
    PutString(expected, "Untitled");
    PutString(expected, "Untitled");
    PutDword(expected, 133);
    PutDword(expected, 132);
    PutDword(expected, 1);
    PutClass(expected, 1, "CMeasurementBucket"); // index 4, the node 5, its observer 6
    PutDword(expected, 6);
    PutDword(expected, 0);
    PutString(expected, "Measurements");
    PutString(expected, "Measurements");
    PutDword(expected, 134);
    PutDword(expected, 135);
    PutDword(expected, 0);
    PutFramePosition(expected);
    PutFramePosition(expected); // the root's
    PutDword(expected, 1);      // links of the MEASUREMENTS node
    PutDword(expected, 0);
    PutDword(expected, 1); // links of the root
    PutDword(expected, 0);
    PutWord(expected, 5); // the MEASUREMENTS node again, by reference
    PutDword(expected, 17);
    PutDword(expected, 1); // project flag
    EXPECT_EQ(StreamBytes(file, "Contents"), expected);
}

TEST_F(ProjectFileTest, AnIndependentReaderSeesTheStreamsAndTheSummary)
{
    if (!fs::exists("/usr/bin/python3") ||
        std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-olefile is not installed";
    auto doc = MakeProject();
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    const fs::path out = m_dir / "olefile.txt";
    const std::string script =
        "import olefile,sys\n"
        "f=olefile.OleFileIO(sys.argv[1])\n"
        "print(sorted('/'.join(e) for e in f.listdir()))\n"
        "m=f.get_metadata()\n"
        "print(m.title.decode('cp1252'), m.author.decode('cp1252'), m.revision_number.decode('cp1252'),"
        " m.creating_application.decode('cp1252'), sep='|')\n";
    std::ofstream(m_dir / "read.py") << script;
    const std::string command = "/usr/bin/python3 " + (m_dir / "read.py").string() + " " + file.string() +
                                " > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testenv::ReadFileBytes(out);
    EXPECT_EQ(testenv::ReadFileBytes(out),
              "['\\x05SummaryInformation', 'Contents']\nHarbour survey|Field team|1|" +
                  CProjectRoot::ApplicationName() + "\n");
}

TEST_F(ProjectFileTest, OnlyOneProjectIsOpenAndCancelKeepsTheModifiedOne)
{
    auto saved = MakeProject();
    const fs::path other = m_dir / "other.phn";
    ASSERT_TRUE(saved->OnSaveDocument(other.string()));
    saved.reset();

    CMainDoc* first = CMainDoc::NewProject();
    ASSERT_NE(first, nullptr);
    first->GetProjectRoot()->Rename("Changed", true);
    ASSERT_TRUE(first->IsModified());

    m_prompts.AnswerMessage(IDCANCEL);
    EXPECT_EQ(CMainDoc::OpenProject(other.string()), nullptr);
    EXPECT_EQ(GetMainApp().m_pOpenProject, first);
    EXPECT_EQ(first->GetProjectRoot()->GetName(), "Changed");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Save changes"), std::string::npos);

    m_prompts.AnswerMessage(IDNO);
    CMainDoc* second = CMainDoc::OpenProject(other.string());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetMainApp().m_pOpenProject, second);
    EXPECT_EQ(GetOpenAttachedFileList(), second);
    EXPECT_EQ(second->GetProjectRoot()->GetName(), "Harbour survey");
}

TEST_F(ProjectFileTest, TheEmbeddedFolderIsNamedAfterTheProjectFile)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    struct Case {
        std::string path, folder;
    };
    for (const Case& c : {Case{"/data/site1.phn", "/data/site1.EMB"}, Case{"/data/site1", "/data/site1.EMB"},
                          Case{"/data/site2", "/data/site2.EMB"}, Case{"/data/a.b.phn", "/data/a.b.EMB"},
                          Case{"/data/x.EMB", "/data/x.EMB.EMB"}}) {
        ASSERT_TRUE(doc.OnSaveDocument((m_dir / "scratch.phn").string()));
        EXPECT_EQ(doc.GetEmbeddedFolder(), (m_dir / "scratch.EMB").string());
        // The folder is derived from the project's path alone (a save to these paths fails, and a
        // failed save leaves the project's path as it was).
        EXPECT_EQ(CMainDoc::EmbeddedFolderOf(c.path), c.folder) << c.path;
    }
}

TEST_F(ProjectFileTest, AttachedFilesGetIdsInTheGapsAndAreSharedWhenEqual)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("a.wav", 0, 1, "/x/a.wav")), 1);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("a.wav", 0, 1, "/x/a.wav")), 1);
    EXPECT_EQ(doc.FindAttachedFile(1)->GetRefCount(), 2);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("a.wav", 500, 1, "/x/a.wav")), 2);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("c.wav", 0, 1, "/x/c.wav")), 3);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("d.wav", 0, 1, "/x/d.wav")), 4);
    doc.ReleaseAttachedFile(3);
    doc.ReleaseAttachedFile(2);
    ASSERT_TRUE(doc.OnSaveDocument((m_dir / "ids.phn").string())); // drops the unreferenced 2 and 3
    EXPECT_EQ(doc.FindAttachedFile(2), nullptr);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("e.wav", 0, 1, "/x/e.wav")), 2);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("f.wav", 0, 1, "/x/f.wav")), 3);
    EXPECT_EQ(doc.AddAttachedFile(CAttachedFile("g.wav", 0, 1, "/x/g.wav")), 5);
}

TEST_F(ProjectFileTest, TwoFilesOfTheSameNameGetCopiesOfTheirOwn)
{
    fs::create_directories(m_dir / "one");
    fs::create_directories(m_dir / "two");
    testenv::WriteFileBytes(m_dir / "one" / "rec.wav", "first recording");
    testenv::WriteFileBytes(m_dir / "two" / "rec.wav", "second recording");
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    int a = doc.AddAttachedFile(CAttachedFile("rec.wav", 0, 1, (m_dir / "one" / "rec.wav").string()));
    int a2 = doc.AddAttachedFile(CAttachedFile("rec.wav", 700, 1, (m_dir / "one" / "rec.wav").string()));
    int b = doc.AddAttachedFile(CAttachedFile("rec.wav", 0, 1, (m_dir / "two" / "rec.wav").string()));
    ASSERT_TRUE(doc.OnSaveDocument((m_dir / "site").string())) << ::testing::PrintToString(Messages());

    const std::string la = doc.FindAttachedFile(a)->GetLocation(),
                      lb = doc.FindAttachedFile(b)->GetLocation();
    EXPECT_EQ(la, (m_dir / "site.EMB" / "rec.wav").string());
    EXPECT_EQ(doc.FindAttachedFile(a2)->GetLocation(), la); // the same file shares its copy
    EXPECT_NE(la, lb);
    EXPECT_EQ(fs::path(lb).parent_path(), m_dir / "site.EMB");
    EXPECT_EQ(testenv::ReadFileBytes(la), "first recording");
    EXPECT_EQ(testenv::ReadFileBytes(lb), "second recording");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ProjectFileTest, NamesAndLocationsFromAFileNeverReachOutsideTheFolder)
{
    const fs::path victim = m_dir / "victim.txt";
    testenv::WriteFileBytes(victim, "keep me");
    const fs::path project = m_dir / "p.phn";
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        // A name with a path separator is never used for a copy: the entry keeps its location.
        doc.AddAttachedFile(CAttachedFile("../victim.txt", 0, 1, victim.string()));
        doc.AddAttachedFile(CAttachedFile("sub/x.txt", 0, 1, victim.string()));
        doc.AddAttachedFile(CAttachedFile("victim.txt", 0, 1, victim.string()));
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
        EXPECT_EQ(doc.FindAttachedFile(1)->GetLocation(), victim.string());
        EXPECT_EQ(doc.FindAttachedFile(2)->GetLocation(), victim.string());
        EXPECT_FALSE(fs::exists(m_dir / "sub"));
    }
    // Read back, nothing references the entries: the save offers to delete them, and the answer
    // Yes deletes only the copy inside p.EMB.
    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument(project.string()));
    ASSERT_EQ(reopened.GetAttachedFiles().size(), 3u);
    for (int i = 0; i < 3; ++i)
        m_prompts.AnswerMessage(IDYES);
    ASSERT_TRUE(reopened.OnSaveDocument(project.string()));
    EXPECT_EQ(testenv::ReadFileBytes(victim), "keep me");
    EXPECT_FALSE(fs::exists(m_dir / "p.EMB" / "victim.txt"));
    EXPECT_TRUE(reopened.GetAttachedFiles().empty());
}

TEST_F(ProjectFileTest, AFailedCommitDeletesNothing)
{
    testenv::WriteFileBytes(m_dir / "a.wav", "sound");
    const fs::path project = m_dir / "p.phn";
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.AddAttachedFile(CAttachedFile("a.wav", 0, 1, (m_dir / "a.wav").string()));
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
    }
    const fs::path copy = m_dir / "p.EMB" / "a.wav";
    ASSERT_TRUE(fs::exists(copy));
    const std::string before = testenv::ReadFileBytes(project);

    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(project.string()));
    doc.GetRootStorage()->SetCommitWriteHook([](std::uint64_t) { return false; });
    EXPECT_FALSE(doc.OnSaveDocument(project.string()));
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(testenv::ReadFileBytes(project), before);
    ASSERT_EQ(doc.GetAttachedFiles().size(), 1u);
    EXPECT_EQ(doc.GetAttachedFiles()[0]->GetLocation(), copy.string());
    ASSERT_EQ(Messages().size(), 1u) << "the failure is reported, nobody is asked to delete";

    // The same save succeeds once the disk takes it, and only then the copy goes.
    doc.GetRootStorage()->SetCommitWriteHook(nullptr);
    m_prompts.AnswerMessage(IDYES);
    ASSERT_TRUE(doc.OnSaveDocument(project.string()));
    EXPECT_FALSE(fs::exists(copy));
}

// An attachment whose copy into the embedded-files folder fails (the disk takes no file that large)
// keeps its source location in the saved project: the reopened project still finds its bytes. It
// stays to be copied, and a later save copies it; nothing half-copied is left in the folder.
TEST_F(ProjectFileTest, AnAttachmentWhoseCopyFailsKeepsItsSourceUntilASaveCopiesIt)
{
    const fs::path source = m_dir / "rec.wav", project = m_dir / "p.phn", copy = m_dir / "p.EMB" / "rec.wav";
    const std::string sound(256 * 1024, 's');
    testenv::WriteFileBytes(source, sound);
    auto doc = MakeProject();
    const int id = doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, source.string()));
    {
        const testenv::FileSizeLimit limit(128 * 1024); // the project fits, the recording does not
        ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    }
    ASSERT_EQ(Messages().size(), 1u) << ::testing::PrintToString(Messages());
    EXPECT_NE(Messages()[0].find(std::strerror(EFBIG)), std::string::npos) << Messages()[0];
    EXPECT_NE(Messages()[0].find(source.string()), std::string::npos) << Messages()[0];
    EXPECT_EQ(doc->FindAttachedFile(id)->GetLocation(), source.string());
    EXPECT_FALSE(fs::exists(copy));
    doc.reset();

    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument(project.string()));
    ASSERT_EQ(reopened.GetAttachedFiles().size(), 1u);
    EXPECT_EQ(reopened.GetAttachedFiles()[0]->GetLocation(), source.string());
    EXPECT_EQ(testenv::ReadFileBytes(reopened.GetAttachedFiles()[0]->GetLocation()), sound);

    // The next save, with room for it, makes the copy and names it.
    ASSERT_TRUE(reopened.AddAttachedFileReference(id));
    reopened.SetModifiedFlag(true);
    ASSERT_TRUE(reopened.OnSaveDocument(project.string()));
    EXPECT_EQ(reopened.FindAttachedFile(id)->GetLocation(), copy.string());
    EXPECT_EQ(testenv::ReadFileBytes(copy), sound);
    EXPECT_EQ(Messages().size(), 1u) << ::testing::PrintToString(Messages());
}

// A save whose commit fails removes the copies it made for it, and its entries keep their sources;
// the save that succeeds makes them.
TEST_F(ProjectFileTest, AFailedCommitRemovesTheCopiesItsSaveMade)
{
    const fs::path source = m_dir / "a.wav", project = m_dir / "p.phn", copy = m_dir / "p.EMB" / "a.wav";
    testenv::WriteFileBytes(source, "sound");
    auto doc = MakeProject();
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    const int id = doc->AddAttachedFile(CAttachedFile("a.wav", 0, 1, source.string()));
    doc->GetRootStorage()->SetCommitWriteHook([](std::uint64_t) { return false; });
    EXPECT_FALSE(doc->OnSaveDocument(project.string()));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(doc->FindAttachedFile(id)->GetLocation(), source.string());
    doc->GetRootStorage()->SetCommitWriteHook(nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    EXPECT_EQ(doc->FindAttachedFile(id)->GetLocation(), copy.string());
    EXPECT_EQ(testenv::ReadFileBytes(copy), "sound");
}

// An embedded-files folder that other users may write is refused, named once, and the attachments
// keep their sources (the reopened project reads them); a folder the program makes is 0755 and a
// copy no other user may write, whatever the umask (000 and 077 tried).
TEST_F(ProjectFileTest, TheEmbeddedFolderIsClosedToOthersWhateverTheUmask)
{
    const fs::path source = m_dir / "rec.wav";
    testenv::WriteFileBytes(source, "recording");
    fs::permissions(source, fs::perms(0666));
    const mode_t mask = ::umask(0);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{mask};

    // Made by the save, under umask 000 and 077.
    for (const mode_t made : {0000, 0077}) {
        ::umask(made);
        const std::string name = "made" + std::to_string(made);
        auto doc = MakeProject();
        const int id = doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, source.string()));
        ASSERT_TRUE(doc->OnSaveDocument((m_dir / (name + ".phn")).string()));
        const fs::path folder = m_dir / (name + ".EMB");
        EXPECT_EQ(doc->FindAttachedFile(id)->GetLocation(), (folder / "rec.wav").string());
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(folder / "rec.wav").permissions(), fs::perms(0644));
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    }
    ::umask(0);
    // Found open to others: 0777, or (as root, who can give it another user's group) 02775.
    int n = 0;
    for (const mode_t mode : {0777, 02775}) {
        if (mode == 02775 && ::geteuid() != 0) {
            std::printf("note: a folder of another account's group is not tried: only root can give one "
                        "(run as root to give it nobody's group)\n");
            continue;
        }
        const std::string name = "open" + std::to_string(++n);
        const fs::path folder = m_dir / (name + ".EMB"), project = m_dir / (name + ".phn");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (mode == 02775) {
            ASSERT_EQ(::chown(folder.c_str(), uid_t(-1), 65534), 0); // nobody's group
        }
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        const std::size_t before = Messages().size();
        {
            auto doc = MakeProject();
            doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, source.string()));
            doc->AddAttachedFile(CAttachedFile("again.wav", 0, 1, source.string()));
            ASSERT_TRUE(doc->OnSaveDocument(project.string()));
            for (const auto& f : doc->GetAttachedFiles())
                EXPECT_EQ(f->GetLocation(), source.string());
        }
        ASSERT_EQ(Messages().size(), before + 1) << ::testing::PrintToString(Messages());
        EXPECT_NE(Messages().back().find("\"" + folder.string() + "\""), std::string::npos)
            << Messages().back();
        EXPECT_NE(Messages().back().find("other users may write it"), std::string::npos) << Messages().back();
        EXPECT_TRUE(fs::is_empty(folder));
        CMainDoc reopened;
        reopened.m_bAutoDelete = false;
        ASSERT_TRUE(reopened.OnOpenDocument(project.string()));
        ASSERT_EQ(reopened.GetAttachedFiles().size(), 2u);
        EXPECT_EQ(testenv::ReadFileBytes(reopened.GetAttachedFiles()[0]->GetLocation()), "recording");
    }
}

// The removal of copies nothing refers to never takes a file that an entry in use still names: here
// the source an attachment whose copy failed keeps, which is another entry's copy.
TEST_F(ProjectFileTest, AKeptSourceLocationIsNeverDeletedAsAnUnreferencedCopy)
{
    const fs::path source = m_dir / "x.wav", project = m_dir / "p.phn", copy = m_dir / "p.EMB" / "x.wav";
    const std::string sound(256 * 1024, 'x');
    testenv::WriteFileBytes(source, sound);
    auto doc = MakeProject();
    const int first = doc->AddAttachedFile(CAttachedFile("x.wav", 0, 1, source.string()));
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    ASSERT_EQ(doc->FindAttachedFile(first)->GetLocation(), copy.string());
    // The copy itself attached under another name; its own copy cannot be made.
    const int second = doc->AddAttachedFile(CAttachedFile("y.wav", 0, 1, copy.string()));
    doc->ReleaseAttachedFile(first);
    int asked = 0;
    testenv::KeepValue keep(CMainDoc::s_askDeleteEmbedded);
    CMainDoc::s_askDeleteEmbedded = [&asked](const std::string&) {
        ++asked;
        return CDeleteEmbedChoice{true, true};
    };
    {
        const testenv::FileSizeLimit limit(128 * 1024);
        ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    }
    EXPECT_EQ(doc->FindAttachedFile(second)->GetLocation(), copy.string());
    EXPECT_EQ(testenv::ReadFileBytes(copy), sound);
    EXPECT_EQ(asked, 0);
}

// A save onto a full disk (a small file system of its own): the attachment's copy fails, the
// project is saved naming its source, and the reopened project reads its bytes; once the disk has room
// the next save copies it.
TEST_F(ProjectFileTest, AFullDiskDuringTheAttachmentCopyKeepsTheAttachment)
{
    const fs::path disk = m_dir / "disk", source = m_dir / "rec.wav";
    fs::create_directory(disk);
    const std::string sound(1024 * 1024, 'r');
    testenv::WriteFileBytes(source, sound);
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            ::_exit(77);
        const fs::path project = disk / "p.phn", copy = disk / "p.EMB" / "rec.wav";
        auto doc = MakeProject();
        const int id = doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, source.string()));
        if (!doc->OnSaveDocument(project.string()))
            ::_exit(1);
        if (Messages().size() != 1 || Messages()[0].find(std::strerror(ENOSPC)) == std::string::npos ||
            fs::exists(copy) || doc->FindAttachedFile(id)->GetLocation() != source.string())
            ::_exit(2);
        doc.reset();
        {
            CMainDoc reopened;
            reopened.m_bAutoDelete = false;
            if (!reopened.OnOpenDocument(project.string()) || reopened.GetAttachedFiles().size() != 1 ||
                testenv::ReadFileBytes(reopened.GetAttachedFiles()[0]->GetLocation()) != sound)
                ::_exit(3);
            if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT, "size=8m") != 0)
                ::_exit(77);
            reopened.AddAttachedFileReference(id);
            reopened.SetModifiedFlag(true);
            if (!reopened.OnSaveDocument(project.string()))
                ::_exit(4);
        }
        CMainDoc again;
        again.m_bAutoDelete = false;
        if (!again.OnOpenDocument(project.string()) || again.GetAttachedFiles().size() != 1 ||
            again.GetAttachedFiles()[0]->GetLocation() != copy.string() ||
            testenv::ReadFileBytes(copy) != sound)
            ::_exit(5);
        return 0;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted and grown here; the full disk is "
                        "not tried";
    EXPECT_EQ(run.status, 0) << "1: not saved, 2: the copy named or left, 3: reopened without the "
                                "bytes, 4: the second save failed, 5: the copy not named";
}

TEST_F(ProjectFileTest, AnUnreadableSummaryGivesAFreshOneAndTheProjectKeepsItsName)
{
    auto doc = MakeProject();
    // A damaged tree part may hold a title other than the root's name.
    doc->GetProjectRoot()->SetTitle("Stale title");
    const fs::path good = m_dir / "good.phn";
    ASSERT_TRUE(doc->OnSaveDocument(good.string()));
    // A tree part whose root name holds a zero character, which the summary's title cannot hold.
    doc->GetProjectRoot()->Rename(std::string("Harbour\0survey", 14), false);
    const fs::path zero = m_dir / "zero-name.phn";
    ASSERT_TRUE(doc->OnSaveDocument(zero.string()));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> streams;
        std::string rootName;
    };
    const Case cases[] = {
        // A damaged summary: the name read from "Contents" stays.
        {"bad.phn",
         {{"Contents", StreamBytes(good, "Contents")}, {kSummaryStreamName, {1, 2, 3}}},
         "Harbour survey"},
        // No summary at all: the root takes the fresh summary's empty title.
        {"none.phn", {{"Contents", StreamBytes(good, "Contents")}}, ""},
        // A damaged summary and a name the title cannot hold whole: the root is named as the title
        // holds it, so that what is saved reads back the same.
        {"zero.phn",
         {{"Contents", StreamBytes(zero, "Contents")}, {kSummaryStreamName, {1, 2, 3}}},
         "Harbour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCompoundFile(m_dir / c.name, c.streams);
        {
            CMainDoc reopened;
            reopened.m_bAutoDelete = false;
            ASSERT_TRUE(reopened.OnOpenDocument((m_dir / c.name).string()));
            CSummaryInfo* summary = reopened.GetProjectRoot()->GetSummaryInfo();
            EXPECT_EQ(summary->GetRevNum(), "0");
            EXPECT_EQ(summary->GetAuthor(), "");
            EXPECT_EQ(reopened.GetProjectRoot()->GetName(), c.rootName);
            EXPECT_EQ(Outline(reopened.GetProjectRoot()),
                      c.rootName + " +\n  Measurements +\n    Site A\n    Site B\n");
            // The next save writes the name as the title.
            ASSERT_TRUE(reopened.OnSaveDocument((m_dir / c.name).string()));
        }
        CMainDoc again;
        again.m_bAutoDelete = false;
        ASSERT_TRUE(again.OnOpenDocument((m_dir / c.name).string()));
        EXPECT_EQ(again.GetProjectRoot()->GetName(), c.rootName);
        // What was read back is whole: saved again, it writes the same "Contents".
        const fs::path second = m_dir / (std::string("second-") + c.name);
        ASSERT_TRUE(again.OnSaveDocument(second.string()));
        EXPECT_EQ(StreamBytes(second, "Contents"), StreamBytes(m_dir / c.name, "Contents"));
    }
}

TEST_F(ProjectFileTest, ASummaryThatCannotBeWrittenFailsTheSave)
{
    auto doc = MakeProject();
    const fs::path file = m_dir / "p.phn";
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    const std::string before = testenv::ReadFileBytes(file);
    doc->GetProjectRoot()->Rename("Renamed", true);
    // Holding the summary stream open makes it impossible to create again.
    std::shared_ptr<platform::CompoundStream> held;
    ASSERT_TRUE(platform::StorageSucceeded(doc->GetRootStorage()->OpenStream(
        kSummaryStreamName, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &held)));
    EXPECT_FALSE(doc->OnSaveDocument(file.string()));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], file.string() + " cannot be saved: it could not be written.");
    held.reset();
    EXPECT_EQ(testenv::ReadFileBytes(file), before);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
}

namespace {

struct BadInput {
    const char* name;
    std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> contents; // from a good "Contents"
    std::function<std::string(const fs::path&)> message; // the text shown for the file
};

std::vector<std::uint8_t> SetDword(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (std::size_t i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
}

} // namespace

TEST_F(ProjectFileTest, BadFilesAreRefusedAndTheOpenProjectStays)
{
    auto source = MakeProject();
    const fs::path goodFile = m_dir / "good.phn";
    ASSERT_TRUE(source->OnSaveDocument(goodFile.string()));
    source.reset();
    const std::vector<std::uint8_t> good = StreamBytes(goodFile, "Contents");
    const std::size_t rootStart = 20; // after the five leading dwords
    // Offset of the root's child count: class record, version, state, two strings of 14, two ids.
    const std::size_t childCount = rootStart + 2 + 2 + 2 + 12 + 4 + 4 + 15 + 15 + 4 + 4;

    const std::vector<BadInput> cases{
        {"wrong magic", [](auto b) { return SetDword(b, 8, 0x3791); }, InvalidFormat},
        {"unknown version", [](auto b) { return SetDword(b, 4, 4); }, InvalidFormat},
        {"version 0", [](auto b) { return SetDword(b, 4, 0); }, InvalidFormat},
        {"truncated", [](auto b) { return std::vector<std::uint8_t>(b.begin(), b.begin() + b.size() / 2); },
         InvalidFormat},
        {"empty", [](auto) { return std::vector<std::uint8_t>{}; }, InvalidFormat},
        {"OLE items", [](auto b) { return SetDword(b, 0, 1); }, InvalidFormat},
        {"impossible attached-file count", [](auto b) { return SetDword(b, 12, 0xFFFFFFF0); }, InvalidFormat},
        {"impossible child count", [&](auto b) { return SetDword(b, childCount, 0x7FFFFFFF); },
         InvalidFormat},
        {"tree version", [&](auto b) { return SetDword(b, rootStart + 18, 7); }, InvalidFormat},
        {"root schema 2",
         [&](auto b) {
             b[rootStart + 2] = 2;
             return b;
         },
         InvalidFormat},
    };

    CMainDoc* open = CMainDoc::NewProject();
    ASSERT_NE(open, nullptr);
    open->GetProjectRoot()->Rename("Kept", true);
    CTreeManager* tree = open->GetTreeManager();
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir / (std::string(c.name) + ".phn");
        WriteCompoundFile(file, {{"Contents", c.contents(good)}});
        const std::string bytes = testenv::ReadFileBytes(file);
        const std::size_t nodesBefore = tree->GetTreeControl().GetCount();
        const std::size_t asked = m_prompts.AskedSoFar().size();
        m_prompts.AnswerMessage(IDNO); // do not save the open project
        EXPECT_EQ(CMainDoc::OpenProject(file.string()), nullptr);
        auto all = m_prompts.AskedSoFar();
        ASSERT_EQ(all.size(), asked + 2);
        EXPECT_EQ(all.back().text, c.message(file));
        EXPECT_EQ(GetMainApp().m_pOpenProject, open);
        EXPECT_EQ(open->GetProjectRoot()->GetName(), "Kept");
        EXPECT_EQ(tree->GetTreeControl().GetCount(), nodesBefore);
        EXPECT_EQ(testenv::ReadFileBytes(file), bytes);
        EXPECT_EQ(CMainDoc::GetProjectFlag(), 1);
    }

    // Files that are no project file at all (the invalid-format message, not the storage's own), or
    // lack "Contents".
    const fs::path text = m_dir / "notes.phn";
    testenv::WriteFileBytes(text, "just some text, not a compound file");
    const fs::path noContents = m_dir / "nocontents.phn";
    WriteCompoundFile(noContents, {{"Other", {1, 2, 3}}});
    const fs::path missing = m_dir / "missing.phn";
    for (auto& [file, id] :
         std::vector<std::pair<fs::path, unsigned>>{{text, 61709}, {noContents, 1031}, {missing, 1031}}) {
        SCOPED_TRACE(file.string());
        m_prompts.AnswerMessage(IDNO);
        EXPECT_EQ(CMainDoc::OpenProject(file.string()), nullptr);
        std::string expected = id == 61709 ? InvalidFormat(file) : LoadResourceString(id);
        if (expected.find("%1") != std::string::npos)
            expected.replace(expected.find("%1"), 2, file.string());
        EXPECT_EQ(m_prompts.AskedSoFar().back().text, expected);
        EXPECT_EQ(GetMainApp().m_pOpenProject, open);
    }
    EXPECT_EQ(testenv::ReadFileBytes(text), "just some text, not a compound file");
}

// ---- measurement headers of collections, ranges with attached files, time offsets ----

namespace {

// A node that keeps a marker list, as measurement nodes keep their ranges.
class CMarkedTestNode : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CMarkedTestNode)
public:
    CMarkedTestNode() = default;
    CMarkedTestNode(CTreeItem* parent, const std::string& name) : CTreeItem(parent, name, 1, 1) {}
    void Serialize(platform::Archive& ar) override
    {
        CTreeItem::Serialize(ar);
        if (ar.IsStoring())
            ar.WriteObject(m_pList.get());
        else
            m_pList = ar.ReadOwnedObject<CMarkerList>();
    }
    std::unique_ptr<CMarkerList> m_pList = std::make_unique<CMarkerList>();
};
IMPLEMENT_ARCHIVE_SERIAL(CMarkedTestNode, CTreeItem, 1)

std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& what)
{
    auto it = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<std::size_t>(it - bytes.begin());
}
std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    return Find(bytes, std::vector<std::uint8_t>(text.begin(), text.end()));
}

CZRViewCollection* FirstCollection(CMainDoc& doc)
{
    return static_cast<CZRViewCollection*>(doc.GetProjectRoot()->GetMeasurementBucket()->GetFirstChild());
}

} // namespace

TEST_F(ProjectFileTest, CollectionsShareTheirHeaderByReferenceCountThroughSaveAndOpen)
{
    auto doc = MakeProject();
    CZRViewCollection* a = FirstCollection(*doc);
    auto* b = static_cast<CZRViewCollection*>(a->GetNextSibling());
    auto* header = new CMeasurementInfo; // as the import makes it: the collection adds the first reference
    header->SetText(fnInstrument, "Meter 2236");
    header->SetTime(fnStartTime, CZRTime(1700000000, 250));
    a->SetMeasurementInfo(header);
    b->SetMeasurementInfo(header);
    a->SetMeasurementInfo(header); // setting the same header again keeps it
    EXPECT_EQ(header->GetReferenceCount(), 2);

    // One print item for the shared header while it lives.
    std::vector<CPrintItem*> items;
    a->AddPrintItems(items);
    b->AddPrintItems(items);
    ASSERT_EQ(items.size(), 1u);
    auto* item = static_cast<CPrintMeasurementInfoItem*>(items[0]);
    EXPECT_EQ(item->GetCaption(), "Site A");
    EXPECT_EQ(header->GetPrintItem(), item);
    delete item;
    EXPECT_EQ(header->GetPrintItem(), nullptr);
    EXPECT_EQ(header->GetReferenceCount(), 2);

    const fs::path file = m_dir / "shared.phn";
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    doc.reset();
    const auto contents = StreamBytes(file, "Contents");
    EXPECT_NE(Find(contents, "CMeasurementInfo"), std::string::npos);

    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument(file.string())) << ::testing::PrintToString(Messages());
    CZRViewCollection* ra = FirstCollection(reopened);
    auto* rb = static_cast<CZRViewCollection*>(ra->GetNextSibling());
    ASSERT_NE(ra->GetMeasurementInfo(), nullptr);
    EXPECT_EQ(ra->GetMeasurementInfo(), rb->GetMeasurementInfo());
    EXPECT_EQ(ra->GetMeasurementInfo()->GetReferenceCount(), 2);
    EXPECT_EQ(ra->GetMeasurementInfo()->GetText(fnInstrument), "Meter 2236");
    CZRTime start;
    ASSERT_TRUE(ra->GetMeasurementInfo()->GetTime(fnStartTime, start));
    EXPECT_EQ(start.GetTime(), 1700000000);
    EXPECT_EQ(start.GetMilliseconds(), 250);
    // Deleting one collection leaves the header to the other.
    ra->OnDelete();
    EXPECT_EQ(rb->GetMeasurementInfo()->GetReferenceCount(), 1);
}

TEST_F(ProjectFileTest, AHeaderOfAnotherClassFailsTheOpen)
{
    auto doc = MakeProject();
    const fs::path goodFile = m_dir / "good.phn";
    ASSERT_TRUE(doc->OnSaveDocument(goodFile.string()));
    doc.reset();
    auto contents = StreamBytes(goodFile, "Contents");
    // The first collection's header is null; put an attached-file record in its place.
    const std::size_t at = Find(contents, "CZRViewCollection");
    ASSERT_NE(at, std::string::npos);
    const std::size_t header = at + std::string("CZRViewCollection").size();
    ASSERT_EQ(contents[header], 0);
    ASSERT_EQ(contents[header + 1], 0);
    std::vector<std::uint8_t> other;
    PutClass(other, 1, "CAttachedFile");
    PutString(other, "a.wav");
    PutDword(other, 0);
    PutDword(other, 0);
    PutString(other, "/x/a.wav");
    PutDword(other, 1);
    contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(header),
                   contents.begin() + static_cast<std::ptrdiff_t>(header + 2));
    contents.insert(contents.begin() + static_cast<std::ptrdiff_t>(header), other.begin(), other.end());
    const fs::path bad = m_dir / "bad.phn";
    WriteCompoundFile(bad, {{"Contents", contents}});

    CMainDoc* open = CMainDoc::NewProject();
    ASSERT_NE(open, nullptr);
    const std::size_t nodes = open->GetTreeManager()->GetTreeControl().GetCount();
    EXPECT_EQ(CMainDoc::OpenProject(bad.string()), nullptr);
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, InvalidFormat(bad));
    EXPECT_EQ(GetMainApp().m_pOpenProject, open);
    EXPECT_EQ(open->GetTreeManager()->GetTreeControl().GetCount(), nodes);
}

TEST_F(ProjectFileTest, ACollectionOfSchema1GetsItsFixedHeaderAndWritesSchema2)
{
    const fs::path goodFile = m_dir / "one.phn";
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), "Site A", 782, 782);
        ASSERT_TRUE(doc.OnSaveDocument(goodFile.string()));
    }
    auto contents = StreamBytes(goodFile, "Contents");
    // The stored form of the oldest collections: class schema 1, the tree part, then the header in its
    // fixed layout.
    const std::size_t at = Find(contents, "CZRViewCollection");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(contents[at - 4], 2); // the schema of the class record
    contents[at - 4] = 1;
    const std::size_t header = at + std::string("CZRViewCollection").size();
    contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(header),
                   contents.begin() + static_cast<std::ptrdiff_t>(header + 2));
    // Tree part: version, state, two strings, two images, no children, the frame position.
    const std::size_t treePart = 4 + 4 + 7 + 7 + 4 + 4 + 4 + 52;
    std::vector<std::uint8_t> fixed;
    const std::int32_t stored = 1700000000;
    for (const char* t : {"Meter 2236", "Logging", "Quay 4", "", "", "", "F", "", "A", ""})
        PutString(fixed, t);
    PutDword(fixed, 90); // span 16: 90 s
    PutDword(fixed, 0);
    PutDword(fixed, 0); // time 18: none
    PutDword(fixed, 0);
    for (const char* t : {"", "", "30-120 dB"})
        PutString(fixed, t);
    PutDword(fixed, static_cast<std::uint32_t>(stored)); // time 17
    PutDword(fixed, 500);
    for (const char* t : {"1234567", "", "", "", ""})
        PutString(fixed, t);
    PutDword(fixed, 0); // time 35: none
    PutDword(fixed, 0);
    for (const char* t : {"94.0 dB", "", ""})
        PutString(fixed, t);
    contents.insert(contents.begin() + static_cast<std::ptrdiff_t>(header + treePart), fixed.begin(),
                    fixed.end());
    // Made on a computer an hour further west: its stored time stamps are an hour later.
    const std::int32_t offset = CMainDoc::LocalTimeZoneOffset() + 3600;
    contents = SetDword(contents, 16, static_cast<std::uint32_t>(offset));
    const fs::path oldFile = m_dir / "old.phn";
    WriteCompoundFile(oldFile, {{"Contents", contents}});

    auto check = [&](CMainDoc& doc) {
        CMeasurementInfo* info = FirstCollection(doc)->GetMeasurementInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetReferenceCount(), 1);
        EXPECT_EQ(info->InstrumentCode, 2);
        EXPECT_EQ(info->ApplicationCode, 6);
        EXPECT_EQ(info->GetText(fnInstrument), "Meter 2236");
        EXPECT_EQ(info->GetText(fnLocation), "Quay 4");
        EXPECT_EQ(info->GetText(fnRange), "30-120 dB");
        EXPECT_EQ(info->GetText(fnCalibrationLevel), "94.0 dB");
        CZRTimeSpan elapsed;
        ASSERT_TRUE(info->GetTimeSpan(fnElapsedTime, elapsed));
        EXPECT_EQ(elapsed.GetTotalSeconds(), 90);
        CZRTime start;
        ASSERT_TRUE(info->GetTime(fnStartTime, start));
        EXPECT_EQ(start.GetTime(), stored - 3600);
        EXPECT_EQ(start.GetMilliseconds(), 500);
        EXPECT_FALSE(info->GetTime(fnEndTime, start));
        EXPECT_EQ(doc.GetTimeOffset(), offset);
        EXPECT_EQ(CZRTime::GetArchiveTimeOffset(), 3600);
    };
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(oldFile.string())) << ::testing::PrintToString(Messages());
    check(doc);
    FirstCollection(doc)->GetMeasurementInfo()->CicReferenceTime = CZRTime(1600000000, 0);
    const fs::path saved = m_dir / "saved.phn";
    ASSERT_TRUE(doc.OnSaveDocument(saved.string()));

    auto written = StreamBytes(saved, "Contents");
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 16, written.begin() + 20),
              std::vector<std::uint8_t>(contents.begin() + 16, contents.begin() + 20));
    std::vector<std::uint8_t> schema2;
    PutClass(schema2, 2, "CZRViewCollection");
    PutClass(schema2, 8, "CMeasurementInfo");
    EXPECT_NE(Find(written, schema2), std::string::npos);
    // The reference time goes through the time-stamp form, shifted by the hour.
    std::vector<std::uint8_t> shifted;
    PutDword(shifted, 1600000000 + 3600);
    PutDword(shifted, 0);
    EXPECT_NE(Find(written, shifted), std::string::npos);
    doc.OnCloseDocument(); // the saved file is open for writing until then

    CMainDoc again;
    again.m_bAutoDelete = false;
    ASSERT_TRUE(again.OnOpenDocument(saved.string())) << ::testing::PrintToString(Messages());
    check(again);
    EXPECT_EQ(FirstCollection(again)->GetMeasurementInfo()->CicReferenceTime.GetTime(), 1600000000);

    // A new project stores its time stamps unshifted, as its own time offset says.
    CMainDoc fresh;
    fresh.m_bAutoDelete = false;
    ASSERT_TRUE(fresh.OnNewDocument());
    EXPECT_EQ(CZRTime::GetArchiveTimeOffset(), 0);
}

TEST_F(ProjectFileTest, RangesKeepTheReferencesOfTheirAttachedFilesThroughSaveAndOpen)
{
    testenv::WriteFileBytes(m_dir / "rec.wav", "sound");
    const std::string wav = (m_dir / "rec.wav").string();
    const fs::path file = m_dir / "marked.phn";
    {
        CMainDoc* doc = CMainDoc::NewProject();
        ASSERT_NE(doc, nullptr);
        auto* node = new CMarkedTestNode(doc->GetProjectRoot()->GetMeasurementBucket(), "Marked");
        // Linked files: the save copies nothing.
        node->m_pList->Insert(CRange(0, 10, "a", "rec.wav", 0, 0, wav));
        node->m_pList->Insert(CRange(20, 30, "b", "rec.wav", 0, 0, wav));
        node->m_pList->Insert(CRange(40, 50, "c", "rec.wav", 500, 0, wav));
        ASSERT_EQ(doc->GetAttachedFiles().size(), 2u);
        EXPECT_EQ(doc->FindAttachedFile(1)->GetRefCount(), 2);
        EXPECT_EQ(doc->FindAttachedFile(2)->GetRefCount(), 1);
        ASSERT_TRUE(doc->OnSaveDocument(file.string()));
        EXPECT_EQ(doc->FindAttachedFile(1)->GetRefCount(), 2);
        ASSERT_TRUE(CMainDoc::CloseProject());
    }
    CMainDoc* doc = CMainDoc::OpenProject(file.string());
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(Messages());
    auto* node =
        static_cast<CMarkedTestNode*>(doc->GetProjectRoot()->GetMeasurementBucket()->GetFirstChild());
    ASSERT_EQ(node->m_pList->GetCount(), 3u);
    ASSERT_EQ(doc->GetAttachedFiles().size(), 2u);
    EXPECT_EQ(doc->FindAttachedFile(1)->GetRefCount(), 2);
    EXPECT_EQ(doc->FindAttachedFile(2)->GetRefCount(), 1);
    const CRange& last = node->m_pList->GetRanges().back();
    EXPECT_EQ(last.GetAttachedFileId(), 2);
    EXPECT_EQ(last.GetSoundOffset(), 500);
    EXPECT_EQ(last.GetAttachedFileText(), wav);
    EXPECT_TRUE(last.HasSoundFile());

    // A second save keeps both; once the ranges are gone the next save drops the entries.
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    EXPECT_EQ(doc->GetAttachedFiles().size(), 2u);
    node->m_pList->DeleteAll();
    EXPECT_EQ(doc->FindAttachedFile(1)->GetRefCount(), 0);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    EXPECT_TRUE(doc->GetAttachedFiles().empty());
    EXPECT_EQ(testenv::ReadFileBytes(m_dir / "rec.wav"), "sound");
}

// ---- summary values across saves, shared folders of embedded files, flat project files ----

namespace {

constexpr std::uint32_t kMinute = 60 * 1000;

// The property ids of the first section of a property-set stream, in their written order.
std::vector<std::uint32_t> SectionIds(const std::vector<std::uint8_t>& set)
{
    auto dword = [&set](std::size_t at) {
        return std::uint32_t(set.at(at)) | std::uint32_t(set.at(at + 1)) << 8 |
               std::uint32_t(set.at(at + 2)) << 16 | std::uint32_t(set.at(at + 3)) << 24;
    };
    const std::size_t section = dword(28 + 16);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0, n = dword(section + 4); i < n; ++i)
        ids.push_back(dword(section + 8 + 8 * i));
    return ids;
}

} // namespace

TEST_F(ProjectFileTest, SummaryStatisticsOfNewProjectsAndSaves)
{
    platform::ManualClock clock(0, 1700000000000);
    platform::ScopedClock useClock(clock);
    auto doc = MakeProject();
    CProjectRoot* root = doc->GetProjectRoot();
    CProjectProperties p = root->GetProperties();
    EXPECT_EQ(p.revision, "0");
    EXPECT_EQ(p.editTime, "0 min");
    EXPECT_EQ(p.lastSaved, "");
    EXPECT_NE(p.created, "");

    // Saved after 10 and again after 20 minutes: 20 minutes of editing in all, counted once.
    const fs::path file = m_dir / "p.phn";
    clock.Advance(10 * kMinute);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    clock.Advance(10 * kMinute);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    CSummaryInfo* summary = root->GetSummaryInfo();
    EXPECT_EQ(summary->GetEditTimeTicks(), 20ull * 600000000ull);
    EXPECT_EQ(summary->GetEditTime(), "20 min");
    EXPECT_EQ(summary->GetRevNum(), "2");

    // The written set holds the properties in the order of their table, then the dictionary.
    EXPECT_EQ(SectionIds(StreamBytes(file, kSummaryStreamName)),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 14, 15, 16, 18,
                                          0x80000002, 0}));

    // A revision that is no number becomes 1 at the next save.
    ASSERT_TRUE(summary->Set(FMTID_SummaryInformation, CSummaryInfo::PID_REVNUMBER, "draft", VT_LPSTR));
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    EXPECT_EQ(root->GetSummaryInfo()->GetRevNum(), "1");
}

TEST_F(ProjectFileTest, SummaryDatesAreWrittenInTheUsersDateAndTimeNotation)
{
    struct ZoneScope {
        std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
        ZoneScope() { Set("UTC0"); }
        void Set(const char* zone)
        {
            setenv("TZ", zone, 1);
            tzset();
        }
        ~ZoneScope() { Set(saved.c_str()); }
    } zone;
    TimeLocale notation;
    notation.dateSeparator = "-";
    notation.shortDateFormat = "yyyy-MM-dd";
    notation.timeFormat = "h:mm:ss tt";
    notation.clock24 = false;
    OverrideTimeLocale(&notation);
    struct Restore {
        ~Restore() { OverrideTimeLocale(nullptr); }
    } restore;

    platform::ManualClock clock(0, 1709647629000); // 2024-03-05 14:07:09 UTC
    platform::ScopedClock useClock(clock);
    CSummaryInfo summary;
    summary.RecordCreateDate();
    summary.RecordPrintDate();
    clock.Advance(2 * kMinute);
    summary.RecordSaveDate();
    EXPECT_EQ(summary.GetCreateDate(), "2024-03-05 2:07:09 PM");
    EXPECT_EQ(summary.GetLastPrintDate(), "2024-03-05 2:07:09 PM");
    EXPECT_EQ(summary.GetLastSaveDate(), "2024-03-05 2:09:09 PM");
}

TEST_F(ProjectFileTest, SaveDateRevisionAndLastAuthorChangeOnlyWithASaveThatSucceeds)
{
    platform::ManualClock clock(0, 1700000000000);
    platform::ScopedClock useClock(clock);
    auto doc = MakeProject();
    const fs::path file = m_dir / "p.phn";
    clock.Advance(5 * kMinute);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    CProjectRoot* root = doc->GetProjectRoot();
    const CProjectProperties before = root->GetProperties();
    const std::uint64_t savedAt = root->GetSummaryInfo()->GetFileTime(CSummaryInfo::PID_LASTSAVE_DTM);

    CProjectProperties changed = before;
    changed.author = "Night shift";
    root->ApplyProperties(changed);
    clock.Advance(7 * kMinute);
    doc->GetRootStorage()->SetCommitWriteHook([](std::uint64_t) { return false; });
    EXPECT_FALSE(doc->OnSaveDocument(file.string()));
    CSummaryInfo* summary = root->GetSummaryInfo();
    EXPECT_EQ(summary->GetRevNum(), "1");
    EXPECT_EQ(summary->GetLastAuthor(), "Field team");
    EXPECT_EQ(summary->GetAuthor(), "Night shift");
    EXPECT_EQ(summary->GetFileTime(CSummaryInfo::PID_LASTSAVE_DTM), savedAt);
    EXPECT_EQ(summary->GetEditTimeTicks(), 5ull * 600000000ull);
    EXPECT_EQ(summary->GetEditTime(), "12 min"); // the clock still runs from the last good save

    doc->GetRootStorage()->SetCommitWriteHook(nullptr);
    clock.Advance(1 * kMinute);
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    summary = root->GetSummaryInfo();
    EXPECT_EQ(summary->GetRevNum(), "2");
    EXPECT_EQ(summary->GetLastAuthor(), "Night shift");
    EXPECT_EQ(summary->GetEditTimeTicks(), 13ull * 600000000ull);
    EXPECT_GT(summary->GetFileTime(CSummaryInfo::PID_LASTSAVE_DTM), savedAt);
}

TEST_F(ProjectFileTest, ProjectsSharingAnEmbeddedFolderKeepTheirOwnCopies)
{
    // "site1.phn" and "site1.bak" keep their copies in "site1.EMB".
    testenv::WriteFileBytes(m_dir / "one.wav", "project one");
    testenv::WriteFileBytes(m_dir / "two.wav", "project two");
    const fs::path folder = m_dir / "site1.EMB";
    auto project = [&](const std::string& name, const fs::path& sound) {
        auto doc = std::make_unique<CMainDoc>();
        doc->m_bAutoDelete = false;
        EXPECT_TRUE(doc->OnNewDocument());
        doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, sound.string()));
        EXPECT_TRUE(doc->OnSaveDocument((m_dir / name).string()));
        return doc;
    };
    project("site1.phn", m_dir / "one.wav").reset();
    EXPECT_EQ(testenv::ReadFileBytes(folder / "rec.wav"), "project one");

    // The second project's recording of the same name gets a copy of its own; the first stays.
    auto second = project("site1.bak", m_dir / "two.wav");
    EXPECT_EQ(second->FindAttachedFile(1)->GetLocation(), (folder / "rec (2).wav").string());
    EXPECT_EQ(testenv::ReadFileBytes(folder / "rec.wav"), "project one");
    EXPECT_EQ(testenv::ReadFileBytes(folder / "rec (2).wav"), "project two");

    // Unreferenced, the second project's copy is offered for deletion; the first project's is not.
    second->ReleaseAttachedFile(1);
    int asked = 0;
    CMainDoc::s_askDeleteEmbedded = [&asked](const std::string& name) {
        ++asked;
        EXPECT_EQ(name, "rec.wav");
        return CDeleteEmbedChoice{true, false};
    };
    ASSERT_TRUE(second->OnSaveDocument((m_dir / "site1.bak").string()));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(folder / "rec (2).wav"));
    EXPECT_TRUE(fs::exists(folder / "rec.wav"));
    second.reset();

    // A copy of the first project's file under the other name names the same copy: neither deletes
    // it while the other still names it.
    fs::copy_file(m_dir / "site1.phn", m_dir / "site1", fs::copy_options::overwrite_existing);
    {
        CMainDoc copy;
        copy.m_bAutoDelete = false;
        ASSERT_TRUE(copy.OnOpenDocument((m_dir / "site1").string()));
        ASSERT_EQ(copy.GetAttachedFiles().size(), 1u); // read unreferenced
        ASSERT_TRUE(copy.OnSaveDocument((m_dir / "site1").string()));
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(testenv::ReadFileBytes(folder / "rec.wav"), "project one");
    CMainDoc::s_askDeleteEmbedded = nullptr;
}

TEST_F(ProjectFileTest, ApplyToAllItemsAnswersForTheRestOfTheSave)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        testenv::WriteFileBytes(m_dir / name, name);
    struct Case {
        CDeleteEmbedChoice first;
        int asked;
        bool deleted;
    };
    int n = 0;
    for (const Case& c :
         {Case{{true, true}, 1, true}, Case{{false, true}, 1, false}, Case{{true, false}, 3, true}}) {
        const fs::path file = m_dir / ("p" + std::to_string(++n) + ".phn");
        const fs::path folder = m_dir / ("p" + std::to_string(n) + ".EMB");
        {
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            ASSERT_TRUE(doc.OnNewDocument());
            for (const char* name : {"a.wav", "b.wav", "c.wav"})
                doc.AddAttachedFile(CAttachedFile(name, 0, 1, (m_dir / name).string()));
            ASSERT_TRUE(doc.OnSaveDocument(file.string()));
        }
        // Read back, no range refers to the entries any more.
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnOpenDocument(file.string()));
        int asked = 0;
        CMainDoc::s_askDeleteEmbedded = [&](const std::string& name) {
            EXPECT_EQ(name, asked == 0 ? "a.wav" : asked == 1 ? "b.wav" : "c.wav");
            ++asked;
            return c.first;
        };
        ASSERT_TRUE(doc.OnSaveDocument(file.string()));
        EXPECT_EQ(asked, c.asked);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            EXPECT_EQ(fs::exists(folder / name), !c.deleted) << name;
    }
    CMainDoc::s_askDeleteEmbedded = nullptr;
}

TEST_F(ProjectFileTest, AFlatProjectFileOpensAndIsSavedAsACompoundFile)
{
    auto doc = MakeProject();
    const fs::path good = m_dir / "good.phn";
    ASSERT_TRUE(doc->OnSaveDocument(good.string()));
    doc.reset();
    const std::vector<std::uint8_t> contents = StreamBytes(good, "Contents");
    const fs::path flat = m_dir / "old.phn";
    testenv::WriteFileBytes(flat, std::string(contents.begin(), contents.end()));

    CMainDoc opened;
    opened.m_bAutoDelete = false;
    ASSERT_TRUE(opened.OnOpenDocument(flat.string())) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(opened.IsFlatFile());
    EXPECT_EQ(Outline(opened.GetProjectRoot()),
              "Harbour survey +\n  Measurements +\n    Site A\n    Site B\n");
    ASSERT_TRUE(opened.OnSaveDocument(flat.string()));
    EXPECT_FALSE(opened.IsFlatFile());
    EXPECT_TRUE(platform::IsCompoundFile(flat.string()));
    EXPECT_FALSE(StreamBytes(flat, kSummaryStreamName).empty());
    opened.OnCloseDocument();

    CMainDoc again;
    again.m_bAutoDelete = false;
    ASSERT_TRUE(again.OnOpenDocument(flat.string()));
    EXPECT_EQ(Outline(again.GetProjectRoot()),
              "Harbour survey +\n  Measurements +\n    Site A\n    Site B\n");
    EXPECT_TRUE(Messages().empty());
}

namespace {

// Writes the record of an old header (version 2) that begins with another object (a header, a project)
// as its leading object, as a crafted file may; it reads as a plain header.
class CTestOldHeader : public CMeasurementInfo {
    DECLARE_ARCHIVE_SERIAL(CTestOldHeader)
public:
    CTestOldHeader() { ++s_alive; }
    ~CTestOldHeader() override { --s_alive; }
    static inline int s_alive = 0;
    platform::ArchiveObject* leading = nullptr;
    std::string firstText; // text 0, written right after the leading object
    void Serialize(platform::Archive& ar) override
    {
        if (ar.IsLoading()) {
            CMeasurementInfo::Serialize(ar);
            return;
        }
        ar << std::uint32_t{2};
        ar.WriteObject(leading);
        ar << firstText;
        for (int i = 0; i < 11; ++i)
            ar << std::string(); // texts 1 to 5, 10 to 15
        ar << CZRTimeSpan(0, 0) << CZRTime(0, 0);
        for (int i = 0; i < 3; ++i)
            ar << std::string(); // texts 19 to 21
        ar << CZRTime(0, 0);
        for (int i = 0; i < 5; ++i)
            ar << std::string(); // texts 30 to 34
        ar << CZRTime(0, 0);
        for (int i = 0; i < 10; ++i)
            ar << std::string(); // texts 36 to 38, 50 to 56
        ar << CZRTimeSpan(0, 0) << InstrumentCode << ApplicationCode;
    }
};
IMPLEMENT_ARCHIVE_SERIAL(CTestOldHeader, CMeasurementInfo, platform::kVersionableSchema | 8)

} // namespace

TEST_F(ProjectFileTest, AnObjectAnOldHeaderDropsCannotBeTakenOverByAnotherCollection)
{
    // Collection A's header drops a leading header; collection B names that very object as its header.
    const fs::path file = m_dir / "crafted.phn";
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        auto* a = new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), "A", 782, 782);
        auto* b = new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), "B", 782, 782);
        auto* old = new CTestOldHeader;
        auto* leading = new CMeasurementInfo;
        old->leading = leading;
        a->SetMeasurementInfo(old);
        b->SetMeasurementInfo(leading);
        ASSERT_TRUE(doc.OnSaveDocument(file.string()));
    }
    CMainDoc* open = CMainDoc::NewProject();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(CMainDoc::OpenProject(file.string()), nullptr);
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, InvalidFormat(file));
    EXPECT_EQ(GetMainApp().m_pOpenProject, open);
}

namespace {

// A project that counts its living instances; stored under its own class name.
class CCountedProject : public CMainDoc {
    DECLARE_ARCHIVE_SERIAL(CCountedProject)
public:
    CCountedProject() { ++s_alive; }
    ~CCountedProject() override { --s_alive; }
    static inline int s_alive = 0;
};
IMPLEMENT_ARCHIVE_SERIAL(CCountedProject, CMainDoc, platform::kVersionableSchema | 1)

} // namespace

// A whole project that an old header holds as its leading object is read into a tree of its own, then
// deleted with the archive; the project being opened keeps its own tree and nothing is left behind.
TEST_F(ProjectFileTest, AProjectAnOldHeaderHoldsIsReadApartAndDeleted)
{
    const fs::path file = m_dir / "nested.phn";
    {
        auto doc = MakeProject();
        CZRViewCollection* a = FirstCollection(*doc);
        auto* b = static_cast<CZRViewCollection*>(a->GetNextSibling());
        auto nested = std::make_unique<CCountedProject>();
        nested->m_bAutoDelete = false;
        ASSERT_TRUE(nested->OnNewDocument());
        new CZRViewCollection(nested->GetProjectRoot()->GetMeasurementBucket(), "Nested", 782, 782);
        auto* old = new CTestOldHeader;
        old->leading = nested.get();
        a->SetMeasurementInfo(old);
        auto* plain = new CMeasurementInfo;
        plain->SetText(fnInstrument, "6105");
        b->SetMeasurementInfo(plain);
        ASSERT_TRUE(doc->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    }
    ASSERT_EQ(CCountedProject::s_alive, 0);
    ASSERT_NE(Find(StreamBytes(file, "Contents"), "CCountedProject"), std::string::npos);

    CMainDoc* open = CMainDoc::OpenProject(file.string());
    ASSERT_NE(open, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(CCountedProject::s_alive, 0) << "the project the header held was not deleted";
    EXPECT_EQ(CTreeItem::GetLoadManager(), nullptr);
    EXPECT_EQ(Outline(open->GetProjectRoot()),
              "Harbour survey +\n  Measurements +\n    Site A\n    Site B\n");
    EXPECT_EQ(open->GetTreeManager()->GetTreeControl().GetCount(), 4u);
    auto* b = static_cast<CZRViewCollection*>(FirstCollection(*open)->GetNextSibling());
    ASSERT_NE(b->GetMeasurementInfo(), nullptr);
    EXPECT_EQ(b->GetMeasurementInfo()->GetText(fnInstrument), "6105");
}

// A project that an old header holds, made where the clocks differ from the project around it, reads its
// own time stamps with its own shift; the measurements read after it keep the shift of the project
// being opened.
TEST_F(ProjectFileTest, AProjectAnOldHeaderHoldsLeavesTheTimeShiftOfTheProjectAroundIt)
{
    struct OffsetScope {
        std::int32_t saved = CZRTime::GetArchiveTimeOffset();
        ~OffsetScope() { CZRTime::SetArchiveTimeOffset(saved); }
    } offset;
    const fs::path file = m_dir / "nested.phn";
    {
        auto doc = MakeProject();
        CZRViewCollection* a = FirstCollection(*doc);
        auto* b = static_cast<CZRViewCollection*>(a->GetNextSibling());
        auto nested = std::make_unique<CCountedProject>();
        nested->m_bAutoDelete = false;
        ASSERT_TRUE(nested->OnNewDocument()); // made here: no shift
        auto* old = new CTestOldHeader;
        old->leading = nested.get();
        a->SetMeasurementInfo(old);
        auto* after = new CMeasurementInfo;
        after->CicReferenceTime = CZRTime(1600000000, 0);
        b->SetMeasurementInfo(after);
        ASSERT_TRUE(doc->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    }
    // The project around it was made an hour further west: its stored time stamps are an hour later.
    auto contents = StreamBytes(file, "Contents");
    contents = SetDword(contents, 16, static_cast<std::uint32_t>(CMainDoc::LocalTimeZoneOffset() + 3600));
    const fs::path shifted = m_dir / "shifted.phn";
    WriteCompoundFile(shifted, {{"Contents", contents}});

    CMainDoc* open = CMainDoc::OpenProject(shifted.string());
    ASSERT_NE(open, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(CCountedProject::s_alive, 0);
    auto* b = static_cast<CZRViewCollection*>(FirstCollection(*open)->GetNextSibling());
    ASSERT_NE(b->GetMeasurementInfo(), nullptr);
    EXPECT_EQ(b->GetMeasurementInfo()->CicReferenceTime.GetTime(), 1600000000 - 3600);
    EXPECT_EQ(CZRTime::GetArchiveTimeOffset(), 3600);
}

// A project held by an old header that breaks off inside (after collections sharing a header, so that
// references were handed out inside it) goes with the failed read, and so does the header around it.
TEST_F(ProjectFileTest, AProjectAnOldHeaderHoldsThatBreaksOffGoesWithTheFailedOpen)
{
    const fs::path file = m_dir / "nested.phn";
    {
        auto doc = MakeProject();
        auto nested = std::make_unique<CCountedProject>();
        nested->m_bAutoDelete = false;
        ASSERT_TRUE(nested->OnNewDocument());
        CMeasurementBucket* bucket = nested->GetProjectRoot()->GetMeasurementBucket();
        auto* shared = new CMeasurementInfo;
        for (const char* name : {"N1", "N2"})
            (new CZRViewCollection(bucket, name, 782, 782))->SetMeasurementInfo(shared);
        new CZRViewCollection(bucket, "cut here", 782, 782);
        auto* old = new CTestOldHeader;
        old->leading = nested.get();
        FirstCollection(*doc)->SetMeasurementInfo(old);
        ASSERT_TRUE(doc->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    }
    auto contents = StreamBytes(file, "Contents");
    const std::size_t cut = Find(contents, "cut here");
    ASSERT_NE(cut, std::string::npos);
    contents.resize(cut);
    const fs::path broken = m_dir / "broken.phn";
    WriteCompoundFile(broken, {{"Contents", contents}});
    ASSERT_EQ(CCountedProject::s_alive, 0);

    EXPECT_EQ(CMainDoc::OpenProject(broken.string()), nullptr);
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, InvalidFormat(broken));
    EXPECT_EQ(CCountedProject::s_alive, 0) << "the project the header held was kept";
    EXPECT_EQ(CTreeItem::GetLoadManager(), nullptr);
}

// Read on its own (no project being opened), an old header holding a project, and that breaks off inside
// the project or after it: the header goes once, with its failed read or with the project the archive
// dropped that takes it (not when the project's collection lets go of it in the middle of the read),
// and a header that nothing took goes even when the project read whole handed out references to its own
// objects; no node of the project stays.
TEST_F(ProjectFileTest, AHeaderTakenByTheProjectItHoldsGoesOnceWhenTheReadFails)
{
    struct Case {
        const char* name;
        bool takesHolder; // else two collections of the project share a header of their own
        bool projectWhole;
    };
    for (const Case& c : {Case{"taken, breaks off inside the project", true, false},
                          Case{"taken, breaks off after the project", true, true},
                          Case{"not taken, breaks off after the project", false, true}}) {
        SCOPED_TRACE(c.name);
        auto nested = std::make_unique<CCountedProject>();
        nested->m_bAutoDelete = false;
        ASSERT_TRUE(nested->OnNewDocument());
        CMeasurementBucket* bucket = nested->GetProjectRoot()->GetMeasurementBucket();
        auto* header = new CTestOldHeader;
        header->leading = nested.get();
        if (c.takesHolder) {
            (new CZRViewCollection(bucket, "takes its holder", 782, 782))->SetMeasurementInfo(header);
        } else {
            auto* shared = new CMeasurementInfo;
            for (const char* name : {"N1", "N2"})
                (new CZRViewCollection(bucket, name, 782, 782))->SetMeasurementInfo(shared);
        }
        new CZRViewCollection(bucket, "cut here", 782, 782);
        platform::MemoryStream out;
        {
            platform::Archive ar(out, platform::Archive::store);
            ar.m_pDocument = nested.get();
            ar.WriteObject(header);
        }
        nested.reset();
        if (!c.takesHolder)
            delete header;
        ASSERT_EQ(CTestOldHeader::s_alive, 0);
        std::string bytes = out.ToString();
        const std::size_t cut = c.projectWhole ? bytes.size() - 1 : bytes.find("cut here");
        ASSERT_NE(cut, std::string::npos);
        bytes.resize(cut);

        const std::uint32_t firstNode = CTreeItem::NextNodeId();
        {
            platform::MemoryStream in(bytes);
            platform::Archive ar(in, platform::Archive::load);
            CMeasurementInfo* read = nullptr;
            EXPECT_THROW(ar >> read, platform::ArchiveException);
            if (!c.projectWhole) {
                EXPECT_EQ(CTestOldHeader::s_alive, 0);
            }
        }
        EXPECT_EQ(CTestOldHeader::s_alive, 0) << "the header was kept with no owner";
        EXPECT_EQ(CCountedProject::s_alive, 0);
        for (std::uint32_t id = firstNode; id < CTreeItem::NextNodeId(); ++id)
            EXPECT_EQ(CTreeItem::FindLiveNode(id), nullptr) << "node " << id;
        EXPECT_EQ(CTreeItem::GetLoadManager(), nullptr);
    }
}

namespace {

// The bytes with the header's first class record naming the counted header class instead, which reads
// as the header does.
std::string AsCountedHeader(std::string bytes)
{
    const std::string plain = std::string("\x10\x00", 2) + "CMeasurementInfo";
    const std::string counted = std::string("\x0e\x00", 2) + "CTestOldHeader";
    const std::size_t at = bytes.find(plain);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        bytes.replace(at, plain.size(), counted);
    return bytes;
}

} // namespace

// An old header drops a tree node that stands in the tree (a whole root or a bucket, with back references
// to its own objects inside it), then breaks off: the node's references to its own objects hold nothing
// of the header, which nothing took, so it goes with the failed open. A header the node's collection took
// stays as long as that collection holds it, and goes with it.
TEST_F(ProjectFileTest, AHeaderThatBreaksOffAfterANodeItDroppedIntoTheTreeGoesWithTheFailedOpen)
{
    struct Case {
        const char* name;
        bool fromCorpus; // else a bucket of collections built here
        bool nodeTakesHeader;
    };
    for (const Case& c : {Case{"a root and its bucket (fuzzing input)", true, false},
                          Case{"a bucket whose collections share a header", false, false},
                          Case{"a bucket whose collection takes the header", false, true}}) {
        SCOPED_TRACE(c.name);
        const int alive = CTestOldHeader::s_alive; // each case on its own
        const fs::path broken = m_dir / "broken.phn";
        std::unique_ptr<CCountedProject> nested;
        if (c.fromCorpus) {
            testenv::WriteFileBytes(broken, AsCountedHeader(testenv::ReadFileBytes(
                                                testenv::SourcePath("tests/fuzz/corpus/project") /
                                                "crash-header-drops-placed-root-then-ends")));
        } else {
            const fs::path file = m_dir / "dropping.phn";
            {
                auto doc = MakeProject();
                nested = std::make_unique<CCountedProject>();
                nested->m_bAutoDelete = false;
                ASSERT_TRUE(nested->OnNewDocument());
                CMeasurementBucket* bucket = nested->GetProjectRoot()->GetMeasurementBucket();
                auto* old = new CTestOldHeader;
                old->leading = bucket;
                old->firstText = "cut here";
                FirstCollection(*doc)->SetMeasurementInfo(old);
                if (c.nodeTakesHeader) {
                    (new CZRViewCollection(bucket, "takes it", 782, 782))->SetMeasurementInfo(old);
                } else {
                    auto* shared = new CMeasurementInfo;
                    for (const char* name : {"N1", "N2"})
                        (new CZRViewCollection(bucket, name, 782, 782))->SetMeasurementInfo(shared);
                }
                ASSERT_TRUE(doc->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
            }
            nested.reset();
            auto contents = StreamBytes(file, "Contents");
            const std::size_t cut = Find(contents, "cut here");
            ASSERT_NE(cut, std::string::npos);
            contents.resize(cut);
            WriteCompoundFile(broken, {{"Contents", contents}});
        }
        ASSERT_EQ(CTestOldHeader::s_alive, alive);

        const std::uint32_t firstNode = CTreeItem::NextNodeId();
        EXPECT_EQ(CMainDoc::OpenProject(broken.string()), nullptr);
        EXPECT_EQ(m_prompts.AskedSoFar().back().text, InvalidFormat(broken));
        EXPECT_EQ(CTestOldHeader::s_alive, alive) << "the header was kept with no owner";
        for (std::uint32_t id = firstNode; id < CTreeItem::NextNodeId(); ++id)
            EXPECT_EQ(CTreeItem::FindLiveNode(id), nullptr) << "node " << id;
    }
}

// An old header drops a collection that takes the header and then fails: the collection goes and lets go
// of it, so the header holds nothing and nothing holds it, and it goes with its own failed read.
TEST_F(ProjectFileTest, AHeaderTakenByACollectionItDroppedThatFailsGoesWithItsFailedRead)
{
    const std::string bytes =
        AsCountedHeader(testenv::ReadFileBytes(testenv::SourcePath("tests/fuzz/corpus/project_archive") /
                                               "crash-header-drops-collection-that-takes-it-then-fails")
                            .substr(1)); // the first byte chooses the kind of record in the fuzz target
    {
        platform::MemoryStream in(bytes);
        platform::Archive ar(in, platform::Archive::load);
        CMeasurementInfo* read = nullptr;
        EXPECT_THROW(ar >> read, platform::ArchiveException);
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(CTestOldHeader::s_alive, 0) << "the header was kept with no owner";
    }
    EXPECT_EQ(CTestOldHeader::s_alive, 0);
}

// A project read inside a header and refused there goes with the failed read, and with it the tree it
// read into; the load context is the one from before, so the next record read in the same process reads
// its node into that tree, or is refused when there is none.
TEST_F(ProjectFileTest, AProjectRefusedInsideAHeaderLeavesTheLoadContextAsItWas)
{
    auto readHeader = [](const char* name) {
        const std::string bytes =
            testenv::ReadFileBytes(testenv::SourcePath("tests/fuzz/corpus/project_archive") / name);
        // The first byte chooses the kind of record in the fuzz target these inputs come from.
        platform::MemoryStream stream(bytes.substr(1));
        platform::Archive ar(stream, platform::Archive::load);
        CMeasurementInfo* info = nullptr;
        ar >> info;
        delete info;
    };
    CTreeManager tree;
    for (CTreeManager* context : {static_cast<CTreeManager*>(nullptr), &tree}) {
        SCOPED_TRACE(context ? "in a tree" : "no tree");
        const CTreeItem::LoadContextScope scope(context);
        EXPECT_THROW(readHeader("crash-stale-load-manager-1of2"), platform::ArchiveException);
        EXPECT_EQ(CTreeItem::GetLoadManager(), context);
        EXPECT_EQ(CTreeItem::GetLoadParent(), nullptr);
        // A bad record after a node: refused, and its node goes from the tree it was placed in.
        EXPECT_THROW(readHeader("crash-stale-load-manager-2of2"), platform::ArchiveException);
        EXPECT_EQ(tree.GetTreeControl().GetCount(), 0u);
    }
    EXPECT_EQ(CTreeItem::GetLoadManager(), nullptr);
    // A tree that goes takes a load context naming it along.
    {
        CTreeManager gone;
        CTreeItem::SetLoadContext(&gone);
    }
    EXPECT_EQ(CTreeItem::GetLoadManager(), nullptr);
}

// Opening a project and saving it unchanged writes the same "Contents" but for the order of header
// fields that share a hash bucket (instrument and application): each entry read heads its bucket, so
// each open and save turns that order round, and the next one turns it back.
TEST_F(ProjectFileTest, AnUnchangedProjectTurnsItsHeaderBucketsRoundAtEachOpen)
{
    const fs::path first = m_dir / "first.phn";
    {
        auto doc = MakeProject();
        auto* header = new CMeasurementInfo;
        header->SetText(fnInstrument, "6105");
        header->SetText(fnApplication, "Logging");
        header->SetText(fnLocation, "Quay");
        header->SetText(fnInstrumentSerial, "1234");
        header->SetTimeSpan(fnElapsedTime, CZRTimeSpan(60, 0));
        header->SetTimeSpan(fnExposureTime, CZRTimeSpan(30, 0));
        FirstCollection(*doc)->SetMeasurementInfo(header);
        ASSERT_TRUE(doc->OnSaveDocument(first.string()));
    }
    auto swapped = [](std::string bytes) {
        // Bucket 0 holds fields 2, 1 and 0 in that order as first written.
        using projecttest::Text, projecttest::U32;
        const std::string location = U32(fnLocation) + Text("Quay"),
                          application = U32(fnApplication) + Text("Logging"),
                          instrument = U32(fnInstrument) + Text("6105");
        const std::size_t at = bytes.find(location + application + instrument);
        if (at != std::string::npos)
            bytes.replace(at, location.size() + application.size() + instrument.size(),
                          instrument + application + location);
        return bytes;
    };
    auto contents = [](const fs::path& file) {
        const std::vector<std::uint8_t> bytes = StreamBytes(file, "Contents");
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string firstBytes = contents(first);
    ASSERT_NE(swapped(firstBytes), firstBytes);
    fs::path previous = first;
    for (const char* name : {"second.phn", "third.phn"}) {
        SCOPED_TRACE(name);
        CMainDoc* open = CMainDoc::OpenProject(previous.string());
        ASSERT_NE(open, nullptr) << ::testing::PrintToString(Messages());
        const fs::path next = m_dir / name;
        ASSERT_TRUE(open->OnSaveDocument(next.string()));
        open->OnCloseDocument();
        previous = next;
    }
    EXPECT_EQ(contents(m_dir / "second.phn"), swapped(firstBytes));
    EXPECT_EQ(contents(m_dir / "third.phn"), firstBytes);
}

// Every storage status that stops an open or a save is said in words and names the file: never as a
// status code.
TEST_F(ProjectFileTest, StorageFailuresAreSaidInWordsWithTheFileName)
{
    const std::string path = "/data/site1.phn";
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    for (std::uint32_t code :
         {0x80030001u, 0x80030002u, 0x80030003u, 0x80030004u, 0x80030005u, 0x80030008u,
          0x80030009u, 0x8003001Du, 0x8003001Eu, 0x80030020u, 0x80030021u, 0x80030050u,
          0x80030057u, 0x80030070u, 0x800300FBu, 0x800300FCu, 0x800300FDu, 0x800300FFu,
          0x80030101u, 0x80030102u, 0x80030105u, 0x80030109u, 0x80004005u, 0x80070005u}) {
        for (bool saving : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (saving ? " saving" : " opening"));
            doc.ReportStorageStatus(platform::StorageCode(code), saving, path);
            const std::string text = Messages().back();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            for (const char* raw : {"STG_", "E_FAIL", "E_ACCESS", "0x", "8003"})
                EXPECT_EQ(text.find(raw), std::string::npos) << text;
        }
    }
    EXPECT_EQ(Messages()[2 * 15], path + " cannot be opened: it names a part of the project by a name that "
                                         "is empty or not allowed, so the file is damaged.");
}

// Every project of the fuzzing corpus that opens saves into a file that opens again and holds what the
// project holds: saving the reopened project twice writes the same "Contents". What cannot be opened or
// kept is said with the file's name, never as a status code.
TEST_F(ProjectFileTest, EveryCorpusProjectThatOpensSavesWholeAndOpensAgain)
{
    // Opening a project sets the process-wide archive time offset from its own; it goes back afterwards.
    struct OffsetScope {
        std::int32_t saved = CZRTime::GetArchiveTimeOffset();
        ~OffsetScope() { CZRTime::SetArchiveTimeOffset(saved); }
    } offset;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(testenv::SourcePath("tests/fuzz/corpus/project")))
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    int reopened = 0;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const fs::path file = m_dir / "in.phn";
        const fs::path saved = m_dir / "saved.phn";
        const fs::path again = m_dir / "again.phn";
        for (const fs::path& f : {file, saved, again})
            fs::remove(f);
        fs::copy_file(input, file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        const std::size_t shown = Messages().size();
        auto checkMessages = [&](const fs::path& named) {
            for (std::size_t i = shown; i < Messages().size(); ++i) {
                EXPECT_NE(Messages()[i].find(named.string()), std::string::npos) << Messages()[i];
                EXPECT_EQ(Messages()[i].find("STG_"), std::string::npos) << Messages()[i];
            }
        };
        CMainDoc* opened = CMainDoc::OpenProject(file.string());
        if (!opened) {
            checkMessages(file);
            continue;
        }
        if (!opened->OnSaveDocument(saved.string())) {
            // A measurement that cannot be kept: said, and nothing written.
            checkMessages(saved);
            EXPECT_FALSE(fs::exists(saved));
            opened->OnCloseDocument();
            continue;
        }
        ASSERT_EQ(Messages().size(), shown) << ::testing::PrintToString(Messages());
        // Writing brings marker maps up to the current types, as reading does: what the project holds
        // after its save is what reopening the saved file must give.
        const fs::path held = m_dir / "held.phn";
        fs::remove(held);
        ASSERT_TRUE(opened->OnSaveDocument(held.string())) << ::testing::PrintToString(Messages());
        // The saved project goes first: opening the file it was saved as would only show it again.
        opened->OnCloseDocument();
        ASSERT_EQ(GetMainApp().m_pOpenProject, nullptr);
        // Each open turns the order of header fields sharing a bucket round: two opens and saves give
        // back what the project held.
        fs::path from = saved;
        for (const fs::path& to : {again, m_dir / "again2.phn"}) {
            fs::remove(to);
            CMainDoc* reopenedDoc = CMainDoc::OpenProject(from.string());
            ASSERT_NE(reopenedDoc, nullptr) << ::testing::PrintToString(Messages());
            ASSERT_TRUE(reopenedDoc->OnSaveDocument(to.string())) << ::testing::PrintToString(Messages());
            reopenedDoc->OnCloseDocument();
            from = to;
        }
        EXPECT_EQ(StreamBytes(from, "Contents"), StreamBytes(held, "Contents"));
        ++reopened;
    }
    EXPECT_GT(reopened, 0);
}

// The embedded-files folder is the program's choice, not the user's: another user's link, or folder,
// planted under its name in a folder they may write is refused and said once, naming it, and nothing
// of the project's attachments lands there; the save itself goes on.
TEST_F(ProjectFileTest, AnotherUsersEntryUnderTheEmbeddedFolderNameIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: nobody plants a link or folder under the embedded folder's "
                        "name, which only root can act as: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    const uid_t other = nobody->pw_uid;
    fs::permissions(m_dir.path(), fs::perms(0755));
    const fs::path shared = m_dir / "shared", theirs = m_dir / "theirs", closed = m_dir / "closed";
    for (const fs::path& folder : {shared, theirs, closed})
        fs::create_directory(folder);
    fs::permissions(shared, fs::perms(01777));
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    fs::permissions(theirs, fs::perms(0777));
    fs::permissions(closed, fs::perms(0700));
    const fs::path secret = closed / "secret.wav";
    testenv::WriteFileBytes(secret, "root's recording");
    fs::permissions(secret, fs::perms(0600));

    struct Case {
        const char* project;
        const char* said;
        std::function<int(const fs::path& folder)> plant; // run as nobody
    };
    const std::vector<Case> cases = {
        {"site", "it is a link",
         [&](const fs::path& folder) { return ::symlink(theirs.c_str(), folder.c_str()); }},
        {"yard", "it belongs to another user",
         [](const fs::path& folder) { return ::mkdir(folder.c_str(), 0777); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        const fs::path folder = shared / (std::string(c.project) + ".EMB");
        ASSERT_EQ(testenv::RunAsUser(other, [&] { return c.plant(folder) == 0 ? 0 : 1; }), 0);
        const std::size_t before = Messages().size();
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        const int id = doc.AddAttachedFile(CAttachedFile("secret.wav", 0, 1, secret.string()));
        ASSERT_TRUE(doc.OnSaveDocument((shared / (std::string(c.project) + ".phn")).string()));
        // The entry keeps its source: never a location in the other user's folder.
        EXPECT_EQ(doc.FindAttachedFile(id)->GetLocation(), secret.string());
        EXPECT_TRUE(fs::is_empty(theirs));
        EXPECT_FALSE(fs::exists(folder / "secret.wav"));
        ASSERT_EQ(Messages().size(), before + 1) << ::testing::PrintToString(Messages());
        const std::string said = Messages().back();
        EXPECT_NE(said.find("\"" + folder.string() + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// A save killed while it wrote leaves its temporary beside the project; the next save or open of the
// project removes those of this user's whose lock is free (their process has ended), through the
// folder, and nothing else: not one whose maker holds its lock (a process that runs, in whatever PID
// namespace), not another user's, not a link (nor what it leads to).
TEST_F(ProjectFileTest, TemporariesOfSavesCutShortAreRemovedWhenTheProjectIsSavedOrOpened)
{
    const fs::path project = m_dir / "p.phn";
    auto doc = MakeProject();
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    auto temporary = [&](const std::string& file, pid_t pid, unsigned n) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".~%x-%x.tmp", unsigned(pid), n);
        return m_dir / (file + suffix);
    };
    const fs::path stale = temporary("p.phn", ended, 1), victim = m_dir / "victim";
    testenv::WriteFileBytes(stale, "cut short");
    testenv::WriteFileBytes(victim, "keep");
    std::vector<fs::path> kept = {temporary("p.phn", 1, 1),          // a process that runs
                                  temporary("p.phn", ::getpid(), 7), // this one's
                                  temporary("q.phn", ended, 1),      // another project's
                                  temporary("p.phn", ended, 2)};     // a link
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        testenv::WriteFileBytes(kept[i], "kept");
    std::vector<int> held; // the locks the running makers hold
    for (std::size_t i = 0; i < 2; ++i) {
        held.push_back(::open(kept[i].c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }
    fs::create_symlink(victim, kept.back());
    if (const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr) {
        kept.push_back(temporary("p.phn", ended, 3));
        testenv::WriteFileBytes(kept.back(), "another user's");
        ASSERT_EQ(::chown(kept.back().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        std::printf("note: another account's temporary is not tried: only root can give one (run as root to "
                    "give it to nobody)\n");
    }

    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
    EXPECT_EQ(testenv::ReadFileBytes(victim), "keep");
    doc.reset();

    testenv::WriteFileBytes(stale, "cut short");
    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument(project.string()));
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    for (int fd : held)
        ::close(fd);
}

// A file replaced by root's save keeps the group it had, as it keeps its mode: a project, and an
// export written the same way.
TEST_F(ProjectFileTest, ASaveKeepsTheGroupAndModeOfTheFileItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account's group: the replaced file is given nobody's group, which "
                        "only root can give: run as root to act as nobody";
    const gid_t group = 65534;
    const fs::path project = m_dir / "p.phn", exported = m_dir / "table.txt";
    auto doc = MakeProject();
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    testenv::WriteFileBytes(exported, "old table");
    for (const fs::path& file : {project, exported}) {
        ASSERT_EQ(::chown(file.c_str(), uid_t(-1), group), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    }
    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    platform::ReplaceFileContent(exported.string(), "new table");
    for (const fs::path& file : {project, exported}) {
        SCOPED_TRACE(file.string());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(testenv::ReadFileBytes(exported), "new table");
}

// A save onto a read-only file system says so, for a new file and for the open project alike.
TEST_F(ProjectFileTest, ASaveOntoAReadOnlyFileSystemSaysSo)
{
    const fs::path mounted = m_dir / "mounted";
    fs::create_directory(mounted);
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        const fs::path open = mounted / "open.phn";
        auto doc = MakeProject();
        if (!doc->OnSaveDocument(open.string()))
            ::_exit(1);
        // The folder, mounted over itself, is read-only from here on.
        if (::mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        doc->SetModifiedFlag(true);
        if (doc->OnSaveDocument(open.string()) || doc->OnSaveDocument((mounted / "new.phn").string()))
            ::_exit(2);
        if (Messages().size() != 2)
            ::_exit(3);
        for (const std::string& said : Messages())
            if (said.find("read-only file system") == std::string::npos ||
                said.find("access was denied") != std::string::npos) {
                std::fprintf(stderr, "said: %s\n", said.c_str());
                ::_exit(4);
            }
        doc.reset();
        return 0;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a folder made read-only by a mount of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no folder can be mounted read-only here; the read-only file system is "
                        "not tried";
    EXPECT_EQ(run.status, 0);
}

// A Save As that fails leaves the project as it was: the next File > Save writes to its own file and
// copies none of its attachments again ("rec (2).wav").
TEST_F(ProjectFileTest, AFailedSaveAsLeavesTheProjectWhereItWas)
{
    const fs::path site = m_dir / "site.phn";
    CMainDoc doc;
    int id = 0;
    ASSERT_NO_FATAL_FAILURE(SaveWithARecording(doc, site, id));
    const std::string copy = doc.FindAttachedFile(id)->GetLocation();

    EXPECT_FALSE(doc.OnSaveDocument((m_dir / "missing" / "other.phn").string()));
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.DoFileSave()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(doc.GetPathName(), site.string());
    EXPECT_EQ(doc.FindAttachedFile(id)->GetLocation(), copy);
    EXPECT_FALSE(fs::exists(m_dir / "site.EMB" / "rec (2).wav"));
}

// A Save As whose attachment cannot be copied into the new project's folder of embedded files does
// not name the copy it made in the old project's folder (that project's saves may delete it): nothing is
// written, and the failure is said, naming the copy.
TEST_F(ProjectFileTest, ASaveAsNeverNamesACopyInTheOldProjectsFolder)
{
    fs::create_directories(m_dir / "a");
    fs::create_directories(m_dir / "b");
    testenv::WriteFileBytes(m_dir / "rec.wav", "recording");
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    const int id = doc.AddAttachedFile(CAttachedFile("rec.wav", 0, 1, (m_dir / "rec.wav").string()));
    ASSERT_TRUE(doc.OnSaveDocument((m_dir / "a" / "site.phn").string()))
        << ::testing::PrintToString(Messages());
    const std::string copy = (m_dir / "a" / "site.EMB" / "rec.wav").string();
    ASSERT_EQ(doc.FindAttachedFile(id)->GetLocation(), copy);
    CMainDoc& reopened = doc;
    testenv::WriteFileBytes(m_dir / "b" / "site.EMB", "no folder can be made here");
    const std::size_t before = Messages().size();
    EXPECT_FALSE(reopened.OnSaveDocument((m_dir / "b" / "site.phn").string()));
    EXPECT_FALSE(fs::exists(m_dir / "b" / "site.phn"));
    ASSERT_GT(Messages().size(), before);
    EXPECT_NE(Messages().back().find("was not saved"), std::string::npos) << Messages().back();
    EXPECT_NE(Messages().back().find("\"" + copy + "\""), std::string::npos) << Messages().back();
    EXPECT_EQ(reopened.GetPathName(), (m_dir / "a" / "site.phn").string());
    EXPECT_EQ(testenv::ReadFileBytes(copy), "recording");
}

// The copy of an attached file looks at it before it opens it, as every reader does: a FIFO put at
// the attachment's name is never opened, and the save says the copy failed, keeping the source.
TEST_F(ProjectFileTest, AnAttachmentThatIsNoRegularFileIsNeverOpened)
{
    const fs::path sources = m_dir / "sources", source = sources / "rec.wav", project = m_dir / "p.phn";
    fs::create_directory(sources);
    testenv::WriteFileBytes(source, "recording");
    auto doc = MakeProject();
    const int id = doc->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, source.string()));
    fs::remove(source);
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
    testenv::OpenedFiles opened(sources.string());
    ASSERT_TRUE(opened.Watching());
    ASSERT_TRUE(doc->OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    EXPECT_EQ(opened.Names(), std::vector<std::string>());
    ASSERT_EQ(Messages().size(), 1u) << ::testing::PrintToString(Messages());
    EXPECT_NE(Messages()[0].find(source.string()), std::string::npos) << Messages()[0];
    EXPECT_EQ(doc->FindAttachedFile(id)->GetLocation(), source.string());
    EXPECT_FALSE(fs::exists(m_dir / "p.EMB" / "rec.wav"));
}

// Save Project As into a folder that is there but makes no file in it (/proc) says that the folder
// refuses the file, not that it does not exist; the project's own file is tried before any attachment
// is copied, so the refusal names the target itself, and no copy is made for it. A folder that is
// missing is said to be missing.
TEST_F(ProjectFileTest, ASaveAsToAFolderThatRefusesTheFileSaysSo)
{
    struct stat procSt {};
    if (::stat("/proc/self", &procSt) != 0)
        GTEST_SKIP() << "no /proc here";
    const fs::path site = m_dir / "site.phn";
    CMainDoc doc;
    int id = 0;
    ASSERT_NO_FATAL_FAILURE(SaveWithARecording(doc, site, id));
    const std::string copy = doc.FindAttachedFile(id)->GetLocation();

    // Root may write any folder's entries as far as its mode goes: the folder's own refusal is met.
    const std::string refused = ::geteuid() == 0
                                    ? " cannot be written: its folder does not let a new file be made in it."
                                    : " cannot be written: access was denied.";
    const struct {
        const char* chosen;
        std::string said;
    } cases[] = {
        {"/proc/x.phn", refused},
        {"/proc/missing-folder/x.phn", " cannot be written: the folder does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::size_t before = Messages().size();
        m_prompts.AnswerFiles(std::vector<std::string>{c.chosen});
        doc.SetModifiedFlag(true);
        EXPECT_FALSE(doc.DoSaveAs());
        ASSERT_EQ(Messages().size(), before + 1) << ::testing::PrintToString(Messages());
        EXPECT_NE(Messages().back().find(c.chosen + c.said), std::string::npos) << Messages().back();
        EXPECT_EQ(doc.GetPathName(), site.string());
        EXPECT_EQ(doc.FindAttachedFile(id)->GetLocation(), copy);
    }
}
