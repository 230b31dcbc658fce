#include "engine/video/txm_builtin.h"

#include <algorithm>
#include <cmath>

#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

constexpr int32_t kFormatArgb = 0;    // "ARGB8888"
constexpr int32_t kFormatXrgb = 22;   // "XRGB8888"

// Generated and kept: never loaded from a file, never purged.
constexpr uint32_t kGeneratedFlags = txmFLAG_GENERATED | txmFLAG_KEPT;
constexpr uint32_t kNoiseFlags = kGeneratedFlags | txmFLAG_NOISE;

// The one-texel constant colours, (alpha, red, green, blue).
struct CONSTANT_TEXTURE {
    const char* name;
    int which;
    pctCOLOR colour;
};
constexpr CONSTANT_TEXTURE kConstantTextures[] = {
    {txmBUILTIN_WHITE, txmBUILT_IN_WHITE, {255, 255, 255, 255}},
    {txmBUILTIN_BLACK, txmBUILT_IN_BLACK, {0, 0, 0, 0}},
    {txmBUILTIN_FLAT_DIR_LM, txmBUILT_IN_FLAT_DIR_LIGHTMAP, {0, 128, 128, 255}},
    {txmBUILTIN_WHITE_DIF_LM, txmBUILT_IN_WHITE_DIF_LIGHTMAP, {255, 255, 255, 255}},
};

// Angles of the ambient-occlusion directions, by [x][y].
constexpr double kSsaoAngles[2][2] = {{0.0, 1.0}, {0.5, 1.5}};

uint8_t ScaledDirection(double component) { return uint8_t(int32_t((component + 1.0) * 127.9)); }

// A one-level square picture of a 32-bit format whose texel (x, y) is
// texel(x, y), stored as the whole word.
pctPICTURE* MakeGeneratedPicture(int32_t side, pctCOLOR (*texel)(int32_t, int32_t), int32_t format)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, side, side);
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

pctPICTURE* txmMakeSsaoNoisePicture()
{
    return MakeGeneratedPicture(txmSSAO_NOISE_SIDE, txmSsaoNoiseTexel, kFormatXrgb);
}

pctPICTURE* txmMakeFogNoisePicture() { return MakeGeneratedPicture(txmFOG_NOISE_SIDE, txmFogNoiseTexel, kFormatXrgb); }

// The textures in the order of the references' table: each is found or
// made, assigned to its reference, then created (on a texture made before
// that only checks its size and format) and filled. The first texture that
// cannot be had, created or filled ends the walk; those before it stay
// assigned.
int txmMANAGER::CreateBuiltInTextures()
{
    txmTEXTURE* gamma = GetTexture(txmBUILTIN_GAMMA_LOOKUP, kGeneratedFlags, true);
    if (!gamma)
        return 0;
    gamma->SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_CLAMP);
    SetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP, gamma);
    if (!gamma->Create(txmGAMMA_LOOKUP_WIDTH, 1, 1, kFormatArgb, 1, 1) || !gamma->Fill({255, 255, 255, 255}))
        return 0;

    for (const CONSTANT_TEXTURE& constant : kConstantTextures) {
        txmTEXTURE* texture = GetTexture(constant.name, kGeneratedFlags, true);
        if (!texture)
            return 0;
        SetBuiltIn(constant.which, texture);
        if (!texture->Create(1, 1, 1, kFormatArgb, 1, 1) || !texture->Fill(constant.colour))
            return 0;
    }

    // The two file textures load on demand like any other.
    txmTEXTURE* flatNormalMap = GetTexture(txmBUILTIN_FLAT_NM, 0);
    if (!flatNormalMap)
        return 0;
    SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, flatNormalMap);
    txmTEXTURE* areaMap = GetTexture(txmBUILTIN_MLAA_AREA_MAP, txmFLAG_KEPT);
    if (!areaMap)
        return 0;
    SetBuiltIn(txmBUILT_IN_MLAA_AREA_MAP, areaMap);

    // The Z lookup counts only when it cannot be had: a texture that does
    // not create takes no texels and stays unloaded. Its texels go up as one
    // picture (a texel at a time would lock the device 65,536 times).
    txmTEXTURE* zLookup = GetTexture(txmBUILTIN_NM_Z_LOOKUP, kGeneratedFlags, true);
    if (!zLookup)
        return 0;
    zLookup->SetAddressModes(txmADDRESS_MIRROR, txmADDRESS_MIRROR);
    SetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP, zLookup);
    if (zLookup->Create(txmNM_Z_LOOKUP_SIDE, txmNM_Z_LOOKUP_SIDE, 1, kFormatArgb, 1, 1)) {
        pctPICTURE* picture = MakeGeneratedPicture(txmNM_Z_LOOKUP_SIDE, txmNmZLookupTexel, kFormatArgb);
        if (picture)
            zLookup->Upload(picture, false);
        pctPICTURE::Delete(picture);
    }

    const struct {
        const char* name;
        int which;
        int32_t side;
        pctPICTURE* (*make)();
    } noises[] = {
        {txmBUILTIN_SSAO_NOISE, txmBUILT_IN_SSAO_NOISE, txmSSAO_NOISE_SIDE, txmMakeSsaoNoisePicture},
        {txmBUILTIN_FOG_NOISE, txmBUILT_IN_FOG_NOISE, txmFOG_NOISE_SIDE, txmMakeFogNoisePicture},
    };
    for (const auto& noise : noises) {
        txmTEXTURE* texture = GetTexture(noise.name, kNoiseFlags, true);
        if (!texture)
            return 0;
        SetBuiltIn(noise.which, texture);
        if (!texture->Create(noise.side, noise.side, 1, kFormatXrgb, 1, 1))
            return 0;
        pctPICTURE* picture = noise.make();
        const bool uploaded = picture && texture->Upload(picture, false);
        pctPICTURE::Delete(picture);
        if (!uploaded)
            return 0;
    }
    return 1;
}
