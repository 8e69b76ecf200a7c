// A drag-select across a grid of 1,000,000 x 20 cells: every mouse move extends the selection and
// the window repaints what the grid invalidated. Beside it, in the same run, the repaint of the same
// regions alone (the same clip rectangles painted with the selection already in place). Both count
// the cells drawn; the selection's own counter is the cells whose selected state changed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <memory>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_user_select.h"
#include "platform/qt/painter_context.h"

namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_select_ui_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

class BenchWindow : public CGXGridWindow {
public:
    std::vector<GXRect> dirty;
    GXRect GetClientRect() const override { return {0, 0, 1280, 800}; }
    void Invalidate(const GXRect* rect, bool) override { dirty.push_back(rect ? *rect : GetClientRect()); }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 7, true};
        return true;
    }
};

class CountingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    long long drawn = 0;
    void DrawItem(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect,
                  const CGXStyle& style) override
    {
        ++drawn;
        CGXGridCore::DrawItem(dc, row, col, rect, style);
    }
};

struct Bench {
    BenchWindow wnd;
    CountingGrid grid{&wnd};
    QImage image{1280, 800, QImage::Format_RGB32};
    Bench()
    {
        App();
        GXInstallUserSelectRange(grid);
        grid.RegisterControl(52512, new CGXEditControl(&grid, 52512), true);
        grid.OnGridInitialUpdate();
        grid.GetParam()->EnableUndo(false);
        grid.SetRowCount(1000000, 0);
        grid.SetColCount(20, 0);
        grid.SetTopRow(400000, 0);
        for (ROWCOL r = 400000; r < 400060; ++r)
            for (ROWCOL c = 1; c <= 20; ++c)
                grid.SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 7 + c), 0, 0);
    }
    GXRect Cell(ROWCOL row, ROWCOL col) { return grid.CalcRectFromRowColEx(row, col, row, col); }
    // Paints one clip rectangle as a paint event would.
    void Paint(const GXRect& clip)
    {
        platform::PainterContext dc(image);
        dc.IntersectClipRect(platform::Rect{clip.left, clip.top, clip.right, clip.bottom});
        grid.OnGridDraw(dc);
    }
    // The bounding rectangle of what was invalidated since the last call.
    GXRect TakeDirty()
    {
        GXRect u{};
        for (const GXRect& r : wnd.dirty)
            u = u.IsEmpty() ? r
                            : GXRect{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                                     std::max(u.bottom, r.bottom)};
        wnd.dirty.clear();
        return u;
    }
    // The moves of one drag: down 40 rows and across 12 columns, then back up 20 rows.
    std::vector<std::pair<int, int>> Path()
    {
        std::vector<std::pair<int, int>> path;
        const ROWCOL top = grid.GetTopRow();
        for (ROWCOL i = 1; i <= 40; ++i) {
            const GXRect c = Cell(top + i, 2 + std::min<ROWCOL>(i / 3, 12));
            path.emplace_back((c.left + c.right) / 2, (c.top + c.bottom) / 2);
        }
        for (ROWCOL i = 39; i >= 20; --i) {
            const GXRect c = Cell(top + i, 14);
            path.emplace_back((c.left + c.right) / 2, (c.top + c.bottom) / 2);
        }
        return path;
    }
};

Bench& B()
{
    static Bench bench;
    return bench;
}

std::vector<GXRect> g_regions;

void BM_DragSelectRepaint(benchmark::State& state)
{
    Bench& b = B();
    const auto path = b.Path();
    const GXRect start = b.Cell(b.grid.GetTopRow() + 1, 2);
    long long drawn = 0;
    for (auto _ : state) {
        b.grid.GetParam()->m_selRects.DeleteAll();
        b.wnd.dirty.clear();
        g_regions.clear();
        b.grid.drawn = 0;
        b.grid.OnGridLButtonDown(1, (start.left + start.right) / 2, (start.top + start.bottom) / 2);
        b.Paint(b.TakeDirty());
        for (const auto& [x, y] : path) {
            b.grid.OnGridMouseMove(1, x, y);
            const GXRect region = b.TakeDirty();
            g_regions.push_back(region);
            if (!region.IsEmpty())
                b.Paint(region);
        }
        b.grid.OnGridLButtonUp(0, path.back().first, path.back().second);
        b.wnd.dirty.clear();
        drawn = b.grid.drawn;
    }
    state.counters["cells_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_DragSelectRepaint)->Unit(benchmark::kMillisecond);

void BM_RepaintSameRegions(benchmark::State& state)
{
    Bench& b = B();
    long long drawn = 0;
    for (auto _ : state) {
        b.grid.drawn = 0;
        for (const GXRect& region : g_regions)
            if (!region.IsEmpty())
                b.Paint(region);
        drawn = b.grid.drawn;
    }
    state.counters["cells_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_RepaintSameRegions)->Unit(benchmark::kMillisecond);

// The whole visible grid repainted once per move, what a selection without changed-cell redraw does.
void BM_RepaintWholeGridPerMove(benchmark::State& state)
{
    Bench& b = B();
    long long drawn = 0;
    for (auto _ : state) {
        b.grid.drawn = 0;
        for (std::size_t i = 0; i < g_regions.size(); ++i)
            b.Paint(b.wnd.GetClientRect());
        drawn = b.grid.drawn;
    }
    state.counters["cells_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_RepaintWholeGridPerMove)->Unit(benchmark::kMillisecond);

} // namespace
