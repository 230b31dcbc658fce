/*
 * Checks rotations, scales, inverses, products and 2D mappings against hand-worked numbers,
 * against a second route to the same result, or by a round trip back to the input. Points are row
 * vectors throughout: the position sits in row 3 of a 4x4 matrix and row 2 of a 3x3 one, and the
 * left factor of a product acts first. An integer mode tells a step how to combine: 1 works along
 * the matrix's own axes, 2 in world space, and the effect of other values differs by method.
 * Expected failures are checked for an untouched output as well as for the return value. The one
 * piece of shared state is m3dIdentity3, which its test spoils and then resets.
 */
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_scaled_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Compares all 16 elements by absolute difference, so column 3 and the position count as much as
// the axes. With eps 0 the elements must compare equal, which the tests use to show that nothing
// was written.
static bool MatrixNear(const m3dMATR& a, const m3dMATR& b, float eps)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > eps)
                return false;
    return true;
}

// The first check fixes the direction of turn without the matrix: 90 degrees about z takes x to y.
// The second compares two routes for an axis and point with no symmetry, where a swapped sign or a
// transposed matrix would show.
TEST(m3dQUAT, RotateAgreesWithToMatrix3)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(90.0f, {0, 0, 1});
    m3dV out;
    q.Rotate({1, 0, 0}, out);
    EXPECT_TRUE(m3dV::IsNear(out, {0, 1, 0}, 1e-6f));

    q.SetAxisAngleDeg(37.0f, m3dV{1, 2, -1}.NormalizeOrUp());
    m3dMATR M;
    q.ToMatrix(M);
    // byMatrix starts as a copy because TransformPoint works in place, while Rotate writes to a
    // separate result. TransformPoint also adds row 3, so the two agree only if ToMatrix leaves
    // the position at zero.
    m3dV v = {0.3f, -2.0f, 5.0f}, byQuat, byMatrix = v;
    q.Rotate(v, byQuat);
    M.TransformPoint(byMatrix);
    EXPECT_TRUE(m3dV::IsNear(byQuat, byMatrix, 1e-5f));
}

// The trace of a rotation is 1 + 2 cos(angle): about 2.73 at 30 degrees and -1 at 180. At 180
// degrees w is 0, so the quaternion has to be found from the diagonal instead of by dividing by w.
TEST(m3dQUAT, SetFromMatrixRecoversRotationThroughBothBranches)
{
    // 30 degrees takes the trace branch, 180 degrees the diagonal one.
    for (float angle : {30.0f, 180.0f}) {
        m3dQUAT q, back;
        q.SetAxisAngleDeg(angle, m3dV{0, 1, 1}.NormalizeOrUp());
        m3dMATR M;
        q.ToMatrix(M);
        // Mode 1 stretches the three axis rows by different factors. SetFromMatrix must divide
        // these lengths out, or the recovered quaternion would be bent towards the longer axes.
        M.Scale(2.0f, 3.0f, 0.5f, 1);
        back.SetFromMatrix(M);
        // q and -q are the same rotation.
        float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
        // The sign comes from the dot product of all four components, not from w alone, because w
        // is practically 0 in the 180 degree case and its sign would be rounding noise.
        m3dQUAT s = {back.w * sign, back.x * sign, back.y * sign, back.z * sign};
        EXPECT_TRUE(m3dQUAT::IsNear(s, q, 1e-5f)) << angle;
    }
}

// The plain inverse of (2, 0, 0, 0) would be (0.5, 0, 0, 0). The expected (1, 0, 0, 0) shows that
// Invert returns the inverse rotation at unit length.
TEST(m3dQUAT, InvertNormalisesAndKeepsZero)
{
    m3dQUAT q = {2, 0, 0, 0};
    q.Invert();
    EXPECT_TRUE(m3dQUAT::IsNear(q, {1, 0, 0, 0}, 1e-7f));
    // A zero quaternion has no length to divide by, so it must stay zero and not turn into NaN.
    m3dQUAT z = {0, 0, 0, 0};
    z.Invert();
    EXPECT_EQ(z.w, 0.0f);
    EXPECT_EQ(z.x, 0.0f);
}

// The steps build on one matrix, so their order matters: each expected position includes the moves
// before it.
TEST(m3dMATR, ModesOfTranslateAndScale)
{
    m3dMATR M;
    M.SetRotationZDeg(90.0f);
    // After the 90 degree turn row 0 is (0, 1, 0), and mode 1 adds 1 times that row to the
    // position.
    M.Translate(1, 0, 0, 1);   // along the matrix's x axis, which is world +y
    EXPECT_NEAR(M.m[3][0], 0.0f, 1e-6f);
    EXPECT_NEAR(M.m[3][1], 1.0f, 1e-6f);
    M.Translate(1, 0, 0, 2);   // along world x
    EXPECT_NEAR(M.m[3][0], 1.0f, 1e-6f);
    // Mode 3 is neither local nor world; both calls must leave the matrix exactly as it was, hence
    // the tolerance of 0.
    m3dMATR before = M;
    M.Translate(5, 5, 5, 3);
    M.Scale(5, 5, 5, 3);
    EXPECT_TRUE(MatrixNear(M, before, 0.0f));

    // The position is (1, 1, 0) at this point. Mode 1 lengthens the axes only, so y stays 1; mode
    // 2 also doubles the position, so y becomes 2.
    M.Scale(2, 2, 2, 1);
    EXPECT_NEAR(M.m[3][1], 1.0f, 1e-6f);   // position untouched in mode 1
    M.Scale(2, 2, 2, 2);
    EXPECT_NEAR(M.m[3][1], 2.0f, 1e-6f);   // and scaled in mode 2
}

