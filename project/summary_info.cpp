/*
 * Keeps a project's summary properties in one section: texts are converted between UTF-8 and
 * Windows-1252, numbers and times are stored as little-endian bytes. The accessors work through
 * m_pSection, a pointer into the section list that must be renewed whenever the list is replaced.
 * Storage methods and Clone share the base class's stream form. The editing clock adds the time
 * since m_editStart to the stored total, so StartEditTimeCount has to run before the edit-time
 * methods.
 */
#include "project/summary_info.h"

#include <cstring>
#include <ctime>

#include "app/grid_printout.h"
#include "app/utilities.h"
#include "platform/clock.h"
#include "platform/compound_file.h"
#include "platform/encoding.h"
#include "values/time_locale.h"

namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull; // 1970-01-01 in 100-ns since 1601
constexpr std::uint64_t kTicksPerMinute = 600000000ull;

constexpr unsigned IDS_APPLICATION = 513;
constexpr unsigned IDS_TITLE = 482;
constexpr unsigned IDS_SUBJECT = 483;
constexpr unsigned IDS_AUTHOR = 484;
constexpr unsigned IDS_COMMENTS = 485;
constexpr unsigned IDS_KEYWORDS = 517;

// Writes the lowest byte first, whatever the machine's own byte order: with 2 bytes, 1252 (0x04E4)
// becomes E4 04. The count may be 8 at most, the width of v.
void PutLE(std::uint8_t* out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

CSummaryInfo::CSummaryInfo()
{
    Reset();
}

// Drops all sections, so the former m_pSection is unusable until AddSection supplies a new one.
// Each property then gets a value of its own type, so a fresh set has no gaps.
void CSummaryInfo::Reset()
{
    RemoveAll();
    SetClassID(FMTID_SummaryInformation);
    SetFormatVersion(0);
    SetOSVersion(kDefaultOsVersion);
    m_pSection = AddSection(FMTID_SummaryInformation);
    std::uint8_t i2[2];
    PutLE(i2, kCodePage, 2);
    m_pSection->Set(PID_CODEPAGE, i2, VT_I2);
    for (std::uint32_t id :
         {PID_TITLE, PID_SUBJECT, PID_AUTHOR, PID_KEYWORDS, PID_COMMENTS, PID_TEMPLATE, PID_LASTAUTHOR})
        m_pSection->Set(id, "", VT_LPSTR);
    m_pSection->Set(PID_REVNUMBER, "0", VT_LPSTR);
    std::uint8_t zero8[8] = {};
    for (std::uint32_t id : {PID_EDITTIME, PID_LASTPRINTED, PID_LASTSAVE_DTM, PID_CREATE_DTM})
        m_pSection->Set(id, zero8, VT_FILETIME);
    std::uint8_t zero4[4] = {};
    for (std::uint32_t id : {PID_PAGECOUNT, PID_WORDCOUNT, PID_CHARCOUNT})
        m_pSection->Set(id, zero4, VT_I4);
    m_pSection->Set(PID_APPNAME, "", VT_LPSTR);
    m_pSection->Set(PID_SECURITY, zero4, VT_I4);
    m_editStart = 0;
}

void CSummaryInfo::SetText(std::uint32_t id, const std::string& utf8)
{
    std::string ansi = platform::Utf8ToAnsi(utf8);
    m_pSection->Set(id, ansi.c_str(), VT_LPSTR);
}

// A stored text need not end with a zero byte: strnlen stops at the first one or at the stored
// length. A missing property gives an empty text.
std::string CSummaryInfo::GetText(std::uint32_t id) const
{
    std::uint32_t length = 0;
    const void* value = m_pSection ? m_pSection->Get(id, &length) : nullptr;
    if (!value || length == 0)
        return {};
    const char* bytes = static_cast<const char*>(value);
    std::size_t n = strnlen(bytes, length);
    return platform::AnsiToUtf8(std::string_view(bytes, n));
}

void CSummaryInfo::SetInt(std::uint32_t id, std::int32_t value)
{
    std::uint8_t bytes[4];
    PutLE(bytes, static_cast<std::uint32_t>(value), 4);
    m_pSection->Set(id, bytes, VT_I4);
}

// The four bytes are read as unsigned, so -1 stored through SetInt comes back as "4294967295". A
// value shorter than that gives an empty text, not 0.
std::string CSummaryInfo::GetIntText(std::uint32_t id) const
{
    std::uint32_t length = 0;
    const void* value = m_pSection ? m_pSection->Get(id, &length) : nullptr;
    if (!value || length < 4)
        return {};
    return std::to_string(static_cast<std::uint32_t>(GetLE(static_cast<const std::uint8_t*>(value), 4)));
}

void CSummaryInfo::SetFileTime(std::uint32_t id, std::uint64_t value)
{
    std::uint8_t bytes[8];
    PutLE(bytes, value, 8);
    m_pSection->Set(id, bytes, VT_FILETIME);
}

std::uint64_t CSummaryInfo::GetFileTime(std::uint32_t id) const
{
    std::uint32_t length = 0;
    const void* value = m_pSection ? m_pSection->Get(id, &length) : nullptr;
    if (!value || length < 8)
        return 0;
    return GetLE(static_cast<const std::uint8_t*>(value), 8);
}

std::string CSummaryInfo::FormatDate(std::uint32_t id) const
{
    std::uint64_t ft = GetFileTime(id);
    // Times before 1970 count as unset, since the unsigned subtraction below would wrap. A value
    // 25,000,000 ticks past the epoch gives 2 seconds; the fraction is cut off.
    if (ft == 0 || ft < kUnixEpochAsFileTime)
        return {};
    std::time_t seconds = static_cast<std::time_t>((ft - kUnixEpochAsFileTime) / 10000000ull);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    // The user's short date and time, as every other date of the program is written.
    return FormatTimeText(local, "%x %X", GetTimeLocale());
}

// One millisecond is 10,000 ticks, so a clock at 1,000 ms gives kUnixEpochAsFileTime + 10,000,000.
std::uint64_t CSummaryInfo::Now()
{
    std::int64_t ms = platform::CurrentClock().UtcMilliseconds();
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ms) * 10000ull;
}

