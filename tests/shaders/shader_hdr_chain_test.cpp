// The high-dynamic-range steps as the scene pipeline chains them, each
// step's target read back and handed to the next as its source: the
// luminance measurement (the image copied to 256 x 256 as its half-size
// image would be read there, the four reductions down to the 1 x 1 adapted
// luminance, and the occlusion query whose pixel count gives the average
// luminance, over the whole target or its top half) and the bloom (bright pass, the
// two blur passes, the combine) against its golden. The pipeline's own registers (the exposure rows, the
// source's texel size in vc20 and pc40, the radius in vc21, the weight in
// pc41, the bloom point and offset in pc42) are loaded as it loads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_hdr.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;

class HdrChain : public tvxtest::ShaderPassDraw {
protected:
    // One step of the sub-pass over a width x height target, its source
    // the texture (and the second one) bound as the pipeline binds them;
    // answers the target.
    tvxtest::IMAGE Step(uint8_t subPass, uint32_t width, uint32_t height, txmTEXTURE* first,
                        txmTEXTURE* second = nullptr, uint32_t sampling = 0, bool halfCells = false, uint32_t rows = 0,
                        bool quarterBox = false, bool wideCells = false)
    {
        MakeTarget(width, height, 0x00000000u);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
        m_interface->SetTexture(first, 3, sampling, -1);
        m_interface->SetTexture(second, 4, 0, -1);
        const float texel[4] = {first ? 1.0f / float(first->GetWidth()) : 0.0f,
                                first ? 1.0f / float(first->GetHeight()) : 0.0f, 0.0f, 0.0f};
        m_interface->SetVSConstants(20, texel, 1);
        m_interface->SetPSConstants(40, texel, 1);
        m_interface->SetPSConstants(28, m_exposure[0], 3);
        KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
        r->pass = subPass;
        r->halfCells = halfCells ? 1 : 0;
        r->quarterBox = quarterBox ? 1 : 0;
        r->wideCells = wideCells ? 1 : 0;
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(),
                         ScreenQuad(0, 0, float(width), float(rows ? rows : height))))
            << int(subPass);
        return ReadBack();
    }
    txmTEXTURE* AsTexture(const std::string& name, const tvxtest::IMAGE& image)
    {
        return Texture(name.c_str(), uint32_t(image.width), uint32_t(image.height), image.pixels, true);
    }
    // The pixels the occlusion query step passes over the top `rows` rows
    // of the cleared 256 x 256 target, the adapted luminance at sampler 4.
    uint32_t QueryCount(txmTEXTURE* adapt, uint32_t rows)
    {
        d3d9QUERY* query = nullptr;
        EXPECT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
        if (!query)
            return 0;
        EXPECT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
        Step(vidHDR_LUM_OCC_QUERY, 256, 256, adapt, adapt, kPoint, false, rows);
        EXPECT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
        EXPECT_TRUE(m_lastState.zTest);
        uint32_t pixels = 0;
        while (query->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH) == S_FALSE) {
        }
        query->Release();
        return pixels;
    }
    static float Unpack(uint32_t argb)
    {
        return float((argb >> 16) & 0xFF) / 255.0f + float((argb >> 8) & 0xFF) / 65025.0f;
    }

    // The maximum the maximum-keeping steps pack in blue (coarse) and alpha.
    static float UnpackMax(uint32_t argb) { return float(argb & 0xFF) / 255.0f + float(argb >> 24) / 65025.0f; }

    static constexpr uint32_t kPoint = 7, kFiltered = 0;
    // The exposure rows: the exposure factor E = 0.1 in c28.y.
    float m_exposure[3][4] = {{10.0f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0027f, 0.0067f, 0.0006f, -0.1f}};
};

