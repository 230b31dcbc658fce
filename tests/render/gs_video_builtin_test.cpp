// The video start's built-in textures: made once the device opens, the same
// objects filled again when a mode change opens it anew.
#include <gtest/gtest.h>

#include "engine/app/ap_application.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/support/data_runtime.h"

namespace {

// An application whose window step does nothing: a mode change calls on the installed application,
// and these tests look only at the textures.
class BUILTIN_APP final : public apAPPLICATION {
public:
    BUILTIN_APP() : apAPPLICATION(dsSTRING()) {}
    void ApplyVideoMode() override {}
};

class VideoBuiltInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_video_builtin"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apSetApplication(&m_app);
        // Installed before the video start, which keeps a manager it finds, so the test can ask
        // this one for its textures directly.
        txmSetManager(&m_manager);
        ASSERT_TRUE(gsVideoStart());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The video stops while the manager and the application are still
        // installed, and both globals are cleared before the fixture's members behind them are
        // destroyed.
        gsVideoStop();
        txmSetManager(nullptr);
        apSetApplication(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }

    BUILTIN_APP m_app;
    txmMANAGER m_manager;
};

TEST_F(VideoBuiltInTest, OpeningTheDeviceMakesThemAndAReopenRefillsTheSameObjects)
{
    // SetUp has started the video but set no mode, so no device is open and the texture does not
    // exist yet.
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_WHITE), nullptr);
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
    txmTEXTURE* white = m_manager.GetBuiltIn(txmBUILT_IN_WHITE);
    txmTEXTURE* fog = m_manager.GetBuiltIn(txmBUILT_IN_FOG_NOISE);
    ASSERT_NE(white, nullptr);
    ASSERT_NE(fog, nullptr);
    EXPECT_NE(m_manager.GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP), nullptr);
    EXPECT_NE(fog->flags & txmFLAG_LOADED, 0u);

    // Full screen on: the device opens again.
    ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_TOGGLE));
    // The same addresses mean that pointers taken before the change stay good.
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_WHITE), white);
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_FOG_NOISE), fog);
    // Filling the texture again must not add a reference.
    EXPECT_EQ(white->GetRefCount(), 1);
}

}   // namespace
