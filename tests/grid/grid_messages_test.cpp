// The grid's window messages headless: the three mouse buttons with their hit notifications and
// cancelling, drags past the edges, refused clicks, size changes that repaint strips, focus and
// activation, the plug-ins, the private messages and the key messages the base leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "platform/system_metrics.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Drives the grid engine by calling its message handlers directly and compares what it did with
// what was expected. MessagesWindow stands in for the real window and records repaint requests,
// while MouseGrid, a grid attached to it, records the mouse notifications. The fixture builds a
// fresh pair for each test and runs the initial update, without which the handlers tested here
// answer false. Further on, small plug-in, control and key-recording classes play the partners of
// the grid in their own tests. Window handles are mostly addresses of plain integers, since the
// tests only compare them.
constexpr unsigned MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_CONTROL = 0x08, MK_MBUTTON = 0x10;

// A window of fixed size that records invalidated rectangles and validations.
class MessagesWindow : public CGXGridWindow {
public:
    GXRect client{0, 0, 400, 200};
    // Screen coordinates, with the same 400 by 200 extent as the client area. The size test shifts
    // the left edge to play a window that has moved.
    GXRect window{100, 100, 500, 300};
    bool parentFrame = true, maximized = false;
    std::uint32_t style = 0;
    std::vector<GXRect> invalidated; // an empty rectangle stands for the whole window
    int validations = 0, focusTaken = 0;
    // Its address serves as the handle; the value is not read. The same goes for splitterBars.
    int child = 0; // a handle of a window inside the grid
    int splitterBars[2] = {0, 0};

    GXRect GetClientRect() const override { return client; }
    void Invalidate(const GXRect* rect, bool) override { invalidated.push_back(rect ? *rect : GXRect{}); }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        // The same metrics whatever the font, so that sizes derived from them do not depend on the
        // fonts of the machine running the test.
        out = {15, 10, false};
        return true;
    }
    void SetFocus() override { ++focusTaken; }
    bool IsGridOrChild(GXWindowHandle w) const override { return w == GetHandle() || w == &child; }
    std::uint32_t GetStyle() const override { return style; }
    bool HasParentFrame() const override { return parentFrame; }
    bool IsParentFrameMaximized() const override { return maximized; }
    GXRect GetWindowRect() const override { return window; }
    void ValidateAll() override
    {
        // Validating drops the requests recorded so far, so after a size change the list holds
        // just what the grid asked for after its validation. The size tests rely on this and
        // compare the list without clearing it first.
        ++validations;
        invalidated.clear();
    }
    GXWindowHandle GetSplitterScrollBar(unsigned id) const override
    {
        // Any other id yields null. The address of the first bar is also what GetParentWindow
        // returns, so the parent and that bar share one handle value.
        return id == 0xEA10 ? &splitterBars[0] : id == 0xEA00 ? &splitterBars[1] : nullptr;
    }
    // The parent holding the shared bars: of a class the library state lists.
    GXWindowHandle GetParentWindow() const override { return splitterBars; }
    std::string GetParentWindowClass() const override { return "CGXTabWnd"; }
};

// Records the hit and click notifications of the three buttons (after the base behaviour).
class MouseGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    struct Hit {
        char button;
        ROWCOL row, col;
        unsigned flags;
        // Compares all four members, so a wrong flag fails a test just as a wrong cell does.
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    std::vector<Hit> hits;
    std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>> clicks, dblClicks;
    // Makes CanSelectCurrentCell refuse to let go of the current cell.
    bool refuseLeave = false;
    // The answer of the double-click notifications; false lets the grid treat the double click as
    // a new press.
    bool takeDblClk = true;

    bool OnLButtonHitRowCol(ROWCOL pr, ROWCOL pc, ROWCOL r, ROWCOL c, int x, int y, unsigned k,
                            unsigned f) override
    {
        // Recorded before the base runs, so the list keeps the order of the calls, and the base's
        // own answer is passed on. The middle and right buttons do the same.
        hits.push_back({'L', r, c, f});
        return CGXGridCore::OnLButtonHitRowCol(pr, pc, r, c, x, y, k, f);
    }
    bool OnMButtonHitRowCol(ROWCOL pr, ROWCOL pc, ROWCOL r, ROWCOL c, int x, int y, unsigned k,
                            unsigned f) override
    {
        hits.push_back({'M', r, c, f});
        return CGXGridCore::OnMButtonHitRowCol(pr, pc, r, c, x, y, k, f);
    }
    bool OnRButtonHitRowCol(ROWCOL pr, ROWCOL pc, ROWCOL r, ROWCOL c, int x, int y, unsigned k,
                            unsigned f) override
    {
        hits.push_back({'R', r, c, f});
        return CGXGridCore::OnRButtonHitRowCol(pr, pc, r, c, x, y, k, f);
    }
    bool OnLButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        // Unlike the hit handlers, the click handlers do not call the base: they record the cell
        // and answer true.
        clicks.push_back({'L', {r, c}});
        return true;
    }
    bool OnMButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        clicks.push_back({'M', {r, c}});
        return true;
    }
    bool OnRButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        clicks.push_back({'R', {r, c}});
        return true;
    }
    bool OnLButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        dblClicks.push_back({'L', {r, c}});
        return takeDblClk;
    }
    bool OnMButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        dblClicks.push_back({'M', {r, c}});
        return takeDblClk;
    }
    bool OnRButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override
    {
        dblClicks.push_back({'R', {r, c}});
        return takeDblClk;
    }
    // A failing validation of the cell being left.
    bool CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol) override
    {
        // Refuses just the call made for leaving a cell. Calls with selecting true still go to the
        // base, so entering a cell is not affected by the flag.
        if (!selecting && refuseLeave)
            return false;
        return CGXGridCore::CanSelectCurrentCell(selecting, row, col, oldRow, oldCol);
    }
};

