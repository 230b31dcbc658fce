#include "engine/render/gsr_pp_frame.h"

#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pp_dof.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/render/gsr_pp_flare.h"
#include "engine/render/gsr_pp_motion.h"
#include "engine/render/gsr_pp_overlay.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

// Render-driver passes and their record modes.
constexpr int32_t kPpCopyPass = 12;   // the high-dynamic-range pass's copy step
constexpr int32_t kPpCopyMode = 0;

constexpr float kPpTiny = 0.000001f;

template <class T>
T* Effect(gsrPOSTPROC& store, gsrPP_KIND kind)
{
    return dynamic_cast<T*>(store.GetEffect(kind));
}

// An effect of `kind` is installed and active on the slot.
bool PpActive(gsrPOSTPROC& store, gsrPP_KIND kind, int32_t slot)
{
    return store.GetEffect(kind) && store.IsActive(kind, slot);
}

// Copies `source` into a target with the copy pass over the target's quad.
void PpCopy(vidDRIVER& driver, const char* step, int32_t slot, txmTEXTURE* source, txmTEXTURE* target)
{
    if (!target)
        return;
    gsrPpTexture(driver, 3, source);
    gsrPpQuad(driver, target->GetWidth(), target->GetHeight());
    gsrPpDrawInto(driver, step, slot, target, kPpCopyPass, kPpCopyMode);
}

// Shrinks `source` straight into the quarter target, each pixel the mean
// of the 4 x 4 source texels it covers: the image the half-size one would
// give shrunk again, in one pass and without the half-size writes.
void PpQuarterBox(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, txmTEXTURE* quarter)
{
    vidPASS_HDR_PARAMS record;
    record.pass = vidHDR_COPY;
    record.quarterBox = 1;
    gsrPpTexture(driver, 3, source);
    gsrPpQuad(driver, quarter->GetWidth(), quarter->GetHeight());
    driver.SetTargets(quarter, nullptr, 0);
    gsrDrawScreenRecord(driver, vidPASS_INDEX_HDR, &record);
    gsrTraceTarget("pp_downsample_quarter", slot, quarter);
}

// Shrinks `source` into the half and quarter targets (a null target is
// left out); the bound targets stay as they were. Where nothing reads the
// half image (`halfRead` false) the quarter one is made straight from the
// source, provided the source is four times its size each way (else
// through the half image as well).
void PpDownsample(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, txmTEXTURE* half, txmTEXTURE* quarter,
                  bool halfRead = true)
{
    if (!source)
        return;
    driver.PushRenderTargets();
    if (!halfRead && quarter && source->GetWidth() == 4 * quarter->GetWidth() &&
        source->GetHeight() == 4 * quarter->GetHeight()) {
        PpQuarterBox(driver, slot, source, quarter);
    } else {
        PpCopy(driver, "pp_downsample_half", slot, source, half);
        if (half)
            PpCopy(driver, "pp_downsample_quarter", slot, half, quarter);
    }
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
    const gsrPP_BLUR* blur = Effect<gsrPP_BLUR>(store, PP_BLUR);
    if (!blur || !store.IsActive(PP_BLUR, slot))
        return 0.0f;
    const float value = blur->GetCurrent(slot);
    return blur->IsStrong(slot) ? value : value * 0.5f;
}

