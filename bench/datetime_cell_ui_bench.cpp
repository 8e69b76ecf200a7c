// Painting 5,000 date/time cells alternating two formats (a long custom one with day and month names
// and the short date) into an image, beside painting 5,000 static text cells that hold the same shown
// texts, through the same grid, alternating in the same iterations; each side's image checked against
// the one stored (bench/cell_paint_loop.h).
#include <cstdio>
#include <string>

#include "bench/cell_paint_loop.h"
#include "grid/controls/gx_datetime_control.h"

namespace {

void BM_DateTimeCellsAgainstStaticCells(benchmark::State& state)
{
    cellpaint::Cells c;
    c.control = 52543;
    c.width = 200;
    c.styles = [](CDemoGrid& grid, bool isStatic) {
        auto* dates = dynamic_cast<CGXDateTimeCtrl*>(grid.GetRegisteredControl(52543));
        std::vector<CGXStyle> styles(16);
        for (int i = 0; i < 16; ++i) {
            char value[32];
            std::snprintf(value, sizeof value, "%d.25", 36526 + 37 * i);
            CGXStyle& s = styles[i];
            s.SetControl(52543).SetValue(value).SetInterior(CGXBrush().SetColor(0xFFFFFF));
            if (i % 2)
                s.SetUserAttribute(51039, "dddd, d MMMM yyyy HH:mm");
            if (isStatic) {
                std::string shown;
                dates->GetControlText(shown, 2, 2, nullptr, s);
                s = CGXStyle();
                s.SetControl(cellpaint::kStatic).SetValue(shown).SetInterior(CGXBrush().SetColor(0xFFFFFF));
            }
        }
        return styles;
    };
    // The digests of the images each side draws (its last 100 cells, every place drawn).
    c.oursWhat = "the date/time cells";
    c.oursDigest = 0x7a90f10bf0dcebfe;
    c.plainDigest = 0x2235048be2aeafbe;
    // 5,000 cells drawn (a cell drawn alone paints no background), a step each.
    c.floorMs = benchside::FloorMs(0, 5000.0);
    cellpaint::PaintBesideStatic(state, "datetime_cell_ui_bench", c);
}
BENCHMARK(BM_DateTimeCellsAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
