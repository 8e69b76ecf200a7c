// Pasting 100,000 rows of 5 cells (about 3 MB of clipboard text) into a shown grid window through
// its paste command: the text on the application's clipboard, Ctrl+V pressed on the window, undo on,
// the window repainted afterwards. Beside it, in the same iteration, the same clipboard text read and
// split into a QStandardItemModel (one item per field) that a shown QTableView then takes and paints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <memory>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_grid_wnd.h"

namespace {

constexpr ROWCOL kRows = 100000, kCols = 5;
using Clock = std::chrono::steady_clock;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_paste_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

std::string Value(ROWCOL r, ROWCOL c)
{
    return std::to_string((r * 7 + c * 13) % 1000) + "." + std::to_string(c);
}

// The clipboard text as the grid's copy writes it: TAB between cells, CR LF after every row.
const QString& ClipboardText()
{
    static const QString text = [] {
        std::string t;
        for (ROWCOL r = 1; r <= kRows; ++r) {
            for (ROWCOL c = 1; c <= kCols; ++c) {
                if (c > 1)
                    t += '\t';
                t += Value(r, c);
            }
            t += "\r\n";
        }
        return QString::fromStdString(t);
    }();
    return text;
}

// One paste through the grid window's command; answers its milliseconds.
double PasteIntoGrid(benchmark::State& state)
{
    auto grid = std::make_unique<CGXGridWnd>();
    grid->resize(1280, 800);
    grid->Initialize();
    grid->SetRowCount(1, 0);
    grid->SetColCount(kCols, 0);
    grid->GetParam()->EmptyUndoList();
    grid->show();
    grid->SetCurrentCell(1, 1, 0);
    QApplication::processEvents();
    const auto t0 = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
    QApplication::sendEvent(grid.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, "\x16");
    QApplication::sendEvent(grid.get(), &release);
    QApplication::processEvents();
    const auto t1 = Clock::now();
    if (grid->GetRowCount() != kRows || grid->GetValueRowCol(kRows, kCols) != Value(kRows, kCols) ||
        grid->GetParam()->GetUndoList().empty())
        state.SkipWithError("the paste did not fill the grid as one undo step");
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The same clipboard text split into a QStandardItemModel that a shown view then takes and paints.
double FillModel(benchmark::State& state)
{
    auto model = std::make_unique<QStandardItemModel>(1, kCols);
    auto view = std::make_unique<QTableView>();
    view->resize(1280, 800);
    view->show();
    QApplication::processEvents();
    const auto t0 = Clock::now();
    const QString text = QApplication::clipboard()->text();
    model->setRowCount(static_cast<int>(text.count(u'\n'))); // grown once, as the paste grows the grid
    int row = 0, col = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\t' && c != u'\r' && c != u'\n')
            continue;
        model->setItem(row, col, new QStandardItem(text.mid(start, i - start)));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        if (c == u'\t') {
            ++col;
        } else {
            ++row;
            col = 0;
        }
        start = i + 1;
    }
    view->setModel(model.get());
    QApplication::processEvents();
    const auto t1 = Clock::now();
    if (model->rowCount() != static_cast<int>(kRows) ||
        model->item(kRows - 1, kCols - 1)->text().toStdString() != Value(kRows, kCols))
        state.SkipWithError("the model was not filled");
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Both in every iteration, one after the other, so that a busy machine slows both alike; the
// counters give both times in milliseconds and their ratio.
void BM_GridPasteAgainstStandardItemModel(benchmark::State& state)
{
    App();
    QApplication::clipboard()->setText(ClipboardText());
    double gridMs = 0, modelMs = 0;
    for (auto _ : state) {
        gridMs += PasteIntoGrid(state);
        modelMs += FillModel(state);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["grid_ms"] = gridMs / n;
    state.counters["model_ms"] = modelMs / n;
    state.counters["ratio"] = gridMs / modelMs;
}
BENCHMARK(BM_GridPasteAgainstStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
