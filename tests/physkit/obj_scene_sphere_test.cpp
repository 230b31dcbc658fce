// The scene's collection, nearest-point and sphere-movement queries and the
// collision world's front over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/col/cdt_world.h"
#include "engine/obj/obj_instance_grid.h"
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

// Whether the collection takes the instance met in the grid: not the
// filter's own, not hidden, not shut out (unless the filter lets it in),
// accepted by the filter, its bounds overlapping the box.
bool SsTakes(const objINSTANCE* instance, const m3dBOX& box, cdtFILTER* filter)
{
    if (!instance || instance->IsHidden() || (filter && filter->ignoredInstance == instance))
        return false;
    const bool included = filter && (filter->queryFlags & CDTQ_INCLUDE_EXCLUDED);
    if ((instance->GetFlags() & cdtINST_EXCLUDE_CDT) && !included)
        return false;
    if (filter && !filter->AcceptInstance(const_cast<objINSTANCE*>(instance)))
        return false;
    const m3dBOX& b = instance->GetBoxUnlocked();
    return b.min.x <= box.max.x && box.min.x <= b.max.x && b.min.y <= box.max.y && box.min.y <= b.max.y &&
           b.min.z <= box.max.z && box.min.z <= b.max.z;
}

// The collection step by step: each grid's box query through the cell
// source into `listed` (the fine grid's, then the coarse grid's), then the
// listed instances it takes, in that order, at most capacity.
std::vector<objINSTANCE*> SsCollectByList(objSCENE& scene, const m3dBOX& box, cdtFILTER* filter, size_t capacity,
                                          std::vector<uint16_t>& listed)
{
    listed.clear();
    const objINSTANCE_GRIDS* grids = scene.GetInstanceGrids();
    for (const objINSTANCE_GRID* grid : {&grids->fine, &grids->coarse}) {
        cgmGRID_RESULT_LIST list(4000);
        cgmGRID_BOX_VISITOR cells(grid->GetGeometry(), box);
        EXPECT_TRUE(grid->Query(cells, list, filter));
        listed.insert(listed.end(), list.items, list.items + list.count);
    }
    std::vector<objINSTANCE*> out;
    for (const uint16_t slot : listed)
        if (SsTakes(scene.GetInstance(slot), box, filter) && out.size() < capacity)
            out.push_back(scene.GetInstance(slot));
    return out;
}

// A table of boxes through the collection over 400 instances of both size
// classes (80 of them crowded into one fine cell), some hidden, shut out of
// collision, in other groups or the filter's own, and later some moved
// since the grids filed them: the instances and their order are those of
// the step-by-step collection, with and without a filter, whatever the
// capacity; and before any move, the instances a plain loop over all of
// them finds. The grids' box query lists in the order of their own queries.
TEST_F(SceneSphereTest, CollectionMatchesTheListTestedInOrder)
{
    uint32_t seed = 11;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    std::vector<objINSTANCE*> placed = {m_cube};
    for (int i = 0; i < 400; ++i) {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        const m3dV size = i < 80 ? m3dV{0.5f, 0.5f, 0.5f} : m3dV{0.5f + next(12), 0.5f + next(4), 0.5f + next(12)};
        tpl->bounds = {{0, 0, 0}, size};
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);
        instance->SetPosition(i < 80 ? m3dV{31 + next(4), 2 + next(4), 31 + next(4)}
                                     : m3dV{next(180) - 90, next(20) - 10, next(180) - 90});
        instance->Show();
        instance->SetGroups(i % 11 == 0 ? 2 : 1);
        if (i % 5 == 0)
            instance->SetFlagsOn(cdtINST_EXCLUDE_CDT);
        placed.push_back(instance);
    }
    for (size_t i = 7; i < placed.size(); i += 7)
        placed[i]->Hide();
    m_scene.RefreshInstanceGrid();
    const objINSTANCE_GRIDS* grids = m_scene.GetInstanceGrids();
    for (const objINSTANCE_GRID* grid : {&grids->fine, &grids->coarse})
        ASSERT_GT(grid->IsFiled(placed[1]->GetSlot()) + grid->IsFiled(placed[200]->GetSlot()), 0);

    std::vector<m3dBOX> boxes = {
        {{-1000, -1000, -1000}, {1000, 1000, 1000}},
        {{30, 1, 30}, {36, 7, 36}},   // the crowded cell
        {{11, 1, 11}, {12, 2, 12}},   // touching the cube's corner
        {{200, 0, 200}, {300, 10, 300}},
        {{10, 0, 10}, {0, 1, 0}},   // min above max
        {{0, 0, 0}, {__builtin_nanf(""), 1, 1}},
    };
    for (int i = 0; i < 60; ++i) {
        const m3dV min = {next(200) - 100, next(30) - 15, next(200) - 100};
        boxes.push_back({min, min + m3dV{next(50), next(20), next(50)}});
    }
    cdtFILTER all = AllFilter(0);
    cdtFILTER included = AllFilter(CDTQ_INCLUDE_EXCLUDED);
    cdtFILTER grouped(CDTQ_INCLUDE_EXCLUDED, ~0u, ~uint64_t(0), placed[40]);
    grouped.groupMask = 1;
    all.groupMask = 1;
    cdtFILTER* filters[] = {nullptr, &all, &included, &grouped};

    auto check = [&](bool fresh) {
        size_t found = 0;
        for (const m3dBOX& box : boxes)
            for (cdtFILTER* filter : filters)
                for (const int32_t capacity : {objSCENE_INSTANCE_SLOTS, 3}) {
                    SCOPED_TRACE(testing::Message() << box.min.x << " " << box.min.z << " filter "
                                                    << (filter != nullptr) << " capacity " << capacity);
                    std::vector<uint16_t> listed;
                    const std::vector<objINSTANCE*> expected =
                        SsCollectByList(m_scene, box, filter, size_t(capacity), listed);
                    std::vector<objINSTANCE*> out(size_t(capacity), nullptr);
                    out.resize(size_t(m_scene.CollectInBox(box, filter, out.data(), capacity)));
                    ASSERT_EQ(out, expected);
                    found += expected.size();

                    cgmGRID_RESULT_LIST list(4000);
                    EXPECT_TRUE(grids->QueryBox(box, list, filter));
                    EXPECT_EQ(std::vector<uint16_t>(list.items, list.items + list.count), listed);

                    if (!fresh || capacity < objSCENE_INSTANCE_SLOTS)
                        continue;
                    std::vector<objINSTANCE*> everyone;
                    for (objINSTANCE* instance : placed)
                        if (SsTakes(instance, box, filter))
                            everyone.push_back(instance);
                    std::vector<objINSTANCE*> collected = out;
                    std::sort(collected.begin(), collected.end());
                    std::sort(everyone.begin(), everyone.end());
                    EXPECT_EQ(collected, everyone);
                }
        EXPECT_GT(found, 1000u);
    };
    check(true);
    // Moved since the grids filed them: the cells stay, the bounds move.
    for (size_t i = 3; i < placed.size(); i += 13)
        placed[i]->SetPosition(placed[i]->GetBoxUnlocked().min + m3dV{9, 0, 4});
    check(false);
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
    const uint32_t queriesBefore = m_scene.GetQueryCount();
    EXPECT_FALSE(cdtWORLD::CastRay(m3dV{10.5f, 5, 10.5f}, m3dV{0, -1, 0}, 5e-7f, &filter, &result));
    EXPECT_EQ(m_scene.GetQueryCount(), queriesBefore) << "a ray too short asks the scene nothing";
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
