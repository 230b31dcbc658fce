/*
 * Builds, combines, inverts and takes apart 3x3 matrices for 2D mappings and 4x4 matrices for 3D,
 * and applies the latter to single points and arrays. Vectors are rows placed left of the matrix,
 * so the left factor of a product acts first and the position sits in the last row. The mode
 * argument follows from that: 0 replaces, 1 puts the new operation before the existing matrix, 2
 * after it. Invert supports the inverse products, the condition number and the triangle mapping;
 * GetScale feeds the inverse scale and the unscaled angles.
 */
#include "engine/m3d/m3d_matrix.h"

#include <cstddef>

#include "engine/m3d/m3d_poly.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

m3dMATR3 m3dIdentity3 = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};

// The shared identity is an ordinary writable variable; this restores its values. The answer is
// constantly true.
bool m3dResetIdentity3()
{
    m3dIdentity3.SetIdentity();
    return true;
}

void m3dMATR3::SetIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// Each element depends only on the same element of the inputs, so out may be a or b.
m3dMATR3& m3dMATR3::Add(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = a.m[r][c] + b.m[r][c];
    return out;
}

m3dMATR3& m3dMATR3::Sub(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = a.m[r][c] - b.m[r][c];
    return out;
}

m3dMATR3& m3dMATR3::Mul(const m3dMATR3& a, const m3dMATR3& b, m3dMATR3& out)
{
    // Collected in a temporary because Combine passes the same matrix as operand and result;
    // writing directly would overwrite elements still to be read.
    m3dMATR3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    out = t;
    return out;
}

// Mode 1 makes src act before the current matrix, mode 2 after it. A value other than 0 and 2 is
// treated as 1, unlike in Scale2D and Translate2D, which ignore unknown modes.
void m3dMATR3::Combine(const m3dMATR3& src, int mode)
{
    if (mode == 0)
        *this = src;
    else if (mode == 2)
        Mul(*this, src, *this);
    else
        Mul(src, *this, *this);
}

// Carries (1, 0) to (cos, sin), so 90 degrees takes +u to +v. Mode 0 replaces the whole matrix,
// its translation included.
void m3dMATR3::RotateDeg(float degrees, int mode)
{
    float a = degrees * m3dDEG_TO_RAD;
    float c = m3dCos(a), s = m3dSin(a);
    m3dMATR3 r = {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    Combine(r, mode);
}

// Turns the opposite way to RotateDeg: (1, 0) goes to (cos, -sin). Only the upper 2x2 holds the
// turn; the other elements become zero.
void m3dMATR3::SetRotationDeg(float degrees)
{
    float a = degrees * m3dDEG_TO_RAD;
    float c = m3dCos(a), s = m3dSin(a);
    *this = {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 0.0f}}};
}

// Mode 1 scales the two axis rows and leaves the translation, mode 2 scales the columns and the
// translation with them: with sx = 2, an offset of 10 stays 10 in mode 1 and becomes 20 in mode 2.
// Mode 0 writes just the two diagonal elements and keeps the rest.
void m3dMATR3::Scale2D(float sx, float sy, int mode)
{
    if (mode == 0) {
        m[0][0] = sx;
        m[1][1] = sy;
    } else if (mode == 1) {
        m[0][0] *= sx;
        m[0][1] *= sx;
        m[1][0] *= sy;
        m[1][1] *= sy;
    } else if (mode == 2) {
        for (int r = 0; r < 3; ++r) {
            m[r][0] *= sx;
            m[r][1] *= sy;
        }
    }
}

void m3dMATR3::Translate2D(float x, float y, int mode)
{
    if (mode == 0) {
        m[2][0] = x;
        m[2][1] = y;
    } else if (mode == 1) {
        // The offset is given in the space before the matrix, so it is carried through the axis
        // rows first.
        m[2][0] += x * m[0][0] + y * m[1][0];
        m[2][1] += x * m[0][1] + y * m[1][1];
    } else if (mode == 2) {
        m[2][0] += x;
        m[2][1] += y;
    }
}

float m3dMATR3::Determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Writes only the upper 2x2 of out, and nothing on failure. The limit is absolute, so a uniform
// scale of 0.0005 (determinant 2.5e-7) is already refused. The elements are read before the first
// write, so out may be this matrix.
bool m3dMATR3::Invert2x2(m3dMATR3& out) const
{
    float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (std::fabs(det) < 1e-6f)
        return false;
    float k = 1.0f / det;
    float a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
    out.m[0][0] = d * k;
    out.m[0][1] = -b * k;
    out.m[1][0] = -c * k;
    out.m[1][1] = a * k;
    return true;
}