// Reading stops at the first character that is no digit: "12b" becomes "13" and an empty text
// becomes "1". The text "4294967295" wraps to "0".
void CSummaryInfo::IncrRevNum()
{
    std::string text = GetRevNum();
    std::uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + static_cast<std::uint32_t>(c - '0'); // wraps as a 32-bit number would
    }
    SetText(PID_REVNUMBER, std::to_string(n + 1));
}

void CSummaryInfo::StartEditTimeCount()
{
    m_editStart = Now();
}

// Leaves m_editStart as it is, so StartEditTimeCount has to follow if counting goes on; otherwise
// the same stretch is added again.
void CSummaryInfo::AddCountToEditTime()
{
    std::uint64_t now = Now();
    // A clock set back behind m_editStart gives no elapsed time instead of a huge unsigned
    // difference.
    std::uint64_t elapsed = now > m_editStart ? now - m_editStart : 0;
    SetFileTime(PID_EDITTIME, GetFileTime(PID_EDITTIME) + elapsed);
}

// Nothing is stored here. A total of 90 seconds is 900,000,000 ticks and reads "1 min", since the
// division drops the rest.
std::string CSummaryInfo::GetEditTime() const
{
    std::uint64_t now = Now();
    std::uint64_t elapsed = now > m_editStart ? now - m_editStart : 0;
    return std::to_string((GetFileTime(PID_EDITTIME) + elapsed) / kTicksPerMinute) + " min";
}

