// The recorder process driven through CRecorderDispatch, capturing for real from a private sound
// server, and against recorder processes that fail.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/prompts.h"
#include "sound/recorder_dispatch.h"
#include "sound/recorder_protocol.h"
#include "tests/support/access_list.h"
#include "tests/support/private_sound_server.h"
#include "tests/support/test_env.h"

using namespace testenv::acl;

namespace {

// A bound on waits for the recorder that only a hang reaches: a loaded machine may be slow, never
// this slow.
constexpr auto kHang = std::chrono::seconds(90);

struct Posted {
    std::int32_t window;
    unsigned message;
    std::int32_t wParam, lParam;
};

class Inbox {
public:
    CRecorderDispatch::Poster Poster()
    {
        return [this](std::int32_t w, unsigned m, std::int32_t a, std::int32_t b) {
            {
                std::lock_guard lock(m_mutex);
                m_posted.push_back({w, m, a, b});
            }
            m_arrived.notify_all();
        };
    }
    std::vector<Posted> Take()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    // Waits (at most kHang) for a message that pred accepts; whether it came.
    bool WaitUntil(const std::function<bool(const Posted&)>& pred)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, kHang, [&] {
            for (const Posted& p : m_posted)
                if (pred(p))
                    return true;
            return false;
        });
    }
    // The wParam of the first message with that number, waited for at most kHang; -1 when none came.
    int WaitFor(unsigned message)
    {
        if (!WaitUntil([&](const Posted& p) { return p.message == message; }))
            return -1;
        return First(message);
    }
    // The wParam of the first message with that number posted so far, or -1.
    int First(unsigned message)
    {
        for (const Posted& p : Take())
            if (p.message == message)
                return p.wParam;
        return -1;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Posted> m_posted;
};

// A stereo ramp: left (k mod 100) × 100, right −2 × left.
void WriteRamp(const std::filesystem::path& path, int rate, int seconds)
{
    std::string data;
    for (int k = 0; k < rate * seconds; ++k) {
        const std::int16_t l = static_cast<std::int16_t>((k % 100) * 100), r = static_cast<std::int16_t>(-2 * l);
        data.append(reinterpret_cast<const char*>(&l), 2);
        data.append(reinterpret_cast<const char*>(&r), 2);
    }
    testenv::WriteFileBytes(path, recorder::WaveHeader(rate, 16, 2, static_cast<std::uint32_t>(data.size())) + data);
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Stops the capture and waits (at most kHang) until the recorder says it may be released.
bool Release(CRecorderDispatch& server)
{
    server.StopRecorder();
    std::int32_t flag = 0;
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (!flag && std::chrono::steady_clock::now() < until) {
        server.CanRelease(flag);
        if (!flag)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server.ReleaseWindow(7);
    server.ReleaseDispatch();
    return flag != 0;
}

class RecorderServerTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1); }
    void TearDown() override { unsetenv("PHONARA_RECORDER_FAULT"); }
};

// The folder and the extension read back as the recorder holds them: its own before they are set.
TEST_F(RecorderServerTest, TheFolderAndExtensionReadBackAsSet)
{
    CRecorderDispatch server;
    EXPECT_EQ(server.SoundFileExtension(), "") << "no recorder: nothing";
    ASSERT_TRUE(server.CreateDispatch());
    EXPECT_EQ(server.SoundFileExtension(), "WAV");
    EXPECT_EQ(server.RecordingPath(), "");
    server.RecordingPath("/rec/day1/");
    server.SoundFileExtension("snd");
    EXPECT_EQ(server.RecordingPath(), "/rec/day1/");
    EXPECT_EQ(server.SoundFileExtension(), "snd");
    EXPECT_TRUE(Release(server));
}

