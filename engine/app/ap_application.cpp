/*
 * Carries a run from start to end with default operations that derived layers replace. Run fixes
 * the order: singletons, main thread identity, Init, the loop, shut-down and release. The loop and
 * Init talk to the rest of the engine through the shared state flags, above all APP_STARTING and
 * APP_QUIT.
 */
#include "engine/app/ap_application.h"

#include "engine/app/ap_shutdown.h"
#include "engine/app/ap_startup.h"
#include "engine/app/gs_frame.h"
#include "engine/app/gs_modules.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/ap_error_output.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/sound/snd_system.h"

apAPPLICATION::apAPPLICATION(const dsSTRING& commandLine) : m_commandLine(commandLine)
{
    // The video layer reaches ApplyVideoMode through the state layer.
    apSetApplyVideoModeHook([] {
        // The application is looked up at each call, so the hook holds no pointer and does nothing
        // while none exists.
        if (apAPPLICATION* application = apGetApplication())
            application->ApplyVideoMode();
    });
}

apAPPLICATION::~apAPPLICATION() = default;

bool apAPPLICATION::Init()
{
    if (apStartupSequence(*this))
        return true;
    // A quit request at a check point is the user's wish, not a failure.
    bool quitRequested = false;
    // Start-up stopped by the user if the step it stopped at is one of the quit check points.
    for (const int32_t check : apSTARTUP_QUIT_CHECKS)
        quitRequested = quitRequested || apGetStartupStopStep() == check;
    if (!quitRequested)
        apSetExitCode(1);
    apSetState(APP_QUIT);
    apClearState(APP_STARTING);
    return false;
}

void apAPPLICATION::ShutDown() { apShutdownSequence(); }

void apAPPLICATION::CreateSingletons(const dsSTRING&) {}

void apAPPLICATION::ReleaseSingletons() {}

void apAPPLICATION::MainLoop()
{
    while (!apTestState(APP_QUIT)) {
        // A taken turn goes back to the loop's condition, so a quit set in it ends the loop
        // without a frame.
        if (!apTestState(APP_STARTING) && OnFirstTurn())
            continue;
        // APP_QUIT is tested again because OnFirstTurn may set it and still return false.
        if (!apTestState(APP_VIDEO_CHANGE | APP_QUIT))
            gsFRAME::Run();
    }
}

bool apAPPLICATION::CreateMainWindow() { return true; }

// The module registry comes with the game-initialisation issue; until then
// there is nothing to register.
bool apAPPLICATION::GameInit() { return gsStartModules(); }

void apAPPLICATION::DestroyMainWindow() {}

void apAPPLICATION::ReleaseGameManagers() { gsReleaseModules(); }

bool apAPPLICATION::ShowAlreadyRunning() { return false; }

void apAPPLICATION::FocusMainWindow() {}

void apAPPLICATION::ApplyVideoMode() {}

void apAPPLICATION::OnLoopTurn() {}

// An override must return false eventually: while it returns true, no frame runs.
bool apAPPLICATION::OnFirstTurn() { return false; }

const char* apAPPLICATION::GetGameConfigName() { return nullptr; }
const char* apAPPLICATION::GetUserConfigName() { return nullptr; }
const char* apAPPLICATION::GetVersionText() { return nullptr; }
int apAPPLICATION::GetBuildNumber() { return 0; }
const char* apAPPLICATION::GetAppName() { return nullptr; }

void apAPPLICATION::Run(const dsSTRING& commandLine)
{
    // Set before the singletons are created, so their errors have an output; a hook already
    // present is kept.
    if (!osGetErrorOutputHook())
        osSetErrorOutputHook(&apPrintErrorText);
    CreateSingletons(commandLine);
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    if (Init()) {
        if (snd::SYSTEM* sound = snd::GetSystem())
            sound->PrepareWavebanks();
        // Must precede MainLoop, which does not call OnFirstTurn while this flag is set.
        apClearState(APP_STARTING);
        MainLoop();
        ShutDown();
    } else {
        ShutDown();
    }
    // May delete this object: nothing of it is touched afterwards.
    ReleaseSingletons();
}
