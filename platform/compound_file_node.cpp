#include "platform/compound_file_node.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/compound_file_name.h"

namespace platform::compound {

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    if (offset > m_size || size > m_size - offset)
        return false;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(m_fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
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
    if (size > 0)
        std::memcpy(buffer, m_bytes.data() + offset, size);
    return true;
}

Content::Content(std::shared_ptr<const Source> source, std::vector<Extent> extents, std::uint64_t size)
    : m_inMemory(false), m_source(std::move(source)), m_extents(std::move(extents)), m_size(size)
{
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
    if (offset >= total || size == 0)
        return S_OK;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset));
    if (m_inMemory) {
        std::memcpy(buffer, m_bytes.data() + offset, n);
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
    if (done < n)
        return STG_E_READFAULT;
    *read = n;
    return S_OK;
}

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
    for (const auto& child : children)
        if (ElementNamesEqual(child->name, childName))
            return child;
    return nullptr;
}

void Node::Remove(const Node* child)
{
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [child](const std::shared_ptr<Node>& c) { return c.get() == child; }),
                   children.end());
}

StorageStatus Node::Writable(Content** out)
{
    if (!content->InMemory() || content.use_count() > 1) {
        auto copy = std::make_shared<Content>();
        std::uint64_t size = content->Size();
        try {
            copy->Bytes().resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        std::size_t read = 0;
        StorageStatus status = content->ReadAt(0, copy->Bytes().data(), copy->Bytes().size(), &read);
        if (StorageFailed(status))
            return status;
        content = std::move(copy);
    }
    *out = content.get();
    return S_OK;
}

void Node::MarkDescendantsReverted()
{
    for (auto& child : children) {
        child->reverted = true;
        child->MarkDescendantsReverted();
    }
}

} // namespace platform::compound
