// Painting 1,000 rich-text cells with distinct values (words in bold, italic and colour) into an
// image beside painting 1,000 static text cells holding their plain texts, through the same grid.
// Each value is read once and kept parsed, as the cell does. Both sides alternate in the same
// iterations (bench/side_by_side.h), each image checked against the digest stored.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/image_digest.h"

#include <QApplication>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "platform/rich_text.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "rich_cells_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

std::vector<CGXStyle> Styles(bool rich)
{
    std::vector<CGXStyle> styles(1000);
    for (int i = 0; i < 1000; ++i) {
        platform::RichText text;
        platform::RichCharFormat bold, red;
        bold.bold = true;
        red.color = 0x0000C0;
        red.italic = true;
        text.Append("Level ", {});
        text.Append(std::to_string(40 + i % 60) + "." + std::to_string(i % 10), bold);
        text.Append(" dB at " + std::to_string(i), red);
        styles[static_cast<std::size_t>(i)]
            .SetControl(rich ? 52534 : 52513)
            .SetValue(rich ? platform::WriteRtf(text) : text.Plain())
            .SetInterior(CGXBrush().SetColor(0xFFFFFF));
    }
    return styles;
}

// One side: 1,000 cells of rich text (RICH) or static text drawn into its own image.
struct Side {
    CGXControl* cell;
    std::unique_ptr<platform::PainterContext> dc =
        platform::PainterContext::CreateImageContext(1000, 400, 96, 96);
    std::vector<CGXStyle> styles;
    Side(CDemoGrid& grid, bool rich)
        : cell(grid.GetRegisteredControl(rich ? 52534 : 52513)), styles(Styles(rich))
    {
    }
    void Draw(benchside::Run& r, const char* what, std::uint64_t stored)
    {
        dc->GetImage()->fill(Qt::white);
        r.Start();
        for (int i = 0; i < 1000; ++i) {
            const int x = (i % 6) * 160, y = ((i / 6) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + 160, y + 20}, 2, 2, styles[static_cast<std::size_t>(i)],
                       nullptr);
        }
        r.Stop();
        benchside::Expect(r, what, benchside::ImageDigest(*dc->GetImage()), stored);
    }
};

// The digests of each side's image (its last 120 cells, every place drawn).
constexpr std::uint64_t kRichDigest = 0x04d81f7eac1a0aeb;
constexpr std::uint64_t kPlainDigest = 0x755943a2b99a55b5;

void BM_RichTextCellsAgainstPlainTextCells(benchmark::State& state)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    Side rich(grid, true), plain(grid, false);
    // 1,000 texts drawn.
    benchside::SideBySide times(benchside::FloorMs(0, 1000.0));
    benchside::Compare(
        state, times, [&](benchside::Run& r) { rich.Draw(r, "the rich-text cells", kRichDigest); },
        [&](benchside::Run& r) { plain.Draw(r, "the plain-text cells", kPlainDigest); });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Reading a value once: what a first paint of a value costs on top.
void BM_ReadRichValue(benchmark::State& state)
{
    const std::vector<CGXStyle> styles = Styles(true);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReadRtf(styles[i].GetValue()));
        i = (i + 1) % styles.size();
    }
}

} // namespace

BENCHMARK(BM_RichTextCellsAgainstPlainTextCells)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ReadRichValue)->Unit(benchmark::kMicrosecond);
