/*
 * Checks a 512-flag bit set and a fixed-capacity vector by their visible state after each call.
 * The flag tests also read the words array directly, so they pin the storage layout (flag n sits
 * in word n / 32, bit n % 32) as well as the results. One test swaps the log hook to see what
 * ignored writes report. The vector test reads slots at or above Count() on purpose, because
 * vacated slots must hold zero.
 */
#include "engine/ds/ds_flags.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_fixed_vec.h"
#include "engine/os/os_log_output.h"

namespace {

TEST(StridFlags, FlagNumbersMapToWordAndBit)
{
    STRID_FLAGS f;
    f.words[15] = 0x80000000u;
    EXPECT_TRUE(f.Test(511));   // bit 31 of the last word
    EXPECT_FALSE(f.Test(510));
    EXPECT_FALSE(f.Test(31));

    struct CASE {
        uint32_t flag;
        int word;
        uint32_t bit;
    };
    // Flag 70 shows the mapping: 70 / 32 is word 2, 70 % 32 is bit 6, and 1 << 6 is 0x40. The
    // pairs 31/32 and 0/511 cover the word edge and both ends.
    for (CASE c :
         {CASE{0, 0, 1u}, CASE{31, 0, 0x80000000u}, CASE{32, 1, 1u}, CASE{70, 2, 0x40u}, CASE{511, 15, 0x80000000u}}) {
        STRID_FLAGS s;
        s.Set(c.flag);
        for (int w = 0; w < STRID_FLAGS::WORDS; ++w)
            EXPECT_EQ(s.words[w], w == c.word ? c.bit : 0u) << c.flag;
        EXPECT_TRUE(s.Test(c.flag));
        s.Clear(c.flag);
        EXPECT_TRUE(s.IsEmpty());
    }
}

TEST(StridFlags, NumbersBeyondTheSetAreNeverStored)
{
    STRID_FLAGS f;
    for (uint32_t flag : {512u, 1000u, 65535u}) {
        f.Set(flag);
        EXPECT_FALSE(f.Test(flag));
    }
    EXPECT_TRUE(f.IsEmpty());
    // Only the number out of range is dropped: 3 is still set, giving 1 << 3 = 8 in word 0.
    f.MakeTwo(3, 600);
    EXPECT_TRUE(f.Test(3));
    EXPECT_EQ(f.words[0], 8u);
}

// Lives at namespace scope because the hook lambda captures nothing and cannot reach a local.
std::vector<std::string> gFlagLog;

TEST(StridFlags, IgnoredWritesAreLoggedOncePerNumber)
{
    gFlagLog.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { gFlagLog.push_back(text ? text : ""); });
    STRID_FLAGS f;
    f.Set(60001);
    f.Clear(60001);
    f.Set(60001);
    f.FromName(60002);
    f.Set(511);   // inside: no log
    osSetLogOutputHook(previous);
    EXPECT_TRUE(f.Test(511));
    EXPECT_FALSE(f.Test(60001));
    // The three writes to 60001 share one entry, and FromName(60002) adds the second.
    ASSERT_EQ(gFlagLog.size(), 2u);
    EXPECT_NE(gFlagLog[0].find("60001"), std::string::npos) << gFlagLog[0];
    EXPECT_NE(gFlagLog[1].find("60002"), std::string::npos) << gFlagLog[1];
}

TEST(StridFlags, SetOperations)
{
    STRID_FLAGS a, b;
    a.Set(5);
    a.Set(300);
    b.MakeTwo(6, 301);
    EXPECT_FALSE(a.Intersects(b));
    b.MakeTwo(300, 2);   // MakeTwo clears first
    EXPECT_FALSE(b.Test(6));
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_FALSE(a.Contains(b));
    a |= b;
    EXPECT_TRUE(a.Contains(b));
    EXPECT_TRUE(a.Test(2));
    EXPECT_EQ(STRID_FLAGS::Capacity(), 512);
    EXPECT_EQ(sizeof(STRID_FLAGS), 64u);

    dsFLAGS64 set{0x10, 0x80000000u};
    EXPECT_TRUE(set.TestAny(0x10, 0));
    EXPECT_TRUE(set.TestAny(0, 0x80000000u));
    // Each mask covers just the bits below the one set in its half, so neither may match.
    EXPECT_FALSE(set.TestAny(0x0F, 0x7FFFFFFFu));
}

TEST(FixedVec, PushRefusesBeyondTheCapacityAndCopyFromZeroesFirst)
{
    dsFIXED_VEC<int32_t, 3> a;
    EXPECT_EQ(a.Push(1), 0);
    EXPECT_EQ(a.Push(2), 1);
    EXPECT_EQ(a.Push(3), 2);
    EXPECT_EQ(a.Push(4), -1);
    EXPECT_TRUE(a.IsFull());

    dsFIXED_VEC<int32_t, 3> empty;
    empty.Pop();   // nothing
    EXPECT_TRUE(empty.IsEmpty());
    dsFIXED_VEC<int32_t, 3> b;
    b.Push(9);
    a.CopyFrom(b);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[1], 0);   // the former items are zeroed
    EXPECT_EQ(a[2], 0);

    dsFIXED_VEC<int32_t, 2> small;
    dsFIXED_VEC<int32_t, 5> big;
    for (int32_t i = 0; i < 5; ++i)
        big.Push(i);
    small.CopyFrom(big);   // takes what fits
    EXPECT_EQ(small.Count(), 2);
    EXPECT_EQ(small[1], 1);

    // Closes the gap: {0, 1, 2, 3, 4} becomes {0, 2, 3, 4} and the freed slot 4 is zeroed.
    big.Erase(1);
    EXPECT_EQ(big.Count(), 4);
    EXPECT_EQ(big[1], 2);
    EXPECT_EQ(big[4], 0);
    EXPECT_EQ(big.Last(), 4);
    big.Pop();   // the last item goes and is zeroed
    EXPECT_EQ(big.Count(), 3);
    EXPECT_EQ(big.Last(), 3);
    EXPECT_EQ(big[3], 0);
    big.Clear();
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big.Count(), 0);
}

}   // namespace
