// gsrRENDERER::RenderFrame and its passes: the order of one frame's passes
// over the camera set and the pool targets each one holds.
//
// Every temporary target comes from the texture manager's pool by kind and
// label and goes back after its pass; a released entry keeps its contents
// until it is drawn into again, which is how "SM_MASK2" reaches the views as
// "SM_MASK1" and the half normals reach post-processing. When the pool has
// no free entry of a kind, the pass that needed it draws nothing (its
// target stays as it was), says so on the debug output and the frame goes
// on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/env_flares.h"
#include "engine/env/fog_system.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/os/os_crash.h"
#include "engine/pass/vid_pass_distort_postproc.h"
#include "engine/pass/vid_pass_edge_aa.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_fog.h"
#include "engine/render/gsr_fog_registers.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/render/gsr_pp_overlay.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_sky_draw.h"
#include "engine/render/gsr_sniper_screen.h"
#include "engine/render/gsr_ssao_mask.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_visibility.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// Pool kinds of the frame's targets.
constexpr uint32_t kFull = TXM_RTMGR_FULLSCREEN_TARGET;
constexpr uint32_t kHalf = TXM_RTMGR_HALFSCREEN_TARGET;
constexpr uint32_t kHalfDepth = TXM_RTMGR_DEPTH | TXM_RTMGR_HALFSCREEN_TARGET;           // 130
constexpr uint32_t kFogMask = TXM_RTMGR_REMAPPED_TARGET | TXM_RTMGR_FULLSCREEN_TARGET;   // 513
constexpr uint32_t kFullFloat = TXM_RTMGR_ARGB_16F | TXM_RTMGR_FULLSCREEN_TARGET;        // 33
constexpr uint32_t kHalfFloat = TXM_RTMGR_ARGB_16F | TXM_RTMGR_HALFSCREEN_TARGET;        // 34

// Render-driver pass modes (SetMode) of the depth pre-pass and the
// distortion map.
constexpr int kModeDepthPrepass = 1;
// The draw list the pre-pass draws (the depth-fill role's).
constexpr int kPrepassList = 3;
constexpr int kModeDistortion = 3;

// The edge smoothing's record mode: its method (FXAA).
constexpr int32_t kEdgeAaMode = vidEDGE_AA_FXAA;

// The particle groups whose overdraw is measured, and the views measured.
constexpr int kGroups = 3;
constexpr int kViews = 2;

// One overdraw measurement: the query, whether a new one may begin, and the
// pixels of the target it measured.
struct OVERDRAW_QUERY {
    vidOCCLUSION_QUERY* query = nullptr;
    bool mayBegin = false;
    int64_t pixels = 0;
};
// The render thread's alone.
OVERDRAW_QUERY gOverdraw[kGroups][kViews];

// Creates the query when missing; a ready answer lets a new count begin.
void PollOverdraw(vidDRIVER& driver, OVERDRAW_QUERY& record)
{
    if (!record.query)
        record.query = driver.CreateOcclusionQuery();
    if (!record.query)
        return;
    if (!record.mayBegin && record.query->IsReady()) {
        record.mayBegin = true;
        record.query->Begin();
    }
}

void EndOverdraw(OVERDRAW_QUERY& record, int64_t pixels)
{
    if (!record.query || !record.mayBegin)
        return;
    record.pixels = pixels;
    record.mayBegin = false;
    record.query->End();
}

// The overdraw of a group: counted pixels over the measured target's; 0
// without a query or a measurement.
float Overdraw(OVERDRAW_QUERY& record)
{
    if (!record.query || record.pixels <= 0)
        return 0.0f;
    return float(double(record.query->GetResult()) / double(record.pixels));
}

txmTEXTURE* Acquire(uint32_t kind, const char* label, int32_t view)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* target = textures ? textures->AcquireScratchTarget(kind, label) : nullptr;
    if (!target) {
        char line[128];
        snprintf(line, sizeof line, "renderer: no free target of kind %u for %s; its pass is skipped\n", unsigned(kind),
                 label);
        osDebugPrint(line);
    }
    gsrTraceTarget(label, view, target);
    return target;
}

void Release(txmTEXTURE* target)
{
    if (!target)
        return;
    if (txmMANAGER* textures = txmGetManager())
        textures->ReleaseScratchTarget(target);
}

// A target's ready flag: clear while it is being written, set once it may
// be read.
void RenderFrameMarkWritten(txmTEXTURE* target)
{
    if (target)
        target->SetUserFlag(false);
}

void RenderFrameMarkReadable(txmTEXTURE* target)
{
    if (target)
        target->SetUserFlag(true);
}

// The running device's count of work handed to it (draws, clears, copies),
// or nullopt without a device that keeps one.
std::optional<uint64_t> RenderFrameDeviceWork()
{
    d3dDRIVER* driver = d3dGetDeviceDriver();
    d3d9DEVICE* device = driver ? driver->GetDevice() : nullptr;
    if (!device)
        return std::nullopt;
    return device->SubmittedWork();
}

bool IsGameView(const rendVIEW& view) { return (view.flags & gsrSLOT_AUXILIARY) == 0; }

bool IsStereoPair(const rendVIEW_LIST& set) { return (set.word & gsrSET_STEREO) != 0; }

// The texture manager's second-view bit from the slot's kind.
void SetSecondView(const rendVIEW& view)
{
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    const uint32_t mode = textures->GetModeFlags() & ~txmMODE_SECOND_HALF;
    textures->SetModeFlags(mode | (view.index == 1 ? txmMODE_SECOND_HALF : 0));
}

// Binds colour and depth targets and draws a render-driver pass into them;
// a missing colour target skips the pass.
void ScreenPass(vidDRIVER& driver, const char* step, int32_t view, txmTEXTURE* colour, txmTEXTURE* depth, int32_t pass,
                int32_t mode)
{
    if (!colour)
        return;
    driver.SetTargets(colour, depth, depth ? 0u : uint32_t(vidTARGET_MAIN_DEPTH));
    gsrDrawScreenPass(driver, pass, mode);
    gsrTraceTarget(step, view, colour);
}

