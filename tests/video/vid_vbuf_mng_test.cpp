#include "engine/video/vid_vbuf_mng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

// A null device of 64 x 64 pixels, windowed.
struct VbufDevice : ::testing::Test {
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        ASSERT_EQ(system->CreateWindowedDevice(&device), D3D_OK);
        null = system->Device();
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        system->Release();
    }
    // The description of a buffer's device buffer: {size, usage, pool}.
    static void Describe(const d3dBUFFER* buffer, uint32_t& size, uint32_t& usage, D3DPOOL& pool)
    {
        if (buffer->indexBuffer) {
            D3DINDEXBUFFER_DESC desc = {};
            buffer->indexBuffer->GetDesc(&desc);
            size = desc.Size, usage = desc.Usage, pool = desc.Pool;
        } else {
            D3DVERTEXBUFFER_DESC desc = {};
            buffer->vertexBuffer->GetDesc(&desc);
            size = desc.Size, usage = desc.Usage, pool = desc.Pool;
        }
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    d3d9NULL_DEVICE* null = nullptr;
};

// The manager with its buffer list open to the tests.
class VbufManager : public d3dVBUF_MNG {
public:
    using d3dVBUF_MNG::d3dVBUF_MNG;
    using vidMEM_MNG::AddBuffer;
};

using VbufBuffer = VbufDevice;

TEST_F(VbufBuffer, SizesUsagesAndPoolsFollowTheKindAndFlags)
{
    struct CASE {
        int32_t kind;
        uint8_t flags;
        uint32_t requested;
        bool managedStatic;
        uint32_t size;
        uint32_t usage;
        D3DPOOL pool;
    };
    const uint32_t dynamicUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // clang-format off
    const CASE cases[] = {
        {vidBUF_INDEX,  vidBUF_DYNAMIC, 0,         false, 0x80000,   dynamicUsage,       D3DPOOL_DEFAULT},
        {vidBUF_INDEX,  vidBUF_MANAGED, 16,        false, 0x60000,   D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED},
        {vidBUF_INDEX,  0,              0,         false, 0xC0000,   D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT},
        {vidBUF_VERTEX, vidBUF_DYNAMIC, 100,       true,  0x180000,  dynamicUsage,       D3DPOOL_DEFAULT},
        {vidBUF_VERTEX, vidBUF_MANAGED, 0,         false, 0xC0000,   D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED},
        {vidBUF_VERTEX, 0,              6u << 20,  false, 6u << 20,  D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT},
        {vidBUF_VERTEX, 0,              1,         true,  0x500000,  D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED},
    };
    // clang-format on
    const uint32_t live = system->LiveObjects();
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << int(c.flags) << " size " << c.requested);
        d3dBUFFER* buffer = d3dCreateBuffer(device, c.kind, c.flags, c.requested, c.managedStatic);
        ASSERT_NE(buffer, nullptr);
        uint32_t size = 0, usage = 0;
        D3DPOOL pool = D3DPOOL_SCRATCH;
        Describe(buffer, size, usage, pool);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(usage, c.usage);
        EXPECT_EQ(pool, c.pool);
        EXPECT_EQ(buffer->size, c.size);
        EXPECT_EQ(buffer->kindMask, 1u << c.kind);
        EXPECT_EQ(buffer->flags, c.flags);
        EXPECT_EQ(buffer->used, 0u);
        EXPECT_EQ(buffer->IsIndexBuffer(), c.kind == vidBUF_INDEX);
        d3dReleaseBuffer(buffer);
    }
    EXPECT_EQ(system->LiveObjects(), live);
}

TEST_F(VbufBuffer, ExhaustedDefaultPoolFallsBackToManagedAndBothFailingIsNull)
{
    system->SetVideoMemoryBudget(system->VideoMemoryUsed());
    d3dBUFFER* buffer = d3dCreateBuffer(device, vidBUF_VERTEX, 0, 0, false);
    ASSERT_NE(buffer, nullptr);
    uint32_t size = 0, usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    Describe(buffer, size, usage, pool);
    EXPECT_EQ(pool, D3DPOOL_MANAGED);
    d3dReleaseBuffer(buffer);

    // A dynamic buffer cannot live in the managed pool: nothing is made.
    EXPECT_EQ(d3dCreateBuffer(device, vidBUF_INDEX, vidBUF_DYNAMIC, 0, false), nullptr);
    system->FailNext(d3d9OP_CreateIndexBuffer, E_OUTOFMEMORY);
    system->FailNext(d3d9OP_CreateIndexBuffer, E_OUTOFMEMORY);
    system->SetVideoMemoryBudget(512ull << 20);
    EXPECT_EQ(d3dCreateBuffer(device, vidBUF_INDEX, 0, 0, false), nullptr);
    // Kinds 3 and 4 have no device buffers; the manager refuses them too.
    EXPECT_EQ(d3dCreateBuffer(device, vidBUF_DYN_VERTEX, 0, 0, false), nullptr);
    VbufManager manager(device);
    EXPECT_EQ(manager.CreateBuffer(vidBUF_DYN_INDEX, 0, 0), nullptr);
    EXPECT_EQ(manager.CreateBuffer(vidBUF_DYN_VERTEX, vidBUF_DYNAMIC, 0), nullptr);
}

using VbufChunk = VbufDevice;

