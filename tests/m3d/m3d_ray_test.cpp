#include "engine/m3d/m3d_ray.h"

#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_segment.h"

#include <gtest/gtest.h>

#include <cmath>

// Counter-clockwise seen from +y: the front faces up.
static const m3dV kT0 = {0, 0, 0}, kT1 = {0, 0, 1}, kT2 = {1, 0, 0};

TEST(m3dRay, TrianglesFrontAndBack)
{
    struct {
        m3dV o, d;
        bool front, both;
        float t;
        int side;
    } cases[] = {
        {{0.2f, 2, 0.2f}, {0, -1, 0}, true, true, 2, 0},      // from above
        {{0.2f, -3, 0.2f}, {0, 1, 0}, false, true, 3, 1},     // from below: the back face
        {{0.2f, 2, 0.2f}, {0, 2, 0}, false, true, -1, 1},     // back face behind the origin
        {{0.2f, -2, 0.2f}, {0, -1, 0}, true, true, -2, 0},    // front face behind the origin
        {{0.9f, 2, 0.9f}, {0, -1, 0}, false, false, 0, 0},    // outside the triangle
        {{0.2f, 0, 0.2f}, {1, 0, 0}, false, false, 0, 0},     // along the plane
        {{0.2f, 4, 0.2f}, {0, -0.5f, 0}, true, true, 8, 0},   // t in lengths of d
    };
    for (const auto& c : cases) {
        float t = 99;
        int side = 9;
        EXPECT_EQ(m3dRayTriangleFront(c.o, c.d, kT0, kT1, kT2, &t), c.front) << c.o.y << " " << c.d.y;
        if (c.front) {
            EXPECT_NEAR(t, c.t, 1e-5f);
        }
        t = 99;
        EXPECT_EQ(m3dRayTriangle(c.o, c.d, kT0, kT1, kT2, &t, &side), c.both) << c.o.y << " " << c.d.y;
        if (c.both) {
            EXPECT_NEAR(t, c.t, 1e-5f);
            EXPECT_EQ(side, c.side);
        }
    }
}

TEST(m3dRay, RayTriangleAgreesWithPlaneAndContainment)
{
    m3dRAND rnd;
    rnd.state = 77;
    auto pt = [&](float r) { return m3dV{rnd.NextFloatSym(r), rnd.NextFloatSym(r), rnd.NextFloatSym(r)}; };
    int hits = 0;
    for (int n = 0; n < 500; ++n) {
        const m3dPOLY tri = {3, {pt(2), pt(2), pt(2)}};
        // Aimed near the triangle, at a point inside it about half the time.
        const float u = rnd.NextFloatRange(-0.3f, 1.0f), v = rnd.NextFloatRange(-0.3f, 1.0f);
        const m3dV target = tri.points[0] + (tri.points[1] - tri.points[0]) * u + (tri.points[2] - tri.points[0]) * v;
        const m3dV o = pt(5), d = (target - o) * rnd.NextFloatSym(2);
        m3dV normal;
        if (!tri.GetNormalChecked(normal) || m3dAbs(m3dV::Dot(normal, d)) < 1e-2f)
            continue;
        float t;
        int side;
        const bool hit = m3dRayTriangle(o, d, tri.points[0], tri.points[1], tri.points[2], &t, &side);
        // The line meets the plane at s; inside the triangle or not.
        const float s = -m3dV::Dot(normal, o - tri.points[0]) / m3dV::Dot(normal, d);
        const m3dV at = o + d * s;
        m3dV n2 = normal;
        float margin = 1e-3f;
        bool inside = tri.ContainsPoint(at, &n2, 0.0f);
        bool clearly = inside ? tri.ContainsPoint(at, &n2, -margin) : !tri.ContainsPoint(at, &n2, margin);
        if (!clearly)
            continue;   // too close to an edge to call
        EXPECT_EQ(hit, inside) << "case " << n;
        if (hit) {
            ++hits;
            EXPECT_NEAR(t, s, 1e-3f);
            // Side 0 when the ray runs against the unnormalised (P1-P0)x(P2-P0).
            m3dV k;
            m3dTriNormalUnnormalized(tri.points[0], tri.points[1], tri.points[2], k);
            EXPECT_EQ(side, m3dV::Dot(k, d) < 0 ? 0 : 1);
        }
    }
    EXPECT_GT(hits, 100);
}

