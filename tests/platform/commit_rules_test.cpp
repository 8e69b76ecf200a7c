// What every write that puts a new file in place of a name holds to, whichever routine writes it (a
// project's save, an export, a download, a settings file, a file of the user's own): the new file takes
// owner, group, mode and list only from a file of root's or the user's; its temporary stays its own
// until it has the name, whatever another run writing the same name cleans meanwhile; and a name it
// cannot replace is said with the true cause.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_app.h"
#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/path_walk.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"
#include "project/collection_export.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;

namespace commitrules {

constexpr std::uint32_t kSaveAs = STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE;

const passwd* Nobody()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// Whether user uid may open path with flags (tried as that user, in a child).
bool Opens(uid_t uid, const fs::path& path, int flags)
{
    return testenv::RunAsUser(uid, [&] {
               const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

// The temporaries left in folder (the names CreateSiblingFile gives).
std::vector<std::string> TemporariesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".~") != std::string::npos && name.ends_with(".tmp"))
            found.push_back(name);
    }
    return found;
}

// An export of content to path, as every export writes its file (ReplacingFile); false with *why.
bool ExportTo(const fs::path& path, const std::string& content, std::string* why)
{
    try {
        ReplacingFile file;
        FileException error(FileException::none);
        if (!file.Open(path.string(), "wb", error))
            throw error;
        std::fwrite(content.data(), 1, content.size(), file.Stream());
        file.Commit();
        return true;
    } catch (const FileException& e) {
        *why = ExportFileErrorMessage(e);
        return false;
    }
}

// A project of one stream saved as path (the program's Save As); false with *why.
bool SaveProjectTo(const fs::path& path, const std::string& content, std::string* why)
{
    std::shared_ptr<CompoundStorage> root;
    StorageStatus status = CreateCompoundFile(path.string(), kSaveAs, &root, why);
    std::shared_ptr<CompoundStream> stream;
    if (StorageSucceeded(status))
        status = root->CreateStream("Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream);
    if (StorageSucceeded(status)) {
        stream->Write(content.data(), content.size());
        stream.reset();
        status = root->Commit();
        *why = root->CommitFailure();
    }
    if (StorageFailed(status) && why->empty())
        *why = "status " + std::to_string(status);
    return StorageSucceeded(status);
}

// The content of the project's one stream at path ("" where it cannot be read).
std::string ProjectContent(const fs::path& path)
{
    std::shared_ptr<CompoundStorage> root;
    std::shared_ptr<CompoundStream> stream;
    if (StorageFailed(OpenCompoundFile(path.string(), STGM_READ | STGM_SHARE_DENY_WRITE, &root)) ||
        StorageFailed(root->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, &stream)))
        return {};
    std::string content(64, '\0');
    content.resize(stream->Read(content.data(), content.size()));
    return content;
}

// The folder path opened as a folder a file is written into; false with *why.
bool InFolder(const fs::path& folder, const std::function<bool(int)>& write, std::string* why)
{
    const FolderHandle opened = OpenFolderWithoutLinks(folder);
    if (!opened) {
        *why = "the folder cannot be opened";
        return false;
    }
    if (write(opened.Fd()))
        return true;
    *why = std::strerror(errno);
    return false;
}

// A routine that replaces a file whole: content written at path, false with *why.
struct Routine {
    const char* name;
    std::function<bool(const fs::path& path, const std::string& content, std::string* why)> write;
    bool isProject = false;
    // It may replace a file of another user's (a download refuses one, a file of the user's own lies
    // in a folder no other user may write).
    bool mayReplaceOthersFile = false;
};

const std::vector<Routine>& Routines()
{
    static const std::vector<Routine> routines = {
        {"an export", ExportTo, false, true},
        {"a project's Save As", SaveProjectTo, true, true},
        {"a download",
         [](const fs::path& path, const std::string& content, std::string* why) {
             return WriteFileInFolder(path.parent_path(), {}, path.filename().string(), content, why);
         }},
        {"a settings file",
         [](const fs::path& path, const std::string& content, std::string* why) {
             return InFolder(
                 path.parent_path(),
                 [&](int folder) {
                     return ReplaceFileAt(folder, path.filename().string(), content, 0600, true);
                 },
                 why);
         },
         false, true},
        {"a file of the user's own",
         [](const fs::path& path, const std::string& content, std::string* why) {
             return WriteUserFile(path.parent_path(), path.filename().string(), content, 0600, nullptr, why);
         }},
        {"a log written anew",
         [](const fs::path& path, const std::string& content, std::string* why) {
             return AppendUserFile(path.parent_path(), path.filename().string(), content, true, why);
         }},
    };
    return routines;
}

class CommitRulesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetBeforeTemporaryRenamedHookForTests({});
        SetEntryLookedAtForTests({});
    }
    testenv::TempDir m_dir;
};

} // namespace commitrules

using commitrules::CommitRulesTest;

// Root (umask 077) writes to a name in a folder open to all (1777) where another user has put an empty
// file open to all: the new file is root's, as any new file of root's is (0600), and that user can
// neither read nor change it; so it is where a file of root's lies there (whoever may write the folder
// may have put it there). A file of root's own in a folder of root's gives its owner, group and mode as
// before.
// Each routine that may replace such a file: an export and a settings file alike (a project's Save As
// held to this already; a download refuses another user's file).
TEST_F(CommitRulesTest, OnlyAFileOfRootsOrTheUsersOwnGivesTheNewFileItsOwnerAndMode)
{
    const passwd* nobody = commitrules::Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody's file lies at the name root writes to: run as "
                        "root (there must be a user nobody)";
    const group* daemonGroup = ::getgrnam("daemon");
    const gid_t otherGroup = daemonGroup ? daemonGroup->gr_gid : 1;
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const struct {
        const char* owner;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        mode_t folderMode;
        // What the new file gets.
        uid_t newUid;
        gid_t newGid;
        mode_t newMode;
    } files[] = {
        {"nobody's", nobody->pw_uid, nobody->pw_gid, 0666, 01777, 0, 0, 0600},
        {"root's (in a folder open to all, where anyone may have put it)", 0, otherGroup, 0640, 01777, 0, 0,
         0600},
        {"root's (in a folder of root's)", 0, otherGroup, 0640, 0755, 0, otherGroup, 0640},
    };
    int at = 0;
    for (const auto& routine : commitrules::Routines()) {
        if (!routine.mayReplaceOthersFile)
            continue;
        for (const auto& old : files) {
            SCOPED_TRACE(std::string(routine.name) + " over " + old.owner + " file");
            const fs::path shared = m_dir / ("shared" + std::to_string(++at));
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), old.folderMode), 0);
            const fs::path file = shared / "report.csv";
            testenv::WriteFileBytes(file, "");
            ASSERT_EQ(::chown(file.c_str(), old.uid, old.gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), old.mode), 0);
            const mode_t mask = ::umask(077);
            std::string why;
            const bool written = routine.write(file, "the table", &why);
            ::umask(mask);
            ASSERT_TRUE(written) << why;
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, old.newUid);
            EXPECT_EQ(st.st_gid, old.newGid);
            EXPECT_EQ(st.st_mode & 07777, old.newMode);
            if (old.uid == nobody->pw_uid) {
                EXPECT_FALSE(commitrules::Opens(nobody->pw_uid, file, O_RDONLY));
                EXPECT_FALSE(commitrules::Opens(nobody->pw_uid, file, O_WRONLY));
            }
        }
    }
}

// Two runs write one name into one folder at once, each beginning with a cleaning of the temporaries
// killed writes of that name left: the other run's write (its cleaning included) comes in the moment
// before the first renames its temporary into place. Neither write is lost: the first run's temporary
// is still its own (its lock held), so the cleaning leaves it, and it takes the name last. For each
// routine that renames a temporary into place; the two runs are two threads, each with its own opens.
TEST_F(CommitRulesTest, AnotherRunWritingTheSameNameLosesNoWrite)
{
    for (const auto& routine : commitrules::Routines()) {
        SCOPED_TRACE(routine.name);
        const fs::path folder =
            m_dir / (std::string("f") + std::to_string(&routine - &commitrules::Routines()[0]));
        fs::create_directory(folder);
        const fs::path file = folder / "table.csv";
        std::string whyFirst, whyOther;
        bool otherWritten = false;
        std::atomic<bool> first{true};
        SetBeforeTemporaryRenamedHookForTests([&](int, const std::string&, const std::string&) {
            if (!first.exchange(false))
                return;
            // The other run, in a thread of its own, from its start to its end.
            std::thread other([&] {
                otherWritten = routine.write(file, "the other run's", &whyOther);
                const FolderHandle opened = OpenFolderWithoutLinks(folder);
                if (opened)
                    RemoveStaleSiblingFiles(opened.Fd(), file.filename().string());
            });
            other.join();
        });
        const bool written = routine.write(file, "the first run's", &whyFirst);
        SetBeforeTemporaryRenamedHookForTests({});
        EXPECT_FALSE(first.load()) << "no temporary was renamed";
        EXPECT_TRUE(written) << whyFirst;
        EXPECT_TRUE(otherWritten) << whyOther;
        EXPECT_EQ(routine.isProject ? commitrules::ProjectContent(file) : testenv::ReadFileBytes(file),
                  "the first run's");
        EXPECT_EQ(commitrules::TemporariesIn(folder), std::vector<std::string>{});
    }
}

