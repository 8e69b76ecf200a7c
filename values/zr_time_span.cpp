/*
 * Holds a span as whole seconds plus milliseconds that share one sign, and converts it to and from
 * text and archives. The constructors that take values, the arithmetic operators and Parse all
 * pass through the 64-bit Normalize, which carries surplus milliseconds into the seconds and
 * saturates instead of wrapping. The constructor from a double goes through SplitSeconds first,
 * whose floored result still has to be normalised. Compare relies on the normalised form, while
 * operator>> stores the pair exactly as it was read.
 */
#include "values/zr_time_span.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/archive.h"
#include "values/time_locale.h"

void CZRTimeSpan::Normalize(std::int32_t& seconds, std::int32_t& milliseconds)
{
    // The inputs go by value as 64-bit copies, so the same two variables can serve as outputs
    // without being overwritten before they are used.
    Normalize(seconds, milliseconds, seconds, milliseconds);
}

void CZRTimeSpan::Normalize(std::int64_t seconds, std::int64_t milliseconds, std::int32_t& outSeconds,
                            std::int32_t& outMilliseconds)
{
    // The total in milliseconds split with the sign of the total (integer arithmetic keeps it exact).
    // Callers pass sums of a few 32-bit numbers, far inside 64 bits.
    constexpr std::int64_t kMaxTotal = std::int64_t(INT32_MAX) * 1000 + 999;
    constexpr std::int64_t kMinTotal = std::int64_t(INT32_MIN) * 1000 - 999;
    const std::int64_t total = std::clamp(seconds * 1000 + milliseconds, kMinTotal, kMaxTotal);
    // Division and remainder both truncate toward zero, which gives the two parts the same sign: 2
    // s and -300 ms make 1700, so 1 s 700 ms; -1 s and 300 ms make -700, so 0 s -700 ms. The clamp
    // above keeps the quotient within 32 bits.
    outSeconds = static_cast<std::int32_t>(total / 1000);
    outMilliseconds = static_cast<std::int32_t>(total % 1000);
}

void CZRTimeSpan::SplitSeconds(double seconds, double msRounding, std::int32_t& outSeconds,
                               std::int32_t& outMilliseconds)
{
    outMilliseconds = 0;
    if (std::isnan(seconds)) {
        outSeconds = 0;
        return;
    }
    // Floor keeps the fraction at zero or above for negative values too: -1.25 gives -2 s and 750
    // ms. The pair is therefore not in normalised form yet.
    const double whole = std::floor(seconds);
    // The range is checked while the value is still a double, since converting one that does not
    // fit an integer is undefined. Infinities end up in these two branches as well.
    if (whole < static_cast<double>(INT32_MIN)) {
        outSeconds = INT32_MIN;
    } else if (whole > static_cast<double>(INT32_MAX)) {
        outSeconds = INT32_MAX;
    } else {
        outSeconds = static_cast<std::int32_t>(whole);
        // The rounding term can lift the result to a full 1000: 1.9996 with 0.5 gives 1 s and 1000
        // ms. A caller that rounds has to carry this over.
        outMilliseconds = static_cast<std::int32_t>((seconds - whole) * 1000.0 + msRounding);
    }
}

CZRTimeSpan::CZRTimeSpan(std::int32_t days, std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                         std::int32_t milliseconds)
{
    // The factors are widened before they are multiplied, because 30000 days are already
    // 2,592,000,000 seconds, more than 32 bits hold.
    Normalize(std::int64_t(days) * 86400 + std::int64_t(hours) * 3600 + std::int64_t(minutes) * 60 + seconds,
              milliseconds, m_seconds, m_milliseconds);
}

CZRTimeSpan::CZRTimeSpan(double seconds)
{
    SplitSeconds(seconds, 0.5, m_seconds, m_milliseconds);
    // Brings the floored pair to one sign and carries a rounded-up 1000 ms: -2 s 750 ms becomes -1
    // s -250 ms, and 1 s 1000 ms becomes 2 s 0 ms.
    Normalize(m_seconds, m_milliseconds);
}

CZRTimeSpan::CZRTimeSpan(std::int32_t seconds, std::int32_t milliseconds)
    : m_seconds(seconds), m_milliseconds(milliseconds)
{
    Normalize(m_seconds, m_milliseconds);
}

CZRTimeSpan CZRTimeSpan::operator+(const CZRTimeSpan& o) const
{
    CZRTimeSpan sum;
    // Added in 64 bits so that the sum cannot overflow before Normalize saturates it: 1 s 700 ms
    // plus 2 s 600 ms arrives as 3 s 1300 ms and becomes 4 s 300 ms.
    Normalize(std::int64_t(m_seconds) + o.m_seconds, std::int64_t(m_milliseconds) + o.m_milliseconds,
              sum.m_seconds, sum.m_milliseconds);
    return sum;
}

CZRTimeSpan CZRTimeSpan::operator-(const CZRTimeSpan& o) const
{
    CZRTimeSpan difference;
    Normalize(std::int64_t(m_seconds) - o.m_seconds, std::int64_t(m_milliseconds) - o.m_milliseconds,
              difference.m_seconds, difference.m_milliseconds);
    return difference;
}

CZRTimeSpan& CZRTimeSpan::operator+=(const CZRTimeSpan& o)
{
    return *this = *this + o;
}

CZRTimeSpan& CZRTimeSpan::operator-=(const CZRTimeSpan& o)
{
    return *this = *this - o;
}