// Composes the mapping in the order it acts: a0 to the origin, turn from the direction of a to
// that of b, scale by the length ratio, origin to b0. For a from (1,0) to (3,0) and b from (0,0)
// to (4,0) the factor is 2 and the offset -2, so 3 goes to 3 * 2 - 2 = 4.
void m3dMATR3::SetSegmentMapping(const m3dV2& a0, const m3dV2& a1, const m3dV2& b0, const m3dV2& b1)
{
    m3dV2 a = {a1.u - a0.u, a1.v - a0.v};
    m3dV2 b = {b1.u - b0.u, b1.v - b0.v};
    float lenA = m3dSqrt(a.u * a.u + a.v * a.v);
    // A source segment with practically no length has no usable ratio, so the scale stays 1.
    float k = lenA < 1e-6f ? 1.0f : m3dSqrt(b.u * b.u + b.v * b.v) / lenA;
    SetIdentity();
    m[2][0] = -a0.u;
    m[2][1] = -a0.v;
    RotateDeg(m3dSignedAngleXZDeg2D(b, a), 2);
    // Row 2 is scaled too: the offset already there moves a0 to the origin and must grow with the
    // axes, or a0 would miss b0.
    for (int r = 0; r < 3; ++r) {
        m[r][0] *= k;
        m[r][1] *= k;
    }
    m[2][0] += b0.u;
    m[2][1] += b0.v;
}

// Finds the affine mapping that takes the first three points of a to those of b; further points
// are ignored. A source triangle with no area makes the system singular: the answer is false and
// the matrix stays as it was.
bool m3dMATR3::SetTriangleMapping(const m3dPOLY2& a, const m3dPOLY2& b)
{
    if (a.count < 3 || b.count < 3)
        return false;
    const m3dV2* p = a.points;
    // The points stand in the columns as (u, v, 1). The fourth row and column are those of the
    // identity, so the 4x4 inverse contains the 3x3 inverse.
    m3dMATR s = {{{p[0].u, p[1].u, p[2].u, 0.0f},
                  {p[0].v, p[1].v, p[2].v, 0.0f},
                  {1.0f, 1.0f, 1.0f, 0.0f},
                  {0.0f, 0.0f, 0.0f, 1.0f}}};
    m3dMATR inv;
    if (!s.Invert(inv))
        return false;
    const m3dV2* q = b.points;
    float col[2][3];
    for (int c = 0; c < 3; ++c) {
        // Row 0 of col holds the factors of u, v and 1 that give the new u, row 1 those for the
        // new v. They are stored as columns below because points multiply from the left.
        col[0][c] = q[0].u * inv.m[0][c] + q[1].u * inv.m[1][c] + q[2].u * inv.m[2][c];
        col[1][c] = q[0].v * inv.m[0][c] + q[1].v * inv.m[1][c] + q[2].v * inv.m[2][c];
    }
    *this = {{{col[0][0], col[1][0], 0.0f}, {col[0][1], col[1][1], 0.0f}, {col[0][2], col[1][2], 1.0f}}};
    return true;
}

void m3dMATR::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void m3dMATR::SetTranslation(float x, float y, float z)
{
    SetIdentity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
}

void m3dMATR::SetScaling(float sx, float sy, float sz)
{
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
}

