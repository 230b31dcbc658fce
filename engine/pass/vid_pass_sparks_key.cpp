// vidPASS_SPARKS: the define table, the shader key, the render state, the
// vertex streams, the render flags and the constants of a sprite batch.
#include <algorithm>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

constexpr vidPASS_OWN_DEFINE kSparksDefines[] = {
    {vidSPARKS_DEF_ALPHA_BLEND, "SPARKS_ALPHA_BLEND", vidDEFINE_PIXEL},
    {vidSPARKS_DEF_BLEND_ADD_NO_ALPHA, "SPARKS_BLEND_ADD_NO_ALPHA", vidDEFINE_PIXEL},
    {vidSPARKS_DEF_PARTICLE_BUF, "SPARKS_PARTICLE_BUF", vidDEFINE_PIXEL},
    {vidSPARKS_DEF_BILLBOARDS, "SPARKS_BILLBOARDS", vidDEFINE_VERTEX},
    {vidSPARKS_DEF_VIEWSPACE_ROTATION, "SPARKS_VIEWSPACE_ROTATION", vidDEFINE_VERTEX},
};

// The sprite streams: position, four-component position, instanced
// position (bits 0, 1, 4); texture sets 0-3 as 2D and 4D, set 2 as 4D
// bytes, sets 0-2 instanced (bits 36-39, 46-49, 53, 56-58).
constexpr uint32_t kSparksFirstWord = 0x00000013u;
constexpr uint32_t kSparksSecondWord = 0x0723C0F0u;

// Blend codes: 3 alpha blend, 5 additive; alpha blend codes 0 destination
// alpha kept, 5 added.
constexpr uint8_t kSparksBlendAlpha = 3;
constexpr uint8_t kSparksBlendAdditive = 5;
constexpr uint8_t kSparksAlphaKept = 0;
constexpr uint8_t kSparksAlphaAdded = 5;

// The texture's sampling flags: anisotropy off, point mip filter.
constexpr uint32_t kSparksNoAnisoPointMip = 3;
// The adaptive factor of a "blend" record: the luminance at this weight
// (the luminance 0.3 gives 1).
constexpr float kSparksLuminanceWeight = 3.3333333f;
// The HDR stage's bloom scale is taken at this weight.
constexpr float kSparksExplicitBloomWeight = 1.25f;

const vidPASS_ABI_CONSTANT kSparksConstants[] = {
    {vidDEFINE_VERTEX, 19, 3, "sprites"},
    {vidDEFINE_VERTEX, int32_t(vidSPARKS_TRAIL_REGISTER), vidSPARKS_MAX_TRAIL_CONSTANTS, "trails"},
    {vidDEFINE_PIXEL, 40, 1, "emissive"},
};
const vidPASS_ABI_SAMPLER kSparksSamplers[] = {{3, "tex"}};
const vidPASS_ABI kSparksAbi = {kSparksConstants, int32_t(sizeof kSparksConstants / sizeof kSparksConstants[0]),
                                kSparksSamplers, 1};

const vidPASS_SPARKS_PARAMS& SparksKey(const void* record)
{
    return *static_cast<const vidPASS_SPARKS_PARAMS*>(record);
}

// The adapted luminance of the camera the render driver draws.
float SparksCameraLuminance()
{
    const vidREND_DRIVER* render = vidGetRendDriver();
    return gsrGetCameraLuminance(render ? render->currentCamera : 0);
}

}   // namespace

vidPASS_SPARKS::vidPASS_SPARKS() : vidPASS_KIND(vidPASS_INDEX_SPARKS, kSparksAbi)
{
    RegisterOwnDefines(kSparksDefines);
}

vidPASS* vidGetPassSparks()
{
    static vidPASS_SPARKS pass;
    return &pass;
}

void vidPASS_SPARKS::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    flags = vidRENDER_FLAG_MAIN;
}

void vidPASS_SPARKS::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                   const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_SPARKS::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                   const vidPASS_PLATFORM&, const void*) const
{
    streams.words[0] = kSparksFirstWord;
    streams.words[1] = kSparksSecondWord;
}