TEST_F(HdrChain, TheOcclusionQueryCountsTheAverageLuminance)
{
    // The scene: grey 0.8 on the left (a checker of 0.73 and 0.87 whose
    // 2 x 2 cells average 0.8: one texel read alone is off by 0.07), the
    // same with overflow alpha 5/255 on the right. With E = 0.1 the left's
    // luminance is 8, the right's (1 + 100 E a) / E = 11.96; the average
    // 9.98 passes 9.98% of the 256 x 256 pixels.
    std::vector<uint32_t> scene(128 * 72);
    for (uint32_t y = 0; y < 72; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            scene[y * 128 + x] = x >= 64 ? 0x05CCCCCCu : (x + y) % 2 ? 0x00BBBBBBu : 0x00DDDDDDu;
    const float a = 5.0f / 255.0f, grey = 204.0f / 255.0f;
    const float expected = 0.5f * (grey / 0.1f + (1.0f + 100.0f * 0.1f * a) / 0.1f) / 100.0f;

    // The copy reads the scene, filtered, on its 256 x 256 grid, each point
    // the mean of its 2 x 2 cell; the reductions read point by point.
    txmTEXTURE* frame = Texture("hdr_scene", 128, 72, scene, true);
    const tvxtest::IMAGE copy = Step(vidHDR_COPY, 256, 256, frame, nullptr, kFiltered, true);
    EXPECT_EQ(copy.At(10, 10) & 0xFFFFFFu, 0xCCCCCCu);
    EXPECT_EQ(copy.At(200, 10), 0x05CCCCCCu);
    txmTEXTURE* lum = AsTexture("hdr_lum_256", copy);
    const uint8_t reductions[4] = {vidHDR_DOWNSAMPLE_256_64, vidHDR_DOWNSAMPLE_64_16, vidHDR_DOWNSAMPLE_16_4,
                                   vidHDR_DOWNSAMPLE_4_1};
    for (int i = 0; i < 3; ++i) {
        const uint32_t size = 256u >> (2 * (i + 1));
        lum = AsTexture("hdr_lum_" + std::to_string(size), Step(reductions[i], size, size, lum, nullptr, kPoint));
    }
    // The last reduction is the adapted luminance itself.
    const tvxtest::IMAGE adapted = Step(reductions[3], 1, 1, lum, nullptr, kPoint);
    EXPECT_NEAR(Unpack(adapted.At(0, 0)), expected, 2e-4f);
    txmTEXTURE* adapt = AsTexture("hdr_adapt", adapted);

    // The pipeline's two wide reductions, the first reading the scene on
    // the grid itself (no copy), give the same luminance: the band's
    // pixels, rows 188 to 195, then its one texel.
    const tvxtest::IMAGE band =
        Step(vidHDR_DOWNSAMPLE_256_64, 256, 196, frame, nullptr, kFiltered, true, 0, false, true);
    const tvxtest::IMAGE straight =
        Step(vidHDR_DOWNSAMPLE_16_4, 1, 1, AsTexture("hdr_band", band), nullptr, kPoint, false, 0, false, true);
    EXPECT_NEAR(Unpack(straight.At(0, 0)), Unpack(adapted.At(0, 0)), 2.0f / 65025.0f);
    EXPECT_NEAR(Unpack(straight.At(0, 0)), expected, 2e-4f);

    // The query's draw over the cleared 256 x 256 target, depth tested.
    EXPECT_NEAR(double(QueryCount(adapt, 256)), double(expected) * 65536.0, 20.0);
}

// The pipeline folds the four reductions into two wide ones (256 x 256 to
// a band of 256 x 8 at rows 188 to 195, pixel (x, 188 + k) the mean of
// texels 32 k to 32 k + 31 of row x; then to 1): each
// pixel's mean is the exposed luminance's (over the packing's scale) within the
// packing's precision, and the 1 x 1 luminance is the four steps' within
// that precision at each level the four steps pack and the two do not,
// over a scene of uneven luminance with overflow in places; the
// maximum-keeping form keeps the same maximum.
TEST_F(HdrChain, TheTwoWideReductionsGiveTheFourStepsLuminance)
{
    std::vector<uint32_t> scene(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t grey = (x * 7 + y * 13 + (x * y) % 97) & 0xFF;
            const uint32_t over = (x / 32 + y / 32) % 3 == 0 ? (x + y) % 9 : 0;
            scene[y * 256 + x] = over << 24 | grey << 16 | ((grey * 3) & 0xFF) << 8 | (255 - grey);
        }
    // A texel's exposed luminance over 100 with E = 0.1 (c28.y).
    auto luminance = [](uint32_t argb) {
        const double stored =
            (0.27 * double((argb >> 16) & 0xFF) + 0.67 * double((argb >> 8) & 0xFF) + 0.06 * double(argb & 0xFF)) /
            255.0;
        const double a = double(argb >> 24) / 255.0;
        return (a > 0.0 && stored > 0.0 ? 1.0 + a * 100.0 * 0.1 : stored) / (0.1 * 100.0);
    };
    txmTEXTURE* lum = Texture("hdr_fold_256", 256, 256, scene, true);
    for (const bool max : {false, true}) {
        SCOPED_TRACE(max ? "keeping the maximum" : "the mean");
        const uint8_t first = max ? vidHDR_DOWNSAMPLE_256_64_CALC_MAX : vidHDR_DOWNSAMPLE_256_64;
        txmTEXTURE* four = lum;
        std::vector<tvxtest::IMAGE> steps;
        for (int i = 0; i < 4; ++i) {
            const uint32_t size = 256u >> (2 * (i + 1));
            steps.push_back(Step(uint8_t(first + i), size, size, four, nullptr, kPoint));
            four = AsTexture("hdr_fold_four_" + std::to_string(max) + std::to_string(size), steps.back());
        }
        const tvxtest::IMAGE columns = Step(first, 256, 196, lum, nullptr, kPoint, false, 0, false, true);
        const tvxtest::IMAGE wide1 =
            Step(uint8_t(first + 2), 1, 1, AsTexture("hdr_fold_wide_" + std::to_string(max), columns), nullptr, kPoint,
                 false, 0, false, true);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                double sum = 0.0, top = 0.0;
                for (int32_t column = 32 * y; column < 32 * (y + 1); ++column) {
                    const double l = luminance(scene[size_t(x) * 256 + size_t(column)]);
                    sum += l;
                    top = std::max(top, l);
                }
                const uint32_t pixel = columns.At(x, 188 + y);
                EXPECT_NEAR(Unpack(pixel), std::min(sum / 32.0, 1.0), 1.5 / 65025.0) << x << ", " << y;
                if (max) {
                    EXPECT_NEAR(UnpackMax(pixel), std::min(top, 1.0), 1.5 / 65025.0) << x << ", " << y;
                }
            }
        EXPECT_NEAR(Unpack(wide1.At(0, 0)), Unpack(steps[3].At(0, 0)), 3.0f / 65025.0f);
        if (max) {
            EXPECT_NEAR(UnpackMax(wide1.At(0, 0)), UnpackMax(steps[3].At(0, 0)), 1.5f / 65025.0f);
        }
        // Not a flat picture: the means differ from pixel to pixel.
        EXPECT_NE(columns.At(0, 188) & 0xFFFF0000u, columns.At(9, 190) & 0xFFFF0000u);
    }
}

