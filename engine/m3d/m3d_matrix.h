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

struct m3dPOLY;

struct m3dMATR {
    float m[4][4];

    // Each of these builds the whole matrix: SetTranslation is the
    // identity with the position (x, y, z), the others a pure scaling or
    // rotation with zero position.
    void SetIdentity();
    void SetTranslation(float x, float y, float z);
    void SetScaling(float sx, float sy, float sz);
    void SetRotationXDeg(float a);
    void SetRotationYDeg(float a);
    void SetRotationZDeg(float a);
    // The rotation Rz(az) * Ry(ay) * Rx(ax) (a point turns about z first),
    // zero position.
    void SetEulerDeg(float ax, float ay, float az);
    // Rx(ax) * Ry(ay) * Rz(az) with the axis rows scaled by sx, sy, sz, then
    // the position (px, py, pz): what GetEulerDegUnscaled and GetScale read
    // back. The matrix is built in any case; answers 0 when a scale's
    // magnitude is below 0.005, else 1.
    int SetPosEulerScale(float px, float py, float pz, float ax, float ay, float az, float sx, float sy, float sz);

    // Placements (m3d_matrix_build.cpp). Each overwrites the whole matrix:
    // the axis rows, the position in row 3 and column 3 = (0, 0, 0, 1).
    //
    // Rows x, y, z as given (not normalised). One axis may be null: a null x
    // becomes y x z, a null y z x x, a null z x x y. With more than one null
    // the missing rows are zero.
    void SetAxes(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z);
    // Frames from one direction d (normalised with NormalizeOrUp) and a
    // reference axis: unit y, or unit x when |d . unit y| > 0.5. The
    // reference with its part along d removed and normalised is the second
    // axis. SetDirAsX: x = d, y = that axis, z = x x y. SetDirUp: z = d,
    // y = that axis, x = y x z. BuildBasis: y = d, x = that axis, z = x x y.
    void SetDirAsX(const m3dV& position, const m3dV& dir);
    void SetDirUp(const m3dV& position, const m3dV& dir);
    void BuildBasis(const m3dV& position, const m3dV& dir);
    // y = unit y; z = dir flattened to the ground and normalised (unit x
    // when that fails); x = y x z.
    void SetHeadingDir(const m3dV& position, const m3dV& dir);
    // The placement at position with z = forward, y = up and x = up x
    // forward (SetAxes with a null x): forward and up are expected unit
    // length and perpendicular.
    void SetLookDir(const m3dV& position, const m3dV& forward, const m3dV& up)
    {
        SetAxes(position, nullptr, &up, &forward);
    }
    // out = this matrix's position, y and z rows with x rebuilt as y x z.
    void RebuildXAxisTo(m3dMATR& out) const;

    // View matrices (m3d_matrix_build.cpp): the inverse of the placement
    // of an orthonormal frame, with the axes as columns and row 3 =
    // -(position . axis) per axis; column 3 = (0, 0, 0, 1).
    //
    // The frame SetAxes would place (same rule for one null axis); the
    // transpose form needs the axes orthonormal.
    void SetViewAxes(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z);
    // z = the normalised direction; y = the reference axis made
    // perpendicular to z (unit x when the direction's x and z are both
    // below 1e-6 in magnitude, else unit y); x = y x z.
    void SetViewDirZ(const m3dV& position, const m3dV& dir);
    // The same rule with the direction as y and the reference as z; x = y x z.
    void SetViewDirY(const m3dV& position, const m3dV& dir);
    // x = up x forward, y = up, z = forward; both expected unit length and
    // perpendicular.
    void SetViewDirUp(const m3dV& eye, const m3dV& forward, const m3dV& up);
    // z = normalised target - eye, x = normalised up x z, y = z x x.
    void SetLookAtView(const m3dV& eye, const m3dV& target, const m3dV& up);
    // At p0: x = normalised p1 - p0, y = the triangle's unit normal
    // (m3dTriNormal), z = normalised x x y.
    void SetViewFromTriangle(const m3dV& p0, const m3dV& p1, const m3dV& p2);

