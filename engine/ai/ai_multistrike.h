// The state-machine elements that repeat a strike inside its weapon's
// machine (fsm/fsm_elements.h), over the machine's multi-strike parameters
// that the strike's launch sets (ai_strike.h: "multistrike_count",
// "multistrike_time", "multistrike_pausetime").
//
// The condition "multistrike_condition" holds while "multistrike_count"
// exists and is above 0.
//
// The action "multistrike_start" (key "needReset", bool, false) needs the
// machine's "usable" and the three parameters; without one it does nothing
// and answers false. With needReset it sets the count to 0. Otherwise it
// sends the usable "timer__set" with "multistrike_time" for the unnamed
// timer, then "fsm__straight_event" carrying "timer__set" with
// "multistrike_pausetime" for the timer "multistrike_pause", and takes one
// from the count. True.
//
// Main thread only.
#pragma once

#include "engine/fsm/fsm_elements.h"

class aiMULTISTRIKE_CONDITION : public fsmCONDITION {
public:
    bool Holds(fsmPARAMS& params) override;
};

class aiMULTISTRIKE_START : public fsmACTION {
public:
    void Load(const psSECTION& section) override;
    bool Run(fsmPARAMS& params) override;

    bool needReset = false;
};

// Enters both types (parent "base") in the global registries; true when
// both are there.
bool aiRegisterMultistrikeElements();
