#include "engine/m3d/m3d_spline.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/m3d/m3d_segment.h"
#include "engine/os/os_heap.h"

// ---------------------------------------------------------------------------
// Storage

m3dSPL::m3dSPL(const m3dSPL& other)
    : flags(other.flags), kind(other.kind), valueCount(other.valueCount), components(other.components),
      keyCount(other.keyCount), dataSize(other.dataSize), m_guessScale(other.m_guessScale)
{
    if (dataSize > 0) {
        data = static_cast<float*>(dsRealloc(nullptr, size_t(dataSize)));
        std::memcpy(data, other.data, size_t(dataSize));
    } else {
        dataSize = 0;
    }
    if (flags & FLAG_PACKED)
        RefreshReadConstants();
}

m3dSPL::~m3dSPL()
{
    if (!m_borrowed)
        dsFree(data);
}

void m3dSPL::operator delete(m3dSPL* spline, std::destroying_delete_t) noexcept
{
    const bool inPlace = spline->m_inPlace;
    spline->~m3dSPL();
    if (!inPlace)
        ::operator delete(static_cast<void*>(spline));
}

// Sets the buffer to bytes (kept leading contents); 0 or less frees it.
// Borrowed keys are copied into a buffer of the spline's own first. A
// packed spline's chunk table goes with the old buffer: RefreshReadConstants
// builds it again once the keys are in place.
void m3dSPL::Resize(int bytes)
{
    m_chunkTable = nullptr;
    if (m_borrowed) {
        float* own = bytes > 0 ? static_cast<float*>(dsMalloc(size_t(bytes))) : nullptr;
        if (own && dataSize > 0)
            std::memcpy(own, data, size_t(dataSize < bytes ? dataSize : bytes));
        data = own;
        dataSize = bytes > 0 ? bytes : 0;
        m_borrowed = false;
        return;
    }
    if (bytes <= 0) {
        dsFree(data);
        data = nullptr;
        dataSize = 0;
        return;
    }
    data = static_cast<float*>(dsRealloc(data, size_t(bytes)));
    dataSize = bytes;
}

void m3dSPL::TakeKeys(int n, float* keys, bool borrowed)
{
    const int last = n > 1 && keys ? (n - 1) * (components + 1) : 0;
    TakeKeys(n, keys, borrowed, keys ? keys[0] : 0.0f, keys ? keys[last] : 0.0f);
}

void m3dSPL::FreeKeys(float* keys) { dsFree(keys); }

void m3dSPL::Assign(const m3dSPL& other)
{
    if (&other == this)
        return;
    flags = other.flags;
    keyCount = other.keyCount;
    Resize(other.dataSize);
    if (dataSize > 0)
        std::memcpy(data, other.data, size_t(dataSize));
    m_guessScale = other.m_guessScale;
    // The copy's own chunk table, in its own buffer.
    if (flags & FLAG_PACKED)
        RefreshReadConstants();
}

void m3dSPL::Swap(m3dSPL& other)
{
    std::swap(flags, other.flags);
    std::swap(keyCount, other.keyCount);
    std::swap(data, other.data);
    std::swap(dataSize, other.dataSize);
    std::swap(m_guessScale, other.m_guessScale);
    std::swap(m_chunkMultiplier, other.m_chunkMultiplier);
    std::swap(m_chunkTable, other.m_chunkTable);
    std::swap(m_borrowed, other.m_borrowed);
}

// ---------------------------------------------------------------------------
// Keys

float* m3dSPL::KeyComponents(int i) const { return data + ptrdiff_t(i) * Stride() + ((flags & FLAG_NO_TIMES) ? 0 : 1); }

float m3dSPL::GetKeyTime(int i) const
{
    if (TimesImplicit())
        return (flags & FLAG_TIME_STEP_2) ? float(2 * i) : float(i);
    return data[ptrdiff_t(i) * Stride()];
}

void m3dSPL::SetKeyTime(int i, float t)
{
    if (TimesImplicit())
        return;
    data[ptrdiff_t(i) * Stride()] = t;
    if (i == 0 || i == keyCount - 1)
        RefreshReadConstants();
}

