// Keyed curves.
//
// m3dSPL is a sorted list of keys, each a time and a fixed number of float
// components, evaluated at any time by its kind's interpolation. Parameter
// curves from scripts, colour and size curves of effects, camera paths and
// animation channels all use it. Outside the key range every kind holds the
// value of the first or last key (no extrapolation).
//
// Key buffer: keys one after another, each {time, components...}; with flag
// bit 2 the times are not stored and key i sits at time i (2i with bit 0).
// Flag bit 1 marks packed (read-only) keys; setters then do nothing.
//
// Kinds present here (kind number, components per key, floats per value):
//   m3dSPL_LINEAR1D  0  1  1   y, interpolated linearly
//   m3dSPL_LINEAR3D  2  3  3   an m3dV, linear per component
//   m3dSPL_QUAT      7  4  4   an m3dQUAT {w, x, y, z}, spherical
//   m3dSPL_COLOR     8  4  4   an m3dCOLOR {r, g, b, a}, linear per component
//
// Key indices are not range-checked: callers keep 0 <= i < GetKeyCount().
// A spline without keys evaluates to zeros.
#pragma once

#include <cstdint>

#include "m3d/m3d_quat.h"
#include "m3d/m3d_vector.h"

class m3dSPL {
public:
    enum : uint8_t {
        FLAG_TIME_STEP_2 = 1,   // implicit key times step by 2
        FLAG_PACKED = 2,        // keys are packed, read-only
        FLAG_NO_TIMES = 4,      // no stored times
    };

    // components = keyBytes / 4 - 1, value count = valueBytes / 4; no keys.
    m3dSPL(int kind, int keyBytes, int valueBytes);
    m3dSPL(const m3dSPL& other);
    m3dSPL& operator=(const m3dSPL&) = delete;
    virtual ~m3dSPL();

    // Writes the value-count floats of the curve at time x; extra is an
    // optional second output that only some kinds fill (callers pass null).
    virtual void Evaluate(float x, float* out, float* extra = nullptr) const = 0;
    // Evaluate; the 3D linear and quaternion kinds give the nearest key's
    // value instead.
    virtual void EvaluateNearest(float x, float* out, float* extra = nullptr) const;
    // out = a + (b - a) t per component; the quaternion kind slerps.
    virtual void Blend(const float* a, const float* b, float t, float* out) const;
    // Distance from point to the curve's polyline; 0 for kinds without one.
    // The segment index, the parameter along it and the closest point are
    // written where the pointers are non-null; when no segment comes within
    // the world range the segment is -1, the other two are left untouched and
    // the result is m3dWORLD_RANGE.
    virtual float ClosestPoint(const m3dV& point, int* segment, float* parameter, m3dV* closest) const;

    int GetKind() const { return kind; }
    int GetFlags() const { return flags; }
    int GetKeyCount() const { return keyCount; }
    int GetComponentCount() const { return components; }
    int GetValueCount() const { return valueCount; }
    int GetDataSize() const { return dataSize; }
    const float* GetData() const { return data; }

    // Copies flags, key count and key bytes (both splines of one kind).
    void Assign(const m3dSPL& other);
    // Exchanges flags, key counts and buffers; kind and sizes stay.
    void Swap(m3dSPL& other);

    // Times: implicit times give i (2i with FLAG_TIME_STEP_2).
    float GetKeyTime(int i) const;
    // Stores t; nothing when times are implicit.
    void SetKeyTime(int i, float t);
    bool HasUniformTimes() const;

    void GetKeyValue(int i, float* out) const;        // value-count floats
    void GetKeyComponents(int i, float* out) const;   // all components
    void GetKey(int i, float* out) const;             // time, components
    void SetKeyValue(int i, const float* v);
    void SetKeyComponents(int i, const float* c);
    // key = {time, components}; the time is ignored when times are implicit.
    void SetKeyRaw(int i, const float* key);

    // Typed key setters: the time and the key's components.
    void SetKey(int i, float t, float y);
    void SetKey(int i, float t, const m3dV& v);
    void SetKey(int i, float t, const m3dQUAT& q);        // w, x, y, z
    void SetKey(int i, float t, const m3dCOLOR& c);       // r, g, b, a

