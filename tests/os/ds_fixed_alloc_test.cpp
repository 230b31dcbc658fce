/*
 * Exercises an allocator that serves equal-sized blocks out of 64 KB pages, grouped into classes
 * by block size. Free and Owns take the size and alignment again, because these pick the class
 * whose pages are searched. The tests move blocks out and back and follow the effect through the
 * class counters and the total page bytes. Exact counts and addresses hold only on an allocator no
 * one else has used, so the tests that need them build their own; the global instance gets looser
 * checks.
 */
#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/os/ds_fixed_alloc.h"

namespace {

constexpr uint32_t BLOCKS_8 = 8192;   // 8-byte blocks per page

dsFIXED_ALLOC::CLASS_INFO Info(dsFIXED_ALLOC& a, uint32_t size, uint32_t alignment)
{
    // Zeroed first, because a failed EXPECT_TRUE does not stop the test and the caller still reads
    // info.
    dsFIXED_ALLOC::CLASS_INFO info{};
    EXPECT_TRUE(a.GetClassInfo(size, alignment, &info));
    return info;
}

bool InPage(const void* block, const void* base)
{
    // Compared as integers, since the order of pointers into unrelated pages is unspecified.
    auto p = reinterpret_cast<uintptr_t>(block), b = reinterpret_cast<uintptr_t>(base);
    return p >= b && p < b + dsFIXED_ALLOC::PAGE_SIZE;
}

// Allocates `pages` full pages of (8, 4) blocks; blocks[i] in allocation order.
std::vector<char*> FillPages(dsFIXED_ALLOC& a, uint32_t pages)
{
    // On a fresh allocator each run of 8192 entries is one page, so block i of page n is blocks[n
    // * BLOCKS_8 + i]; the tests below index by this.
    std::vector<char*> blocks;
    for (uint32_t i = 0; i < pages * BLOCKS_8; ++i)
        blocks.push_back(static_cast<char*>(a.Alloc(8, 4)));
    return blocks;
}

}   // namespace

TEST(dsFIXED_ALLOC, BlockSizeFormula)
{
    struct CASE {
        uint32_t size, alignment, expected;
    };
    // The size is raised to at least 4, then rounded up to a multiple of the alignment: 44 with 16
    // gives 48, 3 with 1 gives 4, while 5 with 1 stays 5. Alignment 0 leaves 8 as it is.
    const CASE cases[] = {
        {0, 4, 4},   {1, 4, 4},      {4, 4, 4}, {5, 4, 8}, {8, 4, 8},  {44, 16, 48}, {64, 16, 64},
        {68, 4, 68}, {176, 16, 176}, {3, 1, 4}, {5, 1, 5}, {9, 8, 16}, {8, 0, 8},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsFIXED_ALLOC::BlockSize(c.size, c.alignment), c.expected) << c.size << "/" << c.alignment;
}

TEST(dsFIXED_ALLOC, FreshClassHandsOutAdjacentBlocksFromThePageBase)
{
    dsFIXED_ALLOC a;
    char* p1 = static_cast<char*>(a.Alloc(8, 4));
    char* p2 = static_cast<char*>(a.Alloc(8, 4));
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 8, 4);
    EXPECT_EQ(info.nextPage, p1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p1) % 4096, 0u);
    EXPECT_EQ(p2, p1 + 8);
    EXPECT_EQ(info.blockSize, 8u);
    EXPECT_EQ(info.blocksPerPage, BLOCKS_8);
    EXPECT_EQ(info.blocksInUse, 2u);
    EXPECT_EQ(info.freeBlocks, BLOCKS_8 - 2);
    EXPECT_EQ(a.GetPageBytes(), 65536u);

    EXPECT_TRUE(a.Owns(p2, 8, 4));
    // Size 5 rounds up to 8 at alignment 4, hence the same class.
    EXPECT_TRUE(a.Owns(p1 + 65535, 5, 4));   // same class, last byte of the page
    EXPECT_FALSE(a.Owns(p1 + 65536, 8, 4));
    EXPECT_FALSE(a.Owns(p1, 16, 4));   // no such class
    int local = 0;
    EXPECT_FALSE(a.Owns(&local, 8, 4));

    a.Free(p1, 8, 4);
    a.Free(p2, 8, 4);
    EXPECT_EQ(Info(a, 8, 4).blocksInUse, 0u);
    EXPECT_EQ(a.Alloc(8, 4), p2);   // last freed, first reused
}

