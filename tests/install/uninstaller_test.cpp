#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/common/scripted_program_manager.h"
#include "install/common/uninstall_entry.h"
#include "install/uninstall/uninstall_list.h"
#include "install/uninstall/uninstall_program.h"
#include "install/uninstall/uninstaller.h"
#include "platform/prompts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;

namespace {

class ScriptedUninstallUi : public UninstallUi {
public:
    int MessageBox(const std::string& text, unsigned) override
    {
        messages.push_back(text);
        return platform::IDOK;
    }
    bool Confirm(int templateId, const std::string& text) override
    {
        shownTemplate = templateId;
        confirmText = text;
        if (whileAsking)
            whileAsking();
        return confirm;
    }
    std::vector<std::string> messages;
    int shownTemplate = 0;
    std::string confirmText;
    bool confirm = true;
    std::function<void()> whileAsking; // what happens while the question is up
};

// Takes unregistrations: what the module loaded holds, and whether the module's installed file was
// still there; a module holding "refuses" refuses.
class RecordingRegistrar : public ServerRegistrar {
public:
    explicit RecordingRegistrar(fs::path installed) : m_installed(std::move(installed)) {}
    RegistrarCall Call(const fs::path& module, bool unregister) override
    {
        const std::string bytes = testenv::ReadFileBytes(module);
        calls.push_back((unregister ? "unregister " : "register ") + bytes +
                        (fs::exists(m_installed / bytes) ? " (there)" : " (gone)"));
        return bytes == "refuses" ? RegistrarCall::Refused : RegistrarCall::Done;
    }
    std::vector<std::string> calls;

private:
    fs::path m_installed;
};

// An installation in C:\PROG\APP of a temporary drive C, made by hand as the setup would leave it.
class Uninstall : public ::testing::Test {
protected:
    Uninstall() : paths(root / "C"), machine(platform::SettingsScope::Machine, root / "machine")
    {
        for (const char* folder : {"C/PROG/APP/DATA/DEEP", "C/PROG/APP/USER", "C/WINDOWS", "C/ETC", "C/usr/local/bin"})
            fs::create_directories(root / folder);
        for (const char* file : {"C/PROG/APP/APP.EXE", "C/PROG/APP/DATA/DEEP/D.DAT", "C/PROG/APP/USER/U.TXT", "C/ETC/PASSWD",
                                 "C/WINDOWS/UNINSTELLO.EXE", "C/WINDOWS/OTHER.EXE", "outside.txt"})
            std::ofstream(root / file) << "x";
        WriteUninstallEntry(machine, "Demo", "C:\\PROG\\APP\\UNINST.LST");
    }
    void List(const std::string& text)
    {
        std::ofstream(root / "C" / "PROG" / "APP" / "UNINST.LST", std::ios::binary) << text;
        fs::permissions(root / "C" / "PROG" / "APP" / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    }
    UninstallOutcome Run(const std::string& argument = "C:\\PROG\\APP\\UNINST.LST")
    {
        CUninstallApp app(paths, ui, programs, &machine, "C:\\WINDOWS\\", &registrar);
        UninstallOutcome outcome = app.InitInstance(argument);
        skipped = app.Skipped();
        return outcome;
    }
    bool There(const std::string& relative) const { return fs::exists(root / "C" / relative); }

    testenv::TempDir root;
    DosPaths paths;
    platform::SettingsStore machine;
    ScriptedProgramManager programs;
    ScriptedUninstallUi ui;
    RecordingRegistrar registrar{root / "C" / "PROG" / "APP"};
    std::vector<std::string> skipped;
};

const std::string kList = "NA Demo\r\nLA English\r\nMD C:\\PROG\\APP\\\r\nMD C:\\PROG\\APP\\DATA\\DEEP\\\r\nMD C:\\PROG\\APP\\USER\\\r\n"
                          "CP C:\\PROG\\APP\\APP.EXE\r\nCP C:\\PROG\\APP\\DATA\\DEEP\\D.DAT\r\nMG Demo Group\r\nSG Accessories\r\n"
                          "MI Demo Tool\r\nCP C:\\WINDOWS\\UNINSTELLO.EXE\r\n"
                          "CP C:\\PROG\\APP\\INSTALL.LOG\r\nCP C:\\PROG\\APP\\UNINST.LST\r\n";

} // namespace

TEST(UninstallList, LinesAreReadWhole)
{
    std::string longPath = "CP C:\\" + std::string(300, 'L') + "\\FILE.TXT";
    std::string text = "NA Demo\r\nLA German\n" + longPath + "\r\nXX other\r\nMD\r\nCP C:\\B";
    for (int i = 0; i < 250; ++i)
        text = text + "\r\nCP C:\\F" + std::to_string(i);
    UninstallListText list = ParseUninstallList(text);
    EXPECT_EQ(list.appName, "Demo");
    EXPECT_EQ(list.languageWord, "German");
    ASSERT_EQ(list.records.size(), 6u + 250u);
    EXPECT_EQ(list.records[2].value, longPath.substr(3));
    EXPECT_EQ(list.records[4].code, "MD");
    EXPECT_EQ(list.records[4].value, "");
    EXPECT_EQ(list.records[5].value, "C:\\B");
    EXPECT_EQ(list.records.back().value, "C:\\F249");
}

TEST_F(Uninstall, TakesBackWhatTheListRecords)
{
    List(kList);
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_EQ(ui.shownTemplate, 102);
    EXPECT_EQ(ui.confirmText, "Uninstall will remove Demo from your computer.");
    EXPECT_FALSE(There("PROG/APP/APP.EXE"));
    EXPECT_FALSE(There("PROG/APP/DATA"));
    EXPECT_FALSE(There("WINDOWS/UNINSTELLO.EXE"));
    EXPECT_FALSE(There("PROG/APP/UNINST.LST"));
    // The user's file keeps its folder and the folders above it.
    EXPECT_TRUE(There("PROG/APP/USER/U.TXT"));
    EXPECT_TRUE(There("WINDOWS/OTHER.EXE"));
    EXPECT_EQ(programs.sent,
              (std::vector<std::string>{"[ShowGroup(Demo Group,4)]", "[ShowGroup(Accessories,4)]",
                                        "[DeleteItem(Demo Tool)]", "[DeleteGroup(Demo Group)]"}));
    EXPECT_FALSE(ReadUninstallString(machine, "Demo"));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Demo has been removed from your computer."});
    EXPECT_TRUE(skipped.empty());

    // A second run finds no list.
    ui = ScriptedUninstallUi();
    EXPECT_EQ(Run(), UninstallOutcome::AlreadyRemoved);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The application specified has already been removed"});
    EXPECT_EQ(ui.shownTemplate, 0);
}

TEST_F(Uninstall, LanguageChoosesTemplateAndTexts)
{
    struct Case {
        const char* word;
        int id;
        const char* prompt;
        const char* done;
    } cases[] = {
        {"German", 103, "Deinstallieren wird Demo von Ihren Rechner entfernen.", "Demo wurde von Ihren Rechner entfernt."},
        {"French", 104, "Désinstallation retirera Demo de votre ordinateur.", "Demo a été retiré de votre ordinateur."},
        {"Italian", 106, "Uninstall will remove Demo from your computer.", "Demo has been removed from your computer."},
        {"Spanish", 105, "Uninstall will remove Demo from your computer.", "Demo has been removed from your computer."},
        {"german", 102, "Uninstall will remove Demo from your computer.", "Demo has been removed from your computer."},
    };
    for (const auto& c : cases) {
        List(std::string("NA Demo\r\nLA ") + c.word + "\r\nCP C:\\PROG\\APP\\UNINST.LST\r\n");
        ui = ScriptedUninstallUi();
        EXPECT_EQ(Run(), UninstallOutcome::Removed) << c.word;
        EXPECT_EQ(ui.shownTemplate, c.id) << c.word;
        EXPECT_EQ(ui.confirmText, c.prompt) << c.word;
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.done}) << c.word;
    }
}

