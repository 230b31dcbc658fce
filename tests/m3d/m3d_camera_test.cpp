// Cameras: the view window from the fields of view, and whether a point is
// seen through it.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"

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

}   // namespace
