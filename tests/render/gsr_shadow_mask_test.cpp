// The shadow-mask stage: the mask pass's constant block (a pixel back to
// the world and on into a light view's map), the clip test of light views,
// and on the null device a directional light's maps and mask terms (its
// static sun map once, its splits every frame, each term into the light's
// channel only), the conditions under which nothing is drawn, and the mask
// bound for the light buffer afterwards; the light's caster bytes and static
// record choosing what each map draws, the effects' drawing into the maps and
// the maps' depth bias; the particle light queries each map of a light
// issues, and what their answers make of an emitter's visibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_light_vis.h"
#include "engine/fx/part_light_vis_scene.h"
#include "engine/fx/part_lights.h"
#include "engine/fx/part_query_pool.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_shadow_cube.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/render/rnd_frame.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/render/gsr_test_support.h"

namespace {

// p' = p x M over four components.
void Apply(const float p[4], const float (*rows)[4], float out[4])
{
    // The block holds the matrix's columns: each output is one register dotted.
    for (int32_t i = 0; i < 4; ++i)
        out[i] = p[0] * rows[i][0] + p[1] * rows[i][1] + p[2] * rows[i][2] + p[3] * rows[i][3];
}

void Project(const m3dMATR& m, const m3dV& p, float out[4])
{
    for (int32_t c = 0; c < 4; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
}

// A light view at the origin looking down +z: orthographic over x, y in
// [-10, 10] from 0 to 100, or a 90 degree perspective from 1 to 50.
gsSM_VIEW LightView(bool orthographic)
{
    gsSM_VIEW view;
    view.camera.SetAxes({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    view.orthographic = orthographic;
    view.halfExtent[0] = view.halfExtent[1] = 10.0f;
    view.nearDistance = orthographic ? 0.0f : 1.0f;
    view.farDistance = orthographic ? 100.0f : 50.0f;
    view.camera.SetNear(view.nearDistance);
    view.camera.SetFar(view.farDistance);
    view.camera.SetFovXYDeg(90.0f, 90.0f);
    view.camera.BuildFrustum();
    view.filterFactor = 1.7f;
    view.depthOffset = -0.002f;
    return view;
}

// A camera at (0, 0, -20) looking down +z.
m3dMATR CameraView()
{
    m3dMATR view;
    view.SetIdentity();
    view.m[3][2] = 20.0f;
    return view;
}

m3dMATR CameraProjection()
{
    m3dMATR projection;
    projection.SetPerspectiveFov(1.2f, 16.0f / 9.0f, 0.5f, 300.0f);
    return projection;
}

m3dMATR CameraViewProjection()
{
    m3dMATR out;
    m3dMATR::Mul(CameraView(), CameraProjection(), out);
    return out;
}

}   // namespace

TEST(ShadowMaskBlock, APixelGoesBackToTheWorldAndIntoTheMap)
{
    const m3dMATR camera = CameraViewProjection();
    for (const bool orthographic : {true, false}) {
        const gsSM_VIEW light = LightView(orthographic);
        gsSM_MASK_BLOCK block;
        ASSERT_TRUE(gsSmMaskBlock(camera, light, 512, block));
        for (const m3dV world : {m3dV{2.0f, -3.0f, 20.0f}, m3dV{-5.0f, 4.0f, 5.0f}}) {
            // The pixel the camera sees the point at: screen u, v (v down)
            // and the device depth.
            float clip[4];
            Project(camera, world, clip);
            const float pixel[4] = {0.5f + 0.5f * clip[0] / clip[3], 0.5f - 0.5f * clip[1] / clip[3], clip[2] / clip[3],
                                    1.0f};
            float back[4];
            Apply(pixel, &block.r[4], back);
            EXPECT_NEAR(back[0] / back[3], world.x, 1e-2f);
            EXPECT_NEAR(back[1] / back[3], world.y, 1e-2f);
            EXPECT_NEAR(back[2] / back[3], world.z, 1e-2f);
            // Into the light view's map.
            const float point[4] = {world.x, world.y, world.z, 1.0f};
            float map[4];
            Apply(point, &block.r[8], map);
            if (orthographic) {
                EXPECT_NEAR(map[0] / map[3], 0.5f + world.x / 20.0f, 1e-4f);
                EXPECT_NEAR(map[1] / map[3], 0.5f - world.y / 20.0f, 1e-4f);
                EXPECT_NEAR(map[2] / map[3], world.z / 100.0f, 1e-4f);
            } else {
                EXPECT_NEAR(map[0] / map[3], 0.5f + 0.5f * world.x / world.z, 1e-4f);
                EXPECT_NEAR(map[1] / map[3], 0.5f - 0.5f * world.y / world.z, 1e-4f);
                // Depth 0 at the near plane, 1 at the far one.
                EXPECT_NEAR(map[2] / map[3], (50.0f / 49.0f) * (1.0f - 1.0f / world.z), 1e-4f);
            }
        }
        // The filter: f = factor / map size, then the two depth terms.
        const float f = 1.7f / 512.0f;
        EXPECT_NEAR(block.r[12][0], 2.0f * f, 1e-7f);
        EXPECT_NEAR(block.r[12][1], -f, 1e-7f);
        EXPECT_FLOAT_EQ(block.r[12][2], -0.002f);
        EXPECT_FLOAT_EQ(block.r[12][3], gsSM_VIEW_CONSTANT);
    }
    // A camera without an inverse gives no block.
    gsSM_MASK_BLOCK block;
    EXPECT_FALSE(gsSmMaskBlock(m3dMATR{}, LightView(true), 512, block));
}

// Where the scene depth is the view depth d, the pixel transform takes
// (u d, v d, d, 1) back to the world; with the mask's size it takes back
// the half pixel the device draws the scene off the screen quad's texture
// coordinates (the scene's pixel centre at u - 0.5 / width, v - 0.5 /
// height), in both depth forms. The light transform and the filter stay.
// A projection that is not a perspective one gives no block.
TEST(ShadowMaskBlock, FromTheViewDepthAPixelGoesBackToTheWorld)
{
    const m3dMATR camera = CameraViewProjection();
    const m3dMATR projection = CameraProjection();
    const gsSM_VIEW light = LightView(false);
    constexpr int32_t width = 320, height = 180;
    gsSM_MASK_BLOCK device;
    ASSERT_TRUE(gsSmMaskBlock(camera, light, 512, device));
    struct CASE {
        bool viewDepth;
        int32_t width, height;
    };
    for (const CASE c : {CASE{true, 0, 0}, CASE{true, width, height}, CASE{false, width, height}}) {
        gsSM_MASK_SCREEN screen;
        screen.viewDepthProjection = c.viewDepth ? &projection : nullptr;
        screen.width = c.width;
        screen.height = c.height;
        gsSM_MASK_BLOCK block;
        ASSERT_TRUE(gsSmMaskBlock(camera, light, 512, block, screen));
        for (const m3dV world : {m3dV{2.0f, -3.0f, 20.0f}, m3dV{-5.0f, 4.0f, 5.0f}, m3dV{40.0f, 1.0f, 150.0f}}) {
            float clip[4];
            Project(camera, world, clip);
            // The quad's texture coordinates where the scene shows the point.
            const float u = 0.5f + 0.5f * clip[0] / clip[3] + (c.width ? 0.5f / float(c.width) : 0.0f);
            const float v = 0.5f - 0.5f * clip[1] / clip[3] + (c.height ? 0.5f / float(c.height) : 0.0f);
            const float d = world.z + 20.0f;   // the view depth
            const float pixel[4] = {c.viewDepth ? u * d : u, c.viewDepth ? v * d : v,
                                    c.viewDepth ? d : clip[2] / clip[3], 1.0f};
            float back[4];
            Apply(pixel, &block.r[4], back);
            const float tolerance = c.viewDepth ? 2e-2f : 0.2f;
            EXPECT_NEAR(back[0] / back[3], world.x, tolerance) << c.viewDepth << c.width;
            EXPECT_NEAR(back[1] / back[3], world.y, tolerance) << c.viewDepth << c.width;
            EXPECT_NEAR(back[2] / back[3], world.z, tolerance) << c.viewDepth << c.width;
        }
        for (int32_t r = 8; r < 13; ++r)
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(block.r[r][k], device.r[r][k]) << r << " " << k;
    }
    gsSM_MASK_SCREEN orthographic;
    m3dMATR ortho;
    ortho.SetOrthoOffCenter(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    orthographic.viewDepthProjection = &ortho;
    gsSM_MASK_BLOCK block;
    EXPECT_FALSE(gsSmMaskBlock(camera, light, 512, block, orthographic));
}

TEST(ShadowMaskBlock, TheSplitBlendCarriesTheNextSplitAndItsBand)
{
    gsSM_MASK_BLOCK block;
    const gsSM_VIEW next = LightView(true);
    gsSmMaskBlendSplit(next, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, 35.0f, block);
    const float point[4] = {5.0f, 0.0f, 50.0f, 1.0f};
    float map[4];
    Apply(point, &block.r[0], map);
    EXPECT_NEAR(map[0] / map[3], 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(block.r[13][0], 1.0f);
    EXPECT_FLOAT_EQ(block.r[14][2], 1.0f);
    EXPECT_FLOAT_EQ(block.r[15][0], 10.0f);
    EXPECT_FLOAT_EQ(block.r[15][1], 35.0f);
    EXPECT_NEAR(block.r[16][0], 5.0f, 1e-5f);
    EXPECT_NEAR(block.r[16][1], 0.2f, 1e-6f);
}

TEST(ShadowMaskClip, AViewWhollyOutsideTheCamerasViewIsSkipped)
{
    const m3dMATR camera = CameraViewProjection();
    struct CASE {
        m3dV position;
        m3dV direction;
        bool outside;
    };
    const CASE cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, false},      // ahead of the camera
        {{0.0f, 0.0f, -80.0f}, {0.0f, 0.0f, -1.0f}, true},    // behind it, looking away
        {{900.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},     // far to the side, looking away
        {{900.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, false},   // far to the side, looking back in
    };
    for (const CASE& c : cases) {
        gsSM_VIEW view = LightView(false);
        const m3dV up = std::fabs(c.direction.y) > 0.9f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
        const m3dV x = m3dV::Cross(up, c.direction);
        view.camera.SetAxes(c.position, m3dV::Cross(c.direction, x), x, c.direction);
        view.farDistance = 1000.0f;
        EXPECT_EQ(gsSmViewOutsideClip(view, camera), c.outside) << c.position.x << " " << c.position.z;
    }
}

// A term's polygon covers every pixel where the camera sees a point of the
// light view's volume (points sampled through the volume), little more for
// a volume seen small, and nothing for a volume behind the camera; it lies
// on the mask and is convex and counter-clockwise (y up), as the fan that
// draws it needs.
TEST(ShadowMaskClip, ATermsPolygonCoversThePictureOfTheViewsVolume)
{
    const m3dMATR camera = CameraViewProjection();
    constexpr int32_t kWidth = 640, kHeight = 360;
    enum COVER { NONE, PART, ANY };
    struct CASE {
        m3dV position;
        m3dV direction;
        float farDistance;
        COVER cover;
    };
    const CASE cases[] = {
        {{0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, PART},     // small, well ahead
        {{-20.0f, 3.0f, 40.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, PART},   // across the view
        {{0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 1.0f}, 50.0f, ANY},     // from behind the camera past it
        {{0.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 1.0f}, 50.0f, ANY},     // from the eye, along its view
        {{0.0f, 0.0f, -20.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, NONE},    // from the eye, above its view
        {{0.0f, 0.0f, -80.0f}, {0.0f, 0.0f, -1.0f}, 50.0f, NONE},   // behind it, looking away
    };
    for (const CASE& c : cases) {
        gsSM_VIEW view = LightView(false);
        const m3dV up = std::fabs(c.direction.y) > 0.9f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
        const m3dV x = m3dV::Cross(up, c.direction);
        view.camera.SetAxes(c.position, m3dV::Cross(c.direction, x), x, c.direction);
        view.farDistance = c.farDistance;
        float polygon[gsSM_MASK_POLYGON_MAX][2];
        const int32_t corners = gsSmMaskPolygon(view, camera, kWidth, kHeight, polygon);
        EXPECT_EQ(corners >= 3, c.cover != NONE) << c.position.z;
        if (corners < 3)
            continue;
        // Twice the signed area of each corner's triangle with the next
        // edge: never negative inside a convex counter-clockwise polygon.
        auto edgeTurn = [&](int32_t i, float px, float py) {
            const float* a = polygon[i];
            const float* b = polygon[(i + 1) % corners];
            return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        };
        float area = 0.0f;
        for (int32_t i = 0; i < corners; ++i) {
            EXPECT_TRUE(polygon[i][0] >= 0.0f && polygon[i][0] <= float(kWidth) && polygon[i][1] >= 0.0f &&
                        polygon[i][1] <= float(kHeight))
                << c.position.z << ": corner " << i;
            const float* next = polygon[(i + 2) % corners];
            EXPECT_GE(edgeTurn(i, next[0], next[1]), -1e-2f) << c.position.z << ": corner " << i;
            area += 0.5f * edgeTurn(i, polygon[0][0], polygon[0][1]);
        }
        if (c.cover == PART) {
            EXPECT_LT(area, float(kWidth * kHeight) / 2.0f) << c.position.z;
        }
        m3dMATR viewMatrix, projection, viewProjection, inverse;
        gsSmLightViewMatrices(view, viewMatrix, projection);
        m3dMATR::Mul(viewMatrix, projection, viewProjection);
        ASSERT_TRUE(viewProjection.Invert(inverse));
        int32_t seen = 0;
        for (float nx = -1.0f; nx <= 1.0f; nx += 0.125f)
            for (float ny = -1.0f; ny <= 1.0f; ny += 0.125f)
                for (float nz = 0.0f; nz <= 1.0f; nz += 0.0625f) {
                    float world[4];
                    const float ndc[4] = {nx, ny, nz, 1.0f};
                    for (int32_t k = 0; k < 4; ++k)
                        world[k] = ndc[0] * inverse.m[0][k] + ndc[1] * inverse.m[1][k] + ndc[2] * inverse.m[2][k] +
                                   ndc[3] * inverse.m[3][k];
                    const m3dV point{world[0] / world[3], world[1] / world[3], world[2] / world[3]};
                    float clip[4];
                    Project(camera, point, clip);
                    if (clip[3] < 0.5f || std::fabs(clip[0]) > clip[3] || std::fabs(clip[1]) > clip[3])
                        continue;
                    const float px = (0.5f + 0.5f * clip[0] / clip[3]) * float(kWidth);
                    const float py = (0.5f - 0.5f * clip[1] / clip[3]) * float(kHeight);
                    bool inside = true;
                    for (int32_t i = 0; i < corners; ++i)
                        inside = inside && edgeTurn(i, px, py) >= 0.0f;
                    EXPECT_TRUE(inside) << c.position.z << ": " << px << ", " << py;
                    ++seen;
                }
        EXPECT_GT(seen, 0) << c.position.z;
    }
}

// A term drawn over its volume's far faces (the test "greater" against
// the scene's depth) reaches every scene point in the volume: the ray from
// the eye through any point of the volume leaves through one of the faces
// at or behind that point; and the point is marked: the ray enters through
// a near face at or before it, or crosses the cap (the volume's cut at the
// near plane) on its way. A volume around the eye gives all six faces as
// far faces and nothing to mark, one wholly behind it none, one past the
// camera's far plane (300) no faces (the picture's polygon stands in); one
// beside the eye reaching behind it is cut by the near plane (a cap).
TEST(ShadowMaskClip, AVolumesFacesEnterBeforeAndLeaveBehindEveryPointOfIt)
{
    const m3dMATR camera = CameraViewProjection();
    const m3dV eye = {0.0f, 0.0f, -20.0f};
    struct CASE {
        m3dV position;
        m3dV direction;
        float farDistance;
        bool orthographic;
        int32_t vertices;   // -2: some faces, not all six
        bool cap;
    };
    const CASE cases[] = {
        {{0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, false, -2, false},     // small, well ahead
        {{-20.0f, 3.0f, 40.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, false, -2, false},   // across the view
        {{5.0f, -8.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 60.0f, true, -2, false},     // a box ahead
        {{6.5f, 0.0f, -25.0f}, {0.0f, 0.0f, 1.0f}, 50.0f, false, -2, true},     // beside the eye
        {{0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 1.0f}, 50.0f, false, 36, false},    // around the eye
        {{0.0f, 0.0f, -80.0f}, {0.0f, 0.0f, -1.0f}, 50.0f, false, 0, false},    // behind it, looking away
        {{0.0f, 0.0f, 250.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, false, -1, false},   // past the far plane
    };
    // The ray eye + t (point - eye) against triangles: the smallest and
    // the largest t where it meets one (none: 2 and -1).
    auto meets = [&eye](const m3dV& point, const m3dV* triangles, int32_t count, float& first, float& last) {
        first = 2.0f, last = -1.0f;
        const m3dV ray = point - eye;
        for (int32_t t = 0; t < count; t += 3) {
            const m3dV e1 = triangles[t + 1] - triangles[t], e2 = triangles[t + 2] - triangles[t];
            const m3dV h = m3dV::Cross(ray, e2);
            const float a = m3dV::Dot(e1, h);
            if (std::fabs(a) < 1e-12f)
                continue;
            const m3dV s = eye - triangles[t];
            const float u = m3dV::Dot(s, h) / a;
            const m3dV q = m3dV::Cross(s, e1);
            const float v = m3dV::Dot(ray, q) / a;
            const float along = m3dV::Dot(e2, q) / a;
            if (u >= -1e-4f && v >= -1e-4f && u + v <= 1.0f + 1e-4f) {
                first = std::min(first, along);
                last = std::max(last, along);
            }
        }
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume at " << c.position.x << ", " << c.position.y << ", "
                                        << c.position.z);
        gsSM_VIEW view = LightView(c.orthographic);
        const m3dV up = std::fabs(c.direction.y) > 0.9f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
        const m3dV x = m3dV::Cross(up, c.direction);
        view.camera.SetAxes(c.position, m3dV::Cross(c.direction, x), x, c.direction);
        view.farDistance = c.farDistance;
        gsSM_MASK_SHELL shell;
        const int32_t count = gsSmMaskShell(view, camera, shell);
        EXPECT_EQ(count, shell.farVertices);
        EXPECT_EQ(shell.capVertices > 0, c.cap);
        if (c.vertices != -2) {
            EXPECT_EQ(count, c.vertices);
            EXPECT_EQ(shell.nearVertices, 0);
            if (count != 36)
                continue;
        } else {
            EXPECT_GT(count, 0);
            EXPECT_LT(count, 36);
            EXPECT_EQ(count + shell.nearVertices, 36);
        }
        ASSERT_EQ(count % 3, 0);
        ASSERT_EQ(shell.capVertices % 3, 0);
        m3dMATR viewMatrix, projection, viewProjection, inverse;
        gsSmLightViewMatrices(view, viewMatrix, projection);
        m3dMATR::Mul(viewMatrix, projection, viewProjection);
        ASSERT_TRUE(viewProjection.Invert(inverse));
        int32_t tested = 0;
        int32_t capped = 0;
        for (float nx = -1.0f; nx <= 1.0f; nx += 0.25f)
            for (float ny = -1.0f; ny <= 1.0f; ny += 0.25f)
                for (float nz = 0.0f; nz <= 1.0f; nz += 0.125f) {
                    const float ndc[4] = {nx, ny, nz, 1.0f};
                    float world[4];
                    for (int32_t k = 0; k < 4; ++k)
                        world[k] = ndc[0] * inverse.m[0][k] + ndc[1] * inverse.m[1][k] + ndc[2] * inverse.m[2][k] +
                                   ndc[3] * inverse.m[3][k];
                    const m3dV point{world[0] / world[3], world[1] / world[3], world[2] / world[3]};
                    if (point.z < eye.z + 0.51f)
                        continue;   // not beyond the camera's near plane (0.5) and the cap
                    SCOPED_TRACE(testing::Message() << "point " << point.x << ", " << point.y << ", " << point.z);
                    float first, last;
                    meets(point, shell.farFaces, count, first, last);
                    EXPECT_GE(last, 1.0f);
                    if (shell.nearVertices > 0) {
                        float enters, unused;
                        meets(point, shell.nearFaces, shell.nearVertices, enters, unused);
                        float crosses;
                        meets(point, shell.cap, shell.capVertices, crosses, unused);
                        EXPECT_TRUE(enters <= 1.0f || crosses <= 1.0f) << enters << ", " << crosses;
                        capped += crosses <= 1.0f;
                    }
                    ++tested;
                }
        EXPECT_GT(tested, 0);
        if (c.cap) {
            EXPECT_GT(capped, 0);
        }
    }
}

// The cap stands for the near faces' parts the device cuts off at the near
// plane, so the device must keep it: every cap vertex, put through the
// camera's view-projection in float as the vertex stage does, lies beyond
// the near plane. A camera far from the world's origin (its coordinates
// rounded to a few hundredths) with the usual near plane (0.1), turned off
// the axes, beside a volume that passes it at a sweep of distances.
TEST(ShadowMaskClip, TheCapLiesBeyondTheNearPlaneFarFromTheOrigin)
{
    const m3dV forward = {0.6f, 0.0f, 0.8f};
    const m3dV up = {0.0f, 1.0f, 0.0f};
    const m3dV right = m3dV::Cross(up, forward);
    for (const m3dV eye : {m3dV{0.0f, 0.0f, -20.0f}, m3dV{150.0f, 5.0f, -120.0f}, m3dV{1500.0f, 20.0f, -900.0f}}) {
        SCOPED_TRACE(testing::Message() << "eye at " << eye.x << ", " << eye.y << ", " << eye.z);
        m3dMATR view;
        view.SetIdentity();
        const m3dV axes[3] = {right, up, forward};
        for (int32_t a = 0; a < 3; ++a) {
            view.m[0][a] = axes[a].x;
            view.m[1][a] = axes[a].y;
            view.m[2][a] = axes[a].z;
            view.m[3][a] = -m3dV::Dot(eye, axes[a]);
        }
        m3dMATR projection;
        projection.SetPerspectiveFov(1.2f, 16.0f / 9.0f, 0.1f, 300.0f);
        m3dMATR camera;
        m3dMATR::Mul(view, projection, camera);
        int32_t caps = 0;
        for (int32_t step = 0; step < 70; ++step) {
            // A 90 degree light view from 1 to 50 whose side passes the eye
            // 0.3 to 1 to its right (the 2 % growth takes the first 0.4).
            const float aside = 5.3f + 0.01f * float(step);
            gsSM_VIEW light = LightView(false);
            light.camera.SetAxes(eye + right * aside - forward * 5.0f, up, right, forward);
            light.farDistance = 50.0f;
            gsSM_MASK_SHELL shell;
            ASSERT_GT(gsSmMaskShell(light, camera, shell), 0) << aside;
            caps += shell.capVertices > 0;
            for (int32_t i = 0; i < shell.capVertices; ++i) {
                float clip[4];
                Project(camera, shell.cap[i], clip);
                EXPECT_GT(clip[2], 0.0f) << "aside " << aside << ", vertex " << i;
                EXPECT_LT(clip[2], clip[3]) << "aside " << aside << ", vertex " << i;
            }
        }
        EXPECT_GT(caps, 0);
    }
}

namespace {

d3d9NULL_SYSTEM* MaskNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

constexpr uint32_t kColourWriteState = 168;   // D3DRS_COLORWRITEENABLE
constexpr uint32_t kRedOnly = 0x1;

// The shadow-list stages the maps asked for.
struct STAGE_COUNTS {
    int32_t opaque = 0, alpha = 0, deformed = 0;
};
STAGE_COUNTS gStages;

void CountStage(int list, const vidDRAW_KEY& key, uint32_t)
{
    if (list != 4)
        return;
    switch (key.group & 0xFF) {
    case gsrSTAGE_SHADOW_OPAQUE: ++gStages.opaque; break;
    case gsrSTAGE_SHADOW_ALPHA: ++gStages.alpha; break;
    case gsrSTAGE_SHADOW_DEFORMED: ++gStages.deformed; break;
    default: break;
    }
}

// What the effect system's drawing saw of the maps.
struct EFFECT_CALL {
    int32_t mode;
    int32_t part;
    int32_t mapSize;
    float depthBias;
    float slopeBias;
};
std::vector<EFFECT_CALL> gEffectCalls;

void RecordEffects(int32_t mode, const gsSM_VIEW& view, int32_t mapSize)
{
    const vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* device = driver ? driver->GetInterface() : nullptr;
    const vidINTERFACE_SETTINGS* settings = device ? device->GetSettings() : nullptr;
    gEffectCalls.push_back({mode, view.part, mapSize, settings ? settings->passDepthBias : 0.0f,
                            settings ? settings->passSlopeBias : 0.0f});
}

// A caster with one part (without: none) around a point.
m3dOBJECT* MakeCaster(const m3dV& at, float half, bool withParts)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->geom->desc->bounds = {at - m3dV{half, half, half}, at + m3dV{half, half, half}};
    if (withParts)
        object->NewParts()->Resize(1);
    return object;
}

class ShadowMaskDraw : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_sm_mask", 1280, 720);
        ASSERT_FALSE(HasFatalFailure());
        RegisterAllPasses();
        ASSERT_NE(MaskNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        m_shadows = m_renderer->GetShadowMaps();
        m_renderDriver = m_renderer->GetRenderDriver();
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        m_driver->SetStateFlags(gsSM_CAP_SHADOW_MAPS);
        ASSERT_TRUE(m_shadows->CreateTargets(*m_driver));
        txmMANAGER* textures = txmGetManager();
        if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
            textures->CreateRenderTargets();
        m_mask = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "SM_MASK2");
        ASSERT_NE(m_mask, nullptr);

        // A level with one static caster: the mask stage draws only with
        // static casters' bounds.
        objSCENE_ID id;
        id.words[0] = 7;
        m_scene.Prepare(id);
        m_object = m3dOBJECT::Create();
        m_object->CreateGeometry();
        m_object->geom->desc->bounds = {{-5.0f, 0.0f, -5.0f}, {5.0f, 1.0f, 5.0f}};
        m_scene.staticObjects.Push(m_object);
        objSetScene(&m_scene);
        m_shadows->CollectStaticCasters();

        m_camera.SetNear(0.5f);
        m_camera.SetFar(300.0f);
        m_camera.SetFovXYDeg(90.0f, 60.0f);
        m_camera.BuildFrustum();
        m_lights = std::make_unique<objLIGHT_MNG>();
        m_lights->Init();
    }
    void TearDown() override
    {
        // A test that stopped early leaves no hook behind for the next.
        gsSmSetEffectDraw(nullptr);
        gsSmSetLightQueries(nullptr);
        for (objLIGHT* light : m_held)
            light->Release();
        // Its ambient cubes are textures of the texture manager.
        m_lights.reset();
        m_shadows->ReleaseStaticObjects();
        objSetScene(nullptr);
        m3dOBJECT::Destroy(m_object);
        m_scene.staticObjects.Clear();
        txmGetManager()->ReleaseScratchTarget(m_mask);
        StopVideo();
        vidClearPasses();
    }

    // A sun shining down and a little sideways, with its own shadow settings.
    void AddSun(const objLIGHT_SHADOW& shadow = {})
    {
        objLIGHT* light = m_lights->CreateShadowLight();
        m_held.push_back(light);
        light->SetFlags(true, 0x1);
        light->desc->type = objLIGHT_DIRECT;
        light->desc->hasRange = 0;
        light->desc->name = dsSTRING("sun");
        light->desc->matrix.m[2][0] = 0.3f;
        light->desc->matrix.m[2][1] = -0.9f;
        light->desc->matrix.m[2][2] = 0.3f;
        light->desc->shadow = shadow;
    }

    // A point light of radius 6 at (0, 2, -8) before the camera (it looks
    // down -z), which stands outside its sphere, with its own shadow
    // settings.
    void AddLamp(const objLIGHT_SHADOW& shadow = {})
    {
        objLIGHT* light = m_lights->CreateShadowLight();
        m_held.push_back(light);
        light->SetFlags(true, 0x1);
        light->desc->type = objLIGHT_POINT;
        light->desc->baseRadius = 6.0f;
        light->desc->name = dsSTRING("lamp");
        light->desc->matrix.m[3][1] = 2.0f;
        light->desc->matrix.m[3][2] = -8.0f;
        light->desc->shadow = shadow;
    }

    // One frame's preparation with the game camera as view 0.
    void PrepareFrame(int32_t quality, int32_t resolution = 0)
    {
        rendVIEW_LIST& views = m_renderDriver->GetViews();
        rendDRIVER::ClearViews(views);
        ASSERT_EQ(rendDRIVER::AddView(views, m_camera, rendVIEW_PRIMARY_0, 0, rendVIEW_VALUES{}), 0);
        rndFRAME frame;
        frame.cameraCount = 1;
        frame.cameras[0].camera = &m_camera;
        m_lights->SelectLights(frame);
        gsSM_CAMERA camera;
        camera.camera = &m_camera;
        camera.position = m_camera.GetPosition();
        camera.nearDistance = m_camera.GetNear();
        camera.farDistance = m_camera.GetFar();
        gsSM_FRAME input;
        input.quality = quality;
        input.resolution = resolution;
        input.views = &views;
        m_shadows->PrepareFrame(&camera, 1, input, m_lights.get(), false);
        m_shadows->PrepareFrame(&camera, 1, input, m_lights.get(), true);
        m_shadows->SnapshotForRender();
    }

    // The mask stage of view 0 with its light 0 (over `cover`, when
    // given); the terms drawn.
    int32_t DrawMask(const gsrSCREEN_COVER* cover = nullptr)
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        MaskNullSystem()->SetRecording(true, true);
        MaskNullSystem()->ClearLog();
        m_driver->BeginScene();
        m_shadows->BeginMask(*m_driver, m_mask);
        m_shadows->SetScreenCover(cover);
        const int32_t drawn = m_shadows->Render(*m_driver, 0, 0);
        m_shadows->SetScreenCover(nullptr);
        m_shadows->EndMask(*m_driver);
        m_driver->EndScene();
        return drawn;
    }

    // The terms drawn with the mask pass (fans of their pictures or lists
    // of their volumes' faces): their colour-write states.
    std::vector<uint32_t> MaskDraws() const
    {
        std::vector<uint32_t> writes;
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
            if (IsTerm(draw))
                writes.push_back(draw.renderStates[kColourWriteState]);
        }
        return writes;
    }
    // A term writes colour; its stencil marks (lists too) write none.
    static bool IsTerm(const d3d9DRAW_SNAPSHOT& draw)
    {
        return IsMaskShape(draw) && draw.renderStates[kColourWriteState] != 0;
    }
    static bool IsMaskShape(const d3d9DRAW_SNAPSHOT& draw)
    {
        return draw.op == d3d9OP_DrawPrimitive &&
               (draw.args[0] == D3DPT_TRIANGLEFAN || draw.args[0] == D3DPT_TRIANGLELIST);
    }

    gsSHADOW_MAP_SYSTEM* m_shadows = nullptr;
    vidREND_DRIVER* m_renderDriver = nullptr;
    txmTEXTURE* m_mask = nullptr;
    objSCENE m_scene;
    m3dOBJECT* m_object = nullptr;
    m3dCAMERA m_camera;
    std::unique_ptr<objLIGHT_MNG> m_lights;
    std::vector<objLIGHT*> m_held;
};

}   // namespace

TEST_F(ShadowMaskDraw, ASunDrawsItsStaticMapOnceAndItsSplitsEveryFrameIntoItsChannel)
{
    AddSun();
    PrepareFrame(2);
    ASSERT_EQ(m_shadows->GetRenderSide().lightCount[0], 1);
    // The static sun map's term, then four splits (shadow distance 75).
    EXPECT_EQ(DrawMask(), 5);
    EXPECT_EQ(m_shadows->GetStaticMapsDrawn(), 1);
    EXPECT_EQ(m_shadows->GetMapsDrawn(), 4);
    const std::vector<uint32_t> writes = MaskDraws();
    ASSERT_EQ(writes.size(), 5u);
    for (const uint32_t write : writes)
        EXPECT_EQ(write, kRedOnly) << "slot 0 writes red only";
    EXPECT_TRUE(m_shadows->IsSoftFilter());
    EXPECT_FALSE(m_shadows->IsMaskBegun());

    // The sun has not turned: its static map is kept, its term drawn again.
    PrepareFrame(2);
    EXPECT_EQ(DrawMask(), 5);
    EXPECT_EQ(m_shadows->GetStaticMapsDrawn(), 1);
    EXPECT_EQ(m_shadows->GetMapsDrawn(), 8);
}

TEST_F(ShadowMaskDraw, TheLightsOwnSettingsChooseItsSplits)
{
    objLIGHT_SHADOW shadow;
    shadow.splitCount = 2;
    shadow.sizeIndex = 3;
    AddSun(shadow);
    PrepareFrame(2);
    EXPECT_EQ(DrawMask(), 1 + 2);
    EXPECT_EQ(m_shadows->GetRenderSide().sizeClass[0][0], 3);
}

TEST_F(ShadowMaskDraw, NothingIsDrawnWithoutSupportQualityBoundsOrABegunMask)
{
    AddSun();
    PrepareFrame(0);
    EXPECT_EQ(m_shadows->GetRenderSide().lightCount[0], 0);   // quality 0: no shadow lights
    EXPECT_EQ(DrawMask(), 0);
    EXPECT_FALSE(m_shadows->IsSoftFilter());

    PrepareFrame(2);
    m_renderDriver->SetFlags(rendFLAG_USER_20);   // the render driver's "no shadows"
    EXPECT_EQ(DrawMask(), 0);
    m_renderDriver->ClearFlags(rendFLAG_USER_20);
    m_driver->ClearStateFlags(gsSM_CAP_SHADOW_MAPS);
    EXPECT_EQ(DrawMask(), 0);
    m_driver->SetStateFlags(gsSM_CAP_SHADOW_MAPS);
    EXPECT_FALSE(m_shadows->IsSoftFilter());
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        EXPECT_EQ(m_shadows->Render(*m_driver, 0, 0), 0) << "no mask begun";
    }
    EXPECT_TRUE(MaskDraws().empty());

    // Without static casters' bounds the light passes the first tests (the
    // soft filter goes on) but draws nothing.
    m_shadows->ReleaseStaticObjects();
    m_scene.staticObjects.Clear();
    m_shadows->CollectStaticCasters();
    m_scene.staticObjects.Push(m_object);
    EXPECT_EQ(DrawMask(), 0);
    EXPECT_TRUE(m_shadows->IsSoftFilter());
    EXPECT_TRUE(MaskDraws().empty());
}

TEST_F(ShadowMaskDraw, TheViewsMaskIsClearedAndBoundForTheLightBuffer)
{
    AddSun();
    PrepareFrame(2);
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    MaskNullSystem()->SetRecording(true, true);
    MaskNullSystem()->ClearLog();
    m_driver->BeginScene();
    gsrShadowMaskForCamera(*m_driver, 0, m_mask);
    m_driver->EndScene();
    EXPECT_EQ(MaskDraws().size(), 5u);
    int32_t clears = 0;
    bool maskBound = false;
    bool allChannels = false;
    // After the last term another texture than its map goes to sampler 0
    // (the scene's end unbinds every sampler later).
    const std::vector<d3d9CALL>& log = MaskNullSystem()->Log();
    size_t lastDraw = 0;
    int64_t lastMap = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].op == d3d9OP_DrawPrimitive)
            lastDraw = i;
    }
    for (size_t i = 0; i < log.size(); ++i) {
        const d3d9CALL& call = log[i];
        clears += call.op == d3d9OP_Clear;
        // Every clear is one the device takes (a stencil clear without a
        // depth surface it refuses whole, which left the mask uncleared).
        if (call.op == d3d9OP_Clear) {
            EXPECT_EQ(call.result, D3D_OK) << d3d9FormatCall(call);
        }
        if (call.op == d3d9OP_SetTexture && call.args[0] == 0 && call.args[1] != 0) {
            if (i < lastDraw)
                lastMap = call.args[1];
            else
                maskBound = call.args[1] != lastMap;
        }
        if (call.op == d3d9OP_SetRenderState && call.args[0] == kColourWriteState)
            allChannels = call.args[1] == 0xF;
    }
    // The mask's own clear, then one depth clear per map.
    EXPECT_EQ(clears, 1 + 5);
    // The terms shade only where the scene drew depth: the test "greater"
    // against the main depth, which they do not write. The eye lies inside
    // every split's box, where the far faces would keep no pixel the
    // shader does not leave alone itself: each term is its polygon on the
    // far plane, a fan. Each reads the scene depth point-sampled.
    int32_t terms = 0;
    for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
        if (!IsTerm(draw))
            continue;
        ++terms;
        EXPECT_EQ(draw.args[0], int64_t(D3DPT_TRIANGLEFAN));
        EXPECT_NE(draw.depthSurface, 0u);
        EXPECT_EQ(draw.renderStates[D3DRS_ZENABLE], 1u);
        EXPECT_EQ(draw.renderStates[D3DRS_ZFUNC], uint32_t(D3DCMP_GREATER));
        EXPECT_EQ(draw.renderStates[D3DRS_ZWRITEENABLE], 0u);
        EXPECT_EQ(draw.samplerStates[3][D3DSAMP_MINFILTER], uint32_t(D3DTEXF_POINT));
        EXPECT_EQ(draw.samplerStates[3][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_POINT));
    }
    EXPECT_GT(terms, 0);
    EXPECT_TRUE(maskBound);
    EXPECT_TRUE(allChannels);
    EXPECT_FALSE(m_shadows->IsMaskBegun());
}

// Every term hands each pixel the screen position of its texel's centre,
// where the pixel transform takes it back to the scene and where the
// point-sampled scene depth gives the pixel its own texel: on this device a
// vertex at pixel x lies on pixel x's centre, so a polygon's texture
// coordinates are (x + 0.5) / width and (y + 0.5) / height, and a shell's
// texture set (which the vertex stage adds to its clip position's place on
// the screen) is that half texel. The sun's terms are polygons (the eye
// inside its splits), the lamp's its volume's faces (the eye outside).
TEST_F(ShadowMaskDraw, EveryTermHandsEachPixelItsTexelsCentre)
{
    const float w = float(m_mask->GetWidth()), h = float(m_mask->GetHeight());
    vidVBUF_MNG* buffers = vidGetVbufManager();
    auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
    ASSERT_TRUE(ring && ring->vertexBuffer);
    int32_t polygons = 0, shells = 0;
    for (const bool lamp : {false, true}) {
        SCOPED_TRACE(lamp ? "the lamp" : "the sun");
        if (lamp)
            AddLamp();
        else
            AddSun();
        PrepareFrame(2);
        ASSERT_GT(DrawMask(), 0);
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
            if (!IsTerm(draw))
                continue;
            const bool fan = draw.args[0] == D3DPT_TRIANGLEFAN;
            const int64_t count = fan ? draw.args[2] + 2 : 3 * draw.args[2];
            const uint32_t stride = draw.streams[0].stride;
            ASSERT_EQ(stride, 24u);
            void* data = nullptr;
            ASSERT_EQ(ring->vertexBuffer->Lock(uint32_t(draw.streams[0].offset + draw.args[1] * stride),
                                               uint32_t(count * stride), &data, D3DLOCK_READONLY),
                      D3D_OK);
            std::vector<float> v(size_t(count) * 6);
            std::memcpy(v.data(), data, v.size() * sizeof(float));
            ring->vertexBuffer->Unlock();
            (fan ? polygons : shells) += 1;
            for (int64_t i = 0; i < count; ++i) {
                const float* vertex = &v[size_t(i) * 6];
                const float u = fan ? (vertex[0] + 0.5f) / w : 0.5f / w;
                const float t = fan ? (vertex[1] + 0.5f) / h : 0.5f / h;
                EXPECT_NEAR(vertex[4], u, 1e-6f) << "vertex " << i;
                EXPECT_NEAR(vertex[5], t, 1e-6f) << "vertex " << i;
            }
        }
        for (objLIGHT* light : m_held)
            light->SetFlags(false, 0x1);
    }
    EXPECT_GT(polygons, 0);
    EXPECT_GT(shells, 0);
}

