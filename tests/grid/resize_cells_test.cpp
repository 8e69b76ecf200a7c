// Resizing rows and columns by their boundaries with the mouse, headless: the tracking line and its
// kinds, hiding by dragging past the edge, showing again by a double click, resizing selected
// columns together, and bad grids (no rows, one, the most, all of height 0).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "grid/features/gx_long_operation.h"

#include "tests/grid/drag_grid_fixture.h"

using grid_test::kCtrl;
using grid_test::kLeft;

namespace {

class ResizeCells : public grid_test::MouseGridTest {
protected:
    const CGXGridUserResizeCellsImp& Resize()
    {
        return *static_cast<CGXGridUserResizeCellsImp*>(grid->m_pUserResizeCellsImp);
    }
    // The press point on the right boundary of a column in the header row.
    int Boundary(ROWCOL col) { return Cell(0, col).right; }
    int HeaderY() { return MidY(0); }
};

TEST(ResizeInstall, InstallingTheResizingOnABareGridBringsItAloneAndOnce)
{
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallUserResizeCells();
    CGXAbstractGridUserResizeCellsImp* const first = grid.m_pUserResizeCellsImp;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(grid.m_pCalcSizeImp, nullptr) << "the size calculation is a feature of its own";
    grid.InstallUserResizeCells();
    EXPECT_EQ(grid.m_pUserResizeCellsImp, first);
}

TEST_F(ResizeCells, DefaultFlagsTrackAnInvertedLineBelowTheHeadersAndApplyOnRelease)
{
    ASSERT_EQ(Param().m_wAllowTrackColWidth, 178);
    const int width = grid->GetColWidth(2);
    const int x = Boundary(2);
    Press(x, HeaderY());
    ASSERT_TRUE(Resize().IsTracking(grid.get()));
    const auto& s = Resize().GetState();
    EXPECT_TRUE(s.invertLine);
    EXPECT_FALSE(s.dragLine) << "flag 32: no drag line";
    EXPECT_TRUE(s.headerFeedback);
    EXPECT_FALSE(s.startRedraw) << "flag 16";
    EXPECT_EQ(s.fixedLine.top, Cell(0, 2).bottom) << "the line starts below the header row";
    EXPECT_EQ(s.fixedLine.left, Cell(0, 2).left);

    Move(x + 20, HeaderY());
    EXPECT_EQ(grid->GetOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE).left, Cell(0, 2).left + width + 20);
    EXPECT_EQ(grid->m_pDragLineWnd, nullptr);
    EXPECT_EQ(grid->GetColWidth(2), width) << "only the header shows the new width while dragging";
    Release(x + 20, HeaderY());
    EXPECT_FALSE(Resize().IsTracking(grid.get()));
    EXPECT_EQ(grid->GetColWidth(2), width + 20);
    EXPECT_TRUE(grid->GetOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE).IsEmpty()) << "the line is gone";
    EXPECT_FALSE(wnd.HasCapture());
}

TEST_F(ResizeCells, WithTheGridLinesAtRightAndBottomTheLinesStartOnePixelUpAndLeft)
{
    for (const bool linesRightBottom : {false, true}) {
        SCOPED_TRACE(linesRightBottom);
        Param().m_bLinesAtRightBottom = linesRightBottom;
        const int shift = linesRightBottom ? 1 : 0;
        // A column dragged 20 pixels to the right by its header's boundary.
        const int width = grid->GetColWidth(2);
        const GXRect col = Cell(0, 2);
        Press(col.right, HeaderY());
        ASSERT_TRUE(Resize().IsTracking(grid.get()));
        EXPECT_EQ(Resize().GetState().fixedLine.left, col.left - shift);
        EXPECT_EQ(Resize().GetState().startLine.left, col.left - shift + width);
        Move(col.right + 20, HeaderY());
        EXPECT_EQ(grid->GetOverlay(CGXGridCore::GX_OVERLAY_TRACKLINE).left, col.right + 20);
        Release(col.right + 20, HeaderY());
        EXPECT_EQ(grid->GetColWidth(2), width + 20 + shift);
        grid->Undo();
        // A row dragged 10 pixels down by its header's boundary.
        const int height = grid->GetRowHeight(3);
        const GXRect row = Cell(3, 0);
        Press(MidX(0), row.bottom);
        ASSERT_TRUE(Resize().IsTracking(grid.get()));
        EXPECT_EQ(Resize().GetState().fixedLine.top, row.top - shift);
        Move(MidX(0), row.bottom + 10);
        Release(MidX(0), row.bottom + 10);
        EXPECT_EQ(grid->GetRowHeight(3), height + 10 + shift);
        grid->Undo();
    }
}

