/*
 * Implements the element tree and the bytes beneath it. A Node points to a Content, which reads
 * either from a Source through extents or from ByteBlocks in memory. Clone shares contents between
 * trees, and Node::Writable gives a node its own in-memory copy before a write, so other trees
 * keep the old bytes. In ByteBlocks, Reserve has to run before Copy or Zero, and m_size moves
 * last. Failed allocations and memory-file writes surface there as std::bad_alloc, failed reads as
 * false; Content::ReadAt and Node::Writable turn what they meet into status codes.
 */
#include "platform/compound_file_node.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/compound_file_name.h"

namespace platform::compound {

RootState::~RootState()
{
    // A flock lock belongs to the open file, so closing its last descriptor also releases a lock
    // taken through it.
    if (replacedFd >= 0)
        ::close(replacedFd);
    if (folderFd >= 0)
        ::close(folderFd);
}

bool LockFile(int fd, int op)
{
    if (op == 0)
        return true;
    // With LOCK_NB a lock held elsewhere fails at once instead of waiting; only a call interrupted
    // by a signal is repeated.
    while (::flock(fd, op | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

int LockForMode(std::uint32_t mode)
{
    std::uint32_t share = mode & 0x70u;
    // This test comes first, so a writer gets LOCK_EX whatever it shares; deny-write leads to
    // LOCK_SH only for a reader.
    if ((mode & 3u) != STGM_READ || share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ)
        return LOCK_EX;
    return share == STGM_SHARE_DENY_WRITE ? LOCK_SH : 0;
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    // The second test subtracts instead of adding, since offset + size could wrap around; the
    // first keeps that subtraction from going below zero.
    if (offset > m_size || size > m_size - offset)
        return false;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(m_fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file now ends before the size noted at opening. It has to count as a
        // failure, or the loop would never finish.
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool MemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(buffer, m_bytes.data() + offset, size);
    return true;
}

namespace {
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 1 << 20;
constexpr int kGrowingBlocks = 9;                                           // 4 KiB ... 1 MiB
// 2 MiB less 4 KiB, that is 2,093,056 bytes; the blocks of constant size begin at this offset.
constexpr std::uint64_t kGrowingBytes = (kLargestBlock << 1) - kFirstBlock; // what they hold together
} // namespace

std::size_t ByteBlocks::BlockCapacity(std::size_t index)
{
    return index < kGrowingBlocks ? kFirstBlock << index : kLargestBlock;
}

std::uint64_t ByteBlocks::BlockStart(std::size_t index)
{
    // Each block is twice the one before, so the starts run 0, 4096, 12288, 28672: the sum of all
    // earlier capacities.
    if (index < kGrowingBlocks)
        return (std::uint64_t(kFirstBlock) << index) - kFirstBlock;
    return kGrowingBytes + std::uint64_t(index - kGrowingBlocks) * kLargestBlock;
}

std::size_t ByteBlocks::BlockOf(std::uint64_t offset)
{
    if (offset >= kGrowingBytes)
        return kGrowingBlocks + static_cast<std::size_t>((offset - kGrowingBytes) / kLargestBlock);
    std::size_t index = 0;
    // For offset 5000, block 1 starts at 4096 and block 2 at 12288, so the answer is 1. The loop
    // ends by index 8, because block 9 starts at kGrowingBytes and larger offsets were handled
    // above.
    while (BlockStart(index + 1) <= offset)
        ++index;
    return index;
}

void ByteBlocks::BlockDeleter::operator()(std::uint8_t* block) const
{
    // The capacity is the only record of how a block was obtained, so this test must match the one
    // in NewBlock.
    if (capacity == kLargestBlock)
        ::munmap(block, capacity);
    else
        delete[] block;
}

ByteBlocks::Block ByteBlocks::NewBlock(std::size_t capacity)
{
    if (capacity == kLargestBlock) {
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return Block(static_cast<std::uint8_t*>(p), BlockDeleter{capacity});
    }
    // These bytes start out unset; Write and Resize zero any gap before m_size comes to cover it.
    return Block(new std::uint8_t[capacity], BlockDeleter{capacity});
}

namespace {
// Memory files open at once: each holds a descriptor, and the process needs its descriptors for
// files; streams past this many keep their bytes in blocks.
constexpr int kMaxMemoryFiles = 128;
std::atomic<int> g_memoryFiles{0};
} // namespace

ByteBlocks::~ByteBlocks()
{
    if (m_file >= 0) {
        ::close(m_file);
        --g_memoryFiles;
    }
}

bool ByteBlocks::UseFile()
{
    // One attempt decides for good. If a later one succeeded, bytes from kFileFrom on could
    // already lie in blocks, while Read and Copy would look for them in the file.
    if (!m_fileTried) {
        m_fileTried = true;
        // Counting before testing keeps two threads from both taking the last place; the place is
        // given back below when no file results.
        if (++g_memoryFiles <= kMaxMemoryFiles)
            m_file = ::memfd_create("compound-stream", MFD_CLOEXEC);
        if (m_file < 0)
            --g_memoryFiles;
    }
    return m_file >= 0;
}

// Here at counts from the start of the memory file, which is kFileFrom in the stream.
void ByteBlocks::WriteFile(std::uint64_t at, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(m_file, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What went past the end is dropped again: past the stream's bytes the file stays empty.
            (void)::ftruncate(m_file, static_cast<off_t>(FileLength(m_size)));
            throw std::bad_alloc();
        }
        data += n;
        at += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

bool ByteBlocks::ReadFile(std::uint64_t at, std::uint8_t* buffer, std::size_t size) const
{
    while (size > 0) {
        const ssize_t n = ::pread(m_file, buffer, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        at += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ByteBlocks::GrowFirst(std::uint64_t size)
{
    // Rounds up to a power of two between 64 and 4096: 10 bytes get 64, 300 get 512, and 5000 get
    // the full 4096.
    const std::size_t capacity =
        size >= kFirstBlock ? kFirstBlock
                            : std::max<std::size_t>(64, std::bit_ceil(static_cast<std::size_t>(size)));
    Block block = NewBlock(capacity);
    if (!m_blocks.empty()) {
        // Only the first block is there, and the bytes all lie in it.
        std::memcpy(block.get(), m_blocks[0].get(), static_cast<std::size_t>(m_size));
        m_blocks[0] = std::move(block);
    } else {
        m_blocks.reserve(1);
        m_blocks.push_back(std::move(block));
    }
    m_firstCapacity = capacity;
}

void ByteBlocks::Reserve(std::uint64_t size)
{
    // The first block must reach its full 4 KiB before a second is added, because BlockStart puts
    // block 1 at 4096 regardless. Reserve(5000) thus grows block 0 to 4096 and then adds one of 8
    // KiB, which reaches 12288.
    if (size > 0 && (m_blocks.empty() || m_firstCapacity < kFirstBlock) && size > m_firstCapacity)
        GrowFirst(size);
    // The start of the block after the last one is also the total capacity so far.
    while (BlockStart(m_blocks.size()) < size) {
        // Eight blocks end at 1,044,480 bytes, which is kFileFrom, so the memory file takes over
        // without a gap or an overlap.
        if (m_blocks.size() >= kMemoryBlocks && UseFile())
            return; // the memory file grows as it is written
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(NewBlock(BlockCapacity(m_blocks.size())));
    }
}

bool ByteBlocks::Read(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    // A range across the border is split, with the file part read first. At offset 1,044,000 a
    // read of 1,000 bytes takes 520 from the file and leaves 480 for the blocks.
    if (m_file >= 0 && offset + size > kFileFrom) {
        const std::uint64_t from = std::max(offset, kFileFrom);
        const auto inBlocks = static_cast<std::size_t>(from - offset);
        if (!ReadFile(from - kFileFrom, out + inBlocks, size - inBlocks))
            return false;
        size = inBlocks;
    }
    for (std::size_t i = size > 0 ? BlockOf(offset) : 0; size > 0; ++i) {
        std::uint64_t within = offset - BlockStart(i);
        // BlockCapacity gives 4096 for block 0 even while it is smaller. That holds because the
        // range must lie within Size(), which the real block covers.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, BlockCapacity(i) - within));
        std::memcpy(out, m_blocks[i].get() + within, take);
        out += take;
        offset += take;
        size -= take;
    }
    return true;
}

// Serves Write and, with null data, Zero. Reserve must have covered the range beforehand, as the
// blocks are indexed without a check.
void ByteBlocks::Copy(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    if (m_file >= 0 && offset + size > kFileFrom) {
        // Zeros there lie past the end of the memory file, which reads them as zeros: only bytes are
        // written.
        const std::uint64_t from = std::max(offset, kFileFrom);
        const auto inBlocks = static_cast<std::size_t>(from - offset);
        if (data)
            WriteFile(from - kFileFrom, data + inBlocks, size - inBlocks);
        size = inBlocks;
    }
    for (std::size_t i = size > 0 ? BlockOf(offset) : 0; size > 0; ++i) {
        std::uint64_t within = offset - BlockStart(i);
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, BlockCapacity(i) - within));
        if (data) {
            std::memcpy(m_blocks[i].get() + within, data, take);
            data += take;
        } else {
            std::memset(m_blocks[i].get() + within, 0, take);
        }
        offset += take;
        size -= take;
    }
}

void ByteBlocks::Zero(std::uint64_t offset, std::uint64_t size)
{
    Copy(offset, nullptr, static_cast<std::size_t>(size));
}

void ByteBlocks::Write(std::uint64_t offset, const void* data, std::size_t size)
{
    Reserve(offset + size);
    if (offset > m_size)
        Zero(m_size, offset - m_size);
    Copy(offset, static_cast<const std::uint8_t*>(data), size);
    // Raised only once the bytes are in place, so an exception on the way leaves the old length
    // standing.
    m_size = std::max(m_size, offset + size);
}

void ByteBlocks::Resize(std::uint64_t size)
{
    if (size > m_size) {
        Reserve(size);
        Zero(m_size, size - m_size);
        // The memory file's new bytes read as zeros.
        if (m_file >= 0 && ::ftruncate(m_file, static_cast<off_t>(FileLength(size))) != 0)
            throw std::bad_alloc();
    } else {
        // What is cut off is gone from the memory file too: a later gap reads as zeros.
        if (m_file >= 0 && ::ftruncate(m_file, static_cast<off_t>(FileLength(size))) != 0)
            throw std::bad_alloc();
        // A block that starts at or after the new end holds nothing: size 5000 keeps blocks 0 and
        // 1, size 4096 only block 0. The file was cut first, so if that throws the blocks are
        // untouched.
        while (!m_blocks.empty() && BlockStart(m_blocks.size() - 1) >= size)
            m_blocks.pop_back();
        // With no first block its capacity must read zero, or Reserve would take a later small
        // size as already covered.
        if (m_blocks.empty())
            m_firstCapacity = 0;
    }
    m_size = size;
}

Content::Content(std::shared_ptr<const Source> source, std::vector<Extent> extents, std::uint64_t size)
    : m_inMemory(false), m_source(std::move(source)), m_extents(std::move(extents)), m_size(size)
{
    // Running totals let ReadAt find an extent by binary search. Lengths 512 and 1024 give starts
    // 0 and 512, so offset 600 falls in the second extent, 88 bytes in.
    m_starts.reserve(m_extents.size());
    std::uint64_t at = 0;
    for (const auto& e : m_extents) {
        m_starts.push_back(at);
        at += e.length;
    }
}

StorageStatus Content::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* read) const
{
    *read = 0;
    std::uint64_t total = Size();
    // Reading at or past the end is a success with a count of zero; a read that crosses the end is
    // shortened below.
    if (offset >= total || size == 0)
        return S_OK;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset));
    if (m_inMemory) {
        if (!m_blocks.Read(offset, buffer, n))
            return STG_E_READFAULT;
        *read = n;
        return S_OK;
    }
    // The extent that holds offset, then onwards.
    std::size_t i = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) -
                                             m_starts.begin()) -
                    1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n && i < m_extents.size()) {
        std::uint64_t within = offset + done - m_starts[i];
        std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, m_extents[i].length - within));
        if (!m_source->ReadAt(m_extents[i].offset + within, out + done, take))
            return STG_E_READFAULT;
        done += take;
        ++i;
    }
    // Reached when the extents cover less than m_size. With no extents at all, i has wrapped to
    // the largest value and the loop did not run.
    if (done < n)
        return STG_E_READFAULT;
    *read = n;
    return S_OK;
}

