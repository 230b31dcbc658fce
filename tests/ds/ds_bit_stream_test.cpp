#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_bit_stream.h"

using ds::BIT_STREAM;

namespace {

std::vector<uint8_t> Bytes(const BIT_STREAM& s)
{
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetByteSize());
}

m3dBOX Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    m3dBOX b;
    b.min = {x0, y0, z0};
    b.max = {x1, y1, z1};
    return b;
}

}   // namespace

// Golden encodings shared with every peer.
TEST(dsBitStream, GoldenBytes)
{
    {
        BIT_STREAM s(16);
        s.Write(5, 3);
        s.Write(3, 5);
        EXPECT_EQ(s.GetBitPos(), 8u);
        EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x1D}));
    }
    {
        BIT_STREAM s(16);
        s.Write(0x1234, 16);
        EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x34, 0x12}));
    }
    {
        // A mixed record: 1 bit, 12 bits, a string and an unaligned word.
        BIT_STREAM s(4);
        s.Write(1, 1);
        s.Write(0xABC, 12);
        s.WriteString16(dsSTRING("hi"));
        s.Write(0xDEADBEEF, 32);
        EXPECT_EQ(s.GetBitPos(), 1u + 12 + 16 + 16 + 32);
        EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x79, 0x55, 0x00, 0x00, 0x2D, 0xED, 0xDD, 0xB7, 0xD5, 0x1B}));
    }
    {
        BIT_STREAM s(16);
        s.SetByteSwap(true);
        s.WriteString16(dsSTRING(std::string(0x0102, 'x').c_str()));
        EXPECT_EQ(s.GetData()[0], 0x01);
        EXPECT_EQ(s.GetData()[1], 0x02);
        EXPECT_EQ(s.GetByteSize(), 2u + 0x0102);
    }
}

TEST(dsBitStream, Raw96SwapsEachElementBothWays)
{
    const uint8_t value[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (size_t element : {size_t(1), size_t(2), size_t(4)}) {
        BIT_STREAM out(16);
        out.SetByteSwap(true);
        out.Write(1, 3);   // unaligned
        out.WriteRaw96(value, element);
        // On the wire each element is reversed.
        BIT_STREAM plain(out.GetData(), out.GetByteSize());
        uint32_t bits = 0;
        ASSERT_TRUE(plain.Read(bits, 3));
        uint8_t wire[12];
        ASSERT_TRUE(plain.ReadBits(wire, 96));
        EXPECT_EQ(wire[0], element == 1 ? 1 : element == 2 ? 2 : 4) << element;

        BIT_STREAM in(out.GetData(), out.GetByteSize());
        in.SetByteSwap(true);
        ASSERT_TRUE(in.Read(bits, 3));
        uint8_t back[12] = {};
        ASSERT_TRUE(in.ReadRaw96(back, element));
        EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(value, value + 12)) << element;
        uint8_t more[12] = {};
        EXPECT_FALSE(in.ReadRaw96(more, element));   // nothing left
        EXPECT_EQ(more[0], 0);
    }
}

TEST(dsBitStream, RangedWidths)
{
    struct CASE {
        uint32_t max;
        uint32_t bits;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32},
    };
    for (const CASE& c : cases) {
        BIT_STREAM s(8);
        s.WriteRanged(c.max, c.max);
        EXPECT_EQ(s.GetBitPos(), c.bits) << "max " << c.max;
        BIT_STREAM r(s.GetData(), s.GetByteSize());
        EXPECT_EQ(r.ReadRanged(c.max), c.max);
    }
}

TEST(dsBitStream, CheckedRangedReadRejectsValuesAboveMax)
{
    BIT_STREAM s(8);
    s.WriteRanged(6, 5);   // 3 bits; a careless writer
    BIT_STREAM r(s.GetData(), s.GetByteSize());
    uint32_t v = 99;
    EXPECT_FALSE(r.ReadRangedChecked(v, 5));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(r.IsOverflow());

    BIT_STREAM r2(s.GetData(), s.GetByteSize());
    EXPECT_TRUE(r2.ReadRanged(v, 5));   // the unchecked form reports it as read
    EXPECT_EQ(v, 6u);
}

TEST(dsBitStream, ForeignWriterOverflowIsSticky)
{
    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    BIT_STREAM s(BIT_STREAM::WRITE_TO, bytes, 4);
    s.Write(0xABCDEF, 24);
    EXPECT_FALSE(s.IsOverflow());
    s.Write(1, 1);   // would need the fourth byte
    EXPECT_TRUE(s.IsOverflow());
    EXPECT_EQ(s.GetBitPos(), 24u);
    EXPECT_EQ(bytes[3], 0xEE);
    s.Write(0, 0);
    s.SetBitPos(0);
    s.Write(0, 8);   // ignored once overflowed
    EXPECT_EQ(bytes[0], 0xEF);
    s.SetWriteBuffer(bytes, 4);   // set-up clears the flag
    EXPECT_FALSE(s.IsOverflow());
}

