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
// Kinds (kind number, components per key, floats per value); the kind number
// is what m3dSplCreate takes and what files store:
//   m3dSPL_LINEAR1D  0  1  1   y, interpolated linearly
//   m3dSPL_LINEAR2D  1  2  2   x, y, linear per component
//   m3dSPL_LINEAR3D  2  3  3   an m3dV, linear per component
//   m3dSPL_HERMIT    3  3  1   value, incoming and outgoing tangent; cubic
//   m3dSPL_BEZIER2D  4  6  2   point, incoming and outgoing handle (m3dV2s)
//   m3dSPL_BEZIER3D  5  9  3   point, incoming and outgoing handle (m3dVs)
//   m3dSPL_LAGRANGE  6  1  1   y; one polynomial through all keys
//   m3dSPL_QUAT      7  4  4   an m3dQUAT {w, x, y, z}, spherical
//   m3dSPL_COLOR     8  4  4   an m3dCOLOR {r, g, b, a}, linear per component
// Tangents are value units per time unit; handles are absolute positions.
//
// Key indices are not range-checked: callers keep 0 <= i < GetKeyCount().
// A spline without keys evaluates to zeros.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_spline_packed.h"
#include "engine/m3d/m3d_vector.h"

#include <xmmintrin.h>

struct m3dSPL_PACK_PARAMS;
struct m3dSPL_PACK_BUFFER;

class m3dSPL {
public:
    enum : uint8_t {
        FLAG_TIME_STEP_2 = 1,   // implicit key times step by 2
        FLAG_PACKED = 2,        // keys are packed, read-only
        FLAG_NO_TIMES = 4,      // no stored times
    };

    // components = keyBytes / 4 - 1, value count = valueBytes / 4; no keys.
    m3dSPL(int kind_, int keyBytes, int valueBytes)
        : kind(uint8_t(kind_)), valueCount(uint8_t(valueBytes / 4)), components(uint8_t(keyBytes / 4 - 1))
    {
    }
    m3dSPL(const m3dSPL& other);
    m3dSPL& operator=(const m3dSPL&) = delete;
    virtual ~m3dSPL();
    // Deleting a spline runs its destructor and frees it from the engine
    // heap, except a spline made in a caller's storage (m3dSplCreate with a
    // place), whose memory stays the caller's.
    void operator delete(m3dSPL* spline, std::destroying_delete_t) noexcept;
    // delete spline (nothing for null), for an owner whose splines may lie
    // in storage of its own: a spline made there (m3dSplCreate with a
    // place, so one of its kinds, whose destructors free the key buffer
    // alone) that borrows its keys holds nothing to free, and its life ends
    // here inline, with no virtual call; the storage's owner frees the
    // block (a bank's tracks end by the thousand).
    static void Delete(m3dSPL* spline)
    {
        if (spline && !(spline->m_inPlace && spline->m_borrowed))
            delete spline;
    }
    // Whether the spline lies in a caller's storage (m3dSplCreate with a place).
    bool IsInPlace() const { return m_inPlace; }

    // Writes the value-count floats of the curve at time x; extra is an
    // optional second output that only some kinds fill (callers pass null).
    // Inline: the linear 1D and 3D, the Hermite and the quaternion kinds with keys read in
    // place are evaluated here, with their key sizes constant and no call,
    // and so are their packed keys (m3dSplEvaluatePacked); every other
    // spline through its kind's EvaluateKind.
    void Evaluate(float x, float* out, float* extra = nullptr) const;
    // Evaluate, for a caller whose splines are mostly of the kind KIND (0,
    // 2, 3 or 7): that kind's keys read in place are evaluated right here,
    // without the switch or a call; any other spline goes to Evaluate.
    template <int KIND>
    void EvaluateOfKind(float x, float* out) const;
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

    // A new spline of this kind with copies of the flags and keys (engine
    // heap; the caller deletes it); null for an unknown kind.
    m3dSPL* Clone() const;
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
    // SetKeyCount(n), then the n keys {time, components} that lie one after
    // another at keys, in one copy (what SetKeyRaw of each would store).
    void SetKeysRaw(int n, const float* keys);
    // The same without a copy: the n keys at keys become the spline's
    // buffer (flags 0). Not borrowed, keys is a block of the engine heap
    // (dsMalloc) that the spline now owns and frees. Borrowed, keys lies in
    // storage of the caller's that outlives the spline (a bank's block of
    // keys): the spline reads and writes the keys in place and copies them
    // into a buffer of its own before anything changes their size.
    void TakeKeys(int n, float* keys, bool borrowed);
    // The same for keys just copied from bytes the caller still holds (a
    // file's), with the first and last key's times read from there: the
    // spline does not read back keys whose stores may still be under way.
    void TakeKeys(int n, float* keys, bool borrowed, float firstTime, float lastTime)
    {
        // A new spline (a file's) holds nothing to let go.
        if (data)
            Resize(0);
        flags = 0;
        keyCount = n > 0 && keys ? n : 0;
        dataSize = keyCount * (components + 1) * int(sizeof(float));
        data = keyCount > 0 ? keys : nullptr;
        m_borrowed = borrowed && keyCount > 0;
        if (keyCount == 0 && keys && !borrowed)
            FreeKeys(keys);
        // Times are stored (flags 0): m3dSplGuessScale of the keys, from
        // the times given.
        m_guessScale = keyCount < 2 ? 0.0f : float(keyCount - 1) / (lastTime - firstTime);
    }