TEST_F(Uninstall, CancelChangesNothing)
{
    List(kList);
    ui.confirm = false;
    EXPECT_EQ(Run(), UninstallOutcome::Cancelled);
    EXPECT_TRUE(There("PROG/APP/APP.EXE"));
    EXPECT_TRUE(There("PROG/APP/UNINST.LST"));
    EXPECT_TRUE(programs.sent.empty());
    EXPECT_TRUE(ReadUninstallString(machine, "Demo"));
}

TEST_F(Uninstall, HostileListRemovesNothingOutsideAndSaysWhatItSkipped)
{
    std::string outside = (root / "outside.txt").string();
    std::string text = "NA Demo\r\nLA English\r\n"
                       "CP C:\\ETC\\PASSWD\r\n"
                       "CP C:\\PROG\\APP\\..\\ETC\\PASSWD\r\n"
                       "CP C:\\WINDOWS\\OTHER.EXE\r\n"
                       "CP " + outside + "\r\n"
                       "MD C:\\\r\nMD C:\\ETC\\\r\nCP C:\\ETC\\PASSWD\r\n"
                       "CP C:\\PROG\\APP\\\x01\xff\xfe" + std::string(1, '\0') + "zz\r\n"
                       "CP C:\\PROG\\APP\\USER\r\n";
    fs::create_directory_symlink(root / "C" / "ETC", root / "C" / "PROG" / "APP" / "LINK");
    text += "CP C:\\PROG\\APP\\LINK\\PASSWD\r\n";
    for (int i = 0; i < 1000000; ++i)
        text += "CP C:\\ETC\\F\r\n";
    List(text);
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_TRUE(There("WINDOWS/OTHER.EXE"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(There("PROG/APP/USER/U.TXT"));
    EXPECT_TRUE(There("ETC"));
    EXPECT_GE(skipped.size(), 1000000u);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].find("CP C:\\ETC\\PASSWD"), std::string::npos);
    EXPECT_NE(ui.messages[0].find("more."), std::string::npos);
    EXPECT_EQ(ui.messages[1], "Demo has been removed from your computer.");
}

