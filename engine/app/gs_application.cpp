#include "engine/app/gs_application.h"

#include <cstdio>

#include "engine/app/gs_command_line.h"
#include "engine/app/gs_frame.h"
#include "engine/app/gs_window_proc.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input.h"
#include "engine/level/gs_level_loading.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/snd_system.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"

namespace {

// The style read back after creation; windowed display returns to it.
uint32_t gWindowedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
// Set by a minimise that left the game's sounds running; read on restore.
bool gNoPause = false;

// A turn that runs no frame waits this long for window events.
constexpr int kIdleWaitMs = 10;

// Reads a named variable as bool, registering it on first use.
bool ReadFlag(const dsVAR_INDEX& variable)
{
    const int32_t index = variable.Get();
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

const dsVAR_INDEX gLoadingScreenVar("LOADING_SCREEN", false);
const dsVAR_INDEX gIsMenuVar("IsMenu", false);

void CopyText(char (&out)[64], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

}   // namespace

int gsParseFrameLimit(const dsSTRING& commandLine, int fallback)
{
    return gsParseCountOption(commandLine, "-frames", fallback);
}

int gsParseCountOption(const dsSTRING& commandLine, const char* option, int fallback)
{
    const dsSTRING word = gsCommandLineOptionWord(commandLine, option);
    const char* p = word.CStr();
    long long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 11) {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || *p != '\0' || value < 1 || value > 1000000000)
        return fallback;
    return static_cast<int>(value);
}

gsAPPLICATION::gsAPPLICATION(const gsSTARTUP_PARAMS* params)
    : apAPPLICATION(params ? params->commandLine : dsSTRING()), m_params{}
{
    if (params) {
        m_params.commandLine = params->commandLine;
        CopyText(m_params.className, params->className);
        CopyText(m_params.title, params->title);
        m_params.iconId = params->iconId;
    } else {
        m_params.iconId = -1;
    }
    // A frame profile without a frame count runs until it has its frames.
    const bool profiling = gsParseCountOption(m_params.commandLine, "-frame-profile", 0) > 0;
    m_headlessFrames = gsParseFrameLimit(m_params.commandLine, profiling ? 1000000000 : gsHEADLESS_FRAMES_DEFAULT);
    m_windowFrames = gsParseFrameLimit(m_params.commandLine, 0);
    if (gsCommandLineHasOption(m_params.commandLine, "-route-cache"))
        apSetRouteCacheSwitch(0, 1);
}

gsAPPLICATION::~gsAPPLICATION() = default;

bool gsAPPLICATION::LoopTurn()
{
    // The window layer delivers typed text as WM_CHAR itself: nothing to
    // translate.
    pltMSG message;
    while (pltPeekMessage(message))
        pltDispatchMessage(message);

    OnLoopTurn();

    bool frameRan = false;
    const bool firstTurn = apTestState(APP_FOREGROUND) && apTestState(APP_ACTIVE) &&
                           !apTestState(APP_QUIT | APP_STARTING) && OnFirstTurn();
    if (!firstTurn && !apTestState(APP_VIDEO_CHANGE | APP_QUIT) &&
        (apTestState(APP_FOREGROUND) || gsRunsWhileInactive())) {
        gsFRAME::Run();
        frameRan = true;
        if (inpINPUT* devices = gsiGetInputDevices())
            devices->SetAcquired(true);
    }

    pltStoreRunCallbacks();
    return frameRan;
}

void gsAPPLICATION::MainLoop()
{
    const bool headless = pltIsHeadless();
    const int frameLimit = GetFrameLimit(headless);
    int frames = 0;
    int turns = 0;
    while (!apTestState(APP_QUIT)) {
        // Played-back input reaches the devices before the turn that may
        // run the next counted frame.
        gsiPlayInput(frames + 1);
        const bool frameRan = LoopTurn();
        ++turns;
        if (!frameRan) {
            if (!apTestState(APP_QUIT))
                pltWaitMessage(kIdleWaitMs);
            continue;
        }
        // The limit counts the frames of the running level: a frame that
        // ends with a level load queued or under way is not one of them
        // (the frame that loads it is, having drawn it). A run whose
        // script loads no level counts from its first frame.
        const gsENGINE_CONTROL* control = gsGetEngineControl();
        if (gsIsLevelLoading() || (control && control->IsLevelLoadQueued()))
            continue;
        ++frames;
        if (frameLimit > 0 && frames >= frameLimit && !apTestState(APP_QUIT)) {
            std::printf("%s run: %d frames in %d main-loop turns, quitting\n", headless ? "headless" : "window", frames,
                        turns);
            std::fflush(stdout);
            apSetState(APP_QUIT);
        }
    }
}

bool gsAPPLICATION::CreateMainWindow()
{
    // Saving the system's accessibility-key settings and pinning the main
    // thread to one processor have no counterpart on this platform.
    const uint32_t style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    pltWINDOW* window = pltCreateWindow(m_params.title, 0, 0, 640, 480, style, gsWindowProc);
    if (!window)
        return false;
    gsSetMainWindow(window);
    gWindowedStyle = pltGetWindowStyle(window);
    pltShowWindow(window, SW_SHOW);
    return true;
}

void gsAPPLICATION::DestroyMainWindow()
{
    if (pltWINDOW* window = gsGetMainWindow()) {
        pltShowWindow(window, SW_HIDE);
        pltDestroyWindow(window);
        gsSetMainWindow(nullptr);
    }
    // Restores the settings as they were saved.
    AllowAccessibilityKeys(true);
}

bool gsAPPLICATION::ShowAlreadyRunning()
{
    if (!gsGetMainWindow())
        return false;
    pltMessageBox("The game is already running", "Error");
    return true;
}

void gsAPPLICATION::FocusMainWindow()
{
    if (pltWINDOW* window = gsGetMainWindow())
        pltSetFocus(window);
}

void gsAPPLICATION::ApplyVideoMode()
{
    // The configuration belongs to the main thread: another thread neither
    // reads it nor touches the window.
    pltWINDOW* window = gsGetMainWindow();
    if (osGetThreadIndex() != 0 || !window)
        return;
    int fullScreen = 0;
    int width = 640;
    int height = 480;
    if (const apCONFIG* config = apConfigGetGlobal()) {
        config->GetInt("Video", "VIDEO_FullScr", fullScreen);
        config->GetInt("Video", "VIDEO_SizeX", width);
        config->GetInt("Video", "VIDEO_SizeY", height);
    }
    if (fullScreen) {
        pltSetWindowStyle(window, WS_POPUP | WS_CAPTION | WS_SYSMENU);
        int screenWidth = 0;
        int screenHeight = 0;
        pltGetScreenSize(screenWidth, screenHeight);
        pltMoveWindow(window, 0, 0, screenWidth, screenHeight);
        pltShowWindow(window, SW_SHOW);
        return;
    }
    pltSetWindowStyle(window, gWindowedStyle);
    const pltRECT current = pltGetWindowRect(window);
    const pltRECT outer = pltAdjustWindowRect(pltRECT{0, 0, width, height}, pltGetWindowStyle(window));
    pltMoveWindow(window, current.left, current.top, outer.right - outer.left, outer.bottom - outer.top);
}

void gsAPPLICATION::OnLoopTurn()
{
    if (apTestState(APP_VIDEO_CHANGE | APP_DEV_WINDOW | APP_QUIT) || gsVideoGetResetBusy())
        return;
    const bool active = apTestState(APP_ACTIVE);
    const bool foreground = apTestState(APP_FOREGROUND);
    if (active && !foreground) {
        Restore();
        apClearState(APP_LEFT_TO_OTHER_APP);
        return;
    }
    if (!active && foreground) {
        Minimise();
        apClearState(APP_LEFT_TO_OTHER_APP);
        return;
    }
    if (active && foreground && apTestState(APP_LEFT_TO_OTHER_APP)) {
        // The user left and came back within one turn.
        apSetState(APP_VIDEO_CHANGE);
        gsVideoReleaseResources();
        gsVideoSetMode(gsVIDEO_APPLY_KEEP);
        apClearState(APP_VIDEO_CHANGE);
    }
    apClearState(APP_LEFT_TO_OTHER_APP);
}

void gsAPPLICATION::Minimise()
{
    apClearState(APP_FOREGROUND);
    apSetState(APP_VIDEO_CHANGE);
    gsVideoReleaseResources();
    if (pltWINDOW* window = gsGetMainWindow())
        pltShowWindow(window, SW_MINIMIZE);

    // Loading screens, menus and paused cinematics keep their sounds.
    const bool loading = ReadFlag(gLoadingScreenVar);
    const bool menu = ReadFlag(gIsMenuVar);
    const bool pausedCinematic =
        gsFRAME::TestMode(gsMODE_CINEMATIC | gsMODE_PAUSE) == (gsMODE_CINEMATIC | gsMODE_PAUSE);
    if (loading || menu || gsFRAME::TestMode(gsMODE_MENU) || pausedCinematic) {
        gNoPause = true;
    } else {
        gNoPause = false;
        if (gsSOUND_MGR* sounds = gsGetSoundMgr())
            sounds->PauseForMinimise();
    }
    if (snd::SYSTEM* driver = snd::GetSystem())
        driver->Mute(true);
    apClearState(APP_VIDEO_CHANGE);
}

void gsAPPLICATION::Restore()
{
    apSetState(APP_VIDEO_CHANGE);
    if (pltWINDOW* window = gsGetMainWindow())
        pltShowWindow(window, SW_RESTORE);
    const bool applied = gsVideoSetMode(gsVIDEO_APPLY_KEEP);
    gsSendToSubscribers(gsMSG_RESTORED, 0, 0);
    if (!gNoPause) {
        if (gsSOUND_MGR* sounds = gsGetSoundMgr())
            sounds->ResumeAfterRestore();
        // The time spent minimised is not played back.
        if (gsVAVOZU_SYS* cinematics = gsGetVavozuSys())
            cinematics->ResetTimer(osGetTicks());
    }
    if (snd::SYSTEM* driver = snd::GetSystem())
        driver->Mute(false);
    if (applied)
        apSetState(APP_FOREGROUND);
    apClearState(APP_VIDEO_CHANGE);
}