TEST_F(RecorderServerTest, CapturesLevelsAndWritesTheChosenSecondsOfARealCapture)
{
    testenv::PrivateSoundServer sound(22050);
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    // Long enough to last until the chosen seconds are captured, however late the test gets to them.
    WriteRamp(folder / "ramp.wav", 22050, 40);
    sound.Play(folder / "ramp.wav");

    Inbox inbox;
    CRecorderDispatch server;
    ASSERT_TRUE(server.CreateDispatch());
    server.SetPoster(inbox.Poster());
    server.SetErrorWindow(7, recorder::WM_FATALERROR);
    server.RecordingPath(folder.path().string() + "/");
    server.SoundFileExtension("WAV");
    server.SetUpdateSize(22050 * 2 * 2 / 5, 0);
    server.SetOptions(0, 1, 0, 0, 0, 1, 0);
    server.SetDataWindow(7, recorder::WM_NEWDATA);
    server.StartRecorder(22050, 16, 2);
    // The ramp is captured once a level holds its peaks (the player may start after the capture).
    ASSERT_TRUE(inbox.WaitUntil([](const Posted& p) { return p.message == recorder::WM_NEWDATA && p.wParam == 9900; }))
        << "no level of the ramp";

    // Seconds still to come are chosen: the recorder takes each into the file once it is captured.
    // Work queued behind a second waits for it, so each file's name is posted by the capture as the
    // second before the file's first is complete, in order with the levels: the levels between the
    // two names are those of the three seconds the file holds, one per 17640 bytes of audio.
    const std::int64_t t = Now() + 3;
    server.AppendSecond(t); // no file is open: the capture only has to get past it
    server.OpenFile(t + 1, t + 1);
    for (std::int64_t s = t + 1; s <= t + 3; ++s)
        server.AppendSecond(s);
    server.OpenFile(t + 4, t + 4);
    server.CloseFile(t + 4);
    ASSERT_TRUE(inbox.WaitUntil([&](const Posted& p) { return p.message == recorder::WM_NEWFILENAME && p.wParam == t + 4; }))
        << "the three seconds were never captured";
    EXPECT_TRUE(Release(server)) << "the recorder never said it may be released";

    // Five level messages a second of audio, each the peaks of the ramp.
    const std::vector<Posted> posted = inbox.Take();
    std::vector<std::int32_t> names;
    std::vector<Posted> levels;
    for (const Posted& p : posted) {
        if (p.message == recorder::WM_NEWFILENAME)
            names.push_back(p.wParam);
        else if (p.message == recorder::WM_NEWDATA && p.window == 7 && names.size() == 1)
            levels.push_back(p);
    }
    ASSERT_EQ(names, (std::vector<std::int32_t>{static_cast<std::int32_t>(t + 1), static_cast<std::int32_t>(t + 4)}));
    EXPECT_NEAR(levels.size() / 3.0, 5.0, 0.34) << levels.size() << " levels in three seconds";
    for (const Posted& level : levels) {
        EXPECT_EQ(level.wParam, 9900);
        EXPECT_EQ(level.lParam, 19800);
    }

    const auto file = folder / recorder::RecordingFileName(static_cast<std::time_t>(t + 1), "WAV");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::filesystem::file_size(file), 44u + 3u * 88200u);
    const auto soxOut = folder / "sox.txt";
    ASSERT_EQ(testenv::PrivateSoundServer::RunBounded({"soxi", "-s", file.string()}, 60, soxOut.string()), 0);
    EXPECT_EQ(std::stoi(testenv::ReadFileBytes(soxOut)), 3 * 22050);
    const auto pyOut = folder / "py.txt";
    const std::string script =
        "import wave,struct,sys\n"
        "w=wave.open(sys.argv[1]); n=w.getnframes(); d=w.readframes(n)\n"
        "s=struct.unpack('<%dh'%(2*n),d); L=s[0::2]; R=s[1::2]\n"
        "ok=sum(1 for i in range(n-1) if L[i]!=0 and (L[i+1]-L[i]==100 or (L[i]==9900 and L[i+1]==0)) and R[i]==-2*L[i])\n"
        "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), n, ok)\n";
    testenv::WriteFileBytes(folder / "check.py", script);
    ASSERT_EQ(testenv::PrivateSoundServer::RunBounded({"python3", (folder / "check.py").string(), file.string()}, 20,
                                                      pyOut.string()),
              0);
    std::istringstream py(testenv::ReadFileBytes(pyOut));
    int channels = 0, rate = 0, width = 0, frames = 0, ramp = 0;
    py >> channels >> rate >> width >> frames >> ramp;
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(frames, 3 * 22050);
    // The played ramp fills the three seconds (a frame at each wrap and the edges do not count).
    EXPECT_GT(ramp, frames * 8 / 10);
}

