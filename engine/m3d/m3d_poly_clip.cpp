/*
 * Cuts convex polygons and line segments against lines, rectangles, planes and depth limits, and
 * tests whether points lie inside convex outlines. The public functions mostly choose coordinates
 * or a list type and hand over to the templates in the unnamed namespace, so one algorithm serves
 * several point layouts. A polygon clip against a single line, plane, rectangle or depth limit
 * answers -1 when nothing was cut, 0 when something was, and 1 when no outline is handed back,
 * which covers an unusable count and a full output list as well as an empty result. Polygon counts
 * pass through CheckedCount before any point is read. Nothing is stored between calls.
 */
#include "engine/m3d/m3d_poly_clip.h"

#include <cmath>

#include "engine/m3d/m3d_solve.h"

namespace {

// Compared with a signed area (twice a triangle's area), so the distance it allows shrinks as the
// clip line's two points move apart.
constexpr float kLineClipTolerance = 1e-6f;
// A fraction of the edge, not a distance: a plane cut this close to a kept end point is not stored
// separately.
constexpr float kPlaneClipLimit = 1e-4f;
constexpr float kDuplicateDistance = 0.01f;
constexpr float kRectSame = 1e-12f;
constexpr float kDepthSame = 1e-6f;

// The room of a counted list type.
template <typename LIST>
constexpr int ClipCapacity()
{
    return static_cast<int>(sizeof(LIST::points) / sizeof(LIST::points[0]));
}

// The list's count when it lies within 0..capacity, else -1.
template <typename LIST>
int CheckedCount(const LIST& list)
{
    // The -1 for a bad count falls below each caller's minimum, so the ordinary "too few points"
    // test rejects it too.
    return list.count >= 0 && list.count <= ClipCapacity<LIST>() ? list.count : -1;
}

// Appends p; false (nothing written) when the list is full.
template <typename LIST, typename POINT>
bool Append(LIST& list, const POINT& p)
{
    if (list.count >= ClipCapacity<LIST>())
        return false;
    list.points[list.count++] = p;
    return true;
}

// Empties out and answers 1: nothing remains.
template <typename LIST>
int Nothing(LIST& out)
{
    out.count = 0;
    return 1;
}

// s(a, p, c), taken as (p - a) x (c - a): the same value with less
// cancellation far from the origin.
float SignedArea(float au, float av, float pu, float pv, float cu, float cv)
{
    return (pu - au) * (cv - av) - (pv - av) * (cu - au);
}

// The sign is turned round: a positive area (c to the left of a -> p) gives -1. With a = (0, 0), p
// = (1, 0), c = (0, 1) the area is 1 and the answer -1.
int SideOf(float s, float tol)
{
    if (s > tol)
        return -1;
    if (s < -tol)
        return 1;
    return 0;
}

// The convex test over n points read through get(i) as (u, v). The winding
// is the sign of the first turn, or of the whole outline's area when the
// first three points are collinear; an outline without area holds nothing.
template <typename GET>
bool InConvex(int n, GET get, const m3dV2& q, float tol)
{
    if (n < 3)
        return false;
    const m3dV2 p0 = get(0), p1 = get(1), p2 = get(2);
    float o = SignedArea(p0.u, p0.v, p1.u, p1.v, p2.u, p2.v);
    // Collinear leading points say nothing about the winding, so the whole fan around p0 is added
    // up. For a convex outline its terms share one sign and cannot cancel.
    if (o == 0.0f) {
        for (int i = 1; i + 1 < n; ++i) {
            const m3dV2 a = get(i), b = get(i + 1);
            o += SignedArea(p0.u, p0.v, a.u, a.v, b.u, b.v);
        }
        if (o == 0.0f)
            return false;
    }
    const bool clockwise = o < 0.0f;
    for (int i = 0; i < n; ++i) {
        const m3dV2 a = get(i), b = get((i + 1) % n);
        // The area equals the edge length times the distance of q from the edge line, so tol is an
        // area as well: with tol 0.01 an edge of length 10 lets q lie 0.001 outside.
        const float s = SignedArea(q.u, q.v, a.u, a.v, b.u, b.v);
        if (clockwise ? s > tol : s < -tol)
            return false;
    }
    return true;
}

bool Near2D(const m3dV2& a, const m3dV2& b, float tol) { return cgmPointsEqual2D(a, b, tol); }
bool Near3D(const m3dV& a, const m3dV& b, float tol)
{
    return m3dAbs(a.x - b.x) < tol && m3dAbs(a.y - b.y) < tol && m3dAbs(a.z - b.z) < tol;
}

// Compares each point with its cyclic successor and drops the earlier of a close pair; in the
// closing pair the last point goes and the first stays. True means at least three points are left.
// A count out of range empties the list.
template <typename LIST, typename NEAR>
bool RemoveDuplicates(LIST& poly, NEAR nearNext)
{
    int n = CheckedCount(poly);
    if (n < 0) {
        poly.count = 0;
        return false;
    }
    int i = 0;
    while (n > 1 && i < n) {
        const int next = (i + 1) % n;
        // i stays put after a removal because the successor has moved into its slot and must meet
        // its own neighbour. A run of points each close to the next thus shrinks to its last one.
        if (nearNext(poly.points[i], poly.points[next])) {
            for (int k = i; k + 1 < n; ++k)
                poly.points[k] = poly.points[k + 1];
            --n;
        } else
            ++i;
    }
    poly.count = n;
    return n > 2;
}

// Intersection of the edge p -> q with the line a -> b, given the signed
// areas sp and sq of p and q; the caller only asks when they differ in sign.
m3dV2 LineCut(const m3dV2& p, const m3dV2& q, float sp, float sq)
{
    // With sp = 3 and sq = -1, t is 0.75: the cut lies three quarters of the way to q. Opposite
    // signs keep the divisor from being zero.
    const float t = sp / (sp - sq);
    return {p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t};
}

// Room of the rectangle clip's own buffers.
constexpr int kRectRoom = 2 * m3dPOLY_MAX_POINTS;

// One side of the rectangle: keeps the n points of in whose coordinate axis
// (0 = u, 1 = v) is >= limit (keepAbove) or <= limit into out (room for
// capacity points). The point count, or -1 when out would overflow.
int RectSide(const m3dV2* in, int n, int axis, float limit, bool keepAbove, m3dV2* out, int capacity, bool& cut)
{
    int m = 0;
    auto coord = [axis](const m3dV2& p) { return axis == 0 ? p.u : p.v; };
    auto inside = [&](const m3dV2& p) { return keepAbove ? coord(p) >= limit : coord(p) <= limit; };
    auto emit = [&](const m3dV2& p) {
        // A point exactly on the limit counts as inside, and an edge leaving or entering there
        // cuts at that same point. Skipping the repeat keeps it from being stored twice. The
        // closing pair is not compared here; the caller does that.
        if (m > 0 && cgmPointsEqual2D(out[m - 1], p, kRectSame))
            return true;
        if (m >= capacity)
            return false;
        out[m++] = p;
        return true;
    };
    for (int i = 0; i < n; ++i) {
        const m3dV2& p = in[i];
        const m3dV2& q = in[(i + 1) % n];
        const bool pIn = inside(p), qIn = inside(q);
        if (pIn && !emit(p))
            return -1;
        // One end is inside and the other is not, so the two coordinates differ and the division
        // is defined.
        if (pIn != qIn) {
            cut = true;
            const float t = (limit - coord(p)) / (coord(q) - coord(p));
            m3dV2 x = {p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t};
            (axis == 0 ? x.u : x.v) = limit;   // exactly on the side, whatever the rounding
            if (!emit(x))
                return -1;
        }
    }
    return m;
}

// Keeps the part with normal . (point - origin) >= 0. The normal need not have unit length, since
// only signs and ratios of the distances are used. out must not be poly, because it is filled
// while poly is still being read.
template <typename LIST>
int ClipByPlane(const LIST& poly, const m3dV* origin, const m3dV& normal, LIST& out)
{
    const int n = CheckedCount(poly);
    out.count = 0;
    if (n < 3)
        return 1;
    // Distances and cuts are computed relative to the plane's point, and the shift is added back
    // at the end. Even an outline that was not cut takes this route, so its coordinates may differ
    // from the input by rounding.
    const m3dV shift = origin ? *origin : m3dVZero;
    float d[ClipCapacity<LIST>()];
    for (int i = 0; i < n; ++i)
        d[i] = m3dV::Dot(poly.points[i] - shift, normal);
    bool clipped = false;
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        const float f = d[i], g = d[next];
        const m3dV p = poly.points[i] - shift, q = poly.points[next] - shift;
        if (f >= 0.0f) {
            if (!Append(out, p))
                return Nothing(out);
            if (g < 0.0f) {
                clipped = true;
                // With f = 3 and g = -1, h is 0.75. When f is 0 or tiny, h is near 0 and the cut
                // would repeat p, which has just been stored.
                const float h = f / (f - g);
                if (h > kPlaneClipLimit && !Append(out, p * (1.0f - h) + q * h))
                    return Nothing(out);
            }
        } else if (g >= 0.0f) {
            clipped = true;
            // Here h near 1 means the cut falls on q, which the next step stores itself. With f =
            // -1 and g = 3, h is 0.25 and the cut is kept.
            const float h = f / (f - g);
            if (h < 1.0f - kPlaneClipLimit && !Append(out, p * (1.0f - h) + q * h))
                return Nothing(out);
        }
    }
    if (out.count <= 2) {
        out.count = 0;
        return 1;
    }
    for (int i = 0; i < out.count; ++i)
        out.points[i] = out.points[i] + shift;
    return clipped ? 0 : -1;
}

