// The video layer's apply: the full-screen setting per mode, the user's
// settings made the driver's current ones, the window mode applied through
// the application, and the refusals; the developer options entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/ap_application.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/render/gsr_shadow_targets.h"
#include "engine/sound/snd_system.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_sdr_cache.h"
#include "engine/video/vid_settings.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/data_runtime.h"

namespace {

class COUNTING_APP final : public apAPPLICATION {
public:
    COUNTING_APP() : apAPPLICATION(dsSTRING()) {}
    void ApplyVideoMode() override { ++applied; }
    int applied = 0;
};

class VideoApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_video"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apSetApplication(&app);
        ASSERT_TRUE(gsVideoStart());
    }
    void TearDown() override
    {
        gsVideoStop();
        gsVideoSetResetBusy(0);
        gsVideoSetOptionsRunner(nullptr);
        apSetApplication(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }

    static int FullScreen()
    {
        int value = -1;
        apConfigGetGlobal()->GetInt("Video", "VIDEO_FullScr", value);
        return value;
    }

    COUNTING_APP app;
};

TEST_F(VideoApplyTest, ModesSetTheFullScreenKeyAndApplyTheWindowMode)
{
    struct STEP {
        int mode;
        int fullScreenAfter;
    };
    const STEP steps[] = {
        {gsVIDEO_APPLY_KEEP, 0},       {gsVIDEO_APPLY_TOGGLE, 1},
        {gsVIDEO_APPLY_KEEP, 1},       {gsVIDEO_APPLY_TOGGLE, 0},
        {gsVIDEO_APPLY_FULLSCREEN, 1}, {gsVIDEO_APPLY_FULLSCREEN, 1},
        {gsVIDEO_APPLY_WINDOWED, 0},   {7, 0},   // unknown modes keep the settings
    };
    int applied = 0;
    for (const STEP& step : steps) {
        EXPECT_TRUE(gsVideoSetMode(step.mode)) << step.mode;
        EXPECT_EQ(FullScreen(), step.fullScreenAfter) << step.mode;
        EXPECT_EQ(app.applied, ++applied) << step.mode;
    }
}

TEST_F(VideoApplyTest, ToggleTreatsAnyNonZeroValueAsFullScreen)
{
    apConfigSetInt("Video", "VIDEO_FullScr", 5);
    EXPECT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), 0);
}

TEST_F(VideoApplyTest, ShutDownReleasesTheShaderCache)
{
    vidSetShaderCache(new vid_sdrCACHE());
    gsVideoStop();
    EXPECT_EQ(vidGetShaderCache(), nullptr);
    EXPECT_EQ(vidGetDriver(), nullptr);
}

TEST_F(VideoApplyTest, RefusedWithoutADriverOrDuringAReset)
{
    // A busy application still stores its full-screen setting.
    gsVideoSetResetBusy(1);
    EXPECT_FALSE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), 1);
    gsVideoSetResetBusy(0);
    gsVideoStop();
    EXPECT_EQ(vidGetDriver(), nullptr);
    EXPECT_FALSE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), 1);
    EXPECT_EQ(app.applied, 0);
}

// Without a configuration the settings ask for 640x480, which the adapter
// has no mode for: the device cannot be made, the application fails and
// leaves busy clear, and the next one (with the configuration back) opens
// it.
TEST_F(VideoApplyTest, AFailedDeviceCreationLeavesBusyClearAndTheNextApplicationRetries)
{
    apConfigDestroyGlobal();
    EXPECT_FALSE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(gsVideoGetResetBusy(), 0);
    EXPECT_EQ(app.applied, 0);
    EXPECT_FALSE(vidGetDriver()->IsOpen());
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    EXPECT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    EXPECT_TRUE(vidGetDriver()->IsOpen());
    EXPECT_EQ(app.applied, 1);
}

