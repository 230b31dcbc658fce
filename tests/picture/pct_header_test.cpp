#include <gtest/gtest.h>

#include <cstdint>

#include "engine/picture/pct_header.h"

namespace {

TEST(PictureHeaderTest, LevelSizesCountBlocksAndPalettes)
{
    const pctHEADER plain = {pctMAGIC, 256, 128, 1, 1, 9, 0};   // 4 bytes a pixel
    EXPECT_EQ(pctLevelSize(plain, 0), 256 * 128 * 4);
    EXPECT_EQ(pctLevelSize(plain, 7), 2 * 1 * 4);
    EXPECT_EQ(pctLevelSize(plain, 8), 0);   // 1 x 0: the short side has reached 0
    EXPECT_EQ(pctLevelSize(plain, 9), 0);   // past the last level
    EXPECT_EQ(pctMemory(plain), pctMipMemory(plain, 9));
    EXPECT_EQ(pctMipMemory(plain, 2), 256 * 128 * 4 + 128 * 64 * 4);

    const pctHEADER block = {pctMAGIC, 8, 8, 1, 6, 3, 17};   // 16 bytes a 4x4 block, six images
    EXPECT_EQ(pctLevelSize(block, 0), 64);
    EXPECT_EQ(pctLevelSize(block, 2), 16);   // 2x2 still takes a whole block
    EXPECT_EQ(pctMemory(block), 6 * (64 + 16 + 16));

    // Block formats keep their 4 x 4 minimum on a side that reached 0; a
    // volume's level of depth 0 has no slices.
    const pctHEADER thinBlock = {pctMAGIC, 4, 1, 1, 1, 3, 12};
    EXPECT_EQ(pctLevelSize(thinBlock, 2), 8);
    const pctHEADER volume = {pctMAGIC, 4, 4, 2, 1, 3, 0};
    EXPECT_EQ(pctLevelSize(volume, 1), 2 * 2 * 1 * 4);
    EXPECT_EQ(pctLevelSize(volume, 2), 0);
    const pctHEADER blockVolume = {pctMAGIC, 8, 8, 2, 1, 3, 17};
    EXPECT_EQ(pctLevelSize(blockVolume, 2), 0);

    const pctHEADER palette = {pctMAGIC, 3, 3, 1, 1, 1, 19};   // two pixels a byte
    EXPECT_EQ(pctLevelSize(palette, 0), 5);
    EXPECT_EQ(pctPixelFormat(38), nullptr);
    ASSERT_NE(pctPixelFormat(0), nullptr);
}

}   // namespace
