// vidPASS_TRAIL: the define table, the shader key, the render state, the
// vertex streams, the render flags and the constants of a trail batch.
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

constexpr int32_t kTrailBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kTrailPixel = vidDEFINE_PIXEL;
constexpr int32_t kTrailVertex = vidDEFINE_VERTEX;

// The three shader defines and the three geometry defines have to keep consecutive numbers in the
// order of their enums, because BuildShaderKey adds the record's value to the first of each group.
constexpr vidPASS_OWN_DEFINE kTrailDefines[] = {
    {vidTRAIL_DEF_BASE_SHADER, "TRAIL_BASE_SHADER", kTrailPixel},
    {vidTRAIL_DEF_SFX_SHADER, "TRAIL_SFX_SHADER", kTrailBoth},
    {vidTRAIL_DEF_DISTORT_SHADER, "TRAIL_DISTORT_SHADER", kTrailPixel},
    {vidTRAIL_DEF_FLAT, "TRAIL_FLAT", kTrailVertex},
    {vidTRAIL_DEF_VOLUMETRIC, "TRAIL_VOLUMETRIC", kTrailVertex},
    {vidTRAIL_DEF_BILLBOARDS, "TRAIL_BILLBOARDS", kTrailVertex},
    {vidTRAIL_DEF_ALPHA_BLEND, "TRAIL_ALPHA_BLEND", kTrailPixel},
    {vidTRAIL_DEF_BLEND_ADD_NO_ALPHA, "TRAIL_BLEND_ADD_NO_ALPHA", kTrailPixel},
    {vidTRAIL_DEF_PARTICLE_BUF, "TRAIL_PARTICLE_BUF", kTrailPixel},
};

// The streams: position, instanced position, normal, instanced normal and
// the first colour in the first word; the second word by geometry kind
// ("flat": texture sets and their instanced forms; "volumetric" also bit
// 50; "billboards" only bits 33, 40 and 50).
constexpr uint32_t kTrailFirstWord = 0x40005011u;
// Indexed by geometryType. Bit n of this word is stream 32 + n: "volumetric" differs from "flat"
// by 0x00040000, which is bit 18 and so stream 50.
constexpr uint32_t kTrailSecondWord[3] = {0x0F2341F2u, 0x0F2741F2u, 0x00040102u};

// Render-state codes.
constexpr uint8_t kTrailBlendAlpha = 3;
constexpr uint8_t kTrailBlendAdd = 5;
constexpr uint8_t kTrailBlendPremultiplied = 7;
constexpr uint8_t kTrailAlphaBlendKeep = 0;
constexpr uint8_t kTrailAlphaBlendZero = 1;
constexpr uint8_t kTrailAlphaBlendAdd = 5;
constexpr uint8_t kTrailAlphaBlendParticle = 6;

// The texture's sampling flags: anisotropy off, point mip filter.
constexpr uint32_t kTrailNoAnisoPointMip = 3;

// The pass's shader ABI.
const vidPASS_ABI_CONSTANT kTrailConstants[] = {
    {vidDEFINE_VERTEX, 19, 2, "verts_mapping"},
    {vidDEFINE_VERTEX, 22, 2, "degradation"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},
    {vidDEFINE_PIXEL, 40, 1, "emissive"},
};
const vidPASS_ABI_SAMPLER kTrailSamplers[] = {{3, "tex"}};
// The sampler count is a literal, unlike the constant count, and has to be raised by hand when a
// sampler is added.
const vidPASS_ABI kTrailAbi = {kTrailConstants, int32_t(sizeof kTrailConstants / sizeof kTrailConstants[0]),
                               kTrailSamplers, 1};

// The record must not be null; each caller tests it before coming here.
const vidPASS_TRAIL_PARAMS& TrailKey(const void* record) { return *static_cast<const vidPASS_TRAIL_PARAMS*>(record); }

// An instance without geometry data counts as fully opaque, just like no instance at all.
float TrailOpacity(const m3dOBJECT* instance) { return instance && instance->geom ? instance->geom->opacity : 1.0f; }

}   // namespace

vidPASS_TRAIL::vidPASS_TRAIL() : vidPASS_KIND(vidPASS_INDEX_TRAIL, kTrailAbi) { RegisterOwnDefines(kTrailDefines); }

