#include "engine/app/gs_frame_jobs.h"

#include <algorithm>
#include <atomic>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_context.h"
#include "engine/col/cdt_world.h"
#include "engine/draw/rnd_submit_job.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/env/env_flares.h"
#include "engine/fio/gts_task.h"
#include "engine/fx/part_cdt.h"
#include "engine/fx/part_light_vis_scene.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_trail.h"
#include "engine/input/gsi_input_system.h"
#include "engine/jbm/jbm_job.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/fmv_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_retire.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/physactor/phys_frame.h"
#include "engine/physkit/phys_system.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/sound/snd_system.h"
#include "engine/video/vid_driver.h"

namespace {

std::atomic<gsFRAME_JOB_TRACE> gTrace{nullptr};

// The frame whose particle update preparation reports the live particles.
constexpr int32_t kReportFrame = 30;

void Trace(const jbmJOB& job, int threadIndex)
{
    if (gsFRAME_JOB_TRACE trace = gTrace.load(std::memory_order_acquire))
        trace(job.GetName(), threadIndex);
}

// A frame job whose work belongs to a subsystem that is not built yet: it
// keeps its name and its place in the graphs and only reports its run.
class TRACE_JOB final : public jbmJOB {
public:
    explicit TRACE_JOB(const char* name, uint32_t mode = 0) : jbmJOB(name, mode) {}
    void Run(int threadIndex) override { Trace(*this, threadIndex); }
};

class TRACE_SYNC_JOB final : public jbmSYNC_JOB {
public:
    explicit TRACE_SYNC_JOB(const char* name, uint32_t mode = 0) : jbmSYNC_JOB(name, mode) {}
    void Run(int threadIndex) override { Trace(*this, threadIndex); }
};

// A job whose Run is a plain function of the worker index. A frame's last
// job on a worker thread ends its burst: nothing more comes to it before
// the next frame, and the worker sleeps at once.
class STEP_JOB final : public jbmJOB {
public:
    STEP_JOB(const char* name, void (*step)(int), bool endsBurst = false)
        : jbmJOB(name), m_step(step), m_endsBurst(endsBurst)
    {
    }
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        m_step(threadIndex);
    }
    bool EndsBurst() const override { return m_endsBurst; }

private:
    void (*m_step)(int);
    bool m_endsBurst;
};

class STEP_SYNC_JOB final : public jbmSYNC_JOB {
public:
    STEP_SYNC_JOB(const char* name, void (*step)(int)) : jbmSYNC_JOB(name), m_step(step) {}
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        m_step(threadIndex);
    }

private:
    void (*m_step)(int);
};

// Whether a driver runs with its device open. The steps that build render
// records hold the video lock (vidRUNNING_DRIVER_LOCK) around their walk
// while it is: each record build takes the lock for itself, and the
// outermost take and release make the device's context current on the
// thread and give it up again (a flush and two context switches in the
// driver, per object); held once around the step, the builds inside only
// count the lock up and down. Without an open device the builds do nothing.
bool DriverOpen()
{
    const vidDRIVER* driver = vidGetDriver();
    return driver && driver->IsOpen();
}

// The render-feed jobs of the object library (obj/vid_push_inst.h,
// obj/vid_dip_list.h), each reporting its run first. "push_inst" builds
// the instances' render records under one hold of the video lock; it waits
// for no other job, and no other job of the feed takes the lock.
class PUSH_INST_JOB final : public vidPUSH_INST_JOB {
public:
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        const vidRUNNING_DRIVER_LOCK hold(DriverOpen());
        vidPUSH_INST_JOB::Run(threadIndex);
    }
};

// "push_stat" and "render_obj_list_static_SM": each submission is set up on
// the thread that queues it (AddPush); an empty one runs through at once.
class PUSH_STAT_JOB final : public vidPUSH_STAT_JOB {
public:
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidPUSH_STAT_JOB::Run(threadIndex);
    }
};

class PUSH_STATIC_SM_JOB final : public vidPUSH_STATIC_SM_JOB {
public:
    // The shadow-map code collects the static casters.
    PUSH_STATIC_SM_JOB() { SetCollector(&gsSmCollectStaticCasters); }
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidPUSH_STATIC_SM_JOB::Run(threadIndex);
    }
};

