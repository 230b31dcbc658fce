// The AI unit as the path searches see it (its navigation agent as a
// navUNIT): the sight filter that leaves its own body out, the search of a
// path from where it stands (from its centre) past that body, its
// behaviours' edge uses suspended around a search in its current nav
// system only, and the world matrix of an object's physics body that places
// the object's waypoints.
#include <gtest/gtest.h>
#include <limits>

#include <memory>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_move_blocking.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_nav_agent_frame.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_major_ho.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_body_set.h"
#include "tests/ai/ai_test_support.h"
#include "tests/support/cdt_scene_fixture.h"
#include "tests/support/static_mesh_world.h"

namespace {

// Counts the suspend (B) and resume (C) signals the searches send and the
// stuck notices.
class SIGNAL_COUNT_STACK final : public base_stack {
public:
    using base_stack::base_stack;
    void ActiveSignalB() override { ++suspended; }
    void ActiveSignalC() override { ++resumed; }
    void NoticeStuck() override { ++stuck; }
    int32_t suspended = 0;
    int32_t resumed = 0;
    int32_t stuck = 0;
};

// Takes every push (and keeps nothing).
class ACCEPTING_STACK final : public bhvSTACK {
public:
    using bhvSTACK::bhvSTACK;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        (void)major;
        (void)name;
        kinds.push_back(params.kind);
        return true;
    }
    std::vector<int32_t> kinds;
};

// A unit cube at [5, 6] x [0, 1] x [0, 1] between a unit standing at
// x = 1 and the waypoints of nav system "ahead" at x = 10 and 12; an empty
// system "other". The AI system hosts a manager of the test's own.
class AiNavUnit : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        m_cube = Place(CubeTemplate({{0, 0, 0}}), m3dV{5, 0, 0});
        m_system = std::make_unique<aiSYSTEM>();
        auto manager = std::make_unique<navMANAGER>();
        m_nav = manager.get();
        m_nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system.get());
        navNODE node{dsSTRING("far")};
        node.SetMatrixAtCenter({10.0f, 0.25f, 0.5f});
        node.flags = navNODE_ACTIVE;
        m_far = m_nav->AddWaypoint(node);
        navNODE beyond{dsSTRING("beyond")};
        beyond.SetMatrixAtCenter({12.0f, 0.25f, 0.5f});
        beyond.flags = navNODE_ACTIVE;
        const int32_t beyondId = m_nav->AddWaypoint(beyond);
        // A free start joins only nodes with edges.
        m_nav->AddSystem("ahead")->AddTwoWayEdges(uint16_t(m_far), uint16_t(beyondId), nullptr, nullptr);
        m_nav->AddSystem("other");
        m_ahead = m_nav->FindSystem("ahead");
        m_other = m_nav->FindSystem("other");
    }
    void TearDown() override
    {
        for (std::unique_ptr<aiUNIT>& unit : m_units)
            unit->SetInstance(nullptr);
        m_units.clear();
        aiSetSystem(nullptr);
        m_system.reset();
        CurrentSceneFixture::TearDown();
    }
    // A unit at x = 1 in "ahead", its body the instance given.
    aiUNIT& Unit(objINSTANCE* body)
    {
        m_units.push_back(std::make_unique<aiUNIT>());
        aiUNIT& unit = *m_units.back();
        unit.InitSubsystems();
        unit.SetInstance(body);
        unit.GetState().position = {1.0f, 0.25f, 0.5f};
        unit.GetSubsystems().goal->SetNavSys(m_ahead);
        return unit;
    }

    // The local index of "far" in "ahead".
    int32_t FarLocal() const { return m_nav->GetSystemAt(m_ahead)->Graph().FindById(m_far); }

    std::unique_ptr<aiSYSTEM> m_system;
    navMANAGER* m_nav = nullptr;
    std::vector<std::unique_ptr<aiUNIT>> m_units;
    objINSTANCE* m_cube = nullptr;
    int32_t m_far = -1;
    int32_t m_ahead = -1;
    int32_t m_other = -1;
};

