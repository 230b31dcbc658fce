// Segments clipped to a box by ray tests, polygons classified against a
// box, polygons moved by a matrix.
#include <cmath>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_segment.h"

void m3dPOLY::Transform(const m3dMATR& M, const m3dPOLY& in, m3dPOLY& out)
{
    out.count = in.count;
    const int n = in.count < m3dPOLY_MAX_POINTS ? in.count : m3dPOLY_MAX_POINTS;
    for (int i = 0; i < n; ++i)
        M.TransformPointTo(in.points[i], out.points[i]);
}

// Where the segment from -> to enters the box: a ray of the segment's length.
static bool EntryPoint(const m3dBOX& box, const m3dV& from, const m3dV& to, float length, m3dV& hit)
{
    const m3dV dir = (to - from) * (1.0f / length);
    return box.IntersectRay(from, dir, length, &hit, nullptr, nullptr) == 1;
}

int m3dBOX::ClipSegmentByRays(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const
{
    outA = a;
    outB = b;
    const float length = (b - a).Length();
    const bool aIn = Contains(a), bIn = Contains(b);
    if (aIn || bIn) {
        if ((aIn && bIn) || length <= 1e-6f)
            return -1;
        // One end inside: move the other onto the box.
        m3dV& moved = aIn ? outB : outA;
        m3dV hit;
        if (!EntryPoint(*this, aIn ? b : a, aIn ? a : b, length, hit))
            return -1;
        moved = hit;
        return 0;
    }
    if (length <= 1e-6f)
        return -1;
    m3dV hitA, hitB;
    if (!EntryPoint(*this, a, b, length, hitA) || !EntryPoint(*this, b, a, length, hitB)) {
        outA = outB = m3dVZero;
        return 1;
    }
    outA = hitA;
    outB = hitB;
    return 0;
}

// The coordinates turned so that axis k comes second: for x (z, x, y), for
// y (x, y, z), for z (y, z, x).
static m3dV Turned(const m3dV& p, int k)
{
    if (k == 0)
        return {p.z, p.x, p.y};
    if (k == 2)
        return {p.y, p.z, p.x};
    return p;
}

int m3dBOX::ClassifyPolygon(const m3dPOLY& poly, const m3dV* normal) const
{
    m3dV n;
    if (normal)
        n = *normal;
    else
        poly.GetNormal(n);
    const float ax = m3dAbs(n.x), ay = m3dAbs(n.y), az = m3dAbs(n.z);
    int k;
    if (ax >= ay && ax >= az)
        k = 0;
    else if (ay >= az)
        k = 1;
    else if (az >= ax && az >= ay)
        k = 2;
    else
        return 0;   // not a number: no main axis
    const int count = poly.count < m3dPOLY_MAX_POINTS ? poly.count : m3dPOLY_MAX_POINTS;
    if (count <= 0)
        return 1;

    m3dPOLY turned;
    turned.count = count;
    for (int i = 0; i < count; ++i)
        turned.points[i] = Turned(poly.points[i], k);
    const m3dV tn = Turned(n, k), lo = Turned(min, k), hi = Turned(max, k);

    m3dPOLY2 flat, clipped;
    turned.ToXZ(flat);
    const m3dPOLY2 rect = {4, {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}}};
    const int clip = m3dClipPolyToRect2D(flat, rect, clipped);
    if (clip == 1 || clipped.count <= 0)
        return 1;
    const bool wholeInside = clip == -1;

    int below = 0, above = 0, within = 0;
    for (int i = 0; i < clipped.count; ++i) {
        m3dV onPlane;
        if (!m3dProjectOnPlaneY({clipped.points[i].u, 0.0f, clipped.points[i].v}, turned.points[0], tn, &onPlane))
            return 0;   // a normal too short to find heights with: count it as crossing
        if (onPlane.y < lo.y)
            ++below;
        else if (onPlane.y > hi.y)
            ++above;
        else
            ++within;
    }
    if (below == 0 && within == 0)
        return 1;
    if (above > 0)
        return 0;
    if (within > 0)
        return below > 0 ? 0 : (wholeInside ? -1 : 0);
    return 1;
}

int m3dClassifyTriangle(const m3dBOX& shape, const m3dV corners[3], const m3dV& normal)
{
    m3dPOLY triangle;
    triangle.count = 3;
    for (int i = 0; i < 3; ++i)
        triangle.points[i] = corners[i];
    return shape.ClassifyPolygon(triangle, &normal);
}
