// Quaternions: the rotation type of the engine.
//
// m3dQUAT is {w, x, y, z}, scalar first. A rotation by angle t about the unit
// axis u is {cos(t/2), sin(t/2) u}; the identity is {1, 0, 0, 0}. The product
// is the Hamilton product: a * b applies b first, then a. Rotating a vector
// by q equals multiplying it (as a row vector) by ToMatrix3(q).
#pragma once

#include "engine/m3d/m3d_matrix.h"

#include <xmmintrin.h>

struct m3dQUAT {
    float w, x, y, z;

    void SetIdentity()
    {
        w = 1.0f;
        x = y = z = 0.0f;
    }
    float Length() const { return m3dSqrt(w * w + x * x + y * y + z * z); }

    // Component-wise sum, difference and a + b * t; out may be a or b.
    static m3dQUAT& Add(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out)
    {
        out = {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
        return out;
    }
    static m3dQUAT& Sub(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out)
    {
        out = {a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z};
        return out;
    }
    static m3dQUAT& AddScaled(const m3dQUAT& a, const m3dQUAT& b, float t, m3dQUAT& out)
    {
        out = {a.w + b.w * t, a.x + b.x * t, a.y + b.y * t, a.z + b.z * t};
        return out;
    }
    // out = all four components times s; out may be this quaternion.
    m3dQUAT& Scale(m3dQUAT& out, float s) const
    {
        out = {w * s, x * s, y * s, z * s};
        return out;
    }
    // True when |x|, |y| and |z| are all below eps, or else when |1 - w| is.
    bool IsIdentity(float eps) const
    {
        return (m3dAbs(x) < eps && m3dAbs(y) < eps && m3dAbs(z) < eps) || m3dAbs(1.0f - w) < eps;
    }

    // Divides by the length unless it is below 1e-6 (then unchanged).
    void Normalize();
    // Normalize, then conjugate (a zero quaternion is only conjugated).
    void Invert();

    // out = this, normalised unless its length is below 1e-6.
    m3dQUAT& NormalizedCopy(m3dQUAT& out) const
    {
        out = *this;
        out.Normalize();
        return out;
    }

    // out = a * b; out may be a or b.
    static m3dQUAT& Mul(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out);
    // this = this * b.
    void MulInPlace(const m3dQUAT& b) { Mul(*this, b, *this); }
    // out = a * inverse(b); b itself is not changed. out may be a or b.
    static m3dQUAT& RelativeTo(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out);
    // out = this * r * inverse(this): the rotation r expressed in this
    // quaternion's frame. When this is the identity (IsIdentity(1e-6)) out is
    // r as it stands. out may be r.
    void Conjugate(const m3dQUAT& r, m3dQUAT& out) const;
    void ConjugateInPlace(m3dQUAT& r) const { Conjugate(r, r); }
    // out = v rotated by this unit quaternion; out may be v.
    void Rotate(const m3dV& v, m3dV& out) const;

    m3dQUAT& SetAxisAngleDeg(float degrees, const m3dV& unitAxis);
    // Rotations about the world axes.
    m3dQUAT& SetRotationXDeg(float degrees) { return SetAxisAngleDeg(degrees, {1.0f, 0.0f, 0.0f}); }
    m3dQUAT& SetRotationYDeg(float degrees) { return SetAxisAngleDeg(degrees, {0.0f, 1.0f, 0.0f}); }
    m3dQUAT& SetRotationZDeg(float degrees) { return SetAxisAngleDeg(degrees, {0.0f, 0.0f, 1.0f}); }
    // Order 0: X(ax) * Y(ay) * Z(az); order 1: Y(ay) * X(ax) * Z(az), each
    // factor a turn about that world axis. Other orders leave q unchanged.
    void SetEulerDeg(float ax, float ay, float az, int order);
    // The same with the x factor X(ax) given: a caller whose x angle stays
    // from frame to frame keeps that turn.
    void SetEulerDeg(const m3dQUAT& qx, float ay, float az, int order);
    // The quaternion of the pure rotation in the 3x3 part of M.
    void SetFromRotation(const m3dMATR& M);
    // As SetFromRotation after dividing the axis rows by their scales
    // (m3dMATR::GetScale's, signed for a mirrored matrix).
    void SetFromMatrix(const m3dMATR& M);
    // The same with M's axis scales known (what m3dMATR::GetScale gives).
    void SetFromMatrix(const m3dMATR& M, const m3dV& scale);

    // The turns that carry direction a onto direction b (neither needs to be
    // unit length), about the normalised a x b. When a or b is zero, or the
    // two are parallel or opposite (no axis), q becomes the identity and the
    // checked forms answer false.
    void SetArc(const m3dV& a, const m3dV& b);
    // The angle times f.
    bool SetArcScaled(const m3dV& a, const m3dV& b, float f);
    // The angle clamped to [min(max, 0), max(max, 0)].
    bool SetArcLimited(const m3dV& a, const m3dV& b, float max);
    // The angle times f, clamped to [min(max, 0), max(max, 0)], never beyond
    // the full angle and ending stop degrees short of b. A turn below 1e-6
    // degrees is the identity.
    bool SetArcScaledLimited(const m3dV& a, const m3dV& b, float f, float max, float stop);
    // A turn about axis by m3dV::SignedAngleAroundAxisDeg(a, b, axis) clamped
    // to [-|max|, |max|]. The axis is used as given: pass it unit length. False
    // with q unchanged when the axis is too short to normalise.
    bool SetArcAroundAxis(const m3dV& a, const m3dV& b, const m3dV& axis, float max);
    // As SetArcAroundAxis with the signed angle D scaled by f (as a limit on
    // its magnitude), limited to |max| and ending stop degrees short of b.
    bool SetArcAroundAxisScaled(const m3dV& a, const m3dV& b, const m3dV& axis, float f, float max, float stop);

    // The angle (0 to 360 degrees) and unit axis of this unit quaternion. When
    // there is no axis (sin of the half angle below 1e-6) the axis is
    // (0, 1, 0) and the answer false.
    bool GetAxisAngleDeg(float& degrees, m3dV& axis) const;
    // The same axis with the angle times f; answers as GetAxisAngleDeg.
    bool ScaleAngle(float f);
    // out = a * b, then ScaleAngle(f).
    static bool MulScaleAngle(const m3dQUAT& a, const m3dQUAT& b, float f, m3dQUAT& out);
    // Angles about X (bank), Y (heading) and Z (attitude) in degrees; at the
    // poles (attitude +-90) the bank is 0.
    void ToEulerDeg(m3dV& out) const;

    // Writes the 3x3 rotation part only; a non-unit quaternion still gives a
    // pure rotation.
    void ToMatrix3(m3dMATR& M) const;
    // ToMatrix3, then column 3 = (0, 0, 0, 1) and position zero.
    void ToMatrix(m3dMATR& M) const;

    // Replaces the rotation of M and drops its scale, keeping its position.
    // Mode 0 uses this quaternion, mode 1 this * R and mode 2 R * this, with R
    // the rotation read from M (SetFromMatrix). Other modes change nothing.
    void ApplyToMatrix(m3dMATR& M, int mode) const;

    // Turns from towards to by at most max degrees about the axis of the step
    // between them, along the shorter way. False, with out the identity, when
    // the step has no usable axis.
    static bool RotateTowards(const m3dQUAT& from, const m3dQUAT& to, float max, m3dQUAT& out);
    bool RotateTowardsInPlace(const m3dQUAT& to, float max)
    {
        m3dQUAT from = *this;
        return RotateTowards(from, to, max, *this);
    }

    // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter
    // arc (b is negated when it lies nearer to -a): out = s0 a + s1 b with
    // s0 = sin((1 - t) theta) / sin(theta), s1 = sin(t theta) / sin(theta)
    // for the angle theta = acos(a . b), to float precision. Quaternions
    // within 1e-6 of each other, or of each other's negation, blend
    // linearly. The result is not renormalised. out may be a or b.
    static void Slerp(const m3dQUAT& a, const m3dQUAT& b, float t, m3dQUAT& out);

    // Slerp's weights from the arc cosine and the sines, for k = cos(theta)
    // in [0, 1 - 1e-6].
    static void SlerpSines(float k, float t, float& s0, float& s1);
    // Slerp's answer when a . b is not a number: a turned through a quarter
    // circle in its own plane.
    static void SlerpQuarterTurn(const m3dQUAT& a, float t, m3dQUAT& out);

    // True when every component differs by less than eps (strict).
    static bool IsNear(const m3dQUAT& a, const m3dQUAT& b, float eps)
    {
        return eps > m3dAbs(a.w - b.w) && eps > m3dAbs(a.x - b.x) && eps > m3dAbs(a.y - b.y) && eps > m3dAbs(a.z - b.z);
    }
};

// The hot operations stay inline: they sit in the inner loops of animation
// blending and skinning.

inline m3dQUAT& m3dQUAT::Mul(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out)
{
    m3dQUAT r = {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    out = r;
    return out;
}

// Slerp's weights as the power series in d = 1 - cos(theta): s1 = t + the
// sum of c_i (-d)^i with c_0 = t, c_i = c_(i-1) (t^2 - i^2) / (i (2i + 1)),
// and s0 the same for 1 - t. For t in [0, 1] every term is positive and at
// most d / 2 of the one before; the terms through i = 3 for d below 0.03,
// through 5 below 0.12 and through 6 below m3dSLERP_SERIES_LIMIT leave less
// than 2e-8 of the weights: the sines' weights to float precision, without
// the arc cosine and the sines, for the small angles of most blends.
inline constexpr float m3dSLERP_SERIES_LIMIT = 0.15f;   // theta below 31.8 degrees

// The series' weights {s0, s1, 0, 0}: both at once, lane 0 the series of
// 1 - t and lane 1 that of t, in Horner's form w (1 + f_1 (1 + f_2 (1 +
// ...))) with the factors f_i = (i^2 - w^2) d / (i (2i + 1)) of one term
// over the one before.
inline __m128 m3dSlerpSeriesWeights(float t, float d)
{
    const __m128 w = _mm_setr_ps(1.0f - t, t, 0.0f, 0.0f);
    const __m128 ww = _mm_mul_ps(w, w);
    const __m128 dd = _mm_set1_ps(d);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 h = one;
    const auto level = [&](float ii, float inv) {
        const __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(ii), ww), _mm_mul_ps(dd, _mm_set1_ps(inv)));
        h = _mm_add_ps(one, _mm_mul_ps(f, h));
    };
    if (d >= 0.03f) {
        if (d >= 0.12f)
            level(36.0f, 1.0f / 78.0f);
        level(25.0f, 1.0f / 55.0f);
        level(16.0f, 1.0f / 36.0f);
    }
    level(9.0f, 1.0f / 21.0f);
    level(4.0f, 1.0f / 10.0f);
    level(1.0f, 1.0f / 3.0f);
    return _mm_mul_ps(w, h);
}

