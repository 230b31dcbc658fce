#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/colgeom/cgm_tang_space.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

// A triangle list with optional texture coordinates and normals per vertex.
class TS_MESH : public cgmTANG_SPACE {
public:
    std::vector<m3dV> positions;
    std::vector<int32_t> indices;
    std::vector<float> uv;       // 2 per vertex, or empty
    std::vector<m3dV> normals;   // per vertex, or empty

    int32_t VertexCount() const override { return int32_t(positions.size()); }
    int32_t TriangleCount() const override { return int32_t(indices.size() / 3); }
    const float* Positions() const override { return positions.empty() ? nullptr : &positions[0].x; }
    int32_t CornerVertex(int32_t t, int32_t k) const override { return indices[size_t(t) * 3 + size_t(k)]; }
    const float* CornerUV(int32_t t, int32_t k) const override
    {
        return uv.empty() ? nullptr : &uv[size_t(CornerVertex(t, k)) * 2];
    }
    const float* CornerNormal(int32_t t, int32_t k) const override
    {
        return normals.empty() ? nullptr : &normals[size_t(CornerVertex(t, k))].x;
    }
    m3dV Normal(int32_t corner) const { return GetCornerNormals()[size_t(corner)]; }
    cgmTS_FRAME Frame(int32_t corner) const { return GetCornerFrames()[size_t(corner)]; }
};

// Normalised vectors go through the reciprocal-square-root estimate.
constexpr float kTsTolerance = 16.0f * m3dRSQRT_ERROR;

void TsExpectNear(const m3dV& got, const m3dV& want, float tolerance = kTsTolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A unit cube of 12 triangles with 4 vertices of its own per face.
void TsCube(TS_MESH& mesh)
{
    const m3dV axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t a = 0; a < 3; ++a)
        for (const float side : {-1.0f, 1.0f}) {
            const m3dV n = {axes[a].x * side, axes[a].y * side, axes[a].z * side};
            const m3dV u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            const int32_t base = int32_t(mesh.positions.size());
            for (const float su : {-1.0f, 1.0f})
                for (const float sv : {-1.0f, 1.0f})
                    mesh.positions.push_back(
                        {n.x + su * u.x + sv * v.x, n.y + su * u.y + sv * v.y, n.z + su * u.z + sv * v.z});
            // Corners 0 (-u -v), 1 (-u +v), 2 (+u -v), 3 (+u +v): wind toward n.
            if (side > 0)
                mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
            else
                mesh.indices.insert(mesh.indices.end(), {base, base + 3, base + 2, base, base + 1, base + 3});
        }
}

// Split per face, the cube welds to 8 positions and at 45 degrees every
// corner keeps its face's flat normal (three groups at each cube corner).
TEST(CgmTangSpace, SplitCubeWeldsAndKeepsFlatNormals)
{
    TS_MESH cube;
    TsCube(cube);
    ASSERT_EQ(cube.Compute(cgmTS_WELD | cgmTS_NORMALS, 45.0f, 45.0f), 1);
    EXPECT_EQ(cube.GetWeldedCount(), 8);
    for (int32_t t = 0; t < 12; ++t)
        for (int32_t k = 0; k < 3; ++k)
            TsExpectNear(cube.Normal(3 * t + k), cube.FaceNormal(t));

    // At 100 degrees every corner smooths over its three faces: the corner
    // normal points out along the cube's diagonal.
    TS_MESH smooth;
    TsCube(smooth);
    ASSERT_EQ(smooth.Compute(cgmTS_WELD | cgmTS_NORMALS, 100.0f, 100.0f), 1);
    for (int32_t c = 0; c < 36; ++c) {
        const m3dV p = smooth.positions[size_t(smooth.indices[size_t(c)])];
        const float s = 1.0f / std::sqrt(3.0f);
        TsExpectNear(smooth.Normal(c), {p.x * s, p.y * s, p.z * s}, 1e-5f);
    }
}

