#include "engine/obj/obj_light_influence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_scene_lights.h"

namespace {

// A light at pos with the identity axes (third axis +z).
objLIGHT_RECORD Light(int32_t type, int32_t falloff, float inner, float outer, m3dV pos = {0.0f, 0.0f, 0.0f})
{
    objLIGHT_RECORD l;
    l.type = type;
    l.falloff = falloff;
    l.range[0] = inner;
    l.range[1] = outer;
    l.matrix.m[3][0] = pos.x;
    l.matrix.m[3][1] = pos.y;
    l.matrix.m[3][2] = pos.z;
    return l;
}

// The point at distance along the direction (degrees) off +z in the x-z plane.
m3dV OffAxis(float degrees, float distance)
{
    const float r = degrees * m3dDEG_TO_RAD;
    return {std::sin(r) * distance, 0.0f, std::cos(r) * distance};
}

TEST(LightInfluence, PointAndRangeFalloffs)
{
    // At the light's position every light gives 1, whatever its range.
    for (int32_t type : {objLIGHT_REC_POINT, objLIGHT_REC_SPOT, objLIGHT_REC_TUBE, objLIGHT_REC_BOX})
        for (int32_t falloff = 0; falloff < objLIGHT_FALLOFF_COUNT; ++falloff)
            EXPECT_EQ(objLightInfluence(Light(type, falloff, 0.0f, 0.0f, {3, 4, 5}), {3, 4, 5.0005f}), 1.0f)
                << type << " " << falloff;

    const objLIGHT_RECORD linear = Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_LINEAR, 2.0f, 4.0f);
    EXPECT_EQ(objLightInfluence(linear, {0, 1.5f, 0}), 1.0f);
    EXPECT_EQ(objLightInfluence(linear, {0, 2.0f, 0}), 1.0f);
    EXPECT_NEAR(objLightInfluence(linear, {0, 3.0f, 0}), 0.5f, 1e-6f);
    EXPECT_EQ(objLightInfluence(linear, {0, 0, 4.0f}), 0.0f);
    EXPECT_EQ(objLightInfluence(linear, {0, 0, 9.0f}), 0.0f);

    // Both scale factors scale both radii.
    objLIGHT_RECORD scaled = linear;
    scaled.scale[0] = 2.0f;
    scaled.scale[1] = 0.5f;
    EXPECT_NEAR(objLightInfluence(scaled, {3.0f, 0, 0}), 0.5f, 1e-6f);
    scaled.scale[1] = 1.5f;   // inner 6, outer 12
    EXPECT_EQ(objLightInfluence(scaled, {0, 0, 6.0f}), 1.0f);
    EXPECT_NEAR(objLightInfluence(scaled, {0, 0, 9.0f}), 0.5f, 1e-6f);

    // No fall-off: no range limit. No position: 1 everywhere.
    EXPECT_EQ(objLightInfluence(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_NO, 1.0f, 2.0f), {100, 0, 0}), 1.0f);
    EXPECT_EQ(objLightInfluence(Light(objLIGHT_REC_NO_POSITION, objLIGHT_FALLOFF_LINEAR, 1.0f, 2.0f), {1e5f, 0, 0}),
              1.0f);
}

