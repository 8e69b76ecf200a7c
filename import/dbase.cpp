/*
 * Reads dBASE tables and, when they are opened for writing, changes them in place, one current
 * record at a time. The open calls put a byte source under the table (a file read through a
 * window, or memory) and take the field layout from its header; after that, moving to a record
 * makes its bytes current and the getters find a field by name and convert its bytes. A read-only
 * table borrows these bytes from the source, while a writable one works on a copy of its own.
 * Setters change only that copy and mark it, and it reaches the file when the table moves to
 * another record, appends one or closes.
 */
#include "import/dbase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "app/utilities.h"
#include "platform/encoding.h"
#include "platform/exceptions.h"
#include "platform/path_walk.h"

// Where the table's bytes come from: a file read in blocks, or memory.
class CdBase::Source {
public:
    // Virtual because CdBase deletes its source through this base; for a file that is also what
    // closes the descriptor and so releases the lock taken by OpenForWriting.
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies up to size bytes from offset; returns how many were there.
    virtual std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) = 0;
    // The size bytes at offset, read in place; null when they are not all there. They stay as they are
    // through the next View (failed or not) and until the one after it or a ReadAt.
    virtual const char* View(std::uint64_t offset, std::size_t size) = 0;
    // Writes all size bytes at offset, or cuts the bytes off at size: false, with errno, when it could
    // not (a source that is only read never can). What a View lent may be gone after either.
    virtual bool WriteAt(std::uint64_t, const char*, std::size_t)
    {
        // Set because CdBase::Write builds its exception from errno after a false answer.
        errno = EBADF;
        return false;
    }
    virtual bool Truncate(std::uint64_t)
    {
        errno = EBADF;
        return false;
    }
};

namespace {

class MemorySource : public CdBase::Source {
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override
    {
        // Must come before the subtraction below, which would wrap around for an offset past the
        // end.
        if (offset >= m_bytes.size())
            return 0;
        std::size_t n = std::min<std::uint64_t>(size, m_bytes.size() - offset);
        std::memcpy(out, m_bytes.data() + offset, n);
        return n;
    }
    const char* View(std::uint64_t offset, std::size_t size) override
    {
        // Compared by subtraction, since offset + size could overflow; a view ending exactly at
        // the last byte is still allowed. The bytes do not change after construction, so a view
        // here lasts as long as the source.
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            return nullptr;
        return m_bytes.data() + offset;
    }

private:
    std::string m_bytes;
};

// Records are read one after the other, so reads go through a window of the file.
class FileSource : public CdBase::Source {
public:
    // 65536 bytes, one more than the largest length a 16-bit record length can hold, so View does
    // not refuse a record for its size.
    static constexpr std::size_t kWindow = 1 << 16;

