#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"

#include <gtest/gtest.h>

#include <cmath>

static m3dV Row(const m3dMATR& M, int r) { return {M.m[r][0], M.m[r][1], M.m[r][2]}; }

// Rows 0-2 unit length, perpendicular and right-handed; column 3 (0,0,0,1).
static void ExpectFrame(const m3dMATR& M)
{
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(Row(M, r).Length(), 1.0f, 1e-5f) << "row " << r;
    EXPECT_NEAR(m3dV::Dot(Row(M, 0), Row(M, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(m3dV::Dot(Row(M, 1), Row(M, 2)), 0.0f, 1e-5f);
    EXPECT_TRUE(m3dV::IsNear(m3dV::Cross(Row(M, 0), Row(M, 1)), Row(M, 2), 1e-5f));
    EXPECT_EQ(M.m[0][3], 0.0f);
    EXPECT_EQ(M.m[1][3], 0.0f);
    EXPECT_EQ(M.m[2][3], 0.0f);
    EXPECT_EQ(M.m[3][3], 1.0f);
}

TEST(m3dMATR, SetAxesRebuildsOneMissingAxis)
{
    const m3dV p = {1, 2, 3}, x = m3dAXIS_X, y = m3dAXIS_Y, z = m3dAXIS_Z;
    m3dMATR M;
    M.SetAxes(p, &x, &y, nullptr);
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), z, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));
    M.SetAxes(p, nullptr, &y, &z);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 0), x, 1e-7f));
    M.SetAxes(p, &x, nullptr, &z);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), y, 1e-7f));

    // Given axes are taken as they stand, scaled or not.
    const m3dV x2 = {2, 0, 0};
    M.SetAxes(p, &x2, &y, nullptr);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), {0, 0, 2}, 1e-7f));

    // Two missing axes stay zero instead of reading through a null.
    M.SetAxes(p, &x, nullptr, nullptr);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), m3dVZero, 0.5f) && Row(M, 1).LengthSq() == 0.0f);
    EXPECT_EQ(Row(M, 2).LengthSq(), 0.0f);
}

TEST(m3dMATR, FramesFromOneDirection)
{
    const m3dV p = {4, 5, 6};
    const float s60 = std::sqrt(3.0f) / 2.0f;
    // The reference axis switches to unit x only beyond 60 degrees of y.
    struct {
        m3dV dir;
        m3dV second;   // the reference made perpendicular to the direction
    } cases[] = {
        {{0, 0.9f, 0.1f}, {1, 0, 0}}, {{s60, 0.5f, 0}, {-0.5f, s60, 0}},
        {{0, 0, 1}, {0, 1, 0}},       {{0, -3, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}},   // too short: the direction becomes unit y
    };
    for (const auto& c : cases) {
        m3dV d = c.dir;
        d.NormalizeOrUp();
        m3dMATR M;
        M.SetDirUp(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 2), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), c.second, 1e-6f)) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
        EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));

        M.BuildBasis(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 0), c.second, 1e-6f));

        M.SetDirAsX(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 0), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), c.second, 1e-6f));
    }
}

TEST(m3dMATR, HeadingAndLookDirection)
{
    const m3dV p = {1, 0, -1};
    m3dMATR M;
    M.SetHeadingDir(p, {0, 5, 0});
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), m3dAXIS_X, 1e-7f));
    M.SetHeadingDir(p, {3, 7, 4});
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), m3dAXIS_Y, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), {0.6f, 0, 0.8f}, 1e-6f));

    // Looking along -x with y up: the side axis is up x forward.
    M.SetLookDir(p, {-1, 0, 0}, m3dAXIS_Y);
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 0), {0, 0, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));

    m3dMATR R;
    M.m[0][0] = 9.0f;   // a spoiled x row comes back from y and z
    M.RebuildXAxisTo(R);
    ExpectFrame(R);
    EXPECT_TRUE(m3dV::IsNear(Row(R, 0), {0, 0, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(R, 3), p, 1e-7f));
}

