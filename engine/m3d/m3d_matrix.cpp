#include "engine/m3d/m3d_matrix.h"

m3dMATR3 m3dIdentity3 = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};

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
    case 0: RemoveScale(); [[fallthrough]];
    case 2:
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] *= s[c];
        break;
    default: break;
    }
}

static float RowLength(const float* row) { return m3dSqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

void m3dMATR::RemoveScale()
{
    for (int r = 0; r < 3; ++r) {
        float len = RowLength(m[r]);
        float inv = len * len < 1e-12f ? 0.0f : 1.0f / len;
        for (int c = 0; c < 3; ++c)
            m[r][c] *= inv;
    }
}

m3dMATR& m3dMATR::Mul(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
{
    m3dMATR t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = t;
    return out;
}

void m3dMATR::Combine(const m3dMATR& src, int mode)
{
    if (mode == 0)
        *this = src;
    else if (mode == 2)
        Mul(*this, src, *this);
    else
        Mul(src, *this, *this);
}

int m3dMATR::Invert(m3dMATR& out) const
{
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
}

float m3dMATR::Determinant3() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void m3dMATR::GetScale(float& sx, float& sy, float& sz) const
{
    float s[3] = {RowLength(m[0]), RowLength(m[1]), RowLength(m[2])};
    if (!(Determinant3() > 0.0f)) {
        int flip = 0;
        float best = 0.0f;
        for (int r = 0; r < 3; ++r) {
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
