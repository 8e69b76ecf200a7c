#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/print_settings.h"
#include "install/common/uninstall_entry.h"
#include "install/setup/scripted_setup_ui.h"
#include "install/setup/setup_program.h"
#include "install/setup/version_resource.h"
#include "install/uninstall/uninstall_program.h"
#include "platform/clock.h"
#include "platform/component_registry.h"
#include "platform/settings_store.h"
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

// Where the setup puts the programs of the system's own folder and the desktop menus' entries: an
// administrator's install (root's) the system's folders below the root, an ordinary user's their own
// folders below their home, which the temporary root stands for.
fs::path SystemProgramsFolder(const fs::path& root)
{
    return ::geteuid() == 0 ? root / "usr" / "local" / "bin" : root / ".local" / "bin";
}
fs::path MenuEntriesFolder(const fs::path& root)
{
    return (::geteuid() == 0 ? root / "usr" / "share" : root / ".local" / "share") / "applications";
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
                             SystemProgramsFolder(root) / "UNINSTELLO.EXE"})
        EXPECT_TRUE(fs::exists(file)) << file;
    // Every program the installed Phonara starts lies beside it under the name it starts (the
    // recorder), and the report logo under the name the program opens.
    fs::path recorder = program.parent_path() / "phonara-recorder";
    EXPECT_EQ(::access(recorder.c_str(), X_OK), 0) << recorder;
    std::string logo = LogoFileToDraw(PageLayoutSettings{}, program.parent_path().string());
    EXPECT_TRUE(fs::is_regular_file(logo)) << logo;
    EXPECT_EQ(testenv::ReadFileBytes(logo), testenv::ReadFileBytes(testenv::SourcePath("resources/logo/ZRGlobe.wmf")));
    // An administrator's install makes the machine settings folder root's alone, so that no other user
    // adds a name to it; the registrations lie in root's own file.
    if (::geteuid() == 0) {
        struct stat st {};
        ASSERT_EQ(::stat(machine.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        ASSERT_EQ(::stat((machine / "machine.settings").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(MenuEntriesFolder(root))) {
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

    // The module's registration (root's machine settings, or a user's own overlay of them) goes with it.
    auto registrations = [&] {
        std::string text;
        for (const fs::path& file : {machine / "machine.settings", temp / "user" / "machine-overlay.settings"})
            if (fs::exists(file))
                text += testenv::ReadFileBytes(file);
        return text;
    };
    EXPECT_NE(registrations().find("LIBLED.SO"), std::string::npos) << registrations();
    ASSERT_EQ(Shell(env + Quote(scripted) + " uninstall 'C:\\opt\\Phonara\\UNINST.LST'", &out), 0) << out;
    EXPECT_NE(out.find("Phonara has been removed from your computer."), std::string::npos) << out;
    EXPECT_EQ(out.find("left alone"), std::string::npos) << out;
    EXPECT_EQ(registrations().find("LIBLED.SO"), std::string::npos) << registrations();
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
            // An ordinary user's desktop menus lie in their private folders, closed to every other user.
            const std::string path = entry.path().string();
            const bool privateFolder = ::geteuid() != 0 && (path.starts_with((root / ".config").string()) ||
                                                            path.starts_with((root / ".local" / "share").string()));
            EXPECT_EQ(mode, privateFolder ? 0700u : 0755u) << entry.path() << " " << std::oct << mode;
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

namespace {

// The texts of a version block's string table: each node is its length, value length and kind (16
// bits each), its UTF-16 name, then its value and its children, each on a 4-byte boundary.
std::map<std::string, std::string> VersionStrings(const std::vector<std::uint8_t>& block)
{
    std::map<std::string, std::string> out;
    auto word = [&](std::size_t at) { return at + 1 < block.size() ? block[at] | block[at + 1] << 8 : 0; };
    auto text = [&](std::size_t& at) {
        std::string t;
        for (; at + 1 < block.size() && word(at); at += 2)
            t += static_cast<char>(word(at));
        at += 2;
        return t;
    };
    auto align = [](std::size_t at) { return (at + 3) & ~std::size_t{3}; };
    std::function<void(std::size_t, std::size_t, int)> walk = [&](std::size_t at, std::size_t end,
                                                                  int depth) {
        while (at + 6 < end) {
            const std::size_t length = word(at), valueLength = word(at + 2);
            if (length < 6)
                return;
            std::size_t p = at + 6;
            const std::string name = text(p);
            p = align(p);
            if (depth == 2) {
                std::size_t v = p;
                out[name] = valueLength ? text(v) : std::string();
            } else if (name == "StringFileInfo" || depth == 1) {
                walk(p, at + length, depth + 1);
            } else if (depth == 0) {
                walk(align(p + valueLength), at + length, 0);
                return;
            }
            at = align(at + length);
        }
    };
    walk(0, block.size(), 0);
    return out;
}

} // namespace

// Our own programs carry their version where the setup's version reader finds it.
TEST(PhonaraKit, ProgramsCarryTheirVersionNote)
{
    for (const char* name : {"phonara", "instello", "uninstello", "libled.so"}) {
        EXPECT_EQ(install::FileVersionText(Built(name)),
                  std::string(name) == "libled.so" ? "00001,00000,00000,00001" : "00000,00001,00000,00000")
            << name;
        EXPECT_EQ(install::FileLanguage(Built(name)), 0x409) << name;
    }
    // The LED control module names itself and says that it registers itself.
    const std::string led = testenv::ReadFileBytes(Built("libled.so"));
    auto block = install::FindElfVersionBlock(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(led.data()), led.size()));
    ASSERT_TRUE(block);
    const std::map<std::string, std::string> strings = VersionStrings(*block);
    const std::map<std::string, std::string> expected = {
        {"CompanyName", "Zerant"},        {"FileDescription", "LED ActiveX Control Module"},
        {"FileVersion", "1, 0, 0, 1"},    {"InternalName", "LED"},
        {"OriginalFilename", "LED.OCX"},  {"ProductName", "LED ActiveX Control Module"},
        {"ProductVersion", "1, 0, 0, 1"}, {"OLESelfRegister", ""}};
    EXPECT_EQ(strings, expected);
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
    for (const char* name : {"PHONARA", "UNINSTELLO.EXE", "instello"})
        EXPECT_EQ(install::FileVersionText(kit / name), "00000,00001,00000,00000") << name;
    EXPECT_EQ(install::FileVersionText(kit / "LIBLED.SO"), "00001,00000,00000,00001");
    // The built programs keep what a debugger needs.
    std::string sections;
    ASSERT_EQ(Shell("readelf -S -W " + Quote(Built("phonara")), &sections), 0);
    EXPECT_NE(sections.find(".debug_info"), std::string::npos);
}

namespace {

// Gives environment variables their former values back when the object goes.
class KeepEnv {
public:
    explicit KeepEnv(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~KeepEnv()
    {
        for (const auto& [name, value] : m_kept)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_kept;
};

// The uninstaller's windows, for a run in this process: confirms and keeps what it shows.
class RecordingUninstallUi : public install::UninstallUi {
public:
    int MessageBox(const std::string& text, unsigned) override
    {
        messages.push_back(text);
        return platform::IDOK;
    }
    bool Confirm(int, const std::string&) override { return true; }
    std::vector<std::string> messages;
};

// Runs a program as nobody (in the group of the given id) with the environment given; its exit code
// and what it printed.
int RunAsNobody(gid_t group, const std::vector<std::pair<std::string, std::string>>& env,
                const std::vector<std::string>& arguments, std::string& out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (::setgroups(1, &group) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A member of the administrators' group who is not root, whose drive C is their home and who may not
// write root's machine settings folder, installs for themselves: the module's registration and the
// uninstall entry go to their own overlay of the machine settings, their program loads the module,
// root's program sees neither, and their uninstaller takes it all back.
TEST(PhonaraKit, AUsersOwnInstallationIsTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a user who may not write root's machine settings installs, "
                        "and root's program looks on; only root can run both: run as root to act as nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine", home = temp / "home";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    fs::create_directories(home);
    fs::create_directories(machine);
    fs::permissions(machine, fs::perms(0755), fs::perm_options::replace);
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    ASSERT_EQ(Shell("chown -R 65534 " + Quote(root) + " " + Quote(home)), 0);
    const group* admins = ::getgrnam("nogroup");
    gid_t adminGid = admins ? admins->gr_gid : 65534;
    const std::vector<std::pair<std::string, std::string>> env{
        {"INSTELLO_ROOT", root.string()},
        {"PHONARA_MACHINE_SETTINGS_DIR", machine.string()},
        {"PHONARA_USER_SETTINGS_DIR", (home / "user").string()},
        {"HOME", home.string()}};
    const std::string scripted = Built("tests/instello-scripted").string();

    std::string out;
    ASSERT_EQ(RunAsNobody(adminGid, env, {scripted, "install", (temp / "answers").string(), kit.string()}, out), 0) << out;
    EXPECT_EQ(out.find("Could not register"), std::string::npos) << out;
    EXPECT_EQ(out.find("not properly installed"), std::string::npos) << out;
    // Recording their own installation is no change of a shared setting: nothing to tell.
    EXPECT_EQ(out.find("apply to you only"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(root / "opt" / "PHONARA" / "LIBLED.SO")) << out;
    EXPECT_TRUE(fs::is_empty(machine)) << "root's machine settings are left alone";
    const fs::path overlay = home / "user" / "machine-overlay.settings";
    const std::string text = testenv::ReadFileBytes(overlay);
    EXPECT_NE(text.find("LIBLED.SO"), std::string::npos) << text;
    EXPECT_NE(text.find("[Uninstall\\Phonara]"), std::string::npos) << text;

    // Nobody's program creates the control from its registration.
    const auto led = platform::Guid::Parse("{6A3E1C52-91B4-4F0D-8E21-5C7B02D94410}");
    ASSERT_TRUE(led);
    pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        platform::ComponentHost host;
        void* object = nullptr;
        std::string error;
        const platform::HRESULT hr = host.Create(*led, platform::IID_IUnknown, &object, &error);
        if (hr != platform::S_OK || !object) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ::_exit(1);
        }
        static_cast<platform::IUnknown*>(object)->Release();
        ::_exit(install::ReadUninstallString(platform::SettingsStore::ForScope(platform::SettingsScope::Machine),
                                             "Phonara") == "uninstello C:\\opt\\Phonara\\UNINST.LST"
                    ? 0
                    : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Root's program: no such class and no such entry.
    platform::SettingsStore roots(platform::SettingsScope::Machine, machine);
    EXPECT_FALSE(install::ReadUninstallString(roots, "Phonara"));
    EXPECT_FALSE(roots.KeyExists(platform::component_registry::ClassKey(*led)));

    out.clear();
    ASSERT_EQ(RunAsNobody(adminGid, env, {scripted, "uninstall", "C:\\opt\\Phonara\\UNINST.LST"}, out), 0) << out;
    EXPECT_NE(out.find("Phonara has been removed from your computer."), std::string::npos) << out;
    EXPECT_EQ(out.find("apply to you only"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "opt" / "PHONARA")) << out;
    EXPECT_EQ(testenv::ReadFileBytes(overlay).find("[Uninstall\\Phonara]"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(machine));
}

// Nobody holds every lock it can open, among them the one the previous version left open to every user
// in a folder it left 1777: root's setup and uninstaller go through without waiting for it.
TEST(PhonaraKit, NoOtherUserDelaysRootsSetupOrUninstaller)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: nobody holds the locks while root's setup runs, which only "
                        "root can arrange: run as root to act as nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    fs::create_directories(machine);
    fs::permissions(machine, fs::perms(01777), fs::perm_options::replace);
    const fs::path lock = machine / ".machine.settings.lock";
    std::ofstream(lock) << "";
    fs::permissions(lock, fs::perms(0644), fs::perm_options::replace);
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";

    // Nobody takes the lock and holds it until the test ends.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        int fd = ::open(lock.c_str(), O_RDONLY);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        n = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 'n';
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    std::string env = "env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" + Quote(machine) +
                      " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " HOME=" + Quote(temp / "home") + " ";
    fs::path scripted = Built("tests/instello-scripted");
    std::string out;
    EXPECT_EQ(Shell(env + Quote(scripted) + " install " + Quote(temp / "answers") + " " + Quote(kit), &out), 0) << out;
    platform::SettingsStore roots(platform::SettingsScope::Machine, machine);
    EXPECT_TRUE(install::ReadUninstallString(roots, "Phonara")) << out;
    EXPECT_EQ(Shell(env + Quote(scripted) + " uninstall 'C:\\opt\\Phonara\\UNINST.LST'", &out), 0) << out;
    EXPECT_NE(out.find("Phonara has been removed from your computer."), std::string::npos) << out;
    EXPECT_FALSE(install::ReadUninstallString(roots, "Phonara")) << out;
    ::close(release[1]);
    ::close(ready[0]);
    ::waitpid(holder, nullptr, 0);
}

// Another user's link as machine.settings in a folder the previous version left open (1777) is set
// aside before root's setup reads the settings: the setup says it was set aside and nothing untrue
// (that the file is not used and changes are not saved), whether the user then cancels or installs,
// and root's installation is recorded there.
TEST(PhonaraKit, AnotherUsersLinkAsTheSettingsIsSetAsideBeforeTheSetupReadsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: nobody's link as root's machine settings, which only root "
                        "can make: run as root to act as nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine", secret = temp / "secret";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    fs::create_directories(machine);
    std::ofstream(secret) << "root only";
    fs::permissions(secret, fs::perms(0600), fs::perm_options::replace);
    const fs::path link = machine / "machine.settings";
    auto plant = [&] {
        // Open again as the previous version left it: the setup closes it (0755) before anything else.
        fs::permissions(machine, fs::perms(01777), fs::perm_options::replace);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                            ::symlink(secret.c_str(), link.c_str()) == 0
                        ? 0
                        : 1);
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    std::ofstream(temp / "cancel") << "language 0\nwizard cancel\n";
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string env = "env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" + Quote(machine) +
                      " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " HOME=" + Quote(temp / "home") + " ";
    // A run the user cancels names what was set aside at its end; one that installs, with the folder's
    // readying.
    for (const char* answers : {"cancel", "answers"}) {
        SCOPED_TRACE(answers);
        ASSERT_TRUE(plant());
        std::string out;
        EXPECT_EQ(Shell(env + Quote(Built("tests/instello-scripted")) + " install " + Quote(temp / answers) + " " +
                            Quote(kit),
                        &out),
                  std::string(answers) == "cancel" ? 1 : 0)
            << out;
        EXPECT_NE(out.find("were set aside:\n" + link.string() + " -> "), std::string::npos) << out;
        EXPECT_EQ(out.find("symbolic link"), std::string::npos) << out;
        EXPECT_EQ(out.find("not saved"), std::string::npos) << out;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    platform::SettingsStore roots(platform::SettingsScope::Machine, machine);
    EXPECT_TRUE(install::ReadUninstallString(roots, "Phonara"));
    EXPECT_EQ(testenv::ReadFileBytes(secret), "root only");
}

// A lock held longer than the bounded wait (by another program of root's) stops root's setup before
// anything is copied, with a message naming the lock; the uninstaller then removes the files and
// reports the entry it could not remove.
TEST(PhonaraKit, ALockHeldTooLongStopsTheSetupAndIsReportedByTheUninstaller)
{
    testenv::TempDir temp;
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string env = "env INSTELLO_ROOT=" + Quote(root) + " PHONARA_MACHINE_SETTINGS_DIR=" + Quote(machine) +
                      " PHONARA_USER_SETTINGS_DIR=" + Quote(temp / "user") + " HOME=" + Quote(temp / "home") + " ";
    fs::path scripted = Built("tests/instello-scripted");
    std::string out;
    ASSERT_EQ(Shell(env + Quote(scripted) + " install " + Quote(temp / "answers") + " " + Quote(kit), &out), 0) << out;
    // The lock of the file this user's setup writes: root's, or an ordinary user's own machine.settings
    // in the folder their install made (or their overlay where the folder is someone else's).
    const fs::path written = platform::SettingsStore(platform::SettingsScope::Machine, machine).WritePath();
    const fs::path lock = written.parent_path() / ("." + written.filename().string() + ".lock");
    ASSERT_TRUE(fs::exists(lock)) << lock;

    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        int fd = ::open(lock.c_str(), O_RDWR);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        n = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 'n';
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        KeepEnv keep({"INSTELLO_ROOT", "PHONARA_MACHINE_SETTINGS_DIR", "PHONARA_USER_SETTINGS_DIR", "HOME"});
        ::setenv("INSTELLO_ROOT", (temp / "second").c_str(), 1);
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", machine.c_str(), 1);
        ::setenv("PHONARA_USER_SETTINGS_DIR", (temp / "user").c_str(), 1);
        ::setenv("HOME", (temp / "home").c_str(), 1);
        fs::create_directories(temp / "second" / "opt");
        platform::ManualClock clock;
        platform::ScopedClock pinned(clock);

        install::ScriptedSetupUi ui;
        ASSERT_TRUE(ui.LoadAnswers((temp / "answers").string()));
        EXPECT_EQ(install::RunInstello(ui, kit), install::SetupOutcome::Failed);
        std::string shown;
        for (const auto& message : ui.messages)
            shown += message + "\n";
        EXPECT_NE(shown.find(lock.string()), std::string::npos) << shown;
        EXPECT_FALSE(fs::exists(temp / "second" / "opt" / "PHONARA")) << shown;
        EXPECT_FALSE(fs::exists(temp / "second" / (::geteuid() == 0 ? "usr" : ".local"))) << shown;

        ::setenv("INSTELLO_ROOT", root.c_str(), 1);
        RecordingUninstallUi removal;
        EXPECT_EQ(install::RunUninstello(removal, "C:\\opt\\Phonara\\UNINST.LST"), install::UninstallOutcome::Removed);
        EXPECT_FALSE(fs::exists(root / "opt" / "PHONARA"));
        shown.clear();
        for (const auto& message : removal.messages)
            shown += message + "\n";
        EXPECT_NE(shown.find("Uninstall\\Phonara could not be removed"), std::string::npos) << shown;
        EXPECT_NE(shown.find(lock.string()), std::string::npos) << shown;
    }
    ::close(release[1]);
    ::close(ready[0]);
    ::waitpid(holder, nullptr, 0);
    platform::SettingsStore store(platform::SettingsScope::Machine, machine, temp / "user");
    EXPECT_TRUE(install::ReadUninstallString(store, "Phonara")) << "the entry stays when it cannot be removed";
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

// An ordinary user with a relative HOME and an account whose home does not exist (nobody's
// /nonexistent) is told why the setup cannot install for them, not that they must be an administrator.
TEST(PhonaraKit, AUserWithoutAHomeIsToldWhyTheSetupCannotInstall)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account whose home does not exist (nobody's), which only root can "
                        "act as: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || !nobody->pw_dir || nobody->pw_dir[0] != '/' || fs::exists(nobody->pw_dir))
        GTEST_SKIP() << "no user nobody whose home does not exist";
    const std::string missing = nobody->pw_dir;
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path kit = temp / "kit", machine = temp / "machine";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    std::string out;
    EXPECT_NE(RunAsNobody(65534, {{"HOME", "relhome"}, {"PHONARA_MACHINE_SETTINGS_DIR", machine.string()}},
                          {Built("tests/instello-scripted").string(), "install", (temp / "answers").string(),
                           kit.string()},
                          out),
              0)
        << out;
    EXPECT_NE(out.find("cannot be installed: the home folder \"" + missing + "\" does not exist"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Administrator"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(temp / "relhome"));
}

// Root's machine settings that an ordinary user may not read are named unreadable once in the user's
// setup, though the component the setup registers writes them through a copy of the store of its own.
TEST(PhonaraKit, UnreadableMachineSettingsAreNamedOnceInASetup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: root's machine settings that the user running the setup "
                        "may not read; only root can run it as nobody: run as root to act as nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755), fs::perm_options::replace);
    fs::path kit = temp / "kit", root = temp / "root", machine = temp / "machine", home = temp / "home";
    ASSERT_NO_FATAL_FAILURE(MakeKit(kit));
    fs::create_directories(root / "opt");
    fs::create_directories(home);
    fs::create_directories(machine);
    fs::permissions(machine, fs::perms(0755), fs::perm_options::replace);
    testenv::WriteFileBytes(machine / "machine.settings", "; Phonara settings\n");
    fs::permissions(machine / "machine.settings", fs::perms(0600), fs::perm_options::replace);
    std::ofstream(temp / "answers") << "language 0\nwizard |\n";
    ASSERT_EQ(Shell("chown -R 65534 " + Quote(root) + " " + Quote(home)), 0);
    const std::vector<std::pair<std::string, std::string>> env{
        {"INSTELLO_ROOT", root.string()},
        {"PHONARA_MACHINE_SETTINGS_DIR", machine.string()},
        {"PHONARA_USER_SETTINGS_DIR", (home / "user").string()},
        {"HOME", home.string()}};
    std::string out;
    RunAsNobody(
        65534, env,
        {Built("tests/instello-scripted").string(), "install", (temp / "answers").string(), kit.string()},
        out);
    const std::string said = "unreadable (" + std::string(std::strerror(EACCES)) + ")";
    const std::size_t first = out.find(said);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(said, first + 1), std::string::npos) << out;
}