// Over a cover, the sun's terms (screen polygons over the scene depth)
// are cut to its cells: triangles inside the cover's rectangles whose
// texture coordinates are the polygon's own, together as large as the
// polygon's part inside the cover; the terms' count stays.
TEST_F(ShadowMaskDraw, ATermOverACoverDrawsItsPolygonInsideTheCoverOnly)
{
    const float w = float(m_mask->GetWidth()), h = float(m_mask->GetHeight());
    vidVBUF_MNG* buffers = vidGetVbufManager();
    auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
    ASSERT_TRUE(ring && ring->vertexBuffer);
    auto termVertices = [&]() {
        std::vector<std::vector<std::array<float, 2>>> terms;
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
            if (!IsTerm(draw))
                continue;
            const bool fan = draw.args[0] == D3DPT_TRIANGLEFAN;
            const int64_t count = fan ? draw.args[2] + 2 : 3 * draw.args[2];
            void* data = nullptr;
            const uint32_t stride = draw.streams[0].stride;
            EXPECT_EQ(ring->vertexBuffer->Lock(uint32_t(draw.streams[0].offset + draw.args[1] * stride),
                                               uint32_t(count * stride), &data, D3DLOCK_READONLY),
                      D3D_OK);
            std::vector<float> v(size_t(count) * 6);
            std::memcpy(v.data(), data, v.size() * sizeof(float));
            ring->vertexBuffer->Unlock();
            std::vector<std::array<float, 2>> points;
            for (int64_t i = 0; i < count; ++i) {
                const float* vertex = &v[size_t(i) * 6];
                EXPECT_NEAR(vertex[4], (vertex[0] + 0.5f) / w, 1e-6f);
                EXPECT_NEAR(vertex[5], (vertex[1] + 0.5f) / h, 1e-6f);
                points.push_back({vertex[0], vertex[1]});
            }
            // A fan as the list of its triangles.
            if (fan) {
                std::vector<std::array<float, 2>> list;
                for (size_t i = 1; i + 1 < points.size(); ++i)
                    for (const size_t k : {size_t(0), i, i + 1})
                        list.push_back(points[k]);
                points = list;
            }
            terms.push_back(points);
        }
        return terms;
    };
    auto area = [](const std::vector<std::array<float, 2>>& list) {
        double sum = 0.0;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
            sum += 0.5 * std::fabs(double(list[t + 1][0] - list[t][0]) * double(list[t + 2][1] - list[t][1]) -
                                   double(list[t + 1][1] - list[t][1]) * double(list[t + 2][0] - list[t][0]));
        return sum;
    };
    AddSun();
    PrepareFrame(2);
    ASSERT_GT(DrawMask(), 0);
    ASSERT_TRUE(gsrMainDepthHoldsTheScene(*m_driver));
    const auto whole = termVertices();
    ASSERT_FALSE(whole.empty());
    gsrSCREEN_COVER cover;
    cover.Reset(m_mask->GetWidth(), m_mask->GetHeight());
    const int32_t mw = m_mask->GetWidth(), mh = m_mask->GetHeight();
    cover.AddRect({0, mh / 2, mw, mh});
    cover.AddRect({mw / 4, mh / 8, mw / 4 + 20, mh / 2});
    std::vector<gsrSCREEN_RECT> rects;
    cover.Rects(rects);
    ASSERT_GT(DrawMask(&cover), 0);
    const auto cut = termVertices();
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t i = 0; i < cut.size(); ++i) {
        double inside = 0.0;
        for (const gsrSCREEN_RECT& r : rects) {
            std::vector<std::array<float, 2>> piece;
            for (size_t t = 0; t + 2 < whole[i].size(); t += 3) {
                const float tri[3][2] = {{whole[i][t][0], whole[i][t][1]},
                                         {whole[i][t + 1][0], whole[i][t + 1][1]},
                                         {whole[i][t + 2][0], whole[i][t + 2][1]}};
                gsSmCutPolygonToRects(tri, 3, {r}, piece);
            }
            inside += area(piece);
        }
        EXPECT_GT(inside, 0.0);
        EXPECT_NEAR(area(cut[i]), inside, 1e-3 * inside);
        for (const std::array<float, 2>& p : cut[i]) {
            bool in = false;
            for (const gsrSCREEN_RECT& r : rects)
                in = in || (p[0] >= float(r.x0) - 1e-3f && p[0] <= float(r.x1) + 1e-3f && p[1] >= float(r.y0) - 1e-3f &&
                            p[1] <= float(r.y1) + 1e-3f);
            EXPECT_TRUE(in) << p[0] << ", " << p[1];
        }
    }
}

