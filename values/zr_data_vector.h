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

    // The data part, the kind, then count × 16 bytes (complex) or count × 8 bytes.
    void Serialize(platform::Archive& ar) override;

protected:
    // A real vector over a borrowed array (never copied, never freed).
    CZRDataVector(const CAxis& axis, double* borrowed, bool);

private:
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
