// The scene's collection, nearest-point and sphere-movement queries and the
// collision world's front over them.
#include <gtest/gtest.h>

#include "engine/col/cdt_world.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

// One unit cube with its top at y = 1 over x, z in [10, 11]; the scene is
// the current one, so the world front reaches it.
class SceneSphereTest : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        m_cube = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    }

    objINSTANCE* m_cube = nullptr;
};

TEST_F(SceneSphereTest, TheNearestPointComesFromTheNearerWorld)
{
    cdtFILTER filter = AllFilter(0);
    cdtRESULT result;
    // The ground 0.8 below the centre, the cube's top 0.5 below.
    m_world.groundY = 0.7f;
    ASSERT_TRUE(m_scene.ClosestPointInSphereClear(m3dV{10.5f, 1.5f, 10.5f}, 1.0f, &filter, &result));
    EXPECT_EQ(result.instance, m_cube);
    EXPECT_NEAR(result.dist, 0.5f, 1e-4f);
    // The ground 0.3 below: the cube is farther and loses.
    m_world.groundY = 1.2f;
    ASSERT_TRUE(m_scene.ClosestPointInSphereClear(m3dV{10.5f, 1.5f, 10.5f}, 1.0f, &filter, &result));
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_NEAR(result.dist, 0.3f, 1e-4f);
    EXPECT_FALSE(m_scene.ClosestPointInSphereClear(m3dV{30, 50, 30}, 1.0f, &filter, &result));
    EXPECT_FALSE(result.IsHit());
}

TEST_F(SceneSphereTest, AMoveTakesSubStepsOfAboutTheRadiusAndStopsAtTheFirstContact)
{
    cdtFILTER filter = AllFilter(0);
    // Over 1.0 with radius 0.5: ceiling((1.0 + 0.15) / 0.5) = 3 sub-steps,
    // one probe each when nothing is near.
    m3dV to{1, 50, 0};
    EXPECT_FALSE(cdtWORLD::MoveSphere(m3dV{0, 50, 0}, to, 0.5f, &filter, nullptr));
    EXPECT_EQ(m_world.closest.load(), 3);
    EXPECT_NEAR(to.x, 1.0f, 1e-6f);
    // Gliding 0.4 above the ground: the first sub-step touches it, the move
    // ends there with the sphere pushed up to just over its radius.
    m_world.groundY = 0.0f;
    to = {1, 0.4f, 0};
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::MoveSphere(m3dV{0, 0.4f, 0}, to, 0.5f, &filter, &result));
    EXPECT_NEAR(to.x, 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(to.y, 0.501f, 1e-4f);
    EXPECT_TRUE(result.IsHit());
}

// The sub-step count is ceiling((length + 0.3 x radius) / radius): the
// factor 0.3 decides it on either side of a whole count.
TEST_F(SceneSphereTest, TheSubStepsCountThreeTenthsOfTheRadiusMore)
{
    cdtFILTER filter = AllFilter(0);
    struct CASE {
        float length;
        int steps;
    };
    for (const CASE& c : {CASE{0.69f, 1}, CASE{0.71f, 2}, CASE{1.69f, 2}, CASE{1.71f, 3}, CASE{2.0f, 3}}) {
        const int before = m_world.closest.load();
        m3dV to{c.length, 50, 0};
        EXPECT_FALSE(cdtWORLD::MoveSphere(m3dV{0, 50, 0}, to, 1.0f, &filter, nullptr));
        EXPECT_EQ(m_world.closest.load() - before, c.steps) << c.length;
    }
}

// Squeezed between the ground and a cube's underside, the sphere is pushed
// up off the ground, then down off the cube, and a third probe still
// touches the ground: the step is undone and the move ends where it began.
TEST_F(SceneSphereTest, AThirdProbeThatStillTouchesUndoesTheStep)
{
    cdtFILTER filter = AllFilter(0);
    m_world.groundY = 0.0f;
    const m3dV from{30.5f, 0.4f, 30.5f};
    // Without the cube one push lifts it clear.
    m3dV to{30.6f, 0.4f, 30.5f};
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::MoveSphere(from, to, 0.5f, &filter, &result));
    EXPECT_NEAR(to.x, 30.6f, 1e-5f);
    EXPECT_NEAR(to.y, 0.501f, 1e-4f);
    EXPECT_EQ(result.instance, nullptr);

    objINSTANCE* ceiling = Place(m_cube->GetTemplateRef(), m3dV{30, 0.9f, 30});
    to = {30.6f, 0.4f, 30.5f};
    ASSERT_TRUE(cdtWORLD::MoveSphere(from, to, 0.5f, &filter, &result));
    EXPECT_NEAR(to.x, from.x, 1e-6f);
    EXPECT_NEAR(to.y, from.y, 1e-6f);
    // The third probe's contact, the ground, is the result.
    EXPECT_TRUE(result.IsHit());
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_NEAR(result.point.y, 0.0f, 1e-5f);
    (void)ceiling;
}

