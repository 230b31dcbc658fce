#include "engine/render/gsr_pp_frame.h"

#include <algorithm>

#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

// Render-driver passes and their record modes.
constexpr int32_t kPpCopyPass = 12;   // the high-dynamic-range pass's copy step
constexpr int32_t kPpCopyMode = 0;
constexpr int32_t kPpDofPass = 4;
constexpr int32_t kPpDofBlurMode = 0;
constexpr int32_t kPpDofCompositeMode = 1;
constexpr int32_t kPpMotionBlurPass = 19;

constexpr float kPpTiny = 0.000001f;

struct PP_OVERLAY {
    gsrPP_KIND kind;
    const char* step;
    int32_t pass;
    int32_t mode;
};
// The overlays in drawing order.
constexpr PP_OVERLAY kPpOverlays[] = {
    {PP_RADIAL_BLUR, "pp_radial_blur", 21, 0},
    {PP_LENS_FLARE, "pp_lens_flare", 23, 0},
    {PP_SCOPE_DISTORT, "pp_scope_distort", 23, 1},
    {PP_RGB_SEPARATION, "pp_rgb_separation", 23, 2},
    {PP_STRIPES, "pp_stripes", 23, 3},
    {PP_FILM_GRAIN, "pp_film_grain", 23, 4},
    {PP_FADE, "pp_fade", 23, 5},
};

txmTEXTURE* PpAcquire(txmMANAGER& textures, uint32_t kind, const char* label, int32_t slot)
{
    txmTEXTURE* target = textures.AcquireScratchTarget(kind, label);
    gsrTraceTarget(label, slot, target);
    return target;
}

void PpRelease(txmMANAGER& textures, txmTEXTURE* target)
{
    if (target)
        textures.ReleaseScratchTarget(target);
}

// Draws a pass into a target (nothing without one).
void PpDraw(vidDRIVER& driver, const char* step, int32_t slot, txmTEXTURE* target, int32_t pass, int32_t mode)
{
    if (!target)
        return;
    driver.SetTargets(target, nullptr, 0);
    gsrDrawScreenPass(driver, pass, mode);
    gsrTraceTarget(step, slot, target);
}

// Shrinks `source` into the half and quarter targets; the bound targets
// stay as they were.
void PpDownsample(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, txmTEXTURE* half, txmTEXTURE* quarter)
{
    if (!source)
        return;
    driver.PushRenderTargets();
    PpDraw(driver, "pp_downsample_half", slot, half, kPpCopyPass, kPpCopyMode);
    if (half)
        PpDraw(driver, "pp_downsample_quarter", slot, quarter, kPpCopyPass, kPpCopyMode);
    driver.PopRenderTargets();
}

}   // namespace

gsrPP_BLUR_RADII gsrPpBlurRadii(float dofRadius, float blur, float vignette)
{
    const float v = dofRadius + (1.0f - dofRadius) * blur;
    const float w = blur > 0.5f ? 2.0f * std::min((blur - 0.5f) * 2.0f, 1.0f) : 0.0f;
    gsrPP_BLUR_RADII radii;
    radii.first = v + (1.0f - v) * vignette;
    radii.second = w + vignette * (2.0f - w);
    return radii;
}

float gsrPpBlurAmount(gsrPOSTPROC& store, int32_t slot)
{
    if (!store.IsActive(PP_BLUR, slot))
        return 0.0f;
    // The blur's value is the applied record's target until the blur keeps
    // its own transition.
    gsrPP_BLUR_PARAMS blur;
    if (!store.GetRecord(slot, blur))
        return 0.0f;
    return blur.isStrong ? blur.targetValue : blur.targetValue * 0.5f;
}

