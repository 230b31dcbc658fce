// vidPASS_GLT: the shader constants and texture binds of a draw, in two
// halves: the instance half (what depends on the drawn object) and the
// material half (what depends only on the record and the key).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Sampling flags of the binds: 1 anisotropy off, 2 point mip filter, 4
// point minification and magnification.
constexpr uint32_t kGltNoAnisoPointMip = 3;
constexpr uint32_t kGltPointFilters = 4;
// The word of a bind that keeps the texture's own setting.
constexpr int32_t kGltOwnWord = -1;

constexpr float kGltUnitRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr float kGltZeroRow[4] = {0, 0, 0, 0};
// The ambient colour of an object without light data.
constexpr float kGltNoLightAmbient[4] = {0.6f, 0.6f, 0.6f, 0.0f};
constexpr float kGltParallaxScale = 0.053333331f;
constexpr float kGltDegreesToRadians = 0.017453292f;
constexpr float kGltMinFresnelPower = 0.1f;
// A channel selector that reads as one.
constexpr uint32_t kGltSelectorOne = 5;

// What the instance half reads of the drawn object's data; the defaults are
// an object without object data.
struct GLT_OBJECT_DATA {
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t mpColour = 0;
    float params[4] = {};
    float opacity = 1.0f;
    uint32_t alphaRefIncrement = 0;
    const m3dLIGHT_DATA* light = nullptr;

    explicit GLT_OBJECT_DATA(const m3dOBJECT* instance)
    {
        const m3dOBJ_GEOM* geom = instance ? instance->geom : nullptr;
        if (!geom)
            return;
        colour = geom->constantColor;
        mpColour = geom->mpColor;
        std::copy(geom->objectParams, geom->objectParams + 4, params);
        opacity = geom->opacity;
        alphaRefIncrement = geom->alphaRefIncrement;
        light = geom->lightData;
    }
};

const vidPASS_GLT_PARAMS& ConstRecord(const void* record) { return *static_cast<const vidPASS_GLT_PARAMS*>(record); }

// The larger of a texture's width and height; 0 for none.
int32_t GltSizeOf(const txmTEXTURE* texture)
{
    return texture ? std::max(texture->GetWidth(), texture->GetHeight()) : 0;
}

// A description value of a texture; a null texture reads as one without a
// description.
const TEXTURE_DESC& GltDescOf(const txmTEXTURE* texture)
{
    static const TEXTURE_DESC kNone = TEXTURE_DESC::Fallback();
    return texture ? texture->desc : kNone;
}

// a / b, 0 when b is 0 (a texture density of 0 tiles nothing).
float GltRatio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// An ARGB word as {red, green, blue, alpha} / 255.
void GltUnpackColour(uint32_t word, float out[4])
{
    out[0] = float((word >> 16) & 0xFF) / 255.0f;
    out[1] = float((word >> 8) & 0xFF) / 255.0f;
    out[2] = float(word & 0xFF) / 255.0f;
    out[3] = float(word >> 24) / 255.0f;
}

txmTEXTURE* GltBuiltIn(int which)
{
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(which) : nullptr;
}

txmTEXTURE* GltOrBuiltIn(txmTEXTURE* texture, int which) { return texture ? texture : GltBuiltIn(which); }

void GltBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags,
             int32_t word = kGltOwnWord)
{
    txmBindTexture(texture, driver, sampler, flags, word, true);
}

// The inputs of a detail row's first three terms, compared bit for bit.
struct GLT_DETAIL_INPUTS {
    float scale = 0.0f;
    float densityU = 0.0f;
    float densityV = 0.0f;
    float density = 0.0f;
    int32_t detailSize = 0;
    int32_t diffuseSize = 0;
};

// The first three terms of a detail row from their inputs.
void GltDetailTerms(const GLT_DETAIL_INPUTS& in, float out[3])
{
    out[0] = GltRatio(in.scale, in.densityU) * in.density;
    out[1] = GltRatio(in.scale, in.densityV) * in.density;
    const float tiling = std::max(out[0], out[1]);
    out[2] = tiling > 0.0f && in.detailSize > 0 && in.diffuseSize > 0
                 ? std::log2(tiling * float(in.detailSize) / float(in.diffuseSize))
                 : 0.0f;
}

