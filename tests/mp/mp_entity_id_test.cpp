// Network entity ids: the compact wire form, the id map and an entity's id.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/mp/mp_entity_id.h"

namespace {

// The stream's bits, first written first, as '0' and '1'.
std::string Bits(const ds::BIT_STREAM& stream)
{
    // Each byte is read from its lowest bit up, so stream bit 9 is bit 1 of byte 1. Stopping at
    // GetBitPos() leaves out the unused bits of the last byte.
    std::string out;
    for (uint32_t i = 0; i < stream.GetBitPos(); ++i)
        out += (stream.GetData()[i / 8] >> (i % 8)) & 1 ? '1' : '0';
    return out;
}

// The low n bits of value, lowest first (the order the stream keeps them).
std::string Field(uint32_t value, int n)
{
    // Field(5, 6) gives "101000". Bits of value at or above n are dropped, and n must not exceed
    // 32 because of the shift.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (value >> i) & 1 ? '1' : '0';
    return out;
}

// The sizes add up from the fields. With an owner: 1 bit for "not -1", 1 for "has an owner", 6 for
// the owner and 1 for the length, then 9 or 24 serial bits, so 18 or 33. Without an owner the 6
// bits fall away and the short serial has 12 bits, so 15 or 27. A serial of all ones in the short
// width (511, 4095) already takes the long form.
TEST(EntityIdTest, WireFormTakesItsSizeAndReadsBackTheSameId)
{
    // readBack differs from id only in the last two cases, whose owner byte does not survive the
    // trip.
    struct CASE {
        int32_t id;
        uint32_t bits;
        int32_t readBack;
    };
    // clang-format off
    const CASE cases[] = {
        {-1,                      1,  -1},
        {0x00000000,              18, 0x00000000},
        {int32_t(0xFF000000),     15, int32_t(0xFF000000)},
        {0x000001FE,              18, 0x000001FE},   // serial 510: short
        {0x000001FF,              33, 0x000001FF},   // serial 511: long
        {int32_t(0xFF000FFE),     15, int32_t(0xFF000FFE)},   // 4094: short
        {int32_t(0xFF000FFF),     27, int32_t(0xFF000FFF)},   // 4095: long
        {-2,                      27, -2},
        {0x3F123456,              33, 0x3F123456},   // client 63
        {0x07000005,              18, 0x07000005},
        {int32_t(0x80000001),     15, int32_t(0xFF000001)},   // owner 0x80 travels as ownerless
        {0x40000001,              18, 0x00000001},   // owner 64 loses its high bits
    };
    // clang-format on
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream(64);
        mpWriteEntityId(stream, c.id);
        EXPECT_EQ(stream.GetBitPos(), c.bits) << std::hex << c.id;
        // The marker starts right behind the id, usually in the middle of a byte. A reader that
        // took one bit too many or too few for the id would get a different tail.
        stream.Write(0x5A, 8);   // what follows stays readable

        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        // The start value is none of the expected ids, so a read that reports success without
        // storing anything is noticed.
        int32_t id = 12345;
        ASSERT_TRUE(mpReadEntityId(reader, id)) << std::hex << c.id;
        EXPECT_EQ(id, c.readBack) << std::hex << c.id;
        uint32_t tail = 0;
        ASSERT_TRUE(reader.Read(tail, 8));
        EXPECT_EQ(tail, 0x5Au) << std::hex << c.id;
    }
}

TEST(EntityIdTest, BitsStandInTheirOrder)
{
    struct CASE {
        int32_t id;
        std::string bits;
    };
    // The third case has no owner field: its second bit is 1 and the length bit follows directly.
    // 0x05000007 gives 0, 0, 101000, 1, 111000000, which is 18 bits.
    const CASE cases[] = {
        {-1, "1"},
        {0x00000000, "0" + std::string("0") + Field(0, 6) + "1" + Field(0, 9)},
        {int32_t(0xFF000000), "0" + std::string("1") + "1" + Field(0, 12)},
        {0x05000007, "0" + std::string("0") + Field(5, 6) + "1" + Field(7, 9)},
        {0x05012345, "0" + std::string("0") + Field(5, 6) + "0" + Field(0x012345, 24)},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream(64);
        mpWriteEntityId(stream, c.id);
        EXPECT_EQ(Bits(stream), c.bits) << std::hex << c.id;
    }
}

TEST(EntityIdTest, TruncatedFormFailsAndGivesNoId)
{
    ds::BIT_STREAM stream(64);
    mpWriteEntityId(stream, 0x05012345);
    ASSERT_EQ(stream.GetBitPos(), 33u);
    // Four whole bytes hold all but the last bit of the long form.
    for (uint32_t bytes = 0; bytes <= 4; ++bytes) {
        // One byte ends just after the owner, before the length bit. Two to four bytes cut the
        // 24-bit serial at 7, 15 and 23 bits.
        ds::BIT_STREAM reader(stream.GetData(), bytes);
        // Starting from 77 shows that a failed read itself sets the id to -1 and does not just
        // leave it alone.
        int32_t id = 77;
        EXPECT_FALSE(mpReadEntityId(reader, id)) << bytes;
        EXPECT_EQ(id, -1) << bytes;
    }
}

