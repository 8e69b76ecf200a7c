// The 6150 transfer beside plain work of the same kind, in the same run:
// - a 20 MB file fetched with the copy command from the simulated analyser on a pseudo-terminal
//   (frames of 1,000 bytes, acknowledged at once), beside CSerialLink::Read taking the same answer in
//   the same pieces after the same 200 ms pause, without checking or storing it; the counter heap_kb is the
//   heap in use after the fetch above what it was before;
// - a listing of 10,000 entries turned into rows, beside a plain split of its text into fields.
// Each pair alternates in the same iterations (bench/side_by_side.h); both sides' results are checked.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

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

// The fetch beside the link's reads of the same answer, alternating in the same iterations
// (bench/side_by_side.h): the fetched file and the bytes the reads took must both be the analyser's.
void BM_FetchFileAgainstLinkRead(benchmark::State& state)
{
    Connected& a = Analyser();
    if (!a.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const std::filesystem::path local = a.session.downloadDir / "BIG.S1";
    const std::string content(kFileSize, '\x5A');
    const benchside::Digest expected = benchside::Digest().Bytes(content.data(), content.size());
    CAnalyserChannel& link = *a.session.channel;
    std::vector<char> piece(513);
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after = before;
    // 20 MB taken in frames after a 200 ms pause: no faster than 200 ms (wall).
    benchside::SideBySide times(200.0);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            const bool fetched = comm6150::SendFileCommand(a.session, ":SY:F_M:CO? \"BIG.S1\"", local) ==
                                 comm6150::FileAnswer::Block;
            r.Stop();
            after = mallinfo2().uordblks;
            if (!fetched || benchside::FileDigest(local.string()) != expected)
                r.Fail("the fetch did not bring the file whole");
        },
        [&](benchside::Run& r) {
            benchside::Digest got;
            r.Start();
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
                if (link.Read(piece.data(), n, 5000) != 0)
                    return r.Fail("read failed");
                r.Stop();
                got.Bytes(piece.data(), static_cast<std::size_t>(n));
                r.Start();
                left -= static_cast<std::size_t>(n);
            }
            link.ReadUntil(piece.data(), 25, 2000, "\n");
            r.Stop();
            if (got != expected)
                r.Fail("the reads did not take the file whole");
        });
    times.Report(state);
    state.counters["heap_kb"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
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

// The digest of the listing's rows as made today.
constexpr std::uint64_t kRowsDigest = 0x5134a3ab2c1f0aa6;

// The listing made into rows beside the plain split, 20 times each, alternating in the same iterations;
// the rows checked against the digest stored, the split must give every field.
void BM_ListingRowsAgainstPlainSplit(benchmark::State& state)
{
    constexpr int kRepeats = 20;
    const std::string text = Listing();
    // 20 times 20,001 fields cut: no faster than 0.5 ms.
    benchside::SideBySide times(0.5);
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
