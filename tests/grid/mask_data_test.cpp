// The masked edit's data: positions and literals of a mask, entered characters against display
// text, inserting and deleting with the shift over editable positions, where the caret may go, and
// free text within a maximum length.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "grid/controls/gx_mask_data.h"

namespace {

CGXMaskData Masked(const std::string& mask, const std::string& entered = {})
{
    CGXMaskData d;
    d.SetMask(mask);
    if (!entered.empty())
        d.PushString(entered, -1, false);
    return d;
}

} // namespace

TEST(MaskData, APhoneMaskShowsPromptsAndLiteralsAndKeepsOnlyTheDigits)
{
    CGXMaskData d = Masked("(###) ###-####");
    EXPECT_EQ(d.GetPositionCount(), 14);
    EXPECT_EQ(d.GetDisplayText(), "(___) ___-____");
    EXPECT_EQ(d.PushString("5551234567", -1, false), 14);
    EXPECT_EQ(d.GetDisplayText(), "(555) 123-4567");
    EXPECT_EQ(d.GetData(0, -1, true), "5551234567");
    // The display text reads back to the same entered characters.
    CGXMaskData e = Masked("(###) ###-####");
    EXPECT_EQ(e.SetDisplayText("(555) 123-4567", -1, false), 14);
    EXPECT_EQ(e.GetData(0, -1, true), "5551234567");
    EXPECT_TRUE(e.IsValid());
    EXPECT_EQ(e.SetDisplayText("[555) 123-4567", -1, false), -1) << "a literal must match";
    EXPECT_EQ(e.SetDisplayText("(5a5) 123-4567", -1, false), -1) << "a letter in a digit position";
}

TEST(MaskData, MaskLanguage)
{
    struct Case {
        const char* mask;
        const char* typed; // entered characters, one at a time
        const char* data;  // GetData, trimmed
        const char* shown;
    } cases[] = {
        {"\\##", "7", "7", "#7"},     // an escaped mask character is a literal
        {"LU", "Ab", "aB", "aB"},     // case kept as the mask says
        {"###", "1 3", "1 3", "1_3"}, // a blank holds the prompt, read as a blank
        {"??", "a1", "a", "a_"},      // a digit stops a letter position
        {"AA", "z9", "z9", "z9"},
        {"&&&", "%-\xC3\xA9", "%-\xC3\xA9", "%-\xC3\xA9"}, // any character, one position each
        {"L", "\xC3\x89", "\xC3\xA9", "\xC3\xA9"},            // É kept in lower case
        {"a#b", "5", "5", "a5b"},                             // plain characters are literals
    };
    for (const Case& c : cases) {
        CGXMaskData d = Masked(c.mask);
        d.PushString(c.typed, -1, false);
        EXPECT_EQ(d.GetData(0, -1, true), c.data) << c.mask;
        EXPECT_EQ(d.GetDisplayText(), c.shown) << c.mask;
    }
    CGXMaskData escaped = Masked("\\##");
    EXPECT_EQ(escaped.GetPositionCount(), 2);
    EXPECT_TRUE(escaped.IsLiteral(0));
    EXPECT_FALSE(escaped.IsLiteral(1));
}

TEST(MaskData, InsertingShiftsTheEnteredCharactersOverEditablePositionsUntilNoRoomIsLeft)
{
    CGXMaskData d = Masked("###-###", "12345");
    EXPECT_EQ(d.GetDisplayText(), "123-45_");
    EXPECT_EQ(d.PushString("9", 1, true), 2);
    EXPECT_EQ(d.GetDisplayText(), "192-345");
    EXPECT_EQ(d.PushString("8", 0, true), 0) << "the last position is taken: no room";
    EXPECT_EQ(d.GetDisplayText(), "192-345");
    int next = 0;
    EXPECT_FALSE(d.InsertAt(0, "8", next));
    // Overwriting replaces in place.
    EXPECT_EQ(d.PushString("7", 2, false), 3);
    EXPECT_EQ(d.GetDisplayText(), "197-345");
    // Backspace after the literal: the editable position before it goes, the rest moves left.
    d.DeleteRange(3, 2);
    EXPECT_EQ(d.GetDisplayText(), "193-45_");
    // Deleting a range starting on a literal starts at the next editable position.
    d.DeleteRange(5, 3);
    EXPECT_EQ(d.GetDisplayText(), "193-5__");
}