// The detail rows (0 the detail normal map's, 1 the detail diffuse's): the
// tiling of the detail texture against the base set, its mip bias against
// the diffuse texture and the strength. The bias is 0 when a factor of it
// is 0 (a null texture has size 0). An object's rows take the same inputs
// draw after draw, so each row's last inputs and terms are kept for the
// thread: the divisions and the logarithm are the dearest part of the
// instance half.
void GltDetailRow(int32_t row, const vidPASS_OBJ& object, float density, float strength, const txmTEXTURE* detail,
                  const txmTEXTURE* diffuse, float out[4])
{
    struct LAST {
        GLT_DETAIL_INPUTS in;
        float terms[3] = {};
    };
    static thread_local LAST last[2];
    GLT_DETAIL_INPUTS in;
    in.scale = object.scale;
    in.densityU = object.mtl.base.texDensityU;
    in.densityV = object.mtl.base.texDensityV;
    in.density = density != 0.0f ? density : GltDescOf(detail).detailDensity;
    in.detailSize = GltSizeOf(detail);
    in.diffuseSize = GltSizeOf(diffuse);
    LAST& kept = last[row];
    if (std::memcmp(&in, &kept.in, sizeof in) != 0) {
        kept.in = in;
        GltDetailTerms(in, kept.terms);
    }
    out[0] = kept.terms[0];
    out[1] = kept.terms[1];
    out[2] = kept.terms[2];
    out[3] = strength;
}

// Whether the current video mode's request flags have the switched bit.
bool GltModeSwitched()
{
    const vidDRIVER* driver = vidGetDriver();
    const vidMODE_INFO* mode = driver ? driver->GetCurrentModeInfo() : nullptr;
    return mode && (mode->requestFlags & vidREQUEST_SWITCHED);
}

// The row of a channel selector: 0-3 a unit row, 4-7 the zero row.
const float* GltChannelRow(uint32_t selector) { return selector < 4 ? kGltUnitRows[selector] : kGltZeroRow; }

// The reflection cube the material half binds.
txmTEXTURE* GltReflectionCube(const vidPASS_GLT_PARAMS& p)
{
    txmTEXTURE* automatic = p.tex[vidGLT_TEX_REF_CUBE_AUTO].Get();
    if (p.reflection.source == vidGLT_REFLECTION_AUTOMATIC && automatic)
        return automatic;
    return p.tex[vidGLT_TEX_REF_CUBE].Get();
}

}   // namespace

void vidPASS_GLT::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                               const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                               const void* record) const
{
    SetInstanceConstants(driver, instance, key, block, object, features, record);
    SetMaterialConstants(driver, key, block.block, features, record);
}

