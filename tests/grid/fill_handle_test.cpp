// The selection frame and the fill handle, headless: installing, filling down repeats the block in
// one undo step, going back into the block clears what it gives up, the frame's handle corner, and
// the repaint of the frame by its edges only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/features/gx_sheet_frame.h"
#include "tests/grid/drag_grid_fixture.h"

namespace {

class FillHandle : public grid_test::MouseGridTest {
protected:
    void SetUp() override
    {
        MouseGridTest::SetUp();
        InstallFill();
    }
    // The fill on the grid built last.
    void InstallFill()
    {
        grid->RegisterControl(52512, new CGXEditControl(grid.get(), 52512), true);
        grid->InstallExcelLikeFill();
        Param().SetSelectionFrameMode(1);
    }
    std::string Column(ROWCOL col, ROWCOL first, ROWCOL last)
    {
        std::string out;
        for (ROWCOL r = first; r <= last; ++r)
            out += (out.empty() ? "" : " ") + (grid->GetValueRowCol(r, col).empty() ? "-" : grid->GetValueRowCol(r, col));
        return out;
    }
    // Presses the handle of the block whose bottom-right cell is (row, col).
    void PressHandle(ROWCOL row, ROWCOL col)
    {
        const GXRect c = Cell(row, col);
        Press(c.right - 2, c.bottom - 2);
    }
    CGXGridExcelLikeFrameImp& Frame() { return *static_cast<CGXGridExcelLikeFrameImp*>(grid->m_pExcelLikeFrameImp); }
};

// A grid whose fill hook hears the press and refuses a press on one pixel row.
class HookedFillGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool CanStartFill(const CGXRange& range, unsigned flags, const platform::Point& point) override
    {
        heard.push_back({range, flags, point});
        return point.y != refusedY;
    }
    struct Press {
        CGXRange range;
        unsigned flags;
        platform::Point point;
    };
    std::vector<Press> heard;
    int refusedY = -1;
};

TEST(FillInstall, InstallingTheFillOnABareGridBringsTheFrameAndTheSelection)
{
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallExcelLikeFill();
    EXPECT_NE(grid.m_pExcelLikeFillImp, nullptr);
    EXPECT_NE(grid.m_pExcelLikeFrameImp, nullptr);
    EXPECT_NE(grid.m_pUserSelectRangeImp, nullptr);
}

TEST_F(FillHandle, DraggingTheHandleDownRepeatsTheBlockInOneUndoStep)
{
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "a", 0, 0);
    grid->SetValueRange(CGXRange(3, 2, 3, 2), "b", 0, 0);
    Param().EmptyUndoList();
    grid->SelectRange(CGXRange(2, 2, 3, 2));
    PressHandle(3, 2);
    ASSERT_TRUE(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL);
    Move(MidX(2), MidY(6));
    Move(MidX(2), Cell(8, 2).bottom - 2);
    EXPECT_FALSE(grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME).IsEmpty()) << "the dotted frame shows";
    Release(MidX(2), Cell(8, 2).bottom - 2);
    EXPECT_TRUE(grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME).IsEmpty());
    EXPECT_EQ(Column(2, 2, 9), "a b a b a b a -");
    EXPECT_EQ(SelectionText(), "c2,2-8,2") << "the filled range is selected";
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Block");
    grid->Undo();
    EXPECT_EQ(Column(2, 2, 9), "a b - - - - - -");
    EXPECT_FALSE(grid->Undo()) << "one step";
}

// The selection feature hears the fill: the selection is cleared, then the filled range set.
class FillSelectionSpy : public CGXGridUserSelectRangeImp {
public:
    void SetSelection(CGXGridCore* grid, CGXRangeList::Position* pos, ROWCOL top, ROWCOL left, ROWCOL bottom,
                      ROWCOL right) override
    {
        calls.push_back(pos ? CGXRange(top, left, bottom, right) : CGXRange());
        CGXGridUserSelectRangeImp::SetSelection(grid, pos, top, left, bottom, right);
    }
    std::vector<CGXRange> calls;
};

TEST_F(FillHandle, TheFillClearsAndSetsTheSelectionThroughTheSelectionFeature)
{
    auto* spy = new FillSelectionSpy;
    grid->AddAutoDeleteObject(spy);
    grid->m_pUserSelectRangeImp = spy;
    grid->SetValueRange(CGXRange(2, 2, 3, 2), "a", 0, 0);
    grid->SelectRange(CGXRange(2, 2, 3, 2));
    grid->SelectRange(CGXRange(6, 4, 6, 4));
    spy->calls.clear();
    PressHandle(6, 4);
    Move(MidX(4), MidY(8));
    Release(MidX(4), MidY(8));
    ASSERT_EQ(spy->calls.size(), 2u);
    EXPECT_FALSE(spy->calls[0].IsValid()) << "the whole selection cleared first";
    EXPECT_EQ(spy->calls[1], CGXRange(6, 4, 8, 4));
    EXPECT_EQ(SelectionText(), "c6,4-8,4");
}

