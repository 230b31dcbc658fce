// The level system's start-up calls: the language list, the package
// system's reset and the level compounds. The level services, the level
// control, the engine control, the package system's actor and the
// streaming script functions start in engine/levelsys.
//
// gsResetPackageSystem and locLoadLanguages do their work;
// gsInitLevelCompounds answers success and does nothing else yet (a
// stand-in).
//
// Main thread only.
#pragma once

// Sets the package system's global to null (no package system is made
// before gsInitPackages); true.
bool gsResetPackageSystem();
// Loads the configured string file of the current language into the game's
// string table while it holds no loaded strings; true (a missing file leaves
// the texts empty).
bool locLoadLanguages();
// Registers the level compounds.
bool gsInitLevelCompounds();
