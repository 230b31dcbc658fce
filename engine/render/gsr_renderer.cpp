#include "engine/render/gsr_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/vis_system.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_hdr_script.h"
#include "engine/render/gsr_postfx_level.h"
#include "engine/render/gsr_pp_effects.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/render/gsr_vis_block.h"
#include "engine/render/rnd_frame.h"
#include "engine/ssl/ssl_system.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"

namespace {

gsrRENDERER* gRenderer = nullptr;
std::atomic<gsrSTEP_TRACE> gStepTrace{nullptr};

// Field of view from which a game view counts as wide.
constexpr float kWideFovDeg = 50.0f;

// The add-view arguments every game view shares after its flags and kind.
rendVIEW_VALUES GameViewValues()
{
    rendVIEW_VALUES values;
    values.range[0] = 2000000.0f;
    values.range[1] = 2000000.0f;
    values.value = 0;
    values.weight = 1.0f;
    values.shorts[0] = 0xFFFF;
    values.shorts[1] = 0xFFFF;
    values.bytes[0] = 255;
    values.bytes[1] = 255;
    values.floats[0] = 0.0f;
    values.floats[1] = 0.0f;
    values.bytes2[0] = 2;
    values.bytes2[1] = 2;
    return values;
}

// Adds one game view; second selects the second view's flag. The slot's
// camera, or null when the set is full.
m3dCAMERA* AddGameView(rendVIEW_LIST& set, const m3dCAMERA& camera, bool second)
{
    uint32_t slotFlags = gsrSLOT_GAME_VIEW | (second ? gsrSLOT_SECOND_VIEW : gsrSLOT_FIRST_VIEW);
    if (camera.GetFovDeg() < kWideFovDeg)
        slotFlags |= gsrSLOT_NARROW;
    const int at = rendDRIVER::AddView(set, camera, slotFlags, -1, GameViewValues());
    return at >= 0 ? &set.views[at].camera : nullptr;
}

// Shifts a camera's view window along x by dx on the near plane.
void ShiftWindow(m3dCAMERA& camera, float dx)
{
    const float* rect = camera.GetWindowRect();
    camera.SetWindow(rect[0] + dx, rect[1], rect[2], rect[3]);
}

void DrawFrameHook(vidDRIVER& driver)
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->RenderFrame(driver, renderer->GetRenderFlags());
}

void ScreenshotHook(vidDRIVER& driver)
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->TakeScreenshot(driver);
}

void EndOfFrameHook(vidDRIVER&)
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        if (vidREND_DRIVER* render = renderer->GetRenderDriver())
            render->AdvanceFrameCounter();
}

}   // namespace

void gsrSetStepTrace(gsrSTEP_TRACE trace) { gStepTrace.store(trace, std::memory_order_release); }

void gsrTraceTarget(const char* step, int32_t view, const txmTEXTURE* target)
{
    if (gsrSTEP_TRACE trace = gStepTrace.load(std::memory_order_acquire))
        trace(step, view, target);
}

gsrRENDERER* gsrGetRenderer() { return gRenderer; }
void gsrSetRenderer(gsrRENDERER* renderer) { gRenderer = renderer; }

gsrRENDERER::gsrRENDERER() : m_shadowMaps(new gsSHADOW_MAP_SYSTEM()) { visSetBlockSource(&gsrReadVisBlock); }

gsrRENDERER::~gsrRENDERER()
{
    delete m_shadowMaps;
    delete m_renderDriver;
    gsrGetHdr().ReleaseParams();
    gsrPpDestroyEffects(gsrGetPostProc());
    gsrRemovePostFxLevelHooks();
    if (gRenderer == this)
        gRenderer = nullptr;
}

bool gsrRENDERER::Init()
{
    vidFRONT_HOOKS hooks = vidGetFrontHooks();
    hooks.drawFrame = DrawFrameHook;
    hooks.frameCallback = ScreenshotHook;
    hooks.endOfFrame = EndOfFrameHook;
    vidSetFrontHooks(hooks);
    gsrGetHdr().LoadParams();
    gsrPpCreateEffects(gsrGetPostProc());
    gsrAddPostFxLevelHooks();
    // Without a script run time (tools, tests) there is nothing to bind to.
    sslSystem* scripts = sslGetSystem();
    if (scripts->GetGlobalObjectPointer() && !gsrRegisterHdrScriptFunctions(*scripts))
        return false;
    return true;
}

void gsrRENDERER::CreateTargets()
{
    gsrGetHdr().ResetExposure();
    if (vidDRIVER* driver = vidGetDriver())
        gsrGetHdr().CreateTargets(*driver);
    if (vidDRIVER* driver = vidGetDriver())
        m_shadowMaps->CreateTargets(*driver);
    if (const apCONFIG* config = apConfigGetGlobal()) {
        dsSTRING folder;
        if (config->GetString("Debug", "ScrShotPath", folder))
            shotFolder = folder;
    }
}