TEST_F(AiNavUnit, ItsSightAndItsPathsLeaveItsOwnBodyOut)
{
    aiUNIT& owner = Unit(m_cube);
    aiUNIT& stranger = Unit(nullptr);
    const navNODE& far = *m_nav->GetWaypointAt(m_far);
    const m3dV from = owner.GetPosition();
    EXPECT_TRUE(navRayClearForUnit(nullptr, far, from, owner.navAgent.get()));
    EXPECT_FALSE(navRayClearForUnit(nullptr, far, from, stranger.navAgent.get()));
    // The filter follows the unit's instance of the moment.
    owner.SetInstance(nullptr);
    EXPECT_FALSE(navRayClearForUnit(nullptr, far, from, owner.navAgent.get()));
    owner.SetInstance(m_cube);

    // The start where the unit stands joins the graph past its own body
    // only.
    navPATH path;
    EXPECT_TRUE(owner.navAgent->FindPathFromUnit(FarLocal(), path));
    EXPECT_FALSE(path.IsEmpty());
    EXPECT_FALSE(stranger.navAgent->FindPathFromUnit(FarLocal(), path));
    EXPECT_TRUE(path.IsEmpty());
}

// A unit's search starts at its centre, half a metre above where it stands,
// as a search from a waypoint does: standing just above a floor (0.15 below
// its feet) it joins the graph, where a start at its feet would sweep
// through the floor.
TEST_F(AiNavUnit, ASearchStartsAtTheUnitsCentreAboveTheFloor)
{
    Place(CubeTemplate({{0, 0, 0}}), m3dV{0.5f, -1.4f, 0.0f});
    aiUNIT& owner = Unit(m_cube);
    owner.GetState().position = {1.0f, -0.25f, 0.5f};
    owner.GetState().up = {0.0f, 1.0f, 0.0f};
    navPATH path;
    EXPECT_TRUE(owner.navAgent->FindPathFromUnit(FarLocal(), path));
    EXPECT_FALSE(path.IsEmpty());
}

// The behaviours' own searches are the unit's: the major hideout
// behaviour's approach walk plans its way past the unit's own body (a
// query of no one's would find the start cut off by it and fail the hold).
// Its route is the one point "far", 9 away: the step to it counts, so the
// walk is pushed.
TEST_F(AiNavUnit, ABehavioursSearchPlansPastTheUnitsOwnBody)
{
    aiUNIT& unit = Unit(m_cube);
    ACCEPTING_STACK stack(&unit);
    bhvMAJOR_HO hold(&unit);
    hold.kind = bhvMAJOR_HO_KIND;
    hold.id = 41;
    hold.SetStack(&stack);
    hold.SetName("hold");
    auto& params = static_cast<bhvHO_PARAMS&>(hold.GetDefaultParams());
    params.hideoutId = int16_t(m_far);
    hold.ApplyParams(params);
    ASSERT_TRUE(hold.Check());
    hold.OnLinkedFailed(7, bhvHO_KIND);
    EXPECT_TRUE(hold.Check());   // the one check skipped after a failure
    EXPECT_TRUE(hold.Check());   // the cover again, behind an approach
    EXPECT_TRUE(hold.IsOpen());
    EXPECT_EQ(stack.kinds, (std::vector<int32_t>{bhvHO_KIND, bhvHO_KIND, bhvPATH_KIND}));
}

