// Folders other users may write, and files and links of other users: in such a folder no link is
// followed, whoever owns it, and no file there gives a new one its owner, mode or access list; a link
// that is followed has its target walked part by part under the same rule; reading follows the rule of
// writing; and a file another program holds is said as such, never as missing.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/path_walk.h"
#include "platform/replace_file.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;

namespace sharedfolders {

constexpr std::uint32_t kSaveAs = STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE;
constexpr std::uint32_t kSave = STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE;
constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_DENY_WRITE;

const passwd* Nobody()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// A project of one stream written at path: saved where it was opened (save), else made new (Save As).
// *why receives the cause where it fails.
bool WriteProject(const fs::path& path, bool save, std::string* why)
{
    std::shared_ptr<CompoundStorage> root;
    StorageStatus status = save ? OpenCompoundFile(path.string(), kSave, &root, why)
                                : CreateCompoundFile(path.string(), kSaveAs, &root, why);
    std::shared_ptr<CompoundStream> stream;
    if (StorageSucceeded(status))
        status = root->CreateStream("Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream);
    if (StorageSucceeded(status)) {
        stream->Write("project", 7);
        stream.reset();
        status = root->Commit();
        *why = root->CommitFailure();
    }
    if (StorageFailed(status) && why->empty())
        *why = "status " + std::to_string(status);
    return StorageSucceeded(status);
}

// An export of content to path, as every export writes its file; false with *why.
bool ExportTo(const fs::path& path, const std::string& content, std::string* why)
{
    try {
        ReplaceFileContent(path.string(), content);
        return true;
    } catch (const FileException& e) {
        *why = std::string(std::strerror(e.m_lOsError));
        return false;
    }
}

// A routine that writes a file at a path the user chose.
struct Routine {
    const char* name;
    std::function<bool(const fs::path& path, std::string* why)> write;
};

const std::vector<Routine>& Routines()
{
    static const std::vector<Routine> routines = {
        {"an export", [](const fs::path& path, std::string* why) { return ExportTo(path, "rows", why); }},
        {"a project's Save As",
         [](const fs::path& path, std::string* why) { return WriteProject(path, false, why); }},
        {"a download",
         [](const fs::path& path, std::string* why) {
             return WriteFileInFolder(path.parent_path(), {}, path.filename().string(), "bytes", why);
         }},
    };
    return routines;
}

// An access control list in the layout of system.posix_acl_access: the owner rw, the user uid rw, the
// group r, mask rw, others r.
std::string ListGranting(uid_t uid)
{
    std::string list("\x02\0\0\0", 4);
    auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
        const char bytes[8] = {
            char(tag & 0xFF),       char(tag >> 8),          char(perm),    0, char(id & 0xFF),
            char((id >> 8) & 0xFF), char((id >> 16) & 0xFF), char(id >> 24)};
        list.append(bytes, 8);
    };
    entry(0x01, 6, 0xFFFFFFFFu);
    entry(0x02, 6, uid);
    entry(0x04, 4, 0xFFFFFFFFu);
    entry(0x10, 6, 0xFFFFFFFFu);
    entry(0x20, 4, 0xFFFFFFFFu);
    return list;
}

bool HasList(const fs::path& path)
{
    char list[256];
    return ::getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list) > 0;
}

} // namespace sharedfolders

