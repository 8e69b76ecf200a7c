/*
 * Archives a number as its bare double, without further fields.
 */
#include "values/number.h"

IMPLEMENT_ARCHIVE_SERIAL(CNumber, platform::ArchiveObject, 0x80000001u)

void CNumber::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_value;
    else
        ar >> m_value;
}
