// Spans that follow changes, in a shown window: merged runs that inserted or removed lines move
// are the blocks of the same table evaluated afresh (merging switched off and on), and floating
// text that a cell's control changes; the window shows what its own full repaint shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_merge_cells.h"
#include "platform/gdi.h"
#include "tests/grid/ui/image_difference.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A demo grid in its window: what the window shows (the paints it asked for done) against its own
// full repaint.
class ShownSpans : public ShownGridTest<CDemoGrid> {
protected:
    QImage Shown()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        QWidget* top = grid->window();
        return top->screen()->grabWindow(top->winId()).toImage();
    }
    // Where the window shows what its own full repaint would not ("none": nowhere).
    std::string Stale()
    {
        const QImage shown = Shown();
        grid->repaint();
        return Differing(shown, Shown());
    }
};

class SpansAfterLineChanges : public ShownSpans {
protected:
    void SetUp() override
    {
        ShowGrid(100, 30);
        grid->SetCurrentCell(15, 10, 0);
        grid->SetMergeCellsMode(GX_MERGE_DELAYED, false);
        CGXStyle merge;
        merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), merge));
        // A run down column 2 (rows 2 to 6) and one along row 9 (columns 3 to 7).
        ASSERT_TRUE(grid->SetValueRange(CGXRange(2, 2, 6, 2), "A"));
        ASSERT_TRUE(grid->SetValueRange(CGXRange(9, 3, 9, 7), "H"));
        grid->GetParam()->EmptyUndoList();
        grid->repaint();
        ASSERT_EQ(Stale(), "none");
        ASSERT_EQ(Blocks(), "M2,2,6,2 M9,3,9,7 ");
    }
    // The merged blocks as they are stored now ("t,l,b,r" once each), nothing evaluated.
    std::string Blocks()
    {
        std::string out;
        for (ROWCOL r = 1; r <= 20; ++r)
            for (ROWCOL c = 1; c <= 10; ++c) {
                CGXRange m;
                if (grid->m_pMergeCellsImp->GetMergedCellsRowCol(grid.get(), r, c, m, -1) && m.top == r &&
                    m.left == c)
                    out += "M" + std::to_string(m.top) + "," + std::to_string(m.left) + "," +
                           std::to_string(m.bottom) + "," + std::to_string(m.right) + " ";
            }
        return out;
    }
};

// The window shows the change as it paints what it was asked to (the lines below an insertion
// are moved on the screen, not repainted), and the blocks are those a rebuild gives.
TEST_F(SpansAfterLineChanges, TheWindowShowsMovedRunsMergedAsARebuildDoes)
{
    const struct Case {
        const char* what;
        std::function<bool(CDemoGrid&)> change;
        const char* blocks;
    } cases[] = {
        {"a row inserted inside the vertical run", [](CDemoGrid& g) { return g.InsertRows(4, 1); },
         "M2,2,3,2 M5,2,7,2 M10,3,10,7 "},
        {"a column inserted inside the horizontal run", [](CDemoGrid& g) { return g.InsertCols(5, 1); },
         "M2,2,6,2 M9,3,9,4 M9,6,9,8 "},
        {"a row removed inside the vertical run", [](CDemoGrid& g) { return g.RemoveRows(3, 3); },
         "M2,2,5,2 M8,3,8,7 "},
        {"a column removed inside the horizontal run", [](CDemoGrid& g) { return g.RemoveCols(4, 4); },
         "M2,2,6,2 M9,3,9,6 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.change(*grid));
        Shown();
        EXPECT_EQ(Blocks(), c.blocks);
        EXPECT_EQ(Stale(), "none");
        grid->SetMergeCellsMode(GX_MERGE_DISABLED, false);
        grid->SetMergeCellsMode(GX_MERGE_DELAYED, false);
        grid->repaint();
        EXPECT_EQ(Blocks(), c.blocks) << "rebuilt";
        ASSERT_TRUE(grid->Undo());
        grid->repaint();
        grid->GetParam()->EmptyRedoList();
        ASSERT_EQ(Blocks(), "M2,2,6,2 M9,3,9,7 ");
    }
}

// Merged blocks across the frozen edge, scrolled by a line each way: moving the window contents
// would tear them; the window shows what its full repaint shows.
TEST_F(SpansAfterLineChanges, ScrolledBlocksAcrossTheFrozenEdgeAreShownWhole)
{
    // The run down column 2 crosses the edge below frozen row 3, the one along row 9 the edge
    // right of frozen column 4.
    ASSERT_TRUE(grid->SetFrozenRows(3, 0));
    ASSERT_TRUE(grid->SetFrozenCols(4, 0));
    grid->repaint();
    ASSERT_EQ(Stale(), "none");
    ASSERT_EQ(Blocks(), "M2,2,6,2 M9,3,9,7 ");
    const struct {
        const char* what;
        int direction;
    } cases[] = {{"down", GX_DOWN}, {"up", GX_UP}, {"right", GX_RIGHT}, {"left", GX_LEFT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(grid->DoScroll(c.direction, 1));
        EXPECT_EQ(Stale(), "none");
    }
}

// Merged blocks of centred text across the frozen edge, scrolled a line at a time: the part of a
// block moved with the window contents shows its text where it stood before the scroll, so the block
// is painted again after it; the window shows what its full repaint shows after every scroll.
TEST_F(ShownSpans, CentredBlocksAcrossTheFrozenEdgeArePaintedAgainAfterAScroll)
{
    const struct Layout {
        const char* what;
        CGXRange run;
        const char* text;
    } layouts[] = {{"down column 2", CGXRange(2, 2, 9, 2), "Centred"},
                   {"along row 3", CGXRange(3, 2, 3, 9), "Centred text"}};
    const struct Step {
        const char* what;
        int direction;
    } steps[] = {{"down", GX_DOWN},   {"down", GX_DOWN},   {"up", GX_UP},
                 {"right", GX_RIGHT}, {"right", GX_RIGHT}, {"left", GX_LEFT}};
    for (const unsigned mode : {GX_MERGE_DELAYED, GX_MERGE_EVALUATEONCE})
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(layout.what) +
                         (mode == GX_MERGE_DELAYED ? ", delayed" : ", evaluated once"));
            ShowGrid(100, 30);
            grid->SetMergeCellsMode(mode, false);
            CGXStyle merge;
            merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE)
                .SetHorizontalAlignment(platform::DT_CENTER)
                .SetVerticalAlignment(platform::DT_VCENTER);
            ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), merge));
            ASSERT_TRUE(grid->SetValueRange(layout.run, layout.text));
            ASSERT_TRUE(grid->SetFrozenRows(3, 0));
            ASSERT_TRUE(grid->SetFrozenCols(4, 0));
            grid->repaint();
            ASSERT_EQ(Stale(), "none");
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                ASSERT_TRUE(grid->DoScroll(step.direction, 1));
                EXPECT_EQ(Stale(), "none");
            }
            TearDown();
        }
}

