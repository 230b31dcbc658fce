// The shared gameplay's two global script functions.
#include "engine/attack/gs_shared_natives.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"

namespace {

TEST(GsSharedNatives, IsHostReadsTheVariableAndTheClientIdIsZeroWithoutALocalPlayer)
{
    // Create runs only if no manager exists yet, so the test does not depend on what ran before
    // it.
    const bool created = dsEVENT_MGR::IsCreated() || dsEVENT_MGR::Create();
    ASSERT_TRUE(created);
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false);
    ASSERT_GE(var, 0);
    // Both values go through the same variable, so a native that returned a constant would fail
    // one round.
    for (const bool host : {false, true}) {
        ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA::FromBool(host)));
        EXPECT_EQ(gsScriptIsHost(), host);
    }
    EXPECT_EQ(gsScriptGetLocalClientId(), 0);
}

}   // namespace
