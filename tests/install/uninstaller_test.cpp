#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "install/common/scripted_program_manager.h"
#include "install/common/uninstall_entry.h"
#include "install/uninstall/uninstall_list.h"
#include "install/uninstall/uninstaller.h"
#include "platform/prompts.h"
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
        return confirm;
    }
    std::vector<std::string> messages;
    int shownTemplate = 0;
    std::string confirmText;
    bool confirm = true;
};

// An installation in C:\APP of a temporary drive C, made by hand as the setup would leave it.
class Uninstall : public ::testing::Test {
protected:
    Uninstall() : paths(root / "C"), machine(platform::SettingsScope::Machine, root / "machine")
    {
        for (const char* folder : {"C/APP/DATA/DEEP", "C/APP/USER", "C/WINDOWS", "C/ETC", "C/usr/local/bin"})
            fs::create_directories(root / folder);
        for (const char* file : {"C/APP/APP.EXE", "C/APP/DATA/DEEP/D.DAT", "C/APP/USER/U.TXT", "C/ETC/PASSWD",
                                 "C/WINDOWS/UNINSTELLO.EXE", "C/WINDOWS/OTHER.EXE", "outside.txt"})
            std::ofstream(root / file) << "x";
        WriteUninstallEntry(machine, "Demo", "C:\\APP\\UNINST.LST");
    }
    void List(const std::string& text)
    {
        std::ofstream(root / "C" / "APP" / "UNINST.LST", std::ios::binary) << text;
        fs::permissions(root / "C" / "APP" / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    }
    UninstallOutcome Run(const std::string& argument = "C:\\APP\\UNINST.LST")
    {
        CUninstallApp app(paths, ui, programs, &machine, "C:\\WINDOWS\\");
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
    std::vector<std::string> skipped;
};

const std::string kList = "NA Demo\r\nLA English\r\nMD C:\\APP\\\r\nMD C:\\APP\\DATA\\DEEP\\\r\nMD C:\\APP\\USER\\\r\n"
                          "CP C:\\APP\\APP.EXE\r\nCP C:\\APP\\DATA\\DEEP\\D.DAT\r\nMG Demo Group\r\nSG Accessories\r\n"
                          "MI Demo Tool\r\nCP C:\\WINDOWS\\UNINSTELLO.EXE\r\n"
                          "CP C:\\APP\\INSTALL.LOG\r\nCP C:\\APP\\UNINST.LST\r\n";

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
    EXPECT_FALSE(There("APP/APP.EXE"));
    EXPECT_FALSE(There("APP/DATA"));
    EXPECT_FALSE(There("WINDOWS/UNINSTELLO.EXE"));
    EXPECT_FALSE(There("APP/UNINST.LST"));
    // The user's file keeps its folder and the folders above it.
    EXPECT_TRUE(There("APP/USER/U.TXT"));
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
        List(std::string("NA Demo\r\nLA ") + c.word + "\r\nCP C:\\APP\\UNINST.LST\r\n");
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
    EXPECT_TRUE(There("APP/APP.EXE"));
    EXPECT_TRUE(There("APP/UNINST.LST"));
    EXPECT_TRUE(programs.sent.empty());
    EXPECT_TRUE(ReadUninstallString(machine, "Demo"));
}

TEST_F(Uninstall, HostileListRemovesNothingOutsideAndSaysWhatItSkipped)
{
    std::string outside = (root / "outside.txt").string();
    std::string text = "NA Demo\r\nLA English\r\n"
                       "CP C:\\ETC\\PASSWD\r\n"
                       "CP C:\\APP\\..\\ETC\\PASSWD\r\n"
                       "CP C:\\WINDOWS\\OTHER.EXE\r\n"
                       "CP " + outside + "\r\n"
                       "MD C:\\\r\nMD C:\\ETC\\\r\nCP C:\\ETC\\PASSWD\r\n"
                       "CP C:\\APP\\\x01\xff\xfe" + std::string(1, '\0') + "zz\r\n"
                       "CP C:\\APP\\USER\r\n";
    fs::create_directory_symlink(root / "C" / "ETC", root / "C" / "APP" / "LINK");
    text += "CP C:\\APP\\LINK\\PASSWD\r\n";
    for (int i = 0; i < 1000000; ++i)
        text += "CP C:\\ETC\\F\r\n";
    List(text);
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_TRUE(There("WINDOWS/OTHER.EXE"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(There("APP/USER/U.TXT"));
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
    List("NA Demo\r\nLA English\r\nMD C:\\ETC\\\r\nCP C:\\ETC\\PASSWD\r\nCP C:\\APP\\APP.EXE\r\n");
    fs::permissions(root / "C" / "APP" / "UNINST.LST", fs::perms(0666), fs::perm_options::replace);
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_TRUE(There("ETC/PASSWD"));
    EXPECT_FALSE(There("APP/APP.EXE"));
    EXPECT_EQ(skipped, (std::vector<std::string>{"CP C:\\ETC\\PASSWD", "MD C:\\ETC\\"}));

    // The same list kept by its owner: the folder counts as made by the installation.
    std::ofstream(root / "C" / "APP" / "APP.EXE") << "x";
    List("NA Demo\r\nLA English\r\nMD C:\\ETC\\SUB\\\r\nCP C:\\ETC\\SUB\\F\r\n");
    fs::create_directories(root / "C" / "ETC" / "SUB");
    std::ofstream(root / "C" / "ETC" / "SUB" / "F") << "x";
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_FALSE(There("ETC/SUB"));
    EXPECT_TRUE(There("ETC/PASSWD"));
}

TEST_F(Uninstall, EmptyFoldersGoUpToWhatTheInstallationMade)
{
    // Empty folders above the destination go too, but no top-level folder the installation did not make.
    fs::create_directories(root / "C" / "opt" / "VENDOR" / "APP");
    std::ofstream(root / "C" / "opt" / "VENDOR" / "APP" / "A.EXE") << "x";
    std::ofstream(root / "C" / "opt" / "VENDOR" / "APP" / "UNINST.LST", std::ios::binary)
        << "NA Demo\r\nLA English\r\nMD C:\\opt\\VENDOR\\APP\\\r\nCP C:\\opt\\VENDOR\\APP\\A.EXE\r\n"
           "CP C:\\opt\\VENDOR\\APP\\UNINST.LST\r\n";
    fs::permissions(root / "C" / "opt" / "VENDOR" / "APP" / "UNINST.LST", fs::perms(0644), fs::perm_options::replace);
    EXPECT_EQ(Run("C:\\opt\\VENDOR\\APP\\UNINST.LST"), UninstallOutcome::Removed);
    EXPECT_FALSE(There("opt/VENDOR"));
    EXPECT_TRUE(There("opt"));

    // A destination right below the drive's root goes with its folders.
    List("NA Demo\r\nLA English\r\nMD C:\\APP\\\r\nMD C:\\APP\\DATA\\DEEP\\\r\nMD C:\\APP\\USER\\\r\n"
         "CP C:\\APP\\APP.EXE\r\nCP C:\\APP\\DATA\\DEEP\\D.DAT\r\nCP C:\\APP\\USER\\U.TXT\r\nCP C:\\APP\\UNINST.LST\r\n");
    EXPECT_EQ(Run(), UninstallOutcome::Removed);
    EXPECT_FALSE(There("APP"));
    EXPECT_TRUE(There("ETC/PASSWD"));
}
