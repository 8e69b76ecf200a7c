/*
 * Checks complex numbers and the vectors built on them, from single operations up to phase
 * unwrapping. Expected values come from three places: small numbers worked by hand, numpy scripts
 * run through values_test::Numpy, and a slow reference walk kept here. Test data passes through
 * the two Vector builders, whose element type decides whether a vector starts out real or complex.
 * The vector tests mostly change one object step by step, so a check often depends on the calls
 * above it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "numpy_helper.h"
#include "values/complex.h"
#include "values/zr_data_vector.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The tolerance is relative to the modulus of the expected value once that exceeds 1, and absolute
// below it. Both parts share one scale, so a tiny part beside a large one is not held to its own
// relative precision. For an expected 3+4i and 1e-12, each part may be off by 5e-12.
void ExpectNear(const CComplex& got, double re, double im, double tolerance, const std::string& what = {})
{
    const double scale = std::max(1.0, std::hypot(re, im));
    EXPECT_NEAR(got.RealRef(), re, tolerance * scale) << what;
    EXPECT_NEAR(got.GetImag(), im, tolerance * scale) << what;
}

// The count handed to the axis is taken from the same list as the data pointer, so the two always
// agree. Callers spell out the element type of the list, because the overloads differ only in that
// and a bare brace list could fit either.
CZRDataVector Vector(const std::vector<CComplex>& values)
{
    return CZRDataVector(CAxisLinear(std::int32_t(values.size()), 0.0, 1.0, 1), values.data());
}

CZRDataVector Vector(const std::vector<double>& values)
{
    return CZRDataVector(CAxisLinear(std::int32_t(values.size()), 0.0, 1.0, 1), values.data());
}

} // namespace

TEST(Complex, ArithmeticExamples)
{
    EXPECT_EQ(CComplex(1, 2) * CComplex(3, 4), CComplex(-5, 10));
    // (1+2i)(3-4i) / 25 = (11+2i) / 25, which has no exact binary form, hence the tolerance here
    // and the exact comparisons around it.
    ExpectNear(CComplex(1, 2) / CComplex(3, 4), 0.44, 0.08, 1e-15);
    EXPECT_EQ(2.0 / CComplex(0, 1), CComplex(0, -2));
    EXPECT_EQ(5.0 - CComplex(1, 2), CComplex(4, -2));
    EXPECT_EQ(CComplex(1, 2) - 5.0, CComplex(-4, 2));
    EXPECT_EQ(-CComplex(1, 2), CComplex(-1, -2));
    EXPECT_EQ(CComplex(1, 2).Conjugate(), CComplex(1, -2));
    CComplex z(1, 2);
    z += 1.0;
    EXPECT_EQ(z, CComplex(2, 2));
    z *= 2.0;
    EXPECT_EQ(z, CComplex(4, 4));
    z /= CComplex(0, 1);
    EXPECT_EQ(z, CComplex(4, -4));
    EXPECT_EQ(CComplex(3, 4).Abs(), 5.0);
    EXPECT_EQ(CComplex(0, 0).Arg(), 0.0);
    // std::atan2(-0.0, -0.0) is -π, so an Arg that merely forwarded to it would fail here. Zero
    // has the angle 0 whatever the signs of its parts.
    EXPECT_EQ(CComplex(-0.0, -0.0).Arg(), 0.0);
    EXPECT_EQ(CComplex(-1, 0).Arg(), kPi);
    // The imaginary part is the plain angle in radians. The mathematical log10 would scale it by
    // log10(e) and give about 0.68 instead of π/2.
    ExpectNear(Log10(CComplex(0, 10)), 1.0, kPi / 2, 1e-15);
    ExpectNear(Sqrt(CComplex(-4, 0)), 0.0, 2.0, 1e-15);
    // Division by zero gives the processor's infinities and not-a-numbers.
    EXPECT_TRUE(std::isnan((CComplex(1, 1) / CComplex(0, 0)).RealRef()));
}

TEST(Complex, ElementaryFunctionsAgreeWithNumpy)
{
    // The points avoid the poles of cot and coth at 0. Two of them have a negative real part, one
    // above and one below the real axis, so the branch chosen by the logarithm and the square root
    // is tested on both sides.
    const std::vector<CComplex> zs = {{0.5, 0.25},  {-1.5, 0.75}, {2.0, -1.0},
                                      {-0.3, -2.2}, {3.0, 0.1},   {0.0, 1.2}};
    std::vector<double> input;
    for (const CComplex& z : zs) {
        input.push_back(z.RealRef());
        input.push_back(z.GetImag());
    }
    // The script views the flat list of real and imaginary parts as complex numbers and returns
    // one block of six results per function. The block order must stay that of functions[] below.
    // log10 is written out because np.log10 would scale the angle as well.
    const std::vector<double> expected = values_test::Numpy(
        "z = np.fromfile(sys.argv[1]).view(np.complex128)\n"
        "r = [np.exp(z), np.log(z), np.log10(abs(z)) + 1j * np.angle(z), np.sqrt(z), np.cos(z), np.sin(z),\n"
        "     np.tan(z), 1 / np.tan(z), np.cosh(z), np.sinh(z), np.tanh(z), 1 / np.tanh(z)]\n"
        "np.concatenate(r).astype(np.complex128).tofile(sys.argv[2])",
        input);
    CComplex (*const functions[])(const CComplex&) = {Exp, Ln,  Log10, Sqrt, Cos,  Sin,
                                                      Tan, Cot, Cosh,  Sinh, Tanh, Coth};
    const char* names[] = {"exp", "ln",  "log10", "sqrt", "cos",  "sin",
                           "tan", "cot", "cosh",  "sinh", "tanh", "coth"};
    // Two doubles for each of 6 points and 12 functions make 144. The loop indexes without a
    // check, so a result of another size has to stop the test here.
    ASSERT_EQ(expected.size(), 2 * zs.size() * 12);
    std::size_t k = 0;
    for (int f = 0; f < 12; ++f)
        for (const CComplex& z : zs) {
            ExpectNear(functions[f](z), expected[k], expected[k + 1], 1e-12, names[f]);
            k += 2;
        }

    // The same functions of real vectors, with |cot x| and |coth x|.
    const std::vector<double> xs = {0.3, 1.1, 2.0, 2.7};
    const std::vector<double> real =
        values_test::Numpy("x = np.fromfile(sys.argv[1])\n"
                           "r = [np.sqrt(x), np.exp(x), np.log(x), np.log10(x), np.cos(x), np.sin(x), "
                           "np.tan(x), abs(1 / np.tan(x)),\n"
                           "     np.cosh(x), np.sinh(x), np.tanh(x), abs(1 / np.tanh(x))]\n"
                           "np.concatenate(r).tofile(sys.argv[2])",
                           xs);
    // Setter f is compared with block f of the script's output, so this order must follow the list
    // r above. With four inputs, SetTan (f = 6) of xs[2] is compared with real[26].
    void (CZRDataVector::*const setters[])(const CZRDataVector&) = {
        &CZRDataVector::SetSqrt, &CZRDataVector::SetExp,  &CZRDataVector::SetLn,   &CZRDataVector::SetLog10,
        &CZRDataVector::SetCos,  &CZRDataVector::SetSin,  &CZRDataVector::SetTan,  &CZRDataVector::SetCot,
        &CZRDataVector::SetCosh, &CZRDataVector::SetSinh, &CZRDataVector::SetTanh, &CZRDataVector::SetCoth};
    const CZRDataVector src = Vector(xs);
    ASSERT_EQ(real.size(), 12 * xs.size());
    for (int f = 0; f < 12; ++f) {
        CZRDataVector target(*src.GetAxis(), 0);
        (target.*setters[f])(src);
        EXPECT_FALSE(target.IsComplex());
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(target.GetAt(std::int32_t(i)), real[f * xs.size() + i],
                        1e-12 * std::max(1.0, std::fabs(real[f * xs.size() + i])))
                << names[f] << " " << xs[i];
    }
    // 1 / tan(2.0) is about -0.4577, so the positive number expected here pins the absolute value
    // without relying on the script.
    CZRDataVector cot(*src.GetAxis(), 0);
    cot.SetCot(src);
    EXPECT_NEAR(cot.GetAt(2), 0.4577, 1e-4);
}

TEST(VectorAlgebra, OperandsPromote)
{
    // A real target turns complex in place when its operand is complex: {1, 2} times {i, i} gives
    // {i, 2i}.
    CZRDataVector real = Vector(std::vector<double>{1, 2});
    real.Multiply(Vector(std::vector<CComplex>{{0, 1}, {0, 1}}));
    ASSERT_TRUE(real.IsComplex());
    EXPECT_EQ(real.GetComplex(0), CComplex(0, 1));
    EXPECT_EQ(real.GetComplex(1), CComplex(0, 2));

    CZRDataVector z = Vector(std::vector<CComplex>{{1, 1}});
    // A real scalar or vector acts on a complex target without making it real. Adding and
    // subtracting touch the real part alone, while multiplying and dividing scale both: 1+i, 3+i,
    // 6+2i, 5+2i, 2.5+i.
    z.Add(2.0);
    EXPECT_EQ(z.GetComplex(0), CComplex(3, 1));
    z.Multiply(2.0);
    EXPECT_EQ(z.GetComplex(0), CComplex(6, 2));
    z.Subtract(Vector(std::vector<double>{1}));
    EXPECT_EQ(z.GetComplex(0), CComplex(5, 2));
    z.Divide(Vector(std::vector<double>{2}));
    EXPECT_EQ(z.GetComplex(0), CComplex(2.5, 1));
    EXPECT_TRUE(z.IsComplex());

    CZRDataVector x = Vector(std::vector<double>{6, -8});
    x.Divide(Vector(std::vector<double>{2, 4}));
    x.Add(1.0);
    EXPECT_FALSE(x.IsComplex());
    EXPECT_EQ(x.GetAt(0), 4.0);
    EXPECT_EQ(x.GetAt(1), -1.0);
    x.Negate();
    EXPECT_EQ(x.GetAt(0), -4.0);
    x.MakeAbsolute();
    EXPECT_EQ(x.GetAt(0), 4.0);

    // Taking the absolute value of a complex vector keeps it complex: the modulus goes into the
    // real part and the imaginary part becomes 0.
    CZRDataVector a = Vector(std::vector<CComplex>{{3, 4}, {0, -2}});
    a.MakeAbsolute();
    EXPECT_TRUE(a.IsComplex());
    EXPECT_EQ(a.GetComplex(0), CComplex(5, 0));
    EXPECT_EQ(a.GetComplex(1), CComplex(2, 0));
}

TEST(VectorAlgebra, AssignPartsAndShorterOperands)
{
    CZRDataVector src = Vector(std::vector<CComplex>{{3, 4}, {-1, 0}, {0, 2}});
    src.SetStringAttribute("KEY_Title", "G12");
    src.SetTimeStamp(CZRTime(1000, 5));
    // The target's axis starts at 100.0 and the source's at 0.0. Assign brings over the values,
    // their complex kind, the time stamp and the attribute, but the target keeps its own axis.
    CZRDataVector target(CAxisLinear(3, 100.0, 1.0, 1), 0);
    target.Assign(src);
    EXPECT_TRUE(target.IsComplex());
    EXPECT_EQ(target.GetComplex(2), CComplex(0, 2));
    EXPECT_EQ(target.GetAxis()->GetValue(0), 100.0);
    EXPECT_EQ(target.GetTimeStamp(), CZRTime(1000, 5));
    std::string title;
    EXPECT_TRUE(target.GetStringAttribute("KEY_Title", title));

    // One vector receives all the results in turn, so each setter must replace whatever the one
    // before it left there.
    CZRDataVector part(*src.GetAxis(), 1);
    part.SetRealPart(src);
    EXPECT_FALSE(part.IsComplex());
    EXPECT_EQ(part.GetAt(0), 3.0);
    part.SetImagPart(src);
    EXPECT_EQ(part.GetAt(2), 2.0);
    part.SetMagnitude(src);
    EXPECT_EQ(part.GetAt(0), 5.0);
    // Element 1 is -1+0i, which lies on the cut of the angle, and the result must be +π rather
    // than -π.
    part.SetPhase(src);
    EXPECT_EQ(part.GetAt(1), kPi);
    part.SetPower(src);
    EXPECT_EQ(part.GetAt(0), 25.0);
    // A real source has no imaginary part, so the result is 0 and not the 25 left by SetPower.
    part.SetImagPart(Vector(std::vector<double>{7, 7, 7}));
    EXPECT_EQ(part.GetAt(0), 0.0);
    CZRDataVector square(*src.GetAxis(), 0);
    // (3+4i)² = 9 - 16 + 24i. This is the complex square, whereas SetPower above gives the squared
    // modulus 25.
    square.SetSquare(src);
    EXPECT_EQ(square.GetComplex(0), CComplex(-7, 24));
    square.SetSquare(Vector(std::vector<double>{-3, 1, 2}));
    EXPECT_EQ(square.GetAt(0), 9.0);
    square.SetAbsolute(src);
    EXPECT_EQ(square.GetComplex(0), CComplex(5, 0));
    // Source and target are the same object, so the magnitudes must not overwrite parts that are
    // still to be read.
    CZRDataVector self = Vector(std::vector<CComplex>{{3, 4}});
    self.SetMagnitude(self);
    EXPECT_EQ(self.GetAt(0), 5.0);

    // A shorter operand is read as far as it goes and cuts the status.
    CZRDataVector longer = Vector(std::vector<double>{1, 1, 1, 1});
    longer.Add(Vector(std::vector<double>{1, 2}));
    EXPECT_EQ(longer.GetStatus(), CZRData::kStatusLengthsCut);
    EXPECT_EQ(longer.GetAt(1), 3.0);
    EXPECT_EQ(longer.GetAt(3), 1.0);
    // Cleared so that a cut status seen below could only come from the next Add. That operand is
    // longer than the target, and its surplus value is ignored without being reported.
    longer.ClearStatus();
    longer.Add(Vector(std::vector<double>{1, 1, 1, 1, 1}));
    EXPECT_EQ(longer.GetStatus(), 0);
}

// The unwrapping done literally: every correction added to each later value, one rounded addition at a
// time.
std::vector<double> LiteralUnwrap(std::vector<double> p)
{
    const double twoPi = 6.283185307179586;
    for (std::size_t i = 1; i < p.size(); ++i) {
        const double d = std::fabs(p[i] - p[i - 1]);
        double step = 0;
        // The comparison is strict, so a jump that a turn would not shorten is left alone. After
        // 3.0 the value -3.0 is 6 away, but only 0.28 away once a turn is added, so step becomes
        // 2π.
        if (std::fabs(p[i] + twoPi - p[i - 1]) < d)
            step = twoPi;
        else if (std::fabs(p[i] - twoPi - p[i - 1]) < d)
            step = -twoPi;
        // Correcting everything from i onward gives the next pair the same offset, so p[i] - p[i -
        // 1] compares like with like. Adding a multiple of 2π once instead would round differently
        // and could change the last bits.
        if (step != 0)
            for (std::size_t j = i; j < p.size(); ++j)
                p[j] += step;
    }
    return p;
}

TEST(VectorAlgebra, UnwrappedPhaseIsTheLiteralWalkBitForBit)
{
    struct Case {
        const char* name;
        int count;
        // Receives the point's index and the previous angle, which lets a case be a formula of m
        // or a walk that continues from where it stood.
        double (*theta)(int m, double previous);
    };
    // The walk sees angles only modulo a turn. A step of 6.2 therefore looks like 6.2 - 2π =
    // -0.083, and that case drifts slowly downward with a wrap about every 75 points.
    const Case cases[] = {
        {"up", 4000, [](int m, double) { return 1.3 * m + 0.2 * std::sin(0.37 * m); }},
        {"down", 4000, [](int m, double) { return -2.1 * m + 0.3 * std::sin(0.11 * m); }},
        {"back and forth", 4000,
         [](int m, double) { return std::numbers::pi + 0.9 * std::sin(1.7 * m * m + 0.3 * m); }},
        {"up then back and forth", 4000,
         [](int m, double) {
             // 4.9 is more than half a turn, so the unwrapped phase takes it as -1.38 a point and
             // descends until the jumps to and fro begin.
             return m < 2000 ? 4.9 * m : 4.9 * 2000 + std::numbers::pi + 2.5 * std::sin(1.1 * m * m);
         }},
        {"wandering", 4000,
         [](int m, double previous) { return previous + 3.1 * std::sin(1.7 * m * m + 0.3 * m); }},
        // Long runs of one sign, far up the ranges of magnitude, and one that turns back.
        {"long up", 40000, [](int m, double) { return 1.3 * m + 0.2 * std::sin(0.37 * m); }},
        {"nearly half a turn a point", 20000,
         [](int m, double) { return 3.1 * m + 0.2 * std::sin(0.37 * m); }},
        {"long down", 30000, [](int m, double) { return -1.3 * m + 0.2 * std::sin(0.37 * m); }},
        {"nearly 2π a point", 20000, [](int m, double) { return 6.2 * m; }},
        {"up then down", 30000,
         [](int m, double) { return m < 15000 ? 2.0 * m : 60000.0 - 2.0 * (m - 15000); }},
    };
    for (const Case& c : cases) {
        std::vector<CComplex> z;
        double theta = 0;
        for (int m = 0; m < c.count; ++m) {
            theta = c.theta(m, theta);
            z.emplace_back(std::cos(theta), std::sin(theta));
        }
        const CZRDataVector src = Vector(z);
        // The reference walk starts from the angles SetPhase gives, so what is compared is the
        // unwrapping and not the arc tangent.
        CZRDataVector wrapped(*src.GetAxis(), 0), unwrapped(*src.GetAxis(), 0);
        wrapped.SetPhase(src);
        unwrapped.SetUnwrappedPhase(src);
        const std::vector<double> expected =
            LiteralUnwrap(std::vector<double>(wrapped.GetValues(), wrapped.GetValues() + wrapped.GetCount()));
        // Bit patterns are compared because == would take -0.0 for 0.0. Counting the differences
        // gives one message per case instead of thousands.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differing += std::bit_cast<std::uint64_t>(unwrapped.GetAt(std::int32_t(i))) !=
                         std::bit_cast<std::uint64_t>(expected[i]);
        EXPECT_EQ(differing, 0u) << c.name;
    }
}

TEST(VectorAlgebra, UnwrappedPhase)
{
    // The second angle wraps from 3.0 to -3.0, and one added turn gives -3.0 + 2π = 3.28318....
    CZRDataVector phases(CAxisLinear(2, 0, 1, 1), 0);
    phases.SetUnwrappedPhase(
        Vector(std::vector<CComplex>{{std::cos(3.0), std::sin(3.0)}, {std::cos(-3.0), std::sin(-3.0)}}));
    EXPECT_DOUBLE_EQ(phases.GetAt(0), 3.0);
    EXPECT_NEAR(phases.GetAt(1), 3.2831853071795862, 1e-15);

    // A phase ramp with a wrap every few points, up and down, as numpy.unwrap gives it.
    std::vector<CComplex> z;
    std::vector<double> angles;
    for (int m = 0; m < 2000; ++m) {
        // The slopes of 1.3 and 2.1 stay under π even with the ripple added, so no step is
        // ambiguous and both ways of unwrapping choose the same turns.
        const double theta = (m < 1000 ? 1.3 * m : 1.3 * 1000 - 2.1 * (m - 1000)) + 0.2 * std::sin(0.37 * m);
        z.emplace_back(std::cos(theta), std::sin(theta));
    }
    const CZRDataVector src = Vector(z);
    CZRDataVector wrapped(*src.GetAxis(), 0), unwrapped(*src.GetAxis(), 0);
    wrapped.SetPhase(src);
    unwrapped.SetUnwrappedPhase(src);
    // numpy gets the wrapped angles, not theta, so both start from equal input. It sums its
    // corrections separately, which is why the agreement is asked to 1e-9 and not bit for bit.
    const std::vector<double> expected = values_test::Numpy(
        "np.unwrap(np.fromfile(sys.argv[1])).tofile(sys.argv[2])",
        std::vector<double>(wrapped.GetValues(), wrapped.GetValues() + wrapped.GetCount()));
    ASSERT_EQ(expected.size(), z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        ASSERT_NEAR(unwrapped.GetAt(std::int32_t(i)), expected[i], 1e-9) << i;
    // Unwrapped in place, the vector holds what it gives into another one.
    CZRDataVector inPlace = src;
    inPlace.SetUnwrappedPhase(inPlace);
    ASSERT_EQ(inPlace.GetCount(), unwrapped.GetCount());
    for (std::int32_t i = 0; i < inPlace.GetCount(); ++i)
        ASSERT_EQ(inPlace.GetAt(i), unwrapped.GetAt(i)) << i;
    // Positive real numbers have the phase 0, so the result is 0 and not the 1.0 of the source.
    CZRDataVector zeros(*src.GetAxis(), 0);
    zeros.SetUnwrappedPhase(Vector(std::vector<double>(2000, 1.0)));
    EXPECT_EQ(zeros.GetAt(5), 0.0);
}
