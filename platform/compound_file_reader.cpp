/*
 * Turns the raw bytes of a compound file into a tree of nodes and reports failures as status
 * codes. A single Reader does the work in a fixed order: header, FAT, directory, mini stream, then
 * the tree, each step using tables the earlier ones filled. Sector chains are marked in shared
 * used maps as they are followed, so a loop or an overlap ends the read instead of repeating it.
 * Stream contents are not loaded: each stream becomes a list of byte ranges in the source. Broken
 * input is thrown as Corrupt from wherever it is found and becomes a status in ReadCompoundFile.
 */
#include "platform/compound_file_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/compound_file_format.h"
#include "platform/compound_file_name.h"

namespace platform::compound {

namespace {

struct Corrupt {
    std::string what;
};

[[noreturn]] void Fail(std::string what)
{
    throw Corrupt{std::move(what)};
}

std::string Quoted(const std::u16string& name)
{
    return "\"" + ElementNameFromUtf16(name) + "\"";
}

class Reader {
public:
    explicit Reader(const std::shared_ptr<const Source>& source) : m_sourcePtr(source), m_source(*source) {}

    std::shared_ptr<Node> Read()
    {
        ReadHeader();
        ReadFat();
        ReadDirectory();
        ReadMiniStream();
        return BuildTree();
    }

private:
    std::uint64_t SectorOffset(std::uint32_t sector) const
    {
        // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 5 at 6 * 512
        // = 3072. Widening before the addition and shift keeps large sector numbers from wrapping
        // in 32 bits.
        return (static_cast<std::uint64_t>(sector) + 1) << m_shift;
    }

    // The first test keeps the marker values above kMaxRegSect from passing as sectors when the
    // source is huge. A sector that passes may still be cut short by the end of the file.
    bool IsSector(std::uint32_t sector) const { return sector <= kMaxRegSect && sector < m_sectorCount; }

    void ReadSector(std::uint32_t sector, std::uint8_t* buffer, const char* what)
    {
        if (!m_source.ReadAt(SectorOffset(sector), buffer, m_sectorSize))
            Fail(std::string("the file ends inside the ") + what);
    }

    // The sector must have passed IsSector, because m_used is indexed here without a check.
    void Claim(std::uint32_t sector, const char* what)
    {
        if (m_used[sector])
            Fail(std::string("the ") + what +
                 " runs into a sector that is already in use (a cyclic or shared chain)");
        m_used[sector] = true;
    }

    void ReadHeader()
    {
        std::uint8_t h[kHeaderSize];
        std::uint64_t size = m_source.Size();
        std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize));
        if (!m_source.ReadAt(0, h, have))
            Fail("the file cannot be read");
        // Tested before the other header fields, so that a foreign file is told apart from a
        // damaged compound file through m_notCompound. Only the bytes actually read are compared;
        // the rest of h is uninitialised when the file is short.
        if (!HasCompoundFileSignature(h, have)) {
            m_notCompound = true;
            Fail("not a compound file");
        }
        if (have < kHeaderSize)
            Fail("the file ends inside the header");
        if (Le16(h + 0x1C) != 0xFFFE)
            Fail("wrong byte order mark");
        std::uint16_t major = Le16(h + 0x1A);
        m_shift = Le16(h + 0x1E);
        // The shift has to be checked before it is used below: a larger value from the file could
        // shift by more than the width of the type.
        if (major != 3 || m_shift != kSectorShift)
            Fail("unsupported version or sector size (version 3 with 512-byte sectors is read)");
        if (Le16(h + 0x20) != kMiniSectorShift)
            Fail("unsupported mini sector size");
        if (Le32(h + 0x38) != kMiniStreamCutoff)
            Fail("unsupported mini stream cutoff");
        m_sectorSize = 1u << m_shift;
        if (size < m_sectorSize)
            Fail("the file ends inside the header");
        // Rounds up, so a last sector that is only partly present still counts: 1536 bytes give 2
        // sectors, 1537 give 3. The size check above keeps the subtraction from wrapping.
        m_sectorCount = (size - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
        m_used.assign(static_cast<std::size_t>(m_sectorCount), false);
        m_fatSectors = Le32(h + 0x2C);
        m_firstDirSector = Le32(h + 0x30);
        m_firstMiniFatSector = Le32(h + 0x3C);
        m_miniFatSectors = Le32(h + 0x40);
        m_firstDifatSector = Le32(h + 0x44);
        m_difatSectors = Le32(h + 0x48);
        // The counts are limited before they size anything. ReadFat allocates one sector's worth
        // of memory per FAT sector, so this bound ties that allocation to the size of the file.
        if (m_fatSectors > m_sectorCount)
            Fail("the FAT sector count exceeds the file");
        if (m_difatSectors > m_sectorCount)
            Fail("the DIFAT sector count exceeds the file");
        if (m_miniFatSectors > m_sectorCount)
            Fail("the mini FAT sector count exceeds the file");
        for (int i = 0; i < kHeaderDifatEntries; ++i)
            m_headerDifat[i] = Le32(h + 0x4C + 4 * i);
    }

