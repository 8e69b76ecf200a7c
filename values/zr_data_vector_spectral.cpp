// The signal-analysis operations of data vectors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "values/spectral_transform.h"
#include "values/zr_data_vector.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSixteenPiSquared = 157.91367041742973;
// The smallest positive normal double. The sound intensity methods store it at index 0 when the
// divisor there is zero; being above zero, it still has a finite logarithm.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// Unnormalized A curve. The constants are added to s, the squared frequency, so they are squares
// of frequencies too. A constant gain may be left out, since SetWeighting divides by the curve's
// own value at 1000.
double RA(double f)
{
    const double s = f * f;
    return s * s / (std::sqrt((s + 544496.41) * (s + 11599.29)) * (s + 424.36) * (s + 1.4884e8));
}

double RB(double f)
{
    const double s = f * f;
    return f * s / (std::sqrt(s + 25122.25) * (s + 424.36) * (s + 1.4884e8));
}

double RC(double f)
{
    const double s = f * f;
    return s / ((s + 424.36) * (s + 1.4884e8));
}

double Frequency(const CAxis* axis, std::int32_t i)
{
    // Without an axis the result is NaN, which spreads through the arithmetic of the callers
    // instead of dereferencing a null pointer.
    return axis ? axis->GetValue(i) : std::nan("");
}

double Bandwidth(const CAxis* axis, std::int32_t i)
{
    // The width is taken between the edges of the band, so it also fits axes with uneven spacing.
    return axis ? axis->GetUpperEdge(i) - axis->GetLowerEdge(i) : std::nan("");
}

} // namespace

// ---- density and weighting ----

void CZRDataVector::SetDensity(double factor, const CZRDataVector& src)
{
    SetPower(src);
    const std::int32_t n = std::min(m_nCount, src.m_nCount);
    // Index 0 keeps its plain power. From index 1 on, a value 3+4i with factor 2.5 and bandwidth 2
    // becomes 25 / (2.5 × 2) = 5.
    for (std::int32_t i = 1; i < n; ++i)
        m_pReal[i] = m_pReal[i] / (factor * Bandwidth(src.GetAxis(), i));
}

void CZRDataVector::SetScaledDensity(bool perBand, double a, double b, const CZRDataVector& src, double c)
{
    SetPower(src);
    const std::int32_t n = std::min(m_nCount, src.m_nCount);
    const CAxis* axis = src.GetAxis();
    for (std::int32_t i = 1; i < n; ++i) {
        if (perBand) {
            // With power 25, b = 2, c = 3, a = 1 and a bandwidth of 5, this gives 25 × 2 × 3 / 5 =
            // 30.
            m_pReal[i] = m_pReal[i] * b * c / (a * Bandwidth(axis, i));
        } else {
            // This branch uses the first spacing of the axis for every point, so it assumes even
            // spacing, and it ignores c. With power 25, b = 2, a = 1 and df = 5 the result is 50 /
            // 25 = 2.
            const double df = Frequency(axis, 1) - Frequency(axis, 0);
            m_pReal[i] = m_pReal[i] * b / (a * (df * df));
        }
    }
}

// Stores the weighting factors themselves. The source supplies the axis and the length, and its
// values are not read. Dividing by the curve at 1000 makes the factor there exactly 1.
template <class Curve> void CZRDataVector::SetWeighting(const CZRDataVector& src, Curve r)
{
    const std::int32_t n = Overlap(src);
    const double reference = r(1000.0);
    for (std::int32_t i = 0; i < n; ++i) {
        double f = Frequency(src.GetAxis(), i);
        // At frequency 0 the curves are 0, and ApplyFrequencyWeighting divides by the factors when
        // k is negative. Raising the first point to 0.01 keeps its factor above zero.
        if (i == 0 && f <= 0.01)
            f = 0.01;
        const double factor = r(f) / reference;
        if (IsComplex())
            m_complex[std::size_t(i)] = CComplex(factor, 0.0);
        else
            m_pReal[i] = factor;
    }
}

void CZRDataVector::SetWeightingA(const CZRDataVector& src)
{
    SetWeighting(src, RA);
}

void CZRDataVector::SetWeightingB(const CZRDataVector& src)
{
    SetWeighting(src, RB);
}

void CZRDataVector::SetWeightingC(const CZRDataVector& src)
{
    SetWeighting(src, RC);
}

