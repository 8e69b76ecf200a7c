/*
 * Holds the copying, comparing, editing and archiving of a band row, whose type, first band and
 * values are handled together in each of these.
 */
#include "values/spectrum.h"

IMPLEMENT_ARCHIVE_SERIAL(CSpectrum, platform::ArchiveObject, 0x80000001u)

template <>
const platform::ArchiveClass CHistory<CSpectrum>::kClass{"classCHistoryCSpectrum", 0x80000001u,
                                                         &CHistory<CSpectrum>::CreateObject,
                                                         &platform::ArchiveObject::kClass};
namespace {
// The comma expression runs Register during static initialization and then yields true; kClass is
// defined above it so that it is initialized first.
const bool registered = (platform::ArchiveClass::Register(&CHistory<CSpectrum>::kClass), true);
}

CSpectrum::CSpectrum(const CSpectrum& other)
    : platform::ArchiveObject(), m_type(other.m_type), m_firstBand(other.m_firstBand)
{
    m_values.Copy(other.m_values);
}

CSpectrum& CSpectrum::operator=(const CSpectrum& other)
{
    m_type = other.m_type;
    m_firstBand = other.m_firstBand;
    m_values.Copy(other.m_values);
    return *this;
}

bool CSpectrum::HasSameBands(const CSpectrum& other) const
{
    return m_type == other.m_type && m_firstBand == other.m_firstBand && GetSize() == other.GetSize();
}

bool CSpectrum::operator==(const CSpectrum& other) const
{
    // Equal sizes are settled here, so the loop's index is valid in both rows.
    if (!HasSameBands(other))
        return false;
    for (std::int32_t i = 0; i < GetSize(); ++i)
        if (m_values[i] != other.m_values[i])
            return false;
    return true;
}

void CSpectrum::SetAt(std::int32_t index, double value)
{
    if (index < 0) {
        if (index == -1)
            m_values.SetSize(0);
        return;
    }
    // With 2 values, setting index 4 makes the size 5, and indexes 2 and 3 read 0.0.
    if (index >= m_values.GetSize())
        m_values.SetSize(index + 1);
    m_values[index] = value;
}

std::int32_t CSpectrum::Fill(double value, std::int32_t count)
{
    if (count > 0)
        m_values.SetSize(count);
    // The loop takes the size after any resize: a count of 0 on 5 values sets and returns 5.
    for (std::int32_t i = 0; i < m_values.GetSize(); ++i)
        m_values[i] = value;
    return m_values.GetSize();
}

void CSpectrum::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        // Only the type's low 16 bits are stored, and they are read back unsigned, so types 0 to
        // 65535 survive; the first band keeps all 32 bits, including -1.
        ar << std::int32_t(1) << static_cast<std::uint16_t>(m_type) << m_firstBand;
    } else {
        std::int32_t version;
        std::uint16_t type;
        ar >> version >> type >> m_firstBand;
        m_type = type;
    }
    m_values.Serialize(ar);
}
