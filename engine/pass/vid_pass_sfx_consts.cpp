// vidPASS_SFX: the texture binds and shader constants of a draw.
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// Sampling flags: 1 anisotropy off, 2 point mip filter, 4 point
// minification and magnification.
constexpr uint32_t kSfxNoAniso = 1;
constexpr uint32_t kSfxNoAnisoPointMip = 3;
constexpr uint32_t kSfxPointAll = 7;
constexpr int32_t kSfxOwnWord = -1;

// The fade distances' reciprocal when a fade is off: no fade within sight.
constexpr float kSfxNoFade = 2000000.0f;
// The HDR stage's bloom scale is taken at this weight.
constexpr float kSfxExplicitBloomWeight = 1.25f;

void SfxBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, kSfxOwnWord, true);
}

// The adapted luminance of the camera the render driver draws.
float SfxCameraLuminance()
{
    const vidREND_DRIVER* render = vidGetRendDriver();
    return gsrGetCameraLuminance(render ? render->currentCamera : 0);
}

// Pixel c37: the tint, with the instance's opacity by blend mode and its
// object colour unless its hide word keeps the colour out.
void SfxTint(float out[4], const vidPASS_SFX_PARAMS& p, const m3dOBJECT* instance)
{
    for (int i = 0; i < 4; ++i)
        out[i] = p.tint[i];
    const m3dOBJ_GEOM* geom = instance ? instance->geom : nullptr;
    if (!instance)
        return;
    const float opacity = geom ? geom->opacity : 1.0f;
    if (p.blendMode == vidSFX_BLEND_ADD)
        for (int i = 0; i < 3; ++i)
            out[i] *= opacity;
    else if (p.blendMode == vidSFX_BLEND_BLEND)
        out[3] *= opacity;
    if (instance->hideFlags & m3dHIDE_NO_EFFECT_TINT)
        return;
    m3dCOLOR colour;
    colour.SetARGB(geom ? geom->constantColor : 0xFFFFFFFFu);
    out[0] *= colour.r / 255.0f;
    out[1] *= colour.g / 255.0f;
    out[2] *= colour.b / 255.0f;
}

}   // namespace

float vidSfxLimitIntensityFactor(float factor)
{
    if (!(factor > 0.25f))
        return 0.25f;
    if (!(factor < 4.0f))
        return 4.0f;
    return factor;
}

