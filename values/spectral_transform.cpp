// The butterflies of each stage use twiddles from a table that the same recurrence fills (w = 1, then
// w × W after each offset), so every value is computed by the same operations, with the operands in the
// same order, as stage by stage and offset by offset; only the order of independent butterflies
// differs. Two stages run as one pass (four values loaded, two butterflies of each stage, four stored),
// the stages whose blocks are larger than a block of the first-level cache over the whole array, then
// each such block runs its remaining stages before the next. Where the processor has AVX, the passes
// take two offsets at a time (the same multiplications, additions and subtractions, and no fused ones).
#include "values/spectral_transform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PHONARA_FFT_AVX 1
#endif

namespace spectral {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

struct Tables {
    std::vector<CComplex> twiddles; // stage by stage, M = n down to 2, M/2 values each
    std::vector<std::uint32_t> reversed;
};

const Tables& TablesFor(std::size_t n, bool inverse)
{
    thread_local std::map<std::pair<std::size_t, bool>, Tables> cache;
    auto [it, added] = cache.try_emplace({n, inverse});
    Tables& t = it->second;
    if (!added)
        return t;
    t.twiddles.reserve(n);
    for (std::size_t half = n / 2; half >= 1; half /= 2) {
        const double angle = kPi / double(half);
        const CComplex step(std::cos(angle), inverse ? std::sin(angle) : -std::sin(angle));
        CComplex w(1.0, 0.0);
        for (std::size_t j = 0; j < half; ++j) {
            t.twiddles.push_back(w);
            w = w * step;
        }
    }
    t.reversed.resize(n);
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t.reversed[i] = static_cast<std::uint32_t>(j);
        std::size_t m = n / 2;
        while (m >= 1 && m <= j) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    return t;
}

// The rotation (c, d) of each line 0..n/4 of the real transform: (0, 1), then turned by 2π/n per line
// by the recurrence c' = c cos + d sin, d' = d cos - c sin.
const std::vector<std::pair<double, double>>& RotationsFor(std::size_t n)
{
    thread_local std::map<std::size_t, std::vector<std::pair<double, double>>> cache;
    auto [it, added] = cache.try_emplace(n);
    std::vector<std::pair<double, double>>& r = it->second;
    if (!added)
        return r;
    const double phi = kTwoPi / double(n);
    const double cp = std::cos(phi), sp = std::sin(phi);
    double c = 0.0, d = 1.0;
    r.reserve(n / 4 + 1);
    for (std::size_t i = 0; i <= n / 4; ++i) {
        r.emplace_back(c, d);
        const double nc = c * cp + d * sp;
        d = d * cp - c * sp;
        c = nc;
    }
    return r;
}

static_assert(sizeof(CComplex) == 2 * sizeof(double));

#if defined(__SSE2__)

using Pair = __m128d; // one complex value: real part, imaginary part

inline Pair Load(const CComplex* z)
{
    return _mm_loadu_pd(reinterpret_cast<const double*>(z));
}

inline void Store(CComplex* z, Pair v)
{
    _mm_storeu_pd(reinterpret_cast<double*>(z), v);
}

// a, b = a + b, (a - b) × w, as CComplex computes them:
// (dr × wr - di × wi, dr × wi + di × wr) with d = a - b.
inline void Butterfly(Pair& a, Pair& b, Pair w)
{
    const Pair sum = _mm_add_pd(a, b);
    const Pair d = _mm_sub_pd(a, b);
    const Pair left = _mm_mul_pd(_mm_unpacklo_pd(d, d), w);                          // dr wr, dr wi
    const Pair right = _mm_mul_pd(_mm_unpackhi_pd(d, d), _mm_shuffle_pd(w, w, 1)); // di wi, di wr
    b = _mm_move_sd(_mm_add_pd(left, right), _mm_sub_pd(left, right));
    a = sum;
}

#else

using Pair = CComplex;

inline Pair Load(const CComplex* z)
{
    const double* v = reinterpret_cast<const double*>(z);
    return CComplex(v[0], v[1]);
}

inline void Store(CComplex* z, Pair v)
{
    *z = v;
}

inline void Butterfly(Pair& a, Pair& b, Pair w)
{
    const CComplex sum = a + b;
    b = (a - b) * w;
    a = sum;
}

#endif

// One stage over `length` values read from `in` and written to x (the same array, or the input of the
// first stage): blocks of 2 × half, each value j of the first half paired with j + half under the
// twiddle w[j].
void Stage(const CComplex* in, CComplex* x, std::size_t length, std::size_t half, const CComplex* w)
{
    for (std::size_t k0 = 0; k0 < length; k0 += 2 * half) {
        const CComplex* from = in + k0;
        CComplex* a = x + k0;
        CComplex* b = a + half;
        for (std::size_t j = 0; j < half; ++j) {
            Pair p = Load(from + j), q = Load(from + half + j);
            Butterfly(p, q, Load(w + j));
            Store(a + j, p);
            Store(b + j, q);
        }
    }
}

// The stage of `half` (twiddles w1) and the next one (half / 2, twiddles w2) in one pass; half >= 2.
void StagePair(const CComplex* in, CComplex* x, std::size_t length, std::size_t half, const CComplex* w1,
               const CComplex* w2)
{
    const std::size_t quarter = half / 2;
    for (std::size_t k0 = 0; k0 < length; k0 += 2 * half) {
        const CComplex* from = in + k0;
        CComplex* a = x + k0;
        for (std::size_t j = 0; j < quarter; ++j) {
            Pair x0 = Load(from + j), x1 = Load(from + j + quarter), x2 = Load(from + j + half),
                 x3 = Load(from + j + half + quarter);
            Butterfly(x0, x2, Load(w1 + j));
            Butterfly(x1, x3, Load(w1 + j + quarter));
            const Pair w = Load(w2 + j);
            Butterfly(x0, x1, w);
            Butterfly(x2, x3, w);
            Store(a + j, x0);
            Store(a + j + quarter, x1);
            Store(a + j + half, x2);
            Store(a + j + half + quarter, x3);
        }
    }
}

#if defined(PHONARA_FFT_AVX)

// The same passes two offsets at a time: each register holds the values of offsets j and j + 1.
using Quad = __m256d;

__attribute__((target("avx"))) inline Quad Load2(const CComplex* z)
{
    return _mm256_loadu_pd(reinterpret_cast<const double*>(z));
}

__attribute__((target("avx"))) inline void Store2(CComplex* z, Quad v)
{
    _mm256_storeu_pd(reinterpret_cast<double*>(z), v);
}

__attribute__((target("avx"))) inline void Butterfly2(Quad& a, Quad& b, Quad w)
{
    const Quad sum = _mm256_add_pd(a, b);
    const Quad d = _mm256_sub_pd(a, b);
    const Quad left = _mm256_mul_pd(_mm256_unpacklo_pd(d, d), w);
    const Quad right = _mm256_mul_pd(_mm256_unpackhi_pd(d, d), _mm256_permute_pd(w, 0x5));
    b = _mm256_blend_pd(_mm256_add_pd(left, right), _mm256_sub_pd(left, right), 0x5);
    a = sum;
}

// half even.
__attribute__((target("avx"))) void StageAvx(const CComplex* in, CComplex* x, std::size_t length,
                                              std::size_t half, const CComplex* w)
{
    for (std::size_t k0 = 0; k0 < length; k0 += 2 * half) {
        const CComplex* from = in + k0;
        CComplex* a = x + k0;
        CComplex* b = a + half;
        for (std::size_t j = 0; j < half; j += 2) {
            Quad p = Load2(from + j), q = Load2(from + half + j);
            Butterfly2(p, q, Load2(w + j));
            Store2(a + j, p);
            Store2(b + j, q);
        }
    }
}

// half a multiple of 4.
__attribute__((target("avx"))) void StagePairAvx(const CComplex* in, CComplex* x, std::size_t length,
                                                  std::size_t half, const CComplex* w1, const CComplex* w2)
{
    const std::size_t quarter = half / 2;
    for (std::size_t k0 = 0; k0 < length; k0 += 2 * half) {
        const CComplex* from = in + k0;
        CComplex* a = x + k0;
        for (std::size_t j = 0; j < quarter; j += 2) {
            Quad x0 = Load2(from + j), x1 = Load2(from + j + quarter), x2 = Load2(from + j + half),
                 x3 = Load2(from + j + half + quarter);
            Butterfly2(x0, x2, Load2(w1 + j));
            Butterfly2(x1, x3, Load2(w1 + j + quarter));
            const Quad w = Load2(w2 + j);
            Butterfly2(x0, x1, w);
            Butterfly2(x2, x3, w);
            Store2(a + j, x0);
            Store2(a + j + quarter, x1);
            Store2(a + j + half, x2);
            Store2(a + j + half + quarter, x3);
        }
    }
}

// The stages of half 2 and 1 in one pass over blocks of four values: the first stage pairs values
// 0, 2 and 1, 3 (one register each side), the second 0, 1 and 2, 3 (the halves of the registers
// exchanged).
__attribute__((target("avx"))) void LastStagePairAvx(const CComplex* in, CComplex* x, std::size_t length,
                                                      const CComplex* w1, const CComplex* w2)
{
    const Quad first = Load2(w1);
    const Quad second = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(w2));
    for (std::size_t k0 = 0; k0 < length; k0 += 4) {
        Quad a = Load2(in + k0), b = Load2(in + k0 + 2);
        Butterfly2(a, b, first);
        Quad p = _mm256_permute2f128_pd(a, b, 0x20); // values 0 and 2
        Quad q = _mm256_permute2f128_pd(a, b, 0x31); // values 1 and 3
        Butterfly2(p, q, second);
        Store2(x + k0, _mm256_permute2f128_pd(p, q, 0x20));
        Store2(x + k0 + 2, _mm256_permute2f128_pd(p, q, 0x31));
    }
}

