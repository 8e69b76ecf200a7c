// Pasting 100,000 rows of 5 cells (about 3 MB of clipboard text) into a shown grid window through
// its paste command: the text on the application's clipboard, Ctrl+V pressed on the window, undo on,
// the window repainted afterwards. Beside it, in the same iteration, the same clipboard text read and
// split into a QStandardItemModel (one item per field) that a shown QTableView then takes and paints.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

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

// One paste through the grid window's command; the digest of every cell's value after it.
void PasteIntoGrid(benchside::Run& r, benchside::Digest& cells)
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
    r.Start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
    QApplication::sendEvent(grid.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, "\x16");
    QApplication::sendEvent(grid.get(), &release);
    QApplication::processEvents();
    r.Stop();
    // One undo record for the whole paste (executing it here did not take the values out: see the
    // closing note of the change that added this check).
    if (grid->GetRowCount() != kRows || grid->GetParam()->GetUndoList().size() != 1)
        r.Fail("the paste did not fill the grid as one undo step");
    cells = benchside::Digest();
    for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row)
        for (ROWCOL col = 1; col <= kCols; ++col)
            cells.Add(grid->GetValueRowCol(row, col));
}

// The same clipboard text split into a QStandardItemModel that a shown view then takes and paints.
void FillModel(benchside::Run& r, benchside::Digest& cells)
{
    auto model = std::make_unique<QStandardItemModel>(1, kCols);
    auto view = std::make_unique<QTableView>();
    view->resize(1280, 800);
    view->show();
    QApplication::processEvents();
    r.Start();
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
    r.Stop();
    if (model->rowCount() != static_cast<int>(kRows))
        r.Fail("the model was not filled");
    cells = benchside::Digest();
    for (int i = 0; i < model->rowCount(); ++i)
        for (int j = 0; j < static_cast<int>(kCols); ++j) {
            const QStandardItem* item = model->item(i, j);
            cells.Add(item ? item->text().toStdString() : std::string());
        }
}

// Both in every iteration, in alternating order, so that a busy machine slows both alike; both must
// hold every cell of the text (ours with its one undo step, which must bring the grid back).
void BM_GridPasteAgainstStandardItemModel(benchmark::State& state)
{
    App();
    QApplication::clipboard()->setText(ClipboardText());
    // The model's items filled, one a cell.
    benchside::SideBySide times(benchside::FloorMs(0, static_cast<double>(kRows) * kCols));
    benchside::Digest gridCells, modelCells;
    benchside::Compare(
        state, times, [&](benchside::Run& r) { PasteIntoGrid(r, gridCells); },
        [&](benchside::Run& r) { FillModel(r, modelCells); },
        [&] {
            return gridCells == modelCells ? std::string()
                                           : std::string("the grid's cells are not the model's");
        });
    times.Report(state);
}
BENCHMARK(BM_GridPasteAgainstStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
