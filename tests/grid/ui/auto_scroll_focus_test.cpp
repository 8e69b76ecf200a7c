// The auto scroll of a selection drag and the focus: the grid's own change of its current cell (the
// new cell's editor taking the focus) leaves it running; another window taking the mouse ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "grid/engine/gx_control.h"
#include "platform/qt/window.h"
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

namespace {
// The two ways another window takes the mouse and the keyboard from a drag: a modal dialog opens, or
// the user turns to another top-level window, or a popup opens (the focus staying in the grid).
enum class TakenBy { ModalDialog, OtherWindow, Popup };
} // namespace

TEST_F(AutoScrollFocus, AnotherWindowTakingTheMouseEndsTheDragAndItsScrolling)
{
    for (TakenBy by : {TakenBy::ModalDialog, TakenBy::OtherWindow, TakenBy::Popup}) {
        SCOPED_TRACE(static_cast<int>(by));
        grid->activateWindow();
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        Mouse(QEvent::MouseButtonPress, Mid(3, 2), Qt::LeftButton);
        ASSERT_TRUE(grid->IsAutoScrolling());
        ASSERT_TRUE(grid->IsTracking());
        ASSERT_EQ(platform::Window::GetCapture(), grid.get());

        QDialog dialog;
        QLineEdit other;
        if (by == TakenBy::ModalDialog) {
            dialog.setModal(true);
            dialog.show();
        } else if (by == TakenBy::Popup) {
            other.setWindowFlags(Qt::Popup);
            other.show();
        } else {
            other.show();
            other.activateWindow();
            other.setFocus();
            QTRY_VERIFY(other.hasFocus());
        }
        QApplication::processEvents();
        EXPECT_FALSE(grid->IsTracking());
        EXPECT_EQ(platform::Window::GetCapture(), nullptr);
        QTRY_VERIFY(!grid->IsAutoScrolling());
        EXPECT_FALSE(grid->HasTimer(CGXGridCore::GX_AUTOSCROLL_TIMER)) << "the scrolling stopped";
    }
}
