/*
 * Turns a money amount into display text and reads such text back to an amount and a sign.
 * FormatValue reduces the magnitude to the integer width, prints it, swaps in the separators, pads
 * and groups it, then wraps it in a prefix and suffix from the shape tables. ParseValue goes the
 * other way: FindNumber locates the digits, what surrounds them decides the sign, and the
 * separators are stripped before conversion. Both directions take their separators from the same
 * Effective... methods, so a change to those rules affects showing and reading together.
 */
#include "grid/controls/widgets/gx_currency_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "grid/features/gx_locale_items.h"

namespace {

// Longest integer width honoured: wider than any double's integer part (309 digits).
constexpr int kMaxIntegerWidth = 340;
// With at most 309 integer digits and the point, this limit keeps the longest printed number at
// 340 characters, inside the 400-byte buffer of FormatValue.
constexpr int kMaxFractionalDigits = 30;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Builds one side of a shape. A null half gives an empty string, and only the first "%s" is
// replaced, so a symbol that itself contains "%s" is inserted as it stands.
std::string Expand(const char* half, const std::string& symbol)
{
    if (!half)
        return {};
    std::string out = half;
    if (out.find('%') == std::string::npos)
        return out;
    std::string::size_type at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, symbol);
    return out;
}

} // namespace

std::size_t GXFirstCharLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte announces the length. Bytes that cannot start a sequence, such as 0x80 or
    // 0xC0, count as one character of one byte.
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 1;
    // A sequence cut short, or one with a wrong continuation byte below, falls back to 1, so the
    // result never exceeds the size of the text.
    if (n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Both numbers go through one lambda that shares the position i. On false, first may already have
// been overwritten, so callers must not use the outputs then.
bool GXReadGrouping(std::string_view text, long long& first, long long& second)
{
    std::size_t i = 0;
    auto readInt = [&](long long& out) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            minus = text[i++] == '-';
        // The base as a C integer conversion takes it: "0x" hexadecimal, a leading 0 octal.
        int base = 10;
        // The prefix counts only when a hexadecimal digit follows it: "0x1F" reads as 31, while in
        // "0xg" just the 0 is read and the 'x' stays behind.
        if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            base = 16;
            i += 2;
        } else if (i < text.size() && text[i] == '0') {
            // The 0 is not skipped here. It is read again as the first octal digit, so a plain "0"
            // still counts as a number and "010" gives 8.
            base = 8;
        }
        auto digit = [&](char c) {
            const int v = IsDigit(c) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                              : 99;
            return v < base ? v : -1;
        };
        std::size_t start = i;
        long long v = 0;
        while (i < text.size() && digit(text[i]) >= 0) {
            // Once the value reaches a thousand million further digits are consumed but no longer
            // added, so a long run of digits cannot overflow.
            if (v < 1000000000LL)
                v = v * base + digit(text[i]);
            ++i;
        }
        if (i == start)
            return false;
        out = minus ? -v : v;
        return true;
    };
    if (!readInt(first) || i >= text.size() || text[i] != ';')
        return false;
    ++i;
    return readInt(second);
}

CGXBCurrencyEdit::Format::Format(bool fromLocale)
{
    if (!fromLocale)
        return;
    const GXLocaleCurrency c = GXLocaleCurrencyItems();
    symbol = c.symbol;
    // A grouping that SetGrouping refuses leaves the locale-built format with groups of three.
    if (!SetGrouping(c.grouping))
        m_grouping = "3;0";
    thousandsSeparator = c.thousandsSeparator.substr(0, GXFirstCharLength(c.thousandsSeparator));
    decimalSeparator = c.decimalSeparator;
    positivePattern = c.positivePattern;
    negativePattern = c.negativePattern;
    fractionalDigits = c.digits;
    // A locale-built format starts with a free integer width like every other one.
    integerWidth = -1;
}

void CGXBCurrencyEdit::Format::PositivePattern(int index, const char*& prefix, const char*& suffix)
{
    // A null half means nothing on that side. For the amount 5 and the symbol "$" the four shapes
    // give "$5", "5$", "$ 5" and "5 $".
    static const char* const table[4][2] = {
        {"%s", nullptr}, {nullptr, "%s"}, {"%s ", nullptr}, {nullptr, " %s"}};
    index = std::clamp(index, 0, 3);
    prefix = table[index][0];
    suffix = table[index][1];
}