// A lamp's face seen from outside its volume first marks the stencil
// through the volume's near faces (the test "less", no colour) with a value
// of its own, and its term then shades only where the stencil holds that
// value, writing none; the stencil is off again for every other draw.
TEST_F(ShadowMaskDraw, ALampsTermsShadeOnlyWhereTheirNearFacesMarkedTheStencil)
{
    AddLamp();
    PrepareFrame(2);
    ASSERT_EQ(m_shadows->GetRenderSide().lightCount[0], 1);
    ASSERT_GT(DrawMask(), 0);
    m3dMATR cameraViewProjection;
    m_renderDriver->GetCameraMatrices(m_camera, nullptr, nullptr, &cameraViewProjection);
    int32_t marks = 0;
    int32_t markedTerms = 0;
    int64_t mark = -1;   // the value of the marks since the last term
    std::vector<int64_t> termMarks;
    for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
        const uint32_t* rs = draw.renderStates;
        if (IsMaskShape(draw) && rs[kColourWriteState] == 0) {
            ++marks;
            EXPECT_EQ(rs[D3DRS_STENCILENABLE], 1u);
            EXPECT_EQ(rs[D3DRS_STENCILFUNC], uint32_t(D3DCMP_ALWAYS));
            EXPECT_EQ(rs[D3DRS_STENCILPASS], uint32_t(D3DSTENCILOP_REPLACE));
            EXPECT_EQ(rs[D3DRS_STENCILZFAIL], uint32_t(D3DSTENCILOP_KEEP));
            EXPECT_EQ(rs[D3DRS_STENCILWRITEMASK] & 0xFF, 0xFFu);
            EXPECT_EQ(rs[D3DRS_ZWRITEENABLE], 0u);
            // The near faces against the scene; the cap without a test.
            if (rs[D3DRS_ZENABLE] != 0) {
                EXPECT_EQ(rs[D3DRS_ZFUNC], uint32_t(D3DCMP_LESS));
            }
            EXPECT_TRUE(mark < 0 || mark == int64_t(rs[D3DRS_STENCILREF]));
            mark = rs[D3DRS_STENCILREF];
            EXPECT_NE(mark, 0);
        } else if (IsTerm(draw)) {
            EXPECT_EQ(rs[D3DRS_ZFUNC], uint32_t(D3DCMP_GREATER));
            if (mark >= 0) {
                ++markedTerms;
                // Over its volume's far faces, through the camera's
                // view-projection (vertex registers 0-3, a column each).
                EXPECT_EQ(draw.args[0], int64_t(D3DPT_TRIANGLELIST));
                for (int32_t c = 0; c < 4; ++c)
                    for (int32_t r = 0; r < 4; ++r)
                        EXPECT_NEAR(draw.vsConstants[c][r], cameraViewProjection.m[r][c], 1e-5f) << c << ", " << r;
                EXPECT_EQ(rs[D3DRS_STENCILENABLE], 1u);
                EXPECT_EQ(rs[D3DRS_STENCILFUNC], uint32_t(D3DCMP_EQUAL));
                EXPECT_EQ(int64_t(rs[D3DRS_STENCILREF]), mark);
                EXPECT_EQ(rs[D3DRS_STENCILMASK] & 0xFF, 0xFFu);
                EXPECT_EQ(rs[D3DRS_STENCILWRITEMASK] & 0xFF, 0u);
                termMarks.push_back(mark);
            } else {
                EXPECT_EQ(rs[D3DRS_STENCILENABLE], 0u);
            }
            mark = -1;
        } else {
            EXPECT_EQ(rs[D3DRS_STENCILENABLE], 0u) << "a map's draw";
        }
    }
    EXPECT_GT(markedTerms, 0);
    EXPECT_GE(marks, markedTerms);
    for (size_t i = 1; i < termMarks.size(); ++i)
        EXPECT_NE(termMarks[i], termMarks[i - 1]);
}

