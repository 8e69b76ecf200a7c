/*
 * Turns a tree of nodes into the bytes of a complete compound file and puts them out through a
 * sink, front to back without seeking. Layout flattens the tree into directory entries, numbers
 * the sectors, then writes header and tables, the mini stream and the large streams in the order
 * of those numbers. The stream offsets it reports are computed, so they hold only while the bytes
 * go out in that order. FileSink gathers small writes in a buffer and passes large ones straight
 * to the descriptor; the last functions translate errno values into storage statuses and words.
 */
#include "platform/compound_file_writer.h"
#include "platform/path_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/compound_file_format.h"
#include "platform/compound_file_name.h"

namespace platform::compound {

namespace {

// Both the capacity of FileSink's buffer and the largest piece handed to one system call: 1 MiB.
constexpr std::size_t kSinkBuffer = 1 << 20;
constexpr std::uint32_t kEntriesPerFatSector = kSectorSize / 4;
// The last entry of a DIFAT sector links to the next one, which leaves 127 of 128 for FAT sector
// numbers.
constexpr std::uint32_t kEntriesPerDifatSector = kEntriesPerFatSector - 1;

// Rounds up: 513 bytes need 2 sectors of 512, 0 bytes need none.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

// left, right and child are indexes into m_entries, which are also the entry numbers in the file.
// For a mini stream start counts mini sectors, for a larger one sectors.
struct DirEntry {
    Node* node = nullptr;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t color = kBlack;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// The steps build on each other: the constructor fills m_entries, Allocate fixes counts and
// starts, and the tables and copies rely on both. Stream sizes are taken once in Flatten, so the
// nodes' contents must not change size until Write is done.
class Layout {
public:
    explicit Layout(Node& root) { Flatten(root); }

    StorageStatus Write(Sink& sink, std::vector<PlacedStream>* placed)
    {
        if (StorageStatus s = Allocate(); StorageFailed(s))
            return s;
        std::size_t tablesSize = 0;
        const std::unique_ptr<std::uint8_t[]> tables = HeaderAndTables(&tablesSize);
        if (StorageStatus s = sink.Write(tables.get(), tablesSize); StorageFailed(s))
            return s;
        // The mini stream.
        std::uint64_t miniBase = SectorOffset(m_miniStreamStart);
        for (auto& e : m_entries) {
            if (!IsMini(e))
                continue;
            // Recorded before the copy, so after a failure the list can name a stream whose bytes
            // are incomplete. Empty streams are not listed, as they have no place in the file.
            placed->push_back({e.node, miniBase + std::uint64_t(e.start) * kMiniSectorSize});
            if (StorageStatus s = CopyStream(*e.node, kMiniSectorSize, sink); StorageFailed(s))
                return s;
        }
        // The mini stream itself occupies whole sectors: 3 mini sectors of 64 bytes make 192, so
        // 320 zeros follow.
        if (StorageStatus s = Pad(m_miniSectors * kMiniSectorSize, kSectorSize, sink); StorageFailed(s))
            return s;
        // Has to walk m_entries in the order in which Allocate numbered the sectors, since nothing
        // here seeks to e.start.
        for (auto& e : m_entries) {
            if (e.node->isStorage || e.size == 0 || IsMini(e))
                continue;
            placed->push_back({e.node, SectorOffset(e.start)});
            if (StorageStatus s = CopyStream(*e.node, kSectorSize, sink); StorageFailed(s))
                return s;
        }
        return S_OK;
    }

private:
    static bool IsMini(const DirEntry& e)
    {
        // Empty streams own no sector of either kind, and a stream of exactly kMiniStreamCutoff
        // bytes already counts as large.
        return !e.node->isStorage && e.size > 0 && e.size < kMiniStreamCutoff;
    }
    static std::uint64_t SectorOffset(std::uint32_t sector)
    {
        // The header fills the space of one sector ahead of sector 0, which therefore begins at
        // byte 512. Widening first keeps the result from wrapping at 32 bits.
        return (std::uint64_t(sector) + 1) * kSectorSize;
    }

