// The depth-of-field blur steps on the device: each pixel the seven-tap
// Gaussian of its row (across), its column (down) or the 7 x 7 product of
// both (the blur in one step), the taps the radius apart, whether the step
// reads every tap or, at radius 1, the neighbouring taps in filtered pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_dof.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;

class DofBlur : public tvxtest::ShaderPassDraw {
protected:
    static constexpr uint32_t kW = 64, kH = 48;

    // The blur step over a width x height target from `source`, filtered;
    // with `share`, the image is that share of the source and the target
    // each way from the top left.
    tvxtest::IMAGE Blur(uint8_t step, float radius, txmTEXTURE* source, uint32_t width = kW, uint32_t height = kH,
                        float share = 0.0f)
    {
        MakeTarget(width, height, 0x00000000u);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
        m_interface->SetTexture(source, 3, 0, -1);
        const vidPASS_KIND& dof = *static_cast<const vidPASS_KIND*>(vidGetPassDof());
        KIND_RECORD<vidPASS_DOF_PARAMS> r(dof);
        r->pass = step;
        r->radius = radius;
        if (share > 0.0f) {
            r->sourceEnd[0] = r->sourceEnd[1] = share;
            r->sourceShare = share;
        }
        EXPECT_TRUE(Draw(dof, r.params, Object(), ScreenQuad(0, 0, float(width), float(height)))) << int(step);
        return ReadBack();
    }
};

// At radius 1 the taps lie on texel centres, and the pairs read between
// them give the seven taps' sum; at radius 2 the step reads all seven (a
// pair there would mix texels the taps skip). Each against the weighted sum
// of the source's texels, channel by channel, away from the edges (where
// the addressing decides), over texels of uneven values: within a level
// and a half, as the device rounds each filtered read of these 8-bit
// texels to 8 bits before the sum (a pair read at the wrong place, or at
// radius 2, is off by many levels). The blur in one step weighs each texel
// of the 7 x 7 square by the product of its weights across and down.
TEST_F(DofBlur, EachPixelIsTheSevenTapGaussianAtRadiusOneAndTwo)
{
    std::vector<uint32_t> texels(size_t(kW) * kH);
    uint32_t seed = 2024u;
    for (uint32_t& texel : texels) {
        seed = seed * 1664525u + 1013904223u;
        texel = seed;
    }
    txmTEXTURE* source = Texture("dof_blur_source", kW, kH, texels, true);
    const float weights[4] = {0.383f, 0.242f, 0.061f, 0.006f};
    const struct {
        uint8_t step;
        const char* name;
        bool across, down;
    } steps[] = {
        {vidDOF_BLUR_H, "across", true, false},
        {vidDOF_BLUR_V, "down", false, true},
        {vidDOF_BLUR, "both", true, true},
    };
    for (const auto& step : steps)
        for (const int32_t radius : {1, 2}) {
            SCOPED_TRACE(std::string(step.name) + ", radius " + std::to_string(radius));
            const tvxtest::IMAGE blurred = Blur(step.step, float(radius), source);
            const int32_t dx = step.across ? radius : 0, dy = step.down ? radius : 0;
            const int32_t kx = step.across ? 3 : 0, ky = step.down ? 3 : 0;
            int32_t checked = 0;
            for (int32_t y = 3 * dy; y < int32_t(kH) - 3 * dy; ++y)
                for (int32_t x = 3 * dx; x < int32_t(kW) - 3 * dx; ++x) {
                    for (int32_t shift = 0; shift < 32; shift += 8) {
                        float sum = 0.0f, weight = 0.0f;
                        for (int32_t l = -ky; l <= ky; ++l)
                            for (int32_t k = -kx; k <= kx; ++k) {
                                const uint32_t t = texels[size_t(y + l * dy) * kW + size_t(x + k * dx)];
                                const float w = weights[std::abs(k)] * weights[std::abs(l)];
                                sum += w * float((t >> shift) & 0xFF);
                                weight += w;
                            }
                        const int32_t got = int32_t((blurred.At(x, y) >> shift) & 0xFF);
                        EXPECT_NEAR(float(got), sum / weight, 1.5f) << x << ", " << y << " bits " << shift;
                    }
                    ++checked;
                }
            EXPECT_GT(checked, 1000);
        }
}

