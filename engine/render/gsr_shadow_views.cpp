#include "engine/render/gsr_shadow_views.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/rend_driver.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

constexpr int32_t kSplitBytes = 7;   // bytes 0-6: splits, bands, faces or cones
constexpr int32_t kSunByte = 7;
// A point light has no sun view: two bands and six faces fill all eight.
constexpr int32_t kPointBytes = 8;
constexpr float kMinEyeDistance = 300.0f;
constexpr float kBandDepthOffset = -0.002f;

// The world point at view depth `depth` through window corner i of the camera.
m3dV CornerAt(const m3dCAMERA& camera, int32_t i, float depth)
{
    m3dV dir;
    camera.GetCornerDir(i, dir);
    const float along = m3dV::Dot(dir, camera.GetDirection());
    return camera.GetPosition() + dir * (along > 1e-6f ? depth / along : depth);
}

// The eight corners of the camera's view between two depths; without a
// camera the position eight times.
void SliceCorners(const gsSM_VIEW_INPUT& input, float from, float to, m3dV (&out)[8])
{
    for (int32_t i = 0; i < 4; ++i) {
        out[i] = input.camera ? CornerAt(*input.camera, i, from) : input.position;
        out[i + 4] = input.camera ? CornerAt(*input.camera, i, to) : input.position;
    }
}

void SphereOf(const m3dV (&corners)[8], m3dV& centre, float& radius)
{
    centre = {0.0f, 0.0f, 0.0f};
    for (const m3dV& c : corners)
        centre = centre + c * 0.125f;
    radius = 0.0f;
    for (const m3dV& c : corners)
        radius = std::max(radius, std::sqrt((c - centre).LengthSq()));
}

// A camera at eye looking along direction with the world y axis as up, or
// x when the direction is within 0.99 of it. Its x axis is z cross y, as
// every camera's (its view pyramid's planes face inwards by that rule).
void PlaceCamera(m3dCAMERA& camera, const m3dV& eye, const m3dV& direction)
{
    m3dV z = direction;
    z.NormalizeOrUp();
    const m3dV reference = std::fabs(z.y) > 0.99f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
    m3dV x = m3dV::Cross(z, reference);
    x.NormalizeOrUp();
    const m3dV y = m3dV::Cross(x, z);
    camera.SetAxes(eye, y, x, z);
}

// An orthographic view over the points, seen from the camera already
// placed: the window around their light-space rectangle, near the eye to
// their far end. The camera's own window covers the rectangle at its
// nearest depth, so that culling by the camera keeps what the box holds.
void FitOrthographic(gsSM_VIEW& view, const m3dV* points, int32_t count)
{
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int32_t i = 0; i < count; ++i) {
        m3dV p;
        view.camera.TransformPoint(points[i], p);
        const float v[3] = {p.x, p.y, p.z};
        for (int32_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    view.orthographic = true;
    for (int32_t a = 0; a < 2; ++a) {
        view.centre[a] = 0.5f * (lo[a] + hi[a]);
        view.halfExtent[a] = std::max(0.5f * (hi[a] - lo[a]), 0.01f);
    }
    view.nearDistance = 0.0f;
    view.farDistance = std::max(hi[2], 0.1f);
    const float nearest = std::max(lo[2], 1.0f);
    const float scale = 1.0f / nearest;
    view.camera.SetNear(1.0f);
    view.camera.SetFar(view.farDistance);
    view.camera.SetWindow((view.centre[0] - view.halfExtent[0]) * scale, (view.centre[1] - view.halfExtent[1]) * scale,
                          2.0f * view.halfExtent[0] * scale, 2.0f * view.halfExtent[1] * scale);
    view.camera.BuildFrustum();
}

void FitSphere(gsSM_VIEW& view, const m3dV& centre, float radius)
{
    m3dV points[8];
    for (int32_t i = 0; i < 8; ++i)
        points[i] = centre + m3dV{(i & 1) ? radius : -radius, (i & 2) ? radius : -radius, (i & 4) ? radius : -radius};
    FitOrthographic(view, points, 8);
}

// A perspective lens (the window, near and far; the placement untouched)
// without the frustum.
void PerspectiveLens(gsSM_VIEW& view, float fovDegrees, float nearDistance, float farDistance)
{
    view.orthographic = false;
    view.nearDistance = std::max(nearDistance, 0.02f);
    view.farDistance = std::max(farDistance, view.nearDistance + 0.01f);
    view.camera.SetNear(view.nearDistance);
    view.camera.SetFar(view.farDistance);
    view.camera.SetFovXYDeg(fovDegrees, fovDegrees);
}

void Perspective(gsSM_VIEW& view, float fovDegrees, float nearDistance, float farDistance)
{
    PerspectiveLens(view, fovDegrees, nearDistance, farDistance);
    view.camera.BuildFrustum();
}

float LodScale(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input)
{
    return input.twoViews ? light.lodScale * 0.5f : light.lodScale;
}

// Whether a sphere reaches the camera's view (always without a camera).
bool CameraSees(const gsSM_VIEW_INPUT& input, const m3dV& centre, float radius)
{
    return !input.camera || input.camera->TestSphere(centre.x, centre.y, centre.z, radius) < 0;
}

bool SpheresMeet(const m3dV& a, float ra, const m3dV& b, float rb)
{
    const float r = ra + rb;
    return (a - b).LengthSq() <= r * r;
}

}   // namespace

