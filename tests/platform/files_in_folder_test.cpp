#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/folder_handles.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// While set, the calls that make a file durable are kept in order ("fsync file", "fsync folder",
// "rename"), as the system sees them.
std::atomic<bool> g_keepCalls{false};
std::vector<std::string> g_calls;
} // namespace

// This program's own fsync and renameat stand before the system's: they note the call and pass it on.
extern "C" int fsync(int fd)
{
    static const auto system = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (g_keepCalls) {
        struct stat st {};
        g_calls.push_back(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
    }
    return system(fd);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    static const auto system =
        reinterpret_cast<int (*)(int, const char*, int, const char*)>(::dlsym(RTLD_NEXT, "renameat"));
    if (g_keepCalls)
        g_calls.push_back("rename");
    return system(fromFolder, from, toFolder, to);
}

// A name that is no single file name (as an instrument may send) is refused with a sentence naming
// it; nothing is written in the folder or above it.
TEST(FilesInFolder, NameThatIsNoSingleFileNameIsRefusedAndNothingIsWritten)
{
    const fs::path base = platform::MakeTempFolder("names");
    const fs::path chosen = base / "chosen";
    fs::create_directory(chosen);
    for (const char* name : {"../escape.txt", "sub/../../escape.txt", "a/b", "..", ".", "", "/escape.txt"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(platform::WriteFileInFolder(chosen, {}, name, "x", &why));
        EXPECT_NE(why.find("\"" + std::string(name) + "\""), std::string::npos) << why;
        EXPECT_NE(why.find("no single file name"), std::string::npos) << why;
        EXPECT_FALSE(platform::MakeFolderIn(chosen, {}, name));
    }
    EXPECT_EQ(Entries(chosen), 0u);
    EXPECT_EQ(Entries(base), 1u);
    EXPECT_FALSE(fs::exists("/escape.txt"));
}

// The chosen folder may be any folder the user can write in; the folders and links above it must be
// root's or this user's; what stands under the name is replaced only when it is a plain file of the
// user's, and a folder is made in the chosen folder without following a link there.
TEST(FilesInFolder, ChosenFolderAndWhatStandsUnderTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: folders, files and links of nobody's under the chosen "
                        "name, which only root can make: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    const uid_t other = nobody->pw_uid;
    const fs::path base = platform::MakeTempFolder("chosen");

    // A folder all may write, of another user: the user's choice, written in.
    const fs::path shared = base / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
    fs::permissions(shared, fs::perms::all);
    std::string why;
    EXPECT_TRUE(platform::WriteFileInFolder(shared, {}, "A.DAT", "data", &why)) << why;
    EXPECT_EQ(ReadFile(shared / "A.DAT"), "data");

    // The same folder reached through another user's link above the chosen one: refused, naming it.
    const fs::path hop = base / "hop";
    fs::create_directory_symlink(shared, hop);
    ASSERT_EQ(::lchown(hop.c_str(), other, other), 0);
    fs::create_directory(shared / "inner");
    EXPECT_FALSE(platform::WriteFileInFolder(hop / "inner", {}, "B.DAT", "data", &why));
    EXPECT_NE(why.find("\"" + hop.string() + "\""), std::string::npos) << why;
    EXPECT_EQ(Entries(shared / "inner"), 0u);

    // Under the name: another user's file and a folder are left, a plain file of the user's replaced.
    const fs::path own = base / "own";
    fs::create_directory(own);
    std::ofstream(own / "theirs") << "theirs";
    ASSERT_EQ(::chown((own / "theirs").c_str(), other, other), 0);
    fs::create_directory(own / "folder");
    std::ofstream(own / "mine") << "old content";
    EXPECT_FALSE(platform::WriteFileInFolder(own, {}, "theirs", "new", &why));
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(own / "theirs"), "theirs");
    EXPECT_FALSE(platform::WriteFileInFolder(own, {}, "folder", "new", &why));
    EXPECT_TRUE(fs::is_directory(own / "folder"));
    EXPECT_TRUE(platform::WriteFileInFolder(own, {}, "mine", "new", &why)) << why;
    EXPECT_EQ(ReadFile(own / "mine"), "new");
    EXPECT_EQ(Entries(own), 3u);

    // A folder made in the chosen one, and below it; a link there is not followed.
    EXPECT_TRUE(platform::MakeFolderIn(own, {}, "JOB.SI"));
    EXPECT_TRUE(platform::WriteFileInFolder(own, "JOB.SI", "TREE.SRF", "tree", &why)) << why;
    EXPECT_EQ(ReadFile(own / "JOB.SI" / "TREE.SRF"), "tree");
    const fs::path away = base / "away";
    fs::create_directory(away);
    fs::create_directory_symlink(away, own / "LINK.SI");
    EXPECT_FALSE(platform::MakeFolderIn(own, {}, "LINK.SI"));
    EXPECT_FALSE(platform::WriteFileInFolder(own, "LINK.SI", "TREE.SRF", "tree"));
    EXPECT_EQ(Entries(away), 0u);
}

// A downloaded file reaches the disk before its name does, and the name after it: a power cut after
// "transfer complete" leaves the old file or the whole new one, never an empty one under the name.
TEST(FilesInFolder, AFileIsFlushedBeforeItsNameAndTheFolderAfterIt)
{
    const fs::path chosen = platform::MakeTempFolder("flushed");
    g_calls.clear();
    g_keepCalls = true;
    std::string why;
    const bool written = platform::WriteFileInFolder(chosen, {}, "A.DAT", "measured data", &why);
    g_keepCalls = false;
    ASSERT_TRUE(written) << why;
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
    EXPECT_EQ(ReadFile(chosen / "A.DAT"), "measured data");
}

// A link below the chosen folder is named as the link it is, the part refused named in full.
TEST(FilesInFolder, ALinkBelowTheChosenFolderIsSaidToBeALink)
{
    const fs::path base = platform::MakeTempFolder("linked");
    fs::create_directory(base / "away");
    fs::create_directory(base / "JOB.SI");
    fs::create_directory_symlink(base / "away", base / "JOB.SI" / "LINK.SI");
    std::ofstream(base / "FILE.SI") << "x";
    struct Case {
        fs::path below;
        std::string said;
    };
    for (const Case& c : {Case{"JOB.SI/LINK.SI", "it is a link"}, Case{"FILE.SI", "it is not a folder"}}) {
        SCOPED_TRACE(c.below);
        std::string why;
        EXPECT_FALSE(platform::WriteFileInFolder(base, c.below, "TREE.SRF", "tree", &why));
        EXPECT_NE(why.find("\"" + (base / c.below).string() + "\" cannot be used: " + c.said),
                  std::string::npos)
            << why;
        EXPECT_FALSE(platform::MakeFolderIn(base, c.below.parent_path(), c.below.filename().string(), &why));
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    EXPECT_EQ(Entries(base / "away"), 0u);
}

// A file opened to be written or appended to (a log, a record of installed files) is looked at before
// it is opened: a pipe (with a reader waiting, so that opening it would succeed) or a device at the name
// is refused without being opened at all; the user's own file is opened, and truncated or appended to.
TEST(FilesInFolder, AnExistingNameIsWrittenOnlyWhenItIsAPlainFileAndNothingElseIsOpened)
{
    const fs::path folder = fs::temp_directory_path() / ("phonara-write-at-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directory(folder);
    const platform::FolderHandle opened = platform::OpenFolderWithoutLinks(fs::absolute(folder));
    ASSERT_TRUE(opened);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const int reader = ::open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> refused{"pipe"};
    if (::mknod((folder / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        refused.emplace_back("device"); // the null device's numbers
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        ASSERT_GE(::inotify_add_watch(watch, (folder / name).c_str(), IN_OPEN), 0);
        for (const bool append : {false, true}) {
            const int fd = platform::OpenFileToWriteAt(opened.Fd(), name, append, 0600);
            EXPECT_LT(fd, 0);
            EXPECT_EQ(errno, EPERM);
            if (fd >= 0)
                ::close(fd);
        }
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << name << " was opened";
    }
    ::close(watch);
    ::close(reader);
    {
        std::ofstream(folder / "log") << "earlier";
    }
    for (const bool append : {true, false}) {
        const int fd = platform::OpenFileToWriteAt(opened.Fd(), "log", append, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(platform::WriteWhole(fd, "+"));
        ::close(fd);
        EXPECT_EQ(ReadFile(folder / "log"), append ? "earlier+" : "+");
    }
    fs::remove_all(folder);
}
