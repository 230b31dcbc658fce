// Three-dimensional paths over a navigation that answers set nodes and
// groups: the early single answers, the closest pair and its ties, the
// inner paths, the virtual node ids; the straightening passes on hand-made
// wall edges.
#include "game/cover/dro_ho_path3d.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_shape.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_geom_db.h"
#include "tests/nav/nav_test_support.h"

namespace path3d_test {

// Nodes by id with a centre; groups with their children. An inner path is
// the start, then the first target.
class NAV final : public droPATH3D_NAV {
public:
    bool NodeCenter(int32_t id, m3dV& out) const override
    {
        const auto at = centres.find(id);
        if (at == centres.end())
            return false;
        out = at->second;
        return true;
    }
    bool IsSearchableGroup(int32_t id) const override { return groups.count(id) != 0 && searchable; }
    int32_t ChildCount(int32_t group) const override
    {
        const auto at = groups.find(group);
        return at == groups.end() ? 0 : int32_t(at->second.size());
    }
    int32_t ChildId(int32_t group, int32_t i) const override { return groups.at(group)[size_t(i)]; }
    bool PathInGroup(int32_t group, int32_t from, const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out) override
    {
        inner.push_back(group);
        if (targets.IsEmpty())
            return false;
        out.Push(int16_t(from));
        out.Push(targets[0]);
        return true;
    }

    std::map<int32_t, m3dV> centres;
    std::map<int32_t, std::vector<int32_t>> groups;
    bool searchable = true;
    std::vector<int32_t> inner;   // the groups asked for an inner path
};

dsVECTOR<int16_t> List(std::initializer_list<int16_t> ids)
{
    dsVECTOR<int16_t> out;
    for (const int16_t id : ids)
        out.Push(id);
    return out;
}
std::vector<int16_t> Ids(const dsVECTOR<int16_t>& list) { return std::vector<int16_t>(list.begin(), list.end()); }

class Path3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Group 10 holds 11 and 12, the same distance from 21 in group 20.
        m_nav.centres = {{5, {0, 0, 0}},  {10, {0, 0, 0}}, {11, {-1, 0, 0}}, {12, {1, 0, 0}}, {20, {0, 5, 0}},
                         {21, {0, 5, 0}}, {22, {0, 9, 0}}, {1, {0, 0, 1}},   {30, {0, 0, 8}}};
        m_nav.groups = {{10, {11, 12}}, {20, {21, 22}}};
    }
    NAV m_nav;
    dsVECTOR<int16_t> m_out;
    const m3dV m_point{0.0f, 0.0f, 0.0f};
};

TEST_F(Path3D, AStartInTheTargetsOrOneGroupWithoutTargetsAnswersItself)
{
    m_nav.searchable = false;   // never asked
    ASSERT_TRUE(droFindPath3D(m_nav, 10, 5, m_point, 20, List({7, 5}), m_out));
    EXPECT_EQ(Ids(m_out), std::vector<int16_t>{5});
    m_nav.searchable = true;
    ASSERT_TRUE(droFindPath3D(m_nav, 10, 11, m_point, 10, List({}), m_out));
    EXPECT_EQ(Ids(m_out), std::vector<int16_t>{11});
    // With targets the group's inner path.
    ASSERT_TRUE(droFindPath3D(m_nav, 10, 11, m_point, 10, List({12}), m_out));
    EXPECT_EQ(Ids(m_out), (std::vector<int16_t>{11, 12}));
}

TEST_F(Path3D, FailuresLeaveTheListEmpty)
{
    m_out.Push(99);
    EXPECT_FALSE(droFindPath3D(m_nav, -1, 5, m_point, -1, List({}), m_out));   // no target
    EXPECT_TRUE(m_out.IsEmpty());
    EXPECT_FALSE(droFindPath3D(m_nav, -1, 40, m_point, -1, List({41}), m_out));   // neither node exists
    m_nav.searchable = false;
    EXPECT_FALSE(droFindPath3D(m_nav, 10, 5, m_point, -1, List({30}), m_out));
    EXPECT_TRUE(m_out.IsEmpty());
}

TEST_F(Path3D, TheClosestPairKeepsTheFirstChildOfEqualDistances)
{
    // From node 5 in group 10 to group 20: 11 and 12 are both 26 from 21.
    ASSERT_TRUE(droFindPath3D(m_nav, 10, 5, m_point, 20, List({}), m_out));
    EXPECT_EQ(Ids(m_out), (std::vector<int16_t>{5, 11, 21}));
    EXPECT_EQ(m_nav.inner, std::vector<int32_t>{10});
    // A start that is a candidate itself is a single point; a target of the
    // list reached directly too.
    ASSERT_TRUE(droFindPath3D(m_nav, -1, 5, m_point, -1, List({30, 21}), m_out));
    EXPECT_EQ(Ids(m_out), (std::vector<int16_t>{5, 21}));
    // A target child not in the list goes on inside the target group.
    m_nav.inner.clear();
    ASSERT_TRUE(droFindPath3D(m_nav, -1, 5, m_point, 20, List({22}), m_out));
    EXPECT_EQ(Ids(m_out), (std::vector<int16_t>{5, 21, 22}));
    EXPECT_EQ(m_nav.inner, std::vector<int32_t>{20});
}

