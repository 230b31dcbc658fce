#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/m3d/m3d_spline.h"

namespace {

using PACK = m3dSPL_PACK_PARAMS;

std::unique_ptr<m3dSPL> PackMake(int kind, int n) { return std::unique_ptr<m3dSPL>(m3dSplCreate(kind, n)); }

// Key i at time i with components f(i, j).
template <class F>
std::unique_ptr<m3dSPL> PackFilled(int kind, int n, F f)
{
    std::unique_ptr<m3dSPL> s = PackMake(kind, n);
    float key[16];
    for (int i = 0; i < n; ++i) {
        key[0] = float(i);
        for (int j = 0; j < s->GetComponentCount(); ++j)
            key[j + 1] = f(i, j);
        s->SetKeyRaw(i, key);
    }
    return s;
}

// The packed form of s with c keys per chunk, as a spline of s's kind.
std::unique_ptr<m3dSPL> PackedCopy(const m3dSPL& s, int c, const PACK& params, int* bytes = nullptr)
{
    m3dSPL_PACK_BUFFER buffer;
    EXPECT_TRUE(s.Pack(c, buffer, params));
    std::unique_ptr<m3dSPL> packed = PackMake(s.GetKind(), 0);
    EXPECT_TRUE(packed->SetPackedKeys(0, s.GetKeyCount(), buffer.data, buffer.size));
    if (bytes)
        *bytes = buffer.size;
    buffer.Free();
    return packed;
}

uint16_t PackU16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

uint32_t PackU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

float PackF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

}   // namespace

TEST(m3dSplPack, ConstantChannelCollapsesToOneUnpackedKey)
{
    for (uint32_t flags : {uint32_t(PACK::CHUNKS), uint32_t(PACK::CHUNKS | PACK::REMOVE_ARG)}) {
        std::unique_ptr<m3dSPL> s = PackFilled(2, 30, [](int i, int j) { return 1.0f + j + 0.0004f * (i % 2); });
        s->SetKeyTime(29, 40.0f);   // times not uniform either
        s->PackSpline(PACK(flags, 0.001f, 0.01f, 0.0f));
        ASSERT_EQ(s->GetKeyCount(), 1);
        EXPECT_FALSE(s->GetFlags() & m3dSPL::FLAG_PACKED);
        EXPECT_EQ(s->GetKeyTime(0), 0.0f);
        float v[3];
        s->GetKeyValue(0, v);
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(v[2], 3.0f);
    }
    // Not constant: nothing changes.
    std::unique_ptr<m3dSPL> moving = PackFilled(0, 3, [](int i, int) { return float(i); });
    EXPECT_FALSE(moving->CollapseIfConstant(0.5f));
    EXPECT_EQ(moving->GetKeyCount(), 3);
}

TEST(m3dSplPack, FourKeysAreNeverChunkPackedButLoseTheirTimes)
{
    std::unique_ptr<m3dSPL> s = PackFilled(0, 4, [](int i, int) { return float(i * i); });
    s->PackSpline(PACK(PACK::CHUNKS | PACK::REMOVE_ARG, 0.001f, 0.01f, 0.0f));
    EXPECT_EQ(s->GetFlags(), m3dSPL::FLAG_NO_TIMES);
    ASSERT_EQ(s->GetKeyCount(), 4);
    EXPECT_EQ(s->GetDataSize(), 16);
    for (int i = 0; i < 4; ++i) {
        float key[2];
        s->GetKey(i, key);
        EXPECT_EQ(key[0], float(i));
        EXPECT_EQ(key[1], float(i * i));
    }
}

TEST(m3dSplPack, ChunkSizeSearchRoundsToEvenSizesUnlessAskedNotTo)
{
    const struct {
        uint32_t flags;
        int expected;
    } cases[] = {{PACK::CHUNKS, 10}, {PACK::CHUNKS | PACK::CHUNK_EVEN_SIZE, 11}};
    for (const auto& c : cases) {
        std::unique_ptr<m3dSPL> s = PackFilled(2, 60, [](int i, int j) { return std::sin(0.1f * i + j) * 10.0f; });
        PACK params(c.flags, 0.001f, 0.01f, 0.0f);
        params.chunkSizeMin = params.chunkSizeMax = 11;
        s->PackSpline(params);
        ASSERT_TRUE(s->GetFlags() & m3dSPL::FLAG_PACKED);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(s->GetData())[2], c.expected);
    }
}

TEST(m3dSplPack, HalfRateKeepsEveryOtherTimeAndPacks)
{
    std::unique_ptr<m3dSPL> s = PackFilled(0, 41, [](int i, int) { return float(i) * 0.5f; });
    s->PackSpline(PACK(PACK::CHUNKS | PACK::HALFRATE, 0.001f, 0.01f, 0.0f));
    EXPECT_TRUE(s->GetFlags() & m3dSPL::FLAG_TIME_STEP_2);
    ASSERT_TRUE(s->GetFlags() & m3dSPL::FLAG_PACKED);
    ASSERT_EQ(s->GetKeyCount(), 21);
    EXPECT_EQ(s->GetKeyTime(20), 40.0f);
    float y = 0;
    s->Evaluate(13.0f, &y);
    EXPECT_NEAR(y, 6.5f, 0.01f);
}

TEST(m3dSplPack, IdenticalChunksShareOneCopyUnlessNoMerge)
{
    // Four chunks of 8 keys repeating one pattern.
    std::unique_ptr<m3dSPL> s = PackFilled(0, 32, [](int i, int) { return float((i % 8) * (i % 8)); });
    int merged = 0, separate = 0;
    std::unique_ptr<m3dSPL> a = PackedCopy(*s, 8, PACK(PACK::CHUNKS, 0.001f, 0.01f, 0.0f), &merged);
    std::unique_ptr<m3dSPL> b =
        PackedCopy(*s, 8, PACK(PACK::CHUNKS | PACK::CHUNK_NO_MERGE, 0.001f, 0.01f, 0.0f), &separate);
    ASSERT_GT(separate, merged);
    const int chunkBytes = (separate - merged) / 3;
    EXPECT_EQ(separate - merged, 3 * chunkBytes);
    const uint8_t* words = reinterpret_cast<const uint8_t*>(a->GetData()) + 12;
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(PackU32(words + 4 * c), PackU32(words));
    for (int i = 0; i < 32; ++i) {
        float ya = 0, yb = 0;
        a->GetKeyValue(i, &ya);
        b->GetKeyValue(i, &yb);
        EXPECT_EQ(ya, yb);
        EXPECT_NEAR(ya, float((i % 8) * (i % 8)), 49.0f / 64000.0f + 1e-5f);
    }
    // The shared copy changes byte order once, however many chunks point to it.
    std::unique_ptr<m3dSPL> swapped(a->Clone());
    swapped->SwapByteOrder();
    std::vector<uint8_t> foreign(reinterpret_cast<const uint8_t*>(swapped->GetData()),
                                 reinterpret_cast<const uint8_t*>(swapped->GetData()) + swapped->GetDataSize());
    ASSERT_TRUE(m3dSplPackedFromForeignOrder(1, 32, foreign.data(), int(foreign.size())));
    EXPECT_EQ(memcmp(foreign.data(), a->GetData(), foreign.size()), 0);
}