TEST_F(ResizeCells, TabularFlagsGiveADragLineSpanningTheGridWhenVerticalLinesShow)
{
    struct Case {
        bool verticalLines;
        bool dragLine;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        Param().m_wAllowTrackColWidth = 2;
        Param().GetProperties()->m_bDisplayVertLines = c.verticalLines;
        wnd.dirty.clear();
        Press(Boundary(3), HeaderY());
        const auto& s = Resize().GetState();
        EXPECT_EQ(s.dragLine, c.dragLine);
        EXPECT_TRUE(s.startRedraw);
        EXPECT_FALSE(s.headerFeedback);
        EXPECT_EQ(s.fixedLine.top, 0) << "the whole height";
        EXPECT_EQ(DragLine(), c.dragLine ? s.startLine : GXRect{}) << "a window over the moving line";
        if (c.dragLine) {
            // A vertical grid line in the tracking colour.
            EXPECT_EQ(grid->m_pDragLineWnd->m_nLineKind, 1);
            EXPECT_EQ(grid->m_pDragLineWnd->m_nDrawArgument, 0);
            EXPECT_EQ(grid->m_pDragLineWnd->m_nDrawFlags, 1u);
        }
        EXPECT_FALSE(wnd.dirty.empty()) << "the dragged cell is redrawn at the start";
        Move(Boundary(3) + 15, HeaderY());
        EXPECT_EQ(DragLine(), c.dragLine ? Resize().GetState().currentLine : GXRect{});
        grid->OnGridCancelMode();
        EXPECT_EQ(grid->m_pDragLineWnd, nullptr) << "cancel destroys the window";
    }
}

TEST_F(ResizeCells, DraggingLeftOfTheColumnHidesItAndADoubleClickShowsItAgain)
{
    const int width = grid->GetColWidth(3);
    const int left = Cell(0, 3).left;
    Drag(Boundary(3), HeaderY(), left - 30, HeaderY());
    EXPECT_TRUE(grid->IsColHidden(3));
    EXPECT_EQ(grid->GetColWidth(3), 0);
    // Both sides of the boundary where the hidden column lies bring it back.
    for (int dx : {-1, 1}) {
        grid->HideCols(3, 3, true);
        ASSERT_TRUE(grid->IsColHidden(3));
        grid->OnGridLButtonDblClk(kLeft, Cell(0, 4).left + dx, HeaderY());
        EXPECT_FALSE(grid->IsColHidden(3)) << dx;
        EXPECT_EQ(grid->GetColWidth(3), width) << dx;
    }
}

// A double click the resizing does not take is answered as not handled (so the view gets it): the
// grip of a hidden column, and a boundary whose size the column flags or the grid refuse to change.
TEST_F(ResizeCells, DoubleClicksTheResizingRefusesAreNotHandled)
{
    grid->HideCols(3, 3, true);
    const int hiddenGrip = Cell(0, 4).left + 3;
    ROWCOL row = 0, col = 0;
    ASSERT_EQ(grid->HitTest(hiddenGrip, HeaderY(), row, col, nullptr), GX_HITHIDDENCOL);
    EXPECT_FALSE(grid->OnGridLButtonDblClk(kLeft, hiddenGrip, HeaderY()));
    EXPECT_TRUE(grid->IsColHidden(3)) << "the grip of a hidden column shows nothing";
    grid->HideCols(3, 3, false);

    grid->SetColWidth(5, 5, 90);
    Param().m_wAllowTrackColWidth = 1;
    EXPECT_FALSE(grid->OnGridLButtonDblClk(kLeft, Boundary(5), HeaderY())) << "flag 1: drags set the default";
    EXPECT_EQ(grid->GetColWidth(5), 90);
    Param().m_wAllowTrackColWidth = 2;
    EXPECT_TRUE(grid->OnGridLButtonDblClk(kLeft, Boundary(5), HeaderY()));
    EXPECT_EQ(grid->GetColWidth(5), grid->GetDefaultColWidth());
}

