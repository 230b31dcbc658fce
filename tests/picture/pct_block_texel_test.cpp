#include "engine/picture/pct_block_texel.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_header.h"

namespace {

// A one-level picture of one format whose first block holds the bytes.
pctPICTURE* BlockPicture(int32_t format, int32_t side, const std::vector<uint8_t>& block)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, side, side);
    memset(picture->images[0], 0, size_t(pctPICTURE::ImageSize(picture)));
    memcpy(picture->images[0], block.data(), block.size());
    return picture;
}

pctCOLOR Texel(const pctPICTURE* picture, int32_t x, int32_t y)
{
    pctCOLOR c = {1, 2, 3, 4};
    EXPECT_TRUE(pctReadCompressedTexel(picture, x, y, 0, c));
    return c;
}

bool SameTexel(const pctCOLOR& c, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return c.a == a && c.r == r && c.g == g && c.b == b;
}

// An alpha-style block of two endpoints with every texel on one index.
std::vector<uint8_t> AlphaBlock(uint8_t a0, uint8_t a1, int index)
{
    std::vector<uint8_t> block = {a0, a1, 0, 0, 0, 0, 0, 0};
    uint64_t bits = 0;
    for (int t = 0; t < 16; ++t)
        bits |= uint64_t(index) << (3 * t);
    for (int i = 0; i < 6; ++i)
        block[size_t(2 + i)] = uint8_t(bits >> (8 * i));
    return block;
}

}   // namespace