    // Typed key setters: the time and the key's components. A form wider
    // than the spline's key writes only the components that fit.
    void SetKey(int i, float t, float y);
    void SetKey(int i, float t, float x, float y);
    void SetKey(int i, float t, const m3dV2& p);
    void SetKey(int i, float t, const m3dV& v);
    // Three components: x, y, z of a 3D key, or the value, incoming tangent
    // and outgoing tangent of a Hermite key.
    void SetKey(int i, float t, float a, float b, float c);
    void SetKey(int i, float t, const m3dQUAT& q);    // w, x, y, z
    void SetKey(int i, float t, const m3dCOLOR& c);   // r, g, b, a
    // Bezier keys: the point, then the incoming and outgoing handle.
    void SetKey(int i, float t, const m3dV2& p, const m3dV2& in, const m3dV2& out);
    void SetKey(int i, float t, const m3dV& p, const m3dV& in, const m3dV& out);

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
    // The same read in place, for keys stored with their times and not
    // packed: the first key {time, components} of x's segment, its next one
    // `stride` floats on; or null with held the key x is held at outside the
    // keys. Null with held null for other keys (GetSegmentKeys serves them)
    // and for fewer than two keys.
    const float* SegmentInPlace(float x, const float*& held, int& stride) const;

    // A new spline of this kind (caller deletes) with one key every step
    // from x0: 1 + ceil((x1 - x0) / step) keys at times x0 + i * step, each
    // holding this spline's value there; the key's other components
    // (tangents, handles) are zero. Null for an unknown kind, a step that is
    // not a positive finite number, bounds that are not finite, x1 at or
    // below x0 - step (no key), or more keys than a spline holds.
    m3dSPL* Resample(float x0, float x1, float step) const;
    // Per value float, the least and greatest value at the times x0 + i * step
    // for the 1 + ceil((x1 - x0) / step) samples of Resample. Without a
    // sample (arguments Resample refuses) min stays m3dWORLD_RANGE and max
    // -m3dWORLD_RANGE.
    void SampleBounds(float x0, float x1, float step, float* min, float* max) const;

    // --- samplers (m3d_spline_samplers.cpp) ----------------------------------------
    // Weighted key sets and triangle sets keep their keys here: each key's
    // time is a cumulative weight 0..1, and a triangle set's key holds three
    // corners (nine value floats). Draws use the process-wide generator.

    // Key time i + 1 = w: the weight of the segment that ends at key i + 1.
    void SetWeight(int i, float w) { SetKeyTime(i + 1, w); }
    // Turns the stored times of keys 1..n-1 (the segments' weights) into a
    // cumulative distribution: key 0 at 0, key n - 1 at 1, each key at the
    // sum of the weights up to it over the total. When the weights sum to
    // zero or less (or not to a finite number) the keys are spread evenly.
    void MakeCumulative();
    // One step of the process-wide generator gives u; the segment that holds
    // u (0 before the first key, key count - 2 at or past the last; 0 with
    // fewer than two keys). Written to index when it is non-null.
    int PickWeighted(int* index = nullptr) const;
    // Stores the corners as the value of key i (a triangle set's key).
    void SetTriangleKey(int i, const m3dV& a, const m3dV& b, const m3dV& c);
    // Key time i + 1 = the area of the triangle of key i, for i = 0..n-2,
    // then MakeCumulative: each triangle is drawn in proportion to its area.
    void BuildAreaWeights();
    // A triangle picked by area (PickWeighted), then a point uniform over it
    // (two more steps).
    void RandomPointOnTriangles(int& index, m3dV& point) const;
    // Key i as stored: {time, components} (components only without times).
    // A time written through it is seen by every evaluation; the segment
    // search's first guess (worked out from the end times by the setters)
    // stays as it was until a setter runs, which costs sorted keys a few
    // more steps of the search and never changes their segment.
    float* KeyAddress(int i) { return data + ptrdiff_t(i) * Stride(); }
    const float* KeyAddress(int i) const { return data + ptrdiff_t(i) * Stride(); }
    void SetKeyValueRaw(int i, const float* v) { SetKeyValue(i, v); }

