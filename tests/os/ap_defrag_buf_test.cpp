/*
 * Places chunks in pool buffers, frees them, and checks the exact layout that allocation,
 * compaction and defragmentation leave behind. A pool picks a region in one of its buffers or adds
 * a buffer; a buffer keeps its chunks and its free regions, which the helpers turn into plain
 * offsets for comparison. Most tests run on invented addresses and only record the Move calls,
 * while the copying and registry tests use real heap storage. Chunks start at multiples of 128
 * from the base, which explains the small gaps in the expected layouts.
 */
#include "engine/os/ap_defrag_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/os/os_heap.h"

namespace {

// Compared as a whole, so a test checks target, source, size and the cross-buffer flag in one
// step.
struct MOVE_CALL {
    uintptr_t newPos, oldPos;
    uint32_t size;
    bool acrossBuffers;
    bool operator==(const MOVE_CALL&) const = default;
};

// A chunk that records its moves; with copyData it also copies the bytes.
class TEST_CHUNK : public apDEFRAG_CHUNK {
public:
    // The size may stay 0 when the registry sets it later through AllocChunk.
    explicit TEST_CHUNK(uint32_t bytes = 0, bool copyData = false) : copyData(copyData) { SetSize(bytes); }
    // Calling the base Move touches memory at both addresses, so copyData must stay false with
    // FAKE_POOL.
    void Move(uintptr_t newPos, uintptr_t oldPos, uint32_t bytes, bool acrossBuffers) override
    {
        moves.push_back({newPos, oldPos, bytes, acrossBuffers});
        if (copyData)
            apDEFRAG_CHUNK::Move(newPos, oldPos, bytes, acrossBuffers);
    }
    // Counted apart from Move: a move is reported when the bytes have to go over, OnMoved once the
    // chunk has been moved by a defragmentation.
    void OnMoved() override { ++notified; }
    const char* GetPoolName() const override { return "vtx"; }

    std::vector<MOVE_CALL> moves;
    int notified = 0;
    bool copyData;
};

// Buffers in a made-up address space: buffer n starts at (n + 1) * 0x100000
// and is at least bufferSize bytes. Nothing is behind the addresses, so the
// chunks used with it must not copy.
class FAKE_POOL : public apDEFRAG_POOL {
public:
    explicit FAKE_POOL(uint32_t bufferSize = 4096, bool releasable = false)
        : bufferSize(bufferSize), releasable(releasable)
    {
    }
    uintptr_t AllocateStorage(uint32_t size, uint32_t* actualSize) override
    {
        *actualSize = size > bufferSize ? size : bufferSize;
        // Counting up first puts the first buffer at 0x100000, so no base is 0. Buffers must stay
        // below 0x100000 bytes or their ranges would overlap.
        return uintptr_t(++created) * 0x100000;
    }
    bool CanReleaseBuffer(apDEFRAG_BUF*) override { return releasable; }
    const char* Name() const override { return "fake"; }

    uint32_t bufferSize;
    bool releasable;
    int created = 0;
};

// A buffer that owns real storage from the engine heap.
class MEM_BUF : public apDEFRAG_BUF {
public:
    // Pairs with dsMallocAligned in MEM_POOL::AllocateStorage; the base must be the address that
    // call returned.
    ~MEM_BUF() override { dsFreeAligned(reinterpret_cast<void*>(GetBase())); }
};

// The test pool with real storage, as the video layer derives its pools.
class MEM_POOL : public apDEFRAG_POOL {
public:
    explicit MEM_POOL(uint32_t bufferSize = 4096, const char* name = "vtx") : bufferSize(bufferSize), name(name) {}
    uintptr_t AllocateStorage(uint32_t size, uint32_t* actualSize) override
    {
        *actualSize = size > bufferSize ? size : bufferSize;
        // The 128-byte alignment of the base carries over to chunks, which sit at multiples of 128
        // from it.
        return reinterpret_cast<uintptr_t>(dsMallocAligned(*actualSize, 128));
    }
    bool CanReleaseBuffer(apDEFRAG_BUF*) override { return true; }
    const char* Name() const override { return name; }
    // The buffer type must match the storage: MEM_BUF is what frees the block allocated above.
    apDEFRAG_BUF* CreateBuffer() override { return new MEM_BUF; }

