// The collision world's front over a scene with its instance grid, cubes
// with exact collision shapes and a physics-side world of the test's own:
// the segment cast and what it never queries, the floor drop, the nearest
// point within a sphere, and the box and sphere collections.
#include <gtest/gtest.h>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

// Two unit cubes on the x axis: [5, 6] and [10, 11] in x, [0, 1] in y and
// z; the test world's ground lies far below unless a test raises it.
class CdtWorldFront : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
        m_near = Place(cube, m3dV{5, 0, 0});
        m_far = Place(cube, m3dV{10, 0, 0});
    }

    objINSTANCE* m_near = nullptr;
    objINSTANCE* m_far = nullptr;
};

TEST_F(CdtWorldFront, SegmentHitsTheNearestCubeOnIt)
{
    cdtFILTER filter = AllFilter(0);
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::CastSegment({0, 0.5f, 0.5f}, {20, 0.5f, 0.5f}, &filter, &result));
    EXPECT_EQ(result.GetInstance(), m_near);
    EXPECT_NEAR(result.GetDist(), 5.0f, 1e-4f);
    EXPECT_NEAR(result.GetPoint()->x, 5.0f, 1e-4f);
    EXPECT_EQ(result.flags & cdtKIND_MASK, uint32_t(cdtKIND_FACE));
    // From the other side the far cube comes first.
    ASSERT_TRUE(cdtWORLD::CastSegment({20, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, &filter, &result));
    EXPECT_EQ(result.GetInstance(), m_far);
    EXPECT_NEAR(result.GetPoint()->x, 11.0f, 1e-4f);
    // A null result is allowed.
    EXPECT_TRUE(cdtWORLD::CastSegment({0, 0.5f, 0.5f}, {20, 0.5f, 0.5f}, &filter, nullptr));
}

TEST_F(CdtWorldFront, SegmentMissesWhatItDoesNotReachAndShortOnesQueryNothing)
{
    struct CASE {
        m3dV from, to;
        bool queried;
    };
    const CASE cases[] = {
        {{0, 0.5f, 0.5f}, {4.5f, 0.5f, 0.5f}, true},          // stops short
        {{0, 3, 0.5f}, {20, 3, 0.5f}, true},                  // passes above
        {{4.9f, 0.5f, 0.5f}, {4.9005f, 0.5f, 0.5f}, false},   // 0.0005 long
        {{4.9f, 0.5f, 0.5f}, {4.9f, 0.5f, 0.5f}, false},      // no length
    };
    for (const CASE& c : cases) {
        cdtFILTER filter = AllFilter(0);
        cdtRESULT result;
        result.Set(m_near, 0, 1.0f, c.from, 0, cdtHIT | cdtKIND_FACE);
        const uint32_t queriesBefore = m_scene.GetQueryCount();
        const int raysBefore = m_world.rays;
        EXPECT_FALSE(cdtWORLD::CastSegment(c.from, c.to, &filter, &result)) << c.to.x;
        EXPECT_FALSE(result.IsHit()) << c.to.x;
        EXPECT_EQ(m_scene.GetQueryCount() != queriesBefore, c.queried) << c.to.x;
        EXPECT_EQ(m_world.rays != raysBefore, c.queried) << c.to.x;
    }
}

TEST_F(CdtWorldFront, SegmentFollowsTheFilterAndTheQueryFlags)
{
    cdtFILTER ignoreNear(0, ~0u, ~uint64_t(0), m_near);
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::CastSegment({0, 0.5f, 0.5f}, {20, 0.5f, 0.5f}, &ignoreNear, &result));
    EXPECT_EQ(result.GetInstance(), m_far);

    // The world's ground under the segment's end: only the world is asked.
    m_world.groundY = 0.0f;
    cdtFILTER noInstances = AllFilter(CDTQ_NO_INSTANCES);
    ASSERT_TRUE(cdtWORLD::CastSegment({5.5f, 5, 0.5f}, {5.5f, -5, 0.5f}, &noInstances, &result));
    EXPECT_EQ(result.GetInstance(), nullptr);
    EXPECT_NEAR(result.GetDist(), 5.0f, 1e-4f);
    cdtFILTER noWorld = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    ASSERT_TRUE(cdtWORLD::CastSegment({5.5f, 5, 0.5f}, {5.5f, -5, 0.5f}, &noWorld, &result));
    EXPECT_EQ(result.GetInstance(), m_near);
    EXPECT_NEAR(result.GetDist(), 4.0f, 1e-4f);

    m_near->Hide();
    m_far->Hide();
    m_scene.RefreshInstanceGrid();
    EXPECT_FALSE(cdtWORLD::CastSegment({0, 0.5f, 0.5f}, {20, 0.5f, 0.5f}, &noWorld, &result));
}