TEST(LightInfluence, CurvedFalloffFollowsTheCurveSquared)
{
    for (int32_t mode : {objLIGHT_FALLOFF_QUADRATIC, objLIGHT_FALLOFF_CUBIC, objLIGHT_FALLOFF_SHADER}) {
        // Inner radius 0: the curve is not rescaled, f(x) = 1.5 / (2 x^2 / R^2 + 1) - 0.5.
        const objLIGHT_RECORD l = Light(objLIGHT_REC_POINT, mode, 0.0f, 10.0f);
        EXPECT_EQ(objLightInfluence(l, {0, 0, 0}), 1.0f);
        EXPECT_NEAR(objLightInfluence(l, {0, 0.01f, 0}), 1.0f, 1e-5f);
        EXPECT_NEAR(objLightInfluence(l, {0, 10.0f, 0}), 0.0f, 1e-6f);
        const float f = 1.5f / (2.0f * 0.25f + 1.0f) - 0.5f;   // at x = R / 2
        EXPECT_NEAR(objLightInfluence(l, {5.0f, 0, 0}), f * f, 1e-5f) << mode;
        EXPECT_EQ(objLightInfluence(l, {10.5f, 0, 0}), 0.0f);

        // An inner radius rescales the curve to 1 there (and clamps inside it).
        const objLIGHT_RECORD in = Light(objLIGHT_REC_POINT, mode, 4.0f, 10.0f);
        EXPECT_NEAR(objLightInfluence(in, {4.0f, 0, 0}), 1.0f, 1e-5f);
        EXPECT_EQ(objLightInfluence(in, {2.0f, 0, 0}), 1.0f);
        float k[3];
        objLightFalloffCurve(10.0f, 4.0f, false, k);
        const float g = k[0] / (k[1] * 49.0f + 1.0f) + k[2];
        EXPECT_NEAR(objLightInfluence(in, {0, 7.0f, 0}), g * g, 1e-5f);
    }
}

TEST(LightInfluence, ShaderFastIsZeroWithoutDividingAtTheRange)
{
    const objLIGHT_RECORD l = Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_SHADER_FAST, 0.0f, 2.0f);
    for (float d : {0.5f, 1.0f, 1.9999f, 2.0f}) {
        const float v = objLightInfluence(l, {0, 0, d});
        EXPECT_FALSE(std::isnan(v)) << d;
        EXPECT_EQ(v, 0.0f) << d;
    }
    EXPECT_EQ(objLightInfluence(l, {0, 0, 0}), 1.0f);   // the light's position stays 1
}

TEST(LightInfluence, SpotConeAndTubeRadius)
{
    objLIGHT_RECORD spot = Light(objLIGHT_REC_SPOT, objLIGHT_FALLOFF_NO, 0.0f, 100.0f);
    spot.radius = 60.0f;   // full cone, degrees
    spot.ratio = 0.5f;
    EXPECT_EQ(objLightInfluence(spot, OffAxis(0.0f, 5.0f)), 1.0f);
    EXPECT_NEAR(objLightInfluence(spot, OffAxis(15.0f, 5.0f)), 1.0f, 1e-4f);
    EXPECT_NEAR(objLightInfluence(spot, OffAxis(22.5f, 5.0f)), 0.5f, 1e-4f);
    EXPECT_NEAR(objLightInfluence(spot, OffAxis(30.0f, 5.0f)), 0.0f, 1e-4f);
    EXPECT_EQ(objLightInfluence(spot, OffAxis(90.0f, 5.0f)), 0.0f);
    EXPECT_EQ(objLightInfluence(spot, OffAxis(180.0f, 5.0f)), 0.0f);   // behind the spot

    // The cone term multiplies the range term; the cone follows the third axis.
    spot.falloff = objLIGHT_FALLOFF_LINEAR;
    spot.range[0] = 0.0f;
    spot.range[1] = 10.0f;
    EXPECT_NEAR(objLightInfluence(spot, OffAxis(22.5f, 5.0f)), 0.25f, 1e-4f);
    spot.matrix.SetIdentity();
    spot.matrix.m[2][0] = 1.0f;   // third axis +x, x axis -z
    spot.matrix.m[2][2] = 0.0f;
    spot.matrix.m[0][0] = 0.0f;
    spot.matrix.m[0][2] = -1.0f;
    EXPECT_NEAR(objLightInfluence(spot, {5.0f, 0, 0}), 0.5f, 1e-5f);
    EXPECT_EQ(objLightInfluence(spot, {0, 0, 5.0f}), 0.0f);

    objLIGHT_RECORD tube = Light(objLIGHT_REC_TUBE, objLIGHT_FALLOFF_NO, 0.0f, 100.0f, {1, 1, 1});
    tube.radius = 2.0f;
    tube.ratio = 0.25f;
    EXPECT_EQ(objLightInfluence(tube, {1.5f, 1.0f, 40.0f}), 1.0f);   // within 0.5 of the line
    EXPECT_NEAR(objLightInfluence(tube, {1.0f, 2.25f, -7.0f}), 0.5f, 1e-5f);
    EXPECT_EQ(objLightInfluence(tube, {3.0f, 1.0f, 3.0f}), 0.0f);
}