inline void m3dQUAT::Slerp(const m3dQUAT& a, const m3dQUAT& b, float t, m3dQUAT& out)
{
    // b is negated when it lies nearer to -a: |a - b|^2 > |a + b|^2, which
    // is 4 (a . b) < 0.
    float k = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    const float sign = k < 0.0f ? -1.0f : 1.0f;
    k *= sign;
    // Not a number (the shorter-arc step leaves k non-negative otherwise).
    if (!(1.0f + k > 1e-6f)) {
        SlerpQuarterTurn(a, t, out);
        return;
    }
    __m128 weights;   // {s0, s1, -, -}
    const float d = 1.0f - k;
    if (d <= 1e-6f) {
        weights = _mm_setr_ps(1.0f - t, t, 0.0f, 0.0f);
    } else if (d < m3dSLERP_SERIES_LIMIT && t >= 0.0f && t <= 1.0f) {
        weights = m3dSlerpSeriesWeights(t, d);
    } else {
        float s0, s1;
        SlerpSines(k, t, s0, s1);
        weights = _mm_setr_ps(s0, s1, 0.0f, 0.0f);
    }
    // out = s0 a + s1 b (s1 with b's sign), the four components at once.
    const __m128 s0 = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 s1 = _mm_mul_ps(_mm_shuffle_ps(weights, weights, _MM_SHUFFLE(1, 1, 1, 1)), _mm_set1_ps(sign));
    const __m128 r = _mm_add_ps(_mm_mul_ps(s0, _mm_loadu_ps(&a.w)), _mm_mul_ps(s1, _mm_loadu_ps(&b.w)));
    _mm_storeu_ps(&out.w, r);
}

