// A 24-hour history at 100 ms (864,000 levels, fixed seed): the energetic mean by the exact path and
// by the level-code table path, and filling a level distribution then reading L1 to L99 from it, each
// beside a plain loop of std::pow(10.0, 0.1 * L) over the same levels (the exact path must give the
// same doubles, so it can be no faster than that loop by much).
#include <benchmark/benchmark.h>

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

void BM_PlainLoop(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state) {
        double sum = 0.0;
        for (double l : levels)
            sum += std::pow(10.0, 0.1 * l);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

void BM_EnergeticMeanExact(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state) {
        double energy = 0.0;
        for (double l : levels)
            energy += LevelToEnergy(l, 1.0, false);
        double mean = EnergyToLevel(energy, static_cast<double>(levels.size()), false);
        benchmark::DoNotOptimize(mean);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
}
BENCHMARK(BM_EnergeticMeanExact)->Unit(benchmark::kMillisecond);

void BM_EnergeticMeanTable(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state) {
        double energy = 0.0;
        for (double l : levels)
            energy += LevelToEnergy(l, 1.0, true);
        double mean = EnergyToLevel(energy, static_cast<double>(levels.size()), true);
        benchmark::DoNotOptimize(mean);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
}
BENCHMARK(BM_EnergeticMeanTable)->Unit(benchmark::kMillisecond);

// 0.1 dB classes from 20 to 140 dB, as the statistics function builds them.
void BM_StatisticFillAndPercentiles(benchmark::State& state)
{
    const auto& levels = Levels();
    for (auto _ : state) {
        CStatistic s;
        s.m_classWidth = 1;
        s.m_lowerLimit = 20.0;
        s.m_upperLimit = 140.0;
        s.m_loggingInterval = 0.1;
        for (double l : levels)
            s.AddSample(l);
        double sum = 0.0;
        for (double n : {1.0, 5.0, 10.0, 50.0, 90.0, 95.0, 99.0})
            sum += s.GetLevelAtPercent(n);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
}
BENCHMARK(BM_StatisticFillAndPercentiles)->Unit(benchmark::kMillisecond);

} // namespace
