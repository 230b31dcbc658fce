#include <gtest/gtest.h>

#include "engine/ds/ds_bit_array.h"
#include "engine/ds/ds_bit_stream.h"
#include "tests/support/self_assign.h"

TEST(dsBitArray, ResizeCountsWordsAndZeroesNewOnes)
{
    struct CASE {
        int bits, words;
    } cases[] = {{1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {0, 0}};
    for (const CASE& c : cases) {
        dsBIT_ARRAY a;
        a.Resize(c.bits);
        EXPECT_EQ(a.GetWordCount(), c.words) << c.bits;
        for (int i = 0; i < c.words + (c.words ? 1 : 0); ++i) {
            EXPECT_EQ(*a.GetWord(i), 0u);
        }
    }
    dsBIT_ARRAY a(32);
    a.OrPattern(0, 0xFFFFFFFF);
    a.OrPattern(32, 0xF);   // the spare word
    a.Resize(96);
    EXPECT_EQ(*a.GetWord(0), 0xFFFFFFFFu);
    EXPECT_EQ(*a.GetWord(1), 0u);   // the old spare became a counted word: zeroed
    EXPECT_EQ(*a.GetWord(3), 0u);
}

TEST(dsBitArray, PatternsStraddleWordsAndReachTheSpare)
{
    dsBIT_ARRAY a(32);
    a.OrPattern(30, 0xF);
    EXPECT_EQ(*a.GetWord(0), 0xC0000000u);
    EXPECT_EQ(*a.GetWord(1), 0x3u);   // bits 32 and 33 in the spare word
    EXPECT_TRUE(a.TestPattern(32, 1));
    EXPECT_TRUE(a.TestBit(33));
    EXPECT_FALSE(a.TestBit(34));
    a.ClearPattern(31, 0x3);
    EXPECT_EQ(*a.GetWord(0), 0x40000000u);
    EXPECT_EQ(*a.GetWord(1), 0x2u);

    // Past the spare word nothing is written, and tests read 0.
    a.OrPattern(60, 0xFF);
    EXPECT_EQ(*a.GetWord(1), 0xF0000002u);
    a.OrPattern(200, 1);
    a.OrPattern(-5, 1);
    EXPECT_FALSE(a.TestPattern(200, 1));
    dsBIT_ARRAY empty;
    empty.OrPattern(0, 1);
    EXPECT_FALSE(empty.TestBit(0));
}

TEST(dsBitArray, ArrayOperationsAtOffsets)
{
    dsBIT_ARRAY pattern(64);
    *pattern.GetWord(0) = 0x80000001u;
    *pattern.GetWord(1) = 0x1u;
    dsBIT_ARRAY a(128);
    a.OrArray(4, pattern);
    EXPECT_EQ(*a.GetWord(0), 0x10u);
    EXPECT_EQ(*a.GetWord(1), 0x18u);   // bit 35 (from 31) and bit 36 (from 32)
    EXPECT_TRUE(a.Intersects(4, pattern));
    EXPECT_FALSE(a.Intersects(6, pattern));
    a.ClearArray(4, pattern);
    EXPECT_EQ(*a.GetWord(0), 0u);
    EXPECT_EQ(*a.GetWord(1), 0u);
}

TEST(dsBitArray, CompareCopyAndAssign)
{
    dsBIT_ARRAY one(32), two(64);
    *one.GetWord(0) = 1;
    *two.GetWord(0) = 1;
    EXPECT_EQ(one.Compare(two), -1);
    EXPECT_EQ(two.Compare(one), 1);
    *two.GetWord(0) = 0x80000000u;
    EXPECT_EQ(one.Compare(two), -1);   // unsigned word order
    dsBIT_ARRAY copy(two);
    EXPECT_EQ(copy.Compare(two), 0);
    tvxtest::SelfAssign(copy);
    EXPECT_EQ(copy.Compare(two), 0);
    one = two;
    EXPECT_EQ(one.GetWordCount(), 2);
    EXPECT_EQ(*one.GetWord(0), 0x80000000u);
    dsBIT_ARRAY small(32);
    small.CopyWords(two);
    EXPECT_EQ(*small.GetWord(0), 0x80000000u);
}

TEST(dsBitSpan, ReverseBits)
{
    uint32_t w = 0x00000001u;
    EXPECT_EQ(dsReverseBits32(w), 0x80000000u);
    w = 0x12345678u;
    dsReverseBits32(w);
    EXPECT_EQ(w, 0x1E6A2C48u);

    dsBIT_SPAN s;
    s.Init(64);
    s.SetWord(0, 1);
    s.SetCount(64);
    s.Reverse();
    EXPECT_EQ(*s.GetWord(0), 0u);
    EXPECT_EQ(*s.GetWord(1), 0x80000000u);
    EXPECT_EQ(s.GetOffset(), 0);

    // Bit i of the span becomes bit count - 1 - i.
    dsBIT_SPAN t;
    t.Init(40);
    t.SetCount(40);
    const int set[] = {0, 3, 31, 32, 39};
    for (int b : set) {
        t.SetBit(b);
    }
    t.Reverse();
    EXPECT_EQ(t.GetOffset(), 24);
    for (int i = 0; i < 40; ++i) {
        bool expected = false;
        for (int b : set) {
            expected = expected || (i == 39 - b);
        }
        EXPECT_EQ(t.Test(i), expected) << i;
    }
    EXPECT_EQ(t.GetWordsUsed(), 2);   // 24 + 40 bits
}

TEST(dsBitSpan, ShiftLeftCarriesAcrossWords)
{
    dsBIT_SPAN s;
    s.Init(64);
    s.SetCount(64);
    s.SetWord(0, 0x80000001u);
    s.SetWord(1, 0x40000000u);
    s.ShiftLeft1();
    EXPECT_EQ(*s.GetWord(0), 0x00000002u);
    EXPECT_EQ(*s.GetWord(1), 0x80000001u);
}

TEST(dsBitSpan, StreamsThroughABitStream)
{
    dsBIT_SPAN s;
    s.Init(64);
    s.SetWord(0, 0xF0F0F0F0u);
    s.SetWord(1, 0x0000000Au);
    s.SetOffset(4);
    s.SetCount(36);
    ds::BIT_STREAM out(2);
    s.WriteTo(out);
    EXPECT_EQ(out.GetBitPos(), 36u);

    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    dsBIT_SPAN r;
    EXPECT_TRUE(r.ReadFrom(in, 36));
    EXPECT_EQ(r.GetCount(), 36);
    EXPECT_EQ(r.GetOffset(), 0);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(r.Test(i), s.Test(i)) << i;
    }
    dsBIT_SPAN beyond;
    beyond.Init(32);
    ds::BIT_STREAM shortStream(out.GetData(), 1);
    EXPECT_FALSE(beyond.ReadFrom(shortStream, 36));
    EXPECT_TRUE(shortStream.IsOverflow());
}
