// The inline evaluation of packed spline keys, the usual read of an
// animation channel: m3dSPL::Evaluate of the linear, Hermite and quaternion
// kinds calls m3dSplEvaluatePacked for packed keys. The buffer's layout is
// described in m3d_spline_pack.cpp, which holds the packer, the layout check
// and the decoder of every other read; here is only what a segment whose two
// keys share a chunk of the common layout reads, so that it runs in the
// caller's loop, and the chunk table of decoded starts and weights it reads
// (m3dSPL_CHUNK_ENTRY_BYTES).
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

// floor(2^63 / c) + 1 for the chunk sizes c = 1..255: for a key index k
// (0 <= k < 2^31), k / c is the high 64 bits of 2k * m3dSPL_CHUNK_RECIPROCAL[c]
// (the estimate exceeds k / c by less than 2k / 2^64 < 2^-32, short of the
// 1 / c that would reach the next integer; for c = 1 the product is
// k 2^64 + 2k). The reads out of line find a key's chunk so: one
// multiplication whose high half is the quotient, where a division would
// hold up the loads behind it (the inline read takes the spline's kept
// multiplier, m3dSplChunkMultiplierOf, with no table load first).
inline constexpr auto m3dSPL_CHUNK_RECIPROCAL = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t c = 1; c < 256; ++c)
        r[c] = (uint64_t(1) << 63) / c + 1;
    return r;
}();

// The chunk of key k (0 <= k), c keys a chunk, as an index.
inline size_t m3dSplChunkIndexOf(int k, int c)
{
    const unsigned __int128 product =
        static_cast<unsigned __int128>(uint64_t(uint32_t(k)) * 2u) * m3dSPL_CHUNK_RECIPROCAL[size_t(c)];
    return size_t(uint64_t(product >> 64));
}

// The same as an int.
inline int m3dSplChunkOf(int k, int c) { return int(m3dSplChunkIndexOf(k, c)); }

// What a spline keeps of its packed keys' chunk size c (keyCount keys) for
// the inline read (m3dSplUniformChunk): m = ceil(2^32 / c), with which the
// chunk of a key k is (k m) >> 32, one multiplication by a value the read
// has at hand, where the exact division takes the chunk size's reciprocal
// from a table first. m c exceeds 2^32 by e < c, so (k m) / 2^32 lies above
// k / c by k e / (c 2^32), short of the 1 / c that would reach the next
// integer while k e < 2^32: kept when every key k < keyCount meets that
// (any count when c is a power of two, e = 0; else up to about 2^32 / 254
// keys). 0 otherwise and for c = 1 (2^32 does not fit): every key then
// reads chunk 0, right for the keys below c - 1, and every other key k sits
// at or past chunk 0's last key, so the read leaves it to the exact path.
inline constexpr uint32_t m3dSplChunkMultiplierOf(int c, int keyCount)
{
    if (c < 2 || c > 255)
        return 0;
    const uint64_t m = ((uint64_t(1) << 32) + uint64_t(c) - 1) / uint64_t(c);
    const uint64_t e = m * uint64_t(c) - (uint64_t(1) << 32);
    return uint64_t(keyCount > 0 ? keyCount : 0) * e < (uint64_t(1) << 32) ? uint32_t(m) : 0u;
}

// x in the first COMPONENTS lanes, zeros past them: a lane constant read as
// a memory operand (lanes all alike would be formed from one float).
template <int COMPONENTS, class T>
struct alignas(16) m3dSPL_PACK_LANES {
    T v[4];
    explicit constexpr m3dSPL_PACK_LANES(T x)
        : v{x, COMPONENTS > 1 ? x : T(0), COMPONENTS > 2 ? x : T(0), COMPONENTS > 3 ? x : T(0)}
    {
    }
};
// A start's and a 16-bit and an 8-bit delta's step in its component's
// range; the low 16 bits of a lane.
template <int COMPONENTS>
inline constexpr m3dSPL_PACK_LANES<COMPONENTS, float> m3dSPL_PACK_STEP16_LANES{m3dSPL_PACK_STEP16};
template <int COMPONENTS>
inline constexpr m3dSPL_PACK_LANES<COMPONENTS, float> m3dSPL_PACK_DELTA16_LANES{m3dSPL_PACK_DELTA16};
template <int COMPONENTS>
inline constexpr m3dSPL_PACK_LANES<COMPONENTS, float> m3dSPL_PACK_DELTA8_LANES{256.0f * m3dSPL_PACK_DELTA16};
inline constexpr m3dSPL_PACK_LANES<4, uint32_t> m3dSPL_PACK_LOW16_LANES{0xffffu};
// The same steps in all four lanes, defined in m3d_spline_pack.cpp: out of
// the compiler's sight, they are read as memory operands (four alike lanes
// it sees would be formed from one float in two more instructions).
struct alignas(16) m3dSPL_PACK_STEP_ROWS {
    float start[4], delta16[4], delta8[4];
};
extern const m3dSPL_PACK_STEP_ROWS m3dSPL_PACK_STEPS4;

