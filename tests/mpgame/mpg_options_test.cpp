// The multiplayer options class: registered under "iactor" once, its
// description fresh without its set-up, set up by its first binding, and
// copied with the flag it has.
#include "engine/mpgame/mpg_options.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class MpgOptions : public actor_test::IaActorTest {};

TEST_F(MpgOptions, ItIsRegisteredUnderTheActorRootOnce)
{
    ASSERT_TRUE(mpOptionsRegister());
    ASSERT_TRUE(mpOptionsRegister());
    BRAND_ENTRY* entry = brand->FindDesc("mp_options");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(dynamic_cast<mpOPTIONS_DESC*>(Desc("mp_options")), nullptr);
}

TEST_F(MpgOptions, ACopyTakesTheFlagOfItsSource)
{
    mpOPTIONS_DESC fresh;
    EXPECT_FALSE(fresh.IsClassSetUp());
    const mpOPTIONS_DESC freshCopy(fresh);
    EXPECT_FALSE(freshCopy.IsClassSetUp());

    mpOPTIONS_DESC setUp;
    ASSERT_TRUE(setUp.RegisterScriptMethods());
    EXPECT_TRUE(setUp.IsClassSetUp());
    ASSERT_TRUE(setUp.RegisterScriptMethods());
    EXPECT_TRUE(setUp.IsClassSetUp());
    mpOPTIONS_DESC copy;
    copy = setUp;
    EXPECT_TRUE(copy.IsClassSetUp());
}

}   // namespace