    // --- packed keys (m3d_spline_pack.cpp) -----------------------------------------
    // Per component, over keys first .. first + count - 1: the least value
    // and the spread (greatest - least); min starts at m3dWORLD_RANGE and the
    // greatest at -m3dWORLD_RANGE. Packed keys are decoded.
    void KeyRangeBounds(int first, int count, float* min, float* range) const;
    // Appends the packed form with c keys per chunk (1..255) to buffer;
    // false, buffer unchanged, when the keys cannot be packed (no keys, a
    // packed spline, c out of range, or chunk data beyond 16 MB).
    bool Pack(int c, m3dSPL_PACK_BUFFER& buffer, const m3dSPL_PACK_PARAMS& params) const;
    // Simplifies and packs an animation channel in place: collapses a
    // constant channel, makes the times uniform, optionally halves the rate,
    // packs in chunks when that makes the keys smaller and drops stored
    // times. Nothing for fewer than two keys or packed keys.
    void PackSpline(const m3dSPL_PACK_PARAMS& params);
    // True when there is at most one key or every component of every key
    // lies within threshold of key 0; the spline then holds key 0 alone at
    // time 0 with flags 0. Packed keys are not collapsed (false).
    bool CollapseIfConstant(float threshold);
    // Keeps key 0, each key that differs from the last kept key by at least
    // threshold in some component, and the last key. Nothing for fewer than
    // three keys or packed keys.
    void ReduceKeys(float threshold);
    // Makes this spline a packed one holding a copy of the buffer (native
    // byte order) for keyCount keys; flags gives the time step (bit 0), bit
    // 1 is set. False, spline unchanged, when the buffer's layout does not
    // fit the key count and this kind's components (m3dSplPackedLayoutValid).
    bool SetPackedKeys(int flags, int keyCount, const void* bytes, int size);
    // Whether an animation channel must be resampled to cover frames
    // minimum..maximum with whole-frame keys: false for no spline; true with
    // fewer than two keys, a first key after the minimum, a last key before
    // the maximum, or key times that are not uniform (HasUniformTimes).
    static bool NeedsResample(const m3dSPL* spline, float minimum, float maximum);
    // Reverses the byte order of the key buffer: every 32-bit word of
    // unpacked keys; the mask, ranges, chunk words and 16-bit chunk fields of
    // packed keys (their chunk words read in native order, so it converts a
    // buffer about to be written in the other order).
    void SwapByteOrder();

protected:
    static void FreeKeys(float* keys);
    int Stride() const { return (flags & FLAG_NO_TIMES) ? components : components + 1; }
    bool TimesImplicit() const { return (flags & (FLAG_PACKED | FLAG_NO_TIMES)) != 0; }
    float* KeyComponents(int i) const;
    void Resize(int bytes);
    // Stores time t (when times are stored) and the first min(n, components)
    // components of key i from c; the rest stay. Nothing when packed.
    void SetKeyFloats(int i, float t, const float* c, int n);
    // Works out again what the evaluation keeps of the keys, after every
    // change of them: m_guessScale from the end times (0 when the keys are
    // not read in place or fewer than two), and for packed keys
    // m_chunkMultiplier from their chunk size and count and the chunk table
    // (the buffer grows past dataSize to hold it).
    void RefreshReadConstants();
    // The key with x's segment, read in place for keys `stride` floats
    // apart; SegmentInPlace with the stride given (a kind passes its
    // constant key size, components + 1, so that the index arithmetic
    // folds), only for what SegmentInPlace would read in place.
    const float* SegmentInPlaceStride(float x, const float*& held, int stride) const;
    // The kind's evaluation, for what Evaluate does not read itself (and
    // correct for any x and keys).
    virtual void EvaluateKind(float x, float* out, float* extra) const = 0;
    // The evaluation of keys read in place for the kind KIND (0 linear 1D,
    // 1 linear 2D, 2 linear 3D, 3 Hermite, 7 quaternion, 8 colour): true with out written
    // when the keys are read in place, x is held at an end key or the keys
    // are packed (m3dSplEvaluatePacked); false, nothing written, for keys
    // that GetSegmentKeys serves.
    template <int KIND>
    bool EvaluateInPlace(float x, float* out) const;

