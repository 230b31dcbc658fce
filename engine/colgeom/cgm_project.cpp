/*
 * Builds a view volume from a window on the near plane, sorts and clips triangles against it, and
 * maps the surviving points to screen coordinates. SetWindow must succeed first, because it
 * derives the planes and the screen scales from the same window and so keeps clipping and
 * projection in agreement. Clipping works in projector space before the division by depth; the
 * screen rejection works after it.
 */
#include "engine/colgeom/cgm_project.h"

#include <cmath>

#include "engine/m3d/m3d_poly_clip.h"

namespace {

// Points within this distance behind a plane count as inside: a triangle
// that only grazes a plane is kept whole rather than clipped by a hair.
constexpr float kProjectInsideTolerance = 1e-4f;

m3dFRUSTUM_PLANE ProjectPlane(float nx, float ny, float nz, float distance)
{
    m3dV normal = {nx, ny, nz};
    // Normal and distance are divided by the same length, which leaves the plane in place but
    // makes point distances true lengths, comparable with the inside tolerance. The normal must
    // not be zero; SetWindow ensures this by requiring n > 0.
    float length = std::sqrt(m3dV::Dot(normal, normal));
    m3dFRUSTUM_PLANE plane;
    plane.normal = {nx / length, ny / length, nz / length};
    plane.distance = distance / length;
    plane.UpdateSelector();
    return plane;
}

}   // namespace

cgmPROJECTOR::cgmPROJECTOR()
{
    view.SetIdentity();
    // Until SetWindow adds planes the frustum is empty, and cgmTriangleTest then reports every
    // triangle of three points as wholly inside.
    frustum.Reset();
    clipVolume[0].Reset();
    clipVolume[1].Reset();
}

bool cgmPROJECTOR::SetWindow(float n, float f, float l, float r, float b, float t, const m3dRECT& target)
{
    // Written as negated comparisons, these tests also refuse NaN, and they come before the first
    // write so that a refusal changes nothing.
    if (!(n > 0.0f) || !(r > l) || !(t > b) || !(target.maxX > target.minX) || !(target.maxY > target.minY))
        return false;
    nearDistance = n;
    farDistance = f;
    left = l;
    top = t;
    bottomOffset = 0.0f;
    scaleX = (target.maxX - target.minX) / (r - l);
    scaleY = (target.maxY - target.minY) / (t - b);
    originX = target.minX;
    originY = target.minY;
    bounds = target;
    frustum.Reset();
    frustum.AppendPlane(ProjectPlane(0.0f, 0.0f, 1.0f, n));
    // A side plane is the window edge multiplied out by depth: x n / z >= l becomes n x - l z >=
    // 0. With n = 1 and l = -1 the point (-2, 0, 2) lies exactly on it.
    frustum.AppendPlane(ProjectPlane(n, 0.0f, -l, 0.0f));
    frustum.AppendPlane(ProjectPlane(-n, 0.0f, r, 0.0f));
    frustum.AppendPlane(ProjectPlane(0.0f, n, -b, 0.0f));
    frustum.AppendPlane(ProjectPlane(0.0f, -n, t, 0.0f));
    if (HasFar())
        frustum.AppendPlane(ProjectPlane(0.0f, 0.0f, -1.0f, -f));
    return true;
}

int cgmTriangleTest(const m3dVERTEX_LIST& triangle, const cgmPROJECTOR& projector, m3dVERTEX_LIST& out)
{
    // The output must be a different list from the triangle, since clearing its count would make
    // the same list look empty.
    out.count = 0;
    if (triangle.count < 3)
        return 1;
    const m3dFRUSTUM& volume = projector.frustum;
    bool allInside = true;
    for (int i = 0; i < volume.planeCount; ++i) {
        int outside = 0;
        for (int k = 0; k < 3; ++k)
            if (volume.planes[i].PointDistance(triangle.points[k]) < -kProjectInsideTolerance)
                ++outside;
        // One plane with all three points behind it settles the matter. A triangle that passes a
        // corner of the volume can get through here and is caught when the clip leaves nothing.
        if (outside == 3)
            return 1;
        if (outside)
            allInside = false;
    }
    if (allInside) {
        out.count = 3;
        for (int k = 0; k < 3; ++k)
            out.points[k] = triangle.points[k];
        return -1;
    }
    m3dVERTEX_LIST work;
    work.count = 3;
    for (int k = 0; k < 3; ++k)
        work.points[k] = triangle.points[k];
    // Each plane cuts what the previous ones left, and the copy back into work keeps the clip's
    // input and output apart.
    for (int i = 0; i < volume.planeCount; ++i) {
        if (!cgmClipVertexList(work, volume.planes[i], out))
            return 1;
        work = out;
    }
    return 0;
}

int cgmClipNear(const m3dVERTEX_LIST& polygon, float nearDistance, m3dVERTEX_LIST& out)
{
    return cgmClipPolyByZNear(polygon, out, nearDistance) == 1 ? 0 : 1;
}

void cgmProjectPoint(const cgmPROJECTOR& projector, const m3dV& point, float& screenX, float& screenY)
{
    double n = projector.nearDistance;
    double z = point.z;
    // The depth must not be zero here; cgmProjectPolygon checks that before calling. With a window
    // from -1 to 1 on a target 640 wide from 0, scaleX is 320 and x = 0.5 lands at 480.
    double x = point.x * n / z;
    double y = point.y * n / z;
    screenX = float((x - projector.left) * projector.scaleX + projector.originX);
    screenY = float((double(projector.top) - y + projector.bottomOffset) * projector.scaleY + projector.originY);
}

bool cgmProjectPolygon(const m3dVERTEX_LIST& polygon, const cgmPROJECTOR& projector, m3dVERTEX_LIST& out)
{
    int n = polygon.count < m3dVERTEX_LIST::kCapacity ? polygon.count : m3dVERTEX_LIST::kCapacity;
    out.count = n < 0 ? 0 : n;
    for (int i = 0; i < out.count; ++i) {
        const m3dV& p = polygon.points[i];
        if (!(p.z > 0.0f))
            return false;
        cgmProjectPoint(projector, p, out.points[i].x, out.points[i].y);
        out.points[i].z = p.z;
    }
    return true;
}

bool cgmProjectBounds(const m3dVERTEX_LIST& polygon, const cgmPROJECTOR& projector)
{
    m3dVERTEX_LIST screen;
    if (!cgmProjectPolygon(polygon, projector, screen) || screen.count == 0)
        return false;
    // The flags start true and one point within an edge clears that edge's flag, so an empty
    // polygon would count as outside; hence the count test above. A polygon with one point left
    // and another above is kept, even if it misses the target.
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < screen.count; ++i) {
        const m3dV& p = screen.points[i];
        left = left && p.x < projector.bounds.minX;
        right = right && p.x > projector.bounds.maxX;
        above = above && p.y < projector.bounds.minY;
        below = below && p.y > projector.bounds.maxY;
    }
    return left || right || above || below;
}
