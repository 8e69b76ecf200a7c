// 5,000 tabbed combo cells (250 rows x 20 columns, all visible) over one 10,000-line choice list
// painted into an image: with a unique choice-list id (shared key map) and without one, beside the
// same shown texts painted as static cells, alternating in the same iterations (bench/side_by_side.h);
// each drawing checked against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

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

// A grid of KIND cells drawn whole into its own image.
struct Side {
    BenchGrid grid;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    explicit Side(BenchGrid::Kind kind)
    {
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
    }
    void Draw(benchside::Run& r, const char* what, std::uint64_t stored)
    {
        image.fill(Qt::black);
        r.Start();
        {
            QPainter painter(&image);
            platform::PainterContext dc(painter, platform::DeviceKind::Display);
            grid.OnGridDraw(dc);
            benchmark::DoNotOptimize(image.bits());
        }
        r.Stop();
        benchside::Expect(r, what, benchside::ImageDigest(image), stored);
    }
};

// The digests of each kind's drawing.
constexpr std::uint64_t kStaticDigest = 0x4b9ed12b425ad7ee;
constexpr std::uint64_t kSharedDigest = 0x090fd55d210dedd4;
constexpr std::uint64_t kAloneDigest = 0x090fd55d210dedd4;

// Tabbed cells of KIND beside the static cells, alternating in the same iterations.
void PaintAgainstStatic(BenchGrid::Kind kind, std::uint64_t stored, benchmark::State& state)
{
    App();
    Side ours(kind), plain(BenchGrid::Static);
    // The grid drawn whole: every pixel of the image written, 4 bytes each.
    benchside::SideBySide times(benchside::FloorMs(4.0 * kWidth * kHeight));
    benchside::Compare(
        state, times, [&](benchside::Run& r) { ours.Draw(r, "the tabbed cells", stored); },
        [&](benchside::Run& r) { plain.Draw(r, "the static cells", kStaticDigest); });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kRows * kCols));
}

void BM_TabbedCellsUniqueIdAgainstStaticCells(benchmark::State& state)
{
    PaintAgainstStatic(BenchGrid::TabbedShared, kSharedDigest, state);
}
BENCHMARK(BM_TabbedCellsUniqueIdAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_TabbedCellsNoIdAgainstStaticCells(benchmark::State& state)
{
    PaintAgainstStatic(BenchGrid::TabbedAlone, kAloneDigest, state);
}
BENCHMARK(BM_TabbedCellsNoIdAgainstStaticCells)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
