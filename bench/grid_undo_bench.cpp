// Removing 30,000 rows of 20 stored cells with undo and undoing the removal, beside copying the same
// styles out of the data store into a vector and storing them back (the least any undo of the
// removal does), both in every iteration in alternating order, so that a busy machine slows both
// alike (bench/side_by_side.h); both grids must hold every cell's value afterwards. Peak memory
// (KiB) is reported as a counter.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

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
#include "bench/no_window.h"

namespace {

constexpr ROWCOL kRows = 30000, kCols = 20;

using benchgrid::NoWindow;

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

// Every cell's value of the grid.
benchside::Digest Cells(CGXGridCore& grid)
{
    benchside::Digest d;
    d.Number(grid.GetRowCount());
    CGXData* data = grid.GetParam()->GetData();
    for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            d.Add(data->GetValueRowCol(r, c, 0));
    return d;
}

void BM_UndoAgainstCopyingStyles(benchmark::State& state)
{
    NoWindow wnd, plainWnd;
    CGXGridCore grid(&wnd), plain(&plainWnd);
    grid.InstallCommandFactory();
    grid.OnGridInitialUpdate();
    Fill(grid);
    plain.OnGridInitialUpdate();
    Fill(plain);
    CGXData* data = plain.GetParam()->GetData();
    const benchside::Digest filled = Cells(grid);
    // 630,000 styles copied out and stored back.
    benchside::SideBySide times(benchside::FloorMs(0, 2 * 630000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            grid.RemoveRows(1, kRows, 0);
            grid.Undo();
            r.Stop();
            grid.GetParam()->EmptyRedoList();
            if (Cells(grid) != filled)
                r.Fail("the undo did not bring the rows back");
        },
        [&](benchside::Run& r) {
            r.Start();
            {
                std::vector<std::unique_ptr<CGXStyle>> styles;
                styles.reserve(static_cast<std::size_t>(kRows) * (kCols + 1));
                for (ROWCOL row = 1; row <= kRows; ++row)
                    for (ROWCOL c = 0; c <= kCols; ++c) {
                        auto style = std::make_unique<CGXStyle>();
                        styles.push_back(data->GetStyleRowCol(row, c, *style, 0, 0) ? std::move(style)
                                                                                    : nullptr);
                    }
                std::size_t i = 0;
                for (ROWCOL row = 1; row <= kRows; ++row)
                    for (ROWCOL c = 0; c <= kCols; ++c, ++i)
                        if (styles[i])
                            data->StoreStyleRowCol(row, c, styles[i].get(), gxOverride, 0);
                benchmark::DoNotOptimize(styles.data());
            }
            r.Stop();
            if (Cells(plain) != filled)
                r.Fail("the styles did not come back");
        });
    times.Report(state);
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_UndoAgainstCopyingStyles)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
