// The way-ahead questions of a character's owner: whether the character
// can move along a direction (cdtCHAR::CanMove, cdtCHAR::DirectionAllowed)
// and the free-ahead memory that keeps a free answer for a moment.
//
// CanMove sweeps the body sphere along the move with the part's own
// movement filter and counts the characters in the way (pushing,
// cdt_char_push.h). It answers false with geometry and a character both in
// the way, or more than one character; a single contact straight ahead
// (within the part's side angle, 20 degrees, sideways and 20 degrees up or
// down) blocks, a glancing contact with geometry (more than 30 degrees off
// the move) does not; and the steep-floor and wall directions of the last
// move forbid moves into them (DirectionAllowed).
//
// The free-ahead memory answers true for the part's hold time (0.2 s of
// game time) after its last free probe, so an owner does not stop at a
// single blocked probe. A probe of a distance beyond the probe minimum (0.3)
// that is blocked farther than the probe minimum counts as free and marks
// the answer as beyond range.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class cdtCHAR;

struct cdtAHEAD_MEMORY {
    float lastFreeTime = 0.0f;   // game seconds
    bool free = true;
    bool beyondRange = false;
};

// Probes `distance` (at least the probe minimum) along `direction` with
// the part's CanMove and answers as the file comment says; a zero
// direction answers false.
bool cdtIsAheadFree(cdtCHAR& part, cdtAHEAD_MEMORY& memory, const m3dV& direction, const m3dV& up, float distance);
