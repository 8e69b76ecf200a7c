// A memory resource for the nodes of node-based containers that are made and freed one by one in
// great numbers (a tree's items and the maps that find them): blocks of up to 256 bytes in classes of
// 16 bytes, each class a list of freed blocks taken again first, the others cut from chunks of 64 KiB
// of the upstream resource; larger or more aligned blocks come from the upstream resource itself.
// One thread at a time; the chunks go back when the resource goes.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace platform {

class NodePool : public std::pmr::memory_resource {
public:
    explicit NodePool(std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
    ~NodePool() override;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

private:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargest = 256;
    static constexpr std::size_t kChunk = std::size_t(64) << 10;
    struct FreeBlock {
        FreeBlock* next;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
    static std::size_t ClassOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

    std::pmr::memory_resource* m_upstream;
    FreeBlock* m_free[kLargest / kGrain] = {};
    char* m_next = nullptr; // the untaken room of the last chunk
    char* m_end = nullptr;
    std::vector<void*> m_chunks;
};

} // namespace platform
