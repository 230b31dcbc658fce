// Shadow-map projection fitting: camera slices, the orthographic, spot and
// point-light fits and the atlas texture matrix.

#include "engine/obj/obj_shadow_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_poly.h"

namespace {

constexpr float kFitHalfPi = 1.5707964f;

struct FIT_CLIP {
    float x, y, z;
};

// The point through the matrix, divided by w.
FIT_CLIP FitProject(const m3dMATR& m, const m3dV& p)
{
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = p.x * m.m[0][k] + p.y * m.m[1][k] + p.z * m.m[2][k] + m.m[3][k];
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

// A camera away from the origin looking down and sideways, its slice from 1
// to 40.
m3dCAMERA FitCamera()
{
    m3dCAMERA camera;
    camera.SetPosition(12.0f, 7.0f, -3.0f);
    camera.SetDirection({0.4f, -0.3f, -0.8f});
    camera.SetFovDeg(70.0f);
    return camera;
}

m3dFRUSTUM_PLANE FitPlane(const m3dV& normal, const m3dV& point)
{
    m3dFRUSTUM_PLANE plane;
    plane.SetPlaneFromNormal(normal, point);
    plane.UpdateSelector();
    return plane;
}

float FitDepth(const m3dCAMERA& camera, const m3dV& p)
{
    m3dV dir = camera.GetDirection();
    dir.NormalizeOrUp();
    return m3dV::Dot(dir, p - camera.GetPosition());
}

TEST(ShadowSlice, CornersLieOnTheCornerRaysAtBothDistances)
{
    const m3dCAMERA camera = FitCamera();
    smFRUSTUM_SLICE slice;
    EXPECT_FALSE(slice.Build(camera, 2.0f, 30.0f, nullptr, nullptr, nullptr));
    EXPECT_EQ(slice.nearDistance, 2.0f);
    EXPECT_EQ(slice.farDistance, 30.0f);
    ASSERT_EQ(slice.points.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        m3dV ray;
        camera.GetCornerDir(i, ray);
        const m3dV& n = slice.corners[2 * i];
        const m3dV& f = slice.corners[2 * i + 1];
        EXPECT_NEAR(FitDepth(camera, n), 2.0f, 1e-4f);
        EXPECT_NEAR(FitDepth(camera, f), 30.0f, 1e-3f);
        // Both on the ray through the eye.
        const m3dV toFar = f - camera.GetPosition();
        EXPECT_NEAR(m3dV::Cross(toFar, ray).Length(), 0.0f, 1e-3f);
        EXPECT_GT(m3dV::Dot(toFar, ray), 0.0f);
        EXPECT_EQ(slice.points[2 * i].x, n.x);
        EXPECT_EQ(slice.points[2 * i + 1].z, f.z);
    }

    // A corner source replaces the camera's window: a window half as wide.
    m3dPOLY2 narrow = camera.GetWindowPolygon();
    for (int i = 0; i < 4; ++i)
        narrow.points[i].u *= 0.5f;
    smFRUSTUM_SLICE small;
    small.Build(camera, 2.0f, 30.0f, nullptr, nullptr, &narrow);
    EXPECT_NEAR((small.corners[1] - small.corners[3]).Length(), (slice.corners[1] - slice.corners[3]).Length() * 0.5f,
                1e-3f);
}

TEST(ShadowSlice, PlanesAndClipVolumeCutTheFaces)
{
    const m3dCAMERA camera = FitCamera();
    m3dV dir = camera.GetDirection();
    dir.NormalizeOrUp();
    const m3dV eye = camera.GetPosition();
    // Keep depths 10 to 20 of a slice from 2 to 30.
    const m3dFRUSTUM_PLANE band[2] = {FitPlane(dir, eye + dir * 10.0f), FitPlane(-dir, eye + dir * 20.0f)};
    smFRUSTUM_SLICE slice;
    EXPECT_FALSE(slice.Build(camera, 2.0f, 30.0f, band, nullptr, nullptr));
    // The four side faces survive as quads; the near and far faces are gone.
    EXPECT_EQ(slice.points.size(), 16u);
    float lo = 1e9f, hi = -1e9f;
    for (const m3dV& p : slice.points) {
        lo = std::fmin(lo, FitDepth(camera, p));
        hi = std::fmax(hi, FitDepth(camera, p));
    }
    EXPECT_NEAR(lo, 10.0f, 1e-3f);
    EXPECT_NEAR(hi, 20.0f, 1e-3f);

    // Planes that keep nothing leave the slice empty.
    const m3dFRUSTUM_PLANE beyond[2] = {FitPlane(dir, eye + dir * 50.0f), band[1]};
    EXPECT_TRUE(slice.Build(camera, 2.0f, 30.0f, beyond, nullptr, nullptr));
    EXPECT_TRUE(slice.points.empty());

    // A clip volume takes the planes' place.
    m3dFRUSTUM volume;
    volume.planeCount = 1;
    volume.planes[0] = beyond[0];
    EXPECT_TRUE(slice.Build(camera, 2.0f, 30.0f, band, &volume, nullptr));
    volume.planes[0] = FitPlane(dir, eye + dir * 25.0f);
    EXPECT_FALSE(slice.Build(camera, 2.0f, 30.0f, band, &volume, nullptr));
    for (const m3dV& p : slice.points)
        EXPECT_GE(FitDepth(camera, p), 25.0f - 1e-3f);
    // The far face is whole: its four corners are among the points.
    int farCorners = 0;
    for (const m3dV& p : slice.points)
        for (int i = 1; i < 8; i += 2)
            farCorners += (p - slice.corners[i]).Length() < 1e-3f;
    EXPECT_GE(farCorners, 4);
}

// A light view looking along direction from origin.
m3dMATR FitLightView(const m3dV& origin, const m3dV& direction)
{
    m3dMATR view;
    view.SetViewDirZ(origin, direction);
    return view;
}

TEST(ShadowFitOrtho, PointsBehindTheOriginKeepTheLeastDepth)
{
    const std::vector<m3dV> behind = {{1.0f, 2.0f, -3.0f}, {-4.0f, 0.5f, -1.0f}, {2.0f, -1.0f, -8.0f}};
    const m3dV origin = {0.0f, 0.0f, 0.0f}, direction = {0.0f, 0.0f, 1.0f};
    for (int32_t mapSize : {-1, 512}) {
        for (float extra : {0.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "map " << mapSize << " extra " << extra);
            smSHADOW_FIT fit;
            fit.points = behind.data();
            fit.count = int32_t(behind.size());
            fit.FitOrtho(FitLightView(origin, direction), origin, direction, mapSize, extra);
            const float farDist = (2.0f + extra) * 1.005f;
            EXPECT_NEAR(fit.projection.m[2][2], 1.0f / farDist, 1e-6f);
            EXPECT_EQ(fit.projection.m[3][2], 0.0f);
        }
    }
}

TEST(ShadowFitOrtho, BoundsFitMapsThePointsOntoTheClipSquare)
{
    const std::vector<m3dV> pts = {{1.0f, 2.0f, 5.0f}, {-4.0f, 0.5f, 9.0f}, {2.0f, -1.0f, 3.0f}};
    const m3dV origin = {0.0f, 0.0f, 0.0f}, direction = {0.0f, 0.0f, 1.0f};
    smSHADOW_FIT fit;
    fit.points = pts.data();
    fit.count = 3;
    fit.FitOrtho(FitLightView(origin, direction), origin, direction, -1, 0.0f);
    float minX = 9.0f, maxX = -9.0f, minY = 9.0f, maxY = -9.0f;
    for (const m3dV& p : pts) {
        const FIT_CLIP c = FitProject(fit.viewProjection, p);
        minX = std::fmin(minX, c.x), maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y), maxY = std::fmax(maxY, c.y);
        EXPECT_GE(c.z, 0.0f);
        EXPECT_LE(c.z, 1.0f);
    }
    EXPECT_NEAR(minX, -1.0f, 1e-5f);
    EXPECT_NEAR(maxX, 1.0f, 1e-5f);
    EXPECT_NEAR(minY, -1.0f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);

    // One point (no extent) still gives a finite projection.
    fit.count = 1;
    fit.FitOrtho(FitLightView(origin, direction), origin, direction, -1, 0.0f);
    EXPECT_TRUE(fit.projection.IsFinite());
    fit.count = 0;
    fit.FitOrtho(FitLightView(origin, direction), origin, direction, 256, 0.0f);
    EXPECT_TRUE(fit.projection.IsFinite());
}

// The size of the snapped square (its side in light space) and whether the
// world origin falls on a texel corner.
float FitSquareSide(const smSHADOW_FIT& fit) { return 2.0f / fit.projection.m[0][0]; }

TEST(ShadowFitOrtho, SnappedSquareKeepsItsSizeAsTheCameraRolls)
{
    m3dV light = {0.3f, -0.8f, 0.5f};
    light.Normalize();
    const m3dV lightOrigin = {0.0f, 40.0f, 0.0f};
    const m3dMATR lightView = FitLightView(lightOrigin, light);
    const int32_t mapSize = 1024;
    m3dCAMERA camera = FitCamera();
    float side = 0.0f;
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        smFRUSTUM_SLICE slice;
        ASSERT_FALSE(slice.Build(camera, 1.0f, 40.0f, nullptr, nullptr, nullptr));
        smSHADOW_FIT fit;
        fit.SetPoints(slice);
        fit.FitOrtho(lightView, lightOrigin, light, mapSize, 5.0f);
        if (step == 0)
            side = FitSquareSide(fit);
        EXPECT_NEAR(FitSquareSide(fit), side, side * 1e-6f);
        EXPECT_NEAR(fit.projection.m[0][0], fit.projection.m[1][1], 1e-7f);
        // The world origin lands on a texel corner.
        const float ox = fit.viewProjection.m[3][0] * mapSize * 0.5f;
        const float oy = fit.viewProjection.m[3][1] * mapSize * 0.5f;
        EXPECT_NEAR(ox, std::round(ox), 2e-3f);
        EXPECT_NEAR(oy, std::round(oy), 2e-3f);
        // The square holds the whole slice (snapping moves it by less than a
        // texel).
        for (const m3dV& p : slice.points) {
            const FIT_CLIP c = FitProject(fit.viewProjection, p);
            EXPECT_LE(std::fabs(c.x), 1.0f + 2.0f / mapSize);
            EXPECT_LE(std::fabs(c.y), 1.0f + 2.0f / mapSize);
        }
        camera.Roll(23.0f);
        camera.MoveLocal(0.37f, 0.11f, 0.0f);
    }
    // The side is the longer of the body and far-face diagonals, squared
    // and rounded up.
    smFRUSTUM_SLICE slice;
    slice.Build(FitCamera(), 1.0f, 40.0f, nullptr, nullptr, nullptr);
    const float body = (slice.corners[0] - slice.corners[5]).LengthSq();
    const float farFace = (slice.corners[1] - slice.corners[5]).LengthSq();
    EXPECT_NEAR(side, std::sqrt(std::fmax(std::ceil(body), std::ceil(farFace))), side * 1e-6f);
}

