// Block pools: first-fit allocation, the split rule and the reset when the
// last used node is freed.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/gsr_blob_pool.h"

namespace {

struct POOL {
    explicit POOL(uint32_t size) : id(gsrBlobPoolCreate(block, size)) {}
    ~POOL() { gsrBlobPoolRemove(id); }
    gsrBLOB_POOL& Get() { return *gsrBlobPoolFind(id); }
    alignas(4) uint8_t block[512] = {};
    int32_t id;
};

uint32_t NodeSize(const gsrBLOB_POOL& pool, uint32_t offset)
{
    uint32_t size = 0;
    std::memcpy(&size, pool.block + offset + 8, 4);
    return size;
}

}   // namespace

TEST(BlobPool, HundredBytesServeEightyWithoutSplitThenNothingUntilFreed)
{
    POOL pool(100);
    ASSERT_GE(pool.id, 0);
    gsrBLOB_POOL& p = pool.Get();
    EXPECT_EQ(p.freeNodes.count, 1);
    EXPECT_EQ(NodeSize(p, 0), 88u);

    void* bytes = gsrBlobPoolAlloc(p, 80);
    ASSERT_EQ(bytes, p.block + 12);
    EXPECT_EQ(p.freeNodes.count, 0);
    EXPECT_EQ(p.usedNodes.count, 1);
    EXPECT_EQ(NodeSize(p, 0), 88u);
    EXPECT_EQ(gsrBlobPoolAlloc(p, 0), nullptr);

    EXPECT_TRUE(gsrBlobPoolFree(p, bytes));
    EXPECT_EQ(p.usedNodes.count, 0);
    ASSERT_EQ(p.freeNodes.count, 1);
    EXPECT_EQ(p.freeNodes.head, 0u);
    EXPECT_EQ(NodeSize(p, 0), 88u);
}

TEST(BlobPool, RequestsRoundDownToFourThenGrowByFour)
{
    struct CASE {
        int32_t request;
        uint32_t kept;
    };
    for (const CASE c : {CASE{0, 4}, CASE{3, 4}, CASE{4, 8}, CASE{10, 12}, CASE{80, 84}}) {
        POOL pool(200);
        gsrBLOB_POOL& p = pool.Get();
        ASSERT_NE(gsrBlobPoolAlloc(p, c.request), nullptr) << c.request;
        EXPECT_EQ(NodeSize(p, 0), c.kept) << c.request;
        // The rest is a free node right after the kept bytes.
        EXPECT_EQ(p.freeNodes.head, 12 + c.kept);
        EXPECT_EQ(NodeSize(p, 12 + c.kept), 188 - c.kept - 12);
    }
    POOL pool(200);
    EXPECT_EQ(gsrBlobPoolAlloc(pool.Get(), -1), nullptr);
}

TEST(BlobPool, FreedNodesAreReusedFirstFitAndNeverMerged)
{
    POOL pool(300);
    gsrBLOB_POOL& p = pool.Get();
    void* a = gsrBlobPoolAlloc(p, 40);   // 44 at 0
    void* b = gsrBlobPoolAlloc(p, 40);   // 44 at 56
    void* c = gsrBlobPoolAlloc(p, 40);   // 44 at 112
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(gsrBlobPoolFree(p, a));
    EXPECT_TRUE(gsrBlobPoolFree(p, b));
    EXPECT_FALSE(gsrBlobPoolFree(p, b));
    EXPECT_FALSE(gsrBlobPoolFree(p, p.block + 3));
    // Two neighbouring free nodes of 44 do not serve 60; the tail does.
    EXPECT_EQ(gsrBlobPoolAlloc(p, 60), p.block + 168 + 12);
    // A small request takes the first free node of the list that fits: a's.
    EXPECT_EQ(gsrBlobPoolAlloc(p, 8), p.block + 12);
}

TEST(BlobPool, PoolsHaveRisingIdsAndRemovalClosesTheGap)
{
    alignas(4) uint8_t one[64];
    alignas(4) uint8_t two[64];
    const int32_t before = gsrBlobPoolCount();
    const int32_t first = gsrBlobPoolCreate(one, 64);
    const int32_t second = gsrBlobPoolCreate(two, 64);
    EXPECT_GT(second, first);
    EXPECT_EQ(gsrBlobPoolCreate(one, 8), -1);
    EXPECT_EQ(gsrBlobPoolCreate(nullptr, 64), -1);
    EXPECT_EQ(gsrBlobPoolCount(), before + 2);
    EXPECT_TRUE(gsrBlobPoolRemove(first));
    EXPECT_FALSE(gsrBlobPoolRemove(first));
    EXPECT_EQ(gsrBlobPoolAt(before)->id, second);
    EXPECT_EQ(gsrBlobPoolFind(first), nullptr);
    EXPECT_TRUE(gsrBlobPoolRemove(second));
}

// A node splits only when what is left beyond the request is more than a
// header: exactly 12 bytes left stay with the node, 16 become a free node
// of 4.
TEST(BlobPool, ANodeSplitsOnlyWhenMoreThanAHeaderIsLeft)
{
    struct CASE {
        int32_t n;           // asked; 4 added after rounding down
        uint32_t nodeSize;   // the used node's size after
        int32_t freeNodes;   // free nodes after
        uint32_t restSize;   // the new free node's size (when split)
    };
    for (const CASE& c : {CASE{72, 88, 0, 0}, CASE{68, 72, 1, 4}}) {
        SCOPED_TRACE(c.n);
        POOL pool(100);
        gsrBLOB_POOL& p = pool.Get();
        ASSERT_EQ(NodeSize(p, 0), 88u);
        void* bytes = gsrBlobPoolAlloc(p, c.n);
        ASSERT_EQ(bytes, p.block + 12);
        EXPECT_EQ(NodeSize(p, 0), c.nodeSize);
        EXPECT_EQ(p.freeNodes.count, c.freeNodes);
        if (c.freeNodes == 1) {
            EXPECT_EQ(p.freeNodes.head, 12u + c.nodeSize);
            EXPECT_EQ(NodeSize(p, p.freeNodes.head), c.restSize);
        }
    }
}