// Many chunks sharing one copy of their data: an entry a chunk of the table
// a spline keeps for its inline read would outgrow the packed bytes several
// times, so it keeps chunk 0's alone; every segment still reads as its
// decoded keys, in the first chunk and in the shared ones.
TEST(m3dSplPack, ChunksSharingTheirDataReadAsTheirDecodedKeys)
{
    constexpr int n = 4000;
    for (const int kind : {0, 2, 3, 7}) {
        std::unique_ptr<m3dSPL> source =
            PackFilled(kind, n, [](int i, int j) { return float((i % 8) * (j + 1)) - 3.0f; });
        int bytes = 0;
        std::unique_ptr<m3dSPL> packed = PackedCopy(*source, 8, PACK(PACK::CHUNKS, 0.001f, 0.01f, 0.0f), &bytes);
        ASSERT_LT(bytes, n) << "kind " << kind;   // 500 chunks' words and one copy of their data
        std::unique_ptr<m3dSPL> plain = PackMake(kind, n);
        float key[5];
        for (int i = 0; i < n; ++i) {
            packed->GetKey(i, key);
            plain->SetKeyRaw(i, key);
        }
        for (int q = 0; q < 4 * n; ++q) {
            const float x = float(q) * 0.2497f;
            float want[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7};
            plain->Evaluate(x, want);
            packed->Evaluate(x, got);
            if (kind == 3)
                ASSERT_NEAR(got[0], want[0], 2e-5f) << "x " << x;
            else
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "kind " << kind << " x " << x;
        }
    }
}

// Every kind, random keys and chunk sizes: decoded keys stay within the
// tolerance their chunk's storage allows, and each chunk's quantised start
// and span cover its keys.
TEST(m3dSplPack, RandomSplinesDecodeWithinTheirTolerance)
{
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    const float errConst = 0.001f, errPack = 0.05f;
    for (int round = 0; round < 60; ++round) {
        const int kind = round % 9;
        const int n = 5 + int(rng() % 90);
        const int c = 1 + int(rng() % 40);
        const int style = int(rng() % 3);   // rough, smooth, partly constant
        std::unique_ptr<m3dSPL> s = PackFilled(kind, n, [&](int i, int j) {
            if (style == 1)
                return std::sin(0.05f * i + j) * (j + 1);
            if (style == 2 && j % 2 == 0)
                return 3.0f;
            return value(rng);
        });
        const PACK params(PACK::CHUNKS, errConst, errPack, 0.0f);
        std::unique_ptr<m3dSPL> p = PackedCopy(*s, c, params);
        const int comps = s->GetComponentCount();
        const uint8_t* b = reinterpret_cast<const uint8_t*>(p->GetData());
        const uint32_t mask = PackU16(b);
        float lo[16], spread[16];
        for (int k = 0; k < n; ++k) {
            const int chunk = k / c;
            const uint32_t word = PackU32(b + 4 + 8 * comps + 4 * chunk);
            float want[16], got[16];
            s->GetKeyComponents(k, want);
            p->GetKeyComponents(k, got);
            for (int j = 0; j < comps; ++j) {
                const float range = PackF32(b + 8 + 8 * j);
                float tolerance = range / 64000.0f;
                if (mask & (1u << j))
                    tolerance = errConst;
                else if (j < 4 && (word & (0x10u << j)))
                    tolerance = errConst + range / 64000.0f;
                else if (j < 4 && (word & (1u << j)))
                    tolerance = errPack;
                EXPECT_NEAR(got[j], want[j], tolerance + 2e-5f) << "kind " << kind << " key " << k << " comp " << j;
            }
        }
        // A segment's two keys, read together (within a chunk or across
        // its end), are the keys read one by one.
        for (int k = 0; k + 1 < n; ++k) {
            float k0[17], k1[17], one[17], next[17];
            ASSERT_EQ(p->GetSegmentKeys(float(k) + 0.5f, k0, k1), 1);
            p->GetKey(k, one);
            p->GetKey(k + 1, next);
            EXPECT_EQ(std::memcmp(k0, one, sizeof(float) * size_t(comps + 1)), 0) << "kind " << kind << " key " << k;
            EXPECT_EQ(std::memcmp(k1, next, sizeof(float) * size_t(comps + 1)), 0) << "kind " << kind << " key " << k;
        }
        // Starts and spans of every chunk.
        const int chunks = (n + c - 1) / c;
        for (int chunk = 0; chunk < chunks; ++chunk) {
            const uint32_t word = PackU32(b + 4 + 8 * comps + 4 * chunk);
            const uint8_t* field = b + (word >> 8);
            const int first = chunk * c;
            s->KeyRangeBounds(first, std::min(c, n - first), lo, spread);
            for (int j = 0; j < comps; ++j) {
                if (mask & (1u << j))
                    continue;
                const float base = PackF32(b + 4 + 8 * j), range = PackF32(b + 8 + 8 * j);
                const uint16_t sj = PackU16(field);
                field += 2;
                if (j < 4 && (word & (0x10u << j)))
                    continue;
                const uint16_t uj = PackU16(field);
                field += 2;
                const float start = float(sj) * range * 1.5625e-5f + base;
                const float span = float(uj) * range * 1.5625e-5f;
                if (sj > 0) {
                    EXPECT_LE(start, lo[j]);
                }
                if (uj < 64000) {
                    EXPECT_GE(start + span, lo[j] + spread[j]);
                }
            }
        }
    }
}