class EntityMapTest : public ::testing::Test {
protected:
    // The map is shared by the whole process, while the records are locals of each test. Without
    // the clear, a later test would find ids that point at records already gone.
    void TearDown() override { mpENTITY_MAP::Get().Clear(); }
};

TEST_F(EntityMapTest, FilledMapFindsRecordsAndEntitiesTheirIds)
{
    mpENTITY_MAP& map = mpENTITY_MAP::Get();
    auto* door = reinterpret_cast<entENTITY*>(0x1000);   // only compared, never used
    auto* crate = reinterpret_cast<entENTITY*>(0x2000);
    mpSYNC_RECORD doorRecord{0x01000010, door};
    mpSYNC_RECORD crateRecord{int32_t(0xFF000003), crate};
    // A record without an entity can be registered and counted, yet looking up the null entity
    // below still gives -1 and not this record's id.
    mpSYNC_RECORD plain{0x02000001, nullptr};
    ASSERT_TRUE(map.Register(&doorRecord));
    ASSERT_TRUE(map.Register(&crateRecord));
    ASSERT_TRUE(map.Register(&plain));
    EXPECT_EQ(map.GetCount(), 3);

    EXPECT_EQ(map.FindByUid(0x01000010), &doorRecord);
    EXPECT_EQ(map.FindByUid(int32_t(0xFF000003))->entity, crate);
    EXPECT_EQ(map.FindByUid(0x01000011), nullptr);
    EXPECT_EQ(map.FindByUid(-1), nullptr);
    EXPECT_EQ(mpGetEntityNetId(door), 0x01000010);
    EXPECT_EQ(mpGetEntityNetId(crate), int32_t(0xFF000003));
    EXPECT_EQ(mpGetEntityNetId(nullptr), -1);
    EXPECT_EQ(mpGetEntityNetId(reinterpret_cast<entENTITY*>(0x3000)), -1);

    // An id is taken once; -1 and null are never registered.
    mpSYNC_RECORD thief{0x01000010, crate};
    EXPECT_FALSE(map.Register(&thief));
    EXPECT_EQ(map.FindByUid(0x01000010), &doorRecord);
    // Registering the same record again under its own id succeeds, unlike another record with that
    // id.
    EXPECT_TRUE(map.Register(&doorRecord));
    mpSYNC_RECORD none{-1, crate};
    EXPECT_FALSE(map.Register(&none));
    EXPECT_FALSE(map.Register(nullptr));

    map.Release(0x01000010);
    EXPECT_EQ(map.FindByUid(0x01000010), nullptr);
    EXPECT_EQ(mpGetEntityNetId(door), -1);
    map.Release(0x01000010);
    // Three records less one: neither the repeated Register nor the second Release of the same id
    // changed the count.
    EXPECT_EQ(map.GetCount(), 2);
}

TEST_F(EntityMapTest, IdWrittenByOneSideFindsTheRecordOnTheOther)
{
    auto* door = reinterpret_cast<entENTITY*>(0x1000);
    // Serial 0x200 is 512, above the short limit, so this id travels in the 33-bit form.
    mpSYNC_RECORD record{0x03000200, door};
    mpENTITY_MAP::Get().Register(&record);

    ds::BIT_STREAM stream(16);
    mpWriteEntityId(stream, mpGetEntityNetId(door));
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    int32_t id = 0;
    ASSERT_TRUE(mpReadEntityId(reader, id));
    const mpSYNC_RECORD* found = mpENTITY_MAP::Get().FindByUid(id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entity, door);
}

}   // namespace

namespace joined_test {

TEST(EntityMapClients, JoinedClientsByIndexAcrossAll64Bits)
{
    mpENTITY_MAP map;
    map.SetJoinedClientMask((uint64_t(1) << 63) | (uint64_t(1) << 33) | 1u);
    EXPECT_EQ(map.GetClientMask(), (uint64_t(1) << 63) | (uint64_t(1) << 33) | 1u);
    struct CASE {
        int32_t client;
        bool joined;
    };
    // Each false case catches a shift that wraps: client 33 cut to 32 bits would land on 1, 64
    // would land on 0 and -1 on 63, and those last two bits are set.
    const CASE cases[] = {{0, true}, {1, false}, {33, true}, {63, true}, {64, false}, {-1, false}, {1000, false}};
    for (const CASE& c : cases)
        EXPECT_EQ(map.IsClientJoined(c.client), c.joined) << c.client;
}

}   // namespace joined_test
