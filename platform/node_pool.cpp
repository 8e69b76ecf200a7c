/*
 * Serves small blocks from per-class free lists or by advancing through the current chunk;
 * allocation and release apply the same size and alignment test, so a block returns to where it
 * came from.
 */
#include "platform/node_pool.h"

namespace platform {

NodePool::NodePool(std::pmr::memory_resource* upstream) : m_upstream(upstream) {}

NodePool::~NodePool()
{
    for (void* chunk : m_chunks)
        m_upstream->deallocate(chunk, kChunk, kGrain);
}

void* NodePool::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (bytes > kLargest || alignment > kGrain)
        return m_upstream->allocate(bytes, alignment);
    const std::size_t c = ClassOf(bytes);
    if (FreeBlock* block = m_free[c]) {
        m_free[c] = block->next;
        return block;
    }
    // 24 bytes fall in class 1, so 32 are cut.
    const std::size_t size = (c + 1) * kGrain;
    if (static_cast<std::size_t>(m_end - m_next) < size) {
        // Reserved first so that push_back cannot throw once the chunk is taken, which would leak
        // it.
        m_chunks.reserve(m_chunks.size() + 1);
        m_next = static_cast<char*>(m_upstream->allocate(kChunk, kGrain));
        m_end = m_next + kChunk;
        m_chunks.push_back(m_next);
    }
    void* block = m_next;
    m_next += size;
    return block;
}

void NodePool::do_deallocate(void* block, std::size_t bytes, std::size_t alignment)
{
    if (bytes > kLargest || alignment > kGrain) {
        m_upstream->deallocate(block, bytes, alignment);
        return;
    }
    const std::size_t c = ClassOf(bytes);
    // The link is stored in the freed block itself, overwriting its contents.
    m_free[c] = ::new (block) FreeBlock{m_free[c]};
}

} // namespace platform
