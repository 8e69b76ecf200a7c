// A time span to the millisecond: whole seconds and milliseconds with the sign of the whole span.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Archive;
}

class CZRTimeSpan {
public:
    CZRTimeSpan() = default;
    CZRTimeSpan(std::int32_t days, std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                std::int32_t milliseconds);
    explicit CZRTimeSpan(double seconds);
    CZRTimeSpan(std::int32_t seconds, std::int32_t milliseconds);

    std::int32_t GetDays() const { return m_seconds / 86400; }
    std::int32_t GetTotalHours() const { return m_seconds / 3600; }
    std::int32_t GetHours() const { return m_seconds / 3600 - GetDays() * 24; }
    std::int32_t GetTotalMinutes() const { return m_seconds / 60; }
    std::int32_t GetMinutes() const { return m_seconds / 60 - GetTotalHours() * 60; }
    std::int32_t GetTotalSeconds() const { return m_seconds; }
    std::int32_t GetSeconds() const { return m_seconds % 60; }
    std::int64_t GetTotalMilliseconds() const { return std::int64_t(m_seconds) * 1000 + m_milliseconds; }
    std::int32_t GetMilliseconds() const { return m_milliseconds; }

    CZRTimeSpan operator+(const CZRTimeSpan& other) const;
    CZRTimeSpan operator-(const CZRTimeSpan& other) const;
    CZRTimeSpan& operator+=(const CZRTimeSpan& other);
    CZRTimeSpan& operator-=(const CZRTimeSpan& other);

    bool operator==(const CZRTimeSpan& o) const { return Compare(o) == 0; }
    bool operator!=(const CZRTimeSpan& o) const { return Compare(o) != 0; }
    bool operator<(const CZRTimeSpan& o) const { return Compare(o) < 0; }
    bool operator>(const CZRTimeSpan& o) const { return Compare(o) > 0; }
    bool operator<=(const CZRTimeSpan& o) const { return Compare(o) <= 0; }
    bool operator>=(const CZRTimeSpan& o) const { return Compare(o) >= 0; }

    // An empty format writes hours:minutes:seconds with the locale's time separator; otherwise %D, %H,
    // %M, %S and %% are replaced. digits 0 adds the milliseconds only to spans below one minute that
    // have some; any other count always adds them, padded to min(digits, 3).
    std::string Format(const std::string& format, int digits) const;
    // [[[days:]hours:]minutes:]seconds[.fraction]; false only for an empty text.
    bool Parse(const std::string& text);

    // Normalises seconds and milliseconds so that both carry the sign of the whole span.
    static void Normalize(std::int32_t& seconds, std::int32_t& milliseconds);
    // The same for sums computed in 64 bits: a total beyond the 32-bit seconds saturates at
    // 2147483647 s 999 ms or -2147483648 s -999 ms.
    static void Normalize(std::int64_t seconds, std::int64_t milliseconds, std::int32_t& outSeconds,
                          std::int32_t& outMilliseconds);
    // Whole seconds (floor) and the fraction in milliseconds plus msRounding, truncated. Not-a-number
    // gives 0 s 0 ms; values beyond the 32-bit seconds saturate at its ends with 0 ms.
    static void SplitSeconds(double seconds, double msRounding, std::int32_t& outSeconds,
                             std::int32_t& outMilliseconds);

private:
    friend platform::Archive& operator>>(platform::Archive& ar, CZRTimeSpan& span);
    int Compare(const CZRTimeSpan& o) const;

    std::int32_t m_seconds = 0;
    std::int32_t m_milliseconds = 0;
};

platform::Archive& operator<<(platform::Archive& ar, const CZRTimeSpan& span);
platform::Archive& operator>>(platform::Archive& ar, CZRTimeSpan& span);
