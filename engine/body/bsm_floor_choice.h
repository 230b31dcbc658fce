// The on-foot locomotion's choice of animations: the movement direction
// class with its bands, the move set by mode, tool and aim, the sprint,
// start and stop templates, the turn-in-place keys and the translated
// event suffixes. Pure functions of their inputs; the floor state
// (bsm_floor.h) feeds them each frame.
//
// Angles are in degrees, the heading a of the movement against the facing
// positive to the left.
//
// Any thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

// The move modes of the floor state.
enum : int32_t {
    bfsmFLOOR_STAY = 0,
    bfsmFLOOR_RUN = 1,
    bfsmFLOOR_WALK = 2,
    bfsmFLOOR_STOPPING = 3,
    bfsmFLOOR_SPRINT = 4,
    bfsmFLOOR_MODE_MAX = 5,   // the highest mode a record may carry
};

// Movement direction classes.
enum : int32_t {
    bfsmDIR_NONE = 0,
    bfsmDIR_FRONT = 1,
    bfsmDIR_RIGHT = 2,
    bfsmDIR_LEFT = 3,
    bfsmDIR_BACK = 4,
};

// The tools the choice tells apart; the others are bfsmTOOL_OTHER.
enum bfsmTOOL : int32_t {
    bfsmTOOL_OTHER,
    bfsmTOOL_HOLSTER,
    bfsmTOOL_HOLSTER_STEALTH,
    bfsmTOOL_HOLSTER_WOUNDED,
    bfsmTOOL_GRENADE,
    bfsmTOOL_ROCKETLAUNCHER,
    bfsmTOOL_SNIPER_RIFLE,
    bfsmTOOL_MACHINEGUN,
    bfsmTOOL_LAVA_THROWER_BIG,
};
bfsmTOOL bfsmToolOf(dsSTRID tool);
// The tool the state's animation tables are looked up with: "HOLSTER"
// counts as "HOLSTER_WOUNDED" while wounded, else as "HOLSTER_STEALTH"
// while in stealth.
dsSTRID bfsmTableTool(dsSTRID tool, bool stealth, bool wounded);

// The class a keeps: the current one while a lies in its band (front
// |a| <= 55, right -145 <= a < -35, left 35 < a <= 145, back |a| >= 125),
// else a new one with the margin g (5 for a local player, else 0): front
// |a| <= 45 + g, back |a| > 135 - g, left 45 < a <= 135, right
// -135 <= a < -45.
int32_t bfsmChooseDirClass(int32_t current, float a, bool localPlayer);

// The class over time: a new class replaces a current one only when at
// least 0.2 s passed since the last change.
struct bfsmDIR_TRACK {
    int32_t dirClass = bfsmDIR_NONE;
    float sinceChange = 2000000.0f;

    void Reset() { dirClass = bfsmDIR_NONE; }
    // Advances by dt, then chooses; answers the class.
    int32_t Update(float a, bool localPlayer, float dt);
};

// The position of a class in a move set and its twist: front 0 and -a,
// right 3 and 90 - |a|, left 2 and |a| - 90, back 1 and 180 - |a| (a > 0)
// or |a| - 180; none gives position 0 and twist 0.
int32_t bfsmDirPosition(int32_t dirClass);
float bfsmDirTwist(int32_t dirClass, float a);
// The working direction of a class: m, u x m, m x u, -m.
m3dV bfsmDirWorking(int32_t dirClass, const m3dV& m, const m3dV& u);

// What the move set depends on.
struct bfsmMOVE_CHOICE_IN {
    int32_t mode = bfsmFLOOR_RUN;
    bfsmTOOL tool = bfsmTOOL_OTHER;
    bool upperAims = false;
    int32_t aimHold = 0;   // the request's aim state h
    bool localPlayer = false;
    bool clientMode = false;
    bool grapple = false;
};
struct bfsmMOVE_CHOICE {
    int32_t set = 0;         // bfsmMOVE_SET
    bool pumpIdle = false;   // raise "gvl__body_pump_idle"
};
// The rules in order, a later one overriding: the aimed walk (the player's
// for a local player outside client mode), or running the run set, aimed
// when the upper body aims; holstered, the holster sets (with grip while
// aiming); the plain walk for another tool walking without aim; a local
// player's blind walk with aim state 1; the grenade sets. Sprinting uses
// the run sets (only a forward sprint plays a sprint template).
bfsmMOVE_CHOICE bfsmChooseMoveSet(const bfsmMOVE_CHOICE_IN& in);
// The wounded set played beside the first: run while running, else walk.
int32_t bfsmWoundedMoveSet(int32_t mode);
// The forward sprint's template for a tool.
const char* bfsmSprintTemplate(bfsmTOOL tool);

// The start of a move by direction type (1 left, 2 right, 3 back right,
// 4 back left); null for type 0 (straight ahead: the floor state takes
// it from its tables) or another.
const char* bfsmStartTemplate(int32_t type, bool walking);
// The direction type of a start by class and heading: left 1, right 2,
// back 3 (a < 0) or 4, front and none 0.
int32_t bfsmStartType(int32_t dirClass, float a);

// The turn-in-place key for the angle d between the wanted and the
// current facing; null for none. Aiming keys end in "_aim".
const char* bfsmTurnKey(float d, bool aiming);

// The stop a stop pending in mode 3 plays by tool: "HOLSTER_STOP_SPRINT",
// "GRENADE_STOP_SPRINT"; null for the others (they pair the playing move).
const char* bfsmStoppingTemplate(bfsmTOOL tool);
// Whether a paired stop may start: its distance (the template's
// LINEAR_DIST times the instance's mean scale) is at least 0.000001 and
// the remaining distance is within it.
bool bfsmStopStarts(float stopDistance, float remaining);

// The suffix of a translated event: "_walk" walking with a grenade, "_run"
// running, else "_stay".
const char* bfsmTranslateSuffix(int32_t mode, bfsmTOOL tool);
