// A grid's and a cell control's own versions of the operations the engine asks are the ones asked:
// overrides that count their calls and refuse show that the engine goes through the object, and
// through the object that owns the decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

class MessageWindow : public grid_test::FakeWindow {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A control that edits as the edit cell does; its say on an ended edit is counted and may be a no.
class OverridesEditingControl : public CGXControl {
public:
    using CGXControl::CGXControl;
    bool active = false, modified = false;
    std::string text;
    int canceledAsked = 0;
    bool refuseCanceled = false;

    void SetActive(bool on) override { active = on; }
    bool IsActive() const override { return active; }
    void SetModify(bool on) override { modified = on; }
    bool GetModify() const override { return modified; }
    bool GetCurrentText(std::string& t) override
    {
        t = text;
        return true;
    }
    bool failStore = false;
    bool Store() override
    {
        if (failStore) {
            active = false; // as the edit cell, which leaves its editor before it stores
            return false;
        }
        modified = false;
        return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), text, 0, 0, GX_INVALIDATE);
    }
    bool OnCanceledEditing() override
    {
        ++canceledAsked;
        return !refuseCanceled;
    }
    // The rows of the cells this control was asked to draw afresh once the cell was left.
    std::vector<ROWCOL> refreshedRows;
    bool left = false;
    bool OnLeftCell(ROWCOL newRow, ROWCOL newCol) override
    {
        left = true;
        return CGXControl::OnLeftCell(newRow, newCol);
    }
    void Init(ROWCOL row, ROWCOL col) override
    {
        left = false;
        CGXControl::Init(row, col);
    }
    void Refresh() override
    {
        if (IsInit() && left)
            refreshedRows.push_back(m_nRow);
        CGXControl::Refresh();
    }
    void SetCurrentText(const std::string& t) override
    {
        active = modified = true;
        text = t;
    }
    void Type(const std::string& t)
    {
        active = modified = true;
        text = t;
    }
};

// A grid whose overridable operations count their calls; each may answer in its own way.
class OverridesGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    int gridCanceledAsked = 0, warnings = 0, controlsLookedUp = 0, registeredLookedUp = 0, styleArrays = 0,
        baseStyleChanges = 0;
    CGXControl* servingControl = nullptr; // when set, the control that serves every cell
    bool dropWarnings = false, refuseBaseStyles = false;

    bool OnCanceledEditing(ROWCOL, ROWCOL) override
    {
        ++gridCanceledAsked;
        return true;
    }
    void SetWarningText(const std::string& text) override
    {
        ++warnings;
        if (!dropWarnings)
            CGXGridCore::SetWarningText(text);
    }
    CGXControl* GetControl(ROWCOL row, ROWCOL col) override
    {
        ++controlsLookedUp;
        return servingControl ? servingControl : CGXGridCore::GetControl(row, col);
    }
    CGXControl* GetRegisteredControl(unsigned id) override
    {
        ++registeredLookedUp;
        return CGXGridCore::GetRegisteredControl(id);
    }
    std::vector<std::unique_ptr<CGXStyle>> CreateStyleArray(const CGXRange& range, int kind,
                                                            CGXLongOperation* op) override
    {
        ++styleArrays;
        return CGXGridCore::CreateStyleArray(range, kind, op);
    }
    bool ChangeBaseStyle(unsigned id, const CGXStyle& style, int modifyType, int flags, int cmdType) override
    {
        ++baseStyleChanges;
        return !refuseBaseStyles && CGXGridCore::ChangeBaseStyle(id, style, modifyType, flags, cmdType);
    }
};

class OverridesReached : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    // A grid of 10 x 4 cells with the editing control in every cell and (1, 1) current.
    std::unique_ptr<OverridesGrid> MakeGrid()
    {
        auto grid = std::make_unique<OverridesGrid>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(4, 0);
        control = new OverridesEditingControl(grid.get());
        grid->RegisterControl(52512, control, true);
        grid->GetParam()->EmptyUndoList();
        grid->SetCurrentCell(1, 1);
        return grid;
    }
    MessageWindow wnd;
    OverridesEditingControl* control = nullptr;
};

} // namespace