TEST_F(Path3D, TheVirtualNodesAreStoredAsMinusOne)
{
    ASSERT_TRUE(droFindPath3D(m_nav, -1, 1, m_point, -1, List({30}), m_out));
    EXPECT_EQ(Ids(m_out), (std::vector<int16_t>{-1, 30}));
    EXPECT_EQ(droFindNodeInList(List({4, 30}), 30), 1);
    EXPECT_EQ(droFindNodeInList(List({4}), 30), -1);
}

// Wall edges: m_a and m_b adjacent on record m_one, m_t the twin of m_b,
// m_c on record m_two.
class Straighten : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (hoEDGE_WLN* edge : {&m_a, &m_b, &m_t})
            edge->owner = &m_one;
        m_c.owner = &m_two;
        m_b.twin = &m_t;
        m_t.twin = &m_b;
        m_a.neighbours[0].Push(&m_b);
        m_b.neighbours[1].Push(&m_a);
    }
    static droPATH3D_POINT Point(int16_t id, hoEDGE* edge, const m3dV& position, float turnY = 0.0f)
    {
        droPATH3D_POINT p;
        p.nodeId = id;
        p.edge = edge;
        p.frame.SetRotationYDeg(turnY);
        p.frame.m[3][0] = position.x;
        p.frame.m[3][1] = position.y;
        p.frame.m[3][2] = position.z;
        return p;
    }
    static std::vector<int16_t> Ids(const std::vector<droPATH3D_POINT>& points)
    {
        std::vector<int16_t> out;
        for (const droPATH3D_POINT& p : points)
            out.push_back(p.nodeId);
        return out;
    }

    hoGEOM_REC_WLN m_one;
    hoGEOM_REC_WLN m_two;
    hoEDGE_WLN m_a{0, 1, 0};
    hoEDGE_WLN m_b{1, 2, 0};
    hoEDGE_WLN m_t{2, 1, 0};
    hoEDGE_WLN m_c{3, 4, 0};
};

TEST_F(Straighten, TheLastPairOnTheTwoSidesOfOneWallKeepsTheLast)
{
    std::vector<droPATH3D_POINT> points = {Point(1, &m_b, {0, 0, 0}), Point(2, &m_t, {0, 0, 0.1f})};
    droStraightenPoints(points, 0.0f);
    EXPECT_EQ(Ids(points), std::vector<int16_t>{2});
    // Inside the path the later side goes.
    points = {Point(1, &m_b, {0, 0, 0}), Point(2, &m_t, {0, 0, 0.1f}), Point(3, &m_c, {0, 50, 50}, 180.0f)};
    droStraightenPoints(points, 0.0f);
    EXPECT_EQ(Ids(points), (std::vector<int16_t>{1, 3}));
}