vidPASS* vidGetPassTrail()
{
    static vidPASS_TRAIL pass;
    return &pass;
}

void vidPASS_TRAIL::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    // A missing record counts as a trail outside the particle buffer. The flag moves the trail
    // from one translucent group to the other, never into both.
    const bool particle = record && TrailKey(record).particle;
    flags = vidRENDER_FLAG_MAIN | (particle ? vidRENDER_FLAG_TRANSLUCENT_2 : vidRENDER_FLAG_TRANSLUCENT);
}

void vidPASS_TRAIL::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_TRAIL::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                  const vidPASS_PLATFORM&, const void* record) const
{
    // An unknown geometry type falls back to the "flat" streams, and so does a missing record.
    // Both words are assigned whole, so nothing the caller had in them survives.
    const uint8_t geometry = record ? TrailKey(record).geometryType : uint8_t(vidTRAIL_GEOMETRY_FLAT);
    streams.words[0] = kTrailFirstWord;
    streams.words[1] = kTrailSecondWord[geometry < 3 ? geometry : uint8_t(vidTRAIL_GEOMETRY_FLAT)];
}

void vidPASS_TRAIL::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                   const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                   const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // Without a record the key, the state and the streams stay exactly as the caller passed them.
    if (!record)
        return;
    const vidPASS_TRAIL_PARAMS& p = TrailKey(record);
    GetStreamMask(streams, block, object, platform, record);

    // The render state; later rules override earlier ones.
    const txmTEXTURE* tex = p.tex.Get();
    // A blend mode that is neither of the two leaves both blend codes to the caller's values,
    // unless the shader type sets them below.
    const bool blend = p.blendMode == vidTRAIL_BLEND_BLEND;
    const bool add = p.blendMode == vidTRAIL_BLEND_ADD;
    // Needs the translucent usage on the texture as well as the mode. A "blend" trail with an
    // opaque texture therefore doesn't touch state.blend here.
    const bool transparent = blend && vidPassHasUsage(tex, txmUSAGE_TRANSLUCENT);
    const bool sfxParticle = p.shaderType == vidTRAIL_SHADER_SFX && p.particle;
    const bool distort = p.shaderType == vidTRAIL_SHADER_DISTORT;
    if (transparent)
        state.blend = kTrailBlendAlpha;
    if (add)
        state.blend = kTrailBlendAdd;
    // An additive effect-style trail in the particle buffer first gets 5 above and ends with 7
    // here; its alpha code goes from 5 to 6 in the same way further down. This rule and the
    // distortion rule can't both apply, as they ask for different shader types.
    if (sfxParticle)
        state.blend = kTrailBlendPremultiplied;
    if (distort)
        state.blend = kTrailBlendAlpha;
    // Tests the record's mode and not the blend code reached so far: an additive distortion trail
    // outside the particle buffer ends with blend code 3 and still has its gamma write turned off.
    if (p.shaderType != vidTRAIL_SHADER_BASE && add && !p.particle)
        state.gammaWrite = 0;
    if (blend)
        state.alphaBlend = kTrailAlphaBlendKeep;
    if (add)
        state.alphaBlend = kTrailAlphaBlendAdd;
    if (sfxParticle)
        state.alphaBlend = kTrailAlphaBlendParticle;
    if (distort)
        state.alphaBlend = kTrailAlphaBlendZero;
    // Trails never write depth, whatever the record says; it can only choose whether they are
    // tested against it.
    state.zWrite = 0;
    state.zTest = p.zTest ? 1 : 0;
    if (vidPassHasUsage(tex, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        // The texture is dereferenced once the usage test has passed, so that test has to be false
        // for a null texture.
        state.alphaRef = vidPassAlphaKillReference(*tex);
    }
    state.cull = p.noCull ? 0 : 2;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Reads the state, so it has to come after the alpha-kill fields are set above.
    ApplyAlphaKillRule(key, state);

    // Shader type 1 sets define 0 + 1 = 1. The range check matters because a type of 3 would
    // otherwise land on define 3, the "flat" geometry.
    if (p.shaderType <= vidTRAIL_SHADER_DISTORT)
        key.Set(vidTRAIL_DEF_BASE_SHADER + p.shaderType);
    // Geometry type 2 sets define 3 + 2 = 5. An unknown type sets none, since 3 would reach define
    // 6, the alpha blend; its streams are still the "flat" ones.
    if (p.geometryType <= vidTRAIL_GEOMETRY_BILLBOARDS)
        key.Set(vidTRAIL_DEF_FLAT + p.geometryType);
    // Follows the mode and the texture, not the final blend code: a distortion trail has code 3 in
    // any case but gets this define just when its texture is translucent in "blend" mode.
    if (transparent)
        key.Set(vidTRAIL_DEF_ALPHA_BLEND);
    if (add)
        key.Set(vidTRAIL_DEF_BLEND_ADD_NO_ALPHA);
    if (p.particle)
        key.Set(vidTRAIL_DEF_PARTICLE_BUF);
}

