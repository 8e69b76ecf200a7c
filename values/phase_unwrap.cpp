// Unwrapping a sequence of phases in place. A correction of 2π at index i is one rounded addition to
// p[i] and to every later value, so a value reached after k corrections has been rounded k times. The
// corrections are kept as runs of one sign, and a value is taken through them without making every
// addition: where the result of a stretch of additions is known in whole numbers, it is computed at
// once.
#include "values/phase_unwrap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// What a rounded step of 2π that stays in [2^e, 2^(e+1)) does to a value there, e from 6 up: it adds or
// takes away delta (for e = 6, where 2π is an odd multiple of half the spacing 2^(e-52), from an even
// multiple of the spacing only).
struct Range {
    double bottom = 0, top = 0, delta = 0, perDelta = 0;
};

const std::array<Range, 1024>& Ranges()
{
    static const std::array<Range, 1024> ranges = [] {
        std::array<Range, 1024> r{};
        for (int e = 6; e < 1023; ++e) {
            const double q = std::ldexp(kTwoPi, 52 - e);
            r[std::size_t(e)] = {std::ldexp(1.0, e), std::ldexp(1.0, e + 1),
                                 std::ldexp(std::nearbyint(q), e - 52),
                                 1.0 / std::ldexp(std::nearbyint(q), e - 52)};
        }
        return r;
    }();
    return ranges;
}

// Steps of 2π that make a value's magnitude grow, from just past 2^e on, for e from 7 to 40, in whole
// numbers: a value of [2^e, 2^(e+1)) is its mantissa M (53 bits) times u = 2^(e-52), 2π is α = C u
// with C = 2π 2^47 an odd number (α is no multiple of 1/2 there, so no rounding is a tie). A step
// that stays in the range adds D = α rounded; from M, h(M) = (Q - M) / D + 1 steps do so (whole
// division, Q = 2^53 - floor(α) - 1), and the next one, rounding W = M + h D + α to an even multiple
// of u, gives the mantissa (W + floor(α) + 1) / 2 (whole division) in the next range. Just past 2^e
// (M at most 2^52 + floor(α) + 1), h is H, H - 1 or H - 2 by two thresholds.
struct Climb {
    std::int64_t d = 0, f = 0, h = 0, t1 = 0, t2 = 0, entryEnd = 0;
    double spacing = 0;
};
constexpr int kClimbFirst = 7, kClimbLast = 40;

const std::array<Climb, kClimbLast + 1>& Climbs()
{
    static const std::array<Climb, kClimbLast + 1> climbs = [] {
        std::array<Climb, kClimbLast + 1> t{};
        const std::int64_t c47 = std::int64_t(std::ldexp(kTwoPi, 47));
        for (int e = kClimbFirst; e <= kClimbLast; ++e) {
            const std::int64_t floorAlpha = c47 >> (e - 5);
            const std::int64_t d = (c47 + (std::int64_t(1) << (e - 6))) >> (e - 5);
            const std::int64_t q = (std::int64_t(1) << 53) - floorAlpha - 1;
            const std::int64_t h = (q - (std::int64_t(1) << 52)) / d + 1;
            t[std::size_t(e)] = {d,
                                 floorAlpha + 1,
                                 h,
                                 q - (h - 1) * d + 1,
                                 q - (h - 2) * d + 1,
                                 (std::int64_t(1) << 52) + floorAlpha + 1,
                                 std::ldexp(1.0, e - 52)};
        }
        return t;
    }();
    return climbs;
}

// COUNT (> 0) growing steps from the magnitude A of [2^e, 2^e + 2π] (e from kClimbFirst to
// kClimbLast); false, leaving A and COUNT where it stopped, when it reaches 2^(kClimbLast+1).
bool ClimbSteps(double& a, std::int64_t& count)
{
    const std::array<Climb, kClimbLast + 1>& climbs = Climbs();
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    int e = int(bits >> 52) - 1023;
    std::int64_t m = std::int64_t(bits & ((std::uint64_t(1) << 52) - 1)) | (std::int64_t(1) << 52);
    std::int64_t k = count;
    for (;;) {
        const Climb& r = climbs[std::size_t(e)];
        const std::int64_t h = r.h - (m >= r.t1) - (m >= r.t2);
        if (k <= h) {
            a = double(m + k * r.d) * r.spacing;
            count = 0;
            return true;
        }
        k -= h + 1;
        m = (m + h * r.d + r.f) >> 1;
        if (++e > kClimbLast) {
            a = double(m) * std::ldexp(1.0, e - 52);
            count = k;
            return false;
        }
    }
}

