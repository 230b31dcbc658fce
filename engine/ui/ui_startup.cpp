#include "engine/ui/ui_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("uiStartLoadingThread", "creates the loading screen's events and starts its thread");
bool uiStartLoadingThread() { return true; }

TVX_STAND_IN("uiShowLoadingScreen", "shows the boot-up loading screen");
bool uiShowLoadingScreen() { return true; }