    void ReadFat()
    {
        std::vector<std::uint32_t> fatSectors;
        fatSectors.reserve(m_fatSectors);
        // The header lists the first FAT sectors; the DIFAT sectors are needed only for those that
        // do not fit. With 109 header entries and 200 FAT sectors, the loop below fetches the
        // other 91.
        for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < m_fatSectors; ++i)
            fatSectors.push_back(m_headerDifat[i]);
        std::vector<std::uint8_t> buffer(m_sectorSize);
        std::uint32_t perSector = m_sectorSize / 4;
        std::uint32_t difat = m_firstDifatSector;
        std::uint32_t difatRead = 0;
        while (fatSectors.size() < m_fatSectors) {
            if (!IsSector(difat))
                Fail("the DIFAT ends before it lists every FAT sector");
            if (++difatRead > m_difatSectors)
                Fail("the DIFAT is longer than its sector count");
            Claim(difat, "DIFAT");
            ReadSector(difat, buffer.data(), "DIFAT");
            // A 512-byte DIFAT sector holds 128 numbers: 127 FAT sector indexes and, in the last
            // slot, the number of the next DIFAT sector. Hence the loop stops one short of
            // perSector.
            for (std::uint32_t i = 0; i + 1 < perSector && fatSectors.size() < m_fatSectors; ++i)
                fatSectors.push_back(Le32(buffer.data() + 4 * i));
            difat = Le32(buffer.data() + 4 * (perSector - 1));
        }
        m_fat.resize(static_cast<std::size_t>(m_fatSectors) * perSector);
        for (std::size_t i = 0; i < fatSectors.size(); ++i) {
            std::uint32_t sector = fatSectors[i];
            if (!IsSector(sector))
                Fail("a FAT sector index lies past the end of the file");
            Claim(sector, "FAT");
            ReadSector(sector, buffer.data(), "FAT");
            // The FAT sectors are laid end to end in the order they are listed, so m_fat can be
            // indexed by sector number: entry 300 comes from slot 44 of the third FAT sector, as 2
            // * 128 + 44 = 300.
            for (std::uint32_t k = 0; k < perSector; ++k)
                m_fat[i * perSector + k] = Le32(buffer.data() + 4 * k);
        }
    }

    // Follows a FAT chain from start, claiming every sector. With a needed count the chain must hold
    // that many sectors (it may go on); without one it is followed to its end.
    std::vector<std::uint32_t> Chain(std::uint32_t start, std::uint64_t needed, bool toEnd,
                                     const std::string& what)
    {
        std::vector<std::uint32_t> chain;
        // Refused up front, as a chain cannot claim more distinct sectors than the file has.
        if (!toEnd && needed > m_sectorCount)
            Fail(what + " is longer than the file");
        std::uint32_t sector = start;
        // Both forms end, because each pass claims a sector not used before. When a count is
        // given, sectors after the last one needed stay unclaimed.
        while (toEnd ? sector != kEndOfChain : chain.size() < needed) {
            // A sector needs both a place in the file and a FAT entry, since its entry is read
            // below to find the next one. The cases inside only choose the message: an end or free
            // marker means the chain is too short, while a number the FAT covers but the file does
            // not means the file was cut off.
            if (!IsSector(sector) || sector >= m_fat.size()) {
                if (sector == kEndOfChain || sector == kFreeSect)
                    Fail(what + " is longer than its sector chain");
                if (sector < m_fat.size() && sector <= kMaxRegSect)
                    Fail("the file ends inside " + what);
                Fail(what + " has a sector index past the end of the file");
            }
            if (m_used[sector])
                Fail(what + " runs into a sector that is already in use (a cyclic or shared chain)");
            m_used[sector] = true;
            chain.push_back(sector);
            sector = m_fat[sector];
        }
        return chain;
    }

