// The inline evaluation of packed spline keys, the usual read of an
// animation channel: m3dSPL::Evaluate of the linear, Hermite and quaternion
// kinds calls m3dSplEvaluatePacked for packed keys. The buffer's layout is
// described in m3d_spline_pack.cpp, which holds the packer, the layout check
// and the decoder of every other read; here is only what a segment whose two
// keys share a chunk of the common layout reads, so that it runs in the
// caller's loop with the spline's constants kept in registers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/m3d/m3d_quat.h"

#include <emmintrin.h>

// A start or scale of a chunk is a multiple of 1 / 64000 of its component's
// range, a 16-bit delta a multiple of 1 / 64000 of its chunk's scale.
inline constexpr float m3dSPL_PACK_STEP16 = 1.5625e-5f;        // 1 / 64000
inline constexpr float m3dSPL_PACK_DELTA16 = 2.4414062e-10f;   // 1 / (64000 * 64000)

inline uint16_t m3dSplLoadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t m3dSplLoadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline float m3dSplLoadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// floor(2^32 / c) + 1 for the chunk sizes c = 1..255: for a key index k
// below 2^24, k / c is (k * m3dSPL_CHUNK_RECIPROCAL[c]) >> 32 (the estimate
// exceeds k / c by less than k / 2^32 < 1 / 256, which never reaches the
// next integer). Every evaluation of packed keys finds its chunk: a
// multiplication where a division would hold up the loads behind it.
inline constexpr auto m3dSPL_CHUNK_RECIPROCAL = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t c = 1; c < 256; ++c)
        r[c] = (uint64_t(1) << 32) / c + 1;
    return r;
}();

// The chunk of key k, c keys a chunk.
inline int m3dSplChunkOf(int k, int c)
{
    if (k < (1 << 24)) [[likely]]
        return int((uint64_t(k) * m3dSPL_CHUNK_RECIPROCAL[size_t(c)]) >> 32);
    return k / c;
}

// The bases and ranges of a packed buffer's COMPONENTS (3 or 4) components
// in the lanes of base and range; a fourth lane of zeros for three.
template <int COMPONENTS>
[[gnu::always_inline]] inline void m3dSplBasesAndRanges(const uint8_t* b, __m128& base, __m128& range)
{
    const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(b + 4));
    const __m128 hi = COMPONENTS == 4 ? _mm_loadu_ps(reinterpret_cast<const float*>(b + 20))
                                      : _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b + 20));
    base = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    range = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// Keys k and k + 1 of COMPONENTS (1, 3 or 4) components in the lanes of v0