TEST_F(VbufChunk, ChunksLandAlignedAndLockTheirOwnBytes)
{
    VbufManager manager(device);
    vidDEFRAG_CHUNK* a = manager.AllocChunk(vidBUF_VERTEX, 0, 10);
    vidDEFRAG_CHUNK* b = manager.AllocChunk(vidBUF_VERTEX, 0, 20);
    vidDEFRAG_CHUNK* c = manager.AllocChunk(vidBUF_VERTEX, 0, 30);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetPos(), 0u);
    EXPECT_EQ(b->GetPos(), 12u);
    EXPECT_EQ(c->GetPos(), 36u);
    EXPECT_EQ(a->GetBuf(), c->GetBuf());
    ASSERT_EQ(manager.GetBufferCount(), 1);
    EXPECT_EQ(manager.GetBuffer(0)->used, 66u);

    // A new buffer's bytes are undefined: zero them, then write b's.
    const d3dBUFFER* owner = static_cast<const d3dBUFFER*>(manager.GetBuffer(0));
    void* all = nullptr;
    ASSERT_EQ(owner->vertexBuffer->Lock(0, 66, &all, 0), D3D_OK);
    std::memset(all, 0, 66);
    owner->vertexBuffer->Unlock();
    uint8_t* bytes = static_cast<uint8_t*>(b->Lock());
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0x5A, 20);
    b->Unlock();
    ASSERT_EQ(owner->vertexBuffer->Lock(0, 66, &all, 0), D3D_OK);
    const uint8_t* seen = static_cast<const uint8_t*>(all);
    EXPECT_EQ(seen[11], 0);
    EXPECT_EQ(seen[12], 0x5A);
    EXPECT_EQ(seen[31], 0x5A);
    EXPECT_EQ(seen[32], 0);
    owner->vertexBuffer->Unlock();

    // Index chunks count their locks on the buffer.
    vidDEFRAG_CHUNK* indices = manager.AllocChunk(vidBUF_INDEX, 0, 6);
    ASSERT_NE(indices, nullptr);
    ASSERT_NE(indices->Lock(), nullptr);
    indices->Unlock();
    EXPECT_EQ(static_cast<d3dBUFFER*>(indices->GetBuf())->lockCount, 1u);
    delete a;
    delete b;
    delete c;
    delete indices;
}

TEST_F(VbufChunk, LockOnALostDeviceAnswersNullWithoutLocking)
{
    VbufManager manager(device);
    vidDEFRAG_CHUNK* vertices = manager.AllocChunk(vidBUF_VERTEX, 0, 48);
    vidDEFRAG_CHUNK* indices = manager.AllocChunk(vidBUF_INDEX, 0, 6);
    ASSERT_TRUE(vertices && indices);
    for (uint32_t polls : {1u, 0u}) {   // lost, then not reset
        null->InjectLoss(polls);
        system->ClearLog();
        EXPECT_EQ(vertices->Lock(), nullptr);
        EXPECT_EQ(indices->Lock(), nullptr);
        EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
    }
    EXPECT_EQ(static_cast<d3dBUFFER*>(indices->GetBuf())->lockCount, 0u);
    // A chunk whose buffer went (ReleaseAll) has nothing to lock.
    manager.ReleaseAll();
    EXPECT_EQ(vertices->GetBuf(), nullptr);
    EXPECT_EQ(vertices->Lock(), nullptr);
    delete vertices;
    delete indices;
}

TEST_F(VbufChunk, BestFitPrefersAPartlyUsedBufferAndServesChangingKinds)
{
    VbufManager manager(device);
    vidBUFFER* empty = manager.AddBuffer(vidBUF_VERTEX, 0, 0);
    vidBUFFER* partly = manager.AddBuffer(vidBUF_VERTEX, 0, 0);
    ASSERT_TRUE(empty && partly);
    partly->used = 100;
    vidDEFRAG_CHUNK* chunk = manager.AllocChunk(vidBUF_VERTEX, 0, 40);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(static_cast<d3dBUFFER*>(chunk->GetBuf()), static_cast<d3dBUFFER*>(partly));
    EXPECT_EQ(chunk->GetPos(), 108u);
    EXPECT_EQ(empty->used, 0u);

    // Other creation flags never share a buffer.
    vidDEFRAG_CHUNK* managed = manager.AllocChunk(vidBUF_VERTEX, vidBUF_MANAGED, 40);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(manager.GetBufferCount(), 3);

    // Changing geometry takes its static chunks from the vertex and index
    // buffers; an index chunk for kind 4.
    vidDEFRAG_CHUNK* changing = manager.AllocChunk(vidBUF_DYN_VERTEX, 0, 24);
    vidDEFRAG_CHUNK* changingIndices = manager.AllocChunk(vidBUF_DYN_INDEX, 0, 12);
    ASSERT_TRUE(changing && changingIndices);
    EXPECT_EQ(static_cast<d3dBUFFER*>(changing->GetBuf()), static_cast<d3dBUFFER*>(partly));
    EXPECT_NE(dynamic_cast<vidDEFRAG_CHUNK_IDX*>(changingIndices), nullptr);
    EXPECT_TRUE(static_cast<d3dBUFFER*>(changingIndices->GetBuf())->IsIndexBuffer());
    EXPECT_EQ(manager.AllocChunk(5, 0, 12), nullptr);

    // No buffer can be made: no chunk.
    system->FailNext(d3d9OP_CreateVertexBuffer, E_OUTOFMEMORY);
    system->FailNext(d3d9OP_CreateVertexBuffer, E_OUTOFMEMORY);
    EXPECT_EQ(manager.AllocTrackedChunk(vidBUF_VERTEX, 0, 8u << 20, nullptr), nullptr);
    EXPECT_EQ(manager.GetTrackedChunkCount(), 0);
    for (vidDEFRAG_CHUNK* c : {chunk, managed, changing, changingIndices})
        delete c;
}

