// A point light's cube faces as one mask term: the block's faces read as
// the shader reads them give every point the map coordinates of the face
// view that holds it, a face not drawn gives none, and the faces' tiles
// lie side by side in the cube map.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "engine/m3d/m3d_matrix.h"
#include "engine/render/gsr_shadow_cube.h"
#include "engine/render/gsr_shadow_targets.h"

namespace {

// A point light's six face views (as the frame prepares them): at
// (3, 2, -4), range 20, near 0.5.
struct CUBE_FACES {
    gsSM_VIEW_BANK_SIDE bank;
    uint8_t bytes[8] = {};
    const gsSM_VIEW* views[gsSM_CUBE_FACES] = {};
    m3dV light = {3.0f, 2.0f, -4.0f};

    CUBE_FACES()
    {
        gsSM_LIGHT record;
        record.kind = gsSM_KIND_POINT;
        record.position = light;
        record.range = 20.0f;
        record.boundingRadius = 10.0f;
        record.nearDistance = 0.5f;
        gsSM_VIEW_INPUT input;
        input.sizeClass = 3;
        input.final = true;
        gsSM_VIEW_QUEUE queue(bank, nullptr);
        for (uint8_t& b : bytes)
            b = 0xFF;
        gsSmPreparePoint(record, input, queue, bytes);
        for (const uint8_t b : bytes)
            if (b != 0xFF && bank.views[b].part == gsSM_PART_FACE)
                views[bank.views[b].partIndex] = &bank.views[b];
    }
};

// A camera at (0, 1, -30) looking down +z.
m3dMATR CubeCameraViewProjection()
{
    m3dMATR view;
    view.SetIdentity();
    view.m[3][1] = -1.0f;
    view.m[3][2] = 30.0f;
    m3dMATR projection;
    projection.SetPerspectiveFov(1.2f, 16.0f / 9.0f, 0.5f, 300.0f);
    m3dMATR out;
    m3dMATR::Mul(view, projection, out);
    return out;
}

void CubeDot4(const float (&block)[17][4], int32_t first, const float p[4], float out[4])
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = p[0] * block[first + i][0] + p[1] * block[first + i][1] + p[2] * block[first + i][2] +
                 p[3] * block[first + i][3];
}

}   // namespace

TEST(ShadowCube, EveryPointTakesTheMapCoordinatesOfTheFaceThatHoldsIt)
{
    const CUBE_FACES faces;
    for (const gsSM_VIEW* view : faces.views)
        ASSERT_NE(view, nullptr);
    const m3dMATR camera = CubeCameraViewProjection();
    gsSM_MASK_BLOCK cube;
    ASSERT_TRUE(gsSmMaskCubeBlock(camera, faces.views, 384, cube));
    // Offsets from the light into each face, near its edges and corners too.
    const m3dV offsets[] = {{9.0f, 1.0f, -2.0f},  {-12.0f, 3.0f, 4.0f}, {0.5f, 15.0f, -0.2f}, {2.0f, -7.0f, 6.9f},
                            {-1.0f, 2.0f, 18.0f}, {4.0f, -3.0f, -5.0f}, {6.0f, 5.9f, 1.0f},   {-8.0f, -7.99f, 7.9f}};
    for (const m3dV& d : offsets) {
        SCOPED_TRACE(testing::Message() << "offset " << d.x << " " << d.y << " " << d.z);
        int32_t face = -1;
        float coordinates[3] = {};
        ASSERT_TRUE(gsSmCubeLookup(cube, d, face, coordinates));
        ASSERT_GE(face, 0);
        ASSERT_LT(face, gsSM_CUBE_FACES);
        // The face's own block carries its light transform at 8-11.
        gsSM_MASK_BLOCK own;
        ASSERT_TRUE(gsSmMaskBlock(camera, *faces.views[face], 384, own));
        const m3dV world = faces.light + d;
        const float p[4] = {world.x, world.y, world.z, 1.0f};
        float map[4];
        CubeDot4(own.r, 8, p, map);
        ASSERT_GT(map[3], 0.0f);
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(coordinates[c], map[c] / map[3], 1e-4f) << "coordinate " << c;
            EXPECT_GE(coordinates[c], -1e-5f) << "inside the face's map";
            EXPECT_LE(coordinates[c], 1.0f + 1e-5f) << "inside the face's map";
        }
    }
}

// Registers 4-7 take a pixel to where the face's own block takes it, less
// the light's position; the filter is the first face's.
TEST(ShadowCube, APixelGoesToItsOffsetFromTheLight)
{
    const CUBE_FACES faces;
    const m3dMATR camera = CubeCameraViewProjection();
    gsSM_MASK_BLOCK cube;
    gsSM_MASK_BLOCK own;
    ASSERT_TRUE(gsSmMaskCubeBlock(camera, faces.views, 384, cube));
    ASSERT_TRUE(gsSmMaskBlock(camera, *faces.views[0], 384, own));
    const float pixels[2][4] = {{0.3f, 0.6f, 0.9f, 1.0f}, {0.9f, 0.1f, 0.99f, 1.0f}};
    for (const float(&pixel)[4] : pixels) {
        float a[4];
        float b[4];
        CubeDot4(cube.r, 4, pixel, a);
        CubeDot4(own.r, 4, pixel, b);
        ASSERT_GT(std::fabs(a[3]), 1e-12f);
        EXPECT_NEAR(a[0] / a[3], b[0] / b[3] - faces.light.x, 1e-3f);
        EXPECT_NEAR(a[1] / a[3], b[1] / b[3] - faces.light.y, 1e-3f);
        EXPECT_NEAR(a[2] / a[3], b[2] / b[3] - faces.light.z, 1e-3f);
    }
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(cube.r[12][c], own.r[12][c]);
}

