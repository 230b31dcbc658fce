/*
 * Keeps the global options window pointer, null until set and never deleted here.
 */
#include "app/ap_options_window.h"

namespace {
apOPTIONS_WINDOW* gWindow = nullptr;
} // namespace

apOPTIONS_WINDOW* apGetOptionsWindow() { return gWindow; }
void apSetOptionsWindow(apOPTIONS_WINDOW* window) { gWindow = window; }
