// A drag-select across a grid of 1,000,000 x 20 cells: every mouse move extends the selection and
// the window repaints what the grid invalidated. Beside it, in the same run, a QTableView over a
// model of the same size and values doing its own drag-selection of the same range of cells (mouse
// press, the same moves from cell to cell, release, each move's repaint delivered), and the repaint
// of the grid's regions alone (the same clip rectangles painted with the selection already in
// place), and a repaint of the whole grid for every move. Each pair alternates in the same iterations
// (bench/side_by_side.h; the repaint of the drag's regions follows the drag, whose regions it takes);
// the grid and the view must select the range, the regions repainted must give the drag's pixels.
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>

#include <memory>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/features/gx_user_select.h"
#include "platform/qt/painter_context.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_select_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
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
        static const bool started = (GXInit(1536, 0, 0), true); // the grid library, as the program starts it
        (void)started;
        grid.InstallUserSelectRange();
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
                            : GXRect{std::min(u.left, r.left), std::min(u.top, r.top),
                                     std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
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

// The grid's drag: press, the moves, each move's invalidated region painted, release. The regions
// each move invalidated are kept for the baselines.
void GridDrag(benchside::Run& r, std::vector<GXRect>& regions)
{
    Bench& b = B();
    const auto path = b.Path();
    const GXRect start = b.Cell(b.grid.GetTopRow() + 1, 2);
    b.grid.GetParam()->m_selRects.DeleteAll();
    b.wnd.dirty.clear();
    regions.clear();
    b.image.fill(Qt::black);
    b.grid.drawn = 0;
    r.Start();
    b.grid.OnGridLButtonDown(1, (start.left + start.right) / 2, (start.top + start.bottom) / 2);
    b.Paint(b.TakeDirty());
    for (const auto& [x, y] : path) {
        b.grid.OnGridMouseMove(1, x, y);
        const GXRect region = b.TakeDirty();
        regions.push_back(region);
        if (!region.IsEmpty())
            b.Paint(region);
    }
    b.grid.OnGridLButtonUp(0, path.back().first, path.back().second);
    r.Stop();
    b.wnd.dirty.clear();
    // The selection holds cells of the range dragged over, and every move was painted.
    const ROWCOL top = b.grid.GetTopRow();
    long selected = 0;
    for (ROWCOL row = top; row <= top + 41; ++row)
        for (ROWCOL col = 1; col <= 15; ++col)
            selected += b.grid.GetParam()->m_selRects.IsCellInList(row, col);
    if (selected == 0 || b.grid.drawn == 0 || regions.size() != path.size())
        r.Fail("the drag did not select the range");
}

void BM_DragSelectRepaintAgainstRepaintingTheRegions(benchmark::State& state)
{
    Bench& b = B();
    std::vector<GXRect> regions;
    long long drawn = 0;
    benchside::Digest repainted;
    // The regions drawn again, a step each move.
    benchside::SideBySide times(benchside::FloorMs(0, static_cast<double>(b.Path().size())));
    // Ours first: the baseline paints the regions our drag invalidated, with the selection in place.
    for (auto _ : state) {
        benchside::Run o, p;
        auto drag = [&](benchside::Run& r) { GridDrag(r, regions); };
        const benchside::Span so = benchside::TimeSide(drag, o);
        drawn = b.grid.drawn;
        const benchside::Digest dragImage = benchside::ImageDigest(b.image);
        auto repaint = [&](benchside::Run& r) {
            b.image.fill(Qt::black);
            b.grid.drawn = 0;
            r.Start();
            b.Paint(b.Cell(b.grid.GetTopRow() + 1, 2)); // the press's cell, as the drag paints it
            for (const GXRect& region : regions)
                if (!region.IsEmpty())
                    b.Paint(region);
            r.Stop();
            repainted = benchside::ImageDigest(b.image);
        };
        const benchside::Span sp = benchside::TimeSide(repaint, p);
        if (!o.Error().empty() || repainted != dragImage) {
            state.SkipWithError(o.Error().empty() ? "the regions repainted are not what the drag painted"
                                                  : o.Error().c_str());
            break;
        }
        times.Add(so, sp);
    }
    times.Report(state);
    state.counters["cells_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_DragSelectRepaintAgainstRepaintingTheRegions)->Unit(benchmark::kMillisecond)->Iterations(9);

// The whole visible grid repainted once per move, what a selection without changed-cell redraw does:
// our drag over it (a ratio below 1 where the drag repaints less).
void BM_DragSelectRepaintAgainstWholeGridPerMove(benchmark::State& state)
{
    Bench& b = B();
    std::vector<GXRect> regions;
    const std::size_t moves = b.Path().size();
    // A whole grid painted once a move, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, static_cast<double>(moves)));
    benchside::Compare(
        state, times, [&](benchside::Run& r) { GridDrag(r, regions); },
        [&](benchside::Run& r) {
            b.grid.drawn = 0;
            r.Start();
            for (std::size_t i = 0; i < moves; ++i)
                b.Paint(b.wnd.GetClientRect());
            r.Stop();
            // Every move painted every visible cell.
            if (b.grid.drawn < static_cast<long long>(moves) * 100)
                r.Fail("the whole grid was not painted for every move");
        });
    times.Report(state);
}
BENCHMARK(BM_DragSelectRepaintAgainstWholeGridPerMove)->Unit(benchmark::kMillisecond)->Iterations(9);

// The same drag in a QTableView: the values the grid holds, the same window size, the selection's
// first cell and the same moves from cell to cell (rows relative to the top row, columns 2 to 14).
class Values : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return 1000000; }
    int columnCount(const QModelIndex& = {}) const override { return 20; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const ROWCOL r = static_cast<ROWCOL>(index.row() + 1), c = static_cast<ROWCOL>(index.column() + 1);
        if (role != Qt::DisplayRole || r < 400000 || r >= 400060)
            return {};
        return QString::number(r * 7 + c);
    }
};

struct PaintCounter : QObject {
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_DragSelectRepaintAgainstTableView(benchmark::State& state)
{
    App();
    Values model;
    QTableView view;
    // Rows and columns as high and wide as the grid's, so that the same cells are on the screen.
    const GXRect cell = B().Cell(B().grid.GetTopRow() + 1, 2);
    view.verticalHeader()->setMinimumSectionSize(1);
    view.verticalHeader()->setDefaultSectionSize(cell.Height());
    view.horizontalHeader()->setMinimumSectionSize(1);
    view.horizontalHeader()->setDefaultSectionSize(cell.Width());
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectItems);
    // The grid's drag reaches column 14, past its 1,280 pixels: the view is as wide as it takes to
    // show that column, so that the drag stays inside it and never scrolls.
    view.resize(1280 + 2 * cell.Width(), 800);
    view.show();
    view.scrollTo(model.index(400000 - 1, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int top = view.rowAt(0);
    QWidget* viewport = view.viewport();
    auto centre = [&](int row, int col) { return view.visualRect(model.index(row, col)).center(); };
    std::vector<QPoint> path;
    for (int i = 1; i <= 40; ++i)
        path.push_back(centre(top + i, 1 + std::min(i / 3, 12)));
    for (int i = 39; i >= 20; --i)
        path.push_back(centre(top + i, 13));
    const QPoint start = centre(top + 1, 1);
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents(); // delivers the repaint the view asked for
    };
    long long paints = 0;
    std::vector<GXRect> regions;
    // A view's drag of 60 moves, each repainted, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 60.0));
    benchside::Compare(
        state, times, [&](benchside::Run& r) { GridDrag(r, regions); },
        [&](benchside::Run& r) {
            view.clearSelection();
            QApplication::processEvents();
            counter.paints = 0;
            r.Start();
            send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            for (const QPoint& at : path)
                send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
            r.Stop();
            paints = counter.paints;
            if (view.selectionModel()->selectedIndexes().size() != 20 * 13 || paints == 0)
                r.Fail("the view did not select the range");
        });
    viewport->removeEventFilter(&counter);
    times.Report(state);
    state.counters["paint_events"] = static_cast<double>(paints);
}
BENCHMARK(BM_DragSelectRepaintAgainstTableView)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
