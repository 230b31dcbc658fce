// 4x4 and 3x3 single-precision matrices.
//
// m3dMATR holds 16 floats in rows: rows 0-2 are the x, y and z axes of the
// placed frame, row 3 its position. Points are row vectors multiplied from
// the left (p' = p * M), so A * B applies A first, then B. Combine modes:
// 0 replace (dst = src), 1 local (dst = src * dst), 2 world (dst = dst * src);
// any other non-zero mode acts as 1 where a combine is made.
//
// m3dMATR3 is the 3x3 matrix used as a 2D affine transform; one process-wide
// identity of it is kept for the math start-up.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct m3dMATR {
    float m[4][4];

    void SetIdentity();
    void SetTranslation(float x, float y, float z);
    void SetScaling(float sx, float sy, float sz);
    void SetRotationXDeg(float a);
    void SetRotationYDeg(float a);
    void SetRotationZDeg(float a);

    // Mode 0: position = (x, y, z); 1: moves along the matrix's own axes;
    // 2: moves along the world axes; other modes change nothing.
    void Translate(float x, float y, float z, int mode);
    void TranslateV(const m3dV& v, int mode) { Translate(v.x, v.y, v.z, mode); }

    // Mode 1: the axis rows times sx, sy, sz (position untouched); mode 2:
    // columns 0-2 of every row, the position included; mode 0: RemoveScale,
    // then as mode 2; other modes change nothing.
    void Scale(float sx, float sy, float sz, int mode);

    // Divides each axis row by its length (a zero-length row stays zero).
    void RemoveScale();

    // out = a * b over all 16 elements; out may be a or b.
    static m3dMATR& Mul(const m3dMATR& a, const m3dMATR& b, m3dMATR& out);
    void Combine(const m3dMATR& src, int mode);

    // The general inverse into out (out may be this matrix). Answers 1, or 0
    // with out untouched when the determinant's magnitude is below 1e-14;
    // the determinant is summed in double precision.
    int Invert(m3dMATR& out) const;

    // Determinant of the upper 3x3 block.
    float Determinant3() const;
    bool IsRightHanded() const { return Determinant3() > 0.0f; }

    // The lengths of the three axis rows. A mirrored matrix (3x3 determinant
    // not above 0) reports one of them negative: the axis whose row points
    // most against its own world axis (smallest m[i][i] / length), so that
    // dividing the rows by these scales leaves a proper rotation.
    void GetScale(float& sx, float& sy, float& sz) const;
    // Reciprocals of GetScale's values; a row shorter than 1e-12 gives 1.
    void GetInvScale(float& ix, float& iy, float& iz) const;

    // p = p * M with translation, in place.
    void TransformPoint(m3dV& p) const;
    // v = v * M without translation, in place.
    void RotateVector(m3dV& v) const;
    void TransformPointTo(const m3dV& src, m3dV& dst) const
    {
        dst = src;
        TransformPoint(dst);
    }
};

struct m3dMATR3 {
    float m[3][3];

    void SetIdentity();
};

// The process-wide 3x3 identity matrix.
extern m3dMATR3 m3dIdentity3;

// Sets the process-wide 3x3 matrix to the identity; the first step of the
// math start-up. Answers true.
bool m3dResetIdentity3();