// A fill is one undo step of its own, a block named "Block", also when it stored nothing.
TEST_F(FillHandle, TheFillsStepIsABlockKeptAlsoWhenNothingWasStored)
{
    // A target neither as wide nor as high as its source fills nothing.
    grid->FillCells(CGXRange(2, 2, 5, 4), CGXRange(2, 2, 3, 2));
    EXPECT_EQ(Column(3, 2, 5), "- - - -");
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Block");
    EXPECT_TRUE(grid->Undo());
}

TEST_F(FillHandle, TheDottedFrameLeavesTheScreenBeforeTheGridScrollsAndFramesAgainAtTheNextMove)
{
    grid->SelectRange(CGXRange(2, 2, 3, 2));
    PressHandle(3, 2);
    const int y = MidY(8);
    Move(MidX(2), y);
    const GXRect before = grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
    ASSERT_FALSE(before.IsEmpty());
    wnd.dirty.clear();
    const int updates = wnd.updates;
    const int height = grid->GetRowHeight(1);
    ASSERT_TRUE(grid->ScrollGrid(GX_DOWN, 1));
    EXPECT_TRUE(grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME).IsEmpty());
    EXPECT_NE(std::find(wnd.dirty.begin(), wnd.dirty.end(), before), wnd.dirty.end());
    EXPECT_GT(wnd.updates, updates) << "painted away before the pixels move";
    // The same cells framed again where they now lie.
    Move(MidX(2), y - height);
    const GXRect again = grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
    EXPECT_EQ(again.top, Cell(2, 2).top);
    EXPECT_EQ(again.bottom, before.bottom - height);
    grid->OnGridCancelMode();
    EXPECT_TRUE(grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME).IsEmpty());
}

TEST_F(FillHandle, TheDottedFrameStaysClearOfTheGridLinesShown)
{
    struct Case {
        bool vertical, horizontal, linesRightBottom;
        int dLeft, dTop, dRight, dBottom;
    };
    const Case cases[] = {
        {true, true, false, 0, 0, -1, -1},
        {false, false, false, 0, 0, 0, 0},
        {true, false, false, 0, 0, -1, 0},
        {false, true, true, 0, -1, 0, 0},
        {true, true, true, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Param().GetProperties()->m_bDisplayVertLines = c.vertical;
        Param().GetProperties()->m_bDisplayHorzLines = c.horizontal;
        Param().m_bLinesAtRightBottom = c.linesRightBottom;
        grid->SelectRange(CGXRange(2, 2, 3, 2));
        PressHandle(3, 2);
        Move(MidX(2), MidY(6));
        const GXRect frame = grid->GetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
        const GXRect cells = grid->CalcRectFromRowColEx(2, 2, 6, 2);
        EXPECT_EQ((GXRect{cells.left + c.dLeft, cells.top + c.dTop, cells.right + c.dRight, cells.bottom + c.dBottom}),
                  frame)
            << c.vertical << c.horizontal << c.linesRightBottom;
        grid->OnGridCancelMode();
        Release(MidX(2), MidY(6));
    }
}

TEST_F(FillHandle, FiveRowsDownAndBackIntoTheBlock)
{
    for (ROWCOL r = 2; r <= 3; ++r)
        grid->SetValueRange(CGXRange(r, 2, r, 2), r == 2 ? "a" : "b", 0, 0);
    grid->FillCells(CGXRange(2, 2, 8, 2), CGXRange(2, 2, 3, 2));
    EXPECT_EQ(Column(2, 2, 8), "a b a b a b a");
    // A four-row block dragged back to its second row gives up rows 3 and 4 of it.
    grid->SetValueRange(CGXRange(10, 3, 13, 3), "x", 0, 0);
    grid->SelectRange(CGXRange(10, 3, 13, 3));
    PressHandle(13, 3);
    Move(MidX(3), MidY(11));
    Release(MidX(3), MidY(11));
    EXPECT_EQ(Column(3, 10, 13), "x x - -");
    // The cells given up come back in the fill's one step; the step before it stored the block.
    grid->Undo();
    EXPECT_EQ(Column(3, 10, 13), "x x x x");
    grid->Undo();
    EXPECT_EQ(Column(3, 10, 13), "- - - -");
}

// A fill inside a caller's transaction leaves the transaction open: what the caller stores after
// the fill is undone with it in one step.
TEST_F(FillHandle, AFillInsideATransactionLeavesItOpen)
{
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "a", 0, 0);
    Param().EmptyUndoList();
    grid->BeginTrans("Both");
    grid->FillCells(CGXRange(2, 2, 4, 2), CGXRange(2, 2, 2, 2));
    grid->SetValueRange(CGXRange(6, 2, 6, 2), "z", 0, 0);
    grid->CommitTrans();
    EXPECT_EQ(Column(2, 2, 6), "a a a - z");
    grid->Undo();
    EXPECT_EQ(Column(2, 2, 6), "a - - - -");
    EXPECT_FALSE(grid->Undo()) << "one step";
}