TEST(dsFIXED_ALLOC, SizesOneToFourShareTheFourByteClass)
{
    dsFIXED_ALLOC a;
    char* p1 = static_cast<char*>(a.Alloc(1, 4));
    char* p4 = static_cast<char*>(a.Alloc(4, 4));
    EXPECT_EQ(p4, p1 + 4);
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 4, 4);
    EXPECT_EQ(info.blockSize, 4u);
    EXPECT_EQ(info.blocksInUse, 2u);
    EXPECT_EQ(a.GetPageBytes(), 65536u);
}

TEST(dsFIXED_ALLOC, SixteenAlignedFortyFourByteRecords)
{
    dsFIXED_ALLOC a;
    std::vector<char*> blocks;
    // 65536 / 48 is 1365 with 16 bytes left over, so this loop fills exactly one page.
    for (int i = 0; i < 1365; ++i) {
        char* p = static_cast<char*>(a.Alloc(44, 16));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        memset(p, i & 0xff, 44);
        blocks.push_back(p);
    }
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 44, 16);
    EXPECT_EQ(info.blockSize, 48u);
    EXPECT_EQ(info.blocksPerPage, 1365u);
    EXPECT_EQ(info.fullPages, 1u);
    EXPECT_EQ(info.pagesWithFree, 0u);
    EXPECT_EQ(blocks.back(), blocks.front() + 1364 * 48);
    // Read back only after all blocks are written: byte 43 is the last one requested, so an
    // overlap with a neighbour would show here.
    for (int i = 0; i < 1365; ++i)
        ASSERT_EQ(static_cast<unsigned char>(blocks[i][43]), i & 0xff);
    for (char* p : blocks)
        a.Free(p, 44, 16);
    EXPECT_EQ(Info(a, 44, 16).blocksInUse, 0u);
}

TEST(dsFIXED_ALLOC, FullPageMovesToTheFullListAndBackOnFree)
{
    dsFIXED_ALLOC a;
    std::vector<char*> first = FillPages(a, 1);
    for (uint32_t i = 1; i < BLOCKS_8; ++i)
        ASSERT_EQ(first[i], first[0] + 8 * i);   // ascending address order
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 8, 4);
    EXPECT_EQ(info.fullPages, 1u);
    EXPECT_EQ(info.pagesWithFree, 0u);
    EXPECT_EQ(info.freeBlocks, 0u);

    // The first page has nothing left, so this request has to open a second one.
    char* next = static_cast<char*>(a.Alloc(8, 4));
    EXPECT_FALSE(InPage(next, first[0]));
    info = Info(a, 8, 4);
    EXPECT_EQ(info.nextPage, next);
    EXPECT_EQ(info.fullPages, 1u);
    EXPECT_EQ(info.pagesWithFree, 1u);
    EXPECT_EQ(info.freeBlocks, BLOCKS_8 - 1);
    EXPECT_EQ(a.GetPageBytes(), 2u * 65536);

    // One free block is enough to bring the page back from the full list. It now competes with the
    // second page, which has 8191 free.
    a.Free(first[100], 8, 4);
    info = Info(a, 8, 4);
    EXPECT_EQ(info.fullPages, 0u);
    EXPECT_EQ(info.pagesWithFree, 2u);
    EXPECT_EQ(info.nextPage, first[0]);   // one free block: the fullest page comes first
    EXPECT_EQ(info.nextPageFree, 1u);
    EXPECT_EQ(a.Alloc(8, 4), first[100]);
    EXPECT_EQ(Info(a, 8, 4).fullPages, 1u);
}

