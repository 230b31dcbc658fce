#include "engine/ds/ds_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

#if defined(TVX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(Arena, BlocksAreAlignedDistinctAndLargeRequestsComeFromTheHeap)
{
    const int64_t before = dsArenaChunksInUse();
    std::vector<std::pair<char*, size_t>> blocks;
    {
        dsARENA arena;
        // Sizes that are no multiple of the alignment, across several chunks.
        for (size_t i = 0; i < 3000; ++i) {
            const size_t bytes = 1 + (i * 37) % 200;
            char* block = static_cast<char*>(arena.Alloc(bytes));
            ASSERT_TRUE(dsArenaOwns(block));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
            std::memset(block, static_cast<int>(i & 0x7f), bytes);
            blocks.emplace_back(block, bytes);
        }
        char* large = static_cast<char*>(arena.Alloc(dsARENA_MAX_BLOCK + 1));
        EXPECT_FALSE(dsArenaOwns(large));
        std::memset(large, 1, dsARENA_MAX_BLOCK + 1);
        dsArenaFree(large, dsARENA_MAX_BLOCK + 1);
    }
    // Every block kept its own bytes: none overlaps another.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks[i].second; ++k)
            ASSERT_EQ(blocks[i].first[k], static_cast<char>(i & 0x7f)) << "block " << i;
    EXPECT_GT(dsArenaChunksInUse(), before + 1);
    for (auto& [block, bytes] : blocks)
        dsArenaFree(block, bytes);
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// A block keeps its own chunk alive, and only that one: the arena closing
// and every other block going leave one chunk, which goes with the block.
TEST(Arena, ChunkLivesUntilItsArenaAndItsLastBlockAreGone)
{
    const int64_t before = dsArenaChunksInUse();
    std::vector<void*> blocks;
    dsARENA arena;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(arena.Alloc(100));
    const int64_t during = dsArenaChunksInUse();
    EXPECT_GE(during - before, 3);

    void* survivor = blocks[10];
    for (void* block : blocks)
        if (block != survivor)
            dsArenaFree(block, 100);
    // The arena's current chunk and the survivor's.
    EXPECT_EQ(dsArenaChunksInUse(), before + 2);
    arena.Close();
    EXPECT_EQ(dsArenaChunksInUse(), before + 1);
    dsArenaFree(survivor, 100);
    EXPECT_EQ(dsArenaChunksInUse(), before);

    // Free chunks serve again: a closed arena hands out blocks again, from
    // a chunk taken anew.
    EXPECT_GT(dsArenaChunksFree(), 0);
    std::vector<char*> again;
    for (int i = 0; i < 2000; ++i) {
        again.push_back(static_cast<char*>(arena.Alloc(100)));
        std::memset(again.back(), i & 0x7f, 100);
    }
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(dsArenaOwns(again[i]));
        ASSERT_EQ(again[i][99], static_cast<char>(i & 0x7f));
        dsArenaFree(again[i], 100);
    }
    arena.Close();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

TEST(Arena, StringBuiltInAnArenaOutlivesItAndMovesToTheHeapWhenItGrows)
{
    const int64_t before = dsArenaChunksInUse();
    dsSTRING copy;
    dsSTRING edited;
    {
        dsARENA arena;
        dsSTRING built;
        std::memcpy(built.AllocBuffer(5, &arena), "hello", 5);
        EXPECT_TRUE(dsArenaOwns(built.GetBlock()));
        EXPECT_STREQ(built.CStr(), "hello");
        EXPECT_EQ(built.Capacity(), 5);
        copy = built;   // shares the arena block
        edited = built;
        edited += " world";   // copy-on-write: a heap block of its own
        EXPECT_FALSE(dsArenaOwns(edited.GetBlock()));
        EXPECT_STREQ(built.CStr(), "hello");

        // An unshared arena string that grows moves to the heap.
        dsSTRING alone;
        std::memcpy(alone.AllocBuffer(3, &arena), "abc", 3);
        alone.Append("defghijklmnop");
        EXPECT_FALSE(dsArenaOwns(alone.GetBlock()));
        EXPECT_STREQ(alone.CStr(), "abcdefghijklmnop");
        alone.Reserve(100);
        EXPECT_STREQ(alone.CStr(), "abcdefghijklmnop");
    }
    EXPECT_TRUE(dsArenaOwns(copy.GetBlock()));
    EXPECT_STREQ(copy.CStr(), "hello");
    EXPECT_STREQ(edited.CStr(), "hello world");
    EXPECT_EQ(dsArenaChunksInUse(), before + 1);
    copy.Release();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

TEST(Arena, VectorGrowsInTheCurrentArenaOrMovesToTheHeap)
{
    const int64_t before = dsArenaChunksInUse();
    dsARENA arena;
    dsVECTOR<dsSTRING> inScope;
    dsVECTOR<dsSTRING> outside;
    {
        const dsARENA_SCOPE scope(arena);
        EXPECT_EQ(dsARENA::Current(), &arena);
        inScope.ReserveIn(dsARENA::Current(), 2);
        outside.ReserveIn(&arena, 2);
        for (int i = 0; i < 40; ++i) {
            dsSTRING text;
            text.Format("item %d", i);
            inScope.Push(text);
        }
        EXPECT_TRUE(dsArenaOwns(inScope.Data()));
    }
    EXPECT_EQ(dsARENA::Current(), nullptr);
    for (int i = 0; i < 40; ++i)
        outside.Push(dsSTRING("x"));
    EXPECT_FALSE(dsArenaOwns(outside.Data()));
    while (inScope.Count() < inScope.Capacity())
        inScope.Push(dsSTRING("pad"));
    EXPECT_TRUE(dsArenaOwns(inScope.Data()));
    const int full = inScope.Count();
    inScope.Insert(0, dsSTRING("first"));   // grows: out of scope, to the heap
    EXPECT_FALSE(dsArenaOwns(inScope.Data()));
    ASSERT_EQ(inScope.Count(), full + 1);
    EXPECT_STREQ(inScope[0].CStr(), "first");
    EXPECT_STREQ(inScope[40].CStr(), "item 39");
    EXPECT_STREQ(inScope[full].CStr(), "pad");

    // A vector in an arena copied, compacted and destroyed.
    dsVECTOR<int> numbers;
    numbers.ReserveIn(&arena, 8);
    for (int i = 0; i < 8; ++i)
        numbers.Push(i);
    dsVECTOR<int> copied = numbers;
    numbers.Truncate(3);
    numbers.ShrinkToFit();
    EXPECT_FALSE(dsArenaOwns(numbers.Data()));
    EXPECT_EQ(numbers.Count(), 3);
    EXPECT_EQ(copied[7], 7);
    numbers.Destroy();
    inScope.Destroy();
    outside.Destroy();
    arena.Close();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Only the last block handed out changes size where it lies, and only
// within its chunk; a list being filled grows that way without a copy, and a
// complete list gives back the room it did not use.
TEST(Arena, LastBlockGrowsAndShrinksInPlace)
{
    const int64_t before = dsArenaChunksInUse();
    {
        dsARENA arena;
        char* first = static_cast<char*>(arena.Alloc(40));
        char* last = static_cast<char*>(arena.Alloc(40));
        std::memset(last, 'x', 40);
        EXPECT_FALSE(arena.ResizeInPlace(first, 40, 64));   // not the last block
        EXPECT_TRUE(arena.ResizeInPlace(last, 40, 200));
        EXPECT_EQ(last[39], 'x');
        last[199] = 'y';
        EXPECT_TRUE(arena.ResizeInPlace(last, 200, 16));
        EXPECT_EQ(static_cast<char*>(arena.Alloc(16)), last + 16);   // the room given back is handed out again
        EXPECT_FALSE(arena.ResizeInPlace(last, 16, 32));             // no longer the last
        char* big = static_cast<char*>(arena.Alloc(1000));
        EXPECT_FALSE(arena.ResizeInPlace(big, 1000, dsARENA_CHUNK_BYTES));   // beyond its chunk
        EXPECT_FALSE(arena.ResizeInPlace(big, 1000, 0));
        dsArenaFree(first, 40);
        dsArenaFree(last, 16);
        dsArenaFree(last + 16, 16);
        dsArenaFree(big, 1000);
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);

    // Through a vector: growth in place keeps the items, a trim gives back
    // the room, and a vector that is not the last block keeps its room.
    dsARENA arena;
    dsVECTOR<int> filling;
    dsVECTOR<int> other;
    {
        const dsARENA_SCOPE scope(arena);
        other.ReserveIn(&arena, 4);
        other.Push(7);
        filling.ReserveIn(&arena, 4);
        const int* at = filling.Data();
        for (int i = 0; i < 100; ++i)
            filling.Push(i);
        EXPECT_EQ(filling.Data(), at);   // never moved
        filling.TrimInArena();
        EXPECT_EQ(filling.Capacity(), 100);
        other.TrimInArena();
        EXPECT_EQ(other.Capacity(), 4);
        int* next = static_cast<int*>(arena.Alloc(16));
        EXPECT_EQ(reinterpret_cast<char*>(next), reinterpret_cast<const char*>(filling.Data()) + 400);
        dsArenaFree(next, 16);
    }
    filling.TrimInArena();   // no arena open: nothing changes
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(filling[i], i);
    EXPECT_EQ(other[0], 7);
    filling.Destroy();
    other.Destroy();
    arena.Close();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Trimming gives back the free chunks' pages; the chunks stay on the free
// list and serve the next arena, whose blocks read as written.
TEST(Arena, TrimGivesBackFreeChunksAndTheyServeAgain)
{
    std::vector<void*> blocks;
    {
        dsARENA arena;
        for (int i = 0; i < 3000; ++i) {
            blocks.push_back(arena.Alloc(64));
            std::memset(blocks.back(), 0x5a, 64);
        }
    }
    for (void* block : blocks)
        dsArenaFree(block, 64);
    const int64_t freeChunks = dsArenaChunksFree();
    ASSERT_GE(freeChunks, 2);
    EXPECT_GE(dsArenaTrim(), size_t(freeChunks) * (dsARENA_CHUNK_BYTES - 4096));
    EXPECT_EQ(dsArenaChunksFree(), freeChunks);

    const int64_t inUse = dsArenaChunksInUse();
    {
        dsARENA arena;
        std::vector<unsigned char*> again;
        for (int i = 0; i < 3000; ++i) {
            again.push_back(static_cast<unsigned char*>(arena.Alloc(64)));
            std::memset(again.back(), i & 0xff, 64);
        }
        EXPECT_LT(dsArenaChunksFree(), freeChunks);   // served from the free list
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(again[i][0], i & 0xff);
            ASSERT_EQ(again[i][63], i & 0xff);
            dsArenaFree(again[i], 64);
        }
    }
    EXPECT_EQ(dsArenaChunksInUse(), inUse);
}

// The peak counts the most chunks in use at once since the last reset.
TEST(Arena, PeakIsTheMostChunksInUseAtOnce)
{
    dsArenaResetPeak();
    const int64_t base = dsArenaChunksInUse();
    EXPECT_EQ(dsArenaChunksPeak(), base);
    std::vector<void*> blocks;
    {
        dsARENA arena;
        // Three chunks' worth.
        for (size_t i = 0; i < 3 * dsARENA_CHUNK_BYTES / 1024; ++i)
            blocks.push_back(arena.Alloc(1024));
    }
    const int64_t during = dsArenaChunksInUse();
    EXPECT_GE(during, base + 3);
    for (void* block : blocks)
        dsArenaFree(block, 1024);
    EXPECT_EQ(dsArenaChunksInUse(), base);
    EXPECT_EQ(dsArenaChunksPeak(), during);
    dsArenaResetPeak();
    EXPECT_EQ(dsArenaChunksPeak(), base);
}

// Large tables count among the chunks in use while they are taken; one
// given back serves the next of its size, and a trim gives the kept ones
// back to the system.
TEST(Arena, LargeTablesCountWhileTakenAndAreKeptForTheNextOfTheirSize)
{
    const int64_t base = dsArenaChunksInUse();
    for (const size_t bytes : {dsARENA_TABLE_MIN_BYTES, size_t(1) << 20, size_t(4) << 20}) {
        SCOPED_TRACE(bytes);
        auto* table = static_cast<unsigned char*>(dsArenaTableAlloc(bytes));
        EXPECT_EQ(dsArenaChunksInUse(), base + int64_t(bytes / dsARENA_CHUNK_BYTES));
        std::memset(table, 0x5a, bytes);
        EXPECT_EQ(table[bytes - 1], 0x5a);
        dsArenaTableFree(table, bytes);
        EXPECT_EQ(dsArenaChunksInUse(), base);
        void* again = dsArenaTableAlloc(bytes);
#if !defined(TVX_ADDRESS_SANITIZER)
        EXPECT_EQ(again, table);   // the table kept
#endif
        dsArenaTableFree(again, bytes);
    }
    dsArenaResetPeak();
    const size_t bytes = size_t(1) << 20;
    void* first = dsArenaTableAlloc(bytes);
    void* second = dsArenaTableAlloc(bytes);
    EXPECT_NE(first, second);
    EXPECT_EQ(dsArenaChunksPeak(), base + 2 * int64_t(bytes / dsARENA_CHUNK_BYTES));
    dsArenaTableFree(first, bytes);
    dsArenaTableFree(second, bytes);
    EXPECT_EQ(dsArenaChunksInUse(), base);
#if !defined(TVX_ADDRESS_SANITIZER)
    // Kept: the 64 KB, two 1 MB and the 4 MB tables.
    EXPECT_GE(dsArenaTrim(), dsARENA_TABLE_MIN_BYTES + 2 * bytes + (size_t(4) << 20));
#endif
    void* fresh = dsArenaTableAlloc(bytes);
    std::memset(fresh, 1, bytes);
    dsArenaTableFree(fresh, bytes);
    EXPECT_EQ(dsArenaChunksInUse(), base);
}

TEST(Arena, NestedScopesRestoreTheOuterArena)
{
    dsARENA outer;
    dsARENA inner;
    {
        const dsARENA_SCOPE a(outer);
        {
            const dsARENA_SCOPE b(inner);
            EXPECT_EQ(dsARENA::Current(), &inner);
        }
        EXPECT_EQ(dsARENA::Current(), &outer);
    }
    EXPECT_EQ(dsARENA::Current(), nullptr);
}

// Blocks of one chunk freed on two threads at once: the chunk goes back
// once, when the last of them goes.
TEST(Arena, BlocksOfOneChunkFreedOnTwoThreads)
{
    const int64_t before = dsArenaChunksInUse();
    for (int round = 0; round < 20; ++round) {
        std::vector<void*> blocks;
        {
            dsARENA arena;
            for (int i = 0; i < 4000; ++i)
                blocks.push_back(arena.Alloc(32));
        }
        std::thread other([&] {
            for (size_t i = 0; i < blocks.size(); i += 2)
                dsArenaFree(blocks[i], 32);
        });
        for (size_t i = 1; i < blocks.size(); i += 2)
            dsArenaFree(blocks[i], 32);
        other.join();
        ASSERT_EQ(dsArenaChunksInUse(), before) << "round " << round;
    }
}

// Frees inside a batch count their chunks down when the batch closes
// (the innermost one settling what is pending), whether the blocks come in
// runs of one chunk or alternate between chunks, and a batch on another
// thread does not hold back this thread's frees.
TEST(Arena, FreeBatchSettlesChunkCountsWhenItCloses)
{
    const int64_t before = dsArenaChunksInUse();
    std::vector<void*> blocks;
    {
        dsARENA arena;
        for (int i = 0; i < 6000; ++i)
            blocks.push_back(arena.Alloc(32));
    }
    const int64_t filled = dsArenaChunksInUse();
    ASSERT_GE(filled, before + 2);
    {
        const dsARENA_FREE_BATCH outer;
        {
            const dsARENA_FREE_BATCH inner;
            // Alternating ends: every free changes chunk.
            for (size_t i = 0; i < blocks.size() / 2; ++i) {
                dsArenaFree(blocks[i], 32);
                dsArenaFree(blocks[blocks.size() - 1 - i], 32);
            }
            EXPECT_EQ(dsArenaChunksInUse(), before + 1);   // the last run is pending
        }
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
    blocks.clear();
    {
        dsARENA arena;
        for (int i = 0; i < 3000; ++i)
            blocks.push_back(arena.Alloc(32));
    }
    std::thread other([] { const dsARENA_FREE_BATCH elsewhere; });
    other.join();
    for (void* block : blocks)
        dsArenaFree(block, 32);
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// An owned arena holds its chunks until it ends and hands them to its
// owner; once sealed, copies of its strings taken and dropped are counted.
// Released whole, the chunks go back whatever blocks they still count;
// dropped, each goes with its last block.
TEST(Arena, OwnedArenaHandsItsChunksOverAndCountsSharesOnceSealed)
{
    struct OWNER {
        dsARENA_CHUNKS chunks = nullptr;
        bool mixed = false;
        int calls = 0;
    };
    const auto handOver = [](void* owner, dsARENA_CHUNKS chunks, bool mixed) {
        OWNER* o = static_cast<OWNER*>(owner);
        o->chunks = chunks;
        o->mixed = mixed;
        ++o->calls;
    };
    const int64_t before = dsArenaChunksInUse();
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "released whole" : "dropped");
        OWNER owner;
        dsSTRING kept;
        void* left = nullptr;
        {
            dsARENA arena;
            EXPECT_TRUE(arena.SetOwner(&owner, handOver));
            EXPECT_FALSE(arena.SetOwner(&owner, handOver));
            // Blocks over several chunks, most freed at once: their chunks
            // stay held all the same.
            for (int i = 0; i < 20; ++i) {
                void* block = arena.Alloc(6000);
                if (i == 7)
                    left = block;
                else
                    dsArenaFree(block, 6000);
            }
            std::memcpy(kept.AllocBuffer(4, &arena), "text", 4);
            EXPECT_EQ(dsArenaSerialOf(kept.GetBlock()), arena.Serial());
            if (!whole)
                arena.MarkMixed();
            // A copy made and dropped before the seal is not counted.
            const dsSTRING early(kept);
            (void)early;
        }
        EXPECT_EQ(owner.calls, 1);
        EXPECT_EQ(owner.mixed, !whole);
        const int64_t held = dsArenaChunkCount(owner.chunks);
        EXPECT_GE(held, 2);
        EXPECT_EQ(dsArenaChunksInUse(), before + held);
        dsArenaSealChunks(owner.chunks);
        EXPECT_FALSE(dsArenaChunksShared(owner.chunks));
        {
            const dsSTRING copy(kept);
            EXPECT_TRUE(dsArenaChunksShared(owner.chunks));
        }
        EXPECT_FALSE(dsArenaChunksShared(owner.chunks));
        if (whole) {
            // The kept string and the block left are the owner's: they go
            // with the chunks, unfreed.
            new (&kept) dsSTRING();
            dsArenaReleaseChunksWhole(owner.chunks);
            EXPECT_EQ(dsArenaChunksInUse(), before);
            continue;
        }
        dsArenaMarkMixed(left);
        EXPECT_TRUE(dsArenaChunksShared(owner.chunks));
        dsArenaUnsealChunks(owner.chunks);
        dsArenaDropChunks(owner.chunks);
        EXPECT_GE(dsArenaChunksInUse(), before + 1);
        dsArenaFree(left, 6000);
        kept.Release();
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

#if defined(TVX_ADDRESS_SANITIZER)
// A stale pointer into an arena is caught: freed blocks, the unused rest of
// a closed arena's chunk and a free chunk are poisoned.
TEST(Arena, FreedBlocksAndUnusedRoomArePoisoned)
{
    dsARENA arena;
    char* kept = static_cast<char*>(arena.Alloc(48));
    char* freed = static_cast<char*>(arena.Alloc(48));
    char* last = static_cast<char*>(arena.Alloc(16));
    EXPECT_FALSE(__asan_region_is_poisoned(kept, 48));
    dsArenaFree(freed, 48);
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
    EXPECT_TRUE(__asan_address_is_poisoned(freed + 47));
    arena.Close();
    EXPECT_TRUE(__asan_address_is_poisoned(last + 16));   // room the arena never handed out
    EXPECT_FALSE(__asan_region_is_poisoned(kept, 48));
    dsArenaFree(last, 16);
    dsArenaFree(kept, 48);
    EXPECT_TRUE(__asan_address_is_poisoned(kept));
}
#endif

}   // namespace
