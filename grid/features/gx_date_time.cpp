/*
 * Turns date and time texts into timestamp records or struct tm values and back, through whichever
 * of two implementations is installed in the library state. The platform one hands the work to the
 * locale helpers, while the own one parses in ParseOwn and writes with Printf. ParseOwn and the
 * own FormatTimestamp fetch date order and separators through the GXGet front ends, so they follow
 * the installed object and not necessarily their own class. The own settings sit in process-wide
 * variables, filled from the locale on first use and read again by UpdateSettings or after
 * ResetSettings.
 */
#include "grid/features/gx_date_time.h"

#include <climits>
#include <cstdio>

#include "grid/features/gx_locale_items.h"
#include "values/time_locale.h"

namespace {

// The cached settings of the own implementation (process-wide).
int g_order = 3;
bool g_fourDigitYear = false;
char g_dateSeparator = '/';
// 0 means not read yet, as 3 does for g_order; either value makes its getter ask the locale.
char g_timeSeparator = 0;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// C atoi without overflow: leading blanks, a sign, the digits; saturates.
long long SafeAtoi(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    // Once another digit might overflow, v sticks at LLONG_MAX / 2, which passes the same test on
    // each further digit. Half the range leaves room for the negation and for the 12 hours a
    // caller adds.
    for (; i < s.size() && IsDigit(s[i]); ++i)
        v = v > (LLONG_MAX - 9) / 10 ? LLONG_MAX / 2 : v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

bool LeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// month 0 means that no date was read. year is the full year, except in the tm form, where
// ParseOwn leaves it counted from 1900.
struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::string LeftTrim(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

// The own parser's steps up to the record's fields (year in full, month 1..12); false for an
// unreadable text. tmForm also applies the struct tm's year rules.
bool ParseOwn(const std::string& text, int order, Fields& f, bool tmForm)
{
    // A bad time only clears this flag, while a bad date returns at once. A blank text passes
    // through both parts untouched and yields true with all fields 0.
    bool valid = true;
    const char sep = GXGetTimeSeparator(false);
    std::string datePart, timePart;
    // Blanks before the text do not count: otherwise the first blank would cut off an empty date
    // and the date would be read as the time's hours.
    const std::string trimmed = LeftTrim(text);
    const std::size_t blank = trimmed.find(' ');
    const std::size_t firstSep = sep ? trimmed.find(sep) : std::string::npos;
    // A blank ahead of the first time separator divides date from time: "12/31/1999 10:30" splits
    // at the blank. In "10:30 PM" the blank comes later, so the whole text is a time. Without a
    // separator the whole text is a date.
    if (blank != std::string::npos && firstSep != std::string::npos && firstSep > blank) {
        datePart = trimmed.substr(0, blank);
        timePart = trimmed.substr(blank + 1);
    } else if (firstSep != std::string::npos) {
        timePart = trimmed;
    } else {
        datePart = trimmed;
    }
    datePart = LeftTrim(datePart);
    timePart = LeftTrim(timePart);

    // A time without a date is placed on 1 January 1970; a date part read further down replaces
    // that day.
    if (!timePart.empty()) {
        f.year = 1970;
        f.month = 1;
        f.day = 1;
        std::size_t s = sep ? timePart.find(sep) : std::string::npos;
        if (s == std::string::npos)
            s = timePart.size();
        const std::size_t n = timePart.size();
        const bool pm = (n >= 2 && Upper(timePart[n - 2]) == 'P' && Upper(timePart[n - 1]) == 'M') ||
                        (n >= 1 && Upper(timePart[n - 1]) == 'P');
        long long hour = SafeAtoi(timePart.substr(0, s));
        // 1 PM gives 13, and 12 PM gives 24 and then 12. 13 PM gives 25, which the range check
        // below rejects.
        if (pm) {
            hour += 12;
            if (hour == 24)
                hour = 12;
        } else {
            const bool am = (n >= 2 && Upper(timePart[n - 2]) == 'A' && Upper(timePart[n - 1]) == 'M') ||
                            (n >= 1 && Upper(timePart[n - 1]) == 'A');
            // 12 AM is hour 0. The upper limit is tested before that change, so 13 AM fails
            // although 13 alone is a valid hour.
            if (am) {
                valid = hour <= 12;
                if (hour == 12)
                    hour = 0;
            }
        }
        // The record holds hours 0 to 23.
        valid = valid && hour >= 0 && hour <= 23;
        if (valid) {
            std::string rest = s < timePart.size() ? timePart.substr(s + 1) : std::string();
            const long long minute = SafeAtoi(rest.substr(0, 2));
            valid = minute >= 0 && minute <= 59;
            f.hour = static_cast<int>(hour);
            f.minute = static_cast<int>(minute);
            // For "10:05:07" rest is "05:07" and three characters go; for "10:5:07" it is "5:07"
            // and two go, leaving "07" both times. In "10:30 PM" what remains is "PM", which reads
            // as second 0. The size test keeps rest[1] and the substr within the text.
            if (valid && rest.size() > 2) {
                // The minute's digits and the separator after them (a minute of one digit has one).
                const std::size_t skip = IsDigit(rest[0]) && !IsDigit(rest[1]) ? 2 : 3;
                rest = rest.substr(skip);
                const long long second = SafeAtoi(rest.substr(0, 2));
                valid = second >= 0 && second <= 59;
                f.second = static_cast<int>(second);
            }
        }
    }

    if (!datePart.empty()) {
        for (char c : datePart)
            if (!IsDigit(c) && c != '/' && c != '-' && c != '.' && c != ' ')
                return false;
        // Six bare digits are cut into pairs so that the field loop can read them: "123199"
        // becomes "12/31/99". Other undivided runs fail there on the digit limits.
        if (datePart.size() == 6) {
            bool digits = true;
            for (char c : datePart)
                digits = digits && IsDigit(c);
            if (digits)
                datePart = datePart.substr(0, 2) + "/" + datePart.substr(2, 2) + "/" + datePart.substr(4);
        }
        // 3 asks for the installed object's order. If the answer is 3 again, as from the platform
        // implementation, the date is refused just below.
        if (order == 3) {
            bool four = false;
            char dateSep = 0;
            order = GXGetDateOrder(false, four, dateSep);
        }
        if (order < 0 || order > 2 || !valid)
            return false;
        // Indexed by order: 0 is day first, 1 month first, 2 year first. Every row names each
        // field once, so day, month and year are all set when the loop ends.
        static const char kFields[3][3] = {{'D', 'M', 'Y'}, {'M', 'D', 'Y'}, {'Y', 'M', 'D'}};
        std::string rest = datePart;
        int day = 0, month = 0, year = 0;
        for (char kind : kFields[order]) {
            // Blanks before a separator are skipped, then one separator, but no blanks after it:
            // "12 /31" reads on, while "12/ 31" finds no digit and fails.
            rest = LeftTrim(rest);
            if (!rest.empty() && !IsDigit(rest[0]))
                rest.erase(0, 1);
            std::size_t digits = 0;
            while (digits < rest.size() && IsDigit(rest[digits]))
                ++digits;
            // The limit also keeps the value small enough for the cast to int.
            const std::size_t maxDigits = kind == 'Y' ? 4 : 2;
            if (digits == 0 || digits > maxDigits)
                return false;
            const int v = static_cast<int>(SafeAtoi(rest.substr(0, digits)));
            if (kind == 'D') {
                if (v < 1 || v > 31)
                    return false;
                day = v;
            } else if (kind == 'M') {
                if (v < 1 || v > 12)
                    return false;
                month = v;
            } else {
                // One or two digits mean the 1900s: 5 becomes 1905 and 99 becomes 1999. 00 stays
                // year 0, and three or four digits are taken as written.
                year = digits <= 2 && v >= 1 && v <= 99 ? v + 1900 : v;
            }
            rest.erase(0, digits);
        }
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The day can be checked only here, since in two of the orders the year comes last. 29
        // February passes for 1996 and fails for 1900.
        const int length = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
        if (day > length)
            return false;
        f.year = year;
        f.month = month;
        f.day = day;
    }
    // struct tm counts years from 1900, so 1999 becomes 99. Years 0 to 37, such as one written 00,
    // become 100 to 137, which stand for 2000 to 2037. Years 38 to 1899 stay unchanged, and month
    // 0 means there is no year to convert.
    if (tmForm && f.month) {
        if (f.year >= 1900)
            f.year -= 1900;
        else if (f.year <= 37)
            f.year += 100;
    }
    return valid;
}

// Formats each number on its own and appends the separators by hand, because a 0 passed to %c
// would end the C string early. The format must contain "%c" exactly twice, with one int
// conversion in each of the three parts. With '/', the values 12, 31 and 99 give "12/31/99"; with
// separators of 0 they give "123199".
std::string Printf(const char* format, int a, int b, int c, char s1, char s2)
{
    // A separator of 0 writes nothing.
    char buf[96];
    std::string fmt(format);
    std::string out;
    int values[3] = {a, b, c};
    char seps[2] = {s1, s2};
    // format is "%02d%c%02d%c%0Nd"
    const char* parts[3];
    std::string p0 = fmt.substr(0, fmt.find("%c"));
    std::string restFmt = fmt.substr(fmt.find("%c") + 2);
    std::string p1 = restFmt.substr(0, restFmt.find("%c"));
    std::string p2 = restFmt.substr(restFmt.find("%c") + 2);
    parts[0] = p0.c_str();
    parts[1] = p1.c_str();
    parts[2] = p2.c_str();
    for (int i = 0; i < 3; ++i) {
        std::snprintf(buf, sizeof buf, parts[i], values[i]);
        out += buf;
        if (i < 2 && seps[i])
            out += seps[i];
    }
    return out;
}

std::tm TmOf(const GXTimestamp& s)
{
    std::tm tm{};
    tm.tm_year = s.year - 1900;
    // A record without a date has month and day 0, which struct tm cannot express as a day of the
    // month; 1 January stands in.
    tm.tm_mon = s.month ? s.month - 1 : 0;
    tm.tm_mday = s.day ? s.day : 1;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    return tm;
}

// A time that falls on local midnight is written as a date alone. If the conversion to local time
// fails, text keeps its old content.
void FormatLocalTime(std::string& text, std::int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return;
    text = FormatTimeText(tm, tm.tm_hour || tm.tm_min || tm.tm_sec ? "%c" : "%x", GetTimeLocale());
}

} // namespace

// The platform implementation.

int CGXOleDateTimeImp::GetDateOrder(bool, bool&, char&)
{
    // 3 tells the caller that no fixed order applies; both output arguments stay as they were.
    return 3;
}

char CGXOleDateTimeImp::GetTimeSeparator(bool)
{
    return 0;
}

bool CGXOleDateTimeImp::ParseTimestamp(GXTimestamp& stamp, const std::string& text, int)
{
    // Cleared first, so a text that cannot be read leaves an empty record. The order argument is
    // not used, as the locale helper decides how the text is read.
    stamp = GXTimestamp{};
    double date = 0;
    GXOleTime t;
    if (GXParseLocaleDate(text, date) != 1 || !GXOleDateToTime(date, t))
        return false;
    stamp.year = static_cast<std::int16_t>(t.year);
    stamp.month = static_cast<std::uint16_t>(t.month);
    stamp.day = static_cast<std::uint16_t>(t.day);
    stamp.hour = static_cast<std::uint16_t>(t.hour);
    stamp.minute = static_cast<std::uint16_t>(t.minute);
    stamp.second = static_cast<std::uint16_t>(t.second);
    return true;
}

bool CGXOleDateTimeImp::ParseTm(std::tm& tm, const std::string& text, int order)
{
    tm = std::tm{};
    GXTimestamp stamp;
    if (!ParseTimestamp(stamp, text, order))
        return false;
    tm.tm_year = stamp.year - 1900;
    tm.tm_mon = stamp.month - 1;
    tm.tm_mday = stamp.day;
    tm.tm_hour = stamp.hour;
    tm.tm_min = stamp.minute;
    tm.tm_sec = stamp.second;
    return true;
}

void CGXOleDateTimeImp::FormatTimestamp(std::string& text, const GXTimestamp& stamp)
{
    const bool hasTime = stamp.hour || stamp.minute || stamp.second;
    // No time gives the date alone, a date with a time gives both, and a time in a record of month
    // 0 gives the time alone.
    const char* format = !hasTime ? "%x" : stamp.month ? "%c" : "%X";
    text = FormatTimeText(TmOf(stamp), format, GetTimeLocale());
}

void CGXOleDateTimeImp::FormatTime(std::string& text, std::int64_t time)
{
    FormatLocalTime(text, time);
}

// The own implementation.

void CGXNoOleDateTimeImp::ResetSettings()
{
    g_order = 3;
    g_fourDigitYear = false;
    g_dateSeparator = '/';
    g_timeSeparator = 0;
}

void CGXNoOleDateTimeImp::UpdateSettings()
{
    bool four = false;
    char sep = 0;
    // Only the refreshed cache matters here, so the returned values are dropped.
    GetDateOrder(true, four, sep);
    GetTimeSeparator(true);
}

int CGXNoOleDateTimeImp::GetDateOrder(bool reread, bool& fourDigitYear, char& separator)
{
    if (reread || g_order == 3) {
        std::string pattern = GXLocaleShortDatePattern();
        // Set before the pattern is examined, so an empty pattern means month first and keeps the
        // cached year width and separator. As the value is no longer 3, the locale is not asked
        // again until a reread or reset.
        g_order = 1;
        if (!pattern.empty()) {
            for (char& c : pattern)
                c = Upper(c);
            // The first letter decides the order, and the first character that is not a letter
            // becomes the separator. "dd.MM.yyyy" gives order 0, four-digit years and '.'; a
            // pattern of letters alone gives separator 0.
            for (char c : pattern) {
                if ((c >= 'A' && c <= 'Z')) {
                    g_order = c == 'M' ? 1 : c == 'D' ? 0 : c == 'Y' ? 2 : 1;
                    break;
                }
            }
            g_fourDigitYear = pattern.find("YYYY") != std::string::npos;
            g_dateSeparator = 0;
            for (char c : pattern) {
                if (!(c >= 'A' && c <= 'Z')) {
                    g_dateSeparator = c;
                    break;
                }
            }
        }
    }
    fourDigitYear = g_fourDigitYear;
    separator = g_dateSeparator;
    return g_order;
}

char CGXNoOleDateTimeImp::GetTimeSeparator(bool reread)
{
    if (reread || g_timeSeparator == 0) {
        const std::string s = GXLocaleTimeSeparator();
        // Only the first character of the locale's separator is used, and the fallback ':' keeps
        // an empty one from looking unread.
        g_timeSeparator = s.empty() ? ':' : s[0];
    }
    return g_timeSeparator;
}

bool CGXNoOleDateTimeImp::ParseTimestamp(GXTimestamp& stamp, const std::string& text, int order)
{
    stamp = GXTimestamp{};
    Fields f;
    // The fields are copied even when parsing fails: "10:75" returns false but leaves 1 January
    // 1970, hour 10 and minute 75 in stamp. Callers must test the result before using the record.
    const bool ok = ParseOwn(text, order, f, false);
    stamp.year = static_cast<std::int16_t>(f.year);
    stamp.month = static_cast<std::uint16_t>(f.month);
    stamp.day = static_cast<std::uint16_t>(f.day);
    stamp.hour = static_cast<std::uint16_t>(f.hour);
    stamp.minute = static_cast<std::uint16_t>(f.minute);
    stamp.second = static_cast<std::uint16_t>(f.second);
    return ok;
}

bool CGXNoOleDateTimeImp::ParseTm(std::tm& tm, const std::string& text, int order)
{
    tm = std::tm{};
    Fields f;
    const bool ok = ParseOwn(text, order, f, true);
    // ParseOwn has already converted the year for struct tm, so nothing is subtracted here. As in
    // ParseTimestamp, a failed parse may leave some fields filled.
    tm.tm_year = f.year;
    tm.tm_mon = f.month ? f.month - 1 : 0;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    return ok;
}

// Month 0 drops the date and a time of 00:00:00 drops the time, so an empty record yields an empty
// text. With order 1, '/', ':' and four-digit years, 31 December 1999 at 10:30 becomes "12/31/1999
// 10:30:00".
void CGXNoOleDateTimeImp::FormatTimestamp(std::string& text, const GXTimestamp& stamp)
{
    const bool hasTime = stamp.hour || stamp.minute || stamp.second;
    const bool hasDate = stamp.month != 0;
    bool four = false;
    char c = 0;
    const int order = GXGetDateOrder(false, four, c);
    const char timeSep = GXGetTimeSeparator(false);
    std::string date;
    if (hasDate) {
        const int y = stamp.year, m = stamp.month, d = stamp.day, yy = stamp.year % 100;
        if (order == 0)
            date = Printf(four ? "%02d%c%02d%c%04d" : "%02d%c%02d%c%02d", d, m, four ? y : yy, c, c);
        else if (order == 1)
            date = Printf(four ? "%02d%c%02d%c%04d" : "%02d%c%02d%c%02d", m, d, four ? y : yy, c, c);
        else if (order == 2)
            date = Printf(four ? "%04d%c%02d%c%02d" : "%02d%c%02d%c%02d", four ? y : yy, m, d, c, c);
    }
    text = date;
    if (hasTime) {
        if (hasDate)
            text += ' ';
        text += Printf("%02d%c%02d%c%02d", stamp.hour, stamp.minute, stamp.second, timeSep, timeSep);
    }
}

void CGXNoOleDateTimeImp::FormatTime(std::string& text, std::int64_t time)
{
    FormatLocalTime(text, time);
}

// Front ends.

int GXGetDateOrder(bool reread, bool& fourDigitYear, char& separator)
{
    CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp;
    return imp ? imp->GetDateOrder(reread, fourDigitYear, separator) : 3;
}

char GXGetTimeSeparator(bool reread)
{
    CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp;
    return imp ? imp->GetTimeSeparator(reread) : ':';
}

bool GXParseTimestamp(GXTimestamp& stamp, const std::string& text, int order)
{
    CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp;
    // Without an installed object the result is false and stamp is not even cleared.
    return imp && imp->ParseTimestamp(stamp, text, order);
}

bool GXParseTm(std::tm& tm, const std::string& text, int order)
{
    CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp;
    return imp && imp->ParseTm(tm, text, order);
}

void GXFormatTimestamp(std::string& text, const GXTimestamp& stamp)
{
    if (CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp)
        imp->FormatTimestamp(text, stamp);
}

void GXFormatTime(std::string& text, std::int64_t time)
{
    if (CGXAbstractDateTimeImp* imp = GXGetLibraryState()->m_pDateTimeImp)
        imp->FormatTime(text, time);
}

std::size_t GXStrftime(char* buffer, std::size_t size, const char* format, const std::tm* tm)
{
    return std::strftime(buffer, size, format, tm);
}

void GXInstallDateTime()
{
    CGXLibraryState* state = GXGetLibraryState();
    // The order of these two calls picks the active implementation: the first fills the slot, and
    // swapping them would put the own one in use.
    state->InstallFeature(state->m_pDateTimeImp, [] { return new CGXOleDateTimeImp; });
    state->InstallFeature(state->m_pDateTimeImp, [] { return new CGXNoOleDateTimeImp; });
}