TEST(ShadowFitSpot, PointsOutsideTheLightsViewAreReported)
{
    // A light at the origin looking along +z with a 90-degree view, near 1,
    // far 50: clip x = x / z.
    const m3dV origin = {0.0f, 0.0f, 0.0f}, direction = {0.0f, 0.0f, 1.0f};
    const m3dMATR lightView = FitLightView(origin, direction);
    struct CASE {
        const char* name;
        std::vector<m3dV> points;
        bool outside;
    } cases[] = {
        {"right of the view", {{15.0f, 0.0f, 10.0f}, {20.0f, 3.0f, 12.0f}, {11.0f, -2.0f, 10.0f}}, true},
        {"left of the view", {{-15.0f, 0.0f, 10.0f}, {-20.0f, 3.0f, 12.0f}}, true},
        {"above the view", {{0.0f, 15.0f, 10.0f}, {3.0f, 30.0f, 12.0f}}, true},
        {"below the view", {{0.0f, -15.0f, 10.0f}, {3.0f, -30.0f, 12.0f}}, true},
        {"beyond far", {{0.0f, 0.0f, 60.0f}, {1.0f, 1.0f, 70.0f}}, true},
        {"before near", {{0.0f, 0.0f, 0.5f}, {0.1f, 0.1f, 0.2f}}, true},
        {"behind the light", {{0.0f, 0.0f, -5.0f}, {1.0f, 1.0f, -10.0f}}, true},
        {"no points", {}, true},
        {"inside", {{1.0f, 1.0f, 10.0f}}, false},
        {"straddling", {{15.0f, 0.0f, 10.0f}, {-15.0f, 0.0f, 10.0f}}, false},
        {"partly behind", {{1.0f, 1.0f, 10.0f}, {0.0f, 0.0f, -5.0f}}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        smSHADOW_FIT fit;
        fit.points = c.points.data();
        fit.count = int32_t(c.points.size());
        EXPECT_EQ(fit.FitSpot(lightView, origin, direction, kFitHalfPi, 50.0f, 1.0f, false), c.outside);
    }
}

TEST(ShadowFitSpot, CropNarrowsTheProjectionToThePoints)
{
    const m3dV origin = {0.0f, 0.0f, 0.0f}, direction = {0.0f, 0.0f, 1.0f};
    const m3dMATR lightView = FitLightView(origin, direction);
    const std::vector<m3dV> pts = {{1.0f, 2.0f, 10.0f}, {3.0f, 0.0f, 10.0f}, {2.0f, 1.0f, 20.0f}};
    smSHADOW_FIT fit;
    fit.points = pts.data();
    fit.count = 3;
    // Without crop: the full 90-degree view to far 50 x 1.005.
    ASSERT_FALSE(fit.FitSpot(lightView, origin, direction, kFitHalfPi, 50.0f, 1.0f, false));
    EXPECT_NEAR(fit.projection.m[0][0], 1.0f, 1e-6f);
    const float far0 = 50.0f * 1.005f;
    EXPECT_NEAR(fit.projection.m[2][2], far0 / (far0 - 1.0f), 1e-6f);

    // With crop: far drops to the points' depth and they fill the clip square.
    ASSERT_FALSE(fit.FitSpot(lightView, origin, direction, kFitHalfPi, 50.0f, 1.0f, true));
    const float far1 = 20.0f * 1.005f;
    EXPECT_NEAR(fit.projection.m[2][2], far1 / (far1 - 1.0f), 1e-6f);
    float minX = 9.0f, maxX = -9.0f, minY = 9.0f, maxY = -9.0f;
    for (const m3dV& p : pts) {
        const FIT_CLIP c = FitProject(fit.viewProjection, p);
        minX = std::fmin(minX, c.x), maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y), maxY = std::fmax(maxY, c.y);
        EXPECT_LE(c.z, 1.0f);
    }
    EXPECT_NEAR(minX, -1.0f, 1e-5f);
    EXPECT_NEAR(maxX, 1.0f, 1e-5f);
    EXPECT_NEAR(minY, -1.0f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);

    // A point behind the light has no bounded projection: the crop keeps the
    // whole view rather than a mirrored part of it.
    const std::vector<m3dV> mixed = {{1.0f, 2.0f, 10.0f}, {3.0f, 0.0f, 10.0f}, {-2.0f, -3.0f, -4.0f}};
    fit.points = mixed.data();
    fit.count = 3;
    ASSERT_FALSE(fit.FitSpot(lightView, origin, direction, kFitHalfPi, 50.0f, 1.0f, true));
    EXPECT_NEAR(fit.projection.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(fit.projection.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(fit.projection.m[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(fit.projection.m[2][1], 0.0f, 1e-6f);
}

TEST(ShadowFitPoint, FitsPointsInRangeAndFailsOtherwise)
{
    const m3dCAMERA camera;
    const m3dV light = {1.0f, 2.0f, 3.0f};
    // A cluster about 20 units from the light.
    std::vector<m3dV> cluster;
    for (int i = 0; i < 8; ++i)
        cluster.push_back(light +
                          m3dV{(i & 1) ? 2.0f : -2.0f, (i & 2) ? 1.5f : -1.0f, -20.0f + ((i & 4) ? 3.0f : 0.0f)});
    smSHADOW_FIT fit;
    fit.points = cluster.data();
    fit.count = int32_t(cluster.size());

    EXPECT_TRUE(fit.FitFromPoint(camera, light, 10.0f, 0.5f)) << "every point beyond the range";
    ASSERT_FALSE(fit.FitFromPoint(camera, light, 100.0f, 0.5f));
    float largest = 0.0f;
    for (const m3dV& p : cluster)
        largest = std::fmax(largest, (p - light).Length());
    const float farDist = largest * 1.005f;
    EXPECT_NEAR(fit.projection.m[2][2], farDist / (farDist - 0.5f), 1e-5f);
    float minX = 9.0f, maxX = -9.0f, minY = 9.0f, maxY = -9.0f;
    for (const m3dV& p : cluster) {
        const FIT_CLIP c = FitProject(fit.viewProjection, p);
        minX = std::fmin(minX, c.x), maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y), maxY = std::fmax(maxY, c.y);
        EXPECT_GE(c.z, 0.0f);
        EXPECT_LE(c.z, 1.0f);
    }
    EXPECT_NEAR(minX, -1.0f, 1e-4f);
    EXPECT_NEAR(maxX, 1.0f, 1e-4f);
    EXPECT_NEAR(minY, -1.0f, 1e-4f);
    EXPECT_NEAR(maxY, 1.0f, 1e-4f);

    // A range between the nearest and farthest point: far stops at the range.
    ASSERT_FALSE(fit.FitFromPoint(camera, light, 19.0f, 0.5f));
    EXPECT_NEAR(fit.projection.m[2][2], 19.095f / (19.095f - 0.5f), 1e-5f);

    // The aim runs along the camera's forward axis: the side comes from its
    // x axis instead, and the fit still works.
    const m3dV ahead = camera.GetPosition() + camera.GetDirection() * 30.0f;
    std::vector<m3dV> onAxis = {ahead + m3dV{1.0f, 0.0f, 0.0f}, ahead - m3dV{1.0f, 0.0f, 0.0f},
                                ahead + m3dV{0.0f, 1.0f, 0.0f}};
    fit.points = onAxis.data();
    fit.count = 3;
    EXPECT_FALSE(fit.FitFromPoint(camera, camera.GetPosition(), 100.0f, 0.5f));
    EXPECT_TRUE(fit.viewProjection.IsFinite());

    // Points around the light do not fit a 90-degree view; nothing fails
    // without points.
    std::vector<m3dV> around = {light + m3dV{10.0f, 0.0f, 0.0f}, light - m3dV{10.0f, 0.0f, 0.0f},
                                light + m3dV{0.0f, 0.0f, 10.0f}};
    fit.points = around.data();
    fit.count = 3;
    EXPECT_TRUE(fit.FitFromPoint(camera, light, 100.0f, 0.5f));
    fit.count = 0;
    EXPECT_TRUE(fit.FitFromPoint(camera, light, 100.0f, 0.5f));
}

TEST(ShadowFitTexture, ClipSpaceMapsIntoTheAtlasTile)
{
    smSHADOW_FIT fit;
    fit.projection.SetIdentity();
    struct CASE {
        int32_t tileX, tileY, tilesX, tilesY;
        m3dV clip;
        float u, v;
    } cases[] = {
        {1, 0, 2, 2, {-1.0f, 1.0f, 0.5f}, 0.5f, 0.0f},   {1, 0, 2, 2, {1.0f, -1.0f, 0.5f}, 1.0f, 0.5f},
        {0, 0, 2, 2, {0.0f, 0.0f, 0.5f}, 0.25f, 0.25f},  {1, 1, 2, 2, {1.0f, -1.0f, 0.5f}, 1.0f, 1.0f},
        {3, 0, 4, 1, {-1.0f, -1.0f, 0.5f}, 0.75f, 1.0f}, {0, 0, 1, 1, {0.5f, 0.5f, 0.5f}, 0.75f, 0.25f},
        {0, 0, 0, 0, {0.5f, 0.5f, 0.5f}, 0.75f, 0.25f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tileX << ", " << c.tileY << " of " << c.tilesX << " x "
                                        << c.tilesY);
        fit.SetTextureMatrix(c.tileX, c.tileY, c.tilesX, c.tilesY);
        m3dV t = c.clip;
        fit.textureMatrix.TransformPoint(t);
        EXPECT_NEAR(t.x, c.u, 1e-6f);
        EXPECT_NEAR(t.y, c.v, 1e-6f);
        EXPECT_NEAR(t.z, c.clip.z, 1e-6f);
    }

    // The light's projection comes first: a view-space point through the
    // texture matrix lands where its clip position says.
    fit.projection.SetPerspectiveFov(kFitHalfPi, 1.0f, 1.0f, 100.0f);
    fit.SetTextureMatrix(1, 0, 2, 2);
    const m3dV p = {-10.0f, 10.0f, 10.0f};
    const FIT_CLIP t = FitProject(fit.textureMatrix, p);
    EXPECT_NEAR(t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
}

}   // namespace
