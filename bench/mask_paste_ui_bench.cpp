// Pasting 100,000 characters into a masked cell without a mask (free text): the mask data's part
// (insert at the caret, validate, the display text) and the whole paste into the active cell of a
// grid window offscreen (the editor laying out the text included), beside copying the same
// characters into a string one by one.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_mask_data.h"
#include "grid/engine/gx_style.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

const std::string& Pasted()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 100000; ++i)
            t += static_cast<char>('a' + i % 26);
        return t;
    }();
    return text;
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "mask_paste_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

void BM_CopyIntoString(benchmark::State& state)
{
    const std::string& text = Pasted();
    for (auto _ : state) {
        std::string copy;
        for (char c : text)
            copy.push_back(c);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyIntoString)->Unit(benchmark::kMicrosecond);

void BM_MaskDataPaste(benchmark::State& state)
{
    const std::string& text = Pasted();
    for (auto _ : state) {
        CGXMaskData data;
        data.SetMask("");
        data.PushString("", -1, false);
        const std::string before = data.GetDisplayText();
        const int reached = data.SetDisplayText(text, 0, true);
        const bool valid = data.IsValid();
        const std::string shown = data.GetDisplayText();
        benchmark::DoNotOptimize(reached + valid + before.size() + shown.size());
    }
}
BENCHMARK(BM_MaskDataPaste)->Unit(benchmark::kMicrosecond);

// The same paste into a masked cell (52535) or a plain edit cell (52512) of the same grid.
void CellPaste(benchmark::State& state, unsigned control)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    CGXStyle style;
    style.SetControl(control).SetValue("");
    grid.SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
    grid.SetCurrentCell(2, 2, 0);
    CGXControl* cell = grid.GetCurrentCellControl();
    const std::string& text = Pasted();
    for (auto _ : state) {
        cell->SetActive(true);
        cell->SetCurrentText("");
        cell->ReplaceSel(text);
        std::string shown;
        cell->GetCurrentText(shown);
        benchmark::DoNotOptimize(shown.size());
    }
}

void BM_MaskCellPaste(benchmark::State& state)
{
    CellPaste(state, 52535);
}
BENCHMARK(BM_MaskCellPaste)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EditCellPaste(benchmark::State& state)
{
    CellPaste(state, 52512);
}
BENCHMARK(BM_EditCellPaste)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
