#pragma once
// The timed loop of the one-column sort benchmarks: two grids of the same rows, ours with the column
// in the cell type under test and the baseline's with the plain number of each key in static text
// cells, each sorted whole by column 1 (ascending and descending in turn), in alternating order
// (bench/side_by_side.h), the undo lists emptied outside the timing. Both results are checked whole:
// the baseline's column is in the order of its numbers, and ours, each cell's text taken to the
// plain number of its row, is the same column.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/side_by_side.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_range.h"

// PLAIN maps each text of our column to the baseline's text of the same row.
inline void SortBesideBaseline(benchmark::State& state, CGXGridCore& ours, CGXGridCore& base,
                               const std::unordered_map<std::string, std::string>& plain, ROWCOL rows)
{
    ours.GetParam()->EnableUndo(true);
    base.GetParam()->EnableUndo(true);
    // The baseline sorts 100,000 keys: at least 1.7 million comparisons, no faster than 2 ms.
    benchside::SideBySide times(2.0);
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