void gsrPP_FRAME::RenderCamera(gsrPOSTPROC& store, int32_t slot)
{
    vidDRIVER* driver = vidGetDriver();
    txmMANAGER* textures = txmGetManager();
    if (!driver || !textures)
        return;
    const gsrPP_VIEW view = gsrPpCurrentView(*driver, slot);
    // 1-2: the targets; the flip returns the scene rendered so far.
    txmTEXTURE* normals = gsrPpAcquire(TXM_RTMGR_HALFSCREEN_TARGET, "NORMALS_HALFSCREEN", slot);
    gsrTraceTarget("postproc_normals", slot, normals);
    if (normals)
        normals->SetUserFlag(false);
    // 7-8 first: the blur amount and the vignette's pairs, and with them
    // who reads the tone-mapped frame.
    gsrPP_MOTION_BLUR* motion = Effect<gsrPP_MOTION_BLUR>(store, PP_MOTION_BLUR);
    const bool motionBlur = motion && view.camera && store.IsActive(PP_MOTION_BLUR, slot) &&
                            motion->Prepare(slot, view.camera->GetPlacement(), gsFRAME_STATE::GetMode());
    const float b = gsrPpBlurAmount(store, slot);
    gsrPP_DOF::PAIR fade{}, vignetteBlur{};
    bool fadeGiven = false, blurGiven = false;
    float visibility = 0.0f;
    const gsrPP_VIGNETTE* vignette = Effect<gsrPP_VIGNETTE>(store, PP_VIGNETTE);
    if (vignette && store.IsActive(PP_VIGNETTE, slot)) {
        const gsrPP_VIGNETTE::OUTPUT& v = vignette->GetOutput(slot);
        fadeGiven = v.fade > kPpTiny;
        fade = {v.fadeSize, v.fade};
        blurGiven = v.blur > kPpTiny;
        vignetteBlur = {v.blurSize, v.blur};
        visibility = blurGiven ? v.visibility : 0.0f;
    }
    // Depth of field whose blend is 0 (a record without focus settings) or
    // whose focus reaches past everything the view holds, without a
    // full-screen blur or vignette: the composite would give the
    // tone-mapped frame back unchanged, so it is not drawn. The quarter
    // image's blur is read only by the composite and the scope distortion;
    // the tone-mapped frame's smaller images only by that blur, the motion
    // blur and the overlays that sample them. Without a reader neither is
    // drawn: the picture is the same.
    const gsrPP_DOF* dof = Effect<gsrPP_DOF>(store, PP_DOF);
    const float viewFar = view.camera ? view.camera->GetFar() : 0.0f;
    const bool dofActive =
        dof && store.IsActive(PP_DOF, slot) &&
        (!dof->LeavesFrameUnchanged(slot, std::min(2.0f * b, 1.0f), viewFar) || fadeGiven || blurGiven);
    const bool blurRead = dofActive || PpActive(store, PP_SCOPE_DISTORT, slot);
    const bool smallRead = blurRead || motionBlur || PpActive(store, PP_RADIAL_BLUR, slot) ||
                           PpActive(store, PP_RGB_SEPARATION, slot) || PpActive(store, PP_STRIPES, slot) ||
                           PpActive(store, PP_FILM_GRAIN, slot);
    // Of the readers of the tone-mapped frame's smaller images only the
    // motion blur and the colour separation read the half one.
    const bool halfRead = motionBlur || PpActive(store, PP_RGB_SEPARATION, slot);
    // The depth-of-field composite tone-maps the scene itself where the
    // tone map is the plain one without a bloom and nothing reads a
    // half-size image: the quarter image is then made from the scene, each
    // tap tone-mapped, and no tone-mapped copy of the frame is written.
    if (dofActive && !halfRead && gsrGetHdr().ToneMapFolds(slot) &&
        RenderFoldedToneMap(*driver, store, view, normals, b, fadeGiven ? &fade : nullptr,
                            blurGiven ? &vignetteBlur : nullptr, visibility))
        return;
    // The tone map writes the back buffer itself where the driver allows it
    // (one view filling the back buffer) and nothing reads the tone-mapped
    // frame again (no composite, none of its smaller images): the overlays
    // and the user interface only draw over it, so the frame's end has no
    // copy of it to make.
    txmTEXTURE* scene = !dofActive && !smallRead ? driver->AcquireBackBufferResult() : nullptr;
    if (!driver->IsBackBufferResult())
        scene = driver->AcquirePoolTarget();
    gsrTraceTarget("pp_scene", slot, scene);
    txmTEXTURE* half = gsrPpAcquire(TXM_RTMGR_HALFSCREEN_TARGET, "POSTPROC HALF", slot);
    txmTEXTURE* quarter = gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "POSTPROC QUARTER", slot);
    // 3-5: the scene shrunk, the tone mapping into the frame buffer the
    // flip bound. Of the high-dynamic-range steps only the bloom reads the
    // half image (the luminance reads the scene); every reader of the
    // quarter one comes after the tone-mapped frame is shrunk into it
    // again, so the scene's quarter image is not drawn, nor its half image
    // without a bloom.
    if (gsrGetHdr().ReadsHalfImage())
        PpDownsample(*driver, slot, scene, half, nullptr);
    if (scene) {
        gsrGetHdr().Process(*driver, slot, scene, half);
        gsrTraceTarget("pp_tone_map", slot, driver->GetCurrentPoolTarget());
    }
    driver->ReleasePoolTarget(scene);
    // 6: the tone-mapped frame. The depth-of-field composite reads it while
    // it writes the final image, which goes to the other frame buffer (a
    // flip), or to the back buffer itself where the driver allows it (one
    // view filling the back buffer): the overlays and the user interface
    // only draw over the final image, so the frame's end then has no copy
    // of it to make. Without the composite the overlays draw over the
    // tone-mapped frame where it is, and no copy is made. Then the
    // tone-mapped frame shrunk.
    txmTEXTURE* dofBlur = blurRead ? gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "DOF_BLUR", slot) : nullptr;
    txmTEXTURE* toneMapped = nullptr;
    bool flipped = false;
    if (scene && dofActive && dofBlur && driver->GetCurrentPoolTarget()) {
        toneMapped = driver->AllowsBackBufferResult() ? driver->AcquireBackBufferResult() : nullptr;
        if (!toneMapped)
            toneMapped = driver->AcquirePoolTarget();
        flipped = toneMapped != nullptr;
    }
    if (scene && !flipped)
        toneMapped = driver->GetCurrentPoolTarget();
    gsrTraceTarget("pp_tone_mapped", slot, toneMapped);
    if (smallRead)
        PpDownsample(*driver, slot, toneMapped, half, quarter, halfRead);
    txmTEXTURE* output = driver->GetCurrentPoolTarget();
    // 9: the quarter image blurred for depth of field.
    m_radii = gsrPpBlurRadii(dof ? dof->GetRecord(slot).radius : 0.0f, b, visibility);
    gsrPP_DOF::BlurQuarter(*driver, slot, quarter, m_radii.first, m_radii.second, dofBlur);
    // 10: the motion blur's image into the half normals, which only the
    // composite reads.
    bool blurred = false;
    if (motionBlur && normals && flipped) {
        gsrRENDERER* renderer = gsrGetRenderer();
        motion->Apply(*driver, view, view.camera->GetFovDeg(), half, normals,
                      renderer ? renderer->GetDepthHalf() : nullptr, normals);
        blurred = true;
    }
    // 11: the depth-of-field composite into the current frame buffer (the
    // back buffer where a null output binds it).
    if (flipped && (output || driver->IsBackBufferResult()) && output != toneMapped) {
        driver->SetTargets(output, nullptr, 0);
        dof->Composite(*driver, view, true, blurred ? normals : nullptr, toneMapped, dofBlur, std::min(2.0f * b, 1.0f),
                       fadeGiven ? &fade : nullptr, blurGiven ? &vignetteBlur : nullptr);
    }
    // 12: the half normals readable again, a flipped tone-mapped buffer free.
    if (normals)
        normals->SetUserFlag(true);
    gsrPpRelease(normals);
    if (flipped)
        driver->ReleasePoolTarget(toneMapped);
    // 13: the overlays of the active kinds over the final image (the back
    // buffer where the tone map wrote it: a null output binds it).
    if (output || driver->IsBackBufferResult())
        DrawOverlays(*driver, store, view, output, half, quarter, dofBlur);
    // 14.
    gsrPpRelease(half);
    gsrPpRelease(quarter);
    gsrPpRelease(dofBlur);
}

