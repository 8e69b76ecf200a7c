// The element-wise algebra of data vectors.
#include <cmath>

#include "values/phase_unwrap.h"
#include "values/zr_data_vector.h"

// Combines, converts and maps the values of vectors, element by element, where the storage is
// either real or complex. Operations on a source vector run over the shared length found by
// Overlap: a shorter source marks the target's status, while a longer one is cut without a mark.
// Arithmetic goes through Combine, which turns a real target complex when the operand is complex.
// SetRealFrom instead leaves a real target, and ApplyFunction keeps the kind the target already
// has. A source may be the target itself, so a conversion that would destroy values still to be
// read works from a copy.
std::int32_t CZRDataVector::Overlap(const CZRDataVector& src)
{
    if (src.m_nCount < m_nCount) {
        m_nStatus = kStatusLengthsCut;
        return src.m_nCount;
    }
    return m_nCount;
}

void CZRDataVector::Assign(const CZRDataVector& src)
{
    if (&src == this)
        return;
    // The source's status is taken first, so that a length cut found later by CopyValues
    // overwrites it and stays visible.
    m_nStatus = src.m_nStatus;
    m_time = src.m_time;
    if (src.IsComplex())
        MakeComplex(false);
    else
        MakeReal();
    CopyValues(src);
    CopyAttributes(src);
}

void CZRDataVector::CopyValues(const CZRDataVector& src)
{
    const std::int32_t n = Overlap(src);
    // The target's kind decides how the source is read, so Assign has to switch the kind before it
    // calls this.
    if (IsComplex())
        for (std::int32_t i = 0; i < n; ++i)
            m_complex[std::size_t(i)] = src.GetComplex(i);
    else
        for (std::int32_t i = 0; i < n; ++i)
            m_pReal[i] = src.GetAt(i);
}

// Applies zz or xx with the target as left operand and stores the result in the target. Each index
// is read before it is written and no other index is touched, so src may be the target.
template <class ComplexOp, class RealOp>
void CZRDataVector::Combine(const CZRDataVector& src, ComplexOp zz, RealOp xx)
{
    const std::int32_t n = Overlap(src);
    if (src.IsComplex()) {
        // The old real values are left operands in the loop below, hence the argument true, where
        // Assign, which overwrites them, passes false.
        MakeComplex(true);
        const CComplex* s = src.m_complex.data();
        for (std::int32_t i = 0; i < n; ++i)
            m_complex[std::size_t(i)] = zz(m_complex[std::size_t(i)], s[i]);
    } else if (IsComplex()) {
        for (std::int32_t i = 0; i < n; ++i)
            m_complex[std::size_t(i)] = zz(m_complex[std::size_t(i)], src.m_pReal[i]);
    } else {
        for (std::int32_t i = 0; i < n; ++i)
            m_pReal[i] = xx(m_pReal[i], src.m_pReal[i]);
    }
}

// The complex operations take a complex or a real right operand alike (CComplex's own operators).
#define PHONARA_VECTOR_OP(Name, op)                                                                          \
    void CZRDataVector::Name(const CZRDataVector& src)                                                       \
    {                                                                                                        \
        Combine(                                                                                             \
            src, [](const CComplex& z, const auto& w) { return z op w; },                                    \
            [](double x, double y) { return x op y; });                                                      \
    }                                                                                                        \
    void CZRDataVector::Name(double x)                                                                       \
    {                                                                                                        \
        if (IsComplex())                                                                                     \
            for (CComplex & z : m_complex)                                                                   \
                z = z op x;                                                                                  \
        else                                                                                                 \
            for (std::int32_t i = 0; i < m_nCount; ++i)                                                      \
                m_pReal[i] = m_pReal[i] op x;                                                                \
    }

// Each line defines a vector and a number overload. The target is the left operand: [6, 8] divided
// by [2, 4] becomes [3, 2]. The number is passed by value, so it may come from an element of the
// same vector.
PHONARA_VECTOR_OP(Add, +)
PHONARA_VECTOR_OP(Subtract, -)
PHONARA_VECTOR_OP(Multiply, *)
PHONARA_VECTOR_OP(Divide, /)
#undef PHONARA_VECTOR_OP

void CZRDataVector::Negate()
{
    if (IsComplex())
        for (CComplex& z : m_complex)
            z = -z;
    else
        for (std::int32_t i = 0; i < m_nCount; ++i)
            m_pReal[i] = -m_pReal[i];
}

void CZRDataVector::Conjugate()
{
    // There is no real branch, because a real number is its own conjugate.
    for (CComplex& z : m_complex)
        z = z.Conjugate();
}

// A complex vector stays complex: 3+4i becomes 5+0i. Use SetMagnitude where a real vector is
// wanted.
void CZRDataVector::MakeAbsolute()
{
    if (IsComplex())
        for (CComplex& z : m_complex)
            z = CComplex(z.Abs(), 0.0);
    else
        for (std::int32_t i = 0; i < m_nCount; ++i)
            m_pReal[i] = std::fabs(m_pReal[i]);
}

