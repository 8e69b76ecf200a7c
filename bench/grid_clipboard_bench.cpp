// Copying 100,000 rows of 10 stored cells to clipboard text and pasting that text (about 5 MB) into
// an empty grid with undo, beside building the same text with a plain loop over the stored values,
// and splitting it back into its fields with every field's text stored in a table of one
// std::vector<std::string> per row (the least any copy and paste does). Peak memory (KiB) is
// reported as a counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/features/gx_cut_paste.h"
#include "platform/byte_stream.h"

namespace {

constexpr ROWCOL kRows = 100000, kCols = 10;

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

void BM_CopyBlockToText(benchmark::State& state)
{
    Grid g(true);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = CopyText(g.grid);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_CopyBlockToText)->Unit(benchmark::kMillisecond);

void BM_PasteTextWithUndo(benchmark::State& state)
{
    std::string text;
    {
        Grid source(true);
        text = CopyText(source.grid);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Grid>(false);
        state.ResumeTiming();
        target->grid.PasteTextFromBuffer(text.data(), text.size(), CGXRange(1, 1, 1, 1));
        state.PauseTiming();
        if (target->grid.GetRowCount() != kRows ||
            target->grid.GetValueRowCol(kRows, kCols) != Value(kRows, kCols))
            state.SkipWithError("the paste did not fill the grid");
        target.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_PasteTextWithUndo)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the stored values joined with TAB and CR LF, and the text split back into fields.
void BM_PlainJoinValues(benchmark::State& state)
{
    Grid g(true);
    CGXData* data = g.grid.GetParam()->GetData();
    for (auto _ : state) {
        std::string text;
        for (ROWCOL r = 1; r <= kRows; ++r) {
            for (ROWCOL c = 1; c <= kCols; ++c) {
                if (c > 1)
                    text += '\t';
                text += data->GetValueRowCol(r, c, 0);
            }
            text += "\r\n";
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_PlainJoinValues)->Unit(benchmark::kMillisecond);

// The paste's baseline: the text split at TAB and line ends, every field stored as its row's next
// cell text, the table growing by a row per line as the paste grows the grid.
void BM_PlainSplitAndStore(benchmark::State& state)
{
    std::string text;
    {
        Grid source(true);
        text = CopyText(source.grid);
    }
    std::size_t cells = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> table(1);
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
        cells = 0;
        for (const auto& row : table)
            cells += row.size();
        benchmark::DoNotOptimize(table.data());
        state.PauseTiming();
        if (table.size() != kRows || cells != std::size_t{kRows} * kCols)
            state.SkipWithError("the split lost cells");
        table = {}; // freeing the table is no part of the paste
        state.ResumeTiming();
    }
    state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_PlainSplitAndStore)->Unit(benchmark::kMillisecond);

} // namespace
