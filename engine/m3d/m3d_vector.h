// 3D and 2D vectors, the three-int vector and the colour record.
//
// m3dV is the engine's three-float vector: a plain aggregate of x, y and z,
// the layout that scripts, files and the value system share (it is stored
// bytewise, so it stays a trivially copyable 12-byte struct with no
// constructors). m3dV2 is the two-float ground vector {u, v}; where it
// stands for a ground position it holds the x and z of a 3D point. m3dVI
// is three ints {x, y, z} (cell coordinates, integer triples read from
// parameter scripts). m3dCOLOR is {r, g, b, a}, four floats on a 0..255
// scale (not 0..1), in this order.
//
// The small operations are inline: they sit in the inner loops of every
// subsystem. Normalisation uses the reciprocal-square-root estimate refined
// by one Newton step, so a normalised vector is unit length to about 22 bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/m3d/m3d_scalar.h"

struct m3dV {
    float x, y, z;

    float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const { return m3dSqrt(LengthSq()); }
    void SetZero() { x = y = z = 0.0f; }

    // Scales to unit length. False, and the vector unchanged, when the
    // squared length is below 1e-12 or not a number.
    bool Normalize()
    {
        float s = LengthSq();
        if (!(s >= 1e-12f))
            return false;
        float r = m3dRsqrt(s);
        x *= r;
        y *= r;
        z *= r;
        return true;
    }

    // As Normalize, but a vector too short to normalise becomes (0, 1, 0).
    m3dV& NormalizeOrUp()
    {
        if (!Normalize()) {
            x = 0.0f;
            y = 1.0f;
            z = 0.0f;
        }
        return *this;
    }

    bool IsFinite() const { return m3dIsFinite(x) && m3dIsFinite(y) && m3dIsFinite(z); }

    // Finite and no coordinate beyond 4,000,000 in magnitude.
    bool IsValid() const
    {
        return IsFinite() && m3dAbs(x) <= 4000000.0f && m3dAbs(y) <= 4000000.0f && m3dAbs(z) <= 4000000.0f;
    }

    static float Dot(const m3dV& a, const m3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static m3dV Cross(const m3dV& a, const m3dV& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    // True when every component differs by less than eps (strict).
    static bool IsNear(const m3dV& a, const m3dV& b, float eps)
    {
        return eps > m3dAbs(a.x - b.x) && eps > m3dAbs(a.y - b.y) && eps > m3dAbs(a.z - b.z);
    }

    // Cosine of the angle between a and b, clamped to [-1, 1]; 1 when the
    // product of the lengths is below 1e-6 (degenerate vectors read as parallel).
    static float CosAngle(const m3dV& a, const m3dV& b)
    {
        float d = a.Length() * b.Length();
        if (m3dAbs(d) < 1e-6f)
            return 1.0f;
        float c = Dot(a, b) / d;
        if (c <= -1.0f)
            return -1.0f;
        if (c >= 1.0f)
            return 1.0f;
        return c;
    }

    // The angle between a and b in degrees, 0..180; 0 for a zero vector.
    static float AngleDeg(const m3dV& a, const m3dV& b) { return std::acos(CosAngle(a, b)) * m3dRAD_TO_DEG; }

    // A vector perpendicular to v, not of unit length: with n the normalised
    // v, (0, -n.z, n.y) when |n.x| < 0.8, else (-n.y, n.x, 0). A vector that
    // cannot be normalised gives the zero vector.
    static m3dV& PerpendicularFast(const m3dV& v, m3dV& out)
    {
        m3dV n = v;
        if (!n.Normalize())
            out = {0.0f, 0.0f, 0.0f};
        else if (m3dAbs(n.x) < 0.8f)
            out = {0.0f, -n.z, n.y};
        else
            out = {-n.y, n.x, 0.0f};
        return out;
    }
};

static_assert(sizeof(m3dV) == 12 && std::is_trivially_copyable_v<m3dV> && std::is_aggregate_v<m3dV>,
              "m3dV is stored bytewise: it must stay a plain 12-byte struct");

inline m3dV operator+(const m3dV& a, const m3dV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline m3dV operator-(const m3dV& a, const m3dV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline m3dV operator-(const m3dV& a) { return {-a.x, -a.y, -a.z}; }
inline m3dV operator*(const m3dV& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline m3dV operator*(float s, const m3dV& a) { return {a.x * s, a.y * s, a.z * s}; }
inline m3dV& operator+=(m3dV& a, const m3dV& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}
inline m3dV& operator-=(m3dV& a, const m3dV& b)
{
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
    return a;
}
inline m3dV& operator*=(m3dV& a, float s)
{
    a.x *= s;
    a.y *= s;
    a.z *= s;
    return a;
}

// The global zero vector.
inline constexpr m3dV m3dVZero = {0.0f, 0.0f, 0.0f};

// The point p rotated about the line through pivot along the unit axis by
// degrees (right-handed: a positive angle about +z turns +x towards +y).
void m3dRotateAroundAxis(const m3dV& pivot, const m3dV& axis, float degrees, const m3dV& p, m3dV& out);

struct m3dV2 {
    float u, v;

    static m3dV2 FromXZ(const m3dV& p) { return {p.x, p.z}; }
    static float DistanceSq(const m3dV2& a, const m3dV2& b)
    {
        float du = a.u - b.u, dv = a.v - b.v;
        return du * du + dv * dv;
    }
    static float Distance(const m3dV2& a, const m3dV2& b) { return m3dSqrt(DistanceSq(a, b)); }
};

static_assert(sizeof(m3dV2) == 8 && std::is_trivially_copyable_v<m3dV2>);

struct m3dVI {
    int32_t x, y, z;
};

static_assert(sizeof(m3dVI) == 12 && std::is_trivially_copyable_v<m3dVI>);

struct m3dCOLOR {
    float r, g, b, a;

    // r = bits 16-23, g = 8-15, b = 0-7, a = 24-31, each as a float 0..255.
    void SetARGB(uint32_t word)
    {
        r = float((word >> 16) & 255u);
        g = float((word >> 8) & 255u);
        b = float(word & 255u);
        a = float(word >> 24);
    }
    // Each component truncated toward zero to an integer and cut to its low
    // 8 bits, without clamping: 256.0 packs as 0 and -1.0 as 255.
    uint32_t GetARGB() const
    {
        auto byte = [](float f) { return uint32_t(int64_t(f)) & 255u; };
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
};

static_assert(sizeof(m3dCOLOR) == 16 && std::is_trivially_copyable_v<m3dCOLOR>);
