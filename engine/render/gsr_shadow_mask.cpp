#include "engine/render/gsr_shadow_mask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_stencil_fill.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_shadow_cube.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"

namespace {

constexpr float kMaskDegToRad = 0.017453292f;
constexpr int32_t kMaskSplitBytes = 7;
constexpr int32_t kMaskSunByte = 7;
// The registers of the block (gsr_shadow_mask.h).
constexpr int32_t kNextSplitRegister = 0;
constexpr int32_t kPixelRegister = 4;
constexpr int32_t kLightRegister = 8;
constexpr int32_t kFilterRegister = 12;
constexpr int32_t kSplitDataRegister = 13;
constexpr int32_t kBandRegister = 16;
// The vertex registers of the camera's view-projection in world-space
// draws.
constexpr uint32_t kCameraRegister = 0;
// Samplers the mask pass reads.
constexpr uint32_t kMapSampler = 0;
constexpr uint32_t kDepthSampler = 3;
constexpr uint32_t kRandomSampler = 4;
// The scene depth's binding: point filtering, anisotropy off.
constexpr uint32_t kDepthSampling = 5;
// The shadow quality level (a view's size class) from which the simple
// filter is on.
constexpr int32_t kSimpleFilterLevel = 3;
// The quality at which directional splits blend, and the light slot that
// never does.
constexpr int32_t kBlendQuality = 3;
constexpr int32_t kNoBlendSlot = 3;
constexpr float kMaskBandShare = 0.2f;
// The interface's stencil flags the terms' marks take (SetStencil): the
// functions "always" and "equal", the operations where the test and the
// depth pass ("replace", "keep") and where depth fails ("keep").
constexpr uint32_t kStencilAlways = 0x4;
constexpr uint32_t kStencilEqual = 0x10;
constexpr uint32_t kStencilPassReplace = 0x40;
constexpr uint32_t kStencilPassKeep = 0x80;
constexpr uint32_t kStencilDepthFailKeep = 0x800;

// Set at start-up and by tests; the render job reads them.
std::atomic<bool> gDepthBiasSwitch{true};
std::atomic<gsSM_EFFECT_DRAW> gEffectDraw{nullptr};
std::atomic<gsSM_LIGHT_QUERIES> gLightQueries{nullptr};

// The pass bias every draw of the device adds to its own, as a bias level.
void SetPassBias(vidDRIVER_INTERFACE* device, int32_t level)
{
    vidINTERFACE_SETTINGS* settings = device ? device->GetSettings() : nullptr;
    if (!settings)
        return;
    settings->passDepthBias = vidZ_BIAS_PER_LEVEL * float(level);
    settings->passSlopeBias = vidZ_BIAS_SS_PER_LEVEL * float(level);
}

// The quad's format: a four-component position (pixels) and one texture set.
constexpr uint64_t kMaskQuadFormat = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0);
struct MASK_QUAD_VERTEX {
    float x, y, z, w, u, v;
};

// Clip space (x, y right and up, depth 0 to 1) to map coordinates (u, v
// right and down, depth).
m3dMATR MaskClipToTexture()
{
    m3dMATR t;
    t.SetIdentity();
    t.m[0][0] = 0.5f;
    t.m[1][1] = -0.5f;
    t.m[3][0] = 0.5f;
    t.m[3][1] = 0.5f;
    return t;
}

// Screen (u, v right and down, depth) to clip space.
m3dMATR MaskTextureToClip()
{
    m3dMATR s;
    s.SetIdentity();
    s.m[0][0] = 2.0f;
    s.m[1][1] = -2.0f;
    s.m[3][0] = -1.0f;
    s.m[3][1] = 1.0f;
    return s;
}

// The matrix's columns into four registers from `first`.
void MaskStoreColumns(const m3dMATR& m, int32_t first, gsSM_MASK_BLOCK& out)
{
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            out.r[first + c][r] = m.m[r][c];
}

m3dMATR ViewProjectionOf(const gsSM_VIEW& view)
{
    m3dMATR viewMatrix;
    m3dMATR projection;
    gsSmLightViewMatrices(view, viewMatrix, projection);
    m3dMATR viewProjection;
    m3dMATR::Mul(viewMatrix, projection, viewProjection);
    return viewProjection;
}

m3dMATR MaskLightTransform(const gsSM_VIEW& view)
{
    m3dMATR out;
    m3dMATR::Mul(ViewProjectionOf(view), MaskClipToTexture(), out);
    return out;
}

void MaskTransform4(const float in[4], const m3dMATR& m, float out[4])
{
    for (int32_t c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
}

// Whether the eight points (homogeneous, world space) all lie beyond one
// clip plane of the view-projection: x and y at -w and +w, depth at 0 and w.
bool MaskPointsOutsideClip(const float (&points)[8][4], const m3dMATR& viewProjection)
{
    bool outside[6] = {true, true, true, true, true, true};
    for (const float(&point)[4] : points) {
        float clip[4];
        MaskTransform4(point, viewProjection, clip);
        outside[0] = outside[0] && clip[0] < -clip[3];
        outside[1] = outside[1] && clip[0] > clip[3];
        outside[2] = outside[2] && clip[1] < -clip[3];
        outside[3] = outside[3] && clip[1] > clip[3];
        outside[4] = outside[4] && clip[2] < 0.0f;
        outside[5] = outside[5] && clip[2] > clip[3];
    }
    return std::any_of(std::begin(outside), std::end(outside), [](bool o) { return o; });
}

bool MaskBoxOutside(const m3dBOX& box, const m3dMATR& viewProjection)
{
    float corners[8][4];
    for (int32_t i = 0; i < 8; ++i) {
        corners[i][0] = (i & 1) ? box.max.x : box.min.x;
        corners[i][1] = (i & 2) ? box.max.y : box.min.y;
        corners[i][2] = (i & 4) ? box.max.z : box.min.z;
        corners[i][3] = 1.0f;
    }
    return MaskPointsOutsideClip(corners, viewProjection);
}

uint8_t MaskLightType(int32_t kind)
{
    if (kind == gsSM_KIND_DIRECTIONAL)
        return vidSM_MASK_LIGHT_DIR;
    return kind == gsSM_KIND_POINT ? vidSM_MASK_LIGHT_POINT : vidSM_MASK_LIGHT_SPOT;
}

}   // namespace

void gsSmSetDepthBiasSwitch(bool on) { gDepthBiasSwitch.store(on); }
bool gsSmDepthBiasSwitch() { return gDepthBiasSwitch.load(); }

int32_t gsSmBiasLevel(uint8_t biasKind, bool biasSwitch)
{
    if (!biasSwitch || (biasKind != 1 && biasKind != 2))
        return 0;
    return -int32_t(biasKind);
}

void gsSmSetEffectDraw(gsSM_EFFECT_DRAW draw) { gEffectDraw.store(draw); }
void gsSmSetLightQueries(gsSM_LIGHT_QUERIES queries) { gLightQueries.store(queries); }