// The buffer a chunk goes to: among the static buffers of its kind and
// creation flags, the lowest 5 x pad + (room left after the chunk), plus
// 2^28 for an empty buffer, the first listed on ties; the chunk starts at
// the buffer's cursor rounded up (12 for vertices, 2 for indices).
TEST_F(VbufChunk, PlacementWeighsPaddingFiveTimesPenalisesEmptyBuffersAndBreaksTiesByOrder)
{
    struct LISTED {
        int32_t kind;
        uint8_t flags;
        uint32_t used;
    };
    struct CASE {
        const char* what;
        int32_t kind;
        uint32_t size;
        std::vector<LISTED> buffers;
        int winner;   // index in buffers; -1: a new buffer
        uint32_t offset;
    };
    constexpr int32_t V = vidBUF_VERTEX, I = vidBUF_INDEX;
    constexpr uint8_t M = vidBUF_MANAGED;
    // Every listed buffer offers 1,200 bytes. 123 and 133 pad 9 and 11 to
    // the same score; 181 pads 11 and still beats 120, 169 does not.
    // clang-format off
    const CASE cases[] = {
        {"tie, first listed",          V, 40, {{V, 0, 123}, {V, 0, 133}}, 0, 132},
        {"tie, other order",           V, 40, {{V, 0, 133}, {V, 0, 123}}, 0, 144},
        {"tie among indices",          I, 40, {{I, 0, 105}, {I, 0, 100}}, 0, 106},
        {"equal buffers",              V, 40, {{V, 0, 120}, {V, 0, 120}}, 0, 120},
        {"padding pays off",           V, 40, {{V, 0, 120}, {V, 0, 181}}, 1, 192},
        {"padding costs five times",   V, 40, {{V, 0, 120}, {V, 0, 169}}, 0, 120},
        {"empty buffer last",          V, 40, {{V, 0, 0}, {V, 0, 1}}, 1, 12},
        {"no room beside the empty",   V, 40, {{V, 0, 0}, {V, 0, 1170}}, 0, 0},
        {"padding must fit",           V, 40, {{V, 0, 0}, {V, 0, 1155}}, 0, 0},
        {"exact fit wins",             V, 48, {{V, 0, 600}, {V, 0, 1152}, {V, 0, 1152}}, 1, 1152},
        {"other kinds and flags skip", V, 40, {{V, M, 123}, {I, 0, 100}, {V, 0, 133}, {V, 0, 123}}, 2, 144},
        {"nothing fits: a new buffer", V, 40, {{V, M, 0}, {I, 0, 0}, {V, 0, 1201}, {V, 0, 1170}}, -1, 0},
        {"sole buffer filled exactly", V, 48, {{V, 0, 1149}}, 0, 1152},
        {"sole buffer a byte short",   V, 49, {{V, 0, 1150}}, -1, 0},
        {"sole buffer past its end",   V, 40, {{V, 0, 1201}}, -1, 0},
        {"sole index buffer",          I, 40, {{I, 0, 1159}}, 0, 1160},
        {"sole one of its flags",      V, 40, {{V, M, 100}, {V, 0, 1170}}, -1, 0},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        VbufManager manager(device);
        std::vector<vidBUFFER*> listed;
        for (const LISTED& l : c.buffers) {
            vidBUFFER* buffer = manager.AddBuffer(l.kind, l.flags, 0);
            ASSERT_NE(buffer, nullptr);
            buffer->size = 1200;
            buffer->used = l.used;
            listed.push_back(buffer);
        }
        vidDEFRAG_CHUNK* chunk = manager.AllocChunk(c.kind, 0, c.size);
        ASSERT_NE(chunk, nullptr);
        const d3dBUFFER* owner = static_cast<const d3dBUFFER*>(chunk->GetBuf());
        if (c.winner < 0) {
            ASSERT_EQ(manager.GetBufferCount(), int32_t(c.buffers.size()) + 1);
            EXPECT_EQ(owner, static_cast<const d3dBUFFER*>(manager.GetBuffer(manager.GetBufferCount() - 1)));
        } else {
            EXPECT_EQ(manager.GetBufferCount(), int32_t(c.buffers.size()));
            EXPECT_EQ(owner, static_cast<const d3dBUFFER*>(listed[size_t(c.winner)]));
        }
        EXPECT_EQ(chunk->GetPos(), c.offset);
        EXPECT_EQ(owner->used, c.offset + c.size);
        for (size_t i = 0; i < listed.size(); ++i) {
            if (int(i) == c.winner)
                continue;
            EXPECT_EQ(listed[i]->used, c.buffers[i].used) << "buffer " << i;
        }
        delete chunk;
    }
}