// Draws the fill pass's depth downsampling over the whole of `target`
// (bound as the only colour target): each pixel from the 2 x 2 texels of
// `depth` under it, keeping the nearest or the farthest (`keep`), or with
// `normals` the normal of the nearest. Traced as `step` only when the draw
// reached the device; a missing target or source draws nothing.
//
// With the pre-pass's cover of `depth` (a depth, not normals, kept nearest,
// into a target of exactly half its size), the target is cleared to 0 and
// drawn over the halves of the cover's rectangles alone: a pixel outside
// reads four texels of one uncovered cell, all without geometry (0), and
// the nearest of those is the 0 the clear wrote.
void DownsampleDepth(vidDRIVER& driver, const char* step, txmTEXTURE* target, txmTEXTURE* depth, txmTEXTURE* normals,
                     uint8_t keep, const gsrSCREEN_COVER* cover = nullptr)
{
    vidPASS* fill = vidGetPass(vidPASS_INDEX_FILL);
    if (!target || !depth || fill != vidGetPassFill())
        return;
    auto* record = static_cast<vidPASS_FILL_PARAMS*>(fill->CreateParams());
    if (!record)
        return;
    record->pass = vidFILL_DEPTH_DOWNSAMPLE;
    record->writeColor = 1;
    record->depthDownsampleFlags = keep;
    record->depthDownsampleNormals = normals ? 1 : 0;
    record->tex[vidFILL_TEX_DEPTH].Assign(depth);
    record->tex[vidFILL_TEX_COLOR].Assign(normals);
    driver.SetTargets(target, nullptr, vidTARGET_MAIN_DEPTH);
    const bool cut = cover && !normals && keep == vidFILL_MIN_DEPTH && !cover->CoversAll() &&
                     cover->GetWidth() == depth->GetWidth() && cover->GetHeight() == depth->GetHeight() &&
                     2 * target->GetWidth() == depth->GetWidth() && 2 * target->GetHeight() == depth->GetHeight();
    bool drawn = false;
    if (cut) {
        std::vector<gsrSCREEN_RECT> rects;
        cover->Rects(rects);
        for (gsrSCREEN_RECT& r : rects)
            r = {r.x0 / 2, r.y0 / 2, (r.x1 + 1) / 2, (r.y1 + 1) / 2};
        driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
        vidONE_OFF_DRAW program;
        drawn = rects.empty() || (gsrBuildScreenProgram(program, vidPASS_INDEX_FILL, record) &&
                                  gsrUseScreenProgram(driver, program) && gsrDrawScreenRects(driver, rects));
    } else {
        drawn = gsrDrawScreenRecord(driver, vidPASS_INDEX_FILL, record);
    }
    fill->DestroyParams(record);
    if (drawn)
        gsrTraceTarget(step, -1, target);
}

// The light buffer in the block the lit passes read: its colour and
// direction targets as drawn, each the view's size, and the two rows that
// carry a screen position to a place in them (c70 colour, c71 direction:
// the position itself). Nulls take it away once the scene is drawn (the
// targets go back to the pool). Reading the two targets where they were
// drawn spares the frame a copy of both into one packed target.
void ShareLightBuffer(vidDRIVER& driver, txmTEXTURE* colour, txmTEXTURE* direction)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidINTERFACE_SETTINGS* shared = device ? device->GetSettings() : nullptr;
    if (!shared)
        return;
    shared->lightBufferCol = colour;
    shared->lightBufferDir = direction;
    const float asDrawn[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            shared->lightBufferRows[r][c] = colour ? asDrawn[c] : 0.0f;
}

// The scene depth the post steps read (the float-depth target).
txmTEXTURE* SceneDepth(vidDRIVER& driver)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    return device && device->GetSettings() ? device->GetSettings()->floatTarget : nullptr;
}

// The draw-item lists of the particles and the distortion map; a list
// without items this frame draws nothing into its pass.
constexpr int kParticleList = 2;
constexpr int kDistortionList = 5;

bool ListIsEmpty(int list) { return vidGetDipList(list).merged.empty(); }

// The particle merge's margin around the particles' pixels: a pixel at a
// full-size buffer; at a half-size one its texels' footprint and the edge
// correction's reach.
constexpr int32_t kParticleMarginFull = 2;
constexpr int32_t kParticleMarginHalf = 8;

}   // namespace

gsrSCREEN_RECT gsrParticleMergeRect(const float* bound, const m3dCAMERA* camera, const txmTEXTURE* image, bool fullSize)
{
    const int32_t width = image ? image->GetWidth() : 0;
    const int32_t height = image ? image->GetHeight() : 0;
    // The bound is in the camera's pixels: it holds for the image only
    // when the camera's viewport is the whole image.
    const float* viewport = camera ? camera->GetViewport() : nullptr;
    const bool mapped = viewport && viewport[0] == 0.0f && viewport[1] == 0.0f && viewport[2] == float(width) &&
                        viewport[3] == float(height);
    return gsrScreenRectOfBound(mapped ? bound : nullptr, fullSize ? kParticleMarginFull : kParticleMarginHalf, width,
                                height);
}

gsrSCREEN_RECT gsrParticleClearRect(const gsrPARTICLE_BUFFER_STATE& state, uint64_t lendBefore, int32_t width,
                                    int32_t height)
{
    const gsrSCREEN_RECT whole{0, 0, width, height};
    if (state.lend == 0 || state.lend != lendBefore || state.width != width || state.height != height)
        return whole;
    gsrSCREEN_RECT rect{std::max(state.written.x0, 0), std::max(state.written.y0, 0), std::min(state.written.x1, width),
                        std::min(state.written.y1, height)};
    return rect.IsEmpty() ? gsrSCREEN_RECT{} : rect;
}

gsrSCREEN_RECT gsrParticleBufferRect(const gsrSCREEN_RECT& area, int32_t imageWidth, int32_t imageHeight,
                                     int32_t bufferWidth, int32_t bufferHeight)
{
    // Without an image to scale from, the merge's rectangle says nothing of
    // where the particles went: the whole buffer.
    if (imageWidth <= 0 || imageHeight <= 0)
        return gsrSCREEN_RECT{0, 0, bufferWidth, bufferHeight};
    if (area.IsEmpty())
        return gsrSCREEN_RECT{};
    const auto down = [](int32_t v, int32_t to, int32_t from) { return int32_t(int64_t(v) * to / from); };
    const auto up = [](int32_t v, int32_t to, int32_t from) { return int32_t((int64_t(v) * to + from - 1) / from); };
    gsrSCREEN_RECT rect{std::clamp(down(area.x0, bufferWidth, imageWidth), 0, bufferWidth),
                        std::clamp(down(area.y0, bufferHeight, imageHeight), 0, bufferHeight),
                        std::clamp(up(area.x1, bufferWidth, imageWidth), 0, bufferWidth),
                        std::clamp(up(area.y1, bufferHeight, imageHeight), 0, bufferHeight)};
    return rect.IsEmpty() ? gsrSCREEN_RECT{} : rect;
}

