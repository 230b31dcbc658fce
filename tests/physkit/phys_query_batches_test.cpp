// The query batches: rays against the level's static groups and the
// template shapes of instances (the level filter, instances answering at
// once through their primitive lists, queries spread over inputs, the
// closest and the later equal hit, the first-hit flag, full batches), rays
// queued from two threads while the main thread flushes, sphere casts and
// box queries against group 0, and the physics system's slots.
#include "engine/physkit/phys_query_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_mesh_fixture.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

const m3dV kBatchDown{0, -1, 0};

// A grid of n x n unit quads at height y, moved by at along x and z, with
// the first static-group flag word.
void BatchGrid(m3dOBJECT& object, int32_t n, float y, uint32_t first, float at = 0.0f)
{
    phystest::FillGrid(object, n, phystest::PLAIN16);
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        m3dV v;
        object.GetVertex(i, v);
        object.SetVertex(i, m3dV{v.x + at, y, v.z + at});
    }
    object.flags64[0] = first;
}

// A record full of old values.
cdtRESULT Stale()
{
    cdtRESULT r;
    r.Set(reinterpret_cast<objINSTANCE*>(0x10), 7, 99.0f, m3dV{1, 2, 3}, 5, cdtHIT | cdtKIND_BOX_FACE);
    return r;
}

// The level: object 0 the ground of group 0 (50 x 50 quads at y = 0,
// 5,000 triangles), object 1 a platform of group 1 (2 x 2 at y = 2 over
// [45, 47] x [45, 47]), both
// level objects; a scene of cube templates for the instances (the
// fixture's physics system installs the shape kit).
class QueryBatchTest : public phystest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        BatchGrid(m_ground, 50, 0.0f, 0x04);
        BatchGrid(m_platform, 2, 2.0f, 0x08, 45.0f);
        m_ground.flags |= cdtOBJ_LEVEL;
        m_platform.flags |= cdtOBJ_LEVEL;
        m_levelWorld.AddObject(&m_ground);
        m_levelWorld.AddObject(&m_platform);
        m_level = std::make_unique<cdtLEVEL_DATA>(m_levelWorld);
        ASSERT_TRUE(m_static.Build(m_level.get(), m_builder));
        ASSERT_NE(m_static.GetGroup(0), nullptr);
        ASSERT_NE(m_static.GetGroup(1), nullptr);
        m_rays = std::make_unique<physBATCH_RAY>(&m_static);
    }

    // An instance of cubes in a row along x (node i over [1.5 i, 1.5 i + 1]),
    // placed at the origin, plus the extra cubes.
    objINSTANCE* Row(int32_t count, std::vector<m3dV> extra = {})
    {
        std::vector<m3dV> offsets;
        for (int32_t i = 0; i < count; ++i)
            offsets.push_back(m3dV{1.5f * float(i), 0, 0});
        offsets.insert(offsets.end(), extra.begin(), extra.end());
        return Place(CubeTemplate(offsets), m3dV{0, 0, 0});
    }
    // An instance of count cubes all over [0, 1]^3.
    objINSTANCE* Pile(int32_t count)
    {
        return Place(CubeTemplate(std::vector<m3dV>(size_t(count), m3dV{0, 0, 0})), m3dV{0, 0, 0});
    }

    m3dOBJECT m_ground;
    m3dOBJECT m_platform;
    lvlSTATIC_WORLD m_levelWorld;
    std::unique_ptr<cdtLEVEL_DATA> m_level;
    physSHAPE_BUILDER m_builder;
    physSTATIC_COLLISION m_static;
    std::unique_ptr<physBATCH_RAY> m_rays;
};

