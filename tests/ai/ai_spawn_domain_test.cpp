// An AI spawn domain counts the deaths of the units it spawned (message 1252
// reaches it as a listener) and completes at its kill count.
#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_spawn.h"
#include "engine/ai/ai_unit.h"
#include "tests/ai/ai_behav_support.h"

namespace {

using AiSpawnDomain = bhv_test::BHV_FIXTURE;

// Nothing here adds the domain to the listeners by hand, so the counts show that it hears the
// message on its own once its rules are active.
TEST_F(AiSpawnDomain, CountsOnlyItsOwnUnitsAndCompletesOnce)
{
    gsDOMAIN_AI domain;
    gsAI_SPAWN_PARAMS params;
    params.classCount = 1;
    params.killComplete = 2;
    domain.GetRules().Activate(params);
    bhv_test::EVENT_UNIT mine;
    mine.SetSpawnDomain(&domain);
    bhv_test::EVENT_UNIT stranger;

    iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, &stranger);
    EXPECT_EQ(domain.GetRules().KillCount(), 0);
    iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, &mine);
    EXPECT_EQ(domain.GetRules().KillCount(), 1);
    EXPECT_FALSE(domain.GetState() & gsDOM_SPAWN_COMPLETE);
    // This call hands the message straight to the domain, past the listener list. It is the second
    // death of its own unit and meets killComplete = 2.
    domain.DefaultMessage(aiMSG_UNIT_DIED, 0, &mine);
    EXPECT_TRUE(domain.GetState() & gsDOM_SPAWN_COMPLETE);
    domain.DefaultMessage(aiMSG_UNIT_DIED, 0, &mine);
    EXPECT_EQ(domain.GetRules().KillCount(), 3);
}

// The unit still had the domain set when the domain was destroyed, so the message must not reach
// the dead object. Getting past the call is the whole check.
TEST_F(AiSpawnDomain, AGoneDomainHearsNoMore)
{
    bhv_test::EVENT_UNIT unit;
    {
        gsDOMAIN_AI domain;
        unit.SetSpawnDomain(&domain);
    }
    iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, &unit);
    SUCCEED();
}

}   // namespace
