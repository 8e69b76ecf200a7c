// Sorting 100,000 rows by one and by three number columns and by one text column. Beside each, in the
// same run, the least any sort of such a table does: read the same key texts, parse them (strtod for
// numbers; letter case folded and the locale's collation key for texts), std::stable_sort the (key,
// row) pairs, and move the rows' values into their new order. The key texts are numbers with many
// ties (one decimal in 0..999.9, whole numbers in 0..99 and in 0..9999) and names of mixed letter
// case. "records" sorts the key texts as the grid's sort does after reading them (detection,
// conversion, ordering); "grid" is the whole sort of a headless grid's rows (reading the keys through
// the cells, ordering, moving the stored rows and recording the undo command). Each is timed beside
// the baseline in the same iteration: both start from the same rows in the same order (the records
// or the grid's store, the baseline's own table), sort ascending and descending in turn, and both
// results are checked (every row whole, and the key columns in order). Counters: the first iteration
// (cold) and the median of the others with their ratios (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/side_by_side.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "bench/no_window.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_sort_imp.h"

namespace {

constexpr std::size_t kRows = 100000, kCols = 4;
constexpr std::size_t kTextCol = 3; // the names

using benchgrid::NoWindow;

using Row = std::array<std::string, kCols>;

// Per row: three number texts and a name.
const std::vector<Row>& Texts()
{
    static const std::vector<Row> table = [] {
        std::vector<Row> t;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> tenths(0, 9999), small(0, 99), large(0, 9999), letter(0, 25),
            length(3, 9);
        for (std::size_t i = 0; i < kRows; ++i) {
            const int a = tenths(random), b = small(random), c = large(random);
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", a / 10.0);
            std::string name;
            for (int n = length(random), k = 0; k < n; ++k)
                name += static_cast<char>((k == 0 || letter(random) < 3 ? 'A' : 'a') + letter(random));
            name += ' ' + std::to_string(small(random));
            t.push_back({text, std::to_string(b), std::to_string(c), name});
        }
        return t;
    }();
    return table;
}

// The key columns of each case.
std::vector<std::size_t> Columns(std::size_t keys, bool text)
{
    if (text)
        return {kTextCol};
    std::vector<std::size_t> columns;
    for (std::size_t k = 0; k < keys; ++k)
        columns.push_back(k);
    return columns;
}

// The collation key of a text as a locale-aware sort needs it: letter case folded, then transformed
// for the process's collation locale.
std::wstring CollationKey(const std::string& text, locale_t loc)
{
    std::wstring wide(text.size() + 1, L'\0');
    const std::size_t n = std::mbstowcs(wide.data(), text.c_str(), wide.size());
    wide.resize(n == static_cast<std::size_t>(-1) ? 0 : n);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
    std::wstring key(wide.size() * 4 + 16, L'\0');
    key.resize(wcsxfrm_l(key.data(), wide.c_str(), key.size(), loc));
    return key;
}

// The baseline's sort of its own rows: the same key texts parsed, (key, row) pairs stable-sorted, the
// rows' values moved.
void BaselineSort(std::vector<Row>& rows, std::vector<Row>& moved, const std::vector<std::size_t>& columns,
                  bool text, bool descending, locale_t loc)
{
    const std::size_t keys = columns.size();
    std::vector<std::uint32_t> order(kRows);
    if (text) {
        std::vector<std::pair<std::wstring, std::uint32_t>> pairs(kRows);
        for (std::size_t i = 0; i < kRows; ++i)
            pairs[i] = {CollationKey(rows[i][kTextCol], loc), static_cast<std::uint32_t>(i)};
        std::stable_sort(pairs.begin(), pairs.end(), [descending](const auto& a, const auto& b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < kRows; ++i)
            order[i] = pairs[i].second;
    } else {
        struct Pair {
            double key[3];
            std::uint32_t row;
        };
        std::vector<Pair> pairs(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            for (std::size_t k = 0; k < keys; ++k)
                pairs[i].key[k] = std::strtod(rows[i][columns[k]].c_str(), nullptr);
            pairs[i].row = static_cast<std::uint32_t>(i);
        }
        std::stable_sort(pairs.begin(), pairs.end(), [keys, descending](const Pair& a, const Pair& b) {
            for (std::size_t k = 0; k < keys; ++k)
                if (a.key[k] != b.key[k])
                    return descending ? a.key[k] > b.key[k] : a.key[k] < b.key[k];
            return false;
        });
        for (std::size_t i = 0; i < kRows; ++i)
            order[i] = pairs[i].row;
    }
    moved.resize(kRows);
    for (std::size_t i = 0; i < kRows; ++i)
        moved[i] = std::move(rows[order[i]]);
    rows.swap(moved);
}

// Whether the rows are whole rows of the table and in order by the key columns: numbers by value,
// texts by the collation key of the baseline.
bool InOrder(const std::vector<Row>& rows, const std::vector<std::size_t>& columns, bool text,
             bool descending, locale_t loc)
{
    static const std::unordered_set<std::string> whole = [] {
        std::unordered_set<std::string> set;
        for (const Row& row : Texts())
            set.insert(row[0] + '\t' + row[1] + '\t' + row[2] + '\t' + row[3]);
        return set;
    }();
    if (rows.size() != kRows)
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& b = rows[i];
        if (!whole.count(b[0] + '\t' + b[1] + '\t' + b[2] + '\t' + b[3]))
            return false;
        if (i == 0)
            continue;
        const Row& a = rows[i - 1];
        int order = 0;
        if (text) {
            const std::wstring x = CollationKey(a[kTextCol], loc), y = CollationKey(b[kTextCol], loc);
            order = x < y ? -1 : y < x ? 1 : 0;
        } else {
            for (std::size_t c : columns) {
                const double x = std::strtod(a[c].c_str(), nullptr), y = std::strtod(b[c].c_str(), nullptr);
                if (x != y) {
                    order = x < y ? -1 : 1;
                    break;
                }
            }
        }
        if (descending ? order < 0 : order > 0)
            return false;
    }
    return true;
}

// The grid's sort of the key texts alone (detection, conversion, ordering of the records) beside the
// baseline's sort of its own rows, in alternating order, ascending and descending in turn; the records
// are made before the timer and freed after it. Both orders are checked whole.
void SortRecords(benchmark::State& state, std::size_t keys, bool text)
{
    const std::vector<Row>& table = Texts();
    const std::vector<std::size_t> columns = Columns(keys, text);
    std::setlocale(LC_ALL, "");
    locale_t loc = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
    std::vector<Row> rows = table, moved(kRows), read(kRows);
    CGXSortInfoArray info(columns.size());
    CGXSortKeyArray records;
    bool descending = false;
    // The baseline parses 100,000 keys, sorts them (at least 1.7 million comparisons: log2 of 100,000!)
    // and moves 100,000 rows of four strings (32 bytes each).
    benchside::SideBySide times(benchside::FloorMs(100000.0 * 4 * 32, 1.7e6 + 100000));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            records.clear();
            records.resize(kRows);
            for (std::size_t i = 0; i < kRows; ++i) {
                records[i].nIndex = static_cast<std::uint32_t>(i);
                records[i].pInfo = &info;
                for (std::size_t c : columns)
                    records[i].keys.push_back(table[i][c]);
            }
            for (std::size_t k = 0; k < columns.size(); ++k) {
                info[k].nRC = static_cast<std::uint32_t>(columns[k] + 1);
                info[k].bDescending = descending;
                info[k].sortType = CGXSortInfo::autodetect;
                info[k].bAllNumbers = info[k].bAllDates = 1;
            }
            r.Start();
            for (const CGXSortKey& record : records)
                for (std::size_t k = 0; k < columns.size(); ++k)
                    GXDetectSortKeyType(info[k], record.keys[k]);
            GXResolveSortKeyTypes(info);
            GXConvertSortKeys(info, records);
            GXSortRecords(records);
            benchmark::DoNotOptimize(records.front().nIndex);
            r.Stop();
            for (std::size_t i = 0; i < kRows; ++i)
                read[i] = table[records[i].nIndex];
            records.clear(); // freeing the records is no part of sorting them
            if (!InOrder(read, columns, text, descending, loc))
                r.Fail("the records are not in order");
        },
        [&](benchside::Run& r) {
            r.Start();
            BaselineSort(rows, moved, columns, text, descending, loc);
            benchmark::DoNotOptimize(rows.front()[0].data());
            r.Stop();
            if (!InOrder(rows, columns, text, descending, loc))
                r.Fail("the baseline's rows are not sorted");
        },
        [&] {
            descending = !descending; // both sides sorted the same way in this iteration
            return std::string();
        });
    times.Report(state);
    freelocale(loc);
}

