/*
 * Produces the ambient occlusion mask for a view and hands it back as a scratch target through the
 * mask argument. One pass computes the term into a first target from depth, normals, image and
 * noise, and a second writes it into another, after which the first is released. With the setting
 * off the mask is plain white instead.
 */
#include "engine/render/gsr_ssao_mask.h"

#include <cmath>

#include "engine/env/services/gs_ssao_view.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_ssao.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_render_targets.h"

namespace {

constexpr uint32_t kMaskKind = TXM_RTMGR_HALFSCREEN_TARGET;
constexpr float kDegrees = 3.14159265f / 180.0f;

// Draws `record` over the whole of `target`, then unbinds it.
void DrawInto(vidDRIVER& driver, txmTEXTURE* target, const vidPASS_SSAO_PARAMS& record)
{
    // The push and pop bring the caller's own targets back after the draw.
    driver.PushRenderTargets();
    driver.SetTargets(target, nullptr, 0);
    gsrDrawScreenRecord(driver, vidPASS_INDEX_SSAO, &record);
    driver.PopRenderTargets();
}

}   // namespace

// The target left in mask is not released here; it passes to the caller. When a scratch target
// cannot be had, mask keeps its old value, so the caller sets it beforehand.
void gsrRenderSsaoMask(vidDRIVER& driver, const m3dCAMERA& camera, txmTEXTURE* normals, txmTEXTURE* depth,
                       txmTEXTURE* image, txmTEXTURE*& mask)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* target = textures ? textures->AcquireScratchTarget(kMaskKind, "SSAO_MASK") : nullptr;
    if (!target)
        return;
    // White means no occlusion, so the caller gets a usable mask with the setting off too.
    if (!driver.GetCurrentSettings().ssao) {
        vidCLEAR_RECORD white;
        white.color[0] = white.color[1] = white.color[2] = white.color[3] = 1.0f;
        driver.PushRenderTargets();
        driver.SetTargets(target, nullptr, 0);
        driver.Clear(vidCLEAR_TARGET, white);
        driver.PopRenderTargets();
        mask = target;
        return;
    }
    txmTEXTURE* downsampled = textures->AcquireScratchTarget(kMaskKind, "SSAO_MASK_DOWNSAMPLED");
    if (!downsampled) {
        // The first target goes back as well, or it would stay acquired with nobody holding it.
        textures->ReleaseScratchTarget(target);
        return;
    }

    // The camera's axes and position as rows: the pass turns the world's
    // normals into the view's by them.
    gsSSAO_VIEW view;
    const m3dMATR& matrix = camera.GetPlacement();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            view.view[r][c] = matrix.m[r][c];
    // Half the angle in radians: a field of 90 degrees gives tan 45 degrees = 1.
    view.tanHalfFovX = std::tan(camera.GetFovDeg() * kDegrees * 0.5f);
    view.tanHalfFovY = std::tan(camera.GetFovYDeg() * kDegrees * 0.5f);
    // The view travels outside the pass record, so it is set before the mask is drawn.
    gsSetSsaoView(view);

    {
        vidPASS_SSAO_PARAMS record;
        record.pass = vidSSAO_MASK;
        // Normals are optional: with null the flag tells the pass to do without them.
        record.useNormals = normals != nullptr;
        record.viewSx = float(target->GetWidth());
        record.viewSy = float(target->GetHeight());
        record.texNormals.Assign(normals);
        record.texDepth.Assign(depth);
        record.texFramebuf.Assign(image);
        record.texNoise.Assign(textures->GetBuiltIn(txmBUILT_IN_SSAO_NOISE));
        DrawInto(driver, target, record);
    }
    gsrDownsampleSsaoMask(driver, target, downsampled, depth);
    // Released only now, since the step above still reads it as its source.
    textures->ReleaseScratchTarget(target);
    mask = downsampled;
}

void gsrDownsampleSsaoMask(vidDRIVER& driver, txmTEXTURE* source, txmTEXTURE* destination, txmTEXTURE* depth)
{
    if (!source || !destination)
        return;
    // The pass's second step multiplies the term into its frame input:
    // over white it writes the term itself.
    txmMANAGER* textures = txmGetManager();
    vidPASS_SSAO_PARAMS record;
    record.pass = vidSSAO_APPLY;
    // The size given is the source's, not that of the destination being drawn.
    record.viewSx = float(source->GetWidth());
    record.viewSy = float(source->GetHeight());
    record.texMask.Assign(source);
    record.texDepth.Assign(depth);
    // A term of 0.6 times white's 1 stays 0.6.
    record.texFramebuf.Assign(textures ? textures->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr);
    DrawInto(driver, destination, record);
}