    // Directory entries: the root first, then each storage's children together, storages in breadth-first
    // order. Each group of siblings becomes a balanced tree: the middle name at the top, nodes on the
    // last, incomplete level red and all others black, so every path has the same number of black nodes.
    void Flatten(Node& root)
    {
        m_entries.push_back({&root});
        // The vector grows while it is walked, hence the index and the copied node pointer: a
        // reference to an entry could dangle after push_back. Children appended here are visited
        // later, which gives the breadth-first order.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            Node* storage = m_entries[i].node;
            if (!storage->isStorage || storage->children.empty())
                continue;
            std::vector<Node*> kids;
            for (auto& c : storage->children)
                kids.push_back(c.get());
            // Readers find a name by descending the sibling tree, so siblings must stand in the
            // order of CompareElementNames.
            std::sort(kids.begin(), kids.end(),
                      [](const Node* a, const Node* b) { return CompareElementNames(a->name, b->name) < 0; });
            auto first = static_cast<std::uint32_t>(m_entries.size());
            for (Node* k : kids) {
                DirEntry e{k};
                if (!k->isStorage)
                    e.size = k->content->Size();
                m_entries.push_back(e);
            }
            // Counts the completely filled levels. With 5 names it stops at 2, as a third level
            // would need 7: depths 0 and 1 are black, the two nodes at depth 2 red. With 7 names
            // it gives 3, a depth no node reaches, so all are black.
            int fullLevels = 0;
            while ((std::size_t(2) << fullLevels) - 1 <= kids.size())
                ++fullLevels;
            m_entries[i].child = Build(first, 0, static_cast<std::uint32_t>(kids.size()), 0, fullLevels);
        }
    }

    // Links the sorted entries [lo, hi), counted from first, into a subtree and returns the index
    // of its top, or kNoStream for an empty range. Halving keeps both sides within one node of
    // each other, so no level but the last is incomplete.
    std::uint32_t Build(std::uint32_t first, std::uint32_t lo, std::uint32_t hi, int depth, int redDepth)
    {
        if (lo >= hi)
            return kNoStream;
        std::uint32_t mid = lo + (hi - lo) / 2;
        DirEntry& e = m_entries[first + mid];
        e.color = depth == redDepth ? kRed : kBlack;
        std::uint32_t left = Build(first, lo, mid, depth + 1, redDepth);
        std::uint32_t right = Build(first, mid + 1, hi, depth + 1, redDepth);
        m_entries[first + mid].left = left;
        m_entries[first + mid].right = right;
        return first + mid;
    }

    StorageStatus Allocate()
    {
        std::uint64_t streamSectors = 0;
        for (auto& e : m_entries) {
            if (IsMini(e)) {
                // Mini streams are packed in entry order: sizes of 100 and 64 bytes take mini
                // sectors 0 to 1 and 2.
                e.start = static_cast<std::uint32_t>(m_miniSectors);
                m_miniSectors += CeilDiv(e.size, kMiniSectorSize);
            } else if (!e.node->isStorage && e.size > 0) {
                if (e.size > 0x80000000ull)
                    return STG_E_MEDIUMFULL;
                streamSectors += CeilDiv(e.size, kSectorSize);
            }
        }
        m_miniStreamSectors = CeilDiv(m_miniSectors * kMiniSectorSize, kSectorSize);
        m_miniFatSectors = CeilDiv(m_miniSectors * 4, kSectorSize);
        m_dirSectors = CeilDiv(m_entries.size() * kDirEntrySize, kSectorSize);
        std::uint64_t data = m_miniFatSectors + m_dirSectors + m_miniStreamSectors + streamSectors;
        std::uint64_t fat = 0, difat = 0;
        // The FAT also describes its own sectors and those of the DIFAT, so the counts are
        // repeated until they settle. 128 data sectors first give 1 FAT sector, then 129 entries
        // ask for 2, and 130 still fit in 2. With 13844 data sectors the FAT reaches 110 sectors,
        // one more than the header can list, and a DIFAT sector is added.
        for (;;) {
            std::uint64_t f = CeilDiv(data + fat + difat, kEntriesPerFatSector);
            std::uint64_t d =
                f > kHeaderDifatEntries ? CeilDiv(f - kHeaderDifatEntries, kEntriesPerDifatSector) : 0;
            if (f == fat && d == difat)
                break;
            fat = f;
            difat = d;
        }
        m_fatSectors = fat;
        m_difatSectors = difat;
        m_totalSectors = fat + difat + data;
        // Numbers above the regular range serve as markers such as kEndOfChain. Testing before the
        // casts below also keeps the starts within 32 bits.
        if (m_totalSectors >= kMaxRegSect)
            return STG_E_MEDIUMFULL;
        // Fixes the order of the file: FAT, DIFAT, mini FAT, directory, mini stream, large
        // streams. HeaderAndTables and Write put the parts out in this order and must change along
        // with it.
        std::uint64_t next = fat + difat;
        m_miniFatStart = static_cast<std::uint32_t>(next);
        next += m_miniFatSectors;
        m_dirStart = static_cast<std::uint32_t>(next);
        next += m_dirSectors;
        m_miniStreamStart = static_cast<std::uint32_t>(next);
        next += m_miniStreamSectors;
        for (auto& e : m_entries) {
            if (e.node->isStorage) {
                e.start = 0;
                e.size = 0;
            } else if (e.size == 0) {
                e.start = kEndOfChain;
            } else if (!IsMini(e)) {
                e.start = static_cast<std::uint32_t>(next);
                next += CeilDiv(e.size, kSectorSize);
            }
        }
        return S_OK;
    }

