#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/common/system_layout.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;

namespace {

// The answer of check in a child process of an ordinary user: "nobody" when the test runs as root.
bool AsOrdinaryUser(const std::function<bool()>& check)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t Mode(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// An ordinary user may install only where every folder the install writes (or the nearest one above
// it that exists) is writable for that user.
TEST(InstallRights, FoldersTheInstallWritesMustBeWritable)
{
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path open = temp / "open", closed = temp / "closed", file = temp / "file";
    fs::create_directories(open);
    fs::create_directories(closed);
    std::ofstream(file) << "x";
    fs::permissions(open, fs::perms(0777), fs::perm_options::replace);
    fs::permissions(closed, fs::perms(0555), fs::perm_options::replace);
    struct Case {
        std::vector<fs::path> folders;
        bool may;
    } cases[] = {
        {{open}, true},
        {{open / "new" / "deeper"}, true},
        {{closed}, false},
        {{closed / "new"}, false},
        {{open, closed / "new"}, false},
        {{file / "below"}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> folders = c.folders;
        EXPECT_EQ(AsOrdinaryUser([folders] { return MayWriteFolders(folders); }), c.may)
            << testing::PrintToString(folders);
    }
}

// The machine settings folder of an administrator's install is open to every user and sticky (no
// one removes or renames another's file); one shared through a group keeps its mode and gains the
// sticky bit. A link or a folder of another user's is refused and left as it is.
TEST(InstallRights, MachineSettingsFolderIsOpenedForEveryUser)
{
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    mode_t mask = ::umask(022);
    fs::path made = temp / "var" / "lib" / "phonara";
    EXPECT_TRUE(OpenMachineSettingsFolder(made));
    EXPECT_EQ(Mode(made), 01777u);
    EXPECT_TRUE(AsOrdinaryUser([made] { return MayWriteFolders({made}); }));
    struct Case {
        mode_t before, after;
    } cases[] = {{0755, 01777}, {01777, 01777}, {0700, 01777}, {02775, 03775}, {0777, 01777}};
    for (const auto& c : cases) {
        fs::path folder = temp / ("f" + std::to_string(c.before));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
        EXPECT_TRUE(OpenMachineSettingsFolder(folder)) << std::oct << c.before;
        EXPECT_EQ(Mode(folder), c.after) << std::oct << c.before;
    }
    fs::create_directory(temp / "target");
    ::chmod((temp / "target").c_str(), 0700);
    fs::create_directory_symlink(temp / "target", temp / "link");
    EXPECT_FALSE(OpenMachineSettingsFolder(temp / "link"));
    EXPECT_EQ(Mode(temp / "target"), 0700u);
    if (::geteuid() == 0) {
        fs::create_directory(temp / "theirs");
        ::chmod((temp / "theirs").c_str(), 0700);
        ASSERT_EQ(::chown((temp / "theirs").c_str(), 65534, 65534), 0);
        std::string why;
        EXPECT_FALSE(OpenMachineSettingsFolder(temp / "theirs", &why));
        EXPECT_NE(why.find("another user"), std::string::npos) << why;
        EXPECT_EQ(Mode(temp / "theirs"), 0700u);
    }
    std::ofstream(temp / "plain") << "x";
    std::string error;
    EXPECT_FALSE(OpenMachineSettingsFolder(temp / "plain", &error));
    EXPECT_FALSE(error.empty());
    ::umask(mask);
}