TEST_F(CdtWorldFront, FloorIsTheFirstSurfaceBelowTheRaisedPoint)
{
    m_world.groundY = 0.0f;
    cdtFILTER filter = AllFilter(0);
    m3dV out;
    // Raised 1 before the cast, 1 added after the hit on the ground.
    ASSERT_TRUE(cdtWORLD::FindFloor({3, 10, 3}, 30, &out, 1, 1, &filter, nullptr));
    EXPECT_NEAR(out.y, 1.0f, 1e-4f);
    EXPECT_EQ(out.x, 3.0f);
    // Beyond the reach (the raise counted): no hit, the point kept.
    EXPECT_FALSE(cdtWORLD::FindFloor({3, 30.5f, 3}, 30, &out, 1, 1, &filter, nullptr));
    EXPECT_EQ(out.y, 30.5f);
    // A point just under a cube's top starts above it and lands on it.
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::FindFloor({5.5f, 0.5f, 0.5f}, 30, &out, 1, 0, &filter, &result));
    EXPECT_NEAR(out.y, 1.0f, 1e-4f);
    EXPECT_EQ(result.GetInstance(), m_near);
    // Without a scene nothing is found and out is the point.
    objSetScene(nullptr);
    EXPECT_FALSE(cdtWORLD::FindFloor({3, 10, 3}, 30, &out, 1, 1, &filter, &result));
    EXPECT_EQ(out.y, 10.0f);
    EXPECT_FALSE(result.IsHit());
}

TEST_F(CdtWorldFront, ClosestPointTouchesWhatLiesWithinTheRadius)
{
    m_world.groundY = 0.0f;
    struct CASE {
        m3dV centre;
        float radius;
        uint32_t query;
        bool touched;
        bool onCube;
    };
    const CASE cases[] = {
        {{20, 0.5f, 0.5f}, 0.6f, 0, true, false},   // the ground
        {{20, 0.5f, 0.5f}, 0.4f, 0, false, false},
        {{5.5f, 1.5f, 0.5f}, 0.6f, 0, true, true},                       // a cube's top
        {{5.5f, 1.5f, 0.5f}, 0.6f, CDTQ_NO_INSTANCES, false, false},     // the cube left out
        {{20, 0.5f, 0.5f}, 0.6f, CDTQ_NO_PHYSICS_WORLD, false, false},   // the ground left out
        {{6.4f, 0.5f, 0.5f}, 0.6f, CDTQ_NO_PHYSICS_WORLD, true, true},   // beside a side face
    };
    for (const CASE& c : cases) {
        cdtFILTER filter = AllFilter(c.query);
        cdtRESULT result;
        // Whatever the result held before is cleared first.
        result.Set(m_far, 0, 0.01f, c.centre, 0, cdtHIT | cdtKIND_FACE);
        EXPECT_EQ(cdtWORLD::ClosestPointInSphere(c.centre, c.radius, &filter, &result), c.touched)
            << c.centre.x << " " << c.radius << " " << c.query;
        EXPECT_EQ(result.IsHit(), c.touched);
        if (c.touched) {
            EXPECT_EQ(result.GetInstance(), c.onCube ? m_near : nullptr);
        }
    }
    m_near->Hide();
    m_scene.RefreshInstanceGrid();
    cdtFILTER filter = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    EXPECT_FALSE(cdtWORLD::ClosestPointInSphere({5.5f, 1.5f, 0.5f}, 0.6f, &filter, nullptr));
}

TEST_F(CdtWorldFront, CollectionsTakeTheCubesTheBoxOrTheSphereMeets)
{
    objINSTANCE* out[4] = {};
    const m3dBOX both = {{4, 0, 0}, {12, 1, 1}};
    EXPECT_EQ(cdtWORLD::CollectInBox(both, nullptr, out, 4), 2);
    EXPECT_EQ(cdtWORLD::CollectInBox(both, nullptr, out, 0), 0);
    EXPECT_EQ(cdtWORLD::CollectInBox({{7, 0, 0}, {8, 1, 1}}, nullptr, out, 4), 0);
    cdtFILTER ignoreNear(0, ~0u, ~uint64_t(0), m_near);
    ASSERT_EQ(cdtWORLD::CollectInBox(both, &ignoreNear, out, 4), 1);
    EXPECT_EQ(out[0], m_far);

    // A sphere: the segment of no length with a radius.
    cdtFILTER filter = AllFilter(0);
    struct CASE {
        m3dV centre;
        float radius;
        int32_t found;
    };
    const CASE cases[] = {
        {{6.5f, 0.5f, 0.5f}, 0.6f, 1},   // reaches the near cube's side
        {{6.5f, 0.5f, 0.5f}, 0.4f, 0},
        {{8.0f, 0.5f, 0.5f}, 2.5f, 2},   // both
        {{8.0f, 5.0f, 0.5f}, 2.5f, 0},   // above both
    };
    for (const CASE& c : cases)
        EXPECT_EQ(cdtWORLD::CollectOnSegment(c.centre, c.centre, c.radius, &filter, out, 4, true, false), c.found)
            << c.centre.x << " " << c.centre.y << " " << c.radius;
}

}   // namespace