namespace {

// The lists the scene's queues draw while the light buffer is shared: the
// main list and the translucent one.
constexpr int kMainList = 0;
constexpr int kTranslucentList = 1;

// Whether an item the scene draws reads the light buffer's direction: an
// item's kind is the pass of the entry it stands for.
bool SceneReadsLightDirection()
{
    for (int list : {kMainList, kTranslucentList})
        for (const vidDIP& item : vidGetDipList(list).merged)
            if (vidPassReadsLightDirection(item.kind))
                return true;
    return false;
}

int64_t PixelsOf(const txmTEXTURE* target) { return target ? int64_t(target->GetWidth()) * target->GetHeight() : 0; }

// Which of the downscaled targets a later step of the view reads: the
// half depth the half-size particles (their proxy and buffer test against
// it; full-size ones test the main depth) and the motion blur, the half
// normals the motion blur alone.
struct DOWNSCALE_READERS {
    bool halfDepth = false;
    bool halfNormals = false;
};

// Whether the view draws particles this frame: effects on, and listed
// particles or the particle system's own.
bool ParticlesInFrame(vidREND_DRIVER& renderDriver, int32_t view)
{
    return (renderDriver.GetFlagWord() & rendFLAG_NO_EFFECTS) == 0 &&
           (!ListIsEmpty(kParticleList) || gsrParticlesPending(view));
}

DOWNSCALE_READERS DownscaleRead(vidREND_DRIVER& renderDriver, int32_t view, bool fullSizeParticles)
{
    const int32_t slot = IsStereoPair(renderDriver.GetViews()) ? 0 : view;
    const bool motionBlur = gsrGetPostProc().IsActive(PP_MOTION_BLUR, slot);
    const bool halfParticles = !fullSizeParticles && ParticlesInFrame(renderDriver, view);
    return {halfParticles || motionBlur, motionBlur};
}

}   // namespace

void gsrReleaseOverdrawQueries(vidDRIVER& driver)
{
    for (auto& group : gOverdraw) {
        for (OVERDRAW_QUERY& record : group) {
            if (record.query)
                driver.DestroyOcclusionQuery(record.query);
            record = OVERDRAW_QUERY{};
        }
    }
}

void gsrRENDERER::SetStereoConstants(const rendVIEW_LIST& set, int32_t view)
{
    if (!IsStereoPair(set) || m_stereo.convergence == 0.0f) {
        m_stereoConstants[0] = 0.0f;
        m_stereoConstants[1] = 1.0f;
        m_stereoConstants[2] = 1.0f;
        return;
    }
    const float halfFov = set.views[view].camera.GetFovDeg() * 0.5f * 3.14159265358979f / 180.0f;
    const float sign = view == 0 ? -1.0f : 1.0f;
    m_stereoConstants[0] = sign * (m_stereo.separation * 0.5f) / std::tan(halfFov) / m_stereo.convergence;
    m_stereoConstants[1] = m_stereo.convergence;
    m_stereoConstants[2] = m_stereo.third;
}

// The first game view's inputs first (depth and normals, shadow mask,
// downscaled depth), then the GUI screens' textures lent for the frame and the
// scope texture put on its nodes, then each game view in slot order: its
// GUI screens, shadow mask, the scope view (first eye only), light buffer,
// scene, particles, distortion, edge smoothing, post-processing and, for
// a stereo pair, the user interface per eye; then the GUI and scope
// screens' own textures put back; last the user interface over
// the frame and the copy of the final image to the back buffer (none where
// one view's final pass wrote it there itself). An empty camera set draws
// nothing and copies nothing.
//
// The views share one normals target, one scene depth, one set of
// downscaled depths and one shadow mask, so a later view draws its own
// inputs at the start of its turn, after the view before it has read
// them: drawing every view's ahead would leave each view the last one's.
//
// The shadow mask comes before the downscaled depth: a software rasteriser
// that finds a draw reading a target its queued draws still write waits
// for all of them, then idles while the next draws are queued. The mask's
// casters read nothing of the pre-pass, so they are queued while it is
// drawn, and the mask's terms (reading the maps and the scene depth) wait
// for both at once; the downscaled depth reads the scene depth alone,
// drawn by then, and is queued without a wait of its own.
void gsrRENDERER::RenderFrame(vidDRIVER& driver, uint32_t renderFlags)
{
    if (!m_renderDriver)
        return;
    rendVIEW_LIST& set = m_renderDriver->GetViews();
    if (set.count <= 0)
        return;
    // The frame's copy of the sky, its tables rebuilt when it changed.
    gsrSkyBeginFrame();
    gsrEnsureSkyBuilt();
    gsrUpdateFogVolumeEnables();
    gsrTraceStep("frame", -1);
    m_coverValid = false;
    txmTEXTURE* normals = Acquire(kFull, "NRM_BUFFER", -1);

    int32_t firstView = 0;
    while (firstView < set.count && !IsGameView(set.views[firstView]))
        ++firstView;
    if (firstView < set.count) {
        SetSecondView(set.views[firstView]);
        m_renderDriver->SetCamera(firstView, &set.views[firstView].camera);
        MeasureParticleSize(firstView);
        DepthPrepass(driver, normals, firstView);
        ShadowMasks(driver, set, firstView);
        DownscaleDepth(driver, set, firstView, normals);
    }

    const bool stereo = IsStereoPair(set);
    const bool drawUi = (renderFlags & gsrRENDER_UI) != 0;
    int32_t gameViews = 0;
    const m3dCAMERA* decalCameras[2] = {nullptr, nullptr};
    for (int32_t i = 0; i < set.count; ++i)
        if (IsGameView(set.views[i])) {
            if (gameViews < 2)
                decalCameras[gameViews] = &set.views[i].camera;
            ++gameViews;
        }
    // The decals' cells measured against the frame's views, when the frame
    // handles decals at all.
    gsrUpdateDecalViews(decalCameras, std::min(gameViews, 2), gsrDecalsEnabled(driver));
    // One view over the whole back buffer: the frame's final pass may write
    // the back buffer itself, where nothing reads its image again.
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    driver.AllowBackBufferResult(gameViews == 1 && !stereo && mode && mode->GetRenderHeight() == mode->height);
    const gsrSERVICES& services = gsrGetServices();
    gsrGUI_TARGETS* guiScreens = gsrGUI_TARGETS::Get();
    if (guiScreens)
        guiScreens->BeginFrame(gameViews);
    gsrSNIPER_SCREEN* scope = gsrSNIPER_SCREEN::Get();
    if (scope)
        scope->ApplyTextures();
    int32_t viewsDrawn = 0;
    for (int32_t i = 0; i < set.count; ++i) {
        if (!IsGameView(set.views[i]))
            continue;
        gsrTraceStep("view", i);
        SetSecondView(set.views[i]);
        if (guiScreens)
            guiScreens->RenderForCamera(driver, i);
        AcquireShadowMask("SM_MASK1", i);
        // Each view after the first starts from the targets the frame began
        // with.
        if (viewsDrawn > 0)
            driver.PopRenderTargets();
        driver.BeginPoolFrame();
        m_renderDriver->SetCamera(i, &set.views[i].camera);
        m_depthHalf = Acquire(kHalfDepth, "DOWNSCALE_DEPTH_HALF", i);
        if (viewsDrawn > 0) {
            MeasureParticleSize(i);
            DepthPrepass(driver, normals, i);
            ShadowMaskOfView(driver, i);
            DownscaleDepthChain(driver, i, normals);
            m_renderDriver->SetCamera(i, &set.views[i].camera);
        }
        SetStereoConstants(set, i);
        if (!stereo || i == 0) {
            gsrTraceStep("scope", i);
            if (scope)
                scope->RenderCamera(driver, i, normals);
        }
        RenderCamera(driver, set, i, normals);
        gsrGetPostProc().RenderCamera(stereo ? 0 : i);
        // An edge smoothing handed to a final pass that did not run (no
        // post-processing drew the view) is drawn over the view as it is.
        if (gsrGetHdr().TakeBackEdgeSmoothing())
            DrawAntiAlias(driver);
        Release(m_depthHalf);
        m_depthHalf = nullptr;
        if (drawUi && stereo) {
            gsrTraceStep("ui", i);
            if (services.drawUserInterface)
                services.drawUserInterface(i);
        }
        driver.ResetPool();
        ++viewsDrawn;
    }
    if (guiScreens)
        guiScreens->EndFrame();
    if (scope)
        scope->RestoreTextures();
    ReleaseShadowMask();
    gsrReleaseFogVolumeBack(m_volumeBack);
    // Particles drawn ahead for a view that did not merge them.
    Release(std::exchange(m_particlesAhead.buffer, nullptr));
    m_particlesAhead = PARTICLES_AHEAD{};
    RenderFrameMarkReadable(normals);
    // The pool entry goes back sRGB, as its next borrower takes it.
    if (normals && m_normalsSrgbOff)
        normals->SetSRGB(true);
    m_normalsSrgbOff = false;
    Release(normals);

    if (viewsDrawn == 0) {
        driver.AllowBackBufferResult(false);
        return;
    }
    if (drawUi && !stereo) {
        gsrTraceStep("ui", 0);
        if (services.drawUserInterface)
            services.drawUserInterface(0);
    }
    driver.FinishPoolFrame();
    driver.AllowBackBufferResult(false);
    gsrTraceStep("back_buffer", -1);
}

