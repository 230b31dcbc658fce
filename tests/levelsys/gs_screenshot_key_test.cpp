/*
 * Checks that a press of the debug screenshot command makes the level object request one shot and
 * raise one event. The fixture installs a renderer, a debug input context and an event subscriber,
 * all reached through globals. Each update writes the command's state word, sends the level an
 * update message and then processes events, so flags and names can be read straight afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_renderer.h"
#include "tests/support/data_runtime.h"

namespace {

// The subscriber is a plain function with no fixture to write to, so the names are collected here.
std::vector<std::string> gShotNames;

void OnScreenshotSaved(const dsEVENT* event)
{
    const dsDATA* name = event->FindParam(dsSTRID("name"));
    // An event without the parameter is still recorded, so it shows up as a mismatch instead of
    // vanishing.
    gShotNames.push_back(name ? name->AsString().CStr() : "(none)");
}

class ScreenshotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        gsrSetRenderer(&m_renderer);
        m_renderer.flags.store(0);
        m_debug = gsiCONTEXT::REF::Create();
        m_command = m_debug.Get()->AddCmd(dsSTRID("screenshot"));
        sslUserInputMng::SetDbgContext(m_debug);
        m_event = dsEVENT_MGR::RegisterEventByText("OnScreenshotSaved");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_event, OnScreenshotSaved, 0));
        gShotNames.clear();
    }
    void TearDown() override
    {
        dsEVENT_MGR::Unsubscribe(m_event, OnScreenshotSaved, 0);
        // The global reference is dropped as well as the fixture's own, so the context does not
        // carry over into the next test.
        sslUserInputMng::SetDbgContext(gsiCONTEXT::REF());
        m_debug = gsiCONTEXT::REF();
        gsrSetRenderer(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }
    // One update of the level object with the command's state word.
    void Update(uint32_t state)
    {
        m_command->state = state;
        iaSendMessage(&m_level, iaMSG_UPDATE, 0, nullptr);
        // Without this the subscriber might not have run yet when the test reads the names.
        dsEVENT_MGR::ProcessEvents();
    }

    gsLEVEL m_level;
    gsrRENDERER m_renderer;
    gsiCONTEXT::REF m_debug;
    gsiCOMMAND* m_command = nullptr;
    int32_t m_event = -1;
};

// Held down for several frames: one request, on the frame it went down.
TEST_F(ScreenshotKeyTest, HoldingTheKeyAsksOnce)
{
    Update(0);
    EXPECT_EQ(m_renderer.flags.load() & gsrFLAG_SCREENSHOT, 0u);
    Update(gsiCMD_ON | gsiCMD_JUST_ON);
    EXPECT_NE(m_renderer.flags.load() & gsrFLAG_SCREENSHOT, 0u);
    // Cleared by hand so that a second request during the hold would show.
    m_renderer.flags.store(0);
    Update(gsiCMD_ON | gsiCMD_WAS_ON);
    Update(gsiCMD_ON | gsiCMD_WAS_ON);
    EXPECT_EQ(m_renderer.flags.load() & gsrFLAG_SCREENSHOT, 0u);
    EXPECT_EQ(gShotNames, std::vector<std::string>{"..."});

    // Each new press fires again.
    Update(gsiCMD_JUST_OFF);
    Update(gsiCMD_ON | gsiCMD_JUST_ON);
    EXPECT_EQ(gShotNames, (std::vector<std::string>{"...", "..."}));
}

TEST_F(ScreenshotKeyTest, ExtraHiresShotsLeaveTheRenderersFlagAlone)
{
    apConfigSetInt("Video", "ExtraHiresShots", 1);
    bool extra = false;
    // Read back first, so that the checks below cannot pass or fail merely because the setting did
    // not take.
    ASSERT_TRUE(apConfigGetGlobal()->GetBool("Video", "ExtraHiresShots", extra));
    ASSERT_TRUE(extra);
    Update(gsiCMD_ON | gsiCMD_JUST_ON);
    // The renderer's flag stays down in this mode, but the saved event is still raised.
    EXPECT_EQ(m_renderer.flags.load() & gsrFLAG_SCREENSHOT, 0u);
    EXPECT_EQ(gShotNames, std::vector<std::string>{"..."});
}

// Without a debug context, or a context without the command, nothing happens.
TEST_F(ScreenshotKeyTest, NoContextNoCommandNoShot)
{
    sslUserInputMng::SetDbgContext(gsiCONTEXT::REF());
    // The fixture still holds its own reference, so writing the command's state is valid although
    // the context is no longer installed.
    Update(gsiCMD_ON | gsiCMD_JUST_ON);
    gsiCONTEXT::REF other = gsiCONTEXT::REF::Create();
    other.Get()->AddCmd(dsSTRID("fire"))->state = gsiCMD_JUST_ON;
    sslUserInputMng::SetDbgContext(other);
    Update(gsiCMD_ON | gsiCMD_JUST_ON);
    EXPECT_EQ(m_renderer.flags.load() & gsrFLAG_SCREENSHOT, 0u);
    EXPECT_TRUE(gShotNames.empty());
}

}   // namespace
