#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/main_app.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "platform/user_dirs.h"
#include "platform/user_folders.h"
#include "tests/support/access_list.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testenv::ScopedEnv;

namespace {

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

// Runs body in a child process of this user with prompts of its own (what is said once a run starts
// afresh there); the child's exit status is returned.
int InChildWithPrompts(const std::function<int(platform::ScriptedPrompts&)>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        ::_exit(body(prompts));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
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
        GTEST_SKIP() << "needs a uid without an account: only root can take one on: run as root to act as "
                        "one";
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
        GTEST_SKIP() << "needs a second account: nobody's link to a shared folder as a user's settings "
                        "folder, which only root can make: run as root to act as nobody";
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

// A group counts as the user's alone only when it is the account's own group, named as the account,
// lists no other member and is no other account's primary group (a second name of the same account
// is the same user).
TEST(UserFolders, AGroupIsTheUsersAloneOnlyWhenNoOtherAccountHasIt)
{
    using platform::AccountEntry;
    const AccountEntry ann{"ann", 1000, 1000};
    const std::vector<AccountEntry> usual{{"root", 0, 0}, {"ann", 1000, 1000}, {"bob", 1001, 1001}};
    struct Case {
        const char* name;
        gid_t gid;
        const char* group;
        std::vector<std::string> members;
        std::vector<AccountEntry> accounts;
        bool alone;
    } cases[] = {
        {"her own group", 1000, "ann", {}, usual, true},
        {"listing her alone", 1000, "ann", {"ann"}, usual, true},
        {"a second name of hers", 1000, "ann", {}, {{"ann", 1000, 1000}, {"ann2", 1000, 1000}}, true},
        {"bob's primary group too", 1000, "ann", {}, {{"ann", 1000, 1000}, {"bob", 1001, 1000}}, false},
        {"listing bob", 1000, "ann", {"ann", "bob"}, usual, false},
        {"named otherwise", 1000, "staff", {}, usual, false},
        {"not her primary group", 1001, "bob", {}, usual, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::GroupOfUserAlone(c.gid, ann, c.group, c.members, c.accounts), c.alone) << c.name;
}

namespace {

using namespace testenv::acl;

} // namespace

// Only a named user (not the owner) or named group that may write, within the mask, opens a folder to
// others; a list that cannot be read as one counts as open.
TEST(UserFolders, AnAccessListOpensAFolderWhenANamedEntryMayWrite)
{
    struct Case {
        const char* name;
        std::string attribute;
        bool open;
    } cases[] = {
        {"the mode alone", Acl({{kUserObj, 7, kAny}, {kGroupObj, 0, kAny}, {kOther, 0, kAny}}), false},
        {"another user rwx",
         Acl({{kUserObj, 7, kAny}, {kUser, 7, 65534}, {kGroupObj, 0, kAny}, {kMask, 7, kAny}, {kOther, 0, kAny}}),
         true},
        {"another user rwx, mask r-x",
         Acl({{kUserObj, 7, kAny}, {kUser, 7, 65534}, {kGroupObj, 0, kAny}, {kMask, 5, kAny}, {kOther, 0, kAny}}),
         false},
        {"another user r-x",
         Acl({{kUserObj, 7, kAny}, {kUser, 5, 65534}, {kGroupObj, 0, kAny}, {kMask, 7, kAny}, {kOther, 0, kAny}}),
         false},
        {"the owner named",
         Acl({{kUserObj, 7, kAny}, {kUser, 7, 1000}, {kGroupObj, 0, kAny}, {kMask, 7, kAny}, {kOther, 0, kAny}}),
         false},
        {"a group -w-",
         Acl({{kUserObj, 7, kAny}, {kGroupObj, 0, kAny}, {kGroup, 2, 100}, {kMask, 7, kAny}, {kOther, 0, kAny}}),
         true},
        {"another version", Acl({{kUserObj, 7, kAny}}, 1), true},
        {"cut short", Acl({{kUserObj, 7, kAny}}).substr(0, 9), true},
        {"empty", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::AclLetsOthersWrite(c.attribute, 1000), c.open) << c.name;
}

// A folder of the program's that is 0770 in a group of this user's alone is used. It is refused, and
// the user told once, naming it, when another account has that group as its primary group (seen in a
// password database of a child's own mount namespace), or when an access list grants another user rwx
// (its group bits, the mask, then read 0770 as before).
TEST(UserFolders, AGroupWritableFolderIsRefusedWhenAnotherAccountOrAnAccessListMayWrite)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home";
    fs::create_directory(home);
    HomeOnly env(home.string());
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    ASSERT_TRUE(WriteSetting("a.phn"));
    const fs::path config = home / ".config";
    ASSERT_EQ(::chmod(config.c_str(), 0770), 0);
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    if (!platform::ClosedToOthers(st))
        GTEST_SKIP() << "this user's group is not theirs alone here: the list would not be what refuses";
    ASSERT_TRUE(WriteSetting("b.phn")) << "a group of this user's alone may write";
    auto refusedOnce = [&](const platform::ScriptedPrompts& told) {
        const auto asked = told.AskedSoFar();
        return asked.size() == 1 && asked[0].text.find("\"" + config.string() + "\"") != std::string::npos &&
               asked[0].text.find("other users may write it") != std::string::npos;
    };

    if (::geteuid() == 0) {
        // Another account whose primary group is the folder's group, in a password database of a child's
        // own. Only as root: in an ordinary user's user namespace the child is the overflow user (nobody),
        // whose group is not theirs alone anyway, so the refusal would prove nothing.
        const fs::path accounts = temp / "passwd";
        const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
            struct stat seen {};
            if (::stat(config.c_str(), &seen) != 0)
                return 3;
            testenv::WriteFileBytes(accounts, testenv::ReadFileBytes("/etc/passwd") +
                                                  "second:x:" + std::to_string(::geteuid() + 4242) + ":" +
                                                  std::to_string(seen.st_gid) + "::/:/bin/false\n");
            if (::mount(accounts.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
                return 77;
            platform::ScriptedPrompts told;
            platform::ScopedPrompts scope(told);
            return WriteSetting("c.phn") ? 1 : refusedOnce(told) ? 0 : 2;
        });
        if (!run.skipped.empty() || run.status == 77)
            std::printf("note: another account's primary group is not tried: %s\n",
                        run.skipped.empty() ? "no password database of its own can be mounted here"
                                            : run.skipped.c_str());
        else
            EXPECT_EQ(run.status, 0) << "another account's primary group";
        EXPECT_TRUE(WriteSetting("d.phn")) << "the machine's own accounts again";
    } else {
        std::printf("note: another account's primary group is not tried: run as root (in an ordinary user's "
                    "user namespace the program runs as nobody, whose group is not theirs alone)\n");
    }

    const std::string acl = Acl({{kUserObj, 7, kAny}, {kUser, 7, ::geteuid() + 1}, {kGroupObj, 0, kAny},
                                 {kMask, 7, kAny}, {kOther, 0, kAny}});
    if (::setxattr(config.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no access control lists: " << std::strerror(errno);
    ASSERT_EQ(ModeOf(config), 0770u);
    EXPECT_FALSE(WriteSetting("e.phn"));
    EXPECT_TRUE(refusedOnce(prompts)) << testing::PrintToString(prompts.AskedSoFar().size());
}

// An account whose home does not exist (nobody's /nonexistent) keeps no settings, and is told so once,
// the home named, as an account without a home is.
TEST(UserFolders, AnAccountWhoseHomeDoesNotExistIsToldItsSettingsAreNotKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account whose home does not exist (nobody's), which only root can "
                        "act as: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || !nobody->pw_dir || nobody->pw_dir[0] != '/' || fs::exists(nobody->pw_dir))
        GTEST_SKIP() << "no user nobody whose home does not exist";
    const std::string missing = nobody->pw_dir;
    HomeOnly env(std::nullopt);
    const int rc = AsUser(nobody->pw_uid, [&](platform::ScriptedPrompts& prompts) {
        if (WriteSetting("a.phn") || WriteSetting("b.phn"))
            return 1;
        if (prompts.AskedSoFar().size() != 1)
            return 2;
        const std::string text = prompts.AskedSoFar()[0].text;
        return text.find("Your settings are not kept") != std::string::npos &&
                       text.find("\"" + missing + "\" does not exist") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(missing));
}

// A home below a folder that does not exist (an account's /nonexistent-x/deeper) is no home either:
// the settings are not kept and the user is told so once, the home named.
TEST(UserFolders, AHomeWhoseParentIsMissingIsToldItsSettingsAreNotKept)
{
    testenv::TempDir temp;
    const fs::path home = temp / "nonexistent-x" / "deeper";
    HomeOnly env(home.string());
    const int rc = InChildWithPrompts([&](platform::ScriptedPrompts& prompts) {
        if (WriteSetting("a.phn") || WriteSetting("b.phn"))
            return 1;
        if (prompts.AskedSoFar().size() != 1)
            return 2;
        const std::string text = prompts.AskedSoFar()[0].text;
        return text.find("Your settings are not kept: the home folder \"" + home.string() +
                         "\" does not exist") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(temp / "nonexistent-x"));
}

// Settings written onto a file system that is full (a small one of its own, filled to the last byte)
// are not kept, and the user is told so once in the run, the file named, whatever writes them.
TEST(UserFolders, SettingsThatCannotBeWrittenForAFullDiskAreSaidOnce)
{
    testenv::TempDir temp;
    const fs::path small = temp / "small";
    fs::create_directory(small);
    const fs::path folder = small / "phonara";
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return 77;
        ScopedEnv dir("PHONARA_USER_SETTINGS_DIR", folder.string());
        if (!GetMainApp().WriteProfileInt("Settings", "Before", 1, false, true))
            return 1;
        // Filled to the last byte.
        std::FILE* filler = std::fopen((small / "filler").c_str(), "wb");
        if (!filler)
            return 2;
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        const std::string wide(8192, 'v');
        if (GetMainApp().WriteProfileString("Settings", "Wide", wide.c_str(), false, true) ||
            GetMainApp().WriteProfileInt("Settings", "After", 2, false, true))
            return 3;
        if (prompts.AskedSoFar().size() != 1)
            return 4;
        const std::string text = prompts.AskedSoFar()[0].text;
        if (text.find("Your settings are not kept") == std::string::npos ||
            text.find("\"" + (folder / "user.settings").string() + "\"") == std::string::npos ||
            text.find(std::strerror(ENOSPC)) == std::string::npos)
            return 5;
        return GetMainApp().GetProfileInt("Settings", "Before", 0, false, true) == 1 ? 0 : 6;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; the full disk is not tried";
    EXPECT_EQ(run.status, 0);
}

// The process folder is made in $TMPDIR only when no other user can remove or rename entries there;
// otherwise in /tmp, without a word. Root with another user's TMPDIR: that user cannot swap the
// process folder for a link, and a later folder is not made behind one.
TEST(UserFolders, TheTemporaryFolderIsInATmpdirNoOtherUserCanChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: root's process with nobody's TMPDIR, which nobody then "
                        "changes: run as root to act as nobody";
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
    // Group bits 7 by the list's mask, the group root's alone: only the list's named user opens it.
    const std::string withList = folder("listed", 0770, 0).string();
    const std::string acl = Acl({{kUserObj, 7, kAny}, {kUser, 7, nobodyUid}, {kGroupObj, 0, kAny},
                                 {kMask, 7, kAny}, {kOther, 0, kAny}});
    if (::setxattr(withList.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no access control lists: " << std::strerror(errno);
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
        {"root's folder another user may write by its access list", withList, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        // A child of root's: the process folder is made once per process.
        EXPECT_EQ(testenv::RunAsUser(
                      0,
                      [&] {
                          // A new process folder for this child, whatever the test process made before.
                          platform::ForgetProcessTempFolderForTests();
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

// Every folder on the way to $TMPDIR counts, not only the last: below a folder another user may
// write (open to all without the sticky bit, or group-writable for a group that user is in) that
// user could rename the way away and put a link in its place, so $TMPDIR is not taken and nothing of
// root's lands behind the link. A folder on the way that is opened to others after the process
// folder was made (a check passed long ago) is seen at the next use: the folder is refused, with its
// sentence, and nothing is made behind the link.
TEST(UserFolders, TheFoldersAboveTheTemporaryFolderAreNoOtherUsersToChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: folders above TMPDIR that nobody may write and swaps, "
                        "which only root can arrange: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody to run as";
    const uid_t nobodyUid = nobody->pw_uid;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    auto folder = [&](const fs::path& made, mode_t mode, uid_t owner, gid_t group) {
        fs::create_directories(made);
        EXPECT_EQ(::chown(made.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(made.c_str(), mode), 0);
        return made;
    };
    const fs::path rootOnly = folder(temp / "root-only", 0700, 0, 0);
    // nobody's own folder, where the way is to lead once swapped.
    const fs::path theirs = folder(temp / "theirs", 0755, nobodyUid, nobody->pw_gid);
    const struct {
        const char* what;
        mode_t above; // the folder above TMPDIR's parent
        gid_t group;
        bool taken;
    } cases[] = {
        {"root's closed folder", 0755, 0, true},
        {"root's sticky folder", 01777, 0, true},
        {"root's folder open to all", 0777, 0, false},
        {"root's folder nobody's group may write", 02775, nobody->pw_gid, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path above = temp / ("above" + std::to_string(++n));
        folder(above, 0755, 0, 0);
        const fs::path way = folder(above / "way", 0755, 0, 0);
        const fs::path tmpdir = folder(way / "tmp", 0700, 0, 0);
        ASSERT_EQ(::chown(above.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.above), 0);
        ScopedEnv env("TMPDIR", tmpdir.string());
        EXPECT_EQ(testenv::RunAsUser(0,
                                     [&] {
                                         platform::ForgetProcessTempFolderForTests();
                                         const fs::path mine = platform::ProcessTempFolder();
                                         std::error_code ec;
                                         const int result = [&] {
                                             if (mine.parent_path() != (c.taken ? tmpdir : fs::path("/tmp")))
                                                 return 1;
                                             // nobody moves the way aside and puts a link to a root-only
                                             // folder there.
                                             const int swapped = testenv::RunAsUser(nobodyUid, [&] {
                                                 if (::rename(way.c_str(), (above / "aside").c_str()) != 0)
                                                     return 1;
                                                 return ::symlink(rootOnly.c_str(), way.c_str()) == 0 ? 0 : 1;
                                             });
                                             if ((swapped == 0) == c.taken)
                                                 return 2;
                                             const fs::path backup = platform::MakeTempFolder("res");
                                             if (backup.parent_path() != mine || !fs::is_directory(backup) ||
                                                 !fs::is_empty(rootOnly))
                                                 return 3;
                                             return 0;
                                         }();
                                         fs::remove_all(mine, ec); // the child ends without its exit handlers
                                         return result;
                                     }),
                  0);
        EXPECT_TRUE(fs::is_empty(rootOnly));
    }

    // Taken while the way was closed; then the folder above is opened to all and nobody swaps the way
    // for a link to a folder of theirs holding the same names.
    const fs::path above = folder(temp / "later", 0755, 0, 0);
    const fs::path way = folder(above / "way", 0755, 0, 0);
    const fs::path tmpdir = folder(way / "tmp", 0700, 0, 0);
    ScopedEnv env("TMPDIR", tmpdir.string());
    EXPECT_EQ(testenv::RunAsUser(0,
                                 [&] {
                                     platform::ForgetProcessTempFolderForTests();
                                     platform::ScriptedPrompts prompts;
                                     platform::ScopedPrompts scoped(prompts);
                                     const fs::path mine = platform::ProcessTempFolder();
                                     if (mine.parent_path() != tmpdir)
                                         return 1;
                                     if (::chmod(above.c_str(), 0777) != 0)
                                         return 2;
                                     const int swapped = testenv::RunAsUser(nobodyUid, [&] {
                                         std::error_code ec;
                                         fs::create_directories(theirs / "tmp" / mine.filename(), ec);
                                         if (ec || ::rename(way.c_str(), (above / "aside").c_str()) != 0)
                                             return 1;
                                         return ::symlink(theirs.c_str(), way.c_str()) == 0 ? 0 : 1;
                                     });
                                     if (swapped != 0)
                                         return 3;
                                     for (int use = 0; use < 2; ++use)
                                         try {
                                             use ? (void)platform::ProcessTempFolder()
                                                 : (void)platform::MakeTempFolder("res");
                                             return 4;
                                         } catch (const platform::FileException& e) {
                                             if (std::string(e.what()).find("\"" + mine.string() + "\"") ==
                                                 std::string::npos)
                                                 return 5;
                                         }
                                     if (!OwnedBy(theirs, 0).empty())
                                         return 6;
                                     return 0;
                                 }),
              0);
    EXPECT_TRUE(OwnedBy(theirs, 0).empty());
}

namespace {

// A folder of mode made at path, owned by uid.
fs::path MadeFolder(const fs::path& path, mode_t mode, uid_t uid)
{
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), uid, uid), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

} // namespace

// The documents folder that user-dirs.dirs names is found by opening it: a link on the way and ".."
// after it are taken as the file system takes them, not by the text. A name holding a control character
// (a NUL byte, a carriage return, ESC, U+009B) or bytes that are not UTF-8 (a lone 0x9B, an overlong
// "/") is refused, said once in the run naming the file, and the home's "Documents" is used.
TEST(UserDirs, TheDocumentsFolderIsFoundByOpeningItAndAControlCharacterRefusesIt)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home";
    for (const char* folder : {"", "Documents", "Reports", "deep/l1/l2", "deep/l1/Reports", ".config"})
        fs::create_directories(home / folder);
    fs::permissions(home, fs::perms(0700));
    fs::permissions(home / ".config", fs::perms(0700));
    fs::create_directory_symlink(home / "deep" / "l1" / "l2", home / "link");
    HomeOnly only(home.string());
    auto names = [&](const std::string& value) {
        testenv::WriteFileBytes(home / ".config" / "user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"" + value + "\"\n");
        fs::permissions(home / ".config" / "user-dirs.dirs", fs::perms(0600));
        return platform::DocumentsFolderPath();
    };
    EXPECT_EQ(names("$HOME/Reports"), fs::canonical(home / "Reports"));
    EXPECT_EQ(names("$HOME/link/../Reports"), fs::canonical(home / "deep" / "l1" / "Reports"));
    EXPECT_EQ(names(home.string() + "/link/.."), fs::canonical(home / "deep" / "l1"));
    const int rc = InChildWithPrompts([&](platform::ScriptedPrompts& prompts) {
        for (const std::string& value :
             {std::string("$HOME/Reports\0/../../..", 23), std::string("$HOME/Re\rports"),
              std::string("$HOME/Reports\x1b"), std::string("$HOME/Re\xc2\x9b" "ports"),
              std::string("$HOME/Re\x9b" "ports"), std::string("$HOME/Re\xc0\xaf" "ports")})
            if (names(value) != home / "Documents")
                return 1;
        if (prompts.AskedSoFar().size() != 1)
            return 2;
        const std::string said = prompts.AskedSoFar()[0].text;
        return said.find("\"" + (home / ".config" / "user-dirs.dirs").string() + "\"") != std::string::npos &&
                       said.find("control character") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(rc, 0) << "1: a name with a control character taken, 2: not said once, 3: the file not named";
}

// user-dirs.dirs is read only as a plain file of this user's in the user's own configuration folder:
// another user's file in root's closed folder is not read, nor root's closed file in another user's
// folder; root's own file in root's own folder is.
TEST(UserDirs, OnlyTheUsersOwnFileInTheUsersOwnFolderNamesTheDocumentsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: user-dirs.dirs and its folder given to nobody, which only "
                        "root can do: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path home = MadeFolder(temp / "home", 0700, 0);
    MadeFolder(home / "Documents", 0700, 0);
    MadeFolder(home / "Reports", 0700, 0);
    const struct {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
        fs::path found;
    } cases[] = {
        {"nobody's file in root's closed folder", 0, 0700, nobody->pw_uid, 0644, home / "Documents"},
        {"root's closed file in nobody's folder", nobody->pw_uid, 0755, 0, 0600, home / "Documents"},
        {"root's file in root's folder", 0, 0700, 0, 0600, fs::canonical(home / "Reports")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path config = MadeFolder(temp / ("config" + std::to_string(++n)), 0700, 0);
        testenv::WriteFileBytes(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Reports\"\n");
        ASSERT_EQ(::chown((config / "user-dirs.dirs").c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod((config / "user-dirs.dirs").c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(config.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(config.c_str(), c.folderMode), 0);
        ScopedEnv useHome("HOME", home.string());
        ScopedEnv useConfig("XDG_CONFIG_HOME", config.string());
        // In a child: a file not read is said once in a run.
        EXPECT_EQ(InChildWithPrompts([&](platform::ScriptedPrompts&) {
                      return platform::DocumentsFolderPath() == c.found ? 0 : 1;
                  }),
                  0);
    }
}

// A user-dirs.dirs that is a link of the user's own to a file of the user's (a configuration kept with
// the user's other dotfiles) is read. One that is not read (larger than 64 KiB, a link to something
// that is no plain file, a file other users may change) is said once in the run, naming it and why,
// and the home's "Documents" is used; a missing one is not said.
TEST(UserDirs, AUserDirsLinkOfTheUsersOwnIsFollowedAndOneIgnoredIsSaid)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home", config = home / ".config", dotfiles = home / "dotfiles";
    for (const fs::path& folder : {home / "Documents", home / "Reports", config, dotfiles})
        fs::create_directories(folder);
    for (const fs::path& folder : {home, config, dotfiles})
        fs::permissions(folder, fs::perms(0700));
    const fs::path file = config / "user-dirs.dirs";
    testenv::WriteFileBytes(dotfiles / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Reports\"\n");
    fs::permissions(dotfiles / "user-dirs.dirs", fs::perms(0600));
    testenv::WriteFileBytes(dotfiles / "large",
                            std::string(64 * 1024 + 1, '#') + "\nXDG_DOCUMENTS_DIR=\"$HOME/Reports\"\n");
    fs::permissions(dotfiles / "large", fs::perms(0600));
    testenv::WriteFileBytes(dotfiles / "open", "XDG_DOCUMENTS_DIR=\"$HOME/Reports\"\n");
    fs::permissions(dotfiles / "open", fs::perms(0666));
    HomeOnly only(home.string());
    const struct {
        const char* what;
        std::function<void()> make;
        fs::path found;
        std::string said; // empty: nothing
    } cases[] = {
        {"a link to the user's own file", [&] { fs::create_symlink("../dotfiles/user-dirs.dirs", file); },
         fs::canonical(home / "Reports"), ""},
        {"a link through a link",
         [&] {
             fs::create_symlink(dotfiles / "user-dirs.dirs", dotfiles / "current");
             fs::create_symlink(dotfiles / "current", file);
         },
         fs::canonical(home / "Reports"), ""},
        {"no file", [] {}, home / "Documents", ""},
        {"a file over 64 KiB",
         [&] {
             fs::copy_file(dotfiles / "large", file);
             fs::permissions(file, fs::perms(0600));
         },
         home / "Documents", "it is larger than 64 KiB"},
        {"a link to a file over 64 KiB", [&] { fs::create_symlink(dotfiles / "large", file); },
         home / "Documents", "it is larger than 64 KiB"},
        {"a link to a folder", [&] { fs::create_directory_symlink(home / "Reports", file); },
         home / "Documents", "it is not a plain file"},
        {"a link to a file all may write", [&] { fs::create_symlink(dotfiles / "open", file); },
         home / "Documents", "other users may change it"},
        {"a link that leads nowhere", [&] { fs::create_symlink(dotfiles / "gone", file); },
         home / "Documents", std::string("the link cannot be followed: ") + std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(dotfiles / "current", ec);
        c.make();
        const int rc = InChildWithPrompts([&](platform::ScriptedPrompts& prompts) {
            for (int run = 0; run < 2; ++run)
                if (platform::DocumentsFolderPath() != c.found)
                    return 1;
            const auto asked = prompts.AskedSoFar();
            if (asked.size() != (c.said.empty() ? 0u : 1u))
                return 2;
            if (!c.said.empty() && asked[0].text != "The file \"" + file.string() +
                                                        "\" is not read for the documents folder: " + c.said +
                                                        ".")
                return 3;
            return 0;
        });
        EXPECT_EQ(rc, 0) << "1: another folder found, 2: not said once, 3: said otherwise";
    }
}