TEST(dsFIXED_ALLOC, EmptyPagesAreReleasedOnlyWhileSlackExceedsOneAndAQuarterPages)
{
    dsFIXED_ALLOC a;
    std::vector<char*> blocks = FillPages(a, 2);
    char* pageA = blocks[0];

    // Emptying page A while page B is full keeps A: the slack is not above 1.25 pages.
    for (uint32_t i = 0; i < BLOCKS_8; ++i)
        a.Free(blocks[i], 8, 4);
    // 8192 of 16384 blocks are free: 8192 * 4 = 32768 does not exceed 5 * 8192 = 40960.
    EXPECT_EQ(a.GetPageBytes(), 2u * 65536);
    EXPECT_EQ(Info(a, 8, 4).blocksInUse, BLOCKS_8);

    // Draining page B: A goes once (2 pages - in use) * 4 > 5 pages' worth,
    // that is when fewer than 6144 blocks remain in use.
    for (uint32_t k = 1; k <= 2049; ++k) {
        a.Free(blocks[BLOCKS_8 + k - 1], 8, 4);
        // At k = 2048 the free blocks number 10240, and 10240 * 4 equals 40960, which is not above
        // the limit. One more free gives 40964 and page A goes.
        ASSERT_EQ(a.GetPageBytes(), (k < 2049 ? 2u : 1u) * 65536) << "after freeing " << k;
    }
    EXPECT_FALSE(a.Owns(pageA, 8, 4));

    // The last page stays even when it is completely empty.
    for (uint32_t k = 2050; k <= BLOCKS_8; ++k)
        a.Free(blocks[BLOCKS_8 + k - 1], 8, 4);
    // A single page can never pass the limit: even wholly free it gives 32768 against 40960.
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 8, 4);
    EXPECT_EQ(a.GetPageBytes(), 65536u);
    EXPECT_EQ(info.blocksInUse, 0u);
    EXPECT_EQ(info.freeBlocks, BLOCKS_8);
    EXPECT_EQ(info.pagesWithFree, 1u);
    EXPECT_TRUE(a.Owns(blocks[BLOCKS_8], 8, 4));
}

TEST(dsFIXED_ALLOC, AllocTakesFromThePageWithFewestFreeBlocks)
{
    dsFIXED_ALLOC a;
    std::vector<char*> blocks = FillPages(a, 3);
    char* pageA = blocks[0];
    char* pageB = blocks[BLOCKS_8];
    char* pageC = blocks[2 * BLOCKS_8];
    // The step of 7 picks distinct blocks, the highest being 50 + 19 * 7 = 183, well inside the
    // page. The 33 frees in total are far too few to release a page.
    auto freeIn = [&](uint32_t page, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            a.Free(blocks[page * BLOCKS_8 + 50 + i * 7], 8, 4);
    };
    // Freed in an order that matches neither the address order nor the expected one, so that only
    // the free counts can explain the result.
    freeIn(2, 20);
    freeIn(0, 10);
    freeIn(1, 3);

    const struct {
        char* page;
        uint32_t count;
    } expected[] = {{pageB, 3}, {pageA, 10}, {pageC, 20}};
    // Each allocation makes the chosen page fuller still, so it stays first until it is full; only
    // then does the next page get its turn. The 3 + 10 + 20 requests refill all three pages.
    for (const auto& e : expected) {
        for (uint32_t i = 0; i < e.count; ++i)
            ASSERT_TRUE(InPage(a.Alloc(8, 4), e.page)) << i;
    }
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 8, 4);
    EXPECT_EQ(info.fullPages, 3u);
    EXPECT_EQ(info.pagesWithFree, 0u);
}

TEST(dsFIXED_ALLOC, PageBytesCountEveryClass)
{
    dsFIXED_ALLOC a;
    EXPECT_EQ(a.GetPageBytes(), 0u);
    void* p8 = a.Alloc(8, 4);
    void* p64 = a.Alloc(64, 16);
    void* p176 = a.Alloc(176, 16);
    EXPECT_EQ(a.GetPageBytes(), 3u * 65536);
    EXPECT_TRUE(a.Owns(p64, 64, 16));
    EXPECT_FALSE(a.Owns(p64, 8, 4));
    a.Free(p8, 8, 4);
    a.Free(p64, 64, 16);
    a.Free(p176, 176, 16);
    EXPECT_EQ(a.GetPageBytes(), 3u * 65536);   // each class keeps its last page
}

