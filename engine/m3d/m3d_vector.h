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

struct m3dMATR;

struct m3dV {
    float x, y, z;

    float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const { return m3dSqrt(LengthSq()); }
    void SetZero() { x = y = z = 0.0f; }
    // (0, 0, a): a length along the z axis.
    void SetAlongZ(float a) { x = y = 0.0f, z = a; }
    void CopyTo(m3dV& out) const { out = *this; }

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
    // The angle between two unit vectors in degrees (the dot product clamped
    // to [-1, 1], no lengths taken).
    static float AngleUnitDeg(const m3dV& a, const m3dV& b) { return std::acos(DotClamped(a, b)) * m3dRAD_TO_DEG; }
    // The dot product limited to [-1, 1].
    static float DotClamped(const m3dV& a, const m3dV& b)
    {
        float d = Dot(a, b);
        if (d <= -1.0f)
            return -1.0f;
        if (d >= 1.0f)
            return 1.0f;
        return d;
    }

    // AngleDeg(a, b), negative when axis · (a × b) < 0.
    static float SignedAngleDeg(const m3dV& axis, const m3dV& a, const m3dV& b);
    // The angle from a to b about the unit axis, -180..180: both projected on
    // the plane normal to the axis (not renormalised), negative when
    // axis · (a' × b') < 0.
    static float SignedAngleAroundAxisDeg(const m3dV& a, const m3dV& b, const m3dV& axis);
    // The angle of a and b in one coordinate plane (the third coordinate
    // taken as 0), 0..180, negative against the plane's turning sense: in xz
    // when b.x a.z - a.x b.z < 0 (the yaw from a to b), in xy when
    // a.x b.y - b.x a.y < 0, in yz when b.z a.y - b.y a.z < 0.
    static float SignedAngleXZDeg(const m3dV& a, const m3dV& b);
    static float SignedAngleXYDeg(const m3dV& a, const m3dV& b);
    static float SignedAngleYZDeg(const m3dV& a, const m3dV& b);
    // The signed length of v along dir: CosAngle(dir, v) * |v|.
    static float ProjectedLength(const m3dV& dir, const m3dV& v) { return CosAngle(dir, v) * v.Length(); }
    // The signed angle of p about the line through origin along the unit
    // axis, measured from the half-plane through ref, -180..180.
    static float AngleAroundAxisDeg(const m3dV& origin, const m3dV& axis, const m3dV& ref, const m3dV& p);
    // s and t with c = s a + t b, solved in the coordinate plane where a and
    // b are farthest from parallel. For parallel a and b (every component of
    // a × b below 1e-7) c is projected on a (t = 0), or on b when a is
    // shorter than 1e-7; both 0 when b is too.
    static void Decompose(const m3dV& a, const m3dV& b, const m3dV& c, float& s, float& t);

    // out = (a.x b.x, a.y b.y, a.z b.z).
    static m3dV& MulComponents(m3dV& out, const m3dV& a, const m3dV& b)
    {
        out = {a.x * b.x, a.y * b.y, a.z * b.z};
        return out;
    }
    // Longer than max: scaled to length max (a vector too short to
    // normalise points up); else unchanged.
    void ClampLength(float max)
    {
        if (Length() > max) {
            NormalizeOrUp();
            x *= max;
            y *= max;
            z *= max;
        }
    }
    m3dV& ClampedLengthCopy(m3dV& out, float max) const
    {
        out = *this;
        out.ClampLength(max);
        return out;
    }
    // Each coordinate limited to [-|r|, |r|].
    void ClampComponents(float r)
    {
        float a = m3dAbs(r);
        x = m3dClamp(-a, a, x);
        y = m3dClamp(-a, a, y);
        z = m3dClamp(-a, a, z);
    }
    m3dV& ClampComponentsCopy(m3dV& out, float r) const
    {
        out = *this;
        out.ClampComponents(r);
        return out;
    }
    // The largest coordinate magnitude.
    float MaxAbs() const { return m3dMax(m3dAbs(x), m3dMax(m3dAbs(y), m3dAbs(z))); }

    // A unit vector perpendicular to the unit v: the x axis (for v along y)
    // or the y axis with its part along v taken away.
    static m3dV& Perpendicular(const m3dV& v, m3dV& out);

