// Covered cells on screen, offscreen through Qt's mouse and keys: clicks below or right of a covered
// range's top-left cell reach the covering cell and its control (radio buttons laid out over the
// range, double clicks), a frozen covered cell brings
// its scrolled rows back, and an edit across the frozen columns is stored when the grid scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <utility>
#include <vector>

#include "grid/controls/gx_radio_button.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

using Cell = std::pair<ROWCOL, ROWCOL>;

class NotedGrid : public CDemoGrid {
public:
    std::vector<Cell> doubleClicked, clicked;
    bool OnLButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        doubleClicked.push_back({r, c});
        return true;
    }
    bool OnLButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned flags, int x, int y) override
    {
        clicked.push_back({r, c});
        return CDemoGrid::OnLButtonClickedRowCol(r, c, flags, x, y);
    }
};

class CoveredCellMouse : public ShownGridTest<NotedGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(20, 6);
        // More rows and columns than the window shows, so that the grid can scroll.
        grid->SetRowCount(100);
        grid->SetColCount(30);
        QApplication::processEvents();
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Click(QPoint p)
    {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    // A real double click: press, release, the double-click press, release.
    void DoubleClick(QPoint p)
    {
        Click(p);
        Mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    // The cell a point of the window lies in.
    Cell CellAt(QPoint p)
    {
        ROWCOL row = 0, col = 0;
        grid->HitTest(p.x(), p.y(), row, col, nullptr);
        return {row, col};
    }
    int LineHeight(const CGXStyle& style, CGXControl& control)
    {
        auto dc = grid->CreateGridClientDC();
        const platform::Font old = control.LoadFont(*dc, style);
        const int h = gx_radio::LineHeight(*dc);
        dc->SelectFont(old);
        return h;
    }
};

} // namespace

TEST_F(CoveredCellMouse, ARadioChoiceInTheRangesLowerRowsIsPickedByItsClick)
{
    // Three choices over rows 5 to 7, each row one line high: the last choice lies in row 7.
    CGXStyle style;
    style.SetControl(20137).SetChoiceList("One\nTwo\nThree").SetValue("0");
    grid->SetStyleRange(CGXRange(5, 2, 5, 2), style, gxOverride, 0);
    grid->SetColWidth(2, 2, 160);
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(5, 2, 7, 2));
    grid->SetCurrentCell(5, 2, 0);
    auto* radio = dynamic_cast<CGXRadioButtonEx*>(grid->GetCurrentCellControl());
    ASSERT_TRUE(radio);
    const int h = LineHeight(grid->LookupStyleRowCol(5, 2), *radio);
    grid->SetRowHeight(5, 7, h + 1);
    grid->repaint();
    QApplication::processEvents();
    const GXRect block = grid->CalcCoveredRectFromRowCol(5, 2);
    const GXRect content = radio->GetCellRect(5, 2, &block);
    struct Case {
        int choice;
        ROWCOL row; // where the choice lies
    };
    for (const Case& c : {Case{2, 7}, Case{1, 6}}) {
        const QPoint at(content.left + 25, content.top + c.choice * h + h / 2);
        ASSERT_EQ(CellAt(at), Cell(c.row, 2)) << "choice " << c.choice;
        Click(at);
        grid->SetCurrentCell(10, 1, 0); // leaving stores the choice
        EXPECT_EQ(grid->GetValueRowCol(5, 2), std::to_string(c.choice)) << "choice " << c.choice;
        grid->SetCurrentCell(5, 2, 0);
    }
}

TEST_F(CoveredCellMouse, ADoubleClickInsideTheRangeIsToldForTheCoveringCell)
{
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(5, 2, 7, 3));
    const GXRect inner = grid->CalcRectFromRowColEx(7, 3, 7, 3);
    const QPoint at((inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2);
    ASSERT_EQ(CellAt(at), Cell(7, 3));
    grid->doubleClicked.clear();
    DoubleClick(at);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(Cell(row, col), Cell(5, 2));
    EXPECT_EQ(grid->doubleClicked, std::vector<Cell>{Cell(5, 2)});
}

TEST_F(CoveredCellMouse, AFrozenCoveredCellThatReachesIntoTheScrolledRowsBringsThemBackWhenClicked)
{
    ASSERT_TRUE(grid->SetFrozenRows(2, 0));
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(2, 2, 5, 2));
    grid->SetTopRow(12);
    ASSERT_EQ(grid->GetTopRow(), 12u);
    const GXRect frozen = grid->CalcRectFromRowColEx(2, 2, 2, 2);
    const QPoint at((frozen.left + frozen.right) / 2, (frozen.top + frozen.bottom) / 2);
    ASSERT_EQ(CellAt(at), Cell(2, 2));
    Click(at);
    EXPECT_EQ(grid->GetTopRow(), 3u) << "the block's rows below the frozen ones come back into view";

    // A frozen cell of its own leaves the scrolled rows where they are.
    grid->SetTopRow(12);
    const GXRect plain = grid->CalcRectFromRowColEx(2, 4, 2, 4);
    Click(QPoint((plain.left + plain.right) / 2, (plain.top + plain.bottom) / 2));
    EXPECT_EQ(grid->GetTopRow(), 12u);
}

TEST_F(CoveredCellMouse, AnEditAcrossTheFrozenColumnsIsStoredWhenTheScrollBarMovesTheGrid)
{
    ASSERT_TRUE(grid->SetFrozenCols(1, 0));
    grid->SetValueRange(CGXRange(3, 1, 3, 1), "", gxOverride);
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(3, 1, 3, 3));
    grid->SetCurrentCell(3, 1, 0);
    Key(Qt::Key_F2);
    CGXControl* edit = grid->GetCurrentCellControl();
    ASSERT_TRUE(edit && edit->IsActive());
    TypeKeys("abc");
    ASSERT_TRUE(edit->GetModify());
    QScrollBar* bar = grid->HScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const ROWCOL left = grid->GetLeftCol();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 4, bar->height() / 2));
    QApplication::processEvents();
    ASSERT_GT(grid->GetLeftCol(), left) << "the click scrolled the grid";
    EXPECT_FALSE(edit->IsActive()) << "no editor left half in the frozen column";
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "abc");

    // An edit of a cell of its own stays open while the grid scrolls.
    grid->SetCurrentCell(5, 1, 0);
    Key(Qt::Key_F2);
    CGXControl* plain = grid->GetCurrentCellControl();
    ASSERT_TRUE(plain && plain->IsActive());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_TRUE(plain->IsActive());
}
