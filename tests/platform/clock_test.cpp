#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(Clock, AManualClockMovesOnlyWhenToldAndWraps)
{
    platform::ManualClock manual(0xFFFFFF00u, 1000);
    {
        platform::ScopedClock installed(manual);
        auto& clock = platform::CurrentClock();
        EXPECT_EQ(clock.TickCount(), 0xFFFFFF00u);
        clock.Sleep(0x200); // a time-out waits no real time
        EXPECT_EQ(clock.TickCount(), 0x100u);
        EXPECT_EQ(clock.UtcMilliseconds(), 1000 + 0x200);
    }
    EXPECT_NE(&platform::CurrentClock(), &manual);
    auto& system = platform::CurrentClock();
    std::uint32_t before = system.TickCount();
    system.Sleep(20);
    EXPECT_GE(system.TickCount() - before, 20u);
    EXPECT_GT(system.UtcMilliseconds(), 1600000000000);
}
