// The grid core's start and its routing of window messages and focus: the objects a grid registers
// as a user of, the plug-ins and popup flag at the initial update, the pane that leaves frozen lines
// out, activation listeners, commands and pre-translation handed to the current cell's control,
// system changes told to the controls, keys typed ahead discarded, the focus given back after a
// refused validation, the headers a move marks again and the computed cells of a data store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// A window with a focus among the grid, one child of it (the edit box), another window and the
// message box; keys typed ahead wait per window until discarded; messages and invalidated
// rectangles are kept.
class FocusWindow : public grid_test::FakeWindow {
public:
    GXWindowHandle Child() const { return &m_child; }
    GXWindowHandle Outside() const { return &m_outside; }
    GXWindowHandle Box() const { return &m_box; }

    GXWindowHandle focus = nullptr;
    std::set<GXWindowHandle> gone;
    std::map<GXWindowHandle, int> typedAhead;
    std::vector<std::string> messages;
    std::vector<GXRect> invalidated;

    bool HasFocus() const override { return focus == GetHandle(); }
    GXWindowHandle GetFocusWindow() const override { return focus; }
    void SetFocus() override { focus = GetHandle(); }
    void SetFocusTo(GXWindowHandle window) override { focus = window; }
    bool IsGridOrChild(GXWindowHandle window) const override
    {
        return window && (window == GetHandle() || window == Child());
    }
    bool IsLiveVisibleWindow(GXWindowHandle window) const override { return window && !gone.count(window); }
    void DiscardPendingKeys(GXWindowHandle window) override { typedAhead.erase(window); }
    // The message box takes the focus while it is up.
    void ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        focus = Box();
    }
    void Invalidate(const GXRect* rect, bool erase) override
    {
        FakeWindow::Invalidate(rect, erase);
        invalidated.push_back(rect ? *rect : client);
    }
    bool Painted(const GXRect& r) const
    {
        for (const GXRect& i : invalidated)
            if (i.left <= r.left && i.top <= r.top && i.right >= r.right && i.bottom >= r.bottom)
                return true;
        return false;
    }

private:
    int m_child = 0, m_outside = 0, m_box = 0;
};

// A control that edits as the edit cell does: active, modified, its text stored into the cell.
class TypingControl : public CGXControl {
public:
    using CGXControl::CGXControl;
    bool active = false, modified = false;
    std::string text;
    std::vector<std::string> heard;
    bool takeCommand = false, takePreTranslate = false;

    void SetActive(bool on) override { active = on; }
    bool IsActive() const override { return active; }
    void SetModify(bool on) override { modified = on; }
    bool GetModify() const override { return modified; }
    bool GetCurrentText(std::string& t) override
    {
        t = text;
        return true;
    }
    bool Store() override
    {
        modified = false;
        return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), text, 0, 0, GX_INVALIDATE);
    }
    bool OnCommand(unsigned wParam, long) override
    {
        heard.push_back("command " + std::to_string(wParam));
        return takeCommand;
    }
    bool OnGridPreTranslateMessage(unsigned message, unsigned, long) override
    {
        heard.push_back("pretranslate " + std::to_string(message));
        return takePreTranslate;
    }
    void OnGridSysColorChange() override { heard.push_back("colours"); }
    void OnGridWinIniChange(const std::string& section) override { heard.push_back("settings " + section); }
    // Types a text into the cell as the user does.
    void Type(const std::string& t)
    {
        active = modified = true;
        text = t;
    }
};

// A data store with one computed cell: (1,3) holds the sum of (1,1) and (1,2), worked out only
// when the grid asks for its computed cells; an input that is no number is an error it reports.
class SumStore : public CGXData {
public:
    std::string error;
    static double Number(const std::string& text, bool& ok)
    {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        ok = !text.empty() && end && *end == 0;
        return v;
    }
    std::string Value(ROWCOL row, ROWCOL col) const
    {
        CGXStyle style;
        GetStyleRowCol(row, col, style, 0, 0);
        return style.Includes(GX_VALUE) ? style.GetValue() : std::string();
    }
    void UpdateComputedCells(bool) override
    {
        bool ok1 = false, ok2 = false;
        const double sum = Number(Value(1, 1), ok1) + Number(Value(1, 2), ok2);
        if (!ok1 || !ok2) {
            error = "An input of the sum is no number.";
            return;
        }
        CGXStyle style;
        style.SetValue(std::to_string(static_cast<long>(sum)));
        StoreStyleRowCol(1, 3, &style, 0, 0);
    }
    void ResetComputedCells() override { error.clear(); }
    bool GetComputedCellsError(std::string& text) override
    {
        if (error.empty())
            return false;
        text = error;
        return true;
    }
};

class StepsGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool refuse = false;
    std::string refuseWith;
    std::function<void()> whileValidating;
    bool OnValidateCell(ROWCOL, ROWCOL) override
    {
        if (whileValidating)
            whileValidating();
        if (refuse)
            SetWarningText(refuseWith);
        return !refuse;
    }
};

class GridCoreSteps : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    void TearDown() override
    {
        GXGetLibraryState()->m_pActivationListener1.reset();
        GXGetLibraryState()->m_pActivationListener2.reset();
    }
    // A grid of 10 x 4 cells with the typing control as the control of every cell.
    std::unique_ptr<StepsGrid> MakeGrid(CGXData* data = nullptr)
    {
        auto grid = std::make_unique<StepsGrid>(&wnd);
        if (data) {
            grid->SetParam(new CGXGridParam, true);
            grid->GetParam()->SetData(data, true);
        }
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(4, 0);
        control = new TypingControl(grid.get());
        grid->RegisterControl(52512, control, true);
        grid->GetParam()->EmptyUndoList();
        return grid;
    }
    FocusWindow wnd;
    TypingControl* control = nullptr;
};

} // namespace

TEST_F(GridCoreSteps, AGridIsAUserOfItsSharedObjectsFromItsStartToItsEnd)
{
    CGXLibraryState* state = GXGetLibraryState();
    auto param = std::make_unique<CGXGridParam>();
    EXPECT_EQ(param->GetFirstGrid(), nullptr) << "no grid uses it yet";
    auto first = std::make_unique<StepsGrid>(&wnd);
    auto second = std::make_unique<StepsGrid>(&wnd);
    first->SetParam(param.get(), false);
    second->SetParam(param.get(), false);
    first->OnGridInitialUpdate();
    second->OnGridInitialUpdate();
    const void* objects[] = {param.get(), param->GetProperties(), param->GetStylesMap(), param->GetData()};
    for (const void* object : objects) {
        ASSERT_TRUE(object);
        EXPECT_EQ(state->GetFirstGrid(object), first.get());
    }
    EXPECT_EQ(param->GetFirstGrid(), first.get());
    EXPECT_EQ(param->GetStylesMap()->GetFirstGrid(), first.get());
    EXPECT_EQ(param->GetData()->GetFirstGrid(), first.get());
    first.reset();
    EXPECT_EQ(param->GetFirstGrid(), second.get());
    EXPECT_EQ(param->GetData()->GetFirstGrid(), second.get());
    for (const void* object : objects)
        EXPECT_EQ(state->GetFirstGrid(object), second.get()) << "the grid that is left";
    second.reset();
    EXPECT_EQ(param->GetFirstGrid(), nullptr);
    for (const void* object : objects)
        EXPECT_EQ(state->GetFirstGrid(object), nullptr) << "a destroyed grid is no user";
}

TEST_F(GridCoreSteps, TheInitialUpdatePlugsThePluginsInAgainAndClearsThePopupFlag)
{
    struct Plugin : CGXPluginComponent {};
    StepsGrid grid(&wnd);
    auto* plugin = new Plugin;
    grid.AddPlugin(plugin);
    plugin->m_pWindow = nullptr; // as after a window that went away
    GXGetLibraryState()->m_bPopupActive = true;
    grid.OnGridInitialUpdate();
    EXPECT_EQ(plugin->m_pWindow, &wnd);
    EXPECT_FALSE(GXGetLibraryState()->m_bPopupActive);
}

