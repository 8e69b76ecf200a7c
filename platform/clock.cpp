#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::uint32_t SystemClock::TickCount()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

std::int64_t SystemClock::UtcMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SystemClock::Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
SystemClock g_system;
std::atomic<Clock*> g_current{nullptr};
} // namespace

Clock& CurrentClock()
{
    Clock* c = g_current.load();
    return c ? *c : g_system;
}

Clock* SetCurrentClock(Clock* clock)
{
    return g_current.exchange(clock);
}

} // namespace platform