// Text in cell (8, 2) that needs two and a half of the columns 2 to 6; the cell is current and
// shown by a static cell, its neighbours are empty.
class FloatingFromTheControl : public ShownSpans {
protected:
    void SetUp() override
    {
        ShowGrid(20, 10);
        CGXStyle floating;
        floating.SetFloatCell(true).SetFloodCell(true);
        ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), floating));
        ASSERT_TRUE(grid->SetValueRange(CGXRange(8, 2, 8, 6), ""));
        CGXStyle staticCell;
        staticCell.SetControl(52513);
        ASSERT_TRUE(grid->SetStyleRange(CGXRange(8, 2, 8, 2), staticCell));
        platform::DrawingContext* dc = grid->GetGridDC();
        ASSERT_NE(dc, nullptr);
        const int need = dc->GetTextExtent(kText).cx + 4;
        grid->ReleaseGridDC();
        ASSERT_TRUE(grid->SetColWidth(2, 6, need * 2 / 5, nullptr, GX_INVALIDATE));
        grid->SetCurrentCell(8, 2, 0);
        grid->GetParam()->EmptyUndoList();
    }
    std::string Floated()
    {
        CGXRange r;
        if (!grid->m_pFloatCellsImp->GetFloatedCellsRowCol(grid.get(), 8, 2, r))
            return "-";
        return std::to_string(r.left) + ".." + std::to_string(r.right);
    }
    static constexpr const char* kText = "Noise floor measured at night";
};

TEST_F(FloatingFromTheControl, AValueTheControlIsGivenFloatsAndIsShownAtOnce)
{
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    ASSERT_EQ(Stale(), "none");
    CGXControl* control = grid->GetCurrentCellControl();
    ASSERT_NE(control, nullptr);
    control->SetValue(kText);
    EXPECT_EQ(Floated(), "2..4");
    EXPECT_EQ(Stale(), "none");
}

TEST_F(FloatingFromTheControl, EndingTheEditFloatsTheCellsTextAndShowsIt)
{
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    ASSERT_EQ(Stale(), "none");
    // The text reaches the store behind the grid's back: nothing evaluated, nothing drawn.
    ASSERT_TRUE(grid->GetParam()->GetData()->StoreValueRowCol(8, 2, kText, gxOverride, 0));
    CGXControl* control = grid->GetCurrentCellControl();
    ASSERT_NE(control, nullptr);
    control->FreeStyle(true);
    control->OnEndEditing();
    EXPECT_EQ(Floated(), "2..4");
    EXPECT_EQ(Stale(), "none");
}

