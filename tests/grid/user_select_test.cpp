// Selecting with the mouse and the keys, headless: the corner cell, Ctrl and Shift, header clicks
// and their selection flags, drags from headers and cells, the list-box modes, and that a drag
// repaints only the cells whose selected state changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/grid/drag_grid_fixture.h"

using grid_test::kCtrl;
using grid_test::kShift;

namespace {

class UserSelect : public grid_test::MouseGridTest {
protected:
    void ClickCell(ROWCOL row, ROWCOL col, unsigned keys = 0) { Click(MidX(col), MidY(row), keys); }
    GXRect DirtyUnion() const
    {
        GXRect u{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (const GXRect& r : wnd.dirty)
            u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
        return u;
    }
};

TEST_F(UserSelect, ClicksOnTheCornerHeadersAndCellsFollowTheSelectionFlags)
{
    struct Case {
        const char* what;
        std::uint16_t flags;
        ROWCOL row, col;
        unsigned keys;
        const char* before; // "" nothing, "rows" rows 2-6
        const char* after;
    };
    const Case cases[] = {
        {"corner selects the table", 255, 0, 0, 0, "", "t"},
        {"corner again deselects it", 255, 0, 0, 0, "table", ""},
        {"corner without flag 4", 255 & ~4, 0, 0, 0, "", ""},
        {"column header", 255, 0, 3, 0, "", "k3-3"},
        {"column header without flag 2", 255 & ~2, 0, 3, 0, "", ""},
        {"row header", 255, 4, 0, 0, "", "r4-4"},
        {"ctrl+click with nothing selected takes the current cell too", 255, 4, 3, kCtrl, "",
         "c2,2-2,2 c4,3-4,3"},
        {"ctrl+click on a selected row header splits the block", 255, 4, 0, kCtrl, "rows", "r2-3 r5-6"},
        {"plain click clears", 255, 4, 3, 0, "rows", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection().DeleteAll();
        Param().EnableSelection(c.flags);
        grid->SetCurrentCell(2, 2, 0);
        if (std::string(c.before) == "table")
            Selection().AddTail(CGXRange().SetTable());
        else if (std::string(c.before) == "rows")
            Selection().AddTail(CGXRange().SetRows(2, 6));
        ClickCell(c.row, c.col, c.keys);
        EXPECT_EQ(SelectionText(), c.after);
    }
}

TEST_F(UserSelect, APlainClickKeepsTheCellWithTheKeepSelectionFlag)
{
    Param().m_bKeepSelection = true;
    Selection().AddTail(CGXRange(3, 3, 5, 5));
    ClickCell(4, 4);
    EXPECT_EQ(SelectionText(), "c4,4-4,4");
}

TEST_F(UserSelect, DragsSelectBlocksRowsAndColumnsAndStopAtTheHeaders)
{
    Drag(MidX(4), MidY(5), MidX(2), MidY(3));
    EXPECT_EQ(SelectionText(), "c3,2-5,4");
    Drag(MidX(0), MidY(3), MidX(0), MidY(6));
    EXPECT_EQ(SelectionText(), "r3-6");
    Drag(MidX(2), MidY(0), MidX(4), MidY(0));
    EXPECT_EQ(SelectionText(), "k2-4");
    // From a cell into the headers: the first data row and column.
    Drag(MidX(3), MidY(4), MidX(0), MidY(0));
    EXPECT_EQ(SelectionText(), "c1,1-4,3");
    // Shift+click extends from the current cell.
    grid->SetCurrentCell(2, 2, 0);
    Selection().DeleteAll();
    ClickCell(4, 5, kShift);
    EXPECT_EQ(SelectionText(), "c2,2-4,5");
}

// The selection feature takes the pressed cell and the cell under the mouse by reference: a cell
// range dragged into the headers hands back the first data row and column it stops at.
TEST_F(UserSelect, AMoveIntoTheHeadersHandsBackTheRowAndColumnItStopsAt)
{
    CGXAbstractGridUserSelectRangeImp& select = *grid->m_pUserSelectRangeImp;
    ROWCOL row = 4, col = 3;
    ASSERT_TRUE(select.OnStartSelection(grid.get(), row, col, 0, platform::Point{MidX(3), MidY(4)}));
    EXPECT_EQ(row, 4u);
    EXPECT_EQ(col, 3u);
    ROWCOL r = 0, c = 0;
    ASSERT_TRUE(select.OnMoveSelection(grid.get(), r, c));
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(c, 1u);
    select.OnEndSelection(grid.get(), 0, 0, 0);
    EXPECT_EQ(SelectionText(), "c1,1-4,3");
}

// In the list-box modes a press selects the pressed row only where the selection flags allow the
// place pressed: a cell with flag 8, a row header with flag 1.
TEST_F(UserSelect, ListBoxModesSelectRowsOnlyWhereTheFlagsAllow)
{
    struct Case {
        std::uint16_t mode, flags;
        ROWCOL row, col;
        const char* after;
    };
    const Case cases[] = {
        {1, 255, 4, 3, "r4-4"},       {1, 255 & ~8, 4, 3, ""}, {2, 255 & ~8, 4, 3, ""},
        {1, 255 & ~1, 4, 3, "r4-4"}, {2, 255, 4, 0, "r4-4"},  {2, 255 & ~1, 4, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.flags << " " << c.row << "," << c.col);
        Selection().DeleteAll();
        Param().m_wSpecialMode = c.mode;
        Param().EnableSelection(c.flags);
        ClickCell(c.row, c.col);
        EXPECT_EQ(SelectionText(), c.after);
    }
    Param().m_wSpecialMode = 0;
    Param().EnableSelection(255);
}

TEST_F(UserSelect, ShiftWithTheArrowKeysExtendsOnlyWithFlag64)
{
    wnd.keysDown.insert(0x10);
    grid->SetCurrentCell(3, 2, 0);
    Param().EnableSelection(255);
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    EXPECT_EQ(SelectionText(), "c3,2-5,2");
    grid->MoveCurrentCellEx(GX_RIGHT, 1);
    EXPECT_EQ(SelectionText(), "c3,2-5,3");

    Selection().DeleteAll();
    Param().EnableSelection(255 & ~64);
    grid->SetCurrentCell(3, 2, 0);
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    EXPECT_EQ(SelectionText(), "");
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 4u);

    // The single-row list mode selects the whole row of each move.
    wnd.keysDown.clear();
    Param().SetSpecialMode(1);
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    EXPECT_EQ(SelectionText(), "r5-5");
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    EXPECT_EQ(SelectionText(), "r6-6");
}

TEST_F(UserSelect, ADragRepaintsOnlyTheCellsThatChanged)
{
    Press(MidX(2), MidY(2));
    Move(MidX(3), MidY(5));
    wnd.dirty.clear();
    Move(MidX(3), MidY(6));
    ASSERT_FALSE(wnd.dirty.empty());
    const GXRect changed = grid->CalcRectFromRowColEx(6, 2, 6, 3);
    EXPECT_EQ(DirtyUnion(), changed) << "only row 6 of columns 2 and 3";
    wnd.dirty.clear();
    Move(MidX(2), MidY(6));
    EXPECT_EQ(DirtyUnion(), grid->CalcRectFromRowColEx(2, 3, 6, 3)) << "column 3 gives up its cells";
    wnd.dirty.clear();
    Move(MidX(2), MidY(6));
    EXPECT_TRUE(wnd.dirty.empty()) << "nothing changed";
    Release(MidX(2), MidY(6));
    EXPECT_EQ(SelectionText(), "c2,2-6,2");
}

TEST_F(UserSelect, RemovingARangeSplitsWhatItCrosses)
{
    struct Case {
        CGXRange selected, removed;
        const char* after;
    };
    const Case cases[] = {
        {CGXRange(2, 2, 6, 6), CGXRange(4, 4, 4, 4), "c2,2-3,6 c5,2-6,6 c4,2-4,3 c4,5-4,6"},
        {CGXRange().SetRows(2, 6), CGXRange().SetRows(4, 4), "r2-3 r5-6"},
        {CGXRange().SetCols(2, 6), CGXRange().SetCols(2, 3), "k4-6"},
        {CGXRange().SetTable(), CGXRange().SetRows(1, 19), "r20-20"},
        {CGXRange(2, 2, 3, 3), CGXRange(8, 8, 9, 9), "c2,2-3,3"},
    };
    for (const Case& c : cases) {
        Selection().DeleteAll();
        Selection().AddTail(c.selected);
        grid->SelectRange(c.removed, false, true);
        EXPECT_EQ(SelectionText(), c.after);
    }
}

// A grid that lets no selection start where its hook says no: neither a click nor the corner nor
// Shift with an arrow key selects there.
class NoSelectionFromRow5 : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    std::vector<std::string> asked;
    bool CanStartSelection(ROWCOL row, ROWCOL col, unsigned flags, int x, int y) override
    {
        asked.push_back(std::to_string(row) + "," + std::to_string(col) + "," + std::to_string(flags) + "," +
                        std::to_string(x) + "," + std::to_string(y));
        return row < 5 && !(row == 0 && col == 0);
    }
};

TEST_F(UserSelect, TheGridsStartHookDecidesWhereASelectionMayStart)
{
    Build(std::make_unique<NoSelectionFromRow5>(&wnd));
    auto& hook = static_cast<NoSelectionFromRow5&>(*grid);
    ClickCell(0, 3);
    EXPECT_EQ(SelectionText(), "k3-3");
    ASSERT_FALSE(hook.asked.empty());
    EXPECT_EQ(hook.asked.back(), "0,3,1," + std::to_string(MidX(3)) + "," + std::to_string(MidY(0)));
    ClickCell(0, 0);
    EXPECT_EQ(SelectionText(), "k3-3") << "the corner refused";
    Drag(MidX(2), MidY(6), MidX(3), MidY(7));
    EXPECT_EQ(SelectionText(), "k3-3") << "a refused start changes nothing";
    grid->SetSelection(nullptr);
    grid->SetCurrentCell(6, 2, 0);
    wnd.keysDown.insert(0x10);
    grid->MoveCurrentCellEx(GX_DOWN, 1);
    wnd.keysDown.clear();
    EXPECT_EQ(SelectionText(), "");
    EXPECT_EQ(hook.asked.back(), "6,2,0,0,0");
}

// Replacing one range of the selection redraws only the cells whose state changes and stores the
// kind its zeros name; clearing forgets the range being built.
TEST_F(UserSelect, SettingARangeOfTheSelectionStoresItsKindAndRedrawsItsChange)
{
    struct Case {
        const char* what;
        ROWCOL top, left, bottom, right;
        std::uint16_t mode;
        const char* after;
    };
    const Case cases[] = {
        {"cells, corners in any order", 4, 5, 3, 2, 0, "c3,2-4,5 r8-9"},
        {"rows", 4, 0, 3, 0, 0, "r3-4 r8-9"},
        {"columns", 0, 5, 0, 4, 0, "k4-5 r8-9"},
        {"table", 0, 0, 0, 0, 0, "t r8-9"},
        {"a list box keeps whole rows", 6, 3, 5, 7, 2, "r5-6 r8-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection().DeleteAll();
        Selection().AddTail(CGXRange(2, 2, 3, 3));
        Selection().AddTail(CGXRange().SetRows(8, 9));
        Param().m_wSpecialMode = c.mode;
        auto pos = Selection().begin();
        grid->SetSelection(&pos, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(SelectionText(), c.after);
    }
    Param().m_wSpecialMode = 0;
    Selection().DeleteAll();
    Selection().AddTail(CGXRange(2, 2, 3, 3));
    auto pos = Selection().begin();
    wnd.dirty.clear();
    grid->SetSelection(&pos, 2, 2, 3, 4);
    EXPECT_EQ(DirtyUnion(), grid->CalcRectFromRowColEx(2, 4, 3, 4)) << "only the new column";

    Drag(MidX(2), MidY(2), MidX(3), MidY(3));
    auto* feature = static_cast<CGXGridUserSelectRangeImp*>(grid->m_pUserSelectRangeImp);
    ASSERT_TRUE(feature->HasActiveRange());
    grid->SetSelection(nullptr);
    EXPECT_EQ(SelectionText(), "");
    EXPECT_FALSE(feature->HasActiveRange());
}

} // namespace
