// What the grid core asks of its features headless: the undo records of the styles map, the
// properties and the base styles, the hints that keep the other views in step (and the zoom that
// stays with the panes of one splitter), and merged blocks that stay what a fresh evaluation
// makes of the table after rows and columns come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_hint.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_update_hint.h"
#include "platform/document.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// ---- undo records of the styles map, the properties and the base styles ----

class SettingsUndo : public ::testing::Test {
protected:
    // The command factory goes in before any change that is to be undone. The undo list is emptied
    // last, so that records of the row and column counts cannot add to the single record each case
    // expects.
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCommandFactory();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(4, 0);
        grid.SetColCount(3, 0);
        Param().EmptyUndoList();
    }
    CGXGridParam& Param() { return *grid.GetParam(); }
    // What the settings show: the standard and row-header interiors and text colours, and
    // whether horizontal lines are drawn.
    std::string Shown()
    {
        // A case can only be judged by what enters this string. The row header contributes its
        // interior but not its text colour, so a new case that changes something else must extend
        // the string, or its before and after would be equal.
        const CGXStyle& standard = grid.GetStandardStyle();
        const CGXStyle& rowHeader = grid.GetRowHeaderStyle();
        return std::to_string(standard.GetInterior().GetColor()) + "/" + std::to_string(standard.GetTextColor()) +
               " header " + std::to_string(rowHeader.GetInterior().GetColor()) + " lines " +
               (Param().GetProperties()->m_bDisplayHorzLines ? "on" : "off");
    }

    // Declared before the grid, which keeps its address: members are destroyed in reverse order,
    // so the window outlives the grid.
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(SettingsUndo, StylesMapPropertiesAndBaseStylesAreUndoneAndRedone)
{
    CGXStyle red;
    red.SetInterior(CGXBrush().SetColor(0x0000FF));
    const struct Case {
        const char* what;
        std::function<bool(CGXGridCore&)> change;
        const char* name; // of the undo command
    } cases[] = {
        {"styles map",
         [&](CGXGridCore& g) {
             // The edit goes into a copy, so the grid's own map still holds the old state when
             // ChangeStylesMap is called. Editing the live map would leave no difference to
             // record.
             CGXStylesMap map(*g.GetParam()->GetStylesMap());
             map.GetStyle(map.m_wStyleStandard)->SetTextColor(0x00FF00);
             return g.ChangeStylesMap(map);
         },
         "Styles Map Changes"},
        {"properties",
         [](CGXGridCore& g) {
             CGXProperties properties(*g.GetParam()->GetProperties());
             properties.m_bDisplayHorzLines = false;
             return g.ChangeProperties(properties);
         },
         "Property Settings"},
        {"standard style", [&](CGXGridCore& g) { return g.ChangeStandardStyle(red, gxOverride); }, "Standard"},
        {"row header style", [&](CGXGridCore& g) { return g.ChangeRowHeaderStyle(red, gxOverride); },
         "Row Header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Shown();
        ASSERT_TRUE(c.change(grid));
        const std::string after = Shown();
        ASSERT_NE(before, after);
        ASSERT_EQ(Param().GetUndoList().size(), 1u);
        EXPECT_EQ(Param().GetUndoList().front()->GetName(), c.name);
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(Shown(), before);
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(Shown(), after);
        // The second undo puts the settings back, so the next case starts from the same state.
        // Without it the red interior of one base style would still be there when the next is
        // tested. Both lists are then emptied because the undone command waits for a redo.
        ASSERT_TRUE(grid.Undo());
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }

    // With undo off nothing is kept.
    Param().EnableUndo(false);
    ASSERT_TRUE(grid.ChangeStandardStyle(red, gxOverride));
    EXPECT_TRUE(Param().GetUndoList().empty());
}

// ---- hints to the other views ----

// A view of the document showing one grid; it records the hint ids it is told.
class GridView : public platform::DocumentView {
public:
    GridView(platform::Document* doc, grid_test::FakeWindow* window) : grid(window, doc) {}
    // The id is noted first and the update is then passed on, so the grid acts on it as in a real
    // view and tests can look at its state afterwards. Only objects that are grid hints are noted,
    // which also makes the cast valid; other updates, with or without an object, still reach the
    // grid.
    void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint, platform::ArchiveObject* object) override
    {
        if (object && object->IsKindOf(ARCHIVE_CLASS(CGXGridHint)))
            ids.push_back(static_cast<CGXGridHint*>(object)->m_id);
        grid.OnGridUpdate(sender, hint, object);
    }
    CGXGridCore grid;
    std::vector<std::uint32_t> ids;
};

