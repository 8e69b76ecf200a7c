/*
 * Computes the elementary functions from the real ones on the two parts. Sqrt goes through Ln and
 * Exp, and the tangents and cotangents are quotients, so they take over the behaviour of complex
 * division at a zero divisor.
 */
#include "values/complex.h"

CComplex Exp(const CComplex& z)
{
    const double e = std::exp(z.RealRef());
    return {e * std::cos(z.GetImag()), e * std::sin(z.GetImag())};
}

CComplex Ln(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {0.5 * std::log(a * a + b * b), std::atan2(b, a)};
}

CComplex Log10(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {0.5 * std::log10(a * a + b * b), std::atan2(b, a)};
}

CComplex Sqrt(const CComplex& z)
{
    // Halving the logarithm halves the phase, which gives the root whose real part is not
    // negative: -4 has phase pi and gives about 2i.
    return Exp(Ln(z) / 2.0);
}

CComplex Cos(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {std::cos(a) * std::cosh(b), -std::sin(a) * std::sinh(b)};
}

CComplex Sin(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {std::sin(a) * std::cosh(b), std::cos(a) * std::sinh(b)};
}

CComplex Tan(const CComplex& z)
{
    return Sin(z) / Cos(z);
}

CComplex Cot(const CComplex& z)
{
    return Cos(z) / Sin(z);
}

CComplex Cosh(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {std::cosh(a) * std::cos(b), std::sinh(a) * std::sin(b)};
}

CComplex Sinh(const CComplex& z)
{
    const double a = z.RealRef(), b = z.GetImag();
    return {std::sinh(a) * std::cos(b), std::cosh(a) * std::sin(b)};
}

CComplex Tanh(const CComplex& z)
{
    return Sinh(z) / Cosh(z);
}

CComplex Coth(const CComplex& z)
{
    return Cosh(z) / Sinh(z);
}
