// 5,000 tabbed combo cells (250 rows x 20 columns, all visible) over one 10,000-line choice list
// painted into an image: with a unique choice-list id (shared key map) and without one, beside the
// same shown texts painted as static cells in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <string>

#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

constexpr ROWCOL kRows = 250, kCols = 20;
constexpr int kLines = 10000;
constexpr int kColWidth = 56, kWidth = 60 + kColWidth * static_cast<int>(kCols), kHeight = 4700;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "combo_cells_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

int LineOf(ROWCOL row, ROWCOL col)
{
    return static_cast<int>((row * 7919u + col * 104729u) % kLines);
}

// Cells whose style says what they are: static texts, or tabbed keys over the base style's list.
class BenchGrid : public CDemoGrid {
public:
    enum Kind { Static, TabbedShared, TabbedAlone } kind = Static;
    unsigned baseShared = 0, baseAlone = 0;

    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int which) override
    {
        const bool stored = CGXGridWnd::GetStyleRowCol(row, col, style, modifyType, which);
        if (which < 0 || row == 0 || col == 0 || row > GetRowCount() || col > GetColCount())
            return stored;
        const int line = LineOf(row, col);
        if (kind == Static) {
            style.SetControl(52513).SetValue("item " + std::to_string(line));
        } else {
            style.SetBaseStyle(kind == TabbedShared ? baseShared : baseAlone);
            style.SetValue("k" + std::to_string(line));
        }
        return true;
    }
};

std::string Choices()
{
    std::string list;
    for (int i = 0; i < kLines; ++i)
        list += "item " + std::to_string(i) + "\tk" + std::to_string(i) + "\n";
    return list;
}

void Paint(BenchGrid::Kind kind, benchmark::State& state)
{
    App();
    BenchGrid grid;
    grid.Setup(kRows, kCols, kWidth, kHeight);
    grid.SetColWidth(1, kCols, kColWidth, nullptr, 0);
    CGXStyle tabbed;
    tabbed.SetControl(52541).SetChoiceList(Choices());
    tabbed.SetUserAttribute(51028, "1");
    tabbed.SetUserAttribute(51029, "0");
    CGXStylesMap* map = grid.GetParam()->GetStylesMap();
    grid.baseAlone = map->RegisterStyle("Tabbed list", tabbed);
    tabbed.SetUserAttribute(51055, "7");
    grid.baseShared = map->RegisterStyle("Tabbed list shared", tabbed);
    grid.kind = kind;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid.OnGridDraw(dc);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kRows * kCols));
}

void BM_StaticCells(benchmark::State& state)
{
    Paint(BenchGrid::Static, state);
}
BENCHMARK(BM_StaticCells)->Unit(benchmark::kMillisecond);

void BM_TabbedCellsUniqueId(benchmark::State& state)
{
    Paint(BenchGrid::TabbedShared, state);
}
BENCHMARK(BM_TabbedCellsUniqueId)->Unit(benchmark::kMillisecond);

void BM_TabbedCellsNoId(benchmark::State& state)
{
    Paint(BenchGrid::TabbedAlone, state);
}
BENCHMARK(BM_TabbedCellsNoId)->Unit(benchmark::kMillisecond);

} // namespace
