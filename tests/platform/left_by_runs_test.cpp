// What runs cut short leave in the temporary folder and beside the files they write, and what the
// next run removes of it: only what a run made and can be shown to have made, whose lock nobody holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/temp_folder.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    return ended;
}

// Runs body in a child as uid (the child's own process folder, forgotten from the parent's) and
// answers what it wrote to its pipe: the path of the folder it made. The child ends without its exit
// handlers, as a run ended by a signal does.
std::string LeftByARun(uid_t uid, const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const int status = testenv::RunAsUser(uid, [&] {
        ::close(pipeFds[0]);
        platform::ForgetProcessTempFolderForTests();
        const std::string made = body();
        const bool written =
            ::write(pipeFds[1], made.data(), made.size()) == static_cast<ssize_t>(made.size());
        return written ? 0 : 1;
    });
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    return status == 0 ? out : std::string();
}

// A run of this user's that makes its process folder (and so cleans what others left), in a child.
int NextRun()
{
    return testenv::RunAsUser(::geteuid(), [] {
        platform::ForgetProcessTempFolderForTests();
        try {
            platform::ProcessTempFolder();
        } catch (...) {
            return 1;
        }
        return 0;
    });
}

// Another run: a process, made before the test's own run takes any lock, which does its work each
// time Run() is called and then waits for the next call. In a PID namespace of its own (where no
// process of the test's has an id), unless ownPidNamespace is false; that namespace's first process is
// the one that works.
class OtherRun {
public:
    explicit OtherRun(std::function<void()> work, bool ownPidNamespace = true)
    {
        if (::pipe(m_go) != 0 || ::pipe(m_done) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            // Only the test's ends reach the other side: the pipes end with the test.
            ::close(m_go[1]);
            ::close(m_done[0]);
            char answer = 's';
            if (!ownPidNamespace || ::unshare(CLONE_NEWPID) == 0) {
                const pid_t inside = ::fork();
                if (inside == 0) {
                    char go = 0;
                    while (::read(m_go[0], &go, 1) == 1 && go == 'g') {
                        try {
                            work();
                        } catch (...) {
                            ::_exit(1); // never back into the test
                        }
                        char done = 'd';
                        if (::write(m_done[1], &done, 1) != 1)
                            break;
                    }
                    ::_exit(0);
                }
                int status = 0;
                ::waitpid(inside, &status, 0);
                ::_exit(0);
            }
            if (::write(m_done[1], &answer, 1) != 1)
                ::_exit(1);
            ::_exit(0);
        }
    }
    ~OtherRun()
    {
        if (m_child > 0) {
            ::close(m_go[1]); // the worker's read ends: it ends too
            m_go[1] = -1;
        }
        for (int fd : {m_go[0], m_go[1], m_done[0], m_done[1]})
            if (fd >= 0)
                ::close(fd);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    // False where no PID namespace could be made (or the work failed).
    bool Run()
    {
        char go = 'g', done = 0;
        return ::write(m_go[1], &go, 1) == 1 && ::read(m_done[0], &done, 1) == 1 && done == 'd';
    }

private:
    int m_go[2] = {-1, -1}, m_done[2] = {-1, -1};
    pid_t m_child = -1;
};

OtherRun* g_cleaner = nullptr;
bool g_cleaned = false;

// The hook: the cleaning runs once, at the first moment the hook is reached.
void CleanNow()
{
    if (OtherRun* cleaner = std::exchange(g_cleaner, nullptr))
        g_cleaned = cleaner->Run();
}

} // namespace

