// The frame: Init, the timer step, the job layout, the render decision and
// the end-of-frame mode change. The clock is a fake one that the test moves
// by hand; the timer's sleep only advances it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_thread.h"
#include "engine/render/gsr_renderer.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/video/vid_driver.h"
#include "tests/app/shell_test_support.h"

namespace {

constexpr int64_t kFrequency = 1000000000;   // ticks per second
constexpr uint64_t kMs = 1000000;            // ticks per millisecond

// The clock the frame reads: ticks set by the test, sleeps recorded and
// added to the ticks. Main thread only.
struct FAKE_CLOCK {
    static inline uint64_t ticks = 0;
    static inline int64_t frequency = kFrequency;
    static inline std::vector<uint32_t> sleeps;

    static uint64_t Ticks() { return ticks; }
    static int64_t Frequency() { return frequency; }
    static uint32_t Milliseconds() { return uint32_t(ticks / kMs); }
    static void Sleep(uint32_t ms)
    {
        sleeps.push_back(ms);
        ticks += ms * kMs;
    }
};
const gsFRAME_CLOCK kFakeFrameClock = {FAKE_CLOCK::Ticks, FAKE_CLOCK::Frequency, FAKE_CLOCK::Milliseconds,
                                       FAKE_CLOCK::Sleep};

// Records the mode-change records it receives.
struct MODE_RECORDER final : iaOBJECT {
    MODE_RECORDER() : iaOBJECT(50) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == iaMSG_MODE_CHANGE) {
            ++modeChanges;
            last = *reinterpret_cast<const iaMODE_CHANGE_DATA*>(data);
        }
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    int modeChanges = 0;
    iaMODE_CHANGE_DATA last{};
};

int gChangeModeEvents = 0;
void OnChangeMode(const dsEVENT*) { ++gChangeModeEvents; }

// A frame system started as the engine's start-up starts it, over a job
// manager of `workers` workers, with the collision world, a renderer and a
// video driver; in the foreground with a level running.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FAKE_CLOCK::ticks = 0;
        FAKE_CLOCK::frequency = kFrequency;
        FAKE_CLOCK::sleeps.clear();
    }

    void Start(int workers, bool disableMultithreading = false)
    {
        shelltest::StartProcessServices();
        gsFRAME::ResetState();
        gsFRAME::SetClock(&kFakeFrameClock);
        apResetState(APP_FOREGROUND | APP_LEVEL_RUNNING);
        apResetState2(0);
        if (disableMultithreading) {
            ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
            apConfigSetInt("CONFIG", "DisableMultithreading", 1);
        }
        gsrSetRenderer(&renderer);
        vidSetDriver(&driver);
        ASSERT_TRUE(iaMANAGER::Get().Init());
        // A fresh job manager: an earlier test of the process may have
        // started one of another size.
        jbmMANAGER::Get().Shutdown();
        jbmMANAGER::Get().InitWithCount(workers, 0x20000);
        ASSERT_TRUE(gsFRAME::Init());
        ASSERT_NE(cdtDELAY_ACTOR::Create(nullptr), nullptr);
    }

    void TearDown() override
    {
        cdtDELAY_ACTOR::Destroy();
        iaMANAGER::Get().RemoveAll();
        jbmMANAGER::Get().Shutdown();
        gsrSetRenderer(nullptr);
        vidSetDriver(nullptr);
        gsSetVavozuSys(nullptr);
        uiSetLoadingScreenActive(false);
        apConfigDestroyGlobal();
        gsFRAME::ResetState();
        apResetState(0);
        apResetState2(0);
    }

    // Moves the fake clock on so that the last frame took `ms` milliseconds.
    static void FrameTook(double ms) { FAKE_CLOCK::ticks = gsFRAME::GetLastTicks() + uint64_t(ms * kMs); }

    gsrRENDERER renderer;
    vidDRIVER driver;
};

// --- Init -----------------------------------------------------------------------

