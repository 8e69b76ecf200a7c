// grid-demo ROWS COLS [--at ROW COL] [--type TEXT] [--insert-rows AT COUNT] [--remove-rows FIRST LAST]
// [--shot FILE.png] [--pdf FILE.pdf]: a grid window of generated values. --at makes a cell current
// (scrolled into view), --type types text into it; --insert-rows and --remove-rows change the rows
// as undoable actions (Ctrl+Z or Alt+Backspace undoes, Ctrl+R or Ctrl+Backspace redoes).
// --fill-slowly MS fills column 1 with row numbers as one long operation of about MS milliseconds
// once the window shows; ESC asks whether to stop it (Retry undoes what was filled).
// --value ROW COL TEXT stores a text into a cell (repeatable); --find or --replace opens the find
// or replace dialog once the window shows (given both, the second follows 1.5 s after the first).
// With --shot the window is drawn once into the PNG file and the program ends; with --pdf the
// first page of cells is drawn into a PDF through the drawing context and the program ends.
#include <QApplication>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"
#include "tests/tools/grid_demo_grid.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: grid-demo ROWS COLS [--shot FILE.png] [--pdf FILE.pdf]\n";
        return 2;
    }
    const unsigned long rows = std::strtoul(argv[1], nullptr, 10), cols = std::strtoul(argv[2], nullptr, 10);
    std::string shot, pdf, type;
    unsigned long atRow = 1, atCol = 1;
    unsigned long insertAt = 0, insertCount = 0, removeFirst = 0, removeLast = 0, fillMs = 0;
    std::vector<std::tuple<unsigned long, unsigned long, std::string>> values;
    std::vector<int> dialogs; // 1 find, 2 replace, in the order asked

    for (int i = 3; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--find") == 0 || std::strcmp(argv[i], "--replace") == 0) {
            dialogs.push_back(std::strcmp(argv[i], "--find") == 0 ? 1 : 2);
            --i;
        } else if (i + 1 >= argc)
            break;
        else if (std::strcmp(argv[i], "--shot") == 0)
            shot = argv[i + 1];
        else if (std::strcmp(argv[i], "--pdf") == 0)
            pdf = argv[i + 1];
        else if (std::strcmp(argv[i], "--type") == 0)
            type = argv[i + 1];
        else if (std::strcmp(argv[i], "--fill-slowly") == 0)
            fillMs = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--insert-rows") == 0 && i + 2 < argc) {
            insertAt = std::strtoul(argv[i + 1], nullptr, 10);
            insertCount = std::strtoul(argv[i + 2], nullptr, 10);
            ++i;
        } else if (std::strcmp(argv[i], "--remove-rows") == 0 && i + 2 < argc) {
            removeFirst = std::strtoul(argv[i + 1], nullptr, 10);
            removeLast = std::strtoul(argv[i + 2], nullptr, 10);
            ++i;
        } else if (std::strcmp(argv[i], "--value") == 0 && i + 3 < argc) {
            values.emplace_back(std::strtoul(argv[i + 1], nullptr, 10), std::strtoul(argv[i + 2], nullptr, 10),
                                argv[i + 3]);
            i += 2;
        } else if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            atRow = std::strtoul(argv[i + 1], nullptr, 10);
            atCol = std::strtoul(argv[i + 2], nullptr, 10);
            ++i;
        }
    }
    platform::QtPrompts prompts; // the grid's warnings as message boxes
    platform::ScopedPrompts usePrompts(prompts);
    GXInit(1536, 0, 0);
    CDemoGrid grid;
    grid.setWindowTitle("grid-demo");
    grid.Setup(static_cast<ROWCOL>(rows), static_cast<ROWCOL>(cols), 900, 600);
    if (insertCount > 0)
        grid.InsertRows(static_cast<ROWCOL>(insertAt), static_cast<ROWCOL>(insertCount));
    if (removeFirst > 0)
        grid.RemoveRows(static_cast<ROWCOL>(removeFirst), static_cast<ROWCOL>(removeLast));
    for (const auto& [row, col, text] : values)
        grid.SetValueRange(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(col), static_cast<ROWCOL>(row),
                                    static_cast<ROWCOL>(col)),
                           text);
    if (!values.empty()) {
        grid.GetParam()->EmptyUndoList();
        grid.GetParam()->EmptyRedoList();
    }
    grid.SetCurrentCell(static_cast<ROWCOL>(atRow), static_cast<ROWCOL>(atCol), GX_SCROLLINVIEW);
    if (!pdf.empty()) {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(96);
        platform::PainterContext dc(writer);
        grid.OnDrawTopLeftBottomRight(0, 0, 20, std::min<ROWCOL>(6, static_cast<ROWCOL>(cols)), dc);
        return 0;
    }
    grid.show();
    grid.activateWindow();
    grid.setFocus();
    app.processEvents();
    for (char c : type) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, &key);
        app.processEvents();
    }
    // Each dialog 1.5 s after the one before, however long the start took.
    std::function<void(std::size_t)> openDialog = [&](std::size_t i) {
        grid.OnShowFindReplaceDialog(dialogs[i] == 1);
        if (i + 1 < dialogs.size())
            QTimer::singleShot(1500, [&openDialog, i] { openDialog(i + 1); });
    };
    if (!dialogs.empty())
        QTimer::singleShot(200, [&openDialog] { openDialog(0); });
    if (fillMs > 0)
        QTimer::singleShot(300, [&grid, fillMs] { grid.FillSlowly(fillMs); });
    if (!shot.empty()) {
        app.processEvents();
        return grid.grab().save(QString::fromStdString(shot), "PNG") ? 0 : 1;
    }
    return app.exec();
}