// A positive angle turns +y toward +z; SetRotationYDeg turns +z toward +x, and SetRotationZDeg +x
// toward +y.
void m3dMATR::SetRotationXDeg(float a)
{
    float s = std::sin(a * m3dDEG_TO_RAD), c = std::cos(a * m3dDEG_TO_RAD);
    SetIdentity();
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

void m3dMATR::SetRotationYDeg(float a)
{
    float s = std::sin(a * m3dDEG_TO_RAD), c = std::cos(a * m3dDEG_TO_RAD);
    SetIdentity();
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
}

void m3dMATR::SetRotationZDeg(float a)
{
    float s = std::sin(a * m3dDEG_TO_RAD), c = std::cos(a * m3dDEG_TO_RAD);
    SetIdentity();
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

// Equals the product Z * Y * X of the three single rotations, so the turn about z acts first and
// that about x last. SetPosEulerScale uses the reverse order, so the same three angles generally
// give a different matrix there.
void m3dMATR::SetEulerDeg(float ax, float ay, float az)
{
    float cx = std::cos(ax * m3dDEG_TO_RAD), sx = std::sin(ax * m3dDEG_TO_RAD);
    float cy = std::cos(ay * m3dDEG_TO_RAD), sy = std::sin(ay * m3dDEG_TO_RAD);
    float cz = std::cos(az * m3dDEG_TO_RAD), sz = std::sin(az * m3dDEG_TO_RAD);
    SetIdentity();
    m[0][0] = cy * cz;
    m[0][1] = sy * sx * cz + sz * cx;
    m[0][2] = sz * sx - sy * cx * cz;
    m[1][0] = -cy * sz;
    m[1][1] = cz * cx - sy * sx * sz;
    m[1][2] = sy * cx * sz + cz * sx;
    m[2][0] = sy;
    m[2][1] = -cy * sx;
    m[2][2] = cy * cx;
}

// Puts each part in front of what is there, so a point is scaled first, then turned about x, y and
// z, then moved. This is the order GetEulerDeg takes apart. The matrix is complete even when the
// answer is 0, which reports a scale below 0.005 in magnitude on some axis.
int m3dMATR::SetPosEulerScale(float px, float py, float pz, float ax, float ay, float az, float sx, float sy, float sz)
{
    SetTranslation(px, py, pz);
    if (m3dAbs(az) >= 1e-6f)
        RotateZDeg(az, 1);
    if (m3dAbs(ay) >= 1e-6f)
        RotateYDeg(ay, 1);
    if (m3dAbs(ax) >= 1e-6f)
        RotateXDeg(ax, 1);
    const float s[3] = {sx, sy, sz};
    // Scaling the rows makes the scale act before the rotation and leaves the position alone.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] *= s[r];
    return m3dAbs(sx) < 0.005f || m3dAbs(sy) < 0.005f || m3dAbs(sz) < 0.005f ? 0 : 1;
}

// Mode 1 moves along the matrix's own axes, their scale included: with axes of length 2, x = 3
// shifts the position by 6, while mode 2 shifts it by 3.
void m3dMATR::Translate(float x, float y, float z, int mode)
{
    switch (mode) {
    case 0:
        m[3][0] = x;
        m[3][1] = y;
        m[3][2] = z;
        break;
    case 1:
        for (int c = 0; c < 3; ++c)
            m[3][c] += x * m[0][c] + y * m[1][c] + z * m[2][c];
        break;
    case 2:
        m[3][0] += x;
        m[3][1] += y;
        m[3][2] += z;
        break;
    default: break;
    }
}

void m3dMATR::Scale(float sx, float sy, float sz, int mode)
{
    const float s[3] = {sx, sy, sz};
    switch (mode) {
    case 1:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] *= s[r];
        break;
    // Replacing the scale means normalising the axis rows, then scaling the columns as in mode 2.
    // The position in row 3 is multiplied as well.
    case 0: RemoveScale(); [[fallthrough]];
    case 2:
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] *= s[c];
        break;
    default: break;
    }
}

void m3dMATR::RotateXDeg(float a, int mode)
{
    m3dMATR r;
    r.SetRotationXDeg(a);
    Combine(r, mode);
}

void m3dMATR::RotateYDeg(float a, int mode)
{
    m3dMATR r;
    r.SetRotationYDeg(a);
    Combine(r, mode);
}

void m3dMATR::RotateZDeg(float a, int mode)
{
    m3dMATR r;
    r.SetRotationZDeg(a);
    Combine(r, mode);
}

static float RowLength(const float* row) { return m3dSqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

void m3dMATR::RemoveScale()
{
    for (int r = 0; r < 3; ++r) {
        float len = RowLength(m[r]);
        // A row shorter than about 1e-6 has no usable direction and becomes zero instead of being
        // blown up. The factor is never negative, so a mirrored matrix stays mirrored.
        float inv = len * len < 1e-12f ? 0.0f : 1.0f / len;
        for (int c = 0; c < 3; ++c)
            m[r][c] *= inv;
    }
}

// Keeps the direction of row 0, uses row 1 only to find the plane, and rebuilds rows 1 and 2 from
// cross products. The old row 2 is not read, so a mirrored matrix comes out unmirrored. The
// position is kept and the last column reset to 0, 0, 0, 1.
void m3dMATR::Orthonormalize()
{
    m3dV x = {m[0][0], m[0][1], m[0][2]};
    x.NormalizeOrUp();
    m3dV z = m3dV::Cross(x, {m[1][0], m[1][1], m[1][2]});
    // Row 1 parallel to row 0, or zero, gives no cross product; any perpendicular then completes
    // the axes.
    if (!z.Normalize())
        m3dV::Perpendicular(x, z);
    m3dV y = m3dV::Cross(z, x);
    y.NormalizeOrUp();
    const m3dV rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = rows[r].x;
        m[r][1] = rows[r].y;
        m[r][2] = rows[r].z;
        m[r][3] = 0.0f;
    }
    m[3][3] = 1.0f;
}

void m3dMATR::Transpose() { TransposeTo(*this, *this); }

m3dMATR& m3dMATR::TransposeTo(const m3dMATR& src, m3dMATR& out)
{
    // Transpose passes one matrix as source and result, so the elements have to be gathered before
    // they are written.
    m3dMATR t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = src.m[c][r];
    out = t;
    return out;
}

