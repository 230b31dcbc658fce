// The scene's ray, segment, sweep and floor queries over the physics-side
// world of the tests and the instances the grid lists.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

const m3dV kSqDown{0, -1, 0};

// One unit cube placed with its top at y = 1 over x, z in [10, 11].
class SceneQueryTest : public phystest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        m_cube = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    }

    objINSTANCE* m_cube = nullptr;
};

TEST_F(SceneQueryTest, ATooShortRayLeavesTheResultAndTheCountAlone)
{
    cdtRESULT result;
    result.Set(nullptr, 7, 3.0f, m3dV{1, 2, 3}, 0, cdtHIT);
    const uint32_t count = m_scene.GetQueryCount();
    EXPECT_FALSE(m_scene.RayTest(m3dV{10.5f, 5, 10.5f}, kSqDown, 5e-7f, nullptr, result));
    EXPECT_EQ(result.index, 7);
    EXPECT_EQ(result.flags, uint32_t(cdtHIT));
    EXPECT_EQ(m_scene.GetQueryCount(), count);
    EXPECT_EQ(m_world.rays.load(), 0);
    // A segment under 0.001 likewise.
    EXPECT_FALSE(m_scene.SegmentTest(m3dV{0, 0, 0}, m3dV{0.0005f, 0, 0}, nullptr, result));
    EXPECT_EQ(result.index, 7);
}

TEST_F(SceneQueryTest, WithoutAPhysicsWorldOnlyAQueryThatLeavesItOutSeesInstances)
{
    objSetPhysWorld(nullptr);
    cdtRESULT result;
    const uint32_t queriesBefore = m_scene.GetQueryCount();
    EXPECT_FALSE(m_scene.RayTest(m3dV{10.5f, 5, 10.5f}, kSqDown, 10.0f, nullptr, result));
    EXPECT_EQ(m_scene.GetQueryCount(), queriesBefore + 1);
    cdtFILTER noWorld = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    ASSERT_TRUE(m_scene.RayTest(m3dV{10.5f, 5, 10.5f}, kSqDown, 10.0f, &noWorld, result));
    EXPECT_EQ(result.instance, m_cube);
}

TEST_F(SceneQueryTest, TheFlagsChooseTheWorldsAsked)
{
    m_world.groundY = 0.5f;   // inside the cube's height: the cube's top is nearer
    struct CASE {
        uint32_t flags;
        bool hit;
        bool instance;   // the cube is what was hit
        int rays;        // the physics world was asked
    };
    const CASE cases[] = {
        {0, true, true, 1},
        {CDTQ_NO_PHYSICS_WORLD, true, true, 0},
        {CDTQ_NO_INSTANCES, true, false, 1},
        {CDTQ_NO_PHYSICS_WORLD | CDTQ_NO_INSTANCES, false, false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.flags);
        m_world.rays = 0;
        cdtFILTER filter = AllFilter(c.flags);
        cdtRESULT result;
        EXPECT_EQ(m_scene.RayTest(m3dV{10.5f, 5, 10.5f}, kSqDown, 10.0f, &filter, result), c.hit);
        EXPECT_EQ(result.IsHit(), c.hit);
        EXPECT_EQ(result.instance == m_cube, c.instance);
        EXPECT_EQ(m_world.rays.load(), c.rays);
    }
}

TEST_F(SceneQueryTest, TheNearerOfLevelAndInstanceWins)
{
    cdtFILTER filter = AllFilter(0);
    cdtRESULT result;
    // Level at 5 below the start, the cube's top at 3.
    m_world.groundY = -1.0f;
    ASSERT_TRUE(m_scene.RayTest(m3dV{10.5f, 4, 10.5f}, kSqDown, 10.0f, &filter, result));
    EXPECT_EQ(result.instance, m_cube);
    EXPECT_NEAR(result.dist, 3.0f, 1e-4f);
    // A box of the level at 3, the cube at 5.
    m_world.hasBox = true;
    m_world.box = {{10, 2, 10}, {11, 3, 11}};
    ASSERT_TRUE(m_scene.RayTest(m3dV{10.5f, 6, 10.5f}, kSqDown, 10.0f, &filter, result));
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_NEAR(result.dist, 3.0f, 1e-4f);
    // The first hit asked for is the world's, though the cube is nearer.
    m_world.hasBox = false;
    m_world.groundY = 0.5f;
    cdtFILTER first = AllFilter(CDTQ_FIRST_HIT);
    ASSERT_TRUE(m_scene.RayTest(m3dV{10.5f, 5, 10.5f}, kSqDown, 10.0f, &first, result));
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_NEAR(result.dist, 4.5f, 1e-4f);
}

TEST_F(SceneQueryTest, SweepsMeetTheNearerAndNeverInstancesOverLessThanATenth)
{
    cdtFILTER filter = AllFilter(0);
    cdtSWEEP_RESULT result;
    ASSERT_TRUE(m_scene.SweepTest(m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, 0.25f, &filter, result));
    EXPECT_EQ(result.instance, m_cube);
    EXPECT_NEAR(result.centre.y, 1.25f, 1e-3f);
    // The ground stops the sphere before it reaches the cube.
    m_world.groundY = 2.0f;
    ASSERT_TRUE(m_scene.SweepTest(m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, 0.25f, &filter, result));
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_NEAR(result.centre.y, 2.25f, 1e-4f);
    // The sphere starts 0.05 above the cube's top; a sweep of 0.09 would
    // touch it but is too short to be made, one of 0.2 is made.
    cdtFILTER noWorld = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    const m3dV from{10.5f, 1.3f, 10.5f};
    EXPECT_FALSE(m_scene.SweepTest(from, from + kSqDown * 0.09f, 0.25f, &noWorld, result));
    EXPECT_FALSE(m_scene.SweepInstances(from, from + kSqDown * 0.09f, 0.25f, &noWorld, result, false));
    EXPECT_TRUE(m_scene.SweepInstances(from, from + kSqDown * 0.2f, 0.25f, &noWorld, result, false));
}

