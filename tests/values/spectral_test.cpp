/*
 * Checks the spectral transforms, and the vector methods built on them, against three kinds of
 * reference: plain loops compared bit for bit, NumPy results compared within a tolerance, and
 * values worked out by hand. Real and Complex build the inputs, the method under test fills a
 * target vector, and Interleaved flattens that target so ExpectAgreement can set it beside NumPy's
 * doubles. One scaling rule runs through the expectations: a forward transform is divided by its
 * length and an inverse is not. The tests share no mutable state, but several reuse a vector from
 * step to step, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <random>
#include <vector>

#include "numpy_helper.h"
#include "values/spectral_transform.h"
#include "values/zr_data_vector.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The count comes from the array itself, so axis and data agree in length. Complex differs in the
// element type it passes and in the last axis argument, 1 there and 2 here.
CZRDataVector Real(const std::vector<double>& values)
{
    return CZRDataVector(CAxisLinear(std::int32_t(values.size()), 0.0, 1.0, 2), values.data());
}

CZRDataVector Complex(const std::vector<CComplex>& values)
{
    return CZRDataVector(CAxisLinear(std::int32_t(values.size()), 0.0, 1.0, 1), values.data());
}

// Gives 2 × count doubles, real part first, which is how NumPy writes complex128 to a file. A real
// vector is flattened the same way, and the expectations then hold 0 in each imaginary place.
std::vector<double> Interleaved(const CZRDataVector& v)
{
    std::vector<double> out;
    for (std::int32_t i = 0; i < v.GetCount(); ++i) {
        out.push_back(v.GetAt(i));
        out.push_back(v.GetImag(i));
    }
    return out;
}

// Takes the values in pairs, so {3, 4, 0, 1} gives 5. The bound i + 1 < size keeps an empty array
// or a lone last value from being read past its end; an empty array gives 0.
double LargestMagnitude(const std::vector<double>& interleaved)
{
    double largest = 0.0;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2)
        largest = std::max(largest, std::hypot(interleaved[i], interleaved[i + 1]));
    return largest;
}

// |got - expected| within `relative` of the largest magnitude expected.
void ExpectAgreement(const std::vector<double>& got, const std::vector<double>& expected, const char* what,
                     double relative = 1e-12)
{
    // The loop below indexes expected by got's length, so unequal sizes have to stop here. A
    // failed ASSERT leaves this helper and not the calling test, which goes on with its next
    // statement.
    ASSERT_EQ(got.size(), expected.size()) << what;
    // One absolute bound serves the whole array: with a largest magnitude of 5 and the default
    // factor it is 5e-12, also for lines whose expected value is near 0. If everything expected is
    // 0, the bound is 0 and the match must be exact.
    const double tolerance = relative * LargestMagnitude(expected);
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - expected[i]));
    EXPECT_LE(worst, tolerance) << what;
}

// The transforms as their formulas read: stage by stage and offset by offset, the twiddle turned by one
// multiplication per offset, then the bit-reversal permutation; the real transform on the packed
// samples, then the lines taken apart with the angle turned by one rotation per line.
std::vector<CComplex> PlainTransform(std::vector<CComplex> x, bool inverse)
{
    // The length has to be a power of two, because each stage halves the block and the permutation
    // below reverses index bits. The result is not scaled in either direction.
    const std::size_t n = x.size();
    for (std::size_t half = n / 2; half >= 1; half /= 2) {
        // A block spans 2 × half points, so its twiddle step is a full turn over 2 × half. For n =
        // 8 the stages use half = 4, 2, 1 and angles of π/4, π/2 and π.
        const double angle = 3.141592653589793 / double(half);
        const CComplex step(std::cos(angle), inverse ? std::sin(angle) : -std::sin(angle));
        // The twiddle restarts at 1 in each stage and then gathers the rounding of every
        // multiplication. That rounding is part of the expected bits, so computing w directly from
        // cos and sin would change the reference.
        CComplex w(1.0, 0.0);
        for (std::size_t j = 0; j < half; ++j) {
            for (std::size_t k = j; k < n; k += 2 * half) {
                // The sum is held back because the next line still needs the old x[k] for the
                // difference.
                const CComplex sum = x[k] + x[k + half];
                x[k + half] = (x[k] - x[k + half]) * w;
                x[k] = sum;
            }
            w = w * step;
        }
    }
    // j runs through the bit-reversed indices while i counts up: for n = 8 it takes 0, 4, 2, 6, 1,
    // 5, 3, 7. Swapping when i < j exchanges each pair once; without the test the second visit
    // would undo the first.
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (i < j)
            std::swap(x[i], x[j]);
        std::size_t m = n / 2;
        // Adds 1 to j from the top bit downwards, clearing set bits until a clear one is found.
        // After the last index all bits are set, m reaches 0, and m >= 1 ends the loop.
        while (m >= 1 && m <= j) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    return x;
}

std::vector<CComplex> PlainRealTransform(const std::vector<double>& samples)
{
    // Even samples become real parts and odd samples imaginary parts, so n samples need a complex
    // transform of n / 2 points. The result has n / 2 + 1 lines.
    const std::size_t n = samples.size(), half = n / 2;
    std::vector<CComplex> z(half);
    for (std::size_t i = 0; i < half; ++i)
        z[i] = CComplex(samples[2 * i], samples[2 * i + 1]);
    z = PlainTransform(z, false);
    z.push_back(z[0]);
    const double phi = kTwoPi / double(n);
    const double cp = std::cos(phi), sp = std::sin(phi);
    // c and d are the sine and cosine of i × phi, starting at angle 0.
    double c = 0.0, d = 1.0;
    for (std::size_t i = 0; i <= n / 4; ++i) {
        const std::size_t k = half - i;
        // All four combinations are taken before either line is written, since both results need
        // the old z[i] and z[k].
        const double h = (z[i].RealRef() + z[k].RealRef()) / 2;
        const double cc = (z[k].RealRef() - z[i].RealRef()) / 2;
        const double f = (z[i].GetImag() + z[k].GetImag()) / 2;
        const double m = (z[i].GetImag() - z[k].GetImag()) / 2;
        z[i] = CComplex(c * cc + d * f + h, d * cc + m - c * f);
        z[k] = CComplex(h - d * f - c * cc, d * cc - m - c * f);
        // The new sine waits in nc because the cosine update on the next line still needs the old
        // c.
        const double nc = c * cp + d * sp;
        d = d * cp - c * sp;
        c = nc;
    }
    return z;
}

// The index of the first value whose bits differ, or -1.
long FirstDifference(const CComplex* got, const std::vector<CComplex>& expected)
{
    // Comparing bytes tells 0.0 from -0.0 and lets NaNs with the same bits match, where == would
    // do the opposite on both counts. The loop is bounded by expected, so got must point to at
    // least that many values.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&got[i], &expected[i], sizeof(CComplex)) != 0)
            return long(i);
    return -1;
}

} // namespace

// Requires identical bits, not closeness, from the raw transforms and from the vector methods. A
// change that merely reorders the arithmetic can therefore fail here.
TEST(Spectral, TransformsGiveTheDoublesOfTheirFormulas)
{
    const double inf = std::numeric_limits<double>::infinity();
    // One seeded generator feeds all the cases in turn, so adding or moving a case that draws
    // noise changes the inputs of those after it. The signed zero and infinity cases draw nothing.
    std::mt19937 rng(77);
    std::normal_distribution<double> noise(0.0, 1.0);
    struct Case {
        std::size_t n;
        const char* what;
    };
    // Naming Case in the first entry is enough to deduce the element type of the whole list.
    for (const Case c : {Case{4, "noise"},
                         {8, "noise"},
                         {64, "noise"},
                         {1024, "noise"},
                         {2048, "noise"},
                         {4096, "noise"},
                         {65536, "noise"},
                         {32, "signed zeros"},
                         {16, "infinities"},
                         {2048, "subnormals and huge values"}}) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.n));
        std::vector<double> re(c.n), im(c.n), samples(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            const std::string what = c.what;
            if (what == "signed zeros") {
                // Indices divisible by 3 get 0.0 here and the others -0.0; the imaginary part uses
                // 5 with the signs exchanged, so the sign pairings vary along the array.
                re[i] = i % 3 ? -0.0 : 0.0;
                im[i] = i % 5 ? 0.0 : -0.0;
            } else if (what == "infinities") {
                // Infinities of both signs sit at indices 3 and 9, with another in the imaginary
                // part at 5, so this case needs a length of at least 10 to contain them all.
                re[i] = i == 3 ? inf : i == 9 ? -inf : -0.0;
                im[i] = i == 5 ? inf : 0.0;
            } else if (what == "subnormals and huge values") {
                // Tiny and huge values alternate with period 2 here and period 3 below, so index 6
                // is huge in both parts and index 1 is tiny in both.
                re[i] = noise(rng) * (i % 2 ? 1e-310 : 1e300);
                im[i] = noise(rng) * (i % 3 ? 1e-315 : 1e305);
            } else {
                re[i] = noise(rng);
                im[i] = noise(rng);
            }
            // Drawing from re and im in turn carries the special patterns of both arrays into the
            // real transform.
            samples[i] = i % 2 ? im[i] : re[i];
        }
        std::vector<CComplex> z(c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            z[i] = CComplex(re[i], im[i]);
        for (const bool inverse : {false, true}) {
            // ComplexTransform works in place, so each direction starts from a fresh copy of z.
            std::vector<CComplex> got = z;
            spectral::ComplexTransform(got.data(), c.n, inverse);
            EXPECT_EQ(FirstDifference(got.data(), PlainTransform(z, inverse)), -1) << "inverse " << inverse;
        }
        std::vector<CComplex> lines(c.n / 2 + 1);
        spectral::RealTransform(samples.data(), c.n, lines.data());
        const std::vector<CComplex> expected = PlainRealTransform(samples);
        EXPECT_EQ(FirstDifference(lines.data(), expected), -1) << "real";

        // The vectors' transforms divide those values by the count.
        CZRDataVector spectrum(CAxisLinear(std::int32_t(c.n / 2 + 1), 0, 1, 1), 1);
        spectrum.RealFFT(Real(samples));
        std::vector<CComplex> scaled;
        // The divisor is the number of samples and not the number of lines: 4 samples give 3
        // lines, each divided by 4.
        for (const CComplex& line : expected)
            scaled.push_back(line / double(c.n));
        EXPECT_EQ(FirstDifference(spectrum.GetComplexValues(), scaled), -1) << "RealFFT";
        CZRDataVector full(CAxisLinear(std::int32_t(c.n), 0, 1, 1), 1);
        full.FFT(Complex(z));
        scaled.clear();
        for (const CComplex& value : PlainTransform(z, false))
            scaled.push_back(value / double(c.n));
        EXPECT_EQ(FirstDifference(full.GetComplexValues(), scaled), -1) << "FFT";
    }
}

// The inputs are small enough to work out by hand, and many of the results are exact in binary,
// which is why EXPECT_EQ can be used on them.
TEST(Spectral, SmallTransformsAndRotation)
{
    // A unit impulse transforms to 1 on all four lines, and the division by 4 leaves 0.25. The
    // inverse adds 4 × 0.25 = 1 at point 0 without dividing again.
    CZRDataVector x = Real({1, 0, 0, 0});
    CZRDataVector X(*x.GetAxis(), 0);
    X.FFT(x);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(X.GetComplex(i), CComplex(0.25, 0));
    CZRDataVector back(*x.GetAxis(), 1);
    back.InverseFFT(X);
    EXPECT_EQ(back.GetComplex(0), CComplex(1, 0));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(back.GetComplex(i), CComplex(0, 0));
    X.FFT(Real({1, 1, 1, 1}));
    EXPECT_EQ(X.GetComplex(0), CComplex(1, 0));
    EXPECT_EQ(X.GetComplex(2), CComplex(0, 0));
    EXPECT_EQ(X.GetStatus(), 0);

    CZRDataVector ones = Real(std::vector<double>(8, 1.0));
    // 8 real samples correspond to 8 / 2 + 1 = 5 lines.
    CZRDataVector lines(CAxisLinear(5, 0.0, 1.0, 1), 1);
    lines.RealFFT(ones);
    EXPECT_EQ(lines.GetComplex(0), CComplex(1, 0));
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(lines.GetComplex(i).Abs(), 0.0, 1e-16);
    CZRDataVector samples(*ones.GetAxis(), 1);
    samples.InverseRealFFT(lines);
    // The target was created with 1 as its second argument, yet it has to report real data once
    // the inverse real transform has filled it.
    EXPECT_FALSE(samples.IsComplex());
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(samples.GetAt(i), 1.0, 1e-15);

    CZRDataVector six = Real({1, 2, 3, 4, 5, 6});
    six.FFT(Real({1, 2, 3, 4, 5, 6}));
    // Six is not a power of two: the status records that, and the vector still keeps its six
    // points.
    EXPECT_EQ(six.GetStatus(), CZRData::kStatusTransformLength);
    EXPECT_EQ(six.GetCount(), 6);

    CZRDataVector r = Real({1, 2, 3, 4, 5});
    // false turns to the left, so the first two values move to the end.
    r.Rotate(false, 2);
    EXPECT_EQ(std::vector<double>(r.GetValues(), r.GetValues() + 5), (std::vector<double>{3, 4, 5, 1, 2}));
}

// Each step works on what the previous one left, so r has to be followed from top to bottom.
TEST(Spectral, RotateRightAndZeros)
{
    CZRDataVector r = Real({1, 2, 3, 4, 5});
    r.Rotate(true, 2);
    EXPECT_EQ(std::vector<double>(r.GetValues(), r.GetValues() + 5), (std::vector<double>{4, 5, 1, 2, 3}));
    // Turning {4, 5, 1, 2, 3} by 7 mod 5 = 2 places to the right gives {2, 3, 4, 5, 1}.
    r.Rotate(true, 7); // 7 places are 2
    EXPECT_EQ(r.GetAt(0), 2.0);
    ASSERT_TRUE(r.AppendZeros(3));
    EXPECT_EQ(r.GetCount(), 8);
    EXPECT_EQ(r.GetAt(7), 0.0);
    EXPECT_EQ(r.GetAxis()->GetCount(), 8);
    ASSERT_TRUE(r.AppendZeros(-5)); // a negative count takes points off the end
    EXPECT_EQ(std::vector<double>(r.GetValues(), r.GetValues() + 3), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(r.GetAxis()->GetCount(), 3);
    // Taking 4 points from 3 would leave a count of -1, so the call has to return false and change
    // nothing.
    EXPECT_FALSE(r.AppendZeros(-4));
    EXPECT_EQ(r.GetCount(), 3);
}

// Lengths that are not powers of two: the first N values are transformed, missing samples are 0, the
// vector keeps its count and nothing outside the arrays is touched.
TEST(Spectral, TransformLengthsOtherThanTheCount)
{
    const std::vector<double> five = {1, -2, 3, 0.5, 7};
    CZRDataVector X = Real(five);
    X.FFT(Real(five));
    EXPECT_EQ(X.GetStatus(), CZRData::kStatusTransformLength);
    ASSERT_EQ(X.GetCount(), 5);
    // The slice [:4] mirrors the shortened transform. NumPy's forward transform is not scaled,
    // hence the division by 4.
    const std::vector<double> expected =
        values_test::Numpy("(np.fft.fft(np.fromfile(sys.argv[1])[:4]) / 4).tofile(sys.argv[2])", five);
    std::vector<double> got = Interleaved(X);
    // Point 4 lies outside the transform of 4 and occupies doubles 8 and 9; both must be 0. The
    // resize below then drops them so the sizes match NumPy's 4 complex values.
    EXPECT_EQ(got[8], 0.0);
    EXPECT_EQ(got[9], 0.0);
    got.resize(8);
    ExpectAgreement(got, expected, "5 -> 4");

    const std::vector<double> six = {1, -2, 3, 0.5, 7, 2};
    // 5 lines belong to a transform of (5 - 1) × 2 = 8 points, so the six samples are completed by
    // two zeros, as rfft does when given the length 8.
    CZRDataVector lines(CAxisLinear(5, 0, 1, 1), 1);
    lines.RealFFT(Real(six));
    EXPECT_EQ(lines.GetStatus(), CZRData::kStatusTransformLength);
    ExpectAgreement(
        Interleaved(lines),
        values_test::Numpy("(np.fft.rfft(np.fromfile(sys.argv[1]), 8) / 8).tofile(sys.argv[2])", six),
        "6 -> 8 real");

    std::vector<double> eleven(11);
    for (int i = 0; i < 11; ++i)
        eleven[std::size_t(i)] = std::sin(0.7 * i) + i;
    CZRDataVector Y = Real(eleven);
    // NumPy's ifft divides by its length and InverseFFT does not, so the reference is multiplied
    // by 8. Points 8 to 10 are doubles 16 to 21 and must be 0.
    Y.InverseFFT(Real(eleven));
    got = Interleaved(Y);
    for (std::size_t i = 16; i < got.size(); ++i)
        EXPECT_EQ(got[i], 0.0);
    got.resize(16);
    ExpectAgreement(
        got,
        values_test::Numpy("(np.fft.ifft(np.fromfile(sys.argv[1])[:8]) * 8).tofile(sys.argv[2])", eleven),
        "11 -> 8 inverse");

    // A single value is transformed as {3, 0, 0, 0}, giving 3 / 4 = 0.75.
    CZRDataVector tiny = Real({3});
    tiny.FFT(Real({3}));
    EXPECT_EQ(tiny.GetComplex(0), CComplex(0.75, 0));
    EXPECT_EQ(tiny.GetStatus(), CZRData::kStatusTransformLength);
}

// One NumPy call per length computes all four references, which are then cut out of a single array
// by position.
TEST(Spectral, TransformsAgreeWithNumpyUpTo65536Points)
{
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (std::size_t n : {4u, 16u, 1024u, 65536u}) {
        std::vector<CComplex> z(n);
        std::vector<double> x(n), zi;
        for (std::size_t i = 0; i < n; ++i) {
            // The order in which the two arguments are drawn is unspecified, so compilers may
            // exchange the parts. The comparison does not depend on it, because zi is copied from
            // the stored z.
            z[i] = CComplex(noise(rng), noise(rng));
            // The product is formed from the left in double, so i / n is not an integer division.
            x[i] = std::sin(kTwoPi * 50.0 * i / n) * 3.0 + noise(rng);
            zi.push_back(z[i].RealRef());
            zi.push_back(z[i].GetImag());
        }
        // The script recovers n from the input length: 2n doubles of z, n of x and 2 extra. For n
        // = 4 that is 14 doubles, and (14 - 2) / 3 = 4.
        const std::vector<double> expected =
            values_test::Numpy("v = np.fromfile(sys.argv[1])\n"
                               "n = (len(v) - 2) // 3\n"
                               "z = v[:2 * n].view(np.complex128)\n"
                               "x = v[2 * n:3 * n]\n"
                               "np.concatenate([np.fft.fft(z) / n, np.fft.ifft(z) * n, np.fft.rfft(x) / n, "
                               "(np.fft.irfft(z[:n // 2 + 1], n) * n)"
                               ".astype(np.complex128)]).astype(np.complex128).tofile(sys.argv[2])",
                               [&] {
                                   std::vector<double> all = zi;
                                   all.insert(all.end(), x.begin(), x.end());
                                   // These two zeros are the 2 the script subtracts; its formula
                                   // for n and this layout have to change together.
                                   all.push_back(0);
                                   all.push_back(0);
                                   return all;
                               }());
        // Counts the doubles of fft (n), ifft (n), rfft (n / 2 + 1) and irfft (n), two for each
        // complex value: 30 for n = 4.
        ASSERT_EQ(expected.size(), 2 * (2 * n + n / 2 + 1 + n));
        const CZRDataVector zv = Complex(z), xv = Real(x);
        CZRDataVector f(*zv.GetAxis(), 1), inv(*zv.GetAxis(), 1),
            lines(CAxisLinear(std::int32_t(n / 2 + 1), 0, 1, 1), 1);
        f.FFT(zv);
        inv.InverseFFT(zv);
        lines.RealFFT(xv);
        // Offsets and counts are in complex values. For n = 4 the irfft part starts at 2 × 4 + 3 =
        // 11, which is double 22, and runs to the end at 30.
        auto slice = [&](std::size_t from, std::size_t count) {
            return std::vector<double>(expected.begin() + std::ptrdiff_t(2 * from),
                                       expected.begin() + std::ptrdiff_t(2 * (from + count)));
        };
        ExpectAgreement(Interleaved(f), slice(0, n), "fft");
        ExpectAgreement(Interleaved(inv), slice(n, n), "ifft");
        ExpectAgreement(Interleaved(lines), slice(2 * n, n / 2 + 1), "rfft");
        // The first n / 2 + 1 values of z serve as a half spectrum. Its end lines have noise in
        // their imaginary parts, which irfft ignores, so agreement requires that InverseRealFFT
        // give them no effect either.
        CZRDataVector firstLines(CAxisLinear(std::int32_t(n / 2 + 1), 0, 1, 1), z.data());
        CZRDataVector samples(*xv.GetAxis(), 0);
        samples.InverseRealFFT(firstLines);
        ExpectAgreement(Interleaved(samples), slice(2 * n + n / 2 + 1, n), "irfft");

        // Each inverse restores its input (the twiddles turned by repeated multiplication drift by about
        // 1e-12 over 32,768 turns, and a round trip meets that drift twice).
        CZRDataVector restored(*zv.GetAxis(), 1);
        restored.InverseFFT(f);
        ExpectAgreement(Interleaved(restored), zi, "ifft(fft)", 1e-11);
        restored.InverseRealFFT(lines);
        // The restored samples are read through Interleaved, so each real sample is paired with an
        // expected imaginary part of 0.
        std::vector<double> xi;
        for (double s : x) {
            xi.push_back(s);
            xi.push_back(0.0);
        }
        ExpectAgreement(Interleaved(restored), xi, "irfft(rfft)", 1e-11);
    }
}

// Uses cosines with a whole number of periods, so each spectrum has energy on a few known lines
// and the others must be close to 0.
TEST(Spectral, SpectraHilbertAndAnalytic)
{
    std::vector<double> x(16);
    for (int m = 0; m < 16; ++m)
        x[std::size_t(m)] = 1 + 4 * std::cos(kTwoPi * 3 * m / 16);
    const CZRDataVector src = Real(x);
    CZRDataVector oneSided(CAxisLinear(9, 0, 1, 1), 1);
    oneSided.SetSpectrum(false, src);
    EXPECT_NEAR(oneSided.GetAt(0), 1.0, 1e-14);
    EXPECT_NEAR(oneSided.GetAt(3), 4.0, 1e-14);
    EXPECT_NEAR(oneSided.GetComplex(5).Abs(), 0.0, 1e-14);
    CZRDataVector twoSided(*src.GetAxis(), 1);
    twoSided.SetSpectrum(true, src);
    EXPECT_NEAR(twoSided.GetAt(5), 2.0, 1e-14);
    EXPECT_NEAR(twoSided.GetAt(8), 1.0, 1e-14);
    EXPECT_NEAR(twoSided.GetAt(11), 2.0, 1e-14);
    EXPECT_NEAR(twoSided.GetComplex(9).Abs(), 0.0, 1e-14);

    CZRDataVector power(CAxisLinear(9, 0, 1, 1), 1);
    power.SetPowerSpectrum(false, src); // 2|X| on every line, line 0 too
    EXPECT_NEAR(power.GetAt(0), 2.0, 1e-14);
    EXPECT_NEAR(power.GetAt(3), 4.0, 1e-14);
    EXPECT_TRUE(power.IsComplex());
    // Here the expected values are the squares of the two-sided magnitudes: 1 at index 8 and 2² =
    // 4 at index 11.
    CZRDataVector power2(*src.GetAxis(), 1);
    power2.SetPowerSpectrum(true, src);
    EXPECT_NEAR(power2.GetAt(8), 1.0, 1e-14);
    EXPECT_NEAR(power2.GetAt(11), 4.0, 1e-14);

    std::vector<double> cosine(64), constant(64, 2.5);
    for (int m = 0; m < 64; ++m)
        cosine[std::size_t(m)] = std::cos(kTwoPi * 5 * m / 64);
    CZRDataVector h(CAxisLinear(64, 0, 1, 2), 0);
    h.SetHilbert(Real(cosine));
    for (int m = 0; m < 64; ++m)
        ASSERT_NEAR(h.GetAt(m), std::sin(kTwoPi * 5 * m / 64), 1e-13) << m;
    h.SetHilbert(Real(constant));
    for (int m = 0; m < 64; ++m)
        ASSERT_NEAR(h.GetAt(m), 0.0, 1e-14) << m;
    CZRDataVector analytic(CAxisLinear(64, 0, 1, 2), 0);
    analytic.SetAnalytic(Real(cosine));
    // The analytic signal keeps the input as its real part and holds the Hilbert transform as its
    // imaginary part; at sample 3 the phase is 5 × 3 = 15 sixty-fourths of a turn.
    EXPECT_NEAR(analytic.GetComplex(3).RealRef(), cosine[3], 1e-15);
    EXPECT_NEAR(analytic.GetComplex(3).GetImag(), std::sin(kTwoPi * 15 / 64), 1e-13);

    CZRDataVector minusJ = Real({2});
    minusJ.MultiplyByMinusJ();
    EXPECT_EQ(minusJ.GetComplex(0), CComplex(0, -2));
}

// Checks the curves at the frequencies of a table axis, then the powers of ω. Frequency weighting
// accumulates in its target, whereas the ω methods start again from the spectrum they are given.
TEST(Spectral, WeightingCurvesAndOmega)
{
    const double f[] = {0, 100, 1000, 10000, 20.6};
    const CZRDataVector src(CAxisTable(5, f, 1), 0);
    CZRDataVector a(*src.GetAxis(), 0), c(*src.GetAxis(), 1);
    a.SetWeightingA(src);
    // At 0 Hz the A curve has to give a tiny positive number rather than 0.
    EXPECT_NEAR(a.GetAt(0), 3.7e-16, 0.2e-16);
    EXPECT_NEAR(a.GetAt(1), 0.1103, 1e-4);
    // Both curves must give exactly 1 at 1000 Hz.
    EXPECT_EQ(a.GetAt(2), 1.0);
    EXPECT_NEAR(a.GetAt(3), 0.7509, 1e-4);
    EXPECT_NEAR(20 * std::log10(a.GetAt(3)), -2.49, 0.01);
    c.SetWeightingC(src);
    EXPECT_EQ(c.GetComplex(2), CComplex(1, 0));
    EXPECT_NEAR(c.GetAt(4), 0.5036, 1e-4);

    CZRDataVector weighted = Real({1, 1, 1, 1, 1});
    weighted.ApplyFrequencyWeighting(2, 0, src, nullptr);
    EXPECT_NEAR(weighted.GetAt(3), 0.7509 * 0.7509, 1e-3);
    // The vector already holds A² from the call before; applying the power -1 to it leaves A,
    // which is what the next line compares.
    weighted.ApplyFrequencyWeighting(-1, 0, src, nullptr);
    EXPECT_NEAR(weighted.GetAt(3), a.GetAt(3), 1e-15);
    weighted.ApplyFrequencyWeighting(1, 3, src, &c);
    EXPECT_TRUE(weighted.IsComplex());

    const double hz[] = {0, 10, 20};
    const CZRDataVector spectrum(CAxisTable(3, hz, 1), std::vector<double>{5, 6, 7}.data());
    CZRDataVector omega = Real({5, 6, 7});
    // With false, point 0 keeps its 5, since ω is 0 there and a negative power would divide by it.
    // With true, the later call includes the point and gives 5 × 0 = 0.
    omega.ApplyOmega(-1, false, spectrum);
    EXPECT_EQ(omega.GetAt(0), 5.0);
    EXPECT_EQ(omega.GetAt(1), 6 / (kTwoPi * 10));
    omega.ApplyOmega(1, true, spectrum);
    EXPECT_EQ(omega.GetAt(0), 0.0);
    CZRDataVector jomega(*spectrum.GetAxis(), 1);
    // (jω)² is -ω², so the result is real and negative. The next call yields -6j / ω at point 1,
    // which shows that it reads the spectrum again and not the product stored here.
    jomega.ApplyJOmega(2, true, spectrum);
    EXPECT_NEAR(jomega.GetAt(2), -7 * (kTwoPi * 20) * (kTwoPi * 20), 1e-9);
    EXPECT_NEAR(jomega.GetImag(2), 0.0, 1e-9);
    jomega.ApplyJOmega(-1, false, spectrum);
    EXPECT_EQ(jomega.GetComplex(0), CComplex(0, 0)); // point 0 kept from the previous step
    EXPECT_NEAR(jomega.GetImag(1), -6 / (kTwoPi * 10), 1e-15);
}

// Both ends of a range are included: elements 2 to 4 of the first vector are 4, 4, 2, with maximum
// 4 and sum 10. Each vector in the set supplies one point of the target.
TEST(Spectral, RangeStatisticsAndMagnitudePhase)
{
    CZRDataSet set(CAxisLinear(2, 0, 1, 2));
    set.SetAt(0, std::make_unique<CZRDataVector>(Real({9, 1, 4, 4, 2, 8})));
    set.SetAt(1, std::make_unique<CZRDataVector>(Real({0, -1, -3, -2, -5, 0})));
    CZRDataVector target = Real({-1, -1});
    target.SetRangeMaximum(2, 4, set);
    EXPECT_EQ(target.GetAt(0), 4.0);
    // All three values in this range are negative, so a maximum that started from 0 would give 0
    // instead of -2.
    EXPECT_EQ(target.GetAt(1), -2.0);
    target.SetRangeSum(2, 4, set);
    EXPECT_EQ(target.GetAt(0), 10.0);
    target.SetRangeMean(2, 4, set);
    EXPECT_EQ(target.GetAt(1), -10.0 / 3);
    target.SetRangeMean(2, 9, set); // beyond the elements: unchanged
    EXPECT_EQ(target.GetAt(1), -10.0 / 3);

    CZRDataSet complexSet(CAxisLinear(1, 0, 1, 2));
    complexSet.SetAt(0, std::make_unique<CZRDataVector>(Complex({{1, 1}, {0, -3}, {2, 0}})));
    CZRDataVector complexTarget(*complexSet.GetAxis(), 1);
    // Complex elements are ranked by magnitude, and the magnitude is what gets stored: 0 - 3i wins
    // over 2 and gives 3.
    complexTarget.SetRangeMaximum(0, 2, complexSet);
    EXPECT_EQ(complexTarget.GetComplex(0), CComplex(3, 0));
    complexTarget.SetRangeMaximum(2, 2, complexSet);
    EXPECT_EQ(complexTarget.GetComplex(0), CComplex(2, 0));

    CZRDataVector polar = Real({0, 0});
    // The phase vector supplies just a direction: 5i is reduced to i and scaled by 2. The third
    // magnitude has no partner, so it is dropped and the status says the lengths were cut.
    polar.SetMagnitudePhase(Real({2, 3, 4}), Complex({{0, 5}, {-1, 0}}));
    EXPECT_EQ(polar.GetStatus(), CZRData::kStatusLengthsCut);
    EXPECT_EQ(polar.GetComplex(0), CComplex(0, 2));
    EXPECT_EQ(polar.GetComplex(1), CComplex(-3, 0));
}

// Most checks use point 1, where g11 = 4, g22 = 8 and g12 = 3 - 4i has magnitude 5.
TEST(Spectral, TwoChannelAndIntensityFormulas)
{
    const double hz[] = {0, 100, 200};
    const CAxisTable axis(3, hz, 1);
    const CZRDataVector g11(axis, std::vector<double>{1, 4, 9}.data());
    const CZRDataVector g22(axis, std::vector<double>{2, 8, 2}.data());
    const CZRDataVector g12(axis, std::vector<CComplex>{{1, 1}, {3, -4}, {0, 2}}.data());

    CZRDataVector coherence(axis, 0);
    coherence.SetCoherence(g11, g22, g12);
    EXPECT_FALSE(coherence.IsComplex());
    // 25 / (4 × 8) = 0.78125. The noise and coherent powers below split g22 by this share into
    // 1.75 and 6.25, which add up to 8 again.
    EXPECT_NEAR(coherence.GetAt(1), 25.0 / 4 / 8, 1e-15);
    CZRDataVector snr(axis, 0);
    snr.SetSignalToNoise(g11, g22, g12);
    // Point 0 has coherence 2 / (1 × 2) = 1, where c / (1 - c) has no finite value; point 1 gives
    // about 3.57.
    const double c1 = coherence.GetAt(1);
    EXPECT_NEAR(snr.GetAt(1), c1 / (1 - c1), 1e-14);
    CZRDataVector noise(axis, 0);
    noise.SetNoisePower(g11, g22, g12);
    EXPECT_NEAR(noise.GetAt(1), (1 - c1) * 8, 1e-14);
    CZRDataVector coherent(axis, 0);
    coherent.SetCoherentPower(g11, g22, g12);
    EXPECT_NEAR(coherent.GetAt(1), c1 * 8, 1e-14);

    CZRDataVector h(axis, 1);
    h.SetResponseMagnitudePhase(g11, g22, g12);
    // The magnitude is sqrt(g22 / g11) and the direction is that of g12, here about 0.849 -
    // 1.131i. The inverse below is the reciprocal of this.
    const CComplex expected = CComplex(3, -4) * std::sqrt(8.0 / 4.0) / 5.0;
    EXPECT_NEAR(h.GetComplex(1).RealRef(), expected.RealRef(), 1e-14);
    EXPECT_NEAR(h.GetComplex(1).GetImag(), expected.GetImag(), 1e-14);
    CZRDataVector inverse(axis, 1);
    inverse.SetInverseResponseMagnitudePhase(g11, g22, g12);
    const CComplex inv = 5.0 * std::sqrt(4.0 / 8.0) / CComplex(3, -4);
    EXPECT_NEAR(inverse.GetComplex(1).RealRef(), inv.RealRef(), 1e-14);

    // The noise forms exactly as written: F = g11 s² - g22, (sqrt(F² + 4 s² |g12|) + g22 - s²) / 2 / g12.
    CZRDataVector noisy(axis, 1);
    noisy.SetResponseWithNoiseRatio(g11, g22, g12, 2.0);
    // With s = 2, F is 4 × 4 - 8 = 8, the root is sqrt(64 + 80) = 12, and (12 + 8 - 4) / 2 = 8.
    // Divided by 3 - 4i this gives 0.96 + 1.28i.
    const double F = 4 * 4 - 8;
    const CComplex n1 = (std::sqrt(F * F + 4 * 4 * 5.0) + 8 - 4) * 0.5 / CComplex(3, -4);
    EXPECT_NEAR(noisy.GetComplex(1).RealRef(), n1.RealRef(), 1e-14);
    EXPECT_NEAR(noisy.GetComplex(1).GetImag(), n1.GetImag(), 1e-14);
    CZRDataVector noisyVector(axis, 1);
    // A vector holding 2 at each point must give the same result as the single ratio 2.
    noisyVector.SetResponseWithNoise(g11, g22, g12, CZRDataVector(axis, std::vector<double>{2, 2, 2}.data()));
    EXPECT_NEAR(noisyVector.GetComplex(1).RealRef(), n1.RealRef(), 1e-14);
    CZRDataVector inverseNoisy(axis, 1);
    inverseNoisy.SetInverseResponseWithNoiseRatio(g11, g22, g12, 2.0);
    // The reciprocal of the form above: 2 × (3 - 4i) / 16 = 0.375 - 0.5i.
    const CComplex in1 = 2.0 * CComplex(3, -4) / (std::sqrt(F * F + 4 * 4 * 5.0) + 8 - 4);
    EXPECT_NEAR(inverseNoisy.GetComplex(1).RealRef(), in1.RealRef(), 1e-14);

    CZRDataVector product(axis, 0), quotient(axis, 0), ratio(axis, 0);
    product.SetProduct(g11, g22);
    EXPECT_TRUE(product.IsComplex());
    EXPECT_EQ(product.GetAt(1), 32.0);
    // Quotient and ratio take the same arguments but divide in opposite directions: SetQuotient
    // gives g22 / g11 = 2, SetRatio gives g11 / g22 = 0.5. SetRatio produces complex data unless
    // its last argument is false.
    quotient.SetQuotient(g11, g22);
    EXPECT_EQ(quotient.GetAt(1), 2.0);
    EXPECT_FALSE(quotient.IsComplex());
    ratio.SetRatio(g11, g22);
    EXPECT_EQ(ratio.GetComplex(1), CComplex(0.5, 0));
    ratio.SetRatio(g11, g22, false);
    EXPECT_FALSE(ratio.IsComplex());

    const double rho = 1.2, d = 0.012;
    CZRDataVector p2(axis, 0);
    p2.SetPressureSquared(g11, g22, g12);
    // The two auto terms and twice the real part of the cross term, divided by 4: (4 + 8 + 6) / 4
    // = 4.5.
    EXPECT_EQ(p2.GetAt(1), (4 + 8 + 2 * 3.0) * 0.25);
    CZRDataVector intensity(axis, 0);
    intensity.SetIntensity(rho, d, g12);
    // The formula divides by frequency, so the 0 Hz point is given DBL_MIN, the smallest positive
    // normal double, in place of a quotient. The two methods after this one follow the same rule.
    EXPECT_EQ(intensity.GetAt(0), DBL_MIN);
    EXPECT_EQ(intensity.GetAt(1), -4.0 / (-rho * d * kTwoPi * 100));
    CZRDataVector difference(axis, 0);
    difference.SetIntensityDifference(rho, d, g11, g22);
    EXPECT_EQ(difference.GetAt(0), DBL_MIN);
    EXPECT_EQ(difference.GetAt(2), (9.0 - 2.0) / (rho * d * 12.566370614359172 * 200));
    CZRDataVector velocity(axis, 0);
    velocity.SetVelocitySquared(rho, d, g11, g22, g12);
    EXPECT_EQ(velocity.GetAt(0), DBL_MIN);
    // EXPECT_EQ allows no rounding difference, so the grouping of the factors is part of the
    // expectation. The numerator is 4 × 8 - 2 × 3 = 26.
    EXPECT_EQ(velocity.GetAt(1),
              (32.0 - 2 * 3.0) / (157.91367041742973 * (rho * rho) * (d * d) * (100.0 * 100.0)));
    // At point 2 the numerator becomes 9 × 2 - 2 × 100 = -182, which forces the DBL_MIN result at
    // a frequency other than 0.
    const CZRDataVector large(axis, std::vector<CComplex>{{0, 0}, {100, 0}, {100, 0}}.data());
    velocity.SetVelocitySquared(rho, d, g11, g22, large);
    EXPECT_EQ(velocity.GetAt(2), DBL_MIN); // not greater than 0
}

// Point 1 of the source is 3 + 4i, with power 25, and the source axis has a step of 2, which
// enters the density formulas.
TEST(Spectral, DensityPaddingCorrelationAndCepstrum)
{
    const CZRDataVector src(CAxisLinear(3, 0.0, 2.0, 1),
                            std::vector<CComplex>{{1, 1}, {3, 4}, {0, 2}}.data());
    CZRDataVector density(*src.GetAxis(), 0);
    density.SetDensity(1.5, src);
    EXPECT_EQ(density.GetAt(0), 2.0); // the power
    EXPECT_EQ(density.GetAt(1), 25.0 / (1.5 * 2.0));
    // The last argument, 7, takes part when the flag is true and not when it is false: 12 / 8 =
    // 1.5 against 84 / 4 = 21.
    density.SetScaledDensity(false, 2.0, 3.0, src, 7.0);
    EXPECT_EQ(density.GetAt(2), 4.0 * 3.0 / (2.0 * (2.0 * 2.0)));
    density.SetScaledDensity(true, 2.0, 3.0, src, 7.0);
    EXPECT_EQ(density.GetAt(2), 4.0 * 3.0 * 7.0 / (2.0 * 2.0));

    // e = (1 - 2/4) × 8 = 4 values kept, 4 zeros, then 8 / 4 = 2 places to the left.
    CZRDataVector padded = Real({1, 2, 3, 4, 5, 6, 7, 8});
    padded.PadForRatio(4.0);
    EXPECT_EQ(std::vector<double>(padded.GetValues(), padded.GetValues() + 8),
              (std::vector<double>{3, 4, 0, 0, 0, 0, 1, 2}));
    // Below a ratio of 2: e = (1 - 2/1.6) × 8 = -2, so 10 points and back to 8, then 5 places left.
    CZRDataVector grown = Real({1, 2, 3, 4, 5, 6, 7, 8});
    grown.PadForRatio(1.6);
    EXPECT_EQ(std::vector<double>(grown.GetValues(), grown.GetValues() + 8),
              (std::vector<double>{6, 7, 8, 1, 2, 3, 4, 5}));
    // A ratio of 0 cannot be divided by, and 1e-12 would ask for about 1.6e13 extra points, beyond
    // a 32-bit count. The vector keeps the 8 values left by the previous call, starting with 6.
    for (double refused : {0.0, -1.0, 1e-12}) {
        grown.PadForRatio(refused);
        EXPECT_EQ(grown.GetCount(), 8) << refused;
        EXPECT_EQ(grown.GetAt(0), 6.0) << refused;
    }

    std::vector<double> x(16);
    for (int m = 0; m < 16; ++m)
        x[std::size_t(m)] = std::sin(kTwoPi * 2 * m / 16) + 0.25 * m;
    CZRDataVector X(CAxisLinear(16, 0.0, 1.0, 1), 1), conjX(CAxisLinear(16, 0.0, 1.0, 1), 1);
    X.FFT(Real(x));
    conjX.Assign(X);
    conjX.Conjugate();
    CZRDataVector correlation(CAxisLinear(16, 0.0, 1.0, 2), 1);
    // A spectrum correlated with its own conjugate is an autocorrelation, so the normalised value
    // at zero shift has magnitude 1.
    correlation.SetCorrelation(false, 0.0, X, conjX);
    EXPECT_EQ(correlation.GetCount(), 16);
    EXPECT_NEAR(correlation.GetComplex(0).Abs(), 1.0, 1e-15);

    const CZRDataVector tens(CAxisLinear(8, 0.0, 1.0, 1), std::vector<double>(8, 10.0).data());
    const CZRDataVector ones(CAxisLinear(8, 0.0, 1.0, 1), std::vector<double>(8, 1.0).data());
    CZRDataVector cepstrum(CAxisLinear(8, 0.0, 1.0, 2), 1);
    // Both inputs are constant over all 8 lines, so the transform gathers everything at point 0,
    // the point checked here.
    cepstrum.SetCepstrum(false, 0.0, tens, ones);
    EXPECT_EQ(cepstrum.GetCount(), 8);
    EXPECT_NEAR(cepstrum.GetAt(0), 10.0, 1e-13);
    EXPECT_NEAR(cepstrum.GetImag(0), 0.0, 1e-13);
}

// The cross-correlation is the inverse transform of the extended c × w × count, scaled by the two
// inverse-transformed auto terms at 0 and rotated to the right by half its count.
TEST(Spectral, CrossCorrelationTransformsItsCrossTermOnce)
{
    const CZRDataVector a = Complex({{4, 0}, {2, 0}, {1, 0}, {3, 0}});
    const CZRDataVector b = Complex({{2, 0}, {5, 0}, {1, 0}, {1, 0}});
    const CZRDataVector c = Complex({{1, 2}, {0, -1}, {3, 1}, {2, 0}});
    const CZRDataVector w = Complex({{1, 0}, {0.5, 0}, {0.25, 0}, {0.5, 0}});
    for (const bool padded : {false, true}) {
        SCOPED_TRACE(padded ? "padded" : "doubled");
        // The Part's steps, one by one.
        CZRDataVector p(a), q(b), v(c);
        p.Multiply(w);
        q.Multiply(w);
        v.Multiply(w);
        // The factor is the count before extension; in the doubled case the count is 8 after the
        // loop below.
        v.Multiply(4.0);
        for (CZRDataVector* x : {&p, &q, &v}) {
            // Padding 4 values with ratio 4 keeps (1 - 2/4) × 4 = 2 of them, adds 2 zeros and
            // turns 1 place left, so the count stays 4. The other branch doubles it to 8.
            if (padded)
                x->PadForRatio(4.0);
            else
                x->AppendZeros(x->GetCount());
            // The source is a separate copy, so the transform does not read from the vector it is
            // filling.
            x->InverseFFT(CZRDataVector(*x));
        }
        // Point 0 of an unscaled inverse is the sum of the inputs. In the doubled case these are 4
        // + 1 + 0.25 + 1.5 = 6.75 and 2 + 2.5 + 0.25 + 0.5 = 5.25, so the scale is about 5.95.
        const double scale = Sqrt(p.GetComplex(0) * q.GetComplex(0)).Abs();
        v.Divide(scale);
        // Moves zero shift from the start to the middle, index 4 of 8 or 2 of 4.
        v.Rotate(true, v.GetCount() / 2);

        // The target starts with 4 points and has to take the extended count itself, so the size
        // is asserted before any point is compared.
        CZRDataVector target = Complex({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
        target.SetCrossCorrelation(padded, 4.0, a, b, c, w);
        ASSERT_EQ(target.GetCount(), v.GetCount());
        for (std::int32_t i = 0; i < v.GetCount(); ++i) {
            EXPECT_NEAR(target.GetAt(i), v.GetAt(i), 1e-12) << i;
            EXPECT_NEAR(target.GetImag(i), v.GetImag(i), 1e-12) << i;
        }
    }
}
