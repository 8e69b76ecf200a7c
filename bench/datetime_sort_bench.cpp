// Sorting 100,000 rows of a headless grid by a column of date/time cells (each key read from the
// cell's date text) beside the same rows in static text cells holding pre-parsed day-number keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/column_sort_loop.h"
#include "grid/controls/gx_datetime_control.h"
#include "platform/locale_record.h"
#include "platform/locale_settings.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_style.h"

namespace {

constexpr std::size_t kRows = 100000;

class NoWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 800, 600}; }
    bool IsWindowVisible() const override { return false; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

void SortColumn(benchmark::State& state, bool dates)
{
    platform::LocaleRecord american;
    american.shortDateFormat = "M/d/yyyy";
    american.timeFormat = "h:mm:ss tt";
    american.is24Hour = false;
    platform::PinLocaleRecord(american);
    ReadLocaleSettings();
    NoWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    if (!grid.GetRegisteredControl(0))
        grid.RegisterControl(52513, new CGXStatic(&grid), true);
    grid.RegisterControl(52543, new CGXDateTimeCtrl(&grid, 52543), false);
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(static_cast<ROWCOL>(kRows), 0);
    grid.SetColCount(1, 0);
    CGXStyle column;
    column.SetControl(dates ? 52543 : 52513);
    grid.SetStyleRange(CGXRange().SetCols(1, 1), column, gxOverride, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> minutes(0, 60 * 24 * 3650);
    CGXData* data = grid.GetParam()->GetData();
    for (std::size_t i = 0; i < kRows; ++i) {
        const int m = minutes(random);
        const int day = 36526 + m / 1440;
        double date = 0;
        GXMakeDate(2000, 1, 1, 0, 0, 0, date);
        date = day + (m % 1440) / 1440.0;
        GXDateParts p;
        GXSplitDate(date, p);
        char text[64];
        if (dates)
            std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d", p.month, p.day, p.year, p.hour, p.minute);
        else
            std::snprintf(text, sizeof text, "%f", date);
        data->StoreValueRowCol(static_cast<ROWCOL>(i + 1), 1, text, gxOverride, 0);
    }
    SortFirstColumnRepeatedly(state, grid);
}

void BM_SortStaticColumn(benchmark::State& state) { SortColumn(state, false); }
void BM_SortDateColumn(benchmark::State& state) { SortColumn(state, true); }

} // namespace

BENCHMARK(BM_SortStaticColumn)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortDateColumn)->Unit(benchmark::kMillisecond)->Iterations(4);
