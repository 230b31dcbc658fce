// The move-animation sets: the names of the on-foot move animations by
// direction, in sets of eight positions: forward, back, strafe left, strafe
// right, then the stop paired with each (position k + 4 stops position k).
// A position a set has no animation for holds the empty text.
//
// The sixteen sets the floor locomotion chooses from are the table's rows
// (bfsmMOVE_SET); the names are fixed for the run. What a name stands for
// depends on the character's animation set, so each locomotion state
// resolves the table into keys of its own (bfsmMOVE_SET_KEYS), where a
// name the set lacks is the none key.
//
// Any thread for the names; the keys of one state on the main thread.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_key.h"

class objBODY_SET;

enum bfsmMOVE_SET : int32_t {
    bfsmMOVE_SET_RUN_AIM,
    bfsmMOVE_SET_RUN,
    bfsmMOVE_SET_WALK_AIM,
    bfsmMOVE_SET_WALK_AIM_PLAYER,
    bfsmMOVE_SET_WALK_BLIND_AIM,
    bfsmMOVE_SET_WALK,
    bfsmMOVE_SET_SPRINT,
    bfsmMOVE_SET_RUN_HOLSTER,
    bfsmMOVE_SET_WALK_HOLSTER,
    bfsmMOVE_SET_RUN_HOLSTER_GRIP,
    bfsmMOVE_SET_WALK_HOLSTER_GRIP,
    bfsmMOVE_SET_RUN_GRENADE,
    bfsmMOVE_SET_WALK_GRENADE,
    bfsmMOVE_SET_WALK_GRENADE_GRIP,
    bfsmMOVE_SET_RUN_WOUNDED,
    bfsmMOVE_SET_WALK_WOUNDED,
    bfsmMOVE_SET_COUNT
};

// Positions within a set.
enum : int32_t {
    bfsmMOVE_FORWARD = 0,
    bfsmMOVE_BACK = 1,
    bfsmMOVE_LEFT = 2,
    bfsmMOVE_RIGHT = 3,
    bfsmMOVE_STOP_OFFSET = 4,
    bfsmMOVE_POSITIONS = 8,
};

// The name at a position of a set; "" for an empty position or one outside
// the table.
const char* bfsmMoveAnimName(int32_t set, int32_t position);

// The table resolved against one animation set.
struct bfsmMOVE_SET_KEYS {
    objBODY_KEY keys[bfsmMOVE_SET_COUNT][bfsmMOVE_POSITIONS];

    // Every name looked up in `set` (FindKeyByName); the empty text is none.
    void Resolve(const objBODY_SET& set);
    // The key at a position; none outside the table.
    objBODY_KEY Get(int32_t set, int32_t position) const;
    // The stop paired with `playing` when it is a forward, back or strafe
    // position of a set (the first set that holds it); none otherwise or
    // when that stop is empty.
    objBODY_KEY PairedStop(const objBODY_KEY& playing) const;
};
