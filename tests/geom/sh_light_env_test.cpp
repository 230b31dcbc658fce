// Spherical-harmonic lighting: accumulation, blending and the shader
// constants evaluated for normals.

#include "engine/geom/sh_light_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance for values around one; the checks of a whole light direction below allow 1e-3
// instead, as rounded constants add up there.
constexpr float kShTol = 1e-4f;

m3dV ShUnit(float x, float y, float z)
{
    m3dV v = {x, y, z};
    v.Normalize();
    return v;
}

// The six axis directions each bring in one linear term with one sign; the three oblique ones have
// no zero component, so the xy, yz and zx products count as well.
const m3dV kShNormals[] = {
    {1.0f, 0.0f, 0.0f},       {-1.0f, 0.0f, 0.0f},        {0.0f, 1.0f, 0.0f},
    {0.0f, -1.0f, 0.0f},      {0.0f, 0.0f, 1.0f},         {0.0f, 0.0f, -1.0f},
    ShUnit(1.0f, 2.0f, 3.0f), ShUnit(-0.3f, 0.7f, -0.5f), ShUnit(0.5f, -0.5f, 0.1f),
};

TEST(ShLightEnv, NewEnvironmentIsDark)
{
    shLIGHT_ENV env;
    for (const shCHANNEL& channel : env.channels)
        for (float c : channel.c)
            EXPECT_EQ(c, 0.0f);
    // The constants hold a fixed 1 in the fourth component of their last row even here, so an
    // exact 0 also shows that this 1 does not leak into the colour.
    const m3dV e = env.ToConstants().Evaluate({0.0f, 0.0f, 1.0f}, false);
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
}

TEST(ShLightEnv, AmbientAloneEvaluatesToItsColourForEveryNormal)
{
    shLIGHT_ENV white;
    white.AddAmbient(1.0f, {1.0f, 1.0f, 1.0f});
    shLIGHT_ENV tinted;
    tinted.AddAmbient(0.5f, {1.0f, 0.5f, 0.25f});
    const shCONSTANTS w = white.ToConstants(), t = tinted.ToConstants();
    for (const m3dV& n : kShNormals) {
        for (bool linearOnly : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "normal " << n.x << ", " << n.y << ", " << n.z << " linear " << linearOnly);
            const m3dV e = w.Evaluate(n, linearOnly);
            // The product of the two factors is 1: what AddAmbient puts into coefficient 0 is
            // undone by the constant term. No other coefficient is involved, so linearOnly changes
            // nothing.
            EXPECT_NEAR(e.x, 0.28209478f * 3.5449078f, kShTol);
            EXPECT_NEAR(e.y, 1.0f, kShTol);
            EXPECT_NEAR(e.z, 1.0f, kShTol);
            const m3dV f = t.Evaluate(n, linearOnly);
            EXPECT_NEAR(f.x, 0.5f, kShTol);
            EXPECT_NEAR(f.y, 0.25f, kShTol);
            EXPECT_NEAR(f.z, 0.125f, kShTol);
        }
    }
}

TEST(ShLightEnv, LightAlongZLeavesTheOtherAxesTermsZero)
{
    shLIGHT_ENV env;
    env.AddDirectional({0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 0.5f});
    const float scale[3] = {1.0f, 2.0f, 0.5f};
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        // These coefficients belong to x, y, xy, yz, zx and x*x - y*y, which all vanish for (0, 0,
        // 1). EXPECT_EQ also accepts a negative zero from a basis function with a minus sign.
        for (int i : {1, 3, 4, 5, 7, 8})
            EXPECT_EQ(env.channels[ch].c[i], 0.0f) << "coefficient " << i;
        EXPECT_NEAR(env.channels[ch].c[0], 0.282095f * 2.956793f * scale[ch], kShTol);
        EXPECT_NEAR(env.channels[ch].c[2], 0.488603f * 2.956793f * scale[ch], kShTol);
        // The factor 2 is 3 * z * z - 1 at z = 1, so the red coefficient is about 1.865.
        EXPECT_NEAR(env.channels[ch].c[6], 0.315392f * 2.956793f * 2.0f * scale[ch], kShTol);
    }
}

// The scale 16 pi / 17 makes a white light read 1 on a surface facing it,
// whichever way it comes from: this checks every basis sign against the
// constants' signs.
TEST(ShLightEnv, SurfaceFacingAWhiteLightReadsOne)
{
    for (const m3dV& d : kShNormals) {
        SCOPED_TRACE(testing::Message() << "direction " << d.x << ", " << d.y << ", " << d.z);
        shLIGHT_ENV env;
        env.AddDirectional(d, {1.0f, 1.0f, 1.0f});
        const shCONSTANTS k = env.ToConstants();
        // The three bands give 4/17, 8/17 and 5/17 here, which add up to 1. A wrong sign in one of
        // them breaks the sum for some direction of the list.
        const m3dV facing = k.Evaluate(d, false);
        EXPECT_NEAR(facing.x, 1.0f, 1e-3f);
        EXPECT_NEAR(facing.y, 1.0f, 1e-3f);
        EXPECT_NEAR(facing.z, 1.0f, 1e-3f);
        // Facing away gets only the small ringing of the second band.
        const m3dV away = k.Evaluate(-d, false);
        // Turning the normal round flips only the linear band: (4 - 8 + 5) / 17 = 1/17, about
        // 0.0588.
        EXPECT_NEAR(away.x, 0.0588f, 1e-3f);
        // Sideways: a quarter of the way round gets the bands' middle value.
        m3dV side = m3dV::Cross(d, std::fabs(d.x) < 0.9f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f});
        // The cross product with an axis is shorter than 1 for an oblique direction. The axis is
        // switched when d is close to x, as the product of parallel vectors has no direction.
        side.Normalize();
        const m3dV across = k.Evaluate(side, false);
        // At a right angle the linear band is 0 and the second band is minus half its facing
        // value: (4 - 2.5) / 17, about 0.0882.
        EXPECT_NEAR(across.x, (0.0795775f - 0.0497359f) * 2.956793f, 1e-3f);
    }
}

