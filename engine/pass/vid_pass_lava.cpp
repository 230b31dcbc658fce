// vidPASS_LAVA: the define table, the record's slots, the key, render
// state and streams, and the binds and constants of a draw.
#include "engine/pass/vid_pass_lava.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using LAVA_OPS = vidPASS_RECORD_OPS<vidPASS_LAVA_PARAMS>;

// Reading and writing share this table, so a name WriteParams stores is one ReadParams knows.
// Renaming an entry would orphan sections that were saved with the old name.
constexpr const char* kLavaBlendNames[vidLAVA_BLEND_COUNT] = {"opaque", "additive"};

// Blend codes: 2 opaque (blending off), 5 additive.
constexpr uint8_t kLavaBlendOpaque = 2;
constexpr uint8_t kLavaBlendAdditive = 5;

// Stream requested in addition to vidSTREAM_TEX0 when the geometry has compressed texture
// coordinates.
constexpr int32_t kLavaCompressedTex0 = 41;
constexpr uint32_t kLavaNoiseSampler = 3;
constexpr uint32_t kLavaDepthSampler = 4;
constexpr uint32_t kLavaSurfaceSampler = 5;
// Sampling flags: the textures' own, the depth with anisotropy off.
constexpr uint32_t kLavaOwnFilter = 0;
constexpr uint32_t kLavaNoAniso = 1;
constexpr int32_t kLavaOwnWord = -1;
// First of two consecutive pixel registers, c41 and c42. The ABI entry and the upload in
// SetConstants both start from it, so moving it moves both.
constexpr uint32_t kLavaFirstPixel = 41;

// The count of 2 has to match the number of rows SetConstants uploads.
const vidPASS_ABI_CONSTANT kLavaConstants[] = {{vidDEFINE_PIXEL, int32_t(kLavaFirstPixel), 2, "lava"}};
const vidPASS_ABI_SAMPLER kLavaSamplers[] = {
    {kLavaNoiseSampler, "noise"},
    {kLavaDepthSampler, "depth"},
    {kLavaSurfaceSampler, "surface"},
};
// The sampler count follows from its table, but the constant count is a literal 1 and must be
// raised by hand when kLavaConstants grows.
const vidPASS_ABI kLavaAbi = {kLavaConstants, 1, kLavaSamplers,
                              int32_t(sizeof kLavaSamplers / sizeof kLavaSamplers[0])};

// The record, or the defaults for none.
const vidPASS_LAVA_PARAMS& LavaRecord(const void* record)
{
    // Built once on first use and shared read-only by the calls that come without a record. It
    // lets the flag and key functions work on a null record, while the functions that need real
    // data return before getting here.
    static const vidPASS_LAVA_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_LAVA_PARAMS*>(record) : kDefault;
}

txmTEXTURE* LavaWhite()
{
    // Without a texture manager there is no white texture either, and the bind is then handed
    // null.
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr;
}

}   // namespace

