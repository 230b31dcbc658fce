// The frame's job graphs: which jobs run, in which order, on which worker;
// what the frame's own steps call; the level jobs. Each frame job reports
// its start through the trace hook into a lock-guarded log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/app/gs_frame_jobs.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"
#include "tests/app/shell_test_support.h"

namespace {

using NAMES = std::vector<std::string>;

// What the trace hook saw, per thread index.
struct TRACE_LOG {
    std::mutex lock;
    NAMES main;      // thread 0
    NAMES worker1;   // thread 1
    NAMES others;    // "name@index" of any other thread

    // Rendezvous of "render_frame" (worker 1) and "process_frame" (main):
    // each waits, bounded, for the other to have started.
    bool rendezvous = false;
    std::condition_variable changed;
    bool renderStarted = false;
    bool processStarted = false;
    bool overlapped = false;

    // What the jobs saw of the shared state.
    bool frameJobsDuringProcess = false;
    int32_t ownerDuringRender = -2;
    uint8_t lockOwnerDuringRender = 0;
};

TRACE_LOG* gLog = nullptr;
vidDRIVER* gDriver = nullptr;

bool WaitFor(std::unique_lock<std::mutex>& held, bool& flag)
{
    return gLog->changed.wait_for(held, std::chrono::seconds(10), [&] { return flag; });
}

constexpr const char* kStringTablePass = "gsJBM_JOB_STRID_UPDATE";

// The names but the string table's pass, which the end of the frame adds
// only while the table holds retired blocks (a state of the whole process).
NAMES WithoutStringTablePass(NAMES names)
{
    std::erase(names, std::string(kStringTablePass));
    return names;
}

void Record(const char* name, int thread)
{
    std::unique_lock<std::mutex> held(gLog->lock);
    const std::string job = name;
    if (thread == 0)
        gLog->main.push_back(job);
    else if (thread == 1)
        gLog->worker1.push_back(job);
    else
        gLog->others.push_back(job + "@" + std::to_string(thread));

    if (job == "process_frame" && thread == 0) {
        gLog->frameJobsDuringProcess = apTestState(APP_FRAME_JOBS);
        if (gLog->rendezvous) {
            gLog->processStarted = true;
            gLog->changed.notify_all();
            gLog->overlapped = WaitFor(held, gLog->renderStarted);
        }
    }
    if (job == "render_frame") {
        gLog->ownerDuringRender = gDriver->GetOwnerThread();
        gLog->lockOwnerDuringRender = gDriver->GetDeviceLock().GetOwner();
        if (gLog->rendezvous && thread == 1) {
            gLog->renderStarted = true;
            gLog->changed.notify_all();
            WaitFor(held, gLog->processStarted);
        }
    }
}

struct JOBS_SOUND final : snd::SYSTEM {
    bool Update(float elapsed) override
    {
        ++updates;
        lastElapsed = elapsed;
        return true;
    }
    int updates = 0;
    float lastElapsed = -1.0f;
};

struct INPUT final : inpINPUT {
    void Update() override { ++deviceUpdates; }
    void SetAcquired(bool acquire) override { acquire ? ++acquires : ++releases; }
    int deviceUpdates = 0;
    int acquires = 0;
    int releases = 0;
};

struct UPDATED final : iaOBJECT {
    UPDATED() : iaOBJECT(10) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == iaMSG_UPDATE)
            ++updates;
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    int updates = 0;
};

struct ITEM final : cdtDEFERRED_ITEM {
    void Execute() override { ++executed; }
    void Finish() override { ++finished; }
    int executed = 0;
    int finished = 0;
};

int gJobsFrameCallbacks = 0;
int gPreProcessCallbacks = 0;
void CountJobsFrameCallback() { ++gJobsFrameCallbacks; }
void CountPreProcessCallback() { ++gPreProcessCallbacks; }

