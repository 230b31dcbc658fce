// The video settings handler: which option events reach the driver at once,
// which wait for the next frame's preparation, and which are ignored.
#include <gtest/gtest.h>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video.h"
#include "engine/render/gs_video_settings.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"
#include "tests/render/gsr_test_support.h"

namespace {

// The handler the video start makes (the event manager there first), for
// the active user 0.
class VideoSettingsHandlerTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        // The event manager is shared by the process, so one that already exists is used and left
        // alone; m_ownEvents makes TearDown destroy only one made here.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        StartVideo("/tmp/tvx_video_settings", 1280, 720);
        m_handler = gsVideoGetSettingsHandler();
        ASSERT_NE(m_handler, nullptr);
        ASSERT_EQ(m_handler->GetActiveUser(), 0);
    }
    void TearDown() override
    {
        // The video stops first, so the handler is gone before the manager that brings it events.
        StopVideo();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // Fires the event a changed configuration variable sends, without changing the variable
    // itself. ProcessEvents delivers it before the return, so callers can check the result at
    // once.
    static void FireCfgVar(const char* section, int user, const char* fullName)
    {
        dsVECTOR_PARAM_LIST params;
        params.SetString(dsSTRID("section"), dsSTRING(section));
        params.AddInt(dsSTRID("userID"), user);
        params.SetString(dsSTRID("fullName"), dsSTRING(fullName));
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged"), &params);
        dsEVENT_MGR::ProcessEvents();
    }

    float DriverGamma() const { return m_driver->GetColourCorrection().gamma; }

    gsVideoSettingsHandler* m_handler = nullptr;
    bool m_ownEvents = false;
};

TEST_F(VideoSettingsHandlerTest, ConfigVariableChangesByUserAndName)
{
    struct CASE {
        const char* section;
        int user;
        const char* name;
        bool immediate;   // the gamma reaches the driver now
        bool pending;     // videoOptionsChanged set
    };
    // The active user is 0. Events for user 0 or -1 count, those for users 2 and 3 do not, and
    // neither does another section. Brightness and gamma take effect at once, while texture
    // quality waits.
    const CASE cases[] = {
        {"Audio", 0, "Audio.Volume", false, false},      {"Video", -1, "Video.VIDEO_Brightness", true, false},
        {"Video", 0, "Video.VIDEO_Gamma", true, false},  {"Video", 0, "Video.VIDEO_TextureQuality", false, true},
        {"Video", 3, "Video.VIDEO_Gamma", false, false}, {"Video", 2, "Video.VIDEO_TextureQuality", false, false},
    };
    // Each case stores a gamma not used before, from about 1.2 in the first to 1.7 in the last, so
    // a value that reaches the driver can be told from an older one.
    float gamma = 1.1f;
    for (const CASE& c : cases) {
        gamma += 0.1f;
        apConfigGetGlobal()->SetFloat("Video.VIDEO_Gamma", gamma, false);
        // Storing a gamma does not move the driver; only the event does. In the fourth case about
        // 1.5 is stored while the driver stays at the third case's 1.4.
        const float before = DriverGamma();
        // Cleared for each case, or the mark left by the fourth would show in the two ignored
        // cases after it.
        m_renderer->videoOptionsChanged = 0;
        FireCfgVar(c.section, c.user, c.name);
        if (c.immediate)
            EXPECT_FLOAT_EQ(DriverGamma(), gamma) << c.name << " " << c.user;
        else
            EXPECT_FLOAT_EQ(DriverGamma(), before) << c.name << " " << c.user;
        EXPECT_EQ(m_renderer->videoOptionsChanged.load() != 0, c.pending) << c.name << " " << c.user;
    }
}

TEST_F(VideoSettingsHandlerTest, APendingChangeIsAppliedThroughTheModeAtTheNextPreparation)
{
    FireCfgVar("Video", 0, "Video.VIDEO_TextureQuality");
    ASSERT_EQ(m_renderer->videoOptionsChanged.load(), 1);
    // Starting the video may already have applied a mode, so the checks count from here and not
    // from zero.
    const int applied = m_app.applied;
    // Set to zero so that the 2 found afterwards must come from applying the change.
    m_renderer->warmupFrames = 0;
    m_renderer->ApplyPendingVideoChanges();
    EXPECT_EQ(m_renderer->videoOptionsChanged.load(), 0);
    EXPECT_EQ(m_app.applied, applied + 1);
    EXPECT_EQ(m_renderer->warmupFrames.load(), 2);
    // Nothing pending: nothing applied.
    m_renderer->ApplyPendingVideoChanges();
    EXPECT_EQ(m_app.applied, applied + 1);
}

TEST_F(VideoSettingsHandlerTest, UserEventsOfTheActiveUserAndPrimaryChanges)
{
    apConfigGetGlobal()->SetFloat("Video.VIDEO_Gamma", 1.6f, false);
    dsVECTOR_PARAM_LIST other;
    other.AddInt(dsSTRID("userID"), 1);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserConfigChanged"), &other);
    dsEVENT_MGR::ProcessEvents();
    // User 1 is not the active one, so the stored 1.6 stays out of the driver until user 0's event
    // below.
    EXPECT_FALSE(DriverGamma() == 1.6f);
    dsVECTOR_PARAM_LIST active;
    active.AddInt(dsSTRID("userID"), 0);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserConfigChanged"), &active);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_FLOAT_EQ(DriverGamma(), 1.6f);

    // Cleared because the events above may have left it set; the 1 below must come from the
    // primary user's change, which carries no parameters.
    m_renderer->videoOptionsChanged = 0;
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserPrimaryChanged"));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(m_renderer->videoOptionsChanged.load(), 1);

    // Once the handler is gone the events reach nothing.
    gsVideoStop();
    EXPECT_EQ(gsVideoGetSettingsHandler(), nullptr);
    // The renderer outlives the stopped video here, so its flag can still show whether an event
    // got through.
    m_renderer->videoOptionsChanged = 0;
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserPrimaryChanged"));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(m_renderer->videoOptionsChanged.load(), 0);
}

}   // namespace
