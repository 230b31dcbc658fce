// vidPASS_LAVA_FLOW: the define table, the shader key, the render state,
// the vertex streams, the flags, and the binds and constants of a draw.
#include "engine/pass/vid_pass_lava_flow.h"

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Stream bits (the common assignment) of the colours, normals, tangents
// and texture coordinates the shader reads.
constexpr int32_t kLavaFlowColour0 = 30;
constexpr int32_t kLavaFlowCompressedTex0 = 41;
constexpr int32_t kLavaFlowNormal = 12;
constexpr int32_t kLavaFlowCompressedNormal = 13;
constexpr int32_t kLavaFlowNormalInVert4 = 15;
constexpr int32_t kLavaFlowTangent0 = 16;
constexpr int32_t kLavaFlowTangent1 = 17;
constexpr int32_t kLavaFlowCompressedTangent0 = 21;
constexpr int32_t kLavaFlowCompressedTangent1 = 22;

// Samplers of the base layer (colour, normal map, distortion, colour and
// specular gradients) and of the dark layer (colour, normal map,
// distortion).
enum : uint32_t {
    // The numbers don't follow the layers: the dark layer takes 6-8, and the base layer's two
    // gradients come after it at 9 and 10. These values are used both in the sampler table below
    // and in the binds of SetConstants, so a change here moves both together.
    kLavaFlowBaseTex = 3,
    kLavaFlowBaseNormal = 4,
    kLavaFlowBaseDistortion = 5,
    kLavaFlowDarkTex = 6,
    kLavaFlowDarkNormal = 7,
    kLavaFlowDarkDistortion = 8,
    kLavaFlowColourGradient = 9,
    kLavaFlowSpecularGradient = 10,
};
// LavaFlowBind hands this and the word below to txmBindTexture for every texture, so all the
// samplers of this pass are bound with the same arguments.
constexpr uint32_t kLavaFlowOwnFilter = 0;
constexpr int32_t kLavaFlowOwnWord = -1;

// Each row gives the stage, first register, register count and name. The register numbers are
// repeated as plain numbers in SetConstants (20 + row, 40 and 41), so a row moved here must be
// moved there too.
const vidPASS_ABI_CONSTANT kLavaFlowConstants[] = {
    {vidDEFINE_VERTEX, 20, 1, "base"},   {vidDEFINE_VERTEX, 21, 1, "base_distortion"},
    {vidDEFINE_VERTEX, 22, 1, "dark"},   {vidDEFINE_VERTEX, 23, 1, "dark_distortion"},
    {vidDEFINE_PIXEL, 40, 1, "shading"}, {vidDEFINE_PIXEL, 41, 1, "distortion"},
};
// Lists every sampler the pass can use, including those that SetConstants leaves alone when the
// dark layer is off or there is no colour gradient.
const vidPASS_ABI_SAMPLER kLavaFlowSamplers[] = {
    {kLavaFlowBaseTex, "base"},
    {kLavaFlowBaseNormal, "base_nm"},
    {kLavaFlowBaseDistortion, "base_distortion"},
    {kLavaFlowDarkTex, "dark"},
    {kLavaFlowDarkNormal, "dark_nm"},
    {kLavaFlowDarkDistortion, "dark_distortion"},
    {kLavaFlowColourGradient, "col_grad"},
    {kLavaFlowSpecularGradient, "spec_grad"},
};
// The counts come from the array sizes, so a new row needs no other edit. The arrays have static
// storage, so the pointers held here stay valid for the whole run.
const vidPASS_ABI kLavaFlowAbi = {kLavaFlowConstants, int32_t(sizeof kLavaFlowConstants / sizeof kLavaFlowConstants[0]),
                                  kLavaFlowSamplers, int32_t(sizeof kLavaFlowSamplers / sizeof kLavaFlowSamplers[0])};

// Lets BuildShaderKey work without a record. The default record has the dark layer off, an
// additive blend and no gradient, so a null record sets none of the pass's own defines. The shared
// default is const and built once.
const vidPASS_LAVA_FLOW_PARAMS& LavaFlowKeyRecord(const void* record)
{
    static const vidPASS_LAVA_FLOW_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_LAVA_FLOW_PARAMS*>(record) : kDefault;
}

