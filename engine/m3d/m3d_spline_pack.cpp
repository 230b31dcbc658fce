// Packed spline keys: the packer, its chunk-size search and chunk sharing, the
// decoder of every read of packed keys but the inline evaluation of a
// segment in a chunk of the usual layout (m3d_spline_packed.h), and the
// simplifications around packing (constant channels, key reduction).
//
// Packed buffer, native byte order, offsets from its start:
//   0  u16  constant mask (bit j: component j is its base for every key)
//   2  u8   C, keys per chunk
//   3  u8   0
//   4  per component {float base, float range}
//   then one u32 chunk word per chunk (ceil(keys / C)):
//        bits 0-3 8-bit delta flags, bits 4-7 flat flags (components 0-3),
//        bits 8-31 offset of the chunk's data (chunks whose data and flags
//        are equal may point to one copy; no other two chunks' data overlap)
//   then the chunk data: u16 start (and u16 scale unless flat) per component
//   that is not constant, then per key the deltas of the components that are
//   neither constant nor flat (u8 or u16).
// Components from the fifth on have no flags: when not constant they always
// carry a scale and 16-bit deltas (a scale of 0 when the chunk is flat).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_spline_packed.h"
#include "engine/os/os_heap.h"

namespace {

constexpr int kMaxComponents = 16;
constexpr int kFlagComponents = 4;   // components with delta and flat flags
// The furthest last key time packing resamples to one key per frame: 2^20
// frames, about nine and a half hours at 30 frames a second, 40 MiB of keys
// at most.
constexpr float kMaxPackFrames = 1048576.0f;

void Reverse2(uint8_t* p) { std::swap(p[0], p[1]); }

void Reverse4(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

int WordsOffset(int components) { return 4 + 8 * components; }

// Chunks of c keys that hold keyCount keys (without forming keyCount + c,
// which a count from a file can push past the int range).
int ChunkCount(int keyCount, int c) { return keyCount / c + (keyCount % c != 0 ? 1 : 0); }

bool IsFlat(uint32_t word, int j) { return j < kFlagComponents && (word & (0x10u << j)) != 0; }

bool Is8Bit(uint32_t word, int j) { return j < kFlagComponents && (word & (0x1u << j)) != 0; }

// Bits set in each 4-bit value.
constexpr uint8_t kBitCount4[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Bytes of a chunk's starts and scales, and of one key's deltas: a flat
// component has a start (2 bytes), a varying one a start and a scale (4) and
// a delta a key (1 or 2), a component past the flagged four always the
// latter with 16-bit deltas. Counted by bits, not per component: every
// evaluation of packed keys asks.
[[gnu::always_inline]] inline void ChunkSizes(int components, uint32_t mask, uint32_t word, int& headerBytes,
                                              int& keyBytes)
{
    const uint32_t live = ~mask & ((1u << components) - 1);
    const uint32_t flat = live & (word >> 4) & 0xFu;
    const uint32_t varying = live & ~(word >> 4) & 0xFu;
    const int eight = kBitCount4[varying & word & 0xFu];
    const int unflagged = (live >> kFlagComponents) ? std::popcount(live >> kFlagComponents) : 0;
    headerBytes = 2 * kBitCount4[flat] + 4 * kBitCount4[varying] + 4 * unflagged;
    keyBytes = 2 * kBitCount4[varying] - eight + 2 * unflagged;
}

// Header checks shared by the layout check and the byte-order conversion;
// gives C and the chunk count.
bool HeaderFits(int components, int keyCount, const uint8_t* b, int size, int& c, int& chunks)
{
    if (components < 1 || components > kMaxComponents || keyCount < 1 || size < 4)
        return false;
    c = b[2];
    if (c < 1)
        return false;
    chunks = ChunkCount(keyCount, c);
    return int64_t(WordsOffset(components)) + 4 * int64_t(chunks) <= size;
}

// One chunk's data block: where it starts, the chunk word's flag byte (which
// sets the block's layout) and its keys.
struct CHUNK_BLOCK {
    uint32_t offset;
    uint8_t flags;
    int keys;
};

// The distinct data blocks of the chunks, ordered by offset, each with the
// most keys any chunk reads from it. False when a block lies outside the
// buffer's data or overlaps another block without being the same block read
// with the same flags: the packer lays blocks one after another and lets a
// chunk point to an earlier block only when both have the same flags, so
// that each byte of the data has one meaning, which is what makes the
// byte-order conversion its own inverse. False too when the header does not
// fit (HeaderFits).
bool ChunkBlocks(int components, int keyCount, const uint8_t* b, int size, std::vector<CHUNK_BLOCK>& blocks)
{
    int c = 0, chunks = 0;
    if (!HeaderFits(components, keyCount, b, size, c, chunks))
        return false;
    const uint32_t mask = m3dSplLoadU16(b);
    const int64_t dataStart = WordsOffset(components) + 4 * int64_t(chunks);
    blocks.resize(size_t(chunks));
    for (int i = 0; i < chunks; ++i) {
        const uint32_t word = m3dSplLoadU32(b + WordsOffset(components) + 4 * i);
        blocks[size_t(i)] = {word >> 8, uint8_t(word), (i == chunks - 1) ? keyCount - i * c : c};
    }
    std::sort(blocks.begin(), blocks.end(), [](const CHUNK_BLOCK& x, const CHUNK_BLOCK& y) {
        return x.offset != y.offset ? x.offset < y.offset : x.keys > y.keys;
    });
    size_t distinct = 0;
    int64_t end = dataStart;   // the end of the blocks so far
    for (const CHUNK_BLOCK& block : blocks) {
        if (distinct > 0 && block.offset == blocks[distinct - 1].offset) {
            if (block.flags != blocks[distinct - 1].flags)
                return false;
            continue;   // the same block, fewer or as many keys
        }
        int headerBytes = 0, keyBytes = 0;
        ChunkSizes(components, mask, block.flags, headerBytes, keyBytes);
        if (block.offset < end)
            return false;
        end = int64_t(block.offset) + headerBytes + int64_t(block.keys) * keyBytes;
        if (end > size)
            return false;
        blocks[distinct++] = block;
    }
    blocks.resize(distinct);
    return true;
}

bool LayoutValid(int components, int keyCount, const uint8_t* b, int size)
{
    std::vector<CHUNK_BLOCK> blocks;
    return ChunkBlocks(components, keyCount, b, size, blocks);
}

// Reverses the 16-bit fields of each of the buffer's chunk data blocks (from
// ChunkBlocks); the mask must be native.
void SwapChunkData(int components, uint8_t* b, const std::vector<CHUNK_BLOCK>& blocks)
{
    const uint32_t mask = m3dSplLoadU16(b);
    for (const CHUNK_BLOCK& block : blocks) {
        uint8_t* p = b + block.offset;
        for (int j = 0; j < components; ++j) {
            if (mask & (1u << j))
                continue;
            Reverse2(p);
            p += 2;
            if (!IsFlat(block.flags, j)) {
                Reverse2(p);
                p += 2;
            }
        }
        for (int m = 0; m < block.keys; ++m) {
            for (int j = 0; j < components; ++j) {
                if ((mask & (1u << j)) || IsFlat(block.flags, j))
                    continue;
                if (Is8Bit(block.flags, j)) {
                    p += 1;
                } else {
                    Reverse2(p);
                    p += 2;
                }
            }
        }
    }
}

// Reverses the mask, the ranges and the chunk words (C is a byte, so the
// chunk count reads alike in both orders).
void SwapHeader(int components, int keyCount, uint8_t* b)
{
    Reverse2(b);
    for (int j = 0; j < 2 * components; ++j)
        Reverse4(b + 4 + 4 * j);
    const int chunks = ChunkCount(keyCount, b[2]);
    for (int i = 0; i < chunks; ++i)
        Reverse4(b + WordsOffset(components) + 4 * i);
}

uint16_t Quantise(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 64000.0f)
        return 64000;
    return uint16_t(x);
}

}   // namespace

const m3dSPL_PACK_STEP_ROWS m3dSPL_PACK_STEPS4 = {
    {m3dSPL_PACK_STEP16, m3dSPL_PACK_STEP16, m3dSPL_PACK_STEP16, m3dSPL_PACK_STEP16},
    {m3dSPL_PACK_DELTA16, m3dSPL_PACK_DELTA16, m3dSPL_PACK_DELTA16, m3dSPL_PACK_DELTA16},
    {256.0f * m3dSPL_PACK_DELTA16, 256.0f * m3dSPL_PACK_DELTA16, 256.0f * m3dSPL_PACK_DELTA16,
     256.0f * m3dSPL_PACK_DELTA16}};

// ---------------------------------------------------------------------------
// Buffer

void m3dSPL_PACK_BUFFER::Append(const void* bytes, int n)
{
    if (n <= 0)
        return;
    if (size + n > capacity) {
        int grown = capacity * 2;
        if (grown < size + n)
            grown = size + n;
        data = static_cast<uint8_t*>(dsRealloc(data, size_t(grown)));
        capacity = grown;
    }
    if (bytes)
        std::memcpy(data + size, bytes, size_t(n));
    else
        std::memset(data + size, 0, size_t(n));
    size += n;
}

void m3dSPL_PACK_BUFFER::Free()
{
    dsFree(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

// ---------------------------------------------------------------------------
// Decoding

bool m3dSplPackedLayoutValid(int components, int keyCount, const void* bytes, int size)
{
    return bytes && LayoutValid(components, keyCount, static_cast<const uint8_t*>(bytes), size);
}

bool m3dSplPackedFromForeignOrder(int components, int keyCount, void* bytes, int size)
{
    uint8_t* b = static_cast<uint8_t*>(bytes);
    int c = 0, chunks = 0;
    if (!b || !HeaderFits(components, keyCount, b, size, c, chunks))
        return false;
    SwapHeader(components, keyCount, b);
    std::vector<CHUNK_BLOCK> blocks;
    if (!ChunkBlocks(components, keyCount, b, size, blocks))
        return false;
    SwapChunkData(components, b, blocks);
    return true;
}

namespace {

// Packed keys first .. first + COUNT - 1 of one chunk (c keys a chunk, the
// chunk's index given) into out[0 .. COUNT - 1]: the chunk's starts and
// scales read once for all of them. COMPONENTS is the component count when
// the caller knows it (the loops over the components then unroll), else 0
// and `components` holds it.
//
// The chunk word's flags vary from chunk to chunk, so they choose no branch:
// every component that is not constant reads a start, a scale and a delta a
// key, a flat one its scale as 0 (its own start's bytes, masked) and its
// delta from its start's bytes too, and an 8-bit delta d reads as the 16-bit
// delta 256 d (the high byte of the two bytes that end at it, the byte
// before lying in the chunk's starts and scales). No read leaves the chunk's
// bytes. The constant mask is the spline's and the same for every chunk: it
// keeps its branch.
template <int COUNT, int COMPONENTS>
[[gnu::always_inline]] inline void DecodeChunkKeys(const uint8_t* b, int components, int chunk, int inChunk,
                                                   float* const* out)
{
    static_assert(std::endian::native == std::endian::little, "8-bit deltas read as the high byte of a pair");
    const int n = COMPONENTS ? COMPONENTS : components;
    const uint32_t mask = m3dSplLoadU16(b);
    const uint32_t word = m3dSplLoadU32(b + WordsOffset(n) + 4 * chunk);
    int headerBytes = 0, keyBytes = 0;
    ChunkSizes(n, mask, word, headerBytes, keyBytes);
    const uint8_t* field = b + (word >> 8);
    const uint8_t* delta = field + headerBytes + ptrdiff_t(inChunk) * keyBytes;
    for (int j = 0; j < n; ++j) {
        const float base = m3dSplLoadFloat(b + 4 + 8 * j);
        if (mask & (1u << j)) {
            for (int m = 0; m < COUNT; ++m)
                out[m][j] = base;
            continue;
        }
        const float range = m3dSplLoadFloat(b + 8 + 8 * j);
        // flat and eight: 1 for a flat component and for an 8-bit delta, else
        // 0; varying: a mask, all ones unless the component is flat.
        const uint32_t flat = j < kFlagComponents ? (word >> (4 + j)) & 1u : 0u;
        const uint32_t eight = j < kFlagComponents ? (word >> j) & 1u & ~flat : 0u;
        const uint32_t varying = flat - 1u;
        const float start = float(m3dSplLoadU16(field)) * (range * m3dSPL_PACK_STEP16) + base;
        // A delta's weight: the chunk's scale times the 16-bit unit.
        const float weight =
            float(m3dSplLoadU16(field + 2 * ptrdiff_t(1u - flat)) & varying) * (range * m3dSPL_PACK_DELTA16);
        const uint8_t* d = delta - ptrdiff_t(eight);
        d += (field - d) & -ptrdiff_t(flat);
        const uint32_t keep = 0xffffu ^ (eight * 0xffu);
        const ptrdiff_t keyStep = keyBytes & ptrdiff_t(int32_t(varying));
        for (int m = 0; m < COUNT; ++m)
            out[m][j] = start + float(m3dSplLoadU16(d + m * keyStep) & keep) * weight;
        field += 4 - 2 * ptrdiff_t(flat);
        delta += ptrdiff_t((2u - eight) & varying);
    }
}

// Keys k and k + 1 of COMPONENTS components (0: `components`).
template <int COMPONENTS>
[[gnu::always_inline]] inline void DecodePair(const uint8_t* b, int components, int k, float* out0, float* out1)
{
    const int c = b[2];
    const int chunk = m3dSplChunkOf(k, c), inChunk = k - chunk * c;
    if (inChunk + 1 == c) {
        // The next key starts the next chunk.
        float* const first[1] = {out0};
        float* const second[1] = {out1};
        DecodeChunkKeys<1, COMPONENTS>(b, components, chunk, inChunk, first);
        DecodeChunkKeys<1, COMPONENTS>(b, components, chunk + 1, 0, second);
        return;
    }
    float* const outs[2] = {out0, out1};
    DecodeChunkKeys<2, COMPONENTS>(b, components, chunk, inChunk, outs);
}

}   // namespace

void m3dSplDecodeKey(const m3dSPL& spline, int k, float* out)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(spline.GetData());
    const int c = b[2];
    const int chunk = m3dSplChunkOf(k, c);
    float* const outs[1] = {out};
    DecodeChunkKeys<1, 0>(b, spline.GetComponentCount(), chunk, k - chunk * c, outs);
}

void m3dSplDecodeKeyPair(const m3dSPL& spline, int k, float* out0, float* out1)
{
    // The kinds most splines are (linear 1D, Hermite and 3D, quaternion)
    // with their component counts constant.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(spline.GetData());
    switch (const int components = spline.GetComponentCount()) {
    case 1: DecodePair<1>(b, components, k, out0, out1); break;
    case 3: DecodePair<3>(b, components, k, out0, out1); break;
    case 4: DecodePair<4>(b, components, k, out0, out1); break;
    default: DecodePair<0>(b, components, k, out0, out1); break;
    }
}

// ---------------------------------------------------------------------------
// Evaluation

namespace {

// Where a chunk of COMPONENTS (3 or 4) components, none of them constant or
// flat, puts each component's delta within a key, by the 8-bit flags: the
// byte offset of the two bytes read (for an 8-bit delta those ending at it,
// whose high byte it is) and their mask; a lane past the components reads
// the first delta's bytes as 0.
struct DELTA_LAYOUT {
    int32_t at[4];
    int32_t keep[4];
    int32_t keyBytes;
};

template <int COMPONENTS>
constexpr std::array<DELTA_LAYOUT, 16> MakeDeltaLayouts()
{
    std::array<DELTA_LAYOUT, 16> layouts{};
    for (uint32_t eight = 0; eight < 16; ++eight) {
        DELTA_LAYOUT& l = layouts[eight];
        int key = 0;
        for (int j = 0; j < COMPONENTS; ++j) {
            const bool isEight = ((eight >> j) & 1u) != 0;
            l.at[j] = isEight ? key - 1 : key;
            l.keep[j] = isEight ? 0xff00 : 0xffff;
            key += isEight ? 1 : 2;
        }
        l.keyBytes = key;
    }
    return layouts;
}

template <int COMPONENTS>
constexpr std::array<DELTA_LAYOUT, 16> kDeltaLayouts = MakeDeltaLayouts<COMPONENTS>();

// m3dSplDecodeUniformPair for a chunk whose components mix 8-bit and 16-bit
// deltas: the starts and scales read as there, each delta where the chunk's
// flags put it; the values (to the bit) those of DecodeChunkKeys. False,
// nothing written, for keys in two chunks or chunks with constant or flat
// components.
template <int COMPONENTS>
bool DecodeMixedWidthPair(const uint8_t* b, int k, __m128& v0, __m128& v1)
{
    constexpr uint32_t kAll = (1u << COMPONENTS) - 1;
    const int c = b[2];
    const size_t chunk = m3dSplChunkIndexOf(k, c);
    const int inChunk = k - int(chunk) * c;
    const uint32_t word = m3dSplLoadU32(b + 4 + 8 * COMPONENTS + 4 * chunk);
    if (inChunk + 1 == c || ((m3dSplLoadU16(b) | (word >> 4)) & kAll) != 0)
        return false;
    const DELTA_LAYOUT& l = kDeltaLayouts<COMPONENTS>[word & kAll];
    const uint8_t* field = b + (word >> 8);
    const uint8_t* key0 = field + 4 * COMPONENTS + ptrdiff_t(inChunk) * l.keyBytes;
    const uint8_t* key1 = key0 + l.keyBytes;
    const auto deltas = [&](const uint8_t* key) {
        const auto at = [&](int j) { return int(m3dSplLoadU16(key + l.at[j])) & l.keep[j]; };
        return _mm_cvtepi32_ps(_mm_setr_epi32(at(0), at(1), at(2), COMPONENTS == 4 ? at(3) : 0));
    };
    __m128 base, range;
    m3dSplBasesAndRanges<COMPONENTS>(b, base, range);
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    const __m128 pairLo = _mm_castsi128_ps(_mm_unpacklo_epi16(pairs, zero));
    const __m128 pairHi = _mm_castsi128_ps(_mm_unpackhi_epi16(pairs, zero));
    const __m128 starts = _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(pairLo, pairHi, _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 scales = _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(pairLo, pairHi, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128 start = _mm_add_ps(_mm_mul_ps(starts, _mm_mul_ps(range, _mm_set1_ps(m3dSPL_PACK_STEP16))), base);
    const __m128 weight = _mm_mul_ps(scales, _mm_mul_ps(range, _mm_set1_ps(m3dSPL_PACK_DELTA16)));
    v0 = _mm_add_ps(start, _mm_mul_ps(deltas(key0), weight));
    v1 = _mm_add_ps(start, _mm_mul_ps(deltas(key1), weight));
    return true;
}

// What a chunk of COMPONENTS (2, 3 or 4) components reads for each
// component by the component's state: constant (no bytes), flat (a start),
// 8-bit or 16-bit deltas (a start, a scale and a delta a key). For each
// lane, the offset of its start's and its scale's two bytes from the chunk's
// data and of its delta's two bytes in the first key (for an 8-bit delta
// those ending at it, whose high byte it is), with their masks; a lane with no such
// field reads the first varying component's bytes as 0, and a constant lane
// (all ones in `constant`) takes the component's base. Layouts with no
// varying component have `keyBytes` -1: they are read one component at a
// time.
struct CHUNK_LANES {
    alignas(16) uint32_t constant[4];
    alignas(16) uint32_t startKeep[4];
    alignas(16) uint32_t scaleKeep[4];
    alignas(16) uint32_t deltaKeep[4];
    int8_t startAt[4];
    int8_t scaleAt[4];
    int8_t deltaAt[4];
    int32_t keyBytes;
    bool allVary;   // every component varies: the starts and scales are pairs
};

// The index of a chunk's component states: bit j set for a varying
// component j, bit 4 + j for a flat one or one of 16-bit deltas.
constexpr uint32_t StateIndex(uint32_t mask, uint32_t word, uint32_t all)
{
    const uint32_t constant = mask & all;
    const uint32_t flat = (word >> 4) & all & ~constant;
    const uint32_t varying = all & ~constant & ~flat;
    return varying | ((flat | (varying & ~word)) << 4);
}

template <int COMPONENTS>
constexpr std::array<CHUNK_LANES, 256> MakeChunkLanes()
{
    std::array<CHUNK_LANES, 256> table{};
    for (uint32_t index = 0; index < 256; ++index) {
        CHUNK_LANES& l = table[index];
        const uint32_t varying = index & 0xFu, low = index >> 4;
        int header = 0, key = 0, firstStart = -1, firstDelta = 0;
        int deltaAt[4] = {}, startAt[4] = {}, scaleAt[4] = {};
        bool hasStart[4] = {}, hasScale[4] = {}, isEight[4] = {};
        for (int j = 0; j < COMPONENTS; ++j) {
            const bool vary = ((varying >> j) & 1u) != 0, lowBit = ((low >> j) & 1u) != 0;
            if (!vary && !lowBit)
                continue;   // constant: no bytes
            hasStart[j] = true;
            startAt[j] = header;
            header += 2;
            if (!vary)
                continue;   // flat: a start only
            if (firstStart < 0) {
                firstStart = startAt[j];
                firstDelta = lowBit ? 0 : -1;
            }
            hasScale[j] = true;
            scaleAt[j] = header;
            header += 2;
            isEight[j] = !lowBit;
            deltaAt[j] = isEight[j] ? key - 1 : key;
            key += isEight[j] ? 1 : 2;
        }
        if (firstStart < 0) {
            l.keyBytes = -1;
            continue;
        }
        for (int j = 0; j < 4; ++j) {
            const bool inside = j < COMPONENTS;
            l.startAt[j] = int8_t(inside && hasStart[j] ? startAt[j] : firstStart);
            l.startKeep[j] = inside && hasStart[j] ? 0xffff : 0;
            l.scaleAt[j] = int8_t(inside && hasScale[j] ? scaleAt[j] : firstStart);
            l.scaleKeep[j] = inside && hasScale[j] ? 0xffff : 0;
            // The keys follow the chunk's starts and scales.
            l.deltaAt[j] = int8_t((inside && hasScale[j] ? deltaAt[j] : firstDelta) + header);
            l.deltaKeep[j] = inside && hasScale[j] ? (isEight[j] ? 0xff00 : 0xffff) : 0;
            l.constant[j] = inside && !hasStart[j] ? 0xffffffffu : 0u;
        }
        l.keyBytes = key;
        l.allVary = varying == (1u << COMPONENTS) - 1;
    }
    return table;
}

template <int COMPONENTS>
constexpr std::array<CHUNK_LANES, 256> kChunkLanes = MakeChunkLanes<COMPONENTS>();

// COUNT (1 or 2) keys of one chunk, from its inChunk-th on, of COMPONENTS
// (2, 3 or 4) components into the lanes of v[0 .. COUNT - 1], whatever the
// chunk's layout (8-bit and 16-bit deltas side by side, flat or constant
// components) as long as one component varies: each field where the chunk's
// flags put it, read into the lanes of a register; the values (to the bit)
// those of DecodeChunkKeys. No read leaves the chunk's starts, scales and
// the keys read. False, nothing written, for a chunk of no varying
// component.
template <int COMPONENTS, int COUNT>
bool DecodeChunkLanes(const uint8_t* b, size_t chunk, int inChunk, __m128* v)
{
    constexpr uint32_t kAll = (1u << COMPONENTS) - 1;
    const uint32_t word = m3dSplLoadU32(b + 4 + 8 * COMPONENTS + 4 * chunk);
    const uint32_t index = StateIndex(m3dSplLoadU16(b), word, kAll);
    // The layouts most chunks are (every component varying, every delta of
    // one width) as the inline read decodes them.
    if (index == kAll * 0x11u || index == kAll) {
        const uint8_t* field = b + (word >> 8);
        __m128 unused;
        if (index == kAll)
            m3dSplDecodeUniformLanes<COMPONENTS, true, COUNT>(b, field, inChunk, v[0], COUNT == 2 ? v[1] : unused);
        else
            m3dSplDecodeUniformLanes<COMPONENTS, false, COUNT>(b, field, inChunk, v[0], COUNT == 2 ? v[1] : unused);
        return true;
    }
    const CHUNK_LANES& l = kChunkLanes<COMPONENTS>[index];
    if (l.keyBytes < 0)
        return false;
    const uint8_t* field = b + (word >> 8);
    const uint8_t* key0 = field + ptrdiff_t(inChunk) * l.keyBytes;
    const auto lanes = [](const uint8_t* p, const int8_t* at, const uint32_t* keep) {
        const auto one = [&](int j) { return int(m3dSplLoadU16(p + at[j])); };
        const __m128i raw = _mm_setr_epi32(one(0), one(1), COMPONENTS > 2 ? one(2) : 0, COMPONENTS > 3 ? one(3) : 0);
        return _mm_cvtepi32_ps(_mm_and_si128(raw, _mm_load_si128(reinterpret_cast<const __m128i*>(keep))));
    };
    __m128 base, range;
    m3dSplBasesAndRanges<COMPONENTS>(b, base, range);
    const __m128 unit = _mm_mul_ps(range, _mm_set1_ps(m3dSPL_PACK_DELTA16));
    const __m128 step = _mm_mul_ps(range, _mm_set1_ps(m3dSPL_PACK_STEP16));
    if (l.allVary) {
        // Every component varies: the starts and scales are pairs, read as
        // the common layout reads them (three components' 12 bytes in two
        // reads, for a chunk's one key of 8-bit deltas may end 3 bytes on).
        __m128i pairs;
        if constexpr (COMPONENTS == 2)
            pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field));
        else if constexpr (COMPONENTS == 3)
            pairs = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(field)),
                                       _mm_cvtsi32_si128(int(m3dSplLoadU32(field + 8))));
        else
            pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
        const __m128 starts = _mm_cvtepi32_ps(_mm_and_si128(pairs, _mm_set1_epi32(0xffff)));
        const __m128 scales = _mm_cvtepi32_ps(_mm_srli_epi32(pairs, 16));
        const __m128 start = _mm_add_ps(_mm_mul_ps(starts, step), base);
        const __m128 weight = _mm_mul_ps(scales, unit);
        for (int m = 0; m < COUNT; ++m)
            v[m] = _mm_add_ps(start, _mm_mul_ps(lanes(key0 + m * l.keyBytes, l.deltaAt, l.deltaKeep), weight));
        return true;
    }
    const __m128 starts = lanes(field, l.startAt, l.startKeep);
    const __m128 scales = lanes(field, l.scaleAt, l.scaleKeep);
    const __m128 start = _mm_add_ps(_mm_mul_ps(starts, step), base);
    const __m128 constant = _mm_load_ps(reinterpret_cast<const float*>(l.constant));
    const __m128 weight = _mm_mul_ps(scales, unit);
    for (int m = 0; m < COUNT; ++m) {
        const __m128 value =
            _mm_add_ps(start, _mm_mul_ps(lanes(key0 + m * l.keyBytes, l.deltaAt, l.deltaKeep), weight));
        v[m] = _mm_or_ps(_mm_and_ps(constant, base), _mm_andnot_ps(constant, value));
    }
    return true;
}

// Keys k and k + 1 of COMPONENTS (2, 3 or 4) components by DecodeChunkLanes:
// the two from one chunk, or from a chunk's end and the next one's start.
// False for keys in a chunk of no varying component (v0 may be written).
template <int COMPONENTS>
bool DecodeChunkLanesPair(const uint8_t* b, int k, __m128& v0, __m128& v1)
{
    const int c = b[2];
    const size_t chunk = m3dSplChunkIndexOf(k, c);
    const int inChunk = k - int(chunk) * c;
    if (inChunk + 1 == c) {
        // Across the chunk's end: the one segment of a chunk of the usual
        // layouts that the inline read leaves to this call. Two such chunks
        // read each key by the inline read's decoding, with no table.
        constexpr uint32_t kAll = (1u << COMPONENTS) - 1;
        const uint8_t* words = b + WordsOffset(COMPONENTS) + 4 * chunk;
        const uint32_t word0 = m3dSplLoadU32(words), word1 = m3dSplLoadU32(words + 4);
        const uint32_t layout0 = word0 & (kAll * 0x11u), layout1 = word1 & (kAll * 0x11u);
        if ((b[0] & kAll) == 0 && (layout0 == 0 || layout0 == kAll) && (layout1 == 0 || layout1 == kAll)) {
            __m128 unused;
            const uint8_t* field0 = b + (word0 >> 8);
            const uint8_t* field1 = b + (word1 >> 8);
            if (layout0 == 0)
                m3dSplDecodeUniformLanes<COMPONENTS, false, 1>(b, field0, size_t(inChunk), v0, unused);
            else
                m3dSplDecodeUniformLanes<COMPONENTS, true, 1>(b, field0, size_t(inChunk), v0, unused);
            if (layout1 == 0)
                m3dSplDecodeUniformLanes<COMPONENTS, false, 1>(b, field1, 0, v1, unused);
            else
                m3dSplDecodeUniformLanes<COMPONENTS, true, 1>(b, field1, 0, v1, unused);
            return true;
        }
        return DecodeChunkLanes<COMPONENTS, 1>(b, chunk, inChunk, &v0) &&
               DecodeChunkLanes<COMPONENTS, 1>(b, chunk + 1, 0, &v1);
    }
    __m128 v[2];
    if (!DecodeChunkLanes<COMPONENTS, 2>(b, chunk, inChunk, v))
        return false;
    v0 = v[0];
    v1 = v[1];
    return true;
}

}   // namespace

