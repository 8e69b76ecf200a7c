// The program as a shell or a service starts it: with its standard descriptors closed, under a
// file-size limit, and ended by a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_app.h"
#include "platform/process_start.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/first_open.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class ProgramEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        new CZRViewCollection(doc.GetProjectRoot()->GetMeasurementBucket(), "Site A", 782, 782);
        ASSERT_TRUE(doc.OnSaveDocument(m_project.string()));
        doc.OnCloseDocument();
        fs::create_directories(m_home / "Documents");
        fs::permissions(m_home, fs::perms(0700));
        fs::create_directory(m_tmp);
        fs::permissions(m_tmp, fs::perms(0700));
        m_saved = testenv::ReadFileBytes(m_project);
    }

    // Starts the program with args in a child; before the program runs, prepare (in the child) sets
    // the scene. Output goes to m_output unless prepare closes it.
    pid_t Start(const std::vector<std::string>& args, const std::function<void()>& prepare)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", m_home.c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            ::setenv("TMPDIR", m_tmp.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // The signals' dispositions a test process may have changed are the default again.
            for (int signal : {SIGXFSZ, SIGTERM, SIGINT, SIGHUP})
                std::signal(signal, SIG_DFL);
            const int fd = ::open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            prepare();
            std::vector<char*> argv{const_cast<char*>(PHONARA_PROGRAM)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PHONARA_PROGRAM, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid ? status : -1;
    }
    // Whether process pid holds a lock on file, as the system's table of locks lists it.
    static bool HoldsALock(pid_t pid, const fs::path& file)
    {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return false;
        std::istringstream table(testenv::ReadFileBytes("/proc/locks"));
        const std::string inode = ":" + std::to_string(st.st_ino);
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string number, kind, mode, access, holder, where;
            if (!(fields >> number >> kind >> mode >> access >> holder >> where))
                continue;
            if (holder == std::to_string(pid) && where.size() > inode.size() &&
                where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::string> Entries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testenv::TempDir m_dir;
    fs::path m_project = m_dir / "site.phn";
    fs::path m_home = m_dir / "home";
    fs::path m_tmp = m_dir / "tmp";
    fs::path m_output = m_dir / "said.txt";
    std::string m_saved;
};

} // namespace

// Started with descriptors 0, 1 and 2 closed, a print from the command line writes its message to
// none of the files it opens: the project stays as it was.
TEST_F(ProgramEnvironmentTest, ClosedStandardDescriptorsReceiveNothingOfTheProgramsFiles)
{
    const int status = Wait(Start({"-pt", m_project.string(), "PDF file"}, [] {
        ::close(0);
        ::close(1);
        ::close(2);
    }));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testenv::ReadFileBytes(m_project), m_saved);
    EXPECT_EQ(Entries(m_home / "Documents").size(), 1u);
}

