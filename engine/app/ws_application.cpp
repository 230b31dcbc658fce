#include "engine/app/ws_application.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/anim/anm_params.h"
#include "engine/app/ap_shutdown.h"
#include "engine/app/gs_command_line.h"
#include "engine/app/ws_preload_mng.h"
#include "engine/app/ws_registration.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/input/gsi_input_system.h"
#include "engine/level/gs_level.h"
#include "engine/level/loc_localization.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/physkit/phys_system.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_frame_profile.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_build_cmd.h"
#include "engine/scripts/ssl_sys_actor.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/world/ws_phys_system.h"
#include "platform/plt_window.h"

wsAPPLICATION::wsAPPLICATION(const wsAPP_IDENTITY& identity)
    : gsAPPLICATION(identity.params), m_gameConfigName("game.cfg"), m_userConfigName("user.cfg"),
      m_versionText(identity.versionText), m_appName(identity.appName), m_buildNumber(identity.buildNumber)
{
}

wsAPPLICATION::~wsAPPLICATION()
{
    m_appName.Release();
    m_versionText.Release();
    m_userConfigName.Release();
    m_gameConfigName.Release();
}

void wsAPPLICATION::CreateSingletons(const dsSTRING&)
{
    anmSetParamPair(128, 0);
    anmSetParamPair(4, 0);
    locSetLocalization(new (std::nothrow) locSTRING_TABLE);
    gsSetLevel(new (std::nothrow) gsLEVEL);
    gsrSetRenderer(new (std::nothrow) gsrRENDERER);
    gsiSetInputSystem(new (std::nothrow) gsiINPUT_SYSTEM);
    apSetOptionsWindow(new (std::nothrow) apOPTIONS_WINDOW);
    // The physics system makes itself the global one.
    new (std::nothrow) wsPHYS_SYSTEM;
    gsSetLevelControl(new (std::nothrow) gsLEVEL_CONTROL);
    gsSetPreloadMng(new (std::nothrow) wsPRELOAD_MNG);
    apSetState(APP_HOTKEYS_OFF);
}

void wsAPPLICATION::ReleaseSingletons()
{
    // Deleting the physics system clears its global.
    delete physGetSystem();
    delete gsrGetRenderer();
    gsrSetRenderer(nullptr);
    delete apGetOptionsWindow();
    apSetOptionsWindow(nullptr);
    delete locGetLocalization();
    locSetLocalization(nullptr);
    // This object goes here: nothing of it is touched afterwards.
    apAPPLICATION* application = apGetApplication();
    apSetApplication(nullptr);
    delete application;
    gsReleaseSoundMgr();
}

void wsAPPLICATION::DestroyMainWindow()
{
    delete gsGetPreloadMng();
    gsSetPreloadMng(nullptr);
    gsAPPLICATION::DestroyMainWindow();
}