TEST(m3dRay, PlanesAndSegments)
{
    const m3dV p = {0, 1, 0}, n = {0, 1, 0};
    m3dV hit;
    float t = -1;
    // Origin on the plane: t = 0 both ways.
    EXPECT_TRUE(m3dRayPlane({3, 1, 3}, {0, -1, 0}, p, n, &hit, &t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(m3dRayPlane({0, 3, 0}, {0, -2, 0}, p, n, &hit, &t));
    EXPECT_NEAR(t, 1.0f, 1e-6f);
    EXPECT_FALSE(m3dRayPlane({0, 3, 0}, {0, 1, 0}, p, n, nullptr, nullptr));   // plane behind
    EXPECT_FALSE(m3dRayPlane({0, 3, 0}, {1, 0, 0}, p, n, nullptr, nullptr));   // parallel
    // The front form needs a ray running against the normal from the front.
    EXPECT_TRUE(m3dRayPlaneFront({0, 3, 0}, {0, -1, 0}, p, n, &hit, &t));
    EXPECT_TRUE(m3dV::IsNear(hit, {0, 1, 0}, 1e-6f));
    EXPECT_FALSE(m3dRayPlaneFront({0, -3, 0}, {0, 1, 0}, p, n, nullptr, nullptr));
    EXPECT_FALSE(m3dRayPlaneFront({0, -3, 0}, {0, -1, 0}, p, n, nullptr, nullptr));
    const m3dPOLY quad = {4, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}};
    EXPECT_TRUE(m3dRayPolyPlaneFront({5, 4, 5}, {0, -1, 0}, quad, &hit, nullptr, &t));   // no containment test
    EXPECT_NEAR(t, 3.0f, 1e-6f);

    struct {
        m3dV a, b;
        bool hit;
        m3dV at;
    } segs[] = {
        {{0, 0, 0}, {0, 2, 0}, true, {0, 1, 0}},     {{0, 2, 0}, {0, 3, 0}, false, {}},   // ends short
        {{0, 1, 0}, {5, 1, 0}, false, {}},                                                // lies in the plane: parallel
        {{2, 1, 2}, {2, 1, 2}, true, {2, 1, 2}},                                          // no length, on the plane
        {{2, 1.001f, 2}, {2, 1.001f, 2}, false, {}},
    };
    for (const auto& c : segs) {
        m3dV at = {9, 9, 9};
        EXPECT_EQ(m3dSegPlane(c.a, c.b, p, n, &at), c.hit) << c.a.y << " " << c.b.y;
        if (c.hit) {
            EXPECT_TRUE(m3dV::IsNear(at, c.at, 1e-6f));
        }
    }
    // Through the square and beside it.
    EXPECT_TRUE(m3dSegPolygon({0.5f, 0, 0.5f}, {0.5f, 2, 0.5f}, quad, n, &hit));
    EXPECT_TRUE(m3dV::IsNear(hit, {0.5f, 1, 0.5f}, 1e-6f));
    EXPECT_FALSE(m3dSegPolygon({3, 0, 0.5f}, {3, 2, 0.5f}, quad, n, &hit));
    EXPECT_TRUE(m3dSegPolygon({0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}, quad, n, &hit));
    EXPECT_FALSE(m3dSegPolygon({3, 1, 0.5f}, {3, 1, 0.5f}, quad, n, &hit));
}

TEST(m3dRay, PlanePlaneLine)
{
    m3dV point, dir;
    EXPECT_FALSE(m3dPlanePlane({0, 0, 0}, {0, 1, 0}, {0, 5, 0}, {0, 1, 0}, &point, &dir));
    EXPECT_FALSE(m3dPlanePlane({0, 0, 0}, {0, 1, 0}, {0, 5, 0}, {0, -1, 0}, &point, &dir));
    // y = 2 and x = 3 meet along z through (3, 2, 0).
    ASSERT_TRUE(m3dPlanePlane({7, 2, 7}, {0, 1, 0}, {3, -4, 9}, {1, 0, 0}, &point, &dir));
    EXPECT_TRUE(m3dV::IsNear(point, {3, 2, 0}, 1e-5f));
    EXPECT_NEAR(m3dAbs(dir.z), 1.0f, 1e-6f);
    // A tilted pair: the point lies on both and is the line's closest to the origin.
    m3dV n1 = {1, 1, 0}, n2 = {0, 1, 1};
    n1.NormalizeOrUp();
    n2.NormalizeOrUp();
    const m3dV p1 = {1, 2, 3}, p2 = {-2, 0, 4};
    ASSERT_TRUE(m3dPlanePlane(p1, n1, p2, n2, &point, &dir));
    EXPECT_NEAR(m3dV::Dot(n1, point - p1), 0.0f, 1e-5f);
    EXPECT_NEAR(m3dV::Dot(n2, point - p2), 0.0f, 1e-5f);
    EXPECT_NEAR(m3dV::Dot(dir, point), 0.0f, 1e-5f);
}

TEST(m3dRay, OutlineDistancesAndCrossings)
{
    const m3dPOLY2 square = {4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    m3dV2 closest;
    EXPECT_EQ(m3dPoly2Distance({0.3f, 0.6f}, square, &closest), 0.0f);
    EXPECT_EQ(closest.u, 0.3f);
    EXPECT_EQ(closest.v, 0.6f);
    EXPECT_NEAR(m3dPoly2Distance({2, 0.5f}, square, &closest), 1.0f, 1e-6f);
    EXPECT_NEAR(closest.u, 1.0f, 1e-6f);
    EXPECT_NEAR(m3dPoly2Distance({-3, -4}, square, &closest), 5.0f, 1e-5f);
    EXPECT_NEAR(closest.u, 0.0f, 1e-6f);
    const m3dTRI2 tri = {{{0, 0}, {2, 0}, {0, 2}}};
    EXPECT_NEAR(m3dTri2Distance({2, 2}, tri, &closest), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(closest.u, 1.0f, 1e-5f);
    EXPECT_EQ(m3dTri2Distance({0.5f, 0.5f}, tri, nullptr), 0.0f);

    EXPECT_TRUE(m3dSegCrossesPoly2(square, {-1, 0.5f}, {0.5f, 0.5f}));
    EXPECT_TRUE(m3dSegCrossesPoly2(square, {0.5f, -1}, {0.5f, 2}));
    EXPECT_FALSE(m3dSegCrossesPoly2(square, {0.2f, 0.2f}, {0.8f, 0.8f}));   // wholly inside
    EXPECT_FALSE(m3dSegCrossesPoly2(square, {2, 0}, {2, 1}));
}

// The distance to a triangle the plain way: the foot on the plane when it
// falls inside, else the nearest of the three edges.
static float TriangleDistanceByEdges(const m3dV& p, const m3dPOLY& tri)
{
    m3dV n;
    tri.GetNormal(n);
    const float h = m3dV::Dot(n, p - tri.points[0]);
    const m3dV foot = p - n * h;
    if (tri.ContainsPoint(foot, &n, 0.0f))
        return m3dAbs(h);
    float best = 1e30f;
    for (int i = 0; i < 3; ++i)
        best = m3dMin(best, m3dSegDistance(p, tri.points[i], tri.points[(i + 1) % 3]));
    return best;
}

TEST(m3dRay, PointTriangleDistanceAgreesWithEdgesAndFoot)
{
    m3dRAND rnd;
    rnd.state = 4242;
    auto pt = [&](float r) { return m3dV{rnd.NextFloatSym(r), rnd.NextFloatSym(r), rnd.NextFloatSym(r)}; };
    for (int n = 0; n < 1000; ++n) {
        const m3dPOLY tri = {3, {pt(2), pt(2), pt(2)}};
        if (m3dTriAreaSq(tri.points[0], tri.points[1], tri.points[2]) < 1e-2f)
            continue;
        const m3dV p = pt(4);
        float dSq = -1;
        m3dV closest;
        ASSERT_TRUE(
            m3dPointTriangleDistSq(p, tri.points[0], tri.points[1], tri.points[2], false, 1e9f, &dSq, &closest));
        const float expect = TriangleDistanceByEdges(p, tri);
        EXPECT_NEAR(std::sqrt(dSq), expect, 1e-3f) << "case " << n;
        EXPECT_NEAR((closest - p).Length(), expect, 1e-3f) << "case " << n;
        // The closest point lies on the triangle.
        EXPECT_LT(TriangleDistanceByEdges(closest, tri), 1e-3f) << "case " << n;
    }
}

TEST(m3dRay, PointTriangleLimitsAndSides)
{
    float d = -1;
    m3dV c;
    // (0,0,1) x (1,0,0) = (0,1,0): the front faces up.
    EXPECT_TRUE(m3dPointTriangleDist({0.2f, 0.5f, 0.2f}, kT0, kT1, kT2, true, 1, &d, &c));
    EXPECT_NEAR(d, 0.5f, 1e-6f);
    EXPECT_TRUE(m3dV::IsNear(c, {0.2f, 0, 0.2f}, 1e-6f));
    EXPECT_FALSE(m3dPointTriangleDist({0.2f, -0.5f, 0.2f}, kT0, kT1, kT2, true, 1, &d, &c));
    EXPECT_TRUE(m3dPointTriangleDist({0.2f, -0.5f, 0.2f}, kT0, kT1, kT2, false, 1, &d, &c));
    EXPECT_FALSE(m3dPointTriangleDist({0.2f, 2, 0.2f}, kT0, kT1, kT2, false, 1, &d, &c));   // beyond max
    EXPECT_FALSE(m3dPointTriangleDist({0.2f, 2, 0.2f}, kT0, kT0, kT2, false, 9, &d, &c));   // degenerate
}

TEST(m3dRay, PointPolygonDistance)
{
    const m3dPOLY quad = {4, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}};
    const m3dV up = {0, 1, 0};
    struct {
        m3dV p;
        bool twoSided;
        float max;
        bool hit;
        float dist;
        m3dV closest;
    } cases[] = {
        {{0.5f, 0.3f, 0.5f}, false, 1, true, 0.3f, {0.5f, 0, 0.5f}},
        {{0.5f, -0.01f, 0.5f}, false, 1, false, 0, {}},   // behind, one-sided
        {{0.5f, -0.01f, 0.5f}, true, 1, true, 0.01f, {0.5f, 0, 0.5f}},
        {{2, 0, 0.5f}, false, 1.5f, true, 1, {1, 0, 0.5f}},   // beside an edge
        {{2, 0, 0.5f}, false, 0.5f, false, 0, {}},
        {{-3, 4, -0.0f}, true, 6, true, 5, {0, 0, 0}},   // beyond a corner
        {{0.5f, 2, 0.5f}, true, 1, false, 0, {}},
    };
    for (const auto& c : cases) {
        float d = -1;
        m3dV closest;
        EXPECT_EQ(m3dPointPolygonDist(c.p, quad, up, c.twoSided, &closest, &d, c.max), c.hit) << c.p.x << "," << c.p.y;
        if (!c.hit)
            continue;
        EXPECT_NEAR(d, c.dist, 1e-5f);
        EXPECT_TRUE(m3dV::IsNear(closest, c.closest, 1e-5f));
    }
    // No first edge: the segment from the first point to the third.
    const m3dPOLY flat = {3, {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}}};
    float d;
    EXPECT_TRUE(m3dPointPolygonDist({1, 0.5f, 0}, flat, up, true, nullptr, &d, 1));
    EXPECT_NEAR(d, 0.5f, 1e-6f);
}

TEST(m3dRay, Capsules)
{
    const m3dV p = {0, 0, 0}, n = {0, 1, 0};
    m3dV a, b;
    float d;
    EXPECT_TRUE(m3dCapsulePlane({0, 0.3f, 0}, {1, 0.5f, 0}, p, n, &a, &b, &d, 0.4f));
    EXPECT_NEAR(d, 0.3f, 1e-6f);
    EXPECT_TRUE(m3dV::IsNear(b, {0, 0, 0}, 1e-6f));
    EXPECT_FALSE(m3dCapsulePlane({0, 0.5f, 0}, {1, 0.6f, 0}, p, n, &a, &b, &d, 0.4f));
    EXPECT_FALSE(m3dCapsulePlane({0, -0.5f, 0}, {1, -0.6f, 0}, p, n, &a, &b, &d, 0.4f));
    EXPECT_TRUE(m3dCapsulePlane({0, -1, 0}, {0, 1, 0}, p, n, &a, &b, &d, 0.1f));
    EXPECT_EQ(d, 0.0f);

    const m3dPOLY quad = {4, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}};
    m3dV onSeg, onPoly;
    float dist = -1;
    int edge = 7;
    m3dCAPSULE_POLY_REQUEST req = {&quad, n, &onSeg, &onPoly, &dist, &edge, 10.0f};
    // Both ends 0.06 behind: out, whatever the radius.
    EXPECT_FALSE(m3dCapsulePolygon({0.2f, -0.06f, 0.5f}, {0.8f, -0.06f, 0.5f}, req));
    // Through the face.
    EXPECT_TRUE(m3dCapsulePolygon({0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, req));
    EXPECT_EQ(dist, 0.0f);
    EXPECT_EQ(edge, -1);
    EXPECT_TRUE(m3dV::IsNear(onPoly, {0.5f, 0, 0.5f}, 1e-6f));
    // Lying above the face: an end point over the face is nearest.
    req.radius = 0.5f;
    EXPECT_TRUE(m3dCapsulePolygon({0.2f, 0.3f, 0.5f}, {0.8f, 0.3f, 0.5f}, req));
    EXPECT_NEAR(dist, 0.3f, 1e-5f);
    EXPECT_EQ(edge, -1);
    // Crossing the plane beside the square: the nearest edge (x = 1, edge 2).
    EXPECT_TRUE(m3dCapsulePolygon({1.2f, -0.3f, 0.5f}, {1.2f, 0.3f, 0.5f}, req));
    EXPECT_NEAR(dist, 0.2f, 1e-5f);
    EXPECT_EQ(edge, 2);
    EXPECT_TRUE(m3dV::IsNear(onPoly, {1, 0, 0.5f}, 1e-5f));
    EXPECT_FALSE(m3dCapsulePolygon({1.8f, -0.3f, 0.5f}, {1.8f, 0.3f, 0.5f}, req));
}

TEST(m3dRay, Prisms)
{
    // Wound as a polygon facing up, so that the walls face outward.
    const m3dPOLY2 square = {4, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    float t = -1;
    // Straight down onto the top cap at y = 2.
    EXPECT_TRUE(m3dRayPrism({0.5f, 5, 0.5f}, {0, -1, 0}, square, 0, 2, &t));
    EXPECT_NEAR(t, 3.0f, 1e-6f);
    // Up into the bottom cap.
    EXPECT_TRUE(m3dRayPrism({0.5f, -1, 0.5f}, {0, 2, 0}, square, 0, 2, &t));
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    // Vertical outside the outline: no wall is tried.
    EXPECT_FALSE(m3dRayPrism({1.5f, 5, 0.5f}, {0, -1, 0}, square, 0, 2, &t));
    // Level into a wall, from either side of the square.
    EXPECT_TRUE(m3dRayPrism({-2, 1, 0.5f}, {1, 0, 0}, square, 0, 2, &t));
    EXPECT_NEAR(t, 2.0f, 1e-6f);
    EXPECT_TRUE(m3dRayPrism({0.5f, 1, 4}, {0, 0, -1}, square, 0, 2, &t));
    EXPECT_NEAR(t, 3.0f, 1e-6f);
    // Above the top, or from inside (walls are seen from outside only).
    EXPECT_FALSE(m3dRayPrism({-2, 3, 0.5f}, {1, 0, 0}, square, 0, 2, &t));
    EXPECT_FALSE(m3dRayPrism({0.5f, 1, 0.5f}, {1, 0, 0}, square, 0, 2, &t));
    // Slanting down: the wall first, the cap would come later.
    EXPECT_TRUE(m3dRayPrism({-1, 2.5f, 0.5f}, {1, -1, 0}, square, 0, 2, &t));
    EXPECT_NEAR(t, 1.0f, 1e-5f);
}
