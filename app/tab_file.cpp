/*
 * Collects cells into a pending row line and a pending header line and writes them out when the
 * row ends. The Write methods only append to these strings; EndRow converts, writes and clears
 * them. Open resets both lines and their first-cell flags, so a reused object starts clean, and it
 * must come before the first row.
 */
#include "app/tab_file.h"

#include <charconv>

#include "platform/encoding.h"
#include "platform/locale_record.h"

CTabFile::CTabFile(const std::string& name) : CExportTo(name) {}

bool CTabFile::Open(const std::string& fileName, platform::FileException& error)
{
    const std::string separator = platform::CurrentLocaleRecord().decimalSeparator;
    // The separator is taken once at opening, so a locale change midway cannot mix two styles in
    // one file.
    m_decimalSeparator = separator.empty() ? "." : separator;
    m_strLine.clear();
    m_strHeader.clear();
    m_bFirstCell = true;
    m_bFirstHeader = true;
    return OpenFile(fileName, ExportOutputFile::TextWriteOnly, error);
}

void CTabFile::StartCell(std::string& line, bool& first)
{
    // A flag, not a test for an empty line, decides about the tab: an empty first cell followed by
    // "a" must give a tab and then "a".
    if (first)
        first = false;
    else
        line += '\t';
}

void CTabFile::AppendCell(std::string& line, bool& first, std::string_view text)
{
    StartCell(line, first);
    // Only the newly added text is scanned. CR and LF are replaced singly, so "a\r\nb" gets two
    // blanks.
    const std::size_t start = line.size();
    line += text;
    for (std::size_t i = start; i < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = ' ';
}

void CTabFile::WriteText(const std::string& text)
{
    AppendCell(m_strLine, m_bFirstCell, text);
}

void CTabFile::WriteHeader(const std::string& text)
{
    AppendCell(m_strHeader, m_bFirstHeader, text);
}

void CTabFile::WriteDouble(double value, int decimals)
{
    StartCell(m_strLine, m_bFirstCell);
    AppendExportNumber(m_strLine, value, decimals, m_decimalSeparator);
}

void CTabFile::WriteInt(std::int32_t value)
{
    // The longest value, -2147483648, has 11 characters, so to_chars cannot run out of room.
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    AppendCell(m_strLine, m_bFirstCell,
               std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void CTabFile::WriteTime(const CZRTime& time)
{
    AppendCell(m_strLine, m_bFirstCell, time.Format("%X", 0));
}

void CTabFile::WriteDate(const CZRTime& time)
{
    AppendCell(m_strLine, m_bFirstCell, time.Format("%x", 0));
}

bool CTabFile::EndRow()
{
    // Cells hold no line breaks (AppendCell turned them into blanks): each text is one line.
    auto writeLine = [this](const std::string& line) {
        if (IsAsciiText(line))
            OutputFile().WriteLine(line);
        else
            OutputFile().WriteLine(platform::Utf8ToAnsi(line));
    };
    // The header line counts as a row itself, so the row number goes up twice in this call.
    // Clearing the text keeps it from being written again.
    if (m_nCurrentRow == m_nHeaderRow && !m_strHeader.empty()) {
        writeLine(m_strHeader);
        m_strHeader.clear();
        m_bFirstHeader = true;
        ++m_nCurrentRow;
    }
    writeLine(m_strLine);
    ++m_nCurrentRow;
    m_strLine.clear();
    m_bFirstCell = true;
    return true;
}
