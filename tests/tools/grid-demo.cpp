// grid-demo ROWS COLS [--at ROW COL] [--type TEXT] [--insert-rows AT COUNT] [--remove-rows FIRST LAST]
// [--shot FILE.png] [--pdf FILE.pdf]: a grid window of generated values. --at makes a cell current
// (scrolled into view), --type types text into it; --insert-rows and --remove-rows change the rows
// as undoable actions (Ctrl+Z or Alt+Backspace undoes, Ctrl+R or Ctrl+Backspace redoes).
// --fill-slowly MS fills column 1 with row numbers as one long operation of about MS milliseconds
// once the window shows; ESC asks whether to stop it (Retry undoes what was filled).
// --cell-kinds puts a spin, a password, a hot-spot, a scroll-bar, a masked, a progress-bar, a check
// box, a radio-button, a list-box, a push-button, two combo-box, a tabbed combo, a check-list and a
// window combo, a date/time, a time, a tabbed window combo and a money cell into column 2 of rows 1
// to 19 (their names in column 1).
// --copy TOP LEFT BOTTOM RIGHT FILE selects the block, presses Ctrl+C and writes the clipboard's text
// to FILE; --paste ROW COL FILE puts FILE's text on the clipboard, makes the cell current and
// presses Ctrl+V (both once the window shows).
// --value ROW COL TEXT stores a text into a cell (repeatable); --find or --replace opens the find
// or replace dialog once the window shows (given both, the second follows 1.5 s after the first).
// --fill-handle shows the selection frame with its fill handle (dragging it fills values);
// --report FILE writes, twice a second, the window's cell layout (client pixels of the cells a
// mouse script needs, and the window's client origin on the screen), the selection, column widths and the first values of columns 1 and 2.
// With --shot the window is drawn once into the PNG file and the program ends; with --pdf the
// first page of cells is drawn into a PDF through the drawing context and the program ends.
// --print-pdf FILE prints the whole grid through the print loop into a PDF file (A4, the page
// header "Grid demo", page order --page-order N) and ends; --labels fills the cells with
// "R<row>C<col>".
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QPrinter>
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

#include "grid/engine/gx_properties.h"
#include "platform/print_info.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/print_loop.h"
#include "platform/qt/qt_prompts.h"
#include "tests/tools/grid_demo_grid.h"
#include "tests/tools/tool_options.h"

namespace {

// The grid's print entry points as a print loop's client.
class GridPrintClient : public platform::PrintClient {
public:
    explicit GridPrintClient(CDemoGrid& grid) : m_grid(grid) {}
    void OnBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info) override
    {
        m_grid.OnGridBeginPrinting(dc, info);
    }
    void OnPrepareDC(platform::DrawingContext& dc, platform::PrintInfo* info) override
    {
        m_grid.OnPrepareDC(dc, info != nullptr);
    }
    void OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info) override { m_grid.OnGridPrint(dc, info); }
    void OnEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info) override
    {
        m_grid.OnGridEndPrinting(dc, info);
    }

private:
    CDemoGrid& m_grid;
};

