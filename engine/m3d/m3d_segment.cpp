/*
 * Measures distances and finds crossings between points, lines and segments in 3D, in 2D and on
 * the ground plane. The crossing tests on the ground plane drop y, run the 2D routine and answer
 * with y = 0; both 2D crossings share CrossingOnCD. m3dSegIntersect3D first takes the crossing of
 * the whole lines and then bounds it. Nothing is kept between calls, and outputs passed as
 * pointers may be null.
 */
#include "engine/m3d/m3d_segment.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_solve.h"

namespace {

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

float Cross2(const m3dV2& a, const m3dV2& b) { return a.u * b.v - a.v * b.u; }

m3dV2 Minus(const m3dV2& a, const m3dV2& b) { return {a.u - b.u, a.v - b.v}; }

}   // namespace

// The line is infinite. The cross product's length is the area of the parallelogram on p - a and
// ab, so dividing by the base leaves the height: a = (0, 0, 0), b = (2, 0, 0), p = (5, 3, 0) give
// 6 / 2 = 3.
float m3dLineDistance(const m3dV& p, const m3dV& a, const m3dV& b)
{
    m3dV ab = b - a;
    float len = ab.Length();
    if (len < 1e-6f)
        return (p - a).Length();
    return m3dV::Cross(p - a, ab).Length() / len;
}

float m3dLineClosestPoint(const m3dV& p, const m3dV& a, const m3dV& b, m3dV* closest)
{
    m3dV ab = b - a;
    if (ab.Length() < 1e-6f) {
        if (closest)
            *closest = a;
        return (p - a).Length();
    }
    float d = m3dLineDistance(p, a, b);
    // The foot is not held between a and b; it may lie beyond either end.
    if (closest) {
        m3dV u = ab;
        u.NormalizeOrUp();
        *closest = a + u * m3dV::Dot(u, p - a);
    }
    return d;
}

// Minimises the squared distance between a + s u and c + t v, then brings s and t back into 0..1.
// The outputs are written only when the distance is strictly below limit.
bool m3dSegSegClosest(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, float limit, float* dist, m3dV* pOnAB,
                      m3dV* pOnCD)
{
    m3dV u = b - a, v = d - c, w0 = a - c;
    // A segment shorter than 1e-6 is handled as a point. These two early returns also keep W and B
    // above zero for the divisions further down.
    if (u.LengthSq() < 1e-12f) {
        if (!m3dSegClosestPoint(a, c, d, limit, dist, pOnCD, nullptr))
            return false;
        if (pOnAB)
            *pOnAB = a;
        return true;
    }
    if (v.LengthSq() < 1e-12f) {
        if (!m3dSegClosestPoint(c, a, b, limit, dist, pOnAB, nullptr))
            return false;
        if (pOnCD)
            *pOnCD = c;
        return true;
    }
    // Setting both derivatives of the squared distance to zero gives W s + A t + C = 0 and A s + B
    // t + D = 0, which the solver takes with C and D moved to the right.
    float W = 2.0f * u.LengthSq(), A = -2.0f * m3dV::Dot(u, v), B = 2.0f * v.LengthSq();
    float C = 2.0f * m3dV::Dot(w0, u), D = -2.0f * m3dV::Dot(w0, v);
    float s, t;
    if (!m3dSolve2x2(s, t, W, A, A, B, -C, -D)) {
        s = -C / W;   // parallel: c's projection on ab
        t = 0.0f;
    }

    // Clamping s or t alone would leave the other one wrong for the new end, so each parameter out
    // of range is fixed at its end and the other is solved again from its own equation and
    // clamped.
    bool has1 = false, has2 = false;
    float s1 = 0.0f, t1 = 0.0f, s2 = 0.0f, t2 = 0.0f;
    if (s < 0.0f) {
        has1 = true;
        s1 = 0.0f;
        t1 = Clamp01(-D / B);
    } else if (s > 1.0f) {
        has1 = true;
        s1 = 1.0f;
        t1 = Clamp01(-(D + A) / B);
    }
    if (t < 0.0f) {
        has2 = true;
        t2 = 0.0f;
        s2 = Clamp01(-C / W);
    } else if (t > 1.0f) {
        has2 = true;
        t2 = 1.0f;
        s2 = Clamp01(-(C + A) / W);
    }
    auto distSq = [&](float ss, float tt) { return ((a + u * ss) - (c + v * tt)).LengthSq(); };
    // With both out of range either end may be the right one, so the nearer pair wins. For ab
    // (0,0,0)-(1,0,0) and cd (3,1,0)-(3,2,0) the solution s = 3, t = -1 becomes s = 1, t = 0 by
    // both routes.
    if (has1 && has2) {
        if (distSq(s1, t1) < distSq(s2, t2)) {
            s = s1;
            t = t1;
        } else {
            s = s2;
            t = t2;
        }
    } else if (has1) {
        s = s1;
        t = t1;
    } else if (has2) {
        s = s2;
        t = t2;
    }

    m3dV P = a + u * s, Q = c + v * t;
    float len = (P - Q).Length();
    // Written as a negated comparison so that a NaN length is a miss too.
    if (!(len < limit))
        return false;
    if (dist)
        *dist = len;
    if (pOnAB)
        *pOnAB = P;
    if (pOnCD)
        *pOnCD = Q;
    return true;
}