// Buffers listed after a placement take part in the next one, and a
// manager's lists start again after ReleaseAll.
TEST_F(VbufChunk, BuffersListedLaterTakePartAndReleaseAllForgetsTheOldOnes)
{
    VbufManager manager(device);
    vidDEFRAG_CHUNK* first = manager.AllocChunk(vidBUF_VERTEX, 0, 40);
    ASSERT_NE(first, nullptr);
    vidBUFFER* later = manager.AddBuffer(vidBUF_VERTEX, 0, 0);
    ASSERT_NE(later, nullptr);
    later->used = manager.GetBuffer(0)->used + 12;   // less room left: the better fit
    vidDEFRAG_CHUNK* second = manager.AllocChunk(vidBUF_VERTEX, 0, 40);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<const d3dBUFFER*>(second->GetBuf()), static_cast<const d3dBUFFER*>(later));
    delete first;
    delete second;

    manager.ReleaseAll();
    ASSERT_EQ(manager.GetBufferCount(), 0);
    vidDEFRAG_CHUNK* again = manager.AllocChunk(vidBUF_VERTEX, 0, 40);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager.GetBufferCount(), 1);
    EXPECT_EQ(static_cast<const d3dBUFFER*>(again->GetBuf()), static_cast<const d3dBUFFER*>(manager.GetBuffer(0)));
    EXPECT_EQ(again->GetPos(), 0u);
    delete again;
}

using VbufRing = VbufDevice;

TEST_F(VbufRing, InitMakesTheRingsOfKindsOneAndTwo)
{
    VbufManager manager(device);
    EXPECT_EQ(manager.GetRingBuffer(vidBUF_VERTEX), nullptr);
    void* out = &out;
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 16, 0), -1);   // not ready
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(manager.Init());
    EXPECT_TRUE(manager.IsReady());
    vidBUFFER* vertices = manager.GetRingBuffer(vidBUF_VERTEX);
    vidBUFFER* indices = manager.GetRingBuffer(vidBUF_INDEX);
    ASSERT_TRUE(vertices && indices);
    EXPECT_EQ(vertices->size, 0x180000u);
    EXPECT_EQ(indices->size, 0x80000u);
    EXPECT_TRUE(vertices->IsDynamic());
    EXPECT_EQ(manager.GetRingBuffer(vidBUF_DYN_VERTEX), nullptr);
    EXPECT_EQ(manager.GetRingBuffer(0), nullptr);
    EXPECT_EQ(manager.GetRingBuffer(6), nullptr);
    EXPECT_EQ(manager.Alignment(vidBUF_VERTEX), 12u);
    EXPECT_EQ(manager.Alignment(vidBUF_INDEX), 2u);
    EXPECT_EQ(manager.Alignment(vidBUF_DYN_VERTEX), 1u);

    // Init again changes nothing; ReleaseAll releases every device buffer.
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(manager.GetBufferCount(), 2);
    const uint32_t live = system->LiveObjects();
    manager.ReleaseAll();
    EXPECT_FALSE(manager.IsReady());
    EXPECT_EQ(manager.GetBufferCount(), 0);
    EXPECT_EQ(manager.GetRingBuffer(vidBUF_VERTEX), nullptr);
    EXPECT_EQ(system->LiveObjects(), live - 2);
}

TEST_F(VbufRing, LocksAdvanceWithNoOverwriteAndDiscardAfterAReset)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    void* out = nullptr;
    uint32_t flags = 0;
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 100, 0, &flags), 0);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(flags, D3DLOCK_NOOVERWRITE);
    manager.UnlockRing(vidBUF_VERTEX, 0);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 100, 0, &flags), 112);
    EXPECT_EQ(flags, D3DLOCK_NOOVERWRITE);
    // 40 bytes were not needed: the next request follows the 60 used. (The
    // device saw them locked, so it flags the lock over them.)
    manager.UnlockRing(vidBUF_VERTEX, 40);
    EXPECT_EQ(manager.GetRingBuffer(vidBUF_VERTEX)->used, 172u);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 8, 4, &flags), 172);
    manager.UnlockRing(vidBUF_VERTEX, 0);
    system->ClearOverwrites();

    manager.ResetRings();
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 64, 0, &flags), 0);
    EXPECT_EQ(flags, D3DLOCK_DISCARD);
    manager.UnlockRing(vidBUF_VERTEX, 0);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 64, 0, &flags), 64);
    EXPECT_EQ(flags, D3DLOCK_NOOVERWRITE);
    manager.UnlockRing(vidBUF_VERTEX, 0);

    // Kind 3 reserves room in the vertex ring without a lock; kind 4 in the
    // index ring.
    system->ClearLog();
    EXPECT_EQ(manager.LockRing(&out, vidBUF_DYN_VERTEX, 10, 0), 128);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(manager.GetRingBuffer(vidBUF_VERTEX)->used, 138u);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_DYN_INDEX, 10, 2), 0);
    EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
    EXPECT_TRUE(system->Overwrites().empty());
}