TEST(dsBitStream, ReaderOverflowYieldsZeros)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    BIT_STREAM r(bytes, 4);
    uint32_t v;
    EXPECT_TRUE(r.Read(v, 32));
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_FALSE(r.Read(v, 1));
    EXPECT_TRUE(r.IsOverflow());
    r.SetBitPos(0);
    v = 7;
    EXPECT_FALSE(r.Read(v, 32));
    EXPECT_EQ(v, 0u);
    dsSTRING text("keep");
    EXPECT_FALSE(r.ReadString16(text));
    EXPECT_EQ(text.Length(), 0);
    uint8_t dest = 0x5A;
    EXPECT_FALSE(r.ReadBits(&dest, 3));
    EXPECT_EQ(dest, 0x5A);
}

TEST(dsBitStream, OwnedBufferGrowsToPowersOfTwo)
{
    BIT_STREAM s(6);
    s.Write(0, 32);
    s.Write(0, 8);   // needs 5 bytes of 6: no growth
    EXPECT_EQ(s.GetCapacity(), 6u);
    s.Write(0xFF, 8);   // needs 6: grows to 8
    EXPECT_EQ(s.GetCapacity(), 8u);
    EXPECT_EQ(s.GetData()[5], 0xFF);

    BIT_STREAM e(0u);
    e.Write(1, 1);   // needs 1: grows to 2
    EXPECT_EQ(e.GetCapacity(), 2u);
}

// Bit copies at every offset pair leave neighbouring bits alone.
TEST(dsBitStream, CopyBitsAtEveryOffset)
{
    uint8_t source[8];
    for (int i = 0; i < 8; ++i) {
        source[i] = uint8_t(0x9D * (i + 1));
    }
    auto bit = [](const uint8_t* b, uint32_t i) { return (b[i / 8] >> (i % 8)) & 1; };
    for (uint32_t sb = 0; sb < 9; ++sb) {
        for (uint32_t db = 0; db < 9; ++db) {
            for (uint32_t n = 0; n <= 40; n += 1) {
                uint8_t dest[8];
                std::memset(dest, 0xA5, sizeof dest);
                ds::CopyBits(dest, db, source, sb, n);
                for (uint32_t i = 0; i < 64; ++i) {
                    const int expected = (i >= db && i < db + n) ? bit(source, sb + i - db) : ((0xA5 >> (i % 8)) & 1);
                    ASSERT_EQ(bit(dest, i), expected) << "sb " << sb << " db " << db << " n " << n << " bit " << i;
                }
            }
        }
    }
}

TEST(dsBitStream, RoundTripOfMixedFields)
{
    BIT_STREAM s(1);
    for (uint32_t i = 0; i < 200; ++i) {
        s.Write(i * 2654435761u, i % 33);
    }
    s.AlignWrite();
    EXPECT_EQ(s.GetBitPos() % 8, 0u);
    BIT_STREAM r(s.GetData(), s.GetByteSize());
    for (uint32_t i = 0; i < 200; ++i) {
        uint32_t v;
        ASSERT_TRUE(r.Read(v, i % 33));
        const uint32_t n = i % 33;
        const uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
        ASSERT_EQ(v, (i * 2654435761u) & mask) << i;
    }
    r.AlignRead();
    EXPECT_EQ(r.GetBitPos(), s.GetBitPos());
    EXPECT_FALSE(r.IsOverflow());
}

TEST(dsBitStream, Strings)
{
    const uint8_t bytes[] = {5, 0, 'a', 'b', 0, 'c', 'd'};
    BIT_STREAM r(bytes, sizeof bytes);
    dsSTRING text;
    EXPECT_TRUE(r.ReadString16(text));
    EXPECT_EQ(text.Length(), 2);
    EXPECT_TRUE(text == "ab");
    EXPECT_EQ(r.GetBitPos(), 7u * 8);

    BIT_STREAM w(4);
    w.SetByteSwap(true);
    w.Write(3, 3);   // unaligned start
    w.WriteString16(dsSTRING("hello"));
    BIT_STREAM back(w.GetData(), w.GetByteSize());
    back.SetByteSwap(true);
    uint32_t lead;
    back.Read(lead, 3);
    EXPECT_TRUE(back.ReadString16(text));
    EXPECT_TRUE(text == "hello");

    const uint8_t shortText[] = {9, 0, 'a'};   // length beyond the bytes
    BIT_STREAM cut(shortText, sizeof shortText);
    EXPECT_FALSE(cut.ReadString16(text));
    EXPECT_EQ(text.Length(), 0);
    EXPECT_TRUE(cut.IsOverflow());
}