    // Flags 0, n keys of (components + 1) floats; keeps the buffer's leading
    // bytes without re-layout, new bytes uninitialised. Use on fresh splines.
    // A negative n counts as 0.
    void SetKeyCount(int n);
    // SetKeyCount, then zeroes the bytes beyond the old keys.
    void SetKeyCountZeroed(int n);
    // Grows by n keys at index at, moving keys at.. up (the new keys keep
    // stale contents); nothing for n <= 0 or packed keys. at is limited to
    // 0..key count.
    void InsertKeys(int at, int n);
    // Grows by n keys at the end; nothing for n <= 0 or packed keys.
    void AppendKeys(int n);
    // Removes n keys from first; nothing for n <= 0, packed keys, at most
    // one key, or first outside the keys. n is cut at the last key.
    void RemoveKeys(int first, int n);

    // Multiplies the value floats of every key by 1/255.
    void NormalizeColorKeys();

    // i with key i at or before x and key i + 1 after it; -1 when x is
    // before the first key (or on it) or there are fewer than two keys; -2
    // when x is at or after the last key.
    int FindSegment(float x) const;
    // Keys around x as {time, components}: 1 with both written; 0 with only
    // k0 (the first or last key) when x is outside the keys. Without keys k0
    // becomes all zeros and the answer is 0.
    int GetSegmentKeys(float x, float* k0, float* k1) const;

protected:
    int Stride() const { return (flags & FLAG_NO_TIMES) ? components : components + 1; }
    bool TimesImplicit() const { return (flags & (FLAG_PACKED | FLAG_NO_TIMES)) != 0; }
    float* KeyComponents(int i) const;
    void Resize(int bytes);
    // Stores time t (when times are stored) and the first min(n, components)
    // components of key i from c; the rest stay. Nothing when packed.
    void SetKeyFloats(int i, float t, const float* c, int n);

    uint8_t flags = 0;
    uint8_t kind;
    uint8_t valueCount;
    uint8_t components;
    int32_t keyCount = 0;
    int32_t dataSize = 0;
    float* data = nullptr;
};

class m3dSPL_LINEAR1D : public m3dSPL {
public:
    m3dSPL_LINEAR1D() : m3dSPL(0, 8, 4) {}
    void Evaluate(float x, float* out, float* extra = nullptr) const override;
    float Evaluate(float x) const;
};

class m3dSPL_LINEAR3D : public m3dSPL {
public:
    m3dSPL_LINEAR3D() : m3dSPL(2, 16, 12) {}
    void Evaluate(float x, float* out, float* extra = nullptr) const override;
    void EvaluateNearest(float x, float* out, float* extra = nullptr) const override;
    float ClosestPoint(const m3dV& point, int* segment, float* parameter, m3dV* closest) const override;
};

class m3dSPL_QUAT : public m3dSPL {
public:
    m3dSPL_QUAT() : m3dSPL(7, 20, 16) {}
    void Evaluate(float x, float* out, float* extra = nullptr) const override;
    void EvaluateNearest(float x, float* out, float* extra = nullptr) const override;
    void Blend(const float* a, const float* b, float t, float* out) const override;
};

class m3dSPL_COLOR : public m3dSPL {
public:
    m3dSPL_COLOR() : m3dSPL(8, 20, 16) {}
    void Evaluate(float x, float* out, float* extra = nullptr) const override;
};

// y0 + (y1 - y0)(x - t0)/(t1 - t0) over the ordered range, unclamped; the
// average of y0 and y1 when |t1 - t0| < 1e-6.
float m3dLerpRangeAvg(float y0, float y1, float t0, float t1, float x);

// Parses "x;y|x;y|..." into a 1D curve (its keys replaced); a single point
// gains a second at x + 1 so the curve is constant. False, curve unchanged,
// when no point is read.
bool m3dSplineFromText(const char* text, m3dSPL_LINEAR1D& spline);
