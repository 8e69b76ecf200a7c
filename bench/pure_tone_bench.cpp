// The tone penalty of an FFT measurement over a range of 10,000 spectra of 429 lines (per-line level
// histories read as spectra through the history of spectra, weighted by a duration history, fixed
// seed), evaluated cold by a new pure-tone function each time. Beside it two baselines doing the same
// work: the same average read line by line from the same stored level histories (level codes looked
// up as ratios, weighted sums per line, back to level codes) followed by the same analysis of the
// averaged spectrum; and numpy under Debian's python3 averaging the same levels to levels per line
// (the sum of w * 10^(L/10) per line over the sum of w, then 10 log10), asked in every iteration
// (bench/python_side.h). All three alternate in the same iterations (bench/side_by_side.h) and must
// reach the same averaged spectrum.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/python_side.h"
#include "bench/side_by_side.h"
#include "platform/paths.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "derived/pseudo_spec_func.h"
#include "derived/pure_tone_function.h"
#include "values/level_code.h"

namespace {

constexpr std::int32_t kSpectra = 10000;
constexpr std::int32_t kLines = 429;

// Spectrum-major levels: a 40 dB noise floor with a tone at line 171.
std::vector<double> Levels()
{
    std::mt19937_64 rng(15);
    std::normal_distribution<double> noise(40.0, 3.0);
    std::vector<double> levels(static_cast<std::size_t>(kSpectra) * kLines);
    for (std::int32_t m = 0; m < kSpectra; ++m)
        for (std::int32_t i = 0; i < kLines; ++i)
            levels[static_cast<std::size_t>(m) * kLines + static_cast<std::size_t>(i)] =
                i == 171 ? 70.0 : std::round(noise(rng) * 10.0) / 10.0;
    return levels;
}

struct Set {
    Set() : data(new CInstrumentData(0), [](CInstrumentData* d) { d->ExternalRelease(); })
    {
        for (auto [id, value] : {std::pair{85, 3.0}, {86, 0.0}, {87, 0.0}, {88, 100.0}, {93, 1.0}, {94, 1.0}})
            data->AddTotalNumber(CParamDef(id), std::make_unique<CNumber>(value));
        levels = Levels();
        for (std::int32_t i = 0; i < kLines; ++i) {
            CParamDesc* band =
                data->AddParam(CParamDef(15, 2, 1, 8, i), CParamDesc::pkHistory, CParamDesc::pskNumber);
            auto* history = static_cast<CHistory<CNumber>*>(band->GetData());
            history->SetSize(kSpectra);
            lines.push_back(history);
            for (std::int32_t m = 0; m < kSpectra; ++m)
                (*history)[m] = levels[static_cast<std::size_t>(m) * kLines + static_cast<std::size_t>(i)];
        }
        CPseudoSpecFunc spectra;
        data->AddFunctionParam(CParamDef(15, 2, 1, 8), CParamDesc::pkHistory, CParamDesc::pskSpectrum,
                               spectra);
        CParamDesc* broadband =
            data->AddParam(CParamDef(15, 2, 1, 2), CParamDesc::pkHistory, CParamDesc::pskNumber);
        static_cast<CHistory<CNumber>*>(broadband->GetData())->SetSize(kSpectra);
        weights = data->AddParam(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
        auto* w = static_cast<CHistory<CNumber>*>(weights->GetData());
        w->SetSize(kSpectra);
        for (std::int32_t m = 0; m < kSpectra; ++m)
            (*w)[m] = 1.0;
        source = data->AddParam(CParamDef(96), CParamDesc::pkTotal, CParamDesc::pskNumber);
        ranges.AddTail(CRange(0, kSpectra - 1));
    }
    std::unique_ptr<CInstrumentData, void (*)(CInstrumentData*)> data;
    std::vector<double> levels;
    std::vector<const CHistory<CNumber>*> lines; // the stored level history of each line
    CParamDesc* weights = nullptr;
    CParamDesc* source = nullptr;
    CMarkerList ranges;
};

Set& TheSet()
{
    static Set set;
    return set;
}

// The digest of the penalty as evaluated today.
constexpr std::uint64_t kPenaltyDigest = 0x67b3a1c1156a89a8;

// The pure-tone penalty evaluated cold beside the plain average and analysis (suffix none) and beside
// numpy's average alone (suffix _numpy), three sides in alternating order (ours first, then last).
// Our averaged spectrum must be the plain loop's line for line, our penalty the one stored, and numpy's
// levels the plain averages to 0.01 dB.
void BM_PureTonePenaltyAgainstPlainAverageAndNumpy(benchmark::State& state)
{
    Set& set = TheSet();
    CPureToneFunction reference;
    reference.Evaluate(set.source, set.weights, set.data.get(), &set.ranges, nullptr);
    const CPureToneSettings settings = reference.GetSettings();
    const double df = 46.875 / std::pow(2.0, 3.0);
    std::vector<double> ratios(65536);
    for (int code = -32768; code <= 32767; ++code)
        ratios[std::size_t(code + 32768)] = LevelCodeToRatio(std::int16_t(code));
    const std::vector<double> weights(kSpectra, 1.0);
    const std::filesystem::path file = platform::MakeTempFolder("bench") / "levels.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(set.levels.data()),
                  static_cast<std::streamsize>(set.levels.size() * sizeof(double)));
    }
    benchside::PythonSide numpy(
        "x = np.fromfile(\"" + file.string() + "\").reshape(" + std::to_string(kSpectra) + ", " +
        std::to_string(kLines) +
        ")\n"
        "w = np.ones(x.shape[0])\n"
        "WORK = {\"average\": lambda: 10 * np.log10((w[:, None] * 10 ** (x / 10)).sum(axis=0) "
        "/ w.sum())}\n");
    std::array<std::int16_t, PURE_TONE_LINES> ourSpectrum{}, spectrum{};
    int line = -1;
    std::vector<double> theirs;
    auto ours = [&](benchside::Run& r) {
        r.Start();
        CPureToneFunction function;
        auto* result = static_cast<CNumber*>(
            function.Evaluate(set.source, set.weights, set.data.get(), &set.ranges, nullptr));
        benchmark::DoNotOptimize(result->m_value);
        r.Stop();
        ourSpectrum = function.GetAveragedSpectrum();
        benchside::Expect(r, "the penalty", benchside::Digest().Rounded(result->m_value, 3), kPenaltyDigest);
    };
    auto plain = [&](benchside::Run& r) {
        r.Start();
        // Line by line over the stored histories: each line's sum runs over the spectra in order.
        std::array<double, PURE_TONE_LINES> sums{};
        double total = 0.0;
        for (std::int32_t m = 0; m < kSpectra; ++m)
            total += weights[std::size_t(m)];
        for (std::int32_t i = 0; i < kLines; ++i) {
            const double* levels = set.lines[std::size_t(i)]->GetData();
            double sum = 0.0;
            for (std::int32_t m = 0; m < kSpectra; ++m) {
                const double code = levels[m] * 100.0;
                if (code > -32769.0 && code < 32768.0)
                    sum += ratios[std::size_t(int(code) + 32768)] * weights[std::size_t(m)];
            }
            sums[std::size_t(i)] = sum;
        }
        for (std::size_t i = 0; i < PURE_TONE_LINES; ++i)
            spectrum[i] = RatioToLevelCode(sums[i] / total);
        auto analysis = CPureToneFunction::CreateAnalysis(reference.GetMethod());
        analysis->Analyse(spectrum.data(), 0.0, df, settings);
        line = analysis->FindDecidingTone();
        CPureToneRecord record;
        benchmark::DoNotOptimize(analysis->GetToneRecord(line, record));
        r.Stop();
    };
    auto python = [&](benchside::Run& r) {
        benchside::Span perCall;
        if (!numpy.Run("average", 1, perCall, theirs))
            return r.Fail("numpy under /usr/bin/python3 is not available");
        r.Set(perCall);
    };
    // 4.3 million levels weighted and summed (the plain loop and numpy).
    benchside::SideBySide plainTimes(benchside::FloorMs(0, 4.3e6)), numpyTimes(benchside::FloorMs(0, 4.3e6));
    for (auto _ : state) {
        benchside::Run o, p, n;
        benchside::Span so, sp, sn;
        if (plainTimes.OursFirst()) {
            so = benchside::TimeSide(ours, o);
            sp = benchside::TimeSide(plain, p);
            sn = benchside::TimeSide(python, n);
        } else {
            sn = benchside::TimeSide(python, n);
            sp = benchside::TimeSide(plain, p);
            so = benchside::TimeSide(ours, o);
        }
        std::string error = o.Error() + p.Error() + n.Error();
        if (error.empty() && ourSpectrum != spectrum)
            error = "our averaged spectrum is not the plain loop's";
        for (std::size_t i = 0; error.empty() && i < std::size_t(kLines); ++i)
            if (theirs.size() != std::size_t(kLines) || std::abs(theirs[i] - spectrum[i] * 0.01) > 0.01)
                error = "numpy's averages are not the plain loop's";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        plainTimes.Add(so, sp);
        numpyTimes.Add(so, sn);
    }
    plainTimes.Report(state);
    numpyTimes.Report(state, "_numpy");
    state.counters["deciding_line"] = line;
    std::error_code ec;
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_PureTonePenaltyAgainstPlainAverageAndNumpy)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