TEST(m3dMATR, GetScaleSignsOnlyMirroredMatrices)
{
    m3dMATR M;
    M.SetScaling(2, 3, 4);
    float sx, sy, sz;
    M.GetScale(sx, sy, sz);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, 3);
    EXPECT_FLOAT_EQ(sz, 4);

    // The row lengths are again 2, 3 and 4, so lengths alone cannot tell this matrix from the one
    // before. The minus on y has to come from the mirroring: the determinant is -24 instead of 24.
    M.SetScaling(2, -3, 4);
    M.GetScale(sx, sy, sz);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, -3);
    EXPECT_FLOAT_EQ(sz, 4);
}

// Goes from transform to matrix, back to a transform and to a second matrix. The matrices are
// compared in each case, the transforms themselves only where the split into rotation and scale is
// comparable.
TEST(m3dSCALED_TRANSFORM, MatrixRoundTripKeepsPositionRotationAndScale)
{
    struct {
        float angle;
        m3dV axis, scale;
    } cases[] = {
        {0.0f, {0, 1, 0}, {1, 1, 1}}, {40.0f, {1, 2, 3}, {2, 0.5f, 3}}, {170.0f, {0, 0, 1}, {1, -2, 1}},   // mirrored
    };
    for (const auto& c : cases) {
        m3dSCALED_TRANSFORM t;
        t.position = {1, -2, 3};
        // The axis is copied first because NormalizeOrUp changes the vector it is called on, and c
        // is const.
        t.rotation.SetAxisAngleDeg(c.angle, m3dV(c.axis).NormalizeOrUp());
        t.scale = c.scale;
        m3dMATR M, M2;
        t.ToMatrix(M);
        // The matrix maps points as the transform does.
        m3dV p = {0.5f, 1.5f, -2.0f}, byT, byM = p;
        t.TransformPoint(p, byT);
        M.TransformPoint(byM);
        EXPECT_TRUE(m3dV::IsNear(byT, byM, 1e-4f));

        m3dSCALED_TRANSFORM back;
        back.SetFromMatrix(M);
        back.ToMatrix(M2);
        EXPECT_TRUE(MatrixNear(M, M2, 1e-4f)) << c.angle;
        // A mirrored matrix splits into rotation and scale in more than one way: scale (1, -2, 1)
        // equals scale (-1, 2, 1) followed by a half turn about z. So that case is judged by its
        // matrix alone.
        if (c.scale.y > 0) {
            // The sign of w is enough here, unlike at 180 degrees: the two cases that arrive have
            // angles 0 and 40, where w is 1 and about 0.94.
            float sign = back.rotation.w * t.rotation.w < 0 ? -1.0f : 1.0f;
            back.rotation = {back.rotation.w * sign, back.rotation.x * sign, back.rotation.y * sign,
                             back.rotation.z * sign};
            EXPECT_TRUE(m3dSCALED_TRANSFORM::IsNear(back, t, 1e-4f)) << c.angle;
        }
    }
}

// The scale is uniform on purpose. The inverse of scale, rotate, move has to rotate before it
// scales, and with unequal factors that cannot in general be written as scale first, then rotate.
// With one factor the order does not matter, and 2.5 is undone by 0.4.
TEST(m3dSCALED_TRANSFORM, InverseUndoesUniformScale)
{
    m3dSCALED_TRANSFORM t;
    t.position = {4, 5, -6};
    t.rotation.SetAxisAngleDeg(65.0f, m3dV{1, 1, 0}.NormalizeOrUp());
    t.scale = {2.5f, 2.5f, 2.5f};
    m3dSCALED_TRANSFORM inv = t;
    inv.Invert();
    m3dV p = {1, 2, 3}, q;
    t.TransformPoint(p, q);
    // The one-argument form overwrites q, which held the transformed point, so q should now be p
    // again.
    inv.TransformPoint(q);
    EXPECT_TRUE(m3dV::IsNear(q, p, 1e-4f));

    m3dSCALED_TRANSFORM id;
    id.SetIdentity();
    id.TransformPoint(p, q);
    EXPECT_TRUE(m3dV::IsNear(q, p, 0.0f + 1e-7f));
}

// Spoils an off-diagonal element of the shared matrix so that the reset has something to repair.
// The reset also leaves the identity intact for whatever runs later in the process.
TEST(m3dMATR3, ProcessIdentity)
{
    m3dIdentity3.m[0][1] = 7.0f;
    EXPECT_TRUE(m3dResetIdentity3());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m3dIdentity3.m[r][c], r == c ? 1.0f : 0.0f);
}

// Fills a matrix row by row, treating its storage as one run of 16 floats. The list has to hold
// exactly 16 values, as the loop does not count them.
static m3dMATR MatrixOf(std::initializer_list<float> values)
{
    m3dMATR M;
    float* p = &M.m[0][0];
    for (float v : values)
        *p++ = v;
    return M;
}