TEST_F(FillHandle, TheStartHookHearsThePressPointAndItsRefusalStartsNoFill)
{
    auto made = std::make_unique<HookedFillGrid>(&wnd);
    HookedFillGrid* hooked = made.get();
    Build(std::move(made));
    InstallFill();
    grid->SelectRange(CGXRange(2, 2, 3, 2));
    const GXRect c = Cell(3, 2);
    Press(c.right - 2, c.bottom - 3, grid_test::kShift);
    ASSERT_EQ(hooked->heard.size(), 1u);
    EXPECT_EQ(hooked->heard[0].range, CGXRange(2, 2, 3, 2));
    EXPECT_EQ(hooked->heard[0].flags, grid_test::kLeft | grid_test::kShift);
    EXPECT_EQ(hooked->heard[0].point, (platform::Point{c.right - 2, c.bottom - 3}));
    EXPECT_TRUE(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL);
    Release(c.right - 2, c.bottom - 3);

    // Refused for the pixel row pressed, the same handle starts nothing.
    hooked->refusedY = c.bottom - 2;
    Press(c.right - 2, c.bottom - 2);
    EXPECT_FALSE(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL);
    Release(c.right - 2, c.bottom - 2);
}

TEST_F(FillHandle, EveryFilledCellIsPaintedAtOnce)
{
    for (const int flags : {1, 2}) {
        SCOPED_TRACE(flags);
        Param().m_nFillHandleMode = flags;
        grid->SetValueRange(CGXRange(2, 4, 2, 4), "a", 0, 0);
        grid->SetValueRange(CGXRange(3, 4, 3, 4), "b", 0, 0);
        wnd.updates = 0;
        grid->FillCells(CGXRange(2, 4, 6, 4), CGXRange(2, 4, 3, 4));
        EXPECT_EQ(Column(4, 2, 6), "a b a b a");
        EXPECT_GE(wnd.updates, 3) << "one for each new cell";
        grid->SetValueRange(CGXRange(4, 4, 6, 4), "", 0, 0);
    }
}

TEST_F(FillHandle, WithoutFillFlagsNoHandleIsHitAndTheFrameMarksItsCorner)
{
    // 4 is a flag that fills nothing.
    for (const int flags : {0, 4}) {
        Param().m_nFillHandleMode = flags;
        Selection().DeleteAll();
        grid->SelectRange(CGXRange(2, 2, 3, 2));
        PressHandle(3, 2);
        EXPECT_FALSE(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL) << flags;
        Release(MidX(2), MidY(3));
    }

    Param().SetSelectionFrameMode(1);
    struct Case {
        CGXRange range;
        int code;
    };
    for (const Case& c : {Case{CGXRange(2, 2, 3, 3), 0}, Case{CGXRange().SetCols(2, 3), 7},
                          Case{CGXRange().SetRows(2, 3), 2}}) {
        Selection().DeleteAll();
        grid->SelectRange(c.range);
        EXPECT_TRUE(Frame().IsShown());
        EXPECT_EQ(Frame().HandleCode(), c.code);
    }
    // A new frame repaints the bands along its old and new edges, not the cells inside.
    Selection().DeleteAll();
    grid->SelectRange(CGXRange(2, 2, 6, 5));
    wnd.dirty.clear();
    grid->UpdateSelectionFrame(nullptr);
    EXPECT_TRUE(wnd.dirty.empty()) << "nothing moved";
    Selection().GetTail() = CGXRange(2, 2, 7, 5);
    grid->UpdateSelectionFrame(nullptr);
    const GXRect inside = grid->CalcRectFromRowColEx(3, 3, 5, 4);
    for (const GXRect& r : wnd.dirty)
        EXPECT_FALSE(r.left >= inside.left && r.right <= inside.right && r.top >= inside.top &&
                     r.bottom <= inside.bottom && r.Width() > 6 && r.Height() > 6);
    EXPECT_EQ(wnd.dirty.size(), 8u) << "four bands of the old frame and four of the new";
}

} // namespace
