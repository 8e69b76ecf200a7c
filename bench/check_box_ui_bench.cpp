// Painting 5,000 check-box cells (with a label) into an image beside painting 5,000 static text
// cells with the same texts, through the same grid.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "check_box_ui_bench";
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
    CGXControl* cell = grid.GetRegisteredControl(control);
    auto dc = platform::PainterContext::CreateImageContext(1000, 400, 96, 96);
    CGXStyle styles[2];
    for (int i = 0; i < 2; ++i) {
        styles[i].SetControl(control).SetValue(i ? "1" : "0").SetChoiceList("Label").SetInterior(CGXBrush().SetColor(0xFFFFFF));
        if (control == 52513)
            styles[i].SetValue("Label");
    }
    for (auto _ : state) {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 10) * 100, y = ((i / 10) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 100, y + 20}, 2, 2, styles[i % 2], nullptr);
        }
    }
}

void BM_CheckBoxCells(benchmark::State& state)
{
    Paint(state, 52516);
}
BENCHMARK(BM_CheckBoxCells)->Unit(benchmark::kMillisecond);

void BM_StaticCells(benchmark::State& state)
{
    Paint(state, 52513);
}
BENCHMARK(BM_StaticCells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