m3dMATR& m3dMATR::MulAliased(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
{
    m3dMATR t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = t;
    return out;
}

m3dMATR& m3dMATR::Add(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][c] + b.m[r][c];
    return out;
}

m3dMATR& m3dMATR::Sub(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][c] - b.m[r][c];
    return out;
}

// The result is also one of the operands here, so Mul has to cope with out being a or b.
void m3dMATR::Combine(const m3dMATR& src, int mode)
{
    if (mode == 0)
        *this = src;
    else if (mode == 2)
        Mul(*this, src, *this);
    else
        Mul(src, *this, *this);
}

#if defined(__SSE__)
// [a[w] a[x] b[y] b[z]].
template <int W, int X, int Y, int Z>
static inline __m128 Pick(__m128 a, __m128 b)
{
    // _MM_SHUFFLE names the highest lane first, hence the reversed arguments. Two lanes can come
    // from a and two from b, no other mix.
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(Z, Y, X, W));
}
#endif

// Computes adjugate over determinant. Answers 0 and leaves out untouched when the determinant is
// below 1e-14 in magnitude, an absolute limit: a uniform scale of 1e-5 gives 1e-15 and counts as
// singular. out may be this matrix, because nothing is stored before all elements have been used.
int m3dMATR::Invert(m3dMATR& out) const
{
#if defined(__SSE__)
    // The cofactors four at a time from the 2x2 minors of rows 0-1 (s0-s5)
    // and rows 2-3 (c0-c5); see the plain form below for the same terms.
    const __m128 r0 = _mm_loadu_ps(m[0]), r1 = _mm_loadu_ps(m[1]), r2 = _mm_loadu_ps(m[2]), r3 = _mm_loadu_ps(m[3]);
    // [s0 s1 s2 s3] and [s4 s5 . .] of rows x and y.
    auto minors = [](__m128 x, __m128 y, __m128& low, __m128& high) {
        low = _mm_sub_ps(_mm_mul_ps(Pick<0, 0, 0, 1>(x, x), Pick<1, 2, 3, 2>(y, y)),
                         _mm_mul_ps(Pick<1, 2, 3, 2>(x, x), Pick<0, 0, 0, 1>(y, y)));
        // Only the two low lanes matter; the upper two repeat them.
        high = _mm_sub_ps(_mm_mul_ps(Pick<1, 2, 1, 2>(x, x), Pick<3, 3, 3, 3>(y, y)),
                          _mm_mul_ps(Pick<3, 3, 3, 3>(x, x), Pick<1, 2, 1, 2>(y, y)));
    };
    __m128 sLow, sHigh, cLow, cHigh;
    minors(r0, r1, sLow, sHigh);
    minors(r2, r3, cLow, cHigh);
    // kN = [cN cN sN sN].
    const __m128 k0 = Pick<0, 0, 0, 0>(cLow, sLow), k1 = Pick<1, 1, 1, 1>(cLow, sLow);
    const __m128 k2 = Pick<2, 2, 2, 2>(cLow, sLow), k3 = Pick<3, 3, 3, 3>(cLow, sLow);
    const __m128 k4 = Pick<0, 0, 0, 0>(cHigh, sHigh), k5 = Pick<1, 1, 1, 1>(cHigh, sHigh);
    // vN = [m[1][N] m[0][N] m[3][N] m[2][N]].
    const __m128 r10 = Pick<0, 0, 0, 0>(r1, r0), r32 = Pick<0, 0, 0, 0>(r3, r2);
    const __m128 r10b = Pick<1, 1, 1, 1>(r1, r0), r32b = Pick<1, 1, 1, 1>(r3, r2);
    const __m128 r10c = Pick<2, 2, 2, 2>(r1, r0), r32c = Pick<2, 2, 2, 2>(r3, r2);
    const __m128 r10d = Pick<3, 3, 3, 3>(r1, r0), r32d = Pick<3, 3, 3, 3>(r3, r2);
    const __m128 v0 = Pick<0, 2, 0, 2>(r10, r32), v1 = Pick<0, 2, 0, 2>(r10b, r32b);
    const __m128 v2 = Pick<0, 2, 0, 2>(r10c, r32c), v3 = Pick<0, 2, 0, 2>(r10d, r32d);
    const __m128 plusMinus = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f), minusPlus = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
    // Each of i0 to i3 is one row of the adjugate. Its first two lanes need the minors of rows 2-3
    // and its last two those of rows 0-1, which is why kN and vN are arranged in halves. The sign
    // vectors supply the chequerboard of cofactor signs.
    const __m128 i0 =
        _mm_mul_ps(plusMinus, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(v1, k5), _mm_mul_ps(v2, k4)), _mm_mul_ps(v3, k3)));
    const __m128 i1 =
        _mm_mul_ps(minusPlus, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(v0, k5), _mm_mul_ps(v2, k2)), _mm_mul_ps(v3, k1)));
    const __m128 i2 =
        _mm_mul_ps(plusMinus, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(v0, k4), _mm_mul_ps(v1, k2)), _mm_mul_ps(v3, k0)));
    const __m128 i3 =
        _mm_mul_ps(minusPlus, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(v0, k3), _mm_mul_ps(v1, k1)), _mm_mul_ps(v2, k0)));
    // Expansion along row 3: its elements times their cofactors (column 3
    // of the adjugate), summed in double.
    const __m128 c01 = _mm_unpackhi_ps(i0, i1), c23 = _mm_unpackhi_ps(i2, i3);
    alignas(16) float cof[4];
    // _mm_movehl_ps takes its low lanes from the second argument, so c01 must come second to keep
    // the cofactors in column order.
    _mm_store_ps(cof, _mm_movehl_ps(c23, c01));   // [i0_3 i1_3 i2_3 i3_3]
    double det =
        double(m[3][0]) * cof[0] + double(m[3][1]) * cof[1] + double(m[3][2]) * cof[2] + double(m[3][3]) * cof[3];
    if (std::fabs(det) < 1e-14)
        return 0;
    const __m128 scale = _mm_set1_ps(float(1.0 / det));
    _mm_storeu_ps(out.m[0], _mm_mul_ps(i0, scale));
    _mm_storeu_ps(out.m[1], _mm_mul_ps(i1, scale));
    _mm_storeu_ps(out.m[2], _mm_mul_ps(i2, scale));
    _mm_storeu_ps(out.m[3], _mm_mul_ps(i3, scale));
    return 1;
