// Painting 5,000 date/time cells alternating two formats (a long custom one with day and month names
// and the short date) into an image, beside painting 5,000 static text cells that hold the same shown
// texts, through the same grid, alternating in the same iterations; each side's image checked against
// the one stored (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/image_digest.h"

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

// The drawing of one side: 5,000 cells of CONTROL into its own image.
struct Side {
    Side(CDemoGrid& grid, unsigned control)
        : cell(grid.GetRegisteredControl(control)),
          dc(platform::PainterContext::CreateImageContext(1000, 400, 96, 96))
    {
        auto* dates = dynamic_cast<CGXDateTimeCtrl*>(grid.GetRegisteredControl(52543));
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
    }
    void Draw()
    {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 5) * 200, y = ((i / 5) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 200, y + 20}, 2, 2, styles[i % 16], nullptr);
        }
    }
    CGXControl* cell;
    std::unique_ptr<platform::PainterContext> dc;
    CGXStyle styles[16];
};

// The digests of the images each side draws (its last 100 cells, every place drawn).
constexpr std::uint64_t kOursDigest = 0x1a9b0cd0be4d9ea7;
constexpr std::uint64_t kPlainDigest = 0x1a9b0cd0be4d9ea7;

void BM_DateTimeCellsAgainstStaticCells(benchmark::State& state)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    Side ours(grid, 52543), plain(grid, 52513);
    // 5,000 dates drawn: no faster than 1 ms.
    benchside::SideBySide times(1.0);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            ours.Draw();
            r.Stop();
            benchside::Expect(r, "the date/time cells", benchside::ImageDigest(*ours.dc->GetImage()),
                              kOursDigest);
        },
        [&](benchside::Run& r) {
            r.Start();
            plain.Draw();
            r.Stop();
            benchside::Expect(r, "the static cells", benchside::ImageDigest(*plain.dc->GetImage()),
                              kPlainDigest);
        });
    times.Report(state);
}
BENCHMARK(BM_DateTimeCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