    // A sector table (FAT or mini FAT) written in place, entry after entry: runs of sectors in the
    // order they were allocated, each chained to the next and ended, and every entry after the last
    // run free. Each entry is written once, none is left unwritten.
    class TableWriter {
    public:
        TableWriter(std::uint8_t* at, std::uint64_t entries) : m_at(at), m_entries(entries) {}
        void Put(std::uint32_t value)
        {
            // Values beyond the table are counted but not stored.
            if (m_next < m_entries)
                Put32(m_at + 4 * m_next, value);
            ++m_next;
        }
        // The chain of count sectors from start (runs come in order; a gap before one stays free).
        void Chain(std::uint64_t start, std::uint64_t count)
        {
            while (m_next < start)
                Put(kFreeSect);
            // Chain(5, 3) puts 6, 7 and the end mark into entries 5, 6 and 7; a count of 0 writes
            // no end mark.
            for (std::uint64_t i = 0; i < count; ++i)
                Put(i + 1 < count ? static_cast<std::uint32_t>(start + i + 1) : kEndOfChain);
        }
        void FreeTheRest()
        {
            while (m_next < m_entries)
                Put(kFreeSect);
        }

    private:
        std::uint8_t* m_at;
        std::uint64_t m_entries;
        std::uint64_t m_next = 0;
    };

