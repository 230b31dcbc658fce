// Whether the loading screen is shown.
//
// The frame reads it to decide how a frame renders: while the loading
// screen is shown no scene renders and the frame neither ends the scene nor
// presents on its own. Only the UI manager's loading-screen operations set
// it (ui_manager.h: SwitchLoadingScreen, QuitLoadingThread); tests of the
// frame set it themselves.
//
// ui_loading_screen.cpp also holds those operations of the manager.
#pragma once

bool uiIsLoadingScreenActive();
void uiSetLoadingScreenActive(bool active);