inline void m3dQUAT::Rotate(const m3dV& v, m3dV& out) const
{
    m3dV u = {x, y, z};
    m3dV r = v * (2.0f * w * w - 1.0f) + u * (2.0f * m3dV::Dot(u, v)) + m3dV::Cross(u, v) * (2.0f * w);
    out = r;
}

inline void m3dQUAT::ToMatrix3(m3dMATR& M) const
{
    // The entries are worked out a few at a time in the lanes of one
    // register, each lane through the same operations in the same order as
    // the entry's scalar formula (a - b taken as a + (-b), which is exact), so
    // the matrix is the one the formula gives, bit for bit.
    const float w = this->w, x = this->x, y = this->y, z = this->z;
    const float n = w * w + x * x + y * y + z * z;
    const __m128 s = _mm_set1_ps(n > 0.0f ? 2.0f / n : 0.0f);
    const __m128 q = _mm_loadu_ps(&this->w);   // w x y z
    const __m128 sq = _mm_mul_ps(q, q);
    // d = 1 - s (yy + zz, xx + zz, xx + yy): the diagonal.
    const __m128 d =
        _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(s, _mm_add_ps(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(0, 1, 1, 2)),
                                                               _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(0, 2, 3, 3)))));
    // e = (xy, xz, yz), f = (zw, -yw, xw): g = s (e + f) holds m01, m02, m12
    // and h = s (e - f) holds m10, m20, m21.
    const __m128 e =
        _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 2, 1, 1)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 3, 2)));
    const __m128 f = _mm_xor_ps(
        _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 1, 2, 3)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0))),
        _mm_set_ps(0.0f, 0.0f, -0.0f, 0.0f));
    const __m128 g = _mm_mul_ps(s, _mm_add_ps(e, f));
    const __m128 h = _mm_mul_ps(s, _mm_sub_ps(e, f));
    // Three entries a row; column 3 stays as it was.
    auto& m = M.m;
    _mm_storel_pi(reinterpret_cast<__m64*>(&m[0][0]), _mm_unpacklo_ps(d, g));
    _mm_store_ss(&m[0][2], _mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&m[1][0]), _mm_move_ss(d, h));
    _mm_store_ss(&m[1][2], _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&m[2][0]), _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 2, 2, 1)));
    _mm_store_ss(&m[2][2], _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2)));
}
