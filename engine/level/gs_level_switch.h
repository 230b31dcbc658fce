// The level switch: makes a level's short name current and brings in what
// the level needs before its scene is built, then reads the level's scene
// file into the scene.
//
// Main thread only.
#pragma once

class objSCENE;

// Makes the base name of levelPath the current level name, then reads the
// level's scene file into scene: the file at levelPath when there is one,
// else "<base name>.lg" found through the directory cache in sceneFolder
// (the level's "pathScn"; null or empty: no search). True when the whole
// scene was read; false for a null or empty path, no file found, a file
// that cannot be read, or a scene file that ends early or is damaged (the
// scene keeps what was read).
bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene);
