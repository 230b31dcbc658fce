// The path behaviour and the major path: walking waypoints in order, loops,
// the end, a removed waypoint, the waits it pushes by kind (penalty, stuck,
// shoot-allow), the "WALK" descriptor, and the major path's push under its
// name with the link that fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cover_request.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"
#include "engine/aibhv/ai_bhv_ho_path.h"
#include "engine/aibhv/ai_bhv_major_path.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_roam.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_state_support.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"
#include "tests/nav/nav_test_support.h"

namespace {

// The log of the test's units and waits.
std::vector<std::string> gPathLog;

// A wait the factory makes for kind 12: it keeps what it was pushed with
// and finishes after `gWaitFrames` updates (never when negative).
int gWaitFrames = -1;
bool gMakeWaits = true;

class PATH_TEST_WAIT : public bhvBASE {
public:
    explicit PATH_TEST_WAIT(aiUNIT* unit) : bhvBASE(unit) {}
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvBASE::ApplyParams(params);
        if (const auto* wait = dynamic_cast<const bhvWAIT_PARAMS*>(&params))
            order = wait->order;
        if (const auto* smart = dynamic_cast<const bhvMAJOR_SMART_PARAMS*>(&params)) {
            gPathLog.push_back(std::string("smart ") + smart->smtName.CStr() + " " + smart->typeSpeed.GetStr());
            return;
        }
        if (const auto* move = dynamic_cast<const bhvHO_SPEC_MOVE_PARAMS*>(&params)) {
            gPathLog.push_back("special move " + std::to_string(move->moveKind) + " from " +
                               std::to_string(move->startNode) + " to " + std::to_string(move->targetNode));
            return;
        }
        if (const auto* stretch = dynamic_cast<const bhvHO_PATH_PARAMS*>(&params)) {
            hideoutIds = stretch->hideoutIds;
            gPathLog.push_back(std::string("hideout path ") + GetName());
            return;
        }
        gPathLog.push_back(std::string("wait ") + GetName());
    }
    void Update() override
    {
        if (gWaitFrames >= 0 && ++updates >= gWaitFrames)
            Finish();
    }
    bhvWAIT_ORDER order;
    dsVECTOR<int32_t> hideoutIds;
    int updates = 0;
};

// A wait the stack refuses: it fails as it is made.
class PATH_REFUSED_WAIT : public bhvBASE {
public:
    using bhvBASE::bhvBASE;
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvBASE::ApplyParams(params);
        Fail();
    }
};

bhvBASE* MakePathTestWait(int32_t kind, aiUNIT* unit)
{
    if (kind != bhvSNS_KIND && kind != bhvHO_PATH_KIND && kind != bhvMAJOR_SMART && kind != bhvHO_SPEC_MOVE_KIND)
        return nullptr;
    if (!gMakeWaits)
        return kind != bhvHO_PATH_KIND ? new PATH_REFUSED_WAIT(unit) : nullptr;
    return new PATH_TEST_WAIT(unit);
}

class PATH_UNIT : public cover_test::COVER_UNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        std::string line = name;
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            line += " " + std::string(text.CStr());
        gPathLog.push_back(line);
    }
};

// A hideout agent of a unit in cover.
class IN_COVER_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    bool IsInHideout() const override { return true; }
};

// A hideout agent whose hideouts' shoot points lie 1 m along z of the
// waypoint's centre.
class PLACING_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    void PlacePoint(m3dV& out, const navNODE* node, int32_t mode) const override
    {
        if (node && mode == 1) {
            node->GetCenter(out);
            out.z += 1.0f;
        }
    }
};

// A cover request whose answers the test sets.
class TEST_COVER_REQUEST : public aiCOVER_REQUEST {
public:
    bool WantsOutOfCover() const override { return wantsOut; }
    bool IsBusy() const override { return busy; }
    m3dV CoverPosition() const override { return position; }
    m3dV CoverDirection() const override { return direction; }
    int32_t CoverSide() const override { return side; }
    bool IsStanding() const override { return standing; }
    bool wantsOut = true;
    bool busy = false;
    m3dV position = {-5.0f, 0.0f, 0.0f};
    m3dV direction = {1.0f, 0.0f, 0.0f};
    int32_t side = aiCOVER_SIDE_NONE;
    bool standing = false;
};

float gPenalty = -1.0f;
// The waypoint whose hideout is dangerous (penalty 61); empty: none.
std::string gDangerous;
float PathTestPenalty(aiUNIT& unit, const navNODE& node)
{
    (void)unit;
    return !gDangerous.empty() && gDangerous == node.GetName().CStr() ? 61.0f : gPenalty;
}

// A walking move with its three body events, whatever the path and type.
aiMOVE_RECORD PathTestWalkMove(aiUNIT& unit, const navPATH& path, dsSTRID type, int32_t start)
{
    (void)unit, (void)path, (void)start;
    aiMOVE_RECORD move;
    move.name = type;
    move.hasEvents = true;
    move.startEvent = dsSTRID("walk_on");
    move.moveEvent = dsSTRID("walk");
    move.endEvent = dsSTRID("walk_off");
    return move;
}

class AiBhvPath : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_manager.Reset();
        m_host.manager = &m_manager;
        navSetAiHost(&m_host);
        gPathLog.clear();
        gWaitFrames = -1;
        gMakeWaits = true;
        gPenalty = -1.0f;
        gDangerous.clear();
        bhvSetGameFactory(&MakePathTestWait);
        bhvPATH_SERVICES services = {};
        services.hideoutPenalty = &PathTestPenalty;
        bhvSetPathServices(services);
        m_unit = std::make_unique<PATH_UNIT>();
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        for (int i = 0; i < 4; ++i) {
            const std::string name = "w" + std::to_string(i);
            m_ids.push_back(Waypoint(name.c_str(), {float(4 * i), 0.0f, 0.0f}));
        }
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        m_stack.reset();
        m_unit.reset();
        bhvSetPathServices(bhvPATH_SERVICES{});
        bhvSetGameFactory(nullptr);
        navSetAiHost(nullptr);
        gPathLog.clear();
        IaActorTest::TearDown();
    }
    int32_t Waypoint(const char* name, const m3dV& centre)
    {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(centre);
        node.flags = navNODE_ACTIVE;
        return m_manager.AddWaypoint(node);
    }
    // Path parameters over the waypoints of the indices.
    bhvPATH_PARAMS Params(std::initializer_list<int> indices, bool loop = false)
    {
        bhvPATH_PARAMS params;
        for (int i : indices)
            params.path.AppendFromNode(*m_manager.GetWaypointAt(m_ids[size_t(i)]), int16_t(m_ids[size_t(i)]), 0, -1, -1,
                                       -1);
        params.loop = loop;
        return params;
    }
    void Frame(float dt = 0.1f)
    {
        m_stack->Update();
        m_stack->UpdateLate();
        m_stack->TickAll(dt);
    }
    bhvPATH* Path() const
    {
        for (int32_t i = m_stack->EntryCount() - 1; i >= 0; --i)
            if (auto* path = dynamic_cast<bhvPATH*>(m_stack->Entry(i)))
                return path;
        return nullptr;
    }
    PATH_TEST_WAIT* Wait() const
    {
        return m_stack->EntryCount() ? dynamic_cast<PATH_TEST_WAIT*>(m_stack->Entry(m_stack->EntryCount() - 1))
                                     : nullptr;
    }
    // The unit steps onto the path's current target.
    void Arrive()
    {
        if (bhvPATH* path = Path())
            m_unit->SetPosition(path->Target());
    }
    // Up to ten frames of walking, the unit arriving at each target: the
    // waypoint ids it walked to, then one frame more.
    std::vector<int32_t> WalkNodeIds()
    {
        std::vector<int32_t> visited;
        for (int step = 0; step < 10 && Path(); ++step) {
            Frame();
            if (Path())
                visited.push_back(Path()->Path().NodeIdAt(Path()->CurrentIndex()));
            Arrive();
        }
        Frame();
        return visited;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(gPathLog);
        return taken;
    }

    navMANAGER m_manager;
    nav_test::HOST m_host;
    std::vector<int32_t> m_ids;
    std::unique_ptr<PATH_UNIT> m_unit;
    std::unique_ptr<cover_test::HOOK_STACK> m_stack;
};