TEST_F(Uninstall, ListOthersMayChangeReachesOnlyItsOwnFolder)
{
    // A list anyone may write names a made folder outside: it is not believed.
    List("NA Demo\r\nLA English\r\nMD C:\\ETC\\\r\nCP C:\\ETC\\PASSWD\r\nCP C:\\PROG\\APP\\APP.EXE\r\n");
    fs::permissions(root / "C" / "PROG" / "APP" / "UNINST.LST", fs::perms(0666), fs::perm_options::replace);
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_FALSE(There("PROG/APP/APP.EXE"));
    EXPECT_EQ(skipped, (std::vector<std::string>{"CP C:\\ETC\\PASSWD", "MD C:\\ETC\\"}));

    // The same list kept by its owner: a folder it says the installation made goes only when empty;
    // the files in it are not the installation's and stay.
    std::ofstream(root / "C" / "PROG" / "APP" / "APP.EXE") << "x";
    fs::create_directories(root / "C" / "ETC" / "SUB");
    fs::create_directories(root / "C" / "usr" / "local" / "share" / "EMPTY");
    std::ofstream(root / "C" / "ETC" / "SUB" / "F") << "x";
    std::ofstream(root / "C" / "usr" / "local" / "bin" / "tool") << "x";
    List("NA Demo\r\nLA English\r\nMD C:\\ETC\\SUB\\\r\nCP C:\\ETC\\SUB\\F\r\nMD C:\\usr\\local\\\r\n"
         "CP C:\\usr\\local\\bin\\tool\r\nMD C:\\usr\\local\\share\\EMPTY\\\r\nCP C:\\PROG\\APP\\APP.EXE\r\n");
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_TRUE(There("ETC/SUB/F"));
    EXPECT_TRUE(There("usr/local/bin/tool"));
    EXPECT_FALSE(There("usr/local/share/EMPTY"));
    EXPECT_TRUE(There("usr/local/bin"));
    EXPECT_FALSE(There("PROG/APP/APP.EXE"));
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_EQ(skipped, (std::vector<std::string>{"CP C:\\ETC\\SUB\\F", "CP C:\\usr\\local\\bin\\tool"}));
}

