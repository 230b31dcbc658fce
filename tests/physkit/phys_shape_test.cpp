// The mesh collision body over Bullet: segment, closest point, swept
// sphere and collector queries in object space, vertex binding, and the
// acceleration tree read back from its serialised form.
#include "engine/physkit/phys_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

using phystest::FORM;

std::unique_ptr<physCOLLISION_BODY> MakeBody(const m3dOBJECT& object, const dsVECTOR<uint8_t>* payload = nullptr,
                                             bool* usedCache = nullptr)
{
    bool used = false;
    physCOLLISION_BODY* body =
        physCreateMeshBody(object, payload ? payload->Data() : nullptr, payload ? payload->Count() : 0, used);
    if (usedCache)
        *usedCache = used;
    return std::unique_ptr<physCOLLISION_BODY>(body);
}

// The object library's queries: the caller names the body's own object
// (any object will do: it only says that one was named), so either side of
// a triangle counts.
const m3dOBJECT* Own()
{
    static const m3dOBJECT* own = new m3dOBJECT();
    return own;
}

bool Segment(physCOLLISION_BODY& body, const m3dV& from, const m3dV& to, cdtRESULT& out)
{
    return body.RayCast(Own(), from, to, nullptr, &out) != 0;
}

bool Closest(physCOLLISION_BODY& body, const m3dV& centre, float radius, cdtRESULT& out)
{
    return body.SphereTest(Own(), centre, radius, nullptr, out) != 0;
}

bool Sweep(physCOLLISION_BODY& body, const m3dV& from, float radius, const m3dV& to, cdtSWEEP_RESULT& out)
{
    return body.SphereCast(Own(), from, radius, to, nullptr, out) != 0;
}

class MeshBodyForms : public ::testing::TestWithParam<FORM> {};

TEST_P(MeshBodyForms, AnswersSegmentClosestPointSweepAndCollector)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 4, GetParam());
    auto body = MakeBody(grid);
    ASSERT_NE(body, nullptr);

    // Quantised positions are decoded within their step (the grid's box
    // is 4 units over 32767 steps).
    const float tol = 1e-3f;
    cdtRESULT hit;
    ASSERT_TRUE(Segment(*body, m3dV{1.25f, 5.0f, 2.85f}, m3dV{1.25f, -5.0f, 2.85f}, hit));
    EXPECT_EQ(hit.flags, cdtHIT | cdtKIND_FACE);
    EXPECT_NEAR(hit.point.y, 0.0f, tol);
    EXPECT_NEAR(hit.dist, 5.0f, tol);
    // The face is the one under the point: quad (1, 2), second triangle
    // (x + z above 1 within the quad).
    EXPECT_EQ(hit.face, 2 * (2 * 4 + 1) + 1);
    // From below too (no back-face culling); beside the grid nothing.
    cdtRESULT below;
    EXPECT_TRUE(Segment(*body, m3dV{0.5f, -1.0f, 0.5f}, m3dV{0.5f, 1.0f, 0.5f}, below));
    EXPECT_NEAR(below.dist, 1.0f, tol);
    cdtRESULT beside;
    EXPECT_FALSE(Segment(*body, m3dV{5.0f, 1.0f, 0.5f}, m3dV{5.0f, -1.0f, 0.5f}, beside));
    EXPECT_FALSE(beside.IsHit());

    cdtRESULT near;
    ASSERT_TRUE(Closest(*body, m3dV{1.5f, 0.3f, 1.5f}, 0.5f, near));
    EXPECT_NEAR(near.point.x, 1.5f, tol);
    EXPECT_NEAR(near.point.y, 0.0f, tol);
    EXPECT_NEAR(near.dist, 0.3f, tol);
    cdtRESULT far;
    EXPECT_FALSE(Closest(*body, m3dV{1.5f, 0.3f, 1.5f}, 0.2f, far));
    // Off the edge the nearest point is on the border.
    cdtRESULT edge;
    ASSERT_TRUE(Closest(*body, m3dV{4.3f, 0.0f, 2.0f}, 0.5f, edge));
    EXPECT_NEAR(edge.point.x, 4.0f, tol);
    EXPECT_NEAR(edge.dist, 0.3f, tol);

    cdtSWEEP_RESULT sweep;
    sweep.ClearSweep();
    ASSERT_TRUE(Sweep(*body, m3dV{1.5f, 3.0f, 1.5f}, 0.5f, m3dV{1.5f, -3.0f, 1.5f}, sweep));
    EXPECT_NEAR(sweep.centre.y, 0.5f, 0.01f);
    EXPECT_NEAR(sweep.point.y, 0.0f, 0.01f);
    EXPECT_NEAR(sweep.dist, 2.5f, 0.01f);
    cdtSWEEP_RESULT short_;
    short_.ClearSweep();
    EXPECT_FALSE(Sweep(*body, m3dV{1.5f, 3.0f, 1.5f}, 0.5f, m3dV{1.5f, 1.0f, 1.5f}, short_));

    struct COUNTER : physTRIANGLE_COLLECTOR {
        void AddTriangle(int32_t face, const m3dV*) override { faces.push_back(face); }
        std::vector<int32_t> faces;
    } collector;
    // A box inside quad (0, 0) meets its two triangles only.
    const m3dBOX box{{0.2f, -0.1f, 0.2f}, {0.4f, 0.1f, 0.4f}};
    const int32_t collected = body->Collect(box, collector);
    EXPECT_EQ(collected, int32_t(collector.faces.size()));
    EXPECT_GE(collector.faces.size(), 1u);
    for (int32_t f : collector.faces)
        EXPECT_LT(f, 2);
}

