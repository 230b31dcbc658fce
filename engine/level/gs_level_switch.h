// The level switch: makes a level's short name current, loads the level's
// preload list and reads the level's scene file into the scene.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class fioFILE;
class objSCENE;

// Makes the base name of levelPath the current level name and, with a
// preload manager, loads the list of that name (gsPRELOAD_MNG::LoadList);
// then the shader cache switches to the level (vid_sdrCACHE::SetLevel) and
// the sound system takes its name; when the list brought the scene, done. A list that brought a scene or a
// template whose data is damaged refuses the level. Otherwise (and without
// a manager) reads the level's scene file: gsReadLevelGroup. A failed list
// with no preload mode set drops the current list and purges what it
// named. True when the whole scene was read; otherwise false with the
// reason in `reason`.
bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING& reason);

// Reads the level's scene file into scene: the file at levelPath when there
// is one, else "<base name>.lg" found through the directory cache in
// sceneFolder (the level's "pathScn"; null or empty: no search). False for
// a null or empty path, no file found, a file that cannot be read, or a
// scene file that ends early or is damaged (the scene keeps what was read),
// with the reason in `reason` when given ("PATH: ends early at byte N
// (...)", with '/' between the path's parts).
bool gsReadLevelGroup(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING* reason = nullptr);

// Reads the scene file `file` holds (from its start) into scene after the
// object tools' checks (objListSceneChunks): false, with the reason
// ("ends early at byte N (what was still due)" or "not a scene"), when they
// fail or the scene does not load whole.
bool gsLoadSceneFile(fioFILE& file, objSCENE& scene, dsSTRING& reason);

// The level's scene file as gsReadLevelGroup finds it: levelPath when a
// file is there, else "<base name>.lg" in sceneFolder; empty when neither
// is, and for a path that climbs out of the folder it is read against (a
// ".." part: a script's level name never reads from outside the data).
dsSTRING gsFindLevelFile(const char* levelPath, const char* sceneFolder);
// Whether the path has a ".." part.
bool gsLevelPathClimbsOut(const char* levelPath);
