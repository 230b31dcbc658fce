// The video layer's apply: the full-screen setting per mode, the window mode
// applied through the application, and the refusals.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/ap_application.h"
#include "ds/ds_event.h"
#include "ds/ds_startup.h"
#include "ps/ap_config.h"
#include "ps/ps_loader.h"
#include "render/gs_video.h"
#include "video/vid_driver.h"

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
        static const bool started = [] {
            char pattern[] = "/tmp/tvx_video_XXXXXX";
            const char* root = mkdtemp(pattern);
            const std::string base = root ? root : "/tmp/tvx_video_fallback";
            setenv("XDG_DOCUMENTS_DIR", base.c_str(), 1);
            setenv("XDG_CONFIG_HOME", base.c_str(), 1);
            dsDataRuntimeInit();
            dsEVENT_MGR::Create();
            return true;
        }();
        ASSERT_TRUE(started);
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apSetApplication(&app);
        ASSERT_TRUE(gsVideoInit());
    }
    void TearDown() override
    {
        gsVideoShutdown();
        gsVideoSetResetBusy(0);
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
        {gsVIDEO_APPLY_KEEP, 0},
        {gsVIDEO_APPLY_TOGGLE, 1},
        {gsVIDEO_APPLY_KEEP, 1},
        {gsVIDEO_APPLY_TOGGLE, 0},
        {gsVIDEO_APPLY_FULLSCREEN, 1},
        {gsVIDEO_APPLY_FULLSCREEN, 1},
        {gsVIDEO_APPLY_WINDOWED, 0},
        {7, 0},   // unknown modes keep the settings
    };
    int applied = 0;
    for (const STEP& step : steps) {
        EXPECT_TRUE(gsVideoApply(step.mode)) << step.mode;
        EXPECT_EQ(FullScreen(), step.fullScreenAfter) << step.mode;
        EXPECT_EQ(app.applied, ++applied) << step.mode;
    }
}

TEST_F(VideoApplyTest, ToggleTreatsAnyNonZeroValueAsFullScreen)
{
    apConfigSetInt("Video", "VIDEO_FullScr", 5);
    EXPECT_TRUE(gsVideoApply(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), 0);
}

TEST_F(VideoApplyTest, RefusedWithoutADriverOrDuringAReset)
{
    gsVideoSetResetBusy(1);
    EXPECT_FALSE(gsVideoApply(gsVIDEO_APPLY_TOGGLE));
    gsVideoSetResetBusy(0);
    gsVideoShutdown();
    EXPECT_EQ(vidGetDriver(), nullptr);
    EXPECT_FALSE(gsVideoApply(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(FullScreen(), 0);
    EXPECT_EQ(app.applied, 0);
}

TEST_F(VideoApplyTest, WithoutAConfigurationTheModeIsStillApplied)
{
    apConfigDestroyGlobal();
    EXPECT_TRUE(gsVideoApply(gsVIDEO_APPLY_TOGGLE));
    EXPECT_EQ(app.applied, 1);
}

} // namespace