TEST_F(AiBhvPath, TheUnitWalksTheWaypointsInOrderAndFinishesAtTheLast)
{
    bhvPATH_PARAMS params = Params({0, 1, 2});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    ASSERT_NE(Path(), nullptr);
    std::vector<int> visited;
    for (int step = 0; step < 20 && Path(); ++step) {
        visited.push_back(Path()->CurrentIndex());
        Arrive();
        Frame();
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
}

// A waypoint's centre stands half a metre above the floor the unit's feet
// are on: a unit standing under it has reached it and walks on (its agent
// measures the reach across the floor).
TEST_F(AiBhvPath, AUnitStandingUnderAWaypointsCentreHasReachedItAndWalksOn)
{
    bhvPATH_PARAMS params = Params({0, 1, 2});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    std::vector<int> visited;
    for (int step = 0; step < 20 && Path(); ++step) {
        visited.push_back(Path()->CurrentIndex());
        m_unit->SetPosition(Path()->Target() - m3dV{0.0f, 0.5f, 0.0f});
        Frame();
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
}

// With the path optimised, a unit that already stands where the waypoint
// after the current one is passes the current one in the next frame,
// without walking it. The waypoints stand on the floor the unit's feet are
// on (their centres half a metre up) and the body is the guard's, of radius
// 0.5: the check measures across the floor.
TEST_F(AiBhvPath, AUnitStandingUnderTheWaypointAfterTheCurrentPassesTheCurrentWithoutWalkingIt)
{
    m_unit->body->radius = 0.5f;
    const int32_t here = Waypoint("floor_here", {20.0f, 0.5f, 0.0f});
    const int32_t away = Waypoint("floor_away", {24.0f, 0.5f, 0.0f});
    const int32_t again = Waypoint("floor_again", {20.1f, 0.5f, 0.0f});
    const int32_t last = Waypoint("floor_last", {28.0f, 0.5f, 0.0f});
    bhvPATH_PARAMS params;
    for (const int32_t id : {here, away, again, last})
        params.path.AppendFromNode(*m_manager.GetWaypointAt(id), int16_t(id), 0, -1, -1, -1);
    m_unit->SetPosition({20.0f, 0.0f, 0.0f});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    std::vector<int> seen;
    for (int frame = 0; frame < 10 && Path(); ++frame) {
        Frame();
        if (Path() && (seen.empty() || seen.back() != Path()->CurrentIndex()))
            seen.push_back(Path()->CurrentIndex());
    }
    // Standing still, the unit has passed "floor_away" and "floor_again"
    // and walks to the last waypoint (it never waits on "floor_away").
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(AiBhvPath, OneWaypointLoopsForeverAndWithoutLoopEndsOnArrival)
{
    bhvPATH_PARAMS looped = Params({1}, true);
    ASSERT_TRUE(m_stack->PushByParams(looped, true, "loop"));
    Frame();
    for (int step = 0; step < 50; ++step) {
        ASSERT_NE(Path(), nullptr) << step;
        EXPECT_EQ(Path()->CurrentIndex(), 0);
        Arrive();
        Frame();
    }
    EXPECT_TRUE(Take().empty());
    m_stack->ForcedClear();
    Take();
    m_unit->SetPosition({-5.0f, 0.0f, 0.0f});

    bhvPATH_PARAMS once = Params({1});
    ASSERT_TRUE(m_stack->PushByParams(once, true, "once"));
    Frame();
    Frame();
    ASSERT_NE(Path(), nullptr);   // not there yet
    Arrive();
    Frame();
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd once", "OnBhvEndSuccess once"}));
}

TEST_F(AiBhvPath, AWayTurningByTheBigTurnAngleMarksTheWaypointAndShotsNearItAreNearTheTarget)
{
    // w1 at (4, 0, 0); "corner" at (4, 0, 4) turns the way by 90 degrees
    // there, w2 goes on straight.
    m_ids.push_back(Waypoint("corner", {4.0f, 0.0f, 4.0f}));
    struct CASE {
        float bigTurnCos;   // the unit's "pathAngleBigTurn" as a cosine; -1: none
        int next;           // the waypoint after w1
        bool marked;
    };
    const CASE cases[] = {{0.5f, 4, true}, {0.5f, 2, false}, {-1.0f, 4, false}};
    for (const CASE& c : cases) {
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->modifiers.pathAngleBigTurn = c.bigTurnCos;
        m_unit->SetDesc(desc.Get());
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        bhvPATH_PARAMS params = Params({0, 1, c.next});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        Arrive();
        Frame();
        ASSERT_NE(Path(), nullptr);
        ASSERT_EQ(Path()->CurrentIndex(), 1);
        EXPECT_EQ(Path()->TurnMark(), c.marked) << c.bigTurnCos << " " << c.next;
        // 1.5 before the marked waypoint a shot is near the target, 3.0 not.
        for (float before : {1.5f, 3.0f}) {
            m_unit->SetPosition(Path()->Target() - m3dV{before, 0.0f, 0.0f});
            aiSHOOT_REQUEST request;
            Path()->FillShootRequest(request);
            EXPECT_EQ(request.nearTarget, c.marked && before < 2.0f) << c.next << " " << before;
        }
        m_stack->ForcedClear();
        Take();
    }
    m_unit->SetDesc(nullptr);
}

TEST_F(AiBhvPath, AWaypointRemovedOnTheWayFailsThePath)
{
    bhvPATH_PARAMS params = Params({0, 1, 2});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    m_manager.GetWaypointAt(m_ids[1])->flags |= navNODE_DELETED;
    Arrive();
    Frame();
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndFailed patrol"}));

    bhvPATH_PARAMS empty;
    EXPECT_FALSE(m_stack->PushByParams(empty, true, "empty"));
}

TEST_F(AiBhvPath, ABlockedWaypointAheadIsWalkedRoundOverTheNavSystem)
{
    // w0 - w1 - w2, and w0 - w3 - w2 round it.
    navSYSTEM* system = m_manager.AddSystem("round");
    for (int32_t id : m_ids)
        system->AddNode(uint16_t(id));
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[1]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[1]), uint16_t(m_ids[2]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[3]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[3]), uint16_t(m_ids[2]), nullptr, nullptr);
    m_unit->navAgent->SetSystem(m_manager.FindSystem(system->name.CStr()));
    bhvPATH_PARAMS params = Params({0, 1, 2});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    Arrive();
    Frame();
    ASSERT_EQ(Path()->CurrentIndex(), 1);
    m_manager.GetWaypointAt(m_ids[1])->flags |= navNODE_TEMP_BLOCKED;
    const std::vector<int32_t> visited = WalkNodeIds();
    ASSERT_GE(visited.size(), 2u);
    EXPECT_EQ(visited[0], m_ids[3]);
    EXPECT_EQ(visited.back(), m_ids[2]);
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
    m_unit->navAgent->SetSystem(-1);
}

// Roam's and chase's default services: the route to a node is the query
// over the unit's nav system from where it stands (none to a node outside
// the system), and a route is walked by a path over its waypoints, each
// carrying the path value.
TEST_F(AiBhvPath, TheWanderRouteRunsOverTheNavSystemAndIsWalkedByAPath)
{
    navSYSTEM* system = m_manager.AddSystem("chain");
    for (size_t i = 0; i < 3; ++i)
        system->AddNode(uint16_t(m_ids[i]));
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[1]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[1]), uint16_t(m_ids[2]), nullptr, nullptr);
    const bhvWANDER_SERVICES& wander = bhvGetWanderServices();
    dsVECTOR<uint16_t> route;
    EXPECT_FALSE(wander.routeTo(*m_unit, uint16_t(m_ids[2]), route));   // no system yet
    m_unit->navAgent->SetSystem(m_manager.FindSystem(system->name.CStr()));
    m_unit->SetPosition({0.5f, 0.0f, 0.0f});
    ASSERT_TRUE(wander.routeTo(*m_unit, uint16_t(m_ids[2]), route));
    ASSERT_GE(route.Count(), 2);
    EXPECT_EQ(route[route.Count() - 1], uint16_t(m_ids[2]));
    EXPECT_NE(std::find(route.begin(), route.end(), uint16_t(m_ids[1])), route.end());
    dsVECTOR<uint16_t> outside;
    EXPECT_FALSE(wander.routeTo(*m_unit, uint16_t(m_ids[3]), outside));

    ASSERT_TRUE(wander.pushPath(*m_stack, route, bhvWANDER_PATH_VALUE, true));
    bhvPATH* path = Path();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsMajor());
    // The path may drop the waypoint the unit already stands at.
    const navPATH& walked = path->Path();
    ASSERT_GE(walked.Count(), 2);
    EXPECT_EQ(walked.NodeIdAt(walked.Count() - 1), m_ids[2]);
    for (int32_t i = 0; i < walked.Count(); ++i) {
        EXPECT_NE(std::find(route.begin(), route.end(), uint16_t(walked.NodeIdAt(i))), route.end());
        EXPECT_NEAR(walked.ValueAt(i), bhvWANDER_PATH_VALUE, 1e-6f);
    }
    EXPECT_FALSE(wander.pushPath(*m_stack, dsVECTOR<uint16_t>(), bhvWANDER_PATH_VALUE, true));
    m_unit->navAgent->SetSystem(-1);
}

TEST_F(AiBhvPath, APathOverTheNavSystemsIsPlannedThroughItsLinksOrFails)
{
    navSYSTEM* system = m_manager.AddSystem("line");
    for (int32_t id : m_ids)
        system->AddNode(uint16_t(id));
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[1]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[1]), uint16_t(m_ids[2]), nullptr, nullptr);
    bhvPATH_PARAMS params = Params({0, 2});
    params.useNavSystems = true;
    // In no nav system the path is walked as given.
    ASSERT_TRUE(m_stack->PushByParams(params, true, "given"));
    EXPECT_EQ(Path()->Path().Count(), 2);
    m_stack->ForcedClear();
    Take();

    m_unit->navAgent->SetSystem(m_manager.FindSystem(system->name.CStr()));
    ASSERT_TRUE(m_stack->PushByParams(params, true, "planned"));
    ASSERT_EQ(Path()->Path().Count(), 3);
    EXPECT_EQ(Path()->Path().NodeIdAt(1), m_ids[1]);
    EXPECT_EQ(Path()->Path().NodeIdAt(2), m_ids[2]);
    m_stack->ForcedClear();
    Take();

    // w3 is linked to nothing: no route, the path fails.
    bhvPATH_PARAMS lone = Params({0, 3});
    lone.useNavSystems = true;
    EXPECT_FALSE(m_stack->PushByParams(lone, true, "lone"));
    m_unit->navAgent->SetSystem(-1);
}