void ShowCellKinds(CDemoGrid& grid)
{
    struct Kind {
        const char* name;
        unsigned control;
        const char* value;
    } kinds[] = {
        {"Spin 0..10, wraps", 52519, "7"},     {"Password", 52537, "secret"},
        {"Hot spot", 52518, "click the corner"}, {"Scroll bar", 52521, "a long text that wraps over lines"},
        {"Masked phone", 52535, "5551234567"},  {"Progress 0..100", 52536, "65"},
        {"Check box", 52523, "1"},              {"Radio buttons", 52515, "1"},
        {"List box", 52522, "Beta"},            {"Push button", 52514, ""},
        {"Combo, text-fit", 52527, "Green"},
        {"Combo, shows choice", 52531, "3"},
        {"Tabbed combo", 52541, "2"},
        {"Check list", 52542, "5"},
        {"Window drop-down list", 52529, "Blue"},
        {"Date/time, calendar", 52543, "36965.6041666667"},
        {"Time, spin", 52544, "0.6041666667"},
        {"Tabbed window list", 52540, "3"},
        {"Money, calculator", 52545, "1234.5"},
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
        case 52523:
            style.SetChoiceList("Checked");
            break;
        case 52515:
            style.SetChoiceList("Alpha\nBeta\nGamma");
            grid.SetRowHeight(row, row, 48);
            break;
        case 52522:
            style.SetChoiceList("Alpha\nBeta\nGamma\nDelta");
            grid.SetRowHeight(row, row, 36);
            break;
        case 52514:
            style.SetChoiceList("Press me");
            break;
        case 52527:
        case 52529:
        case 52531:
            style.SetChoiceList("Red\nGreen\nBlue");
            break;
        case 52540:
        case 52541:
            style.SetChoiceList("Fruit\tCode\tColour\napple\t1\tred\nbanana\t2\tyellow\ncherry\t3\tdark red");
            style.SetUserAttribute(51028, "1").SetUserAttribute(51029, "0").SetUserAttribute(51031, "1");
            break;
        case 52545:
            style.SetUserAttribute(51046, "11 1");
            break;
        case 52542:
            style.SetChoiceList("Options\nLeq\nLmax\nLmin\nPeak");
            break;
        case 52543:
            style.SetUserAttribute(51038, "3").SetUserAttribute(51039, "ddd d MMM yyyy HH:mm");
            break;
        case 52544:
            style.SetUserAttribute(51038, "0");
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

// The layout and state a mouse script reads (see --report).
static void WriteReport(CDemoGrid& grid, const std::string& file)
{
    const QPoint origin = grid.mapToGlobal(QPoint(0, 0));
    std::string out = "origin " + std::to_string(origin.x()) + " " + std::to_string(origin.y()) + "\n";
    auto rect = [&](const char* name, ROWCOL row, ROWCOL col) {
        const GXRect r = grid.CalcRectFromRowColEx(row, col, row, col);
        out += std::string(name) + " " + std::to_string(row) + " " + std::to_string(col) + " " +
               std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom) + "\n";
    };
    for (ROWCOL row = 0; row <= 12; ++row)
        for (ROWCOL col = 0; col <= 4; ++col)
            rect("cell", row, col);
    for (const CGXRange& r : grid.GetParam()->m_selRects)
        out += "selection " + std::to_string(r.rtType) + " " + std::to_string(r.top) + " " + std::to_string(r.left) +
               " " + std::to_string(r.bottom) + " " + std::to_string(r.right) + "\n";
    for (ROWCOL col = 1; col <= 4; ++col)
        out += "width " + std::to_string(col) + " " + std::to_string(grid.GetColWidth(col)) + "\n";
    for (ROWCOL row = 1; row <= 12; ++row)
        out += "value " + std::to_string(row) + " " + grid.GetValueRowCol(row, 1) + " " + grid.GetValueRowCol(row, 2) +
               "\n";
    QFile f(QString::fromStdString(file + ".tmp"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(out.data(), static_cast<qint64>(out.size()));
        f.close();
        QFile::remove(QString::fromStdString(file));
        f.rename(QString::fromStdString(file));
    }
}

int main(int argc, char** argv)
{
    static const char kUsage[] =
        "usage: grid-demo ROWS COLS [--shot FILE.png] [--pdf FILE.pdf] [--print-pdf FILE.pdf] [--page-order N]\n"
        "                 [--type KIND] [--labels] [--cell-kinds] [--fill-handle] [--report FILE]\n"
        "                 [--fill-slowly MS] [--insert-rows AT COUNT] [--remove-rows FIRST LAST]\n"
        "                 [--copy TOP LEFT BOTTOM RIGHT FILE] [--paste ROW COL FILE] [--value ROW COL TEXT]...\n"
        "                 [--at ROW COL] [--find] [--replace]\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage,
                                              {{"--shot", 1}, {"--pdf", 1}, {"--print-pdf", 1}, {"--page-order", 1},
                                               {"--type", 1}, {"--labels"}, {"--cell-kinds"}, {"--fill-handle"},
                                               {"--report", 1}, {"--fill-slowly", 1}, {"--insert-rows", 2},
                                               {"--remove-rows", 2}, {"--copy", 5}, {"--paste", 3}, {"--value", 3},
                                               {"--at", 2}, {"--find"}, {"--replace"}},
                                              tooloptions::kQt);
        status >= 0)
        return status;
    QApplication app(argc, argv);
    if (argc < 3)
        return tooloptions::Usage(kUsage);
    const unsigned long rows = std::strtoul(argv[1], nullptr, 10), cols = std::strtoul(argv[2], nullptr, 10);
    std::string shot, pdf, printPdf, type;
    int pageOrder = 0;
    unsigned long atRow = 1, atCol = 1;
    unsigned long copyBlock[4] = {0, 0, 0, 0}, pasteAt[2] = {0, 0};
    std::string copyFile, pasteFile;
    unsigned long insertAt = 0, insertCount = 0, removeFirst = 0, removeLast = 0, fillMs = 0;
    const bool cellKinds = std::any_of(argv + 3, argv + argc, [](const char* a) { return std::strcmp(a, "--cell-kinds") == 0; });
    const bool labels = std::any_of(argv + 3, argv + argc, [](const char* a) { return std::strcmp(a, "--labels") == 0; });

    const bool fillHandle = std::any_of(argv + 3, argv + argc, [](const char* a) { return std::strcmp(a, "--fill-handle") == 0; });
    std::string reportFile;
    std::vector<std::tuple<unsigned long, unsigned long, std::string>> values;
    std::vector<int> dialogs; // 1 find, 2 replace, in the order asked

    for (int i = 3; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--find") == 0 || std::strcmp(argv[i], "--replace") == 0) {
            dialogs.push_back(std::strcmp(argv[i], "--find") == 0 ? 1 : 2);
            --i;
        } else if (std::strcmp(argv[i], "--labels") == 0 || std::strcmp(argv[i], "--cell-kinds") == 0) {
            --i; // takes no value
        } else if (i + 1 >= argc)
            break;
        else if (std::strcmp(argv[i], "--print-pdf") == 0)
            printPdf = argv[i + 1];
        else if (std::strcmp(argv[i], "--page-order") == 0)
            pageOrder = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--shot") == 0)
            shot = argv[i + 1];
        else if (std::strcmp(argv[i], "--pdf") == 0)
            pdf = argv[i + 1];
        else if (std::strcmp(argv[i], "--type") == 0)
            type = argv[i + 1];
        else if (std::strcmp(argv[i], "--cell-kinds") == 0 || std::strcmp(argv[i], "--fill-handle") == 0)
            --i; // takes no value
        else if (std::strcmp(argv[i], "--report") == 0)
            reportFile = argv[i + 1];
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
        } else if (std::strcmp(argv[i], "--copy") == 0 && i + 5 < argc) {
            for (int k = 0; k < 4; ++k)
                copyBlock[k] = std::strtoul(argv[i + 1 + k], nullptr, 10);
            copyFile = argv[i + 5];
            i += 4;
        } else if (std::strcmp(argv[i], "--paste") == 0 && i + 3 < argc) {
            pasteAt[0] = std::strtoul(argv[i + 1], nullptr, 10);
            pasteAt[1] = std::strtoul(argv[i + 2], nullptr, 10);
            pasteFile = argv[i + 3];
            i += 2;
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
    grid.m_bLabels = labels;
    grid.setWindowTitle("grid-demo");
    grid.Setup(static_cast<ROWCOL>(rows), static_cast<ROWCOL>(cols), 900, 600);
    if (insertCount > 0)
        grid.InsertRows(static_cast<ROWCOL>(insertAt), static_cast<ROWCOL>(insertCount));
    if (removeFirst > 0)
        grid.RemoveRows(static_cast<ROWCOL>(removeFirst), static_cast<ROWCOL>(removeLast));
    if (cellKinds)
        ShowCellKinds(grid);
    if (fillHandle)
        grid.GetParam()->SetSelectionFrameMode(1);
    for (const auto& [row, col, text] : values)
        grid.SetValueRange(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(col), static_cast<ROWCOL>(row),
                                    static_cast<ROWCOL>(col)),
                           text);
    if (!values.empty()) {
        grid.GetParam()->EmptyUndoList();
        grid.GetParam()->EmptyRedoList();
    }
    grid.SetCurrentCell(static_cast<ROWCOL>(atRow), static_cast<ROWCOL>(atCol), GX_SCROLLINVIEW);
    if (!printPdf.empty()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printPdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        grid.GetParam()->m_sSheetName = "Grid demo";
        grid.GetParam()->GetProperties()->m_nPageOrder = pageOrder;
        GridPrintClient client(grid);
        platform::PrintInfo info; // the grid counts its pages when printing begins
        return platform::PrintPages(printer, client, info) ? 0 : 1;
    }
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
    auto press = [&](int key, const char* text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier, QString::fromLatin1(text));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, &down);
        app.processEvents();
    };
    if (!copyFile.empty()) {
        grid.GetParam()->m_selRects.DeleteAll();
        grid.GetParam()->m_selRects.AddTail(CGXRange(static_cast<ROWCOL>(copyBlock[0]), static_cast<ROWCOL>(copyBlock[1]),
                                                     static_cast<ROWCOL>(copyBlock[2]), static_cast<ROWCOL>(copyBlock[3])));
        grid.Redraw();
        press(Qt::Key_C, "\x03");
        QFile out(QString::fromStdString(copyFile));
        if (!out.open(QIODevice::WriteOnly) || out.write(QApplication::clipboard()->text().toUtf8()) < 0)
            return 1;
    }
    if (!pasteFile.empty()) {
        QFile in(QString::fromStdString(pasteFile));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        QApplication::clipboard()->setText(QString::fromUtf8(in.readAll()));
        app.processEvents();
        grid.GetParam()->m_selRects.DeleteAll();
        grid.SetCurrentCell(static_cast<ROWCOL>(pasteAt[0]), static_cast<ROWCOL>(pasteAt[1]), GX_SCROLLINVIEW);
        press(Qt::Key_V, "\x16");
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
    QTimer report;
    if (!reportFile.empty()) {
        QObject::connect(&report, &QTimer::timeout, [&grid, reportFile] { WriteReport(grid, reportFile); });
        report.start(500);
    }
    if (!shot.empty()) {
        app.processEvents();
        return grid.grab().save(QString::fromStdString(shot), "PNG") ? 0 : 1;
    }
    return app.exec();
}