#else
    const float(&a)[4][4] = m;
    // 2x2 minors of rows 0-1 and of rows 2-3.
    float s0 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float s1 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
    float s2 = a[0][0] * a[1][3] - a[0][3] * a[1][0];
    float s3 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    float s4 = a[0][1] * a[1][3] - a[0][3] * a[1][1];
    float s5 = a[0][2] * a[1][3] - a[0][3] * a[1][2];
    float c0 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
    float c1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
    float c2 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
    float c3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
    float c4 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
    float c5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
    // Pairs each minor of rows 0-1 with the complementary minor of rows 2-3. The vector form sums
    // a different expansion, so close to the limit the two builds can disagree on whether a matrix
    // is singular.
    double det =
        double(s0) * c5 - double(s1) * c4 + double(s2) * c3 + double(s3) * c2 - double(s4) * c1 + double(s5) * c0;
    if (std::fabs(det) < 1e-14)
        return 0;
    float inv = float(1.0 / det);
    float r[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv,
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv,
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv,
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv,
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv},
    };
    std::memcpy(out.m, r, sizeof r);
    return 1;
#endif
}

m3dMATR& m3dMATR::MulInverse(const m3dMATR& a, const m3dMATR& m, m3dMATR& out)
{
    m3dMATR inv;
    // Invert writes nothing for a singular m, so the identity set here makes the result plain a.
    // InverseMul does the same.
    inv.SetIdentity();
    m.Invert(inv);
    return Mul(a, inv, out);
}

m3dMATR& m3dMATR::InverseMul(const m3dMATR& m, const m3dMATR& a, m3dMATR& out)
{
    m3dMATR inv;
    inv.SetIdentity();
    m.Invert(inv);
    return Mul(inv, a, out);
}

// The determinant of the picked rows and columns in the order given, without a cofactor sign;
// swapping two rows or two columns flips the result.
float m3dMATR::Minor3(int16_t r0, int16_t r1, int16_t r2, int16_t c0, int16_t c1, int16_t c2) const
{
    return m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) -
           m[r0][c1] * (m[r1][c0] * m[r2][c2] - m[r1][c2] * m[r2][c0]) +
           m[r0][c2] * (m[r1][c0] * m[r2][c1] - m[r1][c1] * m[r2][c0]);
}

float m3dMATR::MaxAbsRowSum() const
{
    float best = 0.0f;
    for (int r = 0; r < 3; ++r)
        best = m3dMax(best, m3dAbs(m[r][0]) + m3dAbs(m[r][1]) + m3dAbs(m[r][2]));
    return best;
}

// The largest absolute row sum of the upper 3x3 times that of its inverse. A scale of (1, 1, 100)
// gives 100 * 1 = 100, while an even scale along the axes gives 1. A matrix that cannot be
// inverted answers 2000000.
float m3dMATR::ConditionNumber() const
{
    m3dMATR inv;
    if (!Invert(inv))
        return 2000000.0f;
    return MaxAbsRowSum() * inv.MaxAbsRowSum();
}