void gsSmDrawCasterObjects(vidREND_DRIVER& renderDriver, const dsVECTOR<m3dOBJECT*>& casters,
                           const dsVECTOR<uint8_t>* faces, int32_t face, const m3dMATR& viewProjection,
                           gsSM_TEST_DRAW& out)
{
    const bool byFace = faces && face >= 0 && face < 6 && faces->Count() == casters.Count();
    vidRENDER_BLOCK block;
    block.block = vidBLOCK_SHADOW_MAP;
    for (int32_t i = 0; i < casters.Count(); ++i) {
        m3dOBJECT* caster = casters[i];
        const m3dGEOM_PARTS* parts = caster ? caster->GetParts() : nullptr;
        if (!parts || !caster->geom || !caster->geom->desc || (byFace && (*faces)[i] != face) ||
            MaskBoxOutside(caster->geom->desc->bounds, viewProjection)) {
            ++out.skipped;
            continue;
        }
        for (int32_t part = 0; part < parts->count; ++part)
            renderDriver.DrawItem(caster, part, vidPASS_INDEX_ZFILL, 0, block);
        ++out.drawn;
    }
}

void gsSmLightViewMatrices(const gsSM_VIEW& view, m3dMATR& viewMatrix, m3dMATR& projection)
{
    viewMatrix = view.camera.GetView();
    const float nearDistance = view.nearDistance;
    const float farDistance = std::max(view.farDistance, nearDistance + 0.01f);
    if (view.orthographic) {
        projection.SetOrthoOffCenter(view.centre[0] - view.halfExtent[0], view.centre[0] + view.halfExtent[0],
                                     view.centre[1] - view.halfExtent[1], view.centre[1] + view.halfExtent[1],
                                     nearDistance, farDistance);
        return;
    }
    projection = {};
    projection.m[0][0] = 1.0f / std::tan(view.camera.GetFovDeg() * kMaskDegToRad * 0.5f);
    projection.m[1][1] = 1.0f / std::tan(view.camera.GetFovYDeg() * kMaskDegToRad * 0.5f);
    const float q = farDistance / (farDistance - nearDistance);
    projection.m[2][2] = q;
    projection.m[3][2] = -q * nearDistance;
    projection.m[2][3] = 1.0f;
}

bool gsSmMaskBlock(const m3dMATR& cameraViewProjection, const gsSM_VIEW& view, int32_t mapSize, gsSM_MASK_BLOCK& out,
                   const gsSM_MASK_SCREEN& screen)
{
    m3dMATR inverse;
    if (!cameraViewProjection.Invert(inverse))
        return false;
    // Clip x and y per unit of w: 2 u - 1 - sx and 1 - 2 v + sy, sx and sy
    // the half pixel the scene sits off the quad.
    const float sx = screen.width > 0 ? 1.0f / float(screen.width) : 0.0f;
    const float sy = screen.height > 0 ? 1.0f / float(screen.height) : 0.0f;
    m3dMATR toClip = MaskTextureToClip();
    toClip.m[3][0] -= sx;
    toClip.m[3][1] += sy;
    if (screen.viewDepthProjection) {
        // Clip space from (u d, v d, d, 1): w = p23 d, x and y as above
        // times w, z = p22 d + p32.
        const m3dMATR& p = *screen.viewDepthProjection;
        const float w = p.m[2][3];
        if (!(w > 0.0f) || p.m[0][3] != 0.0f || p.m[1][3] != 0.0f || p.m[3][3] != 0.0f)
            return false;
        toClip = {};
        toClip.m[0][0] = 2.0f * w;
        toClip.m[1][1] = -2.0f * w;
        toClip.m[2][0] = -(1.0f + sx) * w;
        toClip.m[2][1] = (1.0f + sy) * w;
        toClip.m[2][2] = p.m[2][2];
        toClip.m[2][3] = w;
        toClip.m[3][2] = p.m[3][2];
    }
    m3dMATR pixel;
    m3dMATR::Mul(toClip, inverse, pixel);
    MaskStoreColumns(pixel, kPixelRegister, out);
    MaskStoreColumns(MaskLightTransform(view), kLightRegister, out);
    const float f = view.filterFactor / float(std::max(mapSize, 1));
    out.r[kFilterRegister][0] = 2.0f * f;
    out.r[kFilterRegister][1] = -f;
    out.r[kFilterRegister][2] = view.depthOffset;
    out.r[kFilterRegister][3] = view.constant;
    return true;
}

void gsSmMaskBlendSplit(const gsSM_VIEW& next, const m3dV& cameraPosition, const m3dV& cameraDirection, float splitNear,
                        float splitFar, gsSM_MASK_BLOCK& out)
{
    MaskStoreColumns(MaskLightTransform(next), kNextSplitRegister, out);
    float* position = out.r[kSplitDataRegister];
    position[0] = cameraPosition.x;
    position[1] = cameraPosition.y;
    position[2] = cameraPosition.z;
    float* direction = out.r[kSplitDataRegister + 1];
    direction[0] = cameraDirection.x;
    direction[1] = cameraDirection.y;
    direction[2] = cameraDirection.z;
    out.r[kSplitDataRegister + 2][0] = splitNear;
    out.r[kSplitDataRegister + 2][1] = splitFar;
    const float w = std::max(kMaskBandShare * (splitFar - splitNear), 1e-4f);
    out.r[kBandRegister][0] = w;
    out.r[kBandRegister][1] = 1.0f / w;
}

bool gsSmViewOutsideClip(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection)
{
    m3dMATR inverse;
    if (!ViewProjectionOf(view).Invert(inverse))
        return false;
    float corners[8][4];
    for (int32_t i = 0; i < 8; ++i) {
        const float corner[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f};
        MaskTransform4(corner, inverse, corners[i]);
    }
    return MaskPointsOutsideClip(corners, cameraViewProjection);
}

namespace {

// The camera's picture (normalised device x and y) of the part of a light
// view's volume in front of the eye: that part is convex, so its picture is
// the convex hull of the points here, the volume's corners in front of the
// eye and where its twelve edges cross w = kFront (below any camera's near
// distance). Answers the point count (at most kMaskVolumePoints), or -1 when
// the volume cannot be inverted or a corner lies at infinity (it bounds
// nothing: the whole mask stays).
constexpr int32_t kMaskVolumePoints = 20;
int32_t MaskVolumePicture(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection,
                          double (&points)[kMaskVolumePoints][2])
{
    m3dMATR inverse;
    if (!ViewProjectionOf(view).Invert(inverse))
        return -1;
    float clip[8][4];
    for (int32_t i = 0; i < 8; ++i) {
        const float corner[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f};
        float world[4];
        MaskTransform4(corner, inverse, world);
        if (!(std::fabs(world[3]) > 1e-20f))
            return -1;
        for (float& c : world)
            c /= world[3];
        MaskTransform4(world, cameraViewProjection, clip[i]);
    }
    constexpr float kFront = 1e-4f;
    int32_t count = 0;
    auto add = [&](const float(&p)[4]) {
        points[count][0] = double(p[0]) / double(p[3]);
        points[count][1] = double(p[1]) / double(p[3]);
        ++count;
    };
    for (int32_t i = 0; i < 8; ++i) {
        if (clip[i][3] >= kFront)
            add(clip[i]);
        for (int32_t bit = 1; bit < 8; bit <<= 1) {
            const int32_t j = i | bit;
            if (j == i || (clip[i][3] >= kFront) == (clip[j][3] >= kFront))
                continue;
            const float t = (kFront - clip[i][3]) / (clip[j][3] - clip[i][3]);
            float p[4];
            for (int32_t k = 0; k < 4; ++k)
                p[k] = clip[i][k] + t * (clip[j][k] - clip[i][k]);
            p[3] = kFront;
            add(p);
        }
    }
    return count;
}

}   // namespace