TEST_F(SceneSphereTest, ARadiusAtOrBelowZeroMovesNothing)
{
    cdtFILTER filter = AllFilter(0);
    for (float radius : {0.0f, -1.0f, 1e-7f}) {
        SCOPED_TRACE(radius);
        m3dV to{5, 5, 5};
        cdtRESULT result;
        EXPECT_FALSE(m_scene.MoveSphere(m3dV{0, 0, 0}, to, radius, &filter, &result));
        EXPECT_EQ(to.x, 5.0f);
        EXPECT_EQ(to.y, 5.0f);
        EXPECT_EQ(m_world.closest.load(), 0);
    }
    // A long move with a small radius stops at 1000 sub-steps.
    m3dV to{1000, 50, 0};
    EXPECT_FALSE(m_scene.MoveSphere(m3dV{0, 50, 0}, to, 0.001f, &filter, nullptr));
    EXPECT_EQ(m_world.closest.load(), 1000);
}

TEST_F(SceneSphereTest, APushThroughAnInstanceStopsARadiusFromTheStart)
{
    cdtFILTER filter = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    cdtRESULT hit;
    hit.Set(m_cube, 0, 0.3f, m3dV{10.5f, 1, 10.5f}, 0, cdtHIT | cdtKIND_FACE);
    const m3dV from{10.5f, 1.3f, 10.5f};
    const m3dV through = m_scene.ClampPush(&filter, hit, from, m3dV{10.5f, 0.2f, 10.5f}, 0.5f);
    EXPECT_NEAR(through.y, 1.3f - 0.499f, 1e-5f);
    EXPECT_NE(filter.queryFlags & CDTQ_RAY_BODIES, 0u);
    // Pushed away from the hit, or not past the radius, it stays.
    EXPECT_NEAR(m_scene.ClampPush(&filter, hit, from, m3dV{10.5f, 2.0f, 10.5f}, 0.5f).y, 2.0f, 1e-6f);
    EXPECT_NEAR(m_scene.ClampPush(&filter, hit, from, m3dV{10.5f, 0.9f, 10.5f}, 0.5f).y, 0.9f, 1e-6f);
    EXPECT_NEAR(m_scene.ClampPush(nullptr, hit, from, m3dV{10.5f, 0.2f, 10.5f}, 0.5f).y, 0.2f, 1e-6f);
}

TEST_F(SceneSphereTest, CollectionFollowsTheBoxesAndTheCapacity)
{
    objINSTANCE* other = Place(m_cube->GetTemplateRef(), m3dV{14, 0, 10});
    cdtFILTER filter = AllFilter(0);
    objINSTANCE* out[4] = {};
    const m3dBOX both = {{9, -1, 9}, {16, 2, 12}};
    EXPECT_EQ(cdtWORLD::CollectInBox(both, &filter, out, 0), 0);
    EXPECT_EQ(m_scene.CollectInBox(both, &filter, out, 0), 0);
    EXPECT_EQ(m_scene.CollectInBox(both, &filter, out, 4), 2);
    EXPECT_EQ(m_scene.CollectInBox(both, &filter, out, 1), 1);
    // Touching counts; an excluded instance needs the filter's leave.
    EXPECT_EQ(m_scene.CollectInBox({{11, 0, 10}, {12, 1, 11}}, &filter, out, 4), 1);
    other->SetFlagsOn(cdtINST_EXCLUDE_CDT);
    EXPECT_EQ(m_scene.CollectInBox(both, &filter, out, 4), 1);
    cdtFILTER included = AllFilter(CDTQ_INCLUDE_EXCLUDED);
    EXPECT_EQ(m_scene.CollectInBox(both, &included, out, 4), 2);
    // Along a segment: only what it crosses; a sphere: what it reaches.
    EXPECT_EQ(
        cdtWORLD::CollectOnSegment(m3dV{0, 0.5f, 10.5f}, m3dV{12, 0.5f, 10.5f}, 0.0f, &included, out, 4, true, false),
        1);
    EXPECT_EQ(out[0], m_cube);
    EXPECT_EQ(m_scene.CollectOnSegment(m3dV{12.5f, 0.5f, 10.5f}, m3dV{12.5f, 0.5f, 10.5f}, 1.6f, &included, out, 4,
                                       true, false),
              2);
    EXPECT_EQ(m_scene.CollectOnSegment(m3dV{12.5f, 0.5f, 10.5f}, m3dV{12.5f, 0.5f, 10.5f}, 0.9f, &included, out, 4,
                                       true, false),
              0);
}

