/*
 * Sets a pass's constants and textures through the driver interface and draws it as a screen pass,
 * into a given target or the one already bound. A caller fetches the view, sets constants and
 * sources, then draws, because the draw works with whatever is set at that moment. Nothing is kept
 * here between calls: the state lives in the driver, and pooled targets go back to the texture
 * manager through gsrPpRelease.
 */
#include "engine/render/gsr_pp_draw.h"

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

gsrPP_VIEW gsrPpCurrentView(vidDRIVER& driver, int32_t slot)
{
    gsrPP_VIEW view;
    view.slot = slot;
    // Without mode information the size stays 0 x 0; the flare drawing tests for that before it
    // divides by the width.
    if (const vidMODE_INFO* mode = driver.GetCurrentModeInfo()) {
        view.width = mode->width;
        view.height = mode->height;
    }
    gsrRENDERER* renderer = gsrGetRenderer();
    vidREND_DRIVER* rend = renderer ? renderer->GetRenderDriver() : nullptr;
    view.camera = rend ? rend->GetCurrentViewCamera() : nullptr;
    // The camera can only have come from rend, so rend is not null here.
    if (view.camera)
        rend->GetCameraMatrices(*view.camera, &view.view, &view.projection, &view.viewProjection);
    return view;
}

void gsrPpConstant(vidDRIVER& driver, bool vertex, uint32_t reg, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    gsrPpConstants(driver, vertex, reg, value, 1);
}

void gsrPpConstants(vidDRIVER& driver, bool vertex, uint32_t reg, const float* values, uint32_t count)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!device)
        return;
    if (vertex)
        device->SetVSConstants(reg, values, count);
    else
        device->SetPSConstants(reg, values, count);
}

void gsrPpTexture(vidDRIVER& driver, uint32_t sampler, txmTEXTURE* texture, uint32_t flags)
{
    if (vidDRIVER_INTERFACE* device = driver.GetInterface())
        device->SetTexture(texture, sampler, flags, -1);
}

void gsrPpQuad(vidDRIVER& driver, int32_t w, int32_t h)
{
    gsrPpConstant(driver, true, gsrPP_VS_QUAD, 0.0f, 0.0f, float(w), float(h));
}

void gsrPpDrawInto(vidDRIVER& driver, const char* step, int32_t slot, txmTEXTURE* target, int32_t pass, int32_t mode)
{
    if (!target)
        return;
    // The target stays bound afterwards. A caller that needs the former targets back wraps the
    // call in a push and a pop, as PpDownsample does.
    driver.SetTargets(target, nullptr, 0);
    gsrDrawScreenPass(driver, pass, mode);
    gsrTraceTarget(step, slot, target);
}

void gsrPpDrawBound(vidDRIVER& driver, const char* step, int32_t slot, int32_t pass, int32_t mode)
{
    gsrDrawScreenPass(driver, pass, mode);
    gsrTraceTarget(step, slot, driver.GetCurrentTargets().color0);
}

txmTEXTURE* gsrPpAcquire(uint32_t kind, const char* label, int32_t slot)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* target = textures ? textures->AcquireScratchTarget(kind, label) : nullptr;
    gsrTraceTarget(label, slot, target);
    return target;
}

void gsrPpRelease(txmTEXTURE* target)
{
    txmMANAGER* textures = txmGetManager();
    // Null is accepted, so callers may release a target without checking that its acquire
    // succeeded.
    if (target && textures)
        textures->ReleaseScratchTarget(target);
}