// The record's texture, or the built-in one for none.
txmTEXTURE* LavaFlowOr(const txmTEXTURE_REF& texture, int builtIn)
{
    if (texture)
        return texture.Get();
    // Without a texture manager the result is null, and that null is what gets bound.
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(builtIn) : nullptr;
}

void LavaFlowBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler)
{
    txmBindTexture(texture, driver, sampler, kLavaFlowOwnFilter, kLavaFlowOwnWord, true);
}

}   // namespace

vidPASS_LAVA_FLOW::vidPASS_LAVA_FLOW() : vidPASS_KIND(vidPASS_INDEX_LAVA_FLOW, kLavaFlowAbi)
{
    // The index given here is the one BuildShaderKey later passes to key.Set, so the name and the
    // index must stay paired.
    RegisterOwnDefine(vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL, "LAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL",
                      vidDEFINE_PIXEL);
    RegisterOwnDefine(vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL, "LAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL",
                      vidDEFINE_PIXEL);
    // The one define registered for both stages: the dark layer has vertex constants of its own
    // (c22 and c23) besides its pixel textures.
    RegisterOwnDefine(vidLAVA_FLOW_DARK_LAYER_DEF, "LAVA_FLOW_DARK_LAYER", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    RegisterOwnDefine(vidLAVA_FLOW_USE_GRADIENT, "LAVA_FLOW_USE_GRADIENT", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassLavaFlow()
{
    // A function-local static is built once even when several threads make the first call
    // together, and every caller gets the same pointer.
    static vidPASS_LAVA_FLOW pass;
    return &pass;
}

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_LAVA_FLOW::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    // Assigned, not or-ed in: bits the caller had in flags are lost, and neither the object nor
    // the record changes the result.
    flags = vidRENDER_FLAG_MAIN;
}

void vidPASS_LAVA_FLOW::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                      const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// The position and skin helpers run first; the rest adds the streams for shading. The first
// texture coordinates and the first tangent are asked for whatever the geometry flags say, while
// the colours, normals, second tangent and compressed forms follow their flags.
void vidPASS_LAVA_FLOW::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                      const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    const uint32_t geom = object.geom;
    // The second tangent's flag is the bit just above the first one's, hence the shift by one.
    const bool tangent1 = (geom & (vidPASS_GEOM_TANG0 << 1)) != 0;
    if (geom & vidPASS_GEOM_COL0)
        streams.Set(kLavaFlowColour0);
    streams.Set(vidSTREAM_TEX0);
    if (geom & vidPASS_GEOM_COMPR_TEX)
        streams.Set(kLavaFlowCompressedTex0);
    if (geom & vidPASS_GEOM_NORM)
        streams.Set(kLavaFlowNormal);
    if (geom & vidPASS_GEOM_COMPR_NORM)
        streams.Set(kLavaFlowCompressedNormal);
    if (geom & vidPASS_GEOM_NORM_IN_VERT4)
        streams.Set(kLavaFlowNormalInVert4);
    streams.Set(kLavaFlowTangent0);
    if (geom & vidPASS_GEOM_COMPR_TANG)
        streams.Set(kLavaFlowCompressedTangent0);
    if (tangent1)
        streams.Set(kLavaFlowTangent1);
    // The compression flag is shared by both tangents, so it counts for the second only when that
    // tangent exists.
    if (tangent1 && (geom & vidPASS_GEOM_COMPR_TANG))
        streams.Set(kLavaFlowCompressedTangent1);
}

void vidPASS_LAVA_FLOW::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                       const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                       const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                       const void* record, uint8_t renderFlags) const
{
    // The mask is filled before ApplyCommonRules, which takes it as an argument.
    GetStreamMask(streams, block, object, platform, record);
    // Opaque with the depth test on; the driver's own depth pass wrote
    // the depth.
    state.zWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    const vidPASS_LAVA_FLOW_PARAMS& p = LavaFlowKeyRecord(record);
    // At most one of the two blend defines is set; the additive mode is the shader's default and
    // sets neither. The choice doesn't look at layer_dark.enabled, so the blend mode is part of
    // the key even with the dark layer off.
    const uint8_t blend = p.layer_base.shading.secondLayer.blendMode;
    if (blend == vidLAVA_FLOW_BLEND_MULTIPLY)
        key.Set(vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL);
    if (blend == vidLAVA_FLOW_BLEND_INVERSE_MULTIPLY)
        key.Set(vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL);
    // SetConstants tests the same field before it binds samplers 6-8, so the variant that reads
    // them is the one that gets them.
    if (p.layer_dark.enabled)
        key.Set(vidLAVA_FLOW_DARK_LAYER_DEF);
    // Presence of the texture is the only switch for the gradient; SetConstants must bind sampler
    // 9 under the same condition.
    if (p.layer_base.texColGrad)
        key.Set(vidLAVA_FLOW_USE_GRADIENT);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_LAVA_FLOW::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                     const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                     const void* record) const
{
    // Unlike the key, the constants have no default: a null record binds and sets nothing.
    if (!record)
        return;
    const vidPASS_LAVA_FLOW_PARAMS& p = LavaFlowKeyRecord(record);
    const vidLAVA_FLOW_BASE_LAYER& b = p.layer_base;
    const vidLAVA_FLOW_DARK_LAYER& d = p.layer_dark;

    // The base colour falls back to the object's own base texture rather than to a built-in one.
    LavaFlowBind(driver, b.tex ? b.tex.Get() : object.mtl.base.tex.Get(), kLavaFlowBaseTex);
    LavaFlowBind(driver, LavaFlowOr(b.texNM, txmBUILT_IN_FLAT_NORMAL_MAP), kLavaFlowBaseNormal);
    LavaFlowBind(driver, LavaFlowOr(b.distortion.texture, txmBUILT_IN_FLAT_NORMAL_MAP), kLavaFlowBaseDistortion);
    // Without a gradient the sampler keeps what it had.
    if (b.texColGrad)
        LavaFlowBind(driver, b.texColGrad.Get(), kLavaFlowColourGradient);
    LavaFlowBind(driver, LavaFlowOr(b.texSpecGrad, txmBUILT_IN_WHITE), kLavaFlowSpecularGradient);
    if (d.enabled) {
        LavaFlowBind(driver, LavaFlowOr(d.tex, txmBUILT_IN_BLACK), kLavaFlowDarkTex);
        LavaFlowBind(driver, LavaFlowOr(d.texNM, txmBUILT_IN_FLAT_NORMAL_MAP), kLavaFlowDarkNormal);
        LavaFlowBind(driver, LavaFlowOr(d.distortion.texture, txmBUILT_IN_FLAT_NORMAL_MAP), kLavaFlowDarkDistortion);
    }

    // Row n goes to vertex register 20 + n, so row 2, the dark layer, lands in c22. The dark rows
    // are sent even when that layer is off; the fourth component is unused and stays 0.
    const float vertex[4][4] = {
        {b.tileX, b.tileY, b.speedScale, 0.0f},
        {b.distortion.tileX, b.distortion.tileY, b.distortion.speedScale, 0.0f},
        {d.tileX, d.tileY, d.speedScale, 0.0f},
        {d.distortion.tileX, d.distortion.tileY, d.distortion.speedScale, 0.0f},
    };
    for (uint32_t row = 0; row < 4; ++row)
        driver.SetVSConstants(20 + row, vertex[row], 1);

    // An instance that is null or has no geometry counts as fully opaque.
    const float opacity = instance && instance->geom ? instance->geom->opacity : 1.0f;
    const vidLAVA_FLOW_SHADING& s = b.shading;
    // Only the intensity is scaled by the opacity: intensity 2 at opacity 0.5 gives 1, while the
    // bump and specular terms go out unchanged.
    const float shading[4] = {s.intensity * opacity, s.bumpNess, s.specularPower, s.specularIntensity};
    driver.SetPSConstants(40, shading, 1);
    // The base strength is sent twice, at a tenth and at a fifth, the dark one once at a tenth.
    // With both strengths at 1 the register holds 0.1, 0.2, 0.1, 0.
    const float distortion[4] = {b.distortion.strength * 0.1f, b.distortion.strength * 0.2f,
                                 d.distortion.strength * 0.1f, 0.0f};
    driver.SetPSConstants(41, distortion, 1);
}

void vidPASS_LAVA_FLOW::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                             const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                             const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                             const void* record) const
{
    // The opacity belongs to the instance and shares c40 with the material's shading values, so a
    // new instance gets the full set again.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Left empty: SetConstants already sends the material's values together with the instance's.
void vidPASS_LAVA_FLOW::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                             const void*) const
{
}
