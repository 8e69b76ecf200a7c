// A worksheet in the BIFF2 record format: a fixed head (font, number formats, cell formats and the
// sheet's dimensions), cells as INTEGER, NUMBER and LABEL records, and the EOF record; Close patches
// the dimensions in. Every record is a 2-byte type, a 2-byte length and its data, little-endian.
//
// Cells lie in rows 0 to 16383 and columns 0 to 255 (what readers of the format accept); cells beyond
// are dropped without a message, and EndRow answers false once the rows are used up. With no
// SetHeaderRows call the header cells fill row 0 and the data start in row 1; after SetHeaderRows(n)
// the headers fill row n + 1 and EndRow steps over that row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/export_to.h"

class CExcel : public CExportTo {
public:
    static constexpr std::uint32_t kLastRow = 16383;
    static constexpr std::uint32_t kLastColumn = 255;
    static constexpr std::size_t kMaxLabelBytes = 255;
    // The head that Open writes, and where the DIMENSIONS record's data lie in it.
    static constexpr std::size_t kHeadSize = 122;
    static constexpr long kDimensionsOffset = 114;

    explicit CExcel(const std::string& name = {});

    bool Open(const std::string& fileName, platform::FileException& error) override;
    // Appends the EOF record and patches the dimensions; nothing when the file is not open.
    void Close() override;
    // Cut at tab characters into one LABEL per piece, in consecutive columns.
    void WriteText(const std::string& text) override;
    // Rounded half away from zero to decimals when decimals > 0; zero is written as +0.0. A value
    // that is not a number or infinite goes as a LABEL with the tab file's text.
    void WriteDouble(double value, int decimals) override;
    void WriteInt(std::int32_t value) override;
    void WriteLong(std::int32_t value) override;
    // INTEGER (unsigned 16 bits) for values from 0, NUMBER for negative ones.
    void WriteShort(std::int16_t value) override;
    void WriteHeader(const std::string& text) override;
    void WriteTime(const CZRTime& time) override;
    void WriteDate(const CZRTime& time) override;
    bool EndRow() override;

    std::uint32_t GetHighestRow() const { return m_nHighestRow; }
    std::uint32_t GetHighestColumn() const { return m_nHighestColumn; }

    // The head as Open writes it (dimensions 0, 1, 0, 1).
    static std::string_view Head();

private:
    // The place of the next data cell; false when it lies outside the sheet. Advances the column.
    bool NextDataCell(std::uint32_t& row, std::uint32_t& column);
    void WriteCell(std::uint16_t type, std::uint32_t row, std::uint32_t column, std::uint8_t alignment,
                   const void* value, std::size_t size);
    void WriteNumber(std::uint32_t row, std::uint32_t column, double value, std::uint8_t alignment);
    void WriteLabel(std::uint32_t row, std::uint32_t column, std::string_view utf8);
    void WriteDataLabel(std::string_view utf8);

    std::uint32_t m_nHighestRow = 0;
    std::uint32_t m_nDataColumn = 0;
    std::uint32_t m_nHeaderColumn = 0;
    std::uint32_t m_nHighestColumn = 0;
};