bool CSummaryInfo::WriteToStorage(platform::CompoundStorage* storage)
{
    if (!storage)
        return false;
    std::shared_ptr<platform::CompoundStream> stream;
    if (platform::StorageFailed(storage->CreateStream(
            kSummaryStreamName,
            platform::STGM_CREATE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READWRITE, &stream)))
        return false;
    // Commit runs only after a complete write; a platform exception from the writer is turned into
    // a plain false.
    bool ok = false;
    try {
        ok = WriteToStream(*stream);
    } catch (const platform::Exception&) {
        ok = false;
    }
    if (ok)
        ok = platform::StorageSucceeded(stream->Commit());
    return ok;
}

bool CSummaryInfo::ReadFromStorage(platform::CompoundStorage* storage)
{
    if (!storage)
        return false;
    std::shared_ptr<platform::CompoundStream> stream;
    if (platform::StorageFailed(storage->OpenStream(
            kSummaryStreamName, platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ, &stream)))
        return false;
    bool ok = false;
    try {
        ok = ReadFromStream(*stream);
    } catch (const platform::Exception&) {
        ok = false;
    }
    // Reading fills the section list anew, so the pointer is taken from it again before an
    // accessor uses it.
    if (ok && !GetList().empty()) {
        m_pSection = GetList().front().get();
        return true;
    }
    // A stream that cannot be read gives a fresh summary.
    std::uint64_t start = m_editStart;
    // Reset also zeroes the start of the editing clock, which is not part of the stream, hence the
    // value saved around it.
    Reset();
    m_editStart = start;
    return false;
}

// Writes the set to memory and reads it back into a new object, so the two share no section. If
// either step fails, the caller still gets an object, holding default properties and the same
// clock start.
std::unique_ptr<CSummaryInfo> CSummaryInfo::Clone()
{
    auto copy = std::make_unique<CSummaryInfo>();
    platform::MemoryStream stream;
    bool ok = false;
    try {
        ok = WriteToStream(stream);
        stream.Seek(0);
        ok = ok && copy->ReadFromStream(stream) && !copy->GetList().empty();
    } catch (const platform::Exception&) {
        ok = false;
    }
    if (ok)
        copy->m_pSection = copy->GetList().front().get();
    else
        copy->Reset();
    copy->m_editStart = m_editStart;
    return copy;
}

bool CSummaryInfo::HasStream(platform::CompoundStorage* storage)
{
    if (!storage)
        return false;
    std::shared_ptr<platform::CompoundStream> stream;
    return platform::StorageSucceeded(storage->OpenStream(
        kSummaryStreamName, platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ, &stream));
}

std::vector<std::string> CSummaryInfo::GetTextRows() const
{
    std::vector<std::string> rows{"", ""};
    rows.push_back(LoadResourceString(IDS_APPLICATION) + "\t " + GetAppName());
    rows.push_back(LoadResourceString(IDS_TITLE) + "\t " + GetTitle());
    rows.push_back(LoadResourceString(IDS_AUTHOR) + "\t " + GetAuthor());
    rows.push_back(LoadResourceString(IDS_SUBJECT) + "\t " + GetSubject());
    rows.push_back(LoadResourceString(IDS_KEYWORDS) + "\t " + GetKeywords());
    std::string comments = GetComments();
    if (!comments.empty()) {
        rows.push_back("");
        rows.push_back(LoadResourceString(IDS_COMMENTS));
        // The loop ends only because SplitAtFirstOf shortens comments on each pass. Pieces that
        // are empty once their line ends are trimmed add no row, so blank lines disappear.
        while (!comments.empty()) {
            std::string line = SplitAtFirstOf(comments, "\r\n");
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (!line.empty())
                rows.push_back(line);
        }
    }
    return rows;
}

std::string CSummaryInfo::FormatText() const
{
    std::string text;
    for (const std::string& row : GetTextRows())
        text += row + "\r\n";
    return text;
}

bool CSummaryInfo::PrintAsGrid(std::vector<platform::Picture>& pages, const std::string& caption) const
{
    CGridPrintout printout;
    printout.m_strTitle = caption;
    printout.m_rows = GetTextRows();
    printout.m_alignments = {0, 1};
    printout.m_nColumns = 2;
    printout.m_nHeaderRows = 0;
    return printout.CopyAsMetafile(pages);
}