// Under a file-size limit a print that cannot write its whole file ends with its reason and a status
// that is not 0, instead of being killed, and leaves no temporary behind.
TEST_F(ProgramEnvironmentTest, AFileSizeLimitIsAFailedWriteNotTheEndOfTheProgram)
{
    const int status = Wait(Start({"-pt", m_project.string(), "PDF file"}, [] {
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    const std::string said = testenv::ReadFileBytes(m_output);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
    EXPECT_EQ(said.find("Disk full"), std::string::npos) << said;
    EXPECT_TRUE(Entries(m_home / "Documents").empty()) << ::testing::PrintToString(Entries(m_home / "Documents"));
    EXPECT_EQ(testenv::ReadFileBytes(m_project), m_saved);
}

// A large file that is no project, given to a print from the command line, is refused at once with
// its reason and a status that is not 0: its beginning is checked first, and nothing of it is read
// whole. The print runs with less address space than either file's size.
TEST_F(ProgramEnvironmentTest, ALargeFileThatIsNoProjectIsRefusedWithoutReadingItWhole)
{
    const struct {
        const char* what;
        unsigned long long size;
        bool beginsAsAProject;
    } cases[] = {
        {"64 GiB of nothing", 64ull << 30, false},
        {"3 GiB that begin as a project", 3ull << 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path big = m_dir / "big.phn";
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::uint32_t head[3] = {0, CMainDoc::kVersion, CMainDoc::kMagic};
        if (c.beginsAsAProject) {
            ASSERT_EQ(::write(fd, head, sizeof head), ssize_t(sizeof head));
        }
        ASSERT_EQ(::ftruncate(fd, off_t(c.size)), 0); // sparse: it takes no room
        ::close(fd);
        const int status = Wait(Start({"-pt", big.string(), "PDF file"}, [] {
            const rlimit limit{2ull << 30, 2ull << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        }));
        const std::string said = testenv::ReadFileBytes(m_output);
        ASSERT_TRUE(WIFEXITED(status))
            << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << said;
        EXPECT_NE(WEXITSTATUS(status), 0) << said;
        EXPECT_NE(said.find(big.string() + " is damaged, or it is not a project file."), std::string::npos)
            << said;
        EXPECT_TRUE(Entries(m_home / "Documents").empty());
        fs::remove(big);
    }
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its window does, without a question: it
// exits (128 plus the signal) rather than being killed, the project is as it was, and the program's
// own temporary folder is gone.
TEST_F(ProgramEnvironmentTest, ATerminatingSignalEndsTheProgramAsClosingItsWindowDoes)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t pid = Start({m_project.string()}, [] {});
        // The program is up once it holds the project open (locked against writers). The lock is
        // looked up in the system's table: taking one here, even for a moment, would make the
        // program find its project in use.
        while (!HoldsALock(pid, m_project)) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << testenv::ReadFileBytes(m_output);
            ::sched_yield();
        }
        ASSERT_EQ(::kill(pid, signal), 0);
        const int status = Wait(pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                       << "\n"
                                       << testenv::ReadFileBytes(m_output);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(testenv::ReadFileBytes(m_project), m_saved);
        // Qt's own runtime folder may be made there; the program's folder is gone.
        for (const std::string& name : Entries(m_tmp))
            EXPECT_NE(name.rfind("phonara-", 0), 0u) << name;
    }
}

// A signal that arrives while the program is still starting (before its event loop runs) ends it as
// well, with 128 plus the signal: for a project that opens, and for a file that is no project, whose
// message is on screen when the signal is taken. The signal is sent the moment the program opens the
// file it was started with, while that open waits.
TEST_F(ProgramEnvironmentTest, ASignalWhileStartingEndsTheProgramWithItsStatus)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the signal is sent the moment the program opens its project, seen through "
                        "the system's file notifications with permission events, which only root may watch";
    const fs::path damaged = m_dir / "damaged.phn";
    testenv::WriteFileBytes(damaged, "no project at all");
    for (const fs::path& file : {m_project, damaged}) {
        SCOPED_TRACE(file.string());
        const std::string before = testenv::ReadFileBytes(file);
        testenv::FirstOpen signal(file, [](pid_t opener) { ::kill(opener, SIGTERM); });
        if (!signal.Why().empty())
            GTEST_SKIP() << signal.Why();
        const pid_t pid = Start({file.string()}, [] {});
        const int status = Wait(pid);
        EXPECT_EQ(signal.Finish(), 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                       << "\n"
                                       << testenv::ReadFileBytes(m_output);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << testenv::ReadFileBytes(m_output);
        EXPECT_EQ(testenv::ReadFileBytes(file), before);
    }
}

// The step every program of the kit takes first, in a child: closed standard descriptors are open
// on /dev/null afterwards, so the next file opened is not one of them, and a write past the
// file-size limit fails with EFBIG.
TEST(PrepareProcess, OpensClosedStandardDescriptorsAndTurnsTheFileSizeSignalIntoAnError)
{
    testenv::TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        ::close(0);
        ::close(2);
        if (!platform::PrepareProcess())
            ::_exit(1);
        const int fd = ::open((dir / "file").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd <= 2)
            ::_exit(2);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const char bytes[64] = {};
        errno = 0;
        if (::write(fd, bytes, sizeof bytes) != 16 || ::write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG)
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
