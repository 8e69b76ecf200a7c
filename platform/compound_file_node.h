// The in-memory model behind compound-file storages and streams: a tree of element nodes whose
// stream bytes are either held in memory or read on demand from the file they were opened from.
// Used by the reader, the writer and the storage and stream objects; callers use compound_file.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/compound_file_class_id.h"
#include "platform/compound_file_status.h"

namespace platform::compound {

// Bytes a compound file was opened from.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly size bytes at offset; false when they are not all there or the read fails.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
};

// An open file; the descriptor is closed with the object.
class FileSource : public Source {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t Size() const override { return m_size; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override;

private:
    int m_fd;
    std::uint64_t m_size;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override;

private:
    std::vector<std::uint8_t> m_bytes;
};

// A run of a stream's bytes that lies contiguously in the source.
struct Extent {
    std::uint64_t offset; // in the source
    std::uint64_t length;
};

// Stream bytes held in memory, in blocks of 4 KiB, 8 KiB, ... up to 512 KiB: a small stream wastes
// little, and a large one grows without moving what it holds. The first block starts at the size the
// bytes need (64 bytes at least, a power of two) and is moved into one twice as large as they grow,
// up to its 4 KiB: a project holds many streams of a few hundred bytes. The bytes past those blocks (about
// 1 MiB on) are kept in an anonymous memory file (memfd) and moved with pread, pwrite and sendfile: the
// kernel copies them through pages it has mapped already, where every fresh page mapped into the
// process costs a fault of its own. Where no such file can be made (or 128 are open already), they
// go on in blocks of 1 MiB.
class ByteBlocks {
public:
    ByteBlocks() = default;
    ~ByteBlocks();
    ByteBlocks(const ByteBlocks&) = delete;
    ByteBlocks& operator=(const ByteBlocks&) = delete;

    std::uint64_t Size() const { return m_size; }
    // Within Size(); false when the memory file fails to give the bytes back.
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const;
    // Writes at offset; a gap after the old end reads as zeros. May throw std::bad_alloc.
    void Write(std::uint64_t offset, const void* data, std::size_t size);
    void Resize(std::uint64_t size);
    // Calls bytes(pointer, length) for the bytes in memory and file(descriptor, offset, length) for
    // those in the memory file, in the order of the stream, one contiguous run at a time; stops at
    // the first call that returns false. False when one did.
    template <class Bytes, class File> bool ForEachRun(Bytes bytes, File file) const
    {
        for (std::size_t i = 0; i < m_blocks.size() && BlockStart(i) < m_size; ++i) {
            std::uint64_t length = std::min<std::uint64_t>(BlockCapacity(i), m_size - BlockStart(i));
            if (!bytes(m_blocks[i].get(), static_cast<std::size_t>(length)))
                return false;
        }
        if (m_file >= 0 && m_size > kFileFrom)
            return file(m_file, std::uint64_t(0), m_size - kFileFrom);
        return true;
    }

private:
    static constexpr int kMemoryBlocks = 8;                          // 4 KiB ... 512 KiB
    static constexpr std::uint64_t kFileFrom = (4096u << 8) - 4096u; // what they hold together

    static std::size_t BlockCapacity(std::size_t index);
    static std::uint64_t BlockStart(std::size_t index);
    static std::size_t BlockOf(std::uint64_t offset);
    void Reserve(std::uint64_t size);
    void GrowFirst(std::uint64_t size);
    void Copy(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    void Zero(std::uint64_t offset, std::uint64_t size);

    // The largest blocks are mapped with their pages in place (one call instead of a fault per page).
    struct BlockDeleter {
        std::size_t capacity;
        void operator()(std::uint8_t* block) const;
    };
    using Block = std::unique_ptr<std::uint8_t[], BlockDeleter>;
    static Block NewBlock(std::size_t capacity);

    static std::uint64_t FileLength(std::uint64_t size) { return size > kFileFrom ? size - kFileFrom : 0; }
    bool UseFile();
    void WriteFile(std::uint64_t at, const std::uint8_t* data, std::size_t size);
    bool ReadFile(std::uint64_t at, std::uint8_t* buffer, std::size_t size) const;

    std::vector<Block> m_blocks;
    std::uint64_t m_size = 0;
    std::size_t m_firstCapacity = 0; // of the first block while there is one
    // The memory file of the bytes from kFileFrom on (-1: none); its length is always that of the
    // stream's bytes from kFileFrom, so what lies past the end reads as zeros.
    int m_file = -1;
    bool m_fileTried = false;
};

// The bytes of one stream. Shared between snapshots; a writer copies it first (see Node::Writable).
class Content {
public:
    Content() = default; // empty, in memory
    Content(std::shared_ptr<const Source> source, std::vector<Extent> extents, std::uint64_t size);