TEST_F(AiNavUnit, ASearchInItsCurrentSystemSuspendsItsBehavioursEdgeUsesAround)
{
    aiUNIT& unit = Unit(m_cube);
    auto* stack = new SIGNAL_COUNT_STACK(&unit);
    unit.GetSubsystems().best = dsSHARED_PTR<base_stack>(stack);
    navPATH path;
    ASSERT_TRUE(unit.navAgent->FindPathFromUnit(FarLocal(), path));
    EXPECT_EQ(stack->suspended, 1);
    EXPECT_EQ(stack->resumed, 1);

    // A query of the unit's in a system that is not its own tells nothing.
    navQUERY query(unit.navAgent.get());
    query.targetNodeId = int16_t(m_far);
    query.FindPath(*m_nav->GetSystemAt(m_other), path);
    EXPECT_EQ(stack->suspended, 1);
    EXPECT_EQ(stack->resumed, 1);
}

TEST_F(AiNavUnit, AnObjectsWaypointsArePlacedByItsPhysicsBodyElseByItsInstance)
{
    objINSTANCE* crate = Place(CubeTemplate({{0, 0, 0}}), m3dV{20, 0, 0});
    crate->SetName("crate");
    entENTITY entity;
    entity.SetInstance(crate);
    m3dMATR matrix;
    EXPECT_FALSE(m_system->GetBodyMatrix(&entity, matrix));
    EXPECT_FALSE(m_system->GetBodyMatrix(nullptr, matrix));
    // The object's waypoint "top", 1 above its origin, merged in; its
    // centre.
    const auto loadTop = [&]() {
        const dsSTRING text("Navigation { WayPoints { array = [ { name = \"top\" ; pos = [0, 1, 0] } ] } }");
        dsSTRING error;
        EXPECT_TRUE(m_nav->LoadObjectWaypoints(&entity, dsVECTOR<uint8_t>(), text, dsSTRING(), false, &error))
            << error.CStr();
        const int32_t id = m_nav->FindWaypoint("crate|top");
        m3dV centre{0.0f, 0.0f, 0.0f};
        if (const navNODE* node = id >= 0 ? m_nav->GetWaypointAt(id) : nullptr)
            node->GetCenter(centre);
        return centre;
    };
    const m3dV byInstance = loadTop();
    EXPECT_NEAR(byInstance.x, 20.0f, 1e-4f);

    // A body in the physics world whose matrix stands 3 above the instance.
    auto* set = new physBODY_SET(crate, physRB_PARAMS{});
    auto* body = new physBODY(crate);
    set->Add(body);
    set->ChooseMainBody();
    physAttachBodySet(crate, set);
    // Until the physics world has filled its state it has no matrix of its
    // own (it would read the identity).
    EXPECT_FALSE(m_system->GetBodyMatrix(&entity, matrix));
    physMIRROR_STATE state = body->GetMirror()->Read();
    state.transform.SetIdentity();
    state.transform.SetTranslation(20.0f, 3.0f, 0.0f);
    state.flags |= physMIRROR_FILLED;
    body->GetMirror()->Write(state);
    ASSERT_TRUE(m_system->GetBodyMatrix(&entity, matrix));
    EXPECT_FLOAT_EQ(matrix.m[3][1], 3.0f);
    const m3dV byBody = loadTop();
    EXPECT_NEAR(byBody.x, byInstance.x, 1e-4f);
    EXPECT_NEAR(byBody.y - byInstance.y, 3.0f, 1e-4f);

    physAttachBodySet(crate, nullptr);   // deletes the set and its body
    entity.SetInstance(nullptr);
}

