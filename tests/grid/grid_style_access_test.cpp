// Style access of the grid core, headless: copies of the styles map and properties and their
// changes, restoring saved styles, the redraw of changed ranges, the data store's change hook and
// the cache of composed styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/exceptions.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Stands in for a real window: a fixed client area of 400 by 200, scrolling that does nothing, and
// a list of the rectangles the grid asked to redraw. Tests read that list to tell whether and
// where a change reached the screen.
class StyleAccessWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 200}; }
    bool IsWindowVisible() const override { return visible; }
    // A call without a rectangle is kept as a default GXRect, so it still counts as a redraw.
    void Invalidate(const GXRect* rect, bool) override { invalidated.push_back(rect ? *rect : GXRect{}); }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // Fixed metrics keep the computed cell rectangles independent of the fonts installed on the
    // machine.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
    bool visible = true;
    std::vector<GXRect> invalidated;
};

// A data store that counts the ranges its change hook hears of.
class HookedData : public CGXData {
public:
    // Only records the range and doesn't pass it on to the base class.
    void OnComputedRangeStored(const CGXRange& range) override { told.push_back(range); }
    std::vector<CGXRange> told;
};

// A grid that remembers whether its style lookups were asked for values only.
class ValueGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // Notes the flag for cell 2, 2 alone, because composing a style may look at other places too
    // and the test compares the whole list. The flag is read before the base class runs, so it is
    // the state in which the caller asked.
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        if (row == 2 && col == 2)
            valueOnlyAsked.push_back(m_bValueOnly);
        return CGXGridCore::GetStyleRowCol(row, col, style, modifyType, kind);
    }
    std::vector<bool> valueOnlyAsked;
};

// An edit control that, storing a style into a cell of column 1, first stores a value of its own
// into the cell beside it: a store inside a store.
class StoringBeside : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override
    {
        // The check on the column ends the nesting. The inner store into column 2 may come back
        // through this same method, where the condition is false and nothing further is started.
        if (col == 1)
            Grid()->SetValueRange(CGXRange(row, 2, row, 2), "beside", gxOverride, 0);
        // Runs after the inner store, so style must still hold the outer value at this point. If
        // both stores shared one working style, the cell in column 1 would receive "beside".
        return CGXEditControl::StoreStyle(row, col, style, modifyType, kind, composed);
    }
};

// Provides a grid of 20 rows and 5 columns on the window above. Map and Properties return
// references to the grid's own objects, so a change made through them acts on the grid directly,
// without the redraw or the cache handling of its Change methods.
class GridStyleAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid = std::make_unique<ValueGrid>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(20, 0);
        grid->SetColCount(5, 0);
        // Setting up the grid may already ask for redraws. They are dropped here so that a test
        // sees only its own.
        wnd.invalidated.clear();
    }
    CGXStylesMap& Map() { return *grid->GetParam()->GetStylesMap(); }
    CGXProperties& Properties() { return *grid->GetParam()->GetProperties(); }
    // Declared before the grid, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the window outlives the grid.
    StyleAccessWindow wnd;
    std::unique_ptr<ValueGrid> grid;
};

} // namespace

TEST_F(GridStyleAccess, StylesMapCopiesOwnTheirStyles)
{
    CGXStylesMap& map = Map();
    // Control names and user attributes are filled in first, so that the copy has something to
    // carry over in each of these tables.
    map.RegisterDefaultControls();
    map.RegisterDefaultUserAttributes();
    CGXStyle mine;
    mine.SetValue("mine");
    const unsigned id = map.RegisterStyle("Mine", mine);

    CGXStylesMap copy(map);
    const CGXStyle* copied = nullptr;
    ASSERT_TRUE(copy.LookupStyle(id, copied));
    EXPECT_EQ(copied->GetValue(), "mine");
    EXPECT_NE(copied, map.GetStyle(id)) << "the copy holds its own style objects";
    EXPECT_EQ(copy.GetBaseStyleId("Mine"), id);
    // Lookup by resource number has to work in the copy as well, and give the same id as in the
    // source.
    EXPECT_EQ(copy.GetBaseStyleIdFromResource(GX_IDS_STYLE_ROWHEADER), map.m_wStyleRowHeader);
    EXPECT_EQ(copy.m_wStyleColHeader, map.m_wStyleColHeader);
    EXPECT_TRUE(copy.IsSystemStyle(map.m_wStyleStandard));
    EXPECT_EQ(copy.m_controlNames, map.m_controlNames);
    ASSERT_EQ(copy.m_userAttributes.size(), map.m_userAttributes.size());
    // Different objects with equal contents: sharing the pointer would let a change in one map
    // reach the other.
    EXPECT_NE(copy.m_userAttributes.at(52792).style.get(), map.m_userAttributes.at(52792).style.get());
    EXPECT_EQ(copy.m_userAttributes.at(52792).style->GetChoiceList(),
              map.m_userAttributes.at(52792).style->GetChoiceList());
    // The next style registered gets the same id in both.
    EXPECT_EQ(copy.RegisterStyle("Next", mine), map.RegisterStyle("Next", mine));

    // The source is changed after copying, which would show through in the copy if the two shared
    // their styles.
    map.GetStyle(id)->SetValue("changed");
    EXPECT_EQ(copy.GetStyle(id)->GetValue(), "mine");
    // Assignment replaces everything the target held.
    CGXStylesMap other;
    // A style known only to the target. It has to be gone after the assignment, and an unknown
    // name then gives id 0.
    other.RegisterStyle("Stray", mine);
    other = copy;
    EXPECT_EQ(other.GetBaseStyleId("Stray"), 0u);
    EXPECT_EQ(other.GetStyle(id)->GetValue(), "mine");
    // An assignment that emptied the target before copying would lose all styles here, since
    // source and target are the same object.
    other = other;
    EXPECT_EQ(other.GetStyle(id)->GetValue(), "mine") << "assigned to itself";
}