// A transition path's crossing carries the next nav system (its point's
// and its own edge data's): the unit enters it when it reaches the
// crossing, not before. A point of another system that is no crossing, or
// of no system, changes nothing.
TEST_F(AiBhvPath, TheWalkEntersTheNextNavSystemAtTheCrossing)
{
    navSYSTEM* near = m_manager.AddSystem("near");
    navSYSTEM* far = m_manager.AddSystem("far");
    navSYSTEM* other = m_manager.AddSystem("other");
    bhvPATH_PARAMS params = Params({0, 1, 2, 3});
    params.path.At(0).nsId = other->id;
    navEDGE_DATA crossing;
    crossing.objIndex = far->id;
    params.path.At(1).nsId = far->id;
    params.path.At(1).SetEdgeData(&crossing);
    params.path.At(2).SetEdgeData(&crossing);   // no system: no crossing
    m_unit->navAgent->SetSystem(near->id);
    ASSERT_TRUE(m_stack->PushByParams(params, true, "cross"));
    Frame();
    std::vector<std::string> systems;
    for (int step = 0; step < 20 && Path(); ++step) {
        const navSYSTEM* in = m_unit->navAgent->System();
        systems.push_back(in ? in->name.CStr() : "-");
        Arrive();
        Frame();
    }
    EXPECT_EQ(systems, (std::vector<std::string>{"near", "near", "far", "far"}));
    EXPECT_EQ(m_unit->navAgent->System(), far);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd cross", "OnBhvEndSuccess cross"}));
    m_unit->navAgent->SetSystem(-1);
}

TEST_F(AiBhvPath, ADangerousHideoutMakesTheUnitWaitThereUntilItIsClear)
{
    gPenalty = 61.0f;
    m_unit->GetState().pathWord |= aiPATH_PENALTY_FILTER;
    m_unit->hoAgent = std::make_unique<PLACING_AGENT>(m_unit.get());
    bhvPATH_PARAMS params = Params({0, 1});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"wait @Wait_Penalty_Check@"}));
    // The wait took over the top: the stack heard where the path stood.
    const auto* stood = dynamic_cast<const bhvHO_REQUEST*>(m_stack->FindPendingRequest(bhvREQUEST_HIDEOUT));
    ASSERT_NE(stood, nullptr);
    EXPECT_EQ(stood->hideoutId, m_ids[0]);
    Frame();
    PATH_TEST_WAIT* wait = Wait();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->order.end, bhvWAIT_END_PENALTY);
    EXPECT_TRUE(wait->order.useStandPoint);
    m3dV centre = {0.0f, 0.0f, 0.0f};
    m_manager.GetWaypointAt(m_ids[0])->GetCenter(centre);
    EXPECT_TRUE(nav_test::SameV(wait->order.standPoint, centre + m3dV{0.0f, 0.0f, 1.0f}));   // the shoot point
    EXPECT_EQ(Path()->CurrentIndex(), 0);

    // The wait ends (the penalty is 50 now): the same waypoint is planned
    // again and this time walked to.
    gPenalty = 50.0f;
    wait->Finish();
    Frame();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"OnBhvEnd @Wait_Penalty_Check@", "OnBhvEndSuccess @Wait_Penalty_Check@"}));
    ASSERT_EQ(Wait(), nullptr);
    EXPECT_EQ(Path()->CurrentIndex(), 0);
    Arrive();
    Frame();
    EXPECT_EQ(Path()->CurrentIndex(), 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(AiBhvPath, WithoutThePenaltyFilterHideoutsOnThePathAreWalkedAsWaypoints)
{
    gPenalty = 61.0f;
    m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
    struct CASE {
        uint32_t pathWord;
        int32_t filter;   // the parameters'
    };
    // No filter asked for; the parameters' penalty filter overruled by the
    // path word's "never".
    const CASE cases[] = {{0, bhvPATH_FILTER_NEVER},
                          {aiPATH_NO_FILTER | aiPATH_PENALTY_FILTER, bhvPATH_FILTER_PENALTY}};
    for (const CASE& c : cases) {
        m_unit->GetState().pathWord = c.pathWord;
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        bhvPATH_PARAMS params = Params({0, 1, 2});
        params.filter = c.filter;
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        for (int step = 0; step < 10 && Path(); ++step) {
            Frame();
            Arrive();
        }
        Frame();
        EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"})) << c.pathWord;
    }
    m_unit->GetState().pathWord = 0;
}

TEST_F(AiBhvPath, AStretchOfHideoutsFromCoverGoesToAHideoutPathAndThePathGoesOnAfterIt)
{
    gPenalty = 0.0f;   // every waypoint a hideout, none dangerous
    m_unit->GetState().pathWord |= aiPATH_PENALTY_FILTER;
    m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
    bhvPATH_PARAMS params = Params({0, 1, 2, 3});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"hideout path no script"}));
    Frame();
    PATH_TEST_WAIT* stretch = Wait();
    ASSERT_NE(stretch, nullptr);
    ASSERT_EQ(stretch->hideoutIds.Count(), 4);
    EXPECT_EQ(stretch->hideoutIds[0], m_ids[0]);
    EXPECT_EQ(stretch->hideoutIds[3], m_ids[3]);
    EXPECT_EQ(Path()->CurrentIndex(), 3);

    // The hideout path ends with the path done: nothing is left to walk.
    m_unit->GetState().aimWord |= aiAIMWORD_REPLAN;
    stretch->Finish();
    Frame();
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));

    // Out of cover the hideouts are walked to one by one.
    m_unit->hoAgent = std::make_unique<aiHO_AGENT>(m_unit.get());
    bhvPATH_PARAMS walked = Params({0, 1});
    ASSERT_TRUE(m_stack->PushByParams(walked, true, "walked"));
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Path()->CurrentIndex(), 0);
}

// The unit in cover at (-5, 0, 0), the path's first waypoint 5 m along x.
TEST_F(AiBhvPath, APathStartedInCoverLeavesItByTheExitItsCoverRequestChooses)
{
    struct CASE {
        const char* name;
        m3dV direction;   // out of the cover
        int32_t side;
        bool standing;
        bool busy;
        const char* event;   // the exit event; empty for none
        bool exits;          // the exit runs before the walk
    } const cases[] = {
        {"along, right, standing", {1.0f, 0.0f, 0.0f}, aiCOVER_SIDE_RIGHT, true, false, "ho_exit_right_stay", true},
        {"along, right, sitting", {1.0f, 0.0f, 0.0f}, aiCOVER_SIDE_RIGHT, false, false, "ho_exit_right_sit", true},
        {"along, left, standing", {0.8f, 0.0f, 0.6f}, aiCOVER_SIDE_LEFT, true, false, "ho_exit_left_stay", true},
        {"along, left, sitting", {1.0f, 0.0f, 0.0f}, aiCOVER_SIDE_LEFT, false, false, "ho_exit_left_sit", true},
        {"along, no side", {1.0f, 0.0f, 0.0f}, aiCOVER_SIDE_NONE, true, false, "", true},
        {"across the way", {0.0f, 0.0f, 1.0f}, aiCOVER_SIDE_RIGHT, true, false, "", true},
        {"a busy request", {1.0f, 0.0f, 0.0f}, aiCOVER_SIDE_RIGHT, true, true, "", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_COVER_REQUEST request;
        request.direction = c.direction;
        request.side = c.side;
        request.standing = c.standing;
        request.busy = c.busy;
        m_unit->GetState().coverRequest = &request;
        m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
        m_unit->body->events.clear();
        m_unit->body->moves = 0;
        bhvPATH_PARAMS params = Params({0, 1});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(Path()->ExitState(), c.exits ? bhvPATH_EXIT_CHOOSING : bhvPATH_EXIT_NONE);
        // The first plan asked the navigation for the approach; no move follows it yet.
        const int planned = m_unit->body->moves;
        Frame();
        // The body's exit move runs while it shows it.
        m_unit->body->flags = {"ho_spec_move"};
        Frame();
        Frame();
        EXPECT_EQ(Path()->ExitState(),
                  c.exits ? (c.event[0] ? bhvPATH_EXIT_RUNNING : bhvPATH_EXIT_DONE) : bhvPATH_EXIT_NONE);
        std::vector<std::string> exits;
        for (const std::string& event : m_unit->body->events)
            if (event.rfind("ho_exit_", 0) == 0)
                exits.push_back(event);
        EXPECT_EQ(exits, c.event[0] ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        // Asked out of cover the unit sends its body out and walks nowhere.
        EXPECT_EQ(m_unit->body->moves, planned);
        // The move ends, the request lets go: the walk starts.
        m_unit->body->flags = {"ho_spec_move", "ho_spec_move_end"};
        request.wantsOut = false;
        Frame();
        Frame();
        if (c.exits) {
            EXPECT_EQ(Path()->ExitState(), bhvPATH_EXIT_DONE);
        }
        EXPECT_GT(m_unit->body->moves, planned);
        EXPECT_EQ(Path()->ExitIndex(), c.exits ? 0 : -1);
        m_unit->body->flags.clear();
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        m_unit->GetState().coverRequest = nullptr;
    }
}

TEST_F(AiBhvPath, TheExitHeadsForTheLastWaypointAheadWhoseNodeStillHoldsTheUnit)
{
    // The unit stands on w1: the exit from w0 heads for w1, the last node
    // that holds the unit (its place offset by its radius - 0.5 from the
    // feet, measured across the floor), along x from the cover.
    struct CASE {
        const char* name;
        float feet;     // the height of the unit's feet; the centres stand at 0
        float radius;   // the body's
        float reach;    // w1's and w2's (0: the default, 0.3)
    } const cases[] = {
        {"place at the centres' height, reach 1", 0.0f, 1.0f, 1.0f},
        {"the guard's body on the floor under the centres", -0.5f, 0.5f, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m_unit->body->radius = c.radius;
        m_unit->body->events.clear();
        m_unit->SetPosition({4.0f, c.feet, 0.0f});
        for (const int i : {1, 2})
            m_manager.GetWaypointAt(m_ids[size_t(i)])->distReach = c.reach;
        TEST_COVER_REQUEST request;
        request.position = {0.0f, 0.0f, 0.0f};
        request.side = aiCOVER_SIDE_RIGHT;
        m_unit->GetState().coverRequest = &request;
        m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
        bhvPATH_PARAMS params = Params({0, 1, 2});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        Frame();
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(Path()->ExitIndex(), 1);
        ASSERT_FALSE(m_unit->body->events.empty());
        EXPECT_EQ(m_unit->body->events.back(), "ho_exit_right_sit");
        m_unit->GetState().coverRequest = nullptr;
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
    }
}

TEST_F(AiBhvPath, AnExitAgainstTheCoverTurnsOutAimingUntilTheRequestLetsGo)
{
    TEST_COVER_REQUEST request;
    request.direction = {-1.0f, 0.0f, 0.0f};
    m_unit->GetState().coverRequest = &request;
    m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
    bhvPATH_PARAMS params = Params({0, 1});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    const int planned = m_unit->body->moves;
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->ExitState(), bhvPATH_EXIT_TURN);
    EXPECT_EQ(m_unit->body->moves, planned);
    request.wantsOut = false;
    Frame();
    EXPECT_EQ(Path()->ExitState(), bhvPATH_EXIT_DONE);
    Frame();
    EXPECT_GT(m_unit->body->moves, planned);
    m_unit->GetState().coverRequest = nullptr;
}

TEST_F(AiBhvPath, WithoutACoverRequestAPathStartedInCoverWalksAtOnce)
{
    m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
    bhvPATH_PARAMS params = Params({0, 1});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    Frame();
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->ExitState(), bhvPATH_EXIT_NONE);
    EXPECT_GT(m_unit->body->moves, 0);
}

TEST_F(AiBhvPath, AStuckUnitWaitsAtMostOnceInTenSecondsAndFailsWhenTheWaitIsRefused)
{
    gWaitFrames = 1;
    m_unit->GetState().timeStuckWait = 3.0f;
    m_unit->GetState().blockerId = 7;
    bhvPATH_PARAMS params = Params({2, 3});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    m_unit->GetState().stateWord |= aiSTATE_STUCK;
    int waits = 0;
    for (int frame = 0; frame < 250; ++frame) {   // 25 s
        Frame();
        for (const std::string& line : Take())
            waits += line == "wait @Stuck_Wait@" ? 1 : 0;
        if (frame == 0) {
            ASSERT_NE(Wait(), nullptr);
            EXPECT_EQ(Wait()->order.end, bhvWAIT_END_NO_BLOCKER);
            EXPECT_EQ(Wait()->order.time, 3.0f);
            EXPECT_TRUE(m_unit->GetState().stateWord & aiSTATE_STUCK_WAIT);
        }
    }
    EXPECT_EQ(waits, 3);   // at 0, 10 and 20 s
    ASSERT_NE(Path(), nullptr);

    // No SNS wait can be made: the stuck path fails.
    gMakeWaits = false;
    for (int frame = 0; frame < 110 && Path(); ++frame)
        Frame();
    EXPECT_EQ(Path(), nullptr);
    const std::vector<std::string> log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "OnBhvEndFailed patrol"), log.end());
}