// The bases and ranges of a packed buffer's COMPONENTS (2, 3 or 4)
// components in the lanes of base and range; zeros in the lanes past them.
template <int COMPONENTS>
[[gnu::always_inline]] inline void m3dSplBasesAndRanges(const uint8_t* b, __m128& base, __m128& range)
{
    const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(b + 4));
    const __m128 hi = COMPONENTS == 4   ? _mm_loadu_ps(reinterpret_cast<const float*>(b + 20))
                      : COMPONENTS == 3 ? _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b + 20))
                                        : _mm_setzero_ps();
    base = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    range = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// The start and the delta weight of each of COMPONENTS (2, 3 or 4)
// components of a chunk whose data starts at field, in the lanes of start
// and weight (zeros past them), for a chunk with no component constant or
// flat and every delta 8-bit (EIGHT) or every one 16-bit: its starts and
// scales are then COMPONENTS {start, scale} pairs, read by one load. A key's
// value is start + delta * weight (m3dSplUniformKey). The pairs' reads stay
// in the chunk's starts and scales when ONE_KEY (a chunk's one key of 8-bit
// deltas ends 3 bytes on); otherwise, with three or four components, they
// may read the 4 bytes after them, which the zero ranges cancel.
template <int COMPONENTS, bool EIGHT, bool ONE_KEY = false>
[[gnu::always_inline]] inline void m3dSplUniformStartWeight(const uint8_t* b, const uint8_t* field, __m128& start,
                                                            __m128& weight)
{
    __m128 base, range;
    m3dSplBasesAndRanges<COMPONENTS>(b, base, range);
    // A start in the low half of a 32-bit lane, its scale in the high half.
    __m128i pairs;
    if constexpr (COMPONENTS == 2)
        pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field));
    else if constexpr (COMPONENTS == 3 && ONE_KEY)
        pairs = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(field)),
                                   _mm_cvtsi32_si128(int(m3dSplLoadU32(field + 8))));
    else
        pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    const __m128 starts = _mm_cvtepi32_ps(
        _mm_and_si128(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(m3dSPL_PACK_LOW16_LANES.v))));
    const __m128 scales = _mm_cvtepi32_ps(_mm_srli_epi32(pairs, 16));
    // Four components take the steps of m3dSPL_PACK_STEPS4, whose four alike
    // lanes are read as memory operands.
    const float* step = COMPONENTS == 4 ? m3dSPL_PACK_STEPS4.start : m3dSPL_PACK_STEP16_LANES<COMPONENTS>.v;
    const float* delta16 = COMPONENTS == 4 ? m3dSPL_PACK_STEPS4.delta16 : m3dSPL_PACK_DELTA16_LANES<COMPONENTS>.v;
    const float* delta8 = COMPONENTS == 4 ? m3dSPL_PACK_STEPS4.delta8 : m3dSPL_PACK_DELTA8_LANES<COMPONENTS>.v;
    start = _mm_add_ps(_mm_mul_ps(starts, _mm_mul_ps(range, _mm_load_ps(step))), base);
    // A delta's weight, the chunk's scale times a 16-bit delta's unit: an
    // 8-bit delta d is the 16-bit delta 256 d, whose unit is 256 times as
    // large (exact products, so the same values).
    weight = _mm_mul_ps(scales, _mm_mul_ps(range, _mm_load_ps(EIGHT ? delta8 : delta16)));
}