INSTANTIATE_TEST_SUITE_P(StoredForms, MeshBodyForms,
                         ::testing::Values(phystest::PLAIN16, phystest::PLAIN32, phystest::QUANTISED));

TEST(MeshBody, RefusesMeshesItCannotReadWhole)
{
    m3dOBJECT none;
    EXPECT_EQ(MakeBody(none), nullptr);
    // A face naming a vertex past the positions.
    m3dOBJECT bad;
    phystest::FillGrid(bad, 1, phystest::PLAIN16);
    bad.SetFaceVertexIndex(1, 2, 40);
    EXPECT_EQ(MakeBody(bad), nullptr);

    // Binding keeps the old data for another mesh or a bad face.
    m3dOBJECT grid;
    phystest::FillGrid(grid, 2, phystest::PLAIN16);
    auto body = MakeBody(grid);
    ASSERT_NE(body, nullptr);
    m3dOBJECT other;
    phystest::FillGrid(other, 3, phystest::PLAIN16);
    EXPECT_FALSE(body->BindVertexData(other));
    m3dOBJECT copy;
    phystest::FillGrid(copy, 2, phystest::PLAIN16);
    copy.SetFaceVertexIndex(0, 0, 9);
    EXPECT_FALSE(body->BindVertexData(copy));
    cdtRESULT hit;
    EXPECT_TRUE(Segment(*body, m3dV{0.5f, 1.0f, 0.5f}, m3dV{0.5f, -1.0f, 0.5f}, hit));
}

TEST(MeshBody, BindingFollowsTheBoundPositions)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 2, phystest::PLAIN16);
    auto body = MakeBody(grid);
    ASSERT_NE(body, nullptr);
    // An instance's copy whose vertices were lifted by 0.25 (within the tree's margin).
    m3dOBJECT lifted;
    phystest::FillGrid(lifted, 2, phystest::PLAIN16);
    m3dV v;
    for (int32_t i = 0; i < lifted.vertexCount; ++i) {
        lifted.GetVertex(i, v);
        v.y = 0.005f;
        lifted.SetVertex(i, v);
    }
    ASSERT_TRUE(body->BindVertexData(lifted));
    cdtRESULT hit;
    ASSERT_TRUE(Segment(*body, m3dV{0.5f, 1.0f, 0.5f}, m3dV{0.5f, -1.0f, 0.5f}, hit));
    EXPECT_NEAR(hit.point.y, 0.005f, 1e-5f);
}