// Covers a placed and scaled matrix, one with a very small determinant, and two that use the
// fourth column, so an inverse that assumed (0, 0, 0, 1) there would fail.
TEST(m3dMATR, InvertUndoesTheProduct)
{
    m3dMATR placed;
    placed.SetRotationYDeg(35.0f);
    placed.Scale(2.0f, 0.5f, 3.0f, 1);
    placed.Translate(4, -5, 6, 2);
    m3dMATR tiny;   // determinant 1e-12, just above the singular limit
    tiny.SetScaling(1e-4f, 1e-4f, 1e-4f);
    const m3dMATR cases[] = {
        placed,
        tiny,
        // A projection-like matrix: the fourth column is used.
        MatrixOf({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.1f, 0}),
        MatrixOf({2, 1, 0, 3, -1, 4, 2, 0, 0.5f, 0, 1, -2, 1, 1, 1, 1}),
    };
    m3dMATR id;
    id.SetIdentity();
    for (const m3dMATR& M : cases) {
        m3dMATR inv, product;
        ASSERT_EQ(M.Invert(inv), 1);
        // Both orders are checked, since matrix products depend on order. For tiny the inverse
        // holds factors of 1e4, and 1e-4 * 1e4 must still come out as 1 within 1e-5.
        m3dMATR::Mul(M, inv, product);
        EXPECT_TRUE(MatrixNear(product, id, 1e-5f)) << M.m[0][0];
        m3dMATR::Mul(inv, M, product);
        EXPECT_TRUE(MatrixNear(product, id, 1e-5f)) << M.m[0][0];
        // The result may be written over the matrix itself.
        m3dMATR self = M;
        // Writing over the source must give the very same numbers as writing elsewhere, so the
        // tolerance is 0. An inverse that stored elements before it had read them all would
        // differ.
        ASSERT_EQ(self.Invert(self), 1);
        EXPECT_TRUE(MatrixNear(self, inv, 0.0f));
    }
    m3dMATR inv;
    ASSERT_EQ(id.Invert(inv), 1);
    EXPECT_TRUE(MatrixNear(inv, id, 0.0f));
}