// The depth clip: keeps z >= limit (keepNear) or z <= limit. A polygon
// point repeats the last one when equal within 1e-6 in x, y and z, or in x
// and y only for the far side (fullVertexCompare false).
template <typename LIST>
int ClipByZ(const LIST& poly, LIST& out, float limit, bool keepNear)
{
    const int n = CheckedCount(poly);
    out.count = 0;
    if (n < 3)
        return 1;
    // Points exactly at the limit are inside for both directions, so an outline that only touches
    // it is not cut.
    auto inside = [&](const m3dV& p) { return keepNear ? p.z >= limit : p.z <= limit; };
    auto sameAsLast = [&out](const m3dV& p, bool withZ) {
        if (out.count == 0)
            return false;
        const m3dV& l = out.points[out.count - 1];
        return m3dAbs(l.x - p.x) < kDepthSame && m3dAbs(l.y - p.y) < kDepthSame &&
               (!withZ || m3dAbs(l.z - p.z) < kDepthSame);
    };
    auto cutAt = [limit](const m3dV& p, const m3dV& q) {
        // The ends lie on different sides of the limit, so q.z - p.z is not zero. With limit 1,
        // p.z = 3 and q.z = -1, t is 0.5. The result takes limit itself as z, free of rounding.
        const float t = (limit - p.z) / (q.z - p.z);
        return m3dV{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, limit};
    };
    bool crossed = false;
    for (int i = 0; i < n; ++i) {
        const m3dV& p = poly.points[i];
        const m3dV& q = poly.points[(i + 1) % n];
        if (inside(p)) {
            if (!sameAsLast(p, keepNear) && !Append(out, p))
                return Nothing(out);
            if (!inside(q)) {
                crossed = true;
                const m3dV x = cutAt(p, q);
                if (!sameAsLast(x, true) && !Append(out, x))
                    return Nothing(out);
            }
        } else if (inside(q)) {
            crossed = true;
            const m3dV x = cutAt(p, q);
            if (!sameAsLast(x, true) && !Append(out, x))
                return Nothing(out);
        }
    }
    if (out.count < 3) {
        out.count = 0;
        return 1;
    }
    return crossed ? 0 : -1;
}