float m3dMATR::Determinant3() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Row lengths carry no sign, so when the determinant is not positive (zero and NaN included) one
// axis is reported negative. A scale of (2, -3, 4) without rotation comes back as it is.
void m3dMATR::GetScale(float& sx, float& sy, float& sz) const
{
#if defined(__SSE__)
    // The three row lengths at once: the rows' columns side by side, their
    // squares summed in the plain form's order lane by lane, one square
    // root for the three (the same values as RowLength's).
    __m128 c0 = _mm_loadu_ps(m[0]), c1 = _mm_loadu_ps(m[1]), c2 = _mm_loadu_ps(m[2]), c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    alignas(16) float s[4];
    _mm_store_ps(s, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, c0), _mm_mul_ps(c1, c1)), _mm_mul_ps(c2, c2))));
#else
    float s[3] = {RowLength(m[0]), RowLength(m[1]), RowLength(m[2])};
#endif
    if (!(Determinant3() > 0.0f)) {
        int flip = 0;
        float best = 0.0f;
        for (int r = 0; r < 3; ++r) {
            // The cosine between a row and its own coordinate axis; the row pointing most against
            // its axis is taken as the mirrored one. On a tie the first wins, so a scale of (-1,
            // -1, -1) is reported as (-1, 1, 1). A zero row counts as unturned.
            float along = s[r] > 0.0f ? m[r][r] / s[r] : 1.0f;
            if (r == 0 || along < best) {
                best = along;
                flip = r;
            }
        }
        s[flip] = -s[flip];
    }
    sx = s[0];
    sy = s[1];
    sz = s[2];
}

void m3dMATR::GetScaleX(float& sx) const
{
    float sy, sz;
    GetScale(sx, sy, sz);
}

// Keeps the sign that GetScale gives. A scale below about 1e-6 in magnitude yields 1, so such a
// row is left alone by a caller that multiplies with it, where RemoveScale would zero it.
void m3dMATR::GetInvScale(float& ix, float& iy, float& iz) const
{
    float s[3];
    GetScale(s[0], s[1], s[2]);
    for (float& v : s)
        v = v * v < 1e-12f ? 1.0f : 1.0f / v;
    ix = s[0];
    iy = s[1];
    iz = s[2];
}

// The last column is ignored and there is no division by w, so a projection matrix does not give
// projected points here.
void m3dMATR::TransformPoint(m3dV& p) const
{
    m3dV r = {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
              p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
              p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
    p = r;
}

void m3dMATR::RotateVector(m3dV& v) const
{
    m3dV r = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
              v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
    v = r;
}

// Also true for a mirrored or singular matrix. The comparisons are negated so that NaN counts as
// scaled. Angles between the rows are not tested, so a skewed matrix with unit rows passes as
// unscaled.
bool m3dMATR::IsScaled() const
{
    if (!(Determinant3() > 0.0f))
        return true;
    for (int r = 0; r < 3; ++r)
        if (!(m3dAbs(RowLength(m[r]) - 1.0f) <= 0.0001f))
            return true;
    return false;
}

bool m3dMATR::IsIdentity() const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(m3dAbs(m[r][c] - (r == c ? 1.0f : 0.0f)) < 1e-6f))
                return false;
    return true;
}

// tolAxes covers all four columns of rows 0 to 2, tolPos the whole of row 3. A tolerance of 0 asks
// for equal values, and NaN makes the answer false.
bool m3dMATR::IsEqual(const m3dMATR& other, float tolAxes, float tolPos) const
{
    for (int r = 0; r < 4; ++r) {
        float tol = r < 3 ? tolAxes : tolPos;
        for (int c = 0; c < 4; ++c)
            if (!(m3dAbs(m[r][c] - other.m[r][c]) <= tol))
                return false;
    }
    return true;
}

bool m3dMATR::IsFinite() const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!m3dIsFinite(m[r][c]))
                return false;
    return true;
}

// Expects unit rows and undoes the rotation order x, then y, then z of SetPosEulerScale. There
// m[0][2] is -sin(ay), and the other angles come from element pairs that share the factor cos(ay).
void m3dMATR::GetEulerDeg(float& ax, float& ay, float& az) const
{
    float a = m[0][2];
    if (m3dAbs(1.0f - m3dAbs(a)) > 1e-6f) {
        // Rounding can push the sine slightly beyond 1, where asin would answer NaN.
        ay = std::asin(m3dClamp(-1.0f, 1.0f, -a)) * m3dRAD_TO_DEG;
        ax = std::atan2(m[1][2], m[2][2]) * m3dRAD_TO_DEG;
        az = std::atan2(m[0][1], m[0][0]) * m3dRAD_TO_DEG;
    } else {
        // With y at 90 degrees either way, cos(ay) is zero and the x and z turns share one axis.
        // The whole turn is given to z and x is set to 0.
        ay = -a > 0.0f ? 90.0f : (-a < 0.0f ? -90.0f : 0.0f);
        ax = 0.0f;
        az = -std::atan2(m[1][0], m[1][1]) * m3dRAD_TO_DEG;
    }
}