static bool IsIdentityWithin(const m3dMATR& M, float eps)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(M.m[r][c] - (r == c ? 1.0f : 0.0f)) > eps)
                return false;
    return true;
}

TEST(m3dMATR, ViewMatricesUndoTheirPlacements)
{
    const m3dV eye = {3, -2, 5};
    m3dV fwd = {1, -0.5f, 2};
    fwd.NormalizeOrUp();
    const m3dV up = m3dV::Cross(fwd, m3dV::Cross(m3dAXIS_Y, fwd)).NormalizeOrUp();
    m3dV side = m3dV::Cross(m3dAXIS_Y, fwd);
    side.NormalizeOrUp();
    const m3dV lookY = m3dV::Cross(fwd, side);
    // The triangle (1,2,3), (4,2,3), (1,2,7): x along its first edge, y its
    // normal (facing down), z = x x y.
    const m3dV tx = {1, 0, 0}, ty = {0, -1, 0}, tz = {0, 0, -1};
    struct {
        const char* name;
        m3dMATR view, placement;
    } cases[4];
    cases[0].name = "dir z";
    cases[0].view.SetViewDirZ(eye, fwd);
    cases[0].placement.SetDirUp(eye, fwd);   // the same frame: z along the direction, y from unit y
    cases[1].name = "dir up";
    cases[1].view.SetViewDirUp(eye, fwd, up);
    cases[1].placement.SetLookDir(eye, fwd, up);
    cases[2].name = "look at";
    cases[2].view.SetLookAtView(eye, eye + fwd * 4.0f, m3dAXIS_Y);
    cases[2].placement.SetAxes(eye, &side, &lookY, &fwd);
    cases[3].name = "triangle";
    cases[3].view.SetViewFromTriangle({1, 2, 3}, {4, 2, 3}, {1, 2, 7});
    cases[3].placement.SetAxes({1, 2, 3}, &tx, &ty, &tz);
    for (auto& c : cases) {
        ExpectFrame(c.placement);
        m3dMATR prod;
        m3dMATR::Mul(c.view, c.placement, prod);
        EXPECT_TRUE(IsIdentityWithin(prod, 1e-5f)) << c.name;
        m3dMATR::Mul(c.placement, c.view, prod);
        EXPECT_TRUE(IsIdentityWithin(prod, 1e-5f)) << c.name;
    }
    // The direction becomes the view's depth.
    m3dV p;
    cases[0].view.TransformPointTo(eye + fwd * 2.0f, p);
    EXPECT_TRUE(m3dV::IsNear(p, {0, 0, 2}, 1e-5f));

    // A vertical direction takes unit x as reference; SetViewDirY puts the
    // direction in y and the reference in z.
    m3dMATR V, P;
    V.SetViewDirZ(eye, {0, -1, 0});
    EXPECT_NEAR(V.m[0][1], 1.0f, 1e-6f);   // the y axis (column 1) is unit x
    V.SetViewDirY(eye, {0, 0, 2});
    EXPECT_NEAR(V.m[2][1], 1.0f, 1e-6f);
    EXPECT_NEAR(V.m[1][2], 1.0f, 1e-6f);
    const m3dV x = m3dAXIS_X, z = m3dAXIS_Z;
    V.SetViewAxes(eye, &x, nullptr, &z);
    P.SetAxes(eye, &x, nullptr, &z);
    m3dMATR prod;
    m3dMATR::Mul(V, P, prod);
    EXPECT_TRUE(IsIdentityWithin(prod, 1e-6f));
}