TEST_F(RecorderServerTest, AFileThatCannotGrowKeepsItsWholeSecondsAndIsReported)
{
    testenv::PrivateSoundServer sound(22050);
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    Inbox inbox;
    CRecorderDispatch server;
    // The recorder may write files of two seconds and a half only (as on a disk that fills up).
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 44 + 88200 * 5 / 2;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool created = server.CreateDispatch();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_TRUE(created);
    server.SetPoster(inbox.Poster());
    server.SetErrorWindow(7, recorder::WM_FATALERROR);
    server.RecordingPath(folder.path().string() + "/");
    server.SoundFileExtension("WAV");
    server.SetUpdateSize(17640, 0);
    server.SetDataWindow(7, recorder::WM_NEWDATA);
    server.StartRecorder(22050, 16, 2);
    ASSERT_NE(inbox.WaitFor(recorder::WM_NEWDATA), -1);
    const std::int64_t t = Now();
    server.OpenFile(t - 4, t - 4);
    for (std::int64_t s = t - 4; s < t; ++s)
        server.AppendSecond(s);
    EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR), recorder::kFileNotWritten);
    server.CloseFile(t);
    EXPECT_TRUE(Release(server));
    const auto file = folder / recorder::RecordingFileName(static_cast<std::time_t>(t - 4), "WAV");
    const std::string bytes = testenv::ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), 44u + 2u * 88200u) << "two whole seconds";
    EXPECT_EQ(bytes.substr(0, 44), recorder::WaveHeader(22050, 16, 2, 2 * 88200));
}

// The recorder writes only a file it makes: a file or a link already at the recording's name stays as
// it is (and what the link names too), nothing is recorded, and the program is told the name is taken.
TEST_F(RecorderServerTest, ANameThatIsTakenIsLeftAsItIsAndReported)
{
    testenv::TempDir folder;
    const std::int64_t t = 1700000000;
    const auto planted = folder / recorder::RecordingFileName(static_cast<std::time_t>(t), "WAV");
    testenv::WriteFileBytes(planted, "a file that was there");
    testenv::WriteFileBytes(folder / "victim", "a file a link names");
    std::filesystem::create_symlink(folder / "victim",
                                    folder / recorder::RecordingFileName(static_cast<std::time_t>(t + 1), "WAV"));
    for (const std::int64_t name : {t, t + 1}) {
        Inbox inbox;
        CRecorderDispatch server;
        ASSERT_TRUE(server.CreateDispatch());
        server.SetPoster(inbox.Poster());
        server.SetErrorWindow(7, recorder::WM_FATALERROR);
        server.RecordingPath(folder.path().string() + "/");
        server.SoundFileExtension("WAV");
        server.SetOptions(0, 1, 0, 0, 0, 1, 0);
        server.OpenFile(name, name);
        server.AppendSecond(name);
        server.CloseFile(name + 1);
        EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR), recorder::kFileExists) << name;
        EXPECT_EQ(inbox.First(recorder::WM_NEWFILENAME), -1) << name;
        EXPECT_TRUE(Release(server)) << name;
    }
    EXPECT_EQ(testenv::ReadFileBytes(planted), "a file that was there");
    EXPECT_EQ(testenv::ReadFileBytes(folder / "victim"), "a file a link names");
}

TEST_F(RecorderServerTest, FailuresToCaptureArePostedAsFatalErrors)
{
    struct Case {
        const char* fault;
        int bits;
        int code;
    } cases[] = {{"device", 16, recorder::kDeviceFailed}, {"", 8, recorder::kFormatNotSupported}};
    for (const Case& c : cases) {
        setenv("PHONARA_RECORDER_FAULT", c.fault, 1);
        Inbox inbox;
        CRecorderDispatch server;
        ASSERT_TRUE(server.CreateDispatch());
        server.SetPoster(inbox.Poster());
        server.SetErrorWindow(7, recorder::WM_FATALERROR);
        server.StartRecorder(22050, c.bits, 2);
        EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR), c.code) << c.fault;
        EXPECT_TRUE(Release(server)) << c.fault;
    }
}

