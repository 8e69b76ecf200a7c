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

// The machine settings folder of an administrator's install is theirs alone: whatever mode it had
// (the previous version left it 1777, sticky and open to every user), it is 0755 afterwards, so that
// no other user adds a name to it. A link or a folder of another user's is refused and left as it is.
TEST(InstallRights, MachineSettingsFolderIsClosedToOtherUsers)
{
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    mode_t mask = ::umask(022);
    fs::path made = temp / "var" / "lib" / "phonara";
    EXPECT_TRUE(PrepareMachineSettingsFolder(made));
    EXPECT_EQ(Mode(made), 0755u);
    if (::geteuid() == 0) {
        EXPECT_FALSE(AsOrdinaryUser([made] { return MayWriteFolders({made}); }));
    }
    for (mode_t before : {0755, 01777, 0700, 02775, 0777}) {
        fs::path folder = temp / ("f" + std::to_string(before));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), before), 0);
        EXPECT_TRUE(PrepareMachineSettingsFolder(folder)) << std::oct << before;
        EXPECT_EQ(Mode(folder), 0755u) << std::oct << before;
    }
    fs::create_directory(temp / "target");
    ::chmod((temp / "target").c_str(), 0700);
    fs::create_directory_symlink(temp / "target", temp / "link");
    EXPECT_FALSE(PrepareMachineSettingsFolder(temp / "link"));
    EXPECT_EQ(Mode(temp / "target"), 0700u);
    if (::geteuid() == 0) {
        fs::create_directory(temp / "theirs");
        ::chmod((temp / "theirs").c_str(), 0700);
        ASSERT_EQ(::chown((temp / "theirs").c_str(), 65534, 65534), 0);
        std::string why;
        EXPECT_FALSE(PrepareMachineSettingsFolder(temp / "theirs", nullptr, &why));
        EXPECT_NE(why.find("another user"), std::string::npos) << why;
        EXPECT_EQ(Mode(temp / "theirs"), 0700u);
    }
    std::ofstream(temp / "plain") << "x";
    std::string error;
    EXPECT_FALSE(PrepareMachineSettingsFolder(temp / "plain", nullptr, &error));
    EXPECT_FALSE(error.empty());
    ::umask(mask);
}

// Names of the store another user took in a folder the previous version left open (a file as the
// lock, a link as the settings) are set aside with their bytes, never followed, into a folder of the
// setup's own with a name nobody could guess: a thousand names taken beforehand do not stop it. Another
// user's own file of the previous version stays where it is.
TEST(InstallRights, NamesAnotherUserTookInTheSettingsFolderAreSetAside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a lock file and a settings link of nobody's in the "
                        "settings folder, which only root can make: run as root to act as nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path folder = temp / "machine", secret = temp / "secret";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    std::ofstream(secret) << "root only";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_TRUE(AsOrdinaryUser([folder, secret] {
        std::ofstream(folder / ".machine.settings.lock") << "squatted";
        std::ofstream(folder / "machine.65534.settings") << "; Phonara settings\n";
        for (const std::string name : {"machine.settings", ".machine.settings.lock"})
            for (int n = 1; n <= 1000; ++n)
                std::ofstream(folder / (name + (n == 1 ? ".refused" : ".refused-" + std::to_string(n)))) << "taken";
        return fs::exists(folder / ".machine.settings.lock.refused-1000") &&
               ::symlink(secret.c_str(), (folder / "machine.settings").c_str()) == 0;
    }));
    std::vector<std::string> renamed;
    std::string error;
    ASSERT_TRUE(PrepareMachineSettingsFolder(folder, &renamed, &error)) << error;
    EXPECT_EQ(Mode(folder), 0755u);
    std::vector<fs::path> asides;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("refused-"))
            asides.push_back(entry.path());
    ASSERT_EQ(asides.size(), 1u);
    const fs::path aside = asides[0];
    EXPECT_EQ(aside.filename().string().size(), std::string("refused-").size() + 12);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(aside)));
    EXPECT_EQ(Mode(aside), 0700u);
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0], (folder / "machine.settings").string() + " -> " + (aside / "machine.settings").string());
    EXPECT_EQ(renamed[1],
              (folder / ".machine.settings.lock").string() + " -> " + (aside / ".machine.settings.lock").string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "machine.settings")));
    EXPECT_FALSE(fs::exists(folder / ".machine.settings.lock"));
    EXPECT_TRUE(fs::is_symlink(aside / "machine.settings"));
    EXPECT_EQ(testenv::ReadFileBytes(aside / ".machine.settings.lock"), "squatted");
    EXPECT_EQ(testenv::ReadFileBytes(folder / "machine.settings.refused-1000"), "taken");
    EXPECT_TRUE(fs::exists(folder / "machine.65534.settings"));
    EXPECT_EQ(testenv::ReadFileBytes(secret), "root only");
    EXPECT_EQ(Mode(secret), 0600u);

    // A later setup finds the names free and sets nothing aside.
    renamed.clear();
    ASSERT_TRUE(PrepareMachineSettingsFolder(folder, &renamed, &error)) << error;
    EXPECT_TRUE(renamed.empty());
}