// The value of the key whose deltas start at p in the lanes of a register:
// start + delta * weight, with a chunk's start and weight as
// m3dSplUniformStartWeight gives them. The key's deltas are read without
// passing its last delta: with three components the bytes that end at it,
// the lane before its first (the scales' or the previous key's bytes)
// shifted out; or (AHEAD, the first of two keys) the bytes that start at it,
// the next key's first delta in the lane past them, which the zero weight
// cancels.
template <int COMPONENTS, bool EIGHT, bool AHEAD>
[[gnu::always_inline]] inline __m128 m3dSplUniformKey(const uint8_t* p, __m128 start, __m128 weight)
{
    constexpr bool back = COMPONENTS == 3 && !AHEAD;
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes;
    if constexpr (EIGHT) {
        const uint32_t bytes = COMPONENTS == 2 ? m3dSplLoadU16(p) : m3dSplLoadU32(back ? p - 1 : p);
        lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero);
    } else if constexpr (COMPONENTS == 2) {
        lanes = _mm_unpacklo_epi16(_mm_cvtsi32_si128(int(m3dSplLoadU32(p))), zero);
    } else {
        lanes = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(back ? p - 2 : p)), zero);
    }
    if constexpr (back)
        lanes = _mm_srli_si128(lanes, 4);
    return _mm_add_ps(start, _mm_mul_ps(_mm_cvtepi32_ps(lanes), weight));
}

// Keys k and k + 1 (in one chunk whose data starts at field, k the
// inChunk-th key of it) of COMPONENTS (2, 3 or 4) components in the lanes
// of v0 and v1, or with COUNT 1 key k alone in v0, for a chunk of the
// layouts m3dSplUniformStartWeight reads, decoded from the buffer's bytes.
// Two components read only their own bytes, and so do three for one key.
template <int COMPONENTS, bool EIGHT, int COUNT = 2>
[[gnu::always_inline]] inline void m3dSplDecodeUniformLanes(const uint8_t* b, const uint8_t* field, size_t inChunk,
                                                            __m128& v0, __m128& v1)
{
    constexpr int keyBytes = EIGHT ? COMPONENTS : 2 * COMPONENTS;
    const uint8_t* key0 = field + 4 * COMPONENTS + inChunk * keyBytes;
    __m128 start, weight;
    m3dSplUniformStartWeight<COMPONENTS, EIGHT, COUNT == 1>(b, field, start, weight);
    v0 = m3dSplUniformKey<COMPONENTS, EIGHT, COUNT == 2>(key0, start, weight);
    if constexpr (COUNT == 2)
        v1 = m3dSplUniformKey<COMPONENTS, EIGHT, false>(key0 + keyBytes, start, weight);
}

// A packed spline keeps, after its packed bytes, each chunk's starts and
// delta weights decoded (m3dSplFillChunkTable), so that the inline read of
// a segment loads them where it would decode them from the chunk's bytes
// and the buffer's bases and ranges: an entry of COMPONENTS
// m3dSPL_CHUNK_ENTRY_BYTES a chunk, by chunk index. One component's entry
// is {start, weight}; two to four components' are the lanes of start, then
// those of weight (zeros past the components; the Hermite kind's lanes are
// its components 0, 1, 2, 0, in the order m3dSplHermitePackedSegment
// weighs them). A chunk of other layouts has a zero entry, never read.
template <int COMPONENTS>
inline constexpr int m3dSPL_CHUNK_ENTRY_BYTES = COMPONENTS == 1 ? 8 : 32;

// The bytes of the entries m3dSplFillChunkTable writes for a spline of
// `kind` with packed keys b (keyCount keys, size bytes, a layout
// m3dSplPackedLayoutValid accepts): an entry for every chunk, or (full
// false) for chunk 0 alone when every chunk's would take more than the
// packed bytes twice (chunks sharing one copy of their data), which the
// spline then reads inline from chunk 0 alone (a chunk multiplier of 0).
// 0 for kinds the inline read does not serve.
size_t m3dSplChunkTableBytes(int kind, const uint8_t* b, int keyCount, int size, bool& full);
// Writes those entries to table (16-byte aligned, bytes as given).
void m3dSplFillChunkTable(int kind, const uint8_t* b, int size, float* table, size_t bytes);

