// The multiplayer player manager's start-up calls.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the multiplayer player manager.
bool mpInitPlayerManager();
// Registers the multiplayer manager's script functions.
bool mpRegisterScriptFunctions();
