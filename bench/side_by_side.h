// Our code and its baseline timed side by side in the same process: each iteration times both sides,
// in alternating order (the first iteration ours first in the odd runs of a program and the baseline
// first in the even ones, see SideBySide::ColdOursFirst), and keeps the two times. The counters give
// the first iteration in the process (cold: fresh pages, cold caches and first uses) and the median
// of the others (warm), each with its ratio, always ours over the baseline. Marks taken with Now()
// also keep the processor time the thread used (its page faults included), reported as cpu_ratio and
// cold_cpu_ratio: on a machine shared with other work the wall times wait for it, the processor times
// much less. `make bench` runs each program several times, each benchmark of a run in a fresh
// process of its own (scripts/bench-program), and `scripts/bench-ceilings` takes the median of each
// counter over the runs;
// a cold ratio is each side's first time in the processes where it went first (the median of ours
// where ours went first over the median of the baseline's where the baseline went first), so that
// neither side's figure holds the other's first uses of what both share.
//
// Every SideBySide states a floor: the least time in milliseconds the baseline's work can take on
// this kind of machine (FloorMs: its bytes at memory speed, its steps at the processor's rate). A
// baseline faster than that did not do its work (the compiler removed it, or it returned early);
// Report then fails the run, as it does when a time is 0, and the checker fails it again on the
// counters. Each side checks its whole result after its timer; Compare() fails the run when one
// did not produce it.
//
// A virtual machine may give the host back the free memory it has left unused for a while (free
// page reporting, in blocks of 2 MB and more); the first touch of such a block then waits while the
// host supplies it again, and that wait is processor time of the thread that touched it. A side whose
// first iteration faults in huge pages takes exactly such blocks, so its cold figure would measure how
// long the machine was idle before the process (10 ms or 60 ms for the same work), not its code. So
// each comparison first takes 256 MB in huge pages, touches them and gives them back
// (PrimeFreeMemory): the free blocks both sides' first fresh pages come from are then ones the host
// holds, as on a machine that keeps its memory. The fresh pages themselves are still the sides' own.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace benchside {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes 256 MB of fresh memory in huge pages where the system offers them, touches each and gives
// them back, so that the free blocks the next page faults take are ones the host holds (see above).
// One touch per 2 MB: without huge pages it touches 128 small pages and costs nothing worth saying.
inline void PrimeFreeMemory()
{
    constexpr std::size_t kHuge = std::size_t(2) << 20, kBytes = std::size_t(256) << 20;
    void* raw = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return;
#ifdef MADV_HUGEPAGE
    madvise(raw, kBytes, MADV_HUGEPAGE);
#endif
    auto* bytes = static_cast<volatile unsigned char*>(raw);
    for (std::size_t i = 0; i < kBytes; i += kHuge)
        bytes[i] = 1;
    munmap(raw, kBytes);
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
    Span operator*(double n) const { return {wallMs * n, cpuMs * n}; }
    Span operator+(const Span& o) const { return {wallMs + o.wallMs, cpuMs + o.cpuMs}; }
    Span& operator+=(const Span& o) { return *this = *this + o; }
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

// A digest of a whole result (FNV-1a, 64 bits): every value goes in, so two sides that produced the
// same values give the same digest, and a side that skipped part of its work does not.
class Digest {
public:
    Digest& Bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i)
            m_h = (m_h ^ p[i]) * 1099511628211ull;
        return *this;
    }
    Digest& Add(std::string_view s)
    {
        return Number(static_cast<std::uint64_t>(s.size())).Bytes(s.data(), s.size());
    }
    template <class T> std::enable_if_t<std::is_arithmetic_v<T>, Digest&> Number(T v)
    {
        if constexpr (std::is_floating_point_v<T>) {
            const double d = v == 0 ? 0.0 : static_cast<double>(v); // -0 and 0 alike
            return Bytes(&d, sizeof d);
        } else {
            const auto i = static_cast<std::int64_t>(v);
            return Bytes(&i, sizeof i);
        }
    }
    // Rounded to `places` decimals: for sides that compute the same value in a different order.
    Digest& Rounded(double v, int places)
    {
        const double scale = std::pow(10.0, places);
        return Number(static_cast<std::int64_t>(std::llround(v * scale)));
    }
    std::uint64_t Value() const { return m_h; }
    bool operator==(const Digest& o) const { return m_h == o.m_h; }
    bool operator!=(const Digest& o) const { return m_h != o.m_h; }