// Corners 0 and 2 may be any two opposite corners in either order. The other corners are not read,
// so the rectangle is taken to be parallel to the axes.
void RectBounds(const m3dPOLY2& rect, float& xMin, float& yMin, float& xMax, float& yMax)
{
    const m3dV2& a = rect.points[0];
    const m3dV2& c = rect.points[2];
    xMin = std::fmin(a.u, c.u);
    xMax = std::fmax(a.u, c.u);
    yMin = std::fmin(a.v, c.v);
    yMax = std::fmax(a.v, c.v);
}

// Moves p along the segment p -> other onto the first side named in code;
// returns the segment parameter of the move.
float MoveToSide(m3dV2& p, const m3dV2& other, int code, float xMin, float yMin, float xMax, float yMax)
{
    float t = 0.0f;
    m3dV2 moved = p;
    // The caller makes sure that both ends do not share an outside bit. The other end is therefore
    // not beyond the side being used, and the divisor cannot be zero. The limit is written into
    // the moved coordinate exactly, so that side's bit is clear in the next outcode.
    if (code & 1) {
        t = (xMin - p.u) / (other.u - p.u);
        moved = {xMin, p.v + (other.v - p.v) * t};
    } else if (code & 8) {
        t = (yMin - p.v) / (other.v - p.v);
        moved = {p.u + (other.u - p.u) * t, yMin};
    } else if (code & 4) {
        t = (xMax - p.u) / (other.u - p.u);
        moved = {xMax, p.v + (other.v - p.v) * t};
    } else if (code & 2) {
        t = (yMax - p.v) / (other.v - p.v);
        moved = {p.u + (other.u - p.u) * t, yMax};
    }
    p = moved;
    return t;
}

