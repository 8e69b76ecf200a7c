// The saved placement of a node's frame window: a flag (1: nothing saved, 0: a valid placement
// follows) and a window placement record of 11 dwords.
#pragma once

#include <array>
#include <cstdint>

#include "platform/archive.h"

struct CFramePosition {
    // length (44), flags, show command, minimized x and y, maximized x and y, normal rectangle left,
    // top, right, bottom.
    using Placement = std::array<std::int32_t, 11>;

    std::uint32_t m_nFlag = 1;
    Placement m_placement{44};

    bool IsSaved() const { return m_nFlag == 0; }
    // dword 1, dword flag, then the 44-byte placement.
    void Write(platform::Archive& ar) const;
    // The first dword is taken without a check.
    void Read(platform::Archive& ar);
};
