/*
 * Checks the 2D and 3D polygon and triangle types against small shapes whose results can be worked
 * out by hand. Poly2 and Poly3 build the inputs, and two file-wide squares of opposite winding
 * show which results depend on the order of the points. Many tests lift a 2D polygon into a
 * coordinate plane, or flatten a 3D one, and expect both types to agree. Tables carry the
 * degenerate cases, with a label streamed into the failure message where a row has one. Output
 * arguments are often preset to odd values, so that a call which writes nothing shows up.
 */
#include "engine/m3d/m3d_poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// The list must fit into the polygon's fixed point array, as nothing here checks its length.
m3dPOLY2 Poly2(std::initializer_list<m3dV2> pts)
{
    // Zeroes count as well, which the loop then uses as both write index and running total.
    m3dPOLY2 p = {};
    for (const m3dV2& v : pts)
        p.points[p.count++] = v;
    return p;
}

m3dPOLY Poly3(std::initializer_list<m3dV> pts)
{
    m3dPOLY p = {};
    for (const m3dV& v : pts)
        p.points[p.count++] = v;
    return p;
}

// Compares each coordinate by itself, and strictly: with an eps of 0 even identical points are not
// near.
bool Near2(const m3dV2& a, const m3dV2& b, float eps)
{
    return std::fabs(a.u - b.u) < eps && std::fabs(a.v - b.v) < eps;
}

// Counter-clockwise with u to the right and v up. Tests refer to its corners by index, so the
// starting point matters as well as the winding.
const m3dPOLY2 kSquare = Poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
const m3dPOLY2 kSquareClockwise = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});

}   // namespace

TEST(m3dPOLY2, UnitSquareMeasurements)
{
    // Both windings and the same square lifted into 3D measure alike.
    for (const m3dPOLY2& sq : {kSquare, kSquareClockwise}) {
        EXPECT_FLOAT_EQ(sq.GetArea(), 1.0f);
        EXPECT_FLOAT_EQ(sq.GetPerimeter(), 4.0f);
        m3dV2 c;
        sq.GetCentroid(c);
        EXPECT_TRUE(Near2(c, {0.5f, 0.5f}, 1e-6f));

        m3dPOLY lifted;
        // u becomes x and v becomes z with y at 0, hence the 3D centroid of (0.5, 0, 0.5) below.
        sq.ToX0Z(lifted);
        EXPECT_FLOAT_EQ(lifted.GetArea(), 1.0f);
        EXPECT_FLOAT_EQ(lifted.GetPerimeter(), 4.0f);
        m3dV c3;
        lifted.GetCentroid(c3);
        EXPECT_TRUE(m3dV::IsNear(c3, {0.5f, 0, 0.5f}, 1e-6f));
    }

    m3dV2 a = {-1, -1}, b = {-1, -1};
    EXPECT_FLOAT_EQ(kSquare.GetDiameter(&a, &b), std::sqrt(2.0f));
    // Both diagonals, 0-2 and 1-3, are sqrt(2) long. The first pair found has to win the tie, with
    // the lower index in the first argument.
    EXPECT_TRUE(Near2(a, kSquare.points[0], 1e-9f) && Near2(b, kSquare.points[2], 1e-9f));
    EXPECT_FLOAT_EQ(kSquare.GetDiameter(nullptr, nullptr), std::sqrt(2.0f));
    // A single point has no pair to report, so the diameter is 0 and the output arguments keep
    // their old values.
    m3dV2 untouched = {7, 7};
    EXPECT_EQ(Poly2({{3, 4}}).GetDiameter(&untouched, &untouched), 0.0f);
    EXPECT_EQ(untouched.u, 7.0f);

    m3dV2 lo, hi;
    kSquare.GetBounds(lo, hi);
    EXPECT_TRUE(Near2(lo, {0, 0}, 1e-9f) && Near2(hi, {1, 1}, 1e-9f));
    Poly2({}).GetBounds(lo, hi);   // the empty box
    // With no points the bounds stay inverted, the low corner far above the high one, so an empty
    // box can be told from the box of a single point.
    EXPECT_TRUE(lo.u == 2000000.0f && hi.v == -2000000.0f);
}

