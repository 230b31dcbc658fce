/*
 * Checks m3dOBOX, a box stored as a corner, three axes and the sizes along them, against
 * hand-worked numbers and against a second way of reaching the same answer. WorldBox and TurnedBox
 * build the input boxes. SomeEdgeReaches decides overlap by clipping edges, so that Intersects can
 * be compared with a method that shares none of its steps in this code. BoxNear and AllInside
 * reduce a result box to one yes or no. The random tests start their generator from a fixed state,
 * so a reported case number can be reproduced.
 */
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

static m3dOBOX WorldBox(const m3dV& corner, float sx, float sy, float sz)
{
    // The box extends from its corner along +x, +y and +z, so with sizes that are not negative the
    // corner is its lowest point.
    return {corner, {m3dAXIS_X, m3dAXIS_Y, m3dAXIS_Z}, {sx, sy, sz}};
}

// A box of the given sizes turned by q about its centre c.
static m3dOBOX TurnedBox(const m3dQUAT& q, const m3dV& c, const m3dV& sizes)
{
    m3dMATR M;
    q.ToMatrix(M);
    m3dOBOX b;
    // Points are multiplied as row vectors, so row i of the rotation is where world axis i ends up
    // and can serve directly as box axis i.
    for (int i = 0; i < 3; ++i)
        b.axis[i] = {M.m[i][0], M.m[i][1], M.m[i][2]};
    b.size[0] = sizes.x;
    b.size[1] = sizes.y;
    b.size[2] = sizes.z;
    // Half of each size is stepped back along its own turned axis, which keeps c the centre under
    // any rotation. Without a turn, centre (0, 0, 0) and sizes (6, 0.2, 0.2) give the corner (-3,
    // -0.1, -0.1).
    b.corner = c - b.axis[0] * (sizes.x * 0.5f) - b.axis[1] * (sizes.y * 0.5f) - b.axis[2] * (sizes.z * 0.5f);
    return b;
}

// Whether some edge of a reaches into b: clipped in b's own frame, where b
// is the box {0, sizes}.
static bool SomeEdgeReaches(const m3dOBOX& a, const m3dOBOX& b)
{
    // Corners 0 to 3 run round the face at w = 0 and 4 to 7 repeat them at full w. The table lists
    // the four edges of each of these faces, then the four joining k to k + 4. It must change
    // together with the numbering in the loop below, or diagonals would be clipped in place of
    // edges.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    m3dV c[8];
    for (int k = 0; k < 8; ++k) {
        float u = (k == 1 || k == 2 || k == 5 || k == 6) ? a.size[0] : 0.0f;
        float v = (k == 2 || k == 3 || k == 6 || k == 7) ? a.size[1] : 0.0f;
        float w = k >= 4 ? a.size[2] : 0.0f;
        m3dV p = a.corner + a.axis[0] * u + a.axis[1] * v + a.axis[2] * w - b.corner;
        // Dot products give coordinates in b's frame only because b's axes are unit length and
        // perpendicular. The corner of b is already subtracted, so b starts at the origin here.
        c[k] = {m3dV::Dot(p, b.axis[0]), m3dV::Dot(p, b.axis[1]), m3dV::Dot(p, b.axis[2])};
    }
    const m3dBOX local = {{0, 0, 0}, {b.size[0], b.size[1], b.size[2]}};
    for (const auto& e : kEdges) {
        m3dV oa, ob;
        // The question goes one way only: if a encloses b with room to spare, no edge of a enters
        // b. Callers therefore ask again with the boxes swapped.
        if (local.ClipSegment(c[e[0]], c[e[1]], oa, ob))
            return true;
    }
    return false;
}

