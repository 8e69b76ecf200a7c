// A 24-hour history at 100 ms (864,000 levels, fixed seed): the energetic mean by the exact path and
// by the level-code table path, and filling a level distribution then reading L1 to L99 from it, each
// beside a plain loop of std::pow(10.0, 0.1 * L) over the same levels, alternating in the same
// iterations (bench/side_by_side.h). The exact path must give the same doubles (so it can be no faster
// than that loop by much), the table path the same mean to 0.01 dB; the percentiles are checked against
// the digest stored.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"

#include <cmath>
#include <random>
#include <vector>

#include "values/level_math.h"
#include "values/statistic.h"

namespace {

const std::vector<double>& Levels()
{
    static const std::vector<double> levels = [] {
        std::mt19937 rng(20240131);
        std::normal_distribution<double> base(55.0, 6.0);
        std::exponential_distribution<double> events(0.2);
        std::vector<double> v(864000);
        for (double& l : v) {
            double level = base(rng) + (rng() % 50 == 0 ? events(rng) * 4.0 : 0.0);
            l = std::round(level * 10.0) / 10.0; // instruments log tenths of a dB
        }
        return v;
    }();
    return levels;
}

// The plain loop's energy sum.
double PlainSum()
{
    double sum = 0.0;
    for (double l : Levels())
        sum += std::pow(10.0, 0.1 * l);
    return sum;
}

// The digest of the seven percentiles of the distribution as computed today.
constexpr std::uint64_t kPercentilesDigest = 0x574e61abd012bc02;

// OURS (a side taking a Run& and answering its result) beside the plain loop, alternating in the same
// iterations; CHECK compares our result with the plain sum.
template <class Ours, class Check> void AgainstPlainLoop(benchmark::State& state, Ours ours, Check check)
{
    // 864,000 powers of ten, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 864000.0));
    double mine = 0, plain = 0;
    benchside::Compare(
        state, times, [&](benchside::Run& r) { mine = ours(r); },
        [&](benchside::Run& r) {
            r.Start();
            plain = PlainSum();
            benchmark::DoNotOptimize(plain);
            r.Stop();
        },
        [&] { return check(mine, plain); });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Levels().size()));
}

double EnergeticMean(benchside::Run& r, bool table, double* energyOut)
{
    const auto& levels = Levels();
    r.Start();
    double energy = 0.0;
    for (double l : levels)
        energy += LevelToEnergy(l, 1.0, table);
    const double mean = EnergyToLevel(energy, static_cast<double>(levels.size()), table);
    benchmark::DoNotOptimize(mean);
    r.Stop();
    if (energyOut)
        *energyOut = energy;
    return mean;
}

// The exact path: the same energy as the plain loop, bit for bit.
void BM_EnergeticMeanExactAgainstPlainLoop(benchmark::State& state)
{
    double energy = 0;
    AgainstPlainLoop(
        state, [&](benchside::Run& r) { return EnergeticMean(r, false, &energy); },
        [&](double, double plain) {
            return energy == plain ? std::string() : std::string("the exact energy is not the plain loop's");
        });
}
BENCHMARK(BM_EnergeticMeanExactAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);

// The level-code table path: the mean within 0.01 dB of the plain loop's.
void BM_EnergeticMeanTableAgainstPlainLoop(benchmark::State& state)
{
    const double n = static_cast<double>(Levels().size());
    AgainstPlainLoop(
        state, [&](benchside::Run& r) { return EnergeticMean(r, true, nullptr); },
        [&](double mean, double plain) {
            return std::abs(mean - 10.0 * std::log10(plain / n)) < 0.01
                       ? std::string()
                       : std::string("the table path's mean is not the plain loop's");
        });
}
BENCHMARK(BM_EnergeticMeanTableAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);

// 0.1 dB classes from 20 to 140 dB, as the statistics function builds them; the percentiles checked
// against the digest stored.
void BM_StatisticFillAndPercentilesAgainstPlainLoop(benchmark::State& state)
{
    std::string wrong;
    AgainstPlainLoop(
        state,
        [&](benchside::Run& r) {
            const auto& levels = Levels();
            r.Start();
            CStatistic s;
            s.m_classWidth = 1;
            s.m_lowerLimit = 20.0;
            s.m_upperLimit = 140.0;
            s.m_loggingInterval = 0.1;
            for (double l : levels)
                s.AddSample(l);
            double percentiles[7];
            int k = 0;
            for (double n : {1.0, 5.0, 10.0, 50.0, 90.0, 95.0, 99.0})
                percentiles[k++] = s.GetLevelAtPercent(n);
            benchmark::DoNotOptimize(percentiles);
            r.Stop();
            benchside::Digest d;
            for (double p : percentiles)
                d.Rounded(p, 3);
            benchside::Run check;
            benchside::Expect(check, "the percentiles", d, kPercentilesDigest);
            wrong = check.Error();
            return 0.0;
        },
        [&](double, double) { return wrong; });
}
BENCHMARK(BM_StatisticFillAndPercentilesAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