// Scales the values the target already holds by the weighting curve to the power k. The source
// gives the curve its axis, length and kind. The target stays unchanged for k = 0, for an unknown
// curve number and for curve 3 without ownCurve.
void CZRDataVector::ApplyFrequencyWeighting(std::int32_t k, std::int32_t curve, const CZRDataVector& src,
                                            const CZRDataVector* ownCurve)
{
    if (k == 0)
        return;
    CZRDataVector weights(src);
    switch (curve) {
    case 0:
        weights.SetWeightingA(src);
        break;
    case 1:
        weights.SetWeightingB(src);
        break;
    case 2:
        weights.SetWeightingC(src);
        break;
    case 3:
        if (!ownCurve)
            return;
        weights.Assign(*ownCurve);
        break;
    default:
        return;
    }
    // One pass for each unit of k: k = 2 multiplies twice, k = -2 divides twice.
    for (std::int32_t r = 0; r < std::abs(static_cast<std::int64_t>(k)); ++r) {
        if (k > 0)
            Multiply(weights);
        else
            Divide(weights);
    }
}

// ---- integration and differentiation over frequency ----

void CZRDataVector::ApplyJOmega(std::int32_t k, bool fromPointZero, const CZRDataVector& src)
{
    if (k == 0)
        return;
    // The copy keeps the values and the axis readable when src is the target, which is converted
    // and overwritten below.
    const CZRDataVector source(src);
    MakeComplex(true);
    const std::int32_t n = std::min(m_nCount, source.m_nCount);
    // Widened to 64 bits before abs, because the magnitude of the lowest 32-bit value does not fit
    // in 32 bits.
    const std::int64_t times = std::abs(static_cast<std::int64_t>(k));
    // Unless fromPointZero is set, index 0 keeps what the target held. With k negative and
    // frequency 0 there, the division would be by zero.
    for (std::int32_t i = fromPointZero ? 0 : 1; i < n; ++i) {
        const CComplex jw(0.0, kTwoPi * Frequency(source.GetAxis(), i));
        CComplex factor = jw;
        for (std::int64_t r = 1; r < times; ++r)
            factor = factor * jw;
        // Positive k differentiates and negative k integrates. For k = -1 and 2πf = 2, a value of
        // 4 becomes 4 / 2j = -2j; for k = 2 the factor is -(2πf)².
        m_complex[std::size_t(i)] = k > 0 ? source.GetComplex(i) * factor : source.GetComplex(i) / factor;
    }
}

void CZRDataVector::ApplyOmega(std::int32_t k, bool fromPointZero, const CZRDataVector& src)
{
    if (k == 0)
        return;
    // As in ApplyJOmega the source is copied for use in place, but the factor is real, so the
    // target keeps its kind. With k = -2 and 2πf = 2, a value of 8 becomes 8 / 4 = 2.
    const CZRDataVector source(src);
    const std::int32_t n = std::min(m_nCount, source.m_nCount);
    const std::int64_t times = std::abs(static_cast<std::int64_t>(k));
    for (std::int32_t i = fromPointZero ? 0 : 1; i < n; ++i) {
        const double w = kTwoPi * Frequency(source.GetAxis(), i);
        double factor = w;
        for (std::int64_t r = 1; r < times; ++r)
            factor = factor * w;
        if (IsComplex())
            m_complex[std::size_t(i)] = k > 0 ? source.GetComplex(i) * factor : source.GetComplex(i) / factor;
        else
            m_pReal[i] = k > 0 ? source.GetAt(i) * factor : source.GetAt(i) / factor;
    }
}

// ---- statistics over a range of a set ----

template <class Op>
void CZRDataVector::RangeStatistic(std::int32_t first, std::int32_t last, const CZRDataSet& set, Op op)
{
    // Element i of the set supplies point i of this vector. Points whose element is missing, of
    // another type or too short for the range are skipped and keep their old value.
    const std::int32_t n = std::min(m_nCount, set.GetCount());
    for (std::int32_t i = 0; i < n; ++i) {
        const CZRData* data = set.GetAt(i);
        if (!data || data->GetDataType() != 1)
            continue;
        const auto& element = static_cast<const CZRDataVector&>(*data);
        // The range includes both ends. This check lets op read first to last without testing
        // bounds again, and guarantees at least one value.
        if (first < 0 || last < first || last >= element.GetCount())
            continue;
        op(i, element);
    }
}

void CZRDataVector::SetRangeMaximum(std::int32_t first, std::int32_t last, const CZRDataSet& set)
{
    RangeStatistic(first, last, set, [&](std::int32_t i, const CZRDataVector& e) {
        // A complex target ranks by magnitude: 1 followed by 3+4i gives 5+0i. A real target ranks
        // by signed value, so -5 followed by 2 gives 2.
        if (IsComplex()) {
            CComplex result = e.GetComplex(first);
            for (std::int32_t p = first + 1; p <= last; ++p)
                if (e.GetComplex(p).Abs() > result.Abs())
                    result = CComplex(e.GetComplex(p).Abs(), 0.0);
            m_complex[std::size_t(i)] = result;
        } else {
            double result = e.GetAt(first);
            for (std::int32_t p = first + 1; p <= last; ++p)
                if (e.GetAt(p) >= result)
                    result = e.GetAt(p);
            m_pReal[i] = result;
        }
    });
}

