/*
 * Runs a setup program from start to finish on a temporary folder that stands in for drive C, then
 * checks the outcome, messages, files, logs, uninstall data and menus it leaves. A test writes a
 * kit's SETUP.INI and files, queues wizard answers, and calls Run, which builds a new CSetupApp
 * over the fixture's services and starts it on the kit folder. Disk, machine settings and service
 * switches live in the fixture and outlast a single run, so tests that loop over cases must reset
 * what the last case changed. Kit text, answers and switches have to be in place before the run
 * starts. Some tests derive from the setup class to watch or call its steps one by one, and the
 * plain tests check parsing and path helpers without any run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "install/common/desktop_menus.h"
#include "install/common/scripted_program_manager.h"
#include "install/common/uninstall_entry.h"
#include "install/setup/scripted_setup_ui.h"
#include "install/setup/setup_app.h"
#include "install/setup/setup_checks.h"
#include "install/setup/setup_program.h"
#include "install/setup/setup_settings.h"
#include "tests/install/version_fixture.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;

namespace {

// Answers Done to each call without touching the file named, so REGISTER and UNREGISTER lines of a
// script succeed whatever kind of file they name.
class NoRegistrar : public ServerRegistrar {
public:
    RegistrarCall Call(const fs::path&, bool) override { return RegistrarCall::Done; }
};

// Returns an empty text when the entry is accepted and a reason otherwise, so that a failed
// comparison with "" prints what the tool said. The path goes to the shell in single quotes:
// spaces as in "Demo Group" are fine, but a quote inside the path would break the command.
std::string Validate(const fs::path& entry)
{
    std::string output;
    // The 2>&1 sends the tool's error output into the same pipe; without it those lines would miss
    // the returned text.
    if (FILE* pipe = popen(("desktop-file-validate '" + entry.string() + "' 2>&1").c_str(), "r")) {
        char buffer[512];
        // The pipe is read to its end before pclose, so the tool can finish writing and its exit
        // status is its own.
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pclose(pipe) != 0)
            return "refused: " + output;
    } else {
        return "desktop-file-validate did not run";
    }
    // With exit status 0, hints and warnings are let through; output holding "error:" still counts
    // as a refusal.
    return output.find("error:") == std::string::npos ? std::string() : output;
}

// The closing message of a failed run in English. Tests expect it last, after the message that
// names the cause, or alone when the wizard was cancelled.
const char* const kFailure =
    "The Application is not properly installed.  Please re-run setup at a later time to install the "
    "Application properly.";

// A kit in C:\KIT of a temporary drive C, installed with scripted answers.
class SetupRun : public ::testing::Test {
public:
    // The initializers lean on the order in which the members are declared: root comes before
    // paths, and paths before menus, because each is used to build the next.
    SetupRun()
        : paths(root.path()), menus(DesktopMenuFolders{root / "menu-data", root / "menu-config"}, paths),
          machine(platform::SettingsScope::Machine, root / "machine")
    {
        fs::create_directories(root / "KIT");
        fs::create_directories(root / "WINDOWS" / "SYSTEM");
        // Any name but ProgramFilesDir gets C:\COMMON. The C:\PROGRAMS answer is where the default
        // destination C:\PROGRAMS\Zerant\ENV in the tests comes from.
        services.readFolderSetting = [](const std::string& name) {
            return std::string(name == "ProgramFilesDir" ? "C:\\PROGRAMS" : "C:\\COMMON");
        };
        // Captures the fixture and not a value, so a test can flip mayInstall after construction.
        // The destination asked about is kept for tests that check when and with what the question
        // came.
        services.isAdministrator = [this](const std::string& destination) {
            checkedDestination = destination;
            return mayInstall;
        };
        // Gives a device number and a free byte count for a DOS path. Equal device numbers tell
        // the setup that two paths draw on the same space, so their needs have to be added up.
        services.volume = [this](const std::string& dos) -> std::optional<VolumeSpace> {
            // C:\WINDOWS and the destination share one file system unless a test says otherwise.
            bool system = dos.rfind("C:\\WINDOWS", 0) == 0;
            // While systemDevice is 1, both kinds of path report device 1 and freeBytes, and
            // systemFree is ignored. With systemDevice 2 and systemFree 500, a path under
            // C:\WINDOWS reports device 2 with 500 bytes, and other paths still report freeBytes.
            return VolumeSpace{system ? systemDevice : 1, system && systemDevice != 1 ? systemFree : freeBytes};
        };
        services.machine = &machine;
    }
    // Replaces the whole SETUP.INI. Binary mode keeps the line ends as given, and the temporary
    // stream closes at the end of the statement, so the file is complete when this returns.
    void Kit(const std::string& settings)
    {
        std::ofstream(root / "KIT" / "SETUP.INI", std::ios::binary) << settings;
    }
    void KitFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(root / "KIT" / name, std::ios::binary) << bytes;
    }
    // Replaces app, so references taken from an earlier run's records are dead after this call.
    // Without a manager the run uses the desktop menus. Files and machine settings of earlier runs
    // stay.
    SetupOutcome Run(ProgramManager* manager = nullptr)
    {
        app = std::make_unique<CSetupApp>(paths, ui, manager ? *manager : menus, registrar, installer, services,
                                          "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
        // The folder is given in lower case although it is KIT on disk; the run has to find it all
        // the same, and its messages name it as C:\KIT.
        return app->InitInstance("c:\\kit");
    }

    // Declaration order matters here: the members below are built from the ones above, and app at
    // the end is destroyed first, before the objects handed to its constructor.
    testenv::TempDir root;
    DosPaths paths;
    DesktopMenuProgramManager menus;
    platform::SettingsStore machine;
    ScriptedSetupUi ui;
    NoRegistrar registrar;
    DiskFileInstaller installer;
    SetupServices services;
    bool mayInstall = true;
    std::string checkedDestination;
    // 2 to the power 40 bytes, ample for these kits. The cast comes before the shift because
    // shifting a plain 32-bit int by 40 is undefined.
    std::uint64_t freeBytes = std::uint64_t(1) << 40;
    std::uint64_t systemDevice = 1;
    std::uint64_t systemFree = 0;
    std::unique_ptr<CSetupApp> app;
};

} // namespace

TEST(SetupSettings, ProfileValues)
{
    // Packs the lookup rules into one text: a key of the same name in another section, blanks
    // inside the brackets and around key and value, differing letter case, a repeated key whose
    // first value wins, quotes taken off only in matching pairs, and a second [Setup] section that
    // is still searched.
    const std::string text = "; a kit\r\n[other]\r\nAppname=Wrong\r\n"
                             "[ setup ]\r\n  APPNAME =  \"Demo Suite\"  \r\nappname=Second\r\n"
                             "Long=" + std::string(40, 'x') + "\r\nEmpty=\r\nQuoted='a'\r\nOdd=\"a\r\n"
                             "[Setup]\r\nLater=ignored section repeat is read too\r\n";
    // The found column is the full value or nothing at all; the value column is what ProfileString
    // makes of it, at most 29 characters. So 40 x's come back as 29. A key that is present but
    // empty stays empty, and only a missing key gives the fallback.
    struct Case {
        const char* key;
        std::optional<std::string> found;
        std::string value;
    } cases[] = {
        {"appname", "Demo Suite", "Demo Suite"},
        {"Long", std::string(40, 'x'), std::string(29, 'x')},
        {"Empty", "", ""},
        {"Quoted", "a", "a"},
        {"Odd", "\"a", "\"a"},
        {"Missing", std::nullopt, "fallback"},
        {"Later", "ignored section repeat is read too", "ignored section repeat is rea"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindProfileString(text, "Setup", c.key), c.found) << c.key;
        EXPECT_EQ(ProfileString(text, "Setup", c.key, "fallback"), c.value) << c.key;
    }
    // The same text read in two ways. CNumber follows the C prefixes, so "011" is octal 9 and
    // "0x9" is 9; DecimalCount reads plain digits, giving 11 and 0. Both skip leading blanks, stop
    // at the first character that does not fit, give 0 when there is no digit, and stay at
    // 0xFFFFFFFF when the number is too large.
    struct Number {
        const char* text;
        std::uint32_t c, decimal;
    } numbers[] = {{"0x9", 9, 0}, {"011", 9, 11}, {"9", 9, 9}, {"", 0, 0}, {"abc", 0, 0},
                   {"99999999999", 0xFFFFFFFFu, 0xFFFFFFFFu}, {" 12kb", 12, 12}, {"0x", 0, 0}};
    for (const auto& n : numbers) {
        EXPECT_EQ(CNumber(n.text), n.c) << n.text;
        EXPECT_EQ(DecimalCount(n.text), n.decimal) << n.text;
    }
}

TEST_F(SetupRun, SettingsOfTheKit)
{
    // A kit without a Language key runs in language 1 unasked, whereas an empty or unknown name
    // opens the dialog. In the rows that expect the dialog the language column is not compared,
    // since the dialog's answer decides.
    struct Case {
        std::string settings;
        std::string appName;
        int language;
        bool dialog;
        std::uint32_t mask;
        bool gradient;
    } cases[] = {
        {"[Setup]\nAppname=" + std::string(40, 'A') + "\nDebugLogMask=0x9\n", std::string(29, 'A'), 1, false, 9, true},
        {"[SETUP]\nappname=Demo\nLanguage=\nDebugLogMask=011\nBackground=new_style\n", "Demo", 0, true, 9, false},
        {"[Setup]\nLanguage=german\n", "Unknown", 3, false, 0, true},
        {"[Setup]\nLanguage=Klingon\n", "Unknown", 0, true, 0, true},
    };
    for (const auto& c : cases) {
        Kit(c.settings);
        // A fresh object drops the events and answers of the previous case; otherwise an old
        // "language dialog" event would satisfy the search below.
        ui = ScriptedSetupUi();
        ui.languageAnswer = 4;
        // Cancelling at the wizard ends the run after the settings have been read and before
        // anything is installed, which is all these cases need.
        ui.wizardAnswers.push_back("cancel");
        EXPECT_EQ(Run(), SetupOutcome::Failed) << c.settings;
        EXPECT_EQ(app->AppName(), c.appName) << c.settings;
        // The dialog's answer 4 turns into language 5, so the expected number is the answer plus
        // one.
        EXPECT_EQ(app->Language(), c.dialog ? 5 : c.language) << c.settings;
        bool asked = std::find(ui.events.begin(), ui.events.end(), "language dialog") != ui.events.end();
        EXPECT_EQ(asked, c.dialog) << c.settings;
        EXPECT_EQ(app->TraceMask(), c.mask) << c.settings;
        EXPECT_EQ(app->GradientBackground(), c.gradient) << c.settings;
        EXPECT_EQ(ui.wizardShown.directory, "C:\\PROGRAMS\\Zerant\\ENV") << c.settings;
    }
}

TEST_F(SetupRun, SettingsFileOfAnyBytesGivesDefaultsOrAMessage)
{
    std::string noise;
    // Since 131 is odd, each stretch of 256 steps yields every byte value once, so the 4096 bytes
    // hold each value 16 times, among them zero bytes and line ends. The sequence is fixed, and a
    // failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 131 + 7) % 256);
    Kit(noise);
    ui.wizardAnswers.push_back("cancel");
    EXPECT_EQ(Run(), SetupOutcome::Failed);
    EXPECT_EQ(app->AppName(), "Unknown");

    // With the file gone there is nothing to take defaults from, unlike the noise above: the run
    // names the file it could not open and then gives the closing message.
    fs::remove(root / "KIT" / "SETUP.INI");
    ui = ScriptedSetupUi();
    EXPECT_EQ(Run(), SetupOutcome::Failed);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0], "Could not open C:\\KIT\\SETUP.INI");
    EXPECT_EQ(ui.messages[1], kFailure);
}

TEST_F(SetupRun, ThreeFileKitLeavesItsRecordsAnEntryAndValidMenus)
{
    // The script copies three files and then makes a group and an item. DestPath here is overruled
    // by the folder in the wizard's answer below.
    Kit("[Setup]\nAppname=Demo\nPackedsize=30\nDestPath=\\DEMO\n[DOINSTALL]\n"
        "COPY SOURCEPATH,DESTPATH,APP.EXE,APP.EXE\nCOPY SOURCEPATH,DESTPATH,A.TXT,A.TXT\n"
        "COPY SOURCEPATH,DESTPATH,B.TXT,B.TXT\nCREATEPROGMANGROUP\n"
        "CREATEPROGMANITEM DESTPATH+APP.EXE,Demo Tool\n");
    KitFile("APP.EXE", "#!/bin/sh\nexit 0\n");
    KitFile("A.TXT", "aaaaaaaaaa");
    KitFile("B.TXT", "bbbbbbbbbb");
    // An answer is the destination and the program group, parted by a bar.
    ui.wizardAnswers.push_back("C:\\Tools\\Demo|Demo Group");
    ASSERT_EQ(Run(), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
    // Either spelling of the folders is accepted, because the host's file system may tell Tools
    // and TOOLS apart.
    for (const char* name : {"APP.EXE", "A.TXT", "B.TXT", "INSTALL.LOG", "UNINST.LST"})
        EXPECT_TRUE(fs::exists(root / "Tools" / "Demo" / name) || fs::exists(root / "TOOLS" / "DEMO" / name)) << name;
    auto list = paths.Map("C:\\Tools\\Demo\\UNINST.LST");
    ASSERT_TRUE(list);
    // The records follow the order of the work: name and language, the folders made from the
    // outside in, the copies, the group and its item. The log and the list come last and name
    // themselves, so that an uninstall can remove them too.
    EXPECT_EQ(testenv::ReadFileBytes(*list),
              "NA Demo\r\nLA English\r\nMD C:\\Tools\\\r\nMD C:\\Tools\\Demo\\\r\n"
              "CP C:\\Tools\\Demo\\APP.EXE\r\nCP C:\\Tools\\Demo\\A.TXT\r\nCP C:\\Tools\\Demo\\B.TXT\r\n"
              "MG Demo Group\r\nMI Demo Tool\r\n"
              "CP C:\\Tools\\Demo\\INSTALL.LOG\r\nCP C:\\Tools\\Demo\\UNINST.LST\r\n");
    // Only its owner may change the list.
    struct stat st {};
    // The mask 0777 leaves out the file type bits that st_mode also carries; 0644 lets the owner
    // write and others read.
    ASSERT_EQ(::stat(list->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadUninstallString(machine, "Demo"), "uninstello C:\\Tools\\Demo\\UNINST.LST");
    for (const auto& entry : {menus.DirectoryEntryPath("Demo Group"), menus.DesktopEntryPath("Demo Group", "Demo Tool")}) {
        ASSERT_TRUE(fs::exists(entry)) << entry;
        EXPECT_EQ(Validate(entry), "") << entry;
    }
    EXPECT_EQ(ui.finishText, "The installation is complete.\n\nThank you for selecting Zerant.\n\n"
                             "You are now ready to run the application.");
    EXPECT_EQ(ui.events.front(), "background gradient");
    EXPECT_EQ(ui.events.back(), "background closed");
    // The copy dialog counted the kit's bytes against Packedsize plus the platform's allowance.
    EXPECT_EQ(app->TotalBytes(), 30u + 102000u);
}

// A compressed program takes its version from its companion whatever the letter case of the kit's
// files: an installed program of a later version is kept.
TEST_F(SetupRun, CompressedProgramOfALowerCaseKitKeepsALaterInstalledOne)
{
    // The kit's program carries no version block of its own: only its companion tells the version.
    installtest::VersionFixture later;
    // A first number of 3 is above the 00002 in the companion's text, which makes the installed
    // program the later one.
    later.version[0] = 3;
    later.version[3] = 0;
    auto bytes = [](const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); };
    const std::string installed = bytes(installtest::ProgramFile(later));
    // The script names TOOL.EX_ in capitals in both passes, so the second pass works only if the
    // kit's files are found without regard to case.
    for (const std::string program : {"TOOL", "tool"}) {
        SCOPED_TRACE(program);
        // Files left from the first pass would be found under their capital names and hide a
        // failure of the lower-case lookup.
        fs::remove_all(root / "KIT");
        fs::remove_all(root / "Tools");
        fs::create_directories(root / "KIT");
        fs::create_directories(root / "Tools" / "Demo");
        Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\nCOPY SOURCEPATH,DESTPATH,TOOL.EX_,TOOL.EXE\n");
        const bool upper = program == "TOOL";
        const std::string exe = program + (upper ? ".EXE" : ".exe");
        KitFile(exe, std::string(3000, 'p'));
        // Needs the mscompress tool on the host; the assertion stops the test if the command
        // fails. The tool adds an underscore to the whole name, giving TOOL.EXE_.
        ASSERT_EQ(std::system(("cd " + (root / "KIT").string() + " && mscompress " + exe + " >/dev/null 2>&1").c_str()),
                  0);
        // The plain program must go, so that the kit offers just the compressed one, renamed below
        // from TOOL.EXE_ to the TOOL.EX_ that the script asks for.
        fs::remove(root / "KIT" / exe);
        fs::rename(root / "KIT" / (exe + "_"), root / "KIT" / (program + (upper ? ".EX_" : ".ex_")));
        KitFile(program + (upper ? ".VER" : ".ver"), "VERSION_INFO,00002.00001,0407\r\n");
        std::ofstream(root / "Tools" / "Demo" / "TOOL.EXE", std::ios::binary) << installed;
        ui = ScriptedSetupUi();
        ui.wizardAnswers.push_back("C:\\Tools\\Demo|Demo Group");
        ASSERT_EQ(Run(), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
        EXPECT_TRUE(testenv::ReadFileBytes(root / "Tools" / "Demo" / "TOOL.EXE") == installed)
            << "the later installed program is kept";
        auto log = paths.Map("C:\\Tools\\Demo\\INSTALL.LOG");
        ASSERT_TRUE(log);
        std::string text = testenv::ReadFileBytes(*log);
        // The version logged is the companion's, which shows that the file was found and read, and
        // that the program was not kept for some other reason.
        EXPECT_NE(text.find("TOOL.EX_ Version=00002.00001\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Kept existing file C:\\Tools\\Demo\\TOOL.EXE because it is a later version"),
                  std::string::npos)
            << text;
    }
}

TEST_F(SetupRun, RefusalsEndWithTheirMessagesAndLeaveNoRecords)
{
    // On a shared file system the two needs add up to 1000 + 500 = 1500 bytes, hence the cases
    // with 1499 and 1500. On separate ones each need is held against its own free space.
    const std::string kit = "[Setup]\nAppname=Demo\nSpaceNeeded=1000\nWinSysNeeded=500\n[DOINSTALL]\n";
    struct Case {
        const char* what;
        // Called after the loop has put the defaults back, so a case states only what differs and
        // may also replace the kit or the queued answer.
        std::function<void(SetupRun&)> arrange;
        std::vector<std::string> messages;
        SetupOutcome outcome;
    } cases[] = {
        {"shared file system too small",
         [](SetupRun& t) { t.freeBytes = 1499; },
         {"Not enough free space on the harddisk that you have specified to install on.", kFailure},
         SetupOutcome::Failed},
        {"shared file system just large enough", [](SetupRun& t) { t.freeBytes = 1500; }, {}, SetupOutcome::Installed},
        {"separate file systems each large enough",
         [](SetupRun& t) {
             t.freeBytes = 1000;
             t.systemDevice = 2;
             t.systemFree = 500;
         },
         {},
         SetupOutcome::Installed},
        {"not an administrator",
         [](SetupRun& t) { t.mayInstall = false; },
         {"You need to be logged on as Administrator in order to install Demo.", kFailure},
         SetupOutcome::Failed},
        {"platform refused",
         [](SetupRun& t) { t.Kit("[Setup]\nAppname=Demo\nWinNT4=no\n[DOINSTALL]\n"); },
         {"Demo can not be installed on Windows NT 4.0", kFailure},
         SetupOutcome::Failed},
        {"wizard cancelled",
         [](SetupRun& t) {
             // The loop has already queued an accepting answer; it would be taken first if it were
             // not cleared.
             t.ui.wizardAnswers.clear();
             t.ui.wizardAnswers.push_back("cancel");
         },
         {kFailure},
         SetupOutcome::Failed},
    };
    for (const auto& c : cases) {
        // An uninstall list from an earlier successful case would make a refused run look
        // recorded.
        fs::remove_all(root / "PROGRAMS");
        // systemFree needs no reset, because it is not looked at while systemDevice is 1.
        freeBytes = std::uint64_t(1) << 40;
        systemDevice = 1;
        mayInstall = true;
        ui = ScriptedSetupUi();
        // An empty answer accepts what the wizard proposes, which puts the installation in
        // C:\PROGRAMS\Zerant\ENV.
        ui.wizardAnswers.push_back("");
        Kit(kit);
        c.arrange(*this);
        EXPECT_EQ(Run(), c.outcome) << c.what;
        std::vector<std::string> messages = ui.messages;
        EXPECT_EQ(messages, c.messages) << c.what;
        bool recorded = fs::exists(root / "PROGRAMS" / "Zerant" / "ENV" / "UNINST.LST") ||
                        fs::exists(root / "PROGRAMS" / "ZERANT" / "ENV" / "UNINST.LST");
        EXPECT_EQ(recorded, c.outcome == SetupOutcome::Installed) << c.what;
    }
}

// The install log holds each folder setting as it was read, empty when it could not be; the fallback
// "C:" is said and used, not logged.
TEST_F(SetupRun, FolderSettingsAreLoggedAsRead)
{
    services.readFolderSetting = [](const std::string& name) {
        return std::string(name == "ProgramFilesDir" ? "C:\\PROGRAMS" : "");
    };
    Kit("[Setup]\nAppname=Demo\n");
    ui.wizardAnswers.push_back("cancel");
    EXPECT_EQ(Run(), SetupOutcome::Failed);
    // Read from the run's records in memory, which can be looked at even though the cancelled run
    // installed nothing.
    const std::string& log = app->Records().InstallLog();
    EXPECT_NE(log.find("\r\nCommonFilesDir=\r\nProgramFilesDir=C:\\PROGRAMS\r\n"), std::string::npos) << log;
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0], "The registry entry HKEY_LOCAL_MACHINE\\Setup\\Folders\\CommonFilesDir\n\r"
                              "Could not be read from the registry. \n\rC: is used instead.");
}

// The script reads the kit's SETUP.INI itself once the wizard has run: a file gone by then is said in
// the run's language before anything is made, and a file rewritten by then gives its new script.
TEST_F(SetupRun, TheScriptReadsTheKitsSettingsFileItself)
{
    // The Spanish run expects the message about the file in English and the closing message in
    // Spanish; the other two runs have both in their own language.
    struct Case {
        const char* language;
        std::vector<std::string> messages;
    } cases[] = {
        {"German",
         {"C:\\KIT\\SETUP.INI konnte nicht geöffnet werden",
          "Die Anwendung ist nicht einwandfrei installiert.  Lassen Sie bitte 'Setup' später noch einmal ablaufen, "
          "um die Anwendung korrekt zu installieren."}},
        {"French",
         {"Impossible d’ouvrir C:\\KIT\\SETUP.INI",
          "Application non correctement installée.  Relancer le programme d'installation  pour l'installer "
          "correctement."}},
        {"Spanish",
         {"Could not open C:\\KIT\\SETUP.INI",
          "La Aplicación no está instalada apropiadamente. Por favor, reejecute Setup para instalar apropiadamente "
          "la Aplicación."}},
    };
    for (const auto& c : cases) {
        Kit(std::string("[Setup]\nAppname=Demo\nLanguage=") + c.language + "\n[DOINSTALL]\nMD DESTPATH+SUB\n");
        ui = ScriptedSetupUi();
        // This service is called in the gap between the wizard and the script, which makes it the
        // place to take the file away. fs::remove returns true when it removed something, so the
        // step itself reports success and the failure comes from the script's reading.
        services.prepareMachineSettings = [this](std::string*, std::vector<std::string>*) {
            return fs::remove(root / "KIT" / "SETUP.INI");
        };
        EXPECT_EQ(Run(), SetupOutcome::Failed) << c.language;
        EXPECT_EQ(ui.messages, c.messages) << c.language;
        // The script's MD line would have made a folder below the destination; even the top folder
        // must be missing.
        EXPECT_FALSE(fs::exists(root / "PROGRAMS")) << c.language;
    }

    // The kit holds both files, so the old script and the new one could each succeed. Only the
    // uninstall list tells which of them ran.
    Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\nCOPY SOURCEPATH,DESTPATH,A.TXT,A.TXT\n");
    KitFile("A.TXT", "a");
    KitFile("B.TXT", "b");
    // No wizard answer is queued; the run then goes on with the proposed folder, as the path
    // checked below shows.
    ui = ScriptedSetupUi();
    services.prepareMachineSettings = [this](std::string*, std::vector<std::string>*) {
        Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\nCOPY SOURCEPATH,DESTPATH,B.TXT,B.TXT\n");
        return true;
    };
    ASSERT_EQ(Run(), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
    const std::string& list = app->Records().UninstallList();
    EXPECT_NE(list.find("CP C:\\PROGRAMS\\Zerant\\ENV\\B.TXT\r\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("A.TXT"), std::string::npos) << list;
}

// The administrator check is asked about the destination before anything is made or copied.
TEST_F(SetupRun, AdministratorCheckComesBeforeAnythingIsCopied)
{
    Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\nCOPY SOURCEPATH,DESTPATH,A.TXT,A.TXT\n");
    KitFile("A.TXT", "a");
    mayInstall = false;
    EXPECT_EQ(Run(), SetupOutcome::Failed);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"You need to be logged on as Administrator in order to install Demo.", kFailure}));
    // The question names the full destination, so the check was made after the destination was
    // settled and not just for the drive.
    EXPECT_EQ(checkedDestination, "C:\\PROGRAMS\\Zerant\\ENV");
    EXPECT_FALSE(fs::exists(root / "PROGRAMS"));
}

// At the end the group list is asked for once more and dropped, and the client is shut down; a run
// that ends before the wizard's answer is used only closes its windows.
TEST_F(SetupRun, FinishAsksForTheGroupsOnceMoreAndShutsTheClientDown)
{
    Kit("[Setup]\nAppname=Demo\nDebugLogMask=15\n[DOINSTALL]\n");
    ScriptedProgramManager manager;
    manager.groups = "Accessories\r\n";
    fs::path trace = root / "Debug.log";
    // An accepted wizard and a cancelled one must both end with the same requests and the same
    // tail of the trace.
    for (const char* answer : {"", "cancel"}) {
        manager.requests.clear();
        fs::remove(trace);
        ui = ScriptedSetupUi();
        ui.wizardAnswers.push_back(answer);
        // Built here and not through Run, which has no way to pass the path of the trace file.
        app = std::make_unique<CSetupApp>(paths, ui, manager, registrar, installer, services, "C:\\WINDOWS",
                                          "C:\\WINDOWS\\SYSTEM", trace);
        EXPECT_EQ(app->InitInstance("c:\\kit"), *answer ? SetupOutcome::Failed : SetupOutcome::Installed) << answer;
        // The first GROUPS fills the wizard's list, the second belongs to the ending, and the
        // shutdown has to come after it.
        EXPECT_EQ(manager.requests, (std::vector<std::string>{"GROUPS", "GROUPS", "shutdown"})) << answer;
        std::string log = testenv::ReadFileBytes(trace);
        const std::string end = "GetProgManGroups entry\ndde_start entry\n DdeCreateStringHandle\n DdeConnect\n"
                                " DdeFreeStringHandle\ndde_start normal exit\ndde_end entry\n DdeDisConnect\n"
                                "dde_end normal exit\nGetProgManGroups normal exit\ndde_uninit entry\n DdeUninitialize\n"
                                "Returned from DdeUninitialize\ndde_uninit normal exit\n";
        // Guards the subtraction below: the sizes are unsigned, so a log shorter than the tail
        // would wrap to a huge offset and substr would throw.
        ASSERT_GE(log.size(), end.size()) << log;
        EXPECT_EQ(log.substr(log.size() - end.size()), end) << answer;
        EXPECT_EQ(ui.events.back(), "background closed") << answer;
    }

    // The reboot notice ends the run without a shutdown.
    manager.requests.clear();
    // nullopt stands for a program manager that gives no answer, which ends the run after a single
    // request.
    manager.groups = std::nullopt;
    ui = ScriptedSetupUi();
    app = std::make_unique<CSetupApp>(paths, ui, manager, registrar, installer, services, "C:\\WINDOWS",
                                      "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(app->InitInstance("c:\\kit"), SetupOutcome::Ended);
    EXPECT_EQ(manager.requests, std::vector<std::string>{"GROUPS"});
}

TEST_F(SetupRun, NoAnswerFromTheProgramManagerAsksForAReboot)
{
    Kit("[Setup]\nAppname=Demo\nLanguage=German\n[DOINSTALL]\n");
    ScriptedProgramManager silent;
    silent.groups = std::nullopt;
    // Ended is an outcome apart from Failed: the reboot notice is the one message shown, without
    // the closing failure text.
    EXPECT_EQ(Run(&silent), SetupOutcome::Ended);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Sie müssen den Rechner booten, damit de Installation ordnungsgemäß abläuft"});
    EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "wizard"), 0);

    // An answer with groups fills the wizard's list.
    ScriptedProgramManager answering;
    answering.groups = "Accessories\r\nGames\r\n";
    ui = ScriptedSetupUi();
    ui.wizardAnswers.push_back("cancel");
    // The outcome is left unchecked, because this run only serves to capture the list the wizard
    // was given.
    Run(&answering);
    EXPECT_EQ(SplitGroupList(ui.wizardShown.groupList), (std::vector<std::string>{"Accessories", "Games"}));
}

TEST_F(SetupRun, InvalidDestinationIsAskedAgain)
{
    Kit("[Setup]\nAppname=Demo\nLanguage=German\n[DOINSTALL]\n");
    // Taken one after the other: a dot in the name, a drive that is not there and a bare root are
    // each refused with a message, three in total. The fourth is accepted, and the nothing after
    // its bar leaves the default group name.
    ui.wizardAnswers = {"C:\\MY.APP", "Q:\\TOOLS", "C:\\", "C:\\TOOLS|"};
    EXPECT_EQ(Run(), SetupOutcome::Installed);
    EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), "Dies ist kein gültiger Pfadname auf diesem Computer!"),
              3);
    // The typed C:\TOOLS is kept with a closing backslash, ready to have file names added.
    EXPECT_EQ(app->Destination(), "C:\\TOOLS\\");
    EXPECT_EQ(app->ProgramGroup(), "Zerant Applications");
}

TEST(SetupChecks, ValidSetupPaths)
{
    // Knows the drives by capital letters alone, so the valid row "c:\tools" also shows that the
    // letter is raised before the question is asked.
    auto drives = [](char d) { return d == 'C' || d == 'D'; };
    // Outer blanks and one closing backslash are tolerated, and a name without a drive is
    // accepted. An empty text, a bare drive, a dot, doubled backslashes, wildcards, a slash, a
    // quote or a tab make a path invalid.
    struct Case {
        const char* path;
        bool valid;
    } cases[] = {
        {"C:\\TOOLS", true},     {"c:\\tools", true},      {"  C:\\TOOLS\\  ", true}, {"D:\\A B\\(1)_x", true},
        {"C:\\Grüße", true},     {"TOOLS", true},          {"C:\\MY.APP", false},     {"C:\\A\\\\B", false},
        {"C:\\*", false},        {"C:\\A?", false},        {"Q:\\TOOLS", false},      {"", false},
        {"   ", false},          {"C:\\", false},          {"c:", false},             {"C:\\A/B", false},
        {"C:\\A\"B", false},     {"C:\\A\tB", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidSetupPath(c.path, drives), c.valid) << c.path;
}

// What the folder chooser gives back (the file name "0.1" in the folder gone to) as the DOS path the
// setup cuts at its last backslash; nothing outside drive C.
TEST(SetupChecks, ChosenFileIsADosPathOnDriveC)
{
    testenv::TempDir root;
    SystemLayout layout;
    layout.driveC = root / "c";
    // None of these folders is created, so the answer comes from the path alone. Letter case is
    // kept: opt does not become OPT.
    EXPECT_EQ(DosFileOf(layout, root / "c" / "opt" / "Tools" / "0.1"), "C:\\opt\\Tools\\0.1");
    EXPECT_EQ(DosFileOf(layout, root / "c" / "0.1"), "C:\\0.1");
    EXPECT_EQ(DosFileOf(layout, root / "elsewhere" / "0.1"), std::nullopt);
}

TEST(SetupChecks, GroupListAndCopyBar)
{
    // Blank lines yield no names, and a last name without a line end still counts.
    struct Case {
        const char* list;
        std::vector<std::string> names;
    } cases[] = {
        {"Accessories\r\nGames\r\n", {"Accessories", "Games"}},
        {"Accessories\r\nGames", {"Accessories", "Games"}},
        {"\r\n\r\nMain\r\n\r\n", {"Main"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitGroupList(c.list), c.names) << c.list;

    // The expected bars lie 2 inside the frame. At 57% the frame's width of 200 gives 114, so the
    // right edge is 10 + 114 - 2 = 122; at 100% it is 208. At 0% the rectangle is empty, not a
    // thin strip.
    BarRect frame{10, 100, 210, 120};
    EXPECT_EQ(CopyBarRect(frame, PercentOfText("57%")), (BarRect{12, 102, 122, 118}));
    EXPECT_EQ(CopyBarRect(frame, PercentOfText("100%")), (BarRect{12, 102, 208, 118}));
    EXPECT_EQ(CopyBarRect(frame, PercentOfText("0%")), BarRect{});
    // Percentages above 100 are cut to 100, so the bar cannot run out of its frame, and a text
    // without a number counts as 0.
    EXPECT_EQ(PercentOfText("250%"), 100);
    EXPECT_EQ(PercentOfText("x"), 0);
}

// The run's steps are members a derived setup can call; every help request reaches its WinHelp.
TEST_F(SetupRun, TheRunsStepsAreMembersAndHelpGoesThroughWinHelp)
{
    // Keeps the style flags of each message box next to the texts that the base class records, so
    // that buttons and icon can be checked too.
    class StyledUi : public ScriptedSetupUi {
    public:
        int MessageBox(const std::string& text, unsigned style) override
        {
            styles.push_back(style);
            return ScriptedSetupUi::MessageBox(text, style);
        }
        std::vector<unsigned> styles;
    };
    // Counts the help requests and passes them on, so the help text is still shown and can be
    // checked.
    class HelpCountingSetup : public CSetupApp {
    public:
        using CSetupApp::CSetupApp;
        void WinHelp(std::uint32_t data, unsigned command) override
        {
            ++helps;
            CSetupApp::WinHelp(data, command);
        }
        int helps = 0;
    };
    StyledUi styled;
    systemDevice = 2;
    systemFree = 500;
    HelpCountingSetup setup(paths, styled, menus, registrar, installer, services, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    // Sets up the state the single steps need without starting a run, so that they can be called
    // directly below.
    setup.SetDefaults("c:\\kit");

    EXPECT_EQ(setup.ReadRegistryString("HKEY_LOCAL_MACHINE", "Setup\\Folders", "ProgramFilesDir"), "C:\\PROGRAMS");
    // The service behind this is given just a name, so refusing another root or key is the work of
    // ReadRegistryString itself; it answers with an empty text.
    EXPECT_EQ(setup.ReadRegistryString("HKEY_CURRENT_USER", "Setup\\Folders", "ProgramFilesDir"), "");
    EXPECT_EQ(setup.ReadRegistryString("HKEY_LOCAL_MACHINE", "Other", "ProgramFilesDir"), "");
    setup.ReportRegistryDefault("HKEY_LOCAL_MACHINE", "Setup\\Folders", "CommonFilesDir", "C:");
    EXPECT_EQ(styled.messages.back(), "The registry entry HKEY_LOCAL_MACHINE\\Setup\\Folders\\CommonFilesDir\n\r"
                                      "Could not be read from the registry. \n\rC: is used instead.");
    EXPECT_EQ(styled.styles.back(), platform::MB_OK | platform::MB_ICONEXCLAMATION);

    // The system folder draws on device 2 with its 500 bytes, the programs folder on the other
    // device.
    EXPECT_EQ(setup.GetFreeSpace("C:\\WINDOWS\\SYSTEM\\"), 500u);
    EXPECT_EQ(setup.GetFreeSpace("C:\\PROGRAMS\\"), freeBytes);
    EXPECT_EQ(setup.IsAdministrator(), 1);
    // Flipped between two calls to show that the service is asked each time and its answer is not
    // remembered.
    mayInstall = false;
    EXPECT_EQ(setup.IsAdministrator(), 0);
    // No wizard has run yet, so the question is about the root of drive C.
    EXPECT_EQ(checkedDestination, "C:\\");
    styled.languageAnswer = 4;
    setup.ChooseLanguage();
    EXPECT_EQ(setup.Language(), kSpanish);
    EXPECT_EQ(styled.language, kSpanish);

    // The folder chooser: the chosen folder up to its last backslash, the start when cancelled; its
    // Help button asks the setup's help.
    styled.chosenDirectory = "C:\\OPT\\TOOLS\\0.1";
    styled.helpInChooser = true;
    // The chooser returns a file name, and the part after the last backslash is dropped:
    // C:\OPT\TOOLS\0.1 becomes C:\OPT\TOOLS\. The Help button pressed on the way adds the first
    // count.
    EXPECT_EQ(setup.BrowseForDirectory("C:\\TYPED"), "C:\\OPT\\TOOLS\\");
    EXPECT_EQ(setup.helps, 1);
    EXPECT_EQ(styled.messages.back(), SetupHelpText());
    EXPECT_EQ(styled.styles.back(), platform::MB_OK | platform::MB_ICONINFORMATION);
    styled.chosenDirectory.reset();
    styled.helpInChooser = false;
    // A cancelled chooser returns the start folder as it was typed, with no backslash added.
    EXPECT_EQ(setup.BrowseForDirectory("C:\\TYPED"), "C:\\TYPED");

    // The wizard browses and asks for help through the same members.
    mayInstall = true;
    Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\n");
    styled.wizardAnswers.push_back("cancel");
    setup.InitInstance("c:\\kit");
    // The callbacks must be set before they are called below. They are called after the run has
    // ended, so the setup object has to be alive still.
    ASSERT_TRUE(styled.wizardShown.browse && styled.wizardShown.help);
    styled.chosenDirectory = "C:\\CHOSEN\\";
    // The chosen path already ends in a backslash, so cutting at the last one leaves it whole.
    EXPECT_EQ(styled.wizardShown.browse("C:\\TYPED"), "C:\\CHOSEN\\");
    EXPECT_EQ(styled.events.back(), "choose C:\\TYPED");
    styled.wizardShown.help();
    EXPECT_EQ(setup.helps, 2);
    // The help of the setup's other windows too.
    ASSERT_TRUE(styled.help);
    styled.help();
    EXPECT_EQ(setup.helps, 3);
}

// The copies and the script reach the setup's own record and file operations: a setup that overrides
// them sees every call of the run, and the records they write are the run's.
TEST_F(SetupRun, CopiesAndScriptGoThroughTheSetupsRecordAndFileOperations)
{
    // Each override notes its call on entry and then lets the base class do the work, so the run
    // behaves as usual. Because the note comes first, calls made inside an operation are listed
    // after it.
    class WatchedSetup : public CSetupApp {
    public:
        using CSetupApp::CSetupApp;
        void LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                               const std::string& destName, const std::string& sourceDir,
                               const std::string& destDir) override
        {
            calls.push_back("LogVerInstallFile " + sourceDir + sourceName);
            CSetupApp::LogVerInstallFile(result, flags, sourceName, destName, sourceDir, destDir);
        }
        void LogRegistration(bool ok, const std::string& path) override
        {
            calls.push_back("LogRegistration " + path);
            CSetupApp::LogRegistration(ok, path);
        }
        void LogUnregistration(bool ok, const std::string& path) override
        {
            calls.push_back("LogUnregistration " + path);
            CSetupApp::LogUnregistration(ok, path);
        }
        std::string GetFileVersionText(const std::string& path) override
        {
            calls.push_back("GetFileVersionText " + path);
            return CSetupApp::GetFileVersionText(path);
        }
        std::uint16_t GetFileLanguage(const std::string& path) override
        {
            calls.push_back("GetFileLanguage " + path);
            return CSetupApp::GetFileLanguage(path);
        }
        bool FileExists(const std::string& path) override
        {
            calls.push_back("FileExists " + path);
            return CSetupApp::FileExists(path);
        }
        std::uint32_t GetFileLength(const std::string& path) override
        {
            calls.push_back("GetFileLength " + path);
            return CSetupApp::GetFileLength(path);
        }
        int AppendFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                       std::string_view destName) override
        {
            // The views are turned into strings first, because a std::string and a
            // std::string_view cannot be joined with + here.
            calls.push_back("AppendFile " + std::string(sourceDir) + std::string(sourceName));
            return CSetupApp::AppendFile(sourceDir, destDir, sourceName, destName);
        }
        std::vector<std::string> calls;
    };
    // APPEND comes after the COPY of A.TXT because it adds to the installed file, and both
    // registration lines name that same file.
    Kit("[Setup]\nAppname=Demo\nPackedsize=30\n[DOINSTALL]\n"
        "COPY SOURCEPATH,DESTPATH,A.TXT,A.TXT\nAPPEND SOURCEPATH,DESTPATH,B.TXT,A.TXT\n"
        "REGISTER DESTPATH,A.TXT\nUNREGISTER DESTPATH,A.TXT\n");
    KitFile("A.TXT", "aaaaaaaaaa");
    KitFile("B.TXT", "bbbbbbbbbb");
    ui.wizardAnswers.push_back("C:\\Tools\\Demo|Demo Group");
    // Built directly, since Run would make a plain CSetupApp and the overrides would not be there.
    WatchedSetup setup(paths, ui, menus, registrar, installer, services, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    ASSERT_EQ(setup.InitInstance("c:\\kit"), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
    // Compared whole, so a missing, extra or reordered call fails. The versions of the source and
    // of the installed file are asked for before the copy is logged, and the file language is not
    // asked for in this run.
    const std::vector<std::string> expected{
        "FileExists C:\\KIT\\A.TXT",
        "GetFileLength C:\\KIT\\A.TXT",
        "GetFileVersionText C:\\KIT\\A.TXT",
        "GetFileVersionText C:\\Tools\\Demo\\A.TXT",
        "LogVerInstallFile C:\\KIT\\A.TXT",
        "AppendFile C:\\KIT\\B.TXT",
        "FileExists C:\\KIT\\B.TXT",
        "GetFileLength C:\\KIT\\B.TXT",
        "LogRegistration C:\\Tools\\Demo\\A.TXT",
        "LogUnregistration C:\\Tools\\Demo\\A.TXT",
    };
    EXPECT_EQ(setup.calls, expected);
    // The two lines stand next to each other in the expected text, so the append between them
    // writes no line of its own to this log.
    EXPECT_NE(setup.Records().InstallLog().find("VerInstallFile(0x0 , C:\\KIT\\A.TXT , C:\\Tools\\Demo\\A.TXT) = 0x0\r\n"
                                                "Registered C:\\Tools\\Demo\\A.TXT\r\n"),
              std::string::npos)
        << setup.Records().InstallLog();
    auto installed = paths.Map("C:\\Tools\\Demo\\A.TXT");
    ASSERT_TRUE(installed);
    // Ten bytes copied and ten appended; a copy in place of the append would leave just the b's.
    EXPECT_EQ(testenv::ReadFileBytes(*installed), "aaaaaaaaaabbbbbbbbbb");

    // The members answer on their own too.
    setup.calls.clear();
    EXPECT_EQ(setup.GetFileLength("C:\\KIT\\B.TXT"), 10u);
    EXPECT_TRUE(setup.FileExists("C:\\KIT\\B.TXT"));
    EXPECT_FALSE(setup.FileExists("C:\\KIT\\NONE.TXT"));
    // A plain text file has no version data, which gives an empty text and language 0 rather than
    // an error.
    EXPECT_EQ(setup.GetFileVersionText("C:\\KIT\\B.TXT"), "");
    EXPECT_EQ(setup.GetFileLanguage("C:\\KIT\\B.TXT"), 0);
    setup.LogSetting("Name", "Value");
    // A setting logged after the run is still added at the end of the same records, as one line
    // closed by CR LF.
    EXPECT_TRUE(setup.Records().InstallLog().ends_with("Name=Value\r\n"));
}

// The copy dialog, the status window and the program group and items of a run go through the
// setup's own members.
TEST_F(SetupRun, WindowsAndProgramGroupsGoThroughTheSetupsMembers)
{
    // Notes each window and group call before passing it to the base class, so the list gives the
    // order in which the steps began.
    class WatchedSetup : public CSetupApp {
    public:
        using CSetupApp::CSetupApp;
        void ShowCopyDialog() override
        {
            calls.push_back("ShowCopyDialog");
            CSetupApp::ShowCopyDialog();
        }
        void CloseCopyDialog() override
        {
            calls.push_back("CloseCopyDialog");
            CSetupApp::CloseCopyDialog();
        }
        void ShowStatus(const std::string& text) override
        {
            calls.push_back("ShowStatus " + text);
            CSetupApp::ShowStatus(text);
        }
        void CloseStatus() override
        {
            calls.push_back("CloseStatus");
            CSetupApp::CloseStatus();
        }
        bool CreateProgManGroup(std::string_view name, std::string_view groupFile) override
        {
            calls.push_back("CreateProgManGroup " + std::string(name));
            return CSetupApp::CreateProgManGroup(name, groupFile);
        }
        bool AddProgManItem(std::string_view commandLine, std::string_view itemName) override
        {
            calls.push_back("AddProgManItem " + std::string(commandLine) + "," + std::string(itemName));
            return CSetupApp::AddProgManItem(commandLine, itemName);
        }
        std::vector<std::string> calls;
    };
    Kit("[Setup]\nAppname=Demo\nPackedsize=10\n[DOINSTALL]\nCOPY SOURCEPATH,DESTPATH,A.TXT,A.TXT\n"
        "CREATEPROGMANGROUP\nCREATEPROGMANITEM DESTPATH+A.TXT,Demo\n");
    KitFile("A.TXT", "aaaaaaaaaa");
    ui.wizardAnswers.push_back("C:\\Tools\\Demo|Demo Group");
    WatchedSetup setup(paths, ui, menus, registrar, installer, services, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    ASSERT_EQ(setup.InitInstance("c:\\kit"), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
    // The copy dialog stays open while the group and item are made and closes before the status
    // window. The status text appears once for both the group and the item.
    const std::vector<std::string> expected{
        "ShowCopyDialog",
        "ShowStatus Calling Program Manager to create new group and icon for the application.",
        "CreateProgManGroup Demo Group",
        "AddProgManItem C:\\Tools\\Demo\\A.TXT,Demo",
        "CloseCopyDialog", // at the end of the script
        "CloseStatus",
    };
    EXPECT_EQ(setup.calls, expected);
    // The group goes into the uninstall list directly before its item, although both calls passed
    // through the overrides.
    EXPECT_NE(setup.Records().UninstallList().find("MG Demo Group\r\nMI Demo\r\n"), std::string::npos)
        << setup.Records().UninstallList();
}

// The uninstall list writes the uninstall entry for itself, once it is written; a list that cannot
// be written leaves the entry out.
TEST_F(SetupRun, TheUninstallListWritesTheEntryForItself)
{
    Kit("[Setup]\nAppname=Demo\n[DOINSTALL]\n");
    ui.wizardAnswers.push_back("C:\\Tools\\Demo|Demo Group");
    ASSERT_EQ(Run(), SetupOutcome::Installed) << testing::PrintToString(ui.messages);
    EXPECT_EQ(ReadUninstallString(machine, "Demo"), "uninstello C:\\Tools\\Demo\\UNINST.LST");
    // The entry from the run has to go first; otherwise the check after the failed write would
    // find the old one.
    ASSERT_TRUE(RemoveUninstallEntry(machine, "Demo"));
    // The list again, now where a folder stands under its name: no entry.
    auto list = paths.Map("C:\\Tools\\Demo\\UNINST.LST");
    ASSERT_TRUE(list);
    fs::remove(*list);
    // A folder under the list's name makes writing fail even for root, whom file permissions would
    // not stop.
    fs::create_directory(*list);
    ui.messages.clear();
    app->WriteUninstallList();
    EXPECT_FALSE(ReadUninstallString(machine, "Demo"));
    ASSERT_EQ(ui.messages.size(), 1u);
    // Only the start is compared, since the rest of the message is the reason for the failure and
    // may differ between hosts.
    EXPECT_EQ(ui.messages[0].rfind("Could not write C:\\Tools\\Demo\\UNINST.LST: ", 0), 0u) << ui.messages[0];
    fs::remove(*list);
    // Once the folder is out of the way, the same app writes the list and its entry again, so the
    // failed attempt did not spoil its records.
    app->WriteUninstallList();
    EXPECT_EQ(ReadUninstallString(machine, "Demo"), "uninstello C:\\Tools\\Demo\\UNINST.LST");
}
