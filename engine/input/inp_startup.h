// The input subsystem's start-up calls: the input devices and contexts,
// and the user input manager.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Reads "inp_devices.ps" and creates the input devices and contexts.
bool inpInitDevices();
// Creates the user input manager "sslUserInputMng".
bool gsInitUserInput();
