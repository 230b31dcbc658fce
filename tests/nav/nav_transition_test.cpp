// The nav-system transition graph: chains of fewest crossings over one-way
// links, links without pairs, pairs stored as often as given, and the
// usable crossings under a node mask.
#include "engine/nav/nav_transition.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Tests the manager's transition graph, whose links lead from one nav system to another and carry
// pairs of waypoints, one for each side. Four systems A to D are added in order, so their ids are
// 0 to 3 and the cases name them by number. The two waypoints of the fixture are not nodes of
// these systems: AddTransition is given both systems and both waypoints outright.
class NavTransition : public NavTest {
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            m_systems.push_back(m_manager.AddSystem(name));
        m_a = uint16_t(Waypoint("a", {0, 0, 0}));
        m_b = uint16_t(Waypoint("b", {1, 0, 0}));
    }
    // A failed search puts -1 in front of whatever ids holds, so an expected {-1} also shows that
    // a failure leaves the list empty.
    std::vector<int> Path(int from, int to)
    {
        dsVECTOR<int16_t> ids;
        std::vector<int> out;
        if (!Graph().FindPath(m_systems[size_t(from)], m_systems[size_t(to)], ids))
            out.push_back(-1);
        for (int16_t id : ids)
            out.push_back(id);
        return out;
    }
    navTRANSITION_GRAPH& Graph() { return m_manager.GetTransitions(); }

    std::vector<navSYSTEM*> m_systems;
    uint16_t m_a = 0, m_b = 0;
};

TEST_F(NavTransition, ChainsHaveTheFewestCrossingsAndFollowTheLinksOneWay)
{
    Graph().AddTransition(m_systems[0], m_systems[1], m_a, m_b);
    Graph().AddTransition(m_systems[1], m_systems[2], m_a, m_b);
    Graph().AddTransition(m_systems[0], m_systems[3], m_a, m_b);
    Graph().AddTransition(m_systems[3], m_systems[1], m_a, m_b);
    struct CASE {
        int from, to;
        std::vector<int> path;
    };
    // A to C takes A, B, C with two crossings rather than A, D, B, C with three.
    const CASE cases[] = {
        {0, 0, {0}},       {0, 2, {0, 1, 2}}, {2, 0, {-1}},   // links are one-way
        {3, 2, {3, 1, 2}}, {1, 3, {-1}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Path(c.from, c.to), c.path) << c.from << " -> " << c.to;
    EXPECT_TRUE(Graph().HasTransition(m_systems[0], m_systems[1]));
    EXPECT_FALSE(Graph().HasTransition(m_systems[1], m_systems[0]));
    dsVECTOR<int16_t> ids;
    EXPECT_FALSE(Graph().FindPath(nullptr, m_systems[0], ids));
    m_manager.Reset();
    EXPECT_EQ(Graph().Count(), 0);
}

TEST_F(NavTransition, LinksWithoutPairsCountForNothing)
{
    const int32_t a = Graph().AddEntry(m_systems[0]);
    const int32_t b = Graph().AddEntry(m_systems[1]);
    ASSERT_NE(Graph().FindOrAddLink(a, b), nullptr);
    EXPECT_EQ(Graph().FindOrAddLink(a, 9), nullptr);
    // The link exists but has no waypoint pair, so it neither counts as a transition nor carries a
    // path.
    EXPECT_FALSE(Graph().HasTransition(m_systems[0], m_systems[1]));
    EXPECT_EQ(Path(0, 1), (std::vector<int>{-1}));
    EXPECT_EQ(Graph().AddEntry(m_systems[0]), a);
    EXPECT_EQ(Graph().AddEntry(nullptr), -1);
    EXPECT_EQ(Graph().EntryId(b), 1);
    EXPECT_EQ(Graph().EntryId(7), -1);
}

TEST_F(NavTransition, APairAddedTwiceIsStoredTwiceAndCrossingsFollowTheMask)
{
    const uint16_t c = uint16_t(Waypoint("c", {2, 0, 0}, navNODE_ACTIVE | navNODE_BLOCKED_A));
    Graph().AddTransition(m_systems[0], m_systems[1], m_a, m_b);
    const navTRANSITION_LINK* link = Graph().AddTransition(m_systems[0], m_systems[1], m_a, m_b);
    Graph().AddTransition(m_systems[0], m_systems[1], c, m_b);
    Graph().AddTransition(m_systems[0], m_systems[1], m_b, 30000);   // a waypoint that does not exist
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->fromWaypoints.Count(), 4);
    dsVECTOR<uint16_t> crossings;
    Graph().UsableCrossings(0, 1, navDEFAULT_NODE_MASK, crossings);
    EXPECT_EQ(crossings.Count(), 2);   // a twice; c is blocked, 30000 missing
    // A mask of 0 lets the blocked c through, giving 3; the id without a waypoint stays out under
    // either mask.
    Graph().UsableCrossings(0, 1, 0, crossings);
    EXPECT_EQ(crossings.Count(), 3);
    // No link leads this way, and the three crossings of the last call must be cleared from the
    // list.
    Graph().UsableCrossings(1, 0, 0, crossings);
    EXPECT_TRUE(crossings.IsEmpty());
    EXPECT_EQ(Graph().PairedWaypoint(0, 1, c), m_b);
    EXPECT_EQ(Graph().PairedWaypoint(0, 1, 4321), -1);
    // Only the far side of a pair is a target: m_a occurs only as a start.
    EXPECT_TRUE(Graph().IsCrossingTarget(0, 1, m_b));
    EXPECT_FALSE(Graph().IsCrossingTarget(0, 1, m_a));
}

}   // namespace