void m3dSPL::RefreshReadConstants()
{
    m_guessScale = TimesImplicit() || keyCount < 2 ? 0.0f : m3dSplGuessScale(data, Stride(), keyCount);
    m_chunkMultiplier = 0;
    m_chunkTable = nullptr;
    if (!(flags & FLAG_PACKED) || dataSize <= 0)
        return;
    bool full = false;
    const size_t tableBytes =
        m3dSplChunkTableBytes(kind, reinterpret_cast<const uint8_t*>(data), keyCount, dataSize, full);
    if (tableBytes == 0)
        return;
    // The table past the packed bytes, 16-byte aligned (the engine heap's
    // blocks are), in the same allocation: dataSize stays the packed bytes'.
    const size_t at = (size_t(dataSize) + 15) & ~size_t(15);
    data = static_cast<float*>(dsRealloc(data, at + tableBytes));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
    m3dSplFillChunkTable(kind, bytes, dataSize, reinterpret_cast<float*>(bytes + at), tableBytes);
    m_chunkTable = bytes + at;
    m_chunkMultiplier = full ? m3dSplChunkMultiplierOf(bytes[2], keyCount) : 0u;
}

bool m3dSPL::HasUniformTimes() const
{
    if (TimesImplicit())
        return true;
    float step = (flags & FLAG_TIME_STEP_2) ? 2.0f : 1.0f;
    for (int i = 0; i < keyCount; ++i)
        if (!m3dIsEqual(GetKeyTime(i), float(i) * step))
            return false;
    return true;
}

void m3dSPL::GetKeyValue(int i, float* out) const
{
    if (!(flags & FLAG_PACKED)) {
        std::memcpy(out, KeyComponents(i), size_t(valueCount) * sizeof(float));
    } else if (components == valueCount) {
        m3dSplDecodeKey(*this, i, out);
    } else {
        float scratch[20];
        m3dSplDecodeKey(*this, i, scratch);
        std::memcpy(out, scratch, size_t(valueCount) * sizeof(float));
    }
}

void m3dSPL::GetKeyComponents(int i, float* out) const
{
    if (flags & FLAG_PACKED)
        m3dSplDecodeKey(*this, i, out);
    else
        std::memcpy(out, KeyComponents(i), size_t(components) * sizeof(float));
}

void m3dSPL::GetKey(int i, float* out) const
{
    out[0] = GetKeyTime(i);
    GetKeyComponents(i, out + 1);
}

void m3dSPL::SetKeyValue(int i, const float* v)
{
    if (flags & FLAG_PACKED)
        return;
    std::memcpy(KeyComponents(i), v, size_t(valueCount) * sizeof(float));
}

void m3dSPL::SetKeyComponents(int i, const float* c)
{
    if (flags & FLAG_PACKED)
        return;
    std::memcpy(KeyComponents(i), c, size_t(components) * sizeof(float));
}

void m3dSPL::SetKeyRaw(int i, const float* key)
{
    if (flags & FLAG_PACKED)
        return;
    SetKeyTime(i, key[0]);
    SetKeyComponents(i, key + 1);
}

void m3dSPL::SetKeysRaw(int n, const float* keys)
{
    SetKeyCount(n);
    if (dataSize > 0)
        std::memcpy(data, keys, size_t(dataSize));
    RefreshReadConstants();
}

void m3dSPL::SetKeyFloats(int i, float t, const float* c, int n)
{
    if (flags & FLAG_PACKED)
        return;
    SetKeyTime(i, t);
    if (n > components)
        n = components;
    if (n > 0)
        std::memcpy(KeyComponents(i), c, size_t(n) * sizeof(float));
}

void m3dSPL::SetKey(int i, float t, float y) { SetKeyFloats(i, t, &y, 1); }

void m3dSPL::SetKey(int i, float t, float x, float y)
{
    const float c[2] = {x, y};
    SetKeyFloats(i, t, c, 2);
}

void m3dSPL::SetKey(int i, float t, const m3dV2& p) { SetKey(i, t, p.u, p.v); }

void m3dSPL::SetKey(int i, float t, const m3dV& v) { SetKey(i, t, v.x, v.y, v.z); }

void m3dSPL::SetKey(int i, float t, float a, float b, float c)
{
    const float f[3] = {a, b, c};
    SetKeyFloats(i, t, f, 3);
}

void m3dSPL::SetKey(int i, float t, const m3dQUAT& q)
{
    const float c[4] = {q.w, q.x, q.y, q.z};
    SetKeyFloats(i, t, c, 4);
}

void m3dSPL::SetKey(int i, float t, const m3dCOLOR& col)
{
    const float c[4] = {col.r, col.g, col.b, col.a};
    SetKeyFloats(i, t, c, 4);
}

void m3dSPL::SetKey(int i, float t, const m3dV2& p, const m3dV2& in, const m3dV2& out)
{
    const float c[6] = {p.u, p.v, in.u, in.v, out.u, out.v};
    SetKeyFloats(i, t, c, 6);
}