// p (w = 1) through a projection: x, y, z divided by w.
static m3dV Project(const m3dMATR& M, const m3dV& p)
{
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = p.x * M.m[0][c] + p.y * M.m[1][c] + p.z * M.m[2][c] + M.m[3][c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST(m3dMATR, ProjectionsMapTheirVolumeOntoTheUnitDepthRange)
{
    const float n = 0.5f, f = 100.0f;
    m3dMATR P;
    // Perspective: the near rectangle's corner to (1, 1, 0), the far plane to depth 1.
    P.SetPerspective(2, 1, n, f);
    EXPECT_TRUE(m3dV::IsNear(Project(P, {1, 0.5f, n}), {1, 1, 0}, 1e-5f));
    EXPECT_NEAR(Project(P, {0, 0, f}).z, 1.0f, 1e-5f);
    // Off centre, the volume's edges map to -1 and 1.
    P.SetPerspectiveOffCenter(-1, 3, -2, 1, n, f);
    EXPECT_TRUE(m3dV::IsNear(Project(P, {-1, -2, n}), {-1, -1, 0}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(Project(P, {3 * f / n, 1 * f / n, f}), {1, 1, 1}, 1e-4f));

    // The field of view is in radians: 90 degrees is pi / 2, so the edge
    // of the view at depth d sits at height d. Degrees would be far off.
    P.SetPerspectiveFov(1.5707964f, 2.0f, n, f);
    EXPECT_TRUE(m3dV::IsNear(Project(P, {20, 10, 10}), {1, 1, Project(P, {0, 0, 10}).z}, 1e-5f));
    EXPECT_NEAR(P.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(P.m[0][0], 0.5f, 1e-6f);
    m3dMATR byDegrees;
    byDegrees.SetPerspectiveFov(90.0f, 2.0f, n, f);
    EXPECT_GT(std::fabs(byDegrees.m[1][1] - 1.0f), 0.1f);
    EXPECT_NEAR(Project(P, {0, 0, n}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Project(P, {0, 0, f}).z, 1.0f, 1e-5f);

    P.SetOrtho(4, 2, n, f);
    EXPECT_TRUE(m3dV::IsNear(Project(P, {2, -1, n}), {1, -1, 0}, 1e-6f));
    EXPECT_NEAR(Project(P, {0, 0, f}).z, 1.0f, 1e-6f);
    P.SetOrthoOffCenter(1, 5, -3, -1, n, f);
    EXPECT_TRUE(m3dV::IsNear(Project(P, {1, -1, n}), {-1, 1, 0}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(Project(P, {5, -3, f}), {1, -1, 1}, 1e-5f));
}

TEST(m3dMATR, RotationsFromDirections)
{
    struct {
        m3dV from, to;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {-2, 0.5f, 1}},
        {{0, 0, 5}, {0, 0.1f, 1}},
    };
    for (const auto& c : cases) {
        m3dMATR R;
        R.SetRotationFromTo(c.from, c.to);
        ExpectFrame(R);
        m3dV a = c.from, b = c.to, turned;
        a.NormalizeOrUp();
        b.NormalizeOrUp();
        R.RotateVectorTo(a, turned);
        EXPECT_TRUE(m3dV::IsNear(turned, b, 1e-5f));

        // About a pivot: the pivot stays, other points turn about it.
        const m3dV pivot = {4, -1, 2};
        R.SetRotationFromToAround(pivot, c.from, c.to);
        m3dV p;
        R.TransformPointTo(pivot, p);
        EXPECT_TRUE(m3dV::IsNear(p, pivot, 1e-5f));
        R.TransformPointTo(pivot + a, p);
        EXPECT_TRUE(m3dV::IsNear(p, pivot + b, 1e-5f));
    }
    // Opposite and parallel directions have no axis: the identity.
    m3dMATR R;
    R.SetRotationFromTo({0, 0, 1}, {0, 0, -3});
    EXPECT_TRUE(IsIdentityWithin(R, 0.0f));
    R.SetRotationFromTo({2, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(IsIdentityWithin(R, 0.0f));
    R.SetRotationAboutNormal({1, 0, 0}, {2, 0, 0}, 45);
    EXPECT_TRUE(IsIdentityWithin(R, 0.0f));

    // 90 degrees about x x y = z carries x to y.
    R.SetRotationAboutNormal({3, 0, 0}, {0, 2, 0}, 90);
    m3dV p;
    R.RotateVectorTo(m3dAXIS_X, p);
    EXPECT_TRUE(m3dV::IsNear(p, m3dAXIS_Y, 1e-6f));
    R.SetRotationAround({1, 1, 0}, m3dAXIS_Z, 90);
    R.TransformPointTo({2, 1, 0}, p);
    EXPECT_TRUE(m3dV::IsNear(p, {1, 2, 0}, 1e-6f));
}

TEST(m3dMATR, TriangleMapping)
{
    const m3dV a[3] = {{1, 0, 0}, {3, 1, 0}, {1, 2, 2}};
    m3dMATR M;
    ASSERT_EQ(M.SetTriangleMappingPoints(a, a), 1);
    EXPECT_TRUE(IsIdentityWithin(M, 1e-5f));

    // Doubled within its plane about the first point: the normal axis
    // doubles too, so the map is a uniform scale by 2.
    m3dV doubled[3];
    for (int i = 0; i < 3; ++i)
        doubled[i] = a[0] + (a[i] - a[0]) * 2.0f;
    ASSERT_EQ(M.SetTriangleMappingPoints(a, doubled), 1);
    m3dV n, p;
    m3dTriNormal(a[0], a[1], a[2], n);
    M.RotateVectorTo(n, p);
    EXPECT_TRUE(m3dV::IsNear(p, n * 2.0f, 1e-4f));
    for (int i = 0; i < 3; ++i) {
        M.TransformPointTo(a[i], p);
        EXPECT_TRUE(m3dV::IsNear(p, doubled[i], 1e-4f));
    }

    // Onto a turned, moved and stretched triangle: the corners land.
    const m3dV b[3] = {{0, 5, 0}, {0, 5, 3}, {-2, 6, 1}};
    ASSERT_EQ(M.SetTriangleMappingPoints(a, b), 1);
    for (int i = 0; i < 3; ++i) {
        M.TransformPointTo(a[i], p);
        EXPECT_TRUE(m3dV::IsNear(p, b[i], 1e-4f)) << i;
    }

    // Degenerate triangles on either side leave the matrix alone.
    const m3dV line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    M.SetIdentity();
    EXPECT_EQ(M.SetTriangleMappingPoints(line, b), 0);
    EXPECT_EQ(M.SetTriangleMappingPoints(a, line), 0);
    EXPECT_TRUE(IsIdentityWithin(M, 0.0f));
}

TEST(m3dMATR_D, InvertTransposeAndProduct)
{
    m3dMATR_D a = {{{2, 0.5, 0, 0}, {1, 3, -1, 0}, {0, 2, 4, 0}, {5, -6, 7, 1}}};
    m3dMATR_D inv, prod;
    ASSERT_EQ(a.Invert(inv), 1);
    m3dMATR_D::Mul(a, inv, prod);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(prod.m[r][c], r == c ? 1.0 : 0.0, 1e-12);
    // In place, and the product through a temporary when out is an operand.
    m3dMATR_D b = a;
    ASSERT_EQ(b.Invert(b), 1);
    m3dMATR_D::Mul(b, a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(b.m[r][c], r == c ? 1.0 : 0.0, 1e-12);

    m3dMATR_D t = a;
    t.Transpose();
    EXPECT_EQ(t.m[3][0], 0.0);
    EXPECT_EQ(t.m[0][3], 5.0);

    // Singular (two equal rows): 0 and out untouched.
    m3dMATR_D s = a;
    for (int c = 0; c < 4; ++c)
        s.m[2][c] = s.m[1][c];
    m3dMATR_D out;
    out.SetIdentity();
    EXPECT_EQ(s.Invert(out), 0);
    EXPECT_EQ(out.m[0][0], 1.0);
    EXPECT_EQ(out.m[3][0], 0.0);

    double x = 1.5, y = -2.0;
    m3dSwapDouble(x, y);
    EXPECT_EQ(x, -2.0);
    EXPECT_EQ(y, 1.5);
}
