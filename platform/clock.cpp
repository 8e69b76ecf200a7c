/*
 * Gives waiting code its time, either from the system's clocks or from a clock that moves only
 * when told. Callers reach the installed clock through one atomic pointer, where null stands for
 * the built-in system clock. A manual wait polls in real time first and advances its own time only
 * when nothing came.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

bool ManualClock::WaitFor(std::uint32_t milliseconds, const std::function<bool(std::uint32_t realMs)>& poll)
{
    std::function<bool()> quiet;
    {
        // The witness is copied under the lock and called outside it, so another thread can
        // replace it during a wait without changing the copy in use.
        std::lock_guard lock(m_quietMutex);
        quiet = m_quiet;
    }
    const std::uint32_t grace = milliseconds < m_realGrace ? milliseconds : m_realGrace.load();
    if (!quiet) {
        if (poll(grace))
            return true;
        Advance(milliseconds);
        return false;
    }
    // The far end is asked before the last look: once it is quiet, all it wrote can be seen.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace);
    for (;;) {
        const bool settled = quiet();
        if (poll(0))
            return true;
        if (settled || std::chrono::steady_clock::now() >= until)
            break;
        if (poll(2))
            return true;
    }
    Advance(milliseconds);
    return false;
}

void ManualClock::SetQuietWitness(std::function<bool()> quiet)
{
    std::lock_guard lock(m_quietMutex);
    m_quiet = std::move(quiet);
}

std::uint32_t SystemClock::TickCount()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits; unsigned differences between ticks stay right across one wrap.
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
    // Null means nothing was installed; passing it back restores the system clock.
    return g_current.exchange(clock);
}

} // namespace platform