// Cohen-Sutherland on a and b; each move reports (end, parameter along the
// segment from that end's position before the move toward the other end).
template <typename MOVED>
int ClipSegmentRect(m3dV2& a, m3dV2& b, const m3dPOLY2& rect, MOVED onMove)
{
    float xMin, yMin, xMax, yMax;
    RectBounds(rect, xMin, yMin, xMax, yMax);
    int c1 = cgmOutcode2D(a, xMin, yMin, xMax, yMax);
    int c2 = cgmOutcode2D(b, xMin, yMin, xMax, yMax);
    bool moved = false;
    // Each pass puts at least one end on a side it was outside of: four
    // sides per end bound the loop.
    for (int pass = 0; (c1 | c2) != 0; ++pass) {
        // A shared bit means both ends lie beyond the same side, so the segment misses the
        // rectangle. The ends may already have been moved when 1 is returned.
        if ((c1 & c2) != 0 || pass >= 8)
            return 1;
        if (c1 != 0) {
            onMove(0, MoveToSide(a, b, c1, xMin, yMin, xMax, yMax));
            c1 = cgmOutcode2D(a, xMin, yMin, xMax, yMax);
            moved = true;
            // Must come before b is moved: the new a may now share a side with b, and MoveToSide
            // would then lack its guarantee. For a rectangle from 0 to 4, a = (-2, 1) and b = (2,
            // 3), a moves with t = 0.5 to (0, 2) and the loop ends with 0.
            if ((c1 & c2) != 0)
                return 1;
        }
        if (c2 != 0) {
            onMove(1, MoveToSide(b, a, c2, xMin, yMin, xMax, yMax));
            c2 = cgmOutcode2D(b, xMin, yMin, xMax, yMax);
            moved = true;
        }
    }
    return moved ? 0 : -1;
}

}   // namespace

bool cgmPointsEqual2D(const m3dV2& a, const m3dV2& b, float tol)
{
    return m3dAbs(a.u - b.u) < tol && m3dAbs(a.v - b.v) < tol;
}

// Tells on which side of the line a -> p the point c lies: -1 left, 1 right, 0 within tol.
int cgmSideOfLine(const m3dV2& a, const m3dV2& p, const m3dV2& c, float tol)
{
    return SideOf(SignedArea(a.u, a.v, p.u, p.v, c.u, c.v), tol);
}

int cgmSideOfLineXY(const m3dV& a, const m3dV& p, const m3dV& c, float tol)
{
    return SideOf(SignedArea(a.x, a.y, p.x, p.y, c.x, c.y), tol);
}

// x serves as u and z as v, so a positive turn runs from +x towards +z.
int cgmSideOfLineXZ(const m3dV& a, const m3dV& p, const m3dV& c, float tol)
{
    return SideOf(SignedArea(a.x, a.z, p.x, p.z, c.x, c.z), tol);
}

int cgmSideOfLineYZ(const m3dV& a, const m3dV& p, const m3dV& c, float tol)
{
    return SideOf(SignedArea(a.y, a.z, p.y, p.z, c.y, c.z), tol);
}

// Writes p as t0 + u e1 + v e2 and checks the pair, so either winding works. tol is a share of the
// edges, not a distance or an area. For (0, 0), (4, 0), (0, 4) the point (1, 2) gives u = 0.25, v
// = 0.5 and is inside; (3, 2) gives a sum of 1.25 and is outside.
bool cgmPointInTriangle2D(const m3dV2 triangle[3], const m3dV2& p, float tol)
{
    const m3dV2& t0 = triangle[0];
    const float e1u = triangle[1].u - t0.u, e1v = triangle[1].v - t0.v;
    const float e2u = triangle[2].u - t0.u, e2v = triangle[2].v - t0.v;
    float u = 0.0f, v = 0.0f;
    if (!m3dSolve2x2(u, v, e1u, e2u, e1v, e2v, p.u - t0.u, p.v - t0.v))
        return false;
    return u >= -tol && v >= -tol && u + v <= 1.0f + tol;
}

