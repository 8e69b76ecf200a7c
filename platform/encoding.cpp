/*
 * Converts text between UTF-8 and three single-byte code pages, and makes text fit to show in
 * messages by escaping what would be invisible or invalid. One table per code page serves both
 * directions: ToUtf8 indexes it by byte, while FromUtf8 and CharactersOutside look characters up
 * in a reverse map built from it. Everything that reads UTF-8 goes through DecodeUtf8, which
 * reports bad input as U+FFFD and steps one byte, so each loop moves forward on any input. A real
 * U+FFFD in the text decodes to the same value, and callers that care tell the two apart by the
 * bytes consumed.
 */
#include "platform/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

// Upper halves of the code pages (bytes 0x80 to 0xFF); the lower halves are ASCII. The five bytes that
// Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of
// the same numbers, as the code page's own conversion table maps them, so that every byte comes back.
const char16_t kWindows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The position is the byte less 0x80, so the order of entries is the mapping: byte 0x82 is entry
// 2, U+00E9.
const char16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Shares many entries with code page 437 but not all: byte 0x9B is U+00F8 here and U+00A2 there.
const char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

const char16_t* UpperHalf(CodePage cp)
{
    switch (cp) {
    case CodePage::Windows1252:
        return kWindows1252;
    case CodePage::Cp437:
        return kCp437;
    case CodePage::Cp850:
        return kCp850;
    }
    // Reached only by a value that is none of the enumerators; ReverseMap falls back to the same
    // table, so both directions agree.
    return kWindows1252;
}


// Decodes one UTF-8 sequence at text[i]; returns U+FFFD (advancing one byte) when it is invalid.
char32_t DecodeUtf8(std::string_view text, std::size_t& i)
{
    // The caller makes sure that i is below text.size(). The cast keeps bytes from 0x80 up from
    // turning negative where char is signed.
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte's high bits give the length. Continuation bytes (0x80 to 0xBF) and bytes from
    // 0xF8 up get 0 and are refused, as is a sequence that the end of the text cuts short.
    int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t c = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The smallest character that needs each length, indexed by length. It refuses overlong forms:
    // C0 80 would decode to 0, below the 0x80 that two bytes must reach. Surrogates and values
    // above U+10FFFF are refused with them.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        // Only the lead byte is skipped, so the bytes after it are decoded afresh: E2 82 41 gives
        // U+FFFD twice and then "A".
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

const std::unordered_map<char32_t, unsigned char>& ReverseMap(CodePage cp)
{
    static const auto build = [](const char16_t* half) {
        // A slot holding U+FFFD would count as unassigned and stay out of the map, so looking up
        // U+FFFD finds nothing. Were a character listed twice, emplace would keep the lower byte.
        std::unordered_map<char32_t, unsigned char> m;
        for (int b = 0; b < 128; ++b)
            if (half[b] != 0xFFFD)
                m.emplace(half[b], static_cast<unsigned char>(0x80 + b));
        return m;
    };
    // Built once, on the first call, and kept for the program's life, so the returned references
    // stay valid.
    static const auto m1252 = build(kWindows1252);
    static const auto m437 = build(kCp437);
    static const auto m850 = build(kCp850);
    switch (cp) {
    case CodePage::Cp437:
        return m437;
    case CodePage::Cp850:
        return m850;
    default:
        return m1252;
    }
}

} // namespace

// The shortest form is chosen by range, six bits to each continuation byte: U+20AC becomes E2 82
// AC. The value is encoded as given, without the range checks that DecodeUtf8 makes.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::string_view bytes, CodePage cp)
{
    // Texts in ASCII, the most of them, are the same in every code page.
    std::size_t ascii = 0;
    // Tests eight bytes at a time for a set top bit; byte order does not matter to the mask, and
    // memcpy avoids an unaligned read. The loop below finds the exact byte in the word that
    // stopped this one, and covers a tail shorter than eight: 11 ASCII bytes take one word and
    // three single steps.
    for (std::uint64_t word; ascii + 8 <= bytes.size(); ascii += 8) {
        std::memcpy(&word, bytes.data() + ascii, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == bytes.size())
        return std::string(bytes);
    const char16_t* half = UpperHalf(cp);
    std::string out;
    // Only a first guess: a byte from 0x80 up grows to two or three bytes, and the string
    // reallocates when that exceeds the spare room.
    out.reserve(bytes.size() + 8);
    out.append(bytes.data(), ascii);
    for (char ch : bytes.substr(ascii)) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, half[b - 0x80]);
    }
    return out;
}

std::string FromUtf8(std::string_view utf8, CodePage cp)
{
    const auto& reverse = ReverseMap(cp);
    std::string out;
    // Enough for any input, since every step reads at least one byte and writes exactly one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = DecodeUtf8(utf8, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        auto it = reverse.find(c);
        // The same character gives different bytes by code page: U+00E9 is 0xE9 in Windows-1252
        // and 0x82 in 437. Invalid input arrives as U+FFFD and also ends as '?', one for each byte
        // skipped.
        out += it != reverse.end() ? static_cast<char>(it->second) : '?';
    }
    return out;
}

// Collects the characters that FromUtf8 would turn into '?', each once and in order of first
// appearance; empty when the whole text fits the code page.
std::string CharactersOutside(std::string_view utf8, CodePage cp)
{
    const auto& reverse = ReverseMap(cp);
    std::string out;
    std::u32string seen;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const char32_t c = DecodeUtf8(utf8, i);
        if (c < 0x80 || reverse.count(c) || seen.find(c) != std::u32string::npos)
            continue;
        seen += c;
        // An invalid byte is written as a proper U+FFFD rather than copied, so the result is valid
        // UTF-8 even when the input is not.
        out += c == 0xFFFD ? std::string_view("\xEF\xBF\xBD") : utf8.substr(start, i - start);
    }
    return out;
}

namespace {

// Characters that move, hide or break the text around them where a message shows it: format
// characters (direction marks and overrides, zero-width characters, the byte order mark, tags) and
// the line and paragraph separators.
bool IsHidingCharacter(char32_t c)
{
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

// Keeps line breaks and tabs, which ShownInMessage would escape, by passing it only the pieces
// between them. Cutting there splits no valid character, as those bytes never occur inside a
// longer sequence.
std::string ShownInMessageLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // The bound includes the size itself, so a text ending in a separator gets one last empty
    // piece; at then moves past the size and the loop ends.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\n\r\t", at), text.size());
        out += ShownInMessage(text.substr(at, end - at));
        if (end < text.size())
            out += text[end];
        at = end + 1;
    }
    return out;
}

std::string ShownInMessage(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The longest escape, \U with eight digits, takes 11 characters with its terminator.
    char hex[16];
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = DecodeUtf8(text, i);
        // U+FFFD counts as invalid only if the bytes consumed are not its own encoding; a real one
        // in the text is copied through.
        const bool invalid = c == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD";
        if (invalid) {
            for (std::size_t k = start; k < i; ++k) {
                std::snprintf(hex, sizeof hex, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(text[k])));
                out += hex;
            }
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
            out += hex;
        } else if ((c >= 0x80 && c <= 0x9F) || IsHidingCharacter(c)) {
            std::snprintf(hex, sizeof hex, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = DecodeUtf8(text, i);
        // A genuine U+FFFD takes three bytes and passes, while a failed decode consumes one. An
        // empty text never enters the loop and is valid.
        if (c == 0xFFFD && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

} // namespace platform
