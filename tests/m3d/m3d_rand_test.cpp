#include <gtest/gtest.h>

#include "m3d/m3d_rand.h"

TEST(m3dRAND, StepsFromStateZero)
{
    m3dRAND r;
    // state 1: 2531011 -> bits 16..30 = 38; state 2: 2531011*214013+2531011 mod 2^32.
    EXPECT_EQ(r.NextInt(), 38);
    EXPECT_EQ(r.state, 2531011u);
    uint32_t s = 2531011u * 214013u + 2531011u;
    EXPECT_EQ(r.NextInt(), static_cast<int>((s >> 16) & 0x7fff));
}

TEST(m3dRAND, DrawsStayIn15Bits)
{
    m3dRAND r;
    for (int i = 0; i < 10000; ++i) {
        int v = r.NextInt();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}
