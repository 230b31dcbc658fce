#include "engine/m3d/m3d_frustum.h"

#include <gtest/gtest.h>

#include "engine/m3d/m3d_matrix.h"

namespace {

m3dFRUSTUM OnePlane(const m3dV& normal, const m3dV& point)
{
    m3dFRUSTUM f;
    f.Reset();
    f.SetPlaneFromNormal(0, normal, point);
    f.planeCount = 1;
    return f;
}

m3dFRUSTUM Perspective()
{
    m3dMATR proj;
    proj.SetPerspectiveFov(1.2f, 1.0f, 1.0f, 100.0f);
    m3dFRUSTUM f;
    f.Reset();
    EXPECT_TRUE(f.SetFromMatrix(proj));
    return f;
}

}   // namespace

TEST(m3dFRUSTUM, SingularMatrixLeavesNoPlanesAndEverythingInside)
{
    m3dMATR zero = {};
    m3dFRUSTUM f;
    f.Reset();
    f.planeCount = 3;
    EXPECT_FALSE(f.SetFromMatrix(zero));
    EXPECT_EQ(f.planeCount, 0);
    EXPECT_FALSE(f.IsPointOutside({1e6f, -1e6f, 3}));
    EXPECT_FALSE(f.TestBox({{100, 100, 100}, {101, 101, 101}}));
    EXPECT_FALSE(f.IsSphereOutside({-500, 0, 0}, 1));
    EXPECT_FALSE(f.IsCapsuleOutside({-500, 0, 0}, {-600, 0, 0}, 1));
    EXPECT_FALSE(f.SetShadowVolume(zero, {0, -1, 0}));
    EXPECT_EQ(f.planeCount, 0);
}

TEST(m3dFRUSTUM, ProjectionPlanesPointInward)
{
    m3dFRUSTUM f = Perspective();
    ASSERT_EQ(f.planeCount, 6);
    const m3dV centre = {0, 0, 50};
    for (int i = 0; i < 6; i++)
        EXPECT_GT(f.planes[i].PointDistance(centre), 0.0f) << "plane " << i;
    // Near and far planes sit at the projection's depths.
    EXPECT_NEAR(f.corners[0].z, 1.0f, 1e-4f);
    EXPECT_NEAR(f.corners[6].z, 100.0f, 1e-2f);
    EXPECT_FALSE(f.IsPointOutside(centre));
    EXPECT_TRUE(f.IsPointOutside({0, 0, 0.5f}));   // before the near plane
    EXPECT_TRUE(f.IsPointOutside({0, 0, 101}));    // past the far plane
    EXPECT_TRUE(f.IsPointOutside({60, 0, 50}));    // off to the right
    EXPECT_TRUE(f.IsSphereOutside({0, 0, -3}, 1));
    EXPECT_FALSE(f.IsSphereOutside({0, 0, -3}, 5));
    EXPECT_TRUE(f.IsTriangleOutside({0, 0, -1}, {5, 0, -1}, {0, 5, -2}));
    EXPECT_FALSE(f.IsTriangleOutside({0, 0, -1}, {5, 0, -1}, {0, 0, 10}));
}

TEST(m3dFRUSTUM, OnPlaneIsInsideForPointsButBehindForVolumes)
{
    m3dFRUSTUM f = OnePlane({0, 0, 1}, {0, 0, 0});
    EXPECT_FALSE(f.IsPointOutside({3, -2, 0}));
    EXPECT_TRUE(f.IsPointOutside({3, -2, -0.001f}));

    // A volume whose corners all lie on or behind the plane, some exactly on it.
    m3dFRUSTUM other;
    other.Reset();
    const m3dV corners[8] = {{0, 0, 0},  {0, 1, 0},  {1, 1, 0},  {1, 0, 0},
                             {0, 0, -1}, {0, 1, -1}, {1, 1, -1}, {1, 0, -1}};
    other.SetCorners(corners);
    EXPECT_TRUE(f.IsVolumeOutside(other));
    other.corners[2].z = 0.001f;
    EXPECT_FALSE(f.IsVolumeOutside(other));
}

