// The level system's start-up calls: the language list, the package
// system and the level compounds. The level services, the level control,
// the engine control and the streaming script functions start in
// engine/levelsys.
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
// Creates the package system.
bool gsInitPackages();
// Registers the level compounds.
bool gsInitLevelCompounds();
