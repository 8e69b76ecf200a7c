// While alive, a pinned clock takes silence on the line from the simulators themselves: a wait for
// input ends as silence once none of them has anything under way, however slowly a loaded machine
// runs them, and real time only bounds one that hangs. A simulator held by a unique_ptr is looked up
// at every wait (a test may replace it; none is quiet). An instrument that speaks by itself (OnIdle)
// is never asked, so it does not belong here.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "tests/comm/sim/simulator.h"

class QuietWhenIdle {
public:
    // The real time a wait may take before it is silence all the same: reached only by a hang.
    static constexpr std::uint32_t kHangBound = 60'000;

    template <class... Sims>
    explicit QuietWhenIdle(platform::ManualClock& clock, Sims&... sims) : m_clock(clock)
    {
        std::vector<std::function<bool()>> witnesses{Witness(sims)...};
        m_clock.SetQuietWitness([witnesses = std::move(witnesses)] {
            for (const auto& quiet : witnesses)
                if (!quiet())
                    return false;
            return true;
        });
        m_clock.SetRealGrace(kHangBound);
    }
    // Back to the clock's own way: silence after its default real grace.
    ~QuietWhenIdle()
    {
        m_clock.SetQuietWitness(nullptr);
        m_clock.SetRealGrace(kDefaultGrace);
    }
    QuietWhenIdle(const QuietWhenIdle&) = delete;
    QuietWhenIdle& operator=(const QuietWhenIdle&) = delete;

private:
    static constexpr std::uint32_t kDefaultGrace = 150; // ManualClock's own
    static std::function<bool()> Witness(const Simulator& sim)
    {
        return [&sim] { return sim.Quiet(); };
    }
    template <class Sim>
    static std::function<bool()> Witness(const std::unique_ptr<Sim>& sim)
    {
        return [&sim] { return !sim || sim->Quiet(); };
    }
    platform::ManualClock& m_clock;
};
