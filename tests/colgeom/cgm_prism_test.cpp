#include "engine/colgeom/cgm_prism.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cgmPRISM PrismFit(std::initializer_list<m3dV> pts)
{
    cgmPRISM prism = {};
    prism.FitToPoints(pts.begin(), static_cast<int32_t>(pts.size()));
    return prism;
}

TEST(CgmPrism, FitDegenerateAndSquarePointSets)
{
    // Collinear along x: angle 0 gives no depth, the widening leaves 2e-6.
    const cgmPRISM line = PrismFit({{0, 1, 0}, {1, 2, 0}, {3, 1.5f, 0}});
    ASSERT_EQ(line.footprint.count, 4);
    EXPECT_NEAR(line.footprint.points[3].v - line.footprint.points[0].v, 2e-6f, 1e-7f);
    EXPECT_NEAR(line.footprint.points[1].u - line.footprint.points[0].u, 3.0f + 2e-6f, 1e-6f);
    EXPECT_EQ(line.yMin, 1.0f);
    EXPECT_EQ(line.yMax, 2.0f);

    // One point: a flat 0.2 x 0.2 square (and the widening) around it. Every
    // direction gives the same extent but for rounding, so the square may
    // come out turned: its sides and centre are what is fixed.
    const cgmPRISM one = PrismFit({{5, 3, -2}});
    EXPECT_EQ(one.yMin, one.yMax);
    const m3dV2* oc = one.footprint.points;
    EXPECT_NEAR(std::hypot(oc[1].u - oc[0].u, oc[1].v - oc[0].v), 0.2f, 1e-5f);
    EXPECT_NEAR(std::hypot(oc[3].u - oc[0].u, oc[3].v - oc[0].v), 0.2f, 1e-5f);
    m3dV centre;
    one.Center(centre);
    EXPECT_NEAR(centre.x, 5.0f, 1e-5f);
    EXPECT_NEAR(centre.z, -2.0f, 1e-5f);

    // An axis-aligned square keeps angle 0: corners (x0, z0), (x1, z0),
    // (x1, z1), (x0, z1).
    const cgmPRISM square = PrismFit({{1, 0, 2}, {4, 0, 2}, {4, 1, 5}, {1, 1, 5}});
    const m3dV2 want[4] = {{1, 2}, {4, 2}, {4, 5}, {1, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(square.footprint.points[i].u, want[i].u, 1e-5f) << i;
        EXPECT_NEAR(square.footprint.points[i].v, want[i].v, 1e-5f) << i;
    }
    EXPECT_TRUE(square.IsRectangle());

    // A turned rectangle is found turned and is still a rectangle.
    const float r = 30 * m3dDEG_TO_RAD, c = std::cos(r), s = std::sin(r);
    const cgmPRISM turned = PrismFit({{0, 0, 0}, {4 * c, 0, 4 * s}, {4 * c - s, 1, 4 * s + c}, {-s, 1, c}});
    EXPECT_TRUE(turned.IsRectangle());
    EXPECT_TRUE(turned.Contains({2 * c - 0.5f * s, 0.5f, 2 * s + 0.5f * c}));
}

TEST(CgmPrism, ContainsExpandAndShape)
{
    cgmPRISM box = PrismFit({{0, 0, 0}, {2, 1, 0}, {2, 0, 3}, {0, 1, 3}});
    EXPECT_TRUE(box.Contains({1, 1.0009f, 1}));
    EXPECT_FALSE(box.Contains({1, 1.0011f, 1}));
    EXPECT_FALSE(box.Contains({3, 0.5f, 1}));

    cgmPRISM grown = box;
    EXPECT_TRUE(grown.ExpandAll(1.0f));
    EXPECT_TRUE(grown.Contains({-0.9f, -0.9f, 3.9f}));
    EXPECT_NEAR(grown.yMax, 2.0f, 1e-6f);
    cgmPRISM shrunk = box;
    EXPECT_FALSE(shrunk.Expand3(-1.5f, 0, 0));   // 2 wide, 3 taken off
    EXPECT_TRUE(box.IsRectangle());

    cgmPRISM leaning = box;   // 60-degree corners
    leaning.footprint.count = 4;
    const float c = 0.5f, s = std::sqrt(3.0f) / 2;
    leaning.footprint.points[0] = {0, 0};
    leaning.footprint.points[1] = {2, 0};
    leaning.footprint.points[2] = {2 + 2 * c, 2 * s};
    leaning.footprint.points[3] = {2 * c, 2 * s};
    EXPECT_FALSE(leaning.IsRectangle());

    m3dV centre;
    box.Center(centre);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 1.5f, 1e-5f);
    m3dSPHERE sphere;
    box.BoundingSphere(sphere);
    EXPECT_TRUE(box.IsInsideSphere(sphere));
    EXPECT_FALSE(box.IsInsideSphere({centre, 1.0f}));
    EXPECT_EQ(box.ClassifyPlane({0, -1, 0}, {0, 1, 0}), -1);
    EXPECT_EQ(box.ClassifyPlane({0, 1, 0}, {0, 1, 0}), 1);   // top on the plane, the rest below
    EXPECT_EQ(box.ClassifyPlane({1, 0, 0}, {1, 0, 0}), 0);

    cgmBOX_DESC d;
    box.Describe(d);
    EXPECT_NEAR(d.length[0], 2.0f, 1e-5f);
    EXPECT_NEAR(d.length[1], 1.0f, 1e-6f);
    EXPECT_NEAR(d.length[2], 3.0f, 1e-5f);
    EXPECT_NEAR(d.axis[2].z, 1.0f, 1e-5f);
    m3dMATR toLocal;
    ASSERT_TRUE(box.WorldToLocal(toLocal));
    m3dV local;
    toLocal.TransformPointTo({2, 1, 3}, local);
    EXPECT_NEAR(local.x, 2.0f, 1e-4f);
    EXPECT_NEAR(local.y, 1.0f, 1e-4f);
    EXPECT_NEAR(local.z, 3.0f, 1e-4f);
}

