// The fill pass's depth downsampling on the OpenGL device (llvmpipe,
// headless), as the scene renderer draws its reduced depths: a known view
// depth image (0 where there is no geometry) and normals image reduced to
// half size and the half size to quarter size, each target's texels
// checked against the same reduction on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_fill.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;

constexpr uint32_t kFullWidth = 320, kFullHeight = 180;

struct DEPTH_IMAGE {
    uint32_t width = 0, height = 0;
    std::vector<float> depth;
    float At(uint32_t x, uint32_t y) const { return depth[size_t(y) * width + x]; }
};

// Each 2 x 2 block holds four different depths in an order of its own, so
// that the kept texel moves around the block; some blocks have one, two or
// all four texels without geometry (0).
DEPTH_IMAGE SceneDepth()
{
    DEPTH_IMAGE image{kFullWidth, kFullHeight, std::vector<float>(size_t(kFullWidth) * kFullHeight)};
    static const int kOrders[6][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2},
                                      {2, 0, 3, 1}, {3, 0, 1, 2}, {1, 2, 3, 0}};
    for (uint32_t by = 0; by < kFullHeight / 2; ++by)
        for (uint32_t bx = 0; bx < kFullWidth / 2; ++bx) {
            const uint32_t hash = (bx * 131u + by * 71u) % 1009u;
            const float base = 0.5f + float(hash) * 0.25f;
            for (int i = 0; i < 4; ++i) {
                const uint32_t x = bx * 2 + uint32_t(i % 2), y = by * 2 + uint32_t(i / 2);
                float d = base + 0.125f * float(kOrders[hash % 6][i]);
                if ((hash % 17 == 0) || (hash % 5 == 0 && i == int(hash % 4)) || (hash % 7 == 0 && i < 2))
                    d = 0.0f;
                image.depth[size_t(y) * kFullWidth + x] = d;
            }
        }
    return image;
}

// The texel of the block at (bx, by) that the downsampling keeps: the
// nearest geometry (a texel without geometry only where all four are), or
// the farthest depth. Ties cannot arise in these images.
void Kept(const DEPTH_IMAGE& image, uint32_t bx, uint32_t by, bool nearest, uint32_t& x, uint32_t& y)
{
    x = bx * 2, y = by * 2;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t i = 0; i < 2; ++i) {
            const float d = image.At(bx * 2 + i, by * 2 + j), k = image.At(x, y);
            const bool better = nearest ? d > 0.0f && (k <= 0.0f || d < k) : d > k;
            if (better)
                x = bx * 2 + i, y = by * 2 + j;
        }
}

DEPTH_IMAGE Reduced(const DEPTH_IMAGE& image, bool nearest)
{
    DEPTH_IMAGE out{image.width / 2, image.height / 2,
                    std::vector<float>(size_t(image.width / 2) * (image.height / 2))};
    for (uint32_t by = 0; by < out.height; ++by)
        for (uint32_t bx = 0; bx < out.width; ++bx) {
            uint32_t x = 0, y = 0;
            Kept(image, bx, by, nearest, x, y);
            out.depth[size_t(by) * out.width + bx] = image.At(x, y);
        }
    return out;
}

// Each texel's own colour: x in red and the low bits of blue, y in green.
uint32_t NormalAt(uint32_t x, uint32_t y) { return 0xFF000000u | (x & 0xFFu) << 16 | (y & 0xFFu) << 8 | (x >> 8); }

