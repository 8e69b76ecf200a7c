/*
 * Checks how DOS-style names become paths on a case-sensitive disk, and which folder stands for a
 * drive letter. Names are matched against the entries that exist; a drive comes from its variable,
 * else from the user settings, else, for C, from a folder made under XDG_DATA_HOME. A folder that
 * is refused is reported through the prompts in force, so those tests install scripted ones before
 * the first lookup. The process's own temporary folder is checked as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object and then puts the earlier state back.
// Several in one scope are undone in reverse order, so the same name may be nested.
class PathsScopedEnv {
public:
    PathsScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // Copied before setenv, which may overwrite or release the text getenv points to.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~PathsScopedEnv()
    {
        // A variable that was not set is removed again rather than left empty, since the two
        // states can mean different things to the code that reads it.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Keeps the pointer, not a copy: the name must outlive the object, as the string literals
    // passed here do.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(Paths, LetterCaseIsResolvedAgainstTheDisk)
{
    testenv::TempDir dir;
    fs::create_directories(dir / "Data" / "Sub");
    testenv::WriteFileBytes(dir.path() / "Data" / "Sub" / "Result.TXT", "x");
    // Two names that differ in case alone, which needs a case-sensitive file system.
    fs::create_directories(dir / "twin");
    fs::create_directories(dir / "Twin");

    // Each part is matched by itself. In "DATA/NEW/FILE.TXT" the first part is found as "Data",
    // while NEW does not exist, so it and what follows keep their spelling. "." and ".." stay in
    // the path, as does a closing slash. For "TWIN" both folders match without case, and "Twin"
    // wins because T (0x54) sorts before t (0x74).
    const std::pair<std::string, std::string> cases[] = {
        {"DATA/SUB/RESULT.TXT", "Data/Sub/Result.TXT"},
        {"data/sub/result.txt", "Data/Sub/Result.TXT"},
        {"Data/Sub/Result.TXT", "Data/Sub/Result.TXT"},
        {"DATA/NEW/FILE.TXT", "Data/NEW/FILE.TXT"}, // new names stay as given
        {"DATA/SUB/", "Data/Sub/"},
        {"DATA/./SUB/../SUB/RESULT.TXT", "Data/./Sub/../Sub/Result.TXT"},
        {"twin", "twin"}, // the exact spelling wins
        {"TWIN", "Twin"}, // else the first in byte order
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(platform::ResolvePathCase(dir.path() / given), dir.path() / expected) << given;
    // An empty path stays empty and does not turn into the current folder.
    EXPECT_EQ(platform::ResolvePathCase(""), fs::path());
}

TEST(Paths, DosDrivePathsMapToConfiguredFolders)
{
    testenv::TempDir dir;
    fs::create_directories(dir / "c" / "ZR37XX");
    fs::create_directories(dir / "d");
    PathsScopedEnv driveC("PHONARA_DRIVE_C", (dir / "c").string());
    // Drive D is mapped through the settings and drive C through its variable, so both sources are
    // tried in one test.
    ASSERT_TRUE(platform::SettingsStore::ForScope(platform::SettingsScope::User)
                    .Write("software\\Zerant\\Phonara\\Drives", "D",
                           platform::SettingsValue::String((dir / "d").string())));

    // The existing folder gets its spelling from the disk; the log file does not exist and keeps
    // the one given.
    EXPECT_EQ(platform::MapDosPath("C:\\zr37xx\\SOUNDREC.LOG"), dir / "c" / "ZR37XX" / "SOUNDREC.LOG");
    // One file name in the root of the drive: that it begins like the folder ZR37XX must not split
    // it.
    EXPECT_EQ(platform::MapDosPath("c:\\ZR37XXSoundRec.log"), dir / "c" / "ZR37XXSoundRec.log");
    // A leading backslash without a drive letter means drive C.
    EXPECT_EQ(platform::MapDosPath("\\ZR37XX"), dir / "c" / "ZR37XX");
    EXPECT_EQ(platform::MapDosPath("d:\\DATA\\A.PHN"), dir / "d" / "DATA" / "A.PHN");
    EXPECT_EQ(platform::MapDosPath("E:\\DATA"), std::nullopt);
    // Without a drive or a leading backslash the path stays relative, and just its separators
    // change.
    EXPECT_EQ(platform::MapDosPath("SUB\\FILE.TXT"), fs::path("SUB/FILE.TXT"));
}

TEST(Paths, DriveCHasAFolderEvenUnconfigured)
{
    testenv::TempDir dir;
    PathsScopedEnv data("XDG_DATA_HOME", dir.path().string());
    auto folder = platform::DriveFolder('c');
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir / "phonara" / "drive_c");
    // The test never makes this folder, so the lookup has to create it, parents included.
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_EQ(platform::DriveFolder('Q'), std::nullopt);
    EXPECT_EQ(platform::DriveFolder('1'), std::nullopt);
}

// A drive variable is taken only when it names a folder of this user's in full; otherwise the drive
// goes on as if it were not set (the settings' mapping, else drive C's own folder), and the user is
// told once why, the variable named.
TEST(Paths, ADriveVariableThatIsNotTheUsersOwnFolderIsNotTaken)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    testenv::TempDir dir;
    PathsScopedEnv data("XDG_DATA_HOME", dir.path().string());
    fs::create_directories(dir / "d");
    fs::create_directories(dir / "open");
    // Set explicitly, because the umask would take write bits away from a newly created folder.
    fs::permissions(dir / "open", fs::perms(0777));
    ASSERT_TRUE(platform::SettingsStore::ForScope(platform::SettingsScope::User)
                    .Write("software\\Zerant\\Phonara\\Drives", "D",
                           platform::SettingsValue::String((dir / "d").string())));
    PathsScopedEnv driveC("PHONARA_DRIVE_C", "relative/c");
    PathsScopedEnv driveD("PHONARA_DRIVE_D", "relative/d");
    PathsScopedEnv driveE("PHONARA_DRIVE_E", (dir / "open").string());
    // A folder of the user's own below a folder others may rename entries in: open to all, or (as root
    // can arrange) written by another user's group with the set-group-id bit.
    fs::create_directories(dir / "open" / "f");
    // The folder itself is closed to others, so a refusal can come from its parent alone: whoever
    // may write there could rename "f" and put another folder in its place.
    fs::permissions(dir / "open" / "f", fs::perms(0700));
    PathsScopedEnv driveF("PHONARA_DRIVE_F", (dir / "open" / "f").string());
    fs::create_directories(dir / "group" / "g");
    fs::permissions(dir / "group" / "g", fs::perms(0700));
    PathsScopedEnv driveG("PHONARA_DRIVE_G", (dir / "group" / "g").string());
    struct Case {
        char letter;
        std::optional<fs::path> folder;
        std::string named; // the reason given names this
    };
    // C falls back to its own folder and D to the settings, while E and F have nothing to fall
    // back to. The small d also shows that the message names the variable with a capital.
    std::vector<Case> cases = {
        {'C', dir / "phonara" / "drive_c", "\"relative/c\" is not a folder given in full"},
        {'d', dir / "d", "\"relative/d\""},
        {'E', std::nullopt, (dir / "open").string()},
        {'F', std::nullopt, "\"" + (dir / "open").string() + "\" may be changed by other users"},
    };
    if (::geteuid() == 0) {
        // uid_t(-1) leaves the owner as it is, so the group is the one thing that changes.
        ASSERT_EQ(::chown((dir / "group").c_str(), uid_t(-1), 65534), 0); // nobody's group
        // Mode 02775 lets the group write but not all others, so G is refused for its group.
        ASSERT_EQ(::chmod((dir / "group").c_str(), 02775), 0);
        cases.push_back({'G', std::nullopt, "\"" + (dir / "group").string() + "\" may be changed by other users"});
    } else {
        std::printf("note: a drive below a folder of another account's group is not tried: only root can "
                    "give one (run as root to give it nobody's group)\n");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const std::size_t before = prompts.AskedSoFar().size();
        // The second run must give the same folder without asking again: the count grows by one
        // for both runs together.
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(platform::DriveFolder(c.letter), c.folder);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), before + 1) << "told once";
        const std::string variable = std::string("PHONARA_DRIVE_") + char(std::toupper(c.letter));
        EXPECT_NE(asked.back().text.find("The variable " + variable + " is not used"), std::string::npos)
            << asked.back().text;
        EXPECT_NE(asked.back().text.find(c.named), std::string::npos) << asked.back().text;
    }
    // A refused relative path must not be created below the working folder either.
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_EQ(platform::MapDosPath("C:\\REC\\A.WAV"), dir / "phonara" / "drive_c" / "REC" / "A.WAV");

    // A drive the user settings map is held to the same rule: the same folder below a folder open to
    // all is refused there too, said once, the setting named; nothing is read from it.
    fs::create_directories(dir / "open" / "h");
    fs::permissions(dir / "open" / "h", fs::perms(0700));
    // The file does exist, so the empty result below cannot come from a missing file.
    testenv::WriteFileBytes(dir / "open" / "h" / "LOGO.WMF", "planted");
    ASSERT_TRUE(platform::SettingsStore::ForScope(platform::SettingsScope::User)
                    .Write("software\\Zerant\\Phonara\\Drives", "H",
                           platform::SettingsValue::String((dir / "open" / "h").string())));
    const std::size_t before = prompts.AskedSoFar().size();
    // Both calls refuse the drive, yet they share one message.
    EXPECT_EQ(platform::MapDosPath("H:\\LOGO.WMF"), std::nullopt);
    EXPECT_EQ(platform::DriveFolder('h'), std::nullopt);
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), before + 1) << "told once";
    // rfind from position 0 finds the text at the very start or not at all.
    EXPECT_EQ(asked.back().text.rfind("The user setting \"Drives\" \"H\" is not used for drive H: ", 0), 0u)
        << asked.back().text;
    EXPECT_NE(asked.back().text.find("\"" + (dir / "open").string() + "\" may be changed by other users"),
              std::string::npos)
        << asked.back().text;
}

TEST(Paths, TemporaryFoldersArePrivateToTheProcess)
{
    const fs::path& mine = platform::ProcessTempFolder();
    // The same object comes back, so the process keeps to one folder.
    EXPECT_EQ(&mine, &platform::ProcessTempFolder());
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The same prefix twice must still give two different folders.
    auto a = platform::MakeTempFolder("download-");
    auto b = platform::MakeTempFolder("download-");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), mine);
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_TRUE(fs::is_empty(a));
}

// A drive setting is quoted with its control characters escaped: nothing of it acts on a terminal or
// turns the text of the message around.
TEST(Paths, ADriveSettingIsQuotedWithItsControlCharactersEscaped)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    testenv::TempDir dir;
    PathsScopedEnv data("XDG_DATA_HOME", dir.path().string());
    // The literal is split after \x9b and \xae because the 2 and the f that follow are hex digits
    // and would be read into the escape. In UTF-8, C2 9B is U+009B and E2 80 AE is U+202E, which
    // reverses the direction of text.
    ASSERT_TRUE(platform::SettingsStore::ForScope(platform::SettingsScope::User)
                    .Write("software\\Zerant\\Phonara\\Drives", "K",
                           platform::SettingsValue::String("rel\x1b]0;owned\x07\xc2\x9b"
                                                           "2J\xe2\x80\xae"
                                                           "fdp")));
    EXPECT_EQ(platform::DriveFolder('K'), std::nullopt);
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The user setting \"Drives\" \"K\" is not used for drive K: "
                             "\"rel\\x1B]0;owned\\x07\\u009B2J\\u202Efdp\" is not a folder given in full.");
}
