// Painting 5,000 money cells (their plain number values shown in the currency form) into an image
// beside painting 5,000 static text cells that hold the same shown texts, through the same grid.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "currency_cell_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

void Paint(benchmark::State& state, unsigned control)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    grid.GetRegisteredControl(52545); // made on first use, as when a grid first shows such a cell
    CGXControl* cell = grid.GetRegisteredControl(control);
    auto dc = platform::PainterContext::CreateImageContext(1000, 400, 96, 96);
    CGXStyle styles[16];
    for (int i = 0; i < 16; ++i) {
        char value[32], shown[32];
        std::snprintf(value, sizeof value, "%d.%02d", 1000 * i + 7, i);
        std::snprintf(shown, sizeof shown, "$%d,%03d.%02d", i, 7, i);
        styles[i].SetControl(control).SetValue(control == 52545 ? value : (i ? shown : "$7.00"));
        if (control == 52545 && i == 0)
            styles[i].SetValue("7");
        styles[i].SetInterior(CGXBrush().SetColor(0xFFFFFF));
    }
    for (auto _ : state) {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 10) * 100, y = ((i / 10) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 100, y + 20}, 2, 2, styles[i % 16], nullptr);
        }
    }
}

void BM_MoneyCells(benchmark::State& state)
{
    Paint(state, 52545);
}
BENCHMARK(BM_MoneyCells)->Unit(benchmark::kMillisecond);

void BM_StaticCells(benchmark::State& state)
{
    Paint(state, 52513);
}
BENCHMARK(BM_StaticCells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