// The blur in one step gives the blur down of the blur across: within a
// level of a channel at every pixel, the edges too (both wrap there), at
// radius 1 (4 x 4 filtered reads in place of 4 and 4), 2 and one between
// texel centres (7 x 7 reads). The two steps round their image between
// them, the one step does not.
TEST_F(DofBlur, TheBlurInOneStepIsTheBlurAcrossThenDown)
{
    std::vector<uint32_t> texels(size_t(kW) * kH);
    uint32_t seed = 77u;
    for (uint32_t& texel : texels) {
        seed = seed * 1664525u + 1013904223u;
        texel = seed;
    }
    auto wrapping = [&](const char* name, const std::vector<uint32_t>& pixels) {
        txmTEXTURE* texture = Texture(name, kW, kH, pixels, true);
        if (texture)
            texture->desc.addressU = texture->desc.addressV = 0;
        return texture;
    };
    txmTEXTURE* source = wrapping("dof_one_step_source", texels);
    ASSERT_NE(source, nullptr);
    for (const float radius : {1.0f, 2.0f, 1.2f}) {
        SCOPED_TRACE(radius);
        const tvxtest::IMAGE across = Blur(vidDOF_BLUR_H, radius, source);
        txmTEXTURE* between = wrapping(("dof_one_step_across_" + std::to_string(radius)).c_str(), across.pixels);
        ASSERT_NE(between, nullptr);
        const tvxtest::IMAGE twoSteps = Blur(vidDOF_BLUR_V, radius, between);
        const tvxtest::IMAGE oneStep = Blur(vidDOF_BLUR, radius, source);
        ASSERT_EQ(oneStep.pixels.size(), twoSteps.pixels.size());
        int32_t worst = 0;
        for (size_t i = 0; i < oneStep.pixels.size(); ++i)
            for (const uint32_t shift : {0u, 8u, 16u, 24u})
                worst = std::max(worst, std::abs(int32_t((oneStep.pixels[i] >> shift) & 0xFFu) -
                                                 int32_t((twoSteps.pixels[i] >> shift) & 0xFFu)));
        EXPECT_LE(worst, 1);
        // Not the source back: the blur moved the values.
        EXPECT_NE(oneStep.pixels, texels);
    }
}

// An image at the top left of a source twice its size each way, with
// copies of its first and last columns and rows past it and at the
// source's end as far as the blur reads (three taps the radius apart, and
// one more; the rest of the source other pictures), blurs into a
// target of the source's size as into one of its own: each of its pixels
// within a level of the blur of the image alone (whose reads wrap at its
// edges), and every other pixel within a level of the image's pixel the
// image's size before it, so that the copies the next step reads are there.
TEST_F(DofBlur, AnImageAtTheTopLeftOfATargetTwiceItsSizeBlursAsOnItsOwn)
{
    constexpr uint32_t w = kW / 2, h = kH / 2;
    std::vector<uint32_t> image(size_t(w) * h);
    uint32_t seed = 99u;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (uint32_t& texel : image)
        texel = next();
    // Read as the post chain's targets are, wrapping at its edges.
    txmTEXTURE* own = Texture("dof_region_image", w, h, image, true);
    ASSERT_NE(own, nullptr);
    own->desc.addressU = own->desc.addressV = 0;
    for (const uint8_t step : {vidDOF_BLUR_H, vidDOF_BLUR_V, vidDOF_BLUR})
        for (const int32_t radius : {1, 2}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", radius " + std::to_string(radius));
            const uint32_t copies = 3 * uint32_t(radius) + 1;
            std::vector<uint32_t> host(size_t(kW) * kH);
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const bool copy = (x < w + copies || x >= kW - copies) && (y < h + copies || y >= kH - copies);
                    host[size_t(y) * kW + x] = copy ? image[size_t(y % h) * w + x % w] : next();
                }
            txmTEXTURE* shared = Texture(("dof_region_host_" + std::to_string(radius)).c_str(), kW, kH, host, true);
            ASSERT_NE(shared, nullptr);
            shared->desc.addressU = shared->desc.addressV = 0;
            const tvxtest::IMAGE alone = Blur(step, float(radius), own, w, h);
            const tvxtest::IMAGE region = Blur(step, float(radius), shared, kW, kH, 0.5f);
            ASSERT_EQ(region.width, int32_t(kW));
            // Within one level of a channel: the two draws interpolate
            // their coordinates over quads of different sizes, which a
            // rasteriser need not do to the last bit.
            int32_t worst = 0;
            for (int32_t y = 0; y < int32_t(kH); ++y)
                for (int32_t x = 0; x < int32_t(kW); ++x) {
                    const uint32_t a = region.At(x, y), b = alone.At(x % int32_t(w), y % int32_t(h));
                    for (const uint32_t shift : {0u, 8u, 16u, 24u})
                        worst =
                            std::max(worst, std::abs(int32_t((a >> shift) & 0xFFu) - int32_t((b >> shift) & 0xFFu)));
                }
            EXPECT_LE(worst, 1);
        }
}

}   // namespace
