// vidPASS_SFX: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Turns an effect's record into the streams, render state and shader key of a draw, and into the
// flags that name the stages it takes part in. BuildShaderKey runs in a fixed order: GetStreamMask
// fills the streams, the record's settings fill the state, the shared rules of the base class read
// both, and the pass's own define bits are added last. The constructor registers the table below,
// whose bits are the ones BuildShaderKey sets. Results go out through the reference parameters,
// and the record is only read.
constexpr vidPASS_OWN_DEFINE kSfxDefines[] = {
    {vidSFX_DEF_ALPHA_BLEND, "SFX_ALPHA_BLEND", vidDEFINE_PIXEL},
    {vidSFX_DEF_BLEND_ADD_NO_ALPHA, "SFX_BLEND_ADD_NO_ALPHA", vidDEFINE_PIXEL},
    {vidSFX_DEF_SOFT_Z, "SFX_SOFT_Z", vidDEFINE_PIXEL},
    {vidSFX_DEF_SOFT_Z_NEAR, "SFX_SOFT_Z_NEAR", vidDEFINE_PIXEL},
    {vidSFX_DEF_SOFT_FRESNEL, "SFX_SOFT_FRESNEL", vidDEFINE_PIXEL},
    {vidSFX_DEF_EDGE_FRESNEL, "SFX_EDGE_FRESNEL", vidDEFINE_PIXEL},
    {vidSFX_DEF_DISTORT, "SFX_DISTORT", vidDEFINE_PIXEL},
    {vidSFX_DEF_SECOND_LAYER, "SFX_SECOND_LAYER", vidDEFINE_PIXEL},
    {vidSFX_DEF_SECOND_LAYER_ADD, "SFX_SECOND_LAYER_ADD", vidDEFINE_PIXEL},
    {vidSFX_DEF_SECOND_LAYER_ALPHA_SRC_INV_BASE, "SFX_SECOND_LAYER_ALPHA_SRC_INV_BASE", vidDEFINE_PIXEL},
    {vidSFX_DEF_PARTICLE_BUF, "SFX_PARTICLE_BUF", vidDEFINE_PIXEL},
    {vidSFX_DEF_BLEND_FRAMES, "SFX_BLEND_FRAMES", vidDEFINE_PIXEL},
};

// Blend codes: 3 alpha blend, 5 additive, 6 screen (inverse destination
// colour, one), 7 premultiplied alpha; alpha blend codes 0 destination
// alpha kept, 1 alpha cleared, 5 added, 6 the particle buffer's.
constexpr uint8_t kSfxBlendAlpha = 3;
constexpr uint8_t kSfxBlendAdditive = 5;
constexpr uint8_t kSfxBlendScreen = 6;
constexpr uint8_t kSfxBlendPremultiplied = 7;
constexpr uint8_t kSfxAlphaKept = 0;
constexpr uint8_t kSfxAlphaCleared = 1;
constexpr uint8_t kSfxAlphaAdded = 5;
constexpr uint8_t kSfxAlphaParticle = 6;

// The constants and samplers of vid_pass_sfx_consts.cpp.
const vidPASS_ABI_CONSTANT kSfxConstants[] = {
    {vidDEFINE_VERTEX, 18, 1, "object_colour"},
    {vidDEFINE_VERTEX, 20, 3, "scroll_anim_layer"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},
    {vidDEFINE_PIXEL, 40, 3, "emissive_soft_base"},
};
// These slots must stay in step with the binds in SetConstants. Slots 3 and 5 are bound on each
// draw with a record, 4 only when one of the soft fades is on, and 6 only when the second layer
// has a texture.
const vidPASS_ABI_SAMPLER kSfxSamplers[] = {{3, "tex"}, {4, "depth"}, {5, "distort"}, {6, "layer"}};
const vidPASS_ABI kSfxAbi = {kSfxConstants, int32_t(sizeof kSfxConstants / sizeof kSfxConstants[0]), kSfxSamplers,
                             int32_t(sizeof kSfxSamplers / sizeof kSfxSamplers[0])};

// The cast is unchecked and dereferences at once, so a caller must rule out a null record first.
const vidPASS_SFX_PARAMS& SfxKeyRecord(const void* record) { return *static_cast<const vidPASS_SFX_PARAMS*>(record); }

}   // namespace

vidPASS_SFX::vidPASS_SFX() : vidPASS_KIND(vidPASS_INDEX_SFX, kSfxAbi) { RegisterOwnDefines(kSfxDefines); }

vidPASS* vidGetPassSfx()
{
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static vidPASS_SFX pass;
    return &pass;
}

void vidPASS_SFX::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    // Assigns rather than adds, so flags the caller passed in are dropped. A particle effect with
    // a background texture ends with 1 + 8 + 64 = 73.
    flags = vidRENDER_FLAG_MAIN;
    if (!record) {
        flags |= vidRENDER_FLAG_TRANSLUCENT;
        return;
    }
    const vidPASS_SFX_PARAMS& p = SfxKeyRecord(record);
    const vidSFX_DISTORT_BACKGROUND& background = p.distortBackground;
    // The effect's own distortion texture counts only when affectedBySelfDistortion is set,
    // because only then does SetConstants take the offsets from the distort group in that block.
    if (background.texture || (background.affectedBySelfDistortion && p.distort.distortTexture))
        flags |= vidRENDER_FLAG_DUDV;
    flags |= p.particle ? vidRENDER_FLAG_TRANSLUCENT_2 : vidRENDER_FLAG_TRANSLUCENT;
}

