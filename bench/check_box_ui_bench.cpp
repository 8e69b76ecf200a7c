// Painting 5,000 check-box cells (with a label) into an image beside painting 5,000 static text
// cells with the same texts, through the same grid, alternating in the same iterations; each side's
// image checked against the one stored (bench/cell_paint_loop.h).
#include "bench/cell_paint_loop.h"

namespace {

void BM_CheckBoxCellsAgainstStaticCells(benchmark::State& state)
{
    cellpaint::Cells c;
    c.control = 52516;
    c.styles = [](CDemoGrid&, bool isStatic) {
        std::vector<CGXStyle> styles(2);
        for (int i = 0; i < 2; ++i) {
            styles[i]
                .SetControl(isStatic ? cellpaint::kStatic : 52516)
                .SetValue(isStatic ? "Label" : (i ? "1" : "0"))
                .SetChoiceList("Label")
                .SetInterior(CGXBrush().SetColor(0xFFFFFF));
        }
        return styles;
    };
    // The digests of the images each side draws (its last 200 cells, every place drawn).
    c.oursWhat = "the check-box cells";
    c.oursDigest = 0x1a303c5896f009e7;
    c.plainDigest = 0x6e43956db7436fe7;
    // 5,000 cells drawn (a cell drawn alone paints no background), a step each.
    c.floorMs = benchside::FloorMs(0, 5000.0);
    cellpaint::PaintBesideStatic(state, "check_box_ui_bench", c);
}
BENCHMARK(BM_CheckBoxCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
