// Pasting 100,000 rows of 5 cells (about 3 MB of clipboard text) into a shown grid window through
// its paste command: the text on the application's clipboard, Ctrl+V pressed on the window, undo on,
// the window repainted afterwards. Beside it, in the same run, the same clipboard text read and split
// into a QStandardItemModel (one item per field) that a shown QTableView then takes and paints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_grid_wnd.h"

namespace {

constexpr ROWCOL kRows = 100000, kCols = 5;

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

void BM_GridPasteCommand(benchmark::State& state)
{
    App();
    QApplication::clipboard()->setText(ClipboardText());
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<CGXGridWnd>();
        grid->resize(1280, 800);
        grid->Initialize();
        grid->SetRowCount(1, 0);
        grid->SetColCount(kCols, 0);
        grid->GetParam()->EmptyUndoList();
        grid->show();
        grid->SetCurrentCell(1, 1, 0);
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
        QApplication::sendEvent(grid.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, "\x16");
        QApplication::sendEvent(grid.get(), &release);
        QApplication::processEvents();
        state.PauseTiming();
        if (grid->GetRowCount() != kRows || grid->GetValueRowCol(kRows, kCols) != Value(kRows, kCols) ||
            grid->GetParam()->GetUndoList().empty())
            state.SkipWithError("the paste did not fill the grid as one undo step");
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridPasteCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StandardItemModelFromClipboard(benchmark::State& state)
{
    App();
    QApplication::clipboard()->setText(ClipboardText());
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<QStandardItemModel>(1, kCols);
        auto view = std::make_unique<QTableView>();
        view->resize(1280, 800);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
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
        state.PauseTiming();
        if (model->rowCount() != static_cast<int>(kRows) ||
            model->item(kRows - 1, kCols - 1)->text().toStdString() != Value(kRows, kCols))
            state.SkipWithError("the model was not filled");
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StandardItemModelFromClipboard)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