// Divides the scale out of a copy first, including the sign of a mirrored axis, since scaled rows
// would falsify the sine read from m[0][2].
void m3dMATR::GetEulerDegUnscaled(float& ax, float& ay, float& az) const
{
    float inv[3];
    GetInvScale(inv[0], inv[1], inv[2]);
    m3dMATR u = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            u.m[r][c] *= inv[r];
    u.GetEulerDeg(ax, ay, az);
}

// How far ahead of the records in hand the array loops prefetch.
static constexpr int kPrefetchAhead = 8;
// The same for packed vectors, in bytes.
static constexpr int kPackedAheadBytes = 512;

#if defined(__SSE__)
namespace {

// x, y and z of four points, each register one coordinate of the four.
struct FOUR_POINTS {
    __m128 x, y, z;
};

// The matrix elements each broadcast to a whole register, loaded once per
// array: the writes of the loop could otherwise alias the matrix.
struct BROADCAST_MATRIX {
    __m128 e[4][3];

    // Without translation the last row is loaded as zeros, so Column can add it in both cases.
    BROADCAST_MATRIX(const m3dMATR& M, bool withTranslation)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                e[r][c] = r < 3 || withTranslation ? _mm_set1_ps(M.m[r][c]) : _mm_setzero_ps();
    }

    FOUR_POINTS Transform(const FOUR_POINTS& p) const { return {Column(p, 0), Column(p, 1), Column(p, 2)}; }

    __m128 Column(const FOUR_POINTS& p, int c) const
    {
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, e[0][c]), _mm_mul_ps(p.y, e[1][c])), _mm_mul_ps(p.z, e[2][c])),
            e[3][c]);
    }
};

}   // namespace
#endif

