// The HUD's three ammunition events, fired through the event manager (each
// registered with it on first use; nothing is fired without one), in this
// order and with these parameters:
//   "uiAmmoChanged"     wpnType, num1, num2, num3, player_id
//   "uiOnLowAmmo"       wpnType, isLow := num2 <= num3 / 2 (integer), player_id
//   "uiOnLowAmmoInClip" wpnType, isLow := num1 < (int)(num3 x 0.4), player_id
// The weapon's own display (wpnWEAPON::SendAmmoDisplay), the player's
// weapon-list controller (engine/player/plr_ui_events.h) and the shooting
// states (engine/player/ws_plr_weapon.h) fire them here; each chooses its
// numbers.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"

struct wpnAMMO_DISPLAY {
    dsDATA wpnType;          // the weapon's type, as its caller names it
    int32_t num1 = 0;        // in the clip
    int32_t num2 = 0;        // in the clip and its reserve
    int32_t num3 = 0;        // the clip's capacity
    int32_t playerId = -1;   // the local player's index; -1 for none
};

// "uiAmmoChanged".
void wpnFireAmmoChanged(const wpnAMMO_DISPLAY& display);
// "uiOnLowAmmo", then "uiOnLowAmmoInClip".
void wpnFireLowAmmo(const wpnAMMO_DISPLAY& display);
// A value of type string id, as "wpnType" carries it.
dsDATA wpnStrIdData(dsSTRID id);