// The pipeline draws the query over the top half of the target's rows: the
// step passes the first L / 100 of the pixels row by row, so below half of
// them the count is the whole target's, and from there it is half of them,
// a count the measurement does not trust either way (nor the whole
// target's).
TEST_F(HdrChain, TheQueryOverTheTopHalfOfTheRowsCountsAsTheWholeTargetBelowHalf)
{
    const float shares[] = {0.0f, 0.0998f, 0.25f, 0.4999f, 0.5f, 0.7f, 1.0f};
    for (float share : shares) {
        SCOPED_TRACE(share);
        // The 1 x 1 luminance packed as the reductions pack it: red the
        // coarse, green the fine part.
        const float v = share * 255.0f;
        const uint32_t coarse = uint32_t(std::floor(v));
        const uint32_t fine = std::min(uint32_t(std::lround((v - float(coarse)) * 255.0f)), 255u);
        txmTEXTURE* adapt =
            Texture(("hdr_adapt_" + std::to_string(share)).c_str(), 1, 1, {0xFF000000u | coarse << 16 | fine << 8});
        const uint32_t whole = QueryCount(adapt, 256);
        const uint32_t top = QueryCount(adapt, 128);
        EXPECT_NEAR(double(whole), double(share) * 65536.0, 2.0);
        if (whole < 32768u)
            EXPECT_EQ(top, whole);
        else
            EXPECT_EQ(top, 32768u);
    }
}

// The quarter image made straight from a frame holds, texel for texel, the
// mean of the 4 x 4 frame texels under it: what the half image shrunk
// again gives (within the half image's rounding to 8 bits), where one
// filtered read at each quarter texel's centre would see only the middle
// 2 x 2 of them.
TEST_F(HdrChain, TheQuarterBoxCopyIsTheHalfImageShrunkAgain)
{
    constexpr uint32_t kW = 32, kH = 16;
    std::vector<uint32_t> frame(kW * kH);
    uint32_t seed = 12345u;
    for (uint32_t& texel : frame) {
        seed = seed * 1664525u + 1013904223u;
        texel = seed;
    }
    txmTEXTURE* source = Texture("hdr_quarter_source", kW, kH, frame, true);
    const tvxtest::IMAGE half = Step(vidHDR_COPY, kW / 2, kH / 2, source);
    const tvxtest::IMAGE twice = Step(vidHDR_COPY, kW / 4, kH / 4, AsTexture("hdr_quarter_half", half));
    const tvxtest::IMAGE straight = Step(vidHDR_COPY, kW / 4, kH / 4, source, nullptr, kFiltered, false, 0, true);
    ASSERT_EQ(straight.width, int32_t(kW / 4));
    ASSERT_EQ(straight.height, int32_t(kH / 4));
    int32_t worstTwice = 0, worstMean = 0;
    for (int32_t y = 0; y < straight.height; ++y)
        for (int32_t x = 0; x < straight.width; ++x)
            for (int32_t shift = 0; shift < 32; shift += 8) {
                int32_t sum = 0;
                for (int32_t j = 0; j < 4; ++j)
                    for (int32_t i = 0; i < 4; ++i)
                        sum += int32_t((frame[size_t(4 * y + j) * kW + size_t(4 * x + i)] >> shift) & 0xFFu);
                const int32_t got = int32_t((straight.At(x, y) >> shift) & 0xFFu);
                worstMean = std::max(worstMean, std::abs(got - (sum + 8) / 16));
                worstTwice = std::max(worstTwice, std::abs(got - int32_t((twice.At(x, y) >> shift) & 0xFFu)));
            }
    EXPECT_LE(worstMean, 1) << tvxtest::GlMessages();
    EXPECT_LE(worstTwice, 2);
}