uint8_t gsSmBiasKind(const gsSM_VIEW& view) { return view.orthographic ? 1 : 2; }

uint8_t gsSM_VIEW_QUEUE::Queue(const gsSM_VIEW& view)
{
    int32_t at = m_bank.count;
    if (m_list) {
        rendVIEW_VALUES values;
        values.range[0] = view.limits[0];
        values.range[1] = view.limits[1];
        values.value = view.sizeClass;
        values.weight = view.lodScale;
        values.floats[0] = view.constant;
        values.floats[1] = view.filterFactor;
        values.bytes2[0] = gsSmBiasKind(view);
        at = rendDRIVER::AddView(*m_list, view.camera, view.flags, view.part, values);
    }
    if (at < 0 || at >= gsSM_VIEW_BANK)
        return 0xFF;
    m_bank.views[at] = view;
    m_bank.count = std::max(m_bank.count, at + 1);
    return uint8_t(at);
}

int32_t gsSmPointBandCount(const gsSM_LIGHT& light, int32_t sizeClass)
{
    if (light.splitCount > 0)
        return std::min(light.splitCount, 2);
    if (light.splitCount == -1 && sizeClass < 3 && light.boundingRadius > 20.0f)
        return light.boundingRadius > 25.0f ? 2 : 1;
    return 0;
}

void gsSmPointBands(float radius, float& d0, float& d1)
{
    d0 = 5.0f;
    d1 = 12.0f;
    if (radius > 150.0f) {
        d0 = 8.0f;
        d1 = 30.0f;
    } else if (radius > 80.0f) {
        d0 = 7.0f;
        d1 = 21.0f;
    } else if (radius > 40.0f) {
        d0 = 6.0f;
        d1 = 15.0f;
    }
}

uint32_t gsSmViewFlags(const gsSM_LIGHT& light, int32_t part, float viewFar, int32_t sizeClass)
{
    uint32_t flags = gsSM_VIEW_SPLIT;
    if (light.staticIndex >= 0)
        flags |= gsSM_VIEW_STATIC_RECORD;
    bool far = light.forceFarCasters != 0;
    if (part == gsSM_PART_SPLIT || part == gsSM_PART_CONE)
        far = far || viewFar > 9.0f || sizeClass >= 3;
    else if (part == gsSM_PART_FACE)
        far = far || sizeClass >= 3;
    if (far)
        flags |= gsSM_VIEW_FAR_CASTERS;
    return flags;
}

float gsSmEyeDistance(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input)
{
    if (light.splitDistance > 0.0f)
        return light.splitDistance;
    float reach = 0.0f;
    if (input.camera) {
        m3dV corners[8];
        SliceCorners(input, input.nearDistance, input.farDistance, corners);
        for (const m3dV& c : corners)
            reach = std::max(reach, m3dV::Dot(c - input.position, light.direction));
    }
    return std::max(reach, kMinEyeDistance);
}

void gsSmSunView(const gsSM_LIGHT& light, const m3dBOX& bounds, gsSM_VIEW& out)
{
    out = gsSM_VIEW();
    out.part = gsSM_PART_SUN;
    const m3dV centre = (bounds.min + bounds.max) * 0.5f;
    const float radius = std::max(std::sqrt((bounds.max - bounds.min).LengthSq()) * 0.5f, 0.01f);
    PlaceCamera(out.camera, centre - light.direction * (radius + 1.0f), light.direction);
    FitSphere(out, centre, radius);
    out.flags = light.staticIndex >= 0 ? gsSM_VIEW_SUN_STATIC : gsSM_VIEW_SUN;
    out.sizeClass = 0;
    out.lodScale = light.lodScale;
    out.limits[0] = out.limits[1] = gsSM_SUN_RANGE;
}

