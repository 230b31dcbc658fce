// Sequence commands of body sets: the text that sets the sequences of a
// body set's parts, parsed into (part, value) pairs.
//
//   "reload_mag"              the part (an animation of the set) at 0
//   "reload_mag:12, bolt:0.5" two parts, each at its value
//
// Entries are separated by commas; each is a part name, optionally
// followed by a colon and a number (its value, 0 without one). Spaces
// around names and numbers are ignored; an entry without a name, or whose
// value is no number, is skipped.
#pragma once

#include <vector>

#include "engine/ds/ds_strid.h"

struct fsmSET_SEQUENCE {
    dsSTRID part;
    float value = 0.0f;
};

// The pairs of the text, in its order (none for null or empty text).
std::vector<fsmSET_SEQUENCE> fsmParseSetSequence(const char* text);
