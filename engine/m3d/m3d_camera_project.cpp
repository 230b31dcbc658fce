/*
 * Moves points and polygons between camera space and the image plane. Going forward, points are
 * brought into camera space and a divide by z scales them onto the plane z = near. Going back,
 * both unprojections share one template and differ only in the ray built for an image point, so
 * planePoly has to be in camera space too.
 */
#include "engine/m3d/m3d_camera_project.h"

#include "engine/m3d/m3d_ray.h"

namespace {

// The count when it lies within 0..m3dPOLY_MAX_POINTS, else -1.
int ProjectCount(int32_t count) { return count >= 0 && count <= m3dPOLY_MAX_POINTS ? count : -1; }

// Rays from origin(i) along dir(i) met with the plane of planePoly.
template <typename RAY>
bool Unproject(const m3dPOLY2& in, const m3dPOLY& planePoly, m3dPOLY& out, const m3dV* normal, bool flip, RAY ray)
{
    const int n = ProjectCount(in.count);
    // The count stays 0 until the last ray has hit, so a failed call leaves an empty polygon. It
    // is cleared before planePoly is read, so out must not be planePoly itself.
    out.count = 0;
    if (n < 0 || ProjectCount(planePoly.count) < 3)
        return false;
    m3dV planeNormal;
    if (normal)
        planeNormal = *normal;
    else
        planePoly.GetNormal(planeNormal);
    if (flip)
        planeNormal = planeNormal * -1.0f;
    for (int i = 0; i < n; ++i) {
        m3dV origin, dir;
        ray(in.points[i], origin, dir);
        if (!m3dRayPlaneFront(origin, dir, planePoly.points[0], planeNormal, &out.points[i], nullptr))
            return false;
    }
    out.count = n;
    return true;
}

}   // namespace

void cgmTransformPoly(const m3dCAMERA& camera, const m3dPOLY& in, m3dPOLY& out)
{
    const int n = ProjectCount(in.count);
    out.count = n < 0 ? 0 : n;
    for (int i = 0; i < out.count; ++i)
        camera.TransformPoint(in.points[i], out.points[i]);
}

void cgmProjectPoint(const m3dCAMERA& camera, const m3dV& point, m3dV2& out)
{
    // With near 0.1 the point (2, 1, 4) lands on (0.05, 0.025).
    const float f = camera.GetNear();
    out = {point.x * f / point.z, point.y * f / point.z};
}

void cgmProjectPoly(const m3dCAMERA& camera, const m3dPOLY& in, m3dPOLY2& out)
{
    const int n = ProjectCount(in.count);
    out.count = n < 0 ? 0 : n;
    for (int i = 0; i < out.count; ++i)
        cgmProjectPoint(camera, in.points[i], out.points[i]);
}

bool cgmProjectPointSafe(const m3dCAMERA& camera, const m3dV& point, m3dV2& out)
{
    // A point with z below -1e-6 is still projected, mirrored through the origin; only the false
    // result tells it apart.
    if (m3dAbs(point.z) < 1e-6f)
        out = {point.x, point.y};
    else
        cgmProjectPoint(camera, point, out);
    return point.z > 1e-6f;
}

bool cgmUnprojectPoly(const m3dCAMERA& camera, const m3dPOLY2& in, const m3dPOLY& planePoly, m3dPOLY& out,
                      const m3dV* normal, bool flip)
{
    const float f = camera.GetNear();
    // Reverses cgmProjectPoint: with near 0.1, (0.05, 0.025) on the plane z = 4 lifts back to (2,
    // 1, 4).
    return Unproject(in, planePoly, out, normal, flip, [f](const m3dV2& p, m3dV& origin, m3dV& dir) {
        origin = m3dVZero;
        dir = {p.u, p.v, f};
    });
}

bool cgmUnprojectPolyOrtho(const m3dPOLY2& in, const m3dPOLY& planePoly, m3dPOLY& out, const m3dV* normal, bool flip)
{
    return Unproject(in, planePoly, out, normal, flip, [](const m3dV2& p, m3dV& origin, m3dV& dir) {
        origin = {p.u, p.v, 0.0f};
        dir = {0.0f, 0.0f, 1.0f};
    });
}

void cgmPoly3ToPoly2XY(m3dPOLY2& out, const m3dPOLY& in) { in.ToXY(out); }

void cgmMulAddPair(const m3dV2& a, const m3dV2& b, float s, m3dV2& out) { out = {a.u + b.u * s, a.v + b.v * s}; }