// Keys k and k + 1 of COMPONENTS (2, 3 or 4) components, in one chunk of the
// layouts m3dSplUniformStartWeight reads (data at field, k its inChunk-th
// key), in the lanes of v0 and v1 by the chunk's entry: the values, to the
// bit, of m3dSplDecodeUniformLanes.
template <int COMPONENTS, bool EIGHT>
[[gnu::always_inline]] inline void m3dSplDecodeEntryLanes(const float* entry, const uint8_t* field, size_t inChunk,
                                                          __m128& v0, __m128& v1)
{
    constexpr int keyBytes = EIGHT ? COMPONENTS : 2 * COMPONENTS;
    const uint8_t* key0 = field + 4 * COMPONENTS + inChunk * keyBytes;
    const __m128 start = _mm_load_ps(entry);
    const __m128 weight = _mm_load_ps(entry + 4);
    v0 = m3dSplUniformKey<COMPONENTS, EIGHT, true>(key0, start, weight);
    v1 = m3dSplUniformKey<COMPONENTS, EIGHT, false>(key0 + keyBytes, start, weight);
}

// The same of one component, in the first lanes of v0 and v1: the two keys'
// deltas read by one load, converted together, weighed and added to the
// start (the 8-bit deltas as they stand, their weight 256 times the 16-bit
// one's: exact products, so the same values).
template <bool EIGHT>
[[gnu::always_inline]] inline void m3dSplDecodeEntryScalar(const float* entry, const uint8_t* field, size_t inChunk,
                                                           __m128& v0, __m128& v1)
{
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* key0 = field + 4 + inChunk * (EIGHT ? 1 : 2);
    const __m128i deltas = EIGHT ? _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m3dSplLoadU16(key0))), zero)
                                 : _mm_cvtsi32_si128(int(m3dSplLoadU32(key0)));
    const __m128 values = _mm_add_ps(
        _mm_set1_ps(entry[0]), _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(deltas, zero)), _mm_set1_ps(entry[1])));
    v0 = values;
    v1 = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(values), _MM_SHUFFLE(1, 1, 1, 1)));
}

// Where keys k and k + 1 of COMPONENTS (1 to 4) components lie when both
// lie in one chunk of the layouts most chunks are (no component constant or
// flat, and every delta 16-bit or every one 8-bit): 16 or 8, the deltas'
// width, with the chunk's data at field, k the inChunk-th key of it and the
// chunk's entry of the spline's table (m3dSPL_CHUNK_ENTRY_BYTES) at entry; 0,
// nothing written, for any other keys. chunkMultiplier is the spline's
// kept m3dSplChunkMultiplierOf of the chunk size b[2] and its key count.
template <int COMPONENTS>
[[gnu::always_inline]] inline int m3dSplUniformChunk(const uint8_t* b, const uint8_t* table, int k,
                                                     uint32_t chunkMultiplier, const uint8_t*& field,
                                                     const float*& entry, size_t& inChunk)
{
    static_assert(COMPONENTS >= 1 && COMPONENTS <= 4, "one to four lanes");
    constexpr uint32_t kAll = (1u << COMPONENTS) - 1;
    const int c = b[2];
    const size_t chunk = size_t((uint64_t(uint32_t(k)) * chunkMultiplier) >> 32);
    inChunk = size_t(unsigned(k)) - chunk * size_t(c);
    // The chunk's last key or past it (a multiplier of 0 puts every key in
    // chunk 0): the segment is not one chunk's, or not known to be.
    if (inChunk + 1 >= size_t(c))
        return 0;
    // No component constant (the constant mask's first byte holds the
    // first components' bits), and the chunk's 8-bit flags below its flat
    // flags all clear, or the 8-bit ones all set.
    if ((b[0] & kAll) != 0)
        return 0;
    const uint32_t word = m3dSplLoadU32(b + (4 + 8 * COMPONENTS) + 4 * chunk);
    const uint32_t layout = word & (kAll * 0x11u);
    field = b + (word >> 8);
    entry = reinterpret_cast<const float*>(table + chunk * m3dSPL_CHUNK_ENTRY_BYTES<COMPONENTS>);
    if (layout == 0) [[likely]]
        return 16;
    return layout == kAll ? 8 : 0;
}

