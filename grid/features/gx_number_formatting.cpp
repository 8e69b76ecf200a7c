/*
 * Turns the value text of a cell into its display text under a format code, and recognises typed
 * text as a number together with a code and places for showing it. Display reads the text with
 * atof and runs through one switch, which leaves separators, fractions and dates to small helpers.
 * Recognition copies the text without its commas into a buffer, checks the commas by position and
 * lets the library read the number. Both directions hold the places to 15 at most, so a recognised
 * code and places can go straight back into display.
 */
#include "grid/features/gx_number_formatting.h"

#include <charconv>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_locale_items.h"

namespace {

// printf of one double into a text of whatever length it needs.
std::string Print(const std::string& format, double x)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, format.c_str(), x);
    if (n < 0)
        return std::string();
    // The count leaves out the terminating zero, so a count equal to the buffer size already means
    // a cut text. 1e300 fixed with 2 places needs 304 characters and takes the second, exactly
    // sized call.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), x);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// "lf" with 2 places gives "%.2lf"; a tail such as "lf%%" adds a literal percent sign. The result
// is used as a printf format, so the conversion must take exactly one double.
std::string Template(const char* conversion, unsigned places)
{
    return "%." + std::to_string(places) + conversion;
}

// |x| fixed with the places, a "," after every integer digit with a positive multiple of three
// integer digits to its right.
std::string WithSeparators(double x, unsigned places)
{
    const std::string plain = Print(Template("lf", places), std::fabs(x));
    std::size_t digits = 0;
    while (digits < plain.size() && plain[digits] >= '0' && plain[digits] <= '9')
        ++digits;
    std::string out;
    out.reserve(plain.size() + digits / 3);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        out += plain[i];
        // This wraps around once i reaches digits, which is why i < digits is tested before right
        // is used. In 1234567.5 with 1 place, right is 6 after the "1" and 3 after the "4", giving
        // 1,234,567.5.
        const std::size_t right = digits - 1 - i;
        if (i < digits && right > 0 && right % 3 == 0)
            out += ',';
    }
    return out;
}

std::string Fraction(double x, unsigned places)
{
    // Infinity and NaN have no fraction to split, and converting them to an integer further down
    // would be undefined.
    if (!std::isfinite(x))
        return (x < 0 ? "-" : " ") + Print("%f", std::fabs(x));
    // Places outside 1 to 6 count as 3. The denominator gets two digits more than the places, so
    // it stays between 1000 and 100000000.
    const int d = places >= 1 && places <= 6 ? static_cast<int>(places) : 3;
    long long denominator = 1;
    for (int i = 0; i < d + 2; ++i)
        denominator *= 10;
    const double a = std::fabs(x);
    const double whole = std::floor(a);
    long long numerator = static_cast<long long>((a - whole) * static_cast<double>(denominator));
    static const int kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (int p : kPrimes) {
        if (std::sqrt(static_cast<double>(numerator)) < p)
            break;
        while (numerator % p == 0 && denominator % p == 0) {
            numerator /= p;
            denominator /= p;
        }
    }
    std::string text = " " + std::to_string(numerator) + "/" + std::to_string(denominator);
    // The whole part is printed as a double because a large one would not fit a long long. Below 1
    // it is left out.
    if (a >= 1)
        text = Print("%.0f", whole) + text;
    return (x >= 0 ? " " : "-") + text;
}

std::string DatePattern(double x, const std::string& value, const char* pattern)
{
    GXOleTime t;
    // A number that cannot be turned into a date shows its value text unchanged.
    if (!GXOleDateToTime(x, t))
        return value;
    return GXFormatOleTime(t, pattern);
}

std::string DateLocale(double x, const std::string& value)
{
    GXOleTime t;
    if (!GXOleDateToTime(x, t))
        return value;
    return GXFormatOleDateLocale(x, t);
}

} // namespace

void CGXNumberFormattingImp::FormatText(std::string& result, const CGXStyle& style, const std::string* value,
                                        unsigned valueType)
{
    static const std::string none;
    // Without a value the style supplies both text and type, so the caller's valueType is ignored.
    // A style that holds no value gives the empty text.
    if (!value) {
        value = style.Includes(GX_VALUE) ? &style.GetValue() : &none;
        valueType = style.GetValueType();
    }
    result = style.Includes(GX_FORMAT) ? FormatText(*value, valueType, style.GetFormat(), style.GetPlaces()) : *value;
}

bool CGXNumberFormattingImp::ParseNumber(const std::string& text, double* value, unsigned* format, unsigned* places)
{
    double parsed = 0;
    // The explicit string_view selects the static form, which writes format and places only on
    // success. The value pointer may be null when only the check is wanted.
    if (!ParseNumber(std::string_view(text), parsed, format, places))
        return false;
    if (value)
        *value = parsed;
    return true;
}

