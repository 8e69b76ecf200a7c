#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/print_settings.h"
#include "install/setup/version_resource.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

fs::path Built(const std::string& name)
{
    return fs::path(PHONARA_BINARY_DIR) / name;
}

std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Runs a shell command; its exit code and what it printed.
int Shell(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the kit as `make kit` does.
void MakeKit(const fs::path& kit)
{
    std::string out;
    ASSERT_EQ(Shell("sh " + Quote(testenv::SourcePath("install/kit/make-kit")) + " " + Quote(kit) + " " +
                        Quote(Built("phonara")) + " " + Quote(Built("libled.so")) + " " + Quote(Built("uninstello")) +
                        " " + Quote(Built("instello")) + " " + Quote(testenv::SourcePath("resources/bitmaps/splash.bmp")) +
                        " " + Quote(testenv::SourcePath("resources/logo/ZRGlobe.wmf")) + " " +
                        Quote(Built("phonara-recorder")),
                    &out),
              0)
        << out;
}

} // namespace

// The kit `make kit` builds, installed into a temporary root with scripted answers: the program starts,
// and the uninstaller takes everything back.
TEST(PhonaraKit, InstallsIntoATemporaryRootStartsAndUninstalls)
{
    testenv::TempDir temp;
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine";
    std::string out;
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string env = "env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" + Quote(machine) +
                      " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " ";
    fs::path scripted = Built("tests/instello-scripted");
    ASSERT_EQ(Shell(env + Quote(scripted) + " install " + Quote(temp / "answers") + " " + Quote(kit), &out), 0) << out;

    fs::path program = root / "opt" / "PHONARA" / "PHONARA";
    for (const auto& file : {program, root / "opt" / "PHONARA" / "LIBLED.SO", root / "opt" / "PHONARA" / "UNINST.LST",
                             root / "usr" / "local" / "bin" / "UNINSTELLO.EXE"})
        EXPECT_TRUE(fs::exists(file)) << file;
    // Every program the installed Phonara starts lies beside it under the name it starts (the
    // recorder), and the report logo under the name the program opens.
    fs::path recorder = program.parent_path() / "phonara-recorder";
    EXPECT_EQ(::access(recorder.c_str(), X_OK), 0) << recorder;
    std::string logo = LogoFileToDraw(PageLayoutSettings{}, program.parent_path().string());
    EXPECT_TRUE(fs::is_regular_file(logo)) << logo;
    EXPECT_EQ(testenv::ReadFileBytes(logo), testenv::ReadFileBytes(testenv::SourcePath("resources/logo/ZRGlobe.wmf")));
    // An administrator's install opens the machine settings folder to every user, sticky, so that no
    // user removes or renames another's file; the registrations lie in root's own file.
    if (::geteuid() == 0) {
        struct stat st {};
        ASSERT_EQ(::stat(machine.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01777u);
        ASSERT_EQ(::stat((machine / "machine.settings").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(root / "usr" / "share" / "applications")) {
        ++entries;
        EXPECT_EQ(Shell("desktop-file-validate " + Quote(entry.path()), &out), 0) << out;
    }
    EXPECT_EQ(entries, 2);

    // The installed program starts and keeps running.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", machine.c_str(), 1);
        setenv("PHONARA_USER_SETTINGS_DIR", (temp / "user").c_str(), 1);
        std::freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 30 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = waitpid(child, &status, WNOHANG);
    }
    EXPECT_EQ(ended, 0) << "the installed program ended at once, status " << status;
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }

    ASSERT_EQ(Shell(env + Quote(scripted) + " uninstall 'C:\\opt\\Phonara\\UNINST.LST'", &out), 0) << out;
    EXPECT_NE(out.find("Phonara has been removed from your computer."), std::string::npos) << out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    EXPECT_FALSE(fs::exists(root / "opt" / "PHONARA"));
    EXPECT_EQ(Shell(env + Quote(scripted) + " uninstall 'C:\\opt\\Phonara\\UNINST.LST'", &out), 1);
    EXPECT_NE(out.find("The application specified has already been removed"), std::string::npos) << out;
}

// Under a umask of 000 the installation leaves no folder or file that other users may write, and the
// kit's modes are not copied: a program of mode 04777 is installed 0755, a file of mode 0666 0644.
TEST(PhonaraKit, NothingInstalledIsWritableByOthersWhateverTheUmaskOrTheKitsModes)
{
    testenv::TempDir temp;
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine";
    std::string out;
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    ASSERT_EQ(::chmod((kit / "PHONARA").c_str(), 04777), 0);
    ASSERT_EQ(::chmod((kit / "ZRGlobe.wmf").c_str(), 0666), 0);
    fs::create_directories(root / "opt");
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string env = "umask 000 && env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" +
                      Quote(machine) + " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " HOME=" +
                      Quote(temp / "home") + " ";
    fs::path scripted = Built("tests/instello-scripted");
    ASSERT_EQ(Shell(env + Quote(scripted) + " install " + Quote(temp / "answers") + " " + Quote(kit), &out), 0) << out;

    struct stat st {};
    ASSERT_EQ(::stat((root / "opt" / "PHONARA" / "PHONARA").c_str(), &st), 0) << out;
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((root / "opt" / "PHONARA" / "ZRGlobe.wmf").c_str(), &st), 0) << out;
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    int folders = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        const mode_t mode = st.st_mode & 07777;
        EXPECT_EQ(mode & (S_IWOTH | S_ISUID | S_ISGID), 0u) << entry.path() << " " << std::oct << mode;
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(mode, 0755u) << entry.path() << " " << std::oct << mode;
            ++folders;
        } else {
            EXPECT_TRUE(mode == 0644u || mode == 0755u) << entry.path() << " " << std::oct << mode;
            ++files;
        }
    }
    // The install folder, the system's program and library folders and the menu folders were made.
    EXPECT_GE(folders, 10) << out;
    EXPECT_GE(files, 9) << out;
}