void vidPASS_SFX::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                               const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                               const void* record) const
{
    if (!record)
        return;
    const vidPASS_SFX_PARAMS& p = *static_cast<const vidPASS_SFX_PARAMS*>(record);

    // 1-2. The tint and the flip-book's object colour.
    float tint[4];
    SfxTint(tint, p, instance);
    driver.SetPSConstants(37, tint, 1);
    float objectColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (instance && p.animationFrameBlend) {
        m3dCOLOR colour;
        colour.SetARGB(instance->geom ? instance->geom->constantColor : 0xFFFFFFFFu);
        objectColour[0] = colour.r / 255.0f;
        objectColour[1] = colour.g / 255.0f;
        objectColour[2] = colour.b / 255.0f;
        objectColour[3] = colour.a / 255.0f;
    }
    driver.SetVSConstants(18, objectColour, 1);

    // 3. Emissive intensity and the soft fades, against the particle
    // buffer's depth inside it, else the scene depth.
    float emissive[4] = {p.emissive.intensity, 0.0f, 1.0f, p.softFreshnel.power};
    const vidSFX_ADAPTIVE_INTENSITY& adaptive = p.emissive.adaptiveIntensity;
    if (adaptive.enable)
        emissive[0] *= vidSfxLimitIntensityFactor(SfxCameraLuminance() / adaptive.referenceAvgLum);
    if (p.softZ.enabled || p.softZ.nearEnabled) {
        txmTEXTURE* depth = nullptr;
        if (p.particle) {
            const vidDRIVER* video = vidGetDriver();
            depth = video ? video->GetParticleDepth() : nullptr;
        } else if (const vidINTERFACE_SETTINGS* shared = driver.GetSettings()) {
            depth = shared->floatTarget;
        }
        SfxBind(driver, depth, 4, kSfxPointAll);
        emissive[1] = p.softZ.enabled ? 1.0f / p.softZ.range : kSfxNoFade;
        emissive[2] = p.softZ.nearEnabled ? 1.0f / p.softZ.nearRange : kSfxNoFade;
    }
    driver.SetPSConstants(40, emissive, 1);

    // 4. Animation and fog.
    const float animation[4] = {emissive[0], p.animPeriod * gsFRAME_STATE::GetGameTime(), p.disableFog ? 0.0f : 1.0f,
                                emissive[3]};
    driver.SetVSConstants(21, animation, 1);

    // 5. The distortion texture: the background group's in the
    // distortion-offset block, unless the effect's own distortion drives
    // the offsets.
    float strength = 0.0f;
    if (block.block == vidBLOCK_DUDV && !p.distortBackground.affectedBySelfDistortion) {
        const vidSFX_DISTORT_BACKGROUND& b = p.distortBackground;
        SfxBind(driver, b.texture.Get(), 5, kSfxNoAnisoPointMip);
        const float scroll[4] = {b.textureScaleX, b.textureScaleY, p.scrollSpeedScale, b.textureSpeedScale};
        driver.SetVSConstants(20, scroll, 1);
        strength = b.strength;
    } else {
        const vidSFX_DISTORT& d = p.distort;
        SfxBind(driver, d.distortTexture.Get(), 5, kSfxNoAnisoPointMip);
        const float scroll[4] = {d.distortTextureScaleX, d.distortTextureScaleY, p.scrollSpeedScale, d.speedScale};
        driver.SetVSConstants(20, scroll, 1);
        strength = d.distortionScale;
    }

    // 6. Distortion strength, bloom share, edge highlight.
    float bloom = p.emissive.bloomIntensity;
    if (p.emissive.explicitBloom)
        bloom = gsrGetHdrState().bloomScale * p.emissive.bloomIntensity * kSfxExplicitBloomWeight;
    const float shares[4] = {strength, bloom, p.softFreshnel.edgeHighlightIntensity, 0.0f};
    driver.SetPSConstants(41, shares, 1);

    // 7. The base texture. One without an alpha to blend or kill by reads
    // its alpha as one: c42.x tells the shader so.
    txmTEXTURE* tex = p.tex.Get();
    float opaqueAlpha = 0.0f;
    if (!tex) {
        const txmMANAGER* manager = txmGetManager();
        tex = manager ? manager->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr;
    } else if (!(tex->desc.usage & (txmUSAGE_TRANSLUCENT | txmUSAGE_ALPHA_KILL))) {
        opaqueAlpha = 1.0f;
    }
    SfxBind(driver, tex, 3, kSfxNoAniso);
    const float base[4] = {opaqueAlpha, 0.0f, 0.0f, 0.0f};
    driver.SetPSConstants(42, base, 1);

    // 8. The second layer's tiling and scroll, else c42's values; w marks
    // an animated effect.
    float layer[4] = {opaqueAlpha, 0.0f, 0.0f, p.animPeriod > 0.0f ? 1.0f : 0.0f};
    if (txmTEXTURE* second = p.layerSecond.texture.Get()) {
        SfxBind(driver, second, 6, kSfxNoAnisoPointMip);
        layer[0] = p.layerSecond.textureScaleX;
        layer[1] = p.layerSecond.textureScaleY;
        layer[2] = p.layerSecond.speedScale;
    }
    driver.SetVSConstants(22, layer, 1);
}

void vidPASS_SFX::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                       const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                       vidSHADER_FEATURES features, const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_SFX::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                       const void*) const
{
}
