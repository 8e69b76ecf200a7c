/*
 * Checks the calculator model by pressing keys one character at a time and comparing the display
 * text, the pending operator, the error state and the beep count. The helper keeps no state of its
 * own, so successive calls on one calculator continue where the last key left off. Later sequences
 * therefore start with "c" when they need a clean entry. Values set directly are checked as
 * results that further keys can replace or calculate with.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "grid/controls/widgets/gx_calculator_model.h"

namespace {

// Presses the keys of a text ("c" C, "e" CE, "\b" backspace) and answers the display.
std::string Keys(CGXBCalculatorModel& calc, const std::string& keys)
{
    // The answer of PressChar is dropped, so a refused key shows up here only through the display
    // or the beeps.
    for (char k : keys)
        calc.PressChar(k);
    return calc.Display();
}

struct KeyCase {
    const char* keys;
    const char* display;
    int pending;
};

TEST(CalculatorModel, RunsKeySequencesWithoutPrecedence)
{
    // An operator key first works out the one waiting: in "2+3*4=" the * makes 5, then 5*4 gives
    // 20. CE drops only the current entry, so "12+34e5=" is 12+5.
    const KeyCase cases[] = {
        {"200*10%", "20.", CGXBCalculatorModel::kNone},
        {"200/10%", "20.", CGXBCalculatorModel::kNone},
        {"200+10%", "0.", CGXBCalculatorModel::kNone},
        {"5++", "10.", CGXBCalculatorModel::kAdd},
        {"5+=", "10.", CGXBCalculatorModel::kNone},
        {"2+3*4=", "20.", CGXBCalculatorModel::kNone},
        {"3-5=", "-2.", CGXBCalculatorModel::kNone},
        {"1/3=", "0.333333333333333", CGXBCalculatorModel::kNone},
        {"10/4=", "2.5", CGXBCalculatorModel::kNone},
        {"2*=", "4.", CGXBCalculatorModel::kNone},
        {"", "0.", CGXBCalculatorModel::kNone},
        {"0", "0.", CGXBCalculatorModel::kNone},
        {"1..5", "1.5", CGXBCalculatorModel::kNone},
        {".5", "0.5", CGXBCalculatorModel::kNone},
        {"123\b", "12.", CGXBCalculatorModel::kNone},
        {"7+2=\b", "9.", CGXBCalculatorModel::kNone},
        {"12+34e", "0.", CGXBCalculatorModel::kAdd},
        {"12+34e5=", "17.", CGXBCalculatorModel::kNone},
        {"12+34c", "0.", CGXBCalculatorModel::kNone},
    };
    for (const auto& c : cases) {
        CGXBCalculatorModel calc;
        EXPECT_EQ(Keys(calc, c.keys), c.display) << c.keys;
        EXPECT_EQ(calc.PendingOperator(), c.pending) << c.keys;
        // Even the ignored second point and a backspace on a result stay silent.
        EXPECT_EQ(calc.BeepCount(), 0) << c.keys;
    }
}

TEST(CalculatorModel, DivisionByZeroBlocksEveryKeyButClear)
{
    for (const char* clear : {"c", "e"}) {
        CGXBCalculatorModel calc;
        int beeps = 0;
        calc.beep = [&] { ++beeps; };
        EXPECT_EQ(Keys(calc, "8/0="), "Error ");
        EXPECT_TRUE(calc.IsError());
        EXPECT_EQ(calc.PressChar('5'), 0);
        EXPECT_EQ(calc.PressChar('+'), 0);
        // Only the two refused keys beep; the failing division itself does not.
        EXPECT_EQ(beeps, 2);
        EXPECT_EQ(Keys(calc, "5"), "Error ");
        EXPECT_EQ(Keys(calc, clear), "0.") << clear;
        EXPECT_FALSE(calc.IsError());
        EXPECT_EQ(Keys(calc, "5"), "5.");
    }
}

TEST(CalculatorModel, LimitsDigitsAndResults)
{
    CGXBCalculatorModel calc;
    EXPECT_EQ(Keys(calc, "1234567890123"), "1234567890123.");
    EXPECT_EQ(calc.PressChar('4'), 0);
    EXPECT_EQ(calc.BeepCount(), 1);
    // Fifteen digits in all, sixteen below 1.
    EXPECT_EQ(Keys(calc, "c1.23456789012345"), "1.23456789012345");
    EXPECT_EQ(calc.PressChar('6'), 0);
    EXPECT_EQ(Keys(calc, "c0.123456789012345"), "0.123456789012345");
    EXPECT_EQ(calc.PressChar('6'), 0);

    // Thirteen nines plus 1 needs fourteen digits and overflows; twelve nines plus 1 just fits in
    // thirteen.
    EXPECT_EQ(Keys(calc, "c9999999999999+1="), "Error ");
    EXPECT_EQ(Keys(calc, "c999999999999+1="), "1000000000000.");
    EXPECT_EQ(Keys(calc, "c0-2/3="), "-0.666666666666667");

    // Fewer digits on the display lower the decimals.
    CGXBCalculatorModel narrow;
    narrow.SetDigitsThatFit(6);
    EXPECT_EQ(narrow.GetDecimals(), 6);
    // The leading zero counts as one of the six digits, leaving five decimals.
    EXPECT_EQ(Keys(narrow, "1/3="), "0.33333");
    EXPECT_EQ(Keys(narrow, "c1234567"), "123456.");
}

TEST(CalculatorModel, SetValueShowsAResultAndOutOfRangeValuesShowAnError)
{
    CGXBCalculatorModel calc;
    calc.SetValue(25);
    EXPECT_EQ(calc.EntryText(), "25.");
    // A digit after SetValue starts a new entry instead of extending 25 to 253.
    EXPECT_EQ(Keys(calc, "3"), "3.");
    calc.SetValue(2.5);
    EXPECT_EQ(Keys(calc, "*4="), "10.");
    calc.SetValue(1e300);
    EXPECT_EQ(calc.Display(), "Error ");
    calc.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(calc.Display(), "Error ");
    EXPECT_EQ(Keys(calc, "c"), "0.");
}

} // namespace