    uint8_t flags = 0;
    uint8_t kind;
    uint8_t valueCount;
    uint8_t components;
    int32_t keyCount = 0;
    int32_t dataSize = 0;
    // m3dSplGuessScale of the keys read in place, kept by the setters so
    // that an evaluation does not divide for it. Only the search's first
    // guess: with a stale one (a time changed through KeyAddress) sorted
    // keys give the same segment after a few more steps.
    float m_guessScale = 0.0f;
    float* data = nullptr;
    bool m_borrowed = false;   // data lies in a caller's storage (TakeKeys): not freed
    bool m_inPlace = false;    // the object lies in a caller's storage: delete leaves its memory
    // m3dSplChunkMultiplierOf the packed keys' chunk size and count (0 when
    // the chunk table holds chunk 0's entry alone), worked out again by
    // RefreshReadConstants with the keys; read only with FLAG_PACKED.
    uint32_t m_chunkMultiplier = 0;
    // Packed keys' chunk table (m3dSplFillChunkTable), in data's allocation
    // past the packed bytes: built again by RefreshReadConstants after every
    // change of the keys (and by copies), swapped with data; null for other
    // keys and for kinds the inline read does not serve.
    const uint8_t* m_chunkTable = nullptr;

    // m3dSplCreate's part for n > 0 keys: the spline with them, or null
    // (the spline deleted) when they would not fit the data size.
    static m3dSPL* GiveKeys(m3dSPL* spline, int n);
    friend m3dSPL* m3dSplCreate(int kind, int n, void* place);
};

class m3dSPL_LINEAR1D : public m3dSPL {
public:
    m3dSPL_LINEAR1D() : m3dSPL(0, 8, 4) {}
    using m3dSPL::Evaluate;
    float Evaluate(float x) const;

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

class m3dSPL_LINEAR3D : public m3dSPL {
public:
    m3dSPL_LINEAR3D() : m3dSPL(2, 16, 12) {}
    void EvaluateNearest(float x, float* out, float* extra = nullptr) const override;
    float ClosestPoint(const m3dV& point, int* segment, float* parameter, m3dV* closest) const override;

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

class m3dSPL_LINEAR2D : public m3dSPL {
public:
    m3dSPL_LINEAR2D() : m3dSPL(1, 12, 8) {}

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

// Cubic Hermite segments: each key carries its value and the slopes of the
// curve arriving at it and leaving it, so a key may have a corner.
class m3dSPL_HERMIT : public m3dSPL {
public:
    m3dSPL_HERMIT() : m3dSPL(3, 16, 4) {}
    using m3dSPL::Evaluate;
    float Evaluate(float x) const;

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

// The Bezier kinds: a key is {point, incoming handle, outgoing handle} of
// value-count floats each; segment i is the cubic from key i's point through
// its outgoing handle and key i + 1's incoming handle to key i + 1's point.
// Evaluate's extra output, when given, receives the derivative of the curve
// with respect to the segment parameter s (0 at a segment's first key, 1 at
// its second).
class _m3dSPL_BEZIER : public m3dSPL {
protected:
    _m3dSPL_BEZIER(int kind, int keyBytes, int valueBytes) : m3dSPL(kind, keyBytes, valueBytes) {}
    // The curve of segment i (keys i and i + 1) at s, clamped to [0, 1].
    // With fewer than two keys: the only key's point and a zero derivative,
    // or zeros without keys.
    void EvaluateSegment(int i, float s, float* out, float* derivative) const;
};

// Ignores the stored times: key i sits at x = i. x is held to the keys'
// range [0, key count - 1].
class m3dSPL_BEZIER2D : public _m3dSPL_BEZIER {
public:
    m3dSPL_BEZIER2D() : _m3dSPL_BEZIER(4, 28, 8) {}

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

// Segments found by key time, s = (x - t0) / (t1 - t0). Outside the keys it
// holds the end key's point, with the curve's derivative at that end.
class m3dSPL_BEZIER3D : public _m3dSPL_BEZIER {
public:
    m3dSPL_BEZIER3D() : _m3dSPL_BEZIER(5, 40, 12) {}

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

// The polynomial through all keys (degree key count - 1), evaluated between
// the first and last key; outside them the end key's value. A key whose time
// lies within 1e-6 of the key before it is left out (it would divide by
// nearly zero), so sorted keys sharing a time count once, with the first
// one's value.
class m3dSPL_LAGRANGE : public m3dSPL {
public:
    m3dSPL_LAGRANGE() : m3dSPL(6, 8, 4) {}
    using m3dSPL::Evaluate;
    float Evaluate(float x) const;

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

class m3dSPL_QUAT : public m3dSPL {
public:
    m3dSPL_QUAT() : m3dSPL(7, 20, 16) {}
    void EvaluateNearest(float x, float* out, float* extra = nullptr) const override;
    void Blend(const float* a, const float* b, float t, float* out) const override;

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

class m3dSPL_COLOR : public m3dSPL {
public:
    m3dSPL_COLOR() : m3dSPL(8, 20, 16) {}

protected:
    void EvaluateKind(float x, float* out, float* extra) const override;
};

// Packing settings of an animation channel.
struct m3dSPL_PACK_PARAMS {
    enum : uint32_t {
        CHUNKS = 0x1,             // pack keys in chunks
        HALFRATE = 0x2,           // resample at half rate before packing
        REMOVE_ARG = 0x4,         // drop stored key times
        CHUNK_EVEN_SIZE = 0x10,   // try chunk sizes in steps of 1, not 2
        CHUNK_NO_MERGE = 0x20,    // do not share identical chunk data
    };
    m3dSPL_PACK_PARAMS(uint32_t flags_, float errConst_, float errPack_, float errHalfrate_)
        : flags(flags_), errConst(errConst_), errPack(errPack_), errHalfrate(errHalfrate_)
    {
    }
    // Flags 0, chunk sizes 4..64, errConst 0.004, errPack 0.003,
    // errHalfrate 0.005.
    void SetDefaults();