namespace {

using MASK_POINT = std::array<double, 2>;

// The convex hull of `count` points, counter-clockwise in the frame the
// points are in (Andrew's monotone chain), written over the front of
// `points`; answers the hull's vertex count.
int32_t MaskConvexHull(MASK_POINT* points, int32_t count)
{
    std::sort(points, points + count);
    if (count < 3)
        return count;
    auto turn = [](const MASK_POINT& o, const MASK_POINT& a, const MASK_POINT& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<MASK_POINT> hull(size_t(2 * count));
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (int32_t i = count - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    --k;   // the last point repeats the first
    std::copy(hull.begin(), hull.begin() + k, points);
    return k;
}

// Keeps the part of a convex polygon where coordinate `axis` is at least
// (keepAbove) or at most `bound` (Sutherland-Hodgman against one line).
int32_t MaskClipPolygon(const MASK_POINT* in, int32_t count, int32_t axis, double bound, bool keepAbove,
                        MASK_POINT* out)
{
    int32_t written = 0;
    auto inside = [&](const MASK_POINT& p) { return keepAbove ? p[axis] >= bound : p[axis] <= bound; };
    for (int32_t i = 0; i < count; ++i) {
        const MASK_POINT& a = in[i];
        const MASK_POINT& b = in[(i + 1) % count];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn)
            out[written++] = a;
        if (aIn != bIn) {
            const double t = (bound - a[axis]) / (b[axis] - a[axis]);
            MASK_POINT& p = out[written++];
            p = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
            p[axis] = bound;
        }
    }
    return written;
}

}   // namespace

int32_t gsSmMaskPolygon(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection, int32_t width, int32_t height,
                        float (&polygon)[gsSM_MASK_POLYGON_MAX][2])
{
    if (width <= 0 || height <= 0)
        return 0;
    double picture[kMaskVolumePoints][2];
    const int32_t count = MaskVolumePicture(view, cameraViewProjection, picture);
    if (count == 0)
        return 0;
    const double w = double(width), h = double(height);
    if (count < 0) {
        const float whole[4][2] = {{0.0f, 0.0f}, {float(w), 0.0f}, {float(w), float(h)}, {0.0f, float(h)}};
        std::copy(&whole[0][0], &whole[0][0] + 8, &polygon[0][0]);
        return 4;
    }
    // In pixels (y runs down), each point widened into a square two pixels
    // each way for the pixel centres' offsets: the hull of the squares is
    // the picture's hull grown by them.
    // Clipping a convex polygon to the four sides adds at most four.
    MASK_POINT grown[gsSM_MASK_POLYGON_MAX];
    MASK_POINT other[gsSM_MASK_POLYGON_MAX];
    static_assert(gsSM_MASK_POLYGON_MAX >= 4 * kMaskVolumePoints + 4);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double x = (picture[i][0] + 1.0) * 0.5 * w, y = (1.0 - picture[i][1]) * 0.5 * h;
        for (int32_t corner = 0; corner < 4; ++corner)
            grown[n++] = {x + ((corner & 1) ? 2.0 : -2.0), y + ((corner & 2) ? 2.0 : -2.0)};
    }
    n = MaskConvexHull(grown, n);
    if (n < 3)
        return 0;
    // Cut to the mask: every vertex then lies on it.
    n = MaskClipPolygon(grown, n, 0, 0.0, true, other);
    n = MaskClipPolygon(other, n, 0, w, false, grown);
    n = MaskClipPolygon(grown, n, 1, 0.0, true, other);
    n = MaskClipPolygon(other, n, 1, h, false, grown);
    if (n < 3)
        return 0;
    for (int32_t i = 0; i < n; ++i) {
        polygon[i][0] = float(grown[i][0]);
        polygon[i][1] = float(grown[i][1]);
    }
    return n;
}

void gsSmCutPolygonToRects(const float (*polygon)[2], int32_t corners, const std::vector<gsrSCREEN_RECT>& rects,
                           std::vector<std::array<float, 2>>& out)
{
    if (!polygon || corners < 3 || corners > gsSM_MASK_POLYGON_MAX)
        return;
    MASK_POINT a[gsSM_MASK_POLYGON_MAX + 4];
    MASK_POINT b[gsSM_MASK_POLYGON_MAX + 4];
    for (const gsrSCREEN_RECT& rect : rects) {
        if (rect.IsEmpty())
            continue;
        for (int32_t i = 0; i < corners; ++i)
            a[i] = {double(polygon[i][0]), double(polygon[i][1])};
        int32_t n = MaskClipPolygon(a, corners, 0, double(rect.x0), true, b);
        n = MaskClipPolygon(b, n, 0, double(rect.x1), false, a);
        n = MaskClipPolygon(a, n, 1, double(rect.y0), true, b);
        n = MaskClipPolygon(b, n, 1, double(rect.y1), false, a);
        for (int32_t i = 1; i + 1 < n; ++i)
            for (const MASK_POINT& p : {a[0], a[i], a[i + 1]})
                out.push_back({float(p[0]), float(p[1])});
    }
}

namespace {

// The cut of a volume (its eight corners in world space and in the
// camera's clip space, corner i with bits 0-2 as in gsSmMaskShell) by the
// plane of device depth kMaskCapDepth, just beyond the near plane, as
// triangles in world space (a fan over the cut's corners in their order
// round it on the screen). Answers the vertex count, 0 when the plane
// misses the volume. The plane lies 1 % of the depth range in, about 1 %
// of the near distance beyond the near plane: far enough that the cap's
// world-space vertices, rounded where the camera stands far from the
// world's origin, still come out beyond the near plane (the device would
// cut a cap on it away), near enough that the scene points it misses (in
// the volume between the two planes, on a ray that leaves the volume
// before the cap) lie within a hundredth of the near distance of it.
constexpr float kMaskCapDepth = 1e-2f;
int32_t MaskShellCap(const m3dV (&corners)[8], const float (&clip)[8][4],
                     m3dV (&triangles)[gsSM_MASK_SHELL::kMaxCapVertices])
{
    // Above 0 beyond the plane (clip z = d w is linear along an edge).
    float side[8];
    for (int32_t i = 0; i < 8; ++i)
        side[i] = clip[i][2] - kMaskCapDepth * clip[i][3];
    m3dV points[12];
    double angles[12];
    double screen[12][2];
    int32_t count = 0;
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t bit = 1; bit < 8; bit <<= 1) {
            const int32_t j = i | bit;
            if (j == i || (side[i] > 0.0f) == (side[j] > 0.0f))
                continue;
            const float t = side[i] / (side[i] - side[j]);
            points[count] = corners[i] + (corners[j] - corners[i]) * t;
            float p[4];
            for (int32_t k = 0; k < 4; ++k)
                p[k] = clip[i][k] + t * (clip[j][k] - clip[i][k]);
            // On the plane w > 0 (it lies in front of the eye).
            screen[count][0] = double(p[0]) / double(p[3]);
            screen[count][1] = double(p[1]) / double(p[3]);
            ++count;
        }
    if (count < 3)
        return 0;
    // The cut is convex: its corners in order of their angle round their
    // centre on the screen (the plane lies square to the view); a corner
    // the plane passes through comes once per edge, which gives empty
    // triangles only.
    double cx = 0.0, cy = 0.0;
    for (int32_t i = 0; i < count; ++i)
        cx += screen[i][0] / count, cy += screen[i][1] / count;
    int32_t order[12];
    for (int32_t i = 0; i < count; ++i) {
        order[i] = i;
        angles[i] = std::atan2(screen[i][1] - cy, screen[i][0] - cx);
    }
    std::sort(order, order + count, [&angles](int32_t a, int32_t b) { return angles[a] < angles[b]; });
    int32_t written = 0;
    for (int32_t i = 1; i + 1 < count; ++i) {
        triangles[written++] = points[order[0]];
        triangles[written++] = points[order[i]];
        triangles[written++] = points[order[i + 1]];
    }
    return written;
}

}   // namespace

