// The 6150 transfer beside plain work of the same kind, in the same run:
// - a 20 MB file fetched with the copy command from the simulated analyser on a pseudo-terminal
//   (frames of 1,000 bytes, acknowledged at once), beside CSerialLink::Read taking the same answer in
//   the same pieces after the same 200 ms pause, without checking or storing it; the counter heap_kb is the heap in use after the
//   fetch above what it was before;
// - a listing of 10,000 entries turned into rows, beside a plain split of its text into fields.
#include <benchmark/benchmark.h>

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

void BM_FetchFile(benchmark::State& state)
{
    Connected& a = Analyser();
    if (!a.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const std::filesystem::path local = a.session.downloadDir / "BIG.S1";
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after = before;
    for (auto _ : state) {
        if (comm6150::SendFileCommand(a.session, ":SY:F_M:CO? \"BIG.S1\"", local) != comm6150::FileAnswer::Block)
            state.SkipWithError("fetch failed");
        after = mallinfo2().uordblks;
    }
    state.counters["heap_kb"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_LinkReadSameAnswer(benchmark::State& state)
{
    Connected& a = Analyser();
    if (!a.ok) {
        state.SkipWithError("no connection");
        return;
    }
    CAnalyserChannel& link = *a.session.channel;
    std::vector<char> piece(513);
    for (auto _ : state) {
        link.Reattach();
        BusyWait(200); // the pause the protocol makes before every command
        link.FlushInput();
        link.Send(":SY:F_M:CO? \"BIG.S1\"\n");
        char head[12] = {};
        link.Read(head, 1, 2000); // "#"
        link.Read(head, 1, 2000); // the digit count
        const int digits = head[0] - '0';
        link.Read(head, digits, 2000);
        std::size_t left = std::strtoull(head, nullptr, 10);
        while (left > 0) {
            const int n = static_cast<int>(std::min<std::size_t>(left, 512));
            if (link.Read(piece.data(), n, 5000) != 0) {
                state.SkipWithError("read failed");
                break;
            }
            left -= static_cast<std::size_t>(n);
        }
        link.ReadUntil(piece.data(), 25, 2000, "\n");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

std::string Listing()
{
    std::string text = "\"C:\\DATA\\MEAS1\"";
    for (int i = 0; i < 10000; ++i)
        text += ",\"FILE" + std::to_string(i) + (i % 3 ? ".S1" : ".TOM") + "\",\"01/02/26 10:20:30 " +
                std::to_string(1000 + i) + "\"";
    return text + "\n";
}

void BM_ListingRows(benchmark::State& state)
{
    const std::string text = Listing();
    for (auto _ : state) {
        auto rows = comm6150::ListingItems(text, false);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_PlainSplitIntoFields(benchmark::State& state)
{
    const std::string text = Listing();
    for (auto _ : state) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = text.find(',', start);
            fields.emplace_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        benchmark::DoNotOptimize(fields.data());
    }
}

} // namespace

BENCHMARK(BM_FetchFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LinkReadSameAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListingRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSplitIntoFields)->Unit(benchmark::kMillisecond);
