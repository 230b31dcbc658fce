// The curved spline kinds (Hermite, Lagrange, Bezier), the factory that makes
// a spline from its kind number, and resampling. The storage and the linear,
// quaternion and colour kinds are in m3d_spline.cpp.
#include "engine/m3d/m3d_spline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The largest key of any kind: a time and the 3D Bezier kind's nine
// components.
constexpr int MAX_KEY_FLOATS = 10;

// 1 + ceil((x1 - x0) / step), the sample count of Resample and SampleBounds,
// or 0 when that is not positive; -1 when the step is not a positive finite
// number, a bound is not finite, or the count does not fit an int.
int64_t SampleCount(float x0, float x1, float step)
{
    if (!(step > 0.0f) || !m3dIsFinite(step) || !m3dIsFinite(x0) || !m3dIsFinite(x1))
        return -1;
    float q = std::ceil((x1 - x0) / step);
    if (q < 0.0f)   // x1 at least a step below x0 (or the quotient is -inf)
        return 0;
    if (!(q < 2147483647.0f))   // also an infinite quotient
        return -1;
    return int64_t(q) + 1;
}

}   // namespace

// ---------------------------------------------------------------------------
// Bezier curve

void m3dBezierCubic(float s, int n, const float* p0, const float* p1, const float* p2, const float* p3, float* point,
                    float* derivative)
{
    if (!(s > 0.0f))   // also a parameter that is not a number
        s = 0.0f;
    else if (s > 1.0f)
        s = 1.0f;
    float c = 1.0f - s;
    float b0 = c * c * c, b1 = 3.0f * c * c * s, b2 = 3.0f * c * s * s, b3 = s * s * s;
    float d0 = -3.0f * c * c, d1 = 3.0f * c * (1.0f - 3.0f * s), d2 = 3.0f * s * (2.0f - 3.0f * s), d3 = 3.0f * s * s;
    for (int j = 0; j < n; ++j) {
        // Both results are formed before either is stored, so an output may
        // be one of the inputs.
        float v = b0 * p0[j] + b1 * p1[j] + b2 * p2[j] + b3 * p3[j];
        float d = d0 * p0[j] + d1 * p1[j] + d2 * p2[j] + d3 * p3[j];
        if (point)
            point[j] = v;
        if (derivative)
            derivative[j] = d;
    }
}

// ---------------------------------------------------------------------------
// Kinds

namespace {

// Keys that cannot be read in place (packed, implicit times, fewer than two
// keys), copied out first; out of line, so that the in-place path needs no
// room for the copies.
[[gnu::noinline]] float HermiteFromCopiedKeys(const m3dSPL& spline, float x)
{
    float k0[4], k1[4];
    if (!spline.GetSegmentKeys(x, k0, k1))
        return k0[1];
    return m3dHermiteSegment(k0, k1, x);
}

}   // namespace

void m3dSPL_HERMIT::EvaluateKind(float x, float* out, float*) const
{
    // Keys are {time, value, incoming tangent, outgoing tangent}.
    if (!EvaluateInPlace<3>(x, out))
        out[0] = HermiteFromCopiedKeys(*this, x);
}

float m3dSPL_HERMIT::Evaluate(float x) const
{
    // This kind's own evaluation, without the other kinds' paths.
    float v;
    m3dSPL_HERMIT::EvaluateKind(x, &v, nullptr);
    return v;
}

// Between the keys, the sum over the keys i of y_i times the product over the
// other keys j of (x - t_j) / (t_i - t_j), in double precision. A key whose
// time lies within 1e-6 of the key before it is left out of the sum and of
// every product: it would divide by (nearly) zero. Keys are sorted by time,
// so the keys that remain are at least 1e-6 apart.
void m3dSPL_LAGRANGE::EvaluateKind(float x, float* out, float*) const
{
    float k0[2], k1[2];
    if (!GetSegmentKeys(x, k0, k1)) {
        out[0] = k0[1];
        return;
    }
    if (m3dAbs(k0[0] - x) < 1e-6f) {
        out[0] = k0[1];
        return;
    }
    if (m3dAbs(k1[0] - x) < 1e-6f) {
        out[0] = k1[1];
        return;
    }
    auto repeats = [this](int i) { return i > 0 && m3dAbs(GetKeyTime(i) - GetKeyTime(i - 1)) < 1e-6f; };
    double sum = 0.0;
    for (int i = 0; i < keyCount; ++i) {
        if (repeats(i))
            continue;
        double ti = GetKeyTime(i);
        float yi;
        GetKeyValue(i, &yi);
        double term = yi;
        for (int j = 0; j < keyCount; ++j) {
            if (j == i || repeats(j))
                continue;
            double tj = GetKeyTime(j);
            term *= (double(x) - tj) / (ti - tj);
        }
        sum += term;
    }
    out[0] = float(sum);
}