private:
    std::uint64_t m_h = 14695981039346656037ull;
};

// Floors come from the baseline's work at rates above what any machine of this kind reaches, so that a
// baseline that did its work never goes under its floor and one that skipped it (a loop the compiler
// removed, an early return) does:
// - bytes read, written or moved in memory (pixels filled included): 100 GB/s, above the rate of the
//   memory and of the caches for blocks of megabytes;
// - steps (a comparison, a parsed field, a converted number, a string made): 10 a nanosecond, several
//   instructions each at 5 GHz with several in flight.
constexpr double kFloorBytesPerMs = 100e6;
constexpr double kFloorStepsPerMs = 10e6;
// The floor of a baseline that moves BYTES and takes STEPS: the longer of the two at those rates.
inline double FloorMs(double bytes, double steps = 0)
{
    return std::max(bytes / kFloorBytesPerMs, steps / kFloorStepsPerMs);
}

class SideBySide {
public:
    // floorMs: the least time the baseline's work can take (see above); must be above 0.
    explicit SideBySide(double floorMs) : m_floorMs(floorMs) { PrimeFreeMemory(); }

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
    std::size_t Count() const { return m_ours.size(); }
    // Whether the next pair should time our side first: alternating, with the first (cold) pair in
    // the order ColdOursFirst() gives.
    bool OursFirst() const { return (m_ours.size() % 2 == 0) == ColdOursFirst(); }
    // Which side the first pair of this process times first: ours in the odd runs of a program and
    // the baseline in the even ones (PHONARA_BENCH_RUN, the run's number that `make bench` sets;
    // ours when it is not set), so that each side's cold figure comes from fresh processes in both
    // orders, neither always run in a process the other has warmed.
    static bool ColdOursFirst()
    {
        const char* run = std::getenv("PHONARA_BENCH_RUN");
        return !run || std::strtol(run, nullptr, 10) % 2 != 0;
    }

    // The counters, SUFFIX appended to each (it tells several comparisons of one benchmark apart,
    // e.g. "_4k"): ours_ms, base_ms, ratio and cpu_ratio for the median of the warm iterations (all
    // of them when there is only one); cold_ours_ms, cold_base_ms, cold_ratio, cold_cpu_ours_ms,
    // cold_cpu_base_ms and cold_cpu_ratio for the first, and cold_ours_first whether its first pair
    // timed ours first (1) or the baseline first (0); base_floor_ms the floor. Every ratio is ours over the baseline. Fails the run (and
    // writes no ratio) when a time is not above 0 or the baseline is faster than its floor.
    void Report(benchmark::State& state, const std::string& suffix = "") const
    {
        if (m_ours.empty() || m_base.size() != m_ours.size()) {
            state.SkipWithError(("no side-by-side times were taken" + suffix).c_str());
            return;
        }
        const std::size_t from = m_ours.size() > 1 ? 1 : 0;
        const double o = Median(m_ours, from), b = Median(m_base, from);
        const double co = m_ours.front(), cb = m_base.front();
        const bool cpu = m_oursCpu.size() == m_ours.size();
        const double oc = cpu ? Median(m_oursCpu, from) : 1, bc = cpu ? Median(m_baseCpu, from) : 1;
        const double coc = cpu ? m_oursCpu.front() : 1, cbc = cpu ? m_baseCpu.front() : 1;
        state.counters["base_floor_ms" + suffix] = m_floorMs;
        state.counters["cold_ours_first" + suffix] = ColdOursFirst() ? 1 : 0;
        state.counters["cold_ours_ms" + suffix] = co;
        state.counters["cold_base_ms" + suffix] = cb;
        state.counters["ours_ms" + suffix] = o;
        state.counters["base_ms" + suffix] = b;
        if (!(m_floorMs > 0)) {
            state.SkipWithError(("the comparison" + suffix + " states no floor for its baseline").c_str());
            return;
        }
        if (!(o > 0 && b > 0 && co > 0 && cb > 0 && oc > 0 && bc > 0 && coc > 0 && cbc > 0)) {
            state.SkipWithError(("a side of the comparison" + suffix + " took no time").c_str());
            return;
        }
        if (b < m_floorMs || cb < m_floorMs) {
            state.SkipWithError(("the baseline" + suffix + " took " + std::to_string(std::min(b, cb)) +
                                 " ms, less than its floor of " + std::to_string(m_floorMs) +
                                 " ms: it did not do its work")
                                    .c_str());
            return;
        }
        state.counters["cold_ratio" + suffix] = co / cb;
        state.counters["ratio" + suffix] = o / b;
        if (cpu) {
            state.counters["cold_cpu_ours_ms" + suffix] = coc;
            state.counters["cold_cpu_base_ms" + suffix] = cbc;
            state.counters["cold_cpu_ratio" + suffix] = coc / cbc;
            state.counters["cpu_ratio" + suffix] = oc / bc;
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

    double m_floorMs;
    std::vector<double> m_ours, m_base, m_oursCpu, m_baseCpu;
};

// One side's run inside Compare(): Start() and Stop() bracket the timed work (without them the whole
// call is timed); what the side does outside them (preparing its input, checking its result, freeing
// its output) is not timed. Fail() says the side did not produce its whole result.
class Run {
public:
    void Start()
    {
        m_t0 = Now();
        m_started = true;
    }
    void Stop()
    {
        m_took += Now() - m_t0;
        m_stopped = true;
        m_started = false;
    }
    void Fail(std::string why)
    {
        if (m_error.empty())
            m_error = std::move(why);
    }
    // A span the side measured itself (another process's own timing), in place of the timer's.
    void Set(Span took)
    {
        m_took = took;
        m_stopped = true;
    }
    Span Took() const { return m_took; }
    const std::string& Error() const { return m_error; }

private:
    template <class F> friend Span TimeSide(F& side, Run& run);
    Mark m_t0{};
    Span m_took{};
    bool m_started = false, m_stopped = false;
    std::string m_error;
};

// The digest of a file's bytes (empty when it cannot be read).
inline Digest FileDigest(const std::string& path)
{
    Digest d;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            d.Bytes(buffer, n);
        std::fclose(f);
    }
    return d;
}

// The digest as text, for a failure's message.
inline std::string Hex(const Digest& d)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(d.Value()));
    return text;
}

