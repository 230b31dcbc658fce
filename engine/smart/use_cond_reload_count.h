// The condition "wpn_even_reload_count" (registry "ctrl_conditions"): the
// weapon of the context ("wpn_prop", published by "ctrl_weapon") has been
// reloaded an even number of times (its first attack's clip,
// fsm/use_wpn_state.h). False without the weapon or its state. No keys of
// its own.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_desc.h"

inline constexpr const char useCOND_RELOAD_COUNT_CLASS[] = "wpn_even_reload_count";

class useCOND_RELOAD_COUNT : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

// Registers "wpn_even_reload_count" under "base" in "ctrl_conditions".
// False without the registry.
bool useRegisterReloadCountCondition();