bool gsrPP_FRAME::RenderFoldedToneMap(vidDRIVER& driver, gsrPOSTPROC& store, const gsrPP_VIEW& view,
                                      txmTEXTURE* normals, float blurAmount, const gsrPP_DOF::PAIR* fade,
                                      const gsrPP_DOF::PAIR* vignetteBlur, float visibility)
{
    const int32_t slot = view.slot;
    const gsrPP_DOF* dof = Effect<gsrPP_DOF>(store, PP_DOF);
    txmTEXTURE* current = driver.GetCurrentPoolTarget();
    if (!dof || !current)
        return false;
    txmTEXTURE* half = gsrPpAcquire(TXM_RTMGR_HALFSCREEN_TARGET, "POSTPROC HALF", slot);
    // Where no overlay reads the quarter-size images, they are drawn at the
    // top left of two half-size targets (exactly twice their size, so that
    // their texture coordinates are the same numbers halved): the quarter
    // image into one that holds the luminance measurement's band beside it
    // (the band and the quarter image are then drawn in one batch of a
    // software rasteriser), its blur's draws into the half image, which
    // nothing else reads here, and that target by turns.
    const int32_t qw = current->GetWidth() / 4, qh = current->GetHeight() / 4;
    m_radii = gsrPpBlurRadii(dof->GetRecord(slot).radius, blurAmount, visibility);
    const int32_t copies = gsrPP_DOF::BlurReach(m_radii.first, m_radii.second);
    const bool overlaysRead = PpActive(store, PP_RADIAL_BLUR, slot) || PpActive(store, PP_SCOPE_DISTORT, slot) ||
                              PpActive(store, PP_STRIPES, slot) || PpActive(store, PP_FILM_GRAIN, slot);
    txmTEXTURE* shared = nullptr;
    if (!overlaysRead && half && half->GetWidth() == 2 * qw && half->GetHeight() == 2 * qh &&
        current->GetWidth() == 4 * qw && current->GetHeight() == 4 * qh) {
        shared = gsrPpAcquire(TXM_RTMGR_HALFSCREEN_TARGET, "POSTPROC SHARED", slot);
        if (shared && (shared->GetWidth() != half->GetWidth() || shared->GetHeight() != half->GetHeight() ||
                       !gsrGetHdr().SharesTargetWith(shared, qw, qh, copies))) {
            gsrPpRelease(shared);
            shared = nullptr;
        }
    }
    txmTEXTURE* quarter = shared ? shared : gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "POSTPROC QUARTER", slot);
    txmTEXTURE* dofBlur = shared ? shared : gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "DOF_BLUR", slot);
    auto release = [&] {
        gsrPpRelease(half);
        if (shared) {
            gsrPpRelease(shared);
            return;
        }
        gsrPpRelease(quarter);
        gsrPpRelease(dofBlur);
    };
    if (!shared && (!quarter || !dofBlur || current->GetWidth() != 4 * quarter->GetWidth() ||
                    current->GetHeight() != 4 * quarter->GetHeight())) {
        release();
        return false;
    }
    const gsrPP_DOF::REGION region{half, qw, qh, copies};
    // The scene stays where it is; the composite writes the final image
    // into the other frame buffer, or into the back buffer itself where the
    // driver allows it (one view filling the back buffer).
    txmTEXTURE* scene = driver.AllowsBackBufferResult() ? driver.AcquireBackBufferResult() : nullptr;
    if (!scene)
        scene = driver.AcquirePoolTarget();
    gsrTraceTarget("pp_scene", slot, scene);
    txmTEXTURE* blurred = dofBlur;
    // The measurement and the exposure without the final pass (no bloom
    // reads the half image), and the tone-mapped quarter image and its blur,
    // which read none of the measurement's targets, queued between the
    // measurement's steps (each of which the next one waits for).
    {
        gsrPP_DOF::BLUR_STEPS blur(driver, slot, quarter, m_radii.first, m_radii.second, dofBlur,
                                   shared ? &region : nullptr);
        blurred = blur.Blurred();
        bool quarterDrawn = false;
        gsrGetHdr().Process(
            driver, slot, scene, half, false,
            [&] {
                if (quarterDrawn)
                    return blur.DrawNext();
                gsrGetHdr().ToneMapQuarter(driver, slot, scene, quarter, copies);
                quarterDrawn = true;
                return true;
            },
            shared);
    }
    txmTEXTURE* output = driver.GetCurrentPoolTarget();
    const bool composite = output != scene && (output || driver.IsBackBufferResult());
    if (composite)
        driver.SetTargets(output, nullptr, 0);
    // The measurement's query, where Process left it, into the composite's
    // target just ahead of the composite, which draws all over it.
    gsrGetHdr().FinishMeasurement(driver, slot, composite, [&] {
        if (!composite)
            return;
        dof->Composite(driver, view, true, nullptr, scene, blurred, std::min(2.0f * blurAmount, 1.0f), fade,
                       vignetteBlur, true, shared ? &region : nullptr);
        gsrTraceTarget("pp_tone_map", slot, output);
    });
    if (normals)
        normals->SetUserFlag(true);
    gsrPpRelease(normals);
    driver.ReleasePoolTarget(scene);
    if (output || driver.IsBackBufferResult())
        DrawOverlays(driver, store, view, output, half, shared ? nullptr : quarter, shared ? nullptr : dofBlur);
    release();
    return true;
}

