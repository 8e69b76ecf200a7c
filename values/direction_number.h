// A measured number with a direction (+1 or -1; 0 when created empty): the signed quantities of a
// sound-intensity surface. A total parameter of sub-kind 7 holds one.
#pragma once

#include <cstdint>

#include "values/number.h"

class CDirectionNumber : public CNumber {
    DECLARE_ARCHIVE_SERIAL(CDirectionNumber)

public:
    static constexpr std::uint32_t kSchema = 1;

    CDirectionNumber() = default;
    CDirectionNumber(double value, std::int32_t direction) : CNumber(value), m_nDirection(direction) {}

    // The number's own layout, then the direction as a 32-bit integer.
    void Serialize(platform::Archive& ar) override;

    std::int32_t m_nDirection = 0;
};
