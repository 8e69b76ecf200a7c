/*
 * Reads, writes, resizes and describes one stream element, working on the content held by its node
 * and on a position private to the stream object. The status forms do the work and return
 * failures; Read, Write and SetLength call them and turn a failing status into an exception
 * through Throw. The reverted flag and the content live in the shared node, so a revert made
 * elsewhere reaches a stream that is already open. Changes first ask the node for writable content
 * and then edit its blocks.
 */
#include "platform/compound_file_stream.h"

#include <cstring>

#include "platform/compound_file_name.h"
#include "platform/compound_file_node.h"
#include "platform/exceptions.h"

namespace platform {

namespace {
// Streams of version 3 files hold at most 2 GiB.
constexpr std::uint64_t kMaxStreamSize = 0x80000000ull;
} // namespace

CompoundStream::CompoundStream(std::shared_ptr<CompoundStorage> parent, std::shared_ptr<compound::Node> node,
                               std::uint32_t mode)
    : m_parent(std::move(parent)), m_node(std::move(node)), m_mode(mode)
{
}

CompoundStream::~CompoundStream()
{
    // The node is still held by m_node here; clearing the flag lets the element be opened, renamed
    // or destroyed again.
    m_node->open = false;
}

bool CompoundStream::Reverted() const
{
    return m_node->reverted;
}

StorageStatus CompoundStream::ReadBytes(void* buffer, std::size_t size, std::size_t* read)
{
    *read = 0;
    if (Reverted())
        return STG_E_REVERTED;
    // The low two bits hold the access mode as a value, not as separate flags, so they are
    // compared whole.
    if ((m_mode & 3u) == STGM_WRITE)
        return STG_E_ACCESSDENIED;
    StorageStatus status = m_node->content->ReadAt(m_position, buffer, size, read);
    // Advances by the bytes really read, also when the status is a failure.
    m_position += *read;
    return status;
}

StorageStatus CompoundStream::WriteBytes(const void* data, std::size_t size)
{
    if (Reverted())
        return STG_E_REVERTED;
    if ((m_mode & 3u) == STGM_READ)
        return STG_E_ACCESSDENIED;
    // An empty write succeeds even at a position beyond the limit, and it does not extend the
    // stream.
    if (size == 0)
        return S_OK;
    // The first test keeps the subtraction from wrapping below zero. At position 0x7FFFFFFF one
    // byte still fits, two give STG_E_MEDIUMFULL.
    if (m_position > kMaxStreamSize || size > kMaxStreamSize - m_position)
        return STG_E_MEDIUMFULL;
    compound::Content* content = nullptr;
    if (StorageStatus s = m_node->Writable(&content); StorageFailed(s))
        return s;
    try {
        content->Blocks().Write(m_position, data, size);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    m_position += size;
    return S_OK;
}

StorageStatus CompoundStream::SetSize(std::uint64_t size)
{
    if (Reverted())
        return STG_E_REVERTED;
    if ((m_mode & 3u) == STGM_READ)
        return STG_E_ACCESSDENIED;
    if (size > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // An unchanged size returns before the node is asked for writable content.
    if (size == m_node->content->Size())
        return S_OK;
    compound::Content* content = nullptr;
    if (StorageStatus s = m_node->Writable(&content); StorageFailed(s))
        return s;
    try {
        content->Blocks().Resize(size);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

StorageStatus CompoundStream::Stat(ElementStat* out) const
{
    if (Reverted())
        return STG_E_REVERTED;
    *out = ElementStat{};
    out->name = ElementNameFromUtf16(m_node->name);
    out->type = STGTY_STREAM;
    out->size = m_node->content->Size();
    out->mode = m_mode;
    return S_OK;
}

StorageStatus CompoundStream::Commit(std::uint32_t /*flags*/)
{
    return Reverted() ? STG_E_REVERTED : S_OK;
}

std::uint64_t CompoundStream::GetLength() const
{
    return m_node->content->Size();
}

std::size_t CompoundStream::Read(void* buffer, std::size_t size)
{
    std::size_t read = 0;
    if (StorageStatus s = ReadBytes(buffer, size, &read); StorageFailed(s))
        Throw(s);
    return read;
}

void CompoundStream::Write(const void* data, std::size_t size)
{
    if (StorageStatus s = WriteBytes(data, size); StorageFailed(s))
        Throw(s);
}

void CompoundStream::SetLength(std::uint64_t length)
{
    if (StorageStatus s = SetSize(length); StorageFailed(s))
        Throw(s);
    // SetSize leaves the position alone; here it is pulled back to the new end, from 100 to 40
    // when the stream is cut to 40 bytes.
    if (m_position > length)
        m_position = length;
}

void CompoundStream::Throw(StorageStatus status) const
{
    // A status without a cause of its own, STG_E_REVERTED among them, goes out as genericException
    // with the status beside it.
    FileException::Cause cause = FileException::genericException;
    if (status == STG_E_ACCESSDENIED)
        cause = FileException::accessDenied;
    else if (status == STG_E_MEDIUMFULL)
        cause = FileException::diskFull;
    else if (status == STG_E_READFAULT || status == STG_E_WRITEFAULT)
        cause = FileException::hardIO;
    else if (status == STG_E_INSUFFICIENTMEMORY)
        throw MemoryException();
    throw FileException(cause, status, ElementNameFromUtf16(m_node->name));
}

} // namespace platform
