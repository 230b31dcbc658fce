// The condition "smt_fatality_victim_flags" (registry "ctrl_conditions"):
// a flag expression over the use-processor flags of the victim a user's
// sensor holds (engine/fsm/use_sensors.h).
//
// Keys, after the condition keys: "nameFatalitySensor", "condition" (a flag
// expression; absent or not compiling: no condition). False without the
// sensor's live victim or without the victim's use processor; else the
// condition on the effective flags of that processor's context (true
// without a condition).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_flag_expression.h"

inline constexpr const char useCOND_VICTIM_FLAGS_CLASS[] = "smt_fatality_victim_flags";

class useCOND_VICTIM_FLAGS : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsSTRID nameFatalitySensor;
    fsmFLAG_EXPRESSION condition;
    bool hasCondition = false;
};

// Registers "smt_fatality_victim_flags" under "base" in "ctrl_conditions".
// False without the registry.
bool useRegisterVictimFlagsCondition();
