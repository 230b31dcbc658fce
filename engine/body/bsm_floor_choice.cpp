/*
 * Turns a movement heading, tool, mode and aim state into the animation choices of on-foot
 * movement: a direction class, a move set, and the template, key or suffix names that go with
 * them. The direction path runs from bfsmDIR_TRACK::Update through bfsmChooseDirClass, and the
 * resulting class then selects position, twist, working vector and start type. Nothing is kept
 * between calls here but constant name ids; the class and its timer live in the caller's
 * bfsmDIR_TRACK.
 */
#include "engine/body/bsm_floor_choice.h"

#include <cmath>

#include "engine/body/bsm_move_anim_sets.h"

namespace {

constexpr float kDirChangeTime = 0.2f;

bool Running(int32_t mode) { return mode == bfsmFLOOR_RUN || mode == bfsmFLOOR_SPRINT; }

// These bands overlap the ones for a fresh choice, so a heading that jitters around a limit keeps
// its class. At a = 50 both a current front (up to 55) and a current left (above 35) stay as they
// are.
bool KeepsClass(int32_t dirClass, float a)
{
    switch (dirClass) {
    case bfsmDIR_FRONT: return std::fabs(a) <= 55.0f;
    case bfsmDIR_RIGHT: return a >= -145.0f && a < -35.0f;
    case bfsmDIR_LEFT: return a > 35.0f && a <= 145.0f;
    case bfsmDIR_BACK: return std::fabs(a) >= 125.0f;
    default: return false;
    }
}

}   // namespace

bfsmTOOL bfsmToolOf(dsSTRID tool)
{
    // The names in one record: the floor asks several times a frame, and
    // one guarded static is one test.
    struct TOOLS {
        dsSTRID holster{"HOLSTER"}, stealth{"HOLSTER_STEALTH"}, wounded{"HOLSTER_WOUNDED"}, grenade{"GRENADE"},
            launcher{"ROCKETLAUNCHER"}, sniper{"SNIPER_RIFLE"}, machinegun{"MACHINEGUN"}, lava{"LAVA_THROWER_BIG"};
    };
    static const TOOLS kTools;
    if (tool == kTools.holster)
        return bfsmTOOL_HOLSTER;
    if (tool == kTools.stealth)
        return bfsmTOOL_HOLSTER_STEALTH;
    if (tool == kTools.wounded)
        return bfsmTOOL_HOLSTER_WOUNDED;
    if (tool == kTools.grenade)
        return bfsmTOOL_GRENADE;
    if (tool == kTools.launcher)
        return bfsmTOOL_ROCKETLAUNCHER;
    if (tool == kTools.sniper)
        return bfsmTOOL_SNIPER_RIFLE;
    if (tool == kTools.machinegun)
        return bfsmTOOL_MACHINEGUN;
    if (tool == kTools.lava)
        return bfsmTOOL_LAVA_THROWER_BIG;
    return bfsmTOOL_OTHER;
}

dsSTRID bfsmTableTool(dsSTRID tool, bool stealth, bool wounded)
{
    static const dsSTRID kStealth("HOLSTER_STEALTH"), kWounded("HOLSTER_WOUNDED");
    // The stealth and wounded holsters map to enum values of their own, so an id that is already
    // specialised passes through unchanged.
    if (bfsmToolOf(tool) != bfsmTOOL_HOLSTER)
        return tool;
    if (wounded)
        return kWounded;
    return stealth ? kStealth : tool;
}

int32_t bfsmChooseDirClass(int32_t current, float a, bool localPlayer)
{
    if (KeepsClass(current, a))
        return current;
    // Front and back are tested first, so the margin narrows the sides: at a = 132 a local player
    // turns to back (above 130) and others to left. Exactly 135 or -135 without the margin still
    // belongs to a side.
    const float g = localPlayer ? 5.0f : 0.0f;
    if (std::fabs(a) <= 45.0f + g)
        return bfsmDIR_FRONT;
    if (std::fabs(a) > 135.0f - g)
        return bfsmDIR_BACK;
    if (a > 45.0f && a <= 135.0f)
        return bfsmDIR_LEFT;
    if (a >= -135.0f && a < -45.0f)
        return bfsmDIR_RIGHT;
    return current;   // not a number: no band holds it
}