TEST(LightInfluence, TubeDistanceKeepsItsPrecisionFarAlongTheTube)
{
    // A tube of radius 2 (inner 0.5) along (1, 2, 2), whose length 3 the
    // distance is divided by; n is a unit vector across the tube.
    objLIGHT_RECORD tube = Light(objLIGHT_REC_TUBE, objLIGHT_FALLOFF_NO, 0.0f, 100.0f, {5, -3, 2});
    tube.matrix.m[2][0] = 1.0f;
    tube.matrix.m[2][1] = 2.0f;
    tube.matrix.m[2][2] = 2.0f;
    tube.radius = 2.0f;
    tube.ratio = 0.25f;
    const double u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, n[3] = {2.0 / 3, 1.0 / 3, -2.0 / 3};
    for (double along : {40.0, 1000.0, 4000.0}) {
        for (double off : {0.0, 1.25}) {
            const m3dV p = {float(5 + along * u[0] + off * n[0]), float(-3 + along * u[1] + off * n[1]),
                            float(2 + along * u[2] + off * n[2])};
            // Rounding the point to floats moves it by up to 4,000 x 2^-24
            // per coordinate: well below 1e-3 of influence.
            EXPECT_NEAR(objLightInfluence(tube, p), off == 0.0 ? 1.0f : 0.5f, 1e-3f) << along << " " << off;
        }
    }
}

