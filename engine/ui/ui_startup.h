// The user-interface layer's start-up calls for the loading screen: its
// thread and the boot-up loading screen (the manager and the screen size
// are UI_Init and ApplyScreenSize, ui_manager.h).
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the loading screen's events and starts its thread.
bool uiStartLoadingThread();
// Shows the boot-up loading screen.
bool uiShowLoadingScreen();