// A lamp's cube term is its light's first term unless bands of the lamp
// were drawn before it: only over them does it take the switch under which
// it leaves the pixels it does not hold alone (SMMASK_BLEND_SPLITS).
TEST_F(ShadowMaskDraw, ALampsCubeTermLeavesPixelsAloneOnlyOverItsBands)
{
    tvxtest::PASS_SHADER_CACHE shaders;
    ASSERT_TRUE(shaders.Install("sm_mask", m_driver->CreateShaderCompiler()));
    for (const int32_t splits : {-1, 1}) {
        SCOPED_TRACE(testing::Message() << "split count " << splits);
        objLIGHT_SHADOW settings;
        settings.splitCount = splits;
        AddLamp(settings);
        PrepareFrame(2);
        ASSERT_GT(DrawMask(), 0);
        std::vector<bool> overEarlier;
        int32_t bands = 0;
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
            if (!IsTerm(draw))
                continue;
            const std::vector<std::string>& defines = draw.psDefines;
            const bool cube = std::count(defines.begin(), defines.end(), "SMMASK_CUBE_FACES") == 1;
            if (!cube) {
                ++bands;
                continue;
            }
            overEarlier.push_back(std::count(defines.begin(), defines.end(), "SMMASK_BLEND_SPLITS") == 1);
        }
        EXPECT_EQ(bands > 0, splits > 0);
        ASSERT_EQ(overEarlier.size(), 1u);
        EXPECT_EQ(overEarlier[0], bands > 0);
        for (objLIGHT* light : m_held)
            light->SetFlags(false, 0x1);
    }
}