// With float depth the pre-pass writes the normals into "NRM_BUFFER" and,
// in the same draws, each pixel's view depth into the scene depth texture
// (the depth-fill pass's second colour output): the device's depth surface
// cannot be sampled, so the view depth the light buffer, the fog and the
// sky read is made here rather than copied from it afterwards. The scene
// depth clears to 0, which the readers take as "no geometry"; the normals
// keep what they held where nothing is drawn, unless the light buffer
// shades pixels without geometry (see below).
//
// The normals are stored as they are, not sRGB-encoded: they are no
// colour, an even step suits them better, and neither this pass nor the
// passes that read them spend a conversion a pixel. The target's sRGB flag
// is off from here until the frame gives the pool entry back (every read
// follows the flag), and is switched on again there.
//
// The view's first visible fog volume has its back faces drawn here too,
// into a third target bound beside the two (left out of their clear,
// written by that draw alone): they depend on the camera and the volume
// only, and a target of their own would cost a tiled rasteriser a batch of
// its own.
void gsrRENDERER::DepthPrepass(vidDRIVER& driver, txmTEXTURE* normals, int32_t view)
{
    txmTEXTURE* sceneDepth = SceneDepth(driver);
    const bool intoNormals = normals && driver.HasState(vidSTATE_Z_SAMPLE_FLOAT);
    RenderFrameMarkWritten(normals);
    RenderFrameMarkWritten(intoNormals ? sceneDepth : nullptr);
    gsrReleaseFogVolumeBack(m_volumeBack);
    txmTEXTURE* volumeBack = nullptr;
    const m3dCAMERA* viewCamera = m_renderDriver->GetCurrentViewCamera();
    if (intoNormals && sceneDepth && viewCamera) {
        gsrPrepareFogVolumes(*viewCamera, viewCamera->GetPosition(), ViewFog(view));
        volumeBack = gsrAcquireFogVolumeBackBeside();
    }
    driver.PushRenderTargets();
    if (intoNormals) {
        m_normalsSrgbOff |= (normals->flags & txmFLAG_SRGB) != 0;
        vidRENDER_TARGETS targets;
        targets.flags = vidTARGET_MAIN_DEPTH | vidTARGET_NO_SRGB;
        targets.color0 = normals;
        targets.color1 = sceneDepth;
        targets.color2 = volumeBack;
        driver.SetRenderTargets(targets);
        if (volumeBack)
            if (vidDRIVER_INTERFACE* device = driver.GetInterface())
                device->SetColorTargets(0x3);
    } else {
        driver.SetTargets(nullptr, nullptr, vidTARGET_MAIN_DEPTH | vidTARGET_BACK_BUFFER_1);
    }
    vidCLEAR_RECORD clear;
    clear.color[3] = 1.0f;
    // Where the light buffer's tiles shade only the pixels this pass draws
    // (they test against the main depth), no step reads the normals of a
    // pixel without geometry (the half normals write the cleared value
    // there themselves), so they are not cleared: a full-size target's
    // write a frame. The clear keeps the targets bound as the draws have
    // them.
    const bool keepNormals = intoNormals && gsrMainDepthHoldsTheScene(driver);
    driver.Clear(vidCLEAR_TARGET | vidCLEAR_DEPTH | vidCLEAR_STENCIL | (keepNormals ? vidCLEAR_KEEP_TARGET0 : 0u) |
                     (volumeBack ? vidCLEAR_KEEP_TARGET2 : 0u),
                 clear);
    gsrTraceStep("depth_clear", view);
    m_renderDriver->SetMode(kModeDepthPrepass);
    CoverPrepass(driver, intoNormals ? normals : nullptr, view);
    gsrDrawRenderQueue(gsrQUEUE_DEPTH_PREPASS, view, 0, 255);
    m_renderDriver->SetMode(0);
    gsrTraceTarget("depth", view, intoNormals ? normals : nullptr);
    // The flares' occlusion quads against the view's depth.
    if (gsFLARE_MNG* flares = gsFLARE_MNG::Get())
        if (const m3dCAMERA* camera = m_renderDriver->GetCurrentViewCamera())
            flares->TestView(*m_renderDriver, *camera, view, int32_t(camera->GetViewport()[2]),
                             int32_t(camera->GetViewport()[3]));
    if (volumeBack)
        m_volumeBack = gsrDrawFogVolumeBackBeside(driver, *m_renderDriver, volumeBack);
    driver.PopRenderTargets();
    RenderFrameMarkReadable(intoNormals ? sceneDepth : nullptr);
    RenderFrameMarkReadable(normals);
}

