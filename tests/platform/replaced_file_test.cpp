// What a file replaced whole (a project's save, an export, a chosen PDF, a file written into a folder)
// lets others do, from the
// moment its temporary is made until it has taken the name: the temporary is its writer's alone, the
// old file's owner, mode and access control list come only with the content, a file that appeared at
// a new name gives nothing, and a link another user could have put at the name is not followed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/replace_file.h"
#include "project/collection_export.h"
#include "tests/support/access_list.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";
constexpr std::uint32_t kSaveAs =
    STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE; // as the program's Save As
constexpr std::uint32_t kSave = STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE;

// Whether user uid may open path for reading (tried as that user, in a child).
bool Reads(uid_t uid, const fs::path& path)
{
    return testenv::RunAsUser(uid, [&] {
               const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

// The temporaries in folder (the names CreateSiblingFile gives).
std::vector<fs::path> Temporaries(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".~") != std::string::npos && name.ends_with(".tmp"))
            found.push_back(entry.path());
    }
    return found;
}

// The access control list of path ("" for none).
std::string ListOf(const fs::path& path)
{
    char list[512];
    const ssize_t n = ::getxattr(path.c_str(), kAccessList, list, sizeof list);
    return n < 0 ? std::string() : std::string(list, std::size_t(n));
}