void SortGrid(benchmark::State& state, std::size_t keys, bool text)
{
    const std::vector<Row>& table = Texts();
    const std::vector<std::size_t> columns = Columns(keys, text);
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(static_cast<ROWCOL>(kRows), 0);
    grid.SetColCount(kCols, 0);
    CGXData* data = grid.GetParam()->GetData();
    for (std::size_t i = 0; i < kRows; ++i)
        for (std::size_t c = 0; c < kCols; ++c)
            data->StoreValueRowCol(static_cast<ROWCOL>(i + 1), static_cast<ROWCOL>(c + 1), table[i][c],
                                   gxOverride, 0);
    grid.GetParam()->EnableUndo(true);
    std::setlocale(LC_ALL, "");
    locale_t loc = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
    std::vector<Row> rows = table, moved(kRows), read(kRows);
    // The baseline parses 100,000 keys, sorts them (at least 1.7 million comparisons: log2 of 100,000!)
    // and moves 100,000 rows of four strings (32 bytes each).
    benchside::SideBySide times(benchside::FloorMs(100000.0 * 4 * 32, 1.7e6 + 100000));
    bool descending = false;
    for (auto _ : state) {
        CGXSortInfoArray info(columns.size());
        for (std::size_t k = 0; k < columns.size(); ++k) {
            info[k].nRC = static_cast<std::uint32_t>(columns[k] + 1);
            info[k].bDescending = descending;
            info[k].sortType = CGXSortInfo::autodetect; // a new entry sorts numerically
        }
        CGXRange tableRange;
        tableRange.SetTable();
        benchside::Span ours, base;
        auto sortGrid = [&] {
            const auto t0 = benchside::Now();
            grid.SortRows(tableRange, info, 0);
            ours = benchside::Now() - t0;
        };
        auto sortBaseline = [&] {
            const auto t0 = benchside::Now();
            BaselineSort(rows, moved, columns, text, descending, loc);
            benchmark::DoNotOptimize(rows.front()[0].data());
            base = benchside::Now() - t0;
        };
        if (times.OursFirst()) {
            sortGrid();
            sortBaseline();
        } else {
            sortBaseline();
            sortGrid();
        }
        state.PauseTiming();
        grid.GetParam()->EmptyUndoList();
        for (std::size_t i = 0; i < kRows; ++i)
            for (std::size_t c = 0; c < kCols; ++c)
                read[i][c] = data->GetValueRowCol(static_cast<ROWCOL>(i + 1), static_cast<ROWCOL>(c + 1), 0);
        if (!InOrder(read, columns, text, descending, loc)) {
            state.SkipWithError("the grid's rows are not sorted");
            break;
        }
        if (!InOrder(rows, columns, text, descending, loc)) {
            state.SkipWithError("the baseline's rows are not sorted");
            break;
        }
        state.ResumeTiming();
        times.Add(ours, base);
        descending = !descending;
    }
    times.Report(state);
    freelocale(loc);
}

void BM_SortRecordsOneNumberKey(benchmark::State& state)
{
    SortRecords(state, 1, false);
}
void BM_SortGridRowsOneNumberKey(benchmark::State& state)
{
    SortGrid(state, 1, false);
}
void BM_SortRecordsThreeNumberKeys(benchmark::State& state)
{
    SortRecords(state, 3, false);
}
void BM_SortGridRowsThreeNumberKeys(benchmark::State& state)
{
    SortGrid(state, 3, false);
}
void BM_SortRecordsTextKey(benchmark::State& state)
{
    SortRecords(state, 1, true);
}
void BM_SortGridRowsTextKey(benchmark::State& state)
{
    SortGrid(state, 1, true);
}

} // namespace

BENCHMARK(BM_SortRecordsOneNumberKey)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SortGridRowsOneNumberKey)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortRecordsThreeNumberKeys)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SortGridRowsThreeNumberKeys)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortRecordsTextKey)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SortGridRowsTextKey)->Unit(benchmark::kMillisecond)->Iterations(4);