bool cgmPointInConvexPoly2D(const m3dPOLY2& poly, const m3dV2& p, float tol)
{
    const int n = CheckedCount(poly);
    return InConvex(
        n, [&poly](int i) { return poly.points[i]; }, p, tol);
}

bool cgmPointInConvexPolyXZ(const m3dPOLY& poly, const m3dV& p, float tol)
{
    const int n = CheckedCount(poly);
    return InConvex(
        n,
        [&poly](int i) {
            return m3dV2{poly.points[i].x, poly.points[i].z};
        },
        m3dV2{p.x, p.z}, tol);
}

bool cgmPointInConvexPolyXY(const m3dPOLY& poly, const m3dV& p, float tol)
{
    const int n = CheckedCount(poly);
    return InConvex(
        n,
        [&poly](int i) {
            return m3dV2{poly.points[i].x, poly.points[i].y};
        },
        m3dV2{p.x, p.y}, tol);
}

bool cgmPointInConvexPolyYZ(const m3dPOLY& poly, const m3dV& p, float tol)
{
    const int n = CheckedCount(poly);
    return InConvex(
        n,
        [&poly](int i) {
            return m3dV2{poly.points[i].y, poly.points[i].z};
        },
        m3dV2{p.y, p.z}, tol);
}

// Does not check that p lies in the polygon's plane: a point off it passes when its projection is
// inside. A projection may flip the winding, which does no harm because InConvex reads the winding
// from the projected points.
bool cgmPointInPoly3D(const m3dPOLY& poly, const m3dV& p, const m3dV* normal, float tol)
{
    if (CheckedCount(poly) < 3)
        return false;
    m3dV n;
    if (normal)
        n = *normal;
    else
        poly.GetNormal(n);
    // Dropping the largest component gives the projection with the most area. Only magnitudes are
    // compared, so a given normal may have any length or sign. A tie with z drops z, and a tie of
    // x and y above z drops y.
    const float ax = m3dAbs(n.x), ay = m3dAbs(n.y), az = m3dAbs(n.z);
    if (ax > ay && ax > az)
        return cgmPointInConvexPolyYZ(poly, p, tol);
    if (ay >= ax && ay > az)
        return cgmPointInConvexPolyXZ(poly, p, tol);
    return cgmPointInConvexPolyXY(poly, p, tol);
}

// Bits: 1 below xMin, 4 above xMax, 8 below yMin, 2 above yMax; a point on a side sets none. For a
// rectangle from 0 to 4, (-1, 5) gives 1 | 2 = 3. The clippers test these same values, so the
// numbering must stay in step.
int cgmOutcode2D(const m3dV2& p, float xMin, float yMin, float xMax, float yMax)
{
    int code = 0;
    if (p.u < xMin)
        code |= 1;
    else if (p.u > xMax)
        code |= 4;
    if (p.v < yMin)
        code |= 8;
    else if (p.v > yMax)
        code |= 2;
    return code;
}

void cgmMakeTrianglePoly2D(m3dPOLY2& out, const m3dV2 triangle[3])
{
    out.count = 3;
    for (int i = 0; i < 3; ++i)
        out.points[i] = triangle[i];
}

bool cgmRemoveDuplicates2D(m3dPOLY2& poly)
{
    return RemoveDuplicates(poly, [](const m3dV2& a, const m3dV2& b) { return Near2D(a, b, kDuplicateDistance); });
}

bool cgmRemoveDuplicates3D(m3dPOLY& poly)
{
    return RemoveDuplicates(poly, [](const m3dV& a, const m3dV& b) { return Near3D(a, b, kDuplicateDistance); });
}