TEST(m3dSplPack, PackedKeysIgnoreSettersAndResizing)
{
    std::unique_ptr<m3dSPL> s = PackFilled(2, 40, [](int i, int j) { return float(i * (j + 1)); });
    s->PackSpline(PACK(PACK::CHUNKS, 0.001f, 0.01f, 0.0f));
    ASSERT_TRUE(s->GetFlags() & m3dSPL::FLAG_PACKED);
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(s->GetData()),
                                      reinterpret_cast<const uint8_t*>(s->GetData()) + s->GetDataSize());
    s->SetKey(3, 3.0f, m3dV{9, 9, 9});
    s->SetKeyTime(3, 7.0f);
    const float key[4] = {0, 1, 2, 3};
    s->SetKeyRaw(1, key);
    s->SetKeyComponents(2, key);
    s->InsertKeys(0, 2);
    s->AppendKeys(1);
    s->RemoveKeys(0, 5);
    s->NormalizeColorKeys();
    s->ReduceKeys(100.0f);
    s->PackSpline(PACK(PACK::CHUNKS | PACK::REMOVE_ARG, 0.001f, 0.01f, 0.0f));
    EXPECT_EQ(s->GetKeyCount(), 40);
    ASSERT_EQ(s->GetDataSize(), int(before.size()));
    EXPECT_EQ(memcmp(s->GetData(), before.data(), before.size()), 0);
}

TEST(m3dSplPack, ReduceKeysKeepsKeysThatMoveFromTheLastKeptOne)
{
    std::unique_ptr<m3dSPL> s = PackMake(0, 6);
    const float values[6] = {0.0f, 0.1f, 0.2f, 1.0f, 1.05f, 2.0f};
    for (int i = 0; i < 6; ++i)
        s->SetKey(i, float(i), values[i]);
    s->ReduceKeys(0.5f);
    ASSERT_EQ(s->GetKeyCount(), 3);
    const float times[3] = {0, 3, 5}, kept[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        float key[2];
        s->GetKey(i, key);
        EXPECT_EQ(key[0], times[i]);
        EXPECT_EQ(key[1], kept[i]);
    }
    // The last key stays even when it does not move.
    std::unique_ptr<m3dSPL> flat = PackFilled(0, 5, [](int, int) { return 1.0f; });
    flat->ReduceKeys(0.5f);
    ASSERT_EQ(flat->GetKeyCount(), 2);
    EXPECT_EQ(flat->GetKeyTime(1), 4.0f);
}

TEST(m3dSplPack, LayoutCheckRefusesHeadersThatDoNotFitTheBuffer)
{
    std::unique_ptr<m3dSPL> s = PackFilled(0, 20, [](int i, int) { return float(i % 7); });
    m3dSPL_PACK_BUFFER buffer;
    ASSERT_TRUE(s->Pack(8, buffer, PACK(PACK::CHUNKS | PACK::CHUNK_NO_MERGE, 0.001f, 0.01f, 0.0f)));
    const std::vector<uint8_t> good(buffer.data, buffer.data + buffer.size);
    buffer.Free();
    ASSERT_TRUE(m3dSplPackedLayoutValid(1, 20, good.data(), int(good.size())));

    auto withWord = [&](int chunk, uint32_t word) {
        std::vector<uint8_t> b = good;
        memcpy(b.data() + 12 + 4 * chunk, &word, 4);
        return b;
    };
    const uint32_t first = PackU32(good.data() + 12), second = PackU32(good.data() + 16);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int keys;
    } cases[] = {
        {"chunk size 0",
         [&] {
             std::vector<uint8_t> b = good;
             b[2] = 0;
             return b;
         }(),
         20},
        {"last chunk's deltas cut", std::vector<uint8_t>(good.begin(), good.end() - 1), 20},
        {"more keys than chunk words", good, 40},
        {"the most keys a count holds", good, INT32_MAX},
        {"no keys", good, 0},
        {"offset past the end", withWord(2, 0xffffff00u), 20},
        {"offset into the header", withWord(1, 4u << 8), 20},
        // Each data byte has one meaning: a chunk's data starts where no
        // other chunk's lies, or is another chunk's, read with the same flags.
        {"data overlapping the first chunk's", withWord(1, (first & ~0xffu) + (1u << 8) + (second & 0xffu)), 20},
        {"the first chunk's data with other flags", withWord(1, first ^ 0x1u), 20},
        {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 3), 20},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(m3dSplPackedLayoutValid(1, c.keys, c.bytes.data(), int(c.bytes.size()))) << c.what;
        std::unique_ptr<m3dSPL> target = PackMake(0, 0);
        EXPECT_FALSE(target->SetPackedKeys(0, c.keys, c.bytes.data(), int(c.bytes.size()))) << c.what;
        EXPECT_EQ(target->GetFlags(), 0) << c.what;
    }
}

TEST(m3dSplPack, ByteOrderConversionRoundTrips)
{
    std::unique_ptr<m3dSPL> s = PackFilled(7, 50, [](int i, int j) { return std::cos(0.2f * i + j); });
    s->PackSpline(PACK(PACK::CHUNKS, 0.001f, 0.01f, 0.0f));
    ASSERT_TRUE(s->GetFlags() & m3dSPL::FLAG_PACKED);
    std::unique_ptr<m3dSPL> copy(s->Clone());
    copy->SwapByteOrder();
    EXPECT_NE(memcmp(copy->GetData(), s->GetData(), size_t(s->GetDataSize())), 0);
    std::vector<uint8_t> foreign(reinterpret_cast<const uint8_t*>(copy->GetData()),
                                 reinterpret_cast<const uint8_t*>(copy->GetData()) + copy->GetDataSize());
    ASSERT_TRUE(m3dSplPackedFromForeignOrder(4, 50, foreign.data(), int(foreign.size())));
    EXPECT_EQ(memcmp(foreign.data(), s->GetData(), foreign.size()), 0);
}

