#pragma once
// The timed loop of the one-column sort benchmarks: the whole table sorted by column 1, ascending and
// descending in turn, the undo list emptied outside the timing.

#include <benchmark/benchmark.h>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_range.h"

inline void SortFirstColumnRepeatedly(benchmark::State& state, CGXGridCore& grid)
{
    grid.GetParam()->EnableUndo(true);
    bool descending = false;
    for (auto _ : state) {
        CGXSortInfoArray info(1);
        info[0].nRC = 1;
        info[0].bDescending = descending;
        CGXRange table;
        table.SetTable();
        grid.SortRows(table, info, 0);
        descending = !descending;
        state.PauseTiming();
        grid.GetParam()->EmptyUndoList();
        state.ResumeTiming();
    }
}