TEST(BlockTexel, ColourAlphaAndChannelBlocksDecode)
{
    // BC1: c0 white, c1 black, index 0 everywhere.
    pctPICTURE* bc1 = BlockPicture(12, 4, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(SameTexel(Texel(bc1, 0, 0), 255, 248, 252, 248));
    pctPICTURE::Delete(bc1);

    // c0 <= c1, index 3: transparent black; index 2 the mean.
    pctPICTURE* three = BlockPicture(13, 4, {0, 0, 0xFF, 0xFF, 0xFF, 0x02, 0, 0});
    EXPECT_TRUE(SameTexel(Texel(three, 0, 0), 0, 0, 0, 0));
    EXPECT_TRUE(SameTexel(Texel(three, 0, 1), 255, 127, 127, 127));
    pctPICTURE::Delete(three);

    // BC2: nibble 15 at texel (1, 0) is the high nibble of byte 0.
    std::vector<uint8_t> xt3(16, 0);
    xt3[0] = 0xF0;
    pctPICTURE* bc2 = BlockPicture(15, 4, xt3);
    EXPECT_EQ(Texel(bc2, 1, 0).a, 240);
    EXPECT_EQ(Texel(bc2, 0, 0).a, 0);
    pctPICTURE::Delete(bc2);

    // BC3 alpha with a0 10 < a1 200: index 6 is 0, index 7 is 255.
    for (int index : {6, 7}) {
        std::vector<uint8_t> xt5 = AlphaBlock(10, 200, index);
        xt5.resize(16, 0);
        pctPICTURE* bc3 = BlockPicture(17, 4, xt5);
        EXPECT_EQ(Texel(bc3, 3, 3).a, index == 6 ? 0 : 255);
        pctPICTURE::Delete(bc3);
    }

    // DXN with both channels 128: blue 254.
    std::vector<uint8_t> dxn = AlphaBlock(128, 128, 0);
    std::vector<uint8_t> second = AlphaBlock(128, 128, 0);
    dxn.insert(dxn.end(), second.begin(), second.end());
    pctPICTURE* bc5 = BlockPicture(36, 4, dxn);
    EXPECT_TRUE(SameTexel(Texel(bc5, 2, 1), 255, 128, 128, 254));
    pctPICTURE::Delete(bc5);

    // DXT5A: grey from the one channel; a 2 x 2 level has one block.
    pctPICTURE* bc4 = BlockPicture(37, 2, AlphaBlock(90, 30, 0));
    EXPECT_EQ(pctPICTURE::LevelSize(bc4, 0), 8);
    EXPECT_TRUE(SameTexel(Texel(bc4, 1, 1), 255, 90, 90, 90));
    pctCOLOR untouched = {1, 2, 3, 4};
    EXPECT_FALSE(pctReadCompressedTexel(bc4, 2, 0, 0, untouched));   // outside the level
    EXPECT_FALSE(pctReadCompressedTexel(bc4, 0, 0, 1, untouched));   // no such level
    EXPECT_TRUE(SameTexel(untouched, 1, 2, 3, 4));
    pctPICTURE::Delete(bc4);
}

TEST(BlockTexel, TheLastBlockCacheFollowsTheBlocksContent)
{
    pctPICTURE* picture = BlockPicture(12, 8, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Texel(picture, 0, 0).r, 248);
    picture->images[0][0] = 0;
    picture->images[0][1] = 0xF8;   // pure red
    picture->images[0][2] = 0x1F;   // c1 pure blue
    EXPECT_TRUE(SameTexel(Texel(picture, 0, 0), 255, 248, 0, 0));
    EXPECT_TRUE(SameTexel(Texel(picture, 4, 0), 255, 0, 0, 0));   // the next block: all zero
    pctPICTURE::Delete(picture);
}

TEST(BlockTexel, AlphaBlocksBecomeColourBlocksThatDecodeClose)
{
    // Blocks of many shapes: the BC1 result in the green or blue channel
    // stays within half a step of its four levels (a sixth of the range the
    // block uses) plus the channel's precision.
    for (uint8_t a0 : {0, 37, 128, 200, 255})
        for (uint8_t a1 : {0, 90, 201, 255})
            for (bool blue : {false, true}) {
                std::vector<uint8_t> block = {a0, a1, 0, 0, 0, 0, 0, 0};
                uint64_t bits = 0;
                for (int t = 0; t < 16; ++t)
                    bits |= uint64_t((t * 5 + a0) % 8) << (3 * t);
                for (int i = 0; i < 6; ++i)
                    block[size_t(2 + i)] = uint8_t(bits >> (8 * i));
                pctPICTURE* alpha = BlockPicture(37, 4, block);
                uint8_t colourBlock[8];
                pctAlphaBlockToColourBlock(block.data(), colourBlock, blue);
                EXPECT_GT(colourBlock[0] | colourBlock[1] << 8, colourBlock[2] | colourBlock[3] << 8);
                pctPICTURE* colour = BlockPicture(12, 4, std::vector<uint8_t>(colourBlock, colourBlock + 8));
                int lowest = 255, highest = 0;
                for (int t = 0; t < 16; ++t) {
                    lowest = std::min<int>(lowest, Texel(alpha, t & 3, t >> 2).r);
                    highest = std::max<int>(highest, Texel(alpha, t & 3, t >> 2).r);
                }
                const int tolerance = (highest - lowest) / 6 + (blue ? 8 : 4);
                for (int t = 0; t < 16; ++t) {
                    const int v = Texel(alpha, t & 3, t >> 2).r;
                    const pctCOLOR c = Texel(colour, t & 3, t >> 2);
                    const int got = blue ? c.b : c.g;
                    EXPECT_NEAR(got, v, tolerance) << int(a0) << " " << int(a1) << " " << t;
                }
                pctPICTURE::Delete(colour);
                pctPICTURE::Delete(alpha);
            }
}

TEST(BlockTexel, DxnBecomesXt5AndTheTranscoderCopiesBlocks)
{
    std::vector<uint8_t> dxn = AlphaBlock(255, 0, 0);   // first channel 255
    std::vector<uint8_t> second = AlphaBlock(60, 60, 0);
    dxn.insert(dxn.end(), second.begin(), second.end());
    pctPICTURE* picture = BlockPicture(36, 4, dxn);
    ASSERT_TRUE(pctConvertDxnToXt5(picture, false));
    EXPECT_EQ(picture->format, 17u);
    const pctCOLOR c = Texel(picture, 0, 0);
    EXPECT_EQ(c.a, 60);    // the second channel became the alpha block
    EXPECT_EQ(c.g, 252);   // the first channel is in green
    EXPECT_FALSE(pctConvertDxnToXt5(picture, false));
    pctPICTURE::Delete(picture);

    // Through the picture library's converter, with the hooks filled.
    pctRegisterBlockCodecs();
    pctPICTURE* source = BlockPicture(37, 8, AlphaBlock(200, 200, 0));
    memcpy(source->images[0] + 8, AlphaBlock(40, 40, 0).data(), 8);
    pctPICTURE* target = pctConvertFormat(source, 12);
    ASSERT_NE(target, nullptr);
    EXPECT_NEAR(Texel(target, 0, 0).g, 200, 8);
    EXPECT_NEAR(Texel(target, 4, 0).g, 40, 8);
    pctCOLOR viaPicture;
    ASSERT_TRUE(pctPICTURE::GetPixel(source, 5, 1, 0, viaPicture));
    EXPECT_EQ(viaPicture.r, 40);
    pctPICTURE::Delete(target);
    pctPICTURE::Delete(source);
    pctSetBlockPixelDecoder(nullptr);
    pctSetBlockTranscoder(nullptr);

    // A 2 x 2 level still copies one block.
    const std::vector<uint8_t> one = AlphaBlock(10, 20, 1);
    uint8_t copied[8] = {};
    pctCopyBlocks(2, 2, one.data(), 37, -1, copied, 37, -1, 1);
    EXPECT_EQ(memcmp(copied, one.data(), 8), 0);
}

TEST(BlockTexel, LevelsOfNoBlocksAreSkipped)
{
    pctRegisterBlockCodecs();
    // A "DXN" volume 8 x 8 x 2 of 3 levels: level 2 has depth 0 and no
    // bytes; a flat 4 x 1 "DXT5A" keeps one block in every level.
    pctPICTURE* volume = pctPICTURE::CreateWithFormat(36, 8, 8, 3, 1, 2);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(pctPICTURE::LevelSize(volume, 2), 0);
    memset(volume->images[0], 0x11, size_t(pctPICTURE::ImageSize(volume)));
    pctPICTURE* thin = pctPICTURE::CreateWithFormat(37, 4, 1, 3);
    ASSERT_NE(thin, nullptr);
    ASSERT_EQ(pctPICTURE::LevelSize(thin, 2), 8);
    memset(thin->images[0], 0x22, size_t(pctPICTURE::ImageSize(thin)));
    for (pctPICTURE* source : {volume, thin}) {
        pctPICTURE* target = pctConvertFormat(source, source == volume ? 17 : 12);
        ASSERT_NE(target, nullptr);
        pctPICTURE::Delete(target);
        pctPICTURE* plain = pctDecompress(source, true);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(pctPICTURE::LevelSize(plain, 2), 0);
        pctPICTURE::Delete(plain);
    }
    // The block of the thin picture's last level copies whole.
    uint8_t copied[16] = {};
    ASSERT_TRUE(pctCopyLevelTo(thin, 0, {2, pctPixelFormat(37), 8, copied, 0}));
    EXPECT_EQ(copied[7], 0x22);
    EXPECT_EQ(copied[8], 0);
    pctPICTURE::Delete(thin);
    pctPICTURE::Delete(volume);
    pctSetBlockPixelDecoder(nullptr);
    pctSetBlockLevelDecoder(nullptr);
    pctSetBlockTranscoder(nullptr);
}

TEST(BlockTexel, RandomBlocksAgreeWithLibsquish)
{
    // libsquish replicates the endpoint bits where the texel reader shifts
    // them, and replicates 4-bit alphas: colours within 8, BC2 alpha within 15.
    struct KIND {
        int32_t format;
        int flags;
        int32_t blockBytes;
    } kinds[] = {{12, squish::kDxt1, 8}, {15, squish::kDxt3, 16}, {17, squish::kDxt5, 16}};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const KIND& kind : kinds)
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> block(size_t(kind.blockBytes));
            for (uint8_t& b : block)
                b = next();
            pctPICTURE* picture = BlockPicture(kind.format, 4, block);
            uint8_t rgba[64];
            squish::Decompress(rgba, block.data(), kind.flags);
            for (int t = 0; t < 16; ++t) {
                const pctCOLOR c = Texel(picture, t & 3, t >> 2);
                const uint8_t* s = rgba + 4 * t;
                const bool transparentBlack = kind.format == 12 && s[3] == 0;
                if (!transparentBlack) {
                    EXPECT_NEAR(c.r, s[0], 8) << kind.format << " " << round << " " << t;
                    EXPECT_NEAR(c.g, s[1], 8) << kind.format << " " << round << " " << t;
                    EXPECT_NEAR(c.b, s[2], 8) << kind.format << " " << round << " " << t;
                }
                EXPECT_NEAR(c.a, s[3], kind.format == 15 ? 15 : 1) << kind.format << " " << round << " " << t;
            }
            pctPICTURE::Delete(picture);
        }
}