int32_t gsSmMaskShell(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection, gsSM_MASK_SHELL& out)
{
    out.farVertices = -1;
    out.nearVertices = 0;
    m3dMATR lightInverse;
    m3dMATR cameraInverse;
    if (!ViewProjectionOf(view).Invert(lightInverse) || !cameraViewProjection.Invert(cameraInverse))
        return out.farVertices;
    // The eye is where clip x, y and w are all 0: (0, 0, 1, 0) taken back.
    const float eyeClip[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    float eyeRow[4];
    MaskTransform4(eyeClip, cameraInverse, eyeRow);
    if (!(std::fabs(eyeRow[3]) > 1e-20f))
        return out.farVertices;
    const m3dV eye = {eyeRow[0] / eyeRow[3], eyeRow[1] / eyeRow[3], eyeRow[2] / eyeRow[3]};
    // Corner i has x, y and depth at the volume's far side where bits 0, 1
    // and 2 are set.
    m3dV corners[8];
    m3dV centre = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 8; ++i) {
        const float corner[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f};
        float world[4];
        MaskTransform4(corner, lightInverse, world);
        if (!(std::fabs(world[3]) > 1e-20f))
            return out.farVertices;
        corners[i] = {world[0] / world[3], world[1] / world[3], world[2] / world[3]};
        centre = centre + corners[i] * 0.125f;
    }
    // Grown about an inner point, the convex volume holds the old one: the
    // margin takes up the rounding between the rasteriser's edges and the
    // shader's test of the volume.
    constexpr float kGrowth = 1.02f;
    float corner[8][4];
    bool anyInFront = false;
    for (int32_t i = 0; i < 8; ++i) {
        corners[i] = centre + (corners[i] - centre) * kGrowth;
        const float row[4] = {corners[i].x, corners[i].y, corners[i].z, 1.0f};
        MaskTransform4(row, cameraViewProjection, corner[i]);
        if (corner[i][3] > 0.0f && corner[i][2] > corner[i][3])
            return out.farVertices;
        anyInFront = anyInFront || corner[i][3] > 0.0f;
    }
    out.farVertices = 0;
    if (!anyInFront)
        return out.farVertices;
    // The six faces, each a loop of four corners.
    constexpr int32_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const int32_t(&face)[4] : kFaces) {
        // The face's normal (Newell's, for faces not quite flat), turned
        // away from the centre.
        m3dV normal = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < 4; ++k) {
            const m3dV& a = corners[face[k]];
            const m3dV& b = corners[face[(k + 1) % 4]];
            normal.x += (a.y - b.y) * (a.z + b.z);
            normal.y += (a.z - b.z) * (a.x + b.x);
            normal.z += (a.x - b.x) * (a.y + b.y);
        }
        const m3dV& a = corners[face[0]];
        if (m3dV::Dot(normal, centre - a) > 0.0f)
            normal = normal * -1.0f;
        // A face the eye sees from outside is a near face.
        const bool nearFace = m3dV::Dot(normal, eye - a) > 0.0f;
        m3dV* triangles = nearFace ? out.nearFaces : out.farFaces;
        int32_t& count = nearFace ? out.nearVertices : out.farVertices;
        for (const int32_t k : {0, 1, 2, 0, 2, 3})
            triangles[count++] = corners[face[k]];
    }
    if (out.nearVertices > 0)
        out.capVertices = MaskShellCap(corners, corner, out.cap);
    return out.farVertices;
}

void gsSmSetLightCamera(vidREND_DRIVER& renderDriver, vidDRIVER_INTERFACE* device, int32_t index, const gsSM_VIEW& view,
                        int32_t size, int32_t x, int32_t y)
{
    m3dMATR viewMatrix;
    m3dMATR projection;
    gsSmLightViewMatrices(view, viewMatrix, projection);
    m3dMATR viewProjection;
    m3dMATR::Mul(viewMatrix, projection, viewProjection);
    const m3dV eye = view.camera.GetPosition();
    const float eyeRow[4] = {eye.x, eye.y, eye.z, 1.0f};
    renderDriver.SetCameraMatrices(index, viewMatrix, projection, viewProjection, eyeRow);
    const int32_t viewport[4] = {x, y, size, size};
    renderDriver.SetViewTransforms(device, &viewMatrix, projection, viewProjection, viewport);
}

// --- the mask stage -----------------------------------------------------------------

gsSM_MASK_SCREEN gsSHADOW_MAP_SYSTEM::MaskScreen() const
{
    gsSM_MASK_SCREEN screen;
    screen.viewDepthProjection = m_viewDepth ? &m_cameraProjection : nullptr;
    screen.width = m_mask ? m_mask->GetWidth() : 0;
    screen.height = m_mask ? m_mask->GetHeight() : 0;
    return screen;
}

void gsSHADOW_MAP_SYSTEM::BeginMask(vidDRIVER& driver, txmTEXTURE* target, txmTEXTURE* beside)
{
    m_mask = target;
    m_maskBeside = beside;
    m_lastMask = target;
    m_maskCleared = false;
    m_termsSinceClear = 0;
    if (vidDRIVER_INTERFACE* device = driver.GetInterface())
        device->ResetState();
    // Over the main depth, which the terms test against.
    driver.PushRenderTargets();
    vidRENDER_TARGETS targets;
    targets.flags = vidTARGET_MAIN_DEPTH;
    targets.color0 = beside ? beside : target;
    targets.color1 = beside ? target : nullptr;
    driver.SetRenderTargets(targets);
    m_maskHasBounds = m_hasStaticBounds;
    m_maskBegun = true;
}

