#include "engine/picture/pct_compress.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/picture/pct_block_texel.h"
#include "pct_counting_allocator.h"

namespace {

struct HELD_BLOCKS {
    explicit HELD_BLOCKS(pctPICTURE* picture) : p(picture) {}
    ~HELD_BLOCKS() { pctPICTURE::Delete(p); }
    HELD_BLOCKS(const HELD_BLOCKS&) = delete;
    HELD_BLOCKS& operator=(const HELD_BLOCKS&) = delete;
    pctPICTURE* p;
};

// An "ARGB8888" picture of smooth gradients in every channel, every level
// and image filled (levels are filled as pictures of their own, not
// downsampled: the compressor takes whatever each level holds).
pctPICTURE* Smooth(int32_t w, int32_t h, int32_t levels = 1, int32_t count = 1, int32_t depth = 1, int32_t format = 0)
{
    pctPICTURE* p = pctPICTURE::CreateWithFormat(format, w, h, levels, count, depth);
    for (int32_t i = 0; p && i < count; ++i)
        for (int32_t level = 0; level < levels; ++level) {
            const int32_t lw = pctPICTURE::LevelWidth(p, level), lh = pctPICTURE::LevelHeight(p, level);
            uint8_t* bytes = pctPICTURE::LevelData(p, level, i);
            for (int32_t z = 0; z < pctPICTURE::LevelDepth(p, level); ++z)
                for (int32_t y = 0; y < lh; ++y)
                    for (int32_t x = 0; x < lw; ++x, bytes += 4) {
                        bytes[0] = uint8_t(40 + 4 * x + 20 * i);   // blue
                        bytes[1] = uint8_t(30 + 5 * y + 10 * z);   // green
                        bytes[2] = uint8_t(200 - 3 * x - 2 * y);   // red
                        bytes[3] = uint8_t(100 + 6 * y);           // alpha
                    }
        }
    return p;
}

// The encoder's blocks of 4-byte pixels in the picture's byte order (blue,
// green, red, alpha), reordered for it as it reads red first.
std::vector<uint8_t> SquishBlocks(const uint8_t* bgra, int32_t w, int32_t h, int flags)
{
    std::vector<uint8_t> rgba(bgra, bgra + int64_t(w) * h * 4);
    for (size_t t = 0; t < rgba.size(); t += 4)
        std::swap(rgba[t], rgba[t + 2]);
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(w, h, flags)));
    squish::CompressImage(rgba.data(), w, h, blocks.data(), flags);
    return blocks;
}

class COMPRESS_PROGRESS final : public pctPROGRESS {
public:
    void Report(int32_t done, int32_t total) override { reports.push_back({done, total}); }
    std::vector<std::pair<int32_t, int32_t>> reports;
};

}   // namespace