// A list that lies in a drive's root (for a user, the home folder), in a folder right below it, or
// in a folder reached through a link to one of those, names files that are no installation's own:
// it removes nothing, and says why.
TEST_F(Uninstall, ListOutsideAnInstallationFolderRemovesNothing)
{
    fs::create_directory_symlink(root / "C", root / "C" / "PROG" / "TOROOT");
    fs::create_directory_symlink(root / "C" / "ETC", root / "C" / "PROG" / "TOETC");
    std::string text = "NA Demo\r\nLA English\r\nMD C:\\PROG\\APP\\\r\nCP C:\\ETC\\PASSWD\r\n"
                       "CP C:\\PROG\\APP\\APP.EXE\r\nCP C:\\OUTSIDE.TXT\r\nCP C:\\ETC\\UNINST.LST\r\n"
                       "CP C:\\UNINST.LST\r\nMG Demo Group\r\n";
    std::ofstream(root / "C" / "OUTSIDE.TXT") << "x";
    struct Case {
        fs::path list;
        std::string argument;
    } cases[] = {
        {root / "C" / "UNINST.LST", "C:\\UNINST.LST"},
        {root / "C" / "ETC" / "UNINST.LST", "C:\\ETC\\UNINST.LST"},
        {root / "C" / "UNINST.LST", "C:\\PROG\\TOROOT\\UNINST.LST"},
        {root / "C" / "ETC" / "UNINST.LST", "C:\\PROG\\TOETC\\UNINST.LST"},
        {root / "UNINST.LST", (root / "UNINST.LST").string()},
    };
    for (const auto& c : cases) {
        std::ofstream(c.list, std::ios::binary) << text;
        fs::permissions(c.list, fs::perms(0644), fs::perm_options::replace);
        ui = ScriptedUninstallUi();
        EXPECT_EQ(Run(c.argument), UninstallOutcome::Refused) << c.argument;
        EXPECT_EQ(ui.shownTemplate, 0) << c.argument;
        ASSERT_EQ(ui.messages.size(), 1u) << c.argument;
        EXPECT_NE(ui.messages[0].find("Nothing was removed."), std::string::npos) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find(c.argument), std::string::npos) << ui.messages[0];
        for (const char* file : {"ETC/PASSWD", "PROG/APP/APP.EXE", "OUTSIDE.TXT", "PROG/APP/USER/U.TXT"})
            EXPECT_TRUE(There(file)) << c.argument << " lost " << file;
        EXPECT_TRUE(fs::exists(c.list)) << c.argument;
        EXPECT_TRUE(programs.sent.empty()) << c.argument;
        EXPECT_TRUE(ReadUninstallString(machine, "Demo")) << c.argument;
        fs::remove(c.list);
    }
}