TEST_F(VbufRing, ARequestThatDoesNotFitFailsAndTheNextLockDiscards)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    vidBUFFER* ring = manager.GetRingBuffer(vidBUF_INDEX);
    std::vector<uint8_t> data(0x30000, 7);
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, data.data(), uint32_t(data.size()), 0), 0);
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, data.data(), uint32_t(data.size()), 0), 0x30000);
    // 0x60000 + 0x30000 passes the end of 0x80000.
    void* out = &out;
    uint32_t flags = 0;
    system->ClearLog();
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 0x30000, 0, &flags), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ring->used, 0u);
    EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
    // The device may still read the old bytes: the restart at 0 discards.
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 64, 0, &flags), 0);
    EXPECT_EQ(flags, D3DLOCK_DISCARD);
    manager.UnlockRing(vidBUF_INDEX, 0);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 64, 0, &flags), 64);
    EXPECT_EQ(flags, D3DLOCK_NOOVERWRITE);
    manager.UnlockRing(vidBUF_INDEX, 0);
    EXPECT_TRUE(system->Overwrites().empty());

    // More than the whole ring: refused, the cursor stays.
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 0x80001, 0, &flags), -1);
    EXPECT_EQ(ring->used, 128u);
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, data.data(), 16, 0), 128);

    // EnsureRingRoom: too little room for 100 vertices of 48 bytes makes
    // the next vertex lock discard.
    vidBUFFER* vertices = manager.GetRingBuffer(vidBUF_VERTEX);
    manager.EnsureRingRoom(100);
    EXPECT_EQ(vertices->used, 0u);
    vertices->used = vertices->size - 100 * 48 + 1;
    manager.EnsureRingRoom(100);
    EXPECT_EQ(vertices->used, vertices->size + 1);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_VERTEX, 48, 0, &flags), 0);
    EXPECT_EQ(flags, D3DLOCK_DISCARD);
    manager.UnlockRing(vidBUF_VERTEX, 0);

    // A request that ends exactly at the ring's end is served where it is;
    // the next one restarts the ring at once.
    ring->used = ring->size - 64;
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 64, 0, &flags), int32_t(ring->size - 64));
    EXPECT_EQ(flags, D3DLOCK_NOOVERWRITE);
    manager.UnlockRing(vidBUF_INDEX, 0);
    EXPECT_EQ(ring->used, ring->size);
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 64, 0, &flags), 0);
    EXPECT_EQ(flags, D3DLOCK_DISCARD);
    manager.UnlockRing(vidBUF_INDEX, 0);
}

TEST_F(VbufRing, WriteRingCopiesTheBytesAndALostDeviceWritesNothing)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    const uint16_t indices[3] = {1, 2, 3};
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, indices, sizeof indices, 2), 0);
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, indices, sizeof indices, 2), 6);
    const d3dBUFFER* ring = static_cast<const d3dBUFFER*>(manager.GetRingBuffer(vidBUF_INDEX));
    void* all = nullptr;
    ASSERT_EQ(ring->indexBuffer->Lock(0, 12, &all, D3DLOCK_NOOVERWRITE), D3D_OK);
    const uint16_t expected[6] = {1, 2, 3, 1, 2, 3};
    EXPECT_EQ(std::memcmp(all, expected, sizeof expected), 0);
    ring->indexBuffer->Unlock();
    system->ClearOverwrites();   // the check above locked over them on purpose

    null->InjectLoss();
    system->ClearLog();
    void* out = &out;
    EXPECT_EQ(manager.LockRing(&out, vidBUF_INDEX, 6, 2), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(manager.WriteRing(vidBUF_INDEX, indices, sizeof indices, 2), -1);
    EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
    EXPECT_EQ(ring->used, 12u);
}

