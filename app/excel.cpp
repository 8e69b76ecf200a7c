/*
 * Writes a table as a stream of binary records into the output file kept by the base class. Open
 * writes a fixed head with placeholder dimensions; each cell call then takes the next free column,
 * formats its value and passes it through WriteCell, which also tracks the highest row and column
 * used. Close needs those two maxima to patch the head, so it has to run after the last cell. Data
 * cells and header cells have separate column counters, and EndRow moves only the data position.
 */
#include "app/excel.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "app/utilities.h"

namespace {

constexpr std::uint16_t kRecordInteger = 0x0002;
constexpr std::uint16_t kRecordNumber = 0x0003;
constexpr std::uint16_t kRecordLabel = 0x0004;

// Cell attribute byte 3: the horizontal alignment.
constexpr std::uint8_t kAlignLeft = 1;
constexpr std::uint8_t kAlignCentre = 2;
constexpr std::uint8_t kAlignRight = 3;

// The literals are split after a hex escape on purpose: an escape takes in every hex digit that
// follows, so "\x01" and "0" in one literal would become a single character. The head contains
// zero bytes, so its length must be given explicitly and cannot be found with strlen.
constexpr char kHead[] =
    // BOF: version 7, worksheet
    "\x09\x00\x04\x00"
    "\x07\x00\x10\x00"
    // FONT: 10 pt, no attributes, "MS Sans Serif"
    "\x31\x00\x12\x00"
    "\xC8\x00\x00\x00\x0D"
    "MS Sans Serif"
    // font colour: automatic
    "\x45\x00\x02\x00"
    "\xFF\x7F"
    // four built-in number formats
    "\x1F\x00\x02\x00"
    "\x04\x00"
    "\x1E\x00\x08\x00"
    "\x07"
    "General"
    "\x1E\x00\x02\x00"
    "\x01"
    "0"
    "\x1E\x00\x04\x00"
    "\x03"
    "0.0"
    "\x1E\x00\x06\x00"
    "\x05"
    "#,##0"
    // cell formats: font 0 with number formats 0 to 3
    "\x43\x00\x04\x00"
    "\x00\x00\x00\x00"
    "\x43\x00\x04\x00"
    "\x00\x00\x01\x00"
    "\x43\x00\x04\x00"
    "\x00\x00\x02\x00"
    "\x43\x00\x04\x00"
    "\x00\x00\x03\x00"
    // DIMENSIONS: rows 0 to 1, columns 0 to 1 (patched by Close)
    "\x00\x00\x08\x00"
    "\x00\x00\x01\x00\x00\x00\x01\x00";
// The terminating zero of the literal is not part of the head. DIMENSIONS must stay the last
// record: its 8 data bytes start at 122 - 8 = 114, which is kDimensionsOffset.
static_assert(sizeof kHead - 1 == CExcel::kHeadSize);

void PutUint16(char* out, std::uint32_t value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = static_cast<char>((value >> 8) & 0xFF);
}

// Stops at the maximum instead of wrapping to 0, which would bring cells beyond the sheet back
// into its first row or column.
void Advance(std::uint32_t& counter)
{
    if (counter != std::numeric_limits<std::uint32_t>::max())
        ++counter;
}

} // namespace

CExcel::CExcel(const std::string& name) : CExportTo(name) {}

std::string_view CExcel::Head()
{
    return std::string_view(kHead, kHeadSize);
}

bool CExcel::Open(const std::string& fileName, platform::FileException& error)
{
    m_nHighestRow = 0;
    m_nDataColumn = 0;
    m_nHeaderColumn = 0;
    m_nHighestColumn = 0;
    // Binary mode is required: text mode would put a CR before every byte of value 0x0A, such as
    // the type byte of the EOF record, and shift the offsets.
    if (!OpenFile(fileName, ExportOutputFile::BinaryReadWrite, error))
        return false;
    OutputFile().Write(Head());
    return true;
}

void CExcel::Close()
{
    if (!m_pFile || !m_pFile->IsOpen())
        return;
    // The EOF record has to go out before the Seek, while the file position is still at the end of
    // the cells.
    m_pFile->Write(std::string_view("\x0A\x00\x00\x00", 4));
    m_pFile->Seek(kDimensionsOffset);
    char dimensions[8];
    PutUint16(dimensions, 0);
    // The limits are one past the last used index: with cells up to row 9 this stores 10. A sheet
    // without cells gets 0, 1, 0, 1, the same as the head.
    PutUint16(dimensions + 2, m_nHighestRow + 1);
    PutUint16(dimensions + 4, 0);
    PutUint16(dimensions + 6, m_nHighestColumn + 1);
    m_pFile->Write(std::string_view(dimensions, sizeof dimensions));
    m_pFile->Close();
}