void CZRDataVector::SetRangeSum(std::int32_t first, std::int32_t last, const CZRDataSet& set)
{
    RangeStatistic(first, last, set, [&](std::int32_t i, const CZRDataVector& e) {
        if (IsComplex()) {
            CComplex sum(0.0, 0.0);
            for (std::int32_t p = first; p <= last; ++p)
                sum += e.GetComplex(p);
            m_complex[std::size_t(i)] = sum;
        } else {
            double sum = 0.0;
            for (std::int32_t p = first; p <= last; ++p)
                sum += e.GetAt(p);
            m_pReal[i] = sum;
        }
    });
}

void CZRDataVector::SetRangeMean(std::int32_t first, std::int32_t last, const CZRDataSet& set)
{
    // The sums are stored first and then divided in a second pass. Both passes skip the same
    // elements, so a point that received no sum is not divided either.
    SetRangeSum(first, last, set);
    // Computed in 64 bits so that the difference cannot overflow. An inverted range can make the
    // count zero or negative, but RangeStatistic then skips all elements and it is not used.
    const double count = double(std::int64_t(last) - first + 1);
    RangeStatistic(first, last, set, [&](std::int32_t i, const CZRDataVector&) {
        if (IsComplex())
            m_complex[std::size_t(i)] /= count;
        else
            m_pReal[i] /= count;
    });
}

void CZRDataVector::SetMagnitudePhase(const CZRDataVector& magnitudes, const CZRDataVector& phases)
{
    // Both operands are copied because either may be the target, which is converted to complex
    // below.
    const CZRDataVector mags(magnitudes), phs(phases);
    if (mags.m_nCount != phs.m_nCount)
        m_nStatus = kStatusLengthsCut;
    MakeComplex(true);
    const std::int32_t m = std::min({mags.m_nCount, phs.m_nCount, m_nCount});
    for (std::int32_t i = 0; i < m; ++i) {
        const CComplex p = phs.GetComplex(i);
        // Dividing p by its own magnitude leaves its direction, which is then scaled by the
        // magnitude. Magnitude 10 with p = 3+4i gives 10 / 5 × (3+4i) = 6+8i.
        m_complex[std::size_t(i)] = mags.GetComplex(i) / p.Abs() * p;
    }
}

// ---- transforms ----

void CZRDataVector::ComplexTransform(const CZRDataVector& src, bool inverse)
{
    bool changed;
    // The length follows the target's count, not the source's, so callers size the target before
    // they transform. A shorter source is padded with zeros.
    const std::size_t n = spectral::TransformLength(m_nCount, changed);
    // The input is gathered in a buffer before the target is converted, which allows a transform
    // in place.
    std::vector<CComplex> x(n);
    const std::size_t have =
        std::min({n, std::size_t(std::max(m_nCount, 0)), std::size_t(std::max(src.m_nCount, 0))});
    if (src.IsComplex())
        std::copy_n(src.m_complex.begin(), have, x.begin());
    else
        for (std::size_t i = 0; i < have; ++i)
            x[i] = CComplex(src.m_pReal[i], 0.0);
    if (changed)
        m_nStatus = kStatusTransformLength;
    // Values past the transform's n stay zero; those before it are all written below.
    if (!IsComplex() || m_complex.size() > n)
        MakeComplex(false);
    const double scale = 1.0 / double(n); // n a power of two: × 1/n gives the doubles of / n
    spectral::ComplexTransform(x.data(), n, inverse, m_complex.data(), m_complex.size(),
                               inverse ? nullptr : &scale);
}

void CZRDataVector::FFT(const CZRDataVector& src)
{
    ComplexTransform(src, false);
}

void CZRDataVector::InverseFFT(const CZRDataVector& src)
{
    ComplexTransform(src, true);
}

void CZRDataVector::RealFFT(const CZRDataVector& src)
{
    bool changed;
    // Unlike in ComplexTransform, the length comes from the source. The target's count limits how
    // many of the n/2 + 1 lines are stored.
    const std::size_t n = spectral::TransformLength(src.m_nCount, changed);
    const std::size_t have = std::min(n, std::size_t(std::max(src.m_nCount, 0)));
    // A real source of n values is read where it lies; any other is copied (and zero-padded) first.
    std::vector<double> copy;
    const double* samples = src.m_pReal;
    if (src.IsComplex() || have < n) {
        copy.assign(n, 0.0);
        for (std::size_t i = 0; i < have; ++i)
            copy[i] = src.GetAt(std::int32_t(i));
        samples = copy.data();
    }
    // The lines go straight into a complex vector of n/2 + 1 values (a real source of n values is then
    // another vector), else into a buffer that is copied.
    const std::size_t count = n / 2 + 1;
    const bool direct = IsComplex() && m_complex.size() == count;
    std::vector<CComplex> lines(direct ? 0 : count);
    CComplex* out = direct ? m_complex.data() : lines.data();
    spectral::RealTransform(samples, n, out);
    if (changed)
        m_nStatus = kStatusTransformLength;
    const double scale = 1.0 / double(n); // n a power of two: × 1/n gives the doubles of / n
    if (direct) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = out[i] * scale;
        return;
    }
    // The target is converted after the transform has finished, so the source may be this same
    // vector up to here.
    MakeComplex(false);
    const std::size_t used = std::min(count, m_complex.size());
    for (std::size_t i = 0; i < used; ++i)
        m_complex[i] = lines[i] * scale;
}