TEST_F(FrameTest, InitCountsTheFirstFrameStartsTheJobsAndItsOwnObject)
{
    FAKE_CLOCK::ticks = 1234 * kMs;
    Start(2);
    EXPECT_EQ(gsFRAME::GetFrameCounter(), 1);
    EXPECT_EQ(gsFRAME::GetLastMilliseconds(), 1234u);
    EXPECT_EQ(gsFRAME::GetRateReferenceTime(), 1234u);
    EXPECT_EQ(gsFRAME::GetRateReferenceCount(), 0);
    EXPECT_EQ(jbmMANAGER::Get().GetWorkerCount(), 2);   // a second Init kept the count

    iaOBJECT* object = gsFRAME::GetFrameObject();
    ASSERT_NE(object, nullptr);
    iaMANAGER::Get().Flush();   // buckets the newly started
    EXPECT_EQ(object->GetUpdatePriority(), 42);
    EXPECT_EQ(object->GetSortKey(), 420);
    EXPECT_TRUE(object->GetFlags() & iaFLAG_STARTED);
    EXPECT_TRUE(object->GetFlags() & iaFLAG_LISTENER);

    // Removed and destroyed by the actor manager, it is forgotten.
    cdtDELAY_ACTOR::Destroy();
    iaMANAGER::Get().RemoveAll();
    EXPECT_EQ(gsFRAME::GetFrameObject(), nullptr);
}

// --- the timer ------------------------------------------------------------------

TEST_F(FrameTest, ShortFrameSleepsTheRestOfFiveMilliseconds)
{
    Start(1);
    struct CASE {
        double tookMs;
        std::vector<uint32_t> sleeps;
        float frameTime;
    } cases[] = {
        {2.0, {3}, 0.005f}, {4.5, {0}, 0.0045f},   // truncated to whole milliseconds
        {0.0, {5}, 0.005f}, {5.0, {}, 0.005f},   {20.0, {}, 0.020f},
    };
    for (const CASE& c : cases) {
        FrameTook(c.tookMs);
        FAKE_CLOCK::sleeps.clear();
        gsFRAME::UpdateTime();
        EXPECT_EQ(FAKE_CLOCK::sleeps, c.sleeps) << c.tookMs;
        EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), c.frameTime) << c.tookMs;
    }
}

// The stepped clock (TVX_FRAME_STEP) moves a step at each frame's wait
// however fast the frames run; paced (TVX_FRAME_PACED), the wait also
// sleeps the rest of the step on the system's clock, so 32 frames of 1/32 s
// (exact in binary) take at least a second of wall time rather than none.
TEST_F(FrameTest, APacedSteppedClockKeepsToTheSystemClockAnUnpacedOneRunsAhead)
{
    Start(1);
    for (bool paced : {false, true}) {
        const uint64_t systemFrom = osGetTicks();
        ASSERT_TRUE(gsFRAME::UseSteppedClock(0.03125f, paced));
        const gsFRAME_CLOCK& clock = gsFRAME::GetClock();
        const uint64_t from = clock.getTicks();
        gsFRAME::SetLastTicks(from);
        for (int frame = 0; frame < 32; ++frame) {
            gsFRAME::UpdateTime();
            ASSERT_FLOAT_EQ(gsFRAME::GetFrameTime(), 0.03125f) << paced << " frame " << frame;
        }
        EXPECT_EQ(clock.getTicks() - from, 1000 * kMs) << paced;
        const uint64_t system = osGetTicks();
        if (paced)
            EXPECT_GE(system - systemFrom, 1000 * kMs);
        else
            EXPECT_GT(clock.getTicks(), system + 500 * kMs);
    }
}

