// The 6105's overall-results listing made into "6105.ALL" text, beside a plain one-pass reader of the
// same listing in the same run: it cuts the same lines out of the text once each, in order, and
// writes every line's head to its output. A listing of about 4 MB, the size at which each line taken
// from the front of the whole text made the conversion take minutes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "comm/meter6105.h"

namespace {

const std::string& Listing()
{
    static const std::string text = [] {
        std::string t = "Print all\nOVERALL RESULTS\n----------\n";
        for (int record = 1; t.size() < 4u * 1000u * 1000u; ++record) {
            t += "----------\nFAST     Range: \"30-100dB\"\nFilter: A-WEIGHT  Peak: C\nx\nRecord no:  " +
                 std::to_string(record % 100) +
                 "\nx\n05 Jan 2001  Start: \"10:20:30\"\nElapsed:  \"01:00:00.0\"\nPauses: \"   2\"\n"
                 "Overload:  0.5 %  x\nx\nMax Peak        120.1\nMax Level       101.2\nMin Level        30.3\n"
                 "Leq             75.4\nLEXd     08:00  80.5\nL10             77.7\nL90             60.1\n";
        }
        t += "----------\n> \n";
        return t;
    }();
    return text;
}

void BM_OverallResults(benchmark::State& state)
{
    const std::string& text = Listing();
    for (auto _ : state) {
        std::string out;
        meter6105::ConvertOverallResults(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Baseline: every line cut out once, checked for the rule and the prompt, its head written.
void BM_PlainLineReader(benchmark::State& state)
{
    const std::string& text = Listing();
    for (auto _ : state) {
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t lf = text.find('\n', at);
            const std::size_t end = lf == std::string::npos ? text.size() : lf;
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.find('>') != std::string::npos)
                break;
            if (line.find("----") == std::string::npos)
                out.append(std::string_view(line).substr(0, 5)).append(",\n");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_OverallResults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLineReader)->Unit(benchmark::kMillisecond);