// Our own programs carry their version where the setup's version reader finds it.
TEST(PhonaraKit, ProgramsCarryTheirVersionNote)
{
    for (const char* name : {"phonara", "instello", "uninstello", "libled.so"}) {
        EXPECT_EQ(install::FileVersionText(Built(name)), "00000,00001,00000,00000") << name;
        EXPECT_EQ(install::FileLanguage(Built(name)), 0x409) << name;
    }
    // The note read from the bytes agrees; a cut or altered file gives none, without a crash.
    std::string bytes = testenv::ReadFileBytes(Built("uninstello"));
    std::span<const std::uint8_t> whole(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto info = install::ReadFileVersionInfo(whole);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileVersionMS, 0x00000001u);
    EXPECT_EQ(info->language, 0x409);
    EXPECT_FALSE(install::FindElfVersionBlock(whole.first(64)));
    EXPECT_FALSE(install::FindElfVersionBlock(whole.first(3)));
    std::string other = bytes;
    auto at = other.find("Phonara");
    ASSERT_NE(at, std::string::npos);
    other[at] = 'X';
    std::span<const std::uint8_t> altered(reinterpret_cast<const std::uint8_t*>(other.data()), other.size());
    EXPECT_FALSE(install::ReadFileVersionInfo(altered));
}

// The kit's programs are stripped (the debug information stays in the build folder) and still carry
// their version note.
TEST(PhonaraKit, ProgramsGoInStrippedWithTheirVersion)
{
    testenv::TempDir temp;
    fs::path kit = temp / "kit";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    for (const char* name : {"PHONARA", "phonara-recorder", "LIBLED.SO", "UNINSTELLO.EXE", "instello"}) {
        std::string sections;
        ASSERT_EQ(Shell("readelf -S -W " + Quote(kit / name), &sections), 0) << name << sections;
        EXPECT_EQ(sections.find(".debug_"), std::string::npos) << name;
        EXPECT_EQ(sections.find(".symtab"), std::string::npos) << name;
    }
    for (const char* name : {"PHONARA", "LIBLED.SO", "UNINSTELLO.EXE", "instello"})
        EXPECT_EQ(install::FileVersionText(kit / name), "00000,00001,00000,00000") << name;
    // The built programs keep what a debugger needs.
    std::string sections;
    ASSERT_EQ(Shell("readelf -S -W " + Quote(Built("phonara")), &sections), 0);
    EXPECT_NE(sections.find(".debug_info"), std::string::npos);
}

// A member of the administrators' group who is not root, whose drive C is writable but the machine
// settings folder is not (it is root's, 0755), gets the administrator message before anything is
// copied, not a failed registration half-way.
TEST(PhonaraKit, UserWhoCannotWriteTheMachineSettingsIsStoppedBeforeCopying)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine", home = temp / "home";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    fs::create_directories(home);
    fs::create_directories(machine);
    fs::permissions(machine, fs::perms(0755), fs::perm_options::replace);
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string out;
    ASSERT_EQ(Shell("chown -R 65534 " + Quote(root) + " " + Quote(home)), 0);
    const group* admins = ::getgrnam("nogroup");
    gid_t adminGid = admins ? admins->gr_gid : 65534;
    std::string adminName = admins ? "nogroup" : std::to_string(adminGid);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        setenv("INSTELLO_ROOT", root.c_str(), 1);
        setenv("INSTELLO_ADMIN_GROUP", adminName.c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", machine.c_str(), 1);
        setenv("PHONARA_USER_SETTINGS_DIR", (home / "user").c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        if (::setgroups(1, &adminGid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        fs::path scripted = Built("tests/instello-scripted");
        std::string answers = (temp / "answers").string(), kitText = kit.string();
        execl(scripted.c_str(), scripted.c_str(), "install", answers.c_str(), kitText.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("You need to be logged on as Administrator in order to install Phonara."), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Could not register"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "opt" / "Phonara")) << out;
    EXPECT_FALSE(fs::exists(root / "opt" / "PHONARA")) << out;
    EXPECT_TRUE(fs::is_empty(machine));
    // A refused setup makes no folder at all.
    EXPECT_FALSE(fs::exists(root / ".local")) << out;
}

// The setup accepts a folder right below the drive's root; the uninstaller then takes that
// installation back through the list the setup registered for it.
TEST(PhonaraKit, AnInstallationRightBelowTheDriveRootIsRemovable)
{
    testenv::TempDir temp;
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine";
    std::string out;
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    std::ofstream(temp / "answers") << "language 0\nwizard C:\\TOOLS|\n";
    std::string env = "env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" + Quote(machine) +
                      " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " HOME=" + Quote(temp / "home") + " ";
    fs::path scripted = Built("tests/instello-scripted");
    ASSERT_EQ(Shell(env + Quote(scripted) + " install " + Quote(temp / "answers") + " " + Quote(kit), &out), 0) << out;
    ASSERT_TRUE(fs::exists(root / "TOOLS" / "UNINST.LST")) << out;
    ASSERT_EQ(Shell(env + Quote(scripted) + " uninstall 'C:\\TOOLS\\UNINST.LST'", &out), 0) << out;
    EXPECT_NE(out.find("Phonara has been removed from your computer."), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "TOOLS")) << out;
}
