// Path finding: the search and its open set, the goal and cost policies,
// linking a free start or end into the graph, the path built from the
// predecessors and the query's refusals.
#include "engine/nav/nav_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/nav/nav_link.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Records the search notices as one letter apiece, so a single string comparison checks which
// came, how often and in what order. A matrix request receives only the translation, taken from
// position at that moment.
class UNIT : public navUNIT {
public:
    int32_t GetGroupId() const override { return 5; }
    void GetWorldMatrix(m3dMATR& out) const override { out.SetTranslation(position.x, position.y, position.z); }
    const navUNIT_CONFIG* GetNavConfig() const override { return &config; }
    void OnSearchStart(navSYSTEM*) override { notices += "a"; }
    void OnSearchSuspend(navSYSTEM*) override { notices += "b"; }
    void OnSearchResume(navSYSTEM*) override { notices += "c"; }
    void OnSearchEnd(navSYSTEM*) override { notices += "d"; }

    navUNIT_CONFIG config;
    m3dV position = {0.0f, 0.0f, 0.0f};
    std::string notices;
};

// Holds the system under test and the waypoint ids in chain order, so that m_ids[i] is the
// waypoint placed at x = i. Chain appends to m_ids, so a test that builds a second chain has to
// clear the list first or the old ids would be linked again.
class NavQuery : public NavTest {
protected:
    // A chain of n waypoints one apart along x, linked both ways.
    void Chain(int n)
    {
        m_system = m_manager.AddSystem("chain");
        for (int i = 0; i < n; ++i)
            m_ids.push_back(Waypoint(dsStrFormat("c%d", i).CStr(), {float(i), 0.0f, 0.0f}));
        // Chain never adds nodes itself: they enter the system as ends of these links. A chain of
        // one waypoint would therefore leave the graph without it.
        for (int i = 0; i + 1 < n; ++i)
            m_system->AddTwoWayEdges(uint16_t(m_ids[i]), uint16_t(m_ids[i + 1]), nullptr, nullptr);
    }
    // Waypoint ids and graph indices are separate numberings. In these tests startNodeId and
    // targetIds take ids, while targetNodeId and the graph calls take the local index returned
    // here.
    int32_t Local(int i) const { return m_system->Graph().FindById(m_ids[size_t(i)]); }

    navSYSTEM* m_system = nullptr;
    std::vector<int32_t> m_ids;
};

TEST_F(NavQuery, MinCostKeepsTheSearchPastAnEarlyEnd)
{
    Chain(8);
    struct CASE {
        int target;
        bool found;
    };
    // The chain has one route and unit steps, so the path to target i costs i. Against a minimum
    // of 5, target 4 arrives too cheaply and fails, 6 passes, and 5 shows that the minimum itself
    // is enough.
    for (const CASE& c : {CASE{4, false}, CASE{6, true}, CASE{5, true}}) {
        navQUERY query;
        query.startNodeId = int16_t(m_ids[0]);
        query.targetNodeId = int16_t(Local(c.target));
        query.minCost = 5.0f;
        navPATH path;
        EXPECT_EQ(query.FindPath(*m_system, path), c.found) << c.target;
        if (c.found) {
            EXPECT_FLOAT_EQ(query.GetPathCost(), float(c.target));
            // Every node but the start, then the end node replaced by the target's.
            EXPECT_EQ(path.Count(), c.target + 1);
            EXPECT_EQ(path.LastNodeId(), m_ids[size_t(c.target)]);
        } else {
            EXPECT_EQ(query.GetError(), dsSTRING("no path to the goal"));
            EXPECT_TRUE(path.IsEmpty());
        }
    }
}

