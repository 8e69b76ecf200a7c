// A time of day: seconds since midnight.
#pragma once

#include <cstdint>
#include <string>

#include "values/zr_time.h"
#include "values/zr_time_span.h"

class CZRDayTime {
public:
    CZRDayTime() = default;
    CZRDayTime(int hours, int minutes, int seconds) : m_value(hours * 3600 + minutes * 60 + seconds) {}
    explicit CZRDayTime(std::int32_t value) : m_value(value) {}
    // The local hour, minute and second of the time.
    explicit CZRDayTime(const CZRTime& time);

    std::int32_t GetValue() const { return m_value; }

    CZRDayTime operator+(std::int32_t seconds) const { return CZRDayTime(m_value + seconds); }
    CZRDayTime operator-(std::int32_t seconds) const { return CZRDayTime(m_value - seconds); }
    CZRDayTime& operator+=(std::int32_t seconds)
    {
        m_value += seconds;
        return *this;
    }
    CZRDayTime& operator-=(std::int32_t seconds)
    {
        m_value -= seconds;
        return *this;
    }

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
    std::int32_t m_value = 0;
};