TEST_F(Uninstall, EmptyFoldersGoUpToWhatTheInstallationMade)
{
    // The setup records each level it made: those go when empty, and no folder above them, though it
    // is empty.
    fs::create_directories(root / "C" / "opt" / "EMPTY" / "VENDOR" / "APP");
    std::ofstream(root / "C" / "opt" / "EMPTY" / "VENDOR" / "APP" / "A.EXE") << "x";
    const fs::path list = root / "C" / "opt" / "EMPTY" / "VENDOR" / "APP" / "UNINST.LST";
    std::ofstream(list, std::ios::binary)
        << "NA Demo\r\nLA English\r\nMD C:\\opt\\EMPTY\\VENDOR\\\r\nMD C:\\opt\\EMPTY\\VENDOR\\APP\\\r\n"
           "CP C:\\opt\\EMPTY\\VENDOR\\APP\\A.EXE\r\nCP C:\\opt\\EMPTY\\VENDOR\\APP\\UNINST.LST\r\n";
    fs::permissions(list, fs::perms(0644), fs::perm_options::replace);
    EXPECT_EQ(Run("C:\\opt\\EMPTY\\VENDOR\\APP\\UNINST.LST"), UninstallOutcome::Removed);
    EXPECT_FALSE(There("opt/EMPTY/VENDOR"));
    EXPECT_TRUE(There("opt/EMPTY")) << "an empty folder the setup did not make stays";
    EXPECT_TRUE(skipped.empty());

    // A list of the earlier setup records the destination alone: the folders above it stay.
    fs::create_directories(root / "C" / "opt" / "EMPTY" / "VENDOR" / "APP");
    std::ofstream(list, std::ios::binary)
        << "NA Demo\r\nLA English\r\nMD C:\\opt\\EMPTY\\VENDOR\\APP\\\r\n"
           "CP C:\\opt\\EMPTY\\VENDOR\\APP\\UNINST.LST\r\n";
    fs::permissions(list, fs::perms(0644), fs::perm_options::replace);
    EXPECT_EQ(Run("C:\\opt\\EMPTY\\VENDOR\\APP\\UNINST.LST"), UninstallOutcome::Removed);
    EXPECT_FALSE(There("opt/EMPTY/VENDOR/APP"));
    EXPECT_TRUE(There("opt/EMPTY/VENDOR"));

    // A destination two levels down goes with its folders (those inside a folder it made too); the
    // top-level folder above it stays.
    List("NA Demo\r\nLA English\r\nMD C:\\PROG\\APP\\\r\nMD C:\\PROG\\APP\\DATA\\DEEP\\\r\nMD C:\\PROG\\APP\\USER\\\r\n"
         "CP C:\\PROG\\APP\\APP.EXE\r\nCP C:\\PROG\\APP\\DATA\\DEEP\\D.DAT\r\nCP C:\\PROG\\APP\\USER\\U.TXT\r\nCP C:\\PROG\\APP\\UNINST.LST\r\n");
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_FALSE(There("PROG/APP"));
    EXPECT_TRUE(There("PROG"));
    EXPECT_TRUE(There("ETC/PASSWD"));

    // A level right below the drive's root that the setup made on the way goes too.
    fs::create_directories(root / "C" / "TOP" / "APP");
    const fs::path top = root / "C" / "TOP" / "APP" / "UNINST.LST";
    std::ofstream(top, std::ios::binary) << "NA Demo\r\nLA English\r\nMD C:\\TOP\\\r\nMD C:\\TOP\\APP\\\r\n"
                                            "CP C:\\TOP\\APP\\UNINST.LST\r\n";
    fs::permissions(top, fs::perms(0644), fs::perm_options::replace);
    EXPECT_EQ(Run("C:\\TOP\\APP\\UNINST.LST"), UninstallOutcome::Removed);
    EXPECT_FALSE(There("TOP"));
    EXPECT_TRUE(skipped.empty());
}

// A link standing at the list's own name is not followed, whoever made it and wherever it leads:
// the run says so and removes nothing.
TEST_F(Uninstall, ALinkAtTheListsNameIsRefused)
{
    std::ofstream(root / "real.lst", std::ios::binary) << kList;
    fs::permissions(root / "real.lst", fs::perms(0644), fs::perm_options::replace);
    for (const fs::path& target : {root / "real.lst", root / "none.lst"}) {
        fs::remove(root / "C" / "PROG" / "APP" / "UNINST.LST");
        fs::create_symlink(target, root / "C" / "PROG" / "APP" / "UNINST.LST");
        ui = ScriptedUninstallUi();
        EXPECT_EQ(Run(), UninstallOutcome::Refused) << target;
        EXPECT_EQ(ui.messages, std::vector<std::string>{"The uninstall list C:\\PROG\\APP\\UNINST.LST is a symbolic "
                                                        "link; the uninstaller does not follow it. Nothing was removed."})
            << target;
        EXPECT_EQ(ui.shownTemplate, 0);
        EXPECT_TRUE(There("PROG/APP/APP.EXE"));
        EXPECT_TRUE(There("WINDOWS/UNINSTELLO.EXE"));
        EXPECT_TRUE(fs::is_symlink(root / "C" / "PROG" / "APP" / "UNINST.LST"));
        EXPECT_TRUE(programs.sent.empty());
        EXPECT_TRUE(ReadUninstallString(machine, "Demo"));
    }
    CUninstallApp app(paths, ui, programs, &machine, "C:\\WINDOWS\\");
    EXPECT_EQ(app.CheckUninstallLog("C:\\PROG\\APP\\UNINST.LST"), 0);
    EXPECT_EQ(app.ReadUninstallLog("C:\\PROG\\APP\\UNINST.LST"), 0);
}

