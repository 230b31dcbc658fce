// The navigation-system commands of the AI system and of the units: links,
// blockers, waypoint switches and moves, static marks, domain penalties,
// the removal of a system, and a unit's choice of its system.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_graph.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class AiNavCommands : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        aiSetSystem(m_system);
        aiNAV_TABLE& table = m_system->GetNavTable();
        m_main = table.Add("main", &m_records[0]);
        m_side = table.Add("side", &m_records[1]);
        table.Add("empty", nullptr);   // a slot without a system
        aiNAV_ENTRY* main = table.Get(m_main);
        main->domains.PushDefault().name = dsSTRING("yard");
        aiWAYPOINT_TABLE& waypoints = m_system->GetWaypoints();
        m_a = waypoints.Add("wp_a", int16_t(m_main));
        m_b = waypoints.Add("wp_b", int16_t(m_main));
        m_c = waypoints.Add("wp_c", int16_t(m_side));
    }
    void TearDown() override
    {
        m_units.clear();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    aiUNIT& Unit()
    {
        m_units.push_back(std::make_unique<aiUNIT>());
        aiUNIT& unit = *m_units.back();
        unit.InitSubsystems();
        m_system->GetTargets().Acquire(&unit);
        return unit;
    }
    bool Linked(uint16_t a, uint16_t b, int32_t system)
    {
        return m_system->GetWaypoints().IsLinked(a, b, int16_t(system));
    }

    aiSYSTEM* m_system = nullptr;
    navSYSTEM_REC m_records[2];
    int32_t m_main = -1;
    int32_t m_side = -1;
    uint16_t m_a = 0, m_b = 0, m_c = 0;
    std::vector<std::unique_ptr<aiUNIT>> m_units;
};

TEST_F(AiNavCommands, LinksBothWaysOrOneAndUnlinks)
{
    m_system->NavLink("main", "wp_a", "wp_b", "door");
    EXPECT_TRUE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));
    EXPECT_STREQ(m_system->GetWaypoints().Get(m_a)->links[0].smartObject.CStr(), "door");
    m_system->NavUnLinkSingle("main", "wp_a", "wp_b");
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));
    m_system->NavUnLink("main", "wp_a", "wp_b");
    EXPECT_FALSE(Linked(m_b, m_a, m_main));

    // Across systems: both waypoints join the system of the link.
    m_system->NavLinkSingle("side", "wp_a", "wp_c", "");
    EXPECT_TRUE(Linked(m_a, m_c, m_side));
    EXPECT_FALSE(Linked(m_c, m_a, m_side));
    EXPECT_GE(m_system->GetWaypoints().Get(m_a)->systems.FindFrom(int16_t(m_side)), 0);

    // A missing system, waypoint or empty slot changes nothing.
    m_system->NavLink("nowhere", "wp_a", "wp_b", "");
    m_system->NavLink("main", "wp_a", "wp_x", "");
    m_system->NavLink("empty", "wp_a", "wp_b", "");
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_FALSE(Linked(m_a, m_b, m_system->GetNavTable().Find("empty")));
}

TEST_F(AiNavCommands, DisableThenEnableKeepsTheLinks)
{
    m_system->NavLink("main", "wp_a", "wp_b", "");
    EXPECT_TRUE(m_system->NavDisableWP("wp_a"));
    EXPECT_TRUE(m_system->GetWaypoints().Get(m_a)->flags & aiWP_DISABLED);
    EXPECT_TRUE(m_system->NavEnableWP("wp_a"));
    EXPECT_FALSE(m_system->GetWaypoints().Get(m_a)->flags & aiWP_DISABLED);
    EXPECT_TRUE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));

    // Forcing the automatic linking enables it and drops its links.
    m_system->NavDisableWP("wp_a");
    EXPECT_TRUE(m_system->NavForceAutolinkWP("wp_a"));
    const aiWAYPOINT* a = m_system->GetWaypoints().Get(m_a);
    EXPECT_FALSE(a->flags & aiWP_DISABLED);
    EXPECT_TRUE(a->links.IsEmpty());
    EXPECT_FALSE(Linked(m_b, m_a, m_main));
    EXPECT_GE(a->systems.FindFrom(int16_t(m_main)), 0);
}

TEST_F(AiNavCommands, WaypointsMoveBetweenSystems)
{
    m_system->NavLink("main", "wp_a", "wp_b", "");
    EXPECT_TRUE(m_system->NavRelinkWPToNS("wp_a", "side"));
    const aiWAYPOINT* a = m_system->GetWaypoints().Get(m_a);
    ASSERT_EQ(a->systems.Count(), 1);
    EXPECT_EQ(a->systems[0], m_side);
    EXPECT_FALSE(Linked(m_b, m_a, m_main));
    EXPECT_TRUE(m_system->NavRemoveWPFromNS("wp_a", "side"));
    EXPECT_TRUE(m_system->GetWaypoints().Get(m_a)->systems.IsEmpty());
    EXPECT_FALSE(m_system->NavRemoveWPFromNS("wp_a", "side"));   // not in it any more
}