std::string CGXNumberFormattingImp::FormatText(const std::string& value, unsigned valueType, unsigned code,
                                               unsigned places)
{
    // Hidden and out-of-range codes are settled before the value type is looked at, so they apply
    // to text values too.
    if (code == GX_FMT_HIDDEN)
        return std::string();
    if (code > 31)
        return " Format? ";
    places = places > 15 ? 15 : places;
    double x = 0;
    // Only type 1 is read as a number. Any other type is sent to the default case, so a text under
    // code 30 shows unchanged while a number shows " Format? ".
    if (valueType == 1)
        x = std::atof(value.c_str());
    else
        code = GX_FMT_TEXT;
    switch (code) {
    case GX_FMT_FLOAT:
        return Print(Template("le", places), x);
    case GX_FMT_FIXED:
        return Print(Template("lf", places), x);
    case GX_FMT_GEN:
        return Print(Template("lg", places), x);
    case GX_FMT_DOLLARS:
        // The blank after a positive amount takes the place of the closing parenthesis, so digits
        // line up in a right-aligned column: "($1,234.50)" and "$1,234.50 ".
        return x < 0 ? "($" + WithSeparators(x, places) + ")" : "$" + WithSeparators(x, places) + " ";
    case GX_FMT_COMMA:
        return x < 0 ? "(" + WithSeparators(x, places) + ")" : WithSeparators(x, places) + " ";
    case GX_FMT_COMMA_BLANKS:
        return x < 0 ? "(" + WithSeparators(x, places) + ")" : " " + WithSeparators(x, places) + " ";
    case GX_FMT_HEX: {
        // Magnitudes beyond the 32-bit range are clamped to its largest value.
        const double a = std::trunc(std::fabs(x));
        // NaN is tested first, since it fails every comparison and would reach the cast. Sign and
        // fraction are gone by now: -255.9 shows 0xFF.
        const long long v = std::isnan(a) ? 0 : a >= 2147483647.0 ? 2147483647LL : static_cast<long long>(a);
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%llX", v);
        return buf;
    }
    case GX_FMT_LOGIC:
        return x >= 0 && x < 1 ? "0" : x >= 1 && x < 2 ? "1" : "?";
    case GX_FMT_DAY_MONTH_YEAR:
        return DatePattern(x, value, "%d-%b-%y");
    case GX_FMT_DAY_MONTH:
        return DatePattern(x, value, "%d-%b");
    case GX_FMT_MONTH_YEAR:
        return DatePattern(x, value, "%b-%y");
    case GX_FMT_DATE:
        // The date takes the whole days and the time below takes the rest: 45000.75 is split into
        // 45000 and 0.75.
        return DateLocale(std::trunc(x), value);
    case GX_FMT_TIME:
        return DateLocale(std::fmod(x, 1.0), value);
    case GX_FMT_PERCENT:
        // Multiplying by 100 from about here on would overflow to infinity.
        if (x >= 1.7976931348623156e306)
            return " Percent! ";
        return Print(Template("lf%%", places), x * 100);
    case GX_FMT_INTL_DATE:
        return DatePattern(x, value, "%d.%m.%Y");
    case GX_FMT_ISO8061_DATE:
        return DatePattern(x, value, "%Y-%m-%d");
    case GX_FMT_DATETIME:
        return DateLocale(x, value);
    case GX_FMT_FRACTION:
        return Fraction(x, places);
    case GX_FMT_TIME12:
        return DatePattern(x, value, "%I:%M %p");
    case GX_FMT_TIME12_SECONDS:
        return DatePattern(x, value, "%I:%M:%S %p");
    case GX_FMT_TIME24:
        return DatePattern(x, value, "%H:%M");
    case 28:
    case 29:
    case 30:
    case 31:
        return " Format? ";
    default: // 0, 15 and 19 to 22
        return value;
    }
}

