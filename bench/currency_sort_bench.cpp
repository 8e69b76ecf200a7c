// Sorting 100,000 rows of a headless grid by a column of money cells (each key read through the
// cell's format) beside the same rows in static text cells holding the plain numbers, alternating in
// the same iterations (bench/column_sort_loop.h).
#include <cstdio>

#include "bench/column_sort_loop.h"
#include "grid/controls/gx_currency_control.h"

namespace {

void BM_SortMoneyColumnAgainstStaticColumn(benchmark::State& state)
{
    columnsort::SortColumnBesideStatic(
        state, 52545, [](CGXGridCore& grid) { return new CGXCurrencyEdit(&grid, 52545); },
        [](std::mt19937& random, bool) {
            std::uniform_int_distribution<int> cents(-9999999, 9999999);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", cents(random) / 100.0);
            return std::string(text);
        });
}

} // namespace

BENCHMARK(BM_SortMoneyColumnAgainstStaticColumn)->Unit(benchmark::kMillisecond)->Iterations(7);