void gsSHADOW_MAP_SYSTEM::EndMask(vidDRIVER& driver)
{
    if (m_maskBegun)
        driver.PopRenderTargets();
    m_mask = nullptr;
    m_maskBeside = nullptr;
    m_maskBegun = false;
}

int32_t gsSHADOW_MAP_SYSTEM::Render(vidDRIVER& driver, int32_t light, int32_t camera)
{
    if (camera < 0 || camera >= kCameras || light < 0 || light >= kLightsPerCamera)
        return 0;
    m_current = m_render.lights[camera][light];
    vidREND_DRIVER* renderDriver = vidGetRendDriver();
    if (!driver.HasState(gsSM_CAP_SHADOW_MAPS) || m_current.kind == gsSM_KIND_NONE || m_quality == 0)
        return 0;
    if (!renderDriver || (renderDriver->GetFlagWord() & rendFLAG_USER_20) != 0 || !m_maskBegun || !m_mask)
        return 0;
    m_softFilter = true;
    if (!m_maskHasBounds)
        return 0;
    const rendVIEW_LIST& views = renderDriver->GetViews();
    if (camera >= views.count)
        return 0;
    renderDriver->GetCameraMatrices(views.views[camera].camera, nullptr, &m_cameraProjection, &m_cameraViewProjection);
    m_viewDepth = driver.HasState(vidSTATE_Z_SAMPLE_FLOAT);
    // The light's maps know whose they are for the particle light queries.
    m_drawCamera = camera;
    m_drawLight = light;
    const int32_t drawn = m_current.kind == gsSM_KIND_DIRECTIONAL
                              ? ApplyDirectional(driver, *renderDriver, light, camera)
                              : ApplyViews(driver, *renderDriver, light, camera);
    m_drawCamera = -1;
    m_drawLight = -1;
    return drawn;
}

int32_t gsSHADOW_MAP_SYSTEM::ApplyDirectional(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t light,
                                              int32_t camera)
{
    const uint8_t(&bytes)[kViewBytes] = m_render.views[camera][light];
    int32_t drawn = 0;
    if (bytes[kMaskSunByte] != kNoView && RenderStaticMap(driver, renderDriver, bytes[kMaskSunByte])) {
        m_sunMapView = m_render.bank.views[bytes[kMaskSunByte]];
        m_sunMapDrawn = true;
    }
    if (m_sunMapDrawn && m_targets.staticDepth) {
        gsSM_MASK_BLOCK block;
        if (gsSmMaskBlock(m_cameraViewProjection, m_sunMapView, gsSM_STATIC_SIZE, block, MaskScreen()) &&
            DrawMaskTerm(driver, renderDriver, light, m_sunMapView, block, m_targets.staticDepth, 0, false))
            ++drawn;
    }
    int32_t count = 0;
    while (count < kMaskSplitBytes && bytes[count] != kNoView)
        ++count;
    const rendVIEW_LIST& views = renderDriver.GetViews();
    const m3dCAMERA& eye = views.views[camera].camera;
    const bool blend = m_quality == kBlendQuality && light != kNoBlendSlot;
    // Farthest first: the nearer split overwrites where both hold a pixel.
    for (int32_t s = count - 1; s >= 0; --s) {
        const int32_t index = bytes[s];
        if (index >= m_render.bank.count || !RenderMap(driver, renderDriver, index, nullptr))
            continue;
        const gsSM_VIEW& view = m_render.bank.views[index];
        gsSM_MASK_BLOCK block;
        if (!gsSmMaskBlock(m_cameraViewProjection, view, gsSmMapSize(view.sizeClass), block, MaskScreen()))
            continue;
        const bool blendThis = blend && s + 1 < count && bytes[s + 1] < m_render.bank.count;
        if (blendThis) {
            const int32_t split = view.partIndex;
            const float* ends = m_render.splits[camera][light];
            const bool known = split >= 0 && split < m_render.splitCount[camera][light];
            gsSmMaskBlendSplit(m_render.bank.views[bytes[s + 1]], eye.GetPosition(), eye.GetDirection(),
                               known ? ends[split] : view.nearDistance, known ? ends[split + 1] : view.farDistance,
                               block);
        }
        if (DrawMaskTerm(driver, renderDriver, light, view, block, m_targets.depth[view.sizeClass], view.sizeClass,
                         blendThis))
            ++drawn;
    }
    return drawn;
}

int32_t gsSHADOW_MAP_SYSTEM::ApplyViews(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t light, int32_t camera)
{
    const uint8_t(&bytes)[kViewBytes] = m_render.views[camera][light];
    // A point light's views may fill all eight bytes (no sun view).
    const int32_t limit = m_current.kind == gsSM_KIND_POINT ? kViewBytes : kMaskSplitBytes;
    int32_t count = 0;
    while (count < limit && bytes[count] != kNoView)
        ++count;
    // A point light's faces go into the tiles of one cube map and give one
    // term after its other views' (all of one size class, each face once).
    int32_t cubeClass = -1;
    bool cube = m_current.kind == gsSM_KIND_POINT;
    uint32_t seen = 0;
    for (int32_t i = 0; i < count && cube; ++i) {
        if (bytes[i] >= m_render.bank.count)
            continue;
        const gsSM_VIEW& view = m_render.bank.views[bytes[i]];
        if (view.part != gsSM_PART_FACE)
            continue;
        const uint32_t bit = gsSmIsCubeFace(view) ? 1u << view.partIndex : 0u;
        cube = bit != 0 && (seen & bit) == 0 && (cubeClass < 0 || cubeClass == view.sizeClass);
        seen |= bit;
        cubeClass = view.sizeClass;
    }
    cube = cube && cubeClass >= 0 && gsSmCreateCubeTargets(driver, m_targets, cubeClass);
    int32_t faceViews[gsSM_CUBE_FACES];
    int32_t faceCount = 0;
    int32_t drawn = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = bytes[i];
        if (index >= m_render.bank.count)
            continue;
        const gsSM_VIEW& view = m_render.bank.views[index];
        if (cube && view.part == gsSM_PART_FACE) {
            faceViews[faceCount++] = index;
            continue;
        }
        if (!RenderMap(driver, renderDriver, index, &m_cameraViewProjection))
            continue;
        gsSM_MASK_BLOCK block;
        if (gsSmMaskBlock(m_cameraViewProjection, view, gsSmMapSize(view.sizeClass), block, MaskScreen()) &&
            DrawMaskTerm(driver, renderDriver, light, view, block, m_targets.depth[view.sizeClass], view.sizeClass,
                         false))
            ++drawn;
    }
    const gsSM_VIEW* faces[gsSM_CUBE_FACES] = {};
    if (faceCount > 0)
        RenderCubeFaces(driver, renderDriver, faceViews, faceCount, cubeClass, faces);
    const gsSM_VIEW* any = nullptr;
    for (const gsSM_VIEW* face : faces)
        any = any ? any : face;
    gsSM_MASK_BLOCK block;
    if (any && gsSmMaskCubeBlock(m_cameraViewProjection, faces, gsSmMapSize(cubeClass), block, MaskScreen())) {
        gsSM_VIEW volume;
        gsSmCubeVolume(*any, volume);
        // Over its light's earlier terms (its bands) the cube term leaves
        // the pixels it does not hold alone; as the light's first term it
        // writes them unshadowed, as its channel already is.
        if (DrawMaskTerm(driver, renderDriver, light, volume, block, m_targets.cubeDepth[cubeClass], cubeClass,
                         drawn > 0, true))
            ++drawn;
    }
    return drawn;
}

