// vidPASS_DECAL: the define table, the shader key, the render state, the
// vertex streams, the render flags and the constants of a decal batch.
#include <algorithm>
#include <bit>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_decal_vertex.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_platform.h"

namespace {

constexpr int32_t kDecalBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kDecalPixel = vidDEFINE_PIXEL;

constexpr vidPASS_OWN_DEFINE kDecalDefines[] = {
    {vidDECAL_DEF_PARALLAX_BASIC, "PTE_DECAL_PARALLAX_BASIC", kDecalBoth},
    {vidDECAL_DEF_AKILL_BASE, "PTE_DECAL_AKILL_BASE", kDecalPixel},
    {vidDECAL_DEF_REFLECTION, "PTE_DECAL_REFLECTION", kDecalBoth},
    {vidDECAL_DEF_USE_LIGHTSET, "PTE_DECAL_USE_LIGHTSET", kDecalBoth},
    {vidDECAL_DEF_IS_GLOWING, "PTE_DECAL_IS_GLOWING", kDecalBoth},
    {vidDECAL_DEF_BLEND_ADD, "DECAL_BLEND_ADD", kDecalPixel},
    {vidDECAL_DEF_BLEND_MUL, "DECAL_BLEND_MUL", kDecalPixel},
    {vidDECAL_DEF_ALPHA_BLEND, "DECAL_ALPHA_BLEND", kDecalPixel},
};

// The fixed streams: the decal batches' vertex (vid_pass_decal_vertex.h):
// position, normals, tangents, both colours and four texture-coordinate
// sets with their compressed and four-component forms.
constexpr vidSTREAM_MASK kDecalStreams = {
    {uint32_t(vidDECAL_VERTEX_FORMAT & 0xFFFFFFFFu), uint32_t(vidDECAL_VERTEX_FORMAT >> 32)}};
// Pins how the 64-bit format splits into the two mask words, so a changed vertex layout stops the
// build here. For example bit 36, the first texture coordinates, becomes bit 4 of words[1], part
// of its 0xF0.
static_assert(kDecalStreams.words[0] == 0xC0213001u && kDecalStreams.words[1] == 0x00420CF0u);

// Thresholds: glowing strictly above, parallax strictly below.
constexpr float kDecalGlowThreshold = 0.001f;
// Compared with a squared distance, so 100 means 10 units from the camera.
constexpr float kDecalParallaxDistance = 100.0f;
// The depth biases of the depth block and of the others.
constexpr float kDecalDepthBiasDepthBlock = std::bit_cast<float>(0xB68637BDu);
// The bit pattern fixes the exact float: about -0.00008 here against about -0.000004 for the depth
// block, twenty times as large.
constexpr float kDecalDepthBias = std::bit_cast<float>(0xB8A7C5ACu);
constexpr float kDecalSlopeBias = -1.0f;

// Render-state codes.
constexpr uint8_t kDecalBlendAlpha = 3;
constexpr uint8_t kDecalBlendAddAlpha = 4;
constexpr uint8_t kDecalBlendAdd = 5;
constexpr uint8_t kDecalBlendOpaque = 2;
constexpr uint8_t kDecalBlendMultiply = 8;
constexpr uint8_t kDecalAlphaBlendZero = 1;
constexpr uint8_t kDecalAlphaBlendKeep = 0;
constexpr uint32_t kDecalAlphaRefBlend = 16;
constexpr uint32_t kDecalAlphaRefOpaque = 128;

// Sampling flags: 0 the texture's own, 3 anisotropy off and point mip
// filter, 4 point minification and magnification.
constexpr uint32_t kDecalOwnFlags = 0;
constexpr uint32_t kDecalNoAnisoPointMip = 3;
constexpr uint32_t kDecalPointFilters = 4;

// The pass's shader ABI.
const vidPASS_ABI_CONSTANT kDecalConstants[] = {
    {vidDEFINE_PIXEL, 40, 1, "parallax"},
    {vidDEFINE_PIXEL, 41, 1, "glow"},
    {vidDEFINE_PIXEL, 47, 7, "ambient_light"},
};
// The slots here and the registers above must agree with the numbers SetConstants passes to the
// driver; a change in one place needs the same change in the other.
const vidPASS_ABI_SAMPLER kDecalSamplers[] = {
    {0, "light_buffer_col"}, {3, "diffuse"},   {4, "height"},     {5, "base"},
    {6, "normal_map"},       {7, "detail_nm"}, {8, "reflection"}, {9, "light_buffer_dir"},
};
const vidPASS_ABI kDecalAbi = {kDecalConstants, int32_t(sizeof kDecalConstants / sizeof kDecalConstants[0]),
                               kDecalSamplers, int32_t(sizeof kDecalSamplers / sizeof kDecalSamplers[0])};

const vidPASS_DECAL_PARAMS& DecalKey(const void* record) { return *static_cast<const vidPASS_DECAL_PARAMS*>(record); }

// False at exactly the threshold and for a NaN. GetRenderFlags and BuildShaderKey both ask here,
// so they share one limit.
bool DecalGlowing(const vidPASS_DECAL_PARAMS& p) { return p.glowIntensity > kDecalGlowThreshold; }

void DecalBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, -1, true);
}

}   // namespace

