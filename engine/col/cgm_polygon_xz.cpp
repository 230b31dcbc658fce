/*
 * Answers inside, near and nearest-point questions for one ground-plane polygon, working on x and
 * z only. The cheap sign test for inside comes first where a caller wants it, and only points that
 * fail it go on to the edge distances. Distances stay squared until a caller asks for a length.
 */
#include "engine/col/cgm_polygon_xz.h"

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_segment.h"

bool cgmIsInConvexPolygonXZ(int count, const m3dV* points, const m3dV& p, float tolerance)
{
    if (count < 3)
        return false;
    bool allAbove = true, allBelow = true;
    for (int i = 0; i < count; ++i) {
        const m3dV& a = points[i];
        const m3dV& b = points[i + 1 < count ? i + 1 : 0];
        // The cross product is edge length times p's distance from the edge line, so tolerance is
        // not a plain distance. In the square (0,0), (4,0), (4,4), (0,4), p (1,1) gives 4 then 12,
        // one sign throughout; p (5,1) gives 4 then -4 and is rejected at the second edge.
        float cross = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
        if (cross < -tolerance)
            allAbove = false;
        if (cross > tolerance)
            allBelow = false;
        if (!allAbove && !allBelow)
            return false;
    }
    return true;
}

bool m3dIsNearPolygonXZ(int count, const m3dV* points, const m3dV& p, float distance)
{
    float limitSq = distance * distance;
    for (int i = 0; i < count; ++i) {
        float dx = points[i].x - p.x, dz = points[i].z - p.z;
        if (dx * dx + dz * dz <= limitSq)
            return true;
    }
    for (int i = 0; i < count; ++i) {
        const m3dV& a = points[i];
        const m3dV& b = points[i + 1 < count ? i + 1 : 0];
        float ex = b.x - a.x, ez = b.z - a.z;
        float g = ex * ex + ez * ez;
        // An edge of almost no length would divide by about zero below; its ends were already
        // tested as vertices.
        if (g < 1e-12f)
            continue;
        // t is the foot's place along the edge: for (0,0) to (4,0) and p (1,2) it is 4 / 16 =
        // 0.25, foot (1,0), squared distance 4.
        float t = ((p.x - a.x) * ex + (p.z - a.z) * ez) / g;
        if (!(t > 0.0f && t < 1.0f))
            continue;
        float fx = a.x + t * ex - p.x, fz = a.z + t * ez - p.z;
        if (fx * fx + fz * fz <= limitSq)
            return true;
    }
    return false;
}

bool m3dIsWithinPolygonXZ(int count, const m3dV* points, const m3dV& p, float distance)
{
    if (cgmIsInConvexPolygonXZ(count, points, p, 1e-6f))
        return true;
    if (count <= 0)
        return false;
    m3dBOX box = {};
    box.SetXZFromPoints(points, count, 0.0f);
    float cx = (box.min.x + box.max.x) * 0.5f, cz = (box.min.z + box.max.z) * 0.5f;
    float hx = (box.max.x - box.min.x) * 0.5f, hz = (box.max.z - box.min.z) * 0.5f;
    float dx = p.x - cx, dz = p.z - cz;
    // The circle around the box holds every vertex, so nothing beyond this reach can be near. A 4
    // by 4 box with distance 1 gives about 2.83 + 1 = 3.83.
    float reach = m3dSqrt(hx * hx + hz * hz) + distance;
    if (dx * dx + dz * dz > reach * reach)
        return false;
    return m3dIsNearPolygonXZ(count, points, p, distance);
}

bool m3dClosestOnPolygonXZ(const m3dV& p, int count, const m3dV* points, m3dV* closest, float* distSq)
{
    if (count <= 0)
        return false;
    // Any point of the world (coordinates within +-2,000,000) finds its edge.
    float best = m3dWORLD_RANGE * m3dWORLD_RANGE * 4.0f;
    m3dV bestPoint = points[0];
    bool found = false;
    for (int e = 0; e < count; ++e) {
        const m3dV& a = points[e == 0 ? count - 1 : e - 1];
        const m3dV& b = points[e];
        float d;
        m3dV q;
        // best is both the limit passed in and the result so far, so each edge found narrows the
        // search for the next.
        if (m3dSegDistanceSqXZ(p, a, b, best, &d, &q)) {
            best = d;
            bestPoint = q;
            found = true;
        }
    }
    if (!found)
        return false;
    if (closest)
        *closest = bestPoint;
    if (distSq)
        *distSq = best;
    return true;
}

bool m3dDistanceToPolygonXZ(const m3dV& p, int count, const m3dV* points, m3dV* closest, float* dist)
{
    if (cgmIsInConvexPolygonXZ(count, points, p, 1e-6f)) {
        // An inside point keeps its own height here, whereas the edge search returns the height of
        // an edge end.
        if (closest)
            *closest = p;
        if (dist)
            *dist = 0.0f;
        return true;
    }
    float d;
    if (!m3dClosestOnPolygonXZ(p, count, points, closest, &d))
        return false;
    if (dist)
        *dist = m3dSqrt(d);
    return true;
}