TEST_F(GridStyleAccess, PropertiesCopiesOwnTheirParts)
{
    CGXProperties& props = Properties();
    // One change for each sort of state follows: a number, a flag, a colour, an added colour,
    // header cells and page breaks. A part left out of the copying is thus noticed.
    props.m_nTopMargin = 7;
    props.m_bDisplayVertLines = false;
    props.SetColor(0, 0x123456);
    // The returned index is used on the copies too, so copying has to keep the order of the
    // colours.
    const int extra = props.AddColorProperty("Extra", 0x00FF00);
    props.m_dataHeader.StoreValueRowCol(2, 1, "left", gxOverride, 0);
    props.m_pageBreaks1 = {3, 9};

    CGXProperties copy(props);
    EXPECT_EQ(copy.m_nTopMargin, 7);
    EXPECT_FALSE(copy.m_bDisplayVertLines);
    EXPECT_EQ(copy.GetColor(0), 0x123456u);
    EXPECT_EQ(copy.GetColor(extra), 0x00FF00u);
    EXPECT_EQ(copy.GetColorNames(), props.GetColorNames());
    EXPECT_EQ(copy.m_dataHeader.GetValueRowCol(2, 1, 0), "left");
    // This text was not stored by the test. It belongs to the initial header contents, which must
    // be copied along with the changed cell.
    EXPECT_EQ(copy.m_dataHeader.GetValueRowCol(1, 2, 0), "$R");
    EXPECT_EQ(copy.m_pageBreaks1, props.m_pageBreaks1);
    EXPECT_EQ(copy.GetUserProperty(51005).GetValue(), "Invert Thin.");
    EXPECT_NE(&copy.GetUserProperty(51005), &props.GetUserProperty(51005));

    // Header data and user property are both changed in the source only. The copy must go on
    // showing the old texts.
    props.m_dataHeader.StoreValueRowCol(2, 1, "later", gxOverride, 0);
    CGXStyle thick;
    thick.SetValue("Invert Thick.");
    props.SetUserProperty(51005, thick);
    EXPECT_EQ(copy.m_dataHeader.GetValueRowCol(2, 1, 0), "left");
    EXPECT_EQ(copy.GetUserProperty(51005).GetValue(), "Invert Thin.");

    CGXProperties fresh;
    // fresh already has the colours of a new object. Assignment has to replace that list, as
    // appending would leave the names in it twice.
    fresh = copy;
    EXPECT_EQ(fresh.GetColorNames().size(), copy.GetColorNames().size()) << "no colour twice";
    EXPECT_EQ(fresh.GetColor(extra), 0x00FF00u);
}