// Builds a whole record: 4 bytes of type and length, 7 bytes of row, column and attributes, then
// the value. A NUMBER has size 8, so length 15 and 19 bytes in all. The value may have at most 1 +
// kMaxLabelBytes bytes, or it overruns the buffer; callers check row and column beforehand.
void CExcel::WriteCell(std::uint16_t type, std::uint32_t row, std::uint32_t column, std::uint8_t alignment,
                       const void* value, std::size_t size)
{
    char record[4 + 7 + 1 + kMaxLabelBytes];
    const std::size_t length = 7 + size;
    PutUint16(record, type);
    PutUint16(record + 2, static_cast<std::uint32_t>(length));
    PutUint16(record + 4, row);
    PutUint16(record + 6, column);
    record[8] = 0;
    record[9] = 0;
    record[10] = static_cast<char>(alignment);
    std::memcpy(record + 11, value, size);
    OutputFile().Write(std::string_view(record, 4 + length));
    if (row > m_nHighestRow)
        m_nHighestRow = row;
    if (column > m_nHighestColumn)
        m_nHighestColumn = column;
}

bool CExcel::NextDataCell(std::uint32_t& row, std::uint32_t& column)
{
    row = m_nCurrentRow;
    column = m_nDataColumn;
    Advance(m_nDataColumn);
    return row <= kLastRow && column <= kLastColumn;
}

void CExcel::WriteNumber(std::uint32_t row, std::uint32_t column, double value, std::uint8_t alignment)
{
    static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);
    unsigned char bytes[8];
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting puts the lowest byte first whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    WriteCell(kRecordNumber, row, column, alignment, bytes, sizeof bytes);
}

void CExcel::WriteLabel(std::uint32_t row, std::uint32_t column, std::string_view utf8)
{
    std::string text = ExportFileText(utf8);
    // Cut after the conversion, when each character is one byte, so no character is split and the
    // length fits the single byte in front of the text.
    if (text.size() > kMaxLabelBytes)
        text.resize(kMaxLabelBytes);
    char value[1 + kMaxLabelBytes];
    value[0] = static_cast<char>(text.size());
    std::memcpy(value + 1, text.data(), text.size());
    WriteCell(kRecordLabel, row, column, kAlignLeft, value, 1 + text.size());
}

void CExcel::WriteDataLabel(std::string_view utf8)
{
    std::uint32_t row, column;
    if (NextDataCell(row, column))
        WriteLabel(row, column, utf8);
}

// "a\t\tb" fills three cells, the middle one empty. A tab at the very end opens no further cell,
// so "a\t" fills one; an empty text still writes one empty label.
void CExcel::WriteText(const std::string& text)
{
    std::string_view rest = text;
    for (;;) {
        const std::size_t tab = rest.find('\t');
        WriteDataLabel(rest.substr(0, tab));
        if (tab == std::string_view::npos)
            break;
        rest.remove_prefix(tab + 1);
        if (rest.empty())
            break;
    }
}

void CExcel::WriteDouble(double value, int decimals)
{
    if (!std::isfinite(value)) {
        WriteDataLabel(FormatExportNumber(value, decimals, "."));
        return;
    }
    if (decimals > 0) {
        // Rounding can overflow for huge values or many decimals; the value is then written
        // unrounded.
        const double rounded = RoundExportDecimals(value, decimals);
        if (std::isfinite(rounded))
            value = rounded;
    }
    if (value == 0.0)
        value = 0.0; // negative zero too
    std::uint32_t row, column;
    if (NextDataCell(row, column))
        WriteNumber(row, column, value, kAlignCentre);
}

void CExcel::WriteInt(std::int32_t value)
{
    std::uint32_t row, column;
    if (NextDataCell(row, column))
        WriteNumber(row, column, static_cast<double>(value), kAlignRight);
}

void CExcel::WriteLong(std::int32_t value)
{
    WriteInt(value);
}

void CExcel::WriteShort(std::int16_t value)
{
    // Handed over before NextDataCell is called, so that a negative value uses up one column and
    // not two.
    if (value < 0) {
        WriteInt(value);
        return;
    }
    std::uint32_t row, column;
    if (!NextDataCell(row, column))
        return;
    char bytes[2];
    PutUint16(bytes, static_cast<std::uint32_t>(value));
    WriteCell(kRecordInteger, row, column, 0, bytes, sizeof bytes);
}

// Headers have their own column counter, which EndRow leaves alone, so header and data cells may
// be written in any mixture.
void CExcel::WriteHeader(const std::string& text)
{
    const std::uint32_t row = m_nHeaderRow;
    const std::uint32_t column = m_nHeaderColumn;
    Advance(m_nHeaderColumn);
    if (row <= kLastRow && column <= kLastColumn)
        WriteLabel(row, column, text);
}

void CExcel::WriteTime(const CZRTime& time)
{
    WriteDataLabel(time.Format("%X", 0));
}

void CExcel::WriteDate(const CZRTime& time)
{
    WriteDataLabel(time.Format("%x", 0));
}

bool CExcel::EndRow()
{
    Advance(m_nCurrentRow);
    // After SetHeaderRows(3) the header row is 4 and the data rows run 1, 2, 3, 5. The default
    // header row 0 never matches, as data rows start at 1.
    if (m_nCurrentRow == m_nHeaderRow)
        Advance(m_nCurrentRow);
    m_nDataColumn = 0;
    return m_nCurrentRow <= kLastRow;
}