TEST_F(ResizeCells, SelectedWholeColumnsResizeTogetherAndTheTableChangesTheDefault)
{
    Selection().AddTail(CGXRange().SetCols(2, 4));
    const int x = Boundary(3);
    Drag(x, HeaderY(), x + 25, HeaderY());
    const int width = grid->GetColWidth(3);
    EXPECT_EQ(grid->GetColWidth(2), width);
    EXPECT_EQ(grid->GetColWidth(4), width);
    EXPECT_NE(grid->GetColWidth(5), width);

    Selection().DeleteAll();
    Selection().AddTail(CGXRange().SetTable());
    const int before = grid->GetDefaultColWidth();
    const int x1 = Boundary(1);
    Drag(x1, HeaderY(), x1 - 10, HeaderY());
    EXPECT_EQ(grid->GetDefaultColWidth(), before - 10);
    EXPECT_EQ(grid->GetColWidth(7), before - 10);

    // A double click on a boundary of an unselected column restores its default width.
    Selection().DeleteAll();
    grid->SetColWidth(5, 5, 90);
    grid->OnGridLButtonDblClk(kLeft, Boundary(5), HeaderY());
    EXPECT_EQ(grid->GetColWidth(5), grid->GetDefaultColWidth());
}

TEST_F(ResizeCells, TheLineStopsSevenPixelsBeforeTheRightEdgeAndRowsDoTheSame)
{
    Press(Boundary(1), HeaderY());
    Move(100000, HeaderY());
    EXPECT_EQ(Resize().GetState().currentLine.left, grid->GetGridRect().right - 7);
    grid->OnGridCancelMode();

    const int height = grid->GetRowHeight(4);
    const int y = Cell(4, 0).bottom;
    Drag(MidX(0), y, MidX(0), y + 12);
    EXPECT_EQ(grid->GetRowHeight(4), height + 12);
    Press(MidX(0), Cell(2, 0).bottom);
    Move(MidX(0), 100000);
    EXPECT_EQ(Resize().GetState().currentLine.top, grid->GetGridRect().bottom - 7);
    grid->OnGridCancelMode();
}

TEST_F(ResizeCells, RefusedStartsAndCancelLeaveTheSizes)
{
    // Flag 8: a header column's boundary cannot be dragged.
    Param().m_wAllowTrackColWidth = 178 | 8;
    Press(Boundary(0), HeaderY());
    EXPECT_FALSE(Resize().IsTracking(grid.get()));
    Release(Boundary(0), HeaderY());
    // Cancel mode puts the starting size back and records nothing.
    Param().m_wAllowTrackColWidth = 2 | 256; // live
    const int width = grid->GetColWidth(2);
    Press(Boundary(2), HeaderY());
    Move(Boundary(2) + 30, HeaderY());
    EXPECT_EQ(grid->GetColWidth(2), width + 30) << "live resizing";
    grid->OnGridCancelMode();
    EXPECT_EQ(grid->GetColWidth(2), width);
    EXPECT_TRUE(Param().GetUndoList().empty());
}

