// The block pool: a freed block serves the next request of its size class
// only, blocks made on job threads and freed on the main thread go round
// without two owners at once, and a thread's cache comes back to the shared
// lists when the thread ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/os/os_block_pool.h"
#include "engine/os/os_sanitizer.h"

namespace {

struct STAMPED {
    void* block;
    size_t size;
    uint64_t stamp;
};

TEST(OsBlockPool, AFreedBlockServesOnlyRequestsOfItsOwnSizeClass)
{
    struct CASE {
        size_t freed;
        size_t next;
        bool same;   // the next request gets the freed block back
    };
    const CASE cases[] = {
        {16, 16, true},  {16, 1, true},      {16, 17, false},     {17, 32, true},
        {32, 33, false}, {1024, 1009, true}, {1024, 1025, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.next);
        void* block = osBlockAlloc(c.freed);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        std::memset(block, 0xA5, c.freed);
        osBlockFree(block, c.freed);
        void* next = osBlockAlloc(c.next);
        ASSERT_NE(next, nullptr);
        std::memset(next, 0x5A, c.next);
#if !defined(TVX_ADDRESS_SANITIZER)
        // Under AddressSanitizer every block is the heap's.
        EXPECT_EQ(next == block, c.same);
#endif
        osBlockFree(next, c.next);
    }
    // Past the pool: the heap's blocks, freed by size.
    void* large = osBlockAlloc(osBLOCK_POOL_MAX_BLOCK * 3);
    std::memset(large, 1, osBLOCK_POOL_MAX_BLOCK * 3);
    osBlockFree(large, osBLOCK_POOL_MAX_BLOCK * 3);
    osBlockFree(nullptr, 16);
}

TEST(OsBlockPool, BlocksGoRoundThreadsWithoutTwoOwnersAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr int kPerThread = 500;
    const size_t sizes[] = {24, 48, 64, 100, osBLOCK_POOL_MAX_BLOCK, osBLOCK_POOL_MAX_BLOCK + 1};
    for (int round = 0; round < kRounds; ++round) {
        std::mutex lock;
        std::vector<STAMPED> made;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const size_t size = sizes[size_t(i) % std::size(sizes)];
                    void* block = osBlockAlloc(size);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
                    const uint64_t stamp = uint64_t(round) << 40 | uint64_t(t) << 32 | uint64_t(i);
                    // The whole block is the owner's: its first and last
                    // words carry the stamp.
                    std::memcpy(block, &stamp, 8);
                    std::memcpy(static_cast<char*>(block) + size - 8, &stamp, 8);
                    std::lock_guard<std::mutex> hold(lock);
                    made.push_back(STAMPED{block, size, stamp});
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const STAMPED& m : made) {
            uint64_t first = 0;
            uint64_t last = 0;
            std::memcpy(&first, m.block, 8);
            std::memcpy(&last, static_cast<char*>(m.block) + m.size - 8, 8);
            EXPECT_EQ(first, m.stamp);
            EXPECT_EQ(last, m.stamp);
        }
        for (const STAMPED& m : made)
            osBlockFree(m.block, m.size);
    }
}

TEST(OsBlockPool, AThreadGivesItsCacheBackWhenItEnds)
{
#if defined(TVX_ADDRESS_SANITIZER)
    GTEST_SKIP() << "under AddressSanitizer every block comes from the heap";
#endif
    constexpr size_t kSize = osBLOCK_POOL_MAX_BLOCK;
    // The shared lists emptied of this class first, so that the thread
    // makes new blocks.
    std::vector<void*> held;
    while (osBlockPoolSharedBlocks(kSize) > 0)
        held.push_back(osBlockAlloc(kSize));
    std::thread([] { osBlockFree(osBlockAlloc(kSize), kSize); }).join();
    EXPECT_GT(osBlockPoolSharedBlocks(kSize), 0);
    for (void* block : held)
        osBlockFree(block, kSize);
}

}   // namespace
