/*
 * Drives the currency edit control one key at a time and compares the text shown after each key,
 * so a wrong step cannot hide behind a correct final text. Caret positions count from 0 in front
 * of the currency symbol, and separators count too, so a position is only meaningful for the text
 * shown at that moment. Settings go into the format before the control is built from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/controls/widgets/gx_currency_edit.h"
#include "grid/controls/widgets/gx_currency_format.h"

namespace {

// Keys: digits, '.' the separator key, '-' the sign, '<' Backspace, '>' Delete.
std::vector<std::string> Keys(CGXBCurrencyEdit& e, const std::string& keys)
{
    std::vector<std::string> shown;
    for (char k : keys) {
        switch (k) {
        case '.':
            e.DecimalKey();
            break;
        case '-':
            e.ToggleSign();
            break;
        case '<':
            e.DeleteBackward();
            break;
        case '>':
            e.DeleteForward();
            break;
        default:
            e.InsertText(std::string(1, k));
            break;
        }
        // Recorded even when the key leaves the text alone: the separator key in "123.45" gives
        // "$123.00" a second time, and only the next digit shows that the caret moved into the
        // fraction.
        shown.push_back(e.Text());
    }
    return shown;
}

TEST(CurrencyEditing, DigitsEnterLikeACalculator)
{
    CGXBCurrencyEdit e{CGXBCurrencyEdit::Format(false)};
    ASSERT_EQ(e.Text(), "$0.00");
    e.SetCaret(2); // before the separator
    // Before the separator the first digit replaces the lone zero and later ones append: 1, 12,
    // 123. Behind it, digits overwrite the fraction zeros: .00, .40, .45.
    EXPECT_EQ(Keys(e, "123.45"),
              (std::vector<std::string>{"$1.00", "$12.00", "$123.00", "$123.00", "$123.40", "$123.45"}));
    EXPECT_EQ(e.Caret(), 7);
    EXPECT_EQ(Keys(e, "<"), (std::vector<std::string>{"$123.40"}));
    EXPECT_EQ(e.Caret(), 6) << "before the zeroed digit";
    EXPECT_EQ(Keys(e, "-"), (std::vector<std::string>{"($123.40)"}));
    EXPECT_EQ(Keys(e, "-"), (std::vector<std::string>{"$123.40"}));
    EXPECT_DOUBLE_EQ(e.Amount(), 123.4);

    CGXBCurrencyEdit f{CGXBCurrencyEdit::Format(false)};
    f.SetCaret(1); // before the "0"
    // In front of the zero the digit joins it instead of replacing it, so 1 and 0 make 10.
    EXPECT_EQ(Keys(f, "1"), (std::vector<std::string>{"$10.00"}));

    // A leading zero leaves the amount and so the text alone.
    CGXBCurrencyEdit g{CGXBCurrencyEdit::Format(false)};
    ASSERT_TRUE(g.SetText("5"));
    g.SetCaret(1);
    EXPECT_EQ(Keys(g, "0"), (std::vector<std::string>{"$5.00"}));
}

TEST(CurrencyEditing, BackspaceAndDeleteKeepTheTextAnAmount)
{
    CGXBCurrencyEdit e{CGXBCurrencyEdit::Format(false)};
    ASSERT_TRUE(e.SetText("1234.5"));
    ASSERT_EQ(e.Text(), "$1,234.50");
    e.SetCaret(6); // before the separator
    // Losing the 4 turns 1,234 into 123 and drops the comma as well, so the caret must follow the
    // digits for the second Backspace to hit the 3.
    EXPECT_EQ(Keys(e, "<<"), (std::vector<std::string>{"$123.50", "$12.50"}));
    e.SetCaret(1);
    // Removing the last integer digit leaves a 0 in its place, not an empty integer part.
    EXPECT_EQ(Keys(e, ">>"), (std::vector<std::string>{"$2.50", "$0.50"}));
    EXPECT_EQ(e.Caret(), 1) << "before the digit that took the removed one's place";
    e.SetCaret(3);
    EXPECT_EQ(Keys(e, ">"), (std::vector<std::string>{"$0.00"}));

    // From 0 to -1 selects the whole text, symbol included.
    e.SetSel(0, -1);
    EXPECT_EQ(Keys(e, "7"), (std::vector<std::string>{"$7.00"})) << "typing over everything";
    EXPECT_EQ(e.Caret(), 2);
}

TEST(CurrencyEditing, SetTextTakesOnlyAmounts)
{
    CGXBCurrencyEdit e{CGXBCurrencyEdit::Format(false)};
    // A refused text leaves the amount shown before in place.
    EXPECT_FALSE(e.SetText("abc"));
    EXPECT_EQ(e.Text(), "$0.00");
    EXPECT_TRUE(e.SetText("(5)"));
    EXPECT_EQ(e.Text(), "($5.00)");
    EXPECT_TRUE(e.IsNegative());
}

TEST(CurrencyEditing, AFixedWidthOverwritesTheIntegerDigits)
{
    CGXBCurrencyEdit::Format format(false);
    format.integerWidth = 4;
    format.SetPaddingChar('0');
    CGXBCurrencyEdit e{format};
    ASSERT_EQ(e.Text(), "$0000.00");
    e.SetCaret(1);
    // Typing 2 passes the comma that the first digit brought in, so the caret ends at 4, behind
    // the 2.
    EXPECT_EQ(Keys(e, "12"), (std::vector<std::string>{"$1,000.00", "$1,200.00"}));
    EXPECT_EQ(e.Caret(), 4);
}

// Overwriting steps over a separator, never over a digit that a digit separator setting names.
TEST(CurrencyEditing, OverwriteReplacesADigitThatASeparatorSettingNames)
{
    CGXBCurrencyEdit::Format format(false);
    format.thousandsSeparator = '1';
    format.decimalSeparator = '1';
    CGXBCurrencyEdit e{format};
    ASSERT_TRUE(e.SetText("$11234.50"));
    ASSERT_EQ(e.Text(), "$11234.50");
    e.SetOverwrite(true);
    e.SetCaret(1);
    EXPECT_EQ(Keys(e, "79"), (std::vector<std::string>{"$71234.50", "$79234.50"}));
}

// Overwriting steps over the whole of a thousands separator of more than one byte (stepping over
// one byte of it broke the character and lost the digit before it).
TEST(CurrencyEditing, OverwriteStepsOverAWideThousandsSeparator)
{
    CGXBCurrencyEdit::Format format(false);
    format.thousandsSeparator = "\xC2\xA0";
    CGXBCurrencyEdit e{format};
    ASSERT_TRUE(e.SetText("$1\xC2\xA0"
                          "234.50"));
    e.SetOverwrite(true);
    // Between the 1 and the two-byte separator, so the 9 has to land on the 2 of 234.
    e.SetCaret(2);
    EXPECT_EQ(Keys(e, "98"), (std::vector<std::string>{"$1\xC2\xA0"
                                                       "934.50",
                                                       "$1\xC2\xA0"
                                                       "984.50"}));
}

} // namespace
