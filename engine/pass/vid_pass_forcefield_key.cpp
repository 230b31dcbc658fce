// vidPASS_FORCEFIELD: the define table, the shader key, the render state,
// the vertex streams and the render and extra flags of a draw, and its
// empty constants.
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_forcefield.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Stage bits for the table below. They combine with |, as the distort row does to reach both the
// vertex and the pixel shader.
constexpr int32_t kFfieldPixel = vidDEFINE_PIXEL;
constexpr int32_t kFfieldVertex = vidDEFINE_VERTEX;

// Each row ties a key bit to its shader define and the stages that see it. BuildShaderKey sets the
// bits through the same enumerators, so a row and its set call have to change together.
constexpr vidPASS_OWN_DEFINE kFfieldDefines[] = {
    {vidFFIELD_DEF_ALPHA_BLEND, "FFIELD_ALPHA_BLEND", kFfieldPixel},
    {vidFFIELD_DEF_BLEND_ADD_NO_ALPHA, "FFIELD_BLEND_ADD_NO_ALPHA", kFfieldPixel},
    {vidFFIELD_DEF_HAVE_ALPHA, "HAVE_ALPHA", kFfieldPixel},
    {vidFFIELD_DEF_SOFT_Z, "FFIELD_SOFT_Z", kFfieldPixel},
    {vidFFIELD_DEF_SOFT_Z_NEAR, "FFIELD_SOFT_Z_NEAR", kFfieldPixel},
    {vidFFIELD_DEF_COMPUTE_FRESNEL, "FFIELD_COMPUTE_FRESNEL", kFfieldVertex},
    {vidFFIELD_DEF_SOFT_FRESNEL, "FFIELD_SOFT_FRESNEL", kFfieldPixel},
    {vidFFIELD_DEF_EDGE_FRESNEL, "FFIELD_EDGE_FRESNEL", kFfieldPixel},
    {vidFFIELD_DEF_ANIMATION, "FFIELD_ANIMATION", kFfieldVertex},
    {vidFFIELD_DEF_DISTORT, "FFIELD_DISTORT", kFfieldVertex | kFfieldPixel},
    {vidFFIELD_DEF_PARTICLE_BUF, "FFIELD_PARTICLE_BUF", kFfieldPixel},
};

// Blend codes: 3 alpha blend, 5 additive, 7 premultiplied alpha; alpha
// blend codes 0 destination alpha kept, 5 added, 6 the particle buffer's.
constexpr uint8_t kFfieldBlendAlpha = 3;
constexpr uint8_t kFfieldBlendAdditive = 5;
constexpr uint8_t kFfieldBlendPremultiplied = 7;
constexpr uint8_t kFfieldAlphaKept = 0;
constexpr uint8_t kFfieldAlphaAdded = 5;
constexpr uint8_t kFfieldAlphaParticle = 6;

// No constants, no samplers.
const vidPASS_ABI kFfieldAbi = {nullptr, 0, nullptr, 0};

// The cast is unchecked: the record must be non-null and of this pass's own type. The callers here
// test for null first.
const vidPASS_FORCEFIELD_PARAMS& FfieldKeyRecord(const void* record)
{
    return *static_cast<const vidPASS_FORCEFIELD_PARAMS*>(record);
}

}   // namespace

// The base gets a table without constants or samplers, which matches the empty constant setters at
// the end.
vidPASS_FORCEFIELD::vidPASS_FORCEFIELD() : vidPASS_KIND(vidPASS_INDEX_FORCEFIELD, kFfieldAbi)
{
    RegisterOwnDefines(kFfieldDefines);
}

vidPASS* vidGetPassForcefield()
{
    // The static is built on the first call, which the language makes thread-safe, and later calls
    // return the same address.
    static vidPASS_FORCEFIELD pass;
    return &pass;
}

void vidPASS_FORCEFIELD::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    // A missing record counts as not a particle, so the draw still gets a valid pair of flags:
    // main and translucent.
    const bool particle = record && FfieldKeyRecord(record).particle;
    flags = vidRENDER_FLAG_MAIN | (particle ? vidRENDER_FLAG_TRANSLUCENT_2 : vidRENDER_FLAG_TRANSLUCENT);
}

