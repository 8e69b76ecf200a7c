/*
 * Sleeps for what is left of the wait, then reads the tick count again, so an early wake-up only
 * starts another sleep.
 */
#include "comm/busy_wait.h"

#include "platform/clock.h"

void BusyWait(std::uint32_t milliseconds)
{
    platform::Clock& clock = platform::CurrentClock();
    const std::uint32_t start = clock.TickCount();
    for (;;) {
        std::uint32_t elapsed = clock.TickCount() - start;
        if (elapsed >= milliseconds)
            return;
        clock.Sleep(milliseconds - elapsed);
    }
}