void vidPASS_TRAIL::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                 const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const void* record) const
{
    if (!record)
        return;
    const vidPASS_TRAIL_PARAMS& p = TrailKey(record);
    // The four rows fill c19, c20, c22 and c23; c21 is not written. The component order is a
    // contract with the shader. A default record gives radii {1, 0, 1, 1} and mapping {1, 1, 0.5,
    // 0}.
    const float fade[4] = {p.degradationRadius_2, p.degNear.scaleSize, p.degFar.scaleSize, 0.0f};
    const float verts[4] = {float(p.nVertPerInstance), 0.0f, 0.0f, 0.0f};
    const float radii[4] = {p.degNear.radStart, p.degNear.radEnd, p.degFar.radStart, p.degFar.radEnd};
    const float mapping[4] = {1.0f, p.mapping.tcDensityV, 0.5f, p.mapping.tcOffsetV};
    driver.SetVSConstants(22, fade, 1);
    driver.SetVSConstants(19, verts, 1);
    driver.SetVSConstants(23, radii, 1);
    driver.SetVSConstants(20, mapping, 1);

    if (block.block == vidBLOCK_MAIN) {
        // A copy, so that fading by opacity doesn't change the shared record.
        float tint[4] = {p.tint[0], p.tint[1], p.tint[2], p.tint[3]};
        if (instance) {
            // Opacity goes into the colour of an additive trail and into the alpha of a blended
            // one. At opacity 0.5 a tint of {1, 0.5, 0.25, 1} becomes {0.5, 0.25, 0.125, 1} for
            // "add" and {1, 0.5, 0.25, 0.5} for "blend"; another mode leaves it alone.
            const float opacity = TrailOpacity(instance);
            if (p.blendMode == vidTRAIL_BLEND_ADD)
                for (int i = 0; i < 3; ++i)
                    tint[i] *= opacity;
            else if (p.blendMode == vidTRAIL_BLEND_BLEND)
                tint[3] *= opacity;
        }
        const float emissive[4] = {p.emissive.intensity, 0.0f, 0.0f, p.emissive.bloomIntensity};
        driver.SetPSConstants(37, tint, 1);
        driver.SetPSConstants(40, emissive, 1);
    } else {
        // Outside the main block c40 keeps what an earlier draw loaded.
        const float intensity[4] = {p.emissive.intensity * (instance ? TrailOpacity(instance) : 1.0f), 0.0f, 0.0f,
                                    0.0f};
        // Here c37 holds the emissive strength in x instead of the tint: a strength of 2 at
        // opacity 0.25 gives 0.5. The blend mode plays no part.
        driver.SetPSConstants(37, intensity, 1);
    }

    txmTEXTURE* tex = p.tex.Get();
    // A trail without a texture is drawn with plain white. If there is no texture manager either,
    // the bind below is made with null.
    if (!tex) {
        const txmMANAGER* manager = txmGetManager();
        tex = manager ? manager->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr;
    }
    txmBindTexture(tex, driver, 3, kTrailNoAnisoPointMip, -1, true);
}

void vidPASS_TRAIL::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                         const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const void* record) const
{
    // An instance gets the full set of constants again, not just those that depend on its opacity.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Nothing is loaded per material; SetConstants writes all of the pass's constants on each draw.
void vidPASS_TRAIL::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                         const void*) const
{
}
