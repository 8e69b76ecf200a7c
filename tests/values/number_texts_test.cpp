// Numbers written as text: infinities and not-a-number through every formatter, and the "C" rules
// for numbers whatever locale the program runs under.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "app/utilities.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/zr_time_span.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kTextNaN = std::numeric_limits<double>::quiet_NaN();

std::string Stream(double level)
{
    std::ostringstream os;
    os << CdBValue(level);
    return os.str();
}

std::string Engineering(double x, int digits, int mode, bool general)
{
    std::string text = "unset";
    FormatNumber(x, digits, mode, general, text);
    return text;
}

// Sets the program's locale (C library and C++ global) for numbers and everything else, as the
// start-up does with the user's locale, and puts "C" back afterwards.
class ProgramLocale {
public:
    explicit ProgramLocale(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr)
    {
        if (m_ok)
            std::locale::global(std::locale(name));
    }
    ~ProgramLocale()
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

} // namespace

TEST(NumberTexts, InfinitiesAndNotANumberHaveDefinedTexts)
{
    struct Case {
        double x;
        const char* number; // engineering forms and the decimal text
        const char* level;  // level texts
    } cases[] = {{kInf, "inf", "inf"}, {-kInf, "-inf", "-inf"}, {kTextNaN, "nan", "---"}};
    for (const Case& c : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            EXPECT_EQ(Engineering(c.x, 4, mode, false), c.number) << c.x << " mode " << mode;
            EXPECT_EQ(Engineering(c.x, 4, mode, true), c.number) << c.x << " mode " << mode;
        }
        int exponent = 99;
        const double m = NormalizeMantissa(c.x, 3, exponent);
        EXPECT_EQ(exponent, 0);
        EXPECT_TRUE(std::isnan(c.x) ? std::isnan(m) : m == c.x);
        EXPECT_EQ(FormatDecimal(c.x, 2), c.number);
        EXPECT_EQ(CdBValue(c.x).Format(false), c.level);
        EXPECT_EQ(CdBValue(c.x).FormatWith("%.2f", false), c.level);
        EXPECT_EQ(Stream(c.x), c.level);
    }
    EXPECT_EQ(CdBValue(kInf).Format(true), "inf dB");
    // Times and spans from such doubles saturate (or are 0) and write ordinary texts.
    EXPECT_EQ(CZRTimeSpan(kTextNaN).GetTotalSeconds(), 0);
    EXPECT_EQ(CZRTimeSpan(-kInf).GetTotalSeconds(), std::numeric_limits<std::int32_t>::min());
}

// Under a locale that writes "2,5" through printf, the value texts still write "2.5": the user's
// notation is applied only where the locale settings are read deliberately.
TEST(NumberTexts, NumbersPrintOnTheCRulesUnderACommaLocale)
{
    ProgramLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup generates it)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5") << "the comma locale is not in force";

    EXPECT_EQ(CdBValue(65.25).Format(true), "65.3 dB");
    EXPECT_EQ(CdBValue(54.961).FormatWith("%.2lf", true), "54.96 dB");
    EXPECT_EQ(Stream(-2.25), "-2.3");
    EXPECT_EQ(Engineering(1234.6, 4, 0, false), "1.235k");
    EXPECT_EQ(Engineering(1234.6, 2, 0, true), "1.2k");
    EXPECT_EQ(Engineering(0.0012346, 4, 1, false), "0.001235");
    EXPECT_EQ(Engineering(1234567, 4, 1, false), "1.235E6");
    EXPECT_EQ(Engineering(12345.67, 6, 1, true), "12345.7");
    double parsed = 0;
    EXPECT_TRUE(ParseEngineeringNumber("2.5E3", parsed));
    EXPECT_EQ(parsed, 2500.0);
    EXPECT_EQ(ParseDecimal("2.5"), 2.5);
}
