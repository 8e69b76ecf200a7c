// The recorder process driven through CRecorderDispatch, capturing for real from a private sound
// server, and against recorder processes that fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/recorder_dispatch.h"
#include "sound/recorder_protocol.h"
#include "tests/support/private_sound_server.h"
#include "tests/support/test_env.h"

namespace {

struct Posted {
    std::int32_t window;
    unsigned message;
    std::int32_t wParam, lParam;
    std::chrono::steady_clock::time_point at;
};

class Inbox {
public:
    CRecorderDispatch::Poster Poster()
    {
        return [this](std::int32_t w, unsigned m, std::int32_t a, std::int32_t b) {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({w, m, a, b, std::chrono::steady_clock::now()});
        };
    }
    std::vector<Posted> Take()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    // Waits up to seconds for a message with that number; its wParam, or -1.
    int WaitFor(unsigned message, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        do {
            for (const Posted& p : Take())
                if (p.message == message)
                    return p.wParam;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

private:
    std::mutex m_mutex;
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

void WaitUntilSecond(std::int64_t second)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Now() < second && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool Release(CRecorderDispatch& server)
{
    server.StopRecorder();
    std::int32_t flag = 0;
    for (int i = 0; i < 20 && !flag; ++i) {
        server.CanRelease(flag);
        if (!flag)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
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

TEST_F(RecorderServerTest, CapturesLevelsAndWritesTheChosenSecondsOfARealCapture)
{
    testenv::PrivateSoundServer sound(22050);
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    WriteRamp(folder / "ramp.wav", 22050, 10);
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
    ASSERT_NE(inbox.WaitFor(recorder::WM_NEWDATA, 5), -1) << "no level within 5 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    const std::int64_t t = Now();
    server.OpenFile(t - 2, t - 2);
    for (std::int64_t s = t - 2; s <= t; ++s)
        server.AppendSecond(s);
    server.CloseFile(t + 1);
    WaitUntilSecond(t + 1);
    EXPECT_TRUE(Release(server)) << "the recorder never said it may be released";

    // About five level messages a second, the peaks of the ramp once it plays.
    std::vector<Posted> levels;
    for (const Posted& p : inbox.Take())
        if (p.message == recorder::WM_NEWDATA && p.window == 7)
            levels.push_back(p);
    ASSERT_GE(levels.size(), 10u);
    // Counted after the first second, when the sound server's start-up burst is over.
    std::size_t first = 0;
    while (first + 1 < levels.size() && levels[first].at - levels.front().at < std::chrono::seconds(1))
        ++first;
    const double span = std::chrono::duration<double>(levels.back().at - levels[first].at).count();
    EXPECT_NEAR((levels.size() - 1 - first) / span, 5.0, 1.0) << levels.size() << " levels";
    EXPECT_EQ(levels.back().wParam, 9900);
    EXPECT_EQ(levels.back().lParam, 19800);
    EXPECT_EQ(inbox.WaitFor(recorder::WM_NEWFILENAME, 0), t - 2);

    const auto file = folder / recorder::RecordingFileName(static_cast<std::time_t>(t - 2), "WAV");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::filesystem::file_size(file), 44u + 3u * 88200u);
    const auto soxOut = folder / "sox.txt";
    ASSERT_EQ(testenv::PrivateSoundServer::RunBounded({"soxi", "-s", file.string()}, 10, soxOut.string()), 0);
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
    ASSERT_NE(inbox.WaitFor(recorder::WM_NEWDATA, 5), -1);
    const std::int64_t t = Now();
    server.OpenFile(t - 4, t - 4);
    for (std::int64_t s = t - 4; s < t; ++s)
        server.AppendSecond(s);
    EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR, 5), recorder::kFileNotWritten);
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
        EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR, 120), recorder::kFileExists) << name;
        EXPECT_EQ(inbox.WaitFor(recorder::WM_NEWFILENAME, 0), -1) << name;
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
        EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR, 5), c.code) << c.fault;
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
        {"garbage", hello + "printf 'GARBAGE GARBAGE GARBAGE' >&3; exec sleep 60", true},
        {"dies", hello + "exit 0", true},
        {"never greets", "exec sleep 60", false},
    };
    for (const Case& c : cases) {
        const auto program = folder / (std::string(c.name) == "dies" ? "dies.sh" : c.name[0] == 'g' ? "garbage.sh" : "mute.sh");
        testenv::WriteFileBytes(program, "#!/bin/sh\n" + c.script + "\n");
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
            EXPECT_EQ(inbox.WaitFor(recorder::WM_FATALERROR, 5), recorder::kRecorderLost) << c.name;
            const pid_t pid = server.Pid();
            std::int32_t flag = 0;
            server.CanRelease(flag); // answers at once: nobody is there
            EXPECT_EQ(flag, 0);
            server.ReleaseDispatch();
            EXPECT_NE(::kill(pid, 0), 0) << c.name << ": the process outlived its release";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(9)) << c.name;
    }
}

} // namespace
