// Composition of cell styles, the control registry and text replacement, headless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Exercises the grid core against a window that draws nothing, checking how cell styles are
// composed and how row scrolling behaves, along with two text replacement functions that need no
// grid. The fixture pins the environment, builds a 20 by 5 grid on the fake window and hands it to
// each of its tests. A test stores styles for cells, rows, columns or the table, then reads them
// back composed or as stored. For scrolling, the window remembers the range and position the grid
// gives it, and the tests judge the result by the top and bottom rows.
class StylesWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 200}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int bar, int lo, int hi, int) override
    {
        // The mask keeps the index inside the two-element arrays whatever bar code arrives.
        min[bar & 1] = lo;
        max[bar & 1] = hi;
    }
    // Stores the new position and returns the previous one in a single step.
    int SetScrollPos(int bar, int p) override { return std::exchange(pos[bar & 1], p); }
    int GetScrollPos(int bar) const override { return pos[bar & 1]; }
    void GetScrollRange(int bar, int& lo, int& hi) const override
    {
        lo = min[bar & 1];
        hi = max[bar & 1];
    }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        // The same metrics answer every font and zoom, so layouts here do not depend on installed
        // fonts.
        out = {15, 10, false};
        return true;
    }
    int pos[2] = {0, 0}, min[2] = {0, 0}, max[2] = {0, 0};
};

class GridStyles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must run before the grid is built, so that its first layout already sees the pinned
        // screen and faces.
        grid_test::PinGridEnvironment();
        grid = std::make_unique<CGXGridCore>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(20, 0);
        grid->SetColCount(5, 0);
    }
    // Declared before the grid, which is given its address: members are destroyed in reverse
    // order, so the window outlives the grid.
    StylesWindow wnd;
    std::unique_ptr<CGXGridCore> grid;
};

} // namespace

TEST_F(GridStyles, RowColumnAndTableStylesReachOnlyTheirCells)
{
    CGXStyle row, col, table;
    row.SetValue("row");
    col.SetValue("col").SetTextColor(0x0000FF);
    table.SetValue("table").SetTextColor(0x00FF00).SetMaxLength(7);
    grid->SetStyleRange(CGXRange().SetRows(3, 3), row, gxOverride, -1, 0);
    grid->SetStyleRange(CGXRange().SetCols(2, 2), col, gxOverride, -1, 0);
    // The three ranges overlap at cell (3, 2). Composition goes row, column, table, and each later
    // style fills just what is still open: the value comes from the row, the colour from the
    // column and the length 7 from the table.
    grid->SetStyleRange(CGXRange().SetTable(), table, gxOverride, -1, 0);
    auto value = [&](ROWCOL r, ROWCOL c) {
        CGXStyle s;
        grid->ComposeStyleRowCol(r, c, &s, true);
        return s.GetValue();
    };
    EXPECT_EQ(value(3, 2), "row") << "the row style comes before the column's";
    EXPECT_EQ(value(4, 2), "col");
    EXPECT_EQ(value(4, 3), "table");
    EXPECT_EQ(value(3, 0), "3") << "a row style never reaches the row's header";
    EXPECT_EQ(value(0, 2), "B") << "a column style never reaches the header row";
    CGXStyle s;
    grid->ComposeStyleRowCol(3, 2, &s, true);
    EXPECT_EQ(s.GetTextColor(), 0x0000FFu) << "what the row leaves open comes from the column";
    EXPECT_EQ(s.GetMaxLength(), 7u);
}

TEST_F(GridStyles, ComposedValuesStopAtTheCellsOwnValue)
{
    CGXStyle row;
    row.SetValue("row");
    grid->SetStyleRange(CGXRange().SetRows(3, 3), row, gxOverride, -1, 0);
    grid->SetValueRange(CGXRange(3, 2, 3, 2), "own");
    EXPECT_EQ(grid->GetComposedValueRowCol(3, 2), "own");
    EXPECT_EQ(grid->GetComposedValueRowCol(3, 1), "row") << "the first value along the order";
    EXPECT_EQ(grid->GetComposedValueRowCol(5, 0), "5") << "a row header's number";
    // Column letters count in base 26 without a zero: 28 is 1 * 26 + 2, hence A then B. The name
    // comes from the number alone, as the grid has just 5 columns.
    EXPECT_EQ(grid->GetComposedValueRowCol(0, 28), "AB");
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "") << "the stored value only";
    // The stop does not outlast the call: a full composition still takes the row's colour.
    row.SetTextColor(0x00FF00);
    // The style object still holds the value "row", so this stores value and colour together.
    grid->SetStyleRange(CGXRange().SetRows(3, 3), row, gxOverride, -1, 0);
    // The result is dropped on purpose: the call is made for the state it might leave behind for
    // the composition that follows.
    grid->GetComposedValueRowCol(3, 2);
    CGXStyle full;
    grid->ComposeStyleRowCol(3, 2, &full, true);
    EXPECT_EQ(full.GetTextColor(), 0x00FF00u);
}

