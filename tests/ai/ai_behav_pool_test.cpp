// The behaviours' block pool: a freed block serves the next request of its
// size class only, and sizes past the pool still round-trip.
#include "engine/ai/ai_behav_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/os/os_sanitizer.h"

namespace {

TEST(BhvPool, AFreedBlockServesOnlyRequestsOfItsOwnSizeClass)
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
        void* block = bhvPoolAlloc(c.freed);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        std::memset(block, 0xA5, c.freed);
        bhvPoolFree(block, c.freed);
        void* next = bhvPoolAlloc(c.next);
        ASSERT_NE(next, nullptr);
        std::memset(next, 0x5A, c.next);
#if !defined(TVX_ADDRESS_SANITIZER)
        // Under AddressSanitizer every block is the heap's.
        EXPECT_EQ(next == block, c.same);
#endif
        bhvPoolFree(next, c.next);
    }
    // Past the pool: the heap's blocks, freed by size.
    void* large = bhvPoolAlloc(bhvPOOL_MAX_BLOCK * 3);
    std::memset(large, 1, bhvPOOL_MAX_BLOCK * 3);
    bhvPoolFree(large, bhvPOOL_MAX_BLOCK * 3);
    bhvPoolFree(nullptr, 16);
}

}   // namespace
