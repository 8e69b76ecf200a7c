// Writes a tree of element nodes as a complete version 3 compound file: header, FAT (with DIFAT
// sectors when it needs more than 109 sectors), mini FAT, directory (each storage's children as a
// balanced red-black tree in sibling order), the mini stream, then every large stream in one run of
// sectors. Streams below 4096 bytes go into the mini stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "platform/compound_file_node.h"

namespace platform::compound {

class Sink {
public:
    virtual ~Sink() = default;
    virtual StorageStatus Write(const void* data, std::size_t size) = 0;
    // Writes size bytes of the file fd from offset (a stream's bytes kept in a memory file); read
    // into memory and written here unless the sink can move them itself.
    virtual StorageStatus WriteFrom(int fd, std::uint64_t offset, std::uint64_t size);
};

// Where a stream's bytes went: one contiguous run at offset in the written file.
struct PlacedStream {
    Node* node;
    std::uint64_t offset;
};

StorageStatus WriteCompoundFile(Node& root, Sink& sink, std::vector<PlacedStream>* placed);

// A sink on a file descriptor with a large buffer. The hook, when set, is asked before every write
// to the descriptor with the number of bytes written so far; false fails that write like a full disk.
class FileSink : public Sink {
public:
    FileSink(int fd, std::function<bool(std::uint64_t)> hook);
    StorageStatus Write(const void* data, std::size_t size) override;
    // The file's bytes go to the descriptor within the kernel (sendfile), 1 MiB at a time.
    StorageStatus WriteFrom(int fd, std::uint64_t offset, std::uint64_t size) override;
    StorageStatus Flush();
    std::uint64_t BytesWritten() const { return m_written + m_buffer.size(); }
    // The errno of the write that failed (0: none failed, or the hook failed it).
    int Error() const { return m_error; }

private:
    StorageStatus WriteOut(const std::uint8_t* data, std::size_t size);
    int m_fd;
    std::function<bool(std::uint64_t)> m_hook;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_written = 0;
    int m_error = 0;
};

// Maps an errno value of a failed file operation to a storage status.
StorageStatus StatusFromErrno(int err, StorageStatus otherwise);
// The cause of a failed file operation (errno err) in words, where the status StatusFromErrno gives
// would name it wrongly or not at all: a file-size limit (not a full disk), a file marked immutable or
// append-only (not a denied access; said so only where the entry name in the folder folderFd is
// marked so), a loop of links (not a missing file), a part of the path that is no folder (not a missing
// folder). Empty for every other cause, which its status says.
std::string CauseFromErrno(int err, int folderFd = AT_FDCWD, const std::string& name = {});

} // namespace platform::compound
