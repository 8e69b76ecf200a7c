#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <sys/stat.h>

#include "install/setup/file_copier.h"
#include "tests/install/version_fixture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;
using installtest::ProgramFile;
using installtest::VersionFixture;

namespace {

// A file that cannot be opened gives an empty vector, so a missing destination shows up as a
// failed comparison rather than an exception.
std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Opening truncates an existing file but leaves its permission bits alone. The stream closes
    // on return, so the bytes are on disk before the copier looks.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds a program image whose fourth version field is the given number; Program(1) reads back as
// 00002,00000,00000,00001, the other fields coming from the fixture. The tests compare files with
// a fresh call, so equal arguments must give equal bytes.
std::vector<std::uint8_t> Program(std::uint16_t last, std::uint16_t language = 0x0407)
{
    VersionFixture f;
    f.version[3] = last;
    f.language = language;
    return ProgramFile(f);
}

// Cuts the final CR LF, then takes what follows the last remaining one: "a\r\nb\r\n" becomes
// "a\r\nb", the break is at 1, and the text from 3 is "b". The log must hold at least one finished
// line, because on an empty log size() - 2 wraps around and resize throws.
std::string LastLogLine(const CInstallRecords& records)
{
    std::string log = records.InstallLog();
    log.resize(log.size() - 2);
    return log.substr(log.rfind("\r\n") == std::string::npos ? 0 : log.rfind("\r\n") + 2);
}

// The member order matters: paths needs root, and copier is built from records, paths, ui and
// installer, so it has to be declared after them.
class FileCopying : public ::testing::Test {
protected:
    FileCopying() : paths(root.path()), copier(records, paths, ui, installer)
    {
        fs::create_directories(root / "SRC");
        fs::create_directories(root / "DEST");
    }
    fs::path Src(const std::string& name) { return root / "SRC" / name; }
    fs::path Dest(const std::string& name) { return root / "DEST" / name; }
    int Copy(const std::string& name, std::uint32_t flags = 0)
    {
        // The source folder is passed without a closing backslash and the destination with one;
        // the expected log paths hold a single separator in both cases.
        return copier.CopySetupFile("C:\\SRC", "C:\\DEST\\", name, name, flags);
    }

    testenv::TempDir root;
    DosPaths paths;
    CInstallRecords records;
    ScriptedInstallerUi ui;
    DiskFileInstaller installer;
    CFileCopier copier;
};

} // namespace

TEST_F(FileCopying, NewFileIsInstalledLoggedAndRecorded)
{
    WriteBytes(Src("A.DLL"), Program(1));
    // Gives the source a mode that a plainly created file would not get, so the check below shows
    // that the copy carries the permissions over.
    chmod(Src("A.DLL").c_str(), 0755);
    EXPECT_EQ(Copy("A.DLL"), 1);
    EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(1));
    EXPECT_EQ(fs::status(Dest("A.DLL")).permissions() & fs::perms::all, fs::perms(0755));
    // The destination's version is empty because no file was there before the copy. The 0x0 after
    // the equals sign is the installer's answer for success.
    EXPECT_EQ(records.InstallLog(), "Src = C:\\SRC\\A.DLL Version=00002,00000,00000,00001\r\n"
                                    "Dest= C:\\DEST\\A.DLL Version=\r\n"
                                    "VerInstallFile(0x0 , C:\\SRC\\A.DLL , C:\\DEST\\A.DLL) = 0x0\r\n");
    EXPECT_EQ(records.UninstallList(), "CP C:\\DEST\\A.DLL\r\n");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "DEST"), fs::directory_iterator()), 1);
}

// Kept files are not this run's: the uninstaller must not delete them.
TEST_F(FileCopying, KeptFilesAreLoggedButNotRecorded)
{
    struct Case {
        std::uint16_t source, installed;
        std::uint32_t flags;
        const char* lastLog;
    };
    // In the first case the source is older (0 against 1) and is kept out without any flag. In the
    // second it is newer (5 against 1), so only kCopyKeepExisting can be what preserves the
    // installed file, and the log line gives no version reason.
    const Case cases[] = {
        {0, 1, 0,
         "Kept existing file C:\\DEST\\A.DLL because it is a later version than source file C:\\SRC\\A.DLL"},
        {5, 1, kCopyKeepExisting, "Kept existing file C:\\DEST\\A.DLL"},
    };
    for (const auto& c : cases) {
        // Assigns in place, so the copier goes on writing to the same object and each case starts
        // with an empty log and list.
        records = CInstallRecords();
        WriteBytes(Src("A.DLL"), Program(c.source));
        WriteBytes(Dest("A.DLL"), Program(c.installed));
        EXPECT_EQ(Copy("A.DLL", c.flags), 1);
        EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(c.installed));
        EXPECT_EQ(LastLogLine(records), c.lastLog);
        EXPECT_EQ(records.UninstallList(), "");
    }
    // A newer source replaces, and flag 1 leaves it out of the list.
    WriteBytes(Src("A.DLL"), Program(9));
    EXPECT_EQ(Copy("A.DLL", kCopyNoRecord), 1);
    EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(9));
    EXPECT_EQ(records.UninstallList(), "");
}

