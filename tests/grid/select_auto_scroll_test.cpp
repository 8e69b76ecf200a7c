// Auto scroll while selecting, with a clock the test moves: the step rate 3 pixels below the cells,
// the speed-up far below, and what stops it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "tests/grid/drag_grid_fixture.h"

namespace {

class AutoScrollSelect : public grid_test::MouseGridTest {
protected:
    void SetUp() override
    {
        MouseGridTest::SetUp();
        grid->InstallAutoScroll();
        Layout(1000, 8);
    }
    CGXAutoScrollPlugin& Plugin() { return *static_cast<CGXAutoScrollPlugin*>(grid->m_pAutoScrollPlugin); }
    void Tick()
    {
        std::intptr_t result = 0;
        grid->OnGridWindowProc(platform::WM_TIMER, CGXGridCore::GX_AUTOSCROLL_TIMER, 0, result);
    }
    // Runs ms of 10 ms ticks; answers the rows scrolled.
    ROWCOL Run(int ms)
    {
        const ROWCOL top = grid->GetTopRow();
        for (int t = 0; t < ms; t += 10) {
            clock.Advance(10);
            Tick();
        }
        return grid->GetTopRow() - top;
    }
    void PointerAt(int x, int y)
    {
        wnd.pointerKnown = true;
        wnd.pointerX = x;
        wnd.pointerY = y;
    }

    platform::ManualClock clock{1000};
    platform::ScopedClock scoped{clock};
};

TEST_F(AutoScrollSelect, ThreePixelsBelowStepsOneRowEveryEightyMilliseconds)
{
    Press(MidX(2), MidY(2));
    EXPECT_TRUE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER)) << "a left drag starts it";
    PointerAt(MidX(2), grid->GetGridRect().bottom + 3);
    Tick();
    const ROWCOL steps = Run(900);
    EXPECT_EQ(steps, 10u) << "one row a step, a step when more than 80 ms have passed";
    EXPECT_EQ(Plugin().StepDelay(), 80);
    EXPECT_EQ(Plugin().Speed(), 1);
    EXPECT_GT(grid->GetTrackRow(), grid->GetTopRow()) << "the selection follows the scrolled rows";
    Release(MidX(2), grid->GetGridRect().bottom - 1);
    std::intptr_t result = 0;
    grid->OnGridWindowProc(platform::WM_LBUTTONUP, 0, 0, result);
    EXPECT_FALSE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER)) << "the button up stops it";
    EXPECT_EQ(Run(500), 0u);
}

TEST_F(AutoScrollSelect, FarBelowSpeedsUpAndFocusLossStops)
{
    Press(MidX(2), MidY(2));
    PointerAt(MidX(2), grid->GetGridRect().bottom + 200);
    Tick();
    Run(1000);
    EXPECT_EQ(Plugin().StepDelay(), 0);
    EXPECT_GT(Plugin().Speed(), 10);
    const ROWCOL fast = Run(200);
    EXPECT_GT(fast, 20u) << "several rows a step";
    // Back inside the cells: no step, the slow start again.
    const GXRect g = grid->GetGridRect();
    PointerAt((g.left + g.right) / 2, (g.top + g.bottom) / 2);
    Run(100);
    EXPECT_EQ(Plugin().StepDelay(), 80);
    EXPECT_EQ(Plugin().Speed(), 1);
    std::intptr_t result = 0;
    grid->OnGridWindowProc(platform::WM_KILLFOCUS, 0, 0, result);
    EXPECT_FALSE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER));
    grid->OnGridCancelMode();
}

TEST_F(AutoScrollSelect, ComingBackCloserFromWhereNothingScrolledStartsSlowly)
{
    Press(MidX(2), MidY(2));
    grid->SetTopRow(grid->GetRowCount());
    const ROWCOL bottom = grid->GetTopRow();
    // Far below at the end: nothing to scroll, the slow start kept.
    PointerAt(MidX(2), grid->GetGridRect().bottom + 200);
    Tick();
    EXPECT_EQ(Run(300), 0u);
    EXPECT_EQ(Plugin().StepDelay(), 80);
    // Then nearer, above the cells: a smaller distance than the last step's, so no speed-up yet.
    PointerAt(MidX(2), grid->GetGridRect().top + grid->GetRowsHeight(0, grid->GetFrozenRows()) - 50);
    Run(90);
    ASSERT_LT(grid->GetTopRow(), bottom) << "it scrolls up";
    EXPECT_EQ(Plugin().StepDelay(), 80);
    EXPECT_EQ(Plugin().Speed(), 1);
    // Staying there speeds up.
    Run(90);
    EXPECT_LT(Plugin().StepDelay(), 80);
    grid->OnGridCancelMode();
}