TEST_F(GridStyleAccess, ChangingTheStylesMapReachesEveryCell)
{
    CGXStylesMap changed(Map());
    CGXStyle red;
    red.SetTextColor(0x0000FF);
    changed.GetStyle(changed.m_wStyleStandard)->ChangeStyle(red, gxOverride);
    // Besides checking the colour, this lookup puts the composed style of cell 4, 4 into the
    // cache. Without it the test wouldn't notice a ChangeStylesMap that forgot to clear the cache.
    EXPECT_NE(grid->LookupStyleRowCol(4, 4).GetTextColor(), 0x0000FFu);

    ASSERT_TRUE(grid->ChangeStylesMap(changed));
    EXPECT_EQ(grid->LookupStyleRowCol(4, 4).GetTextColor(), 0x0000FFu) << "cached composed styles went";
    EXPECT_FALSE(wnd.invalidated.empty()) << "the grid was redrawn";
    EXPECT_NE(&Map(), &changed) << "the grid keeps its own map";
    // The caller's map is changed after it was handed over. The grid copied it, so its standard
    // style stays red, 0x0000FF.
    changed.GetStyle(changed.m_wStyleStandard)->SetTextColor(0x00FF00);
    EXPECT_EQ(Map().GetStyle(Map().m_wStyleStandard)->GetTextColor(), 0x0000FFu);
    // Source and target are the same map here, so the copying must not destroy what it is about to
    // read.
    EXPECT_TRUE(grid->ChangeStylesMap(Map())) << "its own map given back";
    EXPECT_EQ(grid->LookupStyleRowCol(4, 4).GetTextColor(), 0x0000FFu);

    grid->GetParam()->m_bLockReadOnly = true;
    grid->GetParam()->m_bReadOnly = true;
    // The caller's map is green by now, so a refused change that was applied all the same would
    // show in the next line.
    EXPECT_FALSE(grid->ChangeStylesMap(changed));
    EXPECT_EQ(Map().GetStyle(Map().m_wStyleStandard)->GetTextColor(), 0x0000FFu);
}

TEST_F(GridStyleAccess, ChangingThePropertiesCopiesThem)
{
    CGXProperties changed(Properties());
    changed.m_bDisplayHorzLines = false;
    changed.SetColor(4, 0x00FFFF);
    ASSERT_TRUE(grid->ChangeProperties(changed));
    EXPECT_FALSE(Properties().m_bDisplayHorzLines);
    EXPECT_EQ(Properties().GetColor(4), 0x00FFFFu);
    EXPECT_NE(&Properties(), &changed);
    EXPECT_FALSE(wnd.invalidated.empty());

    grid->GetParam()->m_bLockReadOnly = true;
    grid->GetParam()->m_bReadOnly = true;
    // Set to the opposite of what the grid has, so that a refusal can be told from a copy of equal
    // values.
    changed.m_bDisplayHorzLines = true;
    EXPECT_FALSE(grid->ChangeProperties(changed));
    EXPECT_FALSE(Properties().m_bDisplayHorzLines);
}

TEST_F(GridStyleAccess, SavedStylesComeBackAndNewOnesGo)
{
    // Only this cell of the block gets a style. The saved array therefore covers both situations,
    // a cell with a style and cells without one.
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "kept");
    CGXRange block(2, 2, 3, 3);
    auto saved = grid->CreateStyleArray(block, 0);
    CGXStyle over;
    over.SetValue("over").SetTextColor(0x0000FF);
    ASSERT_TRUE(grid->SetStyleRange(block, over, gxOverride, 0));
    EXPECT_EQ(grid->GetValueRowCol(3, 3), "over");

    // No style is passed, so the styles come from the array, one for a cell. With gxCopy a null
    // entry is meaningful: it takes away the style stored since, which is how cell 3, 3 loses
    // "over".
    ASSERT_TRUE(grid->SetStyleRange(block, nullptr, gxCopy, 0, &saved, GX_INVALIDATE, 1));
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "kept");
    CGXStyle own;
    // The result tells whether the cell has a stored style of its own, which GetValueRowCol alone
    // can't show.
    EXPECT_TRUE(grid->GetStyleRowCol(2, 2, own, gxCopy, 0));
    EXPECT_FALSE(own.Includes(GX_TEXTCOLOR)) << "copied back, not merged";
    EXPECT_FALSE(grid->GetStyleRowCol(3, 3, own, gxCopy, 0)) << "a cell without a saved style has none again";

    // A shorter array stops the visit at its end.
    std::vector<std::unique_ptr<CGXStyle>> one;
    // One entry for a block of four cells: cell 2, 2 takes it, and cell 2, 3 stays without a value
    // as the restore left it.
    one.push_back(std::make_unique<CGXStyle>(over));
    ASSERT_TRUE(grid->SetStyleRange(block, nullptr, gxCopy, 0, &one, GX_INVALIDATE, 1));
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "over");
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "");
    EXPECT_FALSE(grid->SetStyleRange(block, nullptr, gxCopy, 0, nullptr, GX_INVALIDATE, 0))
        << "nothing to store";
}