TEST_F(GridCoreSteps, APaneOwnerDecidesAtEachSizeWhetherThePaneShowsFrozenLines)
{
    struct Owner : CGXGridPaneOwner {
        bool hideRows = true, hideCols = false;
        void GetFrozenSuppression(const CGXGridCore*, bool& rows, bool& cols) override
        {
            rows = hideRows;
            cols = hideCols;
        }
    } owner;
    auto grid = MakeGrid();
    grid->SetFrozenRows(2, 0);
    grid->SetFrozenCols(1, 0);
    grid->SetPaneOwner(&owner);
    // The row the user sees right under the column header.
    auto firstShownRow = [&] {
        const int y = grid->CalcRectFromRowCol(0, 2).bottom + 2;
        ROWCOL row = 0, col = 0;
        grid->HitTest(50, y, row, col);
        return row;
    };
    grid->OnGridSize(0, 400, 200);
    EXPECT_EQ(grid->GetFrozenRows(), 0u);
    EXPECT_EQ(grid->GetFrozenCols(), 1u);
    grid->SetTopRow(5, GX_INVALIDATE);
    EXPECT_EQ(firstShownRow(), 5u) << "the scrolled rows come right under the header";
    owner.hideRows = false;
    grid->OnGridSize(0, 400, 200);
    EXPECT_EQ(grid->GetFrozenRows(), 2u);
    EXPECT_EQ(firstShownRow(), 1u) << "the frozen rows come first again";
    EXPECT_GE(grid->GetTopRow(), 3u);
}

TEST_F(GridCoreSteps, ActivationListenersHearTheCurrentCellSetUpAndTheActivation)
{
    struct Listener : CGXAbstractGridActivationListener {
        std::vector<std::pair<std::string, CGXGridCore*>>* log;
        std::string name;
        void OnGridActivated(CGXGridCore* grid) override { log->push_back({name + " set up", grid}); }
        void OnActivateGrid(CGXGridCore* grid) override { log->push_back({name + " activated", grid}); }
    };
    std::vector<std::pair<std::string, CGXGridCore*>> log;
    auto make = [&](const char* name) {
        auto listener = std::make_unique<Listener>();
        listener->log = &log;
        listener->name = name;
        return listener;
    };
    GXGetLibraryState()->m_pActivationListener1 = make("first");
    GXGetLibraryState()->m_pActivationListener2 = make("second");
    // A grid that comes back with its remembered current cell sets it up.
    auto param = std::make_unique<CGXGridParam>();
    param->m_bRememberCurrentCell = true;
    {
        StepsGrid grid(&wnd);
        grid.SetParam(param.get(), false);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(5, 0);
        grid.SetColCount(5, 0);
        grid.SetCurrentCell(3, 2);
    }
    log.clear();
    StepsGrid grid(&wnd);
    grid.SetParam(param.get(), false);
    grid.OnGridInitialUpdate();
    using Entry = std::pair<std::string, CGXGridCore*>;
    EXPECT_EQ(log, (std::vector<Entry>{{"first set up", &grid}, {"second set up", &grid}}));
    log.clear();
    EXPECT_TRUE(grid.OnActivateGrid(true));
    EXPECT_EQ(log, (std::vector<Entry>{{"first activated", &grid}, {"second activated", &grid}}));
    log.clear();
    grid.OnActivateGrid(false);
    EXPECT_TRUE(log.empty()) << "a deactivation is not told";
}

TEST_F(GridCoreSteps, AnOpenCellPopupKeepsItsCellAsItIsButTheActivationGoesOn)
{
    struct Listener : CGXAbstractGridActivationListener {
        int activations = 0;
        void OnGridActivated(CGXGridCore*) override {}
        void OnActivateGrid(CGXGridCore*) override { ++activations; }
    };
    auto grid = MakeGrid();
    grid->GetParam()->m_wActivateCell |= 4;
    grid->SetScrollBarMode(GX_SB_BOTH, 1);
    grid->SetCurrentCell(2, 2);
    auto* listener = new Listener;
    GXGetLibraryState()->m_pActivationListener1.reset(listener);
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "a popup being made" : "an open popup");
        if (opening)
            GXSetPopupTransition(true);
        else
            GXGetLibraryState()->m_bPopupActive = true;
        control->active = false;
        wnd.max[GX_SB_VERT] = -1;
        listener->activations = 0;
        EXPECT_TRUE(grid->OnActivateGrid(true));
        EXPECT_FALSE(control->active) << "the cell's control is left alone";
        EXPECT_NE(wnd.max[GX_SB_VERT], -1) << "the scroll bars are worked out again";
        EXPECT_EQ(listener->activations, 1);
        control->Type("typed");
        EXPECT_TRUE(grid->OnActivateGrid(false));
        EXPECT_TRUE(control->active && control->modified) << "leaving neither stores nor ends the edit";
        EXPECT_EQ(grid->GetValueRowCol(2, 2), "");
        GXSetPopupTransition(false);
        GXGetLibraryState()->m_bPopupActive = false;
    }
}

