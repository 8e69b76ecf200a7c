/*
 * Builds time stamps from calendar fields, packed records, plain seconds or the clock, and does
 * their arithmetic, locale text and archive storage. Calendar input goes through
 * LocalCalendarToSeconds, which reports failure as -1, while arithmetic hands 64-bit differences
 * and sums to CZRTimeSpan::Normalize. Zero seconds is a special value: Format gives empty text for
 * it and the archive operators leave it unshifted. Formatting and parsing depend on the current
 * locale, and archive storage on one process-wide offset.
 */
#include "values/zr_time.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/archive.h"
#include "platform/clock.h"
#include "values/time_locale.h"
#include "values/time_parsing.h"

namespace {

// The offset is not written along with a time, so stored times read back unchanged only under the
// value they were written with.
std::int32_t g_archiveTimeOffset = 0;

// The digit count is a minimum width, capped at 3, and does not shorten the number: 7 with 3
// digits gives 007, while 123 with 1 digit stays 123. Only the first character of the decimal
// separator is used, and an empty separator adds nothing.
std::string Milliseconds(std::int32_t ms, int digits, const TimeLocale& locale)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*i", digits < 3 ? digits : 3, ms);
    return locale.decimalSeparator.substr(0, 1) + buf;
}

} // namespace

std::int32_t CZRTime::GetArchiveTimeOffset()
{
    return g_archiveTimeOffset;
}

void CZRTime::SetArchiveTimeOffset(std::int32_t seconds)
{
    g_archiveTimeOffset = seconds;
}

// mktime does the conversion and carries fields that run over, so hour 24 on January 31 becomes
// midnight of February 1. Callers that need strict fields must check them beforehand, as
// ParseDateTime does for the day and month.
std::int32_t CZRTime::LocalCalendarToSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // The calendar conversion covers 1970 to 2037; outside it the result is the error value -1.
    if (year < 1900 || year > 9999)
        return -1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative flag makes mktime work out daylight saving for the date itself; the zero left by
    // the initialiser would declare standard time and shift summer times.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // This catches mktime's own -1, moments before 1970 UTC and those past the 32-bit range. Early
    // on 1970-01-01 local time also fails in zones east of Greenwich, because UTC was still in
    // 1969.
    if (t < 0 || t > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(t);
}

CZRTime::CZRTime(int year, int month, int day, int hour, int minute, int second, int milliseconds)
    : m_seconds(LocalCalendarToSeconds(year, month, day, hour, minute, second)), m_milliseconds(milliseconds)
{
    Normalize();
}

// SetTime only splits the number, so the constructor normalises afterwards.
CZRTime::CZRTime(double seconds)
{
    SetTime(seconds);
    Normalize();
}

// The date packs the year since 1980 in the top 7 bits, then 4 bits of month and 5 of day; the
// time packs 5 bits of hour, 6 of minute and 5 of two-second steps. For example, 0x5821 gives 44 +
// 1980 = 2024, month 1, day 1, and 0x6000 gives 12:00:00.
CZRTime::CZRTime(std::uint16_t dosDate, std::uint16_t dosTime)
    : m_seconds(LocalCalendarToSeconds((dosDate >> 9) + 1980, (dosDate >> 5) & 0x0F, dosDate & 0x1F,
                                       dosTime >> 11, (dosTime >> 5) & 0x3F, (dosTime & 0x1F) * 2)),
      m_milliseconds(0)
{
}

CZRTime::CZRTime(std::int32_t seconds, std::int32_t milliseconds)
    : m_seconds(seconds), m_milliseconds(milliseconds)
{
    Normalize();
}

// A year below 1900, as in a default record full of zeros, gives 0 seconds, which Format shows as
// empty text, instead of the error value -1. The day of the week is not read.
CZRTime::CZRTime(const SystemTimeRecord& st)
    : m_seconds(st.wYear < 1900
                    ? 0
                    : LocalCalendarToSeconds(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond)),
      m_milliseconds(st.wMilliseconds)
{
}