// A window that is a pane of a splitter window.
class CallsPaneWindow : public grid_test::FakeWindow {
public:
    // The handle serves as an identity and is not dereferenced here. Null makes a plain window,
    // for which IsSplitterPane answers false.
    explicit CallsPaneWindow(const void* splitter) : m_splitter(splitter) {}
    bool IsSplitterPane() const override { return m_splitter != nullptr; }
    GXWindowHandle GetSplitterWindow() const override { return m_splitter; }

private:
    const void* m_splitter;
};

// Two grids on one document share a parameter object: the first one acts and the second one
// listens. Open builds the pair and TearDown takes it apart, so a test can run both several times.
class SettingsHints : public ::testing::Test {
protected:
    // Two views of one grid; each window a pane of the splitter given (none: a plain window).
    void Open(const void* splitter0, const void* splitter1)
    {
        grid_test::PinGridEnvironment();
        windows[0] = std::make_unique<CallsPaneWindow>(splitter0);
        windows[1] = std::make_unique<CallsPaneWindow>(splitter1);
        for (int i = 0; i < 2; ++i) {
            views[i] = std::make_unique<GridView>(&doc, windows[i].get());
            CGXGridCore& g = views[i]->grid;
            // Shared before the initial update, so the second grid starts up on the first one's
            // parameters. Undo records and the zoom flag are therefore common to both.
            if (i == 1)
                g.SetParam(views[0]->grid.GetParam(), false);
            g.InstallCommandFactory();
            g.InstallUpdateHint();
            g.OnGridInitialUpdate();
            g.SetViewID(1);
            g.SetHintView(views[i].get());
            g.SetHintSwitch(true);
            doc.AddView(views[i].get());
        }
        // The sizes are set once both views are registered, so hints may already reach the second
        // view; its list is cleared to leave only what the test causes.
        G(0).SetRowCount(10, 0);
        G(0).SetColCount(5, 0);
        views[1]->ids.clear();
    }
    void TearDown() override
    {
        // The second view uses the first one's parameter object: it goes first.
        for (int i = 1; i >= 0; --i) {
            // The check allows a call before the first Open and a second one after a test has
            // cleaned up by itself. The view leaves the document before it is destroyed, and goes
            // before its window because its grid holds the window's address.
            if (views[i])
                doc.RemoveView(views[i].get());
            views[i].reset();
            windows[i].reset();
        }
    }
    CGXGridCore& G(int i) { return views[i]->grid; }
    const std::vector<std::uint32_t>& Told() { return views[1]->ids; }

    platform::Document doc;
    std::unique_ptr<CallsPaneWindow> windows[2];
    std::unique_ptr<GridView> views[2];
};