TEST_F(VideoApplyTest, TheUsersSettingsBecomeTheDriversCurrentOnes)
{
    apCONFIG& config = *apConfigGetGlobal();
    config.SetInt("Video.VIDEO_SizeX", 1280, false);
    config.SetInt("Video.VIDEO_SizeY", 720, false);
    config.SetFloat("Video.VIDEO_Gamma", 1.75f, false);
    config.SetFloat("Video.VIDEO_Saturation", 0.5f, false);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));

    const vidDRIVER& driver = *vidGetDriver();
    ASSERT_NE(driver.GetCurrentModeInfo(), nullptr);
    EXPECT_EQ(driver.GetCurrentModeInfo()->width, 1280);
    EXPECT_EQ(driver.GetCurrentModeInfo()->height, 720);
    EXPECT_EQ(driver.GetCurrentSettings().modeIndex, driver.GetCurrentMode());
    EXPECT_FLOAT_EQ(driver.GetCurrentSettings().gamma, 1.75f);
    EXPECT_FLOAT_EQ(driver.GetColourCorrection().gamma, 1.75f);
    EXPECT_FLOAT_EQ(driver.GetColourCorrection().saturation, 0.5f);
    // From the driver's start-up settings: a new mode and a new gamma.
    EXPECT_EQ(gsVideoGetLastChanges() & (vidCHANGE_MODE | vidCHANGE_SHADERS | vidCHANGE_GAMMA),
              uint32_t(vidCHANGE_MODE | vidCHANGE_SHADERS | vidCHANGE_GAMMA));

    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    EXPECT_EQ(gsVideoGetLastChanges(), 0u);

    config.SetFloat("Video.VIDEO_Gamma", 1.25f, false);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    EXPECT_EQ(gsVideoGetLastChanges(), uint32_t(vidCHANGE_GAMMA));
    EXPECT_FLOAT_EQ(driver.GetColourCorrection().gamma, 1.25f);
}

// Every game camera takes the picture the mode renders at start and after
// a mode change mid-game (a 4:3 mode renders its 16:9 band between bars);
// a layout installed (split screen) goes over it.
TEST_F(VideoApplyTest, EveryGameCameraTakesTheModesViewportAndAspect)
{
    gsClearCameras();
    gsAddCamera();
    gsAddCamera();
    apCONFIG& config = *apConfigGetGlobal();
    struct CASE {
        int width, height, rendered;
    };
    for (const CASE& mode : {CASE{1280, 720, 720}, CASE{1024, 768, 580}}) {
        config.SetInt("Video.VIDEO_SizeX", mode.width, false);
        config.SetInt("Video.VIDEO_SizeY", mode.height, false);
        ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
        for (int i = 0; i < 2; ++i) {
            const m3dCAMERA& camera = *gsGetCamera(i);
            EXPECT_NEAR(camera.GetAspect(), float(mode.rendered) / float(mode.width), 1e-6f) << mode.width;
            EXPECT_EQ(camera.GetViewport()[2], float(mode.width));
            EXPECT_EQ(camera.GetViewport()[3], float(mode.rendered));
        }
    }
    static int layouts = 0;
    gsVideoSetCameraLayout([] {
        ++layouts;
        gsGetCamera(1)->SetViewport(0.0f, 0.0f, 1024.0f, 290.0f);
    });
    gsVideoLayCameras();
    gsVideoSetCameraLayout(nullptr);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(gsGetCamera(0)->GetViewport()[3], 580.0f);
    EXPECT_EQ(gsGetCamera(1)->GetViewport()[3], 290.0f);
    gsClearCameras();
}

// The null system under the running driver, logging its calls.
d3d9NULL_SYSTEM* NullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