// One mouse button as data: its letter for the records, its key flag and pointers to its three
// handlers, so that one loop can put the buttons through the same steps.
struct ButtonCase {
    char name;
    unsigned flag;
    bool (CGXGridCore::*down)(unsigned, int, int);
    bool (CGXGridCore::*up)(unsigned, int, int);
    bool (CGXGridCore::*dblClk)(unsigned, int, int);
};
// The order matters: the tests pick buttons by index, with 0 for left, 1 for middle and 2 for
// right.
const ButtonCase kButtons[] = {
    {'L', MK_LBUTTON, &CGXGridCore::OnGridLButtonDown, &CGXGridCore::OnGridLButtonUp,
     &CGXGridCore::OnGridLButtonDblClk},
    {'M', MK_MBUTTON, &CGXGridCore::OnGridMButtonDown, &CGXGridCore::OnGridMButtonUp,
     &CGXGridCore::OnGridMButtonDblClk},
    {'R', MK_RBUTTON, &CGXGridCore::OnGridRButtonDown, &CGXGridCore::OnGridRButtonUp,
     &CGXGridCore::OnGridRButtonDblClk},
};

} // namespace

class GridMessages : public ::testing::Test {
protected:
    // The environment is pinned before the grid is built, because the constructor already reads
    // system metrics. The initial update comes before the row and column counts, and leaves the
    // grid ready for messages.
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid = std::make_unique<MouseGrid>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(20, 0);
        grid->SetColCount(6, 0);
    }
    // The middle of a cell in client coordinates, rounded to whole pixels: edges at 45 and 90 give
    // 67. It reads the layout at the time of the call, so it has to be called after a change of
    // row counts or column widths. Header cells work too, as with row 0.
    std::pair<int, int> Centre(ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Without a current cell both numbers are GX_INVALID, so a comparison with a real cell fails
    // instead of matching leftover zeros.
    std::pair<ROWCOL, ROWCOL> Current()
    {
        ROWCOL row = 0, col = 0;
        return grid->GetCurrentCell(row, col) ? std::make_pair(row, col)
                                              : std::make_pair(GX_INVALID, GX_INVALID);
    }
    // Declared before the grid, and so destroyed after it: the grid is given a pointer to this
    // window and must not outlive it.
    MessagesWindow wnd;
    std::unique_ptr<MouseGrid> grid;
};

TEST_F(GridMessages, EachButtonTracksAPressedCellToItsRelease)
{
    for (const ButtonCase& b : kButtons) {
        SCOPED_TRACE(b.name);
        grid->hits.clear();
        grid->clicks.clear();
        // Puts the current cell elsewhere first, so that finding it at (3, 2) after the press
        // proves that this button's press moved it.
        grid->SetCurrentCell(1, 1, 0);
        const auto [x, y] = Centre(3, 2);
        const auto [x2, y2] = Centre(5, 4);
        EXPECT_TRUE((grid.get()->*b.down)(b.flag | MK_CONTROL, x, y));
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{2}));
        EXPECT_TRUE(grid->IsTracking());
        EXPECT_TRUE(wnd.HasCapture());
        // Away from the pressed cell, back onto it, away again, and the release off it.
        grid->OnGridMouseMove(b.flag, x2, y2);
        grid->OnGridMouseMove(b.flag, x, y);
        grid->OnGridMouseMove(b.flag, x2, y2);
        EXPECT_TRUE((grid.get()->*b.up)(0, x2, y2));
        EXPECT_FALSE(grid->IsTracking());
        EXPECT_FALSE(wnd.HasCapture());
        // Ctrl at the press (0x80) is noted in every call.
        using H = MouseGrid::Hit;
        // One press, three moves and one release make five records. In this sequence 0x4 marks the
        // press, 0x8 a move and 0x10 the release; 0x40 goes with being on the pressed cell and
        // 0x20 with having left it. The press thus gives 0x4 + 0x40 + 0x80 + 1 = 0xC5, and the
        // first move away 0x8 + 0x20 + 0x80 + 1 = 0xA9.
        const std::vector<H> expected = {{b.name, 3, 2, 0x4 | 0x40 | 0x80 | 1},
                                         {b.name, 5, 4, 0x8 | 0x20 | 0x80 | 1},
                                         {b.name, 3, 2, 0x8 | 0x40 | 0x80 | 1},
                                         {b.name, 5, 4, 0x8 | 0x20 | 0x80 | 1},
                                         {b.name, 5, 4, 0x10 | 0x80 | 1}};
        EXPECT_EQ(grid->hits, expected);
        // The click names the cell under the release, (5, 4), not the one pressed.
        EXPECT_EQ(grid->clicks, (std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>>{{b.name, {5, 4}}}));
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{2})) << "the release makes no cell current";
    }
}

