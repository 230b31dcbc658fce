// The trigger "wpn_set_flags" (registry "ctrl_triggers"): the flags a
// weapon's usable sets from its weapon each pass it runs in (by default
// the main pass; "isModifyContextPass" adds the use processor's
// modify-context pass). No keys beyond the trigger's.
//
// It needs the context values "wpn_prop" (the weapon, published by
// "ctrl_weapon"), "usable" and "use_processor", and answers false without
// one of them. Its run:
// 1. The weapon's state machine is asked the flags query (useWPN_FLAGS_QUERY,
//    an empty set that the machine's handlers fill); when the machine
//    answers true the set is added to the usable context's flags of this
//    frame (its pending flags).
// 2. With "wpn_holster" among those flags it stops there: false.
// 3. From the weapon's state (fsm/use_wpn_state.h), into the same flags:
//    "wpn_empty_clip" when the clip is empty and the weapon not busy (for
//    a weapon firing from its reserve: clip and reserve together at 0 or
//    less); "wpn_empty" and "disable_wpn_reload" when clip and reserve
//    together are at 0 or less; "wpn_full_clip" when the clip is full, the
//    reserve is 0 or the weapon fires from its reserve (nothing to reload).
// 4. The weapon's own flag is set in the use processor's weapon flags;
//    true. Without the weapon's state steps 3 and 4 are skipped: false.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_desc.h"

inline constexpr const char useTRIG_WPN_FLAGS_CLASS[] = "wpn_set_flags";

// The query the trigger asks the weapon's machine.
struct useWPN_FLAGS_QUERY {
    STRID_FLAGS flags;
};

class useTRIG_WPN_FLAGS : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// Registers "wpn_set_flags" under "base" in "ctrl_triggers". False without
// the registry.
bool useRegisterWpnFlagsTrigger();
