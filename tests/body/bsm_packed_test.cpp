// The packed unit vectors and packed vectors of the body states' records.
#include "engine/body/bsm_packed.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Packs sample vectors, checks the exact bytes, then reads them back to see what precision is
// lost. PackUnit and PackVector fix the sizes, 24 and 32 bits, and hand the bytes to the table
// tests, while RoundTrip goes straight from writer to reader. A unit component takes one byte with
// 128 as zero; a packed vector puts a length byte, a fraction of maxLength, before its unit
// direction.
struct BYTES {
    uint8_t b[4] = {0, 0, 0, 0};
};

BYTES PackUnit(const m3dV& v)
{
    ds::BIT_STREAM stream(16);
    bfsmWritePackedUnit(stream, v);
    EXPECT_EQ(stream.GetBitPos(), 24u);
    BYTES out;
    for (int i = 0; i < 3; ++i)
        out.b[i] = stream.GetData()[i];
    return out;
}

BYTES PackVector(const m3dV& v, float maxLength)
{
    ds::BIT_STREAM stream(16);
    bfsmWritePackedVector(stream, v, maxLength);
    EXPECT_EQ(stream.GetBitPos(), 32u);
    BYTES out;
    for (int i = 0; i < 4; ++i)
        out.b[i] = stream.GetData()[i];
    return out;
}

// The maximum length is not among the 32 bits written, so writer and reader must be given the same
// one.
m3dV RoundTrip(const m3dV& v, float maxLength)
{
    ds::BIT_STREAM stream(16);
    bfsmWritePackedVector(stream, v, maxLength);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    return bfsmReadPackedVector(reader, maxLength);
}

TEST(BsmPacked, UnitComponentsPackToTheirBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The bytes fit v * 128 + 128 held to 0..255: 0.5 gives 192, -1 gives 0, and 1 would give 256
    // but stops at 255, which reads back as 127 / 128 = 0.9921875. One component that is not
    // finite zeroes the whole vector, so the 1s beside nan pack as 128, not 255.
    const struct {
        m3dV in;
        uint8_t x, y, z;
        float back;   // x read back
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, 255, 128, 128, 0.9921875f}, {{-1.0f, 0.0f, 0.0f}, 0, 128, 128, -1.0f},
        {{0.0f, 0.0f, 0.0f}, 128, 128, 128, 0.0f},       {{3.0f, -7.0f, 0.5f}, 255, 0, 192, 0.9921875f},   // clamped
        {{nan, 1.0f, 1.0f}, 128, 128, 128, 0.0f},   // not finite: the zero vector
        {{0.5f, inf, 0.0f}, 128, 128, 128, 0.0f},
    };
    for (const auto& c : cases) {
        const BYTES bytes = PackUnit(c.in);
        EXPECT_EQ(bytes.b[0], c.x) << c.in.x;
        EXPECT_EQ(bytes.b[1], c.y) << c.in.y;
        EXPECT_EQ(bytes.b[2], c.z) << c.in.z;
        ds::BIT_STREAM reader(bytes.b, 3);
        EXPECT_EQ(bfsmReadPackedUnit(reader).x, c.back);
    }
}

TEST(BsmPacked, VectorsPackTheirLengthThenTheirDirection)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The length byte counts 256ths of maxLength: 20 of 40 gives 128, and 80 is held at 255.
    const struct {
        m3dV in;
        float maxLength;
        uint8_t length, x, y, z;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 40.0f, 0, 128, 255, 128},   // zero: length 0, pointing up
        {{0.0f, 0.0f, 0.0f}, 1.0f, 0, 128, 255, 128},
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0, 128, 255, 128},       // no length to divide by
        {{80.0f, 0.0f, 0.0f}, 40.0f, 255, 255, 128, 128},   // longer than L
        {{0.0f, 0.0f, -20.0f}, 40.0f, 128, 128, 128, 0},
        {{nan, 2.0f, 0.0f}, 40.0f, 0, 128, 255, 128},   // not finite: the zero vector
    };
    for (const auto& c : cases) {
        const BYTES bytes = PackVector(c.in, c.maxLength);
        EXPECT_EQ(bytes.b[0], c.length) << c.in.x << " " << c.maxLength;
        EXPECT_EQ(bytes.b[1], c.x);
        // Within the estimate's precision, a unit component of 1 may come
        // out a hair below: 254 or 255.
        EXPECT_NEAR(bytes.b[2], c.y, 1);
        EXPECT_NEAR(bytes.b[3], c.z, 1);
    }
    // A length byte of 0 cancels the upward direction, so zero comes back exactly.
    const m3dV zero = RoundTrip(m3dV{0.0f, 0.0f, 0.0f}, 40.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    const m3dV back = RoundTrip(m3dV{0.0f, 0.0f, -20.0f}, 40.0f);
    EXPECT_NEAR(back.z, -20.0f, 0.4f);
    EXPECT_NEAR(back.x, 0.0f, 1e-6f);
    // At most 255/256 of L comes back.
    EXPECT_LE(RoundTrip(m3dV{80.0f, 0.0f, 0.0f}, 40.0f).Length(), 40.0f * 255.0f / 256.0f + 1e-3f);
}

TEST(BsmPacked, AShortStreamReadsZeroes)
{
    const uint8_t one[1] = {255};
    ds::BIT_STREAM reader(one, 1);
    const m3dV v = bfsmReadPackedUnit(reader);
    EXPECT_EQ(v.x, 0.9921875f);
    // A component whose byte is missing reads as 0, not as the -1 that a byte of 0 stands for.
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    ds::BIT_STREAM empty(one, 0);
    const m3dV w = bfsmReadPackedVector(empty, 40.0f);
    EXPECT_EQ(w.LengthSq(), 0.0f);
}

}   // namespace
