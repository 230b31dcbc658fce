#include "engine/anim/anim_tpl_flag_values.h"

#include <gtest/gtest.h>

namespace {

TEST(AnimTplFlagValues, BoolsGrowOnSet)
{
    animTPL_FLAG_VALUES values;
    EXPECT_FALSE(values.GetBool(0));
    ASSERT_TRUE(values.SetBool(100, true));
    EXPECT_TRUE(values.GetBool(100));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(values.GetBool(i)) << i;
    EXPECT_EQ(values.BoolWordCount(), 4);
    EXPECT_FALSE(values.GetBool(128));
    EXPECT_FALSE(values.GetBool(-1));
    ASSERT_TRUE(values.SetBool(100, false));
    EXPECT_FALSE(values.GetBool(100));

    // Indices from data are bounded: nothing grows for a bad one.
    EXPECT_FALSE(values.SetBool(-1, true));
    EXPECT_FALSE(values.SetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX, true));
    EXPECT_FALSE(values.SetBool(0x7fffffff, true));
    EXPECT_EQ(values.BoolWordCount(), 4);
    EXPECT_TRUE(values.SetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX - 1, true));
    EXPECT_TRUE(values.GetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX - 1));
}

TEST(AnimTplFlagValues, ReadsOutOfRangeGiveDefaults)
{
    animTPL_FLAG_VALUES values;
    EXPECT_EQ(values.GetByte(-1), 255);
    EXPECT_EQ(values.GetFloat(0), 0.0f);
    EXPECT_EQ(values.GetStrId(0), dsSTRID());
    values.SetByte(0, 7);
    values.SetFloat(0, 1.5f);
    const dsSTRID first("flag_value_first"), second("flag_value_second");
    values.SetStrId(0, first);
    values.SetStrId(1, second);
    EXPECT_EQ(values.GetByte(0), 7);
    EXPECT_EQ(values.GetByte(1), 255);
    EXPECT_EQ(values.GetFloat(0), 1.5f);
    EXPECT_EQ(values.GetFloat(-2), 0.0f);
    EXPECT_EQ(values.GetStrId(1), second);
    EXPECT_EQ(values.GetStrId(2), first);
    EXPECT_EQ(values.GetStrId(-1), first);
}

}   // namespace
