// The level switch: makes a level's short name current, loads the level's
// preload list and reads the level's scene file into the scene.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class objSCENE;

// Makes the base name of levelPath the current level name and, with a
// preload manager, loads the list of that name (gsPRELOAD_MNG::LoadList);
// when the list brought the scene, done. Otherwise (and without a manager)
// reads the level's scene file: gsReadLevelGroup. A failed list with no
// preload mode set drops the current list and purges what it named. True
// when the whole scene was read.
bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene);

// Reads the level's scene file into scene: the file at levelPath when there
// is one, else "<base name>.lg" found through the directory cache in
// sceneFolder (the level's "pathScn"; null or empty: no search). False for
// a null or empty path, no file found, a file that cannot be read, or a
// scene file that ends early or is damaged (the scene keeps what was read).
bool gsReadLevelGroup(const char* levelPath, const char* sceneFolder, objSCENE& scene);

// The level's scene file as gsReadLevelGroup finds it: levelPath when a
// file is there, else "<base name>.lg" in sceneFolder; empty when neither
// is.
dsSTRING gsFindLevelFile(const char* levelPath, const char* sceneFolder);
