// The auto scroll of a selection drag and the focus: the grid's own change of its current cell (the
// new cell's editor taking the focus) leaves it running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "grid/engine/gx_control.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class AutoScrollFocus : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(200, 8); }
    QPoint Mid(ROWCOL row, ROWCOL col) const
    {
        const GXRect r = grid->CalcRectFromRowColEx(row, col, row, col);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
};

TEST_F(AutoScrollFocus, MakingACellCurrentWhoseEditorTakesTheFocusKeepsItRunning)
{
    Mouse(QEvent::MouseButtonPress, Mid(3, 2), Qt::LeftButton);
    ASSERT_TRUE(grid->IsAutoScrolling()) << "a left drag starts it";
    ASSERT_EQ(QApplication::focusWidget(), grid.get());

    // A caller makes another cell current with its editor active: the editor takes the focus.
    ASSERT_TRUE(grid->SetCurrentCell(6, 3, GX_CC_ACTIVATE | GX_UPDATENOW));
    CGXControl* control = grid->GetCurrentCellControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsActive());
    ASSERT_NE(QApplication::focusWidget(), grid.get()) << "the grid lost the focus meanwhile";
    EXPECT_TRUE(grid->IsAutoScrolling());
    EXPECT_FALSE(grid->IsAutoScrollStopRequested());

    Mouse(QEvent::MouseButtonRelease, Mid(3, 2), Qt::NoButton);
    EXPECT_FALSE(grid->IsAutoScrolling()) << "the release stops it";
}

} // namespace