TEST_F(NavQuery, MasksChangeOnlyWhenBothDiffer)
{
    UNIT unit;
    struct CASE {
        uint16_t edgeMask;
        uint32_t nodeMask;
        bool changed;
    };
    // A fresh query holds 12 and 6. The first case differs only in the edge mask and the second
    // only in the node mask, so both leave the query as it was; the third differs in both and
    // replaces the pair.
    for (const CASE& c : {CASE{4, 6, false}, CASE{12, 2, false}, CASE{4, 2, true}}) {
        unit.config.edgeMask = c.edgeMask;
        unit.config.nodeMask = c.nodeMask;
        navQUERY query(&unit);
        EXPECT_EQ(query.RefreshMasks(), c.changed);
        EXPECT_EQ(query.edgeMask, c.changed ? c.edgeMask : 12);
        EXPECT_EQ(query.nodeMask, c.changed ? c.nodeMask : 6u);
    }
}

TEST_F(NavQuery, CandidatesTheSystemLacksAreSkipped)
{
    Chain(5);
    navQUERY query;
    query.startNodeId = int16_t(m_ids[0]);
    query.targetIds.Push(uint16_t(m_ids[2]));
    // No waypoint of the chain has this id. It sits between two good ones to show that dropping it
    // neither ends the scan nor disturbs the order of the rest.
    query.targetIds.Push(uint16_t(30000));
    query.targetIds.Push(uint16_t(m_ids[4]));
    ASSERT_TRUE(query.Prepare(*m_system));
    ASSERT_EQ(query.GetTargets().Count(), 2);
    EXPECT_EQ(query.GetTargets()[0].id, m_ids[2]);
    EXPECT_EQ(query.GetTargets()[1].id, m_ids[4]);
    navPATH path;
    ASSERT_TRUE(query.FindPath(*m_system, path));
    // Both remaining candidates can be reached; c2 wins because it costs 2 against 4 for c4.
    EXPECT_EQ(path.LastNodeId(), m_ids[2]);

    // When the skipping leaves no candidate at all, the query is refused with a message of its own
    // rather than reported as a failed search.
    navQUERY none;
    none.startNodeId = int16_t(m_ids[0]);
    none.targetIds.Push(uint16_t(30000));
    EXPECT_FALSE(none.FindPath(*m_system, path));
    EXPECT_EQ(none.GetError(), dsSTRING("no candidate is in the nav system"));
}

TEST_F(NavQuery, WithoutAStartNodeTheOwnersMatrixStartsTheSearch)
{
    Chain(4);
    UNIT unit;
    // The start lies 0.2 past c2 on the chain's own line, so the cost back to c0 is 2.2 whichever
    // nearby node the start is linked through.
    unit.position = {2.2f, 0.0f, 0.0f};
    navQUERY query(&unit);
    query.targetNodeId = int16_t(Local(0));
    navPATH path;
    ASSERT_TRUE(query.FindPath(*m_system, path));
    // A free start takes the graph's reserved start slot instead of a waypoint's index, which is
    // why the links made to that slot have to be removed afterwards.
    EXPECT_EQ(query.GetStartLocal(), m_system->Graph().StartIndex());
    EXPECT_EQ(unit.notices, "abcd");
    EXPECT_EQ(path.LastNodeId(), m_ids[0]);
    EXPECT_NEAR(query.GetPathCost(), 2.2f, 1e-5f);
    // The virtual links are gone after the query.
    EXPECT_EQ(m_system->Graph().FindEdge(Local(2), m_system->Graph().StartIndex()), nullptr);
}

TEST_F(NavQuery, BadTargetsAnswerFalseWithTheReason)
{
    Chain(3);
    struct CASE {
        int16_t targetNode;
        const char* error;
    };
    // Chain(3) fills local indices 0 to 2, so 3 is the first one past the end. 0x8001 becomes
    // negative as an int16_t and is answered like -1, as no target rather than as a missing node.
    for (const CASE& c : {CASE{-1, "the query has no target"}, CASE{3, "the target node is not in the nav system"},
                          CASE{int16_t(0x8001), "the query has no target"}}) {
        navQUERY query;
        query.startNodeId = int16_t(m_ids[0]);
        query.targetNodeId = c.targetNode;
        navPATH path;
        EXPECT_FALSE(query.FindPath(*m_system, path)) << c.targetNode;
        EXPECT_EQ(query.GetError(), dsSTRING(c.error));
    }
    navSYSTEM* empty = m_manager.AddSystem("empty");
    navQUERY query;
    navPATH path;
    // This query sets neither start nor target, yet the reason given is the empty system: that
    // check comes before the one for a missing target.
    EXPECT_FALSE(query.FindPath(*empty, path));
    EXPECT_EQ(query.GetError(), dsSTRING("the nav system has no nodes"));
}