    // Projections: left-handed, depth mapped to 0..1, every other element 0.
    // Perspective from the view volume's width and height at the near plane.
    void SetPerspective(float w, float h, float zNear, float zFar);
    // The vertical field of view in radians (the one angle here that is not
    // in degrees) and the aspect width / height.
    void SetPerspectiveFov(float fovRadians, float aspect, float zNear, float zFar);
    void SetPerspectiveOffCenter(float l, float r, float b, float t, float zNear, float zFar);
    void SetOrtho(float w, float h, float zNear, float zFar);
    void SetOrthoOffCenter(float l, float r, float b, float t, float zNear, float zFar);

    // Rotations, angles in degrees. The turn carrying from onto to about
    // their normalised cross product; the identity when they are parallel
    // or opposite (no axis), or either is too short to normalise.
    void SetRotationFromTo(const m3dV& from, const m3dV& to);
    // A turn by degrees about the normalised a x b; the identity when a and
    // b are parallel.
    void SetRotationAboutNormal(const m3dV& a, const m3dV& b, float degrees);
    // SetRotationFromTo turning about pivot: position = pivot - pivot R.
    void SetRotationFromToAround(const m3dV& pivot, const m3dV& from, const m3dV& to);
    // A turn by degrees about the unit axis through pivot.
    void SetRotationAround(const m3dV& pivot, const m3dV& axis, float degrees);

    // The affine matrix carrying triangle a's three points onto b's: each
    // triangle's own plane is mapped in 2D and the normal axis scales by the
    // square root of the area ratio. 0 with the matrix untouched when either
    // triangle is degenerate (fewer than three points, or no normal).
    int SetTriangleMapping(const m3dPOLY& a, const m3dPOLY& b);
    int SetTriangleMappingPoints(const m3dV a[3], const m3dV b[3]);

    // Mode 0: position = (x, y, z); 1: moves along the matrix's own axes;
    // 2: moves along the world axes; other modes change nothing.
    void Translate(float x, float y, float z, int mode);
    void TranslateV(const m3dV& v, int mode) { Translate(v.x, v.y, v.z, mode); }

    // Mode 1: the axis rows times sx, sy, sz (position untouched); mode 2:
    // columns 0-2 of every row, the position included; mode 0: RemoveScale,
    // then as mode 2; other modes change nothing.
    void Scale(float sx, float sy, float sz, int mode);

    // The rotation of SetRotation?Deg combined in with Combine's mode.
    void RotateXDeg(float a, int mode);
    void RotateYDeg(float a, int mode);
    void RotateZDeg(float a, int mode);

    // Divides each axis row by its length (a zero-length row stays zero).
    void RemoveScale();

    // Rebuilds the axis rows as an orthonormal frame: x keeps its direction
    // (a zero row becomes the y axis), z is normal to x and the old y row,
    // y completes the frame. Column 3 becomes (0, 0, 0, 1); the position
    // stays. When the old y row runs along x, z is any unit normal of x.
    void Orthonormalize();

    void Transpose();
    // out = the transpose of src; out may be src.
    static m3dMATR& TransposeTo(const m3dMATR& src, m3dMATR& out);

    // out = a * b over all 16 elements; out may be a or b.
    static m3dMATR& Mul(const m3dMATR& a, const m3dMATR& b, m3dMATR& out);
    // The same product in plain scalar code, element by element.
    static m3dMATR& MulAliased(const m3dMATR& a, const m3dMATR& b, m3dMATR& out);
    // Element-wise sum and difference; out may be a or b.
    static m3dMATR& Add(const m3dMATR& a, const m3dMATR& b, m3dMATR& out);
    static m3dMATR& Sub(const m3dMATR& a, const m3dMATR& b, m3dMATR& out);
    // 0 replace, 1 local (src * this), 2 world (this * src), others as 1;
    // src may be this matrix.
    void Combine(const m3dMATR& src, int mode);

    // The general inverse into out (out may be this matrix). Answers 1, or 0
    // with out untouched when the determinant's magnitude is below 1e-14;
    // the determinant is summed in double precision.
    int Invert(m3dMATR& out) const;
    // out = a * inverse(m) and out = inverse(m) * a, for an invertible m; a
    // singular m counts as the identity. out may be an operand.
    static m3dMATR& MulInverse(const m3dMATR& a, const m3dMATR& m, m3dMATR& out);
    static m3dMATR& InverseMul(const m3dMATR& m, const m3dMATR& a, m3dMATR& out);