// A sphere whose texture seam splits the vertices of one meridian: the seam
// welds, so the normals match across it and point outward.
TEST(CgmTangSpace, SphereSplitAtASeamHasContinuousNormals)
{
    TS_MESH sphere;
    const int32_t rings = 12, segments = 16;
    for (int32_t r = 0; r <= rings; ++r)
        for (int32_t s = 0; s <= segments; ++s) {   // column `segments` repeats column 0
            const float theta = float(r) * 3.14159265f / float(rings);
            const float phi = float(s % segments) * 2.0f * 3.14159265f / float(segments);
            sphere.positions.push_back(
                {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
            sphere.uv.insert(sphere.uv.end(), {float(s) / float(segments), float(r) / float(rings)});
        }
    auto at = [&](int32_t r, int32_t s) { return r * (segments + 1) + s; };
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t s = 0; s < segments; ++s) {
            const int32_t a = at(r, s), b = at(r, s + 1), c = at(r + 1, s), d = at(r + 1, s + 1);
            if (r > 0)
                sphere.indices.insert(sphere.indices.end(), {a, b, c});
            if (r < rings - 1)
                sphere.indices.insert(sphere.indices.end(), {b, d, c});
        }
    ASSERT_EQ(sphere.Compute(cgmTS_WELD | cgmTS_NORMALS | cgmTS_TANGENTS, 45.0f, 45.0f), 1);
    for (size_t c = 0; c < sphere.indices.size(); ++c) {
        const m3dV p = sphere.positions[size_t(sphere.indices[c])];
        const m3dV n = sphere.Normal(int32_t(c));
        EXPECT_GT(m3dV::Dot(n, p), 0.99f) << "corner " << c;
        EXPECT_NEAR(m3dV::Dot(n, {sphere.Frame(int32_t(c)).x, sphere.Frame(int32_t(c)).y, sphere.Frame(int32_t(c)).z}),
                    0.0f, 1e-5f);
    }
    // The two copies of a seam vertex get the same normal.
    const int32_t r = 5;
    m3dV left = {0, 0, 0}, right = {0, 0, 0};
    for (size_t c = 0; c < sphere.indices.size(); ++c) {
        if (sphere.indices[c] == at(r, 0))
            left = sphere.Normal(int32_t(c));
        if (sphere.indices[c] == at(r, segments))
            right = sphere.Normal(int32_t(c));
    }
    TsExpectNear(left, right, 1e-5f);
    EXPECT_EQ(sphere.GetWeldedCount(), int32_t(sphere.positions.size()) - (rings + 1) - 2 * (segments - 1));
}

// Texture-space frames of single triangles in the xy plane (normal +z):
// zero texture area falls back to T (1, 0, 0), B (0, 1, 0), N (0, 0, 1);
// mirrored u gives w = -1; a corner whose stored normal is flipped comes
// out with w -1 alone and the majority sets it back to +1.
TEST(CgmTangSpace, FramesOfSingleTriangles)
{
    struct CASE {
        const char* name;
        std::vector<float> uv;
        std::vector<m3dV> normals;   // copied instead of computed when given
        cgmTS_FRAME expected;
    };
    const CASE cases[] = {
        {"zero texture area", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {}, {1, 0, 0, 1}},
        {"plain mapping", {0, 0, 1, 0, 0, 1}, {}, {1, 0, 0, 1}},
        {"u mirrored", {0, 0, -1, 0, 0, 1}, {}, {-1, 0, 0, -1}},
        {"one flipped normal", {0, 0, 1, 0, 0, 1}, {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}}, {1, 0, 0, 1}},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.name);
        TS_MESH mesh;
        mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.indices = {0, 1, 2};
        mesh.uv = test.uv;
        mesh.normals = test.normals;
        const uint32_t flags = cgmTS_WELD | cgmTS_TANGENTS | (test.normals.empty() ? cgmTS_NORMALS : 0);
        ASSERT_EQ(mesh.Compute(flags, 45.0f, 45.0f), 1);
        for (int32_t k = 0; k < 3; ++k) {
            const cgmTS_FRAME f = mesh.Frame(k);
            TsExpectNear({f.x, f.y, f.z}, {test.expected.x, test.expected.y, test.expected.z});
            EXPECT_EQ(f.w, test.expected.w) << "corner " << k;
        }
    }
}