// A goal that refuses every edge and takes a node at cost 0 as it is told.
class REFUSE_ALL : public navGOAL {
public:
    explicit REFUSE_ALL(bool takeStart) : m_takeStart(takeStart) {}
    bool AcceptEdge(int32_t, int32_t) const override { return false; }
    bool IsGoal(int32_t, float cost) const override { return m_takeStart && cost == 0.0f; }

private:
    bool m_takeStart;
};

// A goal whose every edge costs the given amount; any node past 0 ends it.
class PRICED : public navGOAL {
public:
    explicit PRICED(float price) : m_price(price) {}
    float EdgeCost(int32_t, int32_t, float) const override { return m_price; }
    bool IsGoal(int32_t, float cost) const override { return cost > 0.0f; }

private:
    float m_price;
};

TEST_F(NavQuery, TheSearchEndsWithoutAGoalOrAReachableNode)
{
    Chain(3);
    navGRAPH& graph = m_system->Graph();
    // With its edges refused, the search has nothing left after the start and answers -1. The next
    // call shows that the start itself is offered to IsGoal, at cost 0, before an edge is needed.
    EXPECT_EQ(navSearch(graph, 0, REFUSE_ALL(false)), -1);
    EXPECT_EQ(navSearch(graph, 0, REFUSE_ALL(true)), 0);
    // A price equal to navUNREACHABLE does not improve on the cost of an unvisited node, so node 1
    // is never opened. Its cost has to be read before the next search, which writes to the same
    // graph.
    EXPECT_EQ(navSearch(graph, 0, PRICED(navUNREACHABLE)), -1);
    EXPECT_EQ(graph.GetCost(1), navUNREACHABLE);
    // A very high price that is still below the limit opens node 1 normally.
    EXPECT_EQ(navSearch(graph, 0, PRICED(1999999.0f)), 1);
    // A start index outside the graph, negative or too large, gives the same -1 as a search
    // without a result.
    EXPECT_EQ(navSearch(graph, -1, PRICED(1.0f)), -1);
    EXPECT_EQ(navSearch(graph, 0x8000, PRICED(1.0f)), -1);
}

TEST_F(NavQuery, UnitCostsFollowTheUseCountAndTheLinkData)
{
    Chain(3);
    navGRAPH& graph = m_system->Graph();
    navEDGE* edge = graph.FindEdge(0, 1);
    navEdgeSetUses(edge->word, 3);
    navEDGE_DATA data;
    data.lenMul = 2.0f;
    data.flags = navEDGE_CONTACT;
    // The edge gets a heap copy of its own, so the local data can be changed later without
    // touching the link.
    edge->data = navCopyEdgeData(&data);
    // Without a unit the cost passes through unchanged, although this edge already has both a use
    // count and link data.
    EXPECT_EQ(navUNIT_COST(nullptr, &graph).EdgeCost(0, 1, 4.0f), 4.0f);
    UNIT unit;
    unit.config.weights[3] = 6.0f;
    const navUNIT_COST cost(&unit, &graph);
    // The use count of 3 picks weights[3], which is added before the multipliers apply: 4 + 6 =
    // 10, times lenMul 2, times 0.9 for the contact flag, makes 18. Edge 1 to 2 has no uses and no
    // data, so it only adds weights[0].
    EXPECT_FLOAT_EQ(cost.EdgeCost(0, 1, 4.0f), (4.0f + 6.0f) * 2.0f * 0.9f);
    EXPECT_FLOAT_EQ(cost.EdgeCost(1, 2, 4.0f), 4.0f + unit.config.weights[0]);
    EXPECT_TRUE(cost.AcceptEdge(0, 1));
    // Smart-object and link-group links only as the unit allows.
    struct CASE {
        const char* smt;
        uint32_t flags;
        uint8_t smart, flag1;
        bool accepted;
    };
    // The two permissions are independent: a named smart object needs allowSmartLinks and flag 1
    // needs allowFlag1Links. The third case is refused although smart links are allowed, because
    // its link carries only the flag.
    for (const CASE& c : {CASE{"lift", 0, 0, 0, false}, CASE{"lift", 0, 1, 0, true}, CASE{"", 1, 1, 0, false},
                          CASE{"", 1, 0, 1, true}, CASE{"lift", 1, 1, 1, true}}) {
        data.smtObjName = c.smt;
        data.flags = c.flags;
        // The edge holds a raw pointer, so the previous copy is freed before a new one takes its
        // place.
        delete edge->data;
        edge->data = navCopyEdgeData(&data);
        unit.config.allowSmartLinks = c.smart;
        unit.config.allowFlag1Links = c.flag1;
        EXPECT_EQ(navUNIT_COST(&unit, &graph).AcceptEdge(0, 1), c.accepted) << c.smt << c.flags;
    }
}

