#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_quant_formats.h"

namespace {

// Unit vectors spread over the sphere (a spiral), the axes and a few
// awkward ones near them.
std::vector<m3dV> UnitVectors()
{
    std::vector<m3dV> out = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
        const float r = std::sqrt(1.0f - y * y);
        const float a = 2.39996323f * float(i);
        out.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
    for (m3dV v : {m3dV{1, 1e-4f, 0}, m3dV{0.001f, -1, 0.002f}, m3dV{-0.7f, 0.01f, 0.7f}}) {
        v.Normalize();
        out.push_back(v);
    }
    return out;
}

float AngleDeg(const m3dV& a, const m3dV& b) { return m3dV::AngleDeg(a, b); }

float MaxComponentError(const m3dV& a, const m3dV& b)
{
    return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

}   // namespace

TEST(m3dRounding, HalvesGoWhereEachFunctionSays)
{
    const struct {
        float x;
        float away;
        int down;
    } cases[] = {
        {2.5f, 3, 2},    {-2.5f, -3, -3}, {2.51f, 3, 3},   {2.49f, 2, 2}, {-2.4f, -2, -2},
        {-2.6f, -3, -3}, {0.0f, 0, 0},    {-0.5f, -1, -1}, {7.0f, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m3dRoundHalfAway(c.x), c.away) << c.x;
        EXPECT_EQ(m3dRoundHalfDown(c.x), c.down) << c.x;
    }
    EXPECT_EQ(m3dFloor(-0.25f), -1.0f);
    EXPECT_EQ(m3dRoundHalfDown(NAN), 0);
    EXPECT_EQ(m3dRoundHalfDown(1e20f), 0);
}

TEST(m3dPosQuant, HoldsThePositionEntriesOfTheTable)
{
    const m3dPosQuant q;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(&q.axis[k], &m3dPackTable[k], sizeof(m3dQUANT)), 0) << k;
    EXPECT_EQ(q.axis[1].codeMax, 16383);
}

TEST(m3dQUANT_SPEC, KeepsItsRangeAsCodesOfTheWorldRange)
{
    m3dQUANT_SPEC range;
    range.Set(10, -100.0f, 250.0f);
    EXPECT_EQ(range.bits, 10);
    const float step = 10000.0f / 65535.0f;
    EXPECT_NEAR(range.GetMin(), -100.0f, step);
    EXPECT_NEAR(range.GetMax(), 250.0f, step);
    EXPECT_EQ(range.Encode(-1000.0f), 0);
    EXPECT_EQ(range.Encode(1000.0f), 1023);
    for (float v = -90.0f; v < 240.0f; v += 13.7f)
        EXPECT_NEAR(range.Decode(range.Encode(v)), v, 350.0f / 1023.0f + 0.35f) << v;
    // The range is clamped to +-5000.
    range.Set(8, -9000.0f, 9000.0f);
    EXPECT_EQ(range.GetMin(), -5000.0f);
    EXPECT_EQ(range.GetMax(), 5000.0f);
}

TEST(m3dPackFixed, PositionAndDirectionLengthRoundTrip)
{
    const m3dV points[] = {{0, 0, 0}, {1999, -249, -1999}, {-1234.5f, 100.25f, 17}, {3, 4, 5}};
    for (const m3dV& p : points) {
        uint16_t w[3];
        m3dPackPos48Fixed(p, w);
        m3dV back;
        m3dUnpackPos48Fixed(w, back);
        EXPECT_NEAR(back.x, p.x, 4000.0f / 131071.0f + 1e-3f) << p.x;
        EXPECT_NEAR(back.y, p.y, 500.0f / 16383.0f + 1e-3f) << p.y;
        EXPECT_NEAR(back.z, p.z, 4000.0f / 131071.0f + 1e-3f) << p.z;
    }
    uint16_t w[3];
    m3dV back;
    m3dPackPos48Fixed({5000, -5000, 2500}, w);   // outside: the ends
    m3dUnpackPos48Fixed(w, back);
    EXPECT_EQ(back.x, 2000.0f);
    EXPECT_EQ(back.y, -250.0f);
    EXPECT_EQ(back.z, 2000.0f);

    for (const m3dV& d : UnitVectors()) {
        const m3dV v = d * 37.5f;
        m3dPackDirLen16(v, w);
        m3dUnpackDirLen16(w, back);
        ASSERT_LT(AngleDeg(back, v), 0.05f) << d.x << ", " << d.y << ", " << d.z;
        ASSERT_NEAR(back.Length(), 37.5f, 500.0f / 65535.0f + 1e-4f);
    }
}