TEST_F(FileCopying, AnotherLanguageIsReplacedOnlyWhenTheUserSaysYes)
{
    WriteBytes(Src("A.DLL"), Program(1, 0x0409));
    WriteBytes(Dest("A.DLL"), Program(1, 0x0407));
    // No answer is queued, so the question does not get a yes. Keeping the old file still counts
    // as success, but nothing is entered for the uninstaller.
    EXPECT_EQ(Copy("A.DLL"), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "C:\\DEST\\A.DLL exsists already but with a differnt language - Do you want to overwrite it?");
    EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(1, 0x0407));
    EXPECT_EQ(records.UninstallList(), "");

    ui.answers.push_back(platform::IDYES);
    EXPECT_EQ(Copy("A.DLL"), 1);
    EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(1, 0x0409));
    EXPECT_EQ(records.UninstallList(), "CP C:\\DEST\\A.DLL\r\n");
    // Even after the yes, the first attempt runs without force and reports 0x8 for the language
    // difference; only then does a second attempt with flag 0x1 install the file.
    EXPECT_NE(records.InstallLog().find("VerInstallFile(0x0 , C:\\SRC\\A.DLL , C:\\DEST\\A.DLL) = 0x8\r\n"
                                        "VerInstallFile(0x1 , C:\\SRC\\A.DLL , C:\\DEST\\A.DLL) = 0x0\r\n"),
              std::string::npos)
        << records.InstallLog();
}

// The forced second attempt counts only when it installed the file.
TEST_F(FileCopying, ForcedAttemptIsJudgedLikeTheFirst)
{
    WriteBytes(Src("A.DLL"), Program(1, 0x0409));
    WriteBytes(Dest("A.DLL"), Program(1, 0x0407));
    // The language question is still answered with yes, but the forced attempt then meets a
    // read-only file and returns 0x40. The copy must fail with 0 and leave the old bytes and the
    // list untouched.
    chmod(Dest("A.DLL").c_str(), 0444);
    ui.answers.push_back(platform::IDYES);
    EXPECT_EQ(Copy("A.DLL"), 0);
    EXPECT_EQ(ReadBytes(Dest("A.DLL")), Program(1, 0x0407));
    EXPECT_EQ(records.UninstallList(), "");
    EXPECT_EQ(ui.messages.back(), "C:\\DEST\\A.DLL is read only - Cannot overwrite");
    EXPECT_EQ(LastLogLine(records), "VerInstallFile(0x1 , C:\\SRC\\A.DLL , C:\\DEST\\A.DLL) = 0x40");
}