TEST(CgmPrism, FacesFaceOutwardAndRaysHitThem)
{
    const cgmPRISM box = PrismFit({{0, 0, 0}, {2, 1, 0}, {2, 0, 3}, {0, 1, 3}});
    m3dPOLY faces[6];
    box.Faces(faces);
    m3dV centre;
    box.Center(centre);
    for (int i = 0; i < 6; ++i) {
        m3dV n;
        faces[i].GetNormal(n);
        EXPECT_GT(m3dV::Dot(n, faces[i].points[0] - centre), 0.0f) << i;
    }
    m3dPOLY other;
    other.count = 0;
    box.Face(6, other);
    EXPECT_EQ(other.count, 4);

    m3dV hit;
    float distance = 0;
    int face = -1;
    EXPECT_EQ(box.RayHit({1, 5, 1}, {0, -1, 0}, &hit, &distance, &face), 1);
    EXPECT_EQ(face, 5);
    EXPECT_NEAR(distance, 4.0f, 1e-4f);
    EXPECT_EQ(box.RayHit({1, 0.5f, 1}, {0, -1, 0}, &hit, &distance, &face), 2);
    EXPECT_EQ(box.RayHit({1, 5, 1}, {0, 1, 0}, &hit, &distance, &face), 0);
    EXPECT_EQ(box.RayHit({10, 5, 10}, {0, -1, 0}, nullptr, nullptr, nullptr), 0);
}

// The fitted box [0, 2] x [0, 1] x [0, 3]; faces told apart by their normals.
m3dV FaceNormal(const cgmPRISM& box, int face)
{
    m3dPOLY poly;
    box.Face(face, poly);
    m3dV n;
    poly.GetNormal(n);
    return n;
}

TEST(CgmPrism, SweptSegmentsFindTheFaceTheyReach)
{
    const cgmPRISM box = PrismFit({{0, 0, 0}, {2, 1, 0}, {2, 0, 3}, {0, 1, 3}});
    m3dV onSeg, onFace;
    int face = -1;
    // Down through the top: the first face in order that the segment crosses.
    EXPECT_EQ(box.SegmentHitsFace({1, 5, 1}, {0, -1, 0}, 10, 0.1f, &onSeg, &onFace, &face), 1);
    EXPECT_EQ(face, 4);
    // Ending 0.05 above the top: only the top is within the radius.
    face = -1;
    EXPECT_EQ(box.SegmentHitsFace({1, 5, 1}, {0, -1, 0}, 3.95f, 0.1f, &onSeg, &onFace, &face), 1);
    EXPECT_EQ(face, 5);
    EXPECT_NEAR(onSeg.y, 1.05f, 1e-4f);
    EXPECT_NEAR(onFace.y, 1.0f, 1e-4f);
    EXPECT_EQ(box.SegmentHitsFace({1, 5, 1}, {0, -1, 0}, 3.5f, 0.1f, nullptr, nullptr, nullptr), 0);
    // Along the +x side one unit off: the radius decides (1.1 stays short of
    // the other faces).
    EXPECT_EQ(box.SegmentHitsFace({3, 0.5f, 1}, {0, 0, 1}, 1, 0.5f, nullptr, nullptr, nullptr), 0);
    face = -1;
    EXPECT_EQ(box.SegmentHitsFace({3, 0.5f, 1}, {0, 0, 1}, 1, 1.1f, nullptr, nullptr, &face), 1);
    ASSERT_GE(face, 0);
    EXPECT_GT(FaceNormal(box, face).x, 0.9f);
    // A start inside answers at once.
    face = -1;
    EXPECT_EQ(box.SegmentHitsFace({1, 0.5f, 1}, {0, 1, 0}, 1, 0.1f, nullptr, nullptr, &face), 1);
    EXPECT_EQ(face, -1);
}

TEST(CgmPrism, NearestFaceGivesTheClosestSurfacePoint)
{
    const cgmPRISM box = PrismFit({{0, 0, 0}, {2, 1, 0}, {2, 0, 3}, {0, 1, 3}});
    struct Row {
        m3dV point;
        m3dV nearest;
        float distance;
    };
    const Row rows[] = {
        {{1, 0.5f, 5}, {1, 0.5f, 3}, 2.0f},              // before a side
        {{3, 2, 1.5f}, {2, 1, 1.5f}, std::sqrt(2.0f)},   // off an edge
        {{3, 2, 4}, {2, 1, 3}, std::sqrt(3.0f)},         // off a corner
        {{1, -2, 1}, {1, 0, 1}, 2.0f},                   // below the bottom
    };
    for (const Row& row : rows) {
        m3dV nearest;
        float distance = 0;
        int face = -1;
        ASSERT_EQ(box.NearestFace(row.point, 100, &nearest, &distance, &face), 1) << row.point.x;
        EXPECT_NEAR(distance, row.distance, 1e-4f);
        EXPECT_NEAR((nearest - row.nearest).Length(), 0.0f, 1e-4f);
        ASSERT_GE(face, 0);
        EXPECT_GT(m3dV::Dot(FaceNormal(box, face), row.point - nearest), 0.0f);
    }
    EXPECT_EQ(box.NearestFace({1, 0.5f, 5}, 1.5f, nullptr, nullptr, nullptr), 0);   // beyond the limit
    EXPECT_EQ(box.NearestFace({1, 0.5f, 1}, 100, nullptr, nullptr, nullptr), 2);
}

}   // namespace