// Where each map of a lamp was drawn: its face, the depth target bound and
// the device's viewport (from the effects' drawing into every map).
struct MAP_PLACE {
    int32_t face;
    const txmTEXTURE* depth;
    D3DVIEWPORT9 viewport;
};
std::vector<MAP_PLACE> gMapPlaces;

void RecordMapPlace(int32_t, const gsSM_VIEW& view, int32_t)
{
    MAP_PLACE place{view.partIndex, vidGetDriver()->GetCurrentTargets().depth, {}};
    d3dGetDeviceDriver()->GetDevice()->GetViewport(&place.viewport);
    gMapPlaces.push_back(place);
}

// A lamp's faces are drawn each into its own tile of the cube map of their
// size class, and its shadow is one term over them, with the cube faces'
// variant reading that map; the term takes the simple filter only where
// the maps are of quality level 3 or more (the resolution setting 2 gives
// every map 256 texels, level 4).
TEST_F(ShadowMaskDraw, ALampsFacesFillTheirTilesAndGiveOneTermWithTheFilterOfTheirLevel)
{
    // Stand-in sources, so that the terms' variants compile and the
    // device's snapshots name their defines.
    tvxtest::PASS_SHADER_CACHE shaders;
    ASSERT_TRUE(shaders.Install("sm_mask", m_driver->CreateShaderCompiler()));
    gsSmSetEffectDraw(RecordMapPlace);
    AddLamp();
    struct CASE {
        int32_t resolution;
        bool simple;
    };
    for (const CASE c : {CASE{0, false}, CASE{2, true}}) {
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution);
        PrepareFrame(2, c.resolution);
        gMapPlaces.clear();
        ASSERT_EQ(DrawMask(), 1);
        const gsSHADOW_MAP_SYSTEM::SIDE& side = m_shadows->GetRenderSide();
        const int32_t sizeClass = side.sizeClass[0][0];
        EXPECT_EQ(sizeClass >= 3, c.simple);
        const txmTEXTURE* cube = m_shadows->GetTargets().cubeDepth[sizeClass];
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->GetWidth(), gsSM_CUBE_COLUMNS * gsSmMapSize(sizeClass));
        EXPECT_EQ(cube->GetHeight(), gsSM_CUBE_ROWS * gsSmMapSize(sizeClass));
        ASSERT_GT(gMapPlaces.size(), 3u) << "faces of both rows drawn";
        std::vector<std::pair<uint32_t, uint32_t>> corners;
        for (const MAP_PLACE& place : gMapPlaces) {
            SCOPED_TRACE(testing::Message() << "face " << place.face);
            int32_t x = 0;
            int32_t y = 0;
            gsSmCubeTile(place.face, gsSmMapSize(sizeClass), x, y);
            EXPECT_EQ(place.depth, cube);
            EXPECT_EQ(place.viewport.X, uint32_t(x));
            EXPECT_EQ(place.viewport.Y, uint32_t(y));
            EXPECT_EQ(place.viewport.Width, uint32_t(gsSmMapSize(sizeClass)));
            corners.push_back({place.viewport.X, place.viewport.Y});
        }
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ(std::adjacent_find(corners.begin(), corners.end()), corners.end()) << "a tile a face";
        int32_t terms = 0;
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots()) {
            if (!IsTerm(draw))
                continue;
            ++terms;
            const std::vector<std::string>& defines = draw.psDefines;
            EXPECT_EQ(std::count(defines.begin(), defines.end(), "SMMASK_SIMPLE_FILTER"), c.simple ? 1 : 0);
            EXPECT_EQ(std::count(defines.begin(), defines.end(), "SMMASK_CUBE_FACES"), 1);
            ASSERT_NE(cube->deviceTexture, nullptr);
            EXPECT_EQ(draw.textures[0], cube->deviceTexture->GetId());
        }
        EXPECT_EQ(terms, 1);
    }
}

