#include "engine/ds/ds_chunk_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ds/ds_index_list.h"

namespace {

struct RECORD {
    int32_t link;   // the free list's word while free
    int32_t payload;
};

TEST(ChunkPool, RecordsKeepTheirAddressesAndFreedIndexesComeBackFirst)
{
    dsCHUNK_POOL<RECORD, 4, 3> pool;
    EXPECT_EQ(pool.FreeHead(), -1);
    EXPECT_EQ(pool.Address(0), nullptr);

    std::vector<RECORD*> addresses;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(pool.Alloc(), i);
        addresses.push_back(pool.Address(i));
        addresses.back()->payload = i * 10;
    }
    EXPECT_EQ(pool.ChunkCount(), 2);
    EXPECT_EQ(addresses[1], addresses[0] + 1);   // records of one chunk are contiguous
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(pool.Address(i), addresses[i]);
        EXPECT_EQ(pool.Address(i)->payload, i * 10);
    }

    EXPECT_TRUE(pool.Free(2));
    EXPECT_TRUE(pool.Free(5));
    EXPECT_EQ(pool.Alloc(), 5);
    EXPECT_EQ(pool.Alloc(), 2);
    EXPECT_EQ(pool.Alloc(), 6);   // then the rest of the second chunk
    EXPECT_EQ(pool.Alloc(), 7);
    EXPECT_FALSE(pool.Free(12));
    EXPECT_FALSE(pool.Free(-1));

    for (int32_t i = 8; i < 12; ++i)
        EXPECT_EQ(pool.Alloc(), i);
    EXPECT_EQ(pool.Alloc(), -1);   // the chunk table is full: never overrun
    EXPECT_EQ(pool.ChunkCount(), 3);
    EXPECT_EQ(pool.Address(12), nullptr);

    pool.Destroy();
    EXPECT_EQ(pool.ChunkCount(), 0);
    EXPECT_EQ(pool.FreeHead(), -1);
    EXPECT_EQ(pool.Alloc(), 0);
}

std::vector<int32_t> Order(const dsINDEX_LIST<int32_t>& list)
{
    std::vector<int32_t> out;
    for (int32_t i = list.Head(); i >= 0; i = list.Next(i))
        out.push_back(list.Payload(i));
    return out;
}

std::vector<int32_t> ReverseOrder(const dsINDEX_LIST<int32_t>& list)
{
    std::vector<int32_t> out;
    for (int32_t i = list.Tail(); i >= 0; i = list.Previous(i))
        out.push_back(list.Payload(i));
    return out;
}

TEST(IndexList, NewSlotLinksAfterTheGivenSlotAndFreeSlotsAreReused)
{
    dsINDEX_LIST<int32_t> list;
    EXPECT_EQ(list.Head(), -1);
    EXPECT_EQ(list.Tail(), -1);
    EXPECT_EQ(list.FreeHead(), -1);

    int32_t a = list.NewSlot(10);
    int32_t b = list.NewSlot(20);
    int32_t c = list.NewSlot(30, a);   // after a
    int32_t d = list.NewSlot(40, b);   // after the tail: a new tail
    EXPECT_EQ(Order(list), (std::vector<int32_t>{10, 30, 20, 40}));
    EXPECT_EQ(ReverseOrder(list), (std::vector<int32_t>{40, 20, 30, 10}));
    EXPECT_EQ(list.Head(), a);
    EXPECT_EQ(list.Tail(), d);

    EXPECT_TRUE(list.Free(a));    // the head
    EXPECT_TRUE(list.Free(d));    // the tail
    EXPECT_FALSE(list.Free(d));   // already free
    EXPECT_FALSE(list.Free(99));
    EXPECT_EQ(Order(list), (std::vector<int32_t>{30, 20}));
    EXPECT_EQ(ReverseOrder(list), (std::vector<int32_t>{20, 30}));
    EXPECT_EQ(list.FreeHead(), d);

    EXPECT_EQ(list.NewSlot(50), d);   // free slots chain last-freed first
    EXPECT_EQ(list.NewSlot(60, c), a);
    EXPECT_EQ(list.SlotCount(), 4);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{30, 60, 20, 50}));
    EXPECT_EQ(list.UsedCount(), 4);

    for (int32_t i : {a, b, c, d})
        EXPECT_TRUE(list.Free(i));
    EXPECT_EQ(list.Head(), -1);
    EXPECT_EQ(list.Tail(), -1);
    EXPECT_EQ(list.UsedCount(), 0);
}

}   // namespace
