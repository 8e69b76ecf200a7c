// The derived quantities of a 24-hour history at 100 ms (864,000 levels in tenths of a dB, a few -326 and
// -327, fixed seed), computed cold the way the functions give them: Leq by the exchange rates 3, 4 and 5,
// the exposure level, L1 to L99 from the 1 dB distribution, maximum and minimum. Every kept result and
// the shared work are dropped before each iteration. Beside it, alternating in the same iterations, the
// same set by plain loops over the samples (the functions' formulas applied one sample at a time),
// whose results ours must equal bit for bit, and the same set computed with numpy under Debian's
// python3 on the same levels (bench/python_side.h; suffix _numpy), whose equivalent and exposure
// levels ours must equal to 0.01 dB and whose maximum and minimum exactly (numpy's percentiles
// interpolate the distribution another way). Every ratio is
// ours over the other side (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "bench/python_side.h"
#include "bench/side_by_side.h"
#include "platform/paths.h"
#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "values/db_value.h"
#include "values/level_math.h"
#include "derived/level_functions.h"
#include "values/statistic.h"
#include "derived/statistic_functions.h"

namespace {

constexpr std::int32_t kLevels = 864000;

std::vector<double> Levels()
{
    std::mt19937_64 rng(12);
    std::normal_distribution<double> level(55.0, 8.0);
    std::vector<double> levels(kLevels);
    for (std::int32_t i = 0; i < kLevels; ++i) {
        const double l = std::round(level(rng) * 10.0) / 10.0;
        levels[static_cast<std::size_t>(i)] = i % 9973 == 0 ? -326.0 : i % 7919 == 0 ? -327.0 : l;
    }
    return levels;
}

struct Set {
    Set() : data(new CInstrumentData(0), [](CInstrumentData* d) { d->ExternalRelease(); })
    {
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kLevels));
        data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(20.0));
        data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(130.0));
        levels = data->AddParam(CParamDef(15), CParamDesc::pkHistory, CParamDesc::pskNumber);
        auto* history = static_cast<CHistory<CNumber>*>(levels->GetData());
        const std::vector<double> values = Levels();
        history->SetSize(kLevels);
        for (std::int32_t i = 0; i < kLevels; ++i)
            (*history)[i] = values[static_cast<std::size_t>(i)];
        for (std::int32_t q : {3, 4, 5}) {
            CDoseAddFunction f(q);
            leq.push_back(data->AddFunctionParam(CParamDef(15, q), CParamDesc::pkTotal, CParamDesc::pskNumber,
                                                 f, levels));
        }
        CGetLE le;
        exposure =
            data->AddFunctionParam(CParamDef(16), CParamDesc::pkTotal, CParamDesc::pskNumber, le, levels);
        CGetStatistic get;
        statistic = data->AddFunctionParam(CParamDef(15, -1.0, 0, 0, 2, -327), CParamDesc::pkTotal,
                                           CParamDesc::pskStatistic, get, levels);
        for (int p = 1; p <= 99; ++p) {
            CGetLnValue ln;
            percentiles.push_back(data->AddFunctionParam(CParamDef(22, double(p), 0, 0, 2, -327),
                                                         CParamDesc::pkTotal, CParamDesc::pskNumber, ln,
                                                         statistic));
        }
        CMaxFunction max;
        CMinFunction min;
        maximum =
            data->AddFunctionParam(CParamDef(17), CParamDesc::pkTotal, CParamDesc::pskNumber, max, levels);
        minimum =
            data->AddFunctionParam(CParamDef(18), CParamDesc::pkTotal, CParamDesc::pskNumber, min, levels);
    }
    std::unique_ptr<CInstrumentData, void (*)(CInstrumentData*)> data;
    CParamDesc* levels = nullptr;
    std::vector<CParamDesc*> leq, percentiles;
    CParamDesc *exposure = nullptr, *statistic = nullptr, *maximum = nullptr, *minimum = nullptr;
};

// The set in the order the bench asks for it.
std::vector<double> Compute(Set& set)
{
    std::vector<double> values;
    for (CParamDesc* p : set.leq)
        values.push_back(static_cast<CNumber*>(p->GetData())->m_value);
    values.push_back(static_cast<CNumber*>(set.exposure->GetData())->m_value);
    for (CParamDesc* p : set.percentiles)
        values.push_back(static_cast<CNumber*>(p->GetData(nullptr, &p->GetDef()))->m_value);
    values.push_back(static_cast<CNumber*>(set.maximum->GetData())->m_value);
    values.push_back(static_cast<CNumber*>(set.minimum->GetData())->m_value);
    return values;
}