// A frame system as start-up makes it, over `workers` job workers, with the
// collision world, a renderer, a video driver, a sound driver and an input
// system; in the foreground with a level running, so that the scene renders.
class FrameJobsTest : public ::testing::Test {
protected:
    void Start(int workers, bool disableMultithreading = false)
    {
        shelltest::StartProcessServices();
        gsFRAME::ResetState();
        apResetState(APP_FOREGROUND | APP_LEVEL_RUNNING);
        apResetState2(0);
        if (disableMultithreading) {
            ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
            apConfigSetInt("CONFIG", "DisableMultithreading", 1);
        }
        gsrSetRenderer(&renderer);
        vidSetDriver(&driver);
        gDriver = &driver;
        snd::SetSystem(&m_sound);
        ASSERT_TRUE(iaMANAGER::Get().Init());
        // Started, so the update pass polls the devices; the actor manager
        // owns it from then on.
        m_inputSystem = new gsiINPUT_SYSTEM;
        input = new INPUT;
        m_inputSystem->SetInput(input);
        gsiSetInputSystem(m_inputSystem);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_inputSystem, 0));
        // A fresh job manager: an earlier test of the process may have
        // started one of another size.
        jbmMANAGER::Get().Shutdown();
        jbmMANAGER::Get().InitWithCount(workers, 0x20000);
        ASSERT_TRUE(gsFRAME::Init());
        ASSERT_NE(cdtDELAY_ACTOR::Create(nullptr), nullptr);
        gsFRAME::AddFrameCallback(CountJobsFrameCallback);
        gsFRAME::AddPreProcessCallback(CountPreProcessCallback);
        gJobsFrameCallbacks = 0;
        gPreProcessCallbacks = 0;
        gLog = &log;
        gsSetFrameJobTrace(Record);
    }

    void TearDown() override
    {
        gsSetFrameJobTrace(nullptr);
        cdtDELAY_ACTOR::Destroy();
        gsiSetInputSystem(nullptr);
        iaMANAGER::Get().RemoveAll();
        jbmMANAGER::Get().Shutdown();
        gLog = nullptr;
        gDriver = nullptr;
        gsrSetRenderer(nullptr);
        vidSetDriver(nullptr);
        snd::SetSystem(nullptr);
        apConfigDestroyGlobal();
        gsFRAME::ResetState();
        apResetState(0);
        apResetState2(0);
    }

    // Runs one frame with an empty log.
    void RunFrame()
    {
        {
            std::lock_guard<std::mutex> held(log.lock);
            log.main.clear();
            log.worker1.clear();
            log.others.clear();
        }
        gsFRAME::Run();
    }

    TRACE_LOG log;
    gsrRENDERER renderer;
    vidDRIVER driver;
    JOBS_SOUND m_sound;
    // Owned by the actor manager once started.
    gsiINPUT_SYSTEM* m_inputSystem = nullptr;
    INPUT* input = nullptr;   // owned by inputSystem
};

const NAMES kOneWorkerRendering = {
    "pre_process_frame",
    "prepare_render",
    "part_update_prepare",
    "push_stat",
    "render_obj_list_static_SM",
    "push_inst",
    "part_update",
    "push_trail",
    "sr_distribute",
    "rns_dip_sort",
    "rns_dip_merge",
    "rns_dip_swap_clear",
    "push_ui",
    "validate_dyn_coll",
    "render_frame",
    "upgate_streaming",
    "process_frame",
    "unprepare_render",
    "post_process_frame",
};

const NAMES kNoScene = {
    "pre_process_frame", "validate_dyn_coll", "process_frame", "unprepare_render", "post_process_frame",
};

