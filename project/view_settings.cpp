/*
 * Stores and loads the two view records field by field; reading takes the fields in the order in
 * which storing wrote them, so a change to one branch needs the same change in the other.
 */
#include "project/view_settings.h"

IMPLEMENT_ARCHIVE_SERIAL(CViewSettings, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_SERIAL(CExtraViewSettings, platform::ArchiveObject, 1)

void CViewSettings::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strName;
        for (std::int32_t v : m_values)
            ar << v;
    } else {
        ar >> m_strName;
        for (std::int32_t& v : m_values)
            ar >> v;
    }
}

void CExtraViewSettings::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion << m_strName << m_nMode << m_dValue1 << m_dValue2;
    } else {
        std::int32_t version = 0;
        ar >> version >> m_strName >> m_nMode >> m_dValue1 >> m_dValue2;
    }
}