// A direct paste over the current cell: the cell is bound to its control again with the pasted
// text, and that text floats over its empty neighbours and is shown so.
TEST_F(FloatingFromTheControl, ADirectPasteOverTheCurrentCellFloatsThePastedText)
{
    grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
    ASSERT_TRUE(grid->SetValueRange(CGXRange(3, 2, 3, 2), kText));
    grid->GetParam()->m_bDirectCopy = true;
    grid->GetParam()->EmptyUndoList();
    ASSERT_EQ(Stale(), "none");
    grid->GetParam()->m_selRects.AddTail(CGXRange(3, 2, 3, 2));
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(grid->GetParam()->m_copiedRanges.GetCount(), 1);
    grid->GetParam()->m_selRects.DeleteAll();
    grid->SetCurrentCell(8, 2, 0);
    ASSERT_EQ(Floated(), "-");
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(grid->GetValueRowCol(8, 2), kText);
    ASSERT_NE(grid->GetParam()->GetUndoList().front()->GetName(), "Paste.")
        << "a direct copy, not the clipboard's text";
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 8u);
    EXPECT_EQ(col, 2u);
    EXPECT_EQ(Floated(), "2..4");
    EXPECT_EQ(Stale(), "none");
}

// A grid that refuses to let text float over column 4.
class NoFloatingOverColumn4 : public CDemoGrid {
public:
    bool CanFloatCell(CGXControl* control, ROWCOL row, ROWCOL col, const CGXStyle& style,
                      bool source) override
    {
        return (source || col != 4) && CDemoGrid::CanFloatCell(control, row, col, style, source);
    }
};

class FloatingTheGridRefuses : public ShownGridTest<NoFloatingOverColumn4> {};

// The grid's own answer whether a cell may be floated over is the one floating takes.
TEST_F(FloatingTheGridRefuses, TextStopsWhereTheGridSaysNo)
{
    ShowGrid(20, 10);
    CGXStyle floating;
    floating.SetFloatCell(true).SetFloodCell(true);
    ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), floating));
    ASSERT_TRUE(grid->SetValueRange(CGXRange(8, 2, 8, 6), ""));
    CGXStyle staticCell;
    staticCell.SetControl(52513);
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(8, 2, 8, 2), staticCell));
    ASSERT_TRUE(grid->SetColWidth(2, 6, 30, nullptr, GX_INVALIDATE));
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    ASSERT_TRUE(grid->SetValueRange(CGXRange(8, 2, 8, 2), "Noise floor measured at night"));
    CGXRange r;
    ASSERT_NE(grid->GetFloatedCellsRowCol(8, 2, r), nullptr);
    EXPECT_EQ(r.right, 3u);
}

// Cells changed while the user drags a selection are neither floated nor merged, also where the
// window draws them; when the drag ends they catch up and are shown.
TEST_F(FloatingFromTheControl, NothingFloatsOrMergesWhileASelectionIsDraggedAndTheDragsEndCatchesUp)
{
    grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
    grid->SetMergeCellsMode(GX_MERGE_DELAYED, false);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(12, 2, 12, 4), merge));
    grid->SetCurrentCell(1, 1, 0);
    ASSERT_EQ(Stale(), "none");
    auto mid = [&](ROWCOL row, ROWCOL col) {
        const GXRect r = grid->CalcRectFromRowColEx(row, col, row, col);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    };
    send(QEvent::MouseButtonPress, mid(15, 2), Qt::LeftButton);
    send(QEvent::MouseMove, mid(17, 4), Qt::LeftButton);

    ASSERT_TRUE(grid->SetValueRange(CGXRange(8, 2, 8, 2), kText));
    ASSERT_TRUE(grid->SetValueRange(CGXRange(12, 2, 12, 3), "dB"));
    grid->repaint();
    CGXRange merged;
    EXPECT_EQ(Floated(), "-");
    EXPECT_EQ(grid->GetMergedCellsRowCol(12, 2, merged), nullptr);

    send(QEvent::MouseButtonRelease, mid(17, 4), Qt::NoButton);
    ASSERT_EQ(grid->GetParam()->m_selRects.GetCount(), 1);
    EXPECT_TRUE(grid->GetParam()->m_selRects.GetTail() == CGXRange(15, 2, 17, 4));
    EXPECT_EQ(Floated(), "2..4");
    ASSERT_NE(grid->GetMergedCellsRowCol(12, 2, merged), nullptr);
    EXPECT_TRUE(merged == CGXRange(12, 2, 12, 3));
    EXPECT_EQ(Stale(), "none");
}

} // namespace
