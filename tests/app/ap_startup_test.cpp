// The start-up sequence's steps in order, its check points and its video
// stop, the named variables it sets, the first turn on the demo data, and the
// shut-down sequence with its wait for background file tasks.
#include "tests/app/shell_test_support.h"

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/app/ap_shell_vars.h"
#include "engine/app/ap_startup.h"
#include "engine/app/gs_frame.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/fio/gts_task.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_thread.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/scripts/ssl_sys_actor.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/ui/ui_loading_thread.h"
#include "engine/ui/ui_manager.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"

using namespace shelltest;

namespace {

// What a test does just before one start-up step runs.
enum class INJECT { NONE, QUIT_BIT, CLOSE_WINDOW, NO_VIDEO_DRIVER, DEMO_DATA };

std::vector<int32_t> g_startupSteps;
std::vector<int32_t> g_shutdownSteps;
int32_t g_injectAt = 0;
INJECT g_inject = INJECT::NONE;

std::string DemoFolder() { return tvxtest::SourcePath("data/demo").string(); }

void RecordStartupStep(const apSTARTUP_STEP& step)
{
    g_startupSteps.push_back(step.number);
    if (step.number != g_injectAt)
        return;
    switch (g_inject) {
    case INJECT::NONE: break;
    case INJECT::QUIT_BIT: apSetState(APP_QUIT); break;
    case INJECT::CLOSE_WINDOW:
        // The window procedure sees it when the next keep-alive call pumps.
        pltPostMessage(gsGetMainWindow(), WM_CLOSE, 0, 0);
        break;
    case INJECT::NO_VIDEO_DRIVER: gsVideoStop(); break;
    case INJECT::DEMO_DATA: psLOADER::Get()->AddSearchDirectory(DemoFolder().c_str(), true); break;
    }
}

void RecordShutdownStep(const apSHUTDOWN_STEP& step) { g_shutdownSteps.push_back(step.number); }

std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> numbers;
    for (int32_t n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartProcessServices();
        ResetShellState();
        g_startupSteps.clear();
        g_shutdownSteps.clear();
        g_injectAt = 0;
        g_inject = INJECT::NONE;
        apSetExitCode(0);
        apSetStartupStepHook(RecordStartupStep);
        apSetShutdownStepHook(RecordShutdownStep);
        ASSERT_EQ(apConfigGetGlobal(), nullptr);
        params = TestParams("");
        const wsAPP_IDENTITY identity{"Drovanet", &params, "5.48", 107705};
        app = new TEST_APP(identity);
        apSetApplication(app);
        app->CreateSingletons(app->GetCommandLine());
    }
    void TearDown() override
    {
        apSetStartupStepHook(nullptr);
        apSetShutdownStepHook(nullptr);
        apSetExitCode(0);
        TearDownGameRun();   // deletes the application
        app = nullptr;
    }

    // Runs Init with `inject` just before step `at`.
    bool InitWith(INJECT inject, int32_t at)
    {
        g_inject = inject;
        g_injectAt = at;
        return app->Init();
    }

    static const dsDATA& Var(const char* name)
    {
        return dsEVENT_MGR::GetVar(dsEVENT_MGR::RegisterVarByText(name, false));
    }

    gsSTARTUP_PARAMS params{};
    TEST_APP* app = nullptr;
};

