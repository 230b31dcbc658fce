// The globals of the level object and the level control, the current
// level's name and state word, the current scene root and the level change.
//
// The level object (gsLEVEL) and the level control object (gsLEVEL_CONTROL)
// are defined by the level system proper (engine/levelsys), created with the
// other singletons before start-up and reached through these globals; whoever
// deletes one clears its global. The current level name is the text the
// level system keeps for the running level; it is empty before the first
// level.
//
// Main thread only.
#pragma once

#include <cstdint>

class gsLEVEL;
class gsLEVEL_CONTROL;

gsLEVEL* gsGetLevel();
void gsSetLevel(gsLEVEL* level);
gsLEVEL_CONTROL* gsGetLevelControl();
void gsSetLevelControl(gsLEVEL_CONTROL* control);

// The longest level name kept, terminator excluded; longer names are cut.
constexpr int gsLEVEL_NAME_MAX = 511;

// The running level's name; "" before the first level.
const char* gsCurrentLevelName();
// Sets it (null: empty), cut at gsLEVEL_NAME_MAX characters.
void gsSetCurrentLevelName(const char* name);

// The level system's state word. Bit gsLEVEL_STATE_ACTIVE is read by the
// gameplay geometry code; bit gsLEVEL_STATE_LOADED is set when a level has
// finished loading and cleared when it ends, and synchronised domains send
// their lock messages only while it is set.
inline constexpr unsigned gsLEVEL_STATE_ACTIVE = 0x1u;
inline constexpr unsigned gsLEVEL_STATE_LOADED = 0x10000u;
// Set by the level system while a level is being unloaded.
inline constexpr unsigned gsLEVEL_STATE_UNLOADING = 0x4u;
unsigned gsGetLevelState();
void gsSetLevelStateBits(unsigned bits, bool on);
inline bool gsIsLevelLoaded() { return (gsGetLevelState() & gsLEVEL_STATE_LOADED) != 0; }
inline void gsSetLevelLoaded(bool loaded) { gsSetLevelStateBits(gsLEVEL_STATE_LOADED, loaded); }
inline bool gsIsLevelUnloading() { return (gsGetLevelState() & gsLEVEL_STATE_UNLOADING) != 0; }

class m3dOBJECT;
// The root node of the loaded level's scene; null when no level is loaded.
// The loader sets it when the scene is in place and clears it at level end;
// the domain systems walk it for domain nodes while the level loads.
m3dOBJECT* gsGetCurrentScene();
void gsSetCurrentScene(m3dOBJECT* root);

// --- level changes --------------------------------------------------------------------------

class iaOBJECT;
class cdtDOMAIN_VOLUME;

// The actor message the level control acts on to change the level; its data
// is a gsLEVEL_CHANGE_REC.
inline constexpr int gsMSG_LEVEL_CHANGE = 1003;
// Longest scene and anchor names of a level change, terminator excluded.
inline constexpr int gsLEVEL_CHANGE_SCENE_MAX = 259;
inline constexpr int gsLEVEL_CHANGE_ANCHOR_MAX = 63;

// What a level exit hands the level control. It starts with the actor
// message-data header {0x40, 0, size}. The record never leaves the process
// (the exit volume is a pointer), so it is neither stored nor sent.
struct gsLEVEL_CHANGE_REC {
    uint8_t tag = 0x40;
    uint8_t unused = 0;
    uint16_t size = sizeof(gsLEVEL_CHANGE_REC);
    char sceneName[gsLEVEL_CHANGE_SCENE_MAX + 1] = {};
    char anchorName[gsLEVEL_CHANGE_ANCHOR_MAX + 1] = {};
    int32_t newLevel = 0;
    int32_t mapComplete = 0;
    // The exit volume the level control takes over; null when none.
    cdtDOMAIN_VOLUME* exitVolume = nullptr;
};

// The level control as an actor (the target of gsMSG_LEVEL_CHANGE); null
// when none runs.
iaOBJECT* gsGetLevelControlActor();
void gsSetLevelControlActor(iaOBJECT* control);

// Whether a level group of that name exists. The preload manager installs
// the test when it reads its configuration (gsPRELOAD_MNG::PackageExists);
// before that, and after null is set, no group exists.
using gsLEVEL_GROUP_TEST = bool (*)(const char* name);
bool gsLevelGroupExists(const char* name);
void gsSetLevelGroupTest(gsLEVEL_GROUP_TEST test);
