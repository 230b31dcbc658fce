/*
 * Measures, converts, reorders and clips polygons of at most m3dPOLY_MAX_POINTS points, in 3D and
 * in a plane, and handles single triangles. Loops over a polygon's points first pass the stored
 * count through PointCount, so a count out of range cannot lead outside the array, while normals
 * and barycentric coordinates read the first three points whatever the count is. Area and centroid
 * split the outline into a fan from point 0. Barycentric queries end in the 2x2 solve of
 * m3d_planar, and clipping fills a wider buffer that is trimmed before it is stored.
 */
#include "engine/m3d/m3d_poly.h"

#include "engine/m3d/m3d_planar.h"
#include "engine/m3d/m3d_poly_clip.h"

namespace {

// The meaningful points of a polygon whatever its count field holds.
int PointCount(int32_t count) { return count < 0 ? 0 : (count > m3dPOLY_MAX_POINTS ? m3dPOLY_MAX_POINTS : count); }

float Cross2D(const m3dV2& a, const m3dV2& b) { return a.u * b.v - a.v * b.u; }
m3dV2 Sub2D(const m3dV2& a, const m3dV2& b) { return {a.u - b.u, a.v - b.v}; }

// The reversal shared by both polygon kinds: old P2, P1, P0, then the rest
// backwards.
template <class T>
void ReversePoints(T* points, int n)
{
    if (n < 3) {
        if (n == 2) {
            T t = points[0];
            points[0] = points[1];
            points[1] = t;
        }
        return;
    }
    T old[m3dPOLY_MAX_POINTS];
    for (int i = 0; i < n; ++i)
        old[i] = points[i];
    points[0] = old[2];
    points[1] = old[1];
    points[2] = old[0];
    // Five points 0 1 2 3 4 become 2 1 0 4 3. The first three stay in front, so code that reads
    // only points 0 to 2 sees the same triangle with its normal flipped.
    for (int i = 3; i < n; ++i)
        points[i] = old[n + 2 - i];
}

// The pair (s, t) with d = s e1 + t e2 in the coordinate plane where the
// normal e1 x e2 is largest.
void Barycentric3D(const m3dV& p0, const m3dV& p1, const m3dV& p2, const m3dV& point, float& s, float& t)
{
    m3dV e1 = p1 - p0, e2 = p2 - p0, d = point - p0;
    m3dV n = m3dV::Cross(e1, e2);
    float ax = m3dAbs(n.x), ay = m3dAbs(n.y), az = m3dAbs(n.z);
    // Dropping the axis of the largest normal component leaves a 2x2 system whose determinant has
    // that component's size, the best conditioned of the three. A triangle without area makes the
    // solve answer s = t = 0.
    if (ax >= ay && ax >= az)
        m3dSolve2x2({e1.y, e1.z}, {e2.y, e2.z}, {d.y, d.z}, s, t);
    else if (ay >= az)
        m3dSolve2x2({e1.x, e1.z}, {e2.x, e2.z}, {d.x, d.z}, s, t);
    else
        m3dSolve2x2({e1.x, e1.y}, {e2.x, e2.y}, {d.x, d.y}, s, t);
}

}   // namespace

m3dV& m3dTriNormal(const m3dV& a, const m3dV& b, const m3dV& c, m3dV& out)
{
    out = m3dV::Cross(b - a, c - b);
    return out.NormalizeOrUp();
}

m3dV& m3dTriNormalUnnormalized(const m3dV& a, const m3dV& b, const m3dV& c, m3dV& out)
{
    out = m3dV::Cross(b - a, c - a);
    return out;
}

float m3dPlaneDistanceAbs(const m3dV& point, const m3dV& planePoint, const m3dV& normal)
{
    return m3dAbs(m3dV::Dot(normal, point - planePoint));
}

// The cross product is twice the area long, hence the quarter after squaring: legs 3 and 4 at a
// right angle give 144 * 0.25 = 36, the square of 6.
float m3dTriAreaSq(const m3dV& a, const m3dV& b, const m3dV& c) { return m3dV::Cross(b - a, c - a).LengthSq() * 0.25f; }

float m3dTriAreaSq2D(const m3dV2& a, const m3dV2& b, const m3dV2& c)
{
    float k = Cross2D(Sub2D(b, a), Sub2D(c, a));
    return k * k * 0.25f;
}

// A result of 1 is the turn that MakeCounterClockwise undoes and IsConvex rejects, so it stands
// for clockwise.
int m3dOrient2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, float tol) { return cgmSideOfLine(a, b, c, tol); }

// --- m3dPOLY ---------------------------------------------------------------

