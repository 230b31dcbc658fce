#include "engine/col/cdt_domain_volume.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"

namespace {

struct TRI {
    m3dV a, b, c;
};

// A mesh node holding the triangles as they stand (vertex 0 is the first
// triangle's first corner); height and exact inclusion go to its "DOMAIN"
// section when given.
std::unique_ptr<m3dOBJECT> MakeMesh(std::initializer_list<TRI> tris, const float* height = nullptr, bool exact = false)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->CreateGeometry();
    node->ResizePositions(static_cast<int32_t>(tris.size() * 3));
    node->ResizeFaces(static_cast<int32_t>(tris.size()));
    int32_t v = 0;
    int32_t f = 0;
    for (const TRI& t : tris) {
        const m3dV corners[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k) {
            node->SetVertex(v, corners[k]);
            node->SetFaceVertexIndex(f, k, v++);
        }
        ++f;
    }
    if (height)
        node->params.SetValue("DOMAIN.height", dsDATA::FromFloat(*height));
    if (exact)
        node->params.SetValue("DOMAIN.isExactIncl", dsDATA::FromBool(true));
    return node;
}

// The square [0, 4] x [0, 4] at height y, facing up (or down when flipped).
std::unique_ptr<m3dOBJECT> Square(float y, bool down, const float* height = nullptr, bool exact = false)
{
    if (!down)
        return MakeMesh({{{0, y, 0}, {0, y, 4}, {4, y, 0}}, {{4, y, 0}, {0, y, 4}, {4, y, 4}}}, height, exact);
    return MakeMesh({{{0, y, 0}, {4, y, 0}, {0, y, 4}}, {{4, y, 0}, {4, y, 4}, {0, y, 4}}}, height, exact);
}

struct BUILT {
    std::unique_ptr<m3dOBJECT> mesh;
    cdtDOMAIN_VOLUME volume;
};

void BuildFrom(BUILT& b, std::unique_ptr<m3dOBJECT> mesh)
{
    b.mesh = std::move(mesh);
    b.volume.sourceObject = b.mesh.get();
    ASSERT_TRUE(b.volume.Build());
}

struct POINT_CASE {
    m3dV p;
    bool inside;
};