TEST_F(FrameJobsTest, WithMultithreadingDisabledEveryGraphJobRunsInlineInOrder)
{
    Start(2, true);
    RunFrame();
    EXPECT_EQ(gsFRAME::GetLayout(), gsLAYOUT_ONE_WORKER);
    EXPECT_EQ(log.main, kOneWorkerRendering);
    // The job manager keeps its worker thread, which runs none of the
    // graph's jobs (the end of the frame may still reach it: see
    // WorkerThreadsPassTheStringTablePointWhileItHoldsRetiredBlocks).
    EXPECT_EQ(WithoutStringTablePass(log.worker1), NAMES{});
    EXPECT_TRUE(log.others.empty());
    EXPECT_FALSE(log.frameJobsDuringProcess);
    EXPECT_EQ(log.ownerDuringRender, 0);
    EXPECT_EQ(log.lockOwnerDuringRender, 0);

    apClearState(APP_LEVEL_RUNNING);
    RunFrame();
    EXPECT_EQ(log.main, kNoScene);
}

// "render_frame" runs the video driver's frame (scene, pool targets, fence,
// present) only while the device is open.
TEST_F(FrameJobsTest, TheRenderJobPresentsThroughAnOpenDevice)
{
    for (int workers : {1, 2}) {
        Start(workers);
        const uint32_t before = driver.GetPresentedFrames();
        driver.ClearStateFlags(vidSTATE_DEVICE_OPEN);
        for (int i = 0; i < 3; ++i)
            RunFrame();
        EXPECT_EQ(driver.GetPresentedFrames(), before) << workers;
        driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
        for (int i = 0; i < 3; ++i)
            RunFrame();
        EXPECT_GT(driver.GetPresentedFrames(), before) << workers;
        EXPECT_EQ(driver.GetFrameCounter(), driver.GetPresentedFrames()) << workers;
        EXPECT_EQ(driver.GetLockCount(), 0) << workers;
        driver.ClearStateFlags(vidSTATE_DEVICE_OPEN);
        TearDown();
    }
}

// After a mode change (warmupFrames 2) two frames render without being
// presented and the third presents.
TEST_F(FrameJobsTest, TwoWarmUpFramesRenderUnpresentedAndTheThirdPresents)
{
    for (int workers : {1, 2}) {
        Start(workers);
        driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
        RunFrame();
        renderer.warmupFrames = 2;
        const uint32_t presented = driver.GetPresentedFrames();
        const uint32_t rendered = driver.GetFrameCounter();
        RunFrame();
        RunFrame();
        EXPECT_EQ(driver.GetPresentedFrames(), presented) << workers;
        EXPECT_EQ(driver.GetFrameCounter(), rendered + 2) << workers;
        RunFrame();
        EXPECT_EQ(driver.GetPresentedFrames(), presented + 1) << workers;
        driver.ClearStateFlags(vidSTATE_DEVICE_OPEN);
        TearDown();
    }
}

TEST_F(FrameJobsTest, OneWorkerMachineRunsTheWholeFrameOnTheMainThread)
{
    Start(1);
    RunFrame();
    EXPECT_EQ(log.main, kOneWorkerRendering);
    EXPECT_TRUE(log.worker1.empty());
    EXPECT_TRUE(log.others.empty());
}