TEST_F(FileCopying, CompressedProgramInstallsExpandedAndItsCompanionGivesTheVersion)
{
    std::vector<std::uint8_t> original = Program(3);
    // Pads the program with a long run of one character, which gives the compressor something to
    // shorten.
    original.resize(5000, 'x');
    WriteBytes(root / "SRC" / "TOOL.EXE", original);
    ASSERT_EQ(
        std::system(("cd " + (root / "SRC").string() + " && mscompress TOOL.EXE >/dev/null 2>&1").c_str()),
        0);
    // The compressor appends an underscore to the full name, while the setup name replaces the
    // last letter of the extension. The plain file is removed next, so the installed bytes can
    // only come from expanding TOOL.EX_.
    fs::rename(Src("TOOL.EXE_"), Src("TOOL.EX_"));
    fs::remove(Src("TOOL.EXE"));
    chmod(Src("TOOL.EX_").c_str(), 0755);
    // The companion's version has a dot and two fields, unlike the program's own
    // 00002,00000,00000,00003, so the log line checked below shows which of the two was used.
    std::ofstream(Src("TOOL.VER")) << "VERSION_INFO,00002.00001,0407\r\n";
    EXPECT_EQ(copier.CopySetupFile("C:\\SRC\\", "C:\\DEST\\", "TOOL.EX_", "TOOL.EXE", 0), 1);
    EXPECT_EQ(ReadBytes(Dest("TOOL.EXE")), original);
    EXPECT_TRUE((fs::status(Dest("TOOL.EXE")).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_NE(records.InstallLog().find("Src = C:\\SRC\\TOOL.EX_ Version=00002.00001\r\n"),
              std::string::npos);
}

TEST_F(FileCopying, FailuresStopWithTheirMessage)
{
    // A damaged compressed file.
    std::vector<std::uint8_t> damaged = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33,
                                         'A', 0,   100, 0,   0,    0,    0xFF};
    WriteBytes(Src("B.EX_"), damaged);
    EXPECT_EQ(Copy("B.EX_"), 0);
    // A write-protected destination.
    WriteBytes(Src("C.TXT"), {'n', 'e', 'w'});
    WriteBytes(Dest("C.TXT"), {'o', 'l', 'd'});
    chmod(Dest("C.TXT").c_str(), 0444);
    EXPECT_EQ(Copy("C.TXT"), 0);
    EXPECT_EQ(ReadBytes(Dest("C.TXT")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A registration that fails is a failure.
    WriteBytes(Src("D.DLL"), Program(1));
    copier.SetRegisterServer([](const std::string&) { return Registration::Failed; });
    EXPECT_EQ(Copy("D.DLL", kCopyRegister), 0);
    EXPECT_EQ(LastLogLine(records), "Failed To Register C:\\DEST\\D.DLL");
    // Succeeds only for the full DOS path of the destination, which also proves what path the
    // copier hands to the registration callback.
    copier.SetRegisterServer([](const std::string& path) {
        return path == "C:\\DEST\\D.DLL" ? Registration::Registered : Registration::Failed;
    });
    EXPECT_EQ(Copy("D.DLL", kCopyRegister), 1);
    EXPECT_EQ(LastLogLine(records), "Registered C:\\DEST\\D.DLL");

    // The whole list is compared, so the failed registration of D.DLL must show up in the return
    // value and the log without raising a message.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"C:\\SRC\\B.EX_: (compressed file) is corrupted",
                                                     "C:\\DEST\\C.TXT is read only - Cannot overwrite"}));
    copier.SetLanguage(kGerman);
    EXPECT_EQ(Copy("C.TXT"), 0);
    EXPECT_EQ(ui.messages.back(), "C:\\DEST\\C.TXT ist schreibgeschützt - Kein Überschreiben möglich");
}

TEST_F(FileCopying, MissingSourceAsksAbortRetryIgnore)
{
    // Retry looks for the file again and, as it is still missing, asks a second time; ignore then
    // ends with 1. Together with the later abort, which gives 0, that makes three messages.
    ui.answers = {platform::IDRETRY, platform::IDIGNORE};
    EXPECT_EQ(Copy("GONE.TXT"), 1);
    ui.answers = {platform::IDABORT};
    EXPECT_EQ(Copy("GONE.TXT"), 0);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0],
              "Error occurred while attempting to copy file.  Could not locate file:C:\\SRC\\GONE.TXT");
    EXPECT_EQ(records.InstallLog(), "");
    EXPECT_EQ(records.UninstallList(), "");
}

TEST_F(FileCopying, PercentageCountsBytesOfOtherFolders)
{
    WriteBytes(Src("P.BIN"), std::vector<std::uint8_t>(300, 1));
    WriteBytes(Src("Q.BIN"), std::vector<std::uint8_t>(700, 2));
    copier.SetTotalBytes(1000);
    EXPECT_EQ(Copy("P.BIN"), 1);
    EXPECT_EQ(Copy("Q.BIN"), 1);
    // Each copy shows the percentage before and after it: 300 of 1000 bytes is 30%, and the second
    // file starts from there and ends at 1000 of 1000.
    EXPECT_EQ(ui.percents, (std::vector<std::string>{"0%", "30%", "30%", "100%"}));
    EXPECT_EQ(ui.waited, 1500);
    EXPECT_FALSE(ui.open);
    // Copying within one folder does not count; appending does.
    EXPECT_EQ(copier.CopySetupFile("C:\\SRC\\", "C:\\SRC\\", "P.BIN", "P2.BIN", 0), 1);
    EXPECT_EQ(copier.CopiedBytes(), 1000u);
    EXPECT_EQ(copier.AppendFile("C:\\SRC\\", "C:\\DEST\\", "P.BIN", "Q.BIN"), 1);
    EXPECT_EQ(fs::file_size(Dest("Q.BIN")), 1000u);
    // The append adds the 300 bytes of P.BIN to the earlier 1000, so the count may pass the total
    // that was set.
    EXPECT_EQ(copier.CopiedBytes(), 1300u);

    // A total of zero gives 100% instead of a division by zero. Halves round up (0.5% becomes 1%,
    // 0.4% becomes 0%), values above 100 are not capped, and the last row would overflow if the
    // multiplication by 100 were done in 32 bits.
    const std::tuple<std::uint32_t, std::uint32_t, const char*> percents[] = {
        {0, 0, "100%"},
        {5, 1000, "1%"},
        {4, 1000, "0%"},
        {1300, 1000, "130%"},
        {4294967295u, 4294967295u, "100%"}};
    for (auto [copied, total, text] : percents)
        EXPECT_EQ(PercentText(copied, total), text) << copied << "/" << total;
}

