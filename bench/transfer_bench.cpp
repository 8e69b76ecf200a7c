// The 6150 transfer beside plain work of the same kind, in the same run:
// - a 20 MB file fetched with the copy command from the simulated analyser on a pseudo-terminal
//   (frames of 1,000 bytes, acknowledged at once), beside CSerialLink::Read taking the same answer in
//   the same pieces after the same 200 ms pause, without checking or storing it; the counter heap_kb is the
//   heap in use after the fetch above what it was before;
// - a listing of 10,000 entries turned into rows, beside a plain split of its text into fields.
// Each pair alternates in the same iterations (bench/side_by_side.h); both sides' results are checked.
#include <benchmark/benchmark.h>

#include "bench/fetch_loop.h"

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/busy_wait.h"
#include "comm/analyser6150_answers.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/pty.h"

namespace {

constexpr std::size_t kFileSize = 20u * 1000u * 1000u;

const bool g_settings = [] {
    char folder[] = "/tmp/phonara-bench-XXXXXX";
    if (::mkdtemp(folder))
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", folder, 1);
    return true;
}();

// One connected analyser for the fetch benchmarks.
struct Connected {
    Connected()
    {
        {
            std::lock_guard lock(sim.mutex);
            sim.engine.frameLength = 1000;
            sim.engine.folders["C:\\DATA\\MEAS1"]["BIG.S1"] = std::string(kFileSize, '\x5A');
        }
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        session.downloadDir = platform::MakeTempFolder("transfer-bench");
        ok = comm6150::Connect6150(session) != "FAIL";
    }
    AnalyserPtySim sim;
    PtyPortFactory factory;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    C6150Session session;
    bool ok = false;
};

Connected& Analyser()
{
    static Connected connected;
    return connected;
}

// The fetch beside the link's reads of the same answer after the same pause (bench/fetch_loop.h).
void BM_FetchFileAgainstLinkRead(benchmark::State& state)
{
    Connected& a = Analyser();
    if (!a.ok) {
        state.SkipWithError("no connection");
        return;
    }
    fetchloop::Fetch f;
    f.link = a.session.channel;
    f.local = a.session.downloadDir / "BIG.S1";
    f.command = ":SY:F_M:CO? \"BIG.S1\"";
    f.pauseMs = 200; // the pause the protocol makes before every command
    // The reads wait the 200 ms pause (wall) and copy 20 MB from the port.
    f.floorMs = 200.0 + benchside::FloorMs(20e6);
    fetchloop::FetchBesideLinkReads(state, f, std::string(kFileSize, '\x5A'), [&] {
        return comm6150::SendFileCommand(a.session, f.command, f.local) == comm6150::FileAnswer::Block;
    });
}

std::string Listing()
{
    std::string text = "\"C:\\DATA\\MEAS1\"";
    for (int i = 0; i < 10000; ++i)
        text += ",\"FILE" + std::to_string(i) + (i % 3 ? ".S1" : ".TOM") + "\",\"01/02/26 10:20:30 " +
                std::to_string(1000 + i) + "\"";
    return text + "\n";
}

// The digest of the listing's rows as made today.
constexpr std::uint64_t kRowsDigest = 0x5134a3ab2c1f0aa6;

// The listing made into rows beside the plain split, 20 times each, alternating in the same iterations;
// the rows checked against the digest stored, the split must give every field.
void BM_ListingRowsAgainstPlainSplit(benchmark::State& state)
{
    constexpr int kRepeats = 20;
    const std::string text = Listing();
    // 20 times 20,001 fields cut, a string made for each.
    benchside::SideBySide times(benchside::FloorMs(0, 20 * 20001.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                auto rows = comm6150::ListingItems(text, false);
                benchmark::DoNotOptimize(rows.data());
                if (i == kRepeats - 1) {
                    r.Stop();
                    benchside::Digest d;
                    d.Number(rows.size());
                    for (const auto& row : rows)
                        d.Add(row.name).Add(row.size).Add(row.modified).Number(row.image).Number(row.data);
                    benchside::Expect(r, "the listing's rows", d, kRowsDigest);
                }
            }
        },
        [&](benchside::Run& r) {
            std::size_t count = 0;
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                std::vector<std::string> fields;
                std::size_t start = 0;
                for (;;) {
                    const std::size_t comma = text.find(',', start);
                    fields.emplace_back(
                        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (comma == std::string::npos)
                        break;
                    start = comma + 1;
                }
                benchmark::DoNotOptimize(fields.data());
                count = fields.size();
            }
            r.Stop();
            if (count != 20001)
                r.Fail("the split did not give every field");
        });
    times.Report(state);
}

} // namespace

BENCHMARK(BM_FetchFileAgainstLinkRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListingRowsAgainstPlainSplit)->Unit(benchmark::kMillisecond)->Iterations(15);
