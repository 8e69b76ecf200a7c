/*
 * Stores a split frame's pane fractions and flags in an archive. A record older than version 4 is
 * read past and comes back as unset, with its pane flags kept.
 */
#include "project/split_position.h"

namespace {
void Skip(platform::Archive& ar, std::size_t bytes)
{
    // The caller may skip 64 bytes at most; the longest piece here is 44.
    std::uint8_t buffer[64];
    ar.Read(buffer, bytes);
}
} // namespace

void CSplitPosition::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion << m_bUnset << m_topFraction << m_secondFraction << m_sideFraction;
        for (int i = 0; i < 4; ++i)
            ar << m_paneFlags[i];
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version >= 4) {
        ar >> m_bUnset >> m_topFraction >> m_secondFraction >> m_sideFraction;
    } else {
        // Older layouts kept proportions of another form: the frame starts from its defaults.
        ar >> m_bUnset;
        if (version == 1) {
            Skip(ar, 44);
            Skip(ar, 8);
            Skip(ar, 4);
        } else {
            Skip(ar, 12);
        }
        m_bUnset = 1;
    }
    for (int i = 0; i < 4; ++i)
        ar >> m_paneFlags[i];
}