namespace {

// Answers the language question after swapping a folder of the installation for a link.
class SwappingUi : public ScriptedInstallerUi {
public:
    int MessageBox(const std::string& text, unsigned style) override
    {
        // The callback is emptied before it runs, so a further question would not repeat the swap.
        // It runs before the answer is returned, which places the change between the copier's
        // question and its write.
        if (swap)
            std::exchange(swap, {})();
        return ScriptedInstallerUi::MessageBox(text, style);
    }
    std::function<void()> swap;
};

} // namespace

// A folder of the installation swapped for a link while the question is up is refused, not written
// through.
TEST(FileCopyingSwap, AFolderSwappedForALinkDuringTheQuestionIsNotWrittenThrough)
{
    testenv::TempDir root;
    DosPaths paths(root.path());
    CInstallRecords records;
    SwappingUi ui;
    DiskFileInstaller installer;
    CFileCopier copier(records, paths, ui, installer);
    copier.SetTargetFolder("C:\\DEST\\");
    fs::create_directories(root / "SRC");
    fs::create_directories(root / "DEST" / "SUB");
    fs::create_directories(root / "elsewhere");
    WriteBytes(root / "SRC" / "A.DLL", Program(1, 0x0409));
    WriteBytes(root / "DEST" / "SUB" / "A.DLL", Program(1, 0x0407));
    // Holds the same old program as the real folder, so a write through the link would be visible
    // as changed bytes.
    WriteBytes(root / "elsewhere" / "A.DLL", Program(1, 0x0407));
    ui.swap = [&] {
        fs::rename(root / "DEST" / "SUB", root / "DEST" / "OLDSUB");
        fs::create_directory_symlink(root / "elsewhere", root / "DEST" / "SUB");
    };
    ui.answers.push_back(platform::IDYES);
    EXPECT_EQ(copier.CopySetupFile("C:\\SRC", "C:\\DEST\\SUB\\", "A.DLL", "A.DLL", 0), 0);
    // Only the language question appears; the refusal itself is reported through FailureReason
    // instead of a second message.
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(copier.FailureReason().find("link"), std::string::npos) << copier.FailureReason();
    EXPECT_EQ(ReadBytes(root / "elsewhere" / "A.DLL"), Program(1, 0x0407));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "elsewhere"), fs::directory_iterator()), 1);
    EXPECT_EQ(records.UninstallList(), "");
}

