#include <gtest/gtest.h>

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_app.h"
#include "app/print_settings.h"
#include "platform/prompts.h"
#include "platform/serial_port.h"
#include "tests/support/test_env.h"

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The shared values whose change by one user would reach another user's files, devices and programs,
// read the way the program reads them.
struct Shared {
    std::string mixer, device, recordings, logo;
    bool operator==(const Shared&) const = default;
};

void PrintTo(const Shared& s, std::ostream* os)
{
    *os << "{" << s.mixer << ", " << s.device << ", " << s.recordings << ", " << s.logo << "}";
}

Shared ReadShared()
{
    CMainApp& app = GetMainApp();
    return {app.GetProfileString("SoundRecorder", "MixerProgram", "pavucontrol --tab=4", true, false),
            SerialDevicePath(0), app.GetProfileString("SoundRecorder", "RecordingPath", "C:\\", true, false),
            ReadPageLayout(app).logoFile};
}

void WriteShared(const Shared& values)
{
    CMainApp& app = GetMainApp();
    app.WriteProfileString("SoundRecorder", "MixerProgram", values.mixer.c_str(), true, false);
    app.WriteProfileString("Serial Ports", "COM1", values.device.c_str(), true, false);
    app.WriteProfileString("SoundRecorder", "RecordingPath", values.recordings.c_str(), true, false);
    PageLayoutSettings layout = ReadPageLayout(app);
    layout.logoFile = values.logo;
    WritePageLayout(app, layout);
}

// Runs body as user uid (group the same number) in a child process with its own settings folder;
// the child's exit status (0 = as expected) is returned.
template <typename F> int AsUser(uid_t uid, const std::filesystem::path& ownFolder, F body)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(90);
        ::setenv("PHONARA_USER_SETTINGS_DIR", ownFolder.c_str(), 1);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        _exit(body(prompts));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

// Nobody points the mixer program, COM 1, the recording folder and the logo at things of its own:
// its own program takes them (and says once that they are nobody's alone); root's program and that of
// a user without an account go on with what root set.
TEST(MachineSettingsUsers, OneUsersSharedValuesReachNoOtherUsersProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: nobody's shared values are read by root's program and an "
                        "unknown uid's, which only root can run as: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody to run as";
    testenv::TempDir temp;
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    const auto machine = temp / "machine", nobodys = temp / "nobody";
    // The folder as the previous version's setup left it, open to every user: no file another user
    // adds there counts either.
    std::filesystem::create_directory(machine);
    std::filesystem::permissions(machine, std::filesystem::perms(01777));
    std::filesystem::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ScopedEnv folder("PHONARA_MACHINE_SETTINGS_DIR", machine.string());
    ::unsetenv("PHONARA_COM1");

    const Shared roots{"pavucontrol", "/dev/ttyUSB0", "/srv/recordings", "/opt/phonara/logo.wmf"};
    const Shared planted{"/tmp/own-shell", "/dev/pts/9", "/tmp/links", "/tmp/fifo"};
    // Root's program sets them (in a process of its own, as every user's program is).
    ASSERT_EQ(AsUser(0, temp / "root", [&](platform::ScriptedPrompts&) {
                  WriteShared(roots);
                  return ReadShared() == roots ? 0 : 1;
              }),
              0);

    const int rc = AsUser(nobody->pw_uid, nobodys, [&](platform::ScriptedPrompts& prompts) {
        if (ReadShared() != roots)
            return 1;
        WriteShared(planted);
        if (ReadShared() != planted)
            return 2;
        return prompts.AskedSoFar().size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadShared(), roots);
    EXPECT_EQ(AsUser(54321, temp / "nowhere", [&](platform::ScriptedPrompts& prompts) {
                  return ReadShared() == roots && prompts.AskedSoFar().empty() ? 0 : 1;
              }),
              0);
    // Nobody's next run reads its own values again, without a word.
    EXPECT_EQ(AsUser(nobody->pw_uid, nobodys, [&](platform::ScriptedPrompts& prompts) {
                  return ReadShared() == planted && prompts.AskedSoFar().empty() ? 0 : 1;
              }),
              0);
}