// Keeps what lies to the left of a -> b, points on the line included. out must not be poly, since
// its count is cleared before poly may be copied.
int cgmClipPolyByLine2D(const m3dPOLY2& poly, const m3dV2& a, const m3dV2& b, m3dPOLY2& out)
{
    const int n = CheckedCount(poly);
    out.count = 0;
    if (n < 1)
        return 1;
    float s[m3dPOLY_MAX_POINTS];
    int side[m3dPOLY_MAX_POINTS];
    bool anyLeft = false, anyRight = false;
    for (int i = 0; i < n; ++i) {
        const m3dV2& q = poly.points[i];
        s[i] = SignedArea(a.u, a.v, b.u, b.v, q.u, q.v);
        side[i] = SideOf(s[i], kLineClipTolerance);
        anyLeft |= side[i] == -1;
        anyRight |= side[i] == 1;
    }
    // An outline with no point clearly to the left has no area to keep, even if some points lie on
    // the line.
    if (!anyLeft)
        return 1;
    if (!anyRight) {
        out = poly;
        return -1;
    }
    auto fail = [&out]() { return Nothing(out); };
    if (side[0] != 1 && !Append(out, poly.points[0]))
        return fail();
    for (int i = 1; i < n; ++i) {
        const int prev = i - 1;
        if (side[i] != 1) {
            // Only a change between -1 and 1 needs a computed cut. A neighbour with side 0 is on
            // the line already and serves as the cut itself.
            if (side[i] == -1 && side[prev] == 1 &&
                !Append(out, LineCut(poly.points[prev], poly.points[i], s[prev], s[i])))
                return fail();
            if (!Append(out, poly.points[i]))
                return fail();
        } else if (side[prev] == -1 && !Append(out, LineCut(poly.points[prev], poly.points[i], s[prev], s[i])))
            return fail();
    }
    const int last = n - 1;
    // The loop covers the edges ending at points 1 to n - 1; the closing edge is left, and its cut
    // belongs at the end of the list to keep the cyclic order.
    if (side[last] * side[0] == -1 && !Append(out, LineCut(poly.points[last], poly.points[0], s[last], s[0])))
        return fail();
    return 0;
}

// Cuts by each edge line of clip in turn and keeps the left side, so clip must be
// counter-clockwise.
int cgmClipPolyByConvex2D(const m3dPOLY2& poly, const m3dPOLY2& clip, m3dPOLY2& out)
{
    const int m = CheckedCount(clip);
    out.count = 0;
    if (CheckedCount(poly) < 0 || m < 1)
        return 1;
    // The line clip needs separate input and output, so each result is copied back here before the
    // next edge.
    m3dPOLY2 work = poly;
    int result = -1;
    for (int i = 0; i < m; ++i) {
        result = cgmClipPolyByLine2D(work, clip.points[i], clip.points[(i + 1) % m], out);
        if (result == 1)
            return 1;
        if (i + 1 < m)
            work = out;
    }
    if (!cgmRemoveDuplicates2D(out)) {
        out.count = 0;
        return 1;
    }
    return result;
}

int cgmClipPolyByRect2DInto(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dV2* out, int capacity, int& count)
{
    const int n = CheckedCount(poly);
    count = 0;
    // A room of at least m3dPOLY_MAX_POINTS lets the uncut path below copy any accepted polygon
    // without a further check.
    if (n < 0 || CheckedCount(rect) < 3 || capacity < m3dPOLY_MAX_POINTS)
        return 1;
    float xMin, yMin, xMax, yMax;
    RectBounds(rect, xMin, yMin, xMax, yMax);
    int bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= cgmOutcode2D(poly.points[i], xMin, yMin, xMax, yMax);
    // An empty polygon sets no bits either, so it answers -1 with a count of 0.
    if (bits == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = poly.points[i];
        count = n;
        return -1;
    }
    struct SIDE {
        int bit, axis;
        float limit;
        bool keepAbove;
    };
    const SIDE sides[4] = {{1, 0, xMin, true}, {8, 1, yMin, true}, {4, 0, xMax, false}, {2, 1, yMax, false}};
    // The limit applies to the work buffers too, so the final copy into out cannot exceed
    // capacity.
    const int room = capacity < kRectRoom ? capacity : kRectRoom;
    m3dV2 work[2][kRectRoom];
    int m = n;
    for (int i = 0; i < n; ++i)
        work[0][i] = poly.points[i];
    int current = 0;
    bool cut = false;
    for (const SIDE& side : sides) {
        // If no original point is beyond a side, no cut point can be either, since cuts lie
        // between existing points. That side can be left out.
        if ((bits & side.bit) == 0)
            continue;
        m = RectSide(work[current], m, side.axis, side.limit, side.keepAbove, work[1 - current], room, cut);
        // Also catches the -1 that RectSide gives on overflow; count is still 0 at this point.
        if (m < 3)
            return 1;
        current = 1 - current;
    }
    // RectSide only compares neighbours in storage order, so a last point equal to the first is
    // removed here.
    if (cgmPointsEqual2D(work[current][m - 1], work[current][0], kRectSame))
        --m;
    if (m < 3)
        return 1;
    for (int i = 0; i < m; ++i)
        out[i] = work[current][i];
    count = m;
    return cut ? 0 : -1;
}

