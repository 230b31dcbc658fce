/*
 * Checks the picture operations that produce new pixels: halving, mip chains, resizing, format
 * conversion, cropping, copying to and from described memory, gamma curves and block
 * decompression. The tests build small pictures from a formula or a fixed seed, run one operation,
 * and compare the result with a value worked out by hand, by a plain loop over the source pixels
 * or by a second route through the library. Pictures are mostly held by a scope owner, so a failed
 * ASSERT that leaves a test early still frees them. The block decoder is a process-wide setting,
 * so the last test installs its stub and takes it out again before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_tools.h"

namespace {

// A picture deleted at the end of the scope.
struct HELD {
    // Takes ownership of the picture. Null is accepted, since several tests wrap the result of an
    // operation that is expected to fail, so pctPICTURE::Delete gets null too.
    explicit HELD(pctPICTURE* picture) : p(picture) {}
    ~HELD() { pctPICTURE::Delete(p); }
    // Two holders of one picture would delete it twice, so copying is ruled out.
    HELD(const HELD&) = delete;
    HELD& operator=(const HELD&) = delete;
    pctPICTURE* p;
};

pctCOLOR Pixel(const pctPICTURE* p, int32_t x, int32_t y, int32_t level = 0)
{
    // The four different start values make a read that fails without writing show up as an odd
    // colour. EXPECT is used because the ASSERT macros return without a value and cannot stand in
    // a function that returns one.
    pctCOLOR c = {1, 2, 3, 4};
    EXPECT_TRUE(pctPICTURE::GetPixel(p, x, y, level, c)) << x << "," << y << " level " << level;
    return c;
}

// An "ARGB8888" picture whose channels follow simple patterns of x and y.
pctPICTURE* Pattern(int32_t w, int32_t h, int32_t format = 0)
{
    // A failed creation skips the loops and returns null. The casts wrap modulo 256: at x = 40, y
    // = 0 the red is 280, stored as 24, so neighbouring pixels can differ sharply. Alpha is 255 -
    // x and does not wrap up to a width of 256.
    pctPICTURE* p = pctPICTURE::CreateWithFormat(format, w, h);
    for (int32_t y = 0; p && y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pctPICTURE::SetPixel(p, x, y, 0,
                                 pctCOLOR{uint8_t(255 - x), uint8_t(x * 7 + y), uint8_t(y * 13), uint8_t((x ^ y) * 3)});
    return p;
}

// Keeps the number of reports and the last pair only; -1 in the last pair means that no report
// came.
class COUNTING_PROGRESS final : public pctPROGRESS {
public:
    void Report(int32_t done, int32_t total) override
    {
        ++calls;
        lastDone = done;
        lastTotal = total;
    }
    int calls = 0, lastDone = -1, lastTotal = -1;
};

// The second argument of pctDownsample counts halvings, so 1 averages 2 x 2 pixels and 2 needs
// sides divisible by 4. For the first pixel the reds are 0, 7, 1 and 8, whose mean is 4.
TEST(PictureDownsample, SidesMustDivideAndPixelsAreBlockMeans)
{
    HELD p(Pattern(6, 4));
    const pctGAMMA_SPACE_CONV identity;
    HELD half(pctDownsample(p.p, 1, &identity));
    ASSERT_NE(half.p, nullptr);
    EXPECT_EQ(half.p->width, 3);
    EXPECT_EQ(half.p->height, 2);
    EXPECT_EQ(half.p->levels, 1);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            double r = 0;
            for (int32_t by = 0; by < 2; ++by)
                for (int32_t bx = 0; bx < 2; ++bx)
                    r += Pixel(p.p, 2 * x + bx, 2 * y + by).r;
            // The mean of four bytes may lie on a quarter; truncated.
            EXPECT_NEAR(Pixel(half.p, x, y).r, std::floor(r / 4), 1) << x << "," << y;
        }
    EXPECT_EQ(pctDownsample(p.p, 2, &identity), nullptr);   // 6 is not divisible by 4
    EXPECT_EQ(pctDownsample(nullptr, 1, &identity), nullptr);

    // "UV88" averages signed offsets.
    HELD uv(pctPICTURE::CreateWithFormat(11, 2, 2));
    // The means are -100 / 4 = -25 for u and 101 / 4 = 25.25, cut to 25, for v. Averaged as
    // unsigned bytes, u would be 156, 156, 50 and 50 and give 103, so the first check fails if the
    // sign is lost.
    const int8_t u[4] = {-100, -100, 50, 50}, v[4] = {10, 20, 30, 41};
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t* at = pctPICTURE::PixelAddress(uv.p, i % 2, i / 2);
        at[0] = uint8_t(u[i]);
        at[1] = uint8_t(v[i]);
    }
    HELD one(pctDownsample(uv.p, 1, nullptr));
    ASSERT_NE(one.p, nullptr);
    EXPECT_EQ(int8_t(one.p->images[0][0]), -25);
    EXPECT_EQ(int8_t(one.p->images[0][1]), 25);
}

TEST(PictureMips, GenerateMipsBuildsBoxAveragesOfLevelZero)
{
    HELD p(Pattern(256, 64));
    COUNTING_PROGRESS progress;
    const pctGAMMA_SPACE_CONV identity;
    // A level count of -1 asks for as many levels as the sides allow. 256 x 64 halves six times to
    // 4 x 1, which makes 7 levels; progress is told once for each of the 6 built levels, while the
    // total counts level 0 as well.
    ASSERT_TRUE(pctGenerateMips(p.p, -1, &identity, &progress));
    ASSERT_EQ(p.p->levels, 7);
    EXPECT_EQ(progress.calls, 6);
    EXPECT_EQ(progress.lastTotal, 7);
    for (int32_t j = 1; j < 7; ++j) {
        const int32_t c = 1 << j;
        ASSERT_EQ(pctPICTURE::LevelWidth(p.p, j), 256 >> j);
        // The steps of 3 and 5 check a sample of each level, as a single pixel of level 6 already
        // averages 64 x 64 = 4096 pixels of level 0.
        for (int32_t y = 0; y < (64 >> j); y += 3)
            for (int32_t x = 0; x < (256 >> j); x += 5) {
                double sum[4] = {0, 0, 0, 0};
                for (int32_t by = 0; by < c; ++by)
                    for (int32_t bx = 0; bx < c; ++bx) {
                        const pctCOLOR s = Pixel(p.p, x * c + bx, y * c + by);
                        sum[0] += s.a;
                        sum[1] += s.r;
                        sum[2] += s.g;
                        sum[3] += s.b;
                    }
                // The reference is the mean over level 0, not over the level before. A chain that
                // cut its result to a byte at each level and went on from there could drift by
                // more than the 1 allowed here after six levels.
                const pctCOLOR m = Pixel(p.p, x, y, j);
                const uint8_t got[4] = {m.a, m.r, m.g, m.b};
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR(got[ch], std::floor(sum[ch] / (c * c)), 1) << "level " << j << " channel " << ch;
            }
    }

    // The default converter averages in linear light: black and white give
    // 0.5 ^ (1 / 2.2), not 127.
    HELD bw(pctPICTURE::CreateWithFormat(0, 2, 1));
    pctPICTURE::SetPixel(bw.p, 0, 0, 0, pctCOLOR{255, 0, 0, 0});
    pctPICTURE::SetPixel(bw.p, 1, 0, 0, pctCOLOR{255, 255, 255, 255});
    // Having nothing to halve still counts as success; the picture just keeps its single level.
    ASSERT_TRUE(pctGenerateMips(bw.p, -1));
    EXPECT_EQ(bw.p->levels, 1);   // 1 is odd: nothing to halve
    HELD square(pctPICTURE::CreateWithFormat(0, 2, 2));
    pctPICTURE::Fill(square.p, pctCOLOR{255, 0, 0, 0});
    pctPICTURE::SetPixel(square.p, 0, 0, 0, pctCOLOR{255, 255, 255, 255});
    pctPICTURE::SetPixel(square.p, 1, 1, 0, pctCOLOR{255, 255, 255, 255});
    // Two white and two black pixels have a linear mean of 0.5, and 255 * 0.5 ^ (1 / 2.2) is
    // 186.08, stored as 186. Alpha is 255 in all four pixels and has to stay so.
    HELD mipped(pctCloneWithMips(square.p, -1));
    ASSERT_NE(mipped.p, nullptr);
    ASSERT_EQ(mipped.p->levels, 2);
    EXPECT_EQ(Pixel(mipped.p, 0, 0, 1).r, 186);
    EXPECT_EQ(Pixel(mipped.p, 0, 0, 1).a, 255);
    // A count of 0 levels is refused, unlike -1.
    EXPECT_FALSE(pctGenerateMips(square.p, 0));
}

// Pixels from a fixed seed, over every image and level of the picture.
void FillRandom(pctPICTURE* p, uint32_t seed)
{
    const int64_t size = pctPICTURE::ImageSize(p);
    for (int32_t i = 0; i < p->count; ++i)
        for (int64_t k = 0; k < size; ++k) {
            // Unsigned overflow wraps by definition, so the sequence is the same on every platform
            // and a failure can be repeated. The top byte is taken because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            p->images[i][k] = uint8_t(seed >> 24);
        }
}

// The same curve under another type: pctGenerateMips only knows this
// file's converters, so these take the long way (a power per channel).
template <class CONVERTER>
class LONG_WAY final : public CONVERTER {
};

// Compares level count and bytes, not sides, format or image count. The loop runs over the images
// of a, so b must have at least as many; the size check comes first so that memcmp stays inside
// both buffers.
bool SameImages(const pctPICTURE* a, const pctPICTURE* b)
{
    if (a->levels != b->levels || pctPICTURE::ImageSize(a) != pctPICTURE::ImageSize(b))
        return false;
    for (int32_t i = 0; i < a->count; ++i)
        if (std::memcmp(a->images[i], b->images[i], size_t(pctPICTURE::ImageSize(a))) != 0)
            return false;
    return true;
}

TEST(PictureMips, QuickPathsGiveTheLongWaysBytes)
{
    const pctGAMMA_SPACE_CONV identity;
    const pctGAMMA_SPACE_CONV_SRGB srgb;
    const pctGAMMA_SPACE_CONV_PWL pwl;
    const LONG_WAY<pctGAMMA_SPACE_CONV> identityLong;
    const LONG_WAY<pctGAMMA_SPACE_CONV_SRGB> srgbLong;
    const LONG_WAY<pctGAMMA_SPACE_CONV_PWL> pwlLong;
    // The first of each pair is a type that pctGenerateMips recognises, the second the same curve
    // in a derived type that it does not, so any difference in the bytes comes from the quick
    // path.
    const pctGAMMA_SPACE_CONV* const pairs[3][2] = {{&identity, &identityLong}, {&srgb, &srgbLong}, {&pwl, &pwlLong}};
    struct SIZE {
        int32_t w, h, count, levels;
    };
    // The chain stops at the first odd side.
    const SIZE sizes[] = {{128, 96, 1, 6}, {96, 40, 2, 4}, {12, 36, 1, 3}};
    // The expected level counts follow from the halving: 128 x 96 ends at 4 x 3 after five steps,
    // 96 x 40 at 12 x 5 after three, and 12 x 36 at 3 x 9 after two.
    for (const SIZE& size : sizes)
        for (int c = 0; c < 3; ++c) {
            HELD quick(pctPICTURE::CreateWithFormat(0, size.w, size.h, 1, size.count));
            FillRandom(quick.p, uint32_t(size.w * 31 + c));
            // The clone has to be taken after the fill and before the mips, so that both chains
            // start from the same level 0.
            HELD slow(pctPICTURE::Clone(quick.p));
            ASSERT_TRUE(pctGenerateMips(quick.p, -1, pairs[c][0]));
            ASSERT_TRUE(pctGenerateMips(slow.p, -1, pairs[c][1]));
            EXPECT_EQ(quick.p->levels, size.levels);
            EXPECT_TRUE(SameImages(quick.p, slow.p)) << size.w << " x " << size.h << " converter " << c;
        }

    // "ARGB8888" reads and writes its bytes directly; "RGB888" goes pixel
    // by pixel through the format table.
    HELD plain(pctPICTURE::CreateWithFormat(0, 64, 32));
    FillRandom(plain.p, 7);
    HELD rgb(pctConvertFormat(plain.p, 2));
    ASSERT_NE(rgb.p, nullptr);
    ASSERT_TRUE(pctGenerateMips(plain.p, -1));
    ASSERT_TRUE(pctGenerateMips(rgb.p, -1));
    ASSERT_EQ(rgb.p->levels, plain.p->levels);
    for (int32_t j = 1; j < plain.p->levels; ++j)
        for (int32_t y = 0; y < pctPICTURE::LevelHeight(plain.p, j); ++y)
            for (int32_t x = 0; x < pctPICTURE::LevelWidth(plain.p, j); ++x) {
                const pctCOLOR a = Pixel(plain.p, x, y, j), b = Pixel(rgb.p, x, y, j);
                // Alpha is left out because "RGB888" has none. The random alpha of the other
                // picture is gone from this one, so equal colours also show that alpha does not
                // weigh on the colour average.
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y << " level " << j;
            }

    // Box averages of level 0 on sides that are not powers of two too.
    HELD odd(Pattern(96, 40));
    ASSERT_TRUE(pctGenerateMips(odd.p, -1, &identity));
    for (int32_t j = 1; j < odd.p->levels; ++j) {
        const int32_t c = 1 << j;
        for (int32_t y = 0; y < pctPICTURE::LevelHeight(odd.p, j); ++y)
            for (int32_t x = 0; x < pctPICTURE::LevelWidth(odd.p, j); ++x) {
                double sum = 0;
                for (int32_t by = 0; by < c; ++by)
                    for (int32_t bx = 0; bx < c; ++bx)
                        sum += Pixel(odd.p, x * c + bx, y * c + by).r;
                EXPECT_NEAR(Pixel(odd.p, x, y, j).r, std::floor(sum / (c * c)), 1) << x << "," << y << " level " << j;
            }
    }
}

TEST(PictureResize, SidesAndRowsFollowTheirOwnRatios)
{
    HELD p(Pattern(16, 8));
    struct CASE {
        int32_t w, h, wantW, wantH;
    };
    // A side of 0 keeps the source's, a positive one is taken as it is, and a negative one halves
    // the source's side that many times: -2 and -3 turn 16 x 8 into 4 x 1. The result does not go
    // below 1, as -40 shows. The last argument of -1 in the call keeps the source format.
    const CASE cases[] = {{0, 0, 16, 8}, {-1, 0, 8, 8}, {0, -1, 16, 4}, {-2, -3, 4, 1}, {5, 3, 5, 3}, {-40, 1, 1, 1}};
    for (const CASE& c : cases) {
        HELD r(pctResize2D(p.p, c.w, c.h, -1));
        ASSERT_NE(r.p, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(r.p->width, c.wantW) << c.w;
        EXPECT_EQ(r.p->height, c.wantH) << c.h;
        EXPECT_EQ(r.p->format, 0u);
    }

    // Rows carry the row number; 8 x 8 to 8 x 2 keeps the width (weights
    // 0, 1, 0, 0 across) and takes every fourth row, at fraction 0.
    HELD rows(pctPICTURE::CreateWithFormat(0, 8, 8));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            pctPICTURE::SetPixel(rows.p, x, y, 0, pctCOLOR{255, uint8_t(y * 30), 0, 0});
    COUNTING_PROGRESS progress;
    HELD squeezed(pctResize2D(rows.p, 8, 2, 2, &progress));
    ASSERT_NE(squeezed.p, nullptr);
    EXPECT_EQ(squeezed.p->format, 2u);
    EXPECT_EQ(progress.calls, 2);
    for (int32_t x = 0; x < 8; ++x) {
        // The height shrinks by 4, so result row 1 comes from source row 4, whose red is 4 * 30 =
        // 120. Progress was told once for each of the two result rows.
        EXPECT_EQ(Pixel(squeezed.p, x, 0).r, 0);
        EXPECT_EQ(Pixel(squeezed.p, x, 1).r, 120);
    }

    // Palette and block targets are refused.
    EXPECT_EQ(pctResize2D(p.p, 4, 4, 18), nullptr);
    EXPECT_EQ(pctResize2D(p.p, 4, 4, 12), nullptr);

    float w[4];
    pctCubicWeights(0.15f, 0.25f, w);
    // Weights that sum to 1 leave a flat colour unchanged. At fraction 0 the whole weight lies on
    // the second sample, which is why a side that keeps its size is copied exactly.
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f);
    pctCubicWeights(0.15f, 0.0f, w);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[0], 0.0f);
}

TEST(PictureConvert, FormatsChangePixelByPixel)
{
    HELD uv(pctPICTURE::CreateWithFormat(11, 2, 2));
    std::memset(uv.p->images[0], 0x80, 8);
    HELD rgb(pctConvertFormat(uv.p, 2));
    ASSERT_NE(rgb.p, nullptr);
    // "UV88" carries two channels, so blue reads as 0, and the byte 0x80 arrives in red as 128
    // without a shift for its sign.
    EXPECT_EQ(Pixel(rgb.p, 1, 1).b, 0);
    EXPECT_EQ(Pixel(rgb.p, 1, 1).r, 128);

    HELD p(Pattern(8, 4));
    EXPECT_EQ(pctConvertFormat(p.p, 18), nullptr);   // "PAL_8 "
    EXPECT_EQ(pctConvertFormat(p.p, 38), nullptr);
    COUNTING_PROGRESS progress;
    HELD r565(pctConvertFormat(p.p, 5, &progress));
    ASSERT_NE(r565.p, nullptr);
    EXPECT_EQ(progress.calls, 1);
    HELD back(pctConvertFormat(r565.p, 0));
    ASSERT_NE(back.p, nullptr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The tolerances are the steps of 5:6:5 colour: 5 bits of red move in steps of about
            // 8, 6 bits of green in steps of about 4. The source alpha ran from 255 down to 248
            // and is lost on the way, so it comes back opaque.
            EXPECT_NEAR(Pixel(back.p, x, y).r, Pixel(p.p, x, y).r, 8);
            EXPECT_NEAR(Pixel(back.p, x, y).g, Pixel(p.p, x, y).g, 4);
            EXPECT_EQ(Pixel(back.p, x, y).a, 255);
        }
    // A block target is compressed (the compressor's own tests check the
    // blocks); a picture too small for it gets none.
    HELD block(pctConvertFormat(p.p, 12));
    ASSERT_NE(block.p, nullptr);
    EXPECT_EQ(block.p->format, 12u);
    EXPECT_NE(block.p->images[0][0] | block.p->images[0][1], 0);
    HELD tiny(Pattern(3, 3));
    EXPECT_EQ(pctConvertFormat(tiny.p, 17), nullptr);
}

// Every pair of plain formats in linear order gives, for every level and
// image, what decoding and encoding each pixel gives.
TEST(PictureConvert, PlainPairsMatchPixelByPixelConversion)
{
    for (int32_t from = 0; from < pctFORMAT_COUNT; ++from) {
        // Block and palette formats do not hold a colour per pixel, and swizzled ones store pixels
        // in another order, so the walk by a running index below would not pair up the same
        // pixels.
        if (pctIsBlockFormat(from) || pctIsPaletteFormat(from) || pctIsSwizzledFormat(from))
            continue;
        HELD source(pctPICTURE::CreateWithFormat(from, 16, 8, 3, 2));
        ASSERT_NE(source.p, nullptr);
        FillRandom(source.p, uint32_t(from + 1));
        for (int32_t to = 0; to < pctFORMAT_COUNT; ++to) {
            if (pctIsBlockFormat(to) || pctIsPaletteFormat(to) || pctIsSwizzledFormat(to))
                continue;
            HELD target(pctConvertFormat(source.p, to));
            ASSERT_NE(target.p, nullptr);
            const bool uv = (pctGetFormat(from).flags | pctGetFormat(to).flags) & pctFLAG_UV;
            const int32_t inBytes = pctGetFormat(from).bytes, outBytes = pctGetFormat(to).bytes;
            // The levels of an image lie one after another, so one index covers them all: 16 x 8,
            // 8 x 4 and 4 x 2 give 128 + 32 + 8 = 168 pixels.
            const int64_t pixels = pctPICTURE::ImageSize(source.p) / inBytes;
            ASSERT_EQ(pctPICTURE::ImageSize(target.p), pixels * outBytes);
            for (int32_t i = 0; i < 2; ++i)
                for (int64_t k = 0; k < pixels; ++k) {
                    pctCOLOR c = {0, 0, 0, 0};
                    pctDecodePixel(from, source.p->images[i] + k * inBytes, c);
                    // With a "UV" format on either side only red and green pass through; the
                    // reference has to drop the other two before encoding, or targets that store
                    // alpha or blue would differ.
                    if (uv)
                        c.a = c.b = 0;
                    // Room for four bytes: a plain format with wider pixels would need a larger
                    // buffer here.
                    uint8_t want[4] = {0, 0, 0, 0};
                    pctEncodePixel(to, want, c);
                    ASSERT_EQ(std::memcmp(target.p->images[i] + k * outBytes, want, size_t(outBytes)), 0)
                        << pctGetFormat(from).name << " to " << pctGetFormat(to).name << " pixel " << k;
                }
        }
    }
}

TEST(PictureConvert, CropKeepsTheRectangle)
{
    HELD p(Pattern(8, 4));
    // The right and bottom edges are exclusive: 5 to 8 and 1 to 4 give 3 x 3 pixels, and the last
    // of them, (2, 2), is (7, 3) in the source.
    HELD crop(pctCrop(p.p, 5, 1, 8, 4));
    ASSERT_NE(crop.p, nullptr);
    EXPECT_EQ(crop.p->width, 3);
    EXPECT_EQ(crop.p->height, 3);
    EXPECT_EQ(std::memcmp(pctPICTURE::PixelAddress(crop.p, 2, 2), pctPICTURE::PixelAddress(p.p, 7, 3), 4), 0);
    struct CASE {
        int32_t x0, y0, x1, y1;
    };
    // In order: past the right edge, past the bottom, a negative start, an empty width, and a
    // bottom above the top.
    const CASE refused[] = {{5, 1, 9, 4}, {0, 0, 8, 5}, {-1, 0, 2, 2}, {3, 0, 3, 2}, {0, 2, 2, 1}};
    for (const CASE& c : refused)
        EXPECT_EQ(pctCrop(p.p, c.x0, c.y0, c.x1, c.y1), nullptr) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
}

TEST(PictureConvert, LevelsOfNoPixelsAreSkipped)
{
    // 4 x 1 with 3 levels: 16, 0 and 0 bytes. Every whole-picture operation
    // passes the empty levels without touching memory past the buffer.
    HELD p(pctPICTURE::CreateWithFormat(0, 4, 1, 3));
    ASSERT_NE(p.p, nullptr);
    ASSERT_EQ(pctPICTURE::ImageSize(p.p), 16);
    pctPICTURE::Fill(p.p, {200, 10, 20, 30});
    for (int32_t format : {5, 2, 11, 27, 22}) {
        HELD converted(pctConvertFormat(p.p, format));
        ASSERT_NE(converted.p, nullptr) << format;
        EXPECT_EQ(pctPICTURE::ImageSize(converted.p), pctPICTURE::LevelSize(converted.p, 0)) << format;
        EXPECT_NEAR(Pixel(converted.p, 3, 0).r, 10, 8) << format;
    }
    HELD clone(pctPICTURE::Clone(p.p));
    ASSERT_NE(clone.p, nullptr);
    pctPICTURE::SetAlpha(clone.p, 9);
    pctMirror(clone.p);
    EXPECT_EQ(pctAverageLuminanceRGBE(clone.p, 1), 0.0f);
    HELD decoded(pctDecompress(p.p, true));
    EXPECT_EQ(decoded.p, nullptr);   // not a block picture

    // Level 1 exists but is empty, so the copy succeeds and leaves the marker bytes alone. A level
    // that does not exist is a failure instead, as the next test checks.
    uint8_t memory[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    for (int32_t format : {0, 5, 27})
        EXPECT_TRUE(pctCopyLevelTo(p.p, 0, {1, pctPixelFormat(format), 4, memory, 0})) << format;
    EXPECT_EQ(memory[0], 0xEE);

    // The mips of 4 x 1 stop at level 0 (1 is odd).
    ASSERT_TRUE(pctGenerateMips(clone.p, -1));
    // The count falls from the 3 levels the clone had to 1.
    EXPECT_EQ(clone.p->levels, 1);
}

TEST(PictureConvert, CopyLevelToDescribedMemory)
{
    HELD p(Pattern(4, 4));
    ASSERT_TRUE(pctGenerateMips(p.p, -1));
    // Level 1 (2 x 2) as "RGB565" rows at a pitch of 8 bytes.
    std::vector<uint8_t> memory(16, 0xEE);
    pctCOPY_REQUEST request = {1, pctPixelFormat(5), 8, memory.data(), 0};
    ASSERT_TRUE(pctCopyLevelTo(p.p, 0, request));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            pctCOLOR want = Pixel(p.p, x, y, 1), got = {};
            pctDecodePixel(5, memory.data() + y * 8 + x * 2, got);
            EXPECT_NEAR(got.r, want.r, 8);
            EXPECT_NEAR(got.g, want.g, 4);
            EXPECT_NEAR(got.b, want.b, 8);
        }
    // A row of two "RGB565" pixels takes 4 of the 8 bytes of the pitch, so byte 4 is the first of
    // the gap.
    EXPECT_EQ(memory[4], 0xEE);   // the row gap stays

    // The same format copies rows; a swizzled destination takes the
    // interleaved order.
    std::vector<uint8_t> same(64, 0), swizzled(64, 0);
    request = {0, pctPixelFormat(0), 16, same.data(), 0};
    ASSERT_TRUE(pctCopyLevelTo(p.p, 0, request));
    // The pitch of 16 is exactly four pixels of 4 bytes, so the rows have no gaps and one
    // comparison covers the whole level.
    EXPECT_EQ(std::memcmp(same.data(), p.p->images[0], 64), 0);
    request = {0, pctPixelFormat(27), 16, swizzled.data(), 0};
    ASSERT_TRUE(pctCopyLevelTo(p.p, 0, request));
    const int64_t at = pctSwizzledOffset(4, 4, 32, 3, 1);
    EXPECT_EQ(std::memcmp(swizzled.data() + at, pctPICTURE::PixelAddress(p.p, 3, 1), 4), 0);

    // A palette destination with a plain source, or a missing level, writes nothing.
    request = {0, pctPixelFormat(18), 4, same.data(), 0};
    EXPECT_FALSE(pctCopyLevelTo(p.p, 0, request));
    // A 4 x 4 picture has levels 0 to 2 after the call above, so level 5 is missing.
    request = {5, pctPixelFormat(0), 16, same.data(), 0};
    EXPECT_FALSE(pctCopyLevelTo(p.p, 0, request));
}

TEST(PictureConvert, ImportPixelsRescalesForeignMemory)
{
    // 4 x 2 "RGB888" rows with a pitch of 16.
    std::vector<uint8_t> rows(32, 0);
    // Each row uses 12 of its 16 bytes. Alpha is passed as 0, so the 255 expected below cannot
    // come from this colour.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            pctEncodePixel(2, rows.data() + y * 16 + x * 3, pctCOLOR{0, uint8_t(x * 60), uint8_t(y * 90), 7});
    HELD same(pctPICTURE::CreateWithFormat(0, 4, 2));
    ASSERT_TRUE(pctImportPixels(4, 2, pctPixelFormat(2), 16, rows.data(), same.p));
    EXPECT_EQ(Pixel(same.p, 3, 1).r, 180);
    EXPECT_EQ(Pixel(same.p, 3, 1).g, 90);
    EXPECT_EQ(Pixel(same.p, 3, 1).a, 255);   // no source alpha: opaque

    HELD half(pctPICTURE::CreateWithFormat(5, 2, 1));
    ASSERT_TRUE(pctConvertRows(4, 2, pctPixelFormat(2), 16, rows.data(), half.p));
    // The nearest pixel is taken, not a mean: x = 1 of 2 maps to 1 * 4 / 2 = 2, with red 2 * 60 =
    // 120. Averaging with its neighbour would give 150, outside the tolerance.
    EXPECT_NEAR(Pixel(half.p, 1, 0).r, 120, 8);   // the source pixel at (2, 0)

    // Same layout and size: rows copied as they are.
    HELD copy(pctPICTURE::CreateWithFormat(2, 4, 2));
    ASSERT_TRUE(pctImportPixels(4, 2, pctPixelFormat(2), 16, rows.data(), copy.p));
    // The second row starts at byte 12 in the picture, which packs its rows, and at byte 16 in the
    // source, which pads them.
    EXPECT_EQ(std::memcmp(copy.p->images[0] + 12, rows.data() + 16, 12), 0);
    EXPECT_FALSE(pctImportPixels(4, 2, pctPixelFormat(12), 16, rows.data(), copy.p));

    // Four-byte words whose colour lies where the picture's does (a back
    // buffer of XRGB8888 read into ARGB8888, with a pitch of 20): the colour
    // as it is, opaque whatever the unused byte holds; and back, the alpha
    // left out and the unused byte set, as every XRGB8888 word is written.
    std::vector<uint8_t> words(40, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            pctEncodePixel(22, words.data() + y * 20 + x * 4, pctCOLOR{0, uint8_t(x * 60), uint8_t(y * 90), 7});
            // Has to follow pctEncodePixel, which writes this byte as well.
            words[size_t(y * 20 + x * 4 + 3)] = 0x5A;
        }
    HELD argb(pctPICTURE::CreateWithFormat(0, 4, 2));
    ASSERT_TRUE(pctImportPixels(4, 2, pctPixelFormat(22), 20, words.data(), argb.p));
    for (int32_t x = 0; x < 4; ++x) {
        const pctCOLOR c = Pixel(argb.p, x, 1);
        EXPECT_EQ(c.r, x * 60);
        EXPECT_EQ(c.g, 90);
        EXPECT_EQ(c.b, 7);
        EXPECT_EQ(c.a, 255);
    }
    pctPICTURE::SetPixel(argb.p, 1, 0, 0, pctCOLOR{40, 1, 2, 3});
    HELD xrgb(pctPICTURE::CreateWithFormat(22, 4, 2));
    ASSERT_TRUE(pctImportPixels(4, 2, pctPixelFormat(0), 16, argb.p->images[0], xrgb.p));
    // Red, green and blue 1, 2, 3 keep their places, and the top byte is 0xFF rather than the
    // source alpha of 40.
    EXPECT_EQ(pctLoadPixelBytes(4, pctPICTURE::PixelAddress(xrgb.p, 1, 0)), 0xFF010203u);
}

TEST(PictureConvert, GammaConvertersAndBilinearSamples)
{
    const pctGAMMA_SPACE_CONV_PWL pwl;
    struct CASE {
        float code, linear;
    };
    // Codes are given out of 255 and linear values out of 1023. Equal steps of code cover more
    // light the higher they lie: code 32 gives 32, 100 gives 144 and 200 gives 577.
    const CASE points[] = {{0.0f, 0.0f},
                           {32.0f / 255, 32.0f / 1023},
                           {80.0f / 255, 96.0f / 1023},
                           {100.0f / 255, 144.0f / 1023},
                           {200.0f / 255, 577.0f / 1023}};
    for (const CASE& c : points) {
        EXPECT_NEAR(pwl.ToLinear(c.code), c.linear, 1e-4f) << c.code * 255;
        // Scaled to codes, so the way back must land within a fifth of one code step.
        EXPECT_NEAR(pwl.FromLinear(c.linear) * 255, c.code * 255, 0.2f) << c.code * 255;
    }
    const pctGAMMA_SPACE_CONV_SRGB srgb;
    // This is the plain power, 0.5 ^ 2.2 = 0.2176. The piecewise curve of the sRGB standard gives
    // 0.2140, which this check would reject, so the two are not interchangeable here.
    EXPECT_NEAR(srgb.ToLinear(0.5f), 0.2176f, 1e-4f);
    EXPECT_NEAR(srgb.FromLinear(srgb.ToLinear(0.3f)), 0.3f, 1e-5f);

    HELD p(pctPICTURE::CreateWithFormat(0, 2, 1));
    pctPICTURE::SetPixel(p.p, 0, 0, 0, pctCOLOR{255, 0, 0, 0});
    pctPICTURE::SetPixel(p.p, 1, 0, 0, pctCOLOR{255, 200, 100, 50});
    pctCOLOR c{};
    // Texel centres lie at halves, so x = 1.0 is midway between the texels at 0.5 and 1.5 and
    // gives the mean of 0 and 200.
    ASSERT_TRUE(pctSampleBilinear(p.p, 1.0f, 0.5f, c));
    EXPECT_EQ(c.r, 100);
    EXPECT_EQ(c.g, 50);
    ASSERT_TRUE(pctSampleBilinear(p.p, -3.0f, 9.0f, c));   // clamped to the corner texel
    EXPECT_EQ(c.r, 0);
    ASSERT_TRUE(pctSampleBilinear(p.p, 1.5f, 0.5f, c));   // a texel centre
    EXPECT_EQ(c.r, 200);
}

// Stands in for a block decoder without reading the picture: red is ten times x, green and blue
// are 0. The x it gets counts within the level asked for, so pixel 3 of level 1 reads 30.
bool GreyBlocks(const pctPICTURE*, int32_t x, int32_t, int32_t, pctCOLOR& colour, int32_t, int32_t)
{
    colour = pctCOLOR{255, uint8_t(x * 10), 0, 0};
    return true;
}

TEST(PictureConvert, BlockPicturesDecompressAndShrink)
{
    HELD block(pctPICTURE::CreateWithFormat(12, 16, 16, 2));
    std::memset(block.p->images[0], 0, size_t(pctPICTURE::ImageSize(block.p)));
    // Has to run before the stub is installed, and relies on no decoder being left over from
    // another test.
    EXPECT_EQ(pctDecompress(block.p, false), nullptr);   // no decoder: nothing to read
    pctSetBlockPixelDecoder(GreyBlocks);
    HELD plain(pctDecompress(block.p, false));
    ASSERT_NE(plain.p, nullptr);
    EXPECT_EQ(plain.p->format, 2u);   // "OXT1" has no alpha
    EXPECT_EQ(plain.p->levels, 2);
    EXPECT_EQ(Pixel(plain.p, 3, 0, 1).r, 30);
    HELD withAlpha(pctDecompress(block.p, true));
    ASSERT_NE(withAlpha.p, nullptr);
    EXPECT_EQ(withAlpha.p->format, 0u);

    // A raw pointer, because ownership passes through pctLimitBlockSize: only its result is
    // deleted afterwards. The stored levels are 16 and 8 wide, so the width of 4 is not one of
    // them and has to be made by shrinking.
    pctPICTURE* copy = pctPICTURE::Clone(block.p);
    pctPICTURE* limited = pctLimitBlockSize(copy, 4);
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->width, 4);
    EXPECT_EQ(limited->format, 2u);
    pctPICTURE::Delete(limited);
    // Without this the stub would stay in place for later tests, and a repeated run would fail at
    // the check that needs no decoder.
    pctSetBlockPixelDecoder(nullptr);

    HELD p(Pattern(4, 4));
    // The same pointer comes back and still belongs to p, so putting the result in a second holder
    // would delete it twice.
    EXPECT_EQ(pctLimitBlockSize(p.p, 1), p.p);   // not a block picture: unchanged
    EXPECT_EQ(pctDecompress(p.p, true), nullptr);
}

}   // namespace
