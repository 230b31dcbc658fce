// Node sight tests over a small collision world (one unit cube in a scene
// of the test's own), the cover angle window and the side rule, and the
// visibility test of linking a free start into a graph.
#include "engine/nav/nav_sight.h"

#include <gtest/gtest.h>

#include "engine/nav/nav_link.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// The cube [5, 6] x [0, 1] x [0, 1]; navigation reaches a manager of the
// test's own.
class NavSight : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        m_cube = Place(CubeTemplate({{0, 0, 0}}), m3dV{5, 0, 0});
        m_manager.Reset();
        m_host.manager = &m_manager;
        navSetAiHost(&m_host);
    }
    void TearDown() override
    {
        navSetAiHost(nullptr);
        CurrentSceneFixture::TearDown();
    }
    // A node whose raised point (centre + 0.25 up) is `raised`.
    static navNODE NodeRaisedAt(const m3dV& raised, uint32_t flags = navNODE_ACTIVE)
    {
        navNODE node{dsSTRING("n")};
        node.SetMatrixAtCenter(raised - m3dV{0.0f, 0.25f, 0.0f});
        node.flags = flags;
        return node;
    }

    navMANAGER m_manager;
    nav_test::HOST m_host;
    objINSTANCE* m_cube = nullptr;
};

// A unit whose sight filter leaves out one instance (its own body).
class SIGHT_UNIT final : public navUNIT {
public:
    explicit SIGHT_UNIT(objINSTANCE* body) : m_filter(CDTQ_FIRST_HIT, ~0u, cdtTYPE_MASK_ALL, body) {}
    int32_t GetGroupId() const override { return 0; }
    void GetWorldMatrix(m3dMATR& out) const override { out.SetIdentity(); }
    const navUNIT_CONFIG* GetNavConfig() const override { return nullptr; }
    const cdtFILTER* GetSightFilter() const override { return &m_filter; }

private:
    cdtFILTER m_filter;
};

TEST_F(NavSight, SweepsAndRaysAreBlockedByTheCubeBetween)
{
    const navNODE node = NodeRaisedAt({10.0f, 0.5f, 0.5f});
    struct CASE {
        m3dV point;
        bool clear;
    };
    for (const CASE& c : {CASE{{0.0f, 0.5f, 0.5f}, false}, CASE{{0.0f, 5.0f, 0.5f}, true},
                          CASE{{8.0f, 0.5f, 0.5f}, true}, CASE{{0.0f, 0.5f, 4.0f}, true}}) {
        EXPECT_EQ(navSweepClear(node, c.point, nullptr, 0.5f), c.clear) << c.point.y << " " << c.point.z;
        EXPECT_EQ(navRayClear(node, c.point, nullptr), c.clear) << c.point.y << " " << c.point.z;
        EXPECT_EQ(navSweepClearHalf(node, c.point, nullptr, nullptr), c.clear);
    }
    // The caller's filter is copied: its flags stay as they were.
    cdtFILTER filter = phystest::AllFilter(0);
    EXPECT_FALSE(navSweepClear(node, {0.0f, 0.5f, 0.5f}, &filter, 0.5f));
    EXPECT_EQ(filter.queryFlags, 0u);
}

TEST_F(NavSight, TheUnitsRayLeavesItsOwnBodyOut)
{
    const navNODE node = NodeRaisedAt({10.0f, 0.5f, 0.5f});
    const m3dV point{0.0f, 0.5f, 0.5f};
    const SIGHT_UNIT owner(m_cube);
    const SIGHT_UNIT other(nullptr);
    EXPECT_TRUE(navRayClearForUnit(nullptr, node, point, &owner));
    EXPECT_FALSE(navRayClearForUnit(nullptr, node, point, &other));
    EXPECT_FALSE(navRayClearForUnit(nullptr, node, point, nullptr));
    // The unit's filter is copied: its flags stay as they were.
    EXPECT_EQ(owner.GetSightFilter()->queryFlags, uint32_t(CDTQ_FIRST_HIT));
}