TEST(m3dSplPack, KeysThatCannotBeResampledStayWhereTheyAre)
{
    // A last key far beyond any animation would resample to 10^8 keys or
    // more: the spline keeps its keys, times and values, unpacked.
    for (float last : {1.0e8f, 3.0e38f}) {
        std::unique_ptr<m3dSPL> s = PackFilled(0, 6, [](int i, int) { return float(i * 3); });
        s->SetKeyTime(5, last);
        s->PackSpline(PACK(PACK::CHUNKS | PACK::REMOVE_ARG, 0.001f, 0.01f, 0.0f));
        EXPECT_EQ(s->GetFlags(), 0u) << last;
        ASSERT_EQ(s->GetKeyCount(), 6);
        EXPECT_EQ(s->GetKeyTime(4), 4.0f);
        EXPECT_EQ(s->GetKeyTime(5), last);
        float v;
        s->GetKeyValue(5, &v);
        EXPECT_EQ(v, 15.0f);
    }
}

// The segment of packed keys (implicit times, one or two apart) agrees
// with FindSegment at and around the ends and for a time that is no number:
// the keys around x, or the end key x is held at.
TEST(m3dSplPack, PackedSegmentKeysFollowFindSegmentAtTheEnds)
{
    for (const int timeStep : {1, 2}) {
        std::unique_ptr<m3dSPL> s = PackFilled(3, 12, [](int i, int j) { return float(i * 3 + j); });
        std::unique_ptr<m3dSPL> p = PackedCopy(*s, 5, PACK(PACK::CHUNKS, 1e-4f, 1e-3f, 0.0f));
        if (timeStep == 2) {
            m3dSPL_PACK_BUFFER buffer;
            ASSERT_TRUE(s->Pack(5, buffer, PACK(PACK::CHUNKS, 1e-4f, 1e-3f, 0.0f)));
            ASSERT_TRUE(p->SetPackedKeys(m3dSPL::FLAG_TIME_STEP_2, 12, buffer.data, buffer.size));
            buffer.Free();
        }
        const float last = float(11 * timeStep);
        for (const float x : {std::nanf(""), -3.0f, 0.0f, 1e-7f, 0.5f, float(timeStep), 4.99f * float(timeStep),
                              last - 0.5f, last - 1e-7f, last, last + 4.0f}) {
            float k0[4], k1[4], want0[4], want1[4];
            const int segment = p->FindSegment(x);
            const int both = p->GetSegmentKeys(x, k0, k1);
            EXPECT_EQ(both, segment >= 0 ? 1 : 0) << "x " << x << " step " << timeStep;
            p->GetKey(segment == -1 ? 0 : segment == -2 ? 11 : segment, want0);
            EXPECT_EQ(std::memcmp(k0, want0, sizeof k0), 0) << "x " << x << " step " << timeStep;
            if (segment >= 0) {
                p->GetKey(segment + 1, want1);
                EXPECT_EQ(std::memcmp(k1, want1, sizeof k1), 0) << "x " << x << " step " << timeStep;
            }
        }
    }
}

// Chunks of up to 255 keys over many keys: each key decodes within the
// chunk's tolerance of its value, a segment's keys read together are the
// keys read one by one, and the segment evaluates as those keys stored with
// their times.
TEST(m3dSplPack, LargeChunksFindEachKeysChunk)
{
    constexpr int kKeys = 2000;
    std::unique_ptr<m3dSPL> s =
        PackFilled(3, kKeys, [](int i, int j) { return std::sin(0.01f * float(i)) * float(j + 1); });
    for (const int c : {255, 254, 97, 3}) {
        std::unique_ptr<m3dSPL> p = PackedCopy(*s, c, PACK(PACK::CHUNKS, 1e-5f, 1e-6f, 0.0f));
        std::unique_ptr<m3dSPL> plain = PackMake(3, kKeys);
        float key[4];
        for (int k = 0; k < kKeys; ++k) {
            p->GetKey(k, key);
            plain->SetKeyRaw(k, key);
        }
        for (int k = 0; k < kKeys; ++k) {
            float want[3], got[3];
            s->GetKeyComponents(k, want);
            p->GetKeyComponents(k, got);
            for (int j = 0; j < 3; ++j)
                ASSERT_NEAR(got[j], want[j], 1e-3f) << "c " << c << " key " << k;
        }
        for (int k = 0; k + 1 < kKeys; k += 7) {
            float k0[4], k1[4], one[4], next[4];
            ASSERT_EQ(p->GetSegmentKeys(float(k) + 0.5f, k0, k1), 1);
            p->GetKey(k, one);
            p->GetKey(k + 1, next);
            ASSERT_EQ(std::memcmp(k0, one, sizeof one), 0) << "c " << c << " key " << k;
            ASSERT_EQ(std::memcmp(k1, next, sizeof next), 0) << "c " << c << " key " << k;
            for (const float x : {float(k) + 0.25f, float(k) + 0.75f}) {
                float got = 7.0f, want = 7.0f;
                p->Evaluate(x, &got);
                plain->Evaluate(x, &want);
                ASSERT_NEAR(got, want, 1e-5f) << "c " << c << " x " << x;
            }
        }
    }
}

namespace {

// Keys of four components in chunks of every layout the packer writes, by
// style: every delta 16-bit, every delta 8-bit, components of each kind side
// by side (16-bit, 8-bit, still for the first half, 8-bit), and a constant
// first component with every component still over the last keys (flat
// chunks at the buffer's end).
float PackStyleValue(int style, int i, int j, int n)
{
    switch (style) {
    case 0: return 50.0f * std::sin(0.7f * float(i) + float(j));
    case 1: return 0.5f * std::sin(0.3f * float(i) + float(j));
    case 2:
        if (j == 0)
            return 40.0f * std::sin(0.9f * float(i));
        if (j == 2 && i < n / 2)
            return -7.0f;
        return 0.4f * std::cos(0.5f * float(i) + float(j));
    default:
        if (j == 0)
            return 3.0f;
        return 30.0f * std::sin(0.6f * float(std::min(i, n - 20)) + float(j));
    }
}

}   // namespace