TEST_F(StartupTest, RunsEveryStepInOrderAndLeavesTheEngineReady)
{
    // Values a previous run might have left: start-up sets them anew.
    // ("IsDebugMode" registered as start-up registers it, with its change
    // event: the first registration of a name decides whether it has one.)
    ASSERT_TRUE(dsEVENT_MGR::SetVar(apRegisterDebugModeVar(), dsDATA(true)));
    SetVar("VavozuRenderMode", true);

    // No "initial.clsdb" is on the search paths here: the class database
    // fails to load and start-up goes on.
    ASSERT_TRUE(app->Init());
    EXPECT_EQ(g_startupSteps, Range(1, apSTARTUP_STEP_COUNT));
    EXPECT_EQ(apGetStartupStopStep(), 0);

    EXPECT_TRUE(apTestState(APP_STARTING | APP_FOREGROUND));
    EXPECT_FALSE(apTestState(APP_QUIT));
    EXPECT_NE(gsGetMainWindow(), nullptr);
    EXPECT_NE(sslGetSysActor(), nullptr);
    EXPECT_NE(cdtDELAY_ACTOR::Get(), nullptr);
    ASSERT_NE(propGetBrand(), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("phys"), nullptr);
    EXPECT_NE(gsGetStoreCallbacks(), nullptr);
    ASSERT_NE(vidGetDriver(), nullptr);
    EXPECT_EQ(vidGetDriver()->GetStartupCount(), 0);

    EXPECT_EQ(Var("IsDebugMode").GetType(), &dsGetBoolType());
    EXPECT_FALSE(Var("IsDebugMode").AsBool());
    EXPECT_EQ(Var("VavozuRenderMode").GetType(), &dsGetBoolType());
    EXPECT_FALSE(Var("VavozuRenderMode").AsBool());
    EXPECT_STREQ(Var("GameRegion").AsString().CStr(), "other");
}

// A quit request while loading ends start-up at the next check point: set
// directly, or posted as the window's close message (seen when the next
// keep-alive call pumps the window).
TEST_F(StartupTest, AQuitWhileLoadingEndsStartUpAtTheNextCheckPoint)
{
    struct CASE {
        INJECT inject;
        int32_t before;
        int32_t stopsAt;
    };
    const CASE cases[] = {
        {INJECT::QUIT_BIT, 54, 55},      {INJECT::QUIT_BIT, 56, 83},   {INJECT::CLOSE_WINDOW, 60, 83},
        {INJECT::CLOSE_WINDOW, 85, 107}, {INJECT::QUIT_BIT, 107, 107},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.before);
        g_startupSteps.clear();
        apResetState(0);
        EXPECT_FALSE(InitWith(c.inject, c.before));
        // A quit the user asked for is no failure: the exit code stays 0.
        EXPECT_EQ(apGetExitCode(), 0);
        EXPECT_EQ(apGetStartupStopStep(), c.stopsAt);
        EXPECT_EQ(g_startupSteps, Range(1, c.stopsAt));
        EXPECT_TRUE(apTestState(APP_QUIT));
        EXPECT_FALSE(apTestState(APP_STARTING));
        app->ShutDown();
        DestroyMainWindow();
    }
}

TEST_F(StartupTest, FailedStartUpAtTheVideoSettingsShutsDownEverythingItMade)
{
    // The developer options window (made at step 49) shows errors and
    // writes them to stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitWith(INJECT::NO_VIDEO_DRIVER, 52));
    const std::string err = testing::internal::GetCapturedStderr();
    // The failure says where start-up stopped, and the process will end
    // with exit code 1.
    EXPECT_EQ(apGetExitCode(), 1);
    EXPECT_NE(err.find("start-up stopped at step 53 (gsVideoSetMode)\n"), std::string::npos) << err;
    EXPECT_EQ(apGetStartupStopStep(), 53);
    EXPECT_EQ(g_startupSteps.back(), 53);
    EXPECT_TRUE(apTestState(APP_QUIT));
    EXPECT_FALSE(apTestState(APP_STARTING));
    ASSERT_NE(sslGetSysActor(), nullptr);

    app->ShutDown();
    EXPECT_EQ(g_shutdownSteps, Range(1, apSHUTDOWN_STEP_COUNT));
    EXPECT_EQ(sslGetSysActor(), nullptr);
    EXPECT_EQ(cdtDELAY_ACTOR::Get(), nullptr);
    EXPECT_EQ(gsiGetInputSystem(), nullptr);
    EXPECT_EQ(gsGetStoreCallbacks(), nullptr);
    EXPECT_EQ(apConfigGetGlobal(), nullptr);
}