// COUNT corrections of STEP (±2π) applied to X one rounded addition at a time, without making each
// addition where its result is known. Below 128 (at most about 40 steps of a run) and at every step
// that leaves a range [2^e, 2^(e+1)) of magnitudes, the addition is made. Inside such a range, e from 7
// up, a value is a multiple of u = 2^(e-52), and a step that stays in the range adds or takes away the
// same delta (2π rounded to a multiple of u): those steps are taken at once, and the growing ones
// with their range changes in whole numbers (ClimbSteps).
double ApplyCorrections(double x, double step, std::int64_t count, std::int64_t& work)
{
    const double c = std::fabs(step);
    const std::array<Range, 1024>& ranges = Ranges();
    while (count > 0) {
        ++work;
        const double a = std::fabs(x);
        if (!(a >= 128.0) || std::isinf(a)) { // small, not a number or infinite
            x += step;
            --count;
            continue;
        }
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
        const int e = int(bits >> 52) - 1023;
        const std::int64_t mantissa =
            std::int64_t(bits & ((std::uint64_t(1) << 52) - 1)) | (std::int64_t(1) << 52);
        const bool up = (x > 0) == (step > 0); // the magnitude grows
        if (up && e <= kClimbLast && mantissa <= Climbs()[std::size_t(e)].entryEnd) {
            double climbed = a;
            const bool done = ClimbSteps(climbed, count);
            x = std::copysign(climbed, x);
            if (done)
                return x;
            continue;
        }
        const Range& r = ranges[std::size_t(e)];
        // Steps stay in the range while the exact sum does: up, a + (m-1)δ + c < 2^(e+1); down,
        // a - (m-1)δ - c >= 2^e.
        const double room = up ? (r.top - a) - c : (a - r.bottom) - c;
        const std::int64_t m = room > 0 ? std::min(std::int64_t(room * r.perDelta), count) : 0;
        if (m > 0) {
            const double moved = double(m) * r.delta;
            x = std::copysign(up ? a + moved : a - moved, x);
            count -= m;
            continue;
        }
        x += step; // the step leaving the range
        --count;
    }
    return x;
}

// Where every path of whole steps of 2π from X, up to HI of them forward and LO (<= 0) back, is known:
// the value after a net S of them is X + S SIZE. False where no such path is known. Below 64, a value
// whose bits end at 2^g is changed exactly by the steps while it stays below 2^(53 + min(g, -47))
// (2π is an odd multiple of 2^-47); in [2^e, 2^(e+1)), e from 6, as long as each step stays there.
bool ExactSpan(double x, double& size, std::int64_t& lo, std::int64_t& hi)
{
    const double a = std::fabs(x);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    const int e = int(bits >> 52) - 1023;
    if (a < 64.0) {
        if (a != 0.0 && e < -900)
            return false;
        const int g =
            a == 0.0 ? -47 : std::min(e - 52 + std::countr_zero(bits | (std::uint64_t(1) << 52)), -47);
        const double limit = std::ldexp(1.0, g + 53);
        hi = std::int64_t((limit - x) / kTwoPi);
        while (hi > 0 && !(std::fabs(std::fma(double(hi), kTwoPi, x)) < limit))
            --hi;
        while (std::fabs(std::fma(double(hi + 1), kTwoPi, x)) < limit)
            ++hi;
        lo = -std::int64_t((limit + x) / kTwoPi);
        while (lo < 0 && !(std::fabs(std::fma(double(lo), kTwoPi, x)) < limit))
            ++lo;
        while (std::fabs(std::fma(double(lo - 1), kTwoPi, x)) < limit)
            --lo;
        size = kTwoPi;
        return true;
    }
    if (e > 1022 || (e == 6 && (bits & 1) != 0))
        return false;
    const Range& r = Ranges()[std::size_t(e)];
    const double growRoom = (r.top - a) - kTwoPi, shrinkRoom = (a - r.bottom) - kTwoPi;
    const std::int64_t grow = growRoom > 0 ? std::int64_t(growRoom * r.perDelta) : 0;
    const std::int64_t shrink = shrinkRoom > 0 ? std::int64_t(shrinkRoom * r.perDelta) : 0;
    hi = x > 0 ? grow : shrink;
    lo = -(x > 0 ? shrink : grow);
    size = r.delta;
    return true;
}