namespace {

// A picture of random block bytes with every level of its mip chain.
pctPICTURE* RandomBlockPicture(int32_t format, int32_t width, int32_t height, int32_t count, int32_t depth,
                               uint32_t seed)
{
    int32_t levels = 1;
    while ((std::max({width, height, depth}) >> levels) > 0)
        ++levels;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, width, height, levels, count, depth);
    if (!picture)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        for (int64_t b = 0; b < pctPICTURE::ImageSize(picture); ++b) {
            seed = seed * 1664525u + 1013904223u;
            picture->images[i][b] = uint8_t(seed >> 24);
        }
    return picture;
}

bool SameColour(const pctCOLOR& a, const pctCOLOR& b) { return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b; }

}   // namespace

TEST(BlockTexel, TheLevelWalkerAgreesWithTheTexelReader)
{
    // Every format, sides that are and are not multiples of four, every
    // level of the chain, two images; one volume. Level sizes do not round
    // sides to whole blocks, so some last blocks lie past a level's data:
    // both readers leave those texels alone.
    const int32_t formats[] = {12, 13, 15, 17, 36, 37};
    struct SIZE {
        int32_t width, height, depth;
    } sizes[] = {{1, 1, 1}, {3, 5, 1}, {6, 7, 1}, {13, 9, 1}, {16, 8, 1}, {5, 6, 3}};
    const pctCOLOR untouched = {1, 2, 3, 4};
    uint32_t seed = 2024;
    for (const int32_t format : formats)
        for (const SIZE& size : sizes) {
            pctPICTURE* picture = RandomBlockPicture(format, size.width, size.height, 2, size.depth, ++seed);
            ASSERT_NE(picture, nullptr) << format << " " << size.width << "x" << size.height;
            for (int32_t image = 0; image < picture->count; ++image)
                for (int32_t level = 0; level < picture->levels; ++level) {
                    const int32_t w = pctPICTURE::LevelWidth(picture, level);
                    const int32_t h = pctPICTURE::LevelHeight(picture, level);
                    for (int32_t z = 0; z < pctPICTURE::LevelDepth(picture, level); ++z) {
                        std::vector<pctCOLOR> decoded(size_t(w) * size_t(h), untouched);
                        const bool whole = pctDecodeCompressedLevel(picture, level, decoded.data(), z, image);
                        bool everyTexel = true;
                        for (int32_t y = 0; y < h; ++y)
                            for (int32_t x = 0; x < w; ++x) {
                                pctCOLOR texel = untouched;
                                everyTexel &= pctReadCompressedTexel(picture, x, y, level, texel, z, image);
                                ASSERT_TRUE(SameColour(texel, decoded[size_t(y) * size_t(w) + size_t(x)]))
                                    << "format " << format << " size " << size.width << "x" << size.height << " level "
                                    << level << " z " << z << " image " << image << " at " << x << "," << y;
                            }
                        EXPECT_EQ(whole, everyTexel) << format << " " << w << "x" << h << " level " << level;
                    }
                }
            pctPICTURE::Delete(picture);
        }
}