TEST_F(FrameJobsTest, TwoWorkersRenderOnWorkerOneWhileTheMainThreadProcesses)
{
    Start(2);
    log.rendezvous = true;
    const uint32_t rendered = renderer.GetRenderedFrameCount();
    RunFrame();

    EXPECT_EQ(gsFRAME::GetLayout(), gsLAYOUT_TWO_WORKERS);
    const NAMES main = {
        "pre_process_frame", "prepare_render", "part_update_prepare", "push_stat",          "render_obj_list_static_SM",
        "rns_dip_sort",      "part_update",    "push_trail",          "sr_distribute",      "push_ui",
        "validate_dyn_coll", "process_frame",  "unprepare_render",    "post_process_frame",
    };
    const NAMES worker1 = {
        "push_inst",          "rns_dip_sort", "part_update",      "rns_dip_merge",
        "rns_dip_swap_clear", "render_frame", "upgate_streaming", "unbind_vid_drv",
    };
    EXPECT_EQ(log.main, main);
    EXPECT_EQ(WithoutStringTablePass(log.worker1), worker1);
    EXPECT_TRUE(log.others.empty());
    EXPECT_TRUE(log.overlapped) << "render_frame and process_frame did not run at the same time";
    EXPECT_TRUE(log.frameJobsDuringProcess);
    EXPECT_FALSE(apTestState(APP_FRAME_JOBS));

    // The driver belonged to worker 1 while it rendered and is shared again.
    EXPECT_EQ(log.ownerDuringRender, 1);
    EXPECT_EQ(log.lockOwnerDuringRender, 1);
    EXPECT_EQ(driver.GetOwnerThread(), -1);
    EXPECT_EQ(driver.GetDeviceLock().GetOwner(), 0xFF);
    EXPECT_EQ(renderer.GetRenderedFrameCount(), rendered + 1);
}

// The particle update runs on every job thread and takes whole records on
// each; each record draws from its own generator, so the particles do not
// depend on the thread count.
TEST_F(FrameJobsTest, EveryWorkerUpdatesTheSameParticlesAsOne)
{
    dsREF_PTR<DParticles> desc(new DParticles());
    desc->timeLife = partVALUE(0.5f, 0.2f);
    desc->speedNorm = partVALUE(2.0f, 1.0f);
    desc->angleEmission = 45.0f;
    desc->gravity = m3dV{0.0f, -1.0f, 0.0f};
    desc->Finish();
    const int counts[] = {1, 2, 4};
    std::vector<float> finals[3];
    for (int run = 0; run < 3; ++run) {
        const int workers = counts[run];
        Start(workers);
        ASSERT_TRUE(gsFRAME::UseSteppedClock(1.0f / 60.0f));
        sfxReleaseAllEmitters();
        std::vector<partEMITTER*> records;
        for (uint32_t i = 0; i < 40; ++i) {
            records.push_back(new partEMITTER());
            records.back()->desc = desc.Get();
            records.back()->rate = 200.0f;
            records.back()->random.state = 1000 + i;
            records.back()->Start();
        }
        for (int frame = 0; frame < 20; ++frame)
            RunFrame();
        EXPECT_NE(std::find(log.main.begin(), log.main.end(), "part_update"), log.main.end()) << workers;
        if (workers > 1) {
            EXPECT_NE(std::find(log.worker1.begin(), log.worker1.end(), "part_update"), log.worker1.end());
        }
        for (int worker = 2; worker < workers; ++worker) {
            const std::string ran = "part_update@" + std::to_string(worker);
            EXPECT_NE(std::find(log.others.begin(), log.others.end(), ran), log.others.end()) << ran;
        }
        for (partEMITTER* record : records) {
            for (int32_t i = 0; i < record->particles.count; ++i) {
                const partPARTICLE& p = record->particles.At(i);
                finals[run].insert(finals[run].end(), {p.position.x, p.position.y, p.position.z, p.age});
            }
            record->Release();
        }
        sfxReleaseAllEmitters();
        TearDown();
    }
    ASSERT_FALSE(finals[0].empty());
    EXPECT_EQ(finals[0], finals[1]);
    EXPECT_EQ(finals[0], finals[2]);
}

TEST_F(FrameJobsTest, WithoutASceneTheGraphsRunOnlyTheUpdate)
{
    for (int workers : {1, 2}) {
        Start(workers);
        apClearState(APP_LEVEL_RUNNING);
        const uint32_t rendered = renderer.GetRenderedFrameCount();
        RunFrame();
        EXPECT_EQ(log.main, kNoScene) << workers;
        EXPECT_EQ(WithoutStringTablePass(log.worker1), NAMES{}) << workers;
        EXPECT_EQ(renderer.GetRenderedFrameCount(), rendered) << workers;
        TearDown();
    }
}