void gsrRENDERER::SetRenderDriver(vidREND_DRIVER* driver)
{
    if (driver == m_renderDriver)
        return;
    delete m_renderDriver;
    m_renderDriver = driver;
}

uint32_t gsrRENDERER::GetRenderFlagWord() const { return m_renderDriver ? m_renderDriver->GetFlagWord() : 0; }

void gsrRENDERER::SetMeasuredOverdraw(int32_t view, float overdraw)
{
    if (view >= 0 && view < 2)
        m_fullSizeParticles[view] = overdraw < 4.0f;
}

const gsrSTEREO* gsrRENDERER::GetDriverStereo(const vidDRIVER* driver, gsrSTEREO& storage)
{
    if (!driver || !driver->GetStereoParameters(storage.convergence, storage.separation, storage.third))
        return nullptr;
    return &storage;
}

// The first player's camera is the first view, with the renderer's near
// and far distances. Split screen (or stereo) adds a second view and sets
// the set's two-view bit: without stereo the second player's camera with
// its own distances (the first again when there is no second); with stereo
// the first camera again, both eyes moved apart by half the separation
// along their x axes and their windows shifted towards each other by
// near / convergence * separation / 2, and the stereo bit set.
void gsrRENDERER::BuildCameras(rendVIEW_LIST& set, const gsrFRAME_INPUT& input, const gsrSTEREO* stereo)
{
    if (!input.firstCamera)
        return;
    m3dCAMERA* first = AddGameView(set, *input.firstCamera, false);
    if (!first)
        return;
    first->SetNear(nearDist);
    first->SetFar(farDist);
    if (!input.splitScreenWanted && !stereo)
        return;
    set.word |= gsrSET_TWO_VIEWS;
    if (!stereo) {
        const m3dCAMERA* other = input.cameraCount >= 2 && input.secondCamera ? input.secondCamera : input.firstCamera;
        AddGameView(set, *other, true);
        return;
    }
    m3dCAMERA* second = AddGameView(set, *input.firstCamera, true);
    if (!second)
        return;
    second->SetNear(nearDist);
    second->SetFar(farDist);
    const float half = stereo->separation * 0.5f;
    first->MoveRight(-half);
    second->MoveRight(half);
    const float shift = stereo->convergence != 0.0f ? nearDist / stereo->convergence * half : 0.0f;
    ShiftWindow(*first, shift);
    ShiftWindow(*second, -shift);
    set.word |= gsrSET_STEREO;
}

void gsrRENDERER::UpdateVisibility(const rendVIEW_LIST& set)
{
    visSYSTEM* visibility = visFindSystem();
    if (!visibility)
        return;
    m3dV positions[2] = {};
    const int32_t count = std::min(set.count, 2);
    for (int32_t i = 0; i < count; ++i)
        positions[i] = set.views[i].camera.GetPosition();
    visibility->Refresh(viewCut.load(std::memory_order_relaxed) != 0, count > 0 ? &positions[0] : nullptr,
                        count > 1 ? &positions[1] : nullptr, m_scene);
}

void gsrRENDERER::PublishCameras(rendVIEW_LIST& set)
{
    const gsrSERVICES& services = gsrGetServices();
    if (services.publishViews && set.count > 0) {
        const rendVIEW* second = set.count > 1 ? &set.views[1] : nullptr;
        services.publishViews(set.views[0], second, viewCut.load(std::memory_order_relaxed) != 0, m_scene);
    }
    viewCut.store(0, std::memory_order_relaxed);
}

// The shadow lights of the frame's cameras, with the driver's shadow
// settings and last measured frame rate (none without a driver).
static void PrepareShadowLights(gsSHADOW_MAP_SYSTEM& shadows, const vidDRIVER* driver, rendVIEW_LIST& set, bool final)
{
    gsSM_CAMERA cameras[gsSHADOW_MAP_SYSTEM::kCameras];
    const int32_t count = std::min(set.count, gsSHADOW_MAP_SYSTEM::kCameras);
    for (int32_t i = 0; i < count; ++i) {
        const m3dCAMERA& camera = set.views[i].camera;
        cameras[i].camera = &camera;
        cameras[i].flags = set.views[i].flags;
        cameras[i].position = camera.GetPosition();
        cameras[i].nearDistance = camera.GetNear();
        cameras[i].farDistance = camera.GetFar();
    }
    gsSM_FRAME frame;
    if (driver) {
        frame.quality = driver->GetCurrentSettings().shadowMapQuality;
        frame.resolution = driver->GetCurrentSettings().shadowMapResolution;
        frame.framesPerSecond = driver->GetFramesPerSecond();
    }
    frame.twoViews = (set.word & gsrSET_TWO_VIEWS) != 0;
    frame.twoViewTextures = frame.twoViews;
    frame.views = &set;
    shadows.PrepareFrame(cameras, count, frame, objLIGHT_MNG::Get(), final);
}