// STEP added to each of p[0..count), each sum rounded on its own.
void AddToEach(double* p, std::int64_t count, double step)
{
    typedef double Pair __attribute__((vector_size(16)));
    const Pair both = {step, step};
    std::int64_t j = 0;
    for (; j + 2 <= count; j += 2) {
        Pair v;
        std::memcpy(&v, p + j, sizeof v);
        v += both;
        std::memcpy(p + j, &v, sizeof v);
    }
    for (; j < count; ++j)
        p[j] += step;
}

// The corrections made so far, as runs of one sign, with the net number of steps before each run and
// its least and greatest over every span of 2^l runs (for finding how far a value's ExactSpan reaches).
class CorrectionRuns {
public:
    // X brought through every correction; WORK counts the stretches taken.
    double Apply(double x, std::int64_t& work) const
    {
        const std::size_t last = m_runs.size() - 1;
        std::size_t r = 0;
        while (r < last) {
            ++work;
            double size = 0;
            std::int64_t lo = 0, hi = 0;
            if (ExactSpan(x, size, lo, hi)) {
                const std::int64_t base = m_net[r];
                std::size_t q = r;
                for (std::size_t l = m_least.size(); l-- > 0;) {
                    const std::size_t from = q + 1, length = std::size_t(1) << l;
                    if (from + length - 1 <= last && m_least[l][from] >= base + lo &&
                        m_greatest[l][from] <= base + hi)
                        q += length;
                }
                x = std::fma(double(m_net[q] - base), size, x);
                r = q;
            }
            x = ApplyCorrections(x, m_runs[r].step, m_runs[r].count, work);
            ++r;
        }
        if (r == last)
            x = ApplyCorrections(x, m_runs[r].step, m_runs[r].count, work);
        return x;
    }
    // Every correction made so far added to each of p[0..count), one at a time.
    void AddEach(double* p, std::int64_t count) const
    {
        for (const Run& run : m_runs)
            for (std::int64_t c = 0; c < run.count; ++c)
                AddToEach(p, count, run.step);
    }
    bool Empty() const { return m_runs.empty(); }
    void Add(double step)
    {
        if (!m_runs.empty() && m_runs.back().step == step) {
            ++m_runs.back().count;
            return;
        }
        const std::int64_t net =
            m_runs.empty() ? 0 : m_net.back() + (m_runs.back().step > 0 ? 1 : -1) * m_runs.back().count;
        m_runs.push_back({step, 1});
        m_net.push_back(net);
        const std::size_t t = m_net.size() - 1;
        if (m_least.empty()) {
            m_least.emplace_back();
            m_greatest.emplace_back();
        }
        m_least[0].push_back(net);
        m_greatest[0].push_back(net);
        for (std::size_t l = 1; (std::size_t(1) << l) <= t + 1; ++l) {
            if (m_least.size() == l) {
                m_least.emplace_back();
                m_greatest.emplace_back();
            }
            const std::size_t i = t + 1 - (std::size_t(1) << l), half = std::size_t(1) << (l - 1);
            m_least[l].push_back(std::min(m_least[l - 1][i], m_least[l - 1][i + half]));
            m_greatest[l].push_back(std::max(m_greatest[l - 1][i], m_greatest[l - 1][i + half]));
        }
    }

private:
    struct Run {
        double step;
        std::int64_t count;
    };
    std::vector<Run> m_runs;
    std::vector<std::int64_t> m_net;
    std::vector<std::vector<std::int64_t>> m_least, m_greatest;
};

