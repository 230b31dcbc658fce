/*
 * Computes rotations, reflections, signed angles and basis coefficients from dot and cross
 * products. The recurring step takes away the part of a vector along an axis and works on what
 * remains across it, which is right only for a unit axis. The signed angles take their size from
 * AngleDeg and their sign from a cross product.
 */
#include "engine/m3d/m3d_vector.h"

void m3dRotateAroundAxis(const m3dV& pivot, const m3dV& axis, float degrees, const m3dV& p, m3dV& out)
{
    m3dV d = p - pivot;
    float t = m3dV::Dot(axis, d);
    m3dV w = d - axis * t;
    float s = std::sin(degrees * m3dDEG_TO_RAD);
    float c = std::cos(degrees * m3dDEG_TO_RAD);
    // Cross(axis, w) is w turned a quarter, so sine and cosine blend the two while axis * t stays
    // fixed. The sum is complete before out is written, so out may be p or pivot.
    out = pivot + m3dV::Cross(axis, w) * s + w * c + axis * t;
}

void m3dReflectPoint(const m3dV& planePoint, const m3dV& normal, const m3dV& p, m3dV& out)
{
    // With normal (0, 1, 0), a plane at y = 1 and p at y = 3, the distance is 2, and taking away 4
    // gives y = -1.
    out = p - normal * (2.0f * m3dV::Dot(normal, p - planePoint));
}

float m3dV::SignedAngleDeg(const m3dV& axis, const m3dV& a, const m3dV& b)
{
    float angle = AngleDeg(a, b);
    return Dot(axis, Cross(a, b)) < 0.0f ? -angle : angle;
}

float m3dV::SignedAngleAroundAxisDeg(const m3dV& a, const m3dV& b, const m3dV& axis)
{
    // A vector along the axis leaves almost nothing here, and AngleDeg then answers 0.
    m3dV pa = a - axis * Dot(axis, a);
    m3dV pb = b - axis * Dot(axis, b);
    float angle = AngleDeg(pa, pb);
    return Dot(axis, Cross(pa, pb)) < 0.0f ? -angle : angle;
}

float m3dV::SignedAngleXZDeg(const m3dV& a, const m3dV& b)
{
    float angle = AngleDeg({a.x, 0.0f, a.z}, {b.x, 0.0f, b.z});
    // This is the y component of a × b: from +z to +x it is 1, giving +90, and the reverse gives
    // -90.
    return b.x * a.z - a.x * b.z < 0.0f ? -angle : angle;
}

float m3dV::SignedAngleXYDeg(const m3dV& a, const m3dV& b)
{
    float angle = AngleDeg({a.x, a.y, 0.0f}, {b.x, b.y, 0.0f});
    return a.x * b.y - b.x * a.y < 0.0f ? -angle : angle;
}

float m3dV::SignedAngleYZDeg(const m3dV& a, const m3dV& b)
{
    float angle = AngleDeg({0.0f, a.y, a.z}, {0.0f, b.y, b.z});
    return b.z * a.y - b.y * a.z < 0.0f ? -angle : angle;
}

float m3dSignedAngleXZDeg2D(const m3dV2& a, const m3dV2& b)
{
    return m3dV::SignedAngleXZDeg({a.u, 0.0f, a.v}, {b.u, 0.0f, b.v});
}

float m3dV::AngleAroundAxisDeg(const m3dV& origin, const m3dV& axis, const m3dV& ref, const m3dV& p)
{
    m3dV w = ref - origin;
    w -= axis * Dot(axis, w);
    // A ref on the axis has no direction across it, so w becomes (0, 1, 0), whatever the axis is.
    w.NormalizeOrUp();
    m3dV d = p - origin;
    // d keeps its part along the axis: both dot products are with vectors perpendicular to the
    // axis, so that part drops out.
    return std::atan2(Dot(Cross(axis, w), d), Dot(w, d)) * m3dRAD_TO_DEG;
}

void m3dV::Decompose(const m3dV& a, const m3dV& b, const m3dV& c, float& s, float& t)
{
    const float e = 1e-7f;
    // These are the components of a × b, up to sign. Dividing by the largest keeps rounding errors
    // small.
    float g = a.x * b.z - b.x * a.z;
    float l = a.x * b.y - a.y * b.x;
    float f = a.z * b.y - a.y * b.z;
    float ag = m3dAbs(g), al = m3dAbs(l), af = m3dAbs(f);
    if (ag < e && al < e && af < e) {
        // Parallel: the projection of c on a (or on b), as a multiple of it.
        float la = a.LengthSq(), lb = b.LengthSq();
        s = t = 0.0f;
        if (la > e * e)
            s = Dot(c, a) / la;
        else if (lb > e * e)
            t = Dot(c, b) / lb;
        return;
    }
    // For a = (1, 0, 0), b = (0, 0, 1) and c = (2, 5, 3), g is 1, s is 2 and t is 3; c.y plays no
    // part. Ties fall through to a later branch, whose divisor is then still the largest.
    if (ag > al && ag > af) {
        s = (c.x * b.z - b.x * c.z) / g;
        t = (a.x * c.z - a.z * c.x) / g;
    } else if (al > af) {
        s = (c.x * b.y - c.y * b.x) / l;
        t = (a.x * c.y - c.x * a.y) / l;
    } else {
        s = (b.y * c.z - c.y * b.z) / f;
        t = (a.z * c.y - a.y * c.z) / f;
    }
}

m3dV& m3dV::Perpendicular(const m3dV& v, m3dV& out)
{
    // A ref parallel to v would cancel to zero in the next step, so a v along y takes the x axis.
    m3dV ref = m3dAbs(v.x) < 1e-6f && m3dAbs(v.z) < 1e-6f ? m3dAXIS_X : m3dAXIS_Y;
    out = ref - v * Dot(ref, v);
    out.NormalizeOrUp();
    return out;
}

m3dV2& m3dV2::Perp(const m3dV2& a, m3dV2& out)
{
    float len = m3dSqrt(a.u * a.u + a.v * a.v);
    if (m3dAbs(len) < 1e-6f)
        out = {0.0f, 0.0f};
    else
        out = {-a.v / len, a.u / len};
    return out;
}

float m3dV2::CosAngle(const m3dV2& a, const m3dV2& b)
{
    float d = m3dSqrt(a.u * a.u + a.v * a.v) * m3dSqrt(b.u * b.u + b.v * b.v);
    if (m3dAbs(d) < 1e-6f)
        return 1.0f;
    // Rounding can carry the quotient slightly past 1, outside the domain of acos.
    return m3dClamp(-1.0f, 1.0f, (a.u * b.u + a.v * b.v) / d);
}

void m3dInitScaleOffsetPair(m3dSCALE_OFFSET_PAIR& record) { record = {1.0f, m3dVZero, m3dVZero, 1.0f, m3dVZero, 0}; }
