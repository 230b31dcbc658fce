// What the level loader calls in the layers above it: the application
// installs the class-database loader and the two level jobs at start-up.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ps/ps_section.h"

class jbmJOB;

struct gsLEVEL_LOADER_HOOKS {
    // Loads a level's class database (the ".clsdb" path); null: none is
    // loaded.
    void (*loadClassDatabase)(const char* path) = nullptr;
    // "init_level" and "term_level", added to every job thread and waited
    // for; null: not run.
    jbmJOB* initLevelJob = nullptr;
    jbmJOB* termLevelJob = nullptr;
};

void gsSetLevelLoaderHooks(const gsLEVEL_LOADER_HOOKS& hooks);
const gsLEVEL_LOADER_HOOKS& gsGetLevelLoaderHooks();

// Empties the script-referenced names (gs_level_script_names.h), then adds
// the names that the "script" of each element of the scene section's array
// "script_containers" writes with a leading "$", without it.
void gsCollectLevelScriptNames(const psSECTION& sceneParams);

// The class-database path of a level: the level path with its extension
// replaced by "clsdb" (added when it has none); empty for an empty path.
dsSTRING gsLevelClassDbPath(const char* levelPath);
