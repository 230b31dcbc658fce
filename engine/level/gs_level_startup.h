// The level system's start-up calls: the language list, the streaming
// script functions, the package system, the level compounds and the
// engine-control script interface. The level services and the level
// control start in engine/levelsys/gs_level_sys_startup.h.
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
// Registers the level compounds.
bool gsInitLevelCompounds();
// Registers the engine-control script interface.
bool gsInitEngineControl();
