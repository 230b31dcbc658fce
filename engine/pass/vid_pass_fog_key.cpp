// vidPASS_FOG: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.
#include "engine/pass/vid_pass_fog.h"
#include "engine/video/vid_driver_interface.h"

namespace {

constexpr int32_t kFogBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kFogPixel = vidDEFINE_PIXEL;

constexpr vidPASS_OWN_DEFINE kFogDefines[] = {
    {vidFOG_PASS_SKY_DEF, "FOG_PASS_SKY", kFogBoth},
    {vidFOG_SKY_TEXTURE, "FOG_SKY_TEXTURE", kFogPixel},
    {vidFOG_PASS_SKY_OUTSCATTER_FROM_FOG, "FOG_PASS_SKY_OUTSCATTER_FROM_FOG", kFogPixel},
    {vidFOG_PASS_DISTANT_MASK, "FOG_PASS_DISTANT_MASK", kFogBoth},
    {vidFOG_PASS_VOLUME_MASK_DEF, "FOG_PASS_VOLUME_MASK", kFogBoth},
    {vidFOG_PASS_VOLUME_INSIDE_MASK_DEF, "FOG_PASS_VOLUME_INSIDE_MASK", kFogBoth},
    {vidFOG_PASS_APPLY_DEF, "FOG_PASS_APPLY", kFogBoth},
    {vidFOG_USE_FOG_VOLUMES, "FOG_USE_FOG_VOLUMES", kFogPixel},
    {vidFOG_MASK_BAKE_SSAO, "FOG_MASK_BAKE_SSAO", kFogPixel},
    {vidFOG_SKY_SHADER_FILTER, "FOG_SKY_SHADER_FILTER", kFogPixel},
    {vidFOG_PASS_DISTANT_APPLY_DEF, "FOG_PASS_DISTANT_APPLY", kFogBoth},
    {vidFOG_VOLUME_OVER_IMAGE, "FOG_VOLUME_OVER_IMAGE", kFogPixel},
    {vidFOG_SKY_FAR_PLANE, "FOG_SKY_FAR_PLANE", kFogBoth},
};

// The define of each sub-pass.
constexpr int32_t kFogPassDefines[vidFOG_PASS_COUNT] = {vidFOG_PASS_SKY_DEF,         vidFOG_PASS_DISTANT_MASK,
                                                        vidFOG_PASS_VOLUME_MASK_DEF, vidFOG_PASS_VOLUME_INSIDE_MASK_DEF,
                                                        vidFOG_PASS_APPLY_DEF,       vidFOG_PASS_DISTANT_APPLY_DEF};

// The blend of the volume masks and of the distant fog and the volumes
// over the scene:
// inverse source alpha, source alpha; the latter's alpha "zero, source
// alpha" (the scene's alpha fades with the fog).
constexpr uint8_t kFogVolumeBlend = 9;
constexpr uint8_t kFogDistantApplyAlphaBlend = 7;
constexpr uint8_t kFogCullClockwise = 2;

// The constants and samplers of vid_pass_fog_consts.cpp.
const vidPASS_ABI_CONSTANT kFogConstants[] = {
    {vidDEFINE_VERTEX, 20, 3, "volume_axes"},      {vidDEFINE_VERTEX, 23, 1, "volume_inv_scale"},
    {vidDEFINE_PIXEL, 40, 1, "fog_params"},        {vidDEFINE_PIXEL, 41, 1, "fog_colour"},
    {vidDEFINE_PIXEL, 42, 2, "rayleigh"},          {vidDEFINE_PIXEL, 44, 1, "mie_factor"},
    {vidDEFINE_PIXEL, 45, 1, "mie_phase"},         {vidDEFINE_PIXEL, 46, 1, "sun_dir"},
    {vidDEFINE_PIXEL, 47, 1, "volume_back_share"}, {vidDEFINE_PIXEL, 48, 3, "volume_view"},
    {vidDEFINE_PIXEL, 51, 3, "volume_axes"},       {vidDEFINE_PIXEL, 54, 1, "volume_size"},
    {vidDEFINE_PIXEL, 55, 1, "volume_inv_scale"},  {vidDEFINE_PIXEL, 56, 1, "fog_colour2"},
    {vidDEFINE_PIXEL, 57, 1, "sun_disc"},          {vidDEFINE_PIXEL, 58, 1, "sun_flare"},
    {vidDEFINE_PIXEL, 59, 1, "sky_texture"},
};
const vidPASS_ABI_SAMPLER kFogSamplers[] = {
    {3, "tex1"}, {4, "tex2"}, {5, "tex3"}, {6, "noise"}, {7, "depth"},
};
const vidPASS_ABI kFogAbi = {kFogConstants, int32_t(sizeof kFogConstants / sizeof kFogConstants[0]), kFogSamplers,
                             int32_t(sizeof kFogSamplers / sizeof kFogSamplers[0])};

const vidPASS_FOG_PARAMS& FogKeyRecord(const void* record) { return *static_cast<const vidPASS_FOG_PARAMS*>(record); }

}   // namespace