TEST_F(GridMessages, ASecondButtonCancelsTheTracking)
{
    const auto [x, y] = Centre(4, 3);
    // Held button, pressed button.
    const std::tuple<int, int> pairs[] = {{0, 2}, {0, 1}, {2, 0}, {1, 2}};
    for (const auto& [held, pressed] : pairs) {
        SCOPED_TRACE(std::string(1, kButtons[held].name) + kButtons[pressed].name);
        // Asserted, because each round needs a tracked press to cancel; it also shows that the
        // round before left the grid able to start a new one.
        ASSERT_TRUE((grid.get()->*kButtons[held].down)(kButtons[held].flag, x, y));
        ASSERT_TRUE(grid->IsTracking());
        // Added by hand after the first press, so that the second button is what empties the list
        // and not the press that began the tracking.
        grid->GetParam()->m_selRects.AddTail(CGXRange(2, 2, 3, 3));
        (grid.get()->*kButtons[pressed].down)(kButtons[held].flag | kButtons[pressed].flag, x, y);
        // The second button does not begin a tracking of its own either; its press is used up by
        // the cancelling.
        EXPECT_FALSE(grid->IsTracking());
        EXPECT_FALSE(wnd.HasCapture());
        EXPECT_EQ(grid->GetParam()->m_selRects.GetCount(), 0) << "cancelling clears the selection";
        EXPECT_FALSE((grid.get()->*kButtons[held].up)(0, x, y)) << "the release finds nothing to end";
    }
}

TEST_F(GridMessages, AClickWhoseLeaveIsRefusedStartsNoTracking)
{
    // Made current before refusing is switched on. The three presses then all try to leave (2, 2),
    // and the current cell must stay there each time.
    grid->SetCurrentCell(2, 2, 0);
    grid->refuseLeave = true;
    for (const ButtonCase& b : kButtons) {
        SCOPED_TRACE(b.name);
        const auto [x, y] = Centre(6, 3);
        (grid.get()->*b.down)(b.flag, x, y);
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{2}));
        EXPECT_FALSE(grid->IsTracking());
        EXPECT_FALSE(wnd.HasCapture());
    }
    // A header press makes no cell current and is tracked to its release on the header.
    grid->refuseLeave = false;
    const auto [hx, hy] = Centre(0, 2);
    // Forgets whatever the refused presses may have recorded, so that the comparison below sees
    // the header click alone.
    grid->clicks.clear();
    EXPECT_TRUE(grid->OnGridLButtonDown(MK_LBUTTON, hx, hy));
    EXPECT_TRUE(grid->IsTracking());
    EXPECT_TRUE(grid->OnGridLButtonUp(0, hx, hy));
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    EXPECT_EQ(grid->clicks, (std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>>{{'L', {0, 2}}}));
}

TEST_F(GridMessages, DragsPastTheEdgesStayOnDataCells)
{
    // Few rows: far below and right the drag reaches the last data row and column.
    grid->SetRowCount(4, 0);
    // Six columns of width 40 add up to 240, against a client width of 400, so the last column
    // ends inside the window and the point at 5000 lies well beyond it.
    grid->SetColWidth(1, 6, 40, nullptr, 0);
    // Taken after the new row count and column widths, because the centre of a cell depends on
    // both.
    const auto [x, y] = Centre(2, 2);
    ASSERT_TRUE(grid->OnGridLButtonDown(MK_LBUTTON, x, y));
    grid->OnGridMouseMove(MK_LBUTTON, 5000, 5000);
    EXPECT_EQ(std::make_pair(grid->GetTrackRow(), grid->GetTrackCol()), std::make_pair(ROWCOL{4}, ROWCOL{6}));
    // Above and left of the grid: the first data row and column, never a header.
    grid->OnGridMouseMove(MK_LBUTTON, -300, -300);
    EXPECT_EQ(std::make_pair(grid->GetTrackRow(), grid->GetTrackCol()), std::make_pair(ROWCOL{1}, ROWCOL{1}));
    grid->OnGridLButtonUp(0, x, y);

    // Many rows: below the window the drag reaches the row the frame height above its bottom edge.
    grid->SetRowCount(1000, 0);
    ASSERT_TRUE(grid->OnGridLButtonDown(MK_LBUTTON, x, y));
    grid->OnGridMouseMove(MK_LBUTTON, x, 5000);
    // The client height is 200 and the frame height 4, so the row looked for is the one at y =
    // 196. CalcClientRowFromPt gives a position within the window, and GetRow turns that into a
    // row number of the grid.
    const ROWCOL expected =
        grid->GetRow(grid->CalcClientRowFromPt(wnd.client.bottom - grid->GetFrameHeight()));
    EXPECT_EQ(grid->GetTrackRow(), expected);
    // Out of 1000 rows the drag takes one that is on view, however far below the window the
    // pointer is.
    EXPECT_LE(grid->GetTrackRow(), grid->GetLastVisibleRow());
    grid->OnGridLButtonUp(0, x, y);
}

