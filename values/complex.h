// The complex number of the value model: real part, then imaginary part (16 bytes in archives).
#pragma once

#include <cmath>

// A plain value of two doubles, zero by default. The overloads for a real operand work on the
// parts directly instead of building a complex number with imaginary part 0.
class CComplex {
public:
    CComplex() = default;
    CComplex(double re, double im) : m_re(re), m_im(im) {}

    CComplex operator+() const { return *this; }
    CComplex operator-() const { return {-m_re, -m_im}; }
    CComplex Conjugate() const { return {m_re, -m_im}; }

    CComplex operator+(const CComplex& w) const { return {m_re + w.m_re, m_im + w.m_im}; }
    CComplex operator-(const CComplex& w) const { return {m_re - w.m_re, m_im - w.m_im}; }
    CComplex operator*(const CComplex& w) const
    {
        return {m_re * w.m_re - m_im * w.m_im, m_re * w.m_im + m_im * w.m_re};
    }
    // The plain formula, without scaling.
    CComplex operator/(const CComplex& w) const
    {
        // The squared magnitude of the divisor: (1, 2) / (3, 4) has d = 25 and gives (0.44, 0.08).
        // It is 0 for a zero divisor, and the result is then infinite or not-a-number, without an
        // exception.
        const double d = w.m_re * w.m_re + w.m_im * w.m_im;
        return {(m_re * w.m_re + m_im * w.m_im) / d, (m_im * w.m_re - m_re * w.m_im) / d};
    }
    CComplex operator+(double x) const { return {m_re + x, m_im}; }
    CComplex operator-(double x) const { return {m_re - x, m_im}; }
    CComplex operator*(double x) const { return {m_re * x, m_im * x}; }
    CComplex operator/(double x) const { return {m_re / x, m_im / x}; }
    friend CComplex operator+(double x, const CComplex& z) { return {x + z.m_re, z.m_im}; }
    // A zero imaginary part becomes -0.0 here: 1 - (2, 0) is (-1, -0.0), whose phase is -pi and
    // not pi.
    friend CComplex operator-(double x, const CComplex& z) { return {x - z.m_re, -z.m_im}; }
    friend CComplex operator*(double x, const CComplex& z) { return {x * z.m_re, x * z.m_im}; }
    friend CComplex operator/(double x, const CComplex& z)
    {
        const double d = z.m_re * z.m_re + z.m_im * z.m_im;
        return {x * z.m_re / d, -x * z.m_im / d};
    }

    // The binary operator builds the full result before the assignment, so z *= z and z /= z read
    // the old parts throughout.
    CComplex& operator+=(const CComplex& w) { return *this = *this + w; }
    CComplex& operator-=(const CComplex& w) { return *this = *this - w; }
    CComplex& operator*=(const CComplex& w) { return *this = *this * w; }
    CComplex& operator/=(const CComplex& w) { return *this = *this / w; }
    CComplex& operator+=(double x)
    {
        m_re += x;
        return *this;
    }
    CComplex& operator-=(double x)
    {
        m_re -= x;
        return *this;
    }
    CComplex& operator*=(double x) { return *this = *this * x; }
    CComplex& operator/=(double x) { return *this = *this / x; }

    // Exact comparison without tolerance; 0.0 equals -0.0, and a number with a not-a-number part
    // is unequal even to itself.
    bool operator==(const CComplex& w) const { return m_re == w.m_re && m_im == w.m_im; }
    bool operator!=(const CComplex& w) const { return !(*this == w); }

    // The non-const form gives access to the stored part itself, so the reference is valid only as
    // long as the object.
    double& RealRef() { return m_re; }
    double RealRef() const { return m_re; }
    double& ImagRef() { return m_im; }
    double ImagRef() const { return m_im; }
    double GetImag() const { return m_im; }
    // The squares overflow to infinity once a part exceeds about 1e154, although the magnitude
    // itself would still fit.
    double Abs() const { return std::sqrt(m_re * m_re + m_im * m_im); }
    // The phase in radians; 0 for (0, 0) whatever the signs of the zeros.
    double Arg() const { return (m_re == 0.0 && m_im == 0.0) ? 0.0 : std::atan2(m_im, m_re); }

private:
    double m_re = 0.0;
    double m_im = 0.0;
};

// A further data member or a virtual function would change the size and stop the build here.
static_assert(sizeof(CComplex) == 16);

// Elementary functions (angles in radians).
CComplex Exp(const CComplex& z);
// The phase lies between -pi and pi. For zero the real part is minus infinity.
CComplex Ln(const CComplex& z);
// (log10 |z|, phase): the imaginary part is the phase itself, not divided by ln 10.
CComplex Log10(const CComplex& z);
CComplex Sqrt(const CComplex& z);
CComplex Cos(const CComplex& z);
CComplex Sin(const CComplex& z);
CComplex Tan(const CComplex& z);
CComplex Cot(const CComplex& z);
CComplex Cosh(const CComplex& z);
CComplex Sinh(const CComplex& z);
CComplex Tanh(const CComplex& z);
CComplex Coth(const CComplex& z);