// A folder of the installation swapped for a link to an outside folder while the question is up is
// not followed: the outside files stay, and the records are named as left alone.
TEST_F(Uninstall, AFolderSwappedForALinkDuringTheQuestionIsNotFollowed)
{
    fs::create_directories(root / "C" / "PROG" / "APP" / "SUB");
    std::ofstream(root / "C" / "PROG" / "APP" / "SUB" / "DATA.TXT") << "x";
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "DATA.TXT") << "someone else's";
    List("NA Demo\r\nLA English\r\nMD C:\\PROG\\APP\\SUB\\\r\nCP C:\\PROG\\APP\\SUB\\DATA.TXT\r\n"
         "CP C:\\PROG\\APP\\APP.EXE\r\n");
    ui.whileAsking = [&] {
        fs::rename(root / "C" / "PROG" / "APP" / "SUB", root / "C" / "PROG" / "OLDSUB");
        fs::create_directory_symlink(root / "elsewhere", root / "C" / "PROG" / "APP" / "SUB");
    };
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_EQ(testenv::ReadFileBytes(root / "elsewhere" / "DATA.TXT"), "someone else's");
    EXPECT_TRUE(fs::is_directory(root / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(root / "C" / "PROG" / "APP" / "SUB"));
    EXPECT_FALSE(There("PROG/APP/APP.EXE")) << "the installation's other files still go";
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), "CP C:\\PROG\\APP\\SUB\\DATA.TXT"), skipped.end());
}

// An installation right below the drive's root goes when its list is the one the setup registered
// for it; a list there that no installation registered stays refused, as does one at the root.
TEST_F(Uninstall, AFolderRightBelowTheRootGoesOnlyWithItsRegisteredList)
{
    for (const char* folder : {"C/TOOLS", "C/OTHER"}) {
        fs::create_directories(root / folder);
        std::ofstream(root / folder / "T.EXE") << "x";
        std::ofstream(root / folder / "UNINST.LST", std::ios::binary)
            << "NA " << (std::string(folder) == "C/TOOLS" ? "Tools" : "Other") << "\r\nLA English\r\n"
            << "MD C:\\" << fs::path(folder).filename().string() << "\\\r\n"
            << "CP C:\\" << fs::path(folder).filename().string() << "\\T.EXE\r\nCP C:\\ETC\\PASSWD\r\n"
            << "CP C:\\" << fs::path(folder).filename().string() << "\\UNINST.LST\r\n";
        fs::permissions(root / folder / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    }
    ASSERT_TRUE(WriteUninstallEntry(machine, "Tools", "C:\\TOOLS\\UNINST.LST"));
    // "Other" names the list of TOOLS: it is not registered for its own folder.
    ASSERT_TRUE(WriteUninstallEntry(machine, "Other", "C:\\TOOLS\\UNINST.LST"));

    EXPECT_EQ(Run("C:\\OTHER\\UNINST.LST"), UninstallOutcome::Refused);
    EXPECT_TRUE(There("OTHER/T.EXE"));
    EXPECT_TRUE(There("OTHER/UNINST.LST"));

    ui = ScriptedUninstallUi();
    EXPECT_EQ(Run("C:\\TOOLS\\UNINST.LST"), UninstallOutcome::Removed);
    EXPECT_FALSE(There("TOOLS")) << "its files and then the empty folder go";
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_FALSE(ReadUninstallString(machine, "Tools"));

    // At the drive's root itself, a registered list is refused all the same.
    std::ofstream(root / "C" / "UNINST.LST", std::ios::binary) << "NA Top\r\nCP C:\\ETC\\PASSWD\r\n";
    fs::permissions(root / "C" / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    ASSERT_TRUE(WriteUninstallEntry(machine, "Top", "C:\\UNINST.LST"));
    ui = ScriptedUninstallUi();
    EXPECT_EQ(Run("C:\\UNINST.LST"), UninstallOutcome::Refused);
    EXPECT_TRUE(There("ETC/PASSWD"));
}

// Of the files the list names in the installation's folder only plain files of the installation's
// owner go: a link (to a file outside or to one of its own), a pipe, a folder and another user's file
// stay, and each is named; a file that is not there is passed over.
TEST_F(Uninstall, OnlyPlainFilesTheInstallationMadeAreDeleted)
{
    const fs::path app = root / "C" / "PROG" / "APP";
    fs::create_symlink(root / "outside.txt", app / "LINK.TXT");
    fs::create_symlink(app / "APP.EXE", app / "SELF.LNK");
    ASSERT_EQ(::mkfifo((app / "PIPE").c_str(), 0644), 0);
    std::string text = "NA Demo\r\nLA English\r\nCP C:\\PROG\\APP\\LINK.TXT\r\nCP C:\\PROG\\APP\\SELF.LNK\r\n"
                       "CP C:\\PROG\\APP\\PIPE\r\nCP C:\\PROG\\APP\\USER\r\nCP C:\\PROG\\APP\\GONE.TXT\r\n";
    std::vector<std::string> left = {"CP C:\\PROG\\APP\\LINK.TXT", "CP C:\\PROG\\APP\\SELF.LNK",
                                     "CP C:\\PROG\\APP\\PIPE", "CP C:\\PROG\\APP\\USER"};
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        std::ofstream(app / "THEIRS.TXT") << "someone else's";
        ASSERT_EQ(::chown((app / "THEIRS.TXT").c_str(), 65534, 65534), 0);
        text += "CP C:\\PROG\\APP\\THEIRS.TXT\r\n";
        left.push_back("CP C:\\PROG\\APP\\THEIRS.TXT");
    }
    List(text + "CP C:\\PROG\\APP\\APP.EXE\r\n");
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    for (const char* name : {"LINK.TXT", "SELF.LNK"})
        EXPECT_TRUE(fs::is_symlink(app / name)) << name;
    EXPECT_EQ(testenv::ReadFileBytes(root / "outside.txt"), "x");
    EXPECT_EQ(fs::symlink_status(app / "PIPE").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(app / "USER"));
    if (asRoot) {
        EXPECT_EQ(testenv::ReadFileBytes(app / "THEIRS.TXT"), "someone else's");
    }
    EXPECT_FALSE(There("PROG/APP/APP.EXE"));
    EXPECT_EQ(skipped, left);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].find("CP C:\\PROG\\APP\\LINK.TXT"), std::string::npos) << ui.messages[0];
}