m3dV& m3dPOLY::GetNormal(m3dV& out) const { return m3dTriNormal(points[0], points[1], points[2], out); }

bool m3dPOLY::GetNormalChecked(m3dV& out) const
{
    // out is written before the check, so it changes even when the answer is false.
    out = m3dV::Cross(points[1] - points[0], points[2] - points[1]);
    return out.Normalize();
}

m3dV& m3dPOLY::GetNormalUnnormalized(m3dV& out) const
{
    return m3dTriNormalUnnormalized(points[0], points[1], points[2], out);
}

float m3dPOLY::PlaneDistance(const m3dV& point, const m3dV* normal) const
{
    m3dV n;
    if (normal)
        n = *normal;
    else
        GetNormal(n);
    // Signed, positive on the normal's side; a passed normal is used as it is and must be unit
    // length for the result to be a distance.
    return m3dV::Dot(n, point - points[0]);
}

float m3dPOLY::GetTriangleArea() const
{
    return m3dV::Cross(points[1] - points[0], points[2] - points[0]).Length() * 0.5f;
}

float m3dPOLY::GetArea() const
{
    int n = PointCount(count);
    float area = 0.0f;
    // The fan uses triangles (0, i, i + 1), so fewer than three points give 0. Each triangle
    // counts as positive, which suits convex outlines, where none overlap.
    for (int i = 1; i + 1 < n; ++i)
        area += m3dV::Cross(points[i] - points[0], points[i + 1] - points[0]).Length() * 0.5f;
    return area;
}

void m3dPOLY::GetCentroid(m3dV& out) const
{
    int n = PointCount(count);
    if (n == 3) {
        out = (points[0] + points[1] + points[2]) * 0.33333334f;
        return;
    }
    m3dV sum = {0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (int i = 1; i + 1 < n; ++i) {
        float a = m3dV::Cross(points[i] - points[0], points[i + 1] - points[0]).Length() * 0.5f;
        // A triangle's centroid is a third of its corner sum, weighted here by its area. With two
        // triangles of areas 1 and 3 the result lies three quarters of the way from the first
        // centroid to the second.
        sum += (points[0] + points[i] + points[i + 1]) * (a * 0.33333334f);
        total += a;
    }
    if (total > 0.0f) {
        out = sum * (1.0f / total);
        return;
    }
    // No area to weigh by: the plain mean.
    out = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i)
        out += points[i];
    if (n > 0)
        out *= 1.0f / float(n);
}

float m3dPOLY::GetPerimeter() const
{
    int n = PointCount(count);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += (points[(i + 1) % n] - points[i]).Length();
    return sum;
}

void m3dPOLY::GetBounds(m3dV& min, m3dV& max) const
{
    // Starts inside out so that the first point sets both ends, which holds for coordinates within
    // 2,000,000 of zero. An empty polygon leaves min above max.
    min = {2000000.0f, 2000000.0f, 2000000.0f};
    max = {-2000000.0f, -2000000.0f, -2000000.0f};
    int n = PointCount(count);
    for (int i = 0; i < n; ++i) {
        const m3dV& p = points[i];
        min = {m3dMin(min.x, p.x), m3dMin(min.y, p.y), m3dMin(min.z, p.z)};
        max = {m3dMax(max.x, p.x), m3dMax(max.y, p.y), m3dMax(max.z, p.z)};
    }
}

void m3dPOLY::GetEdge(int i, m3dV& a, m3dV& b) const
{
    int n = PointCount(count);
    if (n == 0)
        return;
    // i must be in 0 to n - 1, as only the end index wraps. An empty polygon leaves a and b
    // untouched.
    a = points[i];
    b = points[(i + 1) % n];
}

bool m3dPOLY::IsEqual(const m3dPOLY& other, float tol) const
{
    // The raw counts are compared and points pair up by index, so the same outline started at
    // another corner is not equal.
    if (count != other.count)
        return false;
    int n = PointCount(count);
    for (int i = 0; i < n; ++i)
        if (!m3dV::IsNear(points[i], other.points[i], tol))
            return false;
    return true;
}

void m3dPOLY::ToXY(m3dPOLY2& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {points[i].x, points[i].y};
}

void m3dPOLY::ToXZ(m3dPOLY2& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {points[i].x, points[i].z};
}

void m3dPOLY::ToYZ(m3dPOLY2& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {points[i].y, points[i].z};
}

void m3dPOLY::Reverse() { ReversePoints(points, PointCount(count)); }

void m3dPOLY::Barycentric(const m3dV& point, float& s, float& t) const
{
    Barycentric3D(points[0], points[1], points[2], point, s, t);
}

