// The level system's start-up calls: the language list, the package
// system and the level compounds. The level services, the level control,
// the engine control and the streaming script functions start in
// engine/levelsys.
//
// gsResetPackageSystem and locLoadLanguages do their work; the others
// answer success and do nothing else yet (stand-ins).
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
// Creates the package system when the platform has a content-package
// service (none on this platform: nothing is made); false when it cannot be
// made.
bool gsInitPackages();
class gsPACKAGE_SYS;
// Starts the package system's actor.
bool gsStartPackageSysActor(gsPACKAGE_SYS& system);
// Registers the level compounds.
bool gsInitLevelCompounds();
