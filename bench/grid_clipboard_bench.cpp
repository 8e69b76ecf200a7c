// Copying 100,000 rows of 10 stored cells to clipboard text, and pasting that text (about 5 MB) into
// an empty grid with undo, each beside a plain loop timed in the same iteration. Copy: ours writes
// the block from the grid's store; the plain loop joins the same values, held in a table of its own
// (one std::vector<std::string> per row, built before the timer as the grid is), with TAB and CR LF;
// both texts must be equal. Paste: ours pastes into an empty grid; the plain loop splits the same
// text at TAB and line ends and stores every field as its row's next cell text (the least any paste
// does); both must hold the same cells, every one, and one undo of the paste must empty every cell
// again. Each side's output is allocated inside the timer and freed
// outside it, before the other side runs; the two alternate in order. Counters: the first iteration (cold)
// and the median of the others with their ratios (bench/side_by_side.h); peak memory (KiB) of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/side_by_side.h"
#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "bench/no_window.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_cut_paste.h"
#include "platform/byte_stream.h"
#include "platform/prompts.h"

namespace {

constexpr ROWCOL kRows = 100000, kCols = 10;

using benchgrid::NoWindow;

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Value(ROWCOL r, ROWCOL c)
{
    return std::to_string((r * 7 + c * 13) % 1000) + "." + std::to_string(c);
}

// A grid with the clipboard features and the edit control, sized rows x columns.
struct Grid {
    explicit Grid(bool fill)
    {
        grid.InstallCommandFactory();
        GXInstallClipboardFeatures(grid);
        grid.RegisterControl(52512, new CGXEditControl(&grid, 52512), true);
        grid.OnGridInitialUpdate();
        grid.GetParam()->EnableUndo(false);
        grid.SetRowCount(fill ? kRows : 1, 0);
        grid.SetColCount(kCols, 0);
        if (fill) {
            CGXData* data = grid.GetParam()->GetData();
            for (ROWCOL r = 1; r <= kRows; ++r)
                for (ROWCOL c = 1; c <= kCols; ++c)
                    data->StoreValueRowCol(r, c, Value(r, c), gxOverride, 0);
        }
        grid.GetParam()->EnableUndo(true);
    }
    NoWindow wnd;
    CGXGridCore grid{&wnd};
};

std::string CopyText(CGXGridCore& grid)
{
    CGXRangeList list;
    list.AddTail(CGXRange(1, 1, kRows, kCols));
    platform::MemoryStream file;
    grid.CopyTextToFile(file, list);
    return file.ToString();
}

using Table = std::vector<std::vector<std::string>>;

// The plain copy: the table's values joined with TAB and CR LF.
std::string PlainJoin(const Table& table)
{
    std::string text;
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += '\t';
            text += row[c];
        }
        text += "\r\n";
    }
    return text;
}

// The plain paste: the text split at TAB and line ends, every field stored as its row's next cell
// text, the table growing by a row per line as the paste grows the grid.
Table PlainSplit(const std::string& text)
{
    Table table(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\r' && c != '\n')
            continue;
        table.back().emplace_back(text, start, i - start);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (c != '\t' && i + 1 < text.size())
            table.emplace_back();
        start = i + 1;
    }
    if (start < text.size())
        table.back().emplace_back(text, start, text.size() - start);
    return table;
}

// The digest of every cell of the grid's first kCols columns, row by row, and the row count.
benchside::Digest GridCells(CGXGridCore& grid)
{
    benchside::Digest d;
    d.Number(grid.GetRowCount());
    for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            d.Add(grid.GetValueRowCol(r, c));
    return d;
}

// The same digest of the table the plain split made (a row short of kCols fields counts its missing
// cells as empty, as the grid's would be).
benchside::Digest TableCells(const Table& table)
{
    benchside::Digest d;
    d.Number(table.size());
    for (const auto& row : table)
        for (std::size_t c = 0; c < kCols; ++c)
            d.Add(c < row.size() ? std::string_view(row[c]) : std::string_view());
    return d;
}

void BM_CopyBlockToTextAgainstPlainJoin(benchmark::State& state)
{
    Grid g(true);
    Table table(kRows);
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            table[r - 1].push_back(Value(r, c));
    // Floor: the plain join writes about 5 MB.
    benchside::SideBySide times(benchside::FloorMs(5e6));
    std::size_t size = 0;
    benchside::Digest oursText, plainText;
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            auto ours = std::make_unique<std::string>(CopyText(g.grid));
            r.Stop();
            size = ours->size();
            oursText = benchside::Digest().Add(*ours);
        },
        [&](benchside::Run& r) {
            r.Start();
            auto plain = std::make_unique<std::string>(PlainJoin(table));
            r.Stop();
            plainText = benchside::Digest().Add(*plain);
        },
        [&] {
            return oursText == plainText ? std::string()
                                         : std::string("the copied text is not the plain join's");
        });
    times.Report(state);
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_CopyBlockToTextAgainstPlainJoin)->Unit(benchmark::kMillisecond)->Iterations(5);

// The paste's undo: one undo step takes the whole paste back, leaving the grid as it was before the
// paste (every cell empty, the grown rows gone), however the step records it. Empty when it is so.
std::string CheckPasteUndo(CGXGridCore& grid)
{
    auto& undo = grid.GetParam()->GetUndoList();
    if (undo.size() != 1)
        return "the paste left " + std::to_string(undo.size()) + " undo records, not one";
    // Undoing it removes the grown rows, too many for the undo buffer: the user is asked whether to go
    // on without being able to redo it, and says OK (the headless answer, Cancel, abandons the undo).
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    prompts.AnswerMessage(platform::IDOK);
    if (!grid.Undo())
        return "the paste's undo record did not execute";
    for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            if (!grid.GetValueRowCol(r, c).empty())
                return "undoing the paste left (" + std::to_string(r) + ", " + std::to_string(c) + ") = \"" +
                       grid.GetValueRowCol(r, c) + "\"";
    if (grid.GetRowCount() != 1)
        return "undoing the paste left " + std::to_string(grid.GetRowCount()) + " rows, not 1";
    return {};
}

void BM_PasteTextWithUndoAgainstPlainSplit(benchmark::State& state)
{
    std::string text;
    {
        Grid source(true);
        text = CopyText(source.grid);
    }
    // Floor: the plain split reads about 5 MB and makes a million short strings into 100,000 rows.
    benchside::SideBySide times(benchside::FloorMs(5e6, 1e6));
    benchside::Digest oursCells, plainCells;
    // Each side starts from its own fresh state: the other side's output is freed before it runs.
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            auto target = std::make_unique<Grid>(false);
            r.Start();
            target->grid.PasteTextFromBuffer(text.data(), text.size(), CGXRange(1, 1, 1, 1));
            r.Stop();
            oursCells = GridCells(target->grid);
            if (const std::string wrong = CheckPasteUndo(target->grid); !wrong.empty())
                r.Fail(wrong);
        },
        [&](benchside::Run& r) {
            r.Start();
            auto table = std::make_unique<Table>(PlainSplit(text));
            r.Stop();
            plainCells = TableCells(*table);
        },
        [&] {
            // Both hold every cell of the text, and the same ones (the split's row count is kRows).
            return oursCells == plainCells ? std::string()
                                           : std::string("the pasted cells are not the split's");
        });
    times.Report(state);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_PasteTextWithUndoAgainstPlainSplit)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
