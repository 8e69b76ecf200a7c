#include "platform/bulk_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Blocks given back are kept for the next request of the same mapped size (a view closed and another
// opened, a set-up repeated), up to kKeptBytes in all; the oldest go first.
constexpr std::size_t kKeptBytes = std::size_t(96) << 20;

struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> blocks; // oldest first
    std::size_t bytes = 0;
};

KeptBlocks& Kept()
{
    static KeptBlocks* kept = new KeptBlocks; // lives as long as the process
    return *kept;
}

std::size_t MappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void* TakeKept(std::size_t size)
{
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (auto it = kept.blocks.rbegin(); it != kept.blocks.rend(); ++it)
        if (it->second == size) {
            void* block = it->first;
            kept.bytes -= size;
            kept.blocks.erase(std::next(it).base());
            return block;
        }
    return nullptr;
}

} // namespace

void* AllocateBulk(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < kHugePage) {
        void* block = std::malloc(bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    const std::size_t size = MappedSize(bytes);
    if (void* block = TakeKept(size))
        return block;
    // Map one huge page more than needed and keep the aligned part.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t tail = start + size + kHugePage - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE); // a hint: without huge pages the block works all the same
#endif
    return block;
}

void FreeBulk(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kHugePage) {
        std::free(block);
        return;
    }
    const std::size_t size = MappedSize(bytes);
    std::vector<std::pair<void*, std::size_t>> dropped;
    if (size <= kKeptBytes) {
        KeptBlocks& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        try {
            kept.blocks.emplace_back(block, size);
            kept.bytes += size;
            block = nullptr;
        } catch (const std::bad_alloc&) {
        }
        while (kept.bytes > kKeptBytes) {
            dropped.push_back(kept.blocks.front());
            kept.bytes -= kept.blocks.front().second;
            kept.blocks.erase(kept.blocks.begin());
        }
    }
    if (block)
        munmap(block, size);
    for (const auto& [old, oldSize] : dropped)
        munmap(old, oldSize);
}

} // namespace platform