TEST(m3dMATR, InvertOfASingularMatrixLeavesTheResultAlone)
{
    // Three ways to be refused: flat has a zero scale, small is regular but below the determinant
    // limit, and twin has a second row that is twice its first.
    m3dMATR flat, small, twin;
    flat.SetScaling(1, 0, 1);
    small.SetScaling(1e-5f, 1e-5f, 1e-5f);   // determinant 1e-15
    twin = MatrixOf({1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 0, 0, 5, 5, 5, 1});
    for (const m3dMATR& M : {flat, small, twin}) {
        // Filled with sevens, so that a partial write before the refusal would be seen.
        m3dMATR out = MatrixOf({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        m3dMATR before = out;
        EXPECT_EQ(M.Invert(out), 0);
        EXPECT_TRUE(MatrixNear(out, before, 0.0f));
    }
}

// Builds a matrix from angles and scales and reads both back. The angles read back equal the ones
// put in except at y = 90 or -90, where x and z turn about the same line and only their
// combination survives.
TEST(m3dMATR, EulerAnglesAndScalesComeBack)
{
    // At y = 90 the survivor is z - x, so (10, 90, 30) reads back as (0, 90, 20). At y = -90 it is
    // z + x, so (-40, -90, 10) becomes (0, -90, -30). The returned x is 0 in both.
    struct {
        float ax, ay, az, sx, sy, sz;
        int status;
        float bx, by, bz;   // the angles read back
    } cases[] = {
        {10, 20, 30, 1, 1, 1, 1, 10, 20, 30},
        {-75, 40, 160, 2, 0.5f, 3, 1, -75, 40, 160},
        {0, 90, 30, 1, 1, 1, 1, 0, 90, 30},
        {10, 90, 30, 1, 1, 1, 1, 0, 90, 20},   // at y 90 the x turn goes to z
        {-40, -90, 10, 1, 1, 1, 1, 0, -90, -30},
        {5, 6, 7, 1, 0.004f, 1, 0, 5, 6, 7},   // degenerate scale: built all the same
    };
    for (const auto& c : cases) {
        m3dMATR M;
        // The status is 0 for the y scale of 0.004 and 1 for the other rows, yet the checks below
        // run for both: a status of 0 does not mean that the matrix was left unbuilt.
        EXPECT_EQ(M.SetPosEulerScale(1, 2, 3, c.ax, c.ay, c.az, c.sx, c.sy, c.sz), c.status) << c.ax;
        EXPECT_EQ(M.m[3][0], 1.0f);
        EXPECT_EQ(M.m[3][2], 3.0f);
        float ax, ay, az, sx, sy, sz;
        M.GetEulerDegUnscaled(ax, ay, az);
        EXPECT_NEAR(ax, c.bx, 2e-3f) << c.ax << " " << c.ay << " " << c.az;
        EXPECT_NEAR(ay, c.by, 2e-3f) << c.ax << " " << c.ay << " " << c.az;
        EXPECT_NEAR(az, c.bz, 2e-3f) << c.ax << " " << c.ay << " " << c.az;
        M.GetScale(sx, sy, sz);
        EXPECT_NEAR(sx, c.sx, 1e-5f);
        EXPECT_NEAR(sy, c.sy, 1e-5f);
        EXPECT_NEAR(sz, c.sz, 1e-5f);
        // GetEulerDeg is asked only where the three scales are 1. The scaled rows of the table go
        // through GetEulerDegUnscaled alone.
        if (c.sx == 1 && c.sy == 1 && c.sz == 1) {
            M.GetEulerDeg(ax, ay, az);
            EXPECT_NEAR(ax, c.bx, 2e-3f);
        }
    }
}

// Compares the rebuilt matrix and not the angles, since a mirrored matrix can be described by more
// than one set of angles and signed scales. What counts is that the angles and scales read back
// belong together.
TEST(m3dMATR, MirroredMatrixRebuildsFromItsAnglesAndScales)
{
    m3dMATR M, back;
    M.SetPosEulerScale(4, 5, 6, 25, -35, 110, 1.5f, -2, 0.75f);
    ASSERT_FALSE(M.IsRightHanded());
    float ax, ay, az, sx, sy, sz;
    M.GetEulerDegUnscaled(ax, ay, az);
    M.GetScale(sx, sy, sz);
    back.SetPosEulerScale(4, 5, 6, ax, ay, az, sx, sy, sz);
    // The last tolerance is for row 3. The position is handed over unchanged, so it has to match
    // exactly while the axes may round.
    EXPECT_TRUE(back.IsEqual(M, 1e-5f, 0.0f));
    float x;
    // The single-axis getter must agree with GetScale to the bit, sign included.
    M.GetScaleX(x);
    EXPECT_EQ(x, sx);
}

TEST(m3dMATR, EulerSetterAndRotateModes)
{
    // SetEulerDeg turns about z first, then y, then x.
    m3dMATR rx, ry, rz, t, want, M;
    rx.SetRotationXDeg(20);
    ry.SetRotationYDeg(-50);
    rz.SetRotationZDeg(70);
    // With row vectors the leftmost factor acts first, so rz * ry * rx is the turn about z, then
    // y, then x.
    m3dMATR::Mul(rz, ry, t);
    m3dMATR::Mul(t, rx, want);
    M.SetEulerDeg(20, -50, 70);
    EXPECT_TRUE(M.IsEqual(want, 1e-6f, 0.0f));

    // Modes 1 and 3 turn the axes and keep the position. Mode 2 also swings the position about the
    // world origin, taking (5, 0, 0) to (0, 5, 0).
    struct {
        int mode;
        m3dV position;   // where (1, 0, 0) placed at (5, 0, 0) ends up
    } modes[] = {{1, {5, 0, 0}}, {3, {5, 0, 0}}, {2, {0, 5, 0}}};
    for (const auto& c : modes) {
        m3dMATR P;
        P.SetTranslation(5, 0, 0);
        P.RotateZDeg(90, c.mode);
        EXPECT_TRUE(m3dV::IsNear({P.m[3][0], P.m[3][1], P.m[3][2]}, c.position, 1e-5f)) << c.mode;
        EXPECT_NEAR(P.m[0][1], 1.0f, 1e-6f) << c.mode;   // the x axis turned to y either way
    }
    m3dMATR P;
    P.SetTranslation(5, 0, 0);
    // Mode 0 drops the earlier content, so the translation of 5 is gone afterwards.
    P.RotateXDeg(45, 0);   // replaces
    EXPECT_EQ(P.m[3][0], 0.0f);
}

// The x axis keeps its direction and is merely brought to unit length; y and z are fitted to it.
TEST(m3dMATR, OrthonormalizeTable)
{
    // The second case leaves nothing of y once its part along x is removed, so another
    // perpendicular axis must be found. In the third, x has no direction at all and becomes unit
    // y.
    struct {
        const char* what;
        m3dV x, y, z;
        m3dV wantX;
    } cases[] = {
        {"skewed", {2, 0.1f, 0}, {0.3f, 1, 0.2f}, {0, 0, 5}, {1, 0.05f, 0}},
        {"y along x", {0, 0, 3}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}},
        {"zero x", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        // The sevens and the 9 in column 3 are there to be replaced by 0, 0, 0, 1.
        m3dMATR M = MatrixOf({c.x.x, c.x.y, c.x.z, 7, c.y.x, c.y.y, c.y.z, 7, c.z.x, c.z.y, c.z.z, 7, 1, 2, 3, 9});
        M.Orthonormalize();
        m3dMATR T, product;
        // An element of M times its transpose is the dot product of two rows of M, so the 3x3 part
        // is the identity exactly when the axes are perpendicular and of unit length.
        m3dMATR::TransposeTo(M, T);
        m3dMATR::Mul(M, T, product);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(product.m[r][col], r == col ? 1.0f : 0.0f, 1e-5f) << c.what << " " << r << col;
        // The product with the transpose is the identity for a mirrored frame too; the positive
        // determinant is what shows a right-handed one.
        EXPECT_GT(M.Determinant3(), 0.0f) << c.what;
        m3dV x = c.wantX;
        x.NormalizeOrUp();
        EXPECT_TRUE(m3dV::IsNear({M.m[0][0], M.m[0][1], M.m[0][2]}, x, 1e-5f)) << c.what;
        EXPECT_EQ(M.m[0][3], 0.0f);
        EXPECT_EQ(M.m[3][3], 1.0f);
        EXPECT_EQ(M.m[3][1], 2.0f) << c.what;   // the position stays
    }
}

TEST(m3dMATR, ProductsSumsAndTransposes)
{
    const m3dMATR a = MatrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const m3dMATR b = MatrixOf({2, 0, 1, 0, -1, 3, 0, 1, 0.5f, 0, 2, 0, 1, 1, 1, 1});
    // Row 0 of a * b worked by hand.
    const float row0[4] = {1 * 2 + 2 * -1 + 3 * 0.5f + 4 * 1, 0 + 6 + 0 + 4, 1 + 0 + 6 + 4, 0 + 2 + 0 + 4};
    m3dMATR ab;
    m3dMATR::Mul(a, b, ab);
    // Row 0 is (5.5, 10, 11, 6). These sums are exact in float, so plain equality can be asked
    // for.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(ab.m[0][c], row0[c]) << c;
    // Both forms, also written over either operand.
    using Fn = m3dMATR& (*)(const m3dMATR&, const m3dMATR&, m3dMATR&);
    for (Fn fn : {Fn(m3dMATR::Mul), Fn(m3dMATR::MulAliased)}) {
        // x and y are fresh copies in each round because the calls below write the product over
        // them. The returned reference is checked directly, which also proves that it refers to
        // the result.
        m3dMATR x = a, y = b, out;
        EXPECT_TRUE(fn(a, b, out).IsEqual(ab, 1e-5f, 1e-5f));
        EXPECT_TRUE(fn(x, b, x).IsEqual(ab, 1e-5f, 1e-5f));
        EXPECT_TRUE(fn(a, y, y).IsEqual(ab, 1e-5f, 1e-5f));
    }

    m3dMATR sum, diff, t;
    m3dMATR::Add(a, b, sum);
    // The sums are small multiples of one half, so taking b away again gives a without rounding.
    m3dMATR::Sub(sum, b, diff);
    EXPECT_TRUE(diff.IsEqual(a, 0.0f, 0.0f));
    // Row and column swap: a's 13 from row 3, column 0 arrives in row 0, column 3, and its 4 goes
    // the opposite way.
    m3dMATR::TransposeTo(a, t);
    EXPECT_EQ(t.m[0][3], 13.0f);
    EXPECT_EQ(t.m[3][0], 4.0f);
    t.Transpose();
    EXPECT_TRUE(t.IsEqual(a, 0.0f, 0.0f));

    // a * inverse(m) * m and inverse(m) * (m * a) give a back.
    m3dMATR m, out, back;
    m.SetPosEulerScale(1, -2, 3, 30, 40, 50, 2, 1, 0.5f);
    m3dMATR::MulInverse(a, m, out);
    m3dMATR::Mul(out, m, back);
    EXPECT_TRUE(back.IsEqual(a, 1e-4f, 1e-4f));
    m3dMATR::Mul(m, a, out);
    // out is both the right operand and the result, so InverseMul has to cope with being written
    // over its input.
    m3dMATR::InverseMul(m, out, out);
    EXPECT_TRUE(out.IsEqual(a, 1e-4f, 1e-4f));
}

TEST(m3dMATR, QueriesTable)
{
    // Each matrix differs from the identity in one respect, so a wrong answer points to one rule.
    // The bad values sit in row 3 and column 3, which IsFinite must therefore include.
    m3dMATR id, off, near, mirrored, stretched, slightly, nan, inf, scaled;
    id.SetIdentity();
    off = id;
    off.m[2][1] = 1e-6f;   // off by exactly the tolerance
    near = id;
    near.m[2][1] = 0.9e-6f;
    // Its rows have unit length, yet it counts as scaled: the mirroring is enough.
    mirrored.SetScaling(1, -1, 1);
    // The two matrices bracket the scale tolerance: 1.0002 is reported as scaled and 1.00005 is
    // not.
    stretched.SetScaling(1, 1.0002f, 1);
    slightly.SetScaling(1, 1.00005f, 1);
    nan = id;
    nan.m[3][1] = NAN;
    inf = id;
    inf.m[1][3] = -INFINITY;
    scaled.SetScaling(2, 4, 8);
    struct {
        const char* what;
        const m3dMATR& M;
        bool identity, isScaled, finite;
    } cases[] = {
        {"identity", id, true, false, true},         {"off by 1e-6", off, false, false, true},
        {"off by less", near, true, false, true},    {"mirrored", mirrored, false, true, true},
        {"stretched", stretched, false, true, true}, {"within the scale tolerance", slightly, false, false, true},
        {"NaN", nan, false, false, false},           {"infinity", inf, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.M.IsIdentity(), c.identity) << c.what;
        EXPECT_EQ(c.M.IsScaled(), c.isScaled) << c.what;
        EXPECT_EQ(c.M.IsFinite(), c.finite) << c.what;
    }

    // IsEqual: tolerance 0 only for identical matrices; a difference equal
    // to the tolerance passes; row 3 has its own tolerance.
    m3dMATR moved = id;
    // Differs from id in row 3 alone. It passes when the row 3 tolerance is 0.5, and fails at 0.25
    // although the other tolerance is a generous 1.
    moved.m[3][0] = 0.5f;
    EXPECT_TRUE(id.IsEqual(id, 0.0f, 0.0f));
    EXPECT_FALSE(id.IsEqual(off, 0.0f, 0.0f));
    EXPECT_TRUE(id.IsEqual(moved, 0.0f, 0.5f));
    EXPECT_FALSE(id.IsEqual(moved, 1.0f, 0.25f));
    // A NaN must count as different however wide the tolerance is.
    EXPECT_FALSE(id.IsEqual(nan, 1.0f, 1.0f));

    // The determinant is 2 * 4 * 8 * 1 = 64. The minor over rows and columns 1 to 3 leaves out the
    // 2 and gives 4 * 8 * 1 = 32.
    EXPECT_EQ(scaled.Determinant(), 64.0f);
    EXPECT_EQ(scaled.Minor3(1, 2, 3, 1, 2, 3), 32.0f);
    // Rows 0 and 2 both add up to 6 in absolute value. Signed sums would give 2 and -2, and
    // counting the fourth column would give 106.
    const m3dMATR rows = MatrixOf({1, -2, 3, 100, 0, 0, 0, 0, -4, 1, 1, 0, 50, 50, 50, 1});
    EXPECT_EQ(rows.MaxAbsRowSum(), 6.0f);   // column 3 and row 3 do not count
    m3dMATR zero = {};
    EXPECT_EQ(zero.MaxAbsRowSum(), 0.0f);
    // A matrix without an inverse gets this fixed number as its condition.
    EXPECT_EQ(zero.ConditionNumber(), 2000000.0f);
    EXPECT_EQ(id.ConditionNumber(), 1.0f);
    EXPECT_EQ(scaled.ConditionNumber(), 4.0f);   // 8 * 1/2
}

// Checks the array versions against the single-vector ones, first on records with a stride of 32
// bytes, then on packed vectors. The filler around the vectors shows whether more than x, y and z
// was written.
TEST(m3dMATR, TransformArraysReadAndWriteTwelveBytesPerRecord)
{
    struct RECORD {
        m3dV p;
        float extra[5];
    };
    static_assert(sizeof(RECORD) == 32);
    m3dMATR M;
    M.SetPosEulerScale(10, -20, 30, 15, 25, 35, 2, 3, 0.5f);
    M.m[0][3] = 99.0f;   // column 3 plays no part
    // An odd count leaves a remainder after blocks of 2, 4 or 8, so both a block loop and its tail
    // would be exercised.
    const int kCount = 13;
    RECORD src[kCount], dst[kCount];
    for (int i = 0; i < kCount; ++i) {
        src[i].p = {float(i), float(i * i) * 0.5f, -float(i)};
        for (float& e : src[i].extra)
            e = -1.0f;
        for (float& e : dst[i].extra)
            e = 7.0f;
        dst[i].p = {7, 7, 7};
    }
    struct {
        bool points;
        int count;
    } cases[] = {{true, kCount}, {false, kCount}, {true, 0}, {true, 1}};
    for (const auto& c : cases) {
        RECORD out[kCount];
        std::memcpy(out, dst, sizeof out);
        if (c.points)
            M.TransformPoints(c.count, &src[0].p, sizeof(RECORD), &out[0].p, sizeof(RECORD));
        else
            M.TransformVectors(c.count, &src[0].p, sizeof(RECORD), &out[0].p, sizeof(RECORD));
        // Runs over all records and not just the first c.count. Those past the count must still
        // hold the (7, 7, 7) they began with, so a count of 0 changes nothing.
        for (int i = 0; i < kCount; ++i) {
            m3dV want = dst[i].p;
            if (i < c.count) {
                want = src[i].p;
                c.points ? M.TransformPoint(want) : M.RotateVector(want);
            }
            EXPECT_TRUE(m3dV::IsNear(out[i].p, want, 1e-4f)) << c.points << " " << c.count << " " << i;
            for (float e : out[i].extra)
                EXPECT_EQ(e, 7.0f);
        }
    }
    // Packed vectors, apart and in place, in blocks and one by one; long
    // arrays take a path of their own.
    for (int count : {3, 4, 13, 100, 203}) {
        for (bool inPlace : {false, true}) {
            for (bool points : {true, false}) {
                // One element more than count serves as a guard. Both arrays start with the same
                // contents, so the guard check at the end works in place and apart alike.
                std::vector<m3dV> in(count + 1), out(count + 1), want(count);
                for (int i = 0; i <= count; ++i)
                    in[i] = out[i] = {float(i) - 4.0f, 0.25f * float(i), 3.0f - 0.5f * float(i)};
                // The wanted values are worked out before the array call, because in place that
                // call overwrites the input.
                for (int i = 0; i < count; ++i)
                    points ? M.TransformPointTo(in[i], want[i]) : M.RotateVectorTo(in[i], want[i]);
                m3dV* dst = inPlace ? in.data() : out.data();
                if (points)
                    M.TransformPoints(count, in.data(), sizeof(m3dV), dst, sizeof(m3dV));
                else
                    M.TransformVectors(count, in.data(), sizeof(m3dV), dst, sizeof(m3dV));
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(m3dV::IsNear(dst[i], want[i], 1e-4f)) << count << inPlace << points << " " << i;
                // The vector after the last is not touched.
                EXPECT_EQ(dst[count].x, float(count) - 4.0f);
            }
        }
    }
    m3dV v;
    // Unit z picks out row 2, and the position of (10, -20, 30) must not be added to a direction.
    M.RotateVectorTo({0, 0, 1}, v);
    EXPECT_TRUE(m3dV::IsNear(v, {M.m[2][0], M.m[2][1], M.m[2][2]}, 0.0f + 1e-7f));
}

namespace {

// The label is printed on failure, as the table-driven tests call this many times from the same
// lines.
void ExpectNear2(const m3dV2& got, const m3dV2& want, const char* what)
{
    EXPECT_NEAR(got.u, want.u, 1e-4f) << what;
    EXPECT_NEAR(got.v, want.v, 1e-4f) << what;
}

// The third column is filled as well, so a product that assumed (0, 0, 1) there would fail. The
// upper 2x2 block has determinant 1 * 5 - 2 * -4 = 13.
m3dMATR3 Sample3() { return {{{1.0f, 2.0f, 3.0f}, {-4.0f, 5.0f, 0.5f}, {7.0f, -8.0f, 2.0f}}}; }

}   // namespace

TEST(m3dMatrix3, ProductsAndCombineModes)
{
    m3dMATR3 a = Sample3();
    m3dMATR3 b = {{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 1.0f}}};
    m3dMATR3 ab;
    m3dMATR3::Mul(a, b, ab);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(ab.m[r][c], a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c]);

    m3dMATR3 aliased = a;   // out is an operand: through a temporary
    m3dMATR3::Mul(aliased, b, aliased);
    EXPECT_EQ(std::memcmp(&aliased, &ab, sizeof ab), 0);

    // Mode 2 gives a * b, mode 1 gives b * a, and mode 0 replaces a with b. The unlisted mode 7
    // acts as mode 1 here, unlike in Scale2D and Translate2D, where such a mode does nothing.
    m3dMATR3 world = a, local = a, replaced = a, other = a, ba;
    m3dMATR3::Mul(b, a, ba);
    world.Combine(b, 2);
    local.Combine(b, 1);
    replaced.Combine(b, 0);
    other.Combine(b, 7);
    EXPECT_EQ(std::memcmp(&world, &ab, sizeof ab), 0);
    EXPECT_EQ(std::memcmp(&local, &ba, sizeof ba), 0);
    EXPECT_EQ(std::memcmp(&replaced, &b, sizeof b), 0);
    EXPECT_EQ(std::memcmp(&other, &ba, sizeof ba), 0);

    m3dMATR3 sum, back;
    m3dMATR3::Add(a, b, sum);
    m3dMATR3::Sub(sum, b, back);
    EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
    // Expansion along the first row: 14 + 23 - 9 = 28.
    EXPECT_FLOAT_EQ(a.Determinant(), 1 * (10 + 4) - 2 * (-8 - 3.5f) + 3 * (32 - 35));
}