void vidPASS_FORCEFIELD::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                       const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_FORCEFIELD::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                       const vidPASS_PLATFORM&, const void* record) const
{
    // Plain positions even for compressed geometry.
    streams.words[0] = 1u << vidSTREAM_POSITION;
    // Both words are assigned, not merged, so nothing the caller left in the mask survives. The
    // skin streams therefore have to be added after this point.
    streams.words[1] = 0;
    vidPassSkinStreams(streams, object);
    // Without a record the mask stays at positions plus whatever the skinning helper added.
    if (!record)
        return;
    const vidPASS_FORCEFIELD_PARAMS& p = FfieldKeyRecord(record);
    const uint32_t geom = object.geom;
    // Vertex colour needs both sides to agree: the geometry has to carry it and the record must
    // not decline it.
    if ((geom & vidPASS_GEOM_COL0) && !p.noVertexColor)
        streams.Set(30);
    // Texture coordinates follow the record's own texture, not the object's base texture.
    // Compressed coordinates add a second stream bit and do not replace the first.
    if (p.tex) {
        streams.Set(vidSTREAM_TEX0);
        if (geom & vidPASS_GEOM_COMPR_TEX)
            streams.Set(41);
    }
    // Normals are requested under the same condition that sets the fresnel compute define in
    // BuildShaderKey. The three format tests are independent, so geometry with two of the flags
    // gets both streams.
    if (p.softFreshnel.enabled) {
        if (geom & vidPASS_GEOM_NORM)
            streams.Set(12);
        if (geom & vidPASS_GEOM_COMPR_NORM)
            streams.Set(13);
        if (geom & vidPASS_GEOM_NORM_IN_VERT4)
            streams.Set(15);
    }
}

void vidPASS_FORCEFIELD::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                        const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                        const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                        const void* record, uint8_t renderFlags) const
{
    // This return comes before GetStreamMask, so a null record leaves the key, the state and the
    // streams exactly as they were passed in.
    if (!record)
        return;
    const vidPASS_FORCEFIELD_PARAMS& p = FfieldKeyRecord(record);
    GetStreamMask(streams, block, object, platform, record);

    // A "blend" record blends only over a texture that allows it; without
    // one it keeps the driver's opaque blend.
    const txmTEXTURE* tex = p.tex.Get();
    const bool blend = p.blendMode == vidFFIELD_BLEND_BLEND;
    const bool add = p.blendMode == vidFFIELD_BLEND_ADD;
    if (blend && vidPassHasUsage(tex, txmUSAGE_TRANSLUCENT))
        state.blend = kFfieldBlendAlpha;
    if (add)
        state.blend = kFfieldBlendAdditive;
    // Unlike the colour blend above, this does not ask about the texture. A "blend" record over an
    // opaque texture keeps the incoming colour blend but still gets alpha code 0 and the alpha
    // blend define.
    if (blend)
        state.alphaBlend = kFfieldAlphaKept;
    if (add)
        state.alphaBlend = kFfieldAlphaAdded;
    // This has to come after the blend mode choices because it overrides them: an additive
    // particle goes from 5 and 5 to 7 and 6. Its additive define is still set below.
    if (p.particle) {
        state.blend = kFfieldBlendPremultiplied;
        state.alphaBlend = kFfieldAlphaParticle;
    }
    // The conditional covers the whole && expression: only an additive record that is not a
    // particle gives 0. An additive particle gives 1.
    state.gammaWrite = add && !p.particle ? 0 : 1;
    state.zWrite = 0;
    state.zTest = p.zTest ? 1 : 0;
    // Without the usage flag the kill state keeps its incoming values. The dereference relies on
    // the usage test having failed for a null texture.
    if (vidPassHasUsage(tex, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*tex);
    }
    state.cull = p.noCull ? 0 : 2;
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // The rule takes the state as input, so alphaKill and alphaRef must be settled before this
    // call.
    ApplyAlphaKillRule(key, state);

    // It can only add bits. A false condition does not clear a bit that the rules above have
    // already set.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    // Enabled fresnel sets the compute define and exactly one of the other two: edge 0 gives
    // compute and soft, edge 1 gives compute and edge. When it is disabled none is set, whatever
    // edge holds.
    const bool fresnel = p.softFreshnel.enabled != 0;
    set(vidFFIELD_DEF_ALPHA_BLEND, blend);
    set(vidFFIELD_DEF_BLEND_ADD_NO_ALPHA, add);
    // The object's own base texture, not the record's.
    set(vidFFIELD_DEF_HAVE_ALPHA,
        vidPassHasUsage(object.mtl.base.tex.Get(), txmUSAGE_TRANSLUCENT | txmUSAGE_ALPHA_KILL));
    set(vidFFIELD_DEF_SOFT_Z, p.softZ.enabled);
    set(vidFFIELD_DEF_SOFT_Z_NEAR, p.softZ.nearEnabled);
    set(vidFFIELD_DEF_COMPUTE_FRESNEL, fresnel);
    set(vidFFIELD_DEF_SOFT_FRESNEL, fresnel && !p.softFreshnel.edge);
    set(vidFFIELD_DEF_EDGE_FRESNEL, fresnel && p.softFreshnel.edge);
    set(vidFFIELD_DEF_ANIMATION, p.animPeriod > 0.0f);
    set(vidFFIELD_DEF_DISTORT, p.distort.distortTexture.Get() != nullptr);
    set(vidFFIELD_DEF_PARTICLE_BUF, p.particle);
}

void vidPASS_FORCEFIELD::SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY&,
                                      const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES, const void*) const
{
}

// The instance path forwards to SetConstants, so code added there serves both. SetConstants must
// not call back into this method, as the lit-object pass does, or the two would recurse without
// end.
void vidPASS_FORCEFIELD::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                              const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                              const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                              const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_FORCEFIELD::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                              const void*) const
{
}