TEST(dsBitStream, QuantizedFloats)
{
    struct CASE {
        float value, lo, hi;
        uint32_t code;
        float decoded;
    } cases[] = {
        {10.0f, 0.0f, 10.0f, 65535, 10.0f * 65535.0f / 65536.0f},
        {-3.0f, 0.0f, 10.0f, 0, 0.0f},
        {5.0f, 0.0f, 10.0f, 32768, 5.0f},
        {4.0f, 4.0f, 4.0f, 0, 4.0f},   // empty range: code 0, decodes to lo
        {1.0f, 2.0f, 2.0f, 0, 2.0f},
        {5.0f, 10.0f, 0.0f, 32768, 5.0f},   // reversed bounds
    };
    for (const CASE& c : cases) {
        BIT_STREAM s(4);
        s.WriteQuantized(c.value, c.lo, c.hi);
        ASSERT_EQ(s.GetBitPos(), 16u);
        BIT_STREAM r(s.GetData(), 2);
        uint32_t code;
        r.Read(code, 16);
        EXPECT_EQ(code, c.code) << c.value;
        r.Rewind();
        float out = -1;
        EXPECT_TRUE(r.ReadQuantized(out, c.lo, c.hi));
        EXPECT_FLOAT_EQ(out, c.decoded) << c.value;
    }
    BIT_STREAM nan(4);
    nan.WriteQuantized(__builtin_nanf(""), 0.0f, 1.0f);
    EXPECT_EQ(nan.GetData()[0] | nan.GetData()[1], 0);

    BIT_STREAM swapped(4);
    swapped.SetByteSwap(true);
    swapped.WriteQuantized(258.0f, 0.0f, 65536.0f);   // code 0x0102
    EXPECT_EQ(Bytes(swapped), (std::vector<uint8_t>{0x01, 0x02}));
}

TEST(dsBitStream, VectorsAndQuantize)
{
    const m3dBOX box = Box(-10, 0, 100, 10, 50, 200);
    const m3dV v = {3.3f, 49.9f, 100.0f};
    BIT_STREAM s(2);
    s.WriteRangedVector(v, box, 5);
    EXPECT_EQ(s.GetBitPos(), 48u);
    m3dV decoded;
    BIT_STREAM r(s.GetData(), 6);
    EXPECT_TRUE(r.ReadRangedVector(decoded, box));
    m3dV q = v;
    BIT_STREAM::QuantizeVector(q, box);
    EXPECT_EQ(std::memcmp(&q, &decoded, sizeof q), 0);
    EXPECT_EQ(q.z, 100.0f);
    EXPECT_NEAR(q.x, 3.3f, 20.0f / 65536 * 1.01f);

    BIT_STREAM raw(1);
    raw.SetByteSwap(true);
    raw.WriteV3({1.0f, -2.0f, 0.5f});
    EXPECT_EQ(raw.GetBitPos(), 96u);
    EXPECT_EQ(raw.GetData()[0], 0x3F);   // 1.0f = 3F800000, swapped: big-endian bytes
    EXPECT_EQ(raw.GetData()[1], 0x80);
    BIT_STREAM rawBack(raw.GetData(), 12);
    rawBack.SetByteSwap(true);
    m3dV back;
    EXPECT_TRUE(rawBack.ReadV3(back));
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_EQ(back.z, 0.5f);
}

TEST(dsBitStream, PolarVectors)
{
    // The three 16-bit codes of length, polar angle and azimuth.
    struct CASE {
        const char* what;
        m3dV v;
        uint32_t codes[3];
    };
    const CASE exact[] = {
        {"straight up: no angles", {0.0f, 0.0f, 2.0f}, {2621, 0, 32768}},
        {"at most 1e-6 counts as zero", {0.0000005f, 0.0f, 0.0f}, {0, 0, 32768}},
        {"longer than the maximum: the maximum", {0.0f, 0.0f, 80.0f}, {65535, 0, 32768}},
    };
    for (const CASE& c : exact) {
        SCOPED_TRACE(c.what);
        BIT_STREAM s(8);
        s.WritePolarVector(c.v, 50.0f);
        ASSERT_EQ(s.GetBitPos(), 48u);
        BIT_STREAM r(s.GetData(), 6);
        for (uint32_t code : c.codes) {
            uint32_t got = 0;
            ASSERT_TRUE(r.Read(got, 16));
            EXPECT_EQ(got, code);
        }
    }

    // Round trips keep the direction; the length steps by max / 65536.
    const m3dV samples[] = {{3.0f, -4.0f, 12.0f}, {-0.3f, 0.2f, -0.9f}, {120.0f, 50.0f, 0.0f}};
    for (const m3dV& v : samples) {
        BIT_STREAM s(8);
        s.WritePolarVector(v, 50.0f);
        m3dV back;
        BIT_STREAM r(s.GetData(), 6);
        ASSERT_TRUE(r.ReadPolarVector(back, 50.0f));
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float kept = length > 50.0f ? 50.0f : length;
        const float scale = kept / length;
        const float tolerance = 50.0f / 65536.0f + kept * 0.0002f;
        EXPECT_NEAR(back.x, v.x * scale, tolerance);
        EXPECT_NEAR(back.y, v.y * scale, tolerance);
        EXPECT_NEAR(back.z, v.z * scale, tolerance);
    }

    // A stream that ends early reads zero.
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    BIT_STREAM shortStream(bytes, 5);
    m3dV back{1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(shortStream.ReadPolarVector(back, 1.0f));
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_EQ(back.z, 0.0f);
}

TEST(dsBitStream, CopySwapAndAppend)
{
    BIT_STREAM a(4);
    a.SetByteSwap(true);
    a.Write(0x2A, 7);
    BIT_STREAM copy(a);
    EXPECT_TRUE(copy.OwnsBuffer());
    EXPECT_NE(copy.GetData(), a.GetData());
    EXPECT_EQ(copy.GetBitPos(), 7u);
    EXPECT_TRUE(copy.GetByteSwap());

    BIT_STREAM assigned;
    assigned = a;
    EXPECT_FALSE(assigned.GetByteSwap());   // the target keeps its own flag
    EXPECT_TRUE(assigned.IsValid());
    EXPECT_EQ(assigned.GetData()[0], 0x2A);

    BIT_STREAM invalid;
    BIT_STREAM fromInvalid(invalid);
    EXPECT_FALSE(fromInvalid.IsValid());
    EXPECT_EQ(fromInvalid.GetData(), nullptr);

    BIT_STREAM b(1);
    b.Write(1, 1);
    b.WriteStream(a);
    b.WriteStream(b);   // appending itself
    EXPECT_EQ(b.GetBitPos(), 16u);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x55, 0x55}));

    b.Swap(a);
    EXPECT_EQ(a.GetBitPos(), 16u);
    EXPECT_EQ(b.GetBitPos(), 7u);
    EXPECT_FALSE(b.GetByteSwap());   // flags stay with their streams
    EXPECT_TRUE(a.GetByteSwap());

    BIT_STREAM reader(a.GetData(), 2);
    reader.Write(1, 1);   // readers ignore writes
    EXPECT_EQ(reader.GetBitPos(), 0u);

    a.ResetForWrite(64);   // a smaller owned buffer stays
    EXPECT_EQ(a.GetBitPos(), 0u);
    EXPECT_LE(a.GetCapacity(), 64u);
    uint8_t foreign[4];
    BIT_STREAM f(BIT_STREAM::WRITE_TO, foreign, 4);
    f.ResetForWrite(16);   // a foreign buffer is replaced
    EXPECT_TRUE(f.OwnsBuffer());
    EXPECT_EQ(f.GetCapacity(), 16u);
}

