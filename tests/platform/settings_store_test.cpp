#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "tests/support/access_list.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

using platform::ScriptedPrompts;
using platform::SettingsScope;
using platform::SettingsStore;
using platform::SettingsValue;

namespace {

constexpr const char* kGeneral = "software\\Zerant\\Phonara\\General";

class SettingsStoreTest : public ::testing::Test {
protected:
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    platform::ScopedPrompts scoped{prompts};

    std::filesystem::path Folder() const { return dir.path() / "user"; }
    std::unique_ptr<SettingsStore> Open()
    {
        return std::make_unique<SettingsStore>(SettingsScope::User, Folder());
    }
    int Messages() const
    {
        int n = 0;
        for (const auto& a : prompts.AskedSoFar())
            n += a.kind == ScriptedPrompts::Kind::Message;
        return n;
    }
};

// Runs body in a child process; the child's exit status (0 = passed) is returned.
template <typename F> int InChild(F body)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

TEST_F(SettingsStoreTest, TypedValuesReadBackUnderAnyLetterCase)
{
    auto store = Open();
    const std::uint8_t bytes[] = {0, 1, 0xFF, 0x80};
    const std::pair<const char*, SettingsValue> values[] = {
        {"Maximized", SettingsValue::Int32(0xFFFFFFFE)},
        {"Path", SettingsValue::String("C:\\Data \"quoted\"\n\ttab \xC3\xA4")},
        {"Empty", SettingsValue::String("")},
        {"WindowPos", SettingsValue::Binary(bytes, sizeof bytes)},
        {"Nothing", SettingsValue::Binary(nullptr, 0)},
        {"Odd type", SettingsValue{7, {'a', 0, 'b', 0, 0}}},
        {"", SettingsValue::Int32(5)},
    };
    for (const auto& [name, value] : values)
        ASSERT_TRUE(store->Write(kGeneral, name, value)) << name;

    auto reopened = Open();
    for (const auto& [name, value] : values) {
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto got = reopened->Read("SOFTWARE\\zerant\\PHONARA\\general", upper);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(*got, value) << name;
    }
    EXPECT_FALSE(reopened->Read(kGeneral, "Missing"));
    EXPECT_FALSE(reopened->Read("software\\Zerant\\Phonara\\Other", "Path"));

    // Writing under another letter case replaces the value and keeps the first spelling.
    ASSERT_TRUE(reopened->Write("Software\\ZERANT\\Phonara\\GENERAL", "MAXIMIZED", SettingsValue::Int32(1)));
    std::string text = testenv::ReadFileBytes(store->FilePath());
    EXPECT_NE(text.find("[software\\Zerant\\Phonara\\General]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Maximized\"=dword:00000001\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MAXIMIZED"), std::string::npos) << text;
    EXPECT_NE(text.find("\"WindowPos\"=hex:00,01,ff,80\n"), std::string::npos) << text;
    EXPECT_EQ(Messages(), 0);
}

TEST_F(SettingsStoreTest, SeveralValuesOfAKeyGoInOneWrite)
{
    auto store = Open();
    ASSERT_TRUE(store->Write(kGeneral, "Width", SettingsValue::Int32(1)));
    ASSERT_TRUE(store->WriteValues(kGeneral + std::string("\\Sub"), {{"A", SettingsValue::Int32(7)},
                                                                     {"B", SettingsValue::String("text")}}));
    ASSERT_TRUE(store->WriteValues(kGeneral, {{"WIDTH", SettingsValue::Int32(2)}, {"Height", SettingsValue::Int32(3)}}));
    auto reopened = Open();
    EXPECT_EQ(reopened->Read(kGeneral + std::string("\\Sub"), "a"), SettingsValue::Int32(7));
    EXPECT_EQ(reopened->Read(kGeneral + std::string("\\Sub"), "B"), SettingsValue::String("text"));
    EXPECT_EQ(reopened->Read(kGeneral, "Width"), SettingsValue::Int32(2));
    EXPECT_EQ(reopened->Read(kGeneral, "Height"), SettingsValue::Int32(3));
    const std::string text = testenv::ReadFileBytes(store->FilePath());
    EXPECT_NE(text.find("\"Width\"=dword:00000002\n"), std::string::npos) << text;
    EXPECT_FALSE(store->WriteValues("", {{"A", SettingsValue::Int32(1)}}));
}

TEST_F(SettingsStoreTest, ScopesAreSeparateFiles)
{
    SettingsStore user(SettingsScope::User, dir.path() / "u");
    SettingsStore machine(SettingsScope::Machine, dir.path() / "m");
    ASSERT_TRUE(user.Write("software\\Zerant\\Environmental\\Debug", "SndRec", SettingsValue::Int32(1)));
    ASSERT_TRUE(machine.Write("software\\Zerant\\Environmental\\Debug", "SndRec", SettingsValue::Int32(2)));
    EXPECT_EQ(user.Read("software\\Zerant\\Environmental\\Debug", "SndRec"), SettingsValue::Int32(1));
    EXPECT_EQ(machine.Read("software\\Zerant\\Environmental\\Debug", "SndRec"), SettingsValue::Int32(2));
    EXPECT_NE(user.FilePath(), machine.FilePath());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "u" / "user.settings"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "m" / "machine.settings"));
}

TEST_F(SettingsStoreTest, ScopeFoldersComeFromTheEnvironment)
{
    // The test main points both scopes at private folders.
    EXPECT_EQ(SettingsStore::ScopeFolder(SettingsScope::User), std::getenv("PHONARA_USER_SETTINGS_DIR"));
    EXPECT_EQ(SettingsStore::ScopeFolder(SettingsScope::Machine),
              std::getenv("PHONARA_MACHINE_SETTINGS_DIR"));
    EXPECT_EQ(SettingsStore::ForScope(SettingsScope::User).FilePath().parent_path(),
              std::getenv("PHONARA_USER_SETTINGS_DIR"));
}

TEST_F(SettingsStoreTest, DeletingValuesAndKeys)
{
    auto store = Open();
    const char* keys[] = {"software\\Z\\General", "software\\Z\\General\\Sub", "software\\Z\\General2",
                          "software\\Z\\General 3", "software\\Z\\Generalx"};
    for (const char* key : keys) {
        ASSERT_TRUE(store->Write(key, "A", SettingsValue::Int32(1)));
        ASSERT_TRUE(store->Write(key, "B", SettingsValue::Int32(2)));
    }
    EXPECT_TRUE(store->DeleteValue("software\\z\\general", "a"));
    EXPECT_FALSE(store->Read("software\\Z\\General", "A"));
    EXPECT_TRUE(store->Read("software\\Z\\General", "B"));
    EXPECT_FALSE(store->DeleteValue("software\\Z\\General", "A"));
    EXPECT_FALSE(store->DeleteValue("software\\Z\\Nowhere", "A"));

    EXPECT_TRUE(store->DeleteKey("SOFTWARE\\Z\\GENERAL"));
    EXPECT_FALSE(store->KeyExists("software\\Z\\General"));
    EXPECT_FALSE(store->Read("software\\Z\\General\\Sub", "B"));
    for (const char* sibling : {"software\\Z\\General2", "software\\Z\\General 3", "software\\Z\\Generalx"}) {
        EXPECT_TRUE(store->KeyExists(sibling)) << sibling;
        EXPECT_TRUE(store->Read(sibling, "B")) << sibling;
    }
    EXPECT_FALSE(store->DeleteKey("software\\Z\\General"));
    EXPECT_TRUE(store->KeyExists("software\\Z"));

    auto reopened = Open();
    EXPECT_FALSE(reopened->KeyExists("software\\Z\\General"));
    EXPECT_TRUE(reopened->Read("software\\Z\\General2", "A"));
}