TEST(m3dMatrix3, RotationsTurnOppositeWays)
{
    m3dMATR3 r;
    r.SetIdentity();
    r.RotateDeg(90.0f, 0);
    ExpectNear2(r.TransformPoint2D({1, 0}), {0, 1}, "RotateDeg");
    EXPECT_FLOAT_EQ(r.m[2][2], 1.0f);

    // For the same angle this turns (1, 0) to (0, -1), where RotateDeg gives (0, 1). It also
    // leaves m[2][2] at 0 and not 1, so the two calls cannot be exchanged.
    r.SetRotationDeg(90.0f);
    ExpectNear2(r.TransformPoint2D({1, 0}), {0, -1}, "SetRotationDeg");
    EXPECT_EQ(r.m[2][2], 0.0f);

    // A rotation combined after a translation turns the position too.
    r.SetIdentity();
    r.Translate2D(1.0f, 0.0f, 0);
    // The position (1, 0) is swung about the origin to (0, 1). In mode 1 below, the axes turn and
    // the position stays at (1, 0).
    r.RotateDeg(90.0f, 2);
    ExpectNear2(r.TransformPoint2D({0, 0}), {0, 1}, "world rotation");
    r.SetIdentity();
    r.Translate2D(1.0f, 0.0f, 0);
    r.RotateDeg(90.0f, 1);
    ExpectNear2(r.TransformPoint2D({0, 0}), {1, 0}, "local rotation");
}

