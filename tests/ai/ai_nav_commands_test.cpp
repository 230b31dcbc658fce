// The navigation-system commands of the AI system and of the units: links,
// blockers, waypoint switches and moves, static marks, domain penalties,
// the removal of a system, and a unit's choice of its system.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_global_table_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

class AiNavCommands : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        m_nav = manager.get();
        m_nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        for (const char* name : {"wp_a", "wp_b", "wp_c", "yard_gate"}) {
            navNODE node{dsSTRING(name)};
            node.flags = navNODE_ACTIVE;
            ASSERT_GE(m_nav->AddWaypoint(node), 0) << name;
        }
        m_a = m_nav->FindWaypoint("wp_a");
        m_b = m_nav->FindWaypoint("wp_b");
        m_c = m_nav->FindWaypoint("wp_c");
        navSYSTEM* main = m_nav->AddSystem("main");
        navSYSTEM* side = m_nav->AddSystem("side");
        m_nav->AddSystem("empty")->Delete();   // a removed system keeps its slot
        m_main = m_nav->FindSystem("main");
        m_side = m_nav->FindSystem("side");
        m_empty = m_nav->SystemCount() - 1;
        for (int32_t id : {m_a, m_b, m_nav->FindWaypoint("yard_gate")})
            main->AddNode(uint16_t(id));
        side->AddNode(uint16_t(m_c));
        ASSERT_NE(main->FindOrCreateNodeSet("yard"), nullptr);   // the domain's area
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
    navSYSTEM& System(int32_t index) { return *m_nav->GetSystemAt(index); }
    bool Linked(int32_t a, int32_t b, int32_t system)
    {
        const navGRAPH& g = System(system).Graph();
        return g.HasOpenEdge(g.FindById(a), g.FindById(b));
    }
    bool Holds(int32_t system, int32_t id) { return System(system).Graph().FindById(id) >= 0; }
    uint32_t Flags(int32_t id) { return m_nav->GetWaypointAt(id)->flags; }
    // A template of the scene: a unit cube standing on its origin.
    static objTEMPLATE* CubeTemplate(objSCENE& scene)
    {
        objTEMPLATE* cube = scene.AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        phystest::FillCube(*root, {-0.5f, 0.0f, -0.5f});
        cube->AdoptRoot(root);
        cube->bounds = {{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        return cube;
    }

    // An entity started on an instance of the template at x, with a body
    // set when asked, whose rigid-body description says
    // "notifyAIonMovement" when asked.
    static entENTITY* StartAt(objSCENE& scene, objTEMPLATE* cube, const char* name, float x, bool body, bool notify)
    {
        objINSTANCE* instance = scene.CreateInstance(cube, nullptr);
        instance->SetName(name);
        instance->SetPosition({x, 0.0f, 0.0f});
        if (body) {
            physRB_PARAMS params;
            if (notify)
                params.flags |= uint64_t{1} << physRB_NOTIFY_AI_ON_MOVEMENT;
            auto* set = new physBODY_SET(instance, params);
            set->Add(new physBODY(instance));
            set->ChooseMainBody();
            physAttachBodySet(instance, set);
        }
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0)) << name;
        return entity;
    }

    aiSYSTEM* m_system = nullptr;
    navMANAGER* m_nav = nullptr;
    int32_t m_main = -1;
    int32_t m_side = -1;
    int32_t m_empty = -1;
    int32_t m_a = -1, m_b = -1, m_c = -1;
    std::vector<std::unique_ptr<aiUNIT>> m_units;
};

