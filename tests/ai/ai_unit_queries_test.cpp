// A unit's answers to its state queries by name: each name in its own
// query only, the health from the health property's points, the far answer
// without players, the battle switches, the state bits, the group counts,
// the setter that changes nothing and the stack's descriptions; with real
// entities, the enemy's code by team, the reticle measure and the damage
// dealt to enemies.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ent_entity_test_support.h"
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

// A body whose navigation side names two texts (interned with the body).
class QueryTextBody : public aiBODY {
public:
    explicit QueryTextBody(aiUNIT* unit) : aiBODY(unit) {}
    dsSTRING NamedText(dsSTRID name) const override
    {
        return name == m_own || name == m_top ? dsSTRING("from the body") : dsSTRING();
    }

private:
    dsSTRID m_own{"BODY_NAV_TEXT"};
    dsSTRID m_top{"BHV_STACK_TOP"};
};

TEST_F(AiUnitQueries, AStringTheStackDoesNotDescribeComesFromTheBody)
{
    m_unit.SetBody(new QueryTextBody(&m_unit));
    // Without a stack, and with one that describes nothing by the name.
    EXPECT_STREQ(m_unit.GetString("BODY_NAV_TEXT").CStr(), "from the body");
    auto* stack = new bhvSTACK(&m_unit);
    m_unit.GetSubsystems().best.Reset(stack);
    EXPECT_STREQ(m_unit.GetString("BODY_NAV_TEXT").CStr(), "from the body");
    // The stack's own text wins; a name neither knows is empty.
    bhvPARAMS params;
    params.kind = bhvPATH_KIND;
    stack->PushByParams(params, true, "walk");
    stack->Settle();
    EXPECT_EQ(std::string(m_unit.GetString("BHV_STACK_TOP").CStr()), stack->Describe(dsSTRID("BHV_STACK_TOP")).CStr());
    EXPECT_STRNE(m_unit.GetString("BHV_STACK_TOP").CStr(), "from the body");
    EXPECT_STREQ(m_unit.GetString("NO_SUCH_STACK_TEXT").CStr(), "");
    m_unit.GetSubsystems().best.Reset(nullptr);
}

// --- with entities of teams ------------------------------------------------------------

// A unit of the team BLUE with the FULL perception; RED is BLUE's enemy.
class AiUnitQueriesOfTeams : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsGetPlayerList().Clear();
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
        gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("BLUE"), gsTEAM_ENEMY);
        Derive("red_one", "entity", "properties {\n info { type = \"game_info\"; teamID = \"RED\" }\n}\n");
        Derive("blue_one", "entity", "properties {\n info { type = \"game_info\"; teamID = \"BLUE\" }\n}\n");
        Derive("green_one", "entity", "properties {\n info { type = \"game_info\"; teamID = \"GREEN\" }\n}\n");
        Derive("asker", "ai_brain",
               "subsystems { perc = \"FULL\" }\nproperties {\n info { type = \"game_info\" }\n}\n");
        aiSetSystem(&m_system);
        m_unit = dynamic_cast<aiUNIT*>(StartEntity("asker", "asker"));
        ASSERT_NE(m_unit, nullptr);
        ASSERT_NE(propGetGameInfo(m_unit), nullptr);
        propGetGameInfo(m_unit)->SetTeam(dsSTRID("BLUE"));
        m_unit->InitSubsystems();
        m_system.GetTargets().Acquire(m_unit);
    }
    void TearDown() override
    {
        if (m_unit)
            m_unit->GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }
    entENTITY* Other(const char* cls, const char* name)
    {
        entENTITY* other = StartEntity(cls, name);
        EXPECT_NE(other, nullptr);
        m_system.GetTargets().Acquire(other);
        return other;
    }

    aiSYSTEM m_system;
    aiUNIT* m_unit = nullptr;
};

TEST_F(AiUnitQueriesOfTeams, TheEnemyTypeOfAGivenEnemyGoesByItsTeam)
{
    struct CASE {
        const char* cls;
        bool given;
        float type;
    } cases[] = {
        {"red_one", false, 1.0f},    // chosen by the unit itself: an object target
        {"red_one", true, 3.0f},     // given, of a hostile team
        {"blue_one", true, 0.5f},    // given, of the unit's own team
        {"entity", true, 0.5f},      // given, without a team: neutral
        {"green_one", true, 0.5f},   // given, of a team the table does not know: neutral
    };
    int n = 0;
    for (const CASE& c : cases) {
        entENTITY* other = Other(c.cls, ("other_" + std::to_string(n++)).c_str());
        ASSERT_NE(other, nullptr);
        if (c.given)
            m_unit->GetState().enemyFlags |= aiENEMY_GIVEN;
        else
            m_unit->GetState().enemyFlags &= ~aiENEMY_GIVEN;
        ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(*m_unit, other, false, nullptr)) << c.cls;
        EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_TYPE"), c.type) << c.cls << (c.given ? " given" : "");
    }
    aiENEMY_CONTROLLER::ClearEnemy(*m_unit);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_TYPE"), 0.0f);
}

TEST_F(AiUnitQueriesOfTeams, TheReticleDistanceIsTheTrackersMeasure)
{
    // Nothing measured yet: the far end of the measure.
    EXPECT_FLOAT_EQ(m_unit->GetFloat("DIST_TO_RETICLE"), 15.0f);
    entENTITY* red = Other("red_one", "red");   // at the origin, looking along +z
    ASSERT_NE(red, nullptr);
    m_unit->SetPosition({0.0f, 0.0f, 10.0f});   // in front of it
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(*m_unit, red, false, nullptr));
    m_unit->GetSubsystems().enemy->Update(0.1f);
    const float near = m_unit->GetFloat("DIST_TO_RETICLE");
    EXPECT_LT(near, 5.0f);
    EXPECT_NEAR(near, m_unit->GetState().enemy.missVector.Length(), 1e-4f);
    m_unit->SetPosition({0.0f, 0.0f, -10.0f});   // behind it: out of its aim
    m_unit->GetSubsystems().enemy->Update(0.1f);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("DIST_TO_RETICLE"), 15.0f);
}

TEST_F(AiUnitQueriesOfTeams, TheDamageAccumulatorIsThePerceptionsUntilReported)
{
    auto* perception = dynamic_cast<aiPERCEPTION*>(m_unit->GetSubsystems().perc.Get());
    ASSERT_NE(perception, nullptr);
    entENTITY* red = Other("red_one", "red");
    ASSERT_NE(red, nullptr);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMEGED_ACCUM"), 0.0f);
    perception->DamageDealt(red, 30.0f, false);
    perception->DamageDealt(red, 12.0f, false);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMEGED_ACCUM"), 42.0f);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMAGED_ACCUM"), 0.0f);   // only the name spelt so
    // Damage to a friend resets it; the report (a kill is always reported)
    // empties it too.
    entENTITY* blue = Other("blue_one", "blue");
    perception->DamageDealt(blue, 5.0f, false);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMEGED_ACCUM"), 0.0f);
    perception->Tick(0.3f);
    perception->DamageDealt(red, 7.0f, true);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMEGED_ACCUM"), 7.0f);
    perception->Update(0.0f);
    EXPECT_FLOAT_EQ(m_unit->GetFloat("ENEMY_DAMEGED_ACCUM"), 0.0f);
}

}   // namespace