// Shared loop for points and directions; strides are in bytes. Each step loads its input before it
// stores, so the array may be transformed in place with equal start and stride, but ranges that
// overlap with a shift would read results already written.
template <bool WithTranslation>
static void TransformArray(const m3dMATR& M, int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride)
{
    const char* in = reinterpret_cast<const char*>(src);
    char* out = reinterpret_cast<char*>(dst);
    int i = 0;
#if defined(__SSE__)
    const std::ptrdiff_t inStep = std::ptrdiff_t(srcStride), outStep = std::ptrdiff_t(dstStride);
    const BROADCAST_MATRIX bm(M, WithTranslation);
    if (srcStride == int(sizeof(m3dV)) && dstStride == int(sizeof(m3dV))) {
        // Packed vectors: four of them fill three registers, in and out
        // alike, [x0 y0 z0 x1] [y1 z1 x2 y2] [z2 x3 y3 z3]. Each output
        // register is the sum of three input coordinates spread over its
        // lanes times the matching matrix elements (and the position).
        auto lanes = [&M](int row, int c0, int c1, int c2, int c3) {
            return _mm_setr_ps(M.m[row][c0], M.m[row][c1], M.m[row][c2], M.m[row][c3]);
        };
        __m128 k[3][4];   // [output register][matrix row]
        for (int row = 0; row < 4; ++row) {
            // The last four arguments name the matrix column for each lane. Register 0 holds x0 y0
            // z0 x1 and so takes columns 0, 1, 2, 0; the other two continue the cycle.
            k[0][row] = lanes(row, 0, 1, 2, 0);
            k[1][row] = lanes(row, 1, 2, 0, 1);
            k[2][row] = lanes(row, 2, 0, 1, 2);
        }
        auto block = [&k](const char* from, char* to) {
            const float* p = reinterpret_cast<const float*>(from);
            const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
            // One shuffle cannot take three lanes from one register and one from another, so these
            // first bring the same coordinate of two neighbouring points together: a1b0 is y0 y0
            // y1 y1.
            const __m128 a1b0 = Pick<1, 1, 0, 0>(a, b), a2b1 = Pick<2, 2, 1, 1>(a, b);
            const __m128 b2c1 = Pick<2, 2, 1, 1>(b, c), b3c2 = Pick<3, 3, 2, 2>(b, c);
            // Register 0 takes point 0 in three lanes and point 1 in one,
            // register 1 points 1 and 2 in two lanes each, register 2 point 2
            // in one lane and point 3 in three.
            const __m128 in3[3][3] = {
                {Pick<0, 0, 0, 3>(a, a), Pick<0, 0, 0, 2>(a1b0, a1b0), Pick<0, 0, 0, 2>(a2b1, a2b1)},
                {Pick<3, 3, 2, 2>(a, b), Pick<0, 0, 3, 3>(b, b), Pick<1, 1, 0, 0>(b, c)},
                {Pick<0, 2, 2, 2>(b2c1, b2c1), Pick<0, 2, 2, 2>(b3c2, b3c2), Pick<0, 3, 3, 3>(c, c)},
            };
            float* q = reinterpret_cast<float*>(to);
            for (int r = 0; r < 3; ++r) {
                __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(in3[r][0], k[r][0]), _mm_mul_ps(in3[r][1], k[r][1])),
                                      _mm_mul_ps(in3[r][2], k[r][2]));
                if constexpr (WithTranslation)
                    v = _mm_add_ps(v, k[r][3]);
                _mm_storeu_ps(q + 4 * r, v);
            }
        };
        // Eight vectors (96 bytes) per prefetch, kPackedAheadBytes ahead while
        // that stays inside the array; the hardware follows a packed array on
        // its own, so one prefetch per step is enough.
        const int ahead = kPackedAheadBytes / int(sizeof(m3dV)) + 1;
        // 512 bytes are 42 whole vectors and part of another, so ahead is 43 and the prefetched
        // address stays inside the array. Below 51 vectors this loop does not run and the next one
        // does the work.
        for (; i + 8 + ahead <= count; i += 8, in += 96, out += 96) {
            __builtin_prefetch(in + kPackedAheadBytes);
            block(in, out);
            block(in + 48, out + 48);
        }
        for (; i + 4 <= count; i += 4, in += 48, out += 48)
            block(in, out);
    } else {
        // Vectors inside larger records: gathered and scattered a float at a
        // time, exactly 12 bytes each.
        for (; i + 4 <= count; i += 4, in += 4 * inStep, out += 4 * outStep) {
            // The prefetch reaches record i + 11, so at least 12 records must remain from i on.
            if (i + 4 + kPrefetchAhead < count)
                for (int k = 0; k < 4; ++k)
                    __builtin_prefetch(in + (kPrefetchAhead + k) * inStep);
            const float* p0 = reinterpret_cast<const float*>(in);
            const float* p1 = reinterpret_cast<const float*>(in + inStep);
            const float* p2 = reinterpret_cast<const float*>(in + 2 * inStep);
            const float* p3 = reinterpret_cast<const float*>(in + 3 * inStep);
            FOUR_POINTS v = {_mm_setr_ps(p0[0], p1[0], p2[0], p3[0]), _mm_setr_ps(p0[1], p1[1], p2[1], p3[1]),
                             _mm_setr_ps(p0[2], p1[2], p2[2], p3[2])};
            FOUR_POINTS r = bm.Transform(v);
            alignas(16) float x[4], y[4], z[4];
            _mm_store_ps(x, r.x);
            _mm_store_ps(y, r.y);
            _mm_store_ps(z, r.z);
            for (int k = 0; k < 4; ++k) {
                float* q = reinterpret_cast<float*>(out + k * outStep);
                q[0] = x[k];
                q[1] = y[k];
                q[2] = z[k];
            }
        }
    }
#endif
    // The rest one by one (all of them without vector registers).
    for (; i < count; ++i, in += srcStride, out += dstStride) {
        if (i + kPrefetchAhead < count)
            __builtin_prefetch(in + std::ptrdiff_t(kPrefetchAhead) * srcStride);
        m3dV v;
        // Copying through a local lets the vector sit at any address in its record and keeps the
        // input whole when in and out are the same.
        std::memcpy(&v, in, sizeof v);
        if (WithTranslation)
            M.TransformPoint(v);
        else
            M.RotateVector(v);
        std::memcpy(out, &v, sizeof v);
    }
}

// A count of 0 or less does nothing. The matrix itself is returned so that calls can be chained.
const m3dMATR& m3dMATR::TransformPoints(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const
{
    TransformArray<true>(*this, count, src, srcStride, dst, dstStride);
    return *this;
}

// Leaves out the position and does not normalise. Normals are turned by the matrix itself, not its
// inverse transpose, so under uneven scale they no longer stand perpendicular to their surface.
const m3dMATR& m3dMATR::TransformVectors(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const
{
    TransformArray<false>(*this, count, src, srcStride, dst, dstStride);
    return *this;
}

// The three sums are complete before out is assigned, so out may be v. The length changes with the
// scale of M.
m3dV& m3dV::MulDir(const m3dMATR& M, const m3dV& v, m3dV& out)
{
    out = {v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0], v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1],
           v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2]};
    return out;
}

void m3dTransformPair(m3dV* pair, const m3dMATR& M)
{
    M.TransformPoint(pair[0]);
    M.TransformPoint(pair[1]);
}
