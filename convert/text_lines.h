// What the converters of the meters' text files share: the file's text held whole (read once, bounded by
// the file), lines read as a stdio text-mode reader with a fixed buffer reads them, bounded substrings
// and the number readers of these files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The lines of a text file. CR LF line ends read as LF, as text-mode reading gives them.
class TextLines {
public:
    TextLines() = default;
    explicit TextLines(std::string_view text);
    // The whole file; false when it cannot be read.
    bool Load(const std::string& path);
    bool Load(std::FILE* file);

    // The next line of at most maxChars characters, or through the next line feed (kept). At the end
    // the line is empty and the result false.
    bool Read(std::string& line, std::size_t maxChars);
    // The same line as a view of the text held, valid while this object lives and loads nothing else.
    bool Read(std::string_view& line, std::size_t maxChars);
    // The last read stopped at the end of the text (no line feed and no full buffer behind it).
    bool HitEnd() const { return m_hitEnd; }
    // Nothing left to read.
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // How many lines of at least leastChars characters (their line feed not counted) are left to read;
    // a last line without a line feed counts.
    std::size_t LinesLeft(std::size_t leastChars = 0) const;

private:
    std::string m_text;
    std::size_t m_pos = 0;
    bool m_hitEnd = false;
};

// The next line of an open file as a stdio text-mode reader with a buffer of maxChars + 1 reads it: at
// most maxChars characters, or through the next line feed (kept; CR LF read as LF). Empty at the end.
std::string ReadFileLine(std::FILE* file, std::size_t maxChars);
// The line without one line feed at its end.
std::string_view WithoutLineFeed(std::string_view line);
// n characters from position at (fewer at the end of the text, none past it).
std::string_view TextAt(std::string_view text, std::size_t at, std::size_t n = std::string_view::npos);
// The C library's decimal integer at the start of a text (blanks first, a sign; 0 when none); saturates.
int LeadingInt(std::string_view text);
// The C library's decimal number at the start of a text, whatever the locale (0 when none); found says
// whether there was one.
double LeadingDouble(std::string_view text, bool* found = nullptr);
// A level of the meters' own writing: blanks trimmed, a leading '-' gives the sign, of the rest only
// digits and '.' count; the digits before the first '.' are the whole part, those after it (their
// count taken from the characters after it) the fraction.
double ParseDigitLevel(std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);
bool EqualsNoCase(std::string_view a, std::string_view b);