TEST_F(NavQuery, CandidatesAddTheirScaledPenalty)
{
    dsVECTOR<navQUERY_TARGET> targets;
    for (float extra : {100.0f, 30.0f, 50.0f}) {
        navQUERY_TARGET t;
        // Gives local indices 10, 3 and 5, which are out of order on purpose so that the sort has
        // work to do.
        t.local = int16_t(extra / 10.0f);
        t.extraCost = extra;
        targets.Push(t);
    }
    float two = 2.0f;
    // Copies the bit pattern of 2.0f instead of assigning a number. This has to happen before the
    // goal is built, because its constructor sorts the list in place and moves the entry with
    // local 10 from the front to the back.
    std::memcpy(&targets[0].value, &two, sizeof(two));
    const navGOAL_CANDIDATES goal(12, 6, -1, nullptr, &targets);
    EXPECT_EQ(targets[0].local, 3);   // sorted by local index
    // The penalty is scaled by its size: 30 adds 0.3, 50 adds 25 and 100 adds its full 100, plus
    // the 2 stored in value, so a base cost of 1 becomes 103. Node 4 is no candidate and keeps its
    // plain cost.
    EXPECT_FLOAT_EQ(goal.EdgeCost(0, 3, 1.0f), 1.3f);
    EXPECT_FLOAT_EQ(goal.EdgeCost(0, 5, 1.0f), 26.0f);
    EXPECT_FLOAT_EQ(goal.EdgeCost(0, 10, 1.0f), 103.0f);
    EXPECT_FLOAT_EQ(goal.EdgeCost(0, 4, 1.0f), 1.0f);
    EXPECT_TRUE(goal.IsGoal(5, 0.0f));
    EXPECT_FALSE(goal.IsGoal(4, 0.0f));
}

TEST_F(NavQuery, CandidateListsOfEveryLengthAreSortedAndFound)
{
    // Short lists sort by exchanges, lists above 100 by the heap sort; keys
    // descending with repeats, so every pair starts out of order.
    for (const int32_t count : {1, 2, 100, 101, 257}) {
        SCOPED_TRACE(count);
        dsVECTOR<navQUERY_TARGET> targets;
        for (int32_t i = 0; i < count; ++i) {
            navQUERY_TARGET t;
            // The integer division comes first, which produces the repeats: a count of 5 gives 6,
            // 6, 3, 3, 0. As the keys are multiples of 3, key + 1 is never in the list and serves
            // below as a certain miss.
            t.local = int16_t((count - i) / 2 * 3);
            targets.Push(t);
        }
        const navGOAL_CANDIDATES goal(12, 6, -1, nullptr, &targets);
        ASSERT_EQ(targets.Count(), count);
        for (int32_t i = 1; i < count; ++i)
            ASSERT_LE(targets[i - 1].local, targets[i].local) << i;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t key = (count - i) / 2 * 3;
            EXPECT_TRUE(goal.IsGoal(key, 0.0f)) << key;
            EXPECT_FALSE(goal.IsGoal(key + 1, 0.0f)) << key;
        }
    }
}