class SORT_JOB final : public vidDIP_SORT_JOB {
public:
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidDIP_SORT_JOB::Run(threadIndex);
    }
};

class MERGE_JOB final : public vidDIP_MERGE_JOB {
public:
    explicit MERGE_JOB(uint32_t mask) : vidDIP_MERGE_JOB(mask) {}
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidDIP_MERGE_JOB::Run(threadIndex);
    }
};

class SWAP_CLEAR_JOB final : public vidDIP_SWAP_CLEAR_JOB {
public:
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidDIP_SWAP_CLEAR_JOB::Run(threadIndex);
    }
};

// "render_frame" with the render decision. Written by the main thread
// between graphs, read by the worker that renders. It runs the video
// driver's frame (vidDRIVER::RunFrame: scene, the renderer's views, pool
// targets, screenshot, fence, present) while its device is open; skip
// finish leaves the end of the frame out, and a frame presents only when
// the decision says so and the renderer's warm-up frames are over.
class RENDER_JOB final : public jbmJOB {
public:
    RENDER_JOB() : jbmJOB("render_frame") {}
    // The frame's longest job: the main thread, done with its own part,
    // waits for it asleep.
    bool RunsLong() const override { return true; }
    void Run(int threadIndex) override
    {
        Trace(*this, threadIndex);
        vidDRIVER* driver = vidGetDriver();
        if (!driver)
            return;
        gsrRENDERER* renderer = gsrGetRenderer();
        if (renderer)
            renderer->SetRenderFlags(drawUserInterface.load(std::memory_order_relaxed) ? uint32_t(gsrRENDER_UI) : 0u);
        const bool presentNow = present.load(std::memory_order_relaxed) && (!renderer || renderer->MayPresent());
        // The movie frames decoded this frame reach their plane textures
        // before the scene samples them.
        if (fmv::SYSTEM_IMPL* movies = fmv::SYSTEM_IMPL::Get())
            movies->UploadAll();
        driver->RunFrame(!skipFinish.load(std::memory_order_relaxed), presentNow);
    }
    std::atomic<bool> skipFinish{false};
    std::atomic<bool> present{true};
    std::atomic<bool> renderScene{false};
    std::atomic<bool> drawUserInterface{false};
};

// "push_ui" with its draw-user-interface flag.
class PUSH_UI_JOB final : public jbmJOB {
public:
    PUSH_UI_JOB() : jbmJOB("push_ui") {}
    void Run(int threadIndex) override { Trace(*this, threadIndex); }
    std::atomic<bool> drawUserInterface{false};
};

// --- the steps -----------------------------------------------------------------

// On the main thread, before the graph: physics steps once with the frame
// time, ahead of the actor update. The compound effects' callbacks are not
// built yet; the callback list is. The scene's instance grids file the
// instances moved or shown since the last frame, and the instances created
// since then are marked. Texture animations advance. Released trails go and trails start or stop
// listening to their emitters here, while no particle update runs.
void PreProcessStep(int)
{
    // No job runs now: instances removed while the last frame drew go, and
    // so do released trails.
    objPurgeRetiredInstances();
    sfxTrailPurge();
    // The texture clock moves with the game's time, and every texture
    // animator with it.
    texTickAnimations(gsFRAME::TestMode(gsMODE_PAUSE | gsMODE_FREEZE) ? 0.0f : gsFRAME::GetFrameTime());
    physStepOnce(gsFRAME::GetFrameTime());
    if (cdtWORLD* world = cdtGetWorld())
        world->ClearStateBits(cdtSTATE_LOW_BITS);
    iaMANAGER& actors = iaMANAGER::Get();
    actors.DeliverQueued();
    actors.Purge();
    actors.Flush();
    objSCENE* scene = objGetScene();
    if (scene)
        scene->RefreshInstanceGrid();
    gsFRAME::RunPreProcessCallbacks();
    // The instances created since the last frame get their "was new" mark.
    if (scene)
        scene->MarkNewInstances();
}

