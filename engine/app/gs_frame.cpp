#include "engine/app/gs_frame.h"

#include <cstdlib>
#include <cstring>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_object.h"
#include "engine/app/gs_frame_jobs.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_world.h"
#include "engine/draw/rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/fmv_system.h"
#include "engine/level/gs_package_sys.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/mpgame/mpg_game_timer.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/physactor/phys_frame.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/video/vid_driver.h"

namespace {

// The job threads run the render job, where the OpenGL driver compiles a
// shader on its first use; its compiler recurses deeply (past 128 KiB under
// the sanitizers, when the UI's first video draw compiled its variant), so
// the workers get 1 MiB of address space each, committed only as used.
constexpr int kJobStackSize = 0x100000;
constexpr float kMinFrameSeconds = 0.005f;
constexpr float kMaxFrameSeconds = 0.1f;
constexpr uint32_t kRateIntervalMs = 1000;

// The frame system's own managed object: it listens to the update message
// and takes no action on what it receives. The actor manager destroys it
// when it is removed.
class FRAME_OBJECT final : public iaOBJECT {
public:
    static constexpr int32_t UPDATE_PRIORITY = 42;
    FRAME_OBJECT() : iaOBJECT(UPDATE_PRIORITY) {}
    ~FRAME_OBJECT() override;
};

FRAME_OBJECT* gFrameObject = nullptr;

FRAME_OBJECT::~FRAME_OBJECT()
{
    if (gFrameObject == this)
        gFrameObject = nullptr;
}

void StartFrameObject()
{
    if (gFrameObject)
        return;
    FRAME_OBJECT* object = new FRAME_OBJECT;
    iaMANAGER& actors = iaMANAGER::Get();
    actors.AddListener(iaMSG_UPDATE, object);
    gFrameObject = object;
    if (!actors.StartObject(object, 0)) {
        actors.RemoveListener(object, 0);
        delete object;   // clears gFrameObject
    }
}

// "CONFIG.DisableMultithreading"; 0 without a configuration.
bool MultithreadingDisabled()
{
    int value = 0;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetInt("CONFIG", "DisableMultithreading", value);
    return value != 0;
}

int32_t LayoutForWorkers(int workers)
{
    if (workers >= 8)
        return gsLAYOUT_EIGHT_WORKERS;
    if (workers >= 4)
        return gsLAYOUT_FOUR_WORKERS;
    if (workers >= 2)
        return gsLAYOUT_TWO_WORKERS;
    return gsLAYOUT_ONE_WORKER;
}

// Seconds between two tick counts. A count that went backwards or a zero
// frequency counts as no time.
double ElapsedSeconds(uint64_t now, uint64_t before, int64_t frequency)
{
    if (frequency <= 0 || now < before)
        return 0.0;
    return double(now - before) / double(frequency);
}

// The whole milliseconds left to the shortest frame: the difference is
// taken in ticks, so that 2 ms of a 5 ms frame leave exactly 3.
uint32_t SleepBeforeMeasuring(uint64_t now, uint64_t before, int64_t frequency)
{
    if (frequency <= 0 || now < before)
        return uint32_t(kMinFrameSeconds * 1000.0f);
    const uint64_t minTicks = uint64_t(frequency) / 200u;   // 5 ms
    const uint64_t elapsed = now - before;
    if (elapsed >= minTicks)
        return 0;
    return uint32_t((minTicks - elapsed) * 1000u / uint64_t(frequency));
}

// The render decision of a frame, in the order the flags override each
// other.
gsFRAME_RENDER_FLAGS DecideRender()
{
    const gsrRENDERER* renderer = gsrGetRenderer();
    const uint32_t videoFlags = renderer ? renderer->GetRenderFlagWord() : 0;

    gsFRAME_RENDER_FLAGS f{};
    f.renderScene = true;
    f.drawUserInterface = true;
    f.present = true;
    f.skipFinish = (videoFlags & rendFLAG_NO_END_OF_FRAME) != 0;
    if (f.skipFinish || !apTestState(APP_LEVEL_RUNNING))
        f.renderScene = f.drawUserInterface = false;
    if (gsFRAME::TestMode(gsMODE_FMV)) {
        f.renderScene = false;
        f.drawUserInterface = true;
    }
    if (videoFlags & rendFLAG_NO_RENDER)
        f.renderScene = f.drawUserInterface = false;
    if (apTestState2(APP_VIDEO_SUSPENDED)) {
        f.renderScene = f.drawUserInterface = false;
        f.skipFinish = true;
    }
    if (gsFRAME::GetFrameCounter() == 0)
        f.renderScene = f.present = false;
    if (!apTestState(APP_FOREGROUND))
        f.renderScene = f.drawUserInterface = f.present = false;
    if (uiIsLoadingScreenActive()) {
        f.renderScene = false;
        f.skipFinish = true;
    }
    // A frame presents what it draws; the renderer holds back the warm-up
    // frames when it renders (gsrRENDERER::MayPresent).
    if (!f.renderScene)
        f.present = f.present && f.drawUserInterface;
    return f;
}

// The once-a-frame points of the main thread: the event manager's name
// indexes and named variables, then the string table.
void PassFramePoints()
{
    if (dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Update();
    dsSTRID_TABLE::Get().Update();
}

}   // namespace

bool gsFRAME::Init()
{
    // TVX_FRAME_STEP=SECONDS: every frame lasts exactly that long, for runs
    // that must come out the same every time (the game checks of ctest);
    // with TVX_FRAME_PACED=1 too, no frame ends before its step has passed
    // on the wall clock (games meeting over loopback, whose joins wait on it).
    if (const char* step = std::getenv("TVX_FRAME_STEP"); step && step[0]) {
        char* end = nullptr;
        const float seconds = std::strtof(step, &end);
        const char* paced = std::getenv("TVX_FRAME_PACED");
        if (*end != '\0' || !UseSteppedClock(seconds, paced && std::strcmp(paced, "1") == 0))
            osErrorOutput("TVX_FRAME_STEP=%s is not a frame time above 0 and at most 0.1 s; the clock runs as it is\n",
                          step);
        else
            // The interface's movies advance by the same stepped time, so
            // their frames come out the same every run too.
            ui_new::UI_GFX_FRAME::SetClock([] { return gsFRAME_STATE::GetClock().getMilliseconds(); });
    }
    const uint32_t ms = GetClock().getMilliseconds();
    SetLastMilliseconds(ms);
    SetRateReference(ms, 0);
    // Advances the next-frame message queue and counts frame 0 -> 1.
    iaMANAGER::Get().NextFrame();
    jbmMANAGER::Get().Init(kJobStackSize);
    StartFrameObject();
    return true;
}

void gsFRAME::UpdateTime()
{
    const gsFRAME_CLOCK& clock = GetClock();
    const uint64_t before = GetLastTicks();

    uint64_t ticks = clock.getTicks();
    int64_t frequency = clock.getTickFrequency();
    clock.getMilliseconds();
    if (float(ElapsedSeconds(ticks, before, frequency)) < kMinFrameSeconds)
        clock.sleep(SleepBeforeMeasuring(ticks, before, frequency));

    ticks = clock.getTicks();
    frequency = clock.getTickFrequency();
    const uint32_t ms = clock.getMilliseconds();
    float dt = float(ElapsedSeconds(ticks, before, frequency));
    SetLastTicks(ticks);
    SetLastMilliseconds(ms);

    const gsVAVOZU_SYS* cinematics = gsGetVavozuSys();
    const bool cinematicRunning = TestMode(gsMODE_CINEMATIC) && cinematics && cinematics->runningSequences != 0;
    if (dt > kMaxFrameSeconds && !cinematicRunning)
        dt = kMaxFrameSeconds;

    const float frameTime = dt * GetTimeScale();
    SetFrameTime(frameTime);
    if (!TestMode(gsMODE_PAUSE | gsMODE_FREEZE)) {
        SetGameTime(GetGameTime() + frameTime);
        GAME_TIMER::UpdateAll(frameTime);
    }

    const int32_t counter = GetFrameCounter();
    const uint32_t sinceReference = ms - GetRateReferenceTime();
    if (counter > 1 && sinceReference > kRateIntervalMs) {
        const float rate = float(counter - GetRateReferenceCount()) / (float(sinceReference) * 0.001f);
        SetFramesPerSecond(rate);
        if (vidDRIVER* driver = vidGetDriver())
            driver->SetFramesPerSecond(rate);
        SetRateReference(ms, counter);
    }
}

void gsFRAME::Run()
{
    // A frame run before Init (the shell's loop on its own) still needs the
    // main thread's worker; it gets that one alone.
    jbmMANAGER& jobs = jbmMANAGER::Get();
    if (jobs.GetWorkerCount() == 0)
        jobs.InitWithCount(1, kJobStackSize);

    const int workers = MultithreadingDisabled() ? 1 : jobs.GetWorkerCount();
    osSetUsedProcessorCount(workers);
    const int32_t layout = LayoutForWorkers(workers);
    SetLayout(layout);

    PassFramePoints();
    cdtClearFinished();
    physBeginFrame();
    RunFrameCallbacks();
    UpdateTime();
    if (fmv::SYSTEM_IMPL* movies = fmv::SYSTEM_IMPL::Get()) {
        movies->Advance(GetFrameTime());
        movies->UpdateAll();
    }

    const bool freeze = TestMode(gsMODE_FREEZE) != 0;
    if (freeze) {
        // While a loading screen is up its thread draws with the driver and
        // lifts the suspend count around each of its draws: the driver is
        // suspended in the first frozen frame after the screen is hidden
        // (hiding waits for the thread to stop drawing, on this thread).
        if (!apTestState2(APP_VIDEO_SUSPENDED) && !uiIsLoadingScreenActive()) {
            if (vidDRIVER* driver = vidGetDriver())
                driver->Suspend();
            apSetState2(APP_VIDEO_SUSPENDED);
        }
    } else {
        gsRunPreProcessJob();
    }

    // A lost device that can be reset is reset before the frame decides
    // what to draw.
    gsVideoRecoverLostDevice();
    const gsFRAME_RENDER_FLAGS decision = DecideRender();
    gsSetRenderJobFlags(decision.skipFinish, decision.renderScene, decision.drawUserInterface);

    gsRunFrameGraph(layout);

    if (cdtWORLD* world = cdtGetWorld())
        world->ResetCounters();
    gsSetRenderJobPresent(decision.present);

    if (gsPACKAGE_SYS* packages = gsGetPackageSys())
        if (packages->HasPendingWork())
            packages->LoadMenuTextures();

    gsRunEndOfFrameJobs(freeze);
    ApplyPendingMode();

    if (inpINPUT* devices = gsiGetInputDevices())
        devices->SetAcquired(true);
}

void gsFRAME::ApplyPendingMode()
{
    const uint32_t previous = GetMode();
    const uint32_t pending = GetPendingMode();
    if (pending == previous)
        return;
    SetCurrentMode(pending);

    iaMODE_CHANGE_DATA data{};
    data.header.tag = iaMSG_DATA_TAG;
    data.header.reserved = 0;
    data.header.size = sizeof data;
    data.previousMode = previous;
    data.newMode = pending;
    iaMANAGER::Get().Broadcast(iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&data));

    // Looked up by name each time: the event manager may have been made
    // again since the last change.
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t changeMode = dsEVENT_MGR::RegisterEventByText("MSG_CHANGE_MODE");
        if (changeMode >= 0)
            dsEVENT_MGR::FireEvent(changeMode);
    }
}

gsFRAME_RENDER_FLAGS gsFRAME::GetRenderFlags() { return gsGetRenderJobFlags(); }

iaOBJECT* gsFRAME::GetFrameObject() { return gFrameObject; }