TEST(dsFIXED_ALLOC, RequestsNoPageCanServeAreRefusedAndStrayFreesIgnored)
{
    dsFIXED_ALLOC a;
    EXPECT_EQ(a.Alloc(65537, 4), nullptr);
    // Rounding this size up to a multiple of 4 in 32 bits would wrap to 0, so it must be refused
    // rather than served as a tiny block.
    EXPECT_EQ(a.Alloc(0xFFFFFFFFu, 4), nullptr);
    // 3 is not a power of two, and 8192 is more than the 4096 bytes of page alignment checked
    // above.
    EXPECT_EQ(a.Alloc(8, 3), nullptr);
    EXPECT_EQ(a.Alloc(8, 8192), nullptr);
    EXPECT_EQ(a.GetPageBytes(), 0u);

    void* whole = a.Alloc(65536, 1);   // one block per page
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Info(a, 65536, 1).blocksPerPage, 1u);
    // The block is as long as the page, so the caller may write every byte of it.
    memset(whole, 0xAB, 65536);

    void* p = a.Alloc(8, 4);
    int local = 0;
    a.Free(nullptr, 8, 4);
    a.Free(&local, 8, 4);   // in no page of the class
    a.Free(p, 24, 8);       // no such class
    dsFIXED_ALLOC::CLASS_INFO info = Info(a, 8, 4);
    // The stray frees left the count alone; only p is still out.
    EXPECT_EQ(info.blocksInUse, 1u);
    EXPECT_EQ(local, 0);
    a.Free(p, 8, 4);
    a.Free(whole, 65536, 1);
}

TEST(dsFIXED_ALLOC, GlobalInstanceServesBlocks)
{
    dsFIXED_ALLOC& g = dsFIXED_ALLOC::Global();
    EXPECT_EQ(&g, &dsFIXED_ALLOC::Global());
    void* p = g.Alloc(8, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(g.Owns(p, 8, 4));
    // A lower bound only, since other users of the shared instance may hold pages too.
    EXPECT_GE(g.GetPageBytes(), 65536u);
    g.Free(p, 8, 4);
}

// Two threads allocate, stamp, check and free blocks of two classes at once;
// a block handed to both would show a foreign stamp.
TEST(dsFIXED_ALLOC, ThreadsShareOneAllocator)
{
    dsFIXED_ALLOC a;
    constexpr int THREADS = 2;
    constexpr int ROUNDS = 40;
    constexpr int BATCH = 3000;
    // Holds each thread until both are ready, so that their rounds overlap.
    std::latch start(THREADS);
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    int damaged[THREADS] = {};

    auto work = [&](int t) {
        std::vector<uint32_t*> small(BATCH), large(BATCH);
        start.arrive_and_wait();
        for (int r = 0; r < ROUNDS; ++r) {
            // Thread, round and index occupy separate bits: i stays below 3000 and so fits in the
            // low 12. Thread 1, round 2, index 5 gives 0x01002005.
            uint32_t stamp = uint32_t(t) << 24 | uint32_t(r) << 12;
            for (int i = 0; i < BATCH; ++i) {
                small[i] = static_cast<uint32_t*>(a.Alloc(8, 4));
                small[i][0] = small[i][1] = stamp | uint32_t(i);
                large[i] = static_cast<uint32_t*>(a.Alloc(44, 16));
                // Word 10 covers bytes 40 to 43, the end of the 44 requested.
                large[i][0] = large[i][10] = stamp | uint32_t(i);
            }
            // Checked only once the whole batch is out, which leaves the other thread time to
            // overwrite a block given out twice.
            for (int i = 0; i < BATCH; ++i) {
                uint32_t want = stamp | uint32_t(i);
                if (small[i][0] != want || small[i][1] != want || large[i][0] != want || large[i][10] != want)
                    ++damaged[t];
            }
            // Free in a mixed order so that pages drain and refill; 7919 is
            // prime to BATCH, so every block is visited once.
            for (int i = 0; i < BATCH; ++i) {
                // The product peaks at 2999 * 7919, about 23.7 million, which fits in an int. The
                // order starts 0, 1919, 838.
                int j = (i * 7919) % BATCH;
                a.Free(small[j], 8, 4);
                a.Free(large[j], 44, 16);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(work, t);
    for (std::thread& th : threads)
        th.join();

    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(damaged[t], 0) << "thread " << t;
    // Both threads freed all they took, so any count left over means an update was lost between
    // them.
    EXPECT_EQ(Info(a, 8, 4).blocksInUse, 0u);
    EXPECT_EQ(Info(a, 44, 16).blocksInUse, 0u);
}
