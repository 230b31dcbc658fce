#include "render/gs_video.h"

#include <new>

#include "app/ap_app_state.h"
#include "app/ap_application.h"
#include "ps/ap_config.h"
#include "video/vid_driver.h"

namespace {
int gResetBusy = 0;
} // namespace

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
    if (!vidGetDriver() || gResetBusy)
        return false;
    if (mode == gsVIDEO_APPLY_TOGGLE || mode == gsVIDEO_APPLY_WINDOWED || mode == gsVIDEO_APPLY_FULLSCREEN) {
        if (apCONFIG* config = apConfigGetGlobal()) {
            int fullScreen = 0;
            config->GetInt("Video", "VIDEO_FullScr", fullScreen);
            if (mode == gsVIDEO_APPLY_TOGGLE)
                fullScreen = fullScreen ? 0 : 1;
            else
                fullScreen = mode == gsVIDEO_APPLY_FULLSCREEN ? 1 : 0;
            apConfigSetInt("Video", "VIDEO_FullScr", fullScreen);
        }
    }
    if (apAPPLICATION* application = apGetApplication())
        application->ApplyVideoMode();
    return true;
}

void gsVideoRelease() {}

int gsVideoRunOptions()
{
    return 1;
}

int gsVideoGetResetBusy() { return gResetBusy; }
void gsVideoSetResetBusy(int busy) { gResetBusy = busy; }
