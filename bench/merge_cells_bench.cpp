// Evaluating merged cells at once over 10,000 rows of 20 columns (values only, across and down),
// beside a plain pass over the same table that finds the same runs of equal neighbours: along each
// row and down each column, every run of two or more equal non-empty values is stored as one span
// (line, first, last). "grid" composes each cell's style, tests the pairs and stores the spans in its
// span pools. Both report the spans found. The span pool of one span near column 10,000 is reported
// in bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_range_pools.h"

namespace {

constexpr ROWCOL kRows = 10000, kCols = 20;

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

// Runs of equal values: a new value every third column and every fifth row.
std::string ValueAt(ROWCOL r, ROWCOL c)
{
    return std::to_string((r / 5) * 100 + c / 3);
}

void Grid(benchmark::State& state)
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
    for (auto _ : state) {
        grid.SetMergeCellsMode(0, false);
        grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
        benchmark::DoNotOptimize(grid.EvalMergeCells(CGXRange(1, 1, kRows, kCols)));
    }
}
BENCHMARK(Grid)->Unit(benchmark::kMillisecond);

// The runs of equal neighbours, one span per run: along each row, then down each column.
void Plain(benchmark::State& state)
{
    std::vector<std::vector<std::string>> values(kRows + 1, std::vector<std::string>(kCols + 1));
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            values[r][c] = ValueAt(r, c);
    struct Span {
        ROWCOL line, first, last;
    };
    std::vector<Span> across, down;
    for (auto _ : state) {
        across.clear();
        down.clear();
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
        benchmark::DoNotOptimize(across.data());
        benchmark::DoNotOptimize(down.data());
    }
    state.counters["spans"] = static_cast<double>(across.size() + down.size());
}
BENCHMARK(Plain)->Unit(benchmark::kMillisecond);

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