TEST_F(VbufRing, ManyFramesOfRingWritesOverwriteNothing)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    system->SetRecording(false, false);
    std::vector<uint8_t> data(256, 1);
    int failures = 0;
    for (int frame = 0; frame < 4; ++frame) {
        for (uint32_t i = 0; i < 12000; ++i) {
            const uint32_t size = 48 + (i * 37) % 209;
            failures += manager.WriteRing(vidBUF_VERTEX, data.data(), size, 0) < 0;
            failures += manager.WriteRing(vidBUF_INDEX, data.data(), size & ~1u, 2) < 0;
        }
        manager.ResetRings();
        ASSERT_EQ(null->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    EXPECT_GT(failures, 0);   // the rings filled up and restarted
    EXPECT_TRUE(system->Overwrites().empty());
}

// The null device's own check, which the ring tests rely on.
TEST_F(VbufRing, NullDeviceFlagsNoOverwriteLocksOverBytesOfTheSameFrame)
{
    d3d9VERTEX_BUFFER* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    void* data = nullptr;
    auto lock = [&](uint32_t offset, uint32_t size, uint32_t flags) {
        ASSERT_EQ(buffer->Lock(offset, size, &data, flags), D3D_OK);
        buffer->Unlock();
    };
    lock(0, 100, D3DLOCK_NOOVERWRITE);
    lock(100, 100, D3DLOCK_NOOVERWRITE);   // touching, not over
    EXPECT_TRUE(system->Overwrites().empty());
    lock(150, 10, D3DLOCK_NOOVERWRITE);
    ASSERT_EQ(system->Overwrites().size(), 1u);
    EXPECT_EQ(system->Overwrites()[0].offset, 150u);
    EXPECT_EQ(system->Overwrites()[0].size, 10u);
    lock(300, 50, 0);
    lock(320, 10, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(system->Overwrites().size(), 2u);
    // A discard renews the contents; so does the next frame.
    lock(0, 10, D3DLOCK_DISCARD);
    lock(150, 10, D3DLOCK_NOOVERWRITE);
    lock(0, 10, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(system->Overwrites().size(), 3u);
    ASSERT_EQ(null->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    lock(0, 200, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(system->Overwrites().size(), 3u);
    buffer->Release();
}

using VbufRebuild = VbufDevice;

TEST_F(VbufRebuild, StaticIndexBuffersLockedTwiceAreRenewedAtTheTenthFrame)
{
    VbufManager manager(device);
    vidDEFRAG_CHUNK* twice = manager.AllocChunk(vidBUF_INDEX, 0, 8);
    vidDEFRAG_CHUNK* once = manager.AllocChunk(vidBUF_INDEX, vidBUF_MANAGED, 8);
    ASSERT_TRUE(twice && once);
    const uint16_t values[4] = {9, 8, 7, 6};
    for (int i = 0; i < 2; ++i) {
        void* bytes = twice->Lock();
        ASSERT_NE(bytes, nullptr);
        std::memcpy(bytes, values, sizeof values);
        twice->Unlock();
    }
    for (int i = 0; i < 3; ++i) {   // managed buffers are never renewed
        ASSERT_NE(once->Lock(), nullptr);
        once->Unlock();
    }
    d3dBUFFER* owner = static_cast<d3dBUFFER*>(twice->GetBuf());
    d3d9INDEX_BUFFER* before = owner->indexBuffer;
    d3d9INDEX_BUFFER* managedBefore = static_cast<d3dBUFFER*>(once->GetBuf())->indexBuffer;
    const uint32_t live = system->LiveObjects();
    for (int frame = 1; frame < 10; ++frame)
        manager.FrameMaintenance();
    EXPECT_EQ(owner->indexBuffer, before);
    manager.FrameMaintenance();
    EXPECT_EQ(manager.GetFrameCounter(), 10u);
    EXPECT_NE(owner->indexBuffer, before);
    EXPECT_EQ(owner->lockCount, 1u);
    EXPECT_EQ(owner->size, 0xC0000u);
    EXPECT_EQ(static_cast<d3dBUFFER*>(once->GetBuf())->indexBuffer, managedBefore);
    EXPECT_EQ(system->LiveObjects(), live);
    EXPECT_EQ(manager.GetBufferCount(), 2);
    void* bytes = twice->Lock();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, values, sizeof values), 0);
    twice->Unlock();
    delete twice;
    delete once;
}

struct ReleaseRecord {
    objSCENE* scene = nullptr;
    std::vector<m3dOBJECT*> registered;
    int calls = 0;
};
ReleaseRecord gVbufReleased;

void RecordRelease(objSCENE* scene, m3dOBJECT* const* registered, size_t count)
{
    gVbufReleased.scene = scene;
    gVbufReleased.registered.assign(registered, registered + count);
    ++gVbufReleased.calls;
}

TEST_F(VbufRebuild, RebuildAllReleasesTheTreesRemakesTheRingsAndDestroysTrackedChunks)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    m3dOBJECT* objects[2] = {reinterpret_cast<m3dOBJECT*>(uintptr_t(0x1000)),
                             reinterpret_cast<m3dOBJECT*>(uintptr_t(0x2000))};
    manager.RegisterObject(objects[0]);
    manager.RegisterObject(objects[1]);
    manager.RegisterObject(objects[0]);
    vidDEFRAG_CHUNK* a = manager.AllocTrackedChunk(vidBUF_VERTEX, 0, 24, nullptr);
    vidDEFRAG_CHUNK* b = manager.AllocTrackedChunk(vidBUF_INDEX, 0, 6, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(manager.IsTracked(a));
    EXPECT_EQ(manager.GetTrackedChunkCount(), 2);
    EXPECT_EQ(manager.GetBufferCount(), 4);

    gVbufReleased = {};
    vidSetReleaseSceneTrees(RecordRelease);
    objSCENE* scene = reinterpret_cast<objSCENE*>(uintptr_t(0x3000));
    manager.RebuildAll(scene, 0);
    vidSetReleaseSceneTrees(nullptr);
    EXPECT_EQ(gVbufReleased.calls, 1);
    EXPECT_EQ(gVbufReleased.scene, scene);
    EXPECT_EQ(gVbufReleased.registered, std::vector<m3dOBJECT*>(objects, objects + 2));
    EXPECT_EQ(manager.GetTrackedChunkCount(), 0);
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.GetBufferCount(), 2);   // the rings alone
    EXPECT_NE(manager.GetRingBuffer(vidBUF_VERTEX), nullptr);
    EXPECT_EQ(system->LiveDefaultPoolObjects(), 2u);
}

// Tracked chunks are many objects' worth, past the manager's own storage
// blocks: each is its own chunk, one after another in its kind's buffer with
// the bytes written into it, and a rebuild lets as many be made again.
TEST_F(VbufRebuild, ManyTrackedChunksEachHoldTheirBytesAndComeAgainAfterARebuild)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    constexpr int kChunks = 700;
    for (int round = 0; round < 2; ++round) {
        std::vector<vidDEFRAG_CHUNK*> chunks;
        for (int i = 0; i < kChunks; ++i) {
            vidDEFRAG_CHUNK* chunk = manager.AllocTrackedChunk(i % 2 ? vidBUF_INDEX : vidBUF_VERTEX, 0, 24, nullptr);
            ASSERT_NE(chunk, nullptr) << "chunk " << i;
            uint8_t* bytes = static_cast<uint8_t*>(chunk->Lock());
            ASSERT_NE(bytes, nullptr);
            std::memset(bytes, i & 0xFF, 24);
            chunk->Unlock();
            chunks.push_back(chunk);
        }
        EXPECT_EQ(manager.GetTrackedChunkCount(), kChunks);
        for (int i = 0; i < kChunks; ++i) {
            EXPECT_TRUE(manager.IsTracked(chunks[size_t(i)]));
            EXPECT_EQ(chunks[size_t(i)]->GetSize(), 24u);
            if (i >= 2) {
                EXPECT_EQ(chunks[size_t(i)]->GetBuf(), chunks[size_t(i - 2)]->GetBuf());
                EXPECT_EQ(chunks[size_t(i)]->GetPos(), chunks[size_t(i - 2)]->GetPos() + 24);
            }
            const uint8_t* bytes = static_cast<const uint8_t*>(chunks[size_t(i)]->Lock());
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes[0], uint8_t(i & 0xFF));
            EXPECT_EQ(bytes[23], uint8_t(i & 0xFF));
            chunks[size_t(i)]->Unlock();
        }
        manager.RebuildAll(nullptr, 0);
        EXPECT_EQ(manager.GetTrackedChunkCount(), 0);
    }
}

