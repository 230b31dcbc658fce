// The depth-of-field blur steps on the device: each pixel the seven-tap
// Gaussian of its row (across) or column (down), the taps the radius apart,
// whether the step reads every tap or, at radius 1, the neighbouring taps
// in filtered pairs.
#include <gtest/gtest.h>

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

    // The blur step over a kW x kH target from `source`, filtered.
    tvxtest::IMAGE Blur(uint8_t step, float radius, txmTEXTURE* source)
    {
        MakeTarget(kW, kH, 0x00000000u);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
        m_interface->SetTexture(source, 3, 0, -1);
        const vidPASS_KIND& dof = *static_cast<const vidPASS_KIND*>(vidGetPassDof());
        KIND_RECORD<vidPASS_DOF_PARAMS> r(dof);
        r->pass = step;
        r->radius = radius;
        EXPECT_TRUE(Draw(dof, r.params, Object(), ScreenQuad(0, 0, float(kW), float(kH)))) << int(step);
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
// radius 2, is off by many levels).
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
    const float total = weights[0] + 2.0f * (weights[1] + weights[2] + weights[3]);
    for (const uint8_t step : {vidDOF_BLUR_H, vidDOF_BLUR_V})
        for (const int32_t radius : {1, 2}) {
            SCOPED_TRACE(std::string(step == vidDOF_BLUR_H ? "across" : "down") + ", radius " + std::to_string(radius));
            const tvxtest::IMAGE blurred = Blur(step, float(radius), source);
            const int32_t dx = step == vidDOF_BLUR_H ? radius : 0, dy = step == vidDOF_BLUR_V ? radius : 0;
            int32_t checked = 0;
            for (int32_t y = 3 * dy; y < int32_t(kH) - 3 * dy; ++y)
                for (int32_t x = 3 * dx; x < int32_t(kW) - 3 * dx; ++x) {
                    for (int32_t shift = 0; shift < 32; shift += 8) {
                        float sum = 0.0f;
                        for (int32_t k = -3; k <= 3; ++k) {
                            const uint32_t t = texels[size_t(y + k * dy) * kW + size_t(x + k * dx)];
                            sum += weights[std::abs(k)] * float((t >> shift) & 0xFF);
                        }
                        const int32_t got = int32_t((blurred.At(x, y) >> shift) & 0xFF);
                        EXPECT_NEAR(float(got), sum / total, 1.5f) << x << ", " << y << " bits " << shift;
                    }
                    ++checked;
                }
            EXPECT_GT(checked, 1000);
        }
}

}   // namespace