TEST_F(GridCoreSteps, CommandsAndPreTranslationGoToTheCurrentCellsControl)
{
    auto grid = MakeGrid();
    EXPECT_FALSE(grid->OnGridCommand(0x1234, 0)) << "no current cell";
    EXPECT_FALSE(grid->OnGridPreTranslateMessage(0x100, 0, 0));
    EXPECT_TRUE(control->heard.empty());
    grid->SetCurrentCell(2, 2);
    control->takeCommand = control->takePreTranslate = true;
    EXPECT_TRUE(grid->OnGridCommand(0x1234, 0));
    EXPECT_TRUE(grid->OnGridPreTranslateMessage(0x100, 0, 0));
    control->takeCommand = control->takePreTranslate = false;
    EXPECT_FALSE(grid->OnGridCommand(0x1235, 0));
    EXPECT_FALSE(grid->OnGridPreTranslateMessage(0x101, 0, 0));
    EXPECT_EQ(control->heard, (std::vector<std::string>{"command 4660", "pretranslate 256", "command 4661",
                                                        "pretranslate 257"}));
}

TEST_F(GridCoreSteps, SystemChangesReachEveryRegisteredControl)
{
    auto grid = MakeGrid();
    auto* other = new TypingControl(grid.get());
    grid->RegisterControl(52600, other);
    grid->OnGridSysColorChange();
    grid->OnGridWinIniChange("intl");
    for (TypingControl* c : {control, other})
        EXPECT_EQ(c->heard, (std::vector<std::string>{"colours", "settings intl"}));
}

TEST_F(GridCoreSteps, KeysTypedAheadInTheGridAreDiscardedWhenAnActiveCellIsLeft)
{
    auto grid = MakeGrid();
    grid->SetCurrentCell(2, 2);
    control->Type("12");
    wnd.focus = wnd.Child();
    wnd.typedAhead = {{wnd.Child(), 3}, {wnd.Outside(), 2}};
    ASSERT_TRUE(grid->SetCurrentCell(3, 2));
    EXPECT_EQ(wnd.typedAhead.count(wnd.Child()), 0u) << "they would reach the next cell";
    EXPECT_EQ(wnd.typedAhead.count(wnd.Outside()), 1u) << "another window's keys stay";

    // Not active: nothing typed into the cell, nothing to protect.
    wnd.typedAhead = {{wnd.Child(), 3}};
    ASSERT_TRUE(grid->SetCurrentCell(4, 2));
    EXPECT_EQ(wnd.typedAhead.count(wnd.Child()), 1u);
    // The focus outside the grid: its keys are not the grid's.
    control->Type("5");
    wnd.focus = wnd.Outside();
    wnd.typedAhead = {{wnd.Outside(), 3}};
    ASSERT_TRUE(grid->SetCurrentCell(5, 2));
    EXPECT_EQ(wnd.typedAhead.count(wnd.Outside()), 1u);

    // The grid's validation message discards them too before it validates.
    grid->SetCurrentCell(6, 2);
    control->Type("6");
    wnd.focus = wnd.Child();
    wnd.typedAhead = {{wnd.Child(), 1}};
    EXPECT_TRUE(grid->OnValidateGridMessage(false));
    EXPECT_TRUE(wnd.typedAhead.empty());
}

TEST_F(GridCoreSteps, AWarningDiscardsTheKeysTypedAheadAndGivesTheFocusBack)
{
    auto grid = MakeGrid();
    grid->SetCurrentCell(2, 2);
    wnd.focus = wnd.Child();
    wnd.typedAhead = {{wnd.Child(), 2}};
    grid->SetWarningText("Too loud.");
    grid->DisplayWarningText();
    EXPECT_EQ(wnd.messages, std::vector<std::string>{"Too loud."});
    EXPECT_TRUE(wnd.typedAhead.empty()) << "keys typed ahead would answer the box";
    EXPECT_EQ(wnd.focus, wnd.Child()) << "the focus is back where it was";
    EXPECT_TRUE(grid->IsGridActive());
    // A window that went meanwhile does not get it.
    wnd.focus = wnd.Outside();
    wnd.gone = {wnd.Outside()};
    grid->SetWarningText("Again.");
    grid->DisplayWarningText();
    EXPECT_EQ(wnd.focus, wnd.Box());
}