// A lamp of two bands around the camera, which sees every face of its
// cube: the six faces are drawn besides the bands (eight light views).
TEST_F(ShadowMaskDraw, ALampAroundTheCameraDrawsBothBandsAndEveryFace)
{
    tvxtest::PASS_SHADER_CACHE shaders;
    ASSERT_TRUE(shaders.Install("sm_mask", m_driver->CreateShaderCompiler()));
    gsSmSetEffectDraw(RecordMapPlace);
    objLIGHT_SHADOW settings;
    settings.splitCount = 2;
    AddLamp(settings);
    objLIGHT* lamp = m_held.back();
    lamp->desc->baseRadius = 30.0f;
    lamp->desc->matrix.m[3][1] = 0.0f;
    lamp->desc->matrix.m[3][2] = -2.0f;
    PrepareFrame(2);
    gMapPlaces.clear();
    ASSERT_GT(DrawMask(), 0);
    const gsSHADOW_MAP_SYSTEM::SIDE& side = m_shadows->GetRenderSide();
    const txmTEXTURE* cube = m_shadows->GetTargets().cubeDepth[side.sizeClass[0][0]];
    ASSERT_NE(cube, nullptr);
    uint32_t faces = 0;
    int32_t bands = 0;
    for (const MAP_PLACE& place : gMapPlaces) {
        if (place.depth == cube)
            faces |= 1u << place.face;
        else
            ++bands;
    }
    EXPECT_EQ(faces, 0x3Fu);
    EXPECT_EQ(bands, 2);
}

