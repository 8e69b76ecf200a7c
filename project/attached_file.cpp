/*
 * Compares attached files and holds the one pointer through which the open project's list is
 * reached.
 */
#include "project/attached_file.h"

#include <cctype>

namespace {
CAttachedFileList* g_pOpenList = nullptr;
}

bool CAttachedFile::IsSoundFile() const
{
    std::string upper = m_strName;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(".WAV") != std::string::npos;
}

bool CAttachedFile::operator==(const CAttachedFile& o) const
{
    // Id, reference count and pending-copy flag are left out, so entries that count as equal may
    // differ in them.
    return m_nSoundOffset == o.m_nSoundOffset && m_bEmbedded == o.m_bEmbedded && m_strName == o.m_strName &&
           m_strLocation == o.m_strLocation;
}

CAttachedFileList* GetOpenAttachedFileList()
{
    return g_pOpenList;
}

void SetOpenAttachedFileList(CAttachedFileList* list)
{
    g_pOpenList = list;
}