void m3dPOLY::PointAt(m3dV& out, float s, float t) const
{
    // The inverse of Barycentric for points in the plane: (0, 0), (1, 0) and (0, 1) give points 0,
    // 1 and 2, and s + t above 1 lies beyond the edge from 1 to 2.
    out = points[0] + (points[1] - points[0]) * s + (points[2] - points[0]) * t;
}

bool m3dPOLY::ContainsPoint(const m3dV& point, const m3dV* normal, float tol) const
{
    return cgmPointInPoly3D(*this, point, normal, tol);
}

bool m3dPOLY::ContainsPointXZ(const m3dV& point, float tol) const { return cgmPointInConvexPolyXZ(*this, point, tol); }

// --- m3dPOLY2 --------------------------------------------------------------

float m3dPOLY2::GetArea() const
{
    int n = PointCount(count);
    float area = 0.0f;
    for (int i = 1; i + 1 < n; ++i)
        area += m3dAbs(Cross2D(Sub2D(points[i], points[0]), Sub2D(points[i + 1], points[0]))) * 0.5f;
    return area;
}

void m3dPOLY2::GetCentroid(m3dV2& out) const
{
    int n = PointCount(count);
    if (n == 3) {
        out = {(points[0].u + points[1].u + points[2].u) * 0.33333334f,
               (points[0].v + points[1].v + points[2].v) * 0.33333334f};
        return;
    }
    m3dV2 sum = {0.0f, 0.0f};
    float total = 0.0f;
    for (int i = 1; i + 1 < n; ++i) {
        float a = m3dAbs(Cross2D(Sub2D(points[i], points[0]), Sub2D(points[i + 1], points[0]))) * 0.5f;
        float w = a * 0.33333334f;
        sum.u += (points[0].u + points[i].u + points[i + 1].u) * w;
        sum.v += (points[0].v + points[i].v + points[i + 1].v) * w;
        total += a;
    }
    if (total > 0.0f) {
        out = {sum.u / total, sum.v / total};
        return;
    }
    // No area to weigh by: the plain mean.
    out = {0.0f, 0.0f};
    for (int i = 0; i < n; ++i)
        m3dV2::AddTo(out, points[i]);
    if (n > 0)
        out.Scale(1.0f / float(n));
}

float m3dPOLY2::GetPerimeter() const
{
    int n = PointCount(count);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += m3dV2::Distance(points[i], points[(i + 1) % n]);
    return sum;
}

float m3dPOLY2::GetDiameter(m3dV2* a, m3dV2* b) const
{
    int n = PointCount(count);
    float best = 0.0f;
    int bi = -1, bj = -1;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            float d = m3dV2::DistanceSq(points[i], points[j]);
            // The bi < 0 test accepts the first pair even at distance 0, so coincident points
            // still yield a pair. With fewer than two points a and b stay as they were and the
            // result is 0.
            if (d > best || bi < 0) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    if (bi >= 0 && a && b) {
        *a = points[bi];
        *b = points[bj];
    }
    return m3dSqrt(best);
}

void m3dPOLY2::GetBounds(m3dV2& min, m3dV2& max) const
{
    min = {2000000.0f, 2000000.0f};
    max = {-2000000.0f, -2000000.0f};
    int n = PointCount(count);
    for (int i = 0; i < n; ++i) {
        min = {m3dMin(min.u, points[i].u), m3dMin(min.v, points[i].v)};
        max = {m3dMax(max.u, points[i].u), m3dMax(max.v, points[i].v)};
    }
}

bool m3dPOLY2::IsEqual(const m3dPOLY2& other, float tol) const
{
    if (count != other.count)
        return false;
    int n = PointCount(count);
    // Both differences must be strictly below tol, so no point matches at a tol of 0; the negated
    // form makes a NaN coordinate unequal too.
    for (int i = 0; i < n; ++i)
        if (!(tol > m3dAbs(points[i].u - other.points[i].u) && tol > m3dAbs(points[i].v - other.points[i].v)))
            return false;
    return true;
}

void m3dPOLY2::Reverse() { ReversePoints(points, PointCount(count)); }

void m3dPOLY2::Barycentric(const m3dV2& point, float& s, float& t) const
{
    m3dSolve2x2(Sub2D(points[1], points[0]), Sub2D(points[2], points[0]), Sub2D(point, points[0]), s, t);
}

void m3dPOLY2::PointAt(m3dV2& out, float s, float t) const
{
    out = {points[0].u + (points[1].u - points[0].u) * s + (points[2].u - points[0].u) * t,
           points[0].v + (points[1].v - points[0].v) * s + (points[2].v - points[0].v) * t};
}