TEST(dsBitStream, OwnedReadCopyAndAlignRead)
{
    uint8_t bytes[2] = {0xFF, 0x01};
    BIT_STREAM r;
    r.SetReadBuffer(bytes, 2, 0, false);
    bytes[1] = 0;
    uint32_t v;
    r.Read(v, 3);
    r.AlignRead();
    EXPECT_EQ(r.GetBitPos(), 8u);
    EXPECT_TRUE(r.Read(v, 8));
    EXPECT_EQ(v, 1u);   // read from the copy

    BIT_STREAM edge(bytes, 1);
    edge.SetBitPos(9);
    edge.AlignRead();
    EXPECT_TRUE(edge.IsOverflow());

    BIT_STREAM none(nullptr, 100);
    EXPECT_FALSE(none.Read(v, 1));
    EXPECT_TRUE(none.IsOverflow());
}

// Every width at every position of a small foreign buffer, up to its end:
// the written bits land where the bit order puts them, every other bit (in
// the buffer and in the guard bytes past its capacity) keeps its value, the
// refusal rule holds, and a reader gets the value back or overflows.
TEST(dsBitStream, WordWritesAndReadsAtEveryPositionUpToTheEnd)
{
    constexpr uint32_t kCapacity = 13;
    constexpr uint32_t kGuard = 8;
    for (uint32_t n = 1; n <= 32; ++n) {
        for (uint32_t p = 0; p <= kCapacity * 8; ++p) {
            std::vector<uint8_t> bytes(kCapacity + kGuard);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(0xA5 ^ (i * 37));
            const std::vector<uint8_t> before = bytes;
            const uint32_t value = 0x9E3779B9u * (n + 7 * p);
            BIT_STREAM writer(BIT_STREAM::WRITE_TO, bytes.data(), kCapacity, p);
            writer.Write(value, n);
            const bool fits = (p + n + 7) / 8 < kCapacity;
            ASSERT_EQ(writer.IsOverflow(), !fits) << "n " << n << " p " << p;
            for (uint32_t bit = 0; bit < (kCapacity + kGuard) * 8; ++bit) {
                const bool inField = fits && bit >= p && bit < p + n;
                const int expect = inField ? int((value >> (bit - p)) & 1) : (before[bit / 8] >> (bit % 8)) & 1;
                ASSERT_EQ((bytes[bit / 8] >> (bit % 8)) & 1, expect) << "n " << n << " p " << p << " bit " << bit;
            }
            BIT_STREAM reader(bytes.data(), kCapacity, p);
            uint32_t back = 1;
            const bool readable = p + n <= kCapacity * 8;
            ASSERT_EQ(reader.Read(back, n), readable) << "n " << n << " p " << p;
            if (fits) {
                EXPECT_EQ(back, n == 32 ? value : value & ((1u << n) - 1)) << "n " << n << " p " << p;
            }
            if (!readable) {
                EXPECT_EQ(back, 0u);
            }
        }
    }
}