// The frame's reach test of the unit's movement target (its radius 0.3):
// straight, or across the unit's up axis for a point on the nav surface
// (a waypoint's centre stands above the floor the unit's feet are on), its
// height below 5 there.
TEST_F(AiNavUnit, TheFramesReachTestMeasuresStraightOrAcrossTheFloor)
{
    aiUNIT& unit = Unit(nullptr);
    aiNAV_AGENT& agent = *unit.navAgent;
    struct CASE {
        m3dV offset;
        bool surface;
        bool inReach;
    };
    const CASE cases[] = {
        {{0.0f, 0.5f, 0.0f}, true, true},    {{0.0f, 0.5f, 0.0f}, false, false}, {{0.29f, 0.0f, 0.0f}, false, true},
        {{0.31f, 0.0f, 0.0f}, false, false}, {{0.29f, 0.5f, 0.0f}, true, true},  {{0.0f, 0.5f, 0.31f}, true, false},
        {{0.2f, 4.9f, 0.0f}, true, true},    {{0.2f, -5.1f, 0.0f}, true, false},
    };
    for (const CASE& c : cases) {
        agent.SetMoveTarget(unit.GetPosition() + c.offset, 0.0f, c.surface);
        EXPECT_FLOAT_EQ(agent.ReachRadius(), navDEFAULT_REACH);
        agent.Update(true, 0.1f);
        EXPECT_EQ((unit.GetState().stateWord & aiSTATE_IN_REACH) != 0, c.inReach)
            << c.offset.x << " " << c.offset.y << " " << c.offset.z << " " << c.surface;
    }

    // The time in reach grows while it lasts and goes with the bit.
    agent.SetMoveTarget(unit.GetPosition(), 1.0f, false);
    agent.Update(true, 0.1f);
    agent.Update(false, 0.25f);
    EXPECT_NEAR(agent.InReachTime(), 0.35f, 1e-6f);
    EXPECT_FALSE(agent.MayMove());
    agent.SetMoveTarget(unit.GetPosition() + m3dV{2.0f, 0.0f, 0.0f}, 1.0f, false);
    agent.Update(true, 0.1f);
    EXPECT_EQ(unit.GetState().stateWord & aiSTATE_IN_REACH, 0u);
    EXPECT_EQ(agent.InReachTime(), 0.0f);
    agent.SetMoveTarget(unit.GetPosition(), 1.0f, false);
    agent.Update(true, 0.1f);
    agent.ClearMoveTarget();
    agent.Update(true, 0.1f);
    EXPECT_EQ(unit.GetState().stateWord & aiSTATE_IN_REACH, 0u);
}

// The stuck bit follows the movement's long block while the target is out
// of reach; the stack hears of a stuck unit at most every 2 s; a stuck bit
// the agent did not set is left to its setter.
TEST_F(AiNavUnit, AStuckUnitsStackHearsOfItAtMostEveryTwoSeconds)
{
    aiUNIT& unit = Unit(nullptr);
    auto* stack = new SIGNAL_COUNT_STACK(&unit);
    unit.GetSubsystems().best = dsSHARED_PTR<base_stack>(stack);
    aiNAV_AGENT& agent = *unit.navAgent;
    uint32_t& word = unit.GetState().stateWord;
    agent.SetMoveTarget(unit.GetPosition() + m3dV{5.0f, 0.0f, 0.0f}, 0.0f, true);
    unit.GetMovement().blocking.flags |= aiMOVE_BLOCKED_LONG;
    for (int frame = 0; frame < 50; ++frame) {   // 5 s
        agent.Update(true, 0.1f);
        EXPECT_TRUE(word & aiSTATE_STUCK);
        agent.Tick(0.1f);
    }
    EXPECT_EQ(stack->stuck, 3);   // at 0, 2 and 4 s

    // In reach the unit is not stuck, however blocked.
    agent.SetMoveTarget(unit.GetPosition(), 0.0f, true);
    agent.Update(true, 0.1f);
    EXPECT_EQ(word & aiSTATE_STUCK, 0u);
    agent.SetMoveTarget(unit.GetPosition() + m3dV{5.0f, 0.0f, 0.0f}, 0.0f, true);
    agent.Update(true, 0.1f);
    EXPECT_TRUE(word & aiSTATE_STUCK);
    unit.GetMovement().blocking.flags &= ~aiMOVE_BLOCKED_LONG;
    agent.Update(true, 0.1f);
    EXPECT_EQ(word & aiSTATE_STUCK, 0u);

    // The notice timer (set at 4 s) is still running.
    EXPECT_EQ(stack->stuck, 3);
    word |= aiSTATE_STUCK;   // as a body's own stuck test sets it
    agent.Tick(2.0f);
    agent.Update(true, 0.1f);
    EXPECT_TRUE(word & aiSTATE_STUCK);
    EXPECT_EQ(stack->stuck, 4);
}