    uint32_t bufferSize;
    const char* name;
};

// The free regions of a buffer as {flags, offset, size} triples.
std::vector<std::vector<uint32_t>> Regions(const apDEFRAG_BUF* buf)
{
    std::vector<std::vector<uint32_t>> out;
    for (int i = 0; i < buf->GetFreeCount(); ++i) {
        const apDEFRAG_FREE& f = buf->GetFree(i);
        out.push_back({f.flags, f.offset, f.size});
    }
    return out;
}

// Valid for a placed chunk only, since GetBuf is null after a free.
uint32_t Offset(const apDEFRAG_CHUNK& chunk) { return uint32_t(chunk.GetPos() - chunk.GetBuf()->GetBase()); }

// Chunk positions of a buffer, as offsets, in array order.
std::vector<uint32_t> ChunkOffsets(const apDEFRAG_BUF* buf)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < buf->GetChunkCount(); ++i)
        out.push_back(uint32_t(buf->GetChunk(i)->GetPos() - buf->GetBase()));
    return out;
}

// Chunks of 100 bytes at offsets 0, 256 and 1024 of one buffer: fillers at
// 128 (100 bytes) and 384 (640 bytes) are placed and freed again.
struct THREE_CHUNKS {
    // Declared before the chunks so that it is destroyed after them: a chunk that is still placed
    // gives its space back to its buffer on destruction.
    FAKE_POOL pool;
    TEST_CHUNK a{100}, b{100}, c{100};
    apDEFRAG_BUF* buf = nullptr;

    THREE_CHUNKS()
    {
        // The fillers push the next chunk along: x takes 128..228, so b starts at 256, and y takes
        // 384..1024, so c starts at 1024. EXPECT is used because ASSERT cannot return from a
        // constructor.
        TEST_CHUNK x(100), y(640);
        EXPECT_TRUE(pool.Alloc(&a));
        EXPECT_TRUE(pool.Alloc(&x));
        EXPECT_TRUE(pool.Alloc(&b));
        EXPECT_TRUE(pool.Alloc(&y));
        EXPECT_TRUE(pool.Alloc(&c));
        buf = pool.GetBuffer(0);
        EXPECT_TRUE(buf->Free(&x));
        EXPECT_TRUE(buf->Free(&y));
    }
};

TEST(apDEFRAG_POOL, PlacesByAlignmentInAFreshBuffer)
{
    FAKE_POOL pool;
    TEST_CHUNK first(100), second(50);
    ASSERT_TRUE(pool.Alloc(&first));
    ASSERT_TRUE(pool.Alloc(&second));
    ASSERT_EQ(pool.GetBufferCount(), 1);
    const apDEFRAG_BUF* buf = pool.GetBuffer(0);
    EXPECT_EQ(first.GetPos(), buf->GetBase());
    EXPECT_EQ(second.GetPos(), buf->GetBase() + 128);
    // The first chunk ends at 100 and the next multiple of 128 is 128, so 28 bytes stay free
    // between them. The tail starts right at 178, unaligned; alignment is applied when a chunk is
    // placed.
    EXPECT_EQ(Regions(buf), (std::vector<std::vector<uint32_t>>{{0, 100, 28}, {0, 178, 4096 - 178}}));
    EXPECT_EQ(ChunkOffsets(buf), (std::vector<uint32_t>{0, 128}));
    // A first placement is not a move, so Move is not called.
    EXPECT_TRUE(first.moves.empty());
}

TEST(apDEFRAG_POOL, BestFitPrefersTheSmallestRegionAndAddsBuffersWhenFull)
{
    FAKE_POOL pool(1024);
    TEST_CHUNK a(100), big(300), b(100), small(40), fits(200), newBuf(900);
    for (TEST_CHUNK* c : {&a, &big, &b})
        ASSERT_TRUE(pool.Alloc(c));   // 0, 128, 512
    apDEFRAG_BUF* buf = pool.GetBuffer(0);
    ASSERT_TRUE(buf->Free(&big));     // hole 100..512, tail 612..1024
    ASSERT_TRUE(pool.Alloc(&fits));   // hole and tail are both 412 bytes: the first wins
    EXPECT_EQ(Offset(fits), 128u);
    // After fits the free regions are 100..128, 328..512 and 612..1024. The first has no aligned
    // start with room for 40 bytes, so the 184-byte one is the smallest that fits, from 384 on.
    ASSERT_TRUE(pool.Alloc(&small));   // the 184-byte region, not the 412-byte tail
    EXPECT_EQ(Offset(small), 384u);
    // 900 bytes fit in none of the remaining regions, so the pool adds a second buffer.
    ASSERT_TRUE(pool.Alloc(&newBuf));
    EXPECT_EQ(pool.GetBufferCount(), 2);
    EXPECT_EQ(newBuf.GetBuf(), pool.GetBuffer(1));
    EXPECT_EQ(newBuf.GetPos(), pool.GetBuffer(1)->GetBase());

    TEST_CHUNK empty(0);
    EXPECT_FALSE(pool.Alloc(&empty));
    EXPECT_FALSE(pool.Alloc(&a));   // already placed
}

