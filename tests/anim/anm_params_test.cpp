// The animation system's start-up parameters: one value a key, kept in the
// order keys were first set, a bounded table.
#include "engine/anim/anm_params.h"

#include <gtest/gtest.h>

namespace {

class AnmParams : public ::testing::Test {
protected:
    void SetUp() override { anmClearParamPairs(); }
    void TearDown() override { anmClearParamPairs(); }
};

}   // namespace

TEST_F(AnmParams, TheApplicationsPairsReadBackByKeyAndInOrder)
{
    EXPECT_EQ(anmGetParam(128, -7), -7) << "a key never set gives the fallback";
    ASSERT_TRUE(anmSetParamPair(128, 0));
    ASSERT_TRUE(anmSetParamPair(4, 0));
    ASSERT_EQ(anmGetParamPairCount(), 2);
    EXPECT_EQ(anmGetParamPair(0).first, 128);
    EXPECT_EQ(anmGetParamPair(1).first, 4);
    EXPECT_EQ(anmGetParam(128, -7), 0);
    EXPECT_EQ(anmGetParam(4, -7), 0);
    EXPECT_EQ(anmGetParam(0, -7), -7);

    // Setting them again (a second start in one process) replaces the values
    // and keeps one pair a key.
    EXPECT_TRUE(anmSetParamPair(128, 3));
    EXPECT_TRUE(anmSetParamPair(4, 0));
    ASSERT_EQ(anmGetParamPairCount(), 2);
    EXPECT_EQ(anmGetParamPair(0).first, 128);
    EXPECT_EQ(anmGetParamPair(0).second, 3);
    EXPECT_EQ(anmGetParam(128, -7), 3);
}

TEST_F(AnmParams, AFullTableRefusesNewKeysButStillReplaces)
{
    for (int key = 0; key < anmPARAM_PAIR_MAX; ++key)
        ASSERT_TRUE(anmSetParamPair(key, key * 10));
    EXPECT_FALSE(anmSetParamPair(99, 1));
    EXPECT_EQ(anmGetParamPairCount(), anmPARAM_PAIR_MAX);
    EXPECT_EQ(anmGetParam(99, -1), -1);
    EXPECT_TRUE(anmSetParamPair(0, 5));
    EXPECT_EQ(anmGetParam(0, -1), 5);

    struct CASE {
        int index;
        int first;
        int second;
    } cases[] = {{0, 0, 5},
                 {anmPARAM_PAIR_MAX - 1, anmPARAM_PAIR_MAX - 1, (anmPARAM_PAIR_MAX - 1) * 10},
                 {-1, 0, 0},
                 {anmPARAM_PAIR_MAX, 0, 0}};
    for (const CASE& c : cases) {
        EXPECT_EQ(anmGetParamPair(c.index).first, c.first) << c.index;
        EXPECT_EQ(anmGetParamPair(c.index).second, c.second) << c.index;
    }
    anmClearParamPairs();
    EXPECT_EQ(anmGetParamPairCount(), 0);
    EXPECT_EQ(anmGetParam(0, -1), -1);
}
