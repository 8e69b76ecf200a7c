// Surface results: the type-1 spectrum and the status text of the top surface of a synthetic job of
// 150 surfaces with 150 segments each and 27 third-octave bands, against a plain pass over the same
// segment levels that sums their energies per band, timed in the same iteration. The counter
// x_plain is our time over the plain pass. The first benchmark asks the same tree again and again
// (results kept between requests count); the second excludes or includes a segment before each
// request (nothing kept may be used).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "surface/surface.h"

namespace {

constexpr int kSurfaces = 150;
constexpr int kSegments = 150;
constexpr int kBands = 27;
constexpr int kFirstBand = 14;

struct Job {
    std::unique_ptr<CTopSurface> top;
    std::vector<double> levels; // every segment's intensity levels, in tree order
};

Job MakeJob()
{
    Job job;
    job.top = std::make_unique<CTopSurface>();
    job.top->m_nStandard = 1;
    job.top->m_bandMask = CSpectrum(4, kFirstBand);
    job.top->m_bandMask.Fill(0.0, kBands);
    job.top->m_residualIndex = CSpectrum(4, kFirstBand);
    job.top->m_residualIndex.Fill(10.0, kBands);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(50.0, 90.0);
    for (int s = 0; s < kSurfaces; ++s) {
        auto* surface = new CSurface(1, s + 1, "S");
        job.top->AddChild(surface);
        for (int g = 0; g < kSegments; ++g) {
            auto* segment = new CSurface(g / 15 + 1, g % 15 + 1, "G");
            segment->SetSegmentArea(0.25);
            surface->AddChild(segment);
            CSpectrum intensity(4, kFirstBand), pressure(4, kFirstBand);
            segment->m_bandCodes = CSpectrum(4, kFirstBand);
            for (int b = 0; b < kBands; ++b) {
                const double li = level(random);
                intensity.SetAt(b, li);
                pressure.SetAt(b, li + 3.0);
                segment->m_bandCodes.SetAt(b, (random() % 10 == 0) ? 0x1000 : 0);
                job.levels.push_back(li);
            }
            segment->SetSpectrum(1, intensity);
            segment->SetSpectrum(2, pressure);
            segment->CalculateFromSegments();
        }
    }
    return job;
}

// With toggle set, every iteration first excludes or includes again one segment, so that no result
// kept from the iteration before may be used.
void TopSurfaceIntensity(benchmark::State& state, bool toggle)
{
    Job job = MakeJob();
    CSurface* toggled = job.top->GetFirstChild()->GetFirstChild();
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        if (toggle)
            toggled->m_nStatus ^= 0x80;
        auto start = std::chrono::steady_clock::now();
        CIntensitySpectrum spectrum;
        job.top->ComputeSpectrum(1, spectrum, true);
        std::string text = job.top->GetStatusText();
        benchmark::DoNotOptimize(spectrum.GetSize());
        benchmark::DoNotOptimize(text);
        auto middle = std::chrono::steady_clock::now();
        std::vector<double> sums(kBands, 0.0);
        for (std::size_t i = 0; i < job.levels.size(); ++i)
            sums[i % kBands] += 0.25 * std::pow(10.0, job.levels[i] / 10.0);
        benchmark::DoNotOptimize(sums.data());
        auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ours_ms"] = 1000.0 * ours / double(state.iterations());
    state.counters["plain_ms"] = 1000.0 * plain / double(state.iterations());
    state.counters["x_plain"] = ours / plain;
}

void BM_TopSurfaceIntensity(benchmark::State& state)
{
    TopSurfaceIntensity(state, false);
}

void BM_TopSurfaceIntensityAfterExcludeOrInclude(benchmark::State& state)
{
    TopSurfaceIntensity(state, true);
}

} // namespace

BENCHMARK(BM_TopSurfaceIntensity)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TopSurfaceIntensityAfterExcludeOrInclude)->Unit(benchmark::kMillisecond)->Iterations(5);
