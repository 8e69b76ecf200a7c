// The butterflies run block by block with each stage's twiddles taken from a table that the same
// recurrence fills (w = 1, then w × W after each offset), so every value is computed by the same
// operations as offset by offset; only the order of independent butterflies differs.
#include "values/spectral_transform.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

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
    const CComplex* w = t.twiddles.data();
    for (std::size_t half = n / 2; half >= 1; half /= 2) {
        const std::size_t m = 2 * half;
        for (std::size_t k0 = 0; k0 < n; k0 += m) {
            CComplex* a = x + k0;
            CComplex* b = a + half;
            for (std::size_t j = 0; j < half; ++j) {
                const CComplex sum = a[j] + b[j];
                b[j] = (a[j] - b[j]) * w[j];
                a[j] = sum;
            }
        }
        w += half;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = t.reversed[i];
        if (i < j)
            std::swap(x[i], x[j]);
    }
}

void RealTransform(const double* samples, std::size_t n, CComplex* z)
{
    const std::size_t half = n / 2;
    for (std::size_t i = 0; i < half; ++i)
        z[i] = CComplex(samples[2 * i], samples[2 * i + 1]);
    ComplexTransform(z, half, false);
    z[half] = z[0];
    const double phi = kTwoPi / double(n);
    const double cp = std::cos(phi), sp = std::sin(phi);
    double c = 0.0, d = 1.0;
    for (std::size_t i = 0; i <= n / 4; ++i) {
        const std::size_t k = half - i;
        const double h = (z[i].RealRef() + z[k].RealRef()) / 2;
        const double cc = (z[k].RealRef() - z[i].RealRef()) / 2;
        const double f = (z[i].GetImag() + z[k].GetImag()) / 2;
        const double m = (z[i].GetImag() - z[k].GetImag()) / 2;
        z[i] = CComplex(c * cc + d * f + h, d * cc + m - c * f);
        z[k] = CComplex(h - d * f - c * cc, d * cc - m - c * f);
        const double nc = c * cp + d * sp;
        d = d * cp - c * sp;
        c = nc;
    }
}

} // namespace spectral
