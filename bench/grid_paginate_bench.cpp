// Cutting 100,000 rows of a headless grid into pages (the print feature's begin-printing step: row
// and column bands for a page of 96 dpi paper) beside summing the same row heights in a plain loop
// that starts a new page whenever the next row no longer fits (the least any pagination does),
// alternating in the same iterations; both must count the same pages.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "bench/no_window.h"
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_grid_print.h"
#include "platform/print_info.h"
#include "tests/app/recording_context.h"

namespace {

constexpr ROWCOL kRows = 100000;

using benchgrid::NoWindow;

struct Fixture {
    NoWindow window;
    CGXGridCore grid{&window};
    Fixture()
    {
        grid.OnGridInitialUpdate();
        grid.SetRowCount(kRows, 0);
        grid.SetColCount(5, 0);
        for (ROWCOL r = 7; r <= kRows; r += 7)
            grid.SetRowHeight(r, r, 31, nullptr, 0);
        grid.GetParam()->EmptyUndoList();
        grid.InstallPrint();
    }
};

Fixture& Grid()
{
    static Fixture f;
    return f;
}

// The height rows may fill on the page (the same page the print feature uses).
int PageHeight()
{
    const CGXProperties* p = Grid().grid.GetParam()->GetProperties();
    return 1000 - p->m_nTopMargin - p->m_nBottomMargin - Grid().grid.GetRowHeight(0);
}

} // namespace

// Both in every iteration, alternating (bench/side_by_side.h); both must count the same pages.
static void BM_PaginateRowsAgainstSummingRowHeights(benchmark::State& state)
{
    Fixture& f = Grid();
    testenv::RecordingContext dc(96, 800, 1000, false);
    const int page = PageHeight();
    int ourPages = 0, plainPages = 0;
    // 100,000 row heights summed, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 100000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            platform::PrintInfo info;
            r.Start();
            f.grid.OnGridBeginPrinting(dc, info);
            benchmark::DoNotOptimize(info.maxPage);
            r.Stop();
            ourPages = static_cast<int>(info.maxPage);
            f.grid.OnGridEndPrinting(dc, info);
        },
        [&](benchside::Run& r) {
            r.Start();
            int pages = 1, used = 0;
            for (ROWCOL row = 1; row <= kRows; ++row) {
                const int h = f.grid.GetRowHeight(row);
                if (used + h > page && used > 0) {
                    ++pages;
                    used = 0;
                }
                used += h;
            }
            benchmark::DoNotOptimize(pages);
            r.Stop();
            plainPages = pages;
        },
        [&] {
            return ourPages == plainPages && ourPages > 1
                       ? std::string()
                       : "the grid made " + std::to_string(ourPages) + " pages, the plain loop " +
                             std::to_string(plainPages);
        });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PaginateRowsAgainstSummingRowHeights)->Unit(benchmark::kMillisecond)->Iterations(9);
