// The fog one camera shows: the fog of its selected sky-fog preset (the
// base), the fog domains it is inside in order of entry, and the timed
// blend from whatever it showed towards the fog it should show now.
//
// The most recently entered domain wins: entering or leaving a domain
// starts a blend from the current fog to the last entered domain's fog
// over that domain's transition time, or, with no domain left, back to the
// base over 1.5 seconds. Selecting a preset sets every block at once.
//
// Main thread (the fog system's update); the renderer reads `current`.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/env/sky/fog_params.h"

// How long a blend back to the preset's fog takes, in seconds.
inline constexpr float fogBASE_TRANSITION = 1.5f;
// `selected` before the first selection of a level; -1 is none.
inline constexpr int32_t fogPRESET_UNSET = -2;

// What a fog domain asks of a camera inside it.
struct fogTARGET {
    fogPARAMS fog;
    float transitionTime = fogBASE_TRANSITION;   // seconds
};

struct fogCAMERA {
    fogPARAMS base;
    int32_t selected = fogPRESET_UNSET;
    fogPARAMS current;
    fogPARAMS target;
    fogPARAMS source;
    float elapsed = 0.0f;
    float duration = fogBASE_TRANSITION;
    dsVECTOR<const fogTARGET*> entered;   // not owned; in order of entry
};

// Base, current, target and source become `fog` at once; no blend runs.
void fogSetCameraFog(fogCAMERA& camera, const fogPARAMS& fog);
// A blend from the current fog towards the last entered domain's, or the
// base without one.
void fogRetarget(fogCAMERA& camera);
// Appends the domain and retargets.
void fogEnterDomain(fogCAMERA& camera, const fogTARGET* domain);
// Removes the domain and retargets; nothing when the camera is not in it.
void fogLeaveDomain(fogCAMERA& camera, const fogTARGET* domain);
// Moves the blend on by `seconds`: the target once the duration is
// reached (at once for a duration of 0), else the blend at elapsed /
// duration.
void fogAdvance(fogCAMERA& camera, float seconds);