// Byte arrays through a stream at an odd position, near the buffer's end:
// the bits match CopyBits and the destination's bits past the count stay.
TEST(dsBitStream, ByteRunsAtOddPositionsMatchCopyBits)
{
    constexpr uint32_t kCapacity = 24;
    uint8_t source[20];
    for (uint32_t i = 0; i < sizeof source; ++i)
        source[i] = uint8_t(i * 29 + 3);
    for (uint32_t p : {1u, 3u, 7u, 9u, 60u, 95u}) {
        for (uint32_t n : {1u, 7u, 8u, 31u, 32u, 33u, 64u, 97u}) {
            std::vector<uint8_t> direct(kCapacity, 0x5A);
            std::vector<uint8_t> expect(kCapacity, 0x5A);
            BIT_STREAM writer(BIT_STREAM::WRITE_TO, direct.data(), kCapacity, p);
            writer.WriteBits(source, n);
            const bool fits = (p + n + 7) / 8 < kCapacity;
            ASSERT_EQ(writer.IsOverflow(), !fits) << "n " << n << " p " << p;
            if (fits)
                ds::CopyBits(expect.data(), p, source, 0, n);
            EXPECT_EQ(direct, expect) << "n " << n << " p " << p;
            if (!fits) {
                continue;
            }
            uint8_t back[sizeof source + 1];
            std::memset(back, 0xC3, sizeof back);
            uint8_t backExpect[sizeof back];
            std::memset(backExpect, 0xC3, sizeof backExpect);
            ds::CopyBits(backExpect, 0, source, 0, n);
            BIT_STREAM reader(direct.data(), kCapacity, p);
            ASSERT_TRUE(reader.ReadBits(back, n));
            EXPECT_EQ(reader.GetBitPos(), p + n);
            EXPECT_EQ(std::memcmp(back, backExpect, sizeof back), 0) << "n " << n << " p " << p;
        }
    }
}

// 64-bit fields at every position of a small foreign buffer: the bound is
// Write's, the bits around the field stay, and a read and a peek give the
// field back (a peek without moving and without overflow when it is short).
TEST(dsBitStream, WideFieldsAtEveryPositionUpToTheEnd)
{
    constexpr uint32_t kCapacity = 21;
    constexpr uint32_t kGuard = 8;
    for (uint32_t n = 1; n <= 64; ++n) {
        for (uint32_t p = 0; p <= kCapacity * 8; ++p) {
            std::vector<uint8_t> bytes(kCapacity + kGuard);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(0x3C ^ (i * 53));
            const std::vector<uint8_t> before = bytes;
            const uint64_t value = 0x9E3779B97F4A7C15ull * (n + 131 * p);
            const uint64_t field = n == 64 ? value : value & ((uint64_t(1) << n) - 1);
            BIT_STREAM writer(BIT_STREAM::WRITE_TO, bytes.data(), kCapacity, p);
            writer.Write64(value, n);
            const bool fits = (p + n + 7) / 8 < kCapacity;
            ASSERT_EQ(writer.IsOverflow(), !fits) << "n " << n << " p " << p;
            ASSERT_EQ(writer.GetBitPos(), fits ? p + n : p) << "n " << n << " p " << p;
            for (uint32_t bit = 0; bit < (kCapacity + kGuard) * 8; ++bit) {
                const bool inField = fits && bit >= p && bit < p + n;
                const int expect = inField ? int((field >> (bit - p)) & 1) : (before[bit / 8] >> (bit % 8)) & 1;
                ASSERT_EQ((bytes[bit / 8] >> (bit % 8)) & 1, expect) << "n " << n << " p " << p << " bit " << bit;
            }
            const bool readable = p + n <= kCapacity * 8;
            BIT_STREAM reader(bytes.data(), kCapacity, p);
            uint64_t peeked = 1;
            ASSERT_EQ(reader.Peek64(peeked, n), readable) << "n " << n << " p " << p;
            EXPECT_FALSE(reader.IsOverflow());
            EXPECT_EQ(reader.GetBitPos(), p);
            uint64_t back = 1;
            ASSERT_EQ(reader.Read64(back, n), readable) << "n " << n << " p " << p;
            EXPECT_EQ(reader.IsOverflow(), !readable);
            if (!readable) {
                EXPECT_EQ(back, 0u);
                EXPECT_EQ(peeked, 0u);
            } else if (fits) {
                EXPECT_EQ(back, field) << "n " << n << " p " << p;
                EXPECT_EQ(peeked, field) << "n " << n << " p " << p;
            } else {
                EXPECT_EQ(back, peeked);
            }
        }
    }
    BIT_STREAM owned(4);
    owned.Write64(0x0123456789ABCDEFull, 64);   // grows
    owned.Write64(1, 65);                       // no such field
    EXPECT_TRUE(owned.IsOverflow());
    BIT_STREAM reader(owned.GetData(), 8);
    uint64_t back = 0;
    ASSERT_TRUE(reader.Read64(back, 64));
    EXPECT_EQ(back, 0x0123456789ABCDEFull);
}

