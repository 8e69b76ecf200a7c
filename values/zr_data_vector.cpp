/*
 * Keeps one value per axis point, in either a real or a complex array, and handles copying, change
 * of kind, resizing and archiving. Real values are reached through m_pReal, which points into the
 * vector's own storage or at a borrowed array. SetReal and SetComplex switch the storage and keep
 * kind, arrays and pointer in step, but they leave the count alone, so callers pass arrays of
 * matching length.
 */
#include "values/zr_data_vector.h"

#include <algorithm>

IMPLEMENT_ARCHIVE_SERIAL(CZRDataVector, CZRData, 1)

CZRDataVector::CZRDataVector(const CAxis& axis, std::int32_t kind) : CZRData(axis)
{
    if (kind != 0)
        SetComplex(std::vector<CComplex>(std::size_t(m_nCount)));
    else
        SetReal(std::vector<double>(std::size_t(m_nCount), 0.0));
}

CZRDataVector::CZRDataVector(const CAxis& axis, const double* values) : CZRData(axis)
{
    SetReal(std::vector<double>(values, values + m_nCount));
}

CZRDataVector::CZRDataVector(const CAxis& axis, const CComplex* values) : CZRData(axis)
{
    SetComplex(std::vector<CComplex>(values, values + m_nCount));
}

// The unnamed bool only tells this overload from the copying one. m_real stays empty, so the array
// must outlive its use here.
CZRDataVector::CZRDataVector(const CAxis& axis, double* borrowed, bool) : CZRData(axis), m_pReal(borrowed) {}

// Copying reads through m_pReal, so a copy of a vector over a borrowed array owns its values.
CZRDataVector::CZRDataVector(const CZRDataVector& other) : CZRData(other)
{
    if (other.IsComplex())
        SetComplex(other.m_complex);
    else
        SetReal(std::vector<double>(other.m_pReal, other.m_pReal + other.m_nCount));
}

// The values arrive as a finished separate array, so callers may build them from the old storage
// that is released here. A borrowed array is merely let go, neither changed nor freed.
void CZRDataVector::SetReal(std::vector<double> values)
{
    m_nKind = kReal;
    m_complex.clear();
    m_complex.shrink_to_fit();
    m_real = std::move(values);
    // Taken after the move, since the pointer must refer to the storage m_real now holds.
    m_pReal = m_real.data();
}

void CZRDataVector::SetComplex(std::vector<CComplex> values)
{
    m_nKind = kComplex;
    m_real.clear();
    m_real.shrink_to_fit();
    m_pReal = nullptr;
    m_complex = std::move(values);
}

std::unique_ptr<CZRData> CZRDataVector::Clone() const
{
    return std::make_unique<CZRDataVector>(*this);
}

std::unique_ptr<CZRData> CZRDataVector::CreateEmpty(std::int32_t kind) const
{
    if (!m_pAxis)
        return nullptr;
    return std::make_unique<CZRDataVector>(*m_pAxis, kind);
}

bool CZRDataVector::IsEqualVector(const CZRDataVector& vector) const
{
    return m_pAxis && vector.m_pAxis && m_pAxis->IsEqual(*vector.m_pAxis);
}

// A complex value keeps its imaginary part. With a borrowed array the write goes straight into
// that array.
void CZRDataVector::SetAt(std::int32_t i, double value)
{
    if (IsComplex())
        m_complex[std::size_t(i)].RealRef() = value;
    else
        m_pReal[i] = value;
}

void CZRDataVector::SetImag(std::int32_t i, double value)
{
    // Does nothing to a vector that is already complex. A real 3, 5 becomes (3, 0), (5, 0), and
    // SetImag(1, 2) then gives (5, 2) at index 1; pointers from GetValues() no longer belong to
    // the vector.
    MakeComplex(true);
    m_complex[std::size_t(i)].ImagRef() = value;
}

void CZRDataVector::SetAt(std::int32_t i, const CComplex& value)
{
    MakeComplex(true);
    m_complex[std::size_t(i)] = value;
}

void CZRDataVector::MakeComplex(bool keepValues)
{
    if (IsComplex()) {
        if (!keepValues)
            std::fill(m_complex.begin(), m_complex.end(), CComplex());
        return;
    }
    std::vector<CComplex> values(static_cast<std::size_t>(m_nCount));
    if (keepValues && m_pReal)
        for (std::int32_t i = 0; i < m_nCount; ++i)
            values[std::size_t(i)] = CComplex(m_pReal[i], 0.0);
    SetComplex(std::move(values));
}

// The real parts are not carried over: a complex vector becomes all zeros, while a real one is
// left untouched.
void CZRDataVector::MakeReal()
{
    if (!IsComplex())
        return;
    SetReal(std::vector<double>(std::size_t(m_nCount), 0.0));
}

bool CZRDataVector::Resize(std::int32_t newCount)
{
    if (newCount < 0 || !m_pAxis)
        return false;
    // The bounds are inclusive, so 3 points ask for SubAxis(0, 2). The result's count is checked
    // before anything changes, as an axis may yield fewer points than asked for.
    std::unique_ptr<CAxis> axis = m_pAxis->SubAxis(0, newCount - 1);
    if (!axis || axis->GetCount() != newCount)
        return false;
    // Going from 3 to 5 values keeps 3 and leaves two zeros; going from 5 to 3 drops the last two.
    // Either way the vector owns its values afterwards, even if they were borrowed.
    const std::size_t keep = std::size_t(std::min(m_nCount, newCount));
    if (IsComplex()) {
        std::vector<CComplex> values(static_cast<std::size_t>(newCount));
        std::copy_n(m_complex.begin(), keep, values.begin());
        SetComplex(std::move(values));
    } else {
        std::vector<double> values(static_cast<std::size_t>(newCount), 0.0);
        if (m_pReal)
            std::copy_n(m_pReal, keep, values.begin());
        SetReal(std::move(values));
    }
    SetAxis(std::move(axis));
    return true;
}

void CZRDataVector::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        CZRData::Serialize(ar);
        ar << m_nKind;
        if (IsComplex())
            ar.Write(m_complex.data(), m_complex.size() * sizeof(CComplex));
        else if (m_nCount > 0)
            ar.Write(m_pReal, std::size_t(m_nCount) * sizeof(double));
        return;
    }
    try {
        CZRData::Serialize(ar);
        std::int32_t kind;
        ar >> kind;
        // Any kind other than 1 is read as real. The size check comes before the allocation: 1000
        // points need 16000 bytes when complex and 8000 when real.
        if (kind == kComplex) {
            ar.CheckCount(std::uint64_t(m_nCount), sizeof(CComplex));
            std::vector<CComplex> values(static_cast<std::size_t>(m_nCount));
            ar.Read(values.data(), values.size() * sizeof(CComplex));
            SetComplex(std::move(values));
        } else {
            ar.CheckCount(std::uint64_t(m_nCount), sizeof(double));
            std::vector<double> values(static_cast<std::size_t>(m_nCount));
            ar.Read(values.data(), values.size() * sizeof(double));
            SetReal(std::move(values));
        }
    } catch (...) {
        // A half-read vector is left empty, without axis, as before loading.
        SetReal({});
        SetAxis(nullptr);
        throw;
    }
}