TEST(m3dOBOX, IntersectsTouchingAndApart)
{
    const m3dOBOX a = WorldBox({0, 0, 0}, 1, 1, 1);
    struct {
        m3dV corner;
        bool hit;
    } cases[] = {
        {{1, 0, 0}, true},   // touching faces
        {{1.01f, 0, 0}, false},     {{0, -1, 0}, true}, {{0, 0, 1.01f}, false},
        {{0.5f, 0.5f, 0.5f}, true}, {{1, 1, 1}, true},   // touching corners
    };
    // Contact at a face or corner counts as a hit, while a gap of 0.01 does not.
    for (const auto& c : cases) {
        const m3dOBOX b = WorldBox(c.corner, 1, 1, 1);
        EXPECT_EQ(a.Intersects(b), c.hit) << c.corner.x << "," << c.corner.y << "," << c.corner.z;
        // The answer must not depend on which box makes the call.
        EXPECT_EQ(b.Intersects(a), c.hit);
    }
    // A box inside a larger one.
    EXPECT_TRUE(WorldBox({-5, -5, -5}, 10, 10, 10).Intersects(a));
}

TEST(m3dOBOX, IntersectsFindsAnEdgeAxisSeparation)
{
    // Two rods crossing one above the other: only the cross product of their
    // long axes separates them.
    m3dQUAT qa, qb;
    qa.SetAxisAngleDeg(30.0f, m3dV{1, 1, 0}.NormalizeOrUp());
    qb.SetAxisAngleDeg(70.0f, m3dV{0, 1, 1}.NormalizeOrUp());
    const m3dOBOX a = TurnedBox(qa, {0, 0, 0}, {6, 0.2f, 0.2f});
    m3dOBOX b = TurnedBox(qb, {0, 0, 0}, {0.2f, 0.2f, 6});
    // The long sides are axis 0 of a and axis 2 of b, so n is a direction in which both rods are
    // thin.
    m3dV n = m3dV::Cross(a.axis[0], b.axis[2]);
    n.NormalizeOrUp();
    // Along n each rod reaches between 0.1 and about 0.141 from its centre, depending on how its
    // square section is turned. Together they need at most 0.283, so centres 0.4 apart leave a
    // gap.
    b.corner += n * 0.4f;
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_FALSE(SomeEdgeReaches(a, b) || SomeEdgeReaches(b, a));
    // The centres are now 0.15 apart, less than the 0.2 that the rods cover together at the least,
    // so they overlap.
    b.corner -= n * 0.25f;
    EXPECT_TRUE(a.Intersects(b));
}

TEST(m3dOBOX, IntersectsAgreesWithEdgeClippingOnRandomBoxes)
{
    // Convex boxes meet exactly when an edge of one reaches into the other.
    m3dRAND rnd;
    rnd.state = 1234;
    int hits = 0;
    for (int n = 0; n < 400; ++n) {
        m3dQUAT qa, qb;
        // The fixed component, 0.3 here and 0.2 for qb, keeps the rotation axis from having zero
        // length whatever the other draws are.
        qa.SetAxisAngleDeg(rnd.NextFloatRange(5, 175),
                           m3dV{rnd.NextFloatSym(1), rnd.NextFloatSym(1), 0.3f}.NormalizeOrUp());
        qb.SetAxisAngleDeg(rnd.NextFloatRange(5, 175),
                           m3dV{0.2f, rnd.NextFloatSym(1), rnd.NextFloatSym(1)}.NormalizeOrUp());
        const m3dOBOX a = TurnedBox(
            qa, {0, 0, 0}, {rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3)});
        const m3dOBOX b =
            TurnedBox(qb, {rnd.NextFloatSym(3), rnd.NextFloatSym(3), rnd.NextFloatSym(3)},
                      {rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3)});
        const bool expect = SomeEdgeReaches(a, b) || SomeEdgeReaches(b, a);
        hits += expect;
        EXPECT_EQ(a.Intersects(b), expect) << "case " << n;
    }
    // If nearly every pair met, or nearly none did, a constant answer would match most cases.
    // These bounds make sure that both outcomes occur more than 40 times in the 400.
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
}

static bool BoxNear(const m3dOBOX& b, const m3dV& corner, const m3dV& sizes, float eps)
{
    // The axes are not compared, so tests that depend on them check them separately.
    return m3dV::IsNear(b.corner, corner, eps) && m3dV::IsNear({b.size[0], b.size[1], b.size[2]}, sizes, eps);
}