void m3dSPL::SetKey(int i, float t, const m3dV& p, const m3dV& in, const m3dV& out)
{
    const float c[9] = {p.x, p.y, p.z, in.x, in.y, in.z, out.x, out.y, out.z};
    SetKeyFloats(i, t, c, 9);
}

void m3dSPL::NormalizeColorKeys()
{
    if (flags & FLAG_PACKED)
        return;
    for (int i = 0; i < keyCount; ++i) {
        float* c = KeyComponents(i);
        for (int j = 0; j < valueCount; ++j)
            c[j] *= 0.003921569f;
    }
}

// ---------------------------------------------------------------------------
// Resizing

void m3dSPL::SetKeyCount(int n)
{
    if (n < 0)
        n = 0;
    flags = 0;
    keyCount = n;
    Resize(n * (components + 1) * int(sizeof(float)));
    // The new keys hold nothing yet: their setters work the guess out.
    m_guessScale = 0.0f;
}

void m3dSPL::SetKeyCountZeroed(int n)
{
    int oldBytes = keyCount * Stride() * int(sizeof(float));
    SetKeyCount(n);
    if (dataSize > oldBytes)
        std::memset(reinterpret_cast<char*>(data) + oldBytes, 0, size_t(dataSize - oldBytes));
}

void m3dSPL::InsertKeys(int at, int n)
{
    if (n <= 0 || (flags & FLAG_PACKED))
        return;
    if (at < 0)
        at = 0;
    if (at > keyCount)
        at = keyCount;
    int keyBytes = Stride() * int(sizeof(float));
    Resize((keyCount + n) * keyBytes);
    char* bytes = reinterpret_cast<char*>(data);
    std::memmove(bytes + size_t(at + n) * keyBytes, bytes + size_t(at) * keyBytes, size_t(keyCount - at) * keyBytes);
    const bool endsKept = at > 0 && at < keyCount;
    keyCount += n;
    // New end keys hold nothing yet: their setters work the guess out.
    if (endsKept)
        RefreshReadConstants();
    else
        m_guessScale = 0.0f;
}

void m3dSPL::AppendKeys(int n) { InsertKeys(keyCount, n); }

void m3dSPL::RemoveKeys(int first, int n)
{
    if (n <= 0 || (flags & FLAG_PACKED) || keyCount <= 1 || first < 0 || first >= keyCount)
        return;
    if (n > keyCount - first)
        n = keyCount - first;
    int keyBytes = Stride() * int(sizeof(float));
    char* bytes = reinterpret_cast<char*>(data);
    std::memmove(bytes + size_t(first) * keyBytes, bytes + size_t(first + n) * keyBytes,
                 size_t(keyCount - first - n) * keyBytes);
    keyCount -= n;
    Resize(keyCount * keyBytes);
    RefreshReadConstants();
}

// ---------------------------------------------------------------------------
// Segment search

namespace {

// Copies a key of n floats: short keys by hand, as a copy of a size known
// only at run time costs more than the few floats.
inline void CopyKey(float* to, const float* from, int n)
{
    switch (n) {
    case 5: to[4] = from[4]; [[fallthrough]];
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2:
        to[1] = from[1];
        to[0] = from[0];
        break;
    default: std::memcpy(to, from, size_t(n) * sizeof(float)); break;
    }
}

}   // namespace

int m3dSPL::FindSegment(float x) const
{
    if (keyCount <= 1)
        return -1;
    if (TimesImplicit()) {
        float u = (flags & FLAG_TIME_STEP_2) ? x * 0.5f : x;
        if (!(u >= 1e-6f))   // also a time that is not a number
            return -1;
        if (u >= float(keyCount - 1) - 1e-6f)
            return -2;
        int i = int(std::floor(u));
        return i < keyCount - 2 ? i : keyCount - 2;
    }
    // Explicit times lead each key: search them in place.
    const float* times = data;
    const ptrdiff_t stride = Stride();
    if (x <= times[0])
        return -1;
    if (x >= times[ptrdiff_t(keyCount - 1) * stride])
        return -2;
    return m3dSplExplicitSegment(times, stride, keyCount, x);
}