TEST(m3dPackNormal, EveryFormatRoundTripsUnitVectorsWithinItsStep)
{
    float worstIndex = 0.0f, worstSteep = 0.0f;
    for (const m3dV& n : UnitVectors()) {
        m3dV back;
        m3dUnpackNormal111110(m3dPackNormal111110(n), back);
        ASSERT_LE(std::fabs(back.x - n.x), 1.0f / 1023.0f + 1e-6f);
        ASSERT_LE(std::fabs(back.y - n.y), 1.0f / 1023.0f + 1e-6f);
        ASSERT_LE(std::fabs(back.z - n.z), 1.0f / 511.0f + 1e-6f);

        // Truncation, and negative fields read one step high.
        m3dUnpackNormal101010(m3dPackNormal101010(n), back);
        ASSERT_LE(MaxComponentError(back, n), 2.0f / 511.0f + 1e-6f) << n.x << ", " << n.y << ", " << n.z;

        m3dUnpackNormalFloat(m3dPackNormalFloat(n), back);
        ASSERT_LE(MaxComponentError(back, n), 2.0f / 128.0f) << n.x << ", " << n.y << ", " << n.z;

        uint8_t b[4];
        m3dPackNormal4B(n, b);
        EXPECT_EQ(b[3], 128);
        m3dUnpackNormal4B(b, back);
        ASSERT_LE(MaxComponentError(back, n), 2.0f / 255.0f + 1e-6f);

        const int16_t s = m3dPackNormalIndex(n);
        EXPECT_EQ(s < 0, n.y < 0.0f);
        m3dUnpackNormalIndex(s, back);
        const float angle = AngleDeg(back, n);
        if (std::fabs(n.y) > 0.2f)
            worstSteep = std::fmax(worstSteep, angle);
        worstIndex = std::fmax(worstIndex, angle);
    }
    // The grid's x and z step is 2/181 and y follows from them, so the
    // angle grows towards the horizon; the grid's x stops one step short of
    // +-1, where it reaches about 8.5 degrees.
    EXPECT_LT(worstSteep, 2.0f);
    EXPECT_LT(worstIndex, 9.0f);

    // Cells just outside the unit circle decode to normals longer than 1
    // that a plain dot product would take for a match: this one came back
    // 10.6 degrees off, horizontal.
    m3dV n = {-0.746133f, 0.183545f, -0.639998f};
    n.Normalize();
    m3dV back;
    m3dUnpackNormalIndex(m3dPackNormalIndex(n), back);
    EXPECT_LT(AngleDeg(back, n), 3.0f);
}

TEST(m3dPackNormal, LayoutsAndOutOfRangeInputs)
{
    // Unit y: the middle of x and z.
    EXPECT_EQ(m3dPackNormal111110({0, 1, 0}), 512u | 1023u << 11 | 256u << 22);
    EXPECT_EQ(m3dPackNormal101010({1, -1, 0}), 511u | (1024u - 511u) << 10);
    EXPECT_EQ(m3dPackNormalFloat({-1, -1, 1}), 255.0f * 65536.0f);
    // Components beyond 1 are held to it rather than spilling into the next
    // field; not a number packs as 0.
    EXPECT_EQ(m3dPackNormal111110({3, -3, 0}), m3dPackNormal111110({1, -1, 0}));
    EXPECT_EQ(m3dPackNormal101010({2, 0, NAN}), m3dPackNormal101010({1, 0, 0}));
    // The index of a normal below the horizon is negative, above positive;
    // a zero vector packs as straight up.
    EXPECT_GT(m3dPackNormalIndex({0, 1, 0}), 0);
    EXPECT_LT(m3dPackNormalIndex({0, -1, 0}), 0);
    EXPECT_EQ(m3dPackNormalIndex({0, 0, 0}), m3dPackNormalIndex({0, 1, 0}));
    m3dV up;
    m3dUnpackNormalIndex(m3dPackNormalIndex({0, 1, 0}), up);
    EXPECT_GT(up.y, 0.999f);
}