// A peek answers as the read of the same width would, 0 bits included: a
// field of length 0 reads as empty wherever the reader stands, its end too,
// and fails only where every read fails (a writer, an overflowed reader).
TEST(dsBitStream, PeekAnswersAsReadDoesAtEveryWidthAndAtTheEnd)
{
    constexpr uint32_t kCapacity = 16;
    constexpr uint32_t kBits = kCapacity * 8;
    uint8_t bytes[kCapacity];
    for (uint32_t i = 0; i < kCapacity; ++i)
        bytes[i] = uint8_t(0xA5 ^ (i * 29));
    const auto bitsAt = [&](uint32_t p, uint32_t n) {
        uint64_t value = 0;
        for (uint32_t k = 0; k < n; ++k)
            value |= uint64_t((bytes[(p + k) / 8] >> ((p + k) % 8)) & 1) << k;
        return value;
    };
    for (uint32_t n : {0u, 1u, 63u, 64u}) {
        // The start, inside, the last place the field fits, one bit short
        // of it, and the end.
        for (uint32_t p : {0u, 5u, kBits - n, kBits - n + 1, kBits}) {
            if (p > kBits)
                continue;
            const bool readable = p + n <= kBits;
            BIT_STREAM reader(bytes, kCapacity, p);
            uint64_t peeked = 1;
            ASSERT_EQ(reader.Peek64(peeked, n), readable) << "n " << n << " p " << p;
            EXPECT_EQ(reader.GetBitPos(), p);
            EXPECT_FALSE(reader.IsOverflow());
            uint64_t read = 1;
            ASSERT_EQ(reader.Read64(read, n), readable) << "n " << n << " p " << p;
            EXPECT_EQ(reader.GetBitPos(), readable ? p + n : p);
            EXPECT_EQ(reader.IsOverflow(), !readable);
            EXPECT_EQ(peeked, readable ? bitsAt(p, n) : 0u) << "n " << n << " p " << p;
            EXPECT_EQ(read, peeked) << "n " << n << " p " << p;
        }
    }
    // Where no read can succeed, neither can a peek of 0 bits.
    BIT_STREAM overflowed(bytes, kCapacity, kBits);
    uint64_t out = 1;
    EXPECT_FALSE(overflowed.Read64(out, 1));
    EXPECT_FALSE(overflowed.Peek64(out, 0));
    EXPECT_FALSE(overflowed.Read64(out, 0));
    BIT_STREAM writer(8);
    EXPECT_FALSE(writer.Peek64(out, 0));
    EXPECT_FALSE(writer.Read64(out, 0));
    EXPECT_EQ(out, 0u);
}

// A string after leading bits gives the bytes, position and overflow of
// the lead written on its own and then the string, at every position of a
// small foreign buffer, swapped or not.
TEST(dsBitStream, StringAfterLeadingBitsMatchesSeparateWrites)
{
    constexpr uint32_t kCapacity = 40;
    const char text[] = "abcdefghijklmnopq\0rs";
    for (uint32_t length : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 17u, 20u}) {
        for (uint32_t leadBits : {0u, 1u, 5u, 16u}) {
            for (uint32_t p = 0; p <= kCapacity * 8; p += 3) {
                for (bool swap : {false, true}) {
                    std::vector<uint8_t> actual(kCapacity, 0xA7);
                    std::vector<uint8_t> expect(kCapacity, 0xA7);
                    BIT_STREAM one(BIT_STREAM::WRITE_TO, actual.data(), kCapacity, p);
                    BIT_STREAM apart(BIT_STREAM::WRITE_TO, expect.data(), kCapacity, p);
                    one.SetByteSwap(swap);
                    apart.SetByteSwap(swap);
                    const uint32_t lead = 0xB5A3u & ((1u << leadBits) - 1);
                    one.WriteString16(text, length, lead, leadBits);
                    if (leadBits)
                        apart.Write(lead, leadBits);
                    apart.Write(swap ? uint32_t(__builtin_bswap16(uint16_t(length))) : length, 16);
                    if (length)
                        apart.WriteBits(text, length * 8);
                    ASSERT_EQ(actual, expect) << "length " << length << " lead " << leadBits << " p " << p;
                    ASSERT_EQ(one.GetBitPos(), apart.GetBitPos());
                    ASSERT_EQ(one.IsOverflow(), apart.IsOverflow());
                }
            }
        }
    }
}

