// A single stored time stamp.
#pragma once

#include "platform/archive.h"
#include "values/zr_time.h"

class CDateTime : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CDateTime)
public:
    CDateTime() = default;
    CDateTime(const CZRTime& time) : m_time(time) {}
    // Whole seconds and the fraction's milliseconds truncated (not rounded).
    explicit CDateTime(double seconds);
    CDateTime(const CDateTime& other) : platform::ArchiveObject(), m_time(other.m_time) {}
    CDateTime& operator=(const CDateTime& other)
    {
        m_time = other.m_time;
        return *this;
    }

    double GetValue() const { return m_time.GetTime() + m_time.GetMilliseconds() * 0.001; }
    const CZRTime& GetTime() const { return m_time; }

    void Serialize(platform::Archive& ar) override;

    // The least number of bytes one stored element takes (for checking counts read from a stream).
    static constexpr std::uint64_t kStoredMinSize = 8;

    CZRTime m_time;
};