void ExpectPoints(const cdtDOMAIN_VOLUME& v, const std::vector<POINT_CASE>& cases)
{
    for (const POINT_CASE& c : cases)
        EXPECT_EQ(v.ContainsPoint(c.p, nullptr), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(DomainVolume, FlatUpwardMeshIsOpenAbove)
{
    BUILT b;
    BuildFrom(b, Square(2.0f, false));
    EXPECT_TRUE(b.volume.aligned);
    EXPECT_FALSE(b.volume.flipped);
    EXPECT_TRUE(b.volume.IsOpen());
    ExpectPoints(b.volume, {{{1, 2, 1}, true},
                            {{3, 150000, 3}, true},
                            {{1, 1.999f, 1}, false},
                            {{5, 3, 1}, false},
                            {{1, 3, -0.5f}, false}});
}

TEST(DomainVolume, FlippedFlatMeshContainsBelow)
{
    BUILT b;
    BuildFrom(b, Square(2.0f, true));
    EXPECT_TRUE(b.volume.flipped);
    EXPECT_TRUE(b.volume.aligned);
    ExpectPoints(b.volume, {{{1, -150000, 1}, true}, {{1, 2, 1}, true}, {{1, 2.01f, 1}, false}});
}

TEST(DomainVolume, HeightKeyAndNegativeHeight)
{
    const float h = 3.0f;
    BUILT up;
    BuildFrom(up, Square(2.0f, false, &h));
    EXPECT_FLOAT_EQ(up.volume.yMin, 2.0f);
    EXPECT_FLOAT_EQ(up.volume.yMax, 5.0f);
    ExpectPoints(up.volume, {{{1, 4.9f, 1}, true}, {{1, 5.1f, 1}, false}, {{1, 1.9f, 1}, false}});

    BUILT down;
    BuildFrom(down, Square(2.0f, true, &h));
    EXPECT_FLOAT_EQ(down.volume.yMin, -1.0f);
    EXPECT_FLOAT_EQ(down.volume.yMax, 2.0f);

    up.volume.SetHeight(-5.0f);
    EXPECT_FLOAT_EQ(up.volume.height, 0.0f);
    EXPECT_TRUE(up.volume.IsOpen());
    EXPECT_TRUE(up.volume.ContainsPoint({1, 500, 1}, nullptr));
}

TEST(DomainVolume, SteepFaceGetsRotatedFrame)
{
    const float h = 2.0f;
    // A wall in the plane x = 0 facing +x.
    BUILT wall;
    BuildFrom(wall, MakeMesh({{{0, 0, 0}, {0, 4, 0}, {0, 0, 4}}, {{0, 4, 0}, {0, 4, 4}, {0, 0, 4}}}, &h));
    EXPECT_FALSE(wall.volume.aligned);
    ExpectPoints(
        wall.volume,
        {{{1, 1, 1}, true}, {{1.9f, 3.9f, 3.9f}, true}, {{3, 1, 1}, false}, {{-1, 1, 1}, false}, {{1, 5, 1}, false}});
    m3dBOX world;
    wall.volume.WorldBounds(world);
    EXPECT_NEAR(world.min.x, 0.0f, 1e-4f);
    EXPECT_NEAR(world.max.x, 2.0f, 1e-4f);
    EXPECT_NEAR(world.max.y, 4.0f, 1e-4f);
    EXPECT_NEAR(world.max.z, 4.0f, 1e-4f);

    // Tilted by 10 degrees (cosine 0.985) the frame stays the world's.
    BUILT slope;
    BuildFrom(slope, MakeMesh({{{0, 0, 0}, {0, 0, 4}, {4, 0.705f, 0}}}, &h));
    EXPECT_TRUE(slope.volume.aligned);

    // Volume against volume with a rotated side uses only the world bounds:
    // the wall's bounds reach the square's corner region although no
    // triangles meet.
    BUILT floor;
    BuildFrom(floor, MakeMesh({{{1.5f, 3.5f, 3.5f}, {1.5f, 3.5f, 9}, {9, 3.5f, 3.5f}}}, &h));
    EXPECT_TRUE(wall.volume.OverlapsVolume(floor.volume));
    BUILT far;
    BuildFrom(far, MakeMesh({{{10, 0, 10}, {10, 0, 14}, {14, 0, 10}}}, &h));
    EXPECT_FALSE(wall.volume.OverlapsVolume(far.volume));
}

TEST(DomainVolume, HintKeepsLastTriangle)
{
    BUILT b;
    BuildFrom(b, Square(0.0f, false));
    uint16_t hint = 0;
    EXPECT_TRUE(b.volume.ContainsPoint({3.5f, 1, 3.5f}, &hint));
    EXPECT_EQ(hint, 1);
    EXPECT_TRUE(b.volume.ContainsPoint({3.5f, 1, 3.4f}, &hint));
    EXPECT_EQ(hint, 1);
    EXPECT_TRUE(b.volume.ContainsPoint({0.5f, 1, 0.5f}, &hint));
    EXPECT_EQ(hint, 0);

    // Inside the bounds, outside the outline.
    BUILT tri;
    BuildFrom(tri, MakeMesh({{{0, 0, 0}, {0, 0, 4}, {4, 0, 0}}}));
    EXPECT_FALSE(tri.volume.ContainsPoint({3, 1, 3}, &hint));
    EXPECT_EQ(hint, cdtDOMAIN_NO_HINT);
    hint = 7;   // names no triangle: ignored
    EXPECT_TRUE(tri.volume.ContainsPoint({1, 1, 1}, &hint));
    EXPECT_EQ(hint, 0);
}

TEST(DomainVolume, BoxesAndObjects)
{
    const float h = 1.0f;
    BUILT b;
    BuildFrom(b, Square(0.0f, false, &h));
    // One corner over the outline, the box above the height range: the corner
    // test ignores height, but the bounds do not.
    EXPECT_TRUE(b.volume.OverlapsBox({{3, 0.5f, 3}, {6, 3, 6}}));
    EXPECT_FALSE(b.volume.OverlapsBox({{3, 1.5f, 3}, {6, 3, 6}}));
    EXPECT_FALSE(b.volume.OverlapsBox({{5, 0, 5}, {6, 1, 6}}));
    // A box around the whole outline: no corner over it, its corners inside.
    EXPECT_TRUE(b.volume.OverlapsBox({{-1, 0, -1}, {5, 1, 5}}));

    // An object whose vertices all lie above the range.
    auto above = Square(1.5f, false);
    above->GetDesc()->bounds = {{0, 1.5f, 0}, {4, 1.5f, 4}};
    EXPECT_FALSE(b.volume.OverlapsObject(above.get()));
    auto within = Square(0.5f, false);
    within->GetDesc()->bounds = {{0, 0.5f, 0}, {4, 0.5f, 4}};
    EXPECT_TRUE(b.volume.OverlapsObject(within.get()));
    EXPECT_FALSE(b.volume.OverlapsObject(nullptr));
    // Found through the tree.
    auto root = std::make_unique<m3dOBJECT>();
    root->CreateGeometry();
    root->GetDesc()->bounds = {{50, 50, 50}, {51, 51, 51}};
    m3dOBJECT* child = within.release();
    root->AddChild(child);
    EXPECT_FALSE(b.volume.OverlapsObject(root.get()));
    EXPECT_TRUE(b.volume.OverlapsObjectTree(root.get()));
    child->Unlink();
    delete child;

    // Exact inclusion needs every corner (every vertex) inside.
    BUILT exact;
    BuildFrom(exact, Square(0.0f, false, &h, true));
    EXPECT_TRUE(exact.volume.exactInclusion);
    EXPECT_TRUE(exact.volume.OverlapsBox({{1, 0.2f, 1}, {2, 0.8f, 2}}));
    EXPECT_FALSE(exact.volume.OverlapsBox({{1, 0.2f, 1}, {5, 0.8f, 2}}));
    auto empty = std::make_unique<m3dOBJECT>();
    EXPECT_FALSE(exact.volume.OverlapsObject(empty.get()));
}

TEST(DomainVolume, WithoutTrianglesOrSource)
{
    cdtDOMAIN_VOLUME none;
    EXPECT_FALSE(none.Build());

    BUILT empty;
    BuildFrom(empty, std::make_unique<m3dOBJECT>());
    EXPECT_EQ(empty.volume.GetTriangleCount(), 0);
    EXPECT_FLOAT_EQ(empty.volume.yMin, -200000.0f);
    EXPECT_FLOAT_EQ(empty.volume.yMax, 200000.0f);
    EXPECT_TRUE(empty.volume.ContainsPoint({1e5f, 3, -7}, nullptr));
    EXPECT_FALSE(empty.volume.OverlapsBox({{0, 0, 0}, {1, 1, 1}}));
    BUILT square;
    BuildFrom(square, Square(0.0f, false));
    EXPECT_TRUE(empty.volume.OverlapsVolume(square.volume));

    // A degenerate first face has no normal.
    auto flat = MakeMesh({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
    cdtDOMAIN_VOLUME degenerate;
    degenerate.sourceObject = flat.get();
    EXPECT_FALSE(degenerate.Build());
    EXPECT_EQ(degenerate.GetTriangleCount(), 0);
}

TEST(DomainVolume, CopyOwnsItsTriangles)
{
    BUILT b;
    BuildFrom(b, Square(0.0f, false));
    cdtDOMAIN_VOLUME copy(b.volume);
    cdtDOMAIN_VOLUME assigned;
    assigned = b.volume;
    b.volume.Clear();
    EXPECT_EQ(b.volume.sourceObject, nullptr);
    for (const cdtDOMAIN_VOLUME* v : {&copy, &assigned}) {
        EXPECT_EQ(v->GetTriangleCount(), 2);
        EXPECT_TRUE(v->ContainsPoint({1, 1, 1}, nullptr));
        for (int i = 0; i < 20; ++i) {
            m3dV p;
            v->RandomPoint(p);
            EXPECT_TRUE(v->ContainsPointFlat(p));
        }
    }
}

TEST(DomainVolume, RebuildFreesAndEmptyVolumeDrawsNothing)
{
    // A second Build replaces the first array (the leak check of the test
    // build sees one left behind); the triangles come back as polygons in
    // Build's reversed corner order.
    BUILT b;
    BuildFrom(b, Square(0.0f, false));
    auto single = MakeMesh({{{10, 0, 10}, {10, 0, 12}, {12, 0, 10}}});
    b.volume.sourceObject = single.get();
    ASSERT_TRUE(b.volume.Build());
    ASSERT_EQ(b.volume.GetTriangleCount(), 1);
    m3dPOLY2 tri;
    ASSERT_TRUE(b.volume.GetTriangle(0, tri));
    ASSERT_EQ(tri.count, 3);
    EXPECT_EQ(tri.points[0].u, 12.0f);
    EXPECT_EQ(tri.points[2].v, 10.0f);
    EXPECT_FALSE(b.volume.GetTriangle(1, tri));
    EXPECT_EQ(tri.count, 0);
    EXPECT_TRUE(b.volume.ContainsPointFlat({10.5f, 0, 10.5f}));
    EXPECT_FALSE(b.volume.ContainsPointFlat({1, 0, 1}));

    // Without triangles a random point reads nothing and writes nothing.
    BUILT empty;
    BuildFrom(empty, std::make_unique<m3dOBJECT>());
    float x = 7.0f, z = -7.0f;
    empty.volume.RandomFlatPoint(x, z);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(z, -7.0f);
}

TEST(DomainVolume, TwoDimensionalOverlaps)
{
    struct SEG_CASE {
        m3dV2 a, c, b, d;
        bool meet;
    };
    const SEG_CASE segs[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},    // crossing
        {{0, 0}, {1, 0}, {1, 0}, {2, 5}, true},    // touching at an end
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},    // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},   // collinear apart
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},   // parallel
        {{0, 0}, {2, 2}, {3, 0}, {2, 1.5f}, false},
    };
    for (const SEG_CASE& s : segs)
        EXPECT_EQ(cdtSegmentsIntersect2D(s.a, s.c, s.b, s.d), s.meet) << s.b.u << " " << s.b.v;

    const cdtDOMAIN_TRIANGLE big = {{{0, 0}, {0, 10}, {10, 0}}};
    const cdtDOMAIN_TRIANGLE inner = {{{1, 1}, {1, 2}, {2, 1}}};
    const cdtDOMAIN_TRIANGLE star = {{{4, -1}, {4, 20}, {-5, 4}}};
    const cdtDOMAIN_TRIANGLE away = {{{20, 20}, {20, 21}, {21, 20}}};
    EXPECT_TRUE(cdtTrianglesOverlap2D(big, inner));
    EXPECT_TRUE(cdtTrianglesOverlap2D(inner, big));
    EXPECT_TRUE(cdtTrianglesOverlap2D(big, star));
    EXPECT_FALSE(cdtTrianglesOverlap2D(big, away));

    // Aligned volumes whose bounds meet but whose triangles do not.
    BUILT lower, upper;
    BuildFrom(lower, MakeMesh({{{0, 0, 0}, {0, 0, 4}, {4, 0, 0}}}));
    BuildFrom(upper, MakeMesh({{{4, 0, 4}, {4, 0, 3}, {3, 0, 4}}}));
    EXPECT_FALSE(lower.volume.OverlapsVolume(upper.volume));
    BUILT across;
    BuildFrom(across, MakeMesh({{{1, 0, 1}, {1, 0, 5}, {5, 0, 1}}}));
    EXPECT_TRUE(lower.volume.OverlapsVolume(across.volume));
}

}   // namespace
