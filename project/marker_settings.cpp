/*
 * Keeps the settings of one marker type and moves them to and from an archive. Set and SetName go
 * through SetAll, so the in-use flag is raised in one place, before the new values overwrite the
 * ones it compares with. Serialize writes the current layout and reads older ones by their version
 * word, while SerializeOld handles a shorter form that has none.
 */
#include "project/marker_settings.h"

IMPLEMENT_ARCHIVE_SERIAL(CMarkerSettings, platform::ArchiveObject, platform::kVersionableSchema | 1)

void CMarkerSettings::SetAll(const std::string& name, std::uint32_t color, std::int32_t function,
                             double adjustment, std::int32_t option)
{
    // The comparison has to come before the stores. The flag is only raised here, never cleared,
    // so setting equal values leaves it as it was.
    if (name != m_strName || color != m_crColor || function != m_nFunction || adjustment != m_dAdjustment ||
        option != m_nOption)
        m_bInUse = 1;
    m_strName = name;
    m_crColor = color;
    m_nFunction = function;
    m_dAdjustment = adjustment;
    m_nOption = option;
}

void CMarkerSettings::Set(const std::string& name, std::int32_t function, double adjustment)
{
    SetAll(name, m_crColor, function, adjustment, m_nOption);
}

void CMarkerSettings::SetName(const std::string& name)
{
    SetAll(name, m_crColor, m_nFunction, m_dAdjustment, m_nOption);
}

double CMarkerSettings::GetAdjustment() const
{
    switch (m_nFunction) {
    case mfManualCorrection:
    case mfManualCorrection2:
    case mfResultCorrection:
    case mfResultCorrection2:
        return m_dAdjustment;
    default:
        return 0.0;
    }
}

bool CMarkerSettings::operator==(const CMarkerSettings& o) const
{
    return m_strName == o.m_strName && m_crColor == o.m_crColor && m_nFunction == o.m_nFunction &&
           m_dAdjustment == o.m_dAdjustment && m_nOption == o.m_nOption;
}

void CMarkerSettings::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion << m_strName << m_crColor << static_cast<std::uint16_t>(m_nFunction) << m_dAdjustment
           << m_bInUse << static_cast<std::uint16_t>(m_nOption);
        return;
    }
    std::uint32_t version;
    ar >> version;
    // An unknown version is refused before any field is touched, because the layouts below depend
    // on it.
    if (version < 1 || version > kVersion)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    std::uint16_t function;
    ar >> m_strName >> m_crColor >> function >> m_dAdjustment;
    m_nFunction = function;
    if (version == 2) {
        std::uint16_t skipped;
        ar >> skipped;
    }
    if (version <= 3) {
        m_bInUse = 1;
    } else {
        ar >> m_bInUse;
        // Only version 5 has this extra DWORD: its flag is read, the DWORD dropped and the option
        // becomes 0, whereas in version 6 the option follows the flag directly.
        if (version == 5) {
            std::uint32_t skipped;
            ar >> skipped;
        }
    }
    if (version == 6) {
        std::uint16_t option;
        ar >> option;
        m_nOption = option;
    } else {
        m_nOption = 0;
    }
}

void CMarkerSettings::SerializeOld(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strName << m_crColor << static_cast<std::uint16_t>(m_nFunction);
        return;
    }
    std::uint16_t function;
    ar >> m_strName >> m_crColor >> function;
    m_nFunction = function;
    m_bInUse = 1;
}
