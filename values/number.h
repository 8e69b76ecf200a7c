// A single stored number (a level in dB or any other quantity).
#pragma once

#include "platform/archive.h"

class CNumber : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CNumber)
public:
    CNumber() = default;
    CNumber(double value) : m_value(value) {}

    void Serialize(platform::Archive& ar) override;
    double GetValue() const { return m_value; }

    double m_value = 0.0;
};