// A link in a folder another user may write is never followed, sticky or not and whoever owns it: root's
// own link to root's notes, renamed by another user from root's drop folder into a sticky folder under
// the name root writes to, is replaced itself by an export and a Save As, and root's notes stay as they
// were; with the link in the folder part, every walk refuses it, saying why.
TEST(SharedFolders, NoLinkInAFolderAnotherUserMayWriteIsFollowed)
{
    testenv::TempDir dir;
    const fs::path notesFolder = dir / "private", notes = notesFolder / "notes";
    const fs::path sticky = dir / "shared", drop = dir / "drop";
    fs::create_directory(notesFolder);
    ASSERT_EQ(::chmod(notesFolder.c_str(), 0700), 0);
    for (const fs::path& folder : {sticky, drop})
        fs::create_directory(folder);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(drop.c_str(), 0777), 0);
    for (const auto& routine : sharedfolders::Routines()) {
        if (std::string(routine.name) == "a download")
            continue; // a download replaces no link at its name
        for (const fs::path& folder : {sticky, drop}) {
            SCOPED_TRACE(std::string(routine.name) + " in " + folder.filename().string());
            testenv::WriteFileBytes(notes, "notes");
            ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
            const fs::path link = folder / "report";
            fs::create_symlink(notes, link);
            std::string why;
            EXPECT_TRUE(routine.write(link, &why)) << why;
            EXPECT_EQ(testenv::ReadFileBytes(notes), "notes");
            EXPECT_FALSE(fs::is_symlink(link));
            fs::remove(link);
        }
    }

    // On the way to a folder, root's link to root's folder in the sticky folder is refused by each walk.
    const fs::path through = sticky / "out";
    fs::create_symlink(notesFolder, through);
    for (const auto& routine : sharedfolders::Routines()) {
        SCOPED_TRACE(std::string(routine.name) + " through the link");
        std::string why;
        EXPECT_FALSE(routine.write(through / "planted", &why));
        EXPECT_FALSE(fs::exists(notesFolder / "planted"));
    }
    std::string why;
    EXPECT_FALSE(WriteFileInFolder(through, {}, "planted", "bytes", &why));
    EXPECT_NE(why.find(kLinkInAChangeableFolder), std::string::npos) << why;
    EXPECT_FALSE(MakeFolders(through / "made"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(OpenFolder(through));
    EXPECT_FALSE(fs::exists(notesFolder / "made"));
}

// At the last name, a link that is not followed is replaced only where the user may remove it: nobody,
// exporting to the name of root's link in root's sticky folder, is refused, and root's link and the file
// it leads to stay as they were.
TEST(SharedFolders, ALinkTheUserMayNotRemoveIsRefusedNotReplaced)
{
    const passwd* nobody = sharedfolders::Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody exports over root's link: run as root (there must "
                        "be a user nobody)";
    testenv::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const fs::path sticky = dir / "shared", target = dir / "table.csv", link = sticky / "report.csv";
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    testenv::WriteFileBytes(target, "root's table");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    fs::create_symlink(target, link);
    // Refused when the export begins, before anything is written beside the link.
    const int status = testenv::RunAsUser(nobody->pw_uid, [&] {
        ReplacingFile file;
        FileException error(FileException::none);
        if (file.Open(link.string(), "wb", error))
            return 1;
        return error.m_lOsError == EACCES ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: begun, 2: refused for another cause";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testenv::ReadFileBytes(target), "root's table");
}

// A link that is followed has its target walked part by part under the same rule: root's link (in
// root's folder) to "nobodys/out", where out is nobody's link to root's folder open to root alone,
// reaches nothing, and nothing is made or written there.
TEST(SharedFolders, ALinkInsideAFollowedLinksTargetIsFollowedOnlyByTheRule)
{
    const passwd* nobody = sharedfolders::Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody's link lies in the target of root's: run as root "
                        "(there must be a user nobody)";
    testenv::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path roots = dir / "roots", nobodys = dir / "nobodys", out = nobodys / "out", link = dir / "l";
    fs::create_directory(roots);
    ASSERT_EQ(::chmod(roots.c_str(), 0700), 0);
    fs::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::create_symlink(roots, out);
    ASSERT_EQ(::lchown(out.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::create_symlink("nobodys/out", link);

    fs::path refusedAt;
    EXPECT_FALSE(OpenFolder(link, &refusedAt));
    EXPECT_EQ(refusedAt, link);
    EXPECT_FALSE(MakeFolders(link / "new"));
    EXPECT_LT(OpenFileToWrite(link / "planted.txt", false, 0600), 0);
    EXPECT_FALSE(fs::exists(roots / "new"));
    EXPECT_FALSE(fs::exists(roots / "planted.txt"));
    // The same link to a folder of root's is followed.
    fs::remove(link);
    fs::create_symlink("roots", link);
    EXPECT_TRUE(OpenFolder(link));
}

// In a folder another user may write (sticky or not), a file at the name gives the new one nothing:
// root (umask 077) writes over root's file of mode 0644 whose list lets nobody write, which nobody
// renamed or linked there; the new file is root's 0600 with no list, whichever routine writes it. The
// same file in a folder of root's alone gives its mode as before; a project root opened there and
// saves (the very file opened, by its identity) keeps what it had.
TEST(SharedFolders, NoFileInAFolderAnotherUserMayWriteGivesItsModeOrList)
{
    testenv::TempDir dir;
    const passwd* nobody = sharedfolders::Nobody();
    const uid_t named = nobody ? nobody->pw_uid : 65534;
    const struct {
        const char* what;
        mode_t folderMode;
        mode_t newMode;
    } folders[] = {
        {"a sticky folder", 01777, 0600},
        {"a drop folder open to all", 0777, 0600},
        {"a folder of root's alone", 0700, 0644},
    };
    std::vector<std::pair<const char*, std::function<bool(const fs::path&, std::string*)>>> routines;
    for (const auto& routine : sharedfolders::Routines())
        routines.emplace_back(routine.name, routine.write);
    routines.emplace_back("a settings file", [](const fs::path& path, std::string* why) {
        const FolderHandle folder = OpenFolderWithoutLinks(path.parent_path());
        const bool written =
            folder && ReplaceFileAt(folder.Fd(), path.filename().string(), "k=v", 0600, true);
        *why = std::strerror(errno);
        return written;
    });
    routines.emplace_back("a project's save", [](const fs::path& path, std::string* why) {
        return sharedfolders::WriteProject(path, true, why);
    });
    int at = 0;
    for (const auto& folder : folders) {
        for (const auto& [name, write] : routines) {
            SCOPED_TRACE(std::string(name) + " in " + folder.what);
            const fs::path shared = dir / ("folder" + std::to_string(++at));
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), folder.folderMode), 0);
            const fs::path file = shared / "report";
            std::string why;
            if (std::string(name) == "a project's save")
                ASSERT_TRUE(sharedfolders::WriteProject(file, false, &why)) << why;
            else
                testenv::WriteFileBytes(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
            const bool listed =
                folder.newMode == 0600 &&
                ::setxattr(file.c_str(), "system.posix_acl_access", sharedfolders::ListGranting(named).data(),
                           sharedfolders::ListGranting(named).size(), 0) == 0;
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            // The project the user opened is saved as the very file opened: it keeps what it had.
            const bool opened = std::string(name) == "a project's save";
            const mode_t mask = ::umask(077);
            const bool written = write(file, &why);
            ::umask(mask);
            ASSERT_TRUE(written) << why;
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 07777, opened ? before.st_mode & 07777 : folder.newMode);
            if (listed) {
                EXPECT_EQ(sharedfolders::HasList(file), opened);
            }
        }
    }
}

// Reading follows the rule of writing: a project is not opened (nor looked at as one) through a link
// in a folder another user may write, even the user's own link there; the refusal says why. The same
// link in a folder of the user's alone is followed.
TEST(SharedFolders, AProjectIsNotReadThroughALinkInAFolderAnotherUserMayWrite)
{
    testenv::TempDir dir;
    const fs::path project = dir / "site.phn", shared = dir / "shared", own = dir / "own";
    std::string why;
    ASSERT_TRUE(sharedfolders::WriteProject(project, false, &why)) << why;
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(own);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    for (const fs::path& folder : {shared, own}) {
        SCOPED_TRACE(folder.filename().string());
        const bool followed = folder == own;
        const fs::path link = folder / "site.phn";
        fs::create_symlink(project, link);
        for (const std::uint32_t mode : {sharedfolders::kRead, sharedfolders::kSave}) {
            std::shared_ptr<CompoundStorage> root;
            std::string error;
            const StorageStatus status = OpenCompoundFile(link.string(), mode, &root, &error);
            EXPECT_EQ(StorageSucceeded(status), followed) << error;
            if (!followed) {
                EXPECT_EQ(status, STG_E_ACCESSDENIED);
                EXPECT_EQ(error, kLinkInAChangeableFolder);
            }
        }
        EXPECT_EQ(IsCompoundFile(link.string()), followed);
    }
    // Nobody's link in a sticky folder, which the system itself may refuse to follow, is not followed.
    if (const passwd* nobody = sharedfolders::Nobody()) {
        const fs::path link = shared / "nobodys.phn";
        fs::create_symlink(project, link);
        ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        std::shared_ptr<CompoundStorage> root;
        std::string error;
        EXPECT_EQ(OpenCompoundFile(link.string(), sharedfolders::kRead, &root, &error), STG_E_ACCESSDENIED);
        EXPECT_FALSE(error.empty());
    }
}

namespace sharedfolders {

// A process that holds a write lease on path until it is ended: its id, or -1 where no lease could be
// taken here (*why says why).
pid_t HoldLease(const fs::path& path, std::string* why)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        std::signal(SIGIO, SIG_IGN); // the lease's break is told by a signal that would end it
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const int err = fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 ? errno : 0;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &err, sizeof err);
        if (err)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    int err = -1;
    const bool told = ::read(ready[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    ::close(ready[0]);
    if (!told || err != 0) {
        *why = told ? std::strerror(err) : "the lease's holder ended";
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void EndLease(pid_t holder)
{
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// Opening path for reading and for a save: 0 where both are refused as held by another program, else
// a number telling which step failed.
int OpensAsHeld(const fs::path& path)
{
    for (const std::uint32_t mode : {kRead, kSave}) {
        std::shared_ptr<CompoundStorage> root;
        std::string error;
        if (OpenCompoundFile(path.string(), mode, &root, &error) != STG_E_LOCKVIOLATION)
            return 1;
        if (error != kHeldByAnotherProgram)
            return 2;
    }
    return 0;
}

} // namespace sharedfolders

// A project another program holds a lease on is said to be held, and that it may be tried again,
// never that it is missing: through /proc, and without /proc, where the file is opened by its handle.
TEST(SharedFolders, AFileAnotherProgramHoldsIsSaidAsHeldNotMissing)
{
    testenv::TempDir dir;
    const fs::path project = dir / "site.phn";
    std::string why;
    ASSERT_TRUE(sharedfolders::WriteProject(project, false, &why)) << why;
    const pid_t holder = sharedfolders::HoldLease(project, &why);
    if (holder < 0)
        GTEST_SKIP() << "no lease can be taken here: " << why;
    EXPECT_EQ(sharedfolders::OpensAsHeld(project), 0);
    if (::geteuid() == 0) {
        const testenv::PrivateMountsRun run = testenv::RunWithPrivateMounts({}, [&] {
            if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
                return 77;
            return sharedfolders::OpensAsHeld(project);
        });
        if (run.skipped.empty() && run.status != 77) {
            EXPECT_EQ(run.status, 0) << "without /proc";
        }
    }
    sharedfolders::EndLease(holder);
    std::shared_ptr<CompoundStorage> root;
    EXPECT_EQ(OpenCompoundFile(project.string(), sharedfolders::kRead, &root), S_OK);
}
