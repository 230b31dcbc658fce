// AI collision probes over a small collision world (a unit cube at
// [5, 6] x [0, 1] x [0, 1]) whose deferred queries the test's frame runs: the point operations, the ray
// fans, the coded probes and probes whose unit went.
#include "engine/ai/ai_probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_deferred_query.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

bool ProbeNear(const m3dV& a, const m3dV& b, float tolerance = 1e-4f) { return (a - b).Length() < tolerance; }

class AiProbe : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        cdtSetWorld(&m_world);
        m_cube = Place(CubeTemplate({{0, 0, 0}}), m3dV{5, 0, 0});
        aiSetSystem(nullptr);
    }
    void TearDown() override
    {
        Frame();
        aiSetSystem(nullptr);
        cdtSetWorld(nullptr);
        CurrentSceneFixture::TearDown();
    }
    void Frame()
    {
        m_world.RunDeferred();
        m_world.CollectDeferred();
    }
    // Polls until done, running a frame between polls; the frames it took.
    int32_t PollToEnd(aiCOL_PROBE& probe)
    {
        for (int32_t frames = 0; frames < 10; ++frames) {
            if (probe.Poll())
                return frames;
            Frame();
        }
        return -1;
    }
    static aiPROBE_PARAMS Params(const m3dV& p1, const m3dV& p3, float radius = 0.0f)
    {
        aiPROBE_PARAMS params;
        params.p1 = p1;
        params.p3 = p3;
        params.p5 = {1.0f, 0.0f, 0.0f};
        params.probeRadius = radius;
        return params;
    }

    cdtDELAY_WORLD m_world{nullptr};
    objINSTANCE* m_cube = nullptr;
};