// The visibility test with a radius: the cube blocks a ray through it and
// a sphere passing within the radius of it; the asker's own instance is
// left out.
TEST_F(NavSight, AWaypointIsVisibleWhenABodyOfTheRadiusPassesFree)
{
    navNODE node{dsSTRING("seen")};
    node.SetMatrixAtCenter({10.0f, 0.5f, 0.5f});
    EXPECT_FALSE(navWaypointVisible(&node, {0.0f, 0.5f, 0.5f}, nullptr, 0.0f));
    EXPECT_FALSE(navWaypointVisible(&node, {0.0f, 0.5f, 0.5f}, nullptr, 0.5f));
    EXPECT_TRUE(navWaypointVisible(&node, {8.0f, 0.5f, 0.5f}, nullptr, 0.5f));
    EXPECT_TRUE(navWaypointVisible(&node, {0.0f, 0.5f, 0.5f}, m_cube, 0.5f));
    EXPECT_FALSE(navWaypointVisible(nullptr, {8.0f, 0.5f, 0.5f}, nullptr, 0.5f));
    // A line 0.3 above the cube's top: clear for a ray and a radius of 0.2,
    // blocked for a radius of 0.5.
    struct CASE {
        float radius;
        bool visible;
    };
    for (const CASE& c : {CASE{0.0f, true}, CASE{0.2f, true}, CASE{0.5f, false}})
        EXPECT_EQ(navPointVisible({0.0f, 1.3f, 0.5f}, {10.0f, 1.3f, 0.5f}, nullptr, c.radius), c.visible) << c.radius;
}

TEST_F(NavSight, ClearWithoutAQueryNearTheRaisedPointOrOffTheNodesPlane)
{
    // Within 0.003 of the raised point: clear, and the scene was not asked.
    const navNODE inside = NodeRaisedAt({5.5f, 0.5f, 0.5f});
    const uint32_t before = m_scene.GetQueryCount();
    EXPECT_TRUE(navSweepClear(inside, {5.502f, 0.5f, 0.5f}, nullptr, 0.5f));
    EXPECT_TRUE(navRayClear(inside, {5.5f, 0.5f, 0.502f}, nullptr));
    EXPECT_EQ(m_scene.GetQueryCount(), before);
    EXPECT_FALSE(navRayClear(inside, {0.0f, 0.5f, 0.5f}, nullptr));
    EXPECT_NE(m_scene.GetQueryCount(), before);

    // 3 above the node's centre on a clear way: off its plane, false
    // without a sweep; a node outside every nav system skips the plane
    // test, and within the plane the sweep decides.
    const navNODE node = NodeRaisedAt({10.0f, 0.5f, 0.5f});
    EXPECT_FALSE(navSweepClearPlanar(nullptr, node, {10.0f, 3.25f, 4.0f}, nullptr, 0.5f));
    const navNODE unsystemed = NodeRaisedAt({10.0f, 0.5f, 0.5f}, navNODE_ACTIVE | navNODE_UNSYSTEMED);
    EXPECT_TRUE(navSweepClearPlanar(nullptr, unsystemed, {10.0f, 3.25f, 4.0f}, nullptr, 0.5f));
    EXPECT_TRUE(navSweepClearPlanar(&unsystemed, node, {10.0f, 3.25f, 4.0f}, nullptr, 0.5f));
    EXPECT_TRUE(navSweepClearPlanar(nullptr, node, {10.0f, 1.25f, 4.0f}, nullptr, 0.5f));
    EXPECT_FALSE(navSweepClearPlanar(nullptr, node, {0.0f, 1.25f, 0.5f}, nullptr, 0.5f));
    EXPECT_TRUE(navPlaneTest(node, {3.0f, 2.2f, -4.0f}));
    EXPECT_FALSE(navPlaneTest(node, {10.0f, 2.55f, 0.5f}));
}