TEST_F(AiNavCommands, LinksBothWaysOrOneAndUnlinks)
{
    EXPECT_TRUE(m_system->NavLink("main", "wp_a", "wp_b", "door"));
    EXPECT_TRUE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));
    EXPECT_EQ(System(m_main).EdgeDataBetween(m_a, m_b)->smtObjName, dsSTRING("door"));
    EXPECT_TRUE(m_system->NavUnLinkSingle("main", "wp_a", "wp_b"));
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));
    EXPECT_TRUE(m_system->NavUnLink("main", "wp_a", "wp_b"));
    EXPECT_FALSE(Linked(m_b, m_a, m_main));

    // Across systems: the waypoint joins the system of the link.
    EXPECT_TRUE(m_system->NavLinkSingle("side", "wp_a", "wp_c", ""));
    EXPECT_TRUE(Linked(m_a, m_c, m_side));
    EXPECT_FALSE(Linked(m_c, m_a, m_side));
    EXPECT_TRUE(Holds(m_side, m_a));

    // A missing system, waypoint or removed system changes nothing.
    EXPECT_FALSE(m_system->NavLink("nowhere", "wp_a", "wp_b", ""));
    EXPECT_FALSE(m_system->NavLink("main", "wp_a", "wp_x", ""));
    EXPECT_FALSE(m_system->NavLink("empty", "wp_a", "wp_b", ""));
    EXPECT_FALSE(m_system->NavLink(navDELETED_NAME, "wp_a", "wp_b", ""));
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_FALSE(Linked(m_a, m_b, m_empty));
    EXPECT_TRUE(System(m_empty).IsEmpty());
}

TEST_F(AiNavCommands, DisableThenEnableKeepsTheLinksAndTheOtherFlags)
{
    m_system->NavLink("main", "wp_a", "wp_b", "");
    EXPECT_TRUE(m_system->NavDisableWP("wp_a"));
    EXPECT_TRUE(Flags(m_a) & navNODE_BLOCKED);
    EXPECT_FALSE(m_nav->GetWaypointAt(m_a)->IsUsable(navDEFAULT_NODE_MASK));
    EXPECT_TRUE(m_system->NavEnableWP("wp_a"));
    EXPECT_FALSE(Flags(m_a) & navNODE_BLOCKED);
    EXPECT_TRUE(Flags(m_a) & navNODE_ACTIVE);
    EXPECT_TRUE(Linked(m_a, m_b, m_main));
    EXPECT_TRUE(Linked(m_b, m_a, m_main));

    // Forcing the automatic linking enables it and drops its links.
    m_system->NavDisableWP("wp_a");
    EXPECT_TRUE(m_system->NavForceAutolinkWP("wp_a"));
    EXPECT_FALSE(Flags(m_a) & navNODE_BLOCKED);
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_FALSE(Linked(m_b, m_a, m_main));
    EXPECT_TRUE(Holds(m_main, m_a));
    // ... and queues it for the manager's automatic linking.
    ASSERT_EQ(m_nav->GetAutolinkQueue().Count(), 1);
    EXPECT_EQ(m_nav->GetAutolinkQueue()[0], m_a);
}

TEST_F(AiNavCommands, WaypointsMoveBetweenSystems)
{
    m_system->NavLink("main", "wp_a", "wp_b", "");
    EXPECT_TRUE(m_system->NavRelinkWPToNS("wp_a", "side"));
    EXPECT_TRUE(Holds(m_side, m_a));
    EXPECT_FALSE(Holds(m_main, m_a));
    EXPECT_FALSE(Linked(m_b, m_a, m_main));
    EXPECT_TRUE(m_system->NavRemoveWPFromNS("wp_a", "side"));
    EXPECT_FALSE(Holds(m_side, m_a));
    EXPECT_FALSE(m_system->NavRemoveWPFromNS("wp_a", "side"));   // not in it any more

    // A static system takes no waypoint; the one asked keeps its links.
    m_system->NavLink("main", "wp_b", "yard_gate", "");
    ASSERT_TRUE(m_system->NavSysMarkStatic("side", true));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_b", "side"));
    EXPECT_FALSE(Holds(m_side, m_b));
    EXPECT_TRUE(Linked(m_b, m_nav->FindWaypoint("yard_gate"), m_main));
}