// The light buffer takes the mask as holding no shadow (and reads none of
// it) only for the target of the last BeginMask, and only until a term is
// drawn into it; a mask stage without terms clears nothing.
TEST_F(ShadowMaskDraw, TheMaskIsClearFromItsBeginUntilATermIsDrawn)
{
    AddSun();
    PrepareFrame(2);
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    EXPECT_FALSE(m_shadows->IsMaskClear(m_mask));   // never begun
    MaskNullSystem()->SetRecording(true, false);
    MaskNullSystem()->ClearLog();
    m_driver->BeginScene();
    m_shadows->BeginMask(*m_driver, m_mask);
    m_shadows->EndMask(*m_driver);
    EXPECT_TRUE(m_shadows->IsMaskClear(m_mask));
    for (const d3d9CALL& call : MaskNullSystem()->Log())
        EXPECT_NE(call.op, d3d9OP_Clear) << d3d9FormatCall(call);
    EXPECT_FALSE(m_shadows->IsMaskClear(nullptr));
    txmTEXTURE* other = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "LBUF_COL");
    ASSERT_NE(other, m_mask);
    EXPECT_FALSE(m_shadows->IsMaskClear(other));
    txmGetManager()->ReleaseScratchTarget(other);
    // The sun's terms go into the mask: no longer clear.
    gsrShadowMaskForCamera(*m_driver, 0, m_mask);
    EXPECT_FALSE(m_shadows->IsMaskClear(m_mask));
    // A view past the shadow tables' eight has no shadow lights: the same
    // pooled target is clear for it, not the last view's shadows.
    gsrShadowMaskForCamera(*m_driver, gsSHADOW_MAP_SYSTEM::kCameras, m_mask);
    EXPECT_TRUE(m_shadows->IsMaskClear(m_mask));
    EXPECT_FALSE(m_shadows->IsMaskBegun());
    m_driver->EndScene();
}

TEST_F(ShadowMaskDraw, TheLightsCasterBytesChooseTheStagesEachMapDraws)
{
    AddSun();
    PrepareFrame(2);
    const m3dV direction = m_shadows->GetRenderSide().lights[0][0].direction;
    struct CASE {
        const char* what;
        bool record;
        int32_t dynamicFlag;
        bool pushedRigidCasters;
    };
    const CASE cases[] = {
        {"no static record: a fully dynamic map", false, 0, true},
        {"a static record: its casters stand for the level's", true, 0, false},
        {"a record flagged dynamic: a fully dynamic map too", true, 1, true},
    };
    vidSetDrawRangeHook(CountStage);
    for (const CASE& c : cases) {
        m_shadows->ReleaseStaticObjects();
        if (c.record) {
            auto* record = new gsSM_STATIC_LIGHT;
            record->kind = gsSM_KIND_DIRECTIONAL;
            record->direction = direction;
            record->dynamicFlag = c.dynamicFlag;
            m_shadows->GetStaticLights().Push(record);
        }
        PrepareFrame(2);
        EXPECT_EQ(m_shadows->GetRenderSide().lights[0][0].needsDynamicMap, c.pushedRigidCasters ? 1 : 0) << c.what;
        gStages = {};
        const int32_t staticMaps = m_shadows->GetStaticMapsDrawn();
        const int32_t maps = m_shadows->GetMapsDrawn();
        DrawMask();
        const int32_t splits = m_shadows->GetMapsDrawn() - maps;
        const int32_t sunMaps = m_shadows->GetStaticMapsDrawn() - staticMaps;
        ASSERT_EQ(splits, 4) << c.what;
        EXPECT_EQ(gStages.deformed, splits) << c.what << ": deformed casters in every split (the valid byte)";
        const int32_t rigid = (c.pushedRigidCasters ? splits : 0) + sunMaps;
        EXPECT_EQ(gStages.opaque, rigid) << c.what;
        EXPECT_EQ(gStages.alpha, rigid) << c.what;
    }
    vidSetDrawRangeHook(nullptr);
}

TEST_F(ShadowMaskDraw, TheStaticRecordsCastersAreDrawnIntoTheMapsThatSeeThem)
{
    AddSun();
    PrepareFrame(2);
    auto* record = new gsSM_STATIC_LIGHT;
    record->kind = gsSM_KIND_DIRECTIONAL;
    record->direction = m_shadows->GetRenderSide().lights[0][0].direction;
    // One caster around the camera that every split sees, one far away that
    // none does, and one alpha-tested caster beside the first.
    record->opaque.objects.Push(MakeCaster({0.0f, 0.0f, 0.0f}, 400.0f, true));
    record->opaque.objects.Push(MakeCaster({100000.0f, 0.0f, 0.0f}, 1.0f, true));
    record->transhole.objects.Push(MakeCaster({0.0f, 0.0f, 0.0f}, 400.0f, true));
    m_shadows->GetStaticLights().Push(record);
    PrepareFrame(2);
    ASSERT_EQ(m_shadows->GetRenderSide().lights[0][0].staticIndex, 0);
    DrawMask();
    // Four splits, each the near opaque and the alpha-tested caster.
    EXPECT_EQ(m_shadows->GetRecordCastersDrawn(), 4 * 2);
}

TEST_F(ShadowMaskDraw, CastersAreDrawnWhereTheViewSeesThemOnTheirFace)
{
    gsSM_VIEW view = LightView(true);
    m3dMATR viewMatrix;
    m3dMATR projection;
    gsSmLightViewMatrices(view, viewMatrix, projection);
    m3dMATR viewProjection;
    m3dMATR::Mul(viewMatrix, projection, viewProjection);
    dsVECTOR<m3dOBJECT*> casters;
    casters.Push(MakeCaster({0.0f, 0.0f, 50.0f}, 1.0f, true));
    casters.Push(MakeCaster({2.0f, 0.0f, 50.0f}, 1.0f, true));
    casters.Push(MakeCaster({0.0f, 0.0f, -50.0f}, 1.0f, true));   // behind the view
    casters.Push(MakeCaster({0.0f, 2.0f, 50.0f}, 1.0f, false));   // no parts
    dsVECTOR<uint8_t> faces;
    for (uint8_t face : {4, 1, 4, 4})
        faces.Push(face);
    struct CASE {
        const char* what;
        bool byFace;
        int32_t face;
        int32_t drawn;
    };
    const CASE cases[] = {
        {"without faces: every caster in the view", false, 4, 2},
        {"face 4: only its casters", true, 4, 1},
        {"face 1", true, 1, 1},
        {"a face outside 0..5 takes them all", true, 6, 2},
    };
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    for (const CASE& c : cases) {
        gsSM_TEST_DRAW out;
        gsSmDrawCasterObjects(*m_renderDriver, casters, c.byFace ? &faces : nullptr, c.face, viewProjection, out);
        EXPECT_EQ(out.drawn, c.drawn) << c.what;
        EXPECT_EQ(out.drawn + out.skipped, 4) << c.what;
    }
    for (m3dOBJECT* object : casters)
        m3dOBJECT::Destroy(object);
}

TEST_F(ShadowMaskDraw, EffectsDrawIntoEachMapUnderItsDepthBias)
{
    EXPECT_TRUE(gsSmDepthBiasSwitch()) << "on from the start";
    struct CASE {
        uint8_t kind;
        bool on;
        int32_t level;
    };
    const CASE levels[] = {{1, true, -1}, {2, true, -2}, {0, true, 0}, {3, true, 0}, {1, false, 0}, {2, false, 0}};
    for (const CASE& c : levels)
        EXPECT_EQ(gsSmBiasLevel(c.kind, c.on), c.level) << "kind " << int(c.kind) << (c.on ? " on" : " off");

    AddSun();
    PrepareFrame(2);
    gsSmSetEffectDraw(RecordEffects);
    for (const bool on : {true, false}) {
        gsSmSetDepthBiasSwitch(on);
        gEffectCalls.clear();
        DrawMask();
        // The four splits (orthographic: bias kind 1), not the static sun map.
        ASSERT_EQ(gEffectCalls.size(), 4u);
        for (const EFFECT_CALL& call : gEffectCalls) {
            EXPECT_EQ(call.part, gsSM_PART_SPLIT);
            EXPECT_GE(call.mode, 0);
            EXPECT_LT(call.mode, 4);
            EXPECT_EQ(call.mapSize, gsSmMapSize(m_shadows->GetRenderSide().sizeClass[0][0]));
            EXPECT_NEAR(call.depthBias, on ? 5e-7f : 0.0f, 1e-12f);
            EXPECT_NEAR(call.slopeBias, on ? 1.0f : 0.0f, 1e-6f);
        }
    }
    gsSmSetDepthBiasSwitch(true);
    gsSmSetEffectDraw(nullptr);
    // The bias goes with the map.
    EXPECT_EQ(m_driver->GetInterface()->GetSettings()->passDepthBias, 0.0f);
    EXPECT_EQ(m_driver->GetInterface()->GetSettings()->passSlopeBias, 0.0f);
}

TEST_F(ShadowMaskDraw, TheBuildersSunViewDrawsTheCastersItSeesAtFourThousandTexels)
{
    // A caster with one part inside the bounds, one far outside the view and
    // one without parts.
    dsVECTOR<m3dOBJECT*> casters;
    casters.Push(MakeCaster({0.0f, 0.5f, 0.0f}, 1.0f, true));
    casters.Push(MakeCaster({10000.0f, 0.5f, 0.0f}, 1.0f, true));
    casters.Push(MakeCaster({1.0f, 0.5f, 1.0f}, 1.0f, false));

    gsSM_LIGHT sun;
    sun.kind = gsSM_KIND_DIRECTIONAL;
    MaskNullSystem()->SetRecording(true, false);
    MaskNullSystem()->ClearLog();
    gsSM_TEST_DRAW drawn;
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        m_driver->BeginScene();
        ASSERT_TRUE(gsSmDrawTestSunView(*m_driver, m_shadows->GetTargets(), sun, casters,
                                        {{-5.0f, 0.0f, -5.0f}, {5.0f, 1.0f, 5.0f}}, drawn));
        m_driver->EndScene();
    }
    EXPECT_EQ(drawn.drawn, 1);
    EXPECT_EQ(drawn.skipped, 2);
    ASSERT_NE(m_shadows->GetTargets().testDepth, nullptr);
    EXPECT_EQ(m_shadows->GetTargets().testDepth->GetWidth(), gsSM_TEST_SIZE);
    int32_t issued = 0;
    bool fullViewport = false;
    for (const d3d9CALL& call : MaskNullSystem()->Log()) {
        issued += call.op == d3d9OP_Issue;
        fullViewport = fullViewport || (call.op == d3d9OP_SetViewport && call.args[2] == gsSM_TEST_SIZE);
    }
    EXPECT_GE(issued, 2) << "the GPU flushed before and after";
    EXPECT_TRUE(fullViewport);
    for (m3dOBJECT* object : casters)
        m3dOBJECT::Destroy(object);
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    gsSmReleaseTestTargets(m_shadows->GetTargets());
}