    void ReadDirectory()
    {
        auto chain = Chain(m_firstDirSector, 0, true, "the directory");
        if (chain.empty())
            Fail("the directory is empty");
        m_directory.resize(chain.size() * static_cast<std::size_t>(m_sectorSize));
        for (std::size_t i = 0; i < chain.size(); ++i)
            ReadSector(chain[i], m_directory.data() + i * m_sectorSize, "directory");
        // An entry takes 128 bytes, so a directory of 3 sectors has 12 entries. The chain is not
        // empty here, which guarantees that entry 0 exists.
        m_entryCount = static_cast<std::uint32_t>(m_directory.size() / kDirEntrySize);
        const std::uint8_t* root = Entry(0);
        if (root[0x42] != kTypeRoot)
            Fail("the first directory entry is not the root");
    }

    // The index is not checked, so callers compare it with m_entryCount first or use 0. The
    // pointer leads into m_directory and stays valid because that vector is not resized after
    // ReadDirectory.
    const std::uint8_t* Entry(std::uint32_t index) const
    {
        return m_directory.data() + index * kDirEntrySize;
    }

    std::uint64_t EntrySize(const std::uint8_t* e) const
    {
        // Version 3 files keep the size in 32 bits; older writers left garbage in the high half.
        return Le32(e + 0x78);
    }

    // The root entry's own start and size describe the mini stream, the ordinary sector chain in
    // which small streams are packed.
    void ReadMiniStream()
    {
        const std::uint8_t* root = Entry(0);
        m_miniStreamSize = EntrySize(root);
        std::uint64_t sectors = (m_miniStreamSize + m_sectorSize - 1) / m_sectorSize;
        if (m_miniStreamSize > 0)
            m_miniChain = Chain(Le32(root + 0x74), sectors, false, "the mini stream");
        // Whether the file holds the mini stream's bytes is checked per stream (StreamContent).
        m_miniSectorCount = m_miniStreamSize / kMiniSectorSize;
        m_miniUsed.assign(static_cast<std::size_t>(m_miniSectorCount), false);
        // If this is skipped, m_miniFat stays empty and a small stream that is not empty is
        // refused in StreamContent.
        if (m_firstMiniFatSector != kEndOfChain && m_miniSectorCount > 0) {
            auto chain = Chain(m_firstMiniFatSector, 0, true, "the mini FAT");
            std::vector<std::uint8_t> buffer(m_sectorSize);
            m_miniFat.reserve(chain.size() * (m_sectorSize / 4));
            for (std::uint32_t s : chain) {
                ReadSector(s, buffer.data(), "mini FAT");
                for (std::uint32_t k = 0; k < m_sectorSize / 4; ++k)
                    m_miniFat.push_back(Le32(buffer.data() + 4 * k));
            }
        }
    }

    // Joins a range to the previous one when they touch, so a stream in sectors 5, 6 and 7 becomes
    // one extent of 1536 bytes at offset 3072 instead of three. Ranges must be added in stream
    // order.
    void AddExtent(std::vector<Extent>& extents, std::uint64_t offset, std::uint64_t length)
    {
        if (!extents.empty() && extents.back().offset + extents.back().length == offset)
            extents.back().length += length;
        else
            extents.push_back({offset, length});
    }

