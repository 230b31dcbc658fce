/*
 * Answers ray, segment, point and capsule queries against planes, polygons, triangles and upright
 * prisms. The larger queries are built from the smaller ones: the prism walls go through the
 * one-sided ray and plane test, and the capsule and polygon query combines the segment crossing,
 * edge and point distance tests. No state is kept between calls; results go out through pointers
 * that are tested for null before a write here. Plane heights are plain dot products with the
 * given normal, so they are true distances only for a unit normal.
 */
#include "engine/m3d/m3d_ray.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_segment.h"

// Hits only when d runs against the normal and o is on or above the plane. The parameter counts in
// lengths of d, which need not be unit: from height 2 with d = (0, -2, 0) and normal +y, nd = -4,
// h = 2 * 1 = 2 and a unit normal give nd = -2 and t = 1.
bool m3dRayPlaneFront(const m3dV& o, const m3dV& d, const m3dV& planePoint, const m3dV& normal, m3dV* hit, float* t)
{
    const float nd = m3dV::Dot(normal, d);
    if (nd > -1e-6f)
        return false;
    const float h = m3dV::Dot(normal, o - planePoint);
    if (h < 0.0f)
        return false;
    const float param = -h / nd;
    if (hit)
        *hit = o + d * param;
    if (t)
        *t = param;
    return true;
}

// Tests the polygon's plane only, not its outline, so a caller has to check the hit against the
// edges itself. Passing a normal saves deriving one from the points.
bool m3dRayPolyPlaneFront(const m3dV& o, const m3dV& d, const m3dPOLY& poly, m3dV* hit, const m3dV* normal, float* t)
{
    m3dV n;
    if (normal)
        n = *normal;
    else
        poly.GetNormal(n);
    return m3dRayPlaneFront(o, d, poly.points[0], n, hit, t);
}

bool m3dRayPlane(const m3dV& o, const m3dV& d, const m3dV& planePoint, const m3dV& normal, m3dV* hit, float* t)
{
    const float nd = m3dV::Dot(normal, d);
    // Written as a negated >= so that a NaN dot product is rejected together with a nearly
    // parallel ray. Both signs of nd pass, so the plane is hit from either side.
    if (!(m3dAbs(nd) >= 1e-6f))
        return false;
    const float param = -m3dV::Dot(normal, o - planePoint) / nd;
    if (param < 0.0f)
        return false;
    if (hit)
        *hit = o + d * param;
    if (t)
        *t = param;
    return true;
}