TEST_F(SceneQueryTest, FindFloorLiftsTheFoundPointAndCapsTheDrop)
{
    m_world.groundY = 0.0f;
    cdtFILTER filter = AllFilter(CDTQ_NO_INSTANCES);
    m3dV out;
    cdtRESULT result;
    ASSERT_TRUE(m_scene.FindFloor(m3dV{0, 2, 0}, 100.0f, &out, 1.0f, 0.5f, &filter, &result));
    EXPECT_NEAR(result.dist, 2.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.5f, 1e-5f);
    EXPECT_NEAR(m_world.lastRayLength.load(), 100.0f, 1e-3f);
    ASSERT_TRUE(m_scene.FindFloor(m3dV{0, 2, 0}, 50000.0f, nullptr, 1.0f, 0.5f, &filter, nullptr));
    EXPECT_NEAR(m_world.lastRayLength.load(), 10000.0f, 1e-2f);
    // Nothing below: false and out stays the point.
    m_world.groundY = 10.0f;
    EXPECT_FALSE(m_scene.FindFloor(m3dV{0, 2, 0}, 100.0f, &out, 1.0f, 0.5f, &filter, &result));
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);
}

// Among the instances the grid lists, the first hit ends a first-hit query
// even when a later candidate is nearer; without the flag the nearest
// wins. The grid lists the newest filing first, so the nearer cube, placed
// first, comes second.
TEST_F(SceneQueryTest, TheFirstInstanceHitEndsAFirstHitQuery)
{
    objTEMPLATE* cube = m_cube->GetTemplateRef();
    objINSTANCE* nearer = Place(cube, m3dV{40, 3, 40});
    objINSTANCE* farther = Place(cube, m3dV{40, 0, 40});
    const m3dV from{40.5f, 10, 40.5f};
    cdtFILTER nearest = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    cdtRESULT result;
    ASSERT_TRUE(m_scene.RayTest(from, kSqDown, 20.0f, &nearest, result));
    EXPECT_EQ(result.instance, nearer);
    EXPECT_NEAR(result.dist, 6.0f, 1e-4f);
    cdtFILTER first = AllFilter(CDTQ_NO_PHYSICS_WORLD | CDTQ_FIRST_HIT);
    ASSERT_TRUE(m_scene.RayTest(from, kSqDown, 20.0f, &first, result));
    EXPECT_EQ(result.instance, farther);
    EXPECT_NEAR(result.dist, 9.0f, 1e-4f);
    EXPECT_NE(result.flags & cdtHIT, 0u);
}

TEST_F(SceneQueryTest, ClearTestsLeaveTheFirstHitFlagClear)
{
    cdtFILTER filter = AllFilter(CDTQ_FIRST_HIT);
    EXPECT_FALSE(m_scene.IsSegmentClear(m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, &filter, nullptr));
    EXPECT_EQ(filter.queryFlags & CDTQ_FIRST_HIT, 0u);
    filter.queryFlags |= CDTQ_FIRST_HIT;
    EXPECT_TRUE(m_scene.IsRayClear(m3dV{20.5f, 5, 10.5f}, kSqDown, 5.0f, &filter));
    EXPECT_EQ(filter.queryFlags & CDTQ_FIRST_HIT, 0u);
    EXPECT_TRUE(m_scene.IsSegmentClear(m3dV{20.5f, 5, 10.5f}, m3dV{20.5f, 1, 10.5f}, nullptr, nullptr));
}

TEST_F(SceneQueryTest, TwoThreadsQueryAnUnchangingSceneAlike)
{
    for (int i = 0; i < 4; ++i)
        Place(m_cube->GetTemplateRef(), m3dV{float(-40 + 20 * i), 0, -20});
    // Answers from this thread, then from two at once.
    auto run = [this](int* hits) {
        cdtFILTER filter = AllFilter(0);
        for (int k = 0; k < 200; ++k) {
            const float x = -40.0f + float(k % 80) + 0.5f;
            cdtRESULT ray;
            cdtSWEEP_RESULT sweep;
            hits[0] += m_scene.RayTest(m3dV{x, 5, -19.5f}, kSqDown, 10.0f, &filter, ray) ? 1 : 0;
            hits[1] += m_scene.SweepTest(m3dV{x, 5, -19.5f}, m3dV{x, -5, -19.5f}, 0.25f, &filter, sweep) ? 1 : 0;
        }
    };
    int expected[2] = {0, 0};
    run(expected);
    int a[2] = {0, 0}, b[2] = {0, 0};
    std::thread first(run, a), second(run, b);
    first.join();
    second.join();
    EXPECT_EQ(a[0], expected[0]);
    EXPECT_EQ(b[1], expected[1]);
    EXPECT_GT(expected[0], 0);
}

}   // namespace
