/*
 * Provides the steps from which time parsers are put together: TimeOrder tells which of three
 * numbers is the hour, minute or second, Scanner reads the numbers and words, and
 * HourFromDesignator turns a 12-hour value into a 24-hour one. A Scanner keeps one position that
 * successful reads move forward, so the order of calls is the pattern being matched.
 */
#include "values/time_parsing.h"

#include <cctype>
#include <cstdlib>

namespace time_parsing {

bool TimeOrder(const TimeLocale& locale, int& hourPos, int& minutePos, int& secondPos)
{
    const std::string& format = locale.timeFormat;
    // The locale's separator counts only if the picture really contains it; otherwise the picture
    // is split at colons.
    char sep = ':';
    if (!locale.timeSeparator.empty() && format.find(locale.timeSeparator[0]) != std::string::npos)
        sep = locale.timeSeparator[0];
    hourPos = 0;
    minutePos = 1;
    secondPos = 2;
    int recognised = 0;
    std::size_t start = 0;
    while (start <= format.size()) {
        std::size_t end = format.find(sep, start);
        if (end == std::string::npos)
            end = format.size();
        // Only the first letter of a piece decides: "h:mm:ss tt" gives 0, 1, 2, while "tt h:mm:ss"
        // recognises just two fields and fails.
        if (end > start) {
            switch (format[start]) {
            case 'h':
            case 'H':
                hourPos = recognised++;
                break;
            case 'm':
            case 'M':
                minutePos = recognised++;
                break;
            case 's':
            case 'S':
                secondPos = recognised++;
                break;
            default:
                break;
            }
        }
        start = end + 1;
    }
    // A fourth recognised field can push a position to 3, outside a triple, so "H:m:s:s" is
    // refused. The positions are written even when the result is false.
    return recognised >= 3 && hourPos < 3 && minutePos < 3 && secondPos < 3;
}

std::string TrimmedDesignator(const std::string& designator)
{
    std::size_t i = designator.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : designator.substr(i);
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    // Equal lengths are needed before the loop, which indexes b by the length of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void Scanner::SkipBlanks()
{
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
        ++m_pos;
}

bool Scanner::ReadUnsigned(std::uint32_t& value)
{
    SkipBlanks();
    std::uint64_t v = 0;
    std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
        v = v * 10 + (m_text[m_pos++] - '0');
        // Holding v at the 32-bit maximum after each digit also keeps the next multiplication by
        // 10 within 64 bits, however long the number is.
        if (v > 0xFFFFFFFFu)
            v = 0xFFFFFFFFu;
    }
    value = static_cast<std::uint32_t>(v);
    return m_pos > start;
}

bool Scanner::ReadChar(char c)
{
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

bool Scanner::ReadTriple(char sep, std::uint32_t values[3])
{
    // Blanks may stand before a number but not before a separator: "12: 5:07" matches, "12 :5:07"
    // does not. On failure the position stays where matching stopped.
    return ReadUnsigned(values[0]) && ReadChar(sep) && ReadUnsigned(values[1]) && ReadChar(sep) &&
           ReadUnsigned(values[2]);
}

bool Scanner::ReadFraction(float& fraction)
{
    std::size_t start = m_pos;
    if (!ReadChar('.'))
        return false;
    std::size_t digits = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
        ++m_pos;
    if (m_pos == digits) {
        // Without digits the point is given back, so the caller can still read it as something
        // else.
        m_pos = start;
        return false;
    }
    fraction = std::strtof(m_text.substr(start, m_pos - start).c_str(), nullptr);
    return true;
}

bool Scanner::ReadWord(std::string& word)
{
    SkipBlanks();
    std::size_t start = m_pos;
    while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])))
        ++m_pos;
    word = m_text.substr(start, m_pos - start);
    return !word.empty();
}

int HourFromDesignator(int hour, bool isAm)
{
    // 12 PM stays 12, 3 PM becomes 15, and hours above 12 pass unchanged.
    if (isAm)
        return hour == 12 ? 0 : hour;
    return hour < 12 ? hour + 12 : hour;
}

} // namespace time_parsing