// The decoded keys go to m3dSplInterpolateLanes in the lanes of one
// register, as those m3dSplDecodeUniformPair reads.
template <int KIND>
void m3dSplEvaluatePackedKeys(const uint8_t* b, int keyCount, uint32_t timeFlags, float u, float* out)
{
    constexpr int N = m3dSPL_PACKED_COMPONENTS<KIND>;
    const bool step2 = (timeFlags & m3dSPL_PACKED_STEP2) != 0;
    float k0[4] = {}, k1[4] = {};
    if (!(u >= 1e-6f) || u >= float(keyCount - 1) - 1e-6f) {
        // Held at the first key (also for a time that is no number) or the
        // last.
        const int k = u >= 1e-6f ? keyCount - 1 : 0;
        const int c = b[2];
        const int chunk = m3dSplChunkOf(k, c);
        float* const held[1] = {k0};
        DecodeChunkKeys<1, N>(b, N, chunk, k - chunk * c, held);
        for (int j = 0; j < m3dSPL_PACKED_VALUES<KIND>; ++j)
            out[j] = k0[j];
        return;
    }
    const int i = int(u) < keyCount - 2 ? int(u) : keyCount - 2;
    if constexpr (N >= 2) {
        // Mixed widths by the short table of the flags, then flat or constant
        // components by the table of the component states.
        __m128 lanes0 = _mm_setzero_ps(), lanes1 = _mm_setzero_ps();
        bool read = false;
        if constexpr (N >= 3)
            read = DecodeMixedWidthPair<N>(b, i, lanes0, lanes1);
        if (read || DecodeChunkLanesPair<N>(b, i, lanes0, lanes1)) {
            m3dSplInterpolateLanes<KIND>(lanes0, lanes1, u - float(i), step2, out);
            return;
        }
    }
    DecodePair<N>(b, N, i, k0, k1);
    m3dSplInterpolateLanes<KIND>(_mm_loadu_ps(k0), _mm_loadu_ps(k1), u - float(i), step2, out);
}