// The wanted-motion flag goes with a wanted velocity that is not zero, over
// the ways whose length the step cannot scale: straight up (nothing across),
// too short across, a squared length that overflows, and NaN.
TEST_F(AiNavUnit, TheWantedMotionFlagIsSetExactlyWhenTheWantedVelocityIsNotZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        m3dV offset;
        bool wants;
    };
    const CASE cases[] = {
        {{5.0f, 3.0f, 0.0f}, true},   {{0.0f, 10.0f, 0.0f}, false}, {{1e-7f, 10.0f, 0.0f}, false},
        {{1e-5f, 10.0f, 0.0f}, true}, {{1e20f, 0.0f, 0.0f}, false}, {{3e19f, 0.0f, 3e19f}, false},
        {{1e18f, 0.0f, 0.0f}, true},  {{nan, 0.0f, 0.0f}, false},
    };
    for (const CASE& c : cases) {
        aiUNIT& unit = Unit(nullptr);
        aiNAV_AGENT& agent = *unit.navAgent;
        aiMOVE_BLOCKING& blocking = unit.GetMovement().blocking;
        agent.SetMoveTarget(unit.GetPosition() + c.offset, 0.0f, true);
        agent.Update(true, 0.1f);
        const bool flag = (blocking.flags & aiMOVE_WANTS) != 0;
        EXPECT_EQ(flag, c.wants) << c.offset.x << " " << c.offset.y;
        EXPECT_EQ(flag, blocking.wantedVelocity.LengthSq() > 0.0f) << c.offset.x << " " << c.offset.y;
    }
}

// A unit walked to a target out of reach wants to move toward it across its
// up axis; held to less than half that speed for more than 2 s it is stuck
// and its stack hears of it; one walking faster, one that may not move and
// one in reach are never stuck; without its target it wants no motion.
TEST_F(AiNavUnit, AUnitWalkedToATargetIsStuckWhenItMovesSlowerThanHalfItsWantedSpeed)
{
    struct CASE {
        float speed;
        bool mayMove;
        float targetDistance;
        bool stuck;
    };
    const CASE cases[] = {
        {0.0f, true, 5.0f, true},  {0.4f, true, 5.0f, true},   {0.6f, true, 5.0f, false},
        {1.5f, true, 5.0f, false}, {0.0f, false, 5.0f, false}, {0.0f, true, 0.0f, false},
    };
    for (const CASE& c : cases) {
        aiUNIT& unit = Unit(nullptr);
        auto* stack = new SIGNAL_COUNT_STACK(&unit);
        unit.GetSubsystems().best = dsSHARED_PTR<base_stack>(stack);
        aiNAV_AGENT& agent = *unit.navAgent;
        aiMOVE_BLOCKING& blocking = unit.GetMovement().blocking;
        const m3dV target = unit.GetPosition() + m3dV{c.targetDistance, 3.0f, 0.0f};
        agent.SetMoveTarget(target, 0.0f, true);
        for (int frame = 0; frame < 25; ++frame) {   // 2.5 s, as the frame runs them
            agent.Update(c.mayMove, 0.1f);
            blocking.actualVelocity = m3dV{c.speed, 0.0f, 0.0f};
            blocking.UpdateBlocked(0.1f);
            agent.Tick(0.1f);
        }
        agent.Update(c.mayMove, 0.1f);
        const bool wants = c.mayMove && c.targetDistance > 1.0f;
        EXPECT_EQ((blocking.flags & aiMOVE_WANTS) != 0, wants) << c.speed;
        if (wants) {
            // Along the floor toward the target, whatever its height.
            EXPECT_NEAR(blocking.wantedVelocity.x, aiMOVE_WANTED_SPEED, 1e-5f);
            EXPECT_NEAR(blocking.wantedVelocity.y, 0.0f, 1e-5f);
        } else {
            EXPECT_NEAR(blocking.wantedVelocity.Length(), 0.0f, 1e-6f);
        }
        EXPECT_EQ((unit.GetState().stateWord & aiSTATE_STUCK) != 0, c.stuck) << c.speed << " " << c.mayMove;
        EXPECT_EQ(stack->stuck, c.stuck ? 1 : 0) << c.speed;
        // Without a target it wants no motion.
        agent.ClearMoveTarget();
        EXPECT_EQ(blocking.flags & aiMOVE_WANTS, 0u);
        EXPECT_NEAR(blocking.wantedVelocity.Length(), 0.0f, 1e-6f);
    }
}

