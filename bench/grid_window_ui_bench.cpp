// The grid window over 1,000,000 x 20 generated values: opening it (construct, initialize, counts,
// first paint) and 200 page-downs, each painted into a 1280 x 800 image through the drawing
// context; beside the same work by a plain QTableView over the same values, size and font, timed in
// the same iteration. Both sides start at the first row of a fresh (opening) or the same (paging)
// window and paint into their own image; both must show rows further down after paging. Counters:
// milliseconds (an open, or one page), the first iteration (cold) and the median of the others with
// their ratios (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "bench/side_by_side.h"
#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

constexpr ROWCOL kRows = 1000000, kCols = 20;
constexpr int kWidth = 1280, kHeight = 800;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_window_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

void PaintGrid(CDemoGrid& grid, QImage& image)
{
    QPainter painter(&image);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    grid.OnGridDraw(dc);
}

class Model : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(kRows); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(kCols); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QString::fromStdString(CDemoGrid::ValueAt(static_cast<ROWCOL>(index.row() + 1),
                                                         static_cast<ROWCOL>(index.column() + 1)));
    }
};

// The grid's standard font as Qt sees it, so both draw the same glyphs.
QFont GridFont()
{
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    return font;
}

void SetUpView(QTableView& view, Model& model)
{
    view.setFont(GridFont());
    view.verticalHeader()->setDefaultSectionSize(18);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
}

void BM_OpenGridAgainstTableView(benchmark::State& state)
{
    App();
    QImage image(kWidth, kHeight, QImage::Format_RGB32), viewImage(kWidth, kHeight, QImage::Format_RGB32);
    Model model;
    // A window's pixels rendered, 4 bytes each.
    benchside::SideBySide times(benchside::FloorMs(4.0 * kWidth * kHeight));
    auto ours = [&](benchside::Run& r) {
        {
            CDemoGrid grid;
            grid.Setup(kRows, kCols, kWidth, kHeight);
            grid.SetCurrentCell(1, 1, 0);
            PaintGrid(grid, image);
            benchmark::DoNotOptimize(image.bits());
            if (grid.GetRowCount() != kRows || grid.GetTopRow() != 1)
                r.Fail("the grid did not open at its first row");
        }
    };
    auto base = [&](benchside::Run& r) {
        QTableView view;
        SetUpView(view, model);
        view.render(&viewImage);
        benchmark::DoNotOptimize(viewImage.bits());
        if (view.model()->rowCount() != static_cast<int>(kRows) || view.rowAt(0) != 0)
            r.Fail("the view did not open at its first row");
    };
    benchside::Compare(state, times, ours, base);
    times.Report(state);
}
BENCHMARK(BM_OpenGridAgainstTableView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageDownGridAgainstTableView(benchmark::State& state)
{
    App();
    constexpr int kPages = 200;
    QImage image(kWidth, kHeight, QImage::Format_RGB32), viewImage(kWidth, kHeight, QImage::Format_RGB32);
    CDemoGrid grid;
    grid.Setup(kRows, kCols, kWidth, kHeight);
    grid.SetCurrentCell(1, 1, 0);
    PaintGrid(grid, image);
    Model model;
    QTableView view;
    SetUpView(view, model);
    view.render(&viewImage);
    // A page's pixels rendered, 4 bytes each, for every page (the times are of all the pages).
    benchside::SideBySide times(benchside::FloorMs(4.0 * kWidth * kHeight * kPages));
    // Each side shows rows further down: at least a row a page.
    auto ours = [&](benchside::Run& r) {
        for (int i = 0; i < kPages; ++i) {
            grid.MoveCurrentCell(GX_MOSTBOTTOM_PAGE);
            PaintGrid(grid, image);
        }
        r.Stop();
        if (grid.GetTopRow() < static_cast<ROWCOL>(kPages))
            r.Fail("the grid did not page down");
        grid.SetTopRow(1, 0);
        grid.SetCurrentCell(1, 1, 0);
    };
    auto base = [&](benchside::Run& r) {
        for (int i = 0; i < kPages; ++i) {
            QScrollBar* bar = view.verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            view.render(&viewImage);
        }
        r.Stop();
        if (view.verticalScrollBar()->value() < kPages)
            r.Fail("the view did not page down");
        view.verticalScrollBar()->setValue(0);
    };
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            ours(r);
        },
        [&](benchside::Run& r) {
            r.Start();
            base(r);
        });
    times.Report(state);
}
BENCHMARK(BM_PageDownGridAgainstTableView)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