TEST_F(GridStyleAccess, AValueStoredWhileAnotherIsStoredLeavesEachCellItsOwn)
{
    // Cells without a control of their own use the one named by the standard style. Registering
    // the test control under that id puts it in charge of the ordinary cells used below.
    const unsigned id = grid->GetStandardStyle().GetControl();
    grid->RegisterControl(id, new StoringBeside(grid.get(), id), true);
    // The texts differ by row, "own 3" and "own 4", so a value left over from the first round
    // can't pass for the second.
    for (ROWCOL row : {3u, 4u}) {
        const std::string value = "own " + std::to_string(row);
        ASSERT_TRUE(grid->SetValueRange(CGXRange(row, 1, row, 1), value, gxOverride, 0));
        EXPECT_EQ(grid->GetValueRowCol(row, 1), value);
        EXPECT_EQ(grid->GetValueRowCol(row, 2), "beside");
    }
}

TEST_F(GridStyleAccess, ChangedRangesAreRedrawnUnlessLockedOrHidden)
{
    const GXRect cell = grid->CalcRectFromRowCol(3, 2);
    // A null style is fine here, since this call only redraws and stores nothing.
    grid->UpdateStyleRange(CGXRange(3, 2, 3, 2), nullptr, gxOverride, 0);
    ASSERT_EQ(wnd.invalidated.size(), 1u);
    EXPECT_EQ(wnd.invalidated[0], cell);

    wnd.invalidated.clear();
    // With -1 as the last argument the range is taken as whole rows, so the redraw begins at
    // column 0 instead of at the cell.
    grid->UpdateStyleRange(CGXRange().SetRows(3, 3), nullptr, gxOverride, -1);
    ASSERT_EQ(wnd.invalidated.size(), 1u);
    EXPECT_EQ(wnd.invalidated[0].left, grid->CalcRectFromRowCol(3, 0).left)
        << "whole rows from the header on";
    EXPECT_EQ(wnd.invalidated[0].top, cell.top);

    struct Case {
        bool locked, visible;
    };
    // Each round sets both conditions, so the second one also releases the lock of the first.
    // Either condition alone has to stop the redraw, but neither may stop the storing.
    for (Case c : {Case{true, true}, Case{false, false}}) {
        wnd.invalidated.clear();
        grid->GetParam()->m_bLockUpdate = c.locked;
        wnd.visible = c.visible;
        grid->UpdateStyleRange(CGXRange(3, 2, 3, 2), nullptr, gxOverride, 0);
        EXPECT_TRUE(wnd.invalidated.empty()) << "locked " << c.locked << ", visible " << c.visible;
        grid->SetValueRange(CGXRange(4, 4, 4, 4), "stored all the same");
        EXPECT_EQ(grid->GetValueRowCol(4, 4), "stored all the same");
    }
}

TEST_F(GridStyleAccess, TheDataStoresChangeHookHearsOncePerOperation)
{
    auto* data = new HookedData;
    // The new store gets the counts that SetUp gave the grid before it takes over, so that the
    // cells used below exist.
    data->StoreRowCount(20);
    data->StoreColCount(5);
    grid->GetParam()->SetData(data, true);

    // Three rows by two columns are six single stores, yet the hook must hear one call with the
    // whole range. Code that follows the data through this hook would otherwise do its work six
    // times.
    ASSERT_TRUE(grid->SetValueRange(CGXRange(2, 2, 4, 3), "x"));
    ASSERT_EQ(data->told.size(), 1u) << "the six stores are locked out";
    EXPECT_EQ(data->told[0].top, 2u);
    EXPECT_EQ(data->told[0].right, 3u);

    data->told.clear();
    CGXStyle s;
    s.SetValue("y");
    // Outside a range operation, a single store reports its own cell.
    grid->StoreStyleRowCol(5, 1, &s, gxOverride, 0);
    ASSERT_EQ(data->told.size(), 1u);
    EXPECT_EQ(data->told[0].top, 5u);
    EXPECT_EQ(data->told[0].left, 1u);

    data->told.clear();
    grid->GetParam()->m_bLockReadOnly = true;
    grid->GetParam()->m_bReadOnly = true;
    // The refusal has to come before the hook is called, as a listener would otherwise react to a
    // change that never happened.
    EXPECT_FALSE(grid->StoreStyleRowCol(5, 1, &s, gxOverride, 0));
    EXPECT_TRUE(data->told.empty()) << "a refused store changes nothing";
}