vidPASS_DECAL::vidPASS_DECAL() : vidPASS_KIND(vidPASS_INDEX_DECAL, kDecalAbi) { RegisterOwnDefines(kDecalDefines); }

vidPASS* vidGetPassDecal()
{
    static vidPASS_DECAL pass;
    return &pass;
}

// Without a record the answer is the two base flags. Glow counts here in each blend mode: a
// "blend" record with glowIntensity 0.5 gets both translucent flags, an "opaque" one only the
// second.
void vidPASS_DECAL::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_ALPHA_KILLED;
    if (!record)
        return;
    const vidPASS_DECAL_PARAMS& p = DecalKey(record);
    if (p.blendMode != vidDECAL_BLEND_OPAQUE)
        flags |= vidRENDER_FLAG_TRANSLUCENT;
    if (DecalGlowing(p))
        flags |= vidRENDER_FLAG_TRANSLUCENT_2;
}

void vidPASS_DECAL::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_DECAL::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                  const vidPASS_PLATFORM&, const void*) const
{
    streams = kDecalStreams;
}

// Fills the streams first, then the state, then the key: the common rules, followed by the pass's
// own bits. Without a record it returns with key, state and streams untouched.
void vidPASS_DECAL::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                   const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                   const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    if (!record)
        return;
    const vidPASS_DECAL_PARAMS& p = DecalKey(record);
    GetStreamMask(streams, block, object, platform, record);

    const bool glowing = DecalGlowing(p);
    // Colour and alpha are written in the main block, and in the depth block only when the
    // platform has z_sample_float and is not the PS3. In other blocks both switches are 0.
    const bool writes = block.block == vidBLOCK_MAIN ||
                        (block.block == vidBLOCK_DEPTH && platform.id != vidPLATFORM_PS3 && platform.z_sample_float);
    state.colorWrite = writes ? 1 : 0;
    state.writeAlpha = writes ? 1 : 0;
    state.zWrite = p.blendMode == vidDECAL_BLEND_OPAQUE ? 1 : 0;
    state.depthBias = block.block == vidBLOCK_DEPTH ? kDecalDepthBiasDepthBlock : kDecalDepthBias;
    state.slopeBias = kDecalSlopeBias;
    state.alphaKill = 1;
    state.alphaBlend = kDecalAlphaBlendKeep;
    switch (p.blendMode) {
    case vidDECAL_BLEND_ADD:
        state.alphaRef = kDecalAlphaRefBlend;
        state.blend = glowing ? kDecalBlendAdd : kDecalBlendAddAlpha;
        break;
    case vidDECAL_BLEND_OPAQUE:
        state.alphaRef = kDecalAlphaRefOpaque;
        state.blend = kDecalBlendOpaque;
        state.alphaBlend = kDecalAlphaBlendZero;
        break;
    case vidDECAL_BLEND_MUL:
        state.alphaRef = 0;
        state.blend = kDecalBlendMultiply;
        break;
    // Also takes a blendMode outside 0-3, which the last define rule below likewise treats as
    // blended.
    default:   // "blend"
        state.alphaRef = kDecalAlphaRefBlend;
        state.blend = kDecalBlendAlpha;
        break;
    }

    // Needs the streams already filled, since the stream defines are derived from them.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Only turns bits on: a false condition does not clear a bit the key already holds.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    // The Xbox 360 has parallax without the feature bit. The define still needs a height map and a
    // near decal: a squared distance of 64 passes, exactly 100 does not.
    const bool parallaxOn = (features & vidFEATURE_PARALLAX) || platform.id == vidPLATFORM_XBOX360;
    const txmTEXTURE* base = p.base.Get();
    set(vidDECAL_DEF_PARALLAX_BASIC, parallaxOn && p.hm && p.squaredDistToCam < kDecalParallaxDistance);
    set(vidDECAL_DEF_AKILL_BASE, vidPassHasUsage(base, txmUSAGE_ALPHA_KILL));
    set(vidDECAL_DEF_REFLECTION, p.cube.Get() != nullptr);
    set(vidDECAL_DEF_USE_LIGHTSET, p.lightData != nullptr);
    set(vidDECAL_DEF_IS_GLOWING, p.blendMode == vidDECAL_BLEND_ADD && glowing);
    set(vidDECAL_DEF_BLEND_ADD, p.blendMode == vidDECAL_BLEND_ADD);
    set(vidDECAL_DEF_BLEND_MUL, p.blendMode == vidDECAL_BLEND_MUL);
    set(vidDECAL_DEF_ALPHA_BLEND, p.blendMode != vidDECAL_BLEND_OPAQUE);
}