TEST_F(AiNavCommands, PenaltiesAreClampedAndStaticMarksKept)
{
    struct CASE {
        int32_t level;
        int32_t penalty;
    };
    for (const CASE& c : {CASE{0, 1}, CASE{-5, 1}, CASE{1, 1}, CASE{5, 5}, CASE{10, 10}, CASE{15, 10}}) {
        EXPECT_TRUE(m_system->NavSysPenalizeByDomain("main", "yard", c.level)) << c.level;
        EXPECT_EQ(m_system->GetNavTable().Get(m_main)->domains[0].penalty, c.penalty) << c.level;
    }
    EXPECT_TRUE(m_system->NavSysMarkStatic("main", true));
    EXPECT_TRUE(m_system->GetNavTable().Get(m_main)->isStatic);
    EXPECT_TRUE(m_system->NavSysMarkStatic("main", false));
    EXPECT_FALSE(m_system->GetNavTable().Get(m_main)->isStatic);
}

TEST_F(AiNavCommands, WhatNamesNothingAnswersFalse)
{
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("main", "garden", 3));
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("nowhere", "yard", 3));
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("empty", "yard", 3));
    EXPECT_FALSE(m_system->NavDisableWP("wp_x"));
    EXPECT_FALSE(m_system->NavEnableWP("wp_x"));
    EXPECT_FALSE(m_system->NavForceAutolinkWP("wp_x"));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_x", "main"));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_a", "nowhere"));
    EXPECT_FALSE(m_system->NavRemoveWPFromNS("wp_a", "nowhere"));
    EXPECT_FALSE(m_system->NavSysMarkStatic("nowhere", true));
    EXPECT_FALSE(m_system->NavSysRemove("nowhere"));
    EXPECT_FALSE(m_system->NavSysRemove("empty"));
    EXPECT_FALSE(m_system->NavBlockObj("no_instance", ""));
    EXPECT_FALSE(m_system->NavUnBlockObj("no_instance", ""));
    EXPECT_FALSE(m_system->NavUnBlockPhysObj("", ""));
}

TEST_F(AiNavCommands, BlockersHoldTheirKindsUntilBothUnblocks)
{
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* door = scene.CreateInstance(nullptr, nullptr);
    door->SetName("door");
    ASSERT_TRUE(m_system->NavBlockObj("door", "leaf"));
    EXPECT_TRUE(m_system->GetBlockers().Blocks(door, 4));
    EXPECT_TRUE(m_system->GetBlockers().Blocks(door, 12));
    ASSERT_TRUE(m_system->NavUnBlockObj("door", "leaf"));
    EXPECT_FALSE(m_system->GetBlockers().Blocks(door, 4));
    EXPECT_FALSE(m_system->GetBlockers().Blocks(door, 8));
    EXPECT_TRUE(m_system->GetBlockers().Blocks(door, 6));
    ASSERT_TRUE(m_system->NavUnBlockPhysObj("door", "leaf"));
    EXPECT_EQ(m_system->GetBlockers().Count(), 0);
    objSetScene(nullptr);
}

TEST_F(AiNavCommands, RemovingASystemPutsItsUnitsOnTheAutomaticChoice)
{
    aiUNIT& first = Unit();
    aiUNIT& second = Unit();
    aiUNIT& elsewhere = Unit();
    first.SetNavSys("main");
    second.SetNavSys("main");
    elsewhere.SetNavSys("side");
    EXPECT_STREQ(first.GetNavSys().CStr(), "main");
    m_system->NavLink("main", "wp_a", "wp_b", "");

    EXPECT_TRUE(m_system->NavSysRemove("main"));
    for (aiUNIT* unit : {&first, &second}) {
        EXPECT_TRUE(unit->GetSubsystems().goal->IsAutoNavSys());
        EXPECT_STREQ(unit->GetNavSys().CStr(), "");
    }
    EXPECT_STREQ(elsewhere.GetNavSys().CStr(), "side");
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_EQ(m_system->GetNavTable().Get(m_main)->system, nullptr);
    // The name no longer leads to a system.
    first.SetNavSys("main");
    EXPECT_TRUE(first.GetSubsystems().goal->IsAutoNavSys());
}

TEST_F(AiNavCommands, AUnitChoosesItsSystemUnlessBlocked)
{
    aiUNIT& unit = Unit();
    EXPECT_TRUE(unit.GetSubsystems().goal->IsAutoNavSys());
    unit.SetNavSys("side");
    EXPECT_STREQ(unit.GetNavSys().CStr(), "side");
    unit.SetNavSys("nowhere");   // an unknown name changes nothing
    unit.SetNavSys("empty");
    EXPECT_STREQ(unit.GetNavSys().CStr(), "side");
    EXPECT_FALSE(unit.IsBlocked("test", aiNEED_NAV_SYSTEM));

    // A blocked unit (dead) does nothing, "AUTO" included.
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    unit.SetNavSys("AUTO");
    EXPECT_STREQ(unit.GetNavSys().CStr(), "side");
    unit.GetState().conditionFlags &= ~aiFLAG_DEAD;
    unit.SetNavSys("AUTO");
    EXPECT_TRUE(unit.GetSubsystems().goal->IsAutoNavSys());
    EXPECT_STREQ(unit.GetNavSys().CStr(), "");
}

TEST_F(AiNavCommands, TheGlobalFunctionsAreBound)
{
    ASSERT_TRUE(aiBindGlobalFunctions());
    ASSERT_TRUE(aiBindGlobalFunctions());   // a second binding finds them bound
    const sslCLASS_REF global = sslGetSystem()->GetGlobalObject().GetClass();
    if (global.IsNull())
        GTEST_SKIP() << "no global script class in this fixture";
    for (const char* name : {"NavLink", "NavSysPenalizeByDomain", "NavSysRemove", "SetPlayerAttackers"})
        EXPECT_GE(global.FindMember(dsSTRID(name)), 0) << name;
}

}   // namespace
