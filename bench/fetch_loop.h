#pragma once
// The body of the file-fetch benchmarks: a file fetched with an instrument's copy command beside the
// link's own reads of the same framed answer in the same pieces (after the same pause before the
// command), without checking or storing it; alternating in the same iterations (bench/side_by_side.h).
// The fetched file and the bytes the reads took must both be the instrument's file. A benchmark gives
// only its instrument: the fetch, the command, the pause and the floor. Counter heap_kb: the heap in use
// after the last fetch above what it was before the first.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "comm/analyser6150.h"
#include "comm/busy_wait.h"

namespace fetchloop {

struct Fetch {
    CAnalyserChannel* link = nullptr;   // the session's channel
    std::filesystem::path local;        // where the fetch writes the file
    std::string command;                // the copy command, without its line end
    int pauseMs = 0;                    // the pause the protocol makes before every command
    double floorMs = 0;                 // the least time the baseline's reads take
};

// FETCH() fetches the file to F.local through the program's transfer; true when it came as a block.
template <class FetchFile>
void FetchBesideLinkReads(benchmark::State& state, const Fetch& f, const std::string& content, FetchFile fetch)
{
    const benchside::Digest expected = benchside::Digest().Bytes(content.data(), content.size());
    CAnalyserChannel& link = *f.link;
    std::vector<char> piece(513);
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after = before;
    benchside::SideBySide times(f.floorMs);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            const bool fetched = fetch();
            r.Stop();
            after = mallinfo2().uordblks;
            if (!fetched || benchside::FileDigest(f.local.string()) != expected)
                r.Fail("the fetch did not bring the file whole");
        },
        [&](benchside::Run& r) {
            benchside::Digest got;
            r.Start();
            link.Reattach();
            if (f.pauseMs > 0)
                BusyWait(f.pauseMs);
            link.FlushInput();
            link.Send(f.command + "\n");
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
    state.counters["heap_kb"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

} // namespace fetchloop
