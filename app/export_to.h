// Table exporters: a table written cell by cell and row by row into a file. CExportTo defines the cell
// operations; CTabFile (tab-separated text), CExcel (a BIFF2 worksheet) and CUFFFile (lines of the
// universal file format) put the same calls into their formats.
//
// Calling order: construct with an empty name, Open (stop when it answers false), optionally
// SetHeaderRows, then per row any number of cell operations and one EndRow, then Close (or Discard to
// keep the old file). A write that
// fails (disk full, no permission) raises platform::FileException naming the file; the writers do not
// catch it, and the caller reports it and stops.
//
// Texts are UTF-8 in memory and Windows-1252 in the files ('?' for what it lacks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/replace_file.h"
#include "values/db_value.h"
#include "values/zr_time.h"

// The output file of a writer: a buffered file with the error handling the writers rely on. The
// rows go to a temporary file that replaces the named file at Close (platform::ReplacingFile): until
// then, and whenever the writing fails or is given up, the old file stays as it was.
class ExportOutputFile {
public:
    enum Mode {
        TextWriteOnly,   // a new file; each "\n" reaches the disk as CR LF
        TextReadWrite,   // the same, opened for reading and writing
        BinaryReadWrite, // a new file, read and write, bytes as given
    };

    ExportOutputFile() = default;
    ~ExportOutputFile(); // a file still open is given up: the old file stays
    ExportOutputFile(const ExportOutputFile&) = delete;
    ExportOutputFile& operator=(const ExportOutputFile&) = delete;

    // False, with the cause, errno and name in error, when the file cannot be created.
    bool Open(const std::string& name, Mode mode, platform::FileException& error);
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Name() const { return m_name; }

    // Each raises platform::FileException when the system refuses the write (bytes are gathered
    // and handed on in blocks, so a refusal may surface at a later call or at Close).
    void Write(std::string_view bytes);
    // A line without line feeds, then the line break (CR LF in text mode).
    void WriteLine(std::string_view line);
    void Seek(long offset);
    // Writes what is buffered and puts the new file in place of the old; raises
    // platform::FileException when that fails (the file is closed all the same and the old one
    // stays). Nothing when the file is not open.
    void Close();
    // Closes without putting the new file in place: the old file stays. Nothing when not open.
    void Discard();

private:
    [[noreturn]] void Fail(int err);
    void Append(std::string_view bytes)
    {
        m_pending.append(bytes);
        if (m_pending.size() >= kBlockSize)
            Flush();
    }
    void Flush();

    static constexpr std::size_t kBlockSize = 1 << 16;
    platform::ReplacingFile m_target;
    std::FILE* m_file = nullptr; // the stream of m_target while open
    bool m_text = false;
    std::string m_name;
    std::string m_pending; // bytes not yet handed to the system
};

class CExportTo {
public:
    // With a non-empty name the file is opened at once (text mode, read and write) and a failure
    // raises platform::FileException; every caller passes an empty name and calls Open.
    explicit CExportTo(const std::string& name = {});
    virtual ~CExportTo();
    CExportTo(const CExportTo&) = delete;
    CExportTo& operator=(const CExportTo&) = delete;

    // Starts the new file; false with the cause in error when it cannot (a destination that is not
    // a regular file is refused). The named file is replaced only at Close.
    virtual bool Open(const std::string& fileName, platform::FileException& error) = 0;
    virtual void Close();
    // Gives the new file up: the old file stays as it was.
    void Discard();
    // The column headers come after n rows: the header row becomes n + 1.
    virtual void SetHeaderRows(int n);
    virtual void WriteText(const std::string& text) = 0;
    virtual void WriteDouble(double value, int decimals) = 0;
    virtual void WriteFloat(float value, int decimals);
    virtual void WriteInt(std::int32_t value) = 0;
    virtual void WriteLong(std::int32_t value);
    virtual void WriteShort(std::int16_t value);
    // A valid level through WriteDouble, a special level as its display text ("---", "+++").
    virtual void WriteLevel(const CdBValue& level, int decimals);
    virtual void WriteHeader(const std::string& text) = 0;
    virtual void WriteTime(const CZRTime& time) = 0;
    virtual void WriteDate(const CZRTime& time) = 0;
    // Ends the row; false once the file can take no more rows.
    virtual bool EndRow() = 0;

    std::uint32_t GetCurrentRow() const { return m_nCurrentRow; }
    std::uint32_t GetHeaderRow() const { return m_nHeaderRow; }

protected:
    // Creates the output file object, keeps it and opens it.
    bool OpenFile(const std::string& name, ExportOutputFile::Mode mode, platform::FileException& error);
    // The output file; raises platform::FileException when there is none (Open was not called).
    ExportOutputFile& OutputFile();

    std::unique_ptr<ExportOutputFile> m_pFile;
    std::uint32_t m_nCurrentRow = 1; // rows count from 1
    std::uint32_t m_nHeaderRow = 0;  // 0: no header line
};

// The text of a number as the tab file writes it: for decimals >= 1 rounded half away from zero and
// printed with that many decimals, otherwise printed unrounded with one decimal; the decimal point
// is the given separator. Not-a-number and infinite values give "nan", "inf" and "-inf".
std::string FormatExportNumber(double value, int decimals, std::string_view decimalSeparator);
// The same appended to out.
void AppendExportNumber(std::string& out, double value, int decimals, std::string_view decimalSeparator);
// value rounded half away from zero to decimals (RoundToDecimals, for decimals 1 to 22 without pow).
double RoundExportDecimals(double value, int decimals);
// Whether the text is plain ASCII (the same bytes in UTF-8 and Windows-1252).
bool IsAsciiText(std::string_view text);

// UTF-8 text as the export files store it: Windows-1252, '?' for what it cannot hold.
std::string ExportFileText(std::string_view utf8);

// The writer for a path the user chose: a worksheet when it ends in "XLS" in any letter case,
// otherwise a tab file. Not yet opened.
std::unique_ptr<CExportTo> CreateExportWriter(const std::string& path);