    // Finds where a stream's bytes lie without reading them. It marks the sectors it passes, so it
    // may run only once per stream entry; a second run would report the stream as shared.
    std::shared_ptr<Content> StreamContent(const std::uint8_t* e, const std::u16string& name)
    {
        std::uint64_t size = EntrySize(e);
        std::uint32_t start = Le32(e + 0x74);
        std::vector<Extent> extents;
        std::string what = "the stream " + Quoted(name);
        // An empty stream returns before its start sector is looked at, so that field may hold
        // anything.
        if (size == 0)
            return std::make_shared<Content>();
        if (size < kMiniStreamCutoff) {
            std::uint64_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
            std::uint64_t left = size;
            std::uint32_t mini = start;
            for (std::uint64_t i = 0; i < needed; ++i) {
                // The first bound protects m_miniUsed and the m_miniChain lookup, the second the
                // read of the next link. End and free markers are larger than both bounds and so
                // arrive here too.
                if (mini >= m_miniSectorCount || mini >= m_miniFat.size()) {
                    if (mini == kEndOfChain || mini == kFreeSect)
                        Fail(what + " is longer than its sector chain");
                    Fail(what + " has a mini sector index past the end of the mini stream");
                }
                if (m_miniUsed[mini])
                    Fail(what + " runs into a mini sector that is already in use (a cyclic or shared chain)");
                m_miniUsed[mini] = true;
                std::uint64_t at = std::uint64_t(mini) * kMiniSectorSize;
                // Goes from mini sector to file position in two steps. Mini sector 9 starts at
                // byte 576 of the mini stream, which is byte 64 of its second sector; if
                // m_miniChain[1] is 5, the result is 3072 + 64 = 3136.
                std::uint64_t offset = SectorOffset(m_miniChain[at >> m_shift]) + (at & (m_sectorSize - 1));
                // The last piece is cut to the stream's size: 100 bytes take two mini sectors, of
                // 64 and 36 bytes.
                std::uint64_t take = std::min<std::uint64_t>(left, kMiniSectorSize);
                AddExtent(extents, offset, take);
                left -= take;
                mini = m_miniFat[mini];
            }
        } else {
            std::uint64_t needed = (size + m_sectorSize - 1) / m_sectorSize;
            auto chain = Chain(start, needed, false, what);
            std::uint64_t left = size;
            for (std::uint32_t s : chain) {
                std::uint64_t take = std::min<std::uint64_t>(left, m_sectorSize);
                AddExtent(extents, SectorOffset(s), take);
                left -= take;
            }
        }
        // The sector count includes a partial last sector, so the real end of the file is compared
        // here. Only the stream's own bytes have to be present, not the padding after them.
        for (const auto& x : extents)
            if (x.offset + x.length > m_source.Size())
                Fail("the file ends inside " + what);
        return std::make_shared<Content>(m_sourcePtr, std::move(extents), size);
    }

    // The order of the links in the file is not relied on. CompoundStorage inserts new children by
    // binary search and needs this order, and sorting also puts equal names side by side, so
    // comparing neighbours finds duplicates.
    static void SortChildren(Node& storage)
    {
        std::sort(storage.children.begin(), storage.children.end(),
                  [](const auto& a, const auto& b) { return CompareElementNames(a->name, b->name) < 0; });
        for (std::size_t i = 1; i < storage.children.size(); ++i)
            if (ElementNamesEqual(storage.children[i - 1]->name, storage.children[i]->name))
                Fail("two elements of one storage have the name " + Quoted(storage.children[i]->name));
    }

    void ReadEntryHeader(const std::uint8_t* e, Node& node)
    {
        std::uint16_t nameBytes = Le16(e + 0x40);
        if (nameBytes > 64 || nameBytes % 2 != 0)
            Fail("a directory entry has a bad name length");
        std::u16string name;
        // The stored length is in bytes and includes the terminating zero: 22 bytes are 11 units,
        // of which 10 are read. A length of 0 or 2 gives an empty name, which BuildTree accepts
        // only for the root.
        for (int i = 0; i + 1 < nameBytes / 2; ++i) {
            char16_t c = static_cast<char16_t>(Le16(e + 2 * i));
            if (c == 0)
                break;
            name.push_back(c);
        }
        node.name = std::move(name);
        node.clsid = ClassId::FromBytes(e + 0x50);
        node.stateBits = Le32(e + 0x60);
        node.created = Le64(e + 0x64);
        node.modified = Le64(e + 0x6C);
    }

