// Our code and its baseline timed in the same iteration: each iteration's two times are kept, and the
// counters give the first iteration in the process (cold: fresh pages, cold caches and first uses)
// beside the median of the others (warm), each with its ratio. Times in milliseconds. Marks taken
// with Now() also keep the processor time the thread used (its page faults included), reported as
// cpu_ratio and cold_cpu_ratio: on a machine shared with other work the wall times wait for it, the
// processor times much less.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace benchside {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A moment: the wall clock and the processor time this thread has used.
struct Mark {
    Clock::time_point wall;
    double cpuMs = 0;
};
// What passed between two marks, in milliseconds.
struct Span {
    double wallMs = 0, cpuMs = 0;
    Span operator/(double n) const { return {wallMs / n, cpuMs / n}; }
};
inline Span operator-(const Mark& b, const Mark& a)
{
    return {Ms(b.wall - a.wall), b.cpuMs - a.cpuMs};
}
inline Span Ms(Span s)
{
    return s;
}

inline Mark Now()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return {Clock::now(), static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6};
}

class SideBySide {
public:
    void Add(double oursMs, double baseMs)
    {
        m_ours.push_back(oursMs);
        m_base.push_back(baseMs);
    }
    void Add(Span ours, Span base)
    {
        Add(ours.wallMs, base.wallMs);
        m_oursCpu.push_back(ours.cpuMs);
        m_baseCpu.push_back(base.cpuMs);
    }

    // The counters: ours_ms, base_ms and ratio for the median of the warm iterations (all of them
    // when there is only one), cold_ours_ms, cold_base_ms and cold_ratio for the first.
    // A suffix tells several comparisons of one benchmark apart.
    void Report(benchmark::State& state, const std::string& ours = "ours", const std::string& base = "base",
                const std::string& suffix = "") const
    {
        if (m_ours.empty())
            return;
        state.counters["cold_" + ours + suffix + "_ms"] = m_ours.front();
        state.counters["cold_" + base + suffix + "_ms"] = m_base.front();
        state.counters["cold_ratio" + suffix] = m_base.front() > 0 ? m_ours.front() / m_base.front() : 0.0;
        const std::size_t from = m_ours.size() > 1 ? 1 : 0;
        const double o = Median(m_ours, from), b = Median(m_base, from);
        state.counters[ours + suffix + "_ms"] = o;
        state.counters[base + suffix + "_ms"] = b;
        state.counters["ratio" + suffix] = b > 0 ? o / b : 0.0;
        if (m_oursCpu.size() == m_ours.size()) {
            state.counters["cold_cpu_ratio" + suffix] =
                m_baseCpu.front() > 0 ? m_oursCpu.front() / m_baseCpu.front() : 0.0;
            const double oc = Median(m_oursCpu, from), bc = Median(m_baseCpu, from);
            state.counters["cpu_ratio" + suffix] = bc > 0 ? oc / bc : 0.0;
        }
    }
    double WarmOurs() const { return m_ours.empty() ? 0.0 : Median(m_ours, m_ours.size() > 1 ? 1 : 0); }

private:
    static double Median(std::vector<double> v, std::size_t from)
    {
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(from));
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::vector<double> m_ours, m_base, m_oursCpu, m_baseCpu;
};

} // namespace benchside