vidPASS_LAVA::vidPASS_LAVA() : vidPASS_KIND(vidPASS_INDEX_LAVA, kLavaAbi)
{
    RegisterOwnDefine(vidLAVA_DEF_EDGE_GLOW, "LAVA_EDGE_GLOW", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidLAVA_DEF_BLEND_ADD, "LAVA_BLEND_ADD", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidLAVA_DEF_DISABLE_HDR_FOG_SSAO, "LAVA_DISABLE_HDR_FOG_SSAO", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassLava()
{
    // Constructed on the first call, with the language guaranteeing a single construction even if
    // threads race. The pointer stays owned by this function and must not be deleted.
    static vidPASS_LAVA pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_LAVA::CreateParams() const { return LAVA_OPS::Create(); }

bool vidPASS_LAVA::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_LAVA_PARAMS& p = *static_cast<vidPASS_LAVA_PARAMS*>(record);
    // The property-text parameter is unnamed and null goes to the reader, so overrides have no
    // effect on this pass.
    vidPASS_READER r(section, nullptr, "vid.sdr.lava");
    vidPASS_READER noise = r.Group("noise");
    // A failed texture read ends the function at once and leaves the record partly filled. If the
    // surface texture fails, for example, the noise values are already replaced while the glow,
    // emissive and blend fields still hold what they had before.
    if (!noise.Texture("tex", p.noise.tex, baseName))
        return false;
    noise.Float("tile", p.noise.tile, 0.0f);
    noise.Float("scale", p.noise.scale, 0.0f);
    noise.Float("speed", p.noise.speed, 0.0f);
    vidPASS_READER surface = r.Group("surface");
    if (!surface.Texture("tex", p.surface.tex, baseName))
        return false;
    surface.Float("intensity", p.surface.intensity, 0.0f);
    surface.Float("tile", p.surface.tile, 0.0f);
    r.Bool("edge_glow_enabled", p.edge_glow_enabled, false);
    r.Group("edge_glow_params").Float("depth", p.edge_glow_params.depth, 0.0f);
    r.Float("emissive", p.emissive, 0.0f);
    // Together with the two textures, the blend name decides the result; the outcome of the float
    // and bool reads is not looked at.
    return r.Enum("blend_mode", kLavaBlendNames, vidLAVA_BLEND_COUNT, p.blend_mode);
}

bool vidPASS_LAVA::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_LAVA_PARAMS& p = LavaRecord(record);
    vidPASS_WRITER w(section);
    // Each group is filled in a local section first and handed to the parent writer once complete.
    psSECTION noise;
    noise.Create();
    vidPASS_WRITER n(noise);
    n.Texture("tex", p.noise.tex);
    n.Float("tile", p.noise.tile);
    n.Float("scale", p.noise.scale);
    n.Float("speed", p.noise.speed);
    bool ok = w.Group("noise", noise);
    psSECTION surface;
    surface.Create();
    vidPASS_WRITER s(surface);
    s.Texture("tex", p.surface.tex);
    s.Float("intensity", p.surface.intensity);
    s.Float("tile", p.surface.tile);
    // The &= does not short-circuit, so a failed write does not stop the later fields from being
    // written; it only turns the final result false.
    ok &= w.Group("surface", surface);
    ok &= w.Bool("edge_glow_enabled", p.edge_glow_enabled != 0);
    psSECTION glow;
    glow.Create();
    vidPASS_WRITER(glow).Float("depth", p.edge_glow_params.depth);
    ok &= w.Group("edge_glow_params", glow);
    ok &= w.Float("emissive", p.emissive);
    ok &= w.Enum("blend_mode", kLavaBlendNames, vidLAVA_BLEND_COUNT, p.blend_mode);
    return ok;
}

void vidPASS_LAVA::CopyParams(void* destination, const void* source) const { LAVA_OPS::Copy(destination, source); }

int32_t vidPASS_LAVA::CompareParams(const void* a, const void* b) const
{
    return LAVA_OPS::Compare(a, b, [](const vidPASS_LAVA_PARAMS& x, const vidPASS_LAVA_PARAMS& y) {
        // Textures match by identity, so two separate textures with equal contents differ. Floats
        // compare exactly, which means a record holding a not-a-number differs even from its own
        // copy. A field added to the record must be added here too, or records differing only in
        // it would count as equal.
        return x.noise.tex.Get() == y.noise.tex.Get() && x.noise.tile == y.noise.tile &&
               x.noise.scale == y.noise.scale && x.noise.speed == y.noise.speed &&
               x.surface.tex.Get() == y.surface.tex.Get() && x.surface.intensity == y.surface.intensity &&
               x.surface.tile == y.surface.tile && x.edge_glow_enabled == y.edge_glow_enabled &&
               x.edge_glow_params.depth == y.edge_glow_params.depth && x.emissive == y.emissive &&
               x.blend_mode == y.blend_mode;
    });
}

void vidPASS_LAVA::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_LAVA_PARAMS& p = LavaRecord(record);
    // Reports just the textures the record refers to. The object's base texture and the float
    // target, which SetConstants may also bind, are not reported here.
    vidPassCollectTextures(collector, {&p.noise.tex, &p.surface.tex});
}

void vidPASS_LAVA::DestroyParams(void* record) const { LAVA_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_LAVA::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    const vidPASS_LAVA_PARAMS& p = LavaRecord(record);
    // Assignment clears whatever the caller had in the flags. An opaque record without glow ends
    // with the main flag alone; turning on the edge glow adds the translucent flag even though the
    // blend mode is still opaque.
    flags = vidRENDER_FLAG_MAIN;
    if (p.edge_glow_enabled || p.blend_mode != vidLAVA_BLEND_OPAQUE)
        flags |= vidRENDER_FLAG_TRANSLUCENT;
}

void vidPASS_LAVA::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_LAVA::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                 const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    // Texture coordinates only for a base texture; no normal, tangent or
    // colour.
    if (object.mtl.base.tex) {
        // The test is on the object's base texture, not the record's: a record with its own noise
        // and surface textures still gets no texture coordinates on an object without a base
        // texture.
        streams.Set(vidSTREAM_TEX0);
        if (object.geom & vidPASS_GEOM_COMPR_TEX)
            streams.Set(kLavaCompressedTex0);
    }
}

