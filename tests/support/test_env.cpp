/*
 * Gives the test programs throwaway folders, fixture lookup, a prepared process environment, a cap
 * on file size and whole-file reads and writes. The environment is process-wide, and its folders
 * belong to a static TempDir, so the paths in the variables hold until the process ends. The
 * listener that restores the working folder remembers the folder that is current when it is
 * registered, so it has to be registered before a test moves the process elsewhere.
 */
#include "tests/support/test_env.h"
#include "tests/support/file_faults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {

namespace {
std::filesystem::path MakeTemp()
{
    // mkdtemp writes the chosen name over the six X characters in the string's own buffer, so tmpl
    // holds the real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "phonara-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}
} // namespace

TempDir::TempDir() : m_path(MakeTemp()) {}

TempDir::~TempDir()
{
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the process.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path SourcePath(const std::string& relative)
{
    return std::filesystem::path(PHONARA_SOURCE_DIR) / relative;
}

std::filesystem::path FixturePath(const std::string& name)
{
    const char* root = std::getenv("PHONARA_FIXTURES");
    return std::filesystem::path(root ? root : PHONARA_SOURCE_DIR "/tests/fixtures") / name;
}

std::filesystem::path SharedFixturePath(const std::string& name)
{
    if (const char* root = std::getenv("PHONARA_SHARED_FIXTURES"))
        return std::filesystem::path(root) / name;
    // The shared real-world fixtures lie in a folder "shared/fixtures" beside the checkout or above it.
    for (auto dir = std::filesystem::path(PHONARA_SOURCE_DIR); !dir.empty(); dir = dir.parent_path()) {
        auto candidate = dir / "shared" / "fixtures";
        if (std::filesystem::is_directory(candidate))
            return candidate / name;
        // The parent of the root folder is the root itself, so the loop's test for an empty path
        // would never end the walk there.
        if (dir == dir.parent_path())
            break;
    }
    // With no such folder on the way up, the place beside the checkout is answered all the same,
    // so the path may not exist.
    return std::filesystem::path(PHONARA_SOURCE_DIR) / ".." / "shared" / "fixtures" / name;
}

void PrepareProcessEnvironment()
{
    static TempDir settingsRoot; // lives until the process ends
    auto user = settingsRoot.path() / "user";
    auto machine = settingsRoot.path() / "machine";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(machine);
    // The user's folders are the user's own whatever the umask the tests run under.
    std::filesystem::permissions(user, std::filesystem::perms::owner_all);
    std::filesystem::permissions(machine, std::filesystem::perms(0755));
    setenv("PHONARA_USER_SETTINGS_DIR", user.c_str(), 1);
    setenv("PHONARA_MACHINE_SETTINGS_DIR", machine.c_str(), 1);
    auto data = settingsRoot.path() / "data";
    std::filesystem::create_directories(data);
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (settingsRoot.path() / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (settingsRoot.path() / "state").c_str(), 1);
    setenv("TZ", "Europe/Berlin", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Makes the C library take up the TZ set above, since not every time function rereads it.
    tzset();
}

namespace {
class WorkingFolderKeeper : public ::testing::EmptyTestEventListener {
public:
    explicit WorkingFolderKeeper(std::filesystem::path start) : m_start(std::move(start)) {}
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        const std::filesystem::path now = std::filesystem::current_path(ec);
        // A working folder that has been deleted makes the query fail, which counts as having
        // moved. Errors go into ec, so none is thrown into the test framework.
        if (ec || now != m_start)
            std::filesystem::current_path(m_start, ec);
    }

private:
    std::filesystem::path m_start;
};
} // namespace

void RestoreWorkingFolderAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new WorkingFolderKeeper(std::filesystem::current_path()));
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    // A write past the limit raises SIGXFSZ, which by default ends the process; with it ignored,
    // the write fails with EFBIG and the code under test sees an ordinary error.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is changed. The hard limit stays as read, so the destructor can raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("the file size limit cannot be set");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previous;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

void MakePipe(const std::filesystem::path& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("no pipe at " + path.string());
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // An empty file inserts nothing and sets the fail bit of out, but the answer is still an empty
    // string.
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testenv
