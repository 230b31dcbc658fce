// Replication kinds and REPLICATE_INFO: the numbering of the kind ring, the
// wire form, independent copies, and forms that are dropped.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"

namespace {

// Takes 48 bits on the wire, a in 32 and b in 16. The upper half of b is not sent, so a record
// round-trips only for b in 0..65535, which the small values used here respect.
struct REPL_TEST_REC {
    static constexpr const char* kTypeName = "REPL_TEST_REC";
    int32_t a = 0;
    int32_t b = 0;
    void Write(ds::BIT_STREAM& stream) const
    {
        stream.Write(uint32_t(a), 32);
        stream.Write(uint32_t(b), 16);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        // Both fields go into temporaries first, so a stream that ends inside b returns false with
        // a and b unchanged.
        uint32_t x = 0, y = 0;
        if (!stream.Read(x, 32) || !stream.Read(y, 16))
            return false;
        a = int32_t(x);
        b = int32_t(y);
        return true;
    }
};

const dsDATA_TYPE& ReplTestType() { return mpRecordType<REPL_TEST_REC>(); }

// Written by the handler and read by the tests. SetUp resets just the counter, so gReplLast and
// gReplContext mean something only after a handler call in the same test.
int gReplHandled = 0;
REPL_TEST_REC gReplLast;
mpREPLICATE_CONTEXT gReplContext;

bool ReplTestHandler(const mpREPLICATE_CONTEXT& context, const dsDATA& value)
{
    ++gReplHandled;
    gReplContext = context;
    gReplLast = *static_cast<const REPL_TEST_REC*>(value.GetConstData());
    return true;
}

dsDATA ReplValue(int32_t a, int32_t b)
{
    REPL_TEST_REC rec{a, b};
    dsDATA value;
    value.AssignTyped(&ReplTestType(), &rec);
    return value;
}

const REPLICATE_INFO& InfoOf(const dsDATA& data) { return *static_cast<const REPLICATE_INFO*>(data.GetConstData()); }

// The four kinds of these tests are the only ones of this program.
class Replicate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Indices come from the whole ring, so a kind left linked by another test would shift the
        // numbers the tests expect.
        ASSERT_EQ(mpREPLICATE_KIND::GetHead(), nullptr);
        gReplHandled = 0;
    }
    // The kinds are locals of the test bodies and are gone by now, so this numbering runs without
    // them.
    void TearDown() override { mpNumberReplicateKinds(); }
};

TEST_F(Replicate, KindsAreNumberedFromTheHeadInOneOrder)
{
    // The first kind stays head and each later one is linked right behind it, so making A, B, C, D
    // gives the ring A, D, C, B with the indices 0, 1, 2, 3 in that order.
    mpREPLICATE_KIND a("A", &ReplTestType, &ReplTestHandler);
    mpREPLICATE_KIND b("B", &ReplTestType, &ReplTestHandler);
    mpREPLICATE_KIND c("C", &ReplTestType, &ReplTestHandler);
    mpREPLICATE_KIND d("D", &ReplTestType, &ReplTestHandler);
    EXPECT_EQ(a.GetIndex(), -1);
    ASSERT_EQ(mpNumberReplicateKinds(), 4);
    EXPECT_EQ(a.GetIndex(), 0);
    EXPECT_EQ(d.GetIndex(), 1);
    EXPECT_EQ(c.GetIndex(), 2);
    EXPECT_EQ(b.GetIndex(), 3);
    EXPECT_EQ(mpFindReplicateKind(2), &c);
    EXPECT_EQ(mpFindReplicateKind(4), nullptr);
    // Numbering again gives the same indices.
    ASSERT_EQ(mpNumberReplicateKinds(), 4);
    EXPECT_EQ(d.GetIndex(), 1);

    const dsDATA info = mpMakeReplicateInfo(c, ReplValue(0x12345678, 0x55));
    ds::BIT_STREAM stream(64);
    info.GetType()->WriteBits(info.Word(), &stream, nullptr);
    // One byte of kind index, then the record's 32 + 16 bits: 56 bits, or 7 bytes. C has index 2,
    // which is the first byte.
    EXPECT_EQ(stream.GetBitPos(), 8u + 48u);
    EXPECT_EQ(stream.GetData()[0], 2);

    // It reads back to its kind and value, and the handler gets them.
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    EXPECT_TRUE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{0x3F0002, 1}, reader));
    EXPECT_EQ(gReplHandled, 1);
    EXPECT_EQ(gReplLast.a, 0x12345678);
    EXPECT_EQ(gReplLast.b, 0x55);
    EXPECT_EQ(gReplContext.netId, 0x3F0002);

    // A kind made after numbering has no index and writes nothing.
    mpREPLICATE_KIND late("LATE", &ReplTestType, &ReplTestHandler);
    REPLICATE_INFO lateInfo;
    lateInfo.kind = &late;
    ds::BIT_STREAM none(8);
    lateInfo.Write(none);
    EXPECT_EQ(none.GetBitPos(), 0u);
}