int CZRTimeSpan::Compare(const CZRTimeSpan& o) const
{
    // Comparing the seconds first is right only for normalised pairs, where the milliseconds never
    // outweigh a difference of a whole second.
    if (m_seconds != o.m_seconds)
        return m_seconds < o.m_seconds ? -1 : 1;
    if (m_milliseconds != o.m_milliseconds)
        return m_milliseconds < o.m_milliseconds ? -1 : 1;
    return 0;
}

namespace {

std::string PrintInt(const char* format, int a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

// Leading blanks, a sign and digits; anything else ends the number (no digits read 0).
std::int64_t ReadInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t v = 0;
    // The cap is applied after each digit, so that a long run of digits stays at 2147483647 and
    // cannot overflow the 64-bit value.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), 0x7FFFFFFF);
    return negative ? -v : v;
}

} // namespace

std::string CZRTimeSpan::Format(const std::string& format, int digits) const
{
    const TimeLocale& locale = GetTimeLocale();
    std::string out;
    if (format.empty()) {
        std::string sep = locale.timeSeparator.empty() ? std::string(":") : locale.timeSeparator.substr(0, 1);
        // Total hours, not the hours within the day that %H gives: 90061 seconds are written as
        // 25:01:01.
        out = std::to_string(GetTotalHours()) + sep + PrintInt("%02i", GetMinutes()) + sep +
              PrintInt("%02i", GetSeconds());
    } else {
        for (std::size_t i = 0; i < format.size(); ++i) {
            // A lone % at the end of the format is copied like ordinary text, so the code below
            // can read the character after a % without a further check.
            if (format[i] != '%' || i + 1 == format.size()) {
                out += format[i];
                continue;
            }
            switch (format[++i]) {
            case 'D':
                out += std::to_string(GetDays());
                break;
            case 'H':
                out += PrintInt("%02i", GetHours());
                break;
            case 'M':
                out += PrintInt("%02i", GetMinutes());
                break;
            case 'S':
                out += PrintInt("%02i", GetSeconds());
                break;
            case '%':
                out += '%';
                break;
            default:
                // Unknown codes stay in the output unchanged, with their %.
                out += '%';
                out += format[i];
                break;
            }
        }
    }
    if (digits == 0 && GetTotalMinutes() < 1 && m_milliseconds != 0)
        digits = 3;
    if (digits != 0) {
        // The first one, two or three decimals of the milliseconds (5 ms with two decimals: "00").
        const int shown = digits < 3 ? digits : 3;
        std::int32_t fraction = m_milliseconds;
        // Cuts the surplus decimals off without rounding: 456 ms with two decimals gives 45.
        for (int d = shown; d < 3; ++d)
            fraction /= 10;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*i", shown, fraction);
        out += locale.decimalSeparator.substr(0, 1) + buf;
    }
    return out;
}

bool CZRTimeSpan::Parse(const std::string& text)
{
    if (text.empty())
        return false;
    const TimeLocale& locale = GetTimeLocale();
    char decimal = locale.decimalSeparator.empty() ? '.' : locale.decimalSeparator[0];
    char separator = locale.timeSeparator.empty() ? ':' : locale.timeSeparator[0];

    std::string timePart = text;
    std::int64_t milliseconds = 0;
    // The last decimal separator counts, and what stands before it goes to the time fields.
    std::size_t point = text.rfind(decimal);
    if (point != std::string::npos) {
        timePart = text.substr(0, point);
        double weight = 100.0;
        // From the fourth decimal on the weight is 0.1 or less, so each digit truncates to 0:
        // "2575" adds 200, 50 and 7 and then nothing.
        for (std::size_t i = point + 1; i < text.size(); ++i, weight *= 0.1)
            milliseconds += static_cast<std::int64_t>((static_cast<unsigned char>(text[i]) - '0') * weight);
    }
    // Seconds, minutes, hours and days from the right; the rest of the text is the days field.
    static const std::int64_t kFactor[4] = {1, 60, 3600, 86400};
    std::int64_t seconds = 0;
    for (int field = 0; field < 4 && !timePart.empty(); ++field) {
        // "1:02:03" gives 3, then 2 x 60, then 1 x 3600, in all 3723 seconds. Without a further
        // separator the remaining text is used up and the loop ends.
        std::size_t sep = field < 3 ? timePart.rfind(separator) : std::string::npos;
        std::string piece = sep == std::string::npos ? timePart : timePart.substr(sep + 1);
        seconds += ReadInteger(piece) * kFactor[field];
        timePart = sep == std::string::npos ? std::string() : timePart.substr(0, sep);
    }
    // The members are first written here, so an empty text leaves the span as it was.
    Normalize(seconds, milliseconds, m_seconds, m_milliseconds);
    return true;
}

platform::Archive& operator<<(platform::Archive& ar, const CZRTimeSpan& span)
{
    // Seconds first, then milliseconds, both as 32-bit values; operator>> reads them in this
    // order, so the two have to change together.
    return ar << span.GetTotalSeconds() << span.GetMilliseconds();
}

platform::Archive& operator>>(platform::Archive& ar, CZRTimeSpan& span)
{
    std::int32_t seconds, milliseconds;
    ar >> seconds >> milliseconds;
    // The stored pair as it stands (no normalisation on reading).
    span.m_seconds = seconds;
    span.m_milliseconds = milliseconds;
    return ar;
}