// The unit's count moves with its current system; entering one with the
// notice registers the system with the AI system; clearing it, or the
// unit's end, gives the count back.
TEST_F(AiNavUnit, TheUnitsCountFollowsItsSystemAndTheNoticeRegistersIt)
{
    const auto registered = [&](int32_t index) { return m_system->GetNavSystemsInUse().FindFrom(int16_t(index)) >= 0; };
    aiUNIT& unit = Unit(nullptr);
    aiNAV_AGENT& agent = *unit.navAgent;
    agent.SetSystem(m_other);
    EXPECT_EQ(m_system->NavSystemUsers(m_other), 1);
    EXPECT_FALSE(registered(m_other));
    EXPECT_EQ(unit.GetSubsystems().goal->NavSys(), m_other);
    agent.SetSystem(m_ahead, true);
    agent.SetSystem(m_ahead, true);
    EXPECT_EQ(m_system->NavSystemUsers(m_other), 0);
    EXPECT_EQ(m_system->NavSystemUsers(m_ahead), 1);
    EXPECT_TRUE(registered(m_ahead));
    EXPECT_EQ(agent.System(), m_nav->GetSystemAt(m_ahead));

    aiUNIT& second = Unit(nullptr);
    second.navAgent->SetSystem(m_ahead);
    EXPECT_EQ(m_system->NavSystemUsers(m_ahead), 2);
    agent.ClearSystem();
    EXPECT_EQ(m_system->NavSystemUsers(m_ahead), 1);
    EXPECT_EQ(agent.System(), nullptr);
    EXPECT_TRUE(unit.GetSubsystems().goal->IsAutoNavSys());
    agent.ClearSystem();
    EXPECT_EQ(m_system->NavSystemUsers(m_ahead), 1);
    second.SetInstance(nullptr);
    m_units.pop_back();
    EXPECT_EQ(m_system->NavSystemUsers(m_ahead), 0);
}

