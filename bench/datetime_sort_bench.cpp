// Sorting 100,000 rows of a headless grid by a column of date/time cells (each key read from the
// cell's date text) beside the same rows in static text cells holding pre-parsed day-number keys,
// alternating in the same iterations (bench/column_sort_loop.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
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

// A grid of the rows with column 1 in date/time cells (DATES) or static text cells of day numbers.
void Fill(CGXGridCore& grid, bool dates, std::vector<std::string>& texts)
{
    platform::LocaleRecord american;
    american.shortDateFormat = "M/d/yyyy";
    american.timeFormat = "h:mm:ss tt";
    american.is24Hour = false;
    platform::PinLocaleRecord(american);
    ReadLocaleSettings();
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
    texts.clear();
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
        texts.push_back(data->GetValueRowCol(static_cast<ROWCOL>(i + 1), 1, 0));
    }
}

void BM_SortDateColumnAgainstStaticColumn(benchmark::State& state)
{
    NoWindow wnd, baseWnd;
    CGXGridCore grid(&wnd), base(&baseWnd);
    std::vector<std::string> ours, plain;
    Fill(grid, true, ours);
    Fill(base, false, plain);
    std::unordered_map<std::string, std::string> toPlain;
    for (std::size_t i = 0; i < kRows; ++i)
        toPlain.emplace(ours[i], plain[i]);
    SortBesideBaseline(state, grid, base, toPlain, static_cast<ROWCOL>(kRows));
}

} // namespace

BENCHMARK(BM_SortDateColumnAgainstStaticColumn)->Unit(benchmark::kMillisecond)->Iterations(7);