TEST_F(VideoApplyTest, AGammaOnlyChangeReachesTheDriverWithoutAReleaseOrAnyDeviceCall)
{
    apCONFIG& config = *apConfigGetGlobal();
    config.SetInt("Video.VIDEO_SizeX", 1280, false);
    config.SetInt("Video.VIDEO_SizeY", 720, false);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    ASSERT_TRUE(vidGetDriver()->IsOpen());
    config.SetFloat("Video.VIDEO_Gamma", 1.4f, false);
    ASSERT_NE(NullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    NullSystem()->ClearLog();
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    EXPECT_EQ(gsVideoGetLastChanges(), uint32_t(vidCHANGE_GAMMA));
    EXPECT_TRUE(vidGetDriver()->IsOpen());
    EXPECT_FLOAT_EQ(vidGetDriver()->GetColourCorrection().gamma, 1.4f);
    EXPECT_EQ(NullSystem()->CountCalls(d3d9OP_CreateDevice), 0u);
    EXPECT_EQ(NullSystem()->CountCalls(d3d9OP_Reset), 0u);
}

// An application while another runs answers its changes (a new gamma goes
// to the driver, a new mode's release is refused as busy) and returns false
// with no device call.
TEST_F(VideoApplyTest, AnApplicationDuringAnotherAnswersItsChangesAndTouchesNoDevice)
{
    apCONFIG& config = *apConfigGetGlobal();
    config.SetInt("Video.VIDEO_SizeX", 1280, false);
    config.SetInt("Video.VIDEO_SizeY", 720, false);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    config.SetFloat("Video.VIDEO_Gamma", 1.3f, false);
    config.SetInt("Video.VIDEO_SizeX", 1600, false);
    config.SetInt("Video.VIDEO_SizeY", 900, false);
    ASSERT_NE(NullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    NullSystem()->ClearLog();
    const int applied = app.applied;
    gsVideoSetResetBusy(1);
    EXPECT_FALSE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    EXPECT_TRUE(NullSystem()->Log().empty());
    EXPECT_TRUE(vidGetDriver()->IsOpen());
    EXPECT_FLOAT_EQ(vidGetDriver()->GetColourCorrection().gamma, 1.3f);
    EXPECT_EQ(app.applied, applied);
    gsVideoSetResetBusy(0);
}

TEST_F(VideoApplyTest, ModeOneTwiceReturnsToTheFirstSettingWritingItBothTimes)
{
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    const int first = FullScreen();
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), first ? 0 : 1);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), first);
}

TEST(VideoStart, AConfigurationWithoutATextureFolderFailsTheStart)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_video_start"));
    psLoaderCreate();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetString("TexPath", "Path", "");
    EXPECT_FALSE(gsVideoStart());
    EXPECT_EQ(vidGetDriver(), nullptr);
    apConfigSetString("TexPath", "Path", "textures");
    ASSERT_TRUE(gsVideoStart());
    ASSERT_NE(txmGetManager(), nullptr);
    EXPECT_STREQ(txmGetManager()->GetDataFolder().CStr(), "textures");
    EXPECT_EQ(txmGetManager()->GetCacheFolder(), txmTextureCacheFolder("textures"));
    gsVideoStop();
    apConfigDestroyGlobal();
    psLoaderDestroy();
}

// A sound driver that records whether its output is paused.
class PAUSE_LOG final : public snd::SYSTEM {
public:
    bool Mute(bool value) override
    {
        paused = value;
        ++calls;
        return true;
    }
    bool paused = false;
    int calls = 0;
};

int gRunnerAnswer = 1;
int gRunnerRuns = 0;
bool gPausedDuringRun = false;
PAUSE_LOG* gSound = nullptr;

int TestRunner()
{
    ++gRunnerRuns;
    gPausedDuringRun = gSound && gSound->paused;
    return gRunnerAnswer;
}