// Keys k and k + 1 of COMPONENTS (1 to 4) components in the lanes of v0 and
// v1, when m3dSplUniformChunk reads them (table and chunkMultiplier as
// there). The values are those every other read of the keys
// (m3d_spline_pack.cpp) gives, to the bit: the same operations in the same
// order. False, nothing written, for any other keys.
template <int COMPONENTS>
[[gnu::always_inline]] inline bool m3dSplDecodeUniformPair(const uint8_t* b, const uint8_t* table, int k,
                                                           uint32_t chunkMultiplier, __m128& v0, __m128& v1)
{
    const uint8_t* field;
    const float* entry;
    size_t inChunk;
    const int width = m3dSplUniformChunk<COMPONENTS>(b, table, k, chunkMultiplier, field, entry, inChunk);
    if (width == 16) [[likely]] {
        if constexpr (COMPONENTS == 1)
            m3dSplDecodeEntryScalar<false>(entry, field, inChunk, v0, v1);
        else
            m3dSplDecodeEntryLanes<COMPONENTS, false>(entry, field, inChunk, v0, v1);
        return true;
    }
    if (width == 8) {
        if constexpr (COMPONENTS == 1)
            m3dSplDecodeEntryScalar<true>(entry, field, inChunk, v0, v1);
        else
            m3dSplDecodeEntryLanes<COMPONENTS, true>(entry, field, inChunk, v0, v1);
        return true;
    }
    return false;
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

// The cubic Hermite basis functions of s as polynomials {1, s, s^2, s^3}
// in the lanes of the values m3dSplHermiteLanes weighs: k's value 1 - 3s^2 +
// 2s^3, k + 1's incoming tangent s^3 - s^2, k's outgoing one s - 2s^2 + s^3
// and k + 1's value 3s^2 - 2s^3; then the tangents' doubling for keys two
// time units apart.
struct alignas(16) m3dSPL_HERMITE_BASIS {
    float c[5][4];
};
inline constexpr m3dSPL_HERMITE_BASIS m3dSPL_HERMITE_POLYNOMIALS = {
    {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, -1, -2, 3}, {2, 1, 1, -2}, {1, 2, 2, 1}}};

// The weights of the lanes m3dSPL_HERMITE_POLYNOMIALS orders at the segment
// parameter s (in every lane of sLanes), by Estrin's scheme: the basis
// polynomials' halves in s, then s^2, side by side, so that three
// operations follow s; doubled tangent weights for step2 (keys two time
// units apart).
[[gnu::always_inline]] inline __m128 m3dSplHermiteWeights(__m128 sLanes, bool step2)
{
    const auto& p = m3dSPL_HERMITE_POLYNOMIALS.c;
    const __m128 low = _mm_add_ps(_mm_mul_ps(_mm_load_ps(p[1]), sLanes), _mm_load_ps(p[0]));
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_load_ps(p[3]), sLanes), _mm_load_ps(p[2]));
    __m128 w = _mm_add_ps(_mm_mul_ps(high, _mm_mul_ps(sLanes, sLanes)), low);
    if (step2) [[unlikely]]
        w = _mm_mul_ps(w, _mm_load_ps(p[4]));
    return w;
}

// The sum of v's four lanes, the upper lanes moved down by shuffles that
// leave their source as it is (no copy of it first).
[[gnu::always_inline]] inline float m3dSplSumLanes(__m128 v)
{
    const __m128 pairs =
        _mm_add_ps(v, _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(3, 2, 3, 2))));
    return _mm_cvtss_f32(
        _mm_add_ss(pairs, _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(pairs), _MM_SHUFFLE(1, 1, 1, 1)))));
}

