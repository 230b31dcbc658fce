// The unit's hideout agent: the route along linked cover edges (one
// segment in the start's group, direction costs, at most four segments,
// none twice, systems apart), the link flags and margins, entering and
// leaving with its body events, script events, diagnostic line and leave
// countdown, and what a low or high hideout marks on its node and unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cover_request.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/nav/nav_node.h"
#include "engine/os/os_crash.h"

namespace {

// Edges along +x, each `length` long, the end side of each linked to the
// start side of the next.
struct EDGE_CHAIN {
    explicit EDGE_CHAIN(int count, float length = 4.0f)
    {
        for (int i = 0; i < count; ++i) {
            edges.push_back(std::make_unique<hoEDGE>());
            edges.back()->PlaceStraight({float(i) * length, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, length);
        }
        for (int i = 0; i + 1 < count; ++i)
            Link(*edges[i], *edges[i + 1]);
    }
    // a's end side continues into b's start side.
    static void Link(hoEDGE& a, hoEDGE& b)
    {
        a.neighbours[a.EndAt(true)].Push(&b);
        a.endFlags[a.EndAt(true)] |= hoEND_CONNECTED;
        b.neighbours[b.EndAt(false)].Push(&a);
        b.endFlags[b.EndAt(false)] |= hoEND_CONNECTED;
    }
    hoEDGE& operator[](int i) { return *edges[i]; }
    std::vector<std::unique_ptr<hoEDGE>> edges;
};

aiHO_ROUTE_STEP RouteStep(const hoEDGE& from, float position, const hoEDGE& to, float targetPosition)
{
    aiHO_ROUTE_STEP step;
    step.current = &from;
    step.position = position;
    step.target = &to;
    step.targetPosition = targetPosition;
    return step;
}

using EDGES = std::vector<const hoEDGE*>;
EDGES Edges(const aiHO_ROUTE& route) { return EDGES(route.begin(), route.end()); }

TEST(AiHoAgent, ARouteInTheStartsGroupIsOneSegmentWithoutSearch)
{
    EDGE_CHAIN chain(2);
    aiHO_AGENT agent(nullptr);
    aiHO_ROUTE route;
    float cost = -1.0f;
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(chain[0], 1.0f, chain[0], 3.0f), route, &cost));
    EXPECT_EQ(Edges(route), (EDGES{&chain[0]}));
    EXPECT_EQ(cost, 0.0f);

    // The next edge: 3 to the end, 0.25 for the link, 2 along the next.
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(chain[0], 1.0f, chain[1], 2.0f), route, &cost));
    EXPECT_EQ(Edges(route), (EDGES{&chain[0], &chain[1]}));
    EXPECT_NEAR(cost, 5.25f, 1e-4f);
    // And back from the next one's start.
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(chain[1], 1.0f, chain[0], 3.0f), route, &cost));
    EXPECT_EQ(Edges(route), (EDGES{&chain[1], &chain[0]}));
}

TEST(AiHoAgent, ThePreferredDirectionMakesARouteCheaperOrDearer)
{
    EDGE_CHAIN chain(2);
    aiHO_AGENT agent(nullptr);
    aiHO_ROUTE route;
    float plain = 0.0f;
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(chain[0], 1.0f, chain[1], 2.0f), route, &plain));
    struct CASE {
        m3dV direction;
        float cost;
    };
    // Along (dot 1): factor 0.45; across (dot 0): 1; against (dot -1): 3.
    for (const CASE& c :
         {CASE{{1.0f, 0.0f, 0.0f}, 3.0f * 0.45f + 0.25f + 2.0f * 0.45f}, CASE{{0.0f, 0.0f, 1.0f}, plain},
          CASE{{-1.0f, 0.0f, 0.0f}, 3.0f * 3.0f + 0.25f + 2.0f * 3.0f}}) {
        aiHO_ROUTE_STEP step = RouteStep(chain[0], 1.0f, chain[1], 2.0f);
        step.useDirection = true;
        step.preferredDirection = c.direction;
        float cost = 0.0f;
        ASSERT_TRUE(agent.FindHideoutRoute(step, route, &cost));
        EXPECT_NEAR(cost, c.cost, 1e-4f) << c.direction.x;
    }
    aiHO_ROUTE_STEP along = RouteStep(chain[0], 1.0f, chain[1], 2.0f);
    along.useDirection = true;
    along.preferredDirection = {1.0f, 0.0f, 0.0f};
    aiHO_ROUTE_STEP against = along;
    against.preferredDirection = {-1.0f, 0.0f, 0.0f};
    float cheap = 0.0f;
    float dear = 0.0f;
    ASSERT_TRUE(agent.FindHideoutRoute(along, route, &cheap));
    ASSERT_TRUE(agent.FindHideoutRoute(against, route, &dear));
    EXPECT_LT(cheap, plain);
    EXPECT_GE(dear, 2.0f * plain);
}

