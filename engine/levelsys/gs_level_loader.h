// What the level loader calls in the layers above it: the application
// installs the class-database loader, the two level jobs and the frame's
// mode change at start-up. The subsystems' own level work goes through the
// level hooks (engine/level/gs_level_hooks.h).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

class jbmJOB;

struct gsLEVEL_LOADER_HOOKS {
    // Loads a level's class database (the ".clsdb" path); null: none is
    // loaded.
    void (*loadClassDatabase)(const char* path) = nullptr;
    // "init_level" and "term_level", added to every job thread and waited
    // for; null: not run.
    jbmJOB* initLevelJob = nullptr;
    jbmJOB* termLevelJob = nullptr;
    // Applies the pending frame mode word at once (message 5 to every
    // managed object when it changed); null: it applies at the frame's end.
    void (*applyPendingMode)() = nullptr;
};

void gsSetLevelLoaderHooks(const gsLEVEL_LOADER_HOOKS& hooks);
const gsLEVEL_LOADER_HOOKS& gsGetLevelLoaderHooks();

// Empties the script-referenced names (gs_level_script_names.h), then adds
// the names that the "script" of each element of the scene section's array
// "script_containers" writes with a leading "$", without it.
void gsCollectLevelScriptNames(const psSECTION& sceneParams);
// Appends one script object per element of "script_containers": named by
// its "name", of a new class of its own, compiled from its "script". A
// script that does not compile is reported with the context "parsing
// script container <name>" and its object still appended (what compiled
// stays). Nothing without a script run time.
void gsCreateLevelScriptObjects(const psSECTION& sceneParams, dsVECTOR<sslOBJ_REF>& out);

// Sends the message without data to every managed object in ascending
// update priority, skipping those suspended, terminating, queued for
// termination or dead.
void gsSendToEveryLiveActor(int32_t id);

// The class-database path of a level: the level path with its extension
// replaced by "clsdb" (added when it has none); empty for an empty path.
dsSTRING gsLevelClassDbPath(const char* levelPath);