TEST_F(GridStyles, StyleArraysHoldTheStoredStylesRowByRow)
{
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "a");
    grid->SetValueRange(CGXRange(3, 3, 3, 3), "b");
    // The index is (row - 2) * 2 + (col - 2), so cell (2, 2) is entry 0 and cell (3, 3) is entry
    // 3.
    const auto styles = grid->CreateStyleArray(CGXRange(2, 2, 3, 3), 0);
    ASSERT_EQ(styles.size(), 4u);
    ASSERT_TRUE(styles[0] && styles[3]);
    EXPECT_EQ(styles[0]->GetValue(), "a");
    EXPECT_EQ(styles[3]->GetValue(), "b");
    EXPECT_FALSE(styles[1]) << "no stored style, no entry";
    EXPECT_FALSE(styles[2]);
    // The size limit of undo information is the caller's; the array refuses only what no array of
    // pointers holds.
    EXPECT_EQ(grid->CreateStyleArray(CGXRange(1, 1, 0x8000, 1), 0).size(), 0x8000u);
    // 0x10000 rows by 0x8000 columns make 0x80000000 entries. The refusal has to arrive as an
    // exception, before any such array is built.
    EXPECT_THROW(grid->CreateStyleArray(CGXRange(1, 1, 0x10000, 0x8000), 0), platform::MemoryException);
}

TEST_F(GridStyles, BaseStyleChangesReachEveryCell)
{
    CGXStyle red;
    red.SetTextColor(0x0000FF);
    ASSERT_TRUE(grid->ChangeStandardStyle(red, gxOverride));
    // Cell (4, 4) has no style of its own, so its colour can come just from the changed base
    // style.
    EXPECT_EQ(grid->LookupStyleRowCol(4, 4).GetTextColor(), 0x0000FFu);
    CGXStyle header;
    header.SetValue("H");
    ASSERT_TRUE(grid->ChangeRowHeaderStyle(header, gxOverride));
    EXPECT_EQ(grid->GetComposedValueRowCol(7, 0), "H") << "the row-header style's value comes first";
    // An id without a base style raises an exception, whereas the read-only lock below is reported
    // by a false return.
    EXPECT_THROW(grid->ChangeBaseStyle(999, red, gxOverride), platform::NotSupportedException);
    grid->GetParam()->m_bLockReadOnly = true;
    grid->GetParam()->m_bReadOnly = true;
    EXPECT_FALSE(grid->ChangeColHeaderStyle(red, gxOverride)) << "read-only locked";
}

TEST_F(GridStyles, NegativeNumbersTakeTheirColour)
{
    CGXStyle col;
    // The attribute holds the colour as decimal text: "255" is 0x0000FF, expected for -1.5 and not
    // for 1.5.
    col.SetUserAttribute(52797, "255");
    grid->SetStyleRange(CGXRange().SetCols(1, 1), col, gxOverride, -1, 0);
    grid->SetValueRange(CGXRange(2, 1, 2, 1), "-1.5");
    grid->SetValueRange(CGXRange(3, 1, 3, 1), "1.5");
    EXPECT_EQ(grid->LookupStyleRowCol(2, 1).GetTextColor(), 0x0000FFu);
    EXPECT_NE(grid->LookupStyleRowCol(3, 1).GetTextColor(), 0x0000FFu);
}

TEST_F(GridStyles, UnknownControlIdsFallToTheDefaultControl)
{
    // Without a factory no control can be made on demand, so lookups must fall back on the
    // registered one.
    GXSetControlFactory(nullptr);
    auto* edit = new CGXEditControl(grid.get(), 52512);
    grid->RegisterControl(52512, edit, true);
    EXPECT_EQ(grid->GetRegisteredControl(0), edit);
    EXPECT_EQ(grid->GetRegisteredControl(4711), edit);
    GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    CGXControl* header = grid->GetRegisteredControl(52520);
    EXPECT_STREQ(header->GetControlClass(), "CGXHeader");
    // 52520 + 0x10000 differs from 52520 above bit 15 alone. The same pointer must return, so the
    // header made by the first lookup is kept and not created again.
    EXPECT_EQ(grid->GetRegisteredControl(52520 + 0x10000), header) << "only the low 16 bits count";
    EXPECT_EQ(grid->GetRegisteredControl(20132), edit);
    // The factory is set through a free function and not on this grid, so it is removed before the
    // next test.
    GXSetControlFactory(nullptr);
}

