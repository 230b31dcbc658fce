#include "engine/m3d/m3d_quat.h"

void m3dQUAT::Normalize()
{
    float len = Length();
    if (len < 1e-6f)
        return;
    float inv = 1.0f / len;
    w *= inv;
    x *= inv;
    y *= inv;
    z *= inv;
}

void m3dQUAT::Invert()
{
    Normalize();
    x = -x;
    y = -y;
    z = -z;
}

m3dQUAT& m3dQUAT::Mul(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out)
{
    m3dQUAT r = {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    out = r;
    return out;
}

void m3dQUAT::Rotate(const m3dV& v, m3dV& out) const
{
    m3dV u = {x, y, z};
    m3dV r = v * (2.0f * w * w - 1.0f) + u * (2.0f * m3dV::Dot(u, v)) + m3dV::Cross(u, v) * (2.0f * w);
    out = r;
}

void m3dQUAT::SetAxisAngleDeg(float degrees, const m3dV& unitAxis)
{
    float half = degrees * m3dDEG_TO_RAD * 0.5f;
    float s = std::sin(half);
    w = std::cos(half);
    x = unitAxis.x * s;
    y = unitAxis.y * s;
    z = unitAxis.z * s;
}

void m3dQUAT::SetFromRotation(const m3dMATR& M)
{
    const auto& m = M.m;
    float t = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (t > 0.0001f) {
        float r = m3dSqrt(t);
        float k = 0.5f / r;
        w = r * 0.5f;
        x = (m[1][2] - m[2][1]) * k;
        y = (m[2][0] - m[0][2]) * k;
        z = (m[0][1] - m[1][0]) * k;
        return;
    }
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    int j = (i + 1) % 3, n = (j + 1) % 3;
    float r = m3dSqrt(m[i][i] - (m[j][j] + m[n][n]) + 1.0f);
    float k = r > 0.0f ? 0.5f / r : 0.0f;
    float q[3];
    q[i] = r * 0.5f;
    q[j] = (m[i][j] + m[j][i]) * k;
    q[n] = (m[i][n] + m[n][i]) * k;
    w = (m[j][n] - m[n][j]) * k;
    x = q[0];
    y = q[1];
    z = q[2];
}

void m3dQUAT::SetFromMatrix(const m3dMATR& M)
{
    float inv[3];
    M.GetInvScale(inv[0], inv[1], inv[2]);
    m3dMATR r = M;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.m[row][c] *= inv[row];
    SetFromRotation(r);
}

void m3dQUAT::ToMatrix3(m3dMATR& M) const
{
    float n = w * w + x * x + y * y + z * z;
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    auto& m = M.m;
    m[0][0] = 1.0f - s * (y * y + z * z);
    m[0][1] = s * (x * y + z * w);
    m[0][2] = s * (x * z - y * w);
    m[1][0] = s * (x * y - z * w);
    m[1][1] = 1.0f - s * (x * x + z * z);
    m[1][2] = s * (y * z + x * w);
    m[2][0] = s * (x * z + y * w);
    m[2][1] = s * (y * z - x * w);
    m[2][2] = 1.0f - s * (x * x + y * y);
}

void m3dQUAT::ToMatrix(m3dMATR& M) const
{
    ToMatrix3(M);
    M.m[0][3] = M.m[1][3] = M.m[2][3] = 0.0f;
    M.m[3][0] = M.m[3][1] = M.m[3][2] = 0.0f;
    M.m[3][3] = 1.0f;
}

void m3dQUAT::Slerp(const m3dQUAT& a, const m3dQUAT& b, float t, m3dQUAT& out)
{
    float bw = b.w, bx = b.x, by = b.y, bz = b.z;
    float dw = a.w - bw, dx = a.x - bx, dy = a.y - by, dz = a.z - bz;
    float sw = a.w + bw, sx = a.x + bx, sy = a.y + by, sz = a.z + bz;
    if (dw * dw + dx * dx + dy * dy + dz * dz > sw * sw + sx * sx + sy * sy + sz * sz) {
        bw = -bw;
        bx = -bx;
        by = -by;
        bz = -bz;
    }
    float k = a.w * bw + a.x * bx + a.y * by + a.z * bz;
    m3dQUAT r;
    if (1.0f + k > 1e-6f) {
        float s0, s1;
        if (1.0f - k > 1e-6f) {
            float theta = std::acos(k);
            float inv = 1.0f / std::sin(theta);
            s0 = std::sin((1.0f - t) * theta) * inv;
            s1 = std::sin(t * theta) * inv;
        } else {
            s0 = 1.0f - t;
            s1 = t;
        }
        r = {s0 * a.w + s1 * bw, s0 * a.x + s1 * bx, s0 * a.y + s1 * by, s0 * a.z + s1 * bz};
    } else {
        // Reached only when the dot product is not a number (the shorter-arc
        // step leaves it non-negative otherwise): turn a through a quarter
        // circle in its own plane.
        float s0 = std::sin((1.0f - t) * 1.5707964f);
        float s1 = std::sin(t * 1.5707964f);
        r.w = a.z;
        r.x = s0 * a.x - s1 * a.y;
        r.y = s0 * a.y + s1 * a.x;
        r.z = s0 * a.z - s1 * a.w;
    }
    out = r;
}