namespace {

// A file installer that gives scripted answers and keeps the flags it was called with.
class AnsweringInstaller : public FileInstaller {
public:
    // Hands out the queued answers from the front and touches no file. Once they run out it
    // returns 0, which the copier takes as installed.
    std::uint32_t Install(std::uint32_t flags, const fs::path&, int, const std::string&, std::string*) override
    {
        calls.push_back(flags);
        std::uint32_t answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::uint32_t> answers;
    std::vector<std::uint32_t> calls;
};

} // namespace

// The installer's answer is judged in order: installed, source older, another language (installed by
// force), then the failures; an older source stays out even when its language differs too.
TEST(FileCopyingAnswers, AreJudgedInTheirOrder)
{
    struct Case {
        std::vector<std::uint32_t> answers;
        int result;
        std::vector<std::uint32_t> calls;
        const char* list;
    };
    // A source reported as older ends after one call with result 1 and no list entry, whatever
    // other bit is set. The language bit leads to a second call with kInstallForce, even beside
    // the write-protected bit, while write protection alone fails with 0. No yes is queued and no
    // destination file exists, so the forced call follows from the installer's answer alone.
    const Case cases[] = {
        {{kInstallSourceOld | kInstallDiffLanguage}, 1, {0}, ""},
        {{kInstallSourceOld | kInstallWriteProtected}, 1, {0}, ""},
        {{kInstallDiffLanguage, 0}, 1, {0, kInstallForce}, "CP C:\\DEST\\A.TXT\r\n"},
        {{kInstallDiffLanguage | kInstallWriteProtected, 0}, 1, {0, kInstallForce}, "CP C:\\DEST\\A.TXT\r\n"},
        {{kInstallWriteProtected}, 0, {0}, ""},
    };
    for (const auto& c : cases) {
        testenv::TempDir root;
        fs::create_directories(root / "SRC");
        fs::create_directories(root / "DEST");
        std::ofstream(root / "SRC" / "A.TXT") << "new";
        DosPaths paths(root.path());
        CInstallRecords records;
        ScriptedInstallerUi ui;
        AnsweringInstaller installer;
        installer.answers = c.answers;
        CFileCopier copier(records, paths, ui, installer);
        // Here the destination folder has no closing backslash, and the list must still show
        // C:\DEST\A.TXT.
        EXPECT_EQ(copier.CopySetupFile("C:\\SRC", "C:\\DEST", "A.TXT", "A.TXT", 0), c.result) << c.answers[0];
        EXPECT_EQ(installer.calls, c.calls) << c.answers[0];
        EXPECT_EQ(records.UninstallList(), c.list) << c.answers[0];
    }
}

// What the copy reads of a file, by its DOS path.
TEST_F(FileCopying, FileQueriesByDosPath)
{
    WriteBytes(Src("A.DLL"), Program(7, 0x040C));
    // The content is plain text with no version data of its own, so the version and language
    // expected for TOOL.EX_ can only come from TOOL.VER, whose 0407 is read as hexadecimal.
    std::ofstream(Src("TOOL.EX_")) << "compressed";
    std::ofstream(Src("TOOL.VER")) << "VERSION_INFO,00002.00001,0407\r\n";
    std::ofstream(Src("README.TXT")) << "12345";
    EXPECT_EQ(copier.GetFileVersionText("C:\\SRC\\A.DLL"), "00002,00000,00000,00007");
    EXPECT_EQ(copier.GetFileLanguage("C:\\SRC\\A.DLL"), 0x040C);
    EXPECT_EQ(copier.GetFileVersionText("C:\\SRC\\TOOL.EX_"), "00002.00001");
    EXPECT_EQ(copier.GetFileLanguage("C:\\SRC\\TOOL.EX_"), 0x0407);
    EXPECT_EQ(copier.GetFileVersionText("C:\\SRC\\README.TXT"), "");
    EXPECT_EQ(copier.GetFileLanguage("C:\\SRC\\README.TXT"), 0);
    EXPECT_TRUE(copier.FileExists("C:\\SRC\\README.TXT"));
    EXPECT_FALSE(copier.FileExists("C:\\SRC\\NONE.TXT"));
    EXPECT_FALSE(copier.FileExists("C:\\SRC"));
    EXPECT_EQ(copier.GetFileLength("C:\\SRC\\README.TXT"), 5u);
    // A missing file and a folder both give length 0, the same as an empty file, so callers need
    // FileExists to tell them apart.
    EXPECT_EQ(copier.GetFileLength("C:\\SRC\\NONE.TXT"), 0u);
    EXPECT_EQ(copier.GetFileLength("C:\\SRC"), 0u);
    // A file this user cannot open for reading has no length either.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account, which only root can act as: run as root to act as nobody";
    std::ofstream(Src("SECRET.TXT")) << "12345";
    fs::permissions(Src("SECRET.TXT"), fs::perms::none, fs::perm_options::replace);
    // The other account must be able to pass through both folders; otherwise SECRET.TXT would be
    // out of reach because of its folder and not its own mode. README.TXT reading as 5 in the
    // check below confirms that the folders are open.
    for (const fs::path& folder : {root.path(), root / "SRC"})
        fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    // The callback returns 0 when all three checks hold and 1 otherwise, and that value is what
    // RunAsUser is expected to give back.
    EXPECT_EQ(testenv::RunAsUser(65534, [&] {
                  return copier.GetFileLength("C:\\SRC\\SECRET.TXT") == 0 && !copier.FileExists("C:\\SRC\\SECRET.TXT") &&
                                 copier.GetFileLength("C:\\SRC\\README.TXT") == 5
                             ? 0
                             : 1;
              }),
              0);
}
