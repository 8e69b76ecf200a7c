// The grid window over 1,000,000 x 20 generated values: opening it (construct, initialize, counts,
// first paint) and 200 page-downs, each painted into a 1280 x 800 image through the drawing
// context; beside the same work by a plain QTableView over the same values, size and font.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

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

void BM_GridOpen(benchmark::State& state)
{
    App();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        CDemoGrid grid;
        grid.Setup(kRows, kCols, kWidth, kHeight);
        grid.SetCurrentCell(1, 1, 0);
        PaintGrid(grid, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GridOpen)->Unit(benchmark::kMillisecond);

void BM_TableViewOpen(benchmark::State& state)
{
    App();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    Model model;
    for (auto _ : state) {
        QTableView view;
        view.setFont(GridFont());
        view.verticalHeader()->setDefaultSectionSize(18);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.setModel(&model);
        view.resize(kWidth, kHeight);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_TableViewOpen)->Unit(benchmark::kMillisecond);

void BM_GridPageDown(benchmark::State& state)
{
    App();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CDemoGrid grid;
    grid.Setup(kRows, kCols, kWidth, kHeight);
    grid.SetCurrentCell(1, 1, 0);
    PaintGrid(grid, image);
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            grid.MoveCurrentCell(GX_MOSTBOTTOM_PAGE);
            PaintGrid(grid, image);
        }
        state.PauseTiming();
        grid.SetTopRow(1, 0);
        grid.SetCurrentCell(1, 1, 0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    // A rate over thousandths of the pages, inverted: milliseconds (of CPU time) per page.
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200 / 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);

void BM_TableViewPageDown(benchmark::State& state)
{
    App();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    Model model;
    QTableView view;
    view.setFont(GridFont());
    view.verticalHeader()->setDefaultSectionSize(18);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.render(&image);
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QScrollBar* bar = view.verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            view.render(&image);
        }
        state.PauseTiming();
        view.verticalScrollBar()->setValue(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    // A rate over thousandths of the pages, inverted: milliseconds (of CPU time) per page.
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200 / 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TableViewPageDown)->Unit(benchmark::kMillisecond);

} // namespace
