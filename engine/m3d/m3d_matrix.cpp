#include "engine/m3d/m3d_matrix.h"

#include <cstddef>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] *= s[r];
    return m3dAbs(sx) < 0.005f || m3dAbs(sy) < 0.005f || m3dAbs(sz) < 0.005f ? 0 : 1;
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
        float inv = len * len < 1e-12f ? 0.0f : 1.0f / len;
        for (int c = 0; c < 3; ++c)
            m[r][c] *= inv;
    }
}

void m3dMATR::Orthonormalize()
{
    m3dV x = {m[0][0], m[0][1], m[0][2]};
    x.NormalizeOrUp();
    m3dV z = m3dV::Cross(x, {m[1][0], m[1][1], m[1][2]});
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
    m3dMATR t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = src.m[c][r];
    out = t;
    return out;
}

m3dMATR& m3dMATR::Mul(const m3dMATR& a, const m3dMATR& b, m3dMATR& out)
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

m3dMATR& m3dMATR::MulInverse(const m3dMATR& a, const m3dMATR& m, m3dMATR& out)
{
    m3dMATR inv;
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

void m3dMATR::GetScaleX(float& sx) const
{
    float sy, sz;
    GetScale(sx, sy, sz);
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

void m3dMATR::GetEulerDeg(float& ax, float& ay, float& az) const
{
    float a = m[0][2];
    if (m3dAbs(1.0f - m3dAbs(a)) > 1e-6f) {
        ay = std::asin(m3dClamp(-1.0f, 1.0f, -a)) * m3dRAD_TO_DEG;
        ax = std::atan2(m[1][2], m[2][2]) * m3dRAD_TO_DEG;
        az = std::atan2(m[0][1], m[0][0]) * m3dRAD_TO_DEG;
    } else {
        ay = -a > 0.0f ? 90.0f : (-a < 0.0f ? -90.0f : 0.0f);
        ax = 0.0f;
        az = -std::atan2(m[1][0], m[1][1]) * m3dRAD_TO_DEG;
    }
}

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

// How far ahead of the record in hand the array loops prefetch.
static constexpr int kPrefetchAhead = 8;

template <bool WithTranslation>
static void TransformArray(const m3dMATR& M, int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride)
{
    const char* in = reinterpret_cast<const char*>(src);
    char* out = reinterpret_cast<char*>(dst);
#if defined(__SSE__)
    const __m128 r0 = _mm_loadu_ps(M.m[0]), r1 = _mm_loadu_ps(M.m[1]), r2 = _mm_loadu_ps(M.m[2]);
    const __m128 r3 = WithTranslation ? _mm_loadu_ps(M.m[3]) : _mm_setzero_ps();
    for (int i = 0; i < count; ++i, in += srcStride, out += dstStride) {
        if (i + kPrefetchAhead < count)
            __builtin_prefetch(in + std::ptrdiff_t(kPrefetchAhead) * srcStride);
        const float* p = reinterpret_cast<const float*>(in);
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), r0), _mm_mul_ps(_mm_set1_ps(p[1]), r1)),
                              _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[2]), r2), r3));
        float* q = reinterpret_cast<float*>(out);
        // Exactly three floats: the record may go on after them.
        _mm_storel_pi(reinterpret_cast<__m64*>(q), v);
        _mm_store_ss(q + 2, _mm_movehl_ps(v, v));
    }
#else
    for (int i = 0; i < count; ++i, in += srcStride, out += dstStride) {
        if (i + kPrefetchAhead < count)
            __builtin_prefetch(in + std::ptrdiff_t(kPrefetchAhead) * srcStride);
        m3dV v;
        std::memcpy(&v, in, sizeof v);
        if (WithTranslation)
            M.TransformPoint(v);
        else
            M.RotateVector(v);
        std::memcpy(out, &v, sizeof v);
    }
#endif
}

const m3dMATR& m3dMATR::TransformPoints(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const
{
    TransformArray<true>(*this, count, src, srcStride, dst, dstStride);
    return *this;
}

const m3dMATR& m3dMATR::TransformVectors(int count, const m3dV* src, int srcStride, m3dV* dst, int dstStride) const
{
    TransformArray<false>(*this, count, src, srcStride, dst, dstStride);
    return *this;
}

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