// A face the camera does not see is not drawn: the points of its part of
// the cube take no face, the others still do; without faces, or with a
// view that is no cube face, there is no block.
TEST(ShadowCube, AFaceNotDrawnHoldsNoPoint)
{
    CUBE_FACES faces;
    const m3dMATR camera = CubeCameraViewProjection();
    faces.views[3] = nullptr;   // -y
    gsSM_MASK_BLOCK cube;
    ASSERT_TRUE(gsSmMaskCubeBlock(camera, faces.views, 384, cube));
    int32_t face = -1;
    float coordinates[3] = {};
    EXPECT_FALSE(gsSmCubeLookup(cube, {1.0f, -9.0f, 2.0f}, face, coordinates));
    EXPECT_TRUE(gsSmCubeLookup(cube, {1.0f, 9.0f, 2.0f}, face, coordinates));
    EXPECT_EQ(face, 2);
    EXPECT_FALSE(gsSmCubeLookup(cube, {0.0f, 0.0f, 0.0f}, face, coordinates)) << "the light itself";

    const gsSM_VIEW* none[gsSM_CUBE_FACES] = {};
    EXPECT_FALSE(gsSmMaskCubeBlock(camera, none, 384, cube));
    gsSM_VIEW turned = *faces.views[0];
    turned.partIndex = 1;   // looks along +x, not -x
    const gsSM_VIEW* wrong[gsSM_CUBE_FACES] = {nullptr, &turned};
    EXPECT_FALSE(gsSmIsCubeFace(turned));
    EXPECT_FALSE(gsSmMaskCubeBlock(camera, wrong, 384, cube));
    gsSM_VIEW moved = *faces.views[4];
    const m3dMATR& axes = moved.camera.GetPlacement();
    moved.camera.SetAxes(faces.light + m3dV{0.0f, 0.5f, 0.0f}, {axes.m[1][0], axes.m[1][1], axes.m[1][2]},
                         {axes.m[0][0], axes.m[0][1], axes.m[0][2]}, moved.camera.GetDirection());
    const gsSM_VIEW* apart[gsSM_CUBE_FACES] = {faces.views[0], nullptr, nullptr, nullptr, &moved};
    EXPECT_FALSE(gsSmMaskCubeBlock(camera, apart, 384, cube)) << "faces of two eyes";
    // A face turned about its axis is still a cube face, but its map does
    // not take u and v as the shader works them out.
    gsSM_VIEW rolled = *faces.views[0];
    const m3dMATR& own = rolled.camera.GetPlacement();
    const m3dV up = {own.m[1][0], own.m[1][1], own.m[1][2]};
    const m3dV right = {own.m[0][0], own.m[0][1], own.m[0][2]};
    rolled.camera.SetAxes(faces.light, right, up * -1.0f, rolled.camera.GetDirection());
    EXPECT_TRUE(gsSmIsCubeFace(rolled));
    const gsSM_VIEW* turnedAbout[gsSM_CUBE_FACES] = {&rolled};
    EXPECT_FALSE(gsSmMaskCubeBlock(camera, turnedAbout, 384, cube)) << "a face turned about its axis";
    const gsSM_VIEW* placed[gsSM_CUBE_FACES] = {faces.views[0]};
    EXPECT_TRUE(gsSmMaskCubeBlock(camera, placed, 384, cube)) << "the face as the maps place it";
}

// The six tiles fill the cube map without overlap; the cube volume spans
// the face's far distance each way around the light.
TEST(ShadowCube, TheTilesFillTheCubeMapAndTheVolumeHoldsTheFaces)
{
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (int32_t f = 0; f < gsSM_CUBE_FACES; ++f) {
        int32_t x = -1;
        int32_t y = -1;
        gsSmCubeTile(f, 256, x, y);
        EXPECT_EQ(x % 256, 0);
        EXPECT_EQ(y % 256, 0);
        EXPECT_LT(x, gsSM_CUBE_COLUMNS * 256);
        EXPECT_LT(y, gsSM_CUBE_ROWS * 256);
        tiles.insert({x, y});
    }
    EXPECT_EQ(tiles.size(), size_t(gsSM_CUBE_FACES));

    const CUBE_FACES faces;
    gsSM_VIEW volume;
    gsSmCubeVolume(*faces.views[0], volume);
    m3dMATR view;
    m3dMATR projection;
    gsSmLightViewMatrices(volume, view, projection);
    m3dMATR viewProjection;
    m3dMATR::Mul(view, projection, viewProjection);
    // The cube's corners land on the volume's clip corners.
    for (int32_t i = 0; i < 8; ++i) {
        const m3dV corner =
            faces.light + m3dV{(i & 1) ? 20.0f : -20.0f, (i & 2) ? 20.0f : -20.0f, (i & 4) ? 20.0f : -20.0f};
        float clip[4];
        for (int32_t c = 0; c < 4; ++c)
            clip[c] = corner.x * viewProjection.m[0][c] + corner.y * viewProjection.m[1][c] +
                      corner.z * viewProjection.m[2][c] + viewProjection.m[3][c];
        EXPECT_NEAR(std::fabs(clip[0] / clip[3]), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(clip[1] / clip[3]), 1.0f, 1e-4f);
        const float depth = clip[2] / clip[3];
        EXPECT_TRUE(std::fabs(depth) < 1e-4f || std::fabs(depth - 1.0f) < 1e-4f) << depth;
    }
}
