// rich-tabs-demo: a tab window of three grid sheets; the first sheet's column 2 holds
// rich-text cells. Once shown it prints, one per line, "tab N X Y" (the screen point of each tab's
// middle, again after every change), "prev X Y" and "next X Y" (the strip's scroll buttons), "splitter X Y" and "cell X Y" (the
// middle of rich-text cell 2, 2), for a script that drives it with the window system's events.
// Sheets allow renaming.
#include <QApplication>
#include <QTimer>

#include <iostream>
#include <string>

#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "platform/rich_text.h"
#include "tests/tools/grid_demo_grid.h"
#include "tests/tools/tool_options.h"

namespace {

class SheetGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override
    {
        if (msg == GX_TABWND_CANRENAME)
            return 1;
        return CDemoGrid::OnMessage(msg, wp, lp);
    }
};

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: rich-tabs-demo\n"
                                 "Shows a tab window of three sheets with rich-text cells.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    QApplication app(argc, argv);
    GXInit(1536, 0, 0);
    CGXTabWnd wnd;
    wnd.setWindowTitle("Sheets");
    wnd.resize(720, 420);
    SheetGrid* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* grid = new SheetGrid;
        grid->Setup(40, 8, 700, 380);
        wnd.AttachWorksheet(grid, "Sheet" + std::to_string(i + 1));
        if (i == 0)
            first = grid;
    }
    CGXStyle rich;
    rich.SetControl(52534);
    first->SetColWidth(2, 2, 220);
    first->SetStyleRange(CGXRange(1, 2, 6, 2), rich, gxOverride, 0, 0);
    platform::RichText text;
    platform::RichCharFormat bold, red;
    bold.bold = true;
    red.color = 0x0000C0;
    red.italic = true;
    text.Append("Leq ", {});
    text.Append("63.4 dB", bold);
    text.Append(" (A)", red);
    first->SetValueRange(CGXRange(1, 2, 1, 2), platform::WriteRtf(text));
    wnd.ShowScrollBars(1, false); // no vertical bar: the sheets scroll through the hidden shared one
    wnd.show();
    auto report = [&] {
        for (int i = 0; i < wnd.GetBeam().GetTabCount(); ++i) {
            const CGXTabBeam& b = wnd.GetBeam();
            const QPoint p = wnd.GetBeamWnd()->mapToGlobal(
                QPoint(b.GetTabPos(i) + b.GetSlant() + b.GetTab(i).width / 2, b.GetStripHeight() / 2));
            std::cout << "tab " << i << ' ' << p.x() << ' ' << p.y() << '\n';
        }
        const QPoint prev = wnd.GetBeamWnd()->mapToGlobal(QPoint(wnd.GetBeam().GetButtonsWidth() / 4, 6));
        std::cout << "prev " << prev.x() << ' ' << prev.y() << '\n';
        const QPoint next = wnd.GetBeamWnd()->mapToGlobal(QPoint(wnd.GetBeam().GetButtonsWidth() * 3 / 4, 6));
        std::cout << "next " << next.x() << ' ' << next.y() << '\n';
        const QPoint split = wnd.mapToGlobal(QPoint(wnd.GetStripWidth() + 3, wnd.height() - 4));
        std::cout << "splitter " << split.x() << ' ' << split.y() << '\n';
        const GXRect cell = first->CalcRectFromRowCol(2, 2);
        const QPoint c = first->mapToGlobal(QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        std::cout << "cell " << c.x() << ' ' << c.y() << std::endl;
    };
    QTimer::singleShot(500, [&] { report(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        static int last = -1, lastFirst = -1, lastWidth = -1;
        int width = 0;
        for (int i = 0; i < wnd.GetBeam().GetTabCount(); ++i)
            width += wnd.GetBeam().GetTab(i).width;
        if (wnd.GetBeam().GetCurrentTab() != last || wnd.GetBeam().GetFirstVisible() != lastFirst || width != lastWidth) {
            last = wnd.GetBeam().GetCurrentTab();
            lastFirst = wnd.GetBeam().GetFirstVisible();
            lastWidth = width;
            report();
        }
    });
    poll.start(200);
    return app.exec();
}
