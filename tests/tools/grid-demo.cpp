// grid-demo ROWS COLS [--at ROW COL] [--type TEXT] [--insert-rows AT COUNT] [--remove-rows FIRST LAST]
// [--shot FILE.png] [--pdf FILE.pdf]: a grid window of generated values. --at makes a cell current
// (scrolled into view), --type types text into it; --insert-rows and --remove-rows change the rows
// as undoable actions (Ctrl+Z or Alt+Backspace undoes, Ctrl+R or Ctrl+Backspace redoes).
// --fill-slowly MS fills column 1 with row numbers as one long operation of about MS milliseconds
// once the window shows; ESC asks whether to stop it (Retry undoes what was filled).
// --cell-kinds puts a spin, a password, a hot-spot, a scroll-bar, a masked, a progress-bar, two
// combo-box, a tabbed combo, a check-list and a window combo cell into column 2 of rows 1 to 11
// (their names in column 1).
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
#include <iostream>
#include <string>

#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

void ShowCellKinds(CDemoGrid& grid)
{
    struct Kind {
        const char* name;
        unsigned control;
        const char* value;
    } kinds[] = {
        {"Spin 0..10, wraps", 52519, "7"},
        {"Password", 52537, "secret"},
        {"Hot spot", 52518, "click the corner"},
        {"Scroll bar", 52521, "a long text that wraps over lines"},
        {"Masked phone", 52535, "5551234567"},
        {"Progress 0..100", 52536, "65"},
        {"Combo, text-fit", 52527, "Green"},
        {"Combo, shows choice", 52531, "3"},
        {"Tabbed combo", 52541, "2"},
        {"Check list", 52542, "5"},
        {"Window drop-down list", 52529, "Blue"},
    };
    grid.SetColWidth(1, 1, 140);
    grid.SetColWidth(2, 2, 200);
    ROWCOL row = 1;
    for (const Kind& k : kinds) {
        CGXStyle name;
        name.SetValue(k.name);
        grid.SetStyleRange(CGXRange(row, 1, row, 1), name, gxOverride, 0);
        CGXStyle style;
        style.SetControl(k.control).SetValue(k.value);
        switch (k.control) {
        case 52519:
            style.SetUserAttribute(51014, "0").SetUserAttribute(51015, "10").SetUserAttribute(51016, "1");
            break;
        case 52521:
            style.SetWrapText(true);
            grid.SetRowHeight(row, row, 40);
            break;
        case 52535:
            style.SetUserAttribute(51023, "(###) ###-####");
            break;
        case 52527:
        case 52529:
        case 52531:
            style.SetChoiceList("Red\nGreen\nBlue");
            break;
        case 52541:
            style.SetChoiceList("Fruit\tCode\tColour\napple\t1\tred\nbanana\t2\tyellow\ncherry\t3\tdark red");
            style.SetUserAttribute(51028, "1").SetUserAttribute(51029, "0").SetUserAttribute(51031, "1");
            break;
        case 52542:
            style.SetChoiceList("Options\nLeq\nLmax\nLmin\nPeak");
            break;
        case 52536:
            style.SetUserAttribute(51025, "0")
                .SetUserAttribute(51026, "100")
                .SetUserAttribute(51027, "%ld%%");
            style.SetTextColor(0x00C08000).SetInterior(CGXBrush().SetColor(0x00FFFFFF));
            break;
        default:
            break;
        }
        grid.SetStyleRange(CGXRange(row, 2, row, 2), style, gxOverride, 0);
        ++row;
    }
}

} // namespace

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
    const bool cellKinds =
        std::any_of(argv + 3, argv + argc, [](const char* a) { return std::strcmp(a, "--cell-kinds") == 0; });
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--shot") == 0)
            shot = argv[i + 1];
        else if (std::strcmp(argv[i], "--pdf") == 0)
            pdf = argv[i + 1];
        else if (std::strcmp(argv[i], "--type") == 0)
            type = argv[i + 1];
        else if (std::strcmp(argv[i], "--cell-kinds") == 0)
            --i; // takes no value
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
    if (cellKinds)
        ShowCellKinds(grid);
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
    if (fillMs > 0)
        QTimer::singleShot(300, [&grid, fillMs] { grid.FillSlowly(fillMs); });
    if (!shot.empty()) {
        app.processEvents();
        return grid.grab().save(QString::fromStdString(shot), "PNG") ? 0 : 1;
    }
    return app.exec();
}
