// Sorting 100,000 rows by one and by three automatic keys, beside std::stable_sort of the same keys
// already parsed into doubles (the least any sort of them does). The key texts are numbers with many
// ties: one decimal in 0..999.9, whole numbers in 0..99 and in 0..9999. "records" sorts the key
// texts as the grid's sort does after reading them (detection, conversion, ordering); "grid" is the
// whole sort of a headless grid's rows: reading the keys through the cells, ordering, moving the
// stored rows and recording the undo command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_sort_imp.h"

namespace {

constexpr std::size_t kRows = 100000;

class NoWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 800, 600}; }
    bool IsWindowVisible() const override { return false; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

struct Table {
    std::vector<std::vector<std::string>> texts; // per row, three key texts
    std::vector<std::vector<double>> values;     // the same keys parsed
};

const Table& Keys()
{
    static const Table table = [] {
        Table t;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> tenths(0, 9999), small(0, 99), large(0, 9999);
        for (std::size_t i = 0; i < kRows; ++i) {
            const int a = tenths(random), b = small(random), c = large(random);
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", a / 10.0);
            t.texts.push_back({text, std::to_string(b), std::to_string(c)});
            t.values.push_back({a / 10.0, static_cast<double>(b), static_cast<double>(c)});
        }
        return t;
    }();
    return table;
}

void SortRecords(benchmark::State& state, std::size_t keys)
{
    const Table& table = Keys();
    CGXSortInfoArray info(keys);
    for (std::size_t k = 0; k < keys; ++k)
        info[k].nRC = static_cast<std::uint32_t>(k + 1);
    CGXSortKeyArray records;
    for (auto _ : state) {
        state.PauseTiming();
        records.clear();
        records.resize(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            records[i].nIndex = static_cast<std::uint32_t>(i);
            records[i].pInfo = &info;
            records[i].keys.assign(table.texts[i].begin(), table.texts[i].begin() + static_cast<long>(keys));
        }
        for (CGXSortInfo& key : info) {
            key.sortType = CGXSortInfo::autodetect;
            key.bAllNumbers = key.bAllDates = 1;
        }
        state.ResumeTiming();
        for (const CGXSortKey& record : records)
            for (std::size_t k = 0; k < keys; ++k)
                GXDetectSortKeyType(info[k], record.keys[k]);
        GXResolveSortKeyTypes(info);
        GXConvertSortKeys(info, records);
        GXSortRecords(records);
        benchmark::DoNotOptimize(records.front().nIndex);
        state.PauseTiming();
        records.clear(); // freeing the records is no part of sorting them
        state.ResumeTiming();
    }
}

void Baseline(benchmark::State& state, std::size_t keys)
{
    const Table& table = Keys();
    struct Row {
        double key[3];
        std::uint32_t index;
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Row> rows(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                rows[i].key[k] = table.values[i][k];
            rows[i].index = static_cast<std::uint32_t>(i);
        }
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), [keys](const Row& a, const Row& b) {
            for (std::size_t k = 0; k < keys; ++k)
                if (a.key[k] != b.key[k])
                    return a.key[k] < b.key[k];
            return false;
        });
        benchmark::DoNotOptimize(rows.front().index);
    }
}

void SortGrid(benchmark::State& state, std::size_t keys)
{
    const Table& table = Keys();
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(static_cast<ROWCOL>(kRows), 0);
    grid.SetColCount(3, 0);
    CGXData* data = grid.GetParam()->GetData();
    for (std::size_t i = 0; i < kRows; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            data->StoreValueRowCol(static_cast<ROWCOL>(i + 1), static_cast<ROWCOL>(k + 1), table.texts[i][k],
                                   gxOverride, 0);
    grid.GetParam()->EnableUndo(true);
    bool descending = false;
    for (auto _ : state) {
        CGXSortInfoArray info(keys);
        for (std::size_t k = 0; k < keys; ++k) {
            info[k].nRC = static_cast<std::uint32_t>(k + 1);
            info[k].bDescending = descending;
        }
        CGXRange tableRange;
        tableRange.SetTable();
        grid.SortRows(tableRange, info, 0);
        descending = !descending;
        state.PauseTiming();
        grid.GetParam()->EmptyUndoList();
        state.ResumeTiming();
    }
}

void BM_SortRecordsOneKey(benchmark::State& state) { SortRecords(state, 1); }
void BM_SortRecordsThreeKeys(benchmark::State& state) { SortRecords(state, 3); }
void BM_StableSortParsedOneKey(benchmark::State& state) { Baseline(state, 1); }
void BM_StableSortParsedThreeKeys(benchmark::State& state) { Baseline(state, 3); }
void BM_SortGridRowsOneKey(benchmark::State& state) { SortGrid(state, 1); }
void BM_SortGridRowsThreeKeys(benchmark::State& state) { SortGrid(state, 3); }

} // namespace

BENCHMARK(BM_StableSortParsedOneKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRecordsOneKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortParsedThreeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRecordsThreeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortGridRowsOneKey)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortGridRowsThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(4);