TEST_F(GridMessages, FrameMetricsAreReadAtConstruction)
{
    // The changed metrics are in force only while the second grid is built and are reset before
    // the checks. The 9 and 7 must therefore have been stored by its constructor, while the
    // fixture's grid, built earlier, keeps its 4.
    platform::SetSystemMetric(platform::SM_CYFRAME, 9);
    platform::SetSystemMetric(platform::SM_CXFRAME, 7);
    MouseGrid other(&wnd);
    platform::ResetSystemMetrics();
    EXPECT_EQ(other.GetFrameHeight(), 9);
    EXPECT_EQ(other.GetFrameWidth(), 7);
    EXPECT_EQ(grid->GetFrameHeight(), 4);
}

TEST_F(GridMessages, MiddleAndRightDoubleClicksReachTheirNotifications)
{
    // The left button is missing here because its double click is tested by point in the next
    // test.
    for (const ButtonCase& b : {kButtons[1], kButtons[2]}) {
        SCOPED_TRACE(b.name);
        grid->SetCurrentCell(1, 1, 0);
        grid->dblClicks.clear();
        // Set again in each round, since the round before ended with it false.
        grid->takeDblClk = true;
        const auto [x, y] = Centre(7, 3);
        EXPECT_TRUE((grid.get()->*b.dblClk)(b.flag, x, y));
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{7}, ROWCOL{3}));
        EXPECT_EQ(grid->dblClicks,
                  (std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>>{{b.name, {7, 3}}}));
        EXPECT_FALSE(grid->IsTracking());
        // Declined, it is a new press of that button.
        grid->takeDblClk = false;
        // The declined double click leaves a tracked press behind, so the matching release follows
        // to end it before the next button's turn.
        EXPECT_TRUE((grid.get()->*b.dblClk)(b.flag, x, y));
        EXPECT_TRUE(grid->IsTracking());
        (grid.get()->*b.up)(0, x, y);
    }
}

// The grid window hands its right-button releases and left double clicks to the engine by point:
// the cell hit hears them, and the answer says whether the grid took the message.
TEST_F(GridMessages, TheReleaseAndDoubleClickByPointReachTheCellHit)
{
    const auto [x, y] = Centre(4, 3);
    // The press comes first because the release by point ends a tracked press; the click is then
    // reported for (4, 3).
    EXPECT_TRUE(grid->OnGridRButtonDown(MK_RBUTTON, x, y));
    EXPECT_TRUE(grid->HandleRButtonUp(0, platform::Point{x, y}));
    EXPECT_EQ(grid->clicks, (std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>>{{'R', {4, 3}}}));

    grid->takeDblClk = true;
    const auto [x2, y2] = Centre(6, 2);
    EXPECT_TRUE(grid->HandleLButtonDblClk(MK_LBUTTON, platform::Point{x2, y2}));
    EXPECT_EQ(grid->dblClicks, (std::vector<std::pair<char, std::pair<ROWCOL, ROWCOL>>>{{'L', {6, 2}}}));
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{6}, ROWCOL{2}));
}

TEST_F(GridMessages, CancelModeClearsTheHighlightAndFindsNothingBeforeTheInitialUpdate)
{
    // Set directly in the parameters, without a press. Cancelling must reset it and ask for some
    // repaint, whose extent is not checked.
    grid->GetParam()->m_bHighlight[3] = true;
    wnd.invalidated.clear();
    EXPECT_TRUE(grid->OnGridCancelMode());
    EXPECT_FALSE(grid->GetParam()->m_bHighlight[3]);
    EXPECT_FALSE(wnd.invalidated.empty());

    MessagesWindow other;
    // This grid has a window but never gets its initial update, so each handler must answer false
    // and the press must not take the capture.
    MouseGrid fresh(&other);
    EXPECT_FALSE(fresh.OnGridLButtonDown(MK_LBUTTON, 50, 50));
    EXPECT_FALSE(fresh.OnGridMouseMove(MK_LBUTTON, 50, 50));
    EXPECT_FALSE(other.HasCapture());
    std::intptr_t result = 0;
    EXPECT_FALSE(fresh.OnGridWindowProc(0x200, 0, 0, result));
    EXPECT_FALSE(fresh.OnGridSetCursorMessage(other.GetHandle(), 1, 0x200));
}

