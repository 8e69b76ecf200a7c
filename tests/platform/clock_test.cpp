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

// A wait for outside input on a manual clock with a quiet witness: the input is awaited however late
// it comes while the far end is busy, and silence is taken once the far end is quiet (not after the
// real grace, which only bounds a hang), after a last look for what it wrote before it went quiet.
TEST(Clock, AQuietWitnessDecidesWhenAManualWaitIsSilence)
{
    platform::ManualClock clock(0);
    clock.SetRealGrace(600'000);
    struct Case {
        const char* what;
        int quietAfter;  // calls of the witness before it says quiet
        int writesAt;    // the call of the witness by which the far end has written the input (0: never)
        bool came;
    } cases[] = {
        {"a busy far end's late answer", 50, 30, true},
        {"an answer written as the far end goes quiet", 3, 4, true},
        {"silence", 3, 0, false},
    };
    for (const Case& c : cases) {
        int asked = 0;
        clock.SetQuietWitness([&] { return ++asked > c.quietAfter; });
        const std::uint32_t before = clock.TickCount();
        const bool came = clock.WaitFor(7000, [&](std::uint32_t) { return c.writesAt > 0 && asked >= c.writesAt; });
        EXPECT_EQ(came, c.came) << c.what;
        EXPECT_EQ(clock.TickCount() - before, c.came ? 0u : 7000u) << c.what;
    }
}