    // Determinant of the upper 3x3 block.
    float Determinant3() const;
    bool IsRightHanded() const { return Determinant3() > 0.0f; }
    // Determinant of the 3x3 block of the given rows and columns (0..3).
    float Minor3(int16_t r0, int16_t r1, int16_t r2, int16_t c0, int16_t c1, int16_t c2) const;
    // The determinant of an affine matrix: the upper 3x3 one times m[3][3].
    float Determinant() const { return Minor3(0, 1, 2, 0, 1, 2) * m[3][3]; }
    // The largest |m[i][0]| + |m[i][1]| + |m[i][2]| of the axis rows.
    float MaxAbsRowSum() const;
    // MaxAbsRowSum of the matrix times that of its inverse; 2,000,000 for a
    // matrix Invert refuses.
    float ConditionNumber() const;

    // The lengths of the three axis rows. A mirrored matrix (3x3 determinant
    // not above 0) reports one of them negative: the axis whose row points
    // most against its own world axis (smallest m[i][i] / length), so that
    // dividing the rows by these scales leaves a proper rotation.
    void GetScale(float& sx, float& sy, float& sz) const;
    // GetScale's x value.
    void GetScaleX(float& sx) const;
    // Reciprocals of GetScale's values; a row shorter than 1e-12 gives 1.
    void GetInvScale(float& ix, float& iy, float& iz) const;
    // True for a mirrored or flat matrix (3x3 determinant not above 0) or
    // when an axis row's length differs from 1 by more than 0.0001.
    bool IsScaled() const;
    // Every element within 1e-6 (strictly) of the identity's.
    bool IsIdentity() const;
    // No element of rows 0-2 differs by more than tolAxes and none of row 3
    // by more than tolPos (a difference equal to the tolerance passes).
    bool IsEqual(const m3dMATR& other, float tolAxes, float tolPos) const;
    // No element is a NaN or an infinity.
    bool IsFinite() const;

    // Angles with rotation part = Rx(ax) * Ry(ay) * Rz(az), in degrees, for
    // an unscaled matrix. At a y angle of +-90 degrees x is 0 and the rest
    // of the turn goes to z.
    void GetEulerDeg(float& ax, float& ay, float& az) const;
    // The same on a copy whose axis rows are divided by GetScale's values,
    // so that SetPosEulerScale's angles come back for any scale.
    void GetEulerDegUnscaled(float& ax, float& ay, float& az) const;

    // p = p * M with translation, in place.
    void TransformPoint(m3dV& p) const;
    // v = v * M without translation, in place.
    void RotateVector(m3dV& v) const;
    void TransformPointTo(const m3dV& src, m3dV& dst) const
    {
        dst = src;
        TransformPoint(dst);
    }
    void RotateVectorTo(const m3dV& src, m3dV& dst) const
    {
        dst = src;
        RotateVector(dst);
    }
    // For each of count records: the three floats at src transformed as a
    // point (with translation) into the three floats at dst. Strides are in
    // bytes, so the vectors may sit inside larger records; exactly 12 bytes
    // are read and written per record, and dst may be src.
    const m3dMATR& TransformPoints(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const;
    // The same for directions (no translation).
    const m3dMATR& TransformVectors(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const;
};

static_assert(sizeof(m3dMATR) == 64 && std::is_trivially_copyable_v<m3dMATR> && std::is_aggregate_v<m3dMATR>,
              "m3dMATR is stored bytewise: it must stay 16 plain floats");

// Inline: the product sits in the inner loops of animation and culling.
inline m3dMATR& m3dMATR::Mul(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
{
#if defined(__SSE__)
    const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]), b2 = _mm_loadu_ps(b.m[2]),
                 b3 = _mm_loadu_ps(b.m[3]);
    __m128 r[4];
    for (int i = 0; i < 4; ++i) {
        const __m128 row = _mm_loadu_ps(a.m[i]);
        __m128 x = _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(0, 0, 0, 0)), b0);
        __m128 y = _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(1, 1, 1, 1)), b1);
        __m128 z = _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(2, 2, 2, 2)), b2);
        __m128 w = _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(3, 3, 3, 3)), b3);
        r[i] = _mm_add_ps(_mm_add_ps(x, y), _mm_add_ps(z, w));
    }
    // Both operands are read completely before out is written.
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(out.m[i], r[i]);
    return out;