TEST_F(SettingsHints, SettingsRedrawsRefreshesAndUndoReachTheOtherView)
{
    Open(nullptr, nullptr);
    CGXStyle red;
    red.SetInterior(CGXBrush().SetColor(0x0000FF));
    // The order matters: undo acts on a record left by the changes above it, and redo on what that
    // undo put back. The styles map and the properties are handed over unchanged, so the hint must
    // come even when nothing differs.
    const struct Case {
        const char* what;
        std::function<void(CGXGridCore&)> act;
        std::uint32_t hint;
    } cases[] = {
        {"styles map", [](CGXGridCore& g) { g.ChangeStylesMap(*g.GetParam()->GetStylesMap()); },
         gxHintUpdateStylesMap},
        {"properties", [](CGXGridCore& g) { g.ChangeProperties(*g.GetParam()->GetProperties()); },
         gxHintUpdateProperties},
        {"base style", [&](CGXGridCore& g) { g.ChangeColHeaderStyle(red, gxOverride); }, gxHintUpdateBaseStyle},
        {"redrawn range, asked", [](CGXGridCore& g) { g.RedrawRowCol(2, 2, 3, 3, GX_INVALIDATE, true); },
         gxHintRedrawRowCol},
        {"redrawn whole rows, asked",
         [](CGXGridCore& g) { g.RedrawRange(CGXRange().SetRows(2, 3), GX_INVALIDATE, true); },
         gxHintRedrawRowCol},
        {"changed cells refreshed", [](CGXGridCore& g) { g.RefreshChangedCells(); }, gxHintRecalc},
        {"undo", [](CGXGridCore& g) { g.Undo(); }, gxHintRecalc},
        {"redo", [](CGXGridCore& g) { g.Redo(); }, gxHintRecalc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        views[1]->ids.clear();
        c.act(G(0));
        // The expected hint must be among those told; further hints are allowed.
        EXPECT_NE(std::find(Told().begin(), Told().end(), c.hint), Told().end());
    }
    // A range redrawn without asking tells nobody.
    views[1]->ids.clear();
    G(0).RedrawRowCol(2, 2, 3, 3, GX_INVALIDATE);
    EXPECT_TRUE(Told().empty());
}

// The hint feature hears a move of rows or columns only while the grid's hints are on.
TEST(MoveHints, AMoveOfRowsOrColumnsReachesTheHintFeatureOnlyWhileHintsAreOn)
{
    struct CountingHints : CGXGridUpdateHintImp {
        int moves = 0;
        bool HintMoveRows(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, int) override
        {
            return ++moves, true;
        }
        bool HintMoveCols(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, int) override
        {
            return ++moves, true;
        }
    } hints;
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallMoveRowsCols();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(8, 0);
    grid.SetColCount(6, 0);
    // The counter is a local object, so the pointer is set back to null before the grid is
    // destroyed. With hints on, one row move and one column move must give exactly 2 calls.
    grid.m_pUpdateHintImp = &hints;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "hints on" : "hints off");
        hints.moves = 0;
        grid.SetHintSwitch(on);
        ASSERT_TRUE(grid.MoveRows(2, 3, 5));
        ASSERT_TRUE(grid.MoveCols(2, 3, 4));
        EXPECT_EQ(hints.moves, on ? 2 : 0);
    }
    grid.m_pUpdateHintImp = nullptr;
}

