// "wln_fall_down" (bfsmWLN_FALL_DOWN_STATE): a floating character falls
// when gravity returns. "gravity__normal" and "gravity__high" (data: the
// gravity vector) choose between the two sequences of "nameSeq"
// (bfsmWlnFallSequence): the second when the gravity pulls along the
// character's up axis, the first otherwise; a machine gun, rocket
// launcher or big lava thrower keeps its animation, and so does a state
// with fewer than two sequences. Each machine chooses on its own gravity
// event (nothing is sent).
//
// Main thread only.
#pragma once

#include "game/cover/dro_wln_states.h"

class bfsmWLN_FALL_DOWN_STATE : public bfsmANIM_STATE {
public:
    void OnGravity(m3dV* gravity);
};