TEST_F(GridStyles, SetTopRowPastTheLastFullPageIsSetBackWithModeEight)
{
    grid->SetRowCount(1000, 0);
    grid->SetScrollBarMode(GX_SB_VERT, 2 | 8);
    // Rows 999 and 1000 alone would leave most of the 200-pixel client empty, which is what bit 8
    // prevents.
    grid->SetTopRow(999, 0);
    grid->UpdateScrollbars();
    const ROWCOL top = grid->GetTopRow();
    EXPECT_LT(top, ROWCOL{999});
    // The rows from the new top row fill the grid down to the last row.
    EXPECT_EQ(grid->CalcBottomRowFromRect(grid->GetGridRect()), ROWCOL{1000});
    grid->SetScrollBarMode(GX_SB_VERT, 2);
    grid->SetTopRow(999, 0);
    grid->UpdateScrollbars();
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{999}) << "without bit 8 the top row stays";
}

// For "abbb" the text shrinks step by step: abbb, abb, ab, a. Starting again would never end if
// the replacement held the searched text, so that case moves on past it.
TEST(GridReplaceAll, StartsAgainAfterEachReplacementUnlessTheReplacementHoldsTheText)
{
    // An occurrence made by a replacement and the text before it is replaced too.
    EXPECT_EQ(GXReplaceAll("abbb", "ab", "a"), "a");
    EXPECT_EQ(GXReplaceAll("x--y", "--", "-"), "x-y");
    // A replacement that holds the searched text: the search goes on after it.
    EXPECT_EQ(GXReplaceAll("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(GXReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search text matches nothing and returns the text unchanged.
    EXPECT_EQ(GXReplaceAll("abc", "", "x"), "abc");
    const std::string big(3000, 'x');
    EXPECT_EQ(GXReplaceAll(big, "x", "yz").size(), 6000u);
    // The search ignores case and begins at index 4, the second word, so the first "Abc" stays
    // although it would match.
    EXPECT_EQ(CGXEditControl::ReplaceAllText("Abc abc ABC", "abc", "-", false, 4), "Abc - -");
    EXPECT_EQ(CGXEditControl::ReplaceAllText("Abc abc ABC", "abc", "-", true), "Abc - ABC");
}

TEST_F(GridStyles, ScrollBarCodesScrollTheGrid)
{
    grid->SetRowCount(1000, 0);
    grid->SetScrollBarMode(GX_SB_BOTH, 2 | 8);
    grid->UpdateScrollbars();
    EXPECT_TRUE(grid->OnGridVScroll(GX_SB_LINEDOWN, 0));
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{2});
    // Taken before paging, because a page down makes the last row that fitted the new top row.
    const ROWCOL lastFitting = grid->CalcBottomRowFromRect(grid->GetGridRect());
    grid->OnGridVScroll(GX_SB_PAGEDOWN, 0);
    EXPECT_EQ(grid->GetTopRow(), lastFitting);
    grid->OnGridVScroll(GX_SB_PAGEUP, 0);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{2});
    // The second argument is the row to scroll to, used by the thumb codes; the other calls pass
    // 0.
    grid->OnGridVScroll(GX_SB_THUMBTRACK, 500);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{500});
    grid->GetParam()->EnableThumbTrack(false);
    grid->OnGridVScroll(GX_SB_THUMBTRACK, 20);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{500}) << "without thumb tracking only the final position scrolls";
    grid->OnGridVScroll(GX_SB_THUMBPOSITION, 20);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{20});
    grid->OnGridVScroll(GX_SB_TOP, 0);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{1});
    // The bottom is the last full page, not row 1000 at the top, so the check looks at the bottom
    // row.
    grid->OnGridVScroll(GX_SB_BOTTOM, 0);
    EXPECT_EQ(grid->CalcBottomRowFromRect(grid->GetGridRect()), ROWCOL{1000});
    grid->SetRowCount(1, 0);
    EXPECT_FALSE(grid->OnGridVScroll(GX_SB_LINEDOWN, 0)) << "nothing to scroll";
}