TEST_F(FrameTest, LongFrameIsClampedUnlessACinematicSequenceRuns)
{
    Start(1);
    gsVAVOZU_SYS cinematics;
    struct CASE {
        const char* what;
        uint32_t mode;
        bool cinematicsExist;
        int64_t sequences;
        float frameTime;   // of a 0.5 s frame at time scale 2
    } cases[] = {
        {"plain", 0, true, 1, 0.2f},
        {"cinematic mode, sequence running", gsMODE_CINEMATIC, true, 1, 1.0f},
        {"cinematic mode, no sequence", gsMODE_CINEMATIC, true, 0, 0.2f},
        {"cinematic mode, no cinematics system", gsMODE_CINEMATIC, false, 0, 0.2f},
        {"sequence running outside cinematic mode", gsMODE_MENU, true, 1, 0.2f},
    };
    gsFRAME::SetTimeScale(2.0f);
    for (const CASE& c : cases) {
        gsFRAME::SetCurrentMode(c.mode);
        cinematics.runningSequences = c.sequences;
        gsSetVavozuSys(c.cinematicsExist ? &cinematics : nullptr);
        FrameTook(500.0);
        gsFRAME::UpdateTime();
        EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), c.frameTime) << c.what;
    }
}

TEST_F(FrameTest, GameTimeStandsStillInPauseAndFreeze)
{
    Start(1);
    for (uint32_t mode : {0u, uint32_t(gsMODE_PAUSE), uint32_t(gsMODE_FREEZE), uint32_t(gsMODE_MENU)}) {
        gsFRAME::SetCurrentMode(mode);
        const float before = gsFRAME::GetGameTime();
        FrameTook(40.0);
        gsFRAME::UpdateTime();
        EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), 0.04f) << mode;
        const bool stands = mode & (gsMODE_PAUSE | gsMODE_FREEZE);
        EXPECT_FLOAT_EQ(gsFRAME::GetGameTime() - before, stands ? 0.0f : 0.04f) << mode;
    }
}

TEST_F(FrameTest, FirstFrameMeasuresFromTickZeroAndIsClamped)
{
    FAKE_CLOCK::ticks = 3600 * uint64_t(kFrequency);   // an hour of uptime
    Start(1);
    gsFRAME::UpdateTime();
    EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), 0.1f);
    EXPECT_EQ(gsFRAME::GetLastTicks(), FAKE_CLOCK::ticks);
}

TEST_F(FrameTest, ZeroFrequencyOrATickCountGoingBackMeasuresNoTime)
{
    Start(1);
    FrameTook(50.0);
    gsFRAME::UpdateTime();
    FAKE_CLOCK::frequency = 0;
    FrameTook(50.0);
    gsFRAME::UpdateTime();
    EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), 0.0f);

    FAKE_CLOCK::frequency = kFrequency;
    FAKE_CLOCK::ticks = gsFRAME::GetLastTicks() - 10 * kMs;
    gsFRAME::UpdateTime();
    EXPECT_FLOAT_EQ(gsFRAME::GetFrameTime(), 0.0f);
}

TEST_F(FrameTest, FrameRateIsStoredAfterASecondOfFrames)
{
    Start(1);
    gsFRAME::SetFrameCounter(31);   // 30 frames since the reference at Init
    FAKE_CLOCK::ticks = 1500 * kMs;
    gsFRAME::SetLastTicks(1480 * kMs);
    gsFRAME::UpdateTime();
    EXPECT_FLOAT_EQ(gsFRAME::GetFramesPerSecond(), 31.0f / 1.5f);
    EXPECT_FLOAT_EQ(driver.GetFramesPerSecond(), 31.0f / 1.5f);
    EXPECT_EQ(gsFRAME::GetRateReferenceCount(), 31);
    EXPECT_EQ(gsFRAME::GetRateReferenceTime(), 1500u);

    // Less than a second later nothing changes.
    gsFRAME::SetFrameCounter(40);
    FrameTook(500.0);
    gsFRAME::UpdateTime();
    EXPECT_EQ(gsFRAME::GetRateReferenceCount(), 31);
}

// --- the layout -----------------------------------------------------------------

