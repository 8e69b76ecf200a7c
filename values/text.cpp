/*
 * Serialize moves the one string to or from the archive.
 */
#include "values/text.h"

IMPLEMENT_ARCHIVE_SERIAL(CText, platform::ArchiveObject, 0x80000001u)

void CText::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_text;
    else
        ar >> m_text;
}
