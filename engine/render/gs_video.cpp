#include "engine/render/gs_video.h"

#include <new>

#include "engine/app/ap_app_state.h"
#include "engine/app/ap_application.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/snd_system.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"

namespace {
int gResetBusy = 0;
uint32_t gLastChanges = 0;
gsVIDEO_OPTIONS_RUNNER gOptionsRunner = nullptr;

// Stores "Video.VIDEO_FullScr" as an apply mode asks; KEEP and unknown
// modes leave it.
void StoreFullScreen(int mode)
{
    if (mode != gsVIDEO_APPLY_TOGGLE && mode != gsVIDEO_APPLY_WINDOWED && mode != gsVIDEO_APPLY_FULLSCREEN)
        return;
    apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return;
    int fullScreen = 0;
    config->GetInt("Video", "VIDEO_FullScr", fullScreen);
    if (mode == gsVIDEO_APPLY_TOGGLE)
        fullScreen = fullScreen ? 0 : 1;
    else
        fullScreen = mode == gsVIDEO_APPLY_FULLSCREEN ? 1 : 0;
    apConfigSetInt("Video", "VIDEO_FullScr", fullScreen);
}
}   // namespace

TVX_STAND_IN("gsVideoInit", "the video device's start: makes the empty driver object");
bool gsVideoInit()
{
    if (!vidGetDriver())
        vidSetDriver(new (std::nothrow) vidDRIVER);
    return vidGetDriver() != nullptr;
}

TVX_STAND_IN("gsVideoShutdown", "the video device's end: deletes the empty driver object");
void gsVideoShutdown()
{
    delete vidGetDriver();
    vidSetDriver(nullptr);
}

TVX_STAND_IN("gsVideoApply", "the video device's mode change: stores \"Video.VIDEO_FullScr\", makes the user's video "
                             "settings current and calls ApplyVideoMode; no device reset, render targets or viewports");
bool gsVideoApply(int mode)
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver || gResetBusy)
        return false;
    StoreFullScreen(mode);

    vidSETTINGS settings;
    vidLoadUserSettings(settings);
    gLastChanges = vidSETTINGS::Compare(driver->GetCurrentSettings(), settings, driver);
    driver->SetCurrentSettings(settings);
    driver->SetCurrentMode(settings.modeIndex);
    driver->SetColourCorrection({settings.gamma, settings.brightness, settings.contrast, settings.saturation});

    if (apAPPLICATION* application = apGetApplication())
        application->ApplyVideoMode();
    return true;
}

uint32_t gsVideoGetLastChanges() { return gLastChanges; }

TVX_STAND_IN("gsVideoRelease", "the video device: releases its resources");
void gsVideoRelease() {}

void gsVideoSetOptionsRunner(gsVIDEO_OPTIONS_RUNNER runner) { gOptionsRunner = runner; }

TVX_STAND_IN(
    "gsVideoRunOptions",
    "the user options object: runs the options window and applies; the active user's options are not re-applied");
int gsVideoRunOptions()
{
    gsVideoRelease();
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->SetPaused(true);
    if (gOptionsRunner && gOptionsRunner() == 0)
        return 0;
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->SetPaused(false);
    return gsVideoApply(gsVIDEO_APPLY_KEEP) ? 1 : 0;
}

TVX_STAND_IN("gsVideoGetResetBusy", "the video device's reset: the flag; nothing sets it");
int gsVideoGetResetBusy() { return gResetBusy; }
void gsVideoSetResetBusy(int busy) { gResetBusy = busy; }
