// Where a saved project goes and whose it stays: the owner of a file root saves, temporaries nobody
// can guess, names as long as the file system takes, and names that are no file (a pipe).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "platform/compound_file.h"
#include "tests/support/access_list.h"
#include "tests/support/file_faults.h"
#include "tests/support/first_open.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class SavedFilePlaceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCurrentPrompts(&m_prompts); }
    void TearDown() override
    {
        if (CMainDoc* open = GetMainApp().m_pOpenProject)
            open->OnCloseDocument();
        platform::SetCurrentPrompts(nullptr);
    }
    std::unique_ptr<CMainDoc> MakeProject()
    {
        auto doc = std::make_unique<CMainDoc>();
        doc->m_bAutoDelete = false;
        EXPECT_TRUE(doc->OnNewDocument());
        new CZRViewCollection(doc->GetProjectRoot()->GetMeasurementBucket(), "Site A", 782, 782);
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
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
};

} // namespace

// Root saves a project of another user's in a shared folder: the file stays that user's, with its
// mode, and its owner saves it again afterwards.
TEST_F(SavedFilePlaceTest, RootSavingAnotherUsersProjectLeavesItTheirs)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: root saves a project of nobody's, which only root can give "
                        "nobody and save: run as root to act as nobody (there must be a user nobody)";
    // The test's folder lets others through to the shared folder, as a home or /srv would.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path shared = m_dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path project = shared / "site.phn";
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    }
    ASSERT_EQ(::chown(project.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(project.c_str(), 0600), 0);
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnOpenDocument(project.string())) << ::testing::PrintToString(Messages());
        doc.SetModifiedFlag(true);
        ASSERT_TRUE(doc.OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    }
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The owner opens and saves it as before.
    const int owner = testenv::RunAsUser(nobody->pw_uid, [&] {
        platform::ScriptedPrompts prompts;
        platform::SetCurrentPrompts(&prompts);
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        if (!doc.OnOpenDocument(project.string()))
            return 1;
        doc.SetModifiedFlag(true);
        return doc.OnSaveDocument(project.string()) ? 0 : 2;
    });
    EXPECT_EQ(owner, 0);
}

// File > Save of a project opened from a folder the user may not write, or from a file the user may
// not write, says that access was denied, not that another program is using it; the file stays as it
// was. Root writes anywhere: as root the saves are a child's that has become nobody.
TEST_F(SavedFilePlaceTest, ASaveToAFolderOrFileTheUserMayNotWriteSaysAccessWasDenied)
{
    const fs::path place = m_dir / "place", project = place / "site.phn";
    fs::create_directory(place);
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0) {
        if (!nobody)
            GTEST_SKIP() << "root writes anywhere, and there is no user nobody to save as";
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
        ASSERT_EQ(::chown(place.c_str(), nobody->pw_uid, nobody->pw_uid), 0);
    }
    auto saves = [&] {
        platform::ScriptedPrompts prompts;
        platform::SetCurrentPrompts(&prompts);
        {
            auto doc = MakeProject();
            if (!doc->OnSaveDocument(project.string()))
                return 1;
        }
        const std::string saved = testenv::ReadFileBytes(project);
        const struct {
            const char* what;
            mode_t folderMode, fileMode;
            bool afterOpening; // the modes are set once the project is open
        } cases[] = {{"a folder the user may not write", 0555, 0644, false},
                     {"a file the user may not write", 0755, 0444, false},
                     {"a file made read-only after it was opened", 0755, 0444, true}};
        int failed = 0;
        for (const auto& c : cases) {
            if (::chmod(project.c_str(), 0644) != 0)
                return 2;
            if (!c.afterOpening &&
                (::chmod(place.c_str(), c.folderMode) != 0 || ::chmod(project.c_str(), c.fileMode) != 0))
                return 2;
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            if (!doc.OnOpenDocument(project.string()))
                return 3;
            if (c.afterOpening &&
                (::chmod(place.c_str(), c.folderMode) != 0 || ::chmod(project.c_str(), c.fileMode) != 0))
                return 2;
            const std::size_t before = prompts.AskedSoFar().size();
            doc.SetModifiedFlag(true);
            const bool written = doc.DoFileSave();
            const auto asked = prompts.AskedSoFar();
            const std::string said = asked.size() == before + 1 ? asked.back().text : "";
            struct stat st {};
            if (written || said != project.string() + " cannot be written: access was denied." ||
                testenv::ReadFileBytes(project) != saved || ::stat(project.c_str(), &st) != 0 ||
                (st.st_mode & 07777) != c.fileMode) {
                std::fprintf(stderr, "%s: %s, said \"%s\" (%zu messages)\n", c.what,
                             written ? "saved" : "not saved", said.c_str(), asked.size() - before);
                failed = 4;
            }
            ::chmod(place.c_str(), 0755);
        }
        return failed;
    };
    int status = 0;
    if (nobody) {
        status = testenv::RunAsUser(nobody->pw_uid, saves);
    } else {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(saves());
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    EXPECT_EQ(status, 0) << "1: the first save failed, 2: the modes were not set, 3: not opened, 4: another "
                            "answer (above)";
}

