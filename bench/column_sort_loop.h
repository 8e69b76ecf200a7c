#pragma once
// The body of the one-column sort benchmarks: two headless grids of the same 100,000 rows, ours with
// the column in the cell type under test and the baseline's with the plain number of each key in
// static text cells, each sorted whole by column 1 (ascending and descending in turn), in alternating
// order (bench/side_by_side.h), the undo lists emptied outside the timing. Both results are checked
// whole: the baseline's column is in the order of its numbers, and ours, each cell's text taken to the
// plain number of its row, is the same column. A benchmark gives only its cell type and its keys.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/side_by_side.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "bench/no_window.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"

namespace columnsort {

constexpr std::size_t kRows = 100000;

using benchgrid::NoWindow;

// A grid of the rows with column 1 in cells of CONTROL (TYPED) or static text cells; MAKE makes the
// control for a grid, KEY(random, typed) the stored text of the next row. TEXTS receives each row's
// text as the grid holds it.
template <class Make, class Key>
void Fill(CGXGridCore& grid, unsigned control, bool typed, Make& make, Key& key, std::vector<std::string>& texts)
{
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    if (!grid.GetRegisteredControl(0))
        grid.RegisterControl(52513, new CGXStatic(&grid), true);
    grid.RegisterControl(control, make(grid), false);
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(static_cast<ROWCOL>(kRows), 0);
    grid.SetColCount(1, 0);
    CGXStyle column;
    column.SetControl(typed ? control : 52513);
    grid.SetStyleRange(CGXRange().SetCols(1, 1), column, gxOverride, 0);
    std::mt19937 random(7);
    CGXData* data = grid.GetParam()->GetData();
    texts.clear();
    for (std::size_t i = 0; i < kRows; ++i) {
        data->StoreValueRowCol(static_cast<ROWCOL>(i + 1), 1, key(random, typed), gxOverride, 0);
        texts.push_back(data->GetValueRowCol(static_cast<ROWCOL>(i + 1), 1, 0));
    }
}

// PLAIN maps each text of our column to the baseline's text of the same row.
inline void SortBesideBaseline(benchmark::State& state, CGXGridCore& ours, CGXGridCore& base,
                               const std::unordered_map<std::string, std::string>& plain, ROWCOL rows)
{
    ours.GetParam()->EnableUndo(true);
    base.GetParam()->EnableUndo(true);
    // The baseline reads 100,000 keys (about 10 characters each) and sorts them: at least 1.7 million
    // comparisons (log2 of 100,000! steps).
    benchside::SideBySide times(benchside::FloorMs(1e6, 1.7e6));
    bool descending = false;
    auto sorter = [&](CGXGridCore& grid) {
        return [&grid, &descending](benchside::Run& r) {
            CGXSortInfoArray info(1);
            info[0].nRC = 1;
            info[0].bDescending = descending;
            CGXRange table;
            table.SetTable();
            r.Start();
            grid.SortRows(table, info, 0);
            r.Stop();
            grid.GetParam()->EmptyUndoList();
        };
    };
    auto sortOurs = sorter(ours), sortBase = sorter(base);
    for (auto _ : state) {
        benchside::Run o, b;
        benchside::Span so, sb;
        if (times.OursFirst()) {
            so = benchside::TimeSide(sortOurs, o);
            sb = benchside::TimeSide(sortBase, b);
        } else {
            sb = benchside::TimeSide(sortBase, b);
            so = benchside::TimeSide(sortOurs, o);
        }
        bool whole = ours.GetRowCount() == rows && base.GetRowCount() == rows;
        double last = 0;
        for (ROWCOL r = 1; whole && r <= rows; ++r) {
            const std::string theirs = base.GetParam()->GetData()->GetValueRowCol(r, 1, 0);
            const double key = std::strtod(theirs.c_str(), nullptr);
            whole = r == 1 || (descending ? key <= last : key >= last);
            last = key;
            const auto mine = plain.find(ours.GetParam()->GetData()->GetValueRowCol(r, 1, 0));
            whole = whole && mine != plain.end() && mine->second == theirs;
        }
        if (!whole) {
            state.SkipWithError("the two grids are not sorted into the same rows");
            break;
        }
        times.Add(so, sb);
        descending = !descending;
    }
    times.Report(state);
}

// The whole benchmark: both grids filled (see Fill), then sorted side by side.
template <class Make, class Key>
void SortColumnBesideStatic(benchmark::State& state, unsigned control, Make make, Key key)
{
    NoWindow wnd, baseWnd;
    CGXGridCore grid(&wnd), base(&baseWnd);
    std::vector<std::string> ours, plain;
    Fill(grid, control, true, make, key, ours);
    Fill(base, control, false, make, key, plain);
    std::unordered_map<std::string, std::string> toPlain;
    for (std::size_t i = 0; i < kRows; ++i)
        toPlain.emplace(ours[i], plain[i]);
    SortBesideBaseline(state, grid, base, toPlain, static_cast<ROWCOL>(kRows));
}

} // namespace columnsort
