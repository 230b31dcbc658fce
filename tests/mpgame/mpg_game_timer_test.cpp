/*
 * Drives countdown timers by hand through the static UpdateAll, whose argument is the time that
 * passes, so no real clock is involved. Expiry reaches the test through Count, which raises a
 * counter local to that test. Running timers share one list across tests, so both tests check that
 * it is empty again.
 */
#include <gtest/gtest.h>

#include "engine/mpgame/mpg_game_timer.h"

namespace {

void Count(void* context) { ++*static_cast<int*>(context); }

TEST(GAME_TIMER, CountsDownWhileRunningAndCallsOnceOnExpiry)
{
    int calls = 0;
    GAME_TIMER timer;
    timer.SetCallback(&Count, &calls);
    timer.SetInterval(1.0f);
    GAME_TIMER::UpdateAll(5.0f);   // not started: nothing
    EXPECT_EQ(calls, 0);

    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    GAME_TIMER::UpdateAll(0.6f);
    EXPECT_EQ(calls, 0);
    EXPECT_NEAR(timer.GetRemaining(), 0.4f, 1e-5f);
    timer.SetPaused(true);
    GAME_TIMER::UpdateAll(0.6f);   // paused: keeps its time
    EXPECT_EQ(calls, 0);
    timer.SetPaused(false);
    // Only 0.4 was left after the first step, as the paused step took nothing, so 0.6 runs past
    // the end.
    GAME_TIMER::UpdateAll(0.6f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer.IsRunning());
    GAME_TIMER::UpdateAll(5.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GAME_TIMER::GetRunningCount(), 0);
}

TEST(GAME_TIMER, StartRestartsStopClearsPausedAndDestructionLeavesTheList)
{
    int calls = 0;
    GAME_TIMER timer;
    timer.SetCallback(&Count, &calls);
    timer.SetInterval(1.0f);
    timer.Start();
    GAME_TIMER::UpdateAll(0.9f);
    timer.Start();   // restarts the countdown, joins the list once
    EXPECT_EQ(GAME_TIMER::GetRunningCount(), 1);
    // Without the restart the two steps would add up to 1.8 and expire the interval of 1.0; with
    // it 0.1 remains.
    GAME_TIMER::UpdateAll(0.9f);
    EXPECT_EQ(calls, 0);
    timer.SetPaused(true);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.IsPaused());
    timer.SetPaused(true);
    timer.Stop();   // not running: clears paused only
    EXPECT_FALSE(timer.IsPaused());
    {
        GAME_TIMER other;
        other.SetInterval(1.0f);
        other.Start();
        EXPECT_EQ(GAME_TIMER::GetRunningCount(), 1);
    }
    // The inner timer was never stopped; its destructor took it off the list.
    EXPECT_EQ(GAME_TIMER::GetRunningCount(), 0);
    GAME_TIMER::UpdateAll(2.0f);
    EXPECT_EQ(calls, 0);
}

}   // namespace