    uint32_t flags;
    int chunkSizeMin = 4;
    int chunkSizeMax = 64;   // the search stays below it
    float errConst;          // a component spreading less is constant
    float errPack;           // tolerance that allows 8-bit deltas
    float errHalfrate;       // kept with the settings; packing does not read it
};

// A growable byte buffer on the engine heap; Free releases it.
struct m3dSPL_PACK_BUFFER {
    uint8_t* data = nullptr;
    int capacity = 0;
    int size = 0;
    void Append(const void* bytes, int n);
    void Free();
};

// Decodes all components of packed key k into out.
void m3dSplDecodeKey(const m3dSPL& spline, int k, float* out);
// The same of keys k and k + 1 (both keys of a packed spline), into out0
// and out1.
void m3dSplDecodeKeyPair(const m3dSPL& spline, int k, float* out0, float* out1);
// True when a packed buffer of size bytes (native byte order) holds what the
// decoder reads for keyCount keys of components floats: a chunk size of at
// least 1, one chunk word per chunk and each chunk's starts, scales and
// deltas inside the buffer.
bool m3dSplPackedLayoutValid(int components, int keyCount, const void* bytes, int size);
// Converts a packed buffer that arrived in the other byte order to native
// order, checking its layout once its header and chunk words are native;
// false (buffer partly converted) when the layout does not fit.
bool m3dSplPackedFromForeignOrder(int components, int keyCount, void* bytes, int size);

// The bytes a spline object of any kind m3dSplCreate makes takes (its
// alignment is that of a pointer).
inline constexpr size_t m3dSPL_OBJECT_BYTES = 48;
// A new spline of the kind number (0-8) with n keys (flags 0, key contents
// uninitialised; a negative n is no keys), on the engine heap for the caller
// to delete. Null for another kind or an n whose keys would not fit the
// 32-bit data size. With a place (m3dSPL_OBJECT_BYTES, pointer-aligned, in
// storage of the caller's that outlives the spline: a bank's block) the
// object is made there; deleting it then runs its destructor alone (its key
// buffer, when it owns one, is freed), and copies and clones of it are
// ordinary heap splines. Inline: a reader of many splines (a bank's) makes
// each with its kind's constructor in place, without a call.
m3dSPL* m3dSplCreate(int kind, int n, void* place = nullptr);

// A spline of type T on the heap, or at place.
template <class T>
inline m3dSPL* m3dSplMake(void* place)
{
    static_assert(sizeof(T) <= m3dSPL_OBJECT_BYTES && alignof(T) <= alignof(void*),
                  "m3dSPL_OBJECT_BYTES holds every kind");
    return place ? new (place) T() : new T();
}

inline m3dSPL* m3dSplCreate(int kind, int n, void* place)
{
    m3dSPL* spline = nullptr;
    switch (kind) {
    case 0: spline = m3dSplMake<m3dSPL_LINEAR1D>(place); break;
    case 1: spline = m3dSplMake<m3dSPL_LINEAR2D>(place); break;
    case 2: spline = m3dSplMake<m3dSPL_LINEAR3D>(place); break;
    case 3: spline = m3dSplMake<m3dSPL_HERMIT>(place); break;
    case 4: spline = m3dSplMake<m3dSPL_BEZIER2D>(place); break;
    case 5: spline = m3dSplMake<m3dSPL_BEZIER3D>(place); break;
    case 6: spline = m3dSplMake<m3dSPL_LAGRANGE>(place); break;
    case 7: spline = m3dSplMake<m3dSPL_QUAT>(place); break;
    case 8: spline = m3dSplMake<m3dSPL_COLOR>(place); break;
    default: return nullptr;
    }
    spline->m_inPlace = place != nullptr;
    // A new spline holds no keys.
    return n > 0 ? m3dSPL::GiveKeys(spline, n) : spline;
}

// The cubic Bezier curve of n floats per point at s (clamped to [0, 1]):
// point = c^3 p0 + 3c^2 s p1 + 3c s^2 p2 + s^3 p3 with c = 1 - s, and its
// derivative with respect to s. Either output may be null; an output may be
// the same array as an input.
void m3dBezierCubic(float s, int n, const float* p0, const float* p1, const float* p2, const float* p3, float* point,
                    float* derivative);

// y0 + (y1 - y0)(x - t0)/(t1 - t0) over the ordered range, unclamped; the
// average of y0 and y1 when |t1 - t0| < 1e-6.
float m3dLerpRangeAvg(float y0, float y1, float t0, float t1, float x);

// Parses "x;y|x;y|..." into a 1D curve (its keys replaced); a single point
// gains a second at x + 1 so the curve is constant. False, curve unchanged,
// when no point is read.
bool m3dSplineFromText(const char* text, m3dSPL_LINEAR1D& spline);

// --- inline lookups (the evaluation of every kind starts here) ---------------

// The first key of the segment lo of explicit times, times + lo * stride
// with times[lo] <= x < times[lo + 1], for x strictly between the first and
// the last time (keyCount >= 2); for x no number, a key of a segment. First
// a guess from where x lies between the end times (guessScale = (keyCount -
// 1) / (last time - first time)), then a few steps: keys spread about
// evenly (the usual case) take one or two loads, and the steps stay inside
// the segments whatever the keys hold (x lies past the first time and short
// of the last). Keys far from even are searched by halving a window
// without a branch on the data, so a query's loads do not wait for a
// mispredicted branch. The key's address, not its index, is the answer: the
// caller reads the key the steps have just compared, with no index
// arithmetic between.
inline const float* m3dSplExplicitSegmentKey(const float* times, ptrdiff_t stride, int keyCount, float x,
                                             float guessScale)
{
    const ptrdiff_t last = keyCount - 2;
    // The guess converts straight to a 64-bit index (no widening before
    // the key's address) and is held to the segments in integers: a guess
    // below them, past the 64-bit range (which converts to the least
    // value) or no number (x's or a stale scale's) gives 0. The hold is a
    // branch, rarely taken and so predicted, not a select: the key loads
    // need not wait for it. A time that is no number passes every step's
    // two tests and stays at the held guess.
    const ptrdiff_t g = ptrdiff_t(_mm_cvttss_si64(_mm_set_ss((x - times[0]) * guessScale)));
    ptrdiff_t guess = g;
    if (__builtin_expect(size_t(g) > size_t(last), 0))
        guess = g < 0 ? 0 : last;
    const float* key = times + guess * stride;
    // The steps are the rare case: marked so, the guess's own segment (the
    // usual answer) runs straight on to the caller's blend with no jump
    // taken, where it had jumped out of the steps and back.
    for (int step = 0; step < 4; ++step) {
        if (x < key[0]) [[unlikely]]
            key -= stride;
        else if (x >= key[stride]) [[unlikely]]
            key += stride;
        else
            return key;
    }
    int lo = 0, count = keyCount - 1;
    while (count > 1) {
        const int half = count / 2;
        lo = x < times[ptrdiff_t(lo + half) * stride] ? lo : lo + half;
        count -= half;
    }
    return times + ptrdiff_t(lo) * stride;
}

// The same as the segment's index lo.
inline int m3dSplExplicitSegment(const float* times, ptrdiff_t stride, int keyCount, float x, float guessScale)
{
    return int((m3dSplExplicitSegmentKey(times, stride, keyCount, x, guessScale) - times) / stride);
}

// The guess's scale for the explicit times of keyCount keys.
inline float m3dSplGuessScale(const float* times, ptrdiff_t stride, int keyCount)
{
    return float(keyCount - 1) / (times[ptrdiff_t(keyCount - 1) * stride] - times[0]);
}

inline int m3dSplExplicitSegment(const float* times, ptrdiff_t stride, int keyCount, float x)
{
    return m3dSplExplicitSegment(times, stride, keyCount, x, m3dSplGuessScale(times, stride, keyCount));
}

// |span| < 1e-6 (false for no number), decided on the float's bits: its
// magnitude's bits order as its magnitude does, so the doubled bits (the
// sign shifted out) compare with the bound's. A branch condition off the
// values' path: no mask and no bound loaded into a vector register.
inline bool m3dSplSpanBelow1e6(float span)
{
    constexpr uint32_t bound = std::bit_cast<uint32_t>(1e-6f);
    return std::bit_cast<uint32_t>(span) * 2u < bound * 2u;
}

// The cubic from v0 (s = 0) to v1 (s = 1) with the slopes m0 and m1 per
// unit of s at its ends, at s. The coefficients come from the ends alone, so
// that they are formed while s is: c3 = m0 + m1 - 2 rise and c2 = 3 rise -
// 2 m0 - m1, which is rise - m0 - c3. The terms in s are then paired
// (Estrin's scheme), so only four operations follow s.
inline float m3dHermiteCubic(float v0, float v1, float m0, float m1, float s)
{
    const float rise = v1 - v0;
    const float c3 = (m0 + m1) - (rise + rise);
    const float c2 = (rise - m0) - c3;
    return (v0 + s * m0) + (s * s) * (c2 + s * c3);
}

// The Hermite curve between keys a and b ({time, value, incoming tangent,
// outgoing tangent}) at x; the average of the values for keys less than
// 1e-6 apart. The tangents over the segment are m0 = dt a3 and m1 = dt b2.
inline float m3dHermiteSegment(const float* a, const float* b, float x)
{
    const float t0 = a[0];
    const float dt = b[0] - t0;
    if (m3dSplSpanBelow1e6(dt))
        return (a[1] + b[1]) * 0.5f;
    return m3dHermiteCubic(a[1], b[1], dt * a[3], dt * b[2], (x - t0) / dt);
}

inline const float* m3dSPL::SegmentInPlaceStride(float x, const float*& held, int stride) const
{
    held = nullptr;
    if (TimesImplicit() || keyCount < 2)
        return nullptr;
    const float* keys = data;
    // From the count widened once: one scaled address, no index arithmetic.
    const float* lastKey = keys + ptrdiff_t(keyCount) * stride - stride;
    if (x <= keys[0]) {
        held = keys;
        return nullptr;
    }
    if (x >= lastKey[0]) {
        held = lastKey;
        return nullptr;
    }
    return m3dSplExplicitSegmentKey(keys, stride, keyCount, x, m_guessScale);
}

inline const float* m3dSPL::SegmentInPlace(float x, const float*& held, int& stride) const
{
    stride = Stride();
    return SegmentInPlaceStride(x, held, stride);
}

// Linear interpolation of N value floats between key k {time, N values} and
// the next one, N + 1 floats on, at x: one weight for every value (the
// segment's keys are in time order); the average of the values for keys less
// than 1e-6 apart.
template <int N>
inline void m3dSplLinearSegment(const float* k, float x, float* out)
{
    if constexpr (N == 3) {
        // The same operations in the lanes of one register: the keys
        // {t0, a0, a1, a2} and {t1, b0, b1, b2} read whole, each by one
        // load that keys on a 16-byte boundary never split across cache
        // lines (a load from a key's second float splits one key in four),
        // and the values stored from lanes 1 to 3 (the time lane's result
        // is not used). The weight is a float moved to every lane (a float
        // put in a register's first lane alone would cost moves through an
        // integer register).
        const float span = k[4] - k[0];
        const __m128 a = _mm_loadu_ps(k);
        const __m128 b = _mm_loadu_ps(k + 4);
        const auto store = [out](__m128 v) {
            _mm_store_ss(out, _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(1, 1, 1, 1))));
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + 1), v);
        };
        if (m3dSplSpanBelow1e6(span)) {
            store(_mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f)));
            return;
        }
        const float u = (x - k[0]) / span;
        store(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(u))));
        return;
    }
    const float* next = k + N + 1;
    const float span = next[0] - k[0];
    if (m3dAbs(span) < 1e-6f) {
        for (int j = 0; j < N; ++j)
            out[j] = (k[j + 1] + next[j + 1]) * 0.5f;
        return;
    }
    const float u = (x - k[0]) / span;
    for (int j = 0; j < N; ++j)
        out[j] = k[j + 1] + (next[j + 1] - k[j + 1]) * u;
}