void CZRDataVector::InverseRealFFT(const CZRDataVector& spectrum)
{
    bool changed;
    spectral::TransformLength(std::int64_t(spectrum.m_nCount), changed); // N/2 + 1 lines: always changed
    if (changed)
        m_nStatus = kStatusTransformLength;
    // From here on n is the length of the output, taken from the target's count; the call above
    // served the status.
    const std::size_t n = spectral::TransformLength(m_nCount, changed);
    const std::size_t half = n / 2;
    // Lines beyond the end of the spectrum read as zero, so a short spectrum is allowed.
    auto line = [&](std::size_t k) {
        return k < std::size_t(std::max(spectrum.m_nCount, 0)) ? spectrum.GetComplex(std::int32_t(k))
                                                               : CComplex();
    };
    std::vector<double> r(n);
    r[0] = line(0).RealRef();
    r[half] = line(half).RealRef();
    for (std::size_t k = 1; k < half; ++k) {
        const CComplex x = line(k);
        r[k] = x.RealRef() + x.GetImag();
        r[n - k] = x.RealRef() - x.GetImag();
    }
    std::vector<CComplex> w(half + 1);
    spectral::RealTransform(r.data(), n, w.data());
    std::vector<double> x(n);
    x[0] = w[0].RealRef();
    x[half] = w[half].RealRef();
    for (std::size_t k = 1; k < half; ++k) {
        x[k] = w[k].RealRef() + w[k].GetImag();
        x[n - k] = w[k].RealRef() - w[k].GetImag();
    }
    // The spectrum has been read completely by now, so it may be this vector. No scaling is
    // applied, because RealFFT has already divided by n.
    MakeReal();
    std::copy_n(x.begin(), std::min(n, std::size_t(std::max(m_nCount, 0))), m_pReal);
}

bool CZRDataVector::AppendZeros(std::int32_t m)
{
    // A negative count takes that many points off the end; a count beyond either end of a vector's
    // possible length is refused.
    const std::int64_t count = std::int64_t(m_nCount) + m;
    if (count < 0 || count > INT32_MAX)
        return false;
    return Resize(std::int32_t(count));
}

void CZRDataVector::Rotate(bool toTheRight, std::int32_t m)
{
    if (m_nCount <= 0)
        return;
    // Reduces the shift to 0 up to count - 1, in 64 bits. C++ keeps the sign of the dividend, so a
    // negative remainder is moved up by one count.
    std::int64_t places = std::int64_t(m) % m_nCount;
    if (places < 0)
        places += m_nCount;
    // A right shift by m is a left shift by count - m: 1, 2, 3, 4 moved right by 1 uses places = 3
    // and gives 4, 1, 2, 3. The second remainder turns a full count back into 0.
    if (toTheRight)
        places = (m_nCount - places) % m_nCount;
    if (IsComplex())
        std::rotate(m_complex.begin(), m_complex.begin() + places, m_complex.end());
    else
        std::rotate(m_pReal, m_pReal + places, m_pReal + m_nCount);
}

void CZRDataVector::PadForRatio(double r)
{
    const std::int32_t n = m_nCount;
    // Clears e values at the end and then rotates left, which leaves the gap in the middle. For n
    // = 8 and r = 4, e is 4 and shift is 2: a to h becomes a, b, c, d, 0, 0, 0, 0 and then c, d,
    // 0, 0, 0, 0, a, b.
    const double e = std::trunc((1 - 2 / r) * n);
    const double shift = std::trunc(n / r);
    // Below a ratio of 2 the count e is negative: the vector grows by -e and shrinks back. A length
    // that no vector can have (a ratio of 0 or below, or one so small that n - e passes the largest
    // count) is refused.
    if (!(n - e >= 0 && n - e <= INT32_MAX) || !std::isfinite(shift))
        return;
    Resize(n - std::int32_t(e));
    AppendZeros(std::int32_t(e));
    Rotate(false, std::int32_t(std::fmod(shift, double(INT32_MAX))));
}

