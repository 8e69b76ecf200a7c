// Painting 5,000 date/time cells alternating two formats (a long custom one with day and month names
// and the short date) into an image, beside painting 5,000 static text cells that hold the same shown
// texts, through the same grid.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <string>

#include "grid/controls/gx_datetime_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "datetime_cell_ui_bench";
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
    auto* dates = dynamic_cast<CGXDateTimeCtrl*>(grid.GetRegisteredControl(52543));
    CGXControl* cell = grid.GetRegisteredControl(control);
    auto dc = platform::PainterContext::CreateImageContext(1000, 400, 96, 96);
    CGXStyle styles[16];
    for (int i = 0; i < 16; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%d.25", 36526 + 37 * i);
        CGXStyle& s = styles[i];
        s.SetControl(52543).SetValue(value).SetInterior(CGXBrush().SetColor(0xFFFFFF));
        if (i % 2)
            s.SetUserAttribute(51039, "dddd, d MMMM yyyy HH:mm");
        if (control != 52543) {
            std::string shown;
            dates->GetControlText(shown, 2, 2, nullptr, s);
            s = CGXStyle();
            s.SetControl(control).SetValue(shown).SetInterior(CGXBrush().SetColor(0xFFFFFF));
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 5) * 200, y = ((i / 5) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 200, y + 20}, 2, 2, styles[i % 16], nullptr);
        }
    }
}

void BM_DateTimeCells(benchmark::State& state)
{
    Paint(state, 52543);
}
BENCHMARK(BM_DateTimeCells)->Unit(benchmark::kMillisecond);

void BM_StaticCells(benchmark::State& state)
{
    Paint(state, 52513);
}
BENCHMARK(BM_StaticCells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
