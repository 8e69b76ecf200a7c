// FFT and RealFFT of 4,096 and 65,536 points, and SetUnwrappedPhase of 65,536 phases with a wrap every
// few points, each beside numpy (numpy.fft.fft, numpy.fft.rfft, numpy.unwrap under Debian's python3)
// on data of the same size. One python interpreter, started once for the run, times every numpy call
// in a loop (timeit: the median of 15 loops of 20 calls, per call) and reports it as manual time; our
// benchmarks report numpy's time per call ("numpy_us") and ours over it ("ours/numpy"). Both sides
// count the processor time of their thread, so that a machine shared with other work does not charge
// either side with the time it waits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "values/zr_data_vector.h"

namespace {

const std::map<std::string, double>& NumpySeconds()
{
    static const std::map<std::string, double> seconds = [] {
        std::map<std::string, double> result;
        const char* script =
            "/usr/bin/python3 -c '\n"
            "import time, timeit, numpy as np\n"
            "rng = np.random.default_rng(1)\n"
            "def median(f):\n"
            "    timer = timeit.Timer(f, timer=time.thread_time)\n"
            "    t = sorted(timer.timeit(number=20) / 20 for _ in range(15))\n"
            "    return t[len(t) // 2]\n"
            "for n in (4096, 65536):\n"
            "    z = rng.standard_normal(n) + 1j * rng.standard_normal(n)\n"
            "    x = rng.standard_normal(n)\n"
            "    print(\"fft%d\" % n, median(lambda: np.fft.fft(z)))\n"
            "    print(\"rfft%d\" % n, median(lambda: np.fft.rfft(x)))\n"
            "n = 65536\n"
            "p = np.angle(np.exp(1j * (1.3 * np.arange(n) + 0.2 * np.sin(0.37 * np.arange(n)))))\n"
            "print(\"unwrap%d\" % n, median(lambda: np.unwrap(p)))\n"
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

double Numpy(const std::string& name)
{
    auto it = NumpySeconds().find(name);
    return it == NumpySeconds().end() ? -1.0 : it->second;
}

void NumpyBaseline(benchmark::State& state, const char* name)
{
    const double seconds = Numpy(name + std::to_string(state.range(0)));
    if (seconds < 0) {
        state.SkipWithError("numpy under /usr/bin/python3 is not available");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `work` in the benchmark loop and sets the counters against numpy's `name`.
template <class Work> void AgainstNumpy(benchmark::State& state, const char* name, Work work)
{
    const double start = ThreadSeconds();
    for (auto _ : state)
        work();
    const double ours = (ThreadSeconds() - start) / double(state.iterations());
    const double numpy = Numpy(name + std::to_string(state.range(0)));
    if (numpy > 0) {
        state.counters["numpy_us"] = numpy * 1e6;
        state.counters["ours/numpy"] = ours / numpy;
    }
}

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

void BM_FFT(benchmark::State& state)
{
    const CZRDataVector signal = ComplexSignal(std::int32_t(state.range(0)));
    CZRDataVector target(*signal.GetAxis(), 1);
    AgainstNumpy(state, "fft", [&] {
        target.FFT(signal);
        benchmark::DoNotOptimize(target.GetComplexValues());
    });
}
BENCHMARK(BM_FFT)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_NumpyFFT(benchmark::State& state)
{
    NumpyBaseline(state, "fft");
}
BENCHMARK(BM_NumpyFFT)->Arg(4096)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RealFFT(benchmark::State& state)
{
    const std::int32_t n = std::int32_t(state.range(0));
    const CZRDataVector signal = RealSignal(n);
    CZRDataVector target(CAxisLinear(n / 2 + 1, 0.0, 1.0, 1), 1);
    AgainstNumpy(state, "rfft", [&] {
        target.RealFFT(signal);
        benchmark::DoNotOptimize(target.GetComplexValues());
    });
}
BENCHMARK(BM_RealFFT)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_NumpyRealFFT(benchmark::State& state)
{
    NumpyBaseline(state, "rfft");
}
BENCHMARK(BM_NumpyRealFFT)->Arg(4096)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetUnwrappedPhase(benchmark::State& state)
{
    const std::int32_t n = std::int32_t(state.range(0));
    CZRDataVector src(CAxisLinear(n, 0.0, 1.0, 2), 1);
    for (std::int32_t m = 0; m < n; ++m) {
        const double theta = 1.3 * m + 0.2 * std::sin(0.37 * m);
        src.SetAt(m, CComplex(std::cos(theta), std::sin(theta)));
    }
    CZRDataVector target(*src.GetAxis(), 0);
    AgainstNumpy(state, "unwrap", [&] {
        target.SetUnwrappedPhase(src);
        benchmark::DoNotOptimize(target.GetValues());
    });
}
BENCHMARK(BM_SetUnwrappedPhase)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_NumpyUnwrap(benchmark::State& state)
{
    NumpyBaseline(state, "unwrap");
}
BENCHMARK(BM_NumpyUnwrap)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
