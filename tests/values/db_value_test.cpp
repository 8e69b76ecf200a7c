/*
 * Pins down how a decibel level is classified, turned into text, formed from energy and duration,
 * averaged and scaled. Certain values stand for "no level" or "over range" instead of a number,
 * and these must come out as marks and leave arithmetic alone. The text tests cover three routes,
 * Format, FormatWith and the stream operator, which have to agree on rounding and on never showing
 * a negative zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "values/db_value.h"
#include "values/display_strings.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(dBValue, SpecialLevelTests)
{
    for (double v : {DB_NO_VALUE, DB_UNDEFINED, DB_OVER_RANGE, DB_INVALID_MINIMUM, kNaN})
        EXPECT_FALSE(CdBValue::IsValid(v)) << v;
    // -326.5 lies between the special levels -327.0 and -326.0 and is still valid, so the special
    // levels are single values and not everything below a limit.
    for (double v : {-326.5, 0.0, 326.9})
        EXPECT_TRUE(CdBValue::IsValid(v)) << v;
    // NaN answers yes to all three questions, so they do not exclude one another. The text of NaN
    // below is "---", so the order in which they are asked matters: "over" must not win.
    EXPECT_TRUE(CdBValue::IsNone(kNaN));
    EXPECT_TRUE(CdBValue::IsUndefined(kNaN));
    EXPECT_TRUE(CdBValue::IsOver(kNaN));
    EXPECT_TRUE(CdBValue::IsNone(-327.0));
    EXPECT_FALSE(CdBValue::IsNone(-326.0));
    EXPECT_FALSE(CdBValue::IsNone(DB_INVALID_MINIMUM));
    EXPECT_TRUE(CdBValue(327.0).IsOver());
}

TEST(dBValue, Format)
{
    // 65.25 is exact in binary and therefore a true tie. printf would normally round it to the
    // even 65.2, while the text wanted is 65.3. -0.04 rounds to zero and loses its sign.
    struct Case {
        double v;
        bool unit;
        const char* want;
    } cases[] = {{-327.0, true, "---"},
                 {-326.0, true, "---"},
                 {327.0, true, "+++"},
                 {54.96, true, "55.0 dB"},
                 {DB_INVALID_MINIMUM, true, "---"},
                 {kNaN, false, "---"},
                 {65.25, false, "65.3"},
                 {-65.25, false, "-65.3"},
                 {0.0, false, "0.0"},
                 {-0.04, false, "0.0"},
                 {65.3, true, "65.3 dB"}};
    for (const Case& c : cases)
        EXPECT_EQ(CdBValue(c.v).Format(c.unit), c.want) << c.v;

    EXPECT_EQ(CdBValue(54.961).FormatWith("%.2f", true), "54.96 dB");
    // An empty format falls back to the default text with one decimal.
    EXPECT_EQ(CdBValue(54.961).FormatWith("", true), "55.0 dB");
    EXPECT_EQ(CdBValue(-327.0).FormatWith("%.2f", true), "---");
    EXPECT_EQ(CdBValue(54.961).FormatWith("L=%6.1f", false), "L=  55.0");
    // No negative zero, whatever the format's sign flags.
    EXPECT_EQ(CdBValue(-0.001).FormatWith("%.2f", false), "0.00");
    EXPECT_EQ(CdBValue(-0.001).FormatWith("%+.1f", false), "+0.0");
    // The sign is dropped only when the rounded number is zero: -0.06 becomes -0.1 and keeps it.
    EXPECT_EQ(CdBValue(-0.06).FormatWith("%.1f", false), "-0.1");
    EXPECT_EQ(CdBValue(-0.0).FormatWith("%.1f", true), "0.0 dB");
    EXPECT_EQ(CdBValue(-0.0).FormatWith("%+.2f", false), "+0.00");
    EXPECT_EQ(CdBValue(-0.0).Format(true), "0.0 dB");
    // A format that does not take one double is not passed to the formatter.
    EXPECT_EQ(CdBValue(54.961).FormatWith("%s", false), "55.0");
    EXPECT_EQ(CdBValue(54.961).FormatWith("%f %f", false), "55.0");
    // A format that takes no argument is written as it stands.
    EXPECT_EQ(CdBValue(54.961).FormatWith("n/a", true), "n/a dB");
    EXPECT_EQ(CdBValue(54.961).FormatWith("100%%", false), "100%");
    // In full the text would have 72 characters, a digit, a point and 70 decimals. It is cut at
    // 60.
    EXPECT_EQ(CdBValue(1.0).FormatWith("%.70f", false).size(), 60u);

    std::ostringstream os;
    os << CdBValue(65.3) << ' ' << CdBValue(0.0) << ' ' << CdBValue(-326.0) << ' ' << CdBValue(327.0);
    EXPECT_EQ(os.str(), "65.3 0.0 --- +++");
}

TEST(dBValue, LevelOfAnEnergyPair)
{
    // Without a positive duration there is no mean energy, so zero, negative and NaN durations all
    // give DB_NO_VALUE instead of a NaN or an infinity.
    EXPECT_EQ(CdBValue(CdBEnergy(0, 0), 3).GetValue(), DB_NO_VALUE);
    EXPECT_EQ(CdBValue(CdBEnergy(1, -1), 3).GetValue(), DB_NO_VALUE);
    EXPECT_EQ(CdBValue(CdBEnergy(1, kNaN), 3).GetValue(), DB_NO_VALUE);
    EXPECT_DOUBLE_EQ(CdBValue(CdBEnergy(10, 1), 3).GetValue(), 10.0);
    // Doubling the energy should add 5 dB, but the factor is the rounded 16.60964047, and times
    // log10(2) this falls just short of 5. For exchange rate 4 the factor 13.28771238 is rounded
    // up and lands just above 4. The strict comparisons fail if a more exact factor is put in.
    double q5 = CdBValue(CdBEnergy(2, 1), 5).GetValue();
    EXPECT_NEAR(q5, 4.9999999987, 1E-10);
    EXPECT_LT(q5, 5.0);
    double q4 = CdBValue(CdBEnergy(2, 1), 4).GetValue();
    EXPECT_NEAR(q4, 4.0000000001, 1E-10);
    EXPECT_GT(q4, 4.0);

    CdBEnergy e(10, 2);
    e += CdBEnergy(5, 1);
    EXPECT_EQ(e.m_energy, 15);
    EXPECT_EQ(e.m_duration, 3);
    e -= CdBEnergy(15, 1);
    EXPECT_EQ(e.m_energy, 0);
    EXPECT_EQ(e.m_duration, 2);
}

TEST(dBValue, AverageAndScaling)
{
    // Adding to an empty average takes over the operand. The second addition leaves the mean at 60
    // and doubles the duration, while the sum grows by 10·log10(2) to 63.0103. The sum's weight
    // stays 1 and is not added up.
    CdBAverage a;
    a += CdBAverage(60, 1, 60, 1);
    EXPECT_EQ(a.m_meanLevel, 60);
    EXPECT_EQ(a.m_meanDuration, 1);
    EXPECT_EQ(a.m_sumLevel, 60);
    EXPECT_EQ(a.m_sumWeight, 1);
    a += CdBAverage(60, 1, 60, 1);
    EXPECT_NEAR(a.m_meanLevel, 60.0, 1E-12);
    EXPECT_EQ(a.m_meanDuration, 2);
    EXPECT_NEAR(a.m_sumLevel, 63.0103, 1E-4);
    EXPECT_EQ(a.m_sumWeight, 1);

    CdBValue v(2.0);
    v *= 10.0;
    EXPECT_DOUBLE_EQ(v.GetValue(), 20.0);
    // A special level or NaN as the factor is ignored, so the 20.0 survives both lines.
    v *= DB_NO_VALUE;
    v *= kNaN;
    EXPECT_DOUBLE_EQ(v.GetValue(), 20.0);
}

TEST(DisplayStrings, Texts)
{
    EXPECT_EQ(strNoNumber, "---.-");
    EXPECT_EQ(strNotAvailable, "N.A.");
    EXPECT_EQ(strMinusMark, "(-)");
    EXPECT_EQ(strPlusMark, "(+)");
    EXPECT_EQ(strNoLevel, "---");
    EXPECT_EQ(strOverLevel, "+++");
    EXPECT_EQ(strBelowTenth, "<0.1");
    // One comparison of the joined texts pins all seven numbers, and each must match its own name.
    EXPECT_EQ(strText100 + strText101 + strText102 + strText103 + strText104 + strText105 + strText106,
              "100101102103104105106");
}

// The stream form rounds half away from zero like every displayed number (the marker map's range
// names use it), and never writes "-0.0".
TEST(dBValue, StreamFormRoundsHalfAwayFromZero)
{
    // 65.25, -2.25 and 1000000.25 are exact ties in binary, where rounding to even would give
    // 65.2, -2.2 and 1000000.2.
    const std::pair<double, const char*> cases[] = {
        {65.25, "65.3"}, {-2.25, "-2.3"},           {0.05, "0.1"},   {-0.05, "-0.1"}, {-0.04, "0.0"},
        {-0.0, "0.0"},   {1000000.25, "1000000.3"}, {65.24, "65.2"},
    };
    for (auto [level, want] : cases) {
        std::ostringstream os;
        os << CdBValue(level);
        EXPECT_EQ(os.str(), want) << level;
    }
}

// Every conversion that takes one double is used, "l" included ("%.2lf", which callers build as
// "%%.%dlf"); formats that would take another argument fall back to the default text.
TEST(dBValue, FormatWithTakesEveryDoubleConversion)
{
    const std::pair<const char*, const char*> used[] = {
        {"%.2lf", "54.96"},   {"%.2f", "54.96"},       {"%9.2e", " 5.50e+01"},
        {"%.4G", "54.96"},    {"%+.1F", "+55.0"},      {"%'.1f", "55.0"},
        {"%%%.1lf", "%55.0"}, {"%-7.1fx", "55.0   x"}, {"L=%06.1f", "L=0055.0"},
    };
    for (auto [format, want] : used)
        EXPECT_EQ(CdBValue(54.961).FormatWith(format, false), want) << format;
    // Each of these would read something other than one double, such as a long double for "%Lf" or
    // an extra int for "%*f", or has no complete conversion, as "%.2l". Passing them on would be
    // undefined behaviour.
    for (const char* refused : {"%Lf", "%hf", "%zf", "%d", "%*f", "%.*f", "%1$f", "%n", "%.2l", "%ls"})
        EXPECT_EQ(CdBValue(54.961).FormatWith(refused, false), "55.0") << refused;
}