// A look target set on a walking unit stays pending until its agent hands
// it to the stack in a late update the top may move in; the walk looks
// there in the next update only, then ahead again.
TEST_F(AiBhvPath, AWalkingUnitLooksOnceAtTheLookTargetItsAgentHandsOver)
{
    PATH_UNIT walker;
    walker.SetPosition({-5.0f, 0.0f, 0.0f});
    auto* stack = new cover_test::HOOK_STACK(&walker);
    walker.GetSubsystems().best.Reset(stack);
    bhvPATH_PARAMS params = Params({0, 1, 2});
    ASSERT_TRUE(stack->PushByParams(params, true, "patrol"));
    auto frame = [stack] {
        stack->Update();
        stack->UpdateLate();
        stack->TickAll(0.1f);
    };
    frame();
    const m3dV target{3.0f, 1.0f, 9.0f};
    walker.SetLookTarget(target, 7);
    stack->Update();
    EXPECT_TRUE(walker.GetState().lookTargetPending);   // not handed in an update
    EXPECT_GT((walker.GetLookPoint() - target).Length(), 1.0f);
    stack->UpdateLate();
    stack->TickAll(0.1f);
    EXPECT_FALSE(walker.GetState().lookTargetPending);
    ASSERT_NE(stack->HandedLookTarget(), nullptr);
    EXPECT_EQ(stack->HandedLookTargetValue(), 7);
    frame();
    EXPECT_LT((walker.GetLookPoint() - target).Length(), 1e-6f);
    frame();
    EXPECT_GT((walker.GetLookPoint() - target).Length(), 1.0f);
    EXPECT_EQ(stack->HandedLookTarget(), nullptr);
    stack->ForcedClear();
    walker.GetSubsystems().best.Reset(nullptr);
}

// A unit saved walking its looped round at the third waypoint loads walking
// on from there under the walk's name, round and round; cut or bad saves
// load no walk (and nothing breaks).
TEST_F(AiBhvPath, ACheckpointMidWalkLoadsTheUnitWalkingOn)
{
    auto walker = std::make_unique<PATH_UNIT>();
    walker->SetPosition({-5.0f, 0.0f, 0.0f});
    auto* stack = new cover_test::HOOK_STACK(walker.get());
    walker->GetSubsystems().best.Reset(stack);
    bhvPATH_PARAMS params = Params({0, 1, 2, 3}, true);
    ASSERT_TRUE(stack->PushByParams(params, true, "patrol"));
    stack->FrameStep(0.1f);
    for (int step = 0; step < 20 && dynamic_cast<bhvPATH*>(stack->Top())->CurrentIndex() != 2; ++step) {
        walker->SetPosition(dynamic_cast<bhvPATH*>(stack->Top())->Target());
        stack->FrameStep(0.1f);
    }
    ASSERT_EQ(dynamic_cast<bhvPATH*>(stack->Top())->CurrentIndex(), 2);
    const std::vector<uint8_t> saved = entity_test::SavedState(*walker);
    stack->ForcedClear();
    walker->GetSubsystems().best.Reset(nullptr);
    PATH_UNIT standing;
    const std::vector<uint8_t> idle = entity_test::SavedState(standing);
    EXPECT_LT(idle.size(), saved.size());   // no walk, no chunk

    PATH_UNIT loaded;
    loaded.SetPosition({-5.0f, 0.0f, 0.0f});
    auto* loadedStack = new cover_test::HOOK_STACK(&loaded);
    loaded.GetSubsystems().best.Reset(loadedStack);
    entity_test::LoadSavedState(loaded, saved);
    loadedStack->FrameStep(0.1f);
    auto* path = dynamic_cast<bhvPATH*>(loadedStack->Top());
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->GetName(), "patrol");
    std::vector<int32_t> walked;
    for (int step = 0; step < 40 && walked.size() < 6; ++step) {
        const int32_t id = path->Path().NodeIdAt(path->CurrentIndex());
        if (walked.empty() || walked.back() != id)
            walked.push_back(id);
        loaded.SetPosition(path->Target());
        loadedStack->FrameStep(0.1f);
    }
    EXPECT_EQ(walked, (std::vector<int32_t>{m_ids[2], m_ids[3], m_ids[0], m_ids[1], m_ids[2], m_ids[3]}));
    loadedStack->ForcedClear();

    // Every cut of the save, and a save whose waypoint the level lost.
    for (size_t cut = idle.size() - 4; cut < saved.size(); ++cut) {
        entity_test::LoadSavedState(loaded, std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(cut)));
        loadedStack->FrameStep(0.1f);
        const auto* cutPath = dynamic_cast<const bhvPATH*>(loadedStack->FindByKind(bhvPATH_KIND));
        EXPECT_TRUE(!cutPath || std::string(cutPath->GetName()) == "patrol") << cut;
        loadedStack->ForcedClear();
    }
    m_manager.RemoveWaypoint(m_ids[1]);
    entity_test::LoadSavedState(loaded, saved);
    loadedStack->FrameStep(0.1f);
    EXPECT_EQ(loadedStack->FindByKind(bhvPATH_KIND), nullptr);
    loaded.GetSubsystems().best.Reset(nullptr);
}