TEST_F(AiNavCommands, PenaltiesAreClampedAndStaticMarksKept)
{
    struct CASE {
        int32_t level;
        int32_t penalty;
    };
    for (const CASE& c : {CASE{0, 1}, CASE{-5, 1}, CASE{1, 1}, CASE{5, 5}, CASE{10, 10}, CASE{15, 10}}) {
        EXPECT_TRUE(m_system->NavSysPenalizeByDomain("main", "yard", c.level)) << c.level;
        EXPECT_EQ(System(m_main).FindNodeSet("yard")->GetPenalty(), c.penalty) << c.level;
    }
    EXPECT_TRUE(m_system->NavSysMarkStatic("main", true));
    EXPECT_TRUE(System(m_main).isStatic);
    EXPECT_TRUE(m_system->NavSysMarkStatic("main", false));
    EXPECT_FALSE(System(m_main).isStatic);
}

TEST_F(AiNavCommands, WhatNamesNothingAnswersFalse)
{
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("main", "garden", 3));
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("nowhere", "yard", 3));
    EXPECT_FALSE(m_system->NavSysPenalizeByDomain("empty", "yard", 3));
    EXPECT_FALSE(m_system->NavDisableWP("wp_x"));
    EXPECT_FALSE(m_system->NavEnableWP("wp_x"));
    EXPECT_FALSE(m_system->NavDisableWP(navWP_SOURCE));   // the searches' own
    EXPECT_FALSE(m_system->NavForceAutolinkWP("wp_x"));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_x", "main"));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_a", "nowhere"));
    EXPECT_FALSE(m_system->NavRemoveWPFromNS("wp_a", "nowhere"));
    EXPECT_FALSE(m_system->NavSysMarkStatic("nowhere", true));
    EXPECT_FALSE(m_system->NavSysRemove("nowhere"));
    EXPECT_FALSE(m_system->NavSysRemove("empty"));
    EXPECT_FALSE(m_system->NavSysRemove(navDELETED_NAME));
    EXPECT_FALSE(m_system->NavBlockObj("no_instance", ""));
    EXPECT_FALSE(m_system->NavUnBlockObj("no_instance", ""));
    EXPECT_FALSE(m_system->NavUnBlockPhysObj("", ""));

    // Without a navigation manager every command answers false.
    m_system->SetNavManager(nullptr);
    m_nav = nullptr;
    EXPECT_FALSE(m_system->NavLink("main", "wp_a", "wp_b", ""));
    EXPECT_FALSE(m_system->NavDisableWP("wp_a"));
    EXPECT_FALSE(m_system->NavRelinkWPToNS("wp_a", "side"));
    EXPECT_FALSE(m_system->NavSysMarkStatic("main", true));
    EXPECT_FALSE(m_system->NavSysRemove("main"));
}