TEST_F(Replicate, ACopyIsIndependent)
{
    mpREPLICATE_KIND a("A", &ReplTestType, &ReplTestHandler);
    mpNumberReplicateKinds();
    const dsDATA first = mpMakeReplicateInfo(a, ReplValue(1, 2));
    dsDATA copy = first;
    auto* copied = static_cast<REPLICATE_INFO*>(copy.GetData());
    // Changing the nested record through the copy must leave the first one at 1: the value is
    // duplicated, while the kind pointer still names the same a.
    static_cast<REPL_TEST_REC*>(copied->value.GetData())->a = 99;
    EXPECT_EQ(static_cast<const REPL_TEST_REC*>(InfoOf(first).value.GetConstData())->a, 1);
    EXPECT_EQ(static_cast<const REPL_TEST_REC*>(InfoOf(copy).value.GetConstData())->a, 99);
    EXPECT_EQ(InfoOf(copy).kind, &a);
}

TEST_F(Replicate, FormsThatDoNotReadAreDroppedCountedAndCreateNothing)
{
    mpREPLICATE_KIND a("A", &ReplTestType, &ReplTestHandler);
    mpREPLICATE_KIND b("B", &ReplTestType, &ReplTestHandler);
    mpNumberReplicateKinds();
    ds::BIT_STREAM good(16);
    REPLICATE_INFO info;
    info.kind = &b;
    info.value = ReplValue(7, 8);
    info.Write(good);
    ASSERT_EQ(good.GetByteSize(), 7u);

    // bytes is the length given to the reader. The good form is 7 bytes, index 1 plus a six-byte
    // value, so 6 cuts off the last byte of b, and 2 is the first index past the two kinds.
    struct CASE {
        const char* what;
        uint8_t index;
        uint32_t bytes;
    };
    // clang-format off
    const CASE cases[] = {
        {"index past the kinds", 2, 7},
        {"index 255", 255, 7},
        {"no index", 1, 0},
        {"value cut", 1, 6},
        {"only the index", 1, 1},
    };
    // clang-format on
    for (const CASE& c : cases) {
        uint8_t bytes[16] = {};
        for (uint32_t i = 0; i < good.GetByteSize(); ++i)
            bytes[i] = good.GetData()[i];
        bytes[0] = c.index;
        const uint64_t dropped = mpReplicateInfoDropped();
        ds::BIT_STREAM reader(bytes, c.bytes);
        EXPECT_FALSE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, reader)) << c.what;
        EXPECT_EQ(mpReplicateInfoDropped(), dropped + 1) << c.what;
        ds::BIT_STREAM again(bytes, c.bytes);
        REPLICATE_INFO read;
        EXPECT_FALSE(read.Read(again)) << c.what;
        // Even where the index names a kind, as in the two cut forms, a failed read leaves the
        // info without kind or value.
        EXPECT_EQ(read.kind, nullptr) << c.what;
        EXPECT_TRUE(read.value.IsEmpty()) << c.what;
    }
    EXPECT_EQ(gReplHandled, 0);

    ds::BIT_STREAM reader(good.GetData(), good.GetByteSize());
    EXPECT_TRUE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, reader));
    EXPECT_EQ(gReplLast.a, 7);
}

}   // namespace
