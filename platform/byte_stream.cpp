#include "platform/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace platform {

std::size_t MemoryStream::Read(void* buffer, std::size_t size)
{
    if (size == 0 || m_pos >= m_data.size())
        return 0;
    std::size_t n = std::min<std::uint64_t>(size, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void MemoryStream::Write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    // Bytes over the stored ones are copied in place; the rest are appended as they are, so the
    // room they take is not zero-filled first.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t over = std::min<std::uint64_t>(size, m_data.size() - m_pos);
    if (over > 0)
        std::memcpy(m_data.data() + m_pos, bytes, over);
    m_data.insert(m_data.end(), bytes + over, bytes + size);
    m_pos += size;
}

void MemoryStream::Seek(std::uint64_t position)
{
    if (position > m_data.size())
        m_data.resize(position);
    m_pos = position;
}

void MemoryStream::SetLength(std::uint64_t length)
{
    m_data.resize(length);
    m_pos = std::min<std::uint64_t>(m_pos, length);
}

}  // namespace platform
