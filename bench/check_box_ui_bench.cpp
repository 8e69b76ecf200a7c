// Painting 5,000 check-box cells (with a label) into an image beside painting 5,000 static text
// cells with the same texts, through the same grid, alternating in the same iterations; each side's
// image checked against the one stored (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/image_digest.h"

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

// The drawing of one side: 5,000 cells of CONTROL into its own image.
struct Side {
    Side(CDemoGrid& grid, unsigned control)
        : cell(grid.GetRegisteredControl(control)),
          dc(platform::PainterContext::CreateImageContext(1000, 400, 96, 96))
    {
        for (int i = 0; i < 2; ++i) {
            styles[i]
                .SetControl(control)
                .SetValue(i ? "1" : "0")
                .SetChoiceList("Label")
                .SetInterior(CGXBrush().SetColor(0xFFFFFF));
            if (control == 52513)
                styles[i].SetValue("Label");
        }
    }
    void Draw()
    {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 10) * 100, y = ((i / 10) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 100, y + 20}, 2, 2, styles[i % 2], nullptr);
        }
    }
    CGXControl* cell;
    std::unique_ptr<platform::PainterContext> dc;
    CGXStyle styles[2];
};

// The digests of the images each side draws (its last 200 cells, every place drawn).
constexpr std::uint64_t kOursDigest = 0x42cb43292f290ea7;
constexpr std::uint64_t kPlainDigest = 0x1a9b0cd0be4d9ea7;

void BM_CheckBoxCellsAgainstStaticCells(benchmark::State& state)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    Side ours(grid, 52516), plain(grid, 52513);
    // 5,000 labels drawn: no faster than 1 ms.
    benchside::SideBySide times(1.0);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            ours.Draw();
            r.Stop();
            benchside::Expect(r, "the check-box cells", benchside::ImageDigest(*ours.dc->GetImage()),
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
BENCHMARK(BM_CheckBoxCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