void m3dPOLY2::ToXY0(m3dPOLY& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {points[i].u, points[i].v, 0.0f};
}

void m3dPOLY2::ToX0Z(m3dPOLY& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {points[i].u, 0.0f, points[i].v};
}

// The opposite of m3dPOLY::ToYZ: u returns to y and v to z, whatever the letters in the name
// suggest.
void m3dPOLY2::To0XY(m3dPOLY& out) const
{
    int n = PointCount(count);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = {0.0f, points[i].u, points[i].v};
}

bool m3dPOLY2::MakeCounterClockwise()
{
    // Only the first corner is tested, which settles the order of a convex outline unless its
    // first three points are nearly in line; then nothing changes. True means the points were
    // reversed.
    if (PointCount(count) < 3 || m3dOrient2D(points[0], points[1], points[2], 1e-6f) != 1)
        return false;
    Reverse();
    return true;
}

bool m3dPOLY2::IsConvex() const
{
    int n = PointCount(count);
    // Every corner is tested, wrapping past the end, and a single clockwise turn fails. The points
    // must thus be in counterclockwise order, as a convex outline listed clockwise answers false.
    for (int i = 0; i < n; ++i)
        if (m3dOrient2D(points[i], points[(i + 1) % n], points[(i + 2) % n], 1e-5f) == 1)
            return false;
    return true;
}

bool m3dPOLY2::ContainsPoint(const m3dV2& point, float tol) const { return cgmPointInConvexPoly2D(*this, point, tol); }

// --- triangles -------------------------------------------------------------

m3dV& m3dTRI::GetNormal(m3dV& out) const { return m3dTriNormal(p[0], p[1], p[2], out); }

bool m3dTRI::GetNormalChecked(m3dV& out) const
{
    out = m3dV::Cross(p[1] - p[0], p[2] - p[1]);
    return out.Normalize();
}

void m3dTRI::Barycentric(const m3dV& point, float& s, float& t) const { Barycentric3D(p[0], p[1], p[2], point, s, t); }

void m3dTRI::PointAt(m3dV& out, float s, float t) const { out = p[0] + (p[1] - p[0]) * s + (p[2] - p[0]) * t; }

void m3dTRI2::Barycentric(const m3dV2& point, float& s, float& t) const
{
    m3dSolve2x2(Sub2D(p[1], p[0]), Sub2D(p[2], p[0]), Sub2D(point, p[0]), s, t);
}

void m3dTRI2::PointAt(m3dV2& out, float s, float t) const
{
    out = {p[0].u + (p[1].u - p[0].u) * s + (p[2].u - p[0].u) * t,
           p[0].v + (p[1].v - p[0].v) * s + (p[2].v - p[0].v) * t};
}

// --- clipping --------------------------------------------------------------

namespace {

constexpr int kClipRoom = 2 * m3dPOLY_MAX_POINTS;

// Keeps at most m3dPOLY_MAX_POINTS points by dropping, one at a time, the
// point whose triangle with its neighbours is smallest. Dropping a point of
// a convex outline keeps it convex and inside the old one.
void TrimPoints(m3dV2* pts, int& n)
{
    while (n > m3dPOLY_MAX_POINTS) {
        int drop = 0;
        // Areas are never negative, so -1 marks that no candidate has been taken yet.
        float least = -1.0f;
        for (int i = 0; i < n; ++i) {
            const m3dV2& a = pts[(i + n - 1) % n];
            float area = m3dAbs(Cross2D(Sub2D(pts[i], a), Sub2D(pts[(i + 1) % n], a)));
            if (least < 0.0f || area < least) {
                least = area;
                drop = i;
            }
        }
        for (int i = drop; i + 1 < n; ++i)
            pts[i] = pts[i + 1];
        --n;
    }
}

}   // namespace

int m3dClipPolyToRect2D(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dPOLY2& out)
{
    // The clip may yield more points than a polygon holds, so it goes to a wider buffer; out is
    // written only afterwards and may be the same object as poly or rect.
    m3dV2 wide[kClipRoom];
    int n = 0;
    const int result = cgmClipPolyByRect2DInto(poly, rect, wide, kClipRoom, n);
    if (result == 1) {
        out.count = 0;
        return 1;
    }
    // Must come before the copy, which relies on n being at most m3dPOLY_MAX_POINTS.
    TrimPoints(wide, n);
    out.count = n;
    for (int i = 0; i < n; ++i)
        out.points[i] = wide[i];
    // One or two remaining points enclose no area and are reported as 1, like an empty clip,
    // though out.count keeps their number.
    return n < 3 ? 1 : result;
}
