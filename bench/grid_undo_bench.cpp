// Removing 30,000 rows of 20 stored cells with undo and undoing the removal, beside copying the same
// styles out of the data store into a vector and storing them back (the least any undo of the
// removal does). Peak memory (KiB) is reported as a counter. The last benchmark does both in every
// iteration, one after the other, so that a busy machine slows both alike, and reports their ratio.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_grid_window.h"

namespace {

constexpr ROWCOL kRows = 30000, kCols = 20;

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

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Fill(CGXGridCore& grid)
{
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(kRows, 0);
    grid.SetColCount(kCols, 0);
    CGXData* data = grid.GetParam()->GetData();
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            data->StoreValueRowCol(r, c, std::to_string(r * 100 + c), gxOverride, 0);
    grid.GetParam()->EnableUndo(true);
}

void BM_RemoveRowsWithUndoThenUndo(benchmark::State& state)
{
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallCommandFactory();
    grid.OnGridInitialUpdate();
    Fill(grid);
    for (auto _ : state) {
        grid.RemoveRows(1, kRows, 0);
        grid.Undo();
        state.PauseTiming();
        grid.GetParam()->EmptyRedoList();
        state.ResumeTiming();
    }
    if (grid.GetRowCount() != kRows || grid.GetValueRowCol(kRows, kCols) != std::to_string(kRows * 100 + kCols))
        state.SkipWithError("the undo did not bring the rows back");
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_RemoveRowsWithUndoThenUndo)->Unit(benchmark::kMillisecond);

void BM_CopyStylesOutAndBack(benchmark::State& state)
{
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.OnGridInitialUpdate();
    Fill(grid);
    CGXData* data = grid.GetParam()->GetData();
    for (auto _ : state) {
        std::vector<std::unique_ptr<CGXStyle>> styles;
        styles.reserve(static_cast<std::size_t>(kRows) * (kCols + 1));
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 0; c <= kCols; ++c) {
                auto style = std::make_unique<CGXStyle>();
                styles.push_back(data->GetStyleRowCol(r, c, *style, 0, 0) ? std::move(style) : nullptr);
            }
        std::size_t i = 0;
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 0; c <= kCols; ++c, ++i)
                if (styles[i])
                    data->StoreStyleRowCol(r, c, styles[i].get(), gxOverride, 0);
        benchmark::DoNotOptimize(styles.data());
    }
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_CopyStylesOutAndBack)->Unit(benchmark::kMillisecond);

void BM_UndoAgainstCopyingStyles(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    NoWindow wnd, plainWnd;
    CGXGridCore grid(&wnd), plain(&plainWnd);
    grid.InstallCommandFactory();
    grid.OnGridInitialUpdate();
    Fill(grid);
    plain.OnGridInitialUpdate();
    Fill(plain);
    CGXData* data = plain.GetParam()->GetData();
    double undoMs = 0, copyMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        grid.RemoveRows(1, kRows, 0);
        grid.Undo();
        const auto t1 = Clock::now();
        grid.GetParam()->EmptyRedoList();
        const auto t2 = Clock::now();
        {
            std::vector<std::unique_ptr<CGXStyle>> styles;
            styles.reserve(static_cast<std::size_t>(kRows) * (kCols + 1));
            for (ROWCOL r = 1; r <= kRows; ++r)
                for (ROWCOL c = 0; c <= kCols; ++c) {
                    auto style = std::make_unique<CGXStyle>();
                    styles.push_back(data->GetStyleRowCol(r, c, *style, 0, 0) ? std::move(style) : nullptr);
                }
            std::size_t i = 0;
            for (ROWCOL r = 1; r <= kRows; ++r)
                for (ROWCOL c = 0; c <= kCols; ++c, ++i)
                    if (styles[i])
                        data->StoreStyleRowCol(r, c, styles[i].get(), gxOverride, 0);
            benchmark::DoNotOptimize(styles.data());
        }
        const auto t3 = Clock::now();
        undoMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    if (grid.GetRowCount() != kRows || grid.GetValueRowCol(kRows, kCols) != std::to_string(kRows * 100 + kCols))
        state.SkipWithError("the undo did not bring the rows back");
    const double n = static_cast<double>(state.iterations());
    state.counters["undo_ms"] = undoMs / n;
    state.counters["copy_ms"] = copyMs / n;
    state.counters["ratio"] = undoMs / copyMs;
}
BENCHMARK(BM_UndoAgainstCopyingStyles)->Unit(benchmark::kMillisecond);

} // namespace