TEST(AiHoAgent, RoutesHoldAtMostFourSegmentsAndNoneTwice)
{
    EDGE_CHAIN chain(5);
    aiHO_AGENT agent(nullptr);
    aiHO_ROUTE route;
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(chain[0], 0.0f, chain[3], 1.0f), route));
    EXPECT_EQ(route.Count(), 4);
    EXPECT_FALSE(agent.FindHideoutRoute(RouteStep(chain[0], 0.0f, chain[4], 1.0f), route));
    EXPECT_TRUE(route.IsEmpty());

    // A ring of three, each side linked both ways, and an edge outside it:
    // the search ends and finds nothing.
    EDGE_CHAIN ring(3);
    EDGE_CHAIN::Link(ring[2], ring[0]);
    hoEDGE lonely;
    lonely.PlaceStraight({50.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_FALSE(agent.FindHideoutRoute(RouteStep(ring[0], 1.0f, lonely, 1.0f), route));
    // In the ring the cheaper way round wins, each edge once.
    ASSERT_TRUE(agent.FindHideoutRoute(RouteStep(ring[0], 1.0f, ring[2], 3.0f), route));
    EXPECT_EQ(Edges(route), (EDGES{&ring[0], &ring[2]}));

    // Unlinked sides (no end flag) do not carry a route.
    EDGE_CHAIN cut(2);
    cut[0].endFlags[cut[0].EndAt(true)] = 0;
    EXPECT_FALSE(agent.FindHideoutRoute(RouteStep(cut[0], 1.0f, cut[1], 1.0f), route));
}

// An agent whose second chain lies in another hideout system.
class TWO_SYSTEMS_AGENT : public aiHO_AGENT {
public:
    explicit TWO_SYSTEMS_AGENT(const hoEDGE* other) : aiHO_AGENT(nullptr), m_other(other) {}
    int32_t SegmentSystem(const hoEDGE& segment) const override { return &segment == m_other ? 2 : 1; }

private:
    const hoEDGE* m_other;
};

TEST(AiHoAgent, SegmentsOfOtherSystemsAreNeverJoined)
{
    EDGE_CHAIN chain(2);
    TWO_SYSTEMS_AGENT agent(&chain[1]);
    aiHO_ROUTE route;
    EXPECT_FALSE(agent.FindHideoutRoute(RouteStep(chain[0], 1.0f, chain[1], 1.0f), route));
}

TEST(AiHoAgent, LinkFlagsAndMargins)
{
    EDGE_CHAIN chain(2);
    aiHO_AGENT agent(nullptr);
    bool flag = true;
    // chain[1]'s start side links to chain[0]; its end side links nothing.
    EXPECT_TRUE(agent.StartLinkFlag(chain[1], &chain[0], flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(agent.EndLinkFlag(chain[1], &chain[0], flag));
    chain[1].endFlags[chain[1].EndAt(false)] |= hoEND_OUTER;
    EXPECT_TRUE(agent.StartLinkFlag(chain[1], &chain[0], flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(agent.EndLinkFlag(chain[0], &chain[1], flag));

    hoEDGE edge;
    edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 4.0f);
    edge.usableStart = 0.5f;
    edge.usableEnd = 3.0f;
    float start = 0.0f;
    float end = 0.0f;
    agent.SegmentMargins(edge, start, end);
    EXPECT_FLOAT_EQ(start, 0.5f);
    EXPECT_FLOAT_EQ(end, 1.0f);
    EXPECT_FLOAT_EQ(agent.ClampOnSegment(0.1f, edge), 0.5f);
    EXPECT_FLOAT_EQ(agent.ClampOnSegment(3.5f, edge), 3.0f);
    EXPECT_FLOAT_EQ(agent.ClampOnSegment(2.0f, edge), 2.0f);
    // Too short for its margins (0.5 and 0.8): unchanged.
    edge.length = 1.2f;
    edge.usableEnd = 0.4f;
    EXPECT_FLOAT_EQ(agent.ClampOnSegment(0.1f, edge), 0.1f);

    // The base answers neutrally.
    aiNAV_USER base;
    EXPECT_FALSE(base.UsesHideouts());
    aiHO_ROUTE route;
    EXPECT_FALSE(base.FindHideoutRoute(RouteStep(chain[0], 0.0f, chain[0], 1.0f), route));
    EXPECT_TRUE(base.CurrentHideout().IsEmpty());
    EXPECT_EQ(base.NodeIdOf(3), -1);
    dsVECTOR<int32_t> ids;
    base.AppendId(ids, 7);
    int32_t first = -1;
    EXPECT_TRUE(base.FirstId(ids, first));
    EXPECT_EQ(first, 7);
}

// A body that records its events and answers the flags it is given.
class HIDING_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    bool SendEventArg(dsSTRID event, void* data) override
    {
        (void)data;
        events.push_back(event.GetStr());
        return true;
    }
    bool HasStateFlag(const aiBODY_FLAG& flag) const override
    {
        const dsSTRID name = flag.name;
        for (const std::string& flag : flags)
            if (flag == name.GetStr())
                return true;
        return false;
    }
    std::vector<std::string> events;
    std::vector<std::string> flags;
};

class HIDING_UNIT : public aiUNIT {
public:
    HIDING_UNIT()
    {
        body = new HIDING_BODY(this);
        SetBody(body);
    }
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        (void)count;
        (void)arguments;
        raised.push_back(name);
    }
    HIDING_BODY* body;
    std::vector<std::string> raised;
};

using EVENT_NAMES = std::vector<std::string>;

TEST(AiHoAgent, EnteringAndLeavingTellTheBodyAndTheScript)
{
    HIDING_UNIT unit;
    aiHO_AGENT agent(&unit);
    EDGE_CHAIN chain(1);
    const hoEDGE_REF place(&chain[0], 1.0f);

    agent.EnterHideout(place);
    EXPECT_EQ(unit.raised, EVENT_NAMES{"OnEnterHO"});
    agent.OnEnteredHideout(place);
    EXPECT_EQ(unit.body->events, (EVENT_NAMES{"hideout__enter", "hideout__enter_stand"}));
    EXPECT_TRUE(agent.IsInHideout());
    EXPECT_TRUE(agent.IsCurrentHideout(place));
    // The hideout it is in already: no second "OnEnterHO()".
    agent.EnterHideout(hoEDGE_REF(&chain[0], 2.0f));
    EXPECT_EQ(unit.raised.size(), 1u);

    // The countdown: armed while in the hideout, the leave one tick later.
    agent.UpdateHideout();
    EXPECT_EQ(agent.GetLeaveCountdown(), 1);
    agent.TickLeaveCountdown();
    EXPECT_TRUE(agent.IsInHideout());
    agent.TickLeaveCountdown();
    EXPECT_FALSE(agent.IsInHideout());
    EXPECT_EQ(agent.GetLeaveCountdown(), -1);
    EXPECT_EQ(unit.body->events.back(), "hideout__leave");
    EXPECT_EQ(unit.raised.back(), "OnLeaveHO");
    // Out of cover nothing more leaves.
    agent.TickLeaveCountdown();
    agent.LeaveHideout();
    EXPECT_EQ(unit.raised.size(), 2u);

    // Running bodies skip the standing entry; CancelLeave disarms.
    unit.body->events.clear();
    unit.body->flags = {"loco_run"};
    agent.OnEnteredHideout(place);
    EXPECT_EQ(unit.body->events, EVENT_NAMES{"hideout__enter"});
    agent.UpdateHideout();
    agent.CancelLeave();
    EXPECT_EQ(agent.GetLeaveCountdown(), -1);
}

TEST(AiHoAgent, SwitchingLeavesTheOldHideoutAndEntersTheNew)
{
    HIDING_UNIT unit;
    aiHO_AGENT agent(&unit);
    EDGE_CHAIN first(1);
    hoEDGE other;
    other.PlaceStraight({0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 3.0f);
    agent.OnEnteredHideout(hoEDGE_REF(&first[0], 1.0f));
    unit.body->events.clear();
    agent.SwitchHideout(hoEDGE_REF(&other, 1.0f));
    EXPECT_EQ(unit.raised, (EVENT_NAMES{"OnLeaveHO", "OnEnterHO"}));
    EXPECT_EQ(unit.body->events, (EVENT_NAMES{"hideout__leave", "hideout__enter", "hideout__enter_stand"}));
    EXPECT_TRUE(agent.IsCurrentHideout(hoEDGE_REF(&other, 2.0f)));
    // Into the same one again: nothing.
    agent.SwitchHideout(hoEDGE_REF(&other, 2.0f));
    EXPECT_EQ(unit.raised.size(), 2u);
    // An empty reference does nothing.
    agent.SwitchHideout(hoEDGE_REF());
    agent.EnterHideout(hoEDGE_REF());
    EXPECT_EQ(unit.raised.size(), 2u);
}

std::string gDebugText;
void CollectDebugText(const char* text) { gDebugText += text; }

// Entering names the unit, the edge's object (none here) and whether the
// edge is low.
TEST(AiHoAgent, EnteringSaysWhereTheUnitTakesCover)
{
    HIDING_UNIT unit;
    unit.SetName(dsSTRING("soldier"));
    aiHO_AGENT agent(&unit);
    EDGE_CHAIN chain(2);
    chain[0].flags &= uint16_t(~hoEDGE_LOW);
    chain[1].flags |= hoEDGE_LOW;
    gDebugText.clear();
    const osDEBUG_OUTPUT_SINK before = osSetDebugOutputSink(&CollectDebugText);
    agent.OnEnteredHideout(hoEDGE_REF(&chain[0], 1.0f));
    agent.OnEnteredHideout(hoEDGE_REF(&chain[1], 1.0f));
    osSetDebugOutputSink(before);
    EXPECT_EQ(gDebugText, "ai: soldier takes cover at ? (high)\nai: soldier takes cover at ? (low)\n");
}

// The hideout system's answer for the query: none, or a hideout on the
// edge, high unless the edge is low.
class ONE_EDGE_SYSTEM : public hideout_sys {
public:
    hoEDGE_HIDEOUT* FindByQuery(const hoEDGE_QUERY& query) override
    {
        if (!edge)
            return nullptr;
        auto* hideout = new hoEDGE_HIDEOUT(query, 1);
        hideout->position = hoEDGE_REF(edge, 1.0f);
        hideout->UpdatePlacement();
        return hideout;
    }
    hoEDGE* edge = nullptr;
};

// A low hideout is shot over: its node and the unit sent into it say so;
// a high one clears both, and a node without a hideout is marked.
TEST(AiHoAgent, ALowHideoutMarksItsNodeAndTheUnit)
{
    HIDING_UNIT unit;
    aiHO_AGENT agent(&unit);
    ONE_EDGE_SYSTEM system;
    aiHO_AGENT::SetHideoutSystem(&system);
    EDGE_CHAIN chain(1);
    struct CASE {
        bool found;
        bool low;
    } const cases[] = {{true, true}, {true, false}, {false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.found ? (c.low ? "low" : "high") : "none");
        chain[0].flags = uint16_t(c.low ? chain[0].flags | hoEDGE_LOW : chain[0].flags & ~hoEDGE_LOW);
        system.edge = c.found ? &chain[0] : nullptr;
        navNODE node{dsSTRING("ho")};
        node.flags = c.low ? 0 : aiNODE_LOW_HIDEOUT;
        std::unique_ptr<hoEDGE_HIDEOUT> hideout(agent.ResolveNodeHideout(&node, 1, 0.0f, false, true));
        ASSERT_EQ(hideout != nullptr, c.found);
        EXPECT_EQ((node.flags & aiNODE_NO_HIDEOUT) != 0, !c.found);
        if (!c.found)
            continue;
        EXPECT_EQ((node.flags & aiNODE_LOW_HIDEOUT) != 0, c.low);
        unit.GetState().stateWord = c.low ? 0u : uint32_t(aiSTATE_LOW_HIDEOUT);
        agent.ApplySideFlag(hideout->position);
        EXPECT_EQ((unit.GetState().stateWord & aiSTATE_LOW_HIDEOUT) != 0, c.low);
    }
    aiHO_AGENT::SetHideoutSystem(nullptr);
}

// A cover request that wants the unit out of cover or not.
class OUT_REQUEST : public aiCOVER_REQUEST {
public:
    bool WantsOutOfCover() const override { return wantsOut; }
    bool IsBusy() const override { return false; }
    m3dV CoverPosition() const override { return {0.0f, 0.0f, 0.0f}; }
    m3dV CoverDirection() const override { return {0.0f, 0.0f, 1.0f}; }
    int32_t CoverSide() const override { return aiCOVER_SIDE_NONE; }
    bool IsStanding() const override { return true; }
    bool wantsOut = false;
};

TEST(AiHoAgent, OutOfAHideoutTheBodyIsSentOutWhileTheCoverRequestWantsTheUnitOut)
{
    HIDING_UNIT unit;
    aiHO_AGENT agent(&unit);
    OUT_REQUEST request;
    struct CASE {
        bool hasRequest;
        bool wantsOut;
        EVENT_NAMES events;
    } const cases[] = {
        {false, false, {}},
        {true, false, {}},
        {true, true, {"hideout__leave"}},
    };
    for (const CASE& c : cases) {
        unit.body->events.clear();
        request.wantsOut = c.wantsOut;
        unit.GetState().coverRequest = c.hasRequest ? &request : nullptr;
        EXPECT_EQ(aiIsAskedOutOfCover(&unit), c.hasRequest && c.wantsOut);
        agent.UpdateHideout();
        EXPECT_EQ(unit.body->events, c.events) << c.hasRequest << c.wantsOut;
        EXPECT_EQ(agent.GetLeaveCountdown(), -1);
    }
    unit.GetState().coverRequest = nullptr;
    EXPECT_FALSE(aiIsAskedOutOfCover(nullptr));
}

TEST(AiHoAgent, AlwaysInHideoutNeverArmsTheCountdown)
{
    HIDING_UNIT unit;
    auto* desc = new aiBRAIN_DESC();
    desc->modifiers.alwaysInHO = true;
    desc->enterHOPosShiftToHO = 0.25f;
    aiHO_AGENT agent(&unit);   // made before the unit has its class
    unit.SetClassDesc(desc);
    EXPECT_TRUE(agent.IsAlwaysInHideout());
    EXPECT_EQ(unit.hoAgent->GetUnit(), &unit);   // every unit has its own
    EXPECT_TRUE(unit.hoAgent->IsAlwaysInHideout());
    EXPECT_FLOAT_EQ(agent.GetPosShiftToHideout(), 0.25f);
    EDGE_CHAIN chain(1);
    agent.OnEnteredHideout(hoEDGE_REF(&chain[0], 1.0f));
    agent.UpdateHideout();
    EXPECT_EQ(agent.GetLeaveCountdown(), -1);
    agent.TickLeaveCountdown();
    EXPECT_TRUE(agent.IsInHideout());
}

}   // namespace
