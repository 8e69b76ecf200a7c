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