// On the main thread: the background tasks, the event queue and the actor
// update (the input system's among them); in "freeze" frames only the
// tasks, the per-frame callbacks, the event queue and the input system's
// suspended update. Render instances are not validated yet, so the
// update pass hands them to nobody.
void ProcessStep(int)
{
    // The background tasks (the users' storage files) take their step
    // first, so that the ready events they fire are delivered below.
    gtsGetTaskList().Update();
    if (gsFRAME::TestMode(gsMODE_FREEZE)) {
        gsFRAME::RunFrameCallbacks();
        dsEVENT_MGR::ProcessEvents();
        if (gsiINPUT_SYSTEM* input = gsiGetInputSystem())
            input->SuspendedFrameUpdate();
        return;
    }
    dsEVENT_MGR::ProcessEvents();
    // The input system is an actor of priority 15: the update pass polls
    // the devices and evaluates the contexts ahead of the actors that read
    // them.
    iaMANAGER::Get().UpdateAll(nullptr);
}

// The physics post-step work the actors left, then NextFrame, which also
// counts the frame.
void PostProcessStep(int)
{
    physPostProcessFrame();
    iaMANAGER& actors = iaMANAGER::Get();
    actors.Flush();
    actors.NextFrame();
}

void ValidateDynamicCollision(int)
{
    cdtCONTEXT* context = cdtGetContext();
    if (context && context->HasDynamicPart())
        context->RevalidateDynamic();
}

void StringIdUpdate(int) { dsSTRID_TABLE::Get().Update(); }

void UnbindVideoDriver(int)
{
    if (vidDRIVER* driver = vidGetDriver()) {
        driver->SetOwnerThread(-1);
        driver->GetDeviceLock().ClearOwner();
    }
}

// The job threads' registrations with the string table and the physics
// kit (the main thread's kit memory comes with the kit's start).
void InitLevel(int threadIndex)
{
    if (threadIndex == 0)
        return;
    dsSTRID_TABLE::Get().AttachThread();
    if (physSYSTEM* physics = physGetSystem())
        physics->AttachThread(threadIndex);
}

void TermLevel(int threadIndex)
{
    if (threadIndex == 0)
        return;
    dsSTRID_TABLE::Get().DetachThread();
    if (physSYSTEM* physics = physGetSystem())
        physics->DetachThread(threadIndex);
}

// The static scene's objects of this frame, for "push_stat".
struct STAT_LIST {
    int32_t count = 0;
    m3dOBJECT* const* objects = nullptr;
};
STAT_LIST gPushStatList;

// The renderer's frame preparation with this frame's player cameras and
// scene; the static scene becomes "push_stat"'s list. Its walk builds the
// scene objects' render records under one hold of the video lock, except
// in a frame that first applies changed video options (which may close and
// open the device).
void PrepareRender(int)
{
    gsrRENDERER* renderer = gsrGetRenderer();
    if (!renderer)
        return;
    const vidRUNNING_DRIVER_LOCK hold(DriverOpen() &&
                                      renderer->videoOptionsChanged.load(std::memory_order_relaxed) == 0);
    gsrFRAME_INPUT input;
    input.firstCamera = gsGetCamera(0);
    input.secondCamera = gsGetCamera(1);
    input.cameraCount = gsGetCameraCount();
    input.scene = objGetScene();
    renderer->PrepareFrame(input);
    objSCENE* scene = input.scene;
    if (scene && scene->staticObjects.Count() > 0)
        gPushStatList = {scene->staticObjects.Count(), scene->staticObjects.Data()};
    else
        gPushStatList = {};
}

// The particle update's preparation with this frame's player cameras,
// frame time (the update takes 0 while the game is paused or frozen) and
// each view's dynamic lights, as "prepare_render" selected them.
void PrepareParticles(int)
{
    partCAMERA_SET cameras;
    cameras.count = std::min(gsGetCameraCount(), 2);
    for (int32_t i = 0; i < cameras.count; ++i)
        cameras.cameras[i] = gsGetCamera(i);
    partLIGHT_SELECTION lights[partLIGHT_VIEWS];
    partSelectSceneLights(objLIGHT_MNG::Get(), lights);
    partPrepareUpdate(cameras, gsFRAME::GetFrameTime(), lights);
    // What the last 30 frames left, once a level has run them.
    if (gsFRAME::GetFrameCounter() == kReportFrame)
        partReportLive();
}