// Leaving an edited cell, by moving to another cell or by leaving the grid, asks the cell's control
// whether the edit may end there. Its no, or a store that fails, keeps a moving user in the cell,
// still editing what was typed.
TEST_F(OverridesReached, AnEndedEditAsksTheCellsControlAndItsNoHolds)
{
    const auto move = [](OverridesGrid& g) { return g.SetCurrentCell(2, 1); };
    const auto deactivate = [](OverridesGrid& g) { return g.OnActivateGrid(false); };
    const struct {
        const char* name;
        std::function<bool(OverridesGrid&)> leave;
        bool saysNo, storeFails;
        bool answer;
        ROWCOL currentRow;
        int asked;
        bool active;       // the control afterwards
        bool stillEditing; // bound to the cell left, modified and holding the typed text
        const char* stored;
    } cases[] = {
        {"moving, agreed", move, false, false, true, 2, 1, false, false, "7"},
        {"moving, the control says no", move, true, false, false, 1, 1, true, true, "7"},
        {"moving, the store fails", move, false, true, false, 1, 0, true, true, ""},
        {"leaving the grid, agreed", deactivate, false, false, true, 1, 1, false, false, "7"},
        {"leaving the grid, the control says no", deactivate, true, false, true, 1, 1, true, false, "7"},
        {"leaving the grid, the store fails", deactivate, false, true, false, 1, 0, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = MakeGrid();
        control->refuseCanceled = c.saysNo;
        control->failStore = c.storeFails;
        control->Type("7");
        EXPECT_EQ(c.leave(*grid), c.answer);
        EXPECT_EQ(control->canceledAsked, c.asked);
        EXPECT_EQ(grid->gridCanceledAsked, 0) << "the control's own answer stands for the grid's";
        EXPECT_EQ(grid->GetValueRowCol(1, 1), c.stored);
        ROWCOL row = 0, col = 0;
        ASSERT_TRUE(grid->GetCurrentCell(row, col));
        EXPECT_EQ(row, c.currentRow);
        EXPECT_EQ(control->active, c.active);
        if (c.stillEditing) {
            EXPECT_TRUE(control->IsInitCell(1, 1));
            EXPECT_TRUE(control->modified);
            EXPECT_EQ(control->text, "7");
        }
    }
}

// The cell that is left is drawn afresh by its control, unless its edit was stored: then the grid
// draws what it holds.
TEST_F(OverridesReached, TheCellLeftIsDrawnByItsControlUnlessItsEditWasStored)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "not edited");
        auto grid = MakeGrid();
        if (edited)
            control->Type("7");
        control->refreshedRows.clear();
        wnd.invalidated.clear();
        ASSERT_TRUE(grid->SetCurrentCell(3, 1));
        const bool byControl = std::find(control->refreshedRows.begin(), control->refreshedRows.end(), 1u) !=
                               control->refreshedRows.end();
        EXPECT_EQ(byControl, !edited);
        const GXRect left = grid->CalcRectFromRowCol(1, 1);
        EXPECT_TRUE(std::any_of(wnd.invalidated.begin(), wnd.invalidated.end(), [&](const GXRect& r) {
            return r.left <= left.left && r.top <= left.top && r.right >= left.right &&
                   r.bottom >= left.bottom;
        })) << "the cell is drawn again either way";
    }
}

// The grid's own lookups, warning and base-style change are the ones its engine asks.
TEST_F(OverridesReached, TheGridsLookupsWarningsAndBaseStylesGoThroughItsOverrides)
{
    {
        SCOPED_TRACE("a value outside the cell's bounds warns through the grid's warning text");
        auto grid = MakeGrid();
        CGXStyle bounds;
        bounds.SetUserAttribute(51011, "10").SetUserAttribute(51013, "At least 10.");
        grid->SetStyleRange(CGXRange(1, 1, 1, 1), bounds, gxOverride, 0);
        control->Type("5");
        grid->dropWarnings = true;
        EXPECT_FALSE(grid->SetCurrentCell(2, 1));
        EXPECT_EQ(grid->warnings, 1);
        EXPECT_TRUE(wnd.messages.empty()) << "the override kept the warning back";
        wnd.messages.clear();
    }
    {
        SCOPED_TRACE("the control that serves a new current cell is the grid's answer");
        auto grid = MakeGrid();
        OverridesEditingControl other(grid.get());
        grid->servingControl = &other;
        grid->controlsLookedUp = grid->registeredLookedUp = 0;
        ASSERT_TRUE(grid->SetCurrentCell(3, 2));
        EXPECT_GT(grid->controlsLookedUp, 0);
        EXPECT_EQ(grid->GetCurrentCellControl(), &other);
        EXPECT_TRUE(other.IsInitCell(3, 2));
        EXPECT_FALSE(control->IsInit());
        grid->servingControl = nullptr;
        grid->SetCurrentCell(4, 2);
        EXPECT_GT(grid->registeredLookedUp, 0) << "the registered control found through the grid's lookup";
        EXPECT_EQ(grid->GetCurrentCellControl(), control);
    }
    {
        SCOPED_TRACE("a range's former styles for undo come from the grid's style array");
        auto grid = MakeGrid();
        grid->InstallCommandFactory();
        CGXStyle value;
        value.SetValue("x");
        ASSERT_TRUE(grid->SetStyleRange(CGXRange(2, 1, 3, 2), value, gxOverride, 0));
        EXPECT_EQ(grid->styleArrays, 1);
    }
    {
        SCOPED_TRACE("a new standard style goes through the grid's base-style change, which may refuse");
        auto grid = MakeGrid();
        grid->refuseBaseStyles = true;
        CGXStyle standard;
        standard.SetValue("standard");
        EXPECT_FALSE(grid->ChangeStandardStyle(standard, gxOverride));
        EXPECT_EQ(grid->baseStyleChanges, 1);
        EXPECT_NE(grid->GetStandardStyle().GetValue(), "standard");
    }
}