// and v1, when both lie in one chunk of the layout most chunks are: no
// component constant or flat, and every delta 16-bit or every one 8-bit.
// The chunk's starts and scales are then COMPONENTS {start, scale} pairs and
// a key's deltas lie side by side, so each is read by one load. The values
// are those every other read of the keys (m3d_spline_pack.cpp) gives, to
// the bit: the same operations in the same order. False, nothing written,
// for any other keys.
template <int COMPONENTS>
[[gnu::always_inline]] inline bool m3dSplDecodeUniformPair(const uint8_t* b, int k, __m128& v0, __m128& v1)
{
    static_assert(COMPONENTS == 1 || COMPONENTS == 3 || COMPONENTS == 4, "one lane, three or four");
    constexpr uint32_t kAll = (1u << COMPONENTS) - 1;
    const int c = b[2];
    const int chunk = m3dSplChunkOf(k, c), inChunk = k - chunk * c;
    const uint32_t word = m3dSplLoadU32(b + (4 + 8 * COMPONENTS) + 4 * chunk);
    const uint32_t eight = word & kAll;
    if (inChunk + 1 == c || ((m3dSplLoadU16(b) | (word >> 4)) & kAll) != 0 || (eight != 0 && eight != kAll))
        return false;
    const uint8_t* field = b + (word >> 8);
    // COMPONENTS bytes a key, twice as many for 16-bit deltas.
    const int wide = eight ? 0 : 1;
    const int keyBytes = COMPONENTS << wide;
    const uint8_t* delta = field + 4 * COMPONENTS + (ptrdiff_t(inChunk * COMPONENTS) << wide);
    if constexpr (COMPONENTS == 1) {
        // DecodeChunkKeys's reads, with its high-byte read of an 8-bit delta.
        const float range = m3dSplLoadFloat(b + 8);
        const float start = float(m3dSplLoadU16(field)) * (range * m3dSPL_PACK_STEP16) + m3dSplLoadFloat(b + 4);
        const float scale = float(m3dSplLoadU16(field + 2));
        const float unit = range * m3dSPL_PACK_DELTA16;
        const uint32_t keep = eight ? 0xff00u : 0xffffu;
        const uint8_t* d = delta - (eight ? 1 : 0);
        v0 = _mm_set_ss(start + (float(m3dSplLoadU16(d) & keep) * scale) * unit);
        v1 = _mm_set_ss(start + (float(m3dSplLoadU16(d + keyBytes) & keep) * scale) * unit);
        return true;
    } else {
        const __m128i zero = _mm_setzero_si128();
        __m128 base, range;
        m3dSplBasesAndRanges<COMPONENTS>(b, base, range);
        // The 16 bytes of the pairs (with three components, the first four
        // bytes of the deltas after them: the chunk holds two keys at least).
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
        const __m128 pairLo = _mm_castsi128_ps(_mm_unpacklo_epi16(pairs, zero));
        const __m128 pairHi = _mm_castsi128_ps(_mm_unpackhi_epi16(pairs, zero));
        const __m128 starts =
            _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(pairLo, pairHi, _MM_SHUFFLE(2, 0, 2, 0))));
        const __m128 scales =
            _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(pairLo, pairHi, _MM_SHUFFLE(3, 1, 3, 1))));
        const __m128 start = _mm_add_ps(_mm_mul_ps(starts, _mm_mul_ps(range, _mm_set1_ps(m3dSPL_PACK_STEP16))), base);
        // A 16-bit delta's unit; an 8-bit delta d is the 16-bit delta 256 d,
        // whose unit is 256 times as large (exact products, so the same
        // values).
        const __m128 unit = _mm_mul_ps(range, _mm_set1_ps(eight ? 256.0f * m3dSPL_PACK_DELTA16 : m3dSPL_PACK_DELTA16));
        // One key's deltas in the lanes: the 8 (4 for 8-bit deltas) bytes
        // that end at its last delta; with three components the lane before
        // its first (the scales' or the previous key's bytes) is shifted out.
        const auto key = [&](const uint8_t* p) {
            __m128 d;
            if (eight) {
                const __m128i bytes = _mm_cvtsi32_si128(int(m3dSplLoadU32(p + COMPONENTS - 4)));
                __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
                if constexpr (COMPONENTS == 3)
                    lanes = _mm_srli_si128(lanes, 4);
                d = _mm_cvtepi32_ps(lanes);
            } else {
                __m128i lanes =
                    _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * COMPONENTS - 8)), zero);
                if constexpr (COMPONENTS == 3)
                    lanes = _mm_srli_si128(lanes, 4);
                d = _mm_cvtepi32_ps(lanes);
            }
            return _mm_add_ps(start, _mm_mul_ps(_mm_mul_ps(d, scales), unit));
        };
        v0 = key(delta);
        v1 = key(delta + keyBytes);
        return true;
    }
}

// The first N lanes of v into out.
template <int N>
[[gnu::always_inline]] inline void m3dSplStoreLanes(__m128 v, float* out)
{
    if constexpr (N == 4) {
        _mm_storeu_ps(out, v);
    } else {
        if constexpr (N >= 2)
            _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
        if constexpr (N == 1 || N == 3)
            _mm_store_ss(out + N - 1, N == 3 ? _mm_movehl_ps(v, v) : v);
    }
}

// Components and value floats of the kinds m3dSplEvaluatePacked serves: the
// linear kinds N values, Hermite a value and its two tangents, quaternions
// and colours four.
template <int KIND>
inline constexpr int m3dSPL_PACKED_COMPONENTS = KIND == 3 ? 3 : (KIND == 7 || KIND == 8 ? 4 : KIND + 1);
template <int KIND>
inline constexpr int m3dSPL_PACKED_VALUES = KIND == 3 ? 1 : m3dSPL_PACKED_COMPONENTS<KIND>;

