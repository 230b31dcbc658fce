// One frame of the scene renderer on the null device: "prepare_render"
// (the camera set, the scene's preparation, the feed's views) and
// "render_frame" (vidDRIVER::RunFrame with the renderer's per-view passes
// over the pool targets), at one view and at two (split screen), beside
// replaying that frame's recorded device calls straight into the device.
//
// The scene is generated: a floor in the static scene and 200 instances of
// one template (a box with a lid). The device is 1280 x 720 with its log and
// snapshots off while measuring. The replay issues the same calls in the
// same order with the values recorded; the objects they bind (targets,
// textures, buffers, shaders) are replayed as the device's back buffer and
// depth surface or as none, so the peer is the device-call floor of the
// frame without the renderer's own work. Also the post-processing frame
// pass of one view beside its replayed calls, and the effect store's update
// with every kind active. Also the tiled light buffer of one 1920 x 1080
// view with 25 lights, and the shadow maps of two cameras with four lights
// each (their preparation and mask stage), each beside its replayed calls
// (these bind the targets the two make outside the pool as well). Figures
// in docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_light_buffer_draw.h"
#include "engine/render/gsr_pp_effects.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/render/rnd_frame.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr int kInstances = 200;

m3dOBJECT* Node(const char* name)
{
    auto* o = new m3dOBJECT();
    o->SetName(name);
    return o;
}

// The video, the renderer and the scene, made once for the program.
struct FRAME_SETUP {
    gsrRENDERER* renderer = nullptr;
    vidDRIVER* driver = nullptr;
    d3d9NULL_SYSTEM* system = nullptr;
    objSCENE scene;
    m3dOBJECT* level = nullptr;
    m3dOBJECT* crate = nullptr;
    m3dCAMERA first;
    m3dCAMERA second;
    bool ready = false;

    FRAME_SETUP()
    {
        setenv("TVX_VIDEO", "null", 1);
        dsDataRuntimeInit();
        dsEVENT_MGR::Create();
        psLoaderCreate();
        if (!apConfigCreateGlobal("bench_gsr_frame.cfg", true))
            return;
        apConfigSetInt("Video", "VIDEO_SizeX", 1280);
        apConfigSetInt("Video", "VIDEO_SizeY", 720);
        d3dInstallRenderDriverFactory();
        renderer = new gsrRENDERER;
        gsrSetRenderer(renderer);
        if (!gsVideoStart() || !gsVideoSetMode(gsVIDEO_APPLY_KEEP) || !renderer->Init())
            return;
        driver = vidGetDriver();
        system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());

        level = Node("level");
        m3dOBJECT* floor = Node("floor");
        level->AddChild(floor);
        scene.staticRoot = level;
        scene.staticObjects.Push(floor);
        crate = Node("crate");
        crate->AddChild(Node("lid"));
        m3dOBJECT::Renumber(crate, 0);
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = crate;
        for (int i = 0; i < kInstances; ++i)
            if (!scene.CreateInstance(tpl, nullptr))
                return;
        first.SetPosition(0.0f, 2.0f, 10.0f);
        second.SetPosition(5.0f, 2.0f, 10.0f);
        renderer->warmupFrames = 0;
        ready = true;
    }
};

FRAME_SETUP& Setup()
{
    static FRAME_SETUP* setup = new FRAME_SETUP;   // lives to the end of the program
    return *setup;
}

void RunRendererFrame(FRAME_SETUP& s, int views)
{
    gsrFRAME_INPUT input;
    input.firstCamera = &s.first;
    input.secondCamera = &s.second;
    input.cameraCount = views;
    input.splitScreenWanted = views > 1;
    input.scene = &s.scene;
    s.renderer->PrepareFrame(input);
    s.driver->RunFrame(true, true);
    s.renderer->UnprepareFrame();
}