// Writes a project of one stream at path: saved where it was opened (Save) when it is there, else made
// new (Save As). written runs while its content is being written.
StorageStatus SaveProject(const fs::path& path, const std::string& content,
                          std::function<void()> written = {}, std::string* failure = nullptr)
{
    std::shared_ptr<CompoundStorage> root;
    StorageStatus status = fs::exists(path) ? OpenCompoundFile(path.string(), kSave, &root)
                                            : CreateCompoundFile(path.string(), kSaveAs, &root);
    if (StorageFailed(status))
        return status;
    std::shared_ptr<CompoundStream> stream;
    if (StorageFailed(status = root->CreateStream(
                          "Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream)))
        return status;
    stream->Write(content.data(), content.size());
    stream.reset();
    bool once = false;
    root->SetCommitWriteHook([&](std::uint64_t) {
        if (written && !once) {
            once = true;
            written();
        }
        return true;
    });
    status = root->Commit();
    if (failure)
        *failure = root->CommitFailure();
    return status;
}

// Writes an export at path through ReplacingFile; written runs between its start and its commit.
void Export(const fs::path& path, const std::string& content, std::function<void()> written = {})
{
    ReplacingFile file;
    FileException error(FileException::none);
    if (!file.Open(path.string(), "wb", error))
        throw error;
    std::fwrite(content.data(), 1, content.size(), file.Stream());
    if (written)
        written();
    file.Commit();
}

// What writes a file whole: a project's save, an export, a file written into a folder (a download).
enum class Writer { project, exportFile, fileInFolder };

const char* WriterName(Writer writer)
{
    return writer == Writer::project ? "project" : writer == Writer::exportFile ? "export" : "file in folder";
}

// Writes content at path as writer writes it; written runs while it is being written. False where it
// could not be written.
bool WriteAs(Writer writer, const fs::path& path, const std::string& content,
             std::function<void()> written = {})
{
    switch (writer) {
    case Writer::project:
        return !StorageFailed(SaveProject(path, content, std::move(written)));
    case Writer::exportFile:
        Export(path, content, std::move(written));
        return true;
    case Writer::fileInFolder: {
        FileInFolder file;
        if (!file.Begin(path.parent_path(), {}, path.filename().string()) || !file.Write(content))
            return false;
        if (written)
            written();
        return file.Commit();
    }
    }
    return false;
}

class ReplacedFileTest : public ::testing::Test {
protected:
    void TearDown() override { SetSiblingFileMadeHook(nullptr); }
    testenv::TempDir m_dir;
};

} // namespace

// Every temporary is its writer's alone from the moment it is made, and the file gets what the old
// one allowed only with its content: another user who opens the temporary the moment it appears, or
// while it is written, is refused. Afterwards the file holds what the old one allowed: a list the
// folder's default gave the new file is taken away where the old file had none (else the users the
// default names would read it), a list the old file had is kept, and a new file gets what any new file
// gets there. As root, with daemon as the other user, in a file system of a child's own with access
// control lists.
TEST_F(ReplacedFileTest, NoOneElseReadsATemporaryAndTheFileKeepsWhatTheOldOneAllowed)
{
    const passwd* daemon = ::geteuid() == 0 ? ::getpwnam("daemon") : nullptr;
    if (!daemon)
        GTEST_SKIP()
            << "needs a second account: whether user daemon may open a temporary is tried as daemon: "
               "run as root (there must be a user daemon)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path mounted = m_dir / "lists";
    fs::create_directory(mounted);
    using namespace testenv::acl;
    const uid_t id = daemon->pw_uid;
    // A folder's default that lets daemon read every new file by name, and no other user.
    const std::string namesDaemon =
        Acl({{kUserObj, 7, kAny}, {kUser, 5, id}, {kGroupObj, 5, kAny}, {kMask, 5, kAny}, {kOther, 0, kAny}});
    const struct Case {
        const char* what;
        bool folderDefault; // the folder's default list names daemon
        int oldMode;        // root's file there (-1: none)
        bool oldList;     // that file's list names daemon (its mask, the mode's group bits, lets in nothing)
        int mode;         // the file's mode afterwards (-1: as any new file there)
        bool daemonReads; // afterwards
    } cases[] = {
        {"a new file", false, -1, false, 0644, true},
        {"a new file where the folder's default names daemon", true, -1, false, -1, true},
        {"root's 0600 file", false, 0600, false, 0600, false},
        {"root's 0600 file whose list names daemon", false, 0600, true, 0600, false},
        {"root's 0640 file without a list, where the folder's default names daemon", true, 0640, false, 0640,
         false},
    };
    // A list that names daemon, with a mask that lets no one in beyond the owner (mode 0600).
    const std::string oldListNamesDaemon =
        Acl({{kUserObj, 6, kAny}, {kUser, 4, id}, {kGroupObj, 0, kAny}, {kMask, 0, kAny}, {kOther, 0, kAny}});
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            return 77;
        ::umask(022);
        int failed = 0;
        int n = 0;
        for (const Case& c : cases) {
            for (const Writer writer : {Writer::project, Writer::exportFile, Writer::fileInFolder}) {
                const fs::path folder = mounted / std::to_string(++n);
                const fs::path file = folder / (writer == Writer::project      ? "site.phn"
                                                : writer == Writer::exportFile ? "export.txt"
                                                                               : "download.dat");
                if (::mkdir(folder.c_str(), 0755) != 0)
                    return 78;
                if (c.folderDefault &&
                    ::setxattr(folder.c_str(), kDefaultList, namesDaemon.data(), namesDaemon.size(), 0) != 0)
                    return 78;
                std::string oldList;
                if (c.oldMode >= 0) {
                    if (!WriteAs(writer, file, "old"))
                        return 1;
                    ::removexattr(file.c_str(), kAccessList);
                    if (::chmod(file.c_str(), mode_t(c.oldMode)) != 0 || !ListOf(file).empty())
                        return 78;
                    if (c.oldList && (::setxattr(file.c_str(), kAccessList, oldListNamesDaemon.data(),
                                                 oldListNamesDaemon.size(), 0) != 0 ||
                                      (oldList = ListOf(file)).empty()))
                        return 78;
                }
                // What a new file made here gets.
                const fs::path reference = folder / "reference";
                const int made = ::open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                struct stat referenceSt {};
                if (made < 0 || ::fstat(made, &referenceSt) != 0)
                    return 78;
                ::close(made);
                const std::string referenceList = ListOf(reference);
                ::unlink(reference.c_str());

                bool madeSeen = false, readWhenMade = false, readWhileWritten = false;
                SetSiblingFileMadeHook([&](int, const std::string& name) {
                    madeSeen = true;
                    readWhenMade = readWhenMade || Reads(id, folder / fs::path(name).filename());
                });
                // Every entry beside the file itself: whatever name the writer gives its temporary.
                const auto whileWritten = [&] {
                    for (const auto& entry : fs::directory_iterator(folder))
                        if (entry.path() != file)
                            readWhileWritten = readWhileWritten || Reads(id, entry.path());
                };
                if (!WriteAs(writer, file, "new", whileWritten))
                    return 2;
                SetSiblingFileMadeHook(nullptr);
                struct stat st {};
                ::stat(file.c_str(), &st);
                const mode_t expectedMode = c.mode >= 0 ? mode_t(c.mode) : referenceSt.st_mode & 07777;
                const std::string expectedList = c.oldList     ? oldList
                                                 : c.mode >= 0 ? std::string()
                                                               : referenceList;
                const bool daemonReads = Reads(id, file);
                if (!madeSeen || readWhenMade || readWhileWritten || (st.st_mode & 07777) != expectedMode ||
                    ListOf(file) != expectedList || daemonReads != c.daemonReads ||
                    !Temporaries(folder).empty()) {
                    std::fprintf(stderr,
                                 "%s, %s: temporary %s when made, %s while written; mode %o (%o expected), "
                                 "list %s, daemon %s\n",
                                 c.what, WriterName(writer), readWhenMade ? "read" : "closed",
                                 readWhileWritten ? "read" : "closed", unsigned(st.st_mode & 07777),
                                 unsigned(expectedMode),
                                 ListOf(file) == expectedList ? "as expected" : "wrong",
                                 daemonReads ? "reads" : "does not read");
                    failed = 3;
                }
            }
        }
        return failed;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP() << "no file system with access control lists can be mounted here";
    EXPECT_EQ(run.status, 0) << "1: not written first, 2: not saved, 3: as above";
}

namespace {

// A filter of the child's system calls: setting an extended attribute on a descriptor, or removing
// one, fails as on a full disk. True when in place.
bool FailAttributeWrites()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsetxattr, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fremovexattr, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSPC & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

// Where the new file cannot be given the old one's list (the system refuses the attribute's write),
// nothing is replaced: the save and the export fail, saying so, and the old file stays as it was, its
// list with it. Both where the old list is copied and where the one the folder's default gave the new
// file is taken away. In a child whose attribute writes fail, on a file system of its own.
TEST_F(ReplacedFileTest, AListThatCannotBeKeptStopsTheSave)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter of system calls is written for x86-64";
#endif
    const fs::path mounted = m_dir / "lists";
    fs::create_directory(mounted);
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            return 77;
        // Lists that name a user (the child's own id, which any namespace maps).
        using namespace testenv::acl;
        const std::uint32_t id = ::geteuid();
        const std::string list = Acl(
            {{kUserObj, 6, kAny}, {kUser, 4, id}, {kGroupObj, 4, kAny}, {kMask, 4, kAny}, {kOther, 0, kAny}});
        const std::string folderDefault = Acl(
            {{kUserObj, 7, kAny}, {kUser, 5, id}, {kGroupObj, 5, kAny}, {kMask, 5, kAny}, {kOther, 0, kAny}});
        struct Row {
            fs::path file;
            bool project;
            std::string list; // the old file's
        };
        std::vector<Row> rows;
        int n = 0;
        for (const bool oldList : {true, false}) {
            for (const bool project : {true, false}) {
                const fs::path folder = mounted / std::to_string(++n);
                const fs::path file = folder / (project ? "site.phn" : "export.txt");
                if (::mkdir(folder.c_str(), 0755) != 0)
                    return 78;
                if (project ? StorageFailed(SaveProject(file, "old")) : (Export(file, "old"), false))
                    return 1;
                if (::chmod(file.c_str(), 0640) != 0)
                    return 78;
                if (oldList ? ::setxattr(file.c_str(), kAccessList, list.data(), list.size(), 0) != 0
                            : ::setxattr(folder.c_str(), kDefaultList, folderDefault.data(),
                                         folderDefault.size(), 0) != 0)
                    return 78;
                rows.push_back({file, project, oldList ? list : std::string()});
            }
        }
        std::vector<std::string> before;
        for (const Row& row : rows)
            before.push_back(testenv::ReadFileBytes(row.file));
        if (!FailAttributeWrites())
            return 79;
        int failed = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            bool refused = false;
            std::string said;
            if (row.project) {
                const StorageStatus status = SaveProject(row.file, "new", {}, &said);
                refused = status == STG_E_ACCESSDENIED;
            } else {
                try {
                    Export(row.file, "new");
                } catch (const FileException& e) {
                    refused = e.m_cause == FileException::diskFull;
                    said = "refused";
                }
            }
            struct stat st {};
            ::stat(row.file.c_str(), &st);
            const bool kept = testenv::ReadFileBytes(row.file) == before[i] && ListOf(row.file) == row.list &&
                              (st.st_mode & 07777) == 0640 && Temporaries(row.file.parent_path()).empty();
            if (!refused || said.empty() || !kept) {
                std::fprintf(stderr, "%s, %s: %s, \"%s\", the old file %s\n",
                             row.project ? "project" : "export", row.list.empty() ? "no list" : "a list",
                             refused ? "refused" : "not refused", said.c_str(), kept ? "kept" : "changed");
                failed = 2;
            }
        }
        return failed;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP() << "no file system with access control lists can be mounted here";
    if (run.status == 79)
        GTEST_SKIP() << "no filter of system calls can be set here";
    EXPECT_EQ(run.status, 0) << "1: not written first, 2: as above";
}

// A Save As (or an export) to a name that held no file when it was chosen, where another user puts a
// file of theirs at that name before it is committed: the new file takes nothing from that file (owner,
// group, mode) and is made as any new file of root's is (here umask 077: 0600).
TEST_F(ReplacedFileTest, AFileThatAppearedAtANewNameGivesTheNewFileNothing)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody puts a file at the name root saves to: run as root "
                        "(there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path folder = m_dir / "nobodys";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const mode_t mask = ::umask(077);
    for (const bool project : {true, false}) {
        SCOPED_TRACE(project ? "project" : "export");
        const fs::path file = folder / (project ? "site.phn" : "export.txt");
        const auto appear = [&] {
            EXPECT_EQ(testenv::RunAsUser(nobody->pw_uid,
                                         [&] {
                                             const int fd =
                                                 ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                                             return fd >= 0 && ::fchmod(fd, 0666) == 0 ? 0 : 1;
                                         }),
                      0);
        };
        if (project) {
            // The name was chosen with nothing there; the file appears while the project is written
            // into its storage, before the storage is committed.
            std::shared_ptr<CompoundStorage> root;
            ASSERT_EQ(CreateCompoundFile(file.string(), kSaveAs, &root), S_OK);
            appear();
            EXPECT_EQ(root->Commit(), S_OK) << root->CommitFailure();
        } else {
            Export(file, "rows", appear);
        }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(Reads(nobody->pw_uid, file));
    }
    ::umask(mask);
}

