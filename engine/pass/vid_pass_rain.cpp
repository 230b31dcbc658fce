// vidPASS_RAIN: the define table, the record's slots, the key, render
// state and streams, and the binds and constants of a draw.
#include "engine/pass/vid_pass_rain.h"

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using RAIN_OPS = vidPASS_RECORD_OPS<vidPASS_RAIN_PARAMS>;

// Blend codes: 3 alpha blend; alpha blend code 1 alpha becomes zero.
constexpr uint8_t kRainBlendAlpha = 3;
constexpr uint8_t kRainAlphaZero = 1;

// Stream numbers passed to streams.Set in GetStreamMask, each requested only when the object's
// geometry flags report that data.
constexpr int32_t kRainColour0 = 30;
constexpr int32_t kRainCompressedTex0 = 41;

// These slots feed both the sampler table below and the binds in SetConstants, so a change here
// moves both together; the shader must use the same numbers.
constexpr uint32_t kRainLightColSampler = 0;
constexpr uint32_t kRainNormalSampler = 3;
constexpr uint32_t kRainCubeSampler = 4;
constexpr uint32_t kRainLightDirSampler = 5;
// Sampling flags: the textures' own; anisotropy off and point mip
// filtering; point minification and magnification.
constexpr uint32_t kRainOwnFilter = 0;
constexpr uint32_t kRainNoAnisoPointMip = 3;
constexpr uint32_t kRainPoint = 4;
constexpr int32_t kRainOwnWord = -1;

// The inverse fade loaded for a fade below kRainMinFade.
constexpr float kRainMinFade = 0.001f;
// This is what 1.0f / 0.001f gives in single precision, so the loaded value does not jump where
// the limit takes over.
constexpr float kRainMaxInverseFade = 999.99994f;

constexpr uint32_t kRainColourRegister = 18;
constexpr uint32_t kRainTintVertexRegister = 20;
constexpr uint32_t kRainDistortionRegister = 21;
constexpr uint32_t kRainTintPixelRegister = 40;

// Each row is one vector, matching the count of 1 in the loads of SetConstants. Only "colour" is
// loaded for every block: "alpha" and "tint" belong to the main block, "distortion" to the
// distortion-offset block.
const vidPASS_ABI_CONSTANT kRainConstants[] = {
    {vidDEFINE_VERTEX, int32_t(kRainColourRegister), 1, "colour"},
    {vidDEFINE_VERTEX, int32_t(kRainTintVertexRegister), 1, "alpha"},
    {vidDEFINE_VERTEX, int32_t(kRainDistortionRegister), 1, "distortion"},
    {vidDEFINE_PIXEL, int32_t(kRainTintPixelRegister), 1, "tint"},
};
const vidPASS_ABI_SAMPLER kRainSamplers[] = {
    {kRainLightColSampler, "lbuf_col"},
    {kRainNormalSampler, "normal"},
    {kRainCubeSampler, "cube"},
    {kRainLightDirSampler, "lbuf_dir"},
};
// The counts come from sizeof, so a row added to either table is counted without an edit here.
const vidPASS_ABI kRainAbi = {kRainConstants, int32_t(sizeof kRainConstants / sizeof kRainConstants[0]), kRainSamplers,
                              int32_t(sizeof kRainSamplers / sizeof kRainSamplers[0])};

// The record, or the defaults for none.
const vidPASS_RAIN_PARAMS& RainRecord(const void* record)
{
    // One shared default object lets a null record still yield a reference. Only BuildShaderKey
    // relies on this; the other callers return early when there is no record.
    static const vidPASS_RAIN_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_RAIN_PARAMS*>(record) : kDefault;
}

// Gives null while there is no texture manager, and the bind then receives that null.
txmTEXTURE* RainBuiltIn(int which)
{
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(which) : nullptr;
}

void RainBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, kRainOwnWord, true);
}

}   // namespace

