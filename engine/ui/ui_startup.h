// The user-interface layer's start-up calls: the manager, the screen size,
// the loading screen's thread and the boot-up loading screen.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the user-interface manager and its frames.
bool uiInitManager();
// Takes the screen size from the video driver.
bool uiInitScreenSize();
// Creates the loading screen's events and starts its thread.
bool uiStartLoadingThread();
// Shows the boot-up loading screen.
bool uiShowLoadingScreen();
