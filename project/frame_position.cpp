/*
 * Stores a placement as 13 dwords; Write and Read must keep the same order.
 */
#include "project/frame_position.h"

void CFramePosition::Write(platform::Archive& ar) const
{
    ar << std::uint32_t{1} << m_nFlag;
    for (std::int32_t v : m_placement)
        ar << v;
}

void CFramePosition::Read(platform::Archive& ar)
{
    std::uint32_t version = 0;
    ar >> version >> m_nFlag;
    for (std::int32_t& v : m_placement)
        ar >> v;
}
