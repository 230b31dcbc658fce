// The kit's heaps, arenas and the system on the program's allocator.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

// Checks the kit's heap by comparing what it hands out with what it takes from its source. Pages
// for small blocks stay with a heap until it is destroyed, while a large or strongly aligned block
// gets a region that goes back as soon as it is freed. The first tests build a heap directly over
// a source. The later ones start the kit with KIT_SYSTEM, which must exist before the global heap
// or an arena is used.
TEST(UiHeap, SmallBlocksShareAPageAndComeBackToTheirClass)
{
    // Declared outside the inner scope so that its counters can still be read after the heap's
    // destructor has run.
    COUNTING_ALLOC alloc;
    {
        pltUI_HEAP heap("test", alloc);
        void* a = heap.allocate(24);
        void* b = heap.allocate(30);
        EXPECT_EQ(alloc.allocs, 1);   // one page holds both
        // The alignment asked for by default; the pages are only 16-aligned,
        // so more than that is not promised.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
        // Usage counts class sizes, not the sizes asked for: 24 and 30 both round up to 32, and 2
        // * 32 = 64.
        EXPECT_EQ(heap.GetStats().used, 64u);   // two blocks of the 32-byte class
        heap.deallocate(a, 24);
        // 17 bytes also belong to the 32-byte class, so the block that a gave up fits.
        void* c = heap.allocate(17);
        EXPECT_EQ(c, a);   // the freed block first
        heap.deallocate(b, 30);
        heap.deallocate(c, 17);
        EXPECT_TRUE(heap.IsEmpty());
        // The peak stays at two blocks: a was freed before c was allocated, so three were never
        // live at once.
        EXPECT_EQ(heap.GetStats().peak, 64u);
        EXPECT_EQ(alloc.frees, 0);   // pages stay with the heap
    }
    // Destroying the heap is what returned the page.
    EXPECT_EQ(alloc.bytes, 0);
    EXPECT_EQ(alloc.frees, alloc.allocs);
}

TEST(UiHeap, LargeBlocksHaveRegionsOfTheirOwn)
{
    COUNTING_ALLOC alloc;
    pltUI_HEAP heap("test", alloc);
    void* big = heap.allocate(100000, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
    // 24 pages of 4096 make 98304, too few for 100000, so the region takes 25 pages, or 102400
    // bytes.
    EXPECT_EQ(alloc.bytes, 102400);            // rounded up to the 4 KiB granularity
    void* aligned = heap.allocate(64, 8192);   // alignment past the pages': a region
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 8192, 0u);
    // The heap is a std::pmr memory resource, so a block must be freed with the size and alignment
    // it was allocated with.
    heap.deallocate(big, 100000, 64);
    heap.deallocate(aligned, 64, 8192);
    // Zero while the heap still lives: regions are not kept for reuse as pages are.
    EXPECT_EQ(alloc.bytes, 0);
    EXPECT_TRUE(heap.IsEmpty());
}

TEST(UiHeap, TheSourcesPageInformationSizesThePages)
{
    // Reports 64 KiB for page size, granularity and alignment, and leaves the counting to the
    // inner allocator.
    struct BIG_PAGES final : pltUI_SYS_ALLOC {
        COUNTING_ALLOC inner;
        void GetPageInfo(PAGE_INFO& info) override { info.pageSize = info.granularity = info.minAlign = 65536; }
        void* Alloc(size_t size, size_t align) override { return inner.Alloc(size, align); }
        bool Free(void* p, size_t size, size_t align) override { return inner.Free(p, size, align); }
    } source;
    pltUI_HEAP heap("test", source);
    void* p = heap.allocate(8);
    // Even an 8-byte block brings in a whole page of the reported size.
    EXPECT_EQ(source.inner.bytes, 65536);
    void* large = heap.allocate(40000);   // past the default threshold: its own region of one granule
    EXPECT_EQ(source.inner.bytes, 131072);
    heap.deallocate(large, 40000);
    heap.deallocate(p, 8);
}