// One upload's chunks are asked together: each request gets its own chunk
// in its kind's buffer, one that cannot be had is null without costing the
// others theirs, and a rebuild destroys them all.
TEST_F(VbufRebuild, AnUploadsChunksComeTogetherAndARefusedOneLeavesTheOthers)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    const vidCHUNK_REQUEST requests[] = {
        {vidBUF_INDEX, 0, 72},
        {vidBUF_VERTEX, 0, 288},
        {5, 0, 16},   // no such kind
        {vidBUF_VERTEX, 0, 48},
    };
    vidDEFRAG_CHUNK* chunks[4] = {};
    manager.AllocTrackedChunks(requests, 4, chunks);
    ASSERT_TRUE(chunks[0] && chunks[1] && chunks[3]);
    EXPECT_EQ(chunks[2], nullptr);
    EXPECT_EQ(manager.GetTrackedChunkCount(), 3);
    EXPECT_TRUE(static_cast<d3dBUFFER*>(chunks[0]->GetBuf())->IsIndexBuffer());
    EXPECT_EQ(chunks[3]->GetBuf(), chunks[1]->GetBuf());
    EXPECT_EQ(chunks[3]->GetPos(), chunks[1]->GetPos() + 288);
    for (vidDEFRAG_CHUNK* c : {chunks[0], chunks[1], chunks[3]}) {
        EXPECT_TRUE(manager.IsTracked(c));
        EXPECT_NE(c->Lock(), nullptr);
        c->Unlock();
    }

    // Nothing to be had: nothing tracked; more than an upload asks: none.
    const vidCHUNK_REQUEST refused[] = {{5, 0, 16}, {6, 0, 16}};
    vidDEFRAG_CHUNK* none[2] = {chunks[0], chunks[0]};
    manager.AllocTrackedChunks(refused, 2, none);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(none[1], nullptr);
    vidCHUNK_REQUEST tooMany[vidMAX_UPLOAD_CHUNKS + 1];
    vidDEFRAG_CHUNK* tooManyOut[vidMAX_UPLOAD_CHUNKS + 1];
    manager.AllocTrackedChunks(tooMany, vidMAX_UPLOAD_CHUNKS + 1, tooManyOut);
    EXPECT_EQ(tooManyOut[vidMAX_UPLOAD_CHUNKS], nullptr);
    EXPECT_EQ(manager.GetTrackedChunkCount(), 3);

    manager.RebuildAll(nullptr, 0);
    EXPECT_EQ(manager.GetTrackedChunkCount(), 0);
    EXPECT_FALSE(manager.IsTracked(chunks[1]));
}

// An upload's requests with bytes come back with the bytes in their
// chunks (an index chunk's fill counts as a lock of its buffer, which its
// renewal reads); while the device is lost nothing is locked, the chunks
// come back null and the rest of the buffer is untouched.
TEST_F(VbufRebuild, AnUploadsChunksComeFilledWithTheirBytesOrNullOnALostDevice)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    uint8_t faces[12], positions[36];
    for (size_t i = 0; i < sizeof faces; ++i)
        faces[i] = uint8_t(0x10 + i);
    for (size_t i = 0; i < sizeof positions; ++i)
        positions[i] = uint8_t(0x80 + i);
    const vidCHUNK_REQUEST upload[] = {
        {vidBUF_INDEX, 0, sizeof faces, faces},
        {5, 0, 16, faces},   // no such kind
        {vidBUF_VERTEX, 0, sizeof positions, positions},
        {vidBUF_VERTEX, 0, 24},   // no bytes: made, left as it is
    };
    vidDEFRAG_CHUNK* out[4] = {};
    manager.AllocTrackedChunks(upload, 4, out);
    ASSERT_TRUE(out[0] && out[2] && out[3]);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(static_cast<d3dBUFFER*>(out[0]->GetBuf())->lockCount, 1u);
    for (int i : {0, 2}) {
        const uint8_t* bytes = static_cast<const uint8_t*>(out[i]->Lock());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::memcmp(bytes, upload[i].data, upload[i].size), 0) << "request " << i;
        out[i]->Unlock();
    }

    for (uint32_t polls : {1u, 0u}) {   // lost, then not reset
        SCOPED_TRACE(polls);
        null->InjectLoss(polls);
        system->ClearLog();
        const int32_t tracked = manager.GetTrackedChunkCount();
        vidDEFRAG_CHUNK* lost[4] = {out[0], out[0], out[0], out[0]};
        manager.AllocTrackedChunks(upload, 3, lost);
        EXPECT_EQ(lost[0], nullptr);
        EXPECT_EQ(lost[1], nullptr);
        EXPECT_EQ(lost[2], nullptr);
        EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
        // Their space is spent until the rebuild, as the chunks are made.
        EXPECT_EQ(manager.GetTrackedChunkCount(), tracked + 2);
    }
    EXPECT_EQ(static_cast<d3dBUFFER*>(out[0]->GetBuf())->lockCount, 2u);   // the fill and the look above
}