TEST_F(FrameJobsTest, FramesUpdateActorsCallbacksSoundInputAndTheCollisionWorld)
{
    Start(2);
    UPDATED* actor = new UPDATED;   // the actor manager owns it
    ASSERT_TRUE(iaMANAGER::Get().StartObject(actor, 0));
    ITEM item;
    cdtGetWorld()->AddDeferred(&item, true);

    for (int frame = 1; frame <= 2; ++frame) {
        const int32_t counter = gsFRAME::GetFrameCounter();
        RunFrame();
        EXPECT_EQ(gsFRAME::GetFrameCounter(), counter + 1);
        EXPECT_EQ(actor->updates, frame);
        EXPECT_EQ(gJobsFrameCallbacks, frame);
        EXPECT_EQ(gPreProcessCallbacks, frame);
        EXPECT_EQ(m_sound.updates, frame);
        EXPECT_FLOAT_EQ(m_sound.lastElapsed, gsFRAME::GetFrameTime());
        // The devices are polled once a frame and acquired at its end.
        EXPECT_EQ(input->deviceUpdates, frame);
        EXPECT_EQ(input->acquires, frame);
        EXPECT_EQ(input->releases, 0);
        EXPECT_TRUE(cdtGetWorld()->GetState() & cdtSTATE_COLLECTED);
    }
    // The item queued before the first frame ran and came back in it.
    EXPECT_EQ(item.executed, 1);

    // A frame marks the instances created since the last one.
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* before = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(before, nullptr);
    RunFrame();
    objINSTANCE* after = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(before->GetFlags2() & objINST2_WAS_NEW);
    EXPECT_FALSE(after->GetFlags2() & objINST2_WAS_NEW);
    RunFrame();
    EXPECT_TRUE(after->GetFlags2() & objINST2_WAS_NEW);
    objSetScene(nullptr);
    EXPECT_EQ(item.finished, 1);
    EXPECT_EQ(item.GetDone(), 1);
}

TEST_F(FrameJobsTest, FreezeFrameRunsOnlyTheMinimalUpdate)
{
    Start(2);
    UPDATED* actor = new UPDATED;
    ASSERT_TRUE(iaMANAGER::Get().StartObject(actor, 0));
    gsFRAME::SetPendingMode(gsMODE_FREEZE);
    RunFrame();   // freeze becomes current at its end
    const int updates = actor->updates;
    const int polls = input->deviceUpdates;
    const int32_t counter = gsFRAME::GetFrameCounter();
    gJobsFrameCallbacks = 0;
    gPreProcessCallbacks = 0;

    RunFrame();
    EXPECT_EQ(log.main, (NAMES{"validate_dyn_coll", "process_frame", "unprepare_render"}));
    EXPECT_EQ(WithoutStringTablePass(log.worker1), NAMES{});
    EXPECT_EQ(actor->updates, updates);
    EXPECT_EQ(gsFRAME::GetFrameCounter(), counter);
    EXPECT_EQ(gJobsFrameCallbacks, 2);   // at the start of the frame and by "process_frame"
    EXPECT_EQ(gPreProcessCallbacks, 0);
    EXPECT_EQ(input->deviceUpdates, polls + 1);   // the freeze frame's own update
    EXPECT_EQ(input->acquires, 2);
}

