/*
 * Keeps one borrowed pointer, null at first; the last set wins, and nothing is deleted here.
 */
#include "engine/ui/ui_screens.h"

namespace {
uiSCREENS* gScreens = nullptr;
}   // namespace

void uiSetScreens(uiSCREENS* screens) { gScreens = screens; }

uiSCREENS* uiGetScreens() { return gScreens; }
