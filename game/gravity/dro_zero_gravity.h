// "zero_gravity": the condition kind of entity controllers (registry
// "ctrl_conditions", parent "base") that holds while the entity is
// weightless: every gravity body of the entity's `gravity` property has a
// magnitude below 1e-6 in absolute value, or the property has no body.
//
// The entity is the context value named by "recipient" (as for the
// engine's condition kinds); without that entity or without a gravity
// property the condition is false.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"

class droCOND_ZERO_GRAVITY : public ctrlCONDITION_DESC {
public:
    // The condition keys, then "recipient".
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
};

// Registers "zero_gravity" unless the registry has it; false without the
// registry.
bool droRegisterZeroGravityCondition();