class DepthDownsampleGolden : public tvxtest::ShaderPassDraw {
protected:
    // The job drawn over a width x height target of the format from the
    // depth texture (and the normals texture for the normals).
    tvxtest::IMAGE Downsample(uint32_t width, uint32_t height, D3DFORMAT format, txmTEXTURE* depth, uint8_t keep,
                              txmTEXTURE* normals = nullptr)
    {
        MakeTarget(width, height, 0x00000000u, format);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
        KIND_RECORD<vidPASS_FILL_PARAMS> r(*vidGetPassFill());
        r->pass = vidFILL_DEPTH_DOWNSAMPLE;
        r->writeColor = 1;
        r->depthDownsampleFlags = keep;
        r->depthDownsampleNormals = normals ? 1 : 0;
        r->tex[vidFILL_TEX_DEPTH].Assign(depth);
        r->tex[vidFILL_TEX_COLOR].Assign(normals);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassFill()), r.params, Object(),
                         ScreenQuad(0, 0, float(width), float(height))))
            << tvxtest::GlMessages() << tvxtest::ShaderCompilerLog();
        return ReadBack();
    }

    static DEPTH_IMAGE AsDepth(const tvxtest::IMAGE& image)
    {
        DEPTH_IMAGE out{uint32_t(image.width), uint32_t(image.height), std::vector<float>(image.pixels.size())};
        std::memcpy(out.depth.data(), image.pixels.data(), image.pixels.size() * 4);
        return out;
    }

    // The drawn depths against the expected ones (R32F keeps them to its
    // float precision); the first few misses reported.
    static void ExpectDepths(const DEPTH_IMAGE& got, const DEPTH_IMAGE& expected, const char* what)
    {
        ASSERT_EQ(got.width, expected.width) << what;
        ASSERT_EQ(got.height, expected.height) << what;
        int misses = 0;
        for (uint32_t y = 0; y < got.height; ++y)
            for (uint32_t x = 0; x < got.width; ++x) {
                const float g = got.At(x, y), e = expected.At(x, y);
                if (std::fabs(g - e) <= 1e-5f * std::fabs(e))
                    continue;
                if (++misses <= 5)
                    ADD_FAILURE() << what << " at " << x << ", " << y << ": " << g << " for " << e;
            }
        EXPECT_EQ(misses, 0) << what;
    }
};

TEST_F(DepthDownsampleGolden, EachReducedDepthKeepsTheNearestOrFarthestOfItsTwoByTwoTexels)
{
    const DEPTH_IMAGE scene = SceneDepth();
    txmTEXTURE* sceneDepth = FloatTexture("downsample_scene_depth", kFullWidth, kFullHeight, scene.depth);

    const DEPTH_IMAGE half =
        AsDepth(Downsample(kFullWidth / 2, kFullHeight / 2, D3DFMT_R32F, sceneDepth, vidFILL_MIN_DEPTH));
    const DEPTH_IMAGE expectedHalf = Reduced(scene, true);
    ExpectDepths(half, expectedHalf, "half");
    // The images have what the reduction must tell apart: blocks without
    // geometry, and blocks where a texel without geometry is not kept.
    int empty = 0, partly = 0;
    for (uint32_t by = 0; by < half.height; ++by)
        for (uint32_t bx = 0; bx < half.width; ++bx) {
            const bool none = scene.At(bx * 2, by * 2) == 0.0f || scene.At(bx * 2 + 1, by * 2) == 0.0f ||
                              scene.At(bx * 2, by * 2 + 1) == 0.0f || scene.At(bx * 2 + 1, by * 2 + 1) == 0.0f;
            empty += expectedHalf.At(bx, by) == 0.0f ? 1 : 0;
            partly += none && expectedHalf.At(bx, by) > 0.0f ? 1 : 0;
        }
    EXPECT_GT(empty, 0);
    EXPECT_GT(partly, 0);

    // The quarter depths from the half one as drawn.
    txmTEXTURE* halfDepth = FloatTexture("downsample_half_depth", half.width, half.height, half.depth);
    const DEPTH_IMAGE quarter =
        AsDepth(Downsample(half.width / 2, half.height / 2, D3DFMT_R32F, halfDepth, vidFILL_MIN_DEPTH));
    ExpectDepths(quarter, Reduced(half, true), "quarter");
    const DEPTH_IMAGE quarterMax =
        AsDepth(Downsample(half.width / 2, half.height / 2, D3DFMT_R32F, halfDepth, vidFILL_MAX_DEPTH));
    ExpectDepths(quarterMax, Reduced(half, false), "quarter max");
}