TEST(m3dMatrix3, ScaleAndTranslateModes)
{
    m3dMATR3 rotated;
    rotated.SetIdentity();
    rotated.RotateDeg(30.0f, 0);
    rotated.Translate2D(5.0f, 6.0f, 0);

    m3dMATR3 m = rotated;
    // Mode 0 overwrites the two diagonal elements and keeps the sines beside them, so on a rotated
    // matrix the result is not a rotation times a scale.
    m.Scale2D(2.0f, 3.0f, 0);   // only the diagonal
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float want = r == 0 && c == 0 ? 2.0f : r == 1 && c == 1 ? 3.0f : rotated.m[r][c];
            EXPECT_EQ(m.m[r][c], want) << r << c;
        }

    m = rotated;
    m.Scale2D(2.0f, 3.0f, 1);   // the axes, not the position
    ExpectNear2({m.m[0][0], m.m[0][1]}, {2 * rotated.m[0][0], 2 * rotated.m[0][1]}, "x axis");
    ExpectNear2({m.m[1][0], m.m[1][1]}, {3 * rotated.m[1][0], 3 * rotated.m[1][1]}, "y axis");
    ExpectNear2({m.m[2][0], m.m[2][1]}, {5, 6}, "position kept");

    m = rotated;
    // The position (5, 6) is multiplied element by element: 5 * 2 = 10 and 6 * 3 = 18.
    m.Scale2D(2.0f, 3.0f, 2);   // world scale: the position too
    ExpectNear2({m.m[2][0], m.m[2][1]}, {10, 18}, "position scaled");

    m = rotated;
    m.Scale2D(2.0f, 3.0f, 5);
    m.Translate2D(2.0f, 3.0f, 5);
    EXPECT_EQ(std::memcmp(&m, &rotated, sizeof m), 0);   // unknown modes change nothing

    m.SetIdentity();
    m.RotateDeg(90.0f, 0);
    // Mode 0 sets the position to (1, 2) and keeps the axes. The local step then adds row 0, which
    // is (0, 1), giving (1, 3), and the world step adds (1, 0), giving (2, 3).
    m.Translate2D(1.0f, 2.0f, 0);
    m.Translate2D(1.0f, 0.0f, 1);   // along the matrix's own x axis, now world y
    m3dV2 pos;
    m.GetPosition2D(pos);
    ExpectNear2(pos, {1, 3}, "local move");
    m.Translate2D(1.0f, 0.0f, 2);
    m.GetPosition2D(pos);
    ExpectNear2(pos, {2, 3}, "world move");
}