// Each target's blocks are the kit's encoding of the same level, and they
// decode back to the smooth source within the block formats' error.
TEST(PictureCompress, EveryTargetMatchesTheEncoderAndDecodesNearTheSource)
{
    const struct {
        int32_t target;
        int flags;
        bool swapHalves;   // "DXN" holds green first
        bool checkAlpha;
    } kinds[] = {{12, squish::kDxt1, false, false}, {13, squish::kDxt1, false, false},
                 {15, squish::kDxt3, false, true},  {17, squish::kDxt5, false, true},
                 {36, squish::kBc5, true, false},   {37, squish::kBc4, false, false}};
    HELD_BLOCKS source(Smooth(16, 8, 3, 2));
    ASSERT_NE(source.p, nullptr);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.target);
        HELD_BLOCKS result(pctCompressPicture(source.p, kind.target));
        ASSERT_NE(result.p, nullptr);
        ASSERT_NE(result.p, source.p);
        EXPECT_EQ(result.p->format, uint32_t(kind.target));
        for (int32_t image = 0; image < 2; ++image)
            for (int32_t level = 0; level < 3; ++level) {
                const int32_t w = pctPICTURE::LevelWidth(source.p, level), h = pctPICTURE::LevelHeight(source.p, level);
                std::vector<uint8_t> level0(pctPICTURE::LevelData(source.p, level, image),
                                            pctPICTURE::LevelData(source.p, level, image) + int64_t(w) * h * 4);
                if (kind.target == 12)
                    for (size_t a = 3; a < level0.size(); a += 4)
                        level0[a] = 255;
                std::vector<uint8_t> expected = SquishBlocks(level0.data(), w, h, kind.flags);
                if (kind.swapHalves)
                    for (size_t b = 0; b + 16 <= expected.size(); b += 16)
                        std::swap_ranges(expected.begin() + long(b), expected.begin() + long(b) + 8,
                                         expected.begin() + long(b) + 8);
                ASSERT_EQ(int64_t(expected.size()), pctPICTURE::LevelSize(result.p, level));
                EXPECT_EQ(memcmp(expected.data(), pctPICTURE::LevelData(result.p, level, image), expected.size()), 0)
                    << "image " << image << " level " << level;

                std::vector<pctCOLOR> decoded(size_t(w) * h);
                ASSERT_TRUE(pctDecodeCompressedLevel(result.p, level, decoded.data(), 0, image));
                for (int32_t t = 0; t < w * h; ++t) {
                    const uint8_t* in = &level0[size_t(t) * 4];
                    const pctCOLOR& out = decoded[size_t(t)];
                    // Gradients of at most 6 per texel: 4 x 4 blocks of
                    // 5:6:5 endpoints land within 12; alpha blocks within 8.
                    if (kind.target == 37) {
                        EXPECT_NEAR(out.r, in[2], 8);
                    } else if (kind.target == 36) {
                        EXPECT_NEAR(out.r, in[2], 8);
                        EXPECT_NEAR(out.g, in[1], 8);
                    } else if (kind.target == 13 && in[3] < 128) {
                        EXPECT_EQ(out.a, 0);   // one-bit alpha: transparent black
                    } else {
                        EXPECT_NEAR(out.r, in[2], 12);
                        EXPECT_NEAR(out.g, in[1], 12);
                        EXPECT_NEAR(out.b, in[0], 12);
                        if (kind.checkAlpha) {
                            EXPECT_NEAR(out.a, in[3], kind.target == 15 ? 17 : 8);
                        }
                    }
                }
            }
    }
}

TEST(PictureCompress, OpaqueTargetsNeverTurnTexelsTransparent)
{
    // A half-transparent source: "OXT1" stays opaque, "AXT1" keeps the
    // transparent half, and the unused byte of "XRGB8888" is not alpha.
    HELD_BLOCKS source(Smooth(8, 8));
    for (int32_t t = 0; t < 64; ++t)
        source.p->images[0][4 * t + 3] = t < 32 ? 0 : 255;
    std::vector<pctCOLOR> decoded(64);
    HELD_BLOCKS opaque(pctCompressPicture(source.p, 12));
    ASSERT_TRUE(pctDecodeCompressedLevel(opaque.p, 0, decoded.data()));
    for (const pctCOLOR& c : decoded)
        EXPECT_EQ(c.a, 255);
    HELD_BLOCKS oneBit(pctCompressPicture(source.p, 13));
    ASSERT_TRUE(pctDecodeCompressedLevel(oneBit.p, 0, decoded.data()));
    EXPECT_EQ(decoded[0].a, 0);
    EXPECT_EQ(decoded[63].a, 255);

    source.p->format = 22;   // "XRGB8888": the same bytes, the top one unused
    HELD_BLOCKS xt5(pctCompressPicture(source.p, 17));
    ASSERT_TRUE(pctDecodeCompressedLevel(xt5.p, 0, decoded.data()));
    for (const pctCOLOR& c : decoded)
        EXPECT_EQ(c.a, 255);
}

TEST(PictureCompress, RefusesWhatItCannotCompressAndLeaksNothing)
{
    pctCOUNTING_ALLOCATOR allocator;
    pctSetAllocator(&allocator);
    {
        EXPECT_EQ(pctCompressPicture(nullptr, 17), nullptr);
        HELD_BLOCKS tiny(Smooth(3, 3));
        EXPECT_EQ(pctCompressPicture(tiny.p, 17), nullptr);
        HELD_BLOCKS source(Smooth(8, 8));
        for (int32_t target : {0, 5, 18, 22, 38, -1})
            EXPECT_EQ(pctCompressPicture(source.p, target), nullptr) << target;
        uint8_t* pixels = source.p->images[0];
        source.p->images[0] = nullptr;
        EXPECT_EQ(pctCompressPicture(source.p, 17), nullptr);
        source.p->images[0] = pixels;
        HELD_BLOCKS wide(Smooth(4, 3));   // larger than 3 x 3 one way
        HELD_BLOCKS ok(pctCompressPicture(wide.p, 17));
        EXPECT_NE(ok.p, nullptr);
    }
    EXPECT_TRUE(allocator.live.empty());
    pctSetAllocator(nullptr);
}