TEST_F(VideoApplyTest, TheOptionsEntryRunsTheWindowThenAppliesUnlessTheUserLeaves)
{
    PAUSE_LOG sound;
    gSound = &sound;
    snd::SetSystem(&sound);
    gRunnerRuns = 0;
    gsVideoSetOptionsRunner(&TestRunner);

    // Exit: 0, the sound stays paused (the game ends) and nothing applies.
    gRunnerAnswer = 0;
    EXPECT_EQ(gsVideoRunSettingsDialog(), 0);
    EXPECT_EQ(gRunnerRuns, 1);
    EXPECT_TRUE(gPausedDuringRun);
    EXPECT_TRUE(sound.paused);
    EXPECT_EQ(app.applied, 0);

    // Continue: the sound resumes and the settings apply (keep mode).
    gRunnerAnswer = 1;
    apConfigSetInt("Video", "VIDEO_FullScr", 1);
    EXPECT_EQ(gsVideoRunSettingsDialog(), 1);
    EXPECT_TRUE(gPausedDuringRun);
    EXPECT_FALSE(sound.paused);
    EXPECT_EQ(app.applied, 1);
    EXPECT_EQ(FullScreen(), 1);

    // Continue without a video driver: the apply fails, so does the entry.
    gsVideoStop();
    EXPECT_EQ(gsVideoRunSettingsDialog(), 0);
    EXPECT_EQ(gRunnerRuns, 3);
    EXPECT_EQ(app.applied, 1);

    // Without a window to show, the entry goes on as after Continue.
    ASSERT_TRUE(gsVideoStart());
    gsVideoSetOptionsRunner(nullptr);
    EXPECT_EQ(gsVideoRunSettingsDialog(), 1);
    EXPECT_EQ(gRunnerRuns, 3);
    EXPECT_EQ(app.applied, 2);

    snd::SetSystem(nullptr);
    gSound = nullptr;
}

// The video start made a texture manager; each opening creates the render
// targets at the screen's size.
TEST_F(VideoApplyTest, OpeningCreatesTheRenderTargetsAtTheScreensSize)
{
    ASSERT_NE(txmGetManager(), nullptr);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    const vidMODE_INFO* mode = vidGetDriver()->GetCurrentModeInfo();
    ASSERT_NE(mode, nullptr);
    txmTEXTURE* full = txmGetManager()->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET);
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full->GetName().CStr(), "__FULL_8888_00__");
    EXPECT_EQ(full->GetWidth(), mode->width);
    EXPECT_EQ(full->GetHeight(), mode->height);
    txmTEXTURE* half = txmGetManager()->FindRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetWidth(), mode->width / 2);
    // Materials may write and test depth in the opened mode.
    EXPECT_TRUE(vidGetDriver()->HasModeRequest(0, vidREQUEST2_DEPTH_WRITES));
    EXPECT_TRUE(vidGetDriver()->HasModeRequest(0, vidREQUEST2_DEPTH_TESTS));
    // The driver's manager makes device textures: the targets have theirs,
    // and have them again after a lost device was reset.
    EXPECT_NE(full->deviceTexture, nullptr);
    auto* device = dynamic_cast<d3d9NULL_DEVICE*>(d3dGetDeviceDriver()->GetDevice());
    ASSERT_NE(device, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    device->InjectLoss(1);
    vidGetDriver()->Present(true);
    ASSERT_TRUE(gsVideoRecoverLostDevice());
    EXPECT_EQ(txmGetManager()->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET), full);
    EXPECT_NE(full->deviceTexture, nullptr);
}

