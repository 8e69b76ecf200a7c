// FFT and RealFFT of 4,096 and 65,536 points, and SetUnwrappedPhase of 65,536 complex values with a
// wrap every few points, each beside numpy (numpy.fft.fft, numpy.fft.rfft, numpy.unwrap of
// numpy.angle) under Debian's python3 on the same input. One python process, started once for the run
// (bench/python_side.h), is asked for its timing in every iteration, alternating with ours: each side
// makes the same number of calls in a row and gives its time per call, in processor time of its
// thread and wall time (bench/side_by_side.h: ratio and cpu_ratio, ours over numpy). Every value of
// our last result is checked against numpy's (our transforms are scaled by 1/N).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/python_side.h"
#include "bench/side_by_side.h"
#include "platform/paths.h"
#include "values/zr_data_vector.h"

namespace {

CZRDataVector ComplexSignal(std::int32_t n)
{
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    CZRDataVector s(CAxisLinear(n, 0.0, 1.0, 2), 1);
    for (std::int32_t i = 0; i < n; ++i)
        s.SetAt(i, CComplex(g(rng), g(rng)));
    return s;
}

CZRDataVector RealSignal(std::int32_t n)
{
    std::mt19937 rng(2);
    std::normal_distribution<double> g;
    CZRDataVector s(CAxisLinear(n, 0.0, 1.0, 2), 0);
    for (std::int32_t i = 0; i < n; ++i)
        s.SetAt(i, g(rng));
    return s;
}

CZRDataVector Phases(std::int32_t n)
{
    CZRDataVector src(CAxisLinear(n, 0.0, 1.0, 2), 1);
    for (std::int32_t m = 0; m < n; ++m) {
        const double theta = 1.3 * m + 0.2 * std::sin(0.37 * m);
        src.SetAt(m, CComplex(std::cos(theta), std::sin(theta)));
    }
    return src;
}

// The values of a vector as doubles (complex: real and imaginary parts), COUNT points.
std::vector<double> Values(const CZRDataVector& v, std::int32_t count)
{
    std::vector<double> out;
    if (const CComplex* c = v.GetComplexValues())
        for (std::int32_t i = 0; i < count; ++i) {
            out.push_back(c[i].RealRef());
            out.push_back(c[i].ImagRef());
        }
    else
        for (std::int32_t i = 0; i < count; ++i)
            out.push_back(v.GetValues()[i]);
    return out;
}

// The inputs written once for numpy, as raw doubles, in a private folder.
std::string Inputs()
{
    static const std::string code = [] {
        const std::filesystem::path dir = platform::MakeTempFolder("bench");
        std::string text = "def load(name, c):\n"
                           "    a = np.fromfile(\"" +
                           dir.string() +
                           "/\" + name, dtype=\"<f8\")\n"
                           "    return a.view(np.complex128) if c else a\n"
                           "WORK = {}\n";
        auto save = [&](const std::string& name, const CZRDataVector& v, std::int32_t n) {
            const std::vector<double> values = Values(v, n);
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(values.data()),
                       std::streamsize(values.size() * sizeof(double)));
        };
        for (std::int32_t n : {4096, 65536}) {
            const std::string z = "z" + std::to_string(n), x = "x" + std::to_string(n);
            save(z, ComplexSignal(n), n);
            save(x, RealSignal(n), n);
            text += z + " = load(\"" + z + "\", True)\n" + x + " = load(\"" + x + "\", False)\n";
            text += "WORK[\"fft" + std::to_string(n) + "\"] = lambda: np.fft.fft(" + z + ")\n";
            text += "WORK[\"rfft" + std::to_string(n) + "\"] = lambda: np.fft.rfft(" + x + ")\n";
        }
        save("p65536", Phases(65536), 65536);
        text += "p65536 = load(\"p65536\", True)\n"
                "WORK[\"unwrap65536\"] = lambda: np.unwrap(np.angle(p65536))\n";
        return text;
    }();
    return code;
}

