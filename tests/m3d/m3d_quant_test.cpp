#include "engine/m3d/m3d_quant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A caller-filled table: codes 0..200 over [0, 10], twenty codes a unit.
m3dQUANT TenUnitsTable()
{
    m3dQUANT q;
    q.min = 0.0f;
    q.max = 10.0f;
    q.codeMin = 0;
    q.codeMax = 200;
    q.encodeOffset = 0.0f;
    q.encodeScale = 20.0f;
    q.decodeOffset = 0.0f;
    q.decodeScale = 0.05f;
    return q;
}

float AngleBetweenDeg(const m3dV& a, const m3dV& b) { return m3dV::AngleDeg(a, b); }

m3dV Unit(float x, float y, float z)
{
    m3dV v = {x, y, z};
    v.Normalize();
    return v;
}

// Directions all around the sphere, the poles and the axes included.
const m3dV kDirections[] = {
    {0, 1, 0},         {0, -1, 0},
    {1, 0, 0},         {-1, 0, 0},
    {0, 0, 1},         {0, 0, -1},
    Unit(1, 1, 1),     Unit(-1, 2, 3),
    Unit(3, -2, -1),   Unit(-0.2f, -0.9f, 0.4f),
    Unit(0.01f, 1, 0), Unit(-5, 0.1f, -0.3f),
};

}   // namespace

TEST(m3dQUANT, EncodesAndDecodesThroughItsTable)
{
    const m3dQUANT q = TenUnitsTable();
    struct CASE {
        float value;
        int32_t code;
    } cases[] = {{5.0f, 100}, {-1.0f, 0}, {11.0f, 200}, {0.0f, 0}, {10.0f, 200}, {2.49f, 49}};
    for (const CASE& c : cases)
        EXPECT_EQ(q.Encode(c.value), c.code) << c.value;
    EXPECT_FLOAT_EQ(q.Decode(100), 5.0f);
    EXPECT_EQ(q.Decode(-3), 0.0f);     // below the codes: the minimum
    EXPECT_EQ(q.Decode(201), 10.0f);   // above: the maximum
    EXPECT_EQ(q.Encode(NAN), 0);
}

TEST(m3dQUANT, BuiltQuantiserReachesBothEnds)
{
    const m3dQUANT q(8, 0.0f, 180.0f);
    EXPECT_EQ(q.codeMin, 0);
    EXPECT_EQ(q.codeMax, 255);
    EXPECT_EQ(q.Encode(180.0f), 255);
    EXPECT_EQ(q.Encode(0.0f), 0);
    EXPECT_EQ(q.Encode(200.0f), 255);
    EXPECT_NEAR(q.Decode(q.Encode(200.0f)), 180.0f, 1e-4f);

    // The global table's ranges and code counts.
    const struct {
        int entry;
        float min, max;
        int32_t codeMax;
    } table[] = {{0, -6000, 6000, 131071}, {1, -3000, 3000, 16383}, {2, -6000, 6000, 131071}, {3, 0, 500, 65535},
                 {4, 0, 180, 255},         {5, -180, 180, 255},     {6, 0, 180, 4095},        {7, -180, 180, 4095}};
    for (const auto& t : table) {
        const m3dQUANT& e = m3dPackTable[t.entry];
        EXPECT_EQ(e.min, t.min) << t.entry;
        EXPECT_EQ(e.max, t.max) << t.entry;
        EXPECT_EQ(e.codeMax, t.codeMax) << t.entry;
        EXPECT_EQ(e.Encode(t.max), t.codeMax) << t.entry;
        EXPECT_NEAR(e.Decode(t.codeMax), t.max, 1e-3f) << t.entry;
    }

    m3dQUANT cleared = q;
    cleared.Clear();
    EXPECT_EQ(cleared.codeMax, 0);
    EXPECT_EQ(cleared.max, 0.0f);
}