// A lamp's faces are drawn within one binding of the cube map (not a
// binding and the mask's again a face), every frame, and give one term.
// The map takes one depth clear over the whole of it before its faces
// (a face clearing only its tile leaves the others' stale; a clear of a
// part of a target is drawn as a quad on a software rasteriser).
TEST_F(ShadowMaskDraw, ALampsFacesAreDrawnWithinOneBindingOfTheCubeMap)
{
    AddLamp();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        PrepareFrame(2);
        const int32_t maps = m_shadows->GetMapsDrawn();
        EXPECT_EQ(DrawMask(), 1);
        EXPECT_GT(m_shadows->GetMapsDrawn() - maps, 1);
        const txmTEXTURE* cube = m_shadows->GetTargets().cubeDepth[m_shadows->GetRenderSide().sizeClass[0][0]];
        ASSERT_NE(cube, nullptr);
        // The targets before the mask, the mask's, the cube map's, the
        // mask's again.
        int32_t depthBinds = 0;
        int32_t depthClears = 0;
        int64_t viewport[2] = {};
        for (const d3d9CALL& call : MaskNullSystem()->Log()) {
            depthBinds += call.op == d3d9OP_SetDepthStencilSurface ? 1 : 0;
            if (call.op == d3d9OP_SetViewport)
                viewport[0] = call.args[2], viewport[1] = call.args[3];
            if (call.op == d3d9OP_Clear && (call.args[1] & D3DCLEAR_ZBUFFER) != 0) {
                ++depthClears;
                EXPECT_EQ(call.result, D3D_OK);
                EXPECT_EQ(viewport[0], cube->GetWidth());
                EXPECT_EQ(viewport[1], cube->GetHeight());
            }
        }
        EXPECT_EQ(depthBinds, 4);
        EXPECT_EQ(depthClears, 1);
    }
}

namespace {

// What the particle light queries were called with, map by map.
std::vector<gsSM_LIGHT_QUERY_VIEW> gLightQueryCalls;

void RecordLightQueries(vidREND_DRIVER&, const gsSM_LIGHT_QUERY_VIEW& view) { gLightQueryCalls.push_back(view); }

bool SameMatrix(const m3dMATR& a, const m3dMATR& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f * (1.0f + std::fabs(b.m[r][c])))
                return false;
    return true;
}

}   // namespace

TEST_F(ShadowMaskDraw, EachMapOfAShadowLightIssuesTheParticleLightQueriesOfItsSlot)
{
    AddSun();
    AddLamp();
    // Both cast shadows at once (the default limit is one a priority).
    for (objLIGHT* light : m_held)
        light->desc->shadowLimit = 4;
    PrepareFrame(2);
    ASSERT_EQ(m_shadows->GetRenderSide().lightCount[0], 2);
    gsSmSetLightQueries(RecordLightQueries);
    gLightQueryCalls.clear();
    // The sun (slot 0): its four splits, not its static sun map.
    DrawMask();
    const gsSHADOW_MAP_SYSTEM::SIDE& side = m_shadows->GetRenderSide();
    ASSERT_EQ(gLightQueryCalls.size(), 4u);
    for (const gsSM_LIGHT_QUERY_VIEW& call : gLightQueryCalls) {
        EXPECT_EQ(call.camera, 0);
        EXPECT_EQ(call.light, 0);
        EXPECT_EQ(call.mapSize, gsSmMapSize(side.sizeClass[0][0]));
        EXPECT_NEAR(call.across.Length(), 1.0f, 1e-5f);
        // The view-projection is one of the frame's light views', and the
        // direction lies across that view.
        bool found = false;
        for (int32_t i = 0; i < side.bank.count && !found; ++i) {
            m3dMATR viewMatrix;
            m3dMATR projection;
            m3dMATR product;
            gsSmLightViewMatrices(side.bank.views[i], viewMatrix, projection);
            m3dMATR::Mul(viewMatrix, projection, product);
            if (SameMatrix(call.viewProjection, product)) {
                found = true;
                const m3dV look = side.bank.views[i].camera.GetDirection();
                EXPECT_NEAR(call.across.x * look.x + call.across.y * look.y + call.across.z * look.z, 0.0f, 1e-4f);
            }
        }
        EXPECT_TRUE(found) << "the map's own light view";
    }
    // The lamp (slot 1): each face or band map drawn names slot 1.
    gLightQueryCalls.clear();
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        m_driver->BeginScene();
        m_shadows->BeginMask(*m_driver, m_mask);
        m_shadows->Render(*m_driver, 1, 0);
        m_shadows->EndMask(*m_driver);
        m_driver->EndScene();
    }
    EXPECT_FALSE(gLightQueryCalls.empty());
    for (const gsSM_LIGHT_QUERY_VIEW& call : gLightQueryCalls)
        EXPECT_EQ(call.light, 1);
    // Without the hook the maps issue nothing.
    gsSmSetLightQueries(nullptr);
    gLightQueryCalls.clear();
    DrawMask();
    EXPECT_TRUE(gLightQueryCalls.empty());
}

TEST_F(ShadowMaskDraw, AnEmitterTheSunCannotSeeLosesItsVisibilityForTheSun)
{
    AddSun();
    PrepareFrame(2);
    ASSERT_EQ(m_shadows->GetRenderSide().lightCount[0], 1);
    const objLIGHT_DESC& sun = *m_held[0]->desc;
    partInstallLightQueries();
    sfxReleaseAllEmitters();
    partReleaseQueryObjects();
    dsREF_PTR<DParticles> desc(new DParticles());
    desc->flags |= partDESC_USE_DYNAMIC_LIGHT;
    desc->timeLife = partVALUE(1.5f, 0.0f);
    desc->Finish();
    m3dOBJECT root;
    // The null device answers every occlusion query with the pixels set:
    // none where an occluder hides the emitter from the sun, many where it
    // stands in the open.
    struct CASE {
        const char* what;
        uint32_t pixels;
        float value;
    };
    const CASE cases[] = {{"behind an occluder", 0, 0.0f}, {"in the open", 1000000, 1.0f}};
    for (const CASE& c : cases) {
        partEMITTER* record = new partEMITTER();
        desc->Bind(record, &root);
        // Before the camera (it looks down -z), within the nearest split.
        record->box.min = m3dV{-0.4f, 0.1f, -4.4f};
        record->box.max = m3dV{0.4f, 0.9f, -3.6f};
        partLIGHT_SELECTION selection;
        selection.lights[0] = partLightKey(sun);
        selection.count = 1;
        partPrepareLightSets(&selection, 1);
        partUpdateEmitterLights(0, *record, 1, 0.016f);
        ASSERT_NE(record->lightRecord, nullptr);
        ASSERT_TRUE(record->lightRecord->registered[0]) << c.what;
        EXPECT_FLOAT_EQ(record->lightRecord->value[0][0], partLIGHT_NEW_VALUE) << c.what;
        MaskNullSystem()->QueryAnswers().occlusionPixels = c.pixels;
        // Each answer is late by one reading.
        MaskNullSystem()->QueryAnswers().busyPolls = 1;
        DrawMask();
        const size_t issued = record->lightRecord->pending[0][0].size();
        EXPECT_GE(issued, 1u) << c.what << ": the sun's maps queried its box";
        // The boxes are drawn without writing colour or depth.
        constexpr uint32_t kZWriteState = 14;   // D3DRS_ZWRITEENABLE
        size_t silent = 0;
        for (const d3d9DRAW_SNAPSHOT& draw : MaskNullSystem()->Snapshots())
            if (draw.renderStates[kColourWriteState] == 0 && draw.renderStates[kZWriteState] == 0)
                ++silent;
        EXPECT_GE(silent, issued) << c.what;
        // Not ready yet: the value and the queries stay, and so does the
        // registration; later frames read them as they become ready.
        partResolveLightVisibility(*record, 0);
        EXPECT_FLOAT_EQ(record->lightRecord->value[0][0], partLIGHT_NEW_VALUE) << c.what;
        EXPECT_EQ(record->lightRecord->pending[0][0].size(), issued) << c.what;
        EXPECT_TRUE(record->lightRecord->registered[0]) << c.what;
        for (size_t frame = 0; frame < issued && !record->lightRecord->pending[0][0].empty(); ++frame)
            partResolveLightVisibility(*record, 0);
        EXPECT_NEAR(record->lightRecord->value[0][0], c.value, 1e-5f) << c.what;
        EXPECT_TRUE(record->lightRecord->pending[0][0].empty()) << c.what;
        EXPECT_FALSE(record->lightRecord->registered[0]) << c.what;
        record->Release();
    }
    MaskNullSystem()->QueryAnswers().occlusionPixels = 0;
    MaskNullSystem()->QueryAnswers().busyPolls = 0;
    partPrepareLightSets(nullptr, 0);
    sfxReleaseAllEmitters();
    // The queries are the device's: given back before the video stops.
    partReleaseQueryObjects();
    gsSmSetLightQueries(nullptr);
}
