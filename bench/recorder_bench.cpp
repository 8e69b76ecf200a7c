// The recorder process beside arecord: CPU while both capture 44100 Hz stereo from the same private
// sound server into a file for the same time; and the time a level takes from the recorder process
// to the recorder's handler (the bar's value) while the 6118 is asked its marked sounds every second,
// beside a bare posted event between the same threads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <algorithm>
#include <thread>

#include "platform/qt/window.h"
#include "sound/recorder_dispatch.h"
#include "sound/recorder_protocol.h"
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
    for (auto _ : state) {
        // arecord writing the device to a file for kSeconds.
        const std::string out = folder + "arecord.wav";
        pid_t pid = -1;
        const std::string seconds = std::to_string(kSeconds);
        const char* argv[] = {"arecord", "-q", "-D", "pulse", "-f", "S16_LE", "-r", "44100", "-c", "2", "-d",
                              seconds.c_str(), out.c_str(), nullptr};
        posix_spawnp(&pid, "arecord", nullptr, nullptr, const_cast<char**>(argv), environ);
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        const double arecordCpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                                  usage.ru_stime.tv_usec / 1e6;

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
        state.counters["arecord_cpu_ms"] = arecordCpu * 1000;
        state.counters["recorder_cpu_ms"] = recorderCpu * 1000;
        state.counters["ratio_recorder_to_arecord"] = arecordCpu > 0 ? recorderCpu / arecordCpu : 0;
        state.counters["levels_per_s"] = static_cast<double>(levels) / kSeconds;
    }
}
BENCHMARK(BM_RecorderCpuBesideArecord)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Receives posted messages on the GUI thread and notes how long each took.
class Receiver : public platform::WindowOf<QWidget> {
public:
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        delays.push_back(now - sent.load());
        repaint();
        return 0;
    }
    std::atomic<std::int64_t> sent{0};
    std::vector<std::int64_t> delays;
};

double Median(std::vector<std::int64_t> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] / 1e6;
}

void BM_LevelLatencyBesidePostedEvent(benchmark::State& state)
{
    testenv::PrivateSoundServer sound(22050);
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
        // The recorder's reader thread notes when a level arrives from the process and posts it.
        recorder.SetPoster([&](std::int32_t, unsigned msg, std::int32_t wp, std::int32_t lp) {
            levels.sent = std::chrono::steady_clock::now().time_since_epoch().count();
            QCoreApplication::postEvent(&levels, new platform::PostedMessageEvent(msg, static_cast<platform::WPARAM>(wp), lp));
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
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        running = false;
        poster.join();
        recorder.StopRecorder();
        recorder.ReleaseDispatch();
        QCoreApplication::processEvents();
        state.counters["level_to_handler_ms_median"] = Median(levels.delays);
        state.counters["posted_event_ms_median"] = Median(bare.delays);
        state.counters["levels"] = static_cast<double>(levels.delays.size());
    }
}
BENCHMARK(BM_LevelLatencyBesidePostedEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
