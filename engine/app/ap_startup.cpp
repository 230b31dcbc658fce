#include "app/ap_startup.h"

#include <cstdint>
#include <new>

#include "actor/ia_manager.h"
#include "app/ap_application.h"
#include "app/gs_frame.h"
#include "app/gs_store_callbacks.h"
#include "col/cdt_context.h"
#include "col/cdt_delay.h"
#include "ds/ds_event.h"
#include "ds/ds_startup.h"
#include "os/os_sysinfo.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"
#include "ps/ap_config.h"
#include "ps/ps_loader.h"
#include "render/gs_video.h"
#include "scripts/ssl_init.h"
#include "scripts/ssl_ps_loader.h"

namespace {

// "ExitGame" ends the game like closing its window.
void OnExitGame(const dsEVENT*)
{
    apSetState(APP_QUIT);
}

bool StartEventManagers()
{
    if (!dsEVENT_MGR::IsCreated() && !dsEVENT_MGR::Create())
        return false;
    const int32_t exitGame = dsEVENT_MGR::RegisterEventByText("ExitGame");
    if (exitGame >= 0)
        dsEVENT_MGR::SubscribeFunction(exitGame, OnExitGame, 0);
    return true;
}

} // namespace

bool apStartupSequence(apAPPLICATION& application)
{
    dsDataRuntimeInit();
    if (!osPlatformInit())
        return false;
    psLoaderCreate();
    if (!apConfigGetGlobal() && !apConfigCreateGlobal(application.GetGameConfigName()))
        return false;
    if (!StartEventManagers())
        return false;
    apConfigReloadState();
    psLoaderSetSearchDirectoriesFromConfig();
    psLoaderAddConfigSymbols();

    apSetState(APP_STARTING);
    int lowViolence = 0;
    apConfigGetGlobal()->GetInt("CONFIG", "isLowViolence", lowViolence);
    if (lowViolence)
        apSetState2(APP_LOW_VIOLENCE);
    else
        apClearState2(APP_LOW_VIOLENCE);

    if (!pltInit())
        return false;
    // Without a store platform the game runs on; the stand-in always starts.
    pltStoreInit();
    if (!application.CreateMainWindow())
        return false;
    if (!gsVideoInit())
        return false;
    application.FocusMainWindow();
    if (!gsVideoApply(gsVIDEO_APPLY_KEEP))
        return false;
    if (apTestState(APP_QUIT))
        return false;
    if (!iaMANAGER::Get().Init())
        return false;
    if (!gsFRAME::Init())
        return false;
    // The script side: the run time, its type names, the script classes and
    // the script-system actor, then the parameter-script loader for scripts.
    if (!sslInitScriptSystem())
        return false;
    if (!sslCreatePSLoader())
        return false;
    // The collision world's delay actor; the level services' start-up will
    // create it with their collision context when the full sequence comes.
    if (!cdtDELAY_ACTOR::Create(cdtGetContext()))
        return false;
    if (!application.GameInit())
        return false;

    apSetState(APP_FOREGROUND);
    application.FocusMainWindow();
    if (!gsGetStoreCallbacks())
        gsSetStoreCallbacks(new (std::nothrow) gsSTORE_CALLBACKS);
    return true;
}