TEST_F(SceneSphereTest, TheBoundsReachFiftyAroundAndTwoHundredUp)
{
    // The scene's bounds run from -100 to 100 on every axis: 50 on every
    // side, 150 more above the top.
    EXPECT_TRUE(m_scene.IsInsideBounds(m3dV{0, 249, 0}));    // 149 above the top
    EXPECT_FALSE(m_scene.IsInsideBounds(m3dV{0, 301, 0}));   // 201 above
    EXPECT_TRUE(m_scene.IsInsideBounds(m3dV{0, 299.9f, 0}));
    EXPECT_FALSE(m_scene.IsInsideBounds(m3dV{0, 300.1f, 0}));
    EXPECT_TRUE(m_scene.IsInsideBounds(m3dV{0, -149.9f, 0}));
    EXPECT_TRUE(m_scene.IsInsideBounds(m3dV{149, 0, 0}));
    EXPECT_FALSE(m_scene.IsInsideBounds(m3dV{151, 0, 0}));
    EXPECT_FALSE(m_scene.IsInsideBounds(m3dV{0, -151, 0}));
    EXPECT_TRUE(m_scene.IsInstanceInsideBounds(*m_cube));
    objSCENE empty;
    EXPECT_FALSE(empty.IsInsideBounds(m3dV{0, 0, 0}));
}

TEST_F(SceneSphereTest, TheStopPointTouchesTheHitOrIsTheEnd)
{
    cdtFILTER filter = AllFilter(CDTQ_NO_INSTANCES);
    m3dV out;
    EXPECT_FALSE(cdtWORLD::SphereStopPoint(m3dV{0, 5, 0}, m3dV{0, 3, 0}, 0.5f, &filter, out));
    EXPECT_EQ(out.y, 3.0f);
    m_world.groundY = 0.0f;
    ASSERT_TRUE(cdtWORLD::SphereStopPoint(m3dV{0, 5, 0}, m3dV{0, -5, 0}, 0.5f, &filter, out));
    EXPECT_NEAR(out.y, 0.5f, 1e-4f);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
}

TEST_F(SceneSphereTest, TheFrontCastsAndClearsTheFirstHitFlag)
{
    cdtFILTER filter = AllFilter(CDTQ_FIRST_HIT);
    cdtRESULT result;
    EXPECT_FALSE(cdtWORLD::CastRay(m3dV{10.5f, 5, 10.5f}, m3dV{0, -1, 0}, 5e-7f, &filter, &result));
    EXPECT_EQ(m_scene.GetQueryCount(), 0u);
    EXPECT_TRUE(cdtWORLD::CastRay(m3dV{10.5f, 5, 10.5f}, m3dV{0, -1, 0}, 10.0f, &filter, &result));
    EXPECT_EQ(result.instance, m_cube);
    EXPECT_FALSE(cdtWORLD::IsSegmentClearEx(m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, &filter, &result));
    EXPECT_EQ(filter.queryFlags & CDTQ_FIRST_HIT, 0u);
    EXPECT_TRUE(cdtWORLD::IsSegmentClear(m3dV{20.5f, 5, 10.5f}, m3dV{20.5f, -5, 10.5f}, &filter));
    cdtSWEEP_RESULT sweep;
    ASSERT_TRUE(cdtWORLD::CastSphere(m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, 0.25f, &filter, &sweep));
    EXPECT_NEAR(sweep.centre.y, 1.25f, 1e-3f);
}

}   // namespace