TEST(m3dMatrix3, Invert2x2)
{
    m3dMATR3 m = Sample3(), out = Sample3();
    // Invert2x2 writes just the upper 2x2 block. The 42 and the 3 in the third column must
    // survive, so the caller has to supply the rest of the matrix.
    out.m[2][2] = 42.0f;
    ASSERT_TRUE(m.Invert2x2(out));
    // [[1, 2], [-4, 5]]^-1 = [[5, -2], [4, 1]] / 13
    ExpectNear2({out.m[0][0], out.m[0][1]}, {5 / 13.0f, -2 / 13.0f}, "row 0");
    ExpectNear2({out.m[1][0], out.m[1][1]}, {4 / 13.0f, 1 / 13.0f}, "row 1");
    EXPECT_EQ(out.m[2][2], 42.0f);
    EXPECT_EQ(out.m[0][2], 3.0f);

    m3dMATR3 singular = Sample3();
    // With a determinant of 0 the call returns false and leaves its output untouched.
    singular.m[0][0] = singular.m[0][1] = singular.m[1][0] = singular.m[1][1] = 0.0f;
    m3dMATR3 untouched = Sample3();
    EXPECT_FALSE(singular.Invert2x2(untouched));
    EXPECT_EQ(std::memcmp(&untouched, &m, sizeof m), 0);
}