// One long run of corrections of one sign taken at the start, followed for a whole cluster of values
// at once. Every phase of [-π, π], after kBase steps of the run's sign, lies in [128, 256) on the side
// of the run; from there on a value is its mantissa in the range [2^e, 2^(e+1)) it has reached, in
// units of that range's spacing 2^(e-52) (2π is kC units of 2^-52). From 2^7 up no rounding of a step
// is a tie, so a step that stays in a range adds d = 2π rounded to the spacing, and the one leaving it
// (mantissa M with M + d >= 2^53) gives the mantissa (M + f) >> 1 in the next range, f = floor(2π) + 1
// in the old spacing. The values of the cluster stay in their order, so the members that leave a range
// at one step are those above a cut: each such cut splits a piece of the cluster, and on each piece the
// mantissa after k steps of the run is ((B + s0) >> shift) + (k - ks) d of the mantissa B the value
// had after kBase steps.
constexpr std::int64_t kC = 0x6487ED5110B460;
constexpr int kBase = 21;
constexpr std::int64_t kTop = std::int64_t(1) << 53;
constexpr double kPhaseLimit = 3.141592653589793;
constexpr int kLastRange = 61;

struct RangeStep {
    std::int64_t d = 0, f = 0;
    double spacing = 0;
};

const std::array<RangeStep, kLastRange + 1>& RangeSteps()
{
    static const std::array<RangeStep, kLastRange + 1> steps = [] {
        std::array<RangeStep, kLastRange + 1> t{};
        for (int e = 7; e <= kLastRange; ++e) {
            const std::int64_t whole = kC >> e, rest = kC & ((std::int64_t(1) << e) - 1);
            t[std::size_t(e)] = {whole + (rest > (std::int64_t(1) << (e - 1)) ? 1 : 0), whole + 1,
                                 std::ldexp(1.0, e - 52)};
        }
        return t;
    }();
    return steps;
}

std::int64_t Mantissa(double v)
{
    return std::int64_t(std::bit_cast<std::uint64_t>(v) & ((std::uint64_t(1) << 52) - 1)) |
           (std::int64_t(1) << 52);
}

class RunCluster {
public:
    // The members' mantissas after kBase steps lie in [lo, hi]; false where they cannot be followed.
    bool Start(std::int64_t lo, std::int64_t hi)
    {
        m_lo = lo;
        m_hi = hi;
        m_pieces.assign(1, {lo, 0, 0, 7, kBase, RangeSteps()[7].d, 0});
        m_pieces[0].next = EventTime(0);
        m_next = m_pieces[0].next;
        m_bucketShift = 0;
        while (((hi - lo) >> m_bucketShift) >= 1024)
            ++m_bucketShift;
        return Index();
    }

    // The magnitude of the member of mantissa B after K steps of the run (K >= kBase).
    double Value(std::int64_t b, std::int64_t k) const
    {
        const std::int64_t off = b - m_lo;
        const Bucket& bucket = m_buckets[std::size_t(off >> m_bucketShift)];
        const Lookup& l = m_lookups[bucket.piece + (off >= bucket.split ? 1 : 0)];
        return double(((off + l.r) >> l.shift) + l.q + k * l.d) * l.spacing;
    }

    // The run's step from K to K + 1 steps; false where the cluster can no longer be followed.
    bool Step(std::int64_t k)
    {
        if (k < m_next)
            return true;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            if (m_pieces[i].next != k)
                continue;
            const Piece p = m_pieces[i];
            if (p.e >= kLastRange)
                return false;
            // The members whose mantissa at K is at least tau leave the range with this step.
            const std::int64_t tau = kTop - p.d - (k - p.ks) * p.d;
            const __int128 cut = (__int128(tau) << p.shift) - p.s0;
            const std::int64_t from = cut < p.lo ? p.lo : std::int64_t(cut);
            const Piece up{from,
                           p.s0 + (__int128((k - p.ks) * p.d + RangeSteps()[std::size_t(p.e)].f) << p.shift),
                           p.shift + 1,
                           p.e + 1,
                           k + 1,
                           RangeSteps()[std::size_t(p.e + 1)].d,
                           0};
            if (from == p.lo) {
                m_pieces[i] = up;
                m_pieces[i].next = EventTime(i);
            } else {
                m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(i) + 1, up);
                m_pieces[i].next = EventTime(i);
                m_pieces[i + 1].next = EventTime(i + 1);
                ++i;
            }
        }
        m_next = std::numeric_limits<std::int64_t>::max();
        for (const Piece& p : m_pieces)
            m_next = std::min(m_next, p.next);
        return Index();
    }