TEST_F(GridMessages, GrowingRepaintsOnlyTheUncoveredStrips)
{
    // Columns of the default width; the old right edge at 400 cuts a column.
    grid->OnGridSize(0, 400, 200);
    const int oldWidth = 400, oldHeight = 200;
    int cutLeft = 0;
    // Gives the left edge of the column that the old right edge runs through. GX_INVALID would
    // mean that no column lies there, and the strips below could not be worked out.
    ASSERT_NE(grid->CalcClientColFromPt(oldWidth, &cutLeft), GX_INVALID);
    int cutTop = 0;
    ASSERT_NE(grid->CalcClientRowFromPt(oldHeight, &cutTop), GX_INVALID);

    struct Case {
        const char* what;
        int cx, cy;
        std::vector<GXRect> strips;
    };
    // Strips start at the edge of the cut cell, not at the old window edge, because that cell was
    // only partly drawn. The right strip runs from cutLeft to 520 and ends at cutTop; the bottom
    // one starts there and takes the full new width, so in "both" the two meet without
    // overlapping. Shrinking uncovers nothing and gives no strip.
    const Case cases[] = {
        {"wider", 520, 200, {{cutLeft, 0, 520, cutTop}}},
        {"taller", 400, 300, {{0, cutTop, 400, 300}}},
        {"both", 520, 300, {{cutLeft, 0, 520, cutTop}, {0, cutTop, 520, 300}}},
        {"narrower", 300, 200, {}},
        {"lower", 400, 120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->OnGridSize(0, 400, 200); // the remembered size
        wnd.validations = 0;
        // The window reports its new size before the grid is told of it, and gets the old one back
        // at the end of the round. Requests left from restoring the size vanish with the
        // validation in the measured call.
        wnd.client = {0, 0, c.cx, c.cy};
        EXPECT_TRUE(grid->OnGridSize(0, c.cx, c.cy));
        EXPECT_EQ(wnd.validations, 1);
        EXPECT_EQ(wnd.invalidated, c.strips);
        wnd.client = {0, 0, 400, 200};
    }

    // A changed maximised state repaints everything; a moved window or no parent frame nothing partial.
    grid->OnGridSize(0, 400, 200);
    wnd.maximized = true;
    wnd.validations = 0;
    // Cleared by hand, because no validation is expected on this path to do it.
    wnd.invalidated.clear();
    grid->OnGridSize(0, 520, 200);
    EXPECT_EQ(wnd.validations, 0);
    EXPECT_EQ(wnd.invalidated, std::vector<GXRect>{GXRect{}});
    wnd.maximized = false;
    grid->OnGridSize(0, 400, 200);
    // Moves the window from 100 to 110, so its position no longer matches the one at the last size
    // change. The grid then neither validates nor asks for strips.
    wnd.window.left += 10;
    wnd.invalidated.clear();
    grid->OnGridSize(0, 520, 200);
    EXPECT_EQ(wnd.validations, 0);
    EXPECT_TRUE(wnd.invalidated.empty());
    // Hidden, the window forgets its size: the next size change repaints no strip.
    grid->OnGridShowWindow(false, 0);
    wnd.window.left -= 10;
    grid->OnGridSize(0, 600, 200);
    EXPECT_EQ(wnd.validations, 0);
}

TEST_F(GridMessages, APaintRectangleKeepsSizeChangesFromRepainting)
{
    GXRect rect{1, 2, 30, 40};
    grid->SetPaintRect(&rect);
    // Overwrites the caller's rectangle, so that a grid holding a mere pointer to it would fail
    // the next checks.
    rect = GXRect{};
    ASSERT_TRUE(grid->GetPaintRect().has_value());
    EXPECT_EQ(*grid->GetPaintRect(), (GXRect{1, 2, 30, 40})) << "a copy of the caller's rectangle";
    wnd.invalidated.clear();
    EXPECT_TRUE(grid->OnGridSize(0, 520, 260));
    // With a paint rectangle set, the size change still validates the window once but asks for no
    // strip.
    EXPECT_EQ(wnd.validations, 1);
    EXPECT_TRUE(wnd.invalidated.empty());
    // Taking the rectangle away asks for one repaint of the whole window, which makes up for what
    // was held back meanwhile.
    grid->SetPaintRect(nullptr);
    EXPECT_FALSE(grid->GetPaintRect().has_value());
    EXPECT_EQ(wnd.invalidated, std::vector<GXRect>{GXRect{}});
}

TEST_F(GridMessages, FocusFromOutsideActivatesAndFocusInsideKeepsItActive)
{
    // Its address is neither the grid's handle nor that of the child, so IsGridOrChild answers
    // false for it.
    const int outside = 0;
    grid->OnGridKillFocus(&outside);
    EXPECT_FALSE(grid->IsGridActive());
    grid->OnGridSetFocus(&outside);
    EXPECT_TRUE(grid->IsGridActive());
    grid->OnGridKillFocus(&wnd.child);
    EXPECT_TRUE(grid->IsGridActive()) << "the focus went to a window inside the grid";
    grid->OnGridSetFocus(&wnd.child);
    // Focus going to no window at all counts as leaving the grid.
    grid->OnGridKillFocus(nullptr);
    EXPECT_FALSE(grid->IsGridActive());
    // Activation ends a tracked press.
    const auto [x, y] = Centre(3, 3);
    grid->OnGridSetFocus(&outside);
    ASSERT_TRUE(grid->OnGridLButtonDown(MK_LBUTTON, x, y));
    // Losing the focus must end the press and give back the capture, although no release ever
    // arrives.
    grid->OnGridKillFocus(&outside);
    EXPECT_FALSE(grid->IsTracking());
    EXPECT_FALSE(wnd.HasCapture());
}

namespace {
// Logs its name for each message it is given but takes up just 0x113, for which it writes its name
// as the result. With handle set it then ends the routing with the message handled; with skip set
// it ends the routing while the message counts as unhandled. The log is held by reference and must
// exist as long as messages are sent.
class Plugin : public CGXPluginComponent {
public:
    Plugin(std::vector<char>& log, char name, bool handle, bool skip) : m_log(log), m_name(name)
    {
        m_handle = handle;
        m_skip = skip;
    }
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) override
    {
        m_log.push_back(m_name);
        if (message != 0x113)
            return false;
        m_bExitMessage = m_handle;
        m_bSkipOtherPlugins = m_skip;
        *result = m_name;
        return true;
    }
    std::vector<char>& m_log;
    char m_name;
    bool m_handle, m_skip;
};
} // namespace