// The Hermite segment's value at s from v = {v0, m1, m0, v1} (its keys'
// values and the tangents per time unit that shape it, key 1's incoming and
// key 0's outgoing one): the sum of the lanes times their basis functions
// (to float precision the cubic m3dHermiteCubic draws through them); step2:
// the keys are two time units apart.
[[gnu::always_inline]] inline float m3dSplHermiteLanes(__m128 v, float s, bool step2)
{
    return m3dSplSumLanes(_mm_mul_ps(v, m3dSplHermiteWeights(_mm_set1_ps(s), step2)));
}

// The Hermite segment's value at the segment parameter s (in every lane of
// sLanes) from its keys k and k + 1 ({value, incoming tangent, outgoing
// tangent} each) in a chunk of the layouts m3dSplUniformChunk reads (data at
// field, k its inChunk-th key, its entry at entry); step2: the keys are two
// time units apart. The four values the segment weighs, {k's value, k + 1's
// incoming tangent, k's outgoing tangent, k + 1's value}, are decoded in the
// lanes of one register by the entry's lanes (components 0, 1, 2, 0), each
// as its component's every other read decodes it (to the bit), then weighed
// by m3dSplHermiteWeights and summed. Reads the two keys' deltas, none after
// the second's (with 8-bit deltas the 2 bytes before the first, its chunk's
// scales').
template <bool EIGHT>
[[gnu::always_inline]] inline float m3dSplHermitePackedSegment(const float* entry, const uint8_t* field, size_t inChunk,
                                                               __m128 sLanes, bool step2)
{
    const __m128i zero = _mm_setzero_si128();
    // The two keys' deltas {v0, in0, out0, v1, in1, out1} as the 32-bit
    // lanes {v0, in1, out0, v1}: with 16-bit deltas the first four read
    // together and in1 put over in0; 8-bit ones read with the two bytes
    // before them, v0 moved up beside in1, out0, v1 and the four shifted
    // down.
    const uint8_t* key0 = field + 12 + inChunk * (EIGHT ? 3 : 6);
    __m128i deltas;
    if constexpr (EIGHT) {
        deltas = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(key0 - 2)), zero);
        deltas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(deltas, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 1, 0, 2));
        deltas = _mm_srli_si128(deltas, 6);
    } else {
        deltas = _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(key0)), m3dSplLoadU16(key0 + 8), 1);
    }
    const __m128 w = m3dSplHermiteWeights(sLanes, step2);
    const __m128 values = _mm_add_ps(
        _mm_load_ps(entry), _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(deltas, zero)), _mm_load_ps(entry + 4)));
    return m3dSplSumLanes(_mm_mul_ps(values, w));
}

// The kind's value between keys k0 and k1 (components in lanes) at the
// segment parameter s; step2: the keys are two time units apart.
template <int KIND>
[[gnu::always_inline]] inline void m3dSplInterpolateLanes(__m128 k0, __m128 k1, float s, bool step2, float* out)
{
    if constexpr (KIND == 3) {
        // {value, incoming tangent, outgoing tangent} each: the four values
        // the segment weighs, in m3dSplHermiteLanes's order.
        const __m128 low = _mm_move_ss(k1, k0);                                // v0, in1
        const __m128 high = _mm_shuffle_ps(k0, k1, _MM_SHUFFLE(0, 0, 2, 2));   // out0, v1
        out[0] = m3dSplHermiteLanes(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 1, 0)), s, step2);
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

// The bit of a spline's flags that m3dSplEvaluatePacked reads: the keys lie
// two time units apart (m3dSPL::FLAG_TIME_STEP_2); the other bits are not
// read.
inline constexpr uint32_t m3dSPL_PACKED_STEP2 = 1;

// Packed keys at u, the time in keys (half the time for keys two time units
// apart), for what m3dSplEvaluatePacked does not read inline (keys held at
// an end, a segment across a chunk's end, chunks of other layouts): out of
// line, in m3d_spline_pack.cpp, for the kinds 0, 1, 2, 3, 7 and 8.
template <int KIND>
void m3dSplEvaluatePackedKeys(const uint8_t* b, int keyCount, uint32_t timeFlags, float u, float* out);

