// The frame with the scene renderer over the null device: with two workers
// "render_frame" draws the renderer's views on worker 1, holding the video
// lock for the whole frame, while the main thread updates the actors; with
// "DisableMultithreading" every step runs on the main thread; a shadow
// light's records go from the frame's preparation to the render job through
// the shadow maps' snapshot. The program also runs under ThreadSanitizer
// (label tsan).
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/vid_driver.h"
#include "tests/app/shell_test_support.h"

namespace {

// What the renderer's steps saw: the thread and whether it held the video
// lock, for every step of the frame.
struct RENDER_LOG {
    std::mutex lock;
    std::vector<int> threads;
    int stepsWithoutLock = 0;
};
RENDER_LOG* gRenderLog = nullptr;

void RecordRenderStep(const char*, int32_t, const txmTEXTURE*)
{
    if (!gRenderLog)
        return;
    const bool held = vidDRIVER::HoldsVideoLock();
    std::lock_guard<std::mutex> guard(gRenderLog->lock);
    gRenderLog->threads.push_back(osGetThreadIndex());
    if (!held)
        ++gRenderLog->stepsWithoutLock;
}

class FrameRenderTest : public ::testing::Test {
protected:
    void Start(int workers, bool disableMultithreading)
    {
        shelltest::StartProcessServices();
        gsFRAME::ResetState();
        apResetState(APP_FOREGROUND | APP_LEVEL_RUNNING);
        apResetState2(0);
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigSetInt("Video", "VIDEO_SizeX", 1280);
        apConfigSetInt("Video", "VIDEO_SizeY", 720);
        apConfigSetInt("CONFIG", "DisableMultithreading", disableMultithreading ? 1 : 0);
        d3dInstallRenderDriverFactory();
        m_renderer = new gsrRENDERER;
        gsrSetRenderer(m_renderer);
        ASSERT_TRUE(gsVideoStart());
        ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
        ASSERT_TRUE(m_renderer->Init());
        gsAddCamera();
        ASSERT_TRUE(iaMANAGER::Get().Init());
        jbmMANAGER::Get().Shutdown();
        jbmMANAGER::Get().InitWithCount(workers, 0x20000);
        ASSERT_TRUE(gsFRAME::Init());
        ASSERT_NE(cdtDELAY_ACTOR::Create(nullptr), nullptr);
        gRenderLog = &m_log;
        gsrSetStepTrace(RecordRenderStep);
    }

    void TearDown() override
    {
        gsrSetStepTrace(nullptr);
        gRenderLog = nullptr;
        cdtDELAY_ACTOR::Destroy();
        iaMANAGER::Get().RemoveAll();
        jbmMANAGER::Get().Shutdown();
        gsClearCameras();
        vidFRONT_HOOKS hooks = vidGetFrontHooks();
        hooks.drawFrame = nullptr;
        hooks.frameCallback = nullptr;
        hooks.endOfFrame = nullptr;
        vidSetFrontHooks(hooks);
        gsVideoStop();
        delete m_renderer;
        gsrSetRenderer(nullptr);
        apConfigDestroyGlobal();
        gsFRAME::ResetState();
        apResetState(0);
        apResetState2(0);
    }

    gsrRENDERER* m_renderer = nullptr;
    RENDER_LOG m_log;
};

TEST_F(FrameRenderTest, TwoWorkersRenderOnWorkerOneUnderTheVideoLock)
{
    Start(2, false);
    const uint32_t presented = vidGetDriver()->GetPresentedFrames();
    for (int i = 0; i < 4; ++i)
        gsFRAME::Run();
    ASSERT_FALSE(m_log.threads.empty());
    for (int thread : m_log.threads)
        EXPECT_EQ(thread, 1);
    EXPECT_EQ(m_log.stepsWithoutLock, 0);
    // The mode application's two warm-up frames are not presented.
    EXPECT_GT(vidGetDriver()->GetPresentedFrames(), presented);
    EXPECT_LE(vidGetDriver()->GetPresentedFrames(), presented + 2);
    EXPECT_EQ(vidGetDriver()->GetLockCount(), 0);
}

TEST_F(FrameRenderTest, AShadowLightReachesTheRenderJobThroughTheSnapshot)
{
    Start(2, false);
    vidDRIVER* driver = vidGetDriver();
    vidSETTINGS settings = driver->GetCurrentSettings();
    settings.shadowMapQuality = 2;
    driver->SetCurrentSettings(settings);
    {
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        driver->SetStateFlags(gsSM_CAP_SHADOW_MAPS);
        ASSERT_TRUE(m_renderer->GetShadowMaps()->CreateTargets(*driver));
    }
    ASSERT_TRUE(objLIGHT_MNG::Create());
    objLIGHT* sun = objLIGHT_MNG::Get()->CreateShadowLight();
    ASSERT_NE(sun, nullptr);
    sun->SetFlags(true, 0x1);
    sun->desc->type = objLIGHT_DIRECT;
    sun->desc->hasRange = 0;
    sun->desc->matrix.m[2][0] = 0.3f;
    sun->desc->matrix.m[2][1] = -0.9f;
    sun->desc->matrix.m[2][2] = 0.3f;
    // Each frame prepares the light's records and views on the main thread
    // and the render job on worker 1 reads the render side's copy.
    for (int i = 0; i < 4; ++i)
        gsFRAME::Run();
    const gsSHADOW_MAP_SYSTEM::SIDE& drawn = m_renderer->GetShadowMaps()->GetRenderSide();
    EXPECT_EQ(drawn.lightCount[0], 1);
    EXPECT_EQ(drawn.lights[0][0].kind, gsSM_KIND_DIRECTIONAL);
    EXPECT_TRUE(m_renderer->GetShadowMaps()->IsSoftFilter()) << "the render job applied the light";
    for (int thread : m_log.threads)
        EXPECT_EQ(thread, 1);
    sun->Release();
    objLIGHT_MNG::Destroy();
}

TEST_F(FrameRenderTest, DisabledMultithreadingRendersOnTheMainThread)
{
    Start(2, true);
    for (int i = 0; i < 3; ++i)
        gsFRAME::Run();
    ASSERT_FALSE(m_log.threads.empty());
    for (int thread : m_log.threads)
        EXPECT_EQ(thread, 0);
    EXPECT_EQ(m_log.stepsWithoutLock, 0);
}

}   // namespace
