// The 6118 fetch beside the link's framing alone, in the same run: a 50 MB file fetched with the copy
// command from the simulated meter behind the scripted port (frames of 1,000 bytes, each sent when the
// one before was acknowledged), beside CSerialLink reads taking the same framed answer in the same
// pieces without summing or storing it; alternating in the same iterations, both checked against the
// meter's file.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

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

// The fetch through the copy command beside the link's reads of the same framed answer, in alternating
// order (bench/side_by_side.h): the fetched file and the bytes the reads took must both be the meter's
// file.
void BM_Fetch6118FileAgainstLinkFraming(benchmark::State& state)
{
    Connected& m = Meter();
    if (!m.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const std::filesystem::path local = m.session.downloadDir / "BIG.M32";
    const std::string& content = m.sim.files["BIG.M32"];
    const benchside::Digest expected = benchside::Digest().Bytes(content.data(), content.size());
    CAnalyserChannel& link = *m.session.channel;
    std::vector<char> piece(513);
    // 50 MB taken in frames: no faster than 5 ms.
    benchside::SideBySide times(5.0);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            const bool fetched =
                comm6150::SendFileCommand(m.session, "File:Copy? \"BIG.M32\"", local, meter6118::Profile()) ==
                comm6150::FileAnswer::Block;
            r.Stop();
            if (!fetched || benchside::FileDigest(local.string()) != expected)
                r.Fail("the fetch did not bring the file whole");
        },
        [&](benchside::Run& r) {
            benchside::Digest got;
            r.Start();
            link.Reattach();
            link.FlushInput();
            link.Send("File:Copy? \"BIG.M32\"\n");
            char head[12] = {};
            link.Read(head, 1, 20000); // "#"
            link.Read(head, 1, 5000);  // the digit count
            const int digits = head[0] - '0';
            link.Read(head, digits, 5000);
            std::size_t left = std::strtoull(head, nullptr, 10);
            while (left > 0) {
                const int n = static_cast<int>(std::min<std::size_t>(left, 512));
                if (link.Read(piece.data(), n, 10000) != 0)
                    return r.Fail("read failed");
                r.Stop();
                got.Bytes(piece.data(), static_cast<std::size_t>(n));
                r.Start();
                left -= static_cast<std::size_t>(n);
            }
            link.ReadUntil(piece.data(), 25, 10000, "\n");
            r.Stop();
            if (got != expected)
                r.Fail("the reads did not take the file whole");
        });
    times.Report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

} // namespace

BENCHMARK(BM_Fetch6118FileAgainstLinkFraming)->Unit(benchmark::kMillisecond)->Iterations(5);