TEST_F(QueryBatchTest, ARayHitsTheNearestLevelTriangleAndTheFilterDecidesOnLevelObjects)
{
    const struct {
        const char* name;
        uint64_t typeMask;    // the filter's
        bool platformLevel;   // the platform carries cdtOBJ_LEVEL
        float dist;
        int32_t index;
        int32_t face;
    } cases[] = {
        // (45.3, 45.2) lies in the first triangle of the platform's first
        // quad and of the ground's quad (45, 45).
        {"both accepted: the platform is nearer", 0x0C, true, 8.0f, 1, 0},
        {"the platform refused by the object test", 0x04, true, 10.0f, 0, (45 * 50 + 45) * 2},
        {"a part without the level flag is not asked", 0x04, false, 8.0f, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_platform.flags = c.platformLevel ? (m_platform.flags | cdtOBJ_LEVEL) : (m_platform.flags & ~cdtOBJ_LEVEL);
        cdtFILTER filter(0, ~0u, c.typeMask);
        cdtRESULT hit = Stale();
        ASSERT_EQ(m_rays->Queue(0, nullptr, m3dV{45.3f, 10, 45.2f}, m3dV{45.3f, -10, 45.2f}, &filter, &hit, false), 1);
        // Queued: zeroed, the length as its distance, until the flush.
        EXPECT_FALSE(hit.IsHit());
        EXPECT_NEAR(hit.dist, 20.0f, 1e-5f);
        m_rays->Flush();
        EXPECT_EQ(hit.flags, cdtHIT | cdtKIND_FACE);
        EXPECT_NEAR(hit.dist, c.dist, 1e-4f);
        EXPECT_NEAR(hit.point.y, 10.0f - c.dist, 1e-4f);
        EXPECT_NEAR(hit.point.x, 45.3f, 1e-4f);
        EXPECT_EQ(hit.instance, nullptr);
        EXPECT_EQ(hit.index, c.index);
        EXPECT_EQ(hit.face, c.face);
        EXPECT_EQ(m_rays->CountGroups(), 0);
    }
}

TEST_F(QueryBatchTest, WithoutTheLevelARayOfNoInstancesQueuesNothing)
{
    cdtFILTER skipLevel(CDTQ_NO_PHYSICS_WORLD, ~0u, ~0ull);
    cdtFILTER plain(0, ~0u, ~0ull);
    cdtRESULT hit;
    EXPECT_EQ(m_rays->Queue(0, nullptr, m3dV{0.3f, 10, 0.2f}, m3dV{0.3f, -10, 0.2f}, &skipLevel, &hit, false), 0);
    EXPECT_EQ(m_rays->Queue(0, nullptr, m3dV{0.3f, 10, 0.2f}, m3dV{0.3f, -10, 0.2f}, &plain, &hit, true), 0);
    EXPECT_EQ(m_rays->CountGroups(), 0);
    EXPECT_FALSE(hit.IsHit());
    EXPECT_NEAR(hit.dist, 20.0f, 1e-5f);
}

TEST_F(QueryBatchTest, RefusedRaysLeaveAZeroedRecordWithTheLength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        m3dV start, end;
        bool nanDist;
    } cases[] = {
        {"zero length", {1, 1, 1}, {1, 1, 1}, false},
        {"below 0.000001", {1, 1, 1}, {1, 1, 1.0000005f}, false},
        {"a NaN end", {1, 1, 1}, {1, nan, 1}, true},
        {"an infinite start", {inf, 1, 1}, {1, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cdtRESULT hit = Stale();
        EXPECT_EQ(m_rays->Queue(0, nullptr, c.start, c.end, nullptr, &hit, false), 0);
        EXPECT_EQ(hit.flags, 0u);
        EXPECT_EQ(hit.instance, nullptr);
        EXPECT_EQ(hit.index, 0);
        EXPECT_EQ(hit.face, 0);
        if (!c.nanDist) {
            EXPECT_NEAR(hit.dist, (c.end - c.start).Length(), 1e-7f);
        }
        cdtRESULT cast = Stale();
        physBATCH_CAST casts(&m_static);
        EXPECT_EQ(casts.Queue(c.start, c.end, 0.5f, &cast), 0);
        EXPECT_EQ(cast.flags, 0u);
        EXPECT_EQ(casts.CountQueued(), 0);
    }
    EXPECT_EQ(m_rays->CountGroups(), 0);
    // A negative count, or objects missing.
    cdtRESULT hit;
    EXPECT_EQ(m_rays->Queue(-1, nullptr, m3dV{0, 5, 0}, m3dV{0, -5, 0}, nullptr, &hit, false), 0);
    EXPECT_EQ(m_rays->Queue(2, nullptr, m3dV{0, 5, 0}, m3dV{0, -5, 0}, nullptr, &hit, false), 0);
    // Flushing an empty batch does nothing.
    m_rays->Flush();
    EXPECT_FALSE(hit.IsHit());
}

TEST_F(QueryBatchTest, AnInstancesPrimitivesAnswerAtOnceAndShortenTheLevelRays)
{
    // A cube over [0, 1]^3 placed 3 up, answered by its primitive list: its
    // top at y = 4 lies before the ground. The list reads the node
    // matrices as they are.
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 3, 0});
    inst->Update(objDIRTY_MATRIX | objDIRTY_TREE);
    objPRIM prim;
    ASSERT_TRUE(prim.InitFromTemplate(*inst->GetTemplateRef(), *inst->GetTemplateRef()->root, 0, 0, 0, dsSTRID("zone"),
                                      "label"));
    auto* list = new objPRIM_LIST;
    list->Add(&prim);
    inst->SetPrimList(list);
    cdtFILTER filter = phystest::AllFilter(0);
    objINSTANCE* objects[] = {inst};

    cdtRESULT hit;
    ASSERT_EQ(m_rays->Queue(1, objects, m3dV{0.3f, 10, 0.2f}, m3dV{0.3f, -10, 0.2f}, &filter, &hit, false), 1);
    // The hit is in the record already; the flush keeps it.
    ASSERT_TRUE(hit.IsHit());
    m_rays->Flush();
    EXPECT_EQ(hit.instance, inst);
    EXPECT_NEAR(hit.dist, 6.0f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 4.0f, 1e-4f);
    EXPECT_EQ(hit.flags & cdtKIND_PRIMITIVE, cdtKIND_PRIMITIVE);

    // Without the level nothing is queued: the answer is the hit bit.
    cdtRESULT direct;
    EXPECT_EQ(m_rays->Queue(1, objects, m3dV{0.3f, 10, 0.2f}, m3dV{0.3f, -10, 0.2f}, &filter, &direct, true),
              int32_t(cdtHIT));
    EXPECT_NEAR(direct.dist, 6.0f, 1e-4f);
    cdtRESULT missed;
    EXPECT_EQ(m_rays->Queue(1, objects, m3dV{5.3f, 10, 0.2f}, m3dV{5.3f, -10, 0.2f}, &filter, &missed, true), 0);
    EXPECT_FALSE(missed.IsHit());
    EXPECT_EQ(m_rays->CountGroups(), 0);
    inst->SetPrimList(nullptr);
}