// The tone-mapped quarter image drawn into a target larger than it (the
// post chain's shared target, twice its size): each pixel past the image
// is the image's pixel the image's size before it, so that the copies past
// its edges and at the target's end are what a wrapping read of an image of
// its own size finds there.
TEST_F(HdrChain, TheToneMappedQuarterImagePastItsEdgeRepeatsIt)
{
    constexpr uint32_t kW = 32, kH = 16;
    std::vector<uint32_t> scene(kW * kH);
    uint32_t seed = 777u;
    for (uint32_t& texel : scene) {
        seed = seed * 1664525u + 1013904223u;
        texel = seed & 0x03FFFFFFu;
    }
    txmTEXTURE* source = Texture("hdr_wrap_scene", kW, kH, scene, true);
    MakeTarget(kW / 2, kH / 2, 0x00000000u);
    m_interface->ResetCache();
    m_interface->SetSrgbTarget(false);
    m_interface->ApplySrgb();
    m_interface->SetTexture(source, 3, kPoint, -1);
    m_interface->SetPSConstants(28, m_exposure[0], 3);
    KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
    r->pass = vidHDR_GLUE_FLARES;
    r->blackBloom = 1;
    r->quarterBox = 1;
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(),
                     ScreenQuad(0, 0, float(kW / 2), float(kH / 2))));
    const tvxtest::IMAGE drawn = ReadBack();
    ASSERT_EQ(drawn.width, int32_t(kW / 2));
    // Not a flat picture.
    EXPECT_NE(drawn.At(0, 0), drawn.At(1, 0));
    for (int32_t y = 0; y < drawn.height; ++y)
        for (int32_t x = 0; x < drawn.width; ++x)
            EXPECT_EQ(drawn.At(x, y), drawn.At(x % int32_t(kW / 4), y % int32_t(kH / 4))) << x << ", " << y;
}

TEST_F(HdrChain, TheBloomKeepsWhatLiesOverTheBloomPointBlurredAndAddsIt)
{
    // A dark scene with two bright lamps (overflow alpha) and a mid-grey
    // bar under the bloom point.
    constexpr uint32_t kW = 160, kH = 90;
    std::vector<uint32_t> scene(kW * kH, 0x00202830u);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const float d1 = std::hypot(float(x) - 45.0f, float(y) - 40.0f);
            const float d2 = std::hypot(float(x) - 115.0f, float(y) - 50.0f);
            if (d1 < 6.0f)
                scene[y * kW + x] = 0x10FFE0B0u;
            else if (d2 < 4.0f)
                scene[y * kW + x] = 0x30B0D0FFu;
            else if (y > 72 && y < 80)
                scene[y * kW + x] = 0x00909090u;
        }
    txmTEXTURE* frame = Texture("hdr_scene_frame", kW, kH, scene, true);
    m_exposure[0][1] = 1.0f;
    const float bright[4] = {0.9f, 0.5f, 0.0f, 0.0f};
    m_interface->SetPSConstants(42, bright, 1);
    txmTEXTURE* over = AsTexture("hdr_bright", Step(vidHDR_MAKE_BLOOM, kW, kH, frame));
    const float radius[4] = {10.0f, 0.0f, 0.0f, 0.0f}, weight[4] = {1.2f, 0.0f, 0.0f, 0.0f};
    m_interface->SetVSConstants(21, radius, 1);
    m_interface->SetPSConstants(41, weight, 1);
    txmTEXTURE* across = AsTexture("hdr_blur_h", Step(vidHDR_BLUR7_H, kW, kH, over));
    txmTEXTURE* blurred = AsTexture("hdr_blur_v", Step(vidHDR_BLUR7_V, kW, kH, across));
    const float add[4] = {0.8f, 0.0f, 0.0f, 0.0f};
    m_interface->SetPSConstants(41, add, 1);
    const tvxtest::IMAGE result = Step(vidHDR_ADD_BLOOMS, kW, kH, frame, blurred);
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_hdr_bloom", result)) << tvxtest::GlMessages();
}

}   // namespace
