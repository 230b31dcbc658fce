// The shell's named variables and its disk-cache event.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/ap_shell_vars.h"
#include "engine/ds/ds_event.h"
#include "tests/app/shell_test_support.h"

namespace {

// Checks the variables and the event that the shell offers to other code by name. Services must be
// started first, and variables are read back through the id their name registers to.
TEST(ShellVars, PublishedValuesAfterStartUp)
{
    shelltest::StartProcessServices();
    const int32_t debugMode = apRegisterDebugModeVar();
    ASSERT_GE(debugMode, 0);
    EXPECT_GE(dsEVENT_MGR::GetVarChangeEvent(debugMode), 0);
    // Starting from true shows that publishing overwrites an earlier value.
    ASSERT_TRUE(dsEVENT_MGR::SetVar(debugMode, dsDATA(true)));

    ASSERT_TRUE(apPublishShellVars());
    // Preset to the opposite, so a read that wrote nothing would be noticed.
    bool flag = true;
    ASSERT_TRUE(dsEVENT_MGR::GetVar(debugMode).GetBool(flag, dsCONV_TYPED_READ));
    EXPECT_FALSE(flag);
    flag = true;
    ASSERT_TRUE(dsEVENT_MGR::GetVar(dsEVENT_MGR::RegisterVarByText("VavozuRenderMode", false))
                    .GetBool(flag, dsCONV_TYPED_READ));
    EXPECT_FALSE(flag);
    dsSTRING region;
    ASSERT_TRUE(
        dsEVENT_MGR::GetVar(dsEVENT_MGR::RegisterVarByText("GameRegion", false)).GetString(region, dsCONV_TYPED_READ));
    EXPECT_EQ(std::string(region.CStr()), "other");
}

TEST(ShellVars, DiskCacheEventFiresOnceWithoutParameters)
{
    shelltest::StartProcessServices();
    // The counter must exist before the event fires, and delivery is checked only after
    // `ProcessEvents`.
    shelltest::EVENT_COUNT count("HDD_CACHE_COMPLETE");
    ASSERT_TRUE(apFireHddCacheComplete());
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(count.count, 1);
    EXPECT_EQ(count.paramCount, 0);
}

}   // namespace