namespace {

// The device's state reset, then a map's targets bound over the pushed ones.
void BindMapTargets(vidDRIVER& driver, txmTEXTURE* colour, txmTEXTURE* depth)
{
    if (vidDRIVER_INTERFACE* device = driver.GetInterface())
        device->ResetState();
    driver.PushRenderTargets();
    vidRENDER_TARGETS targets;
    targets.flags = 0;
    targets.color0 = colour;
    targets.depth = depth;
    driver.SetRenderTargets(targets);
}

}   // namespace

bool gsSHADOW_MAP_SYSTEM::RenderMap(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex,
                                    const m3dMATR* clip)
{
    const gsSM_VIEW& view = m_render.bank.views[viewIndex];
    if (clip && gsSmViewOutsideClip(view, *clip))
        return false;
    const int32_t sizeClass = std::clamp(view.sizeClass, 0, gsSM_SIZE_CLASSES - 1);
    txmTEXTURE* depth = m_targets.depth[sizeClass];
    rendVIEW_LIST& views = renderDriver.GetViews();
    if (!depth || viewIndex >= views.count)
        return false;
    BindMapTargets(driver, m_targets.colour[sizeClass], depth);
    DrawMapCasters(driver, renderDriver, viewIndex, -1);
    driver.PopRenderTargets();
    return true;
}

void gsSHADOW_MAP_SYSTEM::RenderCubeFaces(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const int32_t* viewIndices,
                                          int32_t count, int32_t cubeClass, const gsSM_VIEW* (&faces)[gsSM_CUBE_FACES])
{
    rendVIEW_LIST& views = renderDriver.GetViews();
    txmTEXTURE* depth = m_targets.cubeDepth[cubeClass];
    if (!depth)
        return;
    int32_t toDraw[gsSM_CUBE_FACES];
    int32_t drawCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = viewIndices[i];
        if (index < views.count && !gsSmViewOutsideClip(m_render.bank.views[index], m_cameraViewProjection))
            toDraw[drawCount++] = index;
    }
    if (drawCount == 0)
        return;
    BindMapTargets(driver, m_targets.cubeColour[cubeClass], depth);
    // One clear of the whole map rather than one a tile: a clear of part of
    // a target is drawn as a quad on some rasterisers, of the whole cleared
    // in place. A tile no face is drawn into is not read (its face is
    // marked as not drawn in the term's block).
    driver.SetViewport(0, 0, depth->GetWidth(), depth->GetHeight(), 0.0f, 1.0f);
    driver.Clear(vidCLEAR_DEPTH, vidCLEAR_RECORD{});
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    for (int32_t i = 0; i < drawCount; ++i) {
        const gsSM_VIEW& view = m_render.bank.views[toDraw[i]];
        if (device && i > 0)
            device->ResetState();
        DrawMapCasters(driver, renderDriver, toDraw[i], view.partIndex);
        faces[view.partIndex] = &view;
    }
    driver.PopRenderTargets();
}

void gsSHADOW_MAP_SYSTEM::DrawMapCasters(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex,
                                         int32_t cubeFace)
{
    const gsSM_VIEW& view = m_render.bank.views[viewIndex];
    rendVIEW_LIST& views = renderDriver.GetViews();
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    const int32_t size = gsSmMapSize(std::clamp(view.sizeClass, 0, gsSM_SIZE_CLASSES - 1));
    int32_t x = 0;
    int32_t y = 0;
    const bool tile = cubeFace >= 0;
    if (tile)
        gsSmCubeTile(cubeFace, size, x, y);
    driver.SetViewport(x, y, size, size, 0.0f, 1.0f);
    renderDriver.SetCamera(viewIndex, &views.views[viewIndex].camera);
    // The device draws through the light view's own projection (the list's
    // camera only covers its box for culling).
    gsSmSetLightCamera(renderDriver, device, viewIndex, view, size, x, y);
    if (!tile)
        driver.Clear(vidCLEAR_DEPTH, vidCLEAR_RECORD{});
    renderDriver.SetMode(gsSM_MODE_SHADOW_CASTER);
    SetPassBias(device, gsSmBiasLevel(views.views[viewIndex].bytes2[0], gsSmDepthBiasSwitch()));
    const m3dMATR viewProjection = ViewProjectionOf(view);
    // The face a point light's face view takes the record's casters of.
    const int32_t face = view.part == gsSM_PART_FACE ? view.partIndex : -1;
    gsrDrawShadowQueue(gsrSTAGE_SHADOW_OPAQUE, viewIndex, m_current.needsDynamicMap);
    DrawRecordCasters(renderDriver, false, face, viewProjection);
    gsrDrawShadowQueue(gsrSTAGE_SHADOW_ALPHA, viewIndex, m_current.needsDynamicMap);
    DrawRecordCasters(renderDriver, true, face, viewProjection);
    gsrDrawShadowQueue(gsrSTAGE_SHADOW_DEFORMED, viewIndex, m_current.valid);
    if (const gsSM_EFFECT_DRAW effects = gEffectDraw.load())
        effects(view.partIndex, view, size);
    const gsSM_LIGHT_QUERIES queries = gLightQueries.load();
    if (queries && m_drawCamera >= 0 && m_drawLight >= 0) {
        gsSM_LIGHT_QUERY_VIEW queried;
        queried.camera = m_drawCamera;
        queried.light = m_drawLight;
        queried.viewProjection = viewProjection;
        const m3dMATR& placement = view.camera.GetPlacement();
        queried.across = m3dV{placement.m[0][0], placement.m[0][1], placement.m[0][2]};
        if (!queried.across.Normalize())
            queried.across = m3dV{1.0f, 0.0f, 0.0f};
        queried.mapSize = size;
        queries(renderDriver, queried);
    }
    SetPassBias(device, 0);
    renderDriver.SetMode(0);
    ++m_mapsDrawn;
}

void gsSHADOW_MAP_SYSTEM::DrawRecordCasters(vidREND_DRIVER& renderDriver, bool transhole, int32_t face,
                                            const m3dMATR& viewProjection)
{
    const int32_t index = m_current.staticIndex;
    if (m_current.noStaticRecord || index < 0 || index >= m_staticLights.Count() || !m_staticLights[index])
        return;
    const gsSM_STATIC_LIGHT& record = *m_staticLights[index];
    const gsSM_CASTER_LIST& list = transhole ? record.transhole : record.opaque;
    gsSM_TEST_DRAW drawn;
    gsSmDrawCasterObjects(renderDriver, list.objects, record.HasFaces() ? &list.faces : nullptr, face, viewProjection,
                          drawn);
    m_recordCastersDrawn += drawn.drawn;
}