namespace {

// Headless runs say on stdout which level loaded.
void PrintLevelLoaded(const dsEVENT* event)
{
    const dsDATA* name = event ? event->FindParam(dsSTRID("param")) : nullptr;
    std::printf("level \"%s\" loaded\n", name ? name->AsString().CStr() : "");
    std::fflush(stdout);
}

// "-screenshot FILE": the file the first presented frame after the level
// loaded is written to; the run then ends (empty: no shot).
dsSTRING& ScreenshotPath()
{
    static dsSTRING path;
    return path;
}

void ArmScreenshotOnLevelLoaded(const dsEVENT*)
{
    if (gsrRENDERER* renderer = gsrGetRenderer(); renderer && !ScreenshotPath().IsEmpty())
        renderer->RequestShotFile(ScreenshotPath());
}

// Says how a shot the renderer took went (the written line ending in
// `written`), failing the run when the file could not be written; false
// for a shot not taken.
bool ReportShotFile(gsrRENDERER::SHOT_FILE_STATE state, const char* written)
{
    if (state == gsrRENDERER::SHOT_FILE_WRITTEN) {
        std::printf("screenshot written to %s%s\n", ScreenshotPath().CStr(), written);
    } else if (state == gsrRENDERER::SHOT_FILE_FAILED) {
        std::fprintf(stderr, "torvexion: the screenshot could not be written to %s\n", ScreenshotPath().CStr());
        apSetExitCode(1);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

// "-build-shadow-cache FILE": the file the level's static shadow cache is
// built into once the level has loaded (empty: no build).
dsSTRING& ShadowCachePath()
{
    static dsSTRING path;
    return path;
}

void BuildShadowCacheOnLevelLoaded(const dsEVENT*)
{
    dsSTRING& path = ShadowCachePath();
    if (path.IsEmpty())
        return;
    if (!gsSmBuildCacheFile(path.CStr(), stdout, stderr))
        apSetExitCode(1);
    path = dsSTRING();
}

}   // namespace

bool wsAPPLICATION::OnFirstTurn()
{
    if (m_firstTurn == 1)
        return false;
    m_firstTurn = 1;
    apClearState(APP_STARTING);
    if (pltIsHeadless()) {
        const int32_t levelLoaded = dsEVENT_MGR::RegisterEventByText("level_loaded");
        if (levelLoaded >= 0)
            dsEVENT_MGR::SubscribeFunction(levelLoaded, PrintLevelLoaded, 0);
    }
    ShadowCachePath() = gsCommandLineOptionWord(GetStartupParams().commandLine, "-build-shadow-cache");
    if (!ShadowCachePath().IsEmpty()) {
        const int32_t levelLoaded = dsEVENT_MGR::RegisterEventByText("level_loaded");
        if (levelLoaded >= 0)
            dsEVENT_MGR::SubscribeFunction(levelLoaded, BuildShadowCacheOnLevelLoaded, 0);
    }
    // The null device measures no time.
    const int32_t profileFrames = gsParseCountOption(GetStartupParams().commandLine, "-frame-profile", 0);
    if (profileFrames > 0 && !gsVideoDrawsPixels()) {
        std::fprintf(stderr, "torvexion: the null device draws nothing: no frame profile\n");
        apSetExitCode(1);
        apSetState(APP_QUIT);
        return true;
    }
    if (profileFrames > 0)
        gsrStartFrameProfile(profileFrames);
    ScreenshotPath() = gsCommandLineOptionWord(GetStartupParams().commandLine, "-screenshot");
    // A picture of a device that draws nothing would be black whatever the
    // level shows.
    if (!ScreenshotPath().IsEmpty() && !gsVideoDrawsPixels()) {
        std::fprintf(stderr, "torvexion: the null device draws nothing: no screenshot\n");
        ScreenshotPath() = dsSTRING();
        apSetExitCode(1);
        apSetState(APP_QUIT);
        return true;
    }
    if (!ScreenshotPath().IsEmpty()) {
        const int32_t levelLoaded = dsEVENT_MGR::RegisterEventByText("level_loaded");
        if (levelLoaded >= 0)
            dsEVENT_MGR::SubscribeFunction(levelLoaded, ArmScreenshotOnLevelLoaded, 0);
    }
    sslSYS_ACTOR* scripts = sslGetSysActor();
    m_mainScriptId = scripts ? scripts->StartScript(dsSTRING("main"), nullptr) : -1;
    if (pltIsHeadless()) {
        if (m_mainScriptId >= 0)
            std::printf("script \"main\" started, id %d\n", static_cast<int>(m_mainScriptId));
        else
            std::printf("script \"main\" did not start\n");
        std::fflush(stdout);
    }
    const int32_t startFirst = dsEVENT_MGR::RegisterEventByText("OnStartFirst");
    if (startFirst >= 0)
        dsEVENT_MGR::FireEvent(startFirst);
    return true;
}

void wsAPPLICATION::OnLoopTurn()
{
    gsAPPLICATION::OnLoopTurn();
    // A frame profile that has its frames reports and ends the run.
    if (gsrFrameProfileDone() && !apTestState(APP_QUIT)) {
        gsrReportFrameProfile(stdout);
        apSetState(APP_QUIT);
        return;
    }
    gsrRENDERER* renderer = ScreenshotPath().IsEmpty() ? nullptr : gsrGetRenderer();
    if (!renderer || apTestState(APP_QUIT))
        return;
    if (!ReportShotFile(renderer->GetShotFileState(), ", quitting"))
        return;
    ScreenshotPath() = dsSTRING();
    apSetState(APP_QUIT);
}

void wsAPPLICATION::ReleaseGameManagers()
{
    // A run that ends before its shot was taken (a frame limit, a level
    // that never loaded, a closed window) did not do what it was asked; the
    // request is withdrawn, so that no frame of the shut-down writes the
    // file after that was said. A shot taken since the last loop turn
    // looked counts as it went.
    if (!ScreenshotPath().IsEmpty()) {
        gsrRENDERER* renderer = gsrGetRenderer();
        const gsrRENDERER::SHOT_FILE_STATE state = renderer ? renderer->CancelShotFile() : gsrRENDERER::SHOT_FILE_ARMED;
        if (!ReportShotFile(state, "")) {
            std::fprintf(stderr, "torvexion: the run ended before a frame was written to %s\n",
                         ScreenshotPath().CStr());
            apSetExitCode(1);
        }
        ScreenshotPath() = dsSTRING();
    }
    // A run that ends before its profile has all its frames reports what
    // it measured and fails.
    const int32_t measured = gsrFrameProfileFrames();
    if (gsrReportFrameProfile(stdout)) {
        std::fprintf(stderr, "torvexion: the run ended after %d profiled frames, fewer than asked\n", int(measured));
        apSetExitCode(1);
    }
    wsDeleteEndEffectsBrand();
    wsReleaseSharedWorld();
    // The module pass: the shared gameplay goes last, after its children.
    apAPPLICATION::ReleaseGameManagers();
}