    // out = v.x row0 + v.y row1 + v.z row2 of M (a direction, no
    // translation); out must not be v.
    static m3dV& MulDir(const m3dMATR& M, const m3dV& v, m3dV& out);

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

// The global zero vector, the axes and the marker of a record that holds
// no point yet.
inline constexpr m3dV m3dVZero = {0.0f, 0.0f, 0.0f};
inline constexpr m3dV m3dAXIS_X = {1.0f, 0.0f, 0.0f};
inline constexpr m3dV m3dAXIS_Y = {0.0f, 1.0f, 0.0f};
inline constexpr m3dV m3dAXIS_Z = {0.0f, 0.0f, 1.0f};
inline constexpr m3dV m3dV_UNSET = {888.888f, 888.888f, 888.888f};

// out = p mirrored in the plane through planePoint with the unit normal.
void m3dReflectPoint(const m3dV& planePoint, const m3dV& normal, const m3dV& p, m3dV& out);
// out = v - 2 (n · v) n for the unit n.
inline m3dV& m3dReflectVector(const m3dV& n, const m3dV& v, m3dV& out)
{
    out = v - n * (2.0f * m3dV::Dot(n, v));
    return out;
}

// The point p rotated about the line through pivot along the unit axis by
// degrees (right-handed: a positive angle about +z turns +x towards +y).
void m3dRotateAroundAxis(const m3dV& pivot, const m3dV& axis, float degrees, const m3dV& p, m3dV& out);

// The component of an axis (0 x, 1 y, anything else z), each by name:
// indexing a pointer to x past it would be undefined behaviour.
inline float m3dAxis(const m3dV& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float& m3dAxis(m3dV& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

struct m3dV2 {
    float u, v;

    static m3dV2 FromXZ(const m3dV& p) { return {p.x, p.z}; }
    // True when both components are finite (m3dIsFinite).
    bool IsFinite() const { return m3dIsFinite(u) && m3dIsFinite(v); }
    static float DistanceSq(const m3dV2& a, const m3dV2& b)
    {
        float du = a.u - b.u, dv = a.v - b.v;
        return du * du + dv * dv;
    }
    static float Distance(const m3dV2& a, const m3dV2& b) { return m3dSqrt(DistanceSq(a, b)); }
    // out = a s + b t.
    static m3dV2& WeightedSum(const m3dV2& a, const m3dV2& b, float s, float t, m3dV2& out)
    {
        out = {a.u * s + b.u * t, a.v * s + b.v * t};
        return out;
    }
    // a += b.
    static void AddTo(m3dV2& a, const m3dV2& b)
    {
        a.u += b.u;
        a.v += b.v;
    }

    void Scale(float s)
    {
        u *= s;
        v *= s;
    }
    // The unit perpendicular (-v, u) / length; (0, 0) for a length below 1e-6.
    static m3dV2& Perp(const m3dV2& a, m3dV2& out);
    // Cosine of the angle between a and b, clamped to [-1, 1]; 1 when the
    // product of the lengths is below 1e-6, as for m3dV.
    static float CosAngle(const m3dV2& a, const m3dV2& b);
};

static_assert(sizeof(m3dV2) == 8 && std::is_trivially_copyable_v<m3dV2>);

// m3dV::SignedAngleXZDeg of (a.u, 0, a.v) and (b.u, 0, b.v).
float m3dSignedAngleXZDeg2D(const m3dV2& a, const m3dV2& b);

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
    // 8 bits, without clamping: 256.0 packs as 0 and -1.0 as 255. A value
    // no 64-bit integer holds has no low bits: it saturates (0 below, 255
    // above), and NaN packs as 0.
    uint32_t GetARGB() const
    {
        auto byte = [](float f) {
            if (!(f < 9.2e18f && f > -9.2e18f))
                return f > 0.0f ? 255u : 0u;
            return uint32_t(int64_t(f)) & 255u;
        };
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
    // One component of 0..255 as a byte: clamped to the range, then
    // truncated; NaN is 0.
    static uint32_t ChannelByte(float f) { return f >= 255.0f ? 255u : (f > 0.0f ? uint32_t(f) : 0u); }
    // Limits each component to 0..255 (NaN stays as it is).
    void Clamp()
    {
        auto limit = [](float& f) {
            if (f <= 0.0f)
                f = 0.0f;
            else if (f >= 255.0f)
                f = 255.0f;
        };
        limit(r);
        limit(g);
        limit(b);
        limit(a);
    }
};

static_assert(sizeof(m3dCOLOR) == 16 && std::is_trivially_copyable_v<m3dCOLOR>);

// A record of animation, collision and camera code: two scales and three
// vectors with a word of the owner's, stored bytewise (twelve words). The
// owners give the fields their meaning.
struct m3dSCALE_OFFSET_PAIR {
    float scale0;
    m3dV offset0;
    m3dV offset1;
    float scale1;
    m3dV offset2;
    int32_t word;
};

static_assert(sizeof(m3dSCALE_OFFSET_PAIR) == 48 && std::is_trivially_copyable_v<m3dSCALE_OFFSET_PAIR>);

// Sets {1; (0,0,0); (0,0,0); 1; (0,0,0); 0}.
void m3dInitScaleOffsetPair(m3dSCALE_OFFSET_PAIR& record);
