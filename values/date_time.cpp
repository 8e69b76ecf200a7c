#include "values/date_time.h"

#include <cmath>

IMPLEMENT_ARCHIVE_SERIAL(CDateTime, platform::ArchiveObject, 0x80000001u)

CDateTime::CDateTime(double seconds)
{
    double whole = std::floor(seconds);
    m_time = CZRTime(static_cast<std::int32_t>(whole), static_cast<std::int32_t>((seconds - whole) * 1000.0));
}

void CDateTime::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_time;
    else
        ar >> m_time;
}