    // Header, FAT, DIFAT, mini FAT and directory: everything before the mini stream, in *size bytes.
    // The tables are written entry by entry without being filled first; the header and the directory,
    // whose unused bytes are zeros, are cleared.
    std::unique_ptr<std::uint8_t[]> HeaderAndTables(std::size_t* size)
    {
        std::uint64_t tableSectors = m_fatSectors + m_difatSectors + m_miniFatSectors + m_dirSectors;
        *size = static_cast<std::size_t>(kHeaderSize + tableSectors * kSectorSize);
        // The memory starts uninitialised, so a part added here must fill all its bytes, or
        // leftover heap contents would reach the file.
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(*size);
        std::uint8_t* h = out.get();
        std::memset(h, 0, kHeaderSize);
        std::memcpy(h, kSignature, sizeof kSignature);
        Put16(h + 0x18, 0x003E);
        Put16(h + 0x1A, 3);
        Put16(h + 0x1C, 0xFFFE);
        Put16(h + 0x1E, kSectorShift);
        Put16(h + 0x20, kMiniSectorShift);
        Put32(h + 0x2C, static_cast<std::uint32_t>(m_fatSectors));
        Put32(h + 0x30, m_dirStart);
        Put32(h + 0x38, kMiniStreamCutoff);
        // Sector 0 exists, so an absent table is marked with kEndOfChain and not with 0.
        Put32(h + 0x3C, m_miniFatSectors ? m_miniFatStart : kEndOfChain);
        Put32(h + 0x40, static_cast<std::uint32_t>(m_miniFatSectors));
        // The FAT starts at sector 0 and the DIFAT follows directly, so the number of FAT sectors
        // is also the number of the first DIFAT sector.
        Put32(h + 0x44, m_difatSectors ? static_cast<std::uint32_t>(m_fatSectors) : kEndOfChain);
        Put32(h + 0x48, static_cast<std::uint32_t>(m_difatSectors));
        for (int i = 0; i < kHeaderDifatEntries; ++i)
            Put32(h + 0x4C + 4 * i,
                  std::uint64_t(i) < m_fatSectors ? static_cast<std::uint32_t>(i) : kFreeSect);

        // FAT: its own sectors, the DIFAT sectors, then the chains in the order of their sectors.
        std::uint8_t* p = h + kHeaderSize;
        TableWriter fat(p, m_fatSectors * kEntriesPerFatSector);
        for (std::uint64_t i = 0; i < m_fatSectors; ++i)
            fat.Put(kFatSect);
        for (std::uint64_t i = 0; i < m_difatSectors; ++i)
            fat.Put(kDifSect);
        // TableWriter cannot go back, so the chains must come in ascending order of their starts,
        // as Allocate handed them out.
        fat.Chain(m_miniFatStart, m_miniFatSectors);
        fat.Chain(m_dirStart, m_dirSectors);
        fat.Chain(m_miniStreamStart, m_miniStreamSectors);
        for (auto& e : m_entries)
            if (!e.node->isStorage && e.size > 0 && !IsMini(e))
                fat.Chain(e.start, CeilDiv(e.size, kSectorSize));
        fat.FreeTheRest();
        p += m_fatSectors * kSectorSize;
        // DIFAT sectors: the FAT sector numbers from 109 on, 127 to a sector, then the next DIFAT sector.
        for (std::uint64_t d = 0; d < m_difatSectors; ++d) {
            for (std::uint32_t k = 0; k < kEntriesPerDifatSector; ++k) {
                // The first DIFAT sector begins with FAT sector 109, the second with 109 + 127 =
                // 236.
                std::uint64_t index = kHeaderDifatEntries + d * kEntriesPerDifatSector + k;
                Put32(p + 4 * k, index < m_fatSectors ? static_cast<std::uint32_t>(index) : kFreeSect);
            }
            Put32(p + 4 * kEntriesPerDifatSector,
                  d + 1 < m_difatSectors ? static_cast<std::uint32_t>(m_fatSectors + d + 1) : kEndOfChain);
            p += kSectorSize;
        }
        // Mini FAT.
        TableWriter miniFat(p, m_miniFatSectors * kEntriesPerFatSector);
        for (auto& e : m_entries)
            if (IsMini(e))
                miniFat.Chain(e.start, CeilDiv(e.size, kMiniSectorSize));
        miniFat.FreeTheRest();
        p += m_miniFatSectors * kSectorSize;
        // Directory; unused entries have no name and no links.
        std::memset(p, 0, m_dirSectors * kSectorSize);
        // Runs over whole sectors of 4 entries: 5 elements take 2 sectors and leave 3 unused
        // slots. Those get kNoStream links, because a link of 0 would point to the root entry.
        for (std::size_t i = 0; i < m_dirSectors * (kSectorSize / kDirEntrySize); ++i, p += kDirEntrySize) {
            if (i >= m_entries.size()) {
                Put32(p + 0x44, kNoStream);
                Put32(p + 0x48, kNoStream);
                Put32(p + 0x4C, kNoStream);
                continue;
            }
            const DirEntry& e = m_entries[i];
            const Node& n = *e.node;
            std::u16string name = i == 0 ? u"Root Entry" : n.name;
            // At most 31 units are stored, so a zero remains after the name in its 64-byte field.
            // The length below counts bytes including that zero: the root's 10 letters and space
            // give (10 + 1) * 2 = 22.
            for (std::size_t k = 0; k < name.size() && k < 31; ++k)
                Put16(p + 2 * k, name[k]);
            Put16(p + 0x40, static_cast<std::uint16_t>((std::min<std::size_t>(name.size(), 31) + 1) * 2));
            p[0x42] = i == 0 ? kTypeRoot : n.isStorage ? kTypeStorage : kTypeStream;
            p[0x43] = i == 0 ? kBlack : e.color;
            Put32(p + 0x44, i == 0 ? kNoStream : e.left);
            Put32(p + 0x48, i == 0 ? kNoStream : e.right);
            Put32(p + 0x4C, e.child);
            if (n.isStorage) {
                auto id = n.clsid.ToBytes();
                std::memcpy(p + 0x50, id.data(), id.size());
                Put32(p + 0x60, n.stateBits);
                Put64(p + 0x64, n.created);
                Put64(p + 0x6C, n.modified);
            }
            // The root's start and size describe the mini stream, with the size in whole mini
            // sectors but without the padding to a full sector. Other storages leave both fields
            // zero.
            if (i == 0) {
                Put32(p + 0x74, m_miniStreamSectors ? m_miniStreamStart : kEndOfChain);
                Put64(p + 0x78, m_miniSectors * kMiniSectorSize);
            } else if (!n.isStorage) {
                Put32(p + 0x74, IsMini(e) || e.size > 0 ? e.start : kEndOfChain);
                Put64(p + 0x78, e.size);
            }
        }
        return out;
    }