// Packed keys evaluate as the same keys decoded and stored with their times:
// to the bit for the linear and quaternion kinds, to float precision for the
// Hermite kind, whatever the chunks' layouts, the chunk size (1: every
// segment crosses a chunk's end) and the time step; through the base class,
// EvaluateOfKind and the kind's own evaluation alike.
TEST(m3dSplPack, PackedKeysEvaluateAsTheirDecodedKeys)
{
    constexpr int n = 45;
    const PACK params(PACK::CHUNKS, 0.001f, 0.01f, 0.0f);
    for (const int kind : {0, 1, 2, 3, 7, 8}) {
        for (int style = 0; style < 4; ++style) {
            std::unique_ptr<m3dSPL> s =
                PackFilled(kind, n, [&](int i, int j) { return PackStyleValue(style, i, j, n); });
            for (const int c : {1, 3, 8, 16, 64}) {
                for (const int step : {1, 2}) {
                    m3dSPL_PACK_BUFFER buffer;
                    ASSERT_TRUE(s->Pack(c, buffer, params));
                    std::unique_ptr<m3dSPL> packed = PackMake(kind, 0);
                    ASSERT_TRUE(
                        packed->SetPackedKeys(step == 2 ? m3dSPL::FLAG_TIME_STEP_2 : 0, n, buffer.data, buffer.size));
                    buffer.Free();
                    std::unique_ptr<m3dSPL> plain = PackMake(kind, n);
                    float key[17];
                    for (int i = 0; i < n; ++i) {
                        packed->GetKey(i, key);
                        ASSERT_EQ(key[0], float(i * step));
                        plain->SetKeyRaw(i, key);
                    }
                    const m3dSPL& base = *packed;
                    for (int q = -8; q <= 8 * (n - 1) + 8; ++q) {
                        const float x = float(step * q) * 0.125f;
                        float want[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7}, ofKind[4] = {7, 7, 7, 7};
                        plain->Evaluate(x, want);
                        base.Evaluate(x, got);
                        switch (kind) {
                        case 0: base.EvaluateOfKind<0>(x, ofKind); break;
                        case 2: base.EvaluateOfKind<2>(x, ofKind); break;
                        case 3: base.EvaluateOfKind<3>(x, ofKind); break;
                        case 7: base.EvaluateOfKind<7>(x, ofKind); break;
                        default: base.Evaluate(x, ofKind); break;
                        }
                        const auto where = [&] {
                            return ::testing::Message() << "kind " << kind << " style " << style << " c " << c
                                                        << " step " << step << " x " << x;
                        };
                        EXPECT_EQ(std::memcmp(got, ofKind, sizeof got), 0) << where();
                        if (kind == 3) {
                            EXPECT_NEAR(got[0], want[0], 1e-5f * 64.0f) << where();
                            EXPECT_EQ(static_cast<const m3dSPL_HERMIT&>(base).Evaluate(x), got[0]) << where();
                        } else {
                            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << where();
                        }
                    }
                }
            }
        }
    }
}

// Packed Hermite keys evaluate within a few float roundings of the cubic
// through their decoded keys worked out in double precision, measured
// against the size of the values and tangents the segment weighs: random
// keys of small and large size (where a segment's keys lie far inside their
// chunk's range) and keys far from zero, 8-bit and 16-bit deltas, segments
// inside a chunk and across its end, keys one and two time units apart
// (the reads here stay within 8e-8). A read that weighs a key's offset from
// its chunk's start apart from the start, where the two cancel, passes the
// bound (2e-7) by up to twice it.
TEST(m3dSplPack, PackedHermiteKeysKeepFloatPrecision)
{
    constexpr int n = 64;
    std::mt19937 rng(5150);
    for (int round = 0; round < 60; ++round) {
        const float amplitude = round % 3 == 0 ? 0.01f : round % 3 == 1 ? 1.0f : 100.0f;
        const float offset = round % 5 == 4 ? 50.0f * amplitude : 0.0f;
        const float tolerance = (round % 2 == 0 ? 1e-5f : 0.03f) * amplitude;
        const int c = round % 4 == 3 ? 1 + int(rng() % 8) : 62;
        const int step = 1 + (round / 2) % 2;
        std::uniform_real_distribution<float> component(-amplitude, amplitude);
        std::unique_ptr<m3dSPL> s =
            PackFilled(3, n, [&](int, int j) { return (j == 0 ? offset : 0.0f) + component(rng); });
        m3dSPL_PACK_BUFFER buffer;
        ASSERT_TRUE(s->Pack(c, buffer, PACK(PACK::CHUNKS, tolerance * 0.1f, tolerance, 0.0f)));
        std::unique_ptr<m3dSPL> packed = PackMake(3, 0);
        ASSERT_TRUE(packed->SetPackedKeys(step == 2 ? m3dSPL::FLAG_TIME_STEP_2 : 0, n, buffer.data, buffer.size));
        buffer.Free();
        double worst = 0.0;
        float worstAt = 0.0f;
        for (int q = 1; q < 32 * (n - 1); ++q) {
            const float x = float(step) * (float(q) * 0.03125f + 0.0009765625f);
            const int k = int(x / float(step));
            float a[4], b[4];
            packed->GetKey(k, a);
            packed->GetKey(k + 1, b);
            const double dt = double(b[0]) - double(a[0]);
            const double t = (double(x) - double(a[0])) / dt;
            const double m0 = dt * double(a[3]), m1 = dt * double(b[2]);
            const double want = (2 * t * t * t - 3 * t * t + 1) * double(a[1]) + (t * t * t - 2 * t * t + t) * m0 +
                                (3 * t * t - 2 * t * t * t) * double(b[1]) + (t * t * t - t * t) * m1;
            const double size = std::fabs(double(a[1])) + std::fabs(double(b[1])) + std::fabs(m0) + std::fabs(m1);
            float got = 0.0f;
            packed->Evaluate(x, &got);
            if (std::fabs(double(got) - want) / size > worst) {
                worst = std::fabs(double(got) - want) / size;
                worstAt = x;
            }
        }
        EXPECT_LT(worst, 2e-7) << "round " << round << " c " << c << " step " << step << " x " << worstAt;
    }
}

// Within 1e-6 of a key step of either end, and for a time that is no
// number, packed keys hold the end key, as their segment search does.
TEST(m3dSplPack, PackedKeysHoldTheEndKeysNearTheEnds)
{
    for (const int kind : {0, 2, 3, 7}) {
        std::unique_ptr<m3dSPL> s = PackFilled(kind, 20, [](int i, int j) { return 5.0f * std::sin(float(i + j)); });
        std::unique_ptr<m3dSPL> p = PackedCopy(*s, 6, PACK(PACK::CHUNKS, 1e-4f, 1e-3f, 0.0f));
        const int values = p->GetValueCount();
        float first[4] = {}, last[4] = {};
        p->GetKeyValue(0, first);
        p->GetKeyValue(19, last);
        const struct {
            float x;
            const float* held;
        } cases[] = {{std::nanf(""), first}, {-1.0f, first}, {0.0f, first}, {5e-7f, first},
                     {19.0f - 5e-7f, last},  {19.0f, last},  {1e9f, last}};
        for (const auto& c : cases) {
            float got[4] = {7, 7, 7, 7};
            p->Evaluate(c.x, got);
            EXPECT_EQ(std::memcmp(got, c.held, sizeof(float) * size_t(values)), 0) << "kind " << kind << " x " << c.x;
        }
    }
}