TEST_F(QueryBatchTest, AnInstancesShapesAreCastAtTheFlushAndNameTheNode)
{
    // Three cubes in a row placed 5 up; the ray down through the second.
    objINSTANCE* inst = Row(3);
    inst->SetPosition(m3dV{0, 5, 0});
    cdtFILTER filter = phystest::AllFilter(0);
    objINSTANCE* objects[] = {inst};
    cdtRESULT hit;
    ASSERT_EQ(m_rays->Queue(1, objects, m3dV{2.0f, 10, 0.5f}, m3dV{2.0f, -10, 0.5f}, &filter, &hit, false), 1);
    EXPECT_EQ(m_rays->CountInputs(), 1);
    EXPECT_EQ(m_rays->CountListed(), 5);   // two static groups, three nodes
    m_rays->Flush();
    EXPECT_EQ(hit.instance, inst);
    EXPECT_EQ(hit.index, 1);
    EXPECT_EQ(hit.flags, cdtHIT | cdtKIND_FACE);
    EXPECT_NEAR(hit.point.y, 6.0f, 1e-4f);
    EXPECT_NEAR(hit.dist, 4.0f, 1e-4f);
    EXPECT_GE(hit.face, 0);
    EXPECT_LT(hit.face, 12);

    // A filter refusing the instance's objects lists none: the level answers.
    cdtFILTER levelOnly(0, ~0u, 0x04);
    cdtRESULT below;
    ASSERT_EQ(m_rays->Queue(1, objects, m3dV{2.0f, 10, 0.5f}, m3dV{2.0f, -10, 0.5f}, &levelOnly, &below, false), 1);
    EXPECT_EQ(m_rays->CountListed(), 2);
    m_rays->Flush();
    EXPECT_EQ(below.instance, nullptr);
    EXPECT_NEAR(below.dist, 10.0f, 1e-4f);
}