void vidPASS_SPARKS::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                    const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                    const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform, const void* record,
                                    uint8_t renderFlags) const
{
    if (!record)
        return;
    const vidPASS_SPARKS_PARAMS& p = SparksKey(record);
    GetStreamMask(streams, block, object, platform, record);

    // A "blend" record blends only over a texture that allows it; the
    // particle buffer changes no blend.
    const txmTEXTURE* tex = p.tex.Get();
    const bool blend = p.blendMode == vidSPARKS_BLEND_BLEND;
    const bool add = p.blendMode == vidSPARKS_BLEND_ADD;
    if (blend) {
        if (vidPassHasUsage(tex, txmUSAGE_TRANSLUCENT))
            state.blend = kSparksBlendAlpha;
        state.alphaBlend = kSparksAlphaKept;
    } else if (add) {
        state.blend = kSparksBlendAdditive;
        state.alphaBlend = kSparksAlphaAdded;
    }
    state.gammaWrite = add && !p.particle ? 0 : 1;
    state.zWrite = 0;
    if (vidPassHasUsage(tex, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*tex);
    }
    state.cull = p.noCull ? 0 : 2;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    ApplyAlphaKillRule(key, state);
    if (blend)
        key.Set(vidSPARKS_DEF_ALPHA_BLEND);
    if (add)
        key.Set(vidSPARKS_DEF_BLEND_ADD_NO_ALPHA);
    if (p.particle)
        key.Set(vidSPARKS_DEF_PARTICLE_BUF);
    if (p.useBillboards)
        key.Set(vidSPARKS_DEF_BILLBOARDS);
    if (p.rotationSpeed != 0.0f)
        key.Set(vidSPARKS_DEF_VIEWSPACE_ROTATION);
}

void vidPASS_SPARKS::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                  const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const void* record) const
{
    if (!record)
        return;
    const vidPASS_SPARKS_PARAMS& p = SparksKey(record);
    const float sprites[4] = {float(p.nVertPerInstance), 0.0f, 0.0f, 0.0f};
    driver.SetVSConstants(19, sprites, 1);

    if (block.block == vidBLOCK_MAIN) {
        const bool blend = p.blendMode == vidSPARKS_BLEND_BLEND;
        const float shape[4] = {p.animParam, p.rotationSpeed, 1.0f / float(p.numShapeSprites), 0.0f};
        const float mode[4] = {p.blendMode == vidSPARKS_BLEND_ADD ? 1.0f : 0.0f, blend ? 1.0f : 0.0f, 0.0f, 0.0f};
        driver.SetVSConstants(20, shape, 1);
        driver.SetVSConstants(21, mode, 1);
        float intensity = p.emissive.intensity;
        if (blend)
            intensity *= vidSfxLimitIntensityFactor(SparksCameraLuminance() * kSparksLuminanceWeight);
        float bloom = p.emissive.bloomIntensity;
        if (p.emissive.explicitBloom)
            bloom = gsrGetHdrState().bloomScale * p.emissive.bloomIntensity * kSparksExplicitBloomWeight;
        const float emissive[4] = {intensity, bloom, p.softZNearRange, 0.0f};
        driver.SetPSConstants(40, emissive, 1);
        txmTEXTURE* tex = p.tex.Get();
        if (!tex) {
            const txmMANAGER* manager = txmGetManager();
            tex = manager ? manager->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr;
        }
        txmBindTexture(tex, driver, 3, kSparksNoAnisoPointMip, -1, true);
    }

    // The caller's table, from vertex c40 up to the last register: a count
    // read from a section without a table loads nothing, and a larger
    // count loads what fits rather than a range the interface refuses.
    if (!p.trailConstants || p.numTrailsConstants <= 0)
        return;
    const uint32_t count = uint32_t(std::min(p.numTrailsConstants, vidSPARKS_MAX_TRAIL_CONSTANTS));
    const float* const tables[1] = {p.trailConstants};
    driver.SetVSConstantRanges(vidSPARKS_TRAIL_REGISTER, 1, tables, &count);
}

void vidPASS_SPARKS::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                          const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                          const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                          const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_SPARKS::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                          const void*) const
{
}
