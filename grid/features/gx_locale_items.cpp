/*
 * Converts automation dates to and from calendar fields, reads and writes dates in the locale's
 * form and orders text by its collation. Calendar work goes through day counts from 1970-01-01,
 * which the date converters shift to the automation epoch. The parser cuts its text into tokens,
 * gathers date and time fields, settles their order and only then builds a date. The collation
 * functions share one locale handle behind a mutex, opened on first use or replaced by pinning, so
 * keys made under different pinned locales must not be compared with each other.
 */
#include "grid/features/gx_locale_items.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <mutex>
#include <vector>
#include <wchar.h>

#include "platform/clock.h"
#include "platform/locale_record.h"
#include "values/time_locale.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so a leap day falls at its end and needs no special case;
    // January and February belong to the year before. 1970-01-01 becomes year 1969, era 4, year
    // 369 of the era, day 306 of the year, and the result is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // this keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Takes a day count apart in the reverse order of DaysFromCivil: the 400-year era, the year in it,
// the day of the March-based year, then month and day.
void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096, they give 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it
    // would be year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February came out under the March-based year, so they move on to the next
    // calendar year.
    year = static_cast<int>(y + (month <= 2));
}

constexpr long long kOleEpochDays = -25569; // 30 December 1899 in days since 1970-01-01
constexpr double kOleMin = -657434.0;       // 1 January 100
constexpr double kOleMax = 2958466.0;       // the day after 31 December 9999

// std::tm counts years from 1900 and months from 0, so 30 December 1899 becomes year -1, month 11.
// The weekday and day of the year are copied, not worked out, and must already match the date.
std::tm ToTm(const GXOleTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_wday = t.dayOfWeek;
    tm.tm_yday = t.dayOfYear;
    return tm;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly; the parser checks the month before
// it calls this.
int MonthLength(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// ASCII letters folded to upper case; other bytes as they are (lengths never change).
std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A piece of the text with its bytes unchanged. Numbers, words and blanks are whole runs, while a
// separator is a single byte.
struct Token {
    enum Kind { Number, Word, Separator, Blank } kind;
    std::string text;
};

// Bytes from 0x80 up count as letters, so a UTF-8 month name such as "août" stays one word.
bool IsWordByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Every byte lands in exactly one token, in order: "3/14 9:05" gives 3, "/", 14, a blank, 9, ":"
// and 05.
std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t j = i + 1;
        Token::Kind kind = Token::Separator;
        if (c >= '0' && c <= '9') {
            kind = Token::Number;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
        } else if (IsWordByte(c)) {
            kind = Token::Word;
            while (j < s.size() && IsWordByte(static_cast<unsigned char>(s[j])))
                ++j;
        } else if (c == ' ' || c == '\t') {
            kind = Token::Blank;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
                ++j;
        }
        out.push_back({kind, std::string(s.substr(i, j - i))});
        i = j;
    }
    return out;
}

// Matches whole names, full or abbreviated, and answers 1 to 12, or 0 for no match. Only ASCII
// case is ignored: "MARCH" finds "March", but an accented letter must have the case the locale
// gives it.
int MonthOfName(const std::string& word, const TimeLocale& locale)
{
    const std::string w = UpperAscii(word);
    for (int i = 0; i < 12; ++i)
        if ((!locale.monthNames[i].empty() && UpperAscii(locale.monthNames[i]) == w) ||
            (!locale.abbreviatedMonthNames[i].empty() && UpperAscii(locale.abbreviatedMonthNames[i]) == w))
            return i + 1;
    return 0;
}

// The collation locale: pinned, else the environment's, else none (code point order).
std::mutex g_collateLock;
locale_t g_collate = nullptr;
// Also set after the first attempt to open the environment's locale, so a failed attempt is not
// repeated on each comparison.
bool g_collatePinned = false;

// The caller must hold g_collateLock and keep it while using the handle, as pinning frees the old
// one. A null result means code point order.
locale_t CollationLocale()
{
    if (!g_collate && !g_collatePinned) {
        g_collate = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
        g_collatePinned = true; // read once
    }
    return g_collate;
}

// Decodes UTF-8 and, when fold is set, turns each character to upper case. A byte that starts no
// complete sequence is taken as a character of its own value, so malformed text still yields a
// result and the loop moves on. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
std::wstring Widen(const std::string& s, bool fold, locale_t loc)
{
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t n = 1;
        auto cont = [&](std::size_t k) {
            return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        };
        if (c >= 0xC2 && c < 0xE0 && cont(1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            n = 2;
        } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            n = 4;
        }
        wchar_t w = static_cast<wchar_t>(cp);
        if (fold)
            w = loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(w), loc))
                    : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(w)));
        out += w;
        i += n;
    }
    return out;
}

} // namespace