TEST_F(QueryBatchTest, AnInstanceRemovedBeforeTheFlushIsPassedOverAndTheLevelAnswers)
{
    // The ray is queued against the instance 5 up, which is removed before
    // the batch runs: its nodes are gone, so the level's ground answers.
    objINSTANCE* inst = Row(3);
    inst->SetPosition(m3dV{0, 5, 0});
    cdtFILTER filter = phystest::AllFilter(0);
    objINSTANCE* objects[] = {inst};
    cdtRESULT hit;
    ASSERT_EQ(m_rays->Queue(1, objects, m3dV{2.0f, 10, 0.5f}, m3dV{2.0f, -10, 0.5f}, &filter, &hit, false), 1);
    EXPECT_EQ(m_rays->CountListed(), 5);
    m_scene.RemoveInstance(inst);
    m_rays->Flush();
    EXPECT_EQ(hit.instance, nullptr);
    EXPECT_NEAR(hit.dist, 10.0f, 1e-4f);

    // A later instance in the freed place is cast as its own.
    objINSTANCE* next = Row(3);
    next->SetPosition(m3dV{0, 5, 0});
    objINSTANCE* again[] = {next};
    cdtRESULT second;
    ASSERT_EQ(m_rays->Queue(1, again, m3dV{2.0f, 10, 0.5f}, m3dV{2.0f, -10, 0.5f}, &filter, &second, false), 1);
    m_rays->Flush();
    EXPECT_EQ(second.instance, next);
    EXPECT_NEAR(second.dist, 4.0f, 1e-4f);
}

