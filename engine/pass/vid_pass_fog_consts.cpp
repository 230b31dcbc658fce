// vidPASS_FOG: the texture binds and shader constants of a draw, by
// sub-pass.
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// Sampling flags: 1 anisotropy off, 2 point mip filter, 4 point
// minification and magnification.
constexpr uint32_t kFogOwnFilter = 0;
// Flags combine as bits: 3 is 1 + 2, so point minification and magnification are not asked for,
// while kFogAllPoint adds 4 to reach 7.
constexpr uint32_t kFogNoAnisoPointMip = 3;
constexpr uint32_t kFogPoint = 4;
constexpr uint32_t kFogAllPoint = 7;
constexpr int32_t kFogOwnWord = -1;

// A vector's x, y and z dotted.
float FogDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// a / b, 0 when b is 0: a volume without a density scale adds no fog
// instead of loading infinities.
float FogRatio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Null without a texture manager. Callers hand the result straight to FogBind, which passes a null
// texture on to txmBindTexture unchecked.
txmTEXTURE* FogBuiltIn(int which)
{
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(which) : nullptr;
}

void FogBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, kFogOwnWord, true);
}

// The forward axis (normalised) and the position of the camera of the view
// the render driver draws; both zero without one.
void FogViewCamera(float forward[3], float position[3])
{
    // Cleared before the early return, so FogVolumeConstants works on defined values when there is
    // no driver or camera: the eye then sits at the origin and the view terms become 0.
    forward[0] = forward[1] = forward[2] = 0.0f;
    position[0] = position[1] = position[2] = 0.0f;
    vidREND_DRIVER* render = vidGetRendDriver();
    const m3dCAMERA* camera = render ? render->GetCurrentViewCamera() : nullptr;
    if (!camera)
        return;
    m3dV f = camera->GetDirection();
    f.Normalize();
    const m3dV p = camera->GetPosition();
    forward[0] = f.x, forward[1] = f.y, forward[2] = f.z;
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
}

// Turns the camera into the volume's own axes and loads pixel registers 48 to 55 and vertex
// registers 20 to 23. Each call asks for the current view camera again, so the values follow the
// view being drawn.
void FogVolumeConstants(vidDRIVER_INTERFACE& driver, const vidFOG_VOLUME& v)
{
    float f[3];
    float eye[3];
    FogViewCamera(f, eye);
    const float r[3] = {eye[0] - v.center[0], eye[1] - v.center[1], eye[2] - v.center[2]};
    // The forward axis is a direction, so it is dotted with the axes as it is. The position below
    // needs the centre subtracted first. The fourth slots carry the two density values.
    const float view[4] = {FogDot3(v.vx, f), FogDot3(v.vy, f), FogDot3(v.vz, f), v.density};
    const float local[4] = {FogDot3(v.vx, r), FogDot3(v.vy, r), FogDot3(v.vz, r), v.densityOffset};
    const float* s = v.densityScale;
    const float* h = v.divHalfSize;
    // The camera in density units: local position times divHalfSize, over the density scale. Just
    // y is shifted by 1, so it counts from the low face. With h[1] = 0.5 and s[1] = 4, a local y
    // of -2 gives (-1 + 1) / 4 = 0, and 2 gives (1 + 1) / 4 = 0.5.
    const float start[4] = {FogRatio(h[0] * local[0], s[0]), FogRatio(h[1] * local[1] + 1.0f, s[1]),
                            FogRatio(h[2] * local[2], s[2]), v.densityOffset};
    const float inverseScale[4] = {FogRatio(1.0f, s[0]), FogRatio(1.0f, s[1]), FogRatio(1.0f, s[2]), 0.0f};
    // Gathers the three separate axis vectors into adjacent rows, because one call below loads
    // three registers from a single pointer. The axes' w goes along, though the dot products above
    // ignore it.
    const float rows[3][4] = {{v.vx[0], v.vx[1], v.vx[2], v.vx[3]},
                              {v.vy[0], v.vy[1], v.vy[2], v.vy[3]},
                              {v.vz[0], v.vz[1], v.vz[2], v.vz[3]}};
    driver.SetPSConstants(48, view, 1);
    driver.SetPSConstants(49, local, 1);
    driver.SetPSConstants(50, start, 1);
    driver.SetPSConstants(51, rows[0], 3);
    driver.SetPSConstants(54, h, 1);
    driver.SetPSConstants(55, inverseScale, 1);
    driver.SetVSConstants(20, rows[0], 3);
    driver.SetVSConstants(23, inverseScale, 1);
}