int m3dSPL::GetSegmentKeys(float x, float* k0, float* k1) const
{
    if (keyCount <= 0) {
        std::memset(k0, 0, size_t(components + 1) * sizeof(float));
        return 0;
    }
    if (!TimesImplicit()) {
        // A plain key is its time and its components, side by side.
        const ptrdiff_t stride = Stride();
        const int n = components + 1;
        const float* times = data;
        const float* lastKey = times + ptrdiff_t(keyCount - 1) * stride;
        if (keyCount == 1 || x <= times[0]) {
            CopyKey(k0, times, n);
            return 0;
        }
        if (x >= lastKey[0]) {
            CopyKey(k0, lastKey, n);
            return 0;
        }
        const float* key =
            m3dSplExplicitSegmentKey(times, stride, keyCount, x, m3dSplGuessScale(times, stride, keyCount));
        CopyKey(k0, key, n);
        CopyKey(k1, key + stride, n);
        return 1;
    }
    if (flags & FLAG_PACKED) {
        // FindSegment's implicit times without its call: key i at i (2i).
        const bool step2 = (flags & FLAG_TIME_STEP_2) != 0;
        const float u = step2 ? x * 0.5f : x;
        if (keyCount == 1 || !(u >= 1e-6f)) {   // also a time that is not a number
            GetKey(0, k0);
            return 0;
        }
        if (u >= float(keyCount - 1) - 1e-6f) {
            GetKey(keyCount - 1, k0);
            return 0;
        }
        // u is positive: the conversion is the floor.
        const int i = int(u) < keyCount - 2 ? int(u) : keyCount - 2;
        k0[0] = step2 ? float(2 * i) : float(i);
        k1[0] = step2 ? float(2 * i + 2) : float(i + 1);
        m3dSplDecodeKeyPair(*this, i, k0 + 1, k1 + 1);
        return 1;
    }
    int i = FindSegment(x);
    if (i == -1) {
        GetKey(0, k0);
        return 0;
    }
    if (i == -2) {
        GetKey(keyCount - 1, k0);
        return 0;
    }
    GetKey(i, k0);
    GetKey(i + 1, k1);
    return 1;
}

// ---------------------------------------------------------------------------
// Base virtual operations

void m3dSPL::EvaluateNearest(float x, float* out, float* extra) const { Evaluate(x, out, extra); }

void m3dSPL::Blend(const float* a, const float* b, float t, float* out) const
{
    for (int j = 0; j < components; ++j)
        out[j] = a[j] + (b[j] - a[j]) * t;
}

float m3dSPL::ClosestPoint(const m3dV&, int*, float*, m3dV*) const { return 0.0f; }

// ---------------------------------------------------------------------------
// Kinds

namespace {

// The largest key of the kinds in this file: a time and four components.
constexpr int MAX_KEY_FLOATS = 5;

// Value of the key nearer to x (the later key on a tie), or of the end key
// outside the key range.
void EvaluateNearestKey(const m3dSPL& spl, float x, float* out)
{
    float k0[MAX_KEY_FLOATS], k1[MAX_KEY_FLOATS];
    const float* key = k0;
    if (spl.GetSegmentKeys(x, k0, k1) && !((k1[0] - x) > (x - k0[0])))
        key = k1;
    std::memcpy(out, key + 1, size_t(spl.GetValueCount()) * sizeof(float));
}

// Keys that cannot be read in place (packed, implicit times, fewer than two
// keys), copied out first: each of n floats between the two keys by
// m3dLerpRangeAvg, or k0's outside. Out of line, so that the in-place path
// needs no room for the copies.
[[gnu::noinline]] void LinearFromCopiedKeys(const m3dSPL& spl, float x, float* out, int n)
{
    float k0[MAX_KEY_FLOATS], k1[MAX_KEY_FLOATS];
    if (!spl.GetSegmentKeys(x, k0, k1)) {
        std::memcpy(out, k0 + 1, size_t(n) * sizeof(float));
        return;
    }
    for (int j = 0; j < n; ++j)
        out[j] = m3dLerpRangeAvg(k0[j + 1], k1[j + 1], k0[0], k1[0], x);
}

m3dQUAT QuatFrom(const float* f) { return {f[0], f[1], f[2], f[3]}; }

void QuatTo(const m3dQUAT& q, float* f)
{
    f[0] = q.w;
    f[1] = q.x;
    f[2] = q.y;
    f[3] = q.z;
}

}   // namespace