vidPASS_FOG::vidPASS_FOG() : vidPASS_KIND(vidPASS_INDEX_FOG, kFogAbi) { RegisterOwnDefines(kFogDefines); }

vidPASS* vidGetPassFog()
{
    static vidPASS_FOG pass;
    return &pass;
}

void vidPASS_FOG::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_FOG::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_FOG::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                const vidPASS_PLATFORM&, const void* record) const
{
    const uint8_t pass = record ? FogKeyRecord(record).pass : uint8_t(vidFOG_PASS_SKY);
    if (pass == vidFOG_PASS_VOLUME_MASK) {
        // The box's positions only.
        streams.words[0] = 0x40000000;
        streams.words[1] = 0x0;
    } else if (pass == vidFOG_PASS_DIST_MASK || pass == vidFOG_PASS_DIST_APPLY ||
               pass == vidFOG_PASS_VOLUME_INSIDE_MASK) {
        // The quad's view rays and texture coordinates.
        streams.words[0] = 0x1000;
        streams.words[1] = 0x10;
    } else {
        streams.words[0] = 0x0;
        streams.words[1] = 0x10;
    }
}

void vidPASS_FOG::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                 const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                 const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    const vidPASS_FOG_PARAMS* p = record ? &FogKeyRecord(record) : nullptr;
    const uint8_t pass = p ? p->pass : uint8_t(vidFOG_PASS_SKY);

    // Render states: no sub-pass writes depth; the sky (but one drawn under
    // the scene) and the outside of a volume are depth-tested; the volumes
    // blend into one mask channel (or over the scene), the distant fog over
    // the scene. A value past the sub-passes draws as the sky.
    state.zWrite = 0;
    const bool skyTested = (pass == vidFOG_PASS_SKY && !(p && p->skyUnderScene)) || pass >= vidFOG_PASS_COUNT;
    state.zTest = pass == vidFOG_PASS_VOLUME_MASK || skyTested;
    state.cull = pass == vidFOG_PASS_VOLUME_MASK ? kFogCullClockwise : 0;
    const bool volume = pass == vidFOG_PASS_VOLUME_MASK || pass == vidFOG_PASS_VOLUME_INSIDE_MASK;
    if (volume && p->volumeOverImage) {
        state.blend = kFogVolumeBlend;
        state.alphaBlend = kFogDistantApplyAlphaBlend;
    } else if (volume) {
        const bool second = p->fogVolume.localColor != 0;
        state.blend = kFogVolumeBlend;
        state.writeRed = second ? 0 : 1;
        state.writeGreen = second ? 1 : 0;
        state.writeBlue = 0;
        state.writeAlpha = 0;
    } else if (pass == vidFOG_PASS_DIST_APPLY) {
        state.blend = kFogVolumeBlend;
        state.alphaBlend = kFogDistantApplyAlphaBlend;
    }

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!p)
        return;
    if (pass < vidFOG_PASS_COUNT)
        key.Set(kFogPassDefines[pass]);
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    set(vidFOG_SKY_TEXTURE, p->tex3.Get() != nullptr);
    set(vidFOG_PASS_SKY_OUTSCATTER_FROM_FOG, p->skyOutscatterFromFog);
    set(vidFOG_USE_FOG_VOLUMES, p->fogUseVolFog);
    set(vidFOG_MASK_BAKE_SSAO, pass == vidFOG_PASS_DIST_MASK && p->tex2.Get() != nullptr);
    set(vidFOG_SKY_SHADER_FILTER, p->skyShaderFilter);
    set(vidFOG_VOLUME_OVER_IMAGE, volume && p->volumeOverImage);
    set(vidFOG_SKY_FAR_PLANE, pass == vidFOG_PASS_SKY && p->skyOnFarPlane);
}
