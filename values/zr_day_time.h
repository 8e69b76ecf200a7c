// A time of day: seconds since midnight.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "values/zr_time.h"
#include "values/zr_time_span.h"

class CZRDayTime {
public:
    CZRDayTime() = default;
    // Sums beyond the 32-bit range saturate.
    CZRDayTime(int hours, int minutes, int seconds)
        : m_value(Saturate(std::int64_t(hours) * 3600 + std::int64_t(minutes) * 60 + seconds))
    {
    }
    explicit CZRDayTime(std::int32_t value) : m_value(value) {}
    // The local hour, minute and second of the time.
    explicit CZRDayTime(const CZRTime& time);

    std::int32_t GetValue() const { return m_value; }

    CZRDayTime operator+(std::int32_t seconds) const
    {
        return CZRDayTime(Saturate(std::int64_t(m_value) + seconds));
    }
    CZRDayTime operator-(std::int32_t seconds) const
    {
        return CZRDayTime(Saturate(std::int64_t(m_value) - seconds));
    }
    CZRDayTime& operator+=(std::int32_t seconds) { return *this = *this + seconds; }
    CZRDayTime& operator-=(std::int32_t seconds) { return *this = *this - seconds; }

    bool operator==(const CZRDayTime& o) const { return m_value == o.m_value; }
    bool operator!=(const CZRDayTime& o) const { return m_value != o.m_value; }
    bool operator<(const CZRDayTime& o) const { return m_value < o.m_value; }
    bool operator>(const CZRDayTime& o) const { return m_value > o.m_value; }
    bool operator<=(const CZRDayTime& o) const { return m_value <= o.m_value; }
    bool operator>=(const CZRDayTime& o) const { return m_value >= o.m_value; }
    // True when the day seconds are below the span's whole seconds.
    bool operator<(const CZRTimeSpan& span) const { return m_value < span.GetTotalSeconds(); }

    // The locale's time text of the value's own hours, minutes and seconds (no fraction).
    std::string Format() const;
    // A time in the locale's form; changes the value only on success.
    bool Parse(const std::string& text);

private:
    static std::int32_t Saturate(std::int64_t v)
    {
        return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    }

    std::int32_t m_value = 0;
};