// A run of fields whose room was checked once writes the bits the checked
// writes give, at every position; where it is asked for room it cannot
// have (a reader, an overflowed writer, too little room) it answers
// false, and where it answers true the checked writes fit as well.
TEST(dsBitStream, WriteRunMatchesCheckedWritesAndKeepsWithinItsRoom)
{
    constexpr uint32_t kFields[] = {1, 32, 64, 7, 33, 16, 63, 8};
    constexpr uint32_t kTotal = 1 + 32 + 64 + 7 + 33 + 16 + 63 + 8;
    constexpr uint32_t kGuard = 16;
    for (uint32_t capacity = 0; capacity <= 48; ++capacity) {
        for (uint32_t p = 0; p <= 80; ++p) {
            std::vector<uint8_t> checked(capacity + kGuard);
            for (size_t i = 0; i < checked.size(); ++i)
                checked[i] = uint8_t(0xA7 ^ (i * 29));
            std::vector<uint8_t> ran = checked;
            BIT_STREAM byWrites(BIT_STREAM::WRITE_TO, checked.data(), capacity, p);
            BIT_STREAM byRun(BIT_STREAM::WRITE_TO, ran.data(), capacity, p);
            const bool fits = BIT_STREAM::WRITE_RUN::Fits(byRun, kTotal);
            // Two words and a byte of room past the end are always enough.
            if ((p + kTotal + 7) / 8 + 17 <= capacity) {
                EXPECT_TRUE(fits) << capacity << " " << p;
            }
            uint64_t value = 0x0F1E2D3C4B5A6978ull ^ p;
            for (uint32_t n : kFields) {
                byWrites.Write64(value, n);
                value = value * 0x9E3779B97F4A7C15ull + 1;
            }
            if (!fits)
                continue;
            ASSERT_FALSE(byWrites.IsOverflow()) << capacity << " " << p;
            value = 0x0F1E2D3C4B5A6978ull ^ p;
            BIT_STREAM::WRITE_RUN run(byRun);
            for (uint32_t n : kFields) {
                run.Put(value, n);
                value = value * 0x9E3779B97F4A7C15ull + 1;
            }
            run.End();
            EXPECT_EQ(byRun.GetBitPos(), byWrites.GetBitPos());
            EXPECT_EQ(ran, checked) << capacity << " " << p;
        }
    }
    uint8_t bytes[64] = {};
    BIT_STREAM reader(bytes, sizeof bytes);
    EXPECT_FALSE(BIT_STREAM::WRITE_RUN::Fits(reader, 8));
    BIT_STREAM overflowed(BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    overflowed.Write64(0, 65);
    ASSERT_TRUE(overflowed.IsOverflow());
    EXPECT_FALSE(BIT_STREAM::WRITE_RUN::Fits(overflowed, 8));
}

// The in-place paths follow every change of mode, buffer, overflow and
// byte swap: a stream with room for many words at its position reads or
// writes exactly when its mode and flag allow it, and in place (a run fits)
// only while it is unswapped.
// PeekWords over buffers of exactly their size (so a read past the end is
// a read past the allocation): at every bit position it answers exactly when
// the sixteen bytes from the position's byte lie in the buffer, with the
// next 64 bits and the 57 after them as the checked reads give them; never
// for a writer, an overflowed reader or a swapped one.
TEST(dsBitStream, PeekWordsAnswersExactlyWithinItsSixteenBytes)
{
    for (uint32_t size = 0; size <= 24; ++size) {
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        for (uint32_t pos = 0; pos <= size * 8; ++pos) {
            BIT_STREAM reader;
            reader.SetReadBuffer(bytes.data(), size, pos);
            uint64_t low = 0, high = 0;
            const bool peeked = reader.PeekWords(low, high);
            ASSERT_EQ(peeked, (pos >> 3) + 16 <= size) << "size " << size << ", bit " << pos;
            ASSERT_EQ(reader.GetBitPos(), pos);
            if (!peeked)
                continue;
            uint64_t first = 0, second = 0;
            ASSERT_TRUE(reader.Read64(first, 64));
            ASSERT_TRUE(reader.Read64(second, 57));
            EXPECT_EQ(low, first) << "size " << size << ", bit " << pos;
            EXPECT_EQ(high & ((uint64_t(1) << 57) - 1), second) << "size " << size << ", bit " << pos;
        }
    }
    std::vector<uint8_t> bytes(32);
    uint64_t low = 0, high = 0;
    BIT_STREAM writer;
    writer.SetWriteBuffer(bytes.data(), 32);
    EXPECT_FALSE(writer.PeekWords(low, high));
    BIT_STREAM overflowed;
    overflowed.SetReadBuffer(bytes.data(), 32, 32 * 8 - 4);
    uint32_t value = 0;
    EXPECT_FALSE(overflowed.Read(value, 8));
    overflowed.SetBitPos(0);
    EXPECT_FALSE(overflowed.PeekWords(low, high));
    BIT_STREAM swapped;
    swapped.SetReadBuffer(bytes.data(), 32);
    swapped.SetByteSwap(true);
    EXPECT_FALSE(swapped.PeekWords(low, high));
}

TEST(dsBitStream, InPlaceBoundsFollowModeBufferAndOverflow)
{
    constexpr uint32_t kSize = 64;
    struct CASE {
        const char* name;
        void (*make)(BIT_STREAM& s, std::vector<uint8_t>& bytes);
        bool writes;
        bool reads;
        bool inPlace = true;
    };
    const CASE cases[] = {
        {"foreign writer", [](BIT_STREAM& s, std::vector<uint8_t>& b) { s.SetWriteBuffer(b.data(), kSize); }, true,
         false},
        {"overflowed writer back at 0",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetWriteBuffer(b.data(), kSize, kSize * 8 - 4);
             s.Write(0, 8);
             s.SetBitPos(0);
         },
         false, false},
        {"overflowed reader back at 0",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetReadBuffer(b.data(), kSize, kSize * 8 - 4);
             uint32_t v = 0;
             s.Read(v, 8);
             s.SetBitPos(0);
         },
         false, false},
        {"writer made a reader",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetWriteBuffer(b.data(), kSize);
             s.SetReadBuffer(b.data(), kSize);
         },
         false, true},
        {"reader made a writer",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetReadBuffer(b.data(), kSize);
             s.SetWriteBuffer(b.data(), kSize);
         },
         true, false},
        {"reader swapped with a writer",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetReadBuffer(b.data(), kSize);
             BIT_STREAM writer(BIT_STREAM::WRITE_TO, b.data(), kSize);
             s.Swap(writer);
         },
         true, false},
        {"writer swapped with a reader",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetWriteBuffer(b.data(), kSize);
             BIT_STREAM reader(b.data(), kSize);
             s.Swap(reader);
         },
         false, true},
        {"assigned an overflowed writer",
         [](BIT_STREAM& s, std::vector<uint8_t>&) {
             BIT_STREAM foreign;
             uint8_t few[20] = {};
             foreign.SetWriteBuffer(few, sizeof few, sizeof few * 8 - 4);
             foreign.Write(0, 8);
             foreign.SetBitPos(0);
             s = foreign;
         },
         false, false},
        {"reader assigned onto a writer",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.ResetForWrite(kSize);
             s = BIT_STREAM(b.data(), kSize);
         },
         false, true},
        {"overflowed writer reset for writing",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetWriteBuffer(b.data(), kSize, kSize * 8 - 4);
             s.Write(0, 8);
             s.ResetForWrite(kSize);
         },
         true, false},
        {"never set", [](BIT_STREAM&, std::vector<uint8_t>&) {}, false, false},
        {"swapped writer",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetWriteBuffer(b.data(), kSize);
             s.SetByteSwap(true);
         },
         true, false, false},
        {"swapped reader",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetReadBuffer(b.data(), kSize);
             s.SetByteSwap(true);
         },
         false, true, false},
        {"writer swapped and back",
         [](BIT_STREAM& s, std::vector<uint8_t>& b) {
             s.SetByteSwap(true);
             s.SetWriteBuffer(b.data(), kSize);
             s.SetByteSwap(false);
         },
         true, false},
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bytes(kSize, 0x5A);
        BIT_STREAM s;
        c.make(s, bytes);
        const uint32_t start = s.GetBitPos();
        s.Write(0xC3, 8);
        EXPECT_EQ(s.GetBitPos(), start + (c.writes ? 8u : 0u)) << c.name;
        if (c.writes) {
            EXPECT_EQ(s.GetData()[start / 8], 0xC3) << c.name;
        }
        s.SetBitPos(start);
        uint32_t v = 7;
        EXPECT_EQ(s.Read(v, 8), c.reads) << c.name;
        EXPECT_EQ(v, c.reads ? 0x5Au : 0u) << c.name;
        uint64_t wide = 7;
        EXPECT_EQ(s.Read64(wide, 40), c.reads) << c.name;
        EXPECT_EQ(BIT_STREAM::WRITE_RUN::Fits(s, 64), c.writes && c.inPlace) << c.name;
        EXPECT_EQ(BIT_STREAM::READ_RUN::Fits(s, 64), c.reads && c.inPlace) << c.name;
    }

    // A copy takes its source's flag, and the bounds with it.
    std::vector<uint8_t> bytes(kSize, 0x5A);
    BIT_STREAM swapped(bytes.data(), kSize);
    swapped.SetByteSwap(true);
    const BIT_STREAM copy(swapped);
    EXPECT_TRUE(copy.GetByteSwap());
    EXPECT_FALSE(BIT_STREAM::READ_RUN::Fits(copy, 64));
}

