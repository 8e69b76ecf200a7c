// A data object holding one value per axis point, real (kind 0) or complex (kind 1); and
// CProfileVector, a real vector that shows a profile's value array without copying it.
#pragma once

#include <cstdint>
#include <vector>

#include "values/complex.h"
#include "values/zr_data.h"

class CZRDataVector : public CZRData {
    DECLARE_ARCHIVE_SERIAL(CZRDataVector)
public:
    static constexpr std::int32_t kReal = 0;
    static constexpr std::int32_t kComplex = 1;

    // Empty, for loading.
    CZRDataVector() = default;
    // Zeros; complex when kind is not 0.
    CZRDataVector(const CAxis& axis, std::int32_t kind);
    // Kind 0 (or 1) with the axis's point count of values copied from the array.
    CZRDataVector(const CAxis& axis, const double* values);
    CZRDataVector(const CAxis& axis, const CComplex* values);
    CZRDataVector(const CZRDataVector& other);

    std::unique_ptr<CZRData> Clone() const override;
    std::unique_ptr<CZRData> CreateEmpty(std::int32_t kind) const override;
    std::int32_t GetDataType() const override { return 1; }
    bool IsEqual(const CZRData& other) const override { return other.IsEqualVector(*this); }
    // Axes equal; values are not compared.
    bool IsEqualVector(const CZRDataVector& vector) const override;

    std::int32_t GetKind() const { return m_nKind; }
    bool IsComplex() const { return m_nKind == kComplex; }
    // The real array (null for a complex vector) and the complex array (null for a real one).
    double* GetValues() { return m_pReal; }
    const double* GetValues() const { return m_pReal; }
    CComplex* GetComplexValues() { return IsComplex() ? m_complex.data() : nullptr; }
    const CComplex* GetComplexValues() const { return IsComplex() ? m_complex.data() : nullptr; }

    // Element access; the index is not checked (0 <= index < count).
    // The value, or the real part of a complex value.
    double GetAt(std::int32_t i) const
    {
        return IsComplex() ? m_complex[std::size_t(i)].RealRef() : m_pReal[i];
    }
    // 0 for a real vector.
    double GetImag(std::int32_t i) const { return IsComplex() ? m_complex[std::size_t(i)].GetImag() : 0.0; }
    // (value, 0) for a real vector.
    CComplex GetComplex(std::int32_t i) const
    {
        return IsComplex() ? m_complex[std::size_t(i)] : CComplex(m_pReal[i], 0.0);
    }
    // Sets the value, or the real part.
    void SetAt(std::int32_t i, double value);
    // Both turn a real vector complex first, keeping its values as real parts.
    void SetImag(std::int32_t i, double value);
    void SetAt(std::int32_t i, const CComplex& value);

    // Replaces the value array by one of the other kind: complex keeping the values as real parts (or
    // zeros), real holding zeros for the caller to fill. A vector of that kind already keeps its
    // values (MakeComplex(false) zero-fills them).
    void MakeComplex(bool keepValues);
    void MakeReal();
    // New count: the axis becomes the old axis's SubAxis(0, count - 1), the values are kept up to the
    // smaller count and zeros follow. False, and nothing changed, when the axis cannot give that
    // sub-axis (text axes, a table axis asked for more points) or the count is negative.
    bool Resize(std::int32_t newCount);

    // ---- Element-wise algebra ----
    // Loops run over this vector's count n; a source with fewer values is read only as far as it goes
    // (the values after it stay as they were) and sets the status word to kStatusLengthsCut.

    // Status word, kind, time stamp, values and attribute maps from src; the axis and count stay.
    void Assign(const CZRDataVector& src);
    // The values only, each read in this vector's kind.
    void CopyValues(const CZRDataVector& src);
    // this ∘= src: a real vector becomes complex for a complex src; a complex vector with a real src
    // changes the real part only for + and -, both parts for × and ÷.
    void Add(const CZRDataVector& src);
    void Subtract(const CZRDataVector& src);
    void Multiply(const CZRDataVector& src);
    void Divide(const CZRDataVector& src);
    void Add(double x);
    void Subtract(double x);
    void Multiply(double x);
    void Divide(double x);
    void Negate();
    void Conjugate();
    // |x|, or (magnitude, 0) with the kind kept.
    void MakeAbsolute();

    // From src into this vector, which becomes real (except for SetSquare and SetAbsolute of a complex
    // src): real parts, imaginary parts (zeros for a real src), magnitudes (a real src copied), phases
    // (zeros for a real src), unwrapped phases, powers a² + b² or x².
    void SetRealPart(const CZRDataVector& src);
    void SetImagPart(const CZRDataVector& src);
    void SetMagnitude(const CZRDataVector& src);
    void SetPhase(const CZRDataVector& src);
    void SetUnwrappedPhase(const CZRDataVector& src);
    void SetPower(const CZRDataVector& src);
    // z² (complex src: Assign, then Multiply) or x².
    void SetSquare(const CZRDataVector& src);
    // Complex src: Assign, then MakeAbsolute; real src: |x|.
    void SetAbsolute(const CZRDataVector& src);