void vidPASS_LAVA::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // The mask has to be filled before ApplyCommonRules below, which takes it as input. Calling
    // GetStreamMask keeps the key and the separately queried streams in agreement.
    GetStreamMask(streams, block, object, platform, record);
    const vidPASS_LAVA_PARAMS& p = LavaRecord(record);
    // Depth is tested but not written in both blend modes, so even opaque lava leaves the depth
    // buffer unchanged.
    state.zWrite = 0;
    state.zTest = 1;
    // Colour and alpha blending get the same code. A mode that is neither of the two leaves both
    // at the caller's values.
    if (p.blend_mode == vidLAVA_BLEND_OPAQUE) {
        state.blend = kLavaBlendOpaque;
        state.alphaBlend = kLavaBlendOpaque;
    } else if (p.blend_mode == vidLAVA_BLEND_ADDITIVE) {
        state.blend = kLavaBlendAdditive;
        state.alphaBlend = kLavaBlendAdditive;
    }
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    // The alpha kill comes from the object's base texture, not from the lava textures. Without
    // that usage, alphaKill and alphaRef are left as the caller set them.
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*base);
    }
    state.cull = 2;
    // The biases belong to the object, so one record can be drawn with different depth offsets on
    // different objects.
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (p.edge_glow_enabled)
        key.Set(vidLAVA_DEF_EDGE_GLOW);
    if (p.blend_mode == vidLAVA_BLEND_ADDITIVE)
        key.Set(vidLAVA_DEF_BLEND_ADD);
    // Tests the flags passed in, not the record. With flags from GetRenderFlags, a PS3 draw of
    // opaque lava without glow sets this define, while glow or additive blending keeps it off.
    if (platform.id == vidPLATFORM_PS3 && !(renderFlags & vidRENDER_FLAG_TRANSLUCENT))
        key.Set(vidLAVA_DEF_DISABLE_HDR_FOG_SSAO);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_LAVA::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                const void* record) const
{
    // With no record nothing is loaded or bound, so registers and samplers keep their earlier
    // contents; the defaults are not used here as they are for the key.
    if (!record)
        return;
    const vidPASS_LAVA_PARAMS& p = LavaRecord(record);
    const float t = gsFRAME_STATE::GetGameTime();
    // An instance without object data counts as fully opaque. Opacity scales the emissive term
    // alone: emissive 4 at opacity 0.25 loads 1.
    const float opacity = instance && instance->geom ? instance->geom->opacity : 1.0f;
    // A depth of 0 loads the infinity of 1 / 0 as it is.
    const float registers[2][4] = {
        {p.noise.scale, p.noise.speed * t, p.noise.tile, p.surface.tile},
        {p.emissive * opacity, 1.0f / p.edge_glow_params.depth, p.surface.intensity, 0.0f},
    };
    // Both rows go up in one call, which relies on the array being contiguous. The speed is
    // already multiplied by the game time, so speed 0.5 at time 10 loads 5, and the depth goes in
    // as its reciprocal, so 0.5 loads 2.
    driver.SetPSConstants(kLavaFirstPixel, registers[0], 2);

    // The noise falls back on the object's base texture and then on white, whereas the surface
    // goes straight to white.
    txmTEXTURE* noise = p.noise.tex ? p.noise.tex.Get() : object.mtl.base.tex.Get();
    txmBindTexture(noise ? noise : LavaWhite(), driver, kLavaNoiseSampler, kLavaOwnFilter, kLavaOwnWord, true);
    txmBindTexture(p.surface.tex ? p.surface.tex.Get() : LavaWhite(), driver, kLavaSurfaceSampler, kLavaOwnFilter,
                   kLavaOwnWord, true);
    // The depth sampler reads the driver's shared float target, looked up again on each call;
    // without settings, null is passed to the bind.
    const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
    txmBindTexture(shared ? shared->floatTarget : nullptr, driver, kLavaDepthSampler, kLavaNoAniso, kLavaOwnWord, true);
}

void vidPASS_LAVA::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                        const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                        const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                        const void* record) const
{
    // Reloads everything for each instance, since the opacity in the second register depends on
    // the instance.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Empty because SetConstants already loads the record's values along with the time and opacity
// they are multiplied by.
void vidPASS_LAVA::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                        const void*) const
{
}
