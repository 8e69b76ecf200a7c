// Tab-separated text: one line per row, cells separated by tabs, lines ending in CR LF, texts in
// Windows-1252. One optional column-header line goes in front of the data row that is being built
// when the current row reaches the header row (SetHeaderRows); without SetHeaderRows no header line
// is written.
#pragma once

#include <string>

#include "app/export_to.h"

class CTabFile : public CExportTo {
public:
    explicit CTabFile(const std::string& name = {});

    bool Open(const std::string& fileName, platform::FileException& error) override;
    // A CR or LF inside the text becomes a blank, so that every row stays one line.
    void WriteText(const std::string& text) override;
    // decimals >= 1: rounded half away from zero and printed with that many decimals; otherwise
    // printed with one decimal. The decimal separator is the user's locale's.
    void WriteDouble(double value, int decimals) override;
    void WriteInt(std::int32_t value) override;
    void WriteHeader(const std::string& text) override;
    // The locale's time ("%X") and date ("%x") texts.
    void WriteTime(const CZRTime& time) override;
    void WriteDate(const CZRTime& time) override;
    bool EndRow() override;

    // The pending header line's and row line's lengths plus 2 (for estimating the file's size).
    std::size_t GetHeaderLength() const { return m_strHeader.size() + 2; }
    std::size_t GetLineLength() const { return m_strLine.size() + 2; }

private:
    static void StartCell(std::string& line, bool& first);
    static void AppendCell(std::string& line, bool& first, std::string_view text);

    bool m_bFirstCell = true;
    bool m_bFirstHeader = true;
    std::string m_strLine;
    std::string m_strHeader;
    std::string m_decimalSeparator = ".";
};
