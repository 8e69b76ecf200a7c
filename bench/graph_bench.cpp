// Display vectors and value-to-pixel mapping over 864,000 values (ten days of one-second levels),
// each beside a plain loop over the same array in the same run: magnitudes (std::abs into a new
// array), the linear mapping trunc(a * v + b + 0.5) and the dB mapping through 20 * log10.
#include <benchmark/benchmark.h>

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

void BM_DisplayVectorsMagnitude(benchmark::State& state)
{
    Doc d;
    d.doc.SetDisplayKind(0);
    for (auto _ : state) {
        CAutoVector v(d.doc);
        benchmark::DoNotOptimize(v.m_pReal);
    }
}
BENCHMARK(BM_DisplayVectorsMagnitude)->Unit(benchmark::kMicrosecond);

void BM_PlainMagnitude(benchmark::State& state)
{
    const std::vector<double>& values = Values();
    for (auto _ : state) {
        std::unique_ptr<double[]> out(new double[kPoints]);
        for (std::int32_t i = 0; i < kPoints; ++i)
            out[std::size_t(i)] = std::abs(values[std::size_t(i)]);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_PlainMagnitude)->Unit(benchmark::kMicrosecond);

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

template <bool dB> void MapWithGraph(benchmark::State& state)
{
    Doc d;
    d.doc.SetLevelIndB(dB ? 1 : 0);
    d.doc.SetdBReference(2e-5);
    d.doc.SetLevelRangeRatio(1e5);
    d.doc.GetSettings().dBFactor = 20.0;
    CGraph& graph = *d.doc.GetGraph();
    graph.PreparePlot(true, true, false, nullptr, {0, 0, 1600, 1000});
    const std::vector<double>& values = Values();
    std::vector<std::int32_t> pixels(kPoints);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kPoints; ++i)
            pixels[std::size_t(i)] = graph.YToPixel(values[std::size_t(i)], 0.0);
        benchmark::DoNotOptimize(pixels.data());
    }
}

template <bool dB> void MapPlain(benchmark::State& state)
{
    const std::vector<double>& values = Values();
    std::vector<std::int32_t> pixels(kPoints);
    const double a = -9.65, b = 965.0, ref = 2e-5;
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kPoints; ++i) {
            const double v = values[std::size_t(i)];
            const double t = dB ? 20.0 * std::log10(v / ref) : v;
            pixels[std::size_t(i)] = static_cast<std::int32_t>(std::trunc(a * t + b + 0.5));
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_YToPixelLinear(benchmark::State& state)
{
    MapWithGraph<false>(state);
}
void BM_PlainLinear(benchmark::State& state)
{
    MapPlain<false>(state);
}
void BM_YToPixelDb(benchmark::State& state)
{
    MapWithGraph<true>(state);
}
void BM_PlainDb(benchmark::State& state)
{
    MapPlain<true>(state);
}
BENCHMARK(BM_YToPixelLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YToPixelDb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDb)->Unit(benchmark::kMicrosecond);

} // namespace