TEST(m3dOBOX, BuildingAndGrowing)
{
    m3dOBOX b;
    // With a null third axis, SetAxes derives it from the first two: X and Y give Z.
    b.SetAxes(m3dAXIS_X, m3dAXIS_Y, nullptr);
    EXPECT_TRUE(m3dV::IsNear(b.axis[2], m3dAXIS_Z, 1e-7f));
    const m3dV pts[] = {{1, 1, 1}, {3, 2, 5}};
    b.AddPoints(pts, 2);
    // The sizes are the spread along each axis: 3 - 1, 2 - 1 and 5 - 1.
    EXPECT_TRUE(BoxNear(b, {1, 1, 1}, {2, 1, 4}, 1e-6f));
    m3dV c;
    b.GetCenter(c);
    EXPECT_TRUE(m3dV::IsNear(c, {2, 1.5f, 3}, 1e-6f));

    // One point: that corner and no size; the same point again changes nothing.
    b.SetAxes(m3dAXIS_X, m3dAXIS_Y, nullptr);
    // SetAxes has emptied the box again, so the first point sets a new corner and the earlier
    // extent of (2, 1, 4) is gone.
    b.AddPoints(pts, 1);
    b.AddPoints(pts, 1);
    EXPECT_TRUE(BoxNear(b, {1, 1, 1}, {0, 0, 0}, 1e-9f));

    // Points below the corner move it along turned axes.
    m3dOBOX t;
    const float h = std::sqrt(0.5f);
    const m3dV ax = {h, h, 0}, ay = {-h, h, 0};
    t.SetAxes(ax, ay, nullptr);
    const m3dV turned[] = {{0, 0, 0}, {-1, 1, 0}, {1, 1, 2}, {0, 2, -1}};
    t.AddPoints(turned, 4);
    for (const m3dV& p : turned)
        EXPECT_TRUE(t.Contains(p));
    // Along ax the points lie at 0, 0, 1.414 and 1.414, along ay at 0, 1.414, 0 and 1.414, and
    // along z at 0, 0, 2 and -1, which makes the z size 3.
    EXPECT_NEAR(t.size[0], std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(t.size[1], std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(t.size[2], 3.0f, 1e-5f);

    // Rows of length 2, sizes 1: sizes 2 centred on the position.
    m3dMATR M;
    M.SetScaling(2, 2, 2);
    // Row 3 is the translation, which SetFromMatrix takes as the centre: with size 2 the corner's
    // x is 5 - 1 = 4.
    M.m[3][0] = 5;
    b.SetFromMatrix(M, 1, 1, 1);
    EXPECT_TRUE(BoxNear(b, {4, -1, -1}, {2, 2, 2}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(b.axis[0], m3dAXIS_X, 1e-6f));

    m3dOBOX unit = WorldBox({0, 0, 0}, 1, 1, 1);
    // The amount is added on both sides of each axis, so 0.5 moves the corner back by 0.5 and adds
    // 1 to each size.
    unit.Inflate(0.5f);
    EXPECT_TRUE(BoxNear(unit, {-0.5f, -0.5f, -0.5f}, {2, 2, 2}, 1e-6f));
    // A negative amount shrinks: on z the corner goes from -0.5 to 0 and the size from 2 to 1.
    unit.InflateV({0, 1, -0.5f});
    EXPECT_TRUE(BoxNear(unit, {-0.5f, -1.5f, 0}, {2, 4, 1}, 1e-6f));
    // SetSizes keeps the centre and moves the corner. On y the box ran from -1.5 to 2.5 with
    // centre 0.5, so size 1 puts the corner at 0.
    unit.SetSizes(1, 1, 1);
    unit.GetCenter(c);
    EXPECT_TRUE(m3dV::IsNear(c, {0.5f, 0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(BoxNear(unit, {0, 0, 0}, {1, 1, 1}, 1e-6f));

    m3dOBOX grown;
    grown.SetAxes(m3dAXIS_X, m3dAXIS_Y, nullptr);
    grown.AddOBox(WorldBox({1, 2, 3}, 1, 1, 1));
    grown.AddOBox(WorldBox({-1, 0, 0}, 1, 1, 1));
    // The two boxes together span -1 to 2 on x, 0 to 3 on y and 0 to 4 on z.
    EXPECT_TRUE(BoxNear(grown, {-1, 0, 0}, {3, 3, 4}, 1e-6f));
}

TEST(m3dOBOX, TransformKeepsTheBoxAndSetsScaleIntoSizes)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(40, m3dV{1, 2, 3}.NormalizeOrUp());
    const m3dOBOX b = TurnedBox(q, {1, 2, 3}, {1, 2, 3});
    m3dMATR M;
    M.SetRotationYDeg(30);
    M.Scale(2, 2, 2, 1);
    M.m[3][2] = 4;
    m3dOBOX out;
    b.Transform(M, out);
    m3dV before[8], after[8];
    b.GetCorners(before);
    out.GetCorners(after);
    // Corners are compared index by index, so Transform must preserve their order as well as the
    // shape.
    for (int k = 0; k < 8; ++k) {
        m3dV expect;
        M.TransformPointTo(before[k], expect);
        EXPECT_TRUE(m3dV::IsNear(after[k], expect, 1e-4f)) << k;
    }
    // The scale of 2 turns size 3 into 6, while the axes stay unit length so that dot products
    // with them still measure distance.
    EXPECT_NEAR(out.size[2], 6.0f, 1e-5f);
    EXPECT_NEAR(out.axis[0].Length(), 1.0f, 1e-6f);
    // A flat box keeps its axis for the zero size.
    m3dOBOX flat = WorldBox({0, 0, 0}, 1, 0, 1);
    // Source and output are the same object, so Transform has to work in place.
    flat.Transform(M, flat);
    EXPECT_TRUE(m3dV::IsNear(flat.axis[1], m3dAXIS_Y, 1e-7f));
    EXPECT_EQ(flat.size[1], 0.0f);
}

TEST(m3dOBOX, FacesCornersAndBounds)
{
    const m3dOBOX b = WorldBox({0, 0, 0}, 2, 3, 4);
    m3dPOLY poly;
    m3dV n;
    b.GetFace(5, &poly, &n);
    EXPECT_TRUE(m3dV::IsNear(n, {0, 1, 0}, 1e-9f));
    m3dV c[8];
    b.GetCorners(c);
    // The corners are matched in order, because their order sets the winding and with it the
    // direction GetNormal reports.
    const int face5[4] = {2, 3, 7, 6};
    ASSERT_EQ(poly.count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(m3dV::IsNear(poly.points[k], c[face5[k]], 1e-7f)) << k;

    // Each face: outward normal, counter-clockwise seen from outside, the
    // centre on it.
    m3dPOLY faces[6];
    b.GetFaces(faces);
    m3dV centre;
    b.GetCenter(centre);
    for (int f = 0; f < 6; ++f) {
        // Either output of GetFace may be null; only the normal is wanted here.
        b.GetFace(f, nullptr, &n);
        m3dV wound, fc;
        faces[f].GetNormal(wound);
        EXPECT_TRUE(m3dV::IsNear(wound, n, 1e-6f)) << f;
        b.GetFaceCenter(f, fc);
        // A zero dot product puts the centre in the plane of the face, and the positive one below
        // puts it on the outer side of the box centre.
        EXPECT_NEAR(m3dV::Dot(fc - faces[f].points[0], n), 0.0f, 1e-6f);
        EXPECT_GT(m3dV::Dot(fc - centre, n), 0.0f);
    }
    m3dV fc;
    // Faces are numbered 0 to 5; for an index outside that range the result is the centre of the
    // box.
    b.GetFaceCenter(9, fc);
    EXPECT_TRUE(m3dV::IsNear(fc, centre, 1e-7f));

    m3dQUAT q;
    q.SetAxisAngleDeg(45, m3dAXIS_Z);
    const m3dOBOX turned = TurnedBox(q, {0, 0, 0}, {1, 1, 1});
    m3dBOX aabb;
    turned.GetAABB(aabb);
    // Turned by 45 degrees, the unit square reaches half its diagonal, 0.707, along x, while z
    // keeps its half size of 0.5.
    EXPECT_NEAR(aabb.max.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(aabb.max.z, 0.5f, 1e-5f);
    m3dSPHERE s;
    turned.GetBoundingSphere(s);
    // The radius is half the space diagonal, sqrt(3) / 2 = 0.866. The corners lie on this sphere,
    // so taking 0.01 off the radius leaves them outside.
    EXPECT_NEAR(s.radius, std::sqrt(0.75f), 1e-5f);
    EXPECT_TRUE(turned.InsideSphere(s));
    s.radius -= 0.01f;
    EXPECT_FALSE(turned.InsideSphere(s));
    // The box reaches up to y = 0.707. The result is -1 when it lies in front of the plane, 1 when
    // it lies behind, and 0 when the plane cuts it, as at y = 0.5.
    EXPECT_EQ(turned.ClassifyPlane({0, 0.8f, 0}, {0, -1, 0}), -1);
    EXPECT_EQ(turned.ClassifyPlane({0, 0.8f, 0}, {0, 1, 0}), 1);
    EXPECT_EQ(turned.ClassifyPlane({0, 0.5f, 0}, {0, 1, 0}), 0);
    EXPECT_TRUE(turned.IsValid());
    m3dOBOX bad = turned;
    bad.size[1] = std::nanf("");
    EXPECT_FALSE(bad.IsValid());
}

TEST(m3dOBOX, ContainsAndFrames)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(33, m3dV{1, -1, 2}.NormalizeOrUp());
    const m3dOBOX b = TurnedBox(q, {2, 0, -1}, {1, 2, 3});
    m3dMATR toLocal, toWorld;
    m3dBOX local;
    b.GetFrames(toLocal, &toWorld, &local);
    m3dV p;
    toLocal.TransformPointTo(b.corner, p);
    // The local origin is the corner of the box, not its centre, so the local box runs from 0 to
    // the sizes.
    EXPECT_TRUE(m3dV::IsNear(p, m3dVZero, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(local.max, {1, 2, 3}, 1e-9f));
    m3dV fc, n;
    b.GetFaceCenter(1, fc);
    b.GetFace(1, nullptr, &n);
    // Tolerance 1e-4 outside a face.
    struct {
        float off;
        bool in;
    } cases[] = {{-0.1f, true}, {0.0f, true}, {5e-5f, true}, {2e-4f, false}, {1.0f, false}};
    // Offsets start at the centre of the face, at least 0.5 away from the four faces beside it, so
    // this face alone decides the result.
    for (const auto& c : cases)
        EXPECT_EQ(b.Contains(fc + n * c.off), c.in) << c.off;
}

TEST(m3dOBOX, RaysAndSpheresInTheBoxFrame)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(90, m3dAXIS_Y);   // axis0 = -z, axis2 = +x
    // The turn leaves the cube at -1 to 1 in world space but exchanges its axes. Face numbers
    // follow the box axes, which is why the tests below compare normals instead of indices.
    const m3dOBOX b = TurnedBox(q, {0, 0, 0}, {2, 2, 2});
    m3dV hit;
    float dist;
    int face;
    EXPECT_EQ(b.IntersectRay({5, 0.5f, 0.2f}, {-1, 0, 0}, 10, &hit, &dist, &face), 1);
    EXPECT_TRUE(m3dV::IsNear(hit, {1, 0.5f, 0.2f}, 1e-5f));
    EXPECT_NEAR(dist, 4.0f, 1e-5f);
    m3dV n;
    b.GetFace(face, nullptr, &n);
    EXPECT_TRUE(m3dV::IsNear(n, {1, 0, 0}, 1e-5f));   // the face of this box the ray came through
    // The face is 5 - 1 = 4 away, so a ray of length 3 ends short of it.
    EXPECT_EQ(b.IntersectRay({5, 0.5f, 0.2f}, {-1, 0, 0}, 3, &hit, &dist, &face), 0);
    EXPECT_EQ(b.IntersectRay({5, 3, 0.2f}, {-1, 0, 0}, 10, &hit, &dist, &face), 0);
    // From inside: the origin, in world space.
    EXPECT_EQ(b.IntersectRay({0.3f, -0.2f, 0.1f}, {0, 1, 0}, 10, &hit, &dist, &face), 2);
    EXPECT_TRUE(m3dV::IsNear(hit, {0.3f, -0.2f, 0.1f}, 1e-7f));
    EXPECT_EQ(dist, 0.0f);

    // Inflated: dir is made unit in place; a near miss becomes a hit.
    m3dV dir = {-3, 0, 0};
    // Growing by 0.5 moves the face to x = 1.5 and lets y up to 1.5 count, so a ray at y = 1.2,
    // which passes above the plain cube, now hits.
    EXPECT_EQ(b.IntersectRayInflated({5, 1.2f, 0.2f}, dir, 10, 0.5f, &hit, &dist, &face), 1);
    EXPECT_TRUE(m3dV::IsNear(dir, {-1, 0, 0}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(hit, {1.5f, 1.2f, 0.2f}, 1e-5f));
    // A start inside gives 1 here, where IntersectRay gives 2. The outputs may be null.
    EXPECT_EQ(b.IntersectRayInflated({0, 0, 0}, dir, 10, 0.5f, nullptr, nullptr, nullptr), 1);

    m3dV closest;
    int side;
    // The results are 0 for apart, 1 for touching with the centre outside, and 2 for a centre
    // inside the box. Here the nearest point is on y = 1, so the distance is 1.5 - 1 = 0.5.
    EXPECT_EQ(b.SphereTest({0.2f, 1.5f, 0.3f}, 1.0f, &closest, &dist, &side), 1);
    EXPECT_TRUE(m3dV::IsNear(closest, {0.2f, 1, 0.3f}, 1e-5f));
    EXPECT_NEAR(dist, 0.5f, 1e-5f);
    b.GetFace(side, nullptr, &n);
    EXPECT_TRUE(m3dV::IsNear(n, {0, 1, 0}, 1e-5f));
    EXPECT_EQ(b.SphereTest({0.2f, 1.5f, 0.3f}, 0.4f, &closest, &dist, &side), 0);
    float dSq;
    EXPECT_EQ(b.SphereTestSq({0.2f, 1.5f, 0.3f}, 1.0f, &closest, &dSq, &side), 1);
    EXPECT_NEAR(dSq, 0.25f, 1e-5f);
    EXPECT_EQ(b.SphereTest({0.2f, 0.5f, 0.3f}, 0.1f, &closest, &dist, &side), 2);
}

TEST(m3dOBOX, CapsulesAndAxisAlignedBoxes)
{
    const m3dOBOX big = WorldBox({0, 0, 0}, 10, 10, 10);
    struct {
        m3dV start, dir;
        float length, radius;
        bool hit;
    } cases[] = {
        {{2, -1, 3}, {0, 1, 0}, 12, 0.1f, true},     // straight through, far from the face diagonals
        {{2, 3, 3}, {0, 1, 0}, 1, 0.1f, true},       // wholly inside
        {{-0.5f, 5, 5}, {0, 1, 0}, 2, 0.6f, true},   // beside a face, within the radius
        {{-0.5f, 5, 5}, {0, 1, 0}, 2, 0.4f, false},
        {{5, 10.3f, 5}, {0, 1, 0}, 3, 0.5f, true},    // the rounded end reaches the top
        {{5, 10.7f, 5}, {0, 1, 0}, 3, 0.5f, false},   // starting farther than the radius above
        {{-1, -1, 5}, {0, 0, 1}, 3, 1.0f, false},     // beside an edge
        {{-0.5f, -0.5f, 5}, {0, 0, 1}, 3, 1.0f, true},
        {{30, 30, 30}, {1, 0, 0}, 3, 1.0f, false},
    };
    for (const auto& c : cases) {
        // The direction is passed at length 2 to show that it is made unit in place, on a miss as
        // well as on a hit.
        m3dV dir = c.dir * 2.0f;
        EXPECT_EQ(big.IntersectsCapsule(c.start, dir, c.length, c.radius), c.hit)
            << c.start.x << "," << c.start.y << "," << c.start.z;
        EXPECT_NEAR(dir.Length(), 1.0f, 1e-6f);
    }

    m3dBOX aabb = {{1, 2, 3}, {4, 6, 8}};
    m3dOBOX o;
    aabb.ToOBox(o);
    EXPECT_TRUE(BoxNear(o, {1, 2, 3}, {3, 4, 5}, 1e-9f));
    m3dBOX back;
    back.FromOBox(o);
    EXPECT_TRUE(m3dV::IsNear(back.min, aabb.min, 1e-6f) && m3dV::IsNear(back.max, aabb.max, 1e-6f));

    m3dMATR M;
    M.SetRotationZDeg(90);
    M.Scale(2, 1, 3, 1);
    M.m[3][1] = 1;
    // The rows of M are (0, 2, 0), (-1, 0, 0) and (0, 0, 3), so min (1, 2, 3) lands at (-2, 3, 9)
    // after the move of 1 along y. The sizes 3, 4, 5 are multiplied by the row lengths 2, 1, 3.
    aabb.ToOBoxTransformed(M, o);
    m3dV expectCorner;
    M.TransformPointTo(aabb.min, expectCorner);
    EXPECT_TRUE(BoxNear(o, expectCorner, {6, 4, 15}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(o.axis[0], {0, 1, 0}, 1e-6f));
    m3dOBOX checked;
    aabb.ToOBoxChecked(M, checked);
    EXPECT_TRUE(BoxNear(checked, o.corner, {6, 4, 15}, 1e-5f));
    // A skewed matrix falls back to the world axes, every extent by the longest row.
    M.m[1][1] = 0.5f;
    // Row 1 is now (-1, 0.5, 0), no longer perpendicular to row 0. The longest row has length 3,
    // which turns 3, 4, 5 into 9, 12, 15.
    aabb.ToOBoxChecked(M, checked);
    EXPECT_TRUE(m3dV::IsNear(checked.axis[0], m3dAXIS_X, 1e-9f));
    // The corner is compared with itself, so this line tests the sizes alone.
    EXPECT_TRUE(BoxNear(checked, checked.corner, {9, 12, 15}, 1e-5f));

    m3dQUAT q;
    q.SetAxisAngleDeg(45, m3dAXIS_Z);
    const m3dOBOX diamond = TurnedBox(q, {0, 0, 0}, {1, 1, 1});   // reaches x = 0.707
    const m3dBOX near = {{0.6f, -0.05f, 0}, {1, 0.05f, 1}}, corner = {{0.45f, 0.45f, 0}, {1, 1, 1}};
    // In the xy plane the diamond holds the points with |x| + |y| up to 0.707. The box near
    // contains (0.6, 0), which is inside, while the lowest point of corner gives 0.45 + 0.45 =
    // 0.9.
    EXPECT_TRUE(diamond.IntersectsBox(near));
    EXPECT_TRUE(near.IntersectsOBox(diamond));
    // Inside the diamond's bounds but off its turned face.
    EXPECT_FALSE(diamond.IntersectsBox(corner));
    EXPECT_FALSE(corner.IntersectsOBox(diamond));
    EXPECT_FALSE(diamond.IntersectsBox({{5, 5, 5}, {6, 6, 6}}));
}

static bool AllInside(const m3dOBOX& b, const m3dV* pts, int n)
{
    // Contains allows a small tolerance, so points lying on a face of a fitted box pass despite
    // rounding.
    for (int i = 0; i < n; ++i)
        if (!b.Contains(pts[i]))
            return false;
    return true;
}

TEST(m3dOBOX, FitPointsSpecialClouds)
{
    m3dOBOX b;
    const m3dV one = {3, -2, 7};
    b.FitPoints(&one, 1);
    EXPECT_TRUE(BoxNear(b, one, {0, 0, 0}, 1e-9f));
    // Normalised axes: each within the refined estimate's error.
    EXPECT_TRUE(m3dV::IsNear(b.axis[0], m3dAXIS_X, m3dRSQRT_ERROR) &&
                m3dV::IsNear(b.axis[1], m3dAXIS_Y, m3dRSQRT_ERROR) &&
                m3dV::IsNear(b.axis[2], m3dAXIS_Z, m3dRSQRT_ERROR));

    // The corners of a 4 x 2 x 1 box: world axes in some order and sign, and
    // exactly that box.
    m3dV corners[8];
    WorldBox({1, 1, 1}, 4, 2, 1).GetCorners(corners);
    b.FitPoints(corners, 8);
    float sizeAlong[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const m3dV& a = b.axis[i];
        // For a unit axis, a largest component of 1 leaves nothing for the other two, so the axis
        // must be a world axis of either sign.
        const float m = a.MaxAbs();
        EXPECT_NEAR(m, 1.0f, 1e-6f) << "axis " << i << " is a world axis";
        // The fit may return the axes in any order, so each size is filed under the world axis it
        // belongs to. The comparison can be exact because m is one of the three absolute values.
        // If two axes shared a direction, another entry would stay 0 and fail below.
        const int k = m3dAbs(a.x) == m ? 0 : (m3dAbs(a.y) == m ? 1 : 2);
        sizeAlong[k] = b.size[i];
    }
    EXPECT_NEAR(sizeAlong[0], 4.0f, 1e-5f);
    EXPECT_NEAR(sizeAlong[1], 2.0f, 1e-5f);
    EXPECT_NEAR(sizeAlong[2], 1.0f, 1e-5f);
    EXPECT_TRUE(AllInside(b, corners, 8));

    // A triple eigenvalue: world axes, sizes 2.
    const m3dV six[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The points spread equally in every direction, so the data favour no axes and the world axes
    // are expected.
    b.FitPoints(six, 6);
    EXPECT_TRUE(m3dV::IsNear(b.axis[0], m3dAXIS_X, 1e-6f) && m3dV::IsNear(b.axis[1], m3dAXIS_Y, 1e-6f));
    EXPECT_TRUE(BoxNear(b, {-1, -1, -1}, {2, 2, 2}, 1e-6f));

    // Points on one line and a flat square turned about y: tight along their spread.
    const m3dV line[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    b.FitPoints(line, 4);
    EXPECT_TRUE(AllInside(b, line, 4));
    // A zero volume alone would also fit a loose flat box, so the longest size is checked too:
    // from (0, 0, 0) to (3, 3, 3) is sqrt(27).
    EXPECT_NEAR(b.size[0] * b.size[1] * b.size[2], 0.0f, 1e-4f);
    EXPECT_NEAR(m3dMax(b.size[0], m3dMax(b.size[1], b.size[2])), std::sqrt(27.0f), 1e-4f);

    // Nothing to fit: unchanged.
    const m3dOBOX before = b;
    b.FitPoints(line, 0);
    // Comparing bytes covers the axes as well, which BoxNear would not.
    EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0);
}

TEST(m3dOBOX, FitPointsHoldsRandomTurnedClouds)
{
    m3dRAND rnd;
    rnd.state = 99;
    for (int n = 0; n < 60; ++n) {
        m3dQUAT q;
        q.SetAxisAngleDeg(rnd.NextFloatRange(0, 180),
                          m3dV{rnd.NextFloatSym(1), rnd.NextFloatSym(1), rnd.NextFloatSym(1)}.NormalizeOrUp());
        m3dMATR M;
        q.ToMatrix(M);
        const m3dV ext = {rnd.NextFloatRange(0.1f, 8), rnd.NextFloatRange(0.1f, 8), rnd.NextFloatRange(0.1f, 8)};
        const m3dV at = {rnd.NextFloatSym(50), rnd.NextFloatSym(50), rnd.NextFloatSym(50)};
        m3dV pts[200];
        // At least 3 points are used, and even a draw of 197 would just fill the 200 places.
        const int count = 3 + rnd.NextIndex(197);
        for (int i = 0; i < count; ++i) {
            m3dV local = {rnd.NextFloatSym(ext.x), rnd.NextFloatSym(ext.y), rnd.NextFloatSym(ext.z)};
            // The cloud is turned first and moved afterwards, so its spread follows the turned
            // axes around the point at.
            M.RotateVectorTo(local, pts[i]);
            pts[i] += at;
        }
        m3dOBOX b;
        b.FitPoints(pts, count);
        // Unit, perpendicular, right-handed axes around every point.
        EXPECT_NEAR(m3dV::Dot(m3dV::Cross(b.axis[0], b.axis[1]), b.axis[2]), 1.0f, 1e-5f) << n;
        // The product above hardly notices a small tilt: 0.004 radians changes it by only about
        // 8e-6, within its tolerance, but makes this dot product 0.004.
        EXPECT_NEAR(m3dV::Dot(b.axis[0], b.axis[1]), 0.0f, 1e-5f) << n;
        EXPECT_TRUE(AllInside(b, pts, count)) << n;
    }
}
