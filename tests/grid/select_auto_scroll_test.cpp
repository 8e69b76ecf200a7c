// Auto scroll while selecting, with a clock the test moves: the step rate 3 pixels below the cells,
// the speed-up far below, and what stops it.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/messages.h"
#include "tests/grid/drag_grid_fixture.h"

namespace {

class AutoScrollSelect : public grid_test::MouseGridTest {
protected:
    void SetUp() override
    {
        MouseGridTest::SetUp();
        GXInstallAutoScroll(*grid);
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

} // namespace
