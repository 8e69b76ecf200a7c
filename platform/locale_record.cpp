/*
 * Turns the C library's locale data into a LocaleRecord and keeps one current record for the
 * process. A locale handle goes to ReadLocale, which copies names and separators out of
 * nl_langinfo_l, has Convert rewrite the strftime formats as pictures such as "HH:mm:ss", and
 * leaves currency to ReadMoney. The handle is freed once the record is filled. The current record
 * is built from the environment on first use; pinning replaces it, unpinning drops it, and both
 * raise the generation. g_mutex guards it throughout.
 */
#include "platform/locale_record.h"

#include <atomic>

#include <climits>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Adds one character of plain text. A character that would read as a picture field, or the quote
// itself, is wrapped in quotes on its own: 'h' goes out as three characters, ':' as one.
void AppendLiteral(std::string& out, char c)
{
    static const std::string letters = "dMyhHmst'";
    if (letters.find(c) != std::string::npos) {
        out += '\'';
        out += c;
        out += '\'';
    } else {
        out += c;
    }
}

// Walks the format once, mapping each strftime field to its picture letters and the rest to
// literals. ampmTime is the locale's own format for %r and may be null. "%d.%m.%Y" gives
// "dd.MM.yyyy", "%-d/%-m" gives "d/M".
std::string Convert(const std::string& format, int depth, const char* ampmTime)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A lone % at the very end has no field letter after it and is kept as text.
        if (c != '%' || i + 1 == format.size()) {
            AppendLiteral(out, c);
            continue;
        }
        char f = format[++i];
        // glibc flags and field widths ("%-d", "%_H", "%0e", "%Ey"); "-" drops the leading zero.
        bool unpadded = false;
        // The bound keeps the index inside the string: a format ending in "%-" stops with f still
        // '-', which the switch drops. E and O are skipped too, so "%Ey" counts as "%y".
        while ((f == '-' || f == '_' || f == '0' || f == '^' || f == '#' || f == 'E' || f == 'O' ||
                (f >= '1' && f <= '9')) &&
               i + 1 < format.size()) {
            unpadded = unpadded || f == '-';
            f = format[++i];
        }
        switch (f) {
        case 'd':
            out += unpadded ? "d" : "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += unpadded ? "M" : "MM";
            break;
        case 'b':
        case 'h':
            out += "MMM";
            break;
        case 'B':
            out += "MMMM";
            break;
        case 'y':
            out += "yy";
            break;
        case 'Y':
        case 'G':
            out += "yyyy";
            break;
        case 'H':
            out += unpadded ? "H" : "HH";
            break;
        case 'k':
            out += "H";
            break;
        case 'I':
            out += unpadded ? "h" : "hh";
            break;
        case 'l':
            out += "h";
            break;
        case 'M':
            out += unpadded ? "m" : "mm";
            break;
        case 'S':
            out += unpadded ? "s" : "ss";
            break;
        case 'p':
        case 'P':
            out += "tt";
            break;
        case 'T':
            out += "HH:mm:ss";
            break;
        case 'R':
            out += "HH:mm";
            break;
        case 'D':
            out += "MM/dd/yy";
            break;
        case 'F':
            out += "yyyy-MM-dd";
            break;
        case 'r':
            // The nested call gets no ampmTime, so a %r inside the locale's own %r format takes
            // the fixed picture instead of recursing without end.
            if (depth < 2 && ampmTime && *ampmTime)
                out += Convert(ampmTime, depth + 1, nullptr);
            else
                out += "hh:mm:ss tt";
            break;
        case 'n':
            out += ' ';
            break;
        case 't':
            out += ' ';
            break;
        case '%':
            out += '%';
            break;
        default: // weekday names, time zones and the like have no place in these pictures
            break;
        }
    }
    // Trim what a dropped field leaves at the ends.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // A leading weekday leaves its space behind: "%a %d %b" gives " dd MMM" before this and "dd
    // MMM" after it.
    while (!out.empty() && out.front() == ' ')
        out.erase(0, 1);
    return out;
}

// The separator that follows the first field of fieldLetters in picture ("HH:mm:ss" -> ":").
std::string SeparatorAfter(const std::string& picture, const std::string& fieldLetters,
                           const std::string& fallback)
{
    // Starting at one of fieldLetters skips other fields in front: in "tt hh:mm" with "hHm" the
    // search begins at "hh" and finds ":".
    std::size_t start = picture.find_first_of(fieldLetters);
    if (start == std::string::npos)
        return fallback;
    // Skips the whole run of the same letter, so the width of the field does not matter.
    std::size_t sepStart = picture.find_first_not_of(picture[start], start);
    if (sepStart == std::string::npos)
        return fallback;
    std::size_t sepEnd = picture.find_first_of("dMyhHmst", sepStart);
    std::string sep =
        picture.substr(sepStart, sepEnd == std::string::npos ? std::string::npos : sepEnd - sepStart);
    std::string plain;
    for (char c : sep)
        if (c != '\'')
            plain += c;
    // Fields that touch, as in "HHmm", leave nothing between them and give the fallback.
    return plain.empty() ? fallback : plain;
}