bool gsSHADOW_MAP_SYSTEM::RenderStaticMap(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex)
{
    rendVIEW_LIST& views = renderDriver.GetViews();
    if (!m_targets.staticDepth || viewIndex >= views.count || viewIndex >= m_render.bank.count)
        return false;
    const gsSM_VIEW& view = m_render.bank.views[viewIndex];
    driver.PushRenderTargets();
    vidRENDER_TARGETS targets;
    targets.flags = 0;
    targets.color0 = m_targets.staticColour;
    targets.depth = m_targets.staticDepth;
    driver.SetRenderTargets(targets);
    driver.SetViewport(0, 0, gsSM_STATIC_SIZE, gsSM_STATIC_SIZE, 0.0f, 1.0f);
    renderDriver.SetCamera(viewIndex, &views.views[viewIndex].camera);
    gsSmSetLightCamera(renderDriver, driver.GetInterface(), viewIndex, view, gsSM_STATIC_SIZE);
    driver.Clear(vidCLEAR_DEPTH, vidCLEAR_RECORD{});
    renderDriver.SetMode(gsSM_MODE_SHADOW_CASTER);
    const m3dMATR viewProjection = ViewProjectionOf(view);
    gsrDrawShadowQueue(gsrSTAGE_SHADOW_OPAQUE, viewIndex, 1);
    DrawRecordCasters(renderDriver, false, -1, viewProjection);
    gsrDrawShadowQueue(gsrSTAGE_SHADOW_ALPHA, viewIndex, 1);
    DrawRecordCasters(renderDriver, true, -1, viewProjection);
    renderDriver.SetMode(0);
    driver.PopRenderTargets();
    ++m_staticMapsDrawn;
    return true;
}

bool gsSHADOW_MAP_SYSTEM::DrawMaskTerm(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t slot,
                                       const gsSM_VIEW& view, const gsSM_MASK_BLOCK& block, txmTEXTURE* map,
                                       int32_t qualityLevel, bool blendSplits, bool cubeFaces)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!device || !map || !m_mask)
        return false;
    // The term covers only the pixels the view can write (none: nothing to
    // draw): the polygon of its volume's picture, with the texture
    // coordinates the whole-mask quad has there. Where the main depth holds
    // the scene and the eye lies outside the volume, the volume's far
    // faces, drawn at their depth, keep from that picture only the pixels
    // whose scene does not lie behind the volume, and where the depth has
    // a stencil its near faces mark first the pixels whose scene does not
    // lie in front of it; else the polygon lies on the far plane and
    // passes the test "greater" where the scene drew depth (elsewhere the
    // shader leaves the pixel alone anyway: its view depth is 0).
    const int32_t width = m_mask->GetWidth();
    const int32_t height = m_mask->GetHeight();
    float polygon[gsSM_MASK_POLYGON_MAX][2];
    const int32_t corners = gsSmMaskPolygon(view, m_cameraViewProjection, width, height, polygon);
    if (corners < 3)
        return true;
    const bool sceneDepth = gsrMainDepthHoldsTheScene(driver);
    gsSM_MASK_SHELL shell;
    if (sceneDepth)
        gsSmMaskShell(view, m_cameraViewProjection, shell);
    else
        shell.farVertices = -1;
    if (shell.farVertices == 0)
        return true;
    // With the eye inside the volume there are no near faces to mark the
    // stencil, and the far faces keep only pixels whose scene lies within
    // the volume, which the shader alone tells apart as well (it leaves
    // every pixel outside the view's map alone). The polygon then covers
    // the same pixels in fewer triangles: a rasteriser that shades blocks
    // of pixels shades a block on a triangle's inner edge once per
    // triangle that crosses it, and the far faces cross the screen in
    // twelve.
    const bool onShell = shell.farVertices > 0 && shell.nearVertices > 0;
    const bool marked = onShell && driver.IsStencilRequested();
    // Before its first term the mask is cleared to unshadowed: the colour
    // alone (a stencil clear would wipe the scene's stencil, and without a
    // depth surface the device refuses the whole clear).
    if (!m_maskCleared) {
        driver.Clear(vidCLEAR_TARGET | (m_maskBeside ? vidCLEAR_KEEP_TARGET0 : 0u), vidCLEAR_RECORD{});
        m_maskCleared = true;
    }
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* format = formats ? formats->GetFormat(kMaskQuadFormat) : nullptr;
    if (!geometry || !format)
        return false;
    // Traced before the term's first draw, so that a frame profile gives
    // the term's time apart from the map's last queue and effects before it.
    gsrTraceTarget("shadow_map_end", -1, map);
    // The shell goes through the camera's view-projection, as the scene
    // did (the maps' drawing left the light view's there).
    float cameraRows[4][4];
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            cameraRows[c][r] = m_cameraViewProjection.m[r][c];
    // Every pixel reads the scene depth point-sampled at its texel's
    // centre: where the device puts pixel centres on the clip grid's
    // half-pixel offsets (a vertex at pixel x lies on pixel x's centre),
    // the screen position there is x / width, a texel's corner, and
    // rounding could hand the pixel its neighbour's depth; so the polygon's
    // texture coordinates and the shell's screen positions (the vertex
    // stage adds the shell's texture set) move half a texel in, where the
    // pixel transform's take-back expects them (gsSM_MASK_SCREEN).
    const float centre = renderDriver.GetPixelCentre() == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET ? 0.5f : 0.0f;
    const float halfU = centre / float(width), halfV = centre / float(height);
    MASK_QUAD_VERTEX vertices[std::max(gsSM_MASK_POLYGON_MAX, gsSM_MASK_SHELL::kMaxVertices)];
    auto shellVertices = [&vertices, halfU, halfV](const m3dV* points, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            vertices[i] = MASK_QUAD_VERTEX{points[i].x, points[i].y, points[i].z, 1.0f, halfU, halfV};
    };
    // The near faces set the term's mark where the scene lies beyond them;
    // the far faces then shade only where it is set. A new mark a term (the
    // stencil is not cleared), so that a mark an earlier term left
    // unshaded means nothing to this one.
    if (marked) {
        m_stencilMark = m_stencilMark == 0xFF ? 1 : uint8_t(m_stencilMark + 1);
        vidPASS_STENCIL_FILL_PARAMS fill;
        vidONE_OFF_DRAW mark;
        if (!renderDriver.BuildOneOffRecord(mark, vidPASS_INDEX_STENCIL_FILL, &fill, uint32_t(kMaskQuadFormat),
                                            uint32_t(kMaskQuadFormat >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN) ||
            !renderDriver.ApplyOneOffRecord(mark))
            return false;
        device->SetVSConstants(kCameraRegister, cameraRows[0], 4);
        device->SetDepth(false, true, gsrDEPTH_TEST_LESS);
        device->SetStencil(true, kStencilAlways | kStencilPassReplace | kStencilDepthFailKeep, m_stencilMark, 0xFF,
                           0xFF);
        shellVertices(shell.nearFaces, shell.nearVertices);
        bool drawn = vidDynGeomDraw(*geometry, format, vidDYNGEOM_TRIANGLE_LIST, vertices, sizeof(MASK_QUAD_VERTEX),
                                    shell.nearVertices, nullptr, 0);
        // Where the ray is inside the volume at the near plane every scene
        // point it reaches lies beyond its way in.
        if (drawn && shell.capVertices > 0) {
            device->SetDepth(false, false, gsrDEPTH_TEST_LESS);
            shellVertices(shell.cap, shell.capVertices);
            drawn = vidDynGeomDraw(*geometry, format, vidDYNGEOM_TRIANGLE_LIST, vertices, sizeof(MASK_QUAD_VERTEX),
                                   shell.capVertices, nullptr, 0);
        }
        if (!drawn) {
            device->SetStencil(false, 0, 0, 0, 0);
            return false;
        }
    }
    vidPASS_SM_MASK_PARAMS record;
    record.lightType = MaskLightType(m_current.kind);
    record.smoothShadow = m_softFilter ? 1 : 0;
    record.simpleFilter = (m_adaptive.simpleFilter || qualityLevel >= kSimpleFilterLevel) ? 1 : 0;
    record.hwPCF = m_targets.hardwareFilter ? 1 : 0;
    record.bBlendSplits = blendSplits ? 1 : 0;
    record.splitTransition = blendSplits && m_current.kind == gsSM_KIND_DIRECTIONAL ? 1 : 0;
    record.cubeFaces = cubeFaces ? 1 : 0;
    record.inTarget1 = m_maskBeside ? 1 : 0;
    record.constantBlock = block.r;
    vidONE_OFF_DRAW draw;
    if (!renderDriver.BuildOneOffRecord(draw, vidPASS_INDEX_SM_MASK, &record, uint32_t(kMaskQuadFormat),
                                        uint32_t(kMaskQuadFormat >> 32),
                                        onShell ? vidOBJ_COORD_WORLD : vidOBJ_COORD_SCREEN, vidBLOCK_MAIN) ||
        !renderDriver.ApplyOneOffRecord(draw)) {
        if (marked)
            device->SetStencil(false, 0, 0, 0, 0);
        return false;
    }
    // The light's channel of the mask alone (the second target when it is
    // bound beside another).
    device->SetColorTargets(m_maskBeside ? 0x2u : 0xFu);
    device->SetColorWrite(slot == 0, slot == 1, slot == 2, slot == 3);
    if (onShell)
        device->SetVSConstants(kCameraRegister, cameraRows[0], 4);
    if (sceneDepth)
        device->SetDepth(false, true, gsrDEPTH_TEST_GREATER);
    // The test alone: a term that wrote the stencil too would have its
    // depth and stencil tested after its shader on some rasterisers.
    if (marked)
        device->SetStencil(true, kStencilEqual | kStencilPassKeep | kStencilDepthFailKeep, m_stencilMark, 0xFF, 0);
    txmBindTexture(map, *device, kMapSampler, 0, -1, true);
    // Each pixel reads its own texel of the scene depth: point-sampled, one
    // read where a filtered one takes four.
    txmBindTexture(device->GetSettings()->floatTarget, *device, kDepthSampler, kDepthSampling, -1, true);
    txmBindTexture(m_targets.random, *device, kRandomSampler, 0, -1, true);

    // The shell's vertices in world space (the vertex stage works the
    // texture coordinates out from their clip positions), the polygon's in
    // pixels.
    const int32_t count = onShell ? shell.farVertices : corners;
    auto polygonVertex = [width, height, halfU, halfV](const float* p) {
        return MASK_QUAD_VERTEX{p[0], p[1], 1.0f, 0.0f, p[0] / float(width) + halfU, p[1] / float(height) + halfV};
    };
    // What goes out: the shell's faces, the polygon whole, or its pieces
    // inside the cover.
    const MASK_QUAD_VERTEX* sent = vertices;
    int32_t sentCount = count;
    int32_t primitive = onShell ? vidDYNGEOM_TRIANGLE_LIST : vidDYNGEOM_TRIANGLE_FAN;
    std::vector<MASK_QUAD_VERTEX> pieces;
    bool cut = false;
    if (onShell) {
        shellVertices(shell.farFaces, count);
    } else if (sceneDepth && m_cover && m_cover->GetWidth() == width && m_cover->GetHeight() == height &&
               !m_cover->CoversAll()) {
        // Over the scene depth a pixel the pre-pass left empty keeps its
        // clear: the polygon is cut to the cells it may have drawn, each
        // vertex with the polygon's own texture coordinates there.
        std::vector<gsrSCREEN_RECT> rects;
        m_cover->Rects(rects);
        std::vector<std::array<float, 2>> points;
        gsSmCutPolygonToRects(polygon, corners, rects, points);
        pieces.reserve(points.size());
        for (const std::array<float, 2>& p : points)
            pieces.push_back(polygonVertex(p.data()));
        sent = pieces.data();
        sentCount = int32_t(pieces.size());
        primitive = vidDYNGEOM_TRIANGLE_LIST;
        cut = true;
    } else {
        for (int32_t i = 0; i < count; ++i)
            vertices[i] = polygonVertex(polygon[i]);
    }
    // A polygon with no piece inside the cover has nothing to draw there.
    const bool drawn = (cut && pieces.empty()) || vidDynGeomDraw(*geometry, format, primitive, sent,
                                                                 sizeof(MASK_QUAD_VERTEX), sentCount, nullptr, 0);
    if (marked)
        device->SetStencil(false, 0, 0, 0, 0);
    if (drawn) {
        ++m_termsSinceClear;
        gsrTraceTarget("shadow_term", -1, m_mask);
    }
    return drawn;
}