void BM_gsrFrame(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    const int views = int(state.range(0));
    s.system->SetRecording(false, false);
    for (auto _ : state)
        RunRendererFrame(s, views);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gsrFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The objects a replay binds, by the ids the log recorded: the pool's
// textures, the back buffer and the main depth surface, and the surfaces
// the replay's own GetSurfaceLevel calls made, matched in order to the
// surface ids the frame bound next.
struct REPLAY_OBJECTS {
    std::map<uint32_t, d3d9BASE_TEXTURE*> textures;
    std::map<uint32_t, d3d9SURFACE*> surfaces;   // the device's own
    std::map<uint32_t, d3d9SURFACE*> made;       // this frame's, released after it
    std::vector<d3d9SURFACE*> pending;

    d3d9SURFACE* Surface(uint32_t id)
    {
        if (id == 0)
            return nullptr;
        if (auto it = surfaces.find(id); it != surfaces.end())
            return it->second;
        if (auto it = made.find(id); it != made.end())
            return it->second;
        if (pending.empty())
            return nullptr;
        d3d9SURFACE* surface = pending.front();
        pending.erase(pending.begin());
        made[id] = surface;
        return surface;
    }
    d3d9BASE_TEXTURE* Texture(uint32_t id) const
    {
        auto it = textures.find(id);
        return it != textures.end() ? it->second : nullptr;
    }
    void EndFrame()
    {
        for (auto& [id, surface] : made)
            surface->Release();
        for (d3d9SURFACE* surface : pending)
            surface->Release();
        made.clear();
        pending.clear();
    }
};

// The device calls of one renderer frame, replayed.
void Replay(d3d9DEVICE* device, const std::vector<d3d9CALL>& calls, REPLAY_OBJECTS& objects)
{
    static const float kZeros[256 * 4] = {};
    for (const d3d9CALL& c : calls) {
        const int64_t* a = c.args;
        switch (c.op) {
        case d3d9OP_BeginScene: device->BeginScene(); break;
        case d3d9OP_EndScene: device->EndScene(); break;
        case d3d9OP_Present: device->Present(nullptr, nullptr, nullptr, nullptr); break;
        case d3d9OP_Clear: {
            float z = 0.0f;
            const uint32_t bits = uint32_t(a[3]);
            std::memcpy(&z, &bits, sizeof z);
            device->Clear(0, nullptr, uint32_t(a[1]), D3DCOLOR(a[2]), z, uint32_t(a[4]));
            break;
        }
        case d3d9OP_GetSurfaceLevel:
            if (d3d9BASE_TEXTURE* texture = objects.Texture(c.object)) {
                d3d9SURFACE* surface = nullptr;
                if (static_cast<d3d9TEXTURE*>(texture)->GetSurfaceLevel(uint32_t(a[0]), &surface) == D3D_OK)
                    objects.pending.push_back(surface);
            }
            break;
        case d3d9OP_SetRenderTarget: device->SetRenderTarget(uint32_t(a[0]), objects.Surface(uint32_t(a[1]))); break;
        case d3d9OP_SetDepthStencilSurface: device->SetDepthStencilSurface(objects.Surface(uint32_t(a[0]))); break;
        case d3d9OP_SetViewport: {
            D3DVIEWPORT9 v = {uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[2]), uint32_t(a[3]), 0.0f, 1.0f};
            device->SetViewport(&v);
            break;
        }
        case d3d9OP_SetScissorRect: {
            RECT r = {int32_t(a[0]), int32_t(a[1]), int32_t(a[2]), int32_t(a[3])};
            device->SetScissorRect(&r);
            break;
        }
        case d3d9OP_SetRenderState: device->SetRenderState(D3DRENDERSTATETYPE(a[0]), uint32_t(a[1])); break;
        case d3d9OP_SetSamplerState:
            device->SetSamplerState(uint32_t(a[0]), D3DSAMPLERSTATETYPE(a[1]), uint32_t(a[2]));
            break;
        case d3d9OP_SetTexture: device->SetTexture(uint32_t(a[0]), objects.Texture(uint32_t(a[1]))); break;
        case d3d9OP_SetVertexShader: device->SetVertexShader(nullptr); break;
        case d3d9OP_SetPixelShader: device->SetPixelShader(nullptr); break;
        case d3d9OP_SetVertexDeclaration: device->SetVertexDeclaration(nullptr); break;
        case d3d9OP_SetIndices: device->SetIndices(nullptr); break;
        case d3d9OP_SetStreamSource: device->SetStreamSource(uint32_t(a[0]), nullptr, 0, 0); break;
        case d3d9OP_SetVertexShaderConstantF:
            device->SetVertexShaderConstantF(uint32_t(a[0]), kZeros, uint32_t(a[1]) > 256 ? 256 : uint32_t(a[1]));
            break;
        case d3d9OP_SetPixelShaderConstantF:
            device->SetPixelShaderConstantF(uint32_t(a[0]), kZeros, uint32_t(a[1]) > 256 ? 256 : uint32_t(a[1]));
            break;
        default: break;   // fences, locks and creations are the renderer's side
        }
    }
    objects.EndFrame();
}

