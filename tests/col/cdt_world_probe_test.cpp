// The collision world's probes over the scene's triangles: the nearest hit
// of a ray among instances and static objects with the query flags that
// leave either out, the floor drop with its start and added heights and
// its 10,000 reach, and the sphere touch with hidden and filtered
// instances left out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// The square [-s, s] x [-s, s] at height y, facing up.
std::unique_ptr<m3dOBJECT> FlatSquare(float y, float s)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->CreateGeometry();
    node->ResizePositions(4);
    node->ResizeFaces(2);
    const m3dV corners[4] = {{-s, y, -s}, {-s, y, s}, {s, y, -s}, {s, y, s}};
    for (int32_t v = 0; v < 4; ++v)
        node->SetVertex(v, corners[v]);
    const int32_t faces[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t k = 0; k < 3; ++k)
            node->SetFaceVertexIndex(f, k, faces[f][k]);
    return node;
}

class CdtWorldProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        m_floor = FlatSquare(0.0f, 50.0f);
        m_scene.staticObjects.Push(m_floor.get());
        // A small roof at height 2 over the origin, as an instance.
        m_roof = m_scene.CreateInstance(nullptr, nullptr);
        ASSERT_NE(m_roof, nullptr);
        m_roof->Show();
        m_roof->SetGroups(cdtGROUP_DEFAULT);
        m3dOBJECT* node = FlatSquare(2.0f, 1.0f).release();
        node->instance = m_roof;
        node->flags64[0] = cdtTYPE_PLR_MOVE;
        m_roof->AdoptTree(node);
        m_roof->BuildObjectTable(false);
    }
    void TearDown() override
    {
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
    }

    objSCENE m_scene;
    std::unique_ptr<m3dOBJECT> m_floor;
    objINSTANCE* m_roof = nullptr;
};

TEST_F(CdtWorldProbe, RayFindsTheNearestTriangleOfWhatTheFlagsLetIn)
{
    const m3dV from = {0.0f, 5.0f, 0.0f};
    const m3dV down = {0.0f, -1.0f, 0.0f};
    struct CASE {
        uint32_t query;
        float length;
        bool hit;
        float dist;
        bool onInstance;
    };
    const CASE cases[] = {
        {0, 10.0f, true, 3.0f, true},
        {CDTQ_NO_INSTANCES, 10.0f, true, 5.0f, false},
        {CDTQ_NO_INSTANCES, 4.0f, false, 0.0f, false},
        {CDTQ_NO_INSTANCES | CDTQ_NO_PHYSICS_WORLD, 10.0f, false, 0.0f, false},
        {0, 1e-7f, false, 0.0f, false},
    };
    for (const CASE& c : cases) {
        cdtFILTER filter(c.query, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
        cdtRESULT result;
        EXPECT_EQ(cdtWORLD::CastRayDir(from, down, c.length, &filter, &result), c.hit) << c.query << " " << c.length;
        EXPECT_EQ(result.IsHit(), c.hit);
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(result.GetDist(), c.dist);
        EXPECT_FLOAT_EQ(result.GetPoint()->y, 5.0f - c.dist);
        EXPECT_EQ(result.GetInstance(), c.onInstance ? m_roof : nullptr);
        EXPECT_NE(result.GetObject(), nullptr);
    }
    // Hidden or refused instances are not seen.
    cdtFILTER refusing(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL, m_roof);
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::CastRayDir(from, down, 10.0f, &refusing, &result));
    EXPECT_EQ(result.GetInstance(), nullptr);
    m_roof->Hide();
    ASSERT_TRUE(cdtWORLD::CastRayDir(from, down, 10.0f, nullptr, &result));
    EXPECT_FLOAT_EQ(result.GetDist(), 5.0f);
}

TEST_F(CdtWorldProbe, DropToFloorLandsOnTheFirstSurfaceBelowItsStart)
{
    cdtFILTER filter(CDTQ_NO_INSTANCES, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
    m3dV out;
    // Raised 1 before the cast, 1 added after the hit.
    ASSERT_TRUE(cdtWORLD::DropToFloor({3.0f, 10.0f, 3.0f}, 30.0f, out, 1.0f, 1.0f, &filter, nullptr));
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    // Beyond the reach (start height counted): no hit, the point is kept.
    EXPECT_FALSE(cdtWORLD::DropToFloor({3.0f, 30.5f, 3.0f}, 30.0f, out, 1.0f, 1.0f, &filter, nullptr));
    EXPECT_FLOAT_EQ(out.y, 30.5f);
    // The reach never passes 10,000.
    EXPECT_FALSE(cdtWORLD::DropToFloor({3.0f, 10001.0f, 3.0f}, 1e9f, out, 0.0f, 0.0f, &filter, nullptr));
    // A point just under the roof starts above it and lands on it.
    cdtRESULT result;
    ASSERT_TRUE(cdtWORLD::DropToFloor({0.0f, 1.5f, 0.0f}, 30.0f, out, 1.0f, 0.0f, nullptr, &result));
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_EQ(result.GetInstance(), m_roof);
}

TEST_F(CdtWorldProbe, SphereTouchesWhatLiesWithinItsRadius)
{
    struct CASE {
        m3dV centre;
        float radius;
        uint32_t query;
        bool touched;
    };
    const CASE cases[] = {
        {{10.0f, 0.5f, 10.0f}, 0.6f, 0, true},
        {{10.0f, 0.5f, 10.0f}, 0.4f, 0, false},
        {{0.0f, 2.5f, 0.0f}, 0.6f, 0, true},                          // the roof
        {{0.0f, 2.5f, 0.0f}, 0.6f, CDTQ_NO_INSTANCES, false},         // roof left out
        {{10.0f, 0.5f, 10.0f}, 0.6f, CDTQ_NO_PHYSICS_WORLD, false},   // floor left out
        {{1.5f, 2.0f, 0.0f}, 0.6f, CDTQ_NO_PHYSICS_WORLD, true},      // beside the roof's edge
    };
    for (const CASE& c : cases) {
        cdtFILTER filter(c.query, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
        cdtRESULT result;
        EXPECT_EQ(cdtWORLD::TouchSphere(c.centre, c.radius, &filter, &result), c.touched)
            << c.centre.x << " " << c.centre.y << " " << c.query;
        EXPECT_EQ(result.IsHit(), c.touched);
    }
    m_roof->Hide();
    EXPECT_FALSE(cdtWORLD::TouchSphere({0.0f, 2.5f, 0.0f}, 0.6f, nullptr, nullptr));
}

}   // namespace
