#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Sets (or, with no value, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The program's folders found from the home alone.
struct HomeOnly {
    ScopedEnv user{"PHONARA_USER_SETTINGS_DIR", std::nullopt};
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv state{"XDG_STATE_HOME", std::nullopt};
    ScopedEnv drive{"PHONARA_DRIVE_C", std::nullopt};
    ScopedEnv home;
    explicit HomeOnly(std::optional<std::string> homeFolder) : home("HOME", std::move(homeFolder)) {}
};

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool WriteSetting(const std::string& value)
{
    platform::SettingsStore store(platform::SettingsScope::User,
                                  platform::SettingsStore::ScopeFolder(platform::SettingsScope::User));
    return store.Write("software\\Zerant\\Phonara\\Recent File List", "File1", platform::SettingsValue::String(value));
}

// Runs body as uid in a child process with prompts of its own; the child's exit status is returned.
int AsUser(uid_t uid, const std::function<int(platform::ScriptedPrompts&)>& body)
{
    return testenv::RunAsUser(uid, [&] {
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        return body(prompts);
    });
}

// Every entry of folder (and, with deep, below it) that belongs to uid.
std::vector<fs::path> OwnedBy(const fs::path& folder, uid_t uid, bool deep = true)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == uid)
            found.push_back(it->path());
        if (!deep)
            it.disable_recursion_pending();
    }
    return found;
}

} // namespace

// Under umask 000 the settings folder, the data folder with drive C and the state folder with a log
// are made one level at a time, each 0700; a folder of the program's that others may write is refused,
// and the user is told once, naming it.
TEST(UserFolders, AreMadePrivateWhateverTheUmaskAndRefusedWhenOthersMayWrite)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home";
    fs::create_directory(home);
    HomeOnly env(home.string());
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    const mode_t old = ::umask(0);
    const bool written = WriteSetting("a.phn");
    const auto drive = platform::DriveFolder('C');
    const bool logged = platform::AppendUserFile(platform::StateFolder(), "test.log", "one\n");
    ::umask(old);
    ASSERT_TRUE(written);
    ASSERT_TRUE(drive);
    ASSERT_TRUE(logged);
    EXPECT_EQ(*drive, home / ".local/share/phonara/drive_c");
    for (const char* made : {".config", ".config/phonara", ".local", ".local/share", ".local/share/phonara",
                             ".local/share/phonara/drive_c", ".local/state", ".local/state/phonara"})
        EXPECT_EQ(ModeOf(home / made), 0700u) << made;
    EXPECT_EQ(ModeOf(home / ".local/state/phonara/test.log"), 0600u);
    EXPECT_TRUE(prompts.AskedSoFar().empty());

    // A program's folder others may write (as an earlier version made it under umask 000).
    fs::permissions(home / ".config/phonara", fs::perms(0777));
    platform::SettingsStore store(platform::SettingsScope::User, home / ".config/phonara");
    EXPECT_FALSE(store.Read("software\\Zerant\\Phonara\\Recent File List", "File1"));
    EXPECT_FALSE(store.Write("software\\Zerant\\Phonara\\Recent File List", "File1",
                             platform::SettingsValue::String("b.phn")));
    EXPECT_FALSE(store.Write("software\\Zerant\\Phonara", "Other", platform::SettingsValue::Int32(1)));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_NE(prompts.AskedSoFar()[0].text.find("\"" + (home / ".config/phonara").string() + "\""), std::string::npos)
        << prompts.AskedSoFar()[0].text;
    EXPECT_NE(prompts.AskedSoFar()[0].text.find("other users may write it"), std::string::npos);
    EXPECT_EQ(ModeOf(home / ".config/phonara"), 0777u) << "left as it is";
}

