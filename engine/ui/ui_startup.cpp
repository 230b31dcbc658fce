#include "engine/ui/ui_startup.h"

bool uiInitManager() { return true; }

bool uiInitScreenSize() { return true; }

bool uiStartLoadingThread() { return true; }

bool uiShowLoadingScreen() { return true; }