TEST(MaskData, TheCaretGoesJustAfterTheEnteredCharacters)
{
    CGXMaskData d = Masked("###-###", "12345");
    EXPECT_EQ(d.GetEndOfInput(7), 6);  // End
    EXPECT_EQ(d.GetEndOfInput(3), 3);  // a literal before an entered character
    EXPECT_EQ(d.GetEndOfInput(1), 1);
    CGXMaskData empty = Masked("(###)");
    EXPECT_EQ(empty.GetEndOfInput(4), 1) << "nothing entered: the first editable position";
    CGXMaskData full = Masked("##", "12");
    EXPECT_EQ(full.GetEndOfInput(2), 2);
    EXPECT_EQ(d.GetNextEditPos(2), 4);
    EXPECT_EQ(d.GetPrevEditPos(4), 2);
    EXPECT_EQ(d.GetNextEditPos(6), -1);
    EXPECT_EQ(d.GetPrevEditPos(0), -1);
}

TEST(MaskData, FreeTextKeepsItsMaximumLength)
{
    CGXMaskData d;
    d.SetMask("");
    d.SetMaxLength(5);
    EXPECT_TRUE(d.IsEmptyMask());
    EXPECT_EQ(d.SetDisplayText("abcdefg", -1, false), 7);
    EXPECT_EQ(d.GetDisplayText(), "abcde");
    int next = 0;
    EXPECT_FALSE(d.InsertAt(1, "x", next));
    d.DeleteRange(3, 1);
    EXPECT_EQ(d.GetDisplayText(), "ade");
    EXPECT_EQ(d.SetDisplayText("xyz", 1, true), -1) << "only two fit";
    EXPECT_EQ(d.GetDisplayText(), "axyde");
    EXPECT_EQ(d.GetData(), "axyde");
}

TEST(MaskData, AnEmptyMaskLeavesTheFreeTextAndAMaskResetsIt)
{
    CGXMaskData d;
    d.SetDisplayText("abc", -1, false);
    d.SetMask("");
    EXPECT_EQ(d.GetDisplayText(), "abc");
    d.SetMask("##");
    EXPECT_EQ(d.GetDisplayText(), "__");
}

TEST(MaskData, PromptsBytesAndPositions)
{
    CGXMaskData d = Masked("&#&", "\xC3\xA9" "1");
    EXPECT_FALSE(d.SetPromptChar("ab", false));
    EXPECT_TRUE(d.SetPromptChar("*", true));
    EXPECT_EQ(d.GetDisplayText(), "\xC3\xA9" "1*");
    EXPECT_TRUE(d.SetPromptChar("", true));
    EXPECT_EQ(d.GetPromptChar(), "_");
    EXPECT_EQ(d.PositionToByte(1), 2);
    EXPECT_EQ(d.ByteToPosition(2), 1);
    EXPECT_EQ(d.ByteToPosition(1), 1) << "inside a character: the position that reaches it";
    EXPECT_TRUE(d.IsValid());
}

TEST(MaskData, LongMasksAndPastesTakeOneShift)
{
    // 10,000 digit positions and a 100,000-character paste inserted at the front; then free text.
    CGXMaskData d = Masked(std::string(10000, '#'));
    const std::string digits(100000, '7');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.PushString(digits, 0, true), 10000);
    EXPECT_EQ(d.GetData(0, -1, true), std::string(10000, '7'));
    CGXMaskData free;
    free.SetMask("");
    EXPECT_EQ(free.SetDisplayText(digits, 0, true), 100000);
    for (int i = 0; i < 1000; ++i)
        free.SetDisplayText("x", 50000, true);
    EXPECT_EQ(free.GetPositionCount(), 101000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
