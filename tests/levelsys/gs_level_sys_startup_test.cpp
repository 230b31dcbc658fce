/*
 * Brings the level services and the level control up and down against the real actor manager,
 * script system and global config, and checks what each step leaves behind. The fixture builds
 * what start-up relies on, with script includes served from memory. A test then calls
 * gsInitLevelServices before gsInitLevelControl and shuts them down in the reverse order. Config
 * values must be set before the services start, since the level's folders are read from them then.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/ds/ds_event.h"
#include "engine/level/fmv_system.h"
#include "engine/level/gs_level.h"
#include "engine/levelsys/gs_level_control_actor.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/obj/obj_scene.h"
#include "engine/proptext/obj_affix_alias.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/data_runtime.h"
#include "tests/support/memory_files.h"

namespace {

class LevelStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        // The first test finds this entry after start-up: the alias "xwood" must give "oak".
        m_files.files["affixes.ps"] = "aliases {\n  xwood { value = \"oak\" }\n}\n";
        sslGetSystem()->Init();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        iaMANAGER::Get().Init();
    }
    void TearDown() override
    {
        // The tests have already shut the control down by now, and the first one the services too,
        // so both calls must also cope with nothing left to end.
        gsShutdownLevelControl();
        gsShutdownLevelServices();
        iaMANAGER& manager = iaMANAGER::Get();
        // The manager is a singleton that outlives the fixture, so actors, queues and listeners
        // are emptied here or they would reach the next test.
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        manager.GetListenerMap().Clear();
        apConfigDestroyGlobal();
        psLoaderDestroy();
        objClearAffixAliases();
    }
    // The loader holds a pointer to this member, so it must live until TearDown has destroyed the
    // loader.
    tvxtest::MEMORY_FILES m_files;
};

// Start-up starts both objects at their priorities, makes a scene current
// and reads the level folders; shut-down hands both to the manager and
// destroys the scene; a second start-up makes them again.
TEST_F(LevelStartupTest, StartsTheLevelObjectsAndTheSceneAndUndoesItAll)
{
    apConfigSetString("Level", "pathDB", "data\\db");
    // An overlong folder is cut, not refused: of these 300 characters GetPathScn must return
    // exactly the first gsLEVEL_DATA_PATH_MAX.
    apConfigSetString("Level", "pathScn", std::string(300, 's').c_str());
    apConfigSetString("Level", "pathFMV", "/tmp/tvx_levelsys/movies");
    // The config is set once, outside the loop, so the second round also shows that its values
    // survive a shut-down.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(gsInitLevelServices());
        ASSERT_TRUE(gsInitLevelControl());
        gsLEVEL* level = gsGetLevel();
        gsLEVEL_CONTROL* control = gsGetLevelControl();
        ASSERT_NE(level, nullptr);
        ASSERT_NE(control, nullptr);
        EXPECT_NE(level->GetFlags() & iaFLAG_STARTED, 0u);
        EXPECT_NE(control->GetFlags() & iaFLAG_STARTED, 0u);
        EXPECT_EQ(level->GetUpdatePriority(), 10);
        EXPECT_EQ(control->GetUpdatePriority(), 106);
        gsLEVEL_CONTROL_ACTOR* actor = gsGetLevelControlScriptActor();
        ASSERT_NE(actor, nullptr);
        EXPECT_NE(actor->GetFlags() & iaFLAG_STARTED, 0u);
        // Compares addresses: the name must lead to the actor's own script object, not to an equal
        // one.
        EXPECT_EQ(sslGetSystem()->FindObject("sslLevelSys").Get(), actor->GetScriptObject().Get());
        EXPECT_NE(objGetScene(), nullptr);
        EXPECT_STREQ(level->GetPathDB(), "data\\db");
        ASSERT_NE(objFindAffixAlias("xwood"), nullptr);
        EXPECT_STREQ(objFindAffixAlias("xwood")->CStr(), "oak");
        EXPECT_EQ(std::string(level->GetPathScn()), std::string(gsLEVEL_DATA_PATH_MAX, 's'));
        // The movie system plays from the movie folder (the engine's
        // backslash, which the file layer maps).
        ASSERT_NE(fmv::SYSTEM_IMPL::Get(), nullptr);
        EXPECT_STREQ(fmv::SYSTEM_IMPL::Get()->GetMovieFileName("intro").CStr(), "/tmp/tvx_levelsys/movies\\intro.bik");

        const int32_t uiCaching = dsEVENT_MGR::RegisterVarByText("UI_CACHING", false);
        EXPECT_FALSE(dsEVENT_MGR::GetVar(uiCaching).AsBool());

        // The level object hears of pending level objects as a listener.
        apClearState(APP_LEVEL_END);
        iaMANAGER::Get().NotifyListeners(gsMSG_LEVEL_OBJECTS_PENDING, 0, nullptr);
        EXPECT_TRUE(apTestState(APP_LEVEL_END));
        // The app state is global; without this the flag would still be set after the round.
        apClearState(APP_LEVEL_END);

        gsShutdownLevelControl();
        gsShutdownLevelServices();
        EXPECT_EQ(gsGetLevel(), nullptr);
        EXPECT_EQ(gsGetLevelControl(), nullptr);
        EXPECT_EQ(gsGetLevelControlScriptActor(), nullptr);
        EXPECT_EQ(objGetScene(), nullptr);
        EXPECT_EQ(fmv::SYSTEM_IMPL::Get(), nullptr);
        // The getters are null right after shut-down, but the script object's name is checked only
        // once the manager has purged the actors handed to it.
        iaMANAGER::Get().Purge();
        iaMANAGER::Get().GetListenerMap().Clear();
        EXPECT_TRUE(sslGetSystem()->FindObject("sslLevelSys").IsNull());
    }
}

}   // namespace

// The level time that input reads (lvlTIMER) is the level timer's count
// while the level control's timer lives, and 0 once it is gone.
TEST_F(LevelStartupTest, TheLevelTimeReadsTheLevelTimer)
{
    ASSERT_TRUE(iaRegisterActorClasses());
    ASSERT_TRUE(gsInitLevelServices());
    ASSERT_TRUE(gsInitLevelControl());
    iaMANAGER::Get().Flush();
    gsFRAME_STATE::SetFrameTime(0.25f);
    iaMANAGER::Get().UpdateAll(nullptr);
    iaMANAGER::Get().UpdateAll(nullptr);
    // The time is read with the frame time back at 0, so the result can only be the accumulated
    // count: two updates of 0.25 give 0.5. The reset also keeps the global frame time from leaking
    // into later tests.
    gsFRAME_STATE::SetFrameTime(0.0f);
    EXPECT_NEAR(lvlTIMER::GetTime(), 0.5f, 1e-6f);
    gsShutdownLevelControl();
    EXPECT_EQ(lvlTIMER::GetTime(), 0.0f);
}
