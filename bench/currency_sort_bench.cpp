// Sorting 100,000 rows of a headless grid by a column of money cells (each key read through the
// cell's format) beside the same rows in static text cells holding the plain numbers, alternating in
// the same iterations (bench/column_sort_loop.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/column_sort_loop.h"
#include "grid/controls/gx_currency_control.h"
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

// A grid of the rows with column 1 in money cells (MONEY) or static text cells.
void Fill(CGXGridCore& grid, bool money, std::vector<std::string>& texts)
{
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    if (!grid.GetRegisteredControl(0))
        grid.RegisterControl(52513, new CGXStatic(&grid), true);
    grid.RegisterControl(52545, new CGXCurrencyEdit(&grid, 52545), false);
    grid.GetParam()->EnableUndo(false);
    grid.SetRowCount(static_cast<ROWCOL>(kRows), 0);
    grid.SetColCount(1, 0);
    CGXStyle column;
    column.SetControl(money ? 52545 : 52513);
    grid.SetStyleRange(CGXRange().SetCols(1, 1), column, gxOverride, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cents(-9999999, 9999999);
    CGXData* data = grid.GetParam()->GetData();
    texts.clear();
    for (std::size_t i = 0; i < kRows; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", cents(random) / 100.0);
        data->StoreValueRowCol(static_cast<ROWCOL>(i + 1), 1, text, gxOverride, 0);
        texts.push_back(data->GetValueRowCol(static_cast<ROWCOL>(i + 1), 1, 0));
    }
}

void BM_SortMoneyColumnAgainstStaticColumn(benchmark::State& state)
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

BENCHMARK(BM_SortMoneyColumnAgainstStaticColumn)->Unit(benchmark::kMillisecond)->Iterations(7);