void gsSmPrepareDirectional(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue,
                            uint8_t (&bytes)[8], bool& sunValid, m3dV& sunDirection)
{
    // The static sun view, again only when the sun turned.
    const bool sunMoved = std::fabs(light.direction.x - sunDirection.x) > 1e-6f ||
                          std::fabs(light.direction.y - sunDirection.y) > 1e-6f ||
                          std::fabs(light.direction.z - sunDirection.z) > 1e-6f;
    if ((!sunValid || sunMoved) && input.staticBounds) {
        gsSM_VIEW sun;
        gsSmSunView(light, *input.staticBounds, sun);
        sun.lodScale = LodScale(light, input);
        sun.filterFactor = gsSmFilterFactor(light, 0, input.softFilter);
        bytes[kSunByte] = queue.Queue(sun);
        if (input.final) {
            sunValid = true;
            sunDirection = light.direction;
        }
    }

    const int32_t count = std::min(gsSmSplitCount(light), kSplitBytes);
    if (count <= 0)
        return;
    float ends[kSplitBytes + 1];
    gsSmSplitDistances(input.nearDistance, light.shadowDistance, count, ends);
    const m3dV eye = input.position - light.direction * gsSmEyeDistance(light, input);
    // Last split first.
    for (int32_t s = count - 1; s >= 0; --s) {
        gsSM_VIEW view;
        view.part = gsSM_PART_SPLIT;
        view.partIndex = s;
        PlaceCamera(view.camera, eye, light.direction);
        m3dV corners[8];
        SliceCorners(input, ends[s], ends[s + 1], corners);
        FitOrthographic(view, corners, 8);
        view.flags = gsSmViewFlags(light, gsSM_PART_SPLIT, ends[s + 1], input.sizeClass);
        view.sizeClass = input.sizeClass;
        view.lodScale = LodScale(light, input);
        view.filterFactor = gsSmFilterFactor(light, s, input.softFilter);
        view.limits[0] = view.limits[1] = view.farDistance;
        bytes[s] = queue.Queue(view);
    }
}

void gsSmPreparePoint(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue,
                      uint8_t (&bytes)[8])
{
    int32_t next = 0;
    // Distance bands over the camera's view near it.
    const int32_t bands = gsSmPointBandCount(light, input.sizeClass);
    float d[2] = {};
    gsSmPointBands(light.boundingRadius, d[0], d[1]);
    float start = input.nearDistance;
    for (int32_t b = 0; b < bands; ++b) {
        m3dV corners[8];
        SliceCorners(input, start, d[b], corners);
        m3dV centre;
        float radius = 0.0f;
        SphereOf(corners, centre, radius);
        // A band that misses the light hands its start on.
        if (!input.final && !SpheresMeet(centre, radius, light.position, light.boundingRadius))
            continue;
        gsSM_VIEW view;
        view.part = gsSM_PART_BAND;
        view.partIndex = b;
        m3dV towards = centre - light.position;
        PlaceCamera(view.camera, light.position, towards.LengthSq() > 1e-12f ? towards : light.direction);
        FitOrthographic(view, corners, 8);
        view.flags = gsSmViewFlags(light, gsSM_PART_BAND, d[b], input.sizeClass);
        view.sizeClass = input.sizeClass;
        view.lodScale = LodScale(light, input);
        view.filterFactor = gsSmFilterFactor(light, b, input.softFilter);
        view.depthOffset = kBandDepthOffset;
        view.limits[0] = view.limits[1] = light.range;
        bytes[next++] = queue.Queue(view);
        start = d[b];
    }
    // The cube faces the camera can see: after two bands the sixth takes
    // the byte a directional light keeps for its sun view, so that no face
    // the camera sees goes without its shadow.
    static const m3dV kFaces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The faces share one lens and all but their direction; each face turns
    // a copy of it.
    gsSM_VIEW lens;
    PerspectiveLens(lens, 90.0f, light.nearDistance, light.range);
    lens.part = gsSM_PART_FACE;
    lens.flags = gsSmViewFlags(light, gsSM_PART_FACE, light.range, input.sizeClass);
    lens.sizeClass = input.sizeClass;
    lens.lodScale = LodScale(light, input);
    lens.limits[0] = light.range;
    lens.limits[1] = light.boundingRadius;
    for (int32_t f = 0; f < 6 && next < kPointBytes; ++f) {
        const float half = light.range * 0.5f;
        if (!CameraSees(input, light.position + kFaces[f] * half, half * 1.7320508f))
            continue;
        gsSM_VIEW view = lens;
        view.partIndex = f;
        PlaceCamera(view.camera, light.position, kFaces[f]);
        view.camera.BuildFrustum();
        view.filterFactor = gsSmFilterFactor(light, f, input.softFilter);
        bytes[next++] = queue.Queue(view);
    }
}

void gsSmPrepareSpot(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue, uint8_t (&bytes)[8])
{
    const float half = light.range * 0.5f;
    if (!input.final && !CameraSees(input, light.position + light.direction * half, half))
        return;
    gsSM_VIEW view;
    view.part = gsSM_PART_CONE;
    PlaceCamera(view.camera, light.position, light.direction);
    Perspective(view, std::min(light.coneAngle * m3dRAD_TO_DEG, 170.0f), light.nearDistance, light.range);
    view.flags = gsSmViewFlags(light, gsSM_PART_CONE, view.farDistance, input.sizeClass);
    view.sizeClass = input.sizeClass;
    view.lodScale = LodScale(light, input);
    view.filterFactor = gsSmFilterFactor(light, 0, input.softFilter);
    view.limits[0] = light.range;
    view.limits[1] = 0.5f * (light.range + light.innerRange);
    bytes[0] = queue.Queue(view);
}
