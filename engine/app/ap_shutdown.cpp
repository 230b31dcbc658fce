#include "app/ap_shutdown.h"

#include "actor/ia_manager.h"
#include "app/gs_store_callbacks.h"
#include "col/cdt_delay.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"
#include "ps/ap_config.h"
#include "ps/ps_loader.h"
#include "scripts/ssl_init.h"

void apShutdownRelease()
{
    // The delay actor first, so that the collision world's global pointer
    // does not outlive the actor that RemoveAll destroys.
    cdtDELAY_ACTOR::Destroy();
    // The script side before the actor manager empties: the loader for
    // scripts, then every running script and the run time.
    sslShutdownScriptSystem();
    iaMANAGER::Get().RemoveAll();
    delete gsGetStoreCallbacks();
    gsSetStoreCallbacks(nullptr);
    pltStoreShutdown();
    apConfigDestroyGlobal();
    psLoaderDestroy();
}

void apShutdownSequence()
{
    apShutdownRelease();
    pltExit(0);
}