bool HasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

#endif

// All stages of the n-point transform of `in` into x (in place when in is x), without the bit-reversal
// permutation.
void Butterflies(const CComplex* in, CComplex* x, std::size_t n, const Tables& t)
{
    // The twiddles of the stage of half-blocks `half` follow those of the larger stages.
    const auto twiddles = [&](std::size_t half) { return t.twiddles.data() + (n - 2 * half); };
#if defined(PHONARA_FFT_AVX)
    const bool avx = HasAvx();
#endif
    const auto stages = [&](const CComplex* from, CComplex* block, std::size_t length, std::size_t half,
                            std::size_t last) {
        for (; half >= last; from = block) {
            if (half >= 2 && half / 2 >= last) {
#if defined(PHONARA_FFT_AVX)
                if (avx && half >= 4)
                    StagePairAvx(from, block, length, half, twiddles(half), twiddles(half / 2));
                else if (avx && half == 2)
                    LastStagePairAvx(from, block, length, twiddles(2), twiddles(1));
                else
#endif
                    StagePair(from, block, length, half, twiddles(half), twiddles(half / 2));
                half /= 4;
            } else {
#if defined(PHONARA_FFT_AVX)
                if (avx && half >= 2)
                    StageAvx(from, block, length, half, twiddles(half));
                else
#endif
                    Stage(from, block, length, half, twiddles(half));
                half /= 2;
            }
        }
    };
    // Blocks of 1,024 or 2,048 values (16 or 32 KiB), whichever leaves an even number of stages over
    // the whole array.
    std::size_t block = 1024, stagesAbove = 0;
    for (std::size_t m = n; m > block; m /= 2)
        ++stagesAbove;
    if (stagesAbove % 2 == 1)
        block = 2048;
    if (n <= block) {
        stages(in, x, n, n / 2, 1);
        return;
    }
    stages(in, x, n, n / 2, block);
    for (std::size_t k0 = 0; k0 < n; k0 += block)
        stages(x + k0, x + k0, block, block / 2, 1);
}

} // namespace