TEST(LightInfluence, BoxLightFollowsItsThreeRamps)
{
    // x: inner -1 .. 2, outer half-extent 4; y: inner -2 .. 2, outer 3; z: inner -1 .. 1, outer 2.
    objLIGHT_RECORD box = Light(objLIGHT_REC_BOX, objLIGHT_FALLOFF_LINEAR, 0.0f, 100.0f, {10, 0, 0});
    box.box[0] = {2.0f, 2.0f, 1.0f};      // upper inner bounds
    box.box[1] = {-1.0f, -2.0f, -1.0f};   // lower inner bounds
    box.box[2] = {4.0f, 3.0f, 2.0f};      // outer half-extents
    struct CASE {
        m3dV offset;
        float expected;
    };
    const CASE cases[] = {
        {{0.5f, 0.0f, 0.0f}, 1.0f},                                   // inside every inner interval
        {{2.0f, 0.0f, 0.0f}, 1.0f},                                   // at the upper inner bound
        {{3.0f, 0.0f, 0.0f}, 0.5f},                                   // halfway from 2 to 4
        {{4.0f, 0.0f, 0.0f}, 0.0f},    {{-2.5f, 0.0f, 0.0f}, 0.5f},   // halfway from -1 to -4
        {{-5.0f, 0.0f, 0.0f}, 0.0f},   {{0.0f, 2.5f, 0.0f}, 0.5f},
        {{0.0f, 0.0f, -1.5f}, 0.5f},   {{3.0f, 2.75f, 0.0f}, 0.25f},   // the smallest axis value
        {{-2.5f, 0.0f, 1.75f}, 0.25f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(objLightInfluence(box, m3dV{10, 0, 0} + c.offset), c.expected, 1e-5f)
            << c.offset.x << " " << c.offset.y << " " << c.offset.z;

    // Still limited by the range sphere.
    box.range[1] = 2.0f;
    EXPECT_EQ(objLightInfluence(box, {10.5f, 0, 0}), 1.0f);
    EXPECT_EQ(objLightInfluence(box, {13.0f, 0, 0}), 0.0f);

    // A ramp of no width is a hard edge, never a division by zero.
    box.range[1] = 100.0f;
    box.box[1].x = -4.0f;   // lower inner bound on the outer extent
    box.box[0].x = 4.0f;    // upper inner bound on the outer extent
    EXPECT_EQ(objLightInfluence(box, {10 + 3.9f, 0, 0}), 1.0f);
    EXPECT_EQ(objLightInfluence(box, {10 - 4.0f, 0, 0}), 1.0f);
    EXPECT_EQ(objLightInfluence(box, {10 - 4.1f, 0, 0}), 0.0f);
    EXPECT_EQ(objLightInfluence(box, {10 + 4.1f, 0, 0}), 0.0f);
}

TEST(LightInfluence, ConeCoefficients)
{
    float scale = 0.0f, offset = 0.0f;
    objLightConeCoefficients(30.0f, 60.0f, true, scale, offset);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(offset, 0.0f);
    for (float a : {0.0f, 20.0f, 45.0f}) {
        const float b = 90.0f;
        objLightConeCoefficients(a, b, false, scale, offset);
        EXPECT_NEAR(std::cos(a * 0.5f * m3dDEG_TO_RAD) * scale + offset, 1.0f, 1e-4f);
        EXPECT_NEAR(std::cos(b * 0.5f * m3dDEG_TO_RAD) * scale + offset, 0.0f, 1e-4f);
    }
    objLightConeCoefficients(40.0f, 40.0f, false, scale, offset);
    EXPECT_TRUE(std::isfinite(scale) && std::isfinite(offset));
}

TEST(LightBounds, ConeAgainstSphere)
{
    const m3dV apex{0, 0, 0}, axis{0, 0, 1};
    struct CASE {
        m3dV centre;
        float radius;
        bool touches;
    };
    const CASE cases[] = {
        {{0, 0, 5}, 0.5f, true},       // on the axis
        {{2, 0, 5}, 0.5f, true},       // inside a 30-degree half angle
        {{4, 0, 5}, 0.5f, false},      // outside the cone's side
        {{3.5f, 0, 5}, 1.0f, true},    // reaches in over the side
        {{0, 0, 12}, 0.5f, false},     // past the length in (x, z)
        {{0, 0, -3}, 0.5f, false},     // behind the apex
        {{0, 0, -0.3f}, 0.5f, true},   // holds the apex
    };
    for (const CASE& c : cases)
        EXPECT_EQ(objConeTouchesSphere(c.centre, apex, c.radius, axis, 30.0f, 10.0f), c.touches)
            << c.centre.x << " " << c.centre.z;
    // No opening: only a sphere holding the apex.
    EXPECT_FALSE(objConeTouchesSphere({0, 0, 5}, apex, 0.5f, axis, 0.0f, 10.0f));
    EXPECT_TRUE(objConeTouchesSphere({0, 0.2f, 0}, apex, 0.5f, axis, 0.0f, 10.0f));
}

TEST(LightBounds, TouchTestsPerType)
{
    const m3dSPHERE far{{20, 0, 0}, 1.0f};
    const m3dSPHERE near{{5.5f, 0, 0}, 1.0f};
    const m3dBOX farBox{{19, -1, -1}, {21, 1, 1}};
    const m3dBOX nearBox{{4.5f, -1, -1}, {7, 1, 1}};

    // Always: no position, tube, box, and points without fall-off.
    for (int32_t type : {objLIGHT_REC_NO_POSITION, objLIGHT_REC_TUBE, objLIGHT_REC_BOX}) {
        EXPECT_TRUE(objLightTouchesSphere(Light(type, objLIGHT_FALLOFF_LINEAR, 1.0f, 5.0f), far)) << type;
        EXPECT_TRUE(objLightTouchesVolume(Light(type, objLIGHT_FALLOFF_LINEAR, 1.0f, 5.0f), farBox)) << type;
    }
    const objLIGHT_RECORD open = Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_NO, 1.0f, 5.0f);
    EXPECT_TRUE(objLightTouchesSphere(open, far));
    EXPECT_TRUE(objLightTouchesVolume(open, farBox));

    // A point with fall-off: its range sphere.
    const objLIGHT_RECORD point = Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_QUADRATIC, 1.0f, 5.0f);
    EXPECT_TRUE(objLightTouchesSphere(point, near));
    EXPECT_FALSE(objLightTouchesSphere(point, far));
    EXPECT_TRUE(objLightTouchesVolume(point, nearBox));
    EXPECT_FALSE(objLightTouchesVolume(point, farBox));

    // A spot along +z with a 60-degree cone and range 10.
    objLIGHT_RECORD spot = Light(objLIGHT_REC_SPOT, objLIGHT_FALLOFF_LINEAR, 0.0f, 10.0f);
    spot.radius = 60.0f;
    EXPECT_TRUE(objLightTouchesSphere(spot, {{1, 0, 5}, 0.5f}));
    EXPECT_FALSE(objLightTouchesSphere(spot, {{5, 0, 1}, 0.5f}));   // within range, off the cone
    EXPECT_FALSE(objLightTouchesSphere(spot, {{0, 0, -5}, 0.5f}));
    EXPECT_TRUE(objLightTouchesVolume(spot, {{-0.5f, -0.5f, 4}, {0.5f, 0.5f, 5}}));
    EXPECT_FALSE(objLightTouchesVolume(spot, {{-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4}}));
    // Without fall-off the cone has no end.
    EXPECT_FALSE(objLightTouchesSphere(spot, {{0, 0, 30}, 0.5f}));
    spot.falloff = objLIGHT_FALLOFF_NO;
    EXPECT_TRUE(objLightTouchesSphere(spot, {{0, 0, 30}, 0.5f}));
    EXPECT_FALSE(objLightTouchesSphere(spot, {{0, 0, -30}, 0.5f}));

    // From 170 degrees on a spot is tested as a point.
    spot.falloff = objLIGHT_FALLOFF_LINEAR;
    spot.radius = 175.0f;
    EXPECT_TRUE(objLightTouchesSphere(spot, {{0, 0, -5}, 0.5f}));
    EXPECT_FALSE(objLightTouchesSphere(spot, {{0, 0, -15}, 0.5f}));
}