void gsrRENDERER::CoverPrepass(vidDRIVER& driver, const txmTEXTURE* target, int32_t view)
{
    m_coverValid = false;
    const m3dCAMERA* camera = m_renderDriver->GetCurrentViewCamera();
    if (!target || !camera || !gsrMainDepthHoldsTheScene(driver) || IsStereoPair(m_renderDriver->GetViews()))
        return;
    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    const float* viewport = camera->GetViewport();
    if (viewport[0] != 0.0f || viewport[1] != 0.0f || viewport[2] != float(width) || viewport[3] != float(height))
        return;
    m3dMATR viewProjection;
    m_renderDriver->GetCameraMatrices(*camera, nullptr, nullptr, &viewProjection);
    m_cover.Reset(width, height);
    const std::vector<vidDIP>& items = vidGetDipList(kPrepassList).merged;
    gsrCoverPrepass(m_cover, items.data(), int32_t(items.size()), view, viewProjection);
    m_coverValid = true;
}

void gsrRENDERER::DownscaleDepth(vidDRIVER& driver, const rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals)
{
    SetSecondView(set.views[view]);
    m_depthHalf = Acquire(kHalfDepth, "DOWNSCALE_DEPTH_HALF", view);
    DownscaleDepthChain(driver, view, normals);
    Release(m_depthHalf);
    m_depthHalf = nullptr;
}

// The half depth (the nearest geometry of each 2 x 2 of the scene depth)
// and the half normals (each the normal of the texel the half depth kept),
// each drawn only for a step of the view that reads it. The depth target
// is a float colour target where the scene depth is read as a float (the
// devices here), drawn as the colour target; without that the pre-pass
// leaves no scene depth to read and neither is drawn. No step of this
// renderer reads quarter-size depths (the light buffer culls its tiles by
// their frusta alone), so none is made: two draws and two target changes
// a frame that the particles or the motion blur would otherwise pay for.
void gsrRENDERER::DownscaleDepthChain(vidDRIVER& driver, int32_t view, txmTEXTURE* normals)
{
    const DOWNSCALE_READERS read = DownscaleRead(*m_renderDriver, view, FullSizeParticlesOf(view));
    if (!read.halfDepth || !driver.HasState(vidSTATE_Z_SAMPLE_FLOAT))
        return;
    txmTEXTURE* sceneDepth = SceneDepth(driver);
    driver.PushRenderTargets();
    DownsampleDepth(driver, "depth_half", m_depthHalf, sceneDepth, nullptr, vidFILL_MIN_DEPTH, ViewCover());
    if (read.halfNormals && normals) {
        // Back to the pool with its contents: the view's post-processing
        // takes the same entry again.
        txmTEXTURE* halfNormals = Acquire(kHalf, "NORMALS_HALFSCREEN", -1);
        RenderFrameMarkWritten(halfNormals);
        DownsampleDepth(driver, "normals_half", halfNormals, sceneDepth, normals, vidFILL_MIN_DEPTH);
        RenderFrameMarkReadable(halfNormals);
        Release(halfNormals);
    }
    driver.PopRenderTargets();
}

void gsrRENDERER::ShadowMasks(vidDRIVER& driver, rendVIEW_LIST& set, int32_t view)
{
    AcquireShadowMask("SM_MASK2", -1);
    SetSecondView(set.views[view]);
    m_renderDriver->SetCamera(view, &set.views[view].camera);
    ShadowMaskOfView(driver, view);
    // Back to the pool with its contents: the view takes it as "SM_MASK1".
    ReleaseShadowMask();
}

// The mask holds shadow amounts, no colour: stored as they are, not
// sRGB-encoded, as the normals are. Its terms then spend no encode a pixel
// and the light buffer's filtered read no decode of each texel it blends
// (the 2 x 2 mean is the same mean of the same amounts, kept in even steps
// of 1/255 rather than the encoding's). The flag follows the mask while
// the renderer holds it (the terms' target and the light buffer's read
// both take it from there), so the pool entry goes back as it came, its
// contents kept for the next hold of it.
void gsrRENDERER::AcquireShadowMask(const char* label, int32_t view)
{
    m_shadowMask = Acquire(kFull, label, view);
    m_shadowMaskSrgbOff = m_shadowMask && (m_shadowMask->flags & txmFLAG_SRGB) != 0;
    if (m_shadowMaskSrgbOff)
        m_shadowMask->SetSRGB(false);
}

void gsrRENDERER::ReleaseShadowMask()
{
    if (m_shadowMask && m_shadowMaskSrgbOff)
        m_shadowMask->SetSRGB(true);
    m_shadowMaskSrgbOff = false;
    Release(m_shadowMask);
    m_shadowMask = nullptr;
}

void gsrRENDERER::ShadowMaskOfView(vidDRIVER& driver, int32_t view)
{
    if (!m_shadowMask)
        return;
    // Full-size particles read nothing the view's later steps write: their
    // buffer is bound first beside the mask, the terms draw into the mask
    // alone and the particles into the buffer alone after them, so that
    // both take one set of targets.
    txmTEXTURE* beside = ParticlesBesideMask(view) ? Acquire(kFullFloat, "PARTBUFFER_FP", view) : nullptr;
    if (beside &&
        (beside->GetWidth() != m_shadowMask->GetWidth() || beside->GetHeight() != m_shadowMask->GetHeight())) {
        Release(beside);
        beside = nullptr;
    }
    RenderFrameMarkWritten(m_shadowMask);
    gsrShadowMaskForCamera(driver, view, m_shadowMask, ViewCover(), beside);
    if (beside) {
        // The maps left their light views' matrices: the view's camera again.
        m_renderDriver->SetCamera(view, &m_renderDriver->GetViews().views[view].camera);
        m_particlesAhead = PARTICLES_AHEAD{};
        m_particlesAhead.buffer =
            Particles(driver, view, nullptr, m_particlesAhead.drawn, m_particlesAhead.area, beside, m_shadowMask);
    }
    RenderFrameMarkReadable(m_shadowMask);
}

bool gsrRENDERER::ParticlesBesideMask(int32_t view) const
{
    const rendVIEW_LIST& set = m_renderDriver->GetViews();
    int32_t gameViews = 0;
    for (int32_t i = 0; i < set.count; ++i)
        gameViews += IsGameView(set.views[i]) ? 1 : 0;
    return gameViews == 1 && !IsStereoPair(set) && FullSizeParticlesOf(view) && ParticlesInFrame(*m_renderDriver, view);
}

gsrFOG_SETTINGS gsrRENDERER::ViewFog(int32_t view) const
{
    gsrFOG_SETTINGS fog = m_fog;
    fogGetCameraFog(view, fog);
    return fog;
}

// Before the view's pre-pass: its shadow mask (which full-size particles
// may be drawn beside) and its downscaled depth (which only half-size ones
// read) follow from the size.
void gsrRENDERER::MeasureParticleSize(int32_t view)
{
    if (view < kViews && gOverdraw[0][view].query) {
        float sum = 0.0f;
        for (int g = 0; g < kGroups; ++g)
            sum += Overdraw(gOverdraw[g][view]);
        SetMeasuredOverdraw(view, sum);
    }
}

