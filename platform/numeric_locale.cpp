/*
 * Switches the calling thread to the "C" locale while a ClassicNumbers lives, and formats
 * printf-style text under it, so that decimals get a dot whatever the user's locale.
 */
#include "platform/numeric_locale.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return classic;
}

} // namespace

ClassicNumbers::ClassicNumbers() : m_previous(uselocale(ClassicLocale())) {}

ClassicNumbers::~ClassicNumbers()
{
    uselocale(m_previous);
}

std::string FormatClassic(const char* format, ...)
{
    ClassicNumbers classic;
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        // Nothing to write (an invalid conversion).
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else {
        // n leaves out the closing null: a text of 128 characters already comes here and takes 129
        // bytes.
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        text.assign(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

} // namespace platform
