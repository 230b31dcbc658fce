#include "engine/render/gs_video.h"

#include <new>

#include "engine/app/ap_app_state.h"
#include "engine/app/ap_application.h"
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

bool gsVideoInit()
{
    if (!vidGetDriver())
        vidSetDriver(new (std::nothrow) vidDRIVER);
    return vidGetDriver() != nullptr;
}

void gsVideoShutdown()
{
    delete vidGetDriver();
    vidSetDriver(nullptr);
}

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

void gsVideoRelease() {}

void gsVideoSetOptionsRunner(gsVIDEO_OPTIONS_RUNNER runner) { gOptionsRunner = runner; }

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

int gsVideoGetResetBusy() { return gResetBusy; }
void gsVideoSetResetBusy(int busy) { gResetBusy = busy; }
