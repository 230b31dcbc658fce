#include "engine/ui/ui_screens.h"

#include "engine/os/os_stand_in.h"

namespace {
uiSCREENS* gScreens = nullptr;
}   // namespace

void uiSetScreens(uiSCREENS* screens) { gScreens = screens; }

TVX_STAND_IN("uiGetScreens", "the UI layer's screen table; the UI layer does not install one yet");
uiSCREENS* uiGetScreens() { return gScreens; }