// The prism is the outline, with u as x and v as z, stretched from y0 to y1. Only entry is
// reported: a cap counts when o is outside the slab and moves towards it, a wall when it is met
// from its front. A ray starting inside a convex outline wound as the wall normals expect
// therefore misses.
bool m3dRayPrism(const m3dV& o, const m3dV& d, const m3dPOLY2& outline, float y0, float y1, float* t)
{
    // Stands for no hit yet. On a miss this value is still written to t, and the final comparison
    // with 1e10 tells the two cases apart.
    float best = 1e20f;
    const int count = outline.count < m3dPOLY_MAX_POINTS ? outline.count : m3dPOLY_MAX_POINTS;
    if (m3dAbs(d.y) >= 1e-6f) {
        float capY = 0.0f;
        bool enters = false;
        if (d.y > 0.0f && o.y < y0) {
            capY = y0;
            enters = true;
        } else if (d.y < 0.0f && o.y > y1) {
            capY = y1;
            enters = true;
        }
        if (enters) {
            const float tc = (capY - o.y) / d.y;
            const m3dV2 at = {o.x + d.x * tc, o.z + d.z * tc};
            if (outline.ContainsPoint(at, 1e-6f))
                best = tc;
        }
    }
    // A nearly vertical ray can enter through a cap only, so the walls are skipped.
    if (d.x * d.x + d.z * d.z >= 1e-12f) {
        for (int i = 0; i < count; ++i) {
            const m3dV2& a = outline.points[i];
            const m3dV2& b = outline.points[(i + 1) % count];
            const float dx = b.u - a.u, dz = b.v - a.v;
            if (dx * dx + dz * dz < 1e-12f)
                continue;
            // The wall's plane test reads only point 0, because the normal is passed in.
            m3dPOLY wall;
            wall.count = 3;
            wall.points[0] = {a.u, y0, a.v};
            wall.points[1] = {b.u, y0, b.v};
            wall.points[2] = {a.u, y1, a.v};
            // Points outwards for one winding only. For the edge (0, 0) to (0, 1), dx = 0 and dz =
            // 1 give (-1, 0, 0), which is outward when the interior lies at larger x. The opposite
            // winding would make the walls face inwards.
            m3dV n = {-dz, 0.0f, dx};
            n.NormalizeOrUp();
            m3dV hit;
            float tw;
            // The order matters: tw is set only when the plane test succeeds. Walls no nearer than
            // the best entry so far are dropped.
            if (!m3dRayPolyPlaneFront(o, d, wall, &hit, &n, &tw) || !(tw < best))
                continue;
            if (!(hit.y > y0 - 1e-6f && hit.y < y1 + 1e-6f))
                continue;
            // Only the signs matter, so neither projection is divided by the edge length: both are
            // non-negative when the hit lies between a and b.
            const float fromA = (hit.x - a.u) * dx + (hit.z - a.v) * dz;
            const float fromB = (b.u - hit.x) * dx + (b.v - hit.z) * dz;
            if (fromA >= 0.0f && fromB >= 0.0f)
                best = tw;
        }
    }
    if (t)
        *t = best;
    return best < 1e10f;
}

