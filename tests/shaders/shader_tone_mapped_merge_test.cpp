// The steps that tone-map the high-dynamic-range scene themselves, on the
// device against the same formulas worked on the processor: the quarter
// image (each of the 4 x 4 scene texels under a pixel decoded, tone-mapped,
// held to 0-1, then averaged) and the depth-of-field merge (the circle of
// confusion of the view depth, the blurred image decoded after its raw
// read, the scene tone-mapped and held, mixed, written encoded), as the
// scene pipeline binds them: sRGB scene and blurred image, sRGB targets.
// The scenes hold overflow in alpha (black texels among them), depths on
// both sides of the focus and empty ones (the sky).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/video/txm_texture.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;

// The exposure rows' first: E = 2 and a white point of 4 (z = 1 / 16), so
// that bright texels tone-map past 1 and are held.
constexpr float kToneMapExposure[4] = {1.0f, 2.0f, 1.0f / 16.0f, 16.0f};

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}
double Channel(uint32_t texel, int shift) { return double((texel >> shift) & 0xFFu) / 255.0; }

struct LINEAR_RGB {
    double r, g, b;
};

// A stored scene texel (sRGB colour, linear alpha) tone-mapped without a
// bloom by the exposure row and held to 0-1.
LINEAR_RGB ToneMapped(uint32_t texel, const float (&exposure)[4])
{
    const double r = SrgbToLinear(Channel(texel, 16)), g = SrgbToLinear(Channel(texel, 8)),
                 b = SrgbToLinear(Channel(texel, 0)), a = Channel(texel, 24);
    const double stored = 0.27 * r + 0.67 * g + 0.06 * b;
    const bool over = a > 0.0 && stored > 0.0;
    const double luminance = over ? 1.0 + a * 100.0 * std::max(double(exposure[1]), 1e-6) : stored;
    const double scale = (over ? luminance : 1.0) * (1.0 + luminance * double(exposure[2])) /
                         ((over ? stored : 1.0) * (1.0 + luminance));
    return {std::clamp(r * scale, 0.0, 1.0), std::clamp(g * scale, 0.0, 1.0), std::clamp(b * scale, 0.0, 1.0)};
}

uint32_t Level(double srgb) { return uint32_t(std::lround(std::clamp(srgb, 0.0, 1.0) * 255.0)); }
uint32_t Encoded(const LINEAR_RGB& c)
{
    return (Level(LinearToSrgb(c.r)) << 16) | (Level(LinearToSrgb(c.g)) << 8) | Level(LinearToSrgb(c.b));
}

// The worst difference of the colour channels of two 0xAARRGGBB words.
int32_t WorstColourDifference(uint32_t a, uint32_t b)
{
    int32_t worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int32_t((a >> shift) & 0xFFu) - int32_t((b >> shift) & 0xFFu)));
    return worst;
}