// An upload that would take the manager past its tracked-chunk limit is
// refused whole: the caller's slots all come back null, nothing is made,
// tracked, locked or carved from the buffers; one that fits the room left
// goes in, and a rebuild gives the room back.
TEST_F(VbufRebuild, AnUploadPastTheTrackedLimitIsRefusedWholeUntilTheRebuild)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    uint8_t faces[12] = {}, positions[36] = {};
    const vidCHUNK_REQUEST upload[] = {
        {vidBUF_INDEX, 0, sizeof faces, faces},
        {vidBUF_VERTEX, 0, sizeof positions, positions},
        {vidBUF_VERTEX, 0, 24},
    };
    manager.SetTrackedChunkLimit(4);
    vidDEFRAG_CHUNK* first[3] = {};
    EXPECT_EQ(manager.AllocTrackedChunks(upload, 3, first), 3);
    ASSERT_TRUE(first[0] && first[1] && first[2]);
    const d3dBUFFER* indices = static_cast<d3dBUFFER*>(first[0]->GetBuf());
    const d3dBUFFER* vertices = static_cast<d3dBUFFER*>(first[1]->GetBuf());
    const uint32_t indexUsed = indices->used, vertexUsed = vertices->used;

    for (int32_t limit : {4, 2, 0}) {   // one short of the room, below the count, none
        SCOPED_TRACE(limit);
        manager.SetTrackedChunkLimit(limit);
        system->ClearLog();
        vidDEFRAG_CHUNK* refused[3] = {first[0], first[0], first[0]};
        EXPECT_EQ(manager.AllocTrackedChunks(upload, 3, refused), 0);
        EXPECT_EQ(refused[0], nullptr);
        EXPECT_EQ(refused[1], nullptr);
        EXPECT_EQ(refused[2], nullptr);
        EXPECT_EQ(manager.GetTrackedChunkCount(), 3);
        EXPECT_EQ(system->CountCalls(d3d9OP_Lock), 0u);
        EXPECT_EQ(indices->used, indexUsed);
        EXPECT_EQ(vertices->used, vertexUsed);
    }
    manager.SetTrackedChunkLimit(4);
    vidDEFRAG_CHUNK* last = nullptr;
    EXPECT_EQ(manager.AllocTrackedChunks(upload, 1, &last), 1);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(manager.GetTrackedChunkCount(), 4);

    manager.RebuildAll(nullptr, 0);
    vidDEFRAG_CHUNK* again[3] = {};
    EXPECT_EQ(manager.AllocTrackedChunks(upload, 3, again), 3);
    EXPECT_TRUE(again[0] && again[1] && again[2]);
    // Limits out of range are held to the manager's own.
    manager.SetTrackedChunkLimit(-5);
    EXPECT_EQ(manager.GetTrackedChunkLimit(), 0);
    manager.SetTrackedChunkLimit(INT32_MAX);
    EXPECT_EQ(manager.GetTrackedChunkLimit(), vidMAX_TRACKED_CHUNKS);
}

// Uploads of several chunks, some refused, fill the manager's chunk storage
// block after block: every chunk made is an object of its own (making or
// writing one changes no other), tracked, of its kind and size and with its
// own bytes; a rebuild destroys them all and as many come again.
TEST_F(VbufRebuild, UploadsOfSeveralChunksEachGetAnObjectAndBytesOfTheirOwn)
{
    VbufManager manager(device);
    ASSERT_TRUE(manager.Init());
    const vidCHUNK_REQUEST upload[] = {
        {vidBUF_INDEX, 0, 6}, {5, 0, 8}, {vidBUF_VERTEX, 0, 24}, {vidBUF_DYN_VERTEX, 0, 12}, {6, 0, 8},
    };
    constexpr int kMade[] = {0, 2, 3};
    constexpr int kUploads = 90;   // 270 chunks, 3 an upload: block boundaries fall inside uploads
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<vidDEFRAG_CHUNK*> made;
        std::vector<uint32_t> sizes;
        for (int u = 0; u < kUploads; ++u) {
            vidDEFRAG_CHUNK* out[5];
            manager.AllocTrackedChunks(upload, 5, out);
            ASSERT_EQ(out[1], nullptr);
            ASSERT_EQ(out[4], nullptr);
            for (int i : kMade) {
                ASSERT_NE(out[i], nullptr) << "upload " << u;
                uint8_t* bytes = static_cast<uint8_t*>(out[i]->Lock());
                ASSERT_NE(bytes, nullptr);
                std::memset(bytes, int(made.size() & 0xFF), upload[i].size);
                out[i]->Unlock();
                made.push_back(out[i]);
                sizes.push_back(upload[i].size);
            }
        }
        EXPECT_EQ(manager.GetTrackedChunkCount(), 3 * kUploads);
        std::vector<uintptr_t> at;
        for (vidDEFRAG_CHUNK* c : made)
            at.push_back(reinterpret_cast<uintptr_t>(c));
        std::sort(at.begin(), at.end());
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_GE(at[i] - at[i - 1], vidCHUNK_OBJECT_BYTES) << "chunk objects overlap";
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(i);
            vidDEFRAG_CHUNK* c = made[i];
            EXPECT_TRUE(manager.IsTracked(c));
            EXPECT_EQ(c->GetSize(), sizes[i]);
            EXPECT_EQ(dynamic_cast<vidDEFRAG_CHUNK_IDX*>(c) != nullptr, i % 3 == 0);
            const uint8_t* bytes = static_cast<const uint8_t*>(c->Lock());
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes[0], uint8_t(i & 0xFF));
            EXPECT_EQ(bytes[sizes[i] - 1], uint8_t(i & 0xFF));
            c->Unlock();
        }
        manager.RebuildAll(nullptr, 0);
        EXPECT_EQ(manager.GetTrackedChunkCount(), 0);
    }
}

}   // namespace