// Shared by the link tests below and never reset by them, so a test sets it to 0 right before the
// linking it wants to count.
int gTested = 0;
bool CountingTest(const navNODE&, const m3dV&, void*)
{
    ++gTested;
    return true;
}

// Penalties by node id; navDEFAULT_PENALTY for the rest.
class PENALTIES : public navPENALTY_MAP {
public:
    void ReportLink(int16_t, int16_t, int16_t, uint16_t, uint16_t) override {}
    float GetNodePenalty(navNODE* node) override
    {
        // The node arrives without its id, so the id is looked up through the global manager; the
        // waypoints must belong to that one.
        const int32_t id = navGetManager()->GetNodeId(node);
        return id == known ? 30.0f : navDEFAULT_PENALTY;
    }
    int32_t known = -1;
};

TEST_F(NavQuery, CandidatesTakeTheirPenaltyWhenAskedAndTheSystemHasOne)
{
    Chain(5);
    PENALTIES map;
    map.known = m_ids[2];
    m_manager.SetPenaltyMap(&map);
    m_host.penaltyPoints.Push({2.0f, 0.0f, 10.0f});   // 10 from c2: 20 / 10 more
    struct CASE {
        bool ask, systemPenalty;
        float c2, c4;
    };
    // c2 has the known penalty of 30 plus 20 / 10 = 32. c4 is sqrt(2² + 10²) = sqrt(104) from the
    // point, so about 1.96 is added to the default. With either switch off, the extra cost stays
    // 0.
    for (const CASE& c : {CASE{true, true, 32.0f, navDEFAULT_PENALTY + 20.0f / std::sqrt(104.0f)},
                          CASE{false, true, 0.0f, 0.0f}, CASE{true, false, 0.0f, 0.0f}}) {
        m_system->penaltyA = c.systemPenalty ? 1 : 0;
        navQUERY query;
        query.startNodeId = int16_t(m_ids[0]);
        query.targetIds.Push(uint16_t(m_ids[2]));
        query.targetIds.Push(uint16_t(m_ids[4]));
        query.addPenalty = c.ask ? 1 : 0;
        ASSERT_TRUE(query.Prepare(*m_system));
        ASSERT_EQ(query.GetTargets().Count(), 2);
        EXPECT_NEAR(query.GetTargets()[0].extraCost, c.c2, 1e-3f) << c.ask << c.systemPenalty;
        EXPECT_NEAR(query.GetTargets()[1].extraCost, c.c4, 1e-3f) << c.ask << c.systemPenalty;
    }
    // The manager was given the address of a local object, so it is detached before that object
    // goes out of scope.
    m_manager.SetPenaltyMap(nullptr);
}

TEST_F(NavQuery, AStartNearALinkedNodeJoinsItAndItsNeighboursUntested)
{
    Chain(4);
    navGRAPH& graph = m_system->Graph();
    const int32_t start = graph.StartIndex();
    graph.NodeAt(start)->SetMatrixAtCenter({1.5f, 0.0f, 0.0f});   // 0.5 from c1, 0.5 from c2
    gTested = 0;
    ASSERT_TRUE(navLinkNode(graph, start, -1, 6, 12, CountingTest, nullptr, -1.0f));
    EXPECT_EQ(gTested, 0);
    dsVECTOR<int16_t> joined;
    graph.NeighbourList(start, joined);
    // The count does not depend on how the tie at 0.5 is settled: c2 as the nearest node would
    // bring c1 and c3, again three.
    EXPECT_EQ(joined.Count(), 3);   // c1 (nearest) and its neighbours c0 and c2
}