    // Adds zeros up to the next multiple of unit: 100 bytes in units of 64 need 28 more. unit may
    // be at most kSectorSize, the length of the zero block.
    static StorageStatus Pad(std::uint64_t size, std::uint32_t unit, Sink& sink)
    {
        static const std::uint8_t zeros[kSectorSize] = {};
        std::uint64_t rest = size % unit;
        return rest ? sink.Write(zeros, unit - rest) : S_OK;
    }

    // Has to put out exactly the sectors Allocate counted for this node, since the offsets of all
    // later streams build on it.
    static StorageStatus CopyStream(Node& node, std::uint32_t unit, Sink& sink)
    {
        const Content& c = *node.content;
        std::uint64_t size = c.Size();
        if (c.InMemory()) {
            StorageStatus status = S_OK;
            // The callbacks return just a bool, so the status itself is carried out in the
            // captured variable.
            c.Blocks().ForEachRun(
                [&](const std::uint8_t* run, std::size_t length) {
                    status = sink.Write(run, length);
                    return StorageSucceeded(status);
                },
                [&](int fd, std::uint64_t offset, std::uint64_t length) {
                    status = sink.WriteFrom(fd, offset, length);
                    return StorageSucceeded(status);
                });
            if (StorageFailed(status))
                return status;
        } else {
            std::vector<std::uint8_t> buffer(
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kSinkBuffer)));
            for (std::uint64_t at = 0; at < size;) {
                std::size_t read = 0;
                if (StorageStatus s = c.ReadAt(at, buffer.data(), buffer.size(), &read); StorageFailed(s))
                    return s;
                // Without this a content that ends early would keep the loop running forever.
                if (read == 0)
                    return STG_E_READFAULT;
                if (StorageStatus s = sink.Write(buffer.data(), read); StorageFailed(s))
                    return s;
                at += read;
            }
        }
        return Pad(size, unit, sink);
    }

    std::vector<DirEntry> m_entries;
    std::uint64_t m_miniSectors = 0, m_miniStreamSectors = 0, m_miniFatSectors = 0, m_dirSectors = 0;
    std::uint64_t m_fatSectors = 0, m_difatSectors = 0, m_totalSectors = 0;
    std::uint32_t m_miniFatStart = 0, m_dirStart = 0, m_miniStreamStart = 0;
};

} // namespace