float m3dLineLineDistance(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d)
{
    m3dV n = m3dV::Cross(b - a, d - c);
    float nSq = n.LengthSq();
    // For parallel lines the common normal vanishes and cannot be divided by; the part of c - a
    // across ab is the distance instead. The bound applies to the squared product of both lengths
    // and the sine of the angle.
    if (nSq < 1e-4f) {
        m3dV u = b - a;
        u.NormalizeOrUp();
        m3dV w = c - a;
        return (w - u * m3dV::Dot(u, w)).Length();
    }
    return m3dAbs(m3dV::Dot(a - c, n)) / m3dSqrt(nSq);
}

bool m3dLineIntersect3D(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out)
{
    m3dV u = a - b, v = c - d;
    // Unit directions turn the 0.1 bounds below into a test on the angle: lines whose sine is
    // under 0.1, about 5.7 degrees, fail in all three planes.
    if (!u.Normalize() || !v.Normalize())
        return false;
    m3dV w = c - a;
    float s = 0.0f, t = 0.0f;
    // s u - t v = w in the first coordinate plane where the two directions
    // are far enough from parallel.
    if (m3dAbs(u.y * v.x - u.x * v.y) >= 0.1f)
        m3dSolve2x2(s, t, u.x, -v.x, u.y, -v.y, w.x, w.y);
    else if (m3dAbs(u.z * v.x - u.x * v.z) >= 0.1f)
        m3dSolve2x2(s, t, u.x, -v.x, u.z, -v.z, w.x, w.z);
    else if (m3dAbs(u.z * v.y - u.y * v.z) >= 0.1f)
        m3dSolve2x2(s, t, u.y, -v.y, u.z, -v.z, w.y, w.z);
    else
        return false;
    m3dV P = a + u * s, Q = c + v * t;
    // The solve used only two coordinates. Skew lines agree there but differ in the third, which
    // shows as P and Q lying apart.
    if (!m3dV::IsNear(P, Q, 1e-4f))
        return false;
    out = P;
    return true;
}

bool m3dSegIntersect3D(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out)
{
    m3dV P;
    if (!m3dLineIntersect3D(a, b, c, d, P))
        return false;
    // Each axis along which cd extends gives its own parameter of P on cd, and they must agree
    // within 0.1. With c = (0,0,0), d = (4,0,2), P = (1,0,0.5), x and z both give 0.25 and y is
    // skipped. Only cd bounds the hit; ab counts as a whole line.
    const float pc[3] = {P.x, P.y, P.z}, cc[3] = {c.x, c.y, c.z}, dc[3] = {d.x, d.y, d.z};
    float lo = -0.5f, hi = 1.5f;
    for (int i = 0; i < 3; ++i) {
        float span = dc[i] - cc[i];
        if (m3dAbs(span) > 1e-6f) {
            float ti = (pc[i] - cc[i]) / span;
            lo = m3dMax(lo, ti);
            hi = m3dMin(hi, ti);
        }
    }
    if (!(m3dAbs(lo - hi) < 0.1f && hi >= -1e-6f && hi <= 1.000001f))
        return false;
    out = P;
    return true;
}

bool m3dLineIntersect3DCoplanar(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out, float eps)
{
    m3dV r0 = a - c, r1 = b - a, r2 = d - c;
    m3dMATR3 m = {{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}};
    // The determinant is the volume spanned by the three vectors, zero when both lines share a
    // plane. It grows with the input lengths, so eps has to suit their size.
    if (!(m3dAbs(m.Determinant()) < eps))
        return false;
    float k = (d.y - c.y) * (b.x - a.x) - (d.x - c.x) * (b.y - a.y);
    if (m3dAbs(k) < 1e-6f)
        return false;   // parallel in x and y: no single crossing to report
    // Solved in x and y alone; z follows from moving along ab, which is valid because the lines
    // are coplanar within eps.
    float t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / k;
    out = a + r1 * t;
    return true;
}

bool m3dProjectOnPlaneY(const m3dV& p, const m3dV& planePoint, const m3dV& normal, m3dV* out)
{
    if (m3dAbs(normal.y) < 1e-4f)
        return false;
    // Moves p along y only: normal (0, 0.8, 0.6) through the origin and p = (0, 5, 4) give e =
    // -6.4 / 0.8 = -8, so y becomes -3.
    float e = m3dV::Dot(normal, planePoint - p) / normal.y;
    if (out)
        *out = {p.x, p.y + e, p.z};
    return true;
}

bool m3dSegDistanceXZ(const m3dV& p, const m3dV& a, const m3dV& b, float limit, float* dist, m3dV* closest)
{
    float distSq;
    // The limit is squared to match the call, and the root is taken only for a hit whose distance
    // is wanted.
    if (!m3dSegDistanceSqXZ(p, a, b, limit * limit, &distSq, closest))
        return false;
    if (dist)
        *dist = m3dSqrt(distSq);
    return true;
}

