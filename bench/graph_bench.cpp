// Display vectors and value-to-pixel mapping over 864,000 values (ten days of one-second levels),
// each beside a plain loop over the same array, alternating in the same iterations
// (bench/side_by_side.h): magnitudes (std::abs into a new array), the linear mapping
// trunc(a * v + b + 0.5) and the dB mapping through 20 * log10; both sides must give the same values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/side_by_side.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph/graph.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

namespace {

constexpr std::int32_t kPoints = 864000;

const std::vector<double>& Values()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> d(1e-5, 2.0);
        std::vector<double> v(kPoints);
        for (double& x : v)
            x = d(rng);
        return v;
    }();
    return values;
}

// A display document over one real time-domain element of kPoints values (display code 6).
struct Doc {
    CDisplayDoc doc;
    Doc()
    {
        auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
        set->SetAt(0, std::make_unique<CZRDataVector>(CAxisLinear(kPoints, 0.0, 1.0, CAxis::unitSecond),
                                                      Values().data()));
        doc.AddDataItem(set);
        doc.SetAxisMax(0, kPoints);
        doc.SetAxisMax(2, 2.0);
    }
};

// Our display vector of magnitudes beside the plain loop; both arrays must hold the same values.
void BM_DisplayVectorsMagnitudeAgainstPlainLoop(benchmark::State& state)
{
    Doc d;
    d.doc.SetDisplayKind(0);
    const std::vector<double>& values = Values();
    // 864,000 magnitudes computed into a new array of 8-byte numbers.
    benchside::SideBySide times(benchside::FloorMs(864000.0 * 8, 864000.0));
    std::vector<double> ours(kPoints), plain(kPoints);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            CAutoVector v(d.doc);
            benchmark::DoNotOptimize(v.m_pReal);
            r.Stop();
            if (!v.m_pReal)
                return r.Fail("no display vector");
            std::copy(v.m_pReal, v.m_pReal + kPoints, ours.begin());
        },
        [&](benchside::Run& r) {
            r.Start();
            std::unique_ptr<double[]> out(new double[kPoints]);
            for (std::int32_t i = 0; i < kPoints; ++i)
                out[std::size_t(i)] = std::abs(values[std::size_t(i)]);
            benchmark::DoNotOptimize(out.get());
            r.Stop();
            std::copy(out.get(), out.get() + kPoints, plain.begin());
        },
        [&] {
            return ours == plain ? std::string() : std::string("the display vector is not the plain loop's");
        });
    times.Report(state);
}
BENCHMARK(BM_DisplayVectorsMagnitudeAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);

// No comparison: a display vector that is the element's own array (no copy).
void BM_DisplayVectorsOwnArray(benchmark::State& state)
{
    Doc d;
    d.doc.SetDisplayKind(2);
    for (auto _ : state) {
        CAutoVector v(d.doc);
        benchmark::DoNotOptimize(v.m_pReal);
    }
}
BENCHMARK(BM_DisplayVectorsOwnArray)->Unit(benchmark::kMicrosecond);

// The graph's mapping of every value to its pixel beside the plain formula; each side's pixels are
// checked against the digest stored.
// The digests of each side's pixels.
constexpr std::uint64_t kGraphLinear = 0xfd871a59c5fe11f9, kGraphDb = 0x4e367630859665e9,
                        kPlainLinear = 0x9bdecf8dfb887544, kPlainDb = 0xec8e34eb4f0b590e;

template <bool dB> void MapAgainstPlain(benchmark::State& state)
{
    Doc d;
    d.doc.SetLevelIndB(dB ? 1 : 0);
    d.doc.SetdBReference(2e-5);
    d.doc.SetLevelRangeRatio(1e5);
    d.doc.GetSettings().dBFactor = 20.0;
    CGraph& graph = *d.doc.GetGraph();
    graph.PreparePlot(true, true, false, nullptr, {0, 0, 1600, 1000});
    const std::vector<double>& values = Values();
    std::vector<std::int32_t> pixels(kPoints), plain(kPoints);
    const double a = -9.65, b = 965.0, ref = 2e-5;
    // 864,000 values mapped to 4-byte pixels.
    benchside::SideBySide times(benchside::FloorMs(864000.0 * 4, 864000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            std::fill(pixels.begin(), pixels.end(), -1);
            r.Start();
            for (std::int32_t i = 0; i < kPoints; ++i)
                pixels[std::size_t(i)] = graph.YToPixel(values[std::size_t(i)], 0.0);
            benchmark::DoNotOptimize(pixels.data());
            r.Stop();
        },
        [&](benchside::Run& r) {
            std::fill(plain.begin(), plain.end(), -1);
            r.Start();
            for (std::int32_t i = 0; i < kPoints; ++i) {
                const double v = values[std::size_t(i)];
                const double t = dB ? 20.0 * std::log10(v / ref) : v;
                plain[std::size_t(i)] = static_cast<std::int32_t>(std::trunc(a * t + b + 0.5));
            }
            benchmark::DoNotOptimize(plain.data());
            r.Stop();
        },
        [&] {
            // Each side's pixels as today's (the graph's mapping is not the plain formula's: its own
            // scale and offset).
            benchside::Run check;
            benchside::Expect(check, std::string("the graph's pixels ") + (dB ? "dB" : "linear"),
                              benchside::Digest().Bytes(pixels.data(), pixels.size() * 4),
                              dB ? kGraphDb : kGraphLinear);
            benchside::Expect(check, std::string("the plain pixels ") + (dB ? "dB" : "linear"),
                              benchside::Digest().Bytes(plain.data(), plain.size() * 4),
                              dB ? kPlainDb : kPlainLinear);
            return check.Error();
        });
    times.Report(state);
}

void BM_YToPixelLinearAgainstPlainLoop(benchmark::State& state)
{
    MapAgainstPlain<false>(state);
}
void BM_YToPixelDbAgainstPlainLoop(benchmark::State& state)
{
    MapAgainstPlain<true>(state);
}
BENCHMARK(BM_YToPixelLinearAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_YToPixelDbAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