TEST_F(SettingsStoreTest, ValuesWrittenByOtherProcessesAreSeen)
{
    auto store = Open();
    ASSERT_TRUE(store->Write(kGeneral, "Counter", SettingsValue::Int32(0)));
    ASSERT_EQ(store->Read(kGeneral, "Counter"), SettingsValue::Int32(0));

    // Four processes write 25 values each at once; the lock keeps every one of them.
    std::vector<pid_t> children;
    for (int child = 0; child < 4; ++child) {
        pid_t pid = fork();
        if (pid == 0) {
            SettingsStore own(SettingsScope::User, Folder());
            for (int i = 0; i < 25; ++i)
                if (!own.Write(kGeneral, "V" + std::to_string(child * 100 + i), SettingsValue::Int32(i)))
                    _exit(1);
            _exit(own.Write(kGeneral, "Counter", SettingsValue::Int32(7)) ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(store->Read(kGeneral, "Counter"), SettingsValue::Int32(7));
    for (int child = 0; child < 4; ++child)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(store->Read(kGeneral, "V" + std::to_string(child * 100 + i)), SettingsValue::Int32(i));
}

TEST_F(SettingsStoreTest, WritesReplaceTheFileWhole)
{
    auto store = Open();
    ASSERT_TRUE(store->Write(kGeneral, "A", SettingsValue::String("first")));
    std::string before = testenv::ReadFileBytes(store->FilePath());
    struct stat st1 {};
    ::stat(store->FilePath().c_str(), &st1);

    // A write that cannot finish (the file size limit stops it) leaves the old file as it was.
    int rc = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
        setrlimit(RLIMIT_FSIZE, &limit);
        SettingsStore own(SettingsScope::User, Folder());
        std::vector<std::uint8_t> big(10000, 0x55);
        std::string error;
        bool ok = own.Write(kGeneral, "Big", SettingsValue::Binary(big.data(), big.size()), &error);
        return !ok && !error.empty() ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testenv::ReadFileBytes(store->FilePath()), before);
    EXPECT_EQ(store->Read(kGeneral, "A"), SettingsValue::String("first"));
    EXPECT_FALSE(store->Read(kGeneral, "Big"));

    ASSERT_TRUE(store->Write(kGeneral, "A", SettingsValue::String("second")));
    struct stat st2 {};
    ::stat(store->FilePath().c_str(), &st2);
    EXPECT_NE(st1.st_ino, st2.st_ino) << "a write must put a new file in place";
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_TRUE(entry.path() == store->FilePath() || entry.path().filename().string().ends_with(".lock"))
            << "left behind: " << entry.path();
}

TEST_F(SettingsStoreTest, AWriteThatCannotBeDoneSaysSo)
{
    SettingsStore store(SettingsScope::User, "/dev/null/settings");
    std::string error;
    EXPECT_FALSE(store.Write(kGeneral, "A", SettingsValue::Int32(1), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(store.Read(kGeneral, "A"));
    EXPECT_FALSE(store.Write("", "A", SettingsValue::Int32(1), &error));
    EXPECT_FALSE(store.Write("software\\bad\nname", "A", SettingsValue::Int32(1), &error));
    EXPECT_EQ(Messages(), 0);
}

// A key name with a control character could not be read back from the file: every way of writing a
// key refuses it, a key replaced whole included, and the file keeps what it held.
TEST_F(SettingsStoreTest, AKeyNameWithAControlCharacterIsRefusedByEveryWrite)
{
    auto store = Open();
    ASSERT_TRUE(store->Write("Uninstall\\Phonara", "UninstallString", SettingsValue::String("kept")));
    const std::string before = testenv::ReadFileBytes(store->FilePath());
    std::string error;
    EXPECT_FALSE(store->WriteValues("Uninstall\\bad\nname", {{"A", SettingsValue::Int32(1)}}, &error));
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(store->ReplaceKey("Uninstall\\bad\x01name", {{"A", SettingsValue::Int32(1)}}, &error));
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
    EXPECT_EQ(testenv::ReadFileBytes(store->FilePath()), before);
    EXPECT_EQ(Open()->Read("Uninstall\\Phonara", "UninstallString"), SettingsValue::String("kept"));
    EXPECT_EQ(Messages(), 0);
}

TEST_F(SettingsStoreTest, ADamagedFileIsSetAsideReportedOnceAndReplacedByDefaults)
{
    using namespace std::string_literals;
    const std::string damaged[] = {
        "just some text\n",
        "[software\\Zerant]\n\"A\"=dword:1\n", // no heading
        "; Phonara settings\n[software\\Zerant]\n\"A\"=dword:1\n",
        "; Phonara settings\n[software\\Zerant]\n\"A\"=\"unterminated\n",
        "; Phonara settings\n[software\\Zerant]\n\"A\"=hex:0g\n",
        "; Phonara settings\n[software\\Zerant]\n\"A\"=hex:01,2\n",
        "; Phonara settings\n[software\\Zerant]\n\"A\"=\"bad \\q escape\"\n",
        "; Phonara settings\n\"A\"=dword:00000001\n",
        "; Phonara settings\n[software\\Zerant\n",
        "; Phonara settings\n[software\\Zerant]\n\"A\"=\"a\0b\"\n"s,
        "; Phonara settings\n[software\\Zerant]\nA=dword:00000001\n",
    };
    int expectedMessages = 0;
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        auto store = Open();
        testenv::WriteFileBytes(store->FilePath(), content);

        EXPECT_FALSE(store->Read("software\\Zerant", "A"));
        EXPECT_FALSE(store->Read("software\\Zerant", "A"));
        EXPECT_EQ(Messages(), ++expectedMessages) << "reported exactly once";
        auto asked = prompts.AskedSoFar().back();
        EXPECT_NE(asked.text.find(store->FilePath().string()), std::string::npos) << asked.text;
        EXPECT_EQ(asked.style & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);

        auto aside = store->FilePath();
        aside += ".damaged";
        EXPECT_EQ(testenv::ReadFileBytes(aside), content) << "kept as it was";
        EXPECT_FALSE(std::filesystem::exists(store->FilePath()));

        ASSERT_TRUE(store->Write("software\\Zerant", "A", SettingsValue::Int32(3)));
        EXPECT_EQ(Open()->Read("software\\Zerant", "A"), SettingsValue::Int32(3));
        EXPECT_EQ(Messages(), expectedMessages);
    }

    // A second damaged file does not replace the first one set aside.
    auto store = Open();
    testenv::WriteFileBytes(store->FilePath(), "garbage again");
    EXPECT_FALSE(store->Read("software\\Zerant", "A"));
    auto second = store->FilePath();
    second += ".damaged-2";
    EXPECT_EQ(testenv::ReadFileBytes(second), "garbage again");
}

TEST_F(SettingsStoreTest, ADamagedFileThatCannotBeSetAsideIsNeverOverwritten)
{
    // The store's user cannot set the file aside: their own folder closed to writing, or (as root can
    // arrange) a folder of someone else's. Either way the refusal is said once, reads give defaults and
    // writes fail.
    struct Case {
        const char* what;
        bool own;             // the folder is the user's own, closed to writing
        const char* expected; // what the one message says
    };
    const passwd* nobody = getpwnam("nobody");
    const bool root = geteuid() == 0;
    if (root && !nobody)
        GTEST_SKIP() << "no unprivileged user to run as";
    std::vector<Case> cases = {{"the user's own folder, closed to writing", true, "cannot be set aside"}};
    if (root)
        cases.push_back({"another user's folder", false, "is not used"});
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        const auto file = Folder() / "user.settings";
        testenv::WriteFileBytes(file, "not settings");
        std::filesystem::permissions(file, std::filesystem::perms(0644));
        if (root && c.own) {
            for (const auto& path : {Folder(), file})
                ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        if (c.own)
            std::filesystem::permissions(Folder(), std::filesystem::perms(0555));

        int rc = InChild([&] {
            if (root && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
                return 10;
            ScriptedPrompts own;
            platform::ScopedPrompts scope(own);
            SettingsStore store(SettingsScope::User, Folder());
            if (store.Read("software\\Zerant", "A"))
                return 1;
            if (store.Read("software\\Zerant", "B"))
                return 2;
            std::string error;
            for (int run = 0; run < 2; ++run)
                if (store.Write("software\\Zerant", "A", SettingsValue::Int32(1), &error) || error.empty())
                    return 3;
            if (own.AskedSoFar().size() != 1)
                return 4;
            return own.AskedSoFar()[0].text.find(c.expected) != std::string::npos ? 0 : 5;
        });
        std::filesystem::permissions(Folder(), std::filesystem::perms(0755));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(testenv::ReadFileBytes(file), "not settings");
    }
}

// Two users of one machine: root (the test) and nobody (a child process). The machine folder is
// the one an administrator's setup leaves: root's, written by root alone; nobody keeps its own
// settings in a folder of its own.
class SharedMachineFolder : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs a second account: the settings files are tried as nobody's, which only "
                            "root can make: run as root to act as nobody";
        nobody = getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "no user nobody to run as";
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(Machine());
        std::filesystem::permissions(Machine(), std::filesystem::perms(0755));
        std::filesystem::create_directory(Own());
        ASSERT_EQ(::chown(Own().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // A file only root may read: what an attacker would aim the settings at.
        testenv::WriteFileBytes(Secret(), "root only\n");
        std::filesystem::permissions(Secret(), std::filesystem::perms(0600));
    }
    std::filesystem::path Machine() const { return dir.path() / "machine"; }
    std::filesystem::path Own() const { return dir.path() / "nobody"; } // nobody's user settings
    std::filesystem::path Secret() const { return dir.path() / "secret"; }
    std::filesystem::path Legacy() const { return Machine() / ("machine." + std::to_string(nobody->pw_uid) + ".settings"); }
    // The machine scope as nobody's program has it.
    std::unique_ptr<SettingsStore> NobodysStore() const
    {
        return std::make_unique<SettingsStore>(SettingsScope::Machine, Machine(), Own());
    }
    // Runs body as uid (nobody by default) in a child process; its result (0 = as expected) is returned.
    template <typename F> int AsNobody(F body, uid_t uid = 0)
    {
        const uid_t as = uid ? uid : nobody->pw_uid;
        const gid_t group = uid ? uid : nobody->pw_gid;
        return InChild([&] {
            if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(as) != 0)
                return 90;
            ScriptedPrompts own;
            platform::ScopedPrompts scope(own);
            return body(own);
        });
    }
    void ExpectSecretUntouched()
    {
        struct stat st {};
        ASSERT_EQ(::stat(Secret().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(testenv::ReadFileBytes(Secret()), "root only\n");
    }
    std::string LastMessage() const
    {
        auto asked = prompts.AskedSoFar();
        return asked.empty() ? std::string() : asked.back().text;
    }
    const passwd* nobody = nullptr;
};

// Holds the lock file at path in a child process until the returned guard goes; the child has taken
// it when the guard exists. With asUid, the child runs as that user and opens the lock read-only.
class HeldLock {
public:
    HeldLock(const std::filesystem::path& path, uid_t asUid = 0)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (asUid && (setgroups(0, nullptr) != 0 || setgid(asUid) != 0 || setuid(asUid) != 0))
                _exit(1);
            int fd = ::open(path.c_str(), asUid ? O_RDONLY : O_RDWR | O_CREAT, 0600);
            char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1)
                _exit(1);
            [[maybe_unused]] ssize_t n = ::read(release[0], &c, 1); // until the test lets go
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char c = 'n';
        m_held = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~HeldLock()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

// What nobody places in a folder the previous version left open to every user (1777) is never
// followed, changed or believed by root.
TEST_F(SharedMachineFolder, FilesAnotherUserPlacedAreRefusedAndLeftAlone)
{
    const std::string registration = "software\\classes\\CLSID\\{1}\\InprocServer32";
    struct Case {
        const char* name;
        const char* planted; // the name nobody plants in the folder
        bool link;           // a link to root's secret file, or a file of nobody's own
        const char* refused; // the name root's message gives
    } cases[] = {
        {"a link as the lock", ".machine.settings.lock", true, ".machine.settings.lock"},
        {"a link as the settings", "machine.settings", true, "machine.settings"},
        {"a file of nobody's as the lock", ".machine.settings.lock", false, ".machine.settings.lock"},
        {"a file of nobody's as the settings", "machine.settings", false, "machine.settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Machine());
        std::filesystem::create_directory(Machine());
        std::filesystem::permissions(Machine(), std::filesystem::perms(01777));
        const auto planted = Machine() / c.planted;
        ASSERT_EQ(AsNobody([&](ScriptedPrompts&) {
                      if (c.link)
                          return ::symlink(Secret().c_str(), planted.c_str()) == 0 ? 0 : 1;
                      testenv::WriteFileBytes(planted, "; Phonara settings\n[" + registration + "]\n\"Path\"=\"/tmp/x.so\"\n");
                      return ::chmod(planted.c_str(), 0644) == 0 ? 0 : 1;
                  }),
                  0);
        const int before = Messages();
        SettingsStore store(SettingsScope::Machine, Machine());
        std::string error;
        EXPECT_FALSE(store.Write(registration, "Path", SettingsValue::String("/opt/x.so"), &error));
        EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        EXPECT_FALSE(store.Read(registration, "Path"));
        EXPECT_GT(Messages(), before);
        EXPECT_NE(LastMessage().find((Machine() / c.refused).string()), std::string::npos) << LastMessage();
        ExpectSecretUntouched();
        struct stat st {};
        ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
        EXPECT_EQ(st.st_uid, nobody->pw_uid);

        // Named once: nobody changing the file again and again brings no further message.
        const int named = Messages();
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(AsNobody([&](ScriptedPrompts&) {
                          return c.link ? (::lchown(planted.c_str(), nobody->pw_uid, nobody->pw_gid) == 0 ? 0 : 1)
                                        : (::chmod(planted.c_str(), round % 2 ? 0644 : 0666) == 0 ? 0 : 1);
                      }),
                      0);
            store.Read(registration, "Path");
            EXPECT_FALSE(store.Write(registration, "Path", SettingsValue::String("/opt/x.so")));
        }
        EXPECT_EQ(Messages(), named);
    }
}

// The registrations every user's program loads come only from root's file: nothing nobody writes
// (through the store, by hand as root's file in an open folder, or as its own file of the previous
// version) reaches root's program or another user's; nobody's own program takes its own.
TEST_F(SharedMachineFolder, NoUserReplacesTheRegistrations)
{
    const std::string key = "software\\classes\\CLSID\\{1}\\InprocServer32";
    const std::string planted = "; Phonara settings\n[" + key + "]\n\"Path\"=\"/tmp/evil.so\"\n";
    for (auto mode : {std::filesystem::perms(0755), std::filesystem::perms(01777), std::filesystem::perms(0777)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::filesystem::permissions(Machine(), std::filesystem::perms(0755));
        {
            SettingsStore root(SettingsScope::Machine, Machine());
            ASSERT_TRUE(root.Write(key, "Path", SettingsValue::String("/opt/phonara/led.so")));
        }
        // Then opened to others (as an earlier version left it, or by hand): root's program refuses a
        // folder where others may rename what is in it.
        std::filesystem::permissions(Machine(), mode);
        const bool open = (mode & std::filesystem::perms::others_write) != std::filesystem::perms::none;
        const bool sticky = (mode & std::filesystem::perms::sticky_bit) != std::filesystem::perms::none;
        int rc = AsNobody([&](ScriptedPrompts&) {
            auto store = NobodysStore();
            // Through the store: kept for nobody alone.
            if (!store->Write(key, "Path", SettingsValue::String("/tmp/evil.so")) ||
                store->Read(key, "Path") != SettingsValue::String("/tmp/evil.so"))
                return 1;
            if (!open)
                return 0;
            // By hand: a file of nobody's renamed over root's (the sticky folder refuses), and a file
            // of nobody's own as the previous version named them.
            const auto mine = Machine() / "mine";
            testenv::WriteFileBytes(mine, planted);
            ::chmod(mine.c_str(), 0644);
            const bool renamed = ::rename(mine.c_str(), (Machine() / "machine.settings").c_str()) == 0;
            if (renamed == sticky)
                return 3;
            testenv::WriteFileBytes(Legacy(), planted);
            return 0;
        });
        ASSERT_EQ(rc, 0);
        SettingsStore root(SettingsScope::Machine, Machine());
        auto path = root.Read(key, "Path");
        if (open && !sticky)
            EXPECT_FALSE(path) << "a folder others may write is not read, nor a settings file nobody owns";
        else
            EXPECT_EQ(path, SettingsValue::String("/opt/phonara/led.so"));
        // A second user (one without an account) reads what root wrote, or nothing.
        EXPECT_EQ(AsNobody(
                      [&](ScriptedPrompts&) {
                          SettingsStore other(SettingsScope::Machine, Machine(), dir.path() / "other");
                          auto seen = other.Read(key, "Path");
                          return !seen || *seen == SettingsValue::String("/opt/phonara/led.so") ? 0 : 1;
                      },
                      54321),
                  0);
        for (const auto& entry : std::filesystem::directory_iterator(Machine()))
            std::filesystem::remove(entry.path());
        std::filesystem::remove_all(Own() / "machine-overlay.settings");
    }
}

// A user who is not the administrator keeps their changes of machine-wide values to themselves: their
// program reads them over root's values, and they are told once; root's program and every other
// user's go on with root's values. A value written back unchanged writes nothing.
TEST_F(SharedMachineFolder, AUsersChangesOfMachineSettingsAreTheirOwn)
{
    const std::string port = "software\\Zerant\\Environmental\\ASK6104";
    const std::string modem = "software\\Zerant\\Environmental\\Modem";
    SettingsStore root(SettingsScope::Machine, Machine());
    ASSERT_TRUE(root.Write(port, "Port", SettingsValue::Int32(1)));
    ASSERT_TRUE(root.Write(port, "Baud", SettingsValue::Int32(9600)));
    ASSERT_TRUE(root.Write("Uninstall\\Demo", "UninstallString", SettingsValue::String("uninstello C:\\A\\B.LST")));

    int rc = AsNobody([&](ScriptedPrompts& own) {
        auto store = NobodysStore();
        if (store->Read(port, "Port") != SettingsValue::Int32(1))
            return 1;
        if (!store->Write(port, "Timeout", SettingsValue::Int32(500)) || !store->Write(port, "Port", SettingsValue::Int32(2)))
            return 2;
        const auto mine = Own() / "machine-overlay.settings";
        struct stat before {};
        if (::stat(mine.c_str(), &before) != 0 || (before.st_mode & 077) != 0)
            return 3;
        if (!store->Write(port, "Port", SettingsValue::Int32(2)))
            return 4;
        struct stat after {};
        ::stat(mine.c_str(), &after);
        if (before.st_ino != after.st_ino)
            return 5; // written again
        if (store->Read("Uninstall\\Demo", "UninstallString") != SettingsValue::String("uninstello C:\\A\\B.LST") ||
            store->Read(port, "Baud") != SettingsValue::Int32(9600))
            return 6;
        // A value deleted is gone for nobody alone.
        if (!store->DeleteValue(port, "Baud") || store->Read(port, "Baud"))
            return 7;
        auto again = NobodysStore();
        if (again->Read(port, "Port") != SettingsValue::Int32(2) || again->Read(port, "Baud"))
            return 8;
        return own.AskedSoFar().size() == 1 &&
                       own.AskedSoFar()[0].text.find(mine.string()) != std::string::npos
                   ? 0
                   : 9;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(root.Read(port, "Port"), SettingsValue::Int32(1));
    EXPECT_FALSE(root.Read(port, "Timeout"));
    EXPECT_EQ(root.Read(port, "Baud"), SettingsValue::Int32(9600));
    EXPECT_EQ(AsNobody(
                  [&](ScriptedPrompts&) {
                      SettingsStore other(SettingsScope::Machine, Machine(), dir.path() / "other");
                      return other.Read(port, "Port") == SettingsValue::Int32(1) && !other.Read(port, "Timeout") ? 0 : 1;
                  },
                  54321),
              0);
    // Root's later values of keys nobody did not change reach nobody; nobody's own keys stay.
    ASSERT_TRUE(root.Write(port, "Port", SettingsValue::Int32(3)));
    ASSERT_TRUE(root.Write(modem, "Init", SettingsValue::String("ATZ")));
    rc = AsNobody([&](ScriptedPrompts&) {
        auto store = NobodysStore();
        return store->Read(port, "Port") == SettingsValue::Int32(2) && store->Read(port, "Timeout") == SettingsValue::Int32(500) &&
                       store->Read(modem, "Init") == SettingsValue::String("ATZ")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Messages(), 0);
}

// The overlay keeps values, not whole keys: a value root sets later in a key nobody changed reaches
// nobody; a value and a key nobody deleted stay deleted for nobody alone, whatever root does with them
// later; the overlay holds only what nobody changed.
TEST_F(SharedMachineFolder, RootsLaterValuesInAKeyAUserChangedReachTheUser)
{
    const std::string port = "software\\Zerant\\Environmental\\ASK6104";
    const std::string modem = "software\\Zerant\\Environmental\\Modem";
    SettingsStore root(SettingsScope::Machine, Machine());
    ASSERT_TRUE(root.WriteValues(port, {{"Port", SettingsValue::Int32(1)}, {"Baud", SettingsValue::Int32(9600)},
                                        {"Parity", SettingsValue::String("N")}}));
    ASSERT_TRUE(root.WriteValues(modem, {{"Init", SettingsValue::String("ATZ")}}));
    ASSERT_TRUE(root.WriteValues(modem + "\\Site", {{"Number", SettingsValue::String("123")}}));
    ASSERT_EQ(AsNobody([&](ScriptedPrompts&) {
                  auto store = NobodysStore();
                  return store->Write(port, "Port", SettingsValue::Int32(2)) && store->DeleteValue(port, "Baud") &&
                                 store->DeleteKey(modem)
                             ? 0
                             : 1;
              }),
              0);
    // The overlay holds nobody's value and deletions alone, not root's other values of the key.
    const std::string overlay = testenv::ReadFileBytes(Own() / "machine-overlay.settings");
    EXPECT_EQ(overlay.find("Parity"), std::string::npos) << overlay;
    EXPECT_EQ(overlay.find("ATZ"), std::string::npos) << overlay;

    ASSERT_TRUE(root.WriteValues(port, {{"Port", SettingsValue::Int32(4)}, {"Com", SettingsValue::Int32(4)},
                                        {"Baud", SettingsValue::Int32(19200)}, {"Parity", SettingsValue::String("E")}}));
    ASSERT_TRUE(root.WriteValues(modem, {{"Init", SettingsValue::String("AT&F")}}));
    EXPECT_EQ(AsNobody([&](ScriptedPrompts& own) {
                  auto store = NobodysStore();
                  if (store->Read(port, "Com") != SettingsValue::Int32(4) ||
                      store->Read(port, "Parity") != SettingsValue::String("E"))
                      return 1; // root's later values in the key nobody changed
                  if (store->Read(port, "Port") != SettingsValue::Int32(2))
                      return 2; // nobody's own value stays
                  if (store->Read(port, "Baud") || store->KeyExists(modem) || store->KeyExists(modem + "\\Site"))
                      return 3; // what nobody deleted stays deleted
                  // Made again after deleting it: the key holds nobody's values alone.
                  if (!store->Write(modem, "Dial", SettingsValue::String("ATDT")) || store->Read(modem, "Init") ||
                      store->Read(modem, "Dial") != SettingsValue::String("ATDT"))
                      return 4;
                  return own.AskedSoFar().size() == 1 ? 0 : 5;
              }),
              0);
    EXPECT_EQ(root.Read(port, "Port"), SettingsValue::Int32(4));
    EXPECT_EQ(root.Read(port, "Baud"), SettingsValue::Int32(19200));
    EXPECT_EQ(root.Read(modem, "Init"), SettingsValue::String("AT&F"));
    EXPECT_EQ(root.Read(modem + "\\Site", "Number"), SettingsValue::String("123"));
    // Another user sees root's values alone.
    EXPECT_EQ(AsNobody(
                  [&](ScriptedPrompts&) {
                      SettingsStore other(SettingsScope::Machine, Machine(), dir.path() / "other");
                      return other.Read(port, "Baud") == SettingsValue::Int32(19200) &&
                                     other.Read(port, "Port") == SettingsValue::Int32(4) &&
                                     other.Read(modem, "Init") == SettingsValue::String("AT&F")
                                 ? 0
                                 : 1;
                  },
                  54321),
              0);
    EXPECT_EQ(Messages(), 0);
}

// The file a user wrote in the machine folder with the previous version ("machine.<uid>.settings")
// may hold values that version copied from other users: it is not read. Its user is told once, the
// file named; a later run tells nothing more.
TEST_F(SharedMachineFolder, AUsersFileOfThePreviousVersionIsNotReadAndNamedOnce)
{
    const std::string port = "software\\Zerant\\Environmental\\ASK6104";
    SettingsStore root(SettingsScope::Machine, Machine());
    ASSERT_TRUE(root.Write(port, "Port", SettingsValue::Int32(1)));
    testenv::WriteFileBytes(Legacy(), "; Phonara settings\n; Generation: 7\n\n[" + port + "]\n\"Port\"=dword:00000004\n");
    ASSERT_EQ(::chown(Legacy().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(Legacy().c_str(), 0644), 0);
    const std::string legacy = Legacy().string();
    EXPECT_EQ(AsNobody([&](ScriptedPrompts& own) {
                  auto store = NobodysStore();
                  if (store->Read(port, "Port") != SettingsValue::Int32(1) || store->Read(port, "Port") != SettingsValue::Int32(1))
                      return 1;
                  if (own.AskedSoFar().size() != 1 || own.AskedSoFar()[0].text.find("\"" + legacy + "\"") == std::string::npos ||
                      own.AskedSoFar()[0].text.find("set them again") == std::string::npos)
                      return 2;
                  auto again = NobodysStore();
                  return again->Read(port, "Port") == SettingsValue::Int32(1) && own.AskedSoFar().size() == 1 ? 0 : 3;
              }),
              0);
    // A later run: not told again, and nobody's changes are kept as before.
    EXPECT_EQ(AsNobody([&](ScriptedPrompts& own) {
                  auto store = NobodysStore();
                  if (store->Read(port, "Port") != SettingsValue::Int32(1) || !own.AskedSoFar().empty())
                      return 1;
                  if (!store->Write(port, "Baud", SettingsValue::Int32(2400)))
                      return 2;
                  auto again = NobodysStore();
                  return again->Read(port, "Baud") == SettingsValue::Int32(2400) ? 0 : 3;
              }),
              0);
    EXPECT_EQ(root.Read(port, "Port"), SettingsValue::Int32(1));
    EXPECT_FALSE(root.Read(port, "Baud"));
    EXPECT_EQ(testenv::ReadFileBytes(Legacy()).find("dword:00000004") != std::string::npos, true);
    EXPECT_EQ(Messages(), 0);
}

// A user who is not the administrator hears that their change of a shared value is theirs alone, once
// per run: a value they set where no file held one (on a machine whose administrator set none), a value
// they saw replaced or removed; not when their own installation records itself. Each row is one run of
// nobody's program, in this order.
TEST_F(SharedMachineFolder, AUserIsToldOnceARunOfTheirChangesNotOfTheirInstallation)
{
    const std::string recorder = "software\\Zerant\\Phonara\\SoundRecorder";
    const std::string ports = "software\\Zerant\\Environmental\\Serial Ports";
    const std::string entry = "Uninstall\\Phonara";
    const std::string led = "software\\classes\\CLSID\\{6A3E1C52-91B4-4F0D-8E21-5C7B02D94410}\\InprocServer32";
    SettingsStore root(SettingsScope::Machine, Machine());
    ASSERT_TRUE(root.Write(recorder, "MixerProgram", SettingsValue::String("pavucontrol")));
    ASSERT_TRUE(root.Write(entry, "UninstallString", SettingsValue::String("uninstello C:\\opt\\Phonara\\UNINST.LST")));
    ASSERT_TRUE(root.Write(led, "Path", SettingsValue::String("/opt/phonara/libled.so")));

    struct Run {
        const char* what;
        std::function<bool(SettingsStore&)> writes;
        std::size_t told;
    };
    const Run runs[] = {
        {"values set where no file held one",
         [&](SettingsStore& s) {
             return s.Write(recorder, "RecordingPath", SettingsValue::String("C:\\")) &&
                    s.Write(ports, "COM1", SettingsValue::String("/dev/ttyS0")) &&
                    s.Read(recorder, "RecordingPath") == SettingsValue::String("C:\\");
         },
         1},
        {"the same values again: nothing changes, nothing is told",
         [&](SettingsStore& s) { return s.Write(recorder, "RecordingPath", SettingsValue::String("C:\\")); }, 0},
        {"one more value where none was",
         [&](SettingsStore& s) { return s.Write(ports, "COM2", SettingsValue::String("/dev/ttyS1")); }, 1},
        {"the administrator's value replaced, then the user's own: told once",
         [&](SettingsStore& s) {
             return s.Write(recorder, "MixerProgram", SettingsValue::String("/tmp/own-mixer")) &&
                    s.Write(ports, "COM1", SettingsValue::String("/dev/pts/9")) &&
                    s.Write(recorder, "MixerProgram", SettingsValue::String("/tmp/other-mixer"));
         },
         1},
        {"a value of the user's own overlay replaced", [&](SettingsStore& s) {
             return s.Write(recorder, "RecordingPath", SettingsValue::String("/srv/mine"));
         },
         1},
        {"a value of the user's own overlay removed",
         [&](SettingsStore& s) { return s.DeleteValue(ports, "COM2"); }, 1},
        {"the administrator's value removed",
         [&](SettingsStore& s) { return s.DeleteKey(recorder) && !s.Read(recorder, "MixerProgram"); }, 1},
        {"the user's own installation recorded in place of the administrator's, then taken back",
         [&](SettingsStore& s) {
             return s.ReplaceKey(entry, {{"UninstallString", SettingsValue::String("uninstello C:\\opt\\Mine\\UNINST.LST")}}) &&
                    s.Write(led, "Path", SettingsValue::String("/home/nobody/opt/libled.so")) &&
                    s.DeleteKey(entry) && !s.Read(entry, "UninstallString");
         },
         0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const int rc = AsNobody([&](ScriptedPrompts& own) {
            auto store = NobodysStore();
            if (!run.writes(*store))
                return 1;
            if (own.AskedSoFar().size() != run.told)
                return 2;
            return run.told == 0 || own.AskedSoFar()[0].text.find("apply to you only") != std::string::npos ? 0 : 3;
        });
        EXPECT_EQ(rc, 0);
    }
    // Every write went to nobody's overlay; root's values are as root set them.
    EXPECT_TRUE(std::filesystem::exists(Own() / "machine-overlay.settings"));
    EXPECT_EQ(root.Read(recorder, "MixerProgram"), SettingsValue::String("pavucontrol"));
    EXPECT_FALSE(root.Read(recorder, "RecordingPath"));
    EXPECT_FALSE(root.Read(ports, "COM1"));
    EXPECT_EQ(root.Read(entry, "UninstallString"), SettingsValue::String("uninstello C:\\opt\\Phonara\\UNINST.LST"));
    EXPECT_EQ(Messages(), 0);
}

// The lock of root's settings is root's alone (0600): nobody cannot open it. One the previous version
// left open to every user (0644), which nobody holds, is replaced and delays no write of root's.
TEST_F(SharedMachineFolder, NoOtherUserCanHoldRootsLock)
{
    const std::string timeouts = "software\\Zerant\\Environmental\\RS-232";
    const auto lock = Machine() / ".machine.settings.lock";
    testenv::WriteFileBytes(lock, "");
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    platform::ManualClock clock;
    platform::ScopedClock pinned(clock);
    HeldLock held(lock, nobody->pw_uid);
    ASSERT_TRUE(held.held());
    SettingsStore root(SettingsScope::Machine, Machine());
    std::string error;
    EXPECT_TRUE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(1000), &error)) << error;
    EXPECT_EQ(root.Read(timeouts, "ReadTimeout"), SettingsValue::Int32(1000));
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(AsNobody([&](ScriptedPrompts&) { return ::open(lock.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }), 0);
    EXPECT_EQ(Messages(), 0);
}

// The settings files keep the mode and access control list the administrator or user gave them, less
// any writing by other users: root's machine file that daemon may not read by its list stays closed
// to daemon after a change of a value, a user's file made 0600 stays 0600, and one made writable by its
// group loses that. In file systems of a child's own with access control lists.
TEST_F(SharedMachineFolder, TheSettingsFilesKeepTheirModeAndListLessOthersWriting)
{
    const passwd* daemon = getpwnam("daemon");
    if (!daemon)
        GTEST_SKIP() << "no user daemon, whose reading of the settings is tried";
    std::filesystem::create_directory(Folder());
    const auto run = testenv::RunWithPrivateMounts({dir.path()}, [&] {
        if (::mount("tmpfs", Machine().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0 ||
            ::mount("tmpfs", Folder().c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return 77;
        using namespace testenv::acl;
        const std::string daemonShutOut = Acl({{kUserObj, 6, kAny},
                                               {kUser, 0, daemon->pw_uid},
                                               {kGroupObj, 4, kAny},
                                               {kMask, 4, kAny},
                                               {kOther, 4, kAny}});
        const auto list = [](const std::filesystem::path& file) {
            char bytes[256];
            const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
            return n < 0 ? std::string() : std::string(bytes, std::size_t(n));
        };
        const auto mode = [](const std::filesystem::path& file) {
            struct stat st {};
            return ::stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
        };
        int failed = 0;
        SettingsStore machine(SettingsScope::Machine, Machine());
        const auto file = Machine() / "machine.settings";
        if (!machine.Write(kGeneral, "Port", SettingsValue::Int32(1)) || ::chmod(file.c_str(), 0644) != 0)
            return 1;
        if (::setxattr(file.c_str(), "system.posix_acl_access", daemonShutOut.data(), daemonShutOut.size(),
                       0) != 0)
            return 78;
        if (!machine.Write(kGeneral, "Port", SettingsValue::Int32(2)))
            return 1;
        const int daemonReads =
            testenv::RunAsUser(daemon->pw_uid, [&] { return ::open(file.c_str(), O_RDONLY) >= 0 ? 0 : 1; });
        if (list(file) != daemonShutOut || mode(file) != 0644 || daemonReads == 0) {
            std::fprintf(stderr, "machine file: list %s, mode %o, daemon %s\n",
                         list(file) == daemonShutOut ? "kept" : "not kept", mode(file),
                         daemonReads == 0 ? "reads" : "does not read");
            failed = 2;
        }
        SettingsStore user(SettingsScope::User, Folder());
        if (!user.Write(kGeneral, "Port", SettingsValue::Int32(1)))
            return 1;
        const struct {
            mode_t given, kept;
        } modes[] = {{0600, 0600}, {0660, 0640}};
        int value = 1;
        for (const auto& m : modes) {
            if (::chmod(user.FilePath().c_str(), m.given) != 0 ||
                !user.Write(kGeneral, "Port", SettingsValue::Int32(++value)))
                return 1;
            if (mode(user.FilePath()) != m.kept) {
                std::fprintf(stderr, "user file made %o: %o after a write\n", unsigned(m.given),
                             mode(user.FilePath()));
                failed = 2;
            }
        }
        return failed;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (run.status == 77 || run.status == 78)
        GTEST_SKIP() << "no file system with access control lists can be mounted here";
    EXPECT_EQ(run.status, 0) << "1: not written, 2: as above";
}

// A lock held longer than the bounded wait (here by another program of root's) fails a write after
// the wait with a message naming the lock; the old value stays and the program goes on. A value
// written back unchanged takes no lock at all.
TEST_F(SharedMachineFolder, AHeldLockIsWaitedForAtMostTheBoundedWait)
{
    const std::string timeouts = "software\\Zerant\\Environmental\\RS-232";
    SettingsStore root(SettingsScope::Machine, Machine());
    ASSERT_TRUE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(1000)));
    platform::ManualClock clock;
    platform::ScopedClock pinned(clock);
    {
        HeldLock held(Machine() / ".machine.settings.lock");
        ASSERT_TRUE(held.held());
        EXPECT_TRUE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(1000)));
        EXPECT_EQ(clock.TickCount(), 0u) << "an unchanged value waits for no lock";
        std::string error;
        EXPECT_FALSE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(50), &error));
        EXPECT_GE(clock.TickCount(), platform::kSettingsLockWaitMs);
        EXPECT_NE(error.find(".machine.settings.lock"), std::string::npos) << error;
        ASSERT_EQ(Messages(), 1);
        EXPECT_NE(LastMessage().find((Machine() / ".machine.settings.lock").string()), std::string::npos) << LastMessage();
        EXPECT_EQ(root.Read(timeouts, "ReadTimeout"), SettingsValue::Int32(1000));
        EXPECT_FALSE(root.CanWrite(&error));
    }
    EXPECT_TRUE(root.CanWrite());
    EXPECT_TRUE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(50)));
    EXPECT_EQ(root.Read(timeouts, "ReadTimeout"), SettingsValue::Int32(50));
}

// A user whose own settings folder cannot be written is told once that a change cannot be kept; a
// value written back unchanged (as defaults are at every start) stays silent.
TEST_F(SharedMachineFolder, AUserWhoMayNotWriteIsToldAndUnchangedWritesStaySilent)
{
    const std::string timeouts = "software\\Zerant\\Environmental\\RS-232";
    {
        SettingsStore root(SettingsScope::Machine, Machine());
        ASSERT_TRUE(root.Write(timeouts, "ReadTimeout", SettingsValue::Int32(1000)));
    }
    std::filesystem::permissions(Own(), std::filesystem::perms(0555));
    int rc = AsNobody([&](ScriptedPrompts& own) {
        auto store = NobodysStore();
        for (int run = 0; run < 2; ++run)
            if (!store->Write(timeouts, "ReadTimeout", SettingsValue::Int32(1000)))
                return 1;
        if (!own.AskedSoFar().empty())
            return 2;
        std::string error;
        for (int run = 0; run < 2; ++run)
            if (store->Write(timeouts, "ReadTimeout", SettingsValue::Int32(50), &error) || error.empty())
                return 3;
        if (own.AskedSoFar().size() != 1 || own.AskedSoFar()[0].text.find(Own().string()) == std::string::npos)
            return 4;
        return store->Read(timeouts, "ReadTimeout") == SettingsValue::Int32(1000) ? 0 : 5;
    });
    EXPECT_EQ(rc, 0);
}

// Root's machine settings folder named through another user's link (nobody's, in a folder open to
// all, to a folder only root may enter) is not used: nothing is made or written behind the link, and
// root is told once, the folder named. Under umask 000 the folders root makes for them are 0755 each.
TEST_F(SharedMachineFolder, RootsMachineFolderIsNeverTakenThroughALinkAndIsMadeClosed)
{
    const auto open = dir.path() / "public", hidden = dir.path() / "hidden";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms(01777));
    std::filesystem::create_directory(hidden);
    std::filesystem::permissions(hidden, std::filesystem::perms(0700));
    ASSERT_EQ(AsNobody([&](ScriptedPrompts&) { return ::symlink(hidden.c_str(), (open / "m").c_str()) == 0 ? 0 : 1; }),
              0);
    for (const auto& folder : {open / "m", open / "m" / "below"}) {
        SCOPED_TRACE(folder.string());
        const int before = Messages();
        SettingsStore store(SettingsScope::Machine, folder);
        std::string error;
        EXPECT_FALSE(store.Write(kGeneral, "Value", SettingsValue::Int32(1), &error));
        EXPECT_FALSE(store.Write(kGeneral, "Value", SettingsValue::Int32(2)));
        EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
        EXPECT_EQ(Messages(), before + 1);
        EXPECT_NE(LastMessage().find("\"" + folder.string() + "\""), std::string::npos) << LastMessage();
        EXPECT_TRUE(std::filesystem::is_empty(hidden));
    }

    const mode_t old = ::umask(0);
    const auto made = dir.path() / "var" / "lib" / "phonara";
    const bool written = SettingsStore(SettingsScope::Machine, made).Write(kGeneral, "Value", SettingsValue::Int32(3));
    ::umask(old);
    EXPECT_TRUE(written);
    for (const auto& folder : {dir.path() / "var", dir.path() / "var" / "lib", made})
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0755)) << folder;
    EXPECT_EQ(std::filesystem::status(made / "machine.settings").permissions(), std::filesystem::perms(0644));
}

// A machine folder other users may write without the sticky bit (root's, open to all, or writable by a
// group another user is in) is refused by the program, named once: its shared settings are not read,
// nothing in it is written or changed (not even a lock), and root's settings stay as they were. The
// setup is what closes it.
TEST_F(SharedMachineFolder, AMachineFolderOpenToOthersIsRefusedNamedOnceAndLeftAsItIs)
{
    const std::string port = "software\\Zerant\\Environmental\\ASK6104";
    {
        SettingsStore root(SettingsScope::Machine, Machine());
        ASSERT_TRUE(root.Write(port, "Port", SettingsValue::Int32(1)));
    }
    auto snapshot = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(Machine())) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            entries.push_back(entry.path().filename().string() + " " + std::to_string(st.st_ino) + " " +
                              testenv::ReadFileBytes(entry.path()));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const struct {
        const char* what;
        mode_t mode;
        gid_t group;
    } cases[] = {
        {"open to all", 0777, 0},
        {"written by nobody's group", 0775, nobody->pw_gid},
        {"written by nobody's group, set-group-id", 02775, nobody->pw_gid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a run of its own: what the process was told in the case before is forgotten.
        ::unsetenv(("PHONARA_SETTINGS_TOLD_" + std::to_string(::getpid())).c_str());
        ASSERT_EQ(::chown(Machine().c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(Machine().c_str(), c.mode), 0);
        const auto before = snapshot();
        const int messages = Messages();
        SettingsStore root(SettingsScope::Machine, Machine());
        EXPECT_FALSE(root.Read(port, "Port")) << "the folder's settings are not taken";
        std::string error;
        EXPECT_FALSE(root.Write(port, "Port", SettingsValue::Int32(2), &error));
        EXPECT_NE(error.find("other users may write it"), std::string::npos) << error;
        EXPECT_FALSE(root.Write(port, "Baud", SettingsValue::Int32(9600)));
        EXPECT_EQ(Messages(), messages + 1) << "named once";
        EXPECT_NE(LastMessage().find("\"" + Machine().string() + "\" is not used: other users may write it"),
                  std::string::npos)
            << LastMessage();
        EXPECT_EQ(snapshot(), before);
        ASSERT_EQ(::chown(Machine().c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(Machine().c_str(), 0755), 0);
        EXPECT_EQ(SettingsStore(SettingsScope::Machine, Machine()).Read(port, "Port"),
                  SettingsValue::Int32(1));
    }
}

// A machine.settings this user may not read is named unreadable and kept: nothing is set aside, whether
// the user only reads the machine folder (root's) or is the folder's owner (their own installation).
TEST_F(SharedMachineFolder, AnUnreadableSettingsFileIsNamedUnreadableAndKept)
{
    const auto nobodys = dir.path() / "nobodys-machine";
    std::filesystem::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string text = "; Phonara settings\n[software\\Zerant\\Phonara\\General]\n\"Value\"=dword:00000001\n";
    for (const auto& folder : {Machine(), nobodys}) {
        SCOPED_TRACE(folder.string());
        const auto file = folder / "machine.settings";
        testenv::WriteFileBytes(file, text);
        std::filesystem::permissions(file, std::filesystem::perms(0600));
        const int rc = AsNobody([&](ScriptedPrompts& own) {
            SettingsStore store(SettingsScope::Machine, folder, Own());
            store.Read(kGeneral, "Value");
            store.Read(kGeneral, "Other");
            if (own.AskedSoFar().size() != 1)
                return 1;
            const std::string said = own.AskedSoFar()[0].text;
            if (said.find("\"" + file.string() + "\"") == std::string::npos || said.find("unreadable") == std::string::npos)
                return 2;
            return said.find("damaged") == std::string::npos ? 0 : 3;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(testenv::ReadFileBytes(file), text);
        EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder), {}),
                  std::vector<std::filesystem::path>{file});
    }
}

// A write of a value the store already holds leaves the file as it is.
TEST_F(SettingsStoreTest, AWriteThatChangesNothingWritesNothing)
{
    auto store = Open();
    ASSERT_TRUE(store->Write(kGeneral, "A", SettingsValue::Int32(1)));
    struct stat before {};
    ASSERT_EQ(::stat(store->FilePath().c_str(), &before), 0);
    ASSERT_TRUE(store->WriteValues(kGeneral, {{"a", SettingsValue::Int32(1)}}));
    struct stat after {};
    ASSERT_EQ(::stat(store->FilePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_TRUE(store->Write(kGeneral, "A", SettingsValue::Int32(2)));
    ASSERT_EQ(::stat(store->FilePath().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
}

// The settings fuzz target checks the text in memory; here every input of its corpus goes through a
// store on disk: a file taken keeps its values across a write of the store's own, a damaged one is
// set aside and the scope starts from defaults.
TEST_F(SettingsStoreTest, EveryFuzzInputReadsAndWritesThroughTheFiles)
{
    const std::filesystem::path corpus = testenv::SourcePath("tests/fuzz/corpus/settings");
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++inputs;
        const std::string bytes = testenv::ReadFileBytes(entry.path());
        testenv::TempDir folder;
        testenv::WriteFileBytes(folder / "user.settings", bytes);
        const bool taken = SettingsStore::CheckText(bytes);
        const int messagesBefore = Messages();
        SettingsStore store(SettingsScope::User, folder.path());
        auto before = store.Read(kGeneral, "A");
        EXPECT_EQ(Messages() != messagesBefore, !taken) << "a damaged file is reported, a good one not";
        if (!taken) {
            EXPECT_FALSE(before);
            EXPECT_FALSE(std::filesystem::exists(folder / "user.settings")) << "set aside";
        }
        ASSERT_TRUE(store.Write(kGeneral, "Fuzz", SettingsValue::Int32(1)));
        SettingsStore again(SettingsScope::User, folder.path());
        EXPECT_EQ(again.Read(kGeneral, "A"), before);
        EXPECT_EQ(again.Read(kGeneral, "Fuzz"), SettingsValue::Int32(1));
    }
    EXPECT_GT(inputs, 0);
}

// A machine folder below a folder other users may rename or remove entries in (open to all, or, as
// root can arrange, to another user's group with the set-group-id bit) is refused as the temporary
// folder's base is: its settings are not read, nothing is written there, and the folder on the way is
// named once.
TEST_F(SettingsStoreTest, AMachineFolderBelowAFolderOthersMayChangeIsRefused)
{
    struct Case {
        const char* what;
        mode_t mode;
        gid_t group; // -1: the maker's
    };
    std::vector<Case> cases = {{"open to all", 0777, gid_t(-1)}};
    if (::geteuid() == 0)
        cases.push_back({"written by nobody's group, set-group-id", 02775, 65534});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unsetenv(("PHONARA_SETTINGS_TOLD_" + std::to_string(::getpid())).c_str());
        const auto open = dir.path() / ("open" + std::to_string(++n)), machine = open / "machine";
        std::filesystem::create_directories(machine);
        std::filesystem::permissions(machine, std::filesystem::perms(0755));
        testenv::WriteFileBytes(machine / "machine.settings", "");
        ASSERT_EQ(::chown(open.c_str(), uid_t(-1), c.group), 0);
        ASSERT_EQ(::chmod(open.c_str(), c.mode), 0);
        const int before = Messages();
        SettingsStore store(SettingsScope::Machine, machine);
        EXPECT_FALSE(store.Read(kGeneral, "Value"));
        std::string error;
        EXPECT_FALSE(store.Write(kGeneral, "Value", SettingsValue::Int32(1), &error));
        EXPECT_FALSE(store.Write(kGeneral, "Value", SettingsValue::Int32(2)));
        EXPECT_NE(error.find("\"" + open.string() + "\""), std::string::npos) << error;
        EXPECT_EQ(Messages(), before + 1) << "named once";
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked.back().text.find("\"" + open.string() + "\""), std::string::npos) << asked.back().text;
        EXPECT_NE(asked.back().text.find("may be changed by other users"), std::string::npos) << asked.back().text;
        EXPECT_EQ(testenv::ReadFileBytes(machine / "machine.settings"), "");
    }

    // The same for an ordinary user whose own machine folder lies below their own open folder: its
    // owner is still its writer, refused as root is, and not sent to an overlay of their own.
    const passwd* nobody = ::geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (!nobody)
        return; // an ordinary user ran the case above as themselves
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto open = dir.path() / "nobodys-open", machine = open / "machine", own = dir.path() / "nobodys-own";
    for (const auto& folder : {open, machine, own}) {
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const int rc = InChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            return 10;
        ScriptedPrompts told;
        platform::ScopedPrompts scope(told);
        SettingsStore store(SettingsScope::Machine, machine, own);
        std::string error;
        if (store.Read(kGeneral, "Value") || store.Write(kGeneral, "Value", SettingsValue::Int32(1), &error) ||
            store.Write(kGeneral, "Value", SettingsValue::Int32(2)))
            return 1;
        if (error.find("\"" + open.string() + "\"") == std::string::npos || told.AskedSoFar().size() != 1)
            return 2;
        const std::string said = told.AskedSoFar()[0].text;
        return said.find("\"" + open.string() + "\"") != std::string::npos &&
                       said.find("changes to them are not saved") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(std::filesystem::is_empty(machine));
    EXPECT_TRUE(std::filesystem::is_empty(own));
}