    // Takes over the descriptor and closes it in the destructor. The size is the one measured at
    // opening and follows only this object's own writes and cuts; when another program shortens
    // the file, it shows as a short read.
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override
    {
        if (offset >= m_size)
            return 0;
        size = std::min<std::uint64_t>(size, m_size - offset);
        // Larger than the window: read straight into the caller's buffer, leaving both windows as
        // they are.
        if (size > kWindow)
            return Direct(offset, out, size);
        if (!InWindow(offset, size))
            Refill(offset);
        // After a refill the window can be shorter than asked for if the file shrank, so the count
        // is cut to what is there, down to 0.
        std::size_t n = offset < m_windowStart + m_window.size()
                            ? std::min<std::size_t>(size, m_windowStart + m_window.size() - offset)
                            : 0;
        std::memcpy(out, m_window.data() + (offset - m_windowStart), n);
        return n;
    }
    const char* View(std::uint64_t offset, std::size_t size) override
    {
        // A view has to lie in one piece inside a window, so anything larger than the window is
        // refused instead of being read in parts.
        if (offset > m_size || size > m_size - offset || size > kWindow)
            return nullptr;
        if (!InWindow(offset, size)) {
            // The window is filled aside, so that what the last view lent stays as it was.
            std::swap(m_window, m_spare);
            // Swapping vectors exchanges their buffers without moving the bytes, so a pointer lent
            // from the old window stays valid while it is the spare. The refill then overwrites
            // the older buffer, the one lent before that.
            std::swap(m_windowStart, m_spareStart);
            Refill(offset);
            // Still outside after a refill means the file gave fewer bytes than its known size
            // promised. Swapping back makes the last lent window current again, so the next View
            // refills the other buffer and not this one.
            if (!InWindow(offset, size)) {
                std::swap(m_window, m_spare);
                std::swap(m_windowStart, m_spareStart);
                return nullptr;
            }
        }
        return m_window.data() + (offset - m_windowStart);
    }
    bool WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) override
    {
        // Dropped before writing and not after, because a write that fails midway may already have
        // changed part of the file. A writable table is not hurt by this, as its current record is
        // a copy.
        Forget();
        std::size_t done = 0;
        // pwrite may take only part of the bytes, so the loop goes on from where it stopped, and a
        // call interrupted by a signal is repeated.
        while (done < size) {
            ssize_t n = ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A result of 0 leaves errno unset, and the caller reports errno, so a general I/O
                // error stands in for it.
                if (n == 0)
                    errno = EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        // Grows only when the write went past the end, as for an appended record; rewriting a
        // record in place leaves it alone.
        m_size = std::max<std::uint64_t>(m_size, offset + size);
        return true;
    }
    bool Truncate(std::uint64_t size) override
    {
        Forget();
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
            return false;
        m_size = size;
        return true;
    }

private:
    // The windows hold the bytes as they were before a write.
    void Forget()
    {
        m_window.clear();
        m_spare.clear();
        m_windowStart = m_spareStart = 0;
    }
    bool InWindow(std::uint64_t offset, std::size_t size) const
    {
        return offset >= m_windowStart && offset + size <= m_windowStart + m_window.size();
    }
    void Refill(std::uint64_t offset)
    {
        // Sized first for a full window or the rest of the file, then cut to the bytes really
        // read, so that InWindow tells the truth after a short read. The callers have made sure
        // that offset is not past m_size, or the subtraction would wrap.
        m_window.resize(std::min<std::uint64_t>(kWindow, m_size - offset));
        m_window.resize(Direct(offset, m_window.data(), m_window.size()));
        m_windowStart = offset;
    }

    std::size_t Direct(std::uint64_t offset, char* out, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // An error ends the loop just as the end of the file does; callers see either one as
            // fewer bytes than they asked for.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    int m_fd;
    std::uint64_t m_size;
    std::vector<char> m_window;
    std::uint64_t m_windowStart = 0;
    std::vector<char> m_spare; // the window before the last refill
    std::uint64_t m_spareStart = 0;
};

std::uint32_t Le32(const unsigned char* p)
{
    // The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 would
    // run into the sign bit of an int. The bytes 10 27 00 00 (hex) give 10000.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// The decimal integer at the start of a text, as the C library's atoi reads it, held to the int range.
int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // One sign at most is taken: "-12x" gives -12, while "--12" gives 0 because the second sign is
    // no digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Held at 2147483648, one above INT_MAX, so a long run of digits cannot overflow, yet INT_MIN
    // stays reachable with a minus sign. "99999999999" stops there and the clamp below turns it
    // into 2147483647.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool AllDigits(std::string_view text)
{
    // True for an empty text as well, so the caller checks the length first.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Defined here, where Source is a complete type; the unique_ptr member could not destroy it from
// the header.
CdBase::CdBase() = default;

CdBase::~CdBase()
{
    // An exception that leaves a destructor ends the program, so a failed write back stops here.
    try {
        Close();
    } catch (const platform::FileException&) {
        // Close has closed the table; a caller who must know calls Close itself.
    }
}

bool CdBase::Open(const std::string& path)
{
    // A table already open for writing under this path also satisfies this call and stays
    // writable, with its lock kept.
    if (m_bOpen && SamePathIgnoringCase(m_strPath, path)) {
        GoToRecord(1);
        return true;
    }
    // Closes the old table before the new file is touched; if its changed record cannot be
    // written, the exception leaves from here and no table is open.
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // A directory can be opened read-only as well, so the kind is checked on the descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // From here on the source owns the descriptor; the failures above had to close it by hand.
    m_source = std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
    m_strPath = path;
    return ReadHeader();
}

bool CdBase::OpenForWriting(const std::string& path)
{
    // Unlike in Open, a table open only for reading does not count: it is closed and opened again
    // with write access.
    if (m_bOpen && m_bWritable && SamePathIgnoringCase(m_strPath, path)) {
        GoToRecord(1);
        return true;
    }
    Close();
    platform::WalkedPath walked;
    if (!platform::WalkPath(AT_FDCWD, path, platform::LinkRule::trusted, &walked) || !walked.exists ||
        !S_ISREG(walked.st.st_mode))
        return false;
    const int fd = platform::OpenWalkedFile(walked, O_RDWR);
    if (fd < 0)
        return false;
    struct stat st {};
    // The lock is not waited for: if another holder has it, the call fails at once. It lasts until
    // the descriptor is closed with the source. It is advisory, so it keeps out only those who ask
    // for it; Open does not, and can still read the table.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_source = std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
    m_strPath = path;
    // Set before ReadHeader, which makes record 1 current: GoToRecord decides by this flag whether
    // m_record is filled, and the setters need it filled.
    m_bWritable = true;
    return ReadHeader();
}

bool CdBase::OpenBytes(const std::string& name, std::string bytes)
{
    // With the same name already open, the bytes passed in are dropped and the open table goes
    // back to record 1.
    if (m_bOpen && SamePathIgnoringCase(m_strPath, name)) {
        GoToRecord(1);
        return true;
    }
    Close();
    m_source = std::make_unique<MemorySource>(std::move(bytes));
    m_strPath = name;
    return ReadHeader();
}

bool CdBase::ReadHeader()
{
    unsigned char header[32];
    const std::uint64_t size = m_source->Size();
    if (m_source->ReadAt(0, reinterpret_cast<char*>(header), 32) != 32) {
        Close();
        return false;
    }
    // Little-endian header values: record count at bytes 4 to 7, header length at 8 and 9, record
    // length at 10 and 11. The count is only a claim until it is capped below: a 1000-byte file
    // with a 97-byte header and 50-byte records holds at most (1000 - 97) / 50 = 18.
    m_nRecordCount = Le32(header + 4);
    m_nHeaderLength = Le16(header + 8);
    m_nRecordLength = Le16(header + 10);
    // These checks guard the arithmetic below: the header must lie inside the file or the
    // subtraction would wrap, and a record length of 0 would divide by zero. Close also clears
    // what was set so far.
    if (m_nHeaderLength < 33 || m_nHeaderLength > size || m_nRecordLength == 0) {
        Close();
        return false;
    }
    // Records the file does not hold are not there.
    m_nRecordCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m_nRecordCount, (size - m_nHeaderLength) / m_nRecordLength));

    // One 32-byte block is the header itself and each further one describes a field: 97 / 32 - 1
    // gives 2 fields, with the last byte left over. A header of 33 bytes gives none.
    const int count = std::min(kMaxFields, m_nHeaderLength / 32 - 1);
    std::string descriptors(static_cast<std::size_t>(count) * 32, '\0');
    m_source->ReadAt(32, descriptors.data(), descriptors.size());
    // Offset 0 of a record is the deletion flag, so fields begin at 1.
    std::uint32_t offset = 1;
    for (int i = 0; i < count; ++i) {
        const auto* d = reinterpret_cast<const unsigned char*>(descriptors.data()) + i * 32;
        Field field;
        // A name ends at its first zero byte, or after 10 bytes when it has none.
        const auto* end = std::find(d, d + 10, 0);
        field.name.assign(reinterpret_cast<const char*>(d), end - d);
        field.type = static_cast<char>(d[11]);
        field.length = d[16];
        field.decimals = d[17];
        // The offset moves on even for a field that is left out. As it never shrinks, all fields
        // after the first one that overruns are left out too. With a record length of 20, fields
        // of 8 and 11 bytes end at 9 and 20 and fit; one more byte would end at 21.
        const std::uint32_t start = offset;
        offset += static_cast<std::uint32_t>(field.length);
        // A field that does not fit into the record cannot be read.
        if (offset > m_nRecordLength)
            continue;
        field.offset = static_cast<std::uint16_t>(start);
        m_fields.push_back(std::move(field));
    }

    // Names may repeat: a lookup answers the first field of a name.
    m_firstOfName.resize(m_fields.size());
    m_nameHasLower.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const std::string& stored = m_fields[i].name;
        // Names are looked up in upper case, so a stored name with a lower-case letter can match
        // no lookup; FindField uses this to skip its quick comparison.
        m_nameHasLower[i] =
            std::any_of(stored.begin(), stored.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        m_firstOfName[i] = i;
        for (std::size_t j = 0; j < i; ++j)
            if (m_fields[j].name == m_fields[i].name) {
                m_firstOfName[i] = j;
                break;
            }
    }
    m_pRecord = nullptr;
    m_nCurrentRecord = 0;
    // Has to be set before GoToRecord, which does nothing on a closed table. A table without
    // records is open too, but has no current record.
    m_bOpen = true;
    if (m_nRecordCount > 0)
        GoToRecord(1);
    return true;
}

void CdBase::Close()
{
    // The failure is kept until everything below is reset, so that a failed write still leaves the
    // object closed and ready for another open.
    std::optional<platform::FileException> failure;
    try {
        WriteBack();
    } catch (const platform::FileException& e) {
        failure = e;
    }
    m_source.reset();
    m_record.clear();
    m_bRecordModified = false;
    m_bWritable = false;
    m_strPath.clear();
    m_pRecord = nullptr;
    m_fields.clear();
    m_firstOfName.clear();
    m_nameHasLower.clear();
    m_nLastField = 0;
    m_nRecordCount = 0;
    m_nHeaderLength = 0;
    m_nRecordLength = 0;
    m_nCurrentRecord = 0;
    m_nRecordPosition = 0;
    m_bOpen = false;
    if (failure)
        throw *failure;
}

void CdBase::GoToRecord(std::uint32_t n)
{
    if (!m_bOpen || n == 0 || n > m_nRecordCount)
        return;
    // If this throws, the old record stays current and marked as changed, so nothing typed into it
    // is lost by the move.
    WriteBack();
    // Computed in 64 bits: record 100001 of a table with 50000-byte records starts 5,000,000,000
    // bytes after the header, more than 32 bits hold.
    const std::uint64_t position = m_nHeaderLength + static_cast<std::uint64_t>(n - 1) * m_nRecordLength;
    // The record count is capped by the file's size, so the record is there whole unless the file
    // shrank since; then the current record stays current, its bytes as they were.
    if (m_bWritable) {
        // Read into a separate string first, so a short read leaves the current record and
        // m_record untouched.
        std::string record(m_nRecordLength, '\0');
        if (m_source->ReadAt(position, record.data(), record.size()) != record.size())
            return;
        m_record = std::move(record);
        m_pRecord = m_record.data();
        m_nRecordPosition = position;
        m_nCurrentRecord = n;
        return;
    }
    // Borrowed, not copied. This relies on View keeping the previously lent bytes through one
    // further call, even a failed one, because m_pRecord still points at them if this returns
    // null.
    const char* record = m_source->View(position, m_nRecordLength);
    if (!record)
        return;
    m_pRecord = record;
    m_nRecordPosition = position;
    m_nCurrentRecord = n;
}

bool CdBase::NextRecord()
{
    std::uint32_t before = m_nCurrentRecord;
    if (before < m_nRecordCount)
        GoToRecord(before + 1);
    // Compares record numbers because GoToRecord reports nothing; a record that could not be read
    // also gives false. Without a current record, the first one is tried.
    return m_nCurrentRecord != before;
}

char CdBase::GetDeletionFlag() const
{
    return m_nCurrentRecord ? m_pRecord[0] : 0;
}

int CdBase::FindField(std::string_view name) const
{
    // The name in upper case compared with the stored names as they are.
    auto equal = [name](const std::string& stored) {
        if (stored.size() != name.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            if (c != stored[i])
                return false;
        }
        return true;
    };
    // Importers read the fields of a record one after the other: the one after the last found first.
    const std::size_t next = m_nLastField + 1 < m_fields.size() ? m_nLastField + 1 : 0;
    if (next < m_fields.size() && m_fields[next].name.size() == name.size()) {
        // A stored name without lower-case letters is matched by its own bytes as they are.
        const std::string& stored = m_fields[next].name;
        std::size_t same = 0;
        // Skipped for stored names with lower-case letters, because equal bytes would wrongly
        // match there: asking for "Dose" means "DOSE", which a stored "Dose" is not.
        if (!m_nameHasLower[next])
            while (same < name.size() && name[same] == stored[same])
                ++same;
        // A name given in lower case fails the byte comparison and gets its second chance in
        // equal.
        if (same == name.size() || equal(stored)) {
            m_nLastField = next;
            // The guess may have landed on a repeated name; the answer is still the first field of
            // that name, as the full search below would give.
            return static_cast<int>(m_firstOfName[next]);
        }
    }
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (equal(m_fields[i].name)) {
            m_nLastField = i;
            return static_cast<int>(i);
        }
    return kNoField;
}

std::string_view CdBase::FieldBytes(std::string_view name) const
{
    int index = FindField(name);
    // Returns an empty view here, which the getters turn into empty text, 0 or false. Otherwise
    // the view points into the current record and must not be kept across a move or a setter.
    if (index == kNoField || m_nCurrentRecord == 0)
        return {};
    const Field& field = m_fields[static_cast<std::size_t>(index)];
    // Every field lies inside the record (see ReadHeader).
    return std::string_view(m_pRecord + field.offset, static_cast<std::size_t>(field.length));
}

std::string CdBase::GetFieldText(std::string_view name) const
{
    return platform::ToUtf8(FieldBytes(name), platform::CodePage::Cp850);
}

int CdBase::GetFieldInt(std::string_view name) const
{
    return LeadingInt(FieldBytes(name));
}

double CdBase::GetFieldDouble(std::string_view name) const
{
    return ParseDecimal(FieldBytes(name));
}

bool CdBase::GetFieldDoubleIfSet(std::string_view name, double& value) const
{
    value = 0.0;
    std::string_view text = FieldBytes(name);
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    // An unknown field or a missing record ends here as well, since its text is empty.
    if (first == std::string_view::npos)
        return false;
    // For "  12.5 " the first character is at 2 and the last at 5, so 4 characters remain.
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    value = ParseDecimal(text);
    return true;
}

CZRTime CdBase::GetFieldDate(std::string_view name) const
{
    const CZRTime none(1980, 1, 1, 0, 0, 0, 0);
    int index = FindField(name);
    if (index == kNoField || m_nCurrentRecord == 0 || m_fields[static_cast<std::size_t>(index)].type != 'D')
        return none;
    std::string_view text = FieldBytes(name);
    // Checked before the parts are read, because LeadingInt would also accept blanks or a sign
    // within them. "20240315" then splits into 2024, 3 and 15.
    if (text.size() < 8 || !AllDigits(text.substr(0, 8)))
        return none;
    int year = LeadingInt(text.substr(0, 4));
    int month = LeadingInt(text.substr(4, 2));
    int day = LeadingInt(text.substr(6, 2));
    // The year 1980 itself is refused, which keeps the 1 January 1980 answer free to mean that
    // there is no date.
    if (year <= 1980 || month < 1 || month > 12 || day < 1 || day > 31)
        return none;
    return CZRTime(year, month, day, 0, 0, 0, 0);
}

std::int32_t CdBase::GetFieldTime(std::string_view name) const
{
    std::string_view text = FieldBytes(name);
    if (text.size() != 8)
        return 0;
    // The characters at 2 and 5 are skipped without being looked at. "10:30:15" gives 36000 + 1800
    // + 15 = 37815.
    return LeadingInt(text.substr(0, 2)) * 3600 + LeadingInt(text.substr(3, 2)) * 60 +
           LeadingInt(text.substr(6, 2));
}

bool CdBase::IsFieldTrue(std::string_view name) const
{
    return FieldBytes(name) == "T";
}

bool CdBase::FindRecord(std::string_view name, int value)
{
    if (!m_bOpen || m_nRecordCount == 0)
        return false;
    GoToRecord(1);
    // Text without a leading number counts as 0, so a search for 0 also stops at a blank field.
    // Records flagged as deleted are compared like the others, and after a failed search the last
    // record reached stays current.
    while (GetFieldInt(name) != value)
        if (!NextRecord())
            return false;
    return true;
}

// ---- the write half ----

void CdBase::Write(std::uint64_t offset, const char* bytes, std::size_t size)
{
    if (!m_source->WriteAt(offset, bytes, size)) {
        // Copied at once, before another call can change errno.
        const int err = errno;
        throw platform::FileException(platform::FileException::CauseFromErrno(err), err, m_strPath);
    }
}

void CdBase::WriteBack()
{
    if (!m_bRecordModified || m_nCurrentRecord == 0)
        return;
    Write(m_nRecordPosition, m_record.data(), m_record.size());
    // Cleared only after the write succeeded; if it throws, the record stays marked and the next
    // move or Close tries again.
    m_bRecordModified = false;
}

const CdBase::Field* CdBase::WritableField(std::string_view name) const
{
    // The common gate of the setters: without a current record m_record is empty, and PutField
    // would have nothing to write into.
    if (!m_bOpen || !m_bWritable || m_nCurrentRecord == 0)
        return nullptr;
    const int index = FindField(name);
    return index == kNoField ? nullptr : &m_fields[static_cast<std::size_t>(index)];
}

void CdBase::PutField(const Field& field, std::string_view bytes)
{
    const auto length = static_cast<std::size_t>(field.length);
    // Cut and padded to exactly the field's length, so the replacement neither moves the other
    // fields nor changes the record's size: "AB" in a 5-byte field becomes "AB" and three blanks.
    std::string padded(bytes.substr(0, length));
    padded.resize(length, ' ');
    // Every field lies inside the record (see ReadHeader).
    m_record.replace(field.offset, length, padded);
    // Taken again because changing a string may move its buffer, and the getters read through this
    // pointer.
    m_pRecord = m_record.data();
    m_bRecordModified = true;
}

bool CdBase::SetFieldText(std::string_view name, std::string_view text)
{
    const Field* field = WritableField(name);
    // Memo fields are refused because in dBASE they hold a reference to text kept in a separate
    // memo file, not the text itself.
    if (!field || field->type == 'M')
        return false;
    // Converted before PutField cuts it: code page 850 has one byte per character, so the cut
    // cannot fall inside one.
    PutField(*field, platform::FromUtf8(text, platform::CodePage::Cp850));
    return true;
}

bool CdBase::SetFieldDouble(std::string_view name, double value)
{
    const Field* field = WritableField(name);
    if (!field || field->type != 'N' || !std::isfinite(value))
        return false;
    std::string text;
    // Written the same way whatever the field's decimals are; with 2 of them the format would give
    // "-99.90". PutField pads it on the right, while formatted numbers are padded on the left by
    // their width.
    if (value == -99.9) {
        text = "-99.9";
    } else {
        // The field's own format: its length and decimals, as "%8.2f" for 8 and 2.
        const int width = std::snprintf(nullptr, 0, "%*.*f", field->length, field->decimals, value);
        if (width < 0)
            return false;
        // The first call only measured, since a large double can print to over 300 digits; the
        // extra byte is for the terminating zero and is cut off again. With length 8 and 2
        // decimals, 12.5 becomes "12.50" after three blanks.
        text.resize(static_cast<std::size_t>(width) + 1);
        std::snprintf(text.data(), text.size(), "%*.*f", field->length, field->decimals, value);
        text.resize(static_cast<std::size_t>(width));
    }
    // Digits cut off would be another number.
    if (text.size() > static_cast<std::size_t>(field->length))
        return false;
    PutField(*field, text);
    return true;
}

bool CdBase::SetFieldBool(std::string_view name, bool value)
{
    const Field* field = WritableField(name);
    if (!field || field->type != 'L')
        return false;
    PutField(*field, value ? "T" : "F");
    return true;
}

bool CdBase::SetFieldDate(std::string_view name, const CZRTime& date)
{
    const Field* field = WritableField(name);
    if (!field || field->type != 'D')
        return false;
    const std::tm tm = date.GetLocalTm();
    char digits[32];
    // tm counts years from 1900 and months from 0: 124, 2 and 5 become "20240305".
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    PutField(*field, digits);
    return true;
}

bool CdBase::WriteRecordCount()
{
    if (!m_bOpen || !m_bWritable)
        return false;
    // Split byte by byte, lowest first, to match what Le32 reads at offset 4 whatever the
    // machine's byte order: 300 becomes 2C 01 00 00 (hex).
    const char count[4] = {
        static_cast<char>(m_nRecordCount & 0xFF), static_cast<char>(m_nRecordCount >> 8 & 0xFF),
        static_cast<char>(m_nRecordCount >> 16 & 0xFF), static_cast<char>(m_nRecordCount >> 24 & 0xFF)};
    Write(4, count, sizeof count);
    return true;
}

bool CdBase::AppendRecord()
{
    // At the largest count, one more would wrap to 0.
    if (!m_bOpen || !m_bWritable || m_nRecordCount == UINT32_MAX)
        return false;
    // The old record's changes must go out first, since m_record is replaced below.
    WriteBack();
    const std::uint64_t position =
        m_nHeaderLength + static_cast<std::uint64_t>(m_nRecordCount) * m_nRecordLength;
    std::string blank(m_nRecordLength, ' ');
    // The record is written before the count: if the second step fails, the file has bytes the
    // header does not count, not a count of a record that is absent. The blank first byte means
    // not deleted.
    Write(position, blank.data(), blank.size());
    ++m_nRecordCount;
    WriteRecordCount();
    m_record = std::move(blank);
    m_pRecord = m_record.data();
    m_nRecordPosition = position;
    m_nCurrentRecord = m_nRecordCount;
    return true;
}

bool CdBase::RemoveLastRecord()
{
    if (!m_bOpen || !m_bWritable || m_nRecordCount == 0)
        return false;
    // Decided before the count goes down, after which the two numbers could no longer be compared
    // this way.
    const bool currentGoes = m_nCurrentRecord == m_nRecordCount;
    if (currentGoes)
        m_bRecordModified = false; // its changes go with it
    else
        WriteBack();
    --m_nRecordCount;
    // Here the count goes first and the cut second, for the same reason as in AppendRecord: the
    // header should not count a record that the file has already lost.
    WriteRecordCount();
    // Cuts right behind the last remaining record, along with anything that followed the removed
    // one. With a 97-byte header, 50-byte records and 17 left, the file ends at 947.
    if (!m_source->Truncate(m_nHeaderLength + static_cast<std::uint64_t>(m_nRecordCount) * m_nRecordLength)) {
        const int err = errno;
        throw platform::FileException(platform::FileException::CauseFromErrno(err), err, m_strPath);
    }
    if (currentGoes) {
        m_nCurrentRecord = 0;
        m_pRecord = nullptr;
        m_record.clear();
        // With no records left this asks for record 0, which does nothing, so the table stays open
        // without a current record.
        GoToRecord(m_nRecordCount);
    }
    return true;
}