// The same set by plain loops, one sample at a time, as the functions' formulas read.
std::vector<double> Plain(const std::vector<double>& x)
{
    std::vector<double> values;
    const double factors[] = {10.0, 13.28771238, 16.60964047};
    for (int q = 0; q < 3; ++q) {
        double energy = 0.0, duration = 0.0;
        for (const double l : x) {
            if (l == DB_UNDEFINED)
                continue;
            duration += 1.0;
            if (l == DB_NO_VALUE)
                continue;
            energy += 1.0 * (q == 0 ? std::pow(10.0, 0.1 * l) : std::pow(10.0, l / factors[q]));
        }
        values.push_back(q == 0 ? EnergyToLevel(energy, duration, false)
                                : factors[q] * std::log10(energy / duration));
    }
    double exposure = 0.0;
    for (const double l : x)
        if (l != DB_UNDEFINED && l != DB_NO_VALUE && l > 130.0 - 105.0)
            exposure += 0.1 * std::pow(10.0, 0.1 * l);
    values.push_back(EnergyToLevel(exposure, 1.0, false));
    CStatistic statistic;
    statistic.m_loggingInterval = 0.1;
    statistic.m_classWidth = 10;
    statistic.m_lowerLimit = 20.0;
    statistic.m_upperLimit = 130.0;
    for (const double l : x)
        statistic.AddSample(l);
    for (int p = 1; p <= 99; ++p)
        values.push_back(statistic.GetLevelAtPercent(p));
    double maximum = -1.7976931348623157E+308, minimum = 1.7976931348623157E+308;
    for (const double l : x) {
        if (l > maximum)
            maximum = l;
        if (l != DB_UNDEFINED && l < minimum)
            minimum = l;
    }
    values.push_back(maximum);
    values.push_back(minimum);
    return values;
}

// The set with numpy, on the same levels (written once for it).
std::string NumpyScript()
{
    const std::filesystem::path file = platform::MakeTempFolder("bench") / "levels";
    const std::vector<double> levels = Levels();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(levels.data()), std::streamsize(levels.size() * sizeof(double)));
    return "x = np.fromfile(\"" + file.string() +
           "\", dtype=\"<f8\")\n"
           "def run():\n"
           "    v = x[x != -326.0]\n"
           "    m = v != -327.0\n"
           "    s = v[m]\n"
           "    r = [10 * np.log10(np.sum(10 ** (0.1 * s)) / v.size)]\n"
           "    for f in (13.28771238, 16.60964047):\n"
           "        r.append(f * np.log10(np.sum(10 ** (s / f)) / v.size))\n"
           "    r.append(10 * np.log10(np.sum(0.1 * 10 ** (0.1 * s[s > 25.0]))))\n"
           "    c = np.bincount(np.clip(np.floor(x - 20.0), -1, 110).astype(np.int64) + 1, minlength=112)\n"
           "    e = 100.0 * np.cumsum(c[::-1])[::-1] / x.size\n"
           "    r.extend(np.interp(np.arange(1, 100), e[::-1], np.arange(112)[::-1]))\n"
           "    r.append(x.max()); r.append(x[x != -326.0].min())\n"
           "    return r\n"
           "WORK = {\"derived\": run}\n";
}

void BM_DerivedSetAgainstPlainLoopsAndNumpy(benchmark::State& state)
{
    static Set set;
    const std::vector<double> levels = Levels();
    benchside::PythonSide numpy(NumpyScript());
    // The plain loops and numpy: 864,000 levels, four powers each.
    const double floorMs = benchside::FloorMs(0, 4 * 864000.0);
    benchside::SideBySide plainTimes(floorMs), numpyTimes(floorMs);
    std::vector<double> values, plain, theirs;
    auto time = [](auto&& work) {
        const auto t0 = benchside::Now();
        work();
        return benchside::Now() - t0;
    };
    auto runOurs = [&] {
        return time([&] {
            set.data->FreeFunctionResults();
            values = Compute(set);
            benchmark::DoNotOptimize(values.data());
        });
    };
    auto runPlain = [&] {
        return time([&] {
            plain = Plain(levels);
            benchmark::DoNotOptimize(plain.data());
        });
    };
    for (auto _ : state) {
        benchside::Span ours, base, other;
        bool asked = false;
        if (plainTimes.OursFirst()) {
            ours = runOurs();
            base = runPlain();
            asked = numpy.Run("derived", 1, other, theirs);
        } else {
            asked = numpy.Run("derived", 1, other, theirs);
            base = runPlain();
            ours = runOurs();
        }
        if (!asked) {
            state.SkipWithError("numpy under /usr/bin/python3 is not available");
            break;
        }
        // Our whole result: every value bit for bit the plain loops', and numpy's to its precision.
        bool same = values.size() == plain.size() && values.size() == theirs.size();
        for (std::size_t i = 0; same && i < values.size(); ++i)
            same = std::memcmp(&values[i], &plain[i], sizeof(double)) == 0;
        if (!same) {
            state.SkipWithError("our derived set is not the plain loops'");
            break;
        }
        // numpy's equivalent and exposure levels to 0.01 dB, its maximum and minimum exactly (its
        // percentiles interpolate the distribution another way).
        for (std::size_t i = 0; same && i < 4; ++i)
            same = std::abs(values[i] - theirs[i]) <= 0.01;
        same =
            same && values[values.size() - 2] == theirs[values.size() - 2] && values.back() == theirs.back();
        if (!same) {
            state.SkipWithError("numpy's derived set is not ours");
            break;
        }
        plainTimes.Add(ours, base);
        numpyTimes.Add(ours, other);
    }
    plainTimes.Report(state);
    numpyTimes.Report(state, "_numpy");
}
BENCHMARK(BM_DerivedSetAgainstPlainLoopsAndNumpy)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
