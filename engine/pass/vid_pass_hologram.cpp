// vidPASS_HOLOGRAM: the define table, shader key, render state, streams,
// binds and constants of a draw.
#include "engine/pass/vid_pass_hologram.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_platform.h"

namespace {

// Blend codes: 3 alpha blend, 5 additive; alpha blend codes 0 destination
// alpha kept, 5 one onto one.
constexpr uint8_t kHologramBlendAlpha = 3;
constexpr uint8_t kHologramBlendAdditive = 5;
constexpr uint8_t kHologramAlphaKept = 0;
constexpr uint8_t kHologramAlphaAdded = 5;
// The platform value of the Xbox 360 family.
constexpr int8_t kHologramXbox360Value0 = 28;
// The object colour of a draw without object data.
constexpr uint32_t kHologramWhite = 0xFFFFFFFFu;

// Each row gives the stage, first register, count and name. SetConstants fills these ranges
// completely: vertex c20-c23 and pixel c40-c50, with "uv" holding the same sixteen floats in both
// stages.
const vidPASS_ABI_CONSTANT kHologramConstants[] = {
    {vidDEFINE_VERTEX, 20, 4, "uv"},
    {vidDEFINE_PIXEL, 40, 4, "uv"},
    {vidDEFINE_PIXEL, 44, 4, "shading"},
    {vidDEFINE_PIXEL, 48, 3, "tints"},
};
const vidPASS_ABI_SAMPLER kHologramSamplers[] = {{3, "diffuse"}, {4, "nm"}, {5, "layer1"}, {6, "layer2"}};
// The two counts are written out by hand and must change with the tables above.
const vidPASS_ABI kHologramAbi = {kHologramConstants, 4, kHologramSamplers, 4};

// Does no null check; BuildShaderKey and SetConstants test the pointer before they call it.
const vidPASS_HOLOGRAM_PARAMS& HologramPassRecord(const void* record)
{
    return *static_cast<const vidPASS_HOLOGRAM_PARAMS*>(record);
}

// Prefers the record's texture, then the manager's built-in one. The result is null when there is
// no texture manager, and the caller passes that on to the bind.
txmTEXTURE* HologramOr(txmTEXTURE* texture, int builtIn)
{
    if (texture)
        return texture;
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(builtIn) : nullptr;
}

// Loads a single register; a stage other than vidDEFINE_VERTEX goes to the pixel shader.
void HologramRow(vidDRIVER_INTERFACE& driver, int32_t stage, uint32_t reg, float x, float y, float z, float w)
{
    const float row[4] = {x, y, z, w};
    if (stage == vidDEFINE_VERTEX)
        driver.SetVSConstants(reg, row, 1);
    else
        driver.SetPSConstants(reg, row, 1);
}

}   // namespace

// All eight defines are for the pixel shader only, so none of the pass's own options selects a
// different vertex shader.
vidPASS_HOLOGRAM::vidPASS_HOLOGRAM() : vidPASS_KIND(vidPASS_INDEX_HOLOGRAM, kHologramAbi)
{
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER1_SCREEN_MAPPING, "HOLOGRAM_LAYER1_SCREEN_MAPPING", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER1_BLEND_ADD, "HOLOGRAM_LAYER1_BLEND_ADD", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER1_ALPHA_SRC_BASE, "HOLOGRAM_LAYER1_ALPHA_SRC_BASE", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER1_EMBOSSMENT, "HOLOGRAM_LAYER1_EMBOSSMENT", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER2_SCREEN_MAPPING, "HOLOGRAM_LAYER2_SCREEN_MAPPING", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER2_BLEND_ADD, "HOLOGRAM_LAYER2_BLEND_ADD", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_LAYER2_ALPHA_SRC_BASE, "HOLOGRAM_LAYER2_ALPHA_SRC_BASE", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidHOLOGRAM_DEF_USE_HDR, "HOLOGRAM_USE_HDR", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassHologram()
{
    static vidPASS_HOLOGRAM pass;
    return &pass;
}

// Overwrites the caller's flags instead of adding to them, and gives the same answer for every
// object and record, including one with depthPath set.
void vidPASS_HOLOGRAM::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT;
}

