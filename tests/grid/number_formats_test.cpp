/*
 * Checks how grid numbers turn into display text and back by comparing inputs with exact expected
 * strings. Many cases call the static formatting and parsing functions directly. One test goes
 * through the drawing object and a control, which reach the formatter by a pointer in the shared
 * library state, so it installs its own formatter and puts the old one back at the end. The date
 * code cases depend on the locale and run in a fixture that pins it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_number_formatting.h"
#include "tests/grid/grid_locale_fixture.h"

namespace {

// Gives a parse an lvalue to write to inside a single expression; the static outlives the call,
// and the value is set to 7 again each time.
double& value7()
{
    static double v;
    v = 7;
    return v;
}

// Prints with 17 significant digits so that the text reads back as the same double: 0.4 becomes
// "0.40000000000000002". The text is then formatted as value type 1, a number.
std::string Number(double x, unsigned code, unsigned places)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return CGXNumberFormattingImp::FormatText(buf, 1, code, places);
}

struct FormatCase {
    double x;
    unsigned code, places;
    const char* text;
};

TEST(NumberFormats, CodesShowNumbersAsTheTableSays)
{
    // Blanks are part of the expected text: code 5 ends a positive number with a blank where a
    // negative one has its closing parenthesis. Code 6 drops sign and fraction, so -255.9 gives
    // 255, 0xFF. Code 7 cuts 1.9 to 1 but refuses -0.1 instead of cutting it to 0. Code 14
    // multiplies by 100, which takes 1e307 past the largest double. Code 3 counts significant
    // digits, while code 1 counts decimals.
    const FormatCase cases[] = {
        {1234.5, 5, 2, "1,234.50 "},
        {-1234.5, 5, 2, "(1,234.50)"},
        {1234.5, 4, 2, "$1,234.50 "},
        {-1234.5, 4, 2, "($1,234.50)"},
        {1234.5, 23, 2, " 1,234.50 "},
        {-1234.5, 23, 2, "(1,234.50)"},
        {1234567, 5, 0, "1,234,567 "},
        {123, 5, 1, "123.0 "},
        {-255.9, 6, 0, "0xFF"},
        {0.4, 7, 0, "0"},
        {1.9, 7, 0, "1"},
        {2, 7, 0, "?"},
        {-0.1, 7, 0, "?"},
        {0.125, 14, 1, "12.5%"},
        {1e307, 14, 2, " Percent! "},
        {2.5, 24, 0, " 2 1/2"},
        {0.75, 24, 0, "  3/4"},
        {-0.75, 24, 0, "- 3/4"},
        {1.0, 24, 0, " 1 0/100000"},
        {0.0150001, 24, 1, "  15/1000"},
        {1500, 1, 2, "1.50e+03"},
        {1500, 2, 2, "1500.00"},
        {1500, 3, 3, "1.5e+03"},
        {42, 12, 0, ""},
        {42, 29, 0, " Format? "},
        {42, 31, 0, " Format? "},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Number(c.x, c.code, c.places), c.text) << c.x << " code " << c.code << " places " << c.places;
}

TEST(NumberFormats, TextValuesAndStylesWithoutFormatStayAsTheyAre)
{
    // A text value shows unchanged under every code but hidden.
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("12 dB", 0, 5, 2), "12 dB");
    // Code 12 empties the text even for type 0, so hiding comes before the check of the value
    // type.
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("12 dB", 0, 12, 2), "");
    // Codes 0 and 20 ignore the two places as well: no second decimal is added.
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("1234.5", 1, 0, 2), "1234.5");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("1234.5", 1, 20, 2), "1234.5");
}

// A cell of number type 1234.5 under the comma format with 2 places; a value text given with its own
// type wins over the style's value, and a raw text of type 0 shows as it is.
TEST(NumberFormats, TheFrontEndsFormatByTheGivenValueTypeAndParseIntoTheOutArguments)
{
    // The formatter lives on this stack while the library state points to it, so the old pointer
    // must be back before the test returns. The checks here are EXPECT, not ASSERT, because an
    // early return would skip that.
    CGXNumberFormattingImp imp;
    CGXLibraryState* state = GXGetLibraryState();
    CGXAbstractNumberFormattingImp* before = state->m_pNumberFormattingImp;
    state->m_pNumberFormattingImp = &imp;

    CGXStyle style;
    style.SetValue("1234.5");
    style.SetValueType(1);
    // A start text other than the expected one shows that the call really wrote its result.
    std::string text = "x";
    GXFormatText(text, style, nullptr, 0);
    EXPECT_EQ(text, "1234.5") << "no format in the style";
    style.SetFormat(5).SetPlaces(2);
    const std::string minusTwo = "-2";
    // A null value pointer selects the style's own value and type. With a pointer, the type beside
    // it decides: "-2" as type 1 becomes "(2.00)", as type 0 it stays "-2".
    const struct {
        const std::string* value;
        unsigned type;
        const char* text;
    } cases[] = {
        {nullptr, 0, "1,234.50 "}, // the style's value by the style's type
        {&minusTwo, 1, "(2.00)"},
        {&minusTwo, 0, "-2"},
    };
    for (const auto& c : cases) {
        GXGetDrawingAndFormatting()->FormatValue(text, style, c.value, c.type);
        EXPECT_EQ(text, c.text) << (c.value ? *c.value : "style") << " type " << c.type;
    }

    // The cell's control shows the style's value formatted and a raw text unchanged.
    CGXControl control(nullptr);
    EXPECT_TRUE(control.GetControlText(text, 1, 1, nullptr, style));
    EXPECT_EQ(text, "1,234.50 ");
    EXPECT_TRUE(control.GetControlText(text, 1, 1, &minusTwo, style));
    EXPECT_EQ(text, "-2");

    // Start values that no expected result uses, so a missing write shows.
    double value = 7;
    unsigned format = 99, places = 99;
    // The parentheses make the value negative, the comma suggests code 5 and the two decimals give
    // 2 places.
    EXPECT_TRUE(GXGetDrawingAndFormatting()->IsNumber("(1,234.50)", &value, &format, &places));
    EXPECT_EQ(value, -1234.5);
    EXPECT_EQ(format, 5u);
    EXPECT_EQ(places, 2u);
    EXPECT_FALSE(GXGetDrawingAndFormatting()->IsNumber("1,23", &value, &format, &places));
    EXPECT_EQ(value, -1234.5) << "a refused text writes nothing";

    // With no formatter installed, formatting falls back to the given text and parsing refuses
    // even a plain "12".
    state->m_pNumberFormattingImp = nullptr;
    GXGetDrawingAndFormatting()->FormatValue(text, style, &minusTwo, 1);
    EXPECT_EQ(text, "-2") << "without the formats: the given text";
    EXPECT_FALSE(GXGetDrawingAndFormatting()->IsNumber("12", &value, nullptr, nullptr));
    state->m_pNumberFormattingImp = before;
}

TEST(NumberFormats, OutOfRangeValuesGiveDefinedTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Magnitudes beyond 32 bits are clamped by the hex format.
    EXPECT_EQ(Number(3e9, 6, 0), "0x7FFFFFFF");
    EXPECT_EQ(Number(-1e300, 6, 0), "0x7FFFFFFF");
    EXPECT_EQ(Number(2147483647.0, 6, 0), "0x7FFFFFFF");
    // Just below the clamp the fraction is cut, not rounded: rounding up would give the limit
    // 0x7FFFFFFF.
    EXPECT_EQ(Number(2147483646.5, 6, 0), "0x7FFFFFFE");
    // NaN has no integer value, so hex shows 0 and code 7 its question mark. Infinity keeps the
    // trailing blank of a positive number under code 5 but gets no separators.
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("nan", 1, 6, 0), "0x0");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("nan", 1, 7, 0), "?");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("inf", 1, 14, 0), " Percent! ");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("-inf", 1, 24, 0), "-inf");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("inf", 1, 5, 2), "inf ");
    EXPECT_EQ(CGXNumberFormattingImp::FormatText("nan", 1, 16, 0), "nan") << "no date: the value text";
    (void)nan;
    (void)inf;
    // Codes and places beyond their fields.
    EXPECT_EQ(Number(1, 32, 0), " Format? ");
    EXPECT_EQ(Number(1, 1000, 0), " Format? ");
    // Places stop at 15, however many are asked for.
    EXPECT_EQ(Number(1, 2, 99), "1.000000000000000");
    // A huge value with many places keeps every digit and separator.
    const std::string big = Number(1e300, 5, 15);
    // The full text has 301 digits, 100 commas, a point, 15 decimals and a blank, 418 characters.
    // The size is asserted first because size() - 17 would wrap around on a short text.
    ASSERT_GT(big.size(), 400u);
    EXPECT_EQ(big.substr(0, 6), "1,000,");
    EXPECT_EQ(big.substr(big.size() - 17), ".000000000000000 ");
    std::size_t commas = 0;
    for (char c : big)
        commas += c == ',';
    EXPECT_EQ(commas, 100u) << "301 integer digits";
    EXPECT_EQ(Number(-1e300, 23, 0).front(), '(');
}

struct NumberParseCase {
    const char* text;
    bool ok;
    double value;
    unsigned code, places;
};

TEST(NumberFormats, ParsingAcceptsTheWrittenFormsAndSuggestsTheirFormat)
{
    // Leading blanks are accepted, but none after a closing parenthesis. The dollar sign goes
    // inside the parentheses, and neither a minus nor an exponent may stand there with it. An
    // exponent suggests code 1, a dollar sign 4, a comma 5 and a plain number 2. Refused rows
    // carry zeros that are not compared.
    const NumberParseCase cases[] = {
        {"  (1,234.50)", true, -1234.5, 5, 2},
        {"(1,234.50) ", false, 0, 0, 0},
        {"$12", true, 12, 4, 0},
        {"($5)", true, -5, 4, 0},
        {"$(5)", false, 0, 0, 0},
        {"1.5e3", true, 1500, 1, 1},
        {"12.50   ", true, 12.5, 2, 2},
        {"1,234,567", true, 1234567, 5, 0},
        {"1234 ", true, 1234, 2, 0},
        {"1,234.5 ", true, 1234.5, 5, 1},
        {"-7", true, -7, 2, 0},
        {"1,234 ", false, 0, 0, 0},
        {"1,23", false, 0, 0, 0},
        {"12,34", false, 0, 0, 0},
        {"(-5)", false, 0, 0, 0},
        {"(5", false, 0, 0, 0},
        {"-", false, 0, 0, 0},
        {"1 2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
        {"e", false, 0, 0, 0},
        {".", false, 0, 0, 0},
        {"1e", false, 0, 0, 0},
        {"1.2.3", false, 0, 0, 0},
        {"1e2e3", false, 0, 0, 0},
        {"(1e3)", false, 0, 0, 0},
        {"12a", false, 0, 0, 0},
        {"0x10", false, 0, 0, 0},
        {"inf", false, 0, 0, 0},
    };
    for (const NumberParseCase& c : cases) {
        // Values a parse would not leave by chance: a refused text must keep 7 and 99.
        double value = 7;
        unsigned code = 99, places = 99;
        const bool ok = CGXNumberFormattingImp::ParseNumber(c.text, value, &code, &places);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        if (ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(code, c.code) << c.text;
            EXPECT_EQ(places, c.places) << c.text;
        } else {
            EXPECT_EQ(value, 7) << "nothing written for " << c.text;
            EXPECT_EQ(code, 99u);
        }
    }
    // The length 3 is given because a view built from the bare literal would end at the zero byte
    // and hold a valid "1". The literal is split so that \0 and 2 are not read as one octal
    // escape.
    EXPECT_FALSE(CGXNumberFormattingImp::ParseNumber(std::string_view("1\0" "2", 3), value7(), nullptr, nullptr))
        << "a zero byte inside";
    // Without both out-pointers only the value is given.
    double value = 0;
    // Code stays at 99 although its pointer is given, because the pointer for places is null.
    unsigned code = 99;
    EXPECT_TRUE(CGXNumberFormattingImp::ParseNumber("$3", value, &code, nullptr));
    EXPECT_EQ(code, 99u);
    EXPECT_EQ(value, 3);
}

TEST(NumberFormats, ParsingLimitsCommasLengthAndPrecision)
{
    double value = 0;
    unsigned code = 0, places = 0;
    // One digit and nineteen groups of three: 58 digits with 19 commas, the most that is accepted.
    std::string nineteen = "1";
    for (int i = 0; i < 19; ++i)
        nineteen += ",000";
    EXPECT_TRUE(CGXNumberFormattingImp::ParseNumber(nineteen, value, &code, &places));
    EXPECT_FALSE(CGXNumberFormattingImp::ParseNumber(nineteen + ",000", value, &code, &places))
        << "a twentieth comma";
    // Both 257 and 258 ones are well below the largest double, so the refusal comes from the
    // length and not from overflow.
    EXPECT_TRUE(CGXNumberFormattingImp::ParseNumber(std::string(257, '1'), value, &code, &places));
    EXPECT_FALSE(CGXNumberFormattingImp::ParseNumber(std::string(258, '1'), value, &code, &places));
    EXPECT_FALSE(CGXNumberFormattingImp::ParseNumber(std::string(1000000, '1'), value, &code, &places));
    EXPECT_TRUE(CGXNumberFormattingImp::ParseNumber("0.12345678901234567890", value, &code, &places));
    EXPECT_EQ(places, 15u) << "decimals are capped";
    // Twenty digits are cut to 16 significant ones, which leaves 15 places after the first digit.
    EXPECT_TRUE(CGXNumberFormattingImp::ParseNumber("12345678901234567890e1", value, &code, &places));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(places, 15u) << "significant digits are capped at 16";
}

TEST(NumberFormats, SerialDaysAndDayFractions)
{
    // Day 1 is 1 January of year 0, a leap year of 366 days. Four years make 366 + 3 * 365 = 1461
    // days, and fifty such blocks make 73050, the last day accepted; year 100 therefore counts as
    // a leap year too.
    struct Day {
        long n;
        bool ok;
        int y, m, d;
    } days[] = {{1, true, 0, 1, 1},         {60, true, 0, 2, 29},     {61, true, 0, 3, 1},
                {366, true, 0, 12, 31},     {367, true, 1, 1, 1},     {1461, true, 3, 12, 31},
                {1462, true, 4, 1, 1},      {73050, true, 199, 12, 31}, {0, false, 0, 0, 0},
                {73051, false, 0, 0, 0},    {-5, false, 0, 0, 0}};
    for (const Day& c : days) {
        int y = -1, m = -1, d = -1;
        EXPECT_EQ(GXSerialDayToDate(c.n, y, m, d), c.ok) << c.n;
        if (c.ok) {
            EXPECT_EQ(y, c.y) << c.n;
            EXPECT_EQ(m, c.m) << c.n;
            EXPECT_EQ(d, c.d) << c.n;
        }
    }
    int h = 0, mi = 0, s = 0;
    EXPECT_TRUE(GXDayFractionToTime(GXOleDateFromTime(2003, 3, 5, 14, 7, 9), h, mi, s));
    EXPECT_EQ(h * 10000 + mi * 100 + s, 140709);
    // -0.25 lies 0.75 of a day above its floor of -1, which is 18 hours.
    EXPECT_TRUE(GXDayFractionToTime(-0.25, h, mi, s));
    EXPECT_EQ(h, 18) << "the fraction above floor(x)";
    // NaN is not refused: it reads as midnight.
    EXPECT_TRUE(GXDayFractionToTime(std::numeric_limits<double>::quiet_NaN(), h, mi, s));
    EXPECT_EQ(h + mi + s, 0);
}

class NumberDates : public grid_test::PinnedLocale {};

TEST_F(NumberDates, DateCodesUseThePatternsAndTheLocaleForms)
{
    const double x = GXOleDateFromTime(2003, 3, 5, 14, 7, 9);
    // Codes 8 to 10 change only the month name with the locale, 16 and 17 nothing. Codes 25 and 26
    // keep the blank before the day half even where German has no text for it. Codes 11, 13 and 18
    // take the locale's own order and separators.
    struct Case {
        unsigned code;
        const char* us;
        const char* de;
    } cases[] = {
        {8, "05-Mar-03", "05-Mär-03"},
        {9, "05-Mar", "05-Mär"},
        {10, "Mar-03", "Mär-03"},
        {16, "05.03.2003", "05.03.2003"},
        {17, "2003-03-05", "2003-03-05"},
        {25, "02:07 PM", "02:07 "},
        {26, "02:07:09 PM", "02:07:09 "},
        {27, "14:07", "14:07"},
        {11, "3/5/2003", "05.03.2003"},
        {13, "2:07:09 PM", "14:07:09"},
        {18, "3/5/2003 2:07:09 PM", "05.03.2003 14:07:09"},
    };
    for (const char* which : {"en-US", "de-DE"}) {
        Pin(which);
        for (const Case& c : cases)
            EXPECT_EQ(Number(x, c.code, 0), std::string(which) == "en-US" ? c.us : c.de)
                << which << " code " << c.code;
    }
    Pin("en-US");
    // Midnight shows the date alone, day 0 the time alone; dates before 1900 count their time
    // forward from the whole day.
    EXPECT_EQ(Number(GXOleDateFromTime(2003, 3, 5, 0, 0, 0), 18, 0), "3/5/2003");
    EXPECT_EQ(Number(0.75, 18, 0), "6:00:00 PM");
    // The whole part -1 is the day before 12/30/1899 and the 0.25 counts forward to 6 AM.
    // GXDayFractionToTime works from the floor instead and would read 0.75 here.
    EXPECT_EQ(Number(-1.25, 18, 0), "12/29/1899 6:00:00 AM");
    // Outside the date range the value text stays.
    EXPECT_EQ(Number(1e7, 16, 0), "10000000");
    EXPECT_EQ(Number(-1e6, 8, 0), "-1000000");
    // The first and last days that still format; the year is not padded to four digits.
    EXPECT_EQ(Number(GXOleDateFromTime(100, 1, 1, 0, 0, 0), 17, 0), "100-01-01");
    EXPECT_EQ(Number(GXOleDateFromTime(9999, 12, 31, 23, 59, 59), 17, 0), "9999-12-31");
}

} // namespace
