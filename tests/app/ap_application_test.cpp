// The application object's run: start-up, the loop, shut-down and the
// singletons, with a shut-down that leaves the process running.
#include "tests/app/shell_test_support.h"

#include "engine/anim/anm_params.h"
#include "engine/world/ws_phys_system.h"

using namespace shelltest;

namespace {

// Runs a test application through its start-up, loop and shut-down and checks the global state
// left behind at each stage. MakeApp() builds the application on the heap and installs it as the
// global one; Run() or ReleaseSingletons() later clears that pointer. The counters, the parameter
// pairs and the shell state are shared by the whole process, so they are reset before each test
// and the game run is taken down after it. CreateSingletons() has to come before Init() when a
// test takes the steps one by one.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartProcessServices();
        ResetShellState();
        TEST_APP::shutDowns = 0;
        TEST_APP::mainLoops = 0;
        anmClearParamPairs();
        // No configuration may be left over from an earlier test, since the tests take its
        // presence as proof of their own start-up.
        ASSERT_EQ(apConfigGetGlobal(), nullptr);
    }
    void TearDown() override { TearDownGameRun(); }

    TEST_APP* MakeApp(const char* commandLine)
    {
        // The parameters are stored in the fixture because the identity carries their address,
        // which must stay valid after this function returns.
        params = TestParams(commandLine);
        const wsAPP_IDENTITY identity{"Drovanet", &params, "5.48", 107705};
        TEST_APP* app = new TEST_APP(identity);
        apSetApplication(app);
        return app;
    }

    gsSTARTUP_PARAMS params{};
};

TEST_F(RunTest, StartUpOpensTheWindowAndLeavesTheShellReadyForTheLoop)
{
    TEST_APP* app = MakeApp("");
    app->CreateSingletons(app->GetCommandLine());
    ASSERT_TRUE(app->Init());

    EXPECT_NE(gsGetMainWindow(), nullptr);
    EXPECT_NE(apConfigGetGlobal(), nullptr);
    EXPECT_NE(gsGetStoreCallbacks(), nullptr);
    EXPECT_TRUE(apTestState(APP_FOREGROUND | APP_STARTING));
    // Checked before the event is fired, so that the quit state at the end can only come from
    // "ExitGame".
    EXPECT_FALSE(apTestState(APP_QUIT));
    // The configured windowed size, as the first-start quality check left it.
    int width = 0;
    int height = 0;
    ASSERT_TRUE(apConfigGetGlobal()->GetInt("Video.VIDEO_SizeX", width));
    ASSERT_TRUE(apConfigGetGlobal()->GetInt("Video.VIDEO_SizeY", height));
    // The client area is compared, without the window's frame, and against the configured values
    // rather than fixed numbers, because start-up may change them.
    const pltRECT client = pltGetClientRect(gsGetMainWindow());
    EXPECT_EQ(client.right - client.left, width);
    EXPECT_EQ(client.bottom - client.top, height);

    // Start-up subscribed "ExitGame" to the quit request.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("ExitGame"));
    EXPECT_TRUE(apTestState(APP_QUIT));
}

TEST_F(RunTest, RunStartsLoopsShutsDownAndReleasesTheApplication)
{
    // The counter and the sound driver must be in place before Run(), which goes through the whole
    // life of the application in one call.
    EVENT_COUNT startFirst("OnStartFirst");
    RECORDING_SOUND_DRIVER driver;
    snd::SetSystem(&driver);
    TEST_APP* app = MakeApp("-frames 3");

    testing::internal::CaptureStdout();
    app->Run(app->GetCommandLine());
    const std::string out = testing::internal::GetCapturedStdout();
    // The driver is a local object, so the sound system must not keep its address beyond this
    // test.
    snd::SetSystem(nullptr);

    // The application object is gone and its pointer cleared.
    EXPECT_EQ(apGetApplication(), nullptr);
    // Counts entries into the loop, not its turns; the text printed below reports four turns.
    EXPECT_EQ(TEST_APP::mainLoops, 1);
    EXPECT_EQ(TEST_APP::shutDowns, 1);
    EXPECT_EQ(driver.wavebanks, 1);
    // Three frames of the loop and the one from start-up make 4.
    EXPECT_EQ(gsFRAME::GetFrameCounter(), 4);   // start-up's frame-system Init counts frame 1
    EXPECT_EQ(startFirst.count, 1);
    // The video start names what draws (ctest runs the null device); no
    // script record "main" is there to start.
    EXPECT_EQ(out, "video: null device\nscript \"main\" did not start\nheadless run: 3 frames in 4 main-loop turns, "
                   "quitting\n");
    EXPECT_FALSE(apTestState(APP_STARTING));
    EXPECT_TRUE(apTestState(APP_QUIT | APP_HOTKEYS_OFF));
    // The shut-down released the configuration and the store callbacks.
    EXPECT_EQ(apConfigGetGlobal(), nullptr);
    EXPECT_EQ(gsGetStoreCallbacks(), nullptr);
}