TEST(apDEFRAG_BUF, FreeMergesTouchingRegions)
{
    FAKE_POOL pool(1024);
    TEST_CHUNK a(100), b(100);
    ASSERT_TRUE(pool.Alloc(&a));
    ASSERT_TRUE(pool.Alloc(&b));
    apDEFRAG_BUF* buf = pool.GetBuffer(0);
    ASSERT_TRUE(buf->Free(&a));
    // The 100 bytes of a join the 28-byte gap behind them, giving 128. b still separates this
    // region from the tail.
    EXPECT_EQ(Regions(buf), (std::vector<std::vector<uint32_t>>{{0, 0, 128}, {0, 228, 796}}));
    EXPECT_EQ(a.GetBuf(), nullptr);
    ASSERT_TRUE(buf->Free(&b));
    // Freeing b closes the hole between both neighbours: 128 + 100 + 796 = 1024, one region.
    EXPECT_EQ(Regions(buf), (std::vector<std::vector<uint32_t>>{{0, 0, 1024}}));
    EXPECT_EQ(buf->GetChunkCount(), 0);
}

// A chunk's flag passes to the region it leaves. With a closing, b's space joins the gap at 100
// and the tail, 28 + 100 + 796 = 924, and a's 100 bytes stay alone. With b opening, the gap at 100
// is kept apart from b's space and later joins a instead.
TEST(apDEFRAG_BUF, BlockFlagsStopMerging)
{
    struct CASE {
        const char* name;
        int flagged;   // 0: a, 1: b
        uint8_t flag;
        std::vector<std::vector<uint32_t>> regions;   // after freeing b, then a
    };
    const CASE cases[] = {
        // a closes its block: the space after a stays apart from what follows.
        {"closes", 0, apDEFRAG_CLOSES_BLOCK, {{apDEFRAG_CLOSES_BLOCK, 0, 100}, {0, 100, 924}}},
        // b opens its block: its space stays apart from what precedes it.
        {"opens", 1, apDEFRAG_OPENS_BLOCK, {{0, 0, 128}, {apDEFRAG_OPENS_BLOCK, 128, 896}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        FAKE_POOL pool(1024);
        TEST_CHUNK a(100), b(100);
        ASSERT_TRUE(pool.Alloc(&a));
        ASSERT_TRUE(pool.Alloc(&b));
        TEST_CHUNK& flagged = c.flagged == 0 ? a : b;
        // The flag is set after placement but before the free, which is when it reaches the
        // region.
        flagged.SetFlags(uint8_t(flagged.GetFlags() | c.flag));
        apDEFRAG_BUF* buf = pool.GetBuffer(0);
        ASSERT_TRUE(buf->Free(&b));
        ASSERT_TRUE(buf->Free(&a));
        EXPECT_EQ(Regions(buf), c.regions);

        // Placing a chunk in the freed space and freeing it again gives
        // back the same regions and flags.
        TEST_CHUNK again(100);
        // Best fit takes the region at 0 in both cases, 100 or 128 bytes long. In the first case
        // the chunk has to take over the closing flag from the region, or freeing it would merge
        // everything.
        ASSERT_TRUE(pool.Alloc(&again));
        ASSERT_TRUE(buf->Free(&again));
        EXPECT_EQ(Regions(buf), c.regions);
    }
}

TEST(apDEFRAG_BUF, FreeOfAChunkNotHeldChangesNothing)
{
    FAKE_POOL pool(1024);
    TEST_CHUNK a(100), b(100), stranger(100);
    ASSERT_TRUE(pool.Alloc(&a));
    ASSERT_TRUE(pool.Alloc(&b));
    apDEFRAG_BUF* buf = pool.GetBuffer(0);
    ASSERT_TRUE(buf->Free(&a));
    // Layout before the refused frees, taken while a's space is already a region.
    const auto regions = Regions(buf);
    const auto offsets = ChunkOffsets(buf);

    // A second free of a, and a chunk never placed at b's position.
    b.SetPinned(true);
    // a no longer has a buffer. Accepting it again would list its space twice and let two chunks
    // share it.
    EXPECT_FALSE(buf->Free(&a));
    EXPECT_FALSE(buf->Free(&stranger));
    EXPECT_EQ(Regions(buf), regions);
    EXPECT_EQ(ChunkOffsets(buf), offsets);
    // A refused free must not clear the pin of the chunk that really sits there.
    EXPECT_TRUE(b.IsPinned());

    // The space handed out again goes to one chunk only.
    TEST_CHUNK c(100), d(100);
    ASSERT_TRUE(pool.Alloc(&c));
    ASSERT_TRUE(pool.Alloc(&d));
    EXPECT_EQ(Offset(c), 0u);
    // c leaves 28 bytes before b, too few for d, so d goes to the tail, which starts at 228 and is
    // aligned up to 256.
    EXPECT_EQ(Offset(d), 256u);
    EXPECT_EQ(ChunkOffsets(buf), (std::vector<uint32_t>{0, 128, 256}));
}

TEST(apDEFRAG_BUF, CompactSlidesChunksTowardsTheBase)
{
    THREE_CHUNKS t;
    ASSERT_EQ(ChunkOffsets(t.buf), (std::vector<uint32_t>{0, 256, 1024}));
    const uintptr_t base = t.buf->GetBase();
    t.buf->Compact();
    EXPECT_EQ(ChunkOffsets(t.buf), (std::vector<uint32_t>{0, 128, 256}));
    EXPECT_TRUE(t.a.moves.empty());
    EXPECT_EQ(t.b.moves, (std::vector<MOVE_CALL>{{base + 128, base + 256, 100, false}}));
    // c goes straight to its final place in one move, so its bytes are copied once.
    EXPECT_EQ(t.c.moves, (std::vector<MOVE_CALL>{{base + 256, base + 1024, 100, false}}));
    // Compact leaves the moved flag set. Defragment clears it, as a later test checks.
    EXPECT_TRUE(t.b.GetFlags() & apDEFRAG_MOVED);
    EXPECT_FALSE(t.a.GetFlags() & apDEFRAG_MOVED);
    // Compaction does not remove the 28-byte gaps, because the next chunk has to start at a
    // multiple of 128.
    EXPECT_EQ(Regions(t.buf), (std::vector<std::vector<uint32_t>>{{0, 100, 28}, {0, 228, 28}, {0, 356, 4096 - 356}}));
}

TEST(apDEFRAG_BUF, CompactLeavesPinnedChunksAndFillsTheHoleBefore)
{
    THREE_CHUNKS t;
    t.b.SetPinned(true);
    t.buf->Compact();
    // The hole between a and the pinned b takes c.
    EXPECT_EQ(Offset(t.a), 0u);
    EXPECT_EQ(Offset(t.b), 256u);
    // The hole 100..256 gives c an aligned place at 128..228. The chunk array is kept in position
    // order, so it now reads a, c, b.
    EXPECT_EQ(Offset(t.c), 128u);
    EXPECT_TRUE(t.b.moves.empty());
    EXPECT_EQ(t.c.moves.size(), 1u);
    EXPECT_EQ(ChunkOffsets(t.buf), (std::vector<uint32_t>{0, 128, 256}));
    EXPECT_EQ(Regions(t.buf), (std::vector<std::vector<uint32_t>>{{0, 100, 28}, {0, 228, 28}, {0, 356, 4096 - 356}}));
}

TEST(apDEFRAG_BUF, MoveToInsideItsOwnBuffer)
{
    THREE_CHUNKS t;
    ASSERT_TRUE(t.buf->Free(&t.b));
    const uintptr_t base = t.buf->GetBase();
    // Region 0 now spans 100..1024, just before c.
    ASSERT_EQ(t.buf->GetFree(0).offset, 100u);
    // The first argument is an index into the free regions. c's old space 1024..1124 is freed too
    // and joins the tail, which leaves a single region from 228 on.
    ASSERT_TRUE(t.buf->MoveTo(0, &t.c));
    EXPECT_EQ(Offset(t.c), 128u);
    EXPECT_EQ(t.c.moves, (std::vector<MOVE_CALL>{{base + 128, base + 1024, 100, false}}));
    EXPECT_EQ(ChunkOffsets(t.buf), (std::vector<uint32_t>{0, 128}));
    EXPECT_EQ(Regions(t.buf), (std::vector<std::vector<uint32_t>>{{0, 100, 28}, {0, 228, 4096 - 228}}));
    // An index past the last region is refused.
    EXPECT_FALSE(t.buf->MoveTo(5, &t.c));
}

TEST(apDEFRAG_POOL, DefragmentMovesChunksIntoEarlierBuffers)
{
    for (bool releasable : {false, true}) {
        SCOPED_TRACE(releasable ? "releasable" : "kept");
        FAKE_POOL pool(1024, releasable);
        TEST_CHUNK a(400), x(400), b(400);
        ASSERT_TRUE(pool.Alloc(&a));   // buffer 0 at 0
        ASSERT_TRUE(pool.Alloc(&x));   // buffer 0 at 512
        // The free parts of buffer 0 are 400..512 and 912..1024, 112 bytes each.
        ASSERT_TRUE(pool.Alloc(&b));   // no room: buffer 1
        ASSERT_EQ(b.GetBuf(), pool.GetBuffer(1));
        apDEFRAG_BUF* first = pool.GetBuffer(0);
        // Taken before the defragmentation, which changes b's position and may release buffer 1.
        const uintptr_t oldPos = b.GetPos();
        ASSERT_TRUE(first->Free(&x));

        pool.Defragment();
        EXPECT_EQ(b.GetBuf(), first);
        // With x gone the hole is 400..1024, and its first aligned offset is 512.
        EXPECT_EQ(Offset(b), 512u);
        EXPECT_EQ(b.moves, (std::vector<MOVE_CALL>{{first->GetBase() + 512, oldPos, 400, true}}));
        EXPECT_EQ(b.notified, 1);
        // a was in place already, so it gets no notification.
        EXPECT_EQ(a.notified, 0);
        EXPECT_FALSE(b.GetFlags() & apDEFRAG_MOVED);
        EXPECT_EQ(ChunkOffsets(first), (std::vector<uint32_t>{0, 512}));
        ASSERT_EQ(pool.GetBufferCount(), releasable ? 1 : 2);
        if (!releasable) {
            // A buffer that the pool may not release stays, empty, with its full size as one
            // region.
            EXPECT_EQ(Regions(pool.GetBuffer(1)), (std::vector<std::vector<uint32_t>>{{0, 0, 1024}}));
        }
    }
}

TEST(apDEFRAG_POOL, DefragmentLeavesPinnedChunks)
{
    FAKE_POOL pool(1024, true);
    TEST_CHUNK a(400), x(400), b(400);
    ASSERT_TRUE(pool.Alloc(&a));
    ASSERT_TRUE(pool.Alloc(&x));
    ASSERT_TRUE(pool.Alloc(&b));
    ASSERT_TRUE(pool.GetBuffer(0)->Free(&x));
    a.SetPinned(true);
    // Without this pin b would fit into the hole at 512 of buffer 0. Because it stays, buffer 1 is
    // not empty and is kept although the pool allows its release.
    b.SetPinned(true);
    const uintptr_t aPos = a.GetPos(), bPos = b.GetPos();
    pool.Defragment();
    EXPECT_EQ(a.GetPos(), aPos);
    EXPECT_EQ(b.GetPos(), bPos);
    EXPECT_EQ(pool.GetBufferCount(), 2);
    EXPECT_TRUE(a.moves.empty());
    EXPECT_TRUE(b.moves.empty());
    EXPECT_EQ(b.notified, 0);
}

TEST(apDEFRAG_POOL, MovesCopyTheChunkBytes)
{
    MEM_POOL pool(4096);
    TEST_CHUNK a(100, true), x(100, true), b(200, true), c(300, true);
    for (TEST_CHUNK* chunk : {&a, &x, &b})
        ASSERT_TRUE(pool.Alloc(chunk));
    // Added by hand because Alloc would find room for c in the first buffer.
    pool.AddBuffer(4096);
    apDEFRAG_BUF* second = pool.GetBuffer(1);
    ASSERT_TRUE(second->MoveTo(0, &c));   // not placed yet: placed there, nothing copied
    EXPECT_TRUE(c.moves.empty());
    ASSERT_EQ(c.GetBuf(), second);

    // Each byte depends on its index, so a copy shifted by a few bytes is noticed. Values wrap at
    // 256, which the 300 bytes of c do.
    auto fill = [](TEST_CHUNK& chunk, unsigned char seed) {
        unsigned char* p = reinterpret_cast<unsigned char*>(chunk.GetPos());
        for (uint32_t i = 0; i < chunk.GetSize(); ++i)
            p[i] = static_cast<unsigned char>(seed + i);
    };
    auto holds = [](const TEST_CHUNK& chunk, unsigned char seed) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(chunk.GetPos());
        for (uint32_t i = 0; i < chunk.GetSize(); ++i) {
            if (p[i] != static_cast<unsigned char>(seed + i))
                return false;
        }
        return true;
    };
    fill(a, 1);
    fill(b, 50);
    fill(c, 99);
    ASSERT_TRUE(pool.GetBuffer(0)->Free(&x));

    // b slides from 256 to 128 over its own bytes; c comes over from the
    // second buffer, which is then released.
    pool.Defragment();
    ASSERT_EQ(pool.GetBufferCount(), 1);
    // Source 256..456 and target 128..328 share 72 bytes, so the copy has to cope with overlap.
    EXPECT_EQ(Offset(b), 128u);
    EXPECT_EQ(c.GetBuf(), pool.GetBuffer(0));
    EXPECT_TRUE(holds(a, 1));
    EXPECT_TRUE(holds(b, 50));
    EXPECT_TRUE(holds(c, 99));
}

// The context is the vector that the caller passes to DumpStatistics.
void Collect(const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

TEST(apDEFRAG_REGISTRY, AllocatesFindsAndReleasesByPoolName)
{
    apDEFRAG_REGISTRY registry;
    MEM_POOL* pool = new MEM_POOL(1024);
    ASSERT_TRUE(registry.AddPool(pool));
    MEM_POOL twin(1024);
    // Refused because the name vtx is taken; pools are looked up by name.
    EXPECT_FALSE(registry.AddPool(&twin));
    EXPECT_EQ(registry.FindPool("vtx"), pool);
    EXPECT_EQ(registry.FindPool("idx"), nullptr);

    TEST_CHUNK* a = new TEST_CHUNK;
    TEST_CHUNK* b = new TEST_CHUNK;
    // AllocChunk sets the size and picks the pool by the chunk's GetPoolName, then returns the
    // same pointer.
    ASSERT_EQ(registry.AllocChunk(a, 100), a);
    ASSERT_EQ(registry.AllocChunk(b, 50), b);
    EXPECT_EQ(b->GetSize(), 50u);

    struct NAMELESS : TEST_CHUNK {
        const char* GetPoolName() const override { return "idx"; }
    } nameless;
    // No pool is called idx, so the chunk comes back unplaced.
    EXPECT_EQ(registry.AllocChunk(&nameless, 10), nullptr);
    EXPECT_EQ(nameless.GetBuf(), nullptr);

    apDEFRAG_BUF* found = nullptr;
    // Any address inside a chunk finds it: b covers 128..178 and 49 is its last byte. One past the
    // end does not match, and found is then reset to null.
    EXPECT_EQ(registry.FindChunk(b->GetPos() + 49, &found), b);
    EXPECT_EQ(found, pool->GetBuffer(0));
    EXPECT_EQ(registry.FindChunk(a->GetPos() + 100, &found), nullptr);   // the gap after a
    EXPECT_EQ(found, nullptr);

    std::vector<std::string> lines;
    registry.DumpStatistics(Collect, &lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "pool vtx\n");
    char expected[128];
    // The pairs are count/bytes: used 100 + 50 = 150, free 28 + 846 = 874, together 1024.
    std::snprintf(expected, sizeof expected, "buf 0 0x%llx used 2/150 free 2/874 max used 100 max free 846\n",
                  static_cast<unsigned long long>(pool->GetBuffer(0)->GetBase()));
    EXPECT_EQ(lines[1], expected);
    EXPECT_EQ(lines[2], "total used 2/150 free 2/874 max used 100 max free 846\n");

    // a is not used after this call.
    registry.ReleaseChunk(a);
    EXPECT_EQ(pool->GetBuffer(0)->GetChunkCount(), 1);
    registry.DefragmentAll();
    // With a gone, b slides from 128 to 0 and is told once.
    EXPECT_EQ(b->GetPos(), pool->GetBuffer(0)->GetBase());
    EXPECT_EQ(b->notified, 1);

    // A chunk deleted while placed frees its space first.
    delete b;
    EXPECT_EQ(Regions(pool->GetBuffer(0)), (std::vector<std::vector<uint32_t>>{{0, 0, 1024}}));
}

}   // namespace