    // Walks the directory with its own stack instead of recursion, so a long run of sibling links
    // cannot exhaust the call stack.
    std::shared_ptr<Node> BuildTree()
    {
        auto root = std::make_shared<Node>();
        root->isRoot = true;
        root->isStorage = true;
        ReadEntryHeader(Entry(0), *root);

        struct Item {
            std::uint32_t index;
            Node* parent;
            int depth;
        };
        std::vector<bool> visited(m_entryCount, false);
        // The root counts as visited from the start, so a link back to entry 0 is refused like any
        // other repeat. Each entry is expanded at most once, which bounds the walk.
        visited[0] = true;
        std::vector<Item> stack{{Le32(Entry(0) + 0x4C), root.get(), 1}};
        std::vector<Node*> storages{root.get()};
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            if (item.index == kNoStream)
                continue;
            if (item.index >= m_entryCount)
                Fail("a directory link points past the end of the directory");
            if (visited[item.index])
                Fail("the directory's links form a cycle");
            visited[item.index] = true;
            const std::uint8_t* e = Entry(item.index);
            std::uint8_t type = e[0x42];
            if (type != kTypeStorage && type != kTypeStream)
                Fail("a directory link points to an entry that is not a storage or stream");
            auto node = std::make_shared<Node>();
            node->isStorage = type == kTypeStorage;
            ReadEntryHeader(e, *node);
            if (node->name.empty())
                Fail("an element has an empty name");
            // Both sibling links lead to elements of the same storage, so they keep the parent and
            // depth; only the child link below goes one level down.
            stack.push_back({Le32(e + 0x44), item.parent, item.depth});
            stack.push_back({Le32(e + 0x48), item.parent, item.depth});
            if (node->isStorage) {
                if (item.depth >= kMaxStorageDepth)
                    Fail("storages are nested too deeply");
                // The raw pointer stays valid after node is moved into its parent's list, because
                // the move passes on ownership and leaves the Node where it is.
                stack.push_back({Le32(e + 0x4C), node.get(), item.depth + 1});
                storages.push_back(node.get());
            } else {
                node->content = StreamContent(e, node->name);
            }
            item.parent->children.push_back(std::move(node));
        }
        // Sorting waits until the walk is over, since a storage's children arrive mixed with those
        // of other storages.
        for (Node* storage : storages)
            SortChildren(*storage);
        return root;
    }

public:
    // Public because ReadCompoundFile reads it after Read has thrown.
    bool m_notCompound = false;

private:
    // Handed to each non-empty Content, so the source outlives the Reader for as long as a stream
    // refers to it.
    std::shared_ptr<const Source> m_sourcePtr;
    const Source& m_source;
    std::uint32_t m_shift = 9;
    std::uint32_t m_sectorSize = 512;
    std::uint64_t m_sectorCount = 0;
    std::uint32_t m_fatSectors = 0, m_firstDirSector = 0, m_firstMiniFatSector = 0, m_miniFatSectors = 0;
    std::uint32_t m_firstDifatSector = 0, m_difatSectors = 0;
    std::uint32_t m_headerDifat[kHeaderDifatEntries] = {};
    std::vector<std::uint32_t> m_fat;
    // One flag per sector, shared by the DIFAT, FAT, directory, mini stream, mini FAT and large
    // streams, so an overlap between two of them is found as well as a loop in one.
    std::vector<bool> m_used;
    std::vector<std::uint8_t> m_directory;
    std::uint32_t m_entryCount = 0;
    std::uint64_t m_miniStreamSize = 0;
    std::vector<std::uint32_t> m_miniChain;
    std::uint64_t m_miniSectorCount = 0;
    std::vector<std::uint32_t> m_miniFat;
    // The same kind of map for mini sectors, which are numbered separately from sectors.
    std::vector<bool> m_miniUsed;
};

} // namespace

bool HasCompoundFileSignature(const std::uint8_t* bytes, std::size_t size)
{
    // The size is tested first, so a buffer shorter than the signature is not read past its end.
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

// On failure *root keeps its earlier value, and on success *error is left untouched. The source
// must not be null, while error may be.
StorageStatus ReadCompoundFile(const std::shared_ptr<const Source>& source, std::shared_ptr<Node>* root,
                               std::string* error)
{
    // Declared outside the try block so that the handler can still ask it for m_notCompound.
    Reader reader(source);
    try {
        *root = reader.Read();
        return S_OK;
    } catch (const Corrupt& c) {
        if (error)
            *error = c.what;
        return reader.m_notCompound ? STG_E_FILEALREADYEXISTS : STG_E_DOCFILECORRUPT;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "out of memory";
        return STG_E_INSUFFICIENTMEMORY;
    }
}

} // namespace platform::compound