TEST_F(AiNavCommands, BlockersHoldTheirKindsUntilBothUnblocks)
{
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* door = scene.CreateInstance(nullptr, nullptr);
    door->SetName("door");
    ASSERT_TRUE(m_system->NavBlockObj("door", "leaf"));
    EXPECT_EQ(m_nav->PendingBlockerCount(), 0);   // no entity: no obstacle of the navigation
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

TEST_F(AiNavCommands, ABlockedObjectMarksTheWaypointsUnderItUntilUnblocked)
{
    // Every waypoint of the fixture stands at the origin, inside the crate.
    objSCENE scene;
    objSetScene(&scene);
    objTEMPLATE* cube = CubeTemplate(scene);
    objINSTANCE* crate = scene.CreateInstance(cube, nullptr);
    crate->SetName("crate");
    entENTITY entity;
    entity.SetInstance(crate);
    ASSERT_TRUE(m_system->NavBlockObj("crate", ""));
    ASSERT_TRUE(m_system->NavBlockObj("crate", ""));
    EXPECT_EQ(m_nav->PendingBlockerCount(), 1);
    for (int i = 0; i < 3; ++i)
        m_system->Update();   // measured, then marked
    EXPECT_TRUE(Flags(m_a) & navNODE_BLOCKED_A);
    EXPECT_TRUE(Flags(m_c) & navNODE_BLOCKED_A);
    ASSERT_TRUE(m_system->NavUnBlockObj("crate", ""));
    m_system->Update();
    EXPECT_FALSE(Flags(m_a) & navNODE_BLOCKED_A);
    EXPECT_FALSE(Flags(m_c) & navNODE_BLOCKED_A);
    // An object whose description says "ai_waypoints_disable" keeps its
    // blocking when it is unblocked.
    crate->SetPropertyText(dsSTRING("marker ai_waypoints_disable"));
    ASSERT_TRUE(m_system->NavBlockObj("crate", ""));
    for (int i = 0; i < 3; ++i)
        m_system->Update();
    ASSERT_TRUE(Flags(m_a) & navNODE_BLOCKED_A);
    ASSERT_TRUE(m_system->NavUnBlockObj("crate", ""));
    for (int i = 0; i < 3; ++i)
        m_system->Update();
    EXPECT_TRUE(Flags(m_a) & navNODE_BLOCKED_A);
    entity.SetInstance(nullptr);
    objSetScene(nullptr);
}

// The first obstacle scan offers every entity of the level: those whose body
// set's rigid-body description says "notifyAIonMovement" block the waypoints
// under them; a body without it and an entity without a body (a character's
// box) block nothing.
TEST_F(AiNavCommands, TheFirstObstacleScanTakesTheBodiesThatTellTheAiOfTheirMoves)
{
    objSCENE scene;
    objSetScene(&scene);
    objTEMPLATE* cube = CubeTemplate(scene);
    navSYSTEM& main = System(m_main);
    std::vector<entENTITY*> entities;
    std::vector<int32_t> under;
    const auto place = [&](const char* name, float x, bool body, bool notify) {
        navNODE node{dsSTRING(dsStrFormat("under_%s", name).CStr())};
        node.flags = navNODE_ACTIVE;
        node.SetMatrixAtCenter({x, 0.0f, 0.0f});
        under.push_back(m_nav->AddWaypoint(node));
        main.AddNode(uint16_t(under.back()));
        entities.push_back(StartAt(scene, cube, name, x, body, notify));
    };
    place("crate", 10.0f, true, true);
    place("barrel", 20.0f, true, false);
    place("walker", 30.0f, false, false);
    main.UpdateBounds();
    iaMANAGER::Get().Flush();     // the walk sees the started entities
    m_nav->initialScanDone = 0;   // as a level's start leaves it
    EXPECT_TRUE(m_system->IsPhysicsBlocker(entities[0]->GetInstance()));
    EXPECT_FALSE(m_system->IsPhysicsBlocker(entities[1]->GetInstance()));
    EXPECT_FALSE(m_system->IsPhysicsBlocker(entities[2]->GetInstance()));
    for (int i = 0; i < 3; ++i)
        m_system->Update();   // scanned, measured, marked
    EXPECT_TRUE(Flags(under[0]) & navNODE_BLOCKED_A);
    EXPECT_FALSE(Flags(under[1]) & navNODE_BLOCKED_A);
    EXPECT_FALSE(Flags(under[2]) & navNODE_BLOCKED_A);
    EXPECT_EQ(m_nav->PendingBlockerCount(), 0);
    // Declared by a script, the body without the flag blocks too.
    ASSERT_TRUE(m_system->NavBlockObj("barrel", ""));
    for (int i = 0; i < 3; ++i)
        m_system->Update();
    EXPECT_TRUE(Flags(under[1]) & navNODE_BLOCKED_A);
    EXPECT_FALSE(Flags(under[2]) & navNODE_BLOCKED_A);
    for (entENTITY* entity : entities) {
        physAttachBodySet(entity->GetInstance(), nullptr);
        iaMANAGER::Get().RemoveObject(entity, nullptr);
    }
    iaMANAGER::Get().Purge();
    objSetScene(nullptr);
}

// The manager's messages while a level runs: an entity started then whose
// body tells the AI of its moves becomes an obstacle and is watched; while
// it moves its marks are gone, at rest it blocks where it stands, removed
// it blocks no more. Moving at 3 m/s or more it warns a unit in its way.
TEST_F(AiNavCommands, AnObstacleStartedWhileTheLevelRunsBlocksUntilItMovesOrGoes)
{
    objSCENE scene;
    objSetScene(&scene);
    navSYSTEM& main = System(m_main);
    navNODE node{dsSTRING("under_crate")};
    node.flags = navNODE_ACTIVE;
    node.SetMatrixAtCenter({10.0f, 0.0f, 0.0f});
    const int32_t under = m_nav->AddWaypoint(node);
    main.AddNode(uint16_t(under));
    main.UpdateBounds();
    m_system->StartLevel(true);
    m_nav->initialScanDone = 1;   // only the message makes it an obstacle
    entENTITY* crate = StartAt(scene, CubeTemplate(scene), "crate", 10.0f, true, true);
    objINSTANCE* instance = crate->GetInstance();
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i)
            m_system->Update();
        return (Flags(under) & navNODE_BLOCKED_A) != 0;
    };
    EXPECT_FALSE(settle());
    m_system->DefaultMessage(iaMSG_STARTED, 0, crate);
    EXPECT_EQ(m_system->WatchedCount(), 1);
    EXPECT_TRUE(settle());
    m_system->DefaultMessage(aiMSG_OBJECT_MOVING, 0, crate);
    EXPECT_FALSE(settle());
    m_system->DefaultMessage(aiMSG_OBJECT_AT_REST, 0, crate);
    EXPECT_TRUE(settle());
    m_system->DefaultMessage(iaMSG_REMOVING, reinterpret_cast<intptr_t>(crate), nullptr);
    EXPECT_FALSE(settle());

    // Thrown at a unit 5 m ahead at 4 m/s: the unit hears where it is.
    struct NOTING : aiPERCEPTION_NULL {
        using aiPERCEPTION_NULL::aiPERCEPTION_NULL;
        void FlyingObject(const m3dV& point) override { points.push_back(point); }
        std::vector<m3dV> points;
    };
    aiUNIT& unit = Unit();
    unit.GetState().position = {10.0f, 0.0f, 6.0f};
    auto* noting = new NOTING(&unit);
    unit.GetSubsystems().perc.Reset(noting);
    ASSERT_TRUE(m_system->RegisterUnit(&unit));
    m3dMATR identity;
    identity.SetIdentity();
    instance->FrameUpdate(0.25f, false, identity, identity, 0);
    m_system->Update();
    EXPECT_TRUE(noting->points.empty());   // still
    instance->SetPosition({10.0f, 0.0f, 1.0f});
    instance->FrameUpdate(0.25f, false, identity, identity, 0);
    m_system->Update();
    ASSERT_EQ(noting->points.size(), 1u);
    EXPECT_FLOAT_EQ(noting->points[0].z, 1.0f);
    m_system->UnregisterUnit(&unit);

    physAttachBodySet(instance, nullptr);
    iaMANAGER::Get().RemoveObject(crate, nullptr);
    iaMANAGER::Get().Purge();
    m_system->Update();
    EXPECT_EQ(m_system->WatchedCount(), 0);   // gone
    objSetScene(nullptr);
}

