#include "engine/render/gsr_pipeline_steps.h"

#include <algorithm>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_stand_in.h"
#include "engine/render/gsr_light_buffer_draw.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_settings.h"

namespace {

gsrEFFECTS_DRAW gEffectsDraw = nullptr;
gsrPARTICLES_HOOK gParticles;
gsrDECALS_HOOK gDecals;
// Whether the frame being drawn handles decals (its update said so).
bool gDecalsThisFrame = false;

}   // namespace

void gsrSetEffectsDraw(gsrEFFECTS_DRAW draw) { gEffectsDraw = draw; }

void gsrDrawEffects(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, bool distortion)
{
    if (gEffectsDraw)
        gEffectsDraw(driver, camera, view, distortion);
}

void gsrSetDecalsHook(const gsrDECALS_HOOK& hook) { gDecals = hook; }

bool gsrDecalsEnabled(const vidDRIVER& driver)
{
    return driver.GetCurrentSettings().decalQuality > 0 && !apTestState2(APP_VIDEO_SUSPENDED) &&
           gsFRAME_STATE::GetFrameCounter() > 0;
}

void gsrUpdateDecalViews(const m3dCAMERA* const* cameras, int32_t count, bool enabled)
{
    gDecalsThisFrame = enabled;
    if (enabled && gDecals.update)
        gDecals.update(cameras, count);
}

void gsrDrawDecals(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t pass)
{
    if (gDecalsThisFrame && gDecals.draw)
        gDecals.draw(driver, camera, view, pass);
}

void gsrSetParticlesHook(const gsrPARTICLES_HOOK& hook) { gParticles = hook; }

bool gsrParticlesPending(int32_t view) { return gParticles.pending && gParticles.pending(view); }

bool gsrDistortionParticlesPending(int32_t view)
{
    return gParticles.distortionPending && gParticles.distortionPending(view);
}

void gsrDrawParticles(vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t group)
{
    if (gParticles.draw)
        gParticles.draw(driver, camera, view, group);
}

bool gsrParticlesScreenBound(int32_t view, float rect[4])
{
    return gParticles.screenBound && gParticles.screenBound(view, rect);
}

void gsrResetParticleViews()
{
    if (gParticles.reset)
        gParticles.reset();
}

void gsrDrawRenderQueue(int32_t queue, int32_t view, int32_t firstKey, int32_t lastKey)
{
    if (view < 0 || view > 255)
        return;
    const uint8_t low = uint8_t(std::clamp(firstKey, 0, 255));
    const uint8_t high = uint8_t(std::clamp(lastKey, 0, 255));
    switch (queue) {
    case gsrQUEUE_DEPTH_PREPASS: {
        // The front-to-back list in its four passes, while the device is
        // open; the render driver makes the view's camera current.
        gsrRENDERER* renderer = gsrGetRenderer();
        vidREND_DRIVER* renderDriver = renderer ? renderer->GetRenderDriver() : nullptr;
        const vidDRIVER* driver = vidGetDriver();
        if (renderDriver && driver)
            vidDrawList3Passes(*renderDriver, renderDriver->GetViews(), view, driver->GetStateFlags());
        break;
    }
    case gsrQUEUE_OPAQUE:
        // Layers 0 and 2 of the main list, stage 1 first, then stage 0.
        for (int stage : {1, 0})
            for (int layer : {0, 2})
                vidDrawMainList(view, layer, stage);
        break;
    case gsrQUEUE_TRANSLUCENT: vidDrawList1(view, low, high); break;
    case gsrQUEUE_PARTICLES: vidDrawList2(view, low, high); break;
    case gsrQUEUE_DISTORTION: vidDrawList5(view); break;
    default: break;
    }
    // A step's time is the work since the step before it, so the mark
    // follows the draws it names. The pre-pass's caller names its draws
    // ("depth").
    if (queue != gsrQUEUE_DEPTH_PREPASS)
        gsrTraceStep("queue", view);
}

void gsrDrawShadowQueue(int32_t stage, int32_t view, uint8_t casters)
{
    gsrTraceStep("shadow_queue", view);
    if (casters == 0 || view < 0 || view > 255)
        return;
    if (stage != gsrSTAGE_SHADOW_OPAQUE && stage != gsrSTAGE_SHADOW_ALPHA && stage != gsrSTAGE_SHADOW_DEFORMED)
        return;
    vidDrawShadowList(view, uint8_t(stage), nullptr, 0, -1);
}

bool gsrLightBuffer(vidDRIVER& driver, const rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals,
                    txmTEXTURE* shadowMask, txmTEXTURE* colour, txmTEXTURE* direction, const gsrSCREEN_COVER* cover)
{
    // The render thread's alone: the tile grid and frusta carry over from
    // view to view and frame to frame.
    static gsrLBUF_STATE gState;
    if (view < 0 || view >= set.count)
        return false;
    const m3dCAMERA& camera = set.views[view].camera;
    gsrLBUF_VIEW record;
    record.camera = &camera;
    if (const gsrRENDERER* renderer = gsrGetRenderer(); renderer && renderer->GetRenderDriver()) {
        record.renderDriver = renderer->GetRenderDriver();
        record.renderDriver->GetCameraMatrices(camera, &record.view, &record.projection, &record.viewProjection);
    }
    record.normals = normals;
    if (vidDRIVER_INTERFACE* device = driver.GetInterface())
        record.depth = device->GetSettings()->floatTarget;
    record.shadowMask = shadowMask;
    if (const gsrRENDERER* renderer = gsrGetRenderer(); renderer && renderer->GetShadowMaps())
        record.shadowMaskClear = renderer->GetShadowMaps()->IsMaskClear(shadowMask);
    record.colour = colour;
    record.direction = direction;
    record.zSampleFloat = driver.HasState(vidSTATE_Z_SAMPLE_FLOAT);
    record.cover = cover;
    // Both eyes of a stereo pair take the first view's lights.
    gsrLBUF_LISTS lists;
    gsrViewLightLists(objLIGHT_MNG::Get(), (set.word & gsrSET_STEREO) ? 0 : view, lists);
    gsrDrawLightBuffer(driver, gState, record, lists);
    gsrTraceTarget("lbuf_tiles", view, colour);
    return true;
}

void gsrShadowMaskForCamera(vidDRIVER& driver, int32_t view, txmTEXTURE* mask, const gsrSCREEN_COVER* cover,
                            txmTEXTURE* beside)
{
    gsrTraceStep("shadow_lights", view);
    const gsrRENDERER* renderer = gsrGetRenderer();
    gsSHADOW_MAP_SYSTEM* shadows = renderer ? renderer->GetShadowMaps() : nullptr;
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!shadows || !mask || view < 0)
        return;
    // A view past the shadow tables has no shadow lights, but its mask is
    // still begun: the light buffer then takes it as unshadowed, not as
    // whatever an earlier view left in the pooled target.
    shadows->BeginMask(driver, mask, beside);
    shadows->SetScreenCover(cover);
    const int32_t lights = view < gsSHADOW_MAP_SYSTEM::kCameras ? shadows->GetRenderSide().lightCount[view] : 0;
    for (int32_t slot = 0; slot < gsSHADOW_MAP_SYSTEM::kLightsPerCamera; ++slot) {
        if (lights > slot)
            shadows->Render(driver, slot, view);
    }
    shadows->EndMask(driver);
    shadows->SetScreenCover(nullptr);
    if (device) {
        device->SetColorWrite(true, true, true, true);
        txmBindTexture(mask, *device, 0, 4, -1, true);
    }
}
