// Painting 5,000 money cells (their plain number values shown in the currency form) into an image
// beside painting 5,000 static text cells that hold the same shown texts, through the same grid,
// alternating in the same iterations; each side's image checked against the one stored
// (bench/cell_paint_loop.h).
#include <cstdio>

#include "bench/cell_paint_loop.h"

namespace {

void BM_MoneyCellsAgainstStaticCells(benchmark::State& state)
{
    cellpaint::Cells c;
    c.control = 52545;
    c.styles = [](CDemoGrid&, bool isStatic) {
        std::vector<CGXStyle> styles(16);
        for (int i = 0; i < 16; ++i) {
            char value[32], shown[32];
            std::snprintf(value, sizeof value, "%d.%02d", 1000 * i + 7, i);
            std::snprintf(shown, sizeof shown, "$%d,%03d.%02d", i, 7, i);
            styles[i].SetControl(isStatic ? cellpaint::kStatic : 52545);
            styles[i].SetValue(!isStatic ? (i ? value : "7") : (i ? shown : "$7.00"));
            styles[i].SetInterior(CGXBrush().SetColor(0xFFFFFF));
        }
        return styles;
    };
    // The digests of the images each side draws (its last 200 cells, every place drawn).
    c.oursWhat = "the money cells";
    c.oursDigest = 0x216146623b78b949;
    c.plainDigest = 0x216146623b78b949;
    // 5,000 cells drawn (a cell drawn alone paints no background), a step each.
    c.floorMs = benchside::FloorMs(0, 5000.0);
    cellpaint::PaintBesideStatic(state, "currency_cell_ui_bench", c);
}
BENCHMARK(BM_MoneyCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