bool gsrRENDERER::FullSizeParticlesOf(int32_t view) const { return GetFullSizeParticles(view) || view >= kViews; }

void gsrRENDERER::RenderCamera(vidDRIVER& driver, rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals)
{
    // The particle size MeasureParticleSize took for the view this frame.
    const bool fullSize = FullSizeParticlesOf(view);
    // Full-size particles are drawn into their buffer first: they read the
    // scene depth and their own textures, nothing the view's later steps
    // write, and their merge after the fog then finds the buffer drawn long
    // before. A software rasteriser makes a draw that reads a target wait
    // for every queued draw while the draws that wrote it are still held
    // in its batches, then idles while the next draws are queued; a buffer
    // drawn just before its merge would cost the frame one such wait.
    // Half-size particles keep their place after the occlusion, which takes
    // the half-size targets their edges need.
    // The frame's one view has them drawn beside its shadow mask already.
    bool particlesDrawn = m_particlesAhead.drawn;
    gsrSCREEN_RECT particleArea = m_particlesAhead.area;
    txmTEXTURE* particles = std::exchange(m_particlesAhead.buffer, nullptr);
    if (!particles && fullSize)
        particles = Particles(driver, view, nullptr, particlesDrawn, particleArea);
    m_particlesAhead = PARTICLES_AHEAD{};

    txmTEXTURE* halfNormals = Acquire(kHalf, "NORMALS_HALFSCREEN", view);
    RenderFrameMarkWritten(halfNormals);
    RenderFrameMarkWritten(m_shadowMask);

    // Light buffer; the shadow mask is done with once it is lit, the light
    // buffer's targets once the scene is drawn. Its direction is drawn
    // only for a scene that holds a pass reading it.
    txmTEXTURE* lightColour = Acquire(kFull, "LBUF_COL", view);
    const bool directionRead = SceneReadsLightDirection();
    txmTEXTURE* lightDirection = directionRead ? Acquire(kFull, "LBUF_DIR", view) : nullptr;
    const bool lit = lightColour && (lightDirection || !directionRead) &&
                     gsrLightBuffer(driver, set, view, normals, m_shadowMask, lightColour, lightDirection, ViewCover());
    RenderFrameMarkReadable(m_shadowMask);
    ReleaseShadowMask();

    m_renderDriver->SetCamera(view, &set.views[view].camera);
    const m3dCAMERA& camera = set.views[view].camera;
    const gsrFOG_SETTINGS fog = ViewFog(view);
    const gsrSKY& sky = gsrGetSky();
    gsrPrepareFogConstants(fog, sky, camera.GetPosition(), 1.0f);
    gsrPrepareFogVolumes(camera, camera.GetPosition(), fog);
    gsrPrepareLocalFogColor(1.0f);
    txmTEXTURE* fogMask = gsrFogNeedsMask(driver, fog) ? Acquire(kFogMask, "FOG_MASK", view) : nullptr;
    // The first fog volume's back faces, drawn beside the pre-pass, else
    // now, before the image is bound for the scene: its draws then run on
    // to the fog without another target between them (each change of
    // target is a batch of the rasteriser's and a wait for the image's
    // draws so far).
    gsrFOG_VOLUME_BACK volumeBack = m_volumeBack.target ? std::exchange(m_volumeBack, gsrFOG_VOLUME_BACK{})
                                                        : gsrDrawFogVolumeBackAhead(driver, *m_renderDriver);

    // The scene: the sky, the opaque layers over it, then the translucent
    // queue in two halves, the lit passes reading the light buffer's targets.
    vidCLEAR_RECORD background = driver.GetClearRecord();
    std::copy(m_background, m_background + 4, background.color);
    driver.Clear(vidCLEAR_TARGET, background);
    gsrTraceStep("scene_clear", view);
    // The fog's registers for the scene's passes; the mask itself is drawn
    // and applied after them.
    if (vidDRIVER_INTERFACE* device = driver.GetInterface()) {
        gsrSetFogConstants(*device, nullptr, camera.GetPosition(), fog, false);
        gsrSetFogConstants(*device, nullptr, camera.GetPosition(), fog, true);
    }
    ShareLightBuffer(driver, lit ? lightColour : nullptr, lit ? lightDirection : nullptr);
    // The sky first, over the cleared image: the opaque layers then draw
    // over it where there is geometry (the sky itself tests no depth).
    // The image's draws go to the device as one batch, handed on at the next
    // change of target: the device runs a frame behind (vidDRIVER::RunFrame),
    // so a rasteriser that draws a batch only once it has it is still busy
    // with the frame before, and handing the sky or the opaque layers on
    // early would only cut the image into more batches, each a wait.
    if (gsrDrawSky(driver, *m_renderDriver, camera, fog, sky))
        gsrTraceStep("sky", view);
    gsrDrawRenderQueue(gsrQUEUE_OPAQUE, view, 0, 255);
    if (const auto drawOpaque = gsrGetServices().drawOpaque)
        drawOpaque(*m_renderDriver, camera, view);
    gsrTraceStep("opaque_hooks", view);
    gsrDrawDecals(*m_renderDriver, camera, view, 0);
    gsrTraceStep("decals", view);
    gsrDrawRenderQueue(gsrQUEUE_TRANSLUCENT, view, 0, 63);
    gsrDrawRenderQueue(gsrQUEUE_TRANSLUCENT, view, 64, 255);
    gsrDrawDecals(*m_renderDriver, camera, view, 2);
    gsrTraceStep("decals", view);
    gsrDrawEffects(*m_renderDriver, set.views[view].camera, view, false);
    gsrTraceStep("effects", view);
    if (gsFLARE_MNG* flares = gsFLARE_MNG::Get()) {
        const float* viewport = camera.GetViewport();
        flares->DrawView(*m_renderDriver, camera, view, int32_t(viewport[2]), int32_t(viewport[3]));
        flares->ResolveView(camera, view, int32_t(viewport[2]), int32_t(viewport[3]));
        gsrTraceStep("flares", view);
    }
    ShareLightBuffer(driver, nullptr, nullptr);
    // The view's ambient occlusion, baked into the fog mask, then the
    // level's global fog and the fog volumes over the scene through the
    // mask. The occlusion takes two half-size targets at once, beside the
    // half normals: the particles' edges take theirs only after it. With
    // occlusion off the fog reads no mask of it, so its white target is
    // not drawn.
    txmTEXTURE* occlusion = nullptr;
    if (fogMask && driver.GetCurrentSettings().ssao) {
        gsrRenderSsaoMask(driver, camera, normals, SceneDepth(driver), driver.GetCurrentPoolTarget(), occlusion);
        gsrTraceTarget("ssao_mask", view, occlusion);
    }
    gsrDrawFog(driver, *m_renderDriver, camera, fog, fogMask, SceneDepth(driver), occlusion, &volumeBack, ViewCover());
    m_coverValid = false;
    gsrReleaseFogVolumeBack(volumeBack);
    Release(occlusion);

    RenderFrameMarkReadable(fogMask);
    Release(fogMask);
    Release(lightColour);
    Release(lightDirection);
    txmTEXTURE* edges = fullSize ? nullptr : Acquire(kHalf, "PART_RT_EDGES", view);
    RenderFrameMarkWritten(edges);
    DistortionMap(driver, view);
    if (!fullSize)
        particles = Particles(driver, view, edges, particlesDrawn, particleArea);
    if (particles) {
        if (particlesDrawn)
            CompositeParticles(driver, edges, particles, particleArea);
        Release(particles);
    }
    AntiAlias(driver);
    ApplyDistortion(driver, edges);
    Release(edges);
    RenderFrameMarkReadable(halfNormals);
    Release(halfNormals);
}