std::string GXLocaleShortDatePattern()
{
    return GetTimeLocale().shortDateFormat;
}

std::string GXLocaleTimeSeparator()
{
    return GetTimeLocale().timeSeparator;
}

// Read t only after a true answer: the date fields may already be written when the year check
// refuses.
bool GXOleDateToTime(double date, GXOleTime& t)
{
    // The lower bound is one day under the minimum because a negative date's fraction counts
    // forward: -657434.75 is still 1 January 100, at 18:00.
    if (!std::isfinite(date) || date <= kOleMin - 1.0 || date >= kOleMax)
        return false;
    long long whole = static_cast<long long>(std::trunc(date));
    // The fraction's sign is dropped, so -1.25 is day -1 at 06:00, 29 December 1899.
    long long seconds = std::llround(std::fabs(date - static_cast<double>(whole)) * 86400.0);
    // Rounding to seconds can fill the whole day; it then becomes midnight of the next day instead
    // of hour 24.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++whole;
    }
    const long long days = whole + kOleEpochDays;
    CivilFromDays(days, t.year, t.month, t.day);
    // Catches the last half second of 31 December 9999, which rounds up into the year 10000 after
    // passing the range check above.
    if (t.year < 100 || t.year > 9999)
        return false;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    // Day 0, 1 January 1970, was a Thursday, hence the 4. The second modulo keeps earlier days in
    // 0 to 6: date 0 is day -25569, whose remainder of -1 becomes 6, a Saturday.
    t.dayOfWeek = static_cast<int>(((days + 4) % 7 + 7) % 7);
    t.dayOfYear = static_cast<int>(days - DaysFromCivil(t.year, 1, 1));
    return true;
}

double GXOleDateFromTime(int year, int month, int day, int hour, int minute, int second)
{
    // Subtracting the negative offset turns a 1970-based count into an automation day. 29 December
    // 1899 at 06:00 gives day -1 and time 0.25, so -1.25, which GXOleDateToTime reads back as the
    // same moment.
    const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                          static_cast<unsigned>(day)) -
                                            kOleEpochDays);
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the time of day still counts forward from the whole day.
    return days < 0 ? days - time : days + time;
}

std::string GXFormatOleTime(const GXOleTime& time, const std::string& pattern)
{
    return FormatTimeText(ToTm(time), pattern, GetTimeLocale());
}

// Works from the broken-down time alone; the date number is not used. The missing date is tested
// first, so 30 December 1899 at midnight still yields a time and not an empty text.
std::string GXFormatOleDateLocale(double, const GXOleTime& time)
{
    const TimeLocale& locale = GetTimeLocale();
    const std::tm tm = ToTm(time);
    const bool hasDate = !(time.year == 1899 && time.month == 12 && time.day == 30);
    const bool hasTime = time.hour || time.minute || time.second;
    if (!hasDate)
        return FormatTimePicture(tm, locale.timeFormat, locale);
    std::string text = FormatTimePicture(tm, locale.shortDateFormat, locale);
    if (hasTime)
        text += " " + FormatTimePicture(tm, locale.timeFormat, locale);
    return text;
}

