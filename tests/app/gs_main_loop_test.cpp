// The main loop: what a turn runs, in which states a frame runs, how the
// loop ends, and the window-less loop of the engine application.
#include "tests/app/shell_test_support.h"

#include "engine/app/gs_application.h"

using namespace shelltest;

namespace {

constexpr uint8_t kOpened = 1;

TEST_F(ShellTest, CloseEventEndsTheLoopAfterThatTurnWithTheStoreCallbacksRunOnceMore)
{
    TakeFirstTurn();
    EVENT_COUNT showed("sysUIShowed");
    pltPostMessage(window, WM_CLOSE, 0, 0);
    pltStorePostCallback(gsSTORE_CALLBACK_OVERLAY, &kOpened, 1);
    const int turnsBefore = app->loopTurns;
    const int framesBefore = gsFRAME::GetFrameCounter();

    app->MainLoop();

    EXPECT_TRUE(apTestState(APP_QUIT));
    EXPECT_EQ(app->loopTurns - turnsBefore, 1);
    EXPECT_EQ(gsFRAME::GetFrameCounter(), framesBefore);   // no frame on the quitting turn
    EXPECT_EQ(showed.count, 1);                            // the callbacks still ran
}

TEST_F(ShellTest, FirstActiveTurnStartsMainAndFiresOnStartFirstOnceWithoutAFrame)
{
    EVENT_COUNT startFirst("OnStartFirst");
    apSetState(APP_STARTING);
    EXPECT_TRUE(app->LoopTurn());   // still starting: a frame, no first turn
    EXPECT_EQ(startFirst.count, 0);

    apClearState(APP_STARTING);
    const int frames = gsFRAME::GetFrameCounter();
    EXPECT_FALSE(app->LoopTurn());
    EXPECT_EQ(gsFRAME::GetFrameCounter(), frames);
    EXPECT_TRUE(app->HasTakenFirstTurn());
    EXPECT_EQ(startFirst.count, 1);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(app->LoopTurn());
    EXPECT_EQ(gsFRAME::GetFrameCounter(), frames + 3);
    EXPECT_TRUE(app->HasTakenFirstTurn());
    EXPECT_EQ(startFirst.count, 1);
}

TEST_F(ShellTest, FirstTurnWaitsForForegroundAndActiveWithoutQuitOrStartUp)
{
    // APP_VIDEO_CHANGE keeps the activation handling out of these turns.
    const uint32_t notYet[] = {APP_VIDEO_CHANGE, APP_FOREGROUND | APP_VIDEO_CHANGE, APP_ACTIVE | APP_VIDEO_CHANGE,
                               APP_FOREGROUND | APP_ACTIVE | APP_VIDEO_CHANGE | APP_STARTING,
                               APP_FOREGROUND | APP_ACTIVE | APP_QUIT};
    for (uint32_t state : notYet) {
        apResetState(state);
        app->LoopTurn();
        EXPECT_FALSE(app->HasTakenFirstTurn()) << std::hex << state;
    }
    apResetState(APP_FOREGROUND | APP_ACTIVE | APP_VIDEO_CHANGE);
    EXPECT_FALSE(app->LoopTurn());
    EXPECT_TRUE(app->HasTakenFirstTurn());
}

TEST_F(ShellTest, NoFrameRunsWhileAVideoChangeIsUnderWay)
{
    TakeFirstTurn();
    SetVar("IsCoop", true);
    gsSetCurrentLevelPath("menu_main");
    const uint32_t others[] = {APP_FOREGROUND | APP_ACTIVE, APP_FOREGROUND, APP_ACTIVE, 0,
                               APP_FOREGROUND | APP_ACTIVE | APP_LEFT_TO_OTHER_APP};
    for (uint32_t state : others) {
        apResetState(state | APP_VIDEO_CHANGE);
        const int frames = gsFRAME::GetFrameCounter();
        EXPECT_FALSE(app->LoopTurn()) << std::hex << state;
        EXPECT_EQ(gsFRAME::GetFrameCounter(), frames);
    }
}

TEST_F(ShellTest, MinimisedSinglePlayerRunsNoFrameWhileCoopMultiplayerAndMenuLevelsDo)
{
    TakeFirstTurn();
    struct CASE {
        const char* what;
        const char* variable;   // set true, or null
        const char* levelPath;
        bool frameRuns;
    };
    const CASE cases[] = {
        {"single-player level", nullptr, "level_03", false},    {"co-operative game", "IsCoop", "level_03", true},
        {"multiplayer game", "IsMP", "level_03", true},         {"menu level", nullptr, "main_menu", true},
        {"menu is case-sensitive", nullptr, "MainMenu", false}, {"no level yet", nullptr, "", false},
    };
    for (const CASE& c : cases) {
        ResetShellState();
        if (c.variable)
            SetVar(c.variable, true);
        gsSetCurrentLevelPath(c.levelPath);
        apResetState(0);   // minimised, user in another program
        const int frames = gsFRAME::GetFrameCounter();
        const int turns = app->loopTurns;
        EXPECT_EQ(app->LoopTurn(), c.frameRuns) << c.what;
        EXPECT_EQ(gsFRAME::GetFrameCounter() - frames, c.frameRuns ? 1 : 0) << c.what;
        EXPECT_EQ(app->loopTurns - turns, 1) << c.what;   // the turn itself still ran
    }
}

TEST_F(ShellTest, MinimisedTurnsStillDrainMessagesAndDeliverStoreCallbacks)
{
    TakeFirstTurn();
    apResetState(0);
    EVENT_COUNT hidden("sysUIHidden");
    const uint8_t closed = 0;
    pltStorePostCallback(gsSTORE_CALLBACK_OVERLAY, &closed, 1);
    pltPostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(app->LoopTurn());
    EXPECT_EQ(hidden.count, 1);
    EXPECT_TRUE(apTestState(APP_QUIT));
}

TEST_F(ShellTest, EachFrameAcquiresTheInputDevices)
{
    TakeFirstTurn();
    const int acquires = input->acquires;
    ASSERT_TRUE(app->LoopTurn());
    ASSERT_TRUE(app->LoopTurn());
    // Twice a turn: at the end of the frame and after it.
    EXPECT_EQ(input->acquires - acquires, 4);
}

TEST_F(ShellTest, FramesDispatchTheMainThreadsEventsAndApplyThePendingMode)
{
    TakeFirstTurn();
    EVENT_COUNT queued("shellTestQueued");
    ASSERT_TRUE(dsEVENT_MGR::HoldDispatch());
    dsEVENT_MGR::FireEvent(queued.index);
    ASSERT_TRUE(dsEVENT_MGR::ResumeDispatch());
    gsFRAME::SetPendingMode(gsMODE_MENU);
    EXPECT_EQ(queued.count, 0);
    EXPECT_EQ(gsFRAME::TestMode(gsMODE_MENU), 0u);

    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(queued.count, 1);
    EXPECT_EQ(gsFRAME::TestMode(gsMODE_MENU), uint32_t(gsMODE_MENU));
}

TEST_F(ShellTest, HeadlessLoopEndsAfterItsFrameLimitAndSaysSo)
{
    // The fixture's command line says "-frames 50"; the tests run headless.
    ASSERT_TRUE(pltIsHeadless());
    ASSERT_EQ(app->GetFrameLimit(true), 50);
    testing::internal::CaptureStdout();
    app->MainLoop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(apTestState(APP_QUIT));
    EXPECT_EQ(gsFRAME::GetFrameCounter(), 50);
    EXPECT_EQ(app->loopTurns, 51);   // the first turn runs no frame
    // The fixture has no script system: "main" cannot start.
    EXPECT_EQ(out, "script \"main\" did not start\nheadless run: 50 frames in 51 main-loop turns, quitting\n");
}

TEST(gsParseFrameLimit, ReadsTheOptionOrFallsBack)
{
    StartProcessServices();
    struct CASE {
        const char* commandLine;
        int expected;
    };
    const CASE cases[] = {
        {"", 120},
        {"-frames 5", 5},
        {"-FRAMES   7 -window", 7},
        {"-level x -frames 1000000000", 1000000000},
        {"-frames", 120},
        {"-frames 0", 120},
        {"-frames -3", 120},
        {"-frames 12abc", 120},
        {"-frames 1000000001", 120},
        {"-frames 99999999999999999999", 120},
        {"x-frames 5", 120},
        {"-frames5", 120},
        {"x-frames 5 -frames 6", 6},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(gsParseFrameLimit(dsSTRING(c.commandLine), 120), c.expected) << '"' << c.commandLine << '"';
}

// Which limit a run gets from its command line: "-frames N" ends a run on a
// display as it ends a headless one; without it only the headless run has
// one (none for a frame profile, which ends once it has its frames).
TEST(gsApplicationFrameLimit, TheOptionLimitsBothRunsAndTheDefaultOnlyTheHeadlessOne)
{
    StartProcessServices();
    struct CASE {
        const char* commandLine;
        int headless;
        int window;
    };
    const CASE cases[] = {
        {"", gsHEADLESS_FRAMES_DEFAULT, 0},  {"-frames 300", 300, 300},
        {"-window -FRAMES 1", 1, 1},         {"-frames 0", gsHEADLESS_FRAMES_DEFAULT, 0},
        {"-frame-profile 3", 1000000000, 0}, {"-frame-profile 3 -frames 7", 7, 7},
    };
    for (const CASE& c : cases) {
        gsSTARTUP_PARAMS params{};
        params.commandLine = dsSTRING(c.commandLine);
        const gsAPPLICATION app(&params);
        EXPECT_EQ(app.GetFrameLimit(true), c.headless) << '"' << c.commandLine << '"';
        EXPECT_EQ(app.GetFrameLimit(false), c.window) << '"' << c.commandLine << '"';
    }
}

// The engine application's loop without a window: a turn taken by the first
// turn runs no frame, a video change holds frames back, and the loop ends
// when APP_QUIT is set.
class WINDOWLESS_APP final : public apAPPLICATION {
public:
    WINDOWLESS_APP() : apAPPLICATION(dsSTRING()) {}
    bool OnFirstTurn() override
    {
        ++calls;
        if (calls == 4)
            apSetState(APP_QUIT);
        return calls == 1;
    }
    int calls = 0;
};

TEST(apApplicationMainLoop, RunsFramesUntilQuitUnlessAVideoChangeHoldsThem)
{
    StartProcessServices();
    for (bool videoChange : {false, true}) {
        ResetShellState();
        if (videoChange)
            apSetState(APP_VIDEO_CHANGE);
        WINDOWLESS_APP app;
        app.MainLoop();
        EXPECT_EQ(app.calls, 4);
        EXPECT_EQ(gsFRAME::GetFrameCounter(), videoChange ? 0 : 2);
    }
    ResetShellState();
}

}   // namespace