// The closing before a lost device's reset gives back the renderer's own
// targets (the shadow maps' with a point light's cube map, the
// exposure's): the recovery makes them again, as an opening does, or the
// game would draw without shadows or exposure from the first lost device
// on.
TEST_F(VideoApplyTest, ARecoveredDeviceHasTheRenderersTargetsAgain)
{
    gsrRENDERER renderer;
    gsrSetRenderer(&renderer);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    gsSM_TARGETS& shadows = renderer.GetShadowMaps()->GetTargets();
    ASSERT_NE(shadows.depth[0], nullptr) << "made by the opening";
    ASSERT_NE(gsrGetHdr().GetLuminanceTarget(), nullptr) << "made by the opening";
    ASSERT_TRUE(gsSmCreateCubeTargets(*vidGetDriver(), shadows, 3));
    auto* device = dynamic_cast<d3d9NULL_DEVICE*>(d3dGetDeviceDriver()->GetDevice());
    ASSERT_NE(device, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    device->InjectLoss(1);
    vidGetDriver()->Present(true);
    ASSERT_TRUE(gsVideoRecoverLostDevice());
    for (int32_t c = 0; c < gsSM_SIZE_CLASSES; ++c)
        EXPECT_NE(shadows.depth[c], nullptr) << "size class " << c;
    EXPECT_NE(shadows.random, nullptr);
    EXPECT_NE(gsrGetHdr().GetLuminanceTarget(), nullptr);
    // A point light's cube map went with the others and is made again on
    // its next use.
    EXPECT_EQ(shadows.cubeDepth[3], nullptr);
    EXPECT_TRUE(gsSmCreateCubeTargets(*vidGetDriver(), shadows, 3));
    EXPECT_NE(shadows.cubeDepth[3], nullptr);
    gsrSetRenderer(nullptr);
}

// A texture manager whose textures note the device's reset count when their
// device objects are released and restored.
std::vector<std::string> gResetSteps;

class RESET_TEXTURE final : public txmTEXTURE {
public:
    using txmTEXTURE::txmTEXTURE;
    void ReleaseDeviceObject() override { Note("release"); }
    bool RestoreDeviceObject() override
    {
        Note("restore");
        return true;
    }

private:
    void Note(const char* what)
    {
        const d3dDRIVER* driver = d3dGetDeviceDriver();
        const auto* device = driver ? dynamic_cast<const d3d9NULL_DEVICE*>(driver->GetDevice()) : nullptr;
        gResetSteps.push_back(std::string(what) + " " + GetName().CStr() + " after " +
                              std::to_string(device ? device->ResetCount() : 99) + " resets");
    }
};

class RESET_MANAGER final : public txmMANAGER {
protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override { return new RESET_TEXTURE(name, flags); }
};

TEST(VideoDeviceLoss, TargetsAreReleasedBeforeTheResetAndRestoredAfterIt)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_video_loss"));
    psLoaderCreate();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    RESET_MANAGER manager;
    txmSetManager(&manager);   // the video start keeps an installed manager
    ASSERT_TRUE(gsVideoStart());
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    d3dDRIVER* driver = d3dGetDeviceDriver();
    ASSERT_NE(driver, nullptr);
    auto* device = dynamic_cast<d3d9NULL_DEVICE*>(driver->GetDevice());
    ASSERT_NE(device, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    ASSERT_NE(device, nullptr);
    const uint32_t resetsBefore = device->ResetCount();
    txmTEXTURE* target = manager.FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET);
    ASSERT_NE(target, nullptr);

    // Nothing lost: nothing to recover.
    gResetSteps.clear();
    EXPECT_FALSE(gsVideoRecoverLostDevice());
    EXPECT_TRUE(gResetSteps.empty());

    // Lost for two polls (Present's and the first recovery's), then ready
    // for a reset.
    device->InjectLoss(2);
    driver->Present(true);
    EXPECT_FALSE(gsVideoRecoverLostDevice());
    ASSERT_TRUE(gsVideoRecoverLostDevice());
    EXPECT_EQ(device->ResetCount(), resetsBefore + 1);
    const std::string before = " after " + std::to_string(resetsBefore) + " resets";
    const std::string after = " after " + std::to_string(resetsBefore + 1) + " resets";
    EXPECT_NE(std::find(gResetSteps.begin(), gResetSteps.end(), "release __FULL_8888_00__" + before),
              gResetSteps.end());
    EXPECT_NE(std::find(gResetSteps.begin(), gResetSteps.end(), "restore __FULL_8888_00__" + after), gResetSteps.end());
    for (const std::string& step : gResetSteps) {
        const bool release = step.rfind("release", 0) == 0;
        EXPECT_NE(step.find(release ? before : after), std::string::npos) << step;
    }
    // The same texture objects, the table's entries free.
    EXPECT_EQ(manager.FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET), target);
    EXPECT_EQ(manager.GetRenderTargets().GetEntry(1).inUse, 0u);

    gsVideoStop();
    EXPECT_EQ(txmGetManager(), &manager);   // not the video's to delete
    txmSetManager(nullptr);
    apConfigDestroyGlobal();
    psLoaderDestroy();
}

}   // namespace
