/*
 * Checks that the level timer adds up frame times and goes back to zero when a level starts or
 * ends. The fixture creates the timer in the actor manager, and each simulated frame stores a
 * global frame time and then runs the manager's update pass, which the timer reads it in.
 */
#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/levelsys/gs_level_timer.h"
#include "tests/support/data_runtime.h"

namespace {

class LevelTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        iaMANAGER::Get().Init();
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(gsRegisterLevelTimer());
        m_timer = gsLevelTimerCreate();
        ASSERT_NE(m_timer, nullptr);
    }
    void TearDown() override
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        // The frame time is global, so it is zeroed for whichever test runs next.
        gsFRAME_STATE::SetFrameTime(0.0f);
    }
    void Frame(float seconds)
    {
        // Must be set before the update pass, or the timer would add the previous frame's time.
        gsFRAME_STATE::SetFrameTime(seconds);
        // The frame's update pass, as the game runs it.
        iaMANAGER::Get().UpdateAll(nullptr);
    }

    gsLEVEL_TIMER* m_timer = nullptr;   // the actor manager destroys it
};

}   // namespace

TEST_F(LevelTimerTest, TheTimerIsNamedStartedAndUpdatedEarly)
{
    EXPECT_STREQ(m_timer->GetName().CStr(), "lvl_timer");
    EXPECT_EQ(m_timer->GetUpdatePriority(), 10);
    EXPECT_TRUE(m_timer->GetFlags() & iaFLAG_STARTED);
    EXPECT_EQ(m_timer->GetTotal(), 0.0f);
}

TEST_F(LevelTimerTest, TheTotalIsTheSumOfFrameTimesSinceTheLevelStarted)
{
    Frame(0.5f);   // before the level: counted, then dropped at its start
    iaSendMessage(m_timer, iaMSG_LEVEL_STARTED, 0, nullptr);
    EXPECT_EQ(m_timer->GetTotal(), 0.0f);
    float sum = 0.0f;
    // These add up to 0.399; the 0.5 counted before the level started must not appear in the
    // total.
    for (float dt : {0.016f, 0.033f, 0.1f, 0.0f, 0.25f}) {
        Frame(dt);
        sum += dt;
    }
    EXPECT_NEAR(m_timer->GetTotal(), sum, 1e-6f);

    iaSendMessage(m_timer, iaMSG_LEVEL_ENDED, 0, nullptr);
    EXPECT_EQ(m_timer->GetTotal(), 0.0f);
    iaSendMessage(m_timer, iaMSG_LEVEL_AFTER_START, 0, nullptr);   // any other message leaves it at 0
    EXPECT_EQ(m_timer->GetTotal(), 0.0f);
    Frame(0.02f);
    EXPECT_NEAR(m_timer->GetTotal(), 0.02f, 1e-6f);
}