// An entity whose template carries navigation (its text, chunk 779) brings
// it when it is started while a level runs: its waypoints are merged in as
// "INSTANCE|NAME", bound to it. Before the level runs, for an instance
// whose description text holds "ai_waypoints_disable", and for text that
// is no navigation, nothing comes.
TEST_F(AiNavCommands, AnEntitySpawnedWhileTheLevelRunsBringsTheNavigationItsTemplateCarries)
{
    objSCENE scene;
    objSetScene(&scene);
    objTEMPLATE* carrying = scene.AllocTemplate();
    carrying->extraName =
        new dsSTRING("Navigation { WayPoints { array = [ { name = \"step\" ; pos = [0, 0, 1] } ] } }");
    objTEMPLATE* bad = scene.AllocTemplate();
    bad->extraName = new dsSTRING("Navigation { WayPoints { array = [ { name = ");
    const auto place = [&](objTEMPLATE* tpl, const char* name, const char* text, entENTITY& entity) {
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        instance->SetName(name);
        instance->SetPropertyText(dsSTRING(text));
        entity.SetInstance(instance);
    };
    entENTITY shelf, locked, broken;
    place(carrying, "shelf", "", shelf);
    place(carrying, "locked", "marker ai_waypoints_disable", locked);
    place(bad, "broken", "", broken);

    m_system->DefaultMessage(iaMSG_STARTED, 0, &shelf);   // no level runs yet
    EXPECT_EQ(m_nav->FindWaypoint("shelf|step"), -1);
    m_system->StartLevel(false);
    for (entENTITY* entity : {&shelf, &locked, &broken})
        m_system->DefaultMessage(iaMSG_STARTED, 0, entity);
    const int32_t step = m_nav->FindWaypoint("shelf|step");
    ASSERT_GE(step, 0);
    EXPECT_TRUE(m_nav->GetWaypointAt(step)->GetShape()->IsObjectBound());
    EXPECT_EQ(m_nav->FindWaypoint("locked|step"), -1);
    EXPECT_EQ(m_nav->FindWaypoint("broken|step"), -1);
    dsSTRING error;
    EXPECT_FALSE(m_nav->LoadEntityNavigation(&broken, &error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(m_nav->LoadEntityNavigation(nullptr, &error));   // nothing to bring
    for (entENTITY* entity : {&shelf, &locked, &broken})
        entity->SetInstance(nullptr);
    objSetScene(nullptr);
}

TEST_F(AiNavCommands, ABlockerGoneFromTheSceneBlocksNoLaterInstanceInItsSlot)
{
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* door = scene.CreateInstance(nullptr, nullptr);
    door->SetName("door");
    const int32_t slot = door->GetSlot();
    ASSERT_TRUE(m_system->NavBlockObj("door", "leaf"));
    scene.RemoveInstance(door);
    // The freed slot (and perhaps the freed memory) goes to another instance.
    objINSTANCE* crate = scene.CreateInstance(nullptr, nullptr);
    crate->SetName("crate");
    EXPECT_EQ(crate->GetSlot(), slot);
    EXPECT_FALSE(m_system->GetBlockers().Blocks(crate, 4));
    EXPECT_FALSE(m_system->GetBlockers().Blocks(crate, 12));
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
    EXPECT_EQ(first.navAgent->System(), &System(m_main));
    m_system->NavLink("main", "wp_a", "wp_b", "");

    EXPECT_TRUE(m_system->NavSysRemove("main"));
    for (aiUNIT* unit : {&first, &second}) {
        EXPECT_TRUE(unit->GetSubsystems().goal->IsAutoNavSys());
        EXPECT_STREQ(unit->GetNavSys().CStr(), "");
        // The agent reads the unit's choice: no system now.
        EXPECT_EQ(unit->navAgent->System(), nullptr);
    }
    EXPECT_STREQ(elsewhere.GetNavSys().CStr(), "side");
    ASSERT_NE(elsewhere.navAgent->System(), nullptr);
    EXPECT_STREQ(elsewhere.navAgent->System()->name.CStr(), "side");
    EXPECT_FALSE(Linked(m_a, m_b, m_main));
    EXPECT_STREQ(System(m_main).name.CStr(), navDELETED_NAME);
    EXPECT_TRUE(System(m_main).IsEmpty());
    // The name no longer leads to a system.
    EXPECT_EQ(m_nav->FindSystem("main"), -1);
    first.SetNavSys("main");
    EXPECT_TRUE(first.GetSubsystems().goal->IsAutoNavSys());
    first.SetNavSys(navDELETED_NAME);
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

TEST_F(AiNavCommands, TheGlobalFunctionsAreOnTheManagersClass)
{
    aiGLOBAL_DESC* desc = ai_test::ManagerDesc();
    ASSERT_NE(desc, nullptr);
    const sslCLASS_REF global = desc->GetClass();
    for (const char* name : {"NavLink", "NavSysPenalizeByDomain", "NavSysRemove", "SetPlayerAttackers", "AddEnemy",
                             "RemoveEnemy", "EnableMenuMode", "RegisterDeathSmtObject", "UnregisterDeathSmtObject",
                             "CountLiveInDomain", "EnableStrike", "DisableStrike"})
        EXPECT_GE(global.FindMember(dsSTRID(name)), 0) << name;
}

}   // namespace
