#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "install/common/scripted_program_manager.h"
#include "install/setup/install_script.h"
#include "platform/component_registry.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;

namespace {

// Hands out scripted answers for registrations.
class ScriptedRegistrar : public ServerRegistrar {
public:
    // Notes the call before choosing the answer, so calls also holds attempts that are answered
    // with a failure. Registering A.DLL is kept as "A.DLL on", unregistering it as "A.DLL off".
    RegistrarCall Call(const fs::path& module, bool unregister) override
    {
        calls.push_back(module.filename().string() + (unregister ? " off" : " on"));
        // Without prepared answers each call succeeds, so a test sets answers only for the
        // failures it wants.
        if (answers.empty())
            return RegistrarCall::Done;
        RegistrarCall answer = answers.front();
        // Each answer is used once, from the front, so a retry gets the next one in the list.
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> calls;
    std::vector<RegistrarCall> answers;
};

// Wires a CInstallScript to test doubles and to real folders. The script is built before the
// constructor body fills env, and tests change env later still, so it must read the environment
// when it runs and not when it is built.
class InstallScript : public ::testing::Test {
protected:
    InstallScript()
        : paths(root.path()), copier(records, paths, ui, installer), client(programs),
          script(env, records, paths, ui, copier, client, registrar)
    {
        // Only SRC is made here. DEST is left out, so a run that starts without it creates it and
        // the list begins with "MD C:\DEST\".
        fs::create_directories(root / "SRC");
        env.destination = "C:\\DEST\\";
        env.source = "C:\\SRC\\";
        env.winDir = "C:\\WINDOWS\\";
        env.winSysDir = "C:\\WINDOWS\\SYSTEM\\";
        env.commonFilesDir = "C:\\COMMON";
        env.programGroup = "Zerant Applications";
    }
    void Source(const std::string& name, const std::string& text)
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // a script reads it.
        std::ofstream(root / "SRC" / name) << text;
    }
    int Run(const std::string& lines) { return script.RunScriptText("[DOINSTALL]\n" + lines); }

    // Members are built in the order they are declared, whatever the initializer list says. The
    // order matters: paths needs root, copier needs the four objects it is given, client needs
    // programs, and script comes last because it uses nearly all of them.
    testenv::TempDir root;
    DosPaths paths;
    CInstallRecords records;
    ScriptedInstallerUi ui;
    DiskFileInstaller installer;
    CFileCopier copier;
    ScriptedProgramManager programs;
    CProgManClient client;
    ScriptedRegistrar registrar;
    SetupEnvironment env;
    CInstallScript script;
};

} // namespace