void gsrPP_FRAME::DrawOverlays(vidDRIVER& driver, gsrPOSTPROC& store, const gsrPP_VIEW& view, txmTEXTURE* output,
                               txmTEXTURE* half, txmTEXTURE* quarter, txmTEXTURE* dofBlur)
{
    const int32_t slot = view.slot;
    // Each overlay of an active kind reports itself with the frame it
    // draws over, then draws.
    auto begin = [&](gsrPP_KIND kind, const char* step) {
        if (!store.IsActive(kind, slot))
            return false;
        driver.SetTargets(output, nullptr, 0);
        gsrTraceTarget(step, slot, output);
        return true;
    };
    if (auto* radial = Effect<gsrPP_RADIAL_BLUR>(store, PP_RADIAL_BLUR);
        radial && begin(PP_RADIAL_BLUR, "pp_radial_blur"))
        radial->Draw(driver, view, quarter);
    if (auto* flares = Effect<gsrPP_LENS_FLARE>(store, PP_LENS_FLARE); flares && begin(PP_LENS_FLARE, "pp_lens_flare"))
        flares->Draw(driver, view);
    if (auto* scope = Effect<gsrPP_SCOPE_DISTORT>(store, PP_SCOPE_DISTORT);
        scope && begin(PP_SCOPE_DISTORT, "pp_scope_distort"))
        scope->Draw(driver, view, dofBlur);
    if (auto* separation = Effect<gsrPP_RGB_SEPARATION>(store, PP_RGB_SEPARATION);
        separation && begin(PP_RGB_SEPARATION, "pp_rgb_separation"))
        separation->Draw(driver, view, half);
    if (auto* stripes = Effect<gsrPP_STRIPES>(store, PP_STRIPES); stripes && begin(PP_STRIPES, "pp_stripes"))
        stripes->Draw(driver, view, quarter);
    if (auto* grain = Effect<gsrPP_FILM_GRAIN>(store, PP_FILM_GRAIN); grain && begin(PP_FILM_GRAIN, "pp_film_grain"))
        grain->Draw(driver, view, quarter);
    if (auto* fade = Effect<gsrPP_FADE>(store, PP_FADE); fade && begin(PP_FADE, "pp_fade"))
        fade->Draw(driver, view);
}
