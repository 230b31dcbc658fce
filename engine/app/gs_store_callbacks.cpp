/*
 * Turns two store-platform callbacks into engine actions: the overlay's byte becomes a shell
 * event, and a shutdown notice sets APP_QUIT. The constructor registers both records and the
 * destructor unregisters them; in between, the platform layer calls their Run.
 */
#include "engine/app/gs_store_callbacks.h"

#include "engine/app/gs_window_proc.h"
#include "engine/appstate/ap_app_state.h"

namespace {

gsSTORE_CALLBACKS* gCallbacks = nullptr;
// Set by the first shutdown callback of the run.
bool gShutdownSeen = false;

// Registers a record; one already registered is unregistered first.
void Register(pltSTORE_CALLBACK& record, int id)
{
    if (record.registered)
        pltStoreUnregisterCallback(&record);
    pltStoreRegisterCallback(&record, id);
}

}   // namespace

gsSTORE_CALLBACKS::gsSTORE_CALLBACKS()
{
    Register(m_overlay, gsSTORE_CALLBACK_OVERLAY);
    Register(m_shutdown, gsSTORE_CALLBACK_SHUTDOWN);
}

gsSTORE_CALLBACKS::~gsSTORE_CALLBACKS()
{
    // The platform layer was given the addresses of these members, so both must be unregistered
    // before their memory goes.
    if (m_shutdown.registered)
        pltStoreUnregisterCallback(&m_shutdown);
    if (m_overlay.registered)
        pltStoreUnregisterCallback(&m_overlay);
}

void gsSTORE_CALLBACKS::OVERLAY_RECORD::Run(const void* data, int size)
{
    if (!data || size < 1)
        return;
    // Just the first byte counts: 2 means opened as much as 1 does.
    const bool opened = *static_cast<const unsigned char*>(data) != 0;
    gsFireShellEvent(opened ? gsEVENT_UI_SHOWED : gsEVENT_UI_HIDDEN);
}

void gsSTORE_CALLBACKS::SHUTDOWN_RECORD::Run(const void*, int)
{
    if (gShutdownSeen)
        return;
    apSetState(APP_QUIT);
    gShutdownSeen = true;
}

gsSTORE_CALLBACKS* gsGetStoreCallbacks() { return gCallbacks; }
void gsSetStoreCallbacks(gsSTORE_CALLBACKS* callbacks) { gCallbacks = callbacks; }
