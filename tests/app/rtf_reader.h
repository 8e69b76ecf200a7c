// A small reader of the report's rich text back to UTF-8 text (tests and fuzz targets): \par, \tab,
// \'xx (Windows-1252), \uN? and escaped characters; groups other than the outermost are skipped.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/encoding.h"

// Walks the RTF once, with depth counting the open braces. Text is emitted only at depth 1, the
// outermost group, so font tables and pictures are parsed but leave nothing in the result. Input
// that ends in the middle of an escape just ends the loop.
inline std::string ReadRtfText(std::string_view rtf)
{
    std::string out;
    int depth = 0;
    // The first half of a surrogate pair, kept until its second half arrives; 0 means none is
    // waiting.
    char16_t high = 0;
    // Appends one code point as UTF-8. U+03A9, for example, takes the two-byte branch: 0xC0 | 0x0E
    // gives CE and 0x80 | 0x29 gives A9.
    auto putCp = [&](char32_t cp) {
        std::string s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | cp >> 6);
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | cp >> 12);
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | cp >> 18);
            s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        out += s;
    };
    for (std::size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            --depth;
            ++i;
        } else if (c == '\n' || c == '\r') {
            // Raw line breaks only lay out the RTF source; a break in the text is a \par.
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= rtf.size())
                break;
            char n = rtf[i];
            if (n == '\\' || n == '{' || n == '}') {
                if (depth == 1)
                    out += n;
                ++i;
            } else if (n == '\'') {
                std::string hex(rtf.substr(i + 1, 2));
                i += 3;
                std::string byte(1, static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
                if (depth == 1)
                    out += platform::AnsiToUtf8(byte);
            } else {
                std::size_t start = i;
                while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i])))
                    ++i;
                std::string word(rtf.substr(start, i - start));
                std::size_t numStart = i;
                if (i < rtf.size() && rtf[i] == '-')
                    ++i;
                while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i])))
                    ++i;
                std::string num(rtf.substr(numStart, i - numStart));
                // One space ends a control word and belongs to it; a second space would be text.
                if (i < rtf.size() && rtf[i] == ' ')
                    ++i;
                // The word, its number and the space are consumed at any depth, so that nested
                // groups are stepped over correctly.
                if (depth != 1)
                    continue;
                if (word == "par") {
                    out += "\r\n";
                } else if (word == "tab") {
                    out += '\t';
                } else if (word == "u") {
                    // Numbers above 32767 are written as negative 16-bit values, and the cast
                    // undoes that: -10179 becomes 0xD83D.
                    auto unit = static_cast<char16_t>(std::atoi(num.c_str()));
                    // The ? is the substitute for readers without Unicode and must not reach the
                    // text.
                    if (i < rtf.size() && rtf[i] == '?')
                        ++i;
                    if (unit >= 0xD800 && unit < 0xDC00) {
                        high = unit;
                    } else if (unit >= 0xDC00 && unit < 0xE000 && high) {
                        // With 0xD83D and 0xDD0A this is 0x10000 + (0x3D << 10) + 0x10A = 0x1F50A.
                        putCp(0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                        high = 0;
                    } else {
                        putCp(unit);
                    }
                }
            }
        } else {
            if (depth == 1)
                out += c;
            ++i;
        }
    }
    return out;
}