TEST(m3dFRUSTUM, TestBoxUsesFarthestCornerThenCornerBox)
{
    m3dFRUSTUM f = OnePlane({0, 0, 1}, {0, 0, 0});
    EXPECT_FALSE(f.TestBox({{-1, -1, -1}, {1, 1, 1}}));   // straddles the plane
    EXPECT_TRUE(f.TestBox({{-1, -1, -3}, {1, 1, -2}}));   // wholly behind
    EXPECT_FALSE(f.TestBox({{5, 0, 0}, {6, 1, 1}}));      // in front, no corners: inside

    const m3dV cube[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    f.SetCorners(cube);
    EXPECT_TRUE(f.TestBox({{5, 0, 0}, {6, 1, 1}}));   // passes the plane, misses the corner box
    EXPECT_FALSE(f.TestBox({{0.5f, 0.5f, 0.5f}, {6, 1, 1}}));
    EXPECT_TRUE(f.IsSphereOutside({5, 0.5f, 0.5f}, 1));
    EXPECT_FALSE(f.IsSphereOutside({1.5f, 0.5f, 0.5f}, 1));

    // The lowest signed distance picks the corner nearest the plane's back.
    m3dFRUSTUM_PLANE p;
    p.SetPlaneFromNormal({0, 0, -1}, {0, 0, -4});
    EXPECT_EQ(p.signBits, 4);
    EXPECT_FLOAT_EQ(p.PlaneBoxDistance({{0, 0, -8}, {1, 1, -5}}), 1.0f);   // z = -5: 5 - 4
    EXPECT_FLOAT_EQ(p.BoxFarDistance({{0, 0, -8}, {1, 1, -5}}), 4.0f);     // z = -8
}

TEST(m3dFRUSTUM, ShadowVolumeKeepsParallelPlanesAndExtendsAlongLight)
{
    m3dMATR ortho;
    ortho.SetOrtho(2, 2, 0, 10);   // the box x, y in -1..1, z in 0..10
    const m3dV light = {1, 0, 0};
    m3dFRUSTUM f;
    f.Reset();
    ASSERT_TRUE(f.SetShadowVolume(ortho, light));
    // Left (facing the light) dropped; right, bottom, top, near and far kept,
    // bottom and top being parallel to the light; 4 silhouette edges closed.
    EXPECT_EQ(f.planeCount, 9);
    bool bottomKept = false;
    for (int i = 0; i < f.planeCount; i++)
        bottomKept |= m3dV::IsNear(f.planes[i].normal, {0, 1, 0}, 1e-5f) && m3dAbs(f.planes[i].distance + 1) < 1e-5f;
    EXPECT_TRUE(bottomKept);
    EXPECT_FALSE(f.IsPointOutside({0, 0, 5}));
    EXPECT_FALSE(f.IsPointOutside({-50, 0, 5}));   // a caster up the light
    EXPECT_TRUE(f.IsPointOutside({5, 0, 5}));      // past the lit side
    EXPECT_TRUE(f.IsPointOutside({-50, 3, 5}));
}

TEST(m3dFRUSTUM, AddPlanesContainingStopsAtCapacity)
{
    m3dFRUSTUM a = Perspective();
    const m3dFRUSTUM b = Perspective();
    a.AddPlanesContaining(b, {0, 0, 50});
    EXPECT_EQ(a.planeCount, 12);
    a.AddPlanesContaining(b, {0, 0, 50});
    EXPECT_EQ(a.planeCount, 12);

    m3dFRUSTUM c;
    c.Reset();
    c.AddPlanesContaining(b, {0, 0, 0.5f});   // before the near plane: near is not appended
    EXPECT_EQ(c.planeCount, 5);
}

TEST(m3dFRUSTUM, ClipVertexListAndBoxFaces)
{
    m3dVERTEX_LIST sq;
    sq.count = 4;
    sq.points[0] = {0, 0, 0};
    sq.points[1] = {1, 0, 0};
    sq.points[2] = {1, 1, 0};
    sq.points[3] = {0, 1, 0};
    m3dFRUSTUM_PLANE half;
    half.SetPlaneFromNormal({1, 0, 0}, {0.5f, 0, 0});
    m3dVERTEX_LIST out;
    ASSERT_EQ(cgmClipVertexList(sq, half, out), 1);
    EXPECT_EQ(out.count, 4);
    for (int i = 0; i < out.count; i++)
        EXPECT_GE(out.points[i].x, 0.5f - 1e-5f);
    m3dFRUSTUM_PLANE away;
    away.SetPlaneFromNormal({1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(cgmClipVertexList(sq, away, out), 0);
    EXPECT_EQ(out.count, 0);

    const m3dV cube[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    m3dFRUSTUM_PLANE wide[4];
    for (auto& w : wide)
        w.SetPlaneFromNormal({1, 0, 0}, {-10, 0, 0});
    m3dFRUSTUM_PLANE ground;
    ground.SetPlaneFromNormal({0, 0, 1}, {0, 0, -10});
    EXPECT_FLOAT_EQ(m3dFRUSTUM::BoxFacesMinDistance(cube, wide, ground), 10.0f);
    // Clip away all but x >= 0.5: the lowest face point is still at z 0.
    wide[1] = half;
    EXPECT_FLOAT_EQ(m3dFRUSTUM::BoxFacesMinDistance(cube, wide, ground), 10.0f);
    wide[2] = away;
    EXPECT_EQ(m3dFRUSTUM::BoxFacesMinDistance(cube, wide, ground), 1e38f);
}