// The shape index of a sign position, symbol place and spacing (the negative table's order).
int NegativeShape(int signPosition, bool symbolFirst, bool spaced)
{
    static const int shapes[5][4] = {
        // symbol last, symbol last spaced, symbol first, symbol first spaced
        {4, 15, 0, 14}, // parentheses
        {5, 8, 1, 9},   // sign before amount and symbol
        {7, 10, 3, 11}, // sign after amount and symbol
        {6, 13, 1, 9},  // sign just before the symbol
        {7, 10, 2, 12}, // sign just after the symbol
    };
    // Positions outside the table, which has a row for each of 0 to 4, are read as 1, so the
    // lookup stays in bounds.
    if (signPosition < 0 || signPosition > 4)
        signPosition = 1;
    // Sign position 1 with the symbol first and no space picks row 1, column 2, which is 1; with a
    // space it is column 3, which is 9.
    return shapes[signPosition][(symbolFirst ? 2 : 0) + (spaced ? 1 : 0)];
}

// Fills the currency fields of r from loc. CHAR_MAX in an lconv number means the locale does not
// specify it, and r then keeps the value it had.
void ReadMoney(locale_t loc, LocaleRecord& r)
{
    // localeconv takes no locale argument, so loc is made this thread's locale for the call. Each
    // path must reach the uselocale at the end, or the thread would keep using a handle the caller
    // frees.
    locale_t previous = uselocale(loc);
    const lconv* lc = localeconv();
    if (lc && lc->currency_symbol && *lc->currency_symbol)
        r.currencySymbol = lc->currency_symbol;
    // Without a monetary decimal point, as in "C", separators, grouping, patterns and digits all
    // keep the record's defaults.
    if (lc && lc->mon_decimal_point && *lc->mon_decimal_point) {
        r.currencyDecimalSeparator = lc->mon_decimal_point;
        r.currencyThousandsSeparator = lc->mon_thousands_sep ? lc->mon_thousands_sep : "";
        const char* g = lc->mon_grouping;
        // Only the first group size is used: sizes 3 then 2 give "3;0", and no grouping gives
        // "0;0".
        int n = (g && *g > 0 && *g != CHAR_MAX) ? *g : 0;
        r.currencyGrouping = std::to_string(n) + ";0";
        if (lc->p_cs_precedes != CHAR_MAX)
            r.positiveCurrencyPattern = (lc->p_cs_precedes ? 0 : 1) + (lc->p_sep_by_space == 1 ? 2 : 0);
        if (lc->n_cs_precedes != CHAR_MAX)
            r.negativeCurrencyPattern =
                NegativeShape(lc->n_sign_posn == CHAR_MAX ? 1 : lc->n_sign_posn, lc->n_cs_precedes != 0,
                              lc->n_sep_by_space == 1);
        if (lc->frac_digits != CHAR_MAX)
            r.currencyDigits = lc->frac_digits;
    }
    uselocale(previous);
}

// Copies everything into the record's own strings, so the record outlives loc.
LocaleRecord ReadLocale(locale_t loc)
{
    LocaleRecord r;
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    r.decimalSeparator = radix && *radix ? radix : ".";
    const char* thousands = nl_langinfo_l(THOUSEP, loc);
    r.thousandsSeparator = thousands ? thousands : "";

    std::string tfmt = nl_langinfo_l(T_FMT, loc);
    const char* ampm = nl_langinfo_l(T_FMT_AMPM, loc);
    std::string timePicture = Convert(tfmt, 0, ampm);
    // Decided before the fallback below: an empty picture holds neither mark and so counts as
    // 24-hour, matching "HH:mm:ss".
    bool twelve = timePicture.find('h') != std::string::npos || timePicture.find("tt") != std::string::npos;
    if (timePicture.empty())
        timePicture = "HH:mm:ss";
    r.timeFormat = timePicture;
    r.is24Hour = !twelve;
    r.timeSeparator = SeparatorAfter(timePicture, "hHm", ":");

    std::string datePicture = Convert(nl_langinfo_l(D_FMT, loc), 0, nullptr);
    if (datePicture.empty())
        datePicture = "MM/dd/yy";
    r.shortDateFormat = datePicture;
    r.dateSeparator = SeparatorAfter(datePicture, "dMy", "/");

    ReadMoney(loc, r);

    const char* am = nl_langinfo_l(AM_STR, loc);
    const char* pm = nl_langinfo_l(PM_STR, loc);
    r.amDesignator = am ? am : "";
    r.pmDesignator = pm ? pm : "";

#ifdef __GLIBC__
    const char* measure = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
    r.metric = !(measure && measure[0] == 2); // 1 metric, 2 US customary
#endif

    for (int i = 0; i < 12; ++i) {
#ifdef ALTMON_1
        // The stand-alone month name; MON_n is the form used inside a date in some languages.
        const char* full = nl_langinfo_l(ALTMON_1 + i, loc);
        // An empty stand-alone name falls back to the ordinary month name.
        if (!full || !*full)
            full = nl_langinfo_l(MON_1 + i, loc);
#else
        const char* full = nl_langinfo_l(MON_1 + i, loc);
#endif
#ifdef ALTMON_1
        const char* abbr = nl_langinfo_l(_NL_ABALTMON_1 + i, loc);
        if (!abbr || !*abbr)
            abbr = nl_langinfo_l(ABMON_1 + i, loc);
#else
        const char* abbr = nl_langinfo_l(ABMON_1 + i, loc);
#endif
        r.monthNames[i] = full ? full : "";
        r.abbreviatedMonthNames[i] = abbr ? abbr : "";
    }
    for (int i = 0; i < 7; ++i) {
        const char* full = nl_langinfo_l(DAY_1 + i, loc);
        const char* abbr = nl_langinfo_l(ABDAY_1 + i, loc);
        r.dayNames[i] = full ? full : "";
        r.abbreviatedDayNames[i] = abbr ? abbr : "";
    }
    // The long date: the day name, the month name and the year, in the short date's order.
    const std::size_t dayAt = r.shortDateFormat.find('d'), monthAt = r.shortDateFormat.find('M');
    // "dd.MM.yyyy" has the day at 0 and the month at 3 and takes this form; "MM/dd/yy" keeps the
    // record's default long date.
    if (dayAt != std::string::npos && monthAt != std::string::npos && dayAt < monthAt)
        r.longDateFormat = "dddd, d MMMM yyyy";
    return r;
}

