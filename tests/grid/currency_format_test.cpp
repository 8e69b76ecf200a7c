/*
 * Checks the currency format in both directions: amounts turned into text, and text read back into
 * an amount and a separate sign flag. Most tests start from Format(false), whose dollar settings
 * they change one by one, and many parse the very text they have just shown, so that display and
 * parsing cannot drift apart. The last test pins a locale first and then builds Format(true),
 * which takes its settings from that locale. Odd settings and extreme amounts must still give a
 * bounded, readable text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "grid/controls/widgets/gx_currency_format.h"
#include "tests/grid/grid_locale_fixture.h"

namespace {

// The sign comes from the flag alone. FormatValue shows the magnitude of the value, so -4 without
// the flag gives "$4.00".
std::string Show(const CGXBCurrencyEdit::Format& f, double v, bool negative = false)
{
    std::string text;
    f.FormatValue(v, text, negative);
    return text;
}

// One amount with the settings that shape it. A width of -1 lets the integer part take as many
// digits as it needs, while a width of 4 pads shorter numbers and cuts longer ones.
struct ShowCase {
    const char* what;
    double value;
    bool negative;
    // Indexes of the shapes for positive and negative amounts. Which one applies depends on the
    // negative flag, so the other may hold anything in a given case.
    int positive, negativePattern;
    int width;
    char padding;
    // With padding first, 12 at width 4 becomes 0012 and is then grouped to 0,012; otherwise the
    // zeros are added after grouping and get no comma. When 123456 has to fit 4 digits, keepLow
    // picks 3456 and its absence picks 1234. The fraction stays as it was either way.
    int padFirst, keepLow, leadingZero;
    const char* expected;
};

TEST(CurrencyFormat, ShowsAmountsInEveryShapeWidthAndPadding)
{
    const ShowCase cases[] = {
        {"grouped", 1234567.891, false, 0, 0, -1, ' ', 0, 0, 1, "$1,234,567.89"},
        {"negative in parentheses", 5, true, 0, 0, -1, ' ', 0, 0, 1, "($5.00)"},
        {"negative, symbol last", 5, true, 0, 8, -1, ' ', 0, 0, 1, "-5.00 $"},
        {"zero", 0, false, 0, 0, -1, ' ', 0, 0, 1, "$0.00"},
        {"symbol last spaced", 1.5, false, 3, 0, -1, ' ', 0, 0, 1, "1.50 $"},
        {"negative 15", 1.5, true, 0, 15, -1, ' ', 0, 0, 1, "(1.50 $)"},
        {"padding grouped", 12.3, false, 0, 0, 4, '0', 1, 0, 1, "$0,012.30"},
        {"padding after grouping", 12.3, false, 0, 0, 4, '0', 0, 0, 1, "$0012.30"},
        {"scaled to width", 123456, false, 0, 0, 4, ' ', 0, 0, 1, "$1,234.00"},
        {"low digits kept", 123456, false, 0, 0, 4, ' ', 0, 1, 1, "$3,456.00"},
        {"scaled keeps the fraction", 123456.78, false, 0, 0, 4, ' ', 0, 0, 1, "$1,234.78"},
        {"no leading zero", 0.25, false, 0, 0, -1, ' ', 0, 0, 0, "$.25"},
        // Indexes outside the tables take the nearest shape instead of reading beyond them.
        {"positive index too high", 2, false, 9, 0, -1, ' ', 0, 0, 1, "2.00 $"},
        {"positive index negative", 2, false, -4, 0, -1, ' ', 0, 0, 1, "$2.00"},
        {"negative index too high", 2, true, 0, 99, -1, ' ', 0, 0, 1, "(2.00 $)"},
        {"negative index negative", 2, true, 0, -1, -1, ' ', 0, 0, 1, "($2.00)"},
    };
    for (const auto& c : cases) {
        CGXBCurrencyEdit::Format f(false);
        f.positivePattern = c.positive;
        f.negativePattern = c.negativePattern;
        f.integerWidth = c.width;
        // Asserted because a refused character would leave the earlier padding in force and the
        // case would test something else.
        ASSERT_TRUE(f.SetPaddingChar(c.padding));
        f.padBeforeGrouping = c.padFirst;
        f.keepLowDigits = c.keepLow;
        f.leadingZero = c.leadingZero;
        EXPECT_EQ(Show(f, c.value, c.negative), c.expected) << c.what;
    }
}

TEST(CurrencyFormat, SeparatorsAndGroupingSettings)
{
    CGXBCurrencyEdit::Format f(false);
    f.decimalSeparator = 0;
    // A decimal separator of 0 is shown as a space, not left out, as "$150" would read as another
    // amount.
    EXPECT_EQ(Show(f, 1.5), "$1 50");
    // and reads back as shown, also with a space after the symbol.
    double v = 0;
    bool negative = false;
    EXPECT_TRUE(f.ParseValue("$1 50", v, negative));
    EXPECT_DOUBLE_EQ(v, 1.5);
    // The space after the symbol comes before any digit, so it must not be taken for the decimal
    // separator.
    EXPECT_TRUE(f.ParseValue("$ 1 50", v, negative));
    EXPECT_DOUBLE_EQ(v, 1.5);
    f.decimalSeparator = '.';
    f.thousandsSeparator = "";
    EXPECT_EQ(Show(f, 1234567), "$1234567.00");
    f.thousandsSeparator = ',';
    // A group size of 0 switches grouping off even though a separator is set.
    EXPECT_TRUE(f.SetGrouping("0;0"));
    EXPECT_EQ(Show(f, 1234567), "$1234567.00");
    // These are refused: a list that does not end in 0, a negative size and a text that is no
    // number. The check of GetGrouping below shows that a refusal keeps the previous setting.
    EXPECT_FALSE(f.SetGrouping("3;2"));
    EXPECT_FALSE(f.SetGrouping("-1;0"));
    EXPECT_FALSE(f.SetGrouping("x"));
    EXPECT_EQ(f.GetGrouping(), "0;0");
    EXPECT_TRUE(f.SetGrouping("2;0"));
    // The last size repeats to the left, so 1234567 splits into 67, 45, 23 and 1.
    EXPECT_EQ(Show(f, 1234567), "$1,23,45,67.00");
    // The numbers read as C integers: a leading 0 is octal, "0x" hexadecimal.
    EXPECT_TRUE(f.SetGrouping("010;0"));
    // Octal 010 is 8, so the lowest eight digits stay together and only the leading 1 is split
    // off.
    EXPECT_EQ(Show(f, 123456789), "$1,23456789.00");
    EXPECT_TRUE(f.SetGrouping("0x2;0"));
    EXPECT_EQ(Show(f, 1234567), "$1,23,45,67.00");
    // Of the digits tried as padding only '0' is accepted; a 7 in front of the number would change
    // the amount it reads as.
    EXPECT_FALSE(f.SetPaddingChar('7'));
    EXPECT_TRUE(f.SetPaddingChar('*'));
    f.fractionalDigits = 0;
    f.leadingZero = 0;
    // With neither a fraction nor a leading zero, an amount of 0 has no digits left and only the
    // symbol remains.
    EXPECT_EQ(Show(f, 0), "$");
}

// A digit cannot separate groups of digits: with one as the thousands separator the amount shows
// ungrouped and every digit of a text counts.
TEST(CurrencyFormat, ADigitAsThousandsSeparatorGroupsNothingAndLosesNoDigit)
{
    // The shown text is always that of 1234567.5. The read text is full of the digit named as
    // separator, so dropping that digit would give a wrong amount. The apostrophe row is the
    // contrast: a real separator still groups.
    struct Case {
        char separator;
        const char* shown;
        const char* read;
        double amount;
    } const cases[] = {
        {'1', "$1234567.50", "$11234.50", 11234.5},
        {'5', "$1234567.50", "$5555.25", 5555.25},
        {'0', "$1234567.50", "$1000.00", 1000},
        {'\'', "$1'234'567.50", "$1'000.00", 1000},
    };
    for (const Case& c : cases) {
        CGXBCurrencyEdit::Format f(false);
        f.thousandsSeparator = c.separator;
        EXPECT_EQ(Show(f, 1234567.5), c.shown) << c.separator;
        double v = 0;
        // Starts as the opposite of the expected result, so the check below fails if ParseValue
        // does not write the flag.
        bool negative = true;
        ASSERT_TRUE(f.ParseValue(c.shown, v, negative)) << c.separator;
        EXPECT_DOUBLE_EQ(v, 1234567.5) << c.separator;
        EXPECT_FALSE(negative);
        EXPECT_TRUE(f.ParseValue(c.read, v, negative) && v == c.amount)
            << c.separator << " " << c.read << " " << v;
    }
}

// A digit cannot mark where the fraction starts: with one as the decimal separator the amount shows
// with '.' (',' when '.' groups the thousands), and no digit of a text is taken for the separator.
TEST(CurrencyFormat, ADigitAsDecimalSeparatorMovesNoDigit)
{
    // The amount shown is 1234.15 in each row. Rows that group with '.' must fall back to ',' for
    // the fraction, and a digit in both settings leaves the text ungrouped with '.'.
    struct Case {
        char thousands, decimal;
        const char* shown;
        const char* read;
        double amount;
    } const cases[] = {
        {',', '1', "$1,234.15", "$11,111.11", 11111.11}, {',', '5', "$1,234.15", "$5,555.55", 5555.55},
        {',', '0', "$1,234.15", "$1,000.00", 1000},      {'.', '1', "$1.234,15", "$11.111,11", 11111.11},
        {'1', '1', "$1234.15", "$11111.11", 11111.11},   {0, '9', "$1234.15", "$9999.99", 9999.99},
    };
    for (const Case& c : cases) {
        CGXBCurrencyEdit::Format f(false);
        f.thousandsSeparator = c.thousands;
        f.decimalSeparator = c.decimal;
        EXPECT_EQ(Show(f, 1234.15), c.shown) << c.thousands << c.decimal;
        double v = 0;
        bool negative = true;
        ASSERT_TRUE(f.ParseValue(c.shown, v, negative)) << c.thousands << c.decimal;
        EXPECT_DOUBLE_EQ(v, 1234.15) << c.thousands << c.decimal;
        EXPECT_FALSE(negative);
        EXPECT_TRUE(f.ParseValue(c.read, v, negative) && v == c.amount)
            << c.thousands << c.decimal << " " << c.read << " " << v;
        // The search finds the separator that is really shown, not the digit in the setting. It
        // stands at 6 in "$1,234.15" and at 5 when no comma is shown.
        EXPECT_EQ(f.FindDecimalSeparator(c.shown), 6 - (c.thousands == '1' || c.thousands == 0))
            << c.thousands << c.decimal;
    }
}

// A thousands separator is one character however many bytes it takes (a no-break space, a narrow
// no-break space, a right single quotation mark): it groups, is found and is read back whole. One the
// decimal separator is shown as could not be told apart from it, so it groups nothing.
TEST(CurrencyFormat, AThousandsSeparatorIsOneCharacterOfAnyLength)
{
    struct Case {
        const char* thousands;
        char decimal;
        int digits;
        const char* shown;  // 1234567.5 as shown
        const char* pasted; // a text as another program writes it
        double amount;
        int first; // where FindNumber starts in the shown text
    } const cases[] = {
        {"\xC2\xA0", ',', 2,
         "$1\xC2\xA0"
         "234\xC2\xA0"
         "567,50",
         "1\xC2\xA0"
         "234,50 $",
         1234.5, 1},
        {"\xE2\x80\xAF", ',', 2,
         "$1\xE2\x80\xAF"
         "234\xE2\x80\xAF"
         "567,50",
         "-9\xE2\x80\xAF"
         "000,25",
         9000.25, 1},
        {"\xE2\x80\x99", '.', 2,
         "$1\xE2\x80\x99"
         "234\xE2\x80\x99"
         "567.50",
         "CHF 12\xE2\x80\x99"
         "345.05",
         12345.05, 1},
        // Only the first character of a longer text counts.
        {"\xC2\xA0x", ',', 2,
         "$1\xC2\xA0"
         "234\xC2\xA0"
         "567,50",
         "7\xC2\xA0"
         "000,00",
         7000, 1},
        // The same character for both: no grouping, and no digit is lost reading it back.
        {".", '.', 2, "$1234567.50", "$1234.50", 1234.5, 1},
        {".", '.', 0, "$1234568", "$1234", 1234, 1},
        {",", ',', 0, "$1234568", "1234 $", 1234, 1},
        {" ", 0, 2, "$1234567 50", "$1234 50", 1234.5, 1},
    };
    for (const Case& c : cases) {
        CGXBCurrencyEdit::Format f(false);
        f.thousandsSeparator = c.thousands;
        f.decimalSeparator = c.decimal;
        f.fractionalDigits = c.digits;
        const std::string shown = Show(f, 1234567.5);
        EXPECT_EQ(shown, c.shown) << c.thousands << c.decimal;
        double v = 0;
        bool negative = true;
        ASSERT_TRUE(f.ParseValue(shown, v, negative)) << shown;
        // Without fractional digits the shown text is rounded, 1234567.5 becoming 1234568, so only
        // the rounded amount can be read back.
        EXPECT_DOUBLE_EQ(v, c.digits ? 1234567.5 : 1234568) << shown;
        EXPECT_FALSE(negative);
        EXPECT_TRUE(f.ParseValue(c.pasted, v, negative) && v == c.amount) << c.pasted << " read as " << v;
        int first = -1, last = -1;
        ASSERT_TRUE(f.FindNumber(shown, first, last));
        EXPECT_EQ(first, c.first) << shown;
        // The last position is inclusive and counts bytes, so each wide separator in between adds
        // its full length.
        EXPECT_EQ(last, static_cast<int>(shown.size()) - 1) << shown;
    }
}

// The value and the sign are compared only when the text is accepted; for refused texts they are
// placeholders.
struct ParseCase {
    const char* text;
    bool ok;
    double value;
    bool negative;
};

TEST(CurrencyFormat, ParsesDisplayTexts)
{
    // Parentheses count as a sign only as a pair, and one without the other is refused. A minus
    // may stand before the symbol or after the number. An empty text is the amount 0, but one of
    // spaces alone is refused.
    const ParseCase cases[] = {
        {"(12.50)", true, 12.5, true}, {"(12.50", false, 0, false},
        {"12.50)", false, 0, false},   {"-$3", true, 3, true},
        {"3-", true, 3, true},         {"$ 1,234.5", true, 1234.5, false},
        {"abc", false, 0, false},      {"", true, 0, false},
        {"   ", false, 0, false},      {"1.2.3", true, 2.3, false},
        {"1.2,3", true, 23, false},    {"  $1,234,567.89  ", true, 1234567.89, false},
        {"-5.00 $", true, 5, true},    {"USD 7", true, 7, false},
    };
    CGXBCurrencyEdit::Format f(false);
    for (const auto& c : cases) {
        // Starts at -1, which no case expects, so the empty text passes only if ParseValue really
        // writes the 0.
        double v = -1;
        bool neg = false;
        EXPECT_EQ(f.ParseValue(c.text, v, neg), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            EXPECT_EQ(neg, c.negative) << c.text;
        }
    }
}

TEST(CurrencyFormat, FindsTheNumberAndTheSeparator)
{
    CGXBCurrencyEdit::Format f(false);
    int first = 0, last = 0;
    EXPECT_TRUE(f.FindNumber("($1,234.50)", first, last));
    // The symbol and the parentheses lie outside the range: "1,234.50" runs from 2 to 9, both
    // inclusive.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 9);
    EXPECT_FALSE(f.FindNumber("$", first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    // With two separators in the text the last one counts.
    EXPECT_EQ(f.FindDecimalSeparator("$1.2.3"), 4);
    // The second argument replaces the format's own decimal separator for this search.
    EXPECT_EQ(f.FindDecimalSeparator("$1,2", ','), 2);
    EXPECT_EQ(f.FindDecimalSeparator("$12"), -1);
}

TEST(CurrencyFormat, AnyAmountOrSettingGivesADefinedText)
{
    CGXBCurrencyEdit::Format f(false);
    const double inf = std::numeric_limits<double>::infinity();
    // Amounts that are not finite are shown as zero, and the negative flag still picks the shape.
    EXPECT_EQ(Show(f, std::nan("")), "$0.00");
    EXPECT_EQ(Show(f, inf, true), "($0.00)");
    EXPECT_EQ(Show(f, -4), "$4.00");
    std::string big = Show(f, 1e308);
    EXPECT_EQ(big.substr(0, 8), "$100,000");
    // The symbol, the 309 digits of 1e308, the 102 commas between their 103 groups, and ".00".
    EXPECT_EQ(big.size(), 1 + 309 + 102 + 3u);

    // A text of ten thousand digits is beyond any double: refused, not an infinite amount.
    double v = 0;
    bool neg = false;
    EXPECT_FALSE(f.ParseValue(std::string(10000, '9'), v, neg));
    // Length alone is no reason to refuse: these digits are all in the fraction, and the amount
    // stays below 1.
    EXPECT_TRUE(f.ParseValue("0." + std::string(10000, '1'), v, neg));

    f.fractionalDigits = 100000;
    f.integerWidth = 1000000000;
    // Huge settings are limited rather than followed, which keeps the text short whatever a format
    // asks for.
    EXPECT_LT(Show(f, 1).size(), 500u);
    f.fractionalDigits = -5;
    f.integerWidth = -7;
    // Negative settings fall back too: no fraction is shown, and the integer part keeps all its
    // digits.
    EXPECT_EQ(Show(f, 1234.25), "$1,234");
}

TEST(CurrencyFormat, ComparesAndCopiesEverySetting)
{
    CGXBCurrencyEdit::Format a(false), b(false);
    EXPECT_TRUE(a.IsEqual(b));
    b.SetNegativeColor(0xff);
    EXPECT_TRUE(a.IsDifferent(b));
    std::uint32_t rgb = 0;
    // A format has no negative colour until one is set, and the return value tells the two states
    // apart.
    EXPECT_FALSE(a.GetNegativeColor(rgb));
    EXPECT_TRUE(b.GetNegativeColor(rgb));
    EXPECT_EQ(rgb, 0xffu);
    a.Assign(b);
    EXPECT_TRUE(a.IsEqual(b));
    b.SetPaddingChar('0');
    EXPECT_FALSE(a.IsEqual(b));
    // Assigning a format to itself must leave its settings intact, so it still differs from b in
    // the padding.
    a.Assign(a);
    EXPECT_TRUE(a.IsDifferent(b));
}

using CurrencyFormatLocale = grid_test::PinnedLocale;

TEST_F(CurrencyFormatLocale, BuildsAmericanAndGermanFormsWithAFreeWidth)
{
    Pin("en-US");
    // The locale has to be pinned before this line, since the format takes its settings when it is
    // built.
    CGXBCurrencyEdit::Format us(true);
    EXPECT_EQ(us.integerWidth, -1);
    EXPECT_EQ(Show(us, 1234567.891), "$1,234,567.89");
    EXPECT_EQ(Show(us, 5, true), "($5.00)");

    Pin("de-DE");
    CGXBCurrencyEdit::Format de(true);
    EXPECT_EQ(de.integerWidth, -1);
    EXPECT_EQ(Show(de, 1234567.891), "1.234.567,89 \u20ac");
    EXPECT_EQ(Show(de, 5, true), "-5,00 \u20ac");
    double v = 0;
    bool neg = false;
    // Only one fractional digit is given here, although the format shows two; reading does not
    // insist on the full count.
    ASSERT_TRUE(de.ParseValue("-1.234,5 \u20ac", v, neg));
    EXPECT_DOUBLE_EQ(v, 1234.5);
    EXPECT_TRUE(neg);

    // A locale that groups with a narrow no-break space keeps it whole.
    platform::LocaleRecord french = grid_test::AmericanRecord();
    french.currencySymbol = "\xE2\x82\xAC";
    french.currencyThousandsSeparator = "\xE2\x80\xAF";
    french.currencyDecimalSeparator = ",";
    french.positiveCurrencyPattern = 3;
    platform::PinLocaleRecord(french);
    CGXBCurrencyEdit::Format fr(true);
    EXPECT_EQ(Show(fr, 1234567.891), "1\xE2\x80\xAF"
                                     "234\xE2\x80\xAF"
                                     "567,89 \xE2\x82\xAC");
    ASSERT_TRUE(fr.ParseValue("1\xE2\x80\xAF"
                              "234,5 \xE2\x82\xAC",
                              v, neg));
    EXPECT_DOUBLE_EQ(v, 1234.5);
}

} // namespace