class ToneMappedMerge : public tvxtest::ShaderPassDraw {
protected:
    // A scene of uneven colours, a fifth of its texels carrying overflow
    // (some of them black), the rest none.
    static std::vector<uint32_t> Scene(uint32_t width, uint32_t height, uint32_t seed)
    {
        std::vector<uint32_t> texels(size_t(width) * height);
        for (size_t i = 0; i < texels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t colour = seed >> 8;
            const uint32_t kind = (seed >> 3) % 10;
            if (kind == 0)
                colour = 0;
            const uint32_t overflow = kind < 2 ? 1u + (seed >> 4) % 24u : 0u;
            texels[i] = (overflow << 24) | colour;
        }
        return texels;
    }
    // An sRGB texture of the texels, point-filtered.
    txmTEXTURE* SrgbTexture(const char* name, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
    {
        txmTEXTURE* texture = Texture(name, width, height, texels);
        if (texture)
            texture->flags |= txmFLAG_SRGB;
        return texture;
    }
    // The bound target written encoded, as the frame's sRGB targets are.
    void SrgbWrites()
    {
        m_interface->SetSrgbTarget(true);
        m_interface->ApplySrgb();
    }
};

// Each quarter texel is the mean of its 4 x 4 scene texels, each decoded,
// tone-mapped and held before the mean (a mean tone-mapped once would come
// out brighter): within a level of the encoded mean.
TEST_F(ToneMappedMerge, EachQuarterTexelIsTheMeanOfItsTexelsToneMapped)
{
    constexpr uint32_t kW = 64, kH = 32;
    const std::vector<uint32_t> scene = Scene(kW, kH, 77u);
    txmTEXTURE* source = SrgbTexture("tone_quarter_scene", kW, kH, scene);
    MakeTarget(kW / 4, kH / 4, 0xFF000000u);
    m_interface->ResetCache();
    SrgbWrites();
    m_interface->SetTexture(source, 3, 7, -1);
    m_interface->SetPSConstants(28, kToneMapExposure, 1);
    KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
    r->pass = vidHDR_GLUE_FLARES;
    r->blackBloom = 1;
    r->quarterBox = 1;
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(),
                     ScreenQuad(0, 0, float(kW / 4), float(kH / 4))))
        << tvxtest::GlMessages();
    const tvxtest::IMAGE quarter = ReadBack();
    int32_t worst = 0, held = 0;
    for (int32_t y = 0; y < quarter.height; ++y)
        for (int32_t x = 0; x < quarter.width; ++x) {
            LINEAR_RGB mean = {0.0, 0.0, 0.0};
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i) {
                    const LINEAR_RGB c =
                        ToneMapped(scene[size_t(4 * y + j) * kW + size_t(4 * x + i)], kToneMapExposure);
                    mean = {mean.r + c.r / 16.0, mean.g + c.g / 16.0, mean.b + c.b / 16.0};
                    held += c.r == 1.0 || c.g == 1.0 || c.b == 1.0 ? 1 : 0;
                }
            worst = std::max(worst, WorstColourDifference(quarter.At(x, y), Encoded(mean)));
        }
    EXPECT_LE(worst, 1);
    // The scene reaches the hold: the comparison covers it.
    EXPECT_GT(held, int32_t(kW * kH / 20));
}