// Splits single lines without running them. The folders in env are in mixed case, which shows that
// macro values are inserted as they are, while the plain text around them is turned to upper case.
TEST(InstallScriptLine, FieldsAndMacros)
{
    SetupEnvironment env;
    env.destination = "C:\\Dest\\";
    env.source = "A:\\";
    env.winDir = "C:\\WIN\\";
    env.winSysDir = "C:\\WIN\\SYS\\";
    env.commonFilesDir = "C:\\Common";
    struct Case {
        const char* line;
        const char* command;
        const char* fields[4];
    };
    // Commas separate the fields, blanks around them are dropped and fields after the fourth are
    // lost. CREATEPROGMANITEM and YESNOMSG keep the whole rest of the line, in its own case, as
    // the second field, yet the third still holds the piece after the next comma: "My Tool, beta"
    // and "BETA". A plus sign joins a macro to its neighbours and vanishes. SOURCEPATH is filled
    // in as the first field but stays a plain word as the second. A leading blank leaves the
    // command empty, and a tab does not end the command.
    const Case cases[] = {
        {"copy sourcepath,destpath,readme.txt,readme.txt",
         "COPY",
         {"A:\\", "C:\\Dest\\", "README.TXT", "README.TXT"}},
        {"COPY  a , b ,c,d,e,f", "COPY", {"A", "B", "C", "D"}},
        {"COPY", "COPY", {"", "", "", ""}},
        {" COPY A,B", "", {"COPY A", "B", "", ""}},
        {"CREATEPROGMANITEM DESTPATH+APP.EXE,My Tool, beta",
         "CREATEPROGMANITEM",
         {"C:\\Dest\\APP.EXE", "My Tool, beta", "BETA", ""}},
        {"CREATEPROGMANITEM NOTEPAD.EXE +DESTPATH+README.TXT,Read me",
         "CREATEPROGMANITEM",
         {"NOTEPAD.EXE C:\\Dest\\README.TXT", "Read me", "", ""}},
        {"MD SHAREDDIR", "MD", {"C:\\Common\\Zerant\\ENV", "", "", ""}},
        {"COPY WINDIR+X,SOURCEPATH", "COPY", {"C:\\WIN\\X", "SOURCEPATH", "", ""}},
        {"COPY WINSYSDIR,WINSYSDIR+Y", "COPY", {"C:\\WIN\\SYS\\", "C:\\WIN\\SYS\\Y", "", ""}},
        {"YESNOMSG X1,Install the Extras, too?", "YESNOMSG", {"X1", "Install the Extras, too?", "TOO?", ""}},
        {"COPY\tA,B", "COPY\tA,B", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        ScriptLine line = ParseScriptLine(c.line, env);
        EXPECT_EQ(line.command, c.command) << c.line;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(line.fields[i], c.fields[i]) << c.line << " field " << i + 1;
    }
}

TEST_F(InstallScript, CopiesInLowerCaseAndIgnoresLinesBeforeTheSection)
{
    Source("README.TXT", "read me");
    // The section head is found in any case, and both kinds of line end are mixed here. MD
    // C:\BEFORE stands ahead of the section, and the unknown command behind the next section head
    // does not affect the result.
    EXPECT_EQ(script.RunScriptText("MD C:\\BEFORE\n; a comment\r\n[doinstall]\r\n"
                                   "copy sourcepath,destpath,readme.txt,readme.txt\r\n"
                                   "[Other]\nUNKNOWN X\n\n"),
              1);
    EXPECT_FALSE(fs::exists(root / "BEFORE"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "README.TXT"), "read me");
    // The run makes the destination folder itself before the first command, so its MD record
    // precedes the CP of the copied file.
    EXPECT_EQ(records.UninstallList(), "MD C:\\DEST\\\r\nCP C:\\DEST\\README.TXT\r\n");
    EXPECT_EQ(ui.events.back(), "close status");
}

TEST_F(InstallScript, ProgramGroupAndItemKeepTheirNames)
{
    EXPECT_EQ(Run("CREATEPROGMANGROUP\nCREATEPROGMANITEM DESTPATH+APP.EXE,My Tool, beta\n"), 1);
    // ReplaceItem goes out before AddItem: in the Program Manager's commands it takes out an item
    // of that name and keeps its place for the one added next, so a repeated install does not
    // leave two icons.
    EXPECT_EQ(programs.sent,
              (std::vector<std::string>{"[CreateGroup(Zerant Applications)]", "[ReplaceItem(My Tool, beta)]",
                                        "[AddItem(C:\\DEST\\APP.EXE,My Tool, beta,,,,,)]"}));
    EXPECT_EQ(records.UninstallList(), "MD C:\\DEST\\\r\nMG Zerant Applications\r\nMI My Tool, beta\r\n");
    EXPECT_EQ(ui.events.front(),
              "status Calling Program Manager to create new group and icon for the application.");
}

// Names the program manager's commands cannot carry are refused with a message; nothing is sent or
// recorded for them and the script goes on.
TEST_F(InstallScript, UnusableGroupAndItemNamesAreRefusedAndSaid)
{
    env.programGroup = "Tools (new)";
    // The refused cases are the group name from env, an item name with brackets, one with a
    // quotation mark, and a program path with parentheses. The last line is sound and shows that
    // the script is still running.
    EXPECT_EQ(Run("CREATEPROGMANGROUP\nCREATEPROGMANITEM DESTPATH+APP.EXE,My [Tool]\n"
                  "CREATEPROGMANITEM DESTPATH+APP.EXE,Quote\"d\n"
                  "CREATEPROGMANITEM DESTPATH+APP(1).EXE,Fine\nCREATEPROGMANITEM DESTPATH+APP.EXE,Fine\n"),
              1);
    // Four refusals give four messages in script order, so each index below belongs to one line of
    // the script.
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_NE(ui.messages[0].find("Tools (new)"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("( ) [ ] ,"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[1].find("My [Tool]"), std::string::npos) << ui.messages[1];
    EXPECT_NE(ui.messages[2].find("Quote\"d"), std::string::npos) << ui.messages[2];
    EXPECT_NE(ui.messages[3].find("APP(1).EXE"), std::string::npos) << ui.messages[3];
    // No ReplaceItem is sent for the item with the bad path either: the path must be checked
    // before the first of the two commands goes out.
    EXPECT_EQ(programs.sent,
              (std::vector<std::string>{"[ReplaceItem(Fine)]", "[AddItem(C:\\DEST\\APP.EXE,Fine,,,,,)]"}));
    EXPECT_EQ(records.UninstallList(), "MD C:\\DEST\\\r\nMI Fine\r\n");
    EXPECT_TRUE(
        std::find(ui.events.begin(), ui.events.end(),
                  "status Calling Program Manager to create new group and icon for the application.") ==
        ui.events.end())
        << "no program manager is called for the refused group";
}

TEST_F(InstallScript, DriveRootAsDestinationStops)
{
    env.destination = "C:\\";
    // The root of a drive is not accepted as a destination. The run stops before its first line,
    // so the only message is about the path and none is about the COPY.
    EXPECT_EQ(Run("COPY A,B,C,D\n"), 0);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Can not Create Path: C:\\"}));
    // Set after the script object was built and still effective, because the language is read from
    // env during the run.
    env.language = kGerman;
    // Even a script without commands fails here, since the destination is tested first.
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(ui.messages.back(), "Pfad kann nicht erzeugt werden: C:\\");
}

TEST_F(InstallScript, FoldersThatExistedAreNotRecorded)
{
    fs::create_directories(root / "Dest");
    fs::create_directories(root / "Shared");
    // Each line treats its folder differently. DESTPATH+SUB is new and recorded, C:\SHARED existed
    // and is not, SHAREDMD makes its folder without a record, and IFX1MD does nothing because no
    // question has set X1. The last line adds two records, one for each level it makes below
    // SHARED.
    EXPECT_EQ(
        Run("MD DESTPATH+SUB\nMD C:\\SHARED\nSHAREDMD C:\\OTHER\nIFX1MD C:\\X1\nMD C:\\SHARED\\NEW\\DEEP\n"),
        1);
    EXPECT_EQ(records.UninstallList(),
              "MD C:\\DEST\\SUB\\\r\nMD C:\\SHARED\\NEW\\\r\nMD C:\\SHARED\\NEW\\DEEP\\\r\n");
    EXPECT_TRUE(fs::is_directory(root / "OTHER"));
    EXPECT_FALSE(fs::exists(root / "X1"));
}

TEST_F(InstallScript, QuestionsSetTheFlagsTheyName)
{
    // Answers are taken in order, Yes for X1 and No for X2. The X3 line shows no box, so two
    // answers are enough.
    ui.answers = {platform::IDYES, platform::IDNO};
    EXPECT_EQ(Run("YESNOMSG X1,Extras?\nYESNOMSG X2,More?\nYESNOMSG X3,Never shown\n"
                  "IFX1MD C:\\ONE\nIFX2MD C:\\TWO\n"),
              1);
    // The order of the questions is checked too, which ties the Yes to X1: only then is C:\ONE
    // made and C:\TWO left out.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Extras?", "More?"}));
    EXPECT_TRUE(fs::exists(root / "ONE"));
    EXPECT_FALSE(fs::exists(root / "TWO"));
}

TEST_F(InstallScript, NextDiskSwitchesSilentlyWhenTheTagIsThere)
{
    // The two disks lie side by side, so the folder for disk 2 can be found from the current
    // source, C:\KIT\DISK1\.
    fs::create_directories(root / "KIT" / "DISK1");
    fs::create_directories(root / "KIT" / "DISK2");
    std::ofstream(root / "KIT" / "DISK2" / "DISK2.TAG") << "";
    std::ofstream(root / "KIT" / "DISK2" / "B.TXT") << "second disk";
    env.source = "C:\\KIT\\DISK1\\";
    // The tag file in DISK2 proves the disk is there, so nobody is asked. SOURCEPATH in the COPY
    // that follows must already mean DISK2, as B.TXT exists only there.
    EXPECT_EQ(Run("NEXTDISK 2,DISK2.TAG\nCOPY SOURCEPATH,DESTPATH,B.TXT,B.TXT\n"), 1);
    EXPECT_TRUE(ui.messages.empty());
    // NEXTDISK changes the source in the shared environment, and the change outlives the run: the
    // next script starts from DISK2.
    EXPECT_EQ(env.source, "C:\\KIT\\DISK2\\");
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "B.TXT"), "second disk");

    // Without the tag the user is asked; OK asks again, Cancel stops.
    ui.answers = {platform::IDOK, platform::IDCANCEL};
    // The tag is missing both times. The first box is answered with OK and leads to a second look
    // and the same box again; Cancel then ends the run with 0.
    EXPECT_EQ(Run("NEXTDISK 3,DISK3.TAG\n"), 0);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Please insert disk 3", "Please insert disk 3"}));
}

TEST_F(InstallScript, MakeReadOnlyTakesAwayWriting)
{
    fs::create_directories(root / "DEST");
    std::ofstream(root / "DEST" / "A.TXT") << "a";
    // Set outright so that the starting mode does not depend on the umask: 0644 without its write
    // bits is the 0444 expected below.
    chmod((root / "DEST" / "A.TXT").c_str(), 0644);
    // A link in its place changes nothing where it points.
    std::ofstream(root / "OUTSIDE.TXT") << "o";
    chmod((root / "OUTSIDE.TXT").c_str(), 0644);
    fs::create_symlink(root / "OUTSIDE.TXT", root / "DEST" / "LINK.TXT");
    // The second line meets a file that is read-only already, the third a file that does not exist
    // and the fourth a link. None of them stops the script.
    EXPECT_EQ(Run("MAKEREADONLY DESTPATH,A.TXT\nMAKEREADONLY DESTPATH,A.TXT\nMAKEREADONLY DESTPATH,NONE.TXT\n"
                  "MAKEREADONLY DESTPATH,LINK.TXT\n"),
              1);
    EXPECT_EQ(fs::status(root / "DEST" / "A.TXT").permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_EQ(fs::status(root / "OUTSIDE.TXT").permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(InstallScript, RegistrationFailuresOfferAbortRetryIgnore)
{
    struct Case {
        std::vector<RegistrarCall> calls;
        std::vector<int> answers;
        int result;
        const char* lastLog;
    };
    // Each case lists the registrar's answers, the buttons pressed, the result of the run and the
    // one log line expected. In the third the module cannot be loaded, Retry is pressed and the
    // second call succeeds: the log says only "Registered", so a failed attempt that is tried
    // again is not logged. Ignore lets the script go on with 1, Abort stops it with 0, and both
    // log the failure.
    const Case cases[] = {
        {{RegistrarCall::Done}, {}, 1, "Registered C:\\SRC\\A.DLL"},
        {{RegistrarCall::Refused}, {platform::IDABORT}, 0, "Failed To Register C:\\SRC\\A.DLL"},
        {{RegistrarCall::NotLoadable, RegistrarCall::Done},
         {platform::IDRETRY},
         1,
         "Registered C:\\SRC\\A.DLL"},
        {{RegistrarCall::NoEntry}, {platform::IDIGNORE}, 1, "Failed To Register C:\\SRC\\A.DLL"},
    };
    for (const auto& c : cases) {
        // Assigning into the existing object empties it in place. The script and the copier keep
        // using that same object, and the log of one case does not run into the next.
        records = CInstallRecords();
        registrar.answers = c.calls;
        ui.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(Run("REGISTER SOURCEPATH,A.DLL\n"), c.result);
        std::string log = records.InstallLog();
        // The whole log is compared, so an extra line for a retried attempt would fail too.
        EXPECT_EQ(log, std::string(c.lastLog) + "\r\n");
        // Only a registration made is one the uninstaller takes back.
        const bool registered = std::string(c.lastLog).starts_with("Registered");
        EXPECT_EQ(records.UninstallList().find("RG C:\\SRC\\A.DLL\r\n") != std::string::npos, registered)
            << records.UninstallList();
    }
    // No answers are left over at this point, so the registrar answers Done and the unregistration
    // is logged as made.
    records = CInstallRecords();
    EXPECT_EQ(Run("UNREGISTER SOURCEPATH,A.DLL\n"), 1);
    EXPECT_EQ(records.InstallLog(), "Unregistered C:\\SRC\\A.DLL\r\n");
}

TEST_F(InstallScript, RegisteringTheLevelBarModuleWritesItsEntries)
{
    testenv::TempDir machine;
    const char* old = std::getenv("PHONARA_MACHINE_SETTINGS_DIR");
    // The text is copied at once, because the pointer from getenv may no longer be valid after the
    // variable is changed.
    std::string saved = old ? old : "";
    setenv("PHONARA_MACHINE_SETTINGS_DIR", machine.path().c_str(), 1);
    fs::path module = PHONARA_LED_MODULE;
    // The module lies where it was built, outside the temporary folder, so it gets a drive letter
    // of its own for the script to name.
    paths.MapDrive('L', module.parent_path());
    ModuleRegistrar modules;
    // A second script on the same objects that differs only in its registrar: this one loads the
    // module for real instead of handing out answers.
    CInstallScript real(env, records, paths, ui, copier, client, modules);
    std::string name = module.filename().string();
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(real.RunScriptText("[DOINSTALL]\nREGISTER L:\\," + name + "\n"), 1);
    EXPECT_EQ(records.InstallLog(), "Registered L:\\" + name + "\r\n");
    // Looking the class up by its name shows that the registration took effect, not merely that it
    // was logged; after UNREGISTER the same lookup must find nothing.
    EXPECT_TRUE(platform::component_registry::ClassOfProgId("LED.LEDCtrl.1"));
    EXPECT_EQ(real.RunScriptText("[DOINSTALL]\nUNREGISTER L:\\," + name + "\n"), 1);
    EXPECT_FALSE(platform::component_registry::ClassOfProgId("LED.LEDCtrl.1"));
    // The old pointer is only tested for null here. Setting the variable back and removing it are
    // different things, since a variable that was not set must not remain as an empty one.
    if (old)
        setenv("PHONARA_MACHINE_SETTINGS_DIR", saved.c_str(), 1);
    else
        unsetenv("PHONARA_MACHINE_SETTINGS_DIR");
}

// Links in the installation's folder: a link at a copy's destination is replaced, never written
// through; APPEND refuses a link; a destination reached through a folder link is refused, and the
// message names the script line.
TEST_F(InstallScript, ACopyReplacesALinkAndEveryOtherLinkIsRefused)
{
    fs::create_directories(root / "DEST");
    fs::create_directories(root / "OUTSIDE");
    std::ofstream(root / "OUTSIDE" / "T.TXT") << "keep";
    std::ofstream(root / "OUTSIDE" / "U.TXT") << "keep";
    // One link for each way through: LOG.TXT for an append to an existing file, COPY.TXT for a
    // copy, DANGLE.TXT to a file that does not exist, and SUB as a folder on the way.
    fs::create_symlink(root / "OUTSIDE" / "T.TXT", root / "DEST" / "LOG.TXT");
    fs::create_symlink(root / "OUTSIDE" / "U.TXT", root / "DEST" / "COPY.TXT");
    fs::create_symlink(root / "OUTSIDE" / "NOPE.TXT", root / "DEST" / "DANGLE.TXT");
    fs::create_directory_symlink(root / "OUTSIDE", root / "DEST" / "SUB");
    Source("A.TXT", "add");

    // The copy puts a plain file where the link stood. The file the link pointed to must keep its
    // text, which tells replacing the link from writing through it.
    EXPECT_EQ(Run("COPY SOURCEPATH,DESTPATH,A.TXT,COPY.TXT\n"), 1) << testing::PrintToString(ui.messages);
    EXPECT_FALSE(fs::is_symlink(root / "DEST" / "COPY.TXT"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "COPY.TXT"), "add");
    EXPECT_EQ(testenv::ReadFileBytes(root / "OUTSIDE" / "U.TXT"), "keep");

    struct Case {
        const char* line;
        const char* message;
        // When true the message must match to the last character. Otherwise message is only its
        // beginning, because the rest can hold a host path that differs with each run.
        bool whole = false;
    } cases[] = {
        {"COPY SOURCEPATH,DESTPATH+SUB,A.TXT,A.TXT",
         "Line 2 of the install script failed: COPY "
         "SOURCEPATH,DESTPATH+SUB,A.TXT,A.TXT\nC:\\DEST\\SUB\\A.TXT lies "
         "behind the folder link "},
        {"copy sourcepath,destpath,a.txt,sub\\a.txt",
         "Line 2 of the install script failed: copy "
         "sourcepath,destpath,a.txt,sub\\a.txt\nC:\\DEST\\SUB\\A.TXT lies "
         "behind the folder link "},
        {"APPEND SOURCEPATH,DESTPATH+SUB,A.TXT,B.TXT",
         "The command: Append C:\\SRC\\,C:\\DEST\\SUB,A.TXT,B.TXT failed\nLine 2 of the install script "
         "failed: "
         "APPEND SOURCEPATH,DESTPATH+SUB,A.TXT,B.TXT\nC:\\DEST\\SUB\\B.TXT lies behind the folder link "},
        {"COPY SOURCEPATH,C:\\DEST\\..\\OUTSIDE,A.TXT,A.TXT",
         "Line 2 of the install script failed: COPY SOURCEPATH,C:\\DEST\\..\\OUTSIDE,A.TXT,A.TXT\n"
         "C:\\DEST\\..\\OUTSIDE\\A.TXT names no place the setup may write."},
        {"COPY SOURCEPATH,DESTPATH+MISSING,A.TXT,A.TXT",
         "Line 2 of the install script failed: COPY SOURCEPATH,DESTPATH+MISSING,A.TXT,A.TXT\n"
         "C:\\DEST\\MISSING\\A.TXT could not be installed (the file installer answered 0x800)."},
        {"MD DESTPATH+SUB\\NEW", "Can not Create Path: C:\\DEST\\SUB\\NEW\\"},
        // A folder that is simply missing: the command's own message, nothing after it.
        {"APPEND SOURCEPATH,DESTPATH+MISSING,A.TXT,A.TXT",
         "The command: Append C:\\SRC\\,C:\\DEST\\MISSING,A.TXT,A.TXT failed", true},
        {"APPEND SOURCEPATH,DESTPATH,A.TXT,LOG.TXT",
         "The command: Append C:\\SRC\\,C:\\DEST\\,A.TXT,LOG.TXT failed\nLine 2 of the install script "
         "failed: "
         "APPEND SOURCEPATH,DESTPATH,A.TXT,LOG.TXT\nC:\\DEST\\LOG.TXT is a link, a file of another user or a "
         "file "
         "with more than one name; the setup writes nothing into it."},
        {"APPEND SOURCEPATH,DESTPATH,A.TXT,DANGLE.TXT",
         "The command: Append C:\\SRC\\,C:\\DEST\\,A.TXT,DANGLE.TXT failed\nLine 2 of the install script "
         "failed: APPEND SOURCEPATH,DESTPATH,A.TXT,DANGLE.TXT\nC:\\DEST\\DANGLE.TXT is a link"},
    };
    for (const auto& c : cases) {
        // A fresh object drops the messages of the case before, so the count below refers to this
        // line alone.
        ui = ScriptedInstallerUi();
        // Each of these lines has to stop the script, so the result is 0 throughout.
        EXPECT_EQ(Run(std::string(c.line) + "\n"), 0) << c.line;
        ASSERT_EQ(ui.messages.size(), 1u) << c.line << testing::PrintToString(ui.messages);
        // Cutting the actual message to the expected length compares the beginnings only. A
        // shorter message is left as it is and fails.
        EXPECT_EQ(c.whole ? ui.messages[0] : ui.messages[0].substr(0, std::string(c.message).size()),
                  c.message)
            << ui.messages[0];
    }
    EXPECT_FALSE(fs::exists(root / "OUTSIDE" / "A.TXT"));
    EXPECT_FALSE(fs::exists(root / "OUTSIDE" / "B.TXT"));
    EXPECT_FALSE(fs::exists(root / "OUTSIDE" / "NEW"));
    // An append that opened DANGLE.TXT through the link would have created this file.
    EXPECT_FALSE(fs::exists(root / "OUTSIDE" / "NOPE.TXT"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "OUTSIDE" / "T.TXT"), "keep");
    EXPECT_TRUE(fs::is_symlink(root / "DEST" / "LOG.TXT"));
}

// APPEND makes its file 0644 whatever the umask and adds only to a plain file of root's or this user's
// with one name: a file with a second name elsewhere, or another user's, is refused and left as it is.
TEST_F(InstallScript, AppendAddsOnlyToItsOwnPlainFiles)
{
    fs::create_directories(root / "DEST");
    Source("A.TXT", "add");
    std::ofstream(root / "DEST" / "OWN.TXT") << "own;";
    std::ofstream(root / "DEST" / "TWICE.TXT") << "twice";
    fs::create_hard_link(root / "DEST" / "TWICE.TXT", root / "ELSEWHERE.TXT");
    // With nothing masked, a mode of 0644 on the new file has to come from the append itself.
    const mode_t mask = ::umask(0);
    // NEW.TXT does not exist and is made by the append, while OWN.TXT keeps its text and grows at
    // the end: "own;" and "add" give "own;add".
    EXPECT_EQ(Run("APPEND SOURCEPATH,DESTPATH,A.TXT,NEW.TXT\nAPPEND SOURCEPATH,DESTPATH,A.TXT,OWN.TXT\n"), 1)
        << testing::PrintToString(ui.messages);
    ::umask(mask);
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "NEW.TXT"), "add");
    EXPECT_EQ(fs::status(root / "DEST" / "NEW.TXT").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "OWN.TXT"), "own;add");

    std::vector<std::string> refused{"TWICE.TXT"};
    // Giving a file to another user takes root, so other accounts check only the file with two
    // names.
    if (::geteuid() == 0) {
        std::ofstream(root / "DEST" / "THEIRS.TXT") << "theirs";
        ASSERT_EQ(::chown((root / "DEST" / "THEIRS.TXT").c_str(), 65534, 65534), 0);
        refused.push_back("THEIRS.TXT");
    }
    for (const std::string& name : refused) {
        ui = ScriptedInstallerUi();
        EXPECT_EQ(Run("APPEND SOURCEPATH,DESTPATH,A.TXT," + name + "\n"), 0) << name;
        ASSERT_EQ(ui.messages.size(), 1u) << name;
        EXPECT_NE(ui.messages[0].find("C:\\DEST\\" + name + " is a link, a file of another user"),
                  std::string::npos)
            << ui.messages[0];
    }
    // Read through the second name, which would show any text added through the first.
    EXPECT_EQ(testenv::ReadFileBytes(root / "ELSEWHERE.TXT"), "twice");
    if (::geteuid() == 0) {
        EXPECT_EQ(testenv::ReadFileBytes(root / "DEST" / "THEIRS.TXT"), "theirs");
    }
}

// Outside the installation's folder, every part of a script path is opened the way folders are made:
// a link of another user (nobody's link in a folder open to all, pointing at root's folder) or a
// folder of another user is refused for APPEND, COPY, MAKEREADONLY and DELETE, and root's files stay
// as they were; DELETE of a name that is another user's link says so and leaves it; root's own link
// is followed as before.
TEST_F(InstallScript, ScriptPathsThroughAnotherUsersLinkAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a link and a folder of nobody's on a script's path, which "
                        "only root can make: run as root to act as nobody";
    Source("A.TXT", "add");
    fs::create_directories(root / "PUBLIC");
    // Open to every user and sticky, like the usual folder for temporary files. chmod sets it
    // outright, since the umask would take bits from a folder as it is made.
    ASSERT_EQ(::chmod((root / "PUBLIC").c_str(), 01777), 0);
    fs::create_directories(root / "ROOTS");
    fs::create_directories(root / "THEIRS");
    ASSERT_EQ(::chown((root / "THEIRS").c_str(), 65534, 65534), 0);
    // One file for each command that could change something: F.TXT for APPEND, G.TXT for COPY and
    // MAKEREADONLY, H.TXT for DELETE. The fixed mode makes a change of permissions visible as
    // well.
    for (const char* name : {"F.TXT", "G.TXT", "H.TXT"}) {
        std::ofstream(root / "ROOTS" / name) << "root";
        ASSERT_EQ(::chmod((root / "ROOTS" / name).c_str(), 0644), 0);
    }
    std::ofstream(root / "THEIRS" / "T.TXT") << "theirs";
    fs::create_directory_symlink(root / "ROOTS", root / "PUBLIC" / "L");
    // lchown gives away the link alone; the folder it points to stays root's.
    ASSERT_EQ(::lchown((root / "PUBLIC" / "L").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(root / "ROOTS", root / "OWNLINK");
    // A name in the open folder that is another user's link to root's file.
    fs::create_symlink(root / "ROOTS" / "H.TXT", root / "PUBLIC" / "N.TXT");
    ASSERT_EQ(::lchown((root / "PUBLIC" / "N.TXT").c_str(), 65534, 65534), 0);

    const std::string link = "lies behind the folder link " + (root / "PUBLIC" / "L").string();
    const std::string theirs = "lies in " + (root / "THEIRS").string() + ", a folder of another user";
    struct Case {
        const char* line;
        // A refused APPEND or COPY stops the script with 0. A refused MAKEREADONLY or DELETE only
        // shows its message and the run still ends with 1, so for those two the message is the
        // sign of the refusal.
        int result;
        std::string message;
    } cases[] = {
        {"APPEND SOURCEPATH,C:\\PUBLIC\\L,A.TXT,F.TXT", 0, link},
        {"APPEND SOURCEPATH,C:\\PUBLIC\\L,A.TXT,NEW.TXT", 0, link},
        {"COPY SOURCEPATH,C:\\PUBLIC\\L,A.TXT,G.TXT", 0, link},
        {"MAKEREADONLY C:\\PUBLIC\\L,F.TXT", 1, link},
        {"DELETE C:\\PUBLIC\\L,H.TXT", 1, link},
        {"APPEND SOURCEPATH,C:\\THEIRS,A.TXT,T.TXT", 0, theirs},
        {"DELETE C:\\THEIRS,T.TXT", 1, theirs},
        {"DELETE C:\\PUBLIC,N.TXT", 1, "C:\\PUBLIC\\N.TXT is a link or a file of another user"},
    };
    for (const auto& c : cases) {
        ui = ScriptedInstallerUi();
        EXPECT_EQ(Run(std::string(c.line) + "\n"), c.result) << c.line;
        EXPECT_EQ(ui.messages.size(), 1u) << c.line << testing::PrintToString(ui.messages);
        // A wrong count above does not end the test, so the first message is read only if there is
        // one.
        if (!ui.messages.empty()) {
            EXPECT_NE(ui.messages[0].find(c.message), std::string::npos) << c.line << "\n" << ui.messages[0];
        }
    }
    for (const char* name : {"F.TXT", "G.TXT", "H.TXT"}) {
        EXPECT_EQ(testenv::ReadFileBytes(root / "ROOTS" / name), "root") << name;
        // The text alone would not reveal a MAKEREADONLY that went through the link: F.TXT would
        // then be 0444.
        EXPECT_EQ(fs::status(root / "ROOTS" / name).permissions() & fs::perms::all, fs::perms(0644)) << name;
    }
    EXPECT_FALSE(fs::exists(root / "ROOTS" / "NEW.TXT"));
    EXPECT_EQ(testenv::ReadFileBytes(root / "THEIRS" / "T.TXT"), "theirs");
    EXPECT_TRUE(fs::is_symlink(root / "PUBLIC" / "N.TXT"));

    ui = ScriptedInstallerUi();
    // The same three commands through root's own link do take effect: F.TXT grows from "root" to
    // "rootadd", G.TXT loses its write bits and H.TXT is gone.
    EXPECT_EQ(Run("APPEND SOURCEPATH,C:\\OWNLINK,A.TXT,F.TXT\nMAKEREADONLY C:\\OWNLINK,G.TXT\nDELETE "
                  "C:\\OWNLINK,H.TXT\n"),
              1);
    EXPECT_TRUE(ui.messages.empty()) << testing::PrintToString(ui.messages);
    EXPECT_EQ(testenv::ReadFileBytes(root / "ROOTS" / "F.TXT"), "rootadd");
    EXPECT_EQ(fs::status(root / "ROOTS" / "G.TXT").permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_FALSE(fs::exists(root / "ROOTS" / "H.TXT"));
}

// The program-group status window in every language (the window itself stays for a moment, the
// script does not wait besides); files looked up by DOS path.
TEST_F(InstallScript, ProgramGroupStatusAndFileLookupAreMembers)
{
    const std::pair<int, const char*> texts[] = {
        {kEnglish, "Calling Program Manager to create new group and icon for the application."},
        {kFrench,
         "Ouverture du Gestionnaire d'applications pour créer un nouveau groupe et l'icône représentant "
         "l'application."},
        {kGerman,
         "Rufe den Programm-Manager auf, um eine neue Gruppe und das Symbol für die Anwendung zu erzeugen."},
        {kItalian, "Program Manager sta creando un nuovo gruppo e un’icona per l’applicazione"},
        {kSpanish,
         "Llamando Administrador de Programas para crear un nuevo grupo e icono para la aplicación."},
    };
    for (const auto& [language, text] : texts) {
        // A new object for each language, so that its list of events holds this one status line
        // and nothing else.
        ui = ScriptedInstallerUi();
        env.language = language;
        script.ShowProgManStatus();
        EXPECT_EQ(ui.events, std::vector<std::string>{std::string("status ") + text}) << language;
        EXPECT_EQ(ui.waited, 0) << language;
    }
    Source("A.TXT", "a");
    EXPECT_TRUE(script.FileExists("C:\\SRC\\a.txt"));
    // SRC exists but is a folder, so it does not count as a file. The lookup before it asks for
    // a.txt and finds A.TXT, as case is ignored.
    EXPECT_FALSE(script.FileExists("C:\\SRC"));
    EXPECT_FALSE(script.FileExists("C:\\SRC\\NONE.TXT"));
}