int32_t bfsmDIR_TRACK::Update(float a, bool localPlayer, float dt)
{
    // The timer starts at this limit, so it counts only after a first change, and it stops growing
    // there.
    if (sinceChange < 2000000.0f)
        sinceChange += dt;
    const int32_t chosen = bfsmChooseDirClass(dirClass, a, localPlayer);
    if (chosen == dirClass)
        return dirClass;
    // A refused class is not remembered: the choice is made again from the next heading. Leaving
    // bfsmDIR_NONE skips the wait, so a start takes its direction at once.
    if (dirClass != bfsmDIR_NONE && sinceChange < kDirChangeTime)
        return dirClass;
    dirClass = chosen;
    sinceChange = 0.0f;
    return dirClass;
}

int32_t bfsmDirPosition(int32_t dirClass)
{
    switch (dirClass) {
    case bfsmDIR_RIGHT: return bfsmMOVE_RIGHT;
    case bfsmDIR_LEFT: return bfsmMOVE_LEFT;
    case bfsmDIR_BACK: return bfsmMOVE_BACK;
    default: return bfsmMOVE_FORWARD;
    }
}

// The twist is measured from the class's own pure direction, where it is 0: a = 60 held as left
// gives -30, a = 170 as back gives 10 and a = -170 gives -10.
float bfsmDirTwist(int32_t dirClass, float a)
{
    switch (dirClass) {
    case bfsmDIR_FRONT: return -a;
    case bfsmDIR_RIGHT: return 90.0f - std::fabs(a);
    case bfsmDIR_LEFT: return std::fabs(a) - 90.0f;
    case bfsmDIR_BACK: return a > 0.0f ? 180.0f - std::fabs(a) : std::fabs(a) - 180.0f;
    default: return 0.0f;
    }
}

m3dV bfsmDirWorking(int32_t dirClass, const m3dV& m, const m3dV& u)
{
    switch (dirClass) {
    case bfsmDIR_RIGHT: return m3dV::Cross(u, m);
    case bfsmDIR_LEFT: return m3dV::Cross(m, u);
    case bfsmDIR_BACK: return m3dV{-m.x, -m.y, -m.z};
    default: return m;
    }
}

bfsmMOVE_CHOICE bfsmChooseMoveSet(const bfsmMOVE_CHOICE_IN& in)
{
    bfsmMOVE_CHOICE out;
    const bool running = Running(in.mode);
    // 1. aimed walking, or running.
    out.set = in.localPlayer && !in.clientMode ? bfsmMOVE_SET_WALK_AIM_PLAYER : bfsmMOVE_SET_WALK_AIM;
    if (running)
        out.set = in.upperAims ? bfsmMOVE_SET_RUN_AIM : bfsmMOVE_SET_RUN;
    // 2. holstered.
    if (in.tool == bfsmTOOL_HOLSTER) {
        // Only the plain holster comes here; the stealth and wounded ones are separate enum values
        // and keep the set chosen by the other rules.
        if (running)
            out.set = in.upperAims ? bfsmMOVE_SET_RUN_HOLSTER_GRIP : bfsmMOVE_SET_RUN_HOLSTER;
        else
            out.set = in.upperAims ? bfsmMOVE_SET_WALK_HOLSTER_GRIP : bfsmMOVE_SET_WALK_HOLSTER;
        out.pumpIdle = in.upperAims;
    }
    const bool walking = in.mode == bfsmFLOOR_WALK;
    // 3. the plain walk.
    if (in.tool != bfsmTOOL_HOLSTER && walking && in.aimHold == 0 && !in.upperAims)
        out.set = bfsmMOVE_SET_WALK;
    // 4. a local player's blind walk.
    if (in.localPlayer && in.tool != bfsmTOOL_HOLSTER && in.aimHold == 1 && walking)
        out.set = bfsmMOVE_SET_WALK_BLIND_AIM;
    // 5. the grenade.
    if (in.tool == bfsmTOOL_GRENADE) {
        // A grenade in another mode, such as bfsmFLOOR_STAY, keeps the set from the first rule.
        if (running) {
            out.set = bfsmMOVE_SET_RUN_GRENADE;
        } else if (walking) {
            out.set = in.grapple ? bfsmMOVE_SET_WALK_GRENADE_GRIP : bfsmMOVE_SET_WALK_GRENADE;
            out.pumpIdle = in.grapple;
        }
    }
    return out;
}

