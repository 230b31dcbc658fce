// The gravity code's program-wide objects: the pump flags' numbers in the
// state-machine name list, the gravity objects' script event names and the
// name the AI code shares.
#include <gtest/gtest.h>

#include "engine/ds/ds_flags.h"
#include "game/gravity/dro_globals.h"

namespace {

TEST(droGravityGlobals, ThePumpFlagsAreNumberedInTheNameList)
{
    droInitGravityGlobals();
    const int low = droPumpLowDisableFlag();
    const int high = droPumpHighDisableFlag();
    EXPECT_GT(low, 0);   // 0 is the empty name
    EXPECT_GT(high, 0);
    EXPECT_NE(low, high);
    EXPECT_LE(high, 0xFFFF);
    fsmNAME_TABLE& names = fsmNameTable();
    EXPECT_EQ(names.Find(dsSTRID("dro_disable_pump_low")), low);
    EXPECT_EQ(names.Find(dsSTRID("dro_disable_pump_hi")), high);
    // Built once: later names take other numbers, these keep theirs.
    EXPECT_NE(fsmNameIndex(dsSTRID("dro_globals_test_later_name")), low);
    EXPECT_EQ(droPumpLowDisableFlag(), low);
    EXPECT_EQ(droPumpHighDisableFlag(), high);
}

TEST(droGravityGlobals, TheNamesAreInterned)
{
    EXPECT_EQ(droLeftHandId(), dsSTRID("left_hand"));
    EXPECT_EQ(droCheckAllowGravityChangeToLowId(), dsSTRID("CheckAllowGravityChangeToLow"));
    EXPECT_EQ(droCheckAllowGravityChangeToHighId(), dsSTRID("CheckAllowGravityChangeToHigh"));
    EXPECT_NE(droCheckAllowGravityChangeToLowId(), droCheckAllowGravityChangeToHighId());
}

}   // namespace