// A key's chunk is the quotient of its index by the chunk size for every
// index an int holds: around each multiple of the size, at 2^24 (where a
// 32-bit reciprocal stops being exact) and up to the int range's end.
TEST(m3dSplPack, ChunkOfAnyKeyIndexIsTheQuotient)
{
    for (int c = 1; c < 256; ++c) {
        const int last = 0x7fffffff;
        for (const int64_t around :
             {int64_t(0), int64_t(c), int64_t(1) << 24, int64_t(123456789), int64_t(last / c) * c, int64_t(last)}) {
            for (int64_t k = around - 2; k <= around + 2; ++k) {
                if (k < 0 || k > last)
                    continue;
                ASSERT_EQ(m3dSplChunkOf(int(k), c), int(k / c)) << "c " << c << " k " << k;
                ASSERT_EQ(m3dSplChunkIndexOf(int(k), c), size_t(k / c)) << "c " << c << " k " << k;
            }
        }
    }
}

// The multiplier a spline keeps for its chunk size divides exactly wherever
// it is kept: for every chunk size, at each multiple of the size around the
// ends of the key counts that keep it, up to the int range's end for sizes
// that are powers of two. Every spline whose key times are whole floats
// (up to 2^24 + 1 keys) keeps one for any size but 1; one more key than a
// size's exact range keeps none.
TEST(m3dSplPack, KeptChunkMultiplierDividesExactlyWhereKept)
{
    const int64_t whole = (int64_t(1) << 24) + 1;
    for (int c = 1; c < 256; ++c) {
        const bool power = (c & (c - 1)) == 0;
        // The largest count whose every key the multiplier divides exactly.
        const uint64_t m = ((uint64_t(1) << 32) + uint64_t(c) - 1) / uint64_t(c);
        const uint64_t e = m * uint64_t(c) - (uint64_t(1) << 32);
        const int64_t top = e == 0 ? int64_t(0x7fffffff) : int64_t(((uint64_t(1) << 32) - 1) / e);
        for (const int64_t n : {int64_t(2), int64_t(1000), whole, std::min<int64_t>(top, 0x7fffffff)}) {
            const uint32_t kept = m3dSplChunkMultiplierOf(c, int(n));
            if (c == 1) {
                EXPECT_EQ(kept, 0u) << "n " << n;
                continue;
            }
            if (n <= whole || power) {
                EXPECT_NE(kept, 0u) << "c " << c << " n " << n;
            }
            if (kept == 0)
                continue;
            for (const int64_t around : {int64_t(c), (n - 1) / c * c, n - 1}) {
                for (int64_t k = around - 2; k <= around + 2; ++k) {
                    if (k < 0 || k >= n)
                        continue;
                    ASSERT_EQ((uint64_t(k) * kept) >> 32, uint64_t(k / c)) << "c " << c << " n " << n << " k " << k;
                }
            }
        }
        if (!power && top < 0x7fffffff) {
            EXPECT_EQ(m3dSplChunkMultiplierOf(c, int(top + 1)), 0u) << "c " << c;
        }
    }
}

