// FFT and RealFFT of 65,536 points, and SetUnwrappedPhase of 65,536 phases with a wrap every few points,
// each beside numpy (numpy.fft.fft, numpy.fft.rfft, numpy.unwrap under Debian's python3) timed in the
// same run on data of the same size. The numpy figures are the median of repeated timings taken once
// by the python interpreter and reported as manual times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "values/zr_data_vector.h"

namespace {

constexpr std::int32_t kPoints = 65536;

const std::map<std::string, double>& NumpySeconds()
{
    static const std::map<std::string, double> seconds = [] {
        std::map<std::string, double> result;
        const char* script =
            "/usr/bin/python3 -c '\n"
            "import timeit, numpy as np\n"
            "rng = np.random.default_rng(1)\n"
            "n = 65536\n"
            "z = rng.standard_normal(n) + 1j * rng.standard_normal(n)\n"
            "x = rng.standard_normal(n)\n"
            "p = np.angle(np.exp(1j * (1.3 * np.arange(n) + 0.2 * np.sin(0.37 * np.arange(n)))))\n"
            "for name, f in ((\"fft\", lambda: np.fft.fft(z)), (\"rfft\", lambda: np.fft.rfft(x)),\n"
            "                (\"unwrap\", lambda: np.unwrap(p))):\n"
            "    t = sorted(timeit.timeit(f, number=20) / 20 for _ in range(15))\n"
            "    print(name, t[len(t) // 2])\n"
            "' 2>/dev/null";
        if (FILE* pipe = popen(script, "r")) {
            char name[32];
            double s;
            while (std::fscanf(pipe, "%31s %lf", name, &s) == 2)
                result[name] = s;
            pclose(pipe);
        }
        return result;
    }();
    return seconds;
}

void NumpyBaseline(benchmark::State& state, const char* name)
{
    auto it = NumpySeconds().find(name);
    if (it == NumpySeconds().end()) {
        state.SkipWithError("numpy under /usr/bin/python3 is not available");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(it->second);
}

const CZRDataVector& ComplexSignal()
{
    static const CZRDataVector v = [] {
        std::mt19937 rng(1);
        std::normal_distribution<double> g;
        CZRDataVector s(CAxisLinear(kPoints, 0.0, 1.0, 2), 1);
        for (std::int32_t i = 0; i < kPoints; ++i)
            s.SetAt(i, CComplex(g(rng), g(rng)));
        return s;
    }();
    return v;
}

const CZRDataVector& RealSignal()
{
    static const CZRDataVector v = [] {
        std::mt19937 rng(2);
        std::normal_distribution<double> g;
        CZRDataVector s(CAxisLinear(kPoints, 0.0, 1.0, 2), 0);
        for (std::int32_t i = 0; i < kPoints; ++i)
            s.SetAt(i, g(rng));
        return s;
    }();
    return v;
}

void BM_FFT(benchmark::State& state)
{
    CZRDataVector target(*ComplexSignal().GetAxis(), 1);
    for (auto _ : state) {
        target.FFT(ComplexSignal());
        benchmark::DoNotOptimize(target.GetComplexValues());
    }
}
BENCHMARK(BM_FFT)->Unit(benchmark::kMicrosecond);

void BM_NumpyFFT(benchmark::State& state)
{
    NumpyBaseline(state, "fft");
}
BENCHMARK(BM_NumpyFFT)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RealFFT(benchmark::State& state)
{
    CZRDataVector target(CAxisLinear(kPoints / 2 + 1, 0.0, 1.0, 1), 1);
    for (auto _ : state) {
        target.RealFFT(RealSignal());
        benchmark::DoNotOptimize(target.GetComplexValues());
    }
}
BENCHMARK(BM_RealFFT)->Unit(benchmark::kMicrosecond);

void BM_NumpyRealFFT(benchmark::State& state)
{
    NumpyBaseline(state, "rfft");
}
BENCHMARK(BM_NumpyRealFFT)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetUnwrappedPhase(benchmark::State& state)
{
    CZRDataVector src(CAxisLinear(kPoints, 0.0, 1.0, 2), 1);
    for (std::int32_t m = 0; m < kPoints; ++m) {
        const double theta = 1.3 * m + 0.2 * std::sin(0.37 * m);
        src.SetAt(m, CComplex(std::cos(theta), std::sin(theta)));
    }
    CZRDataVector target(*src.GetAxis(), 0);
    for (auto _ : state) {
        target.SetUnwrappedPhase(src);
        benchmark::DoNotOptimize(target.GetValues());
    }
}
BENCHMARK(BM_SetUnwrappedPhase)->Unit(benchmark::kMicrosecond);

void BM_NumpyUnwrap(benchmark::State& state)
{
    NumpyBaseline(state, "unwrap");
}
BENCHMARK(BM_NumpyUnwrap)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