// A uid without an account and without HOME has no folders: its settings are not kept (it is told
// once), drive C has none (told why), and nothing of its lands below /tmp or the temporary folder.
TEST(UserFolders, WithoutAHomeNothingIsKeptAndNothingLandsInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a uid without an account is needed: run as root to act as one";
    uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 1000);
    while (::getpwuid(uid))
        ++uid;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(01777));
    HomeOnly env(std::nullopt);
    ScopedEnv tmp("TMPDIR", temp.path().string());
    const int rc = AsUser(uid, [](platform::ScriptedPrompts& prompts) {
        if (platform::HomeFolder() || WriteSetting("a.phn") || WriteSetting("b.phn"))
            return 1;
        if (prompts.AskedSoFar().size() != 1 ||
            prompts.AskedSoFar()[0].text.find("Your settings are not kept") == std::string::npos)
            return 2;
        if (platform::DriveFolder('C') || platform::DriveFolder('c'))
            return 3;
        if (prompts.AskedSoFar().size() != 2 ||
            prompts.AskedSoFar()[1].text.find("Drive C: has no folder") == std::string::npos)
            return 4;
        return platform::AppendUserFile(platform::StateFolder(), "test.log", "x") ? 5 : 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(OwnedBy("/tmp", uid, false), std::vector<fs::path>());
    EXPECT_EQ(OwnedBy("/tmp/.config", uid), std::vector<fs::path>());
    EXPECT_EQ(OwnedBy("/tmp/.local", uid), std::vector<fs::path>());
    EXPECT_EQ(OwnedBy(temp.path(), uid), std::vector<fs::path>());
}

// A user's settings folder named through a link of another user (nobody) to a folder all may write is
// not used: nothing is made or written behind the link.
TEST(UserFolders, AFolderReachedThroughAnotherUsersLinkIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users are needed: run as root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody to run as";
    const uid_t nobodyUid = nobody->pw_uid;
    uid_t uid = 62000 + static_cast<uid_t>(::getpid() % 1000);
    while (::getpwuid(uid))
        ++uid;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path shared = temp / "shared", nobodys = temp / "nobody";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    fs::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobodyUid, nobodyUid), 0);
    ASSERT_EQ(AsUser(nobodyUid, [&](platform::ScriptedPrompts&) {
                  return ::symlink(shared.c_str(), (nobodys / "link").c_str()) == 0 ? 0 : 1;
              }),
              0);
    HomeOnly env(std::nullopt);
    ScopedEnv user("PHONARA_USER_SETTINGS_DIR", (nobodys / "link" / "phonara").string());
    EXPECT_EQ(AsUser(uid, [](platform::ScriptedPrompts&) { return WriteSetting("a.phn") ? 1 : 0; }), 0);
    EXPECT_TRUE(fs::is_empty(shared));
}

// The process folder is made in $TMPDIR only when no other user can remove or rename entries there;
// otherwise in /tmp, without a word. Root with another user's TMPDIR: that user cannot swap the
// process folder for a link, and a later folder is not made behind one.
TEST(UserFolders, TheTemporaryFolderIsInATmpdirNoOtherUserCanChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users are needed: run as root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody to run as";
    const uid_t nobodyUid = nobody->pw_uid;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    auto folder = [&](const char* name, mode_t mode, uid_t owner) {
        const fs::path made = temp / name;
        fs::create_directory(made);
        EXPECT_EQ(::chmod(made.c_str(), mode), 0);
        EXPECT_EQ(::chown(made.c_str(), owner, owner), 0);
        return made;
    };
    const fs::path rootOnly = folder("root-only", 0700, 0);
    const fs::path nobodys = folder("nobodys", 0755, nobodyUid);
    const fs::path nobodysLink = temp / "nobodys-link";
    fs::create_symlink(folder("behind-link", 0700, 0), nobodysLink);
    ASSERT_EQ(::lchown(nobodysLink.c_str(), nobodyUid, nobodyUid), 0);
    const struct {
        const char* what;
        std::string tmpdir;
        bool taken;
    } cases[] = {
        {"root's own folder", folder("own", 0700, 0).string(), true},
        {"root's sticky folder", folder("sticky", 01777, 0).string(), true},
        {"another user's folder", nobodys.string(), false},
        {"a folder all may write", folder("open", 0777, 0).string(), false},
        {"another user's link", nobodysLink.string(), false},
        {"a relative folder", "own", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        // A child of root's: the process folder is made once per process.
        EXPECT_EQ(testenv::RunAsUser(0, [&] {
                      const fs::path mine = platform::ProcessTempFolder();
                      if (mine.parent_path() != (c.taken ? fs::path(c.tmpdir) : fs::path("/tmp")))
                          return 1;
                      if (ModeOf(mine) != 0700)
                          return 2;
                      // The other user moves the process folder away and puts a link to a root-only
                      // folder in its place (refused where that user cannot remove entries).
                      const int swapped = testenv::RunAsUser(nobodyUid, [&] {
                          if (::rename(mine.c_str(), (mine.string() + ".away").c_str()) != 0)
                              return 1;
                          return ::symlink(rootOnly.c_str(), mine.c_str()) == 0 ? 0 : 1;
                      });
                      if (swapped == 0)
                          return 3;
                      const fs::path backup = platform::MakeTempFolder("backup");
                      const int result = backup.parent_path() == mine && fs::is_empty(rootOnly) ? 0 : 4;
                      std::error_code ec;
                      fs::remove_all(mine, ec); // the child ends without its exit handlers
                      return result;
                  }),
                  0);
    }
}