TEST(m3dPackVector, BytesShortsAndScaled2D)
{
    const float v[4] = {-1.0f, 0.25f, 1.0f, -0.6f};
    uint8_t b[4];
    int16_t s[4];
    float back[4];
    m3dPackVector4B(v, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 255);
    m3dUnpackVector4B(b, back);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(back[k], v[k], 2.0f / 255.0f) << k;
    m3dPackVector4S(v, s);
    EXPECT_EQ(s[0], -32767);
    EXPECT_EQ(s[2], 32767);
    m3dUnpackVector4S(s, back);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(back[k], v[k], 1.0f / 32767.0f) << k;

    const struct {
        m3dV2 in;
        float scale;
        int16_t shorts[2];
        int8_t bytes[2];
    } cases[] = {
        {{2.0f, -4.0f}, 4.0f, {16383, -32767}, {63, -127}},
        {{9.0f, -9.0f}, 4.0f, {32767, -32767}, {127, -127}},   // clamped; the lower end is -32767 / -127
        {{0.0f, 1.0f}, 0.0f, {0, 32767}, {0, 127}},            // 0/0 packs as 0
    };
    for (const auto& c : cases) {
        int16_t sh[2];
        int8_t by[2];
        m3dPack2DShorts(c.in, c.scale, sh);
        m3dPack2DBytes(c.in, c.scale, by);
        EXPECT_EQ(sh[0], c.shorts[0]) << c.in.u;
        EXPECT_EQ(sh[1], c.shorts[1]) << c.in.v;
        EXPECT_EQ(by[0], c.bytes[0]) << c.in.u;
        EXPECT_EQ(by[1], c.bytes[1]) << c.in.v;
    }
    int16_t sh[2];
    int8_t by[2];
    m3dV2 out;
    m3dPack2DShorts({1.5f, -0.3f}, 2.0f, sh);
    m3dUnpack2DShorts(sh, 2.0f, out);
    EXPECT_NEAR(out.u, 1.5f, 2.0f / 32767.0f);
    EXPECT_NEAR(out.v, -0.3f, 2.0f / 32767.0f);
    m3dPack2DBytes({1.5f, -0.3f}, 2.0f, by);
    m3dUnpack2DBytes(by, 2.0f, out);
    EXPECT_NEAR(out.u, 1.5f, 2.0f / 127.0f);
    EXPECT_NEAR(out.v, -0.3f, 2.0f / 127.0f);
}

TEST(m3dPackColor, KeepsTheTopBitsOfEachChannel)
{
    const struct {
        uint32_t argb;
        uint16_t c565, c332;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFF, 0x7FF}, {0x00F80000u, 0xF800, 0x0E0},   // red only
        {0x0000FC00u, 0x07E0, 0x01C},                                 // green only
        {0x000000F8u, 0x001F, 0x003},                                 // blue only
        {0xE0000000u, 0x0000, 0x700},                                 // alpha only
        {0x00070307u, 0x0000, 0x000},                                 // below every kept bit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m3dPackColor565(c.argb), c.c565) << std::hex << c.argb;
        EXPECT_EQ(m3dPackColor332A(c.argb), c.c332) << std::hex << c.argb;
        EXPECT_EQ(m3dUnpackColor565(c.c565), c.argb & 0x00F8FCF8u) << std::hex << c.argb;
        EXPECT_EQ(m3dUnpackColor332A(c.c332), c.argb & 0x00E0E0C0u) << std::hex << c.argb;
    }
}

