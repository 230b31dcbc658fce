/*
 * Checks the texel order of swizzled pictures and the lookup of palette texels. The mask test
 * fixes which offset bits belong to each side, and the level test builds on that order by sending
 * a whole level chain into swizzled form and back. The palette test fills a small picture by hand
 * and reads single texels through its palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"

TEST(PictureSwizzle, MasksInterleaveTheSidesAsFarAsTheyReach)
{
    struct CASE {
        int32_t width, height, depth;
        // Bits are dealt to x, y and z in turn from bit 0 up, and a side that has used up its bits
        // drops out: at 8 x 2, y takes bit 1 only and x gets bits 0, 2 and 3, so x is 0b1101.
        uint64_t x, y, z;
    } cases[] = {
        {4, 4, 1, 0b0101, 0b1010, 0},   {8, 2, 1, 0b1101, 0b0010, 0}, {2, 8, 1, 0b0001, 0b1110, 0},
        {2, 2, 2, 0b001, 0b010, 0b100}, {1, 1, 1, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        uint64_t x, y, z;
        pctSwizzleMasks(c.width, c.height, c.depth, x, y, z);
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(z, c.z) << c.width << "x" << c.height;
    }
}

TEST(PictureSwizzle, LevelsSwizzleAndUnswizzleBack)
{
    struct CASE {
        int32_t width, height, depth, bytes, levels;
    } cases[] = {{8, 8, 1, 4, 4}, {16, 4, 1, 1, 3}, {4, 16, 2, 2, 3}, {8, 2, 1, 3, 2}, {2, 2, 1, 4, 3}};
    for (const CASE& c : cases) {
        // The depth is not halved with the sides here. In the 2 x 2 case with 3 levels the last
        // level has sides of 0 and adds nothing, giving (4 + 1) * 4 = 20 bytes.
        int64_t total = 0;
        for (int32_t l = 0; l < c.levels; ++l)
            total += int64_t(c.width >> l) * (c.height >> l) * c.depth * c.bytes;
        const size_t size = static_cast<size_t>(total);
        // The 0xEE fill makes a byte that was not written show up in the comparison.
        std::vector<uint8_t> linear(size), swizzled(size, 0xEE), back(size, 0xEE);
        for (size_t i = 0; i < linear.size(); ++i)
            linear[i] = uint8_t(i * 7 + i / 256);
        pctSwizzleLevels(linear.data(), swizzled.data(), c.width, c.height, c.depth, c.bytes, c.levels);
        pctUnswizzleLevels(swizzled.data(), c.width, c.height, c.depth, back.data(), c.bytes, c.levels);
        EXPECT_EQ(back, linear) << c.width << "x" << c.height;
        if (c.depth == 1) {
            // Level 0 agrees with the offset of one texel.
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const int64_t at = pctSwizzledOffset(c.width, c.height, c.bytes * 8, x, y);
                    EXPECT_EQ(
                        memcmp(swizzled.data() + at, linear.data() + (y * c.width + x) * c.bytes, size_t(c.bytes)), 0);
                }
        }
    }
}

TEST(PictureSwizzle, PaletteTexelsByTexelNumber)
{
    // "PAL_4 " (format 19), 3 x 3: texel 5 is the low nibble of byte 2, and
    // (0, 1) is texel 3, the low nibble of byte 1 (the row does not restart
    // on a byte).
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(19, 3, 3);
    ASSERT_NE(picture, nullptr);
    picture->palette = new pctPALETTE{new uint32_t[16](), 16, 16};
    for (uint32_t i = 0; i < 16; ++i) {
        pctCOLOR entry = {255, uint8_t(i * 10), 0, 0};
        memcpy(&picture->palette->entries[i], &entry, 4);
    }
    const uint8_t bytes[5] = {0x12, 0x34, 0x56, 0x78, 0x90};
    memcpy(picture->images[0], bytes, 5);
    pctCOLOR c = {};
    ASSERT_TRUE(pctReadPaletteTexel(picture, 2, 1, 0, c));   // texel 5
    EXPECT_EQ(c.r, 60);
    ASSERT_TRUE(pctPICTURE::GetPixel(picture, 0, 1, 0, c));   // texel 3
    EXPECT_EQ(c.r, 40);
    ASSERT_TRUE(pctReadPaletteTexel(picture, 1, 0, 0, c));   // texel 1
    EXPECT_EQ(c.r, 20);
    pctCOLOR untouched = {1, 2, 3, 4};
    // Column 3 must be refused by the width: taken as a plain texel number it would be 3, the
    // valid texel (0, 1).
    EXPECT_FALSE(pctReadPaletteTexel(picture, 3, 0, 0, untouched));
    EXPECT_FALSE(pctReadPaletteTexel(picture, 0, 0, 1, untouched));
    EXPECT_EQ(untouched.a, 1);
    picture->palette->count = 3;   // index 9 of texel 8 is beyond it now
    EXPECT_FALSE(pctReadPaletteTexel(picture, 2, 2, 0, untouched));
    pctPICTURE::Delete(picture);
}