void vidPASS_GLT::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                       const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                       const void* record) const
{
    if (!record)
        return;
    const vidPASS_GLT_PARAMS& p = ConstRecord(record);
    const GLT_OBJECT_DATA data(instance);
    txmTEXTURE* base = object.mtl.base.tex.Get();
    txmTEXTURE* diffuse = p.tex[vidGLT_TEX_DIFF_OVERRIDE] ? p.tex[vidGLT_TEX_DIFF_OVERRIDE].Get() : base;
    const bool baseAlphaKill = vidPassHasUsage(base, txmUSAGE_ALPHA_KILL);
    const vidINTERFACE_SETTINGS* settings = driver.GetSettings();
    static const vidINTERFACE_SETTINGS kNoSettings;
    const vidINTERFACE_SETTINGS& shared = settings ? *settings : kNoSettings;

    // 1. The light buffer's first two rows.
    driver.SetPSConstants(70, &shared.lightBufferRows[0][0], 2);

    // 2. The tint with the object colour and the opacity.
    float tint[4];
    tint[0] = p.tint[0] * float((data.colour >> 16) & 0xFF) / 255.0f;
    tint[1] = p.tint[1] * float((data.colour >> 8) & 0xFF) / 255.0f;
    tint[2] = p.tint[2] * float(data.colour & 0xFF) / 255.0f;
    tint[3] = p.tint[3];
    if (p.blendMode == vidGLT_BLEND_ADD) {
        for (int32_t i = 0; i < 3; ++i)
            tint[i] *= data.opacity;
    } else if (p.blendMode == vidGLT_BLEND_BLEND || p.blendMode == vidGLT_BLEND_ZERO_ALPHA) {
        float opacity = data.opacity;
        // An alpha-killed base texture's reference scales the opacity (a
        // reference of 0 leaves it as it is).
        if (baseAlphaKill && base->desc.alphaKillRef > 0)
            opacity /= float(vidPassAlphaKillReference(*base)) / 255.0f;
        tint[3] = p.tint[3] * opacity;
    }
    driver.SetPSConstants(37, tint, 1);

    // 3. The overrides' object alpha and opacity.
    if (p.tex[vidGLT_TEX_LAYER_OVERRIDE] || p.tex[vidGLT_TEX_DIRT0_OVERRIDE]) {
        const float row[4] = {float(data.colour >> 24) / 255.0f, data.opacity, 0.0f, 0.0f};
        driver.SetPSConstants(68, row, 1);
    }

    // 4. The object parameters.
    driver.SetPSConstants(69, data.params, 1);

    // 5. The light data, or the defaults of an object without it.
    driver.SetPSConstants(42, data.light ? data.light->ambientColour : kGltNoLightAmbient, 1);
    static const m3dLIGHT_DATA kNoLight;
    const float* ambient = &(data.light ? *data.light : kNoLight).ambient[0][0];
    driver.SetVSConstants(20, ambient, 7);
    driver.SetPSConstants(47, ambient, 7);

    // 6, 7. Detail tiling.
    if (key.Test(vidGLT_DETAIL_NM)) {
        float row[4];
        GltDetailRow(0, object, p.detail.density, p.detail.scale, p.tex[vidGLT_TEX_DET].Get(), diffuse, row);
        driver.SetPSConstants(46, row, 1);
    }
    if (key.Test(vidGLT_LAYER0_DIF_DETAIL)) {
        float row[4];
        GltDetailRow(1, object, p.detailDiffuse.density, p.detailDiffuse.scale, p.tex[vidGLT_TEX_DETAIL_DIFFUSE].Get(),
                     diffuse, row);
        driver.SetPSConstants(67, row, 1);
    }

    // 8. The light buffer's rows again (the interface sends only changes).
    driver.SetPSConstants(70, &shared.lightBufferRows[0][0], 2);

    // 9. Lightmap and emissive intensities.
    const float lightmap[4] = {object.mtl.lm.maxIntensity, p.emissive.intensity, 0.0f, 0.0f};
    driver.SetPSConstants(57, lightmap, 1);

    // 10, 11. Parallax, layer tiling, anisotropic roughness.
    const bool parallax = key.Test(vidGLT_PARALLAX_BASIC) || key.Test(vidGLT_PARALLAX_SHADOW);
    const bool aniso = key.Test(vidGLT_SPECULAR_ANISO_DEF);
    if (parallax) {
        const float row[4] = {p.parallax.scale * kGltParallaxScale, p.parallax.scale * kGltParallaxScale,
                              float(GltSizeOf(diffuse)), 0.0f};
        driver.SetPSConstants(54, row, 1);
    }
    if (parallax || aniso) {
        float rows[2][4] = {};
        float* pairs = &rows[0][2];   // c55.zw, c56.xy, c56.zw
        if (parallax) {
            for (int32_t i = 0; i < 3; ++i) {
                const vidPASS_OBJ_LAYER& layer = object.mtl.layer[i];
                if (!layer.texDiff)
                    continue;
                pairs[2 * i] = GltRatio(layer.texDensityU, object.mtl.base.texDensityU);
                pairs[2 * i + 1] = GltRatio(layer.texDensityV, object.mtl.base.texDensityV);
            }
        }
        if (aniso) {
            rows[0][0] = p.specular.anisoRoughnessX;
            rows[0][1] = p.specular.anisoRoughnessY;
        }
        driver.SetPSConstants(55, &rows[0][0], 2);
    }

    // 12. The multiplayer colour.
    if (key.Test(vidGLT_MASK_MP)) {
        float row[4];
        GltUnpackColour(data.mpColour, row);
        driver.SetPSConstants(43, row, 1);
    }

    // 13. The texture-coordinate set of each layer; a selector outside 0-3
    // leaves its register as it is.
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t set = object.mtl.layer[i].streams.tex0;
        if (set >= 0 && set < 4)
            driver.SetVSConstants(27 + uint32_t(i), kGltUnitRows[set], 1);
    }

    // 14. The fake light, weighted by the block's value.
    if (key.Test(vidGLT_ADD_FAKE_LIGHT)) {
        const float f = std::clamp((block.value - 3.0f) / 12.0f, 0.0f, 1.0f);
        const float row[4] = {0.0f, 1.0f, 0.0f, GltModeSwitched() ? 0.0f : p.fakeLight.intensity * f * 0.5f};
        driver.SetPSConstants(63, row, 1);
    }

    // 15. The layer's tint.
    if (key.Test(vidGLT_LAYER_DIFF)) {
        float row[4];
        GltUnpackColour(object.mtl.layer[1].tint, row);
        driver.SetPSConstants(64, row, 1);
    }

    // 16. Textures.
    const uint32_t lodFlags = key.Test(vidGLT_SDR_LOD) ? kGltNoAnisoPointMip : 0;
    GltBind(driver, GltOrBuiltIn(diffuse, txmBUILT_IN_WHITE), 3, lodFlags);
    if (key.Test(vidGLT_LM_SOURCE_TEX))
        GltBind(driver, object.mtl.lm.texDif.Get(), 7, kGltNoAnisoPointMip);
    if (key.Test(vidGLT_DIRT0_DIFF) || key.Test(vidGLT_DIRT0_OVERRIDE)) {
        txmTEXTURE* dirt = p.tex[vidGLT_TEX_DIRT0_OVERRIDE] ? p.tex[vidGLT_TEX_DIRT0_OVERRIDE].Get()
                                                            : object.mtl.layer[0].texDiff.Get();
        GltBind(driver, GltOrBuiltIn(dirt, txmBUILT_IN_WHITE), 11, kGltNoAnisoPointMip);
    }
    if (key.Test(vidGLT_DIRT1_DIFF))
        GltBind(driver, GltOrBuiltIn(object.mtl.layer[2].texDiff.Get(), txmBUILT_IN_WHITE), 12, kGltNoAnisoPointMip);
    if (key.Test(vidGLT_MASK_MP)) {
        txmTEXTURE* mask = data.mpColour ? p.tex[vidGLT_TEX_MP_MASK].Get() : GltBuiltIn(txmBUILT_IN_BLACK);
        GltBind(driver, mask, 7, kGltNoAnisoPointMip);
    }
    const bool layerDiff = key.Test(vidGLT_LAYER_DIFF);
    if (layerDiff && key.Test(vidGLT_LAYER_SPEC))
        GltBind(driver, GltOrBuiltIn(object.mtl.layer[1].texSpec.Get(), txmBUILT_IN_WHITE), 10, kGltNoAnisoPointMip);
    if (layerDiff || key.Test(vidGLT_LAYER_OVERRIDE)) {
        txmTEXTURE* layer = p.tex[vidGLT_TEX_LAYER_OVERRIDE] ? p.tex[vidGLT_TEX_LAYER_OVERRIDE].Get()
                                                             : object.mtl.layer[1].texDiff.Get();
        GltBind(driver, GltOrBuiltIn(layer, txmBUILT_IN_WHITE), 8, 0);
        if (key.Test(vidGLT_LAYER_NM))
            GltBind(driver, GltOrBuiltIn(object.mtl.layer[1].texNM.Get(), txmBUILT_IN_FLAT_NORMAL_MAP), 9, 0);
    }
    GltBind(driver, shared.lightBufferCol, 0, kGltPointFilters);
    if (shared.lightBufferDir) {
        // The first sampler the variant leaves free.
        int32_t sampler = -1;
        if (!key.Test(vidGLT_MASK_HEIGHT) && !key.Test(vidGLT_MASK_DETAIL))
            sampler = 13;
        else if (!key.Test(vidGLT_REFLECTION_PIXEL))
            sampler = 15;
        else if (!key.Test(vidGLT_MASK_BR_AMB_REF_FRE))
            sampler = 14;
        else if (!key.Test(vidGLT_LM_SOURCE_TEX))
            sampler = 7;
        else if (!key.Test(vidGLT_LAYER_SPEC))
            sampler = 10;
        else if (key.Test(vidGLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA))
            sampler = 5;
        if (sampler >= 0)
            GltBind(driver, shared.lightBufferDir, uint32_t(sampler), kGltPointFilters);
    }

    // 17. The alpha reference.
    uint32_t reference = data.alphaRefIncrement;
    if (baseAlphaKill && p.blendMode == vidGLT_BLEND_NONE)
        reference += vidPassAlphaKillReference(*base);
    driver.SetAlphaReference(std::min(reference, 255u));
}

