// The selection frame while selected rows or columns are dragged to a new place with the mouse: it
// stays out of the picture while the block moves and is drawn around the block where it landed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Takes a picture of the window while the moved block is being shown in its new place.
class PictureGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    QImage during;
    void UpdateMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, bool createHint) override
    {
        CDemoGrid::UpdateMoveRows(first, last, dest, flags, createHint);
        during = grab().toImage();
    }
    void UpdateMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, int flags, bool createHint) override
    {
        CDemoGrid::UpdateMoveCols(first, last, dest, flags, createHint);
        during = grab().toImage();
    }
};

class SelectionFrameMoves : public ShownGridTest<PictureGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(40, 8);
        grid->GetParam()->m_bSelectionFrame = true;
    }
    GXRect Cell(ROWCOL row, ROWCOL col) { return grid->CalcRectFromRowColEx(row, col, row, col); }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = Cell(row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, buttons, mods);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
        Send(QEvent::MouseMove, to, Qt::LeftButton, mods);
        Send(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }
    // The frame's outer band runs just above a framed row (left of a framed column): black across
    // the cell (down the cell) at (row, col).
    static bool Band(const QImage& image, const GXRect& cell, bool rows)
    {
        if (image.isNull())
            return false;
        const int from = rows ? cell.left + 3 : cell.top + 3;
        const int to = rows ? cell.right - 3 : cell.bottom - 3;
        for (int i = from; i < to; ++i) {
            const QPoint p = rows ? QPoint(i, cell.top - 2) : QPoint(cell.left - 2, i);
            if ((image.pixel(p) & 0xFFFFFF) != 0)
                return false;
        }
        return from < to;
    }
    QImage Picture()
    {
        grid->Redraw();
        grid->repaint();
        QApplication::processEvents();
        return grid->grab().toImage();
    }
    // The band above the cell shows the inverse of what lies there without the frame.
    bool InvertedBandAbove(ROWCOL row, ROWCOL col)
    {
        const QImage framed = Picture();
        grid->GetParam()->m_bSelectionFrame = false;
        const QImage plain = Picture();
        grid->GetParam()->m_bSelectionFrame = true;
        const GXRect cell = Cell(row, col);
        for (int x = cell.left + 3; x < cell.right - 3; ++x)
            if ((framed.pixel(x, cell.top - 2) & 0xFFFFFF) != (~plain.pixel(x, cell.top - 2) & 0xFFFFFF))
                return false;
        return cell.left + 3 < cell.right - 3;
    }
    bool FramedNow(ROWCOL row, ROWCOL col, bool rows)
    {
        return Band(grid->grab().toImage(), Cell(row, col), rows);
    }
};

TEST_F(SelectionFrameMoves, TheFrameWaitsForTheDropOfDraggedRowsAndColumns)
{
    // A row dragged by its header from row 3 to before row 8 lands as row 7.
    Drag(Mid(3, 0), Mid(3, 0));
    ASSERT_TRUE(FramedNow(3, 2, true)) << "the frame around the selected row";
    Drag(Mid(3, 0), Mid(8, 0));
    ASSERT_FALSE(grid->during.isNull()) << "the row was not moved";
    EXPECT_FALSE(Band(grid->during, Cell(7, 2), true)) << "the frame followed the row while it moved";
    EXPECT_FALSE(Band(grid->during, Cell(3, 2), true));
    EXPECT_TRUE(FramedNow(7, 2, true)) << "the frame did not go where the row landed";
    EXPECT_FALSE(FramedNow(3, 2, true));

    // A column dragged from column 2 to before column 5 lands as column 4.
    grid->during = QImage();
    Drag(Mid(0, 2), Mid(0, 2));
    ASSERT_TRUE(FramedNow(2, 2, false)) << "the frame around the selected column";
    Drag(Mid(0, 2), Mid(0, 5));
    ASSERT_FALSE(grid->during.isNull()) << "the column was not moved";
    EXPECT_FALSE(Band(grid->during, Cell(2, 4), false)) << "the frame followed the column while it moved";
    EXPECT_FALSE(Band(grid->during, Cell(2, 2), false));
    EXPECT_TRUE(FramedNow(2, 4, false)) << "the frame did not go where the column landed";
    EXPECT_FALSE(FramedNow(2, 2, false));
}

// Rows copied with Ctrl+C are dragged to a new place once Ctrl is let go: the grid does not take Ctrl
// as held any longer (nor does a grid shown after it).
TEST_F(SelectionFrameMoves, RowsCopiedWithCtrlCAreDraggedOnceCtrlIsLetGo)
{
    Drag(Mid(3, 0), Mid(3, 0));
    Key(Qt::Key_C, Qt::ControlModifier);
    Drag(Mid(3, 0), Mid(8, 0));
    EXPECT_FALSE(grid->during.isNull()) << "the row was not moved";
}

TEST_F(SelectionFrameMoves, ScrollingLeavesNoPieceOfTheFrameBehind)
{
    // The frame of the current cell in the top row reaches into the header above it; scrolling by
    // the bar, a line and a page at a time, the window shows what a whole repaint shows.
    grid->SetCurrentCell(1, 2);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(InvertedBandAbove(1, 2));
    grid->repaint();
    QApplication::processEvents();
    const auto shown = [this] { return grid->screen()->grabWindow(grid->winId()).toImage(); };
    for (const unsigned code : {GX_SB_LINEDOWN, GX_SB_LINEDOWN, GX_SB_PAGEDOWN, GX_SB_LINEUP, GX_SB_TOP}) {
        SCOPED_TRACE(code);
        grid->OnGridVScroll(code, 0);
        QApplication::processEvents();
        const QImage scrolled = shown();
        grid->repaint();
        QApplication::processEvents();
        EXPECT_TRUE(scrolled == shown());
    }
}