TEST_F(QueryBatchTest, MoreThan64PartsSpreadOverInputsAndTheClosestOrLaterEqualHitWins)
{
    // 64 cubes along x, then cube 64 three above cube 10 and cube 65 on
    // cube 20's place: the level's two groups and 62 cubes fill input 0,
    // the rest go to input 1.
    objINSTANCE* inst = Row(64, {m3dV{15, 3, 0}, m3dV{30, 0, 0}});
    cdtFILTER filter = phystest::AllFilter(0);
    objINSTANCE* objects[] = {inst};
    const struct {
        const char* name;
        float x;
        uint32_t flags;
        int32_t index;
        float dist;
    } cases[] = {
        {"the nearer cube of the second input", 15.5f, 0, 64, 6.0f},
        {"the first hit asked: the first input's", 15.5f, CDTQ_FIRST_HIT, 10, 9.0f},
        {"the same fraction: the later input's", 30.5f, 0, 65, 9.0f},
        {"the first input alone", 2.0f, 0, 1, 9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter.queryFlags = c.flags;
        cdtRESULT hit;
        ASSERT_EQ(m_rays->Queue(1, objects, m3dV{c.x, 10, 0.5f}, m3dV{c.x, -10, 0.5f}, &filter, &hit, false), 1);
        EXPECT_EQ(m_rays->CountInputs(), 2);
        m_rays->Flush();
        EXPECT_EQ(hit.instance, inst);
        EXPECT_EQ(hit.index, c.index);
        EXPECT_NEAR(hit.dist, c.dist, 1e-4f);
    }
}

TEST_F(QueryBatchTest, FullBatchesRefuse)
{
    cdtFILTER filter = phystest::AllFilter(0);
    cdtRESULT hits[52];
    // 50 queries.
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(m_rays->Queue(0, nullptr, m3dV{5.3f, 10, 0.2f}, m3dV{5.3f, -10, 0.2f}, &filter, &hits[i], false), 1);
    hits[50] = Stale();
    EXPECT_EQ(m_rays->Queue(0, nullptr, m3dV{5.3f, 10, 0.2f}, m3dV{5.3f, -10, 0.2f}, &filter, &hits[50], false), 0);
    EXPECT_EQ(hits[50].flags, 0u);
    EXPECT_NEAR(hits[50].dist, 20.0f, 1e-5f);
    m_rays->Flush();
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_NEAR(hits[i].dist, 10.0f, 1e-4f) << i;
    EXPECT_FALSE(hits[50].IsHit());

    // 100 inputs: queries of 129 cubes without the level take three each;
    // the 34th gets the last input and skips its remaining cubes, the 35th
    // finds none.
    objINSTANCE* wide = Pile(129);
    objINSTANCE* objects[] = {wide};
    for (int32_t i = 0; i < 33; ++i)
        ASSERT_EQ(m_rays->Queue(1, objects, m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, &filter, &hits[0], true), 1);
    EXPECT_EQ(m_rays->CountInputs(), 99);
    EXPECT_EQ(m_rays->Queue(1, objects, m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, &filter, &hits[1], true), 1);
    EXPECT_EQ(m_rays->CountInputs(), 100);
    EXPECT_EQ(m_rays->Queue(1, objects, m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, &filter, &hits[2], true), 0);
    m_rays->Flush();
    EXPECT_NEAR(hits[1].dist, 9.0f, 1e-4f);
    EXPECT_EQ(hits[1].instance, wide);

    // 5,000 listed shapes: queries of 1,300 cubes; the fourth runs out of
    // slots and is refused whole, with nothing of it left in the batch.
    objINSTANCE* huge = Pile(1300);
    objINSTANCE* many[] = {huge};
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(m_rays->Queue(1, many, m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, &filter, &hits[i], true), 1);
    const int32_t inputs = m_rays->CountInputs();
    const int32_t listed = m_rays->CountListed();
    EXPECT_EQ(m_rays->Queue(1, many, m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, &filter, &hits[3], true), 0);
    EXPECT_EQ(m_rays->CountGroups(), 3);
    EXPECT_EQ(m_rays->CountInputs(), inputs);
    EXPECT_EQ(m_rays->CountListed(), listed);
    m_rays->Flush();
    EXPECT_NEAR(hits[2].dist, 9.0f, 1e-4f);
}

TEST_F(QueryBatchTest, RaysQueuedFromTwoThreadsWhileTheMainThreadFlushes)
{
    constexpr int32_t kRays = 300;
    struct RAY {
        cdtRESULT hit;
        int32_t queued = 0;
    };
    std::vector<RAY> rays[2] = {std::vector<RAY>(kRays), std::vector<RAY>(kRays)};
    std::atomic<int32_t> running{2};
    auto queue = [&](int32_t t) {
        for (int32_t i = 0; i < kRays; ++i) {
            const float x = 0.25f + float(i % 40) + 0.1f * float(t);
            rays[t][i].queued =
                m_rays->Queue(0, nullptr, m3dV{x, 10, 0.3f}, m3dV{x, -10, 0.3f}, nullptr, &rays[t][i].hit, false);
        }
        running.fetch_sub(1);
    };
    std::thread a(queue, 0), b(queue, 1);
    while (running.load() > 0)
        m_rays->Flush();
    a.join();
    b.join();
    m_rays->Flush();
    int32_t queued = 0;
    for (const auto& list : rays)
        for (const RAY& ray : list) {
            if (ray.queued == 1) {
                ++queued;
                EXPECT_TRUE(ray.hit.IsHit());
                EXPECT_NEAR(ray.hit.dist, 10.0f, 1e-4f);
            } else {
                EXPECT_FALSE(ray.hit.IsHit());
                EXPECT_NEAR(ray.hit.dist, 20.0f, 1e-5f);
            }
        }
    EXPECT_GT(queued, 0);
}

TEST_F(QueryBatchTest, SpheresAreCastAgainstGroupZeroAtTheFlush)
{
    physBATCH_CAST casts(&m_static);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float radius;
        float centreY;
    } cases[] = {
        {"radius 0.5", 0.5f, 0.5f},
        {"radius 0 takes 1", 0.0f, 1.0f},
        {"a NaN radius takes 1", nan, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the platform of group 1, which casts do not search.
        cdtRESULT hit = Stale();
        ASSERT_EQ(casts.Queue(m3dV{0.5f, 10, 0.5f}, m3dV{0.5f, -10, 0.5f}, c.radius, &hit), 1);
        EXPECT_FALSE(hit.IsHit());
        EXPECT_EQ(casts.CountQueued(), 1);
        casts.Flush();
        EXPECT_EQ(casts.CountQueued(), 0);
        EXPECT_EQ(hit.flags, cdtHIT | cdtKIND_FACE);
        EXPECT_EQ(hit.instance, nullptr);
        EXPECT_EQ(hit.index, 0);
        EXPECT_NEAR(hit.point.y, c.centreY, 1e-3f);
        EXPECT_NEAR(hit.dist, 10.0f - c.centreY, 1e-3f);
    }
    // Beside the level: no hit, the queued record stays zeroed.
    cdtRESULT none;
    ASSERT_EQ(casts.Queue(m3dV{80, 10, 80}, m3dV{80, -10, 80}, 0.5f, &none), 1);
    casts.Flush();
    EXPECT_FALSE(none.IsHit());
    EXPECT_NEAR(none.dist, 20.0f, 1e-5f);
}

TEST_F(QueryBatchTest, BoxQueriesCountTheTrianglesOfGroupZeroTheyMeet)
{
    physBATCH_BOX boxes(&m_static);
    const float oneQuad[6] = {0.1f, -1, 0.1f, 0.9f, 1, 0.9f};
    const float everything[6] = {-1, -1, -1, 51, 1, 51};
    const float above[6] = {0, 5, 0, 10, 6, 10};
    const float nan[6] = {0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 1, 1};
    cdtRESULT records[6];
    EXPECT_EQ(boxes.Queue(nan, &records[5]), 0);
    EXPECT_EQ(boxes.Queue(oneQuad, nullptr), 0);
    EXPECT_EQ(boxes.Queue(oneQuad, &records[0]), 1);
    EXPECT_EQ(boxes.Queue(everything, &records[1]), 1);
    EXPECT_EQ(boxes.Queue(above, &records[2]), 1);
    EXPECT_EQ(boxes.Queue(oneQuad, &records[3]), 1);
    EXPECT_EQ(boxes.Queue(oneQuad, &records[4]), 1);
    // The sixth before a flush.
    EXPECT_EQ(boxes.Queue(oneQuad, &records[5]), 0);
    boxes.Flush();
    EXPECT_EQ(boxes.CountQueued(), 0);
    EXPECT_EQ(records[0].face, 2);
    // 5,000 triangles, at most 4,096 keys.
    EXPECT_EQ(records[1].face, physBATCH_BOX::MAX_KEYS);
    EXPECT_EQ(records[2].face, 0);
    int32_t count = 0;
    const uint32_t* keys = boxes.GetBoxKeys(0, count);
    ASSERT_EQ(count, 2);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(keys[i] >> physSHAPE_KEY_SHIFT, 0u);
        EXPECT_LT(keys[i] & physSHAPE_KEY_TRIANGLE_MASK, 2u);
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(boxes.GetBoxKeys(5, count), nullptr);
    EXPECT_EQ(count, 0);
    // Five can be queued again.
    EXPECT_EQ(boxes.Queue(oneQuad, &records[5]), 1);
}

TEST(QueryBatchSystem, TheSystemsSlotsForwardToTheBatchesWhileTheKitRuns)
{
    m3dOBJECT ground;
    BatchGrid(ground, 4, 1.0f, 0x04);
    lvlSTATIC_WORLD level;
    level.AddObject(&ground);
    lvlSetStaticWorld(&level);
    {
        physSYSTEM_HK system;
        const float box[6] = {0.1f, 0, 0.1f, 0.9f, 2, 0.9f};
        // Without the kit: records zeroed, nothing queued; flushes do nothing.
        cdtRESULT ray = Stale(), cast = Stale(), boxRecord = Stale();
        EXPECT_EQ(system.QueueRayTest(0, nullptr, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, nullptr, &ray, 0), 0);
        EXPECT_EQ(system.QueueLinearCast(0, 0, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, 0.5f, 0, &cast, 0), 0);
        EXPECT_EQ(system.QueueBoxQuery(box, &boxRecord), 0);
        EXPECT_EQ(system.QueueRayTest(0, nullptr, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, nullptr, nullptr, 0), 0);
        for (const cdtRESULT* r : {&ray, &cast, &boxRecord}) {
            EXPECT_EQ(r->flags, 0u);
            EXPECT_EQ(r->dist, 0.0f);
        }
        system.FlushRayTests();
        system.FlushLinearCasts();
        system.FlushBoxQueries();

        system.InitKit();
        const float bounds[6] = {-10, -10, -10, 10, 10, 10};
        system.CreateWorld(bounds);
        ASSERT_NE(system.GetRayBatch(), nullptr);
        EXPECT_EQ(system.QueueRayTest(0, nullptr, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, nullptr, &ray, 0), 1);
        EXPECT_EQ(system.QueueLinearCast(0, 0, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, 0.5f, 0, &cast, 0), 1);
        EXPECT_EQ(system.QueueBoxQuery(box, &boxRecord), 1);
        // The scratch record stands in for a null one.
        EXPECT_EQ(system.QueueRayTest(0, nullptr, m3dV{0.3f, 5, 0.2f}, m3dV{0.3f, -5, 0.2f}, nullptr, nullptr, 0), 1);
        system.FlushRayTests();
        system.FlushLinearCasts();
        system.FlushBoxQueries();
        EXPECT_NEAR(ray.dist, 4.0f, 1e-4f);
        EXPECT_NEAR(cast.dist, 3.5f, 1e-3f);
        EXPECT_EQ(boxRecord.face, 2);
        system.DestroyWorld();
        EXPECT_EQ(system.GetRayBatch(), nullptr);
    }
    lvlSetStaticWorld(nullptr);
}

}   // namespace
