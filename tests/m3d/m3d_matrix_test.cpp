#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_scaled_transform.h"

#include <gtest/gtest.h>

static bool MatrixNear(const m3dMATR& a, const m3dMATR& b, float eps)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > eps)
                return false;
    return true;
}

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
    m3dV v = {0.3f, -2.0f, 5.0f}, byQuat, byMatrix = v;
    q.Rotate(v, byQuat);
    M.TransformPoint(byMatrix);
    EXPECT_TRUE(m3dV::IsNear(byQuat, byMatrix, 1e-5f));
}

TEST(m3dQUAT, SetFromMatrixRecoversRotationThroughBothBranches)
{
    // 30 degrees takes the trace branch, 180 degrees the diagonal one.
    for (float angle : {30.0f, 180.0f}) {
        m3dQUAT q, back;
        q.SetAxisAngleDeg(angle, m3dV{0, 1, 1}.NormalizeOrUp());
        m3dMATR M;
        q.ToMatrix(M);
        M.Scale(2.0f, 3.0f, 0.5f, 1);
        back.SetFromMatrix(M);
        // q and -q are the same rotation.
        float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
        m3dQUAT s = {back.w * sign, back.x * sign, back.y * sign, back.z * sign};
        EXPECT_TRUE(m3dQUAT::IsNear(s, q, 1e-5f)) << angle;
    }
}

TEST(m3dQUAT, InvertNormalisesAndKeepsZero)
{
    m3dQUAT q = {2, 0, 0, 0};
    q.Invert();
    EXPECT_TRUE(m3dQUAT::IsNear(q, {1, 0, 0, 0}, 1e-7f));
    m3dQUAT z = {0, 0, 0, 0};
    z.Invert();
    EXPECT_EQ(z.w, 0.0f);
    EXPECT_EQ(z.x, 0.0f);
}

TEST(m3dMATR, ModesOfTranslateAndScale)
{
    m3dMATR M;
    M.SetRotationZDeg(90.0f);
    M.Translate(1, 0, 0, 1);   // along the matrix's x axis, which is world +y
    EXPECT_NEAR(M.m[3][0], 0.0f, 1e-6f);
    EXPECT_NEAR(M.m[3][1], 1.0f, 1e-6f);
    M.Translate(1, 0, 0, 2);   // along world x
    EXPECT_NEAR(M.m[3][0], 1.0f, 1e-6f);
    m3dMATR before = M;
    M.Translate(5, 5, 5, 3);
    M.Scale(5, 5, 5, 3);
    EXPECT_TRUE(MatrixNear(M, before, 0.0f));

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

    M.SetScaling(2, -3, 4);
    M.GetScale(sx, sy, sz);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, -3);
    EXPECT_FLOAT_EQ(sz, 4);
}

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
        if (c.scale.y > 0) {
            float sign = back.rotation.w * t.rotation.w < 0 ? -1.0f : 1.0f;
            back.rotation = {back.rotation.w * sign, back.rotation.x * sign, back.rotation.y * sign,
                             back.rotation.z * sign};
            EXPECT_TRUE(m3dSCALED_TRANSFORM::IsNear(back, t, 1e-4f)) << c.angle;
        }
    }
}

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
    inv.TransformPoint(q);
    EXPECT_TRUE(m3dV::IsNear(q, p, 1e-4f));

    m3dSCALED_TRANSFORM id;
    id.SetIdentity();
    id.TransformPoint(p, q);
    EXPECT_TRUE(m3dV::IsNear(q, p, 0.0f + 1e-7f));
}

TEST(m3dMATR3, ProcessIdentity)
{
    m3dIdentity3.m[0][1] = 7.0f;
    EXPECT_TRUE(m3dResetIdentity3());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m3dIdentity3.m[r][c], r == c ? 1.0f : 0.0f);
}

static m3dMATR MatrixOf(std::initializer_list<float> values)
{
    m3dMATR M;
    float* p = &M.m[0][0];
    for (float v : values)
        *p++ = v;
    return M;
}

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
        m3dMATR::Mul(M, inv, product);
        EXPECT_TRUE(MatrixNear(product, id, 1e-5f)) << M.m[0][0];
        m3dMATR::Mul(inv, M, product);
        EXPECT_TRUE(MatrixNear(product, id, 1e-5f)) << M.m[0][0];
        // The result may be written over the matrix itself.
        m3dMATR self = M;
        ASSERT_EQ(self.Invert(self), 1);
        EXPECT_TRUE(MatrixNear(self, inv, 0.0f));
    }
    m3dMATR inv;
    ASSERT_EQ(id.Invert(inv), 1);
    EXPECT_TRUE(MatrixNear(inv, id, 0.0f));
}

TEST(m3dMATR, InvertOfASingularMatrixLeavesTheResultAlone)
{
    m3dMATR flat, small, twin;
    flat.SetScaling(1, 0, 1);
    small.SetScaling(1e-5f, 1e-5f, 1e-5f);   // determinant 1e-15
    twin = MatrixOf({1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 0, 0, 5, 5, 5, 1});
    for (const m3dMATR& M : {flat, small, twin}) {
        m3dMATR out = MatrixOf({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        m3dMATR before = out;
        EXPECT_EQ(M.Invert(out), 0);
        EXPECT_TRUE(MatrixNear(out, before, 0.0f));
    }
}