void vidPASS_HOLOGRAM::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                     const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// Derives the streams from the geometry bits of the object alone; the record plays no part, so
// layers that use screen mapping still ask for the texture coordinates.
void vidPASS_HOLOGRAM::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                     const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    streams.Set(vidSTREAM_TEX0);
    streams.Set(16);
    const uint32_t geom = object.geom;
    // The bit of the second coordinate set lies directly above that of the first, hence the shift
    // by one; the second tangent set is tested in the same way.
    const bool tex1 = (geom & (vidPASS_GEOM_TEX0 << 1)) != 0;
    const bool tang1 = (geom & (vidPASS_GEOM_TANG0 << 1)) != 0;
    if (geom & vidPASS_GEOM_COL0)
        streams.Set(30);
    if (tex1)
        streams.Set(37);
    if (geom & vidPASS_GEOM_NORM)
        streams.Set(12);
    if (geom & vidPASS_GEOM_NORM_IN_VERT4)
        streams.Set(15);
    if (tang1)
        streams.Set(17);
    if (geom & vidPASS_GEOM_COMPR_NORM)
        streams.Set(13);
    // The compression bit covers both tangent sets, so the second stream is asked for only when
    // the object has that set: 21 alone with one set, 21 and 22 with two.
    if (geom & vidPASS_GEOM_COMPR_TANG) {
        streams.Set(21);
        if (tang1)
            streams.Set(22);
    }
    // Works like the tangents: an object with compressed coordinates and a second set gets 41 and
    // 42 here, besides 37 from above.
    if (geom & vidPASS_GEOM_COMPR_TEX) {
        streams.Set(41);
        if (tex1)
            streams.Set(42);
    }
}

// Render state and defines both come from the record. The streams are gathered first because
// ApplyCommonRules takes them as input.
void vidPASS_HOLOGRAM::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                      const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                      const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                      const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    // Stands in for a missing record, so that the code below needs no null checks and the draw
    // gets the record type's default values. It is shared by all calls and never written.
    static const vidPASS_HOLOGRAM_PARAMS kNoRecord;
    const vidPASS_HOLOGRAM_PARAMS& p = record ? HologramPassRecord(record) : kNoRecord;
    // Any mode other than vidHOLOGRAM_BLEND_BLEND is treated as additive.
    const bool blend = p.blendMode == vidHOLOGRAM_BLEND_BLEND;
    state.blend = blend ? kHologramBlendAlpha : kHologramBlendAdditive;
    state.alphaBlend = blend ? kHologramAlphaKept : kHologramAlphaAdded;
    // depthPath swaps what the draw writes: with it depth only, without it colour and alpha only.
    // The depth test stays on in both cases.
    state.colorWrite = p.depthPath ? 0 : 1;
    state.writeAlpha = p.depthPath ? 0 : 1;
    state.zWrite = p.depthPath ? 1 : 0;
    state.zTest = 1;
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;
    // sRGB writes are on for the alpha blend and off for the additive one.
    state.gammaWrite = blend ? 1 : 0;
    // On other platforms the field keeps the value the caller gave it.
    if (platform.id == vidPLATFORM_XBOX360)
        state.platformValue0 = kHologramXbox360Value0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Only sets defines and never clears one, so whatever ApplyCommonRules put into the key stays.
    const auto set = [&key](int32_t define, bool on) {
        if (on)
            key.Set(define);
    };
    // Kept in a variable because it decides two defines: a layer 1 with embossment enabled but
    // screen mapping chosen gets the mapping define and not the embossment one.
    const bool screen1 = p.layer1.uv_source == vidHOLOGRAM_UV_SCREEN;
    set(vidHOLOGRAM_DEF_LAYER1_SCREEN_MAPPING, screen1);
    set(vidHOLOGRAM_DEF_LAYER1_BLEND_ADD, p.layer1.blendMode == vidHOLOGRAM_LAYER_ADD);
    set(vidHOLOGRAM_DEF_LAYER1_ALPHA_SRC_BASE, p.layer1.alphaSource == vidHOLOGRAM_ALPHA_BASE);
    // Screen-mapped layers have no surface to emboss.
    set(vidHOLOGRAM_DEF_LAYER1_EMBOSSMENT, p.layer1.enable_embossment && !screen1);
    set(vidHOLOGRAM_DEF_LAYER2_SCREEN_MAPPING, p.layer2.uv_source == vidHOLOGRAM_UV_SCREEN);
    set(vidHOLOGRAM_DEF_LAYER2_BLEND_ADD, p.layer2.blendMode == vidHOLOGRAM_LAYER_ADD);
    set(vidHOLOGRAM_DEF_LAYER2_ALPHA_SRC_BASE, p.layer2.alphaSource == vidHOLOGRAM_ALPHA_BASE);
    set(vidHOLOGRAM_DEF_USE_HDR, p.useHDR != 0);
}