// "push_trail": the flares and the trails with the frame time (0 while the
// game is paused or frozen); every worker it is queued on takes flares and
// then trail slots until none is left.
void PushTrail(int)
{
    const float dt = gsFRAME::TestMode(gsMODE_PAUSE | gsMODE_FREEZE) ? 0.0f : gsFRAME::GetFrameTime();
    if (gsFLARE_MNG* flares = gsFLARE_MNG::Get())
        flares->UpdateFlares(dt);
    sfxTrailUpdateAll(dt);
}

void UnprepareRender(int)
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->UnprepareFrame();
}

// --- the jobs ------------------------------------------------------------------

STEP_JOB gPreProcessFrame("pre_process_frame", PreProcessStep);
STEP_JOB gProcessFrame("process_frame", ProcessStep);
STEP_JOB gPostProcessFrame("post_process_frame", PostProcessStep);
STEP_JOB gValidateDynColl("validate_dyn_coll", ValidateDynamicCollision);
STEP_JOB gStrIdUpdate("gsJBM_JOB_STRID_UPDATE", StringIdUpdate, true);
STEP_JOB gUnbindVidDrv("unbind_vid_drv", UnbindVideoDriver, true);
STEP_JOB gInitLevel("init_level", InitLevel);
STEP_JOB gTermLevel("term_level", TermLevel);
STEP_SYNC_JOB gPrepareRender("prepare_render", PrepareRender);
STEP_JOB gUnprepareRender("unprepare_render", UnprepareRender);
STEP_JOB gPartUpdatePrepare("part_update_prepare", PrepareParticles);
// Every thread it is queued on takes records until none is left.
STEP_JOB gPartUpdate("part_update", partRunUpdate);
STEP_JOB gPushTrail("push_trail", PushTrail);
PUSH_STAT_JOB gPushStat;
PUSH_STATIC_SM_JOB gRenderObjListStaticSM;
PUSH_INST_JOB gPushInst;
// "push_inst" hands the instances to the renderer: code that changes
// instances between frames waits for it (obj/rnd_submit_job.h).
const bool gPushInstRegistered = (rndSetSubmitJob(&gPushInst), true);
TRACE_JOB gSrDistribute("sr_distribute");
// Sixteen sort jobs exist; the graphs use the first two.
SORT_JOB gRnsDipSort[16];
// Four merge jobs: all lists, or the three groups apart; the graphs use the
// first.
MERGE_JOB gRnsDipMerge(0xF);
MERGE_JOB gRnsDipMergeGroups[3] = {MERGE_JOB(1), MERGE_JOB(2), MERGE_JOB(4)};
SWAP_CLEAR_JOB gRnsDipSwapClear;
// The validation batches of the frame's instances.
vidVALIDATE_BATCHES gValidateBatches;
PUSH_UI_JOB gPushUi;
RENDER_JOB gRenderFrame;
TRACE_SYNC_JOB gUpgateStreaming("upgate_streaming");

constexpr uint32_t kMain = jbmMASK_MAIN;
constexpr uint32_t kWorker1 = 0x2;
constexpr uint32_t kMainAndWorker1 = 0x3;

bool RenderScene() { return gRenderFrame.renderScene.load(std::memory_order_relaxed); }

void Add(uint32_t mask, jbmJOB& job) { jbmMANAGER::Get().AddJob(mask, &job); }

void Wait(uint32_t mask) { jbmMANAGER::Get().WaitJobs(mask); }

// A push job's submission (its list, the block counter back to 0) is set
// up once, before any thread of the mask can claim a block.
template <class PUSH_JOB>
void AddPush(uint32_t mask, PUSH_JOB& job)
{
    job.Prepare();
    Add(mask, job);
}

// "push_trail" with the flares' shared index back at the first flare and
// the trails' slot counter and template maxima back at 0.
void AddPushTrail(uint32_t mask)
{
    if (gsFLARE_MNG* flares = gsFLARE_MNG::Get())
        flares->ResetFrameCounter();
    sfxTrailResetCounter();
    sfxTrailClearMaxima();
    Add(mask, gPushTrail);
}