m3dSPL_READER::m3dSPL_READER(const m3dSPL& spline) : m_spline(&spline)
{
    const int kind = spline.GetKind();
    int stepStride = 0;
    const float* held = nullptr;
    // Keys read in place (explicit times, at least two keys) of the two
    // kinds read here; SegmentInPlace says whether they are.
    if ((kind != 0 && kind != 3) || (spline.SegmentInPlace(0.0f, held, stepStride) == nullptr && held == nullptr))
        return;
    m_keys = spline.GetData();
    m_keyCount = spline.GetKeyCount();
    m_lastKey = m_keys + ptrdiff_t(m_keyCount - 1) * stepStride;
    m_guessScale = m3dSplGuessScale(m_keys, stepStride, m_keyCount);
    m_path = kind == 0 ? PATH::LINEAR1D : PATH::HERMITE;
}

float m3dLerpRangeAvg(float y0, float y1, float t0, float t1, float x)
{
    if (m3dAbs(t1 - t0) < 1e-6f)
        return (y0 + y1) * 0.5f;
    if (t0 > t1)
        return y1 + (y0 - y1) * (x - t1) / (t0 - t1);
    return y0 + (y1 - y0) * (x - t0) / (t1 - t0);
}

namespace {

// Keys that cannot be read in place (packed, implicit times, fewer than two
// keys), copied out first; out of line, so that the in-place path needs no
// room for the copies.
[[gnu::noinline]] float Linear1DFromCopiedKeys(const m3dSPL& spline, float x)
{
    float k0[2], k1[2];
    if (!spline.GetSegmentKeys(x, k0, k1) || x < k0[0])
        return k0[1];
    if (x > k1[0])
        return k1[1];
    return m3dLerpRange(k0[1], k1[1], k0[0], k1[0], x);
}

}   // namespace

void m3dSPL_LINEAR1D::EvaluateKind(float x, float* out, float*) const
{
    if (!EvaluateInPlace<0>(x, out))
        out[0] = Linear1DFromCopiedKeys(*this, x);
}

float m3dSPL_LINEAR1D::Evaluate(float x) const
{
    // This kind's own evaluation, without the other kinds' paths.
    float v;
    m3dSPL_LINEAR1D::EvaluateKind(x, &v, nullptr);
    return v;
}

void m3dSPL_LINEAR2D::EvaluateKind(float x, float* out, float*) const
{
    if (!EvaluateInPlace<1>(x, out))
        LinearFromCopiedKeys(*this, x, out, 2);
}

void m3dSPL_LINEAR3D::EvaluateKind(float x, float* out, float*) const
{
    if (!EvaluateInPlace<2>(x, out))
        LinearFromCopiedKeys(*this, x, out, 3);
}

void m3dSPL_LINEAR3D::EvaluateNearest(float x, float* out, float*) const { EvaluateNearestKey(*this, x, out); }

// The polyline's segments are visited in a scattered order (stepping by a
// large prime modulo the segment count) so that a near segment tends to be
// found early and tightens the limit for the rest; when the segment count is
// a multiple of that prime the order would repeat one segment, and the
// segments are then visited in sequence instead.
float m3dSPL_LINEAR3D::ClosestPoint(const m3dV& point, int* segment, float* parameter, m3dV* closest) const
{
    constexpr int64_t SCATTER_STEP = 1299709;
    float best = m3dWORLD_RANGE;
    int bestSegment = -1;
    float bestParameter = 0.0f;
    m3dV bestPoint = {0.0f, 0.0f, 0.0f};
    int64_t segments = keyCount - 1;
    if (segments >= 1) {
        int64_t step = (segments % SCATTER_STEP == 0) ? 1 : SCATTER_STEP;
        int64_t c = 0;
        for (int64_t visited = 0; visited < segments; ++visited) {
            c = (c + step) % segments;
            m3dV a, b;
            GetKeyValue(int(c), &a.x);
            GetKeyValue(int(c) + 1, &b.x);
            float d, t;
            m3dV q;
            if (m3dSegClosestPoint(point, a, b, best, &d, &q, &t) && d < best) {
                best = d;
                bestSegment = int(c);
                bestParameter = t;
                bestPoint = q;
            }
        }
    }
    if (segment)
        *segment = bestSegment;
    if (bestSegment >= 0) {
        if (parameter)
            *parameter = bestParameter;
        if (closest)
            *closest = bestPoint;
    }
    return best;
}

namespace {

// Quaternion keys that cannot be read in place, copied out first (out of
// line, as for the linear kinds).
[[gnu::noinline]] void QuatFromCopiedKeys(const m3dSPL& spline, float x, float* out)
{
    float k0[5], k1[5];
    if (!spline.GetSegmentKeys(x, k0, k1)) {
        std::memcpy(out, k0 + 1, 4 * sizeof(float));
        return;
    }
    m3dQUAT r;
    m3dQUAT::Slerp(QuatFrom(k0 + 1), QuatFrom(k1 + 1), (x - k0[0]) / (k1[0] - k0[0]), r);
    QuatTo(r, out);
}

}   // namespace

