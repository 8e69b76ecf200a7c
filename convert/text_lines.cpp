/*
 * Reads the meters' text files and their numbers the way the C library would, without depending on
 * the locale. TextLines normalises line ends once at loading and then moves one position through
 * the text it holds; ReadFileLine does similar work byte by byte on an open file. The number
 * readers return 0 where there is no number, so a caller that must tell that from a written zero
 * needs the found flag of LeadingDouble.
 */
#include "convert/text_lines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::string NormaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before a LF is dropped; a lone CR stays, and CR CR LF keeps its first
        // CR.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

TextLines::TextLines(std::string_view text) : m_text(NormaliseLineEnds(text)) {}

bool TextLines::Load(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool ok = Load(file);
    std::fclose(file);
    return ok;
}

bool TextLines::Load(std::FILE* file)
{
    if (!file)
        return false;
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, n);
        // A short block means end of file or an error; ferror below tells which, and on an error
        // the text held before stays.
        if (n < sizeof buffer)
            break;
    }
    if (std::ferror(file))
        return false;
    m_text = NormaliseLineEnds(text);
    m_pos = 0;
    m_hitEnd = false;
    return true;
}

std::size_t TextLines::LinesLeft(std::size_t leastChars) const
{
    std::size_t lines = 0;
    for (std::size_t at = m_pos; at < m_text.size();) {
        std::size_t end = m_text.find('\n', at);
        // A last line without a line feed ends at the text's end; the step past it then ends the
        // loop.
        if (end == std::string::npos)
            end = m_text.size();
        lines += end - at >= leastChars ? 1 : 0;
        at = end + 1;
    }
    return lines;
}

bool TextLines::Read(std::string& line, std::size_t maxChars)
{
    std::string_view view;
    const bool read = Read(view, maxChars);
    // Copied even when nothing was read, which leaves the caller's line empty at the end.
    line.assign(view);
    return read;
}

// The search for the line feed covers at most maxChars characters, so a longer line comes back in
// pieces: "abcdef\n" with 4 gives "abcd", then "ef\n". maxChars must be above 0 for the position
// to advance.
bool TextLines::Read(std::string_view& line, std::size_t maxChars)
{
    line = {};
    if (m_pos >= m_text.size()) {
        m_hitEnd = true;
        return false;
    }
    const std::size_t start = m_pos;
    const std::size_t most = std::min(maxChars, m_text.size() - start);
    const void* feed = most == 0 ? nullptr : std::memchr(m_text.data() + start, '\n', most);
    const std::size_t n =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - (m_text.data() + start)) + 1 : most;
    m_pos = start + n;
    line = std::string_view(m_text).substr(start, n);
    // A read that just fills the buffer does not count as hitting the end: "abc" with 3 leaves the
    // flag false until the next read, with 10 sets it at once.
    m_hitEnd = m_pos >= m_text.size() && line.back() != '\n' && n < maxChars;
    return true;
}

std::string ReadFileLine(std::FILE* file, std::size_t maxChars)
{
    std::string line;
    while (file && line.size() < maxChars) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            // One byte of look-ahead decides a CR: a following LF is swallowed so that the pair
            // counts as one character, while another byte is put back for the next turn.
            const int next = std::getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return line;
}

std::string_view WithoutLineFeed(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

std::string_view TextAt(std::string_view text, std::size_t at, std::size_t n)
{
    // substr would throw for a position past the end; here it gives an empty view.
    if (at >= text.size())
        return {};
    return text.substr(at, n);
}

int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Saturated at INT_MAX + 1: the first 18 digits cannot overflow, and taking the least of the value
    // and the limit after them is the same as taking it after each.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    const std::size_t exact = std::min(text.size(), i + 18);
    for (; i < exact && IsDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    value = std::min(value, kLimit);
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), kLimit);
    // The limit is one above INT_MAX so that "-2147483648" comes out exact; without the sign the
    // clamp turns the same digits into 2147483647.
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double LeadingDouble(std::string_view text, bool* found)
{
    // from_chars skips no blanks and accepts no plus sign, so both are removed by hand.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    text.remove_prefix(i);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    const bool ok = result.ec == std::errc() && result.ptr != text.data();
    if (result.ec == std::errc::result_out_of_range && result.ptr != text.data()) {
        // The C library gives the largest value (or 0) with its sign.
        const bool negative = text[0] == '-';
        value = HUGE_VAL;
        if (found)
            *found = true;
        return negative ? -value : value;
    }
    if (found)
        *found = ok;
    return ok ? value : 0.0;
}

namespace {

// 10 to the power of n as std::pow gives it: exact up to 10^22, so taken from a table there.
double PowerOfTen(std::size_t n)
{
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n < std::size(kExact) ? kExact[n] : std::pow(10.0, static_cast<double>(n));
}

} // namespace

// Characters other than digits and '.' are skipped and do not end the number: "6x5" gives 65.
// "-12.34" collects whole 12 and fraction 34, divides the fraction by 10^2 and returns -12.34.
double ParseDigitLevel(std::string_view text)
{
    const char* blanks = " \t";
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!text.empty() && (blank(text.front()) || blank(text.back()))) {
        std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string_view::npos)
            text = {};
        else
            text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    }
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Of the kept characters ('.' and digits), the digits before the first '.' make the whole part, the
    // digits right after it (to the next '.') the fraction, over 10 to the power of how many kept
    // characters follow the first '.' ("0" when there is no '.').
    double whole = 0.0;
    double fraction = 0.0;
    bool dot = false;
    bool fractionEnded = false;
    std::size_t after = 0;
    for (char c : text) {
        if (IsDigit(c)) {
            if (!dot) {
                whole = whole * 10.0 + (c - '0');
                continue;
            }
            ++after;
            if (!fractionEnded)
                fraction = fraction * 10.0 + (c - '0');
        } else if (c == '.') {
            if (dot) {
                // A second '.' ends the fraction but still counts towards the divisor, as do the
                // digits after it: "1.2.3" has three characters after the first '.', so it gives 1
                // + 2/1000 = 1.002.
                ++after;
                fractionEnded = true;
            }
            dot = true;
        }
    }
    if (!dot)
        after = 1;
    fraction /= PowerOfTen(after);
    const double value = whole + fraction;
    return negative ? -value : value;
}

bool ContainsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}