// The temporaries of a save carry the process's number and random bits: another user who plants
// links at every name a counter would give stops nothing.
TEST_F(SavedFilePlaceTest, TemporariesCannotBeGuessedAhead)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        std::string name;
        const int fd = platform::CreateSiblingFile((m_dir / "p.phn").string(), &name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        names.push_back(fs::path(name).filename().string());
    }
    char pid[16];
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(::getpid()));
    const std::regex form("p\\.phn\\.~" + std::string(pid) + "-[0-9a-f]{16}\\.tmp");
    for (const std::string& name : names)
        EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : names)
        fs::remove(m_dir / name);

    // The random parts of successive names are no counter: no two of them are neighbours.
    std::vector<unsigned long long> parts;
    for (const std::string& name : names)
        parts.push_back(std::stoull(name.substr(name.rfind('-') + 1, 16), nullptr, 16));
    for (std::size_t i = 0; i < 8; ++i) {
        std::string name;
        const int fd = platform::CreateSiblingFile((m_dir / "q.phn").string(), &name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ::unlink(name.c_str());
        parts.push_back(std::stoull(name.substr(name.rfind('-') + 1, 16), nullptr, 16));
    }
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_GT(parts[i] > parts[i - 1] ? parts[i] - parts[i - 1] : parts[i - 1] - parts[i], 1u) << i;

    // Links at the first thousand counter names of this process, plain and padded: the save goes through.
    for (unsigned n = 0; n <= 1000; ++n) {
        char planted[64];
        std::snprintf(planted, sizeof planted, "p.phn.~%x-%x.tmp", static_cast<unsigned>(::getpid()), n);
        if (n > 0)
            fs::create_symlink(m_dir / "elsewhere", m_dir / planted);
        std::snprintf(planted, sizeof planted, "p.phn.~%x-%016x.tmp", static_cast<unsigned>(::getpid()), n);
        fs::create_symlink(m_dir / "elsewhere", m_dir / planted);
    }
    auto doc = MakeProject();
    EXPECT_TRUE(doc->OnSaveDocument((m_dir / "p.phn").string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
}

// A name as long as the file system takes is saved and opened again; the temporaries a save cut
// short left beside it are still known and removed.
TEST_F(SavedFilePlaceTest, AProjectWithTheLongestNameIsSavedAndItsStaleTemporariesGo)
{
    const std::string name = std::string(247, 'n') + ".phn"; // 251 bytes of the 255 a name may have
    const fs::path project = m_dir / name;
    auto doc = MakeProject();
    ASSERT_TRUE(doc->OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // A temporary of an ended process, named as a save makes it.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".~%x-%016x.tmp", static_cast<unsigned>(ended), 5u);
    const std::string stale = platform::SiblingStem(name, 255) + suffix;
    ASSERT_LE(stale.size(), 255u);
    testenv::WriteFileBytes(m_dir / stale, "cut short");
    // Another long name that starts the same way keeps its own.
    const std::string other = std::string(247, 'n') + ".bak";
    const std::string othersStale = platform::SiblingStem(other, 255) + suffix;
    ASSERT_NE(othersStale, stale);
    testenv::WriteFileBytes(m_dir / othersStale, "not this project's");

    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(m_dir / stale));
    EXPECT_TRUE(fs::exists(m_dir / othersStale));
    doc.reset();
    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    EXPECT_TRUE(reopened.OnOpenDocument(project.string())) << ::testing::PrintToString(Messages());
}

// A pipe named as a project is refused at once, naming it, when opened and when saved to; nothing
// waits for a writer or a reader.
TEST_F(SavedFilePlaceTest, APipeIsNoProject)
{
    const fs::path pipe = m_dir / "pipe.phn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CMainDoc opened;
    opened.m_bAutoDelete = false;
    EXPECT_FALSE(opened.OnOpenDocument(pipe.string()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages().back().find(pipe.string()), std::string::npos) << Messages().back();

    auto doc = MakeProject();
    EXPECT_FALSE(doc->OnSaveDocument(pipe.string()));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages().back().find(pipe.string()), std::string::npos) << Messages().back();
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A project opened through a link is saved where the link leads: the temporaries a save cut short
// left beside that file go when the project is opened or saved, though nothing of them lies beside
// the link.
TEST_F(SavedFilePlaceTest, StaleTemporariesBesideTheFileALinkLeadsToGo)
{
    fs::create_directory(m_dir / "real");
    fs::create_directory(m_dir / "links");
    const fs::path real = m_dir / "real" / "p.phn", link = m_dir / "links" / "site.phn";
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(real.string()));
    }
    fs::create_symlink(real, link);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char name[64];
    std::snprintf(name, sizeof name, "p.phn.~%x-%016x.tmp", static_cast<unsigned>(ended), 9u);
    const fs::path stale = m_dir / "real" / name;

    testenv::WriteFileBytes(stale, "cut short");
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(link.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(stale));

    testenv::WriteFileBytes(stale, "cut short");
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(link.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::is_symlink(link));
}

namespace {

// A project of nobody's in a folder of nobody's, opened by root; a root-only file elsewhere.
struct SwappedPlace {
    fs::path folder, project, secretFolder, secret;
};

} // namespace

// Root opens a project in a folder of another user's (no protection of links applies there); that
// user then puts a link to a file of root's alone in the project's place. Root's save writes nothing,
// names the cause, and the file the link leads to stays as it was; root's own link in that folder is
// not followed to open the project at all.
TEST_F(SavedFilePlaceTest, RootsSaveWritesOnlyTheFileThatWasOpened)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody swaps a link into a folder of theirs that root saves "
                        "to: run as root to act as nobody (there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    SwappedPlace at{m_dir / "nobodys", m_dir / "nobodys" / "site.phn", m_dir / "roots",
                    m_dir / "roots" / "secret"};
    fs::create_directory(at.folder);
    fs::create_directory(at.secretFolder);
    ASSERT_EQ(::chmod(at.secretFolder.c_str(), 0700), 0);
    testenv::WriteFileBytes(at.secret, "root's alone");
    ASSERT_EQ(::chmod(at.secret.c_str(), 0600), 0);
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(at.project.string()));
    }
    ASSERT_EQ(::chown(at.folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(at.folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(at.project.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string saved = testenv::ReadFileBytes(at.project);

    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(at.project.string())) << ::testing::PrintToString(Messages());
    const int swapped = testenv::RunAsUser(nobody->pw_uid, [&] {
        if (::rename(at.project.c_str(), (at.folder / "moved.phn").c_str()) != 0)
            return 1;
        return ::symlink(at.secret.c_str(), at.project.c_str()) == 0 ? 0 : 2;
    });
    ASSERT_EQ(swapped, 0);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{at.project.string() + " cannot be written: another file has "
                                                             "taken its place since it was opened."});
    EXPECT_EQ(testenv::ReadFileBytes(at.secret), "root's alone");
    struct stat st {};
    ASSERT_EQ(::stat(at.secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(testenv::ReadFileBytes(at.folder / "moved.phn"), saved);
    EXPECT_TRUE(fs::is_symlink(at.project));
    EXPECT_TRUE(doc.IsModified());

    // The same project behind root's own link, which lies in nobody's folder (where nobody may exchange
    // it), is not opened through it: reading follows the rule a save follows, and the refusal says why.
    doc.OnCloseDocument();
    ASSERT_EQ(::unlink(at.project.c_str()), 0);
    ASSERT_EQ(::symlink((at.folder / "moved.phn").c_str(), at.project.c_str()), 0);
    CMainDoc linked;
    linked.m_bAutoDelete = false;
    const std::size_t said = Messages().size();
    EXPECT_FALSE(linked.OnOpenDocument(at.project.string()));
    ASSERT_EQ(Messages().size(), said + 1);
    EXPECT_EQ(Messages().back(),
              at.project.string() + " cannot be opened: it is a link in a folder of another user.");
    EXPECT_TRUE(fs::is_symlink(at.project));
    EXPECT_EQ(testenv::ReadFileBytes(at.folder / "moved.phn"), saved);
    ASSERT_EQ(::stat((at.folder / "moved.phn").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
}

// A save keeps the file's access control list: an entry that lets another user read it, and one that
// shuts another user out, both still hold for that user afterwards; for a project and for any other
// file replaced whole (an export). In a file system of a child's own, mounted with access lists.
TEST_F(SavedFilePlaceTest, ASaveKeepsTheFilesAccessControlList)
{
    const passwd* daemon = ::geteuid() == 0 ? ::getpwnam("daemon") : nullptr;
    if (!daemon)
        GTEST_SKIP()
            << "needs a second account: whether user daemon may read a saved file is tried as daemon: "
               "run as root (there must be a user daemon)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path mounted = m_dir / "lists";
    fs::create_directory(mounted);
    using namespace testenv::acl;
    const std::uint32_t id = daemon->pw_uid;
    const struct Case {
        const char* what;
        mode_t mode;
        std::string list;
        bool daemonReads;
    } cases[] = {
        {"mode 0640, daemon may read", 0640,
         Acl({{kUserObj, 6, kAny},
              {kUser, 4, id},
              {kGroupObj, 4, kAny},
              {kMask, 4, kAny},
              {kOther, 0, kAny}}),
         true},
        {"mode 0644, daemon shut out", 0644,
         Acl({{kUserObj, 6, kAny},
              {kUser, 0, id},
              {kGroupObj, 4, kAny},
              {kMask, 4, kAny},
              {kOther, 4, kAny}}),
         false},
    };
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            return 77;
        platform::ScriptedPrompts prompts;
        platform::SetCurrentPrompts(&prompts);
        int failed = 0;
        for (const Case& c : cases) {
            for (const bool project : {true, false}) {
                const fs::path file = mounted / (project ? "site.phn" : "export.txt");
                if (project) {
                    auto doc = MakeProject();
                    if (!doc->OnSaveDocument(file.string()))
                        return 1;
                } else {
                    testenv::WriteFileBytes(file, "first");
                }
                if (::chmod(file.c_str(), c.mode) != 0 ||
                    ::setxattr(file.c_str(), "system.posix_acl_access", c.list.data(), c.list.size(), 0) != 0)
                    return 78;
                if (project) {
                    CMainDoc doc;
                    doc.m_bAutoDelete = false;
                    if (!doc.OnOpenDocument(file.string()))
                        return 2;
                    doc.SetModifiedFlag(true);
                    if (!doc.DoFileSave())
                        return 3;
                } else {
                    platform::ReplaceFileContent(file.string(), "second");
                }
                char kept[256];
                const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", kept, sizeof kept);
                struct stat st {};
                ::stat(file.c_str(), &st);
                const int reads = testenv::RunAsUser(id, [&] {
                    const int fd = ::open(file.c_str(), O_RDONLY);
                    return fd >= 0 ? 0 : 1;
                });
                if (n < 0 || std::string(kept, std::size_t(n)) != c.list || (st.st_mode & 07777) != c.mode ||
                    (reads == 0) != c.daemonReads) {
                    std::fprintf(stderr, "%s, %s: list %s, mode %o, daemon %s\n", c.what,
                                 project ? "project" : "export", n < 0 ? "gone" : "kept",
                                 unsigned(st.st_mode & 07777), reads == 0 ? "reads" : "does not read");
                    failed = 4;
                }
                ::unlink(file.c_str());
            }
        }
        return failed;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP() << "no file system with access control lists can be mounted here";
    EXPECT_EQ(run.status, 0) << "1: not saved, 2: not opened, 3: not saved again, 4: as above";
}

// A file exchanged for another while it is being opened: what is read is the file opened and checked,
// never whatever has taken its name since. The moment the program opens the file, another is put in
// its place: a compound project or an older flat project in place of a file that is no project (both
// refused), and a pipe in place of a flat project (read whole, never waited on). Each open runs in a
// child with a time limit, so an open that waits on the pipe fails instead of hanging the test.
TEST_F(SavedFilePlaceTest, WhatIsReadIsTheFileThatWasOpenedAndChecked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the file is exchanged the moment it is opened, through the system's "
                        "file notifications with permission events, which only root may watch";
    const fs::path file = m_dir / "notes.phn", compound = m_dir / "compound.phn";
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(compound.string()));
    }
    std::string flat;
    {
        std::shared_ptr<platform::CompoundStorage> root;
        std::shared_ptr<platform::CompoundStream> contents;
        ASSERT_EQ(platform::OpenCompoundFile(compound.string(), platform::STGM_READ, &root), platform::S_OK);
        ASSERT_EQ(root->OpenStream(CMainDoc::kContentsStream,
                                   platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &contents),
                  platform::S_OK);
        flat.resize(contents->GetLength());
        contents->Read(flat.data(), flat.size());
    }
    const std::string notAProject = "plain words, no project";
    const std::string refused = file.string() + " is damaged, or it is not a project file.";
    const struct {
        const char* what;
        std::string opened;                         // the file's bytes when it is opened
        std::function<void(const fs::path&)> other; // makes what takes its place
        bool loads;
    } cases[] = {
        {"a compound project in place of a file that is no project", notAProject,
         [&](const fs::path& at) { fs::copy_file(compound, at); }, false},
        {"a flat project in place of a file that is no project", notAProject,
         [&](const fs::path& at) { testenv::WriteFileBytes(at, flat); }, false},
        {"a pipe in place of a flat project", flat, [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path other = m_dir / "other";
        fs::remove(file);
        testenv::WriteFileBytes(file, c.opened);
        c.other(other);
        testenv::FirstOpen exchange(file, [&](pid_t) { ::rename(other.c_str(), file.c_str()); });
        if (!exchange.Why().empty())
            GTEST_SKIP() << exchange.Why();
        int said[2];
        ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(120); // waiting on the pipe ends the child, not the test
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            const bool loaded = doc.OnOpenDocument(file.string()) && doc.IsFlatFile();
            std::string text;
            for (const std::string& message : Messages())
                text += message + "\n";
            [[maybe_unused]] const ssize_t n = ::write(said[1], text.data(), text.size());
            ::_exit(loaded ? 0 : 1);
        }
        ::close(said[1]);
        std::string messages;
        char buffer[4096];
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) != 0;)
            if (n > 0)
                messages.append(buffer, std::size_t(n));
            else if (errno != EINTR)
                break;
        ::close(said[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the open was ended by signal " << WTERMSIG(status)
                                       << " (it waited on what took the file's place)";
        EXPECT_EQ(WEXITSTATUS(status), c.loads ? 0 : 1) << messages;
        EXPECT_EQ(exchange.Finish(), 0);
        EXPECT_FALSE(fs::exists(other)) << "not exchanged";
        if (c.loads)
            EXPECT_EQ(messages, "");
        else
            EXPECT_NE(messages.find(refused), std::string::npos) << messages;
    }
}

// Each cause a save or an open fails for is said as itself: a file-size limit (not a full disk), a
// file marked immutable or append-only (not a denied access), a link that has become a file between
// the look at it and its reading (not a disk that could not be written), a loop of links (not a
// missing file) and a name below a plain file (not a missing folder).
TEST_F(SavedFilePlaceTest, EachCauseOfAFailedSaveOrOpenIsSaidAsItself)
{
    const fs::path project = m_dir / "site.phn";
    // Marks the file (FS_IMMUTABLE_FL, FS_APPEND_FL) or takes the mark away (0); false where it cannot.
    const auto mark = [](const fs::path& file, int flag) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = (flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flag;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    // Saves the project, opened, with the file marked by flag in between.
    const auto saveMarked = [&](int flag) {
        return [&, flag]() -> std::optional<bool> {
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            if (!doc.OnOpenDocument(project.string()))
                return std::nullopt;
            if (!mark(project, flag))
                return std::nullopt;
            doc.SetModifiedFlag(true);
            const bool saved = doc.OnSaveDocument(project.string());
            mark(project, 0);
            return saved;
        };
    };
    const struct {
        const char* what;
        std::function<std::optional<bool>()> run; // the open or save's result; none: cannot be tried here
        std::string said;
    } cases[] = {
        {"a file-size limit",
         [&]() -> std::optional<bool> {
             CMainDoc doc;
             doc.m_bAutoDelete = false;
             if (!doc.OnOpenDocument(project.string()))
                 return std::nullopt;
             doc.SetModifiedFlag(true);
             const testenv::FileSizeLimit limit(1024);
             return doc.OnSaveDocument(project.string());
         },
         project.string() + " cannot be written: " + std::strerror(EFBIG) + "."},
        {"a file marked immutable", saveMarked(FS_IMMUTABLE_FL),
         project.string() +
             " cannot be written: it is marked immutable or append-only, so it cannot be changed."},
        {"a file marked append-only", saveMarked(FS_APPEND_FL),
         project.string() +
             " cannot be written: it is marked immutable or append-only, so it cannot be changed."},
        {"a link that has become a file as it was read",
         [&]() -> std::optional<bool> {
             const fs::path link = m_dir / "link.phn", plain = m_dir / "plain";
             fs::create_symlink(project.filename(), link);
             CMainDoc doc;
             doc.m_bAutoDelete = false;
             if (!doc.OnOpenDocument(link.string()))
                 return std::nullopt;
             doc.SetModifiedFlag(true);
             testenv::WriteFileBytes(plain, "not to be written");
             bool exchanged = false;
             platform::SetEntryLookedAtForTests([&](int folder, const std::string& name) {
                 struct stat st {};
                 if (!exchanged && name == "link.phn" &&
                     ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                     exchanged = ::renameat(folder, "plain", folder, name.c_str()) == 0;
             });
             const bool saved = doc.OnSaveDocument(link.string());
             platform::SetEntryLookedAtForTests(nullptr);
             EXPECT_TRUE(exchanged);
             EXPECT_EQ(testenv::ReadFileBytes(link), "not to be written");
             return saved;
         },
         (m_dir / "link.phn").string() +
             " cannot be written: another file has taken its place since it was opened."},
        {"a loop of links",
         [&]() -> std::optional<bool> {
             fs::create_symlink("loop-b.phn", m_dir / "loop-a.phn");
             fs::create_symlink("loop-a.phn", m_dir / "loop-b.phn");
             CMainDoc doc;
             doc.m_bAutoDelete = false;
             return doc.OnOpenDocument((m_dir / "loop-a.phn").string());
         },
         (m_dir / "loop-a.phn").string() + " cannot be opened: its path has too many levels of links."},
        {"a name below a plain file, opened",
         [&]() -> std::optional<bool> {
             testenv::WriteFileBytes(m_dir / "notes.txt", "notes");
             CMainDoc doc;
             doc.m_bAutoDelete = false;
             return doc.OnOpenDocument((m_dir / "notes.txt" / "site.phn").string());
         },
         (m_dir / "notes.txt" / "site.phn").string() +
             " cannot be opened: a part of its path is not a folder."},
        {"a name below a plain file, saved",
         [&]() -> std::optional<bool> {
             return MakeProject()->OnSaveDocument((m_dir / "notes.txt" / "site.phn").string());
         },
         (m_dir / "notes.txt" / "site.phn").string() +
             " cannot be written: a part of its path is not a folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(project);
        ASSERT_TRUE(MakeProject()->OnSaveDocument(project.string()));
        const std::string before = testenv::ReadFileBytes(project);
        const std::size_t asked = Messages().size();
        const std::optional<bool> done = c.run();
        if (!done) {
            std::printf("note: %s is not tried: the file cannot be marked here (it needs root)\n", c.what);
            continue;
        }
        EXPECT_FALSE(*done);
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(asked, all.size())), all.end()),
            std::vector<std::string>{c.said});
        EXPECT_EQ(testenv::ReadFileBytes(project), before);
    }
}

// A pipe, a socket, a folder and a device given as the project are said to be no regular file, when
// opened and when saved to, and none of them is opened in any mode (opening a device may have an
// effect of its own).
TEST_F(SavedFilePlaceTest, WhatIsNoRegularFileIsSaidSoAndNeverOpened)
{
    struct Case {
        const char* what;
        fs::path path;
    };
    std::vector<Case> cases{{"a pipe", m_dir / "pipe.phn"},
                            {"a socket", m_dir / "socket.phn"},
                            {"a folder", m_dir / "folder.phn"}};
    ASSERT_EQ(::mkfifo(cases[0].path.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(cases[1].path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, cases[1].path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(cases[2].path);
    // A device of the test's own (the null device's numbers) where one may be made.
    if (::mknod((m_dir / "device.phn").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"a device", m_dir / "device.phn"});
    else
        std::printf("note: no device is tried: none may be made here (%s)\n", std::strerror(errno));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const Case& c : cases) {
        ASSERT_GE(::inotify_add_watch(watch, c.path.c_str(), IN_OPEN), 0) << c.what;
        const std::size_t before = Messages().size();
        CMainDoc opened;
        opened.m_bAutoDelete = false;
        EXPECT_FALSE(opened.OnOpenDocument(c.path.string())) << c.what;
        auto doc = MakeProject();
        EXPECT_FALSE(doc->OnSaveDocument(c.path.string())) << c.what;
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end()),
            (std::vector<std::string>{c.path.string() + " is not a regular file and cannot be opened.",
                                      c.path.string() + " is not a regular file and cannot be written."}))
            << c.what;
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << c.what << " was opened";
    }
    ::close(watch);
    ::close(listener);
}

// A long path in another script is cut in a message where a character starts, and the file's own
// name stays whole after "…" and the end of its folder.
TEST_F(SavedFilePlaceTest, ALongPathIsCutInAMessageWhereACharacterStarts)
{
    std::string folderName;
    for (int i = 0; i < 120; ++i)
        folderName += "\xc3\xa9"; // é: 240 bytes
    const fs::path folder = m_dir / folderName / folderName;
    const std::string name = "\xc3\xb1"
                             "ame.phn"; // ñame.phn
    const fs::path missing = folder / name;
    ASSERT_GT(missing.string().size(), 400u);
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_FALSE(doc.OnOpenDocument(missing.string()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "\xe2\x80\xa6/" + folderName + "/" + name + " was not found or is corrupt.");

    // One long folder, with no "/" where the cut falls: it falls on the second byte of an "é", and the
    // message starts with the next character.
    std::string longFolder = "a";
    for (int i = 0; i < 127; ++i)
        longFolder += "\xc3\xa9"; // 255 bytes
    const fs::path inLong = m_dir / longFolder / "name.phn";
    ASSERT_GT(inLong.string().size(), 259u);
    CMainDoc other;
    other.m_bAutoDelete = false;
    EXPECT_FALSE(other.OnOpenDocument(inLong.string()));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1],
              "\xe2\x80\xa6" + longFolder.substr(9) + "/name.phn was not found or is corrupt.");
}

// A project's message shows the control and invisible characters of its path escaped: none of them
// reaches the terminal or turns the text around.
TEST_F(SavedFilePlaceTest, APathsControlAndInvisibleCharactersAreShownEscaped)
{
    const fs::path missing = m_dir / "night\x1b[31m\xe2\x80\xaegnp.phn";
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_FALSE(doc.OnOpenDocument(missing.string()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              m_dir.path().string() + "/night\\x1B[31m\\u202Egnp.phn was not found or is corrupt.");
}

// Root replacing a file of another user's that is no project (an export, a PDF, a settings file) gives
// that user nothing of what root wrote: the new file is root's, as any new file of root's is (here
// umask 077: 0600), not the old file's owner's with its group and mode.
TEST_F(SavedFilePlaceTest, RootReplacingAnotherUsersFileMakesItRoots)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: root replaces a file of nobody's, which only root can give "
                        "nobody: run as root (there must be a user nobody)";
    const fs::path file = m_dir / "export.txt";
    testenv::WriteFileBytes(file, "first");
    ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const mode_t mask = ::umask(077);
    EXPECT_NO_THROW(platform::ReplaceFileContent(file.string(), "second"));
    ::umask(mask);
    EXPECT_EQ(testenv::ReadFileBytes(file), "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Without /proc, and as a user who may not open a file by its handle, a project in a folder another
// user may change (root's, open to all, not sticky) is neither opened nor saved over, and either says
// why; in the user's own folder it is opened.
TEST_F(SavedFilePlaceTest, WithoutProcAProjectAnotherUserCanReplaceIsNotOpened)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody opens a project in root's folder open to all: run as "
                        "root (there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path open = m_dir / "drop", own = m_dir / "own";
    fs::create_directory(open);
    fs::create_directory(own);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    for (const fs::path& folder : {open, own}) {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument((folder / "site.phn").string()));
        ASSERT_EQ(::chown((folder / "site.phn").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string refused = (open / "site.phn").string() +
                                " was not opened: another user can replace it in its folder, and it cannot "
                                "be opened safely there.";
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
            return 77;
        return testenv::RunAsUser(nobody->pw_uid, [&] {
            platform::ScriptedPrompts prompts;
            platform::SetCurrentPrompts(&prompts);
            int wrong = 0;
            std::size_t seen = 0;
            // The messages since the last call, against what is meant.
            auto said = [&](const std::string& meant) {
                const auto asked = prompts.AskedSoFar();
                std::string text;
                for (std::size_t i = seen; i < asked.size(); ++i)
                    if (asked[i].kind == platform::ScriptedPrompts::Kind::Message &&
                        asked[i].text.find("site.phn") != std::string::npos) // not the settings' own
                        text += asked[i].text;
                seen = asked.size();
                if (text != meant) {
                    std::fprintf(stderr, "said \"%s\"\n", text.c_str());
                    ++wrong;
                }
            };
            {
                CMainDoc doc;
                doc.m_bAutoDelete = false;
                wrong += doc.OnOpenDocument((open / "site.phn").string()) ? 1 : 0;
                said(refused);
            }
            {
                auto doc = MakeProject();
                wrong += doc->OnSaveDocument((open / "site.phn").string()) ? 1 : 0;
                said(refused);
            }
            {
                CMainDoc doc;
                doc.m_bAutoDelete = false;
                wrong += doc.OnOpenDocument((own / "site.phn").string()) ? 0 : 1;
                said("");
                doc.OnCloseDocument();
            }
            return wrong == 0 ? 0 : 1;
        });
    });
    if (!run.skipped.empty() || run.status == 77)
        GTEST_SKIP() << "/proc cannot be hidden here " << run.skipped;
    EXPECT_EQ(run.status, 0) << "see what was said above";
}