TEST_F(AiBhvPath, AUnitStandingInTheWayIsWalkedRoundAtOnePointFourRadii)
{
    // The walker comes from (-5, 0, 0) to w1 at (4, 0, 0); the body's
    // radius is 1, so the way passes a blocker at 1.4.
    auto* system = new aiSYSTEM();
    aiSetSystem(system);
    navSetAiHost(&m_host);   // the waypoints stay the fixture's
    cover_test::COVER_UNIT blocker;
    iaMANAGER::Get().AssignHandle(&blocker);
    system->EnsureAgent(&blocker);
    const int32_t blockerId = blocker.GetHandle();
    ASSERT_EQ(system->FindUnitById(blockerId), &blocker);
    struct CASE {
        const char* what;
        m3dV blockerAt;
        uint32_t pathWord;
        float goalZ;   // 0: the goal stays the waypoint
    };
    const CASE cases[] = {
        // 3 m ahead of 9: the target moves 1.4 x 9 / 3 away from its side.
        {"beside the way", {-2.0f, 0.0f, 0.5f}, 0u, -4.2f},
        {"on the far side", {-2.0f, 0.0f, -0.5f}, 0u, 4.2f},
        {"straight ahead", {-2.0f, 0.0f, 0.0f}, 0u, -4.2f},
        {"clear of the way", {-2.0f, 0.0f, 2.0f}, 0u, 0.0f},
        {"beyond the target", {6.0f, 0.0f, 0.0f}, 0u, 0.0f},
        {"behind the unit", {-7.0f, 0.0f, 0.0f}, 0u, 0.0f},
        {"not to be walked round", {-2.0f, 0.0f, 0.5f}, aiPATH_NO_GO_AROUND, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        blocker.SetPosition(c.blockerAt);
        m_unit->GetState().pathWord = c.pathWord;
        m_unit->GetState().blockerId = blockerId;
        bhvPATH_PARAMS params = Params({1});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        Frame();
        const m3dV goal = m_unit->body->moveTarget;
        EXPECT_NEAR(goal.x, 4.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(goal.z), std::fabs(c.goalZ), 1e-4f);
        if (c.goalZ != 0.0f && c.what != std::string("straight ahead")) {
            EXPECT_GT(goal.z * c.goalZ, 0.0f);
        }
        // The way free again: the moves go to the waypoint.
        m_unit->GetState().blockerId = -1;
        Frame();
        Frame();
        EXPECT_NEAR(m_unit->body->moveTarget.z, 0.0f, 1e-6f);
        m_stack->ForcedClear();
        ASSERT_EQ(Path(), nullptr);
    }
    m_unit->GetState().pathWord = 0;
    aiSetSystem(nullptr);
    delete system;
    navSetAiHost(&m_host);
}

// Mid-walk, after frames with nothing to walk round and no target to
// follow, the moves go where the change puts them in the frame it comes.
TEST_F(AiBhvPath, AWayThatChangesMidWalkTakesTheMovesThereInThatFrame)
{
    auto* system = new aiSYSTEM();
    aiSetSystem(system);
    navSetAiHost(&m_host);
    cover_test::COVER_UNIT blocker;
    iaMANAGER::Get().AssignHandle(&blocker);
    system->EnsureAgent(&blocker);
    blocker.SetPosition({-2.0f, 0.0f, 0.5f});   // beside the way from (-5, 0, 0) to w1
    const int32_t blockerId = blocker.GetHandle();
    struct CASE {
        const char* what;
        uint32_t pathWord;
        int32_t blockerBefore;
        int32_t blockerAfter;
        m3dV waypointAfter;   // w1's centre from the change on
        m3dV goal;
    };
    const CASE cases[] = {
        {"a unit steps into the way", 0u, -1, blockerId, {4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, -4.2f}},
        {"the unit in the way is gone", 0u, blockerId, -1, {4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}},
        {"the followed waypoint moves", aiPATH_FOLLOW_TARGET, -1, -1, {4.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 1.0f}},
        {"a waypoint not followed moves", 0u, -1, -1, {4.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 0.0f}},
    };
    navNODE* w1 = m_manager.GetWaypointAt(m_ids[1]);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        m_unit->GetState().pathWord = c.pathWord;
        m_unit->GetState().blockerId = c.blockerBefore;
        w1->SetMatrixAtCenter({4.0f, 0.0f, 0.0f});
        bhvPATH_PARAMS params = Params({1});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        for (int frame = 0; frame < 4; ++frame)
            Frame();
        ASSERT_NE(Path(), nullptr);
        m_unit->GetState().blockerId = c.blockerAfter;
        w1->SetMatrixAtCenter(c.waypointAfter);
        m_unit->body->moveTarget = {0.0f, 0.0f, 0.0f};
        Frame();
        const m3dV goal = m_unit->body->moveTarget;
        EXPECT_NEAR(goal.x, c.goal.x, 1e-4f);
        EXPECT_NEAR(goal.z, c.goal.z, 1e-4f);
        m_stack->ForcedClear();
    }
    w1->SetMatrixAtCenter({4.0f, 0.0f, 0.0f});
    m_unit->GetState().pathWord = 0;
    m_unit->GetState().blockerId = -1;
    aiSetSystem(nullptr);
    delete system;
    navSetAiHost(&m_host);
}

TEST_F(AiBhvPath, ABlockerOfTheUnitsOwnGroupIsAskedToGiveWayAwayFromTheWay)
{
    auto* system = new aiSYSTEM();
    aiSetSystem(system);
    navSetAiHost(&m_host);
    cover_test::COVER_UNIT blocker;
    iaMANAGER::Get().AssignHandle(&blocker);
    system->EnsureAgent(&blocker);
    auto* blockerStack = new cover_test::HOOK_STACK(&blocker);
    blocker.GetSubsystems().best.Reset(blockerStack);
    bhvSetGameFactory(nullptr);   // the blocker's waits are SNS waits
    // In a nav system, so that its waits stand where they are told.
    m_manager.AddSystem("main");
    ASSERT_NE(blocker.navAgent, nullptr);
    blocker.navAgent->SetSystem(m_manager.FindSystem("main"));
    aiGROUP group(system->GetGroups(), dsSTRID("ATTACK"), dsSTRING("g"), sslCLASS_REF());
    for (const bool sameGroup : {false, true}) {
        SCOPED_TRACE(sameGroup ? "same group" : "no group");
        blocker.SetPosition({-2.0f, 0.0f, 0.5f});
        blocker.GetState().aimWord = aiAIMWORD_YIELD_REQUEST;
        blocker.GetState().group = &group;
        bhvSNS_PARAMS hold;
        hold.time = 3.0f;
        ASSERT_TRUE(blockerStack->PushByParams(hold, true, "$AUTO_SNS"));
        blockerStack->Settle();
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        m_unit->GetState().forward = {1.0f, 0.0f, 0.0f};
        m_unit->GetState().group = sameGroup ? &group : nullptr;
        m_unit->GetState().blockerId = blocker.GetHandle();
        bhvPATH_PARAMS params = Params({1});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        Frame();
        ASSERT_EQ(blockerStack->EntryCount(), sameGroup ? 2 : 1);
        if (sameGroup) {
            // It stands 1.5 further from the way (z 0.5 + 1.5).
            auto* yield = dynamic_cast<bhvSNS*>(blockerStack->Entry(1));
            ASSERT_NE(yield, nullptr);
            EXPECT_NEAR(yield->stayPoint.z, 2.0f, 1e-4f);
            EXPECT_NEAR(yield->stayPoint.x, -2.0f, 1e-4f);
            EXPECT_EQ(blocker.GetState().yieldPartnerId, m_unit->GetHandle());
        }
        m_stack->ForcedClear();
        blockerStack->ForcedClear();
    }
    m_unit->GetState().group = nullptr;
    blocker.GetState().group = nullptr;
    blocker.GetSubsystems().best.Reset(nullptr);
    bhvSetGameFactory(&MakePathTestWait);
    aiSetSystem(nullptr);
    delete system;
    navSetAiHost(&m_host);
}

bool gReaches = true;
bool PathTestReaches(aiUNIT& unit, int32_t nodeId, float tolerance)
{
    (void)unit, (void)nodeId, (void)tolerance;
    return gReaches;
}

TEST_F(AiBhvPath, BackInControlAfterASecondTheUnitMustStillReachItsWaypoint)
{
    bhvPATH_SERVICES services = {};
    services.hideoutPenalty = &PathTestPenalty;
    services.reaches = &PathTestReaches;
    bhvSetPathServices(services);
    struct CASE {
        float time;
        bool reaches;
        bool fails;
    };
    const CASE cases[] = {{0.9f, false, false}, {1.0f, true, false}, {1.5f, false, true}};
    for (const CASE& c : cases) {
        gReaches = c.reaches;
        bhvPATH_PARAMS params = Params({0, 1});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        m_stack->TopSignalF(c.time);
        Frame();
        EXPECT_EQ(Path() == nullptr, c.fails) << c.time;
        m_stack->ForcedClear();
        Take();
    }
    gReaches = true;
}

TEST_F(AiBhvPath, AnUnengagedUnitWaitsForLeaveToMoveBeforeThePathEnds)
{
    m_unit->GetState().combatWord &= ~aiCOMBAT_START;
    bhvPATH_PARAMS params = Params({1});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    Frame();
    Arrive();
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"wait @Wait_Shoot_Allow_Move@"}));
    Frame();
    ASSERT_NE(Wait(), nullptr);
    EXPECT_EQ(Wait()->order.end, bhvWAIT_END_COMBAT);
    Wait()->Finish();
    Frame();
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"OnBhvEnd @Wait_Shoot_Allow_Move@", "OnBhvEndSuccess @Wait_Shoot_Allow_Move@",
                                        "OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
}

TEST_F(AiBhvPath, AWalkDescriptorMakesAPathOverItsNamedWaypoints)
{
    const psSECTION set = psLOADER::Get()->ParseText(
        dsSTRING("patrol {\n type = \"WALK\"\n isLoop = 1\n path = [\"w3\", \"nowhere\", \"w1\"]\n}\n"), "root", "",
        "mem");
    m_stack->SetDescriptorSet(set);
    ASSERT_TRUE(m_stack->PushBHV("patrol"));
    Frame();
    bhvPATH* path = Path();
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->GetName(), "patrol");
    ASSERT_EQ(path->Path().Count(), 2);
    EXPECT_EQ(path->Path().NodeIdAt(0), m_ids[3]);
    EXPECT_EQ(path->Path().NodeIdAt(1), m_ids[1]);
    EXPECT_TRUE(path->PathFlags() & bhvPATH_LOOP);
    EXPECT_EQ(path->Move().name, dsSTRID("WALK"));
    m3dV end = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(path->GetTargetPos(end));   // a loop has no end
}

TEST_F(AiBhvPath, AStopWaypointEndsTheWalkThereLoopOrNot)
{
    // The descriptor marks the stop with a section entry.
    const psSECTION set = psLOADER::Get()->ParseText(
        dsSTRING("patrol {\n type = \"WALK\"\n path = [\"w0\", { name = \"w1\"; isStop = true }, \"w2\"]\n}\n"), "root",
        "", "mem");
    m_stack->SetDescriptorSet(set);
    ASSERT_TRUE(m_stack->PushBHV("patrol"));
    Frame();
    ASSERT_NE(Path(), nullptr);
    ASSERT_EQ(Path()->Path().Count(), 3);
    EXPECT_EQ(std::vector<bool>({Path()->Path().IsStopAt(0), Path()->Path().IsStopAt(1), Path()->Path().IsStopAt(2)}),
              std::vector<bool>({false, true, false}));
    Take();
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        bhvPATH_PARAMS params = Params({0, 1, 2}, loop);
        params.path.SetStopAt(1, true);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        // Away from the path: standing on w1 would pass w0 at once.
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        std::vector<int> visited;
        for (int step = 0; step < 20 && Path(); ++step) {
            visited.push_back(Path()->CurrentIndex());
            Arrive();
            Frame();
        }
        EXPECT_EQ(visited, (std::vector<int>{0, 1}));
        EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
    }
}