// The merge over scenes of every kind of texel: the circle 0 up to the
// focus's end (4), rising to the blend at the far distance (12), at least
// the full-screen blur times the blend, held to 0-1, a pixel without depth
// (0) counted at the far distance; with the vignette's blur and fade in one
// case, a blend past 1 in another. Within a level of the formulas (the
// blurred image's decode and the device's or the merge's encode are fits of
// the curve)
// where the scene texel has no overflow.
TEST_F(ToneMappedMerge, EachPixelMixesTheToneMappedSceneAndTheBlurredImageByItsCircle)
{
    const vidPASS_KIND& dof = *static_cast<const vidPASS_KIND*>(vidGetPassDof());
    const uint32_t w = kWidth, h = kHeight;
    const std::vector<uint32_t> scene = Scene(w, h, 4242u);
    std::vector<uint32_t> soft(size_t(w) * h);
    std::vector<float> depth(size_t(w) * h);
    uint32_t seed = 99u;
    for (size_t i = 0; i < soft.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        soft[i] = 0xFF000000u | (seed >> 8);
        // Depth across the pixels from 0.5 to 16.5, every ninth empty.
        depth[i] = (seed >> 4) % 9u == 0 ? 0.0f : 0.5f + 16.0f * float((seed >> 12) & 0xFFFu) / 4096.0f;
    }
    txmTEXTURE* frame = SrgbTexture("tone_merge_scene", w, h, scene);
    txmTEXTURE* blurred = SrgbTexture("tone_merge_blurred", w, h, soft);
    txmTEXTURE* depths = FloatTexture("tone_merge_depth", w, h, depth);
    struct CASE {
        const char* name;
        float blend, fullScreenBlur;
        bool vignette;
    };
    const CASE cases[] = {
        {"the blend alone", 0.8f, 0.0f, false},
        {"a full-screen blur and the vignette", 1.0f, 0.25f, true},
        {"a blend past 1", 1.6f, 0.5f, false},
    };
    const float vignette[4] = {0.8f, 0.6f, 0.6f, 1.0f};
    const double farDistance = 12.0, focusEnd = 4.0, gradient = 1.0 / (farDistance - focusEnd + 0.001);
    // Encoding its output itself (sRGB writes off, the scene read through a
    // decoding sampler) the merge gives the same pixels within the level.
    for (const bool encode : {false, true})
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encode ? ", encoding itself" : ""));
            KIND_RECORD<vidPASS_DOF_PARAMS> r(dof);
            r->pass = vidDOF_MERGE;
            r->dist_far = float(farDistance), r->dist_focus = 3.0f, r->range_focus = 1.0f;
            r->blendFactor = c.blend;
            r->fullscreenBlur = c.fullScreenBlur;
            r->applyVignetteFade = r->applyVignetteBlur = c.vignette ? 1 : 0;
            r->toneMapFrame = 1;
            r->decodeBlurred = 1;
            r->encodeOutput = encode ? 1 : 0;
            Target(0xFF000000u);
            SrgbWrites();
            m_interface->SetPSConstants(28, kToneMapExposure, 1);
            m_interface->SetPSConstants(42, vignette, 1);
            m_interface->SetTexture(depths, 3, 7, -1);
            m_interface->SetTexture(blurred, 4, 7 | vidSAMPLER_RAW, -1);
            m_interface->SetTexture(frame, 5, encode ? 7 | vidSAMPLER_DECODE : 7, -1);
            ASSERT_TRUE(Draw(dof, r.params, Object(), FullScreen())) << tvxtest::GlMessages();
            const tvxtest::IMAGE merged = ReadBack();
            int32_t worstPlain = 0, worstOverflowing = 0, between = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * w + x;
                    const double far = depth[i] > 0.0f ? double(depth[i]) : farDistance;
                    double circle =
                        std::max(std::clamp((far - focusEnd) * gradient, 0.0, 1.0), double(c.fullScreenBlur)) *
                        double(c.blend);
                    double fade = 1.0;
                    if (c.vignette) {
                        const double u = (double(x) + 0.5) / double(w) - 0.5, v = (double(y) + 0.5) / double(h) - 0.5;
                        const double radius = std::sqrt(u * u + v * v) * 1.41421356;
                        auto edge = [&](double size) {
                            const double t = std::clamp((radius - (1.0 - size * 0.5)) / (size * 0.5), 0.0, 1.0);
                            return t * t * (3.0 - 2.0 * t);
                        };
                        circle = std::max(circle, std::clamp(double(vignette[3]) * edge(vignette[2]), 0.0, 1.0));
                        fade = 1.0 - std::clamp(double(vignette[1]) * edge(vignette[0]), 0.0, 1.0);
                    }
                    circle = std::clamp(circle, 0.0, 1.0);
                    between += circle > 0.05 && circle < 0.95 ? 1 : 0;
                    const LINEAR_RGB sharp = ToneMapped(scene[i], kToneMapExposure);
                    const LINEAR_RGB blur = {SrgbToLinear(Channel(soft[i], 16)), SrgbToLinear(Channel(soft[i], 8)),
                                             SrgbToLinear(Channel(soft[i], 0))};
                    auto mix = [&](double a, double b) { return (a + (b - a) * circle) * fade; };
                    const LINEAR_RGB expected = {mix(sharp.r, blur.r), mix(sharp.g, blur.g), mix(sharp.b, blur.b)};
                    const int32_t d = WorstColourDifference(merged.At(int32_t(x), int32_t(y)), Encoded(expected));
                    int32_t& worst = scene[i] >> 24 ? worstOverflowing : worstPlain;
                    worst = std::max(worst, d);
                }
            EXPECT_LE(worstPlain, 1);
            // An overflowing texel's colour is its channels over their
            // luminance, scaled: the sampler's decode of a dark channel (the
            // device's own precision) weighs more there.
            EXPECT_LE(worstOverflowing, 4);
            // Part of the picture lies between sharp and blurred.
            EXPECT_GT(between, int32_t(w * h / 10));
        }
}

}   // namespace