// Takes parallax, glow and reflection from the key instead of deciding them again, so what is
// loaded matches the shader variant BuildShaderKey chose. Without a record nothing is bound, the
// light buffers included.
void vidPASS_DECAL::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY& key,
                                 const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const void* record) const
{
    if (!record)
        return;
    const vidPASS_DECAL_PARAMS& p = DecalKey(record);
    if (block.block == vidBLOCK_MAIN) {
        const bool parallax = key.Test(vidDECAL_DEF_PARALLAX_BASIC);
        DecalBind(driver, p.dif.Get(), 3, kDecalOwnFlags);
        DecalBind(driver, p.nm.Get(), 6, kDecalNoAnisoPointMip);
        DecalBind(driver, p.base.Get(), 5, kDecalNoAnisoPointMip);
        if (parallax)
            DecalBind(driver, p.hm.Get(), 4, kDecalNoAnisoPointMip);
        DecalBind(driver, p.detnm.Get(), 7, kDecalNoAnisoPointMip);
        if (parallax) {
            // The diffuse texture's larger side; a null texture has size 0.
            // x and w are not read by the shaders and load as 0.
            const txmTEXTURE* dif = p.dif.Get();
            // A 512 x 256 diffuse texture gives 512.
            const float size = dif ? float(std::max(dif->GetWidth(), dif->GetHeight())) : 0.0f;
            const float row[4] = {0.0f, size, 0.0f, 0.0f};
            driver.SetPSConstants(40, row, 1);
        }
        // x is 0 unless the glow define is set, and that define needs "add": an opaque record with
        // glowIntensity 0.5 loads 0. y is the fourth component of the ambient colour, or 0 without
        // light data. The row is loaded even when both are 0, so no earlier decal's glow stays
        // behind.
        const float glow[4] = {key.Test(vidDECAL_DEF_IS_GLOWING) ? p.glowIntensity : 0.0f,
                               p.lightData ? p.lightData->ambientColour[3] : 0.0f, 0.0f, 0.0f};
        driver.SetPSConstants(41, glow, 1);
        // Seven rows of four floats, so 28 consecutive floats are read starting at ambient[0][0].
        // Without light data the rows are not loaded, and a key built from the same record lacks
        // the light-set define.
        if (p.lightData)
            driver.SetPSConstants(47, &p.lightData->ambient[0][0], 7);
        if (key.Test(vidDECAL_DEF_REFLECTION))
            DecalBind(driver, p.cube.Get(), 8, kDecalOwnFlags);
    } else if (block.block == vidBLOCK_DEPTH) {
        DecalBind(driver, p.dif.Get(), 3, kDecalOwnFlags);
        DecalBind(driver, p.base.Get(), 5, kDecalNoAnisoPointMip);
    }
    // Done for each block kind, also those with no branch above. Without settings, null textures
    // are passed for both slots and the binds are not skipped.
    const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
    DecalBind(driver, shared ? shared->lightBufferCol : nullptr, 0, kDecalPointFilters);
    DecalBind(driver, shared ? shared->lightBufferDir : nullptr, 9, kDecalPointFilters);
}

void vidPASS_DECAL::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                         const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const void* record) const
{
    // Each instance loads the full set again; nothing is split into a shared and a per-instance
    // part.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Empty because SetConstants already loads everything, textures included.
void vidPASS_DECAL::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                         const void*) const
{
}
