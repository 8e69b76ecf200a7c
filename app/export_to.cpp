#include "app/export_to.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/excel.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "platform/encoding.h"

namespace {

constexpr std::size_t kFileBufferSize = 1 << 16;

} // namespace

// ---- ExportOutputFile

ExportOutputFile::~ExportOutputFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool ExportOutputFile::Open(const std::string& name, Mode mode, platform::FileException& error)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_name = name;
    m_text = mode != BinaryReadWrite;
    errno = 0;
    m_file = std::fopen(name.c_str(), mode == TextWriteOnly ? "wb" : "w+b");
    if (!m_file) {
        const int err = errno;
        error = platform::FileException(platform::FileException::CauseFromErrno(err), err, name);
        if (error.m_cause == platform::FileException::none)
            error.m_cause = platform::FileException::genericException;
        return false;
    }
    m_buffer = std::make_unique<char[]>(kFileBufferSize);
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kFileBufferSize);
    return true;
}

void ExportOutputFile::Fail(int err)
{
    auto cause = platform::FileException::CauseFromErrno(err);
    throw platform::FileException(
        cause == platform::FileException::none ? platform::FileException::hardIO : cause, err, m_name);
}

void ExportOutputFile::Write(std::string_view bytes)
{
    if (!m_file)
        throw platform::FileException(platform::FileException::genericException, 0, m_name);
    if (!m_text) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            Fail(errno);
        return;
    }
    // Text mode: every line feed goes out as CR LF.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t run = lf == std::string_view::npos ? bytes.size() : lf;
        if (run && std::fwrite(bytes.data(), 1, run, m_file) != run)
            Fail(errno);
        if (lf == std::string_view::npos)
            break;
        if (std::fwrite("\r\n", 1, 2, m_file) != 2)
            Fail(errno);
        bytes.remove_prefix(lf + 1);
    }
}

void ExportOutputFile::Seek(long offset)
{
    if (!m_file || std::fseek(m_file, offset, SEEK_SET) != 0)
        Fail(m_file ? errno : 0);
}

void ExportOutputFile::Close()
{
    if (!m_file)
        return;
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    m_buffer.reset();
    if (!flushed)
        Fail(flushError);
    if (!closed)
        Fail(closeError);
}

// ---- CExportTo

CExportTo::CExportTo(const std::string& name)
{
    if (name.empty())
        return;
    platform::FileException error(platform::FileException::none);
    if (!OpenFile(name, ExportOutputFile::TextReadWrite, error))
        throw error;
}

CExportTo::~CExportTo() = default;

bool CExportTo::OpenFile(const std::string& name, ExportOutputFile::Mode mode, platform::FileException& error)
{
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

std::string FormatExportNumber(double value, int decimals, std::string_view decimalSeparator)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    int precision = 1;
    if (decimals >= 1) {
        const double rounded = RoundToDecimals(value, decimals);
        precision = decimals;
        // So many decimals that the scaled value overflows: the value as it is.
        if (std::isfinite(rounded))
            value = rounded;
    }
    char small[96];
    int length = std::snprintf(small, sizeof small, "%1.*f", precision, value);
    std::string text;
    if (length < 0)
        return text;
    if (static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::snprintf(text.data(), text.size(), "%1.*f", precision, value);
        text.resize(static_cast<std::size_t>(length));
    }
    if (decimalSeparator != ".") {
        const std::size_t point = text.find('.');
        if (point != std::string::npos)
            text.replace(point, 1, decimalSeparator);
    }
    return text;
}

std::string ExportFileText(std::string_view utf8)
{
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return platform::Utf8ToAnsi(utf8);
    return std::string(utf8);
}

std::unique_ptr<CExportTo> CreateExportWriter(const std::string& path)
{
    const std::size_t dot = path.find_last_of("./");
    std::string extension = dot != std::string::npos && path[dot] == '.' ? path.substr(dot) : std::string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".xls")
        return std::make_unique<CExcel>();
    return std::make_unique<CTabFile>();
}