// Another plug-in of the grid: the messages it sees.
class MessageLog : public CGXPluginComponent {
public:
    struct Seen {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Seen>* seen = nullptr;
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override
    {
        if (seen && (message == platform::WM_MOUSEMOVE || message == platform::WM_KEYDOWN))
            seen->push_back({message, wParam, lParam});
        return false;
    }
};

// The mouse moves that make the drag follow the scrolled cells go to the grid window, so the other
// plug-ins see them as well.
TEST_F(AutoScrollSelect, TheFollowingMouseMovesReachTheOtherPlugins)
{
    std::vector<MessageLog::Seen> seen;
    auto* log = new MessageLog;
    log->seen = &seen;
    grid->AddPlugin(log);
    Press(MidX(2), MidY(2));
    const int y = grid->GetGridRect().bottom + 3;
    PointerAt(MidX(2), y);
    Tick();
    Run(200);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, platform::WM_MOUSEMOVE);
    EXPECT_EQ(seen.back().wParam, 0u);
    EXPECT_EQ(seen.back().lParam, (static_cast<std::intptr_t>(y) << 16) | MidX(2));
    EXPECT_GT(grid->GetTrackRow(), grid->GetTopRow()) << "and the selection follows them";
    grid->OnGridCancelMode();
    log->seen = nullptr;
}

// With the option on, an arrow key that moved the current cell runs on by itself, faster and faster,
// until the key is released; a fixed direction scrolls that way wherever the pointer is.
TEST_F(AutoScrollSelect, AHeldArrowKeyAndAFixedDirectionScrollByThemselves)
{
    std::vector<MessageLog::Seen> seen;
    auto* log = new MessageLog;
    log->seen = &seen;
    grid->AddPlugin(log);
    grid->SetCurrentCell(2, 2, 0);
    grid->OnGridKeyDown(40, 1, 0x50);
    EXPECT_FALSE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER)) << "the option is off";
    grid->m_bKeyboardAutoScroll = true;
    grid->OnGridKeyDown(40, 1, 0x50);
    ASSERT_TRUE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER));
    Tick();
    Run(3000);
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_GT(row, 30u) << "the key repeats by itself";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, platform::WM_KEYDOWN);
    EXPECT_EQ(seen.back().wParam, 40u);
    EXPECT_EQ(seen.back().lParam >> 16, 0x50);
    EXPECT_GT(seen.back().lParam & 0xFFFF, 1) << "several moves a step once it is fast";
    std::intptr_t result = 0;
    grid->OnGridWindowProc(platform::WM_KEYUP, 40, 0, result);
    EXPECT_FALSE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER)) << "releasing the key stops it";
    EXPECT_FALSE(grid->m_bAutoScrollKeyboard);
    grid->GetCurrentCell(row, col);
    const ROWCOL stopped = row;
    Run(500);
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, stopped);

    // A fixed direction: down, with the pointer in the middle of the cells.
    grid->m_bKeyboardAutoScroll = false;
    const GXRect g = grid->GetGridRect();
    PointerAt((g.left + g.right) / 2, (g.top + g.bottom) / 2);
    grid->SetTopRow(1);
    grid->AutoScroll(false, true, true);
    grid->m_nAutoScrollDirection = 3;
    Tick();
    EXPECT_GT(Run(6000), 0u);
    grid->OnGridWindowProc(platform::WM_CANCELMODE, 0, 0, result);
    EXPECT_EQ(grid->m_nAutoScrollDirection, -1) << "the stop forgets it";
    log->seen = nullptr;
}

// In keyboard mode every step (the repeated key once it runs fast) is followed by the mouse move at
// the pointer, as when following the pointer; between the steps none is sent, also when the pointer
// has moved away from where it was at the start.
TEST_F(AutoScrollSelect, KeyboardStepsAreFollowedByTheMouseMoveAndNothingBetweenThem)
{
    std::vector<MessageLog::Seen> seen;
    auto* log = new MessageLog;
    log->seen = &seen;
    grid->AddPlugin(log);
    const int x = MidX(2), y = MidY(3);
    PointerAt(x, y);
    grid->SetCurrentCell(2, 2, 0);
    grid->m_bKeyboardAutoScroll = true;
    grid->OnGridKeyDown(40, 1, 0x50);
    ASSERT_TRUE(wnd.timers.count(CGXGridCore::GX_AUTOSCROLL_TIMER));
    int steps = 0, moves = 0;
    for (int t = 0; t < 1000; t += 10) {
        if (t == 300)
            PointerAt(x + 40, y);
        const int delay = Plugin().StepDelay(), speed = Plugin().Speed();
        const std::size_t before = seen.size();
        clock.Advance(10);
        Tick();
        const bool step = Plugin().StepDelay() != delay || Plugin().Speed() != speed;
        int movesNow = 0;
        for (std::size_t i = before; i < seen.size(); ++i)
            movesNow += seen[i].message == platform::WM_MOUSEMOVE;
        EXPECT_EQ(movesNow, step ? 1 : 0) << "at " << t << " ms";
        if (movesNow > 0) {
            EXPECT_EQ(seen.back().message, platform::WM_MOUSEMOVE) << "the move comes after the step's key";
        }
        steps += step;
        moves += movesNow;
    }
    EXPECT_GT(steps, 10);
    EXPECT_EQ(moves, steps);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().wParam, 0u);
    EXPECT_EQ(seen.back().lParam, (static_cast<std::intptr_t>(y) << 16) | (x + 40));
    grid->OnGridCancelMode();
    log->seen = nullptr;
}

} // namespace
