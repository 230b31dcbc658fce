#include "engine/player/plr_shared_registration.h"

#include <new>

#include "engine/actor/ia_manager.h"
#include "engine/player/plr_ui_observer.h"

bool plrRegisterFireableProps() { return true; }

bool plrRegisterControls() { return true; }

bool plrRegisterFlyCamera() { return true; }

bool plrRegisterCursor() { return true; }

bool plrRegisterDbgLastCreatedEnt() { return true; }

bool plrRegisterTimeEffect() { return true; }

// Starts the observer that keeps the navigation indicators (once).
bool plrRegisterUiObservers()
{
    if (plrGetUiObserver())
        return true;
    plrUI_OBSERVER* observer = new (std::nothrow) plrUI_OBSERVER;
    if (!observer)
        return false;
    if (!iaMANAGER::Get().StartObject(observer, 0)) {
        delete observer;
        return false;
    }
    plrSetUiObserver(observer);
    return true;
}

bool plrRegisterInstConstructor() { return true; }
