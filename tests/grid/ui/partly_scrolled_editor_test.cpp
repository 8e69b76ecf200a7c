// A window over a covered block that the grid scrolls partly under its frozen rows or columns (the
// edit cell, the rich-text cell, the list box, the window combo) stays open and is shown in the block's part in view only:
// the frozen cells keep their own pixels, the part in view shows the window, and keys typed still
// reach the cell. A window taller than its cell is never cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/gdi.h"
#include "platform/rich_text.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class PartlyScrolledEditor : public ShownGridTest<CDemoGrid> {
protected:
    // The window shown over the current cell.
    QWidget* CellWindow() const
    {
        for (QWidget* w : grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !qobject_cast<QScrollBar*>(w) && w->width() > 20 && w->height() > 8)
                return w;
        return nullptr;
    }
    QImage Grab(const char* name)
    {
        QApplication::processEvents();
        QImage image = grid->grab().toImage();
        if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
            image.save(QString::fromUtf8(dir) + "/" + name, "PNG");
        return image;
    }
    // Clicks on a scroll bar's down (right) arrow.
    void StepBar(QScrollBar* bar)
    {
        const QPoint at = bar->orientation() == Qt::Vertical ? QPoint(bar->width() / 2, bar->height() - 4)
                                                             : QPoint(bar->width() - 4, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    // The grid as it paints itself, without the windows over it.
    QImage Paint()
    {
        QImage image(grid->width(), grid->height(), QImage::Format_RGB32);
        image.fill(0xFFFFFFFF);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnGridDraw(dc);
        return image;
    }
    // The pixels of two images that differ inside a rectangle.
    static int Differing(const QImage& a, const QImage& b, const GXRect& r)
    {
        int n = 0;
        for (int y = std::max(0, r.top); y < std::min(a.height(), r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(a.width(), r.right); ++x)
                n += (a.pixel(x, y) | 0xFF000000u) != (b.pixel(x, y) | 0xFF000000u);
        return n;
    }
};

} // namespace

TEST_F(PartlyScrolledEditor, ShowsOnlyOutsideTheFrozenRowsOrColumnsAndKeepsTakingKeys)
{
    struct Case {
        const char* name;
        bool rows;         // frozen rows and a vertical scroll, else frozen columns and a sideways one
        CGXRange block;    // the covered block, its first line scrolled under the frozen ones
        ROWCOL firstShown; // the top row (left column) that leaves the block partly in view
        unsigned control;  // 0: the edit cell
        int activate;      // the key that starts editing
        const char* typed; // what is typed into the cell (none: nothing), after `lines` presses of Enter
        int lines;
    };
    const Case cases[] = {
        {"edit under the frozen rows", true, CGXRange(6, 2, 9, 3), 7, 0, Qt::Key_F2, "WWWW", 0},
        {"edit under the frozen columns", false, CGXRange(5, 4, 5, 8), 6, 0, Qt::Key_F2, "WWWW", 0},
        // The rich text starts at the block's top left: its text goes down or along into the part in view.
        {"rich text under the frozen rows", true, CGXRange(6, 2, 9, 3), 7, 52534, Qt::Key_F2, "WWWW", 3},
        {"rich text under the frozen columns", false, CGXRange(5, 4, 5, 8), 6, 52534, Qt::Key_F2,
         "WWWWWWWWWWWWWWWWWWWWWWWW", 0},
        {"list box under the frozen rows", true, CGXRange(6, 2, 11, 3), 7, 52522, Qt::Key_F2, nullptr, 0},
        {"window combo under the frozen columns", false, CGXRange(5, 4, 5, 8), 6, 52528, Qt::Key_Home, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowGrid(100, 30);
        ASSERT_TRUE(c.rows ? grid->SetFrozenRows(2, 0) : grid->SetFrozenCols(2, 0));
        const CGXRange& b = c.block;
        grid->SetValueRange(b, "", gxOverride);
        // The editor's line lies where the block stays in view: centred down the rows, or at the
        // right end of the columns.
        CGXStyle placed;
        if (c.rows)
            placed.SetVerticalAlignment(platform::DT_VCENTER).SetWrapText(false);
        else
            placed.SetHorizontalAlignment(platform::DT_RIGHT);
        if (c.control)
            placed.SetControl(c.control);
        if (c.lines)
            placed.SetAllowEnter(true);
        if (!c.typed)
            placed.SetChoiceList("One\nTwo\nThree\nFour\nFive\nSix").SetValue("Four");
        grid->SetStyleRange(CGXRange(b.top, b.left, b.top, b.left), placed, gxOverride, 0);
        ASSERT_TRUE(grid->SetCoveredCellsRowCol(b.top, b.left, b.bottom, b.right));
        grid->SetCurrentCell(b.top, b.left, 0);
        Key(c.activate);
        CGXControl* control = grid->GetCurrentCellControl();
        ASSERT_TRUE(control && control->IsActive());
        for (int i = 0; i < c.lines; ++i)
            Key(Qt::Key_Return, Qt::NoModifier, "\r");
        if (c.typed)
            TypeKeys(c.typed);

        QScrollBar* bar = c.rows ? grid->VScrollBar() : grid->HScrollBar();
        auto first = [&] { return c.rows ? grid->GetTopRow() : grid->GetLeftCol(); };
        for (int i = 0; i < 20 && first() < c.firstShown; ++i)
            StepBar(bar);
        ASSERT_EQ(first(), c.firstShown) << "the block's first line lies under the frozen ones";
        ASSERT_TRUE(control->IsActive()) << "a block wholly in the scrolled part keeps its editor";
        grid->repaint();
        const QImage shot = Grab((std::string("partly-scrolled-") + c.name + ".png").c_str());

        QWidget* w = CellWindow();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible()) << "the editor shows in the block's part in view";
        const GXRect all = c.rows ? grid->CalcRectFromRowColEx(0, 0, 2, grid->GetColCount())
                                  : grid->CalcRectFromRowColEx(0, 0, grid->GetRowCount(), 2);
        const GXRect area = grid->GetGridRect();
        const GXRect frozen{std::max(all.left, area.left), std::max(all.top, area.top),
                            std::min(all.right, area.right), std::min(all.bottom, area.bottom)};
        const QRegion shown = (w->mask().isEmpty() ? QRegion(w->rect()) : w->mask().intersected(w->rect()))
                                  .translated(w->pos());
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.intersects(QRect(frozen.left, frozen.top, frozen.Width(), frozen.Height())))
            << "nothing of the editor over the frozen cells";
        const GXRect inView = grid->CalcRectFromRowColEx(c.rows ? c.firstShown : b.top,
                                                         c.rows ? b.left : c.firstShown, b.bottom, b.right);
        const QImage own = Paint();
        EXPECT_GT(Differing(shot, own, inView), 0) << "the editor and its text show in the part in view";
        EXPECT_EQ(Differing(shot, own, frozen), 0) << "the frozen cells keep their own pixels";

        if (!c.typed)
            continue;
        TypeKeys("Z");
        // The typed characters, without the line breaks that lead them.
        auto chars = [](std::string t) {
            std::erase_if(t, [](char ch) { return ch == '\r' || ch == '\n'; });
            return t;
        };
        const std::string expect = std::string(c.typed) + "Z";
        std::string text;
        control->GetCurrentText(text);
        EXPECT_EQ(chars(text), expect) << "keys typed reach the cell";
        grid->SetCurrentCell(20, 1, 0);
        std::string value = grid->GetValueRowCol(b.top, b.left);
        if (platform::LooksLikeRtf(value))
            value = platform::ReadRtf(value).Plain();
        EXPECT_EQ(chars(value), expect);
    }
}

TEST_F(PartlyScrolledEditor, AComboTallerThanItsLowCellIsShownWhole)
{
    ShowGrid(20, 6);
    grid->SetRowHeight(3, 3, 10);
    CGXStyle combo;
    combo.SetControl(52528).SetChoiceList("One\nTwo").SetValue("One");
    grid->SetStyleRange(CGXRange(3, 2, 3, 2), combo, gxOverride, 0);
    grid->SetCurrentCell(3, 2, 0);
    Key(Qt::Key_Home);
    ASSERT_TRUE(grid->GetCurrentCellControl()->IsActive());
    grid->repaint();
    QApplication::processEvents();
    QWidget* w = CellWindow();
    ASSERT_TRUE(w);
    ASSERT_GT(w->height(), 10) << "the box is taller than the row";
    EXPECT_TRUE(w->mask().isEmpty()) << "nothing of it is cut away";
}