// Accepts leading blanks, then an optional "(" and an optional "$" in that order, then the number.
// The outputs are written only after every check has passed.
bool CGXNumberFormattingImp::ParseNumber(std::string_view text, double& value, unsigned* code, unsigned* places)
{
    std::size_t k = 0;
    while (k < text.size() && text[k] == ' ')
        ++k;
    bool paren = false, currency = false;
    if (k < text.size() && text[k] == '(') {
        paren = true;
        ++k;
    }
    if (k < text.size() && text[k] == '$') {
        currency = true;
        ++k;
    }
    constexpr std::size_t kMaxChars = 257;
    if (text.size() - k > kMaxChars)
        return false;
    std::string buffer;
    buffer.reserve(text.size() - k);
    std::vector<long> commas;
    // Counts positions after the "(" and "$", commas included. The buffer has no commas, so its
    // indexes cannot serve for the grouping check.
    long i = 0;
    long dotPos = -1, expPos = -1, closePos = -1;
    int significant = 0, decimals = 0;
    for (; k < text.size(); ++k, ++i) {
        const char c = text[k];
        if (c == ',') {
            if (commas.size() == 19)
                return false;
            commas.push_back(i);
        } else if (c == '.') {
            if (dotPos >= 0)
                return false;
            dotPos = i;
            buffer += c;
        } else if (c == 'e' || c == 'E') {
            if (expPos >= 0 || paren)
                return false;
            expPos = i;
            buffer += c;
        } else if (c == '+' || c == '-') {
            if (paren)
                return false;
            buffer += c;
        } else if (c >= '0' && c <= '9') {
            // Exponent digits are left out: "1.50e3" has 3 significant digits and 2 decimals.
            if (expPos < 0) {
                ++significant;
                if (dotPos >= 0)
                    ++decimals;
            }
            buffer += c;
        } else if (c == ')') {
            // The parenthesis has to be the very last character, and it goes into the buffer so
            // that the check after reading can find it.
            if (!paren || k + 1 != text.size())
                return false;
            closePos = i;
            buffer += c;
        } else if (c == ' ') {
            for (std::size_t r = k + 1; r < text.size(); ++r)
                if (text[r] != ' ')
                    return false;
            ++i; // the first blank counts once
            break;
        } else {
            return false;
        }
    }
    // Groups are measured back from the point, else the parenthesis, the exponent or the end.
    // Three digits and a comma make a step of 4: in "1,234.5" the point is at 5 and the comma at
    // 1, while "12,34" gives 3 and fails.
    const long reference = dotPos >= 0 ? dotPos : closePos >= 0 ? closePos : expPos >= 0 ? expPos : i;
    for (long comma : commas)
        if (reference <= comma || (reference - comma) % 4 != 0)
            return false;
    if (buffer.empty() || (buffer.size() == 1 && !(buffer[0] >= '0' && buffer[0] <= '9')))
        return false;
    // The C library's reading (the program's numbers use the "C" decimal point), by the quicker
    // std::from_chars where that one reads the text (it takes no leading plus: skipped when a digit
    // or point follows, as strtod reads it); strtod where it does not, as for out-of-range values.
    const char* first = buffer.c_str();
    const char* last = first + buffer.size();
    const char* start = first;
    if (*start == '+' && start + 1 < last && start[1] != '+' && start[1] != '-')
        ++start;
    double number = 0;
    const char* end = nullptr;
    if (const auto read = std::from_chars(start, last, number); read.ec == std::errc()) {
        end = read.ptr;
    } else {
        char* stop = nullptr;
        number = std::strtod(first, &stop);
        end = stop;
    }
    if (end == first)
        return false;
    // The number must use up the whole buffer, so "1e" and "1-2" fail here, as does "(5" without
    // its closing parenthesis.
    if (paren) {
        if (*end != ')' || end[1] != '\0')
            return false;
    } else if (*end != '\0') {
        return false;
    }
    value = paren ? -number : number;
    decimals = decimals > 15 ? 15 : decimals;
    significant = significant > 16 ? 16 : significant;
    // The exponent wins over the dollar sign, and that over commas or parentheses. "$1,234.50"
    // gives dollars with 2 places, "(5)" gives comma with 0, and "1.50e3" gives scientific with 2,
    // one less than its digits.
    if (code && places) {
        if (expPos >= 0) {
            *code = GX_FMT_FLOAT;
            *places = static_cast<unsigned>(significant > 0 ? significant - 1 : 0);
        } else if (currency) {
            *code = GX_FMT_DOLLARS;
            *places = static_cast<unsigned>(decimals);
        } else if (!commas.empty() || paren) {
            *code = GX_FMT_COMMA;
            *places = static_cast<unsigned>(decimals);
        } else {
            *code = GX_FMT_FIXED;
            *places = static_cast<unsigned>(decimals);
        }
    }
    return true;
}

bool GXSerialDayToDate(long day, int& year, int& month, int& dayOfMonth)
{
    if (day < 1 || day > 73050)
        return false;
    // Four years make 1461 days, the leap year first. Day 60 is February 29 of year 0, day 367
    // January 1 of year 1, and day 73050 December 31 of year 199.
    const long n = day - 1;
    long r = n % 1461;
    int y = static_cast<int>(n / 1461) * 4;
    bool leap = true;
    if (r >= 366) {
        r -= 366;
        y += 1 + static_cast<int>(r / 365);
        r %= 365;
        leap = false;
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    for (; m < 12; ++m) {
        const int length = kDays[m] + (m == 1 && leap ? 1 : 0);
        if (r < length)
            break;
        r -= length;
    }
    year = y;
    month = m + 1;
    dayOfMonth = static_cast<int>(r) + 1;
    return true;
}

bool GXDayFractionToTime(double x, int& hours, int& minutes, int& seconds)
{
    long s = 0;
    // Taking the fraction above the floor keeps it positive for negative values: -0.25 leaves
    // 0.75, which is 18:00:00.
    if (std::isfinite(x))
        s = static_cast<long>((x - std::floor(x)) * 86400.0 + 0.5);
    hours = static_cast<int>(s / 3600);
    minutes = static_cast<int>(s / 60 % 60);
    seconds = static_cast<int>(s % 60);
    return true;
}

void GXInstallNumberFormatting()
{
    // The state is used without a null test, so it has to exist before this call.
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pNumberFormattingImp, [] { return new CGXNumberFormattingImp; });
}
