// A seekable stream of bytes: files, memory blocks and compound-file streams all present this face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to size bytes; returns how many were read (fewer only at the end).
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Writes all bytes or throws FileException.
    virtual void Write(const void* data, std::size_t size) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual void SetLength(std::uint64_t length) = 0;
    virtual void Flush() {}
    std::uint64_t BytesLeft() const
    {
        auto pos = GetPosition(), len = GetLength();
        return pos < len ? len - pos : 0;
    }
};

// A growable block of memory.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : m_data(std::move(bytes)) {}
    explicit MemoryStream(const std::string& bytes) : m_data(bytes.begin(), bytes.end()) {}

    std::size_t Read(void* buffer, std::size_t size) override;
    void Write(const void* data, std::size_t size) override;
    std::uint64_t GetPosition() const override { return m_pos; }
    std::uint64_t GetLength() const override { return m_data.size(); }
    void Seek(std::uint64_t position) override;
    void SetLength(std::uint64_t length) override;

    const std::vector<std::uint8_t>& Data() const { return m_data; }
    std::string ToString() const { return std::string(m_data.begin(), m_data.end()); }

private:
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_pos = 0;
};

}  // namespace platform