void CGXBCurrencyEdit::Format::NegativePattern(int index, const char*& prefix, const char*& suffix)
{
    // Each row carries either a minus sign or a pair of parentheses, which is what ParseValue
    // looks for to find the sign again. Index 0 gives "($5)", 5 gives "-5$" and 15 gives "(5 $)".
    static const char* const table[16][2] = {
        {"(%s", ")"},      {"-%s", nullptr},  {"%s-", nullptr},  {"%s", "-"},
        {"(", "%s)"},      {"-", "%s"},       {nullptr, "-%s"},  {nullptr, "%s-"},
        {"-", " %s"},      {"-%s ", nullptr}, {nullptr, " %s-"}, {"%s ", "-"},
        {"%s -", nullptr}, {nullptr, "- %s"}, {"(%s ", ")"},     {"(", " %s)"}};
    index = std::clamp(index, 0, 15);
    prefix = table[index][0];
    suffix = table[index][1];
}

int CGXBCurrencyEdit::Format::FindDecimalSeparator(std::string_view text, char ch) const
{
    if (ch == 0)
        ch = EffectiveDecimalSeparator();
    std::size_t at = text.rfind(ch);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Walks from the last digit to the left. In "$1,234.50" the last digit is at 8, the walk passes
// the point and the comma and stops at the "$", so first is 1.
bool CGXBCurrencyEdit::Format::FindNumber(std::string_view text, int& first, int& last) const
{
    first = last = -1;
    int i = static_cast<int>(text.size()) - 1;
    while (i >= 0 && !IsDigit(text[i]))
        --i;
    if (i < 0)
        return false;
    last = first = i;
    // A zero decimal separator is shown as a space, and read back as one.
    const char decimal = EffectiveDecimalSeparator() ? EffectiveDecimalSeparator() : ' ';
    const std::string_view thousands = EffectiveThousandsSeparator();
    const int size = static_cast<int>(thousands.size());
    // Set by either kind of separator. Going left, a decimal separator is accepted only before any
    // other separator, since it must be the rightmost one in a number.
    bool separatorPassed = false;
    for (int k = i - 1; k >= 0; --k) {
        char c = text[k];
        if (IsDigit(c)) {
        } else if (size > 0 && k + 1 >= size && text.substr(k + 1 - size, size) == thousands) {
            // The loop's own decrement takes the remaining byte, so first ends up on the first
            // byte of a separator of several bytes.
            k -= size - 1; // the whole separator, however many bytes it takes
            separatorPassed = true;
        } else if (c == decimal && !separatorPassed) {
            separatorPassed = true;
        } else {
            break;
        }
        first = k;
    }
    return true;
}

// Empty text is the amount 0, but text of blanks alone has no digit and fails. value is written
// only on success, whereas negative is set in either case.
bool CGXBCurrencyEdit::Format::ParseValue(std::string_view input, double& value, bool& negative) const
{
    negative = false;
    if (input.empty()) {
        value = 0;
        return true;
    }
    std::size_t b = 0, e = input.size();
    while (b < e && IsSpace(input[b]))
        ++b;
    while (e > b && IsSpace(input[e - 1]))
        --e;
    std::string_view text = input.substr(b, e - b);
    bool open = text.find('(') != std::string_view::npos;
    bool close = text.find(')') != std::string_view::npos;
    if (open != close)
        return false;
    negative = open;

    int first = 0, last = 0;
    if (!FindNumber(text, first, last))
        return false;
    std::string_view prefix = text.substr(0, first);
    std::string_view suffix = text.substr(last + 1);
    if (prefix.find('-') != std::string_view::npos || suffix.find('-') != std::string_view::npos)
        negative = true;

    std::string_view number = text.substr(first, last - first + 1);
    std::string integer, fraction;
    const char decimal = EffectiveDecimalSeparator();
    std::size_t cut = number.rfind(decimal ? decimal : ' ');
    std::string_view intPart = cut == std::string_view::npos ? number : number.substr(0, cut);
    if (cut != std::string_view::npos)
        fraction = number.substr(cut + 1);
    const std::string_view thousands = EffectiveThousandsSeparator();
    // Drops the thousands separators without checking where they stand, so "12,34" reads as 1234
    // with the default format.
    for (std::size_t k = 0; k < intPart.size();) {
        if (!thousands.empty() && intPart.substr(k, thousands.size()) == thousands) {
            k += thousands.size();
            continue;
        }
        integer += intPart[k++];
    }
    auto digitsOnly = [](const std::string& s) { return std::all_of(s.begin(), s.end(), IsDigit); };
    // from_chars stops at the first character it cannot use and still reports success, so anything
    // but digits has to be refused beforehand.
    if (!digitsOnly(integer) || !digitsOnly(fraction))
        return false;
    // The text is rebuilt with '.', the only decimal point from_chars knows. Either side may be
    // empty: "1234." and ".50" both convert.
    std::string joined = integer + "." + fraction;
    double v = 0;
    auto [ptr, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), v);
    if (ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

int CGXBCurrencyEdit::Format::EffectiveFractionalDigits() const
{
    return std::clamp(fractionalDigits, 0, kMaxFractionalDigits);
}

char CGXBCurrencyEdit::Format::EffectiveDecimalSeparator() const
{
    if (!IsDigit(decimalSeparator))
        return decimalSeparator;
    // Looks at the raw thousands field because EffectiveThousandsSeparator calls this method, and
    // calling it back would never end.
    return !thousandsSeparator.empty() && thousandsSeparator[0] == '.' ? ',' : '.';
}

std::string_view CGXBCurrencyEdit::Format::EffectiveThousandsSeparator() const
{
    // The view points into thousandsSeparator itself, so the result is valid only until that
    // string changes or the format is destroyed.
    const std::string_view first(thousandsSeparator.data(), GXFirstCharLength(thousandsSeparator));
    if (first.empty() || first[0] == 0 || (first.size() == 1 && IsDigit(first[0])))
        return {};
    // A zero decimal separator is shown as a space.
    const char decimal = EffectiveDecimalSeparator() ? EffectiveDecimalSeparator() : ' ';
    if (first.size() == 1 && first[0] == decimal)
        return {};
    return first;
}

// With width 3, 12345.67 has e = 4 and t = 2. The whole part 12345 is divided by 100 and cut to
// 123, the fraction is added back, and the result is 123.67.
double CGXBCurrencyEdit::Format::ReduceToWidth(double amount) const
{
    int w = integerWidth < -1 ? -1 : std::min(integerWidth, kMaxIntegerWidth);
    if (amount == 0 || keepLowDigits != 0 || w == -1 || !std::isfinite(amount) || amount < 0)
        return amount;
    int e = static_cast<int>(std::trunc(std::log10(amount)));
    int t = e - (w - 1);
    if (e != 0 && t > 0) {
        double whole = std::trunc(amount);
        amount = std::trunc(whole / std::pow(10.0, t)) + (amount - whole);
    }
    return amount;
}

// The order of the steps matters: width and padding work on plain digits, grouping needs the final
// position of the decimal separator, and the symbol and sign come last so that they are never
// grouped or counted.
void CGXBCurrencyEdit::Format::FormatValue(double value, std::string& out, bool negative) const
{
    double amount = std::isfinite(value) ? std::fabs(value) : 0.0;
    const int w = integerWidth < -1 ? -1 : std::min(integerWidth, kMaxIntegerWidth);
    amount = ReduceToWidth(amount);

    const char* pre = nullptr;
    const char* suf = nullptr;
    if (negative)
        NegativePattern(negativePattern, pre, suf);
    else
        PositivePattern(positivePattern, pre, suf);

    const int n = EffectiveFractionalDigits();
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, n);
    std::string number = ec == std::errc() ? std::string(buffer, end) : std::string("0");

    if (amount < 1 && leadingZero == 0 && !number.empty()) {
        number[0] = ' ';
        std::size_t k = 0;
        while (k < number.size() && IsSpace(number[k]))
            ++k;
        number.erase(0, k);
    }

    // Index of the decimal separator, or -1 when there are no fractional digits. Each step that
    // removes or inserts characters in front of it must adjust d, because grouping measures from
    // it.
    int d = -1;
    if (std::size_t at = number.rfind('.'); at != std::string::npos) {
        const char decimal = EffectiveDecimalSeparator();
        number[at] = decimal ? decimal : ' ';
        d = static_cast<int>(at);
    }

    int missing = 0;
    std::string padding;
    if (w != -1) {
        int dd = d >= 0 ? d : static_cast<int>(number.size());
        if (dd > w) {
            // Drops leading digits. When keepLowDigits is set, 12345.67 at width 3 becomes
            // "345.67" here, since ReduceToWidth left it unchanged.
            number.erase(0, dd - w);
            if (d >= 0)
                d = w;
            dd = w;
        }
        missing = w - dd;
        if (missing > 0) {
            padding.assign(missing, m_paddingChar);
            // With width 8, '0' as padding and 1234.50, padding first gives "00,001,234.50".
            // Padding after grouping gives "00001,234.50".
            if (padBeforeGrouping) {
                number.insert(0, padding);
                if (d >= 0)
                    d += missing;
            }
        }
    }

    if (const std::string_view thousands = EffectiveThousandsSeparator(); !thousands.empty()) {
        long long group = 0, second = 0;
        // Only the first number sets the group size, and 0 turns grouping off.
        if (GXReadGrouping(m_grouping, group, second) && group > 0) {
            int integerChars = d >= 0 ? d : static_cast<int>(number.size());
            std::string grouped;
            grouped.reserve(number.size() + (integerChars / group + 1) * thousands.size());
            for (int k = 0; k < static_cast<int>(number.size()); ++k) {
                grouped += number[k];
                // Digits still to come in the integer part. For 1234567 in threes it is 6 after
                // the "1" and 3 after the "4", which gives "1,234,567"; the fraction is copied
                // without separators.
                int right = integerChars - k - 1;
                if (k < integerChars && right > 0 && right % group == 0)
                    grouped += thousands;
            }
            number.swap(grouped);
        }
    }

    if (w != -1 && missing > 0 && !padBeforeGrouping)
        number.insert(0, padding);

    out = Expand(pre, symbol) + number + Expand(suf, symbol);
}

void CGXBCurrencyEdit::Format::Assign(const Format& other)
{
    if (this != &other)
        *this = other;
}

// Compares the stored fields, not their effective values, so two formats that show the same text
// can still differ. A new field has to be added here, or a change to it goes unnoticed.
bool CGXBCurrencyEdit::Format::IsEqual(const Format& o) const
{
    return leadingZero == o.leadingZero && separatorLine == o.separatorLine &&
           keepLowDigits == o.keepLowDigits && padBeforeGrouping == o.padBeforeGrouping &&
           symbol == o.symbol && m_grouping == o.m_grouping && thousandsSeparator == o.thousandsSeparator &&
           decimalSeparator == o.decimalSeparator && m_paddingChar == o.m_paddingChar &&
           backgroundColor == o.backgroundColor && negativeColor == o.negativeColor &&
           positiveColor == o.positiveColor && separatorLineColor == o.separatorLineColor &&
           colorFlags == o.colorFlags && positivePattern == o.positivePattern &&
           negativePattern == o.negativePattern && integerWidth == o.integerWidth &&
           fractionalDigits == o.fractionalDigits;
}

bool CGXBCurrencyEdit::Format::SetPaddingChar(char ch)
{
    // Another digit used as padding would be read back as part of the amount, while leading zeros
    // do not change its value.
    if (IsDigit(ch) && ch != '0')
        return false;
    m_paddingChar = ch;
    return true;
}

bool CGXBCurrencyEdit::Format::SetGrouping(std::string_view text)
{
    long long first = 0, second = 0;
    if (!GXReadGrouping(text, first, second) || first < 0 || second != 0)
        return false;
    // The text is kept as written, so "0x3;0" is returned by GetGrouping in that form and parsed
    // anew each time an amount is shown.
    m_grouping = std::string(text);
    return true;
}

void CGXBCurrencyEdit::Format::SetBackgroundColor(std::uint32_t rgb)
{
    backgroundColor = rgb;
    // The flag tells a chosen black (0) from no choice. Writing the field directly leaves the flag
    // clear, and the getter then returns false without touching its output.
    colorFlags |= 1;
}
void CGXBCurrencyEdit::Format::SetNegativeColor(std::uint32_t rgb)
{
    negativeColor = rgb;
    colorFlags |= 2;
}
void CGXBCurrencyEdit::Format::SetPositiveColor(std::uint32_t rgb)
{
    positiveColor = rgb;
    colorFlags |= 4;
}
bool CGXBCurrencyEdit::Format::GetBackgroundColor(std::uint32_t& rgb) const
{
    if (!(colorFlags & 1))
        return false;
    rgb = backgroundColor;
    return true;
}
bool CGXBCurrencyEdit::Format::GetNegativeColor(std::uint32_t& rgb) const
{
    if (!(colorFlags & 2))
        return false;
    rgb = negativeColor;
    return true;
}
bool CGXBCurrencyEdit::Format::GetPositiveColor(std::uint32_t& rgb) const
{
    if (!(colorFlags & 4))
        return false;
    rgb = positiveColor;
    return true;
}
