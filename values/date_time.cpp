#include "values/date_time.h"

#include <cmath>

IMPLEMENT_ARCHIVE_SERIAL(CDateTime, platform::ArchiveObject, 0x80000001u)

CDateTime::CDateTime(double seconds)
{
    // The milliseconds are truncated, not rounded; not-a-number and values beyond the 32-bit seconds
    // saturate.
    std::int32_t whole, milliseconds;
    CZRTimeSpan::SplitSeconds(seconds, 0.0, whole, milliseconds);
    m_time = CZRTime(whole, milliseconds);
}

void CDateTime::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_time;
    else
        ar >> m_time;
}