TEST_F(SettingsHints, AZoomReachesThePanesOfTheSendersSplitterOrEveryViewWhenShared)
{
    // Only the addresses of these two variables matter; they stand for two different splitters.
    // Two plain windows both report a null splitter, yet that must not count as a common one: the
    // second view stays at 100.
    int splitterA = 0, splitterB = 0;
    const struct Case {
        const char* what;
        const void* first;
        const void* second;
        bool shared;
        int expected; // the second view's zoom
    } cases[] = {
        {"two plain windows", nullptr, nullptr, false, 100},
        {"panes of one splitter", &splitterA, &splitterA, false, 150},
        {"panes of two splitters", &splitterA, &splitterB, false, 100},
        {"two plain windows sharing the zoom", nullptr, nullptr, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test replaces the views for each case, so the previous pair has to go first. In the
        // first round there is nothing to remove.
        TearDown();
        Open(c.first, c.second);
        // Set through the first grid, but valid for both, since they use one parameter object.
        G(0).GetParam()->m_bZoomAllViews = c.shared;
        G(0).SetZoom(150);
        EXPECT_EQ(G(1).GetZoom(), c.expected);
        EXPECT_EQ(G(0).GetZoom(), 150);
    }
}

// ---- merged blocks against a fresh evaluation ----

class MergedBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCommandFactory();
        grid.InstallMergeCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(12, 0);
        grid.SetColCount(9, 0);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        CGXStyle merge;
        merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        grid.SetStyleRange(CGXRange().SetTable(), merge, gxOverride, -1, 0);
        // A run down column 3 (rows 2 to 7) and one along row 10 (columns 2 to 7).
        for (ROWCOL r = 2; r <= 7; ++r)
            grid.SetValueRange(CGXRange(r, 3, r, 3), "V", 0, 0);
        for (ROWCOL c = 2; c <= 7; ++c)
            grid.SetValueRange(CGXRange(10, c, 10, c), "H", 0, 0);
        grid.GetParam()->EmptyUndoList();
    }
    // Every cell's merged block ("t,l,b,r"; blocks listed once), after the pending cells were
    // evaluated.
    std::string Blocks()
    {
        // Merging is in delayed mode, so cells touched by a change wait for evaluation. Reading
        // the blocks without this call could show the state before the change.
        grid.EvalMergeCells(CGXRange().SetTable());
        std::string out;
        for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
            for (ROWCOL c = 1; c <= grid.GetColCount(); ++c) {
                CGXRange span;
                // Every cell of a block answers with the same span, so only the top-left one lists
                // it. A block over rows 2 to 7 of column 3 appears once, as 2,3,7,3. The fixed row
                // by row scan makes two strings comparable.
                if (grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, r, c, span, -1) && span.top == r &&
                    span.left == c)
                    out += std::to_string(span.top) + "," + std::to_string(span.left) + "," +
                           std::to_string(span.bottom) + "," + std::to_string(span.right) + " ";
            }
        return out;
    }
    // The blocks a fresh evaluation of the whole table gives (merging switched off and on).
    std::string Fresh()
    {
        // This changes the grid as well as reading it: blocks kept up to date by the last change
        // are replaced by newly evaluated ones. Take the string to be compared beforehand, as the
        // test does with after.
        grid.SetMergeCellsMode(0, false);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        return Blocks();
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(MergedBlocks, BlocksFollowInsertedRemovedAndFrozenLinesAsAFreshEvaluationDoes)
{
    // The runs lie in rows 2 to 7 and in row 10, so each edit cuts, shortens or shifts them.
    // Inserting at row 5 leaves the values in rows 2 to 4 and 6 to 8 with a new row between;
    // removing rows 4 to 5 closes the run up to rows 2 to 5; removing column 1 shifts the
    // horizontal run to columns 1 to 6.
    const struct Case {
        const char* what;
        std::function<bool(CGXGridCore&)> change;
    } cases[] = {
        {"a row inserted inside the vertical run", [](CGXGridCore& g) { return g.InsertRows(5, 1); }},
        {"rows inserted above both runs", [](CGXGridCore& g) { return g.InsertRows(1, 2); }},
        {"rows removed inside the vertical run", [](CGXGridCore& g) { return g.RemoveRows(4, 5); }},
        {"the vertical run's first rows removed", [](CGXGridCore& g) { return g.RemoveRows(2, 3); }},
        {"a column inserted inside the horizontal run", [](CGXGridCore& g) { return g.InsertCols(4, 1); }},
        {"the horizontal run's first column removed", [](CGXGridCore& g) { return g.RemoveCols(2, 2); }},
        {"columns removed left of both runs", [](CGXGridCore& g) { return g.RemoveCols(1, 1); }},
        {"rows frozen across the vertical run", [](CGXGridCore& g) { return g.SetFrozenRows(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Blocks();
        ASSERT_TRUE(c.change(grid));
        const std::string after = Blocks();
        EXPECT_EQ(after, Fresh()) << "after the change";
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(Blocks(), before) << "after undo";
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(Blocks(), after) << "after redo";
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(Blocks(), Fresh()) << "after the second undo";
        // The last undo left the command ready for redo; dropping it keeps the next case from
        // meeting it.
        grid.GetParam()->EmptyRedoList();
    }
}

} // namespace
