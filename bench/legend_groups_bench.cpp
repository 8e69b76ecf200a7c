// The Legend page's groups over a measurement of 2,000 stored parameters (levels in three weightings
// and 31 bands, Ln numbers, distributions, general numbers, times and texts), against the baseline of a
// plain loop that matches every stored parameter against every candidate of the same flags. Both are
// timed 50 times over in the same iteration, in alternating order, and reported as counters with their
// ratios (bench/side_by_side.h); each side's result is checked against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <chrono>
#include <memory>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "views/param_select_groups.h"

namespace {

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

// The digests of each side's whole result per flag word: our groups (each group's text, sub-kind and
// member count), the baseline's match count.
std::uint64_t Stored(int flags, bool ours)
{
    switch (flags) {
    case 5:
        return ours ? 0xc00b454259a0acb8 : 0x41f0dd7b0102be4a;
    case 514:
        return ours ? 0x4a71b4a1e9a604af : 0x1957e0e8f07a0675;
    default:
        return ours ? 0xc00b454259a0acb8 : 0x41f0dd7b0102be4a;
    }
}

void LegendGroups(benchmark::State& state)
{
    constexpr int kRepeats = 50;
    const int flags = static_cast<int>(state.range(0));
    CInstrumentData& data = TheData();
    if (data.GetParams().size() != 2000) {
        state.SkipWithError("unexpected measurement");
        return;
    }
    const double ln[7] = {1, 5, 10, 50, 90, 95, 99};
    const std::vector<CParamDef> candidates = paramselect::Candidates(flags);
    const std::int32_t kind = paramselect::SearchKind(flags);
    // 50 times the candidates matched against 2,000 parameters, a comparison each.
    benchside::SideBySide times(benchside::FloorMs(0, 50.0 * 2000 * static_cast<double>(candidates.size())));
    std::size_t groupCount = 0;
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            std::vector<CParamGroup> groups;
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                groups = paramselect::BuildGroups(data, flags, ln);
                benchmark::DoNotOptimize(groups.data());
            }
            r.Stop();
            benchside::Digest d;
            for (const CParamGroup& g : groups)
                d.Add(g.text).Number(g.subKind).Number(g.members.size());
            groupCount = groups.size();
            benchside::Expect(r, "the groups for " + std::to_string(flags), d, Stored(flags, true));
        },
        [&](benchside::Run& r) {
            std::size_t matches = 0;
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                matches = 0;
                for (const CParamDef& candidate : candidates)
                    for (const auto& param : data.GetParams())
                        matches +=
                            (kind == 0 || param->GetKind() == kind) && param->GetDef().Matches(candidate);
                benchmark::DoNotOptimize(matches);
            }
            r.Stop();
            benchside::Expect(r, "the matches for " + std::to_string(flags),
                              benchside::Digest().Number(matches), Stored(flags, false));
        });
    times.Report(state);
    state.counters["groups"] = static_cast<double>(groupCount);
    state.counters["params"] = static_cast<double>(data.GetParams().size());
}
BENCHMARK(LegendGroups)->Arg(5)->Arg(514)->Arg(518)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
