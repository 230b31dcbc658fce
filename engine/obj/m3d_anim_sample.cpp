// Transform samples: their algebra and matrices, and the sampling of a
// node's animation channel (objTRACK members) and the channel lookup of a
// template animation.
#include "engine/obj/m3d_anim_sample.h"

#include <cmath>

#include <xmmintrin.h>

#include "engine/m3d/m3d_spline.h"

namespace {

// A scale whose every axis is this close to zero cannot be inverted.
constexpr float kZeroScale = 1e-6f;
// Squared scale length below which a matrix gets the least scale instead.
constexpr float kSmallScaleSq = 1e-12f;
constexpr float kLeastScale = 1e-4f;

// Visibility values strictly between these are in a switch between keys.
constexpr float kVisLow = 1.0f / 640.0f;
constexpr float kVisHigh = 639.0f / 640.0f;

m3dV MulScalePerAxis(const m3dV& a, const m3dV& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The channel's value at t; KIND is the kind of spline a channel mostly
// has, evaluated inline.
template <int KIND>
void EvaluateChannel(const m3dSPL& spline, float t, bool alternative, float* out)
{
    if (alternative)
        spline.EvaluateNearest(t, out);
    else
        spline.EvaluateOfKind<KIND>(t, out);
}

float EvaluateVisibility(const m3dSPL& spline, float t)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    spline.Evaluate(t, v);
    return v[0];
}

void ScaleAxisRows(m3dMATR& m, const m3dV& s)
{
    const float f[3] = {s.x, s.y, s.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= f[r];
}

}   // namespace

m3dXFORM m3dXFORM::Default()
{
    m3dXFORM s;
    s.scale = {1.0f, 1.0f, 1.0f};
    s.flags = m3dXFORM_DEFAULT | m3dXFORM_FULL;
    return s;
}

void m3dXFORM::Combine(const m3dXFORM& other, m3dXFORM& out) const
{
    m3dXFORM r;
    if (Has(m3dXFORM_POS) && other.Has(m3dXFORM_POS))
        r.pos = pos + other.pos;
    else
        r.pos = Has(m3dXFORM_POS) ? pos : other.pos;
    if (Has(m3dXFORM_ROT) && other.Has(m3dXFORM_ROT))
        m3dQUAT::Mul(rot, other.rot, r.rot);
    else
        r.rot = Has(m3dXFORM_ROT) ? rot : other.rot;
    if (Has(m3dXFORM_SCALE) && other.Has(m3dXFORM_SCALE))
        r.scale = MulScalePerAxis(scale, other.scale);
    else
        r.scale = Has(m3dXFORM_SCALE) ? scale : other.scale;
    r.flags = (flags | other.flags) & m3dXFORM_FULL;
    out = r;
}

void m3dXFORM::Invert(m3dXFORM& out) const
{
    m3dXFORM r;
    r.flags = flags & m3dXFORM_FULL;
    if (Has(m3dXFORM_POS))
        r.pos = {-pos.x, -pos.y, -pos.z};
    if (Has(m3dXFORM_ROT)) {
        r.rot = rot;
        r.rot.Invert();
    }
    if (Has(m3dXFORM_SCALE)) {
        if (std::fabs(scale.x) < kZeroScale && std::fabs(scale.y) < kZeroScale && std::fabs(scale.z) < kZeroScale) {
            r.flags &= ~m3dXFORM_SCALE;
        } else {
            // An axis at zero among others that are not has no inverse
            // either; it is left at zero rather than made infinite.
            auto inv = [](float v) { return std::fabs(v) < kZeroScale ? 0.0f : 1.0f / v; };
            r.scale = {inv(scale.x), inv(scale.y), inv(scale.z)};
        }
    }
    out = r;
}

void m3dXFORM::CombineInverse(const m3dXFORM& other, m3dXFORM& out) const
{
    m3dXFORM inverse;
    other.Invert(inverse);
    Combine(inverse, out);
}

void m3dXFORM::AddWeighted(const m3dXFORM& other, float w, m3dXFORM& out) const
{
    m3dXFORM r;
    if (Has(m3dXFORM_POS) && other.Has(m3dXFORM_POS))
        r.pos = pos + other.pos * w;
    else
        r.pos = Has(m3dXFORM_POS) ? pos : other.pos;
    if (Has(m3dXFORM_ROT) && other.Has(m3dXFORM_ROT))
        m3dQUAT::MulScaleAngle(rot, other.rot, w, r.rot);
    else
        r.rot = Has(m3dXFORM_ROT) ? rot : other.rot;
    r.scale = Has(m3dXFORM_SCALE) ? scale : other.scale;
    r.flags = (flags | other.flags) & m3dXFORM_FULL;
    out = r;
}

void m3dXFORM::Blend(const m3dXFORM& other, float t, m3dXFORM& out) const
{
    // Worked out into locals (out may be this or other), then stored field
    // by field: a whole record built on the stack and copied would be read
    // back wider than it was written, which stalls the copy in the blend
    // trees' inner loop.
    m3dV p = Has(m3dXFORM_POS) ? pos : other.pos;
    if (Has(m3dXFORM_POS) && other.Has(m3dXFORM_POS))
        p = pos + (other.pos - pos) * t;
    m3dQUAT q = Has(m3dXFORM_ROT) ? rot : other.rot;
    if (Has(m3dXFORM_ROT) && other.Has(m3dXFORM_ROT))
        m3dQUAT::Slerp(rot, other.rot, t, q);
    m3dV s = Has(m3dXFORM_SCALE) ? scale : other.scale;
    if (Has(m3dXFORM_SCALE) && other.Has(m3dXFORM_SCALE))
        s = scale + (other.scale - scale) * t;
    const uint32_t f = (flags | other.flags) & m3dXFORM_FULL;
    out.weight = 1.0f;
    out.pos = p;
    out.scale = s;
    out.rot = q;
    out.flags = f;
}

void m3dXFORM::ScaleBy(float w)
{
    if (Has(m3dXFORM_POS))
        pos = pos * w;
    if (Has(m3dXFORM_ROT))
        rot.Scale(rot, w);
}

void m3dXFORM::FromMatrix(const m3dMATR& m, uint32_t partFlags)
{
    flags = partFlags;
    if (partFlags & m3dXFORM_SCALE)
        m.GetScale(scale.x, scale.y, scale.z);
    if (partFlags & m3dXFORM_ROT)
        rot.SetFromMatrix(m);
    if (partFlags & m3dXFORM_POS)
        pos = {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void m3dXFORM::ToMatrix(m3dMATR& out) const
{
    if (Has(m3dXFORM_ROT))
        rot.ToMatrix(out);
    else
        out.SetIdentity();
    if (Has(m3dXFORM_SCALE))
        ScaleAxisRows(out, scale.LengthSq() < kSmallScaleSq ? m3dV{kLeastScale, kLeastScale, kLeastScale} : scale);
    if (Has(m3dXFORM_POS)) {
        out.m[3][0] = pos.x;
        out.m[3][1] = pos.y;
        out.m[3][2] = pos.z;
    }
}

void m3dXFORM::BuildMatrix(uint32_t partFlags, const m3dV& pos, const m3dQUAT& rot, const m3dV& scale, m3dMATR& out)
{
    if (partFlags & m3dXFORM_ROT) {
        // Every element written once: the rotation's rows (as
        // m3dQUAT::ToMatrix3 gives them) times their scales (1 without
        // one), the position (added to zero, as a translation of the
        // rotation's matrix) and the fourth column.
        const float w = rot.w, x = rot.x, y = rot.y, z = rot.z;
        const float n = w * w + x * x + y * y + z * z;
        const float k = n > 0.0f ? 2.0f / n : 0.0f;
        const bool scaled = (partFlags & m3dXFORM_SCALE) != 0;
        const float fx = scaled ? scale.x : 1.0f, fy = scaled ? scale.y : 1.0f, fz = scaled ? scale.z : 1.0f;
        const m3dV p = (partFlags & m3dXFORM_POS) ? pos : m3dV{0.0f, 0.0f, 0.0f};
        auto& m = out.m;
        m[0][0] = (1.0f - k * (y * y + z * z)) * fx;
        m[0][1] = k * (x * y + z * w) * fx;
        m[0][2] = k * (x * z - y * w) * fx;
        m[0][3] = 0.0f;
        m[1][0] = k * (x * y - z * w) * fy;
        m[1][1] = (1.0f - k * (x * x + z * z)) * fy;
        m[1][2] = k * (y * z + x * w) * fy;
        m[1][3] = 0.0f;
        m[2][0] = k * (x * z + y * w) * fz;
        m[2][1] = k * (y * z - x * w) * fz;
        m[2][2] = (1.0f - k * (x * x + y * y)) * fz;
        m[2][3] = 0.0f;
        m[3][0] = 0.0f + p.x;
        m[3][1] = 0.0f + p.y;
        m[3][2] = 0.0f + p.z;
        m[3][3] = 1.0f;
        return;
    }
    if (partFlags & m3dXFORM_SCALE)
        out.SetScaling(scale.x, scale.y, scale.z);
    else
        out.SetIdentity();
    if (partFlags & m3dXFORM_POS)
        out.TranslateV(pos, 2);
}

void m3dXFORM::RebuildKeepingScale4(const m3dV* const pos[4], const m3dQUAT* const rot[4], m3dMATR* const out[4],
                                    m3dV scales[4])
{
    // Lanes are the four matrices. The element e of row r of each as ROW(r, e).
    __m128 rows[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 4; ++i)
            rows[r][i] = _mm_loadu_ps(out[i]->m[r]);
        _MM_TRANSPOSE4_PS(rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
    }
    // The axis scales as m3dMATR::GetScale works them out: the row lengths,
    // and for a matrix whose 3x3 determinant is not above 0 (mirrored, flat
    // or not a number) GetScale itself.
    __m128 len[3];
    for (int r = 0; r < 3; ++r)
        len[r] =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[r][0], rows[r][0]), _mm_mul_ps(rows[r][1], rows[r][1])),
                                   _mm_mul_ps(rows[r][2], rows[r][2])));
    const auto& m0 = rows[0];
    const auto& m1 = rows[1];
    const auto& m2 = rows[2];
    const __m128 det =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(m0[0], _mm_sub_ps(_mm_mul_ps(m1[1], m2[2]), _mm_mul_ps(m1[2], m2[1]))),
                              _mm_mul_ps(m0[1], _mm_sub_ps(_mm_mul_ps(m1[0], m2[2]), _mm_mul_ps(m1[2], m2[0])))),
                   _mm_mul_ps(m0[2], _mm_sub_ps(_mm_mul_ps(m1[0], m2[1]), _mm_mul_ps(m1[1], m2[0]))));
    alignas(16) float s[3][4];
    for (int r = 0; r < 3; ++r)
        _mm_store_ps(s[r], len[r]);
    const int proper = _mm_movemask_ps(_mm_cmpgt_ps(det, _mm_setzero_ps()));
    for (int i = 0; i < 4; ++i) {
        if (!(proper & (1 << i)))
            out[i]->GetScale(s[0][i], s[1][i], s[2][i]);
        scales[i] = {s[0][i], s[1][i], s[2][i]};
    }
    const __m128 fx = _mm_load_ps(s[0]), fy = _mm_load_ps(s[1]), fz = _mm_load_ps(s[2]);
    // BuildMatrix's terms, lane by lane in its order.
    __m128 w = _mm_loadu_ps(&rot[0]->w), x = _mm_loadu_ps(&rot[1]->w);
    __m128 y = _mm_loadu_ps(&rot[2]->w), z = _mm_loadu_ps(&rot[3]->w);
    _MM_TRANSPOSE4_PS(w, x, y, z);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 n =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w, w), _mm_mul_ps(x, x)), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 k = _mm_and_ps(_mm_cmpgt_ps(n, zero), _mm_div_ps(_mm_set1_ps(2.0f), n));
    const auto term = [&](__m128 a, __m128 b, __m128 c, __m128 d, bool minus) {
        const __m128 ab = _mm_mul_ps(a, b), cd = _mm_mul_ps(c, d);
        return _mm_mul_ps(k, minus ? _mm_sub_ps(ab, cd) : _mm_add_ps(ab, cd));
    };
    const auto diagonal = [&](__m128 a, __m128 b) {
        return _mm_sub_ps(one, _mm_mul_ps(k, _mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b))));
    };
    __m128 e[4][4];
    e[0][0] = _mm_mul_ps(diagonal(y, z), fx);
    e[0][1] = _mm_mul_ps(term(x, y, z, w, false), fx);
    e[0][2] = _mm_mul_ps(term(x, z, y, w, true), fx);
    e[1][0] = _mm_mul_ps(term(x, y, z, w, true), fy);
    e[1][1] = _mm_mul_ps(diagonal(x, z), fy);
    e[1][2] = _mm_mul_ps(term(y, z, x, w, false), fy);
    e[2][0] = _mm_mul_ps(term(x, z, y, w, false), fz);
    e[2][1] = _mm_mul_ps(term(y, z, x, w, true), fz);
    e[2][2] = _mm_mul_ps(diagonal(x, y), fz);
    for (int r = 0; r < 3; ++r)
        e[r][3] = zero;
    __m128 px = _mm_loadu_ps(&pos[0]->x), py = _mm_loadu_ps(&pos[1]->x);
    __m128 pz = _mm_loadu_ps(&pos[2]->x), p3 = _mm_loadu_ps(&pos[3]->x);
    _MM_TRANSPOSE4_PS(px, py, pz, p3);
    // The position added to zero, as BuildMatrix writes it.
    e[3][0] = _mm_add_ps(zero, px);
    e[3][1] = _mm_add_ps(zero, py);
    e[3][2] = _mm_add_ps(zero, pz);
    e[3][3] = one;
    for (int r = 0; r < 4; ++r) {
        _MM_TRANSPOSE4_PS(e[r][0], e[r][1], e[r][2], e[r][3]);
        for (int i = 0; i < 4; ++i)
            _mm_storeu_ps(out[i]->m[r], e[r][i]);
    }
}