// The kind's value between keys k0 and k1 (components in lanes) at the
// segment parameter s; step2: the keys are two time units apart.
template <int KIND>
[[gnu::always_inline]] inline void m3dSplInterpolateLanes(__m128 k0, __m128 k1, float s, bool step2, float* out)
{
    if constexpr (KIND == 3) {
        // {value, incoming tangent, outgoing tangent}, tangents per time
        // unit: the cubic as the sum of the keys' values and tangents
        // weighted by its basis in s (m3dHermiteCubic's value to float
        // precision), whose weights are formed while the keys decode.
        const float s2 = s * s, s3 = s2 * s;
        const float h01 = 3.0f * s2 - 2.0f * s3;
        // The tangents' weights times the time step (a doubling is exact).
        float h11 = s3 - s2, h10 = s3 - s2 - s2 + s;
        if (step2) {
            h11 += h11;
            h10 += h10;
        }
        const float v0 = _mm_cvtss_f32(k0), v1 = _mm_cvtss_f32(k1);
        const float out0 = _mm_cvtss_f32(_mm_movehl_ps(k0, k0));
        const float in1 = _mm_cvtss_f32(_mm_shuffle_ps(k1, k1, _MM_SHUFFLE(1, 1, 1, 1)));
        out[0] = (v0 * (1.0f - h01) + v1 * h01) + (out0 * h10 + in1 * h11);
    } else if constexpr (KIND == 7) {
        m3dQUAT a, b, r;
        _mm_storeu_ps(&a.w, k0);
        _mm_storeu_ps(&b.w, k1);
        m3dQUAT::Slerp(a, b, s, r);
        out[0] = r.w;
        out[1] = r.x;
        out[2] = r.y;
        out[3] = r.z;
    } else if constexpr (KIND == 0) {
        const float a = _mm_cvtss_f32(k0);
        out[0] = a + (_mm_cvtss_f32(k1) - a) * s;
    } else {
        m3dSplStoreLanes<m3dSPL_PACKED_COMPONENTS<KIND>>(_mm_add_ps(k0, _mm_mul_ps(_mm_sub_ps(k1, k0), _mm_set1_ps(s))),
                                                         out);
    }
}

// Packed keys at x for what m3dSplDecodeUniformPair does not read (keys
// held at an end, a segment across a chunk's end, chunks of other layouts):
// out of line, in m3d_spline_pack.cpp, for the kinds 0, 1, 2, 3, 7 and 8.
template <int KIND>
void m3dSplEvaluatePackedKeys(const uint8_t* b, int keyCount, bool step2, float x, float* out);

// The kind KIND's value at x of keyCount packed keys b, key i at time i (2i
// with step2): the segment from the implicit times, its two keys decoded
// together with the kind's component count constant. The values are those
// of the decoded keys with their times stored, to the bit for the linear and
// quaternion kinds and to float precision for the Hermite one, except for x
// within 1e-6 of a key step of either end, which holds the end key (as
// FindSegment does).
template <int KIND>
inline void m3dSplEvaluatePacked(const uint8_t* b, int keyCount, bool step2, float x, float* out)
{
    constexpr int N = m3dSPL_PACKED_COMPONENTS<KIND>;
    // Key i lies at time i (2i): u is x in keys, and the segment's parameter
    // u - i is (x - t0) / (t1 - t0) to the bit (both differences are exact).
    if constexpr (N != 2) {
        const float u = step2 ? x * 0.5f : x;
        // The floor of a positive u, the least int past the int range.
        const int i = _mm_cvttss_si32(_mm_set_ss(u));
        // Inside the keys (a time that is no number is not): a segment before
        // the last, or the last one short of the last key's 1e-6.
        if (u >= 1e-6f &&
            (unsigned(i) + 2u < unsigned(keyCount) || (i == keyCount - 2 && u < float(keyCount - 1) - 1e-6f))) {
            __m128 k0, k1;
            if (m3dSplDecodeUniformPair<N>(b, i, k0, k1)) {
                m3dSplInterpolateLanes<KIND>(k0, k1, u - float(i), step2, out);
                return;
            }
        }
    }
    m3dSplEvaluatePackedKeys<KIND>(b, keyCount, step2, x, out);
}
