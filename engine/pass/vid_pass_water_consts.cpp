// vidPASS_WATER: the texture binds and shader constants of a draw.
#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/services/env_sky_sun.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_water.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// Sampling flags: 1 anisotropy off, 2 point mip filter, 4 point
// minification and magnification.
constexpr uint32_t kWaterOwnFilter = 0;
// Both low bits together, 1 + 2: anisotropy off and a point mip filter. SetConstants uses it for
// the scene depth alone.
constexpr uint32_t kWaterNoAnisoPointMip = 3;
constexpr uint32_t kWaterPoint = 4;
// Passed with each bind below. The depth-fill pass passes the same -1 in this position.
constexpr int32_t kWaterOwnWord = -1;

// The block covers c40 to c46, since 40 + 7 - 1 = 46. The "water" entry of kWaterConstants repeats
// both numbers as literals, so a change here has to be made there too.
constexpr uint32_t kWaterPixelFirst = 40;
constexpr uint32_t kWaterPixelCount = 7;

void WaterBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    // The closing true lets the bind update the texture's last-used frame, which the depth-fill
    // pass switches off for its depth block.
    txmBindTexture(texture, driver, sampler, flags, kWaterOwnWord, true);
}

// The four rows of the view matrix of the camera the render driver draws;
// identity without one.
void WaterViewRows(float rows[4][4])
{
    vidREND_DRIVER* render = vidGetRendDriver();
    const m3dCAMERA* camera = render ? render->GetCurrentViewCamera() : nullptr;
    m3dMATR view;
    if (camera)
        view = camera->GetView();
    else
        view.SetIdentity();
    // Copied element by element, so row r of the matrix lands in register c23 + r without a
    // transpose.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = view.m[r][c];
}

// Builds all seven registers in a local array and copies them out in one go. Row i becomes
// register c40 + i, so inserting a row shifts the meaning of those after it. A stored sun colour
// of (0.5, 0.25, 0.1) with a fourth component of 0.5 gives k = 2 and is sent as (1, 0.5, 0.2).
void WaterPixelRegisters(float (*out)[4], const vidPASS_WATER_PARAMS& p)
{
    const float* sun = p.sunSpecular.color;
    // The colour is stored divided by its fourth component's weight.
    const float k = sun[3] > 0.0f ? 1.0f / sun[3] : 1.0f;
    const float* deep = p.diffuse.waterColorDeep;
    const float* shallow = p.diffuse.waterColorShallow;
    const vidWATER_FRESNEL& f = p.reflections.fresnel;
    const txmTEXTURE* cube = p.reflections.texCube.Get();
    const envSKY_SUN sky = envGetSkySun();
    // Density is held at 0 or above, and the last component is the transparency left over: a
    // minOpacity of 0.4 sends 0.6, while 1.5 would give -0.5 and is sent as 0. Without a cube map
    // its HDR scale goes out as 0.
    const float rows[kWaterPixelCount][4] = {
        {sun[0] * k, sun[1] * k, sun[2] * k, p.sunSpecular.intensity},
        {deep[0], deep[1], deep[2], deep[3]},
        {shallow[0], shallow[1], shallow[2], shallow[3]},
        {f.bias, f.multiplier, f.power, p.reflections.multiplier},
        {p.normalMap.scale, p.distortion.multiplier, p.distortion.fadeDistance, cube ? cube->desc.hdrScale : 0.0f},
        {sky.direction[0], sky.direction[1], sky.direction[2], std::max(p.diffuse.waterDensity, 0.0f)},
        {sky.colour[0], sky.colour[1], sky.colour[2], std::clamp(1.0f - p.diffuse.minOpacity, 0.0f, 1.0f)},
    };
    std::copy(&rows[0][0], &rows[0][0] + kWaterPixelCount * 4, &out[0][0]);
}

}   // namespace

void vidPASS_WATER::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                 const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const void* record) const
{
    // Without a record nothing is bound or sent, so the driver keeps what an earlier draw set.
    if (!record)
        return;
    const vidPASS_WATER_PARAMS& p = *static_cast<const vidPASS_WATER_PARAMS*>(record);
    const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
    WaterBind(driver, p.normalMap.texWaves.Get(), 3, kWaterOwnFilter);
    WaterBind(driver, p.reflections.texCube.Get(), 4, kWaterOwnFilter);
    WaterBind(driver, shared ? shared->floatTarget : nullptr, 5, kWaterNoAnisoPointMip);
    WaterBind(driver, p.diffuse.globalColor.texTint.Get(), 6, kWaterOwnFilter);
    WaterBind(driver, shared ? shared->lightBufferCol : nullptr, 7, kWaterPoint);
    WaterBind(driver, shared ? shared->lightBufferDir : nullptr, 8, kWaterPoint);

    // The wave and flow phases are speed times game time, with nothing accumulated between draws.
    // A speed changed at time 100 from 1 to 1.1 therefore jumps the phase from 100 to 110.
    const float t = gsFRAME_STATE::GetGameTime();
    const vidWATER_VERTEX_ANIMATION& v = p.vertexAnimation;
    const float vertex[3][4] = {
        {v.magnitudeY, v.magnitudeXZ, v.frequency, v.speed * t},
        {p.uvs.scrollSpeedScale, p.uvs.uvScale, p.diffuse.globalColor.texSize, p.uvs.animationSpeed * t},
        {p.uvs.originX, p.uvs.originZ, 0.0f, 0.0f},
    };
    for (uint32_t row = 0; row < 3; ++row)
        driver.SetVSConstants(20 + row, vertex[row], 1);
    float view[4][4];
    WaterViewRows(view);
    driver.SetVSConstants(23, view[0], 4);

    // A null block means there is nowhere to write, and then the commit is skipped as well.
    if (float* registers = driver.BeginPSBlock(kWaterPixelFirst, kWaterPixelCount)) {
        WaterPixelRegisters(reinterpret_cast<float(*)[4]>(registers), p);
        driver.CommitPSBlock();
    }
}

void vidPASS_WATER::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                         const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const void* record) const
{
    // The instance route sends the full set again.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Nothing is left for this route, because SetConstants sends every value of the pass.
void vidPASS_WATER::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                         const void*) const
{
}
