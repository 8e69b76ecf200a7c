// A press on a selected row header whose drag the grid refuses (Ctrl or Shift held on the keyboard)
// cancels the grid's mouse mode, which its plug-ins see; a press the grid lets drag does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"
#include "platform/messages.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/support/wait_for.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class CountCancelModes : public CGXPluginComponent {
public:
    explicit CountCancelModes(int& count) : m_count(count) {}

protected:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override
    {
        if (message == platform::WM_CANCELMODE)
            ++m_count;
        return false;
    }

private:
    int& m_count;
};

class RefusedDragStart : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(20, 4);
        for (ROWCOL r = 1; r <= 10; ++r)
            grid->SetValueRange(CGXRange(r, 1, r, 1), "r" + std::to_string(r));
        ASSERT_TRUE(grid->AddPlugin(new CountCancelModes(cancelModes)));
    }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowColEx(row, col, row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::string Rows(ROWCOL first, ROWCOL last)
    {
        std::string out;
        for (ROWCOL r = first; r <= last; ++r)
            out += (out.empty() ? "" : " ") + grid->GetValueRowCol(r, 1);
        return out;
    }
    // A key of the keyboard goes down or up as the window system reports it: with the modifier
    // state from before the event.
    void KeyboardKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods)
    {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            grid->windowHandle(), type, key, mods);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
    {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            grid->windowHandle(), QPointF(at), QPointF(grid->mapToGlobal(at)), buttons, Qt::LeftButton, type,
            mods);
    }
    // Drags the header of row `from` to row `to` with `key` (Ctrl, Shift or none) held.
    void DragRow(ROWCOL from, ROWCOL to, int key)
    {
        const Qt::KeyboardModifiers mods = key == Qt::Key_Control ? Qt::ControlModifier
                                           : key == Qt::Key_Shift ? Qt::ShiftModifier
                                                                  : Qt::NoModifier;
        if (key)
            KeyboardKey(QEvent::KeyPress, key, Qt::NoModifier);
        Mouse(QEvent::MouseButtonPress, Mid(from, 0), Qt::LeftButton, mods);
        Mouse(QEvent::MouseMove, Mid(to, 0), Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, Mid(to, 0), Qt::NoButton, mods);
        if (key)
            KeyboardKey(QEvent::KeyRelease, key, mods);
        QApplication::processEvents();
    }
    int cancelModes = 0;
};

TEST_F(RefusedDragStart, CtrlOrShiftOnASelectedRowHeaderCancelsTheMouseMode)
{
    for (int key : {int(Qt::Key_Control), int(Qt::Key_Shift)}) {
        SCOPED_TRACE(key);
        grid->SetSelection(nullptr);
        grid->GetParam()->m_selRects.AddTail(CGXRange().SetRows(4, 6));
        cancelModes = 0;
        DragRow(5, 9, key);
        EXPECT_EQ(cancelModes, 1) << "the refused start cancelled the mouse mode";
        EXPECT_EQ(Rows(4, 9), "r4 r5 r6 r7 r8 r9") << "nothing moved";
    }
    // Without either key the drag starts and the block moves: no cancel mode.
    grid->SetSelection(nullptr);
    grid->GetParam()->m_selRects.AddTail(CGXRange().SetRows(4, 6));
    cancelModes = 0;
    DragRow(5, 9, 0);
    EXPECT_EQ(Rows(4, 9), "r7 r8 r4 r5 r6 r9");
    EXPECT_EQ(cancelModes, 0);
}

} // namespace