TEST_F(GridStyleAccess, RowStylesStoredDirectlyReachCachedCells)
{
    // Puts the composed style of this cell into the cache while it is still empty. The store below
    // bypasses SetStyleRange and has to drop the cached entry itself.
    EXPECT_EQ(grid->LookupStyleRowCol(3, 2).GetValue(), "");
    CGXStyle row;
    row.SetValue("row");
    // Column 0 with -1 addresses the style of the whole row 3. Cells 3, 1 to 3, 5 inherit from it,
    // so clearing the cache for 3, 0 alone would not do.
    grid->StoreStyleRowCol(3, 0, &row, gxOverride, -1);
    EXPECT_EQ(grid->LookupStyleRowCol(3, 2).GetValue(), "row");
    CGXStyle table;
    table.SetTextColor(0x0000FF);
    // Row 0 and column 0 with -1 address the style of the whole table, which reaches cells in all
    // rows.
    grid->StoreStyleRowCol(0, 0, &table, gxOverride, -1);
    EXPECT_EQ(grid->LookupStyleRowCol(7, 4).GetTextColor(), 0x0000FFu);
}

TEST_F(GridStyleAccess, TheCornerTakesBothHeaderStyles)
{
    CGXStyle rowHeader;
    rowHeader.SetTextColor(0x0000FF);
    ASSERT_TRUE(grid->ChangeRowHeaderStyle(rowHeader, gxOverride));
    struct Case {
        ROWCOL row, col;
        bool red;
    };
    // The corner and a row header must be red; a column header and an ordinary cell must not be.
    // The last two show that the change did not spread beyond column 0.
    for (Case c : {Case{0, 0, true}, Case{5, 0, true}, Case{0, 3, false}, Case{5, 3, false}}) {
        CGXStyle s;
        grid->ComposeStyleRowCol(c.row, c.col, &s, true);
        EXPECT_EQ(s.GetTextColor() == 0x0000FFu, c.red) << c.row << ", " << c.col;
    }
    CGXStyle corner;
    grid->ComposeStyleRowCol(0, 0, &corner, true);
    // Where both header styles set an attribute, the column header wins, hence the bold weight.
    // The row header fills in what is still open, which is how the red text gets into the corner.
    EXPECT_EQ(corner.GetFont().GetWeight(), 700) << "the column header's attributes come first";
}

TEST_F(GridStyleAccess, BaseStylesAndControlNames)
{
    // Addresses are compared, so both calls have to return the same object and not two equal ones.
    EXPECT_EQ(&grid->GetBaseStyle(Map().m_wStyleStandard), &grid->GetStandardStyle());
    EXPECT_THROW(grid->GetBaseStyle(999), platform::NotSupportedException);

    // Emptied so that the names found below can only come from these RegisterControl calls. The
    // last argument decides whether a name is entered.
    Map().m_controlNames.clear();
    grid->RegisterControl(52513, new CGXStatic(grid.get()), false, true);
    EXPECT_EQ(Map().m_controlNames.at(52513), "Static Text");
    grid->RegisterControl(52520, new CGXHeader(grid.get()), false, false);
    EXPECT_EQ(Map().m_controlNames.count(52520), 0u);
}

TEST_F(GridStyleAccess, ValueReadsAskForValuesOnly)
{
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "v");
    // Storing the value may have looked at the cell too, and those lookups must not be counted.
    grid->valueOnlyAsked.clear();
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "v");
    CGXStyle s;
    grid->ComposeStyleRowCol(2, 2, &s, true);
    // One lookup for each call, in order. The second entry being false also shows that reading a
    // value doesn't leave the flag set for the composing that follows.
    EXPECT_EQ(grid->valueOnlyAsked, (std::vector<bool>{true, false}));
}

// Without a style, modify type 4 removes the stored styles of the range's cells, rows or columns;
// another modify type without a style changes nothing.
TEST_F(GridStyleAccess, NoStyleWithModifyTypeRemoveTakesTheStoredStylesAway)
{
    ASSERT_TRUE(grid->SetValueRange(CGXRange(2, 1, 3, 2), "kept", gxOverride, 0));
    // Without a style and without an array there is nothing to store, so the result is false and
    // the four cells keep their values.
    EXPECT_FALSE(grid->SetStyleRange(CGXRange(2, 1, 3, 2), nullptr, gxOverride, 0, nullptr, 0, 0));
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "kept");
    // Only row 2 of the filled block is given, so row 3 shows whether the removal stays inside its
    // range.
    EXPECT_TRUE(grid->SetStyleRange(CGXRange(2, 1, 2, 2), nullptr, gxRemove, 0, nullptr, 0, 0));
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "");
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "");
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "kept") << "outside the range";
}