std::size_t TransformLength(std::int64_t count, bool& changed)
{
    std::size_t n = 0;
    if (count > 0)
        n = std::size_t(1) << static_cast<int>(std::floor(std::log2(double(count)) + 0.5));
    changed = n < 4 || n != std::size_t(count);
    return n < 4 ? 4 : n;
}

void ComplexTransform(CComplex* x, std::size_t n, bool inverse)
{
    const Tables& t = TablesFor(n, inverse);
    Butterflies(x, x, n, t);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = t.reversed[i];
        if (i < j)
            std::swap(x[i], x[j]);
    }
}

void ComplexTransform(CComplex* x, std::size_t n, bool inverse, CComplex* out, std::size_t count,
                      const double* scale)
{
    const Tables& t = TablesFor(n, inverse);
    Butterflies(x, x, n, t);
    const std::uint32_t* reversed = t.reversed.data();
    count = std::min(count, n);
    if (scale) {
        const double s = *scale;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = x[reversed[i]] * s;
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = x[reversed[i]];
    }
}

void RealTransform(const double* samples, std::size_t n, CComplex* z)
{
    const std::size_t half = n / 2;
    // The samples taken in pairs as complex values (sample 2i the real part, 2i + 1 the imaginary one)
    // and transformed into a buffer (the thread keeps one of up to 2 MiB for the next call); the lines
    // below read its values through the bit-reversal table instead of permuting them.
    constexpr std::size_t kKept = std::size_t(1) << 17;
    thread_local std::vector<CComplex> kept;
    std::vector<CComplex> once;
    std::vector<CComplex>& buffer = half <= kKept ? kept : once;
    if (buffer.size() < half)
        buffer.resize(half);
    CComplex* y = buffer.data();
    const Tables& t = TablesFor(half, false);
    Butterflies(reinterpret_cast<const CComplex*>(samples), y, half, t);
    const std::uint32_t* reversed = t.reversed.data();
    const auto& rotations = RotationsFor(n);
    for (std::size_t i = 0; i <= n / 4; ++i) {
        const std::size_t k = half - i;
        const CComplex zi = y[reversed[i]], zk = y[reversed[k == half ? 0 : k]];
        const auto [c, d] = rotations[i];
        // × 0.5 is / 2 exactly.
        const double h = (zi.RealRef() + zk.RealRef()) * 0.5;
        const double cc = (zk.RealRef() - zi.RealRef()) * 0.5;
        const double f = (zi.GetImag() + zk.GetImag()) * 0.5;
        const double m = (zi.GetImag() - zk.GetImag()) * 0.5;
        z[i] = CComplex(c * cc + d * f + h, d * cc + m - c * f);
        z[k] = CComplex(h - d * f - c * cc, d * cc - m - c * f);
    }
}

} // namespace spectral
