// The 6105's overall-results listing made into "6105.ALL" text, beside a plain one-pass reader of the
// same listing timed in the same iteration: it cuts the same lines out of the text once each, in
// order (as views, not copies), and writes every line's head to its output. Both read the same
// listing in memory (ours by reference, as the download hands it over) and write into a new string
// given room for the listing's size once; ours must write one record for each record of the listing. A
// listing of about 4 MB, the size at which each line taken from the front of the whole text made the
// conversion take minutes. Counters: the first iteration (cold) and the median of the others with their
// ratios (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/side_by_side.h"
#include "comm/meter6105.h"

namespace {

int g_records = 0;

const std::string& Listing()
{
    static const std::string text = [] {
        std::string t = "Print all\nOVERALL RESULTS\n----------\n";
        // Records as the meter lists them: each opened by a rule line and, but the last, closed by one.
        for (int record = 1; t.size() < 4u * 1000u * 1000u; ++record, ++g_records) {
            if (record > 1)
                t += "----------\n";
            t += "----------\nFAST     Range: \"30-100dB\"\nFilter: A-WEIGHT  Peak: C\nx\nRecord no:  " +
                 std::to_string(record % 100) +
                 "\nx\n05 Jan 2001  Start: \"10:20:30\"\nElapsed:  \"01:00:00.0\"\nPauses: \"   2\"\n"
                 "Overload:  0.5 %  x\nx\nMax Peak        120.1\nMax Level       101.2\nMin Level        "
                 "30.3\n"
                 "Leq             75.4\nLEXd     08:00  80.5\nL10             77.7\nL90             60.1\n";
        }
        t += "> \n";
        return t;
    }();
    return text;
}

// The plain reader: every line cut out once (a view, as ours takes it), checked for the rule and the
// prompt, its head written; room for the output is made once, as ours makes it.
std::string PlainLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        if (line.find('>') != std::string_view::npos)
            break;
        if (line.find("----") == std::string_view::npos)
            out.append(line.substr(0, 5)).append(",\n");
    }
    return out;
}

// The digests of both sides' whole output on the listing above.
constexpr std::uint64_t kOursDigest = 0xab3a1754650f3232;
constexpr std::uint64_t kPlainDigest = 0x74cc55d92c4a0edc;

void BM_OverallResultsAgainstPlainReader(benchmark::State& state)
{
    const std::string& text = Listing();
    // The plain reader writes 4 MB of lines.
    benchside::SideBySide times(benchside::FloorMs(4e6));
    auto ours = [&](benchside::Run& r) {
        std::string out;
        r.Start();
        meter6105::ConvertOverallResults(out, text);
        benchmark::DoNotOptimize(out.data());
        r.Stop();
        std::size_t records = 0;
        for (std::size_t at = 0; (at = out.find("RECORD,", at)) != std::string::npos; ++at)
            ++records;
        if (records != static_cast<std::size_t>(g_records))
            r.Fail("the listing's records were not all written");
        benchside::Expect(r, "the listing", benchside::Digest().Add(out), kOursDigest);
    };
    auto plain = [&](benchside::Run& r) {
        r.Start();
        std::string lines = PlainLines(text);
        benchmark::DoNotOptimize(lines.data());
        r.Stop();
        benchside::Expect(r, "the plain lines", benchside::Digest().Add(lines), kPlainDigest);
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_OverallResultsAgainstPlainReader)->Unit(benchmark::kMillisecond)->Iterations(7);
