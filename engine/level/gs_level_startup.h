// The level system's start-up calls: the language list, the streaming
// script functions, the package system, the level loading services, the
// level compounds, the level control and the engine-control script
// interface.
//
// The least the shell's start-up needs: gsResetPackageSystem does its
// work; every other function below answers success and does nothing else
// yet; the owning subsystem builds them in place.
//
// Main thread only.
#pragma once

// Sets the package system's global to null (no package system is made
// before gsInitPackages); true.
bool gsResetPackageSystem();
// Loads the language list; only when the localisation object knows at most
// two languages.
bool locLoadLanguages();
// Registers the texture-streaming script functions.
bool gsRegisterStreamingScripts();
// Creates the package system.
bool gsInitPackages();
// Sets up the level loading services.
bool gsInitLevelServices();
// Registers the level compounds.
bool gsInitLevelCompounds();
// Registers the level control.
bool gsInitLevelControl();
// Registers the engine-control script interface.
bool gsInitEngineControl();
