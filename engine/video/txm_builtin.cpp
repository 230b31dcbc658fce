#include "engine/video/txm_builtin.h"

#include <algorithm>
#include <cmath>

#include "engine/obj/pct_header.h"
#include "engine/obj/pct_picture.h"

namespace {

constexpr int32_t kFormatXrgb = 22;   // "XRGB8888"

// Angles of the ambient-occlusion directions, by [x][y].
constexpr double kSsaoAngles[2][2] = {{0.0, 1.0}, {0.5, 1.5}};

uint8_t ScaledDirection(double component) { return uint8_t(int32_t((component + 1.0) * 127.9)); }

// A one-level XRGB picture whose texel (x, y) is texel(x, y), stored as the
// whole word.
pctPICTURE* MakeNoisePicture(int32_t side, pctCOLOR (*texel)(int32_t, int32_t))
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(kFormatXrgb, side, side);
    if (!picture)
        return nullptr;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const pctCOLOR c = texel(x, y);
            const uint32_t word = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            pctStorePixelBytes(4, pctPICTURE::PixelAddress(picture, x, y), word);
        }
    return picture;
}

}   // namespace

pctCOLOR txmNmZLookupTexel(int32_t x, int32_t y)
{
    const float u = float(x) * 0.003921569f;
    const float v = float(y) * 0.003921569f;
    const float z = std::sqrt(std::max(0.0f, 1.0f - (u * u + v * v)));
    const auto t = uint8_t(int32_t(z * 255.0f));
    return {255, t, t, t};
}

pctCOLOR txmSsaoNoiseTexel(int32_t x, int32_t y)
{
    const double angle = kSsaoAngles[x & 1][y & 1];
    return {0, ScaledDirection(std::cos(angle)), ScaledDirection(std::sin(angle)), 0};
}

pctCOLOR txmFogNoiseTexel(int32_t x, int32_t y)
{
    int32_t a = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t w = 1;
    for (int32_t m = 2; m >= 1; m >>= 1, w *= 4) {
        const bool bx = (x & m) != 0;
        const bool by = (y & m) != 0;
        if (bx && by) {
            r += w;
            a += 3 * w;
            g += 2 * w;
        } else if (bx) {
            r += 3 * w;
            b += 2 * w;
            a += w;
        } else if (by) {
            g += w;
            b += 3 * w;
            r += 2 * w;
        } else {
            g += 3 * w;
            b += w;
            a += 2 * w;
        }
    }
    return {uint8_t(a * 255 / 15), uint8_t(r * 255 / 15), uint8_t(g * 255 / 15), uint8_t(b * 255 / 15)};
}

pctPICTURE* txmMakeSsaoNoisePicture() { return MakeNoisePicture(txmSSAO_NOISE_SIDE, txmSsaoNoiseTexel); }

pctPICTURE* txmMakeFogNoisePicture() { return MakeNoisePicture(txmFOG_NOISE_SIDE, txmFogNoiseTexel); }
