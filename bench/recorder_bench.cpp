// The recorder process beside arecord: CPU while both capture 44100 Hz stereo from the same private
// sound server into a file for the same time; and the time a level takes from the recorder process
// to the recorder's handler (the bar's value) while the 6118 is asked its marked sounds every second,
// and beside a bare posted event from another thread to the same window thread, over 8 s. Ratios
// (bench/side_by_side.h): the recorder's processor time over arecord's (cpu_ratio_recorder; its wall
// ratio is that too), the level's median latency over the posted event's (ratio_latency, wall time).
// One iteration each: `make bench` runs the program several times and takes the medians.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "bench/side_by_side.h"

#include "platform/qt/window.h"
#include "sound/recorder_dispatch.h"
#include "sound/recorder_protocol.h"
#include "sound/recorder_session.h"
#include "app/main_app.h"
#include "platform/clock.h"
#include "tests/comm/sim/meter6118_sim.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/support/private_sound_server.h"

namespace {

// CPU seconds (user + system) a process has used so far.
double ProcessCpu(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr int kSeconds = 6;

void BM_RecorderCpuBesideArecord(benchmark::State& state)
{
    testenv::PrivateSoundServer sound(44100);
    if (!sound.Ready()) {
        state.SkipWithError("pulseaudio could not start");
        return;
    }
    setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
    const std::string folder = sound.Dir().string() + "/";
    // arecord's processor time for 6 s of capture: 44,100 frames of 4 bytes a second moved.
    benchside::SideBySide times(benchside::FloorMs(kSeconds * 44100 * 4.0));
    for (auto _ : state) {
        // arecord writing the device to a file for kSeconds.
        const std::string out = folder + "arecord.wav";
        pid_t pid = -1;
        const std::string seconds = std::to_string(kSeconds);
        const char* argv[] = {"arecord", "-q", "-D", "pulse",         "-f",        "S16_LE", "-r", "44100",
                              "-c",      "2",  "-d", seconds.c_str(), out.c_str(), nullptr};
        posix_spawnp(&pid, "arecord", nullptr, nullptr, const_cast<char**>(argv), environ);
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        const double arecordCpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                                  usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        // arecord's whole result: the file holds the six seconds (less its first moments).
        std::error_code error;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::filesystem::file_size(out, error) < 44100u * 4 * (kSeconds - 1)) {
            state.SkipWithError("arecord did not capture the six seconds");
            return;
        }

        // The recorder capturing and writing every second for the same time (levels 5 a second).
        CRecorderDispatch recorder;
        if (!recorder.CreateDispatch()) {
            state.SkipWithError("recorder did not start");
            return;
        }
        std::atomic<int> levels{0};
        recorder.SetPoster([&](std::int32_t, unsigned msg, std::int32_t, std::int32_t) {
            if (msg == recorder::WM_NEWDATA)
                ++levels;
        });
        recorder.RecordingPath(folder);
        recorder.SetUpdateSize(44100 * 4 / 5, 0);
        recorder.SetDataWindow(1, static_cast<std::int32_t>(recorder::WM_NEWDATA));
        recorder.StartRecorder(44100, 16, 2);
        const double before = ProcessCpu(recorder.Pid());
        std::int64_t second = std::time(nullptr);
        recorder.OpenFile(second, second);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            while (second < std::time(nullptr))
                recorder.AppendSecond(second++);
        }
        recorder.CloseFile(second);
        const double recorderCpu = ProcessCpu(recorder.Pid()) - before;
        recorder.StopRecorder();
        recorder.ReleaseDispatch();
        // The recorder's result: a level every fifth of a second.
        if (levels == 0) {
            state.SkipWithError("the recorder did not send its levels");
            return;
        }
        // Processor time only: both sides wait for the sound for the same six seconds.
        times.Add({recorderCpu * 1000, recorderCpu * 1000}, {arecordCpu * 1000, arecordCpu * 1000});
        state.counters["levels_per_s"] = static_cast<double>(levels) / kSeconds;
    }
    times.Report(state, "_recorder");
}
BENCHMARK(BM_RecorderCpuBesideArecord)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Receives posted messages on the GUI thread and notes how long each took; with a session, hands
// the levels to it as the recorder window does (the meter dialogue runs there).
class Receiver : public platform::WindowOf<QWidget>, public RecorderHost {
public:
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (pumping)
            return 0;
        delays.push_back(now - sent.load());
        if (session && msg == recorder::WM_NEWDATA)
            session->OnNewData(static_cast<std::int64_t>(wp), lp);
        repaint();
        return 0;
    }
    void ShowRecording(bool) override {}
    void ShowFileName(const std::string&) override {}
    void ShowRemaining(const std::string&) override {}
    void ShowClock(const std::string&) override {}
    void ShowLevels(const double*, const double*) override {}
    void Message(const std::string& text, const std::string&) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void CommError(const std::string&, const std::string& title) override
    {
        std::fprintf(stderr, "%s\n", title.c_str());
    }
    int AskStop(int&) override { return 1; }
    void Pump(std::uint32_t ms) override
    {
        pumping = true;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pumping = false;
    }
    void End() override {}
    std::atomic<std::int64_t> sent{0};
    std::vector<std::int64_t> delays;
    RecorderSession* session = nullptr;
    bool pumping = false;
};