// The near-node join reaches 1.0 from a linked node: at 0.99 and at 1.0 the
// start joins c1 and its neighbours untested; at 1.01 every node is tested
// instead (four nodes: all of them).
TEST_F(NavQuery, TheNearNodeJoinReachesOneFromTheNode)
{
    const struct {
        float offset;
        int tested;
        int joined;
    } cases[] = {{0.99f, 0, 3}, {1.0f, 0, 3}, {1.01f, 4, 4}};
    for (const auto& c : cases) {
        // The reset discards the previous round's system and waypoints, so the ids must go too;
        // otherwise Chain would append after them and link by stale ids.
        m_manager.Reset();
        m_ids.clear();
        Chain(4);
        navGRAPH& graph = m_system->Graph();
        const int32_t start = graph.StartIndex();
        // The start is moved along y from c1, so its distance to c1 is exactly the offset, while
        // c0 and c2 are always farther away.
        graph.NodeAt(start)->SetMatrixAtCenter({1.0f, c.offset, 0.0f});
        gTested = 0;
        ASSERT_TRUE(navLinkNode(graph, start, -1, 6, 12, CountingTest, nullptr, -1.0f)) << c.offset;
        EXPECT_EQ(gTested, c.tested) << c.offset;
        dsVECTOR<int16_t> joined;
        EXPECT_EQ(graph.NeighbourList(start, joined), c.joined) << c.offset;
    }
}

TEST_F(NavQuery, NineNodesAreEachTestedTenOnlyTheFifteenNearest)
{
    for (int n : {9, 10, 20}) {
        m_manager.Reset();
        navSYSTEM* system = m_manager.AddSystem("line");
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(Waypoint(dsStrFormat("l%d", i).CStr(), {0.3f * float(i), 0.0f, 0.0f}));
        for (int i = 0; i + 1 < n; ++i)
            system->AddTwoWayEdges(uint16_t(ids[size_t(i)]), uint16_t(ids[size_t(i + 1)]), nullptr, nullptr);
        navGRAPH& graph = system->Graph();
        graph.searchFlags |= navSEARCH_UNIT_LINKED;   // no near-node join
        graph.NodeAt(graph.StartIndex())->SetMatrixAtCenter({0.0f, 3.0f, 0.0f});
        gTested = 0;
        // A test that refuses: every candidate is asked until the walk ends.
        const navLINK_TEST refuse = [](const navNODE&, const m3dV&, void*) {
            ++gTested;
            return false;
        };
        EXPECT_FALSE(navLinkNode(graph, graph.StartIndex(), -1, 6, 12, refuse, nullptr, -1.0f));
        // Works out to the smaller of n and 15: 9 and 10 nodes are all asked, while of 20 only 15
        // are. The refusals matter here, since an accepted link could end the walk early.
        EXPECT_EQ(gTested, n < 10 ? n : (n < 15 ? n : 15)) << n;
    }
}

TEST_F(NavQuery, AFirstLinkOnlyStartJoinsOneNode)
{
    Chain(12);
    navGRAPH& graph = m_system->Graph();
    // The first flag turns off the near-node join, and the second stops linking after one accepted
    // node. As the test accepts everything, that node is the nearest: c5 at distance 2, ahead of
    // c4 and c6 at about 2.24.
    graph.searchFlags |= navSEARCH_UNIT_LINKED | navSEARCH_FIRST_LINK_ONLY;
    graph.NodeAt(graph.StartIndex())->SetMatrixAtCenter({5.0f, 2.0f, 0.0f});
    ASSERT_TRUE(navLinkNode(graph, graph.StartIndex(), -1, 6, 12, CountingTest, nullptr, -1.0f));
    dsVECTOR<int16_t> joined;
    EXPECT_EQ(graph.NeighbourList(graph.StartIndex(), joined), 1);
    EXPECT_EQ(joined[0], Local(5));
}