TEST(LightBounds, BoundsPerType)
{
    m3dOBOX out;
    out.Set({7, 7, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1});
    const m3dOBOX untouched = out;
    auto same = [](const m3dOBOX& a, const m3dOBOX& b) {
        return a.corner.x == b.corner.x && a.corner.y == b.corner.y && a.corner.z == b.corner.z &&
               a.size[0] == b.size[0] && a.size[1] == b.size[1] && a.size[2] == b.size[2];
    };

    // No fall-off, no position: no bounds, out untouched.
    EXPECT_FALSE(objLightBounds(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_NO, 1.0f, 5.0f), out));
    EXPECT_FALSE(objLightBounds(Light(objLIGHT_REC_NO_POSITION, objLIGHT_FALLOFF_LINEAR, 1.0f, 5.0f), out));
    EXPECT_TRUE(same(out, untouched));

    // A point: the box of its range sphere.
    ASSERT_TRUE(objLightBounds(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_LINEAR, 1.0f, 5.0f, {1, 2, 3}), out));
    m3dBOX aabb;
    out.GetAABB(aabb);
    EXPECT_NEAR(aabb.min.x, -4.0f, 1e-5f);
    EXPECT_NEAR(aabb.max.z, 8.0f, 1e-5f);
    EXPECT_NEAR(out.size[1], 10.0f, 1e-5f);

    // A spot: c = R x min(tan(cone / 2), 1) across, R along the third axis.
    objLIGHT_RECORD spot = Light(objLIGHT_REC_SPOT, objLIGHT_FALLOFF_LINEAR, 0.0f, 10.0f, {1, 0, 0});
    spot.radius = 60.0f;
    ASSERT_TRUE(objLightBounds(spot, out));
    const float c = 10.0f * std::tan(30.0f * m3dDEG_TO_RAD);
    EXPECT_NEAR(out.size[0], 2.0f * c, 1e-4f);
    EXPECT_NEAR(out.size[1], 2.0f * c, 1e-4f);
    EXPECT_NEAR(out.size[2], 10.0f, 1e-5f);
    EXPECT_NEAR(out.corner.x, 1.0f - c, 1e-4f);
    EXPECT_NEAR(out.corner.z, 0.0f, 1e-5f);
    EXPECT_TRUE(out.Contains({1.0f, 0.0f, 9.0f}));
    EXPECT_FALSE(out.Contains({1.0f, 0.0f, -1.0f}));
    spot.radius = 120.0f;   // tan 60 > 1: c = R
    ASSERT_TRUE(objLightBounds(spot, out));
    EXPECT_NEAR(out.size[0], 20.0f, 1e-4f);

    // A tube: c = the tube radius.
    objLIGHT_RECORD tube = Light(objLIGHT_REC_TUBE, objLIGHT_FALLOFF_LINEAR, 0.0f, 8.0f);
    tube.radius = 0.5f;
    ASSERT_TRUE(objLightBounds(tube, out));
    EXPECT_NEAR(out.size[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out.size[2], 8.0f, 1e-6f);

    // A box light: its outer box about the position.
    objLIGHT_RECORD box = Light(objLIGHT_REC_BOX, objLIGHT_FALLOFF_LINEAR, 0.0f, 100.0f, {0, 5, 0});
    box.box[2] = {4.0f, 3.0f, 2.0f};
    ASSERT_TRUE(objLightBounds(box, out));
    out.GetAABB(aabb);
    EXPECT_NEAR(aabb.min.x, -4.0f, 1e-5f);
    EXPECT_NEAR(aabb.max.y, 8.0f, 1e-5f);
    EXPECT_NEAR(aabb.min.z, -2.0f, 1e-5f);
}

