/*
 * Converts element names between UTF-8 and UTF-16, checks them and orders them. The conversions
 * never fail: what cannot be decoded becomes U+FFFD. IsValidElementName converts first and then
 * tests the result, while CompareElementNames expects names already in UTF-16 and passes each unit
 * through UpperCase. A change to UpperCase therefore changes both which names count as equal and
 * the order of siblings.
 */
#include "platform/compound_file_name.h"

namespace platform {

namespace {

// Simple upper-case mapping of one UTF-16 code unit, for the scripts names are written in here
// (Latin, Greek, Cyrillic). Characters outside these blocks compare as they are.
char16_t UpperCase(char16_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? char16_t(c - 0x20) : c;
    // 0xF7 is the division sign, which sits among the letters and has no upper case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c == 0xB5)
        return 0x39C;
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: pairs, upper case first
        if (c == 0x131)
            return 'I';
        if (c == 0x17F)
            return 'S';
        // In these two runs the capital has the odd number, so 0x13A becomes 0x139; elsewhere in
        // the block it has the even one, so 0x101 becomes 0x100.
        bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs)
            return (c % 2 == 0) ? char16_t(c - 1) : c;
        if (c == 0x138 || c == 0x149)
            return c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    // The final sigma 0x3C2 is left out because 0x20 less is 0x3A2, which is no letter; below it
    // joins the ordinary sigma at 0x3A3.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    // The accented vowels do not keep one distance: 0x3AD to 0x3AF move by 0x25 to 0x388 to 0x38A,
    // but 0x3AC goes to 0x386.
    if (c >= 0x3AC && c <= 0x3AF)
        return c == 0x3AC ? char16_t(0x386) : char16_t(c - 0x25);
    if (c >= 0x3CC && c <= 0x3CE)
        return c == 0x3CC ? char16_t(0x38C) : char16_t(c - 0x3F);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    // The units from 0x482 to 0x489 are a sign and combining marks without case. From 0x4C1 to
    // 0x4CE the capital is the odd one, so 0x4C2 becomes 0x4C1.
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489) && c != 0x4C0 && c != 0x4CF) {
        if (c >= 0x4C1 && c <= 0x4CE)
            return (c % 2 == 0) ? char16_t(c - 1) : c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    return c;
}

} // namespace

std::u16string ElementNameToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The lead byte tells how many bytes follow; a stray continuation byte or one from
            // 0xF8 up gives -1 and is replaced.
            int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
            if (extra > 0 && i + extra < s.size()) {
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one,
                // two or three following bytes.
                char32_t v = c & (0x3F >> extra);
                bool ok = true;
                for (int k = 1; k <= extra; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = v << 6 | (cc & 0x3F);
                }
                // The smallest value each length may carry. Without it the bytes C0 AF would
                // decode to 0x2F, a second spelling of '/'.
                static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
                if (ok && v >= kMin[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = 1 + extra;
                }
            }
        }
        // After a failure len is still 1, so a single byte is replaced and decoding resumes at the
        // next one.
        i += len;
        if (cp >= 0x10000) {
            // For example, U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits
            // 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string ElementNameFromUtf16(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | cp >> 6));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | cp >> 12));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | cp >> 18));
            out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool IsValidElementName(std::string_view utf8)
{
    // The limit counts UTF-16 units, so the length is known only after conversion; a character
    // above U+FFFF uses two of the 31.
    std::u16string name = ElementNameToUtf16(utf8);
    if (name.empty() || name.size() > kMaxElementNameLength)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return false;
    return true;
}

int CompareElementNames(std::u16string_view a, std::u16string_view b)
{
    // UpperCase maps one unit to one unit, so raw lengths can decide before any mapping: "z" comes
    // before "AA".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperCase(a[i]), y = UpperCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace platform