vidPASS_RAIN::vidPASS_RAIN() : vidPASS_KIND(vidPASS_INDEX_RAIN, kRainAbi)
{
    // BuildShaderKey sets this define by the same number. It exists for the pixel shader only, so
    // lighting does not multiply the vertex shader variants.
    RegisterOwnDefine(vidRAIN_APPLY_LIGHTING, "RAIN_APPLY_LIGHTING", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassRain()
{
    static vidPASS_RAIN pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_RAIN::CreateParams() const { return RAIN_OPS::Create(); }

// The struct's initial values (intensity 5, strength 1, fade 0.1) do not survive a read, since
// absent floats become 0. A section without "fade" thus stores 0, for which SetConstants loads the
// capped inverse 999.99994.
bool vidPASS_RAIN::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_RAIN_PARAMS& p = *static_cast<vidPASS_RAIN_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.rain");
    vidPASS_READER color = r.Group("color");
    color.Float("intensity", p.color.intensity, 0.0f);
    color.Colour("tint", p.color.tint);
    vidPASS_READER distortion = r.Group("distortion");
    distortion.Float("strength", p.distortion.strength, 0.0f);
    distortion.Float("fade", p.distortion.fade, 0.0f);
    r.Bool("applyLighting", p.applyLighting, false);
    // The && stops at the first failure: without "texNM" the cube map is not read at all. The
    // numbers above are already stored by then, so a false result can leave a partly updated
    // record.
    return r.Texture("texNM", p.texNM) && r.Texture("refCube", p.refCube, baseName, "_cube");
}

bool vidPASS_RAIN::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_RAIN_PARAMS& p = RainRecord(record);
    vidPASS_WRITER w(section);
    // Each group is built as a section of its own, filled through its own writer, and only then
    // handed to the parent. The keys must stay the ones ReadParams looks up.
    psSECTION color;
    color.Create();
    vidPASS_WRITER c(color);
    c.Float("intensity", p.color.intensity);
    c.Colour("tint", p.color.tint);
    bool ok = w.Group("color", color);
    psSECTION distortion;
    distortion.Create();
    vidPASS_WRITER d(distortion);
    d.Float("strength", p.distortion.strength);
    d.Float("fade", p.distortion.fade);
    // The &= has no short circuit, so a failed write does not keep the later ones from being
    // tried; the result still ends up false.
    ok &= w.Group("distortion", distortion);
    ok &= w.Bool("applyLighting", p.applyLighting != 0);
    ok &= w.Texture("texNM", p.texNM);
    ok &= w.Texture("refCube", p.refCube);
    return ok;
}

void vidPASS_RAIN::CopyParams(void* destination, const void* source) const { RAIN_OPS::Copy(destination, source); }

int32_t vidPASS_RAIN::CompareParams(const void* a, const void* b) const
{
    // The lambda answers whether two records are equal. Textures count as equal only when both
    // records hold the same texture object, not when two objects have the same content.
    return RAIN_OPS::Compare(a, b, [](const vidPASS_RAIN_PARAMS& x, const vidPASS_RAIN_PARAMS& y) {
        return x.color.intensity == y.color.intensity &&
               vidNearlyEqual4(x.color.tint, y.color.tint, vidCOLOUR_TOLERANCE) &&
               x.distortion.strength == y.distortion.strength && x.distortion.fade == y.distortion.fade &&
               x.applyLighting == y.applyLighting && x.texNM.Get() == y.texNM.Get() &&
               x.refCube.Get() == y.refCube.Get();
    });
}

void vidPASS_RAIN::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_RAIN_PARAMS& p = RainRecord(record);
    vidPassCollectTextures(collector, {&p.texNM, &p.refCube});
}

// Pairs with CreateParams: both go through RAIN_OPS, and the record holds texture references, so
// it must not be released as raw memory.
void vidPASS_RAIN::DestroyParams(void* record) const { RAIN_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_RAIN::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    // Assigns the whole byte, dropping what the caller had in it. The answer is the same for every
    // object and record, and its main and distortion-offset bits match the two branches of
    // SetConstants.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DUDV | vidRENDER_FLAG_ALPHA_KILLED | vidRENDER_FLAG_TRANSLUCENT;
}

void vidPASS_RAIN::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_RAIN::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                 const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    // Bone indices for any skin, without the weights of the skin rule.
    if (object.skinType != vidOBJ_SKIN_NONE)
        streams.Set(vidSTREAM_INDEX);
    if (object.geom & vidPASS_GEOM_COL0)
        streams.Set(kRainColour0);
    // Texture coordinates are requested for every object. The compressed set below is added to
    // them, not used in their place.
    streams.Set(vidSTREAM_TEX0);
    if (object.geom & vidPASS_GEOM_COMPR_TEX)
        streams.Set(kRainCompressedTex0);
}