void objTRACK::SamplePosition(float t, bool alternative, m3dV& out) const
{
    if (!posSpline) {
        out = pos;
        return;
    }
    float v[3];
    EvaluateChannel<2>(*posSpline, t, alternative, v);
    out = {v[0], v[1], v[2]};
}

void objTRACK::SampleScale(float t, bool alternative, m3dV& out) const
{
    if (!scaleSpline) {
        out = scale;
        return;
    }
    float v[3];
    EvaluateChannel<2>(*scaleSpline, t, alternative, v);
    out = {v[0], v[1], v[2]};
}

void objTRACK::SampleRotation(float t, bool alternative, m3dQUAT& out) const
{
    if (rotSpline) {
        float v[4];
        EvaluateChannel<7>(*rotSpline, t, alternative, v);
        out = {v[0], v[1], v[2], v[3]};
    } else {
        out = rot;
    }
    out.w = -out.w;
}

float objTRACK::SampleVisibility(float t) const
{
    if (!visSpline)
        return visibility;
    float b = EvaluateVisibility(*visSpline, t);
    if (b > kVisLow && b < kVisHigh) {
        const float key = std::floor(t);
        const float e = EvaluateVisibility(*visSpline, key);
        const float g = EvaluateVisibility(*visSpline, key + 1.0f);
        if (e < 0.005f && g > 0.995f)
            b = 1.0f;
        else if (e > 0.995f && g < 0.005f)
            b = 0.0f;
    }
    return b <= 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
}

