// The collision part change record: masks, the entry list and its limit,
// the values and the resets.
#include <gtest/gtest.h>

#include "engine/obj/obj_part_changes.h"

namespace {

// Gives kind * 100 + its part number for every kind.
class ValuePart : public objPART_CHANGE_SOURCE {
public:
    explicit ValuePart(uint32_t id) : m_id(id) {}
    // The value names both its kind and its part: kind 25 on part 2 gives 2502, so a value stored
    // for the wrong one shows up.
    uint32_t GetChangeValue(int kind) const override { return uint32_t(kind) * 100u + m_id; }

private:
    uint32_t m_id;
};

TEST(ObjPartChanges, ListsKindsByMaskAndValuesOnlyTheValuedOnes)
{
    ValuePart p(2);
    struct CASE {
        int kind;
        bool listed;
        bool valued;
    };
    // Three outcomes are covered: listed with a value (0 and 25), listed without one (27 and 30),
    // and neither (26, 28 and 31). The mask bit is set in all of them, so HasChange also knows
    // kinds that never reach the entry list.
    const CASE cases[] = {{0, true, true},    {25, true, true},  {26, false, false}, {27, true, false},
                          {28, false, false}, {30, true, false}, {31, false, false}};
    for (const CASE& k : cases) {
        objPART_CHANGES r;
        r.ResetFor(4);
        // The braces hold the part, the sub-part and the source of the value; a sub-part of -1
        // means the part itself, which is what marks the mask.
        r.Record({2, -1, &p}, k.kind);
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(r.IsDirty());
        EXPECT_TRUE(r.HasChange(2, k.kind));
        EXPECT_FALSE(r.HasChange(1, k.kind));
        EXPECT_EQ(r.GetEntryCount(), k.listed ? 1 : 0);
        ASSERT_EQ(r.GetValueCount(), k.valued ? 1 : 0);
        if (k.valued) {
            EXPECT_EQ(r.GetValues()[0], uint32_t(k.kind) * 100u + 2u);
        }
    }
}

TEST(ObjPartChanges, The32ndListedChangeKeepsItsMaskAndValue)
{
    objPART_CHANGES c;
    // With 40 parts, part 31 lies well inside the masks, so only the limit of the entry list comes
    // into play.
    c.ResetFor(40);
    ValuePart p(0);
    for (int i = 0; i < 31; ++i)
        c.Record({i, -1, &p}, 1);
    ASSERT_EQ(c.GetEntryCount(), 31);
    c.Record({31, -1, &p}, 5);
    // The list is full at 31 entries and drops the new one, but its mask bit and value are still
    // stored. Values can therefore outnumber entries, and the last value, 5 * 100 + 0, sits at
    // index 31.
    EXPECT_EQ(c.GetEntryCount(), 31);
    EXPECT_EQ(c.GetEntry(30).part, 30);
    EXPECT_TRUE(c.HasChange(31, 5));
    ASSERT_EQ(c.GetValueCount(), 32);
    EXPECT_EQ(c.GetValues()[31], 500u);
}

TEST(ObjPartChanges, NoPartAndSubPartsLeaveTheMasks)
{
    objPART_CHANGES c;
    c.ResetFor(3);
    c.Record({1, 4, nullptr}, 3);   // a sub-part: listed, masks untouched
    EXPECT_FALSE(c.HasChange(1, 3));
    EXPECT_EQ(c.GetMask(1), 0u);
    EXPECT_EQ(c.GetEntryCount(), 1);
    EXPECT_EQ(c.GetEntry(0).sub, 4);
    // Kind 3 carries a value, so a zero is stored when there is no source to ask, and the value
    // count still goes up.
    ASSERT_EQ(c.GetValueCount(), 1);
    EXPECT_EQ(c.GetValues()[0], 0u);   // no part object

    c.Record({-2, -1, nullptr}, 0);
    c.Record({-1, -1, nullptr}, 0);
    EXPECT_FALSE(c.HasChange(-2, 0));
    EXPECT_FALSE(c.HasChange(-1, 0));
}

TEST(ObjPartChanges, APartBeyondTheMasksMarksNothing)
{
    objPART_CHANGES c;
    c.ResetFor(2);
    c.Record({2, -1, nullptr}, 4);
    // Part 2 is the first past a record of two parts and 1000 is far past it; neither makes the
    // masks grow.
    c.Record({1000, -1, nullptr}, 4);
    EXPECT_EQ(c.GetPartCount(), 2);
    EXPECT_FALSE(c.HasChange(2, 4));
    EXPECT_EQ(c.GetMask(0) | c.GetMask(1), 0u);
    EXPECT_EQ(c.GetEntryCount(), 2);   // still listed
}

TEST(ObjPartChanges, ResetClearsMasksAndEntriesAndResizes)
{
    objPART_CHANGES c;
    c.ResetFor(2);
    c.Record({1, -1, nullptr}, 7);
    c.Reset();
    EXPECT_FALSE(c.IsDirty());
    EXPECT_FALSE(c.HasChange(1, 7));
    EXPECT_EQ(c.GetEntryCount(), 0);
    EXPECT_EQ(c.GetValueCount(), 0);

    // Records again so that ResetFor has something to clear while it goes from two parts to five.
    c.Record({1, -1, nullptr}, 7);
    c.ResetFor(5);
    EXPECT_EQ(c.GetPartCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetMask(i), 0u);
}

}   // namespace