    // this[i] = f(src[i]), in this vector's kind: complex functions of src's complex values, or real
    // functions of src's real values (the cotangents of a real vector are |cot x| and |coth x|).
    void SetSqrt(const CZRDataVector& src);
    void SetExp(const CZRDataVector& src);
    void SetLn(const CZRDataVector& src);
    void SetLog10(const CZRDataVector& src);
    void SetCos(const CZRDataVector& src);
    void SetSin(const CZRDataVector& src);
    void SetTan(const CZRDataVector& src);
    void SetCot(const CZRDataVector& src);
    void SetCosh(const CZRDataVector& src);
    void SetSinh(const CZRDataVector& src);
    void SetTanh(const CZRDataVector& src);
    void SetCoth(const CZRDataVector& src);

    // ---- Spectral operations ----
    // Frequencies are axis values, bandwidths upper minus lower edges (of src's axis where there is a
    // src). Transforms run on N = 2^floor(log2(count) + 0.5), at least 4; when N is not the count the
    // status word becomes kStatusTransformLength, the first N values are transformed (missing samples
    // taken as 0) and the vector keeps its count.

    // Power of src, divided from point 1 on by factor × bandwidth.
    void SetDensity(double factor, const CZRDataVector& src);
    // Power of src, from point 1 on × b × c / (a × bandwidth) per band, else × b / (a × (f1 - f0)²).
    void SetScaledDensity(bool perBand, double a, double b, const CZRDataVector& src, double c);
    // The amplitude factors of the A, B and C curves at src's frequencies relative to 1000 Hz (point 0
    // at 0.01 Hz at least); a complex target gets (factor, 0).
    void SetWeightingA(const CZRDataVector& src);
    void SetWeightingB(const CZRDataVector& src);
    void SetWeightingC(const CZRDataVector& src);
    // Multiplies by the curve (0 A, 1 B, 2 C on src's axis, 3 ownCurve) k times, or divides |k| times.
    void ApplyFrequencyWeighting(std::int32_t k, std::int32_t curve, const CZRDataVector& src,
                                 const CZRDataVector* ownCurve);
    // this(i) = src(i) × (j·2π·f)^k (÷ (j·2π·f)^|k| for k < 0) from point 0 or 1 on; complex target.
    void ApplyJOmega(std::int32_t k, bool fromPointZero, const CZRDataVector& src);
    // The same with the real factor 2π·f.
    void ApplyOmega(std::int32_t k, bool fromPointZero, const CZRDataVector& src);
    // this(i) from element i of the set (a vector) over its points first..last: the largest value
    // (complex: the value at first, replaced by (magnitude, 0) of a larger magnitude), mean or sum.
    // Elements that are missing, not vectors or shorter than last + 1 leave their value as it was.
    void SetRangeMaximum(std::int32_t first, std::int32_t last, const CZRDataSet& set);
    void SetRangeMean(std::int32_t first, std::int32_t last, const CZRDataSet& set);
    void SetRangeSum(std::int32_t first, std::int32_t last, const CZRDataSet& set);
    // Magnitude from the first vector, phase from the second (status cut when their counts differ).
    void SetMagnitudePhase(const CZRDataVector& magnitudes, const CZRDataVector& phases);

    // X[k] = (1/N) Σ x[m] e^(-j2πkm/N) into a complex target; the inverse without scaling.
    void FFT(const CZRDataVector& src);
    void InverseFFT(const CZRDataVector& src);
    // Lines 0..N/2 of the real src's transform (N from src's count) into a complex target.
    void RealFFT(const CZRDataVector& src);
    // The N real samples (N from this vector's count) of the lines 0..N/2 that RealFFT gives.
    void InverseRealFFT(const CZRDataVector& spectrum);
    // Resize(count + m) with zeros; false when the axis cannot grow.
    bool AppendZeros(std::int32_t m);
    // Cyclic rotation by m places: to the right (the last m values come first) or to the left.
    void Rotate(bool toTheRight, std::int32_t m);
    // e = (1 - 2/r) × n: Resize(n - e), AppendZeros(e), Rotate(to the left, n / r).
    void PadForRatio(double r);
    // Two-sided: FFT, negative frequencies first. One-sided: RealFFT, lines 1 to N/2 - 1 doubled.
    void SetSpectrum(bool twoSided, const CZRDataVector& src);
    // Two-sided: squared magnitudes (|X|², 0), negative frequencies first. One-sided: RealFFT × 2,
    // magnitudes (every line doubled, line 0 too).
    void SetPowerSpectrum(bool twoSided, const CZRDataVector& src);
    // The Hilbert transform of the real src (its constant part removed).
    void SetHilbert(const CZRDataVector& src);
    void MultiplyByMinusJ();
    // src + j·H(src).
    void SetAnalytic(const CZRDataVector& src);