TEST(MeshBody, TreeReadBackAnswersAsTheBuiltOne)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 6, phystest::PLAIN32);
    auto built = MakeBody(grid);
    ASSERT_NE(built, nullptr);
    float info[4] = {};
    dsVECTOR<uint8_t> payload;
    built->WriteAccelData(info, payload);
    ASSERT_GT(payload.Count(), 0);
    // The tree's frame starts below the mesh.
    EXPECT_LT(info[0], 0.0f);

    bool used = false;
    auto cached = MakeBody(grid, &payload, &used);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(used);
    for (float x = 0.1f; x < 6.0f; x += 0.7f) {
        cdtRESULT a, b;
        const m3dV from{x, 2.0f, 5.9f - x}, to{x, -2.0f, 5.9f - x};
        ASSERT_EQ(Segment(*built, from, to, a), Segment(*cached, from, to, b));
        EXPECT_EQ(a.face, b.face);
        EXPECT_EQ(a.dist, b.dist);
    }

    // Damaged, truncated or foreign payloads are not used: the tree is
    // built and the body still answers.
    struct CASE {
        const char* name;
        int32_t at;      // byte to change, -1 none
        int32_t cut;     // bytes dropped at the end
        int32_t faces;   // mesh size the payload is read for
    };
    const CASE cases[] = {
        {"magic", 0, 0, 6},
        {"escape index past the nodes", payload.Count() - 1, 0, 6},
        {"truncated", -1, 5, 6},
        {"another mesh", -1, 0, 5},
        {"the same mesh, faces reordered", -1, 0, -6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        dsVECTOR<uint8_t> damaged;
        damaged.Resize(payload.Count() - c.cut);
        for (int32_t i = 0; i < damaged.Count(); ++i)
            damaged[i] = payload[i];
        if (c.at >= 0)
            damaged[c.at] = uint8_t(damaged[c.at] ^ 0x40);
        m3dOBJECT mesh;
        phystest::FillGrid(mesh, c.faces < 0 ? -c.faces : c.faces, phystest::PLAIN32);
        if (c.faces < 0)   // the same vertices, the first two faces swapped
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t v = mesh.GetFaceVertexIndex(0, k);
                mesh.SetFaceVertexIndex(0, k, mesh.GetFaceVertexIndex(1, k));
                mesh.SetFaceVertexIndex(1, k, v);
            }
        bool usedDamaged = true;
        auto body = MakeBody(mesh, &damaged, &usedDamaged);
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(usedDamaged);
        cdtRESULT hit;
        EXPECT_TRUE(Segment(*body, m3dV{0.5f, 1.0f, 0.5f}, m3dV{0.5f, -1.0f, 0.5f}, hit));
    }
}

TEST(MeshBody, NoDamagedTreeReachesOutsideItsArrays)
{
    // Every byte of a small tree changed in turn: the tree is refused or
    // read, and either way the body's queries stay inside the mesh (the
    // sanitizers watch).
    m3dOBJECT grid;
    phystest::FillGrid(grid, 2, phystest::PLAIN16);
    auto built = MakeBody(grid);
    ASSERT_NE(built, nullptr);
    float info[4];
    dsVECTOR<uint8_t> payload;
    built->WriteAccelData(info, payload);
    for (int32_t i = 0; i < payload.Count(); ++i)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            dsVECTOR<uint8_t> damaged;
            for (uint8_t b : payload)
                damaged.Push(b);
            damaged[i] = uint8_t(damaged[i] ^ flip);
            auto body = MakeBody(grid, &damaged);
            ASSERT_NE(body, nullptr);
            cdtRESULT hit;
            Segment(*body, m3dV{0.5f, 1.0f, 0.5f}, m3dV{1.5f, -1.0f, 1.5f}, hit);
            cdtSWEEP_RESULT sweep;
            Sweep(*body, m3dV{0.5f, 1.0f, 0.5f}, 0.3f, m3dV{1.5f, -1.0f, 1.5f}, sweep);
            cdtRESULT near;
            Closest(*body, m3dV{1.0f, 0.2f, 1.0f}, 1.0f, near);
            if (hit.IsHit()) {
                EXPECT_LT(hit.face, grid.faceCount);
            }
        }
}

TEST(MeshBody, ClosestPointOnTriangleByRegion)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    struct CASE {
        const char* name;
        float p[3];
        float expected[3];
    };
    const CASE cases[] = {
        {"face", {0.5f, 0.5f, 3.0f}, {0.5f, 0.5f, 0.0f}},      {"corner a", {-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"corner b", {3.0f, -0.5f, 1.0f}, {2.0f, 0.0f, 0.0f}}, {"corner c", {-0.5f, 3.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
        {"edge ab", {1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  {"edge ac", {-1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"edge bc", {2.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},
    };
    for (const CASE& t : cases) {
        SCOPED_TRACE(t.name);
        float out[3];
        physClosestPointOnTriangle(t.p, a, b, c, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], t.expected[i], 1e-6f);
    }
    // A triangle collapsed to a point gives that point.
    const float p[3] = {5, 5, 5};
    float out[3];
    physClosestPointOnTriangle(p, a, a, a, out);
    EXPECT_EQ(out[0], 0.0f);
}

}   // namespace