void vidPASS_RAIN::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // The streams must be filled before ApplyCommonRules, which takes them as an argument.
    GetStreamMask(streams, block, object, platform, record);
    state.blend = kRainBlendAlpha;
    state.alphaBlend = kRainAlphaZero;
    state.cull = 0;
    // Depth is tested but not written: nearer solid geometry hides the drops, while a drop does
    // not hide blended surfaces drawn after it.
    state.zWrite = 0;
    state.zTest = 1;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Without a record the defaults apply, so the key is the unlit one.
    if (RainRecord(record).applyLighting)
        key.Set(vidRAIN_APPLY_LIGHTING);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_RAIN::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                const void* record) const
{
    // Unlike BuildShaderKey there is no fallback to the defaults here: without a record nothing is
    // loaded or bound.
    if (!record)
        return;
    const vidPASS_RAIN_PARAMS& p = RainRecord(record);

    // The object colour, ARGB, as {red, green, blue, alpha}.
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (instance) {
        // An instance without geometry gives opaque white, the same as no instance. For example,
        // 0x80FF4000 becomes red 1.0, green 64/255 = 0.251, blue 0 and alpha 128/255 = 0.502.
        const uint32_t argb = instance->geom ? instance->geom->constantColor : 0xFFFFFFFFu;
        colour[0] = float((argb >> 16) & 0xFF) / 255.0f;
        colour[1] = float((argb >> 8) & 0xFF) / 255.0f;
        colour[2] = float(argb & 0xFF) / 255.0f;
        colour[3] = float(argb >> 24) / 255.0f;
    }
    driver.SetVSConstants(kRainColourRegister, colour, 1);

    txmTEXTURE* base = object.mtl.base.tex.Get();
    // The first one present wins: the record's normal map, the material's base texture, the
    // built-in flat normal map.
    txmTEXTURE* normal = p.texNM ? p.texNM.Get() : base ? base : RainBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP);
    // The filter depends on the material's base texture and the block, not on which texture was
    // chosen. A record with its own normal map still gets point mip filtering in the main block if
    // the material has no base texture.
    RainBind(driver, normal, kRainNormalSampler,
             (!base || block.block == vidBLOCK_DUDV) ? kRainNoAnisoPointMip : kRainOwnFilter);

    // A block that is neither main nor distortion-offset gets just the object colour and the
    // normal map loaded above.
    if (block.block == vidBLOCK_MAIN) {
        RainBind(driver, p.refCube ? p.refCube.Get() : RainBuiltIn(txmBUILT_IN_WHITE), kRainCubeSampler,
                 kRainOwnFilter);
        const float* tint = p.color.tint;
        const float intensity = p.color.intensity;
        // Intensity scales the colour but not the alpha, and nothing is clamped: tint {0.5, 0.25,
        // 1, 0.8} at intensity 5 loads {2.5, 1.25, 5, 0.8}.
        const float pixel[4] = {tint[0] * intensity, tint[1] * intensity, tint[2] * intensity, tint[3]};
        driver.SetPSConstants(kRainTintPixelRegister, pixel, 1);
        const float alpha[4] = {1.0f, 1.0f, 1.0f, tint[3]};
        driver.SetVSConstants(kRainTintVertexRegister, alpha, 1);
        // Without shared settings both light-buffer slots are bound with null. The binds do not
        // depend on applyLighting, which only selects the shader.
        const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
        RainBind(driver, shared ? shared->lightBufferCol : nullptr, kRainLightColSampler, kRainPoint);
        RainBind(driver, shared ? shared->lightBufferDir : nullptr, kRainLightDirSampler, kRainPoint);
    } else if (block.block == vidBLOCK_DUDV) {
        // A fade of 0.1 loads 10. Zero, negative and tiny values take the cap instead, which
        // avoids a division by zero and a negative factor.
        const float fade = p.distortion.fade;
        const float distortion[4] = {p.distortion.strength, fade < kRainMinFade ? kRainMaxInverseFade : 1.0f / fade,
                                     0.0f, 0.0f};
        driver.SetVSConstants(kRainDistortionRegister, distortion, 1);
    }
}

void vidPASS_RAIN::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                        const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                        const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                        const void* record) const
{
    // Moving to another instance repeats the full load, texture binds included, not just the
    // object colour that differs by instance.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Loads nothing: the record's values reach the shaders through SetConstants alone, which also
// needs the object and the full block.
void vidPASS_RAIN::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                        const void*) const
{
}
