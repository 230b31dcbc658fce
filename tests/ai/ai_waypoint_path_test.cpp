// The link refresh of a nav-system graph and the path from one waypoint to
// the nearest of several.
#include "engine/nav/nav_waypoint_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "tests/nav/nav_test_support.h"

namespace {

// Waypoints w0 .. w(n-1) one apart on x, known to the manager, and a graph
// whose entry i carries waypoint id i.
class WaypointPath : public nav_test::NavTest {
protected:
    navGRAPH Graph(int n)
    {
        m_manager.Reset(true);
        navGRAPH graph;
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "w%d", i);
            graph.AddNode(uint16_t(Waypoint(name, {float(i), 0.0f, 0.0f})));
        }
        return graph;
    }
    static void Link(navGRAPH& g, int a, int b, uint16_t word = navEDGE_OPEN) { g.AddEdge(a, b, 0)->word = word; }
    // The waypoint ids of the path's nodes (a point names its node by the
    // local index it arrives at).
    static std::vector<int> Ids(const navPATH& path)
    {
        std::vector<int> ids;
        for (int32_t i = 0; i < path.Count(); ++i)
            ids.push_back(path.At(i).edgeTo);
        return ids;
    }
    static dsVECTOR<uint16_t> List(std::initializer_list<int> ids)
    {
        dsVECTOR<uint16_t> out;
        for (int id : ids)
            out.Push(uint16_t(id));
        return out;
    }
};

TEST_F(WaypointPath, RefreshDropsSelfLinksAndLinksPastTheNodesKeepingTheOrder)
{
    navGRAPH g = Graph(4);
    Link(g, 1, 0);
    Link(g, 1, 1);
    Link(g, 1, 2);
    Link(g, 1, 3);
    // A link of level data whose target is no node at all.
    navEDGE stray;
    stray.target = 40;
    g.EntryAt(1)->edges.Push(stray);
    navRefreshLinks(g);
    std::vector<int> targets;
    for (const navEDGE& e : g.EntryAt(1)->edges)
        targets.push_back(e.target);
    EXPECT_EQ(targets, (std::vector<int>{0, 2, 3}));
}

TEST_F(WaypointPath, RefreshMarksALinkOnlyWhileThePlainLinkBackIsOpen)
{
    struct CASE {
        const char* what;
        bool back;
        uint16_t backWord;
        bool data;
        bool marked;
    };
    const CASE cases[] = {
        {"open link back", true, navEDGE_OPEN, false, true},
        {"closed link back", true, 0, false, false},
        {"no link back", false, 0, false, false},
        {"custom data", true, navEDGE_OPEN, true, false},
    };
    for (const CASE& c : cases) {
        navGRAPH g = Graph(2);
        Link(g, 0, 1, c.marked ? navEDGE_OPEN : navEDGE_OPEN | navEDGE_TWO_WAY);
        if (c.back)
            Link(g, 1, 0, c.backWord);
        if (c.data) {
            navEDGE_DATA data;
            g.FindEdge(0, 1)->data = navCopyEdgeData(&data);
        }
        navRefreshLinks(g);
        EXPECT_EQ(g.EdgeHasBits(0, 1, navEDGE_TWO_WAY), c.marked) << c.what;
    }
}

TEST_F(WaypointPath, RefreshLeavesTheMarkOfALinkIntoAVirtualNode)
{
    navGRAPH g = Graph(2);
    g.AddEdge(0, g.EndIndex(), 0)->word = navEDGE_OPEN | navEDGE_TWO_WAY;
    g.AddEdge(1, g.EndIndex(), 0)->word = navEDGE_OPEN;
    navRefreshLinks(g);
    EXPECT_TRUE(g.EdgeHasBits(0, g.EndIndex(), navEDGE_TWO_WAY));
    EXPECT_FALSE(g.EdgeHasBits(1, g.EndIndex(), navEDGE_TWO_WAY));
}

TEST_F(WaypointPath, PathReachesTheNearestOfTwoDestinations)
{
    // 0 - 1 - 2 - 3 - 4 and a long way 0 - 5 - 6 - 7 - 4.
    navGRAPH g = Graph(8);
    const int links[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 5}, {5, 6}, {6, 7}, {7, 4}};
    for (const auto& l : links) {
        Link(g, l[0], l[1]);
        Link(g, l[1], l[0]);
    }
    navPATH path;
    ASSERT_TRUE(navFindWaypointPath(g, 0, List({4, 6}), path));
    EXPECT_EQ(Ids(path), (std::vector<int>{0, 5, 6}));
    ASSERT_TRUE(navFindWaypointPath(g, 3, List({6, 4}), path));
    EXPECT_EQ(Ids(path), (std::vector<int>{3, 4}));
    // Closed links are not followed.
    g.FindEdge(0, 5)->word = 0;
    ASSERT_TRUE(navFindWaypointPath(g, 0, List({6}), path));
    EXPECT_EQ(Ids(path), (std::vector<int>{0, 1, 2, 3, 4, 7, 6}));
}

TEST_F(WaypointPath, FailuresBeforeTheSearchLeaveThePathAlone)
{
    navGRAPH g = Graph(3);
    Link(g, 0, 1);
    Link(g, 1, 2);
    navPATH path;
    ASSERT_TRUE(navFindWaypointPath(g, 0, List({2}), path));
    const std::vector<int> before = Ids(path);
    struct CASE {
        const char* what;
        int start;
        dsVECTOR<uint16_t> destinations;
    };
    g.SetRemoved(1, true);
    g.AddNode(900);   // a node of a waypoint the manager does not have
    const CASE cases[] = {
        {"start -1", -1, List({2})},
        {"start names no node", 9, List({2})},
        {"start node skipped by lookups", 1, List({2})},
        {"no destination", 0, List({})},
        {"destination the manager does not know", 0, List({900})},
    };
    for (const CASE& c : cases) {
        EXPECT_FALSE(navFindWaypointPath(g, c.start, c.destinations, path)) << c.what;
        EXPECT_EQ(Ids(path), before) << c.what;
    }
    // A search that reaches nothing (node 1 is gone) empties the path.
    EXPECT_FALSE(navFindWaypointPath(g, 0, List({2}), path));
    EXPECT_EQ(path.Count(), 0);
}

TEST_F(WaypointPath, DestinationsAreEntriesSortedByNodeWithRepeatsKept)
{
    navGRAPH g = Graph(4);
    navQUERY query;
    query.startNodeId = 0;
    query.targetIds = List({3, 1, 3, 1000});
    query.unitIndependent = 1;
    ASSERT_TRUE(navPrepareWaypointQuery(query, g));
    EXPECT_EQ(query.startLocal, 0);
    EXPECT_EQ(query.unitIndependent, 0);
    std::vector<int> locals;
    for (const navQUERY_TARGET& t : query.GetTargets())
        locals.push_back(t.local);
    EXPECT_EQ(locals, (std::vector<int>{1, 3, 3}));
}

}   // namespace
