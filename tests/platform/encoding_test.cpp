#include <gtest/gtest.h>

#include "platform/encoding.h"

using platform::CodePage;

TEST(Encoding, EveryMappedByteRoundTrips)
{
    for (CodePage cp : {CodePage::Windows1252, CodePage::Cp437, CodePage::Cp850}) {
        for (int b = 0; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b));
            std::string utf8 = platform::ToUtf8(byte, cp);
            if (utf8 == "\xEF\xBF\xBD")
                continue; // undefined in this code page
            EXPECT_TRUE(platform::IsValidUtf8(utf8));
            EXPECT_EQ(platform::FromUtf8(utf8, cp), byte) << "code page " << int(cp) << " byte " << b;
        }
    }
}

TEST(Encoding, KnownCharacters)
{
    struct Case {
        CodePage cp;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {CodePage::Windows1252, "\x80", "\xE2\x82\xAC"}, // euro sign
        {CodePage::Windows1252, "\xE4\xF6\xFC", "äöü"},
        {CodePage::Windows1252, "\xB0", "°"},
        {CodePage::Cp437, "\x84\x94\x81", "äöü"},
        {CodePage::Cp437, "\xF8", "°"},
        {CodePage::Cp850, "\x9B", "ø"},
        {CodePage::Cp850, "\xD5", "ı"},
        {CodePage::Cp850, "Gr\x94\xE1" "e 12", "Größe 12"}, // plain letters before and after
        {CodePage::Cp850, "DOSE    ", "DOSE    "},
        // Characters past long runs of plain letters, in the eighth and sixteenth place and later.
        {CodePage::Cp850, "Messort\x94", "Messortö"},
        {CodePage::Cp850, "Messpunkt Nord\x81\x94" "ber 12 dB", "Messpunkt Nordüöber 12 dB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ToUtf8(c.bytes, c.cp), c.utf8);
        EXPECT_EQ(platform::FromUtf8(c.utf8, c.cp), c.bytes);
    }
}

TEST(Encoding, UnmappableAndInvalidBecomeQuestionMarks)
{
    EXPECT_EQ(platform::Utf8ToAnsi("a\xE2\x88\x9E"
                                   "b"),
              "a?b");                                // infinity is not in Windows-1252
    EXPECT_EQ(platform::Utf8ToAnsi("x\xC3"), "x?");  // truncated sequence
    EXPECT_FALSE(platform::IsValidUtf8("\xC0\x80")); // overlong NUL
}

TEST(Encoding, CharactersACodePageCannotHoldAreNamedOnceEach)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Plain ASCII", ""},
        {"K\xC3\xB6ln \xE2\x82\xAC 5", ""},                            // o umlaut and the euro are in it
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x9C\x93", "\xC5\x81\xC5\xBA\xE2\x9C\x93"}, // L stroke, z acute, check mark
        {"\xE2\x9C\x93\xE2\x9C\x93 a \xE2\x9C\x93", "\xE2\x9C\x93"},            // each character once
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},                           // outside the basic plane
        {"x\xC3", "\xEF\xBF\xBD"},                                        // a cut sequence
    };
    for (const auto& [text, outside] : cases)
        EXPECT_EQ(platform::CharactersOutside(text, platform::CodePage::Windows1252), outside) << text;
}

// The five bytes Windows-1252 leaves unassigned are the C1 controls of the same numbers, both ways.
TEST(Encoding, UnassignedWindows1252BytesComeBack)
{
    const std::pair<const char*, const char*> unassigned[] = {
        {"\x81", "\xC2\x81"}, {"\x8D", "\xC2\x8D"}, {"\x8F", "\xC2\x8F"},
        {"\x90", "\xC2\x90"}, {"\x9D", "\xC2\x9D"},
    };
    for (auto [byte, utf8] : unassigned) {
        EXPECT_EQ(platform::AnsiToUtf8(byte), utf8);
        EXPECT_EQ(platform::Utf8ToAnsi(utf8), byte);
    }
}

// What a message quotes of a setting or a path is shown with every character that would act on a
// terminal, or move, hide or break the text around it, escaped; the rest, a backslash and letters
// of other scripts too, stays as it is.
TEST(Encoding, QuotedTextShowsControlAndInvisibleCharactersEscaped)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"/home/ann/Reports", "/home/ann/Reports"},
        {"C:\\DIR\\r\xc3\xa9sum\xc3\xa9", "C:\\DIR\\r\xc3\xa9sum\xc3\xa9"},
        {"a\x1b]0;title\x07"
         "b\n\t\x7f",
         "a\\x1B]0;title\\x07b\\x0A\\x09\\x7F"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"c1 \xc2\x9b"
         "31m \xc2\x85",
         "c1 \\u009B31m \\u0085"},
        {"fdp.\xe2\x80\xae"
         "exe",
         "fdp.\\u202Eexe"},
        {"line\xe2\x80\xa8"
         "para\xe2\x80\xa9",
         "line\\u2028para\\u2029"},
        {"zero\xe2\x80\x8bwidth\xef\xbb\xbf\xe2\x81\xa6", "zero\\u200Bwidth\\uFEFF\\u2066"},
        {"tag\xf3\xa0\x80\x81", "tag\\U000E0001"},
        {"bad \x9b and \xc0\xaf", "bad \\x9B and \\xC0\\xAF"},
        {"\xef\xbf\xbd kept", "\xef\xbf\xbd kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShownInMessage(c.text), c.shown) << c.shown;
}