void m3dSPL_QUAT::EvaluateKind(float x, float* out, float*) const
{
    if (!EvaluateInPlace<7>(x, out))
        QuatFromCopiedKeys(*this, x, out);
}

void m3dSPL_QUAT::EvaluateNearest(float x, float* out, float*) const { EvaluateNearestKey(*this, x, out); }

void m3dSPL_QUAT::Blend(const float* a, const float* b, float t, float* out) const
{
    m3dQUAT r;
    m3dQUAT::Slerp(QuatFrom(a), QuatFrom(b), t, r);
    QuatTo(r, out);
}

void m3dSPL_COLOR::EvaluateKind(float x, float* out, float*) const
{
    if (!EvaluateInPlace<8>(x, out))
        LinearFromCopiedKeys(*this, x, out, 4);
}

// ---------------------------------------------------------------------------
// Text curves

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of [p, end) read as the C library's atof reads a
// decimal number: leading blanks, an optional sign, digits with an optional
// decimal point and exponent; anything after it is ignored, and text that is
// no number gives 0. Hexadecimal, "inf" and "nan" are not numbers here, and
// the decimal point does not depend on the locale. A magnitude beyond the
// float range gives an infinity, one below it zero.
float ParseDecimal(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    const char* start = p;
    int digits = 0;
    int integerDigits = 0;   // integer digits from the first non-zero one
    int fractionZeros = 0;   // zeros after the point before a non-zero digit
    bool seenNonZero = false, seenPoint = false;
    for (; p < end; ++p) {
        if (IsDigit(*p)) {
            ++digits;
            seenNonZero = seenNonZero || *p != '0';
            if (!seenPoint && seenNonZero)
                ++integerDigits;
            else if (seenPoint && !seenNonZero)
                ++fractionZeros;
        } else if (*p == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0.0f;
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        bool expNegative = false;
        if (e < end && (*e == '+' || *e == '-'))
            expNegative = *e++ == '-';
        if (e < end && IsDigit(*e)) {
            for (; e < end && IsDigit(*e); ++e)
                if (exponent < 100000)
                    exponent = exponent * 10 + (*e - '0');
            if (expNegative)
                exponent = -exponent;
            p = e;
        }
    }
    float value = 0.0f;
    std::errc error = std::from_chars(start, p, value, std::chars_format::general).ec;
    if (error == std::errc::result_out_of_range) {
        // Only the decimal magnitude tells overflow from underflow.
        long magnitude = integerDigits > 0 ? integerDigits - 1 + exponent : exponent - fractionZeros - 1;
        value = magnitude > 0 ? HUGE_VALF : 0.0f;
    } else if (error != std::errc()) {
        value = 0.0f;
    }
    return negative ? -value : value;
}

// Calls point(x, y) for each "x;y" piece of the bar-separated text, skipping
// empty pieces and pieces without a ';' after their first character.
template <class F>
void ForEachTextPoint(const char* text, F point)
{
    const char* p = text;
    for (;;) {
        const char* pieceEnd = p;
        while (*pieceEnd && *pieceEnd != '|')
            ++pieceEnd;
        if (pieceEnd > p) {
            const char* semi = p;
            while (semi < pieceEnd && *semi != ';')
                ++semi;
            if (semi < pieceEnd && semi > p)
                point(ParseDecimal(p, semi), ParseDecimal(semi + 1, pieceEnd));
        }
        if (!*pieceEnd)
            return;
        p = pieceEnd + 1;
    }
}

}   // namespace

bool m3dSplineFromText(const char* text, m3dSPL_LINEAR1D& spline)
{
    if (!text)
        return false;
    int count = 0;
    float firstX = 0.0f, firstY = 0.0f;
    ForEachTextPoint(text, [&](float x, float y) {
        if (count == 0) {
            firstX = x;
            firstY = y;
        }
        ++count;
    });
    if (count == 0)
        return false;
    if (count == 1) {
        spline.SetKeyCount(2);
        spline.SetKey(0, firstX, firstY);
        spline.SetKey(1, firstX + 1.0f, firstY);
        return true;
    }
    spline.SetKeyCount(count);
    int i = 0;
    ForEachTextPoint(text, [&](float x, float y) { spline.SetKey(i++, x, y); });
    return true;
}