std::shared_ptr<Content> EmptyContent()
{
    // The static pointer is itself an owner, so a node using this object sees a use count above
    // one and Writable copies it instead of handing it out.
    static const std::shared_ptr<Content> empty = std::make_shared<Content>();
    return empty;
}

// Copies every node below this one but only the pointer to each content. The higher use count is
// what makes the next Writable on either side take a copy. The open and reverted flags keep their
// defaults.
std::shared_ptr<Node> Node::Clone() const
{
    auto copy = std::make_shared<Node>();
    copy->name = name;
    copy->isStorage = isStorage;
    copy->isRoot = isRoot;
    copy->clsid = clsid;
    copy->stateBits = stateBits;
    copy->created = created;
    copy->modified = modified;
    copy->content = content;
    copy->children.reserve(children.size());
    for (const auto& child : children)
        copy->children.push_back(child->Clone());
    return copy;
}

std::shared_ptr<Node> Node::Find(std::u16string_view childName) const
{
    // The children are kept in name order (as the file's directory orders them). A name after the
    // last child's (a new numbered name) is told with one comparison.
    if (children.empty() || CompareElementNames(children.back()->name, childName) < 0)
        return nullptr;
    auto at = std::lower_bound(children.begin(), children.end(), childName,
                               [](const std::shared_ptr<Node>& c, std::u16string_view name) {
                                   return CompareElementNames(c->name, name) < 0;
                               });
    // The search stops at the first name not below the wanted one, which may be a different name,
    // hence the second comparison.
    if (at != children.end() && ElementNamesEqual((*at)->name, childName))
        return *at;
    return nullptr;
}