TEST_F(GridCoreSteps, ARefusedValidationGivesTheFocusBackToTheCell)
{
    auto grid = MakeGrid();
    grid->SetCurrentCell(2, 2);
    control->Type("12");
    wnd.focus = wnd.Child();
    // The validation opens a window of its own and refuses without a warning.
    grid->refuse = true;
    grid->whileValidating = [&] { wnd.focus = wnd.Outside(); };
    EXPECT_FALSE(grid->SetCurrentCell(3, 2));
    EXPECT_EQ(wnd.focus, wnd.Child()) << "the edit keeps the focus";
    EXPECT_TRUE(grid->IsGridActive());
    EXPECT_TRUE(grid->IsCurrentCell(2, 2));
    EXPECT_TRUE(wnd.messages.empty());
    // The grid's validation message gives it back as well.
    EXPECT_FALSE(grid->OnValidateGridMessage(false));
    EXPECT_EQ(wnd.focus, wnd.Child());
    // A window that is gone is not given the focus.
    wnd.gone = {wnd.Child()};
    EXPECT_FALSE(grid->SetCurrentCell(3, 2));
    EXPECT_EQ(wnd.focus, wnd.Outside());
    // With a warning the box has the focus, and gives it back itself.
    wnd.gone.clear();
    wnd.focus = wnd.Child();
    grid->whileValidating = nullptr;
    grid->refuseWith = "Out of range.";
    EXPECT_FALSE(grid->SetCurrentCell(3, 2));
    EXPECT_EQ(wnd.messages, std::vector<std::string>{"Out of range."});
    EXPECT_EQ(wnd.focus, wnd.Child());
}

TEST_F(GridCoreSteps, AMoveAlongARowOrColumnRepaintsOnlyTheHeaderThatChanges)
{
    auto grid = MakeGrid();
    grid->InstallMarkEditHeader();
    grid->GetParam()->GetProperties()->m_bMarkRowHeader = true;
    grid->GetParam()->GetProperties()->m_bMarkColHeader = true;
    grid->SetCurrentCell(2, 2);
    struct Move {
        ROWCOL row, col;
        bool rowHeaders, colHeaders; // of the old and the new cell
    } moves[] = {{2, 3, false, true}, {4, 3, true, false}, {5, 2, true, true}};
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.row) + "," + std::to_string(m.col));
        ROWCOL oldRow = 0, oldCol = 0;
        grid->GetCurrentCell(oldRow, oldCol);
        wnd.invalidated.clear();
        ASSERT_TRUE(grid->SetCurrentCell(m.row, m.col));
        EXPECT_EQ(wnd.Painted(grid->CalcRectFromRowCol(oldRow, 0)), m.rowHeaders);
        EXPECT_EQ(wnd.Painted(grid->CalcRectFromRowCol(m.row, 0)), m.rowHeaders);
        EXPECT_EQ(wnd.Painted(grid->CalcRectFromRowCol(0, oldCol)), m.colHeaders);
        EXPECT_EQ(wnd.Painted(grid->CalcRectFromRowCol(0, m.col)), m.colHeaders);
    }
}