// Every way a spline comes to hold packed keys keeps what its evaluation
// needs of them: packed by PackSpline, given by SetPackedKeys (on a heap
// spline, one made in a caller's storage, as a file's are, and one that
// held other packed keys of another chunk size before, and bytes written
// in the other byte order and read back), copied, cloned, assigned,
// swapped and read through a reader. Each reads the values of its decoded keys stored with
// their times, for chunk sizes that are powers of two and others, every
// segment crossing a chunk's end (1), and keys one or two time units apart.
TEST(m3dSplPack, EveryWayToPackedKeysReadsItsDecodedKeys)
{
    constexpr int n = 300;
    const PACK params(PACK::CHUNKS, 1e-5f, 0.01f, 0.0f);
    for (const int kind : {0, 2, 3}) {
        std::unique_ptr<m3dSPL> source =
            PackFilled(kind, n, [](int i, int j) { return 20.0f * std::sin(0.05f * float(i) + float(j)); });
        for (const int c : {1, 16, 62, 97, 128}) {
            for (const int step : {1, 2}) {
                const int timeFlags = step == 2 ? m3dSPL::FLAG_TIME_STEP_2 : 0;
                m3dSPL_PACK_BUFFER buffer;
                ASSERT_TRUE(source->Pack(c, buffer, params));
                const std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.size);
                buffer.Free();
                std::unique_ptr<m3dSPL> given = PackMake(kind, 0);
                ASSERT_TRUE(given->SetPackedKeys(timeFlags, n, bytes.data(), int(bytes.size())));
                std::unique_ptr<m3dSPL> plain = PackMake(kind, n);
                float key[4];
                for (int i = 0; i < n; ++i) {
                    given->GetKey(i, key);
                    plain->SetKeyRaw(i, key);
                }

                std::vector<std::pair<const char*, std::unique_ptr<m3dSPL>>> ways;
                // A spline that held packed keys of another chunk size first.
                std::unique_ptr<m3dSPL> retaken = PackedCopy(*source, c == 62 ? 16 : 62, params);
                ASSERT_TRUE(retaken->SetPackedKeys(timeFlags, n, bytes.data(), int(bytes.size())));
                ways.emplace_back("retaken", std::move(retaken));
                ways.emplace_back("copied", std::unique_ptr<m3dSPL>(given->Clone()));
                std::unique_ptr<m3dSPL> assigned = PackFilled(kind, 5, [](int, int) { return 1.0f; });
                assigned->Assign(*given);
                ways.emplace_back("assigned", std::move(assigned));
                std::unique_ptr<m3dSPL> swapped = PackMake(kind, 0);
                {
                    std::unique_ptr<m3dSPL> donor(given->Clone());
                    swapped->Swap(*donor);
                }
                ways.emplace_back("swapped", std::move(swapped));
                // Written in the other byte order and read back, as a file of
                // that order is.
                std::unique_ptr<m3dSPL> written(given->Clone());
                written->SwapByteOrder();
                const uint8_t* writtenBytes = reinterpret_cast<const uint8_t*>(written->GetData());
                std::vector<uint8_t> foreign(writtenBytes, writtenBytes + written->GetDataSize());
                ASSERT_TRUE(
                    m3dSplPackedFromForeignOrder(given->GetComponentCount(), n, foreign.data(), int(foreign.size())));
                std::unique_ptr<m3dSPL> readBack = PackMake(kind, 0);
                ASSERT_TRUE(readBack->SetPackedKeys(timeFlags, n, foreign.data(), int(foreign.size())));
                ways.emplace_back("read in the other byte order", std::move(readBack));
                if (c != 1 && step == 1) {
                    // The packer picks this size alone; keys packed in place.
                    PACK one = params;
                    one.flags |= PACK::CHUNK_EVEN_SIZE;
                    one.chunkSizeMin = c;
                    one.chunkSizeMax = c + 1;
                    std::unique_ptr<m3dSPL> packed(source->Clone());
                    packed->PackSpline(one);
                    ASSERT_TRUE(packed->GetFlags() & m3dSPL::FLAG_PACKED);
                    ASSERT_EQ(reinterpret_cast<const uint8_t*>(packed->GetData())[2], c);
                    ASSERT_EQ(packed->GetDataSize(), int(bytes.size()));
                    ways.emplace_back("packed in place", std::move(packed));
                }
                alignas(void*) unsigned char place[m3dSPL_OBJECT_BYTES];
                m3dSPL* inPlace = m3dSplCreate(kind, 0, place);
                ASSERT_TRUE(inPlace->SetPackedKeys(timeFlags, n, bytes.data(), int(bytes.size())));
                const m3dSPL_LINEAR3D* given3D = kind == 2 ? static_cast<const m3dSPL_LINEAR3D*>(given.get()) : nullptr;
                std::unique_ptr<m3dSPL> copyConstructed(given3D ? new m3dSPL_LINEAR3D(*given3D) : nullptr);
                const m3dSPL_READER reader(*given);

                for (int q = -4; q <= 4 * (n - 1) + 4; ++q) {
                    const float x = float(step * q) * 0.25f + (q % 3 == 0 ? 0.0f : 0.03f);
                    float want[4] = {7, 7, 7, 7};
                    plain->Evaluate(x, want);
                    const auto check = [&](const char* way, const auto& read) {
                        float got[4] = {7, 7, 7, 7};
                        read(got);
                        const auto where = [&] {
                            return ::testing::Message()
                                   << way << " kind " << kind << " c " << c << " step " << step << " x " << x;
                        };
                        if (kind == 3) {
                            ASSERT_NEAR(got[0], want[0], 2e-5f) << where();
                        } else {
                            ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << where();
                        }
                    };
                    check("given", [&](float* out) { given->Evaluate(x, out); });
                    for (const auto& [way, spline] : ways) {
                        const m3dSPL* read = spline.get();
                        check(way, [&](float* out) { read->Evaluate(x, out); });
                    }
                    check("in place", [&](float* out) { inPlace->Evaluate(x, out); });
                    check("reader", [&](float* out) { reader.Evaluate(x, out); });
                    if (copyConstructed)
                        check("copy-constructed", [&](float* out) { copyConstructed->Evaluate(x, out); });
                }
                delete inPlace;
            }
        }
    }
}

// A spline of more keys than a kept multiplier divides exactly for its chunk
// size (255: past 16,909,320 keys) reads each key from its own chunk: the
// chunks take their data from seven blocks of distinct values in turn, so
// that a key read from a neighbouring chunk reads another value. Keys at
// times that are whole floats, near the end and in the first chunk
// (between them too), evaluate as the keys decoded one by one.
TEST(m3dSplPack, MoreKeysThanAKeptMultiplierDividesReadEachKeysChunk)
{
    constexpr int c = 255, keyCount = 17'000'000, blocks = 7;
    ASSERT_EQ(m3dSplChunkMultiplierOf(c, keyCount), 0u);
    constexpr int chunks = (keyCount + c - 1) / c;
    constexpr int wordsAt = 12, dataAt = wordsAt + 4 * chunks, blockBytes = 4 + c;
    std::vector<uint8_t> b(size_t(dataAt + blocks * blockBytes));
    b[2] = uint8_t(c);
    const float baseRange[2] = {-3.0f, 6.0f};
    std::memcpy(b.data() + 4, baseRange, sizeof baseRange);
    for (int chunk = 0; chunk < chunks; ++chunk) {
        // Every delta 8-bit (flag bit 0).
        const uint32_t word = (uint32_t(dataAt + (chunk % blocks) * blockBytes) << 8) | 1u;
        std::memcpy(b.data() + wordsAt + 4 * chunk, &word, 4);
    }
    for (int block = 0; block < blocks; ++block) {
        uint8_t* d = b.data() + dataAt + block * blockBytes;
        const uint16_t startScale[2] = {uint16_t(5000 * block), 30000};
        std::memcpy(d, startScale, 4);
        for (int i = 0; i < c; ++i)
            d[4 + i] = uint8_t(i * 37 + block);
    }
    std::unique_ptr<m3dSPL> s = PackMake(0, 0);
    ASSERT_TRUE(s->SetPackedKeys(0, keyCount, b.data(), int(b.size())));

    for (int chunk = chunks - 3 * blocks; chunk < chunks; ++chunk) {
        for (const int offset : {-2, 0, 2, 100}) {
            const int k = chunk * c + offset;
            if (k % 2 != 0 || k <= 0 || k >= keyCount - 1)
                continue;
            float want = 7.0f, got = 7.0f;
            s->GetKeyValue(k, &want);
            s->Evaluate(float(k), &got);
            ASSERT_EQ(got, want) << "key " << k;
        }
    }
    std::unique_ptr<m3dSPL> plain = PackMake(0, 2 * c);
    float key[2];
    for (int i = 0; i < 2 * c; ++i) {
        s->GetKey(i, key);
        plain->SetKeyRaw(i, key);
    }
    for (int q = 0; q < 8 * (2 * c - 1); ++q) {
        const float x = float(q) * 0.125f;
        float want = 7.0f, got = 7.0f;
        plain->Evaluate(x, &want);
        s->Evaluate(x, &got);
        ASSERT_EQ(got, want) << "x " << x;
    }
}

