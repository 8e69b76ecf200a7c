/*
 * Exercises the records an install run keeps: one CInstallRecords gathers a log and an uninstall
 * list in memory as calls come in, and WriteInstallLog and WriteUninstallList then put them on
 * disk as INSTALL.LOG and UNINST.LST. Where folders or record files are made, DosPaths maps drive
 * C: onto a fresh temporary folder, so the DOS paths in the calls and the host paths in the checks
 * name the same places. Records appear in the order of the calls, so the expected texts fix that
 * order too. A separate test covers the uninstall entry in the settings store, written by one
 * process and read back by another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/common/install_records.h"
#include "install/common/uninstall_entry.h"
#include "platform/settings_store.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using install::CInstallRecords;
using install::DosPaths;

namespace {

std::string ReadAll(const fs::path& path)
{
    // Binary mode hands over the bytes as they lie on disk, so the CR LF line ends are compared
    // exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // If the file could not be opened nothing is inserted and the result is empty, so a missing
    // file shows up as a mismatch with the expected text.
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(InstallRecords, RunThatInstallsNothingLeavesFiveRecordsAndItsLog)
{
    testenv::TempDir root;
    DosPaths paths(root.path());
    CInstallRecords records;
    records.LogPlatform(2, false, true, true);
    records.LogSetting("WinDir", "C:\\WINDOWS\\");
    records.WriteLogHeader("Demo", install::kGerman);
    // The folder has to be there before the two writes below, which do not create it. Making it
    // also gives the list its MD record.
    ASSERT_EQ(records.MakeFolder(paths, "C:\\DEST\\"), install::FolderResult::Created);
    // The result is the first argument and the flags the second, but the log line shows them the
    // other way round: 0 and 1 here become "0x1 ... = 0x0".
    records.LogVerInstallFile(0, 1, "A.DLL", "A.DLL", "C:\\SRC\\", "C:\\DEST\\");
    records.LogRegistration(true, "C:\\DEST\\A.DLL");
    records.LogRegistration(false, "C:\\DEST\\B.DLL");
    records.LogUnregistration(true, "C:\\DEST\\A.DLL");
    records.LogUnregistration(false, "C:\\DEST\\B.DLL");
    // The log is written before the list, and the CP records stand in that order. The list on disk
    // names UNINST.LST as well, so its own record must be in the text before the file is written.
    ASSERT_TRUE(records.WriteInstallLog(paths, "C:\\DEST\\"));
    // Given without the closing backslash on purpose: the file must still land in DEST, and its
    // record must read C:\DEST\UNINST.LST.
    ASSERT_TRUE(records.WriteUninstallList(paths, "C:\\DEST"));

    const std::string list = "NA Demo\r\nLA German\r\nMD C:\\DEST\\\r\nCP C:\\DEST\\INSTALL.LOG\r\n"
                             "CP C:\\DEST\\UNINST.LST\r\n";
    EXPECT_EQ(ReadAll(root / "DEST" / "UNINST.LST"), list);
    EXPECT_EQ(records.UninstallList(), list);
    EXPECT_EQ(ReadAll(root / "DEST" / "INSTALL.LOG"),
              "PlatFormId=2,Win95=FALSE,WinNT=TRUE,WinNT4=TRUE\r\n"
              "WinDir=C:\\WINDOWS\\\r\n"
              "VerInstallFile(0x1 , C:\\SRC\\A.DLL , C:\\DEST\\A.DLL) = 0x0\r\n"
              "Registered C:\\DEST\\A.DLL\r\n"
              "Failed To Register C:\\DEST\\B.DLL\r\n"
              "Unregistered C:\\DEST\\A.DLL\r\n"
              "Failed To Unregister C:\\DEST\\B.DLL\r\n");
}

TEST(InstallRecords, LanguageWordsAndResultsInLowerCaseHex)
{
    // The number 9 names no language of the table and falls back to English.
    const std::pair<int, const char*> words[] = {{1, "LA English\r\n"}, {2, "LA French\r\n"},
                                                 {3, "LA German\r\n"},  {4, "LA Italian\r\n"},
                                                 {5, "LA Spanish\r\n"}, {9, "LA English\r\n"}};
    for (auto [language, record] : words) {
        // A new object for each language, because headers add to the list and a shared one would
        // still hold the records of the languages before.
        CInstallRecords records;
        records.WriteLogHeader("X", language);
        EXPECT_EQ(records.UninstallList(), std::string("NA X\r\n") + record) << language;
    }
    CInstallRecords records;
    records.LogVerInstallFile(0x1a4, 0, "S", "D", "C:\\", "C:\\D\\");
    EXPECT_EQ(records.InstallLog(), "VerInstallFile(0x0 , C:\\S , C:\\D\\D) = 0x1a4\r\n");
}

// The uninstaller deletes what the list names: a folder that was there before is not the run's, and
// every level the run made is recorded, so that it takes back those and no folder above them.
TEST(InstallRecords, FolderThatExistedIsNotRecordedAndEachMadeLevelIs)
{
    testenv::TempDir root;
    fs::create_directories(root / "Apps" / "Old");
    DosPaths paths(root.path());
    CInstallRecords records;
    // The folder on disk is Apps/Old, so this finds it only if case is ignored. Existed adds no
    // record, which the list check after the next call confirms.
    EXPECT_EQ(records.MakeFolder(paths, "C:\\APPS\\OLD"), install::FolderResult::Existed);
    EXPECT_EQ(records.MakeFolder(paths, "C:\\APPS\\NEW\\SUB"), install::FolderResult::Created);
    // The paths were given without a closing backslash; the records carry one at every level, the
    // parent before its child.
    EXPECT_EQ(records.UninstallList(), "MD C:\\APPS\\NEW\\\r\nMD C:\\APPS\\NEW\\SUB\\\r\n");
    EXPECT_TRUE(fs::is_directory(root / "Apps" / "NEW" / "SUB"));
    // A deeper folder below one that is there now: only its new levels, in the case given.
    EXPECT_EQ(records.MakeFolder(paths, "C:\\apps\\new\\Sub\\one\\Two\\"), install::FolderResult::Created);
    // The levels new and Sub match NEW and SUB on disk, so only one and Two are made. Their
    // records keep the spelling of this call, while the disk keeps NEW/SUB above them.
    EXPECT_EQ(records.UninstallList(), "MD C:\\APPS\\NEW\\\r\nMD C:\\APPS\\NEW\\SUB\\\r\n"
                                       "MD C:\\apps\\new\\Sub\\one\\\r\nMD C:\\apps\\new\\Sub\\one\\Two\\\r\n");
    EXPECT_TRUE(fs::is_directory(root / "Apps" / "NEW" / "SUB" / "one" / "Two"));
}

// Folders are made one level at a time, each 0755 whatever the umask, and only the folder the run
// made gets its MD record. A link of this user's on the way (a home behind a link) is followed; a link
// another user planted, or a folder of another user's, is refused and nothing is made through it.
TEST(InstallRecords, FoldersAreMade0755AndNoOtherUsersLinkOrFolderIsUsed)
{
    testenv::TempDir root;
    fs::create_directories(root / "Apps");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "Apps" / "Mine");
    DosPaths paths(root.path());
    CInstallRecords records;
    // With a umask of 0 nothing is masked away, so a mode of 0755 can only come from the code that
    // makes the folder.
    const mode_t mask = ::umask(0);
    EXPECT_EQ(records.MakeFolder(paths, "C:\\APPS\\NEW\\SUB"), install::FolderResult::Created);
    // MINE matches the link Apps/Mine, so the folder appears in elsewhere, yet its record keeps
    // the DOS path that was asked for.
    EXPECT_EQ(records.MakeFolder(paths, "C:\\APPS\\MINE\\MADE"), install::FolderResult::Created);
    ::umask(mask);
    for (const fs::path& made : {root / "Apps" / "NEW", root / "Apps" / "NEW" / "SUB", root / "elsewhere" / "MADE"}) {
        // lstat looks at the name itself, so a link in place of a made folder would not pass for
        // one.
        struct stat st {};
        ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
        // The mask 07777 takes in the setuid, setgid and sticky bits, so none of these may be set
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0755u) << made;
    }
    EXPECT_EQ(records.UninstallList(),
              "MD C:\\APPS\\NEW\\\r\nMD C:\\APPS\\NEW\\SUB\\\r\nMD C:\\APPS\\MINE\\MADE\\\r\n");
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a link and a folder of nobody's in the installation, which "
                        "only root can make: run as root to act as nobody";
    fs::create_directories(root / "target");
    fs::create_directory_symlink(root / "target", root / "Apps" / "Planted");
    // lchown changes the owner of the link itself; chown would follow it and give away the target
    // folder.
    ASSERT_EQ(::lchown((root / "Apps" / "Planted").c_str(), 65534, 65534), 0);
    fs::create_directories(root / "Theirs");
    ASSERT_EQ(::chown((root / "Theirs").c_str(), 65534, 65534), 0);
    // The three cases are a foreign link as the last part of the path, the same link on the way to
    // a new folder, and a foreign folder as the parent.
    for (const char* folder : {"C:\\APPS\\PLANTED", "C:\\APPS\\PLANTED\\NEW", "C:\\THEIRS\\NEW"}) {
        std::string error;
        EXPECT_EQ(records.MakeFolder(paths, folder, &error), install::FolderResult::Failed) << folder;
        EXPECT_FALSE(error.empty()) << folder;
    }
    EXPECT_TRUE(fs::is_empty(root / "target"));
    EXPECT_TRUE(fs::is_empty(root / "Theirs"));
    // The list is the same as before the refused calls: a failed MakeFolder leaves no record
    // behind.
    EXPECT_EQ(records.UninstallList(),
              "MD C:\\APPS\\NEW\\\r\nMD C:\\APPS\\NEW\\SUB\\\r\nMD C:\\APPS\\MINE\\MADE\\\r\n");
}

TEST(InstallRecords, DosPathsResolveCaseAndRefuseEscapes)
{
    testenv::TempDir root;
    fs::create_directories(root / "Program" / "Data");
    DosPaths paths(root.path());
    // Existing parts take the case found on disk, PROGRAM becoming Program, while NEW.TXT does not
    // exist and keeps the case given.
    EXPECT_EQ(*paths.Map("C:\\PROGRAM\\DATA\\NEW.TXT"), root / "Program" / "Data" / "NEW.TXT");
    EXPECT_EQ(*paths.Map("c:\\"), root.path());
    // Map gives an empty result for a drive that was not mapped, a path that climbs with "..", and
    // a path without a drive letter.
    EXPECT_FALSE(paths.Map("D:\\X"));
    EXPECT_FALSE(paths.Map("C:\\..\\ETC"));
    EXPECT_FALSE(paths.Map("\\NO\\DRIVE"));
}

// A record file that cannot be written is reported, not taken for success.
TEST(InstallRecords, WriteErrorIsReported)
{
    testenv::TempDir root;
    // A folder where the log should go cannot be written over, whoever runs the test.
    fs::create_directories(root / "DEST" / "INSTALL.LOG");
    DosPaths paths(root.path());
    CInstallRecords records;
    std::string error;
    EXPECT_FALSE(records.WriteInstallLog(paths, "C:\\DEST\\", &error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the message of the first failure cannot satisfy the second check.
    error.clear();
    // NOWHERE does not exist, and writing the list fails rather than making the folder.
    EXPECT_FALSE(records.WriteUninstallList(paths, "C:\\NOWHERE\\", &error));
    EXPECT_FALSE(error.empty());
}

TEST(UninstallEntry, SecondInstallReplacesTheEntrySeenByAnotherProcess)
{
    testenv::TempDir folder;
    {
        platform::SettingsStore machine(platform::SettingsScope::Machine, folder.path());
        ASSERT_TRUE(install::WriteUninstallEntry(machine, "Demo", "C:\\OLD\\UNINST.LST"));
        // A value the second install does not write itself: it disappears only if the old entry is
        // removed as a whole and not merely written over.
        ASSERT_TRUE(machine.Write(install::UninstallKey("Demo"), "Stale", platform::SettingsValue::Int32(1)));
        ASSERT_TRUE(install::WriteUninstallEntry(machine, "Demo", "C:\\NEW\\UNINST.LST"));
        EXPECT_FALSE(machine.Read(install::UninstallKey("Demo"), "Stale"));
        std::string error;
        EXPECT_FALSE(install::WriteUninstallEntry(machine, "A\\B", "C:\\X", &error));
    }
    // The store above was closed at the end of its block, so the child opens its own and sees only
    // what reached the folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::SettingsStore machine(platform::SettingsScope::Machine, folder.path());
        // Asked for as "demo" although written as "Demo": the lookup must ignore case.
        auto uninstall = install::ReadUninstallString(machine, "demo");
        auto name = machine.Read(install::UninstallKey("Demo"), "DisplayName");
        bool ok = uninstall == "uninstello C:\\NEW\\UNINST.LST" && name &&
                  *name == platform::SettingsValue::String("Demo");
        // _exit skips the destructors and exit handlers the child inherited from the test process;
        // the exit code carries the verdict to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a child ended by a signal counts as
    // a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The list and the log are never written through a link placed where they go.
TEST(InstallRecords, ALinkWhereTheListGoesIsNotWrittenThrough)
{
    testenv::TempDir root;
    fs::create_directories(root / "DEST");
    std::ofstream(root / "outside") << "someone else's";
    fs::create_symlink(root / "outside", root / "DEST" / "UNINST.LST");
    fs::create_symlink(root / "outside", root / "DEST" / "INSTALL.LOG");
    DosPaths paths(root.path());
    CInstallRecords records;
    std::string error;
    EXPECT_FALSE(records.WriteUninstallList(paths, "C:\\DEST\\", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(records.WriteInstallLog(paths, "C:\\DEST\\", &error));
    EXPECT_EQ(testenv::ReadFileBytes(root / "outside"), "someone else's");
    // A plain file there is replaced as before.
    fs::remove(root / "DEST" / "UNINST.LST");
    // The old text is longer than the new list, so any part of it left at the end would break the
    // comparison below.
    std::ofstream(root / "DEST" / "UNINST.LST") << "an older list, longer than the new one";
    ASSERT_TRUE(records.WriteUninstallList(paths, "C:\\DEST\\"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "UNINST.LST"), records.UninstallList());
}