TEST(m3dPOLY2, WindingReverseAndConvexity)
{
    m3dPOLY2 sq = kSquare;
    // The return value tells whether the points were reordered. A polygon already
    // counter-clockwise keeps its order, starting point included.
    EXPECT_FALSE(sq.MakeCounterClockwise());
    EXPECT_TRUE(sq.IsEqual(kSquare, 1e-9f));

    m3dPOLY2 cw = kSquareClockwise;
    EXPECT_TRUE(cw.MakeCounterClockwise());
    // Reversing starts at old point 2, giving (1,1), (0,1), (0,0), (1,0). IsEqual compares index
    // by index, so the same outline begun at another corner would fail here.
    m3dPOLY2 expect = Poly2({kSquareClockwise.points[2], kSquareClockwise.points[1], kSquareClockwise.points[0],
                             kSquareClockwise.points[3]});
    EXPECT_TRUE(cw.IsEqual(expect, 1e-9f));
    EXPECT_TRUE(cw.IsConvex());

    // Five points: old 2, 1, 0, then 4, 3.
    m3dPOLY2 five = Poly2({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
    m3dPOLY2 r = five;
    r.Reverse();
    // The new point i is the old point (2 - i) modulo the count: i = 3 gives -1, which wraps to 4.
    // The first three points thus remain the first three, in opposite order.
    const int order[] = {2, 1, 0, 4, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Near2(r.points[i], five.points[order[i]], 1e-9f)) << i;
    m3dPOLY r3 = Poly3({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}});
    r3.Reverse();
    EXPECT_TRUE(m3dV::IsNear(r3.points[3], {0, 1, 0}, 1e-9f));
    m3dPOLY2 two = Poly2({{1, 2}, {3, 4}});   // too short to start at point 2
    two.Reverse();
    EXPECT_TRUE(Near2(two.points[0], {3, 4}, 1e-9f) && Near2(two.points[1], {1, 2}, 1e-9f));

    // Convex here also means counter-clockwise, so the clockwise square is expected to fail
    // despite its shape. In the "dent" row the edges (-1, 0.5) and (1, 1.5) meet at (1, 0.5) with
    // a cross product of -2, a right turn.
    struct {
        const char* what;
        m3dPOLY2 poly;
        bool convex;
    } cases[] = {
        {"square", kSquare, true},
        {"collinear consecutive points", Poly2({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}), true},
        {"clockwise square", kSquareClockwise, false},
        {"dent", Poly2({{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}), false},
        {"dent within the tolerance", Poly2({{0, 0}, {1, -1e-6f}, {2, 0}, {2, 2}, {0, 2}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.poly.IsConvex(), c.convex) << c.what;
}

TEST(m3dPOLY, NormalsAndPlaneDistance)
{
    m3dPOLY collinear = Poly3({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    m3dV n = {9, 9, 9};
    // Without a usable plane GetNormal still yields a unit vector, straight up. A caller that must
    // tell this from a real normal needs GetNormalChecked, which returns false.
    EXPECT_TRUE(m3dV::IsNear(collinear.GetNormal(n), {0, 1, 0}, 1e-9f));
    EXPECT_FALSE(collinear.GetNormalChecked(n));

    // Counter-clockwise seen from +z.
    m3dPOLY tri = Poly3({{0, 0, 1}, {2, 0, 1}, {0, 3, 1}});
    ASSERT_TRUE(tri.GetNormalChecked(n));
    EXPECT_TRUE(m3dV::IsNear(n, {0, 0, 1}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(tri.GetNormal(n), {0, 0, 1}, 1e-6f));
    // The cross product of the edges (2,0,0) and (0,3,0). Its length of 6 is twice the triangle's
    // area.
    EXPECT_TRUE(m3dV::IsNear(tri.GetNormalUnnormalized(n), {0, 0, 6}, 1e-6f));
    m3dTRI t = {{tri.points[0], tri.points[1], tri.points[2]}};
    EXPECT_TRUE(m3dV::IsNear(t.GetNormal(n), {0, 0, 1}, 1e-6f));
    m3dTRI flat = {{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}};
    EXPECT_FALSE(flat.GetNormalChecked(n));

    // The triangle lies in the plane z = 1, so z = 4 is 3 in front. With a null normal the
    // polygon's own is used, and the sign tells the side.
    EXPECT_FLOAT_EQ(tri.PlaneDistance({5, 5, 4}, nullptr), 3.0f);
    EXPECT_FLOAT_EQ(tri.PlaneDistance({5, 5, -1}, nullptr), -2.0f);
    EXPECT_FLOAT_EQ(tri.PlaneDistanceAbs({5, 5, -1}, nullptr), 2.0f);
    // A normal passed in replaces the polygon's own. It points the other way here, so the same
    // point now measures -3.
    const m3dV down = {0, 0, -1};
    EXPECT_FLOAT_EQ(tri.PlaneDistance({5, 5, 4}, &down), -3.0f);
    EXPECT_FLOAT_EQ(m3dPlaneDistanceAbs({1, -4, 2}, {0, 1, 0}, {0, 1, 0}), 5.0f);

    EXPECT_FLOAT_EQ(tri.GetTriangleArea(), 3.0f);
    // These return the square of the area, 3 * 3, not twice the area. Squaring also drops the
    // sign, so both windings in 2D give 9.
    EXPECT_FLOAT_EQ(m3dTriAreaSq(tri.points[0], tri.points[1], tri.points[2]), 9.0f);
    EXPECT_FLOAT_EQ(m3dTriAreaSq2D({0, 0}, {2, 0}, {0, 3}), 9.0f);
    EXPECT_FLOAT_EQ(m3dTriAreaSq2D({0, 0}, {0, 3}, {2, 0}), 9.0f);
}

TEST(m3dPOLY, Centroids)
{
    // A triangle: the plain mean.
    m3dV c;
    Poly3({{0, 0, 0}, {3, 0, 0}, {0, 6, 3}}).GetCentroid(c);
    EXPECT_TRUE(m3dV::IsNear(c, {1, 2, 1}, 1e-6f));

    // A quadrilateral weighs its fan triangles by area: (0,0),(4,0),(4,1),(0,3)
    // splits into areas 2 and 6 with centroids (8/3, 1/3) and (4/3, 4/3).
    m3dPOLY2 quad = Poly2({{0, 0}, {4, 0}, {4, 1}, {0, 3}});
    m3dV2 c2;
    quad.GetCentroid(c2);
    // Comes to (5/3, 13/12). The plain mean of the corners would be (2, 1), far outside the
    // tolerance, so a lost weighting is caught.
    EXPECT_TRUE(Near2(c2, {(2 * 8.0f / 3 + 6 * 4.0f / 3) / 8, (2 * 1.0f / 3 + 6 * 4.0f / 3) / 8}, 1e-5f));
    m3dPOLY lifted;
    quad.ToXY0(lifted);
    lifted.GetCentroid(c);
    EXPECT_TRUE(m3dV::IsNear(c, {c2.u, c2.v, 0}, 1e-5f));

    // No fan area: the mean of the points, never a division by zero.
    struct {
        const char* what;
        m3dPOLY poly;
        m3dV centroid;
    } flat[] = {
        {"collinear", Poly3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 0}}), {2, 0, 0}},
        {"two points", Poly3({{0, 0, 0}, {2, 4, 6}}), {1, 2, 3}},
        {"one point", Poly3({{7, 8, 9}}), {7, 8, 9}},
        {"no points", Poly3({}), {0, 0, 0}},
    };
    for (const auto& f : flat) {
        f.poly.GetCentroid(c);
        EXPECT_TRUE(m3dV::IsNear(c, f.centroid, 1e-6f)) << f.what;
        // Dropping z keeps each of these inputs without area, so the 2D centroid has to take the
        // same fallback.
        m3dPOLY2 p2;
        f.poly.ToXY(p2);
        p2.GetCentroid(c2);
        EXPECT_TRUE(Near2(c2, {f.centroid.x, f.centroid.y}, 1e-6f)) << f.what;
    }
}

TEST(m3dPOLY, EdgesEqualityAndConversions)
{
    m3dPOLY p = Poly3({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m3dV a, b;
    p.GetEdge(2, a, b);   // the closing edge
    EXPECT_TRUE(m3dV::IsNear(a, {7, 8, 9}, 1e-9f) && m3dV::IsNear(b, {1, 2, 3}, 1e-9f));

    m3dPOLY q = p;
    q.points[1].y += 0.01f;
    EXPECT_FALSE(p.IsEqual(p, 0.0f));   // strict
    EXPECT_TRUE(p.IsEqual(q, 0.02f));
    EXPECT_FALSE(p.IsEqual(q, 0.005f));
    // Only the count differs from here on: polygons of different length are unequal whatever the
    // tolerance.
    q = p;
    q.count = 2;
    EXPECT_FALSE(p.IsEqual(q, 1.0f));

    struct {
        const char* what;
        // Each row pairs a flattening with the lifting that undoes it. The dropped coordinate
        // returns as 0: from (1,2,3), "xz" gives (1,3) and then (1,0,3).
        void (m3dPOLY::*down)(m3dPOLY2&) const;
        void (m3dPOLY2::*up)(m3dPOLY&) const;
        m3dV2 first;
        m3dV back;
    } cases[] = {
        {"xy", &m3dPOLY::ToXY, &m3dPOLY2::ToXY0, {1, 2}, {1, 2, 0}},
        {"xz", &m3dPOLY::ToXZ, &m3dPOLY2::ToX0Z, {1, 3}, {1, 0, 3}},
        {"yz", &m3dPOLY::ToYZ, &m3dPOLY2::To0XY, {2, 3}, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        m3dPOLY2 flat;
        (p.*c.down)(flat);
        EXPECT_EQ(flat.count, 3) << c.what;
        EXPECT_TRUE(Near2(flat.points[0], c.first, 1e-9f)) << c.what;
        m3dPOLY back;
        (flat.*c.up)(back);
        EXPECT_EQ(back.count, 3) << c.what;
        EXPECT_TRUE(m3dV::IsNear(back.points[0], c.back, 1e-9f)) << c.what;
    }

    // A count beyond the room reads as full, never past the end.
    m3dPOLY2 wild = {};
    wild.count = 1000;
    m3dPOLY out;
    wild.ToXY0(out);
    EXPECT_EQ(out.count, m3dPOLY_MAX_POINTS);
    EXPECT_EQ(wild.GetPerimeter(), 0.0f);
}

TEST(m3dTRI, BarycentricRoundTrip)
{
    // Triangles facing each axis, so each coordinate plane gets solved in.
    const m3dTRI tris[] = {
        {{{0, 0, 0}, {0, 2, 0}, {0, 0, 3}}},       // normal along x
        {{{1, 5, 1}, {4, 5, 1}, {1, 5.5f, 4}}},    // mostly y
        {{{0, 0, 2}, {3, 1, 2}, {-1, 4, 2.5f}}},   // mostly z
    };
    // The second pair lies outside the triangle, so neither direction may clamp. The last two are
    // the corners p[0] and p[1].
    const float pairs[][2] = {{0.25f, 0.5f}, {1.5f, -0.25f}, {0, 0}, {1, 0}};
    for (const m3dTRI& tri : tris) {
        m3dPOLY poly = Poly3({tri.p[0], tri.p[1], tri.p[2]});
        for (const auto& st : pairs) {
            m3dV p;
            tri.PointAt(p, st[0], st[1]);
            // Preset to values that no pair contains, so an output left unwritten fails the
            // checks.
            float s = -9, t = -9;
            tri.Barycentric(p, s, t);
            EXPECT_NEAR(s, st[0], 1e-5f);
            EXPECT_NEAR(t, st[1], 1e-5f);
            m3dV q;
            poly.PointAt(q, st[0], st[1]);
            EXPECT_TRUE(m3dV::IsNear(p, q, 1e-6f));
            poly.Barycentric(q, s, t);
            EXPECT_NEAR(s, st[0], 1e-5f);
            EXPECT_NEAR(t, st[1], 1e-5f);
        }
    }

    m3dTRI2 t2 = {{{1, 1}, {3, 1}, {1, 5}}};
    m3dPOLY2 p2 = Poly2({t2.p[0], t2.p[1], t2.p[2]});
    m3dV2 p;
    // s runs along p[0] to p[1] and t along p[0] to p[2]: (1,1) + 0.5 * (2,0) + 0.25 * (0,4) =
    // (2,2).
    t2.PointAt(p, 0.5f, 0.25f);
    EXPECT_TRUE(Near2(p, {2, 2}, 1e-6f));
    float s, t;
    t2.Barycentric({2, 2}, s, t);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    p2.Barycentric({1, 5}, s, t);
    EXPECT_NEAR(s, 0.0f, 1e-6f);
    EXPECT_NEAR(t, 1.0f, 1e-6f);
    p2.PointAt(p, 1, 0);
    EXPECT_TRUE(Near2(p, {3, 1}, 1e-6f));

    m3dV2 w;
    // Twice the first vector plus half the second: (2,4) + (5,10). AddTo then changes w in place.
    m3dV2::WeightedSum({1, 2}, {10, 20}, 2, 0.5f, w);
    EXPECT_TRUE(Near2(w, {7, 14}, 1e-6f));
    m3dV2::AddTo(w, {1, 1});
    EXPECT_TRUE(Near2(w, {8, 15}, 1e-6f));
}

TEST(m3dPOLY2, Orient2DAndContainsPoint)
{
    // The result has the opposite sign of the cross product: edges (1,0) and (0,1) give +1,
    // reported as -1. In the last row the cross product is 1e-4, below the tolerance of 1e-3, and
    // counts as straight.
    struct {
        m3dV2 a, b, c;
        float tol;
        int turn;
    } turns[] = {
        {{0, 0}, {1, 0}, {0, 1}, 0, -1},          // counter-clockwise
        {{0, 0}, {0, 1}, {1, 0}, 0, 1},           // clockwise
        {{0, 0}, {1, 0}, {2, 0}, 0, 0},           // collinear
        {{0, 0}, {1, 0}, {0, 1e-4f}, 1e-3f, 0},   // within the tolerance
    };
    for (const auto& c : turns)
        EXPECT_EQ(m3dOrient2D(c.a, c.b, c.c, c.tol), c.turn);

    // Either winding; the first three points of the last one are collinear.
    const m3dPOLY2 polys[] = {kSquare, kSquareClockwise, Poly2({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}})};
    // Points on the border are inside even at zero tolerance. The point at u = 1.0001 is 1e-4
    // beyond the right edge, so a tolerance of 1e-3 takes it in.
    struct {
        m3dV2 p;
        float tol;
        bool inside;
    } points[] = {
        {{0.5f, 0.5f}, 0, true},        {{1, 0.5f}, 0, true},      {{1.0001f, 0.5f}, 0, false},
        {{1.0001f, 0.5f}, 1e-3f, true}, {{-0.2f, 0.5f}, 0, false}, {{0.5f, 1.5f}, 0, false},
    };
    for (const m3dPOLY2& poly : polys) {
        m3dPOLY lifted;
        poly.ToX0Z(lifted);
        m3dPOLY wall;   // the same outline standing in the y, z plane
        poly.To0XY(wall);
        // Given, as the first three points need not fix the plane.
        const m3dV wallNormal = {-1, 0, 0};
        for (const auto& c : points) {
            EXPECT_EQ(poly.ContainsPoint(c.p, c.tol), c.inside) << c.p.u << " " << c.p.v;
            // The y of 50 plays no part here, and neither does the distance from the plane in the
            // two calls below: containment is judged on the outline alone.
            EXPECT_EQ(lifted.ContainsPointXZ({c.p.u, 50, c.p.v}, c.tol), c.inside);
            EXPECT_EQ(lifted.ContainsPoint({c.p.u, -3, c.p.v}, nullptr, c.tol), c.inside);
            // kSquare lifted this way faces +x and the clockwise one -x, yet both get the same
            // normal. Only its axis may matter, not its direction.
            EXPECT_EQ(wall.ContainsPoint({8, c.p.u, c.p.v}, &wallNormal, c.tol), c.inside);
        }
    }
    EXPECT_FALSE(Poly2({{0, 0}, {1, 1}, {2, 2}}).ContainsPoint({1, 1}, 0.1f));   // no area
    // Fewer than three points contain nothing, not even one of their own corners.
    EXPECT_FALSE(Poly2({{0, 0}, {1, 1}}).ContainsPoint({0, 0}, 0.1f));
}

TEST(m3dPOLY2, ClipToRectangle)
{
    const m3dPOLY2 rect = Poly2({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    m3dPOLY2 out;

    m3dPOLY2 inner = Poly2({{1, 1}, {3, 1}, {4, 4}});   // touching a corner counts as inside
    // The result tells three cases apart: -1 for a polygon wholly inside, copied to out unchanged,
    // 0 for a clipped one and 1 for one wholly outside.
    EXPECT_EQ(m3dClipPolyToRect2D(inner, rect, out), -1);
    EXPECT_TRUE(out.IsEqual(inner, 1e-9f));

    // A square over the right edge keeps its left half.
    m3dPOLY2 across = Poly2({{2, 1}, {6, 1}, {6, 3}, {2, 3}});
    EXPECT_EQ(m3dClipPolyToRect2D(across, rect, out), 0);
    EXPECT_FLOAT_EQ(out.GetArea(), 4.0f);
    m3dV2 lo, hi;
    out.GetBounds(lo, hi);
    EXPECT_TRUE(Near2(lo, {2, 1}, 1e-6f) && Near2(hi, {4, 3}, 1e-6f));

    m3dPOLY2 outside = Poly2({{5, 5}, {6, 5}, {6, 6}});
    EXPECT_EQ(m3dClipPolyToRect2D(outside, rect, out), 1);
    EXPECT_LT(out.count, 3);

    // A polygon covering the rectangle becomes the rectangle.
    m3dPOLY2 cover = Poly2({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}});
    // None of the polygon's corners lies in the rectangle, yet this must not be taken for the
    // outside case.
    EXPECT_EQ(m3dClipPolyToRect2D(cover, rect, out), 0);
    EXPECT_FLOAT_EQ(out.GetArea(), 16.0f);

    // A full 20-gon cut on all four sides would need 24 points: it keeps 20,
    // all inside the rectangle, convex and nearly all of the 24-point area.
    const float kClippedDiscArea = 12.923f;
    m3dPOLY2 round = {};
    round.count = m3dPOLY_MAX_POINTS;
    for (int i = 0; i < m3dPOLY_MAX_POINTS; ++i) {
        // The offset of 0.05 radians, about 2.9 degrees, puts exactly one corner beyond each side.
        // 2.05 * cos(a) exceeds 2 only within about 12.7 degrees of an axis, and the corners are
        // 18 degrees apart. Each side then replaces one corner by two, which makes the 24.
        float a = 6.2831853f * float(i) / m3dPOLY_MAX_POINTS + 0.05f;
        round.points[i] = {2 + 2.05f * std::cos(a), 2 + 2.05f * std::sin(a)};
    }
    EXPECT_EQ(m3dClipPolyToRect2D(round, rect, out), 0);
    EXPECT_EQ(out.count, m3dPOLY_MAX_POINTS);
    EXPECT_TRUE(out.IsConvex());
    // No tolerance here: a clipped point may not land even a rounding error outside the rectangle.
    for (int i = 0; i < out.count; ++i)
        EXPECT_TRUE(out.points[i].u >= 0 && out.points[i].u <= 4 && out.points[i].v >= 0 && out.points[i].v <= 4);
    // The unclipped 20-gon has an area of about 12.99 and the bound is about 12.66, so dropping
    // the surplus points may cost only a sliver.
    EXPECT_GT(out.GetArea(), 0.98f * kClippedDiscArea);
}