// The folders of the user's own whose names only look like a run's ("phonara-<pid>-backup", each
// holding notes), and a copy of a folder a run left, lock file and all, stay with everything in them;
// the folder a run cut short left (its lock file names it, and nobody holds its lock) goes.
TEST(LeftByRuns, OnlyAFolderARunMadeAndLeftIsRemoved)
{
    testenv::TempDir temp;
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const std::string ended = std::to_string(EndedProcess());
    std::vector<fs::path> users;
    for (const char* name : {"backup", "report", "sample"}) {
        const fs::path folder = temp / ("phonara-" + ended + "-" + name);
        fs::create_directories(folder / "notes");
        testenv::WriteFileBytes(folder / "notes" / "site.txt", "the user's own notes");
        fs::permissions(folder, fs::perms(0700));
        users.push_back(folder);
    }
    const fs::path left = LeftByARun(::geteuid(), [] {
        const fs::path made = platform::MakeTempFolder("res");
        testenv::WriteFileBytes(made / "download.bin", "left");
        return platform::ProcessTempFolder().string();
    });
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(fs::exists(left / "phonara.lock"));
    const fs::path copy = temp / ("phonara-" + ended + "-Copy01");
    fs::create_directory(copy);
    fs::permissions(copy, fs::perms(0700));
    fs::copy_file(left / "phonara.lock", copy / "phonara.lock");
    testenv::WriteFileBytes(copy / "kept.txt", "a copy the user made");

    ASSERT_EQ(NextRun(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    for (const fs::path& folder : users)
        EXPECT_EQ(testenv::ReadFileBytes(folder / "notes" / "site.txt"), "the user's own notes") << folder;
    EXPECT_EQ(testenv::ReadFileBytes(copy / "kept.txt"), "a copy the user made");
}

// A run killed while it makes its folder, after making the folder and its lock file and before locking
// it, leaves nothing the next run does not remove.
TEST(LeftByRuns, AFolderARunWasKilledMakingIsRemoved)
{
    testenv::TempDir temp;
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const int killed = testenv::RunAsUser(::geteuid(), [] {
        platform::ForgetProcessTempFolderForTests();
        platform::SetProcessFolderVisibleHookForTests([] { ::raise(SIGKILL); });
        platform::ProcessTempFolder();
        return 0;
    });
    ASSERT_EQ(killed, 100) << "the run was not killed";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(NextRun(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / left.front())));
}

// A run killed while it removes a folder another run left (its entries removed, the folder itself not
// yet) leaves nothing the next run does not remove: every folder left after that run is a run's own,
// holding its lock file.
TEST(LeftByRuns, AFolderARunWasKilledRemovingIsRemoved)
{
    testenv::TempDir temp;
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const fs::path left = LeftByARun(::geteuid(), [] {
        testenv::WriteFileBytes(platform::MakeTempFolder("res") / "download.bin", "left");
        return platform::ProcessTempFolder().string();
    });
    ASSERT_FALSE(left.empty());
    const int killed = testenv::RunAsUser(::geteuid(), [] {
        platform::ForgetProcessTempFolderForTests();
        platform::SetLeftFolderEmptiedHookForTests([] { ::raise(SIGKILL); });
        platform::ProcessTempFolder();
        return 0;
    });
    ASSERT_EQ(killed, 100) << "the run was not killed";
    ASSERT_EQ(NextRun(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    for (const auto& entry : fs::directory_iterator(temp.path()))
        EXPECT_TRUE(fs::exists(entry.path() / "phonara.lock")) << entry.path() << " holds no run's lock";
}

// Two runs that start at once: one run's cleaning takes the other's folder in the moment it is made
// and still empty, and the other makes its folder again rather than fail.
TEST(LeftByRuns, AFolderAnotherRunsCleaningTakesAsItIsMadeIsMadeAgain)
{
    testenv::TempDir temp;
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    OtherRun cleaner(
        [] {
            platform::ForgetProcessTempFolderForTests();
            platform::ProcessTempFolder();
        },
        false);
    g_cleaner = &cleaner;
    const int status = testenv::RunAsUser(::geteuid(), [] {
        platform::ForgetProcessTempFolderForTests();
        platform::SetProcessFolderMadeHookForTests(CleanNow);
        try {
            const fs::path made = platform::ProcessTempFolder();
            return g_cleaned && fs::is_directory(made) ? 0 : 1;
        } catch (...) {
            return 2;
        }
    });
    g_cleaner = nullptr;
    EXPECT_EQ(status, 0) << "1: the other run did not run, 2: no folder was made";
}

// Root's run leaves the folders that another user's runs left: they are that user's to remove.
TEST(LeftByRuns, FoldersOtherUsersRunsLeftStay)
{
    if (::geteuid() != 0)
        GTEST_SKIP()
            << "needs a second account: a folder nobody's run left, which only root can arrange: run "
               "as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 01777), 0);
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    auto made = [] { return platform::ProcessTempFolder().string(); };
    const fs::path nobodys = LeftByARun(nobody->pw_uid, made);
    const fs::path roots = LeftByARun(0, made);
    ASSERT_FALSE(nobodys.empty());
    ASSERT_FALSE(roots.empty());
    ASSERT_EQ(NextRun(), 0);
    EXPECT_TRUE(fs::exists(nobodys / "phonara.lock"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(roots)));
}

// A run in another PID namespace (its process id means nothing to the run that cleans) keeps its
// folder and its temporaries while it runs, even in the moment between making them and locking them:
// a cleaning then finds them unlocked but not yet claimed, or the maker finds its first name taken and
// makes another. Temporaries a run left (their lock free) go.
TEST(LeftByRuns, WhatARunInAnotherPidNamespaceMakesStays)
{
    testenv::TempDir temp;
    testenv::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const fs::path documents = temp / "Documents";
    fs::create_directory(documents);
    auto openDocuments = [&] { return ::open(documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
    OtherRun cleaner([&] {
        platform::ForgetProcessTempFolderForTests();
        platform::ProcessTempFolder();
        const int dir = openDocuments();
        platform::RemoveStaleTemporariesOfKind(dir, ".pdf");
        ::close(dir);
    });
    if (!cleaner.Run())
        GTEST_SKIP() << "no PID namespace can be made here: " << std::strerror(errno);
    g_cleaner = &cleaner;

    // A temporary left by a print that ended, and one a running print holds.
    const int dir = openDocuments();
    ASSERT_GE(dir, 0);
    const fs::path leftTemp =
        documents / LeftByARun(::geteuid(), [&] {
            std::string name;
            return platform::CreateSiblingFileAt(dir, "Site A.pdf", &name) >= 0 ? name : std::string();
        });
    std::string held;
    const int heldFd = platform::CreateSiblingFileAt(dir, "Site B.pdf", &held);
    ASSERT_GE(heldFd, 0);
    ASSERT_TRUE(cleaner.Run());
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftTemp)));
    EXPECT_TRUE(fs::exists(documents / held));

    // The cleaning runs in the very moment a temporary and a process folder are there by their names.
    const int status = testenv::RunAsUser(::geteuid(), [&] {
        platform::ForgetProcessTempFolderForTests();
        platform::SetTemporaryVisibleHookForTests(CleanNow);
        std::string name;
        const int fd = platform::CreateSiblingFileAt(dir, "Site C.pdf", &name);
        platform::SetTemporaryVisibleHookForTests(nullptr);
        struct stat named {
        }, opened{};
        if (!g_cleaned)
            return 1;
        if (fd < 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstat(fd, &opened) != 0 || named.st_ino != opened.st_ino)
            return 2;
        g_cleaned = false;
        g_cleaner = &cleaner;
        platform::SetProcessFolderVisibleHookForTests(CleanNow);
        try {
            platform::ProcessTempFolder();
            platform::SetProcessFolderVisibleHookForTests(nullptr);
            if (!g_cleaned)
                return 1;
            if (!fs::is_directory(platform::MakeTempFolder("res")))
                return 3;
        } catch (...) {
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(status, 0)
        << "1: the cleaning did not run, 2: the temporary was taken, 3: the folder was taken";
    g_cleaner = nullptr;
    ::close(heldFd);
    ::close(dir);
}
