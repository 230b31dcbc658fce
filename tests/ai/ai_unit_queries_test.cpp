// A unit's answers to its state queries by name: each name in its own
// query only, the health from the health property's points, the far answer
// without players, the battle switches, the state bits, the group counts,
// the setter that changes nothing and the stack's descriptions.
#include <gtest/gtest.h>

#include <string>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_hlb.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_unit.h"
#include "engine/online/gs_player_list.h"
#include "tests/ai/ai_behav_support.h"

namespace {

int32_t gQueryPoints = -1;   // negative: no health property

bool QueryHitPoints(const iaIACTOR& object, int32_t& points)
{
    (void)object;
    if (gQueryPoints < 0)
        return false;
    points = gQueryPoints;
    return true;
}

class AiUnitQueries : public bhv_test::BHV_FIXTURE {
protected:
    void SetUp() override
    {
        BHV_FIXTURE::SetUp();
        gsGetPlayerList().Clear();
        aiOBJECT_SERVICES services;
        services.hitPoints = &QueryHitPoints;
        aiSetObjectServices(services);
        gQueryPoints = -1;
    }
    void TearDown() override
    {
        aiResetObjectServices();
        BHV_FIXTURE::TearDown();
    }
    bhv_test::EVENT_UNIT m_unit;
};

TEST_F(AiUnitQueries, HealthReadsTheHitPointsAsAFractionAndZeroWhenDead)
{
    EXPECT_FLOAT_EQ(m_unit.GetFloat("HEALTH"), 0.0f);   // no health property
    gQueryPoints = 55;
    EXPECT_NEAR(m_unit.GetFloat("HEALTH"), 0.55f, 1e-6f);
    gQueryPoints = 100;
    EXPECT_NEAR(m_unit.GetFloat("HEALTH"), 1.0f, 1e-6f);
    m_unit.SetFloat("HEALTH", 5.0f);
    EXPECT_NEAR(m_unit.GetFloat("HEALTH"), 1.0f, 1e-6f);
    EXPECT_TRUE(m_unit.IsLive());
    m_unit.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FLOAT_EQ(m_unit.GetFloat("HEALTH"), 0.0f);
    EXPECT_FALSE(m_unit.IsLive());
}

TEST_F(AiUnitQueries, EachNameBelongsToOneQueryAndUnknownTextsMatchNothing)
{
    gQueryPoints = 55;
    m_unit.GetState().switchFlags |= aiSWITCH_IN_BATTLE;
    struct CASE {
        const char* name;
        float asFloat;
        bool asBool;
        int32_t asInt;
    } cases[] = {
        {"HEALTH", 0.55f, false, 0},
        {"IS_WAR", 0.0f, true, 0},
        {"SQUAD_MEMBERS", 0.0f, false, 0},
        {"health", 0.0f, false, 0},
        {"ENEMY_DAMAGED_ACCUM", 0.0f, false, 0},   // only the name spelt "DAMEGED" is one
        {"NO_SUCH_QUERY_NAME_EVER", 0.0f, false, 0},
        {"", 0.0f, false, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_NEAR(m_unit.GetFloat(c.name), c.asFloat, 1e-6f) << c.name;
        EXPECT_EQ(m_unit.GetBool(c.name), c.asBool) << c.name;
        EXPECT_EQ(m_unit.GetInt(c.name), c.asInt) << c.name;
        EXPECT_STREQ(m_unit.GetString(c.name).CStr(), "") << c.name;
    }
    EXPECT_FLOAT_EQ(m_unit.GetFloat(nullptr), 0.0f);
    EXPECT_FALSE(m_unit.GetBool(nullptr));
}

TEST_F(AiUnitQueries, WithoutPlayersThePlayerIsInfinitelyFar)
{
    EXPECT_FLOAT_EQ(m_unit.GetFloat("DIST_TO_PLAYER"), 2000000.0f);
}

TEST_F(AiUnitQueries, PeaceIsNeverWarAndTheForcedSwitchesRead)
{
    for (bool battle : {false, true}) {
        if (battle)
            m_unit.GetState().switchFlags |= aiSWITCH_IN_BATTLE;
        else
            m_unit.GetState().switchFlags &= ~aiSWITCH_IN_BATTLE;
        EXPECT_EQ(m_unit.GetBool("IS_WAR"), battle);
        EXPECT_NE(m_unit.GetBool("IS_PEACE"), m_unit.GetBool("IS_WAR"));
    }
    EXPECT_FALSE(m_unit.GetBool("IS_FORCE_WAR"));
    aiForceWar(m_unit);
    EXPECT_TRUE(m_unit.GetBool("IS_FORCE_WAR"));
    EXPECT_FALSE(m_unit.GetBool("IS_FORCE_PEACE"));
    EXPECT_TRUE(m_unit.GetBool("IS_WAR"));
    aiForcePeace(m_unit);
    EXPECT_TRUE(m_unit.GetBool("IS_FORCE_PEACE"));
    EXPECT_TRUE(m_unit.GetBool("IS_PEACE"));
}

TEST_F(AiUnitQueries, StateBitsAndPlainValues)
{
    aiSTATE& state = m_unit.GetState();
    EXPECT_FALSE(m_unit.GetBool("IS_STUCK"));
    EXPECT_FALSE(m_unit.GetBool("IS_BLEEDING"));
    EXPECT_FALSE(m_unit.GetBool("DIE_REMOVE"));
    EXPECT_FALSE(m_unit.GetBool("IS_SENSES_DISABLED"));
    EXPECT_TRUE(m_unit.GetBool("IS_AIMABLE"));   // entities start aimable
    EXPECT_TRUE(m_unit.GetBool("IS_IDLE"));      // no enemy
    state.stateWord |= 0x200;
    state.conditionFlags |= aiFLAG_DEAD_ALT | 0x200;
    m_unit.SetSenses("disabled");
    state.timeStuckWait = 2.5f;
    state.enemy.distance = 12.0f;
    EXPECT_TRUE(m_unit.GetBool("IS_STUCK"));
    EXPECT_TRUE(m_unit.GetBool("IS_BLEEDING"));
    EXPECT_TRUE(m_unit.GetBool("DIE_REMOVE"));
    EXPECT_TRUE(m_unit.GetBool("IS_SENSES_DISABLED"));
    EXPECT_FALSE(m_unit.IsLive());   // a bleeding unit counts as dead
    EXPECT_FLOAT_EQ(m_unit.GetFloat("TIME_STUCK_WAIT"), 2.5f);
    EXPECT_FLOAT_EQ(m_unit.GetFloat("DIST_TO_ENEMY"), 12.0f);
    // Not registered with the AI manager's targets, without an enemy or a
    // group.
    EXPECT_FLOAT_EQ(m_unit.GetFloat("TIME_IN_HO"), 0.0f);
    EXPECT_FALSE(m_unit.GetBool("IS_IN_HO"));
    EXPECT_FALSE(m_unit.GetBool("IS_SHOOTING"));
    EXPECT_FLOAT_EQ(m_unit.GetFloat("ENEMY_TYPE"), 0.0f);
    EXPECT_FALSE(m_unit.GetBool("HAS_SQUAD"));
    EXPECT_FALSE(m_unit.GetBool("IS_SQUAD_LEADER"));
    EXPECT_EQ(m_unit.GetInt("SQUAD_MEMBERS"), 0);
}

TEST_F(AiUnitQueries, StringsAndThePathComeFromTheStack)
{
    EXPECT_STREQ(m_unit.GetString("BHV_STACK_TOP").CStr(), "");   // no stack
    auto* stack = new bhvSTACK(&m_unit);
    m_unit.GetSubsystems().best.Reset(stack);
    EXPECT_FALSE(m_unit.GetBool("IS_IN_PATH"));
    bhvPARAMS params;
    params.kind = bhvPATH_KIND;
    stack->PushByParams(params, true, "walk");
    stack->Settle();
    EXPECT_TRUE(m_unit.GetBool("IS_IN_PATH"));
    const std::string top = m_unit.GetString("BHV_STACK_TOP").CStr();
    EXPECT_FALSE(top.empty());
    EXPECT_EQ(top, stack->Describe(dsSTRID("BHV_STACK_TOP")).CStr());
    EXPECT_EQ(std::string(m_unit.GetString("BHV_STACK_FULL").CStr()),
              stack->Describe(dsSTRID("BHV_STACK_FULL")).CStr());
    EXPECT_STREQ(m_unit.GetString("NO_SUCH_STACK_TEXT").CStr(), "");
    m_unit.GetSubsystems().best.Reset(nullptr);
}

}   // namespace