TEST_F(StartupTest, TheFirstTurnStartsTheDemosMainScript)
{
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    ClearVar("DemoMainState");
    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());   // the first turn runs no frame
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->GetMainScriptId(), 0);
    EXPECT_EQ(out, "script \"main\" started, id 0\n");
    ASSERT_NE(sslGetSysActor(), nullptr);
    EXPECT_TRUE(sslGetSysActor()->IsRunning(0));
    // The script's "OnInit" ran.
    EXPECT_STREQ(Var("DemoMainState").AsString().CStr(), "running");

    // Later turns run frames and leave the script running.
    EXPECT_TRUE(app->LoopTurn());
    EXPECT_TRUE(sslGetSysActor()->IsRunning(0));

    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// Start-up makes the device layer over SDL and binds it to the main window;
// each frame then polls it, so a key pushed into SDL's queue reaches the
// keyboard's table in the next frame.
TEST_F(StartupTest, StartUpBindsTheInputDevicesAndEachFramePollsThem)
{
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    inpINPUT_PC* input = dynamic_cast<inpINPUT_PC*>(gsiGetInputDevices());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetWindow(), gsGetMainWindow());
    ASSERT_GE(input->GetDeviceCount(), 2);
    inpDEVICE* keyboard = input->GetDevice(0);
    EXPECT_TRUE(keyboard->GetKindId().EqualsText("keyboard"));
    EXPECT_TRUE(input->GetDevice(1)->GetKindId().EqualsText("mouse"));
    EXPECT_NE(inpFindPreset(dsSTRID("heavy_default")), nullptr);   // the demo's presets
    // The demo's device classes: "general" listens to the keyboard and the
    // pad (there, plugged in or not); the mouse binds nothing in it, since
    // "general" takes its keys before every user context and the mouse's
    // motion and buttons are the game's. The focus device comes from the
    // configuration.
    ASSERT_NE(gsiGetInputSystem(), nullptr);
    EXPECT_EQ(gsiGetInputSystem()->GetGeneralContext()->GetDeviceCount(), 2);
    EXPECT_TRUE(gsiGetInputSystem()->GetGeneralContext()->IsActive());
    EXPECT_TRUE(gsiGetInputSystem()->GetFocusDeviceKind().EqualsText("keyboard"));
    // The user input manager gave the primary user global input: five
    // contexts over the pad, the mouse and the keyboard, "game" inactive.
    for (const char* key :
         {"input_ctx_game", "input_ctx_ui", "input_ctx_cinematic", "input_ctx_debug", "input_ctx_fly_camera"}) {
        const gsiCONTEXT::REF context = sslUserInputMng::GetUserContext(0, dsSTRID(key));
        ASSERT_TRUE(context.Get()) << key;
        EXPECT_GE(context->GetDeviceCount(), 1) << key;
    }
    const gsiCONTEXT::REF game = sslUserInputMng::GetUserContext(0, dsSTRID("input_ctx_game"));
    EXPECT_FALSE(game->IsActive());
    ASSERT_EQ(game->GetDeviceCount(), 3);
    EXPECT_EQ(game->GetDevice(0).binding->device, keyboard);
    EXPECT_EQ(game->GetDevice(1).binding->device, input->GetDevice(1));
    EXPECT_TRUE(game->GetDevice(2).binding->device->GetKindId().EqualsText("gamepad_xenon"));

    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());   // the first turn runs no frame
    testing::internal::GetCapturedStdout();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(keyboard->GetValue(57), 1.0f);
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(keyboard->GetValue(57), 0.0f);
    EXPECT_EQ(keyboard->GetPrevValue(57), 1.0f);

    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// The demo's main script switches the debug context "common" on, where the