// m3dSplEvaluatePacked for keys one time unit apart (STEP2 false) or two:
// the time step constant, so that the read tests it once.
template <int KIND, bool STEP2>
[[gnu::always_inline]] inline void m3dSplEvaluatePackedStep(const uint8_t* b, const uint8_t* table, int keyCount,
                                                            uint32_t chunkMultiplier, float x, float* out)
{
    constexpr int N = m3dSPL_PACKED_COMPONENTS<KIND>;
    constexpr uint32_t timeFlags = STEP2 ? m3dSPL_PACKED_STEP2 : 0u;
    // Key i lies at time i (2i): u is x in keys, and the segment's parameter
    // u - i is (x - t0) / (t1 - t0) to the bit (both differences are exact).
    const float u = STEP2 ? x * 0.5f : x;
    // The floor of a positive u, the least int past the int range; the
    // Hermite kind truncates u in the vector lanes, where it forms its
    // segment parameter from it too, and moves it to the integer side.
    const __m128 uLanes = _mm_set1_ps(u);
    const __m128i truncated = KIND == 3 ? _mm_cvttps_epi32(uLanes) : _mm_setzero_si128();
    const int i = KIND == 3 ? _mm_cvtsi128_si32(truncated) : _mm_cvttss_si32(_mm_set_ss(u));
    // Inside the keys (a time that is no number is not): a segment before
    // the last, or the last one short of the last key's 1e-6.
    if (u >= 1e-6f && (unsigned(i) + 2u < unsigned(keyCount) || (i == keyCount - 2 && u < float(keyCount - 1) - 1e-6f)))
        [[likely]] {
        if constexpr (KIND == 3) {
            const uint8_t* field;
            const float* entry;
            size_t inChunk;
            const int width = m3dSplUniformChunk<3>(b, table, i, chunkMultiplier, field, entry, inChunk);
            if (width != 0) [[likely]] {
                // The segment parameter u - i in every lane, formed from the
                // truncation in the lanes (no move back from the integer
                // side).
                const __m128 sLanes = _mm_sub_ps(uLanes, _mm_cvtepi32_ps(truncated));
                out[0] = width == 16 ? m3dSplHermitePackedSegment<false>(entry, field, inChunk, sLanes, STEP2)
                                     : m3dSplHermitePackedSegment<true>(entry, field, inChunk, sLanes, STEP2);
                return;
            }
        } else {
            __m128 k0, k1;
            if (m3dSplDecodeUniformPair<N>(b, table, i, chunkMultiplier, k0, k1)) {
                m3dSplInterpolateLanes<KIND>(k0, k1, u - float(i), STEP2, out);
                return;
            }
        }
    }
    m3dSplEvaluatePackedKeys<KIND>(b, keyCount, timeFlags, u, out);
}

// m3dSplEvaluatePackedStep<KIND, true> out of line, in m3d_spline_pack.cpp
// (the same kinds): keys two time units apart take a call, so that the
// inline read of the others carries one copy and no second test.
template <int KIND>
void m3dSplEvaluatePackedStep2(const uint8_t* b, const uint8_t* table, int keyCount, uint32_t chunkMultiplier, float x,
                               float* out);

// The kind KIND's value at x of keyCount packed keys b, key i at time i (2i
// with m3dSPL_PACKED_STEP2 in timeFlags; chunkMultiplier the
// m3dSplChunkMultiplierOf of the chunk size b[2] and keyCount, table the
// entries m3dSplFillChunkTable wrote for the chunks it reaches): the segment
// from the implicit times, its two keys decoded together with the kind's
// component count constant. The values are those of the decoded keys with
// their times stored, to the bit for the linear and quaternion kinds and to
// float precision for the Hermite one (the same whichever read decodes the
// keys), except for x within 1e-6 of a key step of either end, which holds
// the end key (as FindSegment does).
template <int KIND>
inline void m3dSplEvaluatePacked(const uint8_t* b, const uint8_t* table, int keyCount, uint32_t timeFlags,
                                 uint32_t chunkMultiplier, float x, float* out)
{
    if (timeFlags & m3dSPL_PACKED_STEP2) [[unlikely]] {
        m3dSplEvaluatePackedStep2<KIND>(b, table, keyCount, chunkMultiplier, x, out);
        return;
    }
    m3dSplEvaluatePackedStep<KIND, false>(b, table, keyCount, chunkMultiplier, x, out);
}
