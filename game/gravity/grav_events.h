// The gravity events: their ids and the record that travels with them.
//
// An id joins a group and a name with two underscores ("gravity__zero");
// "orient_up" has no group. Each is interned on its first use and kept.
// Gravity bodies announce their gravity changes on their property's handler
// map (dsPTR_MULTIMAP, keyed by the id's text pointer), classed by
// gravClassifyGravity: zero below 1e-6, high above 1.2 times the world
// gravity strength, else normal.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

enum gravEVENT : int {
    gravEV_FSM_INIT,             // "fsm__init"
    gravEV_GRAVITY_NORMAL,       // "gravity__normal"
    gravEV_GRAVITY_HIGH,         // "gravity__high"
    gravEV_GRAVITY_ZERO,         // "gravity__zero"
    gravEV_GRAVLINK_PUMP,        // "gravity__gravlink_pump"
    gravEV_PRE_PUSH,             // "gravity__pre_push"
    gravEV_APPLY_SPEED,          // "phys__apply_speed"
    gravEV_APPLY_ANG_SPEED,      // "phys__apply_ang_speed"
    gravEV_APPLY_ACCEL,          // "phys__apply_accel"
    gravEV_SET_SPEED,            // "phys__set_speed"
    gravEV_RAGDOLL_START,        // "ragdoll__start"
    gravEV_ORIENT_UP,            // "orient_up"
    gravEV_ENABLE_CDT,           // "bfsm__enable_cdt"
    gravEV_SWITCH_CDT_TO_PHYS,   // "bfsm__switch_cdt_to_phys"
    gravEV_BODY_APPLIED,         // "gvl__body_applied"
    gravEV_BODY_APPLIED_HIG,     // "gvl__body_applied_hig"
    gravEV_PUMP_PERFORM,         // "gravity_pump__pump_perform"
    gravEV_GET_CONST_GRAVITY,    // "gravity_pump__get_const_gravity"
    gravEV_IS_PUMPABLE_LOW,      // "gravity_pump__is_pumpable_low"
    gravEV_IS_PUMPABLE_HIGH,     // "gravity_pump__is_pumpable_high"
    gravEV_COUNT
};

// The id of the event, interned on first use; the null id outside the table.
dsSTRID gravGetEventId(gravEVENT event);
// The key of the event in a handler map.
inline const void* gravEventKey(gravEVENT event) { return gravGetEventId(event).GetStr(); }

// The record of the gravity events. For "gravity_pump__get_const_gravity"
// it is the answer slot: a handler that answers writes the gravity and
// sets `first`.
struct gravEVENT_PARAM {
    m3dV gravity = {0.0f, 0.0f, 0.0f};
    bool first = false;
    bool push = false;
};

// The record of "gravity_pump__pump_perform".
struct gravPUMP_PERFORM_PARAM {
    void* pumper = nullptr;
    bool low = false;
    bool claim = false;
};

// The record of the questions "gravity_pump__is_pumpable_low" and
// "gravity_pump__is_pumpable_high": a handler that refuses writes false.
struct gravQUESTION_PARAM {
    bool answer = true;
};

// The event of a gravity: zero below 1e-6, high above 1.2 times `world`
// (the world gravity strength), else normal.
gravEVENT gravClassifyGravity(const m3dV& gravity, float world);