// Two point pairs fix a turn, one uniform scale and a move. In the third case the length goes from
// 1 to 3 with a quarter turn; in the last it goes from 2.83 to 5.66, so the scale is 2.
TEST(m3dMatrix3, SegmentMapping)
{
    struct {
        m3dV2 a0, a1, b0, b1;
        const char* what;
    } cases[] = {
        {{1, 1}, {3, 2}, {1, 1}, {3, 2}, "onto itself"},
        {{1, 1}, {3, 2}, {6, 1}, {8, 2}, "moved"},
        {{0, 0}, {1, 0}, {2, 2}, {2, 5}, "turned a quarter and scaled"},
        {{0, 0}, {1, 0}, {0, 0}, {0, -2}, "turned the other way"},
        {{1, 1}, {-1, -1}, {0, 0}, {4, 4}, "turned half"},
    };
    for (const auto& c : cases) {
        m3dMATR3 m;
        m.SetSegmentMapping(c.a0, c.a1, c.b0, c.b1);
        ExpectNear2(m.TransformPoint2D(c.a0), c.b0, c.what);
        ExpectNear2(m.TransformPoint2D(c.a1), c.b1, c.what);
        // A similarity: the 2x2 block has equal-length perpendicular rows.
        float dot = m.m[0][0] * m.m[1][0] + m.m[0][1] * m.m[1][1];
        EXPECT_NEAR(dot, 0.0f, 1e-4f) << c.what;
    }

    m3dMATR3 m;
    m.SetSegmentMapping({1, 1}, {3, 2}, {1, 1}, {3, 2});
    m3dMATR3 id;
    id.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], id.m[r][c], 1e-5f) << r << c;

    // Source and target have the same length and direction, so the axes stay those of the identity
    // and the position is (6, 1) - (1, 1) = (5, 0).
    m.SetSegmentMapping({1, 1}, {3, 2}, {6, 1}, {8, 2});   // a pure translation
    ExpectNear2({m.m[0][0], m.m[1][1]}, {1, 1}, "translation axes");
    ExpectNear2({m.m[2][0], m.m[2][1]}, {5, 0}, "translation");

    // Target length over source length would divide by 0. The scale falls back to 1, and the start
    // point still lands on its target.
    m.SetSegmentMapping({2, 2}, {2, 2}, {0, 0}, {5, 0});   // zero-length source: scale 1
    EXPECT_NEAR(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1], 1.0f, 1e-5f);
    ExpectNear2(m.TransformPoint2D({2, 2}), {0, 0}, "zero-length source");
}

// Three corner pairs fix an affine map. Here the edges (1, 0) and (0, 1) become (2, 0) and (-1,
// 2), so (1, 1) goes to (2, 3) + (2, 0) + (-1, 2) = (3, 5).
TEST(m3dMatrix3, TriangleMapping)
{
    m3dPOLY2 a = {3, {{0, 0}, {1, 0}, {0, 1}}};
    m3dPOLY2 b = {3, {{2, 3}, {4, 3}, {1, 5}}};
    m3dMATR3 m;
    ASSERT_TRUE(m.SetTriangleMapping(a, b));
    for (int i = 0; i < 3; ++i)
        ExpectNear2(m.TransformPoint2D(a.points[i]), b.points[i], "corner");
    ExpectNear2(m.TransformPoint2D({1, 1}), {3, 5}, "affine beyond the corners");
    EXPECT_EQ(m.m[0][2], 0.0f);
    EXPECT_EQ(m.m[2][2], 1.0f);

    // No corner lies at the origin, so the position cannot simply be copied from the first target
    // corner.
    m3dPOLY2 general = {3, {{-1, 2}, {3, 0.5f}, {2, 4}}};
    ASSERT_TRUE(m.SetTriangleMapping(general, b));
    for (int i = 0; i < 3; ++i)
        ExpectNear2(m.TransformPoint2D(general.points[i]), b.points[i], "general corner");

    const m3dMATR3 before = Sample3();
    // The first two have no area, so no unique map exists. The third has three usable points but a
    // count of 2, and it is the count that gets it refused.
    struct {
        m3dPOLY2 from;
        const char* what;
    } refused[] = {
        {{3, {{0, 0}, {1, 1}, {2, 2}}}, "collinear"},
        {{3, {{1, 1}, {1, 1}, {1, 1}}}, "one point"},
        {{2, {{0, 0}, {1, 0}, {0, 1}}}, "too few corners"},
    };
    for (const auto& c : refused) {
        // Restored for each case, so that the byte comparison shows whether this call wrote
        // anything before it gave up.
        m = before;
        EXPECT_FALSE(m.SetTriangleMapping(c.from, b)) << c.what;
        EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0) << c.what;
    }
}
