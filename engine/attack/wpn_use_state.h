// The weapon item's answer to the usables' weapon readers
// (engine/fsm/use_wpn_state.h): the first attack's clip and reserve, the
// clip's reloads, and the weapon's type as the flag it gives its user's
// use processor.
//
// A clip with "isNoClip" fires from its reserve; nothing in the clip marks
// it busy, so isBusy stays false.
//
// Main thread only.
#pragma once

#include "engine/fsm/use_wpn_state.h"

// The source for useSetWeaponStateSource: false for a property that is no
// "weapon" item.
bool wpnGetUseState(propBASE* weapon, useWPN_STATE& out);
// Installs it (the weapon module's registration does).
void wpnInstallUseState();