txmTEXTURE* gsrRENDERER::Particles(vidDRIVER& driver, int32_t view, txmTEXTURE* edges, bool& drawn,
                                   gsrSCREEN_RECT& area, txmTEXTURE* given, txmTEXTURE* mask)
{
    drawn = false;
    area = gsrSCREEN_RECT{};
    // No particle in the frame: no buffer, so nothing is composited.
    if (!ParticlesInFrame(*m_renderDriver, view)) {
        Release(given);
        return nullptr;
    }
    const bool fullSize = edges == nullptr;
    txmTEXTURE* buffer = given ? given : Acquire(fullSize ? kFullFloat : kHalfFloat, "PARTBUFFER_FP", view);
    if (!buffer)
        return nullptr;
    driver.PushRenderTargets();
    if (!fullSize) {
        txmTEXTURE* proxy = Acquire(kHalf, "PROXY_COLOR_RT", view);
        ScreenPass(driver, "particle_proxy", view, proxy, m_depthHalf, 6, 7);
        Release(proxy);
    }
    // Beside the mask: the mask's set of targets, the draws and the clear
    // into the buffer alone.
    const bool besideMask = mask && fullSize;
    if (besideMask) {
        vidRENDER_TARGETS targets;
        targets.flags = vidTARGET_MAIN_DEPTH;
        targets.color0 = buffer;
        targets.color1 = mask;
        driver.SetRenderTargets(targets);
        if (vidDRIVER_INTERFACE* device = driver.GetInterface())
            device->SetColorTargets(0x1);
    } else {
        driver.SetTargets(buffer, fullSize ? nullptr : m_depthHalf, fullSize ? uint32_t(vidTARGET_MAIN_DEPTH) : 0u);
    }
    const uint32_t keep = besideMask ? uint32_t(vidCLEAR_KEEP_TARGET1) : 0u;
    // Only what the buffer's last particles reached is cleared, while the
    // pool lent it to nobody else since; the whole buffer otherwise.
    txmMANAGER* textures = txmGetManager();
    const txmRENDER_TARGET_TABLE* table = textures ? &textures->GetRenderTargets() : nullptr;
    const int32_t entry = table ? table->IndexOf(buffer) : -1;
    gsrPARTICLE_BUFFER_STATE* state = entry >= 0 ? &m_particleBuffers[entry] : nullptr;
    // A buffer with split halves, drawn one half a view, is not one surface
    // the state could describe: it is cleared whole, and so is the first
    // use after (a state without a lending stamp).
    const bool splitHalves = (buffer->flags & txmFLAG_SPLIT_AWARE) && buffer->half1 && textures &&
                             (textures->GetModeFlags() & txmMODE_SPLIT_VIEW);
    if (state && splitHalves) {
        *state = gsrPARTICLE_BUFFER_STATE{};
        state = nullptr;
    }
    const int32_t width = buffer->GetWidth();
    const int32_t height = buffer->GetHeight();
    const gsrSCREEN_RECT clear = state ? gsrParticleClearRect(*state, table->GetEntry(entry).lendBefore, width, height)
                                       : gsrSCREEN_RECT{0, 0, width, height};
    if (clear.x0 == 0 && clear.y0 == 0 && clear.x1 == width && clear.y1 == height) {
        driver.Clear(vidCLEAR_TARGET | keep, vidCLEAR_RECORD{});
    } else if (!clear.IsEmpty()) {
        const int32_t rect[4] = {clear.x0, clear.y0, clear.x1, clear.y1};
        driver.ClearRect(vidCLEAR_TARGET | keep, vidCLEAR_RECORD{}, rect);
    }
    gsrTraceStep("particles_clear", view);
    // Whether any draw reached the buffer: listed particles may all lie
    // out of sight, and a buffer left clear merges to the image unchanged.
    const std::optional<uint64_t> workBefore = RenderFrameDeviceWork();
    const int64_t pixels = fullSize ? PixelsOf(buffer) : PixelsOf(buffer) / 4;
    for (int g = 0; g < kGroups; ++g) {
        OVERDRAW_QUERY* record = view < kViews ? &gOverdraw[g][view] : nullptr;
        if (record)
            PollOverdraw(driver, *record);
        // The particle system's two groups, then the render queue's
        // particle items once, in the last group.
        gsrDrawParticles(*m_renderDriver, m_renderDriver->GetCurrentViewCamera(), view, g);
        if (g == kGroups - 1)
            gsrDrawRenderQueue(gsrQUEUE_PARTICLES, view, 0, 255);
        if (record)
            EndOverdraw(*record, pixels);
    }
    // The pixels the particles reached: known only when the particle
    // system drew alone (the particle queue's items have no bound) through
    // a camera mapped onto the whole image.
    float bound[4];
    const bool bounded = ListIsEmpty(kParticleList) && gsrParticlesScreenBound(view, bound);
    gsrResetParticleViews();
    const std::optional<uint64_t> workAfter = RenderFrameDeviceWork();
    drawn = !workBefore || !workAfter || *workAfter != *workBefore;
    // Beside the mask the view's image is not begun yet: the mask has its
    // size (both are the screen's).
    const txmTEXTURE* image = besideMask ? mask : driver.GetCurrentPoolTarget();
    area = gsrParticleMergeRect(bounded ? bound : nullptr, m_renderDriver->GetCurrentViewCamera(), image, fullSize);
    if (state) {
        // The merge's rectangle holds every pixel a particle reached.
        state->lend = table->GetEntry(entry).lend;
        state->width = width;
        state->height = height;
        state->written = drawn ? gsrParticleBufferRect(area, image ? image->GetWidth() : 0,
                                                       image ? image->GetHeight() : 0, width, height)
                               : gsrSCREEN_RECT{};
    }
    gsrTraceTarget("particles", view, buffer);
    if (!fullSize) {
        txmTEXTURE* resolved = Acquire(kHalf, "PARTBUFFER_ARGB", view);
        RenderFrameMarkWritten(resolved);
        ScreenPass(driver, "particle_resolve", view, resolved, nullptr, 20, 1);
        ScreenPass(driver, "particle_edges", view, edges, nullptr, 20, 2);
        Release(resolved);
    }
    driver.PopRenderTargets();
    return buffer;
}