TEST_F(RecorderServerTest, ARecorderThatDiesHangsOrTalksNonsenseIsReportedAndLeavesNoProcess)
{
    testenv::TempDir folder;
    const std::string hello = "printf '\\146\\000\\001\\000\\000\\000\\000\\000\\001\\000\\000\\000' >&3; ";
    struct Case {
        const char* name;
        std::string script;
        bool starts;
    } cases[] = {
        {"garbage", hello + "printf 'GARBAGE GARBAGE GARBAGE' >&3; exec sleep 600", true},
        {"dies", hello + "exit 0", true},
        {"never greets", "exec sleep 600", false},
    };
    for (const Case& c : cases) {
        const auto program = folder / (std::string(c.name) == "dies" ? "dies.sh" : c.name[0] == 'g' ? "garbage.sh" : "mute.sh");
        const auto pidFile = folder / (program.stem().string() + ".pid");
        testenv::WriteFileBytes(program, "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\n" + c.script + "\n");
        ::chmod(program.c_str(), 0755);
        setenv("PHONARA_RECORDER", program.c_str(), 1);
        Inbox inbox;
        CRecorderDispatch server;
        server.SetPoster(inbox.Poster());
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_EQ(server.CreateDispatch(), c.starts) << c.name;
        if (c.starts) {
            server.SetPoster(inbox.Poster());
            server.SetErrorWindow(7, recorder::WM_FATALERROR);
            EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR), recorder::kRecorderLost) << c.name;
            std::int32_t flag = 0;
            server.CanRelease(flag); // answers at once: nobody is there
            EXPECT_EQ(flag, 0);
            server.ReleaseDispatch();
        }
        // The process the recorder ran as is gone (killed, not waited for: it would sleep for minutes).
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(120)) << c.name;
        const std::string pid = testenv::ReadFileBytes(pidFile);
        ASSERT_FALSE(pid.empty()) << c.name;
        EXPECT_NE(::kill(static_cast<pid_t>(std::stol(pid)), 0), 0) << c.name << ": the process outlived its release";
    }
}

} // namespace

namespace fs = std::filesystem;

// The program PHONARA_RECORDER names is started only when no other user could have put it there or
// can change it: a program in another user's folder, in a folder others may write or behind another
// user's link is refused, naming it; one in root's own folders is started.
TEST(RecorderProgram, IsStartedOnlyFromFoldersNoOtherUserCanChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: the recorder is tried from a folder of nobody's, which "
                        "only root can make: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path marker = temp / "started";
    auto program = [&](const fs::path& folder, mode_t mode, uid_t owner) {
        fs::create_directory(folder);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
        const fs::path file = folder / "recorder";
        std::ofstream(file) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
        fs::permissions(file, fs::perms(0755));
        return file;
    };
    const fs::path own = program(temp / "own", 0755, 0);
    const fs::path ownLink = temp / "own-link";
    fs::create_symlink(own, ownLink);
    const fs::path nobodysLink = temp / "nobodys-link";
    fs::create_symlink(own, nobodysLink);
    ASSERT_EQ(::lchown(nobodysLink.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Root's folder whose access list lets another user write in it (group bits 7 by the list's mask).
    const fs::path listed = program(temp / "listed", 0770, 0);
    const std::string acl = Acl({{kUserObj, 7, kAny}, {kUser, 7, nobody->pw_uid}, {kGroupObj, 0, kAny},
                                 {kMask, 7, kAny}, {kOther, 0, kAny}});
    const bool lists =
        ::setxattr(listed.parent_path().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    if (!lists)
        std::printf("note: this file system takes no access control lists: %s\n", std::strerror(errno));
    const struct {
        const char* what;
        fs::path path;
        const char* refusal; // empty: started
    } cases[] = {
        {"another user's folder", program(temp / "nobodys", 0755, nobody->pw_uid), "belongs to another user"},
        {"a folder others may write", program(temp / "open", 0777, 0), "may be changed by other users"},
        {"another user's link", nobodysLink, "is a link of another user"},
        {"root's own folder", own, ""},
        {"root's own link", ownLink, ""},
        {"a folder another user may write by its access list", listed, "may be changed by other users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == listed && !lists)
            continue;
        fs::remove(marker);
        ::setenv("PHONARA_RECORDER", c.path.c_str(), 1);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        CRecorderDispatch dispatch;
        EXPECT_FALSE(dispatch.CreateDispatch()); // no program here greets
        const auto asked = prompts.AskedSoFar();
        if (*c.refusal) {
            EXPECT_FALSE(fs::exists(marker));
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].text.find("The recorder program \"" + c.path.string() + "\" is not started: "),
                      std::string::npos)
                << asked[0].text;
            EXPECT_NE(asked[0].text.find(c.refusal), std::string::npos) << asked[0].text;
        } else {
            EXPECT_TRUE(fs::exists(marker));
            EXPECT_TRUE(asked.empty());
        }
    }
    ::unsetenv("PHONARA_RECORDER");
}
