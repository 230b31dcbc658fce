// The input subsystem's start-up calls: the input devices and contexts,
// and the user input manager.
//
// Main thread only.
#pragma once

struct pltWINDOW;

// Starts the input system (gsiINPUT_SYSTEM::Init) with the main window;
// true, also when there is no input system.
bool inpInitDevices(pltWINDOW* mainWindow);
// Creates the user input manager "sslUserInputMng" (sslUserInputMng::Create),
// which gives the primary user global input; true.
bool gsInitUserInput();