template <int KIND>
inline bool m3dSPL::EvaluateInPlace(float x, float* out) const
{
    static_assert(KIND == 0 || KIND == 1 || KIND == 2 || KIND == 3 || KIND == 7 || KIND == 8, "a kind read in place");
    // Value floats and key size: the linear kinds {time, N values}, Hermite
    // {time, value, incoming and outgoing tangent}, quaternions {time, w, x,
    // y, z}.
    constexpr int N = KIND == 3 ? 1 : (KIND == 7 || KIND == 8 ? 4 : KIND + 1);
    constexpr int stride = KIND == 3 ? 4 : N + 1;
    // Packed keys are what most splines without stored times hold: their
    // evaluation is the first test's (a packed spline has a key at least).
    if (flags & FLAG_PACKED) {
        static_assert(FLAG_TIME_STEP_2 == m3dSPL_PACKED_STEP2, "the time step bit packed keys read");
        m3dSplEvaluatePacked<KIND>(reinterpret_cast<const uint8_t*>(data), m_chunkTable, keyCount, flags,
                                   m_chunkMultiplier, x, out);
        return true;
    }
    const float* held;
    if (const float* k = SegmentInPlaceStride(x, held, stride)) {
        if constexpr (KIND == 0)
            out[0] = m3dLerpRange(k[1], k[3], k[0], k[2], x);
        else if constexpr (KIND == 3)
            out[0] = m3dHermiteSegment(k, k + 4, x);
        else if constexpr (KIND == 7) {
            m3dQUAT r;
            m3dQUAT::Slerp({k[1], k[2], k[3], k[4]}, {k[6], k[7], k[8], k[9]}, (x - k[0]) / (k[5] - k[0]), r);
            out[0] = r.w;
            out[1] = r.x;
            out[2] = r.y;
            out[3] = r.z;
        } else
            m3dSplLinearSegment<N>(k, x, out);
        return true;
    }
    if (!held)
        return false;
    for (int j = 0; j < N; ++j)
        out[j] = held[j + 1];
    return true;
}

