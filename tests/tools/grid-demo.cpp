// grid-demo ROWS COLS [--shot FILE.png] [--pdf FILE.pdf]: a grid window of generated values.
// With --shot the window is drawn once into the PNG file and the program ends; with --pdf the
// first page of cells is drawn into a PDF through the drawing context and the program ends.
#include <QApplication>
#include <QPdfWriter>
#include <QPixmap>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/qt/painter_context.h"
#include "tests/tools/grid_demo_grid.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: grid-demo ROWS COLS [--shot FILE.png] [--pdf FILE.pdf]\n";
        return 2;
    }
    const unsigned long rows = std::strtoul(argv[1], nullptr, 10), cols = std::strtoul(argv[2], nullptr, 10);
    std::string shot, pdf;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--shot") == 0)
            shot = argv[i + 1];
        else if (std::strcmp(argv[i], "--pdf") == 0)
            pdf = argv[i + 1];
    }
    GXInit(1536, 0, 0);
    CDemoGrid grid;
    grid.setWindowTitle("grid-demo");
    grid.Setup(static_cast<ROWCOL>(rows), static_cast<ROWCOL>(cols), 900, 600);
    grid.SetCurrentCell(1, 1, 0);
    if (!pdf.empty()) {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(96);
        platform::PainterContext dc(writer);
        grid.OnDrawTopLeftBottomRight(0, 0, 20, std::min<ROWCOL>(6, static_cast<ROWCOL>(cols)), dc);
        return 0;
    }
    grid.show();
    if (!shot.empty()) {
        app.processEvents();
        return grid.grab().save(QString::fromStdString(shot), "PNG") ? 0 : 1;
    }
    return app.exec();
}
