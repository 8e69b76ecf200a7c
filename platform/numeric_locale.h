// Numbers in texts follow the "C" rules (a point as decimal separator, no digit grouping) wherever they
// are printed, whatever locale the program set for everything else at start-up. The user's own
// notation is applied deliberately, through the locale settings (platform/locale_settings.h).
#pragma once

#include <locale.h>
#include <string>

namespace platform {

// While it lives, the C library's printf-style formatting and number parsing on this thread use the
// "C" rules.
class ClassicNumbers {
public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t m_previous;
};

// snprintf under the "C" rules, into a text of any length.
std::string FormatClassic(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