TEST_F(NavSight, TheCoverWindowFollowsTheSideBitsAndTheLimits)
{
    m_host.coverSideLimit = 30.0f;
    m_host.coverOtherLimit = 80.0f;
    struct CASE {
        uint32_t flags;
        float angle;
        bool inside;
    };
    const CASE cases[] = {
        {navNODE_SIDE_A, 70.0f, true},
        {navNODE_SIDE_A, -20.0f, true},
        {navNODE_SIDE_A, -40.0f, false},
        {navNODE_SIDE_A, 85.0f, false},
        {navNODE_SIDE_A, -30.0f, false},
        {navNODE_SIDE_B, -70.0f, true},
        {navNODE_SIDE_B, 20.0f, true},
        {navNODE_SIDE_B, 40.0f, false},
        {navNODE_SIDE_B, -85.0f, false},
        {0, 79.0f, true},
        {0, -79.0f, true},
        {0, 80.0f, false},
        {navNODE_SIDE_A | navNODE_SIDE_B, -40.0f, false},
    };
    for (const CASE& c : cases) {
        const navNODE node = NodeRaisedAt({0.0f, 0.0f, 0.0f}, c.flags);
        EXPECT_EQ(navAngleInWindow(node, c.angle), c.inside) << c.flags << " " << c.angle;
    }
    // The limits are read at every call.
    const navNODE sided = NodeRaisedAt({0.0f, 0.0f, 0.0f}, navNODE_SIDE_A);
    m_host.coverSideLimit = 50.0f;
    EXPECT_TRUE(navAngleInWindow(sided, -40.0f));
}

TEST_F(NavSight, TheSideRuleAndDegenerateAngles)
{
    struct CASE {
        uint32_t flags;
        float angle;
        bool allowed;
    };
    for (const CASE& c :
         {CASE{navNODE_SIDE_A, 10.0f, false}, CASE{navNODE_SIDE_A, -10.0f, true}, CASE{navNODE_SIDE_B, 0.0f, false},
          CASE{navNODE_SIDE_B, 10.0f, true}, CASE{navNODE_SIDE_A | navNODE_SIDE_COMPUTED, 10.0f, true}}) {
        const navNODE node = NodeRaisedAt({0.0f, 0.0f, 0.0f}, c.flags);
        EXPECT_EQ(navSideAllows(node, c.angle), c.allowed) << c.flags << " " << c.angle;
    }
    // A fixed node has no direction: both angles are 0.
    const navNODE node = NodeRaisedAt({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(navHorizontalAngle(node, {1.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_EQ(navVerticalAngle(node, {0.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_FALSE(navAnyMemberPassesFrom(node, {1.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_TRUE(navAnyMemberPassesFrom(node, {1.0f, 0.0f, 0.0f},
                                       [](const navNODE&, const m3dV& d) { return d.x == 1.0f && d.y == 0.25f; }));
}

TEST_F(NavSight, AFreeStartJoinsOnlyTheNodesItSees)
{
    // Ten waypoints 3 apart in a row along z at x = 7; a start at x = 3,
    // farther than the near-node distance from them all, has the cube
    // between it and the first.
    navSYSTEM* system = m_manager.AddSystem("s");
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i) {
        navNODE node{dsStrFormat("w%d", i)};
        node.SetMatrixAtCenter({7.0f, 0.25f, 0.5f + float(i) * 3.0f});
        node.flags = navNODE_ACTIVE;
        ids.push_back(m_manager.AddWaypoint(node));
    }
    for (int i = 0; i + 1 < 10; ++i)
        system->AddTwoWayEdges(uint16_t(ids[size_t(i)]), uint16_t(ids[size_t(i + 1)]), nullptr, nullptr);
    navGRAPH& graph = system->Graph();
    ASSERT_TRUE(navLinkStartAt(graph, {3.0f, 0.25f, 0.5f}, -1, 6, 12, -1.0f));
    dsVECTOR<int16_t> joined;
    graph.NeighbourList(graph.StartIndex(), joined);
    ASSERT_FALSE(joined.IsEmpty());
    // w0 stands straight behind the cube.
    for (int16_t local : joined)
        EXPECT_NE(graph.IdAt(local), ids[0]);
    graph.ResetVirtual();
}

}   // namespace