// Views of odd sizes (an odd width or height, a letterboxed or split-screen
// height) reduce to the rounded-down size: each target texel keeps the
// nearest or farthest of a 2 x 2 block that lies wholly inside the source
// and under the texel's own footprint, never one that reaches past the last
// row or column (with these clamped sources such a block starts on the last
// row or column; with wrapping ones it takes in the first). Every texel's
// depth is its own, so the value kept tells
// the block it came from: growing along the rows for the nearest,
// shrinking for the farthest, so that the block's first texel is kept.
TEST_F(DepthDownsampleGolden, OddSizedViewsKeepABlockInsideTheSourceUnderEachTexel)
{
    struct CASE {
        uint32_t width, height;
    };
    for (const CASE c : {CASE{1921, 1081}, CASE{1920, 817}, CASE{961, 541}, CASE{321, 181}, CASE{7, 5}, CASE{3, 3}}) {
        const uint32_t w = c.width, h = c.height, tw = w / 2, th = h / 2;
        for (const bool nearest : {true, false}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << (nearest ? " nearest" : " farthest"));
            // Distinct whole numbers below 2^24, exact in R32F.
            const float top = float(size_t(w) * h);
            DEPTH_IMAGE source{w, h, std::vector<float>(size_t(w) * h)};
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const float order = float(size_t(y) * w + x);
                    source.depth[size_t(y) * w + x] = nearest ? 1.0f + order : top - order;
                }
            const std::string name =
                "downsample_odd_" + std::to_string(w) + "x" + std::to_string(h) + (nearest ? "_near" : "_far");
            txmTEXTURE* depth = FloatTexture(name.c_str(), w, h, source.depth);
            const DEPTH_IMAGE got =
                AsDepth(Downsample(tw, th, D3DFMT_R32F, depth, nearest ? vidFILL_MIN_DEPTH : vidFILL_MAX_DEPTH));
            ASSERT_EQ(got.width, tw);
            ASSERT_EQ(got.height, th);
            int misses = 0;
            for (uint32_t ty = 0; ty < th; ++ty)
                for (uint32_t tx = 0; tx < tw; ++tx) {
                    const float v = got.At(tx, ty);
                    // The kept texel is the block's first either way.
                    const double order = nearest ? double(v) - 1.0 : double(top) - double(v);
                    const bool whole = order >= 0.0 && order == std::floor(order) && order < double(w) * h;
                    const int64_t bx = whole ? int64_t(order) % w : -1, by = whole ? int64_t(order) / w : -1;
                    // The footprint of the target texel on the source.
                    const double x0 = double(tx) * w / tw, x1 = double(tx + 1) * w / tw;
                    const double y0 = double(ty) * h / th, y1 = double(ty + 1) * h / th;
                    const bool inside = whole && bx + 1 < int64_t(w) && by + 1 < int64_t(h);
                    const double blockX = double(bx), blockY = double(by);
                    const bool under = blockX + 2.0 > x0 && blockX < x1 && blockY + 2.0 > y0 && blockY < y1;
                    if ((!inside || !under) && ++misses <= 5)
                        ADD_FAILURE() << "at " << tx << ", " << ty << ": " << v << " (block " << bx << ", " << by
                                      << ")";
                }
            EXPECT_EQ(misses, 0);
        }
    }
}

// Each half-size normal is the normal of the texel whose depth the half
// depth kept; a block without geometry gets (0, 0, 0, 1), whatever the
// normals hold there (the pre-pass does not clear them).
TEST_F(DepthDownsampleGolden, EachHalfNormalIsTheNormalOfTheNearestTexel)
{
    const DEPTH_IMAGE scene = SceneDepth();
    std::vector<uint32_t> normals(size_t(kFullWidth) * kFullHeight);
    for (uint32_t y = 0; y < kFullHeight; ++y)
        for (uint32_t x = 0; x < kFullWidth; ++x)
            normals[size_t(y) * kFullWidth + x] = NormalAt(x, y);
    txmTEXTURE* sceneDepth = FloatTexture("downsample_normals_depth", kFullWidth, kFullHeight, scene.depth);
    txmTEXTURE* sceneNormals = Texture("downsample_normals", kFullWidth, kFullHeight, normals);

    const tvxtest::IMAGE half =
        Downsample(kFullWidth / 2, kFullHeight / 2, D3DFMT_A8R8G8B8, sceneDepth, vidFILL_MIN_DEPTH, sceneNormals);
    ASSERT_EQ(uint32_t(half.width), kFullWidth / 2);
    ASSERT_EQ(uint32_t(half.height), kFullHeight / 2);
    int misses = 0, checked = 0, empty = 0;
    for (uint32_t by = 0; by < kFullHeight / 2; ++by)
        for (uint32_t bx = 0; bx < kFullWidth / 2; ++bx) {
            uint32_t x = 0, y = 0;
            Kept(scene, bx, by, true, x, y);
            const bool geometry = scene.At(x, y) != 0.0f;
            ++(geometry ? checked : empty);
            const uint32_t expected = geometry ? NormalAt(x, y) : 0xFF000000u;
            if (half.At(int32_t(bx), int32_t(by)) != expected && ++misses <= 5)
                ADD_FAILURE() << "at " << bx << ", " << by << ": " << std::hex << half.At(int32_t(bx), int32_t(by))
                              << " for " << expected;
        }
    EXPECT_EQ(misses, 0);
    EXPECT_GT(checked, int(kFullWidth * kFullHeight / 8));
    EXPECT_GT(empty, 0);
}

}   // namespace