// Without texture coordinates the tangent lies in the face toward world y,
// or x for a face whose normal is along y; w is +1.
TEST(CgmTangSpace, TangentsWithoutTextureCoordinates)
{
    struct CASE {
        m3dV b, c;   // the other corners beside the origin
        m3dV tangent;
    };
    const float s = 0.6f, q = 0.8f;
    const CASE cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}},     // normal +z
        {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}},     // normal +y
        {{1, 0, 0}, {0, q, -s}, {0, q, -s}},   // normal (0, 0.6, 0.8)
    };
    for (const CASE& test : cases) {
        TS_MESH mesh;
        mesh.positions = {{0, 0, 0}, test.b, test.c};
        mesh.indices = {0, 1, 2};
        ASSERT_EQ(mesh.Compute(cgmTS_NORMALS | cgmTS_TANGENTS, 45.0f, 45.0f), 1);
        for (int32_t k = 0; k < 3; ++k) {
            TsExpectNear({mesh.Frame(k).x, mesh.Frame(k).y, mesh.Frame(k).z}, test.tangent);
            EXPECT_EQ(mesh.Frame(k).w, 1.0f);
        }
    }
}

// A fan of 2100 triangles around one position: the first 2000 its edge
// list gathers smooth there (one group, past any fixed group size); the
// corners of the rest at the centre keep the defaults, normal (0, 1, 0)
// and tangent (1, 0, 0) made perpendicular to it.
TEST(CgmTangSpace, LargeFanTakesItsFirstTrianglesOnly)
{
    TS_MESH fan;
    const int32_t count = 2100;
    fan.positions.push_back({0, 0, 0});
    for (int32_t i = 0; i <= count; ++i) {
        const float a = float(i) * 5.0f / float(count);   // radians, an open fan
        fan.positions.push_back({10.0f * std::cos(a), 10.0f * std::sin(a), 0});
        fan.uv.insert(fan.uv.end(), {std::cos(a), std::sin(a)});
    }
    fan.uv.insert(fan.uv.begin(), {0.0f, 0.0f});
    for (int32_t i = 0; i < count; ++i)
        fan.indices.insert(fan.indices.end(), {0, i + 1, i + 2});
    ASSERT_EQ(fan.Compute(cgmTS_WELD | cgmTS_NORMALS | cgmTS_TANGENTS, 45.0f, 45.0f), 1);
    EXPECT_EQ(fan.GetWeldedCount(), count + 2);
    for (int32_t t = 0; t < count; t += 7) {
        SCOPED_TRACE(t);
        const m3dV centre = fan.Normal(3 * t);
        if (t < cgmTS_MAX_AROUND) {
            TsExpectNear(centre, {0, 0, 1});
            EXPECT_EQ(fan.Frame(3 * t).w, 1.0f);
        } else {
            TsExpectNear(centre, {0, 1, 0});
            TsExpectNear({fan.Frame(3 * t).x, fan.Frame(3 * t).y, fan.Frame(3 * t).z}, {1, 0, 0});
        }
        TsExpectNear(fan.Normal(3 * t + 1), {0, 0, 1});
    }
}

// The maps: without welding the weld map is the identity; the
// vertex-to-corner map keeps the last corner of each vertex (-1 unused);
// a corner naming no vertex, or copied normals that are missing, fail.
TEST(CgmTangSpace, MapsAndRefusedMeshes)
{
    TS_MESH mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5}};
    mesh.indices = {0, 1, 2, 3, 2, 1};
    ASSERT_EQ(mesh.Compute(cgmTS_CORNER_MAP, 45.0f, 45.0f), 1);
    EXPECT_EQ(mesh.GetWeldMap(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(mesh.GetVertexToCorner(), (std::vector<int32_t>{0, 5, 4, 3, -1}));
    EXPECT_TRUE(mesh.GetCornerNormals().empty());

    TS_MESH outside;
    outside.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    outside.indices = {0, 1, 3};
    EXPECT_EQ(outside.Compute(cgmTS_WELD | cgmTS_NORMALS, 45.0f, 45.0f), 0);
    outside.indices = {0, 1, 2};
    EXPECT_EQ(outside.Compute(cgmTS_TANGENTS, 45.0f, 45.0f), 0);   // no normals to copy
    EXPECT_EQ(outside.Compute(cgmTS_NORMALS, 45.0f, 45.0f), 1);
    EXPECT_EQ(outside.CornerOf(0, 2), 2);
    EXPECT_NEAR(outside.CornerAngle(0, 0), 90.0f, 1e-3f);
}

}   // namespace