void vidPASS_GLT::SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t,
                                       vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_GLT_PARAMS& p = ConstRecord(record);
    const bool aniso = key.Test(vidGLT_SPECULAR_ANISO_DEF);
    const bool reflection = key.Test(vidGLT_REFLECTION_PIXEL);
    txmTEXTURE* cube = GltReflectionCube(p);

    // 1. Anisotropy direction and reflection.
    if (aniso || reflection) {
        float row[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        if (aniso) {
            const float angle = p.specular.anisoAngle * kGltDegreesToRadians;
            row[0] = std::cos(angle);
            row[1] = std::sin(angle);
        }
        if (reflection) {
            row[2] = GltDescOf(cube).hdrScale;
            row[3] = p.reflection.intensity;
        }
        driver.SetPSConstants(41, row, 1);
    }

    // 2. Fresnel.
    if (key.Test(vidGLT_FRESNEL_DEF)) {
        driver.SetPSConstants(66, p.fresnel.tint, 1);
        const float row[4] = {p.fresnel.intensity, std::max(p.fresnel.power, kGltMinFresnelPower), p.fresnel.bias,
                              0.0f};
        driver.SetPSConstants(40, row, 1);
    }

    // 3-5. Material terms, the specular fit and the specular colour.
    const float material[4] = {p.diffuse.minnCoeff, float(p.specular.power), p.diffuse.intensity, p.nmScale};
    driver.SetPSConstants(44, material, 1);
    const vidSPECULAR_FIT_ROW& fit = SpecularFitRow(p.specular.power);
    const float fitRow[4] = {fit.slope, fit.offset, 0.0f, 0.0f};
    driver.SetPSConstants(65, fitRow, 1);
    const float specular[4] = {p.specular.tint[0] * p.specular.intensity, p.specular.tint[1] * p.specular.intensity,
                               p.specular.tint[2] * p.specular.intensity, p.ambient.intensity};
    driver.SetPSConstants(45, specular, 1);

    // 6. Textures.
    const uint32_t flags = key.Test(vidGLT_SDR_LOD) ? kGltNoAnisoPointMip : 0;
    if (key.Test(vidGLT_SPECULAR_PHONG_DEF) || aniso)
        GltBind(driver, GltOrBuiltIn(p.tex[vidGLT_TEX_SPEC].Get(), txmBUILT_IN_WHITE), 5, flags);
    GltBind(driver, GltOrBuiltIn(p.tex[vidGLT_TEX_NM].Get(), txmBUILT_IN_FLAT_NORMAL_MAP), 4, flags);
    if (key.Test(vidGLT_DETAIL_NM))
        GltBind(driver, p.tex[vidGLT_TEX_DET].Get(), 6, flags);
    if (key.Test(vidGLT_LAYER0_DIF_DETAIL))
        GltBind(driver, p.tex[vidGLT_TEX_DETAIL_DIFFUSE].Get(), 8, flags);
    if (key.Test(vidGLT_MASK_HEIGHT) || key.Test(vidGLT_MASK_DETAIL))
        GltBind(driver, p.tex[vidGLT_TEX_HEIGHT_DET_MASK].Get(), 13, flags);
    if (reflection)
        GltBind(driver, cube, 15, flags);
    if (key.Test(vidGLT_MASK_BR_AMB_REF_FRE)) {
        txmTEXTURE* mask = p.tex[vidGLT_TEX_BRIGHT_REF_MASK].Get();
        const uint32_t word = mask ? mask->channelLayout : txmCHANNEL_LAYOUT_PLAIN;
        // The mask channels: a row per selector (bits 9-11, 6-8, 3-5, 0-2)
        // and which of them read as one.
        float rows[5][4] = {};
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t selector = (word >> (9 - 3 * i)) & 7;
            std::copy(GltChannelRow(selector), GltChannelRow(selector) + 4, rows[i]);
            rows[4][i] = selector == kGltSelectorOne ? 1.0f : 0.0f;
        }
        driver.SetPSConstants(58, &rows[0][0], 5);
        // The reflection channel forced to one: bits 3-5 become 5.
        const uint32_t bound =
            p.reflection.overrideReflectionMaskWithWhite ? (word & ~0x38u) | (kGltSelectorOne << 3) : word;
        GltBind(driver, mask, 14, flags, int32_t(bound));
    }
}