TEST_F(FrameTest, LayoutFollowsTheJobWorkersUnlessMultithreadingIsDisabled)
{
    Start(2, true);
    gsFRAME::Run();
    EXPECT_EQ(gsFRAME::GetLayout(), gsLAYOUT_ONE_WORKER);
    EXPECT_EQ(osGetUsedProcessorCount(), 1);

    apConfigSetInt("CONFIG", "DisableMultithreading", 0);
    gsFRAME::Run();
    EXPECT_EQ(gsFRAME::GetLayout(), gsLAYOUT_TWO_WORKERS);
    EXPECT_EQ(osGetUsedProcessorCount(), 2);
}

TEST_F(FrameTest, FourWorkersChooseTheFourWorkerLayout)
{
    Start(4);
    gsFRAME::Run();
    EXPECT_EQ(gsFRAME::GetLayout(), gsLAYOUT_FOUR_WORKERS);
    EXPECT_EQ(osGetUsedProcessorCount(), 4);
}

// --- the render decision --------------------------------------------------------

TEST_F(FrameTest, RenderDecision)
{
    Start(1);
    // The render driver's flag word carries the video bits.
    renderer.SetRenderDriver(new vidREND_DRIVER);
    struct CASE {
        const char* what;
        uint32_t state;   // first application state word
        uint32_t state2;
        uint32_t mode;
        uint32_t videoFlags;
        int32_t frameCounter;
        bool loadingScreen;
        gsFRAME_RENDER_FLAGS expected;   // renderScene, drawUserInterface, skipFinish, present
    };
    const uint32_t kPlaying = APP_FOREGROUND | APP_LEVEL_RUNNING;
    const uint32_t kVideoBits = rendFLAG_NO_RENDER | rendFLAG_NO_END_OF_FRAME;
    const CASE cases[] = {
        {"level running", kPlaying, 0, 0, 0, 5, false, {true, true, false, true}},
        {"no level", APP_FOREGROUND, 0, 0, 0, 5, false, {false, false, false, false}},
        {"fmv", kPlaying, 0, gsMODE_FMV, 0, 5, false, {false, true, false, true}},
        {"fmv without a level", APP_FOREGROUND, 0, gsMODE_FMV, 0, 5, false, {false, true, false, true}},
        {"fmv, no render", kPlaying, 0, gsMODE_FMV, rendFLAG_NO_RENDER, 5, false, {false, false, false, false}},
        {"no end of frame", kPlaying, 0, 0, rendFLAG_NO_END_OF_FRAME, 5, false, {false, false, true, false}},
        {"video suspended", kPlaying, APP_VIDEO_SUSPENDED, 0, 0, 5, false, {false, false, true, false}},
        {"frame counter 0", kPlaying, 0, 0, 0, 0, false, {false, true, false, false}},
        {"frame counter 0, fmv", kPlaying, 0, gsMODE_FMV, 0, 0, false, {false, true, false, false}},
        {"background", APP_LEVEL_RUNNING, 0, 0, 0, 5, false, {false, false, false, false}},
        {"loading screen", kPlaying, 0, 0, 0, 5, true, {false, true, true, true}},
        {"loading screen without a level", APP_FOREGROUND, 0, 0, 0, 5, true, {false, false, true, false}},
    };
    for (const CASE& c : cases) {
        apResetState(c.state);
        apResetState2(c.state2);
        gsFRAME::SetCurrentMode(c.mode);
        renderer.GetRenderDriver()->ClearFlags(kVideoBits);
        if (c.videoFlags)
            renderer.GetRenderDriver()->SetFlags(c.videoFlags);
        gsFRAME::SetFrameCounter(c.frameCounter);
        uiSetLoadingScreenActive(c.loadingScreen);

        gsFRAME::Run();

        const gsFRAME_RENDER_FLAGS f = gsFRAME::GetRenderFlags();
        EXPECT_EQ(f.renderScene, c.expected.renderScene) << c.what;
        EXPECT_EQ(f.drawUserInterface, c.expected.drawUserInterface) << c.what;
        EXPECT_EQ(f.skipFinish, c.expected.skipFinish) << c.what;
        EXPECT_EQ(f.present, c.expected.present) << c.what;
    }
    renderer.SetRenderDriver(nullptr);
}