void objTRACK::Sample(bool alternative, float t, m3dXFORM& out) const
{
    // The channels straight into out (this runs for every bone of every
    // blend-tree leaf): a spline's value lands in the record's own fields.
    out = m3dXFORM();
    if (flags & objTRACK_POS) {
        if (posSpline)
            EvaluateChannel<2>(*posSpline, t, alternative, &out.pos.x);
        else
            out.pos = pos;
        out.flags |= m3dXFORM_POS;
    }
    if (flags & objTRACK_ROT) {
        if (rotSpline)
            EvaluateChannel<7>(*rotSpline, t, alternative, &out.rot.w);
        else
            out.rot = rot;
        out.rot.w = -out.rot.w;
        out.flags |= m3dXFORM_ROT;
    }
    if (flags & objTRACK_SCALE) {
        SampleScale(t, alternative, out.scale);
        out.flags |= m3dXFORM_SCALE;
    }
    if (flags & objTRACK_VIS) {
        out.weight = SampleVisibility(t);
        out.flags |= m3dXFORM_VIS;
    }
}

void objTRACK::SampleMatrix(float t, bool alternative, m3dMATR& out) const
{
    m3dQUAT q;
    m3dV s;
    m3dV p;
    SampleRotation(t, alternative, q);
    SampleScale(t, alternative, s);
    SamplePosition(t, alternative, p);
    q.ToMatrix(out);
    ScaleAxisRows(out, s);
    out.TranslateV(p, 2);
}

int32_t objTRACK::GetByteSize() const
{
    int32_t bytes = 64;
    for (const m3dSPL* spline : {posSpline, rotSpline, scaleSpline, visSpline})
        bytes += spline ? spline->GetDataSize() : 0;
    return bytes;
}