// The entries of the current system's graph, whether a query from the unit
// reaches a node, and its line of sight past the cube.
TEST_F(AiNavUnit, TheEntryNodeAndSightQueriesAnswerForTheCurrentSystem)
{
    aiUNIT& owner = Unit(m_cube);
    aiUNIT& stranger = Unit(nullptr);
    aiNAV_AGENT& agent = *owner.navAgent;
    const navSYSTEM& ahead = *m_nav->GetSystemAt(m_ahead);
    for (int draw = 0; draw < 20; ++draw) {
        const int32_t index = agent.RandomEntryIndex();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, ahead.Graph().RealCount());
        EXPECT_EQ(agent.EntryNodeId(index), ahead.Graph().IdAt(index));
    }
    EXPECT_EQ(agent.EntryNodeId(0), m_far);
    EXPECT_EQ(agent.EntryNodeId(ahead.Graph().RealCount()), -1);
    EXPECT_EQ(agent.EntryNodeId(-1), -1);

    // Past its own body only the owner reaches "far".
    EXPECT_TRUE(agent.ReachesNode(m_far));
    EXPECT_FALSE(stranger.navAgent->ReachesNode(m_far));
    EXPECT_FALSE(agent.ReachesNode(-1));

    // The cube stands between the unit and "far".
    const m3dV far = {10.0f, 0.25f, 0.5f};
    EXPECT_TRUE(agent.HasLineOfSight(far));
    EXPECT_FALSE(stranger.navAgent->HasLineOfSight(far));
    EXPECT_TRUE(stranger.navAgent->HasLineOfSight({3.0f, 0.25f, 0.5f}));
    // Within 0.55 the point is seen whatever stands there.
    stranger.GetState().position = {4.7f, 0.25f, 0.5f};
    EXPECT_TRUE(stranger.navAgent->HasLineOfSight({5.2f, 0.25f, 0.5f}));
    stranger.GetState().position = {4.0f, 0.25f, 0.5f};
    EXPECT_FALSE(stranger.navAgent->HasLineOfSight({5.5f, 0.25f, 0.5f}));
    m3dV point;
    EXPECT_FALSE(stranger.navAgent->FindGroupPoint(point));   // no group

    // In an empty system there are no entries; without one no answers.
    agent.SetSystem(m_other);
    EXPECT_EQ(agent.RandomEntryIndex(), -1);
    agent.ClearSystem();
    EXPECT_EQ(agent.RandomEntryIndex(), -1);
    EXPECT_EQ(agent.EntryNodeId(0), -1);
    EXPECT_FALSE(agent.ReachesNode(m_far));
}

// A waypoint's position is on its floor, its centre half a metre above: a
// unit standing on that floor at the point just ahead of the waypoint (0.75
// along its forward axis) reaches it at once; from farther off the sweep at
// waist height answers, here a block of the physics world in the way. (The
// near unit's sweep would meet the block too: it passes by nearness alone.)
TEST(AiUnitReach, AUnitStandingAheadOfAWaypointOnItsFloorReachesItWithoutASweep)
{
    ai_test::SCENE scene;
    scene.AddStatic(ai_test::Cube("block", {5.5f, 0.5f, 0.5f}, 0.5f));
    phystest::STEPPED_SWEEP_WORLD world;   // a physics world that sweeps
    objSetPhysWorld(&world);
    aiSYSTEM system;
    auto manager = std::make_unique<navMANAGER>();
    navMANAGER* nav = manager.get();
    nav->Reset();
    system.SetNavManager(std::move(manager));
    aiSetSystem(&system);
    navNODE ledge{dsSTRING("ledge")};
    ledge.SetMatrixAtCenter({4.85f, 0.0f, -0.25f});   // its floor at height -0.5
    ledge.flags = navNODE_ACTIVE;
    nav->AddWaypoint(ledge);
    {
        aiUNIT unit;
        unit.InitSubsystems();
        unit.GetState().position = {4.6f, -0.5f, 0.5f};
        EXPECT_TRUE(unit.IsObjectReachable("ledge"));
        unit.GetState().position = {3.0f, -0.5f, 0.5f};
        EXPECT_FALSE(unit.IsObjectReachable("ledge"));
    }
    aiSetSystem(nullptr);
    objSetPhysWorld(nullptr);
}

// A unit's level start makes it an agent of the target registry: the agent
// slot holds its record, and the level end gives that hold back, so that
// nothing of the unit is left held.
TEST_F(AiNavUnit, AUnitsLevelStartMakesItAnAgentWhoseHoldTheLevelEndGivesBack)
{
    aiUNIT& unit = Unit(nullptr);
    aiTARGET_REGISTRY& targets = m_system->GetTargets();
    unit.OnLevelStarted();
    unit.OnLevelStarted();
    ASSERT_TRUE(targets.HasAgent(&unit));
    const int32_t at = targets.Find(&unit);
    ASSERT_GE(at, 0);
    EXPECT_EQ(targets.GetEntries()[at].count, 1);
    targets.Reset();
    EXPECT_FALSE(targets.HasAgent(&unit));
    EXPECT_EQ(targets.Find(&unit), -1);
}

}   // namespace
