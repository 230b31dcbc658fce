// The shared gameplay registration: its steps in their order, the first
// failing step stopping the rest, and the two global script functions.
#include "engine/attack/gm_shared_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attack/gs_shared_natives.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"

namespace {

// The steps below append their names here. It outlives a single test, so it is cleared before each
// run that is checked.
std::vector<std::string> gRan;

bool First()
{
    gRan.emplace_back("first");
    return true;
}
bool Fails()
{
    // Recorded before failing, so a list ending in "fails" proves that the step was entered and
    // that nothing ran after it.
    gRan.emplace_back("fails");
    return false;
}
bool Later()
{
    gRan.emplace_back("later");
    return true;
}

TEST(GmSharedInit, TheStepsRunInTheirOrderWithTheHighlightRegistryLast)
{
    int count = 0;
    // The call fills in count, which bounds the loop below.
    const gmSTEP* steps = gmGetSharedInitSteps(count);
    ASSERT_GT(count, 0);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // gmRunSteps fails on a step without a function, so an empty entry here would stop the
        // steps behind it.
        ASSERT_NE(steps[i].function, nullptr) << steps[i].name;
        names.emplace_back(steps[i].name);
    }
    const std::vector<std::string> expected = {
        "dmgRegister",
        "RegisterDamageScriptTypes",
        "RegisterFsmTypes",
        "atkRegisterRbProperty",
        "atkRegisterRbHkxProperty",
        "ctrlRegisterDescriptions",
        "ctrlRegisterOperators",
        "useRegisterActionBase",
        "RegisterDamager",
        "RegisterWeaponLists",
        "RegisterWeaponModule",
        "propRegisterTurretAim",
        "aiRegisterClasses",
        "atkRegisterAiFireable",
        "RegisterCharCollision",
        "gsBindSharedScriptFunctions",
        "gsStartHighlightRegistry",
    };
    // Compares the whole list, so a step added, dropped or moved fails here until the expected
    // names are changed too.
    EXPECT_EQ(names, expected);
}

TEST(GmSharedInit, AFailingStepStopsTheLaterOnes)
{
    const gmSTEP steps[] = {{"First", &First}, {"Fails", &Fails}, {"Later", &Later}};
    gRan.clear();
    EXPECT_FALSE(gmRunSteps(steps, 3));
    EXPECT_EQ(gRan, (std::vector<std::string>{"first", "fails"}));
    // A step without a function fails too.
    const gmSTEP missing[] = {{"First", &First}, {"Missing", nullptr}, {"Later", &Later}};
    gRan.clear();
    EXPECT_FALSE(gmRunSteps(missing, 3));
    EXPECT_EQ(gRan, (std::vector<std::string>{"first"}));
    gRan.clear();
    // With a count of 1 only First runs. The failing step behind it is not reached, and the run
    // succeeds.
    EXPECT_TRUE(gmRunSteps(steps, 1));
}

TEST(GmSharedInit, IsHostReadsTheVariableAndTheClientIdIsZeroWithoutALocalPlayer)
{
    // The manager may already exist when this test starts; Create is called only if it does not.
    const bool created = dsEVENT_MGR::IsCreated() || dsEVENT_MGR::Create();
    ASSERT_TRUE(created);
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false);
    ASSERT_GE(var, 0);
    // Both values are tried, so a function that ignored the variable and gave a constant answer
    // would fail one of the two rounds.
    for (const bool host : {false, true}) {
        ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA::FromBool(host)));
        EXPECT_EQ(gsScriptIsHost(), host);
    }
    // IsHost is still true from the last round, so being the host does not change the zero.
    EXPECT_EQ(gsScriptGetLocalClientId(), 0);
}

}   // namespace