// Collects the fields in one pass without deciding which is day, month or year, then orders them
// by the locale's pattern and checks ranges. The date argument is written only when the answer is
// 1.
int GXParseLocaleDate(std::string_view text, double& date)
{
    const TimeLocale& locale = GetTimeLocale();
    std::vector<Token> tokens = Tokenize(text);
    while (!tokens.empty() && tokens.back().kind == Token::Blank)
        tokens.pop_back();
    std::size_t i = 0;
    while (i < tokens.size() && tokens[i].kind == Token::Blank)
        ++i;
    if (i == tokens.size())
        return 0;
    const std::string timeSep = locale.timeSeparator.empty() ? ":" : locale.timeSeparator;
    auto isTimeSep = [&](const Token& t) {
        return t.kind == Token::Separator && (t.text == ":" || t.text == timeSep);
    };
    // The date fields and the time fields with their designator.
    std::vector<std::pair<int, std::size_t>> fields; // value (month names negative), digits
    std::vector<std::string> seps;
    int timeFields[3] = {0, 0, 0};
    int timeCount = 0;
    int period = 0; // 1 AM, 2 PM
    bool lastWasField = false, trailingSeparator = false;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // A number is a time only when a time separator follows it directly, so this test must
        // come before the one for date fields. The time may stand before or after the date, but
        // only once.
        if (t.kind == Token::Number && i + 1 < tokens.size() && isTimeSep(tokens[i + 1])) {
            if (timeCount)
                return 0;
            // hours, minutes and seconds
            while (i < tokens.size() && tokens[i].kind == Token::Number && timeCount < 3) {
                if (tokens[i].text.size() > 2)
                    return 0;
                timeFields[timeCount++] = std::atoi(tokens[i].text.c_str());
                if (i + 1 < tokens.size() && isTimeSep(tokens[i + 1]) && i + 2 < tokens.size() &&
                    tokens[i + 2].kind == Token::Number)
                    i += 2;
                else {
                    ++i;
                    break;
                }
            }
            // Hours alone are no time: "9:" is refused.
            if (timeCount < 2)
                return 0;
            while (i < tokens.size() && tokens[i].kind == Token::Blank)
                ++i;
            // A word after the time must be a day-period designator, so "9:05 March 3" is refused
            // while "9:05 3 March" is read.
            if (i < tokens.size() && tokens[i].kind == Token::Word) {
                const std::string w = UpperAscii(tokens[i].text);
                if (w == UpperAscii(locale.amDesignator) || w == "AM" || w == "A")
                    period = 1;
                else if (w == UpperAscii(locale.pmDesignator) || w == "PM" || w == "P")
                    period = 2;
                else
                    return 0;
            } else {
                // Steps back so that the loop's own increment lands on the first token not yet
                // read.
                --i;
            }
            lastWasField = false;
            trailingSeparator = false;
            continue;
        }
        if (t.kind == Token::Number || t.kind == Token::Word) {
            // Two fields need something between them, so "3March" is refused, as is a fourth
            // field.
            if (lastWasField || fields.size() == 3)
                return 0;
            if (t.kind == Token::Word) {
                const int m = MonthOfName(t.text, locale);
                if (!m)
                    return 0;
                // The sign marks a month given by name, and the digit count of 0 keeps it from
                // being taken for a long year.
                fields.push_back({-m, 0});
            } else {
                if (t.text.size() > 4)
                    return 0;
                fields.push_back({std::atoi(t.text.c_str()), t.text.size()});
            }
            lastWasField = true;
            trailingSeparator = false;
            continue;
        }
        if (t.kind == Token::Separator) {
            // A separator must touch the field before it: "3/ 4" passes, "3 /4" does not.
            if (fields.empty() || !lastWasField)
                return 0; // a date begins with a number or a month name
            if (t.text != "/" && t.text != "-" && t.text != "." && t.text != "," && t.text != locale.dateSeparator)
                return 0;
            seps.push_back(t.text);
            trailingSeparator = true;
        } else {
            seps.push_back(" ");
        }
        lastWasField = false;
    }
    if (trailingSeparator)
        return 0; // a separator after the last field
    // The defaults are automation day 0, so a time alone becomes a pure fraction: "18:00" gives
    // 0.75.
    int year = 1899, month = 12, day = 30;
    if (fields.size() == 1)
        return 0;
    const bool names = fields.size() >= 2 && (fields[0].first < 0 || fields[1].first < 0 ||
                                              (fields.size() == 3 && fields[2].first < 0));
    if (fields.size() == 2) {
        // Day and month without a year: written with the locale's own separator or a month name,
        // the year is the current one.
        if (!names && (seps.empty() || seps[0] != locale.dateSeparator))
            return 0;
        const std::time_t now =
            static_cast<std::time_t>(platform::CurrentClock().UtcMilliseconds() / 1000);
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
        const std::string& pattern = locale.shortDateFormat;
        const std::size_t mPos = pattern.find('M'), dPos = pattern.find('d');
        // A month name settles the order wherever it stands; the pattern decides only between two
        // numbers.
        const bool monthFirst = fields[0].first < 0 || (fields[1].first >= 0 && mPos < dPos);
        month = monthFirst ? fields[0].first : fields[1].first;
        day = monthFirst ? fields[1].first : fields[0].first;
        month = month < 0 ? -month : month;
    } else if (fields.size() == 3) {
        const std::string& pattern = locale.shortDateFormat;
        int y = 0, m = 0, d = 0;
        std::size_t yDigits = 0;
        // The year comes first when the first number has three or more digits or the pattern
        // begins with the year. Otherwise a month name or the pattern's first letter decides:
        // "03/04/2024" is 4 March under "MM/dd/yyyy" and 3 April under "dd/MM/yyyy".
        if (fields[0].second >= 3 || (!pattern.empty() && (pattern[0] == 'y' || pattern[0] == 'Y') &&
                                      fields[0].first >= 0)) {
            y = fields[0].first, yDigits = fields[0].second, m = fields[1].first, d = fields[2].first;
        } else if (fields[0].first < 0 || (fields[1].first >= 0 && !pattern.empty() && pattern[0] == 'M')) {
            m = fields[0].first, d = fields[1].first, y = fields[2].first, yDigits = fields[2].second;
        } else {
            d = fields[0].first, m = fields[1].first, y = fields[2].first, yDigits = fields[2].second;
        }
        // A negative value here is a month name standing where the year or day belongs.
        if (y < 0 || d < 0)
            return 0;
        m = m < 0 ? -m : m;
        // One or two digits fall between 1930 and 2029: 29 becomes 2029, 30 becomes 1930. A year
        // written "0029" stays 29 and is then out of range.
        if (yDigits <= 2)
            y += y < 30 ? 2000 : 1900;
        year = y, month = m, day = d;
    }
    if (!fields.empty()) {
        if (month < 1 || month > 12 || day < 1)
            return 0;
        if (year < 100 || year > 9999)
            return day <= 31 ? -1 : 0;
        // Must follow the month check, since MonthLength indexes by month; it refuses 29 February
        // in a common year.
        if (day > MonthLength(year, month))
            return 0;
    }
    int hour = timeFields[0];
    if (period) {
        if (hour < 1 || hour > 12)
            return 0;
        // The modulo turns 12 into 0 first, so 12 AM is hour 0 and 12 PM is hour 12.
        hour = hour % 12 + (period == 2 ? 12 : 0);
    }
    if (hour > 23 || timeFields[1] > 59 || timeFields[2] > 59)
        return 0;
    if (fields.empty() && !timeCount)
        return 0;
    date = GXOleDateFromTime(year, month, day, hour, timeFields[1], timeFields[2]);
    return 1;
}