// out may be poly: the input is copied to work buffers before out is written, and the count is set
// last.
int cgmClipPolyByRect2D(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dPOLY2& out)
{
    int count = 0;
    const int result = cgmClipPolyByRect2DInto(poly, rect, out.points, m3dPOLY_MAX_POINTS, count);
    out.count = count;
    return result;
}

// Each side adds at most one point to a convex outline, so a triangle ends with no more than 3 + 4
// = 7 and always fits.
int cgmClipTriangleByRect2D(const m3dV2 triangle[3], const m3dPOLY2& rect, m3dPOLY2& out)
{
    m3dPOLY2 poly;
    cgmMakeTrianglePoly2D(poly, triangle);
    return cgmClipPolyByRect2D(poly, rect, out);
}

int cgmClipPolyByPlane3D(const m3dPOLY& poly, const m3dV* origin, const m3dV& normal, m3dPOLY& out)
{
    return ClipByPlane(poly, origin, normal, out);
}

int cgmClipPolyByPlane3D(const m3dVERTEX_LIST& poly, const m3dV* origin, const m3dV& normal, m3dVERTEX_LIST& out)
{
    return ClipByPlane(poly, origin, normal, out);
}

int cgmClipPolyByZNear(const m3dPOLY& poly, m3dPOLY& out, float z) { return ClipByZ(poly, out, z, true); }

int cgmClipPolyByZNear(const m3dVERTEX_LIST& poly, m3dVERTEX_LIST& out, float z) { return ClipByZ(poly, out, z, true); }

int cgmClipPolyByZFar(const m3dPOLY& poly, m3dPOLY& out, float z) { return ClipByZ(poly, out, z, false); }

int cgmClipSegmentByRect2D(const m3dV2& a, const m3dV2& b, const m3dPOLY2& rect, m3dV2& outA, m3dV2& outB)
{
    outA = a;
    outB = b;
    return ClipSegmentRect(outA, outB, rect, [](int, float) {});
}

// Takes x and y as projected coordinates, where 1 / z changes linearly along the segment and z
// does not. Halfway between z = 1 and z = 3 the inverse is 2/3, so the depth is 1.5. Both z must
// be non-zero.
int cgmClipSegmentByRectDepth(const m3dV& a, const m3dV& b, const m3dPOLY2& rect, m3dV& outA, m3dV& outB)
{
    outA = a;
    outB = b;
    m3dV2 a2 = {a.x, a.y}, b2 = {b.x, b.y};
    // Depth of each end as 1 / z, carried along with every move.
    float inv[2] = {1.0f / a.z, 1.0f / b.z};
    // t runs from the end's current position to the other end's current position. Updating inv on
    // every move keeps the depths matched to the points the next t refers to.
    const int result = ClipSegmentRect(a2, b2, rect, [&inv](int end, float t) {
        const float from = inv[end], to = inv[1 - end];
        inv[end] = from + (to - from) * t;
    });
    outA = {a2.u, a2.v, 1.0f / inv[0]};
    outB = {b2.u, b2.v, 1.0f / inv[1]};
    // Taking the reciprocal twice can change z slightly, so an uncut segment gets its original
    // ends back.
    if (result == -1) {
        outA = a;
        outB = b;
    }
    return result;
}

int cgmClipSegmentByZ(m3dV& a, m3dV& b, float zMin, float zMax)
{
    // Orders the ends by z so that only a can need raising to zMin. The caller sees the exchange,
    // even when the answer is -1.
    if (a.z > b.z) {
        const m3dV t = a;
        a = b;
        b = t;
    }
    bool moved = false;
    if (a.z < zMin) {
        if (b.z < zMin)
            return 1;
        // b.z is at least zMin and a.z below it, so the divisor is positive. With a.z = 1, b.z = 5
        // and zMin = 2, t is 0.25.
        const float t = (zMin - a.z) / (b.z - a.z);
        a = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, zMin};
        moved = true;
    }
    if (b.z > zMax)
        return 1;
    return moved ? 0 : -1;
}