TEST(m3dHalf, ConvertsAsBinary16WithTheMantissaCut)
{
    const struct {
        float f;
        uint16_t h;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},   // the largest half
        {65536.0f, 0x7C00},   // beyond: infinity
        {-1e10f, 0xFC00},
        {INFINITY, 0x7C00},
        {std::ldexp(1.0f, -14), 0x0400},   // the smallest normal half
        {std::ldexp(1.0f, -24), 0x0001},   // the smallest denormal
        {std::ldexp(1.5f, -20), 0x0018},
        {std::ldexp(1.0f, -25), 0x0000},   // biased exponent 102: zero
        {1e-30f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f + std::ldexp(3.0f, -12), 0x3C00},   // cut, not rounded up to 0x3C01
        {65535.0f, 0x7BFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m3dHalfFromFloat(c.f), c.h) << c.f;

    const uint16_t nan = m3dHalfFromFloat(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    EXPECT_TRUE(std::isnan(m3dFloatFromHalf(nan)));
    EXPECT_TRUE(std::isnan(m3dFloatFromHalf(m3dHalfFromFloat(FromBits(0x7F800001u)))));   // lowest mantissa bit only

    // Every half that is a number survives the trip through float.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF))
            continue;
        const float f = m3dFloatFromHalf(uint16_t(h));
        ASSERT_EQ(m3dHalfFromFloat(f), h) << std::hex << h << " " << std::bit_cast<uint32_t>(f);
    }
    EXPECT_EQ(m3dFloatFromHalf(0x3555), 0.333251953125f);
    EXPECT_EQ(m3dFloatFromHalf(0x0001), std::ldexp(1.0f, -24));
}

TEST(m3dQBOX, FrameOfABoxAndItsPoints)
{
    const struct {
        m3dV min, max;
        int16_t centre[3], extent[3];
    } cases[] = {
        {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},
        {{10.2f, -3, 0}, {20.7f, 3, 0}, {15, 0, 0}, {6, 3, 1}},   // a flat axis keeps extent 1
        {{-7.5f, 100, -1}, {-2.25f, 101, 1}, {-5, 100, 0}, {3, 1, 1}},
        {{-1e9f, 0, 0}, {1e9f, 0, 0}, {0, 0, 0}, {32767, 1, 1}},   // held to the int16 range
    };
    for (const auto& c : cases) {
        m3dQBOX box;
        box.Encode(c.min, c.max);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box.centre[k], c.centre[k]) << c.min.x << " axis " << k;
            EXPECT_EQ(box.extent[k], c.extent[k]) << c.min.x << " axis " << k;
        }
    }

    m3dQBOX unit;
    unit.Encode({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    int16_t q[4];
    unit.PackPoint({1, 0, 0}, q);
    EXPECT_EQ(q[0], 32767);
    EXPECT_EQ(q[1], 0);
    unit.PackPoint({5, -5, 0}, q);   // outside: held
    EXPECT_EQ(q[0], 32767);
    EXPECT_EQ(q[1], -32767);

    // Points of the box come back within one code step, also where the
    // centre's offset ends in an exact half (centre 3, extent 2).
    m3dQBOX box;
    box.Encode({1.5f, -20, 0}, {4.5f, 10, 0.75f});
    ASSERT_EQ(box.centre[0], 3);
    ASSERT_EQ(box.extent[0], 2);
    m3dV offset;
    box.GetOffset(offset);
    EXPECT_EQ(offset.x, 49150.0f);   // 49150.5 to the even neighbour
    for (const m3dV& p : {m3dV{1.5f, -20, 0}, m3dV{3, 0, 0.5f}, m3dV{4.5f, 10, 0.75f}, m3dV{2.2f, -7.7f, 0.1f}}) {
        box.PackPoint(p, q);
        m3dV back;
        box.UnpackPoint(q, back);
        EXPECT_NEAR(back.x, p.x, 2.0f * box.extent[0] / 32767.0f) << p.x;
        EXPECT_NEAR(back.y, p.y, 2.0f * box.extent[1] / 32767.0f) << p.y;
        EXPECT_NEAR(back.z, p.z, 2.0f * box.extent[2] / 32767.0f) << p.z;
        m3dV fast;
        m3dQBOX::UnpackPointFast(q, offset, {float(box.extent[0]), float(box.extent[1]), float(box.extent[2])}, fast);
        EXPECT_TRUE(m3dV::IsNear(fast, back, 1e-6f));
    }

    box.PackRelative({4, 25, 0}, q);
    EXPECT_EQ(q[0], 16383);   // (4 - 3) / 2
    EXPECT_EQ(q[1], 32767);   // held
    EXPECT_EQ(q[3], 32767);
}