void Node::Remove(const Node* child)
{
    auto at = std::lower_bound(children.begin(), children.end(), child->name,
                               [](const std::shared_ptr<Node>& c, std::u16string_view name) {
                                   return CompareElementNames(c->name, name) < 0;
                               });
    // The name only leads to a place; the address decides. If another node is found there, for
    // example because the child's name no longer fits its position, the scan below removes it by
    // address.
    if (at != children.end() && at->get() == child) {
        children.erase(at);
        return;
    }
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [child](const std::shared_ptr<Node>& c) { return c.get() == child; }),
                   children.end());
}

StorageStatus Node::Writable(Content** out)
{
    // Contents in memory with this node as sole owner are handed out directly. A Clone made later
    // shares them again, so call this anew before writing rather than keeping the pointer.
    if (!content->InMemory() || content.use_count() > 1) {
        auto copy = std::make_shared<Content>();
        std::uint64_t size = content->Size();
        // In order, through a buffer of up to 1 MiB that each read fills before it is written out.
        try {
            // A stream of 2.5 MiB goes through in reads of 1, 1 and 0.5 MiB; an empty one skips
            // the loop.
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20));
            const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            for (std::uint64_t at = 0; at < size;) {
                std::size_t read = 0;
                StorageStatus status = content->ReadAt(at, buffer.get(), length, &read);
                if (StorageFailed(status))
                    return status;
                // Without progress before the end the loop would run forever.
                if (read == 0)
                    return STG_E_READFAULT;
                copy->Blocks().Write(at, buffer.get(), read);
                at += read;
            }
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // Replaced only after the whole copy succeeded, so each error return above leaves the node
        // with its old bytes.
        content = std::move(copy);
    }
    *out = content.get();
    return S_OK;
}

// Goes through all levels below but leaves this node's own flag alone. Objects that still hold a
// dropped node can see the flag after it has left the tree.
void Node::MarkDescendantsReverted()
{
    for (auto& child : children) {
        child->reverted = true;
        child->MarkDescendantsReverted();
    }
}

} // namespace platform::compound