// The modules the installation registered are unregistered, each once, from the file it installed
// and before that file goes; a module it did not install (no CP record, or outside its folder), one
// other users may change, and one that refuses stay registered and are named.
TEST_F(Uninstall, ModulesTheInstallationRegisteredAreUnregisteredBeforeTheirFilesGo)
{
    const fs::path app = root / "C" / "PROG" / "APP";
    for (const char* name : {"MOD.SO", "OPEN.SO", "refuses"})
        std::ofstream(app / name) << name;
    fs::permissions(app / "MOD.SO", fs::perms(0755), fs::perm_options::replace);
    fs::permissions(app / "OPEN.SO", fs::perms(0666), fs::perm_options::replace);
    List("NA Demo\r\nLA English\r\nMD C:\\PROG\\APP\\\r\n"
         "CP C:\\PROG\\APP\\MOD.SO\r\nRG C:\\PROG\\APP\\MOD.SO\r\nRG C:\\PROG\\APP\\mod.so\r\n"
         "RG C:\\PROG\\APP\\APP.EXE\r\nCP C:\\ETC\\PASSWD\r\nRG C:\\ETC\\PASSWD\r\n"
         "CP C:\\PROG\\APP\\OPEN.SO\r\nRG C:\\PROG\\APP\\OPEN.SO\r\n"
         "CP C:\\PROG\\APP\\refuses\r\nRG C:\\PROG\\APP\\REFUSES\r\n"
         "RG C:\\PROG\\APP\\MOD.SO\r\n");
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_EQ(registrar.calls, (std::vector<std::string>{"unregister MOD.SO (there)", "unregister refuses (there)"}));
    EXPECT_FALSE(There("PROG/APP/MOD.SO"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "C" / "ETC" / "PASSWD"), "x");
    EXPECT_EQ(skipped, (std::vector<std::string>{"RG C:\\PROG\\APP\\APP.EXE", "RG C:\\ETC\\PASSWD",
                                                 "RG C:\\PROG\\APP\\OPEN.SO", "RG C:\\PROG\\APP\\REFUSES",
                                                 "CP C:\\ETC\\PASSWD"}));
}