bool m3dLineIntersectXZ(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV* out)
{
    m3dV2 r;
    if (!m3dLineIntersect2D(m3dV2::FromXZ(a), m3dV2::FromXZ(b), m3dV2::FromXZ(c), m3dV2::FromXZ(d), r))
        return false;
    if (out)
        *out = {r.u, 0.0f, r.v};
    return true;
}

bool m3dSegIntersectXZ(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV* out)
{
    m3dV2 r;
    if (!m3dSegIntersect2D(m3dV2::FromXZ(a), m3dV2::FromXZ(b), m3dV2::FromXZ(c), m3dV2::FromXZ(d), r))
        return false;
    if (out)
        *out = {r.u, 0.0f, r.v};
    return true;
}

namespace {

// The parameter along cd of the crossing of lines ab and cd; false when
// they are parallel.
bool CrossingOnCD(const m3dV2& a, const m3dV2& b, const m3dV2& c, const m3dV2& d, float& t)
{
    float k = (d.u - c.u) * (b.v - a.v) - (d.v - c.v) * (b.u - a.u);
    if (k > -1e-6f && k < 1e-6f)
        return false;
    // For a = (0,0), b = (2,0), c = (1,-1), d = (1,3), k is -8 and t is -2 / -8 = 0.25, the point
    // (1, 0).
    t = ((c.v - a.v) * (b.u - a.u) - (c.u - a.u) * (b.v - a.v)) / k;
    return true;
}

}   // namespace

bool m3dLineIntersect2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, const m3dV2& d, m3dV2& out)
{
    float t;
    if (!CrossingOnCD(a, b, c, d, t))
        return false;
    out = {c.u + t * (d.u - c.u), c.v + t * (d.v - c.v)};
    return true;
}

bool m3dSegIntersect2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, const m3dV2& d, m3dV2& out)
{
    float t;
    if (!CrossingOnCD(a, b, c, d, t))
        return false;
    if (t < -1e-6f || t > 1.000001f)
        return false;
    out = {c.u + t * (d.u - c.u), c.v + t * (d.v - c.v)};
    // The point already lies on line ab, so being inside the box of a and b means being between
    // them. The 1e-4 margin keeps rounding from losing hits on an axis-aligned ab, whose box has
    // no thickness. out is written before this test.
    float loU = m3dMin(a.u, b.u) - 1e-4f, hiU = m3dMax(a.u, b.u) + 1e-4f;
    float loV = m3dMin(a.v, b.v) - 1e-4f, hiV = m3dMax(a.v, b.v) + 1e-4f;
    return out.u >= loU && out.u <= hiU && out.v >= loV && out.v <= hiV;
}

float m3dSegClosestPoint2DSq(const m3dV2& p, const m3dV2& a, const m3dV2& b, m3dV2* closest, float* t)
{
    m3dV2 ab = Minus(b, a), ap = Minus(p, a);
    float g = ab.u * ab.u + ab.v * ab.v;
    // A segment shorter than 1e-6 takes parameter 0, which avoids the division and answers a.
    float param = g < 1e-12f ? 0.0f : (ap.u * ab.u + ap.v * ab.v) / g;
    m3dV2 q;
    // Beyond an end the end point itself is copied, without rounding: p = (3,4) against
    // (0,0)-(2,0) gives 6 / 4 = 1.5, held to 1, and the squared distance 17.
    if (param <= 0.0f) {
        param = 0.0f;
        q = a;
    } else if (param >= 1.0f) {
        param = 1.0f;
        q = b;
    } else {
        q = {a.u + param * ab.u, a.v + param * ab.v};
    }
    if (closest)
        *closest = q;
    if (t)
        *t = param;
    return m3dV2::DistanceSq(p, q);
}

float m3dSegClosestPoint2D(const m3dV2& p, const m3dV2& a, const m3dV2& b, m3dV2* closest, float* t)
{
    return m3dSqrt(m3dSegClosestPoint2DSq(p, a, b, closest, t));
}

float m3dLineDistance2D(const m3dV2& p, const m3dV2& a, const m3dV2& b)
{
    m3dV2 dir = Minus(b, a), w = Minus(p, a);
    float len = m3dSqrt(dir.u * dir.u + dir.v * dir.v);
    if (len < 1e-6f)
        return m3dSqrt(w.u * w.u + w.v * w.v);
    dir = {dir.u / len, dir.v / len};
    float along = w.u * dir.u + w.v * dir.v;
    m3dV2 off = {w.u - dir.u * along, w.v - dir.v * along};
    return m3dSqrt(off.u * off.u + off.v * off.v);
}

float m3dLineSignedDistance2D(const m3dV2& p, const m3dV2& a, const m3dV2& b)
{
    m3dV2 dir = Minus(b, a), w = Minus(p, a);
    float len = m3dSqrt(dir.u * dir.u + dir.v * dir.v);
    if (len < 1e-6f)
        return m3dSqrt(w.u * w.u + w.v * w.v);
    // Negative to the left of the direction a to b, with u to the right and v up: a = (0,0), b =
    // (1,0), p = (0,1) give -1. The point case above has no side and answers a plain distance.
    return Cross2(w, dir) / len;
}