float m3dSPL_LAGRANGE::Evaluate(float x) const
{
    // This kind's own evaluation, without the other kinds' paths.
    float v;
    m3dSPL_LAGRANGE::EvaluateKind(x, &v, nullptr);
    return v;
}

void _m3dSPL_BEZIER::EvaluateSegment(int i, float s, float* out, float* derivative) const
{
    int n = valueCount;
    if (keyCount < 2) {
        if (keyCount == 1)
            GetKeyValue(0, out);
        else
            std::memset(out, 0, size_t(n) * sizeof(float));
        if (derivative)
            std::memset(derivative, 0, size_t(n) * sizeof(float));
        return;
    }
    // A key's components: point, incoming handle, outgoing handle.
    float a[MAX_KEY_FLOATS], b[MAX_KEY_FLOATS];
    GetKeyComponents(i, a);
    GetKeyComponents(i + 1, b);
    m3dBezierCubic(s, n, a, a + 2 * n, b + n, b, out, derivative);
}

void m3dSPL_BEZIER2D::EvaluateKind(float x, float* out, float* extra) const
{
    if (keyCount < 2) {
        EvaluateSegment(0, 0.0f, out, extra);
        return;
    }
    int last = keyCount - 1;
    float u = x;
    if (!(u > 0.0f))   // also a time that is not a number
        u = 0.0f;
    else if (u > float(last))
        u = float(last);
    int i = int(std::floor(u));
    float s = u - float(i);
    if (i == last) {   // on the last key: the end of the last segment
        i = last - 1;
        s += 1.0f;
    }
    EvaluateSegment(i, s, out, extra);
}

void m3dSPL_BEZIER3D::EvaluateKind(float x, float* out, float* extra) const
{
    int i = FindSegment(x);
    if (i == -1) {
        EvaluateSegment(0, 0.0f, out, extra);
        return;
    }
    if (i == -2) {
        EvaluateSegment(keyCount - 2, 1.0f, out, extra);
        return;
    }
    float t0 = GetKeyTime(i), t1 = GetKeyTime(i + 1);
    EvaluateSegment(i, (x - t0) / (t1 - t0), out, extra);
}

// ---------------------------------------------------------------------------
// Factory and sampling

m3dSPL* m3dSPL::GiveKeys(m3dSPL* spline, int n)
{
    // The data size is a 32-bit count of bytes.
    if (int64_t(n) * (spline->GetComponentCount() + 1) * int64_t(sizeof(float)) > INT32_MAX) {
        delete spline;
        return nullptr;
    }
    spline->SetKeyCount(n);
    return spline;
}

m3dSPL* m3dSPL::Clone() const
{
    m3dSPL* copy = m3dSplCreate(kind, 0);
    if (copy)
        copy->Assign(*this);
    return copy;
}

m3dSPL* m3dSPL::Resample(float x0, float x1, float step) const
{
    int64_t n = SampleCount(x0, x1, step);
    if (n < 1)
        return nullptr;
    m3dSPL* out = m3dSplCreate(kind, int(n));
    if (!out)
        return nullptr;
    for (int i = 0; i < int(n); ++i) {
        float key[MAX_KEY_FLOATS] = {};
        key[0] = x0 + float(i) * step;
        Evaluate(key[0], key + 1);
        out->SetKeyRaw(i, key);
    }
    return out;
}

void m3dSPL::SampleBounds(float x0, float x1, float step, float* min, float* max) const
{
    for (int j = 0; j < valueCount; ++j) {
        min[j] = m3dWORLD_RANGE;
        max[j] = -m3dWORLD_RANGE;
    }
    int64_t n = SampleCount(x0, x1, step);
    for (int64_t i = 0; i < n; ++i) {
        float v[MAX_KEY_FLOATS];
        Evaluate(x0 + float(i) * step, v);
        for (int j = 0; j < valueCount; ++j) {
            if (v[j] < min[j])
                min[j] = v[j];
            if (v[j] > max[j])
                max[j] = v[j];
        }
    }
}
