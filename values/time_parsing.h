// Pieces the time parsers share: the order of the date and time fields in the locale's pictures and a
// scanner over the text.
#pragma once

#include <cstdint>
#include <string>

#include "values/time_locale.h"

namespace time_parsing {

// Positions (0 to 2) of hour, minute and second in the time picture; false when fewer than three of
// them are recognised.
bool TimeOrder(const TimeLocale& locale, int& hourPos, int& minutePos, int& secondPos);

// The locale's designators without leading blanks.
std::string TrimmedDesignator(const std::string& designator);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Reads numbers, separators and words the way the date and time patterns need them.
class Scanner {
public:
    explicit Scanner(const std::string& text) : m_text(text) {}
    void SkipBlanks();
    // Leading blanks, then at least one digit (values above 0xFFFFFFFF saturate).
    bool ReadUnsigned(std::uint32_t& value);
    bool ReadChar(char c);
    // Three unsigned numbers separated by sep.
    bool ReadTriple(char sep, std::uint32_t values[3]);
    // "." directly at the current position followed by digits.
    bool ReadFraction(float& fraction);
    // Leading blanks, then a run of non-blank characters.
    bool ReadWord(std::string& word);

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

// The hour of a 12-hour clock after the designator word: 12 AM is 0, PM adds 12 below 12.
int HourFromDesignator(int hour, bool isAm);

} // namespace time_parsing