void gsrPP_FRAME::RenderCamera(gsrPOSTPROC& store, int32_t slot)
{
    vidDRIVER* driver = vidGetDriver();
    txmMANAGER* textures = txmGetManager();
    if (!driver || !textures)
        return;
    // 1-2: the targets; the flip returns the scene rendered so far.
    txmTEXTURE* normals = PpAcquire(*textures, TXM_RTMGR_HALFSCREEN_TARGET, "NORMALS_HALFSCREEN", slot);
    gsrTraceTarget("postproc_normals", slot, normals);
    if (normals)
        normals->SetUserFlag(false);
    txmTEXTURE* scene = driver->AcquirePoolTarget();
    gsrTraceTarget("pp_scene", slot, scene);
    txmTEXTURE* half = PpAcquire(*textures, TXM_RTMGR_HALFSCREEN_TARGET, "POSTPROC HALF", slot);
    txmTEXTURE* quarter = PpAcquire(*textures, TXM_RTMGR_QUATERSCREEN_TARGET, "POSTPROC QUARTER", slot);
    // 3-5: the scene shrunk, the motion blur's decision, the tone mapping
    // into the frame buffer the flip bound.
    PpDownsample(*driver, slot, scene, half, quarter);
    gsrPP_EFFECT* motion = store.GetEffect(PP_MOTION_BLUR);
    const bool motionBlur = motion && store.IsActive(PP_MOTION_BLUR, slot) && motion->PrepareBlur(slot);
    if (scene) {
        gsrGetHdr().Process(*driver, slot, scene, half);
        gsrTraceTarget("pp_tone_map", slot, driver->GetCurrentPoolTarget());
    }
    driver->ReleasePoolTarget(scene);
    // 6: flip again; the tone-mapped frame shrunk.
    txmTEXTURE* toneMapped = scene ? driver->AcquirePoolTarget() : nullptr;
    gsrTraceTarget("pp_tone_mapped", slot, toneMapped);
    PpDownsample(*driver, slot, toneMapped, half, quarter);
    txmTEXTURE* output = driver->GetCurrentPoolTarget();
    // 7-9: the blur of the quarter image for depth of field.
    const float b = gsrPpBlurAmount(store, slot);
    float vignette = 0.0f;
    gsrPP_VIGNETTE_PARAMS vig;
    if (store.IsActive(PP_VIGNETTE, slot) && store.GetRecord(slot, vig) && vig.blur > kPpTiny)
        vignette = vig.enable ? 1.0f : 0.0f;
    gsrPP_DOF_PARAMS dof;
    store.GetRecord(slot, dof);
    m_radii = gsrPpBlurRadii(dof.radius, b, vignette);
    txmTEXTURE* dofBlur = PpAcquire(*textures, TXM_RTMGR_QUATERSCREEN_TARGET, "DOF_BLUR", slot);
    driver->PushRenderTargets();
    if (quarter)
        PpDraw(*driver, "pp_dof_blur", slot, dofBlur, kPpDofPass, kPpDofBlurMode);
    // 10: the motion blur's image into the half normals.
    if (motionBlur)
        PpDraw(*driver, "pp_motion_blur", slot, normals, kPpMotionBlurPass, 0);
    driver->PopRenderTargets();
    // 11: the final image into the current frame buffer.
    if (toneMapped && output && output != toneMapped) {
        const bool composite = store.IsActive(PP_DOF, slot) && dofBlur;
        if (composite)
            PpDraw(*driver, "pp_dof_composite", slot, output, kPpDofPass, kPpDofCompositeMode);
        else
            PpDraw(*driver, "pp_copy", slot, output, kPpCopyPass, kPpCopyMode);
    }
    // 12: the half normals readable again, the tone-mapped buffer free.
    if (normals)
        normals->SetUserFlag(true);
    PpRelease(*textures, normals);
    driver->ReleasePoolTarget(toneMapped);
    // 13: the overlays of the active kinds over the final image.
    for (const PP_OVERLAY& o : kPpOverlays)
        if (store.IsActive(o.kind, slot))
            PpDraw(*driver, o.step, slot, output, o.pass, o.mode);
    // 14.
    PpRelease(*textures, half);
    PpRelease(*textures, quarter);
    PpRelease(*textures, dofBlur);
}
