#include "engine/render/gsr_cube_face.h"

#include <algorithm>
#include <cstdint>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/env/env_cubemap.h"
#include "engine/env/env_flares.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/picture/pct_picture.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"

namespace {

constexpr int32_t kCubeFaceMaxSize = 4096;

bool gCubeFaceInstalled = false;
// The instances' validation batches of a face's feed.
vidVALIDATE_BATCHES gCubeFaceBatches;

// The scene's objects and instances into the frame's draw lists, as the
// game's frame feeds them on one thread.
void CubeFaceFeed(objSCENE& scene)
{
    if (vidGetDrawListThreadCount() < 1)
        vidInitDrawLists(1);
    vidPUSH_STAT_JOB statics;
    statics.SetList(scene.staticObjects.Count(), scene.staticObjects.Data(), nullptr);
    if (statics.Prepare())
        statics.Run(0);
    vidResetInstanceCounter();
    vidResetInstanceStates(&scene);
    vidVALIDATE_BATCHES& batches = gCubeFaceBatches;
    batches.Reset();
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
        objINSTANCE* instance = scene.GetInstance(slot);
        if (instance && (instance->GetFlags2() & objINST2_IN_RENDER_SET))
            batches.Append(instance);
    }
    for (int32_t b = 0; b < batches.GetCurrent(); ++b)
        batches.GetBatch(b).Run(0);
    vidPUSH_INST_JOB instances;
    instances.Run(0);
    vidDIP_SORT_JOB sort;
    sort.Run(0);
    vidDIP_MERGE_JOB merge(0xF);
    merge.Run(0);
    vidDIP_SWAP_CLEAR_JOB swap;
    swap.Run(0);
}

// The source rectangle of each destination pixel averaged (at least one
// source pixel): a box filter that scales down and up.
void CubeFaceScale(const pctPICTURE& from, pctPICTURE& to)
{
    const int32_t sw = pctPICTURE::LevelWidth(&from, 0), sh = pctPICTURE::LevelHeight(&from, 0);
    const int32_t dw = pctPICTURE::LevelWidth(&to, 0), dh = pctPICTURE::LevelHeight(&to, 0);
    const uint8_t* src = pctPICTURE::LevelData(&from, 0);
    uint8_t* dst = pctPICTURE::LevelData(&to, 0);
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t y0 = int32_t(int64_t(y) * sh / dh);
        const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * sh / dh));
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t x0 = int32_t(int64_t(x) * sw / dw);
            const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * sw / dw));
            uint32_t sum[4] = {};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src[(int64_t(sy) * sw + sx) * 4 + c];
            const uint32_t count = uint32_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                dst[(int64_t(y) * dw + x) * 4 + c] = uint8_t(sum[c] / count);
        }
    }
}

void CubeFacePass() { cubeDrawFaces(); }

}   // namespace

pctPICTURE* gsrDrawCubeFace(const cubeFACE_VIEW& view)
{
    vidDRIVER* driver = vidGetDriver();
    gsrRENDERER* renderer = gsrGetRenderer();
    objSCENE* scene = objGetScene();
    // The null device draws nothing: no picture of it is a face.
    if (!driver || !driver->IsOpen() || !gsVideoDrawsPixels() || !renderer || !renderer->GetRenderDriver() || !scene ||
        view.size < 1 || view.size > kCubeFaceMaxSize)
        return nullptr;
    const vidMODE_INFO* mode = driver->GetCurrentModeInfo();
    if (!mode || mode->width <= 0 || mode->height <= 0)
        return nullptr;

    m3dCAMERA camera;
    camera.SetPositionV(view.position);
    camera.SetDirection(view.direction);
    if (view.rollDegrees != 0.0f)
        camera.Roll(view.rollDegrees);
    camera.SetAspect(view.aspect > 0.0f ? view.aspect : 1.0f);
    camera.SetFovDeg(view.fovDegrees);
    camera.SetViewport(0.0f, 0.0f, float(mode->width), float(mode->height));

    // The face is no frame of the game's: its warm-up count and flags stay,
    // the eye does not adapt to it and the flares' visibility is not tested
    // from it (either would carry into the game's next frames, which then
    // differ between a run that captures the probe and one that reads an
    // earlier capture).
    const int32_t warmup = renderer->warmupFrames.load(std::memory_order_relaxed);
    const uint32_t renderFlags = renderer->GetRenderFlags();
    renderer->SetRenderFlags(0);
    gsrHDR& hdr = gsrGetHdr();
    const bool measurementFrozen = hdr.IsMeasurementFrozen();
    hdr.SetMeasurementFrozen(true);
    gsFLARE_MNG* flares = gsFLARE_MNG::Get();
    const bool flaresHeld = flares && flares->AreViewsHeld();
    if (flares)
        flares->SetViewsHeld(true);
    gsrFRAME_INPUT input;
    input.firstCamera = &camera;
    input.cameraCount = 1;
    input.scene = scene;
    renderer->PrepareFrame(input);
    CubeFaceFeed(*scene);
    pctPICTURE* screen = nullptr;
    if (driver->RunFrame(false, false)) {
        screen = pctPICTURE::CreateWithFormat(0, mode->width, mode->height);
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        if (screen && !driver->CaptureBackBuffer(screen)) {
            pctPICTURE::Delete(screen);
            screen = nullptr;
        }
    }
    renderer->UnprepareFrame();
    renderer->warmupFrames.store(warmup, std::memory_order_relaxed);
    renderer->SetRenderFlags(renderFlags);
    hdr.SetMeasurementFrozen(measurementFrozen);
    if (flares)
        flares->SetViewsHeld(flaresHeld);
    if (!screen)
        return nullptr;
    pctPICTURE* face = pctPICTURE::CreateWithFormat(0, view.size, view.size);
    if (face)
        CubeFaceScale(*screen, *face);
    pctPICTURE::Delete(screen);
    return face;
}

void gsrInstallCubeFaceRenderer()
{
    if (gCubeFaceInstalled)
        return;
    gCubeFaceInstalled = true;
    cubeSetFaceRenderer(&gsrDrawCubeFace);
    gsFRAME_STATE::AddPreProcessCallback(&CubeFacePass);
}

void gsrRemoveCubeFaceRenderer()
{
    if (!gCubeFaceInstalled)
        return;
    gCubeFaceInstalled = false;
    if (cubeGetFaceRenderer() == &gsrDrawCubeFace)
        cubeSetFaceRenderer(nullptr);
    gsFRAME_STATE::RemovePreProcessCallback(&CubeFacePass);
}