namespace {

// A packed buffer of random bytes in a random layout the format allows, laid
// out as the packer lays it (header, chunk words, each chunk's data in turn)
// and no byte longer: every component constant or not, each chunk's
// components flat, of 8-bit or of 16-bit deltas at random, any chunk size.
std::vector<uint8_t> RandomPackedBuffer(std::mt19937& rng, int components, int keyCount, int c)
{
    const int chunks = (keyCount + c - 1) / c;
    const uint32_t mask = rng() % 5 == 0 ? uint32_t(rng()) & ((1u << components) - 1) : 0u;
    std::vector<uint8_t> b(size_t(4 + 8 * components + 4 * chunks));
    const auto put = [&](size_t at, const void* bytes, size_t n) { std::memcpy(b.data() + at, bytes, n); };
    const uint16_t mask16 = uint16_t(mask);
    put(0, &mask16, 2);
    b[2] = uint8_t(c);
    std::uniform_real_distribution<float> base(-50.0f, 50.0f), range(0.0f, 100.0f);
    for (int j = 0; j < components; ++j) {
        const float pair[2] = {base(rng), range(rng)};
        put(size_t(4 + 8 * j), pair, sizeof pair);
    }
    for (int chunk = 0; chunk < chunks; ++chunk) {
        // Mostly the common layouts (all 16-bit, all 8-bit), else any.
        const uint32_t pick = rng() % 4;
        uint32_t flags = pick == 0 ? 0u : pick == 1 ? 0x0Fu : uint32_t(rng()) & 0xFFu;
        // Every component constant: the chunks hold no bytes and share one
        // (empty) block, which then has one set of flags.
        if (mask == (1u << components) - 1)
            flags = 0;
        const uint32_t word = (uint32_t(b.size()) << 8) | flags;
        put(size_t(4 + 8 * components + 4 * chunk), &word, 4);
        int headerBytes = 0, keyBytes = 0;
        for (int j = 0; j < components; ++j) {
            if (mask & (1u << j))
                continue;
            const bool flat = j < 4 && (flags & (0x10u << j)) != 0;
            const bool eight = j < 4 && (flags & (0x1u << j)) != 0;
            headerBytes += flat ? 2 : 4;
            keyBytes += flat ? 0 : eight ? 1 : 2;
        }
        const int keys = std::min(c, keyCount - chunk * c);
        for (int i = 0; i < headerBytes + keys * keyBytes; ++i)
            b.push_back(uint8_t(rng()));
    }
    return b;
}

}   // namespace

// Random packed buffers of every kind, one key to a few chunks of up to 255
// keys, each in storage of its own exact size (so that a read past the
// last key's bytes is caught by the sanitizers): the packed keys evaluate as
// their decoded keys stored with their times, at random times, on and
// around the keys and the chunks' ends, and they hold their end keys before
// the first, past the last and for times that are no number or infinite.
TEST(m3dSplPack, RandomPackedBuffersEvaluateAsTheirDecodedKeys)
{
    std::mt19937 rng(20261229);
    for (int round = 0; round < 1500; ++round) {
        static const int kKinds[] = {0, 1, 2, 3, 7, 8};
        const int kind = kKinds[rng() % 6];
        const int c = rng() % 3 == 0 ? 1 + int(rng() % 4) : 1 + int(rng() % 255);
        const int keyCount = round % 5 == 0 ? 1 + int(rng() % 3) : 1 + int(rng() % (3 * c + 8));
        const int step = 1 + int(rng() % 2);
        std::unique_ptr<m3dSPL> packed = PackMake(kind, 0);
        const int components = packed->GetComponentCount();
        const std::vector<uint8_t> bytes = RandomPackedBuffer(rng, components, keyCount, c);
        ASSERT_TRUE(
            packed->SetPackedKeys(step == 2 ? m3dSPL::FLAG_TIME_STEP_2 : 0, keyCount, bytes.data(), int(bytes.size())))
            << "round " << round;
        std::unique_ptr<m3dSPL> plain = PackMake(kind, keyCount);
        float key[17];
        float largest = 1.0f;
        for (int i = 0; i < keyCount; ++i) {
            packed->GetKey(i, key);
            plain->SetKeyRaw(i, key);
            for (int j = 1; j <= components; ++j)
                largest = std::max(largest, std::fabs(key[j]));
        }
        const int values = packed->GetValueCount();
        float first[4] = {}, last[4] = {};
        packed->GetKeyValue(0, first);
        packed->GetKeyValue(keyCount - 1, last);
        const float end = float((keyCount - 1) * step);

        std::vector<float> times = {-1.0f, 0.0f, 0.5f, end, end + 0.5f, end * 0.5f};
        for (int chunk = 1; chunk * c < keyCount; ++chunk) {
            const float at = float(chunk * c * step);
            times.insert(times.end(), {at - 0.25f, at, at + 0.25f, at - float(step) * 0.5f});
        }
        std::uniform_real_distribution<float> anywhere(-2.0f, end + 2.0f);
        for (int q = 0; q < 12; ++q)
            times.push_back(anywhere(rng));
        for (const float x : times) {
            float want[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7};
            plain->Evaluate(x, want);
            packed->Evaluate(x, got);
            const auto where = [&] {
                return ::testing::Message() << "round " << round << " kind " << kind << " keys " << keyCount << " c "
                                            << c << " step " << step << " x " << x;
            };
            if (kind == 3) {
                ASSERT_NEAR(got[0], want[0], 4e-6f * largest) << where();
            } else {
                ASSERT_EQ(std::memcmp(got, want, sizeof(float) * size_t(values)), 0) << where();
            }
        }
        const struct {
            float x;
            const float* held;
        } ends[] = {{std::nanf(""), first},
                    {-std::numeric_limits<float>::infinity(), first},
                    {-1e30f, first},
                    {std::numeric_limits<float>::infinity(), last},
                    {1e30f, last}};
        for (const auto& e : ends) {
            float got[4] = {7, 7, 7, 7};
            packed->Evaluate(e.x, got);
            ASSERT_EQ(std::memcmp(got, e.held, sizeof(float) * size_t(values)), 0)
                << "round " << round << " kind " << kind << " keys " << keyCount << " x " << e.x;
        }
    }
}