// Guards g_current, which is null until the first read and again after an unpin.
std::mutex g_mutex;
std::unique_ptr<LocaleRecord> g_current;

} // namespace

// With no locale at hand, %r becomes "hh:mm:ss tt".
std::string PictureFromStrftime(const std::string& format)
{
    return Convert(format, 0, nullptr);
}

// Gives none when the system has no locale of that name.
std::optional<LocaleRecord> LocaleRecord::FromLocaleName(const std::string& name)
{
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return std::nullopt;
    LocaleRecord r = ReadLocale(loc);
    freelocale(loc);
    return r;
}

LocaleRecord LocaleRecord::FromEnvironment()
{
    // The empty name takes each category from LC_ALL, LC_<CATEGORY> or LANG.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        // Some category names a missing locale: take those that exist one by one over "C".
        loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        const std::pair<int, int> categories[] = {{LC_TIME_MASK, LC_TIME},
                                                  {LC_NUMERIC_MASK, LC_NUMERIC},
#ifdef LC_MEASUREMENT_MASK
                                                  {LC_MEASUREMENT_MASK, LC_MEASUREMENT}
#endif
        };
        for (auto [mask, category] : categories) {
            // On success newlocale takes over loc and returns the handle to use from then on; on
            // failure loc is untouched and stays valid. Currency is not among the categories, so
            // it stays that of "C".
            if (locale_t next = newlocale(mask, "", loc); next != static_cast<locale_t>(0))
                loc = next;
        }
    }
    LocaleRecord r = ReadLocale(loc);
    freelocale(loc);
    return r;
}

namespace {
std::atomic<std::uint64_t> g_generation{1};
}

// Lets a caller that caches something derived from the record notice a pin or unpin. Read it
// before the record: a change in between then shows up as a newer number at the next check.
std::uint64_t LocaleRecordGeneration()
{
    return g_generation.load();
}

// Returns a copy, since a pin or unpin may destroy the shared record once the lock is released.
// Later changes to the environment are not seen until an unpin.
LocaleRecord CurrentLocaleRecord()
{
    std::lock_guard guard(g_mutex);
    if (!g_current)
        g_current = std::make_unique<LocaleRecord>(LocaleRecord::FromEnvironment());
    return *g_current;
}

// Copies just the two strings under the lock. CurrentLocaleRecord must not be called while g_mutex
// is held, as it locks the same non-recursive mutex.
void CurrentTimeDesignators(std::string& am, std::string& pm)
{
    std::lock_guard guard(g_mutex);
    if (!g_current)
        g_current = std::make_unique<LocaleRecord>(LocaleRecord::FromEnvironment());
    am = g_current->amDesignator;
    pm = g_current->pmDesignator;
}

void PinLocaleRecord(const LocaleRecord& record)
{
    std::lock_guard guard(g_mutex);
    g_current = std::make_unique<LocaleRecord>(record);
    // Raised after the record is in place, so whoever sees the new number also finds the new
    // record.
    ++g_generation;
}

// The next read builds a record from the environment afresh; what was current before the pin is
// not restored.
void UnpinLocaleRecord()
{
    std::lock_guard guard(g_mutex);
    g_current.reset();
    ++g_generation;
}

} // namespace platform
