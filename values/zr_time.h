// A time stamp to the millisecond: seconds since 1970-01-01 00:00:00 UTC (32-bit, calendar fields in
// local time) and milliseconds 0 to 999.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "values/zr_time_span.h"

namespace platform {
class Archive;
}

// The system's calendar record of a time (local fields and milliseconds).
struct SystemTimeRecord {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

class CZRTime {
public:
    CZRTime() = default;
    // Local calendar time (daylight saving decided by the system).
    CZRTime(int year, int month, int day, int hour, int minute, int second, int milliseconds);
    // Whole seconds and the fraction rounded to milliseconds.
    explicit CZRTime(double seconds);
    CZRTime(std::uint16_t dosDate, std::uint16_t dosTime);
    CZRTime(std::int32_t seconds, std::int32_t milliseconds);
    explicit CZRTime(const SystemTimeRecord& st);

    CZRTime& operator=(const SystemTimeRecord& st) { return *this = CZRTime(st); }
    // As the double constructor, without normalisation.
    void SetTime(double seconds);

    std::int32_t GetTime() const { return m_seconds; }
    int GetYear() const { return GetLocalTm().tm_year + 1900; }
    int GetMonth() const { return GetLocalTm().tm_mon + 1; }
    int GetDay() const { return GetLocalTm().tm_mday; }
    int GetHour() const { return GetLocalTm().tm_hour; }
    int GetMinute() const { return GetLocalTm().tm_min; }
    int GetSecond() const { return GetLocalTm().tm_sec; }
    int GetDayOfWeek() const { return GetLocalTm().tm_wday + 1; }
    std::int32_t GetMilliseconds() const { return m_milliseconds; }
    double GetTimeDouble() const { return m_seconds + m_milliseconds * 0.001; }
    std::tm GetLocalTm() const;
    std::tm GetGmtTm() const;

    CZRTimeSpan operator-(const CZRTime& other) const;
    CZRTime operator-(const CZRTimeSpan& span) const;
    CZRTime operator+(const CZRTimeSpan& span) const;
    CZRTime& operator+=(const CZRTimeSpan& span);
    CZRTime& operator-=(const CZRTimeSpan& span);

    bool operator==(const CZRTime& o) const { return Compare(o) == 0; }
    bool operator!=(const CZRTime& o) const { return Compare(o) != 0; }
    bool operator<(const CZRTime& o) const { return Compare(o) < 0; }
    bool operator>(const CZRTime& o) const { return Compare(o) > 0; }
    bool operator<=(const CZRTime& o) const { return Compare(o) <= 0; }
    bool operator>=(const CZRTime& o) const { return Compare(o) >= 0; }

    static CZRTime GetCurrentTime();
    // The UTC wall clock read as local calendar fields.
    static CZRTime GetCurrentTimeUTC();

    // Empty for a time of 0 seconds. "%X" is the locale's time followed, when digits is not 0, by the
    // decimal separator and the milliseconds; other conversions are the locale's time texts.
    std::string Format(const std::string& format, int digits) const;
    // The whole format as local time text, then the milliseconds when digits is not 0.
    std::string FormatSimple(const std::string& format, int digits) const;
    // Date and time in the locale's form; changes the value only on success.
    bool ParseDateTime(const std::string& text);

    // The process-wide number of seconds added to every non-zero time written to an archive and
    // subtracted on reading.
    static std::int32_t GetArchiveTimeOffset();
    static void SetArchiveTimeOffset(std::int32_t seconds);

    // Seconds of a local calendar time, or -1 when the calendar conversion cannot give one.
    static std::int32_t LocalCalendarToSeconds(int year, int month, int day, int hour, int minute,
                                               int second);

private:
    friend platform::Archive& operator>>(platform::Archive& ar, CZRTime& time);
    int Compare(const CZRTime& o) const;
    void Normalize() { CZRTimeSpan::Normalize(m_seconds, m_milliseconds); }

    std::int32_t m_seconds = 0;
    std::int32_t m_milliseconds = 0;
};

platform::Archive& operator<<(platform::Archive& ar, const CZRTime& time);
platform::Archive& operator>>(platform::Archive& ar, CZRTime& time);