TEST(LightBounds, InFrustum)
{
    // Looking down +z from the origin: a 90-degree view 1 .. 100.
    m3dMATR view, proj, viewProj;
    view.SetIdentity();
    proj.SetIdentity();
    proj.m[2][2] = 100.0f / 99.0f;
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -100.0f / 99.0f;
    proj.m[3][3] = 0.0f;
    viewProj = proj;
    m3dFRUSTUM frustum;
    ASSERT_TRUE(frustum.SetFromMatrix(viewProj));

    EXPECT_TRUE(objLightInFrustum(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_LINEAR, 0.0f, 5.0f, {0, 0, 20}), frustum));
    EXPECT_FALSE(
        objLightInFrustum(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_LINEAR, 0.0f, 5.0f, {0, 0, -20}), frustum));
    EXPECT_TRUE(objLightInFrustum(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_LINEAR, 0.0f, 5.0f, {0, 0, -3}), frustum));
    // Lights without bounds and the other types are never culled.
    EXPECT_TRUE(objLightInFrustum(Light(objLIGHT_REC_POINT, objLIGHT_FALLOFF_NO, 0.0f, 5.0f, {0, 0, -20}), frustum));
    EXPECT_TRUE(objLightInFrustum(Light(objLIGHT_REC_TUBE, objLIGHT_FALLOFF_LINEAR, 0.0f, 5.0f, {0, 0, -20}), frustum));

    // A spot behind the camera shining away is culled; shining back it is not.
    objLIGHT_RECORD spot = Light(objLIGHT_REC_SPOT, objLIGHT_FALLOFF_LINEAR, 0.0f, 10.0f, {0, 0, -5});
    spot.radius = 40.0f;
    spot.matrix.m[2][2] = -1.0f;   // third axis -z
    spot.matrix.m[1][1] = -1.0f;   // keep the frame right-handed
    EXPECT_FALSE(objLightInFrustum(spot, frustum));
    spot.matrix.m[2][2] = 1.0f;
    spot.matrix.m[1][1] = 1.0f;
    EXPECT_TRUE(objLightInFrustum(spot, frustum));
}

}   // namespace
