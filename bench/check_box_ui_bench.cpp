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
    c.oursDigest = 0x42cb43292f290ea7;
    c.plainDigest = 0x1a9b0cd0be4d9ea7;
    // 5,000 cells drawn, each filling its 100 x 20 pixels of 4 bytes.
    c.floorMs = benchside::FloorMs(5000.0 * 100 * 20 * 4);
    cellpaint::PaintBesideStatic(state, "check_box_ui_bench", c);
}
BENCHMARK(BM_CheckBoxCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