int32_t bfsmWoundedMoveSet(int32_t mode)
{
    return Running(mode) ? bfsmMOVE_SET_RUN_WOUNDED : bfsmMOVE_SET_WALK_WOUNDED;
}

const char* bfsmSprintTemplate(bfsmTOOL tool)
{
    switch (tool) {
    case bfsmTOOL_HOLSTER: return "HOLSTER_SPRINT";
    case bfsmTOOL_GRENADE: return "GRENADE_SPRINT";
    case bfsmTOOL_ROCKETLAUNCHER: return "RUN_SPRINT_LAUNCHER";
    case bfsmTOOL_MACHINEGUN:
    case bfsmTOOL_LAVA_THROWER_BIG: return "RUN_SPRINT_HMG";
    default: return "RUN_SPRINT";
    }
}

const char* bfsmStartTemplate(int32_t type, bool walking)
{
    switch (type) {
    case 1: return walking ? "START_WALK_2_LEFT" : "START_RUN_LEFT";
    case 2: return walking ? "START_WALK_2_RIGHT" : "START_RUN_RIGHT";
    case 3: return walking ? "START_WALK_2_BACK_R" : "START_RUN_BACK_R";
    case 4: return walking ? "START_WALK_2_BACK_L" : "START_RUN_BACK_L";
    default: return nullptr;
    }
}

int32_t bfsmStartType(int32_t dirClass, float a)
{
    switch (dirClass) {
    case bfsmDIR_LEFT: return 1;
    case bfsmDIR_RIGHT: return 2;
    // A heading of exactly 180 counts as back left, type 4.
    case bfsmDIR_BACK: return a < 0.0f ? 3 : 4;
    default: return 0;
    }
}

const char* bfsmTurnKey(float d, bool aiming)
{
    // The limits leave no gap but the middle: 50 gives no key, 119 the plain turn and 120 the big
    // one.
    if (d > 50.0f && d < 120.0f)
        return aiming ? "turn_left_aim" : "turn_left";
    if (d < -50.0f && d > -120.0f)
        return aiming ? "turn_right_aim" : "turn_right";
    if (d <= -120.0f)
        return aiming ? "turn_right_big_aim" : "turn_right_big";
    if (d >= 120.0f)
        return aiming ? "turn_left_big_aim" : "turn_left_big";
    return nullptr;
}

const char* bfsmStoppingTemplate(bfsmTOOL tool)
{
    if (tool == bfsmTOOL_HOLSTER)
        return "HOLSTER_STOP_SPRINT";
    if (tool == bfsmTOOL_GRENADE)
        return "GRENADE_STOP_SPRINT";
    return nullptr;
}

// The minimum keeps a stop without distance from starting when nothing remains: 0 and 0 answer
// false, 1.5 and 1.2 answer true.
bool bfsmStopStarts(float stopDistance, float remaining) { return stopDistance >= 1e-6f && remaining <= stopDistance; }

const char* bfsmTranslateSuffix(int32_t mode, bfsmTOOL tool)
{
    if (mode == bfsmFLOOR_WALK && tool == bfsmTOOL_GRENADE)
        return "_walk";
    // Sprint is not folded into run here, so it takes "_stay".
    return mode == bfsmFLOOR_RUN ? "_run" : "_stay";
}