// {colour.xyz * intensity, 100 / size} for a size above 0, else {0, 0, 0,
// 1}.
void FogSunRow(const float* colour, float intensity, float size, float out[4])
{
    // The test keeps a zero or negative size out of the division, whatever the intensity. A colour
    // of 0.5 at intensity 4 and size 50 gives 2 in that channel and 100 / 50 = 2 in the last.
    if (size > 0.0f) {
        out[0] = colour[0] * intensity;
        out[1] = colour[1] * intensity;
        out[2] = colour[2] * intensity;
        out[3] = 100.0f / size;
    } else {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
    }
}

// Shared by the apply and sky sub-passes. Registers 47 to 55 are left alone, as they belong to the
// volumes.
void FogSkyConstants(vidDRIVER_INTERFACE& driver, const vidPASS_FOG_PARAMS& p)
{
    driver.SetPSConstants(41, p.fogColor, 1);
    driver.SetPSConstants(56, p.fogColor2, 1);
    driver.SetPSConstants(46, p.skySunDir, 1);
    driver.SetPSConstants(42, p.skyRayleighFactor, 1);
    driver.SetPSConstants(43, p.skyRayleighFactor2, 1);
    driver.SetPSConstants(45, p.skyMiePhase, 1);
    driver.SetPSConstants(44, p.skyMieFactor, 1);
    const vidFOG_SUN_FLARE& s = p.sunFlare;
    float disc[4];
    float flare[4];
    FogSunRow(s.discColor, s.discIntens, s.discSize, disc);
    FogSunRow(s.flareColor, s.flareIntens, s.flareSize, flare);
    driver.SetPSConstants(57, disc, 1);
    driver.SetPSConstants(58, flare, 1);
    const float sky[4] = {p.skyTextureIntensity, 0.0f, 0.0f, 0.0f};
    driver.SetPSConstants(59, sky, 1);
}

}   // namespace

// The distant and volume sub-passes load their own constants and return. Apply and sky break out
// of the switch to share the loads at the end. Without a record nothing is bound or loaded.
void vidPASS_FOG::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                               const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_FOG_PARAMS& p = *static_cast<const vidPASS_FOG_PARAMS*>(record);
    switch (p.pass) {
    case vidFOG_PASS_DIST_MASK:
    case vidFOG_PASS_DIST_APPLY:
        FogBind(driver, p.tex1.Get(), 3, kFogAllPoint);
        FogBind(driver, p.tex2.Get(), 4, kFogNoAnisoPointMip);
        // The noise goes to sampler 5 here but to 6 for the volumes, where tex3 takes 5.
        FogBind(driver, FogBuiltIn(txmBUILT_IN_FOG_NOISE), 5, kFogAllPoint);
        driver.SetPSConstants(40, p.fogParams, 1);
        driver.SetPSConstants(41, p.fogColor, 1);
        return;
    case vidFOG_PASS_VOLUME_MASK:
    case vidFOG_PASS_VOLUME_INSIDE_MASK: {
        FogBind(driver, p.tex1.Get(), 3, kFogPoint);
        FogBind(driver, p.tex2.Get(), 4, kFogAllPoint);
        FogBind(driver, p.tex3.Get(), 5, kFogOwnFilter);
        FogBind(driver, FogBuiltIn(txmBUILT_IN_FOG_NOISE), 6, kFogPoint);
        driver.SetPSConstants(40, p.fogParams, 1);
        driver.SetPSConstants(41, p.fogColor, 1);
        FogVolumeConstants(driver, p.fogVolume);
        // backShare has two values, and a register takes four floats, so the rest is padded with
        // zeros.
        const float backShare[4] = {p.backShare[0], p.backShare[1], 0.0f, 0.0f};
        driver.SetPSConstants(47, backShare, 1);
        return;
    }
    case vidFOG_PASS_APPLY:
        FogBind(driver, p.tex1.Get(), 3, kFogPoint);
        FogBind(driver, p.tex2.Get(), 4, kFogPoint);
        break;
    default: {
        // "sky", and any value past the sub-passes with point filtering.
        const uint32_t filter = p.skyShaderFilter || p.pass >= vidFOG_PASS_COUNT ? kFogPoint : kFogOwnFilter;
        const vidINTERFACE_SETTINGS* settings = driver.GetSettings();
        FogBind(driver, p.tex1.Get(), 3, filter);
        FogBind(driver, p.tex2.Get(), 4, filter);
        FogBind(driver, p.tex3 ? p.tex3.Get() : FogBuiltIn(txmBUILT_IN_BLACK), 5, filter);
        FogBind(driver, settings ? settings->floatTarget : nullptr, 7, kFogPoint);
        break;
    }
    }
    // Reached by the cases that break. Register 41, the fog colour, follows in FogSkyConstants.
    driver.SetPSConstants(40, p.fogParams, 1);
    FogSkyConstants(driver, p);
}

void vidPASS_FOG::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                       const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                       vidSHADER_FEATURES features, const void* record) const
{
    // The instance plays no part, since SetConstants ignores that argument. Binds and constants
    // are all repeated.
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_FOG::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                       const void*) const
{
}
