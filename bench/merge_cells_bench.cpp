// Evaluating merged cells at once over 10,000 rows of 20 columns (values only, across and down),
// beside a plain pass over the same table that finds the same runs of equal neighbours: along each
// row and down each column, every run of two or more equal non-empty values is stored as one span
// (line, first, last). Both start from their table filled before the timer (the grid's store, a
// vector of strings per row) and read whole just before it, with no span; ours composes each cell's
// style, tests the pairs and stores the spans in its span pools, the plain pass stores its spans in
// two arrays allocated inside the timer. Both are timed in the same iteration, and both must find
// the same spans (ours read back from its pools). Counters: the first iteration (cold) and the
// median of the others with their ratios (bench/side_by_side.h). The span pool of one span near
// column 10,000 is reported in bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/touched_heap.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "bench/no_window.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_range_pools.h"

namespace {

constexpr ROWCOL kRows = 10000, kCols = 20;

using benchgrid::NoWindow;

// Both sides allocate megabytes inside the timer (our span pools, the plain pass's two arrays grown
// from empty): with the heap's default trimming, whether those blocks come back as freed memory or
// as fresh pages depends on what the process freed before, and the plain pass's warm time moved
// from 5 to 20 ms between processes.
[[maybe_unused]] const std::size_t kHeapKept = benchside::TouchHeap(0);

// Runs of equal values: a new value every third column and every fifth row.
std::string ValueAt(ROWCOL r, ROWCOL c)
{
    return std::to_string((r / 5) * 100 + c / 3);
}

struct Span {
    ROWCOL line, first, last;
    bool operator==(const Span&) const = default;
};

// The runs of equal neighbours, one span per run: along each row, then down each column.
void PlainRuns(const std::vector<std::vector<std::string>>& values, std::vector<Span>& across,
               std::vector<Span>& down)
{
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols;) {
            ROWCOL end = c;
            while (end < kCols && !values[r][c].empty() && values[r][end + 1] == values[r][c])
                ++end;
            if (end > c)
                across.push_back({r, c, end});
            c = end + 1;
        }
    for (ROWCOL c = 1; c <= kCols; ++c)
        for (ROWCOL r = 1; r <= kRows;) {
            ROWCOL end = r;
            while (end < kRows && !values[r][c].empty() && values[end + 1][c] == values[r][c])
                ++end;
            if (end > r)
                down.push_back({c, r, end});
            r = end + 1;
        }
}

// The spans the grid holds, read back cell by cell in the plain pass's order.
void GridSpans(CGXGridCore& grid, std::vector<Span>& across, std::vector<Span>& down)
{
    CGXRange range;
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            if (grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, r, c, range, 0) && range.top == r &&
                range.left == c && range.right > c)
                across.push_back({r, c, range.right});
    for (ROWCOL c = 1; c <= kCols; ++c)
        for (ROWCOL r = 1; r <= kRows; ++r)
            if (grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, r, c, range, 1) && range.top == r &&
                range.left == c && range.bottom > r)
                down.push_back({c, r, range.bottom});
}

void BM_EvalMergeCellsAgainstPlainRuns(benchmark::State& state)
{
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallMergeCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(kRows, 0);
    grid.SetColCount(kCols, 0);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
    grid.SetStyleRange(CGXRange(1, 1, kRows, kCols), merge);
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            grid.SetValueRange(CGXRange(r, c, r, c), ValueAt(r, c), 0, 0);
    std::vector<std::vector<std::string>> values(kRows + 1, std::vector<std::string>(kCols + 1));
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            values[r][c] = ValueAt(r, c);
    // The plain pass compares 200,000 cells with their neighbours, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 200000.0));
    std::size_t spans = 0;
    std::vector<Span> across, down;
    // Each side reads its whole input just before its timer, so that both start with their table
    // in the caches whichever side ran before. The sides alternate: the plain pass's table (some
    // megabytes of rows and strings, read in a millisecond or two) was otherwise still in the caches
    // when the plain pass had run last and in memory when our side had, and its warm median moved
    // with which of the two made up more of the iterations.
    const CGXData* data = grid.GetData();
    std::size_t touched = 0;
    auto ours = [&](benchside::Run& r) {
        grid.SetMergeCellsMode(0, false); // no span kept from the iteration before
        for (ROWCOL row = 1; row <= kRows; ++row)
            for (ROWCOL col = 1; col <= kCols; ++col)
                if (const CGXStyle* style = data->StoredCellStyle(row, col))
                    touched += style->GetValue().size();
        benchmark::DoNotOptimize(touched);
        r.Start();
        grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
        benchmark::DoNotOptimize(grid.EvalMergeCells(CGXRange(1, 1, kRows, kCols)));
        r.Stop();
    };
    auto plain = [&](benchside::Run& r) {
        across.clear();
        down.clear();
        across.shrink_to_fit();
        down.shrink_to_fit();
        for (const std::vector<std::string>& row : values)
            for (const std::string& value : row)
                touched += value.size() + static_cast<unsigned char>(value.empty() ? 0 : value.front());
        benchmark::DoNotOptimize(touched);
        r.Start();
        PlainRuns(values, across, down);
        benchmark::DoNotOptimize(across.data());
        benchmark::DoNotOptimize(down.data());
        r.Stop();
    };
    for (auto _ : state) {
        benchside::Run o, p;
        benchside::Span so, sp;
        if (times.OursFirst()) {
            so = benchside::TimeSide(ours, o);
            sp = benchside::TimeSide(plain, p);
        } else {
            sp = benchside::TimeSide(plain, p);
            so = benchside::TimeSide(ours, o);
        }
        // Both sides' whole results: every span of the grid is the plain pass's.
        std::vector<Span> gridAcross, gridDown;
        GridSpans(grid, gridAcross, gridDown);
        if (across.empty() || gridAcross != across || gridDown != down) {
            state.SkipWithError("the grid's spans are not the plain pass's");
            break;
        }
        spans = gridAcross.size() + gridDown.size();
        times.Add(so, sp);
    }
    times.Report(state);
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_EvalMergeCellsAgainstPlainRuns)->Unit(benchmark::kMillisecond)->Iterations(5);

// Bytes the span pool holds for one span of two cells near column 10,000.
void PoolBytesNearColumn10000(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        CGXSpanCellPool pool;
        pool.SetSpanCellsRowCol(5, 9999, 5, 10000, true);
        bytes = 0;
        for (const auto& [index, array] : pool.m_startCols.Elements())
            bytes += array ? array->capacity() * sizeof(std::uint32_t) : 0;
        for (const auto& [index, array] : pool.m_startRows.Elements())
            bytes += array ? array->capacity() * sizeof(std::uint32_t) : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(PoolBytesNearColumn10000);

} // namespace