// Loads the constants and textures of a draw in one go. Without a record it returns at once,
// leaving registers and samplers as the previous draw set them, although BuildShaderKey does
// accept a missing record.
void vidPASS_HOLOGRAM::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                    const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                    const void* record) const
{
    if (!record)
        return;
    const vidPASS_HOLOGRAM_PARAMS& p = HologramPassRecord(record);
    const vidHOLOGRAM_LAYER_BASE& b = p.layerBase;
    const vidHOLOGRAM_LAYER& l1 = p.layer1;
    const vidHOLOGRAM_LAYER& l2 = p.layer2;

    // The scroll speeds and scales, to both stages.
    const float uv[4][4] = {
        {b.uv_scroll_speed_x, b.uv_scroll_speed_y, l1.uv_scroll_speed_x, l1.uv_scroll_speed_y},
        {l2.uv_scroll_speed_x, l2.uv_scroll_speed_y, 1.0f, 1.0f},
        {1.0f, 1.0f, l1.uv_scale_x, l1.uv_scale_y},
        {l2.uv_scale_x, l2.uv_scale_y, 1.0f, 1.0f},
    };
    // Each register packs two x, y pairs: layer 1's scale, for example, is in zw of vertex c22 and
    // of pixel c42. The pairs of 1.0 are fixed and do not come from the record.
    driver.SetVSConstants(20, &uv[0][0], 4);
    driver.SetPSConstants(40, &uv[0][0], 4);

    // Here and in c45, x, y and z stand for the base layer, layer 1 and layer 2, in that order.
    HologramRow(driver, vidDEFINE_PIXEL, 44, b.emissive, l1.emissive, l2.emissive, 1.0f);
    HologramRow(driver, vidDEFINE_PIXEL, 45, b.add_bloom, l1.add_bloom, l2.add_bloom, 0.0f);
    // Contrast and depth are scaled before loading: a fake_light_contrast of 3 arrives as 1.5 and
    // an embossment_depth of 1 as 0.1.
    HologramRow(driver, vidDEFINE_PIXEL, 46, p.fresnel_power, p.fresnel_intensity, b.fake_light_contrast * 0.5f,
                l1.embossment_depth * 0.1f);
    HologramRow(driver, vidDEFINE_PIXEL, 47, b.specular_intensity, b.specular_power, 1.0f, 1.0f);

    // Layer 1's tint by the object colour (ARGB).
    const uint32_t colour = instance && instance->geom ? instance->geom->constantColor : kHologramWhite;
    // Each colour byte becomes a factor from 0 to 1. The colour 0x80FF4000 keeps layer 1's red,
    // scales green by 64 / 255 (about 0.25), removes blue and scales alpha by 128 / 255 (about
    // 0.5). White changes nothing, which is why it serves when there is no object data.
    const float tints[3][4] = {
        {b.tint[0], b.tint[1], b.tint[2], b.tint[3]},
        {l1.tint[0] * float((colour >> 16) & 0xFFu) / 255.0f, l1.tint[1] * float((colour >> 8) & 0xFFu) / 255.0f,
         l1.tint[2] * float(colour & 0xFFu) / 255.0f, l1.tint[3] * float(colour >> 24) / 255.0f},
        {l2.tint[0], l2.tint[1], l2.tint[2], l2.tint[3]},
    };
    // The base layer goes to c48, layer 1 to c49 and layer 2 to c50.
    driver.SetPSConstants(48, &tints[0][0], 3);

    // The record's diffuse texture wins over the object's base texture. Unlike the three binds
    // below, this one has no built-in texture to fall back on.
    txmBindTexture(b.tex_diffuse ? b.tex_diffuse.Get() : object.mtl.base.tex.Get(), driver, 3, 0, -1, true);
    // A missing normal map is replaced by the flat one, so sampler 4 does not keep the map of an
    // earlier draw.
    txmBindTexture(HologramOr(b.tex_normalmap.Get(), txmBUILT_IN_FLAT_NORMAL_MAP), driver, 4, 0, -1, true);
    txmBindTexture(HologramOr(l1.texture.Get(), txmBUILT_IN_BLACK), driver, 5, 0, -1, true);
    txmBindTexture(HologramOr(l2.texture.Get(), txmBUILT_IN_BLACK), driver, 6, 0, -1, true);
}

// Repeats the full load, since layer 1's tint depends on the instance's colour; the textures are
// bound again as well.
void vidPASS_HOLOGRAM::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                            const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                            const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                            const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

// Deliberately loads nothing: the record's values and textures go out with SetConstants, so
// calling this alone does not prepare a draw.
void vidPASS_HOLOGRAM::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                            const void*) const
{
}