int GXCompareLocaleText(const std::string& a, const std::string& b, bool caseSensitive)
{
    std::lock_guard<std::mutex> lock(g_collateLock);
    locale_t loc = CollationLocale();
    const std::wstring wa = Widen(a, !caseSensitive, loc), wb = Widen(b, !caseSensitive, loc);
    int r = loc ? wcscoll_l(wa.c_str(), wb.c_str(), loc) : wa.compare(wb);
    // The locale may rank different texts as equal; a case-sensitive comparison then separates
    // them by code point.
    if (r == 0 && caseSensitive)
        r = wa.compare(wb);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool GXPinCollationLocale(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_collateLock);
    // The new locale is opened before the old one is freed, so a failure leaves the current
    // collation in use.
    locale_t loc = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name.empty() ? "" : name.c_str(), nullptr);
    if (!loc)
        return false;
    if (g_collate)
        freelocale(g_collate);
    g_collate = loc;
    g_collatePinned = true;
    return true;
}

std::wstring GXLocaleCollationKey(const std::string& text, bool caseSensitive)
{
    std::lock_guard<std::mutex> lock(g_collateLock);
    locale_t loc = CollationLocale();
    std::wstring wide = Widen(text, !caseSensitive, loc);
    // Texts stop at their first zero character, as the comparison does.
    wide.resize(std::wcslen(wide.c_str()));
    // Without a locale the comparison is by code point, so the text serves as its own key.
    if (!loc)
        return wide;
    std::wstring key(wide.size() * 4 + 16, L'\0');
    std::size_t n = wcsxfrm_l(key.data(), wide.c_str(), key.size(), loc);
    // wcsxfrm_l answers the length the key needs without its terminator. When that does not fit,
    // the buffer content is unusable and a second call fills one of the exact size: 10 characters
    // get room for 56, and a needed length of 60 leads to a buffer of 61.
    if (n >= key.size()) {
        key.assign(n + 1, L'\0');
        n = wcsxfrm_l(key.data(), wide.c_str(), key.size(), loc);
    }
    // Cuts the terminator and the unused zeros, which would otherwise take part in comparing keys.
    key.resize(n);
    return key;
}

GXLocaleCurrency GXLocaleCurrencyItems()
{
    const platform::LocaleRecord r = platform::CurrentLocaleRecord();
    GXLocaleCurrency c;
    // An empty symbol keeps the default "$"; the grouping and the thousands separator are taken
    // over even when empty.
    if (!r.currencySymbol.empty())
        c.symbol = r.currencySymbol;
    c.grouping = r.currencyGrouping;
    auto single = [](const std::string& text, char wide) -> char {
        if (text.empty())
            return 0;
        return static_cast<unsigned char>(text[0]) < 0x80 ? text[0] : wide;
    };
    c.thousandsSeparator = r.currencyThousandsSeparator;
    c.decimalSeparator = single(r.currencyDecimalSeparator, '.');
    if (c.decimalSeparator == 0)
        c.decimalSeparator = '.';
    c.positivePattern = r.positiveCurrencyPattern;
    c.negativePattern = r.negativeCurrencyPattern;
    c.digits = r.currencyDigits;
    return c;
}
