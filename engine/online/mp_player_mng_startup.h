// The multiplayer player manager's start-up calls.
//
// The least the shell's start-up needs: each function below answers
// success; the owning subsystem builds them in place. mpInitPlayerManager
// initialises the packer registry (with TVX_DEBUG_OUTPUT: "mp: packer
// registry: N factories, M data types").
//
// Main thread only.
#pragma once

// Creates the multiplayer player manager.
bool mpInitPlayerManager();
// Registers the multiplayer manager's script functions.
bool mpRegisterScriptFunctions();