// "push_stat" over the static scene the preparation found.
void AddPushStat(uint32_t mask)
{
    gPushStat.SetList(gPushStatList.count, gPushStatList.objects, nullptr);
    AddPush(mask, gPushStat);
}

// Before "push_inst": the draw-item lists sized for the job threads (a
// count they refuse leaves them unsized, and the feed builds nothing), the
// shared instance counter and every instance's validation state reset, and
// the instances registered for rendering handed out in batches to the
// workers of the mask.
void StartRenderFeed(uint32_t mask)
{
    const int threads = jbmMANAGER::Get().GetWorkerCount();
    if (vidGetDrawListThreadCount() != threads)
        vidInitDrawLists(threads);
    vidFRAME_RENDER frame = vidGetFrameRender();
    frame.scene = objGetScene();
    vidSetFrameRender(frame);
    vidResetInstanceCounter();
    vidResetInstanceStates(frame.scene);
    gValidateBatches.Reset();
    if (!frame.scene || !frame.views)
        return;
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
        objINSTANCE* instance = frame.scene->GetInstance(slot);
        if (instance && (instance->GetFlags2() & objINST2_IN_RENDER_SET))
            gValidateBatches.Append(instance);
    }
    const int32_t filled = gValidateBatches.GetCurrent();
    for (int32_t b = 0; b < filled; ++b)
        Add(mask, gValidateBatches.GetBatch(b));
}

// The collision world exists from start-up on; a frame run without it (a
// shell without level services) skips its steps.
void RunDeferredCollision()
{
    if (cdtWORLD* world = cdtGetWorld())
        world->RunDeferred();
}

void CollectDeferredCollision()
{
    if (cdtWORLD* world = cdtGetWorld()) {
        world->CollectDeferred();
        world->SetStateBits(cdtSTATE_COLLECTED);
    }
}

void UpdateSound()
{
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->Update(gsFRAME::GetFrameTime());
}

void CountRenderedFrame()
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->CountRenderedFrame();
}

// Binds the video driver and its device lock to the job thread that renders.
void BindVideoDriver(int32_t threadIndex)
{
    if (vidDRIVER* driver = vidGetDriver()) {
        driver->SetOwnerThread(threadIndex);
        driver->GetDeviceLock().SetOwner(uint8_t(threadIndex));
    }
}

// Every job added with mask 1 runs at once on the main thread, in the order
// of the calls; every wait returns at once.
void RunOneWorkerGraph(int32_t layout)
{
    if (RenderScene()) {
        Add(kMain, gPrepareRender);
        Add(kMain, gPartUpdatePrepare);
        Wait(kMain);
    }
    if (RenderScene()) {
        AddPushStat(kMain);
        AddPush(kMain, gRenderObjListStaticSM);
        StartRenderFeed(kMain);
        Add(kMain, gPushInst);
        Add(kMain, gPartUpdate);
        partLaunchCollisionJob(layout);
        AddPushTrail(kMain);
        Add(kMain, gSrDistribute);
        Add(kMain, gRnsDipSort[0]);
        Add(kMain, gRnsDipMerge);
        Add(kMain, gRnsDipSwapClear);
        Add(kMain, gPushUi);
    }
    Add(kMain, gValidateDynColl);
    Wait(kMain);
    if (RenderScene()) {
        CountRenderedFrame();
        BindVideoDriver(0);
        Add(kMain, gRenderFrame);
        Add(kMain, gUpgateStreaming);
        Wait(kMain);
        UnbindVideoDriver(0);
        Add(kMain, gProcessFrame);
        RunDeferredCollision();
    } else {
        Add(kMain, gProcessFrame);
        RunDeferredCollision();
    }
    Wait(kMain);
    CollectDeferredCollision();
    UpdateSound();
}