#else
    return MulAliased(a, b, out);
#endif
}

// A 4x4 matrix of doubles, laid out and used as m3dMATR, for sums that
// single precision cannot carry.
struct m3dMATR_D {
    double m[4][4];

    void SetIdentity();
    // out = the transpose of src; out may be src.
    static m3dMATR_D& TransposeTo(const m3dMATR_D& src, m3dMATR_D& out);
    void Transpose() { TransposeTo(*this, *this); }
    // out = a * b; out may be a or b.
    static m3dMATR_D& Mul(const m3dMATR_D& a, const m3dMATR_D& b, m3dMATR_D& out);
    // The general inverse into out (out may be this matrix): 1, or 0 with
    // out untouched when the determinant's magnitude is below 1e-14.
    int Invert(m3dMATR_D& out) const;
};

static_assert(sizeof(m3dMATR_D) == 128 && std::is_trivially_copyable_v<m3dMATR_D>);

inline void m3dSwapDouble(double& a, double& b)
{
    double t = a;
    a = b;
    b = t;
}

// TransformPoint on two consecutive vectors (both corners of a box record).
void m3dTransformPair(m3dV* pair, const m3dMATR& M);

struct m3dPOLY2;

// As a 2D transform: row 0 is the x axis, row 1 the y axis, row 2 the
// position (first two elements each); a point (x, y) maps to
// (x m[0][0] + y m[1][0] + m[2][0], x m[0][1] + y m[1][1] + m[2][1]).
// Combine modes and angle units as for m3dMATR.
struct m3dMATR3 {
    float m[3][3];

    void SetIdentity();

    // Element-wise over all nine elements; out may be a or b.
    static m3dMATR3& Add(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out);
    static m3dMATR3& Sub(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out);
    // out = a * b; out may be a or b.
    static m3dMATR3& Mul(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out);
    // 0 replace, 1 src * this, 2 this * src, others as 1; src may be this.
    void Combine(const m3dMATR3& src, int mode);

    // Combines [[c, s, 0], [-s, c, 0], [0, 0, 1]] in with the mode.
    void RotateDeg(float degrees, int mode);
    // The 2x2 block [[c, -s], [s, c]] (the opposite turning sense of
    // RotateDeg) with every other element 0, m[2][2] included.
    void SetRotationDeg(float degrees);
    // Mode 0 sets the diagonal's first two elements only; mode 1 scales the
    // x axis by sx and the y axis by sy; mode 2 scales the first column of
    // all rows by sx and the second by sy (the position too). Other modes
    // change nothing.
    void Scale2D(float sx, float sy, int mode);
    // Mode 0 sets the position; mode 1 moves it along the matrix's own axes;
    // mode 2 adds (x, y). Other modes change nothing.
    void Translate2D(float x, float y, int mode);
    void GetPosition2D(m3dV2& out) const { out = {m[2][0], m[2][1]}; }
    // The point (x, y) through the 2D transform.
    m3dV2 TransformPoint2D(const m3dV2& p) const
    {
        return {p.u * m[0][0] + p.v * m[1][0] + m[2][0], p.u * m[0][1] + p.v * m[1][1] + m[2][1]};
    }

    float Determinant() const;
    // The inverse of the upper-left 2x2 block into out's upper-left 2x2
    // block (out's other elements untouched; out may be this). False with
    // out untouched when |determinant| < 1e-6.
    bool Invert2x2(m3dMATR3& out) const;

    // The similarity that carries segment a0-a1 onto b0-b1: turned, scaled
    // by |b1 - b0| / |a1 - a0| (1 for a source shorter than 1e-6) and moved.
    void SetSegmentMapping(const m3dV2& a0, const m3dV2& a1, const m3dV2& b0, const m3dV2& b1);
    // The affine transform that carries the first three corners of a onto
    // those of b. False with the matrix unchanged when a's corners are
    // collinear or either triangle has fewer than three corners.
    bool SetTriangleMapping(const m3dPOLY2& a, const m3dPOLY2& b);
};

// The process-wide 3x3 identity matrix.
extern m3dMATR3 m3dIdentity3;

// Sets the process-wide 3x3 matrix to the identity; the first step of the
// math start-up. Answers true.
bool m3dResetIdentity3();