inline void m3dSPL::Evaluate(float x, float* out, float* extra) const
{
    // One test a kind in a fixed order (Hermite, linear 3D, linear 1D,
    // quaternion), not a switch's tree of tests: the 3D kind, which the tree
    // reached by its fourth test, is the second; the quaternions, whose
    // blend costs many times a test, come last.
    const int k = kind;
    if (k == 3) {
        if (EvaluateInPlace<3>(x, out))
            return;
    } else if (k == 2) {
        if (EvaluateInPlace<2>(x, out))
            return;
    } else if (k == 0) {
        if (EvaluateInPlace<0>(x, out))
            return;
    } else if (k == 7) {
        if (EvaluateInPlace<7>(x, out))
            return;
    }
    EvaluateKind(x, out, extra);
}

template <int KIND>
inline void m3dSPL::EvaluateOfKind(float x, float* out) const
{
    if (kind == KIND && EvaluateInPlace<KIND>(x, out))
        return;
    Evaluate(x, out);
}

// A spline read for many evaluations: what each Evaluate call works out
// before it reads a key (the kind, whether the keys can be read in place, the
// end keys) is worked out once here, and Evaluate is inline. The linear 1D
// and Hermite kinds with keys in place are read directly (by the segment
// evaluations m3dSPL::Evaluate uses); every other spline through
// m3dSPL::Evaluate. The values are the spline's Evaluate's. The reader
// points at the spline's keys: it is valid while the spline's keys stay as
// they were (make a new one after any change).
class m3dSPL_READER {
public:
    explicit m3dSPL_READER(const m3dSPL& spline);
    // Writes the spline's value at x (value-count floats).
    void Evaluate(float x, float* out) const;

private:
    enum class PATH : uint8_t { SPLINE, LINEAR1D, HERMITE };
    const m3dSPL* m_spline;
    const float* m_keys = nullptr;
    const float* m_lastKey = nullptr;
    float m_guessScale = 0.0f;
    int m_keyCount = 0;
    PATH m_path = PATH::SPLINE;
};

inline void m3dSPL_READER::Evaluate(float x, float* out) const
{
    if (m_path == PATH::SPLINE) {
        m_spline->Evaluate(x, out);
        return;
    }
    if (x <= m_keys[0]) {
        out[0] = m_keys[1];
        return;
    }
    if (x >= m_lastKey[0]) {
        out[0] = m_lastKey[1];
        return;
    }
    // Each path with its constant key size, so that the index arithmetic
    // folds into the key's address.
    if (m_path == PATH::LINEAR1D) {
        const float* k = m3dSplExplicitSegmentKey(m_keys, 2, m_keyCount, x, m_guessScale);
        out[0] = m3dLerpRange(k[1], k[3], k[0], k[2], x);
    } else {
        const float* k = m3dSplExplicitSegmentKey(m_keys, 4, m_keyCount, x, m_guessScale);
        out[0] = m3dHermiteSegment(k, k + 4, x);
    }
}
