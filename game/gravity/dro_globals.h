// Program-wide objects of the gravity code that its later readers share,
// built by droInitGravityGlobals at the gravity manager's start-up (each
// getter also builds its object on first use, so a reader never finds one
// missing); they live until the program exits and hold nothing to release:
// - the oscillators of a held rigid body's wobble: three for its rotation
//   (degrees about x, y and z), three for its translation;
// - the flag numbers of "dro_disable_pump_low" and "dro_disable_pump_hi"
//   in the state-machine name list, by which pump admission refuses a
//   lowering or a raising pump;
// - the script event names "CheckAllowGravityChangeToLow" and
//   "CheckAllowGravityChangeToHigh" of gravity objects;
// - the name "left_hand", which the AI code shares;
// - the value types of the gravity property's four network records and its
//   interface "propGRAVITY" (dro_prop_gravity_mp.h).
// The physics lock these readers take is the physics system's own
// (physCRITICAL_GUARD, engine/physkit/phys_system.h).
//
// Main thread only.
#pragma once

#include <array>

#include "engine/ds/ds_strid.h"

// One term of a wobble at time t and wobble speed v:
// amplitude × sin(2π × v × t / period + phase).
struct droOSCILLATOR {
    float amplitude;
    float phase;
    float period;
};

inline constexpr std::array<droOSCILLATOR, 3> droHOLD_ROTATION_OSCILLATORS = {
    {{17.0f, 0.0f, 4.0f}, {15.0f, 0.0f, 5.0f}, {20.0f, 0.0f, 3.0f}}};
inline constexpr std::array<droOSCILLATOR, 3> droHOLD_TRANSLATION_OSCILLATORS = {
    {{0.3f, 0.0f, 4.5f}, {0.2f, 0.5f, 5.0f}, {0.25f, 1.0f, 4.0f}}};

inline constexpr const char* droPUMP_LOW_DISABLE_FLAG_NAME = "dro_disable_pump_low";
inline constexpr const char* droPUMP_HIGH_DISABLE_FLAG_NAME = "dro_disable_pump_hi";

// The flag numbers (-1 when the name list is full).
int droPumpLowDisableFlag();
int droPumpHighDisableFlag();

dsSTRID droCheckAllowGravityChangeToLowId();
dsSTRID droCheckAllowGravityChangeToHighId();
dsSTRID droLeftHandId();

// Builds every object above in the order listed.
void droInitGravityGlobals();
