// Scaled transforms: position, rotation and per-axis scale.
//
// A point maps to rotation · (point × scale) + position. The form converts
// to and from matrices; a mirrored matrix comes back with one negative
// scale (see m3dMATR::GetScale). The inverse is exact for uniform scales;
// with unequal scales under a rotation no scaled transform is the exact
// inverse, and Invert gives the form's customary approximation.
#pragma once

#include "engine/m3d/m3d_quat.h"

struct m3dSCALED_TRANSFORM {
    m3dV position;
    m3dQUAT rotation;
    m3dV scale;

    // Position zero, rotation identity, scale (1, 1, 1).
    void SetIdentity();
    void SetFromMatrix(const m3dMATR& M);
    void ToMatrix(m3dMATR& M) const;

    // scale' = 1 / scale per axis, rotation' = the inverted rotation,
    // position' = -(rotation' applied to (position × scale')).
    void Invert();

    void TransformPoint(m3dV& p) const { TransformPoint(p, p); }
    void TransformPoint(const m3dV& in, m3dV& out) const;

    // Position, scale and rotation components all within eps (strict).
    static bool IsNear(const m3dSCALED_TRANSFORM& a, const m3dSCALED_TRANSFORM& b, float eps);
};