TEST(ShLightEnv, ConstantsTakeTheirChannels)
{
    shLIGHT_ENV env;
    // An oblique direction makes all nine red coefficients nonzero, so a swapped index shows, and
    // a red light alone reveals a mix-up of channels.
    env.AddDirectional(ShUnit(1.0f, 2.0f, 3.0f), {1.0f, 0.0f, 0.0f});
    const shCONSTANTS k = env.ToConstants();
    // Green and blue stay dark; C's fourth component is 1.
    for (int row : {1, 2, 4, 5})
        for (float v : k.v[row])
            EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(k.v[6][1], 0.0f);
    EXPECT_EQ(k.v[6][2], 0.0f);
    EXPECT_EQ(k.v[6][3], 1.0f);
    const float* L = env.channels[0].c;
    EXPECT_FLOAT_EQ(k.v[0][0], -0.325735f * L[3]);
    EXPECT_FLOAT_EQ(k.v[0][1], -0.325735f * L[1]);
    EXPECT_FLOAT_EQ(k.v[0][2], 0.325735f * L[2]);
    // L[6] appears twice because its basis is 3 * z * z - 1: the z * z part goes to row 3, and the
    // -1 part, a third of that factor, is folded into the constant term.
    EXPECT_FLOAT_EQ(k.v[0][3], 0.28209478f * L[0] - 0.07884789f * L[6]);
    EXPECT_FLOAT_EQ(k.v[3][0], 0.2731371f * L[4]);
    EXPECT_FLOAT_EQ(k.v[3][1], -0.2731371f * L[5]);
    EXPECT_FLOAT_EQ(k.v[3][2], 0.23654367f * L[6]);
    EXPECT_FLOAT_EQ(k.v[3][3], -0.2731371f * L[7]);
    EXPECT_FLOAT_EQ(k.v[6][0], 0.13656855f * L[8]);
    // The linear form drops exactly the B and C terms.
    const m3dV n = ShUnit(0.2f, -0.4f, 0.9f);
    // The constant part of L[6] stays in the linear form, so it cancels in the difference below.
    const m3dV full = k.Evaluate(n, false), linear = k.Evaluate(n, true);
    const float second = k.v[3][0] * n.x * n.y + k.v[3][1] * n.y * n.z + k.v[3][2] * n.z * n.z + k.v[3][3] * n.z * n.x +
                         k.v[6][0] * (n.x * n.x - n.y * n.y);
    EXPECT_NEAR(full.x - linear.x, second, kShTol);
}

TEST(ShLightEnv, LerpBlendsEveryCoefficientAndMayOverwriteAnOperand)
{
    shLIGHT_ENV a, b;
    a.AddDirectional(ShUnit(1.0f, 2.0f, 3.0f), {1.0f, 0.5f, 0.25f});
    a.AddAmbient(0.3f, {0.2f, 0.4f, 0.6f});
    b.AddDirectional(ShUnit(-2.0f, 0.5f, -1.0f), {0.3f, 0.9f, 0.1f});

    struct CASE {
        float t;
        const shLIGHT_ENV* expected;
    } cases[] = {{0.0f, &a}, {1.0f, &b}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.t);
        shLIGHT_ENV out;
        out.Lerp(a, b, c.t);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < shCOEFFICIENTS; ++i)
                EXPECT_FLOAT_EQ(out.channels[ch].c[i], c.expected->channels[ch].c[i]);
    }

    shLIGHT_ENV half = a;
    // The target is the first operand here and the second one below, so a coefficient must not be
    // written before both of its inputs are read.
    half.Lerp(half, b, 0.5f);
    shLIGHT_ENV other = b;
    // The last argument is the weight of the second operand: 0.25 gives three quarters of a and
    // one quarter of b.
    other.Lerp(a, other, 0.25f);
    for (int ch = 0; ch < 3; ++ch) {
        for (int i = 0; i < shCOEFFICIENTS; ++i) {
            const float ai = a.channels[ch].c[i], bi = b.channels[ch].c[i];
            EXPECT_NEAR(half.channels[ch].c[i], (ai + bi) * 0.5f, kShTol);
            EXPECT_NEAR(other.channels[ch].c[i], ai * 0.75f + bi * 0.25f, kShTol);
        }
    }
}

}   // namespace