// A swappable word goes out as Write of its bytes reversed while the flag
// is on and reads back as written, in place and near the end of a buffer
// alike (where the checked paths serve it), and not at all past the end.
TEST(dsBitStream, SwappableWordsFollowTheFlagInPlaceAndAtTheEnd)
{
    constexpr uint32_t kSize = 24;
    for (bool swap : {false, true}) {
        for (uint32_t n : {16u, 32u}) {
            const uint32_t value = n == 16 ? 0xA1B2u : 0xA1B2C3D4u;
            const uint32_t turned = n == 16 ? 0xB2A1u : 0xD4C3B2A1u;
            for (uint32_t p = 0; p + n <= kSize * 8; p += 5) {
                uint8_t byWord[kSize + 8] = {};
                uint8_t byWrite[kSize + 8] = {};
                BIT_STREAM words(BIT_STREAM::WRITE_TO, byWord, kSize, p);
                words.SetByteSwap(swap);
                words.WriteSwappable(value, n);
                BIT_STREAM plain(BIT_STREAM::WRITE_TO, byWrite, kSize, p);
                plain.Write(swap ? turned : value, n);
                ASSERT_EQ(words.IsOverflow(), plain.IsOverflow()) << swap << " " << n << " " << p;
                EXPECT_EQ(words.GetBitPos(), plain.GetBitPos()) << swap << " " << n << " " << p;
                EXPECT_EQ(std::memcmp(byWord, byWrite, sizeof byWord), 0) << swap << " " << n << " " << p;
                if (plain.IsOverflow())
                    continue;
                BIT_STREAM in(byWord, kSize, p);
                in.SetByteSwap(swap);
                uint32_t back = 0;
                ASSERT_TRUE(in.ReadSwappable(back, n)) << swap << " " << n << " " << p;
                EXPECT_EQ(back, value) << swap << " " << n << " " << p;
                EXPECT_EQ(in.GetBitPos(), p + n);
            }
            uint8_t few[4] = {};
            BIT_STREAM cut(few, sizeof few, 24);
            cut.SetByteSwap(swap);
            uint32_t back = 7;
            EXPECT_FALSE(cut.ReadSwappable(back, n));
            EXPECT_EQ(back, 0u);
            EXPECT_TRUE(cut.IsOverflow());
        }
    }
}