// keyboard's Print Screen key is the command "screenshot": pressing it in
// one frame makes the level object ask the renderer for a shot, which the
// end of the frame writes into the shot folder.
TEST_F(StartupTest, TheScreenshotKeyWritesAShotIntoTheShotFolder)
{
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    gsrRENDERER* renderer = gsrGetRenderer();
    ASSERT_NE(renderer, nullptr);
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tvx_screenshot_key";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    renderer->shotFolder = folder.string().c_str();
    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());   // the first turn starts "main", which switches "common" on
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(gsiGetInputSystem()->GetCommonContext()->IsActive());
    // The level "main" asks for does not load here (its scene is not on
    // the search paths); once the request is over, the frames render as a
    // running level's do.
    ASSERT_TRUE(app->LoopTurn());
    ASSERT_TRUE(app->LoopTurn());
    apSetState(APP_LEVEL_RUNNING | APP_FOREGROUND);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    const int32_t shotsBefore = renderer->shotCount.load();
    int turns = 0;
    while (turns < 3 && renderer->shotCount.load() == shotsBefore) {
        ASSERT_TRUE(app->LoopTurn());
        ++turns;
    }
    EXPECT_EQ(renderer->shotCount.load(), shotsBefore + 1);
    // The key is read in the first frame after its event, at the input
    // system's update; the level object, updated before the input system,
    // sees the command in the second, whose end writes the shot when the
    // frame renders on the main thread, or the third's when a worker renders
    // it beside the updates.
    EXPECT_LE(turns, 3);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".bmp") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 1);
    // Holding the key takes no second shot.
    ASSERT_TRUE(app->LoopTurn());
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(renderer->shotCount.load(), shotsBefore + 1);
    std::filesystem::remove_all(folder);
    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// A pad button reaches the command the demo's pad class binds to it: Start
// (key 0) is "pause" of the active context "general".
TEST_F(StartupTest, APadButtonTurnsOnTheCommandTheDemoBindsToIt)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    const int padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    ASSERT_GE(padIndex, 0);
    SDL_Joystick* pad = SDL_JoystickOpen(padIndex);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    const gsiCONTEXT::REF general = gsiGetInputSystem()->GetGeneralContext();
    ASSERT_TRUE(general->HasDeviceKind(dsSTRID("gamepad_xenon")));
    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_FALSE(general->IsCmdOn(dsSTRID("pause")));

    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1), 0);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_TRUE(general->IsCmdJustOn(dsSTRID("pause")));   // Start, key 0
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 0), 0);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_TRUE(general->IsCmdJustOff(dsSTRID("pause")));
    // A (key 8) is the game context's: "general" takes its keys before any
    // user context, so it binds none the game needs.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1), 0);
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_FALSE(general->IsCmdOn(dsSTRID("confirm")));
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0), 0);

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(padIndex);
    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// Start-up leaves the boot screen up, drawn by the loading thread, which
// owns the device until the screen is hidden: a lost device is not asked
// about nor reset from the frames meanwhile (that would close the device
// under the thread's draw), only in the first frame after the hide.
TEST_F(StartupTest, ALostDeviceIsResetOnlyOnceTheBootScreenIsHidden)
{
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    ui_new::UI_MANAGER* ui = ui_new::UI_GetManager();
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->IsLoadingScreenShown());
    ASSERT_TRUE(uiIsLoadingScreenActive());
    vidDRIVER* driver = vidGetDriver();
    ASSERT_NE(driver, nullptr);
    auto* device = dynamic_cast<d3d9NULL_DEVICE*>(d3dGetDeviceDriver()->GetDevice());
    ASSERT_NE(device, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    const uint32_t resetsBefore = device->ResetCount();
    {
        // The thread draws with the device: it is touched under its lock.
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        device->InjectLoss(1);
    }
    // Two presents of the thread: the loss has been seen and the device
    // waits for its reset.
    const uint32_t presents = ui_new::UI_GetLoadingPresents();
    while (ui_new::UI_GetLoadingPresents() < presents + 2)
        osSleep(1);

    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());   // the first turn runs no frame
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_FALSE(gsVideoRecoverLostDevice());
    EXPECT_EQ(device->ResetCount(), resetsBefore);

    ui->SwitchLoadingScreen(false);
    ASSERT_FALSE(uiIsLoadingScreenActive());
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(device->ResetCount(), resetsBefore + 1);
    EXPECT_FALSE(driver->IsDeviceNotReset());
    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// Freeze mode suspends the video driver, whose suspend count the loading