TEST_F(GridMessages, PluginsSeeMessagesInTurnUntilOneHandlesOrSkips)
{
    std::vector<char> log;
    EXPECT_TRUE(grid->AddPlugin(new Plugin(log, 'a', false, false)));
    grid->AddPlugin(new Plugin(log, 'b', true, false));
    grid->AddPlugin(new Plugin(log, 'c', true, false));
    std::intptr_t result = 0;
    // Plug-in 'a' writes its result but sets neither flag, so 'b' is asked next. It overwrites the
    // result and sets the exit flag, and 'c' never hears of the message.
    EXPECT_TRUE(grid->OnGridWindowProc(0x113, 992, 0, result));
    EXPECT_EQ(result, 'b');
    EXPECT_EQ(log, (std::vector<char>{'a', 'b'}));
    log.clear();
    EXPECT_FALSE(grid->OnGridWindowProc(0x200, 0, 0, result)) << "nobody handles a mouse move";
    EXPECT_EQ(log, (std::vector<char>{'a', 'b', 'c'}));

    MouseGrid skipping(&wnd);
    skipping.OnGridInitialUpdate();
    log.clear();
    skipping.AddPlugin(new Plugin(log, 'x', false, true));
    skipping.AddPlugin(new Plugin(log, 'y', true, false));
    // 'x' takes the message and sets the skip flag alone, so 'y' is not asked although it would
    // have handled it, and the call answers false.
    EXPECT_FALSE(skipping.OnGridWindowProc(0x113, 992, 0, result));
    EXPECT_EQ(log, (std::vector<char>{'x'}));
}

TEST_F(GridMessages, BeforeTheInitialUpdateNoPluginSeesAMessage)
{
    std::vector<char> log;
    MouseGrid fresh(&wnd);
    fresh.AddPlugin(new Plugin(log, 'a', true, false));
    std::intptr_t result = 0;
    EXPECT_FALSE(fresh.OnGridWindowProc(0x113, 992, 0, result));
    EXPECT_TRUE(log.empty());
    // A plug-in attached before the initial update stays attached: the same message that was held
    // back now reaches it.
    fresh.OnGridInitialUpdate();
    EXPECT_TRUE(fresh.OnGridWindowProc(0x113, 992, 0, result));
    EXPECT_EQ(log, (std::vector<char>{'a'}));
}

// A plug-in that keeps the one message it is told of from the plug-ins after it, and takes up
// nothing else.
class Keeper : public CGXPluginComponent {
public:
    unsigned keep = 0;
    std::vector<unsigned> seen;
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) override
    {
        // Noted, and the result written, even for a message it then declines. The exit flag is
        // never set here, so a kept message still counts as unhandled by the grid.
        seen.push_back(message);
        *result = 7;
        if (message != keep)
            return false;
        m_bSkipOtherPlugins = true;
        return true;
    }
};

TEST_F(GridMessages, APluginAttachesWithoutAWindowAndStartsEachMessageWithClearFlags)
{
    // Without a window there is nothing to attach to, yet the call succeeds and the plug-in's
    // window pointer stays null.
    MouseGrid windowless(nullptr);
    auto* alone = new Keeper;
    EXPECT_TRUE(windowless.AddPlugin(alone)) << "attaching to no window still succeeds";
    EXPECT_EQ(alone->m_pWindow, nullptr);

    auto* first = new Keeper;
    auto* second = new Keeper;
    first->keep = 0x113;
    grid->AddPlugin(first);
    grid->AddPlugin(second);
    std::intptr_t result = 0;
    EXPECT_FALSE(grid->RouteToPlugins(0x113, 0, 0, &result));
    EXPECT_EQ(result, 7) << "the plug-ins write the caller's result";
    EXPECT_TRUE(second->seen.empty());
    // The stop flag of the last message does not keep the next one from the second plug-in.
    EXPECT_FALSE(grid->RouteToPlugins(0x200, 0, 0, &result));
    EXPECT_EQ(second->seen, (std::vector<unsigned>{0x200}));

    // Both flags are set by hand to show that HandleGridMessage clears them before it calls
    // OnWndMsg. One message proves this for the exit flag, which Keeper leaves alone. For the skip
    // flag it takes 0x200 as well, since Keeper sets that flag itself on 0x113.
    first->m_bExitMessage = first->m_bSkipOtherPlugins = true;
    EXPECT_TRUE(first->HandleGridMessage(0x113, 0, 0, &result)) << "its handler took the message";
    EXPECT_FALSE(first->m_bExitMessage);
    EXPECT_FALSE(first->HandleGridMessage(0x200, 0, 0, &result));
    EXPECT_FALSE(first->m_bSkipOtherPlugins);
    EXPECT_EQ(first->DefWindowProc(0x200, 0, 0), 0);
}