void vidPASS_SFX::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_SFX::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                const vidPASS_PLATFORM& platform, const void* record) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    const uint32_t geom = object.geom;
    // Without a record the vertex colour stays in use; only a record can switch it off.
    const bool vertexColour = !(record && SfxKeyRecord(record).noVertexColor);
    if ((geom & vidPASS_GEOM_COL0) && vertexColour)
        streams.Set(30);
    streams.Set(vidSTREAM_TEX0);
    if (geom & vidPASS_GEOM_COMPR_TEX)
        streams.Set(41);
    // Normals are requested only for the fresnel term, in its fade or its edge form, since both
    // need the enabled switch.
    if (!record || !SfxKeyRecord(record).softFreshnel.enabled)
        return;
    // The fresnel term's normal: in the fourth position component, or a
    // stream of its own (compressed or plain).
    if (geom & vidPASS_GEOM_NORM_IN_VERT4) {
        // This form wins when the geometry has both bits: streams 12 and 13 are then left out.
        streams.Set(15);
    } else if (geom & vidPASS_GEOM_NORM) {
        streams.Set(12);
        if (geom & vidPASS_GEOM_COMPR_NORM)
            streams.Set(13);
    }
}

void vidPASS_SFX::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                 const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                 const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // Without a record the key, state and streams stay as the caller passed them.
    if (!record)
        return;
    const vidPASS_SFX_PARAMS& p = SfxKeyRecord(record);
    // Must come before ApplyCommonRules, which is handed the filled mask.
    GetStreamMask(streams, block, object, platform, record);

    // The render state: the blend of the mode, then the particle buffer's,
    // then the distortion-offset block's over both.
    const bool offsets = block.block == vidBLOCK_DUDV;
    const bool blend = p.blendMode == vidSFX_BLEND_BLEND;
    // A blendMode outside the three known values matches no branch and leaves the caller's blend
    // codes standing, unless one of the two overrides below applies.
    if (blend) {
        state.blend = kSfxBlendAlpha;
        state.alphaBlend = kSfxAlphaKept;
    } else if (p.blendMode == vidSFX_BLEND_ADD) {
        state.blend = kSfxBlendAdditive;
        state.alphaBlend = kSfxAlphaAdded;
    } else if (p.blendMode == vidSFX_BLEND_ADD_SMOOTH) {
        state.blend = kSfxBlendScreen;
        state.alphaBlend = kSfxAlphaAdded;
    }
    if (p.particle) {
        state.blend = kSfxBlendPremultiplied;
        state.alphaBlend = kSfxAlphaParticle;
    }
    // Has to stay last, as later assignments win. An "add" effect in the particle buffer goes from
    // codes 5 and 5 to 7 and 6, and in the distortion-offset block ends at 3 and 1.
    if (offsets) {
        state.blend = kSfxBlendAlpha;
        state.alphaBlend = kSfxAlphaCleared;
    }
    // The condition groups as (blend or particle), so additive and screen effects outside the
    // particle buffer get 0. The distortion-offset block does not change this choice.
    state.gammaWrite = blend || p.particle ? 1 : 0;
    // Translucent geometry leaves the depth buffer alone, so it cannot hide what is drawn behind
    // it later.
    state.zWrite = 0;
    state.zTest = p.zTest ? 1 : 0;
    const txmTEXTURE* tex = p.tex.Get();
    // The kill fields are written only for a texture with this usage; otherwise they keep the
    // caller's values.
    if (vidPassHasUsage(tex, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*tex);
    }
    state.cull = p.noCull ? 0 : 2;
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Takes the state as input, so the alpha-kill fields must be settled before this call.
    ApplyAlphaKillRule(key, state);

    // Only ever sets bits; a false condition does not clear one already in the key.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    // Evaluated in every block.
    const bool main = block.block == vidBLOCK_MAIN;
    const bool fresnel = p.softFreshnel.enabled != 0;
    set(vidSFX_DEF_ALPHA_BLEND, main && blend);
    set(vidSFX_DEF_BLEND_ADD_NO_ALPHA,
        p.blendMode == vidSFX_BLEND_ADD_SMOOTH || (main && p.blendMode == vidSFX_BLEND_ADD));
    set(vidSFX_DEF_SOFT_Z, p.softZ.enabled);
    set(vidSFX_DEF_SOFT_Z_NEAR, main && p.softZ.nearEnabled);
    set(vidSFX_DEF_SOFT_FRESNEL, fresnel && !p.softFreshnel.edge);
    // The defines below belong to the main block alone. Leaving here keeps records that differ
    // only in those settings from needing separate variants in other blocks.
    if (!main)
        return;
    const bool layer = p.layerSecond.texture.Get() != nullptr;
    // Both additive-layer defines hang on this, so alphaSource has no effect on a "mul" layer:
    // that sets bit 7 only, while "add" with "base_layer_inverse" sets 7, 8 and 9.
    const bool layerAdd = layer && p.layerSecond.blendMode == vidSFX_LAYER_ADD;
    set(vidSFX_DEF_EDGE_FRESNEL, fresnel && p.softFreshnel.edge);
    set(vidSFX_DEF_DISTORT, p.distort.distortTexture.Get() != nullptr);
    set(vidSFX_DEF_SECOND_LAYER, layer);
    set(vidSFX_DEF_SECOND_LAYER_ADD, layerAdd);
    set(vidSFX_DEF_SECOND_LAYER_ALPHA_SRC_INV_BASE,
        layerAdd && p.layerSecond.alphaSource == vidSFX_ALPHA_BASE_LAYER_INVERSE);
    set(vidSFX_DEF_PARTICLE_BUF, p.particle);
    set(vidSFX_DEF_BLEND_FRAMES, p.animationFrameBlend);
}