    std::uint64_t Size() const { return m_inMemory ? m_blocks.Size() : m_size; }
    bool InMemory() const { return m_inMemory; }
    // Copies up to size bytes from offset; returns the count or STG_E_READFAULT.
    StorageStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* read) const;

    // Memory form only.
    ByteBlocks& Blocks() { return m_blocks; }
    const ByteBlocks& Blocks() const { return m_blocks; }

private:
    bool m_inMemory = true;
    ByteBlocks m_blocks;
    std::shared_ptr<const Source> m_source;
    std::vector<Extent> m_extents;
    std::vector<std::uint64_t> m_starts; // stream offset of each extent
    std::uint64_t m_size = 0;
};

// The empty contents that elements share until they are written; never changed.
std::shared_ptr<Content> EmptyContent();

// One element: the root, a storage or a stream.
struct Node {
    std::u16string name;
    bool isStorage = false;
    bool isRoot = false;
    ClassId clsid;
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0;                   // FILETIME
    std::uint64_t modified = 0;                  // FILETIME
    std::vector<std::shared_ptr<Node>> children; // storages
    // Streams. Until the first write every element shares one empty block of contents (Writable gives
    // a stream its own), so storages and unwritten streams allocate none.
    std::shared_ptr<Content> content = EmptyContent();

    bool open = false;     // an open storage or stream object refers to this element
    bool reverted = false; // a revert dropped this element; objects on it fail with STG_E_REVERTED

    // A copy of the subtree that shares stream bytes (copied on the next write) and is not open.
    std::shared_ptr<Node> Clone() const;
    // The child of that name, or null.
    std::shared_ptr<Node> Find(std::u16string_view childName) const;
    void Remove(const Node* child);
    // The stream bytes, made private to this element and held in memory.
    StorageStatus Writable(Content** out);
    // Marks every element below this one as reverted.
    void MarkDescendantsReverted();
};

// What the root storage of a file keeps besides its tree.
struct RootState {
    std::string path;                     // empty: the file lives in memory
    std::shared_ptr<const Source> source; // the bytes last opened or committed
    std::shared_ptr<Node> committed;      // the tree as last opened or committed
    std::function<bool(std::uint64_t)> writeHook;
    bool transacted = true;
    bool deleteOnRelease = false;
    // Sharing: the advisory lock (LOCK_SH or LOCK_EX, 0 for none) held on the file while it is open.
    int lock = 0;
    int replacedFd = -1;    // a file that a new root replaces at its first commit, locked until then
    bool followLink = true; // a commit replaces what a link at path leads to (not for a file made new)
    // The folder the file was opened or made in, by its descriptor, and the file's name there: every
    // commit looks the name up again through it (-1: path itself, from the current folder).
    int folderFd = -1;
    std::string name;
    // The file that was opened (or last written): a commit replaces that file and no other.
    bool identityKnown = false;
    std::uint64_t device = 0, inode = 0;
    // Whether that file's owner, group, mode and list go to the new file (not where it was another
    // user's file found at a name the user chose for a new file).
    bool keepsOldAttributes = true;
    // Why the last commit failed where its status alone does not say it (empty otherwise).
    std::string failure;

    RootState() = default;
    RootState(const RootState&) = delete;
    RootState& operator=(const RootState&) = delete;
    ~RootState();
};

// Takes the advisory lock op (LOCK_SH, LOCK_EX; 0 takes none) on fd without waiting.
bool LockFile(int fd, int op);
// The lock a root opened with mode holds: writers and exclusive openers LOCK_EX, readers that deny
// writers LOCK_SH, readers that deny nothing none.
int LockForMode(std::uint32_t mode);

} // namespace platform::compound