template void m3dSplEvaluatePackedKeys<0>(const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedKeys<1>(const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedKeys<2>(const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedKeys<3>(const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedKeys<7>(const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedKeys<8>(const uint8_t*, int, uint32_t, float, float*);

template <int KIND>
void m3dSplEvaluatePackedStep2(const uint8_t* b, const uint8_t* table, int keyCount, uint32_t chunkMultiplier, float x,
                               float* out)
{
    m3dSplEvaluatePackedStep<KIND, true>(b, table, keyCount, chunkMultiplier, x, out);
}

template void m3dSplEvaluatePackedStep2<0>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedStep2<1>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedStep2<2>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedStep2<3>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedStep2<7>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);
template void m3dSplEvaluatePackedStep2<8>(const uint8_t*, const uint8_t*, int, uint32_t, float, float*);

// ---------------------------------------------------------------------------
// Chunk table

namespace {

// The components of the kinds m3dSplEvaluatePacked reads inline; 0 for the
// others.
int InlineComponents(int kind)
{
    switch (kind) {
    case 0: return m3dSPL_PACKED_COMPONENTS<0>;
    case 1: return m3dSPL_PACKED_COMPONENTS<1>;
    case 2: return m3dSPL_PACKED_COMPONENTS<2>;
    case 3: return m3dSPL_PACKED_COMPONENTS<3>;
    case 7: return m3dSPL_PACKED_COMPONENTS<7>;
    case 8: return m3dSPL_PACKED_COMPONENTS<8>;
    default: return 0;
    }
}

size_t EntryBytes(int components)
{
    return size_t(components == 1 ? m3dSPL_CHUNK_ENTRY_BYTES<1> : m3dSPL_CHUNK_ENTRY_BYTES<2>);
}

// A chunk's entry of COMPONENTS (2 to 4) lanes: its start and weight lanes,
// those of the Hermite kind in its components' order 0, 1, 2, 0.
template <int COMPONENTS>
void FillLanes(const uint8_t* b, const uint8_t* field, bool eight, bool hermite, float* entry)
{
    __m128 start, weight;
    if (eight)
        m3dSplUniformStartWeight<COMPONENTS, true, true>(b, field, start, weight);
    else
        m3dSplUniformStartWeight<COMPONENTS, false, true>(b, field, start, weight);
    if (hermite) {
        start = _mm_shuffle_ps(start, start, _MM_SHUFFLE(0, 2, 1, 0));
        weight = _mm_shuffle_ps(weight, weight, _MM_SHUFFLE(0, 2, 1, 0));
    }
    _mm_store_ps(entry, start);
    _mm_store_ps(entry + 4, weight);
}

}   // namespace

size_t m3dSplChunkTableBytes(int kind, const uint8_t* b, int keyCount, int size, bool& full)
{
    full = false;
    const int n = InlineComponents(kind);
    if (n == 0 || keyCount <= 0 || size < WordsOffset(n) + 4 || b[2] == 0)
        return 0;
    const size_t entry = EntryBytes(n);
    // Chunks of one key are never read inline (a segment's two keys lie in
    // two chunks).
    const size_t chunks = b[2] < 2 ? 1 : size_t(ChunkCount(keyCount, b[2]));
    full = chunks * entry <= 2 * size_t(size);
    return full ? chunks * entry : entry;
}

void m3dSplFillChunkTable(int kind, const uint8_t* b, int size, float* table, size_t bytes)
{
    std::memset(table, 0, bytes);
    const int n = InlineComponents(kind);
    if (n == 0)
        return;
    const size_t entry = EntryBytes(n);
    const uint32_t all = (1u << n) - 1;
    // With a constant component the inline read takes no chunk's entry.
    if ((b[0] & all) != 0)
        return;
    for (size_t chunk = 0; chunk < bytes / entry; ++chunk) {
        const size_t wordAt = size_t(WordsOffset(n)) + 4 * chunk;
        if (wordAt + 4 > size_t(size))
            return;
        const uint32_t word = m3dSplLoadU32(b + wordAt);
        const uint32_t layout = word & (all * 0x11u);
        const size_t fieldAt = word >> 8;
        if ((layout != 0 && layout != all) || fieldAt + 4 * size_t(n) > size_t(size))
            continue;
        const uint8_t* field = b + fieldAt;
        const bool eight = layout == all;
        float* e = table + chunk * entry / sizeof(float);
        switch (n) {
        case 1: {
            // DecodeChunkKeys's operations, the weight of an 8-bit delta 256
            // times the 16-bit one's (exact products, so the same values).
            const float base = m3dSplLoadFloat(b + 4), range = m3dSplLoadFloat(b + 8);
            e[0] = float(m3dSplLoadU16(field)) * (range * m3dSPL_PACK_STEP16) + base;
            e[1] = float(m3dSplLoadU16(field + 2)) *
                   (range * (eight ? 256.0f * m3dSPL_PACK_DELTA16 : m3dSPL_PACK_DELTA16));
            break;
        }
        case 2: FillLanes<2>(b, field, eight, false, e); break;
        case 3: FillLanes<3>(b, field, eight, kind == 3, e); break;
        default: FillLanes<4>(b, field, eight, false, e); break;
        }
    }
}

// ---------------------------------------------------------------------------
// Packing

void m3dSPL::KeyRangeBounds(int first, int count, float* min, float* range) const
{
    float max[kMaxComponents];
    for (int j = 0; j < components; ++j) {
        min[j] = m3dWORLD_RANGE;
        max[j] = -m3dWORLD_RANGE;
    }
    float key[kMaxComponents];
    for (int i = first; i < first + count; ++i) {
        GetKeyComponents(i, key);
        for (int j = 0; j < components; ++j) {
            if (key[j] < min[j])
                min[j] = key[j];
            if (key[j] > max[j])
                max[j] = key[j];
        }
    }
    for (int j = 0; j < components; ++j)
        range[j] = max[j] - min[j];
}

bool m3dSPL::Pack(int c, m3dSPL_PACK_BUFFER& buffer, const m3dSPL_PACK_PARAMS& params) const
{
    if (keyCount <= 0 || (flags & FLAG_PACKED) || c < 1 || c > 255 || components > kMaxComponents)
        return false;
    const int origin = buffer.size;
    float base[kMaxComponents], range[kMaxComponents];
    KeyRangeBounds(0, keyCount, base, range);
    uint16_t mask = 0;
    for (int j = 0; j < components; ++j)
        if (params.errConst > range[j])
            mask = uint16_t(mask | (1u << j));

    uint8_t head[4] = {0, 0, uint8_t(c), 0};
    std::memcpy(head, &mask, 2);
    buffer.Append(head, 4);
    for (int j = 0; j < components; ++j) {
        buffer.Append(&base[j], 4);
        buffer.Append(&range[j], 4);
    }
    const int chunks = ChunkCount(keyCount, c);
    const int wordsAt = buffer.size;
    buffer.Append(nullptr, 4 * chunks);
    const int flagMask = (1 << (components < kFlagComponents ? components : kFlagComponents)) - 1;

    for (int ci = 0; ci < chunks; ++ci) {
        const int first = ci * c;
        const int keys = (keyCount - first < c) ? keyCount - first : c;
        float lo[kMaxComponents], spread[kMaxComponents];
        KeyRangeBounds(first, keys, lo, spread);
        uint16_t s[kMaxComponents] = {}, u[kMaxComponents] = {};
        float start[kMaxComponents] = {}, span[kMaxComponents] = {};
        int eight = 0, flat = 0;
        for (int j = 0; j < components; ++j) {
            if (mask & (1u << j))
                continue;
            const float inv = 1.0f / range[j];
            uint16_t sj = Quantise((lo[j] - base[j]) * inv * 64000.0f);
            float st = float(sj) * range[j] * m3dSPL_PACK_STEP16 + base[j];
            while (st > lo[j] && sj > 0) {
                --sj;
                st = float(sj) * range[j] * m3dSPL_PACK_STEP16 + base[j];
            }
            const float top = lo[j] + spread[j];
            uint16_t uj = Quantise((top - st) * inv * 64000.0f + 0.99999f);
            float sp = float(uj) * range[j] * m3dSPL_PACK_STEP16;
            while (st + sp < top && uj < 64000) {
                ++uj;
                sp = float(uj) * range[j] * m3dSPL_PACK_STEP16;
            }
            if (j < kFlagComponents && (uj == 0 || sp < params.errConst)) {
                flat |= 1 << j;
                sj = Quantise((spread[j] * 0.5f + lo[j] - base[j]) * inv * 64000.0f);
                uj = 0;
            } else if (j < kFlagComponents && params.errPack > sp * 0.004f) {
                eight |= 1 << j;
            }
            s[j] = sj;
            u[j] = uj;
            start[j] = st;
            span[j] = sp;
        }
        const int offset = buffer.size - origin;
        if (offset >= (1 << 24)) {
            buffer.size = origin;
            return false;
        }
        const uint32_t word =
            uint32_t((eight | flat | mask) & flagMask) | (uint32_t(flat & flagMask) << 4) | (uint32_t(offset) << 8);
        std::memcpy(buffer.data + wordsAt + 4 * ci, &word, 4);
        for (int j = 0; j < components; ++j) {
            if (mask & (1u << j))
                continue;
            buffer.Append(&s[j], 2);
            if (!(flat & (1 << j)))
                buffer.Append(&u[j], 2);
        }
        float key[kMaxComponents];
        for (int m = 0; m < keys; ++m) {
            GetKeyComponents(first + m, key);
            for (int j = 0; j < components; ++j) {
                if ((mask & (1u << j)) || (flat & (1 << j)))
                    continue;
                const float t = span[j] > 0.0f ? (key[j] - start[j]) / span[j] : 0.0f;
                if (eight & (1 << j)) {
                    float d = t * 250.0f + 0.5f;
                    const uint8_t d8 = !(d > 0.0f) ? 0 : (d >= 250.0f ? 250 : uint8_t(d));
                    buffer.Append(&d8, 1);
                } else {
                    const uint16_t d16 = Quantise(t * 64000.0f + 0.5f);
                    buffer.Append(&d16, 2);
                }
            }
        }
    }

    // Chunk sharing: a chunk whose bytes equal an earlier chunk's (with the
    // same flags, so that both read their bytes alike) points to that copy.
    if (!(params.flags & m3dSPL_PACK_PARAMS::CHUNK_NO_MERGE) && chunks > 1) {
        uint8_t* words = buffer.data + wordsAt;
        for (int ci = 1; ci < chunks; ++ci) {
            const uint32_t word = m3dSplLoadU32(words + 4 * ci);
            const int own = int(word >> 8);
            const int end = (ci + 1 < chunks) ? int(m3dSplLoadU32(words + 4 * (ci + 1)) >> 8) : buffer.size - origin;
            const int length = end - own;
            for (int k = ci - 1; k >= 0; --k) {
                const uint32_t other = m3dSplLoadU32(words + 4 * k);
                const int at = int(other >> 8);
                const int otherLength = int(m3dSplLoadU32(words + 4 * (k + 1)) >> 8) - at;
                if (otherLength != length || length <= 0 || (other & 0xff) != (word & 0xff) ||
                    std::memcmp(buffer.data + origin + at, buffer.data + origin + own, size_t(length)) != 0)
                    continue;
                std::memmove(buffer.data + origin + own, buffer.data + origin + end,
                             size_t(buffer.size - origin - end));
                buffer.size -= length;
                for (int later = ci + 1; later < chunks; ++later) {
                    const uint32_t w = m3dSplLoadU32(words + 4 * later) - (uint32_t(length) << 8);
                    std::memcpy(words + 4 * later, &w, 4);
                }
                const uint32_t shared = (word & 0xff) | (uint32_t(at) << 8);
                std::memcpy(words + 4 * ci, &shared, 4);
                break;
            }
        }
    }
    return true;
}

void m3dSPL_PACK_PARAMS::SetDefaults()
{
    flags = 0;
    chunkSizeMin = 4;
    chunkSizeMax = 64;
    errConst = 0.004f;
    errPack = 0.003f;
    errHalfrate = 0.005f;
}

bool m3dSPL::NeedsResample(const m3dSPL* spline, float minimum, float maximum)
{
    if (!spline)
        return false;
    const int n = spline->GetKeyCount();
    if (n < 2)
        return true;
    return spline->GetKeyTime(0) > minimum || spline->GetKeyTime(n - 1) < maximum || !spline->HasUniformTimes();
}

void m3dSPL::PackSpline(const m3dSPL_PACK_PARAMS& params)
{
    if (keyCount < 2 || (flags & FLAG_PACKED))
        return;
    CollapseIfConstant(params.errConst);
    const uint32_t f = params.flags;
    if ((f & (m3dSPL_PACK_PARAMS::CHUNKS | m3dSPL_PACK_PARAMS::REMOVE_ARG)) && !HasUniformTimes()) {
        // Both forms keep one key per frame with the times implied, so keys
        // at other times are resampled first. A spline that cannot be (its
        // last key beyond kMaxPackFrames, or no memory) keeps its keys as
        // they are: packing them as if they were a frame apart would move them.
        const float last = GetKeyTime(keyCount - 1);
        m3dSPL* uniform = last <= kMaxPackFrames ? Resample(0.0f, last, 1.0f) : nullptr;
        if (!uniform)
            return;
        Swap(*uniform);
        delete uniform;
    }
    if ((f & m3dSPL_PACK_PARAMS::CHUNKS) && keyCount >= 5) {
        if ((f & m3dSPL_PACK_PARAMS::HALFRATE) && !(flags & FLAG_TIME_STEP_2) && keyCount >= 3) {
            m3dSPL* half = Resample(0.0f, GetKeyTime(keyCount - 1), 2.0f);
            if (half) {
                Swap(*half);
                delete half;
                flags |= FLAG_TIME_STEP_2;
            }
        }
        int lo = params.chunkSizeMin, hi = params.chunkSizeMax, step = 1;
        if (!(f & m3dSPL_PACK_PARAMS::CHUNK_EVEN_SIZE)) {
            lo &= ~1;
            hi &= ~1;
            step = 2;
        }
        m3dSPL_PACK_BUFFER a, b;
        m3dSPL_PACK_BUFFER* best = &a;
        m3dSPL_PACK_BUFFER* other = &b;
        bool found = Pack(lo, *best, params);
        for (int c = lo + step; c < hi; c += step) {
            other->size = 0;
            if (!Pack(c, *other, params))
                continue;
            if (!found || other->size <= best->size) {
                std::swap(best, other);
                found = true;
            }
            if (other->size > 2 * best->size)
                break;
        }
        if (found && best->size < dataSize) {
            Resize(best->size);
            std::memcpy(data, best->data, size_t(best->size));
            flags |= FLAG_PACKED;
        }
        a.Free();
        b.Free();
    }
    if (!(flags & FLAG_PACKED) && !TimesImplicit() && (f & m3dSPL_PACK_PARAMS::REMOVE_ARG)) {
        for (int i = 0; i < keyCount; ++i)
            std::memmove(data + ptrdiff_t(i) * components, data + ptrdiff_t(i) * (components + 1) + 1,
                         sizeof(float) * size_t(components));
        flags |= FLAG_NO_TIMES;
        Resize(components * 4 * keyCount);
    }
    RefreshReadConstants();
}

bool m3dSPL::CollapseIfConstant(float threshold)
{
    if (flags & FLAG_PACKED)
        return false;
    if (keyCount <= 1)
        return true;
    float first[kMaxComponents], key[kMaxComponents];
    GetKeyComponents(0, first);
    for (int i = 1; i < keyCount; ++i) {
        GetKeyComponents(i, key);
        for (int j = 0; j < components; ++j)
            if (!(std::fabs(key[j] - first[j]) < threshold))
                return false;
    }
    SetKeyCount(1);
    data[0] = 0.0f;
    std::memcpy(data + 1, first, sizeof(float) * size_t(components));
    return true;
}

void m3dSPL::ReduceKeys(float threshold)
{
    if (keyCount < 3 || (flags & FLAG_PACKED))
        return;
    int last = 0;
    float ref[kMaxComponents], key[kMaxComponents];
    GetKeyComponents(0, ref);
    for (int i = 1; i < keyCount; ++i) {
        GetKeyComponents(i, key);
        bool differs = false;
        for (int j = 0; j < components && !differs; ++j)
            differs = std::fabs(key[j] - ref[j]) >= threshold;
        if (!differs)
            continue;
        if (i - last > 1) {
            RemoveKeys(last + 1, i - last - 1);
            i = last + 1;
        }
        std::memcpy(ref, key, sizeof ref);
        last = i;
    }
    if (keyCount - 1 - last > 1)
        RemoveKeys(last + 1, keyCount - 2 - last);
}

bool m3dSPL::SetPackedKeys(int flags_, int keyCount_, const void* bytes, int size)
{
    if (!m3dSplPackedLayoutValid(components, keyCount_, bytes, size))
        return false;
    Resize(size);
    std::memcpy(data, bytes, size_t(size));
    keyCount = keyCount_;
    flags = uint8_t((flags_ & FLAG_TIME_STEP_2) | FLAG_PACKED);
    RefreshReadConstants();
    return true;
}

void m3dSPL::SwapByteOrder()
{
    uint8_t* b = reinterpret_cast<uint8_t*>(data);
    if (!(flags & FLAG_PACKED)) {
        for (int i = 0; i + 4 <= dataSize; i += 4)
            Reverse4(b + i);
        RefreshReadConstants();
        return;
    }
    std::vector<CHUNK_BLOCK> blocks;
    if (!ChunkBlocks(components, keyCount, b, dataSize, blocks))
        return;
    SwapChunkData(components, b, blocks);
    SwapHeader(components, keyCount, b);
}
