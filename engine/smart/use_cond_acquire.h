// The condition "smt_check_acquire" (registry "ctrl_conditions"): what the
// user waits for from a smart object.
//
// Keys, after the condition keys: "smtAction" (the action's name),
// "isWaitingForAny", "isNotWaitingForAny" (bools, false). Asked of the
// awaited action of the context's chain (ctrlCONTEXT::FindAwaitedAction,
// which the single smart object sets on its user's use processor while the
// user waits to be let in): with isWaitingForAny, true while one is awaited
// (isNotWaitingForAny is then not read); else with isNotWaitingForAny,
// true while none is; else true while the awaited action's name is
// smtAction.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_desc.h"

inline constexpr const char useCOND_ACQUIRE_CLASS[] = "smt_check_acquire";

class useCOND_ACQUIRE : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsSTRID smtAction;
    uint8_t isWaitingForAny = 0;
    uint8_t isNotWaitingForAny = 0;
};

// Registers "smt_check_acquire" under "base" in "ctrl_conditions". False
// without the registry.
bool useRegisterAcquireCondition();