// Sides no multiple of four, levels whose sides reach 0 and volume slices
// stay inside each level's bytes (the sanitizers watch) and decode.
TEST(PictureCompress, OddSidesVolumesAndProgress)
{
    HELD_BLOCKS odd(Smooth(6, 10, 4));
    COMPRESS_PROGRESS progress;
    HELD_BLOCKS result(pctCompressPicture(odd.p, 17, &progress));
    ASSERT_NE(result.p, nullptr);
    std::vector<pctCOLOR> decoded(60);
    // The level stores 60 of the 96 bytes of its whole blocks (the picture
    // layout's rule for such sides): the blocks that fit decode.
    EXPECT_FALSE(pctDecodeCompressedLevel(result.p, 0, decoded.data()));
    EXPECT_NEAR(decoded[4 * 6 + 2].g, odd.p->images[0][4 * 26 + 1], 12);
    EXPECT_EQ(progress.reports.size(), 4u);

    HELD_BLOCKS volume(Smooth(8, 8, 4, 1, 4));
    HELD_BLOCKS compressed(pctCompressPicture(volume.p, 15));
    ASSERT_NE(compressed.p, nullptr);
    std::vector<pctCOLOR> slice(64);
    ASSERT_TRUE(pctDecodeCompressedLevel(compressed.p, 0, slice.data(), 3));
    EXPECT_NEAR(slice[0].g, 30 + 10 * 3, 12);

    // Told once per level over every image, the last report the total.
    HELD_BLOCKS cube(Smooth(8, 8, 2, 6));
    COMPRESS_PROGRESS faces;
    HELD_BLOCKS cubeResult(pctCompressPicture(cube.p, 12, &faces));
    ASSERT_EQ(faces.reports.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(faces.reports[i], std::make_pair(int32_t(i + 1), 12));
}

TEST(PictureCompress, DxnToXt5IsRewrittenInPlace)
{
    HELD_BLOCKS source(Smooth(8, 8));
    pctPICTURE* dxn = pctCompressPicture(source.p, 36);
    ASSERT_NE(dxn, nullptr);
    EXPECT_EQ(pctCompressPicture(dxn, 17), dxn);
    EXPECT_EQ(dxn->format, 17u);
    // The conversion's copy form (through the block transcoder) leaves its
    // argument alone.
    pctRegisterBlockCodecs();
    HELD_BLOCKS second(pctCompressPicture(source.p, 36));
    HELD_BLOCKS copy(pctConvertFormat(second.p, 17));
    ASSERT_NE(copy.p, nullptr);
    EXPECT_EQ(second.p->format, 36u);
    EXPECT_EQ(memcmp(copy.p->images[0], dxn->images[0], size_t(pctPICTURE::ImageSize(dxn))), 0);
    pctPICTURE::Delete(dxn);
    pctSetBlockPixelDecoder(nullptr);
    pctSetBlockLevelDecoder(nullptr);
    pctSetBlockTranscoder(nullptr);
}

TEST(PictureCompress, AutoChoosesByAlpha)
{
    const struct {
        int32_t format;   // of the source
        uint8_t alphaA, alphaB;
        bool preferXt5;
        uint32_t expected;
    } cases[] = {
        {2, 0, 0, true, 12},      // "RGB888": no alpha
        {0, 0, 255, true, 13},    // one-bit alpha
        {0, 3, 252, false, 13},   // still one bit
        {0, 4, 255, true, 17},    // a value between
        {0, 128, 128, false, 15},
    };
    for (const auto& c : cases) {
        HELD_BLOCKS source(pctPICTURE::CreateWithFormat(c.format, 8, 8));
        for (int32_t t = 0; t < 64; ++t)
            pctPICTURE::SetPixel(source.p, t % 8, t / 8, 0,
                                 pctCOLOR{t % 2 ? c.alphaA : c.alphaB, uint8_t(t), uint8_t(2 * t), uint8_t(3 * t)});
        HELD_BLOCKS result(pctCompressPictureAuto(source.p, c.preferXt5));
        ASSERT_NE(result.p, nullptr);
        EXPECT_EQ(result.p->format, c.expected) << c.format << " " << int(c.alphaA) << " " << int(c.alphaB);
    }
    EXPECT_EQ(pctCompressPictureAuto(nullptr, true), nullptr);
}
