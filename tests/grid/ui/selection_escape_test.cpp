// Esc and a cancelled drag take the selection away from the screen too, not only from the grid's
// list: the window is compared with a full repaint of itself, offscreen, after real mouse and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include <string>

#include "grid/engine/gx_grid_param.h"
#include "tests/grid/ui/image_difference.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class SelectionEscape : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(30, 8); }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowColEx(row, col, row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    // A left drag from one cell to another, left held at the end.
    void DragTo(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    }
    // What the window shows now, as the screen holds it (no repaint).
    QImage Shown()
    {
        QApplication::processEvents();
        QWidget* top = grid->window();
        return top->screen()->grabWindow(top->winId()).toImage();
    }
    // Where the window shows what a full repaint would not ("none": nowhere).
    std::string Stale()
    {
        const QImage shown = Shown();
        grid->repaint();
        return Differing(shown, Shown());
    }
};

} // namespace

TEST_F(SelectionEscape, EscTakesTheSelectionOffTheScreen)
{
    DragTo(Mid(2, 2), Mid(5, 4));
    Mouse(QEvent::MouseButtonRelease, Mid(5, 4), Qt::NoButton);
    ASSERT_FALSE(grid->GetParam()->m_selRects.IsEmpty());
    ASSERT_EQ(Stale(), "none");
    const QImage selected = Shown();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(grid->GetParam()->m_selRects.IsEmpty());
    EXPECT_EQ(Stale(), "none") << "the selected cells still show inverted";
    EXPECT_NE(Differing(selected, Shown()), "none");
}

TEST_F(SelectionEscape, EscDuringADragCancelsItAndLeavesNoSelectionOnTheScreen)
{
    DragTo(Mid(3, 2), Mid(6, 5));
    ASSERT_FALSE(grid->GetParam()->m_selRects.IsEmpty());
    Key(Qt::Key_Escape);
    Mouse(QEvent::MouseButtonRelease, Mid(6, 5), Qt::NoButton);
    EXPECT_TRUE(grid->GetParam()->m_selRects.IsEmpty());
    EXPECT_EQ(Stale(), "none");
}