// Fails RUN unless the digest of its whole result is the one stored (a digest the benchmark keeps of
// today's result on its fixed input); the message gives the digest found. With the environment
// variable PHONARA_BENCH_DIGESTS set, prints every digest found on the standard error instead (for
// storing them after a change of the input or the result).
inline void Expect(Run& run, const std::string& what, const Digest& found, std::uint64_t stored)
{
    if (std::getenv("PHONARA_BENCH_DIGESTS")) {
        std::fprintf(stderr, "digest of %s: %s\n", what.c_str(), Hex(found).c_str());
        return;
    }
    if (found.Value() != stored)
        run.Fail(what + ": its digest is " + Hex(found) + ", not the one stored");
}

template <class F> Span TimeSide(F& side, Run& run)
{
    const Mark t0 = Now();
    side(run);
    const Mark t1 = Now();
    if (run.m_started)
        run.Stop();
    return run.m_stopped ? run.m_took : t1 - t0;
}

// Each iteration of STATE runs both sides, in alternating order, and adds their times to TIMES;
// a side that calls Fail() fails the run with its reason. The sides are callables taking a Run&.
// CHECK, when given, runs after both sides in each iteration and answers what is wrong with their
// results side by side (empty when nothing is): two sides that should give the same values.
template <class Ours, class Base, class Check>
void Compare(benchmark::State& state, SideBySide& times, Ours&& ours, Base&& base, Check&& check)
{
    PrimeFreeMemory();
    for (auto _ : state) {
        Run o, b;
        Span so, sb;
        if (times.OursFirst()) {
            so = TimeSide(ours, o);
            sb = TimeSide(base, b);
        } else {
            sb = TimeSide(base, b);
            so = TimeSide(ours, o);
        }
        if (!o.Error().empty()) {
            state.SkipWithError(("our side: " + o.Error()).c_str());
            break;
        }
        if (!b.Error().empty()) {
            state.SkipWithError(("the baseline: " + b.Error()).c_str());
            break;
        }
        if (const std::string wrong = check(); !wrong.empty()) {
            state.SkipWithError(wrong.c_str());
            break;
        }
        times.Add(so, sb);
    }
}

template <class Ours, class Base>
void Compare(benchmark::State& state, SideBySide& times, Ours&& ours, Base&& base)
{
    Compare(state, times, ours, base, [] { return std::string(); });
}

} // namespace benchside
