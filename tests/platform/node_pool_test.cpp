// The node pool: small blocks cut from chunks and taken again once freed, large or more aligned blocks
// from the upstream resource, every chunk given back with the pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <set>
#include <vector>

#include "platform/node_pool.h"

namespace {

// The default resource, counting what is out.
class CountingResource : public std::pmr::memory_resource {
public:
    std::map<void*, std::size_t> out;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        out[block] = bytes;
        return block;
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override
    {
        EXPECT_EQ(out[block], bytes);
        out.erase(block);
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
};

} // namespace

TEST(NodePool, SmallBlocksComeFromChunksAndAreTakenAgainLargeOnesFromUpstream)
{
    CountingResource upstream;
    {
        platform::NodePool pool(&upstream);
        // Blocks of every size up to the largest class, each filled whole: none overlaps another.
        std::vector<std::pair<unsigned char*, std::size_t>> blocks;
        for (int round = 0; round < 40; ++round)
            for (std::size_t bytes : {1, 8, 16, 17, 24, 48, 96, 100, 255, 256}) {
                auto* block = static_cast<unsigned char*>(pool.allocate(bytes, 8));
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << bytes;
                std::memset(block, static_cast<int>(blocks.size() & 0xFF), bytes);
                blocks.emplace_back(block, bytes);
            }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (std::size_t k = 0; k < blocks[i].second; ++k)
                ASSERT_EQ(blocks[i].first[k], static_cast<unsigned char>(i & 0xFF)) << i;
        const std::size_t chunks = upstream.out.size();
        EXPECT_GE(chunks, 1u);

        // A freed block is taken again by a block of its class, before new room.
        void* freed = blocks[3].first; // 17 bytes: the class of 32
        pool.deallocate(freed, 17, 8);
        EXPECT_EQ(pool.allocate(32, 8), freed);

        // Larger or more aligned blocks go to the upstream resource and come back from it.
        void* large = pool.allocate(257, 8);
        void* aligned = pool.allocate(64, 64);
        EXPECT_EQ(upstream.out.size(), chunks + 2);
        EXPECT_EQ(upstream.out.at(large), 257u);
        pool.deallocate(large, 257, 8);
        pool.deallocate(aligned, 64, 64);
        EXPECT_EQ(upstream.out.size(), chunks);

        // More blocks than a chunk holds take another chunk.
        for (int i = 0; i < 300; ++i)
            EXPECT_NE(pool.allocate(256, 8), nullptr);
        EXPECT_GT(upstream.out.size(), chunks);
    }
    EXPECT_TRUE(upstream.out.empty()); // every chunk went back with the pool
}
