// The user-interface layer's start-up calls for the loading screen: its
// thread and the boot-up loading screen (the manager and the screen size
// are UI_Init and ApplyScreenSize, ui_manager.h).
//
// Main thread only.
#pragma once

// The UI manager's StartLoadingThread; false without a manager or when the
// thread cannot be made (the start-up goes on: no loading screen is drawn).
bool uiStartLoadingThread();
// The UI manager's ShowLoadingScreen(true): the boot-up loading screen
// ("boot_up_screen") is drawn by the loading thread from now on. True.
bool uiShowLoadingScreen();
