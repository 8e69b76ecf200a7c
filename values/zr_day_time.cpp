/*
 * Converts between a count of seconds since midnight and the locale's time text, and takes such a
 * count from a time stamp's local clock. Format and Parse both ask GetTimeLocale for the
 * separator, field order and 12- or 24-hour style, so text reads back only under matching locale
 * settings.
 */
#include "values/zr_day_time.h"

#include "values/time_locale.h"
#include "values/time_parsing.h"

CZRDayTime::CZRDayTime(const CZRTime& time)
{
    std::tm tm = time.GetLocalTm();
    m_value = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

std::string CZRDayTime::Format() const
{
    const TimeLocale& locale = GetTimeLocale();
    std::tm tm{};
    tm.tm_hour = m_value / 3600;
    // 3725 splits into 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, which is 01:02:05.
    tm.tm_min = m_value / 60 % 60;
    tm.tm_sec = m_value % 60;
    // Days of the month count from 1, so the zeroed record needs this to be a valid date.
    tm.tm_mday = 1;
    std::string text = FormatTimeConversion(tm, 'X', locale);
    // A 12-hour picture that writes no designator of its own gets it behind the time.
    if (!locale.clock24 && locale.timeFormat.find('t') == std::string::npos)
        text += " " + FormatTimeConversion(tm, 'p', locale);
    return text;
}

bool CZRDayTime::Parse(const std::string& text)
{
    using namespace time_parsing;
    const TimeLocale& locale = GetTimeLocale();
    int hourPos, minutePos, secondPos;
    if (!TimeOrder(locale, hourPos, minutePos, secondPos))
        return false;
    char sep = locale.timeSeparator.empty() ? ':' : locale.timeSeparator[0];
    Scanner scan(text);
    std::uint32_t fields[3];
    if (!scan.ReadTriple(sep, fields))
        return false;
    std::uint32_t hour = fields[hourPos], minute = fields[minutePos], second = fields[secondPos];
    if (!locale.clock24) {
        std::string am = TrimmedDesignator(locale.amDesignator);
        std::string pm = TrimmedDesignator(locale.pmDesignator);
        std::string word;
        bool isAm;
        // A missing designator is accepted only if the locale leaves one of the two empty; the
        // time then belongs to the empty one, or to AM if both are.
        if (scan.ReadWord(word))
            isAm = EqualsIgnoreCase(word, am);
        else if (!am.empty() && !pm.empty())
            return false;
        else
            isAm = am.empty();
        if (hour > 12)
            return false;
        hour = static_cast<std::uint32_t>(HourFromDesignator(static_cast<int>(hour), isAm));
    }
    if (hour > 24 || minute > 60 || second > 60)
        return false;
    m_value = static_cast<std::int32_t>(hour * 3600 + minute * 60 + second);
    return true;
}