TEST_F(FrameJobsTest, LevelJobsAttachAndDetachEveryWorkerThreadOnly)
{
    Start(3);
    const dsDEFERRED_FREE& frees = dsSTRID_TABLE::Get().GetDeferredFree();
    const int before = __builtin_popcount(frees.GetReaderMask());

    jbmMANAGER::Get().AddJob(jbmMASK_ALL, &gsGetInitLevelJob());
    jbmMANAGER::Get().WaitJobs(jbmMASK_ALL);
    EXPECT_EQ(__builtin_popcount(frees.GetReaderMask()), before + 2);

    jbmMANAGER::Get().AddJob(jbmMASK_ALL, &gsGetTermLevelJob());
    jbmMANAGER::Get().WaitJobs(jbmMASK_ALL);
    EXPECT_EQ(__builtin_popcount(frees.GetReaderMask()), before);

    std::lock_guard<std::mutex> held(log.lock);
    EXPECT_EQ(log.main, (NAMES{"init_level", "term_level"}));
    EXPECT_EQ(log.worker1, (NAMES{"init_level", "term_level"}));
    EXPECT_EQ(log.others, (NAMES{"init_level@2", "term_level@2"}));
}

// A reader of the global string table on a thread of its own that passes
// no quiescent point until Release: every slot array retired meanwhile
// waits for it.
class HELD_READER {
public:
    HELD_READER()
    {
        m_thread = std::thread([this] {
            dsSTRID_TABLE::Get().AttachThread();
            std::unique_lock<std::mutex> held(m_lock);
            m_attached = true;
            m_changed.notify_all();
            m_changed.wait(held, [this] { return m_released; });
            dsSTRID_TABLE::Get().Update();
            dsSTRID_TABLE::Get().DetachThread();
        });
        std::unique_lock<std::mutex> held(m_lock);
        m_changed.wait(held, [this] { return m_attached; });
    }
    ~HELD_READER() { Release(); }
    HELD_READER(const HELD_READER&) = delete;
    HELD_READER& operator=(const HELD_READER&) = delete;

    // Passes the point, detaches and ends the thread.
    void Release()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> held(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_attached = false;
    bool m_released = false;
    std::thread m_thread;
};

// Interns new texts into the global table until it grows, which retires its
// old slot array.
void RetireSlotArray()
{
    static int serial = 0;
    dsSTRID_TABLE& table = dsSTRID_TABLE::Get();
    const int slots = table.GetSlotCount();
    while (table.GetSlotCount() == slots)
        table.Intern(("frame_jobs_grow_" + std::to_string(serial++)).c_str());
}

// The retired blocks the global string table held when the frame's callbacks
// ran (after the main thread passed its point, before the end of the frame).
int gPendingAtCallbacks = -1;
void RecordPendingBlocks() { gPendingAtCallbacks = dsSTRID_TABLE::Get().GetDeferredFree().GetPendingCount(); }

// The end of the frame has every worker thread pass the string table's
// quiescent point while the table holds retired blocks, so that they can
// be freed, and wakes no worker for it when it holds none.
TEST_F(FrameJobsTest, WorkerThreadsPassTheStringTablePointWhileItHoldsRetiredBlocks)
{
    Start(3);
    gsFRAME::AddFrameCallback(RecordPendingBlocks);
    // Worker 2 updates particles in every frame, then passes the point.
    const NAMES noPass = {"part_update@2"};
    const NAMES passOnWorker2 = {"part_update@2", std::string(kStringTablePass) + "@2"};
    {
        HELD_READER reader;
        RetireSlotArray();
        RunFrame();
        ASSERT_GT(gPendingAtCallbacks, 0);
        EXPECT_EQ(log.worker1.back(), kStringTablePass);
        EXPECT_EQ(log.others, passOnWorker2);
        // Still held back by the reader: the next frame passes again.
        RunFrame();
        EXPECT_EQ(log.others, passOnWorker2);
    }
    // Once every reader has passed, the blocks are freed and a frame adds no
    // pass (unless a reader of an earlier test in this process never passes).
    for (int frame = 0; frame < 3; ++frame) {
        RunFrame();
        const bool pending = gPendingAtCallbacks > 0;
        EXPECT_EQ(log.others, pending ? passOnWorker2 : noPass) << frame;
        EXPECT_EQ(std::count(log.worker1.begin(), log.worker1.end(), kStringTablePass), pending ? 1 : 0) << frame;
    }
}

}   // namespace
