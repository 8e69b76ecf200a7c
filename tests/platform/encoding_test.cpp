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