TEST_F(Straighten, AdjacentCoplanarEdgesOfOneRecordCollapse)
{
    // From another record onto m_a, then m_b beside it: m_a's point goes.
    std::vector<droPATH3D_POINT> points = {Point(1, &m_c, {0, 0, -40}, 180.0f), Point(2, &m_a, {0, 0, 0}),
                                           Point(3, &m_b, {1, 0, 0})};
    droStraightenPoints(points, 0.0f);
    EXPECT_EQ(Ids(points), (std::vector<int16_t>{1, 3}));
    // Turned apart by more than 5 degrees they stay.
    points = {Point(1, &m_c, {0, 0, -40}, 180.0f), Point(2, &m_a, {0, 0, 0}), Point(3, &m_b, {1, 0, 0}, 30.0f)};
    droStraightenPoints(points, 0.0f);
    EXPECT_EQ(Ids(points), (std::vector<int16_t>{1, 2, 3}));
    // Not neighbours: they stay.
    m_a.neighbours[0].Clear();
    m_b.neighbours[1].Clear();
    points = {Point(1, &m_c, {0, 0, -40}, 180.0f), Point(2, &m_a, {0, 0, 0}), Point(3, &m_b, {1, 0, 0})};
    droStraightenPoints(points, 0.0f);
    EXPECT_EQ(Ids(points), (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(Straighten, ACornerWithinTheLimitIsCut)
{
    // a and m on one record, b on another, the way from a to b along a's z.
    std::vector<droPATH3D_POINT> points = {Point(1, &m_a, {0, 0, 0}), Point(2, &m_t, {2, 0, 0}, 90.0f),
                                           Point(3, &m_c, {0, 0, 10})};
    m_b.twin = m_t.twin = nullptr;
    std::vector<droPATH3D_POINT> kept = points;
    droStraightenPoints(kept, 1.0f);   // 2 apart: beyond the limit
    EXPECT_EQ(Ids(kept), (std::vector<int16_t>{1, 2, 3}));
    droStraightenPoints(points, 2.5f);
    EXPECT_EQ(Ids(points), (std::vector<int16_t>{1, 3}));
}

// Over the current navigation manager, through the hideout system's two
// operations.
class ManagerPath3D : public nav_test::NavTest {};

TEST_F(ManagerPath3D, TheManagersNodesAnswerAndAPlainNodeIsNoGroup)
{
    const int32_t a = Waypoint("a", {0, 0, 0});
    const int32_t b = Waypoint("b", {0, 0, 4});
    const int32_t c = Waypoint("c", {0, 0, 9});
    dro_hideout_sys sys;
    dsVECTOR<int16_t> out;
    ASSERT_TRUE(sys.FindPath3D(-1, int16_t(a), {0, 0, 0}, -1, List({int16_t(c), int16_t(b)}), out));
    EXPECT_EQ(Ids(out), (std::vector<int16_t>{int16_t(a), int16_t(b)}));
    m3dV centre;
    EXPECT_TRUE(droManagerPath3DNav().NodeCenter(c, centre));
    EXPECT_NEAR(centre.z, 9.0f, 1e-4f);
    EXPECT_FALSE(droManagerPath3DNav().NodeCenter(30000, centre));
    // A node that is no group is not searchable: as a start group it fails.
    EXPECT_FALSE(droManagerPath3DNav().IsSearchableGroup(b));
    EXPECT_FALSE(sys.FindPath3D(int16_t(b), int16_t(a), {0, 0, 0}, -1, List({int16_t(c)}), out));
    EXPECT_TRUE(out.IsEmpty());
    // Straightening needs a wall hideout at every node: none here.
    out.Push(7);
    EXPECT_FALSE(sys.StraightenPath3D(List({int16_t(a), int16_t(b)}), out, 5.0f));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(sys.StraightenPath3D(List({}), out, 5.0f));
    EXPECT_FALSE(sys.StraightenPath3D(List({30000}), out, 5.0f));
}

// A group node of the manager: a compound node whose members are nodes of
// the level, with a graph of its own searched by fewest links. Without its
// graph the group is not searchable.
TEST_F(ManagerPath3D, AGroupsInnerGraphIsSearchedByFewestLinks)
{
    const int32_t a = Waypoint("a", {0, 0, 0});
    const int32_t b = Waypoint("b", {0, 0, 2});
    const int32_t c = Waypoint("c", {0, 0, 4});
    const int32_t d = Waypoint("d", {0, 0, 6});
    const int32_t group = Waypoint("group", {0, 0, 3});
    navNODE& node = Node(group);
    node.ConvertShape(&navShapeToCompound);
    auto* shape = dynamic_cast<navSHAPE_COMPOUND*>(node.GetShape());
    ASSERT_NE(shape, nullptr);
    for (int32_t id : {a, b, c, d})
        shape->AddMember(uint16_t(id));
    EXPECT_FALSE(droManagerPath3DNav().IsSearchableGroup(group));   // members, no graph yet
    auto* graph = new navGRAPH();
    int32_t local[4];
    const int32_t ids[4] = {a, b, c, d};
    for (int32_t i = 0; i < 4; ++i)
        local[i] = graph->AddNode(uint16_t(ids[i]));
    // a - b - c, and d alone.
    for (const auto& [x, y] : {std::pair{0, 1}, std::pair{1, 2}}) {
        graph->AddEdge(local[x], local[y], 0);
        graph->AddEdge(local[y], local[x], 0);
    }
    shape->SetGraph(graph);
    ASSERT_TRUE(droManagerPath3DNav().IsSearchableGroup(group));

    dro_hideout_sys sys;
    dsVECTOR<int16_t> out;
    ASSERT_TRUE(sys.FindPath3D(int16_t(group), int16_t(a), {0, 0, 0}, int16_t(group), List({int16_t(c)}), out));
    EXPECT_EQ(Ids(out), (std::vector<int16_t>{int16_t(a), int16_t(b), int16_t(c)}));
    // The first target reached of several.
    ASSERT_TRUE(droManagerPath3DNav().PathInGroup(group, c, List({int16_t(a), int16_t(b)}), out = dsVECTOR<int16_t>()));
    EXPECT_EQ(Ids(out), (std::vector<int16_t>{int16_t(c), int16_t(b)}));
    // Nothing links to d; a node outside the graph has no inner path.
    EXPECT_FALSE(sys.FindPath3D(int16_t(group), int16_t(a), {0, 0, 0}, int16_t(group), List({int16_t(d)}), out));
    EXPECT_TRUE(out.IsEmpty());
    dsVECTOR<int16_t> none;
    EXPECT_FALSE(droManagerPath3DNav().PathInGroup(group, 30000, List({int16_t(a)}), none));
    EXPECT_FALSE(droManagerPath3DNav().PathInGroup(a, a, List({int16_t(b)}), none));
}

}   // namespace path3d_test
