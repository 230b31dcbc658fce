// Quaternions: the rotation type of the engine.
//
// m3dQUAT is {w, x, y, z}, scalar first. A rotation by angle t about the unit
// axis u is {cos(t/2), sin(t/2) u}; the identity is {1, 0, 0, 0}. The product
// is the Hamilton product: a * b applies b first, then a. Rotating a vector
// by q equals multiplying it (as a row vector) by ToMatrix3(q).
#pragma once

#include "engine/m3d/m3d_matrix.h"

struct m3dQUAT {
    float w, x, y, z;

    void SetIdentity()
    {
        w = 1.0f;
        x = y = z = 0.0f;
    }
    float Length() const { return m3dSqrt(w * w + x * x + y * y + z * z); }

    // Divides by the length unless it is below 1e-6 (then unchanged).
    void Normalize();
    // Normalize, then conjugate (a zero quaternion is only conjugated).
    void Invert();

    // out = a * b; out may be a or b.
    static m3dQUAT& Mul(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out);
    // out = v rotated by this unit quaternion; out may be v.
    void Rotate(const m3dV& v, m3dV& out) const;

    void SetAxisAngleDeg(float degrees, const m3dV& unitAxis);
    // The quaternion of the pure rotation in the 3x3 part of M.
    void SetFromRotation(const m3dMATR& M);
    // As SetFromRotation after dividing the axis rows by their scales
    // (m3dMATR::GetScale's, signed for a mirrored matrix).
    void SetFromMatrix(const m3dMATR& M);

    // Writes the 3x3 rotation part only; a non-unit quaternion still gives a
    // pure rotation.
    void ToMatrix3(m3dMATR& M) const;
    // ToMatrix3, then column 3 = (0, 0, 0, 1) and position zero.
    void ToMatrix(m3dMATR& M) const;

    // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter
    // arc (b is negated when it lies nearer to -a). Quaternions within 1e-6
    // of each other, or of each other's negation, blend linearly. The result
    // is not renormalised. out may be a or b.
    static void Slerp(const m3dQUAT& a, const m3dQUAT& b, float t, m3dQUAT& out);

    // True when every component differs by less than eps (strict).
    static bool IsNear(const m3dQUAT& a, const m3dQUAT& b, float eps)
    {
        return eps > m3dAbs(a.w - b.w) && eps > m3dAbs(a.x - b.x) && eps > m3dAbs(a.y - b.y) && eps > m3dAbs(a.z - b.z);
    }
};
