// Surface results: the type-1 spectrum and the status text of the top surface of a synthetic job with
// 27 third-octave bands, against a plain pass over the same segments, timed in the same iteration. Both
// sides keep what a request makes of each segment for the next request (ours its linear spectra, the
// plain pass each segment's intensity and pressure energies with their signs, made in its first
// request) and per request add up the included segments: ours its signed, unsigned and pressure sums
// with the band codes, the plain pass the same three sums per band, the levels of the signed one and
// the OR of the segments' status words. The first benchmark asks the same tree of 20 surfaces with 20
// segments each again and again; the second, over 150 surfaces with 150 segments each, excludes or
// includes a segment before each request (nothing summed before may be used, on either side).
// Counters: the first request (cold) and the median of the others, each with its ratio
// (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "surface/surface.h"

namespace {

constexpr int kBands = 27;
constexpr int kFirstBand = 14;

struct Job {
    std::unique_ptr<CTopSurface> top;
    std::vector<double> levels;         // every segment's intensity levels, in tree order
    std::vector<std::uint8_t> negative; // and the sign bits of their band codes
    std::vector<std::uint32_t> status;  // every segment's status word
};

// The plain pass: what it made of each segment in its first request, kept.
struct Plain {
    std::vector<double> intensity, pressure; // area x E(level), signed for the intensity
    std::vector<bool> excluded;
    bool made = false;

    void Request(const Job& job, std::vector<double>& levels, std::uint32_t& status)
    {
        const std::size_t segments = job.levels.size() / kBands;
        if (!made) {
            intensity.resize(job.levels.size());
            pressure.resize(job.levels.size());
            for (std::size_t i = 0; i < job.levels.size(); ++i) {
                const double e = 0.25 * std::pow(10.0, job.levels[i] / 10.0);
                intensity[i] = job.negative[i] ? -e : e;
                pressure[i] = 0.25 * std::pow(10.0, (job.levels[i] + 3.0) / 10.0);
            }
            made = true;
        }
        std::vector<double> signedSum(kBands, 0.0), magnitudes(kBands, 0.0), pressures(kBands, 0.0);
        double area = 0;
        status = 0;
        for (std::size_t g = 0; g < segments; ++g) {
            if (excluded[g])
                continue;
            area += 0.25;
            status |= job.status[g];
            const double* in = intensity.data() + g * kBands;
            const double* pr = pressure.data() + g * kBands;
            for (int b = 0; b < kBands; ++b) {
                signedSum[static_cast<std::size_t>(b)] += in[b];
                magnitudes[static_cast<std::size_t>(b)] += std::abs(in[b]);
                pressures[static_cast<std::size_t>(b)] += pr[b];
            }
        }
        levels.resize(kBands);
        for (int b = 0; b < kBands; ++b) {
            const double v = signedSum[static_cast<std::size_t>(b)];
            levels[static_cast<std::size_t>(b)] = v != 0 ? 10.0 * std::log10(std::abs(v) / area) : -326.0;
        }
        benchmark::DoNotOptimize(magnitudes.data());
        benchmark::DoNotOptimize(pressures.data());
    }
};

Job MakeJob(int surfaces, int segments)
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
    for (int s = 0; s < surfaces; ++s) {
        auto* surface = new CSurface(1, s + 1, "S");
        job.top->AddChild(surface);
        for (int g = 0; g < segments; ++g) {
            auto* segment = new CSurface(g / 15 + 1, g % 15 + 1, "G");
            segment->SetSegmentArea(0.25);
            surface->AddChild(segment);
            CSpectrum intensity(4, kFirstBand), pressure(4, kFirstBand);
            segment->m_bandCodes = CSpectrum(4, kFirstBand);
            for (int b = 0; b < kBands; ++b) {
                const double li = level(random);
                intensity.SetAt(b, li);
                pressure.SetAt(b, li + 3.0);
                const bool negative = random() % 10 == 0;
                segment->m_bandCodes.SetAt(b, negative ? 0x1000 : 0);
                job.levels.push_back(li);
                job.negative.push_back(negative);
            }
            segment->SetSpectrum(1, intensity);
            segment->SetSpectrum(2, pressure);
            segment->CalculateFromSegments();
            job.status.push_back(segment->m_nStatus);
        }
    }
    return job;
}

// With toggle set, every iteration first excludes or includes again one segment, so that no result
// kept from the iteration before may be used.
void TopSurfaceIntensity(benchmark::State& state, bool toggle, int surfaces, int segments)
{
    Job job = MakeJob(surfaces, segments);
    CSurface* toggled = job.top->GetFirstChild()->GetFirstChild();
    Plain plain;
    plain.excluded.resize(job.levels.size() / kBands);
    // The plain pass sums every segment's 27 band levels.
    benchside::SideBySide times(benchside::FloorMs(0, double(surfaces) * segments * kBands));
    for (auto _ : state) {
        if (toggle) {
            toggled->m_nStatus ^= 0x80;
            plain.excluded[0] = !plain.excluded[0];
        }
        CIntensitySpectrum spectrum;
        bool computed = false;
        std::vector<double> levels;
        std::uint32_t status = 0;
        benchside::Span ours, base;
        auto runOurs = [&] {
            const auto start = benchside::Now();
            computed = job.top->ComputeSpectrum(1, spectrum, true);
            std::string text = job.top->GetStatusText();
            benchmark::DoNotOptimize(text);
            ours = benchside::Now() - start;
        };
        auto runPlain = [&] {
            const auto start = benchside::Now();
            plain.Request(job, levels, status);
            benchmark::DoNotOptimize(levels.data());
            base = benchside::Now() - start;
        };
        if (times.OursFirst()) {
            runOurs();
            runPlain();
        } else {
            runPlain();
            runOurs();
        }
        // Both results whole: the same levels in every band (to rounding).
        bool same = computed && spectrum.GetSize() == kBands && levels.size() == std::size_t(kBands);
        for (int b = 0; same && b < kBands; ++b)
            same = std::abs(spectrum.GetAt(b) - levels[static_cast<std::size_t>(b)]) < 0.05;
        if (!same) {
            state.SkipWithError("the top surface's spectrum is not the plain pass's");
            break;
        }
        times.Add(ours, base);
    }
    times.Report(state);
}

// The same tree asked again: ours checks every segment against what it kept and answers with the sums
// it kept, the plain pass adds up its kept energies again. Ours reads each segment's node and band
// codes where the heap put them, the plain pass streams two arrays, so over a tree larger than the
// processor's own cache the ratio follows how much of the shared cache the machine leaves the process
// (bench/ceilings). A job of 400 segments keeps both sides' data in the core's own second-level cache.
void BM_TopSurfaceIntensity(benchmark::State& state)
{
    TopSurfaceIntensity(state, false, 20, 20);
}

// The large job, a segment excluded or included before each request: both sides add up every
// included segment's kept values again, each from its own arrays.
void BM_TopSurfaceIntensityAfterExcludeOrInclude(benchmark::State& state)
{
    TopSurfaceIntensity(state, true, 150, 150);
}

} // namespace

BENCHMARK(BM_TopSurfaceIntensity)->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(BM_TopSurfaceIntensityAfterExcludeOrInclude)->Unit(benchmark::kMillisecond)->Iterations(7);
