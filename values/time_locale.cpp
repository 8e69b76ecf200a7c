/*
 * Supplies the notation for dates and times and writes std::tm values with it. GetTimeLocale picks
 * the override or rebuilds a per-thread copy of the settings. FormatTimeText walks a %-format and
 * passes each conversion to FormatTimeConversion, which sends the locale's date and time forms on
 * to FormatTimePicture and leaves the rest to strftime. The formatters use the locale they are
 * given and do not fetch one themselves.
 */
#include "values/time_locale.h"

#include <memory>

#include "platform/locale_record.h"
#include "platform/locale_settings.h"

namespace {

// Null means that no override is set; otherwise this owns a private copy.
std::unique_ptr<TimeLocale> g_override;

std::string OneCharacter(char c)
{
    // A character 0 must become an empty string, not a string of length one that holds a zero
    // byte.
    return c == '\0' ? std::string() : std::string(1, c);
}

// The time picture without the bracketed millisecond part the settings add behind the seconds.
std::string WithoutMilliseconds(const std::string& format)
{
    // "HH:mm:ss[.000]" becomes "HH:mm:ss"; without a bracket, or with one that is never closed,
    // the picture is returned unchanged.
    std::size_t open = format.find('[');
    std::size_t close = open == std::string::npos ? open : format.find(']', open);
    if (close == std::string::npos)
        return format;
    return format.substr(0, open) + format.substr(close + 1);
}

std::string TwoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

const TimeLocale& GetTimeLocale()
{
    if (g_override)
        return *g_override;
    // One object per thread, refilled at every call: a caller that keeps the reference sees its
    // contents change with the next call on that thread, so copy it to keep a state.
    static thread_local TimeLocale current;
    const LocaleSettings& s = GetLocaleSettings();
    current.timeSeparator = OneCharacter(s.timeSeparator);
    current.dateSeparator = OneCharacter(s.dateSeparator);
    current.decimalSeparator = OneCharacter(s.decimalSeparator);
    current.shortDateFormat = s.shortDateFormat;
    current.timeFormat = WithoutMilliseconds(s.timeFormatMs);
    current.clock24 = s.is24Hour == '1';
    // The designators come from the user's locale at every call, not from the start-up settings.
    platform::CurrentTimeDesignators(current.amDesignator, current.pmDesignator);
    current.monthNames = s.monthNames;
    current.abbreviatedMonthNames = s.abbreviatedMonthNames;
    return current;
}

void OverrideTimeLocale(const TimeLocale* locale)
{
    // The caller's object is copied and may go away afterwards. The former override is destroyed
    // here, so references to it from GetTimeLocale end with this call.
    g_override = locale ? std::make_unique<TimeLocale>(*locale) : nullptr;
}

std::string FormatTimePicture(const std::tm& tm, const std::string& picture, const TimeLocale& locale)
{
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '\'') {
            // A quote that is never closed takes the rest of the picture as text; i then passes
            // the end and the loop stops.
            std::size_t end = picture.find('\'', i + 1);
            if (end == std::string::npos)
                end = picture.size();
            out += picture.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // The length of the run of equal letters selects the form, so "MMM" is handled as one
        // field and not as three.
        std::size_t n = 1;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        const std::string& designator = tm.tm_hour < 12 ? locale.amDesignator : locale.pmDesignator;
        switch (c) {
        case 'd':
            if (n <= 2) {
                out += n == 1 ? std::to_string(tm.tm_mday) : TwoDigits(tm.tm_mday);
            } else {
                char buf[64];
                // Weekday names come from the C library's locale, since TimeLocale holds only
                // month names.
                std::strftime(buf, sizeof buf, n == 3 ? "%a" : "%A", &tm);
                out += buf;
            }
            break;
        case 'M':
            // tm_mon counts from 0, so the number needs 1 added while the name tables take it
            // directly.
            if (n == 1)
                out += std::to_string(tm.tm_mon + 1);
            else if (n == 2)
                out += TwoDigits(tm.tm_mon + 1);
            else
                out += (n == 3 ? locale.abbreviatedMonthNames : locale.monthNames)[tm.tm_mon % 12];
            break;
        case 'y': {
            // tm_year counts from 1900: 105 is 2005, written "5" for y, "05" for yy and "2005" for
            // longer runs.
            int year = tm.tm_year + 1900;
            if (n <= 2)
                out += n == 1 ? std::to_string(year % 100) : TwoDigits(year % 100);
            else
                out += std::to_string(year);
            break;
        }
        case 'h':
            out += n == 1 ? std::to_string(hour12) : TwoDigits(hour12);
            break;
        case 'H':
            out += n == 1 ? std::to_string(tm.tm_hour) : TwoDigits(tm.tm_hour);
            break;
        case 'm':
            out += n == 1 ? std::to_string(tm.tm_min) : TwoDigits(tm.tm_min);
            break;
        case 's':
            out += n == 1 ? std::to_string(tm.tm_sec) : TwoDigits(tm.tm_sec);
            break;
        case 't':
            out += n == 1 ? designator.substr(0, 1) : designator;
            break;
        default:
            // Separators and letters without a meaning here are copied at their full run length.
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

std::string FormatTimeConversion(const std::tm& tm, char conversion, const TimeLocale& locale)
{
    switch (conversion) {
    case 'x':
        return FormatTimePicture(tm, locale.shortDateFormat, locale);
    case 'X':
        return FormatTimePicture(tm, locale.timeFormat, locale);
    case 'c':
        return FormatTimePicture(tm, locale.shortDateFormat, locale) + " " +
               FormatTimePicture(tm, locale.timeFormat, locale);
    case 'p':
        return tm.tm_hour < 12 ? locale.amDesignator : locale.pmDesignator;
    case 'B':
        return locale.monthNames[tm.tm_mon % 12];
    case 'b':
        return locale.abbreviatedMonthNames[tm.tm_mon % 12];
    case '%':
        return "%";
    default: {
        // Builds a format such as "%H" for the one character. strftime returns 0 when the text is
        // empty or does not fit, and the result is then an empty string without reading buf.
        char format[3] = {'%', conversion, 0};
        char buf[128];
        std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
        return std::string(buf, n);
    }
    }
}

std::string FormatTimeText(const std::tm& tm, const std::string& format, const TimeLocale& locale)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end has no conversion character after it and is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size()) {
            out += FormatTimeConversion(tm, format[++i], locale);
        } else {
            out += format[i];
        }
    }
    return out;
}
