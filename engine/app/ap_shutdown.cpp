#include "app/ap_shutdown.h"

#include "app/gs_store_callbacks.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"
#include "ps/ap_config.h"
#include "ps/ps_loader.h"

void apShutdownRelease()
{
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