void CZRDataVector::SetSpectrum(bool twoSided, const CZRDataVector& src)
{
    if (twoSided) {
        FFT(src);
        // Moves the line of frequency 0 to the middle: with 8 lines, old index 4 comes first and
        // old index 0 lands at index 4.
        Rotate(false, m_nCount / 2);
        return;
    }
    bool changed;
    const std::size_t n = spectral::TransformLength(src.m_nCount, changed);
    RealFFT(src);
    const std::size_t last = std::min(n / 2, m_complex.size());
    for (std::size_t i = 1; i < last; ++i)
        m_complex[i] *= 2.0;
}

void CZRDataVector::SetPowerSpectrum(bool twoSided, const CZRDataVector& src)
{
    if (twoSided) {
        FFT(src);
        // Taking the magnitude before squaring gives |z|² with no imaginary part: 3+4i becomes 5
        // and then 25.
        MakeAbsolute();
        for (CComplex& z : m_complex) // Multiply by itself
            z = z * z;
        Rotate(false, m_nCount / 2);
        return;
    }
    RealFFT(src);
    Multiply(2.0);
    MakeAbsolute();
}

void CZRDataVector::SetHilbert(const CZRDataVector& src)
{
    bool changed;
    const std::size_t n = spectral::TransformLength(src.m_nCount, changed);
    CZRDataVector lines(CAxisLinear(std::int32_t(n / 2 + 1), 0.0, 1.0, 0), 1);
    lines.RealFFT(src);
    for (CComplex& z : lines.m_complex)
        z = z * CComplex(0.0, -1.0);
    InverseRealFFT(lines);
}

void CZRDataVector::MultiplyByMinusJ()
{
    MakeComplex(true);
    for (CComplex& z : m_complex)
        z = z * CComplex(0.0, -1.0);
}

void CZRDataVector::SetAnalytic(const CZRDataVector& src)
{
    // The copy is needed because the target is overwritten before the Hilbert transform reads the
    // source.
    const CZRDataVector source(src);
    Assign(source);
    MakeComplex(true);
    CZRDataVector hilbert(CAxisLinear(source.m_nCount, 0.0, 1.0, 0), 0);
    hilbert.SetHilbert(source);
    const std::int32_t n = std::min(m_nCount, hilbert.m_nCount);
    // The real part stays the signal and the imaginary part becomes its Hilbert transform. The
    // cosine 1, 0, -1, 0 gives 1, j, -1, -j.
    for (std::int32_t i = 0; i < n; ++i)
        m_complex[std::size_t(i)].ImagRef() = hilbert.m_pReal[i];
}

// ---- two-channel quantities ----

void CZRDataVector::SetProduct(const CZRDataVector& a, const CZRDataVector& b)
{
    // b may be the target, which Assign overwrites before the product is formed.
    const CZRDataVector bb(b);
    Assign(a);
    MakeComplex(true);
    Multiply(bb);
}

void CZRDataVector::SetQuotient(const CZRDataVector& a, const CZRDataVector& b)
{
    const CZRDataVector aa(a);
    // The result is b / a, with the second argument on top: a = 2 and b = 6 give 3. SetRatio
    // divides the other way round.
    Assign(b);
    Divide(aa);
}

void CZRDataVector::SetRatio(const CZRDataVector& a, const CZRDataVector& b, bool makeComplex)
{
    const CZRDataVector bb(b);
    Assign(a);
    if (makeComplex)
        MakeComplex(true);
    Divide(bb);
}

namespace {

CZRDataVector Absolute(const CZRDataVector& v)
{
    CZRDataVector result(v);
    result.MakeAbsolute();
    return result;
}

// Multiplies v by itself, so a complex v gives a complex square. SetCoherence passes the magnitude
// first to get |v|².
CZRDataVector Squared(const CZRDataVector& v)
{
    CZRDataVector result(v);
    result.Multiply(CZRDataVector(v));
    return result;
}

// sqrt(num / den) in the operands' kind.
CZRDataVector SqrtRatio(const CZRDataVector& num, const CZRDataVector& den)
{
    CZRDataVector result(num);
    result.Divide(den);
    result.SetSqrt(CZRDataVector(result));
    return result;
}

// sqrt(F² + 4 × s2 × |g12|) + g22 - s2 with F = g11 × s2 - g22; s2 a vector or a number.
template <class S>
CZRDataVector NoiseDenominator(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12,
                               const S& s2)
{
    CZRDataVector f(g11);
    f.Multiply(s2);
    f.Subtract(g22);
    CZRDataVector result = Squared(f);
    // The calls of Multiply and Subtract select the vector or the number overload by the type of
    // S. The products need separate branches, because a vector s2 is const and has to be copied
    // before it is scaled.
    if constexpr (std::is_same_v<S, double>) {
        CZRDataVector term = Absolute(g12);
        term.Multiply(4.0 * s2);
        result.Add(term);
    } else {
        CZRDataVector term(s2);
        term.Multiply(4.0);
        term.Multiply(Absolute(g12));
        result.Add(term);
    }
    result.SetSqrt(CZRDataVector(result));
    result.Add(g22);
    result.Subtract(s2);
    return result;
}

} // namespace