private:
    struct Piece {
        std::int64_t lo;
        __int128 s0;
        int shift, e;
        std::int64_t ks, d, next;
    };
    // A piece's formula in 64 bits: the mantissa is ((B - lo) + r) >> shift) + q + k d.
    struct Lookup {
        std::int64_t r, q, d;
        int shift;
        double spacing;
    };
    // Where a bucket of mantissas begins, and where in it (from the cluster's lowest) the next piece
    // begins.
    struct Bucket {
        std::size_t piece;
        std::int64_t split;
    };

    // The step at which the piece's highest member leaves its range.
    std::int64_t EventTime(std::size_t i) const
    {
        const Piece& p = m_pieces[i];
        if (p.d == 0)
            return std::numeric_limits<std::int64_t>::max();
        const std::int64_t top = i + 1 < m_pieces.size() ? m_pieces[i + 1].lo - 1 : m_hi;
        const std::int64_t need = kTop - p.d - std::int64_t((__int128(top) + p.s0) >> p.shift);
        return need <= 0 ? p.ks : p.ks + (need + p.d - 1) / p.d;
    }

    bool Index()
    {
        m_lookups.clear();
        for (const Piece& p : m_pieces) {
            const __int128 s = p.s0 + m_lo;
            const __int128 q = s >> p.shift;
            const __int128 q0 = q - __int128(p.ks) * p.d;
            if (p.shift > 60 || q0 > (__int128(1) << 62) || q0 < -(__int128(1) << 62))
                return false;
            m_lookups.push_back({std::int64_t(s - (q << p.shift)), std::int64_t(q0), p.d, p.shift,
                                 RangeSteps()[std::size_t(p.e)].spacing});
        }
        m_lookups.push_back(m_lookups.back());
        // Buckets fine enough that none holds the beginnings of two pieces.
        for (;;) {
            if (Buckets())
                return true;
            if (m_bucketShift == 0 || ((m_hi - m_lo) >> m_bucketShift) >= (1 << 16))
                return false;
            --m_bucketShift;
        }
    }

    bool Buckets()
    {
        m_buckets.resize(std::size_t((m_hi - m_lo) >> m_bucketShift) + 1);
        std::size_t piece = 0;
        for (std::size_t j = 0; j < m_buckets.size(); ++j) {
            const std::int64_t start = m_lo + (std::int64_t(j) << m_bucketShift);
            const std::int64_t end = start + (std::int64_t(1) << m_bucketShift);
            while (piece + 1 < m_pieces.size() && m_pieces[piece + 1].lo <= start)
                ++piece;
            std::int64_t split = std::numeric_limits<std::int64_t>::max();
            if (piece + 1 < m_pieces.size() && m_pieces[piece + 1].lo < end) {
                if (piece + 2 < m_pieces.size() && m_pieces[piece + 2].lo < end)
                    return false;
                split = m_pieces[piece + 1].lo - m_lo;
            }
            m_buckets[j] = {piece, split};
        }
        return true;
    }

    std::vector<Piece> m_pieces;
    std::vector<Lookup> m_lookups;
    std::vector<Bucket> m_buckets;
    std::int64_t m_lo = 0, m_hi = 0, m_next = 0;
    int m_bucketShift = 0;
};

// The mantissas after kBase steps of SIGN of the phases p[0..count) (-1 for a phase outside [-π, π] or
// one that does not land in [128, 256)), into b; count <= kBlock.
constexpr std::int64_t kBlock = 256;