TEST_F(RunTest, FailedStartUpQuitsAndShutsDownWithoutTheLoop)
{
    TEST_APP* app = MakeApp("");
    // Makes the creation of the window fail, so start-up stops partway.
    app->failWindow = true;
    app->Run(app->GetCommandLine());

    EXPECT_EQ(apGetApplication(), nullptr);
    EXPECT_EQ(TEST_APP::mainLoops, 0);
    // The shut-down still runs exactly once, although the loop was never entered.
    EXPECT_EQ(TEST_APP::shutDowns, 1);
    EXPECT_TRUE(apTestState(APP_QUIT));
    EXPECT_FALSE(apTestState(APP_STARTING));
    // The failure comes before the frame system's Init, which would have counted frame 1.
    EXPECT_EQ(gsFRAME::GetFrameCounter(), 0);
}

TEST_F(RunTest, SingletonsAreCreatedAndThoseOfTheReleaseListDeleted)
{
    TEST_APP* app = MakeApp("");
    app->CreateSingletons(app->GetCommandLine());

    EXPECT_TRUE(apTestState(APP_HOTKEYS_OFF));
    // An assertion that stops the test, because the next lines read the pairs by index. The pairs
    // were cleared in SetUp, so both come from CreateSingletons().
    ASSERT_EQ(anmGetParamPairCount(), 2);
    EXPECT_EQ(anmGetParamPair(0).first, 128);
    EXPECT_EQ(anmGetParamPair(0).second, 0);
    EXPECT_EQ(anmGetParamPair(1).first, 4);
    EXPECT_EQ(anmGetParamPair(1).second, 0);
    // The cast also checks the concrete type: the physics system must be the game's own class and
    // not just any non-null one.
    EXPECT_NE(dynamic_cast<wsPHYS_SYSTEM*>(physGetSystem()), nullptr);
    for (bool made : {locGetLocalization() != nullptr, gsGetLevel() != nullptr, gsrGetRenderer() != nullptr,
                      gsiGetInputSystem() != nullptr, apGetOptionsWindow() != nullptr, gsGetLevelControl() != nullptr,
                      gsGetPreloadMng() != nullptr})
        EXPECT_TRUE(made);
    // The sound front end is start-up row 66's.
    EXPECT_EQ(gsGetSoundMgr(), nullptr);

    // The application itself is on the release list, so the app pointer must not be used after
    // this call.
    app->ReleaseSingletons();
    EXPECT_EQ(apGetApplication(), nullptr);
    EXPECT_EQ(physGetSystem(), nullptr);
    EXPECT_EQ(gsrGetRenderer(), nullptr);
    EXPECT_EQ(apGetOptionsWindow(), nullptr);
    EXPECT_EQ(locGetLocalization(), nullptr);
    EXPECT_EQ(gsGetSoundMgr(), nullptr);
    // Left to the process's end, as the shut-down sequence releases them.
    EXPECT_NE(gsiGetInputSystem(), nullptr);
    EXPECT_NE(gsGetLevel(), nullptr);
}

TEST(wsApplication, IdentityAndConfigurationNames)
{
    StartProcessServices();
    // The two spaces are deliberate: the command line must come back character for character,
    // without being split or trimmed.
    const gsSTARTUP_PARAMS params = TestParams("-x  y");
    const wsAPP_IDENTITY identity{"Drovanet", &params, "5.48", 107705};
    // A local object will do here, since it is never installed as the global application.
    wsAPPLICATION app(identity);
    EXPECT_STREQ(app.GetGameConfigName(), "game.cfg");
    EXPECT_STREQ(app.GetUserConfigName(), "user.cfg");
    EXPECT_STREQ(app.GetVersionText(), "5.48");
    EXPECT_STREQ(app.GetAppName(), "Drovanet");
    EXPECT_EQ(app.GetBuildNumber(), 107705);
    EXPECT_STREQ(app.GetCommandLine().CStr(), "-x  y");
    EXPECT_STREQ(app.GetStartupParams().className, "DROVANET_WIN_CLASS");
    EXPECT_EQ(app.GetStartupParams().iconId, 102);

    // Missing texts read as empty; so does a missing parameter block.
    const wsAPP_IDENTITY bare{nullptr, nullptr, nullptr, 0};
    wsAPPLICATION empty(bare);
    EXPECT_STREQ(empty.GetAppName(), "");
    EXPECT_STREQ(empty.GetVersionText(), "");
    EXPECT_TRUE(empty.GetCommandLine().IsEmpty());
    // Without a parameter block the icon id reads -1, so it cannot be confused with a real id such
    // as the 102 above.
    EXPECT_EQ(empty.GetStartupParams().iconId, -1);
}

// The base class returns null for its names, where wsAPPLICATION returns an empty text for a
// missing one, so callers that hold the base type must allow for null. Its CreateMainWindow()
// reports success without a derived class doing anything.
TEST(apApplication, BaseAnswersNothing)
{
    apAPPLICATION app{dsSTRING()};
    EXPECT_EQ(app.GetGameConfigName(), nullptr);
    EXPECT_EQ(app.GetAppName(), nullptr);
    EXPECT_EQ(app.GetBuildNumber(), 0);
    EXPECT_FALSE(app.OnFirstTurn());
    EXPECT_FALSE(app.ShowAlreadyRunning());
    EXPECT_TRUE(app.CreateMainWindow());
}

}   // namespace
