// Sorting a shown grid by double clicks on its column headers, as a hand on the mouse does it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "grid/engine/gx_grid_param.h"
#include "tests/grid/ui/shown_grid_fixture.h"

namespace {

// Column 1 holds the sort keys and column 2 the name of the original row, so reading column 2 from
// top to bottom after a sort shows where each row went.
class HeaderSort : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(4, 2);
        // As numbers these sort to 9, 9, 10, 100, but as texts "10" and "100" would come before
        // "9". The repeated 9 shows whether equal keys keep their order.
        const char* keys[] = {"10", "9", "100", "9"};
        for (ROWCOL r = 1; r <= 4; ++r) {
            grid->SetValueRange(CGXRange(r, 1, r, 1), keys[r - 1]);
            grid->SetValueRange(CGXRange(r, 2, r, 2), "row " + std::to_string(r));
        }
        // Filling the cells goes through undoable commands; dropping them lets the tests count the
        // sorts alone.
        grid->GetParam()->EmptyUndoList();
        grid->GetParam()->m_bFeatureSwitch[1] = true; // column headers sort the rows
    }
    void DoubleClickHeader(ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowCol(0, col);
        const QPointF at((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
        auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
            QMouseEvent e(type, at, grid->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(grid.get(), &e);
        };
        // Qt reports a double click as press, release, double click, release, so the grid gets the
        // same four events here.
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        QApplication::processEvents();
    }
    std::string Rows()
    {
        std::string out;
        // Cutting the four characters of "row " leaves the original row number.
        for (ROWCOL r = 1; r <= 4; ++r)
            out += (r > 1 ? "," : "") + grid->GetValueRowCol(r, 2).substr(4);
        return out;
    }
};

TEST_F(HeaderSort, DoubleClicksSortAscendingDescendingAscendingAndUndoInOneStep)
{
    DoubleClickHeader(1);
    EXPECT_EQ(Rows(), "2,4,1,3") << "numbers, and the two 9s keep their order";
    DoubleClickHeader(1);
    // The keys now run 100, 10, 9, 9. Rows 2 and 4 still stand in that order, so this is no plain
    // reversal, which would give 3,1,4,2.
    EXPECT_EQ(Rows(), "3,1,2,4") << "descending";
    DoubleClickHeader(1);
    EXPECT_EQ(Rows(), "2,4,1,3");
    EXPECT_EQ(grid->GetParam()->GetUndoList().size(), 3u) << "one step per sort";
    // Takes back the third sort only, which brings back the descending order of the second.
    grid->Undo();
    EXPECT_EQ(Rows(), "3,1,2,4");
    // The other column holds texts.
    DoubleClickHeader(2);
    EXPECT_EQ(Rows(), "1,2,3,4");
}

TEST_F(HeaderSort, WithoutTheSwitchADoubleClickSortsNothing)
{
    grid->GetParam()->m_bFeatureSwitch[1] = false;
    DoubleClickHeader(1);
    EXPECT_EQ(Rows(), "1,2,3,4");
    EXPECT_TRUE(grid->GetParam()->GetUndoList().empty());
}

} // namespace