TEST_F(GridCoreSteps, LeavingAStoredCellComputesAndRepaintsTheCellsComputedFromIt)
{
    auto* store = new SumStore;
    auto grid = MakeGrid(store);
    grid->SetValueRange(CGXRange(1, 2, 1, 2), "30", 0, 0);
    grid->SetCurrentCell(1, 1);
    control->Type("12");
    wnd.invalidated.clear();
    ASSERT_TRUE(grid->SetCurrentCell(2, 1));
    EXPECT_EQ(grid->GetValueRowCol(1, 1), "12");
    EXPECT_EQ(grid->GetValueRowCol(1, 3), "42") << "the sum of the stored inputs";
    EXPECT_TRUE(wnd.Painted(grid->CalcRectFromRowCol(1, 3))) << "the computed cell shows it";
    EXPECT_TRUE(wnd.messages.empty());

    // An input that is no number: the store's error is shown once, and the cell is left.
    grid->SetCurrentCell(1, 1);
    control->Type("abc");
    ASSERT_TRUE(grid->SetCurrentCell(2, 1));
    EXPECT_EQ(wnd.messages, std::vector<std::string>{"An input of the sum is no number."});
    EXPECT_TRUE(store->error.empty()) << "reported, then reset";

    // An error left from before is not the new value's: the store starts afresh before it stores.
    wnd.messages.clear();
    grid->SetCurrentCell(1, 1);
    store->error = "An error of an earlier change.";
    control->Type("8");
    ASSERT_TRUE(grid->SetCurrentCell(2, 1));
    EXPECT_TRUE(wnd.messages.empty());
    EXPECT_EQ(grid->GetValueRowCol(1, 3), "38");

    // Deactivating the grid stores the edit and computes as well.
    grid->SetCurrentCell(1, 1);
    control->Type("70");
    wnd.invalidated.clear();
    EXPECT_TRUE(grid->OnActivateGrid(false));
    EXPECT_EQ(grid->GetValueRowCol(1, 3), "100");
    EXPECT_TRUE(wnd.Painted(grid->CalcRectFromRowCol(1, 3)));
}

// A redrawn cell inside a covering repaints the whole covering, with erase, and the range's rectangle
// is the covering's.
TEST_F(GridCoreSteps, ARedrawnCellRepaintsTheWholeCoveringItLiesIn)
{
    auto grid = MakeGrid();
    grid->InstallCoveredCells();
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(2, 2, 3, 4));
    const GXRect covering = grid->CalcCoveredRectFromRowCol(2, 2);
    ASSERT_GT(covering.right - covering.left, grid->GetColWidth(2));
    EXPECT_EQ(grid->CalcRectFromRange(CGXRange(3, 3, 3, 3)), covering);
    wnd.invalidated.clear();
    grid->RedrawRowCol(3, 4, 3, 4, GX_INVALIDATE);
    EXPECT_TRUE(wnd.Painted(covering));
    EXPECT_TRUE(wnd.erased);
}

// The tracking query follows a press and its release; the capture call captures the mouse; the
// splitter parent is the direct parent only when its class is listed as sharing its scroll bars,
// and only then does the grid take that parent's bars.
TEST_F(GridCoreSteps, TrackingQueryCaptureAndSplitterParent)
{
    auto grid = MakeGrid();
    EXPECT_FALSE(grid->IsTrackingMouse());
    const GXRect cell = grid->CalcRectFromRowCol(3, 2);
    ASSERT_TRUE(grid->OnGridLButtonDown(0, cell.left + 2, cell.top + 2));
    EXPECT_TRUE(grid->IsTrackingMouse());
    grid->OnGridLButtonUp(0, cell.left + 2, cell.top + 2);
    EXPECT_FALSE(grid->IsTrackingMouse());
    EXPECT_FALSE(wnd.HasCapture());
    grid->SetGridCapture();
    EXPECT_TRUE(wnd.HasCapture());
    wnd.ReleaseCapture();
    EXPECT_EQ(grid->GetSplitterParent(), nullptr);

    struct PaneWindow : grid_test::FakeWindow {
        int splitter = 0, bar = 0;
        std::string parentClass;
        bool IsSplitterPane() const override { return true; }
        GXWindowHandle GetSplitterWindow() const override { return &splitter; }
        GXWindowHandle GetParentWindow() const override { return &splitter; }
        std::string GetParentWindowClass() const override { return parentClass; }
        GXWindowHandle GetSplitterScrollBar(unsigned id) const override { return id == 0xEA10 ? &bar : nullptr; }
    } pane;
    StepsGrid inPane(&pane);
    const struct {
        const char* parentClass;
        bool listed;
    } cases[] = {{"SharingParentOfTheCoreSteps", true}, {"SplitterWnd", false}, {"", false}};
    GXGetLibraryState()->AddFrameClass("SharingParentOfTheCoreSteps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parentClass);
        pane.parentClass = c.parentClass;
        EXPECT_EQ(inPane.GetSplitterParent(), c.listed ? static_cast<GXWindowHandle>(&pane.splitter) : nullptr);
        EXPECT_EQ(inPane.GetScrollBarCtrl(GX_SB_VERT), c.listed ? static_cast<GXWindowHandle>(&pane.bar) : nullptr);
    }
    std::erase(GXGetLibraryState()->m_frameClasses, "SharingParentOfTheCoreSteps");
}