// A link at a chosen name is followed only where neither the link nor the folder it lies in is
// another user's: whoever may write a folder may put a link there (with the system's protection of
// links off, as here, nothing else stops it). Otherwise the link itself is replaced and the file it
// leads to, root's alone, stays as it was. A file of the user's own that is read-only is not replaced
// behind its mode; root may, as with a project.
TEST_F(ReplacedFileTest, ALinkIsFollowedOnlyWhereNoOtherUserCouldHavePutIt)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: links of nobody's and folders of nobody's lead to a file of "
                        "root's: run as root (there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path secretFolder = m_dir / "roots", secret = secretFolder / "secret";
    fs::create_directory(secretFolder);
    ASSERT_EQ(::chmod(secretFolder.c_str(), 0700), 0);
    const fs::path roots = m_dir / "shared", nobodys = m_dir / "nobodys";
    fs::create_directory(roots);
    ASSERT_EQ(::chmod(roots.c_str(), 01777), 0); // root's, where everyone makes files (as /tmp)
    fs::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const fs::path closed = m_dir / "closed";
    fs::create_directory(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    const struct Case {
        const char* what;
        fs::path folder;
        bool nobodysLink;
        bool followed;
    } cases[] = {
        {"nobody's link in nobody's folder", nobodys, true, false},
        {"nobody's link in root's shared folder", roots, true, false},
        {"root's link in nobody's folder", nobodys, false, false},
        {"root's link in root's shared folder", roots, false, false},
        {"root's link in root's folder", closed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::WriteFileBytes(secret, "root's alone");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        const fs::path link = c.folder / "export.txt";
        fs::create_symlink(secret, link);
        if (c.nobodysLink) {
            ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        ReplaceFileContent(link.string(), "rows");
        EXPECT_EQ(testenv::ReadFileBytes(secret), c.followed ? "rows" : "root's alone");
        EXPECT_EQ(fs::is_symlink(link), c.followed);
        EXPECT_EQ(testenv::ReadFileBytes(link), "rows");
        struct stat st {};
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        fs::remove(link);
    }

    // nobody's own read-only file is not replaced by nobody's export; root's own is, by root.
    const fs::path own = nobodys / "own.txt";
    testenv::WriteFileBytes(own, "kept");
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
    EXPECT_EQ(testenv::RunAsUser(nobody->pw_uid,
                                 [&] {
                                     try {
                                         ReplaceFileContent(own.string(), "rows");
                                     } catch (const FileException& e) {
                                         return e.m_cause == FileException::accessDenied ? 0 : 2;
                                     }
                                     return 1;
                                 }),
              0)
        << "1: replaced, 2: refused for another cause";
    EXPECT_EQ(testenv::ReadFileBytes(own), "kept");
    const fs::path rootsOwn = closed / "own.txt";
    testenv::WriteFileBytes(rootsOwn, "replaced");
    ASSERT_EQ(::chmod(rootsOwn.c_str(), 0444), 0);
    ReplaceFileContent(rootsOwn.string(), "rows");
    EXPECT_EQ(testenv::ReadFileBytes(rootsOwn), "rows");
    struct stat st {};
    ASSERT_EQ(::stat(rootsOwn.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A link of root's own in a folder another user may change is never followed, sticky or not: that user
// may have put it there. At the last name the link itself is replaced (the notes it leads to stay as they
// were), and on the way to the folder it is refused by every walk (an export, a download, the making and the
// opening of folders), saying why.
TEST_F(ReplacedFileTest, ALinkInAFolderOthersMayChangeIsFollowedOnlyWhereTheyCannotHavePutIt)
{
    const fs::path notesFolder = m_dir / "private", notes = notesFolder / "notes";
    fs::create_directory(notesFolder);
    ASSERT_EQ(::chmod(notesFolder.c_str(), 0700), 0);
    const fs::path open = m_dir / "drop", sticky = m_dir / "shared", closed = m_dir / "closed";
    for (const fs::path& folder : {open, sticky, closed})
        fs::create_directory(folder);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0); // not sticky: anyone may rename into it
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    const struct Case {
        const char* what;
        fs::path folder;
        bool secondName; // the link has another name (a hard link to it)
        bool followed;
    } cases[] = {
        {"a link renamed into a folder open to all", open, false, false},
        {"a link with a second name in a sticky folder", sticky, true, false},
        {"a link with one name in a sticky folder (renamed there from elsewhere)", sticky, false, false},
        {"a link in a folder no other user may change", closed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::WriteFileBytes(notes, "notes");
        const fs::path link = c.folder / "report.csv";
        fs::create_symlink(notes, link);
        if (c.secondName) {
            ASSERT_EQ(::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, (c.folder / "other.lnk").c_str(), 0), 0);
        }
        ReplaceFileContent(link.string(), "rows");
        EXPECT_EQ(testenv::ReadFileBytes(notes), c.followed ? "rows" : "notes");
        EXPECT_EQ(fs::is_symlink(link), c.followed);
        fs::remove(link);
        fs::remove(c.folder / "other.lnk");
    }

    // On the way to a folder, such a link is refused by every walk.
    const fs::path through = open / "out";
    fs::create_symlink(notesFolder, through);
    try {
        ReplaceFileContent((through / "report.csv").string(), "rows");
        ADD_FAILURE() << "an export was written through the link";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::accessDenied);
        EXPECT_EQ(e.m_lOsError, ELOOP);
    }
    std::string why;
    EXPECT_FALSE(WriteFileInFolder(through, {}, "download.dat", "bytes", &why));
    EXPECT_EQ(why, "The folder \"" + through.string() +
                       "\" cannot be used: it is a link in a folder another "
                       "user can change.");
    EXPECT_FALSE(MakeFolders(through / "made"));
    EXPECT_EQ(errno, ELOOP);
    fs::path refusedAt;
    EXPECT_FALSE(OpenFolder(through, &refusedAt));
    EXPECT_EQ(refusedAt, through);
    EXPECT_FALSE(fs::exists(notesFolder / "made"));
    EXPECT_FALSE(fs::exists(notesFolder / "report.csv"));
    // In a folder no other user may change, the same link is followed.
    fs::create_symlink(notesFolder, closed / "out");
    EXPECT_TRUE(OpenFolder(closed / "out"));
    EXPECT_TRUE(MakeFolders(closed / "out" / "made"));
}

// ---- One walk for every path written: links, folders, lists and what is swapped in meanwhile ----

namespace {

// A Save As of a project of one stream to path (the name chosen, as the program's Save As makes it).
// *why receives the cause in words where it fails.
StorageStatus SaveProjectAs(const fs::path& path, const std::string& content, std::string* why = nullptr)
{
    std::shared_ptr<CompoundStorage> root;
    std::string error;
    StorageStatus status = CreateCompoundFile(path.string(), kSaveAs, &root, &error);
    if (StorageFailed(status)) {
        if (why)
            *why = error;
        return status;
    }
    std::shared_ptr<CompoundStream> stream;
    if (StorageFailed(status = root->CreateStream(
                          "Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream)))
        return status;
    stream->Write(content.data(), content.size());
    stream.reset();
    status = root->Commit();
    if (why)
        *why = root->CommitFailure();
    return status;
}

const passwd* Nobody()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

void GiveTo(const passwd* user, const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
}

// The permissions of the first entry with tag in a list in the layout of system.posix_acl_access
// (-1: none).
int ListEntry(const std::string& list, std::uint32_t tag)
{
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        const unsigned entryTag =
            static_cast<unsigned char>(list[at]) | (static_cast<unsigned char>(list[at + 1]) << 8);
        if (entryTag == tag)
            return static_cast<unsigned char>(list[at + 2]);
    }
    return -1;
}

// Takes the account user on in this (forked) process: no further groups, its group and id.
bool BecomeUser(const passwd* user)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 && ::setuid(user->pw_uid) == 0;
}

// Lets every user pass through the test's own folders below /tmp (made 0700) down to folder, so that
// another account reaches it. /tmp itself is the machine's (or, in a user namespace, the child's own
// file system, which every user may pass): it is never changed.
void LetOthersPass(const fs::path& folder)
{
    for (fs::path at = folder; at.string().rfind("/tmp/", 0) == 0; at = at.parent_path())
        ::chmod(at.c_str(), 0711);
}

// A filter of the child's system calls: a change of a descriptor's mode fails. True when in place.
bool FailModeChanges()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

// A Save As to a name where another user has put a link (in their own folder, or in a folder open to
// all) replaces the link itself, as an export does: root's file it leads to stays as it was, and so does
// nobody's own file open to all, which would otherwise receive root's project and keep nobody's owner.
// The new file is root's, as any new file of root's (umask 077: 0600). Root's own link in root's
// folder is followed.
TEST_F(ReplacedFileTest, ASaveAsReplacesALinkAnotherUserCouldHavePutAtTheName)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP()
            << "needs a second account: nobody's links lead to root's files: run as root (there must "
               "be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path roots = m_dir / "roots", shared = m_dir / "shared", nobodys = m_dir / "nobodys";
    fs::create_directory(roots);
    ASSERT_EQ(::chmod(roots.c_str(), 0700), 0);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(nobodys);
    GiveTo(nobody, nobodys);
    const fs::path secret = roots / "secret.phn", open = nobodys / "open.phn";
    const struct Case {
        const char* what;
        fs::path folder;
        bool nobodysLink;
        fs::path target;
        bool followed;
    } cases[] = {
        {"nobody's link in nobody's folder to root's file", nobodys, true, secret, false},
        {"nobody's link in a folder open to all to root's file", shared, true, secret, false},
        {"nobody's link to nobody's own file open to all", nobodys, true, open, false},
        {"root's link in root's folder", roots, false, secret, true},
    };
    const mode_t mask = ::umask(077);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::WriteFileBytes(secret, "root's alone");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        testenv::WriteFileBytes(open, "");
        GiveTo(nobody, open);
        ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
        const fs::path link = c.folder / "report.phn";
        fs::create_symlink(c.target, link);
        if (c.nobodysLink)
            GiveTo(nobody, link);
        std::string why;
        EXPECT_EQ(SaveProjectAs(link, "the project", &why), S_OK) << why;
        EXPECT_EQ(fs::is_symlink(link), c.followed);
        EXPECT_EQ(testenv::ReadFileBytes(secret) == "root's alone", !c.followed || c.target != secret);
        EXPECT_EQ(testenv::ReadFileBytes(open), "");
        struct stat st {};
        ASSERT_EQ(::stat(link.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(Reads(nobody->pw_uid, link));
        fs::remove(link);
    }
    ::umask(mask);
}

// A link's owner and its target are read from one inode, at the last name and in the folder part
// alike: where root's link (at an export's name, or on the way to its folder) is exchanged for nobody's
// link (whose target has the same length) the moment after it was looked at, nothing reaches the file
// nobody's link leads to, root's alone in a folder of root's alone.
TEST_F(ReplacedFileTest, ALinksOwnerAndTargetAreReadFromOneInode)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody's link takes the place of root's: run as root (there "
                        "must be a user nobody)";
    const fs::path links = m_dir / "links", tables = m_dir / "tables", secret = m_dir / "secret";
    for (const fs::path& folder : {links, tables, secret})
        fs::create_directory(folder);
    // A folder where root's links are followed (the exchange stands for a step no test can take).
    ASSERT_EQ(::chmod(links.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    const struct Case {
        const char* what;
        fs::path link, from, to; // the link, root's target and nobody's
        fs::path written;        // the path exported to
    } cases[] = {
        {"at the last name", links / "report.csv", tables / "report.csv", secret / "report.csv",
         links / "report.csv"},
        {"in the folder part", links / "out", tables, secret, links / "out" / "report.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::WriteFileBytes(tables / "report.csv", "table");
        testenv::WriteFileBytes(secret / "report.csv", "root's alone");
        ASSERT_EQ(::chmod((secret / "report.csv").c_str(), 0600), 0);
        const fs::path swap = links / "swap";
        fs::create_symlink(c.from, c.link);
        fs::create_symlink(c.to, swap);
        GiveTo(nobody, swap);
        const std::string name = c.link.filename().string();
        bool exchanged = false;
        SetEntryLookedAtForTests([&](int folder, const std::string& entry) {
            struct stat st {};
            if (!exchanged && entry == name &&
                ::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
                st.st_uid == 0)
                exchanged = ::renameat(folder, "swap", folder, entry.c_str()) == 0;
        });
        try {
            ReplaceFileContent(c.written.string(), "rows");
        } catch (const FileException&) {
            // Refused as another file that has taken the name: nothing was written.
        }
        SetEntryLookedAtForTests(nullptr);
        EXPECT_TRUE(exchanged);
        EXPECT_EQ(testenv::ReadFileBytes(secret / "report.csv"), "root's alone");
        EXPECT_TRUE(Temporaries(secret).empty());
        EXPECT_TRUE(Temporaries(links).empty());
        fs::remove(c.link);
    }
}

// A folder on the way reached through a link of another user's is refused, naming it and why, by the
// project's Save As, an export and a file written into a folder alike: root's files in the folder that
// link leads to stay as they were.
TEST_F(ReplacedFileTest, AFolderOnTheWayThroughAnotherUsersLinkIsRefused)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP()
            << "needs a second account: nobody's link leads to root's folder: run as root (there must "
               "be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path roots = m_dir / "roots", nobodys = m_dir / "nobodys", out = nobodys / "out";
    fs::create_directory(roots);
    ASSERT_EQ(::chmod(roots.c_str(), 0700), 0);
    fs::create_directory(nobodys);
    GiveTo(nobody, nobodys);
    fs::create_symlink(roots, out);
    GiveTo(nobody, out);
    for (const Writer writer : {Writer::project, Writer::exportFile, Writer::fileInFolder}) {
        SCOPED_TRACE(WriterName(writer));
        const std::string name = writer == Writer::project      ? "site.phn"
                                 : writer == Writer::exportFile ? "export.csv"
                                                                : "download.dat";
        testenv::WriteFileBytes(roots / name, "root's alone");
        ASSERT_EQ(::chmod((roots / name).c_str(), 0600), 0);
        std::string why;
        bool written = false;
        switch (writer) {
        case Writer::project:
            written = !StorageFailed(SaveProjectAs(out / name, "the project", &why));
            break;
        case Writer::exportFile:
            try {
                ReplaceFileContent((out / name).string(), "rows");
                written = true;
            } catch (const FileException& e) {
                // Said by the export's message in words (ExportFileErrorMessage).
                EXPECT_EQ(e.m_cause, FileException::accessDenied);
                EXPECT_EQ(e.m_lOsError, ELOOP);
                why = "it is a link of another user: " + nobodys.string();
            }
            break;
        case Writer::fileInFolder:
            written = WriteFileInFolder(out, {}, name, "bytes", &why);
            break;
        }
        EXPECT_FALSE(written);
        // The folder refused is named: the link, or (for a download, whose folders above the one chosen
        // must be root's or the user's) nobody's folder it lies in.
        EXPECT_NE(why.find("another user"), std::string::npos) << why;
        EXPECT_NE(why.find(nobodys.string()), std::string::npos) << why;
        EXPECT_EQ(testenv::ReadFileBytes(roots / name), "root's alone");
        EXPECT_TRUE(Temporaries(roots).empty());
    }
}

// A Save As to a name that held no file of the user's, where nobody has put a hard link to their own
// file open to all (there at the opening and at the commit; no question was asked for it), gives the
// project nothing of that file: it is root's, 0600 under umask 077, and nobody's file stays as it was.
TEST_F(ReplacedFileTest, ASaveAsTakesNoOwnerOrModeFromAnotherUsersFileAtTheName)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP()
            << "needs a second account: nobody's file is linked at the name root saves to: run as root "
               "(there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path shared = m_dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path nobodys = shared / "nobodys.dat", project = shared / "site.phn";
    testenv::WriteFileBytes(nobodys, "");
    GiveTo(nobody, nobodys);
    ASSERT_EQ(::chmod(nobodys.c_str(), 0666), 0);
    fs::create_hard_link(nobodys, project);
    const mode_t mask = ::umask(077);
    std::string why;
    EXPECT_EQ(SaveProjectAs(project, "the project", &why), S_OK) << why;
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(Reads(nobody->pw_uid, project));
    EXPECT_EQ(testenv::ReadFileBytes(nobodys), "");
}

// Where the group of the file replaced cannot be kept (nobody, not in group daemon, replaces their file
// of group daemon), the list given to the new file (whose group is nobody's own) grants its group and
// mask entries nothing from the moment it is set: before the mode is set, a step that is made to fail
// here so that the file is seen as it is in between.
TEST_F(ReplacedFileTest, AListIsSetWithoutTheGroupThatCannotBeKept)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter of system calls is written for x86-64";
#endif
    const passwd* nobody = Nobody();
    const group* daemonGroup = ::getgrnam("daemon");
    if (!nobody || !daemonGroup)
        GTEST_SKIP()
            << "needs a second account: nobody replaces a file of group daemon: run as root (there must "
               "be a user nobody and a group daemon)";
    const fs::path mounted = m_dir / "lists";
    fs::create_directory(mounted);
    const gid_t daemonGid = daemonGroup->gr_gid;
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)
            return 77;
        using namespace testenv::acl;
        const fs::path old = mounted / "site.phn", made = mounted / "site.phn.new";
        testenv::WriteFileBytes(old, "old");
        testenv::WriteFileBytes(made, "new");
        const std::string list = Acl(
            {{kUserObj, 6, kAny}, {kUser, 4, 2}, {kGroupObj, 4, kAny}, {kMask, 4, kAny}, {kOther, 0, kAny}});
        if (::chown(old.c_str(), nobody->pw_uid, daemonGid) != 0 || ::chmod(old.c_str(), 0640) != 0 ||
            ::setxattr(old.c_str(), kAccessList, list.data(), list.size(), 0) != 0 ||
            ::chown(made.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || ::chmod(made.c_str(), 0600) != 0)
            return 78;
        LetOthersPass(m_dir.path());
        if (!BecomeUser(nobody))
            return 78;
        const int oldFd = ::open(old.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(made.c_str(), O_RDWR | O_CLOEXEC);
        struct stat oldSt {};
        if (oldFd < 0 || fd < 0 || ::fstat(oldFd, &oldSt) != 0)
            return 78;
        if (!FailModeChanges())
            return 79;
        KeepAttributes(fd, oldSt, oldFd); // fails at its last step, the mode
        char bytes[256];
        const ssize_t n = ::fgetxattr(fd, kAccessList, bytes, sizeof bytes);
        const std::string given = n > 0 ? std::string(bytes, std::size_t(n)) : std::string();
        if (given.empty())
            return 0; // no list: the mode (0600) alone says who reads it
        std::fprintf(stderr, "group entry %d, mask %d\n", ListEntry(given, kGroupObj),
                     ListEntry(given, kMask));
        return ListEntry(given, kGroupObj) == 0 && ListEntry(given, kMask) == 0 ? 0 : 3;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP() << "no file system with access control lists can be mounted here";
    if (run.status == 79)
        GTEST_SKIP() << "no filter of system calls can be set here";
    EXPECT_EQ(run.status, 0) << "3: the group of the new file may read it while its list is set";
}

// A list that cannot be read (nobody's file of mode 0260, which nobody may not read, with /proc hidden)
// never widens the group: the export either keeps the list or gives the group nothing, where the old
// mode's group bits (the list's mask) would let the group read and write the new file.
TEST_F(ReplacedFileTest, AListThatCannotBeReadLetsTheGroupInNoFurther)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody exports over a file nobody may not read: run as root "
                        "(there must be a user nobody)";
    const fs::path mounted = m_dir / "lists";
    fs::create_directory(mounted);
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0 ||
            ::chown(mounted.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return 77;
        using namespace testenv::acl;
        const fs::path file = mounted / "export.csv";
        testenv::WriteFileBytes(file, "old");
        const std::string list = Acl(
            {{kUserObj, 2, kAny}, {kUser, 6, 2}, {kGroupObj, 0, kAny}, {kMask, 6, kAny}, {kOther, 0, kAny}});
        if (::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            ::setxattr(file.c_str(), kAccessList, list.data(), list.size(), 0) != 0)
            return 78;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 07777) != 0260)
            return 78;
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
            return 77;
        LetOthersPass(m_dir.path());
        if (!BecomeUser(nobody))
            return 78;
        bool refused = false;
        try {
            ReplaceFileContent(file.string(), "rows");
        } catch (const FileException&) {
            refused = true;
        }
        if (::stat(file.c_str(), &st) != 0)
            return 2;
        const std::string now = ListOf(file);
        std::fprintf(stderr, "%s, mode %o, list %s\n", refused ? "refused" : "written",
                     unsigned(st.st_mode & 07777),
                     now == list   ? "kept"
                     : now.empty() ? "none"
                                   : "another");
        if (refused)
            return now == list && (st.st_mode & 07777) == 0260 ? 0 : 2;
        return now == list || (st.st_mode & S_IRWXG) == 0 ? 0 : 3;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP()
            << "no file system with access control lists can be mounted here, or /proc cannot be hidden";
    EXPECT_EQ(run.status, 0) << "2: refused, yet changed; 3: the group may read and write the new file";
}

namespace {

// Runs each routine that replaces, opens or removes a file in folder (below dir) while a pipe takes the
// file's name the moment after it was looked at: a Save As over an existing name, the opening of a
// project, an export, a save, a download, a settings write and the removal of left temporaries. The
// routines that opened the pipe, or where nothing was exchanged, are answered; no test macro is used,
// so that a forked child may run it.
std::vector<std::string> RoutinesThatOpenedAPipe(const fs::path& dir, const fs::path& folder)
{
    std::vector<std::string> failed;
    const FolderHandle opened = OpenFolderWithoutLinks(fs::absolute(folder));
    if (!opened)
        return {"the folder cannot be opened"};
    std::shared_ptr<CompoundStorage> openProject;
    const struct Routine {
        const char* what;
        std::string name; // the entry exchanged
        std::function<bool()> prepare;
        std::function<void()> run;
    } routines[] = {
        {"a Save As over an existing name", "saved-as.phn",
         [&] { return SaveProject(folder / "saved-as.phn", "old") == S_OK; },
         [&] { SaveProjectAs(folder / "saved-as.phn", "new"); }},
        {"an opening of a project", "opened.phn",
         [&] { return SaveProject(folder / "opened.phn", "old") == S_OK; },
         [&] {
             std::shared_ptr<CompoundStorage> root;
             OpenCompoundFile((folder / "opened.phn").string(), kSave, &root);
         }},
        {"an export", "export.csv",
         [&] {
             Export(folder / "export.csv", "old");
             return true;
         },
         [&] {
             try {
                 ReplaceFileContent((folder / "export.csv").string(), "new");
             } catch (const FileException&) {
             }
         }},
        {"a save", "site.phn",
         [&] {
             // The project is open; its commit looks at the name again.
             return SaveProject(folder / "site.phn", "old") == S_OK &&
                    OpenCompoundFile((folder / "site.phn").string(), kSave, &openProject) == S_OK;
         },
         [&] {
             openProject->Commit();
             openProject.reset();
         }},
        {"a download", "download.dat", [&] { return WriteFileInFolder(folder, {}, "download.dat", "old"); },
         [&] { WriteFileInFolder(folder, {}, "download.dat", "new"); }},
        {"a settings write", "settings.ini",
         [&] { return ReplaceFileAt(opened.Fd(), "settings.ini", "old", 0600); },
         [&] { ReplaceFileAt(opened.Fd(), "settings.ini", "new", 0600, true); }},
        {"the removal of left temporaries", "", [] { return true; },
         [&] { RemoveStaleSiblingFiles(opened.Fd(), "left.csv"); }},
    };
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return {"no watch"};
    for (const Routine& routine : routines) {
        if (!routine.prepare()) {
            failed.push_back(std::string(routine.what) + ": not prepared");
            continue;
        }
        std::string name = routine.name;
        if (name.empty()) {
            std::string temp;
            const int fd = CreateSiblingFileAt(opened.Fd(), "left.csv", &temp);
            if (fd < 0)
                return {"no temporary"};
            ::close(fd); // left: its lock is free
            name = temp;
        }
        const fs::path pipe = dir / "pipe";
        const int watched =
            ::mkfifo(pipe.c_str(), 0600) == 0 ? ::inotify_add_watch(watch, pipe.c_str(), IN_OPEN) : -1;
        if (watched < 0)
            return {"no pipe"};
        bool exchanged = false;
        SetEntryLookedAtForTests([&](int at, const std::string& entry) {
            struct stat st {};
            if (!exchanged && entry == name && ::fstatat(at, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                exchanged = ::rename(pipe.c_str(), (folder / name).c_str()) == 0;
        });
        routine.run();
        SetEntryLookedAtForTests(nullptr);
        alignas(inotify_event) char events[4096];
        // Its removal (once replaced) is told too; an opening is what must not be.
        const ssize_t got = ::read(watch, events, sizeof events);
        bool pipeOpened = false;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            pipeOpened = pipeOpened || (event->mask & IN_OPEN) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (!exchanged)
            failed.push_back(std::string(routine.what) + ": nothing was exchanged");
        if (pipeOpened)
            failed.push_back(std::string(routine.what) + ": the pipe was opened");
        ::inotify_rm_watch(watch, watched);
        fs::remove(folder / name);
        fs::remove(pipe);
    }
    ::close(watch);
    return failed;
}

} // namespace

// What has taken a name the moment after it was looked at (a pipe, which no privilege is needed to
// make) is never opened: not by a Save As, an opening, an export, a save, a download, a settings write,
// or the removal of left temporaries, which each look at the file they replace (or open, or remove)
// before they open it, and then open what they looked at, never its name.
TEST_F(ReplacedFileTest, NothingThatTookTheNameAfterTheLookIsOpened)
{
    const fs::path folder = m_dir / "files";
    fs::create_directory(folder);
    for (const std::string& failure : RoutinesThatOpenedAPipe(m_dir.path(), folder))
        ADD_FAILURE() << failure;
}

// The same without /proc, where the file looked at is opened by its inode's handle (as root may).
TEST_F(ReplacedFileTest, NothingThatTookTheNameAfterTheLookIsOpenedWithoutProc)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "opening by a handle needs root: run as root";
    const fs::path folder = m_dir / "files";
    fs::create_directory(folder);
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
            return 77;
        const auto failed = RoutinesThatOpenedAPipe(m_dir.path(), folder);
        for (const std::string& failure : failed)
            std::fprintf(stderr, "%s\n", failure.c_str());
        return failed.empty() ? 0 : 1;
    });
    if (!run.skipped.empty() || run.status == 77)
        GTEST_SKIP() << "/proc cannot be hidden here " << run.skipped;
    EXPECT_EQ(run.status, 0) << "see the routines named above";
}

// Without /proc and without the right to open a file by its handle (an ordinary user), a file is
// opened by its name only where no other user can put anything else there: in the user's own folder,
// or a sticky one where the file is the user's. In a folder another user may write, every routine
// refuses, saying why, and leaves the file as it was. Root, who may open by handle, opens it there.
TEST_F(ReplacedFileTest, WithoutProcAFileIsOpenedByNameOnlyWhereNoOtherUserCanReplaceIt)
{
    const passwd* nobody = Nobody();
    if (!nobody)
        GTEST_SKIP() << "needs a second account: nobody opens files in folders others may write: run as "
                        "root (there must be a user nobody)";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path own = m_dir / "own", open = m_dir / "open", sticky = m_dir / "sticky",
                   rootsOpen = m_dir / "roots-open";
    for (const fs::path& folder : {own, open, sticky, rootsOpen})
        fs::create_directory(folder);
    GiveTo(nobody, own);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0); // root's, where everyone may rename
    ASSERT_EQ(::chmod(rootsOpen.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    for (const fs::path& folder : {own, open, sticky, rootsOpen})
        for (const char* name : {"site.phn", "export.csv", "download.dat"}) {
            if (std::string(name) == "site.phn")
                ASSERT_EQ(SaveProject(folder / name, "old"), S_OK);
            else
                testenv::WriteFileBytes(folder / name, "old");
            if (folder != rootsOpen)
                GiveTo(nobody, folder / name);
        }
    const auto run = testenv::RunWithPrivateMounts({m_dir.path()}, [&] {
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
            return 77;
        LetOthersPass(m_dir.path());
        // Each routine's message where it refused ("" where it went through).
        auto routines = [&](const fs::path& folder) {
            std::vector<std::string> said;
            std::shared_ptr<CompoundStorage> root;
            std::string error;
            said.push_back(
                OpenCompoundFile((folder / "site.phn").string(), kSave, &root, &error) == S_OK ? "" : error);
            root.reset();
            error.clear();
            said.push_back(StorageFailed(SaveProjectAs(folder / "site.phn", "new", &error)) ? error : "");
            try {
                ReplaceFileContent((folder / "export.csv").string(), "new");
                said.emplace_back();
            } catch (const FileException& e) {
                said.push_back(ExportFileErrorMessage(e)); // as every export says it
            }
            std::string why;
            said.push_back(WriteFileInFolder(folder, {}, "download.dat", "new", &why) ? "" : why);
            return said;
        };
        const std::string refused = kNotOpenedSafely;
        const std::string download =
            "\"" + (open / "download.dat").string() + "\" was not opened: " + refused + ".";
        const std::string exported = (open / "export.csv").string() + " was not opened: " + refused + ".";
        const struct Case {
            const char* what;
            fs::path folder;
            bool asNobody;
            std::vector<std::string> said;
        } cases[] = {
            {"nobody in nobody's folder", own, true, {"", "", "", ""}},
            {"nobody in a sticky folder", sticky, true, {"", "", "", ""}},
            {"nobody in root's folder open to all", open, true, {refused, refused, exported, download}},
            {"root, by handle, in its folder open to all", rootsOpen, false, {"", "", "", ""}},
        };
        int wrong = 0;
        for (const Case& c : cases) {
            const int status =
                c.asNobody
                    ? testenv::RunAsUser(nobody->pw_uid,
                                         [&] {
                                             const auto said = routines(c.folder);
                                             for (std::size_t i = 0; i < said.size(); ++i)
                                                 if (said[i] != c.said[i])
                                                     std::fprintf(stderr, "%s, routine %zu: said \"%s\"\n",
                                                                  c.what, i, said[i].c_str());
                                             return said == c.said ? 0 : 1;
                                         })
                    : (routines(c.folder) == c.said ? 0 : 1);
            // What was refused stayed as it was; the rest was written.
            const char* meant = c.folder == open ? "old" : "new";
            if (status != 0 || testenv::ReadFileBytes(c.folder / "export.csv") != meant ||
                testenv::ReadFileBytes(c.folder / "download.dat") != meant) {
                std::fprintf(stderr, "%s: not as meant (%d)\n", c.what, status);
                ++wrong;
            }
        }
        return wrong == 0 ? 0 : 1;
    });
    if (!run.skipped.empty() || run.status == 77)
        GTEST_SKIP() << "/proc cannot be hidden here " << run.skipped;
    EXPECT_EQ(run.status, 0) << "see the cases named above";
}

// Temporaries that killed writes of a name left beside it (their lock free) are removed by the next
// replacement of the same name: an export, a settings write, a download. One whose writer still holds
// it, and another user's, stay.
TEST_F(ReplacedFileTest, TheNextReplacementOfANameRemovesTheTemporariesLeftBesideIt)
{
    const fs::path folder = m_dir / "files";
    fs::create_directory(folder);
    const FolderHandle opened = OpenFolderWithoutLinks(fs::absolute(folder));
    ASSERT_TRUE(opened);
    const passwd* nobody = Nobody();
    const struct Case {
        const char* what;
        std::string name;
        std::function<void()> write;
    } cases[] = {
        {"an export", "export.csv", [&] { ReplaceFileContent((folder / "export.csv").string(), "rows"); }},
        {"a settings write", "settings.ini",
         [&] { EXPECT_TRUE(ReplaceFileAt(opened.Fd(), "settings.ini", "k=v", 0600, true)); }},
        {"a download", "download.dat",
         [&] { EXPECT_TRUE(WriteFileInFolder(folder, {}, "download.dat", "bytes")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string left, held, others;
        int fd = CreateSiblingFileAt(opened.Fd(), c.name, &left);
        ASSERT_GE(fd, 0);
        ::close(fd); // killed: its lock went with it
        const int holding = CreateSiblingFileAt(opened.Fd(), c.name, &held);
        ASSERT_GE(holding, 0);
        if (nobody) {
            fd = CreateSiblingFileAt(opened.Fd(), c.name, &others);
            ASSERT_GE(fd, 0);
            ::close(fd);
            GiveTo(nobody, folder / others);
        }
        c.write();
        EXPECT_FALSE(fs::exists(folder / left));
        EXPECT_TRUE(fs::exists(folder / held));
        if (nobody) {
            EXPECT_TRUE(fs::exists(folder / others));
        }
        ::close(holding);
        fs::remove(folder / held);
        if (nobody)
            fs::remove(folder / others);
    }
}
