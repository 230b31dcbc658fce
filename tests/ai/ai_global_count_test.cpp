// The global AI table's "CountLiveInDomain" as a level script calls it on
// the AI manager: the AI
// system's agents standing in a real domain's volume, the dead left out,
// of the named team only when one is named; the global strike switches and
// a unit's strike questions called the same way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/m3d_object.h"
#include "engine/props/prop_game_info.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/dom_test_support.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_global_table_support.h"

namespace {

class AiGlobalCount : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
        for (const char* team : {"RED", "BLUE"})
            Derive((std::string("unit_") + team).c_str(), "ai_brain",
                   std::string("properties {\n info { type = \"game_info\"; teamID = \"") + team + "\" }\n}\n");
        m_domains =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(m_domains, nullptr);
        ASSERT_TRUE(m_domains->Start());
        Derive("count_dom", "domain", "");
        m_square = dom_test::SquareNode("yard");   // [0, 4] x [0, 4], open upward
        m_domains->AddDomain("count_dom", m_square.get());
        m_domain = m_domains->FindDomain("yard");
        ASSERT_NE(m_domain, nullptr);
        StartLevel();   // the domain takes its footprint
        ASSERT_FALSE(m_domain->GetVolume().ContainsPoint(dom_test::kOutside, nullptr));
        aiSetSystem(&m_ai);
        m_manager = std::make_unique<ai_test::MANAGER_OBJECT>(m_ai);
        ASSERT_FALSE(m_manager->Get().IsNull());
    }
    void TearDown() override
    {
        for (aiUNIT* unit : m_units)
            unit->GetSubsystems().Clear();
        m_ai.GetTargets().Clear();
        m_manager.reset();
        aiSetSystem(nullptr);
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }
    // A started unit of the team at the point, one of the AI system's agents.
    aiUNIT* Unit(const char* team, const m3dV& at, bool dead = false)
    {
        const std::string name = "u" + std::to_string(m_units.size());
        auto* unit = dynamic_cast<aiUNIT*>(StartEntity((std::string("unit_") + team).c_str(), name.c_str()));
        EXPECT_NE(unit, nullptr) << team;
        if (!unit)
            return nullptr;
        unit->InitSubsystems();
        unit->SetPosition(at);
        if (dead)
            unit->GetState().conditionFlags |= aiFLAG_DEAD;
        m_ai.EnsureAgent(unit);
        m_units.push_back(unit);
        return unit;
    }
    // What the script function answers for the object and team.
    int Count(const sslOBJ_REF& object, const char* team)
    {
        dsDATA arguments[2];
        dsDataFromObjectRef(arguments[0], object);
        arguments[1] = dsDATA(dsSTRING(team));
        dsDATA result;
        EXPECT_TRUE(m_manager->Call("CountLiveInDomain", arguments, 2, &result));
        int32_t count = -1;
        EXPECT_TRUE(result.GetInt(count, dsCONV_EXPLICIT));
        return count;
    }

    gsDOMAIN_SYS* m_domains = nullptr;
    std::unique_ptr<m3dOBJECT> m_square;
    gsDOMAIN* m_domain = nullptr;
    aiSYSTEM m_ai;
    std::unique_ptr<ai_test::MANAGER_OBJECT> m_manager;
    std::vector<aiUNIT*> m_units;
};

TEST_F(AiGlobalCount, TheLiveAgentsInTheVolumeOfTheTeamWhenNamed)
{
    aiUNIT* blue = Unit("BLUE", dom_test::kInside);
    ASSERT_NE(blue, nullptr);
    Unit("BLUE", {1.0f, 0.5f, 3.0f});
    Unit("RED", {3.0f, 2.0f, 1.0f});
    Unit("BLUE", {2.0f, 1.0f, 2.5f}, true);   // dead inside
    Unit("RED", dom_test::kOutside);
    Unit("BLUE", {-0.5f, 1.0f, 2.0f});   // just outside the square

    struct CASE {
        const char* team;
        int count;
    } cases[] = {{"", 3}, {"BLUE", 2}, {"RED", 1}, {"GREEN", 0}};
    for (const CASE& c : cases)
        EXPECT_EQ(Count(m_domain->GetSslObj(), c.team), c.count) << c.team;

    // A unit walking out leaves the count; one that dies too.
    blue->SetPosition(dom_test::kOutside);
    EXPECT_EQ(Count(m_domain->GetSslObj(), "BLUE"), 1);
    m_units[1]->GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_EQ(Count(m_domain->GetSslObj(), "BLUE"), 0);
    EXPECT_EQ(Count(m_domain->GetSslObj(), ""), 1);
}

TEST_F(AiGlobalCount, AnythingButADomainCountsNothing)
{
    aiUNIT* unit = Unit("RED", dom_test::kInside);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Count(unit->GetSslObj(), ""), 0);   // a unit is no domain
    EXPECT_EQ(Count(sslOBJ_REF(), ""), 0);
    aiSetSystem(nullptr);   // no AI system: no agents
    EXPECT_EQ(Count(m_domain->GetSslObj(), ""), 0);
    aiSetSystem(&m_ai);
}

TEST_F(AiGlobalCount, ScriptsSwitchAStrikeForEveryUnitAndAskAUnitForAnyStrike)
{
    const auto call = [&](const sslOBJ_REF& object, const char* function, const char* text, dsDATA* result) {
        dsDATA argument(dsSTRING(text ? text : ""));
        return object.CallFuncByName(dsSTRID(function), &argument, text ? 1 : 0, result).IsOk();
    };
    const sslOBJ_REF global = m_manager->Get();
    for (const char* name : {"toss", "toss", "kick"})
        ASSERT_TRUE(call(global, "DisableStrike", name, nullptr)) << name;
    ASSERT_TRUE(call(global, "EnableStrike", "toss", nullptr));
    ASSERT_TRUE(call(global, "EnableStrike", "stab", nullptr));   // never disabled
    EXPECT_EQ(m_ai.GetStrikeLocks().CountDisabled(), 1);
    EXPECT_TRUE(m_ai.GetStrikeLocks().IsDisabled("kick"));
    EXPECT_FALSE(m_ai.GetStrikeLocks().IsDisabled("toss"));

    // A unit whose stack holds no shooting behaviour has no strike to
    // offer; it names no weapon class.
    aiUNIT* unit = Unit("RED", dom_test::kInside);
    ASSERT_NE(unit, nullptr);
    dsDATA any(true);
    ASSERT_TRUE(call(unit->GetSslObj(), "HasAnyAvailableStrike", nullptr, &any));
    bool answer = true;
    EXPECT_TRUE(any.GetBool(answer, dsCONV_EXPLICIT));
    EXPECT_FALSE(answer);
    dsDATA name(dsSTRING("x"));
    ASSERT_TRUE(call(unit->GetSslObj(), "AIGetCurWeaponClassName", nullptr, &name));
    dsSTRING text;
    EXPECT_TRUE(name.GetString(text, dsCONV_EXPLICIT));
    EXPECT_STREQ(text.CStr(), "");
}

}   // namespace