benchside::PythonSide& Numpy()
{
    static benchside::PythonSide numpy(Inputs());
    return numpy;
}

// Each iteration: `calls` calls of WORK timed on our side, then (or first, every other iteration)
// numpy's. Ours must equal numpy's result times SCALE in every value (to 1e-9 of the largest).
template <class Work>
void AgainstNumpy(benchmark::State& state, const std::string& name, double floorMs, double scale,
                  const CZRDataVector& target, std::int32_t points, Work work)
{
    constexpr int kCalls = 20;
    benchside::SideBySide times(floorMs);
    std::vector<double> theirs;
    auto ours = [&](benchside::Run& r) {
        r.Start();
        for (int i = 0; i < kCalls; ++i) {
            work();
            benchmark::ClobberMemory();
        }
        r.Stop();
    };
    auto numpy = [&](benchside::Run& r) {
        benchside::Span perCall;
        if (!Numpy().Run(name, kCalls, perCall, theirs))
            r.Fail("numpy under /usr/bin/python3 is not available");
        r.Start(); // the span is numpy's own
        r.Stop();
        r.Set(perCall * kCalls);
    };
    benchside::Compare(state, times, ours, numpy);
    const std::vector<double> mine = Values(target, points);
    double largest = 0, off = 0;
    for (std::size_t i = 0; i < theirs.size() && i < mine.size(); ++i) {
        largest = std::max(largest, std::abs(theirs[i] * scale));
        off = std::max(off, std::abs(mine[i] - theirs[i] * scale));
    }
    if (!state.error_occurred() && (mine.size() != theirs.size() || !(off <= 1e-9 * largest)))
        state.SkipWithError("our result is not numpy's");
    times.Report(state);
}

void BM_FFTAgainstNumpy(benchmark::State& state)
{
    const std::int32_t n = std::int32_t(state.range(0));
    const CZRDataVector signal = ComplexSignal(n);
    CZRDataVector target(*signal.GetAxis(), 1);
    // 20 transforms of N points: 5 N log2 N flops each, no faster than 20 Gflop/s.
    const double floorMs = 20 * 5.0 * n * std::log2(n) / 20e9 * 1000;
    AgainstNumpy(state, "fft" + std::to_string(n), floorMs, 1.0 / n, target, n, [&] {
        target.FFT(signal);
        benchmark::DoNotOptimize(target.GetComplexValues());
    });
}
BENCHMARK(BM_FFTAgainstNumpy)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_RealFFTAgainstNumpy(benchmark::State& state)
{
    const std::int32_t n = std::int32_t(state.range(0));
    const CZRDataVector signal = RealSignal(n);
    CZRDataVector target(CAxisLinear(n / 2 + 1, 0.0, 1.0, 1), 1);
    const double floorMs = 20 * 2.5 * n * std::log2(n) / 20e9 * 1000;
    AgainstNumpy(state, "rfft" + std::to_string(n), floorMs, 1.0 / n, target, n / 2 + 1, [&] {
        target.RealFFT(signal);
        benchmark::DoNotOptimize(target.GetComplexValues());
    });
}
BENCHMARK(BM_RealFFTAgainstNumpy)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_SetUnwrappedPhaseAgainstNumpy(benchmark::State& state)
{
    const std::int32_t n = std::int32_t(state.range(0));
    const CZRDataVector src = Phases(n);
    CZRDataVector target(*src.GetAxis(), 0);
    // 20 times N phases (an arc tangent each): no faster than 1 ns a phase.
    const double floorMs = 20 * n * 1e-6;
    AgainstNumpy(state, "unwrap" + std::to_string(n), floorMs, 1.0, target, n, [&] {
        target.SetUnwrappedPhase(src);
        benchmark::DoNotOptimize(target.GetValues());
    });
}
BENCHMARK(BM_SetUnwrappedPhaseAgainstNumpy)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