TEST(m3dQuantize, MapsRangesOntoCodesWithClamping)
{
    EXPECT_EQ(m3dQuantize8(1.0f, -1.0f, 1.0f), 255);
    EXPECT_EQ(m3dQuantize8(-1.0f, -1.0f, 1.0f), 0);
    EXPECT_EQ(m3dQuantize8(0.0f, -1.0f, 1.0f), 127);
    EXPECT_EQ(m3dQuantize8(7.0f, -1.0f, 1.0f), 255);
    EXPECT_EQ(m3dQuantize8(-7.0f, -1.0f, 1.0f), 0);
    EXPECT_EQ(m3dQuantize8(NAN, -1.0f, 1.0f), 0);
    EXPECT_EQ(m3dQuantize16(500.0f, 0.0f, 500.0f), 65535);
    EXPECT_EQ(m3dQuantize(12, 180.0f, 0.0f, 180.0f), 4095);
    // A reversed range maps its first bound to code 0.
    EXPECT_EQ(m3dQuantize8(1.0f, 1.0f, -1.0f), 0);
    EXPECT_EQ(m3dQuantize8(-1.0f, 1.0f, -1.0f), 255);

    EXPECT_EQ(m3dDequantize8(255, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(m3dDequantize8(0, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(m3dDequantize16(65535, 0.0f, 500.0f), 500.0f);

    // Truncation: a decoded value lies within one step below the source.
    for (float v = -3.0f; v <= 3.0f; v += 0.173f) {
        const float back8 = m3dDequantize8(m3dQuantize8(v, -3.0f, 3.0f), -3.0f, 3.0f);
        EXPECT_LE(back8, v + 1e-5f);
        EXPECT_GT(back8, v - 6.0f / 255.0f - 1e-5f);
        const float back16 = m3dDequantize16(m3dQuantize16(v, -3.0f, 3.0f), -3.0f, 3.0f);
        EXPECT_NEAR(back16, v, 6.0f / 65535.0f + 1e-5f);
    }
}

TEST(m3dPackPos48, OriginAndPointsRoundTrip)
{
    uint16_t w[3];
    m3dPackPos48({0.0f, 0.0f, 0.0f}, w);
    EXPECT_EQ(w[0], 0xFFFF);   // x code 65535 (offset truncated)
    EXPECT_EQ(w[1], 0xFFFF);   // z code 65535
    EXPECT_EQ(w[2], 0x1FFF);   // y code 8191, bit 16 of x and z clear
    m3dV back;
    m3dUnpackPos48(w, back);
    EXPECT_NEAR(back.x, 0.0f, 0.1f);
    EXPECT_NEAR(back.y, 0.0f, 0.4f);
    EXPECT_NEAR(back.z, 0.0f, 0.1f);

    // Above the middle of x and z: their bit 16 moves to word 2.
    const m3dV p = {5000.0f, -2500.0f, 10.0f};
    m3dPackPos48(p, w);
    EXPECT_EQ(w[2] >> 14, 3);
    m3dUnpackVec6(w, back);
    EXPECT_NEAR(back.x, p.x, 0.1f);
    EXPECT_NEAR(back.y, p.y, 0.4f);
    EXPECT_NEAR(back.z, p.z, 0.1f);

    // Outside the table's range the ends are kept.
    m3dPackVec6({-9000.0f, 9000.0f, 9000.0f}, w);
    m3dUnpackPos48(w, back);
    EXPECT_NEAR(back.x, -6000.0f, 0.1f);
    EXPECT_NEAR(back.y, 3000.0f, 0.4f);
    EXPECT_NEAR(back.z, 6000.0f, 0.1f);
}

TEST(m3dPackDir, UpGivesPitchZeroAndYawFollowsTheXSide)
{
    uint8_t a, b;
    m3dPackDir2({0.0f, 1.0f, 0.0f}, a, b);
    EXPECT_EQ(a, 0);
    m3dPackDir2({0.0f, 0.0f, 0.0f}, a, b);   // a zero vector reads as up
    EXPECT_EQ(a, 0);

    // Pitch 90 is code 2047 in 12 bits; yaw 0 is 2047 too, yaw +90 (towards
    // -x) is 3071. Byte 2 keeps pitch bits 8-11 low and yaw bits 8-11 high.
    struct CASE {
        m3dV v;
        uint8_t bytes[3];
    } cases[] = {
        {{0, 0, 1}, {0xFF, 0xFF, 0x77}},
        {{-1, 0, 0}, {0xFF, 0xFF, 0xB7}},
        {{1, 0, 0}, {0xFF, 0xFF, 0x37}},   // yaw -90: code 1023
    };
    for (const CASE& c : cases) {
        uint8_t out[3];
        m3dPackDir3(c.v, out);
        EXPECT_EQ(out[0], c.bytes[0]);
        EXPECT_EQ(out[1], c.bytes[1]);
        EXPECT_EQ(out[2], c.bytes[2]);
    }
}

TEST(m3dPackDir, DirectionsRoundTripWithinTheCodeSteps)
{
    for (const m3dV& v : kDirections) {
        uint8_t a, b, three[3], four[4];
        m3dV back2, back3, back4;
        m3dPackDir2(v, a, b);
        m3dUnpackDir2(a, b, back2);
        m3dPackDir3(v, three);
        m3dUnpackDir3(three, back3);
        // The rebuilt vectors are unit length and point the same way (not
        // mirrored): within the 8-bit steps (0.7 and 1.4 degrees) and the
        // 12-bit steps.
        EXPECT_NEAR(back2.Length(), 1.0f, 1e-4f);
        EXPECT_LT(AngleBetweenDeg(v, back2), 1.7f) << v.x << " " << v.y << " " << v.z;
        EXPECT_LT(AngleBetweenDeg(v, back3), 0.11f) << v.x << " " << v.y << " " << v.z;

        float pitch, yaw, pitch3, yaw3;
        m3dDirToAngles(v, pitch, yaw);
        m3dDirToAngles(back3, pitch3, yaw3);
        EXPECT_LE(std::fabs(pitch - pitch3), 180.0f / 4095.0f + 1e-3f);

        const m3dV scaled = v * 37.5f;
        m3dPackVec4(scaled, four);
        m3dUnpackVec4(four, back4);
        EXPECT_NEAR(back4.Length(), 37.5f, 500.0f / 65535.0f + 1e-3f);
        EXPECT_LT(AngleBetweenDeg(v, back4), 1.7f);
    }
}

TEST(m3dPackDir, Vec4StoresTheLengthCodeLittleEndian)
{
    uint8_t four[4];
    m3dPackVec4({0.0f, 0.0f, 3.0f}, four);
    // 3 * 65535 / 500 = 393.2: code 393 = 0x0189.
    EXPECT_EQ(four[2], 0x89);
    EXPECT_EQ(four[3], 0x01);
    // Lengths beyond the table's 500 keep 500.
    m3dV back;
    m3dPackVec4({0.0f, 900.0f, 0.0f}, four);
    m3dUnpackVec4(four, back);
    EXPECT_NEAR(back.y, 500.0f, 1e-2f);
}