    // Two-channel quantities of the auto spectra g11, g22 and the cross spectrum g12, element-wise.
    void SetProduct(const CZRDataVector& a, const CZRDataVector& b);
    // b / a.
    void SetQuotient(const CZRDataVector& a, const CZRDataVector& b);
    // a / b, in a complex target unless makeComplex is false.
    void SetRatio(const CZRDataVector& a, const CZRDataVector& b, bool makeComplex = true);
    void SetResponseMagnitudePhase(const CZRDataVector& g11, const CZRDataVector& g22,
                                   const CZRDataVector& g12);
    void SetInverseResponseMagnitudePhase(const CZRDataVector& g11, const CZRDataVector& g22,
                                          const CZRDataVector& g12);
    void SetResponseWithNoise(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12,
                              const CZRDataVector& s);
    void SetInverseResponseWithNoise(const CZRDataVector& g11, const CZRDataVector& g22,
                                     const CZRDataVector& g12, const CZRDataVector& s);
    void SetResponseWithNoiseRatio(const CZRDataVector& g11, const CZRDataVector& g22,
                                   const CZRDataVector& g12, double x);
    void SetInverseResponseWithNoiseRatio(const CZRDataVector& g11, const CZRDataVector& g22,
                                          const CZRDataVector& g12, double x);
    void SetCoherence(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12);
    void SetSignalToNoise(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12);
    void SetCoherentPower(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12);
    void SetNoisePower(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12);

    // Correlations and impulse responses (padded: PadForRatio(r) instead of doubling with zeros).
    void SetCorrelation(bool padded, double r, const CZRDataVector& a, const CZRDataVector& b);
    void SetCrossCorrelation(bool padded, double r, const CZRDataVector& a, const CZRDataVector& b,
                             const CZRDataVector& c, const CZRDataVector& w);
    // From the responses SetQuotient(a, b), SetRatio(a, b), SetResponseMagnitudePhase,
    // SetResponseWithNoise and SetResponseWithNoiseRatio.
    void SetImpulseResponse(bool padded, double r, double scale, const CZRDataVector& a,
                            const CZRDataVector& b);
    void SetImpulseResponseRatio(bool padded, double r, double scale, const CZRDataVector& a,
                                 const CZRDataVector& b);
    void SetImpulseResponseMagnitudePhase(bool padded, double r, double scale, const CZRDataVector& g11,
                                          const CZRDataVector& g22, const CZRDataVector& g12);
    void SetImpulseResponseWithNoise(bool padded, double r, double scale, const CZRDataVector& g11,
                                     const CZRDataVector& g22, const CZRDataVector& g12,
                                     const CZRDataVector& s);
    void SetImpulseResponseWithNoiseRatio(bool padded, double r, double scale, const CZRDataVector& g11,
                                          const CZRDataVector& g22, const CZRDataVector& g12, double x);

    // Sound intensity from two microphones' spectra (rho the air density, d the spacing).
    void SetPressureSquared(const CZRDataVector& g11, const CZRDataVector& g22, const CZRDataVector& g12);
    void SetVelocitySquared(double rho, double d, const CZRDataVector& a, const CZRDataVector& b,
                            const CZRDataVector& g12);
    void SetIntensity(double rho, double d, const CZRDataVector& g12);
    void SetIntensityDifference(double rho, double d, const CZRDataVector& a, const CZRDataVector& b);

    void SetCepstrum(bool padded, double r, const CZRDataVector& spectrum, const CZRDataVector& weights);
    void SetLiftered(bool padded, double r, const CZRDataVector& window, const CZRDataVector& spectrum,
                     const CZRDataVector& weights);

    // The data part, the kind, then count × 16 bytes (complex) or count × 8 bytes.
    void Serialize(platform::Archive& ar) override;

protected:
    // A real vector over a borrowed array (never copied, never freed).
    CZRDataVector(const CAxis& axis, double* borrowed, bool);

private:
    // How many values of src the loops read: this count, or src's when it is shorter (status cut).
    std::int32_t Overlap(const CZRDataVector& src);
    template <class ComplexOp, class RealOp> void Combine(const CZRDataVector& src, ComplexOp zz, RealOp xx);
    template <class ComplexFn, class RealFn>
    void ApplyFunction(const CZRDataVector& src, ComplexFn f, RealFn g);
    template <class ComplexFn, class RealFn>
    void SetRealFrom(const CZRDataVector& src, ComplexFn f, RealFn g);

    template <class Curve> void SetWeighting(const CZRDataVector& src, Curve r);
    template <class Op>
    void RangeStatistic(std::int32_t first, std::int32_t last, const CZRDataSet& set, Op op);
    void ComplexTransform(const CZRDataVector& src, bool inverse);
    void ImpulseFrom(CZRDataVector& v, bool padded, double r, double scale);

    void SetReal(std::vector<double> values);
    void SetComplex(std::vector<CComplex> values);

    std::int32_t m_nKind = kReal;
    std::vector<double> m_real;
    std::vector<CComplex> m_complex;
    // m_real's data or a borrowed array; null for a complex vector.
    double* m_pReal = nullptr;
};

// A real vector over a profile's value array: the array (at least the axis's point count long) is
// borrowed, never copied or freed. Archived, cloned and reported as a CZRDataVector.
class CProfileVector : public CZRDataVector {
public:
    CProfileVector(const CAxis& axis, double* values) : CZRDataVector(axis, values, true) {}
};