TEST_F(FrameTest, FrameWithCounterZeroNeverPresentsTheFirstFrameAfterInitMay)
{
    Start(1);
    gsFRAME::Run();   // counter 1 after Init
    EXPECT_TRUE(gsFRAME::GetRenderFlags().present);
    EXPECT_EQ(gsFRAME::GetFrameCounter(), 2);

    gsFRAME::SetFrameCounter(0);   // as while a level loads
    gsFRAME::Run();
    EXPECT_FALSE(gsFRAME::GetRenderFlags().present);
    EXPECT_FALSE(gsFRAME::GetRenderFlags().renderScene);
}

// --- freeze ---------------------------------------------------------------------

TEST_F(FrameTest, FreezeSuspendsTheVideoDriverOnceAndStopsCountingFrames)
{
    Start(1);
    gsFRAME::SetPendingMode(gsMODE_FREEZE);
    gsFRAME::Run();   // the mode becomes current at the end of this frame
    const int32_t counter = gsFRAME::GetFrameCounter();
    EXPECT_EQ(driver.GetSuspendCount(), 0);

    for (int i = 0; i < 2; ++i) {
        const float gameTime = gsFRAME::GetGameTime();
        gsFRAME::Run();
        EXPECT_EQ(driver.GetSuspendCount(), 1);
        EXPECT_TRUE(apTestState2(APP_VIDEO_SUSPENDED));
        EXPECT_EQ(gsFRAME::GetFrameCounter(), counter);
        EXPECT_EQ(gsFRAME::GetGameTime(), gameTime);
        EXPECT_FALSE(gsFRAME::GetRenderFlags().renderScene);
        EXPECT_TRUE(gsFRAME::GetRenderFlags().skipFinish);
    }
}

// --- the mode change ------------------------------------------------------------

TEST_F(FrameTest, ModeChangeBroadcastsMessageFiveAndFiresTheEventOnlyWhenTheWordChanges)
{
    Start(1);
    MODE_RECORDER* recorder = new MODE_RECORDER;   // the actor manager owns it
    ASSERT_TRUE(iaMANAGER::Get().StartObject(recorder, 0));
    const int32_t event = dsEVENT_MGR::RegisterEventByText("MSG_CHANGE_MODE");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(event, OnChangeMode, 0));
    gChangeModeEvents = 0;

    // Unchanged: a pending word set and cleared again, then none at all.
    gsFRAME::SetPendingMode(gsMODE_PAUSE);
    gsFRAME::ClearPendingMode(gsMODE_PAUSE);
    gsFRAME::ApplyPendingMode();
    gsFRAME::Run();
    EXPECT_EQ(recorder->modeChanges, 0);
    EXPECT_EQ(gChangeModeEvents, 0);

    gsFRAME::SetCurrentMode(gsMODE_MENU);
    gsFRAME::SetPendingMode(gsMODE_MENU | gsMODE_PAUSE);
    gsFRAME::Run();
    EXPECT_EQ(gsFRAME::GetMode(), uint32_t(gsMODE_MENU | gsMODE_PAUSE));
    ASSERT_EQ(recorder->modeChanges, 1);
    EXPECT_EQ(recorder->last.header.tag, 0x40);
    EXPECT_EQ(recorder->last.header.reserved, 0);
    EXPECT_EQ(recorder->last.header.size, 12);
    EXPECT_EQ(recorder->last.previousMode, uint32_t(gsMODE_MENU));
    EXPECT_EQ(recorder->last.newMode, uint32_t(gsMODE_MENU | gsMODE_PAUSE));
    EXPECT_EQ(gChangeModeEvents, 1);

    gsFRAME::Run();   // applied already: nothing more
    EXPECT_EQ(recorder->modeChanges, 1);
    EXPECT_EQ(gChangeModeEvents, 1);
    dsEVENT_MGR::Unsubscribe(event, OnChangeMode, 0);
}

}   // namespace
