/*
 * Holds the buffered output file and the parts that the table writers share. Bytes gather in
 * m_pending, go to the temporary file in blocks, and take the place of the named file only when
 * Close commits; Discard drops them instead. CExportTo owns one such file and routes the optional
 * cell operations to those a writer must supply, for instance WriteFloat to WriteDouble. The
 * helpers below round and format numbers, convert texts and choose the writer for a path. Open has
 * to succeed before anything is written; otherwise the write raises FileException.
 */
#include "app/export_to.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/excel.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "platform/encoding.h"

// ---- ExportOutputFile

ExportOutputFile::~ExportOutputFile()
{
    // Discard rather than Close: pending bytes are dropped, not written, so no write failure is
    // raised from a destructor.
    Discard();
}

bool ExportOutputFile::Open(const std::string& name, Mode mode, platform::FileException& error)
{
    Discard();
    // Set before the file is opened, so that exceptions raised later can name it.
    m_name = name;
    m_text = mode != BinaryReadWrite;
    // The stream is binary in text mode too, because Write and WriteLine make the CR LF
    // themselves.
    if (!m_target.Open(name, mode == TextWriteOnly ? "wb" : "w+b", error)) {
        // A failed Open must leave a cause for the caller to report.
        if (error.m_cause == platform::FileException::none)
            error.m_cause = platform::FileException::genericException;
        return false;
    }
    m_file = m_target.Stream();
    std::setvbuf(m_file, nullptr, _IONBF, 0); // blocks come whole from m_pending
    m_pending.clear();
    m_pending.reserve(kBlockSize + 512);
    return true;
}

void ExportOutputFile::Fail(int err)
{
    auto cause = platform::FileException::CauseFromErrno(err);
    throw platform::FileException(
        cause == platform::FileException::none ? platform::FileException::hardIO : cause, err, m_name);
}

void ExportOutputFile::Flush()
{
    if (m_pending.empty())
        return;
    const std::size_t size = m_pending.size();
    const bool written = std::fwrite(m_pending.data(), 1, size, m_file) == size;
    // Saved at once, before another call can change errno.
    const int err = errno;
    m_pending.clear(); // what the system refused is not offered again
    if (!written)
        Fail(err);
}

void ExportOutputFile::Write(std::string_view bytes)
{
    if (!m_file)
        throw platform::FileException(platform::FileException::genericException, 0, m_name);
    if (!m_text) {
        Append(bytes);
        return;
    }
    // Text mode: every line feed goes out as CR LF.
    for (;;) {
        // "a\nb" goes out as "a", CR LF, "b". The input must hold bare line feeds: an existing CR
        // LF would become CR CR LF.
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            Append(bytes);
            return;
        }
        Append(bytes.substr(0, lf));
        Append("\r\n");
        bytes.remove_prefix(lf + 1);
    }
}

void ExportOutputFile::WriteLine(std::string_view line)
{
    if (!m_file)
        throw platform::FileException(platform::FileException::genericException, 0, m_name);
    m_pending.append(line);
    m_pending.append(m_text ? "\r\n" : "\n");
    if (m_pending.size() >= kBlockSize)
        Flush();
}

void ExportOutputFile::Seek(long offset)
{
    if (!m_file)
        Fail(0);
    // Pending bytes belong at the old position, so they must be written before the file position
    // moves.
    Flush();
    if (std::fseek(m_file, offset, SEEK_SET) != 0)
        Fail(errno);
}

void ExportOutputFile::Close()
{
    if (!m_file)
        return;
    try {
        Flush();
    } catch (const platform::FileException&) {
        // A file that lacks its last block must not replace the old one, so it is given up before
        // the failure is passed on.
        Discard();
        throw;
    }
    // Cleared before Commit, so that the object counts as closed even when Commit raises.
    m_file = nullptr;
    m_pending = std::string();
    m_target.Commit(); // raises, keeping the old file, when the new one cannot take its place
}

void ExportOutputFile::Discard()
{
    m_file = nullptr;
    m_pending = std::string();
    m_target.Discard();
}

// ---- CExportTo

CExportTo::CExportTo(const std::string& name)
{
    if (name.empty())
        return;
    platform::FileException error(platform::FileException::none);
    // Calls OpenFile and not Open, which is pure virtual and cannot be dispatched to a derived
    // writer during base construction.
    if (!OpenFile(name, ExportOutputFile::TextReadWrite, error))
        throw error;
}

CExportTo::~CExportTo() = default;

bool CExportTo::OpenFile(const std::string& name, ExportOutputFile::Mode mode, platform::FileException& error)
{
    // Replacing the object destroys an earlier one, which gives up its file if it was still open.
    // After a failed open the object remains, but IsOpen is false.
    m_pFile = std::make_unique<ExportOutputFile>();
    return m_pFile->Open(name, mode, error);
}