TEST(UiHeap, AnArenaServesFromItsBlockAndReportsWhenEmpty)
{
    KIT_SYSTEM kit;
    // The extra 100 bytes make the size no multiple of a page, and a vector promises no page
    // alignment for its start.
    std::vector<uint8_t> block(64 * 1024 + 100);
    // The block itself is acceptable, as id 2 takes it below; it is the id 0 that is refused.
    EXPECT_FALSE(pltUiCreateArena(0, block.data(), block.size()));
    EXPECT_FALSE(pltUiCreateArena(2, block.data(), 100));   // less than a page
    ASSERT_TRUE(pltUiCreateArena(2, block.data(), block.size()));
    // An id in use is refused, and the arena already there can still be fetched and used.
    EXPECT_FALSE(pltUiCreateArena(2, block.data(), block.size()));
    pltUI_HEAP* arena = pltUiArenaHeap(2);
    ASSERT_TRUE(arena);
    void* p = arena->allocate(100);
    EXPECT_GE(static_cast<uint8_t*>(p), block.data());
    EXPECT_LT(static_cast<uint8_t*>(p), block.data() + block.size());
    EXPECT_FALSE(arena->IsEmpty());
    arena->deallocate(p, 100);
    EXPECT_TRUE(arena->IsEmpty());
    EXPECT_EQ(kit.alloc.bytes, 0);   // nothing from the system allocator
    EXPECT_TRUE(pltUiDestroyArena(2));
    EXPECT_FALSE(pltUiArenaHeap(2));
    EXPECT_FALSE(pltUiDestroyArena(2));
}

TEST(UiHeap, AStaticSourceRefusesPastItsBlock)
{
    std::vector<uint8_t> block(3 * pltUI_STATIC_ALLOC::PAGE + 7);
    pltUI_STATIC_ALLOC source(block.data(), block.size());
    // The block's start may lie anywhere within a page, so the test relies on two whole pages and
    // asks the source for the real count.
    ASSERT_GE(source.GetPageCount(), 2u);
    size_t pages = source.GetPageCount();
    // Takes the whole source in one piece, so that not even one more page can follow.
    void* all = source.Alloc(pages * pltUI_STATIC_ALLOC::PAGE, 1);
    ASSERT_TRUE(all);
    EXPECT_EQ(source.Alloc(pltUI_STATIC_ALLOC::PAGE, 1), nullptr);
    EXPECT_TRUE(source.Free(all, pages * pltUI_STATIC_ALLOC::PAGE, 1));
    EXPECT_EQ(source.GetPagesUsed(), 0u);
    EXPECT_FALSE(source.Free(block.data() + block.size() + 4096, 4096, 1));   // not its own
}

TEST(UiHeap, TheVisitorWalksTheGlobalHeapAndItsArenas)
{
    KIT_SYSTEM kit;
    std::vector<uint8_t> one(16384), two(16384);
    // The ids leave a gap at 2, and the walk must pass over it.
    ASSERT_TRUE(pltUiCreateArena(1, one.data(), one.size()));
    ASSERT_TRUE(pltUiCreateArena(3, two.data(), two.size()));
    struct NAMES final : pltUI_HEAP_VISITOR {
        std::vector<std::string> names;
        void Visit(const pltUI_HEAP* parent, const pltUI_HEAP& heap) override
        {
            // The root heap comes with a null parent and gives "Global"; an arena comes with the
            // global heap as parent and gives "Global/Arena 1".
            names.push_back((parent ? parent->GetName() + "/" : "") + heap.GetName());
        }
    } names;
    pltUiGlobalHeap()->Visit(names);
    EXPECT_EQ(names.names, (std::vector<std::string>{"Global", "Global/Arena 1", "Global/Arena 3"}));
    std::string report = pltUiGlobalHeap()->FormatReport();
    // The two leading spaces are part of the check: an arena's line is indented. Its footprint is
    // 0 because nothing was allocated from it.
    EXPECT_NE(report.find("  Arena 3: footprint 0, used 0"), std::string::npos) << report;
}

TEST(UiHeap, TheSystemStartsOnce)
{
    KIT_SYSTEM kit;
    COUNTING_ALLOC other;
    // A second start is refused while the first system runs, and the global heap remains
    // available.
    EXPECT_FALSE(pltUiSystemStart(other));
    EXPECT_TRUE(pltUiGlobalHeap());
}

// Kit work on two threads: each thread's blocks in the one global heap.
TEST(UiHeap, TwoThreadsShareAHeap)
{
    KIT_SYSTEM kit;
    auto work = [] {
        // A pmr vector passes its resource on to its elements, so the characters of long strings
        // come from the global heap as well as the vector's buffer.
        std::pmr::vector<std::pmr::string> texts(pltUiGlobalHeap());
        // Lengths run from 0 to 299 again and again, which mixes strings that need no block with
        // blocks of many sizes.
        for (int i = 0; i < 2000; ++i)
            texts.emplace_back(std::string(size_t(i % 300), 'x'));
    };
    std::thread other(work);
    work();
    // The other thread frees its texts when its lambda returns, so the heap can be expected to be
    // empty only after the join.
    other.join();
    EXPECT_TRUE(pltUiGlobalHeap()->IsEmpty());
}