TEST_F(NavQuery, ALastPointAtTheTargetBecomesTheTargetsOwnPoint)
{
    Chain(3);
    navGRAPH& graph = m_system->Graph();
    struct CASE {
        float offset;
        bool replaced;
    };
    // Floats near 2 are about 2.4e-7 apart, so the smaller offset survives the addition as a real
    // difference and checks a tolerance rather than exact equality. The larger one lies outside
    // that tolerance.
    for (const CASE& c : {CASE{0.0000005f, true}, CASE{0.00001f, false}}) {
        navNODE near{dsSTRING("near")};
        near.SetMatrixAtCenter({2.0f + c.offset, 0.0f, 0.0f});
        navPATH path;
        path.AppendFromNode(near, 30, 0, 0, 1, -1);
        navFinishPath(graph, Local(2), path);
        ASSERT_EQ(path.Count(), 1);
        // The point is overwritten in place, not appended: the count stays 1 and the id changes
        // from 30 to that of c2, while edgeFrom and nsId keep the values given at the append.
        EXPECT_EQ(path.NodeIdAt(0), c.replaced ? m_ids[2] : 30) << c.offset;
        EXPECT_EQ(path.At(0).edgeFrom, 1);
        EXPECT_EQ(path.At(0).nsId, 0);
    }
}

TEST_F(NavQuery, ReachabilityIsAQuery)
{
    Chain(4);
    const int32_t lone = Waypoint("lone", {9, 0, 0});
    // Put into the system without any edge, this node fails for lack of a route, unlike id 30000,
    // which the system does not know.
    m_system->AddNode(uint16_t(lone));
    EXPECT_TRUE(navIsNodeReachable(*m_system, m_ids[0], m_ids[3]));
    EXPECT_FALSE(navIsNodeReachable(*m_system, m_ids[0], lone));
    EXPECT_FALSE(navIsNodeReachable(*m_system, m_ids[0], 30000));
    // c2 lies on the only route from c0 to c3, so blocking it turns the first answer around. It
    // comes last because the flag stays set.
    Node(m_ids[2]).flags |= navNODE_TEMP_BLOCKED;
    EXPECT_FALSE(navIsNodeReachable(*m_system, m_ids[0], m_ids[3]));
}

TEST_F(NavQuery, RegionQueriesListTheUsableNodesNearestFirst)
{
    Chain(5);
    Node(m_ids[1]).flags |= navNODE_BLOCKED_A;
    navGRAPH& graph = m_system->Graph();
    // The limit of 4.0 is compared with squared distances, which the candidates also store: c3 has
    // 0.2² = 0.04, c4 0.64 and c2 1.44, while c0 has 10.24 and falls outside.
    aiGraphRegionQuery(graph, {3.2f, 0.0f, 0.0f}, 4.0f, navDEFAULT_NODE_MASK, -1);
    std::vector<int> order;
    for (const navGRAPH_CANDIDATE& c : graph.candidates)
        order.push_back(c.local);
    EXPECT_EQ(order, (std::vector<int>{3, 4, 2}));   // c1 is blocked, c0 too far
    EXPECT_NEAR(graph.candidates[0].distance, 0.04f, 1e-5f);
}

TEST_F(NavQuery, ProximityPenaltiesGrowCloseToThePoints)
{
    navNODE node;
    node.SetMatrixAtCenter({0.0f, 0.0f, 0.0f});
    dsVECTOR<m3dV> points;
    EXPECT_EQ(aiNodeProximityPenalty(node, points), 0.0f);
    points.Push({10.0f, 0.0f, 0.0f});
    EXPECT_NEAR(aiNodeProximityPenalty(node, points), 2.0f, 1e-4f);
    points.Push({0.0f, 2.0f, 0.0f});
    // Penalties add up over the points, at 20 divided by the distance: 2 for the point at 10 and
    // 10 for the one at 2. The closer point also brings an extra 250, giving 262.
    EXPECT_NEAR(aiNodeProximityPenalty(node, points), 2.0f + 10.0f + 250.0f, 1e-3f);
}

}   // namespace