namespace commitrules {

// A new project of one measurement collection saved at path.
bool MakeProjectAt(const fs::path& path, const std::string& collection)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    if (!doc.OnNewDocument())
        return false;
    new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), collection, 782, 782);
    return doc.OnSaveDocument(path.string());
}

// The cases of a name that cannot be replaced, run in a child with mounts of its own: the number of the
// first whose message was not the one expected (what was said on standard error), 0 when all held.
int SayWhyANameCannotBeReplaced(const fs::path& dir)
{
    ScriptedPrompts prompts;
    SetCurrentPrompts(&prompts);
    auto lastSaid = [&]() {
        const auto asked = prompts.AskedSoFar();
        return asked.empty() ? std::string() : asked.back().text;
    };
    int failed = 0;
    auto expect = [&](int code, bool done, const std::string& said) {
        if (!done && lastSaid() == said)
            return;
        std::fprintf(stderr, "case %d: %s, said \"%s\", not \"%s\"\n", code, done ? "done" : "refused",
                     lastSaid().c_str(), said.c_str());
        failed = failed ? failed : code;
    };
    // Ctrl+S on a project another file is mounted on (the project opened is the mounted one).
    const fs::path project = dir / "site.phn", mounted = dir / "mounted.phn";
    if (!MakeProjectAt(project, "Site A") || !MakeProjectAt(mounted, "Site B"))
        return 90;
    if (::mount(mounted.c_str(), project.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return 77;
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        if (!doc.OnOpenDocument(project.string()))
            return 91;
        doc.SetModifiedFlag(true);
        expect(1, doc.DoFileSave(), project.string() + " cannot be replaced: something is mounted on it.");
    }
    // An export to a name a file is mounted on.
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    if (!doc.OnNewDocument())
        return 92;
    auto* collection =
        new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), "Site C", 782, 782);
    GetMainApp().m_pOpenProject = &doc;
    auto runExport = [&](const fs::path& path) {
        prompts.AnswerSaveFile(SaveChoice{path.string(), 1, false});
        return ExportCollectionToSpreadsheet(*collection);
    };
    const fs::path table = dir / "table.csv", other = dir / "other.csv";
    testenv::WriteFileBytes(table, "old");
    testenv::WriteFileBytes(other, "other");
    if (::mount(other.c_str(), table.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return 77;
    expect(2, runExport(table), table.string() + " cannot be replaced: something is mounted on it.");
    // An export to a link of root's whose place another link takes between its look and its use.
    const fs::path linked = dir / "linked.csv", data = dir / "data.csv", swap = dir / "swap";
    testenv::WriteFileBytes(data, "data");
    fs::create_symlink("data.csv", linked);
    fs::create_symlink("other.csv", swap);
    std::atomic<bool> once{true};
    SetEntryLookedAtForTests([&](int, const std::string& name) {
        if (name == "linked.csv" && once.exchange(false))
            fs::rename(swap, linked);
    });
    expect(3, runExport(linked),
           linked.string() +
               " cannot be written: another file has taken its place while it was being written.");
    SetEntryLookedAtForTests({});
    if (testenv::ReadFileBytes(data) != "data" || testenv::ReadFileBytes(other) != "other")
        failed = failed ? failed : 4;
    GetMainApp().m_pOpenProject = nullptr;
    SetCurrentPrompts(nullptr);
    return failed;
}

} // namespace commitrules

// A name that cannot be replaced is said with its cause: a file mounted on it (a rename onto it is
// refused as busy) is neither a disk that could not be written nor another program using it, both
// for Ctrl+S on a project and for an export; and an export whose name another file took between the
// look and its use says so. In a child with mounts of its own.
TEST_F(CommitRulesTest, ANameThatCannotBeReplacedIsSaidWithItsCause)
{
    const auto run = testenv::RunWithPrivateMounts(
        {m_dir.path()}, [&] { return commitrules::SayWhyANameCannotBeReplaced(m_dir.path()); });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a file is mounted on a name, in mounts of a child's own, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no file can be mounted on another here";
    EXPECT_EQ(run.status, 0) << "see the case's message above (90-92: the projects could not be made)";
}
