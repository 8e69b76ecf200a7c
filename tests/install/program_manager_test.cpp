/*
 * Exercises the installer's program manager support at three levels: functions that build
 * bracketed command strings, a client that sends them and keeps install records, and a backend
 * that carries them out as desktop menu files. The client and the helper functions talk to a
 * manager object, which is either a scripted one that logs and refuses commands on request or the
 * desktop backend working in temporary folders. Group lookups, retries, records and traces are
 * checked against the scripted manager, while the desktop tests look at the files on disk. State
 * that matters between commands is the active group, which a create or show sets and item commands
 * then use. The folder tests change environment variables of the whole process, so they rely on
 * tests running one after another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "install/common/desktop_menus.h"
#include "install/common/program_manager.h"
#include "install/common/scripted_program_manager.h"
#include "platform/prompts.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;

namespace {

// Returns the file's bytes unchanged. A file that can't be opened gives an empty string, the same
// as an empty file, so callers that care about the difference check for existence as well.
std::string ReadManagerFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// desktop-file-validate's verdict on an entry: empty when it passes.
std::string ValidationErrors(const fs::path& entry)
{
    // Standard error is folded into the pipe so that complaints written there are captured too.
    std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
    std::string output;
    // popen starts a shell, so a missing validator still gets a pipe. It shows up as a nonzero
    // status from pclose, and the last branch is reached only when the pipe itself can't be made.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pclose(pipe) != 0)
            return "desktop-file-validate refused: " + output;
    } else {
        return "desktop-file-validate did not run";
    }
    // Reached only with exit status zero. Lines without "error:", such as hints and warnings, are
    // dropped, so they don't fail a test.
    std::string errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("error:") != std::string::npos)
            errors += line + "\n";
    return errors;
}

} // namespace

TEST(ProgramManagerCommands, StringsAreBuiltExactly)
{
    EXPECT_EQ(CreateGroupCommand("Zerant Applications"), "[CreateGroup(Zerant Applications)]");
    EXPECT_EQ(CreateGroupCommand("G", "X.GRP"), "[CreateGroup(G,X.GRP)]");
    // The comma inside the item name is neither quoted nor escaped. The name is followed by five
    // commas that leave the remaining fields empty.
    EXPECT_EQ(AddItemCommand("C:\\D\\APP.EXE", "My Tool, beta"),
              "[AddItem(C:\\D\\APP.EXE,My Tool, beta,,,,,)]");
    EXPECT_EQ(ReplaceItemCommand("I"), "[ReplaceItem(I)]");
    EXPECT_EQ(ShowGroupCommand("G"), "[ShowGroup(G,4)]");
    EXPECT_EQ(DeleteItemCommand("I"), "[DeleteItem(I)]");
    EXPECT_EQ(DeleteGroupCommand("G"), "[DeleteGroup(G)]");
    // No fixed buffer cuts a long name.
    std::string longName(300, 'N');
    EXPECT_EQ(DeleteGroupCommand(longName), "[DeleteGroup(" + longName + ")]");

    // The free functions need no client: each sends its one command straight to the manager, and
    // the log shows the same strings as the builders above.
    ScriptedProgramManager manager;
    EXPECT_TRUE(ShowProgManGroup(manager, "G"));
    EXPECT_TRUE(DeleteProgManItem(manager, "I"));
    EXPECT_TRUE(DeleteProgManGroup(manager, "G"));
    EXPECT_EQ(manager.sent,
              (std::vector<std::string>{"[ShowGroup(G,4)]", "[DeleteItem(I)]", "[DeleteGroup(G)]"}));
}

TEST(ProgramManagerClient, CreateGroupRetriesFiveTimesAndRecordsOnlyWhatItMade)
{
    // One scripted run: the groups the manager reports, how many commands in a row it refuses,
    // then the expected result, number of commands sent and uninstall list.
    struct Case {
        const char* groups;
        int refusals;
        bool accepted;
        int sends;
        const char* records;
    };
    // With 4 refusals the fifth send is accepted, giving 5 sends and an MG line. With 5 refusals
    // the client stops after the fifth and records nothing for a new group. A group that is
    // already there is matched in any letter case and gets an SG line under the name asked for,
    // even when all five sends are refused, because it existed before.
    const Case cases[] = {
        {"", 4, true, 5, "MG Tools\r\n"},
        {"", 5, false, 5, ""},
        {"Accessories\r\ntools\r\n", 0, true, 1, "SG Tools\r\n"},
        {"tools\r\n", 5, false, 5, "SG Tools\r\n"},
        // A longer name that contains the group's is another group.
        {"Sound Tools\r\nTools Extra\r\n", 0, true, 1, "MG Tools\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedProgramManager manager;
        manager.groups = c.groups;
        manager.refuseNext = c.refusals;
        CProgManClient client(manager);
        CInstallRecords records;
        EXPECT_EQ(client.CreateProgManGroup(records, "Tools"), c.accepted) << c.groups << c.refusals;
        // The log counts refused commands as well as accepted ones, which is what makes the number
        // of retries visible.
        EXPECT_EQ(int(manager.sent.size()), c.sends) << c.groups << c.refusals;
        EXPECT_EQ(records.UninstallList(), c.records) << c.groups << c.refusals;
    }
}

TEST(ProgramManagerClient, UnusableGroupNamesAreRefusedUnsent)
{
    // These characters delimit the command text, and a comma would split the name into a group
    // name and a group file, as in CreateGroup(G,X.GRP). Item names may hold commas, group names
    // may not.
    for (const char* name : {"", "A(B", "A)B", "A[B", "A]B", "A,B", "A\"B", "A\r\nB"}) {
        ScriptedProgramManager manager;
        CProgManClient client(manager);
        CInstallRecords records;
        EXPECT_FALSE(client.CreateProgManGroup(records, name)) << name;
        // An unusable name must fail before the retry loop, so not even one attempt reaches the
        // manager.
        EXPECT_TRUE(manager.sent.empty()) << name;
        EXPECT_EQ(records.UninstallList(), "") << name;
    }
}

TEST(ProgramManagerClient, AddItemKeepsCommasAndRecordsAcceptedItems)
{
    ScriptedProgramManager manager;
    CProgManClient client(manager);
    CInstallRecords records;
    EXPECT_TRUE(client.AddProgManItem(records, "C:\\D\\APP.EXE", "My Tool, beta"));
    // A ReplaceItem for the same name goes out ahead of the AddItem, so both must appear in this
    // order.
    EXPECT_EQ(manager.sent, (std::vector<std::string>{"[ReplaceItem(My Tool, beta)]",
                                                      "[AddItem(C:\\D\\APP.EXE,My Tool, beta,,,,,)]"}));
    // From here the manager refuses everything. The second item must return false and leave no MI
    // line, so the list below still holds just the first.
    manager.acceptsCommands = false;
    EXPECT_FALSE(client.AddProgManItem(records, "C:\\D\\B.EXE", "Other"));
    EXPECT_EQ(records.UninstallList(), "MI My Tool, beta\r\n");
}

TEST(ProgramManagerClient, TraceFollowsTheMask)
{
    testenv::TempDir dir;
    struct Case {
        std::uint32_t mask;
        const char* trace;
    };
    // The mask is a sum of bits. Bit 1 gives the failure lines, bit 2 the Dde call lines with
    // their leading space, and bit 8 the entry and exit lines together with the SendExecCmd
    // result. 9 is 8 + 1, so it shows both kinds in the order they happen and no Dde call lines.
    const Case cases[] = {
        {0, ""},
        // Entries, exits and failures: each request and command opens and closes its own conversation,
        // and the first one starts the client.
        {9, "GetProgManGroups entry\ndde_start entry\ndde_init entry\ndde_init normal exit\n"
            "dde_start normal exit\ndde_end entry\ndde_end normal exit\nGetProgManGroups failed\n"
            "dde_start entry\ndde_start normal exit\nSendExecCmd([CreateGroup(G)])) = ERROR\n"
            "DdeClientTransaction failed\ndde_end entry\ndde_end normal exit\n"},
        {1, "GetProgManGroups failed\nDdeClientTransaction failed\n"},
        {2, " DdeInitialize\n DdeCreateStringHandle\n DdeConnect\n DdeFreeStringHandle\n DdeDisConnect\n"
            " DdeCreateStringHandle\n DdeConnect\n DdeFreeStringHandle\n DdeDisConnect\n"},
    };
    for (const auto& c : cases) {
        fs::path trace = dir / ("trace" + std::to_string(c.mask));
        ScriptedProgramManager manager;
        // An absent group list stands for a request that fails, unlike an empty list, which is a
        // valid answer with no groups. With commands refused as well, both calls below take their
        // failure paths.
        manager.groups.reset();
        manager.acceptsCommands = false;
        CProgManClient client(manager, trace);
        client.SetTraceMask(c.mask);
        client.GetProgManGroups();
        client.SendExecCmd("[CreateGroup(G)]");
        EXPECT_EQ(ReadManagerFile(trace), c.trace) << c.mask;
        // With mask 0 the file must not even be created. The comparison above can't tell that,
        // since a missing file also reads as empty.
        EXPECT_EQ(fs::exists(trace), c.mask != 0);
    }
}

// Gives each test its own empty drive root and its own menu folders, so groups left by one test
// can't be seen by another.
class DesktopMenus : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, not in the order written here. Both
    // temporary folders must stay declared ahead of the path mapping, and the mapping ahead of the
    // backend, since each is built from the earlier ones.
    DesktopMenus() : paths(root.path()), menus({home / "data", home / "config"}, paths) {}

    testenv::TempDir root;
    testenv::TempDir home;
    DosPaths paths;
    DesktopMenuProgramManager menus;
};

TEST_F(DesktopMenus, GroupsAndItemsBecomeValidMenuEntriesAndGoAgain)
{
    // The folder behind C:\D is made but APP.EXE is not, so adding an item doesn't depend on the
    // program file being there.
    fs::create_directories(root / "D");
    CInstallRecords records;
    CProgManClient client(menus);
    ASSERT_TRUE(client.CreateProgManGroup(records, "Zerant Applications"));
    // The item names no group: it lands in the one the preceding create made active.
    ASSERT_TRUE(client.AddProgManItem(records, "C:\\D\\APP.EXE -x 50%", "My Tool, beta"));
    EXPECT_EQ(records.UninstallList(), "MG Zerant Applications\r\nMI My Tool, beta\r\n");
    EXPECT_EQ(*menus.Groups(), "Zerant Applications\r\n");

    fs::path directory = menus.DirectoryEntryPath("Zerant Applications");
    fs::path item = menus.DesktopEntryPath("Zerant Applications", "My Tool, beta");
    ASSERT_TRUE(fs::exists(directory));
    ASSERT_TRUE(fs::exists(menus.MenuFilePath("Zerant Applications")));
    ASSERT_TRUE(fs::exists(item));
    EXPECT_EQ(ValidationErrors(directory), "");
    EXPECT_EQ(ValidationErrors(item), "");
    std::string entry = ReadManagerFile(item);
    EXPECT_NE(entry.find("Name=My Tool, beta\n"), std::string::npos) << entry;
    // The DOS path is written as the real path under the root. A percent sign starts a field code
    // in an Exec line, so the literal one in "50%" has to be doubled to "50%%".
    EXPECT_NE(entry.find("Exec=" + (root / "D" / "APP.EXE").string() + " -x 50%%\n"), std::string::npos)
        << entry;
    std::string menu = ReadManagerFile(menus.MenuFilePath("Zerant Applications"));
    EXPECT_NE(menu.find("<Name>Zerant Applications</Name>"), std::string::npos) << menu;

    // A second run finds the group in any letter case and keeps it active across instances.
    DesktopMenuProgramManager again({home / "data", home / "config"}, paths);
    // Fresh records and a fresh backend over the same folders, so anything found must come from
    // the files on disk. The SG line takes the spelling asked for, while the group keeps the
    // spelling it was created with.
    CInstallRecords second;
    CProgManClient secondClient(again);
    ASSERT_TRUE(secondClient.CreateProgManGroup(second, "ZERANT APPLICATIONS"));
    EXPECT_EQ(second.UninstallList(), "SG ZERANT APPLICATIONS\r\n");
    EXPECT_EQ(*again.Groups(), "Zerant Applications\r\n");

    // The uninstaller's order: show, delete the item, delete the group.
    DesktopMenuProgramManager uninstall({home / "data", home / "config"}, paths);
    EXPECT_TRUE(ShowProgManGroup(uninstall, "Zerant Applications"));
    EXPECT_TRUE(DeleteProgManItem(uninstall, "My Tool, beta"));
    EXPECT_FALSE(fs::exists(item));
    // Deleting the same item twice fails the second time, which shows that a missing item is
    // reported rather than passed over.
    EXPECT_FALSE(DeleteProgManItem(uninstall, "My Tool, beta"));
    EXPECT_TRUE(DeleteProgManGroup(uninstall, "Zerant Applications"));
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_FALSE(fs::exists(menus.MenuFilePath("Zerant Applications")));
    // With the last group gone the list is present but empty, and showing the deleted group is
    // refused.
    EXPECT_EQ(*uninstall.Groups(), "");
    EXPECT_FALSE(ShowProgManGroup(uninstall, "Zerant Applications"));
}

TEST_F(DesktopMenus, DeletingAGroupTakesItsItemsAndLeavesOthers)
{
    ASSERT_TRUE(menus.Execute("[CreateGroup(One,ONE.GRP)]"));
    ASSERT_TRUE(menus.Execute("[AddItem(C:\\A.EXE,First,,,,,)]"));
    ASSERT_TRUE(menus.Execute("[CreateGroup(Two)]"));
    ASSERT_TRUE(menus.Execute("[AddItem(C:\\B.EXE,Second,,,,,)]"));
    EXPECT_EQ(*menus.Groups(), "One\r\nTwo\r\n");
    // Two is the active group at this point, so the delete has to go by the name in the command
    // and not by the active group.
    ASSERT_TRUE(menus.Execute("[DeleteGroup(One)]"));
    EXPECT_FALSE(fs::exists(menus.DesktopEntryPath("One", "First")));
    EXPECT_TRUE(fs::exists(menus.DesktopEntryPath("Two", "Second")));
    EXPECT_EQ(*menus.Groups(), "Two\r\n");
}

TEST_F(DesktopMenus, MalformedCommandsAreRefused)
{
    // Not all of these are badly formed. The first AddItem is well written but no group is active
    // yet, and DeleteGroup and ShowGroup name a group that doesn't exist. The loop therefore has
    // to run before G is created.
    for (const char* command :
         {"", "[", "CreateGroup(G)", "[CreateGroup G]", "[CreateGroup(G,)", "[Bogus(G)]", "[CreateGroup()]",
          "[CreateGroup(A\"B)]", "[AddItem(C:\\A.EXE,Item,,,,,)]", "[DeleteGroup(None)]",
          "[ShowGroup(None,4)]", "[AddItem(,,,,,)]"}) {
        EXPECT_FALSE(menus.Execute(command)) << command;
    }
    ASSERT_TRUE(menus.Execute("[CreateGroup(G)]"));
    // Items need a program on a mapped drive.
    EXPECT_FALSE(menus.Execute("[AddItem(Q:\\A.EXE,Item,,,,,)]"));
    // With G active, what remains to refuse is the item itself: a path that climbs with "..", and
    // then a name holding a parenthesis.
    EXPECT_FALSE(menus.Execute("[AddItem(C:\\..\\A.EXE,Item,,,,,)]"));
    EXPECT_FALSE(menus.Execute("[AddItem(C:\\A.EXE,It(em,,,,,)]"));
    // The refused commands must leave the group list as it was.
    EXPECT_EQ(*menus.Groups(), "G\r\n");
}

TEST(DesktopMenuFolders, UserScopeFollowsTheEnvironmentAndRootTheSystem)
{
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the text getenv points to. Afterwards the
    // old pointer only tells whether the variable was set at all.
    std::string saved = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", "/tmp/data-here", 1);
    auto folders = DesktopMenuFolders::ForCurrentUser();
    // For root the variable is ignored and the system folder is used, so the expected value
    // depends on who runs the test.
    EXPECT_EQ(folders.data, fs::path(geteuid() == 0 ? "/usr/share" : "/tmp/data-here"));
    if (oldData)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// A user's menus go to the user's base folders as the program finds its own: a relative
// XDG_DATA_HOME is not taken (the home's .local/share is), files there are made and removed as the
// user's own; without a home there are none, and a change of the menus says why it is not made.
TEST(DesktopMenuFolders, AUsersBaseFoldersIgnoreARelativeVariableAndNeedAHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a uid without an account and its own files, which only "
                        "root can act as: run as root to act as one";
    // Starts from a number that varies with the process, for example 62345 for process 12345, and
    // moves up until no account has it. The second half needs that, since an account would supply
    // a home folder.
    uid_t uid = 62000 + static_cast<uid_t>(::getpid() % 1000);
    while (::getpwuid(uid))
        ++uid;
    testenv::TempDir temp;
    // The other user must be able to pass through the temporary folder to reach the home inside
    // it. The home itself is handed over and closed to others, so work there succeeds only when
    // done as that user.
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path home = temp / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), uid, uid), 0);
    fs::permissions(home, fs::perms(0700));
    // An optional keeps an unset HOME apart from an empty one, and holds a copy that outlives the
    // changes below.
    const std::optional<std::string> oldHome = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME"))
                                                                     : std::nullopt;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", "data", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // The steps report through the returned number: 1 for wrong folders, 2 for a failed create, 3
    // for a failed delete and 0 when all pass, so a mismatch names the step.
    EXPECT_EQ(testenv::RunAsUser(uid, [&] {
                  const DesktopMenuFolders folders = DesktopMenuFolders::ForCurrentUser();
                  if (folders.data != home / ".local" / "share" || folders.config != home / ".config")
                      return 1;
                  DosPaths paths(temp.path());
                  DesktopMenuProgramManager menus(folders, paths);
                  if (!menus.Execute("[CreateGroup(Tools)]") || !fs::exists(menus.DirectoryEntryPath("Tools")))
                      return 2;
                  if (!menus.Execute("[DeleteGroup(Tools)]") || fs::exists(menus.DirectoryEntryPath("Tools")))
                      return 3;
                  return 0;
              }),
              0);
    // No home: HOME unset and an account the password database does not know.
    ::unsetenv("HOME");
    // The environment has to be changed before this call, because the folders are worked out
    // inside it. Here 1 means a folder was found after all, 2 a command was accepted, and 3 the
    // message was wrong or not shown exactly once.
    EXPECT_EQ(testenv::RunAsUser(uid, [&] {
                  const DesktopMenuFolders folders = DesktopMenuFolders::ForCurrentUser();
                  if (!folders.data.empty() || !folders.config.empty())
                      return 1;
                  // Installed inside the callback, so that the backend's message is collected
                  // there and can be read back before returning.
                  platform::ScriptedPrompts prompts;
                  platform::ScopedPrompts scoped(prompts);
                  DosPaths paths(temp.path());
                  DesktopMenuProgramManager menus(folders, paths);
                  if (menus.Execute("[CreateGroup(Tools)]") || menus.Execute("[CreateGroup(More)]"))
                      return 2;
                  const auto asked = prompts.AskedSoFar();
                  return asked.size() == 1 && asked[0].text ==
                                                  "The desktop menus are not changed: there is no home folder "
                                                  "(HOME is not set and the account has none)."
                             ? 0
                             : 3;
              }),
              0);
    // HOME is already unset by the second half, so only an earlier value needs putting back.
    if (oldHome)
        ::setenv("HOME", oldHome->c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
}

// The uninstaller's commands each hold one conversation: the command, then the client shut down.
TEST(ProgramManagerCommands, TheUninstallersCommandsEachEndTheirConversation)
{
    // Logs commands and shutdowns in one list, which shows their order relative to each other. A
    // command is logged before it is answered, so a refused one appears too.
    class Logged : public ScriptedProgramManager {
    public:
        bool Execute(const std::string& command) override
        {
            steps.push_back(command);
            return ScriptedProgramManager::Execute(command);
        }
        bool Shutdown() override
        {
            steps.push_back("shutdown");
            // Shutdown reports failure here on purpose: the helpers below still return true for
            // accepted commands, so their result comes from the command alone.
            return false;
        }
        std::vector<std::string> steps;
    } manager;
    // Only the first command is refused. Its helper returns false, yet a shutdown must still
    // follow it in the list.
    manager.refuseNext = 1;
    EXPECT_FALSE(ShowProgManGroup(manager, "G"));
    EXPECT_TRUE(DeleteProgManItem(manager, "I"));
    EXPECT_TRUE(SendProgManCommand(manager, "[DeleteGroup(G)]"));
    EXPECT_EQ(manager.steps, (std::vector<std::string>{"[ShowGroup(G,4)]", "shutdown", "[DeleteItem(I)]", "shutdown",
                                                       "[DeleteGroup(G)]", "shutdown"}));
}

// Without menu folders the backend says so once, through the message box its program gives it (the
// setup's, captioned as the setup's messages), not the process's prompts.
TEST(DesktopMenuFolders, WithoutFoldersTheProgramsOwnMessageBoxSaysSoOnce)
{
    // These prompts are in place only to prove that nothing reaches them once the backend has a
    // message box of its own.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    testenv::TempDir temp;
    DosPaths paths(temp.path());
    DesktopMenuProgramManager menus(DesktopMenuFolders{}, paths);
    std::vector<std::pair<std::string, unsigned>> shown;
    // Keeps each text and style and answers as if OK had been pressed.
    menus.SetMessageBox([&](const std::string& text, unsigned style) {
        shown.emplace_back(text, style);
        return platform::IDOK;
    });
    EXPECT_FALSE(menus.Execute("[CreateGroup(Tools)]"));
    // The second command fails like the first but must stay silent, hence one entry for two
    // refusals.
    EXPECT_FALSE(menus.Execute("[CreateGroup(More)]"));
    // Stops the test on a wrong count, since the checks below index the first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "The desktop menus are not changed: there is no home folder (HOME is not set and the "
                              "account has none).");
    EXPECT_EQ(shown[0].second, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

// The client's conversation steps are its members, each answering 1 or 0 and tracing its lines.
TEST(ProgramManagerClient, ConversationStepsAreMembersThatTraceTheirLines)
{
    testenv::TempDir dir;
    // Lets the test switch shutdown failure on and off in the middle of a conversation.
    class FailingShutdown : public ScriptedProgramManager {
    public:
        bool Shutdown() override { return !fail; }
        bool fail = false;
    } manager;
    CProgManClient client(manager, dir / "trace");
    // 15 sets all four low bits, so entry, call and failure lines are interleaved in the order
    // they occur.
    client.SetTraceMask(15);
    // Starting a conversation also initialises the client when that hasn't been done, so dde_init
    // need not be called first.
    EXPECT_EQ(client.dde_start(), 1);
    EXPECT_TRUE(client.Started());
    // Ending a conversation only disconnects. The client stays started until dde_uninit.
    EXPECT_EQ(client.dde_end(), 1);
    manager.fail = true;
    // A failed shutdown answers 0 and leaves the client marked as started, which is what allows
    // the retry below to make the call again.
    EXPECT_EQ(client.dde_uninit(), 0);
    EXPECT_TRUE(client.Started());
    manager.fail = false;
    EXPECT_EQ(client.dde_uninit(), 1);
    EXPECT_FALSE(client.Started());
    // With the client already shut down this counts as success: the call is skipped, one line says
    // so, and no normal exit line is written. The client can then be initialised afresh.
    EXPECT_EQ(client.dde_uninit(), 1);
    EXPECT_EQ(client.dde_init(), 1);
    EXPECT_EQ(
        ReadManagerFile(dir / "trace"),
        "dde_start entry\ndde_init entry\n DdeInitialize\ndde_init normal exit\n DdeCreateStringHandle\n"
        " DdeConnect\n DdeFreeStringHandle\ndde_start normal exit\ndde_end entry\n DdeDisConnect\n"
        "dde_end normal exit\ndde_uninit entry\n DdeUninitialize\nDdeUninitialize failed\ndde_uninit entry\n"
        " DdeUninitialize\nReturned from DdeUninitialize\ndde_uninit normal exit\ndde_uninit entry\n"
        "Dde is not initialized. Skipping call to DdeUninitialize\ndde_init entry\n DdeInitialize\n"
        "dde_init normal exit\n");
}