// A failure can leave part of the file in the sink. After success, bytes may still wait in a
// buffering sink, so a FileSink needs its Flush before the file is complete. Running out of memory
// at any step comes back as a status.
StorageStatus WriteCompoundFile(Node& root, Sink& sink, std::vector<PlacedStream>* placed)
{
    try {
        Layout layout(root);
        return layout.Write(sink, placed);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Copies through a buffer and Write, for sinks or descriptors with no shorter way. pread leaves
// the descriptor's own file position alone.
StorageStatus Sink::WriteFrom(int fd, std::uint64_t offset, std::uint64_t size)
{
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSinkBuffer));
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    while (size > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, length));
        const ssize_t n = ::pread(fd, buffer.get(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A source that ends before size bytes were read is a fault as well, not a short success.
        if (n <= 0)
            return STG_E_READFAULT;
        if (StorageStatus s = Write(buffer.get(), static_cast<std::size_t>(n)); StorageFailed(s))
            return s;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

FileSink::FileSink(int fd, std::function<bool(std::uint64_t)> hook) : m_fd(fd), m_hook(std::move(hook))
{
    // Write keeps the buffer within this capacity, so appending does not reallocate.
    m_buffer.reserve(kSinkBuffer);
}

StorageStatus FileSink::Write(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size >= kSinkBuffer / 4) { // large runs go out as they are
        // From 256 KiB on the data skips the buffer; what is buffered comes earlier in the file
        // and must leave first.
        if (StorageStatus s = Flush(); StorageFailed(s))
            return s;
        return WriteOut(p, size);
    }
    if (m_buffer.size() + size <= kSinkBuffer) {
        m_buffer.insert(m_buffer.end(), p, p + size);
        return S_OK;
    }
    if (StorageStatus s = Flush(); StorageFailed(s))
        return s;
    if (size >= kSinkBuffer)
        return WriteOut(p, size);
    m_buffer.insert(m_buffer.end(), p, p + size);
    return S_OK;
}

StorageStatus FileSink::WriteFrom(int fd, std::uint64_t offset, std::uint64_t size)
{
    // sendfile writes directly to the descriptor, so the buffered bytes have to go ahead of it.
    if (StorageStatus s = Flush(); StorageFailed(s))
        return s;
    auto at = static_cast<off_t>(offset);
    while (size > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSinkBuffer));
        // The hook is given the bytes that reached the descriptor, without those still buffered,
        // and is asked again for each piece. Its refusal leaves m_error as it was.
        if (m_hook && !m_hook(m_written))
            return STG_E_MEDIUMFULL;
        const ssize_t n = ::sendfile(m_fd, fd, &at, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // sendfile has moved at past the pieces already sent and size has shrunk with them, so the
        // fallback goes on from there.
        if (n < 0 && (errno == EINVAL || errno == ENOSYS)) // no sendfile between these two files
            return Sink::WriteFrom(fd, static_cast<std::uint64_t>(at), size);
        if (n == 0)
            return STG_E_READFAULT;
        if (n < 0) {
            m_error = errno;
            return StatusFromErrno(m_error, STG_E_WRITEFAULT);
        }
        size -= static_cast<std::uint64_t>(n);
        m_written += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

StorageStatus FileSink::Flush()
{
    StorageStatus s = WriteOut(m_buffer.data(), m_buffer.size());
    // The buffer is emptied even when writing failed, so a failed flush cannot be repeated.
    m_buffer.clear();
    return s;
}

StorageStatus FileSink::WriteOut(const std::uint8_t* data, std::size_t size)
{
    // A write may take fewer bytes than offered; the loop goes on behind them, and size 0 does not
    // reach the hook.
    while (size > 0) {
        std::size_t chunk = std::min<std::size_t>(size, kSinkBuffer);
        if (m_hook && !m_hook(m_written))
            return STG_E_MEDIUMFULL;
        ssize_t n = ::write(m_fd, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            m_error = n < 0 ? errno : ENOSPC;
            return StatusFromErrno(m_error, STG_E_WRITEFAULT);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        m_written += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

// The caller chooses the status for errors not listed here; the write paths pass STG_E_WRITEFAULT.
StorageStatus StatusFromErrno(int err, StorageStatus otherwise)
{
    switch (err) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EROFS:
        return STG_E_DISKISWRITEPROTECTED;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case ENAMETOOLONG:
        return STG_E_INVALIDNAME;
    case EWOULDBLOCK:
        return STG_E_LOCKVIOLATION;
    default:
        return otherwise;
    }
}

// Gives words where the status alone says too little, and an empty string where there is nothing
// to add. err is a parameter because the statx call below may overwrite errno.
std::string CauseFromErrno(int err, int folderFd, const std::string& name)
{
    switch (err) {
    case EFBIG:
        return std::strerror(EFBIG); // as a print to a PDF file says it
    case EPERM: {
        struct statx attributes {};
        constexpr std::uint64_t kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
        // The mask says which attributes the file system reports at all, so an unsupported bit is
        // not taken as set. A link is examined itself, not its target, and a failing statx yields
        // no cause.
        if (!name.empty() &&
            ::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &attributes) == 0 &&
            (attributes.stx_attributes & attributes.stx_attributes_mask & kUnchangeable) != 0)
            return "it is marked immutable or append-only, so it cannot be changed";
        return {};
    }
    case ELOOP:
        return "its path has too many levels of links";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case EWOULDBLOCK:
        return kHeldByAnotherProgram;
    default:
        return {};
    }
}

} // namespace platform::compound
