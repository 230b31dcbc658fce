// Blocking volumes: the nodes inside oriented boxes and the edges touching
// them or crossing the boxes marked and unmarked, the edge pre-test radius,
// and entries without a node.
#include "engine/nav/nav_blocking.h"

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;
using nav_test::SameV;

constexpr uint32_t kNodeFlag = navNODE_BLOCKED_A;
constexpr uint16_t kEdgeFlag = navEDGE_BLOCKED;

class NavBlocking : public NavTest {
protected:
    // Waypoints at the x positions, on the ground, linked in a row both ways.
    void Row(std::initializer_list<float> xs)
    {
        m_system = m_manager.AddSystem("s");
        for (float x : xs)
            m_ids.push_back(Waypoint(dsStrFormat("w%d", int(m_ids.size())).CStr(), {x, 0.0f, 0.0f}));
        for (size_t i = 0; i + 1 < m_ids.size(); ++i)
            m_system->AddTwoWayEdges(uint16_t(m_ids[i]), uint16_t(m_ids[i + 1]), nullptr, nullptr);
    }
    // A box of sizes 1 centred at (x, 0.25, 0): the raised point of a node at x.
    static dsVECTOR<navBLOCK_BOX> BoxAt(float x)
    {
        dsVECTOR<navBLOCK_BOX> boxes;
        boxes.PushDefault().box.Set({x - 0.5f, -0.25f, -0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1});
        return boxes;
    }
    int32_t Local(size_t i) const { return m_system->Graph().FindById(m_ids[i]); }
    bool Marked(size_t a, size_t b) const { return m_system->Graph().EdgeHasBits(Local(a), Local(b), kEdgeFlag); }
    bool NodeMarked(size_t i) { return (Node(m_ids[i]).flags & kNodeFlag) != 0; }

    navSYSTEM* m_system = nullptr;
    std::vector<int32_t> m_ids;
    dsVECTOR<navBLOCK_POINT> m_points;
};

TEST_F(NavBlocking, ABoxMarksItsNodeAndTheEdgesTouchingItBothWays)
{
    Row({0.0f, 2.0f, 4.0f, 6.0f});
    navGRAPH& graph = m_system->Graph();
    const dsVECTOR<navBLOCK_BOX> boxes = BoxAt(2.0f);
    EXPECT_TRUE(navMarkNodes(graph, kNodeFlag, boxes, m_points));
    EXPECT_FALSE(navMarkNodes(graph, kNodeFlag, boxes, m_points));   // nothing new
    navMarkEdges(graph, kNodeFlag, kEdgeFlag, boxes, m_points);
    EXPECT_FALSE(NodeMarked(0));
    EXPECT_TRUE(NodeMarked(1));
    EXPECT_TRUE(Marked(0, 1) && Marked(1, 0) && Marked(1, 2) && Marked(2, 1));
    EXPECT_FALSE(Marked(2, 3) || Marked(3, 2));
    EXPECT_EQ(m_points.Count(), graph.NodeCount());
    EXPECT_TRUE(SameV(m_points[Local(1)].point, {2.0f, 0.25f, 0.0f}));
}

TEST_F(NavBlocking, UnmarkingLeavesAnEdgeMarkedWhileOneEndIs)
{
    Row({0.0f, 2.0f, 4.0f});
    navGRAPH& graph = m_system->Graph();
    const dsVECTOR<navBLOCK_BOX> boxes = BoxAt(2.0f);
    navMarkNodes(graph, kNodeFlag, boxes, m_points);
    navMarkEdges(graph, kNodeFlag, kEdgeFlag, boxes, m_points);
    Node(m_ids[0]).flags |= kNodeFlag;   // blocked by something else
    EXPECT_TRUE(navUnmarkNodes(graph, kNodeFlag, boxes, m_points));
    navUnmarkEdges(graph, kNodeFlag, kEdgeFlag, boxes, m_points);
    EXPECT_FALSE(NodeMarked(1));
    EXPECT_TRUE(NodeMarked(0));
    EXPECT_TRUE(Marked(0, 1) && Marked(1, 0));
    EXPECT_FALSE(Marked(1, 2) || Marked(2, 1));
}

// A node carried by an object (attached to its entity, as an object's own
// waypoints are) is never blocked by that object's own box; another
// obstacle's box over it blocks it.
TEST_F(NavBlocking, ANodeCarriedByTheObstacleIsNeverBlockedByIt)
{
    Row({0.0f, 2.0f, 4.0f});
    navGRAPH& graph = m_system->Graph();
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    entENTITY carrier;
    carrier.SetInstance(instance);
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(2.0f, 0.0f, 0.0f);
    Node(m_ids[1]).BindToEntity(&carrier, at);
    Node(m_ids[1]).GetShape()->AttachEntity(&carrier);
    dsVECTOR<navBLOCK_BOX> boxes = BoxAt(2.0f);
    boxes[0].owner = instance;
    EXPECT_FALSE(navMarkNodes(graph, kNodeFlag, boxes, m_points));
    EXPECT_FALSE(NodeMarked(1));
    boxes[0].owner = nullptr;
    EXPECT_TRUE(navMarkNodes(graph, kNodeFlag, boxes, m_points));
    EXPECT_TRUE(NodeMarked(1));
    carrier.SetInstance(nullptr);
}

TEST_F(NavBlocking, EdgesAreTestedOnlyWithAnEndNearTheBox)
{
    // A box between the ends: a 20-long edge has its ends within the
    // pre-test radius (25), a 200-long one does not and stays unmarked.
    struct CASE {
        float length;
        bool marked;
    };
    for (const CASE& c : {CASE{20.0f, true}, CASE{200.0f, false}}) {
        m_manager.Reset();
        m_ids.clear();
        Row({0.0f, c.length});
        navGRAPH& graph = m_system->Graph();
        const dsVECTOR<navBLOCK_BOX> boxes = BoxAt(c.length * 0.5f);
        EXPECT_FALSE(navMarkNodes(graph, kNodeFlag, boxes, m_points));
        navMarkEdges(graph, kNodeFlag, kEdgeFlag, boxes, m_points);
        EXPECT_EQ(Marked(0, 1), c.marked) << c.length;
        EXPECT_EQ(Marked(1, 0), c.marked) << c.length;
    }
}

TEST_F(NavBlocking, AnEntryWithoutANodeIsPassedOver)
{
    Row({0.0f, 2.0f});
    navGRAPH& graph = m_system->Graph();
    const int32_t ghost = graph.AddNode(uint16_t(30000));   // no such waypoint
    ASSERT_GE(ghost, 0);
    graph.AddEdge(ghost, Local(0), 0);
    const dsVECTOR<navBLOCK_BOX> boxes = BoxAt(0.0f);
    navMarkNodes(graph, kNodeFlag, boxes, m_points);
    navMarkEdges(graph, kNodeFlag, kEdgeFlag, boxes, m_points);
    EXPECT_EQ(m_points[ghost].node, nullptr);
    EXPECT_TRUE(SameV(m_points[ghost].point, {0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(graph.EdgeHasBits(ghost, Local(0), kEdgeFlag));
    EXPECT_TRUE(NodeMarked(0));
}

}   // namespace