// thread lifts around each of its draws under the video lock: while the boot
// screen is up the frozen frames leave the driver as it is, and the first
// frozen frame after the hide suspends it.
TEST_F(StartupTest, FreezeSuspendsTheDriverOnlyOnceTheBootScreenIsHidden)
{
    ASSERT_TRUE(InitWith(INJECT::DEMO_DATA, 13));
    ui_new::UI_MANAGER* ui = ui_new::UI_GetManager();
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(uiIsLoadingScreenActive());
    vidDRIVER* driver = vidGetDriver();
    ASSERT_NE(driver, nullptr);
    const auto suspendCount = [driver] {
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        return driver->GetSuspendCount();
    };
    const int32_t before = suspendCount();

    apClearState(APP_STARTING);
    apSetState(APP_ACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoopTurn());   // the first turn runs no frame
    testing::internal::GetCapturedStdout();
    gsFRAME::SetPendingMode(gsMODE_FREEZE);
    ASSERT_TRUE(app->LoopTurn());   // freeze becomes current at its end
    ASSERT_TRUE(app->LoopTurn());
    ASSERT_TRUE(gsFRAME::TestMode(gsMODE_FREEZE));
    EXPECT_EQ(suspendCount(), before);
    EXPECT_FALSE(apTestState2(APP_VIDEO_SUSPENDED));

    ui->SwitchLoadingScreen(false);
    ASSERT_FALSE(uiIsLoadingScreenActive());
    ASSERT_TRUE(app->LoopTurn());
    EXPECT_EQ(driver->GetSuspendCount(), before + 1);
    EXPECT_TRUE(apTestState2(APP_VIDEO_SUSPENDED));
    psGetIncludePreprocessor().RemoveSearchDirectory(DemoFolder().c_str());
}

// A background task that needs a number of steps before it is done, or one
// that can never start.
class STEPPED_TASK final : public gts::TASK {
public:
    STEPPED_TASK(int needed, bool canStart) : m_needed(needed), m_canStart(canStart) {}
    bool IsDone() override { return m_steps >= m_needed; }
    bool CanStart() override { return m_canStart; }
    void Start() override {}
    void Cancel() override {}
    void Process() override { ++m_steps; }
    int GetSteps() const { return m_steps; }

private:
    int m_steps = 0;
    int m_needed;
    bool m_canStart;
};

TEST_F(StartupTest, ShutDownWritesAPendingSaveToItsEndBeforeTheExit)
{
    ASSERT_TRUE(app->Init());
    // The start-up's own storage tasks (the user configuration's) may
    // still be listed.
    const int before = gtsGetTaskList().GetCount();
    STEPPED_TASK* save = new STEPPED_TASK(5, true);
    const gtsTASK_REF held = gtsGetTaskList().Add(save, false);
    ASSERT_EQ(gtsGetTaskList().GetCount(), before + 1);

    app->ShutDown();
    EXPECT_EQ(gtsGetTaskList().GetCount(), 0);
    EXPECT_TRUE(save->IsDone());
    EXPECT_EQ(save->GetSteps(), 5);
}

TEST(apShutdownFinishFileTasks, GivesUpOnATaskThatCannotStartOnceItsTimeIsUp)
{
    StartProcessServices();
    gtsTASK_LIST& tasks = gtsGetTaskList();
    const gtsTASK_REF stuck = tasks.Add(new STEPPED_TASK(1, false), false);
    EXPECT_FALSE(apShutdownFinishFileTasks(0));
    EXPECT_EQ(tasks.GetCount(), 1);
    tasks.Clear();
    EXPECT_TRUE(apShutdownFinishFileTasks(0));
}

}   // namespace

// Shut-down step 20 empties the particle-emitter table: an emitter only the
// table held is destroyed, one held elsewhere lives on without a slot.
TEST(apShutdownSteps, TheEffectsStepReleasesEveryEmitter)
{
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    partEMITTER* kept = new partEMITTER();   // our reference
    partEMITTER* tableOnly = new partEMITTER();
    ASSERT_GE(kept->GetSlotIndex(), 0);
    ASSERT_GE(tableOnly->GetSlotIndex(), 0);
    tableOnly->Release();   // now the table's alone
    const apSHUTDOWN_STEP& step = apGetShutdownSteps()[19];
    ASSERT_EQ(step.number, 20);
    step.run();
    EXPECT_EQ(table.CountUsed(), 0);
    EXPECT_EQ(kept->GetSlotIndex(), -1);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
}