double Percentile(std::vector<std::int64_t> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))] / 1e6;
}

double Median(std::vector<std::int64_t> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] / 1e6;
}

// The processors this thread may run on.
cpu_set_t ThisThreadsCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    return cpus;
}

// The machine's processors outside CPUS.
cpu_set_t OtherCpus(const cpu_set_t& cpus)
{
    cpu_set_t others;
    CPU_ZERO(&others);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < count && i < CPU_SETSIZE; ++i)
        if (!CPU_ISSET(i, &cpus))
            CPU_SET(i, &others);
    return others;
}

// Moves every thread a process has to CPUS (the threads it makes later follow their maker).
void MoveProcess(pid_t pid, const cpu_set_t& cpus)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof cpus, &cpus);
}

// The level's latency and the posted event's are both from a thread of this process (the recorder's
// reader, a plain thread) to the GUI thread, stamped just before the post. The sound server and the
// recorder process run on the machine's other processors when this program is held to some: they send
// a level in the middle of their own work, woken by the same audio period, and on one processor with
// the GUI thread that work (and its switches between processes, which cost more the busier the
// machine's other processors are) came between the level's post and its handling, where the posted
// event had nothing. The GUI thread waits in its event loop as the program's does.
void BM_LevelLatencyBesidePostedEvent(benchmark::State& state)
{
    const cpu_set_t mine = ThisThreadsCpus(), others = OtherCpus(mine);
    const bool apart = CPU_COUNT(&others) > 0;
    if (apart)
        sched_setaffinity(0, sizeof others, &others);
    testenv::PrivateSoundServer sound(22050);
    if (apart)
        sched_setaffinity(0, sizeof mine, &mine);
    if (!sound.Ready()) {
        state.SkipWithError("pulseaudio could not start");
        return;
    }
    setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
    int argc = 1;
    char name[] = "recorder_bench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A posted event between threads, a step.
    benchside::SideBySide times(benchside::FloorMs(0, 1.0));
    for (auto _ : state) {
        Receiver levels, bare;
        levels.resize(40, 200);
        bare.resize(40, 200);
        levels.show();
        bare.show();
        CRecorderDispatch recorder;
        if (!recorder.CreateDispatch()) {
            state.SkipWithError("recorder did not start");
            return;
        }
        if (apart)
            MoveProcess(recorder.Pid(), others);
        // The recorder's reader thread notes when a level arrives from the process and posts it.
        recorder.SetPoster([&](std::int32_t, unsigned msg, std::int32_t wp, std::int32_t lp) {
            levels.sent = std::chrono::steady_clock::now().time_since_epoch().count();
            QCoreApplication::postEvent(
                &levels, new platform::PostedMessageEvent(msg, static_cast<platform::WPARAM>(wp), lp));
        });
        recorder.SetUpdateSize(22050 * 4 / 5, 0);
        recorder.SetDataWindow(1, static_cast<std::int32_t>(recorder::WM_NEWDATA));
        recorder.StartRecorder(22050, 16, 2);
        // The baseline: a bare posted event from another thread, as often.
        std::atomic<bool> running{true};
        std::thread poster([&] {
            while (running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                bare.sent = std::chrono::steady_clock::now().time_since_epoch().count();
                QCoreApplication::postEvent(&bare, new platform::PostedMessageEvent(0x8000, 0, 0));
            }
        });
        QEventLoop loop;
        QTimer::singleShot(8000, &loop, &QEventLoop::quit);
        loop.exec();
        running = false;
        poster.join();
        recorder.StopRecorder();
        recorder.ReleaseDispatch();
        QCoreApplication::processEvents();
        if (levels.delays.empty() || bare.delays.empty()) {
            state.SkipWithError("the levels or the posted events did not arrive");
            return;
        }
        // A latency, wall time only (the thread waits): the median level beside the median posted event.
        times.Add(Median(levels.delays), Median(bare.delays));
        state.counters["levels"] = static_cast<double>(levels.delays.size());
    }
    times.Report(state, "_latency");
}
BENCHMARK(BM_LevelLatencyBesidePostedEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Levels while the simulated 6118 marks a sound and takes state.range(0) ms to answer each command
// (the marked sounds are asked once a second, inside the level handler).
void BM_LevelLatencyWithASlowMeter(benchmark::State& state)
{
    testenv::PrivateSoundServer sound(22050);
    if (!sound.Ready()) {
        state.SkipWithError("pulseaudio could not start");
        return;
    }
    setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
    testenv::SoundServerFolder settings;
    setenv("PHONARA_USER_SETTINGS_DIR", (settings.path() / "user").c_str(), 1);
    setenv("PHONARA_MACHINE_SETTINGS_DIR", (settings.path() / "machine").c_str(), 1);
    setenv("XDG_DATA_HOME", (settings.path() / "data").c_str(), 1);
    int argc = 1;
    char name[] = "recorder_bench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (auto _ : state) {
        platform::ManualClock portClock{1000};
        Meter6118Sim meter;
        ScriptedPort* port = nullptr;
        auto previous = SetPortFactory([&](const PortRequest&) {
            auto p = std::make_unique<ScriptedPort>(portClock);
            port = p.get();
            meter.Attach(*p);
            return std::unique_ptr<RS232>(std::move(p));
        });
        CMainApp& a = GetMainApp();
        a.WriteProfileInt("SoundRecorder", "SLMType", 2, true, false);
        a.WriteProfileInt("SoundRecorder\\SLM6118", "InputSelectorRight", 1, true, false);
        a.WriteProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
        a.WriteProfileString("SoundRecorder", "RecordingPath", (settings.path().string() + "/").c_str(), true,
                             false);
        Receiver levels;
        levels.resize(40, 200);
        levels.show();
        CRecorderDispatch recorder;
        RecorderSession session(levels, recorder);
        session.ReadSettings();
        if (!session.StartRecorder(
                1,
                [&](std::int32_t, unsigned msg, std::int32_t wp, std::int32_t lp) {
                    levels.sent = std::chrono::steady_clock::now().time_since_epoch().count();
                    QCoreApplication::postEvent(&levels, new platform::PostedMessageEvent(
                                                             msg, static_cast<platform::WPARAM>(wp), lp));
                }) ||
            !session.StartMeter()) {
            state.SkipWithError("the recorder or the meter did not start");
            return;
        }
        session.BeginMonitoring();
        meter.slowMs = static_cast<int>(state.range(0));
        const std::time_t now = std::time(nullptr);
        meter.startRecord = Meter6118Sim::StartRecord(now, 0);
        meter.markerRecord = Meter6118Sim::MarkedSound(true, now, 0, 60);
        port->dsr = 0;
        levels.session = &session;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        levels.session = nullptr;
        meter.slowMs = 0;
        const bool recorded = session.m_bRecording;
        session.StopAll();
        SetPortFactory(previous);
        state.counters["level_to_handler_ms_median"] = Percentile(levels.delays, 0.5);
        state.counters["level_to_handler_ms_max"] = Percentile(levels.delays, 1.0);
        state.counters["levels"] = static_cast<double>(levels.delays.size());
        state.counters["recording"] = recorded ? 1 : 0;
    }
}
BENCHMARK(BM_LevelLatencyWithASlowMeter)
    ->Arg(5)
    ->Arg(40)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