void CZRDataVector::SetResponseMagnitudePhase(const CZRDataVector& g11, const CZRDataVector& g22,
                                              const CZRDataVector& g12)
{
    // The gain comes from the two power spectra and the phase from the cross spectrum. With g11 =
    // 4, g22 = 16 and g12 = 3+4i, the result is 2 × (3+4i) / 5 = 1.2+1.6i. Both helpers are
    // computed before Assign, as the target may be one of the operands.
    const CZRDataVector root = SqrtRatio(g22, g11), magnitude = Absolute(g12);
    Assign(CZRDataVector(g12));
    Multiply(root);
    Divide(magnitude);
}

void CZRDataVector::SetInverseResponseMagnitudePhase(const CZRDataVector& g11, const CZRDataVector& g22,
                                                     const CZRDataVector& g12)
{
    // The reciprocal of SetResponseMagnitudePhase. The same inputs give 0.5 × 5 / (3+4i) =
    // 0.3-0.4i.
    const CZRDataVector root = SqrtRatio(g11, g22), cross(g12);
    Assign(Absolute(g12));
    Multiply(root);
    Divide(cross);
}

void CZRDataVector::SetResponseWithNoise(const CZRDataVector& g11, const CZRDataVector& g22,
                                         const CZRDataVector& g12, const CZRDataVector& s)
{
    const CZRDataVector cross(g12);
    // The result is the denominator term divided by 2 × g12. It is built in local vectors and
    // assigned last, so an operand may be the target.
    CZRDataVector d = NoiseDenominator(g11, g22, g12, Squared(s));
    d.Multiply(0.5);
    d.Divide(cross);
    Assign(d);
}

void CZRDataVector::SetInverseResponseWithNoise(const CZRDataVector& g11, const CZRDataVector& g22,
                                                const CZRDataVector& g12, const CZRDataVector& s)
{
    const CZRDataVector d = NoiseDenominator(g11, g22, g12, Squared(s));
    CZRDataVector result(g12);
    // Forms 2 × g12 divided by the denominator term, the reciprocal of SetResponseWithNoise.
    result.Multiply(2.0);
    result.Divide(d);
    Assign(result);
}

void CZRDataVector::SetResponseWithNoiseRatio(const CZRDataVector& g11, const CZRDataVector& g22,
                                              const CZRDataVector& g12, double x)
{
    const CZRDataVector cross(g12);
    // One constant ratio replaces the vector s. It is squared here, as Squared does for the vector
    // form.
    CZRDataVector d = NoiseDenominator(g11, g22, g12, x * x);
    d.Multiply(0.5);
    d.Divide(cross);
    Assign(d);
}

void CZRDataVector::SetInverseResponseWithNoiseRatio(const CZRDataVector& g11, const CZRDataVector& g22,
                                                     const CZRDataVector& g12, double x)
{
    const CZRDataVector d = NoiseDenominator(g11, g22, g12, x * x);
    CZRDataVector result(g12);
    result.Multiply(2.0);
    result.Divide(d);
    Assign(result);
}

void CZRDataVector::SetCoherence(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12)
{
    // Computes |g12|² / (g11 × g22): g12 = 3+4i, g11 = 5 and g22 = 10 give 25 / 50 = 0.5.
    // SetRealPart stores it as a real vector, whatever kind the operands have.
    CZRDataVector c = Squared(Absolute(g12));
    c.Divide(g11);
    c.Divide(g22);
    SetRealPart(c);
}

void CZRDataVector::SetSignalToNoise(const CZRDataVector& g11, const CZRDataVector& g22,
                                     const CZRDataVector& g12)
{
    SetCoherence(g11, g22, g12);
    // Negating and adding 1 turns the coherence c into 1 - c, and the result is c / (1 - c): 0.8
    // gives about 4. A coherence of exactly 1 divides by zero and gives infinity.
    CZRDataVector rest(*this);
    rest.Negate();
    rest.Add(1.0);
    Divide(rest);
}

void CZRDataVector::SetCoherentPower(const CZRDataVector& g11, const CZRDataVector& g22,
                                     const CZRDataVector& g12)
{
    // SetCoherence overwrites the target, which may be g22, so the power is saved first.
    const CZRDataVector power(g22);
    SetCoherence(g11, g22, g12);
    Multiply(power);
}

void CZRDataVector::SetNoisePower(const CZRDataVector& g11, const CZRDataVector& g22,
                                  const CZRDataVector& g12)
{
    const CZRDataVector power(g22);
    SetCoherence(g11, g22, g12);
    // Uses 1 - c in place of c, so this result and SetCoherentPower add up to g22: with c = 0.5
    // and g22 = 10, both are 5.
    Negate();
    Add(1.0);
    Multiply(power);
}

