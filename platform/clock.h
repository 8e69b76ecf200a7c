// The millisecond clock. Code that waits or times out reads the current clock, so tests can pin
// time with ManualClock (whose Sleep only advances it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps after 2^32 ms like a tick count.
    virtual std::uint32_t TickCount() = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t UtcMilliseconds() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Waits for something from outside (bytes on a port): poll(realMs) blocks at most realMs of real
    // time and answers whether it came. This clock polls once for the whole time; a manual clock
    // polls for a short real grace and, when nothing came, moves on by the whole time.
    virtual bool WaitFor(std::uint32_t milliseconds, const std::function<bool(std::uint32_t realMs)>& poll)
    {
        return poll(milliseconds);
    }
};

// The system's monotonic and wall clocks.
class SystemClock : public Clock {
public:
    std::uint32_t TickCount() override;
    std::int64_t UtcMilliseconds() override;
    void Sleep(std::uint32_t milliseconds) override;
};

// A clock that moves only when told (or when someone sleeps on it). Safe to share between threads.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::uint32_t tick = 0, std::int64_t utc = 0) : m_tick(tick), m_utc(utc) {}
    std::uint32_t TickCount() override { return m_tick.load(); }
    std::int64_t UtcMilliseconds() override { return m_utc.load(); }
    void Sleep(std::uint32_t milliseconds) override { Advance(milliseconds); }
    void Advance(std::uint32_t milliseconds)
    {
        m_tick.fetch_add(milliseconds);
        m_utc.fetch_add(milliseconds);
    }
    bool WaitFor(std::uint32_t milliseconds, const std::function<bool(std::uint32_t realMs)>& poll) override;
    // The real time a wait for outside input is given before this clock takes it as silence.
    void SetRealGrace(std::uint32_t milliseconds) { m_realGrace = milliseconds; }
    // When set, a wait for outside input is silence as soon as quiet() says that the far end has
    // nothing under way (it took all that was sent and wrote all its answers), however slow it is
    // to get there; the real grace then only bounds a far end that hangs. Null: the grace alone.
    void SetQuietWitness(std::function<bool()> quiet);

private:
    std::mutex m_quietMutex;
    std::function<bool()> m_quiet;
    std::atomic<std::uint32_t> m_tick;
    std::atomic<std::int64_t> m_utc;
    std::atomic<std::uint32_t> m_realGrace{150};
};

// The process-wide clock: SystemClock until another is installed.
Clock& CurrentClock();
// Installs a clock (not owned; null restores the system clock); returns the previous installation.
Clock* SetCurrentClock(Clock* clock);

// Installs a clock for the life of this object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(SetCurrentClock(&clock)) {}
    ~ScopedClock() { SetCurrentClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace platform