TEST(BlockTexel, TheLevelWalkerRefusesWhatTheTexelReaderRefuses)
{
    pctPICTURE* picture = RandomBlockPicture(17, 8, 8, 1, 1, 5);
    ASSERT_NE(picture, nullptr);
    std::vector<pctCOLOR> out(64, pctCOLOR{1, 2, 3, 4});
    EXPECT_FALSE(pctDecodeCompressedLevel(picture, picture->levels, out.data()));   // no such level
    EXPECT_FALSE(pctDecodeCompressedLevel(picture, -1, out.data()));
    EXPECT_FALSE(pctDecodeCompressedLevel(picture, 0, out.data(), 1));      // no such slice
    EXPECT_FALSE(pctDecodeCompressedLevel(picture, 0, out.data(), 0, 1));   // no such image
    EXPECT_FALSE(pctDecodeCompressedLevel(picture, 0, nullptr));
    EXPECT_TRUE(SameColour(out[0], pctCOLOR{1, 2, 3, 4}));
    pctPICTURE::Delete(picture);
    pctPICTURE* plain = pctPICTURE::CreateWithFormat(0, 4, 4);
    EXPECT_FALSE(pctDecodeCompressedLevel(plain, 0, out.data()));
    pctPICTURE::Delete(plain);
}

TEST(BlockTexel, DecompressingTakesTheLevelPathWithTheSameResult)
{
    // The picture library's whole-picture decompression, with and without
    // the level decoder, answers the texel reader's colours.
    pctRegisterBlockCodecs();
    for (const int32_t format : {12, 17, 36}) {
        pctPICTURE* picture = RandomBlockPicture(format, 16, 8, 2, 1, uint32_t(format));
        ASSERT_NE(picture, nullptr);
        pctPICTURE* walked = pctDecompress(picture, true);
        pctSetBlockLevelDecoder(nullptr);
        pctPICTURE* perTexel = pctDecompress(picture, true);
        pctRegisterBlockCodecs();
        ASSERT_NE(walked, nullptr);
        ASSERT_NE(perTexel, nullptr);
        ASSERT_EQ(pctPICTURE::TotalSize(walked), pctPICTURE::TotalSize(perTexel));
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(memcmp(walked->images[i], perTexel->images[i], size_t(pctPICTURE::ImageSize(walked))), 0)
                << format << " image " << i;
        pctCOLOR c, texel;
        ASSERT_TRUE(pctPICTURE::GetPixel(walked, 13, 6, 0, c, 0, 1));
        ASSERT_TRUE(pctReadCompressedTexel(picture, 13, 6, 0, texel, 0, 1));
        EXPECT_TRUE(SameColour(c, texel)) << format;
        pctPICTURE::Delete(walked);
        pctPICTURE::Delete(perTexel);
        pctPICTURE::Delete(picture);
    }
    pctSetBlockPixelDecoder(nullptr);
    pctSetBlockLevelDecoder(nullptr);
    pctSetBlockTranscoder(nullptr);
}