// ---- correlation and impulse responses ----

namespace {

// Extends v: PadForRatio(r), or zeros to twice its count.
void Extend(CZRDataVector& v, bool padded, double r)
{
    if (padded)
        v.PadForRatio(r);
    else
        v.AppendZeros(v.GetCount());
}

} // namespace

void CZRDataVector::SetCorrelation(bool padded, double r, const CZRDataVector& a, const CZRDataVector& b)
{
    CZRDataVector v(a);
    v.Multiply(b);
    v.Multiply(double(v.GetCount()));
    Extend(v, padded, r);
    // InverseFFT takes its length from the target, so the target has to grow to the extended count
    // first. Two spectra of 512 lines are extended to 1024.
    if (!padded)
        Resize(v.GetCount());
    InverseFFT(v);
    // Keeps the first half, the lags from 0 up. Dividing by the magnitude at lag 0 then makes that
    // point 1 in magnitude and cancels any constant scale applied earlier.
    Resize(m_nCount / 2);
    if (m_nCount > 0)
        Divide(GetComplex(0).Abs());
}

void CZRDataVector::SetCrossCorrelation(bool padded, double r, const CZRDataVector& a, const CZRDataVector& b,
                                        const CZRDataVector& c, const CZRDataVector& w)
{
    CZRDataVector p(a), q(b), v(c);
    p.Multiply(w);
    q.Multiply(w);
    v.Multiply(w);
    v.Multiply(double(v.GetCount()));
    for (CZRDataVector* x : {&p, &q, &v})
        Extend(*x, padded, r);
    // p and q become the two autocorrelations. Their values at lag 0 normalize the
    // cross-correlation below: 4 and 9 give a divisor of sqrt(36) = 6.
    p.InverseFFT(CZRDataVector(p));
    q.InverseFFT(CZRDataVector(q));
    // The target is the inverse transform of v (transformed once).
    if (!padded)
        Resize(v.GetCount());
    InverseFFT(v);
    if (p.GetCount() > 0 && q.GetCount() > 0)
        Divide(Sqrt(p.GetComplex(0) * q.GetComplex(0)).Abs());
    // Moves lag 0 from the start to the middle, so negative lags lie to its left.
    Rotate(true, m_nCount / 2);
}

void CZRDataVector::ImpulseFrom(CZRDataVector& v, bool padded, double r, double scale)
{
    if (padded) {
        v.PadForRatio(r);
    } else {
        v.Multiply(2.0);
        if (v.GetCount() > 0 && v.IsComplex())
            v.SetAt(0, v.GetComplex(0) / 2.0);
        else if (v.GetCount() > 0)
            v.SetAt(0, v.GetAt(0) / 2.0);
        v.AppendZeros(v.GetCount());
    }
    // The length of the inverse transform comes from the target, so it must match v before the
    // call.
    Resize(v.GetCount());
    InverseFFT(v);
    Divide(scale);
    // Puts time 0 in the middle: with 8 points, index 0 moves to index 4.
    Rotate(true, m_nCount / 2);
}

void CZRDataVector::SetImpulseResponse(bool padded, double r, double scale, const CZRDataVector& a,
                                       const CZRDataVector& b)
{
    CZRDataVector v(a);
    // The response is b / a, following the argument order of SetQuotient; SetImpulseResponseRatio
    // uses a / b. Working in v leaves both operands intact.
    v.SetQuotient(a, b);
    ImpulseFrom(v, padded, r, scale);
}

void CZRDataVector::SetImpulseResponseRatio(bool padded, double r, double scale, const CZRDataVector& a,
                                            const CZRDataVector& b)
{
    CZRDataVector v(a);
    v.SetRatio(a, b);
    ImpulseFrom(v, padded, r, scale);
}

void CZRDataVector::SetImpulseResponseMagnitudePhase(bool padded, double r, double scale,
                                                     const CZRDataVector& g11, const CZRDataVector& g22,
                                                     const CZRDataVector& g12)
{
    CZRDataVector v(g12);
    v.SetResponseMagnitudePhase(g11, g22, g12);
    ImpulseFrom(v, padded, r, scale);
}

void CZRDataVector::SetImpulseResponseWithNoise(bool padded, double r, double scale, const CZRDataVector& g11,
                                                const CZRDataVector& g22, const CZRDataVector& g12,
                                                const CZRDataVector& s)
{
    CZRDataVector v(g12);
    v.SetResponseWithNoise(g11, g22, g12, s);
    ImpulseFrom(v, padded, r, scale);
}

void CZRDataVector::SetImpulseResponseWithNoiseRatio(bool padded, double r, double scale,
                                                     const CZRDataVector& g11, const CZRDataVector& g22,
                                                     const CZRDataVector& g12, double x)
{
    CZRDataVector v(g12);
    v.SetResponseWithNoiseRatio(g11, g22, g12, x);
    ImpulseFrom(v, padded, r, scale);
}