TEST_F(ResizeCells, BadGridsNeitherCrashNorWalkEveryRow)
{
    struct Case {
        ROWCOL rows;
        bool zeroHeight;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0x7FFFFFFF, false}, Case{0x7FFFFFFF, true},
                         Case{1000, true}}) {
        SCOPED_TRACE(c.rows);
        Layout(c.rows, 8);
        if (c.zeroHeight)
            Param().m_nDefaultRowHeight = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int y : {2, 40, 150, 299, 5000}) {
            Drag(Boundary(2), y, Boundary(2) + 10, y + 7);
            Drag(MidX(0), y, MidX(0), y + 30);
            grid->OnGridLButtonDblClk(kLeft, MidX(0), y);
            Drag(MidX(3), y, MidX(5), y + 40);
            Drag(MidX(0), y, MidX(0), y + 60, kCtrl);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        Param().m_nDefaultRowHeight = 1200;
        Selection().DeleteAll();
    }
}

// Resizing a whole selection of columns, by a drag or by a double click, runs under the wait cursor,
// which ends with the last column set; a column outside the selection needs none.
TEST_F(ResizeCells, ResizingTheSelectedColumnsTogetherRunsUnderTheWaitCursor)
{
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    std::vector<std::string> events;
    GXGetLongOperationHooks().waitCursor = [&](bool on) {
        events.push_back((on ? "wait " : "wait ends ") + std::to_string(grid->GetColWidth(2)) + " " +
                         std::to_string(grid->GetColWidth(6)));
    };
    const int width = grid->GetColWidth(2);
    const std::string before = std::to_string(width) + " " + std::to_string(width);
    const std::string after = std::to_string(width + 25) + " " + std::to_string(width + 25);
    Selection().AddTail(CGXRange().SetCols(2, 3));
    Selection().AddTail(CGXRange().SetCols(6, 6));
    Drag(Boundary(3), HeaderY(), Boundary(3) + 25, HeaderY());
    EXPECT_EQ(events, (std::vector<std::string>{"wait " + before, "wait ends " + after})) << "a drag";

    events.clear();
    grid->OnGridLButtonDblClk(kLeft, Boundary(2), HeaderY());
    EXPECT_EQ(events, (std::vector<std::string>{"wait " + after, "wait ends " + before})) << "a double click";

    events.clear();
    Drag(Boundary(4), HeaderY(), Boundary(4) + 25, HeaderY());
    grid->OnGridLButtonDblClk(kLeft, Boundary(4), HeaderY());
    EXPECT_TRUE(events.empty()) << "a column outside the selection";
    GXGetLongOperationHooks() = saved;
}

// A hidden column pulled open by its grip is shown again with its new width. When the parameter
// object asks for it, the showing goes through HideCols, so that undo takes the width back and then
// hides the column again; otherwise the store is marked shown and only the width is undone.
TEST_F(ResizeCells, APulledOpenColumnIsShownThroughHideColsWhenTheParameterObjectAsks)
{
    struct Case {
        bool unhideCols;
        int undoSteps;
        bool hiddenAfterUndo;
    };
    for (const Case c : {Case{false, 1, false}, Case{true, 2, true}}) {
        SCOPED_TRACE(c.unhideCols);
        Param().EnableUnhideCols(c.unhideCols);
        grid->HideCols(3, 3, true);
        Param().EmptyUndoList();
        const int grip = Cell(0, 4).left + 3;
        ROWCOL row = 0, col = 0;
        ASSERT_EQ(grid->HitTest(grip, HeaderY(), row, col, nullptr), GX_HITHIDDENCOL);
        Drag(grip, HeaderY(), grip + 40, HeaderY());
        EXPECT_FALSE(grid->IsColHidden(3));
        EXPECT_GT(grid->GetColWidth(3), 30);
        int steps = 0;
        while (grid->Undo())
            ++steps;
        EXPECT_EQ(steps, c.undoSteps);
        EXPECT_EQ(grid->IsColHidden(3), c.hiddenAfterUndo);
        EXPECT_EQ(grid->GetColWidth(3), 0);
        grid->HideCols(3, 3, false);
        grid->SetColWidth(3, 3, -1);
    }
}

} // namespace