// The light manager's frame: its lights advance and each camera of the
// frame selects its lights (and shadow lights, which the shadow maps read
// next). The first camera is where light lists are refreshed first.
static void SelectFrameLights(objLIGHT_MNG* lights, const rendVIEW_LIST& set)
{
    if (!lights)
        return;
    if (set.count > 0)
        objLIGHT_REGISTRY::Get().SetReferencePosition(set.views[0].camera.GetPosition());
    lights->Update(gsFRAME_STATE::GetFrameTime());
    rndFRAME frame;
    frame.cameraCount = std::min(set.count, int32_t(rndFRAME::kMaxCameras));
    for (int32_t i = 0; i < frame.cameraCount; ++i)
        frame.cameras[i].camera = &set.views[i].camera;
    lights->SelectLights(frame);
}

void gsrRENDERER::PrepareFrame(const gsrFRAME_INPUT& input)
{
    ApplyPendingVideoChanges();
    m_scene = input.scene;
    // The scene's background colour, read every frame: a level's scene
    // reaches the frames before its parameters have loaded.
    const m3dCOLOR none = {0.0f, 0.0f, 0.0f, 0.0f};
    const m3dCOLOR colour =
        m_scene && !m_scene->params.IsNull() ? m_scene->params.GetVector4Def("background_color", none) : none;
    const float rgb[3] = {colour.r, colour.g, colour.b};
    // Components 0-255; anything else (negative, not a number) is held to
    // the range.
    for (int c = 0; c < 3; ++c)
        m_background[c] = rgb[c] > 0.0f ? std::min(rgb[c] / 255.0f, 1.0f) : 0.0f;
    m_background[3] = 0.0f;
    m_fog = m_scene ? gsrReadFogSettings(m_scene->params) : gsrFOG_SETTINGS{};
    vidDRIVER* driver = vidGetDriver();
    if (!m_renderDriver)
        return;
    rendVIEW_LIST& set = m_renderDriver->GetViews();
    rendDRIVER::ClearViews(set);
    gsrSTEREO stereo;
    const gsrSTEREO* stereoOn = GetDriverStereo(driver, stereo);
    m_stereo = stereoOn ? *stereoOn : gsrSTEREO{};
    BuildCameras(set, input, stereoOn);
    UpdateVisibility(set);
    if (const gsrSERVICES& services = gsrGetServices(); services.afterVisibility)
        services.afterVisibility(m_scene);
    PublishCameras(set);
    objLIGHT_MNG* lights = objLIGHT_MNG::Get();
    SelectFrameLights(lights, set);
    PrepareShadowLights(*m_shadowMaps, driver, set, false);
    gsrGetPostProc().Update(gsFRAME_STATE::GetMode(), gsFRAME_STATE::GetFrameTime());
    if (const gsrSERVICES& services = gsrGetServices(); services.beforeDrawing)
        services.beforeDrawing();
    if (m_scene && set.count > 0) {
        m_renderDriver->PrepareSceneForRendering(m_scene);
        rendDRIVER::TrimViews(set);
    }
    PrepareShadowLights(*m_shadowMaps, driver, set, true);
    m_shadowMaps->SnapshotForRender();
    if (lights)
        lights->Snapshot();
    if (txmMANAGER* textures = txmGetManager()) {
        const uint32_t mode = textures->GetModeFlags() & ~txmMODE_SPLIT_VIEW;
        textures->SetModeFlags(mode | ((set.word & gsrSET_TWO_VIEWS) ? txmMODE_SPLIT_VIEW : 0));
    }
    vidFRAME_RENDER frame = vidGetFrameRender();
    frame.scene = m_scene;
    frame.views = &set;
    vidSetFrameRender(frame);
    if (driver && driver->IsOpen()) {
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        driver->SwapVisibilityTables();
    }
}

void gsrRENDERER::UnprepareFrame()
{
    if (m_renderDriver) {
        rendDRIVER::ClearViews(m_renderDriver->GetViews());
        if (m_scene && (m_renderDriver->GetFlagWord() & rendFLAG_SCENE_PREPARED))
            m_renderDriver->FinishScene(m_scene);
    }
    // Frames still to render unpresented; it stops at -1 so that a long run
    // cannot wrap it round to a large positive count.
    int32_t count = warmupFrames.load(std::memory_order_relaxed);
    while (count > -1 && !warmupFrames.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}