// Fills the target with real numbers, using f on a complex source and g on a real one.
template <class ComplexFn, class RealFn>
void CZRDataVector::SetRealFrom(const CZRDataVector& src, ComplexFn f, RealFn g)
{
    // MakeReal below would discard the complex values before f reads them. The copy is a different
    // object, so the call recurses once at most.
    if (&src == this && IsComplex()) {
        const CZRDataVector copy(src);
        SetRealFrom(copy, f, g);
        return;
    }
    MakeReal();
    const std::int32_t n = Overlap(src);
    if (src.IsComplex())
        for (std::int32_t i = 0; i < n; ++i)
            m_pReal[i] = f(src.m_complex[std::size_t(i)]);
    else
        for (std::int32_t i = 0; i < n; ++i)
            m_pReal[i] = g(src.m_pReal[i]);
}

void CZRDataVector::SetRealPart(const CZRDataVector& src)
{
    SetRealFrom(
        src, [](const CComplex& z) { return z.RealRef(); }, [](double x) { return x; });
}

void CZRDataVector::SetImagPart(const CZRDataVector& src)
{
    SetRealFrom(
        src, [](const CComplex& z) { return z.GetImag(); }, [](double) { return 0.0; });
}

// A real source passes through with its sign, so -3 stays -3; SetAbsolute gives 3.
void CZRDataVector::SetMagnitude(const CZRDataVector& src)
{
    SetRealFrom(
        src, [](const CComplex& z) { return z.Abs(); }, [](double x) { return x; });
}

// Real values get phase 0, negative ones included.
void CZRDataVector::SetPhase(const CZRDataVector& src)
{
    SetRealFrom(
        src, [](const CComplex& z) { return z.Arg(); }, [](double) { return 0.0; });
}

void CZRDataVector::SetUnwrappedPhase(const CZRDataVector& src)
{
    // Asked before the phases are stored: a vector unwrapped in place is real once it holds them.
    const bool complex = src.IsComplex();
    SetPhase(src);
    // The phases of a real source are all 0, which leaves nothing to unwrap.
    if (!complex)
        return;
    UnwrapPhases(m_pReal, std::min(m_nCount, src.m_nCount));
}

// Squared magnitude as a real vector: 3+4i gives 25 and -3 gives 9. Summing the squares avoids the
// square root in Abs.
void CZRDataVector::SetPower(const CZRDataVector& src)
{
    SetRealFrom(
        src, [](const CComplex& z) { return z.RealRef() * z.RealRef() + z.GetImag() * z.GetImag(); },
        [](double x) { return x * x; });
}

// Squares the value itself, not its magnitude, so a complex source gives a complex result: 1+2i
// becomes -3+4i.
void CZRDataVector::SetSquare(const CZRDataVector& src)
{
    if (src.IsComplex()) {
        if (&src == this) {
            Multiply(CZRDataVector(src));
            return;
        }
        Assign(src);
        Multiply(src);
        return;
    }
    // Complex sources have returned above, so the complex function here is not called and just
    // fills the parameter.
    SetRealFrom(
        src, [](const CComplex&) { return 0.0; }, [](double x) { return x * x; });
}

void CZRDataVector::SetAbsolute(const CZRDataVector& src)
{
    if (src.IsComplex()) {
        Assign(src);
        MakeAbsolute();
        return;
    }
    SetRealFrom(
        src, [](const CComplex&) { return 0.0; }, [](double x) { return std::fabs(x); });
}

// The target keeps its kind, and that kind selects the function. A real target therefore uses the
// real one, with its narrower domain: the square root of -1 is NaN there.
template <class ComplexFn, class RealFn>
void CZRDataVector::ApplyFunction(const CZRDataVector& src, ComplexFn f, RealFn g)
{
    const std::int32_t n = Overlap(src);
    if (IsComplex())
        for (std::int32_t i = 0; i < n; ++i)
            m_complex[std::size_t(i)] = f(src.GetComplex(i));
    else
        for (std::int32_t i = 0; i < n; ++i)
            m_pReal[i] = g(src.GetAt(i));
}

#define PHONARA_VECTOR_FUNCTION(Name, complexFn, realExpr)                                                   \
    void CZRDataVector::Name(const CZRDataVector& src)                                                       \
    {                                                                                                        \
        ApplyFunction(                                                                                       \
            src, [](const CComplex& z) { return complexFn(z); }, [](double x) { return realExpr; });         \
    }

PHONARA_VECTOR_FUNCTION(SetSqrt, Sqrt, std::sqrt(x))
PHONARA_VECTOR_FUNCTION(SetExp, Exp, std::exp(x))
PHONARA_VECTOR_FUNCTION(SetLn, Ln, std::log(x))
PHONARA_VECTOR_FUNCTION(SetLog10, Log10, std::log10(x))
PHONARA_VECTOR_FUNCTION(SetCos, Cos, std::cos(x))
PHONARA_VECTOR_FUNCTION(SetSin, Sin, std::sin(x))
PHONARA_VECTOR_FUNCTION(SetTan, Tan, std::tan(x))
PHONARA_VECTOR_FUNCTION(SetCot, Cot, Cot(CComplex(x, 0.0)).Abs())
PHONARA_VECTOR_FUNCTION(SetCosh, Cosh, std::cosh(x))
PHONARA_VECTOR_FUNCTION(SetSinh, Sinh, std::sinh(x))
PHONARA_VECTOR_FUNCTION(SetTanh, Tanh, std::tanh(x))
PHONARA_VECTOR_FUNCTION(SetCoth, Coth, Coth(CComplex(x, 0.0)).Abs())
#undef PHONARA_VECTOR_FUNCTION
