// Names of compound-file elements: at most 31 UTF-16 characters, none of '/', '\', ':' or '!', compared
// without regard to case. Siblings are ordered shorter name first, then character by character after
// a simple upper-case mapping; this order is the one the stored sibling trees are sorted by.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxElementNameLength = 31; // UTF-16 code units, without the terminator

// UTF-8 <-> UTF-16 for element names. Invalid UTF-8 becomes U+FFFD; unpaired surrogates likewise.
std::u16string ElementNameToUtf16(std::string_view utf8);
std::string ElementNameFromUtf16(std::u16string_view utf16);

// A name an element may be created with.
bool IsValidElementName(std::string_view utf8);

// Sibling order: negative, zero or positive. Zero means the two names name the same element.
int CompareElementNames(std::u16string_view a, std::u16string_view b);
inline bool ElementNamesEqual(std::u16string_view a, std::u16string_view b)
{
    return CompareElementNames(a, b) == 0;
}

} // namespace platform