// ---- sound intensity ----

void CZRDataVector::SetPressureSquared(const CZRDataVector& g11, const CZRDataVector& g22,
                                       const CZRDataVector& g12)
{
    // Copies of g22 and g12 are reduced to their real parts before the target is written, since it
    // may be either of them. The result is (g11 + g22 + 2 × Re g12) / 4: 4, 6 and 3 give 16 / 4 =
    // 4.
    CZRDataVector other(g22), cross(g12);
    other.SetRealPart(CZRDataVector(g22));
    cross.SetRealPart(CZRDataVector(g12));
    cross.Multiply(2.0);
    SetRealPart(g11);
    Add(other);
    Add(cross);
    Multiply(0.25);
}

void CZRDataVector::SetVelocitySquared(double rho, double d, const CZRDataVector& a, const CZRDataVector& b,
                                       const CZRDataVector& g12)
{
    CZRDataVector product(a);
    product.Multiply(b);
    const CZRDataVector cross(g12);
    SetRealPart(product);
    const std::int32_t n = std::min(m_nCount, cross.m_nCount);
    for (std::int32_t i = 0; i < n; ++i) {
        const double f = Frequency(product.GetAxis(), i);
        const double denominator = kSixteenPiSquared * (rho * rho) * (d * d) * (f * f);
        // At frequency 0 the divisor vanishes, so a tiny positive value is stored instead of
        // dividing.
        if (i == 0 && denominator == 0.0) {
            m_pReal[i] = kSmallestNormal;
            continue;
        }
        m_pReal[i] = (m_pReal[i] - 2 * cross.GetAt(i)) / denominator;
        // Written as a negated test so that NaN is replaced as well as zero and negative values.
        // Index 0 is exempt.
        if (i >= 1 && !(m_pReal[i] > 0.0))
            m_pReal[i] = kSmallestNormal;
    }
}

void CZRDataVector::SetIntensity(double rho, double d, const CZRDataVector& g12)
{
    const CZRDataVector cross(g12);
    MakeReal();
    const std::int32_t n = Overlap(cross);
    for (std::int32_t i = 0; i < n; ++i) {
        // The minus sign belongs to the formula: an imaginary part of -6 with rho × d × 2πf = 2
        // gives -6 / -2 = 3. At frequency 0 the term may be -0.0, which still compares equal to
        // 0.0 below.
        const double term = -rho * d * kTwoPi * Frequency(cross.GetAxis(), i);
        m_pReal[i] = (i == 0 && term == 0.0) ? kSmallestNormal : cross.GetImag(i) / term;
    }
}

void CZRDataVector::SetIntensityDifference(double rho, double d, const CZRDataVector& a,
                                           const CZRDataVector& b)
{
    const CZRDataVector aa(a), bb(b);
    MakeReal();
    // Calling Overlap for both sources marks the status when either one is shorter than the
    // target.
    const std::int32_t n = std::min(Overlap(aa), Overlap(bb));
    for (std::int32_t i = 0; i < n; ++i) {
        const double term = rho * d * kFourPi * Frequency(aa.GetAxis(), i);
        m_pReal[i] = (i == 0 && term == 0.0) ? kSmallestNormal : (aa.GetAt(i) - bb.GetAt(i)) / term;
    }
}

// ---- cepstrum ----

void CZRDataVector::SetCepstrum(bool padded, double r, const CZRDataVector& spectrum,
                                const CZRDataVector& weights)
{
    CZRDataVector v(spectrum);
    // The logarithm, the weights and the factor 10 turn the power into weighted decibels: a value
    // of 100 with weight 1 becomes 20.
    v.SetLog10(spectrum);
    v.Multiply(weights);
    v.Multiply(10.0);
    Extend(v, padded, r);
    if (!padded)
        Resize(v.GetCount());
    InverseFFT(v);
    Resize(m_nCount / 2);
    // The count has been halved by now, so a transform of 1024 points is divided by 512.
    Divide(double(m_nCount));
}

void CZRDataVector::SetLiftered(bool padded, double r, const CZRDataVector& window,
                                const CZRDataVector& spectrum, const CZRDataVector& weights)
{
    if (!window.GetAxis())
        return;
    CZRDataVector c(*window.GetAxis(), kComplex);
    c.SetCepstrum(padded, r, spectrum, weights);
    // SetCepstrum returns half its transform length, and the zeros bring the vector back to twice
    // that before the window is applied. FFT then leads back to a spectrum.
    c.AppendZeros(c.GetCount());
    if (c.GetCount() > m_nCount)
        c.Resize(m_nCount);
    c.Multiply(window);
    FFT(c);
}