void CZRTime::SetTime(double seconds)
{
    CZRTimeSpan::SplitSeconds(seconds, 0.5, m_seconds, m_milliseconds);
}

std::tm CZRTime::GetLocalTm() const
{
    // localtime_r needs a pointer to time_t, which may be wider than the 32-bit field, hence the
    // copy.
    std::time_t t = m_seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::tm CZRTime::GetGmtTm() const
{
    std::time_t t = m_seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Differences and sums are taken in 64 bits; results beyond the 32-bit seconds saturate.
CZRTimeSpan CZRTime::operator-(const CZRTime& o) const
{
    std::int32_t seconds, milliseconds;
    CZRTimeSpan::Normalize(std::int64_t(m_seconds) - o.m_seconds,
                           std::int64_t(m_milliseconds) - o.m_milliseconds, seconds, milliseconds);
    return CZRTimeSpan(seconds, milliseconds);
}

CZRTime CZRTime::operator-(const CZRTimeSpan& span) const
{
    CZRTime result;
    // For 10 s 200 ms less 1 s 700 ms this passes 9 and -500; Normalize has to borrow a second to
    // give 8 s 500 ms.
    CZRTimeSpan::Normalize(std::int64_t(m_seconds) - span.GetTotalSeconds(),
                           std::int64_t(m_milliseconds) - span.GetMilliseconds(), result.m_seconds,
                           result.m_milliseconds);
    return result;
}

CZRTime CZRTime::operator+(const CZRTimeSpan& span) const
{
    CZRTime result;
    CZRTimeSpan::Normalize(std::int64_t(m_seconds) + span.GetTotalSeconds(),
                           std::int64_t(m_milliseconds) + span.GetMilliseconds(), result.m_seconds,
                           result.m_milliseconds);
    return result;
}

CZRTime& CZRTime::operator+=(const CZRTimeSpan& span)
{
    return *this = *this + span;
}

CZRTime& CZRTime::operator-=(const CZRTimeSpan& span)
{
    return *this = *this - span;
}

// Seconds decide and milliseconds only break ties, so the order is right only for normalised
// values: 1 s 1500 ms would sort before 2 s 0 ms.
int CZRTime::Compare(const CZRTime& o) const
{
    if (m_seconds != o.m_seconds)
        return m_seconds < o.m_seconds ? -1 : 1;
    if (m_milliseconds != o.m_milliseconds)
        return m_milliseconds < o.m_milliseconds ? -1 : 1;
    return 0;
}

CZRTime CZRTime::GetCurrentTime()
{
    std::int64_t ms = platform::CurrentClock().UtcMilliseconds();
    return CZRTime(static_cast<std::int32_t>(ms / 1000), static_cast<std::int32_t>(ms % 1000));
}

// Splits the clock into UTC fields, then converts them as if they were local. At 12:00 UTC in a
// zone two hours ahead, GetHour on the result gives 12, but its seconds are 7200 less than those
// of GetCurrentTime. Do not mix the two kinds in comparisons or differences.
CZRTime CZRTime::GetCurrentTimeUTC()
{
    std::int64_t ms = platform::CurrentClock().UtcMilliseconds();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    CZRTime result;
    result.m_seconds = LocalCalendarToSeconds(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                              tm.tm_min, tm.tm_sec);
    result.m_milliseconds = static_cast<std::int32_t>(ms % 1000);
    return result;
}

std::string CZRTime::Format(const std::string& format, int digits) const
{
    if (m_seconds == 0)
        return {};
    const TimeLocale& locale = GetTimeLocale();
    std::tm tm = GetLocalTm();
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no conversion letter after it and is copied as it
        // stands.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char c = format[++i];
        // X is handled apart because it alone takes the milliseconds; digits has no effect on a
        // format without it.
        if (c == 'X') {
            out += FormatTimeConversion(tm, 'X', locale);
            if (digits != 0)
                out += Milliseconds(m_milliseconds, digits, locale);
        } else {
            out += FormatTimeConversion(tm, c, locale);
        }
    }
    return out;
}

// Unlike Format, this has no special case for 0 seconds, which prints as the local time of the
// epoch. The milliseconds go at the very end, whatever the format ends with.
std::string CZRTime::FormatSimple(const std::string& format, int digits) const
{
    const TimeLocale& locale = GetTimeLocale();
    std::string out = FormatTimeText(GetLocalTm(), format, locale);
    if (digits != 0)
        out += Milliseconds(m_milliseconds, digits, locale);
    return out;
}

// Works on a copy of at most 79 characters. The locale's date picture gives the field order, a
// month name is replaced by its number, and then the scanner reads date, time, fraction and
// designator in turn. The object is assigned only after all checks, so each early return leaves it
// as it was.
bool CZRTime::ParseDateTime(const std::string& input)
{
    using namespace time_parsing;
    const TimeLocale& locale = GetTimeLocale();
    std::string text = input.substr(0, 79);
    std::string dateFormat = locale.shortDateFormat;

    // Without a date separator the fields are cut apart where the picture's letter changes.
    char sep = locale.dateSeparator.empty() ? '-' : locale.dateSeparator[0];
    // With the picture yyyyMMdd, 20240131 10:00:00 becomes 2024-01-31 10:00:00 and the picture
    // becomes yyyy-MM-dd, so the code below can treat both as separated. Text beyond the picture's
    // length, here the time, is appended unchanged.
    if (locale.dateSeparator.empty()) {
        std::string newText, newFormat;
        for (std::size_t i = 0; i < dateFormat.size(); ++i) {
            if (i > 0 && dateFormat[i] != dateFormat[i - 1]) {
                newFormat += '-';
                if (i <= text.size())
                    newText += '-';
            }
            newFormat += dateFormat[i];
            if (i < text.size())
                newText += text[i];
        }
        if (text.size() > dateFormat.size())
            newText += text.substr(dateFormat.size());
        text = newText;
        dateFormat = newFormat;
    }

    // Date order from the picture.
    int dayPos = 2, monthPos = 1, yearPos = 0, recognised = 0;
    // The first letter of each non-empty field decides its kind, and recognised fields are
    // numbered from 0: dd.MM.yyyy gives day 0, month 1, year 2. Empty fields and other letters
    // take no number.
    for (std::size_t start = 0; start <= dateFormat.size();) {
        std::size_t end = dateFormat.find(sep, start);
        if (end == std::string::npos)
            end = dateFormat.size();
        if (end > start) {
            switch (dateFormat[start]) {
            case 'd':
            case 'D':
                dayPos = recognised++;
                break;
            case 'M':
            case 'm':
                monthPos = recognised++;
                break;
            case 'y':
            case 'Y':
                yearPos = recognised++;
                break;
            default:
                break;
            }
        }
        start = end + 1;
    }
    // The positions index the three-element date array below. A picture that repeats a field, such
    // as d-M-y-d, would push the day to position 3, past its end.
    if (recognised < 3 || dayPos > 2 || monthPos > 2 || yearPos > 2)
        return false;

    // A month written as a name becomes its number.
    {
        std::size_t fieldStart = 0, fieldEnd = 0;
        bool found = true;
        // Walks to the month's field. The first two fields must end at the date separator; the
        // third ends at a blank or at the end of the text.
        for (int field = 0; field <= monthPos; ++field) {
            char end = field < 2 ? sep : ' ';
            fieldEnd = text.find(end, fieldStart);
            if (fieldEnd == std::string::npos) {
                if (field < 2) {
                    found = false;
                    break;
                }
                fieldEnd = text.size();
            }
            if (field < monthPos)
                fieldStart = fieldEnd + 1;
        }
        // In 31-Jan-2024 the bounds are 3 and 6, so Jan is cut out and the text becomes 31-1-2024.
        // Names must match exactly, including case; a month already written as a number matches
        // none and stays.
        if (found) {
            std::string month = text.substr(fieldStart, fieldEnd - fieldStart);
            int number = 0;
            for (int i = 0; i < 12 && number == 0; ++i)
                if (month == locale.abbreviatedMonthNames[i])
                    number = i + 1;
            for (int i = 0; i < 12 && number == 0; ++i)
                if (month == locale.monthNames[i])
                    number = i + 1;
            if (number != 0)
                text = text.substr(0, fieldStart) + std::to_string(number) + text.substr(fieldEnd);
        }
    }

    int hourPos, minutePos, secondPos;
    if (!TimeOrder(locale, hourPos, minutePos, secondPos))
        return false;
    char timeSep = locale.timeSeparator.empty() ? ':' : locale.timeSeparator[0];

    Scanner scan(text);
    std::uint32_t date[3], time[3];
    if (!scan.ReadTriple(sep, date))
        return false;
    scan.SkipBlanks();
    if (!scan.ReadTriple(timeSep, time))
        return false;
    float fraction = 0.0f;
    scan.ReadFraction(fraction);
    std::uint32_t hour = time[hourPos];
    if (!locale.clock24) {
        std::string am = TrimmedDesignator(locale.amDesignator);
        std::string pm = TrimmedDesignator(locale.pmDesignator);
        std::string word;
        bool isAm;
        // Without a designator word, an empty AM text means morning, otherwise an empty PM text
        // means afternoon; if the locale defines both, the word is required.
        if (scan.ReadWord(word))
            isAm = EqualsIgnoreCase(word, am);
        else if (am.empty())
            isAm = true;
        else if (pm.empty())
            isAm = false;
        else
            return false;
        if (hour > 12)
            return false;
        hour = static_cast<std::uint32_t>(HourFromDesignator(static_cast<int>(hour), isAm));
    }
    // Written as a negated range test so that a NaN is rejected too.
    if (!(fraction >= 0.0f && fraction < 1.0f))
        return false;

    std::uint32_t day = date[dayPos], month = date[monthPos], year = date[yearPos];
    std::uint32_t minute = time[minutePos], second = time[secondPos];
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return false;
    // The year may still have two digits here; adding 1900 or 2000 later does not change its
    // remainder by 4. Within 1970 to 2037 each year divisible by 4 is a leap year, so no century
    // rule is needed.
    if (month == 2 && day > (year % 4 == 0 ? 29u : 28u))
        return false;
    if (hour > 24 || minute > 60 || second > 60)
        return false;
    // 24 becomes 2024 and 69 becomes 2069, while 70 becomes 1970 and 99 becomes 1999. Years from
    // 100 up are taken literally.
    if (year < 70)
        year += 2000;
    else if (year < 100)
        year += 1900;

    // Testing the upper limit first keeps huge unsigned years out of the cast to int. The fraction
    // is rounded, so 0.9996 gives 1000 ms, and the constructor's normalisation must carry that
    // into the seconds.
    std::int32_t seconds = year > 9999
                               ? -1
                               : LocalCalendarToSeconds(static_cast<int>(year), static_cast<int>(month),
                                                        static_cast<int>(day), static_cast<int>(hour),
                                                        static_cast<int>(minute), static_cast<int>(second));
    *this = CZRTime(seconds, static_cast<std::int32_t>(fraction * 1000.0f + 0.5f));
    return true;
}

platform::Archive& operator<<(platform::Archive& ar, const CZRTime& time)
{
    std::int32_t seconds = time.GetTime();
    // Zero stays zero so that it keeps its special meaning after loading. The sum is taken
    // unsigned because signed overflow is undefined, while unsigned wraps and the reader's
    // subtraction undoes it: with offset 3600, 1000 is stored as 4600 and read as 1000.
    if (seconds != 0)
        seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) +
                                            static_cast<std::uint32_t>(CZRTime::GetArchiveTimeOffset()));
    return ar << seconds << time.GetMilliseconds();
}

platform::Archive& operator>>(platform::Archive& ar, CZRTime& time)
{
    std::int32_t seconds, milliseconds;
    ar >> seconds >> milliseconds;
    if (seconds != 0)
        seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) -
                                            static_cast<std::uint32_t>(CZRTime::GetArchiveTimeOffset()));
    // The fields are set directly, without normalising, so the pair is kept just as the archive
    // held it.
    time.m_seconds = seconds;
    time.m_milliseconds = milliseconds;
    return ar;
}