TEST_F(GridMessages, NavigationMovesByRowsAndGoesToRecords)
{
    grid->SetCurrentCell(5, 3, 0);
    grid->GetParam()->m_nHeaderRows = 0;
    struct Case {
        unsigned kind;
        std::uint32_t record;
        std::pair<ROWCOL, ROWCOL> current;
    };
    // Each case starts from the cell the one before it left, so their order counts. From (5, 3),
    // kinds 2 and 1 step down and back up, 3 goes to the last row and 0 to the first, keeping
    // column 3. Kind 4 goes to a record in column 1; 500 and 0xFFFFFFFF both end on row 20 instead
    // of running over or wrapping. The unknown kind 9 changes nothing.
    const Case cases[] = {
        {2, 0, {6, 3}}, {1, 0, {5, 3}},    {3, 0, {20, 3}},           {0, 0, {1, 3}},
        {4, 7, {7, 1}}, {4, 500, {20, 1}}, {4, 0xFFFFFFFFu, {20, 1}}, {9, 3, {20, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.record);
        grid->OnNavigateMessage(c.kind, c.record);
        EXPECT_EQ(Current(), c.current);
    }
}

TEST_F(GridMessages, SmallMessagesAnswerAsTheWindowExpects)
{
    // Set-cursor: handled only for the grid window's own client area.
    const int other = 0;
    EXPECT_TRUE(grid->OnGridSetCursorMessage(wnd.GetHandle(), 1, 0x200));
    EXPECT_FALSE(grid->OnGridSetCursorMessage(wnd.GetHandle(), 2, 0x200));
    EXPECT_FALSE(grid->OnGridSetCursorMessage(&other, 1, 0x200));
    // Scroll bars: the window's own, else the shared ones of a parent of a listed class.
    GXGetLibraryState()->AddFrameClass("CGXTabWnd");
    EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_VERT), &wnd.splitterBars[0]);
    EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_HORZ), &wnd.splitterBars[1]);
    // With a vertical bar of its own the window gets no shared one and the answer is null. The
    // style says nothing of a horizontal bar, so that one still comes from the parent.
    wnd.style = 0x00200000; // WS_VSCROLL
    EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_VERT), nullptr);
    EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_HORZ), &wnd.splitterBars[1]);
    // The query flag, the validation with nothing to validate, the dialog code.
    EXPECT_TRUE(grid->OnQueryParamFlagMessage());
    grid->GetParam()->SetQueryFlag(false);
    EXPECT_FALSE(grid->OnQueryParamFlagMessage());
    EXPECT_TRUE(grid->OnValidateGridMessage(false));
    EXPECT_EQ(grid->OnGridGetDlgCode(0x100), 0x183u);
    // Mouse activation is the grid's only for a view that keeps the focus to itself.
    int result = 0;
    EXPECT_FALSE(grid->OnGridMouseActivate(nullptr, 1, 0x201, result));
}

namespace {
// A control that, like a cell with its drop-down open, takes the click that activates the grid.
class ActivatingControl : public CGXControl {
public:
    using CGXControl::CGXControl;
    bool take = true;
    int asked = 0;
    GXWindowHandle desktop = nullptr;
    bool OnGridMouseActivate(GXWindowHandle window, unsigned hitTest, unsigned message, int& result) override
    {
        ++asked;
        // Keeps the window it was asked about, so the test can check that the grid passes the
        // handle on. The two checks below do the same for the hit test and the message.
        desktop = window;
        EXPECT_EQ(hitTest, 1u);
        EXPECT_EQ(message, 0x201u);
        // When it declines, the caller's result is left as it was.
        if (take)
            result = 2;
        return take;
    }
};
} // namespace

TEST_F(GridMessages, TheCurrentCellsControlDecidesTheMouseActivation)
{
    auto* control = new ActivatingControl(grid.get());
    grid->RegisterControl(52512, control, true);
    int result = 0;
    EXPECT_FALSE(grid->OnGridMouseActivate(nullptr, 1, 0x201, result)) << "no current cell";
    EXPECT_EQ(control->asked, 0);
    ASSERT_TRUE(grid->SetCurrentCell(3, 2, 0));
    // Makes sure that cell (3, 2) really uses the registered control; otherwise the checks below
    // would say nothing about it.
    ASSERT_EQ(grid->GetCurrentCellControl(), control);
    int topLevel = 0;
    const auto window = reinterpret_cast<GXWindowHandle>(&topLevel);
    EXPECT_TRUE(grid->OnGridMouseActivate(window, 1, 0x201, result));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(control->desktop, window) << "the control hears the window being activated";
    control->take = false;
    result = 0;
    EXPECT_FALSE(grid->OnGridMouseActivate(nullptr, 1, 0x201, result));
    // Two calls were made with a current cell, one taken and one declined. The call before there
    // was one did not reach the control.
    EXPECT_EQ(control->asked, 2);
}

