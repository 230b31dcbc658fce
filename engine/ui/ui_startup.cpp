#include "engine/ui/ui_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("uiInitManager", "creates the user-interface manager and its frames");
bool uiInitManager() { return true; }

TVX_STAND_IN("uiInitScreenSize", "takes the screen size from the video driver");
bool uiInitScreenSize() { return true; }

TVX_STAND_IN("uiStartLoadingThread", "creates the loading screen's events and starts its thread");
bool uiStartLoadingThread() { return true; }

TVX_STAND_IN("uiShowLoadingScreen", "shows the boot-up loading screen");
bool uiShowLoadingScreen() { return true; }