// The frame inverts what lies under it: on a coloured cell and the coloured cell above it, the band
// outside the top edge and the line inside it show the inverse of the colours a frameless repaint
// shows there.
TEST_F(SelectionFrameMoves, TheFrameInvertsTheColoursUnderIt)
{
    for (const auto& [row, colour] : {std::pair<ROWCOL, unsigned>{2, 0x00FFFFu}, {3, 0xFF0000u}}) {
        CGXStyle style;
        style.SetInterior(CGXBrush().SetColor(colour));
        grid->SetStyleRange(CGXRange(row, 3, row, 3), style, gxOverride, 0);
    }
    grid->SetCurrentCell(3, 3);
    const GXRect cell = Cell(3, 3);
    const int x = (cell.left + cell.right) / 2;
    const auto picture = [this](bool framed) {
        grid->GetParam()->m_bSelectionFrame = framed;
        grid->Redraw();
        grid->repaint();
        QApplication::processEvents();
        return grid->grab().toImage();
    };
    // The bands outside the top and bottom edges and the lines inside them; with the grid lines at
    // the right and bottom of the cells the whole frame sits one pixel higher.
    for (const bool linesRightBottom : {true, false}) {
        SCOPED_TRACE(linesRightBottom);
        grid->GetParam()->m_bLinesAtRightBottom = linesRightBottom;
        const QImage plain = picture(false);
        const QImage framed = picture(true);
        const int shift = linesRightBottom ? -1 : 0;
        for (const int y :
             {cell.top - 2, cell.top - 1, cell.top, cell.bottom - 1, cell.bottom, cell.bottom + 1}) {
            SCOPED_TRACE(y);
            EXPECT_EQ(framed.pixel(x, y + shift) & 0xFFFFFF, ~plain.pixel(x, y + shift) & 0xFFFFFF);
        }
        EXPECT_EQ(framed.pixel(x, cell.top + 1 + shift), plain.pixel(x, cell.top + 1 + shift))
            << "the line inside the edge is one pixel thick";
        EXPECT_EQ(framed.pixel(x, cell.top - 3 + shift), plain.pixel(x, cell.top - 3 + shift))
            << "the band outside the edge is two pixels thick";
    }
    const QImage plain = picture(false);
    const QImage framed = picture(true);
    // Above the edge the yellow cell shows blue; inside it the cell's own colour is kept.
    EXPECT_EQ(plain.pixel(x, cell.top - 2) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(framed.pixel(x, cell.top - 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(framed.pixel(x, (cell.top + cell.bottom) / 2) & 0xFFFFFF, 0x0000FFu);
}

// With the fill handle on (values or styles), the frame carries a plus on the corner its selection
// names: bottom right for a block of cells, top right for a whole column.
TEST_F(SelectionFrameMoves, TheHandleIsAPlusOnTheCornerTheSelectionNames)
{
    grid->GetParam()->SetSelectionFrameMode(1);
    const auto rgb = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    for (const bool column : {false, true}) {
        SCOPED_TRACE(column);
        if (column)
            Drag(Mid(0, 3), Mid(0, 3));
        else
            Drag(Mid(2, 2), Mid(3, 3));
        grid->GetParam()->m_nFillHandleMode = 0;
        const QImage without = Picture();
        grid->GetParam()->m_nFillHandleMode = 4; // a flag that fills nothing
        EXPECT_TRUE(Picture() == without) << "no handle without a fill";
        grid->GetParam()->m_nFillHandleMode = 1;
        const QImage image = Picture();
        const GXRect corner = column ? Cell(1, 3) : Cell(3, 3);
        const int hx = corner.right, hy = column ? corner.top : corner.bottom;
        // A pixel of an arm that no band of the frame covers is inverted by the handle.
        const int ax = column ? hx - 2 : hx - 1, ay = column ? hy + 1 : hy + 2;
        EXPECT_EQ(rgb(image, ax, ay), ~rgb(without, ax, ay) & 0xFFFFFF);
        // The corners of the mark's square stay as they were.
        EXPECT_EQ(rgb(image, hx - 2, hy + 2), rgb(without, hx - 2, hy + 2));
        EXPECT_EQ(rgb(image, hx + 2, hy + 2), rgb(without, hx + 2, hy + 2));
    }
}

} // namespace

namespace {

TEST_F(SelectionFrameMoves, UnlockingFramesTheFirstSelectedRangeUntilTheSelectionChanges)
{
    Drag(Mid(2, 2), Mid(3, 3));
    Drag(Mid(6, 5), Mid(7, 6), Qt::ControlModifier);
    ASSERT_EQ(grid->GetParam()->m_selRects.GetCount(), 2);
    ASSERT_TRUE(FramedNow(6, 5, true)) << "the newest range is framed";
    ASSERT_FALSE(grid->LockSelectionFrame(true));
    EXPECT_FALSE(FramedNow(6, 5, true)) << "locked";
    EXPECT_TRUE(grid->LockSelectionFrame(false));
    EXPECT_TRUE(FramedNow(2, 2, true));
    EXPECT_FALSE(FramedNow(6, 5, true));
    Drag(Mid(10, 2), Mid(11, 3), Qt::ControlModifier);
    EXPECT_TRUE(FramedNow(10, 2, true)) << "a new range is framed again";
    EXPECT_FALSE(FramedNow(2, 2, true));
}

} // namespace
