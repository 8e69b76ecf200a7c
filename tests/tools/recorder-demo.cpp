// Runs the sound recorder against the simulated 6118 (a scripted port) and a private sound server
// playing a swelling tone, with settings in a private folder: for looking at it and for screenshots.
//   recorder-demo [SECONDS_UNTIL_MARKED]
// The meter marks a sound SECONDS_UNTIL_MARKED (default 4) after the recorder window shows; it lasts
// 60 s. The options sheet comes first (press Start).
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_app.h"
#include "platform/clock.h"
#include "platform/component_registry.h"
#include "platform/fake_mixer.h"
#include "sound/recorder_protocol.h"
#include "sound/ui/sound_recorder.h"
#include "tests/comm/sim/meter6118_sim.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/support/private_sound_server.h"
#include "tests/tools/tool_options.h"

// Setup comes first: private settings, a fake mixer, a sound server playing the tone, and a port
// factory that ties each new port to the simulated meter. The recorder then runs modally, and its
// event loop drives two timers. The first waits until a port exists and the meter is recording,
// then starts the second, which places the marked sound in the meter. The lambdas share the locals
// of main, above all the port pointer that the factory fills.
int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: recorder-demo [MARK_AFTER]\n"
                                 "Records from a simulated 6118 meter on a private sound server; a marker is set\n"
                                 "after MARK_AFTER seconds (4 when not given).\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    testenv::SoundServerFolder settings;
    ::setenv("PHONARA_USER_SETTINGS_DIR", (settings.path() / "user").c_str(), 1);
    ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (settings.path() / "machine").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (settings.path() / "data").c_str(), 1);
    ::setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
    QApplication app(argc, argv);
    // Text without a leading number gives 0, so the marker then comes as soon as recording runs.
    const int markAfter = argc > 1 ? std::atoi(argv[1]) : 4;
    // A typical card in memory, so that the demonstration runs where no card is.
    auto mixerState = std::make_shared<platform::FakeMixerState>();
    mixerState->cards.push_back(platform::FakeMixerCard::Typical(false));
    platform::ScopedFakeMixer fakeMixer(mixerState);
    platform::ComponentHost::CallRegistration(PHONARA_LED_MODULE, false);
    testenv::PrivateSoundServer sound(22050);
    if (!sound.Ready()) {
        std::fprintf(stderr, "pulseaudio could not start: %s\n", sound.Log().c_str());
        return 1;
    }
    std::string data;
    for (int k = 0; k < 22050 * 90; ++k) {
        // The envelope swings between 0.10 and 1.00 at 0.7 Hz, so the left peak moves between 2000
        // and 20000 and stays inside 16 bits; the right channel is a third of it.
        const double envelope = 0.55 + 0.45 * std::sin(k * 2 * M_PI / 22050.0 * 0.7);
        const auto l = static_cast<std::int16_t>(envelope * 20000 * std::sin(k * 2 * M_PI * 440 / 22050.0));
        const auto r = static_cast<std::int16_t>(l / 3);
        data.append(reinterpret_cast<const char*>(&l), 2);
        data.append(reinterpret_cast<const char*>(&r), 2);
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Play() opens it.
    std::ofstream(settings.path() / "tone.wav", std::ios::binary)
        << recorder::WaveHeader(22050, 16, 2, static_cast<std::uint32_t>(data.size())) << data;
    sound.Play(settings.path() / "tone.wav");

    platform::ManualClock portClock{1000};
    Meter6118Sim meter;
    ScriptedPort* port = nullptr;
    SetPortFactory([&](const PortRequest&) {
        auto p = std::make_unique<ScriptedPort>(portClock);
        // Only a borrowed pointer stays here; ownership goes to the caller with the returned
        // pointer.
        port = p.get();
        meter.Attach(*p);
        return std::unique_ptr<RS232>(std::move(p));
    });
    CMainApp& a = GetMainApp();
    a.WriteProfileInt("SoundRecorder", "SLMType", 2, true, false);
    a.WriteProfileInt("SoundRecorder\\SLM6118", "InputSelectorRight", 1, true, false);
    a.WriteProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
    QTimer marker;
    QObject::connect(&marker, &QTimer::timeout, [&] {
        // Without a port the timer keeps running and tries again after the next interval.
        if (!port)
            return;
        const std::time_t now = std::time(nullptr);
        // Both records are filled in before dsr changes, so that code reacting to the line finds
        // them ready.
        meter.startRecord = Meter6118Sim::StartRecord(now - 1, 0);
        meter.markerRecord = Meter6118Sim::MarkedSound(true, now - 1, 0, 60);
        port->dsr = 0;
        marker.stop();
    });
    QTimer waitForPort;
    QObject::connect(&waitForPort, &QTimer::timeout, [&] {
        if (port && meter.soundRecording) {
            waitForPort.stop();
            marker.start(markAfter * 1000);
        }
    });
    waitForPort.start(100);
    // Declared last, the recorder is destroyed before the meter, clock and timers it works with.
    CSoundRecorder recorder;
    recorder.DoModal();
    platform::ComponentHost::CallRegistration(PHONARA_LED_MODULE, true);
    return 0;
}
