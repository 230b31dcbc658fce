// The level switch: makes a level's short name current and brings in what
// the level needs before its scene is built, then reads the level's scene
// file into the scene.
//
// Main thread only.
#pragma once

class objSCENE;

// Makes the base name of levelPath the current level name, then reads the
// scene file at levelPath into scene. True when the whole scene was read;
// false for a null or empty path, a file that cannot be read, or a scene
// file that ends early or is damaged (the scene keeps what was read).
bool gsLevelSwitchPackages(const char* levelPath, objSCENE& scene);
