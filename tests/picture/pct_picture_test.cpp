/*
 * Exercises pictures from creation to deletion, along with the size arithmetic beneath them. A
 * picture keeps one buffer per image with its mip levels back to back, largest first, so level and
 * pixel checks compare offsets into images[0]. Access outside a level, or through a format that
 * cannot serve it, is expected to fail by returning false or null. Image buffers come from the
 * global allocator, which the fixture resets after each of its tests; the size tests at the end
 * create no picture and do without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/picture/pct_picture.h"
#include "tests/picture/pct_counting_allocator.h"

namespace {

class PictureTest : public ::testing::Test {
protected:
    // A test may end with an allocator from its own stack still installed, or stop early at an
    // ASSERT. Without this reset the next test would allocate through a dead object.
    void TearDown() override { pctSetAllocator(nullptr); }
};

TEST_F(PictureTest, LevelSizesFollowTheFormat)
{
    pctPICTURE* block = pctPICTURE::CreateWithFormat(pctFindFormat("OXT1"), 256, 256, 9);
    ASSERT_NE(block, nullptr);
    // 256 / 4 = 64 blocks a side at 8 bytes each give 64 * 64 * 8 = 32768. From 4 x 4 down a level
    // still takes one whole block, hence the three 8s.
    const int64_t sizes[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
    int64_t offset = 0;
    for (int32_t level = 0; level < 9; ++level) {
        EXPECT_EQ(pctPICTURE::LevelSize(block, level), sizes[level]) << level;
        EXPECT_EQ(pctPICTURE::LevelOffset(block, level), offset);
        EXPECT_EQ(pctPICTURE::LevelData(block, level), block->images[0] + offset);
        offset += sizes[level];
    }
    EXPECT_EQ(pctPICTURE::ImageSize(block), offset);
    EXPECT_EQ(block->magic, pctMAGIC);
    pctPICTURE::Delete(block);

    pctPICTURE* cube = pctPICTURE::CreateWithFormat(0, 4, 4, 3, 6);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(pctPICTURE::ImageSize(cube), (16 + 4 + 1) * 4);
    EXPECT_EQ(pctPICTURE::TotalSize(cube), 6 * (16 + 4 + 1) * 4);
    pctPICTURE::Delete(cube);

    // Two pixels share a byte, and rounding up covers the whole level: 15 pixels need 8 bytes,
    // where rounding each row would give 9.
    const pctHEADER pal4 = {pctMAGIC, 5, 3, 1, 1, 1, 19};
    EXPECT_EQ(pctLevelSize(pal4, 0), 8);
}

TEST_F(PictureTest, CreateRefusesHeadersItCannotHold)
{
    // In order: format past the table, no levels, too many levels, zero width, negative height, no
    // images, zero depth, and a size of 2^40 bytes for each of six images.
    pctHEADER bad[] = {
        {0, 4, 4, 1, 1, 1, 38}, {0, 4, 4, 1, 1, 0, 0}, {0, 4, 4, 1, 1, 31, 0}, {0, 0, 4, 1, 1, 1, 0},
        {0, 4, -4, 1, 1, 1, 0}, {0, 4, 4, 1, 0, 1, 0}, {0, 4, 4, 0, 1, 1, 0},  {0, 65536, 65536, 64, 6, 1, 0},
    };
    for (pctHEADER& h : bad)
        EXPECT_EQ(pctPICTURE::Create(h), nullptr) << h.width << "x" << h.height << " format " << h.format;
    // Swizzled pixels (format 30) need sides that are powers of two.
    ASSERT_TRUE(pctIsSwizzledFormat(30));
    EXPECT_EQ(pctPICTURE::CreateWithFormat(30, 6, 6), nullptr);
    EXPECT_EQ(pctPICTURE::CreateWithFormat(30, 8, 12), nullptr);
    pctPICTURE* square = pctPICTURE::CreateWithFormat(30, 8, 4);
    EXPECT_NE(square, nullptr);
    pctPICTURE::Delete(square);
}

TEST_F(PictureTest, FailedAllocationFreesWhatCreateHad)
{
    // Allocation 0 is the image array, 1.. the buffers of the six images.
    for (int failAt = 0; failAt < 7; ++failAt) {
        pctCOUNTING_ALLOCATOR allocator(failAt);
        pctSetAllocator(&allocator);
        EXPECT_EQ(pctPICTURE::CreateWithFormat(0, 8, 8, 1, 6), nullptr) << failAt;
        EXPECT_TRUE(allocator.live.empty()) << failAt;
        // The allocator dies at the end of this pass, so it must be uninstalled first.
        pctSetAllocator(nullptr);
    }
    pctCOUNTING_ALLOCATOR allocator;
    pctSetAllocator(&allocator);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 8, 8, 1, 6);
    ASSERT_NE(picture, nullptr);
    // The image array and six buffers make seven; the picture object itself is not among them.
    EXPECT_EQ(allocator.live.size(), 7u);
    pctPICTURE::Delete(picture);
    EXPECT_TRUE(allocator.live.empty());
}

TEST_F(PictureTest, PixelsRoundTripAndStayInsideTheLevel)
{
    pctPICTURE* p = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), 8, 4, 2);
    ASSERT_NE(p, nullptr);
    pctPICTURE::Fill(p, {1, 2, 3, 4});
    EXPECT_TRUE(pctPICTURE::SetPixel(p, 7, 3, 0, {10, 20, 30, 40}));
    EXPECT_TRUE(pctPICTURE::SetPixel(p, 3, 1, 1, {50, 60, 70, 80}));
    // Level 1 starts after 8 * 4 * 4 = 128 bytes, and its pixel 7 adds 28, giving 156.
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 3, 1, 1), p->images[0] + 8 * 4 * 4 + (3 + 4 * 1) * 4);

    pctCOLOR c = {};
    EXPECT_TRUE(pctPICTURE::GetPixel(p, 7, 3, 0, c));
    EXPECT_EQ(c.a, 10);
    EXPECT_EQ(c.b, 40);
    EXPECT_TRUE(pctPICTURE::GetPixel(p, 0, 0, 1, c));
    EXPECT_EQ(c.r, 2);
    EXPECT_TRUE(pctPICTURE::GetPixelClamped(p, 100, 100, 0, c));
    EXPECT_EQ(c.g, 30);

    // Outside the level nothing is read or written.
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 8, 0), nullptr);
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 0, 2, 1), nullptr);
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 0, 0, 2), nullptr);
    EXPECT_FALSE(pctPICTURE::SetPixel(p, -1, 0, 0, c));
    // The last argument picks the image, and this picture has only image 0.
    EXPECT_FALSE(pctPICTURE::GetPixel(p, 0, 0, 0, c, 0, 1));

    pctPICTURE::SetAlpha(p, 99);
    EXPECT_TRUE(pctPICTURE::GetPixel(p, 3, 1, 1, c));
    EXPECT_EQ(c.a, 99);
    EXPECT_EQ(c.r, 60);

    pctPICTURE* copy = pctPICTURE::Clone(p);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->images[0], p->images[0]);
    EXPECT_EQ(std::memcmp(copy->images[0], p->images[0], size_t(pctPICTURE::ImageSize(p))), 0);
    pctPICTURE::Delete(copy);
    pctPICTURE::Delete(p);
    pctPICTURE::Delete(nullptr);
}

TEST_F(PictureTest, PalettePixels)
{
    pctPICTURE* p = pctPICTURE::CreateWithFormat(pctFindFormat("PAL_4 "), 6, 2);
    ASSERT_NE(p, nullptr);
    // Rows hold 6 pixels, so pixel (1, 1) is number 7 and sits in byte 7 / 2 = 3. The address is
    // that of a byte shared by two pixels, the even one in its high half.
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 3, 0), p->images[0] + 1);
    EXPECT_EQ(pctPICTURE::PixelAddress(p, 1, 1), p->images[0] + 3);
    p->images[0][1] = 0x21;   // pixel 2 uses entry 2, pixel 3 entry 1
    p->palette = new pctPALETTE{new uint32_t[3], 3, 3};
    // Entries are read as bytes in the order a, r, g, b; copying bytes keeps that order whatever
    // the machine's byte order.
    const uint8_t entry1[4] = {255, 10, 20, 30}, entry2[4] = {128, 40, 50, 60};
    std::memcpy(&p->palette->entries[1], entry1, 4);
    std::memcpy(&p->palette->entries[2], entry2, 4);
    pctCOLOR c = {};
    EXPECT_TRUE(pctPICTURE::GetPixel(p, 3, 0, 0, c));
    EXPECT_EQ(c.r, 10);
    EXPECT_TRUE(pctPICTURE::GetPixel(p, 2, 0, 0, c));
    EXPECT_EQ(c.a, 128);
    EXPECT_EQ(c.b, 60);
    p->images[0][0] = 0xF0;   // entry 15 is past the palette
    EXPECT_FALSE(pctPICTURE::GetPixel(p, 0, 0, 0, c));
    // Palette pixels are never written through colours.
    EXPECT_FALSE(pctPICTURE::SetPixel(p, 0, 0, 0, c));
    EXPECT_EQ(p->images[0][0], 0xF0);
    pctPICTURE::Delete(p);
}

TEST_F(PictureTest, DropTopLevel)
{
    pctPICTURE* one = pctPICTURE::CreateWithFormat(0, 8, 8, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(pctPICTURE::DropTopLevel(one));
    EXPECT_EQ(one->width, 8);
    pctPICTURE::Delete(one);

    // 12 halves evenly and a second level exists, yet the drop is refused: 12 is not a power of
    // two.
    pctPICTURE* odd = pctPICTURE::CreateWithFormat(0, 12, 8, 2);
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(pctPICTURE::DropTopLevel(odd));
    pctPICTURE::Delete(odd);

    // Dropping would leave 8 x 2, less than one 4 x 4 block high.
    pctPICTURE* block = pctPICTURE::CreateWithFormat(12, 16, 4, 2);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(pctPICTURE::DropTopLevel(block));
    pctPICTURE::Delete(block);

    // 4 x 1: the level below has no pixels, so there is nothing to keep.
    pctPICTURE* thin = pctPICTURE::CreateWithFormat(0, 4, 1, 3);
    ASSERT_NE(thin, nullptr);
    EXPECT_FALSE(pctPICTURE::DropTopLevel(thin));
    EXPECT_EQ(thin->height, 1);
    EXPECT_EQ(thin->levels, 3);
    pctPICTURE::Delete(thin);

    pctPICTURE* p = pctPICTURE::CreateWithFormat(0, 4, 4, 3, 2);
    ASSERT_NE(p, nullptr);
    // Blue carries the image number, so a drop that moved only the first image, or mixed them up,
    // would show when level 1 is read back as level 0.
    for (int32_t image = 0; image < 2; ++image)
        pctPICTURE::SetPixel(p, 1, 1, 1, {7, 8, 9, uint8_t(image)}, 0, image);
    EXPECT_TRUE(pctPICTURE::DropTopLevel(p));
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->levels, 2);
    pctCOLOR c = {};
    for (int32_t image = 0; image < 2; ++image) {
        EXPECT_TRUE(pctPICTURE::GetPixel(p, 1, 1, 0, c, 0, image));
        EXPECT_EQ(c.b, image);
    }
    pctPICTURE::Delete(p);
}

TEST_F(PictureTest, WrapViewsKeepTheirOwnPixels)
{
    uint32_t first[4] = {0xFF000001, 0, 0, 0}, second[4] = {0xFF000002, 0, 0, 0};
    // Both views are filled before either is read, so state shared between them would make the
    // first read give 2.
    pctPICTURE_VIEW a, b;
    pctPICTURE::Wrap(first, 2, 2, 1, &pctGetFormat(0), a);
    pctPICTURE::Wrap(second, 2, 2, 1, &pctGetFormat(0), b);
    pctCOLOR c = {};
    EXPECT_TRUE(pctPICTURE::GetPixel(&a.picture, 0, 0, 0, c));
    EXPECT_EQ(c.b, 1);
    EXPECT_TRUE(pctPICTURE::GetPixel(&b.picture, 0, 0, 0, c));
    EXPECT_EQ(c.b, 2);
    EXPECT_EQ(a.picture.levels, 1);
    pctPICTURE_VIEW stranger;
    // Equal contents at another address are no table entry, so the view gets format -1 and reading
    // from it fails.
    const pctFORMAT copy = pctGetFormat(0);
    pctPICTURE::Wrap(first, 2, 2, 1, &copy, stranger);
    EXPECT_EQ(int32_t(stranger.picture.format), -1);
    EXPECT_FALSE(pctPICTURE::GetPixel(&stranger.picture, 0, 0, 0, c));
}

TEST(PictureSizes, MipCountsFitsAndChains)
{
    struct MIPS {
        int32_t w, h, d, count;
    };
    // The counts agree with halving until a side is odd: 48 x 32 goes through 24 x 16, 12 x 8 and
    // 6 x 4 to 3 x 2, five levels. A depth of 1 at the start does not stop it, but 8 x 8 x 2 ends
    // once its depth is 1.
    const MIPS mips[] = {{256, 256, 1, 9}, {48, 32, 1, 5}, {6, 4, 1, 2}, {8, 8, 2, 2},
                         {256, 1, 1, 1},   {0, 4, 1, 0},   {4, -4, 1, 0}};
    for (const MIPS& m : mips)
        EXPECT_EQ(pctMipLevelCount(m.w, m.h, m.d), m.count) << m.w << "x" << m.h << "x" << m.d;

    int32_t w = 0, h = 0, d = 0;
    // The results match rounding each side down to a power of two, then halving all until the
    // largest fits: 3 x 1000 becomes 2 x 512, then 1 x 256.
    EXPECT_TRUE(pctFitToSize(300, 100, 1, 256, w, h, d));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(pctFitToSize(3, 1000, 256, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 256);
    EXPECT_TRUE(pctFitToSize(64, 64, 0, w, h));   // a limit below 1 stops at one pixel
    EXPECT_EQ(w, 1);
    EXPECT_FALSE(pctFitToSize(0, 4, 256, w, h));

    pctHEADER header = {pctMAGIC, 256, 256, 1, 1, 9, 0};
    pctFitLevelsToBudget(128, 512, 1024, header);
    EXPECT_EQ(header.width, 128);
    EXPECT_EQ(header.height, 512);
    EXPECT_EQ(header.levels, 1);
    header = {pctMAGIC, 256, 256, 1, 1, 9, 0};
    pctFitLevelsToBudget(400, 400, 1024, header);   // 256 + 128 fit, + 64 does not
    EXPECT_EQ(header.levels, 2);

    EXPECT_EQ(pctMipChainLength(256, 3), 256 + 128 + 64);
    EXPECT_EQ(pctMipChainLength(256, 0), 0);
    EXPECT_TRUE(pctHeaderIsValidPow2({pctMAGIC, 64, 32, 1, 1, 1, 0}));
    EXPECT_FALSE(pctHeaderIsValidPow2({pctMAGIC, 64, 48, 1, 1, 1, 0}));
    EXPECT_FALSE(pctHeaderIsValid({0, 64, 32, 1, 1, 1, 0}));
    EXPECT_TRUE(pctIsPowerOfTwoSizeWithPoint(8, 8, 7, 0));
    EXPECT_FALSE(pctIsPowerOfTwoSizeWithPoint(8, 8, 8, 0));
}

TEST(PictureSizes, SwizzleInterleavesWithinTheLevel)
{
    // In a 4 x 4 level x takes the even bits and y the odd ones.
    EXPECT_EQ(pctSwizzledOffset(4, 4, 8, 1, 0), 1);
    EXPECT_EQ(pctSwizzledOffset(4, 4, 8, 0, 1), 2);
    EXPECT_EQ(pctSwizzledOffset(4, 4, 32, 3, 3), 15 * 4);
    // A wide level puts the extra x bits on top.
    EXPECT_EQ(pctSwizzledOffset(8, 2, 8, 4, 0), 8);
    // Height 2 needs one bit, so from the low end the bits are x0, y0, x1, x2: x = 4 above lands
    // on bit 3, and (1, 1) gives 1 + 2 = 3.
    EXPECT_EQ(pctSwizzledOffset(8, 2, 8, 1, 1), 3);
    // Every pixel of a level gets its own offset.
    std::set<int64_t> seen;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x)
            seen.insert(pctSwizzledOffset(16, 4, 8, x, y));
    // With no negative offsets, 64 distinct ones whose largest is 63 fill the level without gaps.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.rbegin(), 63);
}

}   // namespace