// The device calls one run of `run` makes, recorded on the null device.
template <class RUN>
std::vector<d3d9CALL> RecordCalls(FRAME_SETUP& s, RUN run)
{
    s.system->SetRecording(true, false);
    s.system->ClearLog();
    run();
    std::vector<d3d9CALL> calls = s.system->Log();
    s.system->SetRecording(false, false);
    return calls;
}

// The set-up of a row over the frame's (null: the row is skipped with
// `what`), owned by `made`.
template <class SETUP>
SETUP* RowSetup(benchmark::State& state, FRAME_SETUP& s, std::unique_ptr<SETUP>& made, const char* what)
{
    made = s.ready ? std::make_unique<SETUP>(s) : nullptr;
    if (made && made->ready)
        return made.get();
    state.SkipWithError(what);
    return nullptr;
}

// Replays `calls` each iteration, binding the device's back buffer and
// depth surface, the pool's textures and the `extra` textures (targets made
// outside the pool) by the ids the log recorded.
void ReplayCalls(benchmark::State& state, FRAME_SETUP& s, const std::vector<d3d9CALL>& calls,
                 const std::vector<txmTEXTURE*>& extra = {})
{
    d3d9DEVICE* device = d3dGetDeviceDriver()->GetDevice();
    REPLAY_OBJECTS objects;
    d3d9SURFACE* backBuffer = nullptr;
    d3d9SURFACE* depth = nullptr;
    device->GetRenderTarget(0, &backBuffer);
    device->GetDepthStencilSurface(&depth);
    for (d3d9SURFACE* surface : {backBuffer, depth})
        if (surface)
            objects.surfaces[surface->GetId()] = surface;
    const txmRENDER_TARGET_TABLE& table = txmGetManager()->GetRenderTargets();
    for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
        if (const txmTEXTURE* target = table.GetEntry(i).target.Get(); target && target->deviceTexture)
            objects.textures[target->deviceTexture->GetId()] = target->deviceTexture;
    for (const txmTEXTURE* texture : extra)
        if (texture && texture->deviceTexture)
            objects.textures[texture->deviceTexture->GetId()] = texture->deviceTexture;
    {
        vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
        for (auto _ : state)
            Replay(device, calls, objects);
    }
    for (d3d9SURFACE* surface : {backBuffer, depth})
        if (surface)
            surface->Release();
    state.counters["calls"] = double(calls.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_ReplayFrameCalls(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    const int views = int(state.range(0));
    const std::vector<d3d9CALL> calls = RecordCalls(s, [&] { RunRendererFrame(s, views); });
    ReplayCalls(state, s, calls);
}
BENCHMARK(BM_ReplayFrameCalls)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

dsREF_COUNT_PTR<m3dSPL_LINEAR1D> BenchCurve(const char* text)
{
    auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    m3dSplineFromText(text, *curve);
    return dsREF_COUNT_PTR<m3dSPL_LINEAR1D>(curve);
}

// A record of every kind on both slots, each one that keeps its effect
// running (no transition ends, no envelope runs out), applied.
void ActivateAllEffects(gsrPOSTPROC& store)
{
    gsrPP_RADIAL_BLUR_PARAMS radial;
    radial.blur = 1.0f;
    radial.holdTime = 1e9f;
    gsrPP_FADE_PARAMS fade;
    fade.isKeep = true;
    fade.opacity = BenchCurve("0;0.5|1;0.5");
    gsrPP_LENS_FLARE_PARAMS flares;
    flares.sources[0].intensity = 1.0f;
    flares.sources[0].position[2] = 10.0f;
    flares.sources[0].flareType = dsSTRING("bench");
    gsrPP_STRIPES_PARAMS stripes;
    stripes.opacity = 0.5f;
    gsrPP_DESATURATION_PARAMS camera(PP_DESATURATION);
    camera.factor = BenchCurve("0;0.5|1000000;0.5");
    gsrPP_DESATURATION_PARAMS player(PP_UI_DESATURATION);
    player.factor = BenchCurve("0;0.25|1000000;0.25");
    gsrPP_BLUR_PARAMS blur;
    blur.targetValue = 0.5f;
    blur.transitionTime = 1.0f;
    gsrPP_FILM_GRAIN_PARAMS grain;
    grain.opacity = 0.5f;
    gsrPP_THERMO_VISION_PARAMS thermo;
    thermo.factor = 0.5f;
    gsrPP_VIGNETTE_PARAMS vignette;
    vignette.enable = true;
    const gsrPP_PARAMS* records[] = {&radial, &fade, &flares, &stripes, &camera,
                                     &player, &blur, &grain,  &thermo,  &vignette};
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot) {
        store.SetEffect(slot, gsrPP_DOF_PARAMS{});
        store.SetEffect(slot, gsrPP_MOTION_BLUR_PARAMS{});
        store.SetEffect(slot, gsrPP_SCOPE_DISTORT_PARAMS{});
        store.SetEffect(slot, gsrPP_RGB_SEPARATION_PARAMS{});
        for (const gsrPP_PARAMS* record : records)
            store.SetEffect(slot, *record);
    }
    store.Update(0, 0.016f);
}

// The post-processing frame pass of one view (with the high-dynamic-range
// frame operation) over the pool's two frame buffers, every effect active.
void RunPostProcView(FRAME_SETUP& s)
{
    vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
    s.driver->BeginPoolFrame();
    gsrGetPostProc().RenderCamera(0);
    s.driver->ResetPool();
    s.driver->PopRenderTargets();
}

void BM_gsrPostProcView(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    ActivateAllEffects(gsrGetPostProc());
    s.system->SetRecording(false, false);
    for (auto _ : state)
        RunPostProcView(s);
    gsrGetPostProc().Reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gsrPostProcView)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReplayPostProcViewCalls(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    ActivateAllEffects(gsrGetPostProc());
    const std::vector<d3d9CALL> calls = RecordCalls(s, [&] {
        RunPostProcView(s);
        gsrGetPostProc().Reset();
    });
    ReplayCalls(state, s, calls);
}
BENCHMARK(BM_ReplayPostProcViewCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The tiled light buffer of one 1920 x 1080 view: 25 lights at the camera,
// each reaching every tile, into targets of that size.
struct LIGHT_BUFFER_SETUP {
    txmTEXTURE* normals = nullptr;
    txmTEXTURE* colour = nullptr;
    txmTEXTURE* direction = nullptr;
    m3dCAMERA camera;
    gsrLBUF_VIEW view;
    gsrLBUF_LISTS lists;
    gsrLBUF_STATE state;
    bool ready = false;

    explicit LIGHT_BUFFER_SETUP(FRAME_SETUP& s)
    {
        // The game's start-up installs the passes the buckets draw with.
        RegisterAllPasses();
        vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
        txmMANAGER* textures = txmGetManager();
        const char* names[3] = {"BENCH_LBUF_NRM", "BENCH_LBUF_COL", "BENCH_LBUF_DIR"};
        txmTEXTURE** slots[3] = {&normals, &colour, &direction};
        for (int i = 0; i < 3; ++i) {
            txmTEXTURE* texture = textures->GetTexture(names[i], 0x2c0);
            if (!texture || !texture->Create(1920, 1080, 1, 0, 1, 1))
                return;
            *slots[i] = texture;
        }
        camera.SetNear(0.1f);
        camera.SetFar(500.0f);
        camera.SetFovXYDeg(90.0f, 60.0f);
        camera.BuildFrustum();
        view.renderDriver = s.renderer->GetRenderDriver();
        view.camera = &camera;
        view.view = camera.GetView();
        view.projection.SetPerspectiveFov(1.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        m3dMATR::Mul(view.view, view.projection, view.viewProjection);
        view.normals = normals;
        view.colour = colour;
        view.direction = direction;
        for (int32_t i = 0; i < gsrLBUF_MAX_LIGHTS; ++i) {
            objLIGHT_DESC light;
            light.baseRadius = 50.0f;
            lists.cull[i] = gsrLightCullRecord(light);
            lists.packed[i].v[0] = float(i + 1);
        }
        lists.count = gsrLBUF_MAX_LIGHTS;
        ready = true;
    }
    // The targets and the passes go again: the frame benchmarks run as they
    // would without this one, in whatever order the runs interleave.
    ~LIGHT_BUFFER_SETUP()
    {
        vidDEVICE_LOCK lock(*vidGetDriver(), __FILE__, __LINE__);
        for (txmTEXTURE* texture : {normals, colour, direction})
            if (texture)
                txmGetManager()->DestroyTexture(texture);
        vidClearPasses();
    }
    LIGHT_BUFFER_SETUP(const LIGHT_BUFFER_SETUP&) = delete;
    LIGHT_BUFFER_SETUP& operator=(const LIGHT_BUFFER_SETUP&) = delete;
};

void RunLightBuffer(FRAME_SETUP& s, LIGHT_BUFFER_SETUP& l)
{
    vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
    s.driver->BeginScene();
    gsrDrawLightBuffer(*s.driver, l.state, l.view, l.lists);
    s.driver->EndScene();
}

void BM_gsrLightBuffer(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    std::unique_ptr<LIGHT_BUFFER_SETUP> made;
    LIGHT_BUFFER_SETUP* l = RowSetup(state, s, made, "the null-device video or the light-buffer targets did not start");
    if (!l)
        return;
    s.system->SetRecording(false, false);
    for (auto _ : state)
        RunLightBuffer(s, *l);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gsrLightBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReplayLightBufferCalls(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    std::unique_ptr<LIGHT_BUFFER_SETUP> made;
    LIGHT_BUFFER_SETUP* l = RowSetup(state, s, made, "the null-device video or the light-buffer targets did not start");
    if (!l)
        return;
    const std::vector<d3d9CALL> calls = RecordCalls(s, [&] { RunLightBuffer(s, *l); });
    ReplayCalls(state, s, calls, {l->normals, l->colour, l->direction});
}
BENCHMARK(BM_ReplayLightBufferCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The shadow work of a frame of two cameras, four point lights casting
// shadows near each: the shadow-map system's preparation of both cameras
// (both calls and the snapshot), then each camera's mask stage, over a level
// with one static caster. The light manager is the benchmark's own, so the
// frame benchmarks above see no lights (they run first: the passes this
// and the light buffer install stay installed).
struct SHADOW_SETUP {
    objLIGHT_MNG lights;
    std::vector<objLIGHT*> held;
    objSCENE level;
    m3dOBJECT* caster = nullptr;
    m3dCAMERA cameras[2];
    txmTEXTURE* mask = nullptr;
    gsSHADOW_MAP_SYSTEM* shadows = nullptr;
    bool ready = false;

    explicit SHADOW_SETUP(FRAME_SETUP& s)
    {
        RegisterAllPasses();
        shadows = s.renderer->GetShadowMaps();
        lights.Init();
        for (int c = 0; c < 2; ++c) {
            cameras[c].SetPosition(float(c) * 40.0f, 2.0f, 0.0f);
            cameras[c].SetNear(0.5f);
            cameras[c].SetFar(300.0f);
            cameras[c].SetFovXYDeg(90.0f, 60.0f);
            cameras[c].BuildFrustum();
            for (int i = 0; i < 4; ++i) {
                objLIGHT* light = lights.CreateShadowLight();
                held.push_back(light);
                light->SetFlags(true, 0x1);
                light->desc->shadowLimit = 4;
                light->desc->baseRadius = 15.0f;
                light->desc->matrix.SetTranslation(float(c) * 40.0f + float(i) * 3.0f, 4.0f, 6.0f);
            }
        }
        caster = m3dOBJECT::Create();
        caster->CreateGeometry();
        caster->geom->desc->bounds = {{-50.0f, 0.0f, -50.0f}, {90.0f, 1.0f, 50.0f}};
        level.staticObjects.Push(caster);
        objSCENE* previous = objGetScene();
        objSetScene(&level);
        shadows->CollectStaticCasters();
        objSetScene(previous);
        vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
        if (!shadows->CreateTargets(*s.driver))
            return;
        mask = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "SM_MASK2");
        ready = mask != nullptr;
    }
    // Lights, static casters, targets and the passes go again, as for the
    // light buffer.
    ~SHADOW_SETUP()
    {
        for (objLIGHT* light : held)
            light->Release();
        shadows->LevelUnloaded();
        level.staticObjects.Clear();
        m3dOBJECT::Destroy(caster);
        vidDRIVER* driver = vidGetDriver();
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        if (mask)
            txmGetManager()->ReleaseScratchTarget(mask);
        shadows->ReleaseTargets();
        rendDRIVER::ClearViews(vidGetRendDriver()->GetViews());
        vidClearPasses();
    }
    SHADOW_SETUP(const SHADOW_SETUP&) = delete;
    SHADOW_SETUP& operator=(const SHADOW_SETUP&) = delete;
};

void RunShadowFrame(FRAME_SETUP& s, SHADOW_SETUP& h)
{
    rendVIEW_LIST& views = s.renderer->GetRenderDriver()->GetViews();
    rendDRIVER::ClearViews(views);
    rndFRAME frame;
    frame.cameraCount = 2;
    gsSM_CAMERA cameras[2];
    for (int c = 0; c < 2; ++c) {
        rendDRIVER::AddView(views, h.cameras[c], c == 0 ? rendVIEW_PRIMARY_0 : rendVIEW_PRIMARY_1, c,
                            rendVIEW_VALUES{});
        frame.cameras[c].camera = &h.cameras[c];
        cameras[c].camera = &h.cameras[c];
        cameras[c].position = h.cameras[c].GetPosition();
        cameras[c].nearDistance = h.cameras[c].GetNear();
        cameras[c].farDistance = h.cameras[c].GetFar();
    }
    h.lights.SelectLights(frame);
    gsSM_FRAME input;
    input.quality = 2;
    input.views = &views;
    h.shadows->PrepareFrame(cameras, 2, input, &h.lights, false);
    h.shadows->PrepareFrame(cameras, 2, input, &h.lights, true);
    h.shadows->SnapshotForRender();
    vidDEVICE_LOCK lock(*s.driver, __FILE__, __LINE__);
    s.driver->BeginScene();
    for (int c = 0; c < 2; ++c) {
        h.shadows->BeginMask(*s.driver, h.mask);
        for (int i = 0; i < h.shadows->GetRenderSide().lightCount[c]; ++i)
            h.shadows->Render(*s.driver, i, c);
        h.shadows->EndMask(*s.driver);
    }
    s.driver->EndScene();
}

void BM_gsrShadowFrame(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    std::unique_ptr<SHADOW_SETUP> made;
    SHADOW_SETUP* h = RowSetup(state, s, made, "the null-device video or the shadow targets did not start");
    if (!h)
        return;
    s.system->SetRecording(false, false);
    const int32_t before = h->shadows->GetMapsDrawn();
    for (auto _ : state)
        RunShadowFrame(s, *h);
    state.counters["maps"] =
        double(h->shadows->GetMapsDrawn() - before) / double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gsrShadowFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReplayShadowFrameCalls(benchmark::State& state)
{
    FRAME_SETUP& s = Setup();
    std::unique_ptr<SHADOW_SETUP> made;
    SHADOW_SETUP* h = RowSetup(state, s, made, "the null-device video or the shadow targets did not start");
    if (!h)
        return;
    const std::vector<d3d9CALL> calls = RecordCalls(s, [&] { RunShadowFrame(s, *h); });
    const gsSM_TARGETS& targets = h->shadows->GetTargets();
    std::vector<txmTEXTURE*> extra = {targets.staticDepth, targets.staticColour, targets.random};
    for (int32_t c = 0; c < gsSM_SIZE_CLASSES; ++c) {
        extra.push_back(targets.depth[c]);
        extra.push_back(targets.colour[c]);
    }
    ReplayCalls(state, s, calls, extra);
}
BENCHMARK(BM_ReplayShadowFrameCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The store's once-a-frame update with all 14 kinds active on both slots.
void BM_gsrPostProcUpdate(benchmark::State& state)
{
    gsrPOSTPROC store;
    gsrPpCreateEffects(store);
    ActivateAllEffects(store);
    for (int32_t k = 0; k < gsrPP_KIND_COUNT; ++k)
        for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
            if (!store.IsActive(static_cast<gsrPP_KIND>(k), slot)) {
                state.SkipWithError("an effect did not stay active");
                return;
            }
    for (auto _ : state)
        store.Update(0, 0.016f);
    gsrPpDestroyEffects(store);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gsrPostProcUpdate);

}   // namespace
