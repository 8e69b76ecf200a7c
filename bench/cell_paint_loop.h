#pragma once
// The body of the cell-painting benchmarks: 5,000 cells of the type under test painted into an image
// beside 5,000 static text cells showing the same texts, through the same grid, alternating in the
// same iterations (bench/side_by_side.h); each side's image checked against the one stored. A
// benchmark gives only its cells (the styles of each side), their width, the digests and the floor.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/image_digest.h"

#include <QApplication>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace cellpaint {

// The static text cells the baseline paints.
constexpr unsigned kStatic = 52513;

inline QApplication& App(const char* program)
{
    static int argc = 1;
    static std::string name = program;
    static char* argv[] = {name.data(), nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

struct Cells {
    unsigned control = 0; // the cell type under test
    int width = 100;      // of each cell; the image is 1,000 wide and 20 rows of cells high
    // The styles painted in turn for a side: STATIC asks for the baseline's static cells showing the
    // texts the cells under test show.
    std::function<std::vector<CGXStyle>(CDemoGrid& grid, bool isStatic)> styles;
    const char* oursWhat = "";
    std::uint64_t oursDigest = 0, plainDigest = 0;
    double floorMs = 0; // the least time the baseline's 5,000 cells take
};

// The drawing of one side: 5,000 cells into its own image.
struct Side {
    Side(CDemoGrid& grid, unsigned control, std::vector<CGXStyle> s, int w)
        : cell(grid.GetRegisteredControl(control)),
          dc(platform::PainterContext::CreateImageContext(1000, 400, 96, 96)), styles(std::move(s)), width(w)
    {
    }
    // A cell drawn alone paints no background (the grid paints it in its own pass): the image starts
    // white, so that the cells' black texts show in it.
    void Clear() { dc->GetImage()->fill(Qt::white); }
    void Draw()
    {
        const int columns = 1000 / width;
        for (std::size_t i = 0; i < 5000; ++i) {
            const int x = static_cast<int>(i % columns) * width, y = static_cast<int>((i / columns) % 20) * 20;
            cell->Draw(*dc, GXRect{x, y, x + width, y + 20}, 2, 2, styles[i % styles.size()], nullptr);
        }
    }
    CGXControl* cell;
    std::unique_ptr<platform::PainterContext> dc;
    std::vector<CGXStyle> styles;
    int width;
};

inline void PaintBesideStatic(benchmark::State& state, const char* program, const Cells& c)
{
    App(program);
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    grid.GetRegisteredControl(c.control); // made on first use, as when a grid first shows such a cell
    Side ours(grid, c.control, c.styles(grid, false), c.width), plain(grid, kStatic, c.styles(grid, true), c.width);
    benchside::SideBySide times(c.floorMs);
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            ours.Clear();
            r.Start();
            ours.Draw();
            r.Stop();
            benchside::Expect(r, c.oursWhat, benchside::ImageDigest(*ours.dc->GetImage()), c.oursDigest);
        },
        [&](benchside::Run& r) {
            plain.Clear();
            r.Start();
            plain.Draw();
            r.Stop();
            benchside::Expect(r, "the static cells", benchside::ImageDigest(*plain.dc->GetImage()),
                              c.plainDigest);
        });
    times.Report(state);
}

} // namespace cellpaint