TEST_F(AiBhvPath, TheShootCheckEndsTheWalkOnceTheShootTimeIsDownAndTheEnemyInReach)
{
    struct CASE {
        const char* name;
        bool shootCheck;
        bool ready;   // the weapon may start a shot
        float enemyDistance;
        bool ends;
    } const cases[] = {
        {"ready, in reach", true, true, 5.0f, true},
        {"not ready", true, false, 5.0f, false},
        {"beyond reach", true, true, 12.0f, false},
        {"no check", false, true, 5.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        m_unit->weapon->mayStart = c.ready;
        m_unit->GetState().enemy.distance = c.enemyDistance;
        bhvPATH_PARAMS params = Params({1, 2});
        params.shootCheck = c.shootCheck;
        params.shootTime = 2.5f;
        params.reachDistance = 10.0f;
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Take();
        Frame();
        EXPECT_NE(Path(), nullptr) << "the shoot time is still above 2 s";
        for (int frame = 0; frame < 10 && Path(); ++frame)
            Frame();
        EXPECT_EQ(Path() == nullptr, c.ends);
        EXPECT_EQ(Take(), c.ends ? (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"})
                                 : std::vector<std::string>{});
    }
}

TEST_F(AiBhvPath, AWalkThatShootsHandsItsShotsToTheWeaponWhileItsMovesGoOn)
{
    struct CASE {
        const char* name;
        bool shoot;      // the descriptor's "isShoot"
        bool seen;       // the unit sees its enemy (hideout word 0x20)
        bool mayStart;   // the weapon may start a shot
        bool shots;
    } const cases[] = {
        {"shooting at an enemy in sight", true, true, true, true},
        {"no enemy in sight", true, false, true, false},
        {"a weapon not ready", true, true, false, false},
        {"a walk that does not shoot", false, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        m_unit->weapon->taken = 0;
        m_unit->weapon->mayStart = c.mayStart;
        m_unit->body->moves = 0;
        m_unit->body->events.clear();
        aiSTATE& state = m_unit->GetState();
        state.hideoutWord = c.seen ? (aiHO_HAS_ENEMY | aiHO_SIDE_OUT) : 0u;
        state.motionFlags |= aiMOTION_AIMING;
        bhvPATH_PARAMS params = Params({1, 2});
        params.shoot = c.shoot;
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(m_unit->weapon->taken > 0, c.shots);
        // No shot is a shut gate, for a walk that may not shoot too.
        EXPECT_EQ(Path()->flags & bhvSHOOT_RESULT_MASK,
                  c.shots ? uint32_t(bhvSHOOT_TAKEN) : uint32_t(bhvSHOOT_GATE_SHUT));
        // The walk goes on: a move every frame, toward the first waypoint.
        EXPECT_GE(m_unit->body->moves, 4);
        EXPECT_EQ(Path()->CurrentIndex(), 0);
        // A walk that shoots aims at the enemy it sees, ready or not.
        const auto& events = m_unit->body->events;
        EXPECT_EQ(std::count(events.begin(), events.end(), "aiming__full") > 0, c.shoot && c.seen);
    }
}

// The body hears the walk every frame, unchanged or not: the move's event
// and target and the aim go out each frame, the move's start once.
TEST_F(AiBhvPath, ASteadyWalkHandsItsBodyTheMoveAndTheAimEveryFrame)
{
    bhvPATH_SERVICES services = {};
    services.hideoutPenalty = &PathTestPenalty;
    services.moveFor = &PathTestWalkMove;
    bhvSetPathServices(services);
    bhvPATH_PARAMS params = Params({2, 3});
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    // The first frame starts the walk; the moves go out from the next.
    Frame();
    cover_test::LOG_BODY& body = *m_unit->body;
    body.events.clear();
    body.moves = 0;
    constexpr int kFrames = 10;
    for (int frame = 0; frame < kFrames; ++frame) {
        // The unit steps along the way, never reaching the waypoint.
        m_unit->SetPosition(m_unit->GetPosition() + m3dV{0.1f, 0.0f, 0.0f});
        Frame();
    }
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->CurrentIndex(), 0);
    EXPECT_EQ(body.moves, kFrames);
    EXPECT_EQ(body.moveTarget.x, 8.0f);
    const std::vector<std::string> frame = {"walk", "aiming__none"};
    std::vector<std::string> expected = {"walk_on"};
    for (int i = 0; i < kFrames; ++i)
        expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(body.events, expected);
}

// The frame's two halves in one call (UpdateFrame, as the unit's frame
// makes it) walk the units as Update and UpdateLate called apart, frame by
// frame: the same positions, waypoints, body events, moves and log lines,
// through waypoint changes, a loop's wrap, a path's end, a wait pushed
// over the walk and ended, a hold by the fight, a script event, a walk the
// shoot check ends in its update.
TEST_F(AiBhvPath, TheFrameInOneCallWalksAsItsTwoHalvesFrameByFrame)
{
    bhvPATH_SERVICES services = {};
    services.hideoutPenalty = &PathTestPenalty;
    services.moveFor = &PathTestWalkMove;
    bhvSetPathServices(services);
    gWaitFrames = 3;
    struct WALKER {
        std::unique_ptr<PATH_UNIT> unit;
        std::unique_ptr<cover_test::HOOK_STACK> stack;
    };
    struct PLAN {
        std::vector<int> waypoints;
        bool loop;
        m3dV start;
        bool shootCheck;
    };
    const PLAN plans[] = {
        {{0, 1, 2, 3}, true, {-5.0f, 0.0f, 0.0f}, false}, {{3, 2, 1}, true, {6.0f, 0.0f, 1.0f}, false},
        {{1, 3}, false, {0.0f, 0.0f, -2.0f}, false},      {{2, 0}, true, {9.0f, 0.0f, 0.0f}, false},
        {{0, 3}, true, {2.0f, 0.0f, 3.0f}, true},
    };
    // World 0 takes the halves apart, world 1 in one call.
    std::vector<WALKER> worlds[2];
    for (std::vector<WALKER>& world : worlds) {
        for (const PLAN& plan : plans) {
            WALKER walker{std::make_unique<PATH_UNIT>(), nullptr};
            walker.stack = std::make_unique<cover_test::HOOK_STACK>(walker.unit.get());
            walker.unit->SetPosition(plan.start);
            bhvPATH_PARAMS params = Params({});
            for (int i : plan.waypoints)
                params.path.AppendFromNode(*m_manager.GetWaypointAt(m_ids[size_t(i)]), int16_t(m_ids[size_t(i)]), 0, -1,
                                           -1, -1);
            params.loop = plan.loop;
            params.shootCheck = plan.shootCheck;
            params.shootTime = 2.5f;
            params.reachDistance = 10.0f;
            ASSERT_TRUE(walker.stack->PushByParams(params, true, "patrol"));
            // The one call runs the path's own frame of both halves.
            EXPECT_TRUE(walker.stack->Entry(0)->hooks & bhvHOOK_STEADY_FRAME);
            world.push_back(std::move(walker));
        }
    }
    const auto frameOf = [&](std::vector<WALKER>& world, int w, int frame) {
        std::vector<std::string> record;
        for (size_t u = 0; u < world.size(); ++u) {
            PATH_UNIT& unit = *world[u].unit;
            cover_test::HOOK_STACK& stack = *world[u].stack;
            if (frame == 40 && u == 0) {
                EXPECT_TRUE(bhvPushWait(*stack.Entry(0), bhvWAIT_ORDER{}, "pause"));
            }
            if (u == 1)
                unit.GetState().combatWord = frame >= 50 && frame < 55 ? 0x200u : 0u;
            // The enemy comes into reach of a ready weapon: the shoot check
            // ends the walk within its update.
            if (frame == 90 && u == 4) {
                unit.weapon->mayStart = true;
                unit.GetState().enemy.distance = 5.0f;
            }
            if (frame == 70 && u == 1) {
                EXPECT_TRUE(dynamic_cast<bhvPATH&>(*stack.Entry(0)).AcceptsHook("PATH", dsSTRID("On_PATH_Alarm")));
            }
            unit.body->events.clear();
            if (w == 0) {
                stack.Update();
                stack.UpdateLate();
            } else {
                stack.UpdateFrame();
            }
            stack.TickAll(0.1f);
            // The body steps half a metre toward the move target.
            const m3dV way = unit.body->moveTarget - unit.GetPosition();
            const float length = way.Length();
            if (unit.body->moves > 0 && length > 1e-6f)
                unit.SetPosition(length <= 0.5f ? unit.body->moveTarget : unit.GetPosition() + way * (0.5f / length));
            const bhvPATH* path = stack.EntryCount() > 0 ? dynamic_cast<const bhvPATH*>(stack.Entry(0)) : nullptr;
            std::string line = std::to_string(unit.GetPosition().x) + "," + std::to_string(unit.GetPosition().z) +
                               " at " + std::to_string(path ? path->CurrentIndex() : -9) + " of " +
                               std::to_string(stack.EntryCount()) + " moves " + std::to_string(unit.body->moves);
            for (const std::string& event : unit.body->events)
                line += " " + event;
            for (const std::string& call : stack.calls)
                line += " [" + call + "]";
            stack.calls.clear();
            for (const std::string& logged : Take())
                line += " {" + logged + "}";
            record.push_back(line);
        }
        return record;
    };
    int changes = 0;
    int32_t lastIndex = 0;
    for (int frame = 0; frame < 200; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<std::string> apart = frameOf(worlds[0], 0, frame);
        const std::vector<std::string> together = frameOf(worlds[1], 1, frame);
        ASSERT_EQ(apart, together);
        if (const auto* path = dynamic_cast<const bhvPATH*>(worlds[1][0].stack->Entry(0))) {
            changes += path->CurrentIndex() != lastIndex ? 1 : 0;
            lastIndex = path->CurrentIndex();
        }
    }
    // The walk went through its changes: the first unit round its loop
    // more than once, the third and the last off their ended paths.
    EXPECT_GT(changes, 4);
    for (const size_t u : {size_t(2), size_t(4)}) {
        const bhvSTACK& ended = *worlds[1][u].stack;
        EXPECT_TRUE(ended.EntryCount() == 0 || !dynamic_cast<const bhvPATH*>(ended.Entry(0))) << u;
    }
    gWaitFrames = -1;
}

// A walk whose move was dropped (the body back in control, a wait pushed
// over the walk and ended) starts the move again in its next frame: the
// start event, the move's event and its target, then the aim.
TEST_F(AiBhvPath, AMoveDroppedMidWalkStartsAgainInTheWalksNextFrame)
{
    bhvPATH_SERVICES services = {};
    services.hideoutPenalty = &PathTestPenalty;
    services.moveFor = &PathTestWalkMove;
    bhvSetPathServices(services);
    struct CASE {
        const char* name;
        std::function<void()> drop;
    };
    const CASE cases[] = {
        {"the body back in control", [&] { Path()->TopSignalB(); }},
        {"a wait over the walk that ends",
         [&] {
             gWaitFrames = 1;
             ASSERT_TRUE(bhvPushWait(*Path(), bhvWAIT_ORDER{}, "pause"));
             for (int frame = 0; frame < 5 && Wait(); ++frame)
                 Frame();
             ASSERT_EQ(Wait(), nullptr);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        bhvPATH_PARAMS params = Params({2, 3});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        cover_test::LOG_BODY& body = *m_unit->body;
        c.drop();
        body.events.clear();
        body.moves = 0;
        Frame();
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(body.moves, 1);
        EXPECT_EQ(body.moveTarget.x, 8.0f);
        EXPECT_EQ(body.events, (std::vector<std::string>{"walk_on", "walk", "aiming__none"}));
        gWaitFrames = -1;
    }
}

// The walk's timers keep their length however long it has run: a unit
// stuck behind another waits at 0, 10 and 20 s of the next 25, after a
// minute and after four months of walking alike.
TEST_F(AiBhvPath, AStuckWaitComesEveryTenSecondsHoweverLongTheWalkHasRun)
{
    gWaitFrames = 1;
    for (const float before : {0.0f, 60.0f, 1e7f}) {
        SCOPED_TRACE(before);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        aiSTATE& state = m_unit->GetState();
        state.timeStuckWait = 3.0f;
        state.blockerId = 7;
        state.stateWord &= ~aiSTATE_STUCK;
        bhvPATH_PARAMS params = Params({2, 3});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        m_stack->TickAll(before);
        Take();
        state.stateWord |= aiSTATE_STUCK;
        int waits = 0;
        for (int frame = 0; frame < 250; ++frame) {   // 25 s
            Frame();
            for (const std::string& line : Take())
                waits += line == "wait @Stuck_Wait@" ? 1 : 0;
        }
        EXPECT_EQ(waits, 3);
    }
}

// A change that comes while the unit walks a steady stretch is answered in
// the frame it comes: the walk carries no answer over from the frames before.
TEST_F(AiBhvPath, AChangeMidWalkIsAnsweredInTheFrameItComes)
{
    const auto contains = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    struct CASE {
        const char* name;
        std::function<void()> change;
        std::function<void()> check;
    };
    const CASE cases[] = {
        {"the next waypoint removed as the unit reaches one",
         [&] {
             m_manager.GetWaypointAt(m_ids[3])->flags |= navNODE_DELETED;
             Arrive();
         },
         [&] {
             EXPECT_EQ(Path(), nullptr);
             EXPECT_TRUE(contains(Take(), "OnBhvEndFailed patrol"));
         }},
        {"a grenade noticed",
         [&] {
             m_unit->GetState().flags |= aiFLAG2_GRENADE_AVOIDANCE;
             m_stack->SetDanger(1, 3.0f);
             m_stack->PostPendingDanger();
         },
         [&] { EXPECT_TRUE(contains(m_stack->calls, "On_PATH_NoticeGrenade 3")); }},
        {"a script event for the path's tag",
         [&] { ASSERT_TRUE(Path()->AcceptsHook("PATH", dsSTRID("On_PATH_Alarm"))); },
         [&] { EXPECT_TRUE(contains(m_stack->calls, "On_PATH_Alarm")); }},
        {"the unit held where it stands by the fight", [&] { m_unit->GetState().combatWord |= 0x200u; },
         [&] {
             EXPECT_EQ(m_unit->body->moves, 0);
             EXPECT_TRUE(contains(m_unit->body->events, "move__stand"));
         }},
        {"the unit stuck behind another",
         [&] {
             m_unit->GetState().blockerId = 7;
             m_unit->GetState().stateWord |= aiSTATE_STUCK;
         },
         [&] { EXPECT_TRUE(contains(Take(), "wait @Stuck_Wait@")); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m_stack.reset();
        m_unit = std::make_unique<PATH_UNIT>();
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        bhvPATH_PARAMS params = Params({2, 3});
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        // A steady walk: the unit steps along the way, never reaching w2.
        for (int frame = 0; frame < 5; ++frame) {
            m_unit->SetPosition(m_unit->GetPosition() + m3dV{0.1f, 0.0f, 0.0f});
            Frame();
        }
        ASSERT_NE(Path(), nullptr);
        ASSERT_EQ(Path()->CurrentIndex(), 0);
        Take();
        m_stack->calls.clear();
        m_unit->body->events.clear();
        m_unit->body->moves = 0;
        c.change();
        Frame();
        c.check();
        m_manager.GetWaypointAt(m_ids[3])->flags &= ~navNODE_DELETED;
    }
}

TEST_F(AiBhvPath, ASmartObjectOnTheWayIsUsedOverThePathAndTheWalkGoesOnFromIt)
{
    auto* desc = new aiBRAIN_DESC();
    desc->abilities.useSmartObjects = true;
    m_unit->SetClassDesc(desc);
    navEDGE_DATA bench;
    bench.smtObjName = dsSTRING("bench");
    const auto start = [&](const char* name) {
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        bhvPATH_PARAMS params = Params({0, 1, 2});
        params.type = dsSTRID("WALK");
        params.path.At(1).SetEdgeData(&bench);
        ASSERT_TRUE(m_stack->PushByParams(params, true, name));
        Frame();
        Arrive();
        Frame();
    };

    start("patrol");
    EXPECT_EQ(Take(), (std::vector<std::string>{"smart bench WALK"}));
    ASSERT_NE(Wait(), nullptr);
    EXPECT_EQ(Path()->CurrentIndex(), 1);
    // The use ends: the same waypoint is walked to, then the next.
    Wait()->Finish();
    Frame();
    EXPECT_EQ(Path()->CurrentIndex(), 1);
    Arrive();
    Frame();
    EXPECT_EQ(Path()->CurrentIndex(), 2);
    EXPECT_TRUE(Take().empty()) << "the use is pushed without a name";

    // A unit not engaged waits to be let move first.
    m_unit->GetState().combatWord &= ~aiCOMBAT_START;
    start("unengaged");
    EXPECT_EQ(Take(), (std::vector<std::string>{"wait @Wait_Shoot_Allow_Move@"}));
    m_unit->GetState().combatWord |= aiCOMBAT_START;
    Wait()->Finish();
    Frame();
    const std::vector<std::string> after = Take();
    EXPECT_NE(std::find(after.begin(), after.end(), "smart bench WALK"), after.end());

    // A use the stack refuses fails the path.
    gMakeWaits = false;
    start("refused");
    EXPECT_EQ(Path(), nullptr);
    const std::vector<std::string> refused = Take();
    EXPECT_NE(std::find(refused.begin(), refused.end(), "OnBhvEndFailed refused"), refused.end());
}

// A unit in cover and engaged crosses a hideout link of its path by a
// special move from the waypoint before: a jump over covers facing each
// other, a roll between covers side by side; the walk goes on from that
// waypoint once the move has ended. Out of cover, not engaged or without
// the roll the link is walked; a unit that may not jump fails the path.
TEST_F(AiBhvPath, AHideoutLinkOnThePathIsCrossedByASpecialMoveFromCover)
{
    struct CASE {
        const char* name;
        uint32_t link;
        bool jumps, rolls, inCover, engaged;
        int kind;   // the move pushed; 0 none
        bool fails;
    } const cases[] = {
        {"a jump over", navEDGE_LINK_GROUP, true, true, true, true, 1, false},
        {"a roll between", navEDGE_CONTACT, true, true, true, true, 2, false},
        {"out of cover", navEDGE_LINK_GROUP, true, true, false, true, 0, false},
        {"not engaged", navEDGE_CONTACT, true, true, true, false, 0, false},
        {"a unit that may not roll", navEDGE_CONTACT, true, false, true, true, 0, false},
        {"a unit that may not jump", navEDGE_LINK_GROUP, false, true, true, true, 0, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto* desc = new aiBRAIN_DESC();
        desc->abilities.useJumpOverHO = c.jumps;
        desc->abilities.useRollBetweenHO = c.rolls;
        m_unit->SetClassDesc(desc);
        if (c.inCover)
            m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
        else
            m_unit->hoAgent = std::make_unique<aiHO_AGENT>(m_unit.get());
        m_unit->GetState().combatWord = c.engaged ? aiCOMBAT_START : 0u;
        m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        Take();
        navEDGE_DATA link;
        link.flags = c.link;
        bhvPATH_PARAMS params = Params({0, 1, 2});
        params.path.At(1).SetEdgeData(&link);
        ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
        Frame();
        Arrive();
        Frame();
        std::vector<std::string> log = Take();
        if (c.fails) {
            EXPECT_EQ(Path(), nullptr);
            EXPECT_NE(std::find(log.begin(), log.end(), "OnBhvEndFailed patrol"), log.end());
            continue;
        }
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(Path()->CurrentIndex(), 1);
        if (!c.kind) {
            EXPECT_TRUE(log.empty());
            Arrive();
            Frame();
            EXPECT_EQ(Path()->CurrentIndex(), 2);
            continue;
        }
        const std::string move = "special move " + std::to_string(c.kind) + " from " + std::to_string(m_ids[0]) +
                                 " to " + std::to_string(m_ids[1]);
        EXPECT_EQ(log, (std::vector<std::string>{move}));
        ASSERT_NE(Wait(), nullptr);
        // The move ends: the unit stands at the waypoint and walks on from it.
        Wait()->Finish();
        Arrive();
        Frame();
        ASSERT_NE(Path(), nullptr);
        EXPECT_EQ(Path()->CurrentIndex(), 1);
        Frame();
        EXPECT_EQ(Path()->CurrentIndex(), 2);
        EXPECT_TRUE(Take().empty()) << "the move is pushed once";
    }
}

// Behind a hideout link the penalty filter finds a dangerous cover: the
// unit walks round it over its nav system (the link's edges shut for the
// search and open again after), never making the move.
TEST_F(AiBhvPath, ADangerousCoverBehindAHideoutLinkIsWalkedRoundOverTheNavSystem)
{
    // w0 = w1 - w2 with a jump over at w0 = w1, and w0 - w3 - w2 round it.
    navSYSTEM* system = m_manager.AddSystem("round");
    for (int32_t id : m_ids)
        system->AddNode(uint16_t(id));
    navEDGE_DATA jump;
    jump.flags = navEDGE_LINK_GROUP;
    navEDGE* there = nullptr;
    navEDGE* back = nullptr;
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[1]), &there, &back);
    there->data = navCopyEdgeData(&jump);
    back->data = navCopyEdgeData(&jump);
    system->AddTwoWayEdges(uint16_t(m_ids[1]), uint16_t(m_ids[2]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[3]), nullptr, nullptr);
    system->AddTwoWayEdges(uint16_t(m_ids[3]), uint16_t(m_ids[2]), nullptr, nullptr);
    m_unit->navAgent->SetSystem(m_manager.FindSystem(system->name.CStr()));
    m_unit->hoAgent = std::make_unique<IN_COVER_AGENT>(m_unit.get());
    m_unit->GetState().pathWord |= aiPATH_PENALTY_FILTER;
    gDangerous = "w1";
    const navGRAPH& graph = system->Graph();
    bhvPATH_PARAMS params;
    int32_t previous = -1;
    for (int i : {0, 1, 2}) {
        const int32_t id = m_ids[size_t(i)];
        const int32_t local = graph.FindById(id);
        params.path.AppendFromNode(*m_manager.GetWaypointAt(id), int16_t(id), 0, system->id, int16_t(previous),
                                   int16_t(local));
        previous = local;
    }
    ASSERT_NE(params.path.EdgeDataAt(1), nullptr);
    const uint16_t word = graph.FindEdge(graph.FindById(m_ids[0]), graph.FindById(m_ids[1]))->word;
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    const std::vector<int32_t> visited = WalkNodeIds();
    EXPECT_EQ(std::find(visited.begin(), visited.end(), m_ids[1]), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), m_ids[3]), visited.end());
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.back(), m_ids[2]);
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd patrol", "OnBhvEndSuccess patrol"}));
    EXPECT_EQ(graph.FindEdge(graph.FindById(m_ids[0]), graph.FindById(m_ids[1]))->word, word);
    m_unit->navAgent->SetSystem(-1);
}

TEST_F(AiBhvPath, TheMajorPathPushesItsPathUnderItsNameAndFailsWithIt)
{
    struct CASE {
        const char* name;
        const char* pathName;
    };
    const CASE cases[] = {{"walk", "walk"}, {nullptr, "no script"}};
    for (const CASE& c : cases) {
        bhvPATH_PARAMS params = Params({0, 1});
        params.kind = bhvMAJOR_PATH_KIND;
        ASSERT_TRUE(m_stack->PushByParams(params, true, c.name));
        Frame();
        ASSERT_EQ(m_stack->EntryCount(), 2);
        auto* major = dynamic_cast<bhvMAJOR_PATH*>(m_stack->Entry(0));
        ASSERT_NE(major, nullptr);
        EXPECT_STREQ(major->GetName(), "no script");
        EXPECT_STREQ(Path()->GetName(), c.pathName);
        for (int step = 0; step < 10 && Path(); ++step) {
            Arrive();
            Frame();
        }
        // Left empty, the stack holds its stay.
        ASSERT_EQ(m_stack->EntryCount(), 1);
        EXPECT_EQ(m_stack->Top()->kind, bhvSTAY_KIND);
        m_stack->ForcedClear();
        const std::vector<std::string> log = Take();
        if (c.name)
            EXPECT_EQ(log, (std::vector<std::string>{"OnBhvEnd walk", "OnBhvEndSuccess walk"}));
        else
            EXPECT_TRUE(log.empty());
    }

    // The path fails on a removed waypoint: the link fails the major path.
    // The unit starts away from the path (standing on w1 would pass w0).
    m_unit->SetPosition({-5.0f, 0.0f, 0.0f});
    bhvPATH_PARAMS params = Params({0, 1});
    params.kind = bhvMAJOR_PATH_KIND;
    ASSERT_TRUE(m_stack->PushByParams(params, true, "walk"));
    Frame();
    auto* major = m_stack->Entry(0);
    m_manager.GetWaypointAt(m_ids[1])->flags |= navNODE_DELETED;
    Arrive();
    Frame();
    EXPECT_EQ(m_stack->EntryCount(), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnBhvEnd walk", "OnBhvEndFailed walk"}));
    (void)major;
}

TEST_F(AiBhvPath, AMajorPathWhosePushIsRefusedFinishesAtOnce)
{
    // Nine behaviours and the major path fill the stack: its push is refused.
    for (int i = 0; i < 9; ++i) {
        bhvWAIT_PARAMS wait;
        ASSERT_TRUE(m_stack->PushByParams(wait, true, "filler"));
    }
    Take();
    bhvPATH_PARAMS params = Params({0, 1});
    params.kind = bhvMAJOR_PATH_KIND;
    ASSERT_TRUE(m_stack->PushByParams(params, true, "walk"));
    auto* major = dynamic_cast<bhvMAJOR_PATH*>(m_stack->Entry(m_stack->EntryCount() - 1));
    ASSERT_NE(major, nullptr);
    major->OnTop();
    EXPECT_FALSE(major->IsOpen());
    EXPECT_EQ(major->PushesLeft(), 0);
    EXPECT_EQ(m_stack->EntryCount(), 10);
}

TEST_F(AiBhvPath, ANodeIsReachableWhileItOrAMemberIsFreeOfTheBlockedFlags)
{
    struct CASE {
        uint32_t flags;
        bool reachable;
    };
    const CASE cases[] = {{navNODE_ACTIVE, true},
                          {navNODE_ACTIVE | navNODE_BLOCKED, false},
                          {navNODE_ACTIVE | navNODE_BLOCKED_A, false},
                          {navNODE_ACTIVE | navNODE_BLOCKED_B, false},
                          {navNODE_ACTIVE | navNODE_TEMP_BLOCKED, false},
                          {navNODE_ACTIVE | navNODE_DELETED, false},
                          {navNODE_ACTIVE | navNODE_TRANSIENT_8, true}};
    for (const CASE& c : cases) {
        navNODE node{dsSTRING("n")};
        node.flags = c.flags;
        EXPECT_EQ(navIsNodeReachable(node), c.reachable) << std::hex << c.flags;
    }
}

TEST_F(AiBhvPath, PreparingAPathClearsItsPassedMarksAndTheEndClearsThemAgain)
{
    bhvPATH_PARAMS params = Params({0, 1, 2});
    params.path.SetPassed(1, true);
    ASSERT_TRUE(m_stack->PushByParams(params, true, "patrol"));
    EXPECT_FALSE(Path()->Path().IsPassed(1));
    Frame();
    Arrive();
    Frame();
    EXPECT_TRUE(Path()->Path().IsPassed(0));
    bhvPATH_PARAMS copy = Params({0, 1});
    copy.path.SetPassed(0, true);
    copy.path.ClearTemporaryMarks();
    EXPECT_FALSE(copy.path.IsPassed(0));
}

// The arrival marks keep their standing answer: from each of the eight
// mark states, each mark set either way gives the answer the marks make.
TEST(AiBhvPathArrival, EachMarkSetKeepsTheStandingAnswer)
{
    for (int from = 0; from < 8; ++from) {
        for (int mark = 0; mark < 3; ++mark) {
            for (const bool on : {false, true}) {
                bhvPATH_ARRIVAL marks;
                marks.SetPrecise((from & 1) != 0);
                marks.SetLastSegment((from & 2) != 0);
                marks.SetTurnMark((from & 4) != 0);
                if (mark == 0)
                    marks.SetPrecise(on);
                else if (mark == 1)
                    marks.SetLastSegment(on);
                else
                    marks.SetTurnMark(on);
                const bool standing = (marks.Precise() && marks.LastSegment()) || marks.TurnMark();
                EXPECT_EQ(marks.ArrivesStanding(), standing) << "from " << from << ", mark " << mark << " " << on;
            }
        }
    }
}

}   // namespace