bool gsSmDrawTestSunView(vidDRIVER& driver, gsSM_TARGETS& targets, const gsSM_LIGHT& light,
                         const dsVECTOR<m3dOBJECT*>& casters, const m3dBOX& bounds, gsSM_TEST_DRAW& out)
{
    out = gsSM_TEST_DRAW();
    vidREND_DRIVER* renderDriver = vidGetRendDriver();
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!renderDriver || !device)
        return false;
    vidDEVICE_LOCK lock(driver, __FILE__, __LINE__);
    if (!targets.testDepth && !gsSmCreateTestTargets(driver, targets))
        return false;
    gsSM_VIEW view;
    gsSmSunView(light, bounds, view);
    const m3dMATR viewProjection = ViewProjectionOf(view);
    gsSmFlushGpu(driver);
    driver.PushRenderTargets();
    vidRENDER_TARGETS bound;
    bound.flags = 0;
    bound.color0 = targets.testColour;
    bound.depth = targets.testDepth;
    driver.SetRenderTargets(bound);
    driver.SetViewport(0, 0, gsSM_TEST_SIZE, gsSM_TEST_SIZE, 0.0f, 1.0f);
    gsSmSetLightCamera(*renderDriver, device, 0, view, gsSM_TEST_SIZE);
    driver.Clear(vidCLEAR_DEPTH, vidCLEAR_RECORD{});
    renderDriver->SetMode(gsSM_MODE_SHADOW_CASTER);
    gsSmDrawCasterObjects(*renderDriver, casters, nullptr, -1, viewProjection, out);
    renderDriver->SetMode(0);
    driver.PopRenderTargets();
    gsSmFlushGpu(driver);
    return true;
}
