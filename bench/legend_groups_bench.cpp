// The Legend page's groups over a measurement of 2,000 stored parameters (levels in three weightings
// and 31 bands, Ln numbers, distributions, general numbers, times and texts), against the baseline of a
// plain loop that matches every stored parameter against every candidate of the same flags. Both are
// timed in the same iteration and reported as counters (microseconds) with their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "views/param_select_groups.h"

namespace {

using Clock = std::chrono::steady_clock;

CInstrumentData& TheData()
{
    static CInstrumentData* data = [] {
        auto* d = new CInstrumentData(1);
        int count = 0;
        auto add = [&](const CParamDef& def, std::int32_t kind, std::int32_t sub) {
            if (count < 2000 && d->AddParam(def, kind, sub))
                ++count;
        };
        const std::int32_t levels[] = {15, 22, 17, 18, 14, 16, 19, 20, 35, 21};
        for (int band = 13; band <= 43 && count < 2000; ++band)
            for (std::int32_t id : levels)
                for (std::int32_t fw : {2, 4, 6}) {
                    add(CParamDef(id, fw, 3, 4, band, -327.0, -327.0), CParamDesc::pkHistory,
                        CParamDesc::pskNumber);
                    add(CParamDef(id, fw, 3, 4, band, -327.0, -327.0), CParamDesc::pkTotal,
                        CParamDesc::pskNumber);
                }
        for (double pct : {1.0, 5.0, 10.0, 50.0, 90.0, 95.0, 99.0})
            add(CParamDef(22, 2, 3, 2, -327, pct, -327.0), CParamDesc::pkHistory, CParamDesc::pskNumber);
        add(CParamDef(22, 2, 3, 2, -327, -327.0, -327.0), CParamDesc::pkHistory, CParamDesc::pskStatistic);
        add(CParamDef(2), CParamDesc::pkTotal, CParamDesc::pskDateTime);
        add(CParamDef(3), CParamDesc::pkTotal, CParamDesc::pskDateTime);
        add(CParamDef(40), CParamDesc::pkTotal, CParamDesc::pskText);
        for (std::int32_t id = 23; id <= 37 && count < 2000; ++id)
            add(CParamDef(id), CParamDesc::pkTotal, CParamDesc::pskNumber);
        for (int i = 0; count < 2000; ++i)
            add(CParamDef(1000 + i, 2, 3), CParamDesc::pkTotal, CParamDesc::pskNumber);
        return d;
    }();
    return *data;
}

void LegendGroups(benchmark::State& state)
{
    const int flags = static_cast<int>(state.range(0));
    CInstrumentData& data = TheData();
    const double ln[7] = {1, 5, 10, 50, 90, 95, 99};
    const std::vector<CParamDef> candidates = paramselect::Candidates(flags);
    const std::int32_t kind = paramselect::SearchKind(flags);
    double ours = 0, baseline = 0;
    std::size_t groups = 0, matches = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        groups = paramselect::BuildGroups(data, flags, ln).size();
        auto t1 = Clock::now();
        matches = 0;
        for (const CParamDef& candidate : candidates)
            for (const auto& param : data.GetParams())
                matches += (kind == 0 || param->GetKind() == kind) && param->GetDef().Matches(candidate);
        benchmark::DoNotOptimize(matches);
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        baseline += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["baseline_us"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["params"] = static_cast<double>(data.GetParams().size());
    if (groups == 0 || data.GetParams().size() != 2000)
        state.SkipWithError("unexpected measurement");
}
BENCHMARK(LegendGroups)->Arg(5)->Arg(514)->Arg(518)->Unit(benchmark::kMicrosecond);

} // namespace
