// Text encodings at file and archive boundaries. In memory every text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class CodePage {
    Windows1252, // "ANSI": archives, project files, most instrument files
    Cp437,       // "OEM" code pages
    Cp850,
};

// Bytes of the code page to UTF-8. Every byte has a character (Windows-1252's five unassigned bytes
// are the C1 controls U+0081, U+008D, U+008F, U+0090 and U+009D), so a text read and written back is
// unchanged.
std::string ToUtf8(std::string_view bytes, CodePage cp);
// UTF-8 to the code page. Characters it cannot hold (and invalid UTF-8) become '?'.
std::string FromUtf8(std::string_view utf8, CodePage cp);

inline std::string AnsiToUtf8(std::string_view bytes)
{
    return ToUtf8(bytes, CodePage::Windows1252);
}
inline std::string Utf8ToAnsi(std::string_view utf8)
{
    return FromUtf8(utf8, CodePage::Windows1252);
}

// The characters of utf8 that the code page cannot hold, each once, in the order they first appear
// (empty when it holds them all).
std::string CharactersOutside(std::string_view utf8, CodePage cp);

// Appends the code point c (below 0x110000, no surrogate) to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// A setting's value or a path as a message quotes it: control characters (C0, DEL, C1) and the
// characters that move, hide or break the text around them (direction marks and overrides, zero-width
// characters, the line and paragraph separators) are shown escaped, "\x1B", "\u202E"; bytes that are
// not UTF-8 as "\xFF". Everything else, a backslash too, stays as it is.
std::string ShownInMessage(std::string_view text);
// A whole message shown that way, its own line breaks and tabs (LF, CR, TAB) kept as they are.
std::string ShownInMessageLines(std::string_view text);

// Validity of UTF-8 text.
bool IsValidUtf8(std::string_view text);

} // namespace platform