// Worker 1 renders while the main thread updates the actors; every job
// thread updates the particles, whose collisions are launched once they
// are done.
void RunSeveralWorkerGraph(int32_t layout)
{
    if (RenderScene()) {
        Add(kMain, gPrepareRender);
        Add(kMain, gPartUpdatePrepare);
        Wait(kMain);
    }
    apSetState(APP_FRAME_JOBS);
    if (RenderScene()) {
        StartRenderFeed(kWorker1);
        Add(kWorker1, gPushInst);
        Add(kWorker1, gRnsDipSort[1]);
        AddPushStat(kMain);
        AddPush(kMain, gRenderObjListStaticSM);
        Add(kMain, gRnsDipSort[0]);
        // "part_update" is queued on every job thread (the manager queues
        // only on the workers it runs), so the workers with nothing else
        // queued start taking records at once and the busy ones join as
        // they come free.
        Add(jbmMASK_ALL, gPartUpdate);
        AddPushTrail(kMain);
        Add(kMain, gSrDistribute);
        Add(kMain, gPushUi);
        Wait(jbmMASK_ALL);
        partLaunchCollisionJob(layout);
    }
    if (RenderScene()) {
        BindVideoDriver(1);
        CountRenderedFrame();
        Add(kWorker1, gRnsDipMerge);
        Add(kWorker1, gRnsDipSwapClear);
        Add(kWorker1, gRenderFrame);
        Add(kWorker1, gUpgateStreaming);
        Add(kWorker1, gUnbindVidDrv);
        Add(kMain, gValidateDynColl);
        Add(kMain, gProcessFrame);
        RunDeferredCollision();
    } else {
        Add(kMain, gValidateDynColl);
        Add(kMain, gProcessFrame);
        RunDeferredCollision();
    }
    UpdateSound();
    Wait(kMainAndWorker1);
    CollectDeferredCollision();
    apClearState(APP_FRAME_JOBS);
}

// The worker threads pass the string table's quiescent point only while it
// holds retired slot arrays: with none, the pass changes nothing, and the
// job would wake every sleeping worker once a frame for nothing (each then
// also looks for work a while before it sleeps again). An array retired
// after the look waits for the next frame's end.
bool StringTableAwaitsPasses() { return dsSTRID_TABLE::Get().GetDeferredFree().GetPendingCount() > 0; }

}   // namespace

void gsSetFrameJobTrace(gsFRAME_JOB_TRACE trace) { gTrace.store(trace, std::memory_order_release); }

void gsSetRenderJobFlags(bool skipFinish, bool renderScene, bool drawUserInterface)
{
    gRenderFrame.skipFinish.store(skipFinish, std::memory_order_relaxed);
    gRenderFrame.renderScene.store(renderScene, std::memory_order_relaxed);
    gRenderFrame.drawUserInterface.store(drawUserInterface, std::memory_order_relaxed);
    gPushUi.drawUserInterface.store(drawUserInterface, std::memory_order_relaxed);
}

void gsSetRenderJobPresent(bool present) { gRenderFrame.present.store(present, std::memory_order_relaxed); }

gsFRAME_RENDER_FLAGS gsGetRenderJobFlags()
{
    gsFRAME_RENDER_FLAGS flags;
    flags.renderScene = gRenderFrame.renderScene.load(std::memory_order_relaxed);
    flags.drawUserInterface = gRenderFrame.drawUserInterface.load(std::memory_order_relaxed);
    flags.skipFinish = gRenderFrame.skipFinish.load(std::memory_order_relaxed);
    flags.present = gRenderFrame.present.load(std::memory_order_relaxed);
    return flags;
}

bool gsGetPushUiDrawFlag() { return gPushUi.drawUserInterface.load(std::memory_order_relaxed); }

void gsRunPreProcessJob()
{
    Add(kMain, gPreProcessFrame);
    Wait(kMain);
}

void gsRunFrameGraph(int32_t layout)
{
    if (layout == gsLAYOUT_ONE_WORKER)
        RunOneWorkerGraph(layout);
    else
        RunSeveralWorkerGraph(layout);
}

void gsRunEndOfFrameJobs(bool freeze)
{
    if (StringTableAwaitsPasses())
        Add(jbmMASK_WORKER_THREADS, gStrIdUpdate);
    Add(kMain, gUnprepareRender);
    if (!freeze)
        Add(kMain, gPostProcessFrame);
    Wait(jbmMASK_ALL);
}

jbmJOB& gsGetInitLevelJob() { return gInitLevel; }
jbmJOB& gsGetTermLevelJob() { return gTermLevel; }
