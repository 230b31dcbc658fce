// Activation: leaving the game for another program minimises it and pauses
// its sounds (unless a loading screen, a menu or a paused cinematic holds
// them), coming back restores it; the turn-level rules around video changes.
#include "tests/app/shell_test_support.h"

#include "engine/app/gs_application.h"
#include "engine/app/gs_window_proc.h"
#include "engine/os/os_clock.h"

using namespace shelltest;

namespace {

// Deactivation as the window layer reports a switch to another program.
void LeaveForAnotherProgram(pltWINDOW* window) { pltPostMessage(window, WM_ACTIVATEAPP, 0, 0); }

// The message is only queued here, so the activation state stays as it was until a loop turn or
// DrainMessages handles it.
void ComeBack(pltWINDOW* window) { pltPostMessage(window, WM_ACTIVATEAPP, 1, 0); }

TEST_F(ShellTest, FocusLostMinimisesAndPausesTheSounds)
{
    TakeFirstTurn();
    LeaveForAnotherProgram(window);
    EXPECT_FALSE(app->LoopTurn());   // single player: no frame in the background

    EXPECT_FALSE(apTestState(APP_ACTIVE | APP_FOREGROUND | APP_LEFT_TO_OTHER_APP | APP_VIDEO_CHANGE));
    EXPECT_TRUE(pltIsMinimized(window));
    EXPECT_EQ(sounds.pauses, 1);
    EXPECT_EQ(soundDriver.pauses, 1);
}

TEST_F(ShellTest, SoundsKeepPlayingWhenMinimisedOverLoadingMenusAndPausedCinematics)
{
    TakeFirstTurn();
    struct CASE {
        const char* what;
        const char* variable;
        uint32_t mode;
        bool soundsPause;
    };
    // A row gives the condition in force when the game is left: a variable, a frame mode, or
    // neither. Pause alone and cinematic alone both let the sounds pause; the two modes together
    // hold them.
    const CASE cases[] = {
        {"plain level", nullptr, 0, true},
        {"loading screen", "LOADING_SCREEN", 0, false},
        {"menu variable", "IsMenu", 0, false},
        {"menu mode", nullptr, gsMODE_MENU, false},
        {"paused cinematic", nullptr, gsMODE_CINEMATIC | gsMODE_PAUSE, false},
        {"running cinematic", nullptr, gsMODE_CINEMATIC, true},
        {"paused game", nullptr, gsMODE_PAUSE, true},
    };
    for (const CASE& c : cases) {
        ResetShellState();
        if (c.variable)
            SetVar(c.variable, true);
        // A pending mode becomes current at the end of a frame; applying it here puts it in force
        // before the row's first turn.
        gsFRAME::SetPendingMode(c.mode);
        gsFRAME::ApplyPendingMode();
        apResetState(APP_FOREGROUND | APP_ACTIVE);
        const int pauses = sounds.pauses;
        const int resumes = sounds.resumes;
        const int driverPauses = soundDriver.pauses;
        const int driverResumes = soundDriver.resumes;

        LeaveForAnotherProgram(window);
        app->LoopTurn();
        // A row that expects no pause would also pass if the message had no effect, so the row
        // first proves that the game left the foreground.
        ASSERT_FALSE(apTestState(APP_FOREGROUND)) << c.what;
        EXPECT_EQ(sounds.pauses - pauses, c.soundsPause ? 1 : 0) << c.what;
        EXPECT_EQ(soundDriver.pauses - driverPauses, 1) << c.what;   // the output always pauses

        ComeBack(window);
        app->LoopTurn();
        ASSERT_TRUE(apTestState(APP_FOREGROUND)) << c.what;
        EXPECT_EQ(sounds.resumes - resumes, c.soundsPause ? 1 : 0) << c.what;
        EXPECT_EQ(soundDriver.resumes - driverResumes, 1) << c.what;
    }
}

TEST_F(ShellTest, ComingBackRestoresTellsSubscribersAndResetsTheCinematicsTimer)
{
    TakeFirstTurn();
    RECORDING_OBJECT listener;
    RECORDING_OBJECT terminating;
    // This listener is registered like the other one, but its flag must make the restore message
    // pass it over, hence the count of 0 below.
    terminating.SetFlags(iaFLAG_TERMINATING);
    iaMANAGER::Get().GetListenerMap().Add(gsMSG_RESTORED, &listener);
    iaMANAGER::Get().GetListenerMap().Add(gsMSG_RESTORED, &terminating);
    gsVAVOZU_SYS cinematics;
    // Both values are ones the restore must replace: 12.5 has to drop to 0, and the reference of 1
    // has to rise to at least the tick count read just before coming back.
    cinematics.timerReference = 1;
    cinematics.accumulatedTime = 12.5f;
    gsSetVavozuSys(&cinematics);

    LeaveForAnotherProgram(window);
    app->LoopTurn();
    ASSERT_TRUE(pltIsMinimized(window));
    EXPECT_EQ(listener.received, 0);

    const uint64_t before = osGetTicks();
    ComeBack(window);
    EXPECT_TRUE(app->LoopTurn());   // restored at the turn's start, so this turn runs a frame

    EXPECT_TRUE(apTestState(APP_FOREGROUND | APP_ACTIVE));
    EXPECT_FALSE(apTestState(APP_VIDEO_CHANGE | APP_LEFT_TO_OTHER_APP));
    EXPECT_FALSE(pltIsMinimized(window));
    EXPECT_EQ(listener.received, 1);
    EXPECT_EQ(listener.lastMessage, gsMSG_RESTORED);
    EXPECT_EQ(terminating.received, 0);
    EXPECT_EQ(sounds.resumes, 1);
    EXPECT_GE(cinematics.timerReference, before);
    EXPECT_EQ(cinematics.accumulatedTime, 0.0f);
}

TEST_F(ShellTest, FailedVideoApplyLeavesTheGameMinimisedAndTriesAgainNextTurn)
{
    TakeFirstTurn();
    LeaveForAnotherProgram(window);
    app->LoopTurn();
    gsVideoStop();   // no video driver: the apply fails

    ComeBack(window);
    EXPECT_FALSE(app->LoopTurn());
    // The failed turn leaves the game active but not in the foreground. No second activation
    // message follows, so the next turn has to retry from this state alone.
    EXPECT_TRUE(apTestState(APP_ACTIVE));
    EXPECT_FALSE(apTestState(APP_FOREGROUND | APP_VIDEO_CHANGE));

    ASSERT_TRUE(gsVideoStart());
    EXPECT_TRUE(app->LoopTurn());
    EXPECT_TRUE(apTestState(APP_FOREGROUND));
}

TEST_F(ShellTest, LeavingAndComingBackWithinOneTurnReappliesTheVideoSettings)
{
    TakeFirstTurn();
    // The size differs from the 800 by 600 expected at the end, so the last check fails if the
    // video settings are not applied again.
    pltMoveWindow(window, 0, 0, 320, 200);
    // Both messages wait for the same turn, so when it acts the game is already active again and
    // no sound pause is counted.
    LeaveForAnotherProgram(window);
    ComeBack(window);
    EXPECT_TRUE(app->LoopTurn());

    EXPECT_TRUE(apTestState(APP_FOREGROUND | APP_ACTIVE));
    EXPECT_FALSE(apTestState(APP_LEFT_TO_OTHER_APP | APP_VIDEO_CHANGE));
    EXPECT_FALSE(pltIsMinimized(window));
    EXPECT_EQ(sounds.pauses, 0);
    EXPECT_EQ(ClientSize(window), std::make_pair(800, 600));   // ApplyVideoMode ran
}

TEST_F(ShellTest, ActivationWaitsWhileAVideoResetOrTheDeveloperWindowIsBusy)
{
    TakeFirstTurn();
    for (int busy : {0, 1}) {
        // Pass 0 holds activation back with the developer window, pass 1 with the video reset.
        // Neither state has APP_ACTIVE, so without the hold the turn would minimise the window, as
        // the last step shows.
        apResetState(busy ? uint32_t(APP_FOREGROUND) : uint32_t(APP_FOREGROUND | APP_DEV_WINDOW));
        gsVideoSetResetBusy(busy);
        app->OnLoopTurn();
        EXPECT_TRUE(apTestState(APP_FOREGROUND)) << busy;
        EXPECT_FALSE(pltIsMinimized(window)) << busy;
    }
    gsVideoSetResetBusy(0);
    apResetState(APP_FOREGROUND);
    app->OnLoopTurn();
    EXPECT_TRUE(pltIsMinimized(window));
}

TEST_F(ShellTest, ActivationAcquiresTheInputDevices)
{
    const int acquires = input->acquires;
    pltPostMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
    // WM_ACTIVATE and WM_ACTIVATEAPP are both handled without a loop turn, and together they
    // account for the two acquisitions.
    ComeBack(window);
    DrainMessages();
    EXPECT_EQ(input->acquires - acquires, 2);
}

}   // namespace
