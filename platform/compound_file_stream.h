// A stream of a compound file. It presents the byte-stream face, so archives run over it; the
// ByteStream operations throw FileException (with the storage status in m_lOsError) where the status
// forms return a failure. Seeking past the end is allowed; a write there fills the gap with zeros.
#pragma once

#include <memory>

#include "platform/byte_stream.h"
#include "platform/compound_file_storage.h"

namespace platform {

class CompoundStream : public ByteStream {
public:
    CompoundStream(std::shared_ptr<CompoundStorage> parent, std::shared_ptr<compound::Node> node,
                   std::uint32_t mode);
    ~CompoundStream() override;
    CompoundStream(const CompoundStream&) = delete;
    CompoundStream& operator=(const CompoundStream&) = delete;

    std::size_t Read(void* buffer, std::size_t size) override;
    void Write(const void* data, std::size_t size) override;
    std::uint64_t GetPosition() const override { return m_position; }
    std::uint64_t GetLength() const override;
    void Seek(std::uint64_t position) override { m_position = position; }
    void SetLength(std::uint64_t length) override;

    // Status forms.
    StorageStatus ReadBytes(void* buffer, std::size_t size, std::size_t* read);
    StorageStatus WriteBytes(const void* data, std::size_t size);
    StorageStatus SetSize(std::uint64_t size);
    StorageStatus Stat(ElementStat* out) const;
    // Streams write through to their storage; there is nothing to commit.
    StorageStatus Commit(std::uint32_t flags = STGC_DEFAULT);

private:
    [[noreturn]] void Throw(StorageStatus status) const;
    bool Reverted() const;

    std::shared_ptr<CompoundStorage> m_parent;
    std::shared_ptr<compound::Node> m_node;
    std::uint32_t m_mode;
    std::uint64_t m_position = 0;
};

} // namespace platform