// Blends the particle buffer over the image so far where it is (the
// merge's blend takes the image's colour as it stands): no copy of the
// image into the other buffer of the view's pair, and no read of it.
void gsrRENDERER::CompositeParticles(vidDRIVER& driver, txmTEXTURE* edges, txmTEXTURE* particles,
                                     const gsrSCREEN_RECT& area)
{
    txmTEXTURE* image = driver.GetCurrentPoolTarget();
    vidPASS* pass = vidGetPass(vidPASS_INDEX_PARTICLES);
    auto* record = image && pass ? static_cast<vidPASS_PARTICLES_PARAMS*>(pass->CreateParams()) : nullptr;
    if (!record)
        return;
    record->pass = vidPARTICLES_PASS_MERGE;
    record->inPlace = 1;
    driver.SetTargets(image, nullptr, vidTARGET_MAIN_DEPTH);
    gsrPpTexture(driver, vidPARTICLES_SAMPLER_PART_BUFFER, particles, gsrPP_POINT_SAMPLING);
    gsrPpTexture(driver, vidPARTICLES_SAMPLER_PART_EDGES, edges, gsrPP_POINT_SAMPLING);
    gsrPpTexture(driver, vidPARTICLES_SAMPLER_DEPTH, SceneDepth(driver), gsrPP_POINT_SAMPLING);
    gsrDrawScreenRecord(driver, vidPASS_INDEX_PARTICLES, record, nullptr, &area);
    pass->DestroyParams(record);
    gsrTraceTarget("composite", -1, image);
}

void gsrRENDERER::DistortionMap(vidDRIVER& driver, int32_t view)
{
    if (m_renderDriver->GetFlagWord() & rendFLAG_NO_EFFECTS)
        return;
    // Nothing distorts the view (no distortion item, no distortion
    // particle, no scope distortion): no map, and the image is not copied.
    const int32_t slot = IsStereoPair(m_renderDriver->GetViews()) ? 0 : view;
    if (ListIsEmpty(kDistortionList) && !gsrDistortionParticlesPending(view) &&
        !gsrPpScopeDistortActive(gsrGetPostProc(), slot))
        return;
    txmTEXTURE* map = Acquire(kFull, "DISTORT_DUDV", view);
    if (!map)
        return;
    m_renderDriver->SetMode(kModeDistortion);
    RenderFrameMarkWritten(map);
    driver.PushRenderTargets();
    driver.SetTargets(map, nullptr, vidTARGET_MAIN_DEPTH);
    vidCLEAR_RECORD noOffset;
    noOffset.color[0] = 128.0f / 255.0f;
    noOffset.color[1] = 128.0f / 255.0f;
    noOffset.color[3] = 1.0f;
    driver.Clear(vidCLEAR_TARGET, noOffset);
    gsrTraceStep("distortion_clear", view);
    gsrDrawRenderQueue(gsrQUEUE_DISTORTION, view, 0, 255);
    if (const m3dCAMERA* camera = m_renderDriver->GetCurrentViewCamera())
        gsrDrawEffects(*m_renderDriver, *camera, view, true);
    // The scope distortion of the view's post-processing slot (both eyes
    // of a stereo pair share slot 0).
    gsrPpRenderScopeDistortInto(gsrGetPostProc(), driver, slot, map->GetWidth(), map->GetHeight());
    driver.PopRenderTargets();
    m_renderDriver->SetMode(0);
    RenderFrameMarkReadable(map);
    // Held until ApplyDistortion reads it.
    m_distortion = map;
}

void gsrRENDERER::ApplyDistortion(vidDRIVER& driver, txmTEXTURE* edges)
{
    txmTEXTURE* map = m_distortion;
    m_distortion = nullptr;
    if (!map)
        return;
    if (txmTEXTURE* previous = driver.AcquirePoolTarget()) {
        gsrPpTexture(driver, vidDISTORT_SAMPLER_MAP, map, gsrPP_POINT_SAMPLING);
        gsrPpTexture(driver, vidDISTORT_SAMPLER_FRAME, previous, gsrPP_POINT_SAMPLING);
        gsrPpTexture(driver, vidDISTORT_SAMPLER_EDGES, edges, gsrPP_POINT_SAMPLING);
        gsrDrawScreenPass(driver, 2, 0);
        gsrTraceTarget("distortion", -1, driver.GetCurrentPoolTarget());
        driver.ReleasePoolTarget(previous);
    }
    Release(map);
}

void gsrRENDERER::AntiAlias(vidDRIVER& driver)
{
    if (!driver.GetCurrentSettings().edgeAA || (m_renderDriver->GetFlagWord() & rendFLAG_NO_EFFECTS))
        return;
    // With no distortion to apply over it and no bloom shrinking the scene
    // first, the smoothed frame would reach only the final pass of the high
    // dynamic range, which reads it texel for texel: that pass smooths the
    // frame as it reads it, the same picture without this full-screen pass
    // and the copy it writes. Its method's record is the pass's own.
    vidPASS_EDGE_AA_PARAMS record;
    record.algorithm = uint8_t(kEdgeAaMode);
    if (!m_distortion && !gsrGetHdr().ReadsHalfImage() && record.algorithm != vidEDGE_AA_MLAA) {
        gsrGetHdr().SmoothEdgesInFinalPass(record.algorithm == vidEDGE_AA_FXAA ? vidHDR_EDGES_FXAA
                                                                               : vidHDR_EDGES_FILTER,
                                           record.edgeTreshold, record.scale);
        return;
    }
    DrawAntiAlias(driver);
}

void gsrRENDERER::DrawAntiAlias(vidDRIVER& driver)
{
    txmTEXTURE* previous = driver.AcquirePoolTarget();
    if (!previous)
        return;
    RenderFrameMarkWritten(previous);
    RenderFrameMarkWritten(driver.GetCurrentPoolTarget());
    gsrPpTexture(driver, vidEDGE_AA_SAMPLER_FRAME, previous, gsrPP_POINT_SAMPLING);
    gsrPpTexture(driver, vidEDGE_AA_SAMPLER_DEPTH, SceneDepth(driver), gsrPP_POINT_SAMPLING);
    gsrDrawScreenPass(driver, vidPASS_INDEX_EDGE_AA, kEdgeAaMode);
    RenderFrameMarkReadable(previous);
    RenderFrameMarkReadable(driver.GetCurrentPoolTarget());
    gsrTraceTarget("edge_aa", -1, driver.GetCurrentPoolTarget());
    driver.ReleasePoolTarget(previous);
}
