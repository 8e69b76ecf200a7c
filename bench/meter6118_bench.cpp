// The 6118 fetch beside the link's framing alone, in the same run: a 50 MB file fetched with the copy
// command from the simulated meter behind the scripted port (frames of 1,000 bytes, each sent when the
// one before was acknowledged), beside CSerialLink reads taking the same framed answer in the same
// pieces without summing or storing it; alternating in the same iterations, both checked against the
// meter's file.
#include <benchmark/benchmark.h>

#include "bench/fetch_loop.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "comm/analyser_port.h"
#include "comm/meter6118.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/meter6118_sim.h"

namespace {

constexpr std::size_t kFileSize = 50u * 1000u * 1000u;

const bool g_settings = [] {
    char folder[] = "/tmp/phonara-bench-XXXXXX";
    if (::mkdtemp(folder))
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", folder, 1);
    return true;
}();

struct Connected {
    Connected()
    {
        sim.frameLength = 1000;
        std::string content(kFileSize, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 31);
        sim.files["BIG.M32"] = std::move(content);
        previous = comm6150::SetChannelOpener([this](int, std::int32_t) {
            port = new ScriptedPort(clock);
            sim.Attach(*port);
            return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
        });
        session.downloadDir = platform::MakeTempFolder("meter-bench");
        ok = meter6118::Connect6118(session) == "OK";
    }
    ~Connected() { comm6150::SetChannelOpener(previous); }
    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    Meter6118Sim sim;
    ScriptedPort* port = nullptr;
    C6150Session session;
    comm6150::ChannelOpener previous;
    bool ok = false;
};

Connected& Meter()
{
    static Connected connected;
    return connected;
}

// The fetch through the copy command beside the link's reads of the same framed answer
// (bench/fetch_loop.h).
void BM_Fetch6118FileAgainstLinkFraming(benchmark::State& state)
{
    Connected& m = Meter();
    if (!m.ok) {
        state.SkipWithError("no connection");
        return;
    }
    fetchloop::Fetch f;
    f.link = m.session.channel;
    f.local = m.session.downloadDir / "BIG.M32";
    f.command = "File:Copy? \"BIG.M32\"";
    // The reads copy 50 MB from the port.
    f.floorMs = benchside::FloorMs(50e6);
    fetchloop::FetchBesideLinkReads(state, f, m.sim.files["BIG.M32"], [&] {
        return comm6150::SendFileCommand(m.session, f.command, f.local, meter6118::Profile()) ==
               comm6150::FileAnswer::Block;
    });
}

} // namespace

BENCHMARK(BM_Fetch6118FileAgainstLinkFraming)->Unit(benchmark::kMillisecond)->Iterations(5);
