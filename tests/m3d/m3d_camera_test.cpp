// Cameras: the view window from the fields of view, and whether a point is
// seen through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"

namespace {

// A point at distance 1 along the view of a new camera (world -z), turned by
// the angles (degrees) to the right and up.
m3dV Ahead(float right, float up) { return {std::tan(right * m3dDEG_TO_RAD), std::tan(up * m3dDEG_TO_RAD), -1.0f}; }

TEST(M3dCameraTest, NewCameraWindow)
{
    const m3dCAMERA camera;
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.1f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 10000.0f);
    EXPECT_NEAR(camera.GetFovYDeg(), 64.366f, 0.01f);
    const float* rect = camera.GetWindowRect();
    EXPECT_NEAR(rect[2], 0.16782f, 1e-4f);
    EXPECT_NEAR(rect[3], 0.12586f, 1e-4f);
    EXPECT_NEAR(rect[0], -rect[2] * 0.5f, 1e-6f);
    const m3dPOLY2& window = camera.GetWindowPolygon();
    ASSERT_EQ(window.count, 4);
    EXPECT_LT(window.points[0].u, window.points[1].u);   // left, then right
    EXPECT_LT(window.points[1].v, window.points[2].v);   // bottom, then top
}

TEST(M3dCameraTest, PointInsideTheWindowOnly)
{
    const m3dCAMERA camera;
    // Half the fields of view: 40 degrees across, about 32.2 up and down.
    // clang-format off
    const struct { const char* what; m3dV point; int outside; } cases[] = {
        {"one unit ahead",      {0.0f, 0.0f, -1.0f},  -1},
        {"behind",              {0.0f, 0.0f, 1.0f},    1},
        {"on the near plane",   {0.0f, 0.0f, -0.1f},   1},
        {"just past near",      {0.0f, 0.0f, -0.11f}, -1},
        {"35 degrees right",    Ahead(35.0f, 0.0f),   -1},
        {"45 degrees right",    Ahead(45.0f, 0.0f),    1},
        {"45 degrees left",     Ahead(-45.0f, 0.0f),   1},
        {"30 degrees up",       Ahead(0.0f, 30.0f),   -1},
        {"34 degrees up",       Ahead(0.0f, 34.0f),    1},
        {"34 degrees down",     Ahead(0.0f, -34.0f),   1},
        {"far away ahead",      {0.0f, 0.0f, -1e6f},  -1},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(camera.IsPointOutside(c.point), c.outside) << c.what;
}

TEST(M3dCameraTest, PlacementAndWindowChangeWhatIsSeen)
{
    m3dCAMERA camera;
    camera.SetPosition(10.0f, 0.0f, 0.0f);
    camera.SetDirection({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera.IsPointOutside({12.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(camera.IsPointOutside({8.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(camera.IsPointOutside({0.0f, 0.0f, -1.0f}), 1);

    // A narrow field of view leaves a 15-degree point out; the aspect alone
    // keeps both fields of view.
    m3dCAMERA narrow;
    narrow.SetFovDeg(20.0f);
    EXPECT_EQ(narrow.IsPointOutside(Ahead(15.0f, 0.0f)), 1);
    EXPECT_EQ(narrow.IsPointOutside(Ahead(5.0f, 0.0f)), -1);
    const float vertical = narrow.GetFovYDeg();
    narrow.SetAspect(1.0f);
    EXPECT_FLOAT_EQ(narrow.GetFovYDeg(), vertical);
    narrow.SetFovDeg(20.0f);
    EXPECT_NEAR(narrow.GetFovYDeg(), 20.0f, 1e-3f);

    // A window wholly to the right of the axis no longer sees straight ahead.
    m3dCAMERA offCentre;
    offCentre.SetWindow(0.01f, -0.05f, 0.1f, 0.1f);
    EXPECT_EQ(offCentre.IsPointOutside({0.0f, 0.0f, -1.0f}), 1);
    EXPECT_EQ(offCentre.IsPointOutside(Ahead(30.0f, 0.0f)), -1);
}

TEST(M3dCameraTest, ProjectToScreen)
{
    const m3dCAMERA camera;
    float sx = -7.0f, sy = -7.0f;
    EXPECT_TRUE(camera.ProjectToScreen({0.0f, 0.0f, -1.0f}, sx, sy));
    EXPECT_NEAR(sx, 320.0f, 1e-3f);
    EXPECT_NEAR(sy, 240.0f, 1e-3f);
    // The top of the window maps to row 0; up in the world is a smaller row.
    EXPECT_TRUE(camera.ProjectToScreen(Ahead(0.0f, 20.0f), sx, sy));
    EXPECT_LT(sy, 240.0f);

    // In the camera's z = 0 plane: nothing written.
    sx = sy = -7.0f;
    EXPECT_FALSE(camera.ProjectToScreen({1.0f, 0.5f, 0.0f}, sx, sy));
    EXPECT_EQ(sx, -7.0f);
    EXPECT_EQ(sy, -7.0f);
    // Off the viewport: written but not inside.
    EXPECT_FALSE(camera.ProjectToScreen(Ahead(60.0f, 0.0f), sx, sy));
    EXPECT_GT(sx, 640.0f);

    // Screen to view and back.
    EXPECT_NEAR(camera.ViewToScreenX(camera.ScreenToViewX(100.0f)), 100.0f, 1e-3f);
    EXPECT_NEAR(camera.ViewToScreenY(camera.ScreenToViewY(30.0f)), 30.0f, 1e-3f);
    m3dV dir;
    camera.ScreenToWorldDir(320.0f, 240.0f, dir);
    EXPECT_TRUE(m3dV::IsNear(dir, {0.0f, 0.0f, -0.1f}, 1e-5f));
}

TEST(M3dCameraTest, AspectThenFov)
{
    m3dCAMERA camera;
    const float x = camera.GetFovDeg(), y = camera.GetFovYDeg();
    camera.SetAspect(0.5f);
    EXPECT_FLOAT_EQ(camera.GetFovDeg(), x);
    EXPECT_FLOAT_EQ(camera.GetFovYDeg(), y);
    camera.SetFovDeg(90.0f);
    EXPECT_NEAR(camera.GetFovYDeg(), 2.0f * std::atan(0.5f) * m3dRAD_TO_DEG, 1e-3f);
}

TEST(M3dCameraTest, DirectionLevelAndTurns)
{
    m3dCAMERA camera;
    camera.SetDirection({0.0f, -1.0f, 0.0f});
    m3dV p, x, y, z;
    camera.GetAxes(&p, &y, &x, &z);
    EXPECT_TRUE(m3dV::IsNear(y, {1.0f, 0.0f, 0.0f}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(z, {0.0f, -1.0f, 0.0f}, 1e-6f));
    camera.Level();
    EXPECT_TRUE(m3dV::IsNear(camera.GetDirection(), {0.0f, 0.0f, 1.0f}, 1e-6f));

    // Level keeps the heading.
    camera.SetDirection({3.0f, 4.0f, 0.0f});
    camera.Level();
    EXPECT_TRUE(m3dV::IsNear(camera.GetDirection(), {1.0f, 0.0f, 0.0f}, 1e-5f));

    camera.SetPosition(1.0f, 2.0f, 3.0f);
    camera.LookAt({1.0f, 2.0f, 10.0f});
    EXPECT_TRUE(m3dV::IsNear(camera.GetDirection(), {0.0f, 0.0f, 1.0f}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(camera.GetTarget(), {1.0f, 2.0f, 10.0f}, 1e-6f));
    camera.MoveBack(2.0f);
    EXPECT_TRUE(m3dV::IsNear(camera.GetPosition(), {1.0f, 2.0f, 1.0f}, 1e-5f));
    camera.TurnWorldY(90.0f);
    EXPECT_TRUE(m3dV::IsNear(camera.GetPosition(), {1.0f, 2.0f, 1.0f}, 1e-5f));
    EXPECT_NEAR(camera.GetDirection().y, 0.0f, 1e-5f);
    EXPECT_NEAR(m3dAbs(camera.GetDirection().x), 1.0f, 1e-5f);
    camera.ResetOrientation();
    EXPECT_TRUE(m3dV::IsNear(camera.GetDirection(), {0.0f, 0.0f, -1.0f}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(camera.GetPosition(), {1.0f, 2.0f, 1.0f}, 1e-5f));

    // The view stays the inverse of the placement.
    camera.Yaw(30.0f);
    camera.Pitch(-10.0f);
    m3dV cam;
    camera.TransformPoint(camera.GetPosition() + camera.GetDirection() * 5.0f, cam);
    EXPECT_TRUE(m3dV::IsNear(cam, {0.0f, 0.0f, 5.0f}, 1e-4f));
}

TEST(M3dCameraTest, ZeroAxisRowStaysFinite)
{
    m3dCAMERA camera;
    camera.SetAxes({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f});
    for (const auto& row : camera.GetView().m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(m3dV::IsNear(camera.GetDirection(), {0.0f, 0.0f, 1.0f}, 1e-6f));
}

TEST(M3dCameraTest, SetAxesWritesUnitRowsAndTheirRigidInverseOverAnyEarlierPlacement)
{
    m3dCAMERA camera;
    // A mirrored placement first: every entry of both matrices is written anew.
    camera.Mirror({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const m3dV x{c, 0.0f, -s}, y{0.0f, 1.0f, 0.0f}, z{s, 0.0f, c}, p{4.0f, -2.0f, 7.0f};
    camera.SetAxes(p, y * 2.0f, x * 3.0f, z * 0.5f);
    const m3dMATR& placement = camera.GetPlacement();
    const m3dV rows[4] = {x, y, z, p};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(m3dV::IsNear({placement.m[i][0], placement.m[i][1], placement.m[i][2]}, rows[i], 1e-5f)) << i;
        EXPECT_EQ(placement.m[i][3], i == 3 ? 1.0f : 0.0f) << i;
    }
    m3dMATR product;
    m3dMATR::Mul(placement, camera.GetView(), product);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
    // What Update makes of the same rows.
    m3dCAMERA updated = camera;
    updated.Update();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(updated.GetView().m[i][j], camera.GetView().m[i][j], 1e-5f) << i << j;
}

TEST(M3dCameraTest, MirrorFlipsTheViewport)
{
    m3dCAMERA camera;
    camera.SetPosition(0.0f, 2.0f, 0.0f);
    camera.SetDirection({0.0f, -1.0f, -1.0f});
    camera.Mirror({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(m3dV::IsNear(camera.GetPosition(), {0.0f, -2.0f, 0.0f}, 1e-5f));
    EXPECT_GT(camera.GetDirection().y, 0.5f);
    EXPECT_LT(camera.GetViewport()[2], 0.0f);
    EXPECT_FLOAT_EQ(camera.GetViewport()[0], 640.0f);
    for (float sx : {0.0f, 1.0f, 320.0f, 639.0f, 640.0f})
        EXPECT_TRUE(camera.IsScreenXInside(sx)) << sx;
    EXPECT_FALSE(camera.IsScreenXInside(641.0f));
    EXPECT_FALSE(camera.IsScreenXInside(-1.0f));
    // The left of the window now lands on the right of the screen.
    EXPECT_NEAR(camera.ViewToScreenX(camera.GetWindowRect()[0]), 640.0f, 1e-3f);
}

// The sphere test worked out from the camera's state alone: the quick
// planes as `built` (the camera when its frustum was last built) made them,
// and the view volume from the near, far and window `live` holds now.
int SphereAgainstVolume(const m3dCAMERA& built, const m3dCAMERA& live, const m3dV& centre, float radius)
{
    const m3dMATR& placement = built.GetPlacement();
    const m3dV axis[3] = {{placement.m[0][0], placement.m[0][1], placement.m[0][2]},
                          {placement.m[1][0], placement.m[1][1], placement.m[1][2]},
                          {placement.m[2][0], placement.m[2][1], placement.m[2][2]}};
    const m3dV c = centre - built.GetEye();
    const m3dV p = {m3dV::Dot(axis[0], c), m3dV::Dot(axis[1], c), m3dV::Dot(axis[2], c)};
    const float* rect = built.GetWindowRect();
    const m3dV2* bw = built.GetWindowPolygon().points;
    const float bn = built.GetNear();
    const m3dV centreDir = {rect[0] + rect[2] * 0.5f, rect[1] + rect[3] * 0.5f, bn};
    const float n0 = live.GetNear(), f0 = live.GetFar();
    float lowest = std::min(p.z - n0, f0 - p.z);
    for (int i = 0; i < 4; ++i) {
        m3dV n = m3dV::Cross({bw[i].u, bw[i].v, bn}, {bw[(i + 1) % 4].u, bw[(i + 1) % 4].v, bn});
        if (!n.Normalize())
            n = {0.0f, 0.0f, 0.0f};
        if (m3dV::Dot(n, centreDir) < 0.0f)
            n = -n;
        lowest = std::min(lowest, m3dV::Dot(n, p));
    }
    if (lowest >= 0.0f)
        return -1;
    if (lowest < -radius)
        return 1;
    const m3dV2* w = live.GetWindowPolygon().points;
    const float k = f0 / n0;
    m3dV v[8];
    for (int i = 0; i < 4; ++i) {
        v[i] = {w[i].u, w[i].v, n0};
        v[i + 4] = {w[i].u * k, w[i].v * k, f0};
    }
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    m3dV centroid = {0.0f, 0.0f, 0.0f};
    for (const m3dV& q : v)
        centroid += q * 0.125f;
    auto segment = [](const m3dV& x, const m3dV& a, const m3dV& b) {
        const m3dV ab = b - a;
        const float len = ab.LengthSq();
        const float t = std::clamp(len > 0.0f ? m3dV::Dot(x - a, ab) / len : 0.0f, 0.0f, 1.0f);
        return (a + ab * t - x).LengthSq();
    };
    bool inside = true;
    float best = 1e38f;
    for (const auto& f : faces) {
        const m3dV q[4] = {v[f[0]], v[f[1]], v[f[2]], v[f[3]]};
        m3dV n = m3dV::Cross(q[1] - q[0], q[2] - q[0]);
        const m3dV unit = n;
        if (m3dV::Dot(n, centroid - q[0]) > 0.0f)
            n = -n;
        if (m3dV::Dot(n, p - q[0]) > 0.0f)
            inside = false;
        float d = 1e38f;
        m3dV u = unit;
        bool onFace = false;
        if (u.Normalize()) {
            const float h = m3dV::Dot(u, p - q[0]);
            const m3dV onPlane = p - u * h;
            onFace = true;
            for (int i = 0; i < 4 && onFace; ++i)
                onFace = m3dV::Dot(m3dV::Cross(q[(i + 1) % 4] - q[i], onPlane - q[i]), u) >= 0.0f;
            if (onFace)
                d = h * h;
        }
        if (!onFace)
            for (int i = 0; i < 4; ++i)
                d = std::min(d, segment(p, q[i], q[(i + 1) % 4]));
        best = std::min(best, d);
    }
    if (inside)
        return -1;
    return radius * radius >= best ? -1 : 1;
}

// Spheres around a camera's view volume, near its faces and edges: centres
// at view depths from before near to past far, across the window and out
// beyond it, in five sizes.
template <class TEST>
void ForEachProbe(const m3dCAMERA& camera, TEST test)
{
    const m3dMATR& m = camera.GetPlacement();
    const m3dV x = {m.m[0][0], m.m[0][1], m.m[0][2]}, y = {m.m[1][0], m.m[1][1], m.m[1][2]};
    const m3dV z = {m.m[2][0], m.m[2][1], m.m[2][2]};
    const float depths[] = {-0.5f, 0.05f, 0.3f,  1.0f,  1.5f,  2.5f,   5.0f,  20.0f,
                            45.0f, 52.0f, 55.0f, 80.0f, 99.0f, 103.0f, 120.0f};
    for (float d : depths)
        for (float sx = -1.6f; sx <= 1.61f; sx += 0.1f)
            for (float sy = -1.6f; sy <= 1.61f; sy += 0.1f)
                for (float r : {0.02f, 0.4f, 1.2f, 3.0f, 8.0f}) {
                    const float reach = std::max(d, 2.0f);
                    test(camera.GetEye() + x * (sx * reach) + y * (sy * reach * 0.75f) + z * d, r);
                }
}

// The sphere test keeps the last view volume it worked out: after a camera
// of other settings, each change of near, far or the window (without a new
// frustum, and with one) must read as the volume it made.
TEST(M3dCameraTest, SphereTestFollowsEachChangeOfTheVolume)
{
    m3dCAMERA base;
    base.SetPosition(1.0f, 2.0f, 3.0f);
    base.Yaw(20.0f);
    base.SetFar(100.0f);
    base.BuildFrustum();
    // clang-format off
    const struct { const char* what; void (*change)(m3dCAMERA&); } writers[] = {
        {"SetFar",         [](m3dCAMERA& c) { c.SetFar(50.0f); }},
        {"SetNear",        [](m3dCAMERA& c) { c.SetNear(2.0f); }},
        {"SetFovDeg",      [](m3dCAMERA& c) { c.SetFovDeg(60.0f); }},
        {"SetFovYDeg",     [](m3dCAMERA& c) { c.SetFovYDeg(30.0f); }},
        {"SetWindowWidth", [](m3dCAMERA& c) { c.SetWindowWidth(0.05f); }},
        {"SetWindow",      [](m3dCAMERA& c) { c.SetWindow(-0.05f, -0.02f, 0.1f, 0.05f); }},
    };
    // clang-format on
    // Just past base's far plane: a sphere its quick planes leave open.
    const m3dV past = base.GetEye() + base.GetDirection() * 101.0f;
    EXPECT_EQ(base.TestSphere(past.x, past.y, past.z, 2.0f), -1);
    std::vector<int> baseAnswers;
    ForEachProbe(base, [&](const m3dV& c, float r) { baseAnswers.push_back(SphereAgainstVolume(base, base, c, r)); });
    for (const auto& w : writers) {
        m3dCAMERA changed = base;
        w.change(changed);
        m3dCAMERA rebuilt = changed;
        rebuilt.BuildFrustum();
        for (const m3dCAMERA* camera : {&changed, &rebuilt}) {
            const char* how = camera == &changed ? " without a new frustum" : " with a new frustum";
            int differs = 0, mismatches = 0;
            size_t probe = 0;
            ForEachProbe(base, [&](const m3dV& c, float r) {
                const int answer = SphereAgainstVolume(camera == &changed ? base : rebuilt, *camera, c, r);
                differs += answer != baseAnswers[probe++] ? 1 : 0;
                mismatches += camera->TestSphere(c.x, c.y, c.z, r) != answer ? 1 : 0;
            });
            EXPECT_GT(differs, 0) << w.what << how << ": the probes do not see the change";
            EXPECT_EQ(mismatches, 0) << w.what << how;
        }
    }
}

TEST(M3dCameraTest, FrustumAndCulling)
{
    m3dCAMERA camera;
    camera.BuildFrustum();
    const m3dFRUSTUM& f = camera.GetFrustum();
    EXPECT_EQ(f.planeCount, 5);
    EXPECT_TRUE(f.hasCorners);
    const m3dV ahead = {0.0f, 0.0f, -1.0f};
    EXPECT_FALSE(f.IsPointOutside(ahead));
    EXPECT_EQ(camera.IsPointOutside(ahead), -1);
    EXPECT_EQ(camera.IsPointOutside({0.0f, 0.0f, 1.0f}), 1);
    EXPECT_TRUE(f.IsPointOutside({0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(f.IsPointOutside(Ahead(45.0f, 0.0f)));
    EXPECT_TRUE(f.IsPointOutside(Ahead(-45.0f, 0.0f)));
    EXPECT_TRUE(f.IsPointOutside(Ahead(0.0f, 34.0f)));
    EXPECT_TRUE(f.IsPointOutside(Ahead(0.0f, -34.0f)));
    EXPECT_FALSE(f.IsPointOutside(Ahead(35.0f, 30.0f)));

    // clang-format off
    const struct { const char* what; m3dV centre; float radius; int result; } spheres[] = {
        {"before near, reaching it",   {0.0f, 0.0f, -0.05f}, 0.1f,   -1},
        {"before near, short of it",   {0.0f, 0.0f, -0.05f}, 0.01f,   1},
        {"inside",                     {0.0f, 0.0f, -50.0f}, 0.01f,  -1},
        {"behind",                     {0.0f, 0.0f, 5.0f},   1.0f,    1},
        {"beside, reaching the side",  {12.0f, 0.0f, -10.0f}, 4.0f,  -1},
        {"beside, short of the side",  {12.0f, 0.0f, -10.0f}, 2.0f,   1},
        {"past far",                   {0.0f, 0.0f, -10010.0f}, 5.0f, 1},
        {"past far, reaching it",      {0.0f, 0.0f, -10010.0f}, 11.0f, -1},
    };
    // clang-format on
    for (const auto& s : spheres)
        EXPECT_EQ(camera.TestSphere(s.centre.x, s.centre.y, s.centre.z, s.radius), s.result) << s.what;

    // Beside: 10 ahead the half width is 10 tan 40 = 8.39; the side plane
    // leans at 40 degrees, so (12, -10) lies (12 - 8.39) cos 40 = 2.77 from it.
    EXPECT_EQ(camera.TestOBox(m3dOBOX{{-0.05f, -0.05f, -0.15f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.1f, 0.1f, 0.1f}}),
              0);
    EXPECT_EQ(camera.TestOBox(m3dOBOX{{-1.0f, -1.0f, 50.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {2.0f, 2.0f, 2.0f}}),
              1);
    EXPECT_EQ(camera.TestBox({{-1.0f, -1.0f, -21.0f}, {1.0f, 1.0f, -20.0f}}), -1);
    EXPECT_EQ(camera.TestBox({{30.0f, -1.0f, -21.0f}, {32.0f, 1.0f, -20.0f}}), 1);
}

TEST(M3dCameraTest, AnimateMovesTheTargetCamera)
{
    m3dCAMERA source;
    auto* path = new m3dSPL_LINEAR3D;
    path->SetKeyCountZeroed(2);
    path->SetKey(0, 0.0f, m3dV{0.0f, 0.0f, 0.0f});
    path->SetKey(1, 1.0f, m3dV{10.0f, 0.0f, 0.0f});
    source.SetPositionSpline(path);
    auto* fov = new m3dSPL_LINEAR1D;
    fov->SetKeyCountZeroed(2);
    fov->SetKey(0, 0.0f, 30.0f);
    fov->SetKey(1, 1.0f, 90.0f);
    source.SetFovSpline(fov);

    m3dCAMERA target;
    source.Animate(0.5f, m3dCAMERA::ANIM_POSITION, &target);
    EXPECT_TRUE(m3dV::IsNear(target.GetPosition(), {5.0f, 0.0f, 0.0f}, 1e-4f));
    EXPECT_TRUE(m3dV::IsNear(source.GetPosition(), {0.0f, 0.0f, 0.0f}, 1e-6f));
    EXPECT_FLOAT_EQ(target.GetFovDeg(), 80.0f);   // the field of view was not asked for

    source.Animate(0.5f, m3dCAMERA::ANIM_FOV, &target);
    EXPECT_NEAR(target.GetFovDeg(), 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(source.GetFovDeg(), 80.0f);
    // Without the position flag the target takes the source's placement.
    EXPECT_TRUE(m3dV::IsNear(target.GetPosition(), {0.0f, 0.0f, 0.0f}, 1e-6f));
    // A flag without its spline does nothing.
    source.Animate(0.5f, m3dCAMERA::ANIM_ROLL | m3dCAMERA::ANIM_TARGET);
    EXPECT_TRUE(m3dV::IsNear(source.GetDirection(), {0.0f, 0.0f, -1.0f}, 1e-6f));

    // A copy animates with its own clone of the splines.
    m3dCAMERA copy(source);
    copy.Animate(1.0f, m3dCAMERA::ANIM_POSITION);
    EXPECT_TRUE(m3dV::IsNear(copy.GetPosition(), {10.0f, 0.0f, 0.0f}, 1e-4f));
    target = copy;
    target.Animate(0.0f, m3dCAMERA::ANIM_FOV);
    EXPECT_NEAR(target.GetFovDeg(), 30.0f, 1e-3f);
}

}   // namespace
