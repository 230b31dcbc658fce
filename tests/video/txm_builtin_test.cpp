#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/obj/pct_header.h"
#include "engine/obj/pct_picture.h"
#include "engine/video/txm_builtin.h"

namespace {

struct BuiltinArgb {
    int a, r, g, b;
};

bool operator==(const pctCOLOR& c, const BuiltinArgb& e)
{
    return c.a == e.a && c.r == e.r && c.g == e.g && c.b == e.b;
}

::testing::AssertionResult BuiltinTexelIs(const pctCOLOR& c, const BuiltinArgb& e)
{
    if (c == e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(c.a) << ", " << int(c.r) << ", " << int(c.g) << ", " << int(c.b)
                                         << ") instead of (" << e.a << ", " << e.r << ", " << e.g << ", " << e.b << ")";
}

// The fog noise by [x][y], (alpha, red, green, blue).
// clang-format off
constexpr BuiltinArgb kBuiltinFogTable[4][4] = {
    {{170,   0, 255,  85}, { 34, 136, 119, 221}, {136,  34, 221, 119}, {  0, 170,  85, 255}},
    {{102, 204,  51, 153}, {238,  68, 187,  17}, { 68, 238,  17, 187}, {204, 102, 153,  51}},
    {{153,  51, 204, 102}, { 17, 187,  68, 238}, {187,  17, 238,  68}, { 51, 153, 102, 204}},
    {{ 85, 255,   0, 170}, {221, 119, 136,  34}, {119, 221,  34, 136}, {255,  85, 170,   0}},
};
// clang-format on

TEST(TxmBuiltinFill, NmZLookupIsOneAtTheCentreAndZeroOutsideTheUnitCircle)
{
    EXPECT_TRUE(BuiltinTexelIs(txmNmZLookupTexel(0, 0), {255, 255, 255, 255}));
    int outside = 0;
    for (int32_t y = 0; y < txmNM_Z_LOOKUP_SIDE; ++y)
        for (int32_t x = 0; x < txmNM_Z_LOOKUP_SIDE; ++x) {
            const pctCOLOR c = txmNmZLookupTexel(x, y);
            ASSERT_EQ(c.a, 255) << x << ", " << y;
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << ", " << y;
            if (x * x + y * y >= 255 * 255) {
                ++outside;
                ASSERT_TRUE(BuiltinTexelIs(c, {255, 0, 0, 0})) << x << ", " << y;
            }
        }
    EXPECT_GT(outside, 0);
    // Inside the circle t = int(sqrt(1 - u^2 - v^2) * 255): at u = 128 / 255
    // that is int(0.86489 * 255).
    EXPECT_EQ(txmNmZLookupTexel(128, 0).r, 220);
    EXPECT_EQ(txmNmZLookupTexel(0, 128).r, 220);
}

TEST(TxmBuiltinFill, SsaoNoiseHoldsTheFourDirections)
{
    const struct {
        int32_t x, y;
        BuiltinArgb texel;
    } cases[] = {
        {0, 0, {0, 255, 127, 0}},
        {0, 1, {0, 197, 235, 0}},
        {1, 0, {0, 240, 189, 0}},
        {1, 1, {0, 136, 255, 0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(BuiltinTexelIs(txmSsaoNoiseTexel(c.x, c.y), c.texel)) << c.x << ", " << c.y;
}

TEST(TxmBuiltinFill, FogNoiseIsTheDitherTableWithEveryLevelOncePerChannel)
{
    std::set<int> seen[4];
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const pctCOLOR c = txmFogNoiseTexel(x, y);
            EXPECT_TRUE(BuiltinTexelIs(c, kBuiltinFogTable[x][y])) << x << ", " << y;
            seen[0].insert(c.a);
            seen[1].insert(c.r);
            seen[2].insert(c.g);
            seen[3].insert(c.b);
        }
    for (const std::set<int>& channel : seen) {
        ASSERT_EQ(channel.size(), 16u);
        int level = 0;
        for (const int value : channel) {
            EXPECT_EQ(value, level);
            level += 17;
        }
    }
}

// The noise pictures are one level of format 22 and keep all four bytes of
// each texel, alpha in the top byte of the little-endian word.
TEST(TxmBuiltinFill, NoisePicturesStoreWholeWords)
{
    const struct {
        pctPICTURE* (*make)();
        pctCOLOR (*texel)(int32_t, int32_t);
        int32_t side;
    } cases[] = {
        {txmMakeSsaoNoisePicture, txmSsaoNoiseTexel, txmSSAO_NOISE_SIDE},
        {txmMakeFogNoisePicture, txmFogNoiseTexel, txmFOG_NOISE_SIDE},
    };
    for (const auto& c : cases) {
        pctPICTURE* picture = c.make();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->format, 22);
        EXPECT_EQ(picture->width, c.side);
        EXPECT_EQ(picture->height, c.side);
        EXPECT_EQ(picture->levels, 1);
        for (int32_t y = 0; y < c.side; ++y)
            for (int32_t x = 0; x < c.side; ++x) {
                const uint8_t* bytes = pctPICTURE::PixelAddress(picture, x, y);
                ASSERT_NE(bytes, nullptr);
                const pctCOLOR e = c.texel(x, y);
                EXPECT_EQ(bytes[0], e.b);
                EXPECT_EQ(bytes[1], e.g);
                EXPECT_EQ(bytes[2], e.r);
                EXPECT_EQ(bytes[3], e.a) << x << ", " << y;
            }
        pctPICTURE::Delete(picture);
    }
}

}   // namespace