namespace {
// Writes each key notification down as text, such as "keyup 65", and answers true without calling
// the base. "char" and "double" tell which of the two character handlers was used.
class KeyGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    std::vector<std::string> heard;
    bool OnGridDeadChar(unsigned k, unsigned, unsigned) override { return Note("dead", k); }
    bool OnGridSysKeyUp(unsigned k, unsigned, unsigned) override { return Note("syskeyup", k); }
    bool OnGridSysChar(unsigned k, unsigned, unsigned) override { return Note("syschar", k); }
    bool OnGridSysDeadChar(unsigned k, unsigned, unsigned) override { return Note("sysdead", k); }
    bool OnGridKeyUp(unsigned k, unsigned, unsigned) override { return Note("keyup", k); }
    bool OnGridChar(const std::string& text, unsigned, unsigned) override
    {
        heard.push_back("char " + text);
        return true;
    }
    bool OnGridDoubleByteChar(const std::string& text, unsigned, unsigned) override
    {
        heard.push_back("double " + text);
        return true;
    }
    bool Note(const char* what, unsigned key)
    {
        heard.push_back(std::string(what) + " " + std::to_string(key));
        return true;
    }
};
} // namespace

TEST_F(GridMessages, KeyMessagesReachTheirHandlersAndMultiByteCharactersArriveWhole)
{
    KeyGrid keys(&wnd);
    keys.OnGridInitialUpdate();
    const std::pair<unsigned, const char*> messages[] = {{0x101, "keyup 65"},
                                                         {0x103, "dead 65"},
                                                         {0x105, "syskeyup 65"},
                                                         {0x106, "syschar 65"},
                                                         {0x107, "sysdead 65"}};
    for (const auto& [message, heard] : messages) {
        keys.heard.clear();
        // The whole list is compared, so the message must reach its own handler and no other.
        EXPECT_TRUE(keys.ProcessKeys(keys.GridWnd()->GetHandle(), message, 65, 1, 0));
        EXPECT_EQ(keys.heard, std::vector<std::string>{heard});
    }
    EXPECT_FALSE(keys.ProcessKeys(keys.GridWnd()->GetHandle(), 0x108, 65, 1, 0)) << "not a key message";
    // A cell's editor hands its characters on as UTF-8 bytes, one message each: the bytes of a
    // character wait (answered true) and go on as one text. A byte that cannot continue the
    // waiting character drops it and is read afresh; a byte that starts none goes on alone.
    const int editorWindow = 0;
    // In the fifth case 0xE6 0x97 waits, the second 0xE6 cannot continue it, and a new character
    // begins that 0x97 0xA5 completes. The range of the second byte depends on the first: after
    // 0xE0 it starts at 0xA0, after 0xED it ends at 0x9F and after 0xF4 at 0x8F. So 0xE0 0x80
    // drops the 0xE0, and the 0x80, which starts nothing, goes on alone. 0xC0 and 0xF5 never begin
    // a character.
    const struct {
        std::vector<unsigned> bytes;
        std::vector<std::string> heard;
    } cases[] = {
        {{0xC3, 0xA9}, {"double \xC3\xA9"}},
        {{0xE2, 0x82, 0xAC, 'a'}, {"double \xE2\x82\xAC", "char a"}},
        {{0xF0, 0x9F, 0x98, 0x80}, {"double \xF0\x9F\x98\x80"}},
        {{0xC3, 'a'}, {"char a"}},
        {{0xE6, 0x97, 0xE6, 0x97, 0xA5}, {"double \xE6\x97\xA5"}},
        {{0xE0, 0x80, 0x80}, {"char \x80", "char \x80"}},                    // overlong
        {{0xED, 0xA0, 0x80}, {"char \xA0", "char \x80"}},                    // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, {"char \x90", "char \x80", "char \x80"}}, // beyond U+10FFFF
        {{0xC0, 0xF5, 0xBF}, {"char \xC0", "char \xF5", "char \xBF"}},
    };
    for (const auto& c : cases) {
        // The same grid serves all cases, so a case must not end with bytes still waiting, or they
        // would reach into the next one.
        keys.heard.clear();
        for (unsigned byte : c.bytes)
            EXPECT_TRUE(keys.ProcessKeys(&editorWindow, 0x102, byte, 1, 0)) << byte;
        EXPECT_EQ(keys.heard, c.heard) << c.bytes.front();
    }
    // A character cut short is dropped by what follows, a character of the grid window's own too,
    // which comes whole as its code point and is never taken for a byte.
    keys.heard.clear();
    keys.ProcessKeys(&editorWindow, 0x102, 0xE2, 1, 0);
    keys.ProcessKeys(&editorWindow, 0x102, 0x82, 1, 0);
    // As bytes, 0xE9 would begin a character of three bytes and 0xA9 could continue it, so reading
    // either as a byte would spoil the list. As code points each becomes a text of its own; 0x20AC
    // does not even fit in a byte.
    for (unsigned point : {0xE9u, 0xA9u, 0x20ACu})
        keys.ProcessKeys(keys.GridWnd()->GetHandle(), 0x102, point, 1, 0);
    EXPECT_EQ(keys.heard, (std::vector<std::string>{"double \u00e9", "double \u00a9", "double \u20ac"}));
    // The base leaves them all to the window.
    CGXGridCore& base = *grid;
    for (unsigned message : {0x103u, 0x105u, 0x106u, 0x107u})
        EXPECT_FALSE(base.ProcessKeys(base.GridWnd()->GetHandle(), message, 65, 1, 0)) << message;
}