bool m3dPlanePlane(const m3dV& p1, const m3dV& n1, const m3dV& p2, const m3dV& n2, m3dV* point, m3dV* dir)
{
    m3dV line = m3dV::Cross(n1, n2);
    // For unit normals this length is the sine of the angle between the planes, so nearly parallel
    // planes are rejected, coincident ones included.
    if (!(line.Length() >= 1e-4f))
        return false;
    line.NormalizeOrUp();
    // X M = (p1 . n1, p2 . n2, 0) for M with the columns n1, n2, line.
    const m3dMATR M = {
        {{n1.x, n2.x, line.x, 0.0f}, {n1.y, n2.y, line.y, 0.0f}, {n1.z, n2.z, line.z, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    m3dMATR inv;
    if (!M.Invert(inv))
        return false;
    m3dV x;
    // The third component 0 picks the point of the line nearest the origin. Planes x = 2 and y = 3
    // give the line direction (0, 0, 1) and the point (2, 3, 0).
    inv.RotateVectorTo({m3dV::Dot(p1, n1), m3dV::Dot(p2, n2), 0.0f}, x);
    if (point)
        *point = x;
    if (dir)
        *dir = line;
    return true;
}

bool m3dSegPlane(const m3dV& a, const m3dV& b, const m3dV& planePoint, const m3dV& normal, m3dV* hit)
{
    const float length = (b - a).Length();
    const float h = m3dV::Dot(normal, a - planePoint);
    // Too short to have a direction: treated as a point, which hits when its height is under 1e-4.
    if (length < 1e-6f) {
        if (!(m3dAbs(h) < 1e-4f))
            return false;
        if (hit)
            *hit = a;
        return true;
    }
    const m3dV u = (b - a) * (1.0f / length);
    const float c = m3dV::Dot(normal, u);
    // A segment parallel to the plane gives false even when it lies in it; m3dCapsulePlane handles
    // that case separately.
    if (!(m3dAbs(c) >= 1e-6f))
        return false;
    // u is unit length, so s is a distance from a. From height 3 straight down to height -1,
    // length = 4, c = -1 and s = 3, which is within 0..4.
    const float s = -h / c;
    if (s < 0.0f || s > length)
        return false;
    if (hit)
        *hit = a + u * s;
    return true;
}

bool m3dSegPolygon(const m3dV& a, const m3dV& b, const m3dPOLY& poly, const m3dV& normal, m3dV* hit)
{
    if (poly.count < 3)
        return false;
    m3dV at;
    // The point case uses the polygon's own normal, not the one passed in.
    if ((b - a).Length() < 1e-6f) {
        m3dV n;
        poly.GetNormal(n);
        if (!(m3dAbs(m3dV::Dot(n, a - poly.points[0])) < 1e-4f) || !poly.ContainsPoint(a, &n, 1e-6f))
            return false;
        at = a;
    } else if (!m3dSegPlane(a, b, poly.points[0], normal, &at) || !poly.ContainsPoint(at, &normal, 1e-6f)) {
        return false;
    }
    if (hit)
        *hit = at;
    return true;
}

// Tests the edges only, so a segment wholly inside the outline gives false. With four points the
// edges are taken in the order 3, 0, 1, 2.
bool m3dSegCrossesPoly2(const m3dPOLY2& outline, const m3dV2& a, const m3dV2& b)
{
    const int count = outline.count < m3dPOLY_MAX_POINTS ? outline.count : m3dPOLY_MAX_POINTS;
    for (int k = 0; k < count; ++k) {
        // From the closing edge onwards.
        const int i = (k + count - 1) % count;
        m3dV2 at;
        if (m3dSegIntersect2D(a, b, outline.points[i], outline.points[(i + 1) % count], at))
            return true;
    }
    return false;
}

float m3dPoly2Distance(const m3dV2& point, const m3dPOLY2& outline, m3dV2* closest)
{
    const int count = outline.count < m3dPOLY_MAX_POINTS ? outline.count : m3dPOLY_MAX_POINTS;
    // An empty outline has no nearest point: the result is m3dWORLD_RANGE and closest is left
    // alone.
    if (count <= 0)
        return m3dWORLD_RANGE;
    if (outline.ContainsPoint(point, 1e-6f)) {
        if (closest)
            *closest = point;
        return 0.0f;
    }
    float best = 0.0f;
    m3dV2 bestPoint = outline.points[0];
    for (int k = 0; k < count; ++k) {
        // The closing edge first, then edges 0 .. count - 2.
        const int i = (k + count - 1) % count;
        m3dV2 q;
        const float dist = m3dSegClosestPoint2D(point, outline.points[i], outline.points[(i + 1) % count], &q, nullptr);
        // The first edge sets the starting value. The strict comparison keeps the earlier edge on
        // a tie, which decides the closest point returned at equal distances.
        if (k == 0 || dist < best) {
            best = dist;
            bestPoint = q;
        }
    }
    if (closest)
        *closest = bestPoint;
    return best;
}

float m3dTri2Distance(const m3dV2& point, const m3dTRI2& tri, m3dV2* closest)
{
    m3dPOLY2 outline;
    outline.count = 3;
    for (int i = 0; i < 3; ++i)
        outline.points[i] = tri.p[i];
    return m3dPoly2Distance(point, outline, closest);
}

bool m3dPointTriangleDistSq(const m3dV& point, const m3dV& p0, const m3dV& p1, const m3dV& p2, bool oneSided,
                            float maxSq, float* distSq, m3dV* closest)
{
    // Rejects a point behind the side that Cross(p1 - p0, p2 - p0) faces. The cross product is not
    // normalised, so the tolerance depends on the triangle's area.
    if (oneSided && m3dV::Dot(m3dV::Cross(p1 - p0, p2 - p0), p0 - point) > 1e-6f)
        return false;
    // The closest point p0 + s e0 + t e1 by the region of (s, t) in the
    // triangle's parameter plane: inside (0), beyond an edge (1, 3, 5) or
    // beyond a corner (2, 4, 6).
    const m3dV e0 = p2 - p0, e1 = p1 - p0, k = p0 - point;
    // These are the coefficients of the squared distance a s^2 + 2b st + c t^2 + 2d s + 2e t + f.
    // Note that s runs towards p2 and t towards p1.
    const float a = m3dV::Dot(e0, e0), b = m3dV::Dot(e0, e1), c = m3dV::Dot(e1, e1);
    const float d = m3dV::Dot(e0, k), e = m3dV::Dot(e1, k), f = m3dV::Dot(k, k);
    // The square of twice the area; a sliver or collapsed triangle gives false before distSq is
    // written.
    const float det = m3dAbs(a * c - b * b);
    if (det < 1e-6f)
        return false;
    // Still scaled by det, which puts off the division until the inside case. With e0 = (2, 0, 0),
    // e1 = (0, 0, 2) and the point at (0.5, 1, 0.5) from p0, det = 16 and s = t = 4, so both
    // become 0.25 and D = 1.
    float s = b * e - c * d, t = b * d - a * e;
    float D;
    auto general = [&]() { return s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f; };
    // Along one edge from the corner: the parameter x of that edge with
    // x a' + g' = 0 clamped to [0, 1].
    auto onS = [&]() {   // t = 0
        t = 0.0f;
        if (d >= 0.0f) {
            s = 0.0f;
            D = f;
        } else if (-d >= a) {
            s = 1.0f;
            D = a + 2.0f * d + f;
        } else {
            s = -d / a;
            D = d * s + f;
        }
    };
    auto onT = [&]() {   // s = 0
        s = 0.0f;
        if (e >= 0.0f) {
            t = 0.0f;
            D = f;
        } else if (-e >= c) {
            t = 1.0f;
            D = c + 2.0f * e + f;
        } else {
            t = -e / c;
            D = e * t + f;
        }
    };
    if (s + t <= det) {
        if (s < 0.0f) {
            // A negative d means the distance falls on leaving p0 along the s edge. Otherwise onT
            // decides, and it clamps to p0 itself when e >= 0.
            if (t < 0.0f && d < 0.0f)
                onS();   // region 4 toward the s edge
            else
                onT();   // regions 3 and 4
        } else if (t < 0.0f) {
            onS();   // region 5
        } else {
            const float inv = 1.0f / det;   // region 0
            s *= inv;
            t *= inv;
            D = general();
        }
    } else {
        // The squared length of the edge from p1 to p2, along which s + t = 1.
        const float denom = a - 2.0f * b + c;
        if (s < 0.0f) {   // region 2
            // Compares the slopes at corner p1. If t1 > t0, the distance falls along the slanted
            // edge; otherwise the closest point is p1 or lies on the s = 0 edge.
            const float t0 = b + d, t1 = c + e;
            if (t1 > t0) {
                const float numer = t1 - t0;
                if (numer >= denom) {
                    s = 1.0f;
                    t = 0.0f;
                    D = a + 2.0f * d + f;
                } else {
                    s = numer / denom;
                    t = 1.0f - s;
                    D = general();
                }
            } else if (t1 <= 0.0f) {
                s = 0.0f;
                t = 1.0f;
                D = c + 2.0f * e + f;
            } else {
                onT();
            }
        } else if (t < 0.0f) {   // region 6
            // The mirror of region 2, at corner p2 with s and t exchanged.
            const float t0 = b + e, t1 = a + d;
            if (t1 > t0) {
                const float numer = t1 - t0;
                if (numer >= denom) {
                    t = 1.0f;
                    s = 0.0f;
                    D = c + 2.0f * e + f;
                } else {
                    t = numer / denom;
                    s = 1.0f - t;
                    D = general();
                }
            } else if (t1 <= 0.0f) {
                t = 0.0f;
                s = 1.0f;
                D = a + 2.0f * d + f;
            } else {
                onS();
            }
        } else {   // region 1
            const float numer = c + e - b - d;
            if (numer <= 0.0f) {
                s = 0.0f;
                t = 1.0f;
                D = c + 2.0f * e + f;
            } else if (numer >= denom) {
                s = 1.0f;
                t = 0.0f;
                D = a + 2.0f * d + f;
            } else {
                s = numer / denom;
                t = 1.0f - s;
                D = general();
            }
        }
    }
    // Rounding can take D slightly below zero for a point on the triangle, and
    // m3dPointTriangleDist takes its square root.
    D = m3dAbs(D);
    // Written before the limit test, so a point that is merely too far still reports its distance;
    // closest is written only on success.
    if (distSq)
        *distSq = D;
    if (D > maxSq)
        return false;
    if (closest)
        *closest = p0 + e0 * s + e1 * t;
    return true;
}

bool m3dPointTriangleDist(const m3dV& point, const m3dV& p0, const m3dV& p1, const m3dV& p2, bool oneSided, float max,
                          float* dist, m3dV* closest)
{
    // Stays 0 when the point is rejected as behind or the triangle as degenerate, so dist means
    // something only together with the return value.
    float dSq = 0.0f;
    const bool hit = m3dPointTriangleDistSq(point, p0, p1, p2, oneSided, max * max, &dSq, closest);
    if (dist)
        *dist = m3dSqrt(dSq);
    return hit;
}

bool m3dPointPolygonDist(const m3dV& point, const m3dPOLY& poly, const m3dV& normal, bool twoSided, m3dV* closest,
                         float* dist, float max)
{
    const int count = poly.count < m3dPOLY_MAX_POINTS ? poly.count : m3dPOLY_MAX_POINTS;
    if (count <= 0)
        return false;
    const m3dV& p0 = poly.points[0];
    const float h = m3dV::Dot(normal, point - p0);
    // The height alone is a lower bound of the distance, so a larger one ends the query before any
    // frame is built.
    if (m3dAbs(h) > max || (!twoSided && h < -1e-6f))
        return false;

    m3dV ex = count > 1 ? poly.points[1] - p0 : m3dVZero;
    if (!ex.Normalize()) {
        // No first edge: the segment to the third point, else the first point.
        m3dV e2 = count > 2 ? poly.points[2] - p0 : m3dVZero;
        if (e2.Normalize())
            return m3dSegClosestPoint(point, p0, poly.points[2], max, dist, closest, nullptr);
        const float d0 = (point - p0).Length();
        if (!(d0 < max))
            return false;
        if (dist)
            *dist = d0;
        if (closest)
            *closest = p0;
        return true;
    }

    // The polygon's own frame: x along the first edge, y the normal, x and z
    // in the plane.
    const m3dV ez = m3dV::Cross(ex, normal);
    m3dMATR toLocal, toWorld;
    toLocal.SetViewAxes(p0, &ex, &normal, &ez);
    toWorld.SetAxes(p0, &ex, &normal, &ez);
    m3dPOLY local;
    m3dPOLY::Transform(toLocal, poly, local);
    m3dV x;
    toLocal.TransformPointTo(point, x);

    // Over the polygon the height is the whole distance, and the closest point is the foot at
    // local y = 0.
    if (local.ContainsPointXZ(x, 1e-6f)) {
        if (dist)
            *dist = m3dAbs(h);
        if (closest)
            toWorld.TransformPointTo({x.x, 0.0f, x.z}, *closest);
        return true;
    }

    float bestSq = 2000000.0f;
    m3dV best = local.points[0];
    for (int k = 0; k < count; ++k) {
        const int i = (k + count - 1) % count;   // the closing edge first
        m3dV q;
        float dSq;
        if (m3dSegDistanceSqXZ(x, local.points[i], local.points[(i + 1) % count], bestSq, &dSq, &q)) {
            bestSq = dSq;
            best = q;
        }
    }
    // In-plane distance only, a cheap rejection before transforming back. The full distance below
    // adds the height: with max = 5, 4 in the plane and 4 above it pass here (16 <= 25) but fail
    // there (about 5.66).
    if (bestSq > max * max)
        return false;
    m3dV onEdge;
    toWorld.TransformPointTo(best, onEdge);
    const float d = (point - onEdge).Length();
    if (d > max + 5e-6f)
        return false;
    if (dist)
        *dist = d;
    if (closest)
        *closest = onEdge;
    return true;
}

bool m3dCapsulePlane(const m3dV& a, const m3dV& b, const m3dV& planePoint, const m3dV& normal, m3dV* segPoint,
                     m3dV* planePointOut, float* dist, float r)
{
    const float dA = m3dV::Dot(normal, a - planePoint), dB = m3dV::Dot(normal, b - planePoint);
    // The capsule misses when both ends are beyond r in front or both are more than 1e-4 behind.
    if ((dA > r && dB > r) || (dA < -1e-4f && dB < -1e-4f))
        return false;
    m3dV cross;
    if (m3dSegPlane(a, b, planePoint, normal, &cross)) {
        if (segPoint)
            *segPoint = cross;
        if (planePointOut)
            *planePointOut = cross;
        if (dist)
            *dist = 0.0f;
        return true;
    }
    // Without a crossing the lower end is used, a on a tie. With heights 3 and 0.5 and r = 1, b is
    // taken and dist = 0.5. The height is signed, so dist can be negative.
    const bool useA = dA <= dB;
    const m3dV& end = useA ? a : b;
    const float h = useA ? dA : dB;
    if (segPoint)
        *segPoint = end;
    if (planePointOut)
        *planePointOut = end - normal * h;
    if (dist)
        *dist = h;
    return true;
}

bool m3dCapsulePolygon(const m3dV& a, const m3dV& b, m3dCAPSULE_POLY_REQUEST request)
{
    if (!request.poly)
        return false;
    const m3dPOLY& poly = *request.poly;
    const int count = poly.count < m3dPOLY_MAX_POINTS ? poly.count : m3dPOLY_MAX_POINTS;
    if (count <= 0)
        return false;
    const m3dV& n = request.normal;
    const float dA = m3dV::Dot(n, a - poly.points[0]), dB = m3dV::Dot(n, b - poly.points[0]);
    if ((dA > request.radius && dB > request.radius) || (dA < -0.05f && dB < -0.05f))
        return false;

    m3dV onSeg, onPoly;
    // Serves as the limit for each later test and shrinks with each find, so later finds replace
    // earlier ones.
    float best = request.radius;
    int edge = -1;
    bool found = false;
    m3dV cross;
    if (m3dSegPolygon(a, b, poly, n, &cross)) {
        onSeg = onPoly = cross;
        best = 0.0f;
        found = true;
    } else {
        // When segment and polygon do not cross, the closest pair involves either a polygon edge
        // or an end of the segment, so these two loops cover the cases.
        for (int i = 0; i < count; ++i) {
            float d;
            m3dV pa, pb;
            if (m3dSegSegClosest(a, b, poly.points[i], poly.points[(i + 1) % count], best, &d, &pa, &pb)) {
                onSeg = pa;
                onPoly = pb;
                best = d;
                edge = i;
                found = true;
            }
        }
        const m3dV* ends[2] = {&a, &b};
        for (const m3dV* end : ends) {
            float d;
            m3dV q;
            // Two-sided, because the height test above lets an end lie behind the plane. A find
            // here resets edge to -1, even when the closest point is on the border.
            if (m3dPointPolygonDist(*end, poly, n, true, &q, &d, best)) {
                onSeg = *end;
                onPoly = q;
                best = d;
                edge = -1;
                found = true;
            }
        }
    }
    if (!found)
        return false;
    if (request.segPoint)
        *request.segPoint = onSeg;
    if (request.polyPoint)
        *request.polyPoint = onPoly;
    if (request.dist)
        *request.dist = best;
    if (request.edge)
        *request.edge = edge;
    return true;
}