void BaseMantissas(const double* p, std::int64_t count, double sign, std::int64_t* b)
{
    typedef double Pair __attribute__((vector_size(16)));
    alignas(16) double x[kBlock];
    for (std::int64_t j = 0; j < kBlock; ++j)
        x[j] = j < count ? sign * p[j] : 0.0;
    const Pair twoPi = {kTwoPi, kTwoPi};
    // Sixteen values at a time, each through its kBase additions, in registers.
    for (std::int64_t j0 = 0; j0 < kBlock; j0 += 16) {
        Pair v0, v1, v2, v3, v4, v5, v6, v7;
        std::memcpy(&v0, x + j0, 16);
        std::memcpy(&v1, x + j0 + 2, 16);
        std::memcpy(&v2, x + j0 + 4, 16);
        std::memcpy(&v3, x + j0 + 6, 16);
        std::memcpy(&v4, x + j0 + 8, 16);
        std::memcpy(&v5, x + j0 + 10, 16);
        std::memcpy(&v6, x + j0 + 12, 16);
        std::memcpy(&v7, x + j0 + 14, 16);
        for (int s = 0; s < kBase; ++s) {
            v0 += twoPi;
            v1 += twoPi;
            v2 += twoPi;
            v3 += twoPi;
            v4 += twoPi;
            v5 += twoPi;
            v6 += twoPi;
            v7 += twoPi;
        }
        std::memcpy(x + j0, &v0, 16);
        std::memcpy(x + j0 + 2, &v1, 16);
        std::memcpy(x + j0 + 4, &v2, 16);
        std::memcpy(x + j0 + 6, &v3, 16);
        std::memcpy(x + j0 + 8, &v4, 16);
        std::memcpy(x + j0 + 10, &v5, 16);
        std::memcpy(x + j0 + 12, &v6, 16);
        std::memcpy(x + j0 + 14, &v7, 16);
    }
    for (std::int64_t j = 0; j < count; ++j)
        b[j] = x[j] >= 128.0 && x[j] < 256.0 && std::fabs(p[j]) <= kPhaseLimit ? Mantissa(x[j]) : -1;
}

} // namespace

void UnwrapPhases(double* p, std::int32_t n)
{
    CorrectionRuns corrections;
    std::int64_t k = 0;
    double sign = 0;
    bool oneRun = true, clustered = false;
    RunCluster cluster;
    std::int64_t base[kBlock];
    std::int64_t blockBegin = 0, blockEnd = 0;
    // Where values wander across the ranges of magnitude, bringing each one through the runs costs
    // more than the walk itself: the stretches taken are set against the additions the walk would
    // have made, and past a point the later values are kept corrected as the walk keeps them.
    std::int64_t work = 0, walkAdditions = 0;
    bool walking = false;
    for (std::int64_t i = 1; i < n; ++i) {
        if (clustered && i >= blockEnd) {
            blockBegin = i;
            blockEnd = std::min<std::int64_t>(n, i + kBlock);
            BaseMantissas(p + i, blockEnd - blockBegin, sign, base);
        }
        double current;
        if (walking)
            current = p[i];
        else if (clustered && base[i - blockBegin] >= 0)
            current = sign * cluster.Value(base[i - blockBegin], k);
        else
            current = corrections.Empty() ? p[i] : corrections.Apply(p[i], work);
        const double previous = p[i - 1];
        const double d = std::fabs(current - previous);
        double step = 0.0;
        if (std::fabs(current + kTwoPi - previous) < d)
            step = kTwoPi;
        else if (std::fabs(current - kTwoPi - previous) < d)
            step = -kTwoPi;
        if (step != 0.0) {
            walkAdditions += n - i;
            if (walking) {
                AddToEach(p + i, n - i, step);
                continue;
            }
            current += step;
            corrections.Add(step);
            if (k == 0)
                sign = step > 0 ? 1.0 : -1.0;
            else if ((step > 0) != (sign > 0))
                oneRun = clustered = false;
            if (clustered && !cluster.Step(k))
                clustered = false;
            ++k;
            if (oneRun && k == kBase) {
                // The cluster of every phase of [-π, π] after kBase steps.
                double lo = -kPhaseLimit, hi = kPhaseLimit;
                for (int s = 0; s < kBase; ++s) {
                    lo += kTwoPi;
                    hi += kTwoPi;
                }
                clustered = cluster.Start(Mantissa(lo), Mantissa(hi));
                blockEnd = 0;
            }
        }
        p[i] = current;
        if (!walking && !clustered && work > (walkAdditions >> 8) + n) {
            corrections.AddEach(p + i + 1, n - i - 1);
            walking = true;
        }
    }
}
