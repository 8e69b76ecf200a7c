// The pane proportions and flags of a measurement document's split frame, kept by the document so that
// every frame of the measurement opens with the layout the user left.
#pragma once

#include <cstdint>

#include "platform/archive.h"

class CSplitPosition {
public:
    static constexpr std::int32_t kVersion = 4;

    virtual ~CSplitPosition() = default;
    virtual void Serialize(platform::Archive& ar);

    // 1 until a split frame has filled the record.
    std::int32_t m_bUnset = 1;
    double m_topFraction = 0.0;
    double m_secondFraction = 0.0;
    double m_sideFraction = 0.0;
    // Flags 1 to 4 are archived; the fifth lives in memory only.
    std::int32_t m_paneFlags[5] = {0, 0, 0, 0, 0};
};