// A pipe or a folder under the list's name is no list: the run says the application is gone, and does
// not wait for a writer.
TEST_F(Uninstall, APipeAsTheListIsNoList)
{
    ASSERT_EQ(::mkfifo((root / "C" / "PROG" / "APP" / "UNINST.LST").c_str(), 0644), 0);
    EXPECT_EQ(Run(), UninstallOutcome::AlreadyRemoved);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The application specified has already been removed"});
    EXPECT_EQ(Run("C:\\PROG\\APP\\USER"), UninstallOutcome::AlreadyRemoved);
}

// The run's steps as members: the list checked and read, and nothing deleted before the run has found
// the installation's folder; a folder chain needs a drive letter.
TEST_F(Uninstall, StepsOfTheRunAnswerTheirCallers)
{
    List(kList);
    CUninstallApp app(paths, ui, programs, &machine, "C:\\WINDOWS\\");
    EXPECT_EQ(app.CheckUninstallLog("C:\\PROG\\APP\\UNINST.LST"), 1);
    EXPECT_EQ(app.CheckUninstallLog("C:\\PROG\\APP\\NONE.LST"), 0);
    EXPECT_EQ(app.ReadUninstallLog("C:\\PROG\\APP\\NONE.LST"), 0);
    EXPECT_EQ(app.ReadUninstallLog("C:\\PROG\\APP\\UNINST.LST"), 1);
    EXPECT_EQ(app.List().appName, "Demo");
    EXPECT_EQ(app.List().languageWord, "English");
    EXPECT_EQ(app.List().records.size(), 13u);
    EXPECT_EQ(app.DeleteLoggedFile("C:\\PROG\\APP\\APP.EXE"), 1);
    EXPECT_TRUE(There("PROG/APP/APP.EXE"));
    EXPECT_EQ(app.RemoveDirectoryChain("PROG\\APP\\DATA\\DEEP\\"), 0);
    EXPECT_EQ(app.RemoveDirectoryChain("C:\\PROG\\APP\\DATA\\DEEP\\"), 1);
    EXPECT_TRUE(There("PROG/APP/DATA/DEEP"));
    EXPECT_EQ(app.Skipped(),
              (std::vector<std::string>{"CP C:\\PROG\\APP\\APP.EXE", "MD C:\\PROG\\APP\\DATA\\DEEP\\"}));
}

// The uninstaller's desktop menus say what they cannot do in the uninstaller's own message box
// (captioned as its other messages), not in the process's prompts: a user without a home has no menus.
TEST(UninstallProgram, WithoutAHomeTheMenusSayItInTheUninstallersMessageBox)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a uid without an account, which only root can act as: run as root to act as one";
    uid_t uid = 63000 + static_cast<uid_t>(::getpid() % 1000);
    while (::getpwuid(uid))
        ++uid;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path app = temp / "PROG" / "APP";
    fs::create_directories(app);
    std::ofstream(app / "APP.EXE") << "x";
    std::ofstream(app / "UNINST.LST", std::ios::binary)
        << "NA Demo\r\nLA English\r\nMG Demo Group\r\nCP " << "C:\\PROG\\APP\\APP.EXE\r\n";
    fs::permissions(app / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
    fs::create_directory(temp / "machine");
    EXPECT_EQ(testenv::RunAsUser(uid, [&] {
                  ::unsetenv("HOME");
                  ::unsetenv("INSTELLO_ROOT");
                  ::unsetenv("XDG_DATA_HOME");
                  ::unsetenv("XDG_CONFIG_HOME");
                  ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (temp / "machine").c_str(), 1);
                  platform::ScriptedPrompts prompts;
                  platform::ScopedPrompts scoped(prompts);
                  ScriptedUninstallUi ui;
                  RunUninstello(ui, (app / "UNINST.LST").string());
                  const std::string noHome = "The desktop menus are not changed: there is no home folder (HOME is "
                                             "not set and the account has none).";
                  if (std::count(ui.messages.begin(), ui.messages.end(), noHome) != 1)
                      return 1;
                  for (const auto& asked : prompts.AskedSoFar())
                      if (asked.text == noHome)
                          return 2;
                  return 0;
              }),
              0);
}