ExportOutputFile& CExportTo::OutputFile()
{
    if (!m_pFile)
        throw platform::FileException(platform::FileException::genericException, 0);
    return *m_pFile;
}

void CExportTo::Close()
{
    if (m_pFile)
        m_pFile->Close();
}

void CExportTo::Discard()
{
    if (m_pFile)
        m_pFile->Discard();
}

void CExportTo::SetHeaderRows(int n)
{
    m_nHeaderRow = static_cast<std::uint32_t>(n) + 1;
}

void CExportTo::WriteFloat(float value, int decimals)
{
    WriteDouble(static_cast<double>(value), decimals);
}

void CExportTo::WriteLong(std::int32_t value)
{
    WriteInt(value);
}

void CExportTo::WriteShort(std::int16_t value)
{
    WriteInt(value);
}

void CExportTo::WriteLevel(const CdBValue& level, int decimals)
{
    if (level.IsValid())
        WriteDouble(level.GetValue(), decimals);
    else
        WriteText(level.FormatWith(std::string(), false));
}

// ---- Helpers

double RoundExportDecimals(double value, int decimals)
{
    // The powers of ten up to 10^22 are exact doubles, as std::pow gives them.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Outside the table's range the general rounding takes over; indexing kPowers there would read
    // past its ends.
    if (decimals < 0 || decimals > 22)
        return RoundToDecimals(value, decimals);
    const double p = kPowers[decimals];
    // Half away from zero needs floor for positive and ceil for other values: with one decimal
    // 0.25 becomes floor(3.0) / 10 = 0.3, and -0.25 becomes ceil(-3.0) / 10 = -0.3. NaN also takes
    // the second path and stays NaN.
    if (value > 0)
        return std::floor(value * p + 0.5) / p;
    // + 0.0 turns the negative zero that zero and tiny negatives round to into zero: no "-0.0" cells.
    return std::ceil(value * p - 0.5) / p + 0.0;
}

void AppendExportNumber(std::string& out, double value, int decimals, std::string_view decimalSeparator)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // With decimals below 1 the value is not rounded here and is printed with one decimal, so 2.5
    // at 0 decimals gives "2.5".
    int precision = 1;
    if (decimals >= 1) {
        const double rounded = RoundExportDecimals(value, decimals);
        precision = decimals;
        // So many decimals that the scaled value overflows: the value as it is.
        if (std::isfinite(rounded))
            value = rounded;
    }
    char small[96];
    const int length = std::snprintf(small, sizeof small, "%1.*f", precision, value);
    if (length < 0)
        return;
    const std::size_t start = out.size();
    // snprintf returns the full length even when it cuts the text. A value such as 1e300 needs
    // over 300 characters, so it is printed again straight into out, with one extra byte for the
    // terminating zero that is then trimmed.
    if (static_cast<std::size_t>(length) < sizeof small) {
        out.append(small, static_cast<std::size_t>(length));
    } else {
        out.resize(start + static_cast<std::size_t>(length) + 1);
        std::snprintf(out.data() + start, static_cast<std::size_t>(length) + 1, "%1.*f", precision, value);
        out.resize(start + static_cast<std::size_t>(length));
    }
    if (decimalSeparator != ".") {
        // The search begins at this number's first character, so points already in out stay
        // untouched.
        const std::size_t point = out.find('.', start);
        if (point != std::string::npos)
            out.replace(point, 1, decimalSeparator);
    }
}

std::string FormatExportNumber(double value, int decimals, std::string_view decimalSeparator)
{
    std::string text;
    AppendExportNumber(text, value, decimals, decimalSeparator);
    return text;
}

bool IsAsciiText(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string ExportFileText(std::string_view utf8)
{
    // ASCII bytes are the same in both encodings, so such text skips the conversion.
    return IsAsciiText(utf8) ? std::string(utf8) : platform::Utf8ToAnsi(utf8);
}

std::unique_ptr<CExportTo> CreateExportWriter(const std::string& path)
{
    // The last three characters, in any letter case, with or without a dot before them.
    bool worksheet = path.size() >= 3;
    // "a.xls" and "AXLS" give a worksheet, "a.xlsx" a tab file. The size test comes first, so a
    // path shorter than three characters is never indexed.
    for (std::size_t i = 0; worksheet && i < 3; ++i)
        worksheet = std::toupper(static_cast<unsigned char>(path[path.size() - 3 + i])) == "XLS"[i];
    if (worksheet)
        return std::make_unique<CExcel>();
    return std::make_unique<CTabFile>();
}