TEST(AiProbePoints, FanRaysCirclePointsNearPointsAndFullLists)
{
    struct CASE {
        int32_t units, rays;
    };
    for (const CASE& c : {CASE{0, 5}, CASE{1, 5}, CASE{5, 5}, CASE{6, 4}, CASE{9, 3}, CASE{10, 2}, CASE{200, 2}})
        EXPECT_EQ(aiProbeFanRays(c.units), c.rays) << c.units;

    // On the circle of the radius about the axis through the centre.
    const m3dV centre{1.0f, 2.0f, 3.0f};
    for (const m3dV& axis : {m3dV{0.0f, 1.0f, 0.0f}, m3dV{2.0f, 0.0f, 0.0f}, m3dV{0.3f, 0.4f, -0.5f}}) {
        m3dV unit = axis;
        ASSERT_TRUE(unit.Normalize());
        for (int i = 0; i < 8; ++i) {
            const m3dV p = aiRandomCirclePoint(centre, axis, 0.75f);
            EXPECT_NEAR((p - centre).Length(), 0.75f, 1e-4f);
            EXPECT_NEAR(m3dV::Dot(p - centre, unit), 0.0f, 1e-4f);
        }
    }
    EXPECT_NEAR((aiRandomCirclePoint(centre, m3dV{0.0f, 0.0f, 0.0f}, 0.5f) - centre).Length(), 0.5f, 1e-4f);

    const m3dV target{0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(ProbeNear(aiNearTargetPoint({30.0f, 0.0f, 0.0f}, target), {10.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(ProbeNear(aiNearTargetPoint({0.0f, 4.0f, 3.0f}, target), {0.0f, 4.0f, 3.0f}));

    aiPROBE_POINTS list;
    for (int i = 0; i < 11; ++i)
        list.Add({float(i), 0.0f, 0.0f});
    EXPECT_EQ(list.Count(), aiPROBE_LIST_MAX);
    EXPECT_EQ(list[9].x, 9.0f);
}

TEST_F(AiProbe, AFanOfFiveWithThreeClearRaysGivesSixty)
{
    // Without an AI system there are no units: five rays towards x = 10,
    // from z = -2.5 in steps of 1.2; those to z = -0.1 and 1.1 meet the cube.
    aiPROBE_FAN fan(2.0f);
    aiPROBE_PARAMS params = Params({0.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f});
    params.p2 = {10.0f, 0.5f, -2.5f};
    params.p4 = {10.0f, 0.5f, 3.5f};
    fan.Setup(params);
    ASSERT_EQ(fan.RayCount(), 5);
    EXPECT_FLOAT_EQ(fan.GetLifetime(), 3.0f);
    fan.Start();
    EXPECT_EQ(fan.QueriesInFlight(), 5);
    EXPECT_FALSE(fan.Poll());
    EXPECT_EQ(PollToEnd(fan), 1);
    EXPECT_TRUE(fan.IsDone());
    EXPECT_FLOAT_EQ(fan.GetResult(), 60.0f);
    EXPECT_EQ(fan.GetClear().Count(), 3);
    EXPECT_EQ(fan.GetHits().Count(), 2);
    EXPECT_NEAR(fan.GetHits()[0].x, 5.0f, 1e-3f);
    EXPECT_EQ(fan.QueriesInFlight(), 0);   // released once finished
    EXPECT_TRUE(fan.Poll());
}

TEST_F(AiProbe, ASingleRayListsItsTargetOrItsHit)
{
    struct CASE {
        m3dV target;
        float result;
    };
    for (const CASE& c : {CASE{{10.0f, 0.5f, 0.5f}, 0.0f}, CASE{{10.0f, 3.0f, 0.5f}, 100.0f}}) {
        aiPROBE_SINGLE_RAY ray(0.0f);
        ray.Setup(Params({0.0f, 0.5f, 0.5f}, c.target));
        ray.Start();
        ASSERT_EQ(PollToEnd(ray), 1);
        EXPECT_FLOAT_EQ(ray.GetResult(), c.result);
        EXPECT_EQ(ray.GetClear().Count() + ray.GetHits().Count(), 1);
        int32_t code = -2;
        ASSERT_TRUE(aiReadProbeResult(ray, code));
        EXPECT_EQ(code, c.result > 0.0f ? 1 : 0);
    }
}

TEST_F(AiProbe, ANearSpotProbeCloseToItsTargetAsksOnlyForTheSpots)
{
    aiPROBE_NEAR_SPOT close(0.0f);
    close.Setup(Params({12.0f, 0.5f, 0.5f}, {14.0f, 0.5f, 0.5f}, 1.0f));
    EXPECT_TRUE(close.IsSameSpot());
    const int32_t queued = cdtGetQueuedCount();
    close.Start();
    EXPECT_EQ(cdtGetQueuedCount(), queued + 2);
    EXPECT_EQ(close.QueriesInFlight(), 2);
    ASSERT_EQ(PollToEnd(close), 1);
    EXPECT_FLOAT_EQ(close.GetResult(), 100.0f);
    ASSERT_EQ(close.GetClear().Count(), 1);
    EXPECT_NEAR((close.GetClear()[0] - m3dV{14.0f, 0.5f, 0.5f}).Length(), 1.0f, 1e-4f);

    // From 36 away the way to the near point (x = 10) is asked first; the
    // cube stands on it.
    aiPROBE_NEAR_SPOT far(0.0f);
    far.Setup(Params({-16.0f, 0.5f, 0.5f}, {20.0f, 0.5f, 0.5f}, 1.0f));
    EXPECT_FALSE(far.IsSameSpot());
    far.Start();
    EXPECT_EQ(far.QueriesInFlight(), 3);
    ASSERT_EQ(PollToEnd(far), 1);
    EXPECT_FLOAT_EQ(far.GetResult(), 0.0f);
    ASSERT_EQ(far.GetHits().Count(), 1);
    EXPECT_NEAR(far.GetHits()[0].x, 5.0f, 1e-3f);
}

TEST_F(AiProbe, ApproachAndFanStopsAtABlockedApproach)
{
    aiPROBE_APPROACH_FAN probe(0.0f);
    aiPROBE_PARAMS params = Params({-16.0f, 0.5f, 0.5f}, {20.0f, 0.5f, 0.5f});
    params.p2 = {20.0f, 3.0f, 0.0f};
    params.p4 = {20.0f, 3.0f, 5.0f};
    probe.Setup(params);
    probe.Start();
    EXPECT_EQ(probe.QueriesInFlight(), 6);
    ASSERT_EQ(PollToEnd(probe), 1);
    EXPECT_FLOAT_EQ(probe.GetResult(), 0.0f);
    EXPECT_EQ(probe.GetHits().Count(), 1);
    EXPECT_EQ(probe.GetClear().Count(), 0);

    // Past the cube, within 10 of the target, the fan alone decides: every
    // ray clear.
    aiPROBE_APPROACH_FAN clear(0.0f);
    params.p1 = {12.0f, 0.5f, 0.5f};
    clear.Setup(params);
    EXPECT_TRUE(clear.IsSameSpot());
    clear.Start();
    EXPECT_EQ(clear.QueriesInFlight(), 5);
    ASSERT_EQ(PollToEnd(clear), 1);
    EXPECT_FLOAT_EQ(clear.GetResult(), 100.0f);
}

TEST_F(AiProbe, RayDistanceGroundAndStandAndLook)
{
    aiPROBE_RAY_DISTANCE ray(0.0f);
    aiPROBE_PARAMS params;
    params.p1 = {0.0f, 0.5f, 0.5f};
    params.p2 = {10.0f, 0.5f, 0.5f};
    ray.Setup(params);
    EXPECT_FLOAT_EQ(ray.GetValue(), 888.0f);
    ray.Start();
    ASSERT_EQ(PollToEnd(ray), 1);
    EXPECT_EQ(ray.GetCode(), 0);
    EXPECT_NEAR(ray.GetPoint().x, 5.0f, 1e-3f);
    EXPECT_NEAR(ray.GetValue(), 5.0f, 1e-3f);

    // The cube's top is ground 1.5 below a point 2.5 up; 0.6 below one at
    // 1.6, where the look over the cube is clear.
    aiPROBE_GROUND ground;
    EXPECT_FLOAT_EQ(ground.GetLifetime(), 1.0f);
    params.p1 = {5.5f, 2.5f, 0.5f};
    ground.Setup(params);
    ground.Start();
    ASSERT_EQ(PollToEnd(ground), 1);
    EXPECT_EQ(ground.GetCode(), 1);
    EXPECT_NEAR(ground.GetPoint().y, 1.0f, 1e-3f);

    aiPROBE_STAND_LOOK high(0.0f);
    params.p2 = {5.5f, 1.5f, 10.0f};
    high.Setup(params);
    high.Start();
    const int32_t queued = cdtGetQueuedCount();
    ASSERT_EQ(PollToEnd(high), 1);
    EXPECT_EQ(high.GetCode(), 0);
    EXPECT_EQ(cdtGetQueuedCount(), queued);   // no second query

    aiPROBE_STAND_LOOK low(0.0f);
    params.p1 = {5.5f, 1.6f, 0.5f};
    low.Setup(params);
    low.Start();
    ASSERT_EQ(PollToEnd(low), 2);
    EXPECT_EQ(low.GetCode(), 1);
    EXPECT_NEAR(low.GetPoint().y, 1.05f, 1e-3f);
}

TEST_F(AiProbe, SegmentAndPathProbesAnswerClearOrTheHit)
{
    aiGENERAL_FILTER all(CDTQ_FIRST_HIT, ~0u, uint32_t(cdtTYPE_MASK_ALL), uint32_t(cdtTYPE_MASK_ALL >> 32), nullptr);
    aiPROBE_REQUEST request(nullptr, all, all);
    request.points.Push({0.0f, 0.5f, 0.5f});
    request.points.Push({10.0f, 0.5f, 0.5f});
    aiPROBE_SEGMENT blocked(0.0f, request);
    blocked.Start();
    ASSERT_EQ(PollToEnd(blocked), 1);
    EXPECT_EQ(blocked.GetCode(), 0);
    EXPECT_NEAR(blocked.GetPoint().x, 5.0f, 1e-3f);

    request.points[1] = {10.0f, 3.0f, 0.5f};
    request.points[0] = {0.0f, 3.0f, 0.5f};
    aiPROBE_SEGMENT clear(0.0f, request);
    clear.Start();
    ASSERT_EQ(PollToEnd(clear), 1);
    EXPECT_EQ(clear.GetCode(), 1);
    EXPECT_EQ(clear.GetHitEntity(), nullptr);

    // A path over the cube: the level geometry is clear; in the second
    // phase the cube is a body in the path's box and its segment meets it.
    aiPROBE_REQUEST path(nullptr, all, all);
    path.points.Push({0.0f, 0.5f, 0.5f});
    path.points.Push({3.0f, 0.5f, 0.5f});
    path.points.Push({8.0f, 0.5f, 0.5f});
    aiPROBE_PATH probe(0.0f, path);
    probe.Start();
    EXPECT_EQ(PollToEnd(probe), 2);
    EXPECT_EQ(probe.GetPhase(), 1);
    EXPECT_EQ(probe.GetCode(), 0);
    EXPECT_NEAR(probe.GetPoint().x, 5.0f, 1e-3f);
}

TEST_F(AiProbe, InstancesRemovedBeforeTheDeferredQuestionsRunAreNeverRead)
{
    aiGENERAL_FILTER all(CDTQ_FIRST_HIT, ~0u, uint32_t(cdtTYPE_MASK_ALL), uint32_t(cdtTYPE_MASK_ALL >> 32), nullptr);

    // The path probe's second phase lists the cube as a body; the cube
    // leaves the scene before the frame runs those questions: the path is
    // clear.
    aiPROBE_REQUEST path(nullptr, all, all);
    path.points.Push({0.0f, 0.5f, 0.5f});
    path.points.Push({3.0f, 0.5f, 0.5f});
    path.points.Push({8.0f, 0.5f, 0.5f});
    aiPROBE_PATH probe(0.0f, path);
    probe.Start();
    EXPECT_FALSE(probe.Poll());   // the level geometry's questions
    Frame();
    EXPECT_FALSE(probe.Poll());   // the bodies' questions
    EXPECT_EQ(probe.GetPhase(), 1);
    m_scene.RemoveInstance(m_cube);
    m_cube = nullptr;
    EXPECT_EQ(PollToEnd(probe), 1);
    EXPECT_EQ(probe.GetCode(), 1);
    EXPECT_EQ(probe.GetHitEntity(), nullptr);

    // A held ignored instance that went refuses nothing by its owner any
    // more; one set after the hold is read as given.
    objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
    entENTITY owner, other;
    objINSTANCE* ownerBody = Place(cube, m3dV{20, 0, 0});
    objINSTANCE* ownerPart = Place(cube, m3dV{22, 0, 0});
    objINSTANCE* otherBody = Place(cube, m3dV{24, 0, 0});
    owner.SetInstance(ownerBody);
    other.SetInstance(otherBody);
    ownerPart->SetEntity(&owner);
    aiGENERAL_FILTER held(CDTQ_FIRST_HIT, ~0u, uint32_t(cdtTYPE_MASK_ALL), uint32_t(cdtTYPE_MASK_ALL >> 32), ownerBody);
    held.HoldIgnored();
    EXPECT_FALSE(held.AcceptInstance(ownerPart));
    held.ignoredInstance = otherBody;
    EXPECT_TRUE(held.AcceptInstance(ownerPart));
    EXPECT_FALSE(held.AcceptInstance(otherBody));
    held.ignoredInstance = ownerBody;
    held.HoldIgnored();
    owner.SetInstance(nullptr);
    m_scene.RemoveInstance(ownerBody);
    EXPECT_TRUE(held.AcceptInstance(ownerPart));
    ownerPart->SetEntity(nullptr);
    other.SetInstance(nullptr);
}

TEST_F(AiProbe, BodiesOfLiveUnitsBlockSegmentsAndCountForTheFan)
{
    // Two units with cube bodies at x = 12 and x = 15; the second is the
    // asker, whose body never blocks its own probes.
    aiSYSTEM system;
    aiUNIT blocker, asker;
    objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
    blocker.SetInstance(Place(cube, m3dV{12, 0, 0}));
    asker.SetInstance(Place(cube, m3dV{15, 0, 0}));
    aiUNIT_ENTRY blockerEntry(&blocker, 0), askerEntry(&asker, 0);
    system.GetUnitEntries().Push(&blockerEntry);
    system.GetUnitEntries().Push(&askerEntry);
    aiSetSystem(&system);
    EXPECT_EQ(aiProbeLiveUnits(), 2);

    aiGENERAL_FILTER all(CDTQ_FIRST_HIT, ~0u, uint32_t(cdtTYPE_MASK_ALL), uint32_t(cdtTYPE_MASK_ALL >> 32), nullptr);
    m3dV point;
    entENTITY* entity = nullptr;
    ASSERT_TRUE(aiProbeBodyTest({10.0f, 0.5f, 0.5f}, {20.0f, 0.5f, 0.5f}, &asker, all, point, entity));
    EXPECT_EQ(entity, &blocker);
    EXPECT_NEAR(point.x, 12.0f, 1e-3f);
    EXPECT_FALSE(aiProbeBodyTest({13.5f, 0.5f, 0.5f}, {20.0f, 0.5f, 0.5f}, &asker, all, point, entity));

    // Bodies first: the blocker ends the segment probe in its Start, without
    // a query; the dead blocker does not.
    aiPROBE_REQUEST request(&asker, all, all);
    request.points.Push({10.0f, 0.5f, 0.5f});
    request.points.Push({20.0f, 3.0f, 0.5f});
    request.points.Push({20.0f, 0.5f, 0.5f});
    const int32_t queued = cdtGetQueuedCount();
    aiPROBE_SEGMENT segment(0.0f, request);
    segment.Start();
    EXPECT_TRUE(segment.IsDone());
    EXPECT_EQ(segment.GetCode(), 0);
    EXPECT_EQ(segment.GetHitEntity(), &blocker);
    EXPECT_EQ(cdtGetQueuedCount(), queued);
    blocker.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_EQ(aiProbeLiveUnits(), 1);
    aiPROBE_SEGMENT past(0.0f, request);
    past.Start();
    EXPECT_FALSE(past.IsDone());
    EXPECT_EQ(PollToEnd(past), 1);
    system.GetUnitEntries().Clear();
}

TEST_F(AiProbe, AProbePolledAfterItsUnitWentIsDoneWithNoResult)
{
    auto* unit = new aiUNIT;
    aiPROBE_PARAMS params = Params({0.0f, 0.5f, 0.5f}, {10.0f, 0.5f, 0.5f});
    params.unit = unit;
    aiPROBE_SINGLE_RAY ray(0.0f);
    ray.Setup(params);
    aiPROBE_FAN fan(0.0f);
    params.p2 = {10.0f, 0.5f, 0.0f};
    params.p4 = {10.0f, 0.5f, 5.0f};
    fan.Setup(params);
    ray.Start();
    fan.Start();
    delete unit;
    Frame();
    for (aiCOL_PROBE* probe : {static_cast<aiCOL_PROBE*>(&ray), static_cast<aiCOL_PROBE*>(&fan)}) {
        EXPECT_TRUE(probe->Poll());
        EXPECT_TRUE(probe->IsDone());
        EXPECT_FALSE(probe->HasResult());
        int32_t code = 0;
        ASSERT_TRUE(aiReadProbeResult(*probe, code));
        EXPECT_EQ(code, -1);
    }
    EXPECT_EQ(ray.GetClear().Count() + ray.GetHits().Count(), 0);
    EXPECT_EQ(fan.QueriesInFlight(), 0);
    // The owner's count-down.
    EXPECT_FALSE(ray.Age(0.5f));
    EXPECT_TRUE(ray.Age(0.5f));
}

}   // namespace
